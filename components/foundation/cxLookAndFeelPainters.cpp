/*
 * Supplies the default drawing of buttons, check boxes, headers, footers, tabs, scroll bars and
 * arrows, and keeps a table of one painter per look-and-feel style. A compound method such as
 * DrawHeader or DrawButton paints its border through a hook, shrinks the rectangle by the border
 * size, fills it and then puts text or a symbol on top, so the order of the calls decides what
 * stays visible. Many border hooks are empty here and many sizes and colours come from small
 * methods, which lets a derived painter change the look without redoing the compound steps. The
 * drawing methods are const and keep their working state on the canvas, whose pen, brush and font
 * may differ after a call. A lookup by style falls back to the shared base painter when the table
 * holds no entry.
 */
#include "components/foundation/cxLookAndFeelPainters.h"

#include <vector>

#include "components/foundation/cxGeometry.h"
#include "components/foundation/cxLookAndFeelPainterImages.h"
#include "components/foundation/cxLookAndFeels.h"
#include "platform/graphics/winuserdraw.h"
#include "platform/system/muldiv.h"

using namespace hostlib;

// The pointer parameter has no name and is not read; its type alone selects this overload, so a
// null pointer of the right type is enough. The names are built once, on the first call.
const TEnumInfo& EnumTypeInfo(TcxButtonState*)
{
    static const TEnumInfo info{"TcxButtonState", {"cxbsDefault", "cxbsNormal", "cxbsHot", "cxbsPressed", "cxbsDisabled"}};
    return info;
}

namespace {

// Gives access to the slot itself, so the same function serves reading and registering. The table
// starts zeroed, which makes an unregistered style read as null, and being local to the function
// it is ready even for a registration that runs during static initialisation. The style is used as
// an index without a check and must lie below kLookAndFeelStyleCount.
TcxCustomLookAndFeelPainterClass& Registered(TcxLookAndFeelStyle style)
{
    static TcxCustomLookAndFeelPainterClass table[kLookAndFeelStyleCount] = {};
    return table[style];
}

// x / 2 with halves rounded away from zero.
int Mid(int x) { return MulDiv(x, 1, 2); }

// The odd length nearest above or at n.
int MakeOdd(int n) { return n % 2 == 0 ? n + 1 : n; }

// The points are copied into the container that FillPolygon takes; the corner order does not
// matter for a triangle.
void FillTriangle(TcxCanvas* canvas, const TcxArrowPoints& points, TColor color)
{
    canvas->FillPolygon({points.begin(), points.end()}, color);
}

// A line from one point to another, both end pixels included.
void DrawLine(TcxCanvas* canvas, POINT from, POINT to, TColor color)
{
    canvas->Pen()->SetColor(color);
    canvas->MoveTo(from.x, from.y);
    canvas->LineTo(to.x, to.y);
    // LineTo stops one pixel short of its end point, so the last pixel is set by hand. Without
    // this a line from x 3 to x 8 would end at 7 and corners where two lines meet could show a
    // gap.
    canvas->SetPixel(to.x, to.y, color);
}

int TextFlags(TAlignment alignmentHorz, TcxAlignmentVert alignmentVert, bool multiLine, bool showEndEllipsis)
{
    // Both tables are indexed by the enum value, so their order (left, right, centre and top,
    // bottom, centre) has to follow the order of the enumerators. A reordered enum would silently
    // swap alignments.
    static constexpr int horz[] = {cxtfLeft, cxtfRight, cxtfHCenter};
    static constexpr int vert[] = {cxtfTop, cxtfBottom, cxtfVCenter};
    int flags = horz[alignmentHorz] | vert[alignmentVert];
    // Word breaking and single-line output exclude each other, so exactly one of the two flags is
    // set.
    flags |= multiLine ? cxtfWordBreak : cxtfSingleLine;
    if (showEndEllipsis) flags |= cxtfEndEllipsis;
    return flags;
}

// Text on a transparent background in one colour; the brush is solid again
// afterwards.
void DrawTextIn(TcxCanvas* canvas, const std::string& text, const RECT& r, int flags, TFont* font, TColor color,
                bool enabled = true)
{
    canvas->Brush()->SetStyle(bsClear);
    // A null font means the canvas keeps the font it already has. The colour is set after this
    // choice so that it applies to the font the text is drawn with.
    if (font) canvas->SetFont(font);
    canvas->Font()->SetColor(color);
    canvas->DrawTexT(text, r, flags, enabled);
    canvas->Brush()->SetStyle(bsSolid);
}

// Leaves the brush at the given colour, so code that fills afterwards has to set its own colour
// first.
void FillIn(TcxCanvas* canvas, const RECT& r, TColor color)
{
    canvas->SetBrushColor(color);
    canvas->FillRect(r);
}

}  // namespace

// One shared instance serves as the fallback for styles without a painter. It is created on the
// first call and lives until the program ends, so callers must not delete the pointer.
TcxCustomLookAndFeelPainterClass TcxCustomLookAndFeelPainter::Class()
{
    static const TcxCustomLookAndFeelPainter painter;
    return &painter;
}

// ---- basic -----------------------------------------------------------------------------

void TcxCustomLookAndFeelPainter::DrawButtonArrow(TcxCanvas* canvas, const RECT& r, TColor color) const
{
    // The base is odd so that the tip can sit on one middle pixel, and the depth of base / 2 + 1
    // lets each row lose one pixel per side. For a rectangle from 0 to 17 both ways the base is 9
    // and the depth 5, which gives corners (4, 6), (12, 6) and the tip at (8, 10).
    const int base = MakeOdd(cxRectWidth(r) / 2);
    const int depth = base / 2 + 1;
    const int x0 = (r.left + r.right - base) / 2;
    const int y0 = Mid(r.top + r.bottom - depth);
    FillTriangle(canvas, {POINT{x0, y0}, POINT{x0 + base - 1, y0}, POINT{x0 + base / 2, y0 + depth - 1}}, color);
}

// Paints the background over bounds and the text inside textAreaBounds, which the caller has
// already inset. The unnamed int and the trailing bool play no part here; they are there for
// painters that override the method.
void TcxCustomLookAndFeelPainter::DrawContent(TcxCanvas* canvas, const RECT& bounds, const RECT& textAreaBounds, int,
                                              TAlignment alignmentHorz, TcxAlignmentVert alignmentVert, bool multiLine,
                                              bool showEndEllipsis, const std::string& text, TFont* font,
                                              TColor textColor, TColor bkColor,
                                              const TcxDrawBackgroundEvent& onDrawBackground, bool) const
{
    // A handler that sets done takes over the background. If it leaves done false, the plain fill
    // follows and covers whatever the handler painted inside bounds.
    bool done = false;
    if (onDrawBackground) onDrawBackground(canvas, bounds, done);
    if (!done) FillIn(canvas, bounds, bkColor);
    // Empty text returns before the font is touched, so callers that want only a background may
    // pass a null font and clDefault as text colour.
    if (text.empty()) return;
    DrawTextIn(canvas, text, textAreaBounds, TextFlags(alignmentHorz, alignmentVert, multiLine, showEndEllipsis), font,
               textColor);
}

