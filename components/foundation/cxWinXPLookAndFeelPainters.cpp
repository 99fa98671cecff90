/*
 * Paints controls with the parts of the current Windows visual style. A drawing or measuring
 * method asks OpenTheme for the handle of the theme class it needs; a null handle sends the call
 * to the standard painter, otherwise the button state is turned into a theme state and the part is
 * drawn or measured. The handles are not closed here. Sizes and insets are asked for anew on each
 * call, so they follow the theme in use. The painter is one shared constant object, entered for
 * the native style by the counted start function at the end.
 */
#include "components/foundation/cxWinXPLookAndFeelPainters.h"

#include "components/foundation/cxGeometry.h"
#include "components/foundation/cxLookAndFeelPainterImages.h"
#include "components/foundation/dxOffice11.h"
#include "components/foundation/dxThemeManager.h"
#include "platform/graphics/winuserdraw.h"
#include "platform/system/winerror.h"

using namespace hostlib;

namespace {

using Standard = TcxStandardLookAndFeelPainter;
using StateTable = int[cxbsDisabled + 1];

// Theme states by button state, from cxbsDefault to cxbsDisabled.
constexpr StateTable kHeaderStates{HIS_NORMAL, HIS_NORMAL, HIS_HOT, HIS_PRESSED, HIS_NORMAL};
// The small close button, the combo box's drop-down button and tab items.
constexpr StateTable kCommonStates{1, 1, 2, 3, 4};
constexpr StateTable kPinStates{EBHP_NORMAL, EBHP_NORMAL, EBHP_HOT, EBHP_PRESSED, EBHP_NORMAL};
constexpr StateTable kUncheckedStates{CBS_UNCHECKEDNORMAL, CBS_UNCHECKEDNORMAL, CBS_UNCHECKEDHOT,
                                      CBS_UNCHECKEDPRESSED, CBS_UNCHECKEDDISABLED};
constexpr StateTable kCheckedStates{CBS_CHECKEDNORMAL, CBS_CHECKEDNORMAL, CBS_CHECKEDHOT, CBS_CHECKEDPRESSED,
                                    CBS_CHECKEDDISABLED};
// A default button's group-expand state is the normal one.
constexpr StateTable kGroupExpandStates{EBNGC_NORMAL, EBNGC_NORMAL, EBNGC_HOT, EBNGC_PRESSED, EBNGC_NORMAL};

constexpr RECT k100{0, 0, 100, 100};

int ThumbState(TcxButtonState state)
{
    switch (state) {
    case cxbsHot: return SCRBS_HOT;
    case cxbsPressed: return SCRBS_PRESSED;
    case cxbsDisabled: return SCRBS_DISABLED;
    default: return SCRBS_NORMAL;
    }
}

// Up 1 to 4, down 5 to 8, left 9 to 12, right 13 to 16.
int ArrowState(TcxArrowDirection direction, TcxButtonState state)
{
    // For a left arrow, direction 2, in the pressed state, 3, this gives 2 * 4 + 3 = 11, within 9
    // to 12. The default state counts as 0, which would land on the last state of the direction
    // before, so it is given the normal state's 1.
    return static_cast<int>(direction) * 4 + (state == cxbsDefault ? 1 : static_cast<int>(state));
}

// The insets of a part's content rectangle laid over 100 x 100; false
// when the theme cannot tell them.
bool ContentInsets(HTHEME theme, int part, int state, RECT& insets, HDC dc = nullptr)
{
    RECT content{};
    if (dxUxTheme::GetThemeBackgroundContentRect(theme, dc, part, state, k100, content) != S_OK) return false;
    // A content rectangle of 3, 4, 97, 95 gives insets of 3, 4, 3 and 5. On failure the caller's
    // value is left alone, which is why callers start it at zero or test the result.
    insets = RECT{content.left - k100.left, content.top - k100.top, k100.right - content.right,
                  k100.bottom - content.bottom};
    return true;
}

SIZE TrueSize(HTHEME theme, int part, int state)
{
    SIZE size{};
    dxUxTheme::GetThemePartSize(theme, nullptr, part, state, TS_TRUE, size);
    return size;
}

void DrawPart(TcxCanvas* canvas, HTHEME theme, int part, int state, const RECT& r)
{
    dxUxTheme::DrawThemeBackground(theme, canvas->Handle(), part, state, r);
}

// Writes the colour only when the theme has one. Callers count on that: they put their fallback in
// the variable first and can then ignore the result.
bool ThemeColor(HTHEME theme, int part, int state, int property, TColor& color)
{
    COLORREF value = 0;
    if (dxUxTheme::GetThemeColor(theme, part, state, property, &value) != S_OK) return false;
    color = static_cast<TColor>(value);
    return true;
}

DWORD ThemeTextFlags(TAlignment alignmentHorz, TcxAlignmentVert alignmentVert, bool multiLine, bool showEndEllipsis)
{
    // Indexed by alignment: left and top are 0, since DT_LEFT and DT_TOP are themselves zero. The
    // order of the entries must match that of the two enumerations.
    static constexpr DWORD horz[] = {0, DT_RIGHT, DT_CENTER};
    static constexpr DWORD vert[] = {0, DT_BOTTOM, DT_VCENTER};
    // DT_NOPREFIX keeps an ampersand in the text visible instead of underlining the next letter.
    // Windows heeds DT_VCENTER and DT_BOTTOM for single lines only, so wrapped text starts at the
    // top.
    DWORD flags = horz[alignmentHorz] | vert[alignmentVert] | DT_NOPREFIX | DT_EDITCONTROL;
    flags |= multiLine ? DT_WORDBREAK : DT_SINGLELINE;
    if (showEndEllipsis) flags |= DT_END_ELLIPSIS;
    return flags;
}

// The last header of a row ends with the right-hand item on the blue and
// olive schemes only; the silver one draws every item alike.
int HeaderPart(bool isLast, int stateId)
{
    const TOffice11Scheme scheme = GetOffice11Scheme();
    const bool rightHand = scheme == schNormalColor || scheme == schHomestead;
    // The hot and pressed states keep the common item even in the last header. A disabled header
    // was mapped to HIS_NORMAL beforehand, so it can take the right-hand item.
    return isLast && stateId == HIS_NORMAL && rightHand ? HP_HEADERITEMRIGHT : HP_HEADERITEM;
}

int TrackPart(bool horizontal, TcxScrollBarPart part)
{
    if (horizontal) return part == sbpPageDown ? SBP_UPPERTRACKHORZ : SBP_LOWERTRACKHORZ;
    return part == sbpPageDown ? SBP_UPPERTRACKVERT : SBP_LOWERTRACKVERT;
}

// Restores the device context's drawing state (clip region above all)
// when it goes.
class SavedDC {
public:
    explicit SavedDC(HDC dc) : dc_(dc), saved_(SaveDC(dc)) {}
    // A copy would restore the same saved state a second time.
    SavedDC(const SavedDC&) = delete;
    SavedDC& operator=(const SavedDC&) = delete;
    ~SavedDC() { RestoreDC(dc_, saved_); }

private:
    HDC dc_;
    int saved_;
};

// A 32-bit bitmap of a size with a canvas over it.
ObjectPtr<TBitmap> NewXPBitmap(int width, int height)
{
    ObjectPtr<TBitmap> bitmap = MakeObject<TBitmap>();
    bitmap->SetPixelFormat(pf32bit);
    bitmap->SetSize(width, height);
    return bitmap;
}

}  // namespace

