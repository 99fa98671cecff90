// Painting of the tree list as a user sees it on the headless display:
// header, rows, selection, grid lines, tree lines and buttons, the focus
// frame, a band's background, progress-bar and combo cells, buffered and
// unbuffered alike; the order of the painting steps with the parts of the
// clip region each one leaves to the next; and the custom-draw event of
// every kind of element.
#include <functional>
#include <map>
#include <set>

#include "components/editor-catalogue/cxProgressBar.h"
#include "components/editors/cxComboBox.h"
#include "components/editors/cxTextEdit.h"
#include "components/foundation/cxUltraFlatLookAndFeelPainters.h"
#include "components/treelist/cxTLPainter.h"
#include "platform/graphics/surface.h"
#include "platform/system/scope_guard.h"
#include "tests/components/treelist/tree_list_layout_fixture.h"

using namespace hostlib;
using namespace treelisttest;

namespace {

// ---- a painter that records its steps --------------------------------------------------

struct Step {
    std::string name;
    // Taken when the step is recorded, so it shows what the steps before it left paintable.
    std::map<std::string, bool> visible; // probe name -> in the canvas clip
};
// The list creates its painter from a class reference, so a test holds no painter to ask. The
// steps therefore gather in one vector shared by all painters, which tests clear before the
// repaint they study.
std::vector<Step>& Steps()
{
    static std::vector<Step> steps;
    return steps;
}

// Client points that stand for an area each. Column A covers x 0 to 100 and B 100 to 180, and with
// a header one line high N0's row covers y 19 to 37, so (50, 25) lies in N0's cell A and (250, 50)
// right of the bands.
const std::map<std::string, POINT>& Probes()
{
    static const std::map<std::string, POINT> probes{
        {"header", {50, 5}}, {"right", {250, 50}}, {"N0.A", {50, 25}}, {"N0.B", {150, 25}},
        // N0's cells below a header two lines high
        {"N0.A low", {50, 50}}, {"N0.B low", {150, 45}}};
    return probes;
}

// Each override records first and then lets the base paint, so a step's snapshot shows the clip
// before its own drawing. DrawIndicator does the reverse, because there the question is what the
// drawing took out of the clip.
class TRecordingPainter : public TcxTreeListControlPainter {
public:
    static TClass StaticClass() { return DefineClass<TRecordingPainter, TcxTreeListControlPainter>("TRecordingPainter"); }
    TClass ClassType() const override { return StaticClass(); }

    void DrawBackgroundRect(const RECT& r) override
    {
        Record("background");
        TcxTreeListControlPainter::DrawBackgroundRect(r);
    }
    void DrawHeader() override
    {
        Record("header");
        TcxTreeListControlPainter::DrawHeader();
    }
    void DrawFooter() override
    {
        Record("footer");
        TcxTreeListControlPainter::DrawFooter();
    }
    void DrawNodes() override
    {
        Record("nodes");
        TcxTreeListControlPainter::DrawNodes();
    }
    void DrawNode(TcxTreeListNodeViewInfo* row) override
    {
        Record("node " + Name(row->Node));
        TcxTreeListControlPainter::DrawNode(row);
    }
    void DrawNodeIndent(TcxTreeListIndentViewInfo* indent) override
    {
        // An indent that stands for no level is recorded as -1, which keeps it apart from level 0.
        Record("indent " + std::to_string(indent->IsLevel ? indent->Level : -1));
        TcxTreeListControlPainter::DrawNodeIndent(indent);
    }
    void DrawEditCell(TcxTreeListEditCellViewInfo* cell, bool keepClip) override
    {
        Record("cell " + Name(cell->GetNode()) + "." + cell->GetColumn()->Caption()->Text());
        TcxTreeListControlPainter::DrawEditCell(cell, keepClip);
    }
    void DrawFocusRect(TcxTreeListNodeViewInfo* row) override
    {
        Record("focus " + Name(row->Node));
        TcxTreeListControlPainter::DrawFocusRect(row);
    }
    void DrawIndicator(TcxTreeListIndicatorViewInfo* indicator) override
    {
        TcxTreeListControlPainter::DrawIndicator(indicator);
        // One pixel at the centre stands for the whole indicator cell.
        const POINT c = cxRectCenter(indicator->DisplayRect);
        Step step{"indicator drawn", {}};
        step.visible["indicator"] = Canvas()->RectVisible(RECT{c.x, c.y, c.x + 1, c.y + 1});
        // Without a content clip region this is false, the same answer as for a point that the
        // region excludes.
        step.visible["indicator in node area"] = ContentClipRegion() && ContentClipRegion()->PtInRegion(c);
        Steps().push_back(step);
    }

private:
    static std::string Name(TcxTreeListNode* node) { return node ? node->GetValue(0).AsString() : "?"; }
    void Record(const std::string& name)
    {
        Step step{name, {}};
        // RectVisible works on rectangles, so each probe point is widened to a rectangle of one
        // pixel.
        for (const auto& [probe, p] : Probes()) step.visible[probe] = Canvas()->RectVisible(RECT{p.x, p.y, p.x + 1, p.y + 1});
        Steps().push_back(step);
    }
};

class TRecordingPaintTreeList : public TcxTreeList {
public:
    static TClass StaticClass() { return DefineClass<TRecordingPaintTreeList, TcxTreeList>("TRecordingPaintTreeList"); }
    TClass ClassType() const override { return StaticClass(); }

protected:
    // The only change to the list: it paints through the recording painter and otherwise behaves
    // as usual.
    TClass GetPainterClass() override { return TRecordingPainter::StaticClass(); }
};

// ---- the fixture ------------------------------------------------------------------------

class PainterTest : public TreeListLayoutTest {
protected:
    void SetUp() override
    {
        TreeListLayoutTest::SetUp();
        // The vector is static and may still hold the steps of an earlier test.
        Steps().clear();
    }
    void TearDown() override
    {
        // Handlers may hold references to locals of a test body that has already ended, so they
        // are detached before teardown can cause another paint. A test that freed the form itself
        // has set list to null.
        if (list) {
            list->OnCustomDrawCell = {};
            list->OnCustomDrawIndicatorCell = {};
            list->OnCustomDrawBackground = {};
        }
        TreeListLayoutTest::TearDown();
    }
    // A TColor keeps red in its low byte, while screen pixels keep it in the high one, so the two
    // are swapped: kContent 0x0000FFFF becomes 0xFFFF00. ColorToRGB first turns system colours
    // such as clBtnText into real ones.
    static std::uint32_t Rgb(TColor color)
    {
        const auto c = static_cast<std::uint32_t>(ColorToRGB(color));
        return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
    }
    std::uint32_t Pixel(int x, int y) { return Screen().ClientPixel(list->Handle(), x, y); }
    void Repaint()
    {
        // Invalidate only marks the list as needing paint; Pump lets the paint happen before any
        // pixel is read.
        list->Invalidate();
        Pump();
    }
    TcxStyle* NewStyle(TColor color)
    {
        auto* style = CreateObject<TcxStyle>(form);
        style->SetColor(color);
        return style;
    }
    // Content yellow, background teal, no row focused or selected.
    void MakeColoured()
    {
        MakeT();
        list->Styles()->SetContent(NewStyle(kContent));
        list->Styles()->SetBackground(NewStyle(kBackground));
        list->SetFocusedNode(nullptr);
        // Comes after the focus change, so that nothing selected by moving the focus is left over.
        list->ClearSelection();
        Repaint();
    }
    // Right and bottom are exclusive, as usual for a RECT: {0, 36, 15, 37} is one line of 15
    // pixels.
    int CountIn(const RECT& r, std::uint32_t color)
    {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) n += Pixel(x, y) == color;
        return n;
    }
    // Rows from top to bottom, each from left to right, so pixel (x, y) has the index y * width +
    // x.
    std::vector<std::uint32_t> Capture()
    {
        std::vector<std::uint32_t> pixels;
        for (int y = 0; y < list->Height(); ++y)
            for (int x = 0; x < list->Width(); ++x) pixels.push_back(Pixel(x, y));
        return pixels;
    }

