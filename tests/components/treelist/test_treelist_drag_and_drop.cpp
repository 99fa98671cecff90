// What a user does when dragging in the tree list on the headless display:
// sizing header and row edges (live or with an inverted mark, Escape,
// releasing where it began, fast moves past the limits), the timers that
// scroll while the mouse rests near an edge, moving headers with their
// picture and drop arrows, and moving or copying nodes.
#include "components/treelist/cxTLDragAndDrop.h"
#include "tests/components/treelist/tree_list_layout_fixture.h"

using namespace hostlib;
using namespace treelisttest;

namespace {

// The helpers take points relative to the list and pump the messages after each mouse event, so a
// test can check the result of a step right after it.
class DragTest : public TreeListLayoutTest {
protected:
    TcxTreeListController* Controller() const { return static_cast<TcxTreeListController*>(list->Controller()); }
    void Press(int x, int y)
    {
        // A second of the test clock passes first, so the press cannot join an earlier click into
        // a double click.
        Advance(1000);
        Screen().MoveMouse(At(list, x, y));
        Screen().ButtonDown(At(list, x, y));
        Pump();
    }
    void Move(int x, int y)
    {
        Screen().MoveMouse(At(list, x, y));
        Pump();
    }
    void Release(int x, int y)
    {
        Screen().ButtonUp(At(list, x, y));
        Pump();
    }
    std::uint32_t Pixel(int x, int y) { return Screen().ClientPixel(list->Handle(), x, y); }
    // A's right header edge, where the width is sized.
    static constexpr int kEdgeX = 99;
    // A height inside the header row when no bands are shown. Column A is 100 wide and starts at
    // 0, so its last pixel, the edge above, is 99.
    static constexpr int kHeaderY = 9;
};

TEST_F(DragTest, SizingAColumnShowsTheSplitCursorAndAnInvertedMarkUntilRelease)
{
    MakeT();
    // The point lies below the rows, where nothing but the mark changes the pixel. With the mouse
    // at 130 the mark is expected at 129.
    const std::uint32_t before = Pixel(129, 150);
    Press(kEdgeX, kHeaderY);
    EXPECT_EQ(list->DragAndDropState(), ddsInProcess) << "sizing starts without a threshold";
    EXPECT_TRUE(list->DragAndDropObject()->InheritsFrom(TcxSizingDragAndDropObject::StaticClass()));
    Move(130, kHeaderY);
    EXPECT_EQ(hostlib::Screen->Cursor(), crHSplit);
    // Inverting flips the 24 colour bits, so inverting the same pixel a second time brings the old
    // colour back.
    EXPECT_EQ(Pixel(129, 150), before ^ 0xFFFFFFu) << "the mark stands at X - 1";
    EXPECT_EQ(Pixel(130, 150), before);
    EXPECT_EQ(a->Width(), 100) << "not live without dynamic sizing";
    Move(140, kHeaderY);
    EXPECT_EQ(Pixel(129, 150), before) << "the old mark is gone";
    EXPECT_EQ(Pixel(139, 150), before ^ 0xFFFFFFu);
    Release(140, kHeaderY);
    EXPECT_EQ(list->DragAndDropState(), ddsNone);
    // The width grows by the distance from the press: 100 + (140 - 99) = 141.
    EXPECT_EQ(a->Width(), 141);
    EXPECT_EQ(Pixel(139, 150), before) << "no mark is left behind";
}

TEST_F(DragTest, SizingEndsWithoutChangeOnEscapeOrWhereItBegan)
{
    MakeT();
    // The pixel where the mark stands while the mouse is at 120, read before the drag for
    // comparison.
    const std::uint32_t before = Pixel(119, 150);
    Press(kEdgeX, kHeaderY);
    Move(120, kHeaderY);
    // Escape comes while the button is still down. The release that follows belongs to a drag
    // already ended and must not apply the width.
    Key(VK_ESCAPE);
    EXPECT_EQ(list->DragAndDropState(), ddsNone);
    EXPECT_EQ(a->Width(), 100);
    EXPECT_EQ(Pixel(119, 150), before);
    Release(120, kHeaderY);
    EXPECT_EQ(a->Width(), 100);

    Press(kEdgeX, kHeaderY);
    Move(120, kHeaderY);
    // Back at the press point the distance is 0, so the release leaves the width at 100.
    Move(kEdgeX, kHeaderY);
    Release(kEdgeX, kHeaderY);
    EXPECT_EQ(a->Width(), 100);
    EXPECT_EQ(Pixel(119, 150), before);
}

// One fast move from the edge far past the list's left side still sizes the
// column down to its minimum.
TEST_F(DragTest, AFastMovePastTheBoundsReachesTheLimit)
{
    MakeT();
    for (bool dynamic : {false, true}) {
        list->OptionsCustomizing()->SetDynamicSizing(dynamic);
        // The first pass leaves the column at its minimum. Without the reset the edge would no
        // longer be at kEdgeX and the second press would miss it.
        a->SetWidth(100);
        Pump();
        Press(kEdgeX, kHeaderY);
        // The distance would ask for 100 + (-60 - 99) = -59, which has to end at MinWidth.
        Move(-60, kHeaderY);
        Release(-60, kHeaderY);
        EXPECT_EQ(a->Width(), a->MinWidth()) << "dynamic " << dynamic;
    }
}

TEST_F(DragTest, DynamicSizingFollowsEveryMoveWithoutAMark)
{
    MakeT();
    list->OptionsCustomizing()->SetDynamicSizing(true);
    Pump();
    Press(kEdgeX, kHeaderY);
    // Includes a move back to the left. The widths are counted from the press and not from the
    // previous move: 111, 126, then 119.
    for (int x : {110, 125, 118}) {
        Move(x, kHeaderY);
        EXPECT_EQ(a->Width(), 100 + x - kEdgeX) << x;
    }
    Release(118, kHeaderY);
    EXPECT_EQ(a->Width(), 119);
}

TEST_F(DragTest, ARowHeightAppliesOnceOnRelease)
{
    MakeT();
    list->OptionsCustomizing()->SetRowSizing(true);
    Pump();
    // Taken before the drag and used for all the points, as the row keeps its height until the
    // release.
    const RECT row = n0->DisplayRect(false);
    int changes = 0;
    list->OnLayoutChanged = TNotifyEvent::FromFunction([&](TObject*) { ++changes; });
    // The last pixel line of the row is where its height is gripped.
    Press(50, row.bottom - 1);
    ASSERT_EQ(list->DragAndDropState(), ddsInProcess);
    Move(50, row.bottom + 4);
    EXPECT_EQ(hostlib::Screen->Cursor(), crVSplit);
    Move(50, row.bottom + 9);
    EXPECT_EQ(list->DefaultRowHeight(), 18);
    // Neither the height nor the layout may change while the button is down, in contrast to live
    // column sizing.
    EXPECT_EQ(changes, 0);
    Release(50, row.bottom + 9);
    // From bottom - 1 to bottom + 9 is 10 pixels, so 18 becomes 28. The new value is the default
    // row height, not one for this row alone.
    EXPECT_EQ(list->DefaultRowHeight(), 28);
}

TEST_F(DragTest, ABandWidthIsSizedAtItsHeaderEdge)
{
    MakeT();
    list->OptionsView()->SetBands(true);
    list->Bands()->Items(0)->SetWidth(180);
    Pump();
    // Read after Pump, once the layout knows the new band width.
    const RECT header = list->Bands()->Items(0)->ViewInfo()->Header()->ClipRect;
    Press(header.right - 1, header.top + 3);
    // From right - 1 to right + 19 is 20 pixels, which takes the width from 180 to 200.
    Move(header.right + 19, header.top + 3);
    Release(header.right + 19, header.top + 3);
    EXPECT_EQ(list->Bands()->Items(0)->Width(), 200);
}

// ---- auto scrolling --------------------------------------------------------------------------

class AutoScrollTest : public DragTest {
protected:
    // Adds 30 rows to the 4 visible ones, more than the list can show, so the vertical bar has
    // room to move. The update pair keeps the additions together as one change.
    void MakeLong()
    {
        MakeT();
        list->BeginUpdate();
        for (int i = 0; i < 30; ++i) AddRow(nullptr, {"R", "r"});
        list->EndUpdate();
        Pump();
    }
};

TEST_F(AutoScrollTest, ScrollsOneStepEvery50MsUntilTheLimitOrTheMouseLeaves)
{
    MakeLong();
    // The scroller is driven directly with points here, without a drag or a mouse, so its timing
    // can be checked by itself.
    ObjectPtr<TcxControllerAutoScrollingObject> scroller(
        CreateObject<TcxControllerAutoScrollingObject>(static_cast<TObject*>(Controller())));
    // A strip 10 pixels high. Its rows are 190 to 199, as the bottom edge is not part of it.
    const RECT area{0, 190, 300, 200};
    scroller->SetParams(area, sbVertical, 1, scLineDown);
    TcxControlScrollBar* bar = list->VScrollBar();
    ASSERT_TRUE(bar->Visible());
    const int start = bar->Position();
    // A point outside the area returns false and leaves the timer off.
    EXPECT_FALSE(scroller->Check(POINT{10, 100}));
    Advance(200);
    EXPECT_EQ(bar->Position(), start) << "outside its area nothing scrolls";
    // A point inside starts the timer but does not scroll yet: the first step comes a full 50 ms
    // later, so 49 ms show nothing and 1 ms more shows one step.
    EXPECT_TRUE(scroller->Check(POINT{10, 195}));
    Advance(49);
    EXPECT_EQ(bar->Position(), start);
    Advance(1);
    EXPECT_EQ(bar->Position(), start + 1);
    Advance(50);
    EXPECT_EQ(bar->Position(), start + 2);
    // Leaving also stops a timer that is running, which the 500 ms without a step below confirm.
    EXPECT_FALSE(scroller->Check(POINT{10, 200})) << "the area is half-open";
    Advance(500);
    EXPECT_EQ(bar->Position(), start + 2);
    scroller->Check(POINT{10, 195});
    // 100 steps are more than the 34 rows, so the scroller is bound to run into the end. The clock
    // moves 50 ms at a time because one larger advance would give only one step.
    for (int i = 0; i < 100; ++i) Advance(50);
    // The last position shows the final full page, so it lies a page short of the end. With Max 33
    // and a page of 10 it would be 24.
    EXPECT_EQ(bar->Position(), bar->Max() - bar->PageSize() + 1);
    EXPECT_EQ(list->GetTopVisibleIndex(), bar->Position());
}

TEST_F(AutoScrollTest, BoundsModeScrollsTowardsEverySideThePointLiesBeyond)
{
    MakeLong();
    ObjectPtr<TcxControllerAutoScrollingObject> scroller(
        CreateObject<TcxControllerAutoScrollingObject>(static_cast<TObject*>(Controller())));
    // The opposite sense of SetParams: here the rectangle is where nothing scrolls, and points
    // beyond it do. The two flags leave the horizontal sides out and take the vertical ones in.
    scroller->SetBoundsParams(RECT{10, 30, 290, 190}, false, true, 1);
    TcxControlScrollBar* bar = list->VScrollBar();
    EXPECT_FALSE(scroller->CheckBounds(POINT{100, 100}));
    // The bottom edge is half-open, so y = 190 already counts as beyond it and scrolls down.
    EXPECT_TRUE(scroller->CheckBounds(POINT{100, 190}));
    Advance(50);
    Advance(50);
    EXPECT_EQ(bar->Position(), 2);
    // One pixel above the top at 30 turns the direction round, and one step takes the position
    // from 2 to 1.
    EXPECT_TRUE(scroller->CheckBounds(POINT{100, 29}));
    Advance(50);
    EXPECT_EQ(bar->Position(), 1);
    EXPECT_FALSE(scroller->CheckBounds(POINT{0, 100})) << "horizontal sides are not checked";
}


// ---- moving headers ---------------------------------------------------------------------------

TEST(DropPosition, RefusesTheItemItselfAndTheHalvesNextToIt)
{
    // The last argument of the call is the middle of the target, so dropX 40 is its left half and
    // 60 its right half. The item's own index is 2, or -1 when it comes from outside the row.
    struct Case {
        int current, target, dropX;
        bool valid;
        // Counted with the dragged item still in its old place: dropping 2 behind 3 gives 4, not
        // 3. A refused drop gives the current index back.
        int newIndex;
        TcxTreeListDropBorder border;
    } cases[] = {
        {2, 2, 10, false, 2, tldbRight},  // onto itself
        {2, 1, 60, false, 2, tldbRight},  // right half of the one before
        {2, 3, 40, false, 2, tldbRight},  // left half of the one after
        {2, 1, 40, true, 1, tldbLeft},    // left half of the one before
        {2, 3, 60, true, 4, tldbRight},   // right half of the one after
        {-1, 0, 40, true, 0, tldbLeft},   // from outside the row
        {-1, 0, 60, true, 1, tldbRight},
    };
    for (const Case& c : cases) {
        // The border and the index start at values that no case expects, so an output left
        // unwritten is noticed.
        TcxTreeListDropBorder border = tldbTop;
        int index = -7;
        EXPECT_EQ(cxTreeListCheckDropPos(c.current, c.target, true, border, index, c.dropX, 50), c.valid)
            << c.current << " " << c.target << " " << c.dropX;
        EXPECT_EQ(index, c.newIndex) << c.current << " " << c.target << " " << c.dropX;
        // The border is meaningful for an accepted drop only. For the refused ones the table's
        // last column is a filler.
        if (c.valid) {
            EXPECT_EQ(border, c.border);
        }
    }
}

class HeaderDragTest : public DragTest {
protected:
    // Gives null when the current drag is not a header drag, which StartHeaderDrag checks before
    // the tests use it.
    TcxTreeListDragAndDropObject* DragObject() const
    {
        return As<TcxTreeListDragAndDropObject>(list->DragAndDropObject());
    }
    // Presses a header and moves past the drag threshold.
    void StartHeaderDrag(int x, int y)
    {
        Press(x, y);
        // A header press may also be a click, so unlike edge sizing the drag begins only after the
        // mouse has moved some way. 8 pixels are enough for that.
        Move(x + 8, y);
        // A failed ASSERT leaves this helper but not the test that called it, so the lines after
        // the call still run.
        ASSERT_EQ(list->DragAndDropState(), ddsInProcess);
        ASSERT_NE(DragObject(), nullptr);
    }
    // Captions in visible order from left to right, which is what a header drag changes.
    std::vector<std::string> Order() const
    {
        std::vector<std::string> captions;
        for (int i = 0; i < list->GetVisibleColumnCount(); ++i)
            captions.push_back(list->GetVisibleColumn(i)->Caption()->Text());
        return captions;
    }
    // Compares the three colour bytes one by one and allows a difference of 1 in each, the room
    // that rounding in the blend needs. The top byte is ignored.
    static bool Near(std::uint32_t a, std::uint32_t b)
    {
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 1) return false;
        return true;
    }
};

