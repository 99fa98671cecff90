// The focus arriving at or leaving an editor raises the application's enter,
// exit or focus-change handler, which may free the editor: nothing of the
// editor's own focus work runs on over the freed memory (the sanitizer
// build sees it).
#include "tests/components/editors/editor_form_fixture.h"

#include <functional>
#include <memory>
#include <string>

#include "components/editor-catalogue/cxCalc.h"
#include "components/editor-catalogue/cxCheckBox.h"
#include "components/editor-catalogue/cxDBLookupComboBox.h"
#include "components/editor-catalogue/cxDateEdit.h"
#include "components/editor-catalogue/cxListBox.h"
#include "components/editor-catalogue/cxMRUEdit.h"
#include "components/editor-catalogue/cxMemo.h"
#include "components/editor-catalogue/cxNavigator.h"
#include "components/editor-catalogue/cxRadioGroup.h"
#include "components/editor-catalogue/cxSpinEdit.h"
#include "components/editors/cxComboBox.h"
#include "components/editors/cxTextEdit.h"
#include "platform/hostlib/data/memdataset.h"

using namespace hostlib;

namespace {

// Each test builds an editor on the form, arms one of its events with a handler that frees it,
// then moves the focus, types or clicks to raise that event. The editor's alive token, taken while
// it still lives, is what tells afterwards that it has gone, since the pointer itself may no
// longer be used. The handlers count their calls in the fixture's runs, so a test that loops
// clears the count before arming each case. The order matters: build, take the token, settle the
// focus, arm, act, check.
enum Kind { Text, Combo, MRU, Calc, Spin, Date, Memo, Check, List, Radios, Navigator, Radio, Lookup };

struct KindName {
    Kind kind;
    const char* name;
};
// Lookup has no row here, so the focus loop does not visit it; only the drop-down table in the
// last test builds one.
constexpr KindName kKinds[] = {
    {Text, "text"},   {Combo, "combo"},      {MRU, "MRU"},           {Calc, "calc"},
    {Spin, "spin"},   {Date, "date"},        {Memo, "memo"},         {Check, "check box"},
    {List, "list"},   {Radios, "radio group"}, {Navigator, "navigator"}, {Radio, "radio button"},
};

// Enter and Exit arm two different events, while FocusArriving and FocusLeaving arm the same
// OnFocusChanged and differ only in which way the focus then moves.
enum Event { Enter, Exit, FocusArriving, FocusLeaving };

struct FreedOnFocusTest : editortest::DropDownFormTest {
    void SetUp() override
    {
        DropDownFormTest::SetUp();
        // Gives the focus a place to come from and go to. At 300, 250 it lies clear of every
        // editor that Make places, the widest of which ends at x 310 but already at y 35.
        other = Add<visualtest::TTraceControl>(form, "Other", 300, 250, 50, 20);
        other->SetTabStop(true);
    }
    // Every kind gets the same name and place, so a looping test makes sure that one editor is
    // gone before it makes the next. The concrete type is lost in the result; callers cast back
    // according to the kind they asked for.
    TWinControl* Make(Kind kind)
    {
        switch (kind) {
        case Text: return Add<TcxTextEdit>(form, "Edit", 10, 10, 160, 24);
        case Combo: {
            auto* combo = Add<TcxComboBox>(form, "Edit", 10, 10, 160, 24);
            combo->Properties()->Items()->Add("Low");
            // The typed-key case relies on this style taking text that is not in the list: it
            // types "5" while the only item is "Low".
            combo->Properties()->SetDropDownListStyle(lsEditList);
            return combo;
        }
        case MRU: return Add<TcxMRUEdit>(form, "Edit", 10, 10, 160, 24);
        case Calc: return Add<TcxCalcEdit>(form, "Edit", 10, 10, 160, 24);
        case Spin: return Add<TcxSpinEdit>(form, "Edit", 10, 10, 160, 24);
        case Date: return Add<TcxDateEdit>(form, "Edit", 10, 10, 160, 24);
        case Memo: return Add<TcxMemo>(form, "Edit", 10, 10, 160, 80);
        case Check: return Add<TcxCheckBox>(form, "Edit", 10, 10, 120, 21);
        case List: {
            auto* list = Add<TcxListBox>(form, "Edit", 10, 10, 120, 97);
            list->Items()->Add("a");
            return list;
        }
        case Radios: {
            auto* group = Add<TcxRadioGroup>(form, "Edit", 10, 10, 200, 120);
            // Two items give the group buttons 0 and 1, and the radio group tests below use one
            // each.
            for (const char* caption : {"one", "two"})
                static_cast<TcxRadioGroupItem*>(group->Properties()->Items()->Add())->SetCaption(caption);
            return group;
        }
        case Navigator: {
            auto* nav = Add<TcxNavigator>(form, "Edit", 10, 10, 300, 25);
            nav->SetTabStop(true);
            return nav;
        }
        case Radio: return Add<TcxRadioButton>(form, "Edit", 10, 10, 120, 20);
        case Lookup: return MakeLookup();
        }
        return nullptr;
    }
    // A lookup combo box over a one-record list.
    TWinControl* MakeLookup()
    {
        // The dataset belongs to the fixture, not to the editor, so it is opened and filled for
        // the first lookup only; a second one in the same test would reuse the single record.
        if (!list->Active()) {
            list->FieldDefs().Add("id", ftInteger);
            list->FieldDefs().Add("name", ftString, 20);
            list->Open();
            list->AppendRecord({Variant(1), Variant(std::string("Normal"))});
            source->SetDataSet(list.get());
        }
        auto* lookup = Add<TcxLookupComboBox>(form, "Edit", 10, 10, 160, 24);
        lookup->Properties()->SetListSource(source.get());
        lookup->Properties()->SetKeyFieldNames("id");
        lookup->Properties()->SetListFieldNames("name");
        return lookup;
    }
    // Does not touch the control after SetFocus, because a handler raised by the move may have
    // freed it. Pump then lets queued work run before the caller checks anything.
    void Focus(TWinControl* c)
    {
        c->SetFocus();
        Pump();
    }
    // Frees the editor the first time it runs.
    TNotifyEvent Freeing(TWinControl* edit)
    {
        // The count goes up on each call but only the first call frees, so a second call shows as
        // runs == 2 and fails the test instead of freeing twice. The token is captured when the
        // handler is made, while the editor is certainly there.
        return TNotifyEvent::FromFunction([this, edit, alive = edit->AliveToken()](TObject*) {
            if (runs++ == 0 && *alive) edit->Free();
        });
    }

