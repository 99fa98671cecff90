// The component library's one start-up and shut-down: every editor kind is
// there for a form resource to name, a column without a kind gets the one
// of its value type, the filter helpers and the visual-style painter are
// registered, and starts and ends are counted.
#include <string>
#include <vector>

#include "components/cxLibrary.h"
#include "components/data/cxDataConsts.h"
#include "components/data/cxVariants.h"
#include "components/editor-catalogue/cxFilterControlUtils.h"
#include "components/editor-catalogue/cxProgressBar.h"
#include "components/editors/cxEdit.h"
#include "components/foundation/cxLookAndFeelPainters.h"
#include "components/foundation/cxWinXPLookAndFeelPainters.h"
#include "components/treelist/cxTL.h"
#include "components/foundation/cxClasses.h"
#include "platform/hostlib/core/form_resource.h"
#include "platform/system/scope_guard.h"
#include "tests/platform/hostlib/visual/visual_fixture.h"

using namespace hostlib;

namespace {

// The test compares these spellings with ClassName() of the properties each column ends up with,
// so they must match the class names exactly. Nothing checks the list against the registry: a new
// editor kind stays untested until it is added here.
const char* const kKinds[] = {
    "TcxTextEditProperties",     "TcxMaskEditProperties",     "TcxButtonEditProperties",
    "TcxComboBoxProperties",     "TcxPopupEditProperties",    "TcxProgressBarProperties",
    "TcxCheckBoxProperties",     "TcxRadioGroupProperties",   "TcxSpinEditProperties",
    "TcxTimeEditProperties",     "TcxDateEditProperties",     "TcxCalcEditProperties",
    "TcxCurrencyEditProperties", "TcxHyperLinkEditProperties", "TcxMRUEditProperties",
    "TcxMemoProperties",         "TcxImageProperties",        "TcxImageComboBoxProperties",
    "TcxBlobEditProperties",     "TcxLookupComboBoxProperties",
};

// The library outlives what the test loads: controls hold properties of the
// library's default repository items.
class LibraryTest : public visualtest::VisualTest {
protected:
    // A tree list from a form resource: one column per kind named, then one
    // column per value type without a kind.
    TcxTreeList* Load(const std::vector<std::string>& kinds, const std::vector<std::string>& valueTypes)
    {
        // The form text names both classes, and the reader can only create classes registered
        // under those names.
        RegisterClasses({TcxTreeList::StaticClass(), TcxTreeListColumn::StaticClass()});
        std::string text = "Window : TForm {\n  List : TcxTreeList {\n";
        // One counter runs through both loops, which keeps the component names unique and the
        // columns in argument order. With the 20 kinds above, C0 to C19 name a kind and the first
        // value type becomes C20.
        int n = 0;
        for (const std::string& kind : kinds)
            text += "    C" + std::to_string(n++) + " : TcxTreeListColumn { PropertiesClassName = \"" + kind + "\"; }\n";
        for (const std::string& type : valueTypes)
            text += "    C" + std::to_string(n++) + " : TcxTreeListColumn { DataBinding.ValueType = \"" + type + "\"; }\n";
        text += "  }\n}\n";
        // The fixture owns the form, so the returned list is only borrowed: it dies with the next
        // Load or in TearDown.
        loaded.reset(CreateFromFormResource(text, "kinds.form", nullptr));
        return static_cast<TcxTreeList*>(loaded->FindComponent("List"));
    }
    static std::string KindOf(TcxTreeListColumn* column)
    {
        // A column without properties yields a text that matches no kind, so the comparison fails
        // readably instead of dereferencing null.
        TcxCustomEditProperties* properties = column->PropertiesValue();
        return properties ? properties->ClassName() : "<none>";
    }
    void SetUp() override
    {
        VisualTest::SetUp();
        cxLibraryInitialize();
    }
    void TearDown() override
    {
        // Left to the member's own destructor, the form would go only after TearDown, when the
        // library has already ended.
        loaded.reset();
        cxLibraryFinalize();
        VisualTest::TearDown();
    }

