/*
 * Supplies the text, bitmap, region, clipping and colour helpers that controls paint with, layered
 * over a wrapped canvas and raw GDI calls. Drawing methods set brush, pen or font state on the
 * wrapped canvas and then draw, and many leave that state changed, so a caller sets what it needs
 * before each step. Where GDI is called directly on the handle, the canvas state is first brought
 * into the device context through RequiredState. Text drawing and measuring share one flag
 * translation, so what is measured matches what is drawn. Region objects own their GDI handle, and
 * arguments marked for destruction are freed by the method that receives them.
 */
#include "components/foundation/cxGraphics.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>

#include "platform/graphics/winuserdraw.h"
#include "platform/system/muldiv.h"
#include "platform/windows/winuser.h"

using namespace hostlib;

const TEnumInfo& EnumTypeInfo(TcxBorder*)
{
    // Built on the first call and shared by later ones. The names run left, top, right, bottom,
    // the same order DrawComplexFrame uses for its strips.
    static const TEnumInfo info{"TcxBorder", {"bLeft", "bTop", "bRight", "bBottom"}, 0};
    return info;
}

UINT cxFlagsToDTFlags(int flags)
{
    // cxtfLeft and cxtfTop have no entry because DT_LEFT and DT_TOP are zero, so they are simply
    // the result when no other alignment bit is set.
    static constexpr std::pair<int, UINT> kMap[] = {
        {cxtfRight, DT_RIGHT},           {cxtfHCenter, DT_CENTER},         {cxtfBottom, DT_BOTTOM},
        {cxtfVCenter, DT_VCENTER},       {cxtfSingleLine, DT_SINGLELINE},  {cxtfNoClip, DT_NOCLIP},
        {cxtfExpandTabs, DT_EXPANDTABS}, {cxtfEndEllipsis, DT_END_ELLIPSIS}, {cxtfCalcOnly, DT_CALCRECT},
        {cxtfPathEllipsis, DT_PATH_ELLIPSIS},
    };
    // The prefix flag works in reverse: GDI treats "&" as a hot-key marker unless told not to,
    // while callers here must ask for it. For example, cxtfRight with cxtfSingleLine gives
    // DT_NOPREFIX, DT_RIGHT and DT_SINGLELINE.
    UINT result = (flags & cxtfShowPrefix) ? 0 : DT_NOPREFIX;
    for (auto [flag, dt] : kMap)
        if (flags & flag) result |= dt;
    // DT_EDITCONTROL goes along with word wrapping so that a word wider than the rectangle is
    // broken too, instead of running past the edge.
    if (flags & cxtfWordBreak) result |= DT_WORDBREAK | DT_EDITCONTROL;
    return result;
}

namespace {

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }
// Inverted rectangles count as empty too, so callers that test this never see a negative width or
// height.
bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
void Move(RECT& r, int dx, int dy) { OffsetRect(&r, dx, dy); }

// Floor division, so tiles line up left of and above the origin too.
int FloorDiv(int a, int b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

// The pixels of a bitmap as 32-bit top-down rows (0x00RRGGBB).
std::vector<std::uint32_t> ReadPixels(TBitmap* bitmap)
{
    const TPixelFormat format = bitmap->PixelFormat();
    // Forcing 32 bits makes each row exactly width * 4 bytes with no padding, which the memcpy
    // below depends on. The former format is put back before returning.
    bitmap->SetPixelFormat(pf32bit);
    // Widened before multiplying, so the product is not computed in int.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(bitmap->Width()) * bitmap->Height());
    for (int y = 0; y < bitmap->Height(); ++y)
        std::memcpy(&pixels[static_cast<std::size_t>(y) * bitmap->Width()], bitmap->ScanLine(y),
                    static_cast<std::size_t>(bitmap->Width()) * 4);
    bitmap->SetPixelFormat(format);
    return pixels;
}

void WritePixels(TBitmap* bitmap, int width, int height, const std::vector<std::uint32_t>& pixels)
{
    const TPixelFormat format = bitmap->PixelFormat();
    bitmap->SetPixelFormat(pf32bit);
    // Quarter turns swap the sides, so the bitmap may need a new shape. Height drops to zero
    // first, so the new width is never combined with the old height.
    if (width != bitmap->Width() || height != bitmap->Height()) {
        bitmap->SetHeight(0);
        bitmap->SetWidth(width);
        bitmap->SetHeight(height);
    }
    for (int y = 0; y < height; ++y)
        std::memcpy(bitmap->ScanLine(y), &pixels[static_cast<std::size_t>(y) * width], static_cast<std::size_t>(width) * 4);
    bitmap->SetPixelFormat(format);
}

// Restores the brush style and font colour of a canvas on leaving a scope.
class TextStateGuard {
public:
    // Create the guard before changing the brush style or font colour, since it records whatever
    // is current at that moment. The canvas must outlive it.
    explicit TextStateGuard(TCanvas* canvas)
        : canvas_(canvas), style_(canvas->Brush()->Style()), color_(canvas->Font()->Color()) {}
    ~TextStateGuard()
    {
        if (canvas_->Brush()->Style() != style_) canvas_->Brush()->SetStyle(style_);
        canvas_->Font()->SetColor(color_);
    }
    TextStateGuard(const TextStateGuard&) = delete;
    TextStateGuard& operator=(const TextStateGuard&) = delete;

private:
    TCanvas* canvas_;
    TBrushStyle style_;
    TColor color_;
};

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

// Hot-key markers out: "&&" stays one "&", a lone "&" goes.
std::string StripPrefixes(const std::string& text)
{
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Steps onto the character after the marker and appends it untested, which is how the
        // second "&" of a pair survives. "&Save && Exit" becomes "Save & Exit", and a marker at
        // the very end is dropped.
        if (text[i] == '&' && i + 1 < text.size()) ++i;
        else if (text[i] == '&') continue;
        result += text[i];
    }
    return result;
}

}  // namespace

