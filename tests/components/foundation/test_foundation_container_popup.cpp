// The editors' drop-down window on the headless display: opening and
// closing, the modal loop, and the hooks that close it on clicks elsewhere,
// hidden or closed owners, program switches and keys it does not accept.
#include "components/cxLibrary.h"
#include "tests/platform/hostlib/visual/visual_fixture.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <set>

#include "components/foundation/cxContainerPopup.h"
#include "components/foundation/dxUxTheme.h"
#include "platform/windows/winuser.h"

using namespace hostlib;
using namespace visualtest;

namespace {

// Opens drop-down windows owned by controls of a form and checks when they close, who receives the
// keys and clicks, and where the focus ends up. The fixture anchors a first popup to an edit
// control and, for the nested cases, opens a second one from a control inside the first. Popups
// and controls write to one shared log, so the order of its lines proves the order of events. Most
// tests open the popup without its modal loop and pump messages themselves; the modal ones feed
// their input from the idle event, because opening returns only after the popup has closed.
bool ContainerPopupLogged(const std::string& what) { return std::find(Log().begin(), Log().end(), what) != Log().end(); }

// The popups' closing and closed events, in order.
Trace Closings()
{
    Trace t;
    // The prefix "clos" matches both "closing" and "closed", and rfind from position 0 accepts it
    // only at the start of a line.
    std::copy_if(Log().begin(), Log().end(), std::back_inserter(t), [](const std::string& s) { return s.rfind("clos", 0) == 0; });
    return t;
}

// A control that records the system keys and WM_SETFOCUS reaching its
// window procedure.
class TKeyTrace : public TTraceControl {
public:
    static TClass StaticClass() { return DefineClass<TKeyTrace, TTraceControl>("TKeyTrace"); }
    TClass ClassType() const override { return StaticClass(); }
    std::set<WPARAM> sysKeys;
    int setFocus = 0;

protected:
    void WndProc(TMessage& m) override
    {
        // A system key can arrive as the control notification and again as the window message. The
        // set keeps one entry per key code, so a count is 0 or 1 whichever way it came.
        if (m.Msg == WM_SYSKEYDOWN || m.Msg == CN_SYSKEYDOWN) sysKeys.insert(m.WParam);
        if (m.Msg == WM_SETFOCUS) ++setFocus;
        TTraceControl::WndProc(m);
    }
};

class TTracedPopup : public TcxCustomPopupWindow {
public:
    static TClass StaticClass() { return DefineClass<TTracedPopup, TcxCustomPopupWindow>("TTracedPopup"); }
    TClass ClassType() const override { return StaticClass(); }
    bool refuseClose = false;

    int styleChanges = 0;

