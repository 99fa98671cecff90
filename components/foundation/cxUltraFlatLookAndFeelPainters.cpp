/*
 * Paints buttons, headers, footers, tabs, scroll bars and scheduler parts in two flat looks. The
 * base painter draws thin frames and solid fills, largely in system colours; the second derives
 * from it, takes many of its colours from the dxOffice11 palette and shades headers with a
 * gradient. A drawing method usually asks the colour methods for the given state, fills the
 * background, then puts lines, text or arrows on top, so the order of the calls matters. Each
 * class hands out one constant shared painter, and what varies arrives as arguments. The unit
 * functions register both painters under their look-and-feel kinds and must be called in pairs.
 */
#include "components/foundation/cxUltraFlatLookAndFeelPainters.h"

#include "components/foundation/cxGeometry.h"
#include "components/foundation/cxLookAndFeelPainterImages.h"
#include "components/foundation/cxStandardLookAndFeelPainters.h"
#include "components/foundation/dxOffice11.h"
#include "components/foundation/dxThemeManager.h"

using namespace hostlib;

namespace {

// Shrinks the rectangle by n on every side, so it loses 2n in width and height: {0,0,20,20} with n
// = 3 becomes {3,3,17,17}. A rectangle no larger than 2n comes out empty or inverted, which a
// caller has to check itself, as ButtonFocusRect does.
RECT InsetUltraFlat(const RECT& r, int n = 1) { return cxRectInflate(r, -n, -n); }

// The canvas's brush takes the colour as before, but a solid fill goes
// through the device context's own brush: a header paints five colours a
// cell, and each would otherwise make and free a brush.
void FillInUltraFlat(TcxCanvas* canvas, const RECT& r, TColor color)
{
    // The colour goes to the canvas's brush even when the fill below does not use that brush, so
    // code that paints with the brush afterwards finds the same colour on both paths.
    canvas->SetBrushColor(color);
    const TBrush* brush = canvas->Brush();
    const HDC dc = canvas->Handle();
    // A patterned or bitmap brush would lose its pattern in a plain colour fill, so those cases,
    // and a canvas without a device context, go through the canvas's own FillRect.
    if (dc && brush->Style() == bsSolid && !brush->Bitmap())
        FillRectByColor(dc, r, color);
    else
        canvas->FillRect(r);
}

}  // namespace

TcxCustomLookAndFeelPainterClass TcxUltraFlatLookAndFeelPainter::Class()
{
    // The painter is built on the first call and lives until the program ends. The registration
    // can therefore keep the bare pointer, and nobody may free it.
    static const TcxUltraFlatLookAndFeelPainter painter;
    return &painter;
}

TColor TcxUltraFlatLookAndFeelPainter::FilterDropDownButtonBorderColor(TcxButtonState state) const
{
    // Every state other than cxbsNormal gets the highlight colour, cxbsDisabled and cxbsDefault
    // included.
    return state == cxbsNormal ? clBtnShadow : clHighlight;
}

void TcxUltraFlatLookAndFeelPainter::DrawBorder(TcxCanvas* canvas, const RECT& r) const
{
    canvas->FrameRect(r, clBtnShadow);
}

// ---- buttons ------------------------------------------------------------------------------

TColor TcxUltraFlatLookAndFeelPainter::ButtonColor(TcxButtonState state) const
{
    switch (state) {
    case cxbsHot: return GetLightSelColor();
    case cxbsPressed: return GetLightDownedSelColor();
    // Normal, default and disabled buttons share the plain face colour.
    // DrawHeaderControlSectionContent relies on this for its disabled sections.
    default: return clBtnFace;
    }
}

RECT TcxUltraFlatLookAndFeelPainter::ButtonFocusRect(TcxCanvas*, const RECT& r) const
{
    const RECT inner = InsetUltraFlat(r, 3);
    // A button six pixels wide or high, or less, has nothing left after the inset of 3, so the
    // focus rectangle falls back to the whole button instead of an empty one.
    return cxRectIsEmpty(inner) ? r : inner;
}

RECT TcxUltraFlatLookAndFeelPainter::ButtonGroupBorderSizes(int buttonCount, int buttonIndex) const
{
    // The inner buttons leave one pixel at each side and two above and below; the outer side of
    // the group takes one more. In a group of three the left sizes are 2, 1, 1 and the right sizes
    // 1, 1, 2. These match the area DrawButtonInGroup fills for a normal button, so a change to
    // one needs the same change in the other.
    RECT sizes{1, 2, 1, 2};
    if (buttonIndex == 0) sizes.left = 2;
    else if (buttonIndex == buttonCount - 1) sizes.right = 2;
    return sizes;
}

