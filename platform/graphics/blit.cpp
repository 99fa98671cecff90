// Raster-operation transfers and blending between device contexts.
#include "platform/graphics/bitmaps.h"
#include "platform/graphics/raster.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

using namespace quelvo::gfx;

namespace {

bool UsesSource(std::uint8_t code) { return ((code >> 2) & 0x33) != (code & 0x33); }
bool UsesPattern(std::uint8_t code) { return ((code >> 4) & 0x0F) != (code & 0x0F); }

// round(v * a / 255) for bytes, the one blending formula of the layer.
const std::array<std::uint8_t, 65536>& ScaleTable()
{
    static const auto table = [] {
        std::array<std::uint8_t, 65536> t{};
        for (int v = 0; v < 256; ++v)
            for (int a = 0; a < 256; ++a)
                t[static_cast<size_t>(v * 256 + a)] = static_cast<std::uint8_t>((v * a * 2 + 255) / 510);
        return t;
    }();
    return table;
}

inline std::uint8_t Scale(unsigned v, unsigned a) { return ScaleTable()[(v & 0xFF) * 256 + (a & 0xFF)]; }

// How source pixels turn into destination colours.
struct SourceMap {
    enum class Kind { Same, MonoToColor, ColorToMono } kind = Kind::Same;
    Pixel zero = 0;      // mono 0 (black) becomes the destination's text colour
    Pixel one = 0;       // mono 1 (white) becomes its background colour
    Pixel srcBack = 0;   // colour to mono: the source's background colour is 1
    Pixel Map(Pixel p) const
    {
        switch (kind) {
        case Kind::MonoToColor: return (p & 0xFFFFFFu) == 0xFFFFFFu ? one : zero;
        case Kind::ColorToMono: return (p & 0xFFFFFFu) == srcBack ? 0xFFFFFFu : 0u;
        default: return p;
        }
    }
};

SourceMap MapBetween(DCObj& dst, DCObj& src)
{
    SourceMap m;
    bool srcMono = IsMonoTarget(src), dstMono = IsMonoTarget(dst);
    if (srcMono && !dstMono) {
        m.kind = SourceMap::Kind::MonoToColor;
        m.zero = PixelFromColorRef(dst.st.textColor);
        m.one = PixelFromColorRef(dst.st.bkColor);
    } else if (!srcMono && dstMono) {
        m.kind = SourceMap::Kind::ColorToMono;
        m.srcBack = PixelFromColorRef(src.st.bkColor);
    }
    return m;
}

// Destination rectangle in surface coordinates from a logical origin and a
// signed size; `mirror` says the size was negative.
RECT DestRect(const DCObj& dc, int x, int y, int w, int h)
{
    POINT a = ToSurface(dc, x, y);
    RECT r{a.x, a.y, Saturate(static_cast<long long>(a.x) + w), Saturate(static_cast<long long>(a.y) + h)};
    if (r.left > r.right)
        std::swap(r.left, r.right);
    if (r.top > r.bottom)
        std::swap(r.top, r.bottom);
    return r;
}

// Nearest source coordinate of destination index i out of n, for a source
// span of m starting at s (negative m mirrors).
inline int SourceIndex(int i, int n, int s, int m)
{
    if (m >= 0)
        return s + static_cast<int>((2LL * i + 1) * m / (2LL * n));
    return s - 1 - static_cast<int>((2LL * i + 1) * (-static_cast<long long>(m)) / (2LL * n));
}

struct BlitSource {
    Surface* surface = nullptr;
    int x = 0, y = 0, w = 0, h = 0; // surface coordinates, w/h signed
    SourceMap map;
    bool Fetch(int sx, int sy, Pixel& out) const
    {
        if (!surface || !surface->Contains(sx, sy))
            return false;
        out = map.Map(surface->At(sx, sy));
        return true;
    }
    // The raw pixel for device pixel (fx, fy) of the block of destination
    // pixel that takes source pixel (sx, sy): from the source's own fine
    // picture when it has one at the destination's factor and the copy to
    // destination rectangle `r` is one to one (null otherwise), else the
    // source pixel itself.
    bool FetchRaw(const Target& t, const RECT* r, int sx, int sy, int fx, int fy, Pixel& out) const
    {
        if (!surface || !surface->Contains(sx, sy))
            return false;
        const Surface* fine = surface->Fine();
        if (r && fine && surface->FineMap().quarters == t.map.quarters) {
            // The device picture moves by one offset, the distance between
            // the two rectangles' corners: blocks differ by one at
            // fractional factors, and matching them block by block would
            // double or drop device columns. Never past the copied part.
            const DeviceMap& m = t.map;
            auto within = [](long long a, long long b, int size) {
                return std::pair<int, int>{static_cast<int>(std::clamp<long long>(std::min(a, a + b), 0, size)),
                                           static_cast<int>(std::clamp<long long>(std::max(a, a + b), 0, size))};
            };
            const auto [x0, x1] = within(x, w, surface->Width());
            const auto [y0, y1] = within(y, h, surface->Height());
            const int left = m.Device(x0), right = m.Device(x1), top = m.Device(y0), bottom = m.Device(y1);
            const long long shiftX = static_cast<long long>(m.Device(r->left)) - m.Device(x);
            const long long shiftY = static_cast<long long>(m.Device(r->top)) - m.Device(y);
            const long long fromX = m.Device(r->left + (sx - x)) + fx - shiftX;
            const long long fromY = m.Device(r->top + (sy - y)) + fy - shiftY;
            const int dx = static_cast<int>(std::clamp<long long>(fromX, left, std::max(left, right - 1)));
            const int dy = static_cast<int>(std::clamp<long long>(fromY, top, std::max(top, bottom - 1)));
            out = fine->At(std::min(dx, fine->Width() - 1), std::min(dy, fine->Height() - 1));
            return true;
        }
        if (r && t.map.quarters >= 8) {
            // A picture of ours only (a bitmap filled through its memory, a
            // loaded one): enlarged along its edges rather than in blocks.
            const int xx = r->left + (sx - x), yy = r->top + (sy - y);
            out = Enlarged(sx, sy, 2 * fx >= t.map.Device(xx + 1) - t.map.Device(xx),
                           2 * fy >= t.map.Device(yy + 1) - t.map.Device(yy));
            return true;
        }
        out = surface->At(sx, sy);
        return true;
    }
    // Source pixel (sx, sy) enlarged twice along its slants (EPX): the
    // quarter of its block that (right, below) names takes the colour of
    // the two neighbours it touches when they match and the other two do
    // not, and the stair goes on past the two pixels diagonal to the
    // quarter's sides (they are of this pixel's colour), so a slanted edge
    // steps by half a pixel, while corners, straight edges, lone pixels
    // and fills stay as they are. Only neighbours inside the copied part
    // count.
    Pixel Enlarged(int sx, int sy, bool right, bool below) const
    {
        const Pixel p = surface->At(sx, sy);
        const int left = std::max(x, 0), top = std::max(y, 0);
        const int end = std::min(x + w, surface->Width()), bottom = std::min(y + h, surface->Height());
        auto at = [&](int dx, int dy) {
            const int ax = sx + dx, ay = sy + dy;
            return ax >= left && ax < end && ay >= top && ay < bottom ? surface->At(ax, ay) : p;
        };
        const int dx = right ? 1 : -1, dy = below ? 1 : -1;
        const Pixel side = at(dx, 0), vertical = at(0, dy);
        const bool slant = side == vertical && side != at(0, -dy) && vertical != at(-dx, 0) && at(dx, -dy) == p &&
                           at(-dx, dy) == p;
        return slant ? side : p;
    }
    // The raw pixel for device pixel (fx, fy) of the block of destination
    // pixel (xx, yy) when the source rectangle (ws x hs, not mirrored) is
    // stretched over destination r: taken at device resolution, from the
    // source's fine picture when it has one, else from its pixels, so a
    // picture larger than its place keeps its detail on a scaled display.
    bool FetchStretched(const Target& t, const RECT& r, int xx, int yy, int fx, int fy, int ws, int hs, Pixel& out) const
    {
        const DeviceMap& m = t.map;
        const long long dl = m.Device(r.left), dt = m.Device(r.top);
        const long long dw = m.Device(r.right) - dl, dh = m.Device(r.bottom) - dt;
        if (!surface || dw <= 0 || dh <= 0)
            return false;
        const long long X = m.Device(xx) + fx - dl, Y = m.Device(yy) + fy - dt;
        const Surface* fine = surface->Fine();
        if (fine && surface->FineMap().quarters == m.quarters &&
            DeviceMappable(RECT{x, y, static_cast<LONG>(std::min<long long>(static_cast<long long>(x) + ws, INT32_MAX)),
                                static_cast<LONG>(std::min<long long>(static_cast<long long>(y) + hs, INT32_MAX))})) {
            const long long x0 = m.Device(x), y0 = m.Device(y);
            const long long sw = m.Device(x + ws) - x0, sh = m.Device(y + hs) - y0;
            const long long fxs = x0 + (2 * X + 1) * sw / (2 * dw), fys = y0 + (2 * Y + 1) * sh / (2 * dh);
            if (fxs < 0 || fys < 0 || fxs >= fine->Width() || fys >= fine->Height())
                return false;
            out = fine->At(static_cast<int>(fxs), static_cast<int>(fys));
            return true;
        }
        const long long sx = x + (2 * X + 1) * ws / (2 * dw), sy = y + (2 * Y + 1) * hs / (2 * dh);
        if (sx < 0 || sy < 0 || sx >= surface->Width() || sy >= surface->Height())
            return false;
        out = surface->At(static_cast<int>(sx), static_cast<int>(sy));
        return true;
    }
};

// The fine picture's side of a transfer: f(x, y, fx, fy, d) for every
// device pixel d of the blocks of the pixels of r inside the clip, (x, y)
// the pixel of ours and (fx, fy) the place in its block.
template <class F>
void FineEach(const Target& t, const RECT& r, F&& f)
{
    if (!t.fine)
        return;
    const DeviceMap& m = t.map;
    const int top = std::max(r.top, t.box.top), bottom = std::min(r.bottom, t.box.bottom);
    for (int yy = top; yy < bottom; ++yy)
        t.ForSpan(yy, r.left, r.right, [&](int a, int b) {
            for (int fy = m.Device(yy); fy < m.Device(yy + 1); ++fy) {
                Pixel* row = t.fine->Row(fy);
                for (int fx = m.Device(a); fx < m.Device(b); ++fx) {
                    const int xx = m.Ours(fx);
                    f(xx, yy, fx - m.Device(xx), fy - m.Device(yy), row[fx]);
                }
            }
        });
}

// A same-size transfer with neither pattern nor mask: each destination
// span meets the source at a fixed offset; `rowOp(source, dest, count)`
// combines the pixels. Pixels whose source lies outside it are left alone.
template <class RowOp>
void StraightRows(const Target& t, const RECT& r, const BlitSource& src, RowOp rowOp)
{
    const int top = std::max(r.top, t.box.top), bottom = std::min(r.bottom, t.box.bottom);
    const int sw = src.surface->Width(), sh = src.surface->Height(), shift = src.x - r.left;
    for (int yy = top; yy < bottom; ++yy) {
        const int sy = src.y + (yy - r.top);
        if (sy < 0 || sy >= sh)
            continue;
        const Pixel* srow = src.surface->Row(sy);
        Pixel* drow = t.surface->Row(yy);
        t.ForSpan(yy, std::max<int>(r.left, -shift), std::min<int>(r.right, sw - shift), [&](int a, int b) {
            if (a < b)
                rowOp(srow + a + shift, drow + a, b - a);
        });
    }
}

// SRCCOPY between surfaces of one kind: rows copied as they are.
bool CopyStraight(const Target& t, const RECT& r, const BlitSource& src)
{
    StraightRows(t, r, src, [](const Pixel* s, Pixel* d, int n) { std::copy(s, s + n, d); });
    return true;
}

template <class Rop>
void MappedRows(const Target& t, const RECT& r, const BlitSource& src, Rop rop)
{
    StraightRows(t, r, src, [&](const Pixel* s, Pixel* d, int n) {
        for (int i = 0; i < n; ++i)
            d[i] = rop(src.map.Map(s[i]), d[i]);
    });
}

void TransferStraight(const Target& t, const RECT& r, const BlitSource& src, std::uint8_t code)
{
    switch (code) {
    case 0x66: return MappedRows(t, r, src, [](Pixel s, Pixel d) { return s ^ d; });
    case 0x88: return MappedRows(t, r, src, [](Pixel s, Pixel d) { return s & d; });
    case 0xEE: return MappedRows(t, r, src, [](Pixel s, Pixel d) { return s | d; });
    default: return MappedRows(t, r, src, [code](Pixel s, Pixel d) { return ApplyRop3(code, 0, s, d); });
    }
}

// The general transfer: destination rectangle (surface coordinates) with a
// destination-to-source mapping, a ternary code and the DC's brush.
BOOL Transfer(DCObj& dst, int x, int y, int w, int h, const BlitSource* src, std::uint8_t code,
              const BitmapObj* mask = nullptr, int mx = 0, int my = 0, std::uint8_t backCode = 0)
{
    if (w == 0 || h == 0)
        return TRUE;
    if (!SaneSpan(0, w) || !SaneSpan(0, h) || (src && (!SaneSpan(0, src->w) || !SaneSpan(0, src->h))))
        return FALSE;
    RECT r = DestRect(dst, x, y, w, h);
    Target t;
    if (!t.Open(dst, &r))
        return TRUE;
    int dw = r.right - r.left, dh = r.bottom - r.top;
    // Destination mirroring by a negative size: the source runs backwards.
    bool flipX = w < 0, flipY = h < 0;
    // Same size, same direction: source index = start + offset, no division.
    const bool straight = src && !flipX && !flipY && src->w == dw && src->h == dh;
    bool needPattern = UsesPattern(code) || (mask && UsesPattern(backCode));
    Paint pat;
    if (needPattern) {
        pat = BrushPaint(dst, dst.st.brush);
        if (pat.kind == Paint::Kind::None)
            pat = SolidPaint(0);
    }
    // The new value of destination pixel (xx, yy) over d; false where its
    // source lies outside the source (left alone). `fine` reads the source
    // for device pixel (fx, fy) of the block.
    auto combine = [&](int xx, int yy, Pixel d, bool fine, int fx, int fy, Pixel& out) {
        const int row = flipY ? dh - 1 - (yy - r.top) : yy - r.top;
        const int col = flipX ? dw - 1 - (xx - r.left) : xx - r.left;
        Pixel s = 0;
        if (src) {
            const int sy = straight ? src->y + row : SourceIndex(row, dh, src->y, src->h);
            const int sx = straight ? src->x + col : SourceIndex(col, dw, src->x, src->w);
            const bool stretched = fine && !straight && !flipX && !flipY && src->w > 0 && src->h > 0;
            const bool got = stretched ? src->FetchStretched(t, r, xx, yy, fx, fy, src->w, src->h, s)
                             : fine    ? src->FetchRaw(t, straight ? &r : nullptr, sx, sy, fx, fy, s)
                                       : src->Fetch(sx, sy, s);
            if (!got)
                return false;
            if (fine)
                s = src->map.Map(s);
        }
        Pixel p = 0;
        if (needPattern && !pat.At(xx, yy, p))
            p = d;
        std::uint8_t c = code;
        if (mask) {
            int mxx = mx + col, myy = my + row;
            bool fore = mask->surface.Contains(mxx, myy) && (mask->surface.At(mxx, myy) & 0xFFFFFFu) == 0xFFFFFFu;
            c = fore ? code : backCode;
        }
        out = ApplyRop3(c, p, s, d);
        return true;
    };
    FineEach(t, r, [&](int xx, int yy, int fx, int fy, Pixel& d) {
        Pixel out;
        if (combine(xx, yy, d, true, fx, fy, out))
            d = out;
    });
    if (straight && code == 0xCC && !mask && src->map.kind == SourceMap::Kind::Same)
        return CopyStraight(t, r, *src);
    if (straight && !mask && !needPattern) {
        TransferStraight(t, r, *src, code);
        return TRUE;
    }
    int top = std::max(r.top, t.box.top), bottom = std::min(r.bottom, t.box.bottom);
    for (int yy = top; yy < bottom; ++yy) {
        Pixel* drow = t.surface->Row(yy);
        t.ForSpan(yy, r.left, r.right, [&](int a, int b) {
            for (int xx = a; xx < b; ++xx) {
                Pixel out;
                if (combine(xx, yy, drow[xx], false, 0, 0, out))
                    drow[xx] = out;
            }
        });
    }
    return TRUE;
}

// A blit whose source and destination are one surface copies through a
// snapshot, so overlapping areas move as a whole.
struct Snapshot {
    Surface copy;
    bool Take(BlitSource& src, Surface* dst)
    {
        if (src.surface != dst || !src.surface)
            return false;
        copy = src.surface->Copy();
        src.surface = &copy;
        return true;
    }
};

// The source of a transfer in `out`; when it is the destination's own
// surface, `snap` keeps a copy to read from.
bool OpenSource(HDC handle, DCObj& dst, int x, int y, int w, int h, BlitSource& out, Snapshot& snap)
{
    DCObj* srcDc = LookupDC(handle);
    if (!srcDc)
        return false;
    out.surface = TargetSurface(*srcDc, BitmapAccess::Read);
    POINT p = ToSurface(*srcDc, x, y);
    out.x = p.x;
    out.y = p.y;
    out.w = w;
    out.h = h;
    out.map = MapBetween(dst, *srcDc);
    if (!out.surface)
        return false;
    PrepareCopySource(*srcDc);
    snap.Take(out, TargetSurface(dst, BitmapAccess::Query));
    return true;
}

// Calls f(destination pixel, raw source pixel) for every destination pixel
// of r inside the clip whose nearest source pixel of the stretch lies in the
// source, and for the device pixels of their blocks on the fine picture.
template <class F>
void StretchEach(const Target& t, const RECT& r, int w, int h, const BlitSource& s, int ws, int hs, F&& f)
{
    const bool oneToOne = ws == w && hs == h;
    const bool forward = w > 0 && h > 0 && ws > 0 && hs > 0;
    FineEach(t, r, [&](int xx, int yy, int fx, int fy, Pixel& d) {
        Pixel raw;
        const bool got = !oneToOne && forward
                             ? s.FetchStretched(t, r, xx, yy, fx, fy, ws, hs, raw)
                             : s.FetchRaw(t, oneToOne && forward ? &r : nullptr, SourceIndex(xx - r.left, w, s.x, ws),
                                          SourceIndex(yy - r.top, h, s.y, hs), fx, fy, raw);
        if (got)
            f(d, raw);
    });
    int top = std::max(r.top, t.box.top), bottom = std::min(r.bottom, t.box.bottom);
    for (int yy = top; yy < bottom; ++yy) {
        int sy = SourceIndex(yy - r.top, h, s.y, hs);
        Pixel* drow = t.surface->Row(yy);
        t.ForSpan(yy, r.left, r.right, [&](int a, int b) {
            for (int xx = a; xx < b; ++xx) {
                const int sx = SourceIndex(xx - r.left, w, s.x, ws);
                if (s.surface->Contains(sx, sy))
                    f(drow[xx], s.surface->At(sx, sy));
            }
        });
    }
}

} // namespace

