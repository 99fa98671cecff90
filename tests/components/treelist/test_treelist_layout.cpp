// Tree-list layout: the fixture's derived values, tree indents, band widths
// and width adjustment, panel heights, the visible range and the scroll
// requests it makes, the hourglass, the drag image, the vertical partition
// with indicator, bands and footer, fixed bands and separators, horizontal
// scrolling and the shared painting colours.
#include <algorithm>
#include <array>

#include "components/foundation/cxContainer.h"
#include "tests/components/treelist/tree_list_layout_fixture.h"

using namespace hostlib;
using namespace treelisttest;

namespace {

using Box = std::array<int, 4>;
// Turns a RECT into an array that compares with == and that gtest can print when an expectation
// fails. The casts keep the braces free of narrowing conversions.
Box B(const RECT& r) { return Box{static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right),
                                  static_cast<int>(r.bottom)}; }

// Remembers the vertical scroll requests before passing them on.
class TRecordingViewInfo : public TcxTreeListViewInfo {
public:
    static TClass StaticClass() { return DefineClass<TRecordingViewInfo, TcxTreeListViewInfo>("TRecordingViewInfo"); }
    TClass ClassType() const override { return StaticClass(); }
    void DoScrollVertical(int delta) override
    {
        // The delta is stored before the base class acts on it, so requests holds what was asked
        // for even where the view ends up scrolling less.
        requests.push_back(delta);
        TcxTreeListViewInfo::DoScrollVertical(delta);
    }
    std::vector<int> requests;
};

// A tree list that names the recording class as its view info class, so that the list itself
// creates the recorder. A test picks it by setting listClass before MakeT.
class TRecordingTreeList : public TcxTreeList {
public:
    static TClass StaticClass() { return DefineClass<TRecordingTreeList, TcxTreeList>("TRecordingTreeList"); }
    TClass ClassType() const override { return StaticClass(); }

protected:
    TClass GetViewInfoClass() override { return TRecordingViewInfo::StaticClass(); }
};

using LayoutTest = TreeListLayoutTest;

// Pins the numbers the other tests calculate with: rows of 18, header lines of 19, a level indent
// of 15, and columns A and B of 100 and 80 side by side.
TEST_F(LayoutTest, TheFixtureHasTheDerivedValues)
{
    MakeT();
    EXPECT_EQ(ViewInfo()->GetDefaultHeight(), 18);
    EXPECT_EQ(ViewInfo()->HeaderLineHeight, 19);
    EXPECT_EQ(ViewInfo()->GetCellsOffset(), 19);
    EXPECT_EQ(list->LevelIndentWidth(), 15);
    EXPECT_EQ(list->LeftMostIndentWidth(), 0);
    EXPECT_EQ(B(HeaderRect(a)), (Box{0, 0, 100, 19}));
    EXPECT_EQ(B(HeaderRect(b)), (Box{100, 0, 180, 19}));
    EXPECT_EQ(ViewInfo()->HorzScrollStep, 6);
    EXPECT_EQ(list->GetHeaderHeight(), 19);
    EXPECT_EQ(list->GetHeaderPanelHeight(), 19);
    EXPECT_EQ(list->GetFooterHeight(), 0);
}

TEST_F(LayoutTest, TheLeftMostIndentEatsIntoTheLeftMostColumnsSlackFirst)
{
    // W = 15; a deepest level of 2 with ShowRoot needs 3W = 45 pixels; A's
    // slack is its width over the minimum of 20.
    const struct {
        // Expected is what 45 exceeds the slack by, never below 0: width 100 has 80 to spare and
        // gives 0, width 50 has 30 and gives 15, width 20 has none and gives the full 45.
        int width;
        int expected;
    } cases[] = {{100, 0}, {50, 15}, {20, 45}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        MakeT();
        AddRow(c0, {"E0", "e0"});
        a->SetWidth(c.width);
        // E0 sits below C0, so C0 must be expanded before level 2 counts as the deepest one.
        c0->SetExpanded(true);
        EXPECT_EQ(list->LeftMostIndentWidth(), c.expected);
        EXPECT_EQ(HeaderRect(a).right - HeaderRect(a).left, c.width + c.expected) << "A's header spans the indent";
    }
    // Collapsing keeps a grown indent unless it follows the levels.
    list->OptionsBehavior()->SetAutomateLeftMostIndent(false);
    list->FullCollapse();
    EXPECT_EQ(list->LeftMostIndentWidth(), 45);
    list->OptionsBehavior()->SetAutomateLeftMostIndent(true);
    list->FullRefresh();
    // Only the top level is left after the collapse, which needs a single W of 15, and the last
    // case's width of 20 has no slack to take it from.
    EXPECT_EQ(list->LeftMostIndentWidth(), 15);
}

