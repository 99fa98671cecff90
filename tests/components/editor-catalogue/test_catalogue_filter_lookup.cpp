// The filter-condition helper of lookup columns over in-memory data sets:
// the key typed into the value editor and the list text read back, for a
// column on a list source (one and two key fields, loaded and grid mode)
// and for a column defined by a lookup field, whose value editor keeps the
// field's defaults; keys that are unknown, Null or of the wrong type.
#include "tests/components/editor-catalogue/lookup_fixture.h"

#include "components/editor-catalogue/cxDBEdit.h"
#include "components/editor-catalogue/cxDBLookupComboBox.h"
#include "components/editor-catalogue/cxFilterControlUtils.h"
#include "platform/hostlib/data/memdataset.h"

using namespace hostlib;
using namespace lookuptest;

namespace {

// "list" (id, grp, name); "main" (name_id, grp_id) with the lookup fields
// "priority" on one key and "both" on two.
struct FilterLookupTest : LookupTest {
    void SetUp() override
    {
        LookupTest::SetUp();
        list->FieldDefs().Add("id", ftInteger);
        list->FieldDefs().Add("grp", ftInteger);
        list->FieldDefs().Add("name", ftString, 20);
        list->Open();
        // Id alone tells the records apart, while grp 1 is shared by "High" and "Low". A two-field
        // key therefore has to match on both parts: (2, 1) is "High", but (2, 0) is no record at
        // all.
        for (const auto& [id, grp, name] : {std::tuple{1, 0, "Normal"}, {2, 1, "High"}, {3, 1, "Low"}})
            list->AppendRecord({Variant(id), Variant(grp), Variant(std::string(name))});
        listSource->SetDataSet(list.get());

        main->FieldDefs().Add("name_id", ftInteger);
        main->FieldDefs().Add("grp_id", ftInteger);
        AddField<TIntegerField>(*main, "name_id");
        AddField<TIntegerField>(*main, "grp_id");
        // Key fields of main come first, then the matching key fields of the list, then the list
        // field that supplies the text. Both lookup fields are added while main is still closed
        // and after the two integer fields they read.
        AddLookupField(*main, "priority", list.get(), "name_id", "id", "name");
        AddLookupField(*main, "both", list.get(), "name_id;grp_id", "id;grp", "name");
        main->Open();
        // The only record points at "Low" through both lookup fields. The tests on lookup fields
        // ask for key 2, so a result of "High" can't have come from the current record.
        main->AppendRecord({Variant(3), Variant(1)});
        source->SetDataSet(main.get());
    }
    // The form goes first, taking the editors still on it along while the data sets they are bound
    // to exist; those are members and live until the fixture is destroyed. Clearing the pointer
    // keeps the base class from meeting a freed form.
    void TearDown() override
    {
        if (form)
            form->Free();
        form = nullptr;
        LookupTest::TearDown();
    }
    // A column's properties on the list source, owned by the test.
    ObjectPtr<TcxLookupComboBoxProperties> ListColumn(const std::string& keys, bool gridMode = false)
    {
        auto column = MakeObject<TcxLookupComboBoxProperties>(static_cast<TPersistent*>(nullptr));
        column->SetListSource(listSource.get());
        column->SetKeyFieldNames(keys);
        column->SetListFieldNames("name");
        column->SetGridMode(gridMode);
        return column;
    }
    // A data-aware lookup editor on a field of "main", whose properties
    // stand for a column bound to that field.
    TcxDBLookupComboBox* BoundColumn(const std::string& field)
    {
        // The form owns the editor, so a test may simply leave it to TearDown or call Free on it
        // earlier. Callers must not wrap the pointer in an ObjectPtr.
        auto* edit = CreateObject<TcxDBLookupComboBox>(form);
        edit->SetParent(form);
        edit->DataBinding()->SetDataSource(source.get());
        edit->DataBinding()->SetDataField(field);
        Pump();
        return edit;
    }
    static TcxCustomFilterEditHelperClass Helper() { return cxFilterEditHelper<TcxFilterLookupComboBoxHelper>(); }
    static ObjectPtr<TcxCustomEdit> FilterEdit(TcxCustomEditProperties* column)
    {
        // The helper is looked up by the class of the column's properties, as registered with the
        // controller, so each test also checks that plain and data-aware columns lead to the same
        // lookup helper.
        TcxCustomFilterEditHelperClass helper = FilterEditsController()->FindHelper(column->ClassType());
        // An ASSERT macro can't be used here, because it returns without a value and this function
        // has to return one.
        EXPECT_EQ(helper, Helper());
        // The caller owns the new value editor and decides when it dies, which the tests on
        // lifetime depend on.
        return ObjectPtr<TcxCustomEdit>(helper->GetFilterEdit(column));
    }