TColor TcxUltraFlatLookAndFeelPainter::ButtonSymbolColor(TcxButtonState state) const
{
    switch (state) {
    case cxbsPressed: return clHighlightText;
    case cxbsDisabled: return clBtnShadow;
    default: return clBtnText;
    }
}

void TcxUltraFlatLookAndFeelPainter::DrawButtonInGroup(TcxCanvas* canvas, const RECT& r, TcxButtonState state,
                                                       int buttonCount, int buttonIndex, TColor backgroundColor) const
{
    const bool first = buttonIndex == 0, last = buttonIndex == buttonCount - 1;
    // One row at the top and bottom, and one column at the group's outer ends, stay unpainted
    // here, which leaves room for the frame of DrawButtonGroupBorder.
    RECT face = cxRectInflate(r, 0, -1);
    if (first) ++face.left;
    if (last) --face.right;
    if (state == cxbsNormal || state == cxbsDisabled) {
        // A resting button is ringed in the group's background colour and filled inside the ring.
        // A middle button at {0,0,20,20} has its ring on {0,1,20,19} and its face on {1,2,19,18}.
        canvas->FrameRect(face, backgroundColor);
        face = InsetUltraFlat(face);
    } else {
        // The highlight columns mark the edges shared with the neighbours.
        if (!first) FillInUltraFlat(canvas, RECT{face.left, face.top, face.left + 1, face.bottom}, BorderHighlightColor());
        // The edge moves only after its highlight column is painted. A hot middle button at
        // {0,0,20,20} gets columns at x = 0 and x = 19 and a face on {1,1,19,19}; with the steps
        // swapped the column would sit one pixel too far in and the face would cover it.
        if (!first) ++face.left;
        if (!last) FillInUltraFlat(canvas, RECT{face.right - 1, face.top, face.right, face.bottom}, BorderHighlightColor());
        if (!last) --face.right;
    }
    FillInUltraFlat(canvas, face, ButtonColor(state));
}

void TcxUltraFlatLookAndFeelPainter::DrawButtonBorder(TcxCanvas* canvas, const RECT& r, TcxButtonState state) const
{
    switch (state) {
    case cxbsDefault:
        // The default button is marked by a frame two pixels thick, made of two single frames one
        // inside the other.
        canvas->FrameRect(r, clWindowFrame);
        canvas->FrameRect(InsetUltraFlat(r), clWindowFrame);
        break;
    case cxbsNormal: canvas->FrameRect(r, clBtnText); break;
    case cxbsDisabled: canvas->FrameRect(r, clBtnShadow); break;
    // Hot and pressed buttons arrive here and share one frame colour; only their faces differ.
    default: canvas->FrameRect(r, clHighlight); break;
    }
}

void TcxUltraFlatLookAndFeelPainter::DrawButtonGroupBorder(TcxCanvas* canvas, const RECT& r, bool inplace,
                                                           bool selected) const
{
    // An in-place group ignores the selected flag: the first test wins, and only a group that is
    // not in-place shows the highlight.
    canvas->FrameRect(r, inplace ? clBtnText : selected ? BorderHighlightColor() : clBtnShadow);
}

void TcxUltraFlatLookAndFeelPainter::DrawExpandButton(TcxCanvas* canvas, const RECT& r, bool expanded,
                                                      TColor color) const
{
    canvas->FrameRect(r, clBtnShadow);
    // clDefault stands for "no colour given" and becomes the button face. The cross must follow
    // this fill, which would otherwise cover it.
    FillInUltraFlat(canvas, InsetUltraFlat(r), color == clDefault ? clBtnFace : color);
    DrawExpandButtonCross(canvas, r, expanded, clBtnText);
    // Tree lines drawn afterwards must not cross the button.
    canvas->ExcludeClipRect(r);
}

void TcxUltraFlatLookAndFeelPainter::DrawCheckBorder(TcxCanvas* canvas, const RECT& r, TcxButtonState state) const
{
    canvas->FrameRect(r, clBtnText);
    // Two rings are drawn, the outer in the text colour and the inner in the colour for the state.
    // What lies inside them is not touched, so the caller has to fill the box itself.
    canvas->FrameRect(InsetUltraFlat(r), CheckButtonColor(state));
}

// ---- headers and footers -------------------------------------------------------------------

