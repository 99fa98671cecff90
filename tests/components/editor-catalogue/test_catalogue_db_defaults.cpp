// What a field tells the editors bound to it: the currency, float and
// precision answers of the data-aware defaults provider for each numeric
// field class, and the editor kind a lookup list column takes from its
// field's type (currency fields the currency editor, lookup fields the
// lookup combo box, the rest by data type).
#include "tests/components/editor-catalogue/lookup_fixture.h"

#include "components/editor-catalogue/cxBlobEdit.h"
#include "components/editor-catalogue/cxCheckBox.h"
#include "components/editor-catalogue/cxCurrencyEdit.h"
#include "components/editor-catalogue/cxDBEdit.h"
#include "components/editor-catalogue/cxDBLookupComboBox.h"
#include "components/editor-catalogue/cxDateEdit.h"
#include "components/editor-catalogue/cxImage.h"
#include "components/editor-catalogue/cxMemo.h"
#include "components/editor-catalogue/cxTimeEdit.h"
#include "components/editors/cxEditDBRegisteredRepositoryItems.h"
#include "components/editors/cxEditRepositoryItems.h"
#include "components/editors/cxMaskEdit.h"
#include "platform/hostlib/data/memdataset.h"

using namespace hostlib;
using namespace lookuptest;

namespace {

// A persistent field with its definition.
template <class F>
F* AddTypedField(TDataSet& ds, const std::string& name, TFieldType type)
{
    // The definition is added before the persistent field of class F, so the field is made for a
    // name whose type is already known. The field is returned so that a caller can chain a setter
    // such as SetSize or SetCurrency; both tests do this before Open.
    ds.FieldDefs().Add(name, type);
    return AddField<F>(ds, name);
}

// One text editor is pointed at one field after another, and each answer is read from its
// binding's provider. The form comes from the base fixture; the data set, the source and the
// editor belong to this one.
struct DBDefaultsTest : LookupTest {
    void TearDown() override
    {
        // The form goes first and takes the editors it owns with it, while the source and the data
        // set they are bound to still exist. Setting the pointer to null keeps the base class from
        // using a freed form.
        if (form)
            form->Free();
        form = nullptr;
        // Released here, not with the fixture's other members, which are destroyed only after the
        // base teardown has run.
        values.reset();
        LookupTest::TearDown();
    }
    // A text twin on one field of "values".
    TcxCustomDBEditDefaultValuesProvider* ProviderOf(const std::string& field)
    {
        // Made at the first call and reused: later calls change only the field name. An answer
        // therefore holds for the field named last, so a caller asks again for each field.
        if (!edit) {
            edit = CreateObject<TcxDBTextEdit>(form);
            edit->SetParent(form);
            edit->DataBinding()->SetDataSource(source.get());
        }
        edit->DataBinding()->SetDataField(field);
        return edit->DataBinding()->GetDefaultValuesProvider();
    }

    // Made with no owner, so the smart pointers alone decide when the data set and the source go.
    ObjectPtr<TMemDataSet> values = MakeObject<TMemDataSet>(nullptr);
    ObjectPtr<TDataSource> source = MakeObject<TDataSource>(nullptr);
    TcxDBTextEdit* edit = nullptr;
};

// Sets up fields that differ by class, currency flag, precision or display format, then compares
// five answers of the provider for each of them with a table.
TEST_F(DBDefaultsTest, TheCurrencyFlagOfEachNumericFieldClassReachesTheProvider)
{
    AddTypedField<TCurrencyField>(*values, "money", ftCurrency);
    // A currency field starts with its flag on, as "money" shows, so turning it off here proves
    // that the provider follows the property and not the field class.
    AddTypedField<TCurrencyField>(*values, "money_off", ftCurrency)->SetCurrency(false);
    AddTypedField<TFloatField>(*values, "float", ftFloat)->SetPrecision(7);
    AddTypedField<TFloatField>(*values, "float_money", ftFloat)->SetCurrency(true);
    auto* bcd = AddTypedField<TBCDField>(*values, "bcd_money", ftBCD);
    bcd->SetCurrency(true);
    bcd->SetPrecision(10);
    AddTypedField<TBCDField>(*values, "bcd", ftBCD);
    AddTypedField<TFMTBCDField>(*values, "fmt_money", ftFMTBcd)->SetCurrency(true);
    AddTypedField<TIntegerField>(*values, "count", ftInteger);
    AddTypedField<TStringField>(*values, "name", ftString)->SetSize(10);
    auto* formatted = AddTypedField<TFloatField>(*values, "formatted", ftFloat);
    // The one field with a display format of its own; it tells a format that was set from one that
    // merely follows from the currency flag.
    formatted->SetDisplayFormat("0.00");
    values->Open();
    // A single value fills the first field, "money"; the others stay without one, so their answers
    // can come only from the field's class and properties.
    values->AppendRecord({Variant(1.5)});
    source->SetDataSet(values.get());

    struct Case {
        const char* field;
        bool currency;
        bool isFloat;
        int precision;
        // IsDisplayFormatDefined with and without currency accepted.
        bool formatWithCurrency;
        bool formatWithout;
    };
    // A display format counts as defined when the field has its own, or when it is a currency
    // field and the caller accepts that: "money" gives true then false, "formatted" true twice. An
    // unset precision reads 15 for the float and currency fields but 0 for the two BCD classes.
    // The FMTBCD field reports its currency flag although it is not taken for a float.
    const Case cases[] = {
        {"money", true, true, 15, true, false},
        {"money_off", false, true, 15, false, false},
        {"float", false, true, 7, false, false},
        {"float_money", true, true, 15, true, false},
        {"bcd_money", true, true, 10, true, false},
        {"bcd", false, true, 0, false, false},
        {"fmt_money", true, false, 0, true, false},
        {"count", false, false, 15, false, false},
        {"name", false, false, 15, false, false},
        {"formatted", false, true, 15, true, true},
    };
    // The trace names the field in a failure message, as the checks read alike for every row.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        TcxCustomDBEditDefaultValuesProvider* provider = ProviderOf(c.field);
        EXPECT_EQ(provider->IsCurrency(), c.currency);
        EXPECT_EQ(provider->DefaultIsFloatValue(), c.isFloat);
        EXPECT_EQ(provider->DefaultPrecision(), c.precision);
        EXPECT_EQ(provider->IsDisplayFormatDefined(true), c.formatWithCurrency);
        EXPECT_EQ(provider->IsDisplayFormatDefined(false), c.formatWithout);
    }
    // The flag of "money" is still set on the field, yet the provider answers false once the data
    // set is closed. Binding the name again on a closed data set must not fail either.
    values->Close();
    EXPECT_FALSE(ProviderOf("money")->IsCurrency()) << "a closed data set gives the neutral answer";
}

