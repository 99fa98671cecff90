// A window surface on a scaled display keeps a picture at device resolution
// beside its 96-dpi pixels: fills and lines cover their pixels' device
// blocks, text is rendered at that resolution (not a stretch of its
// 96-dpi glyphs), copies and scrolling move the device pixels, and the
// 96-dpi pixels the program reads back stay as they are without it.
#include "platform/graphics/bitmaps.h"
#include "platform/graphics/surface.h"
#include "platform/graphics/uxtheme.h"
#include "platform/graphics/wingdi.h"
#include "platform/graphics/winuserdraw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using quelvo::gfx::DeviceMap;
using quelvo::gfx::Pixel;
using quelvo::gfx::Surface;

constexpr Pixel kWhitePixel = 0x00FFFFFF;

// A window-like surface: white, with a fine picture at `quarters`, and a DC on it.
struct ScaledSurface {
    Surface surface;
    HDC dc = nullptr;
    ScaledSurface(int w, int h, int quarters) : surface(w, h)
    {
        surface.SetFineScale(quarters);
        surface.Fill(kWhitePixel);
        dc = quelvo::gfx::CreateSurfaceDC(surface, POINT{0, 0}, nullptr);
    }
    ~ScaledSurface() { quelvo::gfx::ReleaseSurfaceDC(dc); }
    ScaledSurface(const ScaledSurface&) = delete;
    ScaledSurface& operator=(const ScaledSurface&) = delete;
    const Surface& Fine() const { return *surface.Fine(); }
    DeviceMap Map() const { return surface.FineMap(); }
    Pixel FineAt(int x, int y) const { return Fine().At(x, y) & 0xFFFFFF; }
};

// Device pixels that differ from the block of the pixel of ours they lie in.
int OffBlock(const ScaledSurface& s)
{
    int off = 0;
    const DeviceMap m = s.Map();
    for (int y = 0; y < s.Fine().Height(); ++y)
        for (int x = 0; x < s.Fine().Width(); ++x)
            if (s.FineAt(x, y) != (s.surface.At(m.Ours(x), m.Ours(y)) & 0xFFFFFF)) ++off;
    return off;
}

// Neighbouring device pixels that differ inside one block of ours, across
// columns: a stretched picture has none.
int ChangesInsideBlocks(const ScaledSurface& s)
{
    int n = 0;
    const DeviceMap m = s.Map();
    for (int y = 0; y < s.Fine().Height(); ++y)
        for (int x = 1; x < s.Fine().Width(); ++x)
            if (m.Ours(x) == m.Ours(x - 1) && s.FineAt(x, y) != s.FineAt(x - 1, y)) ++n;
    return n;
}

// Rows [first, last] holding a pixel of `ink` on a picture.
std::pair<int, int> InkRows(const Surface& p, const std::function<bool(Pixel)>& ink)
{
    int first = -1, last = -1;
    for (int y = 0; y < p.Height(); ++y)
        for (int x = 0; x < p.Width(); ++x)
            if (ink(p.At(x, y) & 0xFFFFFF)) {
                if (first < 0) first = y;
                last = y;
            }
    return {first, last};
}

bool Dark(Pixel p) { return (p & 0xFF) < 0x80; }

TEST(FineSurfaceTest, DevicePixelsOfOurPixelsMeetWithoutGapsAtEveryFactor)
{
    for (int q : {5, 6, 8, 10, 16}) {
        SCOPED_TRACE(q);
        const DeviceMap m{q};
        for (int v = -9; v < 40; ++v) {
            EXPECT_LT(m.Device(v), m.Device(v + 1)) << v;
            for (int d = m.Device(v); d < m.Device(v + 1); ++d) EXPECT_EQ(m.Ours(d), v) << d;
        }
    }
    EXPECT_EQ(DeviceMap{8}.Device(RECT{1, 2, 3, 4}).right, 6);
    EXPECT_EQ(DeviceMap{6}.Device(3), 5) << "halves round up";
}

