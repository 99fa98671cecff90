// Header items of the tree list: text, sort mark and glyph placement, glyph
// clipping, the ultra-flat overlap, neighbours for the extended painting,
// opaque bands, hints for cut captions, and the pressed header with the
// click sort cycle.
#include <array>
#include <functional>

#include "components/foundation/cxUltraFlatLookAndFeelPainters.h"
#include "tests/components/treelist/tree_list_layout_fixture.h"

using namespace hostlib;
using namespace treelisttest;

namespace {

using Edges = std::array<int, 4>;
// RECT has no equality operator, so the edges go into an array that EXPECT_EQ can compare and
// print. The casts are needed because the fields are LONG and braces forbid narrowing to int.
Edges EdgesOf(const RECT& r) { return Edges{static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right),
                                  static_cast<int>(r.bottom)}; }

class HeaderItemsTest : public TreeListLayoutTest {
protected:
    // Looks the view info up at each call, so a test that changes the layout reads the current
    // header and not a pointer it kept.
    TcxTreeListColumnHeaderViewInfo* Header(TcxTreeListColumn* column) const
    {
        return column->ViewInfo()->ColumnHeader();
    }
    TcxTreeListHitTest* HitTest() const { return static_cast<TcxTreeListHitTest*>(list->Controller()->HitTestController()); }
    TBitmap* Glyph(int width, int height)
    {
        auto* bitmap = CreateObject<TBitmap>();
        bitmap->SetSize(width, height);
        // The fixture owns the bitmap, so the raw pointer returned stays valid through TearDown
        // and until the fixture itself is destroyed.
        glyphs.emplace_back(bitmap);
        return bitmap;
    }
    std::vector<ObjectPtr<TBitmap>> glyphs;
};

TEST_F(HeaderItemsTest, TextSortMarkAndLeftGlyphShareTheHeader)
{
    MakeT();
    a->Caption()->SetGlyph(Glyph(16, 16));
    a->SetSortOrder(soAscending);
    TcxTreeListColumnHeaderViewInfo* header = Header(a);
    header->Calculate(RECT{0, 0, 100, 20}, RECT{0, 0, 100, 20});
    // The mark is 12 pixels wide and ends 2 short of the right edge: 100 - 2 = 98, 98 - 12 = 86.
    // The text stops 3 before it, at 83.
    EXPECT_EQ(EdgesOf(header->SortMarkRect), (Edges{86, 2, 98, 18}));
    EXPECT_EQ(header->GlyphPos.x, 3);
    EXPECT_EQ(EdgesOf(header->TextRect), (Edges{21, 2, 83, 18}));
    // A glyph 16 high in a header 20 high leaves 2 pixels above and 2 below.
    EXPECT_EQ(header->GlyphPos.y, 2);
    // The glyph's width of 16 and a gap of 2: the text starts at 3 + 18 = 21.
    EXPECT_EQ(header->TextRect.left - header->GlyphPos.x, 18);
    EXPECT_FALSE(header->GlyphClipped);
    EXPECT_EQ(header->Borders, cxBordersAll);

    // Without a sort order the text only loses the 2 + 1 pixel margins.
    a->SetSortOrder(soNone);
    // An empty bitmap counts as no glyph: neither its width nor the gap is taken, and the text
    // starts at 3 again.
    a->Caption()->SetGlyph(Glyph(0, 0));
    header->Calculate(RECT{0, 0, 100, 20}, RECT{0, 0, 100, 20});
    EXPECT_EQ(EdgesOf(header->TextRect), (Edges{3, 2, 97, 18}));
}