void TcxUltraFlatLookAndFeelPainter::DrawHeaderBorder(TcxCanvas* canvas, const RECT& r, TcxNeighbors,
                                                      TcxBorders borders) const
{
    // The right and bottom lines are drawn even when borders leaves them out; only left and top
    // depend on the argument. Neighbours play no part here, since HeaderBorders has its own rule
    // for them.
    TcxBorders sides{bRight, bBottom};
    if (borders.Contains(bLeft)) sides.Include(bLeft);
    if (borders.Contains(bTop)) sides.Include(bTop);
    canvas->FrameRect(r, clBtnText, 1, sides);
}

void TcxUltraFlatLookAndFeelPainter::DrawHeaderEx(TcxCanvas* canvas, const RECT& bounds, const RECT& textAreaBounds,
                                                  TcxNeighbors neighbors, TcxBorders borders, TcxButtonState state,
                                                  TAlignment alignmentHorz, TcxAlignmentVert alignmentVert,
                                                  bool multiLine, bool showEndEllipsis, const std::string& text,
                                                  TFont* font, TColor textColor, TColor bkColor,
                                                  const TcxDrawBackgroundEvent& onDrawBackground, bool) const
{
    // The content comes first and covers the full bounds, then the border goes on top of it one
    // pixel further in: for bounds {0,0,100,20} the lines run along {1,1,99,19}. Drawn the other
    // way round, the background would hide the lines.
    DrawContent(canvas, bounds, InsetUltraFlat(textAreaBounds), state, alignmentHorz, alignmentVert, multiLine,
                showEndEllipsis, text, font, textColor, bkColor, onDrawBackground);
    DrawHeaderBorder(canvas, InsetUltraFlat(bounds), neighbors, borders);
}

void TcxUltraFlatLookAndFeelPainter::DrawHeaderControlSectionBorder(TcxCanvas* canvas, const RECT& r,
                                                                    TcxBorders borders, TcxButtonState state) const
{
    canvas->FrameRect(r, state == cxbsDisabled ? clBtnShadow : clBlack, 1, borders);
}

void TcxUltraFlatLookAndFeelPainter::DrawHeaderControlSectionContent(
    TcxCanvas* canvas, const RECT& bounds, const RECT& textAreaBounds, TcxButtonState state, TAlignment alignmentHorz,
    TcxAlignmentVert alignmentVert, bool multiLine, bool showEndEllipsis, const std::string& text, TFont* font,
    TColor textColor, TColor bkColor) const
{
    // Only these three states replace the caller's background colour with the button colour.
    // Normal and default sections keep bkColor.
    const bool tinted = state == cxbsHot || state == cxbsPressed || state == cxbsDisabled;
    FillInUltraFlat(canvas, bounds, tinted ? ButtonColor(state) : bkColor);
    DrawHeaderControlSectionText(canvas, textAreaBounds, state, alignmentHorz, alignmentVert, multiLine,
                                 showEndEllipsis, text, font, textColor);
}

void TcxUltraFlatLookAndFeelPainter::DrawSortingMark(TcxCanvas* canvas, const RECT& r, bool ascendingSorting) const
{
    DrawSortingArrow(canvas, r, clBtnShadow, clBtnShadow, ascendingSorting);
}

TcxBorders TcxUltraFlatLookAndFeelPainter::HeaderBorders(TcxNeighbors neighbors) const
{
    // A cell drops the side where another header adjoins and keeps its right and bottom, so
    // adjoining cells do not double the line between them. With a left neighbour only, the result
    // is top, right and bottom.
    TcxBorders borders = cxBordersAll;
    if (neighbors.Contains(nLeft)) borders.Exclude(bLeft);
    if (neighbors.Contains(nTop)) borders.Exclude(bTop);
    return borders;
}

void TcxUltraFlatLookAndFeelPainter::DrawFooterBorder(TcxCanvas* canvas, const RECT& r) const
{
    canvas->FrameRect(r, FooterSeparatorColor(), 1, TcxBorders{bRight, bBottom});
}

void TcxUltraFlatLookAndFeelPainter::DrawFooterCellBorder(TcxCanvas* canvas, const RECT& r) const
{
    canvas->FrameRect(r, FooterSeparatorColor());
}

// ---- filter, tabs, scroll bar, scheduler ------------------------------------------------------

void TcxUltraFlatLookAndFeelPainter::DrawFilterDropDownButton(TcxCanvas* canvas, const RECT& r, TcxButtonState state,
                                                              bool isFilterActive) const
{
    canvas->FrameRect(r, FilterDropDownButtonBorderColor(state));
    FillInUltraFlat(canvas, InsetUltraFlat(r), ButtonColor(state));
    // An active filter shows in the arrow's fixed colour and overrides the state's symbol colour,
    // so it stays visible while the button is hot or pressed.
    DrawButtonArrow(canvas, InsetUltraFlat(r), isFilterActive ? TColor(0xFF0000) : ButtonSymbolColor(state));
}