// Full expanding and collapsing reach every node; the hidden root is
// neither reported to handlers nor collapsed (which would hide every row).
TEST_F(LayoutTest, FullExpandAndCollapseReachEveryNodeButTheRoot)
{
    MakeT();
    TcxTreeListNode* e0 = AddRow(c0, {"E0", "e0"});
    AddRow(e0, {"F0", "f0"});
    std::vector<TcxTreeListNode*> told;
    // The bool reference is left untouched, so the handler only notes the node and does not
    // interfere with the change. One handler serves both events, which is why told is cleared
    // between the two halves.
    auto record = [&](TObject*, TcxTreeListNode* node, bool&) { told.push_back(node); };
    list->OnExpanding = TcxTreeListNodeChangingEvent::FromFunction(record);
    list->OnCollapsing = TcxTreeListNodeChangingEvent::FromFunction(record);
    list->FullExpand();
    EXPECT_EQ(std::count(told.begin(), told.end(), list->Nodes()->Root()), 0) << "expanding";
    for (TcxTreeListNode* node : {n0, n1, c0, e0}) EXPECT_TRUE(node->Expanded());
    told.clear();
    list->FullCollapse();
    EXPECT_EQ(std::count(told.begin(), told.end(), list->Nodes()->Root()), 0) << "collapsing";
    for (TcxTreeListNode* node : {n0, n1, c0, e0}) EXPECT_FALSE(node->Expanded());
    EXPECT_TRUE(list->Nodes()->Root()->Expanded()) << "the top-level rows still show";
}

TEST_F(LayoutTest, ImageListsWidenTheLevelIndentAndCountAsLevels)
{
    MakeT();
    auto* images = CreateObject<TImageList>(form);
    images->SetSize(16, 16);
    list->SetImages(images);
    // The 16-pixel images need 19 with their spacing, more than the plain indent of 15, so the
    // level indent grows to match.
    EXPECT_EQ(list->LevelIndentWidth(), 19);
    EXPECT_EQ(list->ImagesIndentWidth(), 19);
    // Level 1 counts two indents when the second argument is true and one when it is false; the
    // image list adds one more. Three indents of 19 make the 57 below.
    EXPECT_EQ(list->GetLevelIndentCount(1, true, nullptr), 3);
    EXPECT_EQ(list->GetLevelIndentCount(1, false, nullptr), 2);
    EXPECT_EQ(list->GetLevelIndentsWidth(1, true, nullptr), 57);
    // Freeing the list lets go of it.
    images->Free();
    EXPECT_EQ(list->Images(), nullptr);
    EXPECT_EQ(list->LevelIndentWidth(), 15);
}

TEST_F(LayoutTest, FixedBandCount)
{
    MakeT();
    list->Bands()->Items(0)->SetFixedKind(tlbfRight);
    EXPECT_EQ(list->GetFixedBandCount(), 1);
    list->Bands()->Items(0)->SetVisible(false);
    EXPECT_EQ(list->GetVisibleBandCount(), 0);
    // The band is still marked as fixed to the right, but a hidden band drops out of the count.
    EXPECT_EQ(list->GetFixedBandCount(), 0);
}