// Rows of an even length keep one device height, and the one-pixel line
// ending each keeps one width, wherever the rows start.
TEST(FineSurfaceTest, LengthsOfAMultipleOfThePeriodCoverOneDeviceLengthWhereverTheyStart)
{
    struct Case {
        int quarters, period;
    };
    for (const Case c : {Case{4, 1}, Case{5, 4}, Case{6, 2}, Case{7, 4}, Case{8, 1}, Case{10, 2}, Case{12, 1}}) {
        SCOPED_TRACE(c.quarters);
        const DeviceMap m{c.quarters};
        EXPECT_EQ(m.Period(), c.period);
        for (const int length : {1, 16, 17, 18}) {
            const int even = m.Even(length);
            EXPECT_GE(even, length);
            EXPECT_LT(even - length, c.period);
            EXPECT_EQ(even % c.period, 0);
            std::set<int> rows, lines;
            for (int top = -3; top < 40; top += even) {
                rows.insert(m.Device(top + even) - m.Device(top));
                lines.insert(m.Device(top + even) - m.Device(top + even - 1));
            }
            EXPECT_EQ(rows.size(), 1u) << length;
            EXPECT_EQ(lines.size(), 1u) << length;
        }
    }
}

TEST(FineSurfaceTest, FillsLinesAndPixelsCoverTheBlocksOfTheirPixels)
{
    for (int q : {8, 6}) {
        SCOPED_TRACE(q);
        ScaledSurface s(24, 14, q);
        ASSERT_NE(s.surface.Fine(), nullptr);
        RECT box{2, 3, 7, 6};
        FillRect(s.dc, &box, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        MoveToEx(s.dc, 1, 9, nullptr);
        LineTo(s.dc, 20, 9);  // a one-pixel line
        MoveToEx(s.dc, 21, 1, nullptr);
        LineTo(s.dc, 21, 12);
        SetPixel(s.dc, 15, 12, RGB(0, 0, 255));
        HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(255, 0, 0));
        RECT hatched{9, 1, 17, 7};
        FillRect(s.dc, &hatched, hatch);
        DeleteObject(hatch);
        RECT inverted{3, 4, 12, 5};
        InvertRect(s.dc, &inverted);
        EXPECT_EQ(OffBlock(s), 0) << "each device pixel shows the pixel of ours it belongs to";
        // The line is as thick as one pixel's block, all in its colour.
        const DeviceMap m = s.Map();
        int rows = 0;
        for (int y = 0; y < s.Fine().Height(); ++y) rows += s.FineAt(m.Device(19), y) == 0 ? 1 : 0;
        EXPECT_EQ(rows, m.Device(10) - m.Device(9));
        if (q == 8) {
            EXPECT_EQ(rows, 2) << "a one-pixel line is two device pixels at 200 %";
        }
    }
}

TEST(FineSurfaceTest, TextIsRenderedAtDeviceResolutionWhereOurPixelsStayAsTheyWere)
{
    HFONT font = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
    for (int q : {8, 6}) {
        SCOPED_TRACE(q);
        ScaledSurface s(90, 20, q);
        Surface plain(90, 20);
        plain.Fill(kWhitePixel);
        HDC plainDc = quelvo::gfx::CreateSurfaceDC(plain, POINT{0, 0}, nullptr);
        for (HDC dc : {s.dc, plainDc}) {
            SelectObject(dc, font);
            SetBkMode(dc, TRANSPARENT);
            TextOutA(dc, 4, 3, "Hill Configuration", 18);
        }
        quelvo::gfx::ReleaseSurfaceDC(plainDc);
        int sameOurs = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 90; ++x) sameOurs += s.surface.At(x, y) == plain.At(x, y) ? 1 : 0;
        EXPECT_EQ(sameOurs, 90 * 20) << "the 96-dpi picture is the same as without a fine one";

        // Glyph edges fall inside the blocks of our pixels, which no
        // stretch of the 96-dpi glyphs gives.
        EXPECT_GT(ChangesInsideBlocks(s), 20);
        // The glyphs are the font's at the factor: as tall as ours times it,
        // and standing on the same baseline.
        const DeviceMap m = s.Map();
        const auto ours = InkRows(s.surface, Dark);
        const auto fine = InkRows(s.Fine(), Dark);
        ASSERT_GE(ours.first, 0);
        ASSERT_GE(fine.first, 0);
        const double factor = q / 4.0;
        EXPECT_NEAR(fine.second - fine.first + 1, (ours.second - ours.first + 1) * factor, 2.0 * factor);
        EXPECT_NEAR(fine.second + 1, m.Device(ours.second + 1), 2.0);
    }
    DeleteObject(font);
}

