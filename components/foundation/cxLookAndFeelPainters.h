/*
 * Declares the drawing and metrics contract that the looks implement, the enums its calls share,
 * and the registry that finds a painter by style. A caller gets a painter reference from the
 * registry or from a look-and-feel object, asks it for sizes and bounds, and then hands the same
 * rectangles, states and border sets to the draw methods. Because painters hold no state, whatever
 * varies between two calls has to travel in the arguments. A descendant that changes how an
 * element is drawn must keep the matching size and bounds answers in step, since layout is
 * computed from those and not from the drawing.
 */
#pragma once
// Painters draw the standard elements of the library's controls (borders,
// buttons, arrows, headers, footers, scroll-bar parts, ...) in one look and
// answer the metrics layout code needs. A painter has no state: each painter
// class is one immutable object whose virtual operations are the class's
// methods, and a painter class reference is a pointer to that object, so two
// references name the same class exactly when the pointers are equal.
// TcxCustomLookAndFeelPainter gives the contract a neutral implementation;
// one descendant per look supplies the rest.

#include <array>
#include <string>

#include "components/foundation/cxClasses.h"
#include "components/foundation/cxGraphics.h"
#include "platform/hostlib/core/event.h"

// The values index the styles from 0 to 4, with lfsNative at 3 in the middle. The look-and-feel
// kinds have no native entry, so a kind must be mapped to a style through a table and not cast.
enum TcxLookAndFeelStyle { lfsFlat, lfsStandard, lfsUltraFlat, lfsNative, lfsOffice11 };
// Derived from the last enumerator: lfsOffice11 is 4, so the count is 5. A style added after
// lfsOffice11 has to be named here instead, or tables sized by this constant come out one short.
inline constexpr int kLookAndFeelStyleCount = lfsOffice11 + 1;
// cxbsDefault is 0, so a zero-initialised state means the default button, not the normal one. The
// metrics below that take an optional state fall back to cxbsNormal explicitly.
enum TcxButtonState { cxbsDefault, cxbsNormal, cxbsHot, cxbsPressed, cxbsDisabled };
// The pointer type selects the overload that belongs to this enum.
const hostlib::TEnumInfo& EnumTypeInfo(TcxButtonState*);
enum TcxArrowDirection { adUp, adDown, adLeft, adRight };
// haNone is 0 and haBoth is 3, so the order here matters to any code that tests or stores the
// numeric value.
enum TcxHeaderArrows { haNone, haLeft, haRight, haBoth };
enum TcxIndicatorKind { ikNone, ikArrow, ikEdit, ikInsert, ikMultiDot, ikMultiArrow };
// Names the sides on which another element adjoins. The sides are combined in a TcxNeighbors set,
// and an empty set describes an element that stands alone.
enum TcxNeighbor { nLeft, nTop, nRight, nBottom };
using TcxNeighbors = hostlib::TSet<TcxNeighbor>;
// The line and page parts are named as in a vertical bar. For a horizontal one the caller passes
// the same parts together with horizontal set to true.
enum TcxScrollBarPart { sbpNone, sbpLineUp, sbpLineDown, sbpThumbnail, sbpPageUp, sbpPageDown };
enum TcxPopupBorderStyle { pbsNone, pbsUltraFlat, pbsFlat, pbs3D };

using TcxArrowPoints = std::array<POINT, 3>;
// A handler that paints the background itself sets done to true.
using TcxDrawBackgroundEvent = hostlib::Event<TcxCanvas*, const RECT&, bool&>;

// Declared ahead of the class because the reference type below needs the name, and the class
// itself uses that reference type as the result of Class().
class TcxCustomLookAndFeelPainter;
using TcxCustomLookAndFeelPainterClass = const TcxCustomLookAndFeelPainter*;

// Sizes and flags with a body here are the neutral answers, mostly zero, and a look overrides
// those that differ. Drawing goes through const virtual methods, so one object can serve many
// controls, and a painter must not cache anything about the control it last drew. Default
// arguments are taken from the static type of the pointer, so an override should repeat the same
// default values as the declaration here.
class TcxCustomLookAndFeelPainter {
public:
    using TColor = hostlib::TColor;
    using TFont = hostlib::TFont;
    using TAlignment = hostlib::TAlignment;

