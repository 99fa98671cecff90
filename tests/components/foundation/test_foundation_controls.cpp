// The custom control base on the headless display: guarded messages, mouse
// and focus, context menus, the control's scroll bars and auto-scroll, the
// library's drag and drop, drag detection, mouse tracking and the desktop
// helpers.
#include "components/cxLibrary.h"
#include "tests/platform/hostlib/visual/visual_fixture.h"

#include <algorithm>
#include <utility>

#include "components/foundation/cxControls.h"
#include "components/foundation/dxUxTheme.h"
#include "platform/windows/winuser.h"
#include "tests/components/foundation/foundation_modal_script.h"

using namespace hostlib;
using namespace visualtest;

namespace {

// The whole entry has to match, so a search for "leave control" does not find an entry that merely
// starts or ends that way.
bool Logged(const std::string& what) { return std::find(Log().begin(), Log().end(), what) != Log().end(); }

// Counts whole entries too. A logged scroll call is one entry, so the result for "scroll v1" is
// the number of such calls since the log was last cleared.
int Count(const std::string& what) { return static_cast<int>(std::count(Log().begin(), Log().end(), what)); }

// Draws a 2-pixel red border; everything else is the base's.
class TRingPainter : public TcxCustomLookAndFeelPainter {
public:
    // Has to agree with the thickness passed to FrameRect below: the control keeps this many
    // pixels free at each edge, and a thinner ring would leave a gap that the pixel checks at
    // offsets 1 and 2 would hit.
    int BorderSize() const override { return 2; }
    void DrawBorder(TcxCanvas* canvas, const RECT& r) const override { canvas->FrameRect(r, clRed, 2); }
};
// Controls get the address of this object, so it lives at namespace scope and outlasts the form of
// each test.
const TRingPainter kRingPainter;

// The public fields are switches that the overrides below hand back to the base class, so a test
// changes the control's behaviour by setting a field instead of deriving a new class. The
// notifications go to the shared log, where their number and order can be checked.
class TTestControl : public TcxControl {
public:
    static TClass StaticClass() { return DefineClass<TTestControl, TcxControl>("TTestControl"); }
    TClass ClassType() const override { return StaticClass(); }

    bool focusable = true;
    // Off by default, so that a plain press in the other tests does not start the library's own
    // drag and drop. The DragAndDrop fixture turns it on.
    bool startDragAndDrop = false;
    // Turns down a drag at its very start, after OnStartDrag has been raised; the automatic drag
    // test relies on that order.
    bool refuseDrag = false;
    using TcxControl::SetExplicitBounds;
    TcxMouseWheelScrollingKind wheelKind = mwskNone;
    // Starts at a point that the tested click cannot give, so a control that was not told of the
    // press at all fails the comparison as well.
    POINT afterDown{-99, -99};

