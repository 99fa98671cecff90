// Edit properties: defaults, change brackets, read-only rules, the working
// alignment, providers and edit buttons.
#include "components/editors/cxEdit.h"
#include "components/editors/cxEditConsts.h"
#include "components/editors/cxEditControl.h"

#include <gtest/gtest.h>

using namespace hostlib;

namespace {

// A provider of a read-only field aligned right.
class FieldProvider : public TcxCustomEditDefaultValuesProvider {
public:
    static TClass StaticClass()
    {
        return DefineClass<FieldProvider, TcxCustomEditDefaultValuesProvider>("TestFieldProvider");
    }
    TClass ClassType() const override { return StaticClass(); }
    // The answers come from fields, so a single provider can serve all the rows of the read-only
    // table with just a flag changed between them.
    bool DefaultReadOnly() override { return readOnly; }
    bool DefaultCanModify() override { return canModify; }
    TAlignment DefaultAlignment() override { return taRightJustify; }
    bool readOnly = true;
    bool canModify = true;
};

// Differs from its base in CanValidate alone, which is enough to make ValidateDisplayValue supply
// an error text. The registry test also uses it as a class that can be looked up by name.
class ValidatingProperties : public TcxCustomEditProperties {
public:
    static TClass StaticClass()
    {
        return DefineClass<ValidatingProperties, TcxCustomEditProperties>("TestValidatingProperties");
    }
    TClass ClassType() const override { return StaticClass(); }
    bool CanValidate() override { return true; }
};

struct PropertiesTest : ::testing::Test {
    ObjectPtr<TcxCustomEditProperties> properties = MakeObject<TcxCustomEditProperties>(nullptr);
    // A running total since SetUp: unless a test resets it, each expected number includes the
    // changes made before it.
    int changes = 0;
    void SetUp() override
    {
        // Attached after construction, so whatever the constructor does is not counted and each
        // test starts at 0.
        properties->ChangeNotification = TNotifyEvent::FromFunction([this](TObject*) { ++changes; });
    }
};

TEST_F(PropertiesTest, ANewObjectHasTheDefaults)
{
    EXPECT_TRUE(properties->AutoSelect());
    EXPECT_EQ(properties->ClickKey(), 16397);
    EXPECT_EQ(properties->ClearKey(), 0);
    EXPECT_EQ(properties->ButtonsViewStyle(), bvsNormal);
    EXPECT_FALSE(properties->ValidateOnEnter());
    EXPECT_TRUE(properties->AllowMouseWheel());
    EXPECT_TRUE(properties->UseLeftAlignmentOnEditing());
    EXPECT_EQ(properties->Buttons()->Count(), 0);
    EXPECT_TRUE(properties->GetSupportedOperations().Empty());
    EXPECT_EQ(properties->Alignment()->Vert(), taTopJustify);
    EXPECT_EQ(properties->GetEditValueSource(true), evsValue);
    properties->Buttons()->Add();
    // The button is what brings hot tracking: the same call gave an empty set while there were no
    // buttons.
    EXPECT_EQ(properties->GetSupportedOperations(), TcxEditSupportedOperations{esoHotTrack});
    EXPECT_EQ(changes, 1) << "adding a button is a change";
}

// An explicit ReadOnly comes first, then the provider's answer, then False. CanModify is the
// opposite of the outcome in each row, as the provider's own canModify stays true throughout.
TEST_F(PropertiesTest, ReadOnlyAndCanModifyFollowTheProvider)
{
    auto provider = MakeObject<FieldProvider>(nullptr);
    struct Case {
        bool withProvider;
        bool providerReadOnly;
        int explicitReadOnly; // -1: never set
        bool readOnly, canModify;
    } cases[] = {
        {false, false, -1, false, true},
        {true, true, -1, true, false},
        {true, false, -1, false, true},
        {true, true, 0, false, true},  // set False: modifiable whatever the provider says
        {false, false, 1, true, false},
    };
    for (const Case& c : cases) {
        // New properties for each row, because a provider or an explicit ReadOnly from an earlier
        // row would otherwise carry over. The provider is shared and just changes its flag.
        auto p = MakeObject<TcxCustomEditProperties>(nullptr);
        provider->readOnly = c.providerReadOnly;
        if (c.withProvider)
            p->SetIDefaultValuesProvider(provider.get());
        // With -1 the setter is not called at all, which is not the same as setting False: rows 1
        // and 3 have the same read-only provider, yet the first is read-only and the second, set
        // to False, is not.
        if (c.explicitReadOnly >= 0)
            p->SetReadOnly(c.explicitReadOnly == 1);
        // The pointer difference is the row's index, 0 to 4, and tells which case failed.
        EXPECT_EQ(p->GetReadOnly(), c.readOnly) << &c - cases;
        EXPECT_EQ(p->CanModify(), c.canModify) << &c - cases;
        // Stored means set explicitly, to either value: rows 3 and 4 are stored, rows 0 to 2 are
        // not, even where the provider makes them read-only.
        EXPECT_EQ(p->IsReadOnlyStored(), c.explicitReadOnly >= 0);
    }
}

TEST_F(PropertiesTest, ChangesAreBracketedAndSetReadOnlyOnlyChangesOnce)
{
    properties->EndUpdate();
    EXPECT_EQ(changes, 0) << "a lone EndUpdate does nothing";
    properties->BeginUpdate();
    properties->BeginUpdate();
    properties->SetAutoSelect(false);
    properties->SetButtonsViewStyle(bvsButtonsOnly);
    // The depth goes from 2 to 1, so the two changes made inside are still held back.
    properties->EndUpdate();
    EXPECT_EQ(changes, 0);
    properties->EndUpdate();
    EXPECT_EQ(changes, 1) << "one change at the outermost bracket";
    properties->SetAutoSelect(false);
    EXPECT_EQ(changes, 1) << "an equal value is no change";
    // ReadOnly already read as False here. What changes is its state, from unassigned to assigned,
    // and from then on a provider could no longer decide it.
    properties->SetReadOnly(false);
    properties->SetReadOnly(false);
    EXPECT_EQ(changes, 2) << "assigning ReadOnly the first time changes, the second does not";
    // Releasing this lock does not make up for the missed notification, whereas the outermost
    // EndUpdate above reported what had been collected.
    properties->LockUpdate(true);
    properties->SetAutoSelect(true);
    properties->LockUpdate(false);
    EXPECT_EQ(changes, 2) << "locked changes are dropped";
    properties->BeginUpdate();
    properties->SetAutoSelect(false);
    // The False argument closes the bracket silently; the plain EndUpdate is the one that reports.
    properties->EndUpdate(false);
    EXPECT_EQ(changes, 2) << "EndUpdate without a change";
}

// Covers two kinds of owner: a control that is not an editor, and none at all. Both take the
// provider without a change notification.
TEST_F(PropertiesTest, PropertiesOfAControlThatIsNoEditorAnnounceNoProvider)
{
    auto provider = MakeObject<FieldProvider>(nullptr);
    auto control = MakeObject<TControl>(nullptr);
    auto owned = MakeObject<TcxCustomEditProperties>(control.get());
    int ownedChanges = 0;
    // These properties need a counter of their own, as the fixture's handler is attached to its
    // own object only.
    owned->ChangeNotification = TNotifyEvent::FromFunction([&ownedChanges](TObject*) { ++ownedChanges; });
    owned->SetIDefaultValuesProvider(provider.get());
    properties->SetIDefaultValuesProvider(provider.get());
    EXPECT_EQ(ownedChanges, 0) << "only an editor re-reads its defaults";
    EXPECT_EQ(changes, 0) << "properties of no editor hear of defaults through their editors";
    // The provider is accepted all the same; only the notification is left out.
    EXPECT_EQ(owned->IDefaultValuesProvider(), provider.get());
}

TEST_F(PropertiesTest, TheWorkingAlignmentShowsTheProviderUntilHorzIsSet)
{
    auto provider = MakeObject<FieldProvider>(nullptr);
    properties->SetIDefaultValuesProvider(provider.get());
    EXPECT_EQ(properties->Alignment()->Horz(), taRightJustify);
    // Reading Horz passes on the provider's answer without assigning it, so the alignment does not
    // count as stored. Otherwise a form would keep a value that belongs to the field.
    EXPECT_FALSE(properties->Alignment()->IsHorzAssigned());
    EXPECT_FALSE(properties->IsAlignmentStored());
    properties->Alignment()->SetVert(taVCenter);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(properties->Alignment()->Horz(), taRightJustify) << "changing Vert does not assign Horz";
    // From here on Horz is the properties' own value. The provider stays attached but is no longer
    // asked for it.
    properties->Alignment()->SetHorz(taLeftJustify);
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(properties->IsAlignmentStored());
    EXPECT_EQ(properties->Alignment()->Horz(), taLeftJustify) << "an assigned Horz wins over the provider";
    EXPECT_EQ(properties->Alignment()->Vert(), taVCenter);
    // Drops the assigned Horz but not the provider, whose right alignment shows through again.
    properties->RestoreDefaults();
    EXPECT_EQ(properties->Alignment()->Horz(), taRightJustify);
}

TEST_F(PropertiesTest, ADestroyedProviderIsDetachedEverywhere)
{
    auto provider = MakeObject<FieldProvider>(nullptr);
    auto other = MakeObject<TcxCustomEditProperties>(nullptr);
    properties->SetIDefaultValuesProvider(provider.get());
    other->SetIDefaultValuesProvider(provider.get());
    // A second provider with a user of its own, to show that the cleanup touches only those who
    // refer to the destroyed one.
    auto unrelated = MakeObject<FieldProvider>(nullptr);
    auto third = MakeObject<TcxCustomEditProperties>(nullptr);
    third->SetIDefaultValuesProvider(unrelated.get());
    // The properties do not keep the provider alive. Destroying it must clear the reference in
    // both of its users, though neither was told to let go.
    provider.reset();
    EXPECT_EQ(properties->IDefaultValuesProvider(), nullptr);
    EXPECT_EQ(other->IDefaultValuesProvider(), nullptr);
    EXPECT_EQ(third->IDefaultValuesProvider(), unrelated.get());
    // The provider's readOnly starts as true, so False can come only from the default that applies
    // without a provider.
    EXPECT_FALSE(properties->GetReadOnly()) << "no dangling provider is asked";
}

TEST_F(PropertiesTest, AssignCopiesSettingsButtonsAndTheExplicitReadOnly)
{
    auto source = MakeObject<TcxCustomEditProperties>(nullptr);
    source->SetAutoSelect(false);
    source->SetClickKey(0);
    source->SetReadOnly(true);
    source->Alignment()->SetHorz(taCenter);
    source->Buttons()->Add();
    source->Buttons()->Add();
    // The ampersand marks the accelerator key: it stays in the caption but is left out of
    // VisibleCaption, so "&Go" is shown as "Go".
    static_cast<TcxEditButton*>(source->Buttons()->Items(1))->SetCaption("&Go");
    source->OnChange = TNotifyEvent::FromFunction([](TObject*) {});
    properties->Assign(source.get());
    // Assign sets many values and adds two buttons, each of which would be a change by itself;
    // they are gathered into one notification.
    EXPECT_EQ(changes, 1) << "one change for the whole assignment";
    EXPECT_FALSE(properties->AutoSelect());
    EXPECT_EQ(properties->ClickKey(), 0);
    EXPECT_TRUE(properties->GetReadOnly());
    EXPECT_TRUE(properties->IsReadOnlyStored());
    EXPECT_EQ(properties->Alignment()->Horz(), taCenter);
    // An assertion, since the next check reads the item at index 1 and needs both buttons to be
    // there.
    ASSERT_EQ(properties->Buttons()->Count(), 2);
    EXPECT_EQ(properties->Buttons()->Items(1)->VisibleCaption(), "Go");
    EXPECT_TRUE(properties->OnChange.Assigned());
    auto plain = MakeObject<TcxCustomEditProperties>(nullptr);
    // Copying from a fresh object must take ReadOnly back to unassigned. An explicit False would
    // look the same here but would overrule any provider attached later.
    properties->Assign(plain.get());
    EXPECT_FALSE(properties->IsReadOnlyStored()) << "an unassigned ReadOnly is copied as unassigned";
}

TEST_F(PropertiesTest, OnlyValidatingKindsFillTheErrorText)
{
    Variant value("x");
    // The text is carried from call to call, so each step below depends on what the one before
    // left in it.
    std::string text;
    bool error = false;
    // This kind cannot validate, so the call leaves the empty text as it was.
    properties->ValidateDisplayValue(value, text, error);
    EXPECT_EQ(text, "");
    auto validating = MakeObject<ValidatingProperties>(nullptr);
    validating->ValidateDisplayValue(value, text, error);
    EXPECT_EQ(text, "Invalid input value. Use escape key to abandon changes");
    // A text that is already there wins: the standard message is filled in only where the caller
    // has none.
    text = "own";
    validating->ValidateDisplayValue(value, text, error);
    EXPECT_EQ(text, "own");
}

TEST(EditButtonsTest, DefaultIsExclusiveAndChangesAreReported)
{
    auto properties = MakeObject<TcxCustomEditProperties>(nullptr);
    int changes = 0;
    // The buttons have no handler of their own here; a change in one is reported through the
    // properties that hold the collection.
    properties->ChangeNotification = TNotifyEvent::FromFunction([&](TObject*) { ++changes; });
    auto* first = static_cast<TcxEditButton*>(properties->Buttons()->Add());
    auto* second = static_cast<TcxEditButton*>(properties->Buttons()->Add());
    EXPECT_FALSE(first->Default()) << "no designer: no default button";
    first->SetDefault(true);
    // Marking the second button takes the mark off the first, so at most one is the default.
    second->SetDefault(true);
    EXPECT_FALSE(first->Default());
    EXPECT_TRUE(second->Default());
    // Restarts the count, so that adding the buttons and moving the default do not blur the
    // numbers below.
    changes = 0;
    // A new button is already of this kind, which is why nothing is reported.
    second->SetKind(bkDown);
    EXPECT_EQ(changes, 0) << "an equal value reports nothing";
    second->SetKind(bkEllipsis);
    second->SetVisible(false);
    EXPECT_EQ(changes, 2);
    // Two buttons exist and one was just hidden, which leaves one.
    EXPECT_EQ(properties->Buttons()->VisibleCount(), 1);
    second->SetCaption("&OK");
    EXPECT_EQ(second->VisibleCaption(), "OK");
    EXPECT_EQ(second->TextColor(), clBtnText);
    second->SetWidth(20);
    EXPECT_EQ(second->Width(), 20);
    // Default is copied along with the rest. As only one button may have it, the source loses it
    // by being copied.
    first->Assign(second);
    EXPECT_EQ(first->Kind(), bkEllipsis);
    EXPECT_EQ(first->Caption(), "&OK");
    EXPECT_TRUE(first->Default());
    EXPECT_FALSE(second->Default()) << "the copy took Default over";
}

TEST(RegisteredEditPropertiesTest, KindsAreFoundByClassNameAndByDescription)
{
    TcxRegisteredClasses* list = GetRegisteredEditProperties();
    // One resource string provides both texts checked below, the description "MaskEdit" and the
    // longer hint.
    list->Register(ValidatingProperties::StaticClass(), cxGetResourceString(scxSEditRepositoryMaskItem));
    EXPECT_EQ(list->FindByClassName("TestValidatingProperties"), ValidatingProperties::StaticClass());
    EXPECT_EQ(list->FindByDescription("MaskEdit"), ValidatingProperties::StaticClass());
    EXPECT_EQ(list->GetHintByClass(ValidatingProperties::StaticClass()), "Represents a generic masked edit control.");
    // This is the global class lookup and not the list's own, so registering with the list has to
    // reach both.
    EXPECT_EQ(FindClass("TestValidatingProperties"), ValidatingProperties::StaticClass())
        << "registered for streaming too";
    EXPECT_EQ(list->FindByClassName("TcxNoSuchProperties"), nullptr);
    cxEditFinalize();
}

TEST(EditUnitTest, SmallHelpers)
{
    // Each member of the set becomes one flag of the mouse message's key mask. Alt has no such
    // flag and so gives 0.
    EXPECT_EQ(ShiftStateToKeys(TShiftState{ssShift, ssCtrl, ssLeft, ssRight, ssMiddle}),
              static_cast<WPARAM>(MK_SHIFT | MK_CONTROL | MK_LBUTTON | MK_RBUTTON | MK_MBUTTON));
    EXPECT_EQ(ShiftStateToKeys(TShiftState{ssAlt}), 0u);
    EXPECT_EQ(ButtonToShift(mbMiddle), TShiftState{ssMiddle});
    // No button has to give an empty set, not some default button.
    const std::pair<TcxMouseButton, TShiftState> buttons[] = {
        {cxmbNone, TShiftState{}}, {cxmbLeft, TShiftState{ssLeft}},
        {cxmbRight, TShiftState{ssRight}}, {cxmbMiddle, TShiftState{ssMiddle}}};
    for (const auto& [button, shift] : buttons)
        EXPECT_EQ(cxButtonToShift(button), shift) << button;
    SIZE size{3, 10};
    // Raises each side to its minimum independently: the width goes from 3 to 5, while the height
    // of 10 is already above 5 and stays.
    CheckSize(size, SIZE{5, 5});
    EXPECT_EQ(size.cx, 5);
    EXPECT_EQ(size.cy, 10);
    EXPECT_TRUE(InternalVarEqualsExact(Variant(1), Variant(1)));
    EXPECT_FALSE(InternalVarEqualsExact(Variant(1), Variant(1.0))) << "different variant types";
    auto properties = MakeObject<TcxCustomEditProperties>(nullptr);
    // The search climbs from the collection through its properties to a component. These
    // properties have no owner, so it ends in null; the ones below have one and it is found.
    EXPECT_EQ(GetOwnerComponent(properties->Buttons()), nullptr);
    auto owner = MakeObject<TComponent>(nullptr);
    auto owned = MakeObject<TcxCustomEditProperties>(owner.get());
    EXPECT_EQ(GetOwnerComponent(owned->Buttons()), owner.get());
}

} // namespace
