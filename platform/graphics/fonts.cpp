/*
 * Turns a logical font into a face that yields pixel metrics and glyph coverage bitmaps.
 * FontFace::For maps the requested name to candidate families, asks fontconfig for a file, works
 * out an em size and then shares or opens a face; when no file is found or it won't open, a face
 * of hollow boxes takes its place. Glyphs are rendered on first request and kept in the face. The
 * caches are plain statics with no locks of their own, so they rely on callers holding TextLock.
 * The DC helpers resolve a font's face lazily, and the UTF-8 helpers split text into code points.
 */
#include "platform/graphics/fonts.h"
#include "platform/system/text_conversion.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <tuple>

namespace quelvo::gfx {

namespace {

// FreeType is initialised on the first call. A failure is remembered as null and not retried, so
// callers test the result before they open a file.
FT_Library Library()
{
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0)
            return static_cast<FT_Library>(nullptr);
        return l;
    }();
    return lib;
}

// Classic face names to families that Linux machines ship. Unknown names go
// to fontconfig as they are; it substitutes by its own rules.
std::vector<std::string> Families(const LOGFONTA& log)
{
    // The name may fill all LF_FACESIZE bytes without a terminator, hence the bounded length.
    std::string name(log.lfFaceName, strnlen(log.lfFaceName, LF_FACESIZE));
    std::string key = quelvo::sys::AsciiLowerCase(name);
    static const std::map<std::string, std::vector<std::string>> map = {
        {"ms sans serif", {"Liberation Sans", "DejaVu Sans", "sans-serif"}},
        {"ms shell dlg", {"Liberation Sans", "DejaVu Sans", "sans-serif"}},
        {"ms shell dlg 2", {"Liberation Sans", "DejaVu Sans", "sans-serif"}},
        {"tahoma", {"Liberation Sans", "DejaVu Sans", "sans-serif"}},
        {"arial", {"Liberation Sans", "DejaVu Sans", "sans-serif"}},
        {"segoe ui", {"Liberation Sans", "DejaVu Sans", "sans-serif"}},
        {"verdana", {"DejaVu Sans", "sans-serif"}},
        {"courier new", {"Liberation Mono", "DejaVu Sans Mono", "monospace"}},
        {"courier", {"Liberation Mono", "DejaVu Sans Mono", "monospace"}},
        {"times new roman", {"Liberation Serif", "DejaVu Serif", "serif"}},
        {"small fonts", {"Liberation Sans", "DejaVu Sans", "sans-serif"}},
        {"system", {"DejaVu Sans", "sans-serif"}},
    };
    if (auto it = map.find(key); it != map.end())
        return it->second;
    // With no name to go by, the pitch (low two bits) and the family (high four bits) decide
    // between monospace and sans-serif.
    if (key.empty()) {
        if ((log.lfPitchAndFamily & 0x3) == FIXED_PITCH || (log.lfPitchAndFamily & 0xF0) == FF_MODERN)
            return {"DejaVu Sans Mono", "monospace"};
        return {"Liberation Sans", "DejaVu Sans", "sans-serif"};
    }
    // The generic name at the end matters: FindFont takes whatever fontconfig offers for the last
    // entry, but insists on the name for the earlier ones.
    return {name, "sans-serif"};
}

// An empty file means nothing was found. The bold and italic flags describe the file itself, so
// the caller can tell which styles still have to be synthesised.
struct Match {
    std::string file;
    int index = 0;
    bool bold = false;
    bool italic = false;
};