// A negative inflate shrinks the rectangle, here by the cell border on each side.
RECT TcxCustomLookAndFeelPainter::FooterCellContentBounds(const RECT& r) const
{
    const int size = FooterCellBorderSize();
    return cxRectInflate(r, -size, -size);
}

RECT TcxCustomLookAndFeelPainter::FooterCellTextAreaBounds(const RECT& r) const
{
    // Two more pixels keep the text off the border. With a border of 1, a cell from 0 to 60 has
    // its content from 1 to 59 and its text from 3 to 57.
    return cxRectInflate(FooterCellContentBounds(r), -2, -2);
}

// ---- default colours --------------------------------------------------------------------

TColor TcxCustomLookAndFeelPainter::DefaultChartViewLegendColor() const { return TColor(0xF0FBFF); }
// The cl constants name the user's system colours, so these defaults follow the desktop colour
// scheme, while the numeric values nearby stay the same under any scheme.
TColor TcxCustomLookAndFeelPainter::DefaultChartViewLegendTextColor() const { return clWindowText; }
TColor TcxCustomLookAndFeelPainter::DefaultChartViewTitleColor() const { return TColor(0xF0FBFF); }
TColor TcxCustomLookAndFeelPainter::DefaultChartViewTitleTextColor() const { return clWindowText; }
TColor TcxCustomLookAndFeelPainter::DefaultChartViewNavigatorColor() const { return clBtnShadow; }
TColor TcxCustomLookAndFeelPainter::DefaultChartViewNavigatorTextColor() const { return clWindowText; }
TColor TcxCustomLookAndFeelPainter::DefaultChartViewNavigatorAddValueColumnButtonCrossColor() const { return clWindowText; }
TColor TcxCustomLookAndFeelPainter::DefaultChartViewNavigatorByTextTextColor() const { return clWindowText; }
TColor TcxCustomLookAndFeelPainter::DefaultChartViewNavigatorCategoryColumnTextColor() const { return clWindow; }
TColor TcxCustomLookAndFeelPainter::DefaultChartViewNavigatorFilterTextColor() const { return clWindow; }
TColor TcxCustomLookAndFeelPainter::DefaultChartViewNavigatorValueColumnTextColor() const { return clWindow; }
TColor TcxCustomLookAndFeelPainter::DefaultChartViewSeriesTextColor() const { return clWindowText; }
TColor TcxCustomLookAndFeelPainter::DefaultContentColor() const { return clWindow; }
TColor TcxCustomLookAndFeelPainter::DefaultContentTextColor() const { return clWindowText; }
TColor TcxCustomLookAndFeelPainter::DefaultFilterBoxColor() const { return clBtnShadow; }
TColor TcxCustomLookAndFeelPainter::DefaultFilterBoxTextColor() const { return clBtnHighlight; }
TColor TcxCustomLookAndFeelPainter::DefaultFixedSeparatorColor() const { return clBtnText; }
TColor TcxCustomLookAndFeelPainter::DefaultFooterColor() const { return clBtnFace; }
TColor TcxCustomLookAndFeelPainter::DefaultFooterTextColor() const { return clBtnText; }
TColor TcxCustomLookAndFeelPainter::DefaultGridLineColor() const { return clBtnShadow; }
TColor TcxCustomLookAndFeelPainter::DefaultGroupColor() const { return clBtnFace; }
TColor TcxCustomLookAndFeelPainter::DefaultGroupTextColor() const { return clBtnText; }
TColor TcxCustomLookAndFeelPainter::DefaultGroupByBoxColor() const { return clBtnShadow; }
TColor TcxCustomLookAndFeelPainter::DefaultGroupByBoxTextColor() const { return clBtnFace; }
TColor TcxCustomLookAndFeelPainter::DefaultHeaderColor() const { return clBtnFace; }
TColor TcxCustomLookAndFeelPainter::DefaultHeaderTextColor() const { return clBtnText; }
TColor TcxCustomLookAndFeelPainter::DefaultHeaderBackgroundColor() const { return clBtnShadow; }
TColor TcxCustomLookAndFeelPainter::DefaultHeaderBackgroundTextColor() const { return clBtnFace; }
TColor TcxCustomLookAndFeelPainter::DefaultInactiveColor() const { return clBtnFace; }
TColor TcxCustomLookAndFeelPainter::DefaultInactiveTextColor() const { return clBtnText; }
// A TColor holds blue in its high byte and red in its low byte, the reverse of the usual web
// notation, so this value is pure blue and the 0x0000FF used for the scheduler border is pure red.
TColor TcxCustomLookAndFeelPainter::DefaultPreviewTextColor() const { return TColor(0xFF0000); }
// Asks for the grid line colour instead of naming one, so that record separators and grid lines
// stay alike when the latter changes.
TColor TcxCustomLookAndFeelPainter::DefaultRecordSeparatorColor() const { return DefaultGridLineColor(); }
TColor TcxCustomLookAndFeelPainter::DefaultDateNavigatorHeaderColor() const { return clBtnFace; }
TColor TcxCustomLookAndFeelPainter::DefaultDateNavigatorSelectionColor() const { return clHighlight; }
TColor TcxCustomLookAndFeelPainter::DefaultDateNavigatorSelectionTextColor() const { return clHighlightText; }
TColor TcxCustomLookAndFeelPainter::DefaultSchedulerBackgroundColor() const { return clWindow; }
TColor TcxCustomLookAndFeelPainter::DefaultSchedulerTextColor() const { return clWindowText; }
TColor TcxCustomLookAndFeelPainter::DefaultSchedulerBorderColor() const { return TColor(0x0000FF); }
TColor TcxCustomLookAndFeelPainter::DefaultSchedulerControlColor() const { return clBtnFace; }
TColor TcxCustomLookAndFeelPainter::DefaultSchedulerViewContentColor() const { return TColor(0xD5FFFF); }
TColor TcxCustomLookAndFeelPainter::DefaultSchedulerViewTextColor() const { return clWindowText; }
TColor TcxCustomLookAndFeelPainter::DefaultSelectionColor() const { return clHighlight; }
TColor TcxCustomLookAndFeelPainter::DefaultSelectionTextColor() const { return clHighlightText; }
TColor TcxCustomLookAndFeelPainter::DefaultSeparatorColor() const { return clBtnFace; }
TColor TcxCustomLookAndFeelPainter::DefaultTabColor() const { return clBtnFace; }
TColor TcxCustomLookAndFeelPainter::DefaultTabTextColor() const { return clBtnText; }
TColor TcxCustomLookAndFeelPainter::DefaultTabsBackgroundColor() const { return clBtnFace; }

// ---- arrows and border --------------------------------------------------------------------

void TcxCustomLookAndFeelPainter::DrawArrow(TcxCanvas* canvas, const RECT& r, TcxArrowDirection direction,
                                            TColor color) const
{
    // Draws the symbol alone and leaves the background as it is. The proportional calculation
    // keeps the arrow from growing with the longer side of an oblong rectangle.
    TcxArrowPoints points{};
    CalculateArrowPoints(r, points, direction, true);
    FillTriangle(canvas, points, color);
}