TEST_F(LayoutTest, WideningABandWithAutoWidthTakesFromTheBandsToItsRight)
{
    // Bands of 100, 80 and 120 fill the 300 pixels exactly.
    const auto make = [this] {
        // B and C move into bands of their own and A stays in the first, which gives three bands
        // whose widths can be followed one by one. Auto width goes on last, when the widths
        // already add up to 300.
        MakeT();
        TcxTreeListColumn* c = AddColumn("C", 120);
        AddBand(b);
        AddBand(c);
        list->OptionsView()->SetColumnAutoWidth(true);
        return c;
    };
    make();
    TcxTreeListBands* bands = list->Bands();
    ASSERT_EQ(list->GetVisibleBandCount(), 3);
    EXPECT_EQ(bands->Items(0)->CurrentWidth() + bands->Items(1)->CurrentWidth() + bands->Items(2)->CurrentWidth(), 300);
    // The middle band grows by 40, from 80 to 120. The band to its right pays for it and shrinks
    // from 120 to 80, while the left one keeps its 100.
    bands->Items(1)->SetWidth(120);
    EXPECT_EQ(bands->Items(0)->CurrentWidth(), 100);
    EXPECT_EQ(bands->Items(1)->CurrentWidth(), 120);
    EXPECT_EQ(bands->Items(2)->CurrentWidth(), 80);

    make();
    bands = list->Bands();
    // Nothing lies to the right of the last band, so its extra 40 pixels come from the left. The
    // other two share 300 - 160 = 140, about 77 and 63.
    bands->Items(2)->SetWidth(160);
    const int left = bands->Items(0)->CurrentWidth();
    const int middle = bands->Items(1)->CurrentWidth();
    EXPECT_EQ(bands->Items(2)->CurrentWidth(), 160);
    EXPECT_EQ(left + middle, 140);
    EXPECT_NEAR(left, 140 * 100 / 180, 1) << "shared in proportion to 100 : 80";
}

TEST_F(LayoutTest, AdjustColumnsWidthMakesTheDistributedWidthsTheRequestedOnes)
{
    MakeT();
    ASSERT_FALSE(list->OptionsView()->ColumnAutoWidth());
    // The widths are spread over the 300 pixels of the client as auto width would do it, then
    // stored as the requested widths. The option is off before the call and must be off after it.
    list->AdjustColumnsWidth();
    EXPECT_FALSE(list->OptionsView()->ColumnAutoWidth());
    EXPECT_EQ(a->Width() + b->Width(), 300);
    EXPECT_EQ(a->Width(), a->CurrentWidth());
    EXPECT_GT(a->Width(), b->Width());
    EXPECT_EQ(HeaderRect(b).right, 300);
}

TEST_F(LayoutTest, HeadersOffLeavesNoHeaderHeight)
{
    MakeT();
    list->OptionsView()->SetHeaders(false);
    // The line count does not depend on the option, so the zero height below has to come from the
    // option and not from a count of zero.
    EXPECT_EQ(list->HeaderLineCount(), 1);
    EXPECT_EQ(list->GetHeaderHeight(), 0);
    EXPECT_EQ(ViewInfo()->GetCellsOffset(), 0);
}

TEST_F(LayoutTest, ANegativeDefaultRowHeightStoresTheDefaultEditHeightWhenOneIsKnown)
{
    MakeT();
    const int editHeight = ViewInfo()->DefaultEditHeight();
    ASSERT_GT(editHeight, 0);
    list->SetDefaultRowHeight(-5);
    EXPECT_TRUE(list->IsDefaultRowHeightAssigned());
    EXPECT_EQ(list->DefaultRowHeight(), editHeight);

    auto* fresh = CreateObject<TcxTreeList>(form);
    // This list has no parent and is held inside an update, so its edit height may still be
    // unknown. The negative value is then dropped and the height stays unassigned. If the height
    // is already known, the case does not arise and is passed over.
    fresh->BeginUpdate();
    if (fresh->ViewInfo()->DefaultEditHeight() == 0) {
        fresh->SetDefaultRowHeight(-5);
        EXPECT_FALSE(fresh->IsDefaultRowHeightAssigned());
        EXPECT_EQ(fresh->DefaultRowHeight(), 0);
    }
    fresh->CancelUpdate();
    fresh->Free();
}

TEST_F(LayoutTest, TheDefaultEditHeightIsTheLargestImageOrEditorPlusGridLinePlusTwo)
{
    MakeT();
    auto* images = CreateObject<TImageList>(form);
    images->SetSize(16, 16);
    list->SetImages(images);
    list->OptionsView()->SetGridLines(tlglHorz);
    const int editor = a->GetEditDefaultHeight(list->Font());
    // The image must be at least as tall as the editor, or the 16 in the next expectation would
    // not be the larger of the two. Without images the editor's own height takes its place.
    ASSERT_LE(editor, 16);
    EXPECT_EQ(ViewInfo()->DefaultEditHeight(), 16 + 1 + 2);
    list->SetImages(nullptr);
    EXPECT_EQ(ViewInfo()->DefaultEditHeight(), editor + 1 + 2);
    EXPECT_EQ(ViewInfo()->GetDefaultHeight(), 18) << "an assigned row height wins";
}