// Fontconfig lookups are slow: remember them per family, weight and slant.
bool FindFont(const std::vector<std::string>& families, bool bold, bool italic, Match& out)
{
    static std::map<std::tuple<std::string, bool, bool>, Match> cache;
    std::string cacheKey;
    for (const auto& f : families)
        cacheKey += f + ";";
    auto key = std::make_tuple(cacheKey, bold, italic);
    if (auto it = cache.find(key); it != cache.end()) {
        out = it->second;
        return !out.file.empty();
    }
    static bool ready = [] {
        if (FcInit() != FcTrue)
            return false;
        std::atexit(FcFini); // fontconfig keeps its configuration until told
        return true;
    }();
    Match m;
    if (ready) {
        // Families are tried in order of preference. Fontconfig tends to answer with some
        // substitute, so getting a match doesn't mean that the family is installed.
        for (const auto& family : families) {
            FcPattern* pat = FcPatternCreate();
            FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
            FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
            FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
            FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
            // FcFontMatch expects a pattern that has been through both substitutions, so they come
            // first.
            FcConfigSubstitute(nullptr, pat, FcMatchPattern);
            FcDefaultSubstitute(pat);
            FcResult result = FcResultNoMatch;
            FcPattern* found = FcFontMatch(nullptr, pat, &result);
            FcPatternDestroy(pat);
            if (!found)
                continue;
            FcChar8* file = nullptr;
            FcChar8* foundFamily = nullptr;
            int index = 0, weight = 0, slant = 0;
            bool familyOk = true;
            // A substitute under another name is refused, which moves the search on to the next
            // family. The last family skips this test, as a generic name such as "monospace"
            // resolves to a face with a name of its own.
            if (FcPatternGetString(found, FC_FAMILY, 0, &foundFamily) == FcResultMatch && family != families.back())
                familyOk = quelvo::sys::SameTextIgnoringAsciiCase(reinterpret_cast<const char*>(foundFamily), family);
            if (familyOk && FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch) {
                FcPatternGetInteger(found, FC_INDEX, 0, &index);
                FcPatternGetInteger(found, FC_WEIGHT, 0, &weight);
                FcPatternGetInteger(found, FC_SLANT, 0, &slant);
                // The string belongs to the found pattern, so it is copied before that pattern is
                // destroyed.
                m.file = reinterpret_cast<const char*>(file);
                m.index = index;
                // A demibold file already counts as bold and gets no synthetic emboldening on top.
                m.bold = weight >= FC_WEIGHT_DEMIBOLD;
                m.italic = slant != FC_SLANT_ROMAN;
            }
            FcPatternDestroy(found);
            if (!m.file.empty())
                break;
        }
    }
    // Failures are stored too, as an empty file, so a missing font costs one search only.
    cache[key] = m;
    out = m;
    return !m.file.empty();
}

// Gives the em size in pixels, from 1 to 2048 for negative heights. A negative lfHeight is the em
// size itself; a positive one is the height of the whole cell, ascent plus descent, and is scaled
// by the face's metrics. With 2048 units per em, ascent 1854 and descent 434, a cell of 16 gives
// 16 * 2048 / 2288, which rounds to 14.
int EmFromHeight(const LOGFONTA& log, FT_Face face)
{
    // Widened before the sign changes, because the lowest LONG has no positive counterpart.
    if (log.lfHeight < 0)
        return std::min(-static_cast<long long>(log.lfHeight), 2048LL) > 0
                   ? static_cast<int>(std::min(-static_cast<long long>(log.lfHeight), 2048LL))
                   : 1;
    int cell = log.lfHeight == 0 ? 16 : std::min<int>(log.lfHeight, 2048);
    int upem = face && face->units_per_EM ? face->units_per_EM : 2048;
    int asc = face ? face->ascender : 1638, desc = face ? -face->descender : 410;
    if (face) {
        // The Windows ascent and descent are preferred when present. Open picks its metrics in the
        // same way, and the two must agree for a face to come out near the requested cell height.
        if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)); os2 && os2->usWinAscent) {
            asc = os2->usWinAscent;
            desc = os2->usWinDescent;
        }
    }
    int units = std::max(1, asc + desc);
    return std::max(1, static_cast<int>(std::lround(static_cast<double>(cell) * upem / units)));
}

} // namespace

FontFace::~FontFace()
{
    if (face_)
        FT_Done_Face(static_cast<FT_Face>(face_));
}