    static constexpr TColor kContent = 0x0000FFFF;    // yellow
    static constexpr TColor kBackground = 0x00808000; // teal
    static constexpr TColor kRed = 0x000000FF;
};

TEST_F(PainterTest, HeaderRowsAndBackgroundWhereTheLayoutPutsThem)
{
    MakeColoured();
    const std::uint32_t content = Rgb(kContent), background = Rgb(kBackground);
    // Read from the layout because no style is set for headers. The check below makes sure that it
    // can be told from the content colour.
    const std::uint32_t header = Rgb(ViewInfo()->GetBand(0)->GetColumn(0)->ColumnHeader()->ViewParams.Color);
    ASSERT_NE(header, content);
    struct Case {
        const char* what;
        int x, y;
        std::uint32_t color;
    };
    // The header ends at y 19 and every row is 18 high: N0 from 19, C0 from 37, C1 from 55 and N1
    // from 73 to 91. The points keep clear of the texts, the buttons and the edges.
    const Case cases[] = {
        {"header A", 90, 3, header},         {"header B", 170, 3, header},
        {"cell A of N0", 95, 20, content},   {"cell B of N1", 175, 89, content},
        {"right of the bands", 250, 50, background}, {"below the rows", 50, 150, background},
        {"right of the header", 250, 5, background},
    };
    for (const Case& c : cases) EXPECT_EQ(Pixel(c.x, c.y), c.color) << c.what;
    // The texts are drawn: the caption in its header, the value in its cell.
    EXPECT_GT(19 * 100 - CountIn(RECT{0, 0, 100, 19}, header), 10) << "caption A";
    // N0's cell has 18 lines of 85 pixels, 1530 in all. Whatever is not in the content colour
    // counts as text, and the low limit of 10 avoids depending on the shapes of the letters.
    EXPECT_GT(18 * 85 - CountIn(RECT{15, 19, 100, 37}, content), 10) << "N0's text";
}

TEST_F(PainterTest, SelectedAndFocusedRows)
{
    MakeColoured();
    // Something else that can take the input focus, placed to the right of the list.
    auto* other = Add<visualtest::TTraceControl>(form, "other", 320, 0, 40, 40);
    list->SetFocus();
    list->SetFocusedColumn(a);
    list->SetFocusedNode(c0);
    // No focus frame, so the sampled pixels show only the selection.
    list->OptionsSelection()->SetHideFocusRect(true);
    struct Case {
        bool cellSelect, invertSelect, hideSelection, focused;
        bool selectedA, selectedB; // A is the focused column
    };
    // Without cell select the whole row is coloured. With it, inverting spares the focused cell A
    // and colours B, and not inverting colours A alone. Hiding the selection matters only when the
    // list lacks the focus: the third row from the end of that rule gives no colour at all, and
    // the last one, with hiding off, keeps both cells coloured.
    const Case cases[] = {
        {false, true, false, true, true, true},    {true, true, false, true, false, true},
        {true, false, false, true, true, false},   {false, true, true, false, false, false},
        {false, true, false, false, true, true},
    };
    for (const Case& c : cases) {
        list->OptionsSelection()->SetCellSelect(c.cellSelect);
        list->OptionsSelection()->SetInvertSelect(c.invertSelect);
        list->OptionsSelection()->SetHideSelection(c.hideSelection);
        if (c.focused) list->SetFocus();
        else other->SetFocus();
        Pump();
        ASSERT_EQ(list->Focused(), c.focused);
        // Selected anew in every round, after the options and the focus have changed, so no round
        // depends on what the one before it left.
        c0->SetSelected(true);
        Repaint();
        // Read again after each repaint, since the selection colour may differ between a list with
        // the focus and one without.
        const std::uint32_t selection = Rgb(ViewInfo()->SelectionParams().Color);
        ASSERT_NE(selection, Rgb(kContent));
        const std::string label = std::to_string(c.cellSelect) + std::to_string(c.invertSelect) +
                                  std::to_string(c.hideSelection) + std::to_string(c.focused);
        // Inside C0's cells, away from the texts and the focus frame.
        EXPECT_EQ(Pixel(97, 52), c.selectedA ? selection : Rgb(kContent)) << label;
        // C0's row covers y 37 to 55, so 52 is near its bottom; x 177 is near the right end of B,
        // as 97 was for A.
        EXPECT_EQ(Pixel(177, 52), c.selectedB ? selection : Rgb(kContent)) << label;
        EXPECT_EQ(Pixel(97, 34), Rgb(kContent)) << label << " N0 is neither selected nor focused";
    }
}

