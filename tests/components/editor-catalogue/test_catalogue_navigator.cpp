// The navigator on a form: which buttons a data control enables, how
// clicks reach it, the strip's size, the mouse with auto-repeat, keys,
// hints, images, binding, and what the user sees of it.
#include "tests/components/editor-catalogue/catalogue_fixture.h"

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "components/editor-catalogue/cxNavigator.h"
#include "platform/hostlib/core/form_resource.h"
#include "platform/hostlib/visual/imagelist.h"
#include "platform/windows/winuser.h"

using namespace hostlib;
using namespace cataloguetest;

namespace {

// A data control as the navigator sees it, recording the actions asked of it.
class TFakeDataControl : public TComponent, public IcxNavigator {
public:
    // Gives the class a name, by which a form resource can write and create it once it is
    // registered.
    static TClass StaticClass() { return DefineClass<TFakeDataControl, TComponent>("TFakeDataControl"); }
    TClass ClassType() const override { return StaticClass(); }

    bool CanDelete() override { return canDelete; }
    bool CanEdit() override { return canEdit; }
    bool CanInsert() override { return canInsert; }
    bool GetNavigatorIsActive() override { return active; }
    bool IsBOF() override { return bof; }
    bool IsBookmarkAvailable() override { return bookmark; }
    bool GetIsEditing() override { return editing; }
    bool IsEOF() override { return eof; }
    void ClearBookmark() override { bookmark = false; }
    // The action is recorded before the hook runs, so it is in the list even if the hook frees the
    // navigator or throws.
    void DoAction(int index) override
    {
        actions.push_back(index);
        if (onAction) onAction(index);
    }
    TcxNavigatorControlNotifier* GetNotifier() override { return notifier.get(); }
    bool IsActionSupported(int index) override { return !unsupported.count(index); }
    // Puts back the state flags only; the recorded actions, the hook and the unsupported set stay
    // as they are.
    void Reset()
    {
        active = canInsert = canDelete = canEdit = true;
        bof = eof = editing = bookmark = false;
    }

