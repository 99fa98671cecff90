// Tree lists read from and written to form resources: bands, columns with
// their editor kinds and properties, value types, band placement, events,
// errors with their line, a round trip, and the configurator's two lists as
// its window declares them.
#include "tests/components/treelist/tree_list_fixture.h"

#include "components/editor-catalogue/cxProgressBar.h"
#include "components/editors/cxTextEdit.h"
#include "platform/hostlib/core/exceptions.h"
#include "platform/hostlib/core/form_resource.h"

using namespace hostlib;
using namespace treelisttest;

namespace {

// The combo-box kind comes with a later part of the editors; this stand-in
// carries the three settings the configurator's lists give their combo
// columns.
class TTestComboProperties : public TTestTextProperties {
public:
    // Publishes the three settings under the names the form text uses after "Properties.", each
    // tied to a getter and, for loading, a setter. ImmediatePost's pair is not declared in this
    // class, so it comes from the base.
    static TClass StaticClass()
    {
        return DefineClass<TTestComboProperties, TTestTextProperties>("TTestComboProperties", [](ClassBuilder<TTestComboProperties>& b) {
            using P = TTestComboProperties;
            // The default of 8 has to agree with the initial value of dropDownRows_, otherwise the
            // declared default would describe a state a new object does not start in.
            b.Property("DropDownRows", &P::DropDownRows, &P::SetDropDownRows).Default(8);
            b.Property("ImmediatePost", &P::ImmediatePost, &P::SetImmediatePost).Default(false);
            // No default is given here: the value is an object, which SetItems fills by copying.
            b.Property("Items", &P::Items, &P::SetItems);
        });
    }
    TClass ClassType() const override { return StaticClass(); }
    // The base is built first, then the list. Until this has run items_ is null, so Items() gives
    // null and SetItems has nothing to assign into.
    void Construct(TPersistent* owner) override
    {
        TTestTextProperties::Construct(owner);
        items_.reset(CreateObject<TStringList>());
    }
    int DropDownRows() const { return dropDownRows_; }
    void SetDropDownRows(int value) { dropDownRows_ = value; }
    TStringList* Items() const { return items_.get(); }
    // Copies the strings into the list already held. The caller keeps its own list, and a pointer
    // got earlier from Items() stays valid.
    void SetItems(TStrings* value) { items_->Assign(value); }

private:
    int dropDownRows_ = 8;
    // Owned here and freed with the properties object; Items() lends it out.
    ObjectPtr<TStringList> items_;
};

// The window the lists sit on, with the handlers the lists bind.
class TListsForm : public TForm {
public:
    // The quoted names are what the form text binds events to, so "OnSorting = Nothing" finds its
    // handler through this table. Renaming an entry means changing the resources below as well.
    static TClass StaticClass()
    {
        return DefineClass<TListsForm, TForm>("TListsForm", [](ClassBuilder<TListsForm>& b) {
            b.Method("ColumnHeaderClick", &TListsForm::ColumnHeaderClick);
            b.Method("TopRecordIndexChanged", &TListsForm::TopRecordIndexChanged);
            b.Method("Nothing", &TListsForm::Nothing);
            // Two names share one empty method, so the columns' OnChange lines resolve without a
            // handler of their own for each.
            b.Method("PriorityChange", &TListsForm::Nothing);
            b.Method("RuleChange", &TListsForm::Nothing);
        });
    }
    TClass ClassType() const override { return StaticClass(); }