TEST_F(PainterTest, GridLines)
{
    MakeColoured();
    list->OptionsView()->SetGridLineColor(kRed);
    const std::uint32_t red = Rgb(kRed);
    struct Case {
        TcxTreeListGridLines lines;
        // Points that must show the line colour and points that must not, in client coordinates.
        std::vector<POINT> redPoints, otherPoints;
    };
    // A row's line is its last pixel row: y 36 for N0 (19 to 37) and 54 for C0 (37 to 55). N0's
    // line starts at x 15, where its cells start, and C0's at 30, one level further in. B's right
    // line is at 179, the last pixel of the column.
    const Case cases[] = {
        // C0 continues N0's indentation, so N0's indent has no bottom line.
        {tlglHorz, {{15, 36}, {100, 36}, {179, 36}, {30, 54}}, {{7, 36}, {14, 36}, {99, 30}, {180, 36}, {50, 30}}},
        // The second cell starts one pixel left of its column: they share x 99.
        {tlglVert, {{99, 30}, {179, 30}, {99, 80}}, {{50, 36}, {98, 30}, {100, 30}, {7, 25}}},
        {tlglBoth, {{99, 30}, {179, 30}, {50, 36}}, {{7, 36}, {50, 30}}},
        {tlglNone, {}, {{99, 30}, {179, 30}, {50, 36}}},
    };
    for (const Case& c : cases) {
        list->OptionsView()->SetGridLines(c.lines);
        Repaint();
        for (const POINT& p : c.redPoints) EXPECT_EQ(Pixel(p.x, p.y), red) << c.lines << " at " << p.x << "," << p.y;
        for (const POINT& p : c.otherPoints) EXPECT_NE(Pixel(p.x, p.y), red) << c.lines << " at " << p.x << "," << p.y;
    }
    // A whole pixel row under N0 from its cells' left edge to the last column.
    list->OptionsView()->SetGridLines(tlglHorz);
    Repaint();
    // From x 15 up to but not including 180 gives 165 pixels, so the line has no gap. The indent
    // to its left has none of it.
    EXPECT_EQ(CountIn(RECT{15, 36, 180, 37}, red), 165);
    EXPECT_EQ(CountIn(RECT{0, 36, 15, 37}, red), 0);
}

// On a display at a fractional scale each of our pixels is a block of one
// or two of the display's: the list painted into a bitmap keeps a picture
// at that resolution, whose column through cell B shows every row's grid
// line one width and every row one pitch.
TEST_F(PainterTest, GridLinesOfOneWidthAndRowsOfOnePitchAtEveryScale)
{
    struct Case {
        // The scale in quarters, so 4 is 100 % and 6 is 150 %, and the row height in the list's
        // own pixels.
        int quarters, rowHeight;
    };
    for (const Case c : {Case{4, 19}, Case{6, 19}, Case{6, 20}, Case{8, 19}, Case{5, 19}}) {
        const std::string label = std::to_string(c.quarters * 25) + " %, rows " + std::to_string(c.rowHeight);
        quelvo::gfx::SetOffscreenQuarters(c.quarters);
        // The scale is a global setting. The guard puts it back at the end of every round, also
        // when a failed ASSERT leaves the test early.
        quelvo::sys::ScopeGuard restore([] { quelvo::gfx::SetOffscreenQuarters(4); });
        MakeColoured();
        list->OptionsView()->SetGridLineColor(kRed);
        list->OptionsView()->SetGridLines(tlglHorz);
        list->SetDefaultRowHeight(c.rowHeight);
        // Five more root rows join the four already showing, so that enough lines can be compared.
        for (int i = 0; i < 5; ++i) AddRow(nullptr, {"M" + std::to_string(i), "m"});
        Pump();
        ObjectPtr<TBitmap> bitmap(CreateObject<TBitmap>());
        bitmap->SetSize(list->Width(), list->Height());
        list->PaintTo(bitmap->Canvas()->Handle(), 0, 0);
        const quelvo::gfx::Surface* surface = quelvo::gfx::SurfaceOfBitmap(bitmap->Handle());
        ASSERT_NE(surface, nullptr) << label;
        // At 100 % the surface itself is read. At any other scale the picture in display pixels is
        // kept separately, and that is the one that shows the line widths.
        const quelvo::gfx::Surface* fine = c.quarters == 4 ? surface : surface->Fine();
        ASSERT_NE(fine, nullptr) << label;
        const quelvo::gfx::DeviceMap map{c.quarters};
        // x 150 lies inside column B, away from its vertical edges. It is converted because the
        // fine picture is addressed in display pixels.
        const int x = map.Device(150);
        // Equal values fall together in a set, so a size of one means that all lines are equally
        // thick or equally far apart.
        std::set<int> widths, pitches;
        // Only for the failure message: each line as its top and its height, such as "36+1".
        std::string runs;
        // A previous of -1 means that no line has been met yet, so the first line adds no pitch.
        int lines = 0, previous = -1;
        // The loop header does not advance y. A pixel of another colour moves it by one, and a red
        // run moves it past its own end.
        for (int y = 0; y < fine->Height();) {
            if (fine->Row(y)[x] != Rgb(kRed)) {
                ++y;
                continue;
            }
            const int top = y;
            while (y < fine->Height() && fine->Row(y)[x] == Rgb(kRed)) ++y;
            widths.insert(y - top);
            // The distance from top to top, so it covers a whole row including its line.
            if (previous >= 0) pitches.insert(top - previous);
            previous = top;
            ++lines;
            runs += " " + std::to_string(top) + "+" + std::to_string(y - top);
        }
        EXPECT_GE(lines, 8) << label << ": a line under each of the rows:" << runs;
        EXPECT_EQ(widths.size(), 1u) << label << ":" << runs;
        EXPECT_EQ(pitches.size(), 1u) << label << ":" << runs;
        if (c.quarters == 4) {
            // Checked at 100 % only: at other scales the pitch is measured in display pixels and
            // is not the row height that was set.
            EXPECT_EQ(*pitches.begin(), c.rowHeight) << "an unscaled row keeps its height";
        }
    }
}

TEST_F(PainterTest, ASecondHeaderLineLiftsTheRowsGridLine)
{
    MakeColoured();
    list->OptionsView()->SetGridLineColor(kRed);
    list->OptionsView()->SetGridLines(tlglHorz);
    // Moves B to the second line of the band, which makes every row two cells high.
    b->Position()->SetRowIndex(1);
    Repaint();
    // B sits under A: its cell starts one pixel higher than A ends, so the
    // two share the grid line between them.
    TcxTreeListNodeViewInfo* row = nullptr;
    ASSERT_TRUE(ViewInfo()->NodesViewInfo()->FindNodeViewInfo(n0, row));
    const RECT cellA = row->GetCell(0)->DisplayRect;
    const RECT cellB = row->GetCell(1)->DisplayRect;
    // Bottom is exclusive, so bottom - 1 is the last pixel row of A. The two cells overlap in
    // exactly that row.
    ASSERT_EQ(cellB.top, cellA.bottom - 1);
    // The middle of B, so that no vertical edge is sampled.
    const int x = (cellB.left + cellB.right) / 2;
    EXPECT_EQ(Pixel(x, cellB.top), Rgb(kRed)) << "the shared line";
    EXPECT_NE(Pixel(x, cellB.top + 1), Rgb(kRed)) << "inside B";
    // B is the lower cell, so its last pixel row closes the whole node row.
    EXPECT_EQ(Pixel(x, cellB.bottom - 1), Rgb(kRed)) << "the row's bottom line";
}