    bool active = true, bof = false, eof = false, canInsert = true, canDelete = true, canEdit = true;
    bool editing = false, bookmark = false;
    std::set<int> unsupported;
    std::vector<int> actions;
    std::function<void(int)> onAction;
    // Bound navigators are counted here, and a test calls it to tell them that the flags have
    // changed. Setting a flag alone sends no notice.
    ObjectPtr<TcxNavigatorControlNotifier> notifier = MakeObject<TcxNavigatorControlNotifier>();
};

// The form holds both the data control and the navigator, but SetUp leaves them unbound, so that
// each test chooses when to bind and can set up flags or buttons before.
class Navigator : public CatalogueTest {
protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        form = NewForm(400, 200);
        data = CreateObject<TFakeDataControl>(form);
        nav = Add<TcxNavigator>(form, "Nav", 10, 10, 300, 25);
        nav->LookAndFeel()->SetKind(lfStandard);
    }
    void Show()
    {
        form->Show();
        Pump();
    }
    // "1" per effectively enabled button, in index order.
    std::string EnabledMask()
    {
        std::string mask;
        for (int i = 0; i < NavigatorButtonCount; ++i) mask += nav->Buttons()->Button(i)->GetInternalEnabled() ? '1' : '0';
        return mask;
    }
    // Looks a button up by its fixed index, since hidden buttons are missing from the view and
    // positions there shift. If the button is not shown, the failure is recorded and an empty
    // rectangle returned, so the test goes on.
    RECT Bounds(int index)
    {
        TcxNavigatorViewInfo* vi = nav->ViewInfo();
        // A change may have left the layout out of date; without this the bounds could be those of
        // the old one.
        if (vi->IsDirty()) vi->Calculate();
        for (int i = 0; i < vi->ButtonCount(); ++i)
            if (vi->ButtonViewInfo(i).Button->DefaultIndex() == index) return vi->ButtonViewInfo(i).Bounds;
        ADD_FAILURE() << "button " << index << " is not shown";
        return RECT{};
    }
    POINT Centre(int index)
    {
        const RECT r = Bounds(index);
        return At(nav, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    // Where the default glyph of a standard button sits in the navigator.
    POINT GlyphOrigin(int index)
    {
        const RECT r = Bounds(index);
        // Centres a glyph 12 wide and 11 high. In a button of 20 by 25 it starts 4 pixels from the
        // left and 7 from the top.
        return POINT{r.left + (r.right - r.left - 12) / 2, r.top + (r.bottom - r.top - 11) / 2};
    }

    TFakeDataControl* data = nullptr;
    TcxNavigator* nav = nullptr;
};

TEST_F(Navigator, TheDataControlsStateDecidesWhichButtonsAreEnabled)
{
    EXPECT_EQ(EnabledMask(), "000000000000000") << "unbound";
    // Clicking with no control bound must be harmless, and the data control, which exists already,
    // must not hear of it.
    nav->Buttons()->ClickButton(NBDI_NEXT);
    EXPECT_TRUE(data->actions.empty());

    nav->SetControl(data);
    struct Case {
        const char* what;
        std::function<void()> set;
        const char* mask;
    };
    // Digits count from 0 at the left. At the start of the data 0 to 2 go off, at the end 3 to 5.
    // Editing turns 8 off and 9 and 10 on, a kept bookmark turns 13 on, and Delete is 7.
    const std::vector<Case> cases = {
        {"browsing", [] {}, "111111111001101"},
        {"at the start", [&] { data->bof = true; }, "000111111001101"},
        {"at the end, editing, bookmark kept", [&] { data->eof = data->editing = data->bookmark = true; },
         "111000110111111"},
        {"read-only", [&] { data->canEdit = data->canInsert = data->canDelete = false; }, "111111000001101"},
        {"inactive: only Filter", [&] { data->active = false; }, "000000000000001"},
        {"the navigator disabled", [&] { nav->SetEnabled(false); }, "000000000000000"},
        {"Delete switched off", [&] { nav->Buttons()->Delete()->SetEnabled(false); }, "111111101001101"},
    };
    for (const Case& c : cases) {
        // The cases change shared objects, so flags, navigator and Delete button are all put back
        // before each one. The case's own change has to come after that.
        data->Reset();
        nav->SetEnabled(true);
        nav->Buttons()->Delete()->SetEnabled(true);
        c.set();
        EXPECT_EQ(EnabledMask(), c.mask) << c.what;
    }
}

TEST_F(Navigator, ClicksGoToOnClickElseTheEventElseTheDataControl)
{
    nav->SetControl(data);
    std::vector<std::string> log;
    nav->Buttons()->OnButtonClick = TcxNavigatorButtonClickEvent::FromFunction([&](TObject* sender, int index, bool& done) {
        EXPECT_EQ(sender, nav->Buttons());
        log.push_back("event " + std::to_string(index));
        // Setting done for Insert keeps the default action from running; for Next it stays false,
        // so the data control is still asked.
        done = index == NBDI_INSERT;
    });
    nav->Buttons()->Refresh()->OnClick = TNotifyEvent::FromFunction([&](TObject* sender) {
        EXPECT_EQ(sender, nav->Buttons()->Refresh());
        log.push_back("own");
    });
    for (int index : {NBDI_INSERT, NBDI_NEXT, NBDI_REFRESH}) nav->Buttons()->ClickButton(index);
    // Refresh logs "own" and no event: a button's own OnClick takes the place of both the common
    // event and the data control's action.
    EXPECT_EQ(log, (std::vector<std::string>{"event 6", "event 3", "own"}));
    EXPECT_EQ(data->actions, std::vector<int>{NBDI_NEXT});

    // After the action the buttons re-read their states without a new layout.
    Show();
    data->onAction = [&](int) { data->eof = true; };
    nav->Buttons()->ClickButton(NBDI_NEXT);
    // No notifier call was made here. Running the action alone has to make the navigator read the
    // end flag again.
    EXPECT_EQ(nav->ViewInfo()->GetButtonState(NBDI_NEXT), cxbsDisabled);
    EXPECT_EQ(nav->ViewInfo()->GetButtonState(NBDI_PRIOR), cxbsNormal);
}

TEST_F(Navigator, TheStripIsAsWideAsItsButtonsWithExtraSpaceSharedEvenly)
{
    Show();
    struct Case {
        TcxLookAndFeelKind kind;
        int requested, width, firstWidth, lastWidth;
    };
    // Standard buttons need 12 + 2 + 2 + 1 = 17 pixels; ultra-flat ones 15,
    // and 16 at either end.
    const Case cases[] = {
        {lfStandard, 300, 300, 20, 20}, {lfStandard, 310, 300, 20, 20}, {lfStandard, 100, 255, 17, 17},
        {lfUltraFlat, 227, 227, 16, 16}, {lfUltraFlat, 260, 257, 18, 18},
    };
    for (const Case& c : cases) {
        nav->LookAndFeel()->SetKind(c.kind);
        Pump();
        nav->SetBounds(10, 10, c.requested, 3);
        EXPECT_EQ(nav->Width(), c.width) << c.requested;
        EXPECT_EQ(nav->Height(), 5) << "raised to the buttons' least height";
        EXPECT_EQ(Bounds(NBDI_FIRST).right - Bounds(NBDI_FIRST).left, c.firstWidth) << c.requested;
        EXPECT_EQ(Bounds(NBDI_FILTER).right - Bounds(NBDI_FILTER).left, c.lastWidth) << c.requested;
        // The last button ends exactly at the navigator's edge, so the dropped pixels leave no
        // gap.
        EXPECT_EQ(Bounds(NBDI_FILTER).right, c.width);
    }
    nav->SetBounds(10, 10, 300, 25);
    EXPECT_EQ(nav->Height(), 25);
    for (int i = 0; i < NavigatorButtonCount; ++i) nav->Buttons()->Button(i)->SetVisible(false);
    EXPECT_EQ(nav->Width(), 0);
}

TEST_F(Navigator, AnUnsupportedActionHidesItsButtonUnlessVisibleWasSet)
{
    Show();
    data->unsupported = {NBDI_FILTER, NBDI_SAVEBOOKMARK};
    // Setting Visible to false and back to true ends at the value it had, but marks it as
    // assigned. That mark is what keeps the button shown although its action is unsupported.
    nav->Buttons()->SaveBookmark()->SetVisible(false);
    nav->Buttons()->SaveBookmark()->SetVisible(true);
    nav->SetControl(data);
    EXPECT_FALSE(nav->Buttons()->Filter()->Visible());
    EXPECT_TRUE(nav->Buttons()->SaveBookmark()->Visible());
    EXPECT_FALSE(nav->Buttons()->Filter()->IsVisibleAssigned()) << "not stored in a form resource";
    EXPECT_EQ(nav->ViewInfo()->ButtonCount(), 14);
    // 300 divided by 14 gives 21 whole pixels a button, so the strip becomes 294 wide.
    EXPECT_EQ(nav->Width() % 14, 0) << "300 shrinks to the nearest share among 14 buttons";
    // Forgets what was assigned, so the unsupported bookmark button is now hidden like Filter.
    nav->RestoreButtons();
    EXPECT_FALSE(nav->Buttons()->SaveBookmark()->Visible());
    // Without a control there is nothing to say an action is unsupported, so the button that was
    // hidden for it comes back.
    nav->SetControl(nullptr);
    EXPECT_TRUE(nav->Buttons()->Filter()->Visible());
}

TEST_F(Navigator, BindingRefusesOtherComponentsAndEndsWhenTheControlGoes)
{
    Show();
    // A component that does not implement IcxNavigator. Binding to it leaves the control null and
    // raises nothing.
    TComponent* plain = CreateObject<TComponent>(form);
    nav->SetControl(plain);
    EXPECT_EQ(nav->Control(), nullptr);
    nav->SetControl(data);
    EXPECT_EQ(data->notifier->Count(), 1);

    // The data control refreshes its navigators through the notifier.
    data->eof = true;
    data->notifier->RefreshNavigatorButtons();
    EXPECT_EQ(nav->ViewInfo()->GetButtonState(NBDI_LAST), cxbsDisabled);

    auto* other = CreateObject<TFakeDataControl>(form);
    // Binding to another control must leave the old notifier as well as join the new one, or the
    // old control would go on calling this navigator.
    nav->SetControl(other);
    EXPECT_EQ(data->notifier->Count(), 0);
    EXPECT_EQ(other->notifier->Count(), 1);
    // The navigator must drop its pointer when the bound control is freed. The mask is then that
    // of an unbound navigator.
    other->Free();
    EXPECT_EQ(nav->Control(), nullptr);
    EXPECT_EQ(EnabledMask(), "000000000000000");

    nav->SetControl(data);
    // The reverse order of destruction: the data control lives on and must not keep a link to the
    // freed navigator.
    nav->Free();
    EXPECT_EQ(data->notifier->Count(), 0) << "a freed navigator leaves the notifier";
}

TEST_F(Navigator, HoldingNextRepeatsAndOnlyAReleaseOverThePressedButtonClicks)
{
    nav->SetControl(data);
    Show();
    auto count = [&](int index) { return static_cast<int>(std::count(data->actions.begin(), data->actions.end(), index)); };

    // Held: after 400 ms, then every 100 ms, and once more on release.
    Screen().MoveMouse(Centre(NBDI_NEXT));
    Screen().ButtonDown(Centre(NBDI_NEXT));
    Pump();
    EXPECT_EQ(nav->ViewInfo()->GetButtonState(NBDI_NEXT), cxbsPressed);
    std::vector<int> seen;
    // Steps end at 100 to 600 ms. The first repeat falls on the fourth step and one more on each
    // of the two after it, hence 0, 0, 0, 1, 2, 3.
    for (int step = 0; step < 6; ++step) {
        Advance(100);
        seen.push_back(count(NBDI_NEXT));
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 0, 0, 1, 2, 3}));
    Screen().ButtonUp(Centre(NBDI_NEXT));
    Pump();
    EXPECT_EQ(count(NBDI_NEXT), 4);

