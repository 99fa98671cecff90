// Forms, the application loop, timers, hints, popup menus, cursors and drag
// and drop, driven through the headless display and the manual clock.
#include "tests/platform/hostlib/visual/visual_fixture.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/controls/winctl.h"
#include "platform/graphics/winuserdraw.h"
#include "platform/hostlib/visual/dragdrop.h"
#include "platform/hostlib/core/form_resource.h"
#include "platform/hostlib/visual/imagelist.h"
#include "platform/hostlib/visual/menus.h"
#include "platform/hostlib/visual/timer.h"
#include "platform/windows/winuser.h"

using namespace hostlib;
using namespace visualtest;
namespace gfx = quelvo::gfx;

namespace {

// Adds a scripted idle handler to the fixture. A modal loop or Application->Run does not return
// until it ends, so what a test wants done meanwhile has to come from inside the loop.
class Forms : public VisualTest {
protected:
    // Runs steps one per idle step of whatever loop is running; when they
    // run out the modal form is ended with mrAbort so that a test fails
    // instead of hanging.
    void Script(std::vector<std::function<void()>> steps, TCustomForm* modal = nullptr)
    {
        // Each call replaces the earlier script and starts from its first step. The steps often
        // capture a test's locals by reference, so a test whose locals go out of scope while the
        // application still idles clears OnIdle first.
        script_ = std::move(steps);
        step_ = 0;
        Application->OnIdle = TIdleEvent::FromFunction([this, modal](TObject*, bool& done) {
            done = false;
            // Steps such as ClickAt pump messages and so reach this handler again from within
            // themselves. Without the flag the nested call would run the next step before the
            // current one has returned.
            if (inStep_) return;  // a step that pumps itself
            if (step_ < script_.size()) {
                inStep_ = true;
                script_[step_++]();
                inStep_ = false;
            } else {
                // The entry lets a test tell a loop that ended by itself from one that had to be
                // stopped here. Terminate covers Application->Run, and the modal result covers
                // ShowModal.
                Log().push_back("script exhausted");
                if (modal) modal->SetModalResult(mrAbort);
                Application->Terminate();
            }
        });
    }
    // A popup menu with one item on c; the form shown and c focused.
    TMenuItem* MenuOn(TForm* form, TTraceControl* c, std::function<void()> onClick)
    {
        // The menu and its item both get the form as owner, so a test does not free them. The item
        // is returned so that a caller can give it a shortcut or disable it.
        auto* menu = CreateObject<TPopupMenu>(form);
        auto* item = CreateObject<TMenuItem>(form);
        item->OnClick = TNotifyEvent::FromFunction([onClick](TObject*) { onClick(); });
        menu->Items()->Add(item);
        c->SetPopupMenu(menu);
        // The form is shown and pumped before the focus is set, since the focus needs a window to
        // go to.
        form->Show();
        Pump();
        c->SetFocus();
        Pump();
        return item;
    }
    // c's OnResize frees the form, counting its runs; the form's liveness.
    static std::shared_ptr<const bool> FreeFormOnResize(TForm& form, TControl& c, int& runs)
    {
        // The token is shared and held by value in the handler, so it can still be read once the
        // form is gone. A second run is therefore counted but does not free the form again, and
        // the test sees runs as 2.
        auto alive = form.AliveToken();
        c.OnResize = TNotifyEvent::FromFunction([&runs, alive, &form](TObject*) {
            ++runs;
            if (*alive) form.Free();
        });
        return alive;
    }
    // The running script, the index of its next step and the mark that a step is under way. The
    // handler set by Script reads them through this fixture, so they last from one idle call to
    // the next.
    std::vector<std::function<void()>> script_;
    std::size_t step_ = 0;
    bool inStep_ = false;
};

void DrainQueue()
{
    // Messages are taken out without being dispatched, so what one case left behind does not act
    // on the windows of the next.
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

TEST_F(Forms, ShowModalEndsOnModalResultAfterCloseQueryAndOnClose)
{
    // One way of ending a modal form: what the close handlers answer, the input that ends it, the
    // result expected from ShowModal and how many times OnCloseQuery should be asked.
    struct Case {
        std::string name;
        bool refuseOnce;
        TCloseAction action;
        std::function<void(TForm*, TTestButton*)> end;
        TModalResult expected;
        int closeQueries;
    };
    // The last two rows need two attempts. In "refused once" the first click sets mrOk, the query
    // says no and the form stays; the second click asks again and succeeds, which makes 2 queries.
    // With caNone the query agrees but OnClose keeps the form open, again giving 2. The other rows
    // end at the first attempt.
    const Case cases[] = {
        {"ok button", false, caHide, [this](TForm*, TTestButton* b) { ClickAt(b); }, mrOk, 1},
        {"close", false, caHide, [](TForm* f, TTestButton*) { PostMessageA(f->Handle(), WM_CLOSE, 0, 0); }, mrCancel, 1},
        {"escape", false, caHide, [this](TForm*, TTestButton*) { Key(VK_ESCAPE); }, mrCancel, 1},
        {"refused once", true, caHide, [this](TForm*, TTestButton* b) { ClickAt(b); }, mrOk, 2},
        {"close action none once", false, caNone, [this](TForm*, TTestButton* b) { ClickAt(b); }, mrOk, 2},
    };
    for (const Case& k : cases) {
        TForm* main = NewForm();
        main->Show();
        Pump();
        TForm* dialog = NewForm(200, 100);
        auto* ok = Add<TTestButton>(dialog, "ok", 0, 0, 50, 20);
        ok->modalResult = mrOk;
        auto* cancel = Add<TTestButton>(dialog, "cancel", 60, 0, 50, 20);
        cancel->isCancel = true;
        cancel->modalResult = mrCancel;
        int queries = 0;
        bool refuse = k.refuseOnce;
        // The refusal is used up by the first query, so the second attempt goes through.
        dialog->OnCloseQuery = TCloseQueryEvent::FromFunction([&](TObject*, bool& can) {
            ++queries;
            can = !refuse;
            refuse = false;
        });
        TCloseAction action = k.action;
        // Hands out the case's action once and caHide from then on, so a caNone row can end at its
        // second attempt.
        dialog->OnClose = TCloseEvent::FromFunction([&](TObject*, TCloseAction& a) {
            a = action;
            action = caHide;
        });
        bool mainDisabled = false;
        // The first step looks at the main window while the modal loop runs, the second tries to
        // end the dialog and the third tries once more. Where the first try works, the loop has
        // ended before the third step is due.
        Script({[&] { mainDisabled = !IsWindowEnabled(main->Handle()); },
                [&] { k.end(dialog, ok); },
                [&] {
                    clock_.Advance(1000);  // no double click
                    k.end(dialog, ok);
                }},
               dialog);
        EXPECT_EQ(dialog->ShowModal(), k.expected) << k.name;
        EXPECT_EQ(queries, k.closeQueries) << k.name;
        EXPECT_TRUE(mainDisabled) << k.name;
        EXPECT_TRUE(IsWindowEnabled(main->Handle())) << k.name;
        EXPECT_FALSE(dialog->Visible()) << k.name;
        // The idle handler refers to locals of this round, so it is taken off before they go. The
        // main form is cleared and the queue emptied to let the next round start with a new main
        // form and no old messages.
        Application->OnIdle = nullptr;
        dialog->Free();
        main->Free();
        Application->SetMainForm(nullptr);
        DrainQueue();
    }
}

TEST_F(Forms, FramesPositionsAndStylesOfForms)
{
    // The main form stays in place for the whole test, because the second case centres on it: at
    // 100,50 and 400 by 300 it covers the rectangle 100,50 to 500,350.
    TForm* main = NewForm(400, 300);
    main->SetLeft(100);
    main->SetTop(50);
    main->Show();
    Pump();
    const RECT work = hostlib::Screen->WorkAreaRect();
    struct Case {
        TFormBorderStyle border;
        TPosition position;
        TFormStyle style;
        RECT around;  // the form is centred in it; empty: stays where placed
    };
    // The rows pair border, position and style so that each expectation has at least one row where
    // it holds and one where it does not: topmost, tool window and centred. The empty rectangle in
    // the last row means that the form keeps the place it was given.
    const Case cases[] = {
        {bsSizeToolWin, poScreenCenter, fsStayOnTop, work},
        {bsDialog, poMainFormCenter, fsNormal, RECT{100, 50, 500, 350}},
        {bsSingle, poDesigned, fsMDIChild, RECT{}},
    };
    for (const Case& k : cases) {
        TForm* form = NewForm(200, 100);
        form->SetBorderStyle(k.border);
        form->SetBorderIcons({biSystemMenu});
        form->SetPosition(k.position);
        form->SetFormStyle(k.style);
        // Sets a position that a centred form must give up and a poDesigned form must keep. The
        // client width set next replaces the width of 200.
        form->SetBounds(7, 8, 200, 100);
        form->SetClientWidth(150);
        // Read before Show so that the width worked out without a window can be compared with the
        // one the real window reports. Both must be 150, whatever the border adds around it.
        const int clientBeforeWindow = form->ClientWidth();
        form->Show();
        Pump();
        EXPECT_EQ(form->ClientWidth(), 150) << k.border;
        EXPECT_EQ(clientBeforeWindow, 150) << k.border;
        // An MDI child style is turned into fsNormal, while the other styles are kept as set.
        EXPECT_EQ(form->FormStyle(), k.style == fsMDIChild ? fsNormal : k.style) << "no MDI";
        const LONG_PTR ex = GetWindowLongA(form->Handle(), GWL_EXSTYLE);
        EXPECT_EQ((ex & WS_EX_TOPMOST) != 0, k.style == fsStayOnTop);
        EXPECT_EQ((ex & WS_EX_TOOLWINDOW) != 0, k.border == bsSizeToolWin);
        const bool centred = k.around.right > k.around.left;
        // Half of the space left over goes before the form. If the form is 160 wide within 100 to
        // 500, its left is 100 + (400 - 160) / 2 = 220. Width() and Height() are read from the
        // shown form, so the frame counts, and without a rectangle the placed 7 and 8 are
        // expected.
        const int expectedLeft = centred ? k.around.left + (k.around.right - k.around.left - form->Width()) / 2 : 7;
        const int expectedTop = centred ? k.around.top + (k.around.bottom - k.around.top - form->Height()) / 2 : 8;
        EXPECT_EQ(form->Left(), expectedLeft) << k.position;
        EXPECT_EQ(form->Top(), expectedTop) << k.position;
        form->Free();
    }
}

TEST_F(Forms, AFormWithAParentIsAChildWindowAndTopLevelAgainWithout)
{
    // The panel, the inner form and its field get three different colours, so a single pixel tells
    // which of them is on top at that point.
    TForm* outer = NewForm(400, 300);
    auto* panel = Add<TTraceControl>(outer, "panel", 20, 30, 250, 200);
    panel->SetColor(clNavy);
    auto* before = Add<TTraceControl>(outer, "before", 300, 30, 50, 20);
    before->SetTabStop(true);
    outer->Show();
    Pump();
    before->SetFocus();
    Pump();
    TForm* inner = NewForm(200, 120);
    inner->SetColor(clLime);
    auto* field = Add<TTraceControl>(inner, "field", 10, 10, 80, 20);
    field->SetTabStop(true);
    field->SetColor(clYellow);
    inner->Show();
    Pump();
    ASSERT_NE(GetWindowLongA(inner->Handle(), GWL_STYLE) & WS_CAPTION, 0);

    // The inner form already has a window of its own at this point, so the change of parent has to
    // turn a live top-level window into a child window.
    inner->SetParent(panel);
    inner->SetBounds(5, 6, 200, 120);
    Pump();
    const LONG_PTR style = GetWindowLongA(inner->Handle(), GWL_STYLE);
    EXPECT_NE(style & WS_CHILD, 0);
    EXPECT_EQ(style & WS_CAPTION, 0) << "no frame or caption";
    EXPECT_EQ(GetParent(inner->Handle()), panel->Handle());
    // With no frame around it the client area is as wide as the form, 200.
    EXPECT_EQ(inner->ClientWidth(), 200);
    // The inner form lies at 5,6 in the panel, so this is its top left corner on screen. The point
    // 150,100 from there is inside the form's 200 by 120 but outside the field and shows lime. The
    // point 20,15 falls in the field, which spans 10 to 90 by 10 to 30, and shows yellow.
    const POINT origin = panel->ClientToScreen(POINT{5, 6});
    EXPECT_EQ(Screen().ScreenPixel(origin.x + 150, origin.y + 100), 0x00FF00u) << "shown inside the panel";
    EXPECT_EQ(Screen().ScreenPixel(origin.x + 20, origin.y + 15), 0xFFFF00u);

    // Clicking into it does not activate it; its controls' focus is the
    // outer form's.
    ClickAt(field);
    EXPECT_EQ(GetActiveWindow(), outer->Handle());
    field->SetFocus();
    Pump();
    EXPECT_EQ(GetFocus(), field->Handle());
    // The outer form tracks the focus of controls nested in the embedded form, just as it does for
    // its own.
    EXPECT_EQ(outer->ActiveControl(), field);

    outer->Hide();
    Pump();
    EXPECT_FALSE(IsWindowVisible(inner->Handle())) << "hidden with its parent";
    outer->Show();
    Pump();
    EXPECT_TRUE(IsWindowVisible(inner->Handle()));

    // Without a parent the form gets its caption back and stays visible, with no new call to Show.
    inner->SetParent(nullptr);
    Pump();
    ASSERT_TRUE(inner->HandleAllocated());
    EXPECT_NE(GetWindowLongA(inner->Handle(), GWL_STYLE) & WS_CAPTION, 0) << "top-level again";
    EXPECT_EQ(GetParent(inner->Handle()), nullptr);
    EXPECT_TRUE(IsWindowVisible(inner->Handle()));
    inner->Free();
    outer->Free();
}

TEST_F(Forms, OnPaintDrawsOnTheFormsCanvasBeforeGraphicChildren)
{
    TForm* form = NewForm(100, 100);
    auto* label = Add<TTraceLabel>(form, "label", 50, 50, 20, 20);
    label->SetColor(clBlue);
    // The handler fills the whole client area, including the spot where the label lies. The
    // label's blue can be seen at 55,55 only if the label paints after the handler; the other
    // order would leave red there.
    form->OnPaint = TNotifyEvent::FromFunction([form](TObject*) {
        Log().push_back("form paint");
        form->Canvas()->Brush()->SetColor(clRed);
        form->Canvas()->FillRect(RECT{0, 0, 100, 100});
    });
    form->Show();
    Pump();
    // Showing the form paints too, so the trace is cleared to leave just the one repaint that
    // follows.
    Log().clear();
    form->Repaint();
    Pump();
    EXPECT_EQ(Log(), (Trace{"form paint", "label paint"}));
    EXPECT_EQ(Screen().ClientPixel(form->Handle(), 10, 10), 0xFF0000u);
    EXPECT_EQ(Screen().ClientPixel(form->Handle(), 55, 55), 0x0000FFu);
}

TEST_F(Forms, TheSystemMenuCanBeEdited)
{
    TForm* form = NewForm();
    form->SetBorderStyle(bsSizeToolWin);
    form->Show();
    HMENU menu = GetSystemMenu(form->Handle(), FALSE);
    ASSERT_NE(menu, nullptr);
    // Positions run from 0 to 6, so deleting at position 7 takes nothing away. Position 5 and the
    // three commands then go, which leaves 7 - 4 = 3 entries: move, size and close.
    EXPECT_EQ(GetMenuItemCount(menu), 7);
    DeleteMenu(menu, 7, MF_BYPOSITION);
    DeleteMenu(menu, 5, MF_BYPOSITION);
    for (UINT command : {SC_MAXIMIZE, SC_MINIMIZE, SC_RESTORE}) DeleteMenu(menu, command, MF_BYCOMMAND);
    std::vector<UINT> left;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) left.push_back(GetMenuItemID(menu, i));
    EXPECT_EQ(left, (std::vector<UINT>{SC_MOVE, SC_SIZE, SC_CLOSE}));
    EXPECT_EQ(GetSystemMenu(form->Handle(), FALSE), menu) << "the same, edited menu";
    EXPECT_EQ(GetMenuItemCount(GetSystemMenu(form->Handle(), TRUE)), 7) << "revert restores it";
    EXPECT_EQ(GetSystemMenu(nullptr, FALSE), nullptr);
    // Alt+Space opens it; its Close closes the form.
    Pump();
    int closes = 0;
    // caNone keeps the form open, so the test can count the request and the fixture can still take
    // the form down in the usual way.
    form->OnClose = TCloseEvent::FromFunction([&](TObject*, TCloseAction& a) {
        ++closes;
        a = caNone;
    });
    // Alt is held while Space is pressed and let go before the letter is typed. The c then reaches
    // the open menu as a plain character and picks Close.
    Screen().KeyDown(VK_MENU);
    Screen().PressKey(VK_SPACE);
    Screen().KeyUp(VK_MENU);
    Screen().TypeText("c");
    Pump();
    EXPECT_EQ(closes, 1);
}

// A modal form belongs to the form it opens over while it runs (the
// desktop shows it as that form's dialog) and, with no owner form of its
// own, is centred on it.
TEST_F(Forms, AModalFormBelongsToTheFormItOpensOverAndIsCentredOnIt)
{
    // The main form covers 100,80 to 500,380. A dialog of 200 by 100 centred on it has its left at
    // 100 + (400 - 200) / 2 = 200 and its top at 80 + (300 - 100) / 2 = 180, the values expected
    // below.
    TForm* main = NewForm(400, 300);
    main->SetBounds(100, 80, 400, 300);
    main->Show();
    Pump();
    // Created with a null owner, unlike forms from NewForm, so poOwnerFormCenter has no owner form
    // to go by and must use the form the dialog opens over.
    TForm* dialog = CreateObject<TForm>(static_cast<TComponent*>(nullptr));
    dialog->SetBorderStyle(bsDialog);
    dialog->SetPosition(poOwnerFormCenter);
    dialog->SetBounds(0, 0, 200, 100);
    HWND owner = nullptr;
    RECT placed{};
    // Owner and place are read from inside the modal loop, since the window lets go of its owner
    // as soon as ShowModal ends.
    Script({[&] {
        owner = GetWindow(dialog->Handle(), GW_OWNER);
        GetWindowRect(dialog->Handle(), &placed);
        dialog->SetModalResult(mrOk);
    }}, dialog);
    EXPECT_EQ(dialog->ShowModal(), mrOk);
    Application->OnIdle = nullptr;
    EXPECT_EQ(owner, main->Handle());
    EXPECT_EQ(placed.left, 200);
    EXPECT_EQ(placed.top, 180);
    EXPECT_EQ(GetWindow(dialog->Handle(), GW_OWNER), nullptr) << "let go once it ends";
    dialog->Free();
}

// A form that is already on screen cannot be turned into a modal one. The call raises
// EInvalidOperation instead of starting a loop.
TEST_F(Forms, ShowModalRefusesAVisibleForm)
{
    TForm* form = NewForm();
    form->Show();
    EXPECT_THROW(form->ShowModal(), EInvalidOperation);
}

TEST_F(Forms, CloseActionsOnTheMainFormEndRun)
{
    struct Case {
        TCloseAction action;
        bool ends;
    };
    // Hiding, freeing and minimizing the main form each end Run; caNone is the one answer that
    // keeps the application going.
    const Case cases[] = {{caHide, true}, {caFree, true}, {caMinimize, true}, {caNone, false}};
    for (const Case& k : cases) {
        TForm* main = NewForm();
        main->OnClose = TCloseEvent::FromFunction([&](TObject*, TCloseAction& a) { a = k.action; });
        // The close request is posted in the first step, and two empty steps give the loop time to
        // handle it and stop. If it is still running at the fourth idle call, the script logs that
        // it ran out and terminates the application, which is how the caNone row is recognised.
        Script({[&] { PostMessageA(main->Handle(), WM_CLOSE, 0, 0); }, [] {}, [] {}});
        Log().clear();
        Application->Run();
        const bool exhausted = !Log().empty() && Log().back() == "script exhausted";
        EXPECT_EQ(!exhausted, k.ends) << k.action;
        Application->OnIdle = nullptr;
        // The main form is asked for again because caFree may already have freed the one that main
        // points to.
        if (Application->MainForm()) Application->MainForm()->Free();
        DrainQueue();
        // A fresh application for the next case.
        DoneVisualLibrary();
        InitVisualLibrary();
        Application->SetMessageBoxResponder([](const std::string&, const std::string&, UINT) { return IDOK; });
    }
}

TEST_F(Forms, CloseActionsOfOtherForms)
{
    // The first form created becomes the main form. With it in place, the forms closed below count
    // as other forms, and closing them does not end the application.
    NewForm();  // the main form
    struct Case {
        TCloseAction action;
        bool visible;
        bool freed;
    };
    // The visible column holds right after Close and before any message is pumped. A form closed
    // with caFree is then still alive and visible, and it goes during the Pump that follows;
    // caHide hides it at once.
    const Case cases[] = {{caHide, false, false}, {caFree, true, true}, {caNone, true, false}};
    for (const Case& k : cases) {
        TForm* form = NewForm();
        form->Show();
        Pump();
        form->OnClose = TCloseEvent::FromFunction([&](TObject*, TCloseAction& a) { a = k.action; });
        auto alive = form->AliveToken();
        form->Close();
        EXPECT_TRUE(*alive) << "freed only after the current message";
        if (*alive) {
            EXPECT_EQ(form->Visible(), k.visible) << k.action;
        }
        Pump();
        EXPECT_EQ(!*alive, k.freed) << k.action;
        if (*alive) form->Free();
    }
}

TEST_F(Forms, AFormReleasedInItsOwnClickIsFreedAfterTheMessage)
{
    TForm* form = NewForm();
    auto* b = Add<TTestButton>(form, "b", 0, 0, 40, 20);
    // Release is called while the button is still handling its click, so both the button and the
    // form have to outlast the handler.
    b->OnClick = TNotifyEvent::FromFunction([form](TObject*) { form->Release(); });
    form->Show();
    Pump();
    auto alive = form->AliveToken();
    Screen().Click(At(b));
    Pump();
    EXPECT_FALSE(*alive);
    // This was the only form, so none may be left on the screen's list.
    EXPECT_EQ(hostlib::Screen->FormCount(), 0);
}

// An embedded form's OnShow or OnHide runs while its host shows or hides
// its children; a handler there that frees the host, the panel between or
// the embedded form itself stops that walk, and a host still alive goes on
// with the children after it.
TEST_F(Forms, ShowingOrHidingStopsWhereAChildsHandlerFreedTheHost)
{
    // What the handler frees. ThePanel appears only in rows that have a panel, since the pointer
    // to it is null in the others.
    enum Frees { TheHost, ThePanel, ItsOwnForm };
    struct Case {
        const char* name;
        bool inPanel;
        bool onHide;
        Frees frees;
    };
    const Case cases[] = {
        {"on the form, OnShow frees the form", false, false, TheHost},
        {"on the form, OnShow frees itself", false, false, ItsOwnForm},
        {"on the form, OnHide frees the form", false, true, TheHost},
        {"in a panel, OnShow frees the form", true, false, TheHost},
        {"in a panel, OnShow frees the panel", true, false, ThePanel},
        {"in a panel, OnShow frees itself", true, false, ItsOwnForm},
        {"in a panel, OnHide frees the form", true, true, TheHost},
        {"in a panel, OnHide frees the panel", true, true, ThePanel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TForm* host = NewForm(400, 300);
        TWinControl* parent = host;
        TTraceControl* panel = nullptr;
        if (c.inPanel) parent = panel = Add<TTraceControl>(host, "panel", 0, 0, 300, 200);
        TForm* inner = NewForm(100, 80);
        inner->SetParent(parent);
        inner->SetVisible(true);
        // Comes after the embedded form in its parent's list.
        auto* after = Add<TTraceControl>(parent, "after", 200, 100, 40, 20);
        const auto hostAlive = host->AliveToken();
        const auto innerAlive = inner->AliveToken();
        int runs = 0;
        // The choice is copied while the controls are captured by reference, which works because
        // the handler runs at the latest in this round's Pump.
        const auto free = [&, frees = c.frees] {
            ++runs;
            if (frees == TheHost) host->Free();
            else if (frees == ThePanel) panel->Free();
            else inner->Free();
        };
        if (c.onHide) {
            // Only a form that is showing can be hidden, so the host is shown first. The handler
            // is set afterwards and so sees just the one hide.
            host->Show();
            Pump();
            inner->OnHide = TNotifyEvent::FromFunction([free](TObject*) { free(); });
            host->Hide();
        } else {
            inner->OnShow = TNotifyEvent::FromFunction([free](TObject*) { free(); });
            host->Show();
        }
        Pump();
        EXPECT_EQ(runs, 1);
        // The embedded form is gone in each row: freed directly, or along with the panel or host
        // that contained it.
        EXPECT_FALSE(*innerAlive);
        EXPECT_EQ(*hostAlive, c.frees != TheHost);
        if (!*hostAlive) continue;
        // If the form freed itself while being shown, its parent is still there and must have
        // shown the next child as well. With the panel freed, that child went with it and may not
        // be touched.
        if (c.frees == ItsOwnForm) {
            EXPECT_TRUE(after->Showing()) << "the children after it are shown";
        }
        host->Free();
        Pump();
    }
}

// A new frame makes the form's window anew, and its client area changes
// size: a control filling it, or anchored to all its sides, is resized, and
// its OnResize handler frees the form. Nothing of the window's making or of
// the alignment runs on after it.
TEST_F(Forms, AWindowMadeAnewStopsWhereAResizeHandlerFreedTheForm)
{
    // Both directions are tried because the frame takes room from the client area: removing it
    // makes the children grow, and adding it makes them shrink.
    const std::pair<TFormBorderStyle, TFormBorderStyle> frames[] = {{bsSizeable, bsNone}, {bsNone, bsSizeable}};
    for (const auto& [from, to] : frames) {
        for (const bool anchored : {false, true}) {
            SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to) + (anchored ? ", anchored" : ", filling"));
            TForm* form = NewForm(300, 200);
            // The starting frame is set before the handler exists, so this change does not count
            // as a run.
            form->SetBorderStyle(from);
            auto* child = Add<TTraceControl>(form, "child", 0, 0, 100, 100);
            if (anchored) child->SetAnchors({akLeft, akTop, akRight, akBottom});
            else child->SetAlign(alClient);
            // After it in the list, and aligned after it.
            Add<TTraceControl>(form, "after", 0, 0, 10, 10)->SetAnchors({akLeft, akTop, akRight, akBottom});
            form->Show();
            Pump();
            int runs = 0;
            // Put in place after the form has been shown and aligned, so the first layout cannot
            // set it off. The one run expected comes from the new border.
            const auto alive = FreeFormOnResize(*form, *child, runs);
            form->SetBorderStyle(to);
            Pump();
            EXPECT_EQ(runs, 1);
            EXPECT_FALSE(*alive);
            if (*alive) form->Free();
            Pump();
        }
    }
}