// Unlike the tables above, this one keeps the default button apart, as a push button has a theme
// state of its own for it. The value is used directly as an index, so it must be one of the five
// button states.
int BtnStateToXPBtnState(TcxButtonState state)
{
    static constexpr StateTable states{PBS_DEFAULTED, PBS_NORMAL, PBS_HOT, PBS_PRESSED, PBS_DISABLED};
    return states[state];
}

TcxCustomLookAndFeelPainterClass TcxWinXPLookAndFeelPainter::Class()
{
    // Built on the first call and kept until the program ends, so the pointer stays valid while it
    // is registered.
    static const TcxWinXPLookAndFeelPainter painter;
    return &painter;
}

// ---- basic ---------------------------------------------------------------------------------

void TcxWinXPLookAndFeelPainter::DrawContent(TcxCanvas* canvas, HTHEME theme, int partId, int stateId,
                                             const RECT&, const RECT& textAreaBounds, TAlignment alignmentHorz,
                                             TcxAlignmentVert alignmentVert, bool multiLine, bool showEndEllipsis,
                                             const std::string& text, TFont* font, TColor textColor) const
{
    // Leaves before the font is touched, so empty text does not alter the canvas. With text, the
    // new font and colour stay on the canvas after the call.
    if (text.empty()) return;
    if (font) canvas->SetFont(font);
    canvas->Font()->SetColor(textColor);
    // The theme draws on the raw device context and knows nothing of the canvas's font object, so
    // the canvas must first bring that font into the context.
    canvas->Canvas()->RequiredState(true, false, false);
    dxUxTheme::DrawThemeText(theme, canvas->Handle(), partId, stateId, text,
                             ThemeTextFlags(alignmentHorz, alignmentVert, multiLine, showEndEllipsis), 0,
                             textAreaBounds);
}

TColor TcxWinXPLookAndFeelPainter::DefaultSchedulerBorderColor() const
{
    TColor color = TcxCustomLookAndFeelPainter::DefaultSchedulerBorderColor();
    if (HTHEME theme = OpenTheme(totComboBox)) ThemeColor(theme, CP_DROPDOWNBUTTON, 1, TMT_BORDERCOLOR, color);
    return color;
}

// ---- arrows and border ------------------------------------------------------------------------

void TcxWinXPLookAndFeelPainter::DrawArrow(TcxCanvas* canvas, const RECT& r, TcxButtonState state,
                                           TcxArrowDirection direction, bool drawBorder) const
{
    HTHEME theme = OpenTheme(totScrollBar);
    if (!theme) return Standard::DrawArrow(canvas, r, state, direction, drawBorder);
    DrawPart(canvas, theme, SBP_ARROWBTN, ArrowState(direction, state), r);
}