    bool MayFocus() override { return focusable; }
    bool StartDragAndDrop(const POINT&) override { return startDragAndDrop; }
    bool StartDrag(TDragObject*) override { return !refuseDrag; }
    TcxMouseWheelScrollingKind GetMouseWheelScrollingKind() override { return wheelKind; }
    // Writes one entry per call: the letter of the bar, then the numeric scroll code, for example
    // "scroll v1" for one line down and "scroll h0" for one line left. The position argument is
    // left as it came.
    void Scroll(TScrollBarKind kind, TScrollCode code, int&) override
    {
        Log().push_back(std::string("scroll ") + (kind == sbVertical ? "v" : "h") + std::to_string(code));
    }
    // The point is stored before the base class runs, and no member is used after that call.
    void AfterMouseDown(TMouseButton button, int x, int y) override
    {
        afterDown = POINT{x, y};
        TcxControl::AfterMouseDown(button, x, y);
    }
    // The entry tells a cancelled operation from one that finished: the drag tests expect it after
    // a lost capture and expect it to be missing after a normal drop.
    void DoCancelMode() override
    {
        Log().push_back("cancel mode");
        TcxControl::DoCancelMode();
    }
    // The entry carries the name of the control that was entered, which is the name given to Add,
    // so tests look for texts such as "leave control".
    void MouseEnter(TControl* c) override
    {
        Log().push_back("enter " + c->Name());
        TcxControl::MouseEnter(c);
    }
    void MouseLeave(TControl* c) override
    {
        Log().push_back("leave " + c->Name());
        TcxControl::MouseLeave(c);
    }

protected:
    // The blue goes on last and covers whatever the base drew in the client area. The pixel checks
    // depend on it: 0x0000FF on the display means the control's own content, and a different
    // colour there means a border, a bar or a window on top.
    void Paint() override
    {
        TcxControl::Paint();
        Canvas()->Brush()->SetColor(clBlue);
        Canvas()->FillRect(ClientRect());
    }
};

// Logs each stage of a library drag before passing it on, so a test can compare the complete
// sequence with the expected one.
class TRecordingDragAndDrop : public TcxDragAndDropObject {
public:
    // Static because the library creates the object through a class function and the tests hold no
    // instance to set it on. The value survives from one test to the next, so tests that use this
    // class set it before they press the button.
    static inline bool immediate = false;
    bool GetImmediateStart() override { return immediate; }

protected:
    void BeginDragAndDrop() override
    {
        Log().push_back("dnd begin");
        TcxDragAndDropObject::BeginDragAndDrop();
    }
    void DragAndDrop(const POINT& p, bool& accepted) override
    {
        // The verdict depends on the position alone and is set before the base call, so the base
        // sees it. FromPressToEnd uses a point 40 pixels right of its press as the refused one and
        // a point 120 pixels right as the accepted one.
        accepted = p.x >= 100;
        Log().push_back(std::string("dnd move ") + (accepted ? "accepted" : "refused"));
        TcxDragAndDropObject::DragAndDrop(p, accepted);
    }
    void EndDragAndDrop(bool accepted) override
    {
        Log().push_back(std::string("dnd end ") + (accepted ? "accepted" : "refused"));
        TcxDragAndDropObject::EndDragAndDrop(accepted);
    }
    void AfterDragAndDrop(bool) override { Log().push_back("dnd after"); }
};

// Gives each test a shown form with one control and an initialised library. The control covers 10
// to 210 across and 10 to 110 down in the form, and the tests choose their inside and outside
// points from these numbers.
class Controls : public VisualTest {
protected:
    void SetUp() override
    {
        VisualTest::SetUp();
        // The library is started after the base fixture and before the first control is made, and
        // TearDown undoes these steps in the reverse order.
        cxLibraryInitialize();
        // Fixes the distance that the drag tests count on: 3 pixels from the press is still a
        // click, 5 is already a drag.
        Mouse->SetDragThreshold(5);
        form = NewForm(400, 300);
        control = Add<TTestControl>(form, "control", 10, 10, 200, 100);
        form->Show();
        Pump();
        // Cleared last, so entries written while the form was being shown do not count in the
        // tests.
        Log().clear();
    }
    void TearDown() override
    {
        // Every look and feel goes before the unit that keeps their root.
        form->Free();
        form = nullptr;
        control = nullptr;
        cxLibraryFinalize();
        VisualTest::TearDown();
    }
    TForm* form = nullptr;
    TTestControl* control = nullptr;
};

TEST_F(Controls, ConstructionDefaults)
{
    EXPECT_EQ(control->BorderStyle(), cxcbsNone);
    EXPECT_EQ(control->ScrollBars(), ssBoth);
    EXPECT_TRUE(control->Keys().Empty());
    EXPECT_TRUE(control->TabStop()) << "from MayFocus";
    EXPECT_TRUE(control->ParentBackground());
    EXPECT_TRUE(control->FocusOnMouseClick());
    EXPECT_FALSE(control->HScrollBarVisible());
    EXPECT_FALSE(control->VScrollBarVisible());
    EXPECT_EQ(control->DragAndDropState(), ddsNone);
    EXPECT_NE(control->LookAndFeel(), nullptr);
    EXPECT_EQ(control->ActiveCanvas(), control->Canvas());
    // Made without an owner or a parent, so it has no window to draw on. Nothing else would free
    // it, hence the explicit Free at the end.
    auto* loose = CreateObject<TTestControl>(nullptr);
    loose->focusable = false;
    EXPECT_NE(loose->ActiveCanvas(), loose->Canvas()) << "a screen canvas until a window exists";
    loose->Free();
}

TEST_F(Controls, AHandlerThatFreesTheControlStopsEverythingAfterIt)
{
    control->OnMouseDown = TMouseEvent::FromFunction([&](TObject*, TMouseButton, TShiftState, int, int) {
        // The handler lives in the control: nothing of it is touched after the free.
        TTestControl* doomed = control;
        // The member is cleared through a local copy before the free, because Free destroys this
        // closure and with it the way back to the fixture.
        control = nullptr;
        doomed->Free();
    });
    // A click is a press and a release. The press frees the control, so the release and whatever
    // the base does after the handler have to cope with a control that is gone.
    Screen().Click(At(form, 50, 50));
    Pump();
    EXPECT_EQ(control, nullptr);
    EXPECT_EQ(form->ControlCount(), 0);
}

TEST_F(Controls, AnAutomaticDragWaitsForTheLibrarysDetection)
{
    control->SetDragMode(dmAutomatic);
    // Counts OnStartDrag, which comes before the control's own StartDrag is asked. That is why the
    // refused drag further down still raises the count to 2.
    int starts = 0;
    control->OnStartDrag = TStartDragEvent::FromFunction([&](TObject*, TDragObject*&) { ++starts; });
    const POINT p = At(control, 20, 20);
    Screen().ButtonDown(p);
    Screen().ButtonUp(p);
    Pump();
    EXPECT_EQ(starts, 0) << "a press without moving drags nothing";
    EXPECT_FALSE(DraggingAny());

    Advance(1000);  // no double click
    Screen().ButtonDown(p);
    // The first move, 10 pixels, passes the threshold of 5 and lets the drag begin. The second
    // gives the running drag a move of its own, at 170 of the control's 200 pixels and so still
    // over it.
    Screen().MoveMouse(POINT{p.x + 10, p.y});
    Screen().MoveMouse(POINT{p.x + 150, p.y});
    Pump();
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(DraggingAny());
    EXPECT_TRUE(dynamic_cast<TcxDragControlObject*>(CurrentDragObject())) << "the library's drag object";
    Screen().ButtonUp(POINT{p.x + 150, p.y});
    Pump();
    EXPECT_FALSE(DraggingAny());

    // A drag the control refuses when it starts never begins.
    control->refuseDrag = true;
    Advance(1000);
    Screen().ButtonDown(p);
    Screen().MoveMouse(POINT{p.x + 10, p.y});
    Screen().MoveMouse(POINT{p.x + 150, p.y});
    Pump();
    EXPECT_EQ(starts, 2);
    EXPECT_FALSE(DraggingAny());
    // A refused drag must also give up the capture taken while waiting for the threshold, or later
    // mouse input would keep going to this control.
    EXPECT_NE(GetCapture(), control->Handle()) << "nothing holds the mouse for a refused drag";
    Screen().ButtonUp(POINT{p.x + 150, p.y});
    Pump();
}

// The library's drag object, counted: a drag must end with none left.
class TCountedDragObject : public TcxDragControlObject {
public:
    // Construction and destruction keep the balance, so live is the number of drag objects that
    // exist at the moment.
    TCountedDragObject() { ++live; }
    ~TCountedDragObject() override { --live; }
    static inline int live = 0;
};

// Makes the library's automatic drag create the counted object. The class is handed over as a
// creating function, so the library needs to know nothing of the derived type.
class TCountedDragControl : public TTestControl {
public:
    TcxDragControlObjectClass GetDragObjectClass() override
    {
        return [](TControl* c) -> TcxDragControlObject* { return CreateObject<TCountedDragObject>(c); };
    }
};

// A control dragging within itself, freed by its own drag handler at each
// step: the drag ends there, its drag object goes with it, and nothing of
// the drag reaches the control afterwards.
TEST_F(Controls, AControlFreedByItsDragHandlerEndsTheDragAndFreesTheDragObject)
{
    // The point in the drag at which the handler frees its control. Each value needs a drag of its
    // own, since the control is gone afterwards.
    enum Stage { Enter, Move, Drop, End };
    const std::pair<const char*, Stage> stages[] = {
        {"OnDragOver entering", Enter}, {"OnDragOver moving", Move}, {"OnDragDrop", Drop}, {"OnEndDrag", End}};
    for (const auto& [what, stage] : stages) {
        SCOPED_TRACE(what);
        auto* source = Add<TCountedDragControl>(form, "source", 10, 120, 200, 100);
        source->SetDragMode(dmAutomatic);
        Pump();
        bool ran = false;
        // Clears the pointer before the free, so a null source tells the rest of the test that the
        // control is gone. The flag is set first and shows that the handler ran at all; without it
        // a drag that never started would look like a clean end.
        const auto freeing = [&source, &ran] {
            ran = true;
            std::exchange(source, nullptr)->Free();
        };
        source->OnDragOver = TDragOverEvent::FromFunction([&, stage](TObject*, TObject*, int, int, TDragState state, bool& accept) {
            // The answer is written before the control may be freed. Freeing destroys the closure
            // that is running, so freeing() has to stay the last thing the handler does.
            accept = true;
            if ((stage == Enter && state == dsDragEnter) || (stage == Move && state == dsDragMove)) freeing();
        });
        if (stage == Drop) source->OnDragDrop = TDragDropEvent::FromFunction([&](auto&&...) { freeing(); });
        if (stage == End) source->OnEndDrag = TEndDragEvent::FromFunction([&](auto&&...) { freeing(); });
        const POINT p = At(source, 20, 20);
        // Lets the double-click time pass; otherwise this press and the one of the previous stage
        // could count as a double click.
        Advance(1000);
        Screen().ButtonDown(p);
        Screen().MoveMouse(POINT{p.x + 10, p.y});
        // The first move starts the drag and enters the control. A second one inside it is needed
        // for the dsDragMove state that the Move stage waits for.
        Screen().MoveMouse(POINT{p.x + 20, p.y + 2});
        Pump();
        // The release brings the drop and then the end of the drag. In the Enter and Move stages
        // the control is already gone by now, and the release must find nothing left to finish.
        Screen().ButtonUp(POINT{p.x + 20, p.y + 2});
        Pump();
        EXPECT_TRUE(ran) << "the handler ran";
        EXPECT_EQ(source, nullptr);
        EXPECT_FALSE(DraggingAny());
        EXPECT_EQ(GetDragObject(), nullptr);
        EXPECT_EQ(TCountedDragObject::live, 0) << "the drag object left behind";
        // Reached with a control only when the handler failed to run. Freeing it and resetting the
        // counter keeps one failed stage from spoiling the next.
        if (source) source->Free();
        TCountedDragObject::live = 0;
    }
}

// A plain control's drag, made and freed by the platform, passing over the
// library's control: the library names it only while it runs, so nothing is
// left pointing at it once it is freed.
TEST_F(Controls, ADragFromAPlainControlIsTheCurrentDragObjectOnlyWhileItRuns)
{
    // Three ways for the drag to finish. In the last one the target disappears while the mouse
    // button is still down.
    enum Ending { Drop, Escape, TargetFreedThenDrop };
    const std::pair<const char*, Ending> endings[] = {
        {"dropped on the control", Drop}, {"cancelled over it", Escape}, {"the control freed under it", TargetFreedThenDrop}};
    for (const auto& [what, ending] : endings) {
        SCOPED_TRACE(what);
        auto* source = Add<TCustomControl>(form, "plain", 250, 120, 100, 100);
        source->SetDragMode(dmAutomatic);
        auto* target = Add<TTestControl>(form, "target", 10, 120, 200, 100);
        Pump();
        TDragObject* seen = nullptr;
        target->OnDragOver = TDragOverEvent::FromFunction([&](TObject*, TObject*, int, int, TDragState state, bool& accept) {
            accept = true;
            // Taken during a move over the target, the moment at which the library has to know a
            // drag object that it did not create itself.
            if (state == dsDragMove) seen = GetDragObject();
        });
        const POINT from = At(source, 20, 20);
        const POINT over = At(target, 50, 50);
        Advance(1000);
        Screen().ButtonDown(from);
        Screen().MoveMouse(POINT{from.x + 10, from.y});
        Screen().MoveMouse(over);
        // The move before this one only enters the target. This one, 2 pixels further on, arrives
        // as dsDragMove and fills in seen.
        Screen().MoveMouse(POINT{over.x + 2, over.y});
        Pump();
        // Stops the test here if no drag is running, since the checks after the ending would then
        // pass without proving anything.
        ASSERT_TRUE(DraggingAny());
        EXPECT_EQ(seen, CurrentDragObject()) << "the platform's drag object, while over the control";
        if (ending == Escape) Screen().PressKey(VK_ESCAPE);
        if (ending == TargetFreedThenDrop) std::exchange(target, nullptr)->Free();
        // Sent in all three cases. After Escape the drag is already over, and the release must not
        // bring it back or drop anything.
        Screen().ButtonUp(POINT{over.x + 2, over.y});
        Pump();
        EXPECT_FALSE(DraggingAny());
        EXPECT_EQ(GetDragObject(), nullptr) << "no drag object once the drag ended";
        // Null in the case where the target was freed under the drag, so it is not freed twice.
        if (target) target->Free();
        source->Free();
    }
}

// The library's drag detection runs the mouse's messages itself; the move
// that decides on a drag may reach a handler that frees the control.
TEST_F(Controls, ADragDetectedAfterAMoveHandlerFreedTheControlIsNotBegun)
{
    control->SetDragMode(dmAutomatic);
    bool freed = false;
    control->OnMouseMove = TMouseMoveEvent::FromFunction([&](TObject*, TShiftState, int, int) {
        // Reads a local of the test by reference, not the control. It lets the free happen once,
        // however many moves are delivered.
        if (freed) return;
        freed = true;
        std::exchange(control, nullptr)->Free();
    });
    const POINT p = At(control, 20, 20);
    Advance(1000);
    Screen().ButtonDown(p);
    // A single jump of 40 pixels, so the move that passes the threshold of 5 is the same one whose
    // handler frees the control.
    Screen().MoveMouse(POINT{p.x + 40, p.y});
    Pump();
    EXPECT_TRUE(freed);
    EXPECT_FALSE(DraggingAny());
    Screen().ButtonUp(POINT{p.x + 40, p.y});
    Pump();
}

TEST_F(Controls, AnExplicitBoundsRectangleReplacesTheClientRectangle)
{
    // Turns a rectangle into text, so one comparison covers all four sides and a failure prints
    // both rectangles.
    const auto text = [](const RECT& r) {
        return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
               std::to_string(r.bottom);
    };
    control->SetBorderStyle(cxcbsDefault);
    // Without scroll bars the border is the one thing that makes the client bounds smaller than
    // the bounds, which the check with b relies on.
    control->SetScrollBars(ssNone);
    Pump();
    const std::string client = text(control->ClientRect());
    EXPECT_EQ(text(control->GetBounds()), client);
    const int b = control->GetBorderSize();
    control->SetExplicitBounds(RECT{10, 8, 60, 48});
    EXPECT_EQ(text(control->GetBounds()), "10,8,60,48");
    // With a border of 1, for instance, 10,8,60,48 shrinks to 11,9,59,47: the border is taken off
    // the explicit rectangle and not off the window.
    EXPECT_EQ(text(control->GetClientBounds()), text(RECT{10 + b, 8 + b, 60 - b, 48 - b})) << "the border inside it";
    control->SetExplicitBounds(RECT{});
    EXPECT_EQ(text(control->GetBounds()), client) << "an empty rectangle goes back to the client rectangle";
}

TEST_F(Controls, AControlWiderThan16BitsTakesThePointFromTheCursor)
{
    // The control starts 34000 pixels left of the form, so a click at 300 in the form is 34300 in
    // the control. A mouse message carries signed 16-bit coordinates, where 34300 would read as
    // -31236, so the position has to come from the cursor.
    control->SetBounds(-34000, 10, 40000, 100);
    Pump();
    const POINT screen = At(form, 300, 50);
    Screen().Click(screen);
    Pump();
    const POINT expected = control->ScreenToClient(screen);
    // Checks the test itself: if the point fitted into 16 bits, the comparisons below would prove
    // nothing.
    EXPECT_GT(expected.x, 32767);
    EXPECT_EQ(control->afterDown.x, expected.x);
    EXPECT_EQ(control->afterDown.y, expected.y);
}

TEST_F(Controls, DialogCodeFollowsKeys)
{
    struct Case {
        TcxKeys keys;
        LRESULT code;
    };
    // The codes are the platform's bits added up: arrows 1, tab 2, all keys 4 and characters 0x80.
    // Arrows with characters give 0x81, and all four together give 0x87. No keys at all must give
    // 0 and not some default.
    const Case cases[] = {{{}, 0}, {{kArrows, kChars}, 0x81}, {{kAll}, 4}, {{kTab}, 2}, {{kAll, kArrows, kChars, kTab}, 0x87}};
    for (const Case& c : cases) {
        control->SetKeys(c.keys);
        EXPECT_EQ(SendMessageA(control->Handle(), WM_GETDLGCODE, 0, 0), c.code);
    }
}

// Adds a menu whose opening is intercepted, so the tests can check where it would appear without a
// menu loop running.
class ContextMenus : public Controls {
protected:
    void SetUp() override
    {
        Controls::SetUp();
        menu = CreateObject<TPopupMenu>(form);
        auto* item = CreateObject<TMenuItem>(form);
        item->SetCaption("Item");
        item->SetShortCut(scCtrl | 'K');
        menu->Items()->Add(item);
        // Takes the place of showing the menu: it notes the screen point and returns null, as if
        // no item had been chosen. The size of shown is therefore the number of times a menu was
        // opened.
        TPopupMenu::SetTracker([this](TPopupMenu*, int x, int y) {
            shown.push_back(POINT{x, y});
            return nullptr;
        });
    }
    TPopupMenu* menu = nullptr;
    std::vector<POINT> shown;
};

TEST_F(ContextMenus, ByMouseInsideByKeyboardAtTheCornerNeverOutside)
{
    control->SetPopupMenu(menu);
    const POINT inside = At(control, 30, 40);
    // The message carries screen coordinates, so the point can be sent and compared as it is.
    SendMessageA(control->Handle(), WM_CONTEXTMENU, 0, MAKELPARAM(inside.x, inside.y));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].x, inside.x);
    EXPECT_EQ(shown[0].y, inside.y);
    EXPECT_EQ(menu->PopupComponent(), control);

    // -1, -1 is the platform's mark for a menu asked for by keyboard. It is no real position, so
    // the control puts the menu at its own top-left corner.
    SendMessageA(control->Handle(), WM_CONTEXTMENU, 0, MAKELPARAM(-1, -1));
    ASSERT_EQ(shown.size(), 2u);
    const POINT corner = control->ClientToScreen(POINT{0, 0});
    EXPECT_EQ(shown[1].x, corner.x);
    EXPECT_EQ(shown[1].y, corner.y);

    // 300 pixels from the left edge of a control 200 wide. The list of shown points must keep its
    // length.
    const POINT outside = At(control, 300, 40);
    SendMessageA(control->Handle(), WM_CONTEXTMENU, 0, MAKELPARAM(outside.x, outside.y));
    EXPECT_EQ(shown.size(), 2u);

    menu->SetAutoPopup(false);
    SendMessageA(control->Handle(), WM_CONTEXTMENU, 0, MAKELPARAM(inside.x, inside.y));
    EXPECT_EQ(shown.size(), 2u) << "a menu that does not pop up by itself stays closed";
}