    // Both take the focus off the focused row.
    void ColumnHeaderClick(TObject* sender, TcxTreeListColumn*) { Unfocus(sender); }
    void TopRecordIndexChanged(TObject* sender) { Unfocus(sender); }
    void Nothing(TObject*) {}

private:
    // The cast is unchecked, so the two handlers that call this may be bound to events of a tree
    // list alone. With no focused row it does nothing.
    static void Unfocus(TObject* sender)
    {
        if (TcxTreeListNode* node = static_cast<TcxTreeList*>(sender)->FocusedNode()) node->SetFocused(false);
    }
};

// Loads a window from text and keeps it in loaded; the tests then reach the lists and columns by
// name. Pointers they hold are borrowed and end with the window.
class FormTest : public TreeListTest {
protected:
    // The form text names its classes as strings, so they are registered before a test can load
    // anything. The combo properties also go into the edit properties' own registry, since columns
    // choose them through PropertiesClassName.
    void SetUp() override
    {
        TreeListTest::SetUp();
        GetRegisteredEditProperties()->Register(TTestComboProperties::StaticClass(), "Test combo|");
        RegisterClasses({TListsForm::StaticClass(), TcxTreeList::StaticClass(), TcxTreeListColumn::StaticClass()});
    }
    // Undoes SetUp in reverse: the window goes first because its columns hold properties of the
    // class unregistered next, and the base fixture goes last.
    void TearDown() override
    {
        loaded.reset();
        GetRegisteredEditProperties()->Unregister(TTestComboProperties::StaticClass());
        TreeListTest::TearDown();
    }
    // Loads the text as the new window and returns its component named "List". The new window is
    // created before reset frees the one before it, so a text that throws leaves the earlier
    // window in place, while a successful load ends all pointers into it. "lists.form" is the
    // source name that errors quote.
    TcxTreeList* Load(const std::string& text)
    {
        loaded.reset(CreateFromFormResource(text, "lists.form", nullptr));
        return static_cast<TcxTreeList*>(loaded->FindComponent("List"));
    }
    // Asks the window, not the list: columns stand inside the list in the text but are looked up
    // as components of the root. The cast is unchecked, so the name must be a column's.
    TcxTreeListColumn* Named(const std::string& name) { return static_cast<TcxTreeListColumn*>(loaded->FindComponent(name)); }

    ObjectPtr<TComponent> loaded;
};

// The columns are declared in the opposite order to their bands: Count comes first but sits in
// band 1, Choice comes second in band 0. Placement must therefore come from Position, not from the
// order of declaration. In each column PropertiesClassName stands ahead of the Properties lines,
// which need the editor kind to be known.
const char* const kTwoBands = R"(Window : TListsForm {
  List : TcxTreeList {
    Width = 400;
    Height = 200;
    Bands = < item { Caption.Text = "Left"; } item { Caption.Text = "Right"; Width = 250; } >;
    OptionsView.Bands = True;
    OnColumnHeaderClick = ColumnHeaderClick;
    Count : TcxTreeListColumn {
      PropertiesClassName = "TTestTextProperties";
      DataBinding.ValueType = "integer";
      Caption.Text = "Count";
      Position.BandIndex = 1;
      Position.ColIndex = 0;
      Position.RowIndex = 0;
    }
    Choice : TcxTreeListColumn {
      PropertiesClassName = "TTestComboProperties";
      Properties.Items = ("one", "two");
      Properties.DropDownRows = 12;
      Width = 130;
      MinWidth = 130;
      Position.BandIndex = 0;
      Position.ColIndex = 0;
      Position.RowIndex = 0;
    }
  }
})";