void TcxWinXPLookAndFeelPainter::DrawArrowBorder(TcxCanvas* canvas, const RECT& r, TcxButtonState state) const
{
    HTHEME theme = OpenTheme(totButton);
    if (!theme) return Standard::DrawArrowBorder(canvas, r, state);
    DrawPart(canvas, theme, BP_PUSHBUTTON, BtnStateToXPBtnState(state), r);
}

// One pixel, the ring that DrawBorder leaves open when it clips away the inside.
int TcxWinXPLookAndFeelPainter::BorderSize() const { return OpenTheme(totListView) ? 1 : Standard::BorderSize(); }

void TcxWinXPLookAndFeelPainter::DrawBorder(TcxCanvas* canvas, const RECT& r) const
{
    HTHEME theme = OpenTheme(totListView);
    if (!theme) return Standard::DrawBorder(canvas, r);
    const SavedDC saved(canvas->Handle());
    // Cuts the inside out of the clip region so that only the ring is painted: with r of 0, 0, 10,
    // 10 the area 1, 1, 9, 9 stays as it was. The saved context brings the old region back when
    // the method ends; without it, later drawing inside r would be lost.
    canvas->ExcludeClipRect(cxRectInflate(r, -1, -1));
    DrawPart(canvas, theme, LVP_EMPTYTEXT, 0, r);
}

// ---- push buttons -------------------------------------------------------------------------------

int TcxWinXPLookAndFeelPainter::ButtonBorderSize(TcxButtonState state) const
{
    RECT insets{};
    HTHEME theme = OpenTheme(totButton);
    // The left inset stands for all four sides, so a theme with uneven margins is measured by its
    // left one.
    if (theme && ContentInsets(theme, BP_PUSHBUTTON, BtnStateToXPBtnState(state), insets)) return insets.left;
    // The state's own size: a default button's third ring must not be
    // painted over by the face.
    return Standard::ButtonBorderSize(state);
}

TColor TcxWinXPLookAndFeelPainter::ButtonColor(TcxButtonState state) const
{
    HTHEME theme = OpenTheme(totButton);
    if (!theme) return Standard::ButtonColor(state);
    TColor color = clBtnFace;
    ThemeColor(theme, BP_PUSHBUTTON, BtnStateToXPBtnState(state), TMT_FILLCOLOR, color);
    return color;
}

RECT TcxWinXPLookAndFeelPainter::ButtonFocusRect(TcxCanvas* canvas, const RECT& r) const
{
    HTHEME theme = OpenTheme(totButton);
    RECT content{};
    // The content rectangle is that of the normal state whatever the button's own state, so the
    // focus frame does not move as the button is hovered or pressed.
    if (theme && dxUxTheme::GetThemeBackgroundContentRect(theme, canvas->Handle(), BP_PUSHBUTTON, PBS_NORMAL, r,
                                                          content) == S_OK)
        return content;
    return Standard::ButtonFocusRect(canvas, r);
}

RECT TcxWinXPLookAndFeelPainter::ButtonGroupBorderSizes(int buttonCount, int buttonIndex) const
{
    HTHEME theme = OpenTheme(totButton);
    if (!theme) return Standard::ButtonGroupBorderSizes(buttonCount, buttonIndex);
    // A screen context lets the theme measure without a canvas from the caller. The count and the
    // index play no part once a theme is there: each button of the group gets the same sizes.
    // Insets of 3 on each side become 4 when the part is partly transparent.
    TcxScreenCanvas screen;
    RECT insets{};
    ContentInsets(theme, BP_PUSHBUTTON, PBS_NORMAL, insets, screen.Handle());
    // A part with see-through edges needs a pixel more around its content.
    if (dxUxTheme::IsThemeBackgroundPartiallyTransparent(theme, BP_PUSHBUTTON, PBS_NORMAL))
        insets = RECT{insets.left + 1, insets.top + 1, insets.right + 1, insets.bottom + 1};
    return insets;
}

TColor TcxWinXPLookAndFeelPainter::ButtonSymbolColor(TcxButtonState state) const
{
    TColor color = Standard::ButtonSymbolColor(state);
    if (HTHEME theme = OpenTheme(totButton))
        ThemeColor(theme, BP_PUSHBUTTON, BtnStateToXPBtnState(state), TMT_TEXTCOLOR, color);
    return color;
}

void TcxWinXPLookAndFeelPainter::DrawButton(TcxCanvas* canvas, const RECT& r, const std::string& caption,
                                            TcxButtonState state, bool drawBorder, TColor color,
                                            TColor textColor) const
{
    HTHEME theme = OpenTheme(totButton);
    if (!theme) return Standard::DrawButton(canvas, r, caption, state, drawBorder, color, textColor);
    const int stateId = BtnStateToXPBtnState(state);
    // The theme brings its own frame and colours, so drawBorder, color and textColor are for the
    // fallback only.
    DrawPart(canvas, theme, BP_PUSHBUTTON, stateId, r);
    if (caption.empty()) return;
    // Without DT_NOPREFIX, an ampersand in the caption marks the access key, unlike in the text
    // DrawContent draws.
    dxUxTheme::DrawThemeText(theme, canvas->Handle(), BP_PUSHBUTTON, stateId, caption,
                             DT_CENTER | DT_VCENTER | DT_SINGLELINE, 0, r);
}