TEST(FineSurfaceTest, CopiesAndScrollingMoveTheDevicePixels)
{
    ScaledSurface s(60, 30, 8);
    HFONT font = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
    HGDIOBJ oldFont = SelectObject(s.dc, font);
    TextOutA(s.dc, 2, 2, "Wm", 2);
    SelectObject(s.dc, oldFont);
    DeleteObject(font);
    auto deviceBlock = [&](int x, int y, int w, int h) {
        std::string out;
        for (int fy = y * 2; fy < (y + h) * 2; ++fy)
            for (int fx = x * 2; fx < (x + w) * 2; ++fx) out += std::to_string(s.FineAt(fx, fy)) + ",";
        return out;
    };
    const std::string text = deviceBlock(0, 0, 20, 16);
    ASSERT_GT(ChangesInsideBlocks(s), 0);

    // A copy within the window keeps the text's device pixels.
    BitBlt(s.dc, 30, 10, 20, 16, s.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(deviceBlock(30, 10, 20, 16), text);

    // A memory bitmap of ours shows as the blocks of its pixels.
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(4, 4, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(mem, bitmap);
    PatBlt(mem, 0, 0, 4, 4, WHITENESS);
    SetPixel(mem, 1, 2, RGB(0, 128, 0));
    BitBlt(s.dc, 52, 0, 4, 4, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteObject(bitmap);
    DeleteDC(mem);
    for (int fy = 0; fy < 8; ++fy)
        for (int fx = 104; fx < 112; ++fx) {
            const bool green = fx / 2 == 53 && fy / 2 == 2;
            EXPECT_EQ(s.FineAt(fx, fy), green ? 0x008000u : 0xFFFFFFu) << fx << ", " << fy;
        }

    // Scrolling moves the device pixels with ours.
    quelvo::gfx::ScrollSurfaceArea(s.surface, RECT{0, 0, 30, 30}, 5, 7);
    EXPECT_EQ(deviceBlock(5, 7, 20, 16), text);
}

// Everything drawn with curves or slants, on a scaled surface: the 96-dpi
// pixels stay exactly as without a fine picture, and the device picture is
// not the blocks of them (edges fall inside blocks).
TEST(FineSurfaceTest, CurvesSlantsAndMarksAreDrawnAtDeviceResolution)
{
    const HBRUSH hatch = CreateHatchBrush(HS_BDIAGONAL, RGB(0, 0, 160));
    struct Case {
        const char* name;
        std::function<void(HDC)> draw;
    };
    const Case cases[] = {
        {"slanted line", [](HDC dc) { MoveToEx(dc, 3, 4, nullptr); LineTo(dc, 37, 15); }},
        {"steep wide line",
         [](HDC dc) {
             HPEN pen = CreatePen(PS_SOLID, 3, RGB(200, 0, 0));
             HGDIOBJ old = SelectObject(dc, pen);
             MoveToEx(dc, 30, 2, nullptr);
             LineTo(dc, 12, 21);
             DeleteObject(SelectObject(dc, old));
         }},
        {"ellipse", [](HDC dc) { Ellipse(dc, 4, 3, 31, 20); }},
        {"hatched round rectangle",
         [hatch](HDC dc) {
             HGDIOBJ old = SelectObject(dc, hatch);
             RoundRect(dc, 2, 2, 36, 21, 12, 9);
             SelectObject(dc, old);
         }},
        {"polygon",
         [](HDC dc) {
             const POINT arrow[] = {{2, 20}, {20, 2}, {38, 20}, {20, 12}};
             Polygon(dc, arrow, 4);
         }},
        {"arc", [](HDC dc) { Arc(dc, 3, 2, 35, 22, 35, 2, 3, 22); }},
        {"pie", [](HDC dc) { Pie(dc, 3, 2, 35, 22, 35, 12, 19, 2); }},
        {"chord", [](HDC dc) { Chord(dc, 3, 2, 35, 22, 3, 12, 35, 14); }},
        {"check box",
         [](HDC dc) {
             RECT r{4, 4, 17, 17};
             DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED);
         }},
        {"menu check", [](HDC dc) { RECT r{4, 4, 17, 17}; DrawFrameControl(dc, &r, DFC_MENU, DFCS_MENUCHECK); }},
        {"radio button",
         [](HDC dc) {
             RECT r{4, 4, 17, 17};
             DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONRADIO | DFCS_CHECKED);
         }},
        {"themed check box",
         [](HDC dc) {
             HTHEME theme = OpenThemeData(nullptr, "BUTTON");
             RECT r{4, 4, 17, 17};
             DrawThemeBackground(theme, dc, BP_CHECKBOX, CBS_CHECKEDNORMAL, &r, nullptr);
             CloseThemeData(theme);
         }},
        {"themed radio button",
         [](HDC dc) {
             HTHEME theme = OpenThemeData(nullptr, "BUTTON");
             RECT r{4, 4, 17, 17};
             DrawThemeBackground(theme, dc, BP_RADIOBUTTON, RBS_CHECKEDNORMAL, &r, nullptr);
             CloseThemeData(theme);
         }},
    };
    for (int q : {8, 6}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(q * 25) + " %");
            ScaledSurface s(40, 24, q);
            Surface plain(40, 24);
            plain.Fill(kWhitePixel);
            HDC plainDc = quelvo::gfx::CreateSurfaceDC(plain, POINT{0, 0}, nullptr);
            c.draw(s.dc);
            c.draw(plainDc);
            quelvo::gfx::ReleaseSurfaceDC(plainDc);
            int same = 0;
            for (int y = 0; y < 24; ++y)
                for (int x = 0; x < 40; ++x) same += s.surface.At(x, y) == plain.At(x, y) ? 1 : 0;
            EXPECT_EQ(same, 40 * 24) << "the 96-dpi pixels are drawn as without a fine picture";
            EXPECT_GT(ChangesInsideBlocks(s), 4) << "the device picture is not a stretch of ours";
        }
    }
    DeleteObject(hatch);
}

