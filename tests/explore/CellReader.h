#pragma once
// Texts of list cells read back from the server's pixels. Each text the
// cell may show is drawn with the list's own font, glyph by glyph as the
// program places them, and the ink of the cell is matched against those
// drawings: a cell reads as the one text whose drawing covers its ink.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/acceptance/Desktop.h"

namespace explore {

class CellReader {
public:
    // The font of the window: its face name and height in pixels, on a
    // display scaled by `scale`.
    CellReader(std::string face, int pixels, int scale = 1);

    // "" for a box without ink; the candidate that matches its ink, or
    // nothing when none does (covered, cut short, an open editor).
    std::optional<std::string> Read(const acceptance::Picture& picture, acceptance::Rect box,
                                    const std::vector<std::string>& candidates);

private:
    struct Mask {
        int width = 0, height = 0;
        std::vector<std::uint8_t> ink;
        int count = 0;
        bool At(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height && ink[y * width + x]; }
    };
    // Drawn in the regular and in the bold weight.
    const Mask& Drawn(const std::string& text, bool bold);
    static int Mismatch(const Mask& ink, const Mask& drawn, int dx, int dy);

    std::string face_;
    int pixels_;
    int scale_;
    std::map<std::pair<std::string, bool>, Mask> drawn_;
};

}  // namespace explore