TEST_F(ContextMenus, OnlyMenusAreKeptAndAFreedMenuIsForgotten)
{
    // A component that is no menu. Setting it is accepted without an error, but the property stays
    // null.
    auto* plain = CreateObject<TComponent>(form);
    control->SetPopupMenu(plain);
    EXPECT_EQ(control->PopupMenu(), nullptr);
    control->SetPopupMenu(menu);
    EXPECT_EQ(control->PopupMenu(), menu);
    // The menu is freed while the control still refers to it, so the control has to hear of it and
    // drop its pointer.
    menu->Free();
    EXPECT_EQ(control->PopupMenu(), nullptr);
}

TEST_F(ContextMenus, AShortcutIsFoundUpTheParentChain)
{
    auto* inner = Add<TTestControl>(control, "inner", 5, 5, 50, 50);
    Pump();
    // The message names the K key alone. Ctrl is taken from the keyboard state, which is why it is
    // pressed on the display and pumped before the question is asked.
    TMessage key{CN_KEYDOWN, 'K', 0, 0};
    Screen().KeyDown(VK_CONTROL);
    Pump();
    EXPECT_FALSE(inner->IsMenuKey(key));
    // The menu is given to the outer control while the question goes to the inner one, which has
    // none of its own. The false just before shows that the answer comes from this menu.
    control->SetPopupMenu(menu);
    EXPECT_TRUE(inner->IsMenuKey(key));
    Screen().KeyUp(VK_CONTROL);
    Pump();
}