// Draws background and symbol together. The arrow is sized from the full rectangle, not from a
// squared one, and is centred in r whether or not a border is drawn.
void TcxCustomLookAndFeelPainter::DrawArrow(TcxCanvas* canvas, const RECT& r, TcxButtonState state,
                                            TcxArrowDirection direction, bool drawBorder) const
{
    TcxArrowPoints points{};
    CalculateArrowPoints(r, points, direction, false);
    if (drawBorder) DrawArrowBorder(canvas, r, state);
    else FillIn(canvas, r, ButtonColor(state));
    // The triangle comes last because both branches above fill the whole rectangle and would cover
    // it.
    FillTriangle(canvas, points, ButtonSymbolColor(state));
}

// The fill covers all of r, including the strip the border takes, so the border must be drawn
// after it.
void TcxCustomLookAndFeelPainter::DrawArrowBorder(TcxCanvas* canvas, const RECT& r, TcxButtonState state) const
{
    FillIn(canvas, r, ButtonColor(state));
    DrawButtonBorder(canvas, r, state);
}

// Draws just the symbol, so the caller has to paint the button face beforehand.
void TcxCustomLookAndFeelPainter::DrawScrollBarArrow(TcxCanvas* canvas, const RECT& r, TcxButtonState state,
                                                     TcxArrowDirection direction) const
{
    RECT rect = r;
    // Shifting the rectangle before the points are calculated moves the whole arrow with the
    // pressed button and leaves its size unchanged.
    if (state == cxbsPressed) rect = cxRectOffset(rect, ButtonTextShift(), ButtonTextShift());
    TcxArrowPoints points{};
    if (state == cxbsDisabled) {
        // A disabled arrow looks etched: a highlight copy one pixel right and down, then the
        // shadow copy in place. In the opposite order the highlight would overwrite most of the
        // shadow triangle.
        CalculateArrowPoints(cxRectOffset(rect, 1, 1), points, direction, true);
        FillTriangle(canvas, points, clBtnHighlight);
        CalculateArrowPoints(rect, points, direction, true);
        FillTriangle(canvas, points, clBtnShadow);
    } else {
        CalculateArrowPoints(rect, points, direction, true);
        FillTriangle(canvas, points, ButtonSymbolColor(state));
    }
}

// Empty hook. DrawSchedulerBorder calls it, so a painter that overrides it gets the scheduler
// border as well.
void TcxCustomLookAndFeelPainter::DrawBorder(TcxCanvas*, const RECT&) const {}

// ---- push buttons -------------------------------------------------------------------------

int TcxCustomLookAndFeelPainter::ButtonBorderSize(TcxButtonState) const { return 0; }

// The face colour ignores the state here. Callers still pass it, so a painter with hot or pressed
// colours needs to override only this method.
TColor TcxCustomLookAndFeelPainter::ButtonColor(TcxButtonState) const { return clBtnFace; }

// The focus rectangle lies 4 pixels inside the button. A button 20 pixels wide leaves 12, but at 8
// pixels or less in either direction nothing would remain, so the full rectangle is returned
// instead.
RECT TcxCustomLookAndFeelPainter::ButtonFocusRect(TcxCanvas*, const RECT& r) const
{
    const RECT inner = cxRectInflate(r, -4, -4);
    return cxRectIsEmpty(inner) ? r : inner;
}

// The two int arguments are ignored and each side gets the border of the normal state. A painter
// that joins grouped buttons would return different sizes per side.
RECT TcxCustomLookAndFeelPainter::ButtonGroupBorderSizes(int, int) const
{
    const int size = ButtonBorderSize(cxbsNormal);
    return RECT{size, size, size, size};
}

TColor TcxCustomLookAndFeelPainter::ButtonSymbolColor(TcxButtonState state) const
{
    return state == cxbsDisabled ? clBtnShadow : clBtnText;
}

// Draws border, face and caption in that order. Passing clDefault for either colour means the
// state decides it, through ButtonColor or ButtonSymbolColor.
void TcxCustomLookAndFeelPainter::DrawButton(TcxCanvas* canvas, const RECT& r, const std::string& caption,
                                             TcxButtonState state, bool drawBorder, TColor color,
                                             TColor textColor) const
{
    RECT rect = r;
    if (drawBorder) {
        DrawButtonBorder(canvas, rect, state);
        // The inset must match what DrawButtonBorder paints for the same state; a smaller size
        // would let the fill below run over the border.
        rect = cxRectInflate(rect, -ButtonBorderSize(state), -ButtonBorderSize(state));
    }
    // The face is filled before the rectangle is adjusted for the text, so the changes below move
    // the caption and never the background.
    FillIn(canvas, rect, color == clDefault ? ButtonColor(state) : color);
    if (textColor == clDefault) textColor = ButtonSymbolColor(state);
    // The text centres on an even height; short buttons lend it a row above.
    if (cxRectHeight(rect) % 2 != 0) --rect.bottom;
    // Checked after the height was made even. A height of 17 from 0 becomes 0 to 16 and then -1 to
    // 16, while a height of 21 becomes 20 and keeps its top.
    if (cxRectHeight(rect) < 18) --rect.top;
    if (state == cxbsPressed) rect = cxRectOffset(rect, ButtonTextShift(), ButtonTextShift());
    if (caption.empty()) return;
    // The null font keeps the one on the canvas, so a caller chooses the caption font by setting
    // it beforehand. With the prefix flag an ampersand marks the access key instead of being
    // printed.
    DrawTextIn(canvas, caption, rect, cxtfHCenter | cxtfVCenter | cxtfSingleLine | cxtfShowPrefix, nullptr, textColor,
               state != cxbsDisabled);
}

// Ignores the two int arguments and the colour, and draws an ordinary button without a caption.
void TcxCustomLookAndFeelPainter::DrawButtonInGroup(TcxCanvas* canvas, const RECT& r, TcxButtonState state, int, int,
                                                    TColor) const
{
    DrawButton(canvas, r, "", state);
}

// Empty hook, in line with the border size of 0 above. A painter that draws a border here has to
// return its width from ButtonBorderSize, or the face fill will cover it.
void TcxCustomLookAndFeelPainter::DrawButtonBorder(TcxCanvas*, const RECT&, TcxButtonState) const {}

void TcxCustomLookAndFeelPainter::DrawButtonGroupBorder(TcxCanvas*, const RECT&, bool, bool) const {}

// ---- expand buttons ------------------------------------------------------------------------

void TcxCustomLookAndFeelPainter::DrawExpandButton(TcxCanvas*, const RECT&, bool, TColor) const {}

void TcxCustomLookAndFeelPainter::DrawGroupExpandButton(TcxCanvas* canvas, const RECT& r, bool expanded,
                                                        TcxButtonState state) const
{
    DrawButton(canvas, r, "", state);
    // The mark has to follow the button, whose face fill would otherwise hide it.
    DrawGroupExpandButtonMark(canvas, r, expanded, state);
}

void TcxCustomLookAndFeelPainter::DrawSmallExpandButton(TcxCanvas* canvas, const RECT& r, bool expanded,
                                                        TColor borderColor, TColor color) const
{
    canvas->FrameRect(r, borderColor);
    // Here clDefault means no fill at all: what is already on the canvas shows through inside the
    // frame. The fill is one pixel smaller per side to spare the frame.
    if (color != clDefault) FillIn(canvas, cxRectInflate(r, -1, -1), color);
    DrawExpandButtonCross(canvas, r, expanded, clBtnText);
}