    // Sliding off pauses the repeat, and a release elsewhere clicks nothing.
    data->actions.clear();
    Screen().ButtonDown(Centre(NBDI_NEXT));
    Pump();
    Advance(100);
    Advance(300);
    Screen().MoveMouse(Centre(NBDI_LAST));
    Pump();
    Advance(100);
    Advance(100);
    Screen().ButtonUp(Centre(NBDI_LAST));
    Pump();
    // The one Next is the repeat at 400 ms, before the pointer moved. The two later waits add
    // none, and the release over Last clicks neither button.
    EXPECT_EQ(data->actions, std::vector<int>{NBDI_NEXT});

    // Delete neither repeats nor deletes when the pointer slides off it.
    data->actions.clear();
    Screen().MoveMouse(Centre(NBDI_DELETE));
    Screen().ButtonDown(Centre(NBDI_DELETE));
    Pump();
    Advance(100);
    Advance(400);
    // Height 40 is below the strip, which is 25 high, so the release falls outside all the
    // buttons.
    Screen().MoveMouse(At(nav, 5, 40));
    Screen().ButtonUp(At(nav, 5, 40));
    Pump();
    EXPECT_TRUE(data->actions.empty());
    // A press and a release on the button itself do delete, once, which shows that the earlier
    // silence came from sliding off.
    Screen().Click(Centre(NBDI_DELETE));
    Pump();
    EXPECT_EQ(data->actions, std::vector<int>{NBDI_DELETE});