    // Copying is ruled out because identity is the pointer: a copy would compare as a different
    // painter class although it draws the same.
    TcxCustomLookAndFeelPainter(const TcxCustomLookAndFeelPainter&) = delete;
    TcxCustomLookAndFeelPainter& operator=(const TcxCustomLookAndFeelPainter&) = delete;
    // Virtual because descendants are handled through pointers to this base.
    virtual ~TcxCustomLookAndFeelPainter() = default;

    // Static, so it is not dispatched: TcxCustomLookAndFeelPainter::Class() gives the neutral
    // painter, whatever descendant the caller has at hand.
    static TcxCustomLookAndFeelPainterClass Class();
    // Returns a string literal, which the caller must not free. A descendant that does not
    // override this reports the base name.
    virtual const char* ClassName() const { return "TcxCustomLookAndFeelPainter"; }

    // ---- basic
    // The small down-pointing drop-down triangle centred in r.
    virtual void DrawButtonArrow(TcxCanvas* canvas, const RECT& r, TColor color) const;
    // The background (unless the event paints it), then the text.
    virtual void DrawContent(TcxCanvas* canvas, const RECT& bounds, const RECT& textAreaBounds, int state,
                             TAlignment alignmentHorz, TcxAlignmentVert alignmentVert, bool multiLine,
                             bool showEndEllipsis, const std::string& text, TFont* font, TColor textColor,
                             TColor bkColor, const TcxDrawBackgroundEvent& onDrawBackground = {},
                             bool isFooter = false) const;
    // Takes the outer cell rectangle, as FooterCellTextAreaBounds does. A look that changes
    // FooterCellBorderSize or FooterCellOffset should check that both still agree with what
    // DrawFooterCell paints.
    virtual RECT FooterCellContentBounds(const RECT& r) const;
    virtual RECT FooterCellTextAreaBounds(const RECT& r) const;
    // A painter for another style has to override this, otherwise it reports lfsStandard whatever
    // style it is registered under.
    virtual TcxLookAndFeelStyle LookAndFeelStyle() const { return lfsStandard; }

    // ---- default colours
    virtual TColor DefaultChartViewLegendColor() const;
    // The functions in this group take neither a state nor a canvas, so an answer cannot depend on
    // whether an element is hot or pressed; ButtonColor and its relatives serve that purpose. Ask
    // again after a look or palette change instead of keeping the result.
    virtual TColor DefaultChartViewLegendTextColor() const;
    virtual TColor DefaultChartViewTitleColor() const;
    virtual TColor DefaultChartViewTitleTextColor() const;
    virtual TColor DefaultChartViewNavigatorColor() const;
    virtual TColor DefaultChartViewNavigatorTextColor() const;
    virtual TColor DefaultChartViewNavigatorAddValueColumnButtonCrossColor() const;
    virtual TColor DefaultChartViewNavigatorByTextTextColor() const;
    virtual TColor DefaultChartViewNavigatorCategoryColumnTextColor() const;
    virtual TColor DefaultChartViewNavigatorFilterTextColor() const;
    virtual TColor DefaultChartViewNavigatorValueColumnTextColor() const;
    virtual TColor DefaultChartViewSeriesTextColor() const;
    virtual TColor DefaultContentColor() const;
    virtual TColor DefaultContentTextColor() const;
    virtual TColor DefaultFilterBoxColor() const;
    virtual TColor DefaultFilterBoxTextColor() const;
    virtual TColor DefaultFixedSeparatorColor() const;
    virtual TColor DefaultFooterColor() const;
    virtual TColor DefaultFooterTextColor() const;
    virtual TColor DefaultGridLineColor() const;
    virtual TColor DefaultGroupColor() const;
    virtual TColor DefaultGroupTextColor() const;
    virtual TColor DefaultGroupByBoxColor() const;
    virtual TColor DefaultGroupByBoxTextColor() const;
    virtual TColor DefaultHeaderColor() const;
    virtual TColor DefaultHeaderTextColor() const;
    virtual TColor DefaultHeaderBackgroundColor() const;
    virtual TColor DefaultHeaderBackgroundTextColor() const;
    virtual TColor DefaultInactiveColor() const;
    virtual TColor DefaultInactiveTextColor() const;
    virtual TColor DefaultPreviewTextColor() const;
    virtual TColor DefaultRecordSeparatorColor() const;
    virtual TColor DefaultDateNavigatorHeaderColor() const;
    virtual TColor DefaultDateNavigatorSelectionColor() const;
    virtual TColor DefaultDateNavigatorSelectionTextColor() const;
    virtual TColor DefaultSchedulerBackgroundColor() const;
    virtual TColor DefaultSchedulerTextColor() const;
    virtual TColor DefaultSchedulerBorderColor() const;
    virtual TColor DefaultSchedulerControlColor() const;
    virtual TColor DefaultSchedulerViewContentColor() const;
    virtual TColor DefaultSchedulerViewTextColor() const;
    virtual TColor DefaultSelectionColor() const;
    virtual TColor DefaultSelectionTextColor() const;
    virtual TColor DefaultSeparatorColor() const;
    virtual TColor DefaultTabColor() const;
    virtual TColor DefaultTabTextColor() const;
    virtual TColor DefaultTabsBackgroundColor() const;

