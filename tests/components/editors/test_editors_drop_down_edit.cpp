// The drop-down editor on the headless display: the keys, button and
// typing that open and close its popup, where the popup opens, what closing
// accepts and posts, focus loss, and the size a user gives the popup, kept
// per cell in place and in the properties stand-alone.
#include "tests/components/editors/editor_form_fixture.h"

#include <string>
#include <vector>

#include "components/editors/cxDropDownEdit.h"
#include "components/editors/cxEditInplaceList.h"
#include "components/foundation/cxContainerPopup.h"

using namespace hostlib;
using namespace visualtest;

namespace {

class PanelDropDownEdit;

// Tied to PanelDropDownEdit in both directions: GetContainerClass names the editor for these
// properties, and the editor's GetPropertiesClass names them in turn. The in-place tests rely on
// the first direction when they hand a column to the list and cast the result to
// PanelDropDownEdit.
class PanelProperties : public TcxCustomDropDownEditProperties {
public:
    static TClass StaticClass()
    {
        return DefineClass<PanelProperties, TcxCustomDropDownEditProperties>("TestPanelDropDownProperties");
    }
    TClass ClassType() const override { return StaticClass(); }
    TClass GetContainerClass() override;
};

// A drop-down kind whose popup is an empty panel of a fixed size.
class PanelDropDownEdit : public TcxCustomDropDownEdit {
public:
    static TClass StaticClass()
    {
        return DefineClass<PanelDropDownEdit, TcxCustomDropDownEdit>("TestPanelDropDownEdit");
    }
    TClass ClassType() const override { return StaticClass(); }
    TClass GetPropertiesClass() const override { return PanelProperties::StaticClass(); }
    bool CanDropDown() override { return canDropDown; }
    // The preferred size of the client area, not of the whole window, so tests use the 120 only as
    // a lower bound for the popup's width.
    SIZE GetPopupWindowClientPreferredSize() override { return SIZE{120, 60}; }

    // Read on every CanDropDown call, so a test can turn opening off after the editor has been
    // created.
    bool canDropDown = true;
};

// Defined out of class because PanelDropDownEdit is only forward-declared where PanelProperties is
// written, and StaticClass needs the complete type.
TClass PanelProperties::GetContainerClass() { return PanelDropDownEdit::StaticClass(); }

struct DropDownTest : editortest::DropDownFormTest {
    PanelDropDownEdit* NewEdit(const std::string& value = "start")
    {
        // Counting up first gives each editor its own name and row: the first sits at top 50, the
        // second at 90, and with a height of 24 they do not overlap.
        ++count;
        auto* edit = Add<PanelDropDownEdit>(form, "Drop" + std::to_string(count), 10, 10 + 40 * count, 150, 24);
        // The value goes in before Listen attaches the handlers, so nothing this assignment raises
        // ends up in the recorded vectors.
        edit->SetEditValue(Variant(value));
        Listen(edit);
        Pump();
        return edit;
    }
    // Routes the editor's notifications into the fixture's vectors. They are shared by every
    // editor listened to, so a test with two editors sees both in one sequence.
    void Listen(TcxCustomDropDownEdit* edit)
    {
        edit->Properties()->OnPopup = TNotifyEvent::FromFunction([this](TObject*) { events.push_back("popup"); });
        edit->Properties()->OnCloseUp = TNotifyEvent::FromFunction([this](TObject*) { events.push_back("closeup"); });
        edit->OnAfterKeyDown =
            TcxEditKeyEvent::FromFunction([this](TObject*, WORD& key, TShiftState) { afterKeys.push_back(key); });
        // Reads the value inside the handler, so posted holds what the editor contained at the
        // moment of posting rather than at the end of the test.
        edit->OnPostEditValue = TNotifyEvent::FromFunction([this, edit](TObject*) {
            posted.push_back(VarToStr(edit->EditValue()));
        });
    }
    void Focus(TcxCustomEdit* edit)
    {
        edit->SetFocus();
        Pump();
    }
    void Type(const std::string& text)
    {
        Screen().TypeText(text);
        Pump();
    }
    // The editor's bounds on the screen.
    RECT OnScreen(TControl* control)
    {
        const POINT tl = control->ClientToScreen(POINT{0, 0});
        return RECT{tl.x, tl.y, tl.x + control->Width(), tl.y + control->Height()};
    }
    // Pumps after the press, the move and the release, so each is handled before the next arrives.
    // The pointer jumps straight to the target with no moves in between.
    void Drag(POINT from, POINT to)
    {
        Screen().MoveMouse(from);
        Screen().ButtonDown(from);
        Pump();
        Screen().MoveMouse(to);
        Pump();
        Screen().ButtonUp(to);
        Pump();
    }
    // Drags the size grip of an open sizeable popup by (dx, dy).
    void DragGrip(TcxCustomEditPopupWindow* popup, int dx, int dy)
    {
        // A copy, since the drag resizes the popup and with it the grip. The rectangle is relative
        // to the popup, so Left and Top are added to reach screen coordinates, and pressing its
        // centre keeps the pointer inside the grip.
        const RECT grip = popup->ViewInfo()->SizeGripRect;
        const POINT from{popup->Left() + (grip.left + grip.right) / 2, popup->Top() + (grip.top + grip.bottom) / 2};
        Drag(from, POINT{from.x + dx, from.y + dy});
    }

