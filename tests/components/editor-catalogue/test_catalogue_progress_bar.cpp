// The progress bar's settings (defaults, range rules, the peak, texts,
// copying, registration) and its cells painted into off-screen bitmaps and
// read back column by column.
#include "tests/components/editor-catalogue/catalogue_fixture.h"

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "components/editor-catalogue/cxProgressBar.h"
#include "components/editors/cxEditPaintUtils.h"
#include "components/editors/cxEditStyles.h"
#include "platform/graphics/uxtheme.h"
#include "tests/components/editor-catalogue/progress_bar_cells.h"

using namespace hostlib;
using cataloguetest::ProgressBarCell;

namespace {

// Tests a progress bar's properties object on its own, then whole cells painted into small 24-bit
// bitmaps whose pixels are compared with expected colours. A painting test configures a
// ProgressBarCell, draws it and reads colours back; where it needs what the painter worked out, it
// passes its own view info and inspects that afterwards. Many cells are 100 pixels long over the
// default range 0 to 100, so a column number equals a position. The theme switch outlives a single
// cell, so it is turned off after each test.
struct ProgressBarTest : cataloguetest::CatalogueTest {
    void TearDown() override
    {
        quelvo::gfx::SetThemeActive(false);
        CatalogueTest::TearDown();
    }
    // Paints one cell of w x h onto a fresh bitmap.
    ObjectPtr<TBitmap> Paint(ProgressBarCell& cell, const Variant& value, int w, int h,
                             TcxCustomProgressBarViewInfo* info = nullptr)
    {
        ObjectPtr<TBitmap> b(CreateObject<TBitmap>());
        b->SetPixelFormat(pf24bit);
        b->SetSize(w, h);
        TcxCanvas canvas(b->Canvas());
        ObjectPtr<TcxCustomProgressBarViewInfo> own;
        // Both assignments belong to the if, joined by the comma. The temporary view info dies on
        // return, so a caller that wants to read BarText or RealPeakValue has to pass its own.
        if (!info) own = cell.NewViewInfo(), info = own.get();
        cell.Paint(&canvas, info, RECT{0, 0, w, h}, value);
        return b;
    }
    static TColor At(TBitmap* b, int x, int y) { return b->Canvas()->Pixel(x, y); }
    // Columns [from, to) of row y all show the colour.
    static bool Run(TBitmap* b, int y, int from, int to, TColor color)
    {
        // An empty range, from equal to to, counts as a match. Cases with nothing filled or no
        // overload zone rely on that.
        for (int x = from; x < to; ++x)
            if (At(b, x, y) != color) return false;
        return true;
    }
    // GoogleTest builds a new fixture for each test, so the count starts at 0 every time.
    int changes = 0;
    void Count(TcxCustomEditProperties* p)
    {
        // The handler captures the fixture, so the properties object must not outlive it. The
        // tests keep theirs in local variables, which are gone before the fixture is.
        p->ChangeNotification = TNotifyEvent::FromFunction([this](TObject*) { ++changes; });
    }
};

// ---- settings ----------------------------------------------------------------------

TEST_F(ProgressBarTest, DefaultsAndEqualValuesChangeNothing)
{
    auto p = MakeObject<TcxProgressBarProperties>(nullptr);
    EXPECT_EQ(p->Min(), 0);
    EXPECT_EQ(p->Max(), 100);
    EXPECT_EQ(p->OverloadValue(), 80);
    EXPECT_EQ(p->PeakValue(), 0);
    EXPECT_EQ(p->PeakSize(), 2);
    EXPECT_TRUE(p->ShowText());
    EXPECT_TRUE(p->TransparentImage());
    EXPECT_EQ(p->BeginColor(), clNavy);
    EXPECT_EQ(p->EndColor(), clWhite);
    EXPECT_EQ(p->OverloadBeginColor(), 0x008080FF);
    EXPECT_EQ(p->OverloadEndColor(), clFuchsia);
    EXPECT_EQ(p->PeakColor(), clRed);
    Count(p.get());
    p->SetBeginColor(clNavy);
    p->SetBarStyle(cxbsSolid);
    p->SetPeakSize(2);
    p->SetMin(0);
    p->SetOverloadValue(80);
    // With Min at 0, 100 equals the current maximum, while 0 and -10 are not above Min. All three
    // must leave Max at 100 without a notification.
    for (double max : {100.0, 0.0, -10.0}) p->SetMax(max);
    EXPECT_EQ(p->Max(), 100);
    EXPECT_EQ(changes, 0);
    p->SetBarStyle(cxbsLEDs);
    EXPECT_EQ(changes, 1);

    int transparencyCalls = 0;
    p->OnChangeTransparent = TNotifyEvent::FromFunction([&](TObject* sender) {
        EXPECT_EQ(sender, p.get());
        ++transparencyCalls;
    });
    // The first call is a real change and raises both events; the second sets the same value and
    // raises none. That gives one transparency call and brings changes from 1 to 2.
    p->SetTransparent(true);
    p->SetTransparent(true);
    EXPECT_EQ(transparencyCalls, 1);
    EXPECT_EQ(changes, 2);
}

TEST_F(ProgressBarTest, TheRangeKeepsOverloadAndPeakInside)
{
    auto p = MakeObject<TcxProgressBarProperties>(nullptr);
    // Set before Count is hooked up, so this change is not part of the expected total.
    p->SetPeakValue(20);
    Count(p.get());
    // Raising Min above Max drags Max (100), the overload value (80) and the peak (20) up to 150.
    // Four values move, but listeners hear of it once.
    p->SetMin(150);
    EXPECT_EQ(p->Min(), 150);
    EXPECT_EQ(p->Max(), 150);
    EXPECT_EQ(p->OverloadValue(), 150);
    EXPECT_EQ(p->PeakValue(), 150);
    EXPECT_EQ(changes, 1);

    auto q = MakeObject<TcxProgressBarProperties>(nullptr);
    q->SetPeakValue(70);
    // Lowering Max pulls down whatever now lies above it: the default overload value of 80 and the
    // peak of 70 both become 50.
    q->SetMax(50);
    EXPECT_EQ(q->OverloadValue(), 50);
    EXPECT_EQ(q->PeakValue(), 50);

    auto r = MakeObject<TcxProgressBarProperties>(nullptr);
    const struct {
        // A value inside the range is kept; one outside is moved to the nearer end, so -5 becomes
        // Min and 120 becomes Max.
        double set, stored;
    } overloads[] = {{20, 20}, {-5, 0}, {120, 100}};
    for (const auto& c : overloads) {
        r->SetOverloadValue(c.set);
        EXPECT_EQ(r->OverloadValue(), c.stored) << c.set;
    }
    // This call has a side effect: it raises the stored peak from 0 to 30. The later call with 10
    // therefore still returns 30.
    EXPECT_EQ(r->GetRealPeakValue(30), 30);
    EXPECT_EQ(r->PeakValue(), 30) << "a stand-alone bar's peak follows the highest position";
    EXPECT_EQ(r->GetRealPeakValue(10), 30);
    // Returns the higher of position and peak like GetRealPeakValue, but without storing it, so
    // that cells sharing one properties object do not disturb each other.
    EXPECT_EQ(r->CalculatePeakValue(60), 60);
    EXPECT_EQ(r->PeakValue(), 30) << "the cells' peak is not stored";
}

TEST_F(ProgressBarTest, DisplayTextsShowTheRawValue)
{
    auto p = MakeObject<TcxProgressBarProperties>(nullptr);
    // A maximum of 200 shows that the text is not a share of the range: 45 reads "45 %", not a
    // percentage of 200.
    p->SetMax(200);
    const struct {
        // Text is parsed with a point as decimal separator. A leading blank and an exponent are
        // accepted; a comma, a trailing blank or letters make the whole text count as 0, as do
        // null and empty variants.
        Variant value;
        const char* text;
    } cases[] = {{Variant("12.5"), "12.5 %"}, {Variant("12,5"), "0 %"}, {Variant("abc"), "0 %"},
                 {Variant::Null(), "0 %"},     {Variant(45), "45 %"},   {Variant(" 7.25"), "7.25 %"},
                 {Variant("7 "), "0 %"},       {Variant("1e2"), "100 %"}, {Variant(), "0 %"}};
    for (const auto& c : cases) EXPECT_EQ(p->GetDisplayText(c.value), c.text) << c.value.AsString();
    // The position style drops the percent sign.
    p->SetShowTextStyle(cxtsPosition);
    EXPECT_EQ(p->GetDisplayText(Variant(7)), "7");
}

TEST_F(ProgressBarTest, AssignCopiesEverythingButTransparency)
{
    auto source = MakeObject<TcxProgressBarProperties>(nullptr);
    // Set only to prove that it is left behind; the target must still report false after the copy.
    source->SetTransparent(true);
    source->SetMax(300);
    source->SetMin(200);
    source->SetBarStyle(cxbsGradientLEDs);
    source->SetPeakSize(5);
    source->SetBeginColor(clGreen);
    auto target = MakeObject<TcxProgressBarProperties>(nullptr);
    Count(target.get());
    target->Assign(source.get());
    EXPECT_FALSE(target->Transparent());
    EXPECT_EQ(target->Min(), 200) << "Min before Max takes a range above the old one whole";
    EXPECT_EQ(target->Max(), 300);
    EXPECT_EQ(target->BarStyle(), cxbsGradientLEDs);
    EXPECT_EQ(target->PeakSize(), 5);
    EXPECT_EQ(target->BeginColor(), clGreen);
    // Several copied values differ from the target's defaults, among them both range ends, the bar
    // style and the peak size, yet the copy must notify only once, at a point where the range is
    // complete.
    EXPECT_EQ(changes, 1) << "one notification for the whole copy";
}

TEST_F(ProgressBarTest, TheKindIsRegisteredUnderItsName)
{
    EXPECT_EQ(GetRegisteredEditProperties()->FindByClassName("TcxProgressBarProperties"),
              TcxProgressBarProperties::StaticClass());
    // An unknown name gives null rather than an error.
    EXPECT_EQ(GetRegisteredEditProperties()->FindByClassName("TcxNoSuchProperties"), nullptr);
    EXPECT_EQ(GetRegisteredEditProperties()->GetDescriptionByClass(TcxProgressBarProperties::StaticClass()),
              "ProgressBar");
    auto p = MakeObject<TcxProgressBarProperties>(nullptr);
    EXPECT_EQ(p->GetViewInfoClass(), TcxCustomProgressBarViewInfo::StaticClass());
    EXPECT_EQ(p->GetViewDataClass(), TcxCustomProgressBarViewData::StaticClass());
    EXPECT_TRUE(p->GetSupportedOperations().Contains(esoSorting));
    // Only a value that differs from its default is marked for storing: Min is now 5, while Max
    // still has its default of 100.
    p->SetMin(5);
    EXPECT_TRUE(p->GetMinStored());
    EXPECT_FALSE(p->GetMaxStored());
}

// ---- painting ----------------------------------------------------------------------

TEST_F(ProgressBarTest, TheFilledLengthAndPercentFollowTheRange)
{
    // The filled length is cut down to whole pixels: 37 of 100 on 75 pixels is 27.75, so 27. The
    // text is rounded instead, with halves going to the even number: 2.5 gives "2 %", 3.5 gives "4
    // %" and 99.5 gives "100 %" although only 99 pixels are filled. A range of no length counts as
    // 0 percent.
    const struct {
        double min, max, position;
        int width, filled;
        const char* text;
    } cases[] = {
        {0, 100, 37, 75, 27, "37 %"},  {0, 100, 2.6, 100, 2, "3 %"},   {0, 0.5, 0.25, 100, 50, "50 %"},
        {0, 100, 2.5, 100, 2, "2 %"},  {0, 100, 3.5, 100, 3, "4 %"},   {0, 100, 99.5, 100, 99, "100 %"},
        {10, 10, 5, 100, 0, "0 %"},    {0, 100, 0, 100, 0, "0 %"},     {0, 100, 100, 75, 75, "100 %"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " at " << c.position);
        ProgressBarCell cell;
        // Glyphs would cover the sampled row. BarText is still worked out with the text hidden, so
        // it can be checked all the same.
        cell.properties->SetShowText(false);
        // Max has to come first. For the 10..10 case, setting Min to 10 first would make
        // SetMax(10) a value not above Min, which is ignored, and Max would stay at 100.
        cell.properties->SetMax(c.max);
        cell.properties->SetMin(c.min);
        auto info = cell.NewViewInfo();
        if (c.min == c.max) {
            // Only raising Min gets there; no clamping happens then.
            EXPECT_EQ(cell.properties->Max(), 10);
        }
        ObjectPtr<TBitmap> b = Paint(cell, Variant(c.position), c.width, 18, info.get());
        EXPECT_EQ(info->BarText(), c.text);
        EXPECT_TRUE(Run(b.get(), 9, 0, c.filled, clNavy));
        // A full bar has no column to the right of the fill, so there is nothing to read in that
        // case.
        if (c.filled < c.width) { EXPECT_EQ(At(b.get(), c.filled, 9), ProgressBarCell::kBackground); }
    }
}

TEST_F(ProgressBarTest, TheOverloadZoneTakesItsOwnColour)
{
    const struct {
        double position;
        int normalEnd, overloadEnd;
        // The default overload value is 80. At 90 the columns 0 to 79 are normal and 80 to 89
        // overloaded; at 79 both ends coincide and the zone is empty. The themed case leaves the
        // loop body early, so its two ends are not used.
        bool native;
    } cases[] = {{90, 80, 90, false}, {79, 79, 79, false}, {90, 90, 90, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        // Set for every case because the last one turns the theme on; TearDown turns it off again.
        quelvo::gfx::SetThemeActive(c.native);
        ProgressBarCell cell(c.native);
        cell.properties->SetShowText(false);
        cell.properties->SetShowOverload(true);
        auto info = cell.NewViewInfo();
        ObjectPtr<TBitmap> b = Paint(cell, Variant(c.position), 100, 18, info.get());
        // The zone counts as visible from the overload value itself onwards, and only on bars
        // drawn without the theme.
        EXPECT_EQ(info->OverloadBarVisible, !c.native && c.position >= 80);
        if (c.native) {
            for (int x = 0; x < 100; ++x) EXPECT_NE(At(b.get(), x, 9), 0x008080FF) << "themed bars have no zone";
            continue;
        }
        EXPECT_TRUE(Run(b.get(), 9, 0, c.normalEnd, clNavy));
        EXPECT_TRUE(Run(b.get(), 9, c.normalEnd, c.overloadEnd, 0x008080FF));
        EXPECT_EQ(At(b.get(), c.overloadEnd, 9), ProgressBarCell::kBackground);
    }
}

TEST_F(ProgressBarTest, GradientColoursAreTruncatedPerChannel)
{
    // Halfway from navy to white, blue goes from 128 to 191.5 and is cut to 191 (BF), while green
    // and red reach 127.5 and are cut to 127 (7F).
    EXPECT_EQ(ProgressBarGradientColor(clNavy, clWhite, 50, 100), 0x00BF7F7Fu);
    // A quarter of the way, blue rises from 128 to 159.75, cut to 159 (9F), green falls from 128
    // to 96 (60), and red stays at FF.
    EXPECT_EQ(ProgressBarGradientColor(0x8080FF, 0xFF00FF, 1, 4), 0x009F60FFu);
    EXPECT_EQ(ProgressBarGradientColor(0x8080FF, 0xFF00FF, 0, 0), 0x008080FFu) << "no range: the first colour";
    EXPECT_EQ(ProgressBarGradientColor(0x000000, 0xFFFFFF, 7, 4), 0x00FFFFFFu) << "never past the end colour";
}

TEST_F(ProgressBarTest, TheOverloadGradientRunsFromItsOwnStartToTheEnd)
{
    const struct {
        double overloadValue;
        int zoneStart;
    } cases[] = {{0, 0}, {50, 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.overloadValue);
        ProgressBarCell cell;
        cell.properties->SetShowText(false);
        cell.properties->SetBarStyle(cxbsGradient);
        cell.properties->SetShowOverload(true);
        cell.properties->SetOverloadValue(c.overloadValue);
        ObjectPtr<TBitmap> b = Paint(cell, Variant(100), 100, 18);
        // The zone's gradient is spread over the zone's own length, 50 columns when it starts at
        // 50. The normal gradient is still measured over all 100 columns, so the part before the
        // zone stops partway to white.
        const int n = 100 - c.zoneStart;
        for (int x = 0; x < 100; ++x) {
            const COLORREF expected = x >= c.zoneStart
                                          ? ProgressBarGradientColor(0x008080FF, clFuchsia, x - c.zoneStart, n)
                                          : ProgressBarGradientColor(clNavy, clWhite, x, 100);
            // An assertion rather than an expectation, so that a shifted gradient reports its
            // first wrong column and not up to a hundred of them.
            ASSERT_EQ(static_cast<COLORREF>(At(b.get(), x, 9)), expected) << "column " << x;
        }
        EXPECT_EQ(At(b.get(), c.zoneStart, 9), 0x008080FF) << "the zone starts at its begin colour";
    }
}

TEST_F(ProgressBarTest, LedsAreLaidOutInStepsAndShortBarsFillWhole)
{
    ProgressBarCell cell;
    cell.properties->SetShowText(false);
    cell.properties->SetBarStyle(cxbsLEDs);
    // At this height an LED is 14 pixels long with a gap of 2, so one step is 16. Six steps take
    // 96 of the 100 columns, and the last 4 hold the start of a seventh LED.
    ObjectPtr<TBitmap> b = Paint(cell, Variant(100), 100, 21);
    for (int led = 0; led < 6; ++led) {
        SCOPED_TRACE(led);
        EXPECT_TRUE(Run(b.get(), 10, led * 16, led * 16 + 14, clNavy));
        EXPECT_TRUE(Run(b.get(), 10, led * 16 + 14, led * 16 + 16, ProgressBarCell::kBackground));
    }
    EXPECT_TRUE(Run(b.get(), 10, 96, 100, clNavy)) << "the partial LED";

    for (TcxProgressBarOrientation orientation : {cxorHorizontal, cxorVertical}) {
        SCOPED_TRACE(orientation);
        ProgressBarCell shortBar;
        shortBar.properties->SetShowText(false);
        shortBar.properties->SetBarStyle(cxbsLEDs);
        shortBar.properties->SetOrientation(orientation);
        const bool horizontal = orientation == cxorHorizontal;
        // Ten pixels are less than one 14-pixel LED, so the bar must be filled from end to end
        // without a gap. The sides are swapped for the vertical bar, and the loop below reads
        // along its length.
        ObjectPtr<TBitmap> s = Paint(shortBar, Variant(100), horizontal ? 10 : 21, horizontal ? 21 : 10);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(horizontal ? At(s.get(), i, 10) : At(s.get(), 10, i), clNavy) << "pixel " << i;
    }
}

TEST_F(ProgressBarTest, ThePeakAtMaxSitsInsideAndCellsKeepTheirOwnPeaks)
{
    ProgressBarCell cell;
    cell.properties->SetShowText(false);
    cell.properties->SetShowPeak(true);
    // A marker that began at position 100 would lie outside the cell. It is moved back by its size
    // of 2 to columns 98 and 99, and column 97 stays background because the bar ends at 50.
    cell.properties->SetPeakValue(100);
    ObjectPtr<TBitmap> b = Paint(cell, Variant(50), 100, 18);
    EXPECT_TRUE(Run(b.get(), 9, 98, 100, clRed));
    EXPECT_EQ(At(b.get(), 97, 9), ProgressBarCell::kBackground);

    ProgressBarCell column;
    column.properties->SetShowText(false);
    column.properties->SetShowPeak(true);
    // Two view infos over one properties object stand for two rows of a column. Each has to keep
    // its own peak, 70 and 30, while the shared setting stays at 0.
    auto high = column.NewViewInfo(), low = column.NewViewInfo();
    ObjectPtr<TBitmap> first = Paint(column, Variant(70), 100, 18, high.get());
    ObjectPtr<TBitmap> second = Paint(column, Variant(30), 100, 18, low.get());
    EXPECT_EQ(high->RealPeakValue, 70);
    EXPECT_EQ(low->RealPeakValue, 30) << "one row's peak does not show in another";
    EXPECT_EQ(column.properties->PeakValue(), 0) << "painting leaves the shared setting alone";
    // With the peak equal to the position, the marker starts right after the 30 filled columns.
    EXPECT_TRUE(Run(second.get(), 9, 30, 32, clRed));
    EXPECT_EQ(At(second.get(), 69, 9), ProgressBarCell::kBackground);
}

TEST_F(ProgressBarTest, BevelsFrameTheFilledPart)
{
    const struct {
        TcxProgressBarBevelOuter bevel;
        TColor topLeft, bottomRight;
    } cases[] = {{cxbvRaised, clBtnHighlight, clBtnShadow}, {cxbvLowered, clBtnShadow, clBtnHighlight}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bevel);
        ProgressBarCell cell;
        cell.properties->SetShowText(false);
        cell.properties->SetBarBevelOuter(c.bevel);
        ObjectPtr<TBitmap> b = Paint(cell, Variant(50), 100, 18);
        // The bevel colours are system colour constants, while a bitmap gives back real RGB
        // values, so they are converted before comparing. The frame follows the fill, not the
        // cell: its right edge is column 49.
        EXPECT_EQ(At(b.get(), 0, 9), static_cast<TColor>(ColorToRGB(c.topLeft)));
        EXPECT_EQ(At(b.get(), 20, 0), static_cast<TColor>(ColorToRGB(c.topLeft)));
        EXPECT_EQ(At(b.get(), 49, 9), static_cast<TColor>(ColorToRGB(c.bottomRight)));
        EXPECT_EQ(At(b.get(), 20, 17), static_cast<TColor>(ColorToRGB(c.bottomRight)));
        EXPECT_EQ(At(b.get(), 20, 9), clNavy);
        EXPECT_EQ(At(b.get(), 50, 9), ProgressBarCell::kBackground);
    }
}

// The bounding box of the pixels of a colour.
RECT Ink(TBitmap* b, TColor color)
{
    // Starts inside out, so the first matching pixel sets all four sides. Right and bottom are
    // exclusive, and a right of -1 means that the colour was not found, which callers test for.
    RECT r{b->Width(), b->Height(), -1, -1};
    for (int y = 0; y < b->Height(); ++y)
        for (int x = 0; x < b->Width(); ++x)
            if (b->Canvas()->Pixel(x, y) == color)
                r = RECT{std::min<LONG>(r.left, x), std::min<LONG>(r.top, y), std::max<LONG>(r.right, x + 1),
                         std::max<LONG>(r.bottom, y + 1)};
    return r;
}

TEST_F(ProgressBarTest, TextOverTheFillIsInvertedPixelForPixel)
{
    const TColor inverse = 0x7FFFFF;  // navy inverted
    ProgressBarCell solid;
    // This cell serves as a map of the glyphs. It has the same size, value and text as the
    // inverted one, so a pixel in the text colour here must be an inverted pixel there.
    solid.properties->SetSolidTextColor(true);
    ObjectPtr<TBitmap> plain = Paint(solid, Variant(100), 100, 18);
    ProgressBarCell inverted;
    ObjectPtr<TBitmap> over = Paint(inverted, Variant(100), 100, 18);
    int glyphPixels = 0;
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 100; ++x) {
            const TColor p = At(over.get(), x, y), s = At(plain.get(), x, y);
            // Only the two exact colours are accepted, so a smoothed glyph edge with a blended
            // colour would fail.
            ASSERT_TRUE(p == clNavy || p == inverse) << x << "," << y << " is the bar or its inverse";
            EXPECT_NE(s, inverse) << "a solid text colour is never inverted";
            if (s == ProgressBarCell::kText) {
                ++glyphPixels;
                EXPECT_EQ(p, inverse) << x << "," << y;
            }
        }
    // Without this the comparison above would also pass if no text had been painted at all.
    EXPECT_GT(glyphPixels, 20);
    const RECT text = Ink(over.get(), inverse);
    EXPECT_GT(text.right - text.left, 16) << "the whole text is inverted";