    // ---- arrows and border
    virtual void DrawArrow(TcxCanvas* canvas, const RECT& r, TcxArrowDirection direction, TColor color) const;
    // Differs from the overload above in argument order: here the state comes before the
    // direction, there the direction comes before the colour. A descendant that overrides just one
    // of the two hides the other for calls made through its own type, unless it adds a
    // using-declaration.
    virtual void DrawArrow(TcxCanvas* canvas, const RECT& r, TcxButtonState state, TcxArrowDirection direction,
                           bool drawBorder = true) const;
    virtual void DrawArrowBorder(TcxCanvas* canvas, const RECT& r, TcxButtonState state) const;
    // Takes a direction and not a scroll-bar part; GetArrowDirection turns the orientation and the
    // part into that direction.
    virtual void DrawScrollBarArrow(TcxCanvas* canvas, const RECT& r, TcxButtonState state,
                                    TcxArrowDirection direction) const;
    // The neutral look reserves no room for a border. A descendant whose DrawBorder paints a frame
    // has to answer its thickness here, or content will be laid out over the frame.
    virtual int BorderSize() const { return 0; }
    virtual void DrawBorder(TcxCanvas* canvas, const RECT& r) const;

    // ---- push buttons
    virtual int ButtonBorderSize(TcxButtonState state = cxbsNormal) const;
    // The state is part of the question, so a look can give hot, pressed and disabled buttons
    // their own fill without the caller knowing which of them differ.
    virtual TColor ButtonColor(TcxButtonState state) const;
    // r inset by 4, or r itself when that leaves nothing.
    virtual RECT ButtonFocusRect(TcxCanvas* canvas, const RECT& r) const;
    // Left, top, right and bottom border widths of a button in a group.
    virtual RECT ButtonGroupBorderSizes(int buttonCount, int buttonIndex) const;
    // Zero adds no distance around the caption. Unlike ButtonTextShift below, this value does not
    // concern the pressed state.
    virtual int ButtonTextOffset() const { return 0; }
    // How far text and glyphs move right and down when pressed.
    virtual int ButtonTextShift() const { return 0; }
    virtual TColor ButtonSymbolColor(TcxButtonState state) const;
    // Passes the state through unchanged. A look whose symbols do not follow all button states can
    // fold them here, for example by answering cxbsNormal for cxbsHot, without touching the code
    // that draws the button itself.
    virtual TcxButtonState ButtonSymbolState(TcxButtonState state) const { return state; }
    // clDefault marks a colour the caller leaves open. The two colours are independent, so a
    // caller can fix the text colour by passing clDefault for the fill.
    virtual void DrawButton(TcxCanvas* canvas, const RECT& r, const std::string& caption, TcxButtonState state,
                            bool drawBorder = true, TColor color = hostlib::clDefault,
                            TColor textColor = hostlib::clDefault) const;
    // Pass the same buttonCount and buttonIndex as to ButtonGroupBorderSizes. That call gives the
    // border widths for layout, and a different pair would make the painted edges disagree with
    // the space reserved for them.
    virtual void DrawButtonInGroup(TcxCanvas* canvas, const RECT& r, TcxButtonState state, int buttonCount,
                                   int buttonIndex, TColor backgroundColor) const;
    virtual void DrawButtonBorder(TcxCanvas* canvas, const RECT& r, TcxButtonState state) const;
    virtual void DrawButtonGroupBorder(TcxCanvas* canvas, const RECT& r, bool inplace, bool selected) const;

