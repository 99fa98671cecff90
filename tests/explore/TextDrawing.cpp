/*
 * Rasterises a string into a one-byte-per-pixel ink mask. The unscaled face sets the advances and
 * baseline, while a second face, enlarged by the scale, supplies the glyph shapes. Both are looked
 * up and read under one text lock.
 */
#include "tests/explore/TextDrawing.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/graphics/fonts.h"

namespace explore {

namespace {

quelvo::gfx::FontFace& FaceOf(const std::string& name, int pixels, bool bold)
{
    LOGFONTA log;
    // A negative height asks for the character height, not the cell height with its internal
    // leading.
    log.lfHeight = -pixels;
    log.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    std::strncpy(log.lfFaceName, name.c_str(), LF_FACESIZE - 1);
    return *quelvo::gfx::FontFace::For(log);
}

}  // namespace

TextDrawing DrawText(const std::string& faceName, int pixels, bool bold, const std::string& text, int scale)
{
    std::lock_guard lock(quelvo::gfx::TextLock());
    quelvo::gfx::FontFace& face = FaceOf(faceName, pixels, bold);
    // On a scaled display the program lays text out in its own pixels and
    // draws each glyph of the font at the display's size where that lands.
    quelvo::gfx::FontFace& fine = scale == 1 ? face : FaceOf(faceName, face.PixelSize() * scale, bold);
    TextDrawing d;
    for (const char c : text) d.width += face.Get(static_cast<unsigned char>(c)).advance;
    // Two of the 8 spare pixels lie left of the pen's start: advances 7 and 7 at scale 2 give
    // width 44.
    d.width = (d.width + 8) * scale;
    d.height = std::max(face.Height() * scale, fine.Height()) + 4 * scale;
    d.baseline = (2 + face.Ascent()) * scale;
    d.ink.assign(static_cast<std::size_t>(d.width * d.height), 0);
    int pen = 2;
    for (const char c : text) {
        const quelvo::gfx::Glyph& g = fine.Get(static_cast<unsigned char>(c));
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x) {
                const int px = pen * scale + g.left + x, py = d.baseline - g.top + y;
                // Side bearings can push a glyph past the margins; those pixels are clipped.
                if (px < 0 || py < 0 || px >= d.width || py >= d.height) continue;
                if (g.coverage[static_cast<std::size_t>(y * g.width + x)] >= 128)
                    d.ink[static_cast<std::size_t>(py * d.width + px)] = 1;
            }
        // Stepping in unscaled pixels keeps rounding in the larger face's advances from shifting
        // later glyphs.
        pen += face.Get(static_cast<unsigned char>(c)).advance;
    }
    return d;
}

}  // namespace explore
