// The lookup combo box over an in-memory list data set: key to text and
// back, the grid-mode cache of texts, pick mode, the null key of two key
// fields, list fields rebuilt without a change, the locks kept paired when
// grid mode is switched off, the record-number scroll bar, list columns
// aligned as their fields ask, a closed or freed list, and the kind found
// by its properties class.
#include "tests/components/editor-catalogue/lookup_fixture.h"

#include "components/editor-catalogue/cxDBLookupComboBox.h"
#include "platform/hostlib/data/memdataset.h"
#include "platform/system/scope_guard.h"

using namespace hostlib;
using namespace lookuptest;

namespace {

// Shared list for the tests below: ids run from 10 to 14 and "group" is i % 2, so "Idle" (i = 3)
// is id 13 in group 1. The position, the id and the group of a record all differ in most rows,
// which keeps a mixed-up field from passing unnoticed.
struct LookupComboBoxTest : LookupTest {
    void SetUp() override
    {
        LookupTest::SetUp();
        list->FieldDefs().Add("id", ftInteger);
        list->FieldDefs().Add("group", ftInteger);
        list->FieldDefs().Add("name", ftString, 20);
        list->Open();
        const char* names[] = {"Normal", "High", "Low", "Idle", "Realtime"};
        for (int i = 0; i < 5; ++i)
            list->AppendRecord({Variant(10 + i), Variant(i % 2), Variant(std::string(names[i]))});
        source->SetDataSet(list.get());
    }
    // The form goes first, while the list and its source still exist, because those are members
    // and outlive TearDown. The pointer is nulled so that the base TearDown does not meet a freed
    // form.
    void TearDown() override
    {
        if (form)
            form->Free();
        form = nullptr;
        LookupTest::TearDown();
    }
    // Builds a combo wired to the fixture's source. Several key fields can be passed, parted by
    // semicolons, while the text always comes from "name". The final Pump lets pending messages
    // run, so a test starts from a settled editor.
    TcxLookupComboBox* NewCombo(const std::string& keys = "id")
    {
        auto* edit = CreateObject<TcxLookupComboBox>(form);
        edit->SetBounds(20, 20, 200, 21);
        edit->SetParent(form);
        TcxLookupComboBoxProperties* p = edit->Properties();
        p->SetListSource(source.get());
        p->SetKeyFieldNames(keys);
        p->SetListFieldNames("name");
        Pump();
        return edit;
    }