std::shared_ptr<FontFace> FontFace::For(const LOGFONTA& log)
{
    bool bold = log.lfWeight >= FW_SEMIBOLD;
    bool italic = log.lfItalic != 0;
    Match m;
    // The test face never goes to fontconfig: no file, the built-in face.
    if (!quelvo::sys::SameTextIgnoringAsciiCase(std::string(log.lfFaceName, strnlen(log.lfFaceName, LF_FACESIZE)),
                                                kFixedTestFace))
        FindFont(Families(log), bold, italic, m);
    // One face object per file, size and synthesis.
    static std::map<std::tuple<std::string, int, int, bool, bool, bool>, std::weak_ptr<FontFace>> faces;
    // The em size for a cell height needs the face's metrics: opened once
    // per file, index and height.
    static std::map<std::tuple<std::string, int, LONG>, int> ems;
    int em = 0;
    auto emKey = std::make_tuple(m.file, m.index, log.lfHeight);
    if (auto it = ems.find(emKey); it != ems.end()) {
        em = it->second;
    } else {
        // Negative heights need no metrics, so the file isn't opened for them. EmFromHeight
        // accepts the null probe.
        FT_Face probe = nullptr;
        if (log.lfHeight >= 0 && !m.file.empty() && Library())
            FT_New_Face(Library(), m.file.c_str(), m.index, &probe);
        em = EmFromHeight(log, probe);
        if (probe)
            FT_Done_Face(probe);
        ems[emKey] = em;
    }
    bool mono = log.lfQuality == NONANTIALIASED_QUALITY;
    // The key holds the resulting em size, not the requested height, so a cell height and a
    // negative height that lead to the same size share one face.
    auto key = std::make_tuple(m.file, m.index, em, bold && !m.bold, italic && !m.italic, mono);
    // The map doesn't keep faces alive. An entry whose face is gone fails to lock, and a new face
    // replaces it below.
    if (auto it = faces.find(key); it != faces.end())
        if (auto live = it->second.lock())
            return live;
    std::shared_ptr<FontFace> f(new FontFace());
    LOGFONTA sized = log;
    // Negative, so that Open and OpenBuiltin read it as an em size whatever form the request had.
    sized.lfHeight = -em;
    if (m.file.empty() || !f->Open(m.file, m.index, sized, m.bold, m.italic))
        f->OpenBuiltin(sized);
    faces[key] = f;
    // Programs create and delete the same few fonts over and over: the most
    // recent faces stay open even when no font object holds them.
    static std::vector<std::shared_ptr<FontFace>> recent;
    // The order is that of creation, since a cache hit has returned before this point.
    recent.push_back(f);
    if (recent.size() > 32)
        recent.erase(recent.begin());
    return f;
}

// On failure face_ stays null and the FreeType face is released, so the caller can go on to
// OpenBuiltin with the same object.
bool FontFace::Open(const std::string& file, int index, const LOGFONTA& log, bool fileIsBold, bool fileIsItalic)
{
    if (!Library())
        return false;
    FT_Face face = nullptr;
    if (FT_New_Face(Library(), file.c_str(), index, &face) != 0)
        return false;
    pixelSize_ = std::max(1, -log.lfHeight);
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize_)) != 0) {
        FT_Done_Face(face);
        return false;
    }
    // Everything Render reads (face_, the size, the mono and embolden flags, the shear) has to be
    // set before the calls to Get at the end, because the glyphs rendered there are kept.
    face_ = face;
    file_ = file;
    mono_ = log.lfQuality == NONANTIALIASED_QUALITY;
    emboldenSynth_ = log.lfWeight >= FW_SEMIBOLD && !fileIsBold;
    if (log.lfItalic && !fileIsItalic) {
        // 0x366A / 0x10000 is about 0.2126, the tangent of 12 degrees. The transform stays with
        // the face and applies to later glyph loads.
        FT_Matrix shear{0x10000, 0x0366A, 0, 0x10000}; // about 12 degrees
        FT_Set_Transform(face, &shear, nullptr);
    }
    int upem = face->units_per_EM ? face->units_per_EM : 2048;
    int asc = face->ascender, desc = -face->descender;
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)); os2 && os2->usWinAscent) {
        asc = os2->usWinAscent;
        desc = os2->usWinDescent;
    }
    // Font units to whole pixels: 1638 units at 20 pixels and 2048 units per em give 16.
    auto px = [&](long units) { return static_cast<int>(std::lround(static_cast<double>(units) * pixelSize_ / upem)); };
    ascent_ = std::max(1, px(asc));
    descent_ = std::max(0, px(desc));
    internalLeading_ = std::max(0, ascent_ + descent_ - pixelSize_);
    externalLeading_ = std::max(0, px(face->height - (face->ascender - face->descender)));
    underlinePos_ = std::max(1, px(-face->underline_position));
    underlineThick_ = std::max(1, px(face->underline_thickness));
    strikePos_ = std::max(1, ascent_ / 3);
    fixedPitch_ = FT_IS_FIXED_WIDTH(face);
    // Average width as the classic metric: the width of 'x' is close to the
    // mean of lower-case letters; the maximum is the widest of ' '..'~'.
    aveWidth_ = std::max(1, Get('x').advance);
    // This also renders the printable ASCII characters up front, so later text finds them in the
    // cache.
    for (std::uint32_t c = 32; c < 127; ++c)
        maxWidth_ = std::max(maxWidth_, Get(c).advance);
    return true;
}