    ObjectPtr<TComponent> loaded;
};

// Starts nothing in SetUp, unlike the fixture above, because the test needs the count to begin at
// zero.
class LibraryCountTest : public visualtest::VisualTest {};

TEST_F(LibraryTest, AFormResourceNamesEveryEditorKindAndValueTypesGetTheirOwn)
{
    const std::vector<std::string> kinds(std::begin(kKinds), std::end(kKinds));
    const struct {
        const char* valueType;
        const char* kind;
    } defaults[] = {{"String", "TcxTextEditProperties"},
                    {"Boolean", "TcxCheckBoxProperties"},
                    {"DateTime", "TcxDateEditProperties"},
                    {"Currency", "TcxCurrencyEditProperties"}};
    std::vector<std::string> types;
    for (const auto& d : defaults) types.push_back(d.valueType);
    TcxTreeList* list = Load(kinds, types);
    ASSERT_NE(list, nullptr);
    // Fatal on purpose, since the loops below index columns by position: 20 kinds and 4 value
    // types make 24.
    ASSERT_EQ(list->GetColumnCount(), static_cast<int>(kinds.size() + types.size()));
    for (std::size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(KindOf(list->GetColumn(static_cast<int>(i))), kinds[i]);
    for (std::size_t i = 0; i < types.size(); ++i)
        EXPECT_EQ(KindOf(list->GetColumn(static_cast<int>(kinds.size() + i))), defaults[i].kind) << defaults[i].valueType;
}

TEST_F(LibraryTest, FilterHelpersAndTheVisualStylePainterAreThere)
{
    ASSERT_NE(FilterEditsController(), nullptr);
    EXPECT_NE(FilterEditsController()->FindHelper(TcxProgressBarProperties::StaticClass()), nullptr);
    EXPECT_EQ(cxRegisteredLookAndFeelPainter(lfsNative), TcxWinXPLookAndFeelPainter::Class());
}

TEST_F(LibraryTest, ReplacedDataMessagesAreTheOnesRaised)
{
    // Runs however the test is left, so the replaced texts don't leak into later tests.
    const auto restore = [] { cxClearResourceStrings(); };
    quelvo::sys::ScopeGuard cleared(restore);
    for (const TcxDataResourceString& entry : cxDataResourceStrings()) {
        // The entry's name makes every text different, so a lookup that returns another entry's
        // text fails too.
        const std::string replaced = std::string("replaced: ") + entry.Name;
        cxSetResourceString(entry.Resource, replaced);
        EXPECT_EQ(cxSDataString(entry.Resource), replaced) << entry.Name;
    }
    TMemoryStream stream;
    const std::uint8_t unknownTag = 0xEE;
    stream.WriteBuffer(&unknownTag, 1);
    // Writing left the position at the end; without this the read would meet no data instead of
    // the unknown tag.
    stream.SetPosition(0);
    try {
        ReadVariantFunc(stream);
        ADD_FAILURE() << "no value has that tag";
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), "replaced: cxSDataReadError");
    }
}

TEST_F(LibraryCountTest, StartsAndEndsAreCountedAndTheLastEndEnds)
{
    // Looks the class up afresh on each call, since the registry changes between the checks.
    const auto registered = [] { return GetRegisteredEditProperties()->FindByClassName("TcxCheckBoxProperties") != nullptr; };
    // A start left open by an earlier test would shift every count below.
    ASSERT_EQ(cxLibraryStarts(), 0);
    cxLibraryInitialize();
    cxLibraryInitialize();
    EXPECT_EQ(cxLibraryStarts(), 2);
    EXPECT_TRUE(registered());
    cxLibraryFinalize();
    EXPECT_TRUE(registered()) << "a second start only counted";
    EXPECT_NE(FilterEditsController(), nullptr);
    cxLibraryFinalize();
    EXPECT_EQ(cxLibraryStarts(), 0);
    EXPECT_FALSE(registered()) << "the last end ended";
    EXPECT_EQ(FilterEditsController(), nullptr);
    // If the count fell to -1 here, the next start would only bring it back to 0.
    cxLibraryFinalize();
    EXPECT_EQ(cxLibraryStarts(), 0) << "an end too many does nothing";
    // Constructing this object is enough to start the library; no explicit call to
    // cxLibraryInitialize follows.
    TcxLibraryStart again;
    EXPECT_TRUE(registered()) << "and it starts afresh";
}

}  // namespace