void TcxUltraFlatLookAndFeelPainter::DrawTabBorder(TcxCanvas* canvas, const RECT& r, TcxBorder side, TcxBorders,
                                                   bool vertical) const
{
    RECT strip = r;
    // Only the far side of a tab is dark: the right one when tabs run horizontally, the bottom one
    // when they run vertically. The other sides get the highlight colour.
    const bool dark = (!vertical && side == bRight) || (vertical && side == bBottom);
    // The dark right strip stops short of the bottom by the border size. With a size of 1 and a
    // strip from 0 to 20, rows 0 to 18 are painted and row 19 is left alone.
    if (!vertical && side == bRight) strip.bottom -= TabBorderSize(vertical);
    FillInUltraFlat(canvas, strip, dark ? TabBorderDarkColor() : TabBorderHighlightColor());
}

void TcxUltraFlatLookAndFeelPainter::DrawTabsRoot(TcxCanvas* canvas, const RECT& r, TcxBorders borders,
                                                  bool vertical) const
{
    canvas->FrameRect(r, TabBorderHighlightColor(), TabBorderSize(vertical), borders);
}

void TcxUltraFlatLookAndFeelPainter::DrawScrollBarPart(TcxCanvas* canvas, bool horizontal, const RECT& r,
                                                       TcxScrollBarPart part, TcxButtonState state) const
{
    // A disabled scroll bar shows no thumbnail at all, so whatever was painted beneath it stays
    // visible.
    if (cxRectIsEmpty(r) || part == sbpNone || (part == sbpThumbnail && state == cxbsDisabled)) return;
    if (part == sbpPageUp || part == sbpPageDown) {
        // The page areas are bare track without a button, and only the pressed state changes how
        // they look.
        cxFillScrollBarTrack(canvas, r, state == cxbsPressed);
        return;
    }
    DrawButton(canvas, r, "", state, true);
    // The arrow goes over the button face just drawn. The thumbnail is the one part that gets a
    // face without an arrow.
    if (part != sbpThumbnail) DrawScrollBarArrow(canvas, r, state, GetArrowDirection(horizontal, part));
}

void TcxUltraFlatLookAndFeelPainter::DrawSchedulerSplitterBorder(TcxCanvas* canvas, const RECT& r,
                                                                 const TcxViewParams& viewParams,
                                                                 bool isHorizontal) const
{
    const TColor line = DefaultSchedulerBorderColor();
    // The lines are drawn while the argument is evaluated; the call returns the rectangle still to
    // be filled, which then takes the view's background. Both lines use one colour, so the
    // splitter looks flat.
    canvas->FillRect(cxDrawSplitterLines(canvas, r, isHorizontal, line, line), viewParams);
}

// ---- Office 2003 ---------------------------------------------------------------------------

TcxCustomLookAndFeelPainterClass TcxOffice11LookAndFeelPainter::Class()
{
    static const TcxOffice11LookAndFeelPainter painter;
    return &painter;
}

// The colours below are read from the palette on each call and not kept in the painter. Several
// parts share one palette entry, such as the header and the date navigator header, so replacing an
// entry changes them together.
TColor TcxOffice11LookAndFeelPainter::DefaultSchedulerBorderColor() const { return dxOffice11OutlookBorderColor; }
TColor TcxOffice11LookAndFeelPainter::DefaultChartViewNavigatorColor() const { return dxOffice11InPlaceSubItemColor; }
TColor TcxOffice11LookAndFeelPainter::DefaultDateNavigatorHeaderColor() const { return dxOffice11DockColor1; }
TColor TcxOffice11LookAndFeelPainter::DefaultDateNavigatorSelectionColor() const
{
    return dxOffice11DayNavigatorSelectedColor;
}
TColor TcxOffice11LookAndFeelPainter::DefaultFilterBoxColor() const { return dxOffice11BarFloatingBorderColor1; }
TColor TcxOffice11LookAndFeelPainter::DefaultFilterBoxTextColor() const
{
    return dxOffice11BarFloatingCaptionTextColor1;
}
TColor TcxOffice11LookAndFeelPainter::DefaultGroupColor() const { return dxOffice11GroupColor; }
TColor TcxOffice11LookAndFeelPainter::DefaultGroupByBoxColor() const { return dxOffice11InPlaceSubItemColor; }
TColor TcxOffice11LookAndFeelPainter::DefaultGroupByBoxTextColor() const { return dxOffice11ToolbarsColor1; }
TColor TcxOffice11LookAndFeelPainter::DefaultHeaderColor() const { return dxOffice11DockColor1; }
TColor TcxOffice11LookAndFeelPainter::DefaultSchedulerControlColor() const { return dxOffice11OutlookControlColor; }
TColor TcxOffice11LookAndFeelPainter::DefaultTabColor() const { return dxOffice11DockColor2; }

