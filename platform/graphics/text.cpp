// Fonts and text output.
#include "platform/graphics/bidi.h"
#include "platform/graphics/fonts.h"
#include "platform/graphics/raster.h"
#include "platform/system/locale_name.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace quelvo::gfx;

// Copies the caller's description into a font object and registers it, so the structure passed in
// need not outlive the call. Null gives a null handle. CreateFontA ends here as well, which makes
// this the place where rules for both entry points belong.
HFONT CreateFontIndirectA(const LOGFONTA* log)
{
    if (!log)
        return nullptr;
    auto f = std::make_unique<FontObj>();
    f->kind = ObjKind::Font;
    f->log = *log;
    // The last element is forced to zero because a caller may fill the whole array, and the
    // strncpy in CreateFontA writes no terminator when the name has LF_FACESIZE - 1 characters or
    // more.
    f->log.lfFaceName[LF_FACESIZE - 1] = '\0';
    return static_cast<HFONT>(Register(std::move(f)));
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCSTR face)
{
    LOGFONTA log;
    log.lfHeight = height;
    log.lfWidth = width;
    log.lfEscapement = escapement;
    log.lfOrientation = orientation;
    log.lfWeight = weight;
    // The flags are compared with zero before they are narrowed: a plain cast to BYTE would turn a
    // nonzero value such as 256 into 0 and lose the style.
    log.lfItalic = static_cast<BYTE>(italic != 0);
    log.lfUnderline = static_cast<BYTE>(underline != 0);
    log.lfStrikeOut = static_cast<BYTE>(strikeOut != 0);
    log.lfCharSet = static_cast<BYTE>(charSet);
    log.lfOutPrecision = static_cast<BYTE>(outPrecision);
    log.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    log.lfQuality = static_cast<BYTE>(quality);
    log.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    if (face)
        std::strncpy(log.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirectA(&log);
}

namespace {

int Length(LPCSTR text, int length)
{
    // Null text counts as empty whatever length came with it, so TextOutA passes 0 on and
    // ExtTextOutA has no characters to read.
    if (!text)
        return 0;
    if (length < 0)
        return static_cast<int>(std::strlen(text));
    return length;
}

// Quarter turns counter-clockwise of the font's escapement (tenths of a
// degree), rounded to the nearest quarter.
int QuarterTurns(const LOGFONTA& log)
{
    // The remainder keeps the sign of the escapement, so a negative angle is lifted by a full turn
    // before rounding. -900 becomes 2700, and (2700 + 450) / 900 gives 3 quarters. 3599 gives 4,
    // which the final % 4 brings back to 0.
    long e = log.lfEscapement % 3600;
    if (e < 0)
        e += 3600;
    return static_cast<int>(((e + 450) / 900) % 4);
}

// SetTextJustification: the break characters get the extra pixels, the
// first extra % count of them one more.
void AddJustification(const DCState& st, const std::vector<std::uint32_t>& cps, std::vector<int>& adv)
{
    if (st.justExtra == 0 || st.justCount <= 0)
        return;
    // With 7 extra pixels over 3 breaks, each is 2 and rest is 1, so the breaks get 3, 2 and 2. k
    // counts the breaks met so far, and GetTextExtentExPointA repeats this sharing in its own
    // loop, so both must change together or measured and drawn widths drift apart.
    int each = st.justExtra / st.justCount, rest = st.justExtra % st.justCount, k = 0;
    for (size_t i = 0; i < cps.size(); ++i)
        if (cps[i] == TEXTMETRICA{}.tmBreakChar)
            adv[i] += each + (k++ < rest ? 1 : 0);
}

// Advances of each character: the font's plus the DC's character extra and
// justification, or from the caller's array, which has one entry per byte (a
// character advances by the sum of its bytes' entries, as double-byte text
// does).
std::vector<int> Advances(FontFace& face, const char* text, int length, const std::vector<std::uint32_t>& cps,
                          const INT* dx, const DCState& st)
{
    std::vector<int> adv(cps.size());
    if (dx) {
        std::vector<int> offsets = Utf8Offsets(text, length);
        // The range offsets[i] to offsets[i + 1] holds the bytes of character i, so the offsets
        // need one closing entry after the last character. A two-byte character with entries 6 and
        // 0 advances by 6.
        for (size_t i = 0; i < cps.size(); ++i) {
            int sum = 0;
            for (int b = offsets[i]; b < offsets[i + 1]; ++b)
                sum += dx[b];
            adv[i] = sum;
        }
        // Advances given by the caller are final: neither the character extra nor the
        // justification is added to them.
        return adv;
    }
    for (size_t i = 0; i < cps.size(); ++i)
        adv[i] = face.Get(cps[i]).advance + st.charExtra;
    AddJustification(st, cps, adv);
    return adv;
}

// round(v / 255) for v in 0..65535, without a division.
inline unsigned Div255(unsigned v)
{
    // Adding 128 first makes the result round to nearest: 127 becomes 255 and ends as 0, while 128
    // becomes 256, then 257 with its own high byte added, and ends as 1.
    v += 128;
    return (v + (v >> 8)) >> 8;
}

// Mixes each channel as color * cov + dst * (255 - cov), divided by 255. Black at coverage 128
// over a white channel gives 255 * 127 = 32385, which Div255 turns into 127. A mixed pixel has
// alpha 0, and full coverage returns the colour word as it was given.
inline Pixel BlendCoverage(Pixel dst, Pixel color, unsigned cov)
{
    if (cov >= 255)
        return color;
    unsigned inv = 255 - cov;
    unsigned r = Div255(((color >> 16) & 0xFF) * cov + ((dst >> 16) & 0xFF) * inv);
    unsigned g = Div255(((color >> 8) & 0xFF) * cov + ((dst >> 8) & 0xFF) * inv);
    unsigned b = Div255((color & 0xFF) * cov + (dst & 0xFF) * inv);
    return (r << 16) | (g << 8) | b;
}

// Blends one row of coverage in the text colour: two channels per multiply
// (red and blue share a word), the same rounding as BlendCoverage, and no
// branches so the compiler can vectorise it. Alpha becomes 0.
inline void BlendRow(Pixel* dst, const std::uint8_t* cov, int n, Pixel color)
{
    // Both loops share this index. The SSE2 loop stops with at most three pixels left and the
    // scalar loop finishes them; without SSE2 the scalar loop does the whole row.
    int i = 0;
#if defined(__SSE2__)
    // Four pixels at a time in 16-bit lanes; the same formula and rounding.
    const __m128i zero = _mm_setzero_si128();
    const __m128i c16 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(color)), zero);
    const __m128i full = _mm_set1_epi16(255), half = _mm_set1_epi16(128);
    const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
    auto blend2 = [&](__m128i d16, __m128i a) {
        // The two weights add up to 255, so a lane reaches at most 255 * 255 + 128 = 65153, and
        // 65407 after its high byte is added. That still fits 16 unsigned bits. The shifts must be
        // logical ones, since values above 32767 would count as negative in an arithmetic shift.
        __m128i v = _mm_add_epi16(_mm_mullo_epi16(d16, _mm_sub_epi16(full, a)), _mm_mullo_epi16(c16, a));
        v = _mm_add_epi16(v, half);
        return _mm_srli_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), 8);
    };
    for (; i + 4 <= n; i += 4) {
        std::uint32_t c4;
        std::memcpy(&c4, cov + i, 4);
        // Four zero coverages carry no ink, so the block is passed over without loading or storing
        // the destination.
        if (c4 == 0)
            continue;
        __m128i a = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(c4)), zero);
        // Each coverage has to reach all four channel lanes of its pixel. This step doubles every
        // value (c0 c0 c1 c1 ...), and the 32-bit unpacks below double the pairs, which leaves
        // pixels 0 and 1 for the low half and 2 and 3 for the high half.
        a = _mm_unpacklo_epi16(a, a);
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        __m128i lo = blend2(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi32(a, a));
        __m128i hi = blend2(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi32(a, a));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_and_si128(_mm_packus_epi16(lo, hi), rgb));
    }