// Device pixels that are `ink` per device column x: the first row and the count.
struct Column {
    int top = -1;
    int count = 0;
};
std::vector<Column> InkColumns(const Surface& p, const std::function<bool(Pixel)>& ink)
{
    std::vector<Column> cols(static_cast<size_t>(p.Width()));
    for (int x = 0; x < p.Width(); ++x)
        for (int y = 0; y < p.Height(); ++y)
            if (ink(p.At(x, y) & 0xFFFFFF)) {
                Column& c = cols[static_cast<size_t>(x)];
                if (c.top < 0) c.top = y;
                ++c.count;
            }
    return cols;
}

TEST(FineSurfaceTest, ASlantedLineIsSteppedByDevicePixelsAndAsThickAsItsBlocks)
{
    for (int q : {8, 6}) {
        SCOPED_TRACE(q);
        ScaledSurface s(64, 24, q);
        MoveToEx(s.dc, 2, 3, nullptr);
        LineTo(s.dc, 60, 19);  // shallow: runs of about 3.6 pixels of ours
        const DeviceMap m = s.Map();
        const int unit = 2;  // a one-pixel pen is as thick as a block, rounded
        const auto cols = InkColumns(s.Fine(), Dark);
        int inked = 0;
        for (int x = m.Device(2); x < m.Device(60); ++x) {
            const Column& c = cols[static_cast<size_t>(x)];
            ASSERT_GE(c.top, 0) << "every device column along the line has ink: " << x;
            EXPECT_EQ(c.count, unit) << x;
            if (x > m.Device(2)) {
                const int rise = c.top - cols[static_cast<size_t>(x - 1)].top;
                EXPECT_TRUE(rise == 0 || rise == 1) << "steps of one device pixel, not of a block: " << x;
            }
            ++inked;
        }
        EXPECT_EQ(cols[static_cast<size_t>(m.Device(60))].top, -1) << "the end pixel stays out";
        EXPECT_EQ(cols[static_cast<size_t>(m.Device(2))].top, m.Device(3));
        EXPECT_GT(inked, 0);
    }
}