// ---- TcxRegion ---------------------------------------------------------------------

TClass TcxRegion::StaticClass() { return DefineClass<TcxRegion, TObject>("TcxRegion"); }

TcxRegion::TcxRegion(const RECT& rect) : handle_(CreateRectRgnIndirect(&rect)) {}

// Clearing the handle after deletion makes a second call harmless.
void TcxRegion::DestroyHandle()
{
    if (handle_) DeleteObject(handle_);
    handle_ = nullptr;
}

bool TcxRegion::IsEmpty() const
{
    RECT box{};
    return GetRgnBox(handle_, &box) == NULLREGION;
}

bool TcxRegion::IsEqual(const TcxRegion* region) const
{
    // Two empty regions are equal wherever they came from, and a null argument is unequal to
    // everything. Other cases go to the handle overload.
    return region && ((IsEmpty() && region->IsEmpty()) || IsEqual(region->Handle()));
}

bool TcxRegion::IsEqual(HRGN region) const { return EqualRgn(handle_, region) != FALSE; }
void TcxRegion::Offset(int dx, int dy) { OffsetRgn(handle_, dx, dy); }
bool TcxRegion::PtInRegion(int x, int y) const { return ::PtInRegion(handle_, x, y) != FALSE; }
bool TcxRegion::RectInRegion(const RECT& rect) const { return ::RectInRegion(handle_, &rect) != FALSE; }

void TcxRegion::Combine(TcxRegion* region, TcxRegionOperation operation, bool destroyRegion)
{
    // Indexed by the operation value, so the entries must stay in the order of the
    // TcxRegionOperation enumerators.
    static constexpr int kModes[] = {RGN_COPY, RGN_OR, RGN_DIFF, RGN_AND};
    // A copy takes just one source, so roSet passes the argument alone, while the other modes read
    // this region as first operand and write the result back into it. The argument's shape is not
    // altered.
    if (operation == roSet) CombineRgn(handle_, region->Handle(), nullptr, RGN_COPY);
    else CombineRgn(handle_, handle_, region->Handle(), kModes[operation]);
    if (destroyRegion) region->Free();
}

// ---- TcxCanvas -----------------------------------------------------------------------

TClass TcxCanvas::StaticClass() { return DefineClass<TcxCanvas, TObject>("TcxCanvas"); }

POINT TcxCanvas::WindowOrg() const
{
    POINT origin{};
    GetWindowOrgEx(Handle(), &origin);
    return origin;
}

void TcxCanvas::SetWindowOrg(const POINT& origin) { SetWindowOrgEx(Handle(), origin.x, origin.y, nullptr); }

void TcxCanvas::SetBrushColor(TColor value)
{
    if (Brush()->Color() != value) Brush()->SetColor(value);
}

void TcxCanvas::FillPolygon(const std::vector<POINT>& points, TColor color)
{
    // Polygon outlines with the pen and fills with the brush. Giving both the same colour makes
    // the outline part of the solid shape.
    Pen()->SetStyle(psSolid);
    Pen()->SetWidth(1);
    Pen()->SetColor(color);
    Brush()->SetStyle(bsSolid);
    SetBrushColor(color);
    Polygon(points);
}

void TcxCanvas::AssignParams(const TcxViewParams& params)
{
    SetBrushColor(params.Color);
    // The font is assigned before the text colour, because assigning it afterwards would replace
    // the colour just set. Without a font in the parameters, the current one is kept and only
    // recoloured.
    if (params.Font) SetFont(params.Font);
    Font()->SetColor(params.TextColor);
}

