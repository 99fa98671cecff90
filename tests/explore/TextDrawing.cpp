#include "tests/explore/TextDrawing.h"

#include <cstring>
#include <mutex>

#include "platform/graphics/fonts.h"

namespace explore {

TextDrawing DrawText(const std::string& faceName, int pixels, bool bold, const std::string& text)
{
    LOGFONTA log;
    log.lfHeight = -pixels;
    log.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    std::strncpy(log.lfFaceName, faceName.c_str(), LF_FACESIZE - 1);
    std::lock_guard lock(quelvo::gfx::TextLock());
    quelvo::gfx::FontFace& face = *quelvo::gfx::FontFace::For(log);
    TextDrawing d;
    for (const char c : text) d.width += face.Get(static_cast<unsigned char>(c)).advance;
    d.width += 8;
    d.height = face.Height() + 4;
    d.baseline = 2 + face.Ascent();
    d.ink.assign(static_cast<std::size_t>(d.width * d.height), 0);
    int pen = 2;
    for (const char c : text) {
        const quelvo::gfx::Glyph& g = face.Get(static_cast<unsigned char>(c));
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x) {
                const int px = pen + g.left + x, py = d.baseline - g.top + y;
                if (px < 0 || py < 0 || px >= d.width || py >= d.height) continue;
                if (g.coverage[static_cast<std::size_t>(y * g.width + x)] >= 128)
                    d.ink[static_cast<std::size_t>(py * d.width + px)] = 1;
            }
        pen += g.advance;
    }
    return d;
}

}  // namespace explore