BOOL PatBlt(HDC handle, int x, int y, int w, int h, DWORD rop)
{
    DCObj* dc = LookupDC(handle);
    if (!dc)
        return FALSE;
    auto code = static_cast<std::uint8_t>((rop >> 16) & 0xFF);
    if (UsesSource(code))
        return FALSE;
    return Transfer(*dc, x, y, w, h, nullptr, code);
}

BOOL StretchBlt(HDC dest, int x, int y, int w, int h, HDC src, int xs, int ys, int ws, int hs, DWORD rop)
{
    DCObj* dc = LookupDC(dest);
    if (!dc)
        return FALSE;
    auto code = static_cast<std::uint8_t>((rop >> 16) & 0xFF);
    if (!UsesSource(code))
        return Transfer(*dc, x, y, w, h, nullptr, code);
    if (ws == 0 || hs == 0)
        return FALSE;
    BlitSource s;
    Snapshot snap;
    if (!OpenSource(src, *dc, xs, ys, ws, hs, s, snap))
        return FALSE;
    return Transfer(*dc, x, y, w, h, &s, code);
}

BOOL BitBlt(HDC dest, int x, int y, int w, int h, HDC src, int xs, int ys, DWORD rop)
{
    return StretchBlt(dest, x, y, w, h, src, xs, ys, w, h, rop);
}