TEST_F(HeaderItemsTest, ACentredGlyphWiderThanTheHeaderIsClipped)
{
    MakeT();
    const struct {
        int width;
        bool clipped;
    } cases[] = {{16, false}, {120, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        a->Caption()->SetGlyph(Glyph(c.width, 10));
        a->Caption()->SetGlyphAlignHorz(taCenter);
        TcxTreeListColumnHeaderViewInfo* header = Header(a);
        header->Calculate(RECT{0, 0, 100, 20}, RECT{0, 0, 100, 20});
        // Centred between the margins 3 and 97: a width of 16 gives 84 / 2 = 42, a width of 120
        // gives -20 / 2 = -10. The negative position lies left of the header, which is the clipped
        // case.
        EXPECT_EQ(header->GlyphPos.x, (3 + 97 - c.width) / 2);
        EXPECT_EQ(header->GlyphClipped, c.clipped);
        EXPECT_EQ(EdgesOf(header->TextRect), (Edges{3, 2, 97, 18})) << "a centred glyph leaves the text alone";
    }
}

TEST_F(HeaderItemsTest, AdjacentHeadersOverlapOnlyInTheUltraFlatLook)
{
    MakeT();
    EXPECT_FALSE(Header(b)->OverlapLeft);
    list->LookAndFeel()->SetPainter(TcxUltraFlatLookAndFeelPainter::Class());
    EXPECT_TRUE(Header(b)->OverlapLeft);
    // B's column starts at 100, and the overlap moves its left edge one pixel back over A's right
    // border.
    EXPECT_EQ(Header(b)->GetDisplayRect().left, 99);
    EXPECT_EQ(Header(b)->ClipRect.left, 99);
    EXPECT_EQ(Header(a)->GetDisplayRect().left, 0) << "the first of a row has nothing to overlap";
    // The ultra-flat painter is still set here, so the extended paint style alone turns the
    // overlap off.
    list->OptionsView()->SetExtPaintStyle(true);
    EXPECT_FALSE(Header(b)->OverlapLeft);
}

TEST_F(HeaderItemsTest, NeighboursFaceTheOtherHeadersOfTheRow)
{
    MakeT();
    TcxTreeListColumn* c = AddColumn("C", 60);
    list->OptionsView()->SetBands(true);
    EXPECT_EQ(Header(a)->Neighbors, TcxNeighbors{nRight});
    // The parentheses keep the comma inside the braces from splitting the macro's arguments; the
    // sets of one element do without them.
    EXPECT_EQ(Header(b)->Neighbors, (TcxNeighbors{nLeft, nRight}));
    EXPECT_EQ(Header(c)->Neighbors, TcxNeighbors{nLeft});
    EXPECT_EQ(list->Bands()->Items(0)->ViewInfo()->Header()->Neighbors, TcxNeighbors{});
    // Hidden columns do not count as neighbours, so A ends as the sole header of its row, with an
    // empty set.
    b->SetVisible(false);
    c->SetVisible(false);
    EXPECT_EQ(Header(a)->Neighbors, TcxNeighbors{});
}

TEST_F(HeaderItemsTest, ABandIsOpaqueWhenItsRowsFillEveryHeaderLine)
{
    MakeT();
    // The pointer is kept across the layout changes below, so the test relies on the band's view
    // info outliving them.
    TcxTreeListBandViewInfo* band = list->Bands()->Items(0)->ViewInfo();
    EXPECT_TRUE(band->Opaque);
    // A spans two lines and EdgesOf one in the same row: EdgesOf leaves a hole.
    list->BeginUpdate();
    a->Position()->SetLineCount(2);
    list->EndUpdate();
    // Guards the next check: with a single header line there would be no hole for B to leave.
    ASSERT_EQ(list->HeaderLineCount(), 2);
    EXPECT_FALSE(band->Opaque);
    b->Position()->SetLineCount(2);
    EXPECT_TRUE(band->Opaque);
    // One line each in two rows fill two lines as well.
    list->BeginUpdate();
    a->Position()->SetLineCount(1);
    b->Position()->SetLineCount(1);
    b->Position()->SetRowIndex(1);
    list->EndUpdate();
    ASSERT_EQ(list->HeaderLineCount(), 2);
    EXPECT_TRUE(band->Opaque);
    // B now stands in the second row, one line down. At 19 pixels a line its top is 1 * 19 = 19
    // and its bottom 38, and it starts at the left edge because A is no longer beside it.
    EXPECT_EQ(b->ViewInfo()->YOfs, 1);
    EXPECT_EQ(EdgesOf(HeaderRect(b)), (Edges{0, 19, 100, 38}));
}

TEST_F(HeaderItemsTest, AHintIsNeededOnlyForACutCaption)
{
    MakeT();
    std::string text;
    // Both flags start as true, so finding them false proves that the call wrote them.
    bool multiLine = true;
    bool offset = true;
    RECT textRect{};
    TcxTreeListColumnHeaderViewInfo* header = Header(a);
    const POINT inside{10, 8};
    EXPECT_FALSE(header->IsNeedHint(list->Canvas(), inside, text, multiLine, textRect, offset));
    // The caption is handed back even when the answer is that no hint is needed.
    EXPECT_EQ(text, "A");
    EXPECT_FALSE(multiLine);
    EXPECT_FALSE(offset);
    a->Caption()->SetText(std::string(20, 'W'));
    EXPECT_TRUE(header->IsNeedHint(list->Canvas(), inside, text, multiLine, textRect, offset));
    // Twenty letters of 6 pixels each make 120, the full width of the caption and not the part
    // that fits.
    EXPECT_EQ(textRect.right - textRect.left, 120);
    // The text starts 3 pixels in, so x = 1 lies in the margin before it, although the caption is
    // still cut.
    EXPECT_FALSE(header->IsNeedHint(list->Canvas(), POINT{1, 8}, text, multiLine, textRect, offset))
        << "outside the text a wide caption needs no hint";
}

TEST_F(HeaderItemsTest, PressingASecondHeaderReleasesTheFirstAndClicksSortInACycle)
{
    MakeT();
    std::vector<TcxTreeListColumn*> clicks;
    list->OnColumnHeaderClick =
        TcxTreeListColumnChangedEvent::FromFunction([&](TObject*, TcxTreeListColumn* column) { clicks.push_back(column); });
    // A press and a release without the mouse. The release is what sorts and raises the click
    // event.
    const auto click = [&](TcxTreeListColumn* column) {
        Header(column)->SetPressed(true);
        EXPECT_EQ(Header(column)->ButtonState, cxbsPressed);
        Header(column)->SetPressed(false);
    };
    std::vector<TcxDataSortOrder> orders;
    for (int i = 0; i < 3; ++i) {
        click(b);
        orders.push_back(b->SortOrder());
    }
    // The cycle has two steps once it has begun: the third click goes back to ascending and not to
    // unsorted.
    EXPECT_EQ(orders, (std::vector<TcxDataSortOrder>{soAscending, soDescending, soAscending}));
    EXPECT_EQ(clicks, (std::vector<TcxTreeListColumn*>{b, b, b}));
    // A plain click sorts by that column alone.
    click(a);
    EXPECT_EQ(a->SortOrder(), soAscending);
    EXPECT_EQ(b->SortOrder(), soNone);
    // After a header drag only the click event comes.
    static_cast<TcxTreeListController*>(list->Controller())->SetHeaderDragged(true);
    click(a);
    // Without the drag flag this second click on A would have turned the order to descending.
    EXPECT_EQ(a->SortOrder(), soAscending);
    // Three clicks on B, one plain click on A and the one after the drag.
    EXPECT_EQ(clicks.size(), 5u);
    static_cast<TcxTreeListController*>(list->Controller())->SetHeaderDragged(false);

    Header(a)->SetPressed(true);
    Header(b)->SetPressed(true);
    EXPECT_FALSE(Header(a)->Pressed);
    EXPECT_TRUE(Header(b)->Pressed);
    // The second press takes the first one's place in the hit test, so a single header is held at
    // a time.
    EXPECT_EQ(HitTest()->PressedHeader(), Header(b));
    Header(b)->SetPressed(false);
    EXPECT_EQ(HitTest()->PressedHeader(), nullptr);
    // The handler refers to the local vector, so it has to go before the vector does.
    list->OnColumnHeaderClick = {};
}

// The fixture's rows are in order by either column, so a sort moves no node
// and lays nothing out: the header must still place the mark of the order
// it now shows, by a click or by code, and give its text back when it loses
// one. A mark left unplaced was drawn in the list's top left corner.
TEST_F(HeaderItemsTest, AChangedSortOrderPlacesTheMarkThoughNoNodeMoves)
{
    MakeT();
    const auto click = [&](TcxTreeListColumn* column) {
        Header(column)->SetPressed(true);
        Header(column)->SetPressed(false);
    };
    const auto byCode = [&](TcxTreeListColumn* column) {
        // Clearing first leaves the new column as the sole sorted one, as a plain click does, so
        // both ways can share the checks below.
        list->ClearSorting();
        column->SetSortOrder(soAscending);
    };
    const std::function<void(TcxTreeListColumn*)> ways[] = {click, byCode};
    for (const auto& sortBy : ways) {
        list->ClearSorting();
        Pump();
        for (TcxTreeListColumn* column : {a, b}) {
            // No Pump follows, so the mark has to be in place without waiting for messages. On the
            // second column the sort also has to take the mark away from the first.
            sortBy(column);
            TcxTreeListColumn* other = column == a ? b : a;
            ASSERT_NE(column->SortOrder(), soNone);
            ASSERT_EQ(other->SortOrder(), soNone);
            const RECT cell = HeaderRect(column);
            TcxTreeListColumnHeaderViewInfo* header = Header(column);
            EXPECT_EQ(EdgesOf(header->SortMarkRect),
                      (Edges{static_cast<int>(cell.right) - 14, 2, static_cast<int>(cell.right) - 2, 17}))
                << column->Caption()->Text();
            // The 17 pixels are the margin of 2, the mark of 12 and the gap of 3. In a cell ending
            // at 100 the text ends at 83, against 97 without a mark.
            EXPECT_EQ(header->TextRect.right, cell.right - 17) << "the text gives way to the mark";
            EXPECT_EQ(Header(other)->TextRect.right, HeaderRect(other).right - 3) << "the unsorted header's text";
        }
    }
}

} // namespace