TEST_F(LayoutTest, SetTopVisibleIndexAsksForTheClampedDifferenceOnly)
{
    // Must come before MakeT, which builds the list from this class; the cast to
    // TRecordingViewInfo further down relies on it.
    listClass = TRecordingTreeList::StaticClass();
    MakeT();
    list->BeginUpdate();
    for (int i = 0; i < 16; ++i) AddRow(nullptr, {"X" + std::to_string(i), "x"});
    list->EndUpdate();
    ASSERT_EQ(list->Nodes()->GetVisibleCount(), 20);
    auto* info = static_cast<TRecordingViewInfo*>(ViewInfo());
    const int top = list->GetTopVisibleIndex();
    list->SetTopVisibleIndex(1000);
    ASSERT_EQ(info->requests.size(), 1u);
    // Index 1000 is cut to the last of the 20 rows, 19, before the difference is taken, and a
    // single request goes out.
    EXPECT_EQ(info->requests[0], 19 - top);
    // The last page fills upward: ten whole rows of 18 in 181 pixels.
    EXPECT_EQ(list->GetTopVisibleIndex(), 10);
    // The list already starts at 10, so the difference is 0 and no second request is made.
    list->SetTopVisibleIndex(10);
    EXPECT_EQ(info->requests.size(), 1u);
    list->SetTopVisibleNode(n0);
    EXPECT_EQ(list->GetTopVisibleIndex(), 0);
    EXPECT_EQ(list->GetTopVisibleNode(), n0);
}

TEST_F(LayoutTest, TheHourglassIsSetOnceAndGivesBackTheCursorBeforeIt)
{
    MakeT();
    hostlib::Screen->SetCursor(crCross);
    list->SetGlassCursor();
    // The second call must not save the hourglass as the cursor to return to, nor raise the count.
    // One RestoreCursor is therefore enough, and a further one changes nothing.
    list->SetGlassCursor();
    EXPECT_EQ(hostlib::Screen->Cursor(), crHourGlass);
    EXPECT_EQ(list->GlassCursorCount(), 1);
    list->RestoreCursor();
    EXPECT_EQ(hostlib::Screen->Cursor(), crCross);
    list->RestoreCursor();
    EXPECT_EQ(hostlib::Screen->Cursor(), crCross);
    list->OptionsBehavior()->SetShowHourGlass(false);
    list->SetGlassCursor();
    EXPECT_EQ(hostlib::Screen->Cursor(), crCross);
    // Screen is shared by the whole program, so the cross would otherwise stay on for the tests
    // that follow.
    hostlib::Screen->SetCursor(crDefault);
}

TEST_F(LayoutTest, TheDragImageSitsRightOfTheMouseAroundOneLineOfTheFirstColumn)
{
    MakeT();
    list->SetFocusedNode(n1);
    // Below the 19-pixel header, y = 45 is 26 pixels into rows of 18, which is the second row, C0.
    // The focus is put on another node to tell the two apart.
    list->Controller()->HitTestController()->ReCalculate(POINT{50, 45});
    // The mouse is placed at y = 60, away from the hit-test point, which shows that the rectangle
    // follows the mouse while the text follows the hit test.
    const POINT screen = list->ClientToScreen(POINT{50, 60});
    SetCursorPos(screen.x, screen.y);
    const RECT r = list->DragDropImageDisplayRect();
    EXPECT_EQ(r.left, 50 + 18);
    EXPECT_EQ(r.top, 60 - 2);
    EXPECT_EQ(r.right - r.left, a->DisplayWidth() + 4);
    EXPECT_EQ(r.bottom - r.top, 13 + 4);
    EXPECT_EQ(list->GetDragDropText(), "C0") << "the row the hit test found, not the focused one";
}

TEST_F(LayoutTest, TheIndicatorColumnShiftsTheBandsAndCountsInTheContentWidth)
{
    MakeT();
    // A is widened so that the content no longer fits in 300 pixels; a content that fits is
    // reported with a width of 0.
    a->SetWidth(250);
    list->OptionsView()->SetIndicatorWidth(15);
    list->OptionsView()->SetIndicator(true);
    EXPECT_EQ(HeaderRect(a).left, 15);
    EXPECT_EQ(ViewInfo()->ContentWidth, 15 + 250 + 80);
    EXPECT_EQ(B(ViewInfo()->HeaderIndicator()->DisplayRect), (Box{0, 0, 15, 19}));
    EXPECT_TRUE(ViewInfo()->HeaderIndicator()->Visible);
}