// ---- expand buttons ---------------------------------------------------------------------------

void TcxWinXPLookAndFeelPainter::DrawExpandButton(TcxCanvas* canvas, const RECT& r, bool expanded,
                                                  TColor color) const
{
    HTHEME theme = OpenTheme(totTreeview);
    if (!theme) return Standard::DrawExpandButton(canvas, r, expanded, color);
    // The clip region stays changed on return, so a caller that wants to paint over r again must
    // save and restore it.
    DrawPart(canvas, theme, TVP_GLYPH, expanded ? GLPS_OPENED : GLPS_CLOSED, r);
    // Tree lines drawn afterwards must not cross the button.
    canvas->ExcludeClipRect(r);
}

void TcxWinXPLookAndFeelPainter::DrawGroupExpandButton(TcxCanvas* canvas, const RECT& r, bool expanded,
                                                       TcxButtonState state) const
{
    HTHEME theme = OpenTheme(totExplorerBar);
    if (!theme) return Standard::DrawGroupExpandButton(canvas, r, expanded, state);
    // The part shows what a click will do: an expanded group gets the collapse arrow.
    DrawPart(canvas, theme, expanded ? EBP_NORMALGROUPCOLLAPSE : EBP_NORMALGROUPEXPAND, kGroupExpandStates[state], r);
}

void TcxWinXPLookAndFeelPainter::DrawSmallExpandButton(TcxCanvas* canvas, const RECT& r, bool expanded,
                                                       TColor borderColor, TColor color) const
{
    if (!OpenTheme(totTreeview)) return Standard::DrawSmallExpandButton(canvas, r, expanded, borderColor, color);
    DrawExpandButton(canvas, r, expanded);
}

int TcxWinXPLookAndFeelPainter::ExpandButtonSize() const
{
    HTHEME theme = OpenTheme(totTreeview);
    return theme ? TrueSize(theme, TVP_GLYPH, GLPS_OPENED).cx : Standard::ExpandButtonSize();
}

int TcxWinXPLookAndFeelPainter::GroupExpandButtonSize() const
{
    HTHEME theme = OpenTheme(totExplorerBar);
    return theme ? TrueSize(theme, EBP_NORMALGROUPEXPAND, EBNGC_NORMAL).cx : Standard::GroupExpandButtonSize();
}

bool TcxWinXPLookAndFeelPainter::IsPointOverGroupExpandButton(const RECT& r, const POINT& p) const
{
    HTHEME theme = OpenTheme(totExplorerBar);
    if (!theme) return Standard::IsPointOverGroupExpandButton(r, p);
    // The region follows the part's outline, so a point in a cut-off corner of r does not count as
    // over the button. A failure to get the region counts as not over it.
    HRGN handle = nullptr;
    if (dxUxTheme::GetThemeBackgroundRegion(theme, nullptr, EBP_NORMALGROUPEXPAND, EBNGC_NORMAL, &r, &handle) != S_OK)
        return false;
    const TcxRegion region(handle);
    return region.PtInRegion(p);
}

int TcxWinXPLookAndFeelPainter::SmallExpandButtonSize() const
{
    return OpenTheme(totTreeview) ? ExpandButtonSize() : Standard::SmallExpandButtonSize();
}

// ---- check boxes and radio buttons ----------------------------------------------------------------

int TcxWinXPLookAndFeelPainter::CheckBorderSize() const
{
    // The check box part draws its own frame, so none is added; DrawCheckBorder keeps to the same
    // rule and paints nothing.
    return OpenTheme(totButton) ? 0 : Standard::CheckBorderSize();
}

void TcxWinXPLookAndFeelPainter::DrawCheck(TcxCanvas* canvas, const RECT& r, TcxButtonState state, bool checked,
                                           TColor color) const
{
    HTHEME theme = OpenTheme(totButton);
    if (!theme) return Standard::DrawCheck(canvas, r, state, checked, color);
    DrawPart(canvas, theme, BP_CHECKBOX, (checked ? kCheckedStates : kUncheckedStates)[state], r);
}

void TcxWinXPLookAndFeelPainter::DrawCheckBorder(TcxCanvas* canvas, const RECT& r, TcxButtonState state) const
{
    if (!OpenTheme(totButton)) Standard::DrawCheckBorder(canvas, r, state);
}

void TcxWinXPLookAndFeelPainter::DrawRadioButton(TcxCanvas* canvas, int x, int y, TcxButtonState state,
                                                 bool checked, bool focused, TColor brushColor,
                                                 bool isDesigning) const
{
    HTHEME theme = OpenTheme(totButton);
    if (!theme) return Standard::DrawRadioButton(canvas, x, y, state, checked, focused, brushColor, isDesigning);
    // The radio states number as the check box's.
    const int stateId = (checked ? kCheckedStates : kUncheckedStates)[state];
    // The caller gives only the top left corner; right and bottom come from the theme. With x 10,
    // y 5 and a part of 13 by 13, the rectangle is 10, 5, 23, 18.
    const SIZE size = TrueSize(theme, BP_RADIOBUTTON, stateId);
    DrawPart(canvas, theme, BP_RADIOBUTTON, stateId, RECT{x, y, x + size.cx, y + size.cy});
}

