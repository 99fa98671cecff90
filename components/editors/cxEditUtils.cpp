/*
 * Draws and measures the parts the editors have in common: glyphs, arrows, borders, backgrounds
 * and buttons, either through the platform's themes or by hand with solid brushes. The Calculate
 * functions turn a view data's settings into extents, colours and theme states stored in the view
 * info, and the Draw functions then paint from those stored values, so the calculation has to come
 * first. A whole editor is painted frame and background first, then button by button; each
 * button's border step shrinks the rectangle and hands what remains, with a colour pair, to the
 * content step. A button's native state of 0 stands for "not themed" all along that path. The step
 * from border to content goes through methods of the view info.
 */
#include "components/editors/cxEditUtils.h"

#include <algorithm>

#include "components/editors/cxEditPaintUtils.h"
#include "components/editors/cxEditViewData.h"
#include "components/editors/cxEditTextUtils.h"
#include "components/foundation/dxOffice11.h"
#include "components/foundation/dxThemeManager.h"
#include "platform/graphics/wingdi.h"
#include "platform/system/winbase.h"
#include "platform/windows/winuser.h"

using hostlib::TColor;

namespace {

// Hands out a reference to one shared flag, so cxEditUtilsInitialize can write it and
// GetHotTrackColor read it. Being local to the function, the flag exists from the first call on,
// and it reads true until the initialization has run.
bool& HotLightAvailable()
{
    static bool available = true;
    return available;
}

// A bitmap of the size filled with the colour, to compose a glyph on.
hostlib::ObjectPtr<hostlib::TBitmap> FilledBitmap(int width, int height, TColor color)
{
    auto bitmap = hostlib::MakeObject<hostlib::TBitmap>();
    bitmap->SetSize(width, height);
    bitmap->Canvas()->Brush()->SetColor(color);
    bitmap->Canvas()->FillRect(RECT{0, 0, width, height});
    return bitmap;
}

// Paints the glyph with its transparent colour taken out, either straight on the canvas or, when a
// background bitmap is given, on that bitmap first and then as one picture on the canvas. The
// caller's bitmap keeps the glyph afterwards, so it has to be refilled before it serves for
// another one.
void DrawEnabledGlyph(TcxCanvas* canvas, int x, int y, hostlib::TBitmap* glyph, TColor backgroundColor,
                      hostlib::TBitmap* backgroundBitmap)
{
    hostlib::TCanvas* target = backgroundBitmap ? backgroundBitmap->Canvas() : canvas->Canvas();
    hostlib::TBrush* brush = target->Brush();
    hostlib::TBrushStyle oldStyle = brush->Style();
    TColor oldColor = brush->Color();
    // The background bitmap already holds what belongs behind the glyph, so the brush must not put
    // a colour of its own there; the colour argument counts only when drawing straight on the
    // canvas.
    if (backgroundColor == hostlib::clNone || backgroundBitmap)
        brush->SetStyle(hostlib::bsClear);
    else
        brush->SetColor(backgroundColor);
    RECT source{0, 0, glyph->Width(), glyph->Height()};
    // On the bitmap the glyph lies at the origin; x and y come into play only when the finished
    // bitmap is copied to the canvas.
    RECT dest = backgroundBitmap ? source : RECT{x, y, x + glyph->Width(), y + glyph->Height()};
    target->BrushCopy(dest, glyph, source, glyph->TransparentColor());
    // The style goes back last, so it stands as it was found, whatever setting the colour may do
    // to it.
    brush->SetColor(oldColor);
    brush->SetStyle(oldStyle);
    if (backgroundBitmap)
        canvas->Draw(x, y, backgroundBitmap);
}

// Gets the greyed look from an image list: the glyph becomes the only image of a temporary list,
// masked by its transparent colour, and image 0 is drawn as disabled. The list lives only as long
// as this call.
void DrawDisabledGlyph(TcxCanvas* canvas, int x, int y, hostlib::TBitmap* glyph, TColor backgroundColor,
                       hostlib::TBitmap* backgroundBitmap)
{
    auto images = hostlib::MakeObject<hostlib::TImageList>(nullptr);
    images->SetSize(glyph->Width(), glyph->Height());
    images->AddMasked(glyph, glyph->TransparentColor());
    // With neither a colour nor a bitmap to compose on, the image goes straight on the canvas and
    // what is already there shows around it.
    if (backgroundColor == hostlib::clNone && !backgroundBitmap) {
        images->Draw(canvas->Canvas(), x, y, 0, false);
        return;
    }
    DrawGlyph(canvas, images.get(), 0, RECT{x, y, x + glyph->Width(), y + glyph->Height()}, backgroundColor, false,
              backgroundBitmap);
}

} // namespace

// The bitmap is checked once here, so both helpers can rely on a glyph that is not null and
// measures at least 1 by 1.
void DrawGlyph(TcxCanvas* canvas, int x, int y, hostlib::TBitmap* glyph, bool enabled, TColor backgroundColor,
               hostlib::TBitmap* backgroundBitmap)
{
    if (!VerifyBitmap(glyph))
        return;
    if (enabled)
        DrawEnabledGlyph(canvas, x, y, glyph, backgroundColor, backgroundBitmap);
    else
        DrawDisabledGlyph(canvas, x, y, glyph, backgroundColor, backgroundBitmap);
}

// Composes the image on a bitmap and copies that to the top left corner of glyphRect; the right
// and bottom of the rectangle neither stretch nor clip it. A given background bitmap is drawn on
// directly, and backgroundColor then has no effect.
void DrawGlyph(TcxCanvas* canvas, hostlib::TCustomImageList* imageList, int imageIndex, const RECT& glyphRect,
               TColor backgroundColor, bool enabled, hostlib::TBitmap* backgroundBitmap)
{
    if (!VerifyImages(imageList) || imageIndex < 0 || imageIndex >= imageList->Count())
        return;
    // Owns the bitmap made here until the function ends; target merely points to it or to the
    // caller's bitmap.
    hostlib::ObjectPtr<hostlib::TBitmap> own;
    hostlib::TBitmap* target = backgroundBitmap;
    if (!target) {
        own = FilledBitmap(imageList->Width(), imageList->Height(), backgroundColor);
        target = own.get();
    }
    imageList->Draw(target->Canvas(), 0, 0, imageIndex, enabled);
    canvas->Draw(glyphRect.left, glyphRect.top, target);
}

// Gives the largest arrow for the smaller side of the area, with an odd base so that the tip is a
// single pixel. For 17 by 20 the side is 17, w is 8 and becomes 9, h is 9 / 2 + 1 = 5: 9 by 5 for
// up and down, 5 by 9 for left and right. The base is thus 2 * h - 1, the proportion DrawArrow
// builds on, and a side from 0 to 4 still gives 1 by 1.
SIZE GetArrowSize(const SIZE& size, TcxArrowDirection direction)
{
    int side = std::min(size.cx, size.cy);
    int w = (side - 1) / 2;
    if (w % 2 == 0)
        ++w;
    int h = w / 2 + 1;
    return direction == adUp || direction == adDown ? SIZE{w, h} : SIZE{h, w};
}