TEST_F(Controls, FocusOnClickButNotOnDoubleClickAndMouseDownEvenWithoutFocus)
{
    auto* other = Add<TTestControl>(form, "other", 220, 10, 100, 100);
    auto* still = Add<TTestControl>(form, "still", 220, 150, 100, 100);
    still->focusable = false;
    int downs = 0;
    // Shows that the press still reaches the handler of a control that refuses the focus.
    still->OnMouseDown = TMouseEvent::FromFunction([&](TObject*, TMouseButton, TShiftState, int, int) { ++downs; });
    Pump();
    Screen().Click(At(control));
    Pump();
    EXPECT_TRUE(control->Focused());
    Screen().Click(At(still));
    Pump();
    EXPECT_EQ(downs, 1);
    EXPECT_TRUE(control->Focused()) << "a control that takes no focus leaves it";
    other->SetFocus();
    Pump();
    // Sent straight to the window, because a double click made on the display would begin with an
    // ordinary press, and that press alone would move the focus.
    SendMessageA(control->Handle(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageA(control->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    Pump();
    EXPECT_TRUE(other->Focused()) << "a double click does not move the focus";
}

TEST_F(Controls, LosingTheCaptureWhileStartingCancels)
{
    control->startDragAndDrop = true;
    control->SetDragAndDropObjectClass(&cxDragAndDropObjectClass<TRecordingDragAndDrop>);
    TRecordingDragAndDrop::immediate = false;
    Screen().ButtonDown(At(control));
    Pump();
    ASSERT_EQ(control->DragAndDropState(), ddsStarting);
    ASSERT_TRUE(control->MouseCapture());
    // Takes the capture away with the button still down, before the threshold was passed. The wait
    // must be given up at once, without a message being pumped.
    control->SetMouseCaptureObject(nullptr);
    EXPECT_EQ(control->DragAndDropState(), ddsNone);
    EXPECT_TRUE(Logged("cancel mode"));
    Screen().ButtonUp(At(control));
    Pump();
}

TEST_F(Controls, TheWheelScrollsAsManyLinesAsTheSystemSays)
{
    // -120 is one notch of the wheel towards the user. The system setting in force here makes a
    // notch three lines, so with a scrolling kind set each notch gives three separate Scroll
    // calls.
    Screen().Wheel(At(control), -120);
    Pump();
    EXPECT_EQ(Count("scroll v1"), 0) << "nothing to scroll without a scrolling kind";
    control->wheelKind = mwskVertical;
    Screen().Wheel(At(control), -120);
    Pump();
    EXPECT_EQ(Count("scroll v1"), 3);
    control->wheelKind = mwskHorizontal;
    // The opposite direction on the other axis: a positive turn gives scroll code 0, where the
    // negative one gave 1.
    Screen().Wheel(At(control), 120);
    Pump();
    EXPECT_EQ(Count("scroll h0"), 3);
}

TEST_F(Controls, TheDefaultBorderIsThePaintersAndClipsTheClient)
{
    control->LookAndFeel()->SetPainter(&kRingPainter);
    control->SetBorderStyle(cxcbsDefault);
    control->Repaint();
    Pump();
    HWND h = form->Handle();
    const POINT o{control->Left(), control->Top()};
    // The display reports pixels as red, green, blue, so 0xFF0000 is the ring and 0x0000FF the
    // control's fill. The points are the first corner, the second ring pixel halfway down the left
    // side, the last corner, and the first pixel that belongs to the client area.
    EXPECT_EQ(Screen().ClientPixel(h, o.x, o.y), 0xFF0000u);
    EXPECT_EQ(Screen().ClientPixel(h, o.x + 1, o.y + 50), 0xFF0000u);
    EXPECT_EQ(Screen().ClientPixel(h, o.x + 199, o.y + 99), 0xFF0000u);
    EXPECT_EQ(Screen().ClientPixel(h, o.x + 2, o.y + 2), 0x0000FFu) << "just inside the ring";
    control->SetBorderStyle(cxcbsNone);
    // Without a border the fill has to reach the very corner where the ring was just now.
    control->Repaint();
    Pump();
    EXPECT_EQ(Screen().ClientPixel(h, o.x, o.y), 0x0000FFu);
}

// ---- the control's scroll bars ----

// Scrolls content of a given size by pixels or lines.
class TContentControl : public TTestControl {
public:
    static TClass StaticClass() { return DefineClass<TContentControl, TTestControl>("TContentControl"); }
    TClass ClassType() const override { return StaticClass(); }

    // Size of the imagined content, counted in the same units as the bars' ranges. At 0, 0 there
    // is nothing to scroll.
    SIZE content{0, 0};
    // Handed back by IsPixelScrollBar for both bars, and it decides whether two bars that need
    // only each other may hide.
    bool pixel = false;
    bool allowHide = true;
    // Pages as if both bars always showed.
    bool reserve = false;
    // Wants a horizontal bar exactly while it has none.
    bool flip = false;
    // The content's first coordinate: content may start above or left of 0.
    POINT origin{0, 0};
    // Number of times the base asked for the bar parameters. Tests use it to show that settling
    // the bars comes to an end.
    int rounds = 0;
    // Counts the base's notifications, so a test can tell one layout change from several.
    int boundsChanges = 0;

    // The size has to be stored first, because UpdateScrollBars leads back into
    // InitScrollBarsParameters, which reads it.
    void SetContent(SIZE size)
    {
        content = size;
        UpdateScrollBars();
    }
    // Called again as bars come and go, because each visible bar makes the client area, and so the
    // page of the other bar, smaller. The answer must follow from the current state alone and must
    // not count on being asked just once.
    void InitScrollBarsParameters() override
    {
        ++rounds;
        if (flip) {
            // The range 0 to 99 holds 100 units. A visible bar is told a page of 100 and so is not
            // needed, a hidden one a page of 10 and so is. Neither state agrees with itself, and
            // the base has to break the circle.
            SetScrollBarInfo(sbHorizontal, 0, 99, 1, HScrollBar()->Visible() ? 100 : 10, 0, true, true);
            return;
        }
        // 17 is the thickness of a bar on this display. With reserve set it is taken off even when
        // no bar shows, so a control of 200 x 100 pages by 183 x 83.
        SIZE page = reserve ? SIZE{Width() - 17, Height() - 17} : SIZE{ClientWidthOf(), ClientHeightOf()};
        // The maximum is inclusive: content 250 wide from 0 gives the range 0 to 249, and empty
        // content gives a maximum one below the minimum. The position goes back to the start on
        // each call.
        SetScrollBarInfo(sbHorizontal, origin.x, origin.x + content.cx - 1, 1, page.cx, origin.x, true, allowHide);
        SetScrollBarInfo(sbVertical, origin.y, origin.y + content.cy - 1, 1, page.cy, origin.y, true, allowHide);
    }
    bool IsPixelScrollBar(TScrollBarKind) override { return pixel; }
    void BoundsChanged() override
    {
        ++boundsChanges;
        TTestControl::BoundsChanged();
    }

private:
    // Measures what the border and the visible bars leave, so the result changes while the bars
    // are being settled.
    int ClientWidthOf()
    {
        const RECT r = GetClientBounds();
        return r.right - r.left;
    }
    int ClientHeightOf()
    {
        const RECT r = GetClientBounds();
        return r.bottom - r.top;
    }
};

// Adds a control of 200 x 100 with settable content below the plain one. With bars 17 pixels thick
// it offers 183 across beside a vertical bar and 83 down above a horizontal one.
class ScrollBars : public Controls {
protected:
    void SetUp() override
    {
        Controls::SetUp();
        content = Add<TContentControl>(form, "content", 10, 120, 200, 100);
        Pump();
    }
    // "h" / "v" for each visible bar, lower case when disabled.
    std::string Shown(TContentControl* c)
    {
        // An empty string means that neither bar shows, and the horizontal bar comes first: "Hv"
        // would be an enabled horizontal and a disabled vertical bar.
        std::string s;
        if (c->HScrollBar()->Visible()) s += c->HScrollBar()->Enabled() ? "H" : "h";
        if (c->VScrollBar()->Visible()) s += c->VScrollBar()->Enabled() ? "V" : "v";
        return s;
    }
    TContentControl* content = nullptr;
};

TEST_F(ScrollBars, NoBarsWithoutNeedsScrollBars)
{
    class TBare : public TTestControl {
    public:
        // With this answer no bar or grip object is made at all, so the three accessors return
        // null and code that uses them has to allow for it.
        bool NeedsScrollBars() override { return false; }
    };
    auto* bare = CreateObject<TBare>(form);
    EXPECT_EQ(bare->HScrollBar(), nullptr);
    EXPECT_EQ(bare->VScrollBar(), nullptr);
    EXPECT_EQ(bare->SizeGrip(), nullptr);
    // Resizing and giving it a parent take the control through its layout, which must work without
    // the bar objects and must not create them late.
    bare->SetBounds(0, 0, 50, 50);
    bare->SetParent(form);
    Pump();
    EXPECT_FALSE(bare->HScrollBarVisible());
    EXPECT_EQ(bare->ControlCount(), 0);
    EXPECT_EQ(content->HScrollBar()->Parent(), content) << "the bars belong to the control's window";
    EXPECT_TRUE(content->IsInternalControl(content->SizeGrip()));
    EXPECT_FALSE(content->IsInternalControl(bare));
}

TEST_F(ScrollBars, WhatABarIsToldDecidesWhetherItShows)
{
    struct Case {
        const char* name;
        TScrollStyle style;
        TScrollBarKind kind;
        int min, max, page, pos;
        bool allowHide;
        bool visible, enabled;
    };
    // A bar needs the style to allow its kind and something to scroll: a page smaller than max -
    // min + 1, a maximum not below the minimum and a position not below the minimum. A bar that
    // has nothing to scroll disappears if it may hide and stays disabled if it may not.
    const Case cases[] = {
        {"a style without the kind", ssVertical, sbHorizontal, 0, 999, 10, 0, false, false, false},
        {"a style with only the kind", ssVertical, sbVertical, 0, 999, 10, 5, true, true, true},
        {"the page covers the range, may hide", ssBoth, sbHorizontal, 0, 99, 100, 0, true, false, false},
        {"the page covers the range, may not hide", ssBoth, sbHorizontal, 0, 99, 100, 0, false, true, false},
        {"max below min", ssBoth, sbVertical, 10, 5, 1, 10, false, true, false},
        {"position below min", ssBoth, sbVertical, 10, 500, 1, 3, false, true, false},
        {"something to scroll", ssBoth, sbHorizontal, 0, 999, 100, 40, true, true, true},
    };
    for (const Case& c : cases) {
        content->SetScrollBars(c.style);
        TcxControlScrollBar* bar = c.kind == sbHorizontal ? content->HScrollBar() : content->VScrollBar();
        // Wipes what the previous case left in the same bar, so an old value cannot make a check
        // pass.
        bar->Data() = TcxScrollBarData{};
        content->SetScrollBarInfo(c.kind, c.min, c.max, 3, c.page, c.pos, true, c.allowHide);
        const TcxScrollBarData& d = bar->Data();
        EXPECT_EQ(d.Visible, c.visible) << c.name;
        EXPECT_EQ(d.Enabled, c.enabled) << c.name;
        EXPECT_EQ(d.AllowHide, c.allowHide) << c.name;
        // The numbers are checked for enabled bars only; for the others the test sets no
        // expectation.
        if (!c.enabled) continue;
        EXPECT_EQ(d.Min, c.min) << c.name;
        EXPECT_EQ(d.Max, c.max) << c.name;
        EXPECT_EQ(d.SmallChange, 3) << c.name;
        EXPECT_EQ(d.LargeChange, c.page) << c.name;
        EXPECT_EQ(d.PageSize, c.page) << c.name;
        EXPECT_EQ(d.Position, c.pos) << c.name;
    }
}

TEST_F(ScrollBars, ARangeStartingBelowZeroShowsItsBar)
{
    // -10..5 with a page of 10: the page is below max - min + 1 but above
    // max itself.
    content->origin = POINT{0, -10};
    // A height of 10 gives the page of 10. Content of 16 from -10 ends at -10 + 16 - 1 = 5, and
    // its width of 150 fits beside a vertical bar, so no horizontal one appears.
    content->SetBounds(10, 120, 200, 10);
    EXPECT_NO_THROW(content->SetContent(SIZE{150, 16}));
    EXPECT_EQ(Shown(content), "V");
    EXPECT_EQ(content->VScrollBar()->Min(), -10);
    EXPECT_EQ(content->VScrollBar()->Max(), 5);
    EXPECT_EQ(content->VScrollBar()->Position(), -10);
}

TEST_F(ScrollBars, VisibilitySettlesOnWhatTheOtherBarLeaves)
{
    struct Case {
        SIZE size;
        const char* shown;
    };
    // 190 x 150 shows how one bar brings the other: the height needs a vertical bar, that leaves
    // 183 across, and 190 no longer fits. 250 x 90 is the same the other way round, with 83 left
    // for 90. In the last row 100 still fits into 183, so a single bar is enough.
    const Case cases[] = {
        {{190, 90}, ""},     // fits
        {{250, 50}, "H"},    // too wide, and the bar leaves room enough
        {{190, 150}, "HV"},  // fits in width only while no vertical bar shows
        {{250, 90}, "HV"},   // fits in height only while no horizontal bar shows
        {{100, 300}, "V"},
    };
    for (const Case& c : cases) {
        content->SetContent(c.size);
        EXPECT_EQ(Shown(content), c.shown) << c.size.cx << "x" << c.size.cy;
        // The grip fills the corner between the bars, so it shows exactly when both of them do.
        EXPECT_EQ(content->SizeGrip()->Visible(), std::string(c.shown) == "HV");
    }
    content->allowHide = false;
    content->SetContent(SIZE{10, 10});
    EXPECT_EQ(Shown(content), "hv") << "bars that may not hide stay, disabled";
}

TEST_F(ScrollBars, UpdatesThatWouldFlipLeaveTheBarShownDisabled)
{
    content->flip = true;
    // The size plays no part while flip is set; the call is there to start an update.
    content->SetContent(SIZE{});
    EXPECT_EQ(Shown(content), "h");
    EXPECT_LT(content->rounds, 10);
    // A second update begins from a bar that already shows, the other half of the circle, and has
    // to settle in the same state.
    content->rounds = 0;
    content->SetContent(SIZE{});
    EXPECT_EQ(Shown(content), "h") << "and stays so";
    EXPECT_LT(content->rounds, 10);
}

TEST_F(ScrollBars, PixelBarsThatOnlyNeedEachOtherHideTogether)
{
    content->reserve = true;
    for (bool pixel : {false, true}) {
        content->pixel = pixel;
        // By the reserved page of 183 x 83 both directions seem to need a bar, but without bars
        // the whole 200 x 100 would hold 195 x 95. Pixel bars notice this and hide together, while
        // line bars stay.
        content->SetContent(SIZE{195, 95});
        EXPECT_EQ(Shown(content), pixel ? "" : "HV") << pixel;
    }
    // 205 is wider than the full 200, so the horizontal bar is really needed, and the 83 pixels it
    // leaves are too few for 95. The pixel setting is still on from the last round of the loop.
    content->SetContent(SIZE{205, 95});
    EXPECT_EQ(Shown(content), "HV") << "one that needs its bar keeps both";
}

TEST_F(ScrollBars, BarsAndGripLieInsideTheBoundsAndTheGripShowsButtonFace)
{
    form->SetColor(clWhite);
    content->SetContent(SIZE{400, 400});
    Pump();
    struct Case {
        TControl* part;
        RECT bounds;
    };
    // Bounds within the content control: 200 - 17 = 183 across and 100 - 17 = 83 down. The bars
    // stop short of the corner, which belongs to the grip, so the three parts touch but do not
    // overlap.
    const Case cases[] = {{content->HScrollBar(), {0, 83, 183, 100}},
                          {content->VScrollBar(), {183, 0, 200, 83}},
                          {content->SizeGrip(), {183, 83, 200, 100}}};
    for (const Case& c : cases) {
        const RECT r = c.part->BoundsRect();
        EXPECT_EQ(r.left, c.bounds.left) << c.part->ClassName();
        EXPECT_EQ(r.top, c.bounds.top) << c.part->ClassName();
        EXPECT_EQ(r.right, c.bounds.right) << c.part->ClassName();
        EXPECT_EQ(r.bottom, c.bounds.bottom) << c.part->ClassName();
    }
    const RECT client = content->GetClientBounds();
    EXPECT_EQ(client.right, 183);
    EXPECT_EQ(client.bottom, 83);
    const std::uint32_t face = GetSysColor(COLOR_BTNFACE);
    // A system colour keeps red in its lowest byte while the display reports red in the highest,
    // so the bytes are put in the other order before comparing.
    const std::uint32_t rgb = (GetRValue(face) << 16) | (GetGValue(face) << 8) | GetBValue(face);
    HWND h = form->Handle();
    // 10 and 120 are the control's position in the form and the second numbers are the offset
    // inside it: 190, 90 lies in the grip, which begins at 183, 83.
    EXPECT_EQ(Screen().ClientPixel(h, 10 + 190, 120 + 90), rgb) << "the grip";
    EXPECT_EQ(Screen().ClientPixel(h, 10 + 100, 120 + 40), 0x0000FFu) << "the content";
    EXPECT_NE(Screen().ClientPixel(h, 10 + 100, 120 + 91), 0x0000FFu) << "the horizontal bar";
}

TEST_F(ScrollBars, ANewSystemBarSizeResizesEveryControlsBarsOnce)
{
    auto* hidden = Add<TContentControl>(form, "hidden", 220, 120, 150, 100);
    Pump();
    TContentControl* controls[] = {content, hidden};
    for (TContentControl* c : controls) {
        c->SetContent(SIZE{400, 400});
        // Setting the content may itself change the bounds, so the count starts again here and
        // holds only what the new bar size causes.
        c->boundsChanges = 0;
    }
    NONCLIENTMETRICSA ncm;
    // The current metrics are read first, so that writing them back changes the two bar sizes and
    // leaves the rest alone.
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0));
    ncm.iScrollWidth = 21;
    ncm.iScrollHeight = 15;
    // SPIF_SENDCHANGE makes the system announce the change to the windows; that is how the
    // controls learn of it.
    ASSERT_TRUE(SystemParametersInfoA(SPI_SETNONCLIENTMETRICS, sizeof ncm, &ncm, SPIF_SENDCHANGE));
    Pump();
    for (TContentControl* c : controls) {
        EXPECT_EQ(c->VScrollBar()->Width(), 21) << c->Name();
        EXPECT_EQ(c->HScrollBar()->Height(), 15) << c->Name();
        EXPECT_EQ(c->VScrollBar()->Left(), c->Width() - 21) << c->Name();
        // Width and height of the bars changed together, yet each control must lay itself out a
        // single time and not once per metric.
        EXPECT_EQ(c->boundsChanges, 1) << c->Name();
    }
    // Makes another control calculate its frame again. By then the new sizes are known, so no
    // further layout may follow.
    control->Perform(WM_NCCALCSIZE, 0, 0);
    Pump();
    EXPECT_EQ(content->boundsChanges, 1) << "nothing new after the next frame calculation";
}

// ---- middle-button auto-scroll ----

using foundationtest::ModalScript;

// Auto-scroll runs inside the message pump until something ends it. A test therefore lists in a
// ModalScript what happens meanwhile, starts the scrolling, pumps, and checks the rest after Pump
// has returned.
class AutoScroll : public ScrollBars {
protected:
    void SetUp() override
    {
        ScrollBars::SetUp();
        // Much larger than the control in both directions, so both bars show and scrolling can go
        // all four ways.
        content->SetContent(SIZE{1000, 1000});
        Pump();
        anchor = At(content, 80, 40);
        Log().clear();
    }
    static HWND Anchor() { return foundationtest::VisibleAutoScrollAnchor(); }
    void StartWithClick() { Screen().Click(anchor, quelvo::win::MouseButton::Middle); }
    POINT Offset(int dx, int dy) const { return POINT{anchor.x + dx, anchor.y + dy}; }
    // One step of a script that moves the clock on by 20 ms, the unit in which the speed table
    // counts.
    static ModalScript::Step Tick(quelvo::sys::ManualClock& clock)
    {
        return ModalScript::Do([&clock] { clock.Advance(20); });
    }
    // Looks for what an ended scroll could leave behind: the state, the anchor window, the mouse
    // capture and the timer.
    void ExpectOver(const char* what)
    {
        EXPECT_FALSE(content->ScrollingContent()) << what;
        EXPECT_EQ(Anchor(), nullptr) << what;
        EXPECT_EQ(GetCapture(), nullptr) << what;
        // Long enough for a forgotten timer to fall due. The queue is checked before pumping,
        // because Pump would handle the timer message and hide it.
        clock_.Advance(200);
        EXPECT_EQ(GetQueueStatus(QS_TIMER), 0u) << "no timer left: " << what;
        Pump();
    }
    POINT anchor{};
};

TEST_F(AutoScroll, DistanceSetsDirectionSpeedAndCursor)
{
    struct Case {
        POINT offset;
        const char* step;  // the scroll call logged
        int steps;         // in 22 ticks of 20 ms
        TCursor cursor;
    };
    // The axis with the larger distance sets the direction, and its distance sets the speed. The
    // steps are the 22 ticks divided by the interval, rounded down: every 11th tick gives 2, every
    // 7th gives 3, every 9th gives 2. Near the anchor nothing scrolls at all.
    const Case cases[] = {
        {{0, 80}, "scroll v1", 22, cxcrDownScroll},   // speed 12: every tick
        {{3, 20}, "scroll v1", 2, cxcrDownScroll},    // speed 2: every 11th tick
        {{-40, 3}, "scroll h0", 3, cxcrLeftScroll},   // speed 6: every 7th
        {{30, -30}, "scroll v0", 2, cxcrUpScroll},    // a tie goes to the vertical axis; speed 4: every 9th
        {{5, -5}, "scroll", 0, cxcrFullScroll},       // the neutral zone
    };
    for (const Case& c : cases) {
        Advance(1000);
        Log().clear();
        std::vector<ModalScript::Step> steps{ModalScript::Do([&] { Screen().MoveMouse(Offset(c.offset.x, c.offset.y)); })};
        for (int i = 0; i < 22; ++i) steps.push_back(Tick(clock_));
        TCursor shown = crDefault;
        steps.push_back(ModalScript::Do([&] {
            // Finds the shown cursor by comparing handles with those of the scroll cursors, which
            // have consecutive ids. The result stays crDefault if none of them matches.
            for (TCursor id = cxcrFullScroll; id <= cxcrLeftScroll; ++id)
                if (Screen().CurrentCursor() == hostlib::Screen->Cursors(id)) shown = id;
            // The last step has to end the scrolling, so that the Pump below can return.
            Screen().PressKey(VK_ESCAPE);
        }));
        ModalScript script(steps);
        StartWithClick();
        Pump();
        EXPECT_TRUE(script.Finished()) << c.step;
        int logged = 0;
        // Counts each entry that begins with "scroll", whatever its direction. Together with the
        // exact count below this shows that no step went the wrong way.
        for (const auto& e : Log()) logged += e.rfind("scroll", 0) == 0;
        EXPECT_EQ(logged, c.steps) << c.offset.x << "," << c.offset.y;
        if (c.steps) {
            EXPECT_EQ(Count(c.step), c.steps) << c.offset.x << "," << c.offset.y;
        }
        EXPECT_EQ(shown, c.cursor) << c.offset.x << "," << c.offset.y;
        ExpectOver("after Esc");
    }
}

TEST_F(AutoScroll, TheAnchorShowsItsBitmapInsideItsEllipse)
{
    std::uint32_t centre = 0, corner = 0, edge = 0;
    RECT placed{};
    // The anchor window exists only while scrolling runs, so its place and pixels are copied into
    // locals here and compared afterwards.
    ModalScript script({ModalScript::Do([&] {
        ASSERT_NE(Anchor(), nullptr);
        GetWindowRect(Anchor(), &placed);
        centre = Screen().ScreenPixel(anchor.x, anchor.y);
        corner = Screen().ScreenPixel(placed.left + 1, placed.top + 1);
        // Lies 8 pixels left of the centre and 6 below it, a distance of 10, and so inside an
        // ellipse that reaches about 14. The corner pixel at 1, 1 lies outside it.
        edge = Screen().ScreenPixel(placed.left + 6, anchor.y + 6);
        Screen().PressKey(VK_ESCAPE);
    })});
    StartWithClick();
    Pump();
    EXPECT_EQ(placed.right - placed.left, 29);
    // 29 pixels are 14 on each side of the clicked point and the point itself, so the window is
    // centred on the click.
    EXPECT_EQ(placed.left, anchor.x - 14);
    EXPECT_EQ(placed.top, anchor.y - 14);
    EXPECT_EQ(centre, 0x404040u) << "the bitmap's centre dot";
    EXPECT_EQ(edge, 0xF4F4F4u) << "the bitmap's face";
    EXPECT_EQ(corner, 0x0000FFu) << "outside the ellipse the control shows through";
    ExpectOver("after Esc");
}

TEST_F(AutoScroll, HowClicksEndIt)
{
    auto* menu = CreateObject<TPopupMenu>(form);
    auto* item = CreateObject<TMenuItem>(form);
    item->SetCaption("Item");
    menu->Items()->Add(item);
    content->SetPopupMenu(menu);
    int menus = 0;
    // Counts instead of showing a menu, so a right click that got through to the control would be
    // noticed.
    TPopupMenu::SetTracker([&](TPopupMenu*, int, int) {
        ++menus;
        return nullptr;
    });
    int clicks = 0;
    content->OnClick = TNotifyEvent::FromFunction([&](TObject*) { ++clicks; });
    using quelvo::win::MouseButton;
    struct Case {
        const char* name;
        MouseButton ending;
        bool moveFirst;
    };
    const Case cases[] = {{"right click", MouseButton::Right, false},
                          {"left click", MouseButton::Left, false},
                          {"middle click after a short one", MouseButton::Middle, false}};
    for (const Case& c : cases) {
        Advance(1000);
        bool stillOn = false;
        // The first step runs after the whole middle click has been handled, and shows that its
        // release did not stop the scrolling. The second step makes the click that does.
        ModalScript script({ModalScript::Do([&] { stillOn = content->ScrollingContent() && Anchor(); }),
                            ModalScript::Do([&] { Screen().Click(Offset(30, 0), c.ending); })});
        StartWithClick();
        Pump();
        EXPECT_TRUE(stillOn) << "a short middle click leaves it running: " << c.name;
        EXPECT_TRUE(script.Finished()) << c.name;
        ExpectOver(c.name);
    }
    // The click that ends the scrolling is used up by it. The control has both a menu and an
    // OnClick handler, so a click passed on would show in one of the two counters.
    EXPECT_EQ(menus, 0) << "the ending right click opens no menu";
    EXPECT_EQ(clicks, 0) << "the ending left click clicks nothing";

    // Held down, moved and released: the release ends it.
    Advance(1000);
    // Only the press is sent here. The release comes from the script after a move of 60 pixels,
    // and that movement makes it an ending, unlike the release of a short click.
    Screen().ButtonDown(anchor, MouseButton::Middle);
    ModalScript held({ModalScript::Do([&] { Screen().MoveMouse(Offset(0, 60)); }),
                      ModalScript::Do([&] { Screen().ButtonUp(Offset(0, 60), MouseButton::Middle); })});
    Pump();
    EXPECT_TRUE(held.Finished());
    ExpectOver("release after moving");
}

TEST_F(AutoScroll, QuitIsPassedOnAndNothingStartsWithoutBars)
{
    // Posts the quit message while the scrolling loop is the one reading messages. The loop must
    // stop and hand the message on to the outer loop with its exit code.
    ModalScript script({ModalScript::Do([] { PostQuitMessage(7); })});
    StartWithClick();
    MSG m{};
    bool quit = false;
    // Reads the messages itself, so that WM_QUIT can be seen and its code compared. The limit of
    // 100 turns a lost quit message into a failure instead of an endless loop.
    for (int i = 0; i < 100 && !quit; ++i) {
        if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) continue;
        if (m.message == WM_QUIT) quit = true;
        else DispatchMessageA(&m);
    }
    ASSERT_TRUE(quit);
    EXPECT_EQ(m.wParam, 7u);
    ExpectOver("after WM_QUIT");

    // Content of 10 x 10 fits, both bars hide, and a middle click then has nothing to scroll.
    content->SetContent(SIZE{10, 10});
    ModalScript none({});
    StartWithClick();
    Pump();
    EXPECT_FALSE(content->ScrollingContent());
    EXPECT_EQ(Anchor(), nullptr);
}