TEST_F(LayoutTest, BandHeadersPushTheColumnHeadersDownByTheirLines)
{
    MakeT();
    list->OptionsView()->SetBands(true);
    list->OptionsView()->SetBandLineCount(2);
    EXPECT_EQ(ViewInfo()->BandLineHeight, 19);
    EXPECT_EQ(HeaderRect(a).top, 38);
    // Two band lines of 19 make 38, and the column header line of 19 below them brings the first
    // row to 57.
    EXPECT_EQ(ViewInfo()->GetCellsOffset(), 57);
    EXPECT_EQ(B(list->Bands()->Items(0)->ViewInfo()->Header()->DisplayRect), (Box{0, 0, 180, 38}));
    EXPECT_EQ(list->GetBandPanelHeight(), 38);
}

TEST_F(LayoutTest, TheFooterHasAsManyLinesAsTheHeaderAndNeedsAVisibleColumn)
{
    MakeT();
    // Moving B to a second row gives the header two lines, and the footer takes over that number.
    b->Position()->SetRowIndex(1);
    list->OptionsView()->SetFooter(true);
    ASSERT_EQ(list->HeaderLineCount(), 2);
    // A footer line is 4 x the cell border taller than a header line.
    EXPECT_EQ(ViewInfo()->FooterLineHeight, 19 + 4);
    // Two footer lines of 23 and a border of one pixel above and below make 48, so the footer
    // starts at 152 and its inner rectangle runs from 153 to 199.
    EXPECT_EQ(ViewInfo()->GetFooterOffset(), 200 - (2 * 23 + 2));
    // The panel ends with the cells: the band is as wide as its widest row (A).
    EXPECT_EQ(B(ViewInfo()->FooterRect), (Box{1, 153, 100, 199}));
    EXPECT_EQ(list->GetFooterHeight(), 46);
    // B fills the second row alone: inside the panel border, line 1, cell offset 1.
    EXPECT_EQ(B(b->ViewInfo()->ColumnFooter()->DisplayRect), (Box{2, 177, 99, 198}));
    a->SetVisible(false);
    b->SetVisible(false);
    // The footer option is still on, but without a visible column the footer takes no space and
    // its offset falls back to the bottom of the client.
    EXPECT_EQ(ViewInfo()->GetFooterOffset(), 200);
    EXPECT_EQ(list->GetFooterHeight(), 0);
}

TEST_F(LayoutTest, ARightFixedBandStaysAtTheRightEdgeOfANarrowClient)
{
    MakeT();
    list->SetBounds(0, 0, 120, 200);
    AddBand(b, tlbfRight);
    TcxTreeListBandViewInfo* right = list->Bands()->Items(1)->ViewInfo();
    // With band headers off the band rectangle ends with the column headers.
    const int bottom = ViewInfo()->ClientRect().bottom;
    // B is 80 wide and ends at the client's right edge of 120, so it starts at 40. Its two-pixel
    // separator stands just before it, and scrolling content has to end at 38.
    EXPECT_EQ(B(right->DisplayRect), (Box{40, 0, 120, 19}));
    EXPECT_EQ(B(ViewInfo()->FixedSeparators[1]), (Box{38, 0, 40, bottom}));
    EXPECT_EQ(ViewInfo()->ScrollArea.right, 38);

    // With a left-fixed band too the right band never covers the left separator.
    TcxTreeListColumn* c = AddColumn("C", 100);
    AddBand(c, tlbfLeft);
    list->SetBounds(0, 0, 150, 200);
    const RECT leftSeparator = ViewInfo()->FixedSeparators[0];
    EXPECT_EQ(B(leftSeparator), (Box{100, 0, 102, static_cast<int>(ViewInfo()->ClientRect().bottom)}));
    // In a client of 150 the right band would start at 70, underneath the left band. It is pushed
    // to 102, where the left separator ends, and runs past the client edge.
    EXPECT_EQ(right->DisplayRect.left, leftSeparator.right);
}