void TcxCanvas::FillRect(const RECT& rect, TBitmap* bitmap)
{
    if (IsEmpty(rect)) return;
    // Without a usable bitmap the area is filled with the current brush, so set the brush colour
    // before calling.
    if (!bitmap || bitmap->Empty()) {
        canvas_->FillRect(rect);
        return;
    }
    const int w = bitmap->Width();
    const int h = bitmap->Height();
    // Tiles are anchored at the coordinate origin, not at the rectangle's corner, so neighbouring
    // fills join without a seam. The right and bottom edges are exclusive, hence the - 1: with
    // right = 16 and w = 8 the last column is 1, not 2.
    const int lastColumn = FloorDiv(rect.right - 1, w);
    const int lastRow = FloorDiv(rect.bottom - 1, h);
    for (int row = FloorDiv(rect.top, h); row <= lastRow; ++row)
        for (int column = FloorDiv(rect.left, w); column <= lastColumn; ++column) {
            // Each tile is cut to the rectangle, and the surviving part is moved back into bitmap
            // coordinates. With w = 8 and rect.left = -5 the first column is -1, its cell spans -8
            // to 0, dest spans -5 to 0 and source 3 to 8.
            const RECT cell{column * w, row * h, column * w + w, row * h + h};
            RECT dest{};
            if (!IntersectRect(&dest, &cell, &rect)) continue;
            RECT source = dest;
            Move(source, -column * w, -row * h);
            canvas_->CopyRect(dest, bitmap->Canvas(), source);
        }
}

void TcxCanvas::FillRect(const RECT& rect, const TcxViewParams& params, TcxBorders borders, TColor borderColor,
                         int lineWidth)
{
    // The frame uses the brush for its own colour, so the fill colour is set only after it. The
    // interior shrinks just on the sides that have a border; the other sides are filled up to the
    // edge. A non-empty bitmap is tiled in place of the colour.
    FrameRect(rect, borderColor, lineWidth, borders);
    RECT inner = rect;
    if (borders.Contains(bLeft)) inner.left += lineWidth;
    if (borders.Contains(bTop)) inner.top += lineWidth;
    if (borders.Contains(bRight)) inner.right -= lineWidth;
    if (borders.Contains(bBottom)) inner.bottom -= lineWidth;
    SetBrushColor(params.Color);
    FillRect(inner, params.Bitmap);
}

void TcxCanvas::FrameRect(const RECT& rect, TColor color, int lineWidth, TcxBorders borders)
{
    if (IsEmpty(rect)) return;
    // clDefault means draw with whatever colour the brush already has.
    if (color != clDefault) SetBrushColor(color);
    // A whole one-pixel frame is one drawing call instead of four strips.
    if (lineWidth == 1 && borders == cxBordersAll) {
        if (canvas_->Brush()->Style() != bsClear) canvas_->FrameRect(rect);
        return;
    }
    const auto& r = rect;
    // Each strip is clamped to the opposite edge, so a line wider than the rectangle stays inside
    // it. A width of 5 on a rectangle 3 pixels wide fills just those 3.
    if (borders.Contains(bLeft)) canvas_->FillRect(RECT{r.left, r.top, std::min(r.left + lineWidth, r.right), r.bottom});
    if (borders.Contains(bRight)) canvas_->FillRect(RECT{std::max(r.right - lineWidth, r.left), r.top, r.right, r.bottom});
    if (borders.Contains(bTop)) canvas_->FillRect(RECT{r.left, r.top, r.right, std::min(r.top + lineWidth, r.bottom)});
    if (borders.Contains(bBottom)) canvas_->FillRect(RECT{r.left, std::max(r.bottom - lineWidth, r.top), r.right, r.bottom});
}

void TcxCanvas::DrawComplexFrame(const RECT& rect, TColor leftTopColor, TColor rightBottomColor, TcxBorders borders,
                                 int lineWidth)
{
    const auto& r = rect;
    // Indexed by the TcxBorder value, so the strips must stay in the order left, top, right,
    // bottom.
    const RECT strips[] = {
        {r.left, r.top, r.left + lineWidth, r.bottom},
        {r.left, r.top, r.right, r.top + lineWidth},
        {r.right - lineWidth, r.top, r.right, r.bottom},
        {r.left, r.bottom - lineWidth, r.right, r.bottom},
    };
    // Strips overlap at the corners and the later one wins. With all four sides on, the top-right
    // and bottom-left corners therefore take rightBottomColor.
    for (TcxBorder side : {bLeft, bTop, bRight, bBottom}) {
        if (!borders.Contains(side)) continue;
        SetBrushColor(side == bLeft || side == bTop ? leftTopColor : rightBottomColor);
        canvas_->FillRect(strips[side]);
    }
}