// The whole rectangle counts as the button, corners included. A painter with a round button can
// narrow the test.
bool TcxCustomLookAndFeelPainter::IsPointOverGroupExpandButton(const RECT& r, const POINT& p) const
{
    return cxRectPtIn(r, p);
}

// ---- check boxes and radio buttons -----------------------------------------------------------

TColor TcxCustomLookAndFeelPainter::CheckButtonColor(TcxButtonState state) const
{
    // A pressed or disabled box takes the face colour and so looks different from one that is
    // ready for input, even while unchecked.
    return state == cxbsPressed || state == cxbsDisabled ? clBtnFace : clWindow;
}

void TcxCustomLookAndFeelPainter::DrawCheck(TcxCanvas* canvas, const RECT& r, TcxButtonState state, bool checked,
                                            TColor color) const
{
    // The interior is filled even when nothing is checked, which wipes out an earlier tick when
    // the box is redrawn.
    FillIn(canvas, r, CheckButtonColor(state));
    if (!checked) return;
    // The tick scales with the box. In a 9 by 9 box at the origin w is 7, h is 5, x0 is 3 and y is
    // 5, so the first stroke runs from (1, 3) down to (3, 5) and up towards (8, 0).
    const int w = cxRectWidth(r) - 2;
    const int h = cxRectHeight(r) - 4;
    const int x0 = (r.left + r.right) / 2 - 1;
    const int y = (r.top + r.bottom + h) / 2 - 2;
    canvas->Pen()->SetColor(color);
    // Three copies, each one row lower, make the tick three pixels thick measured downwards.
    for (int d = 0; d < 3; ++d)
        canvas->Polyline({POINT{x0 + 1 - w / 2, y + d - h / 2}, POINT{x0, y + d}, POINT{x0 + w / 2 + 2, y + d - h}});
}

void TcxCustomLookAndFeelPainter::DrawCheckBorder(TcxCanvas*, const RECT&, TcxButtonState) const {}

// DrawCheck fills its rectangle, so it receives only the part inside the border. CheckBorderSize
// therefore has to agree with what DrawCheckBorder paints.
void TcxCustomLookAndFeelPainter::DrawCheckButton(TcxCanvas* canvas, const RECT& r, TcxButtonState state,
                                                  bool checked) const
{
    DrawCheckBorder(canvas, r, state);
    const RECT inner = cxRectInflate(r, -CheckBorderSize(), -CheckBorderSize());
    DrawCheck(canvas, inner, state, checked, state == cxbsDisabled ? clBtnShadow : clBtnText);
}

void TcxCustomLookAndFeelPainter::DrawRadioButton(TcxCanvas* canvas, int x, int y, TcxButtonState state, bool checked,
                                                  bool focused, TColor brushColor, bool isDesigning) const
{
    auto* images = cxRadioButtonImageList();
    // Without an image list no radio button is drawn at all; there is no drawn substitute.
    if (!images) return;
    // Styles that have no case below use the standard images. A new style needs its own case here
    // to get images of its own.
    TcxLookAndFeelKind kind = lfStandard;
    switch (LookAndFeelStyle()) {
    case lfsFlat: kind = lfFlat; break;
    case lfsUltraFlat: kind = lfUltraFlat; break;
    case lfsOffice11: kind = lfOffice11; break;
    default: break;
    }
    images->Draw(canvas, x, y, brushColor, kind, state, checked, focused, isDesigning);
}

// ---- headers --------------------------------------------------------------------------------------

void TcxCustomLookAndFeelPainter::DrawHeader(TcxCanvas* canvas, const RECT& bounds, const RECT& textAreaBounds,
                                             TcxNeighbors neighbors, TcxBorders borders, TcxButtonState state,
                                             TAlignment alignmentHorz, TcxAlignmentVert alignmentVert, bool multiLine,
                                             bool showEndEllipsis, const std::string& text, TFont* font,
                                             TColor textColor, TColor bkColor,
                                             const TcxDrawBackgroundEvent& onDrawBackground, bool) const
{
    // The border takes the listed sides and the content fills what is left. textAreaBounds is
    // passed on unchanged, so the caller must already have kept it clear of the border.
    DrawHeaderBorder(canvas, bounds, neighbors, borders);
    DrawContent(canvas, HeaderContentBounds(bounds, borders), textAreaBounds, state, alignmentHorz, alignmentVert,
                multiLine, showEndEllipsis, text, font, textColor, bkColor, onDrawBackground);
}

// The same as DrawHeader here, with isLast passed along. It is a separate method so that a painter
// can treat this kind of header differently without changing ordinary ones.
void TcxCustomLookAndFeelPainter::DrawHeaderEx(TcxCanvas* canvas, const RECT& bounds, const RECT& textAreaBounds,
                                               TcxNeighbors neighbors, TcxBorders borders, TcxButtonState state,
                                               TAlignment alignmentHorz, TcxAlignmentVert alignmentVert,
                                               bool multiLine, bool showEndEllipsis, const std::string& text,
                                               TFont* font, TColor textColor, TColor bkColor,
                                               const TcxDrawBackgroundEvent& onDrawBackground, bool isLast) const
{
    DrawHeader(canvas, bounds, textAreaBounds, neighbors, borders, state, alignmentHorz, alignmentVert, multiLine,
               showEndEllipsis, text, font, textColor, bkColor, onDrawBackground, isLast);
}

// Empty hook. DrawHeader fills only inside the border, so a painter whose HeaderBorderSize is not
// zero has to paint that strip here or it keeps its old pixels.
void TcxCustomLookAndFeelPainter::DrawHeaderBorder(TcxCanvas*, const RECT&, TcxNeighbors, TcxBorders) const {}

// Inverts the pixels already there, so the header must be drawn first. A second call on the same
// rectangle undoes the effect.
void TcxCustomLookAndFeelPainter::DrawHeaderPressed(TcxCanvas* canvas, const RECT& r) const { canvas->InvertRect(r); }

void TcxCustomLookAndFeelPainter::DrawHeaderControlSection(
    TcxCanvas* canvas, const RECT& bounds, const RECT& textAreaBounds, TcxNeighbors, TcxBorders borders,
    TcxButtonState state, TAlignment alignmentHorz, TcxAlignmentVert alignmentVert, bool multiLine,
    bool showEndEllipsis, const std::string& text, TFont* font, TColor textColor, TColor bkColor) const
{
    DrawHeaderControlSectionBorder(canvas, bounds, borders, state);
    // The content area shrinks by the state's border size, whereas the text area goes on as given
    // and is shifted for the pressed state further down, in DrawHeaderControlSectionContent.
    DrawHeaderControlSectionContent(canvas, HeaderControlSectionContentBounds(bounds, state), textAreaBounds, state,
                                    alignmentHorz, alignmentVert, multiLine, showEndEllipsis, text, font, textColor,
                                    bkColor);
}

void TcxCustomLookAndFeelPainter::DrawHeaderControlSectionBorder(TcxCanvas*, const RECT&, TcxBorders,
                                                                 TcxButtonState) const
{
}

