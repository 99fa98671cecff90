// The editing-control base with a small control of text cells on the
// headless display: update brackets and the layout change, notifications
// by info class, items and value types, the choice of the editor kind,
// values, cells, styles and what the window shows.
#include "tests/components/treelist/treelist_fixture.h"

#include <functional>

using namespace hostlib;
using namespace treelisttest;

namespace {

using InplaceContainerTest = ControlTest;

// ---- brackets and layout -------------------------------------------------------------

TEST_F(InplaceContainerTest, NestedBracketsCalculateOnceWhenTheOutermostCloses)
{
    // The first argument is the number of items (columns of cells) and the second the number of
    // records.
    MakeControl(2, 2);
    // Making the control has already calculated, so the test counts from here and not from zero.
    const int before = Calculations();
    control->log.clear();
    control->BeginUpdate();
    control->BeginUpdate();
    control->LayoutChanged();
    EXPECT_TRUE(control->ViewInfo()->GetState(cxvisCalculationNeeded)) << "inside a bracket it only marks";
    control->EndUpdate();
    EXPECT_TRUE(control->log.empty()) << "the inner close calls no BeforeUpdate";
    EXPECT_EQ(Calculations(), before);
    control->EndUpdate();
    // The exact comparison also proves that the two brackets gave a single notice, although two
    // were closed.
    EXPECT_EQ(control->log, std::vector<std::string>{"before update"});
    EXPECT_EQ(Calculations(), before + 1);
    EXPECT_EQ(control->LockCount(), 0);
    // A bracket locks the data controller as well as the control, and both counts have to come
    // back to zero together.
    EXPECT_EQ(control->DataController()->GetLockCount(), 0);
}

TEST_F(InplaceContainerTest, CancelUpdateLeavesTheLayoutUncalculated)
{
    MakeControl(1, 1);
    const int before = Calculations();
    control->BeginUpdate();
    control->LayoutChanged();
    control->CancelUpdate();
    EXPECT_EQ(Calculations(), before);
    // Cancelling closes the bracket but keeps the mark, so the pending change is still known and
    // the next LayoutChanged settles it with one calculation.
    EXPECT_TRUE(control->ViewInfo()->GetState(cxvisCalculationNeeded));
    control->LayoutChanged();
    EXPECT_EQ(Calculations(), before + 1);
}

// A close without an open bracket used to drive the counter below zero and
// lock the control for good.
TEST_F(InplaceContainerTest, AnUnmatchedCloseIsIgnored)
{
    MakeControl(1, 1);
    // Both ways of closing run on the same control, so the second round would also show damage
    // left by the first.
    const std::function<void()> closes[] = {[this] { control->EndUpdate(); }, [this] { control->CancelUpdate(); }};
    for (const auto& close : closes) {
        const int before = Calculations();
        close();
        EXPECT_EQ(control->LockCount(), 0);
        EXPECT_EQ(control->DataController()->GetLockCount(), 0);
        EXPECT_FALSE(control->IsLocked());
        // A control that still counted as locked would only mark itself here, and the number of
        // calculations would not move.
        control->LayoutChanged();
        EXPECT_EQ(Calculations(), before + 1) << "the control still lays out";
    }
}

TEST_F(InplaceContainerTest, ALayoutChangeInsideTheCalculationDoesNotRecurse)
{
    MakeControl(1, 1);
    int inner = 0;
    // Runs inside the calculation. The limit of three lets a control that does recurse come to an
    // end, so the test fails on the count and does not exhaust the stack.
    control->TestViewInfo()->onCalculate = [&] {
        if (inner++ < 3) control->LayoutChanged();
    };
    const int before = Calculations();
    control->LayoutChanged();
    EXPECT_EQ(Calculations(), before + 1);
    EXPECT_EQ(control->LayoutChangeDepth(), 0);
    EXPECT_EQ(control->LockCount(), 0);
    // The callback refers to a local of this test, so it is removed before the local goes out of
    // scope.
    control->TestViewInfo()->onCalculate = nullptr;
}

TEST_F(InplaceContainerTest, NothingIsCalculatedBeforeTheWindowExists)
{
    // With false the control is left without a parent and a window, and the test takes those steps
    // itself below.
    MakeControl(2, 2, false);
    EXPECT_EQ(Calculations(), 0);
    // No bracket is open here: a control without its window counts as locked too.
    EXPECT_TRUE(control->IsLocked());
    control->SetParent(form);
    // Creates the window, and with it comes the first calculation. The parent has to be set before
    // this.
    control->HandleNeeded();
    EXPECT_EQ(Calculations(), 1) << "the first calculation comes with InitControl";
    control->Loaded();
    EXPECT_EQ(Calculations(), 2) << "and again with Loaded";
}

TEST_F(InplaceContainerTest, AFailingCalculationStillRestoresLockDepthAndMarks)
{
    MakeControl(1, 1);
    // Makes the calculation throw, to show that the counters are put back on the way out of an
    // exception as well.
    control->throwInLayout = true;
    EXPECT_THROW(control->LayoutChanged(), Exception);
    EXPECT_EQ(control->LockCount(), 0);
    EXPECT_EQ(control->DataController()->GetLockCount(), 0);
    EXPECT_EQ(control->LayoutChangeDepth(), 0);
    // The mark is gone although the calculation failed, unlike after CancelUpdate, where it stays.
    // The control is laid out again at the next LayoutChanged.
    EXPECT_FALSE(control->ViewInfo()->GetState(cxvisCalculationNeeded));
    control->throwInLayout = false;
    const int before = Calculations();
    control->LayoutChanged();
    EXPECT_EQ(Calculations(), before + 1);
}

// ---- notifications --------------------------------------------------------------------

TEST_F(InplaceContainerTest, EachInfoClassReachesItsHandler)
{
    MakeControl(1, 2);
    struct Case {
        const char* name;
        std::function<TcxUpdateControlInfo*()> make;
        std::vector<std::string> log;
    };
    // Built ahead of the table because its fields have to be filled in. The case's function hands
    // out this same object, so it may be called just once: the loop takes ownership of what it
    // returns.
    auto* focused = new TcxFocusedRecordChangedInfo();
    focused->PrevFocusedRowIndex = 0;
    focused->FocusedRowIndex = 1;
    // Data and layout changes both end in a refresh of the focused record. The bookmark's empty
    // log means that it is accepted and reaches none of the logged handlers.
    const Case cases[] = {
        {"data", [] { return new TcxDataChangedInfo(); }, {"refresh focused record"}},
        {"layout", [] { return new TcxLayoutChangedInfo(); }, {"refresh focused record"}},
        {"focus", [focused] { return focused; }, {"focused record 0 -> 1"}},
        {"selection", [] { return new TcxSelectionChangedInfo(0, 1); }, {"selection"}},
        {"record", [] { return new TcxUpdateRecordInfo(1); }, {"update record 1"}},
        {"bookmark", [] { return new TcxBookmarkChangedInfo(); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        control->log.clear();
        // The loop owns the info and deletes it after the call; UpdateControl works on a borrowed
        // pointer.
        ObjectPtr<TcxUpdateControlInfo> info(c.make());
        control->DataController()->UpdateControl(info.get());
        EXPECT_EQ(control->log, c.log);
    }
}

// ---- items and value types ---------------------------------------------------------------

TEST_F(InplaceContainerTest, AddingAndRemovingItemsRenumbersThemAndTheFields)
{
    MakeControl(3, 1);
    // The raw pointers are taken before the erase, which shifts the owning pointers in the vector:
    // afterwards the second item is items[0].
    TcxCustomInplaceEditContainer* second = items[1].get();
    TcxCustomInplaceEditContainer* third = items[2].get();
    TcxControlDataController* data = control->DataController();
    // Dropping the owning pointer destroys the first item, and its destruction has to take it out
    // of the control and its field out of the data controller.
    items.erase(items.begin());
    ASSERT_EQ(control->ItemCount(), 2);
    EXPECT_EQ(second->ItemIndex(), 0);
    EXPECT_EQ(third->ItemIndex(), 1);
    EXPECT_EQ(data->GetItemCount(), 2);
    EXPECT_EQ(data->GetItem(0), second);
    EXPECT_EQ(data->GetItemID(third), 1);
    EXPECT_EQ(data->GetItemID(control), -1) << "not an item";
}

TEST_F(InplaceContainerTest, AValueTypeSetBeforeJoiningReachesTheField)
{
    MakeControl(0, 0);
    ObjectPtr<TTestItem> item(CreateObject<TTestItem>(nullptr));
    auto* binding = static_cast<TcxItemDataBinding*>(item->DataBinding());
    // The item has no control yet, so the type is held by the binding until SetEditingControl
    // creates the field.
    binding->SetValueType("Integer");
    item->SetEditingControl(control);
    EXPECT_EQ(control->DataController()->GetItemValueTypeClass(item->ItemIndex()), TcxIntegerValueType::Class());
    struct Case {
        const char* text;
        TcxValueTypeClass expected;
        const char* valueType;
    };
    // The rows run in order on one binding. The last depends on the one before it: an empty name
    // changes nothing, so the type is still Integer.
    const Case cases[] = {
        {"string", TcxStringValueType::Class(), "String"},
        {"Str", TcxStringValueType::Class(), "String"},
        {"integer", TcxIntegerValueType::Class(), "Integer"},
        {"", TcxIntegerValueType::Class(), "Integer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        binding->SetValueType(c.text);
        EXPECT_EQ(binding->ValueTypeClass(), c.expected);
        // The registered description comes back and not the text that was set: "string" reads as
        // "String".
        EXPECT_EQ(binding->ValueType(), c.valueType);
        EXPECT_EQ(control->DataController()->GetItemValueTypeClass(item->ItemIndex()), c.expected);
        // String is the default type, so it is the one that need not be stored.
        EXPECT_EQ(binding->IsValueTypeStored(), c.expected != TcxStringValueType::Class());
    }
    // Takes the item out of the control before the local owner destroys it.
    item->SetEditingControl(nullptr);
}

// Counts what reaches the data controller.
class TCountingBinding : public TcxItemDataBinding {
public:
    static TClass StaticClass() { return DefineClass<TCountingBinding, TcxItemDataBinding>("TCountingBinding"); }
    TClass ClassType() const override { return StaticClass(); }
    // Counts the call and passes it on, so the binding behaves as its base class does.
    void ValueTypeClassChanged() override
    {
        ++changes;
        TcxItemDataBinding::ValueTypeClassChanged();
    }
    int changes = 0;
};

// An item that differs from its base in the class of its data binding alone, so that a test can
// count the type changes.
class TCountingItem : public TcxCustomInplaceEditContainer {
public:
    static TClass StaticClass() { return DefineClass<TCountingItem, TcxCustomInplaceEditContainer>("TCountingItem"); }
    TClass ClassType() const override { return StaticClass(); }
    // The item creates its binding from this class, which is what makes the cast to
    // TCountingBinding in the test below valid.
    TClass GetDataBindingClass() override { return TCountingBinding::StaticClass(); }
};

TEST_F(InplaceContainerTest, SettingTheEffectiveValueTypeAgainDoesNotNotify)
{
    ObjectPtr<TCountingItem> item(CreateObject<TCountingItem>(nullptr));
    auto* binding = static_cast<TCountingBinding*>(item->DataBinding());
    // A new item already has the String type, so setting it by class or by name is no change and
    // the count stays at 0.
    binding->SetValueTypeClass(TcxStringValueType::Class());
    binding->SetValueType("String");
    EXPECT_EQ(binding->changes, 0);
    binding->SetValueType("Float");
    // The name is matched without regard to case and gives the class already set, so the one
    // change counted is the step from String to Float.
    binding->SetValueType("FLOAT");
    EXPECT_EQ(binding->changes, 1);
}

TEST_F(InplaceContainerTest, TheRepositoryKeepsTheFirstDescriptionAndTheOrder)
{
    TcxValueTypeClassRepository* repository = cxieValueTypeClassRepository();
    const char* names[] = {"Boolean", "String", "Integer", "Currency", "Float", "DateTime", "Variant"};
    ASSERT_EQ(repository->GetCount(), 7);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(repository->GetDescription(i), names[i]);
    // The String class already has a description, so the second one is dropped: the class still
    // answers "String", and "Text" finds nothing.
    cxieRegisterValueTypeClass("Text", TcxStringValueType::Class());
    EXPECT_EQ(repository->FindByClassType(TcxStringValueType::Class()), "String");
    EXPECT_EQ(repository->FindByDescription("Text"), nullptr);
    // Descriptions are found without regard to case: "datetime" finds the entry registered as
    // "DateTime".
    EXPECT_EQ(repository->FindByDescription("datetime"), TcxDateTimeValueType::Class());
    EXPECT_EQ(repository->FindByClassType(TcxWordValueType::Class()), "") << "not registered";
}

// ---- editor choice -----------------------------------------------------------------------

TEST_F(InplaceContainerTest, TheRepositoryItemWinsOverTheOwnPropertiesOverTheDefault)
{
    MakeControl(1, 1);
    TcxCustomInplaceEditContainer* item = items[0].get();
    // What an item falls back to when it has neither a repository item nor properties of its own.
    TcxCustomEditProperties* fallback = kind->item->Properties();
    EXPECT_EQ(item->PropertiesValue(), fallback) << "the value type's editor";
    item->SetPropertiesClassName("TTestOtherProperties");
    ASSERT_NE(item->Properties(), nullptr);
    EXPECT_EQ(item->PropertiesValue(), item->Properties());
    ObjectPtr<TTestRepositoryItem> repository(CreateObject<TTestRepositoryItem>(nullptr));
    // The own properties stay in place underneath, which is why they come back when the repository
    // item goes.
    item->SetRepositoryItem(repository.get());
    EXPECT_EQ(item->PropertiesValue(), repository->Properties());
    // Destroyed while the item still refers to it. The item has to be told, or it would go on
    // reading freed properties.
    repository.reset();
    EXPECT_EQ(item->RepositoryItem(), nullptr) << "a destroyed repository item lets go";
    EXPECT_EQ(item->PropertiesValue(), item->Properties());
    // An empty name removes the own properties, so the fallback is in force again.
    item->SetPropertiesClassName("");
    EXPECT_EQ(item->Properties(), nullptr);
    EXPECT_EQ(item->PropertiesValue(), fallback);
    item->SetPropertiesClassName("TNoSuchProperties");
    EXPECT_EQ(item->Properties(), nullptr) << "an unregistered name";
    EXPECT_EQ(item->PropertiesValue(), fallback);
}

TEST_F(InplaceContainerTest, AssigningPropertiesCopiesIntoTheOwnObject)
{
    MakeControl(1, 1);
    TcxCustomInplaceEditContainer* item = items[0].get();
    ObjectPtr<TTestTextProperties> source(CreateObject<TTestTextProperties>(static_cast<TPersistent*>(nullptr)));
    source->SetAutoSelect(false);
    item->SetProperties(source.get());
    EXPECT_EQ(item->Properties(), nullptr) << "nothing without own properties";
    item->SetPropertiesClassName("TTestTextProperties");
    TcxCustomEditProperties* own = item->Properties();
    // The pointer was taken before this call: the values are copied into the existing object, and
    // anything that holds it stays valid.
    item->SetProperties(source.get());
    EXPECT_EQ(item->Properties(), own);
    EXPECT_FALSE(own->AutoSelect());
}

TEST_F(InplaceContainerTest, PerRecordPropertiesFallBackWhenTheHandlerAnswersNone)
{
    MakeControl(1, 2);
    TcxCustomInplaceEditContainer* item = items[0].get();
    ObjectPtr<TTestOtherProperties> other(CreateObject<TTestOtherProperties>(static_cast<TPersistent*>(nullptr)));
    item->OnGetEditProperties = TcxGetEditPropertiesEvent::FromFunction(
        [&](TcxCustomInplaceEditContainer*, void* data, TcxCustomEditProperties*& p) {
            // The record's index arrives as the data pointer. Record 1 gets its own properties,
            // and record 0 gets null, which means the item's usual ones.
            p = reinterpret_cast<std::intptr_t>(data) == 1 ? other.get() : nullptr;
        });
    control->LayoutChanged();
    EXPECT_EQ(control->TestViewInfo()->Cell(0, 0)->Properties, item->PropertiesValue());
    EXPECT_EQ(control->TestViewInfo()->Cell(1, 0)->Properties, other.get());
    // The item's shared view data belongs to other properties, so a cell with properties of its
    // own needs view data of its own too.
    EXPECT_TRUE(control->TestViewInfo()->Cell(1, 0)->ViewDataOwned());
    // The handler and the second cell both refer to the local properties. Clearing the handler and
    // laying out again lets go of them before they are destroyed.
    item->OnGetEditProperties.Clear();
    control->LayoutChanged();
}

// ---- values ------------------------------------------------------------------------------

TEST_F(InplaceContainerTest, EditValuesNeedAnItemBeingEdited)
{
    MakeControl(1, 2);
    TcxCustomInplaceEditContainer* item = items[0].get();
    EXPECT_TRUE(item->EditValue().IsEmpty()) << "Unassigned while not edited";
    // No editor is open, so the new value has nowhere to go. Neither record may change, the first
    // included.
    item->SetEditValueProperty(Variant("changed"));
    EXPECT_EQ(item->GetValue(0).AsString(), "r0c0");
    EXPECT_EQ(item->GetValue(1).AsString(), "r1c0");
    // Unlike the edit value, this names its record and writes straight to the data: record 1, item
    // 0.
    item->SetValue(1, Variant("new"));
    EXPECT_EQ(control->DataController()->GetValue(1, 0).AsString(), "new");
}

TEST_F(InplaceContainerTest, CanEditIsFalseForEachOfItsConditions)
{
    MakeControl(1, 1);
    TcxCustomInplaceEditContainer* item = items[0].get();
    auto* options = static_cast<TTestControl*>(control)->OptionsData();
    EXPECT_TRUE(item->CanEdit());
    // Each entry switches one condition while the others stay true, so a failure points to the
    // condition named in the trace.
    const std::pair<const char*, std::function<void(bool)>> conditions[] = {
        {"control data options", [&](bool on) { options->SetEditing(on); }},
        {"item options", [&](bool on) { item->Options()->SetEditing(on); }},
        {"focusing", [&](bool on) { item->Options()->SetFocusing(on); }},
        {"records", [&](bool on) { SetRecords(on ? 1 : 0); }},
    };
    for (const auto& [name, set] : conditions) {
        SCOPED_TRACE(name);
        set(false);
        EXPECT_FALSE(item->CanEdit());
        set(true);
        // Switching back must restore the answer. It also gives the next condition a clean start.
        EXPECT_TRUE(item->CanEdit());
    }
    // An item that never joined a control has to answer without one: it cannot be edited and has
    // no values.
    ObjectPtr<TCountingItem> lone(CreateObject<TCountingItem>(nullptr));
    EXPECT_FALSE(lone->CanEdit()) << "no control";
    EXPECT_EQ(lone->ValueCount(), 0);
}

TEST_F(InplaceContainerTest, ACellOutsideTheRecordsShowsNull)
{
    MakeControl(1, 2);
    TTestCell* cell = control->TestViewInfo()->Cell(1, 0);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->GetDisplayValue().AsString(), "r1c0");
    // Records 0 and 1 exist, so these are one before the first, one past the last and one far
    // beyond.
    for (int record : {-1, 2, 100}) {
        cell->record = record;
        EXPECT_TRUE(cell->GetDisplayValue().IsNull()) << record;
    }
    cell->record = 1;
    // These properties belong to the fixture's kind and serve items without their own, so the
    // source is put back before the bracket closes.
    kind->item->Properties()->BeginUpdate();
    static_cast<TTestTextProperties*>(kind->item->Properties())->source = evsText;
    EXPECT_EQ(VarType(cell->GetDisplayValue()), varString) << "the display text for a text source";
    static_cast<TTestTextProperties*>(kind->item->Properties())->source = evsValue;
    kind->item->Properties()->EndUpdate(false);
}

// ---- cells and styles ----------------------------------------------------------------------

// What a cell's view data calls out to learns which cell it draws: the item
// and the record, for each cell of the grid.
TEST_F(InplaceContainerTest, EachCellsViewDataNamesItsItemAndRecord)
{
    // Two items against three records: with unequal counts a swap of the two indexes would show.
    MakeControl(2, 3);
    for (int record = 0; record < 3; ++record) {
        for (int item = 0; item < 2; ++item) {
            TTestCell* cell = control->TestViewInfo()->Cell(record, item);
            ASSERT_NE(cell, nullptr);
            const auto* view = static_cast<TTestTextViewInfo*>(cell->ViewInfo());
            EXPECT_EQ(view->Position.Item, control->Items(item)) << record << "," << item;
            EXPECT_EQ(view->Position.RecordIndex, record) << record << "," << item;
        }
    }
}


TEST_F(InplaceContainerTest, CellRectanglesWithAndWithoutBorders)
{
    MakeControl(1, 1);
    struct Case {
        TcxBorders borders;
        RECT display, available, content, edit;
    };
    // A border takes 1 pixel from its side of the display rectangle to give the content. The edit
    // rectangle is the content cut to the available area and then 1 smaller on each side. With 40
    // pixels available the content stays at 0..80, while the edit part is 0..40 made smaller,
    // 1..39. In the last row the area starts at 100, past the cell's end at 80, so nothing is
    // left.
    const Case cases[] = {
        {{}, {0, 0, 80, 20}, {0, 0, 200, 100}, {0, 0, 80, 20}, {1, 1, 79, 19}},
        {cxBordersAll, {0, 0, 80, 20}, {0, 0, 200, 100}, {1, 1, 79, 19}, {2, 2, 78, 18}},
        {{}, {0, 0, 80, 20}, {0, 0, 40, 100}, {0, 0, 80, 20}, {1, 1, 39, 19}},
        {TcxBorders{bLeft}, {0, 0, 80, 20}, {0, 0, 200, 100}, {1, 0, 80, 20}, {2, 1, 79, 19}},
        {cxBordersAll, {0, 0, 80, 20}, {100, 0, 200, 100}, {1, 1, 79, 19}, {0, 0, 0, 0}},
    };
    TTestCell* cell = control->TestViewInfo()->Cell(0, 0);
    for (const Case& c : cases) {
        cell->Borders = c.borders;
        cell->CheckClipping(c.display, c.available);
        EXPECT_TRUE(EqualRect(&cell->ContentRect, &c.content));
        EXPECT_TRUE(EqualRect(&cell->EditRect, &c.edit))
            << cell->EditRect.left << "," << cell->EditRect.top << "," << cell->EditRect.right;
    }
    // Checks the state left by the last row, so that row has to stay last.
    EXPECT_FALSE(cell->Visible) << "a cell outside the available area";
    // The point lies inside the display rectangle, but an invisible cell is not hit.
    EXPECT_FALSE(cxPtInViewInfoItem(cell, POINT{10, 10}));
}

TEST_F(InplaceContainerTest, ButtonTransparencyFollowsTheItemThenTheControl)
{
    MakeControl(1, 2);
    TcxCustomInplaceEditContainer* item = items[0].get();
    // Focuses the cell of record 0. Record 1 serves as the unfocused cell of the same item.
    control->Controller()->SetFocusedRecordItem(0, item);
    TTestCell* focused = control->TestViewInfo()->Cell(0, 0);
    TTestCell* other = control->TestViewInfo()->Cell(1, 0);
    struct Case {
        TcxEditItemShowEditButtons itemValue;
        TcxEditingControlEditShowButtons controlValue;
        TcxEditButtonTransparency focusedResult, otherResult;
    };
    // Always and Never on the item win over the control's setting, and Default hands the choice to
    // the control. The two cells differ in the row for Focused alone.
    const Case cases[] = {
        {eisbAlways, ecsbNever, ebtNone, ebtNone},
        {eisbNever, ecsbAlways, ebtHideInactive, ebtHideInactive},
        {eisbDefault, ecsbAlways, ebtNone, ebtNone},
        {eisbDefault, ecsbFocused, ebtNone, ebtHideInactive},
        {eisbDefault, ecsbNever, ebtHideInactive, ebtHideInactive},
    };
    for (const Case& c : cases) {
        item->Options()->SetShowEditButtons(c.itemValue);
        control->OptionsView()->SetShowEditButtons(c.controlValue);
        // Fetched again after both setters, so the checks do not depend on the old cell objects
        // outliving a change of options.
        focused = control->TestViewInfo()->Cell(0, 0);
        other = control->TestViewInfo()->Cell(1, 0);
        EXPECT_EQ(focused->GetButtonTransparency(), c.focusedResult);
        EXPECT_EQ(other->GetButtonTransparency(), c.otherResult);
    }
}

TEST_F(InplaceContainerTest, AnAutoHeightCellThatGrowsAsksForALayoutChange)
{
    MakeControl(1, 1);
    control->OptionsView()->SetCellAutoHeight(true);
    TTestCell* cell = control->TestViewInfo()->Cell(0, 0);
    // Settles the height first. The result does not matter here, but the next call then has
    // nothing left to report.
    cell->Refresh(true);
    EXPECT_FALSE(cell->Refresh(true)) << "the same height";
    const int oneLine = cell->Height();
    EXPECT_GE(oneLine, kLineHeight + 2);
    control->DataController()->SetValue(0, 0, Variant("one\ntwo"));
    Pump();
    // The layout may have run in Pump, so the cell is looked up anew before its height is settled
    // at two lines.
    cell = control->TestViewInfo()->Cell(0, 0);
    cell->Refresh(true);
    control->DataController()->SetValue(0, 0, Variant("one\ntwo\nthree"));
    // Empties the update region, so that anything found in it below was put there by Refresh.
    ValidateRect(control->Handle(), nullptr);
    EXPECT_TRUE(cell->Refresh(true));
    // Three lines against one: two more line heights, with the same space around the text.
    EXPECT_EQ(cell->Height(), oneLine + 2 * kLineHeight);
    RECT update{};
    // A true result leaves the painting to the layout change the caller has to make, since the
    // cells below may move as well.
    EXPECT_FALSE(GetUpdateRect(control->Handle(), &update, FALSE)) << "not repainted by itself";
}

TEST_F(InplaceContainerTest, StylesResolveFirstStyleFirstThenTheDefaults)
{
    MakeControl(1, 1);
    ObjectPtr<TcxStyle> first(CreateObject<TcxStyle>(static_cast<TComponent*>(nullptr)));
    ObjectPtr<TcxStyle> second(CreateObject<TcxStyle>(static_cast<TComponent*>(nullptr)));
    ObjectPtr<TFont> font(CreateObject<TFont>());
    font->SetHeight(-30);
    first->SetColor(clRed);
    second->SetColor(clBlue);
    second->SetFont(font.get());
    TcxViewParams params;
    // The order of the list is the priority, and null entries are skipped. The first style gives
    // the colour although the second has one too, the second gives the font the first lacks, and
    // the text colour, set by neither, comes from the defaults.
    cxStylesToViewParams(control->Styles(), ecs_Content, nullptr, {nullptr, first.get(), second.get()}, params);
    TcxViewParams defaults;
    control->Styles()->GetDefaultViewParams(ecs_Content, nullptr, defaults);
    EXPECT_EQ(params.Color, clRed);
    EXPECT_EQ(params.Font, second->Font());
    EXPECT_EQ(params.TextColor, defaults.TextColor);
    EXPECT_EQ(params.Bitmap, nullptr);
    // The same params are passed again, so the font from the call before has to be overwritten.
    cxStylesToViewParams(control->Styles(), ecs_Selection, nullptr, {first.get()}, params);
    EXPECT_EQ(params.Font, control->Font()) << "the control's font by default";
    EXPECT_EQ(params.TextColor, control->LookAndFeelPainter()->DefaultSelectionTextColor());
}

TEST_F(InplaceContainerTest, SelectionParamsSwitchWithTheFocus)
{
    // No window is needed: the focus is set on the controller directly.
    MakeControl(1, 1, false);
    ObjectPtr<TcxStyle> selection(CreateObject<TcxStyle>(static_cast<TComponent*>(nullptr)));
    ObjectPtr<TcxStyle> inactive(CreateObject<TcxStyle>(static_cast<TComponent*>(nullptr)));
    selection->SetColor(clRed);
    inactive->SetColor(clBlue);
    control->Styles()->SetSelection(selection.get());
    control->Styles()->SetInactive(inactive.get());
    // Without the focus the inactive style is the one in use.
    EXPECT_EQ(control->Styles()->GetSelectionParams().Color, clBlue);
    control->Controller()->SetFocused(true);
    EXPECT_EQ(control->Styles()->GetSelectionParams().Color, clRed);
    // The styles follow the controller's state at once, as the check above shows. The view info's
    // params are read after this notice, which is the call a change of focus has to make.
    control->Controller()->ControlFocusChanged();
    EXPECT_EQ(control->ViewInfo()->SelectionParams().Color, clRed);
    control->Controller()->SetFocused(false);
    control->Controller()->ControlFocusChanged();
    EXPECT_EQ(control->ViewInfo()->SelectionParams().Color, clBlue);
    // The styles are locals and are destroyed before the fixture's control, so they are taken out
    // first.
    control->Styles()->SetSelection(nullptr);
    control->Styles()->SetInactive(nullptr);
}

TEST_F(InplaceContainerTest, SelectedColoursAreTheInvertedColours)
{
    MakeControl(1, 1);
    TTestCell* cell = control->TestViewInfo()->Cell(0, 0);
    // Inverting flips the 24 colour bits: 0x12, 0x34 and 0x56 become 0xED, 0xCB and 0xA9.
    const std::pair<TColor, TColor> cases[] = {{clBlack, 0xFFFFFF}, {clWhite, 0}, {0x123456, 0xEDCBA9}};
    for (const auto& [color, inverted] : cases) {
        cell->ViewParams.TextColor = color;
        cell->ViewParams.Color = color;
        EXPECT_EQ(cell->GetSelectedTextColor(), inverted);
        EXPECT_EQ(cell->GetSelectedBKColor(), inverted);
    }
}

// ---- input ----------------------------------------------------------------------------------

TEST_F(InplaceContainerTest, AClickFocusesTheCellUnderIt)
{
    MakeControl(2, 3);
    // Keeps a click from opening an editor, so that it moves the focus and does nothing more.
    control->OptionsBehavior()->SetImmediateEditor(false);
    struct Case {
        int x, y, record, item;
    };
    // Each point lies 5 pixels inside its cell; items run across and records down. One cell width
    // and two cell heights lead to item 1 of record 2.
    for (const Case& c : {Case{5, 5, 0, 0}, Case{kCellWidth + 5, 2 * kCellHeight + 5, 2, 1}, Case{5, kCellHeight + 5, 1, 0}}) {
        ClickAt(control, c.x, c.y);
        Pump();
        EXPECT_EQ(control->DataController()->GetFocusedRecordIndex(), c.record);
        EXPECT_EQ(control->Controller()->FocusedItem(), items[c.item].get());
    }
    // The last click left the focus on item 0, so item 1 can lose its focusing without moving it.
    items[1]->Options()->SetFocusing(false);
    EXPECT_EQ(control->Controller()->FocusedItem(), items[0].get()) << "the focused item stays";
    items[0]->Options()->SetFocusing(false);
    EXPECT_EQ(control->Controller()->FocusedItem(), nullptr) << "a focused item that cannot be focused lets go";
    ClickAt(control, 5, 5);
    EXPECT_EQ(control->Controller()->FocusedItem(), nullptr);
}

// ---- what the window shows -----------------------------------------------------------------

struct PaintedControlTest : ControlTest {
    // Makes the styles without applying them, because the control does not exist until the test
    // calls MakeControl. Style() does the rest.
    void SetUp() override
    {
        ControlTest::SetUp();
        background = MakeStyle(clMaroon);
        content = MakeStyle(clWhite);
        content->SetTextColor(clNavy);
    }
    void TearDown() override
    {
        // A test may end without a control. If there is one, it lets go of the styles before they
        // are freed and before the base class tears it down.
        if (control) {
            control->Styles()->SetBackground(nullptr);
            control->Styles()->SetContent(nullptr);
        }
        background.reset();
        content.reset();
        ControlTest::TearDown();
    }
    ObjectPtr<TcxStyle> MakeStyle(TColor color)
    {
        ObjectPtr<TcxStyle> style(CreateObject<TcxStyle>(static_cast<TComponent*>(nullptr)));
        style->SetColor(color);
        return style;
    }
    // Has to follow MakeControl. It pumps the messages, so the window is painted in the new
    // colours before a test reads pixels.
    void Style()
    {
        control->Styles()->SetBackground(background.get());
        control->Styles()->SetContent(content.get());
        Pump();
    }
    std::vector<std::uint32_t> Snapshot()
    {
        // Reads the top left 240 x 120 client pixels row by row, so two snapshots are equal when
        // these 28800 values are.
        std::vector<std::uint32_t> pixels;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 240; ++x) pixels.push_back(Screen().ClientPixel(control->Handle(), x, y));
        return pixels;
    }
    // Right and bottom are exclusive, as in any RECT, so a cell's ClipRect can be passed as it is.
    int Count(const RECT& r, COLORREF color)
    {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) n += Pixel(x, y) == color;
        return n;
    }
    ObjectPtr<TcxStyle> background, content;
};

TEST_F(PaintedControlTest, CellsShowTheirTextInTheContentColourOverTheBackground)
{
    MakeControl(2, 3);
    Style();
    const RECT client = control->GetClientBounds();
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(testing::Message() << "record " << r << " item " << i);
            TTestCell* cell = control->TestViewInfo()->Cell(r, i);
            const RECT clip = cell->ClipRect;
            EXPECT_EQ(Pixel(clip.left, clip.top), RGB(255, 255, 255)) << "the content colour, not the background";
            // The last pixel inside the cell, since the right and bottom edges are already outside
            // it.
            EXPECT_EQ(Pixel(clip.right - 1, clip.bottom - 1), RGB(255, 255, 255));
            EXPECT_GT(Count(clip, RGB(0, 0, 128)), 0) << "the text in the content's text colour";
            EXPECT_EQ(Count(clip, RGB(128, 0, 0)), 0) << "no background fill over the cell";
        }
    // Close to the client's bottom right corner, away from the two by three cells at the top left.
    EXPECT_EQ(Pixel(client.right - 3, client.bottom - 3), RGB(128, 0, 0)) << "the background outside the cells";
}