void TcxCanvas::DrawEdge(const RECT& rect, bool sunken, bool outer, TcxBorders borders)
{
    struct Pair {
        TColor leftTop, rightBottom;
    };
    // Entry 0 is the inner edge and entry 1 the outer one. A full two-pixel border takes two
    // calls, the inner one on a rectangle reduced by one pixel.
    static constexpr Pair kRaised[] = {{clBtnHighlight, clBtnShadow}, {cl3DLight, cl3DDkShadow}};
    static constexpr Pair kSunken[] = {{cl3DDkShadow, cl3DLight}, {clBtnShadow, clBtnHighlight}};
    const Pair& pair = (sunken ? kSunken : kRaised)[outer ? 1 : 0];
    DrawComplexFrame(rect, pair.leftTop, pair.rightBottom, borders, 1);
}

void TcxCanvas::DrawFocusRect(const RECT& rect)
{
    // A focus rectangle is drawn by exclusive-or, so the result depends on the colours in the
    // device context. Fixing them at white and black keeps it uniform, and drawing the same
    // rectangle again removes it. Both colours remain set on return.
    SetBrushColor(clWhite);
    Font()->SetColor(clBlack);
    canvas_->RequiredState(true, false, true);
    canvas_->DrawFocusRect(rect);
}

void TcxCanvas::InvertRect(const RECT& rect)
{
    // DSTINVERT negates the destination and ignores the source, which is why the canvas can be
    // copied onto itself. Inverting the same area twice restores it. The copy mode is SRCCOPY
    // afterwards, whatever it was before.
    SetCopyMode(DSTINVERT);
    canvas_->CopyRect(rect, canvas_, rect);
    SetCopyMode(SRCCOPY);
}

void TcxCanvas::InvertFrame(const RECT& rect, int width)
{
    const auto& r = rect;
    InvertRect(RECT{r.left, r.top, r.left + width, r.bottom});
    InvertRect(RECT{r.right - width, r.top, r.right, r.bottom});
    // The horizontal strips start and end inside the vertical ones. If they overlapped, the
    // corners would be inverted twice and look untouched.
    InvertRect(RECT{r.left + width, r.top, r.right - width, r.top + width});
    InvertRect(RECT{r.left + width, r.bottom - width, r.right - width, r.bottom});
}

// An enabled glyph goes through BrushCopy, which replaces its transparent colour with the brush. A
// disabled one goes through a temporary one-image list, whose disabled drawing produces the greyed
// look. In both cases clNone as the background leaves what is already on the canvas showing
// through.
void TcxCanvas::DrawGlyph(int x, int y, TBitmap* glyph, bool enabled, TColor backgroundColor)
{
    const int w = glyph->Width();
    const int h = glyph->Height();
    if (enabled) {
        // Just the brush style is saved and put back; a background colour set here stays on the
        // brush.
        const TBrushStyle style = Brush()->Style();
        if (backgroundColor == clNone) {
            Brush()->SetStyle(bsClear);
        } else {
            SetBrushColor(backgroundColor);
            Brush()->SetStyle(bsSolid);
        }
        canvas_->BrushCopy(RECT{x, y, x + w, y + h}, glyph, RECT{0, 0, w, h}, glyph->TransparentColor());
        Brush()->SetStyle(style);
        return;
    }
    auto images = MakeObject<TCustomImageList>(nullptr);
    images->SetSize(w, h);
    images->AddMasked(glyph, glyph->TransparentMode() == tmFixed ? glyph->TransparentColor() : clDefault);
    if (backgroundColor == clNone) {
        images->Draw(canvas_, x, y, 0, false);
        return;
    }
    // The background and the greyed glyph are put together off screen, then copied as one opaque
    // block.
    auto back = MakeObject<TBitmap>();
    back->SetSize(w, h);
    back->Canvas()->Brush()->SetColor(backgroundColor);
    back->Canvas()->FillRect(RECT{0, 0, w, h});
    images->Draw(back->Canvas(), 0, 0, 0, false);
    canvas_->Draw(x, y, back.get());
}

void TcxCanvas::DrawImage(TCustomImageList* images, int x, int y, int index, bool enabled)
{
    // A null list or an index out of range, such as -1 for no image, draws nothing.
    if (images && index >= 0 && index < images->Count()) images->Draw(canvas_, x, y, index, enabled);
}