    // ---- expand buttons
    virtual void DrawExpandButton(TcxCanvas* canvas, const RECT& r, bool expanded,
                                  TColor color = hostlib::clDefault) const;
    // True: callers draw the expand button before the tree lines.
    virtual bool DrawExpandButtonFirst() const { return true; }
    // Takes a state where DrawExpandButton takes a colour, so this button can react to the mouse.
    virtual void DrawGroupExpandButton(TcxCanvas* canvas, const RECT& r, bool expanded, TcxButtonState state) const;
    // borderColor has no default, unlike the fill colour, so the caller must always choose the
    // frame.
    virtual void DrawSmallExpandButton(TcxCanvas* canvas, const RECT& r, bool expanded, TColor borderColor,
                                       TColor color = hostlib::clDefault) const;
    // Zero means that the neutral look gives this button no room at all, whereas the group and
    // small variants below have real sizes. A look that draws expand buttons has to override it.
    virtual int ExpandButtonSize() const { return 0; }
    // An odd size leaves one pixel exactly in the middle: 15 is 7 + 1 + 7. An even size would push
    // a one-pixel centre line to one side.
    virtual int GroupExpandButtonSize() const { return 15; }
    // A look that draws cxbsHot differently from cxbsNormal should answer true, because callers
    // learn from this whether hovering matters.
    virtual bool IsButtonHotTrack() const { return false; }
    // Virtual so that a look with a button that does not fill its rectangle can hit-test the real
    // shape. r has to be the rectangle the button was drawn in.
    virtual bool IsPointOverGroupExpandButton(const RECT& r, const POINT& p) const;
    // Odd for the same reason as the group size: 9 is 4 + 1 + 4, so the arms of a plus sign are
    // equally long.
    virtual int SmallExpandButtonSize() const { return 9; }

    // ---- check boxes and radio buttons
    virtual int CheckBorderSize() const { return 2; }
    virtual TColor CheckButtonColor(TcxButtonState state) const;
    // Takes the fill colour from the caller, while DrawCheckButton has no such parameter and
    // leaves the colour to the painter.
    virtual void DrawCheck(TcxCanvas* canvas, const RECT& r, TcxButtonState state, bool checked, TColor color) const;
    virtual void DrawCheckBorder(TcxCanvas* canvas, const RECT& r, TcxButtonState state) const;
    virtual void DrawCheckButton(TcxCanvas* canvas, const RECT& r, TcxButtonState state, bool checked) const;
    // The radio image of the painter's kind with its top-left at (x, y).
    virtual void DrawRadioButton(TcxCanvas* canvas, int x, int y, TcxButtonState state, bool checked, bool focused,
                                 TColor brushColor, bool isDesigning = false) const;