namespace {

// Line i of an arrow whose block starts at (x, y): a span across the
// arrow's axis, widening from the tip or narrowing from the base.
RECT ArrowLine(TcxArrowDirection direction, int x, int y, int n, int i)
{
    int from = direction == adUp || direction == adLeft ? n - 1 - i : i;
    int to = 2 * n - 2 - from;
    if (direction == adUp || direction == adDown)
        return RECT{x + from, y + i, x + to + 1, y + i + 1};
    return RECT{x + i, y + from, x + i + 1, y + to + 1};
}

} // namespace

// Builds the arrow from n one-pixel lines, where n is the smaller side of arrowSize; the larger
// side is not read but taken as 2 * n - 1. A size of 9 by 5 gives a block of 9 by 5, or 9 by 10
// when doubled, centred in rect and moved one pixel right and down when shifted.
void DrawArrow(TcxCanvas* canvas, const SIZE& arrowSize, const RECT& rect, TcxArrowDirection direction, bool shifted,
               bool isDouble, TColor color)
{
    int n = std::min(arrowSize.cx, arrowSize.cy), count = isDouble ? 2 : 1;
    if (n <= 0)
        return;
    bool vertical = direction == adUp || direction == adDown;
    SIZE block = vertical ? SIZE{2 * n - 1, count * n} : SIZE{count * n, 2 * n - 1};
    int x = rect.left + (rect.right - rect.left - block.cx) / 2 + (shifted ? 1 : 0);
    int y = rect.top + (rect.bottom - rect.top - block.cy) / 2 + (shifted ? 1 : 0);
    HBRUSH brush = GetSolidBrush(color);
    for (int arrow = 0; arrow < count; ++arrow) {
        // The second arrow of a double one starts n pixels further along the axis, right where the
        // first ends.
        int ax = vertical ? x : x + arrow * n, ay = vertical ? y + arrow * n : y;
        for (int i = 0; i < n; ++i)
            cxEditFillRect(canvas->Handle(), ArrowLine(direction, ax, ay, n, i), brush);
    }
}

// The native painter wins over the kind, but only while visual styles are available; otherwise the
// kind decides, and a value outside the four listed gets the standard painter.
TcxCustomLookAndFeelPainterClass GetPainterClass(bool native, TcxLookAndFeelKind kind)
{
    if (native && AreVisualStylesAvailable())
        return cxLookAndFeelPainterOfStyle(lfsNative);
    switch (kind) {
    case lfFlat: return cxLookAndFeelPainterOfStyle(lfsFlat);
    case lfStandard: return cxLookAndFeelPainterOfStyle(lfsStandard);
    case lfUltraFlat: return cxLookAndFeelPainterOfStyle(lfsUltraFlat);
    case lfOffice11: return cxLookAndFeelPainterOfStyle(lfsOffice11);
    }
    return cxLookAndFeelPainterOfStyle(lfsStandard);
}

// Everything that is not pressed counts as hot here, so it is meant for buttons that stand out;
// DrawUltraFlatBorder asks only for pressed and selected ones.
TColor GetEditButtonHighlightColor(bool pressed, bool isOffice11Style)
{
    TcxCustomLookAndFeelPainterClass painter = cxLookAndFeelPainterOfStyle(isOffice11Style ? lfsOffice11 : lfsUltraFlat);
    return painter->ButtonColor(pressed ? cxbsPressed : cxbsHot);
}

// Draws the line through points 0 to lastIndex, which is cut down to the last existing point; an
// empty list or a negative index draws nothing. The filled way uses one-pixel rectangles instead
// of the pen and suits horizontal and vertical segments only, because a slanted one would fill its
// whole bounding box.
void InternalPolyLine(TcxCanvas* canvas, const std::vector<POINT>& points, int lastIndex, bool filled, TColor color)
{
    lastIndex = std::min(lastIndex, static_cast<int>(points.size()) - 1);
    if (lastIndex < 0)
        return;
    const POINT& last = points[static_cast<size_t>(lastIndex)];
    if (!filled) {
        canvas->Pen()->SetColor(color);
        canvas->Polyline(std::vector<POINT>(points.begin(), points.begin() + lastIndex + 1));
        // A polyline leaves out its end point, so that pixel is set separately.
        canvas->SetPixel(last.x, last.y, color);
        return;
    }
    HBRUSH brush = GetSolidBrush(color);
    for (int i = 0; i < lastIndex; ++i) {
        const POINT& a = points[static_cast<size_t>(i)];
        const POINT& b = points[static_cast<size_t>(i) + 1];
        // Covers both ends whichever way the segment runs: from (6, 5) to (2, 5) gives the
        // rectangle 2, 5, 7, 6, five pixels.
        RECT segment{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x) + 1, std::max(a.y, b.y) + 1};
        cxEditFillRect(canvas->Handle(), segment, brush);
    }
    // Needed when lastIndex is 0, as the loop then draws nothing; with more points it repeats a
    // pixel already filled.
    RECT dot{last.x, last.y, last.x + 1, last.y + 1};
    cxEditFillRect(canvas->Handle(), dot, brush);
}

// Fills outer except for inner, which is expected to lie within it. The left and right bands take
// the full height and the top and bottom ones only the width of inner, so no pixel is filled
// twice. An empty inner means the whole of outer is filled, and equal rectangles leave nothing to
// do.
void InternalFillRect(TcxCanvas* canvas, const RECT& outer, const RECT& inner, HBRUSH brush)
{
    if (IsRectEmpty(&outer) || EqualRect(&outer, &inner))
        return;
    HDC dc = canvas->Handle();
    if (IsRectEmpty(&inner)) {
        cxEditFillRect(dc, outer, brush);
        return;
    }
    cxEditFillRect(dc, RECT{outer.left, outer.top, inner.left, outer.bottom}, brush);
    cxEditFillRect(dc, RECT{inner.left, outer.top, inner.right, inner.top}, brush);
    cxEditFillRect(dc, RECT{inner.left, inner.bottom, inner.right, outer.bottom}, brush);
    cxEditFillRect(dc, RECT{inner.right, outer.top, outer.right, outer.bottom}, brush);
}

void cxEditFillRect(HDC dc, const RECT& rect, HBRUSH brush) { FillRect(dc, &rect, brush); }

void cxOffsetRect(RECT& rect, const POINT& offset) { OffsetRect(&rect, offset.x, offset.y); }

// Answers a system colour index with the top bit set rather than fixed colour values, so the
// colour follows the user's scheme; plain blue stands in where the system has no such entry.
TColor GetHotTrackColor()
{
    return HotLightAvailable() ? static_cast<TColor>(0x80000000u | COLOR_HOTLIGHT) : hostlib::clBlue;
}

TColor GetEditBorderHighlightColor(bool isOffice11Style)
{
    return isOffice11Style ? dxOffice11SelectedBorderColor : hostlib::clHighlight;
}

bool VerifyBitmap(hostlib::TBitmap* bitmap)
{
    return bitmap && !bitmap->Empty() && bitmap->Width() >= 1 && bitmap->Height() >= 1;
}

// Looks only at the image size. An empty list can pass, which is why DrawGlyph also tests the
// index against the count.
bool VerifyImages(hostlib::TCustomImageList* images)
{
    return images && images->Width() > 0 && images->Height() > 0;
}