// Chooses between two output routes, works out the aligned position, then runs the chosen route
// once for enabled text or twice for the etched disabled look. Alignment is computed here wherever
// the GDI call would not do it itself.
void TcxCanvas::DrawTexT(const std::string& text, const RECT& rect, int flags, bool enabled)
{
    if (text.empty()) return;
    RECT r = rect;
    // Plain single-line text takes the ExtTextOut route. Wrapping, hot-key markers and ellipses
    // need DrawText.
    const bool useDrawText = !(flags & cxtfSingleLine) || (flags & (cxtfShowPrefix | cxtfEndEllipsis | cxtfPathEllipsis));
    // Disabled text is drawn a second time one pixel down and right, so one pixel is kept free for
    // it.
    const int d = enabled ? 0 : 1;
    // Multi-line text is judged by the block it wraps to, so that it never
    // spills below the rectangle unclipped.
    SIZE extent = TextExtent(text);
    if (!(flags & cxtfSingleLine)) {
        RECT block = r;
        TextExtent(text, block, flags);
        extent = SIZE{Width(block), Height(block)};
    }
    // Clipping is dropped only if the text is strictly smaller than the rectangle both ways. An
    // exact fit remains clipped.
    if (extent.cx < Width(r) && extent.cy < Height(r)) flags |= cxtfNoClip;
    const int vert = flags & (cxtfTop | cxtfBottom | cxtfVCenter);
    const int horz = flags & (cxtfLeft | cxtfRight | cxtfHCenter);
    std::function<void()> output;
    if (useDrawText) {
        // DrawText honours bottom and centre alignment for single lines only, so a wrapped block
        // is placed by moving the top edge. With top 0, bottom 100 and a block 30 high, centring
        // gives top 35; bottom alignment gives 70, or 69 when disabled.
        if (!(flags & cxtfSingleLine) && (flags & (cxtfBottom | cxtfVCenter))) {
            RECT calc{0, 0, Width(r) - d, 0};
            TextExtent(text, calc, flags);
            const int h = Height(calc);
            if ((flags & (cxtfBottom | cxtfVCenter)) == cxtfBottom) r.top = r.bottom - h - d;
            else if ((flags & (cxtfBottom | cxtfVCenter)) == cxtfVCenter) r.top = (r.top + r.bottom - h) / 2;
        }
        const UINT dt = cxFlagsToDTFlags(flags);
        // The rectangle is captured by reference, so the shifts made below for disabled text move
        // the output. DrawText gets a copy because it may write to its rectangle.
        output = [&, dt] {
            RECT out = r;
            canvas_->DrawText(text, out, dt);
        };
    } else {
        // Text too wide for the rectangle keeps its left edge, so its beginning stays visible. For
        // right alignment in 0 to 100 with a text 40 wide, left is 60, or 59 when disabled, so
        // that the shifted highlight ends exactly at 100.
        if (extent.cx < Width(r)) {
            if (horz == cxtfRight) r.left = r.right - extent.cx - d;
            else if (horz == cxtfHCenter) r.left = (r.left + r.right - extent.cx) / 2;
        }
        if (extent.cy < Height(r)) {
            if (vert == cxtfBottom) r.top = r.bottom - extent.cy - d;
            else if (vert == cxtfVCenter) r.top = (r.top + r.bottom - extent.cy) / 2;
        }
        const UINT options = (flags & cxtfNoClip) ? 0 : ETO_CLIPPED;
        output = [&, options] { canvas_->ExtTextOut(r.left, r.top, options, &r, text); };
    }
    TextStateGuard guard(canvas_);
    // The highlight goes first, one pixel off, and the shadow colour lands on top at the true
    // position. The clear brush keeps the second pass from painting a background over the first.
    if (!enabled) {
        Move(r, 1, 1);
        Brush()->SetStyle(bsClear);
        Font()->SetColor(clBtnHighlight);
        output();
        Move(r, -1, -1);
        Font()->SetColor(clBtnShadow);
    }
    output();
}

void TcxCanvas::DrawRegion(TcxRegion* region, TColor fillColor, TColor frameColor, int frameWidth, int frameHeight)
{
    DrawRegion(region->Handle(), fillColor, frameColor, frameWidth, frameHeight);
}

void TcxCanvas::DrawRegion(HRGN region, TColor fillColor, TColor frameColor, int frameWidth, int frameHeight)
{
    // Fill before frame, otherwise the fill would cover the border.
    FillRegion(region, fillColor);
    FrameRegion(region, frameColor, frameWidth, frameHeight);
}

void TcxCanvas::FillRegion(HRGN region, TColor color)
{
    SetBrushColor(color);
    canvas_->RequiredState(false, false, true);
    FillRgn(Handle(), region, Brush()->Handle());
}