    // ---- headers
    virtual void DrawHeader(TcxCanvas* canvas, const RECT& bounds, const RECT& textAreaBounds,
                            TcxNeighbors neighbors, TcxBorders borders, TcxButtonState state,
                            TAlignment alignmentHorz, TcxAlignmentVert alignmentVert, bool multiLine,
                            bool showEndEllipsis, const std::string& text, TFont* font, TColor textColor,
                            TColor bkColor, const TcxDrawBackgroundEvent& onDrawBackground = {},
                            bool isLast = false) const;
    // Has exactly the parameters of DrawHeader, so callers can switch between the two without
    // rearranging arguments, and a change to one signature should be made to both. The default
    // event is a temporary that lives just for the call; an override must not keep a reference to
    // it.
    virtual void DrawHeaderEx(TcxCanvas* canvas, const RECT& bounds, const RECT& textAreaBounds,
                              TcxNeighbors neighbors, TcxBorders borders, TcxButtonState state,
                              TAlignment alignmentHorz, TcxAlignmentVert alignmentVert, bool multiLine,
                              bool showEndEllipsis, const std::string& text, TFont* font, TColor textColor,
                              TColor bkColor, const TcxDrawBackgroundEvent& onDrawBackground = {},
                              bool isLast = false) const;
    // Neighbours and borders are separate questions: the first says what adjoins the header, the
    // second which of its sides may carry a line.
    virtual void DrawHeaderBorder(TcxCanvas* canvas, const RECT& r, TcxNeighbors neighbors, TcxBorders borders) const;
    virtual void DrawHeaderPressed(TcxCanvas* canvas, const RECT& r) const;
    // Takes no background event and no isLast flag, so a caller cannot take over the background of
    // a section as it can with DrawHeader.
    virtual void DrawHeaderControlSection(TcxCanvas* canvas, const RECT& bounds, const RECT& textAreaBounds,
                                          TcxNeighbors neighbors, TcxBorders borders, TcxButtonState state,
                                          TAlignment alignmentHorz, TcxAlignmentVert alignmentVert, bool multiLine,
                                          bool showEndEllipsis, const std::string& text, TFont* font,
                                          TColor textColor, TColor bkColor) const;
    // Sections are split into border, content and text so that a look can replace one step and
    // keep the others. The state comes along because a pressed section may have a different
    // border, which HeaderControlSectionBorderSize must then reflect.
    virtual void DrawHeaderControlSectionBorder(TcxCanvas* canvas, const RECT& r, TcxBorders borders,
                                                TcxButtonState state) const;
    virtual void DrawHeaderControlSectionContent(TcxCanvas* canvas, const RECT& bounds, const RECT& textAreaBounds,
                                                 TcxButtonState state, TAlignment alignmentHorz,
                                                 TcxAlignmentVert alignmentVert, bool multiLine, bool showEndEllipsis,
                                                 const std::string& text, TFont* font, TColor textColor,
                                                 TColor bkColor) const;
    // Has no background colour parameter: the text goes over whatever has already been painted, so
    // the content's background must come first.
    virtual void DrawHeaderControlSectionText(TcxCanvas* canvas, const RECT& r, TcxButtonState state,
                                              TAlignment alignmentHorz, TcxAlignmentVert alignmentVert, bool multiLine,
                                              bool showEndEllipsis, const std::string& text, TFont* font,
                                              TColor textColor) const;
    virtual void DrawSortingMark(TcxCanvas* canvas, const RECT& r, bool ascendingSorting) const;
    // The resulting set is of the type that HeaderBounds, HeaderContentBounds and DrawHeaderBorder
    // take as borders. Use one set for all of them, or the content will not line up with the lines
    // drawn.
    virtual TcxBorders HeaderBorders(TcxNeighbors neighbors) const;
    // Zero in the neutral look. HeaderWidth works with the border size, so a look with visible
    // header lines changes both layout and drawing when it overrides this.
    virtual int HeaderBorderSize() const { return 0; }
    // r grown on the border sides the neighbours would otherwise draw, so
    // adjacent headers share one border line.
    virtual RECT HeaderBounds(const RECT& r, TcxNeighbors neighbors, TcxBorders borders = cxBordersAll) const;
    // Unlike HeaderBounds, this has no default for borders: the caller must say which sides count.
    virtual RECT HeaderContentBounds(const RECT& r, TcxBorders borders) const;
    // An answer about order for the calling code, in the way of DrawExpandButtonFirst. The painter
    // does not enforce it, so a caller that ignores it may paint over parts it has already drawn.
    virtual bool HeaderDrawCellsFirst() const { return true; }
    virtual int HeaderHeight(int fontHeight) const;
    // The size may depend on the state. Callers that leave the argument out get the width for
    // cxbsNormal, so code that lays out a pressed section should pass the state.
    virtual int HeaderControlSectionBorderSize(TcxButtonState state = cxbsNormal) const;
    virtual RECT HeaderControlSectionTextAreaBounds(const RECT& r, TcxButtonState state) const;
    virtual RECT HeaderControlSectionContentBounds(const RECT& r, TcxButtonState state) const;
    // Text width + 4, plus the border size for bLeft, minus it for bRight.
    virtual int HeaderWidth(TcxCanvas* canvas, TcxBorders borders, const std::string& text, TFont* font) const;
    virtual bool IsHeaderHotTrack() const { return false; }
    // x is the width and y the height. The area is the room kept for the mark and SortingMarkSize
    // the mark itself, so an override should keep the area at least as large as the mark.
    virtual POINT SortingMarkAreaSize() const;
    virtual POINT SortingMarkSize() const;