#endif
    // The three channels spread over 16-bit lanes of one 64-bit word:
    // one multiply-add per pixel.
    auto spread = [](std::uint64_t p) {
        // Blue stays at bit 0, green moves to bit 16 and red to bit 32. Each channel then has 16
        // bits of room, so a product with a coverage of up to 255 cannot carry into its neighbour.
        return ((p & 0xFF0000u) << 16) | ((p & 0x00FF00u) << 8) | (p & 0x0000FFu);
    };
    const std::uint64_t c = spread(color);
    constexpr std::uint64_t kLanes = 0x000000FF00FF00FFull;
    for (; i < n; ++i) {
        std::uint64_t a = cov[i];
        // The constant adds 128 to each lane for rounding. The next line is Div255 done on three
        // lanes at once, where the kLanes mask keeps bits of a higher lane from being shifted into
        // a lower one.
        std::uint64_t v = spread(dst[i]) * (255 - a) + c * a + 0x0000008000800080ull;
        v = ((v + ((v >> 8) & kLanes)) >> 8) & kLanes;
        dst[i] = static_cast<Pixel>(((v >> 16) & 0xFF0000u) | ((v >> 8) & 0x00FF00u) | (v & 0xFFu));
    }
}

// Maps a point (ux, uy) relative to the pen origin of unrotated text (y
// down) to the rotated text's surface offset.
// Characters and their advances in the order a right-to-left reading
// shows them, left to right.
void ShowRightToLeft(std::vector<std::uint32_t>& cps, std::vector<int>& adv)
{
    // Both lists are rebuilt in display order. The code point to draw comes from Shown, but the
    // advance is looked up through Logical, so a character keeps the width worked out for it in
    // reading order. That is why ExtTextOutA calls Advances first: an array from the caller is
    // indexed by the bytes of the original text.
    const std::vector<VisualCharacter> order = RightToLeftOrder(cps);
    std::vector<std::uint32_t> shown(cps.size());
    std::vector<int> advances(adv.size());
    for (std::size_t v = 0; v < order.size(); ++v) {
        shown[v] = order[v].Shown;
        advances[v] = adv[order[v].Logical];
    }
    cps.swap(shown);
    adv.swap(advances);
}