void TcxCanvas::FrameRegion(HRGN region, TColor color, int frameWidth, int frameHeight)
{
    SetBrushColor(color);
    canvas_->RequiredState(false, false, true);
    FrameRgn(Handle(), region, Brush()->Handle(), frameWidth, frameHeight);
}

void TcxCanvas::FlipHorizontally(TBitmap* bitmap)
{
    auto pixels = ReadPixels(bitmap);
    const int w = bitmap->Width();
    for (int y = 0; y < bitmap->Height(); ++y) {
        // Pixels are mirrored within each row, so the size is unchanged.
        auto row = pixels.begin() + static_cast<std::ptrdiff_t>(y) * w;
        std::reverse(row, row + w);
    }
    WritePixels(bitmap, w, bitmap->Height(), pixels);
}

void TcxCanvas::RotateBitmap(TBitmap* bitmap, TcxRotationAngle angle, bool flipVertically)
{
    // The one combination that changes nothing; later code may assume that ra0 means a vertical
    // flip.
    if (angle == ra0 && !flipVertically) return;
    const int w = bitmap->Width();
    const int h = bitmap->Height();
    const auto source = ReadPixels(bitmap);
    const bool turned = angle == raPlus90 || angle == raMinus90;
    const int newW = turned ? h : w;
    std::vector<std::uint32_t> result(source.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Computes where each source pixel lands; a flip applies after the turn. In a 3 by 2
            // bitmap, raPlus90 sends the top-right pixel (2, 0) to (0, 0), a counter-clockwise
            // turn, while raMinus90 sends the top-left pixel (0, 0) to (1, 0), a clockwise one.
            POINT to{x, y};
            switch (angle) {
            case ra0: to = {x, h - 1 - y}; break;
            case raPlus90: to = flipVertically ? POINT{y, x} : POINT{y, w - 1 - x}; break;
            case raMinus90: to = flipVertically ? POINT{h - 1 - y, w - 1 - x} : POINT{h - 1 - y, x}; break;
            case ra180: to = flipVertically ? POINT{w - 1 - x, y} : POINT{w - 1 - x, h - 1 - y}; break;
            }
            result[static_cast<std::size_t>(to.y) * newW + to.x] = source[static_cast<std::size_t>(y) * w + x];
        }
    WritePixels(bitmap, newW, turned ? w : h, result);
}

void TcxCanvas::Pie(const RECT& rect, const POINT& startPoint, const POINT& endPoint)
{
    canvas_->Pie(rect.left, rect.top, rect.right, rect.bottom, startPoint.x, startPoint.y, endPoint.x, endPoint.y);
}

// Angles are in degrees, with 0 pointing right and positive values running counter-clockwise.
void TcxCanvas::Pie(const RECT& rect, int startAngle, int sweepAngle)
{
    if (IsEmpty(rect)) return;
    const POINT centre{rect.left + Width(rect) / 2, rect.top + Height(rect) / 2};
    const double a = Width(rect) / 2;
    const double b = Height(rect) / 2;
    auto pointAt = [&](int degrees) {
        const double t = degrees * std::numbers::pi / 180.0;
        // Distance from the centre to the ellipse along the given angle, or zero if a half-axis is
        // zero, which avoids dividing by zero. For a 100 by 50 rectangle it is 50 at 0 degrees and
        // 25 at 90 degrees. Screen y grows downward, so the sine part is subtracted below.
        const double r = a == 0 || b == 0 ? 0 : a * b / std::sqrt(b * b * std::cos(t) * std::cos(t) + a * a * std::sin(t) * std::sin(t));
        return POINT{centre.x + static_cast<LONG>(std::lround(r * std::cos(t))),
                     centre.y - static_cast<LONG>(std::lround(r * std::sin(t)))};
    };
    POINT from = pointAt(startAngle);
    POINT to = pointAt(startAngle + sweepAngle);
    // The pie runs counter-clockwise: a clockwise sweep starts at its end.
    if (sweepAngle < 0) std::swap(from, to);
    Pie(rect, from, to);
}

int TcxCanvas::FontHeight(TFont* font)
{
    // The font stays selected on the canvas after the measurement.
    SetFont(font);
    return TextHeight("Qq");
}

SIZE TcxCanvas::TextExtent(const std::string& text)
{
    SIZE size{};
    // The measuring call reads the font from the device context, so the canvas font has to be
    // selected there first. A failed call reports a zero size.
    canvas_->RequiredState(true, false, false);
    if (!GetTextExtentPoint32A(Handle(), text.c_str(), static_cast<int>(text.size()), &size)) size = {};
    return size;
}