    // A disabled button takes no press.
    data->actions.clear();
    data->bof = true;
    // The navigator has to be told of the new flag; until then First would still count as enabled.
    data->notifier->RefreshNavigatorButtons();
    Screen().Click(Centre(NBDI_FIRST));
    Pump();
    EXPECT_TRUE(data->actions.empty());
}

TEST_F(Navigator, LeftAndRightMoveTheFocusedButtonAndSpaceClicksIt)
{
    nav->SetControl(data);
    nav->SetTabStop(true);
    Show();
    nav->SetFocus();
    Pump();
    EXPECT_EQ(nav->ViewInfo()->FocusedButton(), nav->Buttons()->First());
    Key(VK_LEFT);
    EXPECT_EQ(nav->ViewInfo()->FocusedButton(), nav->Buttons()->First()) << "no wrap at the start";
    data->bof = true;
    data->notifier->RefreshNavigatorButtons();
    Key(VK_SPACE);
    EXPECT_TRUE(data->actions.empty()) << "First is disabled";
    // Fourteen steps lead from the first of the 15 buttons to the last, so 20 presses also try to
    // go beyond it. Disabled buttons are not skipped: the focus can rest on one, and Space then
    // does nothing.
    for (int i = 0; i < 20; ++i) Key(VK_RIGHT);
    EXPECT_EQ(nav->ViewInfo()->FocusedButton(), nav->Buttons()->Filter()) << "no wrap at the end";
    Key(VK_LEFT);
    Key(VK_SPACE);
    EXPECT_TRUE(data->actions.empty()) << "Goto Bookmark without a bookmark";
    Key(VK_LEFT);
    Key(VK_SPACE);
    EXPECT_EQ(data->actions, std::vector<int>{NBDI_SAVEBOOKMARK});

    // A hidden focused button gives the focus back to the first one shown.
    nav->Buttons()->SaveBookmark()->SetVisible(false);
    nav->Buttons()->First()->SetVisible(false);
    // First is hidden as well, so the first button still shown is PriorPage.
    EXPECT_EQ(nav->ViewInfo()->FocusedButton(), nav->Buttons()->PriorPage());
}