// ---- headers --------------------------------------------------------------------------------------

void TcxWinXPLookAndFeelPainter::DrawHeader(TcxCanvas* canvas, const RECT& bounds, const RECT& textAreaBounds,
                                            TcxNeighbors neighbors, TcxBorders borders, TcxButtonState state,
                                            TAlignment alignmentHorz, TcxAlignmentVert alignmentVert, bool multiLine,
                                            bool showEndEllipsis, const std::string& text, TFont* font,
                                            TColor textColor, TColor bkColor,
                                            const TcxDrawBackgroundEvent& onDrawBackground, bool isLast) const
{
    HTHEME theme = OpenTheme(totHeader);
    if (!theme)
        return Standard::DrawHeader(canvas, bounds, textAreaBounds, neighbors, borders, state, alignmentHorz,
                                    alignmentVert, multiLine, showEndEllipsis, text, font, textColor, bkColor,
                                    onDrawBackground, isLast);
    // Disabled becomes normal here, so a disabled header is drawn with the idle item.
    const int stateId = kHeaderStates[state];
    const int part = HeaderPart(isLast, stateId);
    DrawPart(canvas, theme, part, stateId, bounds);
    // A pressed header's text moves one pixel right and down to look pushed in: 4, 2, 50, 18
    // becomes 5, 3, 51, 19. The item itself stays within bounds.
    const RECT textArea = state == cxbsPressed ? cxRectOffset(textAreaBounds, 1, 1) : textAreaBounds;
    DrawContent(canvas, theme, part, stateId, bounds, textArea, alignmentHorz, alignmentVert, multiLine,
                showEndEllipsis, text, font, textColor);
}

void TcxWinXPLookAndFeelPainter::DrawHeaderControlSection(
    TcxCanvas* canvas, const RECT& bounds, const RECT& textAreaBounds, TcxNeighbors neighbors, TcxBorders borders,
    TcxButtonState state, TAlignment alignmentHorz, TcxAlignmentVert alignmentVert, bool multiLine,
    bool showEndEllipsis, const std::string& text, TFont* font, TColor textColor, TColor bkColor) const
{
    // Laid down first, because a theme's header item may leave pixels clear and the old contents
    // would show through them. The order must stay: a fill after DrawHeader would cover the
    // header.
    canvas->SetBrushColor(clBtnFace);
    canvas->FillRect(bounds);
    DrawHeader(canvas, bounds, textAreaBounds, neighbors, borders, state, alignmentHorz, alignmentVert, multiLine,
               showEndEllipsis, text, font, textColor, bkColor);
}

void TcxWinXPLookAndFeelPainter::DrawSortingMark(TcxCanvas* canvas, const RECT& r, bool ascendingSorting) const
{
    DrawSortingArrow(canvas, r, clBtnShadow, clBtnShadow, ascendingSorting);
}

int TcxWinXPLookAndFeelPainter::HeaderBorderSize() const
{
    RECT insets{};
    HTHEME theme = OpenTheme(totHeader);
    // The mean of the left and top insets, rounded down: 3 and 2 give 5 / 2 = 2. One number has to
    // serve all sides.
    if (theme && ContentInsets(theme, HP_HEADERITEM, HIS_NORMAL, insets)) return (insets.left + insets.top) / 2;
    return Standard::HeaderBorderSize();
}

RECT TcxWinXPLookAndFeelPainter::HeaderControlSectionContentBounds(const RECT& r, TcxButtonState state) const
{
    if (!OpenTheme(totHeader)) return Standard::HeaderControlSectionContentBounds(r, state);
    // Shrinks the section by the border on each side: with a border of 2, 0, 0, 60, 20 becomes 2,
    // 2, 58, 18.
    return cxRectInflate(r, -HeaderBorderSize(), -HeaderBorderSize());
}

// ---- footers --------------------------------------------------------------------------------------

void TcxWinXPLookAndFeelPainter::DrawFooterBorder(TcxCanvas* canvas, const RECT& r) const
{
    HTHEME theme = OpenTheme(totEdit);
    if (!theme) return Standard::DrawFooterBorder(canvas, r);
    dxUxTheme::DrawThemeEdge(theme, canvas->Handle(), 0, 0, r, BDR_RAISEDINNER, BF_RECT);
}

void TcxWinXPLookAndFeelPainter::DrawFooterCell(TcxCanvas* canvas, const RECT& r, TAlignment alignmentHorz,
                                                TcxAlignmentVert alignmentVert, bool multiLine,
                                                const std::string& text, TFont* font, TColor textColor,
                                                TColor bkColor, const TcxDrawBackgroundEvent& onDrawBackground) const
{
    HTHEME theme = OpenTheme(totTrackBar);
    if (!theme)
        return Standard::DrawFooterCell(canvas, r, alignmentHorz, alignmentVert, multiLine, text, font, textColor,
                                        bkColor, onDrawBackground);
    // FooterCellBorderSize measures this same part and state, so the two must be changed together
    // or the text area no longer fits the drawn cell.
    DrawPart(canvas, theme, TKP_TRACK, TRS_NORMAL, r);
    DrawContent(canvas, theme, TKP_TRACK, TRS_NORMAL, r, FooterCellTextAreaBounds(r), alignmentHorz, alignmentVert,
                multiLine, false, text, font, textColor);
}