TColor TcxOffice11LookAndFeelPainter::FilterDropDownButtonBorderColor(TcxButtonState state) const
{
    return state == cxbsNormal ? HeaderDarkEdgeColor() : dxOffice11SelectedBorderColor;
}
TColor TcxOffice11LookAndFeelPainter::BorderHighlightColor() const { return dxOffice11SelectedBorderColor; }
TColor TcxOffice11LookAndFeelPainter::HeaderBottomColor() const { return dxOffice11ToolbarsColor2; }
TColor TcxOffice11LookAndFeelPainter::HeaderDarkEdgeColor() const { return dxOffice11BarSeparatorColor1; }
TColor TcxOffice11LookAndFeelPainter::HeaderHighlightEdgeColor() const { return dxOffice11BarSeparatorColor2; }
TColor TcxOffice11LookAndFeelPainter::HeaderTopColor() const
{
    // The top is a mix of the two toolbar colours and the bottom is the second one alone, so a
    // resting header shades more gently than between the two pure colours.
    return GetMiddleRGB(dxOffice11ToolbarsColor1, dxOffice11ToolbarsColor2, 50);
}

void TcxOffice11LookAndFeelPainter::DrawContent(TcxCanvas* canvas, const RECT& bounds, const RECT& textAreaBounds,
                                                int state, TAlignment alignmentHorz, TcxAlignmentVert alignmentVert,
                                                bool multiLine, bool showEndEllipsis, const std::string& text,
                                                TFont* font, TColor textColor, TColor bkColor,
                                                const TcxDrawBackgroundEvent& onDrawBackground, bool isFooter) const
{
    const bool hot = state == cxbsHot;
    bool done = false;
    // A handler that sets done replaces only the background. The text and the strip for the hot
    // state are still drawn over what it painted.
    if (onDrawBackground) onDrawBackground(canvas, bounds, done);
    if (!done) {
        // A hot header uses one colour for top and bottom, so the gradient code below runs
        // unchanged but gives a flat area.
        const TColor top = hot ? dxOffice11ToolbarsColor1 : HeaderTopColor();
        const TColor bottom = hot ? dxOffice11ToolbarsColor1 : HeaderBottomColor();
        if (isFooter) {
            FillInUltraFlat(canvas, bounds, top);
        } else {
            // The fill and the gradient overlap by one row, so no gap can open between them. For
            // bounds from 0 to 20 the fill covers rows 0 to 16 and the gradient rows 16 to 19; the
            // gradient starts in the fill's colour, which hides the join.
            FillInUltraFlat(canvas, RECT{bounds.left, bounds.top, bounds.right, bounds.bottom - 3}, top);
            FillGradientRect(canvas->Handle(), RECT{bounds.left, bounds.bottom - 4, bounds.right, bounds.bottom}, top,
                             bottom, false);
        }
    }
    // The text as the custom painter draws it, over the background made here.
    static const auto painted =
        TcxDrawBackgroundEvent::FromFunction([](TcxCanvas*, const RECT&, bool& d) { d = true; });
    // The handler passed here reports the background as done, so the text step does not paint over
    // the gradient. The qualified call goes straight to the custom painter's version. bkColor is
    // handed on, but the background above never reads it.
    TcxCustomLookAndFeelPainter::DrawContent(canvas, bounds, textAreaBounds, state, alignmentHorz, alignmentVert,
                                             multiLine, showEndEllipsis, text, font, textColor, bkColor, painted,
                                             isFooter);
    // The strip reaches one pixel beyond the bounds at the left and below: with a bottom of 20 it
    // covers rows 18 to 20. It comes after the text so that nothing drawn here hides it, and a
    // neighbour painted later can cut off the part outside.
    if (hot)
        FillGradientRect(canvas->Handle(), RECT{bounds.left - 1, bounds.bottom - 2, bounds.right, bounds.bottom + 1},
                         dxOffice11SelectedColor1, dxOffice11SelectedColor2, false);
}