    // ---- footers
    virtual void DrawFooterCell(TcxCanvas* canvas, const RECT& r, TAlignment alignmentHorz,
                                TcxAlignmentVert alignmentVert, bool multiLine, const std::string& text, TFont* font,
                                TColor textColor, TColor bkColor,
                                const TcxDrawBackgroundEvent& onDrawBackground = {}) const;
    // All four sides are named although FooterBorderSize is 0, so in the neutral look the set
    // alone takes up no room. A look that gives the border a width may also need to drop sides
    // here.
    virtual TcxBorders FooterBorders() const { return cxBordersAll; }
    virtual int FooterBorderSize() const { return 0; }
    // Separate from FooterBorderSize, which concerns the footer as a whole: a look can frame the
    // cells and leave the footer without a border, or the reverse.
    virtual int FooterCellBorderSize() const { return 0; }
    virtual int FooterCellOffset() const { return 0; }
    virtual bool FooterDrawCellsFirst() const { return true; }
    virtual TColor FooterSeparatorColor() const;
    // One pixel even in the neutral look, unlike the footer border sizes above, so layout has to
    // reserve this line.
    virtual int FooterSeparatorSize() const { return 1; }
    virtual void DrawFooterBorder(TcxCanvas* canvas, const RECT& r) const;
    virtual void DrawFooterCellBorder(TcxCanvas* canvas, const RECT& r) const;
    virtual void DrawFooterSeparator(TcxCanvas* canvas, const RECT& r) const;

    // ---- filter buttons
    virtual void DrawFilterActivateButton(TcxCanvas* canvas, const RECT& r, TcxButtonState state, bool checked) const;
    virtual void DrawFilterCloseButton(TcxCanvas* canvas, const RECT& r, TcxButtonState state) const;
    // isFilterActive is separate from the state, because a button can be normal, hot or pressed
    // whether or not a filter is in force.
    virtual void DrawFilterDropDownButton(TcxCanvas* canvas, const RECT& r, TcxButtonState state,
                                          bool isFilterActive) const;
    // x is the width and y the height, as in the other button sizes in this class.
    virtual POINT FilterActivateButtonSize() const { return POINT{13, 13}; }
    virtual POINT FilterCloseButtonSize() const { return POINT{16, 14}; }
    // A height of 0 means the height of the place where it is drawn.
    virtual POINT FilterDropDownButtonSize() const { return POINT{15, 0}; }
    virtual TcxPopupBorderStyle FilterPopupBorderStyle() const { return pbsUltraFlat; }

    // ---- chart-view buttons
    virtual POINT ChartViewLegendCloseButtonSize() const { return POINT{16, 14}; }
    virtual POINT ChartViewTitleCloseButtonSize() const { return POINT{16, 14}; }
    virtual POINT ChartViewNavigatorAutoHideButtonSize() const { return POINT{16, 14}; }
    virtual POINT ChartViewNavigatorCloseButtonSize() const { return POINT{16, 14}; }
    virtual POINT ChartViewNavigatorAddValueColumnButtonSize() const { return POINT{13, 13}; }
    virtual void DrawChartViewNavigatorAddValueColumnButton(TcxCanvas* canvas, const RECT& r,
                                                            TcxButtonState state) const;
    virtual void DrawChartViewNavigatorAddValueColumnButtonCrossHire(TcxCanvas* canvas, const RECT& r,
                                                                     TcxButtonState state) const;
    // The caller keeps the pinned flag and passes it on each call, as the painter cannot remember
    // it.
    virtual void DrawChartViewNavigatorAutoHideButton(TcxCanvas* canvas, const RECT& r, TcxButtonState state,
                                                      bool pinned, TColor color) const;

    // ---- tabs
    virtual void DrawTab(TcxCanvas* canvas, const RECT& r, TcxBorders borders, const std::string& text,
                         TcxButtonState state, bool vertical, TFont* font, TColor textColor, TColor bkColor) const;
    // side is a single border and borders is a set: one call deals with one edge, while the set
    // still tells which edges the tab has.
    virtual void DrawTabBorder(TcxCanvas* canvas, const RECT& r, TcxBorder side, TcxBorders borders,
                               bool vertical) const;
    virtual void DrawTabsRoot(TcxCanvas* canvas, const RECT& r, TcxBorders borders, bool vertical) const;
    // False: the caller draws tabs itself.
    virtual bool IsDrawTabImplemented(bool vertical) const;
    // vertical is a parameter of the tab questions because a look may support tabs in one
    // orientation and not in the other. Ask with the same value that is later passed to DrawTab.
    virtual bool IsTabHotTrack(bool vertical) const;
    virtual int TabBorderSize(bool vertical) const;

