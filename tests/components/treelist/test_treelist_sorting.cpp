// Sorting of nodes: both directions, ties in creation order, several sorted
// columns, nested lists, sorting when an update ends or when a node added
// without values lays out, the guard against records out of step with
// nodes, compares that never answer equal, that a sort refreshes and shows
// the focused row though it moves nothing, and that sorting by keys gives the order of the record
// compare, and the focus of a deleted row passing to the row in its place
// while another sorts past it, and staying at its place through a sort that
// moves no row.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>

#include "tests/components/treelist/tree_list_fixture.h"

using namespace hostlib;
using namespace treelisttest;

namespace {

// Counts the restores of the unsorted order.
class TCountingTreeList : public TcxTreeList {
public:
    static TClass StaticClass() { return DefineClass<TCountingTreeList, TcxTreeList>("TCountingTreeList"); }
    TClass ClassType() const override { return StaticClass(); }
    void RestoreSorting() override { ++restores; }
    int restores = 0;
};

class SortingTest : public TreeListTest {
protected:
    // Integer columns: the key, then a tag telling the rows apart.
    void MakeKeyed(const std::vector<std::pair<int, int>>& rows, TcxTreeListNode* parent = nullptr)
    {
        if (!list) {
            MakeTreeList(2);
            MakeInteger(Column(0));
            MakeInteger(Column(1));
        }
        for (auto [key, tag] : rows) AddRow(parent, {Variant(key), Variant(tag)});
    }
};

TEST_F(SortingTest, BothDirectionsWithTiesInCreationOrder)
{
    MakeKeyed({{3, 0}, {1, 1}, {2, 2}, {1, 3}, {3, 4}});
    Column(0)->SetSortOrder(soAscending);
    EXPECT_EQ(Keys(Root()), (std::vector<int>{1, 1, 2, 3, 3}));
    EXPECT_EQ(Keys(Root(), 1), (std::vector<int>{1, 3, 2, 0, 4}));
    Column(0)->SetSortOrder(soDescending);
    EXPECT_EQ(Keys(Root()), (std::vector<int>{3, 3, 2, 1, 1}));
    EXPECT_EQ(Keys(Root(), 1), (std::vector<int>{0, 4, 2, 1, 3})) << "ties keep creation order both ways";
    EXPECT_EQ(Records(Root()), (std::vector<int>{0, 4, 2, 1, 3})) << "records never move";
    for (int i = 0; i < list->Count(); ++i) EXPECT_EQ(list->Items(i)->Index(), i);
    EXPECT_EQ(Root()->getFirstChild()->getPrevSibling(), nullptr);
    EXPECT_EQ(Root()->GetLastChild()->getNextSibling(), nullptr);
}

TEST_F(SortingTest, TheColumnSortedFirstDecides)
{
    MakeKeyed({{1, 2}, {2, 1}, {1, 1}, {2, 2}});
    Column(0)->SetSortOrder(soAscending);
    Column(1)->SetSortOrder(soDescending);
    EXPECT_EQ(Keys(Root()), (std::vector<int>{1, 1, 2, 2}));
    EXPECT_EQ(Keys(Root(), 1), (std::vector<int>{2, 1, 2, 1}));
    list->ClearSorting();
    Column(1)->SetSortOrder(soDescending);
    Column(0)->SetSortOrder(soAscending);
    EXPECT_EQ(Keys(Root(), 1), (std::vector<int>{2, 2, 1, 1}));
    EXPECT_EQ(Keys(Root()), (std::vector<int>{1, 2, 1, 2}));
    EXPECT_EQ(list->GetSortedColumn(0), Column(1));
}

TEST_F(SortingTest, NestedListsAreSortedEachInPlace)
{
    MakeKeyed({{2, 0}, {1, 1}});
    TcxTreeListNode* second = list->Items(1);
    MakeKeyed({{9, 10}, {7, 11}, {8, 12}}, second);
    MakeKeyed({{5, 20}, {4, 21}}, second->GetItem(1));
    Column(0)->SetSortOrder(soAscending);
    EXPECT_EQ(Keys(Root()), (std::vector<int>{1, 2}));
    TcxTreeListNode* parent = list->Items(0);
    EXPECT_EQ(Keys(parent), (std::vector<int>{7, 8, 9}));
    EXPECT_EQ(Keys(parent->GetItem(0)), (std::vector<int>{4, 5}));
    EXPECT_EQ(Records(parent), (std::vector<int>{3, 4, 2}));
}

TEST_F(SortingTest, ANodeAddedInsideAnUpdateLandsSortedAtItsEnd)
{
    MakeKeyed({{1, 0}, {3, 1}});
    Column(0)->SetSortOrder(soAscending);
    int sorts = 0;
    list->OnSorting = TNotifyEvent::FromFunction([&](TObject*) { ++sorts; });
    list->BeginUpdate();
    MakeKeyed({{2, 2}, {0, 3}});
    EXPECT_EQ(Keys(Root()), (std::vector<int>{1, 3, 2, 0}));
    list->EndUpdate();
    Pump();
    EXPECT_EQ(Keys(Root()), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(sorts, 1);
}

// Rows under a collapsed node are sorted as the shown ones: expanding it
// must not show them out of order.
TEST_F(SortingTest, ValuesWrittenUnderACollapsedNodeSortItsChildren)
{
    MakeKeyed({{1, 0}, {2, 1}});
    TcxTreeListNode* added = list->Items(0);
    TcxTreeListNode* changed = list->Items(1);
    MakeKeyed({{5, 10}, {7, 11}}, added);
    MakeKeyed({{5, 20}, {7, 21}}, changed);
    Column(0)->SetSortOrder(soAscending);
    added->Collapse(false);
    changed->Collapse(false);
    Pump();
    list->AddChild(added)->AssignValues({Variant(6), Variant(12)});
    changed->GetItem(1)->SetValue(0, Variant(3));
    Pump();
    EXPECT_EQ(Keys(added), (std::vector<int>{5, 6, 7})) << "a child added, then given its values";
    EXPECT_EQ(Keys(changed), (std::vector<int>{3, 5})) << "a child's value changed";
}

TEST_F(SortingTest, RecordsOutOfStepWithNodesSortNothing)
{
    MakeKeyed({{3, 0}, {1, 1}});
    int sorts = 0;
    list->OnSorting = TNotifyEvent::FromFunction([&](TObject*) { ++sorts; });
    list->DataController()->AppendRecord();
    Column(0)->SetSortOrder(soAscending);
    EXPECT_EQ(Keys(Root()), (std::vector<int>{3, 1}));
    EXPECT_EQ(sorts, 0);
}

TEST_F(SortingTest, ClearingEverySortOrderRestoresOnceAndKeepsTheOrder)
{
    form = NewForm(600, 400);
    list = CreateObject<TCountingTreeList>(form);
    list->SetBounds(0, 0, 500, 300);
    list->SetParent(form);
    form->Show();
    list->CreateColumn();
    list->CreateColumn();
    MakeInteger(Column(0));
    MakeInteger(Column(1));
    MakeKeyed({{3, 0}, {1, 1}, {2, 2}});
    Column(0)->SetSortOrder(soDescending);
    list->ClearSorting();
    EXPECT_FALSE(list->Sorted());
    EXPECT_EQ(static_cast<TCountingTreeList*>(list)->restores, 1);
    EXPECT_EQ(Keys(Root()), (std::vector<int>{3, 2, 1}));
}

// A compare that answers "greater" for every pair, the node against itself
// included, must neither run off the list nor lose nodes.
TEST_F(SortingTest, ComparesThatNeverAnswerEqualStayInBounds)
{
    std::vector<std::pair<int, int>> rows;
    for (int i = 0; i < 40; ++i) rows.push_back({i % 7, i});
    MakeKeyed(rows);
    int asked = 0;
    list->OnCompare = TcxTreeListNodeCompareEvent::FromFunction([&](TObject*, TcxTreeListNode*, TcxTreeListNode*, int&) {
        ++asked;
    });
    Column(0)->SetSortOrder(soAscending);
    EXPECT_GT(asked, 0);
    EXPECT_EQ(list->Count(), 40);
    for (auto compare : {+[](TcxTreeListNode*, TcxTreeListNode*) { return 1; },
                         +[](TcxTreeListNode*, TcxTreeListNode*) { return -1; }}) {
        Root()->CustomSort(compare, true);
        std::vector<int> tags = Keys(Root(), 1);
        std::sort(tags.begin(), tags.end());
        for (int i = 0; i < 40; ++i) EXPECT_EQ(tags[static_cast<std::size_t>(i)], i);
        EXPECT_EQ(list->Items(39)->Index(), 39);
    }
}

// A sort refreshes though it moves nothing: the list lays out, tells a
// change and shows the focused row again where the user scrolled away from
// it; whether the rows were already in order or another order was asked.
// Sorting a row without children refreshes nothing.
TEST_F(SortingTest, EverySortOfAListShowsTheFocusedRowAgain)
{
    const struct {
        const char* what;
        std::function<void(TcxTreeList*)> sort;
    } cases[] = {
        {"the same order again", [](TcxTreeList* l) { l->DoSortNodes(); }},
        {"sorting switched off and on",
         [](TcxTreeList* l) {
             l->GetColumn(0)->SetSortOrder(soNone);
             l->GetColumn(0)->SetSortOrder(soAscending);
         }},
        {"one child list, of one row", [](TcxTreeList* l) { l->Items(0)->AlphaSort(false); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (form) form->Free();
        form = nullptr;
        list = nullptr;
        std::vector<std::pair<int, int>> rows;
        for (int key = 0; key < 60; ++key) rows.push_back({key, key});
        MakeKeyed(rows);
        MakeKeyed({{0, 100}}, list->Items(0));
        Column(0)->SetSortOrder(soAscending);
        list->Items(0)->SetExpanded(true);
        list->Items(0)->SetFocused(true);
        Pump();
        list->SetTopVisibleIndex(30);
        Pump();
        ASSERT_GT(list->GetTopVisibleIndex(), 1);
        int layouts = 0, changes = 0;
        list->OnLayoutChanged = TNotifyEvent::FromFunction([&](TObject*) { ++layouts; });
        list->OnChange = TNotifyEvent::FromFunction([&](TObject*) { ++changes; });
        list->DoChanged(false);
        changes = 0;
        list->Items(1)->AlphaSort(true);
        EXPECT_EQ(layouts, 0) << "a row without children";
        EXPECT_EQ(changes, 0) << "a row without children";
        c.sort(list);
        Pump();
        EXPECT_EQ(list->Items(0)->GetValue(1).AsInteger(), 0) << "nothing moved";
        EXPECT_GE(layouts, 1);
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(list->GetTopVisibleIndex(), 0) << "the focused row shown";
    }
}

// A refresh changes values and deletes the focused row in one update, as
// the process list's tick does: the focus passes to the row that took the
// focused row's place, though another row sorts past it above or below.
TEST_F(SortingTest, TheFocusOfADeletedRowPassesOnThoughAnotherRowSortsPastIt)
{
    const struct {
        const char* what;
        int from, to;  // the key of the row that moves
        bool before;   // its value changes before the deletion
    } cases[] = {
        {"from the end to the top, before the deletion", 1, 0, true},
        {"from the top to the end, before the deletion", 0, 1, true},
        {"from the end to the top, after the deletion", 1, 0, false},
        {"from the top to the end, after the deletion", 0, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (form) form->Free();
        form = nullptr;
        list = nullptr;
        // The moving row (tag 100) first, then tags 1-8 keyed 0.
        std::vector<std::pair<int, int>> rows{{c.from, 100}};
        for (int tag = 1; tag <= 8; ++tag) rows.push_back({0, tag});
        MakeKeyed(rows);
        Column(0)->SetSortOrder(soAscending);
        TcxTreeListNode* moving = list->GetNodeByID(0);
        TcxTreeListNode* focused = list->GetNodeByID(4);
        TcxTreeListNode* next = list->GetNodeByID(5);
        focused->SetFocused(true);
        Pump();
        list->BeginUpdate();
        if (c.before) moving->SetValue(0, Variant(c.to));
        focused->Delete();
        if (!c.before) moving->SetValue(0, Variant(c.to));
        list->EndUpdate();
        Pump();
        ASSERT_NE(list->FocusedNode(), nullptr);
        EXPECT_EQ(list->FocusedNode(), next) << "focused: tag " << list->FocusedNode()->GetValue(1).AsInt64();
    }
}

// A sort that leaves every row where it was changes nothing about where
// the focus of a deleted row goes: here the place past the last row, where
// rows added later in the update come.
TEST_F(SortingTest, ASortThatMovesNoRowKeepsTheFocusOfADeletedRowWhereItWas)
{
    for (const bool sortBetween : {false, true}) {
        SCOPED_TRACE(sortBetween ? "a sort between" : "no sort between");
        if (form) form->Free();
        form = nullptr;
        list = nullptr;
        MakeKeyed({{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}});
        Column(0)->SetSortOrder(soAscending);
        list->Items(4)->SetFocused(true);
        Pump();
        list->BeginUpdate();
        list->Items(4)->Delete();
        list->Items(3)->Delete();
        if (sortBetween) Root()->AlphaSort(true);
        MakeKeyed({{6, 6}, {7, 7}});
        list->EndUpdate();
        Pump();
        ASSERT_NE(list->FocusedNode(), nullptr);
        EXPECT_EQ(list->FocusedNode()->GetValue(1).AsInteger(), 7) << "the row now at the focused position";
    }
}

// Keys that agree in their first bytes, keys that are the start of longer
// ones and the extremes of a whole number order as the values do, in both
// directions, ties in creation order.
TEST_F(SortingTest, KeysAlikeInTheirFirstBytesOrderAsTheirValues)
{
    const std::vector<int> numbers = {-5, 2147483647, 0, -2147483647 - 1, 7, -1, 7, 256, 255};
    const std::vector<std::string> texts = {"a shared start of some texts 2", "a shared start of some texts 10",
                                            "a shared start of some texts",   "a shared start of",
                                            "",                               "b",
                                            "a shared start of some texts 2", "a shared start of some texts\x01"};
    MakeTreeList(2);
    MakeInteger(Column(0));
    for (std::size_t i = 0; i < std::max(numbers.size(), texts.size()); ++i)
        AddRow(nullptr, {Variant(numbers[i % numbers.size()]), Variant(texts[i % texts.size()])});
    const auto expected = [&](int column, bool descending) {
        std::vector<int> order = Records(Root());
        std::sort(order.begin(), order.end());
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const Variant x = list->DataController()->GetValue(a, column);
            const Variant y = list->DataController()->GetValue(b, column);
            return descending ? y < x : x < y;
        });
        return order;
    };
    for (int column : {0, 1}) {
        for (const auto order : {soAscending, soDescending}) {
            SCOPED_TRACE(std::to_string(column) + (order == soAscending ? " ascending" : " descending"));
            list->ClearSorting();
            Column(column)->SetSortOrder(order);
            EXPECT_EQ(Records(Root()), expected(column, order == soDescending));
        }
    }
}

// Every value type a column can hold, drawn from small pools so that many
// tie: extremes, NaN, -0, infinities, texts that differ only in case or
// accent, malformed bytes, texts alike in their first sixteen bytes or only
// in a trailing zero byte, Null; and rows that never got a value.
class KeyedSortingTest : public SortingTest {
protected:
    static constexpr int kRows = 48;

    void SetUp() override
    {
        SortingTest::SetUp();
        const double inf = std::numeric_limits<double>::infinity();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const std::vector<std::pair<TcxValueTypeClass, std::vector<Variant>>> columns = {
            {TcxIntegerValueType::Class(),
             {Variant(std::numeric_limits<std::int32_t>::min()), Variant(-5), Variant(-1), Variant(0), Variant(7), Variant(255),
              Variant(256), Variant(std::numeric_limits<std::int32_t>::max()), Variant::Null()}},
            {TcxSmallintValueType::Class(), {Variant(-32768), Variant(-1), Variant(0), Variant(1), Variant(32767), Variant::Null()}},
            {TcxWordValueType::Class(), {Variant(0), Variant(1), Variant(65535), Variant::Null()}},
            {TcxLargeIntValueType::Class(),
             {Variant(static_cast<long long>(std::numeric_limits<std::int64_t>::min())), Variant(-1LL), Variant(0LL),
              Variant(static_cast<long long>(std::numeric_limits<std::int64_t>::max())), Variant::Null()}},
            {TcxCurrencyValueType::Class(), {Variant(-1.25), Variant(0.0), Variant(3.5), Variant(922337203685477.0), Variant::Null()}},
            {TcxFloatValueType::Class(),
             {Variant(nan), Variant(-inf), Variant(-1.5), Variant(-0.0), Variant(0.0), Variant(1e-300), Variant(2.5), Variant(inf),
              Variant::Null()}},
            {TcxDateTimeValueType::Class(),
             {Variant::FromDate(-1.5), Variant::FromDate(0), Variant::FromDate(45000.25), Variant::Null()}},
            {TcxBooleanValueType::Class(), {Variant(true), Variant(false), Variant::Null()}},
            {TcxStringValueType::Class(),
             {Variant("a"), Variant("A"), Variant("b"), Variant("B"), Variant(""), Variant("ab"), Variant("aB"), Variant("\u00E9"),
              Variant("\u00C9"), Variant("e"), Variant("stra\u00DFe"), Variant("STRASSE"), Variant("\xFF"), Variant("a\xFF"),
              Variant("10"), Variant("9"), Variant("a shared start of some texts 2"), Variant("a shared start of some texts 10"),
              Variant("a shared start of some texts"), Variant(std::string("a\0", 2)), Variant::Null()}},
            {TcxWideStringValueType::Class(), {Variant("x"), Variant("X"), Variant("\u00E4"), Variant("\u00C4"), Variant::Null()}},
            {TcxVariantValueType::Class(), {Variant(9), Variant("10"), Variant("a"), Variant(2.5), Variant::Null()}},
        };
        MakeTreeList(static_cast<int>(columns.size()));
        for (std::size_t c = 0; c < columns.size(); ++c) {
            static_cast<TcxItemDataBinding*>(Column(static_cast<int>(c))->DataBinding())->SetValueTypeClass(columns[c].first);
            Column(static_cast<int>(c))->SetPropertiesClassName("TTestTextProperties");
        }
        unsigned seed = 12345;
        const auto row = [&] {
            std::vector<Variant> values;
            for (const auto& column : columns) {
                seed = seed * 1103515245u + 12345u;
                values.push_back(column.second[(seed >> 16) % column.second.size()]);
            }
            return values;
        };
        for (int r = 0; r < kRows; ++r) {
            if (r % 13 == 5)
                list->AddChild(nullptr);
            else
                AddRow(nullptr, row());
        }
        // Two more lists below, which one job sorts after the first.
        parents = {Root(), list->Items(3), list->Items(4)};
        for (std::size_t p = 1; p < parents.size(); ++p)
            for (int r = 0; r < 9; ++r) AddRow(parents[p], row());
    }
    void TearDown() override
    {
        if (list) list->DataController()->OnCompare = {};
        SortingTest::TearDown();
    }

    // The order the record compare gives, asked one pair at a time as the
    // default compare asks it.
    void CompareAsTheRecords(TcxTreeListNode* a, TcxTreeListNode* b, int& result) const
    {
        TcxControlDataController* data = list->DataController();
        for (const TcxDataSortInfo& info : list->SortOrders()) {
            result = data->CompareRecords(a->RecordIndex(), b->RecordIndex(), info);
            if (result != 0) return;
        }
        result = data->CompareEqualRecords(a->RecordIndex(), b->RecordIndex());
    }
    std::vector<std::vector<int>> Lists() const
    {
        std::vector<std::vector<int>> lists;
        for (TcxTreeListNode* parent : parents) lists.push_back(Records(parent));
        return lists;
    }
    // Both sorts start from the creation order: a field that is compared
    // pair by pair need not order totally (a Variant column mixing numbers
    // and texts), and then the result depends on where the sort started.
    void RestoreCreationOrder()
    {
        Root()->CustomSort(+[](TcxTreeListNode* a, TcxTreeListNode* b) { return a->RecordIndex() - b->RecordIndex(); }, true);
    }
    // Sorts by keys, then by the record compare; the lists must agree.
    void ExpectKeyedOrder(const std::vector<std::pair<int, TcxDataSortOrder>>& sorting)
    {
        list->OnCompare = {};
        list->DisableSorting();
        list->ClearSorting();
        for (const auto& [column, order] : sorting) Column(column)->SetSortOrder(order);
        RestoreCreationOrder();
        list->EnableSorting();
        ASSERT_EQ(list->SortOrders().size(), sorting.size());
        const std::vector<std::vector<int>> keyed = Lists();
        RestoreCreationOrder();
        list->OnCompare = TcxTreeListNodeCompareEvent::FromFunction(
            [this](TObject*, TcxTreeListNode* a, TcxTreeListNode* b, int& result) { CompareAsTheRecords(a, b, result); });
        list->DoSortNodes();
        EXPECT_EQ(keyed, Lists());
    }

    std::vector<TcxTreeListNode*> parents;
};

TEST_F(KeyedSortingTest, KeysOrderAsTheRecordCompareDoes)
{
    std::vector<std::vector<std::pair<int, TcxDataSortOrder>>> sortings;
    for (int column = 0; column < list->GetColumnCount(); ++column)
        for (const TcxDataSortOrder order : {soAscending, soDescending}) sortings.push_back({{column, order}});
    sortings.push_back({{7, soDescending}, {0, soAscending}});
    sortings.push_back({{8, soAscending}, {5, soDescending}});
    sortings.push_back({{9, soDescending}, {8, soDescending}, {3, soAscending}});
    for (const bool ansi : {false, true}) {
        for (const bool caseInsensitive : {false, true}) {
            list->OptionsData()->SetAnsiSort(ansi);
            list->OptionsData()->SetCaseInsensitive(caseInsensitive);
            for (const auto& sorting : sortings) {
                SCOPED_TRACE(testing::Message() << "ansi " << ansi << ", case-insensitive " << caseInsensitive << ", column "
                                                << sorting.front().first
                                                << (sorting.front().second == soDescending ? " descending" : " ascending")
                                                << ", columns " << sorting.size());
                ExpectKeyedOrder(sorting);
            }
        }
    }
}

// A data controller that compares the other way round.
class TReversingDataController : public TcxControlDataController {
public:
    static TClass StaticClass()
    {
        return DefineClass<TReversingDataController, TcxControlDataController>("TReversingDataController");
    }
    TClass ClassType() const override { return StaticClass(); }
    int CompareByField(int recordIndex1, int recordIndex2, TcxCustomDataField* field) override
    {
        return -TcxControlDataController::CompareByField(recordIndex1, recordIndex2, field);
    }
};

class TReversingTreeList : public TcxTreeList {
public:
    static TClass StaticClass() { return DefineClass<TReversingTreeList, TcxTreeList>("TReversingTreeList"); }
    TClass ClassType() const override { return StaticClass(); }

protected:
    TClass GetDataControllerClass() override { return TReversingDataController::StaticClass(); }
};

// Where the record compare is not the controller's own, through its compare
// event or a descendant, the nodes are compared one pair at a time.
TEST_F(SortingTest, ACompareOfTheControllersOwnIsAskedPairByPair)
{
    for (const bool descendant : {false, true}) {
        SCOPED_TRACE(descendant ? "descendant" : "compare event");
        if (form) form->Free();
        form = NewForm(600, 400);
        list = descendant ? CreateObject<TReversingTreeList>(form) : CreateObject<TcxTreeList>(form);
        list->SetParent(form);
        list->CreateColumn();
        list->CreateColumn();
        MakeInteger(Column(0));
        MakeInteger(Column(1));
        if (!descendant)
            list->DataController()->OnCompare = TcxDataControllerCompareEvent::FromFunction(
                [](TcxCustomDataController*, int, int, int, const Variant& v1, const Variant& v2, int& result) {
                    result = VarCompare(v2, v1);
                });
        MakeKeyed({{3, 0}, {1, 1}, {2, 2}, {1, 3}});
        Column(0)->SetSortOrder(soAscending);
        EXPECT_EQ(Keys(Root()), (std::vector<int>{3, 2, 1, 1}));
        EXPECT_EQ(Keys(Root(), 1), (std::vector<int>{0, 2, 1, 3}));
        list->DataController()->OnCompare = {};
    }
}

// A node added with no values yet (Null sorts first) is sorted in by the
// layout its adding brings, however the list is held meanwhile; in a held
// list a node moved before that layout is sorted with it.
TEST_F(SortingTest, ANodeAddedWithoutValuesIsSortedInWhenTheListLaysOut)
{
    enum Hold { kNone, kFrozen, kUpdate };
    const auto tags = [this] {
        std::vector<int> out;
        for (TcxTreeListNode* n = Root()->getFirstChild(); n; n = n->getNextSibling())
            out.push_back(n->GetValue(1).IsNull() ? -1 : n->GetValue(1).AsInteger());
        return out;
    };
    for (Hold hold : {kNone, kFrozen, kUpdate}) {
        SCOPED_TRACE(hold);
        MakeKeyed({{5, 0}, {7, 1}});
        Column(0)->SetSortOrder(soAscending);
        if (hold == kFrozen) list->Freeze();
        if (hold == kUpdate) list->BeginUpdate();
        list->AddChild(nullptr);
        if (hold != kNone) AddRow(nullptr, {Variant(9), Variant(2)})->MoveTo(list->Items(0), tlamInsert);
        if (hold == kFrozen) list->UnFreeze();
        if (hold == kUpdate) list->EndUpdate();
        Pump();
        const std::vector<int> want = hold == kNone ? std::vector<int>{-1, 0, 1} : std::vector<int>{-1, 0, 1, 2};
        EXPECT_EQ(tags(), want);
        FreeForm();
    }
}

} // namespace