// ---- the library's drag and drop ----

class DragAndDrop : public Controls {
protected:
    // Lets a press start a library drag that uses the recording object, and sets its static switch
    // back in case an earlier test left it on.
    void SetUp() override
    {
        Controls::SetUp();
        control->startDragAndDrop = true;
        control->SetDragAndDropObjectClass(&cxDragAndDropObjectClass<TRecordingDragAndDrop>);
        TRecordingDragAndDrop::immediate = false;
    }
    // Keeps the entries of the drag object alone, so entries of the control, such as entering and
    // leaving, do not disturb the comparison of the sequence.
    Trace DndLog()
    {
        Trace t;
        for (const auto& s : Log())
            if (s.rfind("dnd", 0) == 0) t.push_back(s);
        return t;
    }
};

TEST_F(DragAndDrop, FromPressToEnd)
{
    const POINT p = At(control, 20, 20);
    Screen().ButtonDown(p);
    Pump();
    EXPECT_EQ(control->DragAndDropState(), ddsStarting);
    // 2 pixels are below the threshold of 5: the drag object has not begun yet, and the control
    // goes on waiting.
    Screen().MoveMouse(POINT{p.x + 2, p.y});
    Pump();
    EXPECT_EQ(control->DragAndDropState(), ddsStarting) << "still inside the drag-detect area";
    Screen().MoveMouse(POINT{p.x + 30, p.y});
    Pump();
    EXPECT_EQ(control->DragAndDropState(), ddsInProcess);
    Screen().MoveMouse(POINT{p.x + 40, p.y});
    Pump();
    EXPECT_EQ(Screen().CurrentCursor(), hostlib::Screen->Cursors(crNoDrop));
    Screen().MoveMouse(POINT{p.x + 120, p.y});
    Pump();
    EXPECT_EQ(Screen().CurrentCursor(), hostlib::Screen->Cursors(crDrag));
    Screen().ButtonUp(POINT{p.x + 120, p.y});
    Pump();
    EXPECT_EQ(control->DragAndDropState(), ddsNone);
    EXPECT_FALSE(control->MouseCapture());
    // The move of 30 pixels that passes the threshold begins the drag and is not itself reported
    // as a drag move. The first entry of that kind comes from the point at 40, the next from the
    // one at 120.
    EXPECT_EQ(DndLog(), (Trace{"dnd begin", "dnd move refused", "dnd move accepted", "dnd end accepted", "dnd after"}));
    EXPECT_FALSE(Logged("cancel mode")) << "a finished drag is no cancellation";
}