TEST_F(FormTest, BandsColumnsEditorsAndEventsLoad)
{
    TcxTreeList* list = Load(kTwoBands);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Bands()->Count(), 2);
    EXPECT_EQ(list->Bands()->Items(1)->Caption()->Text(), "Right");
    EXPECT_EQ(list->Bands()->Items(1)->Width(), 250);
    ASSERT_EQ(list->GetColumnCount(), 2);
    TcxTreeListColumn* count = Named("Count");
    TcxTreeListColumn* choice = Named("Choice");
    EXPECT_EQ(count->OwnerBand(), list->Bands()->Items(1));
    EXPECT_EQ(choice->OwnerBand(), list->Bands()->Items(0));
    EXPECT_EQ(count->DataBinding()->GetValueTypeClass(), TcxIntegerValueType::Class());
    // The text says "integer" in lower case, so this also shows that the type's name is matched
    // without regard to case.
    EXPECT_EQ(list->DataController()->GetItemValueTypeClass(count->ItemIndex()), TcxIntegerValueType::Class())
        << "the value type reaches the data controller";
    // As gives null for an object of another class, so the assertion below proves the editor kind
    // before its settings are read.
    auto* combo = As<TTestComboProperties>(choice->Properties());
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->Items()->Count(), 2);
    // 12 differs from the default of 8, so the value can only have come from the text.
    EXPECT_EQ(combo->DropDownRows(), 12);
    EXPECT_EQ(choice->MinWidth(), 130);
    EXPECT_EQ(list->OnColumnHeaderClick.HandlerName(), "ColumnHeaderClick");
    EXPECT_TRUE(list->OptionsView()->Bands());
    // The loaded list holds and sorts rows.
    TcxTreeListNode* a = list->AddChild(nullptr);
    // Value index 0 belongs to Count, the first column declared. The rows are added as 5, 2;
    // sorting ascending makes them 2, 5, which moves a from index 0 to index 1.
    a->SetValue(0, Variant(5));
    list->AddChild(nullptr)->SetValue(0, Variant(2));
    count->SetSortOrder(soAscending);
    EXPECT_EQ(list->Items(1), a);
}

// The kind decides which properties exist, so Properties.ReadOnly has nothing to apply to while
// PropertiesClassName is still to come.
TEST_F(FormTest, APropertyOfAnEditorBeforeItsKindFailsWithItsLine)
{
    const std::string text = R"(Window : TListsForm {
  List : TcxTreeList {
    Bands = < item { } >;
    Wrong : TcxTreeListColumn {
      Properties.ReadOnly = True;
      PropertiesClassName = "TcxTextEditProperties";
    }
  }
})";
    try {
        Load(text);
        // Reached when the load did not throw. An exception of another type is not caught here and
        // fails the test too.
        ADD_FAILURE() << "loaded";
    } catch (const EFormResourceError& e) {
        EXPECT_NE(std::string(e.what()).find("lists.form:5:"), std::string::npos) << e.what();
    }
}

TEST_F(FormTest, WritingAndReadingGiveTheSameList)
{
    TcxTreeList* list = Load(kTwoBands);
    // Set in code after loading, so the second load can get the sort order and the delay of 300
    // from the written text alone, not from kTwoBands.
    Named("Count")->SetSortOrder(soDescending);
    list->OptionsBehavior()->SetChangeDelay(300);
    const std::string written = WriteFormResource(static_cast<TComponent*>(loaded.get()));
    // These four searches check that settings left alone are not written out. They scan the whole
    // text, so a caption or name added to kTwoBands that contains one of the words would fail
    // them.
    EXPECT_EQ(written.find("VisibleIndex"), std::string::npos) << written;
    EXPECT_EQ(written.find("ValueType = \"String\""), std::string::npos) << written;
    EXPECT_EQ(written.find("DefaultRowHeight"), std::string::npos) << written;
    EXPECT_EQ(written.find("Format"), std::string::npos) << written;
    // First and last position being equal means the column is not written a second time, say under
    // both its list and the window. That it is there at all shows below, where Choice is loaded
    // again.
    EXPECT_EQ(written.find("Choice : TcxTreeListColumn"), written.rfind("Choice : TcxTreeListColumn")) << "once";
    // Frees the first window, so nothing checked from here on can come from it; list dangles until
    // the next line sets it.
    loaded.reset();
    list = Load(written);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Bands()->Count(), 2);
    EXPECT_EQ(Named("Count")->OwnerBand(), list->Bands()->Items(1));
    EXPECT_EQ(Named("Count")->SortOrder(), soDescending);
    EXPECT_EQ(list->OptionsBehavior()->ChangeDelay(), 300);
    EXPECT_EQ(As<TTestComboProperties>(Named("Choice")->Properties())->Items()->Count(), 2);
    // Writing the reloaded window must give the same text, character for character, which also
    // catches a setting lost, added or reordered that no check above names.
    EXPECT_EQ(WriteFormResource(static_cast<TComponent*>(loaded.get())), written);
}