    ProgressBarCell beside;
    // Only columns 0 to 9 are filled, which leaves the centred text clear of the bar, so none of
    // it needs inverting.
    ObjectPtr<TBitmap> empty = Paint(beside, Variant(10), 100, 18);
    const RECT ink = Ink(empty.get(), ProgressBarCell::kText);
    EXPECT_GT(ink.right - ink.left, 16) << "the whole text in the text colour right of the fill";
    EXPECT_GE(ink.left, 10);
    EXPECT_EQ(Ink(empty.get(), 0xFFFF7F).right, -1) << "nothing inverted";
}

TEST_F(ProgressBarTest, TextPartlyOverTheFillIsInvertedOnlyThere)
{
    ProgressBarCell cell;
    auto info = cell.NewViewInfo();
    ObjectPtr<TBitmap> b = Paint(cell, Variant(50), 100, 18, info.get());
    const RECT inverted = Ink(b.get(), 0x7FFFFF), normal = Ink(b.get(), ProgressBarCell::kText);
    // Both colours must be present first. For a colour that is missing, Ink returns a right of -1
    // and a left equal to the width, and the limits below would then hold without proving
    // anything.
    ASSERT_NE(inverted.right, -1);
    ASSERT_NE(normal.right, -1);
    // The fill ends at column 50. Right is exclusive, so an inverted pixel may lie in column 49 at
    // the latest and a normal one in column 50 at the earliest.
    EXPECT_LE(inverted.right, 50);
    EXPECT_GE(normal.left, 50);
}