TEST_F(PainterTest, CustomDrawCellRecoloursTheCellItsEditorPaints)
{
    MakeColoured();
    list->OnCustomDrawCell =
        TcxCustomDrawEditCellViewInfoEvent::FromFunction([this](TObject*, TcxCanvas* canvas, TcxTreeListEditCellViewInfo* cell, bool& done) {
            // The handler changes only the brush and answers not done, so the cell's normal
            // drawing follows and fills with the brush it finds.
            if (cell->GetNode() == c1 && cell->GetColumn() == a) canvas->SetBrushColor(kRed);
            done = false;
        });
    Repaint();
    // C1's row covers y 55 to 73 and its cells start at x 30. One pixel is left out on each side.
    const RECT cell{31, 56, 99, 72}; // C1's cell A inside its borders
    const int red = CountIn(cell, Rgb(kRed));
    // 68 by 16 is 1088 pixels, so the background has to cover more than 816 of them, with some
    // left over for the text.
    const int all = (cell.right - cell.left) * (cell.bottom - cell.top);
    EXPECT_GT(red, all * 3 / 4) << "the background";
    EXPECT_LT(red, all) << "the editor's text";
    // Not one pixel of the old colour is left, so the new brush was used for the entire
    // background.
    EXPECT_EQ(CountIn(cell, Rgb(kContent)), 0);
    EXPECT_EQ(Pixel(97, 34), Rgb(kContent)) << "other cells keep their colour";
    // Same row, next column: the changed brush must not carry over into the cell painted
    // afterwards.
    EXPECT_EQ(Pixel(177, 70), Rgb(kContent)) << "C1's cell B too";
}

TEST_F(PainterTest, TreeLinesAndExpandButtons)
{
    MakeColoured();
    list->OptionsView()->SetTreeLineColor(kRed);
    const std::uint32_t red = Rgb(kRed);
    struct Case {
        TcxTreeListTreeLineStyle style;
        std::string below; // x 7 from y 33 to 36, 'r' red, '.' other
    };
    // The dotted line has no fixed string, since it may start with either a dot or a gap; it is
    // judged separately below.
    const Case cases[] = {{tllsDot, "?"}, {tllsSolid, "rrrr"}, {tllsNone, "...."}};
    for (const Case& c : cases) {
        list->OptionsView()->SetTreeLineStyle(c.style);
        Repaint();
        std::string below;
        // The button ends at y 32 and its middle is x 7, so these four pixels are the piece of
        // tree line just below it.
        for (int y = 33; y < 37; ++y) below += Pixel(7, y) == red ? 'r' : '.';
        if (c.style == tllsDot) EXPECT_TRUE(below == "r.r." || below == ".r.r") << below;
        else EXPECT_EQ(below, c.below);
        // N0's button (3, 23, 12, 32): its frame in the tree-line colour and
        // its minus sign, N1's plus sign.
        EXPECT_EQ(Pixel(3, 27), red) << c.style;
        // The right side of the same frame. The button is checked in every round, so it has to
        // appear even when tree lines are switched off.
        EXPECT_EQ(Pixel(11, 27), red) << c.style;
        const int minus = CountIn(RECT{4, 24, 11, 31}, Rgb(clBtnText));
        // The inside of N1's button, at N0's rectangle moved down by three rows of 18: y 24
        // becomes 78.
        const int plus = CountIn(RECT{4, 78, 11, 85}, Rgb(clBtnText));
        EXPECT_GT(minus, 2) << c.style;
        // The plus has the minus's stroke and a vertical one as well, so it must cover more
        // pixels.
        EXPECT_GT(plus, minus) << c.style;
    }
}

TEST_F(PainterTest, FocusFrameWithoutInputFocus)
{
    MakeColoured();
    auto* other = Add<visualtest::TTraceControl>(form, "other", 320, 0, 40, 40);
    // The list must show its frame although another control holds the input focus.
    other->SetFocus();
    list->SetFocusedNode(n1);
    list->ClearSelection();
    Pump();
    ASSERT_FALSE(list->Focused());
    list->OptionsSelection()->SetHideFocusRect(true);
    Repaint();
    // Taken with the frame hidden, at a point where the frame will run, to prove that the row
    // itself has the plain content colour there.
    const std::uint32_t plain = Pixel(50, 73);
    list->OptionsSelection()->SetHideFocusRect(false);
    Repaint();
    // An inverted frame around N1's cells (15, 73, 180, 91).
    const std::uint32_t inverted = Rgb(kContent) ^ 0xFFFFFF;
    ASSERT_EQ(plain, Rgb(kContent));
    struct Case {
        int x, y;
        std::uint32_t color;
    };
    // The frame is one pixel wide. It runs on y 73 and 90 and on x 15, while the next pixels
    // inwards, y 89 and x 16, keep the content colour.
    const Case cases[] = {{50, 73, inverted}, {50, 90, inverted}, {15, 85, inverted}, {50, 89, Rgb(kContent)},
                          {16, 85, Rgb(kContent)}};
    for (const Case& c : cases) EXPECT_EQ(Pixel(c.x, c.y), c.color) << c.x << "," << c.y;
    EXPECT_EQ(Pixel(50, 60), Rgb(kContent)) << "another row";
}

TEST_F(PainterTest, ANonOpaqueBandShowsItsBackgroundBelowShorterHeaders)
{
    MakeT();
    list->Styles()->SetBandBackground(NewStyle(kBackground));
    // A's header takes two lines and B's stays at one, so the band has an area below B that no
    // header covers.
    a->Position()->SetLineCount(2);
    Repaint();
    TcxTreeListBandViewInfo* band = ViewInfo()->GetBand(0);
    ASSERT_FALSE(band->Opaque);
    const RECT headerB = HeaderRect(b);
    // B's header ends where a header of one line does, so y 28 lies below it.
    ASSERT_EQ(headerB.bottom, 19);
    const int bottom = band->DisplayRect.bottom;
    // Makes sure that the band reaches past the sampled y 28, leaving its bottom line as a
    // separate pixel.
    ASSERT_GT(bottom, 30);
    EXPECT_EQ(Pixel(140, 28), Rgb(kBackground)) << "below B's header";
    EXPECT_EQ(Pixel(140, bottom - 1), Rgb(clBtnShadow)) << "the background's bottom line";
    EXPECT_EQ(Pixel(band->DisplayRect.right - 1, 28), Rgb(clBtnShadow)) << "the last band's right line";
    // At the same height A's header is still being drawn, so the band's background must not show
    // there.
    EXPECT_NE(Pixel(50, 28), Rgb(kBackground)) << "A's header spans both lines";
}