TEST_F(PaintedControlTest, BufferedAndUnbufferedPaintingShowTheSamePixels)
{
    MakeControl(2, 3);
    Style();
    // Both snapshots follow a full repaint, so a difference can come from the way of painting
    // alone and not from pixels left over.
    control->Invalidate();
    Pump();
    const auto direct = Snapshot();
    control->SetBufferedPaint(true);
    control->Invalidate();
    Pump();
    EXPECT_EQ(Snapshot(), direct);
    control->SetBufferedPaint(false);
}

TEST_F(PaintedControlTest, ALayoutChangeRepaintsTheWholeClientOnce)
{
    MakeControl(2, 2);
    Style();
    // The flag for a full repaint is used up by the buffered painter, so the check after the
    // second Pump needs this setting.
    control->SetBufferedPaint(true);
    // Gets earlier painting out of the way, so that the update region below comes from
    // LayoutChanged.
    Pump();
    control->LayoutChanged();
    EXPECT_TRUE(control->FullRepaintNeeded());
    // Read before the next Pump, because painting would empty the region.
    RECT update{};
    ASSERT_TRUE(GetUpdateRect(control->Handle(), &update, FALSE));
    const RECT client = control->ClientRect();
    EXPECT_TRUE(EqualRect(&update, &client));
    Pump();
    EXPECT_FALSE(control->FullRepaintNeeded()) << "the buffered painter used it once";
    // Changes the style object and not the control: the control has to hear of it from the style
    // and repaint by itself.
    content->SetColor(clYellow);
    Pump();
    EXPECT_EQ(Pixel(kCellWidth - 2, kCellHeight - 2), RGB(255, 255, 0)) << "a style change shows";
}

} // namespace