// A size change realigns the form, and a control filling it is resized;
// its OnResize handler frees the form. Neither the form's own resize nor
// that of the control whose growth set off the alignment runs on after it.
TEST_F(Forms, AResizeStopsWhereAChildsResizeHandlerFreedTheForm)
{
    // One cause of a resize. The flag makes the control at the top a graphic one, which has no
    // window of its own, so its resize takes another path than that of a windowed control.
    struct Case {
        const char* name;
        std::function<void(TForm&, TControl& top)> resize;
        bool graphicTop = false;
    };
    // The first two rows enlarge the form from 300 by 200 to 350 by 260, once from the window side
    // and once through the form. The other two leave the form alone and let the top control grow
    // from 20 to 60, which takes 40 from the height of the control filling the rest.
    const Case cases[] = {
        {"the window resized by the window system",
         [](TForm& f, TControl&) { SetWindowPos(f.Handle(), nullptr, 0, 0, 350, 260, SWP_NOMOVE | SWP_NOZORDER); }},
        {"the form's size set", [](TForm& f, TControl&) { f.SetBounds(f.Left(), f.Top(), 350, 260); }},
        {"a windowed control above it grows", [](TForm&, TControl& top) { top.SetHeight(60); }},
        {"a graphic control above it grows", [](TForm&, TControl& top) { top.SetHeight(60); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TForm* form = NewForm(300, 200);
        // The cast gives both branches the common type TControl*, which the conditional operator
        // needs.
        TControl* top = c.graphicTop ? static_cast<TControl*>(Add<TTraceLabel>(form, "top", 0, 0, 100, 20))
                                     : Add<TTraceControl>(form, "top", 0, 0, 100, 20);
        top->SetAlign(alTop);
        auto* filling = Add<TTraceControl>(form, "filling", 0, 0, 100, 100);
        filling->SetAlign(alClient);
        form->Show();
        Pump();
        int runs = 0;
        const auto alive = FreeFormOnResize(*form, *filling, runs);
        // Reports a failure if it runs at all: the form is freed by its child's handler before its
        // own turn would come.
        form->OnResize = TNotifyEvent::FromFunction([](TObject*) { ADD_FAILURE() << "the freed form's OnResize"; });
        c.resize(*form, *top);
        Pump();
        EXPECT_EQ(runs, 1);
        EXPECT_FALSE(*alive);
        if (*alive) form->Free();
        Pump();
    }
}

// The ways a window is made anew while a child inside the panel holds the
// focus: a new border, by itself, or a new reading direction.
enum MadeAnewBy { FormBorder, PanelRemade, FormTurned, PanelTurned };

// Applies one of the changes to a form that is already shown. The callers give the form a sizeable
// border beforehand, since bsNone has to be a real change for the window to be made anew.
void MakeAnew(MadeAnewBy change, TForm& form, TWinControl& panel)
{
    switch (change) {
    case FormBorder: form.SetBorderStyle(bsNone); break;
    case PanelRemade: panel.RecreateWnd(); break;
    case FormTurned: form.SetBiDiMode(bdRightToLeft); break;
    case PanelTurned: panel.SetBiDiMode(bdRightToLeft); break;
    }
}

// A window made anew (by a new border, by itself, or by a new reading
// direction) loses its focused child's window first: the focus moves to the
// parent, and the child's OnExit handler frees the form, the panel, or the
// child itself. Nothing of the destruction, the new window or the notice to
// the children runs on after it.
TEST_F(Forms, AWindowMadeAnewStopsWhereTheFocusedChildsExitHandlerFreedIt)
{
    enum Frees { TheForm, ThePanel, TheChild };
    struct Case {
        const char* name;
        MadeAnewBy change;
        Frees frees;
    };
    // Each change is paired with the objects the handler may free: the form, the panel holding the
    // focused child, or the child. Freeing the panel is left out for the new border, while turning
    // the form is tried with all three.
    const Case cases[] = {
        {"the form made anew, OnExit frees it", FormBorder, TheForm},
        {"the form made anew, OnExit frees the child", FormBorder, TheChild},
        {"the panel made anew, OnExit frees the form", PanelRemade, TheForm},
        {"the panel made anew, OnExit frees it", PanelRemade, ThePanel},
        {"the panel made anew, OnExit frees the child", PanelRemade, TheChild},
        {"the form turned, OnExit frees it", FormTurned, TheForm},
        {"the form turned, OnExit frees the panel", FormTurned, ThePanel},
        {"the form turned, OnExit frees the child", FormTurned, TheChild},
        {"the panel turned, OnExit frees the form", PanelTurned, TheForm},
        {"the panel turned, OnExit frees it", PanelTurned, ThePanel},
        {"the panel turned, OnExit frees the child", PanelTurned, TheChild},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TForm* form = NewForm(300, 200);
        form->SetBorderStyle(bsSizeable);
        auto* panel = Add<TTraceControl>(form, "panel", 0, 0, 200, 150);
        auto* child = Add<TTraceControl>(panel, "child", 10, 10, 50, 20);
        // After the child in the panel's list.
        auto* after = Add<TTraceControl>(panel, "after", 10, 40, 50, 20);
        form->Show();
        Pump();
        // The child must hold the focus before the change, as OnExit runs only when the focus
        // leaves it. The assertion stops the test if that was not reached.
        child->SetFocus();
        Pump();
        ASSERT_EQ(GetFocus(), child->Handle());
        const auto formAlive = form->AliveToken();
        const auto panelAlive = panel->AliveToken();
        const auto childAlive = child->AliveToken();
        int runs = 0;
        child->OnExit = TNotifyEvent::FromFunction([&runs, &c, form, panel, child](TObject*) {
            // Counts each run but frees on the first one only. The pointers it captured may no
            // longer be valid in a second run, so a second run must do nothing more than show up
            // in the count.
            if (runs++ > 0) return;
            if (c.frees == TheForm) form->Free();
            else if (c.frees == ThePanel) panel->Free();
            else child->Free();
        });
        MakeAnew(c.change, *form, *panel);
        Pump();
        EXPECT_EQ(runs, 1);
        EXPECT_FALSE(*childAlive);
        EXPECT_EQ(*formAlive, c.frees != TheForm);
        // The panel outlives the handler only where the child alone was freed, because the form
        // takes the panel with it.
        EXPECT_EQ(*panelAlive, c.frees == TheChild);
        if (*formAlive) {
            if (*panelAlive) {
                if (c.change == FormTurned || c.change == PanelTurned) {
                    // The sibling after the freed child must still learn the new direction, which
                    // shows that telling the children went on past the gap. It is checked only for
                    // the two changes that set a direction.
                    EXPECT_EQ(after->BiDiMode(), bdRightToLeft) << "the children told";
                }
                // With only the child gone, the remaking is carried through: the panel has a
                // window again and it is visible.
                EXPECT_TRUE(panel->HandleAllocated() && IsWindowVisible(panel->Handle())) << "made anew";
            }
            form->Free();
        }
        Pump();
    }
}

// A window made anew (by a new border, by itself, or by a new reading
// direction) while a child inside it holds the focus: typing goes on in
// that child, unless its OnExit handler sent the focus elsewhere.
TEST_F(Forms, AWindowMadeAnewGivesTheFocusBackToTheChildThatHeldIt)
{
    struct Case {
        const char* name;
        MadeAnewBy change;
        bool exitFocusesBeside;
        const char* typedIn;
    };
    // The last row has the OnExit handler move the focus to a control outside the panel. That
    // choice must win over giving the focus back to the child.
    const Case cases[] = {
        {"the form made anew", FormBorder, false, "child"},
        {"the panel made anew", PanelRemade, false, "child"},
        {"the form turned", FormTurned, false, "child"},
        {"the panel turned", PanelTurned, false, "child"},
        {"the panel made anew, OnExit focuses a control beside it", PanelRemade, true, "beside"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TForm* form = NewForm(300, 200);
        form->SetBorderStyle(bsSizeable);
        auto* panel = Add<TTraceControl>(form, "panel", 0, 0, 200, 150);
        auto* child = Add<TTraceControl>(panel, "child", 10, 10, 50, 20);
        auto* beside = Add<TTraceControl>(form, "beside", 210, 10, 50, 20);
        form->Show();
        Pump();
        child->SetFocus();
        Pump();
        ASSERT_EQ(GetFocus(), child->Handle());
        if (c.exitFocusesBeside)
            child->OnExit = TNotifyEvent::FromFunction([beside](TObject*) { beside->SetFocus(); });
        MakeAnew(c.change, *form, *panel);
        Pump();
        // Cleared after the window has been made anew, so a key note found below comes from the
        // key typed next.
        Log().clear();
        Key('A');
        Pump();
        // Looks for the one entry instead of comparing the whole trace, because other events may
        // be noted along with the key. The code of 'A' is 65, so the child's entry reads "child
        // key 65".
        EXPECT_NE(std::find(Log().begin(), Log().end(), std::string(c.typedIn) + " key 65"), Log().end())
            << ::testing::PrintToString(Log());
        form->Free();
        Pump();
    }
}

// A control whose handler for one message runs before its own handling.
class THookedControl : public TTraceControl {
public:
    static TClass StaticClass() { return DefineClass<THookedControl, TTraceControl>("THookedControl"); }
    TClass ClassType() const override { return StaticClass(); }
    // The message to wait for and what to do when it comes. The function gets the control itself
    // and may free it; while it is empty, the control behaves like its base class.
    UINT hooked = 0;
    std::function<void(THookedControl&)> onHooked;

protected:
    void Dispatch(TMessage& m) override
    {
        // The token is taken before the hook runs, because the hook may free this very control.
        // After that only the local token may be read, and the base class is called only if it
        // still says alive.
        const auto alive = AliveToken();
        if (m.Msg == hooked && onHooked) onHooked(*this);
        if (*alive) TTraceControl::Dispatch(m);
    }
};

// A message sent to every control of the form (the system colours changed,
// the focus moved, a character no control takes) reaches a handler that
// frees the control it runs in, a sibling before or after it, its parent or
// the form. The rest of the controls still there hear it; none freed hears
// it, nor one put where a freed one was.
TEST_F(Forms, MessagesToEveryControlPassOverTheControlsTheirHandlersFreed)
{
    // One way to make the library send a message to all controls of a form, with the message the
    // controls listen for. send gets the edit, which only the focus row uses.
    struct Sending {
        const char* name;
        UINT msg;
        std::function<void(TWinControl& edit)> send;
    };
    // The colour row really changes a system colour, which is why each round resets the colours at
    // its end. The focus row works because last holds the focus beforehand, so focusing the edit
    // is a move.
    const Sending sendings[] = {
        {"the system colours change", CM_SYSCOLORCHANGE,
         [](TWinControl&) {
             INT elements[] = {COLOR_WINDOW};
             COLORREF values[] = {RGB(1, 2, 3)};
             SetSysColors(1, elements, values);
         }},
        {"the focus moves", CM_FOCUSCHANGED, [](TWinControl& edit) { edit.SetFocus(); }},
        {"a character no control takes", CM_DIALOGCHAR, [this](TWinControl&) { Key('A'); }},
    };
    // TheLastPuttingANewOne frees last and at once adds another control with the same bounds,
    // which also listens. It must not be mistaken for the freed one.
    enum Frees { Itself, TheFirst, TheLast, TheLastPuttingANewOne, ThePanel, TheForm };
    struct Case {
        const char* name;
        bool fromInner;  // else from the panel
        Frees frees;
        Trace heard;
    };
    // The form holds first, panel (holding inner) and last, in that order,
    // and an edit heard by none that takes the focus from last.
    const Case cases[] = {
        {"the panel frees itself", false, Itself, {"first", "panel", "last"}},
        {"the panel frees the sibling before it", false, TheFirst, {"first", "panel", "inner", "last"}},
        {"the panel frees the sibling after it", false, TheLast, {"first", "panel", "inner"}},
        {"the panel puts a new control where the sibling after it was", false, TheLastPuttingANewOne,
         {"first", "panel", "inner"}},
        {"the panel frees the form", false, TheForm, {"first", "panel"}},
        {"the inner control frees the panel", true, ThePanel, {"first", "panel", "inner", "last"}},
        {"the inner control frees the form", true, TheForm, {"first", "panel", "inner"}},
    };
    for (const Sending& s : sendings) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(s.name) + ", " + c.name);
            TForm* form = NewForm(300, 200);
            auto* edit = Add<TTraceControl>(form, "edit", 100, 0, 50, 20);
            auto* first = Add<THookedControl>(form, "first", 0, 0, 50, 20);
            auto* panel = Add<THookedControl>(form, "panel", 0, 30, 200, 100);
            auto* inner = Add<THookedControl>(panel, "inner", 10, 10, 50, 20);
            auto* last = Add<THookedControl>(form, "last", 0, 140, 50, 20);
            form->Show();
            Pump();
            last->SetFocus();
            Pump();
            ASSERT_EQ(GetFocus(), last->Handle());
            const auto formAlive = form->AliveToken();
            Trace heard;
            bool done = false;
            // Each listener gets a hook that just writes its name down. The one chosen to do the
            // freeing has its hook replaced right after.
            for (THookedControl* h : {first, panel, inner, last}) {
                h->hooked = s.msg;
                h->onHooked = [&heard](THookedControl& self) { heard.push_back(self.Name()); };
            }
            THookedControl* freeing = c.fromInner ? inner : panel;
            freeing->onHooked = [&, form, first, panel, last](THookedControl& self) {
                heard.push_back(self.Name());
                // Sets the flag and returns its old value, so the freeing happens once even if the
                // message comes again. The name is recorded before this, so a repeated message
                // would still show in the list.
                if (std::exchange(done, true)) return;
                switch (c.frees) {
                case Itself: self.Free(); break;
                case TheFirst: first->Free(); break;
                case TheLast: last->Free(); break;
                case TheLastPuttingANewOne: {
                    last->Free();
                    auto* added = Add<THookedControl>(form, "added", 0, 140, 50, 20);
                    // The new control listens for the same message and records its name, so it
                    // would appear in the list if the walk reached it.
                    added->hooked = s.msg;
                    added->onHooked = [&heard](THookedControl& a) { heard.push_back(a.Name()); };
                    break;
                }
                case ThePanel: panel->Free(); break;
                case TheForm: form->Free(); break;
                }
            };
            s.send(*edit);
            Pump();
            EXPECT_EQ(heard, c.heard);
            EXPECT_EQ(*formAlive, c.frees != TheForm);
            if (*formAlive) form->Free();
            // The system colours are not part of the form and would carry over to the next round
            // and later tests.
            quelvo::gfx::ResetSysColors();
            Pump();
        }
    }
}