TEST_F(PainterTest, ProgressBarCellFillsToItsPosition)
{
    MakeColoured();
    b->SetPropertiesClassName("TcxProgressBarProperties");
    // The bar needs a number, so the column's value type is set before 50 is stored.
    static_cast<TcxItemDataBinding*>(b->DataBinding())->SetValueType("Integer");
    auto* bar = As<TcxCustomProgressBarProperties>(b->Properties());
    ASSERT_NE(bar, nullptr);
    bar->SetBeginColor(kRed);
    // No text, because its letters would lie over the pixels sampled in the middle.
    bar->SetShowText(false);
    n0->SetValue(1, 50);
    Repaint();
    TcxTreeListNodeViewInfo* row = nullptr;
    ASSERT_TRUE(ViewInfo()->NodesViewInfo()->FindNodeViewInfo(n0, row));
    const RECT content = row->GetCell(1)->ContentRect;
    // With the value 50 the fill is expected to end here, halfway across the cell's content.
    const int middle = (content.left + content.right) / 2;
    const int y = (content.top + content.bottom) / 2;
    EXPECT_EQ(Pixel((content.left + middle) / 2, y), Rgb(kRed));
    // Four pixels either side of the middle leave room for rounding of the bar's end, while the
    // outer two checks show that each half is filled or empty well away from it.
    EXPECT_EQ(Pixel(middle - 4, y), Rgb(kRed));
    EXPECT_NE(Pixel(middle + 4, y), Rgb(kRed));
    EXPECT_NE(Pixel((middle + content.right) / 2, y), Rgb(kRed));
    // Frees the form, and the list with it, while the test is still running. Both pointers are set
    // to null so that TearDown does not touch them.
    form->Free();
    form = nullptr;
    list = nullptr;
}

TEST_F(PainterTest, ComboColumnShowsItsButtonsInEveryRow)
{
    MakeColoured();
    b->SetPropertiesClassName("TcxComboBoxProperties");
    struct Case {
        TcxEditItemShowEditButtons show;
        bool buttons;
    };
    // The first round proves that the edge is plain without buttons, so what the second round
    // finds there must come from them.
    for (const Case& c : {Case{eisbNever, false}, Case{eisbAlways, true}}) {
        b->Options()->SetShowEditButtons(c.show);
        Repaint();
        // Every row on show, not only the focused one. D0 is missing because N1 is collapsed and
        // D0 has no row.
        for (TcxTreeListNode* node : {n0, c0, c1, n1}) {
            TcxTreeListNodeViewInfo* row = nullptr;
            ASSERT_TRUE(ViewInfo()->NodesViewInfo()->FindNodeViewInfo(node, row));
            const RECT cell = row->GetCell(1)->DisplayRect;
            // The button's arrow, a few pixels left of the cell's right edge.
            const RECT edge{cell.right - 14, cell.top + 1, cell.right - 1, cell.bottom - 1};
            // Without buttons every pixel of the edge has the content colour. With them fewer than
            // half do, which leaves the look free to draw the button in its own way.
            const int plain = CountIn(edge, Rgb(kContent));
            const int all = (edge.right - edge.left) * (edge.bottom - edge.top);
            if (c.buttons) EXPECT_LT(plain, all / 2) << node->GetValue(0).AsString();
            else EXPECT_EQ(plain, all) << node->GetValue(0).AsString();
        }
    }
    // As in the progress-bar test, the list goes before TearDown runs, which then finds null.
    form->Free();
    form = nullptr;
    list = nullptr;
}

TEST_F(PainterTest, BufferedAndUnbufferedPaintTheSamePixels)
{
    MakeColoured();
    // A look that draws the footer's border, so that every pixel is painted.
    list->LookAndFeel()->SetPainter(TcxUltraFlatLookAndFeelPainter::Class());
    // Grid lines, indicator, footer, tree lines and a focused row are all switched on, so that one
    // comparison covers many painting steps.
    list->OptionsView()->SetGridLines(tlglBoth);
    list->OptionsView()->SetIndicator(true);
    list->OptionsView()->SetFooter(true);
    list->OptionsView()->SetTreeLineStyle(tllsSolid);
    list->SetFocusedNode(c0);
    Repaint();
    const std::vector<std::uint32_t> direct = Capture();
    // The only setting that changes between the two pictures.
    list->SetBufferedPaint(true);
    Repaint();
    const std::vector<std::uint32_t> buffered = Capture();
    ASSERT_EQ(direct.size(), buffered.size());
    int differing = 0, first = -1;
    // The index is stored only at the first mismatch: the increment runs just for differing pixels
    // and yields 0 once.
    for (std::size_t i = 0; i < direct.size(); ++i)
        if (direct[i] != buffered[i] && differing++ == 0) first = static_cast<int>(i);
    // The position is recovered from the order in which Capture reads: remainder for x, quotient
    // for y. The message is evaluated only on failure, so first is a valid index whenever it is
    // used.
    EXPECT_EQ(differing, 0) << "first at x " << first % list->Width() << ", y " << first / list->Width() << std::hex
                            << " direct " << direct[first] << " buffered " << buffered[first];
}