inline void Rotate(int q, int ux, int uy, int& ox, int& oy)
{
    // With y pointing down, one quarter turn takes (5, 0) to (0, -5), so text that ran right now
    // climbs. Values of q outside 1 to 3 leave the point as it is.
    switch (q) {
    case 1: ox = uy; oy = -ux; break;
    case 2: ox = -ux; oy = -uy; break;
    case 3: ox = -uy; oy = ux; break;
    default: ox = ux; oy = uy; break;
    }
}

// Draws one glyph with its pen origin on the baseline at surface point (ox, oy). Upright glyphs go
// row by row through BlendRow; turned ones go pixel by pixel. A mono target gets no mixed colours:
// coverage of 128 or more sets the pixel and anything less leaves it.
void DrawGlyph(const Target& t, const Glyph& g, int ox, int oy, int q, Pixel color, bool monoTarget)
{
    if (g.width == 0 || g.height == 0)
        return;
    if (q == 0) {
        // left is counted rightwards from the pen and top upwards from the baseline, hence the
        // minus sign for y.
        int x0 = ox + g.left, y0 = oy - g.top;
        if (x0 >= t.box.right || y0 >= t.box.bottom || x0 + g.width <= t.box.left || y0 + g.height <= t.box.top)
            return;
        for (int gy = 0; gy < g.height; ++gy) {
            int y = y0 + gy;
            if (y < t.box.top || y >= t.box.bottom)
                continue;
            Pixel* row = t.surface->Row(y);
            const std::uint8_t* cov = g.coverage.data() + static_cast<size_t>(gy) * g.width;
            // rowStart and rowEnd bound the part of the row worth drawing, as a half-open range
            // within the glyph. A row where they meet is skipped.
            int from = g.rowStart[static_cast<size_t>(gy)], to = g.rowEnd[static_cast<size_t>(gy)];
            if (from >= to)
                continue;
            // The spans arrive in surface coordinates, already cut to the clip, so x0 has to be
            // subtracted again to find the matching coverage byte.
            t.ForSpan(y, x0 + from, x0 + to, [&](int a, int b) {
                if (!monoTarget) {
                    BlendRow(row + a, cov + (a - x0), b - a, color);
                    return;
                }
                for (int x = a; x < b; ++x)
                    if (cov[x - x0] >= 128)
                        row[x] = color;
            });
        }
        return;
    }
    for (int gy = 0; gy < g.height; ++gy)
        for (int gx = 0; gx < g.width; ++gx) {
            unsigned c = g.coverage[static_cast<size_t>(gy * g.width + gx)];
            if (c == 0)
                continue;
            int dx, dy;
            // The offset of each pixel from the pen is turned, not the bitmap, so clipping has to
            // be tested for each resulting point.
            Rotate(q, g.left + gx, gy - g.top, dx, dy);
            int x = ox + dx, y = oy + dy;
            if (!t.Visible(x, y))
                continue;
            Pixel& p = t.surface->Row(y)[x];
            p = monoTarget ? (c >= 128 ? color : p) : BlendCoverage(p, color, c);
        }
}

} // namespace

