// The combo box on the headless display, as the configurator's process and
// rule lists use it in place: keys, typing and the mouse over the list,
// what each posts, the list's size from its rows and the screen room,
// double-click stepping, the owner-drawn face, and what the screen shows.
#include "tests/components/editors/editor_form_fixture.h"
#include "tests/components/editors/room_around_editor.h"

#include <algorithm>
#include <string>
#include <vector>

#include "components/editors/cxComboBox.h"
#include "components/editors/cxEditInplaceList.h"
#include "components/foundation/cxContainerPopup.h"

using namespace hostlib;
using editortest::ExpectBesideTheEditor;
using editortest::RestoreTheScreen;
using editortest::RoomAround;
using editortest::SetRoomAround;
using namespace visualtest;

namespace {

// "<prefix> 0", "<prefix> 1" and so on: count items, each as wide as its number.
std::vector<std::string> Numbered(const std::string& prefix, int count)
{
    std::vector<std::string> items;
    for (int i = 0; i < count; ++i)
        items.push_back(prefix + " " + std::to_string(i));
    return items;
}

// Rows count from 0, and the tests lean on the order: Low is 0, Normal 2, Above Normal 3, High 4
// and Realtime 5.
const std::vector<std::string> kPriorities{"Low", "Below Normal", "Normal", "Above Normal", "High", "Realtime"};
// Nine entries, with Ignore at row 1, Force Low at 2 and Force High at 3.
const std::vector<std::string> kRules{"",
                                      "Ignore",
                                      "Force Low",
                                      "Force High",
                                      "Force Normal",
                                      "Force Below Normal",
                                      "Force Above Normal",
                                      "Force Realtime",
                                      "Force Kill"};

// Plays the list control's editing controller around one combo cell.
struct ComboCell {
    ObjectPtr<TcxInplaceEditList> list = MakeObject<TcxInplaceEditList>();
    ObjectPtr<TcxComboBoxProperties> column = MakeObject<TcxComboBoxProperties>(nullptr);
    // Null until Place has run. Value and List go through it, so Place must come first.
    TcxComboBox* edit = nullptr;
    // Starts null and is handed to Activate. The cell owns what it holds afterwards, and deleting
    // a null pointer does nothing.
    TcxCustomEditData* data = nullptr;
    std::vector<WORD> afterKeys;
    std::vector<std::string> posted;