void TcxCustomLookAndFeelPainter::DrawHeaderControlSectionContent(
    TcxCanvas* canvas, const RECT& bounds, const RECT& textAreaBounds, TcxButtonState state, TAlignment alignmentHorz,
    TcxAlignmentVert alignmentVert, bool multiLine, bool showEndEllipsis, const std::string& text, TFont* font,
    TColor textColor, TColor bkColor) const
{
    FillIn(canvas, bounds, bkColor);
    // The shift for a pressed section is applied here and only here. A caller that shifts the text
    // area itself would move the text twice.
    DrawHeaderControlSectionText(canvas, HeaderControlSectionTextAreaBounds(textAreaBounds, state), state,
                                 alignmentHorz, alignmentVert, multiLine, showEndEllipsis, text, font, textColor);
}

void TcxCustomLookAndFeelPainter::DrawHeaderControlSectionText(TcxCanvas* canvas, const RECT& r, TcxButtonState state,
                                                               TAlignment alignmentHorz,
                                                               TcxAlignmentVert alignmentVert, bool multiLine,
                                                               bool showEndEllipsis, const std::string& text,
                                                               TFont* font, TColor textColor) const
{
    const int flags = TextFlags(alignmentHorz, alignmentVert, multiLine, showEndEllipsis);
    // Disabled text is etched and ignores textColor: the highlight copy goes down first, one pixel
    // right and down, and the shadow copy is drawn over it.
    if (state == cxbsDisabled) {
        DrawTextIn(canvas, text, cxRectOffset(r, 1, 1), flags, font, clBtnHighlight);
        DrawTextIn(canvas, text, r, flags, font, clBtnShadow);
    } else {
        DrawTextIn(canvas, text, r, flags, font, textColor);
    }
}

void TcxCustomLookAndFeelPainter::DrawSortingMark(TcxCanvas*, const RECT&, bool) const {}

// Asks for all four borders whatever the neighbours are. A painter that shares an edge between
// adjacent headers leaves that side out, and HeaderBounds then makes up the difference.
TcxBorders TcxCustomLookAndFeelPainter::HeaderBorders(TcxNeighbors) const { return cxBordersAll; }

RECT TcxCustomLookAndFeelPainter::HeaderBounds(const RECT& r, TcxNeighbors neighbors, TcxBorders borders) const
{
    // Holds the requested sides that HeaderBorders leaves out. With the version above, which
    // returns all sides, the set is empty and r comes back unchanged. If a painter omits the left
    // side and its border is 2, a left edge of 10 becomes 8.
    const TcxBorders grow = borders - HeaderBorders(neighbors);
    const int size = HeaderBorderSize();
    RECT result = r;
    if (grow.Contains(bLeft)) result.left -= size;
    if (grow.Contains(bTop)) result.top -= size;
    if (grow.Contains(bRight)) result.right += size;
    if (grow.Contains(bBottom)) result.bottom += size;
    return result;
}

// Takes the border off the listed sides only, so content reaches the very edge where a header has
// no border. With a border of 2 and just the left and top listed, a rectangle from 0 to 50 becomes
// 2 to 50 both ways.
RECT TcxCustomLookAndFeelPainter::HeaderContentBounds(const RECT& r, TcxBorders borders) const
{
    const int size = HeaderBorderSize();
    RECT result = r;
    if (borders.Contains(bLeft)) result.left += size;
    if (borders.Contains(bTop)) result.top += size;
    if (borders.Contains(bRight)) result.right -= size;
    if (borders.Contains(bBottom)) result.bottom -= size;
    return result;
}

// Room for the text, both borders and 4 spare pixels: a font height of 13 with a border of 1 gives
// 19.
int TcxCustomLookAndFeelPainter::HeaderHeight(int fontHeight) const { return fontHeight + 2 * HeaderBorderSize() + 4; }

// The size is the same for every state, so the content area does not jump when a section is
// pressed; the text alone moves, by the shift below.
int TcxCustomLookAndFeelPainter::HeaderControlSectionBorderSize(TcxButtonState) const { return 1; }

RECT TcxCustomLookAndFeelPainter::HeaderControlSectionTextAreaBounds(const RECT& r, TcxButtonState state) const
{
    return state == cxbsPressed ? cxRectOffset(r, 1, 1) : r;
}

RECT TcxCustomLookAndFeelPainter::HeaderControlSectionContentBounds(const RECT& r, TcxButtonState state) const
{
    const int size = HeaderControlSectionBorderSize(state);
    return cxRectInflate(r, -size, -size);
}

int TcxCustomLookAndFeelPainter::HeaderWidth(TcxCanvas* canvas, TcxBorders borders, const std::string& text,
                                             TFont* font) const
{
    // The font must be selected before the text is measured, and it stays selected afterwards.
    // With a null font the width is that of the font currently on the canvas.
    if (font) canvas->SetFont(font);
    int width = canvas->TextWidth(text) + 4;
    if (borders.Contains(bLeft)) width += HeaderBorderSize();
    if (borders.Contains(bRight)) width -= HeaderBorderSize();
    return width;
}

// The width is fixed and only the height follows the mark, so 16 columns are set aside even for a
// painter whose mark has no size.
POINT TcxCustomLookAndFeelPainter::SortingMarkAreaSize() const { return POINT{16, SortingMarkSize().y}; }

// No mark by default, matching the empty DrawSortingMark. DrawSortingArrow takes its box from this
// size, so a painter that uses it has to return real measures.
POINT TcxCustomLookAndFeelPainter::SortingMarkSize() const { return POINT{0, 0}; }

// ---- footers --------------------------------------------------------------------------------------

void TcxCustomLookAndFeelPainter::DrawFooterCell(TcxCanvas* canvas, const RECT& r, TAlignment alignmentHorz,
                                                 TcxAlignmentVert alignmentVert, bool multiLine,
                                                 const std::string& text, TFont* font, TColor textColor,
                                                 TColor bkColor, const TcxDrawBackgroundEvent& onDrawBackground) const
{
    // Both rectangles are derived from r, so unlike with DrawHeader the caller supplies no text
    // area. Text that is too long gets no ellipsis.
    DrawFooterCellBorder(canvas, r);
    DrawContent(canvas, FooterCellContentBounds(r), FooterCellTextAreaBounds(r), 0, alignmentHorz, alignmentVert,
                multiLine, false, text, font, textColor, bkColor, onDrawBackground, true);
}

TColor TcxCustomLookAndFeelPainter::FooterSeparatorColor() const { return clBtnShadow; }

void TcxCustomLookAndFeelPainter::DrawFooterBorder(TcxCanvas*, const RECT&) const {}

void TcxCustomLookAndFeelPainter::DrawFooterCellBorder(TcxCanvas*, const RECT&) const {}

void TcxCustomLookAndFeelPainter::DrawFooterSeparator(TcxCanvas* canvas, const RECT& r) const
{
    // The colour comes from FooterSeparatorColor, so a painter can recolour the separator without
    // redrawing it.
    FillIn(canvas, r, FooterSeparatorColor());
}

// ---- filter buttons -----------------------------------------------------------------------------------

