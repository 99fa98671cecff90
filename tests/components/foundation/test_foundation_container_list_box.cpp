// The inner list box in a container on the headless display under a
// distinct system palette: the external bars over the native ones, the grip
// corner, scrolling from the external bars, keys and dialog codes, the
// automatic drag of a multi-select list, owner drawing and the menu.
#include "components/cxLibrary.h"
#include "tests/platform/hostlib/visual/visual_fixture.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "components/foundation/cxContainerListBox.h"
#include "platform/graphics/winuserdraw.h"
#include "platform/windows/winuser.h"
#include "tests/platform/graphics/canvas.h"

using namespace hostlib;
using namespace visualtest;

namespace {

// Drives a list box inside a container with simulated mouse, keys and messages, then reads back
// bar bounds, screen pixels, selection and a shared log. The fixture builds a form holding the
// container and a plain neighbour control, and empties the log once the form is on the screen, so
// a test sees just what it caused. Log lines carry the name of the control that wrote them, which
// tells a message that reached the native list from one the container handled. Input and changes
// are followed by Pump, because scrolling, painting and bar placement are checked after the queued
// messages have run.
constexpr TColor kContainerListBoxFormColor = 0x00336699;

// A negative TColor names a system colour by the index in its low byte and goes through
// GetSysColor. A COLORREF keeps red in the low byte while screen pixels are 0xRRGGBB, so the
// channels are swapped: 0x00336699 becomes 0x996633.
std::uint32_t ContainerListBoxRgb(TColor color)
{
    const COLORREF c = color < 0 ? GetSysColor(color & 0xFF) : static_cast<COLORREF>(color);
    return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

// Notes the characters and keys that reach the native list.
class TTestListBox : public TcxCustomInnerListBox {
public:
    static TClass StaticClass() { return DefineClass<TTestListBox, TcxCustomInnerListBox>("TTestListBox"); }
    TClass ClassType() const override { return StaticClass(); }
    void DefaultHandler(TMessage& m) override
    {
        // Noted before the inherited call, at the point where a message goes on to the native
        // window procedure. A key consumed by an earlier handler leaves no "native" line, which is
        // what the Enter and Tab test relies on.
        if (m.Msg == WM_CHAR || m.Msg == WM_KEYDOWN)
            Note(this, std::string(m.Msg == WM_CHAR ? "native char " : "native key ") + std::to_string(m.WParam));
        TcxCustomInnerListBox::DefaultHandler(m);
    }
};

class TListContainer : public TcxContainer {
public:
    static TClass StaticClass() { return DefineClass<TListContainer, TcxContainer>("TListContainer"); }
    TClass ClassType() const override { return StaticClass(); }
    void Construct(TComponent* owner) override
    {
        TcxContainer::Construct(owner);
        list = CreateObject<TTestListBox>(this);
        // The name is the prefix of the list's log lines, as in "list native char 27".
        list->SetName("list");
        list->SetContainer(this);
        list->SetParent(this);
        SetInnerControl(list);
    }
    TTestListBox* list = nullptr;
    // While set, SetSize skips the container's own layout, so bounds a test gives the list by hand
    // are not overwritten.
    bool keepListBounds = false;

    void SetSize() override
    {
        if (!keepListBounds) TcxContainer::SetSize();
    }

protected:
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override
    {
        // The suffix separates a press passed on by the list from one made on the container
        // itself. It must be read here, during the press, because the flag is down again once the
        // click is over.
        Note(this, MouseNote("down", button, shift, x, y) + (InnerControlMouseDown() ? " from list" : ""));
        TcxContainer::MouseDown(button, shift, x, y);
    }
    void KeyDown(WORD& key, TShiftState shift) override
    {
        Note(this, "key " + std::to_string(key));
        TcxContainer::KeyDown(key, shift);
    }
};

class ContainerListBox : public VisualTest {
protected:
    void SetUp() override
    {
        VisualTest::SetUp();
        // The system colours are replaced before any window is created, so pixels painted from
        // them can be told apart. TearDown puts the palette back for later tests.
        quelvo::gfx::test::SetDistinctSysColors();
        cxLibraryInitialize();
        form = NewForm(400, 300);
        form->SetColor(kContainerListBoxFormColor);
        other = Add<TTraceControl>(form, "other", 300, 250, 30, 30);
        container = Add<TListContainer>(form, "container", 20, 20, 120, 100);
        container->Style()->SetBorderStyle(cbsSingle);
        list = container->list;
        // ExpectShownLikeALoneBar gives its reference bar this same kind; if the two differ, the
        // pixel comparison fails.
        list->LookAndFeel()->SetKind(lfUltraFlat);
        form->Show();
        Pump();
        Log().clear();
    }
    // The tracker goes first because a test may have installed a lambda that refers to its own
    // local variables. The form is freed while the library is still initialized.
    void TearDown() override
    {
        TPopupMenu::SetTracker(nullptr);
        form->Free();
        cxLibraryFinalize();
        quelvo::gfx::ResetSysColors();
        VisualTest::TearDown();
    }
    // Appends to what the list already holds and numbers from 0 at each call. The final Pump lets
    // the bars catch up before a test reads them.
    void Fill(int count)
    {
        list->Items()->BeginUpdate();
        for (int i = 0; i < count; ++i) list->Items()->Add("item " + std::to_string(i));
        list->Items()->EndUpdate();
        Pump();
    }
    // The native bar's rectangle in the container's client coordinates.
    RECT NativeBar(LONG objectId)
    {
        // GetScrollBarInfo needs cbSize set and answers in screen coordinates. Only the top left
        // corner is converted; the size is added to it. The result can be compared directly with
        // the BoundsRect of an external bar, whose parent is the container.
        SCROLLBARINFO info{};
        info.cbSize = sizeof(info);
        GetScrollBarInfo(list->Handle(), objectId, &info);
        const POINT p = container->ScreenToClient(POINT{info.rcScrollBar.left, info.rcScrollBar.top});
        return RECT{p.x, p.y, p.x + info.rcScrollBar.right - info.rcScrollBar.left,
                    p.y + info.rcScrollBar.bottom - info.rcScrollBar.top};
    }
    // The screen shows at the bar what a lone bar with its values shows.
    void ExpectShownLikeALoneBar(TcxScrollBar* bar)
    {
        // The reference bar stands at x 200, clear of the container, which ends at x 140, so
        // neither covers the other. It copies size, kind, range, position, page and enabled state,
        // since a difference in one of them could change the pixels.
        auto* lone = Add<TcxScrollBar>(form, "lone", 200, 20, bar->Width(), bar->Height());
        lone->SetKind(bar->Kind());
        lone->LookAndFeel()->SetKind(lfUltraFlat);
        lone->SetScrollParams(bar->Min(), bar->Max(), bar->Position(), bar->PageSize());
        lone->SetEnabled(bar->Enabled());
        Pump();
        int differences = 0;
        for (int y = 0; y < bar->Height(); ++y)
            for (int x = 0; x < bar->Width(); ++x) differences += Px(bar, x, y) != Px(lone, x, y);
        EXPECT_EQ(differences, 0) << "pixels of the bar that differ from a lone bar";
        // The native bar below looks otherwise.
        bar->SetVisible(false);
        Pump();
        differences = 0;
        for (int y = 0; y < bar->Height(); ++y)
            for (int x = 0; x < bar->Width(); ++x) differences += Px(bar, x, y) != Px(lone, x, y);
        EXPECT_GT(differences, 0) << "the native bar shows the same";
        bar->SetVisible(true);
        lone->Free();
        Pump();
    }
    // Reads the screen and not the control's own surface, so a window lying above the control
    // shows up in the result.
    std::uint32_t Px(TControl* c, int x, int y)
    {
        const POINT p = c->ClientToScreen(POINT{x, y});
        return Screen().ScreenPixel(p.x, p.y);
    }
    // Lists the selected indices, with a space after each one: items 0 and 2 give "0 2 ",
    // including the trailing space the expected strings must have.
    std::string Selection()
    {
        std::string s;
        for (int i = 0; i < list->Count(); ++i)
            if (list->Selected(i)) s += std::to_string(i) + " ";
        return s;
    }
    // A screen point 5 pixels into the item at half its height. The item rectangle moves with
    // scrolling, so the point holds only for the current top index.
    POINT ItemPoint(int index)
    {
        const RECT r = list->ItemRect(index);
        return list->ClientToScreen(POINT{r.left + 5, (r.top + r.bottom) / 2});
    }

    TForm* form = nullptr;
    TTraceControl* other = nullptr;
    TListContainer* container = nullptr;
    TTestListBox* list = nullptr;
};

std::string ContainerListBoxText(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

TEST_F(ContainerListBox, ExternalBarsFollowTheNativeBars)
{
    TcxScrollBar* v = list->VScrollBar();
    TcxScrollBar* h = list->HScrollBar();
    ASSERT_TRUE(v && h);
    EXPECT_FALSE(v->Visible());
    EXPECT_FALSE(h->Visible());
    // The wheel goes to the focused control, so the list needs the focus before the wheel step.
    list->SetFocus();
    struct Step {
        const char* what;
        std::function<void()> act;
        bool vertical;
        bool horizontal;
        int position;  // of the vertical bar; -1: the top index, whatever it is
    };
    // The steps build on each other and their order matters: the wheel step starts from top index
    // 10 and one notch down moves three items, to 13. Deleting item 29 of 30 then lowers the bar's
    // maximum from 29 to 28.
    const std::vector<Step> steps = {
        {"add", [&] { Fill(30); }, true, false, 0},
        {"horizontal extent", [&] { list->SetScrollWidth(400); }, true, true, 0},
        {"top index", [&] { list->SetTopIndex(10); }, true, true, 10},
        {"wheel", [&] { Screen().Wheel(ItemPoint(12), -WHEEL_DELTA); }, true, true, 13},
        {"delete", [&] { list->Items()->Delete(29); }, true, true, -1},
        {"resize", [&] { container->SetBounds(20, 20, 160, 140); }, true, true, -1},
        {"no horizontal extent", [&] { list->SetScrollWidth(0); }, true, false, -1},
        {"clear", [&] { list->Items()->Clear(); }, false, false, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        Pump();
        EXPECT_EQ(v->Visible(), step.vertical);
        EXPECT_EQ(h->Visible(), step.horizontal);
        for (TcxScrollBar* bar : {v, h}) {
            // A hidden bar must also give up its bounds, so that no stale rectangle stays behind
            // in the container. There is no native bar to compare it with, hence the continue.
            if (!bar->Visible()) {
                EXPECT_EQ(ContainerListBoxText(bar->BoundsRect()), "0,0,0,0");
                continue;
            }
            EXPECT_EQ(bar->Parent(), container);
            EXPECT_FALSE(bar->Ctl3D()) << "a placed bar is flat";
            EXPECT_EQ(ContainerListBoxText(bar->BoundsRect()), ContainerListBoxText(NativeBar(bar->Kind() == sbVertical ? OBJID_VSCROLL : OBJID_HSCROLL)));
        }
        if (v->Visible()) {
            if (step.position >= 0) { EXPECT_EQ(v->Position(), step.position); }
            EXPECT_EQ(v->Position(), list->TopIndex());
            // The maximum is the last index and not the count: 30 items give 29.
            EXPECT_EQ(v->Max(), list->Count() - 1);
        }
    }
}

TEST_F(ContainerListBox, TheScreenShowsTheExternalBarsAndTheGripCorner)
{
    Fill(30);
    list->SetScrollWidth(400);
    // A top index other than 0 moves the thumb off its starting place, so the comparison also
    // covers the position.
    list->SetTopIndex(7);
    Pump();
    TcxScrollBar* v = list->VScrollBar();
    TcxScrollBar* h = list->HScrollBar();
    ASSERT_TRUE(v->Visible() && h->Visible());
    ExpectShownLikeALoneBar(v);
    ExpectShownLikeALoneBar(h);
    const RECT grip = list->GetSizeGripRect();
    EXPECT_EQ(grip.right - grip.left, v->Width());
    EXPECT_EQ(grip.bottom - grip.top, h->Height());
    // Just inside the corner square, in the list's window coordinates.
    RECT window{};
    // The grip rectangle counts from the window's corner, borders included, so it is added to the
    // window rectangle; ClientToScreen would shift it by the border.
    GetWindowRect(list->Handle(), &window);
    EXPECT_EQ(Screen().ScreenPixel(window.left + grip.left + 2, window.top + grip.top + 2), ContainerListBoxRgb(clBtnFace));
    EXPECT_EQ(Screen().ScreenPixel(window.left + grip.right - 2, window.top + grip.bottom - 2), ContainerListBoxRgb(clBtnFace));
}

TEST_F(ContainerListBox, NoExternalBarsOutsideTheContainerOrWithoutAParent)
{
    Fill(30);
    // Shows that the bar was there, so finding it hidden further down is an effect of the move.
    ASSERT_TRUE(list->VScrollBar()->Visible());
    // Its native bar left of the container's client area.
    container->keepListBounds = true;
    // From -200 with a width of 150 the list ends at x -50, wholly left of the client area. The
    // container's layout has to be off, or it could bring the list back.
    list->SetBounds(-200, 2, 150, 80);
    Pump();
    EXPECT_FALSE(list->VScrollBar()->Visible());
    EXPECT_EQ(ContainerListBoxText(list->VScrollBar()->BoundsRect()), "0,0,0,0");

    auto* lone = CreateObject<TcxCustomInnerListBox>(form);
    // Attached by window handle alone: the list has a native window on the form but no parent
    // control and no container to place external bars in.
    lone->SetParentWindow(form->Handle());
    lone->SetBounds(200, 150, 80, 60);
    lone->HandleNeeded();
    for (int i = 0; i < 30; ++i) lone->Items()->Add("item");
    lone->SetScrollWidth(300);
    Pump();
    SCROLLBARINFO info{};
    info.cbSize = sizeof(info);
    // Shows that this list does need scrolling, so the hidden external bars are not just the
    // result of a list that fits.
    ASSERT_TRUE(GetScrollBarInfo(lone->Handle(), OBJID_VSCROLL, &info));
    EXPECT_EQ(info.rgstate[0] & STATE_SYSTEM_INVISIBLE, 0u) << "the native bar shows";
    EXPECT_FALSE(lone->VScrollBar()->Visible());
    EXPECT_FALSE(lone->HScrollBar()->Visible());
    lone->Free();
}


TEST_F(ContainerListBox, TheExternalVerticalBarScrollsTheList)
{
    Fill(40);
    TcxScrollBar* v = list->VScrollBar();
    ASSERT_TRUE(v->Visible());
    const int page = v->PageSize();
    // A page step moves by page - 1, so the page must be larger than 2 for it to differ from a
    // line step.
    ASSERT_GT(page, 2);
    // Takes a rectangle in the bar's client coordinates and clicks its centre, so the bar's own
    // hit testing picks the part.
    const auto press = [&](const RECT& r) {
        Screen().Click(v->ClientToScreen(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}));
        Pump();
    };
    press(v->LineDownRect());
    EXPECT_EQ(list->TopIndex(), 1) << "a line step sets the top item";
    press(v->LineUpRect());
    EXPECT_EQ(list->TopIndex(), 0);
    press(v->PageDownRect());
    EXPECT_EQ(list->TopIndex(), page - 1) << "a page step goes through the native bar";
    EXPECT_EQ(v->Position(), list->TopIndex());
    // Dragging the thumb to the far end.
    const RECT thumb = v->ThumbnailRect();
    const POINT from = v->ClientToScreen(POINT{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2});
    Screen().ButtonDown(from);
    // Moving by the full height of the bar overshoots the track on purpose: the thumb stops at its
    // end, where the top index is the count less one page. With a page of 6 that would be 34.
    Screen().MoveMouse(POINT{from.x, from.y + v->Height()});
    Screen().ButtonUp(POINT{from.x, from.y + v->Height()});
    Pump();
    EXPECT_EQ(list->TopIndex(), 40 - page) << "the thumb position reaches the native list";
    EXPECT_EQ(v->Position(), list->TopIndex());
}

TEST_F(ContainerListBox, EnterAndTabNeverReachTheNativeList)
{
    Fill(5);
    list->SetFocus();
    Pump();
    Log().clear();
    // Typed letters go to the list's own search; Escape passes through.
    for (char c : {'\r', '\t', '\x1b'}) list->Perform(WM_CHAR, static_cast<WPARAM>(c), 0);
    EXPECT_EQ(Log(), (Trace{"list native char 27"}));
    Log().clear();
    // This key comes in through the display and the message loop, so Tab can act as navigation
    // here.
    Screen().PressKey(VK_TAB);
    Pump();
    EXPECT_EQ(GetFocus(), other->Handle()) << "Tab moves on to the next control";
    for (const std::string& line : Log()) EXPECT_EQ(line.find("native"), std::string::npos) << line;
    EXPECT_NE(std::find(Log().begin(), Log().end(), "container key 9"), Log().end()) << "the container sees Tab";
}

TEST_F(ContainerListBox, DialogCodesWantTabUnlessCtrlIsHeld)
{
    struct Case {
        bool withContainer;
        bool ctrl;
        LRESULT wanted;
    };
    // Without a container the list must not ask for Tab. Its WANTCHARS bit is left unchecked in
    // that case, since the native list may report it by itself.
    const Case cases[] = {{true, false, DLGC_WANTCHARS | DLGC_WANTTAB}, {true, true, DLGC_WANTCHARS}, {false, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("container ") + (c.withContainer ? "yes" : "no") + " ctrl " + (c.ctrl ? "yes" : "no"));
        list->SetContainer(c.withContainer ? container : nullptr);
        // Pressed through the display so that the key state reads as held when the code is asked
        // for, and released at the end of the round so the next case starts without it.
        if (c.ctrl) Screen().KeyDown(VK_CONTROL);
        Pump();
        const LRESULT code = list->Perform(WM_GETDLGCODE);
        EXPECT_EQ(code & DLGC_WANTTAB, c.wanted & DLGC_WANTTAB);
        if (c.withContainer) { EXPECT_EQ(code & DLGC_WANTCHARS, DLGC_WANTCHARS); }
        EXPECT_EQ(code & DLGC_WANTARROWS, DLGC_WANTARROWS) << "the native list's own code stays";
        if (c.ctrl) Screen().KeyUp(VK_CONTROL);
        Pump();
    }
}

TEST_F(ContainerListBox, MouseGoesToTheContainerMovedByTheListsPlace)
{
    Fill(5);
    Log().clear();
    bool clicked = false;
    container->OnClick = TNotifyEvent::FromFunction([&](TObject*) { clicked = true; });
    Screen().Click(list->ClientToScreen(POINT{10, 5}));
    Pump();
    const POINT offset{list->Left(), list->Top()};
    // The container sees the press in its own coordinates: the list's Left and Top are added to
    // the point. With the list at 2,2 the press at 10,5 would be logged as 12,7.
    const std::string down = "container " + MouseNote("down", mbLeft, {ssLeft}, 10 + offset.x, 5 + offset.y) + " from list";
    EXPECT_NE(std::find(Log().begin(), Log().end(), down), Log().end()) << down;
    EXPECT_FALSE(container->InnerControlMouseDown());
    EXPECT_EQ(list->ItemIndex(), 0);
    EXPECT_TRUE(clicked) << "a click on the list is the container's click";
}

TEST_F(ContainerListBox, AutomaticDragOfAMultiSelectList)
{
    struct Case {
        const char* what;
        int item;
        int modifier;  // 0: none
        const char* selection;
        bool drags;
    };
    // A plain press on a selected item keeps the whole selection for the drag, and on an
    // unselected item selects that one alone and drags it. Ctrl on an unselected item and Shift
    // only change the selection and start no drag.
    const Case cases[] = {
        {"a selected item", 2, 0, "0 2 ", true},
        {"a selected item with Ctrl", 2, VK_CONTROL, "0 2 ", true},
        {"an unselected item", 1, 0, "1 ", true},
        {"an unselected item with Ctrl", 1, VK_CONTROL, "0 1 2 ", false},
        {"a selected item with Shift", 2, VK_SHIFT, "0 1 2 ", false},
    };
    Fill(6);
    list->SetMultiSelect(true);
    container->SetDragMode(dmAutomatic);
    Pump();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Advance(2000);  // no double click
        // Each case starts again from items 0 and 2 with the anchor on 0. The anchor decides the
        // Shift case: a press on item 2 extends from 0 and yields "0 1 2 ".
        list->ClearSelection();
        list->SetSelected(0, true);
        list->SetSelected(2, true);
        list->Perform(LB_SETANCHORINDEX, 0, 0);
        if (c.modifier) Screen().KeyDown(c.modifier);
        Screen().ButtonDown(ItemPoint(c.item));
        Pump();
        EXPECT_EQ(Selection(), c.selection);
        EXPECT_EQ(container->Dragging(), c.drags);
        EXPECT_FALSE(list->Dragging()) << "the list never drags on its own";
        EXPECT_EQ(list->DragMode(), dmAutomatic) << "its own drag mode comes back";
        Screen().ButtonUp(ItemPoint(c.item));
        if (c.modifier) Screen().KeyUp(c.modifier);
        Pump();
        EXPECT_FALSE(container->Dragging());
    }
}

TEST_F(ContainerListBox, OwnerDrawnItemsAndTheFocusRectangle)
{
    Fill(5);
    list->SetStyle(lbOwnerDrawFixed);
    list->SetItemIndex(1);
    list->SetFocus();
    Pump();
    const RECT selected = list->ItemRect(1);
    // Sampled near the right edge, away from the short item text, so that the pixel is selection
    // background.
    EXPECT_EQ(Px(list, selected.right - 3, (selected.top + selected.bottom) / 2), ContainerListBoxRgb(clHighlight));
    // Compares the item's top row with the row two pixels below it, column by column. A focus
    // rectangle differs in some columns, while an evenly filled item differs in none.
    const auto framed = [&](const RECT& r) {
        int off = 0;
        for (int x = r.left; x < r.right; ++x) off += Px(list, x, r.top) != Px(list, x, r.top + 2);
        return off > 0;
    };
    EXPECT_TRUE(framed(selected)) << "the focus rectangle without a drawing handler";
    list->OnDrawItem = TDrawItemEvent::FromFunction([&](TWinControl*, int, RECT r, TOwnerDrawState) {
        list->Canvas()->Brush()->SetColor(clLime);
        list->Canvas()->FillRect(r);
    });
    list->Invalidate();
    Pump();
    EXPECT_EQ(Px(list, selected.left + 3, selected.top + 3), ContainerListBoxRgb(clLime));
    EXPECT_FALSE(framed(selected)) << "a drawing handler draws the focus itself";
}

TEST_F(ContainerListBox, ARightClickShowsTheContainersMenu)
{
    Fill(5);
    auto* menu = CreateObject<TPopupMenu>(form);
    container->SetPopupMenu(menu);
    TPopupMenu* shown = nullptr;
    // Stands in for the menu's tracking: it notes which menu was asked for and returns no item, so
    // the click ends without a choice.
    TPopupMenu::SetTracker([&](TPopupMenu* m, int, int) -> TMenuItem* {
        shown = m;
        return nullptr;
    });
    // The list has been given no menu of its own here, so this one comes from the container.
    EXPECT_EQ(list->GetPopupMenu(), menu);
    Screen().Click(ItemPoint(1), quelvo::win::MouseButton::Right);
    Pump();
    EXPECT_EQ(shown, menu);
}

}  // namespace