// What a control may follow of its parent: a change of it on the form,
// and whether a control follows the changed value.
struct FollowedSetting {
    const char* name;
    UINT own;  // the message of the control's own new value
    std::function<void(TForm&)> change;
    std::function<bool(TControl&)> follows;
};

// Shared by the two tests below. The first applies one entry at a time to a form that has its
// controls; the second applies all of them before the control arrives. The changes are independent
// of each other, so they can be combined on one form.
const std::vector<FollowedSetting>& FollowedSettings()
{
    static const std::vector<FollowedSetting> settings = {
        {"a new colour", CM_COLORCHANGED, [](TForm& f) { f.SetColor(clRed); },
         [](TControl& c) { return c.Color() == clRed; }},
        {"a new font", CM_FONTCHANGED, [](TForm& f) { f.Font()->SetColor(clRed); },
         [](TControl& c) { return c.Font()->Color() == clRed; }},
        {"hints shown", CM_SHOWHINTCHANGED, [](TForm& f) { f.SetShowHint(true); },
         [](TControl& c) { return c.ShowHint(); }},
        {"a new reading direction", CM_BIDIMODECHANGED, [](TForm& f) { f.SetBiDiMode(bdRightToLeft); },
         [](TControl& c) { return c.BiDiMode() == bdRightToLeft; }},
    };
    return settings;
}

