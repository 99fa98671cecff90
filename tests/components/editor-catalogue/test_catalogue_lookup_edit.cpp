// The lookup editor over a grid of records: the list column, incremental
// search with tail completion and filtering, stepping with the list closed,
// text to key, the popup's preferred size, the change lock and the keys
// that belong to the popup.
#include "tests/components/editor-catalogue/lookup_fixture.h"
#include "tests/components/editors/room_around_editor.h"

#include <string>
#include <vector>

#include "platform/windows/winuser.h"

using namespace hostlib;
using editortest::ExpectBesideTheEditor;
using editortest::RestoreTheScreen;
using editortest::RoomAround;
using editortest::SetRoomAround;
using namespace lookuptest;

namespace {

// The position in this vector is the record's key, so "Beta" is key 3. "ABCdef" and "abcxyz" share
// their first three letters but for case, which makes the order of the records decide between
// them.
const std::vector<std::string> kNames{"zeta", "ABCdef", "abcxyz", "Beta", "gamma"};

TEST_F(LookupTest, DisplayColumnIsClampedIntoTheColumns)
{
    TTestLookupEdit* edit = NewEdit(kNames);
    TTestLookupProperties* p = edit->Props();
    p->Grid()->Columns()->Add();
    p->Grid()->Columns()->Add();
    struct Case {
        int set;
        int stored;
    };
    // With three columns the valid indexes are 0 to 2, so 7 is stored as 2 and -5 as 0. The last
    // case leaves 2 stored for the steps that follow.
    for (const Case c : {Case{1, 1}, Case{7, 2}, Case{-5, 0}, Case{2, 2}}) {
        p->SetDisplayColumnIndex(c.set);
        EXPECT_EQ(p->GetDisplayColumnIndex(), c.stored) << "set " << c.set;
    }
    // Columns removed under a stored index: the last column is the list.
    p->Grid()->Columns()->Delete(2);
    // The stored index is still 2 while a single column is left; GetListIndex fits it to what
    // exists at the time of the call.
    p->Grid()->Columns()->Delete(1);
    EXPECT_EQ(p->GetListIndex(), 0);
    p->Grid()->Columns()->Delete(0);
    EXPECT_EQ(p->GetListIndex(), -1) << "no columns: no list";
    std::string text = "a", tail;
    EXPECT_FALSE(edit->LookupData()->Locate(text, tail, false));
    EXPECT_TRUE(edit->LookupData()->IsEmpty());
}

TEST_F(LookupTest, TypedLettersTakeTheRecordsCaseAndCompleteItsTail)
{
    TTestLookupEdit* edit = NewEdit(kNames);
    struct Case {
        std::string typed, text, tail;
        int key;
    };
    // The search ignores case and takes the first matching record, so "a", "ab" and "abc" stop at
    // "ABCdef". "abcx" no longer fits that one and moves on to "abcxyz". Text and tail joined are
    // always the record's own text.
    for (const Case& c : {Case{"a", "A", "BCdef", 1}, Case{"ab", "AB", "Cdef", 1}, Case{"abc", "ABC", "def", 1},
                          Case{"abcx", "abcx", "yz", 2}, Case{"b", "B", "eta", 3}}) {
        std::string text = c.typed, tail;
        ASSERT_TRUE(edit->LookupData()->Locate(text, tail, false)) << c.typed;
        EXPECT_EQ(text, c.text) << c.typed;
        EXPECT_EQ(tail, c.tail) << c.typed;
        EXPECT_EQ(edit->LookupData()->GetCurrentKey().AsInteger(), c.key) << c.typed;
    }
    std::string text = "abq", tail;
    EXPECT_FALSE(edit->LookupData()->Locate(text, tail, false));
    // The last case left key 3 selected, so a failed search clears the selection rather than
    // leaving the old record behind.
    EXPECT_FALSE(edit->LookupData()->IsKeySelected());
}

TEST_F(LookupTest, TypingIntoTheEditorShowsTheCompletedTailSelected)
{
    TTestLookupEdit* edit = NewEdit(kNames);
    edit->SetFocus();
    Pump();
    Screen().TypeText("abc");
    Pump();
    EXPECT_EQ(edit->Text(), "ABCdef");
    // Three letters were typed and "def" was added as the selection from 3 to 6, so the next typed
    // letter replaces the guess instead of being put in front of it.
    EXPECT_EQ(edit->SelStart(), 3);
    EXPECT_EQ(edit->SelLength(), 3);
}

TEST_F(LookupTest, AFilterMissKeepsTheRowsUnlessTheTextIsFree)
{
    // Each style gets a fresh editor, so no filter or selection carries over from one to the next.
    for (const TcxEditDropDownListStyle style : {lsEditFixedList, lsFixedList, lsEditList}) {
        TTestLookupEdit* edit = NewEdit(kNames);
        edit->Props()->SetDropDownListStyle(style);
        TcxCustomDataController* controller = edit->Props()->Grid()->DataController();
        edit->LookupData()->DropDown();
        std::string text = "ab", tail;
        ASSERT_TRUE(edit->LookupData()->Locate(text, tail, false));
        EXPECT_EQ(controller->GetRowCount(), 2) << "filtered to the two ab- records";
        text = "abq";
        EXPECT_FALSE(edit->LookupData()->Locate(text, tail, false));
        EXPECT_FALSE(edit->LookupData()->IsKeySelected());
        // With the two fixed styles the miss leaves the rows of the last successful filter, the
        // two for "ab". With lsEditList, where a text outside the list is allowed, the filter is
        // applied even though nothing matches.
        EXPECT_EQ(controller->GetRowCount(), style == lsEditList ? 0 : 2) << "style " << style;
        edit->LookupData()->CloseUp();
        EXPECT_EQ(controller->GetRowCount(), 5) << "closing drops the filter";
        edit->Free();
    }
}

TEST_F(LookupTest, GoStepsThroughTheRecordsAndWrapsOnlyWhenCircular)
{
    TTestLookupEdit* edit = NewEdit(kNames);
    TcxCustomLookupEditLookupData* data = edit->LookupData();
    struct Case {
        int from;
        TcxEditLookupDataGoDirection direction;
        bool circular;
        int to;
    };
    // The five records have keys 0 to 4 in row order. Going past either end wraps round if
    // circular and stays put if not; a page down from 0 is held at the last record, 4.
    for (const Case c : {Case{4, egdNext, true, 0}, Case{4, egdNext, false, 4}, Case{0, egdPrev, true, 4},
                         Case{0, egdPrev, false, 0}, Case{2, egdNext, false, 3}, Case{3, egdBegin, false, 0},
                         Case{1, egdEnd, false, 4}, Case{0, egdPageDown, false, 4}}) {
        // Set anew for each case, so the steps do not depend on one another.
        data->SetCurrentKey(Variant(c.from));
        data->Go(c.direction, c.circular);
        EXPECT_EQ(data->GetCurrentKey().AsInteger(), c.to) << "from " << c.from << " dir " << c.direction;
        EXPECT_TRUE(data->IsKeySelected());
    }
}

TEST_F(LookupTest, TextToKeyKeepsTheCurrentKeyForItsOwnText)
{
    TTestLookupEdit* edit = NewEdit({"same", "other", "same"});
    TcxCustomLookupEditLookupData* data = edit->LookupData();
    // Key 2 is the second of two records named "same", so a plain search from the top would give 0
    // and change the value without the user having chosen anything.
    data->SetCurrentKey(Variant(2));
    Variant key;
    edit->PrepareEditValue(Variant(std::string("same")), key, true);
    EXPECT_EQ(key.AsInteger(), 2) << "record 0 has the same text, the key stays";
    // The text differs from the current record's, so it is searched for, without regard to case:
    // "OTHER" finds "other".
    edit->PrepareEditValue(Variant(std::string("OTHER")), key, true);
    EXPECT_EQ(key.AsInteger(), 1);
    edit->PrepareEditValue(Variant(std::string("nobody")), key, true);
    EXPECT_TRUE(key.IsNull()) << "an unknown text gives the null key";
}

TEST_F(LookupTest, EditValueShowsTheListTextOfItsRecord)
{
    TTestLookupEdit* edit = NewEdit(kNames);
    edit->SetEditValue(Variant(3));
    EXPECT_EQ(edit->Text(), "Beta");
    edit->SetEditValue(Variant::Null());
    EXPECT_EQ(edit->Text(), "");
}

TEST_F(LookupTest, PreferredSizeAsksForTheRowsThatExistAtLeastOne)
{
    TTestLookupEdit* edit = NewEdit({});
    TcxLookupGrid* grid = edit->Props()->Grid();
    // The list is empty here, yet the size asked for is that of one row, so an empty list still
    // opens as something visible.
    const int oneRow = grid->GetPopupHeight(1);
    EXPECT_EQ(edit->LookupData()->GetVisualAreaPreferredSize(500).cy, oneRow);
    edit->Props()->Fill(kNames);
    EXPECT_EQ(edit->LookupData()->GetVisualAreaPreferredSize(500).cy, grid->GetPopupHeight(5));
    // The height follows the smaller of the two counts: five records with at most three rows give
    // three.
    edit->Props()->SetDropDownRows(3);
    EXPECT_EQ(edit->LookupData()->GetVisualAreaPreferredSize(500).cy, grid->GetPopupHeight(3));
}

TEST_F(LookupTest, GridDataChangesRefreshEditorsUnlessLocked)
{
    TTestLookupEdit* edit = NewEdit(kNames);
    edit->SetEditValue(Variant(3));
    TcxCustomDataController* controller = edit->Props()->Grid()->DataController();
    // Two separate locks are tried. This one sits on the lookup data and keeps the editor from
    // following the grid; the one further down sits on the properties and holds back the
    // notification itself.
    edit->LookupData()->DisableChanging();
    controller->SetValue(3, 0, Variant(std::string("Bravo")));
    EXPECT_EQ(edit->Text(), "Beta") << "locked: no refresh";
    edit->LookupData()->EnableChanging();
    // A second change is made after unlocking, and it is this one that brings the text up to date;
    // the check does not count on EnableChanging refreshing by itself.
    controller->SetValue(3, 0, Variant(std::string("Bravissimo")));
    EXPECT_EQ(edit->Text(), "Bravissimo");
    edit->Props()->LockDataChanged();
    controller->SetValue(3, 0, Variant(std::string("Brio")));
    EXPECT_EQ(edit->Text(), "Bravissimo") << "postponed while the notification is locked";
    // Releases the lock taken above, so that the counts are even before the editor is torn down.
    edit->Props()->UnlockDataChanged();
}

TEST_F(LookupTest, PopupKeys)
{
    TTestLookupEdit* edit = NewEdit(kNames);
    struct Case {
        WORD key;
        TShiftState shift;
        bool popup;
    };
    // Home and End go to the list just with Ctrl, since on their own they move the caret in the
    // text. Down with Alt is not a list key either, although Down alone is.
    for (const Case& c : {Case{VK_PRIOR, {}, true}, Case{VK_NEXT, {}, true}, Case{VK_UP, {}, true},
                          Case{VK_DOWN, {}, true}, Case{VK_DOWN, {ssAlt}, false}, Case{VK_HOME, {}, false},
                          Case{VK_HOME, {ssCtrl}, true}, Case{VK_END, {ssCtrl}, true}, Case{VK_END, {}, false},
                          Case{VK_LEFT, {}, false}, Case{VK_RETURN, {}, false}})
        EXPECT_EQ(edit->Props()->IsPopupKey(c.key, c.shift), c.popup) << "key " << c.key;
}

TEST_F(LookupTest, ClosedEditorStepsWithArrowKeys)
{
    TTestLookupEdit* edit = NewEdit(kNames);
    edit->SetEditValue(Variant(1));
    edit->SetFocus();
    Pump();
    // The list is closed, so the arrows change the value directly: from key 1 down to 2, then up
    // twice through 1 to 0, "zeta".
    Key(VK_DOWN);
    Pump();
    EXPECT_EQ(edit->Text(), "abcxyz");
    Key(VK_UP);
    Key(VK_UP);
    Pump();
    EXPECT_EQ(edit->Text(), "zeta");
}


// A lookup editor near the bottom or the top of the screen, asking for more
// rows than the screen holds, or keeping a height stored from a resize that
// is more than the room: its grid drops to the side with more room, lies on
// the screen there without covering the editor, shows whole rows with the
// scroll bar beside the columns, and its last row is reached by the wheel
// and the keyboard.
TEST_F(LookupTest, TheGridFitsTheScreenInWholeRowsOnTheSideItDropsTo)
{
    // One layout: what the list asks for, the room on each side, and the expected result. For the
    // editor near the bottom, 8 rows are asked with 5 free above and 2 below, so the grid goes
    // above and shows 5. Where all the rows fit below, that side is used.
    struct Case {
        const char* what;
        int items, dropDownRows;
        int rowsAbove, rowsBelow;  // whole rows of room, and half a row more
        bool above;
        int shown;
        int storedHeight = 0;  // a sizeable popup's height kept from a resize
        bool besideATallerMonitor = false;
    } cases[] = {
        {"room for every row below", 20, 8, 2, 10, false, 8},
        {"an editor near the bottom", 20, 8, 5, 2, true, 5},
        {"an editor near the top", 20, 8, 1, 6, false, 6},
        {"more rows asked than the screen holds", 100, 100, 10, 12, false, 12},
        {"a stored height above the room", 40, 8, 9, 3, true, 9, 2000},
        {"an editor on a monitor shorter than the one beside it", 20, 8, 1, 3, false, 3, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> texts;
        for (int i = 0; i < c.items; ++i)
            texts.push_back("Process " + std::to_string(i));
        TTestLookupEdit* edit = NewEdit(texts);
        edit->SetTop(240);
        TTestLookupProperties* properties = edit->Props();
        properties->SetDropDownRows(c.dropDownRows);
        properties->SetDropDownAutoSize(true);
        // A stored height takes the place of the row count: 2000 pixels ask for more than the
        // room, so 9 rows are shown although DropDownRows is 8.
        if (c.storedHeight > 0) {
            properties->SetPopupSizeable(true);
            properties->SetDropDownHeight(c.storedHeight);
        }
        edit->SetFocus();
        Pump();
        // The popup's frame, as the editor sets it up.
        Key(VK_F4);
        Pump();
        ASSERT_TRUE(edit->DroppedDown());
        // This first opening serves just to measure the frame. The list is closed again before the
        // room is set, so that the second opening has to work out its place afresh.
        const RECT extent = edit->PopupWindow()->ViewInfo()->GetBorderExtent();
        Key(VK_ESCAPE);
        Pump();
        TcxLookupGrid* grid = properties->Grid();
        const int header = grid->GetPopupHeight(0);
        const int h = grid->GetPopupHeight(1) - header;
        // Everything in the popup's height that is not a row. SetRoomAround needs it to leave
        // space for exactly the stated number of rows on each side.
        const int frame = extent.top + extent.bottom + header;
        const RoomAround room = SetRoomAround(edit, frame, h, c.rowsAbove, c.rowsBelow, c.besideATallerMonitor);
        Key(VK_F4);
        Pump();
        ASSERT_TRUE(edit->DroppedDown());
        ExpectBesideTheEditor(edit->PopupWindow()->Handle(), room, c.above);
        EXPECT_EQ(grid->ClientHeight(), header + c.shown * h) << "whole rows";
        EXPECT_EQ(grid->ViewInfo()->FullyVisibleRowCount, c.shown);
        // The bar's width has to be added to the popup; taking it from the columns would make the
        // client area narrower than they ask for.
        EXPECT_GE(grid->ClientWidth(), properties->GetLookupGridVisualAreaPreferredWidth())
            << "the columns keep their width beside the bar";

        // The top row when the list is scrolled to its end: with 20 items and 8 shown, rows 12 to
        // 19 are visible.
        const int last = c.items - c.shown;
        const POINT middle = grid->ClientToScreen(POINT{grid->ClientWidth() / 2, grid->ClientHeight() / 2});
        // One notch per item is more than the scrolling needs, so this also shows that surplus
        // notches do not push the grid beyond its end.
        for (int i = 0; i < c.items; ++i)
            Screen().Wheel(middle, -WHEEL_DELTA);
        Pump();
        EXPECT_EQ(grid->TopRowIndex(), last) << "by the wheel";
        // Back to the start, so that the result below is the keyboard's work and not left over
        // from the wheel.
        grid->SetTopRowIndex(0);
        Pump();
        for (int i = 0; i < c.items; ++i)
            Key(VK_NEXT);
        Pump();
        EXPECT_EQ(grid->FocusedRowIndex(), c.items - 1) << "by the keyboard";
        EXPECT_EQ(grid->TopRowIndex(), last);
        Key(VK_ESCAPE);
        Pump();
        EXPECT_FALSE(edit->DroppedDown());
        // The screen was changed for this case, so it is put back before the next editor is made
        // and measured.
        RestoreTheScreen();
        edit->Free();
        Pump();
    }
}

}  // namespace