TEST_F(ProgressBarTest, VerticalTextRunsDownwards)
{
    ProgressBarCell cell;
    cell.properties->SetTextOrientation(cxorVertical);
    cell.properties->SetOrientation(cxorVertical);
    // Position 0 leaves the cell unfilled, so the whole text appears in the plain text colour and
    // its box can be measured: taller than 16 pixels and no wider than 16.
    ObjectPtr<TBitmap> b = Paint(cell, Variant(0), 24, 100);
    const RECT ink = Ink(b.get(), ProgressBarCell::kText);
    ASSERT_NE(ink.right, -1);
    EXPECT_GT(ink.bottom - ink.top, 16) << "\"0 %\" stacked downwards";
    EXPECT_LE(ink.right - ink.left, 16);

    ObjectPtr<TBitmap> full = Paint(cell, Variant(100), 24, 100);
    const RECT inverted = Ink(full.get(), 0x7FFFFF);
    EXPECT_GT(inverted.bottom - inverted.top, 24) << "the rotated text is inverted over the fill";
    // With the cell filled completely, no part of the text may keep its normal colour.
    EXPECT_EQ(Ink(full.get(), ProgressBarCell::kText).right, -1);
}

// Cells share their painting bitmaps from one to the next: a cell painted
// after larger, differently coloured or rotated ones looks exactly as on a
// thread that never painted a bar before.
TEST_F(ProgressBarTest, ACellLooksTheSameWhateverWasPaintedBefore)
{
    struct Case {
        const char* name;
        int value, w, h;
        TcxProgressBarOrientation text;
        TcxProgressBarBarStyle style;
        TColor begin;
        bool transparent;
    } cases[] = {
        {"large, rotated text, LEDs", 90, 140, 40, cxorVertical, cxbsLEDs, clRed, false},
        {"small, text partly over the fill", 37, 75, 18, cxorHorizontal, cxbsSolid, clNavy, false},
        {"narrower than its text", 60, 20, 18, cxorHorizontal, cxbsSolid, clGreen, false},
        {"transparent over the canvas", 50, 60, 14, cxorHorizontal, cxbsGradient, clMaroon, true},
        {"small again, text beside the fill", 5, 75, 18, cxorHorizontal, cxbsSolid, clNavy, false},
    };
    auto paint = [](const Case& c) {
        ProgressBarCell cell;
        cell.properties->SetTextOrientation(c.text);
        cell.properties->SetBarStyle(c.style);
        cell.properties->SetBeginColor(c.begin);
        cell.properties->SetBarBevelOuter(cxbvRaised);
        ObjectPtr<TBitmap> b(CreateObject<TBitmap>());
        b->SetPixelFormat(pf24bit);
        b->SetSize(c.w, c.h);
        // A two-colour pattern instead of a flat background, so that a transparent cell shows
        // whether it took up exactly the canvas pixels beneath it.
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) b->Canvas()->SetPixel(x, y, (x + y) % 3 ? clYellow : clTeal);
        TcxCanvas canvas(b->Canvas());
        auto info = cell.NewViewInfo();
        // Set on the view info directly, since transparency here belongs to the single cell being
        // painted.
        info->Transparent = c.transparent;
        cell.Paint(&canvas, info.get(), RECT{0, 0, c.w, c.h}, Variant(c.value));
        std::vector<TColor> pixels;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) pixels.push_back(At(b.get(), x, y));
        return pixels;
    };
    for (const Case& c : cases) {
        std::vector<TColor> fresh;
        // The new thread has painted no bar yet, so its result is the reference. It is joined at
        // once, so fresh is complete before the main thread paints the same case and compares.
        std::thread([&] { fresh = paint(c); }).join();
        EXPECT_EQ(paint(c), fresh) << c.name;
    }
}