    TWinControl* other = nullptr;
    int runs = 0;
    // Both data objects are made without an owner and are held by the fixture. Members are
    // destroyed in reverse order, so the source goes before the dataset it points to.
    ObjectPtr<TMemDataSet> list = MakeObject<TMemDataSet>(nullptr);
    ObjectPtr<TDataSource> source = MakeObject<TDataSource>(nullptr);
};

// Runs 12 kinds against 4 events, less the 2 focus-change cases of the plain radio button, which
// makes 46 editors, each freed by its own handler.
TEST_F(FreedOnFocusTest, NothingOfTheEditorRunsOnAfterAFocusHandlerFreesIt)
{
    const struct {
        Event event;
        const char* name;
    } events[] = {
        {Enter, "its enter"},
        {Exit, "its exit"},
        {FocusArriving, "its focus change as the focus arrives"},
        {FocusLeaving, "its focus change as the focus leaves"},
    };
    for (const auto& [kind, kindName] : kKinds) {
        for (const auto& [event, eventName] : events) {
            const bool focusChange = event == FocusArriving || event == FocusLeaving;
            if (focusChange && kind == Radio) continue;  // a plain button has no focus-change event
            SCOPED_TRACE(std::string(kindName) + ", " + eventName);
            TWinControl* edit = Make(kind);
            Pump();
            const auto alive = edit->AliveToken();
            const bool arriving = event == Enter || event == FocusArriving;
            // Puts the focus on the opposite side first, so that the later move really is an
            // arrival or a departure: for an exit the editor must already hold the focus.
            Focus(arriving ? other : edit);
            runs = 0;
            // Arming waits until the focus has settled, or the preparing move could set the
            // handler off. The cast in the last branch is never reached for the plain radio
            // button, which was skipped above.
            if (event == Enter) edit->OnEnter = Freeing(edit);
            else if (event == Exit) edit->OnExit = Freeing(edit);
            else static_cast<TcxControl*>(edit)->OnFocusChanged = Freeing(edit);
            Focus(arriving ? edit : other);
            EXPECT_EQ(runs, 1) << "the handler ran once";
            EXPECT_FALSE(*alive);
            // Clears away an editor that survived a failed case, so that the next one starts with
            // an empty place.
            if (*alive) edit->Free();
            Pump();
        }
    }
}

// A radio group's button leaving the focus raises the button's own exit
// first; a handler of it that frees the group takes the button with it.
TEST_F(FreedOnFocusTest, NothingOfARadioButtonRunsOnAfterItsExitFreedItsGroup)
{
    auto* group = static_cast<TcxRadioGroup*>(Make(Radios));
    Pump();
    const auto alive = group->AliveToken();
    TcxCustomRadioGroupButton* button = group->RadioButton(0);
    ASSERT_NE(button, nullptr);
    Focus(button);
    // Without the focus there would be no exit to raise, and the checks below would fail for a
    // reason that has nothing to do with freeing.
    ASSERT_TRUE(button->Focused());
    button->OnExit = TNotifyEvent::FromFunction([this, group, alive](TObject*) {
        if (runs++ == 0 && *alive) group->Free();
    });
    Focus(other);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(*alive);
}

// A radio group's button taking the focus selects its item, raising the
// group's change handlers, which may free the group and the button with it.
TEST_F(FreedOnFocusTest, NothingOfARadioGroupRunsOnAfterTheSelectionOnEntryFreedIt)
{
    using Arm = std::function<void(TcxRadioGroup*)>;
    const struct {
        const char* what;
        Arm arm;
    } cases[] = {
        {"its editing",
         [this](TcxRadioGroup* g) {
             // This event also passes a bool by reference, so the notify event from Freeing does
             // not fit and its once-only logic is written out again. The bool is left as it came.
             g->OnEditing = TcxEditEditingEvent::FromFunction([this, g, alive = g->AliveToken()](TObject*, bool&) {
                 if (runs++ == 0 && *alive) g->Free();
             });
         }},
        {"its change", [this](TcxRadioGroup* g) { g->Properties()->OnChange = Freeing(g); }},
        {"its edit value's change", [this](TcxRadioGroup* g) { g->Properties()->OnEditValueChanged = Freeing(g); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto* group = static_cast<TcxRadioGroup*>(Make(Radios));
        // Posts the edit value along with the selection, which the third case needs: its handler
        // has to run while the button is still taking the focus.
        group->Properties()->SetImmediatePost(true);
        Pump();
        const auto alive = group->AliveToken();
        Focus(other);
        runs = 0;
        c.arm(group);
        Focus(group->RadioButton(1));
        EXPECT_EQ(runs, 1) << "the handler ran once";
        EXPECT_FALSE(*alive);
        if (*alive) group->Free();
        Pump();
    }
}

// The change of a typed key, the opening of a drop-down and a double click
// raise the application's handlers in the middle of the editor's own work.
TEST_F(FreedOnFocusTest, NothingOfTheEditorRunsOnAfterAChangePopupOrDoubleClickHandlerFreesIt)
{
    using Arm = std::function<void(TcxCustomEdit*)>;
    const Arm change = [this](TcxCustomEdit* e) { e->Properties()->OnChange = Freeing(e); };
    const Arm initPopup = [this](TcxCustomEdit* e) {
        // The cast holds only for editors with a drop-down, so the table pairs this arm with calc,
        // date and lookup alone.
        static_cast<TcxCustomDropDownEditProperties*>(e->Properties())->OnInitPopup = Freeing(e);
    };
    const Arm dblClick = [this](TcxCustomEdit* e) { e->OnDblClick = Freeing(e); };
    const std::function<void(TcxCustomEdit*)> type = [this](TcxCustomEdit*) {
        // The key goes to whatever has the focus, which is why the loop focuses the editor before
        // it acts.
        Screen().TypeText("5");
        Pump();
    };
    const std::function<void(TcxCustomEdit*)> dropDown = [this](TcxCustomEdit*) {
        Key(VK_F4);
        Pump();
    };
    const std::function<void(TcxCustomEdit*)> doubleClick = [this](TcxCustomEdit* e) {
        Screen().DoubleClick(e->ClientToScreen(POINT{20, 10}));
        Pump();
    };
    const struct {
        const char* what;
        Kind kind;
        // The rows refer to the functions above without copying them, so those must stay in scope
        // for as long as the table is used.
        const Arm& arm;
        const std::function<void(TcxCustomEdit*)>& act;
    } cases[] = {
        {"combo, a typed key's change", Combo, change, type},
        {"spin, a typed key's change", Spin, change, type},
        {"memo, a typed key's change", Memo, change, type},
        {"calc, its drop-down's start", Calc, initPopup, dropDown},
        {"date, its drop-down's start", Date, initPopup, dropDown},
        {"lookup combo, its drop-down's start", Lookup, initPopup, dropDown},
        {"combo, a double click", Combo, dblClick, doubleClick},
        {"spin, a double click", Spin, dblClick, doubleClick},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto* edit = static_cast<TcxCustomEdit*>(Make(c.kind));
        Pump();
        const auto alive = edit->AliveToken();
        Focus(edit);
        runs = 0;
        c.arm(edit);
        c.act(edit);
        EXPECT_EQ(runs, 1) << "the handler ran once";
        EXPECT_FALSE(*alive);
        if (*alive) edit->Free();
        Pump();
    }
}

}  // namespace