void TcxCustomLookAndFeelPainter::DrawFilterActivateButton(TcxCanvas* canvas, const RECT& r, TcxButtonState state,
                                                           bool checked) const
{
    // Looks the same as an ordinary check box and follows any change made to DrawCheckButton.
    DrawCheckButton(canvas, r, state, checked);
}

void TcxCustomLookAndFeelPainter::DrawFilterCloseButton(TcxCanvas* canvas, const RECT& r, TcxButtonState state) const
{
    DrawButtonBorder(canvas, r, state);
    // The inset uses the border of the normal state even when the button is pressed, so the face
    // and the centre of the cross stay put if the border width varies with the state.
    const RECT inner = cxRectInflate(r, -ButtonBorderSize(cxbsNormal), -ButtonBorderSize(cxbsNormal));
    FillIn(canvas, inner, ButtonColor(state));
    DrawButtonCross(canvas, inner, ButtonSymbolColor(state), ButtonSymbolState(state));
}

void TcxCustomLookAndFeelPainter::DrawFilterDropDownButton(TcxCanvas*, const RECT&, TcxButtonState, bool) const {}

// ---- chart-view buttons ---------------------------------------------------------------------------------

void TcxCustomLookAndFeelPainter::DrawChartViewNavigatorAddValueColumnButton(TcxCanvas* canvas, const RECT& r,
                                                                             TcxButtonState state) const
{
    DrawButtonBorder(canvas, r, state);
    const RECT inner = cxRectInflate(r, -ButtonBorderSize(cxbsNormal), -ButtonBorderSize(cxbsNormal));
    FillIn(canvas, inner, ButtonColor(state));
    // The plus is drawn over the fresh face and gets the inner rectangle, so it is centred inside
    // the border.
    DrawChartViewNavigatorAddValueColumnButtonCrossHire(canvas, inner, state);
}

void TcxCustomLookAndFeelPainter::DrawChartViewNavigatorAddValueColumnButtonCrossHire(TcxCanvas* canvas,
                                                                                      const RECT& r,
                                                                                      TcxButtonState state) const
{
    // An etched plus: a light copy one pixel right and down whose left and
    // top ends reach one pixel further, then the plus in place whose right
    // and bottom ends reach one pixel further in the light colour.
    const bool disabled = state == cxbsDisabled;
    const TColor cross = DefaultChartViewNavigatorAddValueColumnButtonCrossColor();
    // When enabled, both copies have the same colour and merge into one plus with strokes two
    // pixels thick; only the disabled state shows two tones.
    const TColor light = disabled ? clBtnHighlight : cross;
    const TColor dark = disabled ? clBtnShadow : cross;
    const auto plus = [canvas](const RECT& q, TColor color) {
        const int midX = (q.left + q.right) / 2, midY = (q.top + q.bottom) / 2;
        DrawLine(canvas, POINT{q.left, midY}, POINT{q.right - 1, midY}, color);
        DrawLine(canvas, POINT{midX, q.top}, POINT{midX, q.bottom - 1}, color);
    };
    // For a rectangle from 0 to 11 the light copy covers 2 to 11 with its bars on row and column
    // 6, and the dark one covers 1 to 10 with its bars on 5. The extra pixels fill the uneven
    // ends, so all bars span pixels 1 to 10.
    const RECT q = cxRectOffset(cxRectInflate(r, -1, -1), 1, 1);
    plus(q, light);
    canvas->SetPixel(q.left - 1, (q.top + q.bottom) / 2, light);
    canvas->SetPixel((q.left + q.right) / 2, q.top - 1, light);
    const RECT p = cxRectOffset(q, -1, -1);
    // Drawn second so that the dark bars stay unbroken where the light ones cross them.
    plus(p, dark);
    canvas->SetPixel(p.right, (p.top + p.bottom) / 2, light);
    canvas->SetPixel((p.left + p.right) / 2, p.bottom, light);
}

void TcxCustomLookAndFeelPainter::DrawChartViewNavigatorAutoHideButton(TcxCanvas* canvas, const RECT& r,
                                                                       TcxButtonState state, bool pinned,
                                                                       TColor) const
{
    DrawButtonBorder(canvas, r, state);
    const RECT inner = cxRectInflate(r, -ButtonBorderSize(cxbsNormal), -ButtonBorderSize(cxbsNormal));
    FillIn(canvas, inner, ButtonColor(state));
    // A missing glyph leaves a plain button with border and face, since both are painted before
    // the check.
    TBitmap* glyph = pinned ? cxAutoHideOffGlyph() : cxAutoHideOnGlyph();
    if (!glyph) return;
    // The pressed offset is a fixed pixel here and does not follow ButtonTextShift.
    const int shift = state == cxbsPressed ? 1 : 0;
    canvas->DrawGlyph((inner.left + inner.right - glyph->Width()) / 2 + shift,
                      (inner.top + inner.bottom - glyph->Height()) / 2 + shift, glyph);
}

// ---- tabs ---------------------------------------------------------------------------------------------------

void TcxCustomLookAndFeelPainter::DrawTab(TcxCanvas*, const RECT&, TcxBorders, const std::string&, TcxButtonState,
                                          bool, TFont*, TColor, TColor) const
{
}

void TcxCustomLookAndFeelPainter::DrawTabBorder(TcxCanvas*, const RECT&, TcxBorder, TcxBorders, bool) const {}

void TcxCustomLookAndFeelPainter::DrawTabsRoot(TcxCanvas*, const RECT&, TcxBorders, bool) const {}

// False because DrawTab above paints nothing. A painter that supplies its own DrawTab has to
// override this as well, so that the answer stays true to what it draws.
bool TcxCustomLookAndFeelPainter::IsDrawTabImplemented(bool) const { return false; }

bool TcxCustomLookAndFeelPainter::IsTabHotTrack(bool) const { return false; }

// Zero to match the empty DrawTabBorder; the two have to change together.
int TcxCustomLookAndFeelPainter::TabBorderSize(bool) const { return 0; }

// ---- row indicator, scroll bar, month header, scheduler -----------------------------------------------------

void TcxCustomLookAndFeelPainter::DrawIndicatorItem(TcxCanvas* canvas, const RECT& r, TcxIndicatorKind kind,
                                                    TColor color, const TcxDrawBackgroundEvent& onDrawBackground) const
{
    // The item is drawn as a header that touches others above and below. The text is empty, so r
    // can stand in for the text area and the default text colour is not used.
    const TcxNeighbors neighbors{nTop, nBottom};
    DrawHeader(canvas, r, r, neighbors, HeaderBorders(neighbors), cxbsNormal, taLeftJustify, vaTop, false, false, "",
               nullptr, clDefault, color, onDrawBackground);
    // The image goes on after the header, whose background fill would otherwise cover it.
    DrawIndicatorImage(canvas, r, kind);
}

void TcxCustomLookAndFeelPainter::DrawIndicatorItemEx(TcxCanvas* canvas, const RECT& r, TcxIndicatorKind kind,
                                                      TColor color,
                                                      const TcxDrawBackgroundEvent& onDrawBackground) const
{
    // Differs from DrawIndicatorItem in going through DrawHeaderEx and in asking for all borders
    // outright instead of consulting HeaderBorders.
    DrawHeaderEx(canvas, r, r, TcxNeighbors{nTop, nBottom}, cxBordersAll, cxbsNormal, taLeftJustify, vaTop, false,
                 false, "", nullptr, clDefault, color, onDrawBackground);
    DrawIndicatorImage(canvas, r, kind);
}