TEST_F(PainterTest, StepsInOrderAndWhatEachLeavesToTheNext)
{
    // Set before MakeT, since the list takes its painter from its class.
    listClass = TRecordingPaintTreeList::StaticClass();
    MakeT();
    list->SetFocusedNode(n0);
    list->FullRefresh();
    // The building and refreshing have been painted by now. Clearing here leaves the steps of
    // exactly one repaint.
    Steps().clear();
    Repaint();
    ASSERT_TRUE(n0->Focused());
    std::vector<std::string> order;
    for (const Step& s : Steps()) order.push_back(s.name);
    // Within a row the indents come from the innermost level outwards, then the cells, then the
    // frame, which only the focused N0 has. N1 is collapsed, so D0 gets no steps. The last
    // background is the area below the rows.
    const std::vector<std::string> expected{
        "background", "header", "nodes",
        "node N0", "indent 0", "cell N0.A", "cell N0.B", "focus N0",
        "node C0", "indent 1", "indent 0", "cell C0.A", "cell C0.B",
        "node C1", "indent 1", "indent 0", "cell C1.A", "cell C1.B",
        "node N1", "indent 0", "cell N1.A", "cell N1.B",
        "background"};
    // Fatal, because the cases below address the steps by their index in this list.
    ASSERT_EQ(order, expected);
    struct Case {
        std::size_t step;
        const char* probe;
        bool visible;
    };
    // A step's entry shows the clip as it starts. Step 1 no longer sees the right side, which step
    // 0 painted, and step 2 no longer sees the header. Step 6 draws N0.B and still sees N0.A,
    // although step 5 has already painted it.
    const Case cases[] = {
        {0, "header", true},  {0, "right", true},                          // nothing painted yet
        {1, "right", false},  {1, "header", true},                         // the background right of the bands
        {2, "header", false}, {2, "N0.A", true},                           // the header strip
        {6, "N0.A", true},    {6, "N0.B", true},                           // cells of an opaque band keep the clip
        {7, "N0.A", true},                                                 // the focus frame: the node area again
    };
    for (const Case& c : cases)
        EXPECT_EQ(Steps()[c.step].visible.at(c.probe), c.visible) << Steps()[c.step].name << " " << c.probe;

    // A band whose cells leave gaps: each cell leaves the clip, and the
    // band's background goes into what is left.
    a->Position()->SetLineCount(2);
    // The repaint with the new line count is recorded from its first step again.
    Steps().clear();
    Repaint();
    ASSERT_FALSE(ViewInfo()->GetBand(0)->Opaque);
    // Guards against a loop that never meets the cell and so checks nothing.
    bool seen = false;
    for (const Step& step : Steps())
        if (step.name == "cell N0.B") {
            seen = true;
            // The header is now two lines high, so the low probes fall into N0's row. A's cell was
            // painted just before and has left the clip, while B's own area is still open.
            EXPECT_FALSE(step.visible.at("N0.A low"));
            EXPECT_TRUE(step.visible.at("N0.B low"));
        }
    EXPECT_TRUE(seen);
}

TEST_F(PainterTest, AnIndicatorCellAHandlerDrewStaysOutOfTheNodeArea)
{
    listClass = TRecordingPaintTreeList::StaticClass();
    MakeT();
    list->OptionsView()->SetIndicator(true);
    int calls = 0;
    list->OnCustomDrawIndicatorCell =
        TcxCustomDrawIndicatorViewInfoEvent::FromFunction([&calls](TObject*, TcxCanvas*, TcxTreeListIndicatorViewInfo*, bool& done) {
            ++calls;
            // With done the list leaves out its own drawing, but it still has to take the cell out
            // of the clip.
            done = true;
        });
    Steps().clear();
    Repaint();
    // Four rows are on show, N0, C0, C1 and N1, and the corner beside the header makes five.
    EXPECT_GE(calls, 5) << "the corner and every row";
    int rows = 0;
    for (const Step& s : Steps()) {
        if (s.name != "indicator drawn" || !s.visible.count("indicator in node area")) continue;
        // After the drawing, the centre of the indicator must be closed to all later painting on
        // the canvas.
        EXPECT_FALSE(s.visible.at("indicator"));
        // The node area is checked apart from the canvas clip: a row's indicator has to be missing
        // there too, or painting in the node area could cover what the handler drew.
        if (ViewInfo()->NodesViewInfo()->Count > 0 && s.visible.at("indicator in node area") == false) ++rows;
    }
    EXPECT_GE(rows, 4);
}

// ---- custom draw, element by element ----------------------------------------------------

// Which painting method is running, innermost last, and the canvas it paints on.
class TStagePainter : public TcxTreeListControlPainter {
public:
    static TClass StaticClass() { return DefineClass<TStagePainter, TcxTreeListControlPainter>("TStagePainter"); }
    TClass ClassType() const override { return StaticClass(); }

    // Static for the same reason as the recorded steps: the list makes the painter, and the
    // handlers need to reach the stack without it.
    static std::vector<std::string>& Stack()
    {
        static std::vector<std::string> stack;
        return stack;
    }
    // Returns a reference to the pointer, so DoPaint can assign through it and the handlers can
    // read it back.
    static TcxCanvas*& PaintCanvas()
    {
        static TcxCanvas* canvas = nullptr;
        return canvas;
    }

    void DoPaint() override
    {
        // Stored before the base starts painting, since the handlers that compare against it run
        // inside that call.
        PaintCanvas() = Canvas();
        TcxTreeListControlPainter::DoPaint();
    }
    void DrawBackgroundRect(const RECT& r) override
    {
        In in("background");
        TcxTreeListControlPainter::DrawBackgroundRect(r);
    }
    void DrawHeaderItem(TcxTreeListHeaderViewInfo* header, bool keepClip) override
    {
        In in("header item");
        TcxTreeListControlPainter::DrawHeaderItem(header, keepClip);
    }
    void DrawHeaderRect(const RECT& r, TcxTreeListBandViewInfo* band) override
    {
        In in("header rect");
        TcxTreeListControlPainter::DrawHeaderRect(r, band);
    }
    void DrawFooterItem(TcxTreeListFooterItemViewInfo* footer) override
    {
        In in("footer item");
        TcxTreeListControlPainter::DrawFooterItem(footer);
    }
    void DrawFooterRect(const RECT& r, TcxTreeListBandViewInfo* band) override
    {
        In in("footer rect");
        TcxTreeListControlPainter::DrawFooterRect(r, band);
    }
    void DrawIndicator(TcxTreeListIndicatorViewInfo* indicator) override
    {
        In in("indicator");
        TcxTreeListControlPainter::DrawIndicator(indicator);
    }
    void DrawNodeIndent(TcxTreeListIndentViewInfo* indent) override
    {
        In in("indent");
        TcxTreeListControlPainter::DrawNodeIndent(indent);
    }
    void DrawCellsGroup(TcxTreeListCellsGroupViewInfo* group) override
    {
        In in("cells group");
        TcxTreeListControlPainter::DrawCellsGroup(group);
    }
    void DrawEditCell(TcxTreeListEditCellViewInfo* cell, bool keepClip) override
    {
        // Previews pass through here too, inside DrawNodePreview, so the innermost stage of a
        // preview's events is "edit cell" and not "preview".
        In in("edit cell");
        TcxTreeListControlPainter::DrawEditCell(cell, keepClip);
    }
    void DrawNodePreview(TcxTreeListNodePreviewViewInfo* preview) override
    {
        In in("preview");
        TcxTreeListControlPainter::DrawNodePreview(preview);
    }

private:
    // Keeps a stage on the stack for the length of one painting method. The destructor removes it
    // on every way out. The object needs a name: an unnamed one would be destroyed, and its stage
    // popped, before the base method ran.
    struct In {
        explicit In(std::string name) { Stack().push_back(std::move(name)); }
        ~In() { Stack().pop_back(); }
    };
};