// Binds the list of a lookup combo box to a data set with one field of each kind and checks which
// properties class every column chose.
TEST_F(DBDefaultsTest, ALookupListColumnTakesTheEditorKindOfItsField)
{
    // Needs no records: the lookup field "region" only has to find the key and result fields by
    // name.
    ObjectPtr<TMemDataSet> regions = MakeObject<TMemDataSet>(nullptr);
    regions->FieldDefs().Add("id", ftInteger);
    regions->FieldDefs().Add("label", ftString, 10);
    regions->Open();

    struct Case {
        const char* field;
        TClass properties;
    };
    // The order of the rows matters, as the columns are made from these names and compared by
    // index. "float" and "float_money" share a class and data type, so only the currency flag
    // moves the second to the currency editor; the same holds for the BCD pair.
    const Case cases[] = {
        {"id", TcxMaskEditProperties::StaticClass()},
        {"name", TcxMaskEditProperties::StaticClass()},
        {"money", TcxCurrencyEditProperties::StaticClass()},
        {"float_money", TcxCurrencyEditProperties::StaticClass()},
        {"bcd_money", TcxCurrencyEditProperties::StaticClass()},
        {"float", TcxMaskEditProperties::StaticClass()},
        {"bcd", TcxMaskEditProperties::StaticClass()},
        {"flag", TcxCheckBoxProperties::StaticClass()},
        {"day", TcxDateEditProperties::StaticClass()},
        {"stamp", TcxDateEditProperties::StaticClass()},
        {"clock", TcxTimeEditProperties::StaticClass()},
        {"notes", TcxMemoProperties::StaticClass()},
        {"raw", TcxBlobEditProperties::StaticClass()},
        {"picture", TcxImageProperties::StaticClass()},
        {"region", TcxLookupComboBoxProperties::StaticClass()},
    };
    AddTypedField<TIntegerField>(*values, "id", ftInteger);
    AddTypedField<TStringField>(*values, "name", ftString)->SetSize(10);
    AddTypedField<TCurrencyField>(*values, "money", ftCurrency);
    AddTypedField<TFloatField>(*values, "float_money", ftFloat)->SetCurrency(true);
    AddTypedField<TBCDField>(*values, "bcd_money", ftBCD)->SetCurrency(true);
    AddTypedField<TFloatField>(*values, "float", ftFloat);
    AddTypedField<TBCDField>(*values, "bcd", ftBCD);
    AddTypedField<TBooleanField>(*values, "flag", ftBoolean);
    AddTypedField<TDateField>(*values, "day", ftDate);
    AddTypedField<TDateTimeField>(*values, "stamp", ftDateTime);
    AddTypedField<TTimeField>(*values, "clock", ftTime);
    AddTypedField<TMemoField>(*values, "notes", ftMemo);
    AddTypedField<TBlobField>(*values, "raw", ftBlob);
    AddTypedField<TGraphicField>(*values, "picture", ftGraphic);
    // Matches "id" of this data set with "id" of regions and shows "label". Being a lookup field
    // decides its editor, ahead of its data type.
    AddLookupField(*values, "region", regions.get(), "id", "id", "label");
    values->Open();
    source->SetDataSet(values.get());

    auto* combo = CreateObject<TcxLookupComboBox>(form);
    combo->SetParent(form);
    TcxLookupComboBoxProperties* p = combo->Properties();
    p->SetListSource(source.get());
    p->SetKeyFieldNames("id");
    // Joins the names with semicolons, "id;name;money" and so on, with none in front of the first.
    std::string names;
    for (const Case& c : cases)
        names += (names.empty() ? "" : ";") + std::string(c.field);
    p->SetListFieldNames(names);
    // An assertion, since the loop below uses the column's index in the table and would read past
    // its end if there were more columns than rows.
    ASSERT_EQ(p->ListColumns()->Count(), static_cast<int>(std::size(cases)));
    for (int i = 0; i < p->ListColumns()->Count(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.field);
        TcxLookupDBGridColumn* column = p->ListColumns()->Items(i);
        ASSERT_NE(column->Field(), nullptr);
        // Compares the class itself, so a class derived from the expected one would fail as well.
        EXPECT_EQ(column->GetProperties()->ClassType(), c.properties);
    }
}

}  // namespace