// Drops each ampersand and takes the character after it as it is: "&File" becomes "File" and
// "A&&B" becomes "A&B", because the second ampersand is copied without being looked at. One at the
// very end has nothing to mark and becomes an underscore. Working by bytes does no harm to UTF-8,
// where an ampersand's byte is not part of a longer character.
std::string RemoveAccelChars(const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            result += text[i];
        } else if (i + 1 < text.size()) {
            result += text[++i];
        } else {
            result += '_';
        }
    }
    return result;
}

// The two alignment fields hold numbers, not separate bits, so they are masked out and compared.
// For 0x212, x is 2 (right), y is 0x10 >> 4 = 1 (centre) and the single-line bit is set. Justified
// and distributed text has no counterpart and yields no alignment flag.
int cxTextOutFlagsToDrawTextFlags(unsigned flags)
{
    int result = 0;
    unsigned x = flags & cxTextAlignXMask, y = (flags & cxTextAlignYMask) >> 4;
    if (x == taCenterX)
        result |= cxtfHCenter;
    else if (x == taRight)
        result |= cxtfRight;
    if (y == taCenterY)
        result |= cxtfVCenter;
    else if (y == taBottom)
        result |= cxtfBottom;
    if (flags & cxSingleLine)
        result |= cxtfSingleLine;
    return result;
}

// The way back: a field without a flag stays 0, which is left and top, and centring wins if both
// it and right or bottom are set. All other flags are dropped, so a round trip does not restore
// justified or distributed alignment.
unsigned DrawTextFlagsTocxTextOutFlags(int flags)
{
    unsigned result = 0;
    if (flags & cxtfHCenter)
        result |= taCenterX;
    else if (flags & cxtfRight)
        result |= taRight;
    if (flags & cxtfVCenter)
        result |= taCenterY << 4;
    else if (flags & cxtfBottom)
        result |= taBottom << 4;
    if (flags & cxtfSingleLine)
        result |= cxSingleLine;
    return result;
}

// Our platform reports NT 10 and has COLOR_HOTLIGHT: "NT 5" reads as "5 or later".
void cxEditUtilsInitialize()
{
    OSVERSIONINFOA info{};
    // The call reads this size to tell which structure it was given, so it has to be set
    // beforehand.
    info.dwOSVersionInfoSize = sizeof(info);
    // A failed query counts as available. On the NT line the major version decides; on the older
    // Windows line a minor version of 0, Windows 95, is the one left out.
    HotLightAvailable() = !GetVersionExA(&info) ||
                          (info.dwPlatformId == VER_PLATFORM_WIN32_NT && info.dwMajorVersion >= 5) ||
                          (info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS && info.dwMinorVersion != 0);
}

// ---- layout every editor kind shares -----------------------------------------------