    // Members are destroyed in reverse order, so keep the list above the source: the source, which
    // refers to the list, then goes first.
    ObjectPtr<TMemDataSet> list = MakeObject<TMemDataSet>(nullptr);
    ObjectPtr<TDataSource> source = MakeObject<TDataSource>(nullptr);
};

TEST_F(LookupComboBoxTest, KeyAndTextBothWays)
{
    TcxLookupComboBox* edit = NewCombo();
    struct Case {
        int key;
        std::string text;
    };
    // The keys are not in row order (third, first and fifth record), so each lookup has to search
    // and cannot succeed by stepping on from the record before.
    for (const Case& c : {Case{12, "Low"}, Case{10, "Normal"}, Case{14, "Realtime"}}) {
        edit->SetEditValue(Variant(c.key));
        EXPECT_EQ(edit->Text(), c.text);
        Variant key;
        // Clearing the value makes the text search start without a current key. Otherwise the key
        // set two lines up could be handed back without any search.
        edit->SetEditValue(Variant::Null());
        edit->PrepareEditValue(Variant(c.text), key, true);
        EXPECT_EQ(key.AsInteger(), c.key) << c.text;
    }
    Variant key;
    // Unknown input is treated differently in each direction: an unknown text turns into a null
    // key, while an unknown key is accepted as a value and shows an empty text.
    edit->PrepareEditValue(Variant(std::string("nobody")), key, true);
    EXPECT_TRUE(key.IsNull());
    edit->SetEditValue(Variant(99));
    EXPECT_EQ(edit->Text(), "") << "an unknown key shows nothing";
}

TEST_F(LookupComboBoxTest, GridModeCachesTextsMissesIncludedUntilAChange)
{
    TcxLookupComboBox* edit = NewCombo();
    TcxLookupComboBoxProperties* p = edit->Properties();
    p->SetGridMode(true);
    ASSERT_TRUE(p->Grid()->DataController()->IsGridMode());
    // Taken as a base because setting up the editor may already have cached something; the checks
    // below count from here.
    const int before = p->LookupList()->Count();
    // Two different keys are asked, one found and one not, and each adds one entry, hence before +
    // 2.
    EXPECT_EQ(p->GetDisplayLookupText(Variant(13)), "Idle");
    EXPECT_EQ(p->GetDisplayLookupText(Variant(20)), "") << "unknown";
    EXPECT_EQ(p->LookupList()->Count(), before + 2) << "the miss is kept too";
    int index = 0;
    ASSERT_TRUE(p->LookupList()->Find(Variant(20), index));
    EXPECT_EQ(p->LookupList()->Items(index).DisplayText, "");
    EXPECT_EQ(p->GetDisplayLookupText(Variant(20)), "");
    EXPECT_EQ(p->LookupList()->Count(), before + 2) << "answered from the cache";
    // Key 20 now exists, but the cache still holds an empty text for it. Were the entry kept, the
    // lookup below would go on answering "" and never show "Late".
    list->AppendRecord({Variant(20), Variant(0), Variant(std::string("Late"))});
    EXPECT_FALSE(p->LookupList()->Find(Variant(20), index)) << "a change of the list empties the cache";
    EXPECT_EQ(p->GetDisplayLookupText(Variant(20)), "Late");
    // The lookup just above has put key 20 back in the cache, so its absence after these two calls
    // shows that a change of the properties empties the cache too, not just a change of the data.
    p->SetDropDownRows(5);
    p->Changed();
    EXPECT_FALSE(p->LookupList()->Find(Variant(20), index));
}

TEST_F(LookupComboBoxTest, PickModeTakesTheTextAsValue)
{
    // The key field and the list field are both "name", and that equality is what puts the
    // properties into pick mode.
    TcxLookupComboBox* edit = NewCombo("name");
    TcxLookupComboBoxProperties* p = edit->Properties();
    EXPECT_TRUE(p->IsPickMode());
    EXPECT_EQ(p->GetEditValueSource(false), evsText);
    Variant value;
    // No record is called "anything". Outside pick mode such a text would give a null key, as
    // "nobody" does in KeyAndTextBothWays; here it comes back as the value itself.
    edit->PrepareEditValue(Variant(std::string("anything")), value, true);
    EXPECT_EQ(VarToStr(value), "anything");
    // Pick mode follows the field names at once: with "id" as key and "name" as text the two
    // differ again.
    p->SetKeyFieldNames("id");
    EXPECT_FALSE(p->IsPickMode());
}

TEST_F(LookupComboBoxTest, TwoKeyFieldsGiveAnArrayKey)
{
    TcxLookupComboBox* edit = NewCombo("id;group");
    // With several key fields the null key is an array holding one null per field, not a plain
    // null, so a bare IsNull test on the whole value is not the right question for it.
    const Variant null = edit->Properties()->GetNullKey();
    ASSERT_TRUE(null.IsArray());
    // Counting from low to high bound gives the number of elements whatever the lower bound is: 1
    // - 0 + 1 = 2 for a zero-based array.
    EXPECT_EQ(VarArrayHighBound(null, 1) - VarArrayLowBound(null, 1) + 1, 2);
    EXPECT_TRUE(null[0].IsNull());
    EXPECT_TRUE(null[1].IsNull());
    Variant key;
    // "Idle" was appended with i = 3, so its key is {10 + 3, 3 % 2} = {13, 1}, in the order in
    // which the key fields were named.
    edit->PrepareEditValue(Variant(std::string("Idle")), key, true);
    ASSERT_TRUE(key.IsArray());
    EXPECT_EQ(key[0].AsInteger(), 13);
    EXPECT_EQ(key[1].AsInteger(), 1);
    edit->SetEditValue(key);
    EXPECT_EQ(edit->Text(), "Idle");
}

TEST_F(LookupComboBoxTest, SameListFieldNamesRebuildWithoutChanged)
{
    TcxLookupComboBox* edit = NewCombo();
    TcxLookupComboBoxProperties* p = edit->Properties();
    int changes = 0;
    p->ChangeNotification = TNotifyEvent::FromFunction([&](TObject*) { ++changes; });
    // Items of a collection are numbered as they are made: a rebuilt
    // column has a new number (its address may well be the old one's).
    const int before = p->ListColumns()->Items(0)->ID();
    p->SetListFieldNames("name");
    // Setting the same names again rebuilds the column yet reports nothing, so listeners cannot
    // rely on the notification to learn that a column object was replaced.
    EXPECT_EQ(changes, 0);
    ASSERT_EQ(p->ListColumns()->Count(), 1);
    EXPECT_GT(p->ListColumns()->Items(0)->ID(), before) << "rebuilt";
    p->SetListFieldNames("name;id");
    // Two fields instead of one is a real change and is reported once, not once per column.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(p->ListFieldNames(), "name;id");
}

// The first lock is taken in grid mode and the second outside it, and both are released outside
// it. The release therefore has to undo what was locked when the lock was taken, not what the mode
// would call for at the time of the release; otherwise the controller would stay locked.
TEST_F(LookupComboBoxTest, LocksStayPairedWhenGridModeIsSwitchedOff)
{
    TcxLookupComboBox* edit = NewCombo();
    TcxLookupComboBoxProperties* p = edit->Properties();
    TcxDBDataController* controller = p->Grid()->DBDataController();
    p->SetGridMode(true);
    p->LockDataChanged();
    p->SetGridMode(false);
    p->LockDataChanged();
    p->UnlockDataChanged();
    p->UnlockDataChanged();
    EXPECT_FALSE(controller->DataChangedNotifyLocked());
    // The grid-mode notification is free again: a locate moves the rows.
    p->SetGridMode(true);
    p->LockDataChanged();
    p->UnlockDataChanged();
    EXPECT_EQ(p->GetDisplayLookupText(Variant(11)), "High");
}

// Dropping the list comes before the search, so Locate narrows the rows as well as finding one. Of
// the five names just "Low" starts with "l", which leaves one row, and closing brings all five
// back.
TEST_F(LookupComboBoxTest, IncrementalFilteringOverTheListDataSet)
{
    TcxLookupComboBox* edit = NewCombo();
    TcxCustomDataController* controller = edit->Properties()->Grid()->DataController();
    edit->LookupData()->DropDown();
    std::string text = "l", tail;
    ASSERT_TRUE(edit->LookupData()->Locate(text, tail, false));
    // Locate changes both strings: the typed part takes the record's letter case and the tail
    // receives the rest, so "l" becomes "L" and "ow".
    EXPECT_EQ(text + tail, "Low");
    EXPECT_EQ(controller->GetRowCount(), 1);
    EXPECT_EQ(edit->LookupData()->GetCurrentKey().AsInteger(), 12);
    edit->LookupData()->CloseUp();
    EXPECT_EQ(controller->GetRowCount(), 5);
}

// The combo reacts to the list while a record is being appended. The count of 5 + 1 = 6 shows that
// this reaction did not disturb the append, and the unchanged text shows that the editor kept its
// own key.
TEST_F(LookupComboBoxTest, AppendingToTheListWhileShownKeepsTheNewRecord)
{
    TcxLookupComboBox* edit = NewCombo();
    edit->Properties()->SetGridMode(true);
    edit->SetEditValue(Variant(11));
    list->AppendRecord({Variant(30), Variant(0), Variant(std::string("Late"))});
    EXPECT_EQ(list->RecordCount(), 6);
    EXPECT_EQ(edit->Properties()->GetDisplayLookupText(Variant(30)), "Late");
    EXPECT_EQ(edit->Text(), "High");
}

TEST_F(LookupComboBoxTest, InGridModeTheScrollBarFollowsTheRecordNumber)
{
    // Together with the fixture's five records this makes 30, far more than the six rows asked for
    // below, so there is something to scroll.
    for (int i = 0; i < 25; ++i)
        list->AppendRecord({Variant(100 + i), Variant(0), Variant("More" + std::to_string(i))});
    TcxLookupComboBox* edit = NewCombo();
    TcxLookupComboBoxProperties* p = edit->Properties();
    p->SetGridMode(true);
    p->SetDropDownRows(6);
    list->First();
    edit->SetFocus();
    edit->DropDown();
    Pump();
    ASSERT_TRUE(edit->DroppedDown());
    TcxLookupDBGrid* grid = p->Grid();
    grid->UpdateScrollBars();
    const int page = grid->ViewInfo()->FullyVisibleRowCount;
    ASSERT_GT(page, 1);
    // A scroll bar can be moved as far as Max - PageSize + 1. For the last of 30 records to be
    // position 29, Max has to be 29 + page - 1; with a page of 6 that is 34, and 34 - 6 + 1 = 29.
    EXPECT_EQ(grid->VScrollBar()->Max(), 30 + page - 2);
    EXPECT_EQ(grid->VScrollBar()->PageSize(), page);
    // Positions count from 0 and record numbers from 1, hence the - 1 here and below.
    EXPECT_EQ(grid->VScrollBar()->Position(), list->RecNo() - 1);
    struct Case {
        TScrollCode code;
        int position;
        int recNo;
    };
    const int start = list->RecNo();
    // The cases run on from one another. A line down and a line up return to the start, scPosition
    // 19 goes to record 20, and scTrack 3 moves nothing, so the record stays 20 while the thumb is
    // being dragged.
    for (const Case c : {Case{scLineDown, 0, start + 1}, Case{scLineUp, 0, start}, Case{scPosition, 19, 20},
                         Case{scTrack, 3, 20}}) {
        int position = c.position;
        grid->Scroll(sbVertical, c.code, position);
        EXPECT_EQ(list->RecNo(), c.recNo) << int(c.code);
        // Scroll takes the position by reference and writes back where the data set really is:
        // after scTrack the 3 passed in comes back as 19.
        EXPECT_EQ(position, list->RecNo() - 1);
    }
    int position = 0;
    grid->Scroll(sbVertical, scPageDown, position);
    // A lower bound, since the exact length of a page step is left open: from record 20 with a
    // page of 6, record 25 or later will do.
    EXPECT_GE(list->RecNo(), 20 + page - 1) << "a page on";
    EXPECT_EQ(position, list->RecNo() - 1);
    p->SetGridMode(false);
    grid->UpdateScrollBars();
    // Outside grid mode the bar counts the controller's rows and Max is simply the last row's
    // index, 29 for 30 rows, without the page added.
    EXPECT_EQ(grid->VScrollBar()->Max(), grid->DataController()->GetRowCount() - 1) << "rows again";
}

TEST_F(LookupComboBoxTest, ListColumnsAlignTheirCellsAsTheirFieldsAsk)
{
    ObjectPtr<TMemDataSet> loads = MakeObject<TMemDataSet>(nullptr);
    loads->FieldDefs().Add("name", ftString, 10);
    loads->FieldDefs().Add("load", ftFloat);
    loads->Open();
    loads->FieldByName("name")->SetAlignment(taCenter);
    loads->AppendRecord({Variant(std::string("Normal")), Variant(1.5)});
    loads->AppendRecord({Variant(std::string("High")), Variant(12.25)});
    ObjectPtr<TDataSource> loadsSource = MakeObject<TDataSource>(nullptr);
    loadsSource->SetDataSet(loads.get());
    auto* edit = CreateObject<TcxLookupComboBox>(form);
    // Declared after the data set and its source, so it runs before they are destroyed, also when
    // an ASSERT leaves the test early.
    quelvo::sys::ScopeGuard freeEdit([edit] { edit->Free(); });
    edit->SetBounds(20, 20, 200, 21);
    UseFixedFace(edit->Style()->Font());
    edit->SetParent(form);
    TcxLookupComboBoxProperties* p = edit->Properties();
    p->SetListSource(loadsSource.get());
    p->SetKeyFieldNames("name");
    p->SetListFieldNames("name;load");
    p->ListColumns()->Items(0)->SetWidth(100);
    p->ListColumns()->Items(1)->SetWidth(100);
    // "High" is the second record. This keeps the focus off row 0, whose text is then painted in
    // clWindowText, the colour the scan below looks for.
    edit->SetEditValue(Variant(std::string("High")));
    edit->SetFocus();
    edit->DropDown();
    Pump();
    ASSERT_TRUE(edit->DroppedDown());
    TcxLookupDBGrid* grid = p->Grid();

    // Blank pixels left and right of the ink in a cell of the first row,
    // which is not the focused one.
    const auto margins = [&](int column) {
        const RECT cell = grid->ViewInfo()->Rows.FindByRowIndex(0)->Items(column)->ContentBounds;
        int first = -1, last = -1;
        for (int x = cell.left; x < cell.right; ++x)
            for (int y = cell.top; y < cell.bottom; ++y)
                if (Pixel(grid, x, y) == Rgb(clWindowText)) {
                    // Columns are scanned from left to right, so the first hit is kept and the
                    // last one is overwritten until the scan ends. With no ink at all both stay
                    // -1, which fails the checks on the left margins.
                    first = first < 0 ? x - cell.left : first;
                    last = x - cell.left;
                }
        // In a cell 100 wide with its last ink at 95, the right margin is 100 - 1 - 95 = 4 blank
        // pixels.
        return std::pair{first, cell.right - cell.left - 1 - last};
    };
    const auto [loadLeft, loadRight] = margins(1);
    EXPECT_LT(loadRight, 6) << "a number field's cells are right-aligned";
    EXPECT_GT(loadLeft, 40);
    const auto [nameLeft, nameRight] = margins(0);
    EXPECT_GT(nameLeft, 10) << "centred as the name field asks";
    EXPECT_NEAR(nameLeft, nameRight, 4);
    auto* provider = As<TcxCustomDBEditDefaultValuesProvider>(p->ListColumns()->Items(1)->DefaultValuesProvider());
    // A provider of another class gives a null pointer here, so the check fails cleanly instead of
    // calling through it.
    EXPECT_EQ(provider ? provider->Field() : nullptr, loads->FieldByName("load")) << "a column's cells see their field";
    edit->CloseUp(false);
    Pump();
}

TEST_F(LookupComboBoxTest, ClosingTheListEmptiesTheOpenDropDownAndFreeingItsSourceIsHarmless)
{
    TcxLookupComboBox* edit = NewCombo();
    UseFixedFace(edit->Style()->Font());
    edit->SetEditValue(Variant(12));
    edit->SetFocus();
    edit->DropDown();
    Pump();
    ASSERT_TRUE(edit->DroppedDown());
    TcxLookupDBGrid* grid = edit->Properties()->Grid();
    ASSERT_GT(grid->ViewInfo()->VisibleRowCount, 0);
    // Copied by value, because once the list is closed there is no first row left to ask, and the
    // same patch of the screen has to be examined again.
    const RECT firstRow = grid->ViewInfo()->Rows.FindByRowIndex(0)->Bounds;
    const auto ink = [&] {
        int count = 0;
        for (int y = firstRow.top; y < firstRow.bottom; ++y)
            for (int x = firstRow.left; x < firstRow.right; ++x)
                count += Pixel(grid, x, y) == Rgb(clWindowText);
        return count;
    };
    // Shows that the count does see the text. Without it, the count of zero after closing would
    // prove nothing.
    ASSERT_GT(ink(), 20) << "\"Normal\" is shown";
    list->Close();
    Pump();
    EXPECT_EQ(grid->DataController()->GetRowCount(), 0);
    EXPECT_EQ(grid->ViewInfo()->VisibleRowCount, 0);
    EXPECT_EQ(ink(), 0) << "no row is left on screen";
    list->Open();
    Pump();
    // Closing the data set did not discard its records, so reopening it fills the grid again
    // without appending them anew.
    EXPECT_EQ(grid->DataController()->GetRowCount(), 5);
    EXPECT_GT(ink(), 20);
    edit->CloseUp(false);
    Pump();
    // The messages are pumped inside the check so that a delayed reaction to the lost source
    // counts as well. The list itself is still open, yet the grid ends up with no rows, because it
    // reached the list through the source.
    EXPECT_NO_THROW({
        source.reset();
        Pump();
    });
    EXPECT_EQ(grid->DataController()->GetRowCount(), 0);
}

TEST_F(LookupComboBoxTest, KindIsFoundByItsPropertiesClassName)
{
    EXPECT_EQ(GetRegisteredEditProperties()->FindByClassName("TcxLookupComboBoxProperties"),
              TcxLookupComboBoxProperties::StaticClass());
    // Made without an editor or an owner: the grid and the defaults have to exist on the bare
    // properties object.
    ObjectPtr<TcxLookupComboBoxProperties> p = MakeObject<TcxLookupComboBoxProperties>(nullptr);
    EXPECT_EQ(p->GetContainerClass(), TcxLookupComboBox::StaticClass());
    EXPECT_EQ(p->DropDownListStyle(), lsEditFixedList);
    EXPECT_TRUE(p->Grid()->IsPopupControl());
}

}  // namespace