int TcxWinXPLookAndFeelPainter::FooterCellBorderSize() const
{
    RECT insets{};
    HTHEME theme = OpenTheme(totTrackBar);
    if (theme && ContentInsets(theme, TKP_TRACK, TRS_NORMAL, insets)) return insets.left;
    return Standard::FooterCellBorderSize();
}

// ---- filter buttons ---------------------------------------------------------------------------------

void TcxWinXPLookAndFeelPainter::DrawFilterCloseButton(TcxCanvas* canvas, const RECT& r, TcxButtonState state) const
{
    HTHEME theme = OpenTheme(totWindow);
    if (!theme) return Standard::DrawFilterCloseButton(canvas, r, state);
    DrawPart(canvas, theme, WP_SMALLCLOSEBUTTON, kCommonStates[state], r);
}

void TcxWinXPLookAndFeelPainter::DrawFilterDropDownButton(TcxCanvas* canvas, const RECT& r, TcxButtonState state,
                                                          bool isFilterActive) const
{
    HTHEME theme = OpenTheme(totComboBox);
    if (!theme) return Standard::DrawFilterDropDownButton(canvas, r, state, isFilterActive);
    // An active filter looks no different here: isFilterActive reaches the fallback only.
    DrawPart(canvas, theme, CP_DROPDOWNBUTTON, kCommonStates[state], r);
}

POINT TcxWinXPLookAndFeelPainter::FilterActivateButtonSize() const
{
    HTHEME theme = OpenTheme(totButton);
    if (!theme) return Standard::FilterActivateButtonSize();
    const SIZE size = TrueSize(theme, BP_CHECKBOX, CBS_CHECKEDNORMAL);
    return POINT{size.cx, size.cy};
}

POINT TcxWinXPLookAndFeelPainter::FilterCloseButtonSize() const
{
    HTHEME theme = OpenTheme(totWindow);
    if (!theme) return Standard::FilterCloseButtonSize();
    const SIZE size = TrueSize(theme, WP_SMALLCLOSEBUTTON, CBS_NORMAL);
    // Four pixels are added each way to the theme's size: a 13 by 13 glyph asks for 17 by 17.
    return POINT{size.cx + 4, size.cy + 4};
}

// ---- chart-view buttons -------------------------------------------------------------------------------

POINT TcxWinXPLookAndFeelPainter::ChartViewNavigatorAutoHideButtonSize() const
{
    HTHEME theme = OpenTheme(totExplorerBar);
    if (!theme) return Standard::ChartViewNavigatorAutoHideButtonSize();
    const SIZE size = TrueSize(theme, EBP_HEADERPIN, EBHP_NORMAL);
    return POINT{size.cx, size.cy};
}

POINT TcxWinXPLookAndFeelPainter::ChartViewNavigatorAddValueColumnButtonSize() const
{
    const POINT size = Standard::ChartViewNavigatorAddValueColumnButtonSize();
    // The two extra pixels are added with or without a theme: 12 by 12 becomes 14 by 14.
    return POINT{size.x + 2, size.y + 2};
}

void TcxWinXPLookAndFeelPainter::DrawChartViewNavigatorAddValueColumnButton(TcxCanvas* canvas, const RECT& r,
                                                                            TcxButtonState state) const
{
    HTHEME theme = OpenTheme(totButton);
    if (!theme) return Standard::DrawChartViewNavigatorAddValueColumnButton(canvas, r, state);
    DrawPart(canvas, theme, BP_PUSHBUTTON, BtnStateToXPBtnState(state), r);
    // The cross keeps two pixels off the button's edge, so a 14 by 14 button leaves it 10 by 10. A
    // disabled cross is shifted by one pixel, not shrunk.
    RECT cross = cxRectInflate(r, -2, -2);
    if (state == cxbsDisabled) cross = cxRectOffset(cross, 1, 1);
    Standard::DrawChartViewNavigatorAddValueColumnButtonCrossHire(canvas, cross, state);
}

void TcxWinXPLookAndFeelPainter::DrawChartViewNavigatorAutoHideButton(TcxCanvas* canvas, const RECT& r,
                                                                      TcxButtonState state, bool pinned,
                                                                      TColor color) const
{
    HTHEME theme = OpenTheme(totExplorerBar);
    if (!theme) return Standard::DrawChartViewNavigatorAutoHideButton(canvas, r, state, pinned, color);
    const int width = cxRectWidth(r), height = cxRectHeight(r);
    if (width <= 0 || height <= 0) return;
    ObjectPtr<TBitmap> bitmap = NewXPBitmap(width, height);
    // The pin is drawn off screen, since turning it needs a finished picture. The fill comes first
    // because the pin may leave its surroundings clear, and the bitmap would otherwise bring in
    // pixels of its own.
    bitmap->Canvas()->Brush()->SetColor(color);
    bitmap->Canvas()->FillRect(RECT{0, 0, width, height});
    dxUxTheme::DrawThemeBackground(theme, bitmap->Canvas()->Handle(), EBP_HEADERPIN, kPinStates[state],
                                   RECT{0, 0, width, height});
    // A quarter turn swaps width and height, so a pin of 16 by 14 would land as 14 by 16; a square
    // r is covered exactly.
    if (!pinned) canvas->RotateBitmap(bitmap.get(), raPlus90);
    canvas->Draw(r.left, r.top, bitmap.get());
}

