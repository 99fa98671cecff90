// The editor base as lists and repositories use it: own and active
// properties, repository items, held-back change events, validation
// handlers, the data binding and per-cell data, and the in-place list.
#include "components/cxLibrary.h"
#include "tests/platform/hostlib/visual/visual_fixture.h"

#include <string>
#include <vector>

#include "components/editors/cxEditControl.h"
#include "components/editors/cxEditInplaceList.h"
#include "components/editors/cxEditRepositoryItems.h"
#include "platform/hostlib/core/exceptions.h"

using namespace hostlib;
using namespace visualtest;

namespace {

class TestEditProperties;
class DerivedEditProperties;

// An editor kind that compares values and shows "shown".
class TestEdit : public TcxCustomEdit {
public:
    static TClass StaticClass() { return DefineClass<TestEdit, TcxCustomEdit>("TTestEdit"); }
    TClass ClassType() const override { return StaticClass(); }
    // Only declared here and defined further down, because TestEditProperties is not yet a
    // complete type.
    TClass GetPropertiesClass() const override;
    TClass GetEditDataClass() const override { return TcxCustomEditData::StaticClass(); }
    std::string GetDisplayValue() override { return "shown"; }
    // Counts instead of initializing, which lets the data test see when the editor starts anew.
    void InitializeEditData() override { ++initialized; }
    int refreshes = 0;
    int initialized = 0;
    // Counts and then passes on to the base. The tests use refreshes to tell which properties
    // object the editor is listening to at the moment.
    void PropertiesChanged(TObject* sender) override
    {
        ++refreshes;
        TcxCustomEdit::PropertiesChanged(sender);
    }
};

class TestEditProperties : public TcxCustomEditProperties {
public:
    static TClass StaticClass()
    {
        return DefineClass<TestEditProperties, TcxCustomEditProperties>("TTestEditProperties");
    }
    TClass ClassType() const override { return StaticClass(); }
    TClass GetContainerClass() override { return TestEdit::StaticClass(); }
    // Comparing is what makes setting an equal value count as no change; the test of held-back
    // events depends on it.
    bool CompareEditValue() override { return true; }
    bool CanValidate() override { return true; }
};

TClass TestEdit::GetPropertiesClass() const { return TestEditProperties::StaticClass(); }

// Differs from TestEdit only in its class and that of its properties, which is all the in-place
// list needs to tell the two apart when it looks up by class.
class DerivedEdit : public TestEdit {
public:
    static TClass StaticClass() { return DefineClass<DerivedEdit, TestEdit>("TDerivedEdit"); }
    TClass ClassType() const override { return StaticClass(); }
    TClass GetPropertiesClass() const override;
};

class DerivedEditProperties : public TestEditProperties {
public:
    static TClass StaticClass()
    {
        return DefineClass<DerivedEditProperties, TestEditProperties>("TDerivedEditProperties");
    }
    TClass ClassType() const override { return StaticClass(); }
    TClass GetContainerClass() override { return DerivedEdit::StaticClass(); }
};

TClass DerivedEdit::GetPropertiesClass() const { return DerivedEditProperties::StaticClass(); }

// Repository items of the test kind and of an unrelated kind.
inline constexpr const char* kTestItem = "TTestEditRepositoryItem";
// Must equal the name given to DefineClass in TestEditProperties, since an item knows its
// properties class by this string. These are namespace-scope variables because the item template
// takes their addresses as arguments.
inline constexpr const char* kTestProperties = "TTestEditProperties";
inline constexpr const char* kPlainItem = "TPlainEditRepositoryItem";
// The base properties class itself, which is not a TestEditProperties, so a TestEdit has to refuse
// an item of this kind.
inline constexpr const char* kPlainProperties = "TcxCustomEditProperties";
using TestItem = TcxEditRepositoryKindItem<&kTestItem, &kTestProperties>;
using PlainItem = TcxEditRepositoryKindItem<&kPlainItem, &kPlainProperties>;

struct EditControlTest : VisualTest {
    void SetUp() override
    {
        VisualTest::SetUp();
        cxLibraryInitialize();
        // The classes are registered by name so that the repository items can find their
        // properties class. The base properties class is among them for PlainItem.
        for (TClass c : {TestEdit::StaticClass(), TestEditProperties::StaticClass(), DerivedEdit::StaticClass(),
                         DerivedEditProperties::StaticClass(), TcxCustomEditProperties::StaticClass()})
            RegisterClass(c);
    }
    void TearDown() override
    {
        // The reverse of SetUp: the library is shut down before the visual environment beneath it.
        cxLibraryFinalize();
        VisualTest::TearDown();
    }
    // Without an owner, so the returned pointer alone decides when the editor is freed.
    ObjectPtr<TestEdit> NewEdit() { return MakeObject<TestEdit>(static_cast<TComponent*>(nullptr)); }
};

TEST_F(EditControlTest, TwoEditorsOnOneItemHearItsChangesAndFallBackWhenItGoes)
{
    auto first = NewEdit(), second = NewEdit();
    // A raw pointer, because the test frees the item itself while both editors still use it.
    auto* item = CreateObject<TestItem>(nullptr);
    first->SetRepositoryItem(item);
    second->SetRepositoryItem(item);
    EXPECT_EQ(first->ActiveProperties(), item->Properties());
    EXPECT_EQ(second->ActiveProperties()->IDefaultValuesProvider(), second->DataBinding()->IDefaultValuesProvider())
        << "the item's properties take the provider of the editor that asks";
    // Taken after the items are attached, as attaching may refresh the editors too. The checks
    // then look at the difference.
    int before1 = first->refreshes, before2 = second->refreshes;
    item->Properties()->SetAutoSelect(false);
    EXPECT_EQ(first->refreshes, before1 + 1);
    EXPECT_EQ(second->refreshes, before2 + 1);
    int ownBefore = first->refreshes;
    // Sets a value and also calls Changed outright, so even a direct announcement from the own
    // properties must not reach the editor while the item is in use.
    first->Properties()->SetBeepOnError(true);
    first->Properties()->Changed();
    EXPECT_EQ(first->refreshes, ownBefore) << "the own properties are not heard while an item is used";

    // Both editors have to let go of the item and listen to their own properties again, or they
    // would be left with a dangling pointer.
    item->Free();
    EXPECT_EQ(first->RepositoryItem(), nullptr);
    EXPECT_EQ(second->RepositoryItem(), nullptr);
    EXPECT_EQ(first->ActiveProperties(), first->Properties());
    ownBefore = first->refreshes;
    // A real change: the earlier switch to false was made on the item's properties, not on these.
    first->Properties()->SetAutoSelect(false);
    EXPECT_EQ(first->refreshes, ownBefore + 1) << "the own properties are heard again";
}

TEST_F(EditControlTest, AnEditorsPropertiesAnnounceEveryProviderTheyAreGiven)
{
    auto edit = NewEdit();
    auto provider = MakeObject<TcxCustomEditDefaultValuesProvider>(nullptr);
    // Owned by an editor, which is the case this test is about. Declared last, it is destroyed
    // before the provider and the editor.
    auto owned = MakeObject<TcxCustomEditProperties>(edit.get());
    int ownedChanges = 0;
    owned->ChangeNotification = TNotifyEvent::FromFunction([&ownedChanges](TObject*) { ++ownedChanges; });
    // Round 1 brings a new provider and round 2 the same one again, yet the count goes from 1 to
    // 2. Taking the provider away makes it 3.
    for (int round = 1; round <= 2; ++round) {
        // The same provider again still makes the editor re-read its defaults.
        owned->SetIDefaultValuesProvider(provider.get());
        EXPECT_EQ(ownedChanges, round);
    }
    owned->SetIDefaultValuesProvider(nullptr);
    EXPECT_EQ(ownedChanges, 3);
    EXPECT_EQ(owned->IDefaultValuesProvider(), nullptr);
}

TEST_F(EditControlTest, AnItemOfAnotherKindIsRefusedAndTheOldOneKept)
{
    auto edit = NewEdit();
    auto good = MakeObject<TestItem>(nullptr);
    auto plain = MakeObject<PlainItem>(nullptr);
    edit->SetRepositoryItem(good.get());
    // Caught by hand so that the message can be compared. Should nothing be thrown, FAIL ends the
    // test there.
    try {
        edit->SetRepositoryItem(plain.get());
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "The repository item is not acceptable");
    }
    // The check comes before the old item is released, so a refusal leaves the editor as it was.
    // Null is always acceptable and means the own properties.
    EXPECT_EQ(edit->RepositoryItem(), good.get());
    edit->SetRepositoryItem(nullptr);
    EXPECT_EQ(edit->ActiveProperties(), edit->Properties());
}