TEST_F(HeaderDragTest, AColumnDroppedPastItsNeighbourMovesThere)
{
    MakeT();
    StartHeaderDrag(50, kHeaderY);
    // B covers 100 to 179 with its middle at 140, so 150 is the right half and A goes behind B.
    Move(150, kHeaderY);
    EXPECT_TRUE(DragObject()->ArrowsShown()) << "the right half of B";
    EXPECT_NE(hostlib::Screen->Cursor(), crNoDrop);
    Release(150, kHeaderY);
    EXPECT_EQ(Order(), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(list->DragAndDropState(), ddsNone);
}

TEST_F(HeaderDragTest, DropsNextToItsOwnPlaceChangeNothingAndShowNoArrows)
{
    MakeT();
    StartHeaderDrag(50, kHeaderY);
    // Both points would leave A where it is: the left half of B is the gap A already borders on.
    // No arrow window is made for them.
    for (int x : {120, 60}) {  // B's left half, A itself
        Move(x, kHeaderY);
        EXPECT_FALSE(DragObject()->ArrowsShown()) << x;
        EXPECT_EQ(DragObject()->ArrowWindow(0), nullptr) << x;
    }
    Release(120, kHeaderY);
    EXPECT_EQ(Order(), (std::vector<std::string>{"A", "B"}));
}

TEST_F(HeaderDragTest, EscapeOrAReleaseOverNothingLeavesTheColumnsAlone)
{
    MakeT();
    StartHeaderDrag(50, kHeaderY);
    Move(150, kHeaderY);
    Key(VK_ESCAPE);
    EXPECT_EQ(list->DragAndDropState(), ddsNone);
    EXPECT_EQ(Order(), (std::vector<std::string>{"A", "B"}));
    // The button comes up over a header after the drag was cancelled. It must not count as a
    // header click either, which could sort the rows.
    Release(150, kHeaderY);
    EXPECT_EQ(Order(), (std::vector<std::string>{"A", "B"})) << "no sort or move after the drag";

    StartHeaderDrag(50, kHeaderY);
    // Below the rows, where there is no header to drop on.
    Move(150, 150);
    Release(150, 150);
    EXPECT_EQ(Order(), (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(a->Visible()) << "without the customization form nothing is hidden";
}

// The picture is a translucent window at alpha 200 over whatever lies below,
// the arrows opaque windows in the drop-arrow colour; none of them stays.
TEST_F(HeaderDragTest, PictureAndArrowsAreWindowsOverTheScreenAndGoAfterTheDrop)
{
    MakeT();
    list->OptionsView()->SetDropArrowColor(clRed);
    // The whole screen before the drag, for the pixel-by-pixel comparison at the end.
    const quelvo::gfx::Surface before = Screen().CaptureScreen();
    StartHeaderDrag(50, kHeaderY);
    Move(150, kHeaderY);
    TcxTreeListDragAndDropObject* drag = DragObject();
    const RECT line = drag->ArrowBaseLine();
    // The list's top left corner on the screen. B ends at 100 + 80 - 1 = 179 from there.
    const POINT bHeader = list->ClientToScreen(POINT{0, 0});
    EXPECT_EQ(line.left, bHeader.x + 179) << "B's right border";
    // clRed holds red in its low byte, while the screen's pixels hold it in the high one, hence
    // 0xFF0000.
    EXPECT_EQ(Screen().ScreenPixel(line.left, line.top - 4), 0xFF0000u) << "inside the upper arrow";
    EXPECT_EQ(Screen().ScreenPixel(line.left, line.bottom + 3), 0xFF0000u) << "inside the lower arrow";
    // Only the corner of this rectangle is used, 9 pixels left of and above the line's start. It
    // lies beside the arrow's tip or shaft, so what was there before must show through.
    const RECT arrowSpace{line.left - 9, line.top - 9, 0, 0};
    EXPECT_EQ(Screen().ScreenPixel(arrowSpace.left, arrowSpace.top), before.At(arrowSpace.left, arrowSpace.top) & 0xFFFFFF)
        << "the arrow window is shaped to the arrow";

    // Over the desktop, away from the form.
    const POINT far = list->ClientToScreen(POINT{700, 200});
    // The point is already in screen coordinates, so it goes to the screen directly and not
    // through Move, which expects one relative to the list.
    Screen().MoveMouse(far);
    Pump();
    HWND picture = drag->PictureWindow();
    ASSERT_NE(picture, nullptr);
    RECT r;
    GetWindowRect(picture, &r);
    // Over the desktop the background is one known colour, so the blend can be worked out exactly.
    const std::uint32_t desk = Screen().desktopColour & 0xFFFFFF;
    TBitmap* bitmap = drag->DragPicture();
    for (POINT p : {POINT{5, 5}, POINT{bitmap->Width() / 2, bitmap->Height() / 2}}) {
        const std::uint32_t src = static_cast<std::uint32_t>(ColorToRGB(bitmap->Canvas()->Pixel(p.x, p.y)));
        // ColorToRGB gives blue in the high byte and red in the low one. Swapping the two makes
        // the colour comparable with a screen pixel.
        const std::uint32_t srcRgb = ((src & 0xFF) << 16) | (src & 0xFF00) | ((src >> 16) & 0xFF);
        std::uint32_t want = 0;
        // Each channel is blended on its own as (source * 200 + desktop * 55) / 255. A source of
        // 255 over 0 gives 200, and 0 over 255 gives 55.
        for (int shift = 0; shift < 24; shift += 8)
            want |= ((((srcRgb >> shift) & 0xFF) * 200 + ((desk >> shift) & 0xFF) * 55) / 255) << shift;
        EXPECT_TRUE(Near(Screen().ScreenPixel(r.left + p.x, r.top + p.y), want))
            << std::hex << Screen().ScreenPixel(r.left + p.x, r.top + p.y) << " " << want;
    }

    // Released over A itself, so the columns stay and the screen can be expected to look exactly
    // as it did before the drag.
    Move(50, kHeaderY);
    Release(50, kHeaderY);
    EXPECT_FALSE(IsWindow(picture));
    EXPECT_EQ(Order(), (std::vector<std::string>{"A", "B"}));
    const quelvo::gfx::Surface after = Screen().CaptureScreen();
    int differing = 0;
    for (int y = 0; y < after.Height(); ++y)
        for (int x = 0; x < after.Width(); ++x) differing += (after.At(x, y) & 0xFFFFFF) != (before.At(x, y) & 0xFFFFFF);
    // The top byte was masked off, so this counts visible differences. A single pixel left by the
    // picture or an arrow would fail it.
    EXPECT_EQ(differing, 0);
}

TEST_F(HeaderDragTest, OnlyOwnColumnsKeepsColumnsInAndOutOfTheirBand)
{
    MakeT();
    list->OptionsView()->SetBands(true);
    TcxTreeListBand* second = AddBand(b);
    Pump();
    // The rectangles are read once and serve all three drags, since the first two are refused and
    // move nothing.
    const RECT aHeader = HeaderRect(a);
    const RECT bHeader = HeaderRect(b);
    // With 0 the band of A is closed, so the foreign column B may not come in. With 1 the band of
    // B is closed, so B may not leave it. Either one is enough to refuse the drop.
    for (int closed : {0, 1}) {
        list->Bands()->Items(0)->Options()->SetOnlyOwnColumns(closed == 0);
        second->Options()->SetOnlyOwnColumns(closed == 1);
        Pump();
        StartHeaderDrag(bHeader.left + 20, bHeader.top + 5);
        Move(aHeader.left + 10, aHeader.top + 5);
        EXPECT_FALSE(DragObject()->ArrowsShown()) << closed;
        Release(aHeader.left + 10, aHeader.top + 5);
        EXPECT_EQ(b->OwnerBand(), second) << closed;
    }
    // With both bands open the same drag goes through. The drop point is 10 pixels into A, its
    // left half, so B lands in front.
    second->Options()->SetOnlyOwnColumns(false);
    list->Bands()->Items(0)->Options()->SetOnlyOwnColumns(false);
    Pump();
    StartHeaderDrag(bHeader.left + 20, bHeader.top + 5);
    Move(aHeader.left + 10, aHeader.top + 5);
    EXPECT_TRUE(DragObject()->ArrowsShown());
    Release(aHeader.left + 10, aHeader.top + 5);
    EXPECT_EQ(b->OwnerBand(), list->Bands()->Items(0));
    EXPECT_EQ(Order(), (std::vector<std::string>{"B", "A"}));
}

// A band that takes dropped columns only from a line to its right, and
// remembers where it was asked.
class TChoosyBand : public TcxTreeListBand {
public:
    static TClass StaticClass() { return DefineClass<TChoosyBand, TcxTreeListBand>("TChoosyBand"); }
    TClass ClassType() const override { return StaticClass(); }

    // The base is called for the two indexes it writes, and its own answer is dropped. Each point
    // asked about is recorded, accepted or not.
    bool CanDropColumnAt(const POINT& point, int& colIndex, int& rowIndex) override
    {
        TcxTreeListBand::CanDropColumnAt(point, colIndex, rowIndex);
        asked.push_back(point);
        return point.x >= acceptFrom;
    }

    // The smallest x accepted, in the coordinates of the point passed in. At 0 the band takes
    // whatever is not left of the list's edge.
    int acceptFrom = 0;
    std::vector<POINT> asked;
};

class TChoosyTreeList : public TcxTreeList {
public:
    static TClass StaticClass() { return DefineClass<TChoosyTreeList, TcxTreeList>("TChoosyTreeList"); }
    TClass ClassType() const override { return StaticClass(); }

protected:
    // The list creates its bands from this class, so its first band is already a TChoosyBand and
    // needs no replacing.
    TClass GetBandItemClass() override { return TChoosyBand::StaticClass(); }
};

TEST_F(HeaderDragTest, TheBandUnderTheMouseDecidesWhetherAColumnMayLandThere)
{
    // A band as it comes takes a column anywhere and answers no place of its own.
    MakeT();
    for (POINT p : {POINT{0, 0}, POINT{150, kHeaderY}, POINT{-5, 500}}) {
        // Starting from -1 shows that the base writes the zeros itself. The last point tried lies
        // outside the list and is accepted as well.
        int colIndex = -1, rowIndex = -1;
        EXPECT_TRUE(list->Bands()->Items(0)->CanDropColumnAt(p, colIndex, rowIndex));
        EXPECT_EQ(colIndex, 0);
        EXPECT_EQ(rowIndex, 0);
    }

    // Set before MakeT, which builds the new list from this class. The list and columns used above
    // are replaced.
    listClass = TChoosyTreeList::StaticClass();
    MakeT();
    auto* band = As<TChoosyBand>(list->Bands()->Items(0));
    ASSERT_NE(band, nullptr);
    struct Case {
        int acceptFrom;
        bool arrows;
        std::vector<std::string> order;
    };
    // The drop is at x = 150: a limit of 1000 refuses it and 100 lets it through. The refusal
    // comes first, as it leaves the order A, B for the second drag to start from.
    const Case cases[] = {{1000, false, {"A", "B"}}, {100, true, {"B", "A"}}};
    for (const Case& c : cases) {
        band->acceptFrom = c.acceptFrom;
        StartHeaderDrag(50, kHeaderY);
        // Starting the drag may already have asked the band, so the list is emptied to keep only
        // the points of the move that follows.
        band->asked.clear();
        Move(150, kHeaderY);  // the right half of B
        EXPECT_EQ(DragObject()->ArrowsShown(), c.arrows) << c.acceptFrom;
        ASSERT_FALSE(band->asked.empty()) << c.acceptFrom;
        // The band is given the point relative to the list, the same as passed to Move.
        EXPECT_EQ(band->asked.back().x, 150) << "asked at the drop point";
        EXPECT_EQ(band->asked.back().y, kHeaderY);
        Release(150, kHeaderY);
        EXPECT_EQ(Order(), c.order) << c.acceptFrom;
    }
}

// Band 0 has two header rows, band 1 one: under band 1's row lies an empty
// panel, where a dropped column starts a new row.
TEST_F(HeaderDragTest, ADropUnderTheLastHeaderRowMakesANewRow)
{
    MakeT();
    list->OptionsView()->SetBands(true);
    TcxTreeListColumn* c = AddColumn("C", 60);
    TcxTreeListBand* second = AddBand(c);
    // B goes into a second header row of band 0, which makes the header area two rows high. Band 1
    // has only C, so the space below C is empty.
    b->Position()->SetPositionEx(0, 0, true, 1);
    Pump();
    ASSERT_EQ(b->Position()->RowIndex(), 1);
    const RECT cHeader = HeaderRect(c);
    const RECT bHeader = HeaderRect(b);
    // The single-line pass has to come first: its drop is refused, so A is still in band 0 when
    // the second pass drags it.
    for (bool singleLine : {true, false}) {
        list->OptionsView()->SetHeaderSingleLine(singleLine);
        if (singleLine) {
            // One line: the panel is no target.
            StartHeaderDrag(10, kHeaderY + 19);
            Move(cHeader.left + 10, cHeader.bottom + 5);
            Release(cHeader.left + 10, cHeader.bottom + 5);
            EXPECT_EQ(a->OwnerBand(), list->Bands()->Items(0));
            continue;
        }
        // B is put into the second row again after the single-line pass, and the layout is brought
        // up to date before A's header is measured.
        b->Position()->SetPositionEx(0, 0, true, 1);
        Pump();
        const RECT aHeader = HeaderRect(a);
        StartHeaderDrag(aHeader.left + 10, aHeader.top + 5);
        // The x comes from C and the y from B, which together give the empty place under C, level
        // with band 0's second row.
        Move(cHeader.left + 10, bHeader.top + 5);
        EXPECT_TRUE(DragObject()->ArrowsShown());
        // Row 0 is taken by C, so the drop asks for a new row at index 1. InsertRow tells it from
        // a drop into an existing row.
        EXPECT_EQ(DragObject()->DropInfo()->RowIndex, 1);
        EXPECT_TRUE(DragObject()->DropInfo()->InsertRow);
        Release(cHeader.left + 10, bHeader.top + 5);
        EXPECT_EQ(a->OwnerBand(), second);
        EXPECT_EQ(a->Position()->RowIndex(), 1);
        // The new row goes below, so C keeps row 0.
        EXPECT_EQ(c->Position()->RowIndex(), 0);
    }
}

TEST_F(HeaderDragTest, ABandDroppedOntoAFixedBandLandsOnItsInnerSide)
{
    MakeT();
    list->OptionsView()->SetBands(true);
    TcxTreeListColumn* c = AddColumn("C", 60);
    TcxTreeListColumn* d = AddColumn("D", 60);
    TcxTreeListBand* left = list->Bands()->Items(0);
    left->SetFixedKind(tlbfLeft);
    TcxTreeListBand* x = AddBand(b);
    TcxTreeListBand* y = AddBand(c);
    TcxTreeListBand* right = AddBand(d, tlbfRight);
    Pump();
    // Reads the visible bands anew at each call, as each drop changes the order.
    auto visibleOrder = [&] {
        std::vector<TcxTreeListBand*> order;
        for (int i = 0; i < list->GetVisibleBandCount(); ++i) order.push_back(list->VisibleBandList()[i]);
        return order;
    };
    ASSERT_EQ(visibleOrder(), (std::vector<TcxTreeListBand*>{left, x, y, right}));
    const RECT leftHeader = left->ViewInfo()->Header()->ClipRect;
    const RECT yHeader = y->ViewInfo()->Header()->ClipRect;
    StartHeaderDrag(yHeader.left + 20, yHeader.top + 5);
    // For an ordinary band the left half would mean in front of it. Here that would put a free
    // band outside the fixed one, so Y is expected right after it instead.
    Move(leftHeader.left + 5, leftHeader.top + 5);  // the left half of the left-fixed band
    EXPECT_TRUE(DragObject()->ArrowsShown());
    Release(leftHeader.left + 5, leftHeader.top + 5);
    EXPECT_EQ(visibleOrder(), (std::vector<TcxTreeListBand*>{left, y, x, right}));

    const RECT rightHeader = right->ViewInfo()->Header()->ClipRect;
    // Y has moved, so its header is measured again for the second drag.
    const RECT yNow = y->ViewInfo()->Header()->ClipRect;
    StartHeaderDrag(yNow.left + 20, yNow.top + 5);
    // The mirror case: the right half would mean behind the right-fixed band, and Y lands just
    // before it, which restores the first order.
    Move(rightHeader.right - 5, rightHeader.top + 5);  // the right half of the right-fixed band
    Release(rightHeader.right - 5, rightHeader.top + 5);
    EXPECT_EQ(visibleOrder(), (std::vector<TcxTreeListBand*>{left, x, y, right}));
}

// ---- moving nodes ---------------------------------------------------------------------------------

class NodeDragTest : public DragTest {
protected:
    // Builds the tree anew, so it can be called once per case in a loop. Nodes and columns must be
    // read from the fixture again afterwards.
    void MakeDraggable()
    {
        MakeT();
        list->SetDragMode(dmAutomatic);
        // The list accepts its own nodes, as a program moving them does.
        list->OnDragOver = TDragOverEvent::FromFunction(
            [](TObject*, TObject*, int, int, TDragState, bool& accept) { accept = true; });
        // Without editing, a press on a cell selects or drags and does not open an editor that
        // would take the mouse.
        list->OptionsBehavior()->SetImmediateEditor(false);
        list->OptionsData()->SetEditing(false);
        Pump();
    }
    // Focuses a node by a click on its cell, then drags it from there: the
    // moves are queued with the press, as the drag detection waits for them.
    void StartNodeDrag(TcxTreeListNode* node)
    {
        Advance(1000);
        Screen().Click(At(list, 60, Middle(node)));
        Pump();
        DragFrom(node);
    }
    // Drags the selection from a node's cell without clicking it first.
    void DragFrom(TcxTreeListNode* node)
    {
        const int y = Middle(node);
        // Keeps this press apart from the click before it, so that the two do not make a double
        // click.
        Advance(1000);
        Screen().ButtonDown(At(list, 60, y));
        // Both moves are queued before Pump. They end 12 pixels below the row's middle, so with
        // rows 18 high the drag may already stand over the next row.
        Screen().MoveMouse(At(list, 60, y + 10));
        Screen().MoveMouse(At(list, 70, y + 12));
        Pump();
        ASSERT_TRUE(list->Dragging());
    }
    // The middle of the node's button or indent: 7 for Level 0, 22 for Level 1. The y follows the
    // node's present place, so it has to be asked for again after scrolling.
    POINT ButtonOf(TcxTreeListNode* node) { return POINT{7 + node->Level() * 15, Middle(node)}; }
    // Rows R0..R29 after N1, more than the view shows.
    void MakeLong()
    {
        MakeDraggable();
        list->BeginUpdate();
        for (int i = 0; i < 30; ++i) AddRow(nullptr, {"R" + std::to_string(i), "r"});
        list->EndUpdate();
        Pump();
    }
    int Top() const { return list->GetTopVisibleIndex(); }
    // The direct children in sibling order, not their descendants.
    static std::vector<TcxTreeListNode*> Kids(TcxTreeListNode* parent)
    {
        std::vector<TcxTreeListNode*> kids;
        for (TcxTreeListNode* n = parent->getFirstChild(); n; n = n->getNextSibling()) kids.push_back(n);
        return kids;
    }
    // The scroll timer fires once per step of the clock.
    void Rest(int ms)
    {
        for (; ms >= 50; ms -= 50) Advance(50);
        if (ms > 0) Advance(ms);
    }
    static int Middle(TcxTreeListNode* node)
    {
        const RECT r = node->DisplayRect(false);
        return (r.top + r.bottom) / 2;
    }
    // The node drawn at a height of the view.
    TcxTreeListNode* NodeAt(int y) const
    {
        TcxTreeListNode* node = list->GetTopVisibleNode();
        while (node && node->DisplayRect(false).bottom <= y) node = node->GetNextVisible();
        return node;
    }
};

TEST_F(NodeDragTest, TheBottomStripScrollsDownWhileTheMouseRestsInIt)
{
    MakeLong();
    StartNodeDrag(c0);
    const RECT cells = ViewInfo()->CellsRect;
    // The strip is 10 pixels high: 5 above the bottom is inside it, while 11 above is the last
    // line outside.
    const int bottomStrip = cells.bottom - 5;
    ASSERT_EQ(Top(), 0);
    Move(100, cells.bottom - 11);
    Rest(200);
    EXPECT_EQ(Top(), 0) << "just above the strip";
    Move(100, bottomStrip);
    Advance(49);
    EXPECT_EQ(Top(), 0);
    Advance(1);
    EXPECT_EQ(Top(), 1) << "one row every 50 ms";
    Advance(50);
    EXPECT_EQ(Top(), 2);
    Move(100, 100);
    Rest(500);
    EXPECT_EQ(Top(), 2) << "leaving the strip stops it";

    struct Case {
        const char* what;
        POINT to;  // where the mouse goes from the bottom strip
        // One row per 50 ms, so 200 ms in the top strip give four rows up. The side strips have
        // nothing to scroll since the columns fit the view.
        int steps;  // rows scrolled in the next 200 ms
    } cases[] = {
        {"the left strip, which finds nothing to scroll", {cells.left + 5, 100}, 0},
        {"the top strip", {100, cells.top + 5}, -4},
        {"the right strip", {cells.right - 5, 100}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Move(100, bottomStrip);
        // Each case first scrolls down two rows. The top strip's case therefore starts from row 6
        // (2 + 2 + 2), and its four steps up do not run into the start.
        Rest(100);
        const int top = Top();
        Move(c.to.x, c.to.y);
        Rest(200);
        EXPECT_EQ(Top(), top + c.steps);
    }

    // The drop lands on the row shown under the mouse after the scrolling.
    Move(100, bottomStrip);
    Rest(150);
    Move(100, 100);
    // Looked up after the strip has been left, when the row under this height is settled. A node
    // noted before the scrolling would be the wrong one.
    TcxTreeListNode* target = NodeAt(100);
    ASSERT_NE(target, nullptr);
    Release(100, 100);
    EXPECT_FALSE(list->Dragging());
    EXPECT_EQ(c0->Parent(), target);
    const int top = Top();
    // A timer still running after the drop would show as a further row here.
    Rest(500);
    EXPECT_EQ(Top(), top) << "the strips go with the drop";
}

TEST_F(NodeDragTest, EscapeStopsTheBottomStrip)
{
    MakeLong();
    StartNodeDrag(c0);
    Move(100, ViewInfo()->CellsRect.bottom - 5);
    Rest(100);
    // Two steps in 100 ms, which proves that the strip was scrolling before Escape ended the drag.
    const int top = Top();
    EXPECT_EQ(top, 2);
    Key(VK_ESCAPE);
    EXPECT_FALSE(list->Dragging());
    Rest(500);
    EXPECT_EQ(Top(), top);
    EXPECT_EQ(c0->Parent(), n0);
}

// In a list narrower than its columns the side strips lie at the edges of
// the view, not of the columns out of sight.
TEST_F(NodeDragTest, TheSideStripsScrollANarrowListSideways)
{
    MakeDraggable();
    // The columns together are 180 wide, so a width of 120 leaves part of B out of sight.
    list->SetBounds(0, 0, 120, 200);
    Pump();
    TcxTreeListViewInfo* layout = ViewInfo();
    ASSERT_GT(layout->ContentWidth, layout->ViewportWidth);
    StartNodeDrag(c0);
    const int right = layout->VisibleCellsRect.right;
    // The cells reach further right than the view. A strip placed at the cells' edge could not be
    // reached with the mouse.
    ASSERT_LT(right, layout->CellsRect.right);
    // At the height of N1, so that neither the top nor the bottom strip comes into play.
    Move(right - 5, Middle(n1));
    Rest(100);
    const int scrolled = layout->HorzScrollPos;
    EXPECT_GT(scrolled, 0) << "the right strip";
    Move(5, Middle(n1));
    Rest(100);
    EXPECT_LT(layout->HorzScrollPos, scrolled) << "the left strip";
    // Ends the drag while the list still exists.
    Key(VK_ESCAPE);
}

TEST_F(NodeDragTest, RestingOnACollapsedButtonExpandsItOnceAfter500Ms)
{
    MakeDraggable();
    list->OptionsBehavior()->SetDragExpand(true);
    StartNodeDrag(c1);
    // N1 lies above its own children, so opening and closing it does not move the button.
    const POINT button = ButtonOf(n1);
    Move(button.x, button.y);
    Advance(499);
    EXPECT_FALSE(n1->Expanded());
    Advance(1);
    EXPECT_TRUE(n1->Expanded());
    Advance(600);
    EXPECT_TRUE(n1->Expanded()) << "once only";
    n1->SetExpanded(false);
    Pump();
    // Moving off the button and back begins a new wait, needed for N1 to open a second time.
    Move(60, 30);
    Move(button.x, button.y);
    Advance(300);
    Move(60, 30);
    Move(button.x, button.y);
    // Together the two stays make 600 ms, more than the 500 needed, but only the last 300 count.
    // Another 200 complete them.
    Advance(300);
    EXPECT_FALSE(n1->Expanded()) << "leaving restarts the wait";
    Advance(200);
    EXPECT_TRUE(n1->Expanded());
    Release(button.x, button.y);
}

TEST_F(NodeDragTest, ADropOnCellsMakesALastChildAndOnTheIndentInsertsBefore)
{
    MakeDraggable();
    StartNodeDrag(c0);
    const RECT target = n1->DisplayRect(false);
    Move(100, target.top + 5);
    Release(100, target.top + 5);
    EXPECT_FALSE(list->Dragging());
    EXPECT_EQ(c0->Parent(), n1);
    // N1 already has a child of its own, so C0 is added behind it.
    EXPECT_EQ(n1->GetLastChild(), c0);

    StartNodeDrag(c1);
    // At x = 7 the mouse is left of the cells. C1 leaves its parent N0 and becomes the top-level
    // node just before it.
    const POINT indent = ButtonOf(n0);
    Move(indent.x, indent.y);
    Release(indent.x, indent.y);
    EXPECT_EQ(c1->Parent(), Root());
    EXPECT_EQ(c1->getNextSibling(), n0);
}

// Two rows dragged onto N1's cells, and an OnMoveTo handler that deletes
// rows: a row it deleted is not moved, the rest still are; with the row
// they were dropped on gone, nothing moves.
TEST_F(NodeDragTest, RowsTheMoveHandlerDeletesAreLeftOutOfTheMove)
{
    enum Deleted { DraggedRow, Target, ParentOfBoth };
    struct Case {
        const char* name;
        Deleted deleted;
        // The tree starts with 5 nodes. Deleting C0 leaves 4, N1 with its child 3, and N0 with
        // both children 2.
        int count;  // nodes left
    };
    const Case cases[] = {{"a row dragged", DraggedRow, 4},
                          {"the row dropped on", Target, 3},
                          {"the parent of both rows dragged", ParentOfBoth, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeDraggable();
        list->OptionsSelection()->SetMultiSelect(true);
        c0->SetSelected(true);
        c1->SetSelected(true);
        Pump();
        // Chosen after MakeDraggable, as the nodes are new in each pass.
        TcxTreeListNode* doomed = c.deleted == DraggedRow ? c0 : c.deleted == Target ? n1 : n0;
        int told = 0;
        list->OnMoveTo = TcxTreeListMoveToEvent::FromFunction(
            [&](TObject*, TcxTreeListNode*, TcxTreeListNodeAttachMode, TList* nodes, bool&, bool&) {
                ++told;
                // The handler still gets both rows, since it is called before the move begins.
                // What it deletes has to be dropped from the move afterwards.
                EXPECT_EQ(nodes->Count(), 2);
                doomed->Delete();
            });
        // Started without a click, which would reduce the selection to C1 alone.
        DragFrom(c1);
        const RECT target = n1->DisplayRect(false);
        Move(100, target.top + 5);
        Release(100, target.top + 5);
        EXPECT_EQ(told, 1);
        EXPECT_FALSE(list->Dragging());
        EXPECT_EQ(list->Nodes()->GetCount(), c.count);
        // Only nodes that still exist are looked at: C0 is gone in this case, and both dragged
        // rows are gone in the last one.
        if (c.deleted == DraggedRow) {
            EXPECT_EQ(c1->Parent(), n1) << "the other row moved";
        }
        if (c.deleted == Target) {
            EXPECT_EQ(c0->Parent(), n0) << "nothing moved";
            EXPECT_EQ(c1->Parent(), n0) << "nothing moved";
        }
        if (c.deleted == ParentOfBoth) {
            // N1 has just the child it began with, so nothing was added to it.
            EXPECT_EQ(n1->Count(), 1);
        }
    }
}

TEST_F(NodeDragTest, CtrlWithAutoDragCopyCopiesTheNode)
{
    MakeDraggable();
    list->OptionsBehavior()->SetAutoDragCopy(true);
    const int before = list->Nodes()->GetCount();
    // Its address serves as a recognisable value for the node's data, so the copy can be checked
    // to carry the same pointer.
    int tag = 0;
    n0->SetData(&tag);
    StartNodeDrag(n0);
    const RECT target = n1->DisplayRect(false);
    Move(100, target.top + 5);
    // Ctrl goes down after the drag has begun. Held during the click, it would change the
    // selection instead.
    Screen().KeyDown(VK_CONTROL);
    Pump();
    Release(100, target.top + 5);
    Screen().KeyUp(VK_CONTROL);
    Pump();
    EXPECT_EQ(n0->Parent(), Root()) << "the original stays";
    TcxTreeListNode* copy = n1->GetLastChild();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, n0);
    EXPECT_EQ(copy->GetValue(0).AsString(), "N0");
    EXPECT_EQ(copy->Data(), &tag);
    EXPECT_TRUE(copy->Expanded()) << "its state comes along";
    ASSERT_EQ(copy->Count(), 2) << "children come along";
    EXPECT_EQ(copy->GetLastChild()->GetValue(1).AsString(), "c1");
    // N0 and its two children are copied, three nodes in all.
    EXPECT_EQ(list->Nodes()->GetCount(), before + 3);
}

TEST_F(NodeDragTest, TheDragCursorTellsMoveCopyInsertAndNowhere)
{
    MakeDraggable();
    list->OptionsBehavior()->SetAutoDragCopy(true);
    StartNodeDrag(c0);
    const RECT target = n1->DisplayRect(false);
    // Over the cells the node would become a child, and the plain drag cursor shows. Over the
    // indent it would be inserted, which has its own cursor.
    Move(100, target.top + 5);
    EXPECT_EQ(list->DragCursor(), crDrag);
    const POINT indent = ButtonOf(n1);
    Move(indent.x, indent.y);
    EXPECT_EQ(list->DragCursor(), crcxTreeListDragInsert);
    // Below the last row there is no node to drop on.
    Move(100, 150);
    EXPECT_EQ(list->DragCursor(), crcxTreeListDragNoDrop);
    Screen().KeyDown(VK_CONTROL);
    // The key press alone is not pumped. The move by one pixel handles it and brings the cursor up
    // to date.
    Move(100, target.top + 6);
    EXPECT_EQ(list->DragCursor(), cxcrDragCopy);
    Key(VK_ESCAPE);
    Screen().KeyUp(VK_CONTROL);
    Pump();
    EXPECT_FALSE(list->Dragging());
    EXPECT_EQ(c0->Parent(), n0);
}

// With DragFocusing the node under the mouse takes the focus while the
// drag goes on; the dragged nodes still move, and the focus goes back to
// the node focused when the drag began, the editor always shown or not.
TEST_F(NodeDragTest, DragFocusingFocusesTheNodeUnderTheMouse)
{
    struct Case {
        const char* what;
        bool dragFocusing;
        bool multiSelect;
        bool alwaysShowEditor = false;
    } cases[] = {
        {"off", false, false},
        {"on", true, false},
        {"on, two selected nodes", true, true},
        {"on, the editor always shown", true, false, true},
        {"on, two selected nodes, the editor always shown", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeDraggable();
        list->OptionsBehavior()->SetDragFocusing(c.dragFocusing);
        list->OptionsBehavior()->SetAlwaysShowEditor(c.alwaysShowEditor);
        list->OptionsSelection()->SetMultiSelect(c.multiSelect);
        // Collects the nodes that get the focus, so that extra or missing changes show as well as
        // the final state.
        std::vector<TcxTreeListNode*> focused;
        list->OnFocusedNodeChanged = TcxTreeListFocusedChangedEvent::FromFunction(
            [&](TObject*, TcxTreeListNode*, TcxTreeListNode* node) { focused.push_back(node); });
        if (c.multiSelect) {
            Advance(1000);
            Screen().Click(At(list, 60, Middle(c1)));
            Pump();
            Advance(1000);
            // The second click needs Ctrl to keep C1 selected beside C0. The drag then starts
            // through DragFrom, as a plain click would undo the selection.
            Screen().KeyDown(VK_CONTROL);
            Screen().Click(At(list, 60, Middle(c0)));
            Screen().KeyUp(VK_CONTROL);
            Pump();
            ASSERT_EQ(list->SelectionCount(), 2);
            DragFrom(c0);
        } else {
            StartNodeDrag(c0);
        }
        // Starting the drag moves the mouse down, possibly onto the next row, which would take the
        // focus. Going back to C0 gives a known start before the record is cleared.
        Move(100, Middle(c0));
        ASSERT_EQ(list->FocusedNode(), c0);
        focused.clear();
        // Without DragFocusing the focus is expected to stay on C0 throughout.
        TcxTreeListNode* const expected = c.dragFocusing ? n1 : c0;
        Move(100, Middle(n1));
        EXPECT_EQ(list->FocusedNode(), expected);
        Move(100, Middle(n0));
        EXPECT_EQ(list->FocusedNode(), c.dragFocusing ? n0 : c0);
        Move(100, 150);
        EXPECT_EQ(list->FocusedNode(), c.dragFocusing ? n0 : c0) << "off the nodes the focus stays";
        Move(100, Middle(n1));
        EXPECT_EQ(list->FocusedNode(), expected);
        if (c.dragFocusing) {
            // Three changes for the three nodes visited. The move below the rows adds none, as
            // there is no node there to focus.
            EXPECT_EQ(focused, (std::vector<TcxTreeListNode*>{n1, n0, n1}));
        } else {
            EXPECT_TRUE(focused.empty());
        }
        Release(100, Middle(n1));
        EXPECT_FALSE(list->Dragging());
        EXPECT_EQ(c0->Parent(), n1) << "the dragged node moved";
        EXPECT_EQ(c1->Parent(), c.multiSelect ? n1 : n0) << "with the rest of the selection";
        EXPECT_EQ(n1->Parent(), Root()) << "the target stays";
        // N1 had the focus at the moment of the drop, so the return to C0 is a step of its own
        // when the drag ends.
        EXPECT_EQ(list->FocusedNode(), c0) << "the focus goes back";
        // The handler refers to a vector that ends with this pass, so it is taken off first.
        list->OnFocusedNodeChanged = {};
    }
}

// With DragFocusing the row under the mouse takes the focus on the way; a
// copy dropped on that row's indent copies the rows dragged, not that row.
TEST_F(NodeDragTest, ACopyOnTheIndentOfTheRowDragFocusingFocusedCopiesOnlyTheRowsDragged)
{
    for (const bool multiSelect : {false, true}) {
        SCOPED_TRACE(multiSelect ? "multi-select" : "single select");
        MakeDraggable();
        list->OptionsSelection()->SetMultiSelect(multiSelect);
        list->OptionsBehavior()->SetDragFocusing(true);
        list->OptionsBehavior()->SetAutoDragCopy(true);
        const int before = list->Nodes()->GetCount();
        StartNodeDrag(c0);
        const POINT indent = ButtonOf(n1);
        Move(indent.x, indent.y);
        // The row under the mouse now has the focus without being one of the rows dragged, the
        // state in which the two could be confused.
        ASSERT_EQ(list->FocusedNode(), n1);
        Screen().KeyDown(VK_CONTROL);
        Pump();
        Release(indent.x, indent.y);
        Screen().KeyUp(VK_CONTROL);
        Pump();
        // C0 has no children, so one node is added. Copying the focused N1 would add two, the row
        // and its child, and the text below would read "N1".
        EXPECT_EQ(list->Nodes()->GetCount(), before + 1);
        EXPECT_EQ(Root()->GetLastChild()->GetValue(0).AsString(), "C0");
        EXPECT_EQ(c0->Parent(), n0) << "the original stays";
        EXPECT_EQ(list->FocusedNode(), c0);
    }
}

// A sorted list whose rows stand out of order after a move, the dragged
// row's record being edited: the focus DragFocusing moves posts that row,
// whose sort would move its siblings under the resting pointer. The drop
// lands on the row the user pointed at; the rows sort once the drag has
// dropped or left the list.
TEST_F(NodeDragTest, ARowPostedAsDragFocusingLeavesItSortsOnlyOnceTheDragIsOver)
{
    for (const bool outside : {false, true}) {
        SCOPED_TRACE(outside ? "released outside the list" : "dropped on a row");
        MakeDraggable();
        list->OptionsBehavior()->SetDragFocusing(true);
        a->SetSortOrder(soAscending);
        TcxTreeListNode* c2 = AddRow(n0, {"C2", "c2"});
        Pump();
        Advance(1000);
        Screen().Click(At(list, 60, Middle(c0)));
        Pump();
        ASSERT_EQ(list->FocusedNode(), c0);
        list->DataController()->Edit();
        // Puts a change into the record being edited, so that there is something to post when the
        // focus leaves C0.
        list->DataController()->SetEditValue(b->ItemIndex(), Variant("edited"), evsValue);
        // Out of order until the next sort: N0 C1 C2 C0 N1.
        c1->MoveTo(c0, tlamInsert);
        // From C0 C1 C2 the first move gives C1 C0 C2 and this one C1 C2 C0. The assertion below
        // makes sure that neither has set off a sort.
        c2->MoveTo(c0, tlamInsert);
        Pump();
        ASSERT_EQ(Kids(n0), (std::vector<TcxTreeListNode*>{c1, c2, c0}));
        // Along the row, so that the drag starts over the row dragged.
        const int y = Middle(c0);
        Advance(1000);
        Screen().ButtonDown(At(list, 60, y));
        // DragFrom is not used here, as it goes down 12 pixels and could reach another row. That
        // would move the focus and post the record too early.
        Screen().MoveMouse(At(list, 70, y));
        Screen().MoveMouse(At(list, 76, y + 1));
        Pump();
        ASSERT_TRUE(list->Dragging());
        // The edit must still be open as the drag starts, or the case would not test the posting
        // at all.
        ASSERT_TRUE(list->DataController()->GetEditState().Contains(dceEdit));
        ASSERT_EQ(Kids(n0), (std::vector<TcxTreeListNode*>{c1, c2, c0})) << "as the drag starts";
        std::vector<TcxTreeListNode*> told;
        list->OnFocusedNodeChanged = TcxTreeListFocusedChangedEvent::FromFunction(
            [&](TObject*, TcxTreeListNode*, TcxTreeListNode* to) { told.push_back(to); });
        const int target = Middle(c2);
        Move(100, target);
        EXPECT_EQ(list->FocusedNode(), c2);
        // Under N0 the rows are C1 C2 C0, with the mouse over the second. An immediate sort to C0
        // C1 C2 would put C1 there, and the drop would go to the wrong row.
        EXPECT_EQ(NodeAt(target), c2) << "the rows stay under the pointer";
        // The list ends before x = 350, so the drag leaves it and the release drops on nothing.
        if (outside) Move(350, target);
        Release(outside ? 350 : 100, target);
        EXPECT_FALSE(list->Dragging());
        EXPECT_EQ(c0->GetValue(1).AsString(), "edited");
        if (outside) {
            EXPECT_EQ(c0->Parent(), n0);
            // C0 kept its parent, so the sort brings all three back into order.
            EXPECT_EQ(Kids(n0), (std::vector<TcxTreeListNode*>{c0, c1, c2})) << "sorted once the drag left";
        } else {
            EXPECT_EQ(c0->Parent(), c2) << "dropped on the row pointed at";
            EXPECT_EQ(Kids(n0), (std::vector<TcxTreeListNode*>{c1, c2}));
            // One change on the way to C2 and one back to C0 at the drop. The sort must not add a
            // focus change of its own.
            EXPECT_EQ(told, (std::vector<TcxTreeListNode*>{c2, c0}));
        }
        list->OnFocusedNodeChanged = {};
    }
}

// A sorted list: a row the application adds and fills while a node drag
// rests over the list (a handler of the focus DragFocusing moves, or of the
// drag over the list) stands in its sorted place at once, as a row added
// outside a drag does, and stays there through the drop.
TEST_F(NodeDragTest, ARowAddedWhileTheDragRestsTakesItsSortedPlaceAtOnce)
{
    enum class By { kFocusMove, kDragOver };
    for (const By by : {By::kFocusMove, By::kDragOver}) {
        SCOPED_TRACE(by == By::kFocusMove ? "OnFocusedNodeChanged adds" : "OnDragOver adds");
        MakeDraggable();
        list->OptionsBehavior()->SetDragFocusing(true);
        a->SetSortOrder(soAscending);
        Pump();
        TcxTreeListNode* parent = by == By::kFocusMove ? n0 : list->Nodes()->Root();
        TcxTreeListNode* added = nullptr;
        std::vector<TcxTreeListNode*> atAdd;
        const auto add = [&] {
            // Both events may come again while the drag goes on, and the row is to be added just
            // once.
            if (added) return;
            // The texts fall between two existing rows, C0 < C05 < C1 and N0 < N05 < N1, so a row
            // left at the end would be out of place.
            added = AddRow(by == By::kFocusMove ? n0 : nullptr, {by == By::kFocusMove ? "C05" : "N05", "x"});
            // Taken inside the handler, which tells a row sorted at once from one sorted later in
            // the drag.
            atAdd = Kids(parent);
        };
        // The handlers are assigned after this, so the events of the drag's start do not add the
        // row.
        StartNodeDrag(n1);
        if (by == By::kFocusMove) {
            list->OnFocusedNodeChanged = TcxTreeListFocusedChangedEvent::FromFunction(
                [&](TObject*, TcxTreeListNode*, TcxTreeListNode* to) {
                    if (to == c1) add();
                });
        } else {
            list->OnDragOver =
                TDragOverEvent::FromFunction([&](TObject*, TObject*, int, int, TDragState, bool& accept) {
                    // This handler replaces the one from MakeDraggable, so it has to accept the
                    // drag itself.
                    accept = true;
                    add();
                });
        }
        Move(100, Middle(c1));
        // Makes sure that the handler ran. Otherwise the expected order below would hold a null.
        ASSERT_NE(added, nullptr);
        const std::vector<TcxTreeListNode*> sorted =
            by == By::kFocusMove ? std::vector<TcxTreeListNode*>{c0, added, c1}
                                 : std::vector<TcxTreeListNode*>{n0, added, n1};
        EXPECT_EQ(atAdd, sorted) << "as the handler added it";
        EXPECT_EQ(Kids(parent), sorted) << "while the drag rests";
        // Leaves the list before the release, so N1 is not moved and the order shows the added row
        // alone.
        Move(350, Middle(c1));
        Release(350, Middle(c1));
        EXPECT_FALSE(list->Dragging());
        EXPECT_EQ(Kids(parent), sorted) << "once the drag is over";
        // Both handlers refer to variables of this pass and are taken off before those go.
        list->OnFocusedNodeChanged = {};
        list->OnDragOver = {};
    }
}

} // namespace
