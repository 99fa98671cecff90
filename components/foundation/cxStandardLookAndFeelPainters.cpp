/*
 * Draws the classic and the flat look of controls: borders, buttons, headers, footers, tabs,
 * scroll-bar parts and scheduler splitters. The helpers at the top hold what the two looks share,
 * and the painter methods below mostly choose colours and a number of frames before handing over
 * to them. DrawFrames is the centre of it: it draws one-pixel frames from the outside in and
 * returns the space left, which the caller may fill. The painters keep no state of their own, but
 * drawing leaves brush settings and clipping behind on the canvas. The start-up routine at the end
 * registers both painters under their styles, and the shut-down routine withdraws them.
 */
#include "components/foundation/cxStandardLookAndFeelPainters.h"

#include "components/foundation/cxGeometry.h"
#include "components/foundation/cxLookAndFeelPainterImages.h"
#include "platform/graphics/winuserdraw.h"

using namespace hostlib;

namespace {

using Painter = TcxCustomLookAndFeelPainter;

// Inflating by a negative amount pulls all four sides inward: {0,0,20,10} with n = 2 becomes
// {2,2,18,8}.
RECT Inset(const RECT& r, int n = 1) { return cxRectInflate(r, -n, -n); }

// A frame of two colours: left and top, then right and bottom.
struct Frame {
    TColor leftTop, rightBottom;
};

// Light on the left and top makes a surface stand out; swapping the two colours makes it look
// pressed in.
constexpr Frame kRaised{clBtnHighlight, clBtnShadow};
constexpr Frame kSunken{clBtnShadow, clBtnHighlight};

// Frames one inside the other, each one pixel wide; returns what is left inside.
RECT DrawFrames(TcxCanvas* canvas, RECT r, std::initializer_list<Frame> frames, TcxBorders borders = cxBordersAll)
{
    // Only the sides in borders move inward, so an omitted side takes no width from the inner
    // frames or the result. Two frames on {0,0,20,10} leave {2,2,18,8}; without bLeft they leave
    // {0,2,18,8}. The rectangle is a copy, so the caller's own stays as it was.
    for (const Frame& f : frames) {
        canvas->DrawComplexFrame(r, f.leftTop, f.rightBottom, borders);
        if (borders.Contains(bLeft)) ++r.left;
        if (borders.Contains(bTop)) ++r.top;
        if (borders.Contains(bRight)) --r.right;
        if (borders.Contains(bBottom)) --r.bottom;
    }
    return r;
}

// The brush keeps this colour afterwards, so later code can't count on the colour it had set
// before.
void FillInStandard(TcxCanvas* canvas, const RECT& r, TColor color)
{
    canvas->SetBrushColor(color);
    canvas->FillRect(r);
}

// The raised bevel; adjoining headers meet without hard corners.
void DrawSoftHeaderBorder(TcxCanvas* canvas, const RECT& r, TcxNeighbors neighbors)
{
    // The full bevel has to come first, because the pixels below repaint single points of it.
    DrawFrames(canvas, r, {kRaised});
    // Towards a left neighbour, the second pixel from each end of the left edge takes the face
    // colour. This breaks the highlight line near its ends, so the two headers seem to run into
    // each other.
    if (neighbors.Contains(nLeft)) {
        canvas->SetPixel(r.left, r.top + 1, clBtnFace);
        canvas->SetPixel(r.left, r.bottom - 2, clBtnFace);
    }
    // The right edge is in shadow, so besides the two face pixels its top pixel is turned to
    // highlight. That carries the light top line through to the neighbour without a dark dot at
    // the joint.
    if (neighbors.Contains(nRight)) {
        canvas->SetPixel(r.right - 1, r.top, clBtnHighlight);
        canvas->SetPixel(r.right - 1, r.top + 1, clBtnFace);
        canvas->SetPixel(r.right - 1, r.bottom - 2, clBtnFace);
    }
}

void DrawFilterDropDown(const Painter& painter, TcxCanvas* canvas, const RECT& r, TcxButtonState state, bool active)
{
    // The bevel is one pixel wide in both states, so the face and the arrow get the same area
    // whether pressed or not; only the bevel colours and the arrow colour change.
    const RECT inner = DrawFrames(canvas, r, {state == cxbsPressed ? kSunken : kRaised});
    FillInStandard(canvas, inner, clBtnFace);
    painter.DrawButtonArrow(canvas, inner, active ? TColor(0xFF0000) : clBtnText);
}

void DrawCrossHair(const Painter& painter, TcxCanvas* canvas, RECT r, TcxButtonState state)
{
    // Giving up one pixel at the right and bottom makes room for the pressed shift: {0,0,10,10}
    // becomes {0,0,9,9}, and pressed {1,1,10,10}, still inside the original rectangle.
    --r.right;
    --r.bottom;
    if (state == cxbsPressed) r = cxRectOffset(r, 1, 1);
    // The qualified name calls the base class version directly. A plain virtual call would land in
    // the override that called this helper and recurse without end.
    painter.Painter::DrawChartViewNavigatorAddValueColumnButtonCrossHire(canvas, r, state);
}

void DrawTabSide(TcxCanvas* canvas, RECT r, TcxBorder side, TcxBorders borders, bool vertical)
{
    // An upright side of a horizontal tab gives up two pixels at a bordered top and one at a
    // bordered bottom, leaving the corners to the adjoining sides.
    if (!vertical && (side == bLeft || side == bRight)) {
        if (borders.Contains(bTop)) r.top += 2;
        if (borders.Contains(bBottom)) r.bottom -= 1;
    } else if (!vertical && side == bTop) {
        // The top line is shortened by one pixel at both ends, and a highlight pixel one row lower
        // stands in for each end, which rounds the corners. For r = {0,0,50,1} the line covers x 1
        // to 48 and the pixels go to (0,1) and (49,1).
        ++r.left;
        --r.right;
        canvas->SetPixel(r.left - 1, r.top + 1, clBtnHighlight);
        canvas->SetPixel(r.right, r.top + 1, clBtnHighlight);
    } else if (vertical && side == bLeft) {
        // The same rounding turned on its side. With both borders, r = {0,0,1,30} is filled from y
        // 2 to 27 and the corner pixels go to (1,1) and (1,28). Without a border at an end, only
        // one pixel is given up there.
        r.top += borders.Contains(bTop) ? 2 : 1;
        r.bottom -= borders.Contains(bBottom) ? 2 : 1;
        canvas->SetPixel(r.left + 1, r.top - 1, clBtnHighlight);
        canvas->SetPixel(r.left + 1, r.bottom, clBtnHighlight);
    } else if (vertical && (side == bTop || side == bBottom) && borders.Contains(bLeft)) {
        // Starts one pixel in, so the corner shared with the left side stays open.
        ++r.left;
    }
    // Light falls from the upper left, so just the right side of a horizontal tab and the bottom
    // side of a vertical one are dark. Sides that matched no branch above are filled at full
    // length.
    const bool dark = (!vertical && side == bRight) || (vertical && side == bBottom);
    FillInStandard(canvas, r, dark ? clBtnShadow : clBtnHighlight);
}

// Whether a scroll-bar part is drawn at all; hot parts look normal.
bool ScrollBarPartShown(const RECT& r, TcxScrollBarPart part, TcxButtonState& state)
{
    // A disabled bar shows no thumb at all, while its arrows and track are still drawn.
    if (cxRectIsEmpty(r) || part == sbpNone || (part == sbpThumbnail && state == cxbsDisabled)) return false;
    // The state is changed through the reference, so the caller goes on with the adjusted value
    // and needs no hot case of its own.
    if (state == cxbsHot) state = cxbsNormal;
    return true;
}

UINT ScrollArrowFlags(bool horizontal, TcxScrollBarPart part, TcxButtonState state)
{
    // Any part other than sbpLineUp gets the right or down arrow, so callers must sort out the
    // thumb and the page areas first.
    UINT flags = part == sbpLineUp ? (horizontal ? DFCS_SCROLLLEFT : DFCS_SCROLLUP)
                                   : (horizontal ? DFCS_SCROLLRIGHT : DFCS_SCROLLDOWN);
    if (state == cxbsDisabled) flags |= DFCS_INACTIVE;
    // The flat flag keeps the system from drawing a raised edge; the pressed look comes from the
    // shifted arrow and the frames of DrawStandardLineButton.
    if (state == cxbsPressed) flags |= DFCS_FLAT;
    return flags;
}

// Shared by the arrow buttons and the thumb, so the two keep the same two-pixel bevel.
constexpr Frame kScrollButtonOuter{clBtnFace, cl3DDkShadow};
constexpr Frame kScrollButtonInner{clBtnHighlight, clBtnShadow};

void DrawStandardLineButton(TcxCanvas* canvas, bool horizontal, RECT r, TcxScrollBarPart part, TcxButtonState state)
{
    const bool pressed = state == cxbsPressed;
    // Pressing moves only the system-drawn arrow, by one pixel right and down; the frames below
    // still follow the unmoved r.
    RECT arrow = pressed ? cxRectOffset(r, 1, 1) : r;
    DrawFrameControl(canvas->Handle(), &arrow, DFC_SCROLL, ScrollArrowFlags(horizontal, part, state));
    // The frames go on after the system control because it paints edges of its own, which they
    // must cover. Drawn earlier, they would be lost beneath it.
    if (pressed) DrawFrames(canvas, r, {{clBtnShadow, clBtnShadow}, {clBtnFace, clBtnFace}});
    else DrawFrames(canvas, r, {kScrollButtonOuter, kScrollButtonInner});
}

}  // namespace