TEST_F(EditControlTest, ChangeEventsHeldBackFireOnceOrNotAtAll)
{
    // Each case makes three assignments: "a" is a change, the second "a" is not, and null is one
    // again. Unlocked this gives 2 events; held back they merge into 1, or into none when the
    // release does not ask for them.
    struct Case {
        const char* name;
        int locks;
        bool invoke;
        int changes;
    } cases[] = {{"unlocked", 0, true, 2}, {"nested, invoked", 2, true, 1}, {"released without invoke", 1, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto edit = NewEdit();
        int changes = 0, valueChanges = 0;
        edit->Properties()->OnChange = TNotifyEvent::FromFunction([&](TObject*) { ++changes; });
        edit->Properties()->OnEditValueChanged = TNotifyEvent::FromFunction([&](TObject*) { ++valueChanges; });
        for (int i = 0; i < c.locks; ++i)
            edit->LockChangeEvents(true);
        edit->SetEditValue(Variant("a"));
        edit->SetEditValue(Variant("a"));
        edit->SetEditValue(Variant::Null());
        // With two locks both releases ask for the events, but they fire once in all, not once per
        // release.
        for (int i = 0; i < c.locks; ++i)
            edit->LockChangeEvents(false, c.invoke);
        EXPECT_EQ(changes, c.changes);
        EXPECT_EQ(valueChanges, c.changes) << "an equal value of the same type is no change";
    }
}

TEST_F(EditControlTest, InPlaceChangeHandlersSeeTheEditorModified)
{
    auto* edit = CreateInstance<TcxCustomEdit>(TestEdit::StaticClass(), true, static_cast<TComponent*>(nullptr));
    ObjectPtr<TcxCustomEdit> owned(edit);
    bool seen = false;
    // Looks at the flags from inside the event, since they are set only while the handlers run:
    // after SetEditValue returns, both read false again.
    edit->Properties()->OnChange = TNotifyEvent::FromFunction([&](TObject*) {
        seen = edit->Modified() && edit->ModifiedAfterEnter();
    });
    edit->SetEditValue(Variant(1));
    EXPECT_TRUE(seen);
    EXPECT_FALSE(edit->Modified());
    EXPECT_FALSE(edit->ModifiedAfterEnter());
}

TEST_F(EditControlTest, ValidationHandlersMayKeepOrReplaceTheText)
{
    struct Case {
        const char* name;
        bool replaceText;
        const char* shown;
        bool userValue;
    } cases[] = {{"error only", false, "shown", false}, {"error and new text", true, "fixed", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto edit = NewEdit();
        edit->Properties()->OnValidate =
            TcxEditValidateEvent::FromFunction([&](TObject*, Variant& value, std::string&, bool& error) {
                error = true;
                if (c.replaceText)
                    value = Variant("fixed");
            });
        Variant value("typed");
        std::string text;
        bool error = false, userValue = false;
        // Run without an editor first. The error flag stays false, so the same variables can go on
        // into DoValidate.
        edit->Properties()->ValidateDisplayValue(value, text, error);
        EXPECT_FALSE(error) << "without the editor no handler runs";
        // The handler always reports an error. If it leaves the value alone, the typed text gives
        // way to the editor's display value "shown"; if it supplies "fixed", that is kept and
        // userValue tells that it came from the handler.
        edit->Properties()->DoValidate(value, text, error, edit.get(), userValue);
        EXPECT_TRUE(error);
        EXPECT_EQ(VarToStr(value), c.shown);
        EXPECT_EQ(userValue, c.userValue);
    }
}

TEST_F(EditControlTest, EditDataOutlivesItsEditor)
{
    // A raw pointer, because the editor is freed halfway through while its data lives on.
    auto* edit = CreateObject<TestEdit>(static_cast<TComponent*>(nullptr));
    TcxCustomEditData* data = nullptr;
    // Given a null pointer, Activate creates the data; from then on it belongs to the test and not
    // to the editor.
    edit->Activate(data);
    ASSERT_NE(data, nullptr);
    ObjectPtr<TcxCustomEditData> owned(data);
    EXPECT_EQ(data->Edit(), edit);
    EXPECT_EQ(edit->initialized, 1);
    // The editor is still there, so clearing has it initialize the data a second time, and the
    // data does not count as cleared.
    data->Clear();
    EXPECT_EQ(edit->initialized, 2) << "clearing the current data has the editor start anew";
    EXPECT_FALSE(data->Cleared());
    // The editor's end must reset the link in the data. With no editor left to start anew, the
    // next Clear leaves the data cleared.
    edit->Free();
    EXPECT_EQ(data->Edit(), nullptr);
    data->Clear();
    EXPECT_TRUE(data->Cleared());
}

TEST_F(EditControlTest, TheBindingIsTheEditorsOwnValue)
{
    auto edit = NewEdit();
    TcxEditDataBinding* binding = edit->DataBinding();
    EXPECT_EQ(binding->GetOwner(), edit.get());
    EXPECT_TRUE(binding->GetIsDataAvailable());
    EXPECT_TRUE(binding->SetEditMode());
    edit->SetEditValue(Variant(7));
    EXPECT_EQ(binding->GetStoredValue(), Variant(7));
    // The stored value follows the editor and not the other way round: after this call the editor
    // still holds 7.
    binding->SetStoredValue(Variant(8));
    EXPECT_EQ(edit->EditValue(), Variant(7)) << "posting to the plain binding has no effect";
    EXPECT_EQ(VarToStr(binding->GetDisplayValue()), "shown");
    EXPECT_EQ(edit->Properties()->IDefaultValuesProvider(), binding->IDefaultValuesProvider());
    EXPECT_FALSE(edit->IsDBEdit());
}

TEST_F(EditControlTest, TheInplaceListKeepsOneEditorPerProperties)
{
    auto list = MakeObject<TcxInplaceEditList>();
    // Two objects of the same class, because the list tells its editors apart by the properties
    // object and not by its class.
    auto column1 = MakeObject<TestEditProperties>(nullptr);
    auto column2 = MakeObject<TestEditProperties>(nullptr);
    TcxCustomEdit* edit = list->GetEdit(column1.get());
    EXPECT_EQ(edit->ClassType(), TestEdit::StaticClass());
    EXPECT_TRUE(edit->IsInplace());
    EXPECT_FALSE(edit->Visible());
    column1->SetAutoSelect(false);
    EXPECT_EQ(list->GetEdit(column1.get()), edit);
    EXPECT_FALSE(edit->Properties()->AutoSelect()) << "the second call assigns the properties again";
    EXPECT_NE(list->GetEdit(column2.get()), edit);
    EXPECT_EQ(list->Count(), 2);

    // None of the two editors so far is of this class, so a third is made, and the repeated
    // request finds it again.
    TcxCustomEdit* derived = list->GetEdit(DerivedEditProperties::StaticClass());
    EXPECT_EQ(derived->ClassType(), DerivedEdit::StaticClass());
    EXPECT_EQ(list->GetEdit(DerivedEditProperties::StaticClass()), derived);
    EXPECT_EQ(list->Count(), 3);
    // Asking by class can return an editor that was made for a properties object: this is the one
    // belonging to column1.
    TcxCustomEdit* byBase = list->GetEdit(TestEditProperties::StaticClass());
    EXPECT_EQ(byBase, edit) << "an editor of the exact class is found";

    // Never given to the list, so removing it does nothing. Only column1's removal counts, which
    // takes the list from 3 to 2.
    auto unknown = MakeObject<TestEditProperties>(nullptr);
    list->RemoveItem(unknown.get());
    list->RemoveItem(column1.get());
    // FindEdit looks without creating, so the count stays at 2, where GetEdit would have made a
    // new editor.
    EXPECT_EQ(list->FindEdit(column1.get()), nullptr);
    EXPECT_EQ(list->Count(), 2);
}

TEST_F(EditControlTest, ByClassTheExactClassOnly)
{
    auto list = MakeObject<TcxInplaceEditList>();
    // Made first on purpose: when the base class is asked for next, the descendant's editor is the
    // only candidate, and a lookup that accepted descendants would return it.
    TcxCustomEdit* derived = list->GetEdit(DerivedEditProperties::StaticClass());
    TcxCustomEdit* base = list->GetEdit(TestEditProperties::StaticClass());
    EXPECT_NE(base, derived) << "a descendant's editor does not serve the base class";
    EXPECT_EQ(base->Properties()->ClassType(), TestEditProperties::StaticClass());
}

} // namespace