    int count = 0;
    std::vector<std::string> events;
    std::vector<WORD> afterKeys;
    std::vector<std::string> posted;
};

TEST_F(DropDownTest, KeysAndTheButtonOpenAndCloseThePopupBelowTheEditor)
{
    PanelDropDownEdit* edit = NewEdit();
    Focus(edit);
    struct Step {
        WORD Modifier;
        WORD Key;
        bool Open;
    };
    // The steps build on each other. F4 toggles, Alt+Down opens the closed popup, and Alt+Up first
    // closes it and then, pressed again, opens it. The last F4 leaves it closed, so six steps
    // record three popup and closeup pairs and the click below starts from a closed state.
    const Step steps[] = {{0, VK_F4, true},         {0, VK_F4, false},         {VK_MENU, VK_DOWN, true},
                          {VK_MENU, VK_UP, false},   {VK_MENU, VK_UP, true},    {0, VK_F4, false}};
    for (const Step& s : steps) {
        if (s.Modifier)
            KeyWith(s.Modifier, s.Key);
        else
            Key(s.Key);
        Pump();
        EXPECT_EQ(edit->DroppedDown(), s.Open) << s.Key;
    }
    EXPECT_EQ(events, (std::vector<std::string>{"popup", "closeup", "popup", "closeup", "popup", "closeup"}));
    EXPECT_TRUE(afterKeys.empty()) << "the keys that toggle the popup are used up";

    // The bounds are in the editor's own coordinates, which is also what ClickAt takes together
    // with the editor.
    const RECT& button = edit->ViewInfo()->ButtonsInfo[0]->Bounds;
    ClickAt(edit, (button.left + button.right) / 2, (button.top + button.bottom) / 2);
    Pump();
    ASSERT_TRUE(edit->DroppedDown()) << "the drop-down button opens it";
    TcxCustomEditPopupWindow* popup = edit->PopupWindow();
    const RECT editor = OnScreen(edit);
    EXPECT_EQ(popup->Top(), editor.bottom);
    EXPECT_EQ(popup->Left(), editor.left);
    EXPECT_GE(popup->Width(), 120);
    EXPECT_TRUE(edit->InnerEdit()->GetControl()->Focused()) << "the keyboard stays in the editor";
}

TEST_F(DropDownTest, EscapeWhileOpenClosesKeepingTheTypedText)
{
    PanelDropDownEdit* edit = NewEdit();
    Focus(edit);
    // Puts the caret behind "start" and drops any selection, so the typed "x" is appended instead
    // of replacing the text.
    Key(VK_END);
    Type("x");
    ASSERT_TRUE(edit->DroppedDown()) << "typing opens the popup";
    EXPECT_EQ(edit->Text(), "startx");
    // Discards what End and the typing recorded, so the check below speaks of the Escape alone.
    afterKeys.clear();
    Key(VK_ESCAPE);
    Pump();
    EXPECT_FALSE(edit->DroppedDown());
    EXPECT_EQ(edit->Text(), "startx") << "the first Escape only closes";
    EXPECT_TRUE(afterKeys.empty()) << "the Escape that closed is used up";
    Key(VK_ESCAPE);
    Pump();
    EXPECT_EQ(edit->Text(), "start") << "the next one resets the value";
}

TEST_F(DropDownTest, ANeverOpeningKindStaysClosedAndTypingReachesTheText)
{
    PanelDropDownEdit* edit = NewEdit("");
    // Set before any input, since both F4 and typing would otherwise open the popup. The empty
    // start value makes the expected text exactly what is typed.
    edit->canDropDown = false;
    Focus(edit);
    Key(VK_F4);
    Type("ab");
    EXPECT_FALSE(edit->DroppedDown());
    EXPECT_EQ(edit->Text(), "ab");
    EXPECT_EQ(events, std::vector<std::string>{}) << "nothing popped up, nothing closed";
}

TEST_F(DropDownTest, LeavingTheEditorClosesThePopupWithoutAccepting)
{
    PanelDropDownEdit* edit = NewEdit();
    PanelDropDownEdit* other = NewEdit();
    // With immediate posting on, a close that counted as accepting would post a value. Without
    // this setting the empty posted list below would prove little.
    edit->Properties()->SetImmediatePost(true);
    Focus(edit);
    Key(VK_F4);
    Pump();
    ASSERT_TRUE(edit->DroppedDown());
    Focus(other);
    EXPECT_FALSE(edit->DroppedDown());
    EXPECT_EQ(events.back(), "closeup");
    EXPECT_TRUE(posted.empty());
}

TEST_F(DropDownTest, AcceptingPostsAnImmediateValueInPlace)
{
    ObjectPtr<TcxInplaceEditList> list = MakeObject<TcxInplaceEditList>();
    ObjectPtr<PanelProperties> column = MakeObject<PanelProperties>(nullptr);
    column->SetImmediatePost(true);
    auto* edit = static_cast<PanelDropDownEdit*>(list->GetEdit(column.get()));
    ASSERT_TRUE(edit->IsInplace());
    edit->SetParent(form);
    edit->SetBoundsRect(RECT{10, 200, 160, 222});
    edit->SetEditValue(Variant(std::string("cell")));
    Listen(edit);
    // Passed by reference to the activation and deleted by the test at its end.
    TcxCustomEditData* data = nullptr;
    edit->ActivateByKey('1', data);
    Pump();
    EXPECT_TRUE(edit->DroppedDown()) << "the activating character opens the popup";
    EXPECT_EQ(edit->Text(), "1") << "and replaces the selected text";
    Key(VK_RETURN);
    Pump();
    EXPECT_FALSE(edit->DroppedDown());
    EXPECT_EQ(posted, std::vector<std::string>{"1"});
    // No Pump between DropDown and Deactivate: the opening must still be pending when the cell is
    // left. The Pump afterwards gives a leftover request its chance to show the popup.
    edit->DropDown();
    EXPECT_TRUE(edit->Deactivate());
    Pump();
    EXPECT_FALSE(edit->DroppedDown()) << "a pending opening is dropped when the cell is left";
    delete data;
}

TEST_F(DropDownTest, AUserSizedPopupKeepsItsSizePerCellOrInTheProperties)
{
    ObjectPtr<TcxInplaceEditList> list = MakeObject<TcxInplaceEditList>();
    ObjectPtr<PanelProperties> column = MakeObject<PanelProperties>(nullptr);
    // These are set on the column before GetEdit, which passes the column's settings on to the
    // editor.
    column->SetPopupSizeable(true);
    column->SetPopupSysPanelStyle(true);
    column->SetPopupAutoSize(false);
    auto* edit = static_cast<PanelDropDownEdit*>(list->GetEdit(column.get()));
    edit->SetParent(form);
    edit->SetBoundsRect(RECT{10, 100, 160, 122});
    // One editor serves two cells. What belongs to a cell lives in its data object, so switching
    // between cellA and cellB is switching the data given to Activate.
    TcxCustomEditData* cellA = nullptr;
    TcxCustomEditData* cellB = nullptr;
    edit->Activate(cellA);
    Key(VK_F4);
    Pump();
    TcxCustomEditPopupWindow* popup = edit->PopupWindow();
    ASSERT_TRUE(edit->DroppedDown());
    const SIZE before{popup->Width(), popup->Height()};
    DragGrip(popup, 40, 30);
    const SIZE dragged{popup->Width(), popup->Height()};
    EXPECT_EQ(dragged.cx, before.cx + 40);
    EXPECT_EQ(dragged.cy, before.cy + 30);
    // The size is settled once the popup closes, so the column is checked after this key and not
    // right after the drag.
    Key(VK_F4);
    Pump();
    EXPECT_EQ(column->PopupWidth(), 0) << "in place the properties keep no size";
    ASSERT_TRUE(edit->Deactivate());

    // cellB is still null here, so this cell has no size of its own and must not inherit the one
    // dragged for cellA.
    edit->Activate(cellB);
    Key(VK_F4);
    Pump();
    EXPECT_EQ(popup->Width(), before.cx) << "another cell opens at the computed size";
    Key(VK_F4);
    ASSERT_TRUE(edit->Deactivate());
    // cellA now refers to the data filled during the first activation, which carries the dragged
    // size back to the same popup.
    edit->Activate(cellA);
    Key(VK_F4);
    Pump();
    EXPECT_EQ(popup->Width(), dragged.cx) << "the resized cell opens at its size";
    EXPECT_EQ(popup->Height(), dragged.cy);
    Key(VK_F4);
    ASSERT_TRUE(edit->Deactivate());
    // Deleted only after the last Deactivate, when the editor no longer works on either cell.
    delete cellA;
    delete cellB;

    PanelDropDownEdit* standAlone = NewEdit();
    standAlone->Properties()->SetPopupSizeable(true);
    standAlone->Properties()->SetPopupSysPanelStyle(true);
    Focus(standAlone);
    Key(VK_F4);
    Pump();
    DragGrip(standAlone->PopupWindow(), 25, 15);
    // Taken while the popup is open. The properties must hold the whole window's size after
    // closing, because here there is no cell to keep it in.
    const SIZE grown{standAlone->PopupWindow()->Width(), standAlone->PopupWindow()->Height()};
    Key(VK_F4);
    Pump();
    EXPECT_EQ(standAlone->Properties()->PopupWidth(), grown.cx);
    EXPECT_EQ(standAlone->Properties()->PopupHeight(), grown.cy);
}

}  // namespace