// The configurator's two lists, as its window declares them.
const char* const kConfiguratorLists = R"(Window : TListsForm {
  cxTreeListProcesses : TcxTreeList {
    Width = 560;
    Height = 300;
    Bands = < item { } >;
    BufferedPaint = False;
    LookAndFeel.Kind = lfUltraFlat;
    LookAndFeel.NativeStyle = False;
    OptionsData.AnsiSort = True;
    OptionsSelection.HideFocusRect = False;
    OptionsSelection.InvertSelect = False;
    OptionsView.ColumnAutoWidth = True;
    OptionsView.GridLines = tlglHorz;
    OptionsView.HeaderSingleLine = True;
    OptionsView.ShowRoot = False;
    OptionsView.TreeLineStyle = tllsNone;
    OnAfterSorting = Nothing;
    OnColumnHeaderClick = ColumnHeaderClick;
    OnSelectionChanged = Nothing;
    OnSorting = Nothing;
    OnTopRecordIndexChanged = TopRecordIndexChanged;
    cxTreeListProcessescxTreeListColumn_CpuInstant : TcxTreeListColumn {
      PropertiesClassName = "TcxProgressBarProperties";
      Properties.BarBevelOuter = cxbvRaised;
      Caption.AlignHorz = taCenter;
      Caption.Text = "CPU Inst.";
      DataBinding.ValueType = "Integer";
      MinWidth = 75;
      Options.Editing = False;
      Options.Focusing = False;
      Options.Sizing = False;
      Width = 75;
      Position.BandIndex = 0;
      Position.ColIndex = 0;
      Position.RowIndex = 0;
    }
    cxTreeListProcessescxTreeListColumn_CpuAvg : TcxTreeListColumn {
      PropertiesClassName = "TcxProgressBarProperties";
      Properties.BarBevelOuter = cxbvRaised;
      Properties.BeginColor = clGreen;
      Properties.OverloadValue = 20;
      Caption.AlignHorz = taCenter;
      Caption.Text = "CPU Avg.";
      DataBinding.ValueType = "Integer";
      MinWidth = 75;
      Options.Editing = False;
      Options.Focusing = False;
      Options.Sizing = False;
      Width = 75;
      Position.BandIndex = 0;
      Position.ColIndex = 1;
      Position.RowIndex = 0;
    }
    cxTreeListProcessescxTreeListColumn_AppName : TcxTreeListColumn {
      PropertiesClassName = "TcxTextEditProperties";
      Properties.ReadOnly = True;
      Caption.Text = "Application Name";
      MinWidth = 100;
      Options.Editing = False;
      Options.Moving = False;
      Options.ShowEditButtons = eisbNever;
      Position.BandIndex = 0;
      Position.ColIndex = 2;
      Position.RowIndex = 0;
    }
    cxTreeListProcessescxTreeListColumn_Priority : TcxTreeListColumn {
      PropertiesClassName = "TTestComboProperties";
      Properties.ImmediatePost = True;
      Properties.Items = ("Low", "Below Normal", "Normal", "Above Normal", "High", "Realtime");
      Properties.OnChange = PriorityChange;
      Caption.Text = "Priority";
      MinWidth = 100;
      Options.ShowEditButtons = eisbAlways;
      Options.Sizing = False;
      Position.BandIndex = 0;
      Position.ColIndex = 3;
      Position.RowIndex = 0;
    }
    cxTreeListProcessescxTreeListColumn_Rule : TcxTreeListColumn {
      PropertiesClassName = "TTestComboProperties";
      Properties.DropDownRows = 12;
      Properties.ImmediatePost = True;
      Properties.Items = ("", "Ignore", "Force Low", "Force High", "Force Normal", "Force Below Normal",
                          "Force Above Normal", "Force Realtime", "Force Kill");
      Properties.OnChange = RuleChange;
      Caption.Text = "Explicit Rule";
      MinWidth = 130;
      Options.ShowEditButtons = eisbAlways;
      Options.Sizing = False;
      Width = 130;
      Position.BandIndex = 0;
      Position.ColIndex = 4;
      Position.RowIndex = 0;
    }
  }
  cxTreeListRules : TcxTreeList {
    Top = 310;
    Width = 560;
    Height = 200;
    Bands = < item { } >;
    BufferedPaint = False;
    LookAndFeel.Kind = lfUltraFlat;
    LookAndFeel.NativeStyle = False;
    OptionsSelection.HideFocusRect = False;
    OptionsSelection.InvertSelect = False;
    OptionsView.ColumnAutoWidth = True;
    OptionsView.GridLines = tlglHorz;
    OptionsView.HeaderSingleLine = True;
    OptionsView.ShowRoot = False;
    OptionsView.TreeLineStyle = tllsNone;
    cxTreeListColumn_RuleAppName : TcxTreeListColumn {
      PropertiesClassName = "TcxTextEditProperties";
      Properties.ReadOnly = True;
      Caption.Text = "Application Name";
      MinWidth = 100;
      Options.Editing = False;
      Options.Moving = False;
      Options.ShowEditButtons = eisbNever;
      Position.BandIndex = 0;
      Position.ColIndex = 0;
      Position.RowIndex = 0;
    }
    cxTreeListColumn_RuleRuleString : TcxTreeListColumn {
      PropertiesClassName = "TTestComboProperties";
      Properties.DropDownRows = 12;
      Properties.ImmediatePost = True;
      Properties.Items = ("Ignore", "Force Low", "Force High", "Force Normal", "Force Below Normal",
                          "Force Above Normal", "Force Realtime", "Force Kill");
      Properties.OnChange = RuleChange;
      Caption.Text = "Explicit Rule";
      MinWidth = 200;
      Options.ShowEditButtons = eisbAlways;
      Options.Sizing = False;
      Width = 200;
      Position.BandIndex = 0;
      Position.ColIndex = 1;
      Position.RowIndex = 0;
    }
  }
})";