// Shrinks the rectangle to the text's size, then moves it to where the alignment flags would place
// it inside the original. A text of 40 by 12 centred both ways in 0, 0, 100, 20 leaves 60 and 8
// spare, giving 30, 4, 70, 16.
void TcxCanvas::TextExtent(const std::string& text, RECT& rect, int flags)
{
    const int oldW = Width(rect);
    const int oldH = Height(rect);
    const UINT dt = cxFlagsToDTFlags(flags);
    canvas_->DrawText(text, rect, (dt & ~DT_VCENTER) | DT_CALCRECT);
    const int dw = oldW - Width(rect);
    const int dh = oldH - Height(rect);
    if (dt & DT_CENTER) Move(rect, dw / 2, 0);
    else if (dt & DT_RIGHT) Move(rect, dw, 0);
    if (dt & DT_VCENTER) Move(rect, 0, dh / 2);
    else if (dt & DT_BOTTOM) Move(rect, 0, dh);
}

// Computes one rectangle per displayed line by cutting lines off the front of its own copy of the
// text until nothing is left. Empty text returns before the list is cleared, so bounds then keeps
// its earlier content.
void TcxCanvas::GetTextStringsBounds(std::string text, RECT rect, int flags, bool enabled, TRectArray& bounds)
{
    if (text.empty()) return;
    bounds.clear();
    if (flags & cxtfShowPrefix) {
        text = StripPrefixes(text);
        flags &= ~cxtfShowPrefix;
    }
    // Matches the pixel DrawTexT reserves for the shifted highlight of disabled text.
    if (!enabled) {
        --rect.right;
        --rect.bottom;
    }
    // The block gives the vertical start and the horizontal limits of the lines; wrapping still
    // uses the full width of rect.
    RECT block = rect;
    TextExtent(text, block, flags);
    int top = block.top;
    canvas_->RequiredState(true, false, false);
    while (!text.empty()) {
        int fit = 0;
        SIZE ignored{};
        GetTextExtentExPointA(Handle(), text.c_str(), static_cast<int>(text.size()), Width(rect), &fit, nullptr, &ignored);
        // At least one whole character per line, so the loop moves on.
        if (fit <= 0) {
            fit = 1;
            while (fit < static_cast<int>(text.size()) && (static_cast<unsigned char>(text[fit]) & 0xC0) == 0x80) ++fit;
        }
        std::string line;
        std::size_t consumed = 0;
        // A line break counts only within the part that fits, as text beyond it belongs to a later
        // line anyway.
        const auto lineBreak = std::find_if(text.begin(), text.begin() + fit, IsLineBreak);
        if (lineBreak != text.begin() + fit) {
            const std::size_t at = static_cast<std::size_t>(lineBreak - text.begin());
            line = text.substr(0, at);
            consumed = at + 1;
            // Two different break characters in a row, such as "\r\n", form one break, while
            // "\n\n" is two and yields an empty line between them.
            if (consumed < text.size() && IsLineBreak(text[consumed]) && text[consumed] != text[at]) ++consumed;
        } else if (fit < static_cast<int>(text.size())) {
            // Wraps at the last blank before the edge. For "hello big world" with 11 characters
            // fitting, the blank at index 9 ends the line and 10 characters are consumed.
            // Left-aligned lines keep that blank in their width; others drop it, so that it does
            // not shift the visible text. With no suitable blank the word itself is cut.
            const std::size_t blank = text.rfind(' ', static_cast<std::size_t>(fit));
            if (blank != std::string::npos && static_cast<int>(blank) <= fit - 2) {
                line = text.substr(0, (flags & cxtfLeft) ? blank + 1 : blank);
                consumed = blank + 1;
            } else {
                line = text.substr(0, static_cast<std::size_t>(fit));
                consumed = static_cast<std::size_t>(fit);
            }
        } else {
            line = text;
            consumed = text.size();
        }
        // An empty line still takes up height, measured from a space, but has no width.
        SIZE size = TextExtent(line.empty() ? std::string(" ") : line);
        if (line.empty()) size.cx = 0;
        // With no horizontal flag set, the bound keeps the full width of the block.
        RECT bound{block.left, top, block.right, top + size.cy};
        if (flags & cxtfLeft) bound.right = bound.left + size.cx;
        else if (flags & cxtfRight) bound.left = bound.right - size.cx;
        else if (flags & cxtfHCenter) {
            bound.left = (block.left + block.right - size.cx) / 2;
            bound.right = bound.left + size.cx;
        }
        bounds.push_back(bound);
        top = bound.bottom;
        text.erase(0, consumed);
    }
}

// The caller owns the returned region.
TcxRegion* TcxCanvas::GetClipRegion()
{
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    // GetClipRgn returns 1 only if a clip region is set. Otherwise a very large rectangle stands
    // for unclipped, so that a later subtract or intersect has an area to work on.
    if (GetClipRgn(Handle(), region) != 1) SetRectRgn(region, 0, 0, 107374182, 107374182);
    return new TcxRegion(region);
}

