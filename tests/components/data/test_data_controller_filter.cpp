// The data controller's filter: the filter-record event, the incremental
// filter and the criteria, the value list of a drop-down, and further
// criteria that never refilter.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/data/cxDataFilter.h"
#include "platform/hostlib/core/streams.h"
#include "data_controller_fixture.h"

using hostlib::Variant;

namespace {

// Each test gets its own controller with two columns and the four records from SetUp. The
// initializers of name and number call dc->AddColumn, so dc must stay declared before them; both
// hold the column index that the tests pass as the item.
class ControllerFilter : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The list order gives the record indexes 0 to 3 that the tests use as plain numbers.
        // Three names start with "a", one of them as a capital, so a match that ignores case
        // differs from one that does not.
        const std::vector<std::pair<const char*, int>> rows = {{"Apple", 1}, {"avocado", 2}, {"Banana", 3}, {"apricot", 4}};
        dc->BeginUpdate();
        for (const auto& [n, v] : rows) {
            const int r = dc->AppendRecord();
            dc->SetValue(r, name, Variant(n));
            dc->SetValue(r, number, Variant(v));
        }
        dc->EndUpdate();
    }

    // Texts of the name column for the rows that passed the current filters, so comparing this
    // list checks both which records are shown and their order.
    std::vector<std::string> Names() { return RowTexts(*dc, name); }

    TestDataControllerPtr dc = MakeTestDataController();
    const int name = dc->AddColumn(TcxStringValueType::Class());
    const int number = dc->AddColumn(TcxIntegerValueType::Class());
};

} // namespace