// Runs in a fixed order: fill the opaque rectangle, narrow the clip, decode and measure, move the
// current position, fill the text background, draw the glyphs, then the lines. Later steps paint
// over earlier ones, so moving a fill down would erase text. Several early returns answer TRUE
// because having nothing to show is not an error.
BOOL ExtTextOutA(HDC handle, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT length, const INT* dx)
{
    // Taken before the DC is looked up and held to the end, so the face, its glyphs and the DC
    // state are all used under one lock. Being recursive, it can be entered again by the thread
    // that holds it.
    std::lock_guard<std::recursive_mutex> textLock(TextLock());
    DCObj* dc = LookupDC(handle);
    if (!dc)
        return FALSE;
    // The cap of 2^24 bytes keeps the unsigned length within int, and null text is treated as no
    // text.
    int len = text ? static_cast<int>(std::min<UINT>(length, 1u << 24)) : 0;
    Target t;
    if (!t.Open(*dc))
        return TRUE;
    Region saved;
    bool clipped = false;
    // ETO_OPAQUE fills the rectangle with the background colour first.
    RECT sr{};
    if (rect) {
        POINT a = ToSurface(*dc, rect->left, rect->top), b = ToSurface(*dc, rect->right, rect->bottom);
        // The mapping to the surface may swap the corners, so they are put in order again before
        // filling or clipping.
        sr = RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
        // This fill goes to t, before ETO_CLIPPED narrows anything, so the rectangle is painted
        // even when the text that follows is empty.
        if (options & ETO_OPAQUE)
            FillRectOn(t, sr, SolidPaint(TargetPixel(*dc, dc->st.bkColor)), R2_COPYPEN);
    }
    if (len == 0)
        return TRUE;
    Target clip = t;
    Region narrowed;
    if (rect && (options & ETO_CLIPPED)) {
        if (t.simple) {
            // One rectangle: intersect boxes, no region needed.
            RECT b{std::max(t.box.left, sr.left), std::max(t.box.top, sr.top), std::min(t.box.right, sr.right),
                   std::min(t.box.bottom, sr.bottom)};
            if (b.left >= b.right || b.top >= b.bottom)
                return TRUE;
            narrowed.SetRect(b);
        } else {
            narrowed = *t.clip;
            narrowed.Intersect(sr);
        }
        // The pointer, the box and the simple flag describe the same region and must change
        // together. narrowed is a local that clip points into, so clip must not be kept beyond
        // this call.
        clip.clip = &narrowed;
        clip.box = narrowed.Bounds();
        clip.simple = narrowed.RectCount() <= 1;
        clipped = true;
        if (narrowed.Empty())
            return TRUE;
    }
    (void)saved;
    (void)clipped;
    FontFace& face = FaceOf(*dc);
    const LOGFONTA& log = LogFontOf(*dc);
    std::vector<std::uint32_t> cps = DecodeUtf8(text, len);
    std::vector<int> adv = Advances(face, text, len, cps, dx, dc->st);
    if (options & ETO_RTLREADING)
        ShowRightToLeft(cps, adv);
    // Summed in 64 bits because the caller's advances may be large enough to overflow an int. The
    // check comes before the narrowing cast.
    long long sum = 0;
    for (int a : adv)
        sum += a;
    if (!SaneSpan(0, sum))
        return FALSE; // advances no surface could show
    int total = static_cast<int>(sum);
    // Reference point.
    UINT align = dc->st.textAlign;
    POINT origin{x, y};
    if (align & TA_UPDATECP)
        origin = dc->st.pos;
    int startX = 0; // along the baseline, relative to the reference point
    // TA_CENTER contains the bit of TA_RIGHT, so the field is masked out and compared as a whole;
    // testing single bits would take centred text for right-aligned. TA_BASELINE and TA_BOTTOM
    // below overlap in the same way.
    UINT h = align & TA_CENTER;
    if (h == TA_RIGHT)
        startX = -total;
    else if (h == TA_CENTER)
        startX = -total / 2;
    int baseline = face.Ascent(); // from the reference point down to the baseline
    UINT v = align & TA_BASELINE;
    if (v == TA_BASELINE)
        baseline = 0;
    else if (v == TA_BOTTOM)
        baseline = -face.Descent();
    if (align & TA_UPDATECP) {
        // The origin was copied above, so moving the position here affects the next call and not
        // this text. Centred text leaves the position where it was.
        if (h == TA_LEFT)
            dc->st.pos.x += total;
        else if (h == TA_RIGHT)
            dc->st.pos.x -= total;
    }
    POINT ref = ToSurface(*dc, origin.x, origin.y);
    if (!SaneSpan(0, ref.x) || !SaneSpan(0, ref.y))
        return TRUE; // far outside every surface
    int q = QuarterTurns(log);
    Pixel color = TargetPixel(*dc, dc->st.textColor);
    bool mono = IsMonoTarget(*dc);
    // The background of the text cell in OPAQUE mode.
    auto cellRect = [&](int u0, int v0, int u1, int v1) {
        int ax, ay, bx, by;
        // Two opposite corners are turned and then sorted, since a turn can exchange left with
        // right or top with bottom. Offsets stay relative to ref throughout.
        Rotate(q, u0, v0, ax, ay);
        Rotate(q, u1, v1, bx, by);
        return RECT{ref.x + std::min(ax, bx), ref.y + std::min(ay, by), ref.x + std::max(ax, bx),
                    ref.y + std::max(ay, by)};
    };
    // For top-aligned text the baseline equals the ascent, so the cell runs from 0 to ascent +
    // descent. For bottom-aligned text it runs from -(ascent + descent) to 0.
    int top = baseline - face.Ascent(), bottom = baseline + face.Descent();
    // Skipped when ETO_OPAQUE has already painted a rectangle, so that the cell does not spill
    // background colour outside it.
    if (dc->st.bkMode == OPAQUE && !(options & ETO_OPAQUE && rect))
        FillRectOn(clip, cellRect(startX, top, startX + total, bottom), SolidPaint(TargetPixel(*dc, dc->st.bkColor)),
                   R2_COPYPEN);
    // Quick rejection of text wholly outside the clip box.
    RECT whole = cellRect(startX - face.MaxCharWidth(), top - face.Height(), startX + total + face.MaxCharWidth(),
                          bottom + face.Height());
    if (whole.right <= clip.box.left || whole.left >= clip.box.right || whole.bottom <= clip.box.top ||
        whole.top >= clip.box.bottom)
        return TRUE;
    // Each glyph at its pen position; on a fine picture the font's glyphs at
    // its resolution, placed at the blocks of the same positions, so text
    // keeps the layout measured in our pixels.
    const Target ours = clip.OursOnly();
    const Target fine = clip.fine ? clip.FineOnly() : Target{};
    FontFace* fineFace = clip.fine ? &FineFaceOf(*dc, clip.map.quarters) : nullptr;
    int pen = startX;
    for (size_t i = 0; i < cps.size(); ++i) {
        int ox, oy;
        // The pen moves along the unturned baseline and is turned for each glyph, so advances mean
        // the same in all four directions.
        Rotate(q, pen, baseline, ox, oy);
        DrawGlyph(ours, face.Get(cps[i]), ref.x + ox, ref.y + oy, q, color, mono);
        if (fineFace)
            DrawGlyph(fine, fineFace->Get(cps[i]), clip.map.Device(ref.x + ox), clip.map.Device(ref.y + oy), q, color,
                      mono);
        pen += adv[i];
    }
    auto line = [&](int v0, int thickness) {
        // Drawn through cellRect, so the line turns with the text and spans the full sum of
        // advances, spaces and justification included.
        FillRectOn(clip, cellRect(startX, v0, startX + total, v0 + thickness), SolidPaint(color), R2_COPYPEN);
    };
    if (log.lfUnderline)
        line(baseline + face.UnderlinePosition(), face.UnderlineThickness());
    if (log.lfStrikeOut)
        line(baseline - face.StrikeoutPosition(), face.UnderlineThickness());
    return TRUE;
}

BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length)
{
    if (length < 0)
        return FALSE;
    return ExtTextOutA(dc, x, y, 0, nullptr, text, static_cast<UINT>(Length(text, length)), nullptr);
}

// Walks the text once, adding up the same font advance, character extra and justification that
// Advances uses when no array is given. The clip and the text alignment play no part. Empty text
// may be null and measures zero wide at full font height.
BOOL GetTextExtentExPointA(HDC handle, LPCSTR text, int length, int maxExtent, int* fit, int* dx, LPSIZE size)
{
    std::lock_guard<std::recursive_mutex> textLock(TextLock());
    DCObj* dc = LookupDC(handle);
    if (!dc || length < 0 || (length > 0 && !text))
        return FALSE;
    FontFace& face = FaceOf(*dc);
    const DCState& st = dc->st;
    // Break characters share the justification's extra pixels in order.
    const bool justified = st.justExtra != 0 && st.justCount > 0;
    const int each = justified ? st.justExtra / st.justCount : 0;
    const int rest = justified ? st.justExtra % st.justCount : 0;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    long long total = 0;
    int fitted = 0, breaks = 0;
    bool fitting = true;
    std::uint32_t cp = 0;
    // Counted in bytes, so that callers can cut their strings with them:
    // every byte of a character gets the extent through that character.
    for (int i = 0, n = 0; i < length; i += n) {
        n = NextCodePoint(s, i, length, cp);
        total += face.Get(cp).advance + st.charExtra;
        if (justified && cp == TEXTMETRICA{}.tmBreakChar)
            total += each + (breaks++ < rest ? 1 : 0);
        // An array given here needs room for one entry per byte, not per character. A two-byte
        // character that ends at 14 pixels writes 14 into both of its entries.
        if (dx)
            std::fill(dx + i, dx + i + n, Saturate(total));
        // Once a character fails to fit, fitting stays false, so a later negative advance cannot
        // bring the count back up. The total goes on growing, because size reports the whole
        // string and not the fitted part.
        if (fitting && total <= maxExtent)
            fitted = i + n;
        else
            fitting = false;
    }
    if (fit)
        *fit = fitted;
    if (size) {
        size->cx = Saturate(total);
        size->cy = face.Height();
    }
    return TRUE;
}

BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, LPSIZE size)
{
    if (!size)
        return FALSE;
    // A maximum extent of 0 is harmless here, since it affects the fit count alone and no fit
    // pointer is passed.
    return GetTextExtentExPointA(dc, text, length, 0, nullptr, nullptr, size);
}

BOOL GetTextExtentPointA(HDC dc, LPCSTR text, int length, LPSIZE size)
{
    return GetTextExtentPoint32A(dc, text, length, size);
}

BOOL GetTextMetricsA(HDC handle, TEXTMETRICA* tm)
{
    std::lock_guard<std::recursive_mutex> textLock(TextLock());
    DCObj* dc = LookupDC(handle);
    if (!dc || !tm)
        return FALSE;
    FontFace& face = FaceOf(*dc);
    const LOGFONTA& log = LogFontOf(*dc);
    *tm = TEXTMETRICA{};
    tm->tmAscent = face.Ascent();
    tm->tmDescent = face.Descent();
    tm->tmHeight = face.Height();
    tm->tmInternalLeading = face.InternalLeading();
    tm->tmExternalLeading = face.ExternalLeading();
    tm->tmAveCharWidth = face.AveCharWidth();
    tm->tmMaxCharWidth = face.MaxCharWidth();
    // A weight of 0 in the font description means unspecified, so callers are told the normal
    // weight.
    tm->tmWeight = log.lfWeight == 0 ? FW_NORMAL : log.lfWeight;
    tm->tmItalic = log.lfItalic;
    tm->tmUnderlined = log.lfUnderline;
    tm->tmStruckOut = log.lfStrikeOut;
    // The classic flag is set for variable pitch fonts.
    tm->tmPitchAndFamily = static_cast<BYTE>((face.FixedPitch() ? 0 : TMPF_FIXED_PITCH) | TMPF_VECTOR |
                                             TMPF_TRUETYPE | (log.lfPitchAndFamily & 0xF0));
    tm->tmCharSet = log.lfCharSet;
    return TRUE;
}