TEST_F(DragAndDrop, AnImmediateStartIsInProcessAtOnce)
{
    TRecordingDragAndDrop::immediate = true;
    Screen().ButtonDown(At(control));
    Pump();
    EXPECT_EQ(control->DragAndDropState(), ddsInProcess);
    // The press alone is enough here, with no movement and no waiting state before it.
    EXPECT_EQ(DndLog(), (Trace{"dnd begin"}));
    Screen().ButtonUp(At(control));
    Pump();
}

TEST_F(DragAndDrop, EscapeAndCancelModeEndItRefused)
{
    for (bool escape : {true, false}) {
        Advance(1000);  // no double click
        Log().clear();
        // Escape goes to the focused window, so the control needs the focus for the key to reach
        // it.
        control->SetFocus();
        const POINT p = At(control, 20, 20);
        Screen().ButtonDown(p);
        // One jump past the threshold begins the drag, so the log holds no drag move from this
        // part.
        Screen().MoveMouse(POINT{p.x + 150, p.y});
        Pump();
        ASSERT_EQ(control->DragAndDropState(), ddsInProcess);
        if (escape) Screen().PressKey(VK_ESCAPE);
        else SendMessageA(control->Handle(), WM_CANCELMODE, 0, 0);
        Pump();
        EXPECT_EQ(control->DragAndDropState(), ddsNone) << escape;
        // The mouse stands 150 pixels right of the press, where a release could have been
        // accepted; a cancelled drag has to end as refused all the same.
        EXPECT_TRUE(Logged("dnd end refused")) << escape;
        Screen().ButtonUp(POINT{p.x + 150, p.y});
        Pump();
    }
}

TEST_F(Controls, DragDetect)
{
    struct Case {
        const char* name;
        std::vector<int> moves;  // pixels right of the start, in order
        bool escape;
        TcxDragDetect expected;
    };
    // Distances are from the start and do not add up: 3 and then 5 means that the second point is
    // 5 pixels away, exactly the threshold, which already counts as a drag.
    const Case cases[] = {
        {"released without moving", {}, false, ddNone},
        {"three pixels wait, five drag", {3, 5}, false, ddDrag},
        {"three pixels then released", {3}, false, ddNone},
        {"escape", {}, true, ddCancel},
    };
    const POINT start = At(control, 50, 50);
    for (const Case& c : cases) {
        Screen().MoveMouse(start);
        Pump();
        // The input is only queued here, because DragDetect reads the messages itself. It all has
        // to be sent before the call.
        for (int dx : c.moves) Screen().MoveMouse(POINT{start.x + dx, start.y});
        if (c.escape) Screen().PressKey(VK_ESCAPE);
        // Queued last in each case, so that a wait which neither a move nor Escape has decided
        // still comes to an end.
        Screen().ButtonUp(start);
        EXPECT_EQ(DragDetect(control->Handle()), c.expected) << c.name;
        EXPECT_NE(GetCapture(), control->Handle()) << c.name;
        Pump();
    }
}

// From the press point: motion handled before the wait counts, and the area
// reaches as far to each side.
TEST_F(Controls, DragDetectFromThePressPoint)
{
    struct Case {
        const char* name;
        std::vector<int> before;  // pixels right of the press, handled before the wait
        std::vector<int> during;  // queued for the wait
        bool releasedFirst;       // the button comes up before the queued moves
        TcxDragDetect expected;
    };
    // Distances are from the press point, not from where the mouse is when the wait starts. After
    // 3 pixels a move to 6 is a drag although it adds only 3, and a move to 4 is not. The last row
    // shows that a release decides before any later move.
    const Case cases[] = {
        {"out before the wait", {10}, {}, false, ddDrag},
        {"three before, six in the wait", {3}, {6}, false, ddDrag},
        {"three before, four in the wait", {3}, {4}, false, ddNone},
        {"five to the left", {}, {-5}, false, ddDrag},
        {"released, then moved out", {}, {20}, true, ddNone},
    };
    const POINT start = At(control, 50, 50);
    for (const Case& c : cases) {
        Advance(1000);  // no double click
        Screen().MoveMouse(start);
        Screen().ButtonDown(start);
        for (int dx : c.before) Screen().MoveMouse(POINT{start.x + dx, start.y});
        // Handles the press and the early moves, so the wait that follows does not find them in
        // the queue and depends on the point it is given.
        Pump();
        if (c.releasedFirst) Screen().ButtonUp(start);
        for (int dx : c.during) Screen().MoveMouse(POINT{start.x + dx, start.y});
        Screen().ButtonUp(start);  // ends a wait that nothing else ends
        EXPECT_EQ(DragDetect(control->Handle(), start), c.expected) << c.name;
        Pump();
    }
}

// ---- mouse tracking ----

struct LeaveCounter : IcxMouseTrackingCaller {
    // Counts instead of setting a flag, so that a second report for the same leave would show.
    int leaves = 0;
    void MouseLeave() override { ++leaves; }
};