void cxFillScrollBarTrack(TcxCanvas* canvas, const RECT& r, bool pressed)
{
    canvas->Brush()->SetBitmap(cxScrollBarTrackBitmap(pressed));
    canvas->FillRect(r);
    // Taking the pattern off again matters because the canvas is shared: later fills would
    // otherwise still be tiled with the track bitmap.
    canvas->Brush()->SetBitmap(nullptr);
}

RECT cxDrawSplitterLines(TcxCanvas* canvas, const RECT& r, bool horizontal, TColor first, TColor second)
{
    // The result is one pixel shorter in height and one pixel wider at both ends: {0,0,100,6}
    // gives lines at y 0 and 5 and returns {-1,1,101,5}. It can be filled or passed in again for a
    // second pair of lines.
    if (horizontal) {
        FillInStandard(canvas, RECT{r.left, r.top, r.right, r.top + 1}, first);
        FillInStandard(canvas, RECT{r.left, r.bottom - 1, r.right, r.bottom}, second);
        return cxRectInflate(r, 1, -1);
    }
    // The vertical case swaps the axes: {0,0,6,100} gives lines at x 0 and 5 and returns
    // {1,-1,5,101}.
    FillInStandard(canvas, RECT{r.left, r.top, r.left + 1, r.bottom}, first);
    FillInStandard(canvas, RECT{r.right - 1, r.top, r.right, r.bottom}, second);
    return cxRectInflate(r, -1, 1);
}