    // A refusal is answered before the inherited query is asked.
    bool CloseQuery() override { return !refuseClose && TcxCustomPopupWindow::CloseQuery(); }
    // Only counts, without calling the inherited method, so a test can tell a real style change
    // from an assignment of the same value.
    void PopupWindowStyleChanged(TObject*) override { ++styleChanges; }

protected:
    void DoClosing() override
    {
        // Written before the inherited call, so whatever that call logs comes after this line. The
        // nested closing order is read from this.
        Log().push_back("closing " + Name());
        TcxCustomPopupWindow::DoClosing();
    }
    void DoClosed() override
    {
        Log().push_back("closed " + Name());
        TcxCustomPopupWindow::DoClosed();
    }
};

class PopupHooks : public VisualTest {
protected:
    void SetUp() override
    {
        VisualTest::SetUp();
        cxLibraryInitialize();
        // A fixed work area leaves room below the owner, where the tests expect the popup to open.
        // TearDown sets it back to an empty rectangle.
        Screen().SetWorkArea(RECT{0, 0, 1000, 800});
        form = NewForm(400, 300);
        edit = Add<TKeyTrace>(form, "edit", 20, 20, 120, 24);
        edit->SetTabStop(true);
        other = Add<TKeyTrace>(form, "other", 20, 150, 120, 24);
        other->SetTabStop(true);
        form->Show();
        Pump();
        // The edit has the focus before any popup opens; the tests of popups that leave the focus
        // alone start from this.
        edit->SetFocus();
        first = MakePopup(edit, "first");
        inner = Add<TKeyTrace>(first, "inner", 0, 0, 100, 60);
        inner->SetTabStop(true);
        inner->SetColor(clLime);
        Pump();
        Log().clear();
    }
    void TearDown() override
    {
        Application->OnIdle.Clear();
        // The second popup is owned by a control inside the first, and the first by the edit on
        // the form. Freeing from the inside out keeps an owner from destroying a popup that is
        // still to be freed here.
        for (TTracedPopup* p : {second, first})
            if (p) p->Free();
        form->Free();
        cxLibraryFinalize();
        Screen().SetWorkArea(RECT{});
        VisualTest::TearDown();
    }
    TTracedPopup* MakePopup(TWinControl* owner, const std::string& name)
    {
        auto* p = CreateObject<TTracedPopup>(owner);
        p->SetName(name);
        p->SetAnchorParent(owner);
        p->SetAnchorBounds(owner->ClientRect());
        // With modal mode off, Popup returns at once and the test pumps the messages itself.
        // RunModal turns it on again.
        p->SetModalMode(false);
        return p;
    }
    // Opens the first popup and, from its inner control, a second one.
    void OpenNested(bool captureFocus)
    {
        first->SetCaptureFocus(captureFocus);
        first->Popup(captureFocus ? inner : edit);
        Pump();
        second = MakePopup(inner, "second");
        // The anchor is the bottom right 10 by 10 pixels of the 100 by 60 inner control, so the
        // second popup opens clear of the point near the top left that the click cases press.
        second->SetAnchorBounds(RECT{90, 50, 100, 60});
        Add<TKeyTrace>(second, "deep", 0, 0, 80, 40);
        second->SetCaptureFocus(false);
        second->Popup(edit);
        Pump();
        // Drops what opening logged, leaving only the reaction to the test's own action.
        Log().clear();
    }
    // Runs the popup's modal loop, feeding one step whenever the queue is
    // empty; the popup is told to close once the steps are used up.
    void RunModal(std::vector<std::function<void()>> steps)
    {
        std::size_t next = 0;
        Application->OnIdle = TIdleEvent::FromFunction([&, this](TObject*, bool& done) {
            // Keeps the idle event coming even when no message is waiting; otherwise the loop
            // could sleep before the steps are used up.
            done = false;
            // One step per idle round lets the messages of a step be handled before the next one
            // runs.
            if (next < steps.size()) steps[next++]();
            else if (first->ModalResult() == mrNone) first->SetModalResult(mrOk);
            else if (++spins > 100) first->CloseUp(false);  // never hang the run
        });
        first->SetModalMode(true);
        first->Popup(inner);
        // The handler refers to the local step counter and step list, so it must be gone before
        // this method returns.
        Application->OnIdle.Clear();
    }
    int spins = 0;
    TForm* form = nullptr;
    TKeyTrace* edit = nullptr;
    TKeyTrace* other = nullptr;
    TKeyTrace* inner = nullptr;
    TTracedPopup* first = nullptr;
    TTracedPopup* second = nullptr;
};

TEST_F(PopupHooks, ConstructionDefaultsAndTheOwnStyle)
{
    EXPECT_TRUE(first->CaptureFocus());
    EXPECT_FALSE(first->IsTopMost());
    EXPECT_TRUE(first->KeyPreview());
    EXPECT_EQ(first->FormStyle(), fsNormal);
    EXPECT_EQ(first->OwnerControl(), edit);
    EXPECT_FALSE(first->IsVisible());
    ASSERT_NE(first->Style(), nullptr);
    EXPECT_EQ(first->Style()->ClassType(), TcxContainerStyle::StaticClass());
    EXPECT_FALSE(first->Style()->IsHolder());
    first->Style()->SetColor(clRed);
    // The second, equal assignment is deliberate: the count below must stay at 1.
    first->Style()->SetColor(clRed);
    EXPECT_EQ(first->styleChanges, 1) << "a change reaches the popup, an equal value does not";
}

TEST_F(PopupHooks, OpeningAnOpenPopupOrClosingAClosedOneDoesNothing)
{
    int showing = 0;
    first->OnShowing = TNotifyEvent::FromFunction([&](TObject*) { ++showing; });
    first->Popup(inner);
    const HWND handle = first->Handle();
    // Asks for a different focus control while the popup is open. The request is ignored as a
    // whole: no second showing event, and the focus stays on the inner control.
    first->Popup(other);
    EXPECT_EQ(showing, 1);
    ASSERT_EQ(TcxCustomPopupWindow::OpenPopupCount(), 1);
    EXPECT_EQ(first->FocusedControl(), inner) << "a focus-taking popup focuses its first tab stop";
    EXPECT_EQ(GetFocus(), inner->Handle());
    EXPECT_EQ(first->Left(), edit->ClientToScreen(POINT{0, 0}).x);
    // The edit is 24 pixels high, so y 24 is its lower edge.
    EXPECT_EQ(first->Top(), edit->ClientToScreen(POINT{0, 24}).y) << "below its owner";
    first->CloseUp(false);
    first->CloseUp(false);
    EXPECT_EQ(Closings(), (Trace{"closing first", "closed first"}));
    EXPECT_FALSE(first->IsVisible());
    EXPECT_FALSE(IsWindowVisible(handle));
}

TEST_F(PopupHooks, TheModalLoopDropsAltEnterAltAndAltSpaceAndClosesOnItsResult)
{
    // Alt goes down first and is released only after Enter and Space, so both arrive as Alt
    // combinations. X follows with Alt up and shows that ordinary typing still gets through.
    std::vector<std::function<void()>> steps = {[this] { Screen().KeyDown(VK_MENU); }};
    for (int vk : {VK_RETURN, VK_SPACE}) {
        steps.push_back([this, vk] { Screen().KeyDown(vk); });
        steps.push_back([this, vk] { Screen().KeyUp(vk); });
    }
    steps.push_back([this] { Screen().KeyUp(VK_MENU); });
    steps.push_back([this] { Screen().KeyDown('X'); });
    steps.push_back([this] { Screen().KeyUp('X'); });
    RunModal(steps);
    EXPECT_FALSE(first->IsVisible());
    EXPECT_EQ(first->ModalResult(), mrOk);
    // Shows that the modal result ended the loop and not the forced close in RunModal.
    EXPECT_LT(spins, 100);
    EXPECT_EQ(inner->sysKeys.count(VK_RETURN) + inner->sysKeys.count(VK_MENU) + inner->sysKeys.count(VK_SPACE), 0u);
    EXPECT_TRUE(ContainerPopupLogged("inner key 88")) << "other keys reach the focused control";
}

TEST_F(PopupHooks, ARefusingCloseQueryKeepsItOpenWithModalResultZero)
{
    first->refuseClose = true;
    std::vector<TModalResult> seen;
    first->OnClosing = TNotifyEvent::FromFunction([&](TObject*) { seen.push_back(first->ModalResult()); });
    int refusals = 0;
    // The empty step gives the loop one plain round, the second asks to close while closing is
    // refused, and the third finds the popup open with its result cleared and lifts the refusal.
    // RunModal then sets mrOk once more, and this time the popup closes.
    RunModal({[&] {}, [&] {
                  first->SetModalResult(mrOk);
                  ++refusals;
              },
              [&] {
                  EXPECT_TRUE(first->IsVisible());
                  EXPECT_EQ(first->ModalResult(), mrNone);
                  first->refuseClose = false;
              }});
    EXPECT_EQ(refusals, 1);
    EXPECT_FALSE(first->IsVisible());
    // The closing event came once, for the close that succeeded; the refused attempt did not raise
    // it.
    ASSERT_EQ(seen.size(), 1u);
}

TEST_F(PopupHooks, ClicksCloseByWhereTheyLand)
{
    struct Case {
        const char* name;
        // A function and not a point, because the second popup does not exist yet when the table
        // is built.
        std::function<POINT()> where;
        bool hideOwnerOnClose;
        bool firstOpen;
        bool secondOpen;
        bool justClosed;
        const char* reaches;  // the control that gets the press, or ""
    };
    // A press elsewhere closes the popups and still reaches its target. On the owner it also marks
    // the popup as just closed, and if the closing hides the owner, the press reaches no control.
    // A press inside a popup closes only what was opened from it.
    const Case cases[] = {
        {"another control of the form", [&] { return At(other); }, false, false, false, false, "other"},
        {"the owner", [&] { return At(edit); }, false, false, false, true, "edit"},
        {"the owner hidden by the closing", [&] { return At(edit); }, true, false, false, true, ""},
        {"inside the popup: only the drop-down opened from it closes", [&] { return At(inner); }, false, true, false,
         false, "inner"},
        {"inside the nested drop-down", [&] { return At(second->Controls(0)); }, false, true, true, false, "deep"},
    };
    for (const Case& c : cases) {
        // An earlier case may have hidden the owner, and the popups need it visible to open from.
        edit->SetVisible(true);
        OpenNested(false);
        first->SetJustClosed(false);
        first->OnClosed = TNotifyEvent::FromFunction([&](TObject*) {
            if (c.hideOwnerOnClose) edit->SetVisible(false);
        });
        Screen().Click(c.where());
        Pump();
        EXPECT_EQ(first->IsVisible(), c.firstOpen) << c.name;
        EXPECT_EQ(second->IsVisible(), c.secondOpen) << c.name;
        EXPECT_EQ(first->JustClosed(), c.justClosed) << c.name;
        const bool anyDown = std::any_of(Log().begin(), Log().end(), [](const std::string& s) {
            return s.find(" downL") != std::string::npos;
        });
        if (*c.reaches) EXPECT_TRUE(ContainerPopupLogged(std::string(c.reaches) + " downL 5,5")) << c.name;
        else EXPECT_FALSE(anyDown) << c.name << ": swallowed";
        // Cleared before the closing below, so that this clean-up does not hide the owner and no
        // handler keeps a reference to the finished case.
        first->OnClosed.Clear();
        first->CloseUp(false);
        second->Free();
        // TearDown frees a popup whose pointer is set, so the pointer is reset along with the
        // object.
        second = nullptr;
    }
}

TEST_F(PopupHooks, HidingTheFirstOwnerClosesBothNestedPopupsTheSecondFirst)
{
    OpenNested(false);
    edit->SetVisible(false);
    Pump();
    // The nested popup is completely closed before the outer one begins, so its owner inside the
    // first popup is still there while it closes.
    EXPECT_EQ(Closings(), (Trace{"closing second", "closed second", "closing first", "closed first"}));
    EXPECT_EQ(TcxCustomPopupWindow::OpenPopupCount(), 0);
}

TEST_F(PopupHooks, SwitchingProgramsClosesPopupsThatLeaveTheFocusWhileTheCaptionStaysActive)
{
    std::vector<WPARAM> captions;
    TWndMethod previous = form->WindowProc;
    // Wraps the form's window procedure to note each caption change and passes the message on
    // unchanged.
    form->WindowProc = [&captions, previous](TMessage& m) {
        if (m.Msg == WM_NCACTIVATE) captions.push_back(m.WParam);
        previous(m);
    };
    first->SetCaptureFocus(true);
    first->Popup(inner);
    Pump();
    EXPECT_EQ(GetActiveWindow(), first->Handle());
    EXPECT_EQ(std::count(captions.begin(), captions.end(), static_cast<WPARAM>(FALSE)), 0)
        << "the owner's caption never goes inactive for its drop-down";
    first->CloseUp(false);
    Pump();
    first->SetCaptureFocus(false);
    first->Popup(edit);
    Pump();
    ASSERT_TRUE(first->IsVisible());
    EXPECT_EQ(GetFocus(), edit->Handle()) << "the focus stays with the owner";
    EXPECT_EQ(GetActiveWindow(), form->Handle());
    // Forgets the earlier changes, so the last entry below can only come from the switch of
    // programs.
    captions.clear();
    quelvo::win::ForegroundChangedByDisplay(nullptr);
    Pump();
    EXPECT_FALSE(first->IsVisible());
    ASSERT_FALSE(captions.empty());
    EXPECT_EQ(captions.back(), static_cast<WPARAM>(FALSE)) << "another program is active now";
    // The wrapper refers to the local list of captions, and the form outlives this test body.
    form->WindowProc = previous;
}

TEST_F(PopupHooks, AltKeysPassWhileAPopupThatIsNotModalIsOpenOnlyWhenAccepted)
{
    struct Case {
        int vk;
        bool passes;
    };
    // Alt+F4 closes the form (refused below), which closes the popup: last.
    const Case cases[] = {{'A', false},   {VK_PRIOR, true}, {VK_NEXT, true},  {VK_END, true},
                          {VK_HOME, true}, {VK_LEFT, true},  {VK_UP, true},    {VK_RIGHT, true},
                          {VK_DOWN, true}, {VK_F5, false},   {VK_F4, true}};
    // The focus stays on the edit, so a key that is let through shows up in its set of system
    // keys.
    first->SetCaptureFocus(false);
    first->Popup(edit);
    Pump();
    form->OnCloseQuery = TCloseQueryEvent::FromFunction([](TObject*, bool& can) { can = false; });
    for (const Case& c : cases) {
        // Checked before each key, since a popup closed by an earlier one would no longer filter
        // anything. Alt+A and Alt+F5 are dropped, while Alt with the arrow and paging keys goes
        // through.
        ASSERT_TRUE(first->IsVisible()) << c.vk;
        edit->sysKeys.clear();
        KeyWith(VK_MENU, c.vk);
        EXPECT_EQ(edit->sysKeys.count(static_cast<WPARAM>(c.vk)), c.passes ? 1u : 0u) << c.vk;
    }
}

TEST_F(PopupHooks, EscapeInAPopupHoldingTheCaptureOnlyReleasesIt)
{
    first->Popup(inner);
    Pump();
    // The popup itself holds the capture, so the first Escape is spent on releasing it. With no
    // capture left, the second goes to the inner control as key 27.
    SetCapture(first->Handle());
    Key(VK_ESCAPE);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_TRUE(first->IsVisible());
    EXPECT_FALSE(ContainerPopupLogged("inner key 27")) << "consumed";
    Key(VK_ESCAPE);
    EXPECT_TRUE(ContainerPopupLogged("inner key 27"));
}

TEST_F(PopupHooks, IsTopMostFollowsTheOwnerForm)
{
    for (const bool topmostForm : {true, false}) {
        SetWindowPos(form->Handle(), topmostForm ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        // Asked for in both rounds, yet the window gets the topmost style only when the owner's
        // form has it.
        first->SetIsTopMost(true);
        first->Popup(inner);
        Pump();
        const bool topmost = (GetWindowLongA(first->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
        EXPECT_EQ(topmost, topmostForm);
        first->CloseUp(false);
        first->SetIsTopMost(false);
    }
}

TEST_F(PopupHooks, SwitchingCaptureFocusRecreatesTheWindowAndReopens)
{
    first->Popup(inner);
    Pump();
    const HWND before = first->Handle();
    Log().clear();
    // Changing this while open closes the popup, creates a new window and opens it again inside
    // the call, so one pair of closing events is logged and the old handle must not be used
    // afterwards.
    first->SetCaptureFocus(false);
    EXPECT_TRUE(first->IsVisible());
    EXPECT_EQ(Closings(), (Trace{"closing first", "closed first"}));
    const HWND after = first->Handle();
    EXPECT_NE(after, before);
    const auto style = static_cast<DWORD>(GetWindowLongA(after, GWL_STYLE));
    // The new window has the child style but no parent window, so it is not confined to the form's
    // client area.
    EXPECT_TRUE(style & WS_CHILD);
    EXPECT_EQ(GetParent(after), nullptr) << "detached from its owner";
    EXPECT_TRUE(GetWindowLongA(after, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    EXPECT_EQ(first->FocusedControl(), inner) << "the same focused control";
    Pump();
    const POINT middle = At(inner, 50, 30);
    EXPECT_EQ(Screen().ScreenPixel(middle.x, middle.y), 0x00FF00u);
    EXPECT_EQ(WindowFromPoint(At(inner, 50, 30)), inner->Handle()) << "shown on the screen above the form";
}

TEST_F(PopupHooks, ClosePopupClosesLaterAndHandsTheFocusBack)
{
    first->Popup(inner);
    Pump();
    // Reset after opening, so only the focus coming back is counted.
    edit->setFocus = 0;
    first->ClosePopup();
    // ClosePopup only asks for the closing; the popup stays until the message loop runs.
    EXPECT_TRUE(first->IsVisible());
    Pump();
    EXPECT_FALSE(first->IsVisible());
    EXPECT_GE(edit->setFocus, 1);
    EXPECT_FALSE(first->IsDeactivateLocked());
}

TEST_F(PopupHooks, ClosingOrDestroyingWindowsClosesTheirPopups)
{
    first->SetCaptureFocus(false);
    first->Popup(edit);
    Pump();
    form->OnCloseQuery = TCloseQueryEvent::FromFunction([](TObject*, bool& can) { can = false; });
    // Sent and not posted, so the result can be checked without a pump. The form refuses to close,
    // but its popup is closed all the same.
    SendMessageA(form->Handle(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(first->IsVisible()) << "closing the owner's form closes a popup that leaves the focus";
    first->Popup(edit);
    ShowWindow(other->Handle(), SW_HIDE);
    EXPECT_TRUE(first->IsVisible()) << "only its owner's own window counts";
    // Hides the native window directly, without the control's Visible property, so the popup has
    // to notice it from the window itself.
    SetWindowPos(edit->Handle(), nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_FALSE(first->IsVisible()) << "an owner that is no longer visible";
}

// The posted open request carries a number, not an address: a stray or
// forged message (another program may post one) opens nothing, and a
// control freed before the message arrives is not focused.
TEST_F(PopupHooks, PostedOpeningTakesOnlyItsOwnRequest)
{
    const HWND handle = first->Handle();
    auto postAndPump = [&](WPARAM w) {
        PostMessageA(handle, CM_SHOWPOPUPWINDOW, w, 0);
        Pump();
    };
    postAndPump(reinterpret_cast<WPARAM>(inner));
    postAndPump(0x10);
    EXPECT_FALSE(first->IsVisible()) << "no request was made";

    first->PostPopup(inner);
    EXPECT_FALSE(first->IsVisible()) << "opens from the message loop";
    // The popup's own message is already queued ahead of this stray one, so the genuine request
    // opens it and the number 0xDEAD adds nothing.
    postAndPump(0xDEAD);
    EXPECT_TRUE(first->IsVisible());
    EXPECT_EQ(first->FocusedControl(), inner);
    first->CloseUp(false);
    // The request was used up by the opening above, so a further message finds nothing to open.
    postAndPump(1);
    EXPECT_FALSE(first->IsVisible()) << "a request is taken once";

    first->PostPopup(inner);
    first->CancelPostedPopup();
    Pump();
    EXPECT_FALSE(first->IsVisible()) << "a cancelled request";

    auto* gone = Add<TKeyTrace>(first, "gone", 0, 70, 50, 20);
    gone->SetTabStop(true);
    first->PostPopup(gone);
    // Freed after the request but before its message is handled. The popup still opens and takes
    // the focus itself, without turning to the other tab stop inside it.
    gone->Free();
    Pump();
    EXPECT_TRUE(first->IsVisible());
    EXPECT_EQ(first->FocusedControl(), first) << "the popup itself takes the focus of a freed control";
}

}  // namespace