TEST_F(LayoutTest, WideningAWindowScrolledToTheRightPullsTheContentAlong)
{
    MakeT();
    a->SetWidth(500);
    ASSERT_EQ(ViewInfo()->ContentWidth, 580);
    // 280 is the furthest position for a content of 580 in a client of 300.
    ViewInfo()->DoScrollHorizontal(280);
    list->SetBounds(0, 0, 400, 200);
    // At a width of 400 the furthest position is 580 - 400 = 180, so the old 280 is pulled back
    // and B ends exactly at the right edge again.
    EXPECT_EQ(ViewInfo()->HorzScrollPos, 180);
    EXPECT_EQ(HeaderRect(b).right, 400);
    list->SetBounds(0, 0, 1000, 200);
    EXPECT_EQ(ViewInfo()->HorzScrollPos, 0);
    EXPECT_EQ(ViewInfo()->ContentWidth, 0) << "content narrower than the client needs no scrolling";
}

TEST_F(LayoutTest, HorizontalScrollingMovesOnlyTheScrollableBandsAndRepaintsTheirArea)
{
    MakeT();
    TcxTreeListColumn* c = AddColumn("C", 300);
    AddBand(a, tlbfLeft);
    AddBand(c);
    AddBand(b, tlbfRight);
    list->OptionsView()->SetIndicator(true);
    // Painting left over from the setup has to be done first, or its area would still be part of
    // the update rectangle read at the end.
    Pump();
    TcxTreeListViewInfo* info = ViewInfo();
    ASSERT_GT(info->ContentWidth, 300);
    const Box left = B(HeaderRect(a)), right = B(HeaderRect(b)), middle = B(HeaderRect(c));
    const Box separator0 = B(info->FixedSeparators[0]), separator1 = B(info->FixedSeparators[1]);
    const Box indicator = B(info->HeaderIndicator()->DisplayRect);
    info->DoScrollHorizontal(50);
    EXPECT_EQ(info->HorzScrollPos, 50);
    EXPECT_EQ(B(HeaderRect(a)), left);
    EXPECT_EQ(B(HeaderRect(b)), right);
    EXPECT_EQ(B(HeaderRect(c)), (Box{middle[0] - 50, middle[1], middle[2] - 50, middle[3]}));
    EXPECT_EQ(B(info->FixedSeparators[0]), separator0);
    EXPECT_EQ(B(info->FixedSeparators[1]), separator1);
    EXPECT_EQ(B(info->HeaderIndicator()->DisplayRect), indicator);
    RECT update{};
    ASSERT_TRUE(GetUpdateRect(list->Handle(), &update, FALSE));
    // Just the scrollable part is waiting for a repaint; the indicator, fixed bands and separators
    // kept their places and need none.
    EXPECT_EQ(B(update), B(info->ScrollArea));
}

TEST_F(LayoutTest, DefaultColoursComeFromThePainterAndSystemColoursAreResolved)
{
    MakeT();
    TcxCustomLookAndFeelPainterClass painter = TestLayoutPainter::Class();
    EXPECT_EQ(ViewInfo()->GridLineBrush()->Color(), painter->DefaultGridLineColor());
    EXPECT_EQ(ViewInfo()->FixedSeparatorBrush()->Color(), painter->DefaultFixedSeparatorColor());
    EXPECT_EQ(ViewInfo()->RealTreeLineColor, painter->DefaultGridLineColor());
    list->OptionsView()->SetTreeLineColor(clBtnShadow);
    EXPECT_EQ(ViewInfo()->RealTreeLineColor, static_cast<TColor>(ColorToRGB(clBtnShadow)));
    // A system colour carries a marker in its top byte. That byte is 0 once the colour has been
    // resolved to plain RGB.
    EXPECT_EQ(ViewInfo()->RealTreeLineColor & 0xFF000000, 0u);
}

TEST_F(LayoutTest, TheScrollBarsShowTheContentWidthAndTheVisibleNodes)
{
    MakeT();
    a->SetWidth(500);
    TcxTreeListViewInfo* info = ViewInfo();
    ASSERT_EQ(info->ContentWidth, 580);
    const TcxScrollBarData& horz = list->HScrollBar()->Data();
    EXPECT_EQ(horz.Min, 0);
    // The range is inclusive, so 580 pixels of content run from 0 to 579.
    EXPECT_EQ(horz.Max, 579);
    EXPECT_EQ(horz.SmallChange, 6);
    EXPECT_EQ(horz.PageSize, list->GetClientBounds().right - list->GetClientBounds().left);
    EXPECT_TRUE(list->HScrollBarVisible());
    // Until rows are laid out nothing is known not to fit.
    EXPECT_FALSE(list->VScrollBar()->Data().AllowShow);
    EXPECT_FALSE(list->VScrollBarVisible());
}