void TcxOffice11LookAndFeelPainter::DrawBorder(TcxCanvas* canvas, const RECT& r) const
{
    canvas->FrameRect(r, dxOffice11ControlBorderColor);
}

TColor TcxOffice11LookAndFeelPainter::ButtonColor(TcxButtonState state) const { return cxOffice11ButtonColor(state); }

TColor TcxOffice11LookAndFeelPainter::ButtonSymbolColor(TcxButtonState state) const
{
    // A pressed symbol turns to the highlight text colour only outside the standard XP schemes.
    // Within them it falls through to the enabled colour, like the hot and normal states.
    if (state == cxbsPressed && !IsXPStandardScheme()) return clHighlightText;
    return state == cxbsDisabled ? dxOffice11TextDisabledColor : dxOffice11TextEnabledColor;
}

void TcxOffice11LookAndFeelPainter::DrawButtonBorder(TcxCanvas* canvas, const RECT& r, TcxButtonState state) const
{
    switch (state) {
    // The default state keeps the double frame of the base painter; the other states get a single
    // frame here.
    case cxbsDefault: TcxUltraFlatLookAndFeelPainter::DrawButtonBorder(canvas, r, state); break;
    case cxbsNormal: canvas->FrameRect(r, clBtnText); break;
    case cxbsDisabled: canvas->FrameRect(r, dxOffice11TextDisabledColor); break;
    default: canvas->FrameRect(r, dxOffice11SelectedBorderColor); break;
    }
}

void TcxOffice11LookAndFeelPainter::DrawExpandButton(TcxCanvas* canvas, const RECT& r, bool expanded, TColor) const
{
    TBitmap* source = expanded ? dxOffice11ExpandButtonBitmap1 : dxOffice11ExpandButtonBitmap2;
    // The corner pixels below are addressed at 0 and 10, so the bitmap must be at least 11 by 11.
    // With a missing or smaller one nothing is drawn.
    if (!source || source->Width() < 11 || source->Height() < 11) return;
    // The corners blend into what is under them; the palette's bitmap stays as it is.
    ObjectPtr<TBitmap> glyph = MakeObject<TBitmap>();
    glyph->Assign(source);
    TCanvas* under = canvas->Canvas();
    // The pixels under the glyph are read before it is drawn, because afterwards they would be the
    // glyph's own. Only two samples are taken: one for the top left corner, one shared by the
    // other three. For r at (50,30) and 11 by 11 in size, the second comes from (60,40), just
    // where glyph pixel (10,10) lands.
    const TColor topLeft = GetMiddleRGB(dxOffice11ExpandButtonColor1, under->Pixel(r.left, r.top), 25);
    const TColor others = GetMiddleRGB(dxOffice11ExpandButtonColor2, under->Pixel(r.right - 1, r.bottom - 1), 25);
    glyph->Canvas()->SetPixel(0, 0, topLeft);
    for (POINT p : {POINT{10, 10}, POINT{0, 10}, POINT{10, 0}}) glyph->Canvas()->SetPixel(p.x, p.y, others);
    // The glyph is placed at the top left of r without scaling, so r fixes the position and the
    // sampled corners but not the size.
    canvas->Draw(r.left, r.top, glyph.get());
}

void TcxOffice11LookAndFeelPainter::DrawSmallExpandButton(TcxCanvas* canvas, const RECT& r, bool expanded, TColor,
                                                          TColor color) const
{
    DrawExpandButton(canvas, r, expanded, color);
}

TColor TcxOffice11LookAndFeelPainter::CheckButtonColor(TcxButtonState state) const
{
    // Hot, pressed and disabled check boxes follow the palette's button colours; normal and
    // default ones keep the base painter's choice.
    if (state == cxbsHot || state == cxbsPressed || state == cxbsDisabled) return ButtonColor(state);
    return TcxUltraFlatLookAndFeelPainter::CheckButtonColor(state);
}

// The caller's background handler is dropped and an empty one passed on, so a handler given to
// this method never runs. The remaining arguments go through unchanged.
void TcxOffice11LookAndFeelPainter::DrawHeader(TcxCanvas* canvas, const RECT& bounds, const RECT& textAreaBounds,
                                               TcxNeighbors neighbors, TcxBorders borders, TcxButtonState state,
                                               TAlignment alignmentHorz, TcxAlignmentVert alignmentVert,
                                               bool multiLine, bool showEndEllipsis, const std::string& text,
                                               TFont* font, TColor textColor, TColor bkColor,
                                               const TcxDrawBackgroundEvent&, bool isLast) const
{
    // The header's background is always the gradient of DrawContent.
    TcxUltraFlatLookAndFeelPainter::DrawHeader(canvas, bounds, textAreaBounds, neighbors, borders, state,
                                               alignmentHorz, alignmentVert, multiLine, showEndEllipsis, text, font,
                                               textColor, bkColor, {}, isLast);
}