// A click's handlers may free the navigator: neither the default action nor
// the navigator's own selection work runs on over it. A held button's
// repeat neither ticks again nor, where the handler raises after freeing
// it, stops the freed repeat.
TEST_F(Navigator, NothingRunsOnAfterAClickHandlerFreesTheNavigator)
{
    // Names the three places where a click can run a handler: the button itself, the buttons'
    // common event and the data control. Each is combined with all three ways to click.
    enum Freer { ButtonOnClick, OnButtonClick, DataAction };
    enum How { ByMouse, ByKey, HeldRaising };
    const struct {
        const char* what;
        Freer freer;
        How how;
    } cases[] = {
        {"the button's own click, by the mouse", ButtonOnClick, ByMouse},
        {"the buttons' click event, by the mouse", OnButtonClick, ByMouse},
        {"the data control's action, by the mouse", DataAction, ByMouse},
        {"the button's own click, by the space key", ButtonOnClick, ByKey},
        {"the buttons' click event, by the space key", OnButtonClick, ByKey},
        {"the data control's action, by the space key", DataAction, ByKey},
        {"the button's own click, by a held button's repeat", ButtonOnClick, HeldRaising},
        {"the buttons' click event, by a held button's repeat", OnButtonClick, HeldRaising},
        {"the data control's action, by a held button's repeat", DataAction, HeldRaising},
    };
    Show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before freed its navigator and cleared the pointer, so a new one is made here;
        // the first case uses the one from SetUp.
        if (!nav) nav = Add<TcxNavigator>(form, "Nav", 10, 10, 300, 25);
        nav->SetControl(data);
        nav->SetTabStop(true);
        Pump();
        // Taken before the click, since afterwards the navigator itself can no longer be asked.
        const auto alive = nav->AliveToken();
        int runs = 0;
        // Counts each call but frees only once. When held, it throws after freeing, so the
        // exception passes through the repeat's code with the navigator already gone.
        const auto freeIt = [&] {
            if (runs++ == 0 && *alive) nav->Free();
            if (c.how == HeldRaising) throw Exception("The record could not be read");
        };
        // Only Prior and Next repeat; the space key clicks the first button.
        const int index = c.how == HeldRaising ? NBDI_NEXT : NBDI_FIRST;
        if (c.freer == ButtonOnClick)
            nav->Buttons()->Button(index)->OnClick = TNotifyEvent::FromFunction([&](TObject*) { freeIt(); });
        else if (c.freer == OnButtonClick)
            nav->Buttons()->OnButtonClick =
                TcxNavigatorButtonClickEvent::FromFunction([&](TObject*, int, bool&) { freeIt(); });
        else
            data->onAction = [&](int) { freeIt(); };
        // Worked out beforehand, because the release after a held press needs the point when the
        // navigator no longer exists.
        const POINT at = Centre(index);
        if (c.how == ByKey) {
            nav->SetFocus();
            Pump();
            Key(VK_SPACE);
        } else if (c.how == ByMouse) {
            Screen().MoveMouse(at);
            Screen().Click(at);
        } else {
            // The first repeat comes after 400 ms; held on past it, no more.
            Screen().MoveMouse(at);
            Screen().ButtonDown(at);
            Pump();
            // Runs to 800 ms, so a repeat that survived would tick again at 500 and after and
            // raise the count above 1.
            for (int step = 0; step < 8; ++step) Advance(100);
            Screen().ButtonUp(at);
        }
        Pump();
        // The data control outlives the navigator, and its hook refers to locals of this pass of
        // the loop, so it must not stay set.
        data->onAction = nullptr;
        EXPECT_EQ(runs, 1) << "the handler ran once";
        EXPECT_FALSE(*alive);
        // Cleans up after a failed case, so that the next one does not start with two navigators
        // on the form.
        if (*alive) nav->Free();
        nav = nullptr;
        Pump();
    }
}