namespace {

bool EmptyRect(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// The margins of a theme's content rectangle inside a 100 x 100 one.
RECT ThemeContentMargins(TcxCanvas* canvas, TdxThemedObjectType type)
{
    HTHEME theme = OpenTheme(type);
    RECT bounds{0, 0, 100, 100}, content = bounds;
    // Without a theme, or when the call answers anything but success, the margins are 0, so
    // callers can add them without a test of their own. A null canvas is allowed and passes a null
    // device context.
    if (!theme || GetThemeBackgroundContentRect(theme, canvas ? canvas->Handle() : nullptr, 1, 1, &bounds, &content) != 0)
        return RECT{0, 0, 0, 0};
    // Four distances, not a rectangle: a content of 3, 3, 97, 97 gives 3 on each side.
    return RECT{content.left, content.top, 100 - content.right, 100 - content.bottom};
}

// The one place that picks the theme class. Width, state, painting and region all ask here,
// because a native state number only has meaning for the class it was worked out for.
TdxThemedObjectType ButtonTheme(const TcxEditButtonViewInfo* button)
{
    return button->Data.ComboBoxStyle ? totComboBox : totButton;
}

void FillRect(TcxCanvas* canvas, const RECT& r, TColor color) { cxEditFillRect(canvas->Handle(), r, GetSolidBrush(color)); }

} // namespace

// A themed editor gets no shadow even when its style asks for one.
bool IsShadowDrawingNeeded(TcxCustomEditViewData* viewData)
{
    return !viewData->NativeStyle && viewData->Style()->Shadow();
}

// Works out how much each side of the bounds gives up to border and shadow. The order of the tests
// matters: a cell editor takes its content offset and nothing else, a transparent border its
// default extent, and only a border drawn by hand is measured edge by edge.
RECT GetEditBorderExtent(TcxCustomEditViewData* viewData)
{
    if (viewData->IsInplace)
        return viewData->ContentOffset;
    TcxCustomEditStyle* style = viewData->Style();
    RECT extent{0, 0, 0, 0};
    if (style->TransparentBorder())
        extent = cxContainerDefaultBorderExtent;
    else if (!style->HasBorder() || (viewData->NativeStyle && style->GetEditBaseStyle()->BorderStyle() == ebsNone))
        extent = RECT{0, 0, 0, 0};
    else if (viewData->NativeStyle)
        extent = RECT{2, 2, 2, 2};
    else {
        // Just the edges that are present take up room, so the content reaches the bounds on the
        // others.
        const int w = GetContainerBorderWidth(static_cast<TcxContainerBorderStyle>(viewData->GetBorderStyle()));
        const TcxBorders edges = style->Edges();
        extent = RECT{edges.Contains(bLeft) ? w : 0, edges.Contains(bTop) ? w : 0, edges.Contains(bRight) ? w : 0,
                      edges.Contains(bBottom) ? w : 0};
    }
    // The shadow falls to the right and below, so it comes on top of the border there: 2, 2, 2, 2
    // becomes 2, 2, 5, 5.
    if (viewData->HasShadow()) {
        extent.right += 3;
        extent.bottom += 3;
    }
    return extent;
}

// The inset the buttons are placed in. It equals the border extent except for a themed editor
// outside a cell, where the theme's own content margins replace the fixed 2 pixels.
RECT GetEditButtonsExtent(TcxCanvas* canvas, TcxCustomEditViewData* viewData)
{
    if (viewData->IsInplace)
        return viewData->ContentOffset;
    if (!viewData->NativeStyle)
        return GetEditBorderExtent(viewData);
    TcxCustomEditStyle* style = viewData->Style();
    if (style->GetEditBaseStyle()->BorderStyle() != ebsNone)
        return ThemeContentMargins(canvas, totEdit);
    return style->TransparentBorder() ? RECT{2, 2, 2, 2} : RECT{0, 0, 0, 0};
}

// The height the borders take at top and bottom together. The 4 for the 3D style fits
// Draw3DBorder, which shrinks the rectangle twice by a pixel on each side; the flat border shrinks
// it once, hence 2.
int GetEditButtonsContentVerticalOffset(TcxCanvas* canvas, TcxEditButtonStyle buttonStyle, bool nativeStyle)
{
    if (nativeStyle) {
        RECT margins = ThemeContentMargins(canvas, totButton);
        return margins.top + margins.bottom;
    }
    return buttonStyle == btsDefault ? 0 : buttonStyle == bts3D ? 4 : 2;
}

// The style's colours hold in all cases but one: a disabled themed editor takes its background
// from the theme, using state 4, the same number CalculateCustomEditViewInfo stores for disabled.
// If the theme is missing or has no fill colour, the style's background stays.
void GetEditColorSettings(TcxCustomEditViewData* viewData, TColor& backgroundColor, TColor& textColor)
{
    TcxCustomEditStyle* style = viewData->Style();
    textColor = style->TextColor();
    backgroundColor = style->Color();
    if (!viewData->NativeStyle || viewData->Enabled)
        return;
    COLORREF fill = 0;
    if (HTHEME theme = OpenTheme(totEdit); theme && GetThemeColor(theme, 1, 4, TMT_FILLCOLOR, &fill) == 0)
        backgroundColor = static_cast<TColor>(fill);
}

SIZE GetTextEditContentSizeCorrection(TcxCustomEditViewData* viewData)
{
    if (!viewData->IsInplace)
        return SIZE{3, 4};
    return SIZE{3, viewData->NativeStyle ? 3 : 2};
}

// Only the ultra-flat and Office 11 borders react to the editor's state; the others keep the
// style's border colour.
TColor GetEditBorderColor(TcxCustomEditViewData* viewData)
{
    TcxCustomEditStyle* style = viewData->Style();
    const TcxEditBorderStyle border = style->BorderStyle();
    if (border != ebsUltraFlat && border != ebsOffice11)
        return style->BorderColor();
    const TcxContainerState state = viewData->ContainerState;
    // Hot tracking counts only if the style allows it, and an enabled editor at design time looks
    // as if it were active.
    if (state.Contains(csActive) || (state.Contains(csHotTrack) && style->HotTrack()) ||
        (viewData->IsDesigning && viewData->Enabled))
        return GetEditBorderHighlightColor(border == ebsOffice11);
    return hostlib::clBtnShadow;
}

// Fills the view info with what painting needs. Bounds, and for a themed editor ContainerState,
// must be set in it already, since they are read here.
void CalculateCustomEditViewInfo(TcxCustomEditViewData* viewData, TcxCustomEditViewInfo* viewInfo)
{
    viewInfo->NativeStyle = viewData->NativeStyle;
    viewInfo->NativeState = 0;
    if (viewData->NativeStyle) {
        const TcxContainerState state = viewInfo->ContainerState;
        // The first match wins, so a disabled editor that is also read-only gets 4, and a focused
        // one under the mouse gets 5 rather than 2. Without a theme the value stays 0.
        viewInfo->NativeState = !viewData->Enabled                         ? 4
                                : viewData->Properties()->GetReadOnly()    ? 6
                                : viewData->Focused                        ? 5
                                : state.Contains(csHotTrack)               ? 2
                                                                           : 1;
    }
    // Has to be stored before the rectangle below is derived, because e refers to this very field.
    // Bounds of 0, 0, 100, 21 with an extent of 2 on each side give a border rectangle of 2, 2,
    // 98, 19.
    viewInfo->BorderExtent = viewData->GetBorderExtent();
    const RECT& b = viewInfo->Bounds;
    const RECT& e = viewInfo->BorderExtent;
    viewInfo->BorderRect = RECT{b.left + e.left, b.top + e.top, b.right - e.right, b.bottom - e.bottom};
    // Asks the shared function and not the view data's own GetBorderExtent, so this rectangle
    // differs from BorderRect wherever the two give different extents.
    const RECT s = GetEditBorderExtent(viewData);
    viewInfo->ShadowRect = RECT{b.left + s.left, b.top + s.top, b.right - s.right, b.bottom - s.bottom};
    const RECT& c = viewData->ContentOffset;
    // Any content offset at all turns this on; DrawPlainBackground then fills the strip around the
    // border rectangle even when the background itself is not drawn.
    viewInfo->PreviewMode = c.left != 0 || c.top != 0 || c.right != 0 || c.bottom != 0;
    // For a cell editor the border colour is left as it was.
    if (!viewData->IsInplace)
        viewInfo->BorderColor = viewData->GetBorderColor();
    TColor background = hostlib::clWindow, text = hostlib::clWindowText;
    GetEditColorSettings(viewData, background, text);
    viewInfo->TextColor = text;
    viewInfo->SetBackgroundColor(background);
}

// Resets the theme fields first, so a button that has lost its theme falls back to plain drawing.
// The state left at 0 is what the button functions further down test for.
void CalculateEditButtonState(TcxEditButtonViewInfo* viewInfo)
{
    TcxEditButtonViewInfoData& data = viewInfo->Data;
    data.NativePart = data.NativeState = 0;
    data.BackgroundPartiallyTransparent = false;
    if (!data.NativeStyle)
        return;
    HTHEME theme = OpenTheme(ButtonTheme(viewInfo));
    data.NativePart = theme ? 1 : 0;
    if (!data.NativePart)
        return;
    // Indexed by the button state, so the entries must keep the order of that enumeration: the
    // pressed state, index 2, gives theme state 3.
    static const int states[] = {4, 1, 3, 2}; // disabled, normal, pressed, selected
    data.NativeState = states[data.State];
    // DrawCustomEdit reads this to decide whether the buttons may be cut out of the background
    // fill; a partly transparent one needs the background beneath it.
    data.BackgroundPartiallyTransparent = IsThemeBackgroundPartiallyTransparent(theme, 1, data.NativeState) != FALSE;
}

// Picks the width in order of preference: an explicit width, the glyph's width, the caption's
// width, and at last the height of a horizontal scroll bar. It may clear NativeStyle, which
// CalculateEditButtonState reads, so a state worked out earlier would rest on the old flag.
int CalculateEditDefaultButtonWidth(TcxCanvas* canvas, TcxEditButtonViewInfo* viewInfo)
{
    TcxEditButtonViewInfoData& data = viewInfo->Data;
    if (data.NativeStyle)
        data.NativeStyle = AreVisualStylesMustBeUsed(true, ButtonTheme(viewInfo));
    // One entry for each button style, indexed by its value; a new style needs an entry here too.
    // A themed button replaces it by the theme's left and right margins.
    static const int margins[] = {2, 4, 3, 3, 2, 2, 2};
    int m = margins[data.Style];
    if (data.NativeStyle) {
        RECT theme = ThemeContentMargins(canvas, ButtonTheme(viewInfo));
        m = theme.left + theme.right;
    }
    // An explicit width is kept but not below the margins: a width of 1 with margins of 4 gives 4.
    if (viewInfo->Width >= 1)
        return std::max(viewInfo->Width, m);
    // A glyph button without a usable glyph goes on to the scroll bar height at the end.
    if (data.Kind == bkGlyph && VerifyBitmap(viewInfo->Glyph))
        return viewInfo->Glyph->Width() + m;
    const int scrollHeight = GetSystemMetrics(SM_CYHSCROLL);
    // Measured in the font the canvas has at this moment. A caption of 40 pixels with margins of 3
    // needs 46; a short one still gets the scroll bar height.
    if (data.Kind == bkText)
        return std::max(scrollHeight, m + canvas->TextWidth(data.VisibleCaption) + 3);
    return scrollHeight;
}

// Measures the caption and adds padding. The style's font is left selected in the canvas
// afterwards.
void GetCheckBoxContentSize(TcxCanvas* canvas, TcxCustomEditViewData* viewData, const std::string& caption,
                            SIZE& size, bool addWidth, const TcxEditSizeProperties& sizeProperties, bool nativeAware,
                            int textFlags)
{
    canvas->SetFont(viewData->Style()->GetVisibleFont());
    if (caption.empty() || (textFlags & cxtfSingleLine)) {
        // The height comes from a fixed letter, so an empty caption still takes up one line.
        size = SIZE{canvas->TextWidth(caption), canvas->TextHeight("W")};
    } else {
        // Wrapped text needs a width to break at; a negative one means none was given, and 100 is
        // used instead.
        RECT r{0, 0, sizeProperties.Width >= 0 ? sizeProperties.Width : 100, 0};
        canvas->TextExtent(caption, r, textFlags);
        size = SIZE{r.right - r.left, r.bottom - r.top};
    }
    // The condition covers both tests, so 2 applies only to a theme-aware caller whose editor is
    // not themed. A text height of 13 becomes 15 there and 17 otherwise.
    size.cy += nativeAware && !viewData->NativeStyle ? 2 : 4;
    if (addWidth)
        size.cx += nativeAware ? 3 : 4;
}

// ---- painting ----------------------------------------------------------------------

namespace {

// Grows the border rectangle outwards by the border width. Left and top grow in any case, right
// and bottom only with their edge or with fill. From 2, 2, 98, 19 with w = 2 and no right edge,
// the result is 0, 0, 98, 21, or 0, 0, 100, 21 with fill.
RECT FrameRect(TcxCustomEditViewInfo* viewInfo, int w, bool fill)
{
    RECT r = viewInfo->BorderRect;
    const TcxBorders edges = viewInfo->Edges;
    r.left -= w;
    r.top -= w;
    if (edges.Contains(bRight) || fill)
        r.right += w;
    if (edges.Contains(bBottom) || fill)
        r.bottom += w;
    return r;
}

// Draws the shadow first, from a rectangle that leaves out missing right and bottom edges, and
// then the frame over it. With fill set, the line of a missing right or bottom edge falls outside
// the border rectangle and not on the content. Styles not listed get no frame, though a shadow is
// still drawn.
void DrawEditFrame(TcxCanvas* canvas, TcxCustomEditViewInfo* viewInfo)
{
    const int w = GetContainerBorderWidth(viewInfo->GetContainerBorderStyle());
    RECT r = FrameRect(viewInfo, w, false);
    if (viewInfo->Shadow)
        DrawContainerShadow(canvas, r);
    r = FrameRect(viewInfo, w, true);
    const TcxBorders edges = viewInfo->Edges;
    switch (viewInfo->EditBorderStyle) {
    case ebsSingle:
    case ebsThick: canvas->FrameRect(r, viewInfo->BorderColor, w); break;
    case ebsFlat:
        canvas->DrawEdge(r, true, true, edges);
        // The second line of the frame goes one pixel inside the first.
        InflateRect(&r, -1, -1);
        canvas->FrameRect(r, hostlib::clBtnFace);
        break;
    case ebs3D:
        canvas->DrawEdge(r, true, true, edges);
        InflateRect(&r, -1, -1);
        canvas->DrawComplexFrame(r, hostlib::cl3DDkShadow, hostlib::cl3DLight, edges);
        break;
    default: break;
    }
}

// A cell editor has no frame of its own to keep clear of, so its whole bounds are filled;
// elsewhere the fill stops at the border rectangle. Transparent editors are left alone in both
// cases.
void DrawPlainBackground(TcxCanvas* canvas, TcxCustomEditViewInfo* viewInfo, bool drawBackground, HBRUSH brush)
{
    if (viewInfo->IsInplace) {
        if (viewInfo->Transparent)
            return;
        if (drawBackground)
            cxEditFillRect(canvas->Handle(), viewInfo->Bounds, brush);
        else if (viewInfo->PreviewMode)
            InternalFillRect(canvas, viewInfo->Bounds, viewInfo->BorderRect, brush);
    } else if (drawBackground && !viewInfo->Transparent) {
        cxEditFillRect(canvas->Handle(), viewInfo->BorderRect, brush);
    }
}

// The part of the editor the theme must not paint. The combo styles need their own rectangle
// because the client area, and not the theme, tells where the text ends beside the button.
RECT NativeContentRect(TcxCanvas* canvas, TcxCustomEditViewInfo* viewInfo, HTHEME theme,
                       TcxEditBackgroundPaintingStyle style)
{
    RECT c = viewInfo->Bounds;
    switch (style) {
    case bpsSolid: GetThemeBackgroundContentRect(theme, canvas->Handle(), 1, viewInfo->NativeState, &viewInfo->Bounds, &c); break;
    case bpsComboEdit:
        InflateRect(&c, -3, -3);
        c.right = viewInfo->ClientRect.right - 1;
        break;
    case bpsComboListEdit: c = viewInfo->ClientRect; break;
    }
    return c;
}

// Lets the theme paint only the ring around the content, then fills the content with the brush. A
// cell editor, one without a border, or one whose theme cannot be opened just gets a plain fill.
void DrawNativeFrame(TcxCanvas* canvas, TcxCustomEditViewInfo* viewInfo, bool drawBackground,
                     TcxEditBackgroundPaintingStyle style, HBRUSH brush)
{
    HTHEME theme = OpenTheme(totEdit);
    if (viewInfo->IsInplace || viewInfo->EditBorderStyle == ebsNone || !theme) {
        if (!viewInfo->Transparent)
            cxEditFillRect(canvas->Handle(), viewInfo->Bounds, brush);
        return;
    }
    const RECT c = NativeContentRect(canvas, viewInfo, theme, style);
    const int saved = SaveDC(canvas->Handle());
    // Keeps the theme's picture out of the content, so a transparent editor shows what was there
    // before; the saved state brings the clip region back right after.
    canvas->ExcludeClipRect(c);
    DrawThemeBackground(theme, canvas->Handle(), 1, viewInfo->NativeState, &viewInfo->Bounds, nullptr);
    RestoreDC(canvas->Handle(), saved);
    if (viewInfo->Transparent)
        return;
    // When the background is not to be drawn, the strip between border and content would stay
    // unpainted, so it is filled alone; the combo list style skips even that.
    if (!drawBackground && style != bpsComboListEdit)
        InternalFillRect(canvas, viewInfo->BorderRect, c, brush);
    else if (drawBackground)
        cxEditFillRect(canvas->Handle(), c, brush);
}

void DrawButtons(TcxCanvas* canvas, TcxCustomEditViewInfo* viewInfo)
{
    for (int i = 0; i < viewInfo->ButtonCount(); ++i) {
        TcxEditButtonViewInfo* button = viewInfo->ButtonsInfo[static_cast<size_t>(i)].get();
        if (EmptyRect(button->VisibleBounds))
            continue;
        // Set right before painting, since the border functions take the button's background from
        // here.
        button->Data.BackgroundColor = viewInfo->BackgroundColor();
        RECT inside{};
        // A button wholly inside the border rectangle needs no clipping, which spares saving and
        // restoring the device context. One that lies partly or entirely outside is held to its
        // visible part.
        const bool sticksOut = !IntersectRect(&inside, &button->Bounds, &viewInfo->BorderRect) ||
                               !EqualRect(&inside, &button->Bounds);
        const int saved = sticksOut ? SaveDC(canvas->Handle()) : 0;
        if (sticksOut)
            canvas->IntersectClipRect(button->VisibleBounds);
        viewInfo->DrawButton(canvas, i);
        if (sticksOut)
            RestoreDC(canvas->Handle(), saved);
    }
}

// Must name the same styles that DrawEditFrame draws. A shadow counts as a frame for any other
// style, because DrawEditFrame paints it whatever the style.
bool HasFrame(const TcxCustomEditViewInfo* viewInfo)
{
    switch (viewInfo->EditBorderStyle) {
    case ebsSingle:
    case ebsThick:
    case ebsFlat:
    case ebs3D: return true;
    default: return viewInfo->Shadow;
    }
}

// A frameless cell with one opaque button fills the bands around the
// button instead of clipping the button out of one fill: the same pixels
// without a clip region to build and drop per cell.
bool FillAroundButton(TcxCanvas* canvas, TcxCustomEditViewInfo* viewInfo, bool drawBackground, HBRUSH brush)
{
    // Each of these cases either paints more than one plain fill or has more than one gap to
    // leave, so the caller goes the way of the clip region instead.
    if (viewInfo->NativeStyle || !viewInfo->IsInplace || viewInfo->Transparent || !drawBackground ||
        viewInfo->ButtonCount() != 1 || HasFrame(viewInfo))
        return false;
    const RECT& b = viewInfo->Bounds;
    const RECT& v = viewInfo->ButtonsInfo[0]->VisibleBounds;
    if (IsRectEmpty(&b) || IsRectEmpty(&v))
        return false;
    // Clamping keeps the bands inside the bounds, and bottom starts from top so their height
    // cannot turn negative. For bounds of 0, 0, 100, 20 and a button at 83, 2, 98, 18 the bands
    // are two rows of 2 pixels above and below, 0 to 83 on the left and 98 to 100 on the right.
    const LONG top = std::clamp(v.top, b.top, b.bottom), bottom = std::clamp(v.bottom, top, b.bottom);
    const RECT bands[] = {{b.left, b.top, b.right, top},
                          {b.left, bottom, b.right, b.bottom},
                          {b.left, top, std::min(v.left, b.right), bottom},
                          {std::max(v.right, b.left), top, b.right, bottom}};
    for (const RECT& r : bands)
        if (!IsRectEmpty(&r))
            cxEditFillRect(canvas->Handle(), r, brush);
    return true;
}

} // namespace

// Paints everything behind the buttons first and the buttons last. Opaque buttons are cut out of
// the background so that their area is not painted twice, which would flicker.
void DrawCustomEdit(TcxCanvas* canvas, TcxCustomEditViewInfo* viewInfo, bool drawBackground,
                    TcxEditBackgroundPaintingStyle backgroundPaintingStyle)
{
    HBRUSH brush = GetSolidBrush(viewInfo->BackgroundColor());
    // The first button answers for all of them.
    const bool clipButtons =
        viewInfo->ButtonCount() > 0 && !viewInfo->ButtonsInfo[0]->Data.BackgroundPartiallyTransparent;
    if (clipButtons && FillAroundButton(canvas, viewInfo, drawBackground, brush))
        return DrawButtons(canvas, viewInfo);
    const int saved = clipButtons ? SaveDC(canvas->Handle()) : 0;
    if (clipButtons)
        for (const auto& button : viewInfo->ButtonsInfo)
            canvas->ExcludeClipRect(button->VisibleBounds);
    if (viewInfo->NativeStyle) {
        DrawNativeFrame(canvas, viewInfo, drawBackground, backgroundPaintingStyle, brush);
    } else {
        DrawEditFrame(canvas, viewInfo);
        DrawPlainBackground(canvas, viewInfo, drawBackground, brush);
    }
    // Must come before the buttons are drawn, or the clip region would still shut out the very
    // areas they paint.
    if (clipButtons)
        RestoreDC(canvas->Handle(), saved);
    DrawButtons(canvas, viewInfo);
}

void DrawEditButton(TcxCanvas* canvas, TcxCustomEditViewInfo* viewInfo, int buttonVisibleIndex)
{
    TcxEditButtonViewInfo* button = viewInfo->ButtonsInfo[static_cast<size_t>(buttonVisibleIndex)].get();
    TcxEditButtonStyle style = button->Data.Style;
    const TcxEditButtonState state = button->Data.State;
    // A simple button without a theme takes on the flat border while pressed or selected, so its
    // state can be seen.
    if (button->Data.NativeState == 0 && style == btsSimple && (state == ebsPressed || state == ebsSelected))
        style = btsFlat;
    // A copy, because drawing the border shrinks the rectangle it is given, and Bounds must stay
    // for the next painting.
    RECT r = button->Bounds;
    viewInfo->DrawButtonBorder(canvas, buttonVisibleIndex, style, r);
}

namespace {

// What a border function hands on to the content: the colour to fill with and the one to draw in.
struct ButtonColors {
    TColor background;
    TColor foreground;
};

void Shrink(RECT& r) { InflateRect(&r, -1, -1); }

// Both states draw two frames and shrink the rectangle by two pixels a side, so the content area
// stays the same when the button is pressed.
ButtonColors Draw3DBorder(TcxCanvas* canvas, TcxEditButtonViewInfo* b, RECT& r, TColor face)
{
    if (b->Data.State == ebsPressed) {
        canvas->FrameRect(r, hostlib::clBtnShadow);
        Shrink(r);
        canvas->FrameRect(r, face);
    } else {
        canvas->DrawComplexFrame(r, hostlib::cl3DLight, hostlib::cl3DDkShadow);
        Shrink(r);
        canvas->DrawComplexFrame(r, hostlib::clBtnHighlight, hostlib::clBtnShadow);
    }
    Shrink(r);
    return {face, hostlib::clBtnText};
}

// Puts one column of face colour at the left edge, then a frame whose light and dark sides swap
// when pressed. A rectangle of 0, 0, 17, 20 comes out as 2, 1, 16, 19.
ButtonColors DrawFlatBorder(TcxCanvas* canvas, TcxEditButtonViewInfo* b, RECT& r, TColor face)
{
    FillRect(canvas, RECT{r.left, r.top, r.left + 1, r.bottom}, face);
    r.left += 1;
    const bool pressed = b->Data.State == ebsPressed;
    canvas->DrawComplexFrame(r, pressed ? hostlib::clBtnShadow : hostlib::clBtnHighlight,
                             pressed ? hostlib::clBtnHighlight : hostlib::clBtnShadow);
    Shrink(r);
    return {face, hostlib::clBtnText};
}

ButtonColors DrawSimpleBorder(TcxCanvas* canvas, TcxCustomEditViewInfo* viewInfo, TcxEditButtonViewInfo* b, RECT& r)
{
    const TColor background = b->Data.BackgroundColor;
    if (!viewInfo->Transparent) {
        canvas->FrameRect(r, background);
        Shrink(r);
    }
    // An opaque button in a transparent editor has no editor background to blend into, so its left
    // column takes the button's own face colour.
    const TColor line = viewInfo->Transparent && !b->Data.Transparent ? hostlib::clBtnFace : background;
    FillRect(canvas, RECT{r.left, r.top, r.left + 1, r.bottom}, line);
    r.left += 1;
    return {b->Data.Transparent ? background : hostlib::clBtnFace, hostlib::clBtnText};
}

// Neighbouring buttons share one line: only the button next to the text is framed on all sides,
// the others leave out the side facing the text because the neighbour there draws it.
ButtonColors DrawHotFlatBorder(TcxCanvas* canvas, TcxEditButtonViewInfo* b, RECT& r)
{
    const TcxEditButtonViewInfoData& d = b->Data;
    const bool inner = (d.LeftAlignment && d.Rightmost) || (!d.LeftAlignment && d.Leftmost);
    TcxBorders sides = cxBordersAll;
    if (!inner)
        sides.Exclude(d.LeftAlignment ? bRight : bLeft);
    canvas->FrameRect(r, hostlib::clBtnShadow, 1, sides);
    // Gives up a pixel only where a line was drawn: without the left side, 0, 0, 17, 20 becomes 0,
    // 1, 16, 19.
    r = RECT{r.left + (sides.Contains(bLeft) ? 1 : 0), r.top + 1, r.right - (sides.Contains(bRight) ? 1 : 0),
             r.bottom - 1};
    switch (d.State) {
    case ebsPressed: return {hostlib::clBtnText, hostlib::clWindow};
    case ebsSelected:
        return d.Transparent ? ButtonColors{d.BackgroundColor, hostlib::clBtnShadow}
                             : ButtonColors{hostlib::clBtnShadow, hostlib::clWindow};
    default: return {hostlib::clBtnFace, hostlib::clBtnText};
    }
}

// Quiet buttons and those in cells get a full frame, in the background colour or the highlight;
// other highlighted buttons get vertical separators only and keep their full height. In a
// transparent editor the full frame is left out and the rectangle does not shrink.
ButtonColors DrawUltraFlatBorder(TcxCanvas* canvas, TcxCustomEditViewInfo* viewInfo, TcxEditButtonViewInfo* b,
                                 RECT& r, bool office)
{
    const TcxEditButtonViewInfoData& d = b->Data;
    const TColor highlight = GetEditBorderHighlightColor(office);
    const bool quiet = d.State == ebsDisabled || d.State == ebsNormal;
    if (quiet || d.IsInplace) {
        if (!viewInfo->Transparent) {
            canvas->FrameRect(r, quiet ? d.BackgroundColor : highlight);
            Shrink(r);
        }
    } else {
        // Separators: on the side facing the text, and outside unless outermost.
        const bool left = d.LeftAlignment;
        const bool outer = left ? !d.Leftmost : !d.Rightmost;
        TcxBorders sides{left ? bRight : bLeft};
        if (outer)
            sides.Include(left ? bLeft : bRight);
        canvas->FrameRect(r, highlight, 1, sides);
        r.left += sides.Contains(bLeft) ? 1 : 0;
        r.right -= sides.Contains(bRight) ? 1 : 0;
    }
    // A transparent button shows the editor's background in every state, so only its frame tells
    // that it is hot or pressed.
    if (d.Transparent)
        return {d.BackgroundColor, hostlib::clBtnText};
    switch (d.State) {
    case ebsPressed:
    case ebsSelected: return {GetEditButtonHighlightColor(d.State == ebsPressed, office), hostlib::clBtnText};
    case ebsNormal: return {office ? dxOffice11DockColor1 : hostlib::clBtnFace, hostlib::clBtnText};
    default: return {hostlib::clBtnFace, hostlib::clBtnText};
    }
}

void DrawThemedButtonBorder(TcxCanvas* canvas, TcxCustomEditViewInfo* viewInfo, int index, RECT& r)
{
    TcxEditButtonViewInfo* b = viewInfo->ButtonsInfo[static_cast<size_t>(index)].get();
    HTHEME theme = OpenTheme(ButtonTheme(b));
    DrawThemeBackground(theme, canvas->Handle(), 1, b->Data.NativeState, &r, nullptr);
    // The theme's drop-down button includes its arrow, so no content follows and the rectangle
    // keeps its size.
    if (b->Data.ComboBoxStyle)
        return;
    // The call needs the outer rectangle as input, so the result goes to a second one before it
    // replaces r.
    RECT content = r;
    GetThemeBackgroundContentRect(theme, canvas->Handle(), 1, b->Data.NativeState, &r, &content);
    r = content;
    viewInfo->DrawButtonContent(canvas, index, r, b->Data.BackgroundColor, hostlib::clBtnText);
}

} // namespace

// Draws the border for the style, then passes the shrunken rectangle and the border's colours on
// to the content, which is why the content comes last. Rect is changed for the caller as well. A
// themed button ignores the style altogether.
void DrawEditButtonBorder(TcxCanvas* canvas, TcxCustomEditViewInfo* viewInfo, int buttonVisibleIndex,
                          TcxEditButtonStyle buttonStyle, RECT& rect)
{
    TcxEditButtonViewInfo* b = viewInfo->ButtonsInfo[static_cast<size_t>(buttonVisibleIndex)].get();
    if (b->Data.NativeState != 0) {
        DrawThemedButtonBorder(canvas, viewInfo, buttonVisibleIndex, rect);
        return;
    }
    const TColor face = b->Data.Transparent ? b->Data.BackgroundColor : hostlib::clBtnFace;
    // Stays in force for a style without a border; its content then fills the whole rectangle.
    ButtonColors colors{face, hostlib::clBtnText};
    switch (buttonStyle) {
    case bts3D: colors = Draw3DBorder(canvas, b, rect, face); break;
    case btsFlat: colors = DrawFlatBorder(canvas, b, rect, face); break;
    case btsSimple: colors = DrawSimpleBorder(canvas, viewInfo, b, rect); break;
    case btsHotFlat: colors = DrawHotFlatBorder(canvas, b, rect); break;
    case btsUltraFlat:
    case btsOffice11: colors = DrawUltraFlatBorder(canvas, viewInfo, b, rect, buttonStyle == btsOffice11); break;
    default: break;
    }
    viewInfo->DrawButtonContent(canvas, buttonVisibleIndex, rect, colors.background, colors.foreground);
}

namespace {

// Centres three square dots with gaps of 2 pixels, 3 * side + 4 in all. In a rectangle 13 wide the
// dots are 2 pixels, the total is 10, and they start 1, 5 and 9 pixels from its left.
void DrawEllipsis(TcxCanvas* canvas, const TcxEditButtonViewInfo* b, const RECT& r, TColor color)
{
    const int side = r.right - r.left > 11 ? 2 : 1;
    const int shift = b->Data.State == ebsPressed ? 1 : 0;
    const int x = r.left + (r.right - r.left - (3 * side + 4)) / 2 + shift;
    const int y = r.top + (r.bottom - r.top - side) / 2 + shift;
    auto dots = [&](int dx, TColor c) {
        for (int i = 0; i < 3; ++i)
            FillRect(canvas, RECT{x + dx + i * (side + 2), y + dx, x + dx + i * (side + 2) + side, y + dx + side}, c);
    };
    if (b->Data.State == ebsDisabled) {
        // The light copy lies one pixel right and down and is drawn first, so the dark one covers
        // it and the dots look engraved.
        dots(1, hostlib::clBtnHighlight);
        dots(0, hostlib::clBtnShadow);
    } else {
        dots(0, color);
    }
}

TcxLookAndFeelKind KindOfButtonStyle(TcxEditButtonStyle style)
{
    switch (style) {
    case btsFlat: return lfFlat;
    case btsUltraFlat: return lfUltraFlat;
    case btsOffice11: return lfOffice11;
    default: return lfStandard;
    }
}

// Gives the painter a rectangle as wide as the whole button, not just the content, centred on the
// content. With a button of 17 and a content from 2 to 16 the remainder is -3, halved towards zero
// to -1, so the arrow's rectangle runs from 1 to 18. The painter follows the button style and is
// not the native one.
void DrawDownArrow(TcxCanvas* canvas, const TcxEditButtonViewInfo* b, const RECT& r, TColor color)
{
    const TcxEditButtonViewInfoData& d = b->Data;
    int width = b->Bounds.right - b->Bounds.left;
    if (d.Style == btsHotFlat)
        width -= (d.Leftmost ? 1 : 0) + (d.Rightmost ? 1 : 0);
    const bool pressed = d.State == ebsPressed;
    const int remainder = (r.right - r.left) - width;
    RECT arrow{r.left + (remainder + (pressed ? 1 : 0)) / 2, r.top, 0, r.bottom};
    arrow.right = arrow.left + width;
    if (pressed)
        OffsetRect(&arrow, 1, 1);
    TcxCustomLookAndFeelPainterClass painter = GetPainterClass(false, KindOfButtonStyle(d.Style));
    if (d.State == ebsDisabled) {
        RECT shifted = arrow;
        OffsetRect(&shifted, 1, 1);
        painter->DrawArrow(canvas, shifted, adDown, hostlib::clBtnHighlight);
        painter->DrawArrow(canvas, arrow, adDown, hostlib::clBtnShadow);
    } else {
        painter->DrawArrow(canvas, arrow, adDown, color);
    }
}

void DrawGlyphContent(TcxCanvas* canvas, const TcxEditButtonViewInfo* b, const RECT& r, TColor background)
{
    hostlib::TBitmap* glyph = b->Glyph;
    const bool pressed = b->Data.State == ebsPressed;
    // The extra pixel is added before halving, so a pressed glyph moves only when the spare room
    // is odd: 5 goes from 2 to 3, while 4 stays at 2.
    const int x = r.left + (r.right - r.left - glyph->Width() + (pressed ? 1 : 0)) / 2;
    const int y = r.top + (r.bottom - r.top - glyph->Height() + (pressed ? 1 : 0)) / 2;
    const int saved = SaveDC(canvas->Handle());
    // A glyph larger than the content gets a negative offset and would otherwise spill over the
    // border.
    canvas->IntersectClipRect(r);
    if (b->Data.NativeState == 0)
        FillRect(canvas, r, background);
    // On a themed button the theme has already painted the background, so no colour is passed and
    // the glyph goes over it.
    DrawGlyph(canvas, x, y, glyph, b->Data.State != ebsDisabled, b->Data.NativeState == 0 ? background : hostlib::clNone);
    RestoreDC(canvas->Handle(), saved);
}

void DrawTextContent(TcxCanvas* canvas, TcxCustomEditViewInfo* viewInfo, const TcxEditButtonViewInfo* b, RECT r,
                     TColor foreground)
{
    const TcxEditButtonViewInfoData& d = b->Data;
    r = RECT{r.left + 1, r.top + (d.IsInplace ? -1 : 1), r.right - 1, r.bottom - 1};
    if (d.State == ebsPressed)
        OffsetRect(&r, 1, 1);
    if (viewInfo->Font)
        canvas->SetFont(viewInfo->Font);
    // Keeps the text from painting a box of the brush colour behind itself, which would spoil the
    // fill or the engraved copy below.
    canvas->Brush()->SetStyle(hostlib::bsClear);
    const int flags = cxtfSingleLine | cxtfHCenter | cxtfVCenter | cxtfShowPrefix | cxtfEndEllipsis;
    auto draw = [&](const RECT& at, TColor color) {
        canvas->Font()->SetColor(color);
        canvas->DrawTexT(d.Caption, at, flags);
    };
    if (d.State == ebsDisabled) {
        RECT shifted = r;
        OffsetRect(&shifted, 1, 1);
        draw(shifted, hostlib::clBtnHighlight);
        draw(r, hostlib::clBtnShadow);
        return;
    }
    // The hot flat border changes the background in these two states and supplies a colour that
    // fits it. Elsewhere the border's foreground is ignored in favour of the button's text colour,
    // where clDefault stands for the editor's.
    if (d.Style == btsHotFlat && (d.State == ebsPressed || d.State == ebsSelected))
        draw(r, foreground);
    else
        draw(r, d.TextColor == hostlib::clDefault ? viewInfo->TextColor : d.TextColor);
}

} // namespace

void DrawEditButtonContent(TcxCanvas* canvas, TcxCustomEditViewInfo* viewInfo, int buttonVisibleIndex,
                           const RECT& contentRect, TColor backgroundColor, TColor foregroundColor)
{
    if (EmptyRect(contentRect))
        return;
    TcxEditButtonViewInfo* b = viewInfo->ButtonsInfo[static_cast<size_t>(buttonVisibleIndex)].get();
    const bool usableGlyph = b->Data.Kind == bkGlyph && VerifyBitmap(b->Glyph);
    // A themed background is already there, and DrawGlyphContent does its own fill, so the fill is
    // left to this line only for the remaining cases, among them a glyph button without a usable
    // glyph.
    if (b->Data.NativeState == 0 && !usableGlyph)
        FillRect(canvas, contentRect, backgroundColor);
    switch (b->Data.Kind) {
    case bkEllipsis: DrawEllipsis(canvas, b, contentRect, foregroundColor); break;
    case bkDown: DrawDownArrow(canvas, b, contentRect, foregroundColor); break;
    case bkGlyph:
        if (usableGlyph)
            DrawGlyphContent(canvas, b, contentRect, backgroundColor);
        break;
    case bkText: DrawTextContent(canvas, viewInfo, b, contentRect, foregroundColor); break;
    }
}

// Answers a newly allocated region that the caller must free. It is the button's bounds, narrowed
// to the theme's outline for a themed button; when the theme gives no outline the bounds stand.
TcxRegion* GetEditButtonRegion(TcxCanvas* canvas, TcxEditButtonViewInfo* viewInfo)
{
    auto* region = new TcxRegion(viewInfo->Bounds);
    if (viewInfo->Data.NativeState == 0)
        return region;
    HRGN themeRegion = nullptr;
    HTHEME theme = OpenTheme(ButtonTheme(viewInfo));
    if (GetThemeBackgroundRegion(theme, canvas->Handle(), viewInfo->Data.NativePart, viewInfo->Data.NativeState,
                                 &viewInfo->Bounds, &themeRegion) == 0 &&
        themeRegion)
        region->Combine(new TcxRegion(themeRegion), roIntersect);
    return region;
}