// The controls following the form's colour, font, hints or reading
// direction are told of a new one in turn; one's handler for its own new
// value frees it, the control after it, or the form. The controls still
// there follow it, and nothing runs on in a freed control or form.
TEST_F(Forms, WhatControlsFollowOfTheFormPassesOverTheControlsItsHandlersFreed)
{
    enum Frees { Itself, TheLast, TheForm };
    struct Case {
        const char* name;
        Frees frees;
        Trace followed;  // the controls left that follow the form
    };
    // The control with the handler sits between first and last, and its own fate is not listed. If
    // it frees itself, the other two must still follow the form; if it frees last, only first is
    // left to ask.
    const Case cases[] = {
        {"it frees itself", Itself, {"first", "last"}},
        {"it frees the control after it", TheLast, {"first"}},
        {"it frees the form", TheForm, {}},
    };
    for (const FollowedSetting& n : FollowedSettings()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(n.name) + ", " + c.name);
            TForm* form = NewForm(300, 200);
            auto* first = Add<THookedControl>(form, "first", 0, 0, 50, 20);
            auto* hooked = Add<THookedControl>(form, "hooked", 0, 30, 50, 20);
            auto* last = Add<THookedControl>(form, "last", 0, 60, 50, 20);
            form->Show();
            Pump();
            const auto formAlive = form->AliveToken();
            const auto firstAlive = first->AliveToken();
            const auto lastAlive = last->AliveToken();
            hooked->hooked = n.own;
            hooked->onHooked = [&c, form, last](THookedControl& self) {
                if (c.frees == Itself) self.Free();
                else if (c.frees == TheLast) last->Free();
                else form->Free();
            };
            // Sets the value on the form, which tells the controls and so runs the hook within
            // this call. Whether the form still exists afterwards is known only through its token.
            n.change(*form);
            Pump();
            Trace followed;
            // The token is read before the control is asked, since the pointer may be that of a
            // freed control.
            if (*firstAlive && n.follows(*first)) followed.push_back("first");
            if (*lastAlive && n.follows(*last)) followed.push_back("last");
            EXPECT_EQ(followed, c.followed);
            EXPECT_EQ(*formAlive, c.frees != TheForm);
            if (*formAlive) form->Free();
            Pump();
        }
    }
}

