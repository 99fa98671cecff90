#pragma once
// A text drawn with a font as the program's text output places its glyphs
// (whole advances, no kerning), as ink or none per pixel. Apart from the
// reader, since the font's headers and X11's clash.

#include <cstdint>
#include <string>
#include <vector>

namespace explore {

struct TextDrawing {
    int width = 0, height = 0;
    int baseline = 0;
    std::vector<std::uint8_t> ink;  // width * height, 1 where the glyphs cover half a pixel or more
};

// On a display scaled by `scale`, as the program draws it there.
TextDrawing DrawText(const std::string& face, int pixels, bool bold, const std::string& text, int scale = 1);

}  // namespace explore