// Drawn when no look and feel's painter is registered: the platform's own
// scroll-bar parts, so that the bar never shows what its buffer held.
void TcxCustomLookAndFeelPainter::DrawScrollBarPart(TcxCanvas* canvas, bool horizontal, const RECT& r,
                                                    TcxScrollBarPart part, TcxButtonState state) const
{
    // A part squeezed to nothing, such as the track beside a thumb at its end position, has
    // nothing to draw.
    if (r.right <= r.left || r.bottom <= r.top) return;
    const UINT pushed = state == cxbsPressed ? DFCS_PUSHED | DFCS_FLAT : 0;
    const UINT inactive = state == cxbsDisabled ? DFCS_INACTIVE : 0;
    // DrawFrameControl takes a pointer to a rectangle it may write to, and r is const, so it is
    // given a copy.
    RECT area = r;
    switch (part) {
    case sbpLineUp:
        DrawFrameControl(canvas->Handle(), &area, DFC_SCROLL,
                         (horizontal ? DFCS_SCROLLLEFT : DFCS_SCROLLUP) | pushed | inactive);
        break;
    case sbpLineDown:
        DrawFrameControl(canvas->Handle(), &area, DFC_SCROLL,
                         (horizontal ? DFCS_SCROLLRIGHT : DFCS_SCROLLDOWN) | pushed | inactive);
        break;
    // The thumb looks the same in every state; pressed and disabled affect the arrows, and pressed
    // also the track.
    case sbpThumbnail: DrawFrameControl(canvas->Handle(), &area, DFC_BUTTON, DFCS_BUTTONPUSH); break;
    // The remaining parts are plain areas without a symbol, darkened while pressed.
    default:
        canvas->Brush()->SetColor(state == cxbsPressed ? clBtnShadow : clScrollBar);
        canvas->FillRect(r);
        break;
    }
}

void TcxCustomLookAndFeelPainter::DrawMonthHeader(TcxCanvas* canvas, const RECT& bounds, const std::string& text,
                                                  TcxNeighbors neighbors, const TcxViewParams& viewParams,
                                                  TcxHeaderArrows arrows, int sideWidth,
                                                  const TcxDrawBackgroundEvent& onDrawBackground) const
{
    // The caption is centred over the full width, not between the arrows, so it stays in place
    // whichever arrows are shown. The arrows follow because the header fill would cover them, and
    // they do not take the text colour of viewParams.
    DrawHeader(canvas, bounds, bounds, neighbors, HeaderBorders(neighbors), cxbsNormal, taCenter, vaCenter, false,
               false, text, viewParams.Font, viewParams.TextColor, viewParams.Color, onDrawBackground);
    DrawMonthHeaderArrows(canvas, bounds, arrows, sideWidth, clWindowText);
}

void TcxCustomLookAndFeelPainter::DrawSchedulerBorder(TcxCanvas* canvas, const RECT& r) const { DrawBorder(canvas, r); }

void TcxCustomLookAndFeelPainter::DrawSchedulerSplitterBorder(TcxCanvas*, const RECT&, const TcxViewParams&,
                                                              bool) const
{
}

// ---- fixed operations ----------------------------------------------------------------------------------------

void TcxCustomLookAndFeelPainter::CalculateArrowPoints(const RECT& r, TcxArrowPoints& points,
                                                       TcxArrowDirection direction, bool proportional)
{
    RECT w = r;
    // Trims the longer side equally at both ends until the area is nearly square. A rectangle 21
    // wide and 10 high loses 5 on each side and becomes 11 wide, since the odd pixel stays.
    if (proportional) {
        const int width = cxRectWidth(w), height = cxRectHeight(w);
        if (width > height) w = cxRectInflate(w, -(width - height) / 2, 0);
        else if (height > width) w = cxRectInflate(w, 0, -(height - width) / 2);
    }
    const bool vertical = direction == adUp || direction == adDown;
    // The base runs across the direction of the arrow and takes about half of that side, rounded
    // up to an odd number. A side of 17 gives a base of 9 and a depth of 5, a side of 16 gives 7
    // and 4.
    const int base = MakeOdd(((vertical ? cxRectWidth(w) : cxRectHeight(w)) - 1) / 2);
    const int depth = base / 2 + 1;
    if (vertical) {
        const int x0 = (w.left + w.right - base) / 2;
        const int y0 = Mid(w.top + w.bottom - depth);
        // The subtracted 1 keeps the tip over the middle of the base when the width is even. From
        // 0 to 16 the base covers columns 4 to 10 and the tip falls on 7; without it the tip would
        // be on 8 and the arrow lopsided.
        const int apexX = (w.left + w.right - 1) / 2;
        if (direction == adUp)
            points = {POINT{apexX, y0}, POINT{x0, y0 + depth - 1}, POINT{x0 + base - 1, y0 + depth - 1}};
        else
            points = {POINT{x0, y0}, POINT{x0 + base - 1, y0}, POINT{apexX, y0 + depth - 1}};
    } else {
        const int x0 = (w.left + w.right - depth) / 2;
        const int y0 = Mid(w.top + w.bottom - base);
        // No 1 is subtracted here because y0 is rounded up by Mid, unlike x0 in the vertical case.
        // From 0 to 16 the base covers rows 5 to 11 and the tip falls on 8, their middle.
        const int apexY = (w.top + w.bottom) / 2;
        if (direction == adLeft)
            points = {POINT{x0, apexY}, POINT{x0 + depth - 1, y0}, POINT{x0 + depth - 1, y0 + base - 1}};
        else
            points = {POINT{x0, y0}, POINT{x0, y0 + base - 1}, POINT{x0 + depth - 1, apexY}};
    }
}

void TcxCustomLookAndFeelPainter::DrawButtonCross(TcxCanvas* canvas, const RECT& r, TColor color,
                                                  TcxButtonState state) const
{
    // The size of the cross comes from FilterCloseButtonSize and not from r, which only centres
    // it. An odd side makes the diagonals meet in one pixel, so a button width of 16 gives 8 and
    // then 7.
    int side = FilterCloseButtonSize().x / 2;
    if (side % 2 == 0) --side;
    int x = (r.left + r.right - side) / 2;
    int y = (r.top + r.bottom - side) / 2;
    if (state == cxbsPressed) ++x, ++y;
    // Each diagonal runs to its end point without it; the second pass one
    // pixel to the right makes the strokes two pixels wide.
    canvas->Pen()->SetColor(color);
    // With a side of 7 starting at (0, 0), the first pass covers (0, 0) to (6, 6) and (6, 0) to
    // (0, 6). The end points lie one step beyond, at 7 and -1, because they are not drawn.
    for (int dx = 0; dx < 2; ++dx) {
        canvas->MoveTo(x + dx, y);
        canvas->LineTo(x + dx + side, y + side);
        canvas->MoveTo(x + dx + side - 1, y);
        canvas->LineTo(x + dx - 1, y + side);
    }
}