namespace {

BYTE CharsetOfLocale(const std::string& name)
{
    // The encoding and modifier are cut off first: zh_TW.UTF-8 becomes zh_TW and matches the Big5
    // case. A name with neither is used whole.
    const std::string territory = name.substr(0, name.find_first_of(".@"));
    if (territory == "zh_CN" || territory == "zh_SG")
        return GB2312_CHARSET;
    if (territory == "zh_TW" || territory == "zh_HK" || territory == "zh_MO")
        return CHINESEBIG5_CHARSET;
    if (territory == "ar" || territory.rfind("ar_", 0) == 0)
        return ARABIC_CHARSET;
    return ANSI_CHARSET;
}

}  // namespace

int GetTextCharset(HDC dc)
{
    TEXTMETRICA tm{};
    // DEFAULT_CHARSET is the answer when the metrics cannot be read. A font that was itself
    // created with that value is resolved through the user's locale instead, so the two cases can
    // be told apart.
    if (!GetTextMetricsA(dc, &tm))
        return DEFAULT_CHARSET;
    return tm.tmCharSet == DEFAULT_CHARSET ? CharsetOfLocale(quelvo::sys::UserLocaleName()) : tm.tmCharSet;
}

// Gives the plain font advance for each code point from first to last, both included, without the
// DC's character extra or justification. The array must hold last - first + 1 entries.
BOOL GetCharWidth32A(HDC handle, UINT first, UINT last, int* widths)
{
    std::lock_guard<std::recursive_mutex> textLock(TextLock());
    DCObj* dc = LookupDC(handle);
    if (!dc || !widths || last < first || last - first > 0x10FFFF)
        return FALSE;
    FontFace& face = FaceOf(*dc);
    for (UINT c = first; c <= last; ++c)
        widths[c - first] = face.Get(c).advance;
    return TRUE;
}

BOOL GetCharWidthA(HDC dc, UINT first, UINT last, int* widths) { return GetCharWidth32A(dc, first, last, widths); }

BOOL GetCharABCWidthsA(HDC handle, UINT first, UINT last, ABC* abc)
{
    std::lock_guard<std::recursive_mutex> textLock(TextLock());
    DCObj* dc = LookupDC(handle);
    if (!dc || !abc || last < first || last - first > 0x10FFFF)
        return FALSE;
    FontFace& face = FaceOf(*dc);
    for (UINT c = first; c <= last; ++c) {
        const Glyph& g = face.Get(c);
        ABC& r = abc[c - first];
        // A glyph without a bitmap, such as a space, has A and B of 0, so its whole advance falls
        // into C. For the others C is what remains, which keeps A + B + C equal to the advance and
        // makes C negative when the ink overhangs.
        r.abcA = g.width ? g.left : 0;
        r.abcB = static_cast<UINT>(g.width ? g.width : 0);
        r.abcC = g.advance - r.abcA - static_cast<int>(r.abcB);
    }
    return TRUE;
}

int GetTextFaceA(HDC handle, int size, LPSTR out)
{
    DCObj* dc = LookupDC(handle);
    if (!dc)
        return 0;
    const LOGFONTA& log = LogFontOf(*dc);
    std::string name(log.lfFaceName, strnlen(log.lfFaceName, LF_FACESIZE));
    if (name.empty())
        name = "MS Sans Serif";
    // Without a buffer the answer is the size needed, terminator included; with one it is the
    // number of characters copied, terminator not counted.
    if (!out)
        return static_cast<int>(name.size()) + 1;
    if (size <= 0)
        return 0;
    // One place is kept for the terminator, so "Arial" with a size of 5 is cut to "Aria" and the
    // answer is 4.
    size_t n = std::min(name.size(), static_cast<size_t>(size - 1));
    std::memcpy(out, name.data(), n);
    out[n] = '\0';
    return static_cast<int>(n);
}

BOOL SetTextJustification(HDC handle, int extra, int count)
{
    DCObj* dc = LookupDC(handle);
    if (!dc)
        return FALSE;
    // A count of zero or less switches justification off by clearing both values, which keeps the
    // later divisions by justCount away from zero.
    dc->st.justExtra = count > 0 ? extra : 0;
    dc->st.justCount = count > 0 ? count : 0;
    return TRUE;
}