// A control put on a form takes the form's colour, font, hints and reading
// direction in turn; its handler for one of its new values frees it or the
// form. What is left of the taking stops there, and the form still there
// goes on without the control; with no handler freeing, it takes them all.
TEST_F(Forms, PuttingAControlOnAFormStopsWhereItsHandlerForASettingFreedIt)
{
    enum Frees { Nothing, Itself, TheForm };
    const std::pair<const char*, Frees> frees[] = {
        {"it frees nothing", Nothing}, {"it frees itself", Itself}, {"it frees the form", TheForm}};
    for (const FollowedSetting& n : FollowedSettings()) {
        for (const auto& [name, what] : frees) {
            SCOPED_TRACE(std::string(n.name) + ", " + name);
            TForm* form = NewForm(300, 200);
            // All settings are changed before the control exists, so a single SetParent makes it
            // take every one of them, whichever the hook is waiting for.
            for (const FollowedSetting& each : FollowedSettings()) each.change(*form);
            form->Show();
            Pump();
            // Add is not used here because it sets the parent at once, before the hook could be in
            // place.
            auto* hooked = CreateObject<THookedControl>(form);
            hooked->SetName("hooked");
            const auto formAlive = form->AliveToken();
            const auto alive = hooked->AliveToken();
            int runs = 0;
            hooked->hooked = n.own;
            hooked->onHooked = [&runs, what, form](THookedControl& self) {
                ++runs;
                if (what == Itself) self.Free();
                else if (what == TheForm) form->Free();
            };
            hooked->SetParent(form);
            Pump();
            // Each setting is announced once while the control is put on the form, so the hook
            // runs exactly once, also when it frees nothing.
            EXPECT_EQ(runs, 1);
            EXPECT_EQ(*alive, what == Nothing);
            EXPECT_EQ(*formAlive, what != TheForm);
            if (*alive) {
                // Checks all the settings and not just the hooked one, so a handler for one of
                // them may not keep the others from being taken.
                for (const FollowedSetting& each : FollowedSettings()) EXPECT_TRUE(each.follows(*hooked)) << each.name;
            }
            if (*formAlive) {
                // A control that freed itself may not stay in the form's list: the count is 1 with
                // the control alive and 0 without it.
                EXPECT_EQ(form->ControlCount(), *alive ? 1 : 0);
                form->Free();
            }
            Pump();
        }
    }
}

// ---- timers ---------------------------------------------------------------------------

TEST_F(Forms, TimersFireOnTheManualClock)
{
    struct Case {
        unsigned interval;
        bool enabled;
        std::uint64_t advance;
        int fired;
    };
    // With an interval of 100 and 350 passed, the timer is due at 100, 200 and 300 and fires 3
    // times. An interval of 0 does not fire at all, and 999 is one short of 1000.
    const Case cases[] = {{100, true, 350, 3}, {100, false, 350, 0}, {0, true, 5000, 0}, {1000, true, 999, 0}};
    for (const Case& k : cases) {
        int fired = 0;
        TTimer* t = CreateObject<TTimer>(nullptr);
        t->SetInterval(k.interval);
        t->SetEnabled(k.enabled);
        t->OnTimer = TNotifyEvent::FromFunction([&](TObject*) { ++fired; });
        // Time moves in steps of at most 50, because a timer that is overdue several times still
        // fires once per pump. The last step is cut to fit: 999 is nineteen steps of 50 and one of
        // 49.
        for (std::uint64_t done = 0; done < k.advance; done += 50) Advance(std::min<std::uint64_t>(50, k.advance - done));
        EXPECT_EQ(fired, k.fired) << k.interval << " " << k.advance;
        t->Free();
    }
}

TEST_F(Forms, ATimerOutlivesACloseRequestToEveryWindowOfTheProgram)
{
    int fired = 0;
    // The timer has no owner, so ObjectPtr frees it when the test ends.
    ObjectPtr<TTimer> t(CreateObject<TTimer>(nullptr));
    t->SetInterval(100);
    t->OnTimer = TNotifyEvent::FromFunction([&](TObject*) { ++fired; });
    // What a termination signal or another program closing this one does.
    EnumWindows([](HWND hwnd, LPARAM) -> BOOL { return PostMessageA(hwnd, WM_CLOSE, 0, 0); }, 0);
    Pump();
    Advance(100);
    EXPECT_EQ(fired, 1);
}

TEST_F(Forms, ChangingATimerRestartsItsCount)
{
    int fired = 0;
    ObjectPtr<TTimer> t(CreateObject<TTimer>(nullptr));
    t->SetInterval(100);
    t->OnTimer = TNotifyEvent::FromFunction([&](TObject*) { ++fired; });
    // The interval changes at 80, so the timer is next due at 80 + 150 = 230. At 160 nothing has
    // fired, although the old interval would have come due at 100. At 240 it has fired once.
    Advance(80);
    t->SetInterval(150);
    Advance(80);
    EXPECT_EQ(fired, 0);
    Advance(80);
    EXPECT_EQ(fired, 1);
}

TEST_F(Forms, ATimerFreedInItsOwnHandlerAndThrowingTimers)
{
    int fired = 0;
    TTimer* t = CreateObject<TTimer>(nullptr);
    t->SetInterval(10);
    t->OnTimer = TNotifyEvent::FromFunction([&](TObject* sender) {
        ++fired;
        // The timer goes while its own handler is running. The two advances cover many intervals
        // of 10, so a timer that lived on would raise the count above 1.
        sender->Free();
    });
    Advance(50);
    Advance(50);
    EXPECT_EQ(fired, 1);
    ObjectPtr<TTimer> thrower(CreateObject<TTimer>(nullptr));
    thrower->SetInterval(10);
    thrower->OnTimer = TNotifyEvent::FromFunction([](TObject*) { throw Exception("tick failed"); });
    // Advances by exactly one interval, so the handler throws once and one box is expected. The
    // box shows the message with a full stop added.
    Advance(10);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "tick failed.");
}

TEST_F(Forms, TimersFireInsideShowModal)
{
    TForm* dialog = NewForm();
    int fired = 0;
    ObjectPtr<TTimer> t(CreateObject<TTimer>(nullptr));
    t->SetInterval(100);
    t->OnTimer = TNotifyEvent::FromFunction([&](TObject*) { ++fired; });
    // One message per due timer: a long step counts once.
    Script({[&] { clock_.Advance(150); }, [] {}, [&] { clock_.Advance(100); }, [] {}, [&] { clock_.Advance(500); },
            [] {}, [&] { dialog->SetModalResult(mrOk); }},
           dialog);
    EXPECT_EQ(dialog->ShowModal(), mrOk);
    EXPECT_EQ(fired, 3);
}

// ---- hints and cursors -------------------------------------------------------------------

