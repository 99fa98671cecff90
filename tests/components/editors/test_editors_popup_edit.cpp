// The popup editor as a user drives it on the headless display: the
// control it names moves into the popup below the editor and goes back as
// it was when the popup closes, when the editor goes while open, and when
// the editor is pointed at another control meanwhile; controls that hold
// the editor are refused; the popup's sizes.
#include "tests/components/editors/editor_form_fixture.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "components/editors/cxEditConsts.h"
#include "components/editors/cxPopupEdit.h"
#include "platform/hostlib/core/exceptions.h"
#include "platform/hostlib/core/form_resource.h"
#include "platform/system/scope_guard.h"

// RECT is a plain structure without a comparison, and EXPECT_EQ needs one. It has to stand in the
// global namespace, beside RECT, for GoogleTest's templates to find it by argument-dependent
// lookup.
inline bool operator==(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
// Found in the same way; without it GoogleTest would print a failed rectangle as raw bytes.
inline void PrintTo(const RECT& r, std::ostream* os)
{
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

using namespace hostlib;
using namespace visualtest;

namespace {

// A form class of its own, so a written form can be read back into one.
class PickForm : public TForm {
public:
    // The class is known to the object system by the name given here, which differs from the C++
    // name.
    static TClass StaticClass() { return DefineClass<PickForm, TForm>("TestPopupEditForm"); }
    // Answers through a virtual call, so code that holds only a TForm pointer still gets this
    // class.
    TClass ClassType() const override { return StaticClass(); }
};

// The editor sits on a panel and the control for its popup sits directly on the form, so moving in
// and going home are changes of parent that the tests can see. The form owns all three, and the
// pointers to them are stale once it is freed.
struct PopupEditTest : editortest::EditorFormTest {
    void SetUp() override
    {
        EditorFormTest::SetUp();
        // A fixed work area makes the popup's position independent of the display, with room on
        // every side of the editor.
        Screen().SetWorkArea(RECT{0, 0, 1000, 800});
        Build();
    }
    // Kept apart from SetUp because a test that frees the form builds the same controls again on a
    // new one.
    void Build()
    {
        panel = Add<TTraceControl>(form, "Panel", 200, 120, 180, 150);
        panel->SetColor(clNavy);
        edit = Add<TcxPopupEdit>(panel, "Pick", 10, 10, 150, 24);
        edit->Style()->LookAndFeel()->SetKind(lfStandard);
        edit->SetAutoSize(false);
        // Bounds are set once more with auto size off, since the height may have been adjusted
        // while it was on. The popup's expected top depends on this height.
        edit->SetBounds(10, 10, 150, 24);
        edit->ActiveProperties()->OnInitPopup = TNotifyEvent::FromFunction([this](TObject*) { ++initPopups; });
        content = Add<TTraceControl>(form, "Content", 20, 200, 120, 60);
        content->SetColor(clLime);
        Pump();
    }
    // Some tests free the form themselves and leave the pointer null, hence the check. The screen
    // outlives the test, so its work area is given back as well.
    void TearDown() override
    {
        if (form)
            form->Free();
        form = nullptr;
        Screen().SetWorkArea(RECT{});
        EditorFormTest::TearDown();
    }
    // Opens as a user does: focus, then the drop-down button.
    void Open()
    {
        // Keys go to the focused window, so the focus change must be through before F4 is sent.
        edit->SetFocus();
        Pump();
        Key(VK_F4);
        Pump();
    }
    // Closes as a user does: a click elsewhere.
    void Close()
    {
        // The point (5, 5) is on the bare form, clear of the panel, the content and the other
        // controls the tests add.
        ClickAt(form, 5, 5);
        Pump();
    }
    bool IsOpen() { return edit->DroppedDown(); }
    // The popup's client area inside its frame.
    RECT Inside(TcxCustomEditPopupWindow* popup)
    {
        // AdjustClientRect narrows the rectangle it is given, so what comes back is the area a
        // control aligned to the client would fill.
        RECT r = popup->ClientRect();
        popup->AdjustClientRect(r);
        return r;
    }
    // Where the control's top-left lies on the screen.
    POINT Origin(TControl* c) { return c->ClientToScreen(POINT{0, 0}); }

    TTraceControl* panel = nullptr;
    TcxPopupEdit* edit = nullptr;
    TTraceControl* content = nullptr;
    // Counts the calls of the handler that runs before opening. The tests read it to tell whether
    // an attempt got that far.
    int initPopups = 0;
};

TEST_F(PopupEditTest, WithoutAControlTheButtonOnlyAsksForOne)
{
    EXPECT_FALSE(edit->Properties()->PopupControl());
    edit->SetFocus();
    Pump();
    // The click goes to the middle of the button as the view laid it out, so the test does not
    // depend on the button's width.
    const RECT b = edit->ViewInfo()->ButtonsInfo[0]->Bounds;
    ClickAt(edit, (b.left + b.right) / 2, (b.top + b.bottom) / 2);
    // The handler has its chance to name a control, and as it names none the popup stays closed.
    // The key below takes the same path and brings the count to 2.
    EXPECT_EQ(initPopups, 1);
    EXPECT_FALSE(IsOpen());
    Key(VK_F4);
    Pump();
    EXPECT_EQ(initPopups, 2);
    EXPECT_FALSE(IsOpen());
}

TEST_F(PopupEditTest, AControlHoldingTheEditorIsRefusedWhenOpening)
{
    // The editor itself, its parent and its parent's parent: moving any of these into the popup
    // would place the popup's owner inside the popup.
    TControl* const holders[] = {form, panel, edit};
    for (TControl* holder : holders) {
        SCOPED_TRACE(holder->Name());
        // Naming such a control is accepted; the refusal comes only on opening.
        edit->Properties()->SetPopupControl(holder);
        const RECT bounds = holder->BoundsRect();
        try {
            edit->DropDown();
            // Records the failure without leaving the test, so the remaining holders are tried
            // too.
            ADD_FAILURE() << "opened";
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()), "Circular referencing is not allowed");
        }
        Pump();
        EXPECT_FALSE(IsOpen());
        EXPECT_EQ(holder->BoundsRect().left, bounds.left) << "nothing moved";
        EXPECT_EQ(edit->Parent(), panel);
    }
    EXPECT_EQ(initPopups, 0) << "the check comes before the handlers";
}

TEST_F(PopupEditTest, TheControlFillsThePopupBelowTheEditorAndGoesBackAsItWas)
{
    // At 140 by 110 the control is larger than the popup's minimum of 100 by 100, so the minimum
    // cannot distort the auto size.
    content->SetBounds(20, 150, 140, 110);
    content->SetVisible(false);
    edit->Properties()->SetPopupControl(content);
    Open();
    // The popup window is used from here on, so the test stops if there is none.
    ASSERT_TRUE(IsOpen());
    TcxCustomEditPopupWindow* popup = edit->PopupWindow();
    EXPECT_EQ(content->Parent(), popup);
    EXPECT_TRUE(content->Visible()) << "an invisible control shows in the popup";
    EXPECT_EQ(content->Align(), alClient);
    // Auto size: the popup's client area takes the control's own size.
    const RECT client = Inside(popup);
    EXPECT_EQ(client.right - client.left, 140);
    EXPECT_EQ(client.bottom - client.top, 110);
    EXPECT_EQ(content->BoundsRect(), client);
    // As a user sees it: the control's colour right below the editor.
    const POINT editOrigin = Origin(edit);
    EXPECT_EQ(popup->Top(), editOrigin.y + edit->Height());
    EXPECT_EQ(popup->Left(), editOrigin.x);
    const POINT inside = Origin(content);
    EXPECT_EQ(Screen().ScreenPixel(inside.x, inside.y), Rgb(clLime));
    // The last pixel of a 140 by 110 control is at offset (139, 109), so the two samples show that
    // the colour reaches both corners.
    EXPECT_EQ(Screen().ScreenPixel(inside.x + 139, inside.y + 109), Rgb(clLime));
    EXPECT_NE(Screen().ScreenPixel(inside.x - 1, inside.y - 1), Rgb(clLime)) << "the popup's frame around it";

    Close();
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(content->Parent(), form);
    EXPECT_FALSE(content->Visible()) << "invisible again";
    EXPECT_EQ(content->Align(), alNone);
    // The home bounds as edges: 20 + 140 = 160 and 150 + 110 = 260.
    EXPECT_EQ(content->BoundsRect(), (RECT{20, 150, 160, 260}));
}

TEST_F(PopupEditTest, ThePopupSizes)
{
    struct Case {
        const char* what;
        bool autoSize;
        SIZE control;
        SIZE window;  // of the popup; 0: the control's plus the frame
    };
    // A control of 60 by 40 is below the minimum, so the window becomes 100 by 100. The fixed row
    // runs after two auto-sized openings, so its 250 by 200 also shows that their sizes are not
    // carried over.
    const Case cases[] = {
        {"auto size", true, {160, 120}, {0, 0}},
        {"auto size within the minimums", true, {60, 40}, {100, 100}},
        {"fixed: a fresh popup", false, {160, 120}, {250, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        content->SetBounds(20, 150, c.control.cx, c.control.cy);
        edit->Properties()->SetPopupControl(content);
        edit->Properties()->SetPopupAutoSize(c.autoSize);
        Open();
        ASSERT_TRUE(IsOpen());
        TcxCustomEditPopupWindow* popup = edit->PopupWindow();
        const RECT client = Inside(popup);
        // A zero width in the table means that the client area is compared with the control;
        // otherwise the outer window is compared with the given size.
        if (c.window.cx == 0) {
            EXPECT_EQ(client.right - client.left, c.control.cx);
            EXPECT_EQ(client.bottom - client.top, c.control.cy);
        } else {
            EXPECT_EQ(popup->Width(), c.window.cx);
            EXPECT_EQ(popup->Height(), c.window.cy);
        }
        EXPECT_EQ(content->BoundsRect(), client) << "the control fills the client";
        Close();
        EXPECT_EQ(content->Width(), c.control.cx);
        EXPECT_EQ(content->Height(), c.control.cy);
    }
}

// A sizeable popup whose stored height is more than the room on either side
// of the editor: it opens on the side with more room, wholly on the screen
// and beside the editor, and the control fills what it shows.
TEST_F(PopupEditTest, AStoredHeightAboveTheRoomKeepsThePopupOnTheScreen)
{
    // A stored height of 700 exceeds the room in every row, so the larger of the two rooms decides
    // both the side and the height.
    struct Case {
        const char* what;
        int above, below;  // room beside the editor
        bool opensAbove;
        bool panel;
    } cases[] = {
        {"more room above", 140, 110, true, false},
        {"more room below", 110, 140, false, false},
        {"more room above, with the system panel", 140, 110, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        content->SetBounds(20, 150, 160, 120);
        edit->Properties()->SetPopupControl(content);
        edit->Properties()->SetPopupAutoSize(false);
        edit->Properties()->SetPopupSizeable(true);
        edit->Properties()->SetPopupSysPanelStyle(c.panel);
        edit->Properties()->SetPopupHeight(700);
        const POINT tl = Origin(edit);
        const RECT editor{tl.x, tl.y, tl.x + edit->Width(), tl.y + edit->Height()};
        // The work area is built around the editor: its top lies the given room above the editor
        // and its bottom the given room below. It must be set before opening, when the popup
        // chooses its place.
        const RECT work{0, editor.top - c.above, 1000, editor.bottom + c.below};
        Screen().SetWorkArea(work);
        Open();
        ASSERT_TRUE(IsOpen());
        TcxCustomEditPopupWindow* popup = edit->PopupWindow();
        RECT shown{};
        // Asks the window itself where it is, so the checks hold for what is on the screen and not
        // just for the popup's own fields.
        GetWindowRect(popup->Handle(), &shown);
        EXPECT_GE(shown.top, work.top);
        EXPECT_LE(shown.bottom, work.bottom);
        if (c.opensAbove)
            EXPECT_LE(shown.bottom, editor.top + 3) << "above the editor";
        else
            EXPECT_EQ(shown.top, editor.bottom) << "below the editor";
        // With 140 above and 110 below the height is 140, plus 3 if the popup has a shadow, which
        // is the overlap allowed over the editor's top edge. Below the editor nothing is added.
        EXPECT_EQ(shown.bottom - shown.top, std::max(c.above, c.below) + (c.opensAbove ? 3 : 0) * popup->Shadow())
            << "all the room there";
        // The height was cut down from 700, and the control must have followed the cut.
        EXPECT_EQ(content->BoundsRect(), Inside(popup)) << "the control fills the client";
        Close();
        EXPECT_FALSE(IsOpen());
        EXPECT_EQ(content->Height(), 120);
    }
}

TEST_F(PopupEditTest, AFormShowsWithoutFrameInsideAndGetsItBack)
{
    // A top-level form is the special case: it has no parent, and its border has to go while it is
    // a child of the popup.
    TForm* picker = NewForm(160, 90);
    picker->SetBorderStyle(bsDialog);
    picker->SetColor(clYellow);
    picker->SetBounds(600, 500, 160, 90);
    picker->Show();
    Pump();
    edit->Properties()->SetPopupControl(picker);
    Open();
    ASSERT_TRUE(IsOpen());
    EXPECT_EQ(picker->Parent(), edit->PopupWindow());
    EXPECT_EQ(picker->BorderStyle(), bsNone);
    // WS_CAPTION consists of two bits, border and dialog frame, so zero here means that neither is
    // left.
    EXPECT_EQ(GetWindowLongA(picker->Handle(), GWL_STYLE) & WS_CAPTION, 0) << "no frame or caption";
    EXPECT_NE(GetWindowLongA(picker->Handle(), GWL_STYLE) & WS_CHILD, 0);
    const POINT inside = Origin(picker);
    EXPECT_EQ(Screen().ScreenPixel(inside.x + 10, inside.y + 10), Rgb(clYellow));
    EXPECT_NE(GetActiveWindow(), picker->Handle()) << "the form inside is not activated";
    EXPECT_FALSE(picker->Active());

    Close();
    // Null is this form's home: it was top-level before, and it must become so again at its old
    // place.
    EXPECT_EQ(picker->Parent(), nullptr);
    EXPECT_EQ(picker->BorderStyle(), bsDialog);
    EXPECT_NE(GetWindowLongA(picker->Handle(), GWL_STYLE) & WS_CAPTION, 0) << "top-level with its frame";
    EXPECT_TRUE(picker->Visible());
    EXPECT_EQ(picker->Left(), 600);
    EXPECT_EQ(picker->Top(), 500);
    // The tear-down frees only the fixture's own form, so this one is freed here.
    picker->Free();
}

TEST_F(PopupEditTest, TheControlGoesHomeWhenTheEditorGoesWhileOpen)
{
    edit->Properties()->SetPopupControl(content);
    Open();
    ASSERT_TRUE(IsOpen());
    edit->Free();
    // The helpers go through this pointer, so IsOpen and Close cannot be used from here on.
    edit = nullptr;
    Pump();
    EXPECT_EQ(content->Parent(), form);
    EXPECT_TRUE(content->Visible());
    EXPECT_EQ(content->Left(), 20);
    EXPECT_EQ(content->Top(), 200);
    EXPECT_EQ(content->Width(), 120);
}

TEST_F(PopupEditTest, AnotherControlNamedWhileOpenLeavesTheMovedOneToGoHome)
{
    auto* other = Add<TTraceControl>(form, "Other", 250, 20, 50, 40);
    edit->Properties()->SetPopupControl(content);
    Open();
    ASSERT_TRUE(IsOpen());
    // Home is remembered for the control that was moved, not looked up through the property, which
    // names the other control from now on.
    edit->Properties()->SetPopupControl(other);
    Pump();
    EXPECT_EQ(content->Parent(), form) << "the control moved in went home";
    EXPECT_EQ(content->BoundsRect().top, 200);
    EXPECT_EQ(content->Align(), alNone);
    // Whether the popup stays open with the new control is left free; either way both controls
    // must end up at home.
    if (IsOpen())
        Close();
    EXPECT_EQ(other->Parent(), form);
    EXPECT_EQ(other->Left(), 250);
    EXPECT_EQ(other->Width(), 50);
    EXPECT_EQ(content->Parent(), form);

    // A control freed while it is in the popup is forgotten, not restored.
    Open();
    ASSERT_TRUE(IsOpen());
    ASSERT_EQ(other->Parent(), edit->PopupWindow());
    other->Free();
    Pump();
    // The property lets go of a freed control, so nothing is left that a later opening could reach
    // through it.
    EXPECT_EQ(edit->Properties()->PopupControl(), nullptr);
    if (IsOpen())
        Close();
    EXPECT_FALSE(IsOpen());
}

// The control lines up as it moves in or home and raises its resize
// handler, which may free the control, the editor or their form: nothing
// runs on over the freed object, a freed control is forgotten and one
// whose editor went goes home.
TEST_F(PopupEditTest, NothingRunsOnAfterTheControlsResizeHandlerFreesTheControlOrTheEditor)
{
    // Three moments and three victims give nine passes, each with a form of its own.
    enum Moment { Opening, Closing, Renamed };
    enum Victim { Control, Editor, Form };
    const std::pair<Moment, const char*> moments[] = {
        {Opening, "opening"}, {Closing, "closing"}, {Renamed, "another control named while open"}};
    const std::pair<Victim, const char*> victims[] = {
        {Control, "the control freed"}, {Editor, "the editor freed"}, {Form, "their form freed"}};
    for (const auto& [moment, when] : moments) {
        for (const auto& [victim, what] : victims) {
            SCOPED_TRACE(std::string(when) + ", " + what);
            // Every pass ends with the form freed and null, so all but the first build a new one
            // here.
            if (!form) {
                form = NewForm(400, 300);
                form->Show();
                Build();
            }
            auto* other = Add<TTraceControl>(form, "Other", 250, 20, 50, 40);
            // Aligned at home, it lines up anew inside the popup.
            if (moment == Opening)
                content->SetAlign(alTop);
            edit->Properties()->SetPopupControl(content);
            Pump();
            // The tokens are taken beforehand because they must still be readable after the
            // objects are gone.
            const auto contentAlive = content->AliveToken();
            const auto editAlive = edit->AliveToken();
            int runs = 0;
            const auto arm = [&] {
                // The victim is copied in under its own name because C++17 does not let a lambda
                // capture a structured binding.
                content->OnResize = TNotifyEvent::FromFunction([&, victim = victim](TObject*) {
                    // Freeing can resize the control again, for example on its way home. Only the
                    // first run may free something, or the victim would be freed twice.
                    if (runs++ > 0)
                        return;
                    if (victim == Control)
                        content->Free();
                    else if (victim == Editor)
                        edit->Free();
                    else
                        std::exchange(form, nullptr)->Free();
                });
            };
            // To test opening, the handler is set before it. For the other moments it is set once
            // the popup is open, so that the resize on the way in does not set it off.
            if (moment == Opening) {
                arm();
                Open();
            } else {
                Open();
                ASSERT_TRUE(IsOpen());
                arm();
                if (moment == Closing)
                    Close();
                else
                    edit->Properties()->SetPopupControl(other);
            }
            Pump();
            EXPECT_GE(runs, 1) << "the handler ran";
            // The content outlives only the editor, and the editor outlives only the content;
            // freeing the form takes both.
            EXPECT_EQ(*contentAlive, victim == Editor);
            EXPECT_EQ(*editAlive, victim == Control);
            if (victim == Control) {
                // A freed control leaves the property null, unless the other control had been
                // named by then.
                EXPECT_EQ(edit->Properties()->PopupControl(), moment == Renamed ? other : nullptr);
                // The editor goes on without it: closes, opens with another and frees.
                if (IsOpen())
                    Close();
                edit->Properties()->SetPopupControl(other);
                Open();
                EXPECT_EQ(other->Parent(), edit->PopupWindow());
                Close();
                EXPECT_EQ(other->Parent(), form);
                edit->Free();
            } else if (victim == Editor) {
                EXPECT_EQ(content->Parent(), form) << "the control went home";
                EXPECT_TRUE(content->Visible());
                // Only the opening pass aligned the content to the top of the form, so there it
                // goes back to 0, and in the others to its old 200.
                EXPECT_EQ(content->Align(), moment == Opening ? alTop : alNone);
                EXPECT_EQ(content->Top(), moment == Opening ? 0 : 200);
            }
            Pump();
            // Freed within the pass, while the counter that the resize handler refers to still
            // exists.
            if (form)
                form->Free();
            form = nullptr;
        }
    }
}

TEST_F(PopupEditTest, AFormResourceNamesThePopupControl)
{
    // The reader makes components from the class names in the text, so the classes have to be
    // registered before it runs.
    RegisterClasses({PickForm::StaticClass(), TcxPopupEdit::StaticClass(), TcxPopupEditProperties::StaticClass(),
                     TTraceControl::StaticClass()});
    auto* source = CreateObject<PickForm>(static_cast<TComponent*>(nullptr));
    source->SetName("Source");
    auto* written = Add<TcxPopupEdit>(source, "Chooser", 10, 10, 150, 24);
    auto* list = Add<TTraceControl>(source, "Choices", 10, 100, 130, 120);
    written->Properties()->SetPopupControl(list);
    written->Properties()->SetPopupAutoSize(false);
    const std::string text = WriteFormResource(source);
    // The source goes before anything is read, so the names can only be resolved to controls of
    // the new form.
    source->Free();
    EXPECT_NE(text.find("PopupControl = Choices"), std::string::npos) << text;

    auto* read = CreateObject<PickForm>(static_cast<TComponent*>(nullptr));
    // The form has no owner, and a failed ASSERT returns early; the guard frees it on every way
    // out.
    quelvo::sys::ScopeGuard freeRead([read] { read->Free(); });
    ReadFormResource(read, text, "pick.form");
    read->Show();
    Pump();
    auto* chooser = As<TcxPopupEdit>(read->FindComponent("Chooser"));
    auto* choices = As<TTraceControl>(read->FindComponent("Choices"));
    ASSERT_TRUE(chooser && choices) << text;
    EXPECT_EQ(chooser->Properties()->PopupControl(), choices);
    // The steps of Open are repeated by hand because the helper works on the fixture's editor, not
    // on this one.
    chooser->SetFocus();
    Pump();
    Key(VK_F4);
    Pump();
    ASSERT_TRUE(chooser->DroppedDown());
    EXPECT_EQ(choices->Parent(), chooser->PopupWindow());
    // The control is 130 wide and the popup 250, its fixed width, so turning auto size off has
    // survived the writing and reading.
    EXPECT_EQ(chooser->PopupWindow()->Width(), 250);
    chooser->SetDroppedDown(false);
    Pump();
    EXPECT_EQ(choices->Parent(), read);
    EXPECT_EQ(choices->Top(), 100);
}

}  // namespace