class TStagePaintTreeList : public TcxTreeList {
public:
    static TClass StaticClass() { return DefineClass<TStagePaintTreeList, TcxTreeList>("TStagePaintTreeList"); }
    TClass ClassType() const override { return StaticClass(); }

protected:
    TClass GetPainterClass() override { return TStagePainter::StaticClass(); }
};

// One call of a handler: where painting stood, what it was handed.
struct Call {
    std::string stage, item;
    // Results of comparisons and not the pointers themselves: whether the sender was the list and
    // whether the canvas was the one being painted.
    bool sender = false, canvas = false;
};

class CustomDrawTest : public PainterTest {
protected:
    void SetUp() override
    {
        PainterTest::SetUp();
        // After the base SetUp and before MakeColoured, whose MakeT builds the list from this
        // class.
        listClass = TStagePaintTreeList::StaticClass();
        MakeColoured();
        // A look that paints every pixel of the footer cells, borders too.
        list->LookAndFeel()->SetPainter(TcxUltraFlatLookAndFeelPainter::Class());
        TcxTreeListOptionsView* view = list->OptionsView();
        // Bands, indicator and footer are off in the plain list. Without them the events of those
        // elements would have nothing to fire for.
        view->SetBands(true);
        view->SetIndicator(true);
        view->SetFooter(true);
        a->ColumnOptions()->SetFooter(true);
        b->ColumnOptions()->SetFooter(true);
        TcxTreeListColumn* notes = AddColumn("P", 60);
        // The new column is the third, so its values have index 2. Each visible row gets a text
        // and with it a preview to draw.
        for (TcxTreeListNode* node : {n0, c0, c1, n1}) node->SetValue(2, "note");
        list->Preview()->SetColumn(notes);
        list->Preview()->SetVisible(true);
        // A's header two lines high: the band is not opaque, so its cells
        // leave a background to the rows' cells groups.
        a->Position()->SetLineCount(2);
        // Brings the layout up to date with all these options before the next check reads it.
        Repaint();
        ASSERT_FALSE(ViewInfo()->GetBand(0)->Opaque);
    }
    void TearDown() override
    {
        // The handlers capture the fixture, so they go before the base tears the list down.
        if (list) ClearEvents();
        PainterTest::TearDown();
    }
    // Detaches all eleven events, so that between two cases no earlier handler still paints or
    // records.
    void ClearEvents()
    {
        list->OnCustomDrawBackground = {};
        list->OnCustomDrawBandHeader = {};
        list->OnCustomDrawCell = {};
        list->OnCustomDrawCellsGroup = {};
        list->OnCustomDrawFooter = {};
        list->OnCustomDrawFooterCell = {};
        list->OnCustomDrawHeader = {};
        list->OnCustomDrawHeaderCell = {};
        list->OnCustomDrawIndentCell = {};
        list->OnCustomDrawIndicatorCell = {};
        list->OnCustomDrawPreview = {};
    }
    // What every painted element of the current layout is, by its address.
    std::map<const TcxCustomViewInfoItem*, std::string> Kinds() const
    {
        std::map<const TcxCustomViewInfoItem*, std::string> kinds;
        TcxTreeListViewInfo* layout = ViewInfo();
        for (int i = 0; i < layout->BandCount; ++i) {
            TcxTreeListBandViewInfo* band = layout->GetBand(i);
            kinds[band] = "band";
            kinds[band->Header()] = "band header";
            for (int j = 0; j < band->ColumnCount(); ++j) {
                kinds[band->GetColumn(j)->ColumnHeader()] = "column header";
                kinds[band->GetColumn(j)->ColumnFooter()] = "column footer";
            }
        }
        kinds[layout->HeaderIndicator()] = "indicator";
        kinds[layout->FooterIndicator()] = "indicator";
        TcxTreeListNodesViewInfo* rows = layout->NodesViewInfo();
        for (int i = 0; i < rows->Count; ++i) {
            TcxTreeListNodeViewInfo* row = rows->GetNodeViewInfo(i);
            kinds[row->Indicator()] = "indicator";
            for (int j = 0; j < row->GetIndentCount(); ++j) kinds[row->GetIndent(j)] = "indent";
            for (int j = 0; j < row->GetGroupCount(); ++j) kinds[row->GetGroup(j)] = "cells group";
            for (int j = 0; j < row->GetCellCount(); ++j) kinds[row->GetCell(j)] = "cell";
            // Not every row has a preview, and a null address must not become a key.
            if (row->Preview()) kinds[row->Preview()] = "preview";
        }
        return kinds;
    }
    // A handler that records its call, paints what it was handed in the
    // mark colour, leaving the canvas colours as they were, and answers done.
    template <class Item>
    TcxTreeListCustomDrawEvent<Item> Handler(bool done)
    {
        return TcxTreeListCustomDrawEvent<Item>::FromFunction(
            [this, done](TObject* sender, TcxCanvas* canvas, Item* item, bool& answer) {
                // Built anew in each call, because a repaint may lay out the list again and
                // replace the elements.
                const auto kinds = Kinds();
                const auto kind = kinds.find(item);
                // An unknown element is recorded as "?", which no case accepts, so it makes the
                // test fail.
                Record(sender, canvas, kind == kinds.end() ? "?" : kind->second);
                Mark(canvas, item->ClipRect);
                answer = done;
            });
    }
    void Record(TObject* sender, TcxCanvas* canvas, const std::string& item)
    {
        const std::vector<std::string>& stack = TStagePainter::Stack();
        // The innermost painting method. An empty string means that the event came from outside
        // the watched methods, and no case lists that as a stage.
        const std::string stage = stack.empty() ? "" : stack.back();
        calls.push_back(Call{stage, item, sender == list, canvas == TStagePainter::PaintCanvas()});
    }
    static void Mark(TcxCanvas* canvas, const RECT& r)
    {
        // The brush is put back afterwards, so a default drawing that follows a handler answering
        // not done does not pick up the mark colour.
        const TColor color = canvas->Brush()->Color();
        canvas->SetBrushColor(kMark);
        canvas->FillRect(r);
        canvas->SetBrushColor(color);
    }
    // Searches the whole list and not just the element, so a mark that ended up elsewhere is found
    // as well.
    int Marked() { return CountIn(RECT{0, 0, list->Width(), list->Height()}, Rgb(kMark)); }

    // Marked depends on nothing else in the list being painted in this colour.
    static constexpr TColor kMark = 0x00FF00FF; // magenta
    std::vector<Call> calls;
};