namespace {

// Rounds towards minus infinity, where plain division would round towards zero. Text may start
// left of the tab origin: position -1 with a step of 8 must fall in column -1, so that its next
// stop is 0 and not 8.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The first tab stop right of `pos` (both relative to the tab origin).
int NextTabStop(int pos, int count, const INT* stops, int defaultStep)
{
    int step = defaultStep;
    if (stops && count == 1 && stops[0] > 0)
        step = stops[0];
    if (stops && count > 1) {
        // The first entry beyond pos wins, so the list is expected in ascending order. Past its
        // end the stops go on at multiples of the last entry: with {50, 120} and pos 130 the next
        // stop is 240.
        for (int i = 0; i < count; ++i)
            if (stops[i] > pos)
                return stops[i];
        if (stops[count - 1] > 0)
            step = stops[count - 1];
    }
    step = std::max(1, step);
    // The stop is strictly to the right: at pos 64 with a step of 64 the answer is 128, so a tab
    // always moves on. The step is at least 1, which rules out a division by zero.
    return (FloorDiv(pos, step) + 1) * step;
}

// Lays out the text's tab-separated runs from `x`, calling out(run start,
// run length, run x, gap end) for each run; answers the end position.
template <class Out>
int LayOutTabbed(HDC dc, LPCSTR text, int length, int tabCount, const INT* tabStops, int x, int tabOrigin, Out out)
{
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    int start = 0;
    // The loop goes one past the end so that the end of the text closes the last run just as a tab
    // would. A trailing tab therefore yields a final empty run, and empty text yields one.
    for (int i = 0; i <= length; ++i) {
        if (i < length && text[i] != '\t')
            continue;
        SIZE size{};
        GetTextExtentPoint32A(dc, text + start, i - start, &size);
        int runX = x;
        x += size.cx;
        int gapEnd = x;
        // The last run has no tab after it, so its gap end equals its own end. Stops are counted
        // from tabOrigin, not from x: a run ending at 30 with origin 0 and a step of 64 continues
        // at 64.
        if (i < length)
            gapEnd = tabOrigin + NextTabStop(x - tabOrigin, tabCount, tabStops, 8 * tm.tmAveCharWidth);
        out(start, i - start, runX, gapEnd);
        x = gapEnd;
        start = i + 1;
    }
    return x;
}

LONG TabbedAnswer(HDC dc, int width)
{
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    // Packs the width into the low word and the font height into the high word. The width is
    // clamped first, since a bare cast would wrap 65536 to 0.
    return static_cast<LONG>(MAKELONG(static_cast<WORD>(std::clamp(width, 0, 0xFFFF)),
                                      static_cast<WORD>(tm.tmHeight)));
}

} // namespace

LONG TabbedTextOutA(HDC dc, int x, int y, LPCSTR text, int length, int tabCount, const INT* tabStops, int tabOrigin)
{
    if (!LookupDC(dc) || length < 0 || (length > 0 && !text))
        return 0;
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    bool opaque = GetBkMode(dc) == OPAQUE;
    int end = LayOutTabbed(dc, text, length, tabCount, tabStops, x, tabOrigin,
                           [&](int start, int count, int runX, int gapEnd) {
                               ExtTextOutA(dc, runX, y, 0, nullptr, text + start, static_cast<UINT>(count), nullptr);
                               SIZE size{};
                               // The run is measured again because the callback receives where the
                               // gap ends but not where it begins.
                               GetTextExtentPoint32A(dc, text + start, count, &size);
                               // An opaque background covers the tab's gap too.
                               RECT gap{runX + size.cx, y, gapEnd, y + tm.tmHeight};
                               // Empty text with ETO_OPAQUE paints the rectangle and nothing else,
                               // so the gap gets the same background colour as the runs. The last
                               // run has no gap and is skipped by the comparison.
                               if (opaque && gap.left < gap.right)
                                   ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &gap, "", 0, nullptr);
                           });
    return TabbedAnswer(dc, end - x);
}

DWORD GetTabbedTextExtentA(HDC dc, LPCSTR text, int length, int tabCount, const INT* tabStops)
{
    if (!LookupDC(dc) || length < 0 || (length > 0 && !text))
        return 0;
    // Runs the same layout as TabbedTextOutA with a callback that draws nothing. Start and tab
    // origin are both 0, so the width matches the drawn one when that call's x equals its
    // tabOrigin; otherwise the tabs may open different gaps.
    int end = LayOutTabbed(dc, text, length, tabCount, tabStops, 0, 0, [](int, int, int, int) {});
    return static_cast<DWORD>(TabbedAnswer(dc, end));
}