BOOL MaskBlt(HDC dest, int x, int y, int w, int h, HDC src, int xs, int ys, HBITMAP mask, int xm, int ym, DWORD rop)
{
    DCObj* dc = LookupDC(dest);
    if (!dc)
        return FALSE;
    auto fore = static_cast<std::uint8_t>((rop >> 16) & 0xFF);
    auto back = static_cast<std::uint8_t>((rop >> 24) & 0xFF);
    BitmapObj* m = nullptr;
    if (mask) {
        m = LookupBitmap(mask);
        if (!m || m->bitsPixel != 1)
            return FALSE;
        m->Sync(BitmapAccess::Read);
    }
    BlitSource s;
    BlitSource* sp = nullptr;
    Snapshot snap;
    if (UsesSource(fore) || (m && UsesSource(back))) {
        if (!OpenSource(src, *dc, xs, ys, w, h, s, snap))
            return FALSE;
        sp = &s;
    }
    return Transfer(*dc, x, y, w, h, sp, fore, m, xm, ym, m ? back : fore);
}

BOOL TransparentBlt(HDC dest, int x, int y, int w, int h, HDC src, int xs, int ys, int ws, int hs, UINT transparent)
{
    DCObj* dc = LookupDC(dest);
    if (!dc || w <= 0 || h <= 0 || ws <= 0 || hs <= 0 || !SaneSpan(0, w) || !SaneSpan(0, h) || !SaneSpan(0, ws) ||
        !SaneSpan(0, hs))
        return FALSE;
    BlitSource s;
    Snapshot snap;
    if (!OpenSource(src, *dc, xs, ys, ws, hs, s, snap))
        return FALSE;
    Target t;
    if (!t.Open(*dc))
        return TRUE;
    Pixel key = PixelFromColorRef(transparent);
    StretchEach(t, DestRect(*dc, x, y, w, h), w, h, s, ws, hs, [&](Pixel& d, Pixel raw) {
        if ((raw & 0xFFFFFFu) != key)
            d = s.map.Map(raw);
    });
    return TRUE;
}