TEST_F(Forms, HintsFollowTheMousePath)
{
    TForm* form = NewForm();
    auto* panel = Add<TTraceControl>(form, "panel", 0, 0, 100, 100);
    panel->SetHint("Panel|Long panel");
    auto* inner = Add<TTraceControl>(panel, "inner", 10, 10, 30, 30);
    auto* label = Add<TTraceLabel>(form, "label", 150, 0, 40, 20);
    label->SetHint("Label|Long label");
    form->Show();
    Pump();
    Trace hints;
    Application->OnHint = TNotifyEvent::FromFunction([&](TObject*) { hints.push_back(Application->Hint()); });
    // A place to move the mouse to and the status hint expected there. The points are relative to
    // the control they name.
    struct Step {
        TControl* over;
        int x;
        int y;
        std::string hint;
    };
    // The inner control has no hint of its own, so its panel's hint counts. The text after the bar
    // is the status hint. Five moves give just three changes of text: the panel's, the label's and
    // the empty one over the bare form.
    const Step steps[] = {
        {inner, 5, 5, "Long panel"}, {inner, 8, 8, "Long panel"}, {panel, 80, 80, "Long panel"},
        {label, 5, 5, "Long label"}, {form, 250, 150, ""},
    };
    for (const Step& s : steps) {
        Screen().MoveMouse(At(s.over, s.x, s.y));
        Pump();
        EXPECT_EQ(Application->Hint(), s.hint);
    }
    EXPECT_EQ(hints, (Trace{"Long panel", "Long label", ""})) << "OnHint only on a change";
    EXPECT_EQ(Application->HintWindow(), nullptr) << "no tooltip without ShowHint";
    // With ShowHint the short part shows after the pause; CM_HINTSHOW may refuse.
    label->SetShowHint(true);
    Screen().MoveMouse(At(label));
    Pump();
    Advance(600);
    ASSERT_NE(Application->HintWindow(), nullptr);
    EXPECT_TRUE(IsWindowVisible(Application->HintWindow()->Handle()));
    EXPECT_EQ(Application->HintWindow()->Caption(), "Label");
    EXPECT_TRUE(GetWindowLongA(Application->HintWindow()->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ(GetActiveWindow(), form->Handle()) << "the hint never takes the activation";
    // The hint window may not exist yet, may have no handle or may be hidden. All three count as
    // not shown, and the order of the tests keeps Handle() from being asked without a window.
    auto hintShown = [] {
        return Application->HintWindow() && Application->HintWindow()->HandleAllocated() &&
               IsWindowVisible(Application->HintWindow()->Handle());
    };
    Advance(Application->HintHidePause() + 100);
    EXPECT_FALSE(hintShown()) << "hidden after the hide pause";
    // The mouse has to leave the label and come back, because its hint has already been shown and
    // hidden during this stay.
    Screen().MoveMouse(At(form, 250, 150));
    Pump();
    Screen().MoveMouse(At(label, 6, 6));
    Pump();
    Advance(600);
    EXPECT_TRUE(hintShown());
    Screen().MoveMouse(At(form, 250, 150));
    Pump();
    EXPECT_FALSE(hintShown()) << "leaving the control hides it";
    // A control may refuse through CM_HINTSHOW.
    TWndMethod previous = label->WindowProc;
    label->WindowProc = [previous](TMessage& m) {
        if (m.Msg == CM_HINTSHOW) {
            m.Result = 1;
            return;
        }
        previous(m);
    };
    Screen().MoveMouse(At(label, 5, 5));
    Pump();
    Advance(600);
    EXPECT_FALSE(hintShown());
    EXPECT_EQ(Application->Hint(), "Long label") << "the status hint still follows";
}

TEST_F(Forms, ExceptionsInIdleHandlersShowOneBoxAndTheLoopGoesOn)
{
    int calls = 0;
    // Three idle calls, three outcomes: the first error is shown in a box, the Abort of the second
    // passes silently, and the third ends the loop. So there are 3 calls but one box, whose
    // caption is the application title set in SetUp.
    Application->OnIdle = TIdleEvent::FromFunction([&](TObject*, bool& done) {
        done = false;
        if (++calls == 1) throw EConvertError("idle failed");
        if (calls == 2) Abort();
        Application->Terminate();
    });
    Application->Run();
    EXPECT_EQ(calls, 3);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "idle failed.");
    EXPECT_EQ(boxes[0].caption, "Visual");
}

TEST_F(Forms, ScreenCursorWinsOverTheControlsCursor)
{
    TForm* form = NewForm();
    auto* c = Add<TTraceControl>(form, "c", 0, 0, 50, 50);
    c->SetCursor(crHandPoint);
    form->Show();
    Pump();
    struct Step {
        TCursor screen;
        WORD expected;
    };
    const Step steps[] = {{crDefault, IDC_HAND_ID}, {crHourGlass, IDC_WAIT_ID}, {crDefault, IDC_HAND_ID}};
    int x = 5;
    for (const Step& s : steps) {
        hostlib::Screen->SetCursor(s.screen);
        // Moves one pixel further each time, so that each step is a real mouse move and the cursor
        // is chosen again after the screen cursor changed.
        Screen().MoveMouse(At(c, x++, 5));
        Pump();
        EXPECT_EQ(quelvo::win::StandardCursorId(Screen().CurrentCursor()), s.expected) << s.screen;
    }
    // A cursor can be registered under a number of the program's choosing. Asking for a number
    // without one gives the arrow.
    hostlib::Screen->SetCursors(2108, LoadCursorA(nullptr, IDC_CROSS));
    EXPECT_EQ(quelvo::win::StandardCursorId(hostlib::Screen->Cursors(2108)), IDC_CROSS_ID);
    EXPECT_EQ(quelvo::win::StandardCursorId(hostlib::Screen->Cursors(4101)), IDC_ARROW_ID) << "unknown: default";
}

// ---- popup menus ----------------------------------------------------------------------------

TEST_F(Forms, PopupMenusOpenOnRightClickAndMenuKeyWithAutoPopup)
{
    TForm* form = NewForm();
    auto* c = Add<TTraceControl>(form, "c", 20, 20, 50, 50);
    MenuOn(form, c, [] { Log().push_back("item click"); });
    TPopupMenu* menu = c->PopupMenu();
    // Stands in for the real menu, which would wait for input: it records where the menu would
    // open and for which control, then answers as if the first item had been chosen. TearDown
    // takes it off again.
    TPopupMenu::SetTracker([](TPopupMenu* m, int x, int y) {
        Log().push_back("track " + std::to_string(x) + "," + std::to_string(y) + " " +
                        (m->PopupComponent() ? m->PopupComponent()->Name() : "-"));
        return m->Items()->Items(0);
    });
    const POINT origin = c->ClientToScreen(POINT{0, 0});
    // A click opens the menu at the mouse, which At places at 5,5 in the control. The menu key has
    // no mouse position and opens it at the control's top left corner.
    const std::string at = std::to_string(origin.x + 5) + "," + std::to_string(origin.y + 5);
    const std::string atOrigin = std::to_string(origin.x) + "," + std::to_string(origin.y);
    struct Case {
        bool autoPopup;
        bool byKey;
        Trace expected;
    };
    const Case cases[] = {
        {true, false, {"track " + at + " c", "item click"}},
        {false, false, {}},
        {true, true, {"track " + atOrigin + " c", "item click"}},
        {false, true, {}},
    };
    for (const Case& k : cases) {
        menu->SetAutoPopup(k.autoPopup);
        Log().clear();
        if (k.byKey) {
            Key(VK_APPS);
        } else {
            Screen().Click(At(c), quelvo::win::MouseButton::Right);
            Pump();
        }
        // Keeps just the menu's entries, since the control also notes mouse, key and paint events
        // in the same log.
        Trace menuLog;
        for (const auto& s : Log())
            if (s.rfind("track", 0) == 0 || s == "item click") menuLog.push_back(s);
        EXPECT_EQ(menuLog, k.expected) << k.autoPopup << k.byKey;
    }
}

TEST_F(Forms, ShortCutsOfThePopupMenuClickTheirItem)
{
    // The code is the key plus a bit for each modifier: Enter is 13 and Ctrl adds 16384, which
    // makes 16397.
    EXPECT_EQ(ShortCut(VK_RETURN, TShiftState{ssCtrl}), 16397);
    TForm* form = NewForm();
    auto* c = Add<TTraceControl>(form, "c", 0, 0, 50, 50);
    int clicks = 0;
    TMenuItem* item = MenuOn(form, c, [&] { ++clicks; });
    item->SetShortCut(ShortCut(VK_RETURN, TShiftState{ssCtrl}));
    Log().clear();
    // The control has the focus from MenuOn, and the shortcut is found through its popup menu,
    // which is not open.
    KeyWith(VK_CONTROL, VK_RETURN);
    EXPECT_EQ(clicks, 1);
    Key(VK_RETURN);
    EXPECT_EQ(clicks, 1) << "Enter alone is no shortcut";
    item->SetEnabled(false);
    KeyWith(VK_CONTROL, VK_RETURN);
    EXPECT_EQ(clicks, 1) << "disabled items take no shortcut";
}

// ---- drag and drop ---------------------------------------------------------------------------

class Drag : public VisualTest {
protected:
    // Makes a form with one control that can be dragged, one that accepts the drag and a graphic
    // one that refuses it. They stand at x 0, 100 and 200, each 50 wide. Each drag event is
    // written to the log. It is called by the tests themselves, since some need a new form for
    // every round.
    void Build()
    {
        form = NewForm(400, 200);
        source = Add<TTraceControl>(form, "source", 0, 0, 50, 50);
        source->SetDragMode(dmAutomatic);
        accepting = Add<TTraceControl>(form, "accepting", 100, 0, 50, 50);
        refusing = Add<TTraceLabel>(form, "refusing", 200, 0, 50, 50);
        // Writes down the event and gives the target's fixed answer. The names are picked with the
        // state as index, so their order must match the values of TDragState: enter, leave, move.
        auto over = [](TObject* self, TObject* src, int, int, TDragState state, bool& accept, bool answer) {
            static const char* names[] = {"enter", "leave", "move"};
            Log().push_back(static_cast<TComponent*>(self)->Name() + " over " + names[state] + " from " +
                            static_cast<TComponent*>(src)->Name());
            accept = answer;
        };
        accepting->OnDragOver = TDragOverEvent::FromFunction(
            [over](TObject* s, TObject* src, int x, int y, TDragState st, bool& a) { over(s, src, x, y, st, a, true); });
        refusing->OnDragOver = TDragOverEvent::FromFunction(
            [over](TObject* s, TObject* src, int x, int y, TDragState st, bool& a) { over(s, src, x, y, st, a, false); });
        accepting->OnDragDrop = TDragDropEvent::FromFunction([](TObject* self, TObject* src, int x, int y) {
            Log().push_back(static_cast<TComponent*>(self)->Name() + " drop " + static_cast<TComponent*>(src)->Name() +
                            " at " + std::to_string(x) + "," + std::to_string(y));
        });
        // The target is null when the drag ended without a drop, which is logged as "end nil".
        source->OnEndDrag = TEndDragEvent::FromFunction([](TObject*, TObject* target, int, int) {
            Log().push_back(std::string("end ") + (target ? static_cast<TComponent*>(target)->Name() : "nil"));
        });
        form->Show();
        Pump();
    }
    // Picks the drag entries out of the log, which also has mouse and paint notes. A new kind of
    // drag entry needs its text added here, or the tests will not see it.
    Trace DragLog()
    {
        Trace t;
        for (const auto& s : Log())
            if (s.find(" over ") != std::string::npos || s.find(" drop ") != std::string::npos || s.rfind("end", 0) == 0 ||
                s.find(" drag canceled") != std::string::npos)
                t.push_back(s);
        return t;
    }
    TForm* form = nullptr;
    TTraceControl* source = nullptr;
    TTraceControl* accepting = nullptr;
    TTraceLabel* refusing = nullptr;
};

TEST_F(Drag, OverTwoTargetsThenDropOrCancel)
{
    Build();
    struct Case {
        std::string name;
        std::function<void()> finish;
        Trace tail;
    };
    // Each row starts with the mouse over the refusing target in mid-drag and lists what the
    // ending adds. A drop first reports one more move at the place of release, which is why the
    // first row has two moves before the drop. The other three rows end in "source drag canceled"
    // and "end nil", after the target has heard the drag leave.
    const Case cases[] = {
        {"drop on the accepting target",
         [&] {
             Screen().MoveMouse(At(accepting, 10, 12));
             Screen().ButtonUp(At(accepting, 10, 12));
         },
         {"refusing over leave from source", "accepting over enter from source", "accepting over move from source",
          "accepting over move from source", "accepting drop source at 10,12", "end accepting"}},
        {"drop where nothing accepts",
         [&] { Screen().ButtonUp(At(refusing, 10, 10)); },
         {"refusing over move from source", "refusing over leave from source", "source drag canceled", "end nil"}},
        {"escape",
         [&] {
             Screen().MoveMouse(At(accepting, 10, 12));
             Screen().PressKey(VK_ESCAPE);
         },
         {"refusing over leave from source", "accepting over enter from source", "accepting over move from source",
          "accepting over leave from source", "source drag canceled", "end nil"}},
        {"right button",
         [&] { Screen().ButtonDown(At(refusing, 10, 10), quelvo::win::MouseButton::Right); },
         {"refusing over leave from source", "source drag canceled", "end nil"}},
    };
    for (const Case& k : cases) {
        Log().clear();
        Screen().ButtonDown(At(source, 10, 10));
        Pump();
        // Two pixels from the press is still too little to start an automatic drag, so no target
        // may have heard anything yet.
        Screen().MoveMouse(At(source, 12, 12));
        Pump();
        EXPECT_TRUE(DragLog().empty()) << "under the threshold nothing moves yet";
        Screen().MoveMouse(At(accepting, 5, 5));
        Pump();
        EXPECT_EQ(quelvo::win::StandardCursorId(Screen().CurrentCursor()), IDC_ARROW_ID) << "accepted: the drag cursor";
        Screen().MoveMouse(At(refusing, 5, 5));
        Pump();
        EXPECT_EQ(quelvo::win::StandardCursorId(Screen().CurrentCursor()), IDC_NO_ID) << "refused: no drop";
        k.finish();
        Pump();
        // This part is the same for each row: the drag enters and moves over the accepting target,
        // leaves it, then enters and moves over the refusing one.
        Trace expected = {"accepting over enter from source", "accepting over move from source",
                          "accepting over leave from source", "refusing over enter from source",
                          "refusing over move from source"};
        expected.insert(expected.end(), k.tail.begin(), k.tail.end());
        EXPECT_EQ(DragLog(), expected) << k.name;
        EXPECT_FALSE(source->Dragging()) << k.name;
        // Some rows end with a button still held, so both are released away from the three
        // controls. Moving the clock on by 1000 keeps the next press from counting as a double
        // click.
        Screen().ButtonUp(At(form, 380, 180));
        Screen().ButtonUp(At(form, 380, 180), quelvo::win::MouseButton::Right);
        Pump();
        clock_.Advance(1000);
    }
}

// A drag that ends while its end is being told, or whose source goes in
// mid-drag: it ends once, and the target hears it leave.
TEST_F(Drag, ADragEndsOnceAndItsTargetHearsItLeave)
{
    enum Ending { SourceFreed, CancelAtDrop, CancelAtLeave };
    const std::pair<const char*, Ending> endings[] = {
        {"the source freed over the target", SourceFreed},
        {"cancelled by the drop handler", CancelAtDrop},
        {"cancelled by the leave handler at escape", CancelAtLeave}};
    for (const auto& [what, ending] : endings) {
        SCOPED_TRACE(what);
        Build();
        // Build has just set the logging handlers, and this replaces one of them for this round.
        // The handler calls CancelDrag while the drop is being told.
        if (ending == CancelAtDrop)
            accepting->OnDragDrop = TDragDropEvent::FromFunction([](auto&&...) {
                Log().push_back("accepting drop cancels");
                CancelDrag();
            });
        if (ending == CancelAtLeave)
            accepting->OnDragOver = TDragOverEvent::FromFunction([](TObject*, TObject*, int, int, TDragState state, bool& accept) {
                // The drag is accepted in every state, so that the mouse release would lead to a
                // drop if escape did not end the drag first.
                accept = true;
                if (state != dsDragLeave) return;
                Log().push_back("accepting over leave");
                CancelDrag();
            });
        Screen().ButtonDown(At(source, 10, 10));
        Pump();
        // The first move goes past the threshold and enters the target; the second is a plain move
        // over it. The drag is then well under way, which the assertion confirms.
        for (const POINT p : {At(accepting, 5, 5), At(accepting, 6, 6)}) {
            Screen().MoveMouse(p);
            Pump();
        }
        ASSERT_TRUE(DraggingAny());
        // What led up to the ending is dropped, so the expected lists hold just the ending.
        Log().clear();
        // The pointer is emptied as the control is freed. The button is still released afterwards,
        // and that may not bring a drop from a source that is gone.
        if (ending == SourceFreed) std::exchange(source, nullptr)->Free();
        if (ending == CancelAtLeave) Screen().PressKey(VK_ESCAPE);
        Screen().ButtonUp(At(accepting, 6, 6));
        Pump();
        EXPECT_FALSE(DraggingAny());
        // Cancelling from within the drop does not undo it: the end is told once, with the target,
        // and no cancel is reported. Cancelling from the leave handler gives one cancel and one
        // "end nil", not two. A freed source gets no end event, but the target still hears the
        // leave.
        const Trace expected =
            ending == SourceFreed    ? Trace{"accepting over leave from source"}
            : ending == CancelAtDrop ? Trace{"accepting over move from source", "accepting drop cancels", "end accepting"}
                                     : Trace{"accepting over leave", "source drag canceled", "end nil"};
        EXPECT_EQ(DragLog(), expected);
        std::exchange(form, nullptr)->Free();
        clock_.Advance(1000);
    }
}

}  // namespace

