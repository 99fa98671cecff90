// The reader tells apart every text a cell of the process list can show,
// drawn on a cell as the program draws it, plain or focused, and reads an
// empty cell as "".
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/explore/CellReader.h"
#include "tests/explore/TextDrawing.h"

namespace explore {
namespace {

using acceptance::Colour;
using acceptance::Picture;
using acceptance::Rect;

// A cell of 120 x 17 at (10, 20) on a face, with a text drawn in a colour.
Picture Cell(const std::string& text, Colour face, Colour ink)
{
    const Rect area{0, 0, 160, 50};
    std::vector<Colour> pixels(static_cast<std::size_t>(area.Width() * area.Height()), face);
    const TextDrawing d = DrawText("MS Sans Serif", 11, false, text);
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x)
            if (d.ink[static_cast<std::size_t>(y * d.width + x)])
                pixels[static_cast<std::size_t>((20 + y) * area.Width() + 12 + x)] = ink;
    return Picture(area, std::move(pixels));
}

TEST(TheCellReader, TellsEveryPriorityAndNameFromTheOthers)
{
    const std::vector<std::string> texts = {"Low", "Below Normal", "Normal", "Above Normal", "High", "Realtime",
                                            "Unknown", "p012.exe", "p013.exe", "p112.exe", "x012.exe", "Xvfb"};
    CellReader reader("MS Sans Serif", 11);
    const Rect cell{10, 18, 130, 40};
    for (const auto& [face, ink] : {std::pair<Colour, Colour>{0xFFFFFF, 0x000000}, {0x0A246A, 0xFFFFFF}}) {
        for (const std::string& text : texts)
            EXPECT_EQ(reader.Read(Cell(text, face, ink), cell, texts), text) << "on " << std::hex << face;
        EXPECT_EQ(reader.Read(Cell("", face, ink), cell, texts), "");
        // A text it was not told of is no candidate's.
        EXPECT_EQ(reader.Read(Cell("Lower", face, ink), cell, texts), std::nullopt);
    }
}

TEST(TheCellReader, TellsTheSessionsProgramNamesApart)
{
    // Names that differ in one digit, as the session's processes' do;
    // some digits differ by three pixels only.
    std::vector<std::string> names;
    char name[32];
    for (int i = 0; i < 60; ++i)
        for (const char* form : {"p%03d.exe", "x%03d.exe"}) {
            std::snprintf(name, sizeof name, form, i);
            names.push_back(name);
        }
    CellReader reader("MS Sans Serif", 11);
    for (const std::string& text : names)
        EXPECT_EQ(reader.Read(Cell(text, 0xFFFFFF, 0x000000), {10, 18, 130, 40}, names), text);
}

}  // namespace
}  // namespace explore