// Metrics come from the size alone: 20 pixels give ascent 16, descent 4 and a width of 10 for each
// character.
void FontFace::OpenBuiltin(const LOGFONTA& log)
{
    face_ = nullptr;
    pixelSize_ = std::max(1, -log.lfHeight);
    ascent_ = std::max(1, pixelSize_ * 4 / 5);
    descent_ = std::max(1, pixelSize_ - ascent_);
    internalLeading_ = 0;
    aveWidth_ = maxWidth_ = std::max(1, pixelSize_ / 2);
    fixedPitch_ = true;
    strikePos_ = std::max(1, ascent_ / 3);
}

// Fills a fresh glyph. Paths that return early leave width and height at zero, which makes a blank
// that still moves the pen by its advance.
void FontFace::Render(std::uint32_t cp, Glyph& g)
{
    if (!face_) {
        g.advance = aveWidth_;
        if (cp == ' ' || cp == '\t')
            return;
        // One pixel narrower than the advance, so that neighbouring boxes stay apart in all but
        // the smallest sizes.
        g.width = std::max(1, aveWidth_ - 1);
        g.height = std::max(1, ascent_ - 1);
        g.left = 0;
        g.top = g.height;
        g.coverage.assign(static_cast<size_t>(g.width * g.height), 0);
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x)
                if (x == 0 || y == 0 || x == g.width - 1 || y == g.height - 1)
                    g.coverage[static_cast<size_t>(y * g.width + x)] = 255;
        return;
    }
    auto face = static_cast<FT_Face>(face_);
    FT_Int32 flags = FT_LOAD_DEFAULT | (mono_ ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_LIGHT);
    // A character that can't be loaded is shown as U+FFFD; if that fails as well, it becomes a
    // blank of average width.
    if (FT_Load_Char(face, cp, flags) != 0 && FT_Load_Char(face, 0xFFFD, flags) != 0) {
        g.advance = aveWidth_;
        return;
    }
    FT_GlyphSlot slot = face->glyph;
    // The strength is in 1/64 pixel: 1/32 of the em, but at least half a pixel. At 20 pixels it is
    // 40, or 0.625 pixel. The outline has to be thickened before it is rendered.
    if (emboldenSynth_ && slot->format == FT_GLYPH_FORMAT_OUTLINE)
        FT_Outline_Embolden(&slot->outline, std::max<FT_Pos>(32, pixelSize_ * 2));
    // Rounds from 1/64 pixel: 672 (10.5 pixels) becomes 11. Thickened glyphs get one more pixel of
    // room.
    g.advance = static_cast<int>((slot->advance.x + 32) >> 6) + (emboldenSynth_ ? 1 : 0);
    if (FT_Render_Glyph(slot, mono_ ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0)
        return;
    const FT_Bitmap& bm = slot->bitmap;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = static_cast<int>(bm.width);
    g.height = static_cast<int>(bm.rows);
    g.coverage.assign(static_cast<size_t>(g.width) * static_cast<size_t>(g.height), 0);
    for (int y = 0; y < g.height; ++y) {
        // Rows are stepped by the pitch, which can differ from the width because of padding or
        // packed bits.
        const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
        for (int x = 0; x < g.width; ++x) {
            // Mono bitmaps hold eight pixels to a byte, leftmost in the highest bit. They are
            // widened to 0 or 255 so that both kinds end up as coverage.
            std::uint8_t v = bm.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0)
                                                                 : row[x];
            g.coverage[static_cast<size_t>(y * g.width + x)] = v;
        }
    }
}