// ---- standard ----------------------------------------------------------------------------

TcxCustomLookAndFeelPainterClass TcxStandardLookAndFeelPainter::Class()
{
    // Created on the first call and kept until the program ends, so the pointer can be stored and
    // compared but must not be deleted.
    static const TcxStandardLookAndFeelPainter painter;
    return &painter;
}

void TcxStandardLookAndFeelPainter::DrawBorder(TcxCanvas* canvas, const RECT& r) const
{
    DrawFrames(canvas, r, {kSunken, {cl3DDkShadow, cl3DLight}});
}

void TcxStandardLookAndFeelPainter::DrawButtonBorder(TcxCanvas* canvas, const RECT& r, TcxButtonState state) const
{
    RECT inner = r;
    // A default or pressed button first gets a black outline, and the bevel moves inside it. The
    // totals must match ButtonBorderSize: default 1 + 2 = 3, pressed 1 + 1 = 2, otherwise 2.
    if (state == cxbsDefault || state == cxbsPressed) inner = DrawFrames(canvas, r, {{clBlack, clBlack}});
    if (state == cxbsPressed) DrawFrames(canvas, inner, {{clBtnShadow, clBtnShadow}});
    else DrawFrames(canvas, inner, {{clBtnHighlight, cl3DDkShadow}, {cl3DLight, clBtnShadow}});
}

void TcxStandardLookAndFeelPainter::DrawExpandButton(TcxCanvas* canvas, const RECT& r, bool expanded,
                                                     TColor color) const
{
    // The bevel is uneven: one pixel at the left and top, two at the right and bottom. A button of
    // 12 by 12 therefore keeps a face of 9 by 9, which the fill below covers exactly.
    canvas->DrawComplexFrame(r, clBtnHighlight, cl3DDkShadow);
    canvas->DrawComplexFrame(Inset(r), clBtnHighlight, clBtnShadow, TcxBorders{bRight, bBottom});
    FillInStandard(canvas, RECT{r.left + 1, r.top + 1, r.right - 2, r.bottom - 2}, color == clDefault ? clBtnFace : color);
    DrawExpandButtonCross(canvas, Inset(r), expanded, clBtnText);
    // Tree lines drawn afterwards must not cross the button.
    canvas->ExcludeClipRect(r);
}