// ---- tabs -----------------------------------------------------------------------------------------------

void TcxWinXPLookAndFeelPainter::DrawTabPart(TcxCanvas* canvas, HTHEME theme, const RECT& r, TcxBorders borders,
                                             int stateId, bool vertical) const
{
    // Without a border on a side the item runs two pixels further, under
    // its neighbour; a selected item reaches a row into the pane, the
    // others stop a row short of it.
    RECT part = r, clip = r;
    // With a level r of 10, 0, 60, 20 and neither end bordered, part grows to 8, 0, 62, 20 while
    // clip keeps 10 to 60: the item's end edges fall outside clip and vanish, so the tab seems to
    // run on under its neighbour.
    const TcxBorder start = vertical ? bTop : bLeft, end = vertical ? bBottom : bRight;
    // A vertical item is drawn lying down and turned a quarter to the left,
    // so its top edge is drawn on the right.
    LONG& startEdge = vertical ? part.right : part.left;
    // A reference into part, like the one above, so moving an edge changes the rectangle that is
    // drawn.
    LONG& endEdge = vertical ? part.left : part.right;
    // The sign that moves the start edge out of the item: plus for a right edge, minus for a left
    // one. The end edge takes the opposite sign, hence the subtraction below.
    const int outward = vertical ? 1 : -1;
    if (!borders.Contains(start)) startEdge += 2 * outward;
    if (!borders.Contains(end)) endEdge -= 2 * outward;
    // With a bottom of 20, a selected item is stretched to 21 and cut at 20, which hides its last
    // row, while the others are drawn to 20 and cut at 19.
    if (stateId == TIS_SELECTED) ++part.bottom;
    else --clip.bottom;
    dxUxTheme::DrawThemeBackground(theme, canvas->Handle(), TABP_TABITEM, stateId, part, clip);
}

void TcxWinXPLookAndFeelPainter::DrawVerticalTabPart(TcxCanvas* canvas, HTHEME theme, const RECT& r,
                                                     TcxBorders borders, int stateId) const
{
    const int width = cxRectWidth(r), height = cxRectHeight(r);
    if (width <= 0 || height <= 0) return;
    // What the theme leaves clear keeps what was under the tab: the bitmap
    // starts as a copy of r, laid down.
    ObjectPtr<TBitmap> bitmap = NewXPBitmap(width, height);
    bitmap->Canvas()->CopyRect(RECT{0, 0, width, height}, canvas->Canvas(), r);
    canvas->RotateBitmap(bitmap.get(), raMinus90);
    TcxCanvas lying(bitmap->Canvas());
    // The bitmap now lies on its side, so height and width change places: a tab 24 wide and 80
    // high is drawn as 80 by 24. The last argument tells DrawTabPart to swap the ends.
    DrawTabPart(&lying, theme, RECT{0, 0, height, width}, borders, stateId, true);
    canvas->RotateBitmap(bitmap.get(), raPlus90);
    canvas->Draw(r.left, r.top, bitmap.get());
}

void TcxWinXPLookAndFeelPainter::DrawTab(TcxCanvas* canvas, const RECT& r, TcxBorders borders,
                                         const std::string& text, TcxButtonState state, bool vertical, TFont* font,
                                         TColor textColor, TColor bkColor) const
{
    HTHEME theme = OpenTheme(totTab);
    if (!theme) return Standard::DrawTab(canvas, r, borders, text, state, vertical, font, textColor, bkColor);
    // The caller marks the selected tab with cxbsPressed: the table gives 3 for it, which is
    // TIS_SELECTED.
    const int stateId = kCommonStates[state];
    if (vertical) DrawVerticalTabPart(canvas, theme, r, borders, stateId);
    else DrawTabPart(canvas, theme, r, borders, stateId, false);
    RECT textArea = r;
    // Only one edge moves, so centred text shifts by half of it: an area from 0 to 20 becomes -2
    // to 20 and its middle goes from 10 to 9, lifting a selected level tab's text by one pixel.
    if (stateId == TIS_SELECTED) (vertical ? textArea.left : textArea.top) -= 2;
    // Text goes on the target canvas after the item and not into the turned bitmap, so it is not
    // turned with a vertical tab.
    DrawContent(canvas, theme, TABP_TABITEM, stateId, r, textArea, taCenter, vaCenter, false, false, text, font,
                textColor);
}

void TcxWinXPLookAndFeelPainter::DrawTabBorder(TcxCanvas* canvas, const RECT& r, TcxBorder side, TcxBorders borders,
                                               bool vertical) const
{
    // The tab item part includes its edges, so a separate border would paint over them.
    if (!OpenTheme(totTab)) Standard::DrawTabBorder(canvas, r, side, borders, vertical);
}