    // ---- row indicator, scroll bar, month header, scheduler
    virtual void DrawIndicatorItem(TcxCanvas* canvas, const RECT& r, TcxIndicatorKind kind, TColor color,
                                   const TcxDrawBackgroundEvent& onDrawBackground = {}) const;
    // Has the same parameters as DrawIndicatorItem, so keep the two signatures in step.
    virtual void DrawIndicatorItemEx(TcxCanvas* canvas, const RECT& r, TcxIndicatorKind kind, TColor color,
                                     const TcxDrawBackgroundEvent& onDrawBackground = {}) const;
    virtual bool IndicatorDrawItemsFirst() const { return true; }
    virtual void DrawScrollBarPart(TcxCanvas* canvas, bool horizontal, const RECT& r, TcxScrollBarPart part,
                                   TcxButtonState state) const;
    // arrows and sideWidth are the pair that DrawMonthHeaderArrows takes. sideWidth applies to a
    // side and not to the whole header.
    virtual void DrawMonthHeader(TcxCanvas* canvas, const RECT& bounds, const std::string& text,
                                 TcxNeighbors neighbors, const TcxViewParams& viewParams, TcxHeaderArrows arrows,
                                 int sideWidth, const TcxDrawBackgroundEvent& onDrawBackground = {}) const;
    virtual void DrawSchedulerBorder(TcxCanvas* canvas, const RECT& r) const;
    virtual void DrawSchedulerSplitterBorder(TcxCanvas* canvas, const RECT& r, const TcxViewParams& viewParams,
                                             bool isHorizontal) const;

    // ---- fixed operations the looks share
    static void CalculateArrowPoints(const RECT& r, TcxArrowPoints& points, TcxArrowDirection direction,
                                     bool proportional);
    // Two diagonals two pixels wide in a square centred in r.
    void DrawButtonCross(TcxCanvas* canvas, const RECT& r, TColor color, TcxButtonState state) const;
    // A minus sign when expanded, a plus sign when collapsed.
    static void DrawExpandButtonCross(TcxCanvas* canvas, const RECT& r, bool expanded, TColor color);
    // A double chevron, up when expanded, down when collapsed.
    void DrawGroupExpandButtonMark(TcxCanvas* canvas, const RECT& r, bool expanded, TcxButtonState state) const;
    // Static and not virtual, so a descendant cannot change the image through a base pointer.
    // Looks differ in what they paint around it.
    static void DrawIndicatorImage(TcxCanvas* canvas, const RECT& r, TcxIndicatorKind kind);
    void DrawMonthHeaderArrows(TcxCanvas* canvas, const RECT& r, TcxHeaderArrows arrows, int sideWidth,
                               TColor color) const;
    // A triangle outline of SortingMarkSize centred in r.
    void DrawSortingArrow(TcxCanvas* canvas, const RECT& r, TColor color1, TColor color2, bool ascendingSorting) const;
    // Meant for the two line parts, which are the ones with an arrow. The orientation is needed
    // because the same part points up or down in a vertical bar but left or right in a horizontal
    // one.
    static TcxArrowDirection GetArrowDirection(bool horizontal, TcxScrollBarPart part);

protected:
    // Protected, so that outside code cannot create further painters of this class, which would
    // break the rule of one object per class.
    TcxCustomLookAndFeelPainter() = default;
};

// The painter registered for a style, nullptr when none is. Painter units
// register theirs at start-up; this table is the one place that knows
// which painter class draws which style.
TcxCustomLookAndFeelPainterClass cxRegisteredLookAndFeelPainter(TcxLookAndFeelStyle style);
// nullptr unregisters.
void cxRegisterLookAndFeelPainter(TcxLookAndFeelStyle style, TcxCustomLookAndFeelPainterClass painter);
// The registered painter of a style, the custom painter while none is.
TcxCustomLookAndFeelPainterClass cxLookAndFeelPainterOfStyle(TcxLookAndFeelStyle style);
// The painter of the ultra-flat style.
TcxCustomLookAndFeelPainterClass GetCurrentPainterClass();