TEST_F(Controls, TrackingReportsTheLeaveOnceAndTellsTheControlOnlyOutsideIt)
{
    LeaveCounter whole;
    LeaveCounter corner;
    Screen().MoveMouse(At(control, 5, 5));
    Pump();
    BeginMouseTracking(control, control->ClientRect(), &whole);
    // The same caller is registered twice on purpose: there must still be one timer and, in the
    // end, one report.
    BeginMouseTracking(control, control->ClientRect(), &whole);
    // Watches just the first 20 x 20 pixels, so the mouse can leave this area and still be inside
    // the control.
    BeginMouseTracking(control, RECT{0, 0, 20, 20}, &corner);
    EXPECT_TRUE(IsMouseTracking(&whole));
    // The timers check the mouse position, so the clock has to move on before a leave can be
    // noticed.
    Advance(30);
    EXPECT_EQ(whole.leaves + corner.leaves, 0);

    Screen().MoveMouse(At(control, 50, 50));
    Pump();
    Advance(30);
    EXPECT_EQ(corner.leaves, 1);
    EXPECT_FALSE(IsMouseTracking(&corner));
    EXPECT_FALSE(Logged("leave control")) << "still inside the control";
    EXPECT_EQ(whole.leaves, 0);

    Screen().MoveMouse(At(form, 350, 250));
    Pump();
    Advance(30);
    // A further check period after the report: tracking has ended for this caller, and the count
    // must stay at 1.
    Advance(30);
    EXPECT_EQ(whole.leaves, 1) << "one timer for the caller, one report";
    EXPECT_FALSE(IsMouseTracking(&whole));
    EXPECT_GE(Count("leave control"), 1) << "told once the cursor is outside the control";
}

TEST_F(Controls, TrackingLeftAtShutDownIsReportedAndFreed)
{
    LeaveCounter caller;
    // Tracking without a control is allowed. The caller is simply told when the mouse leaves the
    // rectangle.
    BeginMouseTracking(nullptr, RECT{0, 0, 10, 10}, &caller);
    testing::internal::CaptureStderr();
    // Shutting down with a tracking timer still in the list writes a message to the error output
    // and removes the timer. The unit is started again at the end, because the fixture shuts the
    // library down once more.
    cxControlsFinalize();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("MouseTrackingTimerList.Count <> 0"), std::string::npos);
    EXPECT_FALSE(IsMouseTracking(&caller));
    cxControlsInitialize();
}

// ---- menus, desktop, hourglass ----

TEST_F(Controls, PopupMenuHeight)
{
    auto* menu = CreateObject<TPopupMenu>(form);
    // Three items with the middle one hidden, so the height must be that of two.
    for (bool visible : {true, false, true}) {
        auto* item = CreateObject<TMenuItem>(form);
        item->SetCaption("Item");
        item->SetVisible(visible);
        item->OnMeasureItem = TMenuMeasureItemEvent::FromFunction([](TObject*, TCanvas*, int&, int& h) { h = 30; });
        menu->Items()->Add(item);
    }
    TScreenCanvas canvas;
    canvas.Font()->Assign(hostlib::Screen->MenuFont());
    // A plain line is the text height in the menu font plus 4 pixels, and the menu as a whole adds
    // another 4. The handler's height of 30 must not count until the menu is owner-drawn.
    const int line = canvas.TextHeight("Qg") + 4;
    EXPECT_EQ(GetPopupMenuHeight(menu), 2 * line + 4);
    menu->SetOwnerDraw(true);
    EXPECT_EQ(GetPopupMenuHeight(menu), 2 * 30 + 4) << "owner-drawn items measure themselves";
}

TEST_F(Controls, WorkAreaAndMakeVisibleOnTwoMonitors)
{
    Screen().SetMonitors({RECT{0, 0, 1280, 1024}, RECT{1280, 0, 2560, 1024}});
    // The lowest 24 rows are kept out of the work area of both monitors. The area of the second
    // one is therefore its own rectangle cut off at 1000.
    Screen().SetWorkArea(RECT{0, 0, 2560, 1000});
    const RECT second = GetDesktopWorkArea(POINT{2000, 10});
    EXPECT_EQ(second.left, 1280);
    EXPECT_EQ(second.bottom, 1000);
    struct Case {
        RECT bounds;
        POINT at;
        POINT expected;
    };
    // The monitor is chosen by the given point, and the rectangle is moved into its work area
    // without being resized. In the first row the size is 100 x 50, so the right edge gives 2560 -
    // 100 = 2460 and the bottom edge 1000 - 50 = 950.
    const Case cases[] = {
        {{2500, 980, 2600, 1030}, {2000, 10}, {2460, 950}},  // right and bottom
        {{1200, -20, 1300, 30}, {2000, 10}, {1280, 0}},      // left and top
        {{1300, 10, 3000, 2000}, {2000, 10}, {1280, 0}},     // larger: top-left wins
        {{10, 10, 50, 50}, {100, 100}, {10, 10}},            // inside stays
    };
    for (const Case& c : cases) {
        RECT r = c.bounds;
        MakeVisibleOnDesktop(r, c.at);
        EXPECT_EQ(r.left, c.expected.x);
        EXPECT_EQ(r.top, c.expected.y);
        EXPECT_EQ(r.right - r.left, c.bounds.right - c.bounds.left);
    }
    // Puts the display's settings back, as they are not part of the form that TearDown frees.
    Screen().SetMonitors({});
    Screen().SetWorkArea(RECT{});
}

TEST_F(Controls, HourglassNests)
{
    // A cursor other than the default, so the test can tell that the earlier cursor came back and
    // not merely the default one.
    hostlib::Screen->SetCursor(crCross);
    ShowHourglassCursor();
    ShowHourglassCursor();
    EXPECT_EQ(hostlib::Screen->Cursor(), crHourGlass);
    // Two calls to show need two calls to hide, so after the first one the hourglass must still be
    // there.
    HideHourglassCursor();
    EXPECT_EQ(hostlib::Screen->Cursor(), crHourGlass);
    HideHourglassCursor();
    EXPECT_EQ(hostlib::Screen->Cursor(), crCross);
    // One call too many. It must neither change the cursor nor push the count below zero.
    HideHourglassCursor();
    EXPECT_EQ(hostlib::Screen->Cursor(), crCross) << "hiding at zero does nothing";
    hostlib::Screen->SetCursor(crDefault);
}

TEST_F(Controls, TheLibraryCursorsAreRegistered)
{
    // Relies on the library's cursor ids being consecutive from the first to the last.
    for (TCursor id = cxcrDragCopy; id <= cxcrDrag; ++id) {
        HCURSOR cursor = hostlib::Screen->Cursors(id);
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(cursor, &info)) << id;
        EXPECT_FALSE(info.fIcon) << id;
        // Pointing cursors point with their tip, the others at their centre.
        const bool tip = id == cxcrDragCopy || id == cxcrRemove || id == cxcrMultiDrag || id == cxcrDrag;
        // 16 is half of the 32 pixels that a cursor measures, so the hot spot of the non-pointing
        // ones is the centre.
        EXPECT_EQ(info.xHotspot, tip ? 0u : 16u) << id;
        EXPECT_EQ(info.yHotspot, tip ? 0u : 16u) << id;
        BITMAP mask{};
        GetObjectA(info.hbmMask, sizeof(mask), &mask);
        EXPECT_EQ(mask.bmWidth, 32) << id;
        // GetIconInfo makes new bitmaps that belong to the caller. The colour bitmap may be
        // missing for a black-and-white cursor, so each one is tested before it is deleted.
        if (info.hbmColor) DeleteObject(info.hbmColor);
        if (info.hbmMask) DeleteObject(info.hbmMask);
        EXPECT_NE(cursor, hostlib::Screen->Cursors(crDefault)) << id;
    }
}

TEST_F(Controls, TheSizeGripShowsButtonFace)
{
    form->SetColor(clWhite);
    auto* grip = Add<TcxSizeGrip>(form, "grip", 300, 200, 17, 17);
    Pump();
    // The pixel directly left of the grip shows the form's white, so the matches below come from
    // the grip and not from the form. 300, 200 and 316, 216 are the first and the last pixel of
    // its 17 x 17.
    EXPECT_EQ(Screen().ClientPixel(form->Handle(), 299, 200), 0xFFFFFFu);
    const std::uint32_t face = GetSysColor(COLOR_BTNFACE);
    const std::uint32_t rgb = (GetRValue(face) << 16) | (GetGValue(face) << 8) | GetBValue(face);
    EXPECT_EQ(grip->Color(), clBtnFace);
    EXPECT_EQ(Screen().ClientPixel(form->Handle(), 300, 200), rgb);
    EXPECT_EQ(Screen().ClientPixel(form->Handle(), 316, 216), rgb);
}

// ---- popup window ----

class Popups : public Controls {
protected:
    void SetUp() override
    {
        Controls::SetUp();
        // Fixes the work area at 1000 x 800, the numbers from which all expected popup positions
        // follow.
        Screen().SetWorkArea(RECT{0, 0, 1000, 800});
        popup = CreateObject<TcxPopupWindow>(form);
    }
    void TearDown() override
    {
        // The popup has no owner although the form is passed when it is made, so the fixture frees
        // it itself, and does so before the form goes.
        popup->Free();
        Screen().SetWorkArea(RECT{});
        Controls::TearDown();
    }
    // The top-left corner of a 100 x 50 popup beside a screen rectangle.
    POINT PositionFor(const RECT& owner, TcxPopupDirection direction, TcxPopupAlignHorz h, TcxPopupAlignVert v)
    {
        // Without an anchor parent the bounds are taken as screen coordinates, so the cases can
        // give them directly.
        popup->SetAnchorParent(nullptr);
        popup->SetAnchorBounds(owner);
        popup->SetBounds(0, 0, 100, 50);
        popup->SetPlacementDirection(direction);
        popup->SetHorzPlacement(h);
        popup->SetVertPlacement(v);
        // Only calculates: the popup is not shown, and its placement properties stay as they were
        // set.
        return popup->CalculatePosition();
    }
    TcxPopupWindow* popup = nullptr;
};

TEST_F(Popups, Defaults)
{
    EXPECT_EQ(popup->Owner(), nullptr);
    EXPECT_EQ(popup->HorzPlacement(), pahLeft);
    EXPECT_EQ(popup->VertPlacement(), pavBottom);
    EXPECT_EQ(popup->PlacementDirection(), pdVertical);
    EXPECT_TRUE(popup->AutoFit());
    EXPECT_EQ(popup->BorderStyle(), pbsNone);
    EXPECT_EQ(popup->FormStyle(), fsStayOnTop);
    EXPECT_EQ(popup->OutlineColor(), clWindowText);
}