BOOL AlphaBlend(HDC dest, int x, int y, int w, int h, HDC src, int xs, int ys, int ws, int hs, BLENDFUNCTION blend)
{
    DCObj* dc = LookupDC(dest);
    if (!dc || w < 0 || h < 0 || ws < 0 || hs < 0 || blend.BlendOp != AC_SRC_OVER || !SaneSpan(0, w) ||
        !SaneSpan(0, h) || !SaneSpan(0, ws) || !SaneSpan(0, hs))
        return FALSE;
    if (w == 0 || h == 0)
        return TRUE;
    if (ws == 0 || hs == 0)
        return FALSE;
    BlitSource s;
    Snapshot snap;
    if (!OpenSource(src, *dc, xs, ys, ws, hs, s, snap))
        return FALSE;
    // The source rectangle must lie inside the source surface.
    if (s.x < 0 || s.y < 0 || s.x + ws > s.surface->Width() || s.y + hs > s.surface->Height())
        return FALSE;
    Target t;
    if (!t.Open(*dc))
        return TRUE;
    const unsigned ca = blend.SourceConstantAlpha;
    const bool perPixel = (blend.AlphaFormat & AC_SRC_ALPHA) != 0;
    StretchEach(t, DestRect(*dc, x, y, w, h), w, h, s, ws, hs, [&](Pixel& d, Pixel sp) {
        Pixel dp = d;
        Pixel out = 0;
        if (perPixel) {
            // Premultiplied source scaled by the constant alpha.
            unsigned alpha = Scale(sp >> 24, ca);
            for (int shift = 0; shift < 32; shift += 8) {
                unsigned sv = Scale(sp >> shift, ca);
                unsigned dv = Scale(dp >> shift, 255 - alpha);
                out |= static_cast<Pixel>(std::min(255u, sv + dv)) << shift;
            }
        } else {
            for (int shift = 0; shift < 32; shift += 8) {
                unsigned v = Scale(dp >> shift, 255 - ca) + Scale(sp >> shift, ca);
                out |= static_cast<Pixel>(std::min(255u, v)) << shift;
            }
        }
        d = out;
    });
    return TRUE;
}