// With roSet the region is selected as it is, in device units. The other operations expect logical
// coordinates and combine with the current clip.
void TcxCanvas::SetClipRegion(TcxRegion* region, TcxRegionOperation operation, bool destroyRegion)
{
    if (operation == roSet) {
        SelectClipRgn(Handle(), region->Handle());
    } else {
        const POINT origin = WindowOrg();
        // Clip regions are in device units, so the window origin is taken off: with an origin of
        // (10, 20) a region starting there moves to (0, 0). This shifts the caller's object
        // itself, which matters if it is kept and used again.
        region->Offset(-origin.x, -origin.y);
        ObjectPtr<TcxRegion> clip(GetClipRegion());
        clip->Combine(region, operation, false);
        // SelectClipRgn works with a copy, so both regions may be freed afterwards.
        SelectClipRgn(Handle(), clip->Handle());
    }
    if (destroyRegion) region->Free();
}

// ---- screen canvases -----------------------------------------------------------------

TClass TScreenCanvas::StaticClass() { return DefineClass<TScreenCanvas, TCanvas>("TScreenCanvas"); }

TScreenCanvas::~TScreenCanvas()
{
    // The screen device context is obtained only in CreateHandle, so a canvas that never drew has
    // nothing to release. The handle is detached first, so the canvas no longer refers to the
    // context when it is given back.
    if (!screenDC_) return;
    SetHandle(nullptr);
    ReleaseDC(nullptr, screenDC_);
}

void TScreenCanvas::CreateHandle()
{
    screenDC_ = GetDC(nullptr);
    SetHandle(screenDC_);
}

TClass TcxScreenCanvas::StaticClass() { return DefineClass<TcxScreenCanvas, TcxCanvas>("TcxScreenCanvas"); }

TcxScreenCanvas::TcxScreenCanvas() : TcxCanvas(new TScreenCanvas) {}

// The constructor made the inner canvas, so it is deleted here, which in turn releases the screen
// context.
TcxScreenCanvas::~TcxScreenCanvas() { delete Canvas(); }

// ---- colours ---------------------------------------------------------------------------

TColor GetRealColor(TColor color)
{
    HDC dc = GetDC(nullptr);
    // Resolves system colours to RGB, then picks the closest colour the screen can display.
    const COLORREF result = GetNearestColor(dc, ColorToRGB(color));
    ReleaseDC(nullptr, dc);
    return static_cast<TColor>(result);
}

// Mixes the button face, highlight and window colours channel by channel, each weighted by a
// percentage. A pure black or white button face skips the mix and returns the highlight colour.
TColor GetLightColor(TcxColorPart btnFaceColorPart, TcxColorPart highlightColorPart, TcxColorPart windowColorPart)
{
    const COLORREF face = ColorToRGB(clBtnFace);
    const COLORREF highlight = ColorToRGB(clHighlight);
    const COLORREF window = ColorToRGB(clWindow);
    if (face == 0 || face == 0xFFFFFF) return static_cast<TColor>(highlight);
    auto part = [&](int shift) {
        const int c = MulDiv((face >> shift) & 0xFF, btnFaceColorPart, 100) +
                      MulDiv((highlight >> shift) & 0xFF, highlightColorPart, 100) +
                      MulDiv((window >> shift) & 0xFF, windowColorPart, 100);
        // Parts may be negative or add up to more than 100, so the sum is clamped to a byte. With
        // channel values 200, 100 and 250 and parts -2, 30 and 72, the result is -4 + 30 + 180 =
        // 206.
        return static_cast<COLORREF>(std::clamp(c, 0, 255)) << shift;
    };
    return static_cast<TColor>(part(0) | part(8) | part(16));
}

TColor GetLightBtnFaceColor()
{
    const COLORREF face = ColorToRGB(clBtnFace);
    COLORREF result = 0;
    for (int shift : {0, 8, 16}) {
        const int c = static_cast<int>((face >> shift) & 0xFF);
        // Moves the channel 16 percent of the way to white: 155 becomes 171, and 255 stays 255.
        result |= static_cast<COLORREF>((c + MulDiv(255 - c, 16, 100)) & 0xFF) << shift;
    }
    return GetRealColor(static_cast<TColor>(result));
}

TColor GetLightSelColor() { return GetRealColor(GetLightColor(-2, 30, 72)); }
// The parts add up to 93 here, so the result is a little darker than a full blend would be.
TColor GetLightDownedColor() { return GetRealColor(GetLightColor(11, 9, 73)); }
TColor GetLightDownedSelColor() { return GetRealColor(GetLightColor(14, 44, 40)); }