TEST_F(Navigator, AHintShowsTheShortPartBelowThePointerAfterAPause)
{
    nav->SetControl(data);
    nav->SetShowHint(true);
    nav->Buttons()->Next()->SetHint("Go|Moves to the next record");
    Show();
    TcxNavigatorViewInfo* vi = nav->ViewInfo();
    const POINT over = Centre(NBDI_NEXT);
    Screen().MoveMouse(over);
    Pump();
    // The pause ends between 400 and 500 ms: there is no hint yet after the first wait, but there
    // is one after another 100.
    Advance(400);
    EXPECT_FALSE(vi->HintShowing());
    Advance(100);
    ASSERT_TRUE(vi->HintShowing());
    // The part before the bar is what the hint shows; the longer text after it stays out.
    EXPECT_EQ(vi->HintWindow()->Caption(), "Go");
    EXPECT_EQ(vi->HintWindow()->Top(), over.y + GetSystemMetrics(SM_CYCURSOR)) << "a cursor without an image";
    EXPECT_EQ(vi->HintWindow()->Left(), over.x);
    EXPECT_EQ(vi->HintWindow()->Color(), Application->HintColor());

    // Moving to the next button moves the hint at once; an empty own hint
    // shows the default one.
    Screen().MoveMouse(Centre(NBDI_LAST));
    Pump();
    ASSERT_TRUE(vi->HintShowing());
    EXPECT_EQ(vi->HintWindow()->Caption(), "Last record");

    // Sent straight to the navigator, so it needs no keyboard focus for this.
    nav->Perform(WM_KEYDOWN, VK_SHIFT, 0);
    EXPECT_FALSE(vi->HintShowing()) << "a key hides it";
    // Height 60 is below the strip. The 600 ms waited here are longer than the pause, so a hint
    // that was merely late would show.
    Screen().MoveMouse(At(nav, 5, 60));
    Pump();
    Advance(600);
    EXPECT_FALSE(vi->HintShowing()) << "no button under the pointer";

    nav->SetShowHint(false);
    Screen().MoveMouse(Centre(NBDI_NEXT));
    Pump();
    Advance(600);
    EXPECT_FALSE(vi->HintShowing());
}

TEST_F(Navigator, OwnImagesReplaceADefaultGlyphOnlyWithAnImageIndex)
{
    // Made without an owner, so this pointer decides when the list dies.
    auto images = MakeObject<TImageList>(static_cast<TComponent*>(nullptr));
    // The same size as the default glyphs, so that GlyphOrigin also gives the place of an own
    // image.
    images->SetSize(12, 11);
    auto red = MakeObject<TBitmap>();
    red->SetSize(12, 11);
    red->Canvas()->Brush()->SetColor(clRed);
    red->Canvas()->FillRect(RECT{0, 0, 12, 11});
    images->AddMasked(red.get(), clNone);
    nav->SetControl(data);
    nav->Buttons()->SetImages(images.get());
    nav->Buttons()->Prior()->SetImageIndex(0);
    Show();
    const POINT prior = GlyphOrigin(NBDI_PRIOR), next = GlyphOrigin(NBDI_NEXT);
    // A default glyph leaves this corner pixel in the button's face colour, as the check on Next
    // shows, so red here can come only from the image.
    EXPECT_EQ(Pixel(nav, prior.x + 1, prior.y + 1), Rgb(clRed));
    EXPECT_EQ(Pixel(nav, next.x + 4, next.y + 5), Rgb(clBlack)) << "ImageIndex -1 keeps the default glyph";
    EXPECT_EQ(Pixel(nav, next.x + 1, next.y + 1), Rgb(clBtnFace));

    // Frees the list while the buttons still refer to it. They have to let go of it, and Prior
    // must go back to its default glyph although its image index is still 0.
    images.reset();
    EXPECT_EQ(nav->Buttons()->Images(), nullptr) << "a freed list is let go";
    Pump();
    EXPECT_EQ(Pixel(nav, prior.x + 5, prior.y + 5), Rgb(clBlack));
}