    // The fixed list style is a starting point: a test that wants another style sets it on the
    // column before calling Place.
    ComboCell(const std::vector<std::string>& items)
    {
        for (const std::string& item : items)
            column->Items()->Add(item);
        column->SetDropDownListStyle(lsFixedList);
        column->SetImmediatePost(true);
    }
    // The destructor's body runs before the members are destroyed, so the edit data goes while the
    // list and the column still exist.
    ~ComboCell() { delete data; }
    // The handlers are attached before the value is set, and activation comes last, as when a cell
    // enters editing. The tests compare posted with exact lists, so they also rely on setting the
    // starting value posting nothing.
    TcxComboBox* Place(TWinControl* parent, const RECT& cell, const std::string& value)
    {
        edit = static_cast<TcxComboBox*>(list->GetEdit(column.get()));
        edit->SetParent(parent);
        edit->SetBoundsRect(cell);
        // Both handlers capture this, so a ComboCell must stay where it was built for as long as
        // its editor can raise events.
        edit->OnAfterKeyDown =
            TcxEditKeyEvent::FromFunction([this](TObject*, WORD& key, TShiftState) { afterKeys.push_back(key); });
        edit->OnPostEditValue =
            TNotifyEvent::FromFunction([this](TObject*) { posted.push_back(VarToStr(edit->EditValue())); });
        edit->SetEditValue(Variant(value));
        edit->Activate(data);
        return edit;
    }
    std::string Value() const { return VarToStr(edit->EditValue()); }
    TcxComboBoxListBox* List() const { return edit->ComboLookupData()->ComboList(); }
};

// The helpers put one cell at a fixed place on the form and pump the queue after each action, so a
// test can check the result on its next line.
struct ComboBoxTest : editortest::DropDownFormTest {
    // The configurator's priority column.
    TcxComboBox* Priority(ComboCell& cell, const std::string& value = "Normal")
    {
        // On top of the cell's defaults, this column updates the text at once and posts the
        // popup's value on Tab, which the keyboard test below checks.
        cell.column->SetImmediateUpdateText(true);
        cell.column->SetPostPopupValueOnTab(true);
        TcxComboBox* edit = cell.Place(form, RECT{20, 40, 180, 62}, value);
        Pump();
        return edit;
    }
    // The configurator's rule column.
    TcxComboBox* Rule(ComboCell& cell, const std::string& value = "Ignore")
    {
        // Twelve rows are allowed for nine rules, so the list opens at its full height without
        // scrolling.
        cell.column->SetDropDownRows(12);
        TcxComboBox* edit = cell.Place(form, RECT{20, 40, 220, 62}, value);
        Pump();
        return edit;
    }
    // A box of the priorities in the given list style, on the form itself.
    TcxComboBox* AddPriorityBox(TcxEditDropDownListStyle style)
    {
        auto* edit = Add<TcxComboBox>(form, "Combo", 20, 100, 160, 22);
        for (const std::string& item : kPriorities)
            edit->Properties()->Items()->Add(item);
        edit->Properties()->SetDropDownListStyle(style);
        return edit;
    }
    // A modifier of 0 means a plain key press; otherwise the modifier, such as VK_MENU for Alt,
    // goes together with the key.
    void Press(WORD key, WORD modifier = 0)
    {
        if (modifier)
            KeyWith(modifier, key);
        else
            Key(key);
        Pump();
    }
    void Type(const std::string& text)
    {
        Screen().TypeText(text);
        Pump();
    }
    // A free-text cell, empty, with its list dropped down by F4.
    void DropEditList(ComboCell& cell)
    {
        // Replaces the fixed list style from the constructor, and does so before Place hands the
        // column to the editor. The list is left open for the caller, who should assert that it
        // is.
        cell.column->SetDropDownListStyle(lsEditList);
        cell.Place(form, RECT{20, 40, 180, 62}, "");
        Pump();
        Press(VK_F4);
    }
    POINT RowCentre(ComboCell& cell, int row)
    {
        TcxComboBoxListBox* list = cell.List();
        // Works from the top of the list with one height for all rows, so it holds while the list
        // is not scrolled. With rows of 16, row 3 gives y = 48 + 8 = 56.
        const int h = list->GetItemHeight(row);
        return list->ClientToScreen(POINT{list->Width() / 2, h * row + h / 2});
    }
};

TEST_F(ComboBoxTest, PriorityCellKeysPostAtOnce)
{
    {
        ComboCell cell(kPriorities);
        Priority(cell);
        // Alt+Down opens the list without moving the selection. The plain Down after it steps from
        // Normal, row 2, to Above Normal, row 3, and posts while the list stays open.
        Press(VK_DOWN, VK_MENU);
        EXPECT_TRUE(cell.edit->DroppedDown());
        Press(VK_DOWN);
        EXPECT_TRUE(cell.edit->DroppedDown());
        EXPECT_EQ(cell.Value(), "Above Normal");
        EXPECT_EQ(cell.posted, std::vector<std::string>{"Above Normal"});
    }
    {
        ComboCell cell(kPriorities);
        Priority(cell);
        Press(VK_DOWN, VK_MENU);
        Press(VK_DOWN);
        cell.posted.clear();
        // Tab closes the list, keeps the value and is passed on to the host. As afterKeys was
        // never cleared, the exact match also shows that the keys used on the list were not
        // reported.
        Press(VK_TAB);
        EXPECT_FALSE(cell.edit->DroppedDown());
        EXPECT_EQ(cell.Value(), "Above Normal");
        EXPECT_EQ(cell.afterKeys, std::vector<WORD>{VK_TAB});
    }
    {
        ComboCell cell(kPriorities);
        Priority(cell);
        // High is the one priority that begins with H, so a single letter picks it, opens the list
        // and posts.
        Type("H");
        EXPECT_TRUE(cell.edit->DroppedDown()) << "typing opens the list";
        EXPECT_EQ(cell.Value(), "High");
        EXPECT_EQ(cell.posted, std::vector<std::string>{"High"});
    }
    {
        ComboCell cell(kPriorities);
        Priority(cell);
        // No priority begins with Z: the list still opens, but the value stays and nothing is
        // posted.
        Type("Z");
        EXPECT_TRUE(cell.edit->DroppedDown());
        EXPECT_EQ(cell.Value(), "Normal");
        EXPECT_TRUE(cell.posted.empty());
    }
    {
        ComboCell cell(kPriorities);
        Priority(cell);
        // With the list closed the arrows belong to the host: both reach afterKeys, and the value
        // does not move.
        Press(VK_UP);
        Press(VK_DOWN);
        EXPECT_FALSE(cell.edit->DroppedDown());
        EXPECT_EQ(cell.afterKeys, (std::vector<WORD>{VK_UP, VK_DOWN})) << "closed, the list control moves rows";
        EXPECT_EQ(cell.Value(), "Normal");
    }
}

// This column does not ask for immediate text updates, so Down moves the row in the list and
// leaves the value alone. Escape drops the move and posts nothing; Enter takes the row, here from
// Ignore at 1 to Force Low at 2, and posts once.
TEST_F(ComboBoxTest, RuleCellAcceptsOnlyOnEnter)
{
    {
        ComboCell cell(kRules);
        Rule(cell);
        Press(VK_F4);
        Press(VK_DOWN);
        Press(VK_ESCAPE);
        EXPECT_FALSE(cell.edit->DroppedDown());
        EXPECT_EQ(cell.Value(), "Ignore");
        EXPECT_TRUE(cell.posted.empty());
    }
    {
        ComboCell cell(kRules);
        Rule(cell);
        Press(VK_F4);
        Press(VK_DOWN);
        Press(VK_RETURN);
        EXPECT_FALSE(cell.edit->DroppedDown());
        EXPECT_EQ(cell.Value(), "Force Low");
        EXPECT_EQ(cell.posted, std::vector<std::string>{"Force Low"});
    }
}

TEST_F(ComboBoxTest, RuleListShowsEveryRowAndAReleaseOverARowChoosesIt)
{
    ComboCell cell(kRules);
    Rule(cell);
    Press(VK_F4);
    ASSERT_TRUE(cell.edit->DroppedDown());
    TcxComboBoxListBox* list = cell.List();
    const int row = list->GetItemHeight(0);
    EXPECT_EQ(list->Height(), 9 * row) << "nine rows, fewer than the twelve allowed";
    EXPECT_EQ(list->Width(), list->ClientWidth()) << "no scroll bar";

    // Rows count from 0, so row 3 is the fourth one shown, Force High. Move, press and release
    // share one point, which keeps the gesture a click and not a drag.
    const POINT third = RowCentre(cell, 3);
    Screen().MoveMouse(third);
    Screen().ButtonDown(third);
    Screen().ButtonUp(third);
    Pump();
    EXPECT_FALSE(cell.edit->DroppedDown());
    EXPECT_EQ(cell.Value(), "Force High");
    EXPECT_EQ(cell.posted, std::vector<std::string>{"Force High"});
}

TEST_F(ComboBoxTest, AReleaseBelowTheLastRowChoosesNothing)
{
    ComboCell cell(kPriorities);
    cell.column->SetDropDownSizeable(true);
    // A sizeable popup with a stored height of 400 is much taller than its six rows need, which
    // leaves an empty strip inside the list to click on.
    cell.column->SetPopupHeight(400);
    cell.column->SetDropDownAutoWidth(true);
    Priority(cell);
    Press(VK_F4);
    ASSERT_TRUE(cell.edit->DroppedDown());
    TcxComboBoxListBox* list = cell.List();
    const int rows = static_cast<int>(kPriorities.size()) * list->GetItemHeight(0);
    // The click lands 2 pixels below the last row, so the list must reach further than that;
    // otherwise the point would fall on its edge or outside, and the test would prove something
    // else.
    ASSERT_GT(list->Height(), rows + 4) << "room below the last row";
    const POINT below = list->ClientToScreen(POINT{list->Width() / 2, rows + 2});
    Screen().MoveMouse(below);
    Screen().ButtonDown(below);
    Screen().ButtonUp(below);
    Pump();
    EXPECT_TRUE(cell.edit->DroppedDown());
    EXPECT_EQ(cell.Value(), "Normal");
}

TEST_F(ComboBoxTest, TheListFollowsTheItemsAndTheRoom)
{
    struct Case {
        int Items;
        int Rows;
        bool Bar;
    };
    // The column's default is 8 rows. Three items therefore give three rows and no scroll bar,
    // while nine give eight rows and a bar.
    for (const Case& c : {Case{3, 3, false}, Case{9, 8, true}}) {
        ComboCell cell(Numbered("Item", c.Items));
        DropEditList(cell);
        ASSERT_TRUE(cell.edit->DroppedDown());
        TcxComboBoxListBox* list = cell.List();
        EXPECT_EQ(list->Height(), c.Rows * list->GetItemHeight(0)) << c.Items;
        const SIZE preferred = cell.edit->ComboLookupData()->GetVisualAreaPreferredSize(1000, 0);
        int widest = 0;
        for (int i = 0; i < c.Items; ++i)
            widest = std::max(widest, list->GetItemWidth(i));
        // The preferred width is the widest row plus 4 pixels, plus the scroll bar's width when
        // not all the items fit.
        EXPECT_EQ(preferred.cx, widest + 4 + (c.Bar ? GetSystemMetrics(SM_CXVSCROLL) : 0)) << c.Items;
        Press(VK_F4);
    }

    ComboCell cell(Numbered("Row", 40));
    cell.column->SetDropDownRows(40);
    cell.Place(form, RECT{20, 40, 180, 62}, "");
    Pump();
    // The editor is 62 - 40 = 22 pixels high, so the work area ends 160 pixels below it. Forty
    // rows of text cannot fit there, and the list has to be cut.
    const RECT room{0, 0, 1000, cell.edit->ClientToScreen(POINT{0, 0}).y + 22 + 10 * 16};
    Screen().SetWorkArea(room);
    Press(VK_F4);
    ASSERT_TRUE(cell.edit->DroppedDown());
    TcxCustomEditPopupWindow* popup = cell.edit->PopupWindow();
    EXPECT_LE(popup->Top() + popup->Height(), room.bottom) << "cut to the work area";
    // End goes to row 39, the last of forty counted from 0. In a cut list that row shows only if
    // the top index has moved off 0.
    Press(VK_END);
    EXPECT_EQ(cell.List()->ItemIndex(), 39);
    EXPECT_GT(cell.List()->TopIndex(), 0) << "the last row scrolled into view";
}

// A box near the bottom or the top of the screen, or one asking for more
// rows than the screen holds: the list drops to the side with more room,
// lies on the screen there, shows the whole rows that fit with a scroll bar
// beside the text, and its last row is reached by the keyboard, the wheel
// and the bar.
TEST_F(ComboBoxTest, TheListFitsTheScreenOnTheSideItDropsTo)
{
    const int h = 16;
    // The list opens below when the rows asked for fit there, and otherwise on the roomier side.
    // Near the bottom, 8 rows are asked with room for 5 above and 2 below, so it opens above with
    // 5. With 12 asked and room for 3 above and 4 below, it opens below with 4.
    struct Case {
        const char* what;
        int items, dropDownRows;
        int rowsAbove, rowsBelow;  // whole rows of room, and half a row more
        bool above;
        int shown;
        bool besideATallerMonitor = false;
    } cases[] = {
        {"room for every row below", 20, 8, 2, 10, false, 8},
        {"a box near the bottom", 20, 8, 5, 2, true, 5},
        {"a box near the top", 20, 8, 1, 6, false, 6},
        {"more rows asked than the screen holds", 100, 100, 10, 12, false, 12},
        {"few items, little room", 12, 12, 3, 4, false, 4},
        {"a box on a monitor shorter than the one beside it", 20, 8, 1, 3, false, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rows wider than the editor: the list is as wide as its text.
        ComboCell cell(Numbered("Force the priority class of process", c.items));
        cell.column->SetDropDownListStyle(lsEditList);
        cell.column->SetDropDownRows(c.dropDownRows);
        // A fixed row height lets the room be given in rows and turned into pixels exactly.
        cell.column->SetItemHeight(h);
        TcxComboBox* edit = cell.Place(form, RECT{20, 200, 180, 222}, "");
        Pump();
        // The popup's frame, as the editor sets it up.
        Press(VK_F4);
        Press(VK_ESCAPE);
        const RECT extent = edit->PopupWindow()->ViewInfo()->GetBorderExtent();
        // The pixels the popup needs in height beyond its rows. The room is worked out with them,
        // so that a given number of whole rows really fits inside the frame.
        const int frame = extent.top + extent.bottom;
        const RoomAround room = SetRoomAround(edit, frame, h, c.rowsAbove, c.rowsBelow, c.besideATallerMonitor);
        Press(VK_F4);
        ASSERT_TRUE(edit->DroppedDown());
        ExpectBesideTheEditor(edit->PopupWindow()->Handle(), room, c.above);
        TcxComboBoxListBox* list = cell.List();
        EXPECT_EQ(list->ClientHeight(), c.shown * h) << "whole rows";
        // What the client area lacks in width is the scroll bar; 0 means there is none, and the
        // arrow check below is then skipped.
        const int bar = list->Width() - list->ClientWidth();
        EXPECT_EQ(bar, c.shown < c.items ? GetSystemMetrics(SM_CXVSCROLL) : 0);
        int widest = 0;
        for (int i = 0; i < c.items; ++i)
            widest = std::max(widest, list->GetItemWidth(i));
        EXPECT_GE(list->ClientWidth(), widest) << "no row's text under the bar";

        // The highest top index the list can have: 20 items with 8 shown give 12, and 100 with 12
        // shown give 88.
        const int last = c.items - c.shown;
        const POINT middle = list->ClientToScreen(POINT{list->ClientWidth() / 2, list->ClientHeight() / 2});
        // One notch per item is more than the list needs, so the surplus also checks that
        // scrolling stops at the last full page. A negative delta scrolls down.
        for (int i = 0; i < c.items; ++i)
            Screen().Wheel(middle, -WHEEL_DELTA);
        Pump();
        EXPECT_EQ(list->TopIndex(), last) << "by the wheel";
        // Back to the top before each way of scrolling, so that none passes on the work of the one
        // before.
        list->SetTopIndex(0);
        Pump();
        if (bar > 0) {
            // The point is half a bar's width in from the right edge and from the bottom, which is
            // the middle of the down arrow when that button is square.
            const POINT arrow = list->ClientToScreen(POINT{list->ClientWidth() + bar / 2, list->ClientHeight() - bar / 2});
            for (int i = 0; i < c.items; ++i)
                Screen().Click(arrow);
            Pump();
            EXPECT_EQ(list->TopIndex(), last) << "by the bar's arrow";
        }
        list->SetTopIndex(0);
        Pump();
        // One Page Down for each page or part of one: 20 items with 8 shown take three presses, at
        // i = 0, 8 and 16.
        for (int i = 0; i < c.items; i += c.shown)
            Press(VK_NEXT);
        EXPECT_EQ(list->ItemIndex(), c.items - 1) << "by the keyboard";
        EXPECT_EQ(list->TopIndex(), last);
        Press(VK_ESCAPE);
        EXPECT_FALSE(edit->DroppedDown());
        // The work area and its neighbours belong to this case; the next one sets up its own from
        // a clean screen.
        RestoreTheScreen();
    }
}

TEST_F(ComboBoxTest, DraggingTheListsFrameSnapsItsHeightToWholeRows)
{
    ComboCell cell(Numbered("Item", 9));
    DropEditList(cell);
    ASSERT_TRUE(cell.edit->DroppedDown());
    TcxComboBoxListBox* list = cell.List();
    const int h = list->GetItemHeight(0);
    ASSERT_EQ(list->Height(), 8 * h);
    const int width = list->Width();
    // Growing and shrinking are measured from the eight rows the list opened with, and a maxHeight
    // of 0 sets no limit. With rows of 16, asking for 56 while shrinking rounds up to 64, while
    // 136 when growing rounds down to 128. Asking for 192 stops at nine rows, 144, and 112 under a
    // maximum of 80 gives 80.
    struct Case {
        const char* what;
        int asked, maxHeight, height;
    } cases[] = {
        {"the list's own size", 8 * h, 0, 8 * h},
        {"shrinking keeps the row the frame is in", 3 * h + h / 2, 0, 4 * h},
        {"a whole row", 3 * h, 0, 3 * h},
        {"growing shows a row only once it is whole", 8 * h + h / 2, 0, 8 * h},
        {"room for all the rows", 12 * h, 0, 9 * h},
        {"never above the maximal height", 7 * h, 5 * h, 5 * h},
    };
    for (const Case& c : cases) {
        // The size goes in as the height asked for and comes back changed to the height allowed,
        // so it is built afresh for each case.
        SIZE size{width, c.asked};
        EXPECT_TRUE(cell.edit->ComboLookupData()->CanResizeVisualArea(size, c.maxHeight, 0)) << c.what;
        EXPECT_EQ(size.cy, c.height) << c.what;
        // With fewer than nine rows showing, a scroll bar is needed, and the width may not fall
        // below it.
        EXPECT_GE(size.cx, c.height < 9 * h ? GetSystemMetrics(SM_CXVSCROLL) : 0) << c.what;
    }
}

TEST_F(ComboBoxTest, ARowChosenFromTheKeyboardIsNotTakenBackByTheRestingMouse)
{
    ComboCell cell(kRules);
    Rule(cell);
    Press(VK_F4);
    ASSERT_TRUE(cell.edit->DroppedDown());
    TcxComboBoxListBox* list = cell.List();
    // The move that follows the opening is the cursor resting where the list opened.
    Screen().MoveMouse(RowCentre(cell, 2));
    Pump();
    Screen().MoveMouse(RowCentre(cell, 3));
    Pump();
    ASSERT_EQ(list->ItemIndex(), 3) << "the list follows the mouse";
    Screen().MoveMouse(RowCentre(cell, 4));
    Pump();
    EXPECT_EQ(list->ItemIndex(), 4) << "every move the mouse makes";
    // Moves the row from 4 to 5 without the mouse, as a key would. The list must then pass over
    // the next mouse move.
    cell.edit->ComboLookupData()->Go(egdNext, false);
    ASSERT_EQ(list->ItemIndex(), 5);
    // Were this move followed, row 7 would be selected; the row stays at 5. The move after it
    // counts again and selects row 6.
    Screen().MoveMouse(RowCentre(cell, 7));
    Pump();
    EXPECT_EQ(list->ItemIndex(), 5) << "the first move after a row chosen otherwise is ignored";
    Screen().MoveMouse(RowCentre(cell, 6));
    Pump();
    EXPECT_EQ(list->ItemIndex(), 6);
}

TEST_F(ComboBoxTest, NoItemsNeverOpen)
{
    ComboCell cell({});
    cell.Place(form, RECT{20, 40, 180, 62}, "");
    Pump();
    // Both ways of opening by key are tried, F4 and Alt+Down, because either could miss the check
    // for an empty list.
    Press(VK_F4);
    Press(VK_DOWN, VK_MENU);
    EXPECT_FALSE(cell.edit->DroppedDown());
}

TEST_F(ComboBoxTest, DropDownRowsBelowOneAreIgnored)
{
    ComboCell cell(kPriorities);
    int changes = 0;
    // Counts the column's change notifications: a refused value must leave the default of 8 and
    // also tell nobody.
    cell.column->ChangeNotification = TNotifyEvent::FromFunction([&](TObject*) { ++changes; });
    cell.column->SetDropDownRows(0);
    cell.column->SetDropDownRows(-1);
    EXPECT_EQ(cell.column->DropDownRows(), 8);
    EXPECT_EQ(changes, 0);
}

TEST_F(ComboBoxTest, ARevertableComboStepsOnDoubleClickOnlyWhileClosed)
{
    ComboCell cell(kPriorities);
    cell.column->SetRevertable(true);
    cell.column->SetDropDownListStyle(lsEditList);
    auto* edit = cell.Place(form, RECT{20, 40, 180, 62}, "Realtime");
    Pump();
    const POINT p = edit->ClientToScreen(POINT{20, 10});
    // A double-click on the closed box steps to the next item and wraps round: from Realtime, row
    // 5, to Low, row 0. The step is posted like a choice from the list.
    Screen().DoubleClick(p);
    Pump();
    EXPECT_EQ(cell.Value(), "Low") << "from the last item to the first";
    EXPECT_EQ(cell.posted, std::vector<std::string>{"Low"});
    Press(VK_F4);
    ASSERT_TRUE(edit->DroppedDown());
    // Sent straight to the editor's window, so that the open list cannot take the click first.
    // Were the editor to step here, the value would become Below Normal.
    SendMessageA(edit->Handle(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(20, 10));
    Pump();
    EXPECT_EQ(cell.Value(), "Low");
}

TEST_F(ComboBoxTest, OpenPriorityListShowsItsRowsUnderTheEditorWithTheHighlight)
{
    ComboCell cell(kPriorities);
    // A row height of 16 makes the sampled lines computable: row 2 is read at 2 * 16 + 1 = 33, one
    // pixel inside it, and the row above at 17.
    cell.column->SetItemHeight(16);
    TcxComboBox* edit = Priority(cell);
    Press(VK_F4);
    ASSERT_TRUE(edit->DroppedDown());
    TcxComboBoxListBox* list = cell.List();
    const RECT editor{edit->ClientToScreen(POINT{0, 0}).x, edit->ClientToScreen(POINT{0, 0}).y, 0, 0};
    const POINT origin = list->ClientToScreen(POINT{0, 0});
    EXPECT_GE(origin.y, editor.top + edit->Height()) << "the list is under the editor";
    EXPECT_EQ(list->GetItemHeight(0), 16);
    const std::uint32_t highlight = Rgb(GetSysColor(COLOR_HIGHLIGHT));
    // Normal, the third row, is highlighted across the whole width.
    for (int x : {1, list->Width() / 2, list->Width() - 2})
        EXPECT_EQ(Screen().ScreenPixel(origin.x + x, origin.y + 2 * 16 + 1), highlight) << x;
    EXPECT_NE(Screen().ScreenPixel(origin.x + 1, origin.y + 16 + 1), highlight) << "the row above is not";
}

TEST_F(ComboBoxTest, AFocusedFixedListComboShowsItsSelectionBarAndACentredArrow)
{
    auto* edit = Add<TcxComboBox>(form, "Combo", 20, 100, 160, 22);
    edit->Style()->Font()->SetName(quelvo::gfx::kFixedTestFace);
    edit->Style()->LookAndFeel()->SetKind(lfStandard);
    for (const std::string& item : kPriorities)
        edit->Properties()->Items()->Add(item);
    edit->Properties()->SetDropDownListStyle(lsFixedList);
    edit->SetEditValue(Variant(std::string("Normal")));
    edit->SetFocus();
    Pump();
    const std::uint32_t highlight = Rgb(GetSysColor(COLOR_HIGHLIGHT));
    const RECT client = edit->ViewInfo()->ClientRect;
    // Counts highlight pixels along the middle line of the text area. Letters cover part of the
    // bar, so the check asks for more than 20 and not for the full width.
    int bar = 0;
    for (int x = client.left; x < client.right; ++x)
        bar += Screen().ClientPixel(edit->Handle(), x, (client.top + client.bottom) / 2) == highlight;
    EXPECT_GT(bar, 20) << "the text sits on the selection bar";

    const RECT button = edit->ViewInfo()->ButtonsInfo[0]->Bounds;
    const std::uint32_t ink = Rgb(GetSysColor(COLOR_BTNTEXT));
    // Starts inside out, with left at the button's right edge and the reverse, so the first ink
    // pixel sets all four sides. Without any ink left stays beyond right, which the assertion
    // below catches.
    RECT arrow{button.right, button.bottom, button.left, button.top};
    for (int y = button.top; y < button.bottom; ++y)
        for (int x = button.left; x < button.right; ++x)
            if (Screen().ClientPixel(edit->Handle(), x, y) == ink) {
                arrow.left = std::min(arrow.left, static_cast<LONG>(x));
                arrow.right = std::max(arrow.right, static_cast<LONG>(x + 1));
                arrow.top = std::min(arrow.top, static_cast<LONG>(y));
                arrow.bottom = std::max(arrow.bottom, static_cast<LONG>(y + 1));
            }
    ASSERT_LT(arrow.left, arrow.right) << "an arrow is drawn";
    // The sums are twice the centres, which avoids halves; a difference of 2 is one pixel. A
    // button from 140 to 158 and an arrow from 146 to 153 give 298 and 299, half a pixel apart.
    EXPECT_LE(std::abs((arrow.left + arrow.right) - (button.left + button.right)), 2);
    EXPECT_LE(std::abs((arrow.top + arrow.bottom) - (button.top + button.bottom)), 2);
}

// Freeing a focused editor moves the focus away, and leaving ends the
// search state; by then its properties are gone.
TEST_F(ComboBoxTest, AFocusedComboFreedInTheMiddleOfASearchLeavesQuietly)
{
    for (TcxEditDropDownListStyle style : {lsFixedList, lsEditList}) {
        SCOPED_TRACE(style);
        TcxComboBox* edit = AddPriorityBox(style);
        edit->SetFocus();
        Pump();
        // Hi is the start of High, so the box is left with a found item and a search under way,
        // the state in which it is then freed.
        Type("Hi");
        ASSERT_TRUE(edit->FindSelection());
        ASSERT_TRUE(edit->Focused());
        edit->Free();
        Pump();
        // The next style adds a box under the same name, so the freed one must have left the form
        // by now.
        EXPECT_EQ(form->FindComponent("Combo"), nullptr);
    }
}

// The application's clear key empties a box of every list style, the fixed
// list among them, whose Delete and arrows are otherwise the list's; a key
// that is not the clear key does there what it did before.
TEST_F(ComboBoxTest, TheClearKeyEmptiesABoxOfEveryListStyle)
{
    struct Key {
        WORD vk, modifier;
    };
    const Key keys[] = {{VK_DELETE, 0}, {VK_DELETE, VK_CONTROL}, {VK_LEFT, VK_CONTROL}};
    // Three styles, three keys, and a box with or without a search under way: eighteen boxes, each
    // made and freed in its own pass.
    for (TcxEditDropDownListStyle style : {lsFixedList, lsEditFixedList, lsEditList})
        for (const Key& k : keys)
            for (bool searching : {false, true}) {
                SCOPED_TRACE(std::to_string(style) + ", key " + std::to_string(k.vk) + "+" + std::to_string(k.modifier) +
                             (searching ? ", after typing" : ""));
                TcxComboBox* edit = AddPriorityBox(style);
                // Typing must not open the list here, as the clear key is to be tried on a closed
                // box.
                edit->Properties()->SetImmediateDropDown(false);
                // Control is the one modifier in the table, so a nonzero modifier becomes ssCtrl.
                edit->Properties()->SetClearKey(ShortCut(k.vk, k.modifier ? TShiftState{ssCtrl} : TShiftState{}));
                int changes = 0;
                edit->Properties()->OnChange = TNotifyEvent::FromFunction([&changes](TObject*) { ++changes; });
                edit->SetEditValue(Variant(std::string("Normal")));
                edit->SetFocus();
                Pump();
                if (searching) {
                    Type("Hi");
                    ASSERT_EQ(edit->Text(), "High");
                }
                // Setting the value and typing may already have raised changes; from here the
                // clear key alone is counted, and it must raise exactly one.
                changes = 0;
                Press(k.vk, k.modifier);
                EXPECT_TRUE(edit->EditValue().IsNull()) << VarToStr(edit->EditValue());
                EXPECT_EQ(edit->Text(), "");
                EXPECT_EQ(edit->ItemIndex(), -1);
                EXPECT_FALSE(edit->FindSelection());
                EXPECT_EQ(changes, 1);
                EXPECT_TRUE(edit->ModifiedAfterEnter());
                // The box stays usable: the keys pick items again.
                Press(VK_DOWN);
                EXPECT_EQ(VarToStr(edit->EditValue()), "Low");
                // The handler holds a reference to a local counter and is detached before the box
                // goes, so nothing raised during the freeing reaches it.
                edit->Properties()->OnChange = {};
                edit->Free();
                Pump();
            }
}

// A fixed list's Delete that is not the clear key keeps the item; so does
// the clear key of a read-only box.
TEST_F(ComboBoxTest, AFixedListKeepsItsItemForAnotherKeyOrWhenReadOnly)
{
    for (bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only, the clear key" : "Delete, not the clear key");
        TcxComboBox* edit = AddPriorityBox(lsFixedList);
        // In the read-only case Delete is the clear key, and read-only alone protects the item. In
        // the other case the clear key is Ctrl+Delete, so a plain Delete must do nothing.
        edit->Properties()->SetClearKey(readOnly ? ShortCut(VK_DELETE, TShiftState{}) : ShortCut(VK_DELETE, TShiftState{ssCtrl}));
        edit->Properties()->SetReadOnly(readOnly);
        edit->SetEditValue(Variant(std::string("High")));
        edit->SetFocus();
        Pump();
        Press(VK_DELETE);
        EXPECT_EQ(VarToStr(edit->EditValue()), "High");
        EXPECT_EQ(edit->Text(), "High");
        EXPECT_FALSE(edit->ModifiedAfterEnter());
        edit->Free();
        Pump();
    }
}

TEST_F(ComboBoxTest, TheFaceIsOwnerDrawnOnlyInTheFixedListStyleWithAnItem)
{
    auto* edit = Add<TcxComboBox>(form, "Combo", 20, 100, 160, 22);
    Add<TcxComboBox>(form, "Other", 20, 150, 160, 22);
    for (const std::string& item : kPriorities)
        edit->Properties()->Items()->Add(item);
    std::vector<std::pair<int, bool>> draws;
    // Notes the item's index and whether the state had both the focused and the selected flag. The
    // checks look at the last draw, since a repaint may call the handler more than once.
    edit->Properties()->OnDrawItem = TcxEditDrawItemEvent::FromFunction(
        [&](TcxCustomComboBox*, TcxCanvas*, int index, const RECT&, TOwnerDrawState state) {
            draws.emplace_back(index, state.Contains(odFocused) && state.Contains(odSelected));
        });
    edit->SetEditValue(Variant(std::string("High")));
    Pump();
    EXPECT_TRUE(draws.empty()) << "only the fixed-list style draws its face";
    edit->Properties()->SetDropDownListStyle(lsFixedList);
    edit->Invalidate();
    Pump();
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws.back(), std::make_pair(4, false)) << "unfocused: neither selected nor focused";
    edit->SetFocus();
    Pump();
    EXPECT_EQ(draws.back(), std::make_pair(4, true));
    draws.clear();
    // A null value matches no item, so the face is painted without calling the handler.
    edit->SetEditValue(Variant());
    edit->Invalidate();
    Pump();
    EXPECT_TRUE(draws.empty()) << "no item, no owner drawing";
}

}  // namespace

// A program's value that reads as the row the open list shows picked names
// that item: the value's item is no longer the one the text left, and the
// keys step on from it once the list is closed.
TEST_F(ComboBoxTest, AValueSetToThePickedRowOfAnOpenListIsThatItem)
{
    for (TcxEditDropDownListStyle style : {lsFixedList, lsEditList}) {
        SCOPED_TRACE(style);
        TcxComboBox* edit = AddPriorityBox(style);
        // The value starts at row 1, and Down in the open list picks row 2, Normal. Setting the
        // value to Normal must then move the item to 2 as well.
        edit->SetEditValue(Variant("Below Normal"));
        edit->SetFocus();
        Pump();
        Press(VK_F4);
        Press(VK_DOWN);
        ASSERT_TRUE(edit->DroppedDown());
        ASSERT_EQ(edit->ComboLookupData()->ComboList()->ItemIndex(), 2);
        edit->SetEditValue(Variant("Normal"));
        Pump();
        EXPECT_EQ(edit->ItemIndex(), 2);
        // Escape closes the list but does not bring Below Normal back, since the program set the
        // value meanwhile.
        Press(VK_ESCAPE);
        EXPECT_EQ(VarToStr(edit->EditValue()), "Normal");
        // Tells the two states apart: from item 2 the key reaches Above Normal, while from a stale
        // item 1 it would give Normal again.
        Press(VK_DOWN);
        EXPECT_EQ(VarToStr(edit->EditValue()), "Above Normal");
        edit->Free();
        Pump();
    }
}