// The row 0 0 9 5 0 gives start 2 and end 4. In a blank row the first scan runs to the end, so
// both become the width.
void Glyph::Trim()
{
    rowStart.assign(static_cast<size_t>(height), 0);
    rowEnd.assign(static_cast<size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = coverage.data() + static_cast<size_t>(y) * width;
        int a = 0, b = width;
        while (a < b && row[a] == 0)
            ++a;
        while (b > a && row[b - 1] == 0)
            --b;
        rowStart[static_cast<size_t>(y)] = static_cast<std::uint16_t>(a);
        rowEnd[static_cast<size_t>(y)] = static_cast<std::uint16_t>(b);
    }
}

// Each glyph has its own allocation and is never evicted, so the reference stays good for the life
// of the face even when others_ grows.
const Glyph& FontFace::Get(std::uint32_t cp)
{
    std::unique_ptr<Glyph>& slot = cp < 128 ? ascii_[cp] : others_[cp];
    if (!slot) {
        slot = std::make_unique<Glyph>();
        Render(cp, *slot);
        // Glyph bitmaps are far narrower than 65536 columns; wider ones are
        // dropped rather than trimmed wrongly.
        if (slot->width > 0xFFFF) {
            slot->width = slot->height = 0;
            slot->coverage.clear();
        }
        slot->Trim();
    }
    return *slot;
}

// Recursive, so a thread that already holds it can call into code that takes it again.
std::recursive_mutex& TextLock()
{
    static std::recursive_mutex lock;
    return lock;
}

const LOGFONTA& LogFontOf(DCObj& dc)
{
    // A handle that no longer resolves falls back to the system font.
    FontObj* f = LookupFont(dc.st.font);
    if (!f)
        f = LookupFont(GetStockObject(SYSTEM_FONT));
    return f->log;
}

namespace {

FontObj& SelectedFont(DCObj& dc)
{
    FontObj* f = LookupFont(dc.st.font);
    if (!f)
        f = LookupFont(GetStockObject(SYSTEM_FONT));
    // The face is looked up on first use and then stays with the font object.
    if (!f->face)
        f->face = FontFace::For(f->log);
    return *f;
}

} // namespace

FontFace& FaceOf(DCObj& dc) { return *SelectedFont(dc).face; }

FontFace& FineFaceOf(DCObj& dc, int quarters)
{
    FontObj& f = SelectedFont(dc);
    if (!f.fineFace || f.fineQuarters != quarters) {
        LOGFONTA log = f.log;
        // Based on the resolved em size, because lfHeight may be a cell height. 13 pixels at 6
        // quarters give (78 + 2) / 4 = 20, and the minus sign marks an em size.
        log.lfHeight = -std::max(1, (f.face->PixelSize() * quarters + 2) / 4);
        log.lfWidth = (log.lfWidth * quarters + 2) / 4;
        f.fineFace = FontFace::For(log);
        f.fineQuarters = quarters;
    }
    return *f.fineFace;
}

// For the bytes 61 E2 82 AC the result is 0, 1, 4: one entry more than DecodeUtf8 returns, so
// neighbouring entries bound each character. A length of zero or less gives a single 0.
std::vector<int> Utf8Offsets(const char* text, int length)
{
    std::vector<int> offsets;
    offsets.reserve(static_cast<std::size_t>(std::max(length, 0)) + 1);
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    std::uint32_t cp = 0;
    for (int i = 0; i < length; i += NextCodePoint(s, i, length, cp))
        offsets.push_back(i);
    offsets.push_back(std::max(length, 0));
    return offsets;
}

std::vector<std::uint32_t> DecodeUtf8(const char* text, int length)
{
    std::vector<std::uint32_t> out;
    out.reserve(static_cast<std::size_t>(std::max(length, 0)));
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    std::uint32_t cp = 0;
    // The push runs after the body, once NextCodePoint has set cp.
    for (int i = 0; i < length; out.push_back(cp))
        i += NextCodePoint(s, i, length, cp);
    return out;
}

} // namespace quelvo::gfx