TEST(FineSurfaceTest, AnEllipseCoversTheDevicePixelsWhoseCentresLieInside)
{
    for (int q : {8, 6}) {
        SCOPED_TRACE(q);
        ScaledSurface s(40, 30, q);
        SelectObject(s.dc, GetStockObject(BLACK_BRUSH));
        Ellipse(s.dc, 3, 2, 34, 27);
        const RECT box = s.Map().Device(RECT{3, 2, 34, 27});
        const double cx = (box.left + box.right) / 2.0, cy = (box.top + box.bottom) / 2.0;
        const double rx = (box.right - box.left) / 2.0, ry = (box.bottom - box.top) / 2.0;
        int wrong = 0;
        for (int y = 0; y < s.Fine().Height(); ++y)
            for (int x = 0; x < s.Fine().Width(); ++x) {
                const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
                const bool inside = dx * dx + dy * dy <= 1.0;
                if (inside != (s.FineAt(x, y) == 0)) ++wrong;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(FineSurfaceTest, ACheckMarkIsOneTickAtDeviceResolution)
{
    ScaledSurface s(20, 20, 8);
    RECT r{2, 2, 15, 15};
    DrawFrameControl(s.dc, &r, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED | DFCS_FLAT);
    // Inside the box's white interior: the tick's device columns.
    const auto cols = InkColumns(s.Fine(), [](Pixel p) { return p == 0; });
    const int left = 2 * 5, right = 2 * 12;  // the 7 columns of the tick at (5, 5)
    for (int x = left; x < right; ++x) {
        const Column& c = cols[static_cast<size_t>(x)];
        ASSERT_GE(c.top, 0) << x;
        EXPECT_NEAR(c.count, 6, 1) << "strokes three pixels of ours tall: " << x;
        if (x > left) {
            const int rise = c.top - cols[static_cast<size_t>(x - 1)].top;
            EXPECT_LE(std::abs(rise), 1) << "no block staircase: " << x;
        }
    }
}

// The display's factor for off-screen bitmaps, back to 1 at the end.
struct OffscreenScale {
    explicit OffscreenScale(int quarters) { quelvo::gfx::SetOffscreenQuarters(quarters); }
    ~OffscreenScale() { quelvo::gfx::SetOffscreenQuarters(4); }
    OffscreenScale(const OffscreenScale&) = delete;
    OffscreenScale& operator=(const OffscreenScale&) = delete;
};

// A memory DC with a bitmap selected, released at the end.
struct MemoryBitmap {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    void* bits = nullptr;
    MemoryBitmap(int w, int h, bool section)
    {
        if (section) {
            BITMAPINFO info{};
            info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
            info.bmiHeader.biWidth = w;
            info.bmiHeader.biHeight = -h;
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = 32;
            info.bmiHeader.biCompression = BI_RGB;
            bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        } else {
            HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
            bitmap = CreateCompatibleBitmap(screen, w, h);
            DeleteDC(screen);
        }
        old = SelectObject(dc, bitmap);
        PatBlt(dc, 0, 0, w, h, WHITENESS);
    }
    ~MemoryBitmap()
    {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    MemoryBitmap(const MemoryBitmap&) = delete;
    MemoryBitmap& operator=(const MemoryBitmap&) = delete;
};

// A bar as the configurator's CPU column paints one: a fill, a percentage
// in the middle, inverted over the filled part through a one-bit mask.
void PaintBar(HDC dc)
{
    RECT bar{0, 0, 30, 16};
    FillRect(dc, &bar, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    RECT filled{0, 0, 14, 16};
    FillRect(dc, &filled, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    HFONT font = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    HDC mask = CreateCompatibleDC(nullptr);
    HBITMAP maskBitmap = CreateBitmap(30, 16, 1, 1, nullptr);
    HGDIOBJ oldMask = SelectObject(mask, maskBitmap);
    PatBlt(mask, 0, 0, 30, 16, BLACKNESS);
    HGDIOBJ oldMaskFont = SelectObject(mask, font);
    SetBkMode(mask, TRANSPARENT);
    SetTextColor(mask, RGB(255, 255, 255));
    TextOutA(mask, 4, 2, "42%", 3);
    SelectObject(mask, oldMaskFont);
    BitBlt(dc, 0, 0, 30, 16, mask, 0, 0, SRCINVERT);
    SelectObject(mask, oldMask);
    DeleteObject(maskBitmap);
    DeleteDC(mask);
    SelectObject(dc, oldFont);
    DeleteObject(font);
}

TEST(FineSurfaceTest, OffScreenBitmapsCarryTheirDeviceResolutionToTheWindow)
{
    const struct {
        const char* name;
        bool section;
    } kinds[] = {{"compatible bitmap", false}, {"32-bit section", true}};
    for (int q : {8, 6}) {
        OffscreenScale scale(q);
        for (const auto& kind : kinds) {
            SCOPED_TRACE(std::string(kind.name) + " at " + std::to_string(q * 25) + " %");
            ScaledSurface s(40, 20, q);
            Surface plain(40, 20);
            plain.Fill(kWhitePixel);
            HDC plainDc = quelvo::gfx::CreateSurfaceDC(plain, POINT{0, 0}, nullptr);
            {
                MemoryBitmap work(30, 16, kind.section);
                PaintBar(work.dc);
                BitBlt(s.dc, 5, 2, 30, 16, work.dc, 0, 0, SRCCOPY);
            }
            {
                OffscreenScale none(4);
                MemoryBitmap work(30, 16, kind.section);
                PaintBar(work.dc);
                BitBlt(plainDc, 5, 2, 30, 16, work.dc, 0, 0, SRCCOPY);
            }
            quelvo::gfx::ReleaseSurfaceDC(plainDc);
            quelvo::gfx::SetOffscreenQuarters(q);
            int same = 0;
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 40; ++x) same += s.surface.At(x, y) == plain.At(x, y) ? 1 : 0;
            EXPECT_EQ(same, 40 * 20) << "the 96-dpi pixels are as at 100 %";
            EXPECT_GT(ChangesInsideBlocks(s), 20) << "the text's edges are the device's, black and white parts alike";
        }
    }
}

// A picture that exists only as pixels of ours (a bitmap written through
// its memory, a loaded glyph) is enlarged along its edges from 200 % on:
// the slant of a triangle steps by device pixels, while corners (a framed
// icon's, below) and straight edges keep their blocks and the pixels of
// ours stay as they were; at 150 % it is enlarged in blocks.
TEST(FineSurfaceTest, APictureOfOursOnlyIsEnlargedAlongItsSlants)
{
    constexpr int kSide = 8;
    MemoryBitmap picture(kSide, kSide, true);  // drawn at 100 %: no picture of the device's
    auto* bits = static_cast<Pixel*>(picture.bits);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) bits[y * kSide + x] = x <= y ? 0 : kWhitePixel;
    quelvo::gfx::MarkBitmapChanged(picture.bitmap);
    for (int q : {8, 6}) {
        SCOPED_TRACE(q * 25);
        ScaledSurface s(12, 12, q);
        BitBlt(s.dc, 2, 2, kSide, kSide, picture.dc, 0, 0, SRCCOPY);
        int same = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) same += (s.surface.At(2 + x, 2 + y) & 0xFFFFFF) == (bits[y * kSide + x] & 0xFFFFFF);
        EXPECT_EQ(same, kSide * kSide);
        // The seven white pixels just above the slant take a black quarter;
        // the black ones on it but the last (at the copy's edge) give one up.
        EXPECT_EQ(ChangesInsideBlocks(s), q == 8 ? 13 : 0);
    }
}

// At 150 % blocks are one or two device pixels: a copy to a place an odd
// number of pixels away moves the device picture as a whole, without
// doubling or dropping device columns of its text.
TEST(FineSurfaceTest, CopiesAtFractionalFactorsMoveTheDevicePictureAsAWhole)
{
    OffscreenScale scale(6);
    ScaledSurface s(50, 20, 6);
    MemoryBitmap work(30, 16, false);
    PaintBar(work.dc);
    BitBlt(s.dc, 5, 3, 30, 16, work.dc, 0, 0, SRCCOPY);
    const DeviceMap m = s.Map();
    const Surface* bar = quelvo::gfx::SurfaceOfBitmap(work.bitmap);
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->Fine(), nullptr);
    int moved = 0, other = 0;
    for (int y = m.Device(3); y < m.Device(3 + 16) - 1; ++y)
        for (int x = m.Device(5); x < m.Device(5 + 30) - 1; ++x) {
            const Pixel from = bar->Fine()->At(x - m.Device(5), y - m.Device(3)) & 0xFFFFFF;
            (s.FineAt(x, y) == from ? moved : other) += 1;
        }
    EXPECT_EQ(other, 0) << moved << " device pixels in their places";

    // Scrolling by an odd number of pixels, the same.
    const Surface before = s.Fine().Copy();
    quelvo::gfx::ScrollSurfaceArea(s.surface, RECT{0, 0, 50, 20}, 3, 1);
    const int shiftX = m.Device(3), shiftY = m.Device(1);
    other = 0;
    for (int y = shiftY; y < s.Fine().Height(); ++y)
        for (int x = shiftX; x < s.Fine().Width(); ++x)
            other += s.FineAt(x, y) != (before.At(x - shiftX, y - shiftY) & 0xFFFFFF) ? 1 : 0;
    EXPECT_EQ(other, 0);
}

TEST(FineSurfaceTest, PixelsWrittenBehindTheDrawingCallsShowInsteadOfWhatWasDrawnBefore)
{
    OffscreenScale scale(8);
    ScaledSurface s(40, 20, 8);
    MemoryBitmap work(30, 16, true);
    PaintBar(work.dc);
    GdiFlush();
    // The program paints the left half red through the section's memory.
    auto* pixels = static_cast<std::uint32_t*>(work.bits);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 15; ++x) pixels[y * 30 + x] = 0x00FF0000;
    BitBlt(s.dc, 0, 0, 30, 16, work.dc, 0, 0, SRCCOPY);
    int stale = 0;
    for (int fy = 0; fy < 32; ++fy)
        for (int fx = 0; fx < 30; ++fx) stale += s.FineAt(fx, fy) != 0xFF0000 ? 1 : 0;
    EXPECT_EQ(stale, 0) << "what the program wrote shows, not the text drawn there before";
    EXPECT_GT(ChangesInsideBlocks(s), 4) << "the rest keeps its device pixels";

    // Drawing again over part of what the program wrote keeps the rest of it.
    RECT top{0, 0, 30, 4};
    FillRect(work.dc, &top, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    BitBlt(s.dc, 0, 0, 30, 16, work.dc, 0, 0, SRCCOPY);
    for (int fy : {0, 7, 8, 31})
        EXPECT_EQ(s.FineAt(10, fy), fy < 8 ? 0u : 0xFF0000u) << fy;
}

// A square icon of one colour with a one-pixel frame of another.
HICON FramedIcon(int size, COLORREF frame, COLORREF inside)
{
    std::vector<std::uint32_t> pixels(static_cast<size_t>(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const bool edge = x == 0 || y == 0 || x == size - 1 || y == size - 1;
            const COLORREF c = edge ? frame : inside;
            pixels[static_cast<size_t>(y) * size + x] = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
        }
    HBITMAP color = CreateBitmap(size, size, 1, 32, pixels.data());
    HBITMAP mask = CreateBitmap(size, size, 1, 1, nullptr);  // all 0: opaque
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = color;
    info.hbmMask = mask;
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(color);
    DeleteObject(mask);
    return icon;
}

TEST(FineSurfaceTest, AnIconShowsTheSizeThatFitsTheDevicePixels)
{
    HICON icon = FramedIcon(16, RGB(255, 0, 0), RGB(255, 255, 255));
    HICON big = FramedIcon(32, RGB(0, 0, 255), RGB(0, 255, 0));
    HICON huge = FramedIcon(64, RGB(0, 0, 0), RGB(0, 0, 0));
    ASSERT_TRUE(quelvo::gfx::AddIconSize(icon, huge));
    ASSERT_TRUE(quelvo::gfx::AddIconSize(icon, big));
    HICON copy = CopyIcon(icon);
    for (HICON drawn : {icon, copy}) {
        ScaledSurface s(24, 24, 8);
        Surface plain(24, 24);
        plain.Fill(kWhitePixel);
        HDC plainDc = quelvo::gfx::CreateSurfaceDC(plain, POINT{0, 0}, nullptr);
        ASSERT_TRUE(DrawIconEx(s.dc, 4, 4, drawn, 0, 0, 0, nullptr, DI_NORMAL));
        DrawIconEx(plainDc, 4, 4, drawn, 0, 0, 0, nullptr, DI_NORMAL);
        quelvo::gfx::ReleaseSurfaceDC(plainDc);
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x) ASSERT_EQ(s.surface.At(x, y), plain.At(x, y)) << "ours keep the 16-pixel image";
        // The device picture is the 32-pixel image one to one: its frame one
        // device pixel wide, not the 16-pixel frame's two.
        EXPECT_EQ(s.FineAt(8, 8), 0x0000FFu);
        EXPECT_EQ(s.FineAt(9, 9), 0x00FF00u);
        EXPECT_EQ(s.FineAt(39, 20), 0x0000FFu);
        EXPECT_EQ(s.FineAt(38, 20), 0x00FF00u);
        EXPECT_EQ(s.FineAt(7, 8), 0xFFFFFFu) << "nothing outside the icon";
    }
    // One image drawn smaller than it is keeps its detail on the device picture.
    {
        ScaledSurface s(24, 24, 8);
        DrawIconEx(s.dc, 4, 4, big, 16, 16, 0, nullptr, DI_NORMAL);
        EXPECT_EQ(s.FineAt(8, 8), 0x0000FFu);
        EXPECT_EQ(s.FineAt(9, 9), 0x00FF00u);
        EXPECT_EQ(s.FineAt(39, 39), 0x0000FFu);
    }
    // A premultiplied picture blended into half its size: the same.
    {
        ScaledSurface s(24, 24, 8);
        MemoryBitmap picture(32, 32, true);
        auto* pixels = static_cast<std::uint32_t*>(picture.bits);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) pixels[y * 32 + x] = x == 0 || y == 0 ? 0xFF0000FFu : 0xFF00FF00u;
        BLENDFUNCTION blend;
        blend.AlphaFormat = AC_SRC_ALPHA;
        AlphaBlend(s.dc, 4, 4, 16, 16, picture.dc, 0, 0, 32, 32, blend);
        EXPECT_EQ(s.FineAt(8, 8), 0x0000FFu);
        EXPECT_EQ(s.FineAt(9, 9), 0x00FF00u) << "the picture's own pixels, not the blocks of every other one";
    }
    // Without a larger size, the blocks of the icon's own pixels.
    HICON single = FramedIcon(16, RGB(255, 0, 0), RGB(255, 255, 255));
    ScaledSurface s(24, 24, 8);
    DrawIconEx(s.dc, 4, 4, single, 0, 0, 0, nullptr, DI_NORMAL);
    EXPECT_EQ(s.FineAt(9, 9), 0xFF0000u);
    EXPECT_EQ(OffBlock(s), 0);
    for (HICON h : {icon, big, huge, copy, single}) DestroyIcon(h);
}

}  // namespace