// Draws the light column at the left of a header cell, softened at its ends. For r from 0 to 20
// with a neighbour, the line covers rows 2 to 16, with blending pixels at rows 1 and 17; without
// one it covers rows 1 to 17 and ends in a pixel at row 18. Row 19 is left to the bottom line of
// DrawHeaderBorder.
void TcxOffice11LookAndFeelPainter::DrawHeaderLeftEdge(TcxCanvas* canvas, const RECT& r, bool neighbor) const
{
    const TColor top = HeaderTopColor(), bottom = HeaderBottomColor();
    if (neighbor) {
        FillInUltraFlat(canvas, RECT{r.left, r.top + 2, r.left + 1, r.bottom - 3}, HeaderHighlightEdgeColor());
        canvas->SetPixel(r.left, r.top + 1, top);
        canvas->SetPixel(r.left, r.bottom - 3, GetMiddleRGB(top, bottom, 25));
    } else {
        FillInUltraFlat(canvas, RECT{r.left, r.top + 1, r.left + 1, r.bottom - 2}, HeaderHighlightEdgeColor());
        canvas->SetPixel(r.left, r.bottom - 2, bottom);
    }
}

void TcxOffice11LookAndFeelPainter::DrawHeaderRightEdge(TcxCanvas* canvas, const RECT& r, bool neighbor) const
{
    const TColor top = HeaderTopColor(), bottom = HeaderBottomColor(), dark = HeaderDarkEdgeColor();
    // The right bound is exclusive, so the last column of the cell is one less.
    const int x = r.right - 1;
    if (neighbor) {
        FillInUltraFlat(canvas, RECT{x, r.top + 2, x + 1, r.bottom - 3}, dark);
        canvas->SetPixel(x, r.top + 1, top);
        canvas->SetPixel(x, r.bottom - 3, GetMiddleRGB(top, bottom, 25));
        canvas->SetPixel(x, r.bottom - 2, bottom);
    } else {
        FillInUltraFlat(canvas, RECT{x, r.top + 1, x + 1, r.bottom - 2}, dark);
        // At an outer edge the corners are rounded by mixing the dark line with the header's own
        // colours. For r from 0 to 20 these are rows 0 and 18, with the full line on rows 1 to 17.
        canvas->SetPixel(x, r.top, GetMiddleRGB(top, dark, 50));
        canvas->SetPixel(x, r.bottom - 2, GetMiddleRGB(bottom, dark, 50));
    }
}

void TcxOffice11LookAndFeelPainter::DrawHeaderBorder(TcxCanvas* canvas, const RECT& r, TcxNeighbors neighbors,
                                                     TcxBorders borders) const
{
    // The horizontal lines come before the edges because the right edge, when no neighbour adjoins
    // it, recolours the corner pixel in the top row. In the reverse order the top line would wipe
    // that pixel out. The edges never touch the bottom row.
    if (borders.Contains(bTop)) FillInUltraFlat(canvas, RECT{r.left, r.top, r.right, r.top + 1}, HeaderTopColor());
    if (borders.Contains(bBottom)) FillInUltraFlat(canvas, RECT{r.left, r.bottom - 1, r.right, r.bottom}, HeaderDarkEdgeColor());
    if (borders.Contains(bLeft)) DrawHeaderLeftEdge(canvas, r, neighbors.Contains(nLeft));
    if (borders.Contains(bRight)) DrawHeaderRightEdge(canvas, r, neighbors.Contains(nRight));
}

void TcxOffice11LookAndFeelPainter::DrawHeaderControlSection(TcxCanvas* canvas, const RECT& bounds,
                                                             const RECT& textAreaBounds, TcxNeighbors, TcxBorders,
                                                             TcxButtonState state, TAlignment alignmentHorz,
                                                             TcxAlignmentVert alignmentVert, bool multiLine,
                                                             bool showEndEllipsis, const std::string& text,
                                                             TFont* font, TColor textColor, TColor bkColor) const
{
    // A section passes no neighbours and no borders, so none of the four tests in DrawHeaderBorder
    // succeeds and no header lines are asked for.
    DrawHeader(canvas, bounds, textAreaBounds, {}, {}, state, alignmentHorz, alignmentVert, multiLine,
               showEndEllipsis, text, font, textColor, bkColor);
    // The pressed look is an overlay on the finished header and so has to come last.
    if (state == cxbsPressed) DrawHeaderPressed(canvas, bounds);
}