void TcxStandardLookAndFeelPainter::DrawGroupExpandButton(TcxCanvas* canvas, const RECT& r, bool expanded,
                                                          TcxButtonState state) const
{
    // The flat painter declares no override of this method, so the inherited drawing runs with the
    // flat painter's own borders and sizes.
    TcxFlatLookAndFeelPainter::Class()->DrawGroupExpandButton(canvas, r, expanded, state);
}

void TcxStandardLookAndFeelPainter::DrawCheckBorder(TcxCanvas* canvas, const RECT& r, TcxButtonState) const
{
    // The same two frames as DrawBorder in the opposite order, with the darker one outside. The
    // button state makes no difference here.
    DrawFrames(canvas, r, {{cl3DDkShadow, cl3DLight}, kSunken});
}

void TcxStandardLookAndFeelPainter::DrawHeaderBorder(TcxCanvas* canvas, const RECT& r, TcxNeighbors neighbors,
                                                     TcxBorders) const
{
    DrawSoftHeaderBorder(canvas, r, neighbors);
}

void TcxStandardLookAndFeelPainter::DrawHeaderControlSectionBorder(TcxCanvas* canvas, const RECT& r,
                                                                   TcxBorders borders, TcxButtonState state) const
{
    // Pressed draws one frame and the other states two, in step with
    // HeaderControlSectionBorderSize. Sides missing from borders are neither drawn nor counted.
    if (state == cxbsPressed) DrawFrames(canvas, r, {{clBtnShadow, clBtnShadow}}, borders);
    else DrawFrames(canvas, r, {{clBtnHighlight, cl3DDkShadow}, {cl3DLight, clBtnShadow}}, borders);
}

void TcxStandardLookAndFeelPainter::DrawSortingMark(TcxCanvas* canvas, const RECT& r, bool ascendingSorting) const
{
    DrawSortingArrow(canvas, r, clBtnShadow, clBtnHighlight, ascendingSorting);
}

void TcxStandardLookAndFeelPainter::DrawFooterBorder(TcxCanvas* canvas, const RECT& r) const
{
    DrawFrames(canvas, r, {kRaised});
}

void TcxStandardLookAndFeelPainter::DrawFooterCellBorder(TcxCanvas* canvas, const RECT& r) const
{
    DrawFrames(canvas, r, {kSunken});
}

void TcxStandardLookAndFeelPainter::DrawFilterDropDownButton(TcxCanvas* canvas, const RECT& r, TcxButtonState state,
                                                             bool isFilterActive) const
{
    DrawFilterDropDown(*this, canvas, r, state, isFilterActive);
}

void TcxStandardLookAndFeelPainter::DrawChartViewNavigatorAddValueColumnButtonCrossHire(TcxCanvas* canvas,
                                                                                      const RECT& r,
                                                                                      TcxButtonState state) const
{
    DrawCrossHair(*this, canvas, r, state);
}

void TcxStandardLookAndFeelPainter::DrawTabBorder(TcxCanvas* canvas, const RECT& r, TcxBorder side,
                                                  TcxBorders borders, bool vertical) const
{
    DrawTabSide(canvas, r, side, borders, vertical);
}

void TcxStandardLookAndFeelPainter::DrawTabsRoot(TcxCanvas* canvas, const RECT& r, TcxBorders borders, bool) const
{
    DrawFrames(canvas, r, {kRaised}, borders);
}

void TcxStandardLookAndFeelPainter::DrawScrollBarPart(TcxCanvas* canvas, bool horizontal, const RECT& r,
                                                      TcxScrollBarPart part, TcxButtonState state) const
{
    // This may also turn a hot state into normal, so it has to run before state is used below.
    if (!ScrollBarPartShown(r, part, state)) return;
    switch (part) {
    case sbpPageUp:
    case sbpPageDown: cxFillScrollBarTrack(canvas, r, state == cxbsPressed); break;
    // The thumb has no pressed look: its state is not consulted, and the face fills what the
    // two-pixel bevel leaves, {2,2,15,38} of {0,0,17,40}.
    case sbpThumbnail:
        DrawFrames(canvas, r, {kScrollButtonOuter, kScrollButtonInner});
        FillInStandard(canvas, Inset(r, ButtonBorderSize(cxbsNormal)), clBtnFace);
        break;
    default: DrawStandardLineButton(canvas, horizontal, r, part, state); break;
    }
}