    // One key to type in, the text expected for it, and a label for the failure trace. An empty
    // text means that no list record matches.
    struct Case {
        const char* name;
        Variant key;
        const char* text;
    };
    // Every key goes into the value editor and comes back unchanged with
    // the text of its list record.
    static void ExpectRoundTrips(TcxCustomEdit* edit, TcxCustomEditProperties* column, std::initializer_list<Case> cases)
    {
        // One editor serves all the cases in turn, so their order matters: text left over from an
        // earlier key would show up in a later case.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Helper()->SetFilterValue(edit, column, c.key);
            // Both outputs start with a wrong content, so a call that leaves either of them
            // untouched fails even where Null or an empty text is expected.
            Variant value("stale");
            std::string text = "stale";
            Helper()->GetFilterValue(edit, column, value, text);
            EXPECT_TRUE(VarEquals(value, c.key)) << VarToStr(value);
            EXPECT_EQ(text, c.text);
        }
    }

    // Members are destroyed in reverse order, so main, whose lookup fields refer to list, goes
    // before list does.
    ObjectPtr<TMemDataSet> list = MakeObject<TMemDataSet>(nullptr);
    ObjectPtr<TDataSource> listSource = MakeObject<TDataSource>(nullptr);
    ObjectPtr<TMemDataSet> main = MakeObject<TMemDataSet>(nullptr);
    ObjectPtr<TDataSource> source = MakeObject<TDataSource>(nullptr);
};

TEST_F(FilterLookupTest, AKeyOnAListSourceReadsBackWithItsListText)
{
    for (bool gridMode : {false, true}) {
        SCOPED_TRACE(gridMode ? "grid mode" : "loaded");
        ObjectPtr<TcxLookupComboBoxProperties> column = ListColumn("id", gridMode);
        EXPECT_FALSE(Helper()->IsIDefaultValuesProviderNeeded(column.get()));
        ObjectPtr<TcxCustomEdit> edit = FilterEdit(column.get());
        // The value editor is the plain class even for data-aware columns' helper; here an exact
        // match is required, not just a descendant.
        ASSERT_EQ(edit->ClassType(), TcxLookupComboBox::StaticClass());
        // A miss must not alter the key: 99 comes back as 99 and "abc" as "abc", each with an
        // empty text. The last case shows that the misses leave the editor able to find a record
        // again.
        ExpectRoundTrips(edit.get(), column.get(),
                         {{"found", Variant(2), "High"},
                          {"another", Variant(1), "Normal"},
                          {"not found", Variant(99), ""},
                          {"Null", Variant::Null(), ""},
                          {"not a number", Variant("abc"), ""},
                          {"an array for one key field", VarArrayOf({Variant(2), Variant(1)}), ""},
                          {"found again after misses", Variant(3), "Low"}});
    }
}

TEST_F(FilterLookupTest, TwoKeyFieldsTakeBothValuesOfTheKey)
{
    for (bool gridMode : {false, true}) {
        SCOPED_TRACE(gridMode ? "grid mode" : "loaded");
        ObjectPtr<TcxLookupComboBoxProperties> column = ListColumn("id;grp", gridMode);
        ObjectPtr<TcxCustomEdit> edit = FilterEdit(column.get());
        // Values in the array follow the order of the key field names, id before grp. A lone 2 or
        // an array of three values is no match, although id 2 exists, and still comes back as it
        // was given.
        ExpectRoundTrips(edit.get(), column.get(),
                         {{"both match", VarArrayOf({Variant(2), Variant(1)}), "High"},
                          {"second differs", VarArrayOf({Variant(2), Variant(0)}), ""},
                          {"null key", column->GetNullKey(), ""},
                          {"one value only", Variant(2), ""},
                          {"too many values", VarArrayOf({Variant(2), Variant(1), Variant(5)}), ""},
                          {"Null", Variant::Null(), ""},
                          {"both match again", VarArrayOf({Variant(3), Variant(1)}), "Low"}});
    }
}

TEST_F(FilterLookupTest, AColumnOfALookupFieldKeepsTheFieldsDefinition)
{
    struct FieldCase {
        const char* field;
        Variant key;
        const char* keys;
    };
    // The expected key names are those of the list, "id" or "id;grp", not the name_id and grp_id
    // of main that the lookup fields start from.
    for (const FieldCase& f : {FieldCase{"priority", Variant(2), "id"},
                               FieldCase{"both", VarArrayOf({Variant(2), Variant(1)}), "id;grp"}}) {
        SCOPED_TRACE(f.field);
        TcxDBLookupComboBox* bound = BoundColumn(f.field);
        TcxLookupComboBoxProperties* column = bound->Properties();
        ASSERT_TRUE(column->IsDefinedByLookup());
        EXPECT_TRUE(Helper()->IsIDefaultValuesProviderNeeded(column));
        ObjectPtr<TcxCustomEdit> edit = FilterEdit(column);
        auto* p = static_cast<TcxLookupComboBoxProperties*>(edit->Properties());
        // The very same provider object is expected, not an equal copy, so the value editor
        // depends on the lifetime of the column's editor.
        EXPECT_EQ(p->IDefaultValuesProvider(), column->IDefaultValuesProvider()) << "the field's defaults are kept";
        EXPECT_TRUE(p->IsDefinedByLookup());
        EXPECT_EQ(p->KeyFieldNames(), f.keys);
        EXPECT_EQ(p->ListFieldNames(), "name");
        ExpectRoundTrips(edit.get(), column, {{"found", f.key, "High"}, {"Null", p->GetNullKey(), ""}});
        // The value editor is released before the column's editor here; the opposite order has its
        // own test below.
        edit.reset();
        bound->Free();
    }
}