void TcxOffice11LookAndFeelPainter::DrawSortingMark(TcxCanvas* canvas, const RECT& r, bool ascendingSorting) const
{
    DrawSortingArrow(canvas, r, HeaderDarkEdgeColor(), HeaderHighlightEdgeColor(), ascendingSorting);
}

void TcxOffice11LookAndFeelPainter::DrawScrollBarPart(TcxCanvas* canvas, bool horizontal, const RECT& r,
                                                      TcxScrollBarPart part, TcxButtonState state) const
{
    // The themed scroll bar whenever its theme opens, whatever the kind says.
    const auto native = cxRegisteredLookAndFeelPainter(lfsNative);
    // No painter may be registered for the native kind, so the pointer is tested before the theme
    // is asked; either failure leads to the standard painter. The choice is made again at each
    // call, so a theme switched on or off shows at the next paint.
    const auto painter =
        native && AreVisualStylesAvailable(totScrollBar) ? native : TcxStandardLookAndFeelPainter::Class();
    painter->DrawScrollBarPart(canvas, horizontal, r, part, state);
}

void TcxOffice11LookAndFeelPainter::DrawMonthHeader(TcxCanvas* canvas, const RECT& bounds, const std::string& text,
                                                    TcxNeighbors, const TcxViewParams& viewParams,
                                                    TcxHeaderArrows arrows, int sideWidth,
                                                    const TcxDrawBackgroundEvent& onDrawBackground) const
{
    // Both the handler and the plain fill get the area one pixel inside the bounds, which leaves
    // the outer ring untouched for a border.
    const RECT inner = InsetUltraFlat(bounds);
    bool done = false;
    if (onDrawBackground) onDrawBackground(canvas, inner, done);
    if (!done) canvas->FillRect(inner, viewParams);
    if (!text.empty()) {
        // A clear brush lets the text be drawn without a box behind it. It must go back to solid
        // afterwards, since later fills through this canvas depend on the style; FillInUltraFlat
        // tests it.
        canvas->Brush()->SetStyle(bsClear);
        if (viewParams.Font) canvas->SetFont(viewParams.Font);
        // The colour is set after the font is chosen, so that it applies to the font the text is
        // drawn with.
        canvas->Font()->SetColor(viewParams.TextColor);
        canvas->DrawTexT(text, inner, cxtfHCenter | cxtfVCenter | cxtfSingleLine);
        canvas->Brush()->SetStyle(bsSolid);
    }
    // The arrows are placed by the full bounds rather than the inner area, and are drawn even when
    // the month has no text.
    DrawMonthHeaderArrows(canvas, bounds, arrows, sideWidth, clWindowText);
}

void TcxOffice11LookAndFeelPainter::DrawSchedulerBorder(TcxCanvas* canvas, const RECT& r) const
{
    canvas->FrameRect(r, DefaultSchedulerBorderColor());
}

// ---- unit ----------------------------------------------------------------------------------

namespace {
// Counts the starts that have no matching finalize yet; the painters are registered while it is
// above zero.
int ultraFlatStarts = 0;
}  // namespace

void cxUltraFlatLookAndFeelPaintersInitialize()
{
    // The test sees the count before the increment: the first call finds 0 and does the work, a
    // second finds 1 and only adds to the count.
    if (ultraFlatStarts++ > 0) return;
    cxLookAndFeelPainterImagesInitialize();
    cxRegisterLookAndFeelPainter(lfsUltraFlat, TcxUltraFlatLookAndFeelPainter::Class());
    cxRegisterLookAndFeelPainter(lfsOffice11, TcxOffice11LookAndFeelPainter::Class());
}

void cxUltraFlatLookAndFeelPaintersFinalize()
{
    // Only the last matching call goes on: after two starts the first call takes the count from 2
    // to 1 and returns, the second reaches 0 and unregisters. A call without a start returns
    // before the decrement, so the count cannot go negative.
    if (ultraFlatStarts == 0 || --ultraFlatStarts > 0) return;
    // The steps of the start run backwards. The painters leave the registry before the images are
    // released, so a lookup in between cannot hand out a painter whose images are gone. The
    // painter objects themselves stay alive.
    cxRegisterLookAndFeelPainter(lfsUltraFlat, nullptr);
    cxRegisterLookAndFeelPainter(lfsOffice11, nullptr);
    cxLookAndFeelPainterImagesFinalize();
}