void TcxStandardLookAndFeelPainter::DrawMonthHeader(TcxCanvas* canvas, const RECT& bounds, const std::string& text,
                                                    TcxNeighbors neighbors, const TcxViewParams& viewParams,
                                                    TcxHeaderArrows arrows, int sideWidth,
                                                    const TcxDrawBackgroundEvent& onDrawBackground) const
{
    // The black outline is left open towards a neighbour. Two adjoining months both drop the side
    // between them, so no line separates them.
    TcxBorders borders = cxBordersAll;
    if (neighbors.Contains(nLeft)) borders.Exclude(bLeft);
    if (neighbors.Contains(nRight)) borders.Exclude(bRight);
    canvas->FrameRect(bounds, clBlack, 1, borders);
    // The header is drawn inside the outline, and the same rectangle serves for its bounds and its
    // text.
    const RECT content = HeaderContentBounds(bounds, borders);
    DrawHeader(canvas, content, content, neighbors, cxBordersAll, cxbsNormal, taCenter, vaCenter, false, false, text,
               viewParams.Font, viewParams.TextColor, viewParams.Color, onDrawBackground);
    // The arrows come last, since the header would paint over them, and are placed by the full
    // bounds, not the content.
    DrawMonthHeaderArrows(canvas, bounds, arrows, sideWidth, clWindowText);
}

void TcxStandardLookAndFeelPainter::DrawSchedulerSplitterBorder(TcxCanvas* canvas, const RECT& r,
                                                                const TcxViewParams& viewParams,
                                                                bool isHorizontal) const
{
    // Two nested pairs of lines, then the fill. A horizontal splitter six pixels high has lines at
    // rows 0 and 5, then 1 and 4, and the view's own fill in rows 2 and 3.
    RECT rest = cxDrawSplitterLines(canvas, r, isHorizontal, clBtnFace, cl3DDkShadow);
    rest = cxDrawSplitterLines(canvas, rest, isHorizontal, clBtnHighlight, clBtnShadow);
    canvas->FillRect(rest, viewParams);
}

// ---- flat ----------------------------------------------------------------------------------

TcxCustomLookAndFeelPainterClass TcxFlatLookAndFeelPainter::Class()
{
    static const TcxFlatLookAndFeelPainter painter;
    return &painter;
}

void TcxFlatLookAndFeelPainter::DrawBorder(TcxCanvas* canvas, const RECT& r) const { DrawFrames(canvas, r, {kSunken}); }

void TcxFlatLookAndFeelPainter::DrawButtonBorder(TcxCanvas* canvas, const RECT& r, TcxButtonState state) const
{
    // A default button gets a black outline around the raised bevel, two pixels in all; the other
    // states have a single pixel, as ButtonBorderSize reports.
    if (state == cxbsDefault) DrawFrames(canvas, r, {{clBlack, clBlack}, kRaised});
    else DrawFrames(canvas, r, {state == cxbsPressed ? kSunken : kRaised});
}

void TcxFlatLookAndFeelPainter::DrawExpandButton(TcxCanvas* canvas, const RECT& r, bool expanded, TColor color) const
{
    DrawButton(canvas, r, "", cxbsNormal, true, color);
    DrawExpandButtonCross(canvas, Inset(r), expanded, clBtnText);
    // Tree lines drawn afterwards must not cross the button.
    canvas->ExcludeClipRect(r);
}

void TcxFlatLookAndFeelPainter::DrawCheckBorder(TcxCanvas* canvas, const RECT& r, TcxButtonState state) const
{
    const TColor face = CheckButtonColor(state);
    // The inner frame takes the face colour of the current state. The border is thus two pixels
    // wide, as in the standard look, though only the outer one shows as a bevel.
    DrawFrames(canvas, r, {kSunken, {face, face}});
}

void TcxFlatLookAndFeelPainter::DrawHeaderBorder(TcxCanvas* canvas, const RECT& r, TcxNeighbors neighbors,
                                                 TcxBorders) const
{
    DrawSoftHeaderBorder(canvas, r, neighbors);
}

void TcxFlatLookAndFeelPainter::DrawHeaderControlSectionBorder(TcxCanvas* canvas, const RECT& r, TcxBorders borders,
                                                               TcxButtonState state) const
{
    // One pixel in both states, unlike the standard look, where pressing thins the border.
    DrawFrames(canvas, r, {state == cxbsPressed ? kSunken : kRaised}, borders);
}