void TcxCustomLookAndFeelPainter::DrawExpandButtonCross(TcxCanvas* canvas, const RECT& r, bool expanded, TColor color)
{
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    // Taken from the width and used for both bars, so the rectangle should be square. In a 9 by 9
    // box at the origin half is 2 and the horizontal bar covers columns 2 to 6 on row 4.
    const int half = (cxRectWidth(r) - 4) / 2;
    FillIn(canvas, RECT{cx - half, cy, cx + half + 1, cy + 1}, color);
    // The upright bar turns the minus into a plus, the sign for a collapsed item.
    if (!expanded) FillIn(canvas, RECT{cx, cy - half, cx + 1, cy + half + 1}, color);
}

void TcxCustomLookAndFeelPainter::DrawGroupExpandButtonMark(TcxCanvas* canvas, const RECT& r, bool expanded,
                                                            TcxButtonState state) const
{
    // Four V strokes 7 pixels wide and 4 rows deep in a 7 x 9 box centred in
    // r (halves truncated): apexes on rows 0, 1, 4, 5 pointing up when
    // expanded, ends on those rows pointing down when collapsed.
    const int x0 = (r.left + r.right - 7) / 2;
    const int y0 = (r.top + r.bottom - 9) / 2;
    canvas->Pen()->SetColor(ButtonSymbolColor(state));
    // Rows 0 and 1 form one chevron two pixels thick, rows 4 and 5 the second. The last point of
    // each stroke lies one step outside the box, at x0 + 7, because a polyline leaves its end
    // pixel out; the last visible column is x0 + 6.
    for (int row : {0, 1, 4, 5}) {
        const int y = y0 + row;
        if (expanded)
            canvas->Polyline({POINT{x0, y + 3}, POINT{x0 + 3, y}, POINT{x0 + 7, y + 4}});
        else
            canvas->Polyline({POINT{x0, y}, POINT{x0 + 3, y + 3}, POINT{x0 + 7, y - 1}});
    }
}

void TcxCustomLookAndFeelPainter::DrawIndicatorImage(TcxCanvas* canvas, const RECT& r, TcxIndicatorKind kind)
{
    TImageList* images = cxIndicatorImages();
    // Both a row without an indicator and a missing image list leave the background as it is.
    if (kind == ikNone || !images) return;
    // The list has no picture for ikNone, so the image index is one less than the kind. Pictures
    // must stay in the order of the enum.
    canvas->DrawImage(images, (r.left + r.right - images->Width()) / 2, (r.top + r.bottom - images->Height()) / 2,
                      kind - 1);
}

void TcxCustomLookAndFeelPainter::DrawMonthHeaderArrows(TcxCanvas* canvas, const RECT& r, TcxHeaderArrows arrows,
                                                        int sideWidth, TColor color) const
{
    RECT w = r;
    // The header's top border and one further pixel at the top and bottom are kept free, so the
    // arrows cannot touch the edges.
    w.top += BorderSize();
    w = cxRectInflate(w, 0, -1);
    // With a border of 1 and a header from 0 to 19, the free area is 2 to 18, the arrow height
    // becomes 9 and the depth 5, the arrow starts on row 5 and its tip lies on row 9.
    const int height = MakeOdd(cxRectHeight(w) / 2);
    const int depth = height / 2 + 1;
    const int top = w.top + (cxRectHeight(w) - height) / 2;
    const int apexY = top + height / 2;
    if (arrows == haLeft || arrows == haBoth) {
        // The tip stands at the inner edge of the side strip and the arrow extends from there
        // towards the middle. In a header from 0 to 100 with a side width of 10, the left tip is
        // at 9 with its base at 13, and the right tip at 90 with its base at 86.
        const int apexX = w.left + sideWidth - 1;
        FillTriangle(canvas, {POINT{apexX, apexY}, POINT{apexX + depth - 1, top}, POINT{apexX + depth - 1, top + height - 1}},
                     color);
    }
    if (arrows == haRight || arrows == haBoth) {
        const int apexX = w.right - sideWidth;
        FillTriangle(canvas, {POINT{apexX, apexY}, POINT{apexX - depth + 1, top}, POINT{apexX - depth + 1, top + height - 1}},
                     color);
    }
}

void TcxCustomLookAndFeelPainter::DrawSortingArrow(TcxCanvas* canvas, const RECT& r, TColor color1, TColor color2,
                                                   bool ascendingSorting) const
{
    // In an even-width box the apex takes the left one of the two middle
    // columns; every edge includes both of its end pixels.
    const POINT size = SortingMarkSize();
    const int left = (r.left + r.right - size.x) / 2, top = (r.top + r.bottom - size.y) / 2;
    const int right = left + size.x - 1, bottom = top + size.y - 1;
    // A box 8 pixels wide starting at 0 has its tip in column 3, a box 7 wide also in column 3,
    // its true middle.
    const int apexX = left + (size.x - 1) / 2;
    if (ascendingSorting) {
        DrawLine(canvas, POINT{apexX, top}, POINT{left, bottom}, color1);
        DrawLine(canvas, POINT{apexX, top}, POINT{right, bottom}, color2);
        DrawLine(canvas, POINT{left, bottom}, POINT{right, bottom}, color2);
    } else {
        DrawLine(canvas, POINT{left, top}, POINT{apexX, bottom}, color1);
        DrawLine(canvas, POINT{left, top}, POINT{right, top}, color1);
        DrawLine(canvas, POINT{right, top}, POINT{apexX, bottom}, color2);
    }
}

// Any part other than sbpLineUp counts as the down or right arrow, so the result has meaning only
// for the two arrow parts.
TcxArrowDirection TcxCustomLookAndFeelPainter::GetArrowDirection(bool horizontal, TcxScrollBarPart part)
{
    if (horizontal) return part == sbpLineUp ? adLeft : adRight;
    return part == sbpLineUp ? adUp : adDown;
}

// ---- painter table -------------------------------------------------------------------------------------------

TcxCustomLookAndFeelPainterClass cxRegisteredLookAndFeelPainter(TcxLookAndFeelStyle style) { return Registered(style); }

// Replaces whatever was registered for the style. The table only stores the pointer, so the
// painter has to outlive its entry; registering null brings the base painter back for that style.
void cxRegisterLookAndFeelPainter(TcxLookAndFeelStyle style, TcxCustomLookAndFeelPainterClass painter)
{
    Registered(style) = painter;
}

// Does not return null, unlike cxRegisteredLookAndFeelPainter, which hands out the raw entry so
// that a caller can tell whether a style has a painter of its own.
TcxCustomLookAndFeelPainterClass cxLookAndFeelPainterOfStyle(TcxLookAndFeelStyle style)
{
    const auto painter = Registered(style);
    return painter ? painter : TcxCustomLookAndFeelPainter::Class();
}

// The style is fixed, and the table is read afresh on each call, so a painter registered later for
// lfsUltraFlat is picked up by the next call but not by a pointer kept from an earlier one.
TcxCustomLookAndFeelPainterClass GetCurrentPainterClass() { return cxLookAndFeelPainterOfStyle(lfsUltraFlat); }