TEST_F(Popups, PositionFlipsOnlyToMoreRoomAndClampsOnlyAcross)
{
    struct Case {
        const char* name;
        RECT owner;
        TcxPopupDirection direction;
        TcxPopupAlignHorz h;
        TcxPopupAlignVert v;
        POINT expected;
    };
    // Along the chosen direction the popup flips only where the other side has more room. At 770
    // to 790 the space below is 10 and above 770, so it moves up to 770 - 50 = 720. At 10 to 760
    // it has 40 below and 10 above, so it stays at 760 and sticks out. Across the direction it is
    // pushed back inside: 950 becomes 1000 - 100 = 900.
    const Case cases[] = {
        {"below", {200, 100, 300, 120}, pdVertical, pahLeft, pavBottom, {200, 120}},
        {"right-aligned below", {200, 100, 300, 120}, pdVertical, pahRight, pavBottom, {200, 120}},
        {"above", {200, 100, 300, 120}, pdVertical, pahLeft, pavTop, {200, 50}},
        {"bottom edge, more room above: flips", {200, 770, 300, 790}, pdVertical, pahLeft, pavBottom, {200, 720}},
        {"bottom edge, less room above: stays, unclamped", {200, 10, 300, 760}, pdVertical, pahLeft, pavBottom, {200, 760}},
        {"top edge, not more room above: flips down", {200, 20, 300, 40}, pdVertical, pahLeft, pavTop, {200, 40}},
        {"right edge clamps across", {950, 100, 990, 120}, pdVertical, pahLeft, pavBottom, {900, 120}},
        {"left edge clamps across", {-50, 100, 30, 120}, pdVertical, pahRight, pavBottom, {0, 120}},
        {"centred", {200, 100, 300, 120}, pdVertical, pahCenter, pavBottom, {200, 120}},
        {"centred at the left edge", {0, 100, 40, 120}, pdVertical, pahCenter, pavBottom, {0, 120}},
        {"right of", {200, 100, 300, 120}, pdHorizontal, pahRight, pavTop, {300, 100}},
        {"left of", {200, 100, 300, 120}, pdHorizontal, pahLeft, pavBottom, {100, 70}},
        {"right edge, more room left: flips", {850, 100, 950, 120}, pdHorizontal, pahRight, pavTop, {750, 100}},
        {"bottom edge clamps vertically", {200, 780, 300, 795}, pdHorizontal, pahRight, pavTop, {300, 750}},
        {"centred vertically", {200, 100, 300, 120}, pdHorizontal, pahRight, pavCenter, {300, 85}},
    };
    for (const Case& c : cases) {
        const POINT p = PositionFor(c.owner, c.direction, c.h, c.v);
        EXPECT_EQ(p.x, c.expected.x) << c.name;
        EXPECT_EQ(p.y, c.expected.y) << c.name;
        // A flip belongs to one calculation. If it were written back to the properties, the next
        // popup would start from the wrong side.
        EXPECT_EQ(popup->HorzPlacement(), c.h) << "the properties never change";
        EXPECT_EQ(popup->VertPlacement(), c.v);
    }
}

TEST_F(Popups, AThreeDimensionalFrameWithSpaceFitsAroundTheChild)
{
    auto* child = Add<TTestControl>(popup, "child", 0, 0, 100, 50);
    popup->SetBorderStyle(pbs3D);
    popup->SetBorderSpace(2);
    popup->SetAnchorParent(control);
    popup->SetAnchorBounds(control->ClientRect());
    popup->Popup();
    Pump();
    // A 3D edge of 2 pixels and a space of 2 put the child at 4. On both sides that makes 8, so a
    // child of 100 x 50 needs a popup of 108 x 58.
    EXPECT_EQ(child->Left(), 4);
    EXPECT_EQ(child->Top(), 4);
    EXPECT_EQ(popup->Width(), 108);
    EXPECT_EQ(popup->Height(), 58);
    EXPECT_EQ(popup->NCWidth(), 8);
    const POINT below = control->ClientToScreen(POINT{0, control->Height()});
    EXPECT_EQ(popup->Left(), below.x);
    EXPECT_EQ(popup->Top(), below.y);
    popup->CloseUp();
    // The children were moved by the first popup already. Adding the offset again would put the
    // child at 8.
    popup->Popup();
    EXPECT_EQ(child->Left(), 4) << "a second popup does not move the children again";
    EXPECT_EQ(popup->Width(), 108);
    popup->SetBorderStyle(pbsNone);
    // The space of 2 is still set, but without a border it does not count either.
    EXPECT_EQ(child->Left(), 0) << "the children move back";
}

TEST_F(Popups, FramesAsTheUserSeesThem)
{
    Add<TTestControl>(popup, "child", 0, 0, 60, 30);
    struct Case {
        TcxPopupBorderStyle style;
        std::uint32_t outer;  // the outermost ring; 0xFFFFFFFF: any edge colour
        int inside;           // the first pixel of the child
    };
    // Only the ultra-flat frame is expected to show the outline colour itself. For the other two
    // the test asks merely that the corner is not the child's blue.
    const Case cases[] = {{pbsUltraFlat, 0x00FF00u, 1}, {pbsFlat, 0xFFFFFFFFu, 1}, {pbs3D, 0xFFFFFFFFu, 2}};
    for (const Case& c : cases) {
        popup->SetOutlineColor(static_cast<TColor>(RGB(0, 255, 0)));
        popup->SetBorderStyle(c.style);
        popup->Popup();
        Pump();
        const POINT o{popup->Left(), popup->Top()};
        const std::uint32_t corner = Screen().ScreenPixel(o.x, o.y);
        if (c.outer != 0xFFFFFFFFu) EXPECT_EQ(corner, c.outer) << c.style;
        else EXPECT_NE(corner, 0x0000FFu) << c.style;
        // Row 15 is about halfway down the side, away from the corners. The last frame pixel and
        // the first child pixel are tested next to each other, so a frame one pixel too thin or
        // too thick is noticed.
        EXPECT_NE(Screen().ScreenPixel(o.x + c.inside - 1, o.y + 15), 0x0000FFu) << "frame " << c.style;
        EXPECT_EQ(Screen().ScreenPixel(o.x + c.inside, o.y + 15), 0x0000FFu) << "child " << c.style;
        EXPECT_EQ(Screen().ScreenPixel(o.x + popup->Width() - 1, o.y + 15) == 0x0000FFu, false) << c.style;
        popup->CloseUp();
        Pump();
    }
}

TEST_F(Popups, SwitchingProgramsClosesItAndTheOwnerCaptionGoesInactive)
{
    std::vector<WPARAM> captions;
    // The form's own window procedure is kept, so each message is still handled as before, and it
    // is put back at the end because the replacement writes to a local of this test.
    TWndMethod previous = form->WindowProc;
    form->WindowProc = [&captions, previous](TMessage& m) {
        // Collects each caption change. The last entry says how the caption looks now, whatever
        // came and went in between.
        if (m.Msg == WM_NCACTIVATE) captions.push_back(m.WParam);
        previous(m);
    };
    Add<TTestControl>(popup, "child", 0, 0, 60, 30);
    popup->SetAnchorParent(control);
    popup->SetAnchorBounds(control->ClientRect());
    popup->Popup();
    SetActiveWindow(popup->Handle());
    Pump();
    ASSERT_TRUE(popup->Visible());
    ASSERT_FALSE(captions.empty());
    EXPECT_EQ(captions.back(), static_cast<WPARAM>(TRUE)) << "the owner looks active while its popup is";
    // Tells the window system that none of its windows is in front any more, as when the user
    // switches to another program.
    quelvo::win::ForegroundChangedByDisplay(nullptr);
    Pump();
    EXPECT_FALSE(popup->Visible());
    EXPECT_EQ(captions.back(), static_cast<WPARAM>(FALSE));
    form->WindowProc = previous;
}

TEST_F(Popups, ClosesWhenItLosesTheActivation)
{
    Add<TTestControl>(popup, "child", 0, 0, 60, 30);
    popup->Popup();
    SetActiveWindow(popup->Handle());
    Pump();
    ASSERT_TRUE(popup->Visible());
    // The activation moves to another window of the same program, which has to close the popup
    // just as switching programs does.
    SetActiveWindow(form->Handle());
    Pump();
    EXPECT_FALSE(popup->Visible());
}

// ---- customize list box ----

class TRecordingListBox : public TcxCustomizeListBox {
public:
    int drags = 0;
    // -2 stands for no drag yet. -1 would not do, because a list box uses it for no selection.
    int draggedIndex = -2;

protected:
    void BeginDragAndDrop() override
    {
        ++drags;
        // The selection is read before the base takes over, so it is the one in force when the
        // drag begins.
        draggedIndex = ItemIndex();
        TcxCustomizeListBox::BeginDragAndDrop();
    }
};

TEST_F(Controls, ACustomizeListBoxStartsOneDragPastTheThreshold)
{
    auto* list = Add<TRecordingListBox>(form, "list", 220, 10, 150, 200);
    TObject* objects[3] = {CreateObject<TComponent>(form), CreateObject<TComponent>(form), CreateObject<TComponent>(form)};
    for (int i = 0; i < 3; ++i) list->Items()->AddObject("Item " + std::to_string(i), objects[i]);
    Pump();
    list->SetItemObject(objects[2]);
    EXPECT_EQ(list->ItemIndex(), 2);
    EXPECT_EQ(list->ItemObject(), objects[2]);
    // The press goes to the middle of item 1 while item 2 is selected, so the test can tell the
    // pressed item from the one selected before.
    const RECT item = list->ItemRect(1);
    const POINT p = list->ClientToScreen(POINT{10, (item.top + item.bottom) / 2});
    Screen().ButtonDown(p);
    Screen().MoveMouse(POINT{p.x + 3, p.y});
    Pump();
    EXPECT_EQ(list->drags, 0) << "inside the threshold";
    // The pressed item is remembered as soon as the button goes down, before it is known whether a
    // drag will follow.
    EXPECT_EQ(list->DragAndDropItemObject(), objects[1]);
    Screen().MoveMouse(POINT{p.x + 3, p.y + 60});
    // Two moves beyond the threshold of 5: the first begins the drag, and the second must not
    // begin another one.
    Screen().MoveMouse(POINT{p.x + 3, p.y + 80});
    Pump();
    EXPECT_EQ(list->drags, 1);
    EXPECT_EQ(list->draggedIndex, 1) << "the pressed item is selected";
    // The remembered item is given up once the drag has begun, so the index is back at -1 although
    // the button is still down.
    EXPECT_EQ(list->DragAndDropItemIndex(), -1);
    Screen().ButtonUp(POINT{p.x + 3, p.y + 80});
    Pump();
}

}  // namespace