TEST_F(LayoutTest, MakingANodeVisibleInsideAnUpdatePutsTheResultingTopBackAtTheEnd)
{
    MakeT();
    list->BeginUpdate();
    for (int i = 0; i < 16; ++i) AddRow(nullptr, {"X" + std::to_string(i), "x"});
    list->EndUpdate();
    list->SetTopVisibleIndex(10);
    ASSERT_EQ(list->GetTopVisibleIndex(), 10);
    list->BeginUpdate();
    list->Nodes()->MarkDirty();
    // C0 is the second visible row, index 1, above the current top of 10, so the top moves up to
    // it. This result is also remembered for the end of the update.
    list->MakeNodeVisible(c0);
    EXPECT_EQ(list->Nodes()->TopIndex(), 1) << "scrolled up to the node";
    // Stands in for anything that shifts the top before the update ends. EndUpdate must bring back
    // 1, neither this 7 nor the 10 from before.
    list->Nodes()->SetTopIndex(7);
    list->EndUpdate();
    EXPECT_EQ(list->Nodes()->TopIndex(), 1) << "the stored position comes back when the update ends";
}

TEST_F(LayoutTest, TheDragImageIsFramedInBlackOnTheSelectionColourWithTheNodeText)
{
    MakeT();
    list->Controller()->HitTestController()->ReCalculate(POINT{50, 45});
    ObjectPtr<TBitmap> bitmap(CreateObject<TBitmap>());
    bitmap->SetSize(60, 21);
    TcxCanvas canvas(bitmap->Canvas());
    list->DrawDragDropImage(bitmap.get(), &canvas);
    TCanvas* pixels = bitmap->Canvas();
    // Pixel gives back plain RGB values, so the painter's colours are resolved first in case they
    // are system colours.
    const TColor selection = static_cast<TColor>(ColorToRGB(TestLayoutPainter::Class()->DefaultSelectionColor()));
    const TColor text = static_cast<TColor>(ColorToRGB(TestLayoutPainter::Class()->DefaultSelectionTextColor()));
    // The corners and one point on the top edge must be black. As pixel 1,1 below already has the
    // selection colour, the frame is one pixel thick there.
    for (const POINT p : {POINT{0, 0}, POINT{59, 0}, POINT{0, 20}, POINT{59, 20}, POINT{30, 0}})
        EXPECT_EQ(pixels->Pixel(p.x, p.y), TColor(0)) << p.x << "," << p.y;
    EXPECT_EQ(pixels->Pixel(1, 1), selection);
    EXPECT_EQ(pixels->Pixel(58, 10), selection) << "right of the text";
    // "C0" stands left-aligned two pixels in: two 6-pixel glyphs from x = 2.
    int inked = 0;
    // Counting the pixels in the text colour avoids relying on exact glyph shapes; one of them in
    // the area of the two letters is enough.
    for (int x = 2; x < 14; ++x)
        for (int y = 2; y < 19; ++y) inked += pixels->Pixel(x, y) == text ? 1 : 0;
    EXPECT_GT(inked, 0);
    for (int y = 2; y < 19; ++y) EXPECT_NE(pixels->Pixel(20, y), text) << "no third glyph";
}

TEST_F(LayoutTest, DropZonesOfHeadersReachTenPixelsBeyondTheirPanels)
{
    MakeT();
    list->OptionsView()->SetBands(true);
    TcxTreeListHeaderViewInfo* bandHeader = list->Bands()->Items(0)->ViewInfo()->Header();
    // The band header covers 0 to 19 and the column header 19 to 38. Ten pixels either way give
    // -10 to 29 and 9 to 48, so the two zones overlap, and both span the whole client width of
    // 300.
    EXPECT_EQ(B(bandHeader->GetDroppingRect()), (Box{0, -10, 300, 29}));
    EXPECT_EQ(B(a->ViewInfo()->ColumnHeader()->GetDroppingRect()), (Box{0, 9, 300, 48}));
    EXPECT_TRUE(bandHeader->CanDropAt(POINT{50, 5}));
    EXPECT_TRUE(bandHeader->CanDropAt(POINT{50, 45})) << "ten pixels below the band";
    // x = 250 lies inside the dropping rectangle but beyond the band, which ends at 180, so the
    // rectangle alone does not decide.
    EXPECT_FALSE(bandHeader->CanDropAt(POINT{250, 5})) << "no band there";
}

} // namespace