TEST_F(Navigator, AFormShowsEnabledAndEmbossedGlyphsAndTheHotFrame)
{
    nav->SetControl(data);
    data->bof = true;
    Show();
    // Next's triangle: its tip column at x 4, row 5 of the glyph.
    const POINT next = GlyphOrigin(NBDI_NEXT), prior = GlyphOrigin(NBDI_PRIOR);
    EXPECT_EQ(Pixel(nav, next.x + 4, next.y + 5), Rgb(clBlack));
    // A pixel outside the triangle, which shows that the glyph is drawn as a shape and not as a
    // filled block.
    EXPECT_EQ(Pixel(nav, next.x + 8, next.y + 6), Rgb(clBtnFace));
    // Prior is disabled: shadow over a highlight one pixel down and right.
    EXPECT_EQ(Pixel(nav, prior.x + 5, prior.y + 5), Rgb(clBtnShadow));
    EXPECT_EQ(Pixel(nav, prior.x + 8, prior.y + 6), Rgb(clBtnHighlight));

    // Pressed: the glyph moves one pixel right and down.
    Screen().MoveMouse(Centre(NBDI_NEXT));
    Screen().ButtonDown(Centre(NBDI_NEXT));
    Pump();
    EXPECT_EQ(Pixel(nav, next.x + 4, next.y + 5), Rgb(clBtnFace));
    // The black pixel found at 4, 5 before the press is now at 5, 6, and its old place shows the
    // button's face.
    EXPECT_EQ(Pixel(nav, next.x + 5, next.y + 6), Rgb(clBlack));
    Screen().ButtonUp(Centre(NBDI_NEXT));
    Pump();

    // Ultra-flat: the frame lights up while the pointer is over a button.
    nav->LookAndFeel()->SetKind(lfUltraFlat);
    // After the release the pointer is still over Next, so it is moved below the strip first;
    // otherwise the frame would be lit from the start.
    Screen().MoveMouse(At(nav, 5, 60));
    Pump();
    EXPECT_EQ(Pixel(nav, 0, 0), Rgb(clBtnShadow));
    Screen().MoveMouse(Centre(NBDI_NEXT));
    Pump();
    EXPECT_TRUE(nav->ViewInfo()->Selected());
    EXPECT_EQ(Pixel(nav, 0, 0), Rgb(clHighlight));
    Screen().MoveMouse(At(nav, 5, 60));
    Pump();
    // Lets the clock run on before the check, so the frame need not go dark at the very moment the
    // pointer leaves.
    Advance(50);
    EXPECT_EQ(Pixel(nav, 0, 0), Rgb(clBtnShadow));
}

TEST_F(Navigator, AFormResourcePlacesANavigatorWithItsButtons)
{
    nav->SetControl(data);
    // The navigator's reference to its control is written by name, so the data control needs one.
    data->SetName("Data");
    nav->Buttons()->Delete()->SetHint("Remove");
    nav->Buttons()->Filter()->SetVisible(false);
    nav->Buttons()->SetConfirmDelete(false);
    const std::string text = WriteFormResource(form);
    EXPECT_EQ(text.find("Next.Visible"), std::string::npos) << "set by nobody, so not stored:\n" << text;

    // The reader creates objects from the class names in the text, so all three classes have to be
    // registered before loading.
    RegisterClasses({TForm::StaticClass(), TcxNavigator::StaticClass(), TFakeDataControl::StaticClass()});
    ObjectPtr<TComponent> loaded(CreateFromFormResource(text, "navigator.form", nullptr));
    auto* copy = As<TcxNavigator>(loaded->FindComponent("Nav"));
    ASSERT_NE(copy, nullptr);
    // The reference must lead to the copy's own data control, not to the one on the form that was
    // written.
    EXPECT_EQ(copy->Control(), loaded->FindComponent("Data"));
    EXPECT_EQ(copy->Buttons()->Delete()->Hint(), "Remove");
    EXPECT_FALSE(copy->Buttons()->Filter()->Visible());
    // Visible was set by hand here and therefore stored, and loading marks it as assigned again. A
    // later binding will thus leave the button hidden.
    EXPECT_TRUE(copy->Buttons()->Filter()->IsVisibleAssigned());
    EXPECT_FALSE(copy->Buttons()->ConfirmDelete());
    EXPECT_FALSE(copy->TabStop());
}

}  // namespace