TEST_F(FilterLookupTest, AColumnOnAKeyFieldLeavesTheFieldsDefaultsBehind)
{
    TcxDBLookupComboBox* bound = BoundColumn("name_id");
    TcxLookupComboBoxProperties* column = bound->Properties();
    // The field name_id is a plain integer without a lookup definition, so the list has to be set
    // on the column by hand.
    column->SetListSource(listSource.get());
    column->SetKeyFieldNames("id");
    column->SetListFieldNames("name");
    ASSERT_FALSE(column->IsDefinedByLookup());
    EXPECT_FALSE(Helper()->IsIDefaultValuesProviderNeeded(column));
    ObjectPtr<TcxCustomEdit> edit = FilterEdit(column);
    auto* p = static_cast<TcxLookupComboBoxProperties*>(edit->Properties());
    EXPECT_EQ(p->IDefaultValuesProvider(), nullptr);
    EXPECT_EQ(p->ListSource(), listSource.get());
    ExpectRoundTrips(edit.get(), column, {{"found", Variant(3), "Low"}, {"not found", Variant(0), ""}});
}

// A filter's value editor may live longer than the column's editor and the
// data set whose lookup field defined it; it then reads its key as a plain
// value instead of touching what is gone.
struct OutlivingCase {
    const char* name;
    // True frees the column's editor before the data set, false the data set before the editor.
    bool columnFirst;
};

struct FilterLookupOutlivingTest : FilterLookupTest, ::testing::WithParamInterface<OutlivingCase> {};

TEST_P(FilterLookupOutlivingTest, TheValueEditorLetsGoOfWhatIsFreed)
{
    TcxDBLookupComboBox* bound = BoundColumn("priority");
    ObjectPtr<TcxCustomEdit> edit = FilterEdit(bound->Properties());
    // These properties belong to the value editor and stay valid throughout. They also stand in as
    // the column in later helper calls, since the bound editor's own properties are gone by then.
    auto* p = static_cast<TcxLookupComboBoxProperties*>(edit->Properties());
    auto freeColumn = [&] {
        bound->Free();
        Pump();
        EXPECT_EQ(p->IDefaultValuesProvider(), nullptr) << "the freed editor's defaults are let go";
    };
    auto freeDataSet = [&] {
        // The source lets go of main before main is destroyed; list stays alive, so only the
        // definition of the lookup disappears.
        source->SetDataSet(nullptr);
        main.reset();
        Pump();
        EXPECT_FALSE(p->IsDefinedByLookup()) << "the freed lookup field is let go";
    };
    // Only this order has a middle state worth reading: the column's editor is gone but the lookup
    // field remains, so key 2 must still give "High".
    if (GetParam().columnFirst) {
        freeColumn();
        ExpectRoundTrips(edit.get(), p, {{"the field still defines the list", Variant(2), "High"}});
        freeDataSet();
    } else {
        freeDataSet();
        freeColumn();
    }
    Variant value;
    std::string text;
    Helper()->SetFilterValue(edit.get(), p, Variant(2));
    EXPECT_NO_THROW(Helper()->GetFilterValue(edit.get(), p, value, text));
    // Just the key is checked; the text is left open once nothing defines the list.
    EXPECT_TRUE(VarEquals(value, Variant(2)));
}

// The generator turns the case name into the test's suffix, so names have to be unique and free of
// spaces.
INSTANTIATE_TEST_SUITE_P(Orders, FilterLookupOutlivingTest,
                         ::testing::Values(OutlivingCase{"ColumnFirst", true}, OutlivingCase{"DataSetFirst", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FilterLookupTest, AnyKeyIsAcceptedAndOnlyEqualityIsOffered)
{
    ObjectPtr<TcxLookupComboBoxProperties> column = ListColumn("id");
    Variant value("no number");
    // The value type is integer, yet a text that is no integer passes without an exception and
    // unchanged.
    EXPECT_NO_THROW(FilterControlValidateValue(nullptr, value, fcoEqual, TcxIntegerValueType::Class(), Helper()));
    EXPECT_EQ(VarToStr(value), "no number");
    // An empty string is the exception to being left alone: validation turns it into Null.
    value = Variant("");
    FilterControlValidateValue(nullptr, value, fcoEqual, TcxIntegerValueType::Class(), Helper());
    EXPECT_TRUE(value.IsNull());
    EXPECT_FALSE(Helper()->UseDisplayValue());
    for (bool extended : {false, true})
        EXPECT_EQ(Helper()->GetSupportedFilterOperators(column.get(), TcxStringValueType::Class(), extended).Bits(),
                  (TcxFilterControlOperators{fcoEqual, fcoNotEqual, fcoBlanks, fcoNonBlanks}.Bits()));
}

}  // namespace
