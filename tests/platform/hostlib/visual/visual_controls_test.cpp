// The control pipeline: two-phase creation, the procedure chain, exceptions
// per message, reflection, mouse, keys, focus, alignment and echoes.
#include "tests/platform/hostlib/visual/visual_fixture.h"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/controls/winctl.h"
#include "platform/hostlib/core/form_resource.h"
#include "platform/hostlib/visual/menus.h"
#include "platform/hostlib/visual/timer.h"
#include "platform/windows/winuser.h"

using namespace hostlib;
using namespace visualtest;

namespace {

// Exercises the control classes on a headless screen: small traced controls write what happens to
// them into a shared log, which is compared with the expected trace, along with window handles,
// focus and pixels. The classes declared between the tests override a few virtual methods to make
// one moment visible or to bend one answer. A typical test builds a form, shows it and pumps
// messages so that the windows exist, then clears the log, acts, pumps again and compares. The log
// keeps growing until it is cleared, so loops clear it before the step they measure.
class Controls : public VisualTest {};

// ---- two-phase creation -----------------------------------------------------------

class TLevel1 : public TCustomControl {
public:
    static TClass StaticClass() { return DefineClass<TLevel1, TCustomControl>("TLevel1"); }
    TClass ClassType() const override { return StaticClass(); }
    // Calls a virtual method while the object is being made. Construct is a second phase that runs
    // after the C++ constructors, so HelperKind reaches the most derived override; called from a
    // constructor, it would run the version of the class under construction.
    void Construct(TComponent* owner) override
    {
        TCustomControl::Construct(owner);
        Log().push_back("construct helper " + HelperKind());
    }
    virtual std::string HelperKind() { return "level1"; }

protected:
    // The mirror of Construct: it runs before the C++ destructors, so HelperKind still finds the
    // most derived class and its fields. The log is written before the base Destroy is called, and
    // the word "destroying" shows that the state is already set by then.
    void Destroy() override
    {
        Log().push_back(std::string("destroy ") + (IsDestroying() ? "destroying " : "") + HelperKind());
        TCustomControl::Destroy();
    }
};

class TLevel2 : public TLevel1 {
public:
    static TClass StaticClass() { return DefineClass<TLevel2, TLevel1>("TLevel2"); }
    TClass ClassType() const override { return StaticClass(); }
    std::string HelperKind() override { return "level2"; }
};

class TLevel3 : public TLevel2 {
public:
    static TClass StaticClass() { return DefineClass<TLevel3, TLevel2>("TLevel3"); }
    TClass ClassType() const override { return StaticClass(); }
    // Reads a field, so the right answer during Construct proves that the field initialisers ran
    // before it.
    std::string HelperKind() override { return "level3:" + suffix_; }

private:
    std::string suffix_ = "fields first";
};

TEST_F(Controls, ConstructionAndDestructionReachTheMostDerivedClass)
{
    struct Case {
        TClass cls;
        std::string kind;
    };
    const Case cases[] = {
        {TLevel1::StaticClass(), "level1"},
        {TLevel2::StaticClass(), "level2"},
        {TLevel3::StaticClass(), "level3:fields first"},
    };
    for (const Case& c : cases) {
        Log().clear();
        // The class is known here as a run-time value, and the object has to be built from that
        // alone. The owner is null, so nobody else frees the object. For TLevel3 the second entry
        // must read "destroy destroying level3:fields first".
        TComponent* made = CreateComponent(c.cls, nullptr);
        made->Free();
        EXPECT_EQ(Log(), (Trace{"construct helper " + c.kind, "destroy destroying " + c.kind})) << c.cls->ClassName();
    }
}

TEST_F(Controls, MessagesToAControlBeingDestroyedAreDropped)
{
    TForm* form = NewForm();
    auto* c = Add<TTraceControl>(form, "c", 0, 0, 50, 50);
    form->Show();
    Pump();
    HWND h = c->Handle();
    int seen = 0;
    // The replacement hands each message on to WndProc, so the control keeps working while the
    // counter sees what comes through WindowProc.
    c->WindowProc = [&seen, c](TMessage& m) {
        if (m.Msg == WM_USER + 7) ++seen;
        c->WndProc(m);
    };
    SendMessageA(h, WM_USER + 7, 0, 0);
    EXPECT_EQ(seen, 1);
    // Called by hand to stop the control in its destroying state while the object still exists.
    // That leaves time to send it a message before Free ends it.
    c->BeforeDestruction();
    SendMessageA(h, WM_USER + 7, 0, 0);
    EXPECT_EQ(seen, 1) << "dropped once the control is being destroyed";
    c->Free();
    EXPECT_FALSE(IsWindow(h));
}

TEST_F(Controls, FreeingControlsLeavesNoReferenceBehind)
{
    TForm* form = NewForm();
    auto* panel = Add<TTraceControl>(form, "panel", 0, 0, 100, 100);
    // Owned by the form, as a form resource makes it, but inside the panel.
    auto* inner = CreateObject<TTraceControl>(form);
    inner->SetName("inner");
    inner->SetBounds(0, 0, 20, 20);
    inner->SetParent(panel);
    auto* other = Add<TTraceControl>(form, "other", 120, 0, 20, 20);
    auto* menu = CreateObject<TPopupMenu>(form);
    menu->Items()->Add(CreateObject<TMenuItem>(form));
    other->SetPopupMenu(menu);
    form->Show();
    Pump();
    inner->SetFocus();
    Pump();
    // Taken before the panel is freed, because the token can still be read afterwards while inner
    // itself can not.
    auto innerAlive = inner->AliveToken();
    const int before = form->ComponentCount();
    panel->Free();
    EXPECT_FALSE(*innerAlive) << "children go with their parent whoever owns them";
    // The form owns both the panel and inner, so freeing the panel takes two components off its
    // list.
    EXPECT_EQ(form->ComponentCount(), before - 2);
    EXPECT_EQ(form->ActiveControl(), nullptr);
    // The form and the global screen object each name the focused control. Both have to forget it,
    // or the next focus change would send its exit to a freed object.
    EXPECT_EQ(hostlib::Screen->ActiveControl(), nullptr);
    Log().clear();
    other->SetFocus();
    Pump();
    EXPECT_EQ(Log(), (Trace{"other enter"})) << "no exit events for a freed control";
    menu->Free();
    EXPECT_EQ(other->PopupMenu(), nullptr);
    // With the menu freed and the link cleared, a right click must pass without looking for the
    // old menu.
    Screen().Click(At(other), quelvo::win::MouseButton::Right);
    Pump();
}

// Answers another control's menu as its own.
class TMenuBorrower : public TTraceControl {
public:
    static TClass StaticClass() { return DefineClass<TMenuBorrower, TTraceControl>("TMenuBorrower"); }
    TClass ClassType() const override { return StaticClass(); }
    TControl* lender = nullptr;
    TPopupMenu* GetPopupMenu() override { return lender ? lender->PopupMenu() : TTraceControl::GetPopupMenu(); }
};

// The right click has to ask the virtual GetPopupMenu and not read the menu that was assigned. The
// borrower has own set, yet with a lender the click must show lent; without one it falls back to
// own, so the list ends as lent, own.
TEST_F(Controls, TheContextMenuIsTheOneTheControlAnswers)
{
    TForm* form = NewForm();
    auto* lender = Add<TTraceControl>(form, "lender", 120, 0, 20, 20);
    auto* borrower = Add<TMenuBorrower>(form, "borrower", 0, 0, 100, 100);
    auto* own = CreateObject<TPopupMenu>(form);
    auto* lent = CreateObject<TPopupMenu>(form);
    borrower->SetPopupMenu(own);
    lender->SetPopupMenu(lent);
    std::vector<TPopupMenu*> shown;
    // Records the menu in place of showing it, so the test runs on without anyone having to choose
    // an item.
    TPopupMenu::SetTracker([&](TPopupMenu* menu, int, int) {
        shown.push_back(menu);
        return nullptr;
    });
    form->Show();
    Pump();
    for (TControl* lenderOrNone : {static_cast<TControl*>(lender), static_cast<TControl*>(nullptr)}) {
        borrower->lender = lenderOrNone;
        Screen().Click(At(borrower), quelvo::win::MouseButton::Right);
        Pump();
    }
    EXPECT_EQ(shown, (std::vector<TPopupMenu*>{lent, own}));
    // The menu was assigned to lender, but PopupComponent names the control that was clicked.
    EXPECT_EQ(lent->PopupComponent(), borrower);
}

// ---- procedure chain ---------------------------------------------------------------

TEST_F(Controls, WindowProcSeesSentMessagesAndPerformSkipsTheWindow)
{
    TForm* form = NewForm();
    auto* c = Add<TTraceControl>(form, "c", 0, 0, 50, 50);
    form->Show();
    Pump();
    Trace seen;
    // A copy of the procedure in place, for the replacement to pass messages on to. Calling
    // c->WindowProc from inside the replacement would call the replacement again without end.
    TWndMethod previous = c->WindowProc;
    c->WindowProc = [&](TMessage& m) {
        // The window system's own messages lie below WM_USER and are left out. WM_USER + 1 is
        // logged as "1".
        if (m.Msg >= WM_USER) seen.push_back(std::to_string(m.Msg - WM_USER));
        previous(m);
    };
    int hooked = 0;
    // A hook procedure is a plain function pointer, and a lambda with captures does not convert to
    // one, so the counter is reached through a static pointer. It is assigned separately because a
    // static initialiser would run just once, while hooked is a new local on each run.
    static int* hookCount = nullptr;
    hookCount = &hooked;
    HHOOK hook = SetWindowsHookExA(
        WH_CALLWNDPROC,
        [](int code, WPARAM w, LPARAM l) -> LRESULT {
            if (reinterpret_cast<CWPSTRUCT*>(l)->message == WM_USER + 2) ++*hookCount;
            return CallNextHookEx(nullptr, code, w, l);
        },
        nullptr, GetCurrentThreadId());
    c->Perform(WM_USER + 1);
    SendMessageA(c->Handle(), WM_USER + 2, 0, 0);
    // The hook writes to hooked through the static pointer, so it has to be gone before this
    // function returns and the local with it.
    UnhookWindowsHookEx(hook);
    EXPECT_EQ(seen, (Trace{"1", "2"}));
    EXPECT_EQ(hooked, 1) << "only the sent message runs the hooks";
    // The default handler is the window class's: text set through it.
    SendMessageA(c->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("via window"));
    EXPECT_EQ(c->Text(), "via window");
}

TEST_F(Controls, ExceptionsGoToHandleExceptionPerMessageAndPerformRethrows)
{
    TForm* form = NewForm();
    auto* c = Add<TTraceControl>(form, "c", 0, 0, 50, 50);
    form->Show();
    Pump();
    struct Case {
        std::string name;
        std::function<void()> raise;
        std::vector<std::string> boxes;
    };
    // The boxes column holds the text as shown, with the sentence closed: "bad value" becomes "bad
    // value.", while "key!" already ends in a mark and stays as it is. Abort ends the action
    // without telling the user, so its list is empty.
    const Case cases[] = {
        {"click", [&] {
             c->OnClick = TNotifyEvent::FromFunction([](TObject*) { throw EConvertError("bad value"); });
             ClickAt(c);
         },
         {"bad value."}},
        {"abort is silent", [&] {
             c->OnClick = TNotifyEvent::FromFunction([](TObject*) { Abort(); });
             ClickAt(c);
         },
         {}},
        {"paint", [&] {
             c->throwInPaint = true;
             c->Invalidate();
             Pump();
             // Cleared after the pump has painted, so that a repaint in a later case does not fail
             // as well and add a box there.
             c->throwInPaint = false;
         },
         {"paint failed."}},
        {"sent message", [&] {
             c->OnKeyDown = TKeyEvent::FromFunction([](TObject*, WORD&, TShiftState) { throw Exception("key!"); });
             // The exception has to be caught inside the window's procedure and reported there, so
             // this call returns normally.
             SendMessageA(c->Handle(), WM_KEYDOWN, 'Q', 0);
         },
         {"key!"}},
    };
    for (const Case& k : cases) {
        boxes.clear();
        k.raise();
        std::vector<std::string> texts;
        for (const Box& b : boxes) {
            texts.push_back(b.text);
            EXPECT_EQ(b.caption, "Visual");
            EXPECT_EQ(b.flags & MB_ICONMASK, MB_ICONSTOP);
        }
        EXPECT_EQ(texts, k.boxes) << k.name;
    }
    c->OnKeyDown = TKeyEvent::FromFunction([](TObject*, WORD&, TShiftState) { throw Exception("direct"); });
    boxes.clear();
    // Perform calls the control directly, with no window procedure around it to catch the
    // exception. The caller gets it, and no box appears.
    EXPECT_THROW(c->Perform(WM_KEYDOWN, 'Q', 0), Exception);
    EXPECT_TRUE(boxes.empty());
    // OnException replaces the box.
    std::string handled;
    Application->OnException = TExceptionEvent::FromFunction([&](TObject*, Exception& e) { handled = e.Message(); });
    // The handler from the Perform check is still attached, which is where the text "direct" comes
    // from. It has no added full stop, because OnException receives the exception itself and not
    // the text made for a box.
    SendMessageA(c->Handle(), WM_KEYDOWN, 'Q', 0);
    EXPECT_EQ(handled, "direct");
    EXPECT_TRUE(boxes.empty());
}

// A control that asks its parent something while its window is created.
class TEarlyNotifier : public TTraceControl {
public:
    static TClass StaticClass() { return DefineClass<TEarlyNotifier, TTraceControl>("TEarlyNotifier"); }
    TClass ClassType() const override { return StaticClass(); }

protected:
    // Sends the parent a WM_COMMAND with the control's own handle while WM_CREATE is still being
    // handled, and answers the reflected messages itself. The parent can reflect the message only
    // if the handle already leads to this control, so the link between window and control has to
    // exist before creation ends.
    void Dispatch(TMessage& m) override
    {
        if (m.Msg == WM_CREATE)
            SendMessageA(GetParent(handle_), WM_COMMAND, MAKEWPARAM(1, 99), reinterpret_cast<LPARAM>(handle_));
        // A reflected message arrives as CN_BASE plus its original number, so subtracting the base
        // gives the number back: a reflected WM_COMMAND is logged as 273.
        if (m.Msg >= CN_BASE && m.Msg < CN_BASE + 0x400) {
            Log().push_back(Name() + " CN " + std::to_string(m.Msg - CN_BASE));
            // The 42 lets the test see that the child's result comes back as the parent's answer.
            // Returning here keeps the base class from replacing it.
            m.Result = 42;
            return;
        }
        TTraceControl::Dispatch(m);
    }
};

TEST_F(Controls, NotificationsReachTheChildAsReflections)
{
    TForm* form = NewForm();
    form->Show();
    Pump();
    Log().clear();
    // The form is already shown, so adding the child makes its window at once and the notification
    // is in the log without a pump.
    auto* child = Add<TEarlyNotifier>(form, "child", 0, 0, 40, 40);
    EXPECT_EQ(Log(), (Trace{"child CN " + std::to_string(WM_COMMAND)})) << "also during the child's creation";
    struct Case {
        UINT msg;
        LPARAM lParam;
    };
    // The handle in lParam tells the form which child a message concerns. The message is sent to
    // the form, and the child must log it and supply the result.
    const Case cases[] = {
        {WM_COMMAND, reinterpret_cast<LPARAM>(child->Handle())},
        {WM_HSCROLL, reinterpret_cast<LPARAM>(child->Handle())},
        {WM_VSCROLL, reinterpret_cast<LPARAM>(child->Handle())},
        {WM_CTLCOLOREDIT, reinterpret_cast<LPARAM>(child->Handle())},
        {WM_CTLCOLORSTATIC, reinterpret_cast<LPARAM>(child->Handle())},
    };
    for (const Case& k : cases) {
        Log().clear();
        EXPECT_EQ(SendMessageA(form->Handle(), k.msg, 0, k.lParam), 42);
        EXPECT_EQ(Log(), (Trace{"child CN " + std::to_string(k.msg)}));
    }
}

// A standard push button wrapped as a control.
class TWrappedButton : public TWinControl {
public:
    static TClass StaticClass() { return DefineClass<TWrappedButton, TWinControl>("TWrappedButton"); }
    TClass ClassType() const override { return StaticClass(); }

protected:
    // The base runs first because it fills in the parameters; the system class BUTTON and its
    // style are then laid over what it set.
    void CreateParams(TCreateParams& p) override
    {
        TWinControl::CreateParams(p);
        CreateSubClass(p, "BUTTON");
        p.Style |= BS_PUSHBUTTON;
    }
    void Dispatch(TMessage& m) override
    {
        // The high word of wParam is the notification code. The message is logged and still passed
        // on, so the base class handles it as usual.
        if (m.Msg == CN_COMMAND) Log().push_back(Name() + " CN_COMMAND " + std::to_string(HIWORD(m.WParam)));
        TWinControl::Dispatch(m);
    }
};

TEST_F(Controls, AWrappedStandardControlKeepsItsClassBehaviour)
{
    TForm* form = NewForm();
    auto* b = Add<TWrappedButton>(form, "b", 10, 10, 60, 25);
    // Set before the form is shown, so the caption has to be carried into the window when that is
    // made.
    b->SetCaption("Go");
    form->Show();
    Pump();
    char cls[32]{};
    GetClassNameA(b->Handle(), cls, sizeof cls);
    // The window has the control's own class name although its behaviour comes from BUTTON. The
    // WM_GETDLGCODE answer that follows shows that the system class's procedure is still reached.
    EXPECT_STREQ(cls, "TWrappedButton");
    EXPECT_EQ(SendMessageA(b->Handle(), WM_GETDLGCODE, 0, 0) & DLGC_BUTTON, DLGC_BUTTON) << "the class's own answer";
    EXPECT_EQ(b->Text(), "Go");
    Log().clear();
    ClickAt(b, 20, 10);
    EXPECT_EQ(Log(), (Trace{"b CN_COMMAND " + std::to_string(BN_CLICKED)}));
}

// ---- mouse -----------------------------------------------------------------------

TEST_F(Controls, ClicksAndDoubleClicksOnWindowedAndGraphicControls)
{
    TForm* form = NewForm();
    auto* c = Add<TTraceControl>(form, "c", 0, 0, 50, 50);
    auto* l = Add<TTraceLabel>(form, "l", 100, 0, 50, 20);
    form->Show();
    Pump();
    struct Case {
        std::string name;
        TControl* target;
        std::function<void(POINT)> input;
        Trace expected;
    };
    // Coordinates are the control's own: the label stands at x 100 of the form and has no window,
    // yet a press 5,5 inside it logs 5,5. The click event comes between the press and the release.
    // In a double click the second press gives dblclick and a "double" press, and no second click.
    const Case cases[] = {
        {"click", c, [&](POINT p) { Screen().Click(p); }, {"c downL 5,5", "c click", "c upL"}},
        {"label click", l, [&](POINT p) { Screen().Click(p); }, {"l downL 5,5", "l click", "l upL"}},
        {"double", c, [&](POINT p) { Screen().DoubleClick(p); },
         {"c downL 5,5", "c click", "c upL", "c dblclick", "c downL double 5,5", "c upL"}},
        {"label double", l, [&](POINT p) { Screen().DoubleClick(p); },
         {"l downL 5,5", "l click", "l upL", "l dblclick", "l downL double 5,5", "l upL"}},
        {"released outside", c,
         [&](POINT p) {
             // The press starts on the control and the release falls 200 to the right and 100
             // down, outside it. The control still hears of the release, but that makes no click.
             Screen().ButtonDown(p);
             Screen().ButtonUp(POINT{p.x + 200, p.y + 100});
         },
         {"c downL 5,5", "c upL"}},
        {"right", l, [&](POINT p) { Screen().Click(p, quelvo::win::MouseButton::Right); }, {"l downR 5,5", "l upR"}},
    };
    for (const Case& k : cases) {
        // Moves the clock on so that this case's first press does not pair with the last press of
        // the case before into a double click.
        clock_.Advance(2000);
        Log().clear();
        k.input(At(k.target));
        Pump();
        // Entering, leaving and painting depend on where the mouse was and what was drawn before,
        // so these entries are taken out and the button events compared alone.
        Trace mouse;
        for (const auto& e : Log())
            if (e.find("enter") == std::string::npos && e.find("leave") == std::string::npos &&
                e.find("paint") == std::string::npos)
                mouse.push_back(e);
        EXPECT_EQ(mouse, k.expected) << k.name;
    }
}

// A handler that frees its control, or assigns its own event anew, still
// reads its own captures afterwards, as an application's method does its
// object's fields: the call holds the handler it runs.
TEST_F(Controls, AHandlerThatFreesItsControlOrReplacesItselfRunsToItsEnd)
{
    enum Which { ClickEvent, DblClickEvent, MouseDownEvent, MouseMoveEvent };
    const std::pair<const char*, Which> events[] = {{"OnClick", ClickEvent},
                                                    {"OnDblClick", DblClickEvent},
                                                    {"OnMouseDown", MouseDownEvent},
                                                    {"OnMouseMove", MouseMoveEvent}};
    for (const auto& [name, which] : events) {
        for (const bool frees : {true, false}) {
            SCOPED_TRACE(std::string(name) + (frees ? ", the control freed" : ", the event replaced"));
            // Each combination gets a form of its own, because half of them free the control and
            // the others leave it without its handler.
            TForm* form = NewForm();
            auto* c = Add<TTraceControl>(form, "c", 0, 0, 50, 50);
            form->Show();
            Pump();
            clock_.Advance(2000);
            std::vector<std::string> said;
            // Long enough to live on the heap, with the handler's other captures.
            const std::string words = std::string(name) + " handler ran to its end, after what it did";
            // The last line reads captures after the control or the event that held the handler is
            // gone, which works only if the caller keeps the handler alive until it returns. words
            // is captured by value and so lives inside the handler; said is outside it and
            // outlives the control.
            const auto act = [c, frees, which, &said, words] {
                if (frees) c->Free();
                else if (which == ClickEvent) c->OnClick = nullptr;
                else if (which == DblClickEvent) c->OnDblClick = nullptr;
                else if (which == MouseDownEvent) c->OnMouseDown = nullptr;
                else c->OnMouseMove = nullptr;
                said.push_back(words);
            };
            if (which == ClickEvent) c->OnClick = TNotifyEvent::FromFunction([act](TObject*) { act(); });
            if (which == DblClickEvent) c->OnDblClick = TNotifyEvent::FromFunction([act](TObject*) { act(); });
            if (which == MouseDownEvent) c->OnMouseDown = TMouseEvent::FromFunction([act](auto&&...) { act(); });
            if (which == MouseMoveEvent) c->OnMouseMove = TMouseMoveEvent::FromFunction([act](auto&&...) { act(); });
            if (which == DblClickEvent) Screen().DoubleClick(At(c));
            else if (which == MouseMoveEvent) Screen().MoveMouse(At(c, 10, 10));
            else Screen().Click(At(c));
            Pump();
            // The words must be there exactly once: none would mean that the handler did not reach
            // its end, two that it ran again after the event was cleared or the control freed.
            EXPECT_EQ(said, std::vector<std::string>{words});
            form->Free();
            Pump();
        }
    }
}

TEST_F(Controls, WheelGoesToTheControlThenItsParents)
{
    TForm* form = NewForm();
    auto* c = Add<TTraceControl>(form, "c", 0, 0, 50, 50);
    form->Show();
    Pump();
    c->SetFocus();
    Pump();
    Trace seen;
    form->OnMouseWheel = TMouseWheelEvent::FromFunction([&](TObject*, TShiftState, int delta, POINT, bool& handled) {
        seen.push_back("form " + std::to_string(delta));
        handled = true;
    });
    // c has no handler yet, so the turn is not handled there and goes up to the form.
    Screen().Wheel(At(c), -120);
    Pump();
    c->OnMouseWheel = TMouseWheelEvent::FromFunction([&](TObject*, TShiftState, int delta, POINT, bool& handled) {
        seen.push_back("c " + std::to_string(delta));
        // Ends the walk at c. The form's handler is still attached and would log this turn too if
        // it were left unhandled.
        handled = true;
    });
    Screen().Wheel(At(c), 120);
    Pump();
    EXPECT_EQ(seen, (Trace{"form -120", "c 120"}));
}

// ---- keys and focus ------------------------------------------------------------------

class Keys : public VisualTest {
protected:
    void Build()
    {
        form = NewForm();
        a = Add<TTraceControl>(form, "a", 0, 0, 30, 20);
        b = Add<TTraceControl>(form, "b", 40, 0, 30, 20);
        hidden = Add<TTraceControl>(form, "hidden", 80, 0, 30, 20);
        notab = Add<TTraceControl>(form, "notab", 120, 0, 30, 20);
        e = Add<TTraceControl>(form, "e", 160, 0, 30, 20);
        b->SetEnabled(false);
        hidden->SetVisible(false);
        notab->SetTabStop(false);
        ok = Add<TTestButton>(form, "ok", 0, 100, 50, 20);
        // The buttons stay out of the tab order so that Tab goes round a and e alone. The tests
        // reach them through Enter, Escape and the accelerator in the caption.
        ok->SetTabStop(false);
        ok->isDefault = true;
        ok->SetCaption("&Save");
        cancel = Add<TTestButton>(form, "cancel", 60, 100, 50, 20);
        cancel->SetTabStop(false);
        cancel->isCancel = true;
        form->Show();
        Pump();
    }
    // Goes from the focused window to its control, so that a failed check prints a name. A focus
    // that belongs to no control gives "-".
    std::string Focused()
    {
        TWinControl* f = TWinControl::FindControl(GetFocus());
        return f ? f->Name() : "-";
    }
    // Copies the log without the entries that contain the word, and without paint and mouse
    // entries whatever the word is. The match is on any part of the entry: "key" drops "a key 88"
    // but keeps "a char x".
    Trace Without(const std::string& word)
    {
        Trace t;
        for (const auto& s : Log())
            if (s.find(word) == std::string::npos && s.find("paint") == std::string::npos &&
                s.find("mouse") == std::string::npos)
                t.push_back(s);
        return t;
    }
    TForm* form = nullptr;
    TTraceControl *a = nullptr, *b = nullptr, *hidden = nullptr, *notab = nullptr, *e = nullptr;
    TTestButton *ok = nullptr, *cancel = nullptr;
};

TEST_F(Keys, TabSkipsDisabledHiddenAndNonTabStopControls)
{
    Build();
    EXPECT_EQ(Focused(), "a") << "the first tab stop takes the focus when the form shows";
    struct Step {
        bool shift;
        std::string focus;
    };
    // With two controls to reach, Tab wraps: from a to e and back to a. Shift+Tab goes round the
    // other way and wraps as well.
    const Step steps[] = {{false, "e"}, {false, "a"}, {true, "e"}, {true, "a"}};
    for (const Step& s : steps) {
        if (s.shift) KeyWith(VK_SHIFT, VK_TAB);
        else Key(VK_TAB);
        EXPECT_EQ(Focused(), s.focus);
    }
    Log().clear();
    Key(VK_TAB);
    EXPECT_EQ(Without("key"), (Trace{"a exit", "e enter"})) << "Tab itself never reaches KeyDown";
    // A control that answers DLGC_WANTTAB gets Tab as an ordinary key, so it logs both the key, 9,
    // and the character, and the focus does not move.
    e->dlgCode = DLGC_WANTTAB;
    Log().clear();
    Key(VK_TAB);
    EXPECT_EQ(Focused(), "e") << "a control that wants Tab keeps it";
    EXPECT_EQ(Log(), (Trace{"e key 9", "e char \t"}));
}

// A compound control that lets its part stand in its place in the tab order.
class TStandIn : public TTraceControl {
public:
    static TClass StaticClass() { return DefineClass<TStandIn, TTraceControl>("TStandIn"); }
    TClass ClassType() const override { return StaticClass(); }
    TWinControl* part = nullptr;
    // Takes the part out of the place it has as a child and puts it where the control itself
    // stood. The erase has to come first: after the replacement the list would hold the part
    // twice, and the erase would remove both. part must be set before the list is asked for, or a
    // null entry would stand in the control's place.
    void GetTabOrderList(std::vector<TWinControl*>& list) override
    {
        TTraceControl::GetTabOrderList(list);
        std::erase(list, part);
        std::ranges::replace(list, static_cast<TWinControl*>(this), part);
    }
};

TEST_F(Keys, TabOrderAsksEachControlForItsList)
{
    Build();
    auto* standIn = Add<TStandIn>(form, "standin", 0, 40, 60, 30);
    standIn->part = Add<TTraceControl>(standIn, "part", 5, 5, 20, 20);
    // Puts the compound control right after a. As the part stands in for it, the round becomes a,
    // part, e.
    standIn->SetTabOrder(1);
    Pump();
    a->SetFocus();
    const char* order[] = {"part", "e", "a", "part"};
    for (const char* name : order) {
        Key(VK_TAB);
        EXPECT_EQ(Focused(), name);
    }
    KeyWith(VK_SHIFT, VK_TAB);
    EXPECT_EQ(Focused(), "a");
    // Code that looks for the next control must get the same order as the Tab key, so from a it
    // also finds the part and not the control around it.
    EXPECT_EQ(form->FindNextControl(a, true, true, false), standIn->part);
}

TEST_F(Keys, SelectFirstFocusesTheFirstTabStopInsideAndFallsBackToAnyFocusable)
{
    Build();
    auto* panel = Add<TTraceControl>(form, "panel", 0, 40, 100, 50);
    auto* off = Add<TTraceControl>(panel, "off", 0, 0, 20, 20);
    auto* first = Add<TTraceControl>(panel, "first", 30, 0, 20, 20);
    auto* second = Add<TTraceControl>(panel, "second", 60, 0, 20, 20);
    off->SetEnabled(false);
    Pump();
    a->SetFocus();
    panel->SelectFirst();
    EXPECT_EQ(Focused(), "first") << "a disabled control is passed over";
    first->SetTabStop(false);
    second->SetTabStop(false);
    // The focus goes back to a before each call, so the check can not pass on the focus left by
    // the call before.
    a->SetFocus();
    panel->SelectFirst();
    EXPECT_EQ(Focused(), "first") << "without tab stops the first focusable control";
    first->SetEnabled(false);
    second->SetEnabled(false);
    a->SetFocus();
    panel->SelectFirst();
    EXPECT_EQ(Focused(), "a") << "nothing to focus leaves the focus where it was";
}

// A compound control handing its drag kind on to its part.
class TDragKindRelay : public TTraceControl {
public:
    static TClass StaticClass() { return DefineClass<TDragKindRelay, TTraceControl>("TDragKindRelay"); }
    TClass ClassType() const override { return StaticClass(); }
    TControl* part = nullptr;
    // Keeps the value through the base and then hands it on. part is null until the test sets it,
    // and a call before that stays with this control.
    void SetDragKind(TDragKind value) override
    {
        TTraceControl::SetDragKind(value);
        if (part) part->SetDragKind(value);
    }
};

TEST_F(Keys, DragKindIsVirtualAndStreamedOnlyWhenNotDrag)
{
    Build();
    auto* relay = Add<TDragKindRelay>(form, "relay", 0, 40, 60, 30);
    relay->part = Add<TTraceControl>(relay, "part", 5, 5, 20, 20);
    EXPECT_EQ(relay->DragKind(), dkDrag);
    static_cast<TControl*>(relay)->SetDragKind(dkDock);
    EXPECT_EQ(relay->part->DragKind(), dkDock) << "the override runs through the base pointer";
    // A value equal to the declared default needs no line in a form resource. With dkDock the
    // question must be answered no, so that the value is written, and with dkDrag yes.
    const TPropInfo* info = GetPropInfo(relay, "DragKind");
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(IsDefaultPropValue(relay, *info));
    relay->SetDragKind(dkDrag);
    EXPECT_TRUE(IsDefaultPropValue(relay, *info)) << "dkDrag is the default";
}

TEST_F(Keys, EnterAndEscapeClickTheDefaultAndCancelButtons)
{
    Build();
    struct Case {
        int vk;
        LRESULT dlgCode;
        Trace expected;
    };
    // Enter and Escape become button clicks before a sees them, so no key is logged for a. With
    // DLGC_WANTALLKEYS a gets Enter itself, as key 13 and a character, and the default button
    // stays quiet. X arrives as key code 88 and, with no Shift held, as a small x.
    const Case cases[] = {
        {VK_RETURN, 0, {"ok click"}},
        {VK_ESCAPE, 0, {"cancel click"}},
        {VK_RETURN, DLGC_WANTALLKEYS, {"a key 13", "a char \r"}},
        {'X', 0, {"a key 88", "a char x"}},
    };
    for (const Case& k : cases) {
        a->dlgCode = k.dlgCode;
        Log().clear();
        Key(k.vk);
        EXPECT_EQ(Without("enter"), k.expected) << k.vk;
    }
}

TEST_F(Keys, KeyPreviewLetsTheFormSeeKeysFirstAndZeroStopsThem)
{
    Build();
    Trace seen;
    form->OnKeyDown = TKeyEvent::FromFunction([&](TObject*, WORD& key, TShiftState) {
        seen.push_back("form " + std::to_string(key));
        // key is a reference, and setting it to 0 uses the key up, so a's handler does not run. Z
        // is 90, which is why the trace ends with "form 90" and no "a 90" follows.
        if (key == 'Z') key = 0;
    });
    a->OnKeyDown = TKeyEvent::FromFunction([&](TObject*, WORD& key, TShiftState) { seen.push_back("a " + std::to_string(key)); });
    Key('Y');
    EXPECT_EQ(seen, (Trace{"a 89"})) << "without KeyPreview the form is not asked";
    form->SetKeyPreview(true);
    seen.clear();
    Key('Y');
    Key('Z');
    EXPECT_EQ(seen, (Trace{"form 89", "a 89", "form 90"}));
}

TEST_F(Keys, AltAndAnAcceleratorClickTheControlWithIt)
{
    Build();
    Log().clear();
    // The caption "&Save" makes S the accelerator of ok, which is clicked although a has the
    // focus. Alt+Q matches no caption and must do nothing.
    KeyWith(VK_MENU, 'S');
    EXPECT_EQ(Without("key"), (Trace{"ok click"}));
    Log().clear();
    KeyWith(VK_MENU, 'Q');
    EXPECT_EQ(Without("key"), Trace{});
}

TEST_F(Keys, FocusEventsRunUpToTheCommonParentThenDown)
{
    form = NewForm();
    auto* p1 = Add<TTraceControl>(form, "p1", 0, 0, 100, 100);
    p1->SetControlStyle(p1->ControlStyle() + TControlStyle{csAcceptsControls});
    auto* x = Add<TTraceControl>(p1, "x", 0, 0, 20, 20);
    auto* p2 = Add<TTraceControl>(form, "p2", 120, 0, 100, 100);
    auto* y = Add<TTraceControl>(p2, "y", 0, 0, 20, 20);
    form->Show();
    Pump();
    x->SetFocus();
    Pump();
    Log().clear();
    y->SetFocus();
    Pump();
    // The form contains both branches, so it is neither left nor entered. The exits climb from x
    // to p1, then the enters go down from p2 to y.
    EXPECT_EQ(Without("key"), (Trace{"x exit", "p1 exit", "p2 enter", "y enter"}));
    // Hiding the focused control moves the focus to its parent.
    Log().clear();
    y->SetVisible(false);
    Pump();
    EXPECT_EQ(TWinControl::FindControl(GetFocus()), p2);
    // p2 was entered when y got the focus and has not been left since, so it logs no second enter.
    EXPECT_EQ(Without("key"), (Trace{"y exit"}));
    // A hidden control can not take the focus, and asking for it is an error and not a silent
    // refusal.
    EXPECT_THROW(y->SetFocus(), EInvalidOperation);
    // A disabled control can not keep the focus either. It climbs one level again, to the form's
    // own window, and does not jump to x in the other panel.
    p2->SetEnabled(false);
    Pump();
    EXPECT_EQ(TWinControl::FindControl(GetFocus()), form);
}

// ---- alignment, anchors, constraints ---------------------------------------------------

TEST_F(Controls, ParentResizeAppliesAlignAnchorsAndConstraints)
{
    TForm* form = NewForm(200, 100);
    // No frame: the sizes below are the client area's.
    form->SetBorderStyle(bsNone);
    // The children's places are given for a client area of 200 by 100, and the anchor distances
    // are counted from it, so this size has to stand before they are added.
    form->SetBounds(10, 10, 200, 100);
    auto* top = Add<TTraceControl>(form, "top", 0, 0, 10, 20);
    top->SetAlign(alTop);
    auto* left = Add<TTraceControl>(form, "left", 0, 0, 30, 10);
    left->SetAlign(alLeft);
    auto* client = Add<TTraceControl>(form, "client", 0, 0, 10, 10);
    client->SetAlign(alClient);
    // The limit holds against alClient. At 200 wide there are 170 free beside left, but client
    // ends at 30 + 150 = 180. At 120 wide the 90 that are free lie below the limit, so it reaches
    // the right edge.
    client->Constraints()->SetMaxWidth(150);
    auto* br = Add<TTraceLabel>(form, "br", 150, 70, 40, 20);
    br->SetAnchors({akRight, akBottom});
    auto* stretch = Add<TTraceLabel>(form, "stretch", 10, 30, 100, 10);
    stretch->SetAnchors({akLeft, akRight, akTop});
    form->Show();
    Pump();
    struct Case {
        int w, h;
        RECT top, left, client, br, stretch;
    };
    // Anchored controls keep their distance to the edges they name. br starts 10 from the right
    // and 10 from the bottom, so a 300 by 150 form moves it to 250,120 at the same size. stretch
    // ends 90 before the right edge: it is 200 wide in the 300 form and 20 wide in the 120 form.
    const Case cases[] = {
        {200, 100, {0, 0, 200, 20}, {0, 20, 30, 100}, {30, 20, 180, 100}, {150, 70, 190, 90}, {10, 30, 110, 40}},
        {300, 150, {0, 0, 300, 20}, {0, 20, 30, 150}, {30, 20, 180, 150}, {250, 120, 290, 140}, {10, 30, 210, 40}},
        {120, 60, {0, 0, 120, 20}, {0, 20, 30, 60}, {30, 20, 120, 60}, {70, 30, 110, 50}, {10, 30, 30, 40}},
    };
    for (const Case& k : cases) {
        // Each size follows from the one before and not from a new form, so the distances have to
        // survive growing and then shrinking without drifting.
        form->SetBounds(form->Left(), form->Top(), k.w, k.h);
        Pump();
        auto rect = [](TControl* c) { return c->BoundsRect(); };
        auto same = [](RECT a, RECT b) { return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom; };
        EXPECT_TRUE(same(rect(top), k.top)) << k.w;
        EXPECT_TRUE(same(rect(left), k.left)) << k.w;
        EXPECT_TRUE(same(rect(client), k.client)) << k.w << " " << client->Width();
        EXPECT_TRUE(same(rect(br), k.br)) << k.w << " " << br->Left() << "," << br->Top();
        EXPECT_TRUE(same(rect(stretch), k.stretch)) << k.w << " " << stretch->Width();
    }
}

TEST_F(Controls, ParentColourAndFontReachChildrenWithTheFlag)
{
    TForm* form = NewForm();
    auto* inherits = Add<TTraceControl>(form, "inherits", 0, 0, 10, 10);
    auto* own = Add<TTraceControl>(form, "own", 20, 0, 10, 10);
    auto* label = Add<TTraceLabel>(inherits, "label", 0, 0, 5, 5);
    // own gets its values before the form changes. The form's new colour and font must then stop
    // at own, while they still reach inherits.
    own->SetColor(clRed);
    own->Font()->SetHeight(-20);
    EXPECT_FALSE(own->ParentColor());
    EXPECT_FALSE(own->ParentFont()) << "a child's own value clears the flag";
    form->SetColor(clYellow);
    form->Font()->SetName("Serif");
    EXPECT_EQ(inherits->Color(), clYellow);
    EXPECT_EQ(label->Color(), clYellow) << "through two levels";
    EXPECT_EQ(inherits->Font()->Name(), "Serif");
    EXPECT_TRUE(inherits->ParentColor());
    EXPECT_TRUE(inherits->ParentFont());
    EXPECT_EQ(own->Color(), clRed);
    // Only the height was set on own, yet the name stays as it was: the flag covers the font as a
    // whole, and no single part of the parent's new font comes through.
    EXPECT_EQ(own->Font()->Name(), "Sans");
    // Setting the flag takes the parent's colour at once, without waiting for its next change.
    own->SetParentColor(true);
    EXPECT_EQ(own->Color(), clYellow);
}

// A control whose own handling of a new setting ends in an application
// handler, as a component's change notice does.
class TNoticingControl : public TTraceControl {
public:
    static TClass StaticClass() { return DefineClass<TNoticingControl, TTraceControl>("TNoticingControl"); }
    TClass ClassType() const override { return StaticClass(); }
    std::function<void()> onNotice;

protected:
    // The base runs first and the notice comes last, here and in the two methods below. The
    // handler may free this control, so no member may be touched after Notice returns.
    void EnabledChanged() override
    {
        TTraceControl::EnabledChanged();
        Notice();
    }
    void ColorChanged() override
    {
        TTraceControl::ColorChanged();
        Notice();
    }
    void TextChanged() override
    {
        TTraceControl::TextChanged();
        Notice();
    }

private:
    void Notice()
    {
        if (onNotice) onNotice();
    }
};

// Disabling a control, or giving it a new colour or text, ends in its
// change notice; the focused control disabled first gives the focus up.
// A handler there (the notice's, or the exit's) frees the control or the
// form: nothing runs on in what was freed, and the form left goes on.
TEST_F(Controls, ANewSettingStopsWhereItsHandlerFreedTheControl)
{
    struct Setting {
        const char* name;
        std::function<void(TNoticingControl&)> change;
        bool onExit;  // else on the change notice
    };
    const Setting settings[] = {
        {"disabled", [](TNoticingControl& c) { c.SetEnabled(false); }, false},
        {"a new colour", [](TNoticingControl& c) { c.SetColor(clRed); }, false},
        {"a new text", [](TNoticingControl& c) { c.SetText("new"); }, false},
        {"disabled while focused", [](TNoticingControl& c) { c.SetEnabled(false); }, true},
    };
    for (const Setting& s : settings) {
        for (const bool freesForm : {false, true}) {
            SCOPED_TRACE(std::string(s.name) + (freesForm ? ", the form freed" : ", the control freed"));
            TForm* form = NewForm();
            auto* c = Add<TNoticingControl>(form, "c", 0, 0, 50, 20);
            auto* other = Add<TTraceControl>(form, "other", 0, 30, 50, 20);
            form->Show();
            Pump();
            c->SetFocus();
            Pump();
            // The last setting depends on an exit event, and disabling the control raises one only
            // if it holds the focus.
            ASSERT_EQ(GetFocus(), c->Handle());
            // Both tokens are taken before the change, because neither the form nor the control
            // can be asked once it is freed.
            const auto formAlive = form->AliveToken();
            const auto alive = c->AliveToken();
            int runs = 0;
            const auto frees = FreeOnFirstRun(runs, freesForm ? static_cast<TObject*>(form) : c);
            if (s.onExit) c->OnExit = TNotifyEvent::FromFunction([frees](TObject*) { frees(); });
            else c->onNotice = frees;
            s.change(*c);
            Pump();
            ExpectFreedOnce(runs, *alive, *formAlive, freesForm, form, other);
            // Gives messages still queued at this point their turn while the test's locals are
            // alive, so that a late one fails here and not in the next round.
            Pump();
        }
    }
}

// Reading order and the 3D look follow the parent like colour and font:
// a child's own value clears its flag, setting the flag takes the parent's.
TEST_F(Controls, ReadingOrderAnd3DLookReachChildrenWithTheFlag)
{
    struct Setting {
        const char* name;
        std::function<void(TWinControl*, bool)> set;
        std::function<bool(TWinControl*)> changed;
        std::function<bool(TWinControl*)> parentFlag;
        std::function<void(TWinControl*)> takeParent;
    };
    // "On" is the value the form changes to: right to left for the first setting, no 3D look for
    // the second. That is why Ctl3D is negated both where it is set and where it is asked, and the
    // same steps serve both.
    const Setting settings[] = {
        {"BiDiMode", [](TWinControl* c, bool on) { c->SetBiDiMode(on ? bdRightToLeft : bdLeftToRight); },
         [](TWinControl* c) { return c->BiDiMode() == bdRightToLeft; },
         [](TWinControl* c) { return c->ParentBiDiMode(); }, [](TWinControl* c) { c->SetParentBiDiMode(true); }},
        {"Ctl3D", [](TWinControl* c, bool on) { c->SetCtl3D(!on); }, [](TWinControl* c) { return !c->Ctl3D(); },
         [](TWinControl* c) { return c->ParentCtl3D(); }, [](TWinControl* c) { c->SetParentCtl3D(true); }},
    };
    for (const Setting& k : settings) {
        TForm* form = NewForm();
        auto* inherits = Add<TTraceControl>(form, "inherits", 0, 0, 10, 10);
        auto* nested = Add<TTraceControl>(inherits, "nested", 0, 0, 5, 5);
        auto* own = Add<TTraceControl>(form, "own", 20, 0, 10, 10);
        // own gets its value before the form changes, so that its cleared flag is what keeps the
        // form's new value away.
        k.set(own, false);
        EXPECT_FALSE(k.parentFlag(own)) << k.name << ": a child's own value clears the flag";
        k.set(form, true);
        EXPECT_TRUE(k.changed(inherits)) << k.name;
        EXPECT_TRUE(k.changed(nested)) << k.name << ": through two levels";
        EXPECT_TRUE(k.parentFlag(inherits)) << k.name;
        EXPECT_FALSE(k.changed(own)) << k.name;
        k.takeParent(own);
        EXPECT_TRUE(k.changed(own)) << k.name << ": the flag takes the parent's value";
        auto* late = Add<TTraceControl>(form, "late", 40, 0, 10, 10);
        EXPECT_TRUE(k.changed(late)) << k.name << ": a child added later takes it too";
        form->Free();
    }
}

// Outside loading, the link set last is the one help names; a form
// resource keeps the type it states whatever the order of its lines.
TEST_F(Controls, SettingAHelpLinkPicksItsTypeExceptWhileLoading)
{
    TForm* form = NewForm();
    auto* control = Add<TTraceControl>(form, "control", 0, 0, 10, 10);
    EXPECT_EQ(control->HelpType(), htContext);
    control->SetHelpKeyword("rules");
    EXPECT_EQ(control->HelpType(), htKeyword);
    control->SetHelpContext(12);
    EXPECT_EQ(control->HelpType(), htContext);
    EXPECT_EQ(control->HelpKeyword(), "rules") << "the other link is kept";
    // A form resource names its classes as text, so the class has to be registered before the
    // reader can make Item.
    RegisterClasses({TTraceControl::StaticClass()});
    TForm* read = NewForm();
    // HelpType stands before the two links. If the setters picked the type while loading as they
    // do above, HelpContext, read last, would turn it back to htContext.
    ReadFormResource(read, "Form2 : TForm {\n  Item : TTraceControl {\n    HelpType = htKeyword;\n"
                           "    HelpKeyword = \"rules\";\n    HelpContext = 12;\n  }\n}\n", "help.form");
    auto* item = As<TTraceControl>(FindControlByName(read, "Item"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->HelpType(), htKeyword);
    EXPECT_EQ(item->HelpContext(), 12);
}

TEST_F(Controls, ACanvasTakenOutsidePaintingIsReleasedWhenTheMessageReturns)
{
    TForm* form = NewForm();
    auto* c = Add<TTraceControl>(form, "c", 0, 0, 50, 50);
    auto* l = Add<TTraceLabel>(form, "l", 60, 0, 30, 30);
    form->Show();
    Pump();
    bool heldInside = false;
    c->OnClick = TNotifyEvent::FromFunction([&](TObject*) {
        c->Canvas()->Brush()->SetColor(clLime);
        c->Canvas()->FillRect(RECT{0, 0, 10, 10});
        l->Canvas()->Brush()->SetColor(clRed);
        l->Canvas()->FillRect(RECT{0, 0, 10, 10});
        // Asked inside the handler, because both canvases hold a device context just until the
        // click message returns. The checks after the click find neither of them allocated.
        heldInside = c->Canvas()->HandleAllocated() && l->Canvas()->HandleAllocated();
    });
    ClickAt(c, 20, 20);
    EXPECT_TRUE(heldInside);
    EXPECT_FALSE(c->Canvas()->HandleAllocated());
    EXPECT_FALSE(l->Canvas()->HandleAllocated());
    EXPECT_EQ(Screen().ClientPixel(c->Handle(), 5, 5), 0x00FF00u);
    // The label begins at x 60 of the form, so its own 0 to 10 covers 60 to 70 there, and the
    // form's pixel at 65,5 is red.
    EXPECT_EQ(Screen().ClientPixel(form->Handle(), 65, 5), 0xFF0000u) << "a graphic control draws at its place";
}

TEST_F(Controls, AskingAChildForItsWindowMakesItsParentsOnce)
{
    TForm* form = NewForm();
    auto* panel = Add<TTraceControl>(form, "panel", 0, 0, 100, 100);
    auto* inner = Add<TTraceControl>(panel, "inner", 0, 0, 20, 20);
    ASSERT_FALSE(form->HandleAllocated());
    // A child window can not exist without its parent's window, so this one request has to make
    // the form's window, then the panel's, then the child's.
    HWND h = inner->Handle();
    EXPECT_TRUE(form->HandleAllocated());
    EXPECT_EQ(GetParent(h), panel->Handle());
    auto children = [](HWND parent) {
        int n = 0;
        for (HWND w = GetWindow(parent, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) ++n;
        return n;
    };
    // Counting the windows catches a child made twice, once along with its parent and once for the
    // request itself.
    EXPECT_EQ(children(form->Handle()), 1);
    EXPECT_EQ(children(panel->Handle()), 1);
    EXPECT_EQ(TWinControl::FindControl(h), inner);
}

TEST_F(Controls, RecreatingAWindowKeepsItsTextChildrenAndVisibility)
{
    TForm* form = NewForm();
    auto* c = Add<TTraceControl>(form, "c", 0, 0, 50, 50);
    auto* hidden = Add<TTraceControl>(form, "hidden", 60, 0, 50, 50);
    hidden->SetVisible(false);
    form->Show();
    Pump();
    // Goes in through the window and not through the control's setter, so the text has to be taken
    // from the old window and given to the new one.
    SetWindowTextA(c->Handle(), "typed");
    const HWND oldForm = form->Handle();
    const HWND oldChild = c->Handle();
    // The new border style makes the form give up its window and create another. Destroying a
    // window destroys its child windows too, so c also has to come back with a new handle.
    form->SetBorderStyle(bsDialog);
    Pump();
    EXPECT_NE(form->Handle(), oldForm);
    EXPECT_FALSE(IsWindow(oldForm));
    EXPECT_NE(c->Handle(), oldChild);
    EXPECT_EQ(GetParent(c->Handle()), form->Handle());
    EXPECT_TRUE(IsWindowVisible(form->Handle()));
    EXPECT_TRUE(IsWindowVisible(c->Handle()));
    // Whether the hidden control has a window by now is left open. HandleAllocated is asked first,
    // because Handle would make one.
    EXPECT_FALSE(hidden->HandleAllocated() && IsWindowVisible(hidden->Handle()));
    EXPECT_EQ(c->Text(), "typed");
    EXPECT_EQ(TWinControl::FindControl(c->Handle()), c);
    // The old handle has to leave the lookup, because the system may later give the same value to
    // another window.
    EXPECT_EQ(TWinControl::FindControl(oldChild), nullptr);
}

TEST_F(Controls, GraphicChildrenPaintAfterTheirParent)
{
    TForm* form = NewForm();
    auto* c = Add<TTraceControl>(form, "c", 0, 0, 100, 100);
    auto* l = Add<TTraceLabel>(c, "l", 10, 10, 20, 20);
    l->SetColor(clRed);
    c->SetColor(clBlue);
    form->Show();
    Pump();
    Log().clear();
    c->Repaint();
    Pump();
    EXPECT_EQ(Log(), (Trace{"c paint", "l paint"}));
    // The label covers 10 to 30 of its parent, so 15,15 shows its red over the blue and 50,50 the
    // parent alone. ClientPixel puts red in the high byte; GetPixel further down answers a
    // COLORREF, which has red in the low byte.
    EXPECT_EQ(Screen().ClientPixel(c->Handle(), 15, 15), 0xFF0000u);
    EXPECT_EQ(Screen().ClientPixel(c->Handle(), 50, 50), 0x0000FFu);
    // A DC in wParam is painted into.
    HDC mem = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biWidth = 100;
    info.bmiHeader.biHeight = -100;
    info.bmiHeader.biBitCount = 32;
    HBITMAP bmp = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    Log().clear();
    // The paint goes into the bitmap behind the given DC, and the graphic child has to follow its
    // parent there as it does on the screen.
    c->Perform(WM_PAINT, reinterpret_cast<WPARAM>(mem), 0);
    EXPECT_EQ(Log(), (Trace{"c paint", "l paint"}));
    EXPECT_EQ(GetPixel(mem, 15, 15), static_cast<COLORREF>(clRed));
    // The bitmap is selected out before it is deleted, since GDI does not delete one that is still
    // selected into a DC.
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
}

}  // namespace

namespace {

// Holds the numbers fixed, because a program may send or compare these messages by value, where a
// renumbering would not stop it from compiling.
TEST(ControlMessages, PinnedNumbers)
{
    struct Case {
        UINT msg;
        UINT value;
    };
    // The CN_ values are the base 0xBC00 plus the Windows message: WM_KEYDOWN, 0x100, gives
    // 0xBD00, and WM_DRAWITEM, 0x2B, gives 0xBC2B.
    const Case cases[] = {
        {CM_ACTIVATE, 0xB000},      {CM_DEACTIVATE, 0xB001},        {CM_DIALOGCHAR, 0xB006},
        {CM_PARENTCOLORCHANGED, 0xB009}, {CM_ENABLEDCHANGED, 0xB00C}, {CM_FONTCHANGED, 0xB00E},
        {CM_MOUSEENTER, 0xB013},    {CM_MOUSELEAVE, 0xB014},        {CM_APPKEYDOWN, 0xB016},
        {CM_APPSYSCOMMAND, 0xB017}, {CM_WININICHANGE, 0xB025},      {CM_GETDATALINK, 0xB02D},
        {CM_RECREATEWND, 0xB033},   {CN_DRAWITEM, 0xBC2B},          {CN_MEASUREITEM, 0xBC2C},
        {CN_KEYDOWN, 0xBD00},       {CN_KEYUP, 0xBD01},             {CN_CHAR, 0xBD02},
        {CN_SYSKEYDOWN, 0xBD04},
    };
    for (const Case& k : cases) EXPECT_EQ(k.msg, k.value) << std::hex << k.value;
    // Pins the member's place in its enumeration. A new member put in before it would shift this
    // number and those after it.
    EXPECT_EQ(static_cast<int>(csReplicatable), 11);
}

}  // namespace