// Runs one window through a whole life: load, check the settings, fill with rows, sort, click a
// header, delete and clear. Each stage relies on the rows and order the one before it left.
TEST_F(FormTest, TheConfiguratorListsLoadHoldSortDeleteAndDropTheFocus)
{
    // Load is not used because it looks for a component named "List", and this window has two
    // lists with names of their own.
    loaded.reset(CreateFromFormResource(kConfiguratorLists, "configurator.form", nullptr));
    auto* processes = static_cast<TcxTreeList*>(loaded->FindComponent("cxTreeListProcesses"));
    auto* rules = static_cast<TcxTreeList*>(loaded->FindComponent("cxTreeListRules"));
    ASSERT_NE(processes, nullptr);
    ASSERT_NE(rules, nullptr);
    ASSERT_EQ(processes->GetColumnCount(), 5);
    ASSERT_EQ(rules->GetColumnCount(), 2);
    const std::vector<std::string> captions = {"CPU Inst.", "CPU Avg.", "Application Name", "Priority", "Explicit Rule"};
    for (int i = 0; i < 5; ++i) {
        TcxTreeListColumn* column = processes->GetColumn(i);
        EXPECT_EQ(column->Caption()->Text(), captions[static_cast<std::size_t>(i)]);
        // Here the columns are declared in the order of their positions, so the index and ColIndex
        // agree.
        EXPECT_EQ(column->Position()->ColIndex(), i);
        EXPECT_EQ(column->OwnerBand(), processes->Bands()->Items(0));
    }
    TcxTreeListColumn* instant = processes->GetColumn(0);
    EXPECT_TRUE(Is<TcxProgressBarProperties>(instant->Properties()));
    EXPECT_EQ(static_cast<TcxProgressBarProperties*>(processes->GetColumn(1)->Properties())->BeginColor(), clGreen);
    EXPECT_TRUE(static_cast<TcxCustomEditProperties*>(processes->GetColumn(2)->Properties())->ReadOnly());
    // Both Items values run over two lines of the resource, so the counts of 9 and 8 also show
    // that a value continues past a line break.
    EXPECT_EQ(As<TTestComboProperties>(processes->GetColumn(4)->Properties())->Items()->Count(), 9);
    EXPECT_EQ(As<TTestComboProperties>(rules->GetColumn(1)->Properties())->Items()->Count(), 8);
    EXPECT_FALSE(instant->ColumnOptions()->Sizing());
    EXPECT_FALSE(instant->Options()->Editing());
    EXPECT_EQ(processes->GetColumn(3)->ColumnOptions()->ShowEditButtons(), eisbAlways);
    EXPECT_TRUE(processes->OptionsData()->AnsiSort());
    // The rules list does not set AnsiSort, so this checks that the option is off by default and
    // that the other list's setting does not spill over.
    EXPECT_FALSE(rules->OptionsData()->AnsiSort());
    EXPECT_TRUE(processes->OptionsView()->HeaderSingleLine());
    EXPECT_EQ(processes->OptionsView()->GridLines(), tlglHorz);
    EXPECT_FALSE(processes->OptionsView()->ShowRoot());
    EXPECT_FALSE(processes->BufferedPaint());
    EXPECT_EQ(processes->LookAndFeel()->Kind(), lfUltraFlat);

    // Rows as the refresh adds them, inside one update.
    int records[3] = {0, 1, 2};
    // Holds back the list's updating until the matching EndUpdate, so the three rows arrive as one
    // change.
    processes->BeginUpdate();
    for (int i = 0; i < 3; ++i) {
        TcxTreeListNode* row = processes->AddChild(nullptr);
        // The row carries the address of its record, which later checks compare to tell which row
        // is which, whatever its position.
        row->SetData(&records[i]);
        // One value for each of the five columns, in column order. The rows get 0, 10, 20 in the
        // first and 5, 4, 3 in the second.
        row->AssignValues({Variant(10 * i), Variant(5 - i), Variant("p" + std::to_string(i) + ".exe"),
                           Variant("Normal"), Variant(std::string())});
    }
    processes->EndUpdate();
    // The second column already holds 5, 4, 3, so descending order keeps the rows as added and
    // records[0] stays on top; ascending would put records[2] there.
    processes->GetColumn(1)->SetSortOrder(soDescending);
    EXPECT_EQ(processes->Items(0)->Data(), &records[0]);
    EXPECT_EQ(processes->Items(0)->GetText(2), "p0.exe");
    // A header click takes the focus off the focused row.
    processes->Items(1)->SetFocused(true);
    // Makes sure there is a focus to lose; without it the null check after the click would prove
    // nothing.
    ASSERT_NE(processes->FocusedNode(), nullptr);
    // Raises the event directly, with no mouse involved. The handler bound by name in the resource
    // then runs Unfocus on this list.
    processes->DoColumnHeaderClick(processes->GetColumn(1));
    EXPECT_EQ(processes->FocusedNode(), nullptr);
    // A vanished process's row goes with its record.
    processes->Items(0)->Delete();
    // The row and its record must both go, so the visible count and the data controller's count
    // each drop from 3 to 2, and records[1] moves up to the top.
    EXPECT_EQ(processes->Count(), 2);
    EXPECT_EQ(processes->DataController()->GetRecordCount(), 2);
    EXPECT_EQ(processes->Items(0)->Data(), &records[1]);
    processes->Clear();
    // Clearing has to empty the data controller too, not just take the rows out of the tree.
    EXPECT_EQ(processes->DataController()->GetRecordCount(), 0);
}

} // namespace