namespace {

class Streaming : public VisualTest {};

TEST_F(Streaming, FormResourcesNestControlsAndMenuItems)
{
    // The reader makes controls from the class names in the text, so the two classes defined for
    // the tests have to be registered before it runs.
    RegisterClasses({TTraceControl::StaticClass(), TTraceLabel::StaticClass()});
    TForm* form = NewForm();
    const char* text = R"(Form1 : TForm {
  Width = 250;
  BorderStyle = bsDialog;
  BorderIcons = [biSystemMenu];
  Position = poScreenCenter;
  Scaled = False;
  PixelsPerInch = 120;
  TextHeight = 13;
  ClientHeight = 150;
  Font.Name = "Serif";
  Font.Height = -13;
  Font.Style = [fsBold];
  Constraints.MinWidth = 200;
  Panel : TTraceControl {
    Align = alTop;
    Anchors = [akLeft, akTop, akRight];
    PopupMenu = Menu;
    Left = 5;
    Top = 6;
    Width = 100;
    Height = 50;
    Inner : TTraceLabel {
      Left = 1;
      Width = 20;
      Height = 10;
      Caption = "inner";
    }
  }
  Menu : TPopupMenu {
    Open : TMenuItem {
      Caption = "&Open";
      Sub : TMenuItem {
        Caption = "Sub";
      }
    }
  }
  Tick : TTimer {
    Interval = 250;
  }
})";
    // The text has PopupMenu = Menu before the menu itself and gives the panel a width of 100
    // along with alTop. The checks below show both settled once everything has been read.
    ReadFormResource(form, text, "stream.form");
    // The width stays as written: with Scaled = False, the PixelsPerInch of 120 does not change
    // it.
    EXPECT_EQ(form->Width(), 250);
    EXPECT_EQ(form->BorderStyle(), bsDialog);
    EXPECT_EQ(form->BorderIcons(), TBorderIcons{biSystemMenu});
    EXPECT_EQ(form->Position(), poScreenCenter);
    EXPECT_FALSE(form->Scaled());
    EXPECT_EQ(form->ClientHeight(), 150);
    EXPECT_EQ(form->Font()->Name(), "Serif");
    EXPECT_EQ(form->Font()->Style(), TFontStyles{fsBold});
    EXPECT_EQ(form->Constraints()->MinWidth(), 200);
    auto* panel = As<TTraceControl>(FindControlByName(form, "Panel"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->Parent(), form);
    EXPECT_EQ(panel->Align(), alTop);
    EXPECT_EQ(panel->Width(), form->ClientWidth()) << "aligned after loading";
    EXPECT_EQ(panel->Font()->Name(), "Serif") << "the parent's font reached it";
    EXPECT_EQ(panel->PopupMenu(), form->FindComponent("Menu")) << "a reference resolved after loading";
    TControl* inner = FindControlByName(form, "Inner");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->Parent(), panel);
    EXPECT_EQ(inner->Caption(), "inner");
    auto* menu = As<TPopupMenu>(form->FindComponent("Menu"));
    ASSERT_NE(menu, nullptr);
    // Menu items are nested in one another and not in a control, so they are checked through the
    // menu's own item tree: one item at the top with one below it.
    ASSERT_EQ(menu->Items()->Count(), 1);
    EXPECT_EQ(menu->Items()->Items(0)->Caption(), "&Open");
    ASSERT_EQ(menu->Items()->Items(0)->Count(), 1);
    EXPECT_EQ(As<TTimer>(form->FindComponent("Tick"))->Interval(), 250u);
    // The form is written back as text and searched for parts of each kind: nested objects, an
    // enumerated value, a reference and a set.
    const std::string written = WriteFormResource(form);
    for (const char* part : {"Inner : TTraceLabel", "Sub : TMenuItem", "Tick : TTimer", "BorderStyle = bsDialog",
                              "Align = alTop", "PopupMenu = Menu", "Style = [fsBold]"})
        EXPECT_NE(written.find(part), std::string::npos) << part << "\n" << written;
    // The test seams reach controls by name.
    form->Show();
    Pump();
    Log().clear();
    // The control is named "Panel" in the form, so finding it as "panel" shows that case does not
    // matter here. An unknown name raises EComponentError.
    ClickControl(form, "panel");
    EXPECT_NE(std::find(Log().begin(), Log().end(), "Panel click"), Log().end());
    Log().clear();
    TypeIntoControl(form, "Panel", "ok");
    EXPECT_NE(std::find(Log().begin(), Log().end(), "Panel char k"), Log().end());
    EXPECT_THROW(ClickControl(form, "Nothing"), EComponentError);
}

}  // namespace