namespace {

int DibToDevice(HDC handle, int xd, int yd, int wd, int hd, int xs, int ys, int ws, int hs, const void* bits,
                const BITMAPINFO* info, DWORD rop)
{
    DCObj* dc = LookupDC(handle);
    Surface decoded;
    if (!dc || !DecodeDib(info, bits, decoded))
        return 0;
    // Source coordinates count from the DIB's lower-left corner for
    // bottom-up pictures; the decoded surface is top-down.
    int height = decoded.Height();
    bool bottomUp = info->bmiHeader.biHeight > 0;
    int top = bottomUp ? height - (ys + hs) : ys;
    BlitSource s;
    s.surface = &decoded;
    s.x = xs;
    s.y = top;
    s.w = ws;
    s.h = hs;
    if (ws == 0 || hs == 0)
        return 0;
    Transfer(*dc, xd, yd, wd, hd, &s, static_cast<std::uint8_t>((rop >> 16) & 0xFF));
    return hs < 0 ? -hs : hs;
}

} // namespace

int StretchDIBits(HDC dc, int xd, int yd, int wd, int hd, int xs, int ys, int ws, int hs, const void* bits,
                  const BITMAPINFO* info, UINT usage, DWORD rop)
{
    if (usage != DIB_RGB_COLORS)
        return 0;
    return DibToDevice(dc, xd, yd, wd, hd, xs, ys, ws, hs, bits, info, rop);
}

int SetDIBitsToDevice(HDC dc, int xd, int yd, DWORD w, DWORD h, int xs, int ys, UINT startScan, UINT lines,
                      const void* bits, const BITMAPINFO* info, UINT usage)
{
    if (usage != DIB_RGB_COLORS || !info || w > 32767 || h > 32767)
        return 0;
    (void)startScan;
    (void)lines;
    int iw = static_cast<int>(w), ih = static_cast<int>(h);
    return DibToDevice(dc, xd, yd, iw, ih, xs, ys, iw, ih, bits, info, SRCCOPY) ? static_cast<int>(h) : 0;
}