TEST_F(ProgressBarTest, TheConfiguratorsColumnsPaint)
{
    // "CPU Inst." and "CPU Avg.": raised bevel; the second green, overload at 20 but off.
    for (bool average : {false, true}) {
        SCOPED_TRACE(average);
        ProgressBarCell cell;
        cell.properties->SetBarBevelOuter(cxbvRaised);
        if (average) {
            cell.properties->SetBeginColor(clGreen);
            // Position 40 is past this value, but ShowOverload is left at its default, so the zone
            // must stay hidden.
            cell.properties->SetOverloadValue(20);
        }
        auto info = cell.NewViewInfo();
        ObjectPtr<TBitmap> b = Paint(cell, Variant(40), 75, 18, info.get());
        EXPECT_EQ(info->BarText(), "40 %");
        EXPECT_FALSE(info->OverloadBarVisible);
        // The text is shown in this test, so the samples come from row 3 near the top and not from
        // the middle row. Forty percent of 75 pixels is 30, which puts column 5 inside the fill
        // and column 31 outside it.
        EXPECT_EQ(At(b.get(), 5, 3), average ? clGreen : clNavy);
        EXPECT_EQ(At(b.get(), 31, 3), ProgressBarCell::kBackground) << "30 pixels filled";
    }
}

}  // namespace