namespace {

// One square image of one colour.
ObjectPtr<TDragImageList> SolidDragImages(int size, std::uint32_t argb)
{
    // Returned in an ObjectPtr, so the caller owns the list and must keep it as long as a drag
    // object or control points to it.
    ObjectPtr<TDragImageList> images(CreateObject<TDragImageList>(nullptr));
    images->SetSize(size, size);
    gfx::Picture picture;
    picture.width = picture.height = size;
    // One value for each pixel, so the count must be size times size; a size of 8 takes 64. The
    // argb value has its alpha in the top byte.
    picture.pixels.assign(static_cast<std::size_t>(size * size), argb);
    images->AddPixels(picture);
    return images;
}

class TImageDragObject : public TDragControlObject {
public:
    // Points to a list owned by the test; this object does not free it.
    TDragImageList* images = nullptr;
    TDragImageList* GetDragImages() override { return images; }
};

TEST_F(Drag, CancellingFromTheStartHandlerRefusesTheDrag)
{
    Build();
    // Cancels while the drag is still being set up. BeginDrag must then return with no drag
    // running and no control holding the mouse capture.
    source->OnStartDrag = TStartDragEvent::FromFunction([](TObject*, TDragObject*&) { CancelDrag(); });
    source->BeginDrag(true);
    EXPECT_FALSE(DraggingAny());
    EXPECT_FALSE(source->Dragging());
    EXPECT_EQ(GetCaptureControl(), nullptr);
    source->OnStartDrag = nullptr;
    // After the handler is taken off, a drag starts normally, so the cancelled one left nothing
    // behind that would block it. The test then cancels this one as well.
    source->BeginDrag(false);
    EXPECT_TRUE(source->Dragging()) << "the next drag starts as usual";
    CancelDrag();
    Pump();
}

TEST_F(Drag, TheDragImageFollowsTheMouseInATopmostDisabledWindow)
{
    Build();
    ObjectPtr<TDragImageList> images = SolidDragImages(8, 0xFFFF0000u);
    // Picks image 0 with the point 2,3 of the image held at the mouse. That is why the window is
    // expected 2 to the left of the mouse and 3 above it.
    images->SetDragImage(0, 2, 3);
    ObjectPtr<TImageDragObject> object;
    // Replaces the drag object that would be made by default. The test keeps ownership through
    // object, and the drag gets only a plain pointer.
    source->OnStartDrag = TStartDragEvent::FromFunction([&](TObject*, TDragObject*& made) {
        object.reset(CreateObject<TImageDragObject>(static_cast<TControl*>(source)));
        object->images = images.get();
        made = object.get();
    });
    Screen().ButtonDown(At(source, 10, 10));
    Pump();
    // Pressing the button alone shows no image; it appears once the mouse has moved far enough to
    // start the drag.
    EXPECT_FALSE(images->Dragging());
    const POINT p = At(accepting, 20, 20);
    Screen().MoveMouse(p);
    Pump();
    ASSERT_TRUE(images->Dragging());
    HWND w = images->DragWindow();
    EXPECT_TRUE(GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_TRUE(GetWindowLongA(w, GWL_STYLE) & WS_DISABLED);
    RECT r{};
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, p.x - 2);
    EXPECT_EQ(r.top, p.y - 3);
    // The mouse is at 2,3 within the 8 by 8 image, so the pixel under it is the image's red.
    EXPECT_EQ(Screen().ScreenPixel(p.x, p.y), 0xFF0000u);
    EXPECT_EQ(GetActiveWindow(), form->Handle()) << "the image never takes the activation";
    Screen().ButtonUp(p);
    Pump();
    EXPECT_FALSE(images->Dragging());
    // The end of the drag destroys the window and does not merely hide it.
    EXPECT_FALSE(IsWindow(w));
    EXPECT_NE(std::find(Log().begin(), Log().end(), "end accepting"), Log().end());
}

class TImageSource : public TTraceControl {
public:
    // Lets the control itself supply the images. Its list belongs to the test, as with the drag
    // object above.
    TDragImageList* images = nullptr;
    TDragImageList* GetDragImages() override { return images; }
};

TEST_F(Drag, TheControlsOwnDragImageShowsAndStepsAsideWhileTheSourceRepaints)
{
    Build();
    ObjectPtr<TDragImageList> images = SolidDragImages(6, 0xFF00FF00u);
    auto* own = Add<TImageSource>(form, "own", 0, 100, 50, 50);
    own->SetDragMode(dmAutomatic);
    // No start handler is set here, so the drag object is the default one, and the images can only
    // come from the control.
    own->images = images.get();
    Pump();
    Screen().ButtonDown(At(own, 10, 10));
    Pump();
    const POINT p = At(accepting, 20, 20);
    Screen().MoveMouse(p);
    Pump();
    ASSERT_TRUE(images->Dragging()) << "the default drag object asks the control for its images";
    HWND w = images->DragWindow();
    // One pixel right of and below the mouse is inside the 6 by 6 image, so it shows green while
    // the image is visible and something else while it is hidden.
    EXPECT_EQ(Screen().ScreenPixel(p.x + 1, p.y + 1), 0x00FF00u);
    // Hiding keeps the window and the drag alive, so ShowDragImage can bring the same window back.
    CurrentDragObject()->HideDragImage();
    EXPECT_FALSE(IsWindowVisible(w));
    EXPECT_NE(Screen().ScreenPixel(p.x + 1, p.y + 1), 0x00FF00u);
    CurrentDragObject()->ShowDragImage();
    EXPECT_TRUE(IsWindowVisible(w));
    EXPECT_EQ(GetActiveWindow(), form->Handle());
    Screen().ButtonUp(p);
    Pump();
    EXPECT_FALSE(images->Dragging());
}

}  // namespace

namespace {

TEST_F(Forms, PopupTracksTheRealMenuAndClicksAfterItCloses)
{
    TForm* form = NewForm();
    form->Show();
    Pump();
    auto* menu = CreateObject<TPopupMenu>(form);
    // Starts as true, so the last check passes only if a click really ran and found no menu window
    // open.
    bool menuOpenDuringClick = true;
    for (const char* caption : {"&First", "-", "&Second"}) {
        auto* item = CreateObject<TMenuItem>(form);
        item->SetCaption(caption);
        item->OnClick = TNotifyEvent::FromFunction([&, caption](TObject*) {
            Log().push_back(std::string("clicked ") + caption);
            // "#32768" is the class name Windows gives to the windows of popup menus. Finding a
            // visible one would mean that the menu was still open during the click.
            menuOpenDuringClick = FindWindowA("#32768", nullptr) != nullptr && IsWindowVisible(FindWindowA("#32768", nullptr));
        });
        menu->Items()->Add(item);
    }
    menu->OnClose = TNotifyEvent::FromFunction([](TObject*) { Log().push_back("closed"); });
    struct Case {
        std::vector<int> keys;
        Trace expected;
    };
    // Escape closes the menu without a click. The letter S picks "&Second", and there "closed" has
    // to come before the click.
    const Case cases[] = {
        {{VK_ESCAPE}, {"closed"}},
        {{'S'}, {"closed", "clicked &Second"}},
    };
    for (const Case& k : cases) {
        Log().clear();
        // The keys are queued before the menu opens, because Popup does not return until the menu
        // is closed. Letters are typed in lower case: 'S' is 83, and 83 + 32 = 115 is 's'.
        for (int vk : k.keys) {
            if (vk >= 'A' && vk <= 'Z') Screen().TypeText(std::string(1, static_cast<char>(vk + 32)));
            else Screen().PressKey(vk);
        }
        menu->Popup(50, 50);
        Pump();
        EXPECT_EQ(Log(), k.expected);
    }
    EXPECT_FALSE(menuOpenDuringClick);
}

}  // namespace

namespace {

TEST_F(Forms, OwnerDrawnMenuItemsAreMeasuredAndDrawn)
{
    TForm* form = NewForm();
    form->Show();
    Pump();
    auto* images = CreateObject<TImageList>(form);
    images->SetSize(12, 12);
    gfx::Picture green;
    green.width = green.height = 12;
    // 144 is 12 times 12, one opaque green value for each pixel of the image.
    green.pixels.assign(144, 0xFF00FF00u);
    images->AddPixels(green);
    auto* menu = CreateObject<TPopupMenu>(form);
    menu->SetImages(images);
    auto* custom = CreateObject<TMenuItem>(form);
    custom->SetCaption("Custom");
    custom->OnMeasureItem = TMenuMeasureItemEvent::FromFunction([](TObject*, TCanvas*, int& w, int& h) {
        Log().push_back("measure custom");
        w = 120;
        h = 30;
    });
    // Besides painting, the handler presses Escape. Popup waits for the menu to close, so the
    // first drawing is what ends it.
    custom->OnDrawItem = TMenuDrawItemEvent::FromFunction([this](TObject*, TCanvas* canvas, RECT r, bool) {
        Log().push_back("draw custom " + std::to_string(r.bottom - r.top));
        canvas->Brush()->SetColor(clRed);
        canvas->FillRect(r);
        Screen().PressKey(VK_ESCAPE);
    });
    auto* plain = CreateObject<TMenuItem>(form);
    plain->SetCaption("&Plain");
    plain->SetImageIndex(0);
    menu->Items()->Add(custom);
    menu->Items()->Add(plain);
    int plainWidth = 0, plainHeight = 0;
    {
        // Measures the plain item directly, with a memory device context in place of a menu's. The
        // handle is taken off the canvas before the context is deleted, so the canvas is not left
        // holding a dead one.
        TCanvas canvas;
        HDC dc = CreateCompatibleDC(nullptr);
        canvas.SetHandle(dc);
        plain->MeasureItem(&canvas, plainWidth, plainHeight);
        canvas.SetHandle(nullptr);
        DeleteDC(dc);
    }
    EXPECT_GE(plainHeight, 16) << "room for the 12-pixel image";
    EXPECT_GT(plainWidth, 12 + 8);
    Log().clear();
    menu->Popup(40, 40);
    Pump();
    // Drawing may happen more than once, so just the first two entries are fixed: the item is
    // measured first and then drawn 30 high, the height its measure handler asked for.
    ASSERT_GE(Log().size(), 2u);
    EXPECT_EQ(Log()[0], "measure custom");
    EXPECT_EQ(Log()[1], "draw custom 30");
}

}  // namespace

// A closing window whose OnDestroy raises, freed from its owning pointer,
// shows the failure as the message loop shows one, and every control still
// goes with it.
TEST_F(Forms, AFormWhoseOnDestroyRaisesWhileItIsFreedShowsTheFailureAndGoesWhole)
{
    // The pointer owns the form, so resetting it below frees the form outside any message loop.
    ObjectPtr<TForm> form(NewForm());
    auto* first = Add<TTraceControl>(form.get(), "First", 10, 10, 50, 20);
    auto* second = Add<TTraceControl>(form.get(), "Second", 10, 40, 50, 20);
    form->Show();
    Pump();
    // The second control holds the focus when the form is freed, so the window goes down with a
    // focused child in it.
    second->SetFocus();
    Pump();
    form->OnDestroy = TNotifyEvent::FromFunction([](TObject*) { throw Exception("destroy failed"); });
    auto firstAlive = first->AliveToken();
    auto secondAlive = second->AliveToken();
    const int forms = hostlib::Screen->FormCount();
    // Emptied so that the boxes counted below come from the freeing alone.
    boxes.clear();
    form.reset();
    std::vector<std::string> texts;
    for (const Box& b : boxes) texts.push_back(b.text);
    // The error appears exactly once and does not leave reset(). The controls and the form's place
    // in the screen's list must be gone as if the handler had not raised.
    EXPECT_EQ(texts, (std::vector<std::string>{"destroy failed."}));
    EXPECT_FALSE(*firstAlive);
    EXPECT_FALSE(*secondAlive);
    EXPECT_EQ(hostlib::Screen->FormCount(), forms - 1);
    Pump();
}