void TcxWinXPLookAndFeelPainter::DrawTabsRoot(TcxCanvas* canvas, const RECT& r, TcxBorders borders,
                                              bool vertical) const
{
    HTHEME theme = OpenTheme(totTab);
    if (!theme) return Standard::DrawTabsRoot(canvas, r, borders, vertical);
    RECT content{};
    // Only the distances between r and content are used below. For a level r of 0, 0, 200, 4 and a
    // content from 2 to 198 across, the pane becomes -2, 0, 202, 14.
    dxUxTheme::GetThemeBackgroundContentRect(theme, canvas->Handle(), TABP_PANE, 0, r, content);
    // Only the pane's near edge shows: its far side and ends lie outside r.
    RECT pane = r;
    if (vertical) {
        pane.right += 10;
        pane.top -= content.top - r.top;
        pane.bottom += r.bottom - content.bottom;
    } else {
        pane.bottom += 10;
        pane.left -= content.left - r.left;
        pane.right += r.right - content.right;
    }
    // r serves as the clip, which cuts off the ten extra pixels and both ends; without it the pane
    // would paint over what lies next to the strip.
    dxUxTheme::DrawThemeBackground(theme, canvas->Handle(), TABP_PANE, 0, pane, r);
}

bool TcxWinXPLookAndFeelPainter::IsDrawTabImplemented(bool vertical) const
{
    return OpenTheme(totTab) ? true : Standard::IsDrawTabImplemented(vertical);
}

bool TcxWinXPLookAndFeelPainter::IsTabHotTrack(bool vertical) const
{
    return OpenTheme(totTab) ? true : Standard::IsTabHotTrack(vertical);
}

// ---- row indicator, scroll bar, scheduler ------------------------------------------------------------

void TcxWinXPLookAndFeelPainter::DrawIndicatorItem(TcxCanvas* canvas, const RECT& r, TcxIndicatorKind kind,
                                                   TColor color, const TcxDrawBackgroundEvent& onDrawBackground) const
{
    // Goes to the flat painter with or without a theme, since no theme part is used for the row
    // indicator.
    TcxFlatLookAndFeelPainter::Class()->DrawIndicatorItem(canvas, r, kind, color, onDrawBackground);
}

void TcxWinXPLookAndFeelPainter::DrawScrollBarPart(TcxCanvas* canvas, bool horizontal, const RECT& r,
                                                   TcxScrollBarPart part, TcxButtonState state) const
{
    HTHEME theme = OpenTheme(totScrollBar);
    if (!theme) return Standard::DrawScrollBarPart(canvas, horizontal, r, part, state);
    if (cxRectIsEmpty(r)) return;
    switch (part) {
    case sbpLineUp:
    case sbpLineDown: DrawArrow(canvas, r, state, GetArrowDirection(horizontal, part)); break;
    case sbpThumbnail:
        DrawPart(canvas, theme, horizontal ? SBP_THUMBBTNHORZ : SBP_THUMBBTNVERT, ThumbState(state), r);
        // The gripper lies on top of the thumb, so it must be drawn second; state 0 gives it one
        // look for every thumb state.
        DrawPart(canvas, theme, horizontal ? SBP_GRIPPERHORZ : SBP_GRIPPERVERT, 0, r);
        break;
    case sbpPageUp:
    case sbpPageDown: DrawPart(canvas, theme, TrackPart(horizontal, part), ThumbState(state), r); break;
    default: break;
    }
}

void TcxWinXPLookAndFeelPainter::DrawSchedulerSplitterBorder(TcxCanvas* canvas, const RECT& r,
                                                             const TcxViewParams& viewParams, bool isHorizontal) const
{
    if (!OpenTheme(totComboBox) || !OpenTheme(totListView))
        return Standard::DrawSchedulerSplitterBorder(canvas, r, viewParams, isHorizontal);
    const TColor line = DefaultSchedulerBorderColor();
    // The lines are drawn while the argument is worked out, and the rectangle handed back is then
    // filled with the view's parameters. Both lines share one colour, so they give no raised edge.
    canvas->FillRect(cxDrawSplitterLines(canvas, r, isHorizontal, line, line), viewParams);
}

// ---- unit -------------------------------------------------------------------------------------------

namespace {
int winXPStarts = 0;
}  // namespace

void cxWinXPLookAndFeelPaintersInitialize()
{
    if (winXPStarts++ > 0) return;
    // The standard painters come first because this one hands calls over to them when a theme is
    // missing.
    cxStandardLookAndFeelPaintersInitialize();
    cxRegisterLookAndFeelPainter(lfsNative, TcxWinXPLookAndFeelPainter::Class());
}

void cxWinXPLookAndFeelPaintersFinalize()
{
    // After two starts the count is 2: the first call lowers it to 1 and leaves, the second
    // reaches 0 and takes the painter out. A call without a start is ignored.
    if (winXPStarts == 0 || --winXPStarts > 0) return;
    cxRegisterLookAndFeelPainter(lfsNative, nullptr);
    // Last, in the reverse order of the start, so the standard painters are not released before
    // the one that leans on them is taken out.
    cxStandardLookAndFeelPaintersFinalize();
}