// Each event comes from the painting step of its element, with the tree
// list, the canvas being painted and that element; a handler that answers
// done keeps the element's own drawing off what it painted, and one that
// does not is painted over.
TEST_F(CustomDrawTest, EachEventFiresForItsElementAndDoneSkipsTheDefaultDrawing)
{
    struct Case {
        const char* event;
        // Attaches the case's handler, which will answer done with the given value.
        std::function<void(bool)> assign;
        // The painting methods the event may come from and the kinds of element it must be handed.
        std::set<std::string> stages, items;
    };
    const Case cases[] = {
        {"OnCustomDrawBackground",
         [this](bool done) {
             // This event hands over a rectangle and no element, so it cannot use Handler and
             // records "rect" as its item.
             list->OnCustomDrawBackground = TcxCustomDrawBackgroundEvent::FromFunction(
                 [this, done](TObject* sender, TcxCanvas* canvas, const RECT& r, bool& answer) {
                     Record(sender, canvas, "rect");
                     Mark(canvas, r);
                     answer = done;
                 });
         },
         {"background"}, {"rect"}},
        {"OnCustomDrawBandHeader",
         [this](bool done) { list->OnCustomDrawBandHeader = Handler<TcxTreeListHeaderViewInfo>(done); },
         {"header item"}, {"band header"}},
        {"OnCustomDrawHeaderCell",
         [this](bool done) { list->OnCustomDrawHeaderCell = Handler<TcxTreeListHeaderViewInfo>(done); },
         {"header item"}, {"column header"}},
        {"OnCustomDrawHeader",
         [this](bool done) { list->OnCustomDrawHeader = Handler<TcxTreeListBandViewInfo>(done); },
         {"header rect"}, {"band"}},
        {"OnCustomDrawFooter",
         [this](bool done) { list->OnCustomDrawFooter = Handler<TcxTreeListBandViewInfo>(done); },
         {"footer rect"}, {"band"}},
        {"OnCustomDrawFooterCell",
         [this](bool done) { list->OnCustomDrawFooterCell = Handler<TcxTreeListFooterItemViewInfo>(done); },
         {"footer item"}, {"column footer"}},
        {"OnCustomDrawIndicatorCell",
         [this](bool done) { list->OnCustomDrawIndicatorCell = Handler<TcxTreeListIndicatorViewInfo>(done); },
         {"indicator"}, {"indicator"}},
        {"OnCustomDrawIndentCell",
         [this](bool done) { list->OnCustomDrawIndentCell = Handler<TcxTreeListIndentViewInfo>(done); },
         {"indent"}, {"indent"}},
        {"OnCustomDrawCellsGroup",
         [this](bool done) { list->OnCustomDrawCellsGroup = Handler<TcxTreeListCellsGroupViewInfo>(done); },
         {"cells group"}, {"cells group"}},
        {"OnCustomDrawCell",
         [this](bool done) { list->OnCustomDrawCell = Handler<TcxTreeListEditCellViewInfo>(done); },
         {"edit cell"}, {"cell", "preview"}},
        {"OnCustomDrawPreview",
         [this](bool done) { list->OnCustomDrawPreview = Handler<TcxTreeListEditCellViewInfo>(done); },
         {"edit cell"}, {"preview"}},
    };
    for (const Case& c : cases) {
        for (bool done : {true, false}) {
            ClearEvents();
            // Paints without any handler, so marks left by the round before are gone and cannot be
            // counted in this one.
            Repaint();
            // Drops what was recorded earlier, so the loop below judges only calls of the handler
            // attached next.
            calls.clear();
            c.assign(done);
            Repaint();
            // Fatal, because with no calls the checks in the loop would pass without testing
            // anything.
            ASSERT_FALSE(calls.empty()) << c.event;
            for (const Call& call : calls) {
                EXPECT_TRUE(c.stages.count(call.stage)) << c.event << " from " << call.stage;
                EXPECT_TRUE(c.items.count(call.item)) << c.event << " handed " << call.item;
                EXPECT_TRUE(call.sender) << c.event;
                EXPECT_TRUE(call.canvas) << c.event;
            }
            if (done) EXPECT_GT(Marked(), 0) << c.event << ": done, the handler's drawing stays";
            else EXPECT_EQ(Marked(), 0) << c.event << ": not done, the element is drawn over it";
        }
        // The loop above accepts any subset of the expected kinds. This compares the full set,
        // using the calls of the last round, so OnCustomDrawCell must have been raised for cells
        // and previews both.
        std::set<std::string> items;
        for (const Call& call : calls) items.insert(call.item);
        EXPECT_EQ(items, c.items) << c.event << ": every kind of element it is raised for";
    }
}

// A preview cell raises the cell event first and then its own, unless the
// cell event answered done; an ordinary cell raises the cell event once.
TEST_F(CustomDrawTest, APreviewRaisesTheCellEventFirstThenItsOwn)
{
    struct Case {
        bool cellDone;
        std::vector<std::string> previewEvents;
    };
    const Case cases[] = {{false, {"cell", "preview"}}, {true, {"cell"}}};
    for (const Case& c : cases) {
        // The events of each element in the order they came, found by its address. A new map per
        // round keeps the two cases apart.
        std::map<const void*, std::vector<std::string>> events;
        list->OnCustomDrawCell = TcxCustomDrawEditCellViewInfoEvent::FromFunction(
            [&events, &c](TObject*, TcxCanvas*, TcxTreeListEditCellViewInfo* cell, bool& done) {
                events[cell].push_back("cell");
                // Done is answered for previews only: the cast gives null for an ordinary cell, so
                // normal cells are drawn as usual in both rounds.
                done = c.cellDone && As<TcxTreeListNodePreviewViewInfo>(cell);
            });
        // Leaves the done flag as it was handed over, since only the order of the two events
        // matters here.
        list->OnCustomDrawPreview = TcxCustomDrawEditCellViewInfoEvent::FromFunction(
            [&events](TObject*, TcxCanvas*, TcxTreeListEditCellViewInfo* cell, bool&) { events[cell].push_back("preview"); });
        Repaint();
        TcxTreeListNodeViewInfo* row = nullptr;
        ASSERT_TRUE(ViewInfo()->NodesViewInfo()->FindNodeViewInfo(n0, row));
        ASSERT_TRUE(row->HasPreview);
        // An exact list, so each event may come only once for the preview in a single repaint.
        EXPECT_EQ(events[row->Preview()], c.previewEvents) << c.cellDone;
        // The same in both rounds: an ordinary cell must not raise the preview event.
        EXPECT_EQ(events[row->GetCell(0)], std::vector<std::string>{"cell"}) << c.cellDone;
    }
}

} // namespace