void TcxFlatLookAndFeelPainter::DrawSortingMark(TcxCanvas* canvas, const RECT& r, bool ascendingSorting) const
{
    DrawSortingArrow(canvas, r, clBtnShadow, clBtnHighlight, ascendingSorting);
}

void TcxFlatLookAndFeelPainter::DrawFooterBorder(TcxCanvas* canvas, const RECT& r) const
{
    DrawFrames(canvas, r, {kRaised});
}

void TcxFlatLookAndFeelPainter::DrawFooterCellBorder(TcxCanvas* canvas, const RECT& r) const
{
    DrawFrames(canvas, r, {kSunken});
}

void TcxFlatLookAndFeelPainter::DrawFilterDropDownButton(TcxCanvas* canvas, const RECT& r, TcxButtonState state,
                                                         bool isFilterActive) const
{
    DrawFilterDropDown(*this, canvas, r, state, isFilterActive);
}

void TcxFlatLookAndFeelPainter::DrawChartViewNavigatorAddValueColumnButtonCrossHire(TcxCanvas* canvas, const RECT& r,
                                                                                  TcxButtonState state) const
{
    DrawCrossHair(*this, canvas, r, state);
}

void TcxFlatLookAndFeelPainter::DrawTabBorder(TcxCanvas* canvas, const RECT& r, TcxBorder side, TcxBorders borders,
                                              bool vertical) const
{
    DrawTabSide(canvas, r, side, borders, vertical);
}

void TcxFlatLookAndFeelPainter::DrawTabsRoot(TcxCanvas* canvas, const RECT& r, TcxBorders borders, bool) const
{
    DrawFrames(canvas, r, {kRaised}, borders);
}

void TcxFlatLookAndFeelPainter::DrawScrollBarPart(TcxCanvas* canvas, bool horizontal, const RECT& r,
                                                  TcxScrollBarPart part, TcxButtonState state) const
{
    if (!ScrollBarPartShown(r, part, state)) return;
    if (part == sbpPageUp || part == sbpPageDown) {
        cxFillScrollBarTrack(canvas, r, state == cxbsPressed);
        return;
    }
    // Arrow buttons and thumb are both plain buttons with an empty caption, so a pressed thumb
    // does change its look here.
    DrawButton(canvas, r, "", state, true);
    // The arrow stays inside the one-pixel bevel; the thumb gets none.
    if (part != sbpThumbnail) DrawScrollBarArrow(canvas, Inset(r), state, GetArrowDirection(horizontal, part));
}

void TcxFlatLookAndFeelPainter::DrawSchedulerSplitterBorder(TcxCanvas* canvas, const RECT& r,
                                                            const TcxViewParams& viewParams, bool isHorizontal) const
{
    // The inner call draws the lines before the fill of the remaining area starts, because its
    // result is the argument.
    canvas->FillRect(cxDrawSplitterLines(canvas, r, isHorizontal, clBtnHighlight, clBtnShadow), viewParams);
}

// ---- unit ----------------------------------------------------------------------------------

namespace {
// Start-ups not yet matched by a shut-down. It is a plain int without a lock, so calls must not
// overlap between threads.
int standardStarts = 0;
}  // namespace

void cxStandardLookAndFeelPaintersInitialize()
{
    // The count rises on every call, but only the one that finds it at zero goes on to register.
    if (standardStarts++ > 0) return;
    // The images are set up before the painters can be found through their styles, so nobody can
    // draw with a painter too early.
    cxLookAndFeelPainterImagesInitialize();
    cxRegisterLookAndFeelPainter(lfsStandard, TcxStandardLookAndFeelPainter::Class());
    cxRegisterLookAndFeelPainter(lfsFlat, TcxFlatLookAndFeelPainter::Class());
}

void cxStandardLookAndFeelPaintersFinalize()
{
    // A call without a matching start-up leaves the count at zero. After two start-ups, the first
    // shut-down lowers it to 1 and returns, and the second reaches 0 and does the work.
    if (standardStarts == 0 || --standardStarts > 0) return;
    // The reverse of start-up: the painters are withdrawn before the images go.
    cxRegisterLookAndFeelPainter(lfsStandard, nullptr);
    cxRegisterLookAndFeelPainter(lfsFlat, nullptr);
    cxLookAndFeelPainterImagesFinalize();
}