// Adds one filter after another and checks the rows after each step: the handler leaves records 0
// to 2, the prefix "a" leaves 0 and 1, and number > 1 leaves only 1. The filters are then taken
// off again in a different order.
TEST_F(ControllerFilter, TheThreeTestsInTurn)
{
    std::vector<int> asked;
    dc->SetOnFilterRecord(TcxDataFilterRecordEvent::FromFunction([&](TcxCustomDataController*, int r, bool& accept) {
        asked.push_back(r);
        accept = r != 3; // not "apricot"
    }));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Apple", "avocado", "Banana"}));
    EXPECT_EQ(dc->SetIncrementalFilter(name, "a"), 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Apple", "avocado"}));

    TcxDataFilterCriteria& filter = dc->Filter();
    filter.AddItem(nullptr, dc->GetItem(number), foGreater, Variant(1), "1");
    EXPECT_EQ(Names(), (std::vector<std::string>{"Apple", "avocado"})); // not active yet
    filter.SetActive(true);
    EXPECT_TRUE(filter.IsFiltering());
    EXPECT_EQ(Names(), (std::vector<std::string>{"avocado"}));
    // The event decides first: a record it refuses is not asked further.
    asked.clear();
    dc->Refresh();
    // The pass runs from the last record to the first. Records 0 and 2 are in the list although
    // the criteria or the prefix drop them, which shows that the handler is asked before both.
    EXPECT_EQ(asked, (std::vector<int>{3, 2, 1, 0}));

    dc->ResetIncrementalFilter();
    // Banana comes back because 3 > 1 and the prefix is gone; apricot also has 4 > 1 but is still
    // refused by the handler.
    EXPECT_EQ(Names(), (std::vector<std::string>{"avocado", "Banana"}));
    filter.SetActive(false);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Apple", "avocado", "Banana"}));
}

TEST_F(ControllerFilter, TheEditedRecordStays)
{
    dc->Filter().AddItem(nullptr, dc->GetItem(number), foLess, Variant(3), "3");
    dc->Filter().SetActive(true);
    // Edit works on the focused record, so the focus has to move to avocado first.
    dc->ChangeFocusedRecordIndex(1);
    dc->Edit();
    dc->SetEditValue(number, Variant(9), evsValue);
    dc->Refresh();
    // The open edit holds 9, which fails number < 3, yet the record keeps its row as long as it is
    // being edited.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Apple", "avocado"}));
    // A change of the criteria posts the edit first.
    dc->Filter().Root().SetBoolOperatorKind(fboOr);
    EXPECT_FALSE(dc->GetIsEditing());
    EXPECT_EQ(dc->GetValue(1, number).AsInteger(), 9);
    // With a single condition, the operator kind makes no difference to the result. Avocado leaves
    // because its posted value 9 is now tested like that of any other record.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Apple"}));
}

TEST_F(ControllerFilter, IncrementalFilterIgnoresCase)
{
    // The text is matched as a prefix: "AP" finds Apple and apricot but not avocado. The result is
    // the first matching record, or -1 when there is none.
    EXPECT_EQ(dc->SetIncrementalFilter(name, "AP"), 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Apple", "apricot"}));
    // Keeps the filtered item and replaces only the text; the result tells whether the text
    // changed, so the same "b" again gives false.
    EXPECT_TRUE(dc->ChangeIncrementalFilterText("b"));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Banana"}));
    EXPECT_FALSE(dc->ChangeIncrementalFilterText("b"));
    EXPECT_EQ(dc->SetIncrementalFilter(name, "kiwi"), -1);
    EXPECT_EQ(dc->GetRowCount(), 0);
    // A filter without matches stays on and shows no rows. Removing its item ends it and brings
    // back all four records; from here on name no longer stands for that column, so only the row
    // count is checked.
    dc->RemoveItem(dc->GetItem(name));
    EXPECT_FALSE(dc->IsIncrementalFilter());
    EXPECT_EQ(dc->GetRowCount(), 4);
}

TEST_F(ControllerFilter, IncrementalFilterAndTextSearchReadEveryKindOfText)
{
    // A column with stored texts is filtered by its texts, not its values.
    const int shown = dc->AddColumn(TcxIntegerValueType::Class());
    dc->ChangeTextStored(shown, true);
    const int wide = dc->AddColumn(TcxWideStringValueType::Class());
    const std::vector<std::string> shownTexts = {"one", "Two", "three", "ten"};
    // UTF-8 bytes for an accented E in both cases. The literals are split after the escapes
    // because a following "c" would be read as another hex digit. "eclipse" has a plain e and must
    // not match the accented prefix.
    const std::vector<std::string> wideTexts = {"\xC3\x89" "clair", "\xC3\xA9" "clat", "eclipse", "\xC3\x89" "cole"};
    for (int r = 0; r < 4; ++r) {
        // Values 0, 100, 200 and 300 differ from the stored texts on purpose: "1" would match the
        // value 100, but no text starts with it.
        dc->SetValue(r, shown, Variant(r * 100));
        dc->SetDisplayText(r, shown, shownTexts[static_cast<std::size_t>(r)]);
        dc->SetValue(r, wide, Variant(wideTexts[static_cast<std::size_t>(r)]));
    }
    struct Case {
        const char* what;
        int item;
        std::string text;
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases = {
        {"string", name, "A", {"Apple", "avocado", "apricot"}},
        {"integer", number, "3", {"Banana"}},
        {"stored text", shown, "t", {"avocado", "Banana", "apricot"}},
        {"stored text, not its value", shown, "1", {}},
        {"wide string, not ASCII", wide, "\xC3\xA9" "C", {"Apple", "avocado", "apricot"}},
    };
    // A filter-record handler may change the data, so its passes read
    // record by record: the same rows either way.
    for (const bool withHandler : {false, true}) {
        // The empty handler leaves accept as it came in, so it refuses nothing and only switches
        // the way the pass reads. The default event of the first round means no handler.
        dc->SetOnFilterRecord(withHandler ? TcxDataFilterRecordEvent::FromFunction([](TcxCustomDataController*, int, bool&) {})
                                          : TcxDataFilterRecordEvent());
        for (const auto& c : cases) {
            const int first = dc->SetIncrementalFilter(c.item, c.text);
            EXPECT_EQ(Names(), c.rows) << c.what << (withHandler ? " with a handler" : "");
            dc->ResetIncrementalFilter();
            // The text search must find the same record that the filter reported, -1 included. The
            // filter is reset first so that the search and the next case start with all records
            // shown.
            EXPECT_EQ(dc->FindRecordIndexByText(0, c.item, c.text, true, false, true), first) << c.what;
        }
    }
}

TEST(ControllerFilterLifetime, DestroyedWithItsIncrementalFilterOn)
{
    // Its fields go last and reset the filter: no refresh of a row engine
    // that is already gone.
    TestDataControllerPtr dc = MakeTestDataController();
    const int name = dc->AddColumn(TcxStringValueType::Class());
    dc->SetValue(dc->AppendRecord(), name, Variant("Apple"));
    EXPECT_EQ(dc->SetIncrementalFilter(name, "a"), 0);
    // No expectation follows: the test is that destruction runs to its end while the filter is
    // still on.
    dc.reset();
}

TEST_F(ControllerFilter, ValueListOfAnItem)
{
    dc->SetValue(0, number, Variant(3));
    dc->SetValue(1, number, Variant(1));
    dc->SetValue(2, number, Variant(3));
    dc->SetValue(3, number, Variant::Null());
    // Starts at -1, which is no item index, so the later check fails if the event never fires.
    int heard = -1;
    dc->Filter().OnGetValueList = TcxDataFilterGetValueListEvent::FromFunction(
        [&](TcxFilterCriteria*, int item, TcxDataFilterValueList*) { heard = item; });
    hostlib::ObjectPtr<TcxDataFilterValueList> list(dc->Filter().CreateValueList());
    list->Load(number);
    std::vector<std::string> texts;
    for (int i = 0; i < list->Count(); ++i) texts.push_back(list->Items(i).DisplayText);
    // Special entries stand before the value section.
    EXPECT_EQ(texts, (std::vector<std::string>{"(All)", "(Custom...)", "(Blanks)", "(NonBlanks)", "1", "3"}));
    EXPECT_EQ(heard, number);
    // The fixture's items sort by display text when asked with that default.
    EXPECT_TRUE(list->SortByDisplayText());
    list->Load(name);
    // Loading again replaces the earlier entries. No name is null, so the entries for blanks are
    // left out: four names plus "(All)" and "(Custom...)" make six.
    EXPECT_EQ(list->Count(), 6);
}

TEST_F(ControllerFilter, FurtherCriteriaNeverRefilter)
{
    TcxDataFilterCriteria* extra = dc->CreateFilter();
    EXPECT_TRUE(extra->IsInternal());
    extra->AddItem(nullptr, dc->GetItem(number), foEqual, Variant(2), "2");
    extra->SetActive(true);
    // The extra criteria are active and would pass only record 1, yet all four rows remain; they
    // answer only when DoFilterRecord is called.
    EXPECT_EQ(dc->GetRowCount(), 4);
    EXPECT_FALSE(extra->DoFilterRecord(0));
    EXPECT_TRUE(extra->DoFilterRecord(1));
    dc->RemoveItem(dc->GetItem(number));
    // Removing an item also removes the conditions that refer to it.
    EXPECT_TRUE(extra->IsEmpty());
    extra->Free();
    // Free takes the criteria out of the controller's list. The main Filter() is not counted
    // there, so the list ends up empty.
    EXPECT_EQ(dc->Filters().Count(), 0);
}

TEST_F(ControllerFilter, CriteriaTravelBetweenControllers)
{
    dc->Filter().AddItem(nullptr, dc->GetItem(name), foLike, Variant("a%"), "a%");
    dc->Filter().SetActive(true);
    auto other = MakeTestDataController();
    other->AddColumn(TcxStringValueType::Class());
    other->Assign(dc.get());
    // Item links travel by item ID; this controller's items have none.
    EXPECT_TRUE(other->Filter().Active());
    EXPECT_EQ(other->Filter().Root().Count(), 1);
    // The source keeps its own filter after the copy. Unlike the incremental filter, this foLike
    // respects case, so "a%" passes avocado and apricot but not Apple.
    EXPECT_EQ(Names(), (std::vector<std::string>{"avocado", "apricot"}));
}

namespace {
// Items are known by their index, so stored criteria find them again.
class IdentifiedController : public TestDataController {
public:
    // The ID is the item's position, so two controllers with the same columns in the same order
    // agree on it. An item of another controller gives -1.
    int GetItemID(hostlib::TObject* item) const override
    {
        for (int i = 0; i < GetItemCount(); ++i)
            if (GetItem(i) == item) return i;
        return -1;
    }
};

// Returns the saved bytes as a string, so that tests can search the stream for properties and
// compare two saves as a whole.
std::string Streamed(TcxFilterCriteria& criteria)
{
    hostlib::TMemoryStream stream;
    criteria.SaveToStream(stream);
    const std::vector<std::uint8_t>& bytes = stream.Bytes();
    return std::string(bytes.begin(), bytes.end());
}
} // namespace

TEST(ControllerFilterStream, CriteriaTravelAsAComponentWithTheirBinaryForm)
{
    auto source = hostlib::MakeObject<IdentifiedController>(static_cast<hostlib::TComponent*>(nullptr));
    auto target = hostlib::MakeObject<IdentifiedController>(static_cast<hostlib::TComponent*>(nullptr));
    for (auto* dc : {source.get(), target.get()}) {
        dc->AddColumn(TcxStringValueType::Class());
        dc->AddColumn(TcxIntegerValueType::Class());
    }
    TcxDataFilterCriteria& filter = source->Filter();
    filter.SetOptions({fcoCaseInsensitive});
    // Set before the conditions are added, so the "*" in "a*" is the wildcard of this filter.
    filter.SetPercentWildcard('*');
    filter.SetMaxValueListCount(3);
    filter.Root().SetBoolOperatorKind(fboNotOr);
    filter.AddItem(nullptr, source->GetItem(0), foLike, Variant("a*"), "a*");
    filter.AddItem(nullptr, source->GetItem(1), foGreater, Variant(1), "1");
    filter.SetActive(true);
    // The target's records: only the second passes the loaded criteria.
    for (int v : {0, 5}) {
        const int r = target->AppendRecord();
        target->SetValue(r, 0, Variant("b"));
        target->SetValue(r, 1, Variant(v));
    }
    const std::string text = Streamed(filter);
    EXPECT_NE(text.find("Filter.Active = True;"), std::string::npos) << text;
    EXPECT_NE(text.find("Filter.Options = [fcoCaseInsensitive];"), std::string::npos) << text;
    EXPECT_NE(text.find("Filter.PercentWildcard = \"*\";"), std::string::npos) << text;
    EXPECT_NE(text.find("Filter.Criteria = hex{"), std::string::npos) << text;
    EXPECT_EQ(text.find("UnderscoreWildcard"), std::string::npos) << text; // defaults are not written

    hostlib::TMemoryStream stream(std::vector<std::uint8_t>(text.begin(), text.end()));
    target->Filter().LoadFromStream(stream);
    TcxDataFilterCriteria& loaded = target->Filter();
    EXPECT_EQ(loaded.Options(), (TcxFilterCriteriaOptions{fcoCaseInsensitive}));
    EXPECT_EQ(loaded.PercentWildcard(), '*');
    EXPECT_EQ(loaded.MaxValueListCount(), 3);
    EXPECT_EQ(loaded.GetFilterText(), filter.GetFilterText());
    EXPECT_EQ(loaded.Root().BoolOperatorKind(), fboNotOr);
    EXPECT_TRUE(loaded.Active());
    // fboNotOr keeps a record that meets none of the conditions: "b" with 0 fails both and stays,
    // while "b" with 5 meets number > 1 and is dropped.
    EXPECT_EQ(target->GetRowCount(), 1);
    // Saving the loaded criteria must give the same text again, which also catches a setting lost
    // in loading that has no check of its own above.
    EXPECT_EQ(Streamed(loaded), text);
}

TEST(ControllerFilterStream, AnEmptyCriteriaWritesNoConditionsAndABrokenStreamIsRefused)
{
    auto dc = hostlib::MakeObject<IdentifiedController>(static_cast<hostlib::TComponent*>(nullptr));
    dc->AddColumn(TcxIntegerValueType::Class());
    EXPECT_EQ(Streamed(dc->Filter()).find("Criteria"), std::string::npos);
    // The inputs fail at different stages, among them criteria bytes that cannot be read, an
    // unknown property and a component of another class. Each must end in hostlib::Exception.
    for (const char* broken : {"", "_ : TFilterWrapper { Filter.Criteria = hex{FFFF}; }",
                               "_ : TFilterWrapper { Filter.Nothing = 1; }", "_ : TButton { }"}) {
        SCOPED_TRACE(broken);
        const std::string text = broken;
        hostlib::TMemoryStream stream(std::vector<std::uint8_t>(text.begin(), text.end()));
        EXPECT_THROW(dc->Filter().LoadFromStream(stream), hostlib::Exception);
    }
}
