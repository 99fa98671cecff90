// The radio group: which item a value selects, ItemIndex, defaults, the
// read-only gate, the layout metrics and theme states, the button group's
// rows, arrow keys and buttons in step with the items, and the buttons
// standing in their columns with the selected dot on the headless display.
#include "tests/components/editor-catalogue/catalogue_fixture.h"

#include <string>
#include <vector>

#include "components/editor-catalogue/cxRadioGroup.h"
#include "components/editors/cxEditPaintUtils.h"
#include "components/editors/cxEditRepositoryItems.h"
#include "components/editors/cxEditStyles.h"
#include "platform/hostlib/core/form_resource.h"
#include "platform/windows/winuser.h"
#include "tests/platform/graphics/canvas.h"

using namespace hostlib;
using namespace cataloguetest;

namespace {

// An item added without a value holds Null and is then found by its caption, which also becomes
// the group's edit value when it is selected.
TcxRadioGroupItem* AddItem(TcxCustomRadioGroupProperties* p, const std::string& caption,
                           const Variant& value = Variant::Null())
{
    auto* item = static_cast<TcxRadioGroupItem*>(p->Items()->Add());
    item->SetCaption(caption);
    item->SetValue(value);
    return item;
}

// A group of 200 by 120 without items on a shown form, plus a control outside it that can hold the
// focus. Clicks and changes go into one list, so a test can check their order as well as their
// number.
class RadioGroupTest : public CatalogueTest {
protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        quelvo::gfx::test::SetDistinctSysColors();
        form = NewForm(400, 300);
        other = Add<visualtest::TTraceControl>(form, "other", 300, 250, 50, 20);
        // Gives the focus a place outside the group, which tests of entering it need.
        other->SetTabStop(true);
        group = Add<TcxRadioGroup>(form, "Group", 10, 10, 200, 120);
        UseFixedFace(group->Style()->Font());
        // The drawn style gives the same layout with or without themes, and the pixel and metric
        // checks rely on that.
        group->Style()->LookAndFeel()->SetNativeStyle(false);
        group->SetCaption("Pick");
        group->OnClick = TNotifyEvent::FromFunction([this](TObject*) { events.push_back("click"); });
        group->Properties()->OnChange = TNotifyEvent::FromFunction([this](TObject*) { events.push_back("change"); });
        form->Show();
        Pump();
    }
    void TearDown() override
    {
        // The form is freed while the event list its handlers write to still exists.
        if (form) form->Free();
        form = nullptr;
        CatalogueTest::TearDown();
    }
    // Appends and does not clear, and the captions start again at Item0 with each call. A test
    // that fills the group twice has to empty it first. The pump lets the buttons be built and
    // laid out.
    void Items(int n)
    {
        for (int i = 0; i < n; ++i) AddItem(group->Properties(), "Item" + std::to_string(i));
        Pump();
    }
    // Where the layout puts button i, in the group's coordinates. The button's own window is a
    // separate matter, which the row test compares with this.
    RECT ButtonBounds(int i) { return group->ViewInfo()->ButtonsInfo[static_cast<std::size_t>(i)]->Bounds; }
    int Focused()
    {
        for (int i = 0; i < group->ButtonCount(); ++i)
            if (group->Buttons(i)->Focused()) return i;
        // No button has the focus, which is also the answer while the focus is on another control.
        return -1;
    }

    visualtest::TTraceControl* other = nullptr;
    TcxRadioGroup* group = nullptr;
    std::vector<std::string> events;
};

}  // namespace

TEST(RadioGroupProperties, AValueSelectsTheFirstMatchingItem)
{
    // The properties work without a control or a window, so these tests need no fixture.
    auto p = MakeObject<TcxRadioGroupProperties>(nullptr);
    // The order matters: "Two" also has a Null value but comes before the item with the empty
    // caption, and the two sevens make a duplicate.
    AddItem(p.get(), "One", Variant(true));
    AddItem(p.get(), "Two");
    AddItem(p.get(), "");
    AddItem(p.get(), "Dup", Variant(7));
    AddItem(p.get(), "Dup2", Variant(7));
    struct Case {
        const char* what;
        Variant value;
        int index;
    };
    // Null gives 2 and not 1, because an item without a value stands for its caption and only the
    // empty one matches. Types count as well: Integer 1 misses the item holding True, while the
    // text "True" finds it.
    const Case cases[] = {
        {"Null finds the empty caption of a Null value", Variant::Null(), 2},
        {"by caption", Variant("Two"), 1},
        {"the caption match heeds case", Variant("two"), -1},
        {"Integer 1 is not True", Variant(1), -1},
        {"the text True is", Variant("True"), 0},
        {"duplicates give the first", Variant(7), 3},
    };
    for (const Case& c : cases) EXPECT_EQ(p->GetRadioGroupItemIndex(c.value), c.index) << c.what;
    EXPECT_EQ(p->GetDisplayText(Variant("Two")), "Two");
    // Shown for a value that matches no item. Here "x" has none, so "none" appears.
    p->SetDefaultCaption("none");
    EXPECT_EQ(p->GetDisplayText(Variant("x")), "none");
    EXPECT_TRUE(p->GetSupportedOperations().Contains(esoHotTrack));
}

TEST(RadioGroupProperties, ColumnsAreBoundByTheItems)
{
    auto p = MakeObject<TcxRadioGroupProperties>(nullptr);
    p->SetColumns(4);
    // Never below one, so a division by the column count is sound even for an empty group.
    EXPECT_EQ(p->GetColumnCount(), 1) << "no items";
    EXPECT_FALSE(p->GetSupportedOperations().Contains(esoHotTrack));
    AddItem(p.get(), "a");
    AddItem(p.get(), "b");
    // Four columns were asked for, but two items can fill only two.
    EXPECT_EQ(p->GetColumnCount(), 2);
    for (int i = 0; i < 3; ++i) AddItem(p.get(), "c");
    EXPECT_EQ(p->GetColumnCount(), 4) << "five items take four column places";
    // Rounded up: 5 items in 4 columns need 2 per column. They fill 2, 2 and 1 places, and the
    // fourth column stays empty though it is counted.
    EXPECT_EQ(p->GetButtonsPerColumn(), 2);
}

TEST(RadioGroupProperties, ThemeStatesByButtonStateAndCheck)
{
    struct Case {
        TcxEditButtonState state;
        int unchecked, checked;
    };
    // The checked state is the unchecked one plus 4 in each row, while the order within the four
    // is not that of the button states.
    const Case cases[] = {{ebsDisabled, 4, 8}, {ebsNormal, 1, 5}, {ebsPressed, 3, 7}, {ebsSelected, 2, 6}};
    for (const Case& c : cases) {
        EXPECT_EQ(RadioGroupButtonThemeState(c.state, false), c.unchecked) << c.state;
        EXPECT_EQ(RadioGroupButtonThemeState(c.state, true), c.checked) << c.state;
    }
}

TEST(RadioGroupProperties, TheKindResolvesByItsClassName)
{
    // The fixture is not used here, so the test registers the kind itself and takes it back at the
    // end.
    cxRadioGroupInitialize();
    EXPECT_EQ(GetRegisteredEditProperties()->FindByClassName("TcxRadioGroupProperties"),
              TcxRadioGroupProperties::StaticClass());
    EXPECT_EQ(GetRegisteredEditProperties()->GetDescriptionByClass(TcxRadioGroupProperties::StaticClass()),
              "RadioGroup");
    cxRadioGroupFinalize();
}

TEST_F(RadioGroupTest, DefaultsAndItemIndexClamping)
{
    EXPECT_EQ(group->ItemIndex(), -1);
    EXPECT_TRUE(group->TabStop());
    // The fixture gave its group explicit bounds, so the default size can only be read from a new
    // one.
    auto* fresh = CreateObject<TcxRadioGroup>(form);
    EXPECT_EQ(fresh->Width(), 185);
    EXPECT_EQ(fresh->Height(), 105);
    Items(3);
    EXPECT_EQ(group->ButtonCount(), 3);
    // Past the end is cut to the last item: 99 becomes 2 with three items. Anything below zero,
    // such as -5 further down, becomes -1, no selection.
    group->SetItemIndex(99);
    EXPECT_EQ(group->ItemIndex(), 2);
    EXPECT_EQ(group->EditValue(), Variant("Item2")) << "the caption of an item without a value";
    EXPECT_TRUE(group->RadioButton(2)->Checked());
    group->SetItemIndex(-5);
    EXPECT_EQ(group->ItemIndex(), -1);
    EXPECT_FALSE(group->RadioButton(2)->Checked());
    EXPECT_TRUE(group->EditValue().IsNull()) << "DefaultValue";
    group->Properties()->SetDefaultValue(Variant(42));
    // An item is selected first so that going to -1 is a real change, which then writes the
    // DefaultValue of 42.
    group->SetItemIndex(1);
    group->SetItemIndex(-1);
    EXPECT_EQ(group->EditValue(), Variant(42));
}

TEST_F(RadioGroupTest, SettingTheSameIndexByCodeClearsModified)
{
    Items(3);
    group->SetItemIndex(1);
    group->SetModified(true);
    // Setting the index it already has is not simply skipped: the value stays, but the edit no
    // longer counts as changed by the user.
    group->SetItemIndex(1);
    EXPECT_FALSE(group->Modified());
}

TEST_F(RadioGroupTest, AValueChecksItsButtonAndTellsOnce)
{
    Items(3);
    events.clear();
    group->SetItemIndex(2);
    // The click comes before the change, and each comes once although a button and the group's
    // value both change.
    EXPECT_EQ(events, (std::vector<std::string>{"click", "change"}));
    events.clear();
    group->SetEditValue(Variant("Item1"));
    EXPECT_EQ(group->ItemIndex(), 1);
    EXPECT_TRUE(group->RadioButton(1)->Checked());
    EXPECT_FALSE(group->RadioButton(2)->Checked());
    EXPECT_EQ(events, (std::vector<std::string>{"change"})) << "a value set by code does not click";
}

TEST_F(RadioGroupTest, ButtonsFollowTheItems)
{
    Items(5);
    // The window objects are kept to compare identity: equal captions would not show whether
    // buttons had been rebuilt.
    std::vector<TWinControl*> before;
    for (int i = 0; i < 5; ++i) before.push_back(group->Buttons(i));
    group->Properties()->Items()->Delete(2);
    Pump();
    ASSERT_EQ(group->ButtonCount(), 4);
    EXPECT_EQ(group->Buttons(0), before[0]);
    EXPECT_EQ(group->Buttons(1), before[1]);
    // The old button 3 moves into place 2 with its caption. Rebuilding all of them would lose the
    // focus and state of those that stay.
    EXPECT_EQ(group->Buttons(2), before[3]) << "only button 2 went";
    EXPECT_EQ(group->Buttons(3), before[4]);
    EXPECT_EQ(group->RadioButton(2)->Caption(), "Item3");
    group->Properties()->Items()->Items(0)->SetEnabled(false);
    EXPECT_FALSE(group->Buttons(0)->Enabled());
    EXPECT_TRUE(group->Buttons(1)->Enabled());
    group->SetEnabled(false);
    // A disabled group disables every button, including those whose items are enabled.
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(group->Buttons(i)->Enabled()) << i;
}

// Other items (here another repository item's) keep the selection only
// where it still holds the value, else the value picks the item: a form
// the program writes reads back with the same selection and value.
TEST_F(RadioGroupTest, AnotherRepositoryItemKeepsTheSelectionAFormReadsBack)
{
    // The reader creates components by class name, so both classes must be known before a form is
    // read back.
    RegisterClasses({TcxRadioGroup::StaticClass(), TcxEditRepositoryRadioGroupItem::StaticClass()});
    struct Case {
        std::vector<std::string> shared;
        int selected;
    };
    // Before the switch index 2 holds "Own2". With {A, B, Own2} index 2 still fits and stays. With
    // {Own2, B} the value leads to index 0. With {A, B, C} index 2 exists but holds another value,
    // so nothing is selected.
    const Case cases[] = {{{}, -1}, {{"A", "B"}, -1}, {{"A", "B", "Own2"}, 2}, {{"Own2", "B"}, 0}, {{"A", "B", "C"}, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.shared.size()) + " items in the repository item");
        const ObjectPtr<TForm> source(CreateObject<TForm>(static_cast<TComponent*>(nullptr)));
        source->SetName("Groups");
        // Owned by the form, so it is written into the same text and the group's reference to it
        // can be resolved on reading.
        auto* shared = CreateObject<TcxEditRepositoryRadioGroupItem>(static_cast<TComponent*>(source.get()));
        shared->SetName("Shared");
        for (const std::string& caption : c.shared) AddItem(static_cast<TcxRadioGroupProperties*>(shared->Properties()), caption);
        auto* written = Add<TcxRadioGroup>(source.get(), "Group", 10, 10, 200, 120);
        for (int i = 0; i < 3; ++i) AddItem(written->Properties(), "Own" + std::to_string(i));
        written->SetItemIndex(2);
        // The selection is made before the switch, so there is an index and a value that the new
        // items may or may not hold.
        written->SetRepositoryItem(shared);
        EXPECT_EQ(written->ItemIndex(), c.selected);
        ASSERT_EQ(written->ButtonCount(), static_cast<int>(c.shared.size()));
        for (int i = 0; i < written->ButtonCount(); ++i)
            EXPECT_EQ(written->RadioButton(i)->Checked(), i == c.selected) << i;
        const std::string text = WriteFormResource(source.get());

        const ObjectPtr<TForm> read(CreateObject<TForm>(static_cast<TComponent*>(nullptr)));
        ReadFormResource(read.get(), text, "groups.form");
        auto* loaded = As<TcxRadioGroup>(read->FindComponent("Group"));
        ASSERT_NE(loaded, nullptr) << text;
        EXPECT_EQ(loaded->ItemIndex(), c.selected) << text;
        // Without a selection only the index and the buttons are compared, since no item gives an
        // expected value.
        if (c.selected >= 0) {
            EXPECT_EQ(loaded->EditValue(), Variant("Own2")) << text;
        }
        for (int i = 0; i < loaded->ButtonCount(); ++i)
            EXPECT_EQ(loaded->RadioButton(i)->Checked(), i == c.selected) << i;
    }
}

TEST_F(RadioGroupTest, RowsShareTheFreeHeightFromTheTop)
{
    Items(3);
    for (int extra : {0, 1}) {
        const RECT client = group->ViewInfo()->ClientRect;
        // What the frame and the caption take of the height. Adding it back below gives a client
        // area of exactly 100 and then 101 pixels.
        const int chrome = group->Height() - (client.bottom - client.top);
        group->SetHeight(100 + extra + chrome);
        Pump();
        const RECT c = group->ViewInfo()->ClientRect;
        EXPECT_EQ(c.bottom - c.top, 100 + extra);
        // Three rows get 100 / 3 = 33 each. At 100 one pixel is spare and half of it is 0, at 101
        // two are spare and half is 1, so the offset equals extra.
        EXPECT_EQ(ButtonBounds(0).top - c.top, extra) << "half the spare pixel";
        EXPECT_EQ(ButtonBounds(1).top - ButtonBounds(0).top, 33);
        EXPECT_EQ(ButtonBounds(2).bottom - ButtonBounds(2).top, 33);
        EXPECT_EQ(group->Buttons(1)->Top(), ButtonBounds(1).top) << "the windows stand where the layout says";
    }
}

TEST_F(RadioGroupTest, ArrowKeysMoveWithinColumnsAndRows)
{
    struct Case {
        int items, columns, from;
        WORD key;
        int to;
    };
    // Items run down the columns. 5 in 4 columns stand as 0-1, 2-3, 4, so Left from 4 gives 2
    // while Up and Down stay. 7 in 3 columns stand as 0-2, 3-5, 6, so Right from 3 gives 6. The
    // focus does not wrap at an edge.
    const Case cases[] = {
        {5, 4, 4, VK_DOWN, 4}, {5, 4, 4, VK_UP, 4},    {5, 4, 4, VK_LEFT, 2},
        {7, 3, 6, VK_RIGHT, 6}, {7, 3, 3, VK_RIGHT, 6}, {7, 3, 1, VK_DOWN, 2},
    };
    for (const Case& c : cases) {
        // Items appends, so the rows of the previous case have to go first.
        group->Properties()->Items()->Clear();
        group->Properties()->SetColumns(c.columns);
        Items(c.items);
        group->Buttons(c.from)->SetFocus();
        Pump();
        // A wrong starting button would make the result of the key meaningless, so the test stops
        // here.
        ASSERT_EQ(Focused(), c.from);
        Key(c.key);
        EXPECT_EQ(Focused(), c.to) << c.items << "/" << c.columns << " from " << c.from << " key " << c.key;
    }
}

TEST_F(RadioGroupTest, ButtonsSelectOnFocusUnlessReadOnly)
{
    Items(3);
    group->Buttons(1)->SetFocus();
    Pump();
    EXPECT_EQ(group->ItemIndex(), 1) << "focus selects";
    group->Buttons(2)->SetFocus();
    Pump();
    EXPECT_EQ(group->ItemIndex(), 2);
    // The focus leaves the group before the index is set and the gate is closed, so the click
    // below has to enter it anew.
    other->SetFocus();
    group->SetItemIndex(1);
    group->Properties()->SetReadOnly(true);
    Pump();
    const RECT b = ButtonBounds(2);
    // The click lands near the left end of button 2, halfway down. It would normally focus and
    // thereby select that button, so both ways are refused at once.
    ClickAt(group, b.left + 5, (b.top + b.bottom) / 2);
    EXPECT_EQ(group->ItemIndex(), 1) << "read-only refuses a click";
    EXPECT_FALSE(group->RadioButton(2)->Checked());
    // Focus by itself must not select either. The two keys then go to an unchecked button, where
    // they would have an effect if the gate were open.
    group->Buttons(0)->SetFocus();
    Pump();
    Key(VK_SPACE);
    Key(VK_BACK);
    EXPECT_EQ(group->ItemIndex(), 1) << "and Space and Backspace";
}

TEST_F(RadioGroupTest, ActivatingWithoutASelectionFocusesAndSelectsTheFirst)
{
    Items(3);
    // No edit data is kept for this activation, so the group has to cope with null.
    TcxCustomEditData* data = nullptr;
    group->Activate(data);
    Pump();
    EXPECT_EQ(Focused(), 0);
    // The selection follows from the focus: a button checks itself when it gets it.
    EXPECT_EQ(group->ItemIndex(), 0);
}

TEST_F(RadioGroupTest, TheMetricsTable)
{
    auto* style = group->Style();
    struct Case {
        bool inplace;
        bool canvas;
        TcxEditMetrics m;
    };
    const SIZE glyph = cxRadioButtonGlyphSize();
    // In place, the outer margins shrink: 6, 6 and -6 become 1, 1 and -2. Without a canvas nothing
    // can be measured, so the glyph size and the text corrections are zero and only the two column
    // values remain.
    const Case cases[] = {
        {false, true, {3, -6, 7, 6, 6, -6, 0, glyph}},
        {true, true, {3, -5, 7, 1, 1, -2, 0, glyph}},
        {false, false, {0, 0, 0, 0, 6, -6, 0, SIZE{}}},
    };
    for (const Case& c : cases) {
        // The view data is created per row because being in place is fixed at its creation. The
        // ObjectPtr frees it at the end of the row.
        ObjectPtr<TcxCustomEditViewData> vd(group->Properties()->CreateViewData(style, c.inplace));
        TcxEditMetrics m;
        static_cast<TcxCustomRadioGroupViewData*>(vd.get())->GetEditMetrics(false, c.canvas ? group->Canvas() : nullptr,
                                                                           m);
        EXPECT_EQ(m.TextWidthCorrection, c.m.TextWidthCorrection) << c.inplace;
        EXPECT_EQ(m.AutoHeightWidthCorrection, c.m.AutoHeightWidthCorrection) << c.inplace;
        EXPECT_EQ(m.ButtonExtraWidth, c.m.ButtonExtraWidth) << c.inplace;
        EXPECT_EQ(m.ExtraTotalWidth, c.m.ExtraTotalWidth) << c.inplace;
        EXPECT_EQ(m.ColumnOffset, c.m.ColumnOffset) << c.inplace;
        EXPECT_EQ(m.ColumnWidthCorrection, c.m.ColumnWidthCorrection) << c.inplace;
        EXPECT_EQ(m.ColumnGap, 0);
        EXPECT_EQ(m.GlyphSize.cx, c.m.GlyphSize.cx) << c.inplace;
    }
}

TEST_F(RadioGroupTest, DrawTextFlagsFollowAutomaticHeightAndWordWrap)
{
    ObjectPtr<TcxCustomEditViewData> vd(group->Properties()->CreateViewData(group->Style(), false));
    auto* data = static_cast<TcxButtonGroupViewData*>(vd.get());
    EXPECT_EQ(data->GetDrawTextFlags(), 0x261);
    // The view data already exists at this point, so the flags must be worked out from the current
    // properties at each call.
    group->Properties()->SetWordWrap(true);
    EXPECT_EQ(data->GetDrawTextFlags(), 0x261) << "word wrap alone";
    // Only both options together change the flags: from 0x261 to 0x6A1 the bits 0x400 and 0x80 are
    // added and 0x40 is dropped.
    data->PaintOptions.Include(epoAutoHeight);
    EXPECT_EQ(data->GetDrawTextFlags(), 0x6A1);
}

TEST_F(RadioGroupTest, ButtonsStandInTheirColumnsWithTheSelectedDot)
{
    group->Properties()->SetColumns(2);
    Items(4);
    group->SetItemIndex(3);
    Pump();
    const RECT client = group->ViewInfo()->ClientRect;
    // The group's width cancels out, which leaves (client width - 6) / 2. The 6 is the column
    // width correction that the metrics test expects for a stand-alone group. A client width of
    // 196 gives 95.
    const int columnWidth = (group->Width() - 6 - (group->Width() - (client.right - client.left))) / 2;
    EXPECT_EQ(group->Buttons(0)->Left(), group->Buttons(1)->Left()) << "items 0 and 1 share column 0";
    EXPECT_EQ(group->Buttons(2)->Left() - group->Buttons(0)->Left(), columnWidth);
    EXPECT_EQ(group->Buttons(3)->Top(), group->Buttons(1)->Top());
    // The dot: the centre of the checked glyph differs from an unchecked one's.
    auto centre = [&](int i) {
        const RECT g = group->RadioButton(i)->GlyphRect();
        return Pixel(group->Buttons(i), (g.left + g.right) / 2, (g.top + g.bottom) / 2);
    };
    EXPECT_NE(centre(3), centre(2));
    // The counterpart of the line above: two unchecked glyphs look alike, so the difference there
    // comes from the dot and not from the column or row.
    EXPECT_EQ(centre(0), centre(2));
    EXPECT_EQ(group->RadioButton(3)->Caption(), "Item3");
}

TEST_F(RadioGroupTest, DragSettingsAndTheFocusMessageReachTheButtons)
{
    Items(3);
    group->SetDragKind(dkDock);
    group->SetDragMode(dmAutomatic);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(group->Buttons(i)->DragKind(), dkDock) << i;
        EXPECT_EQ(group->Buttons(i)->DragMode(), dmAutomatic) << i;
    }
    // Back to manual, so that automatic dragging plays no part in the focus checks.
    group->SetDragMode(dmManual);
    // The message carries the item's index. With three items 2 is the last one, and 7 further down
    // is out of range and must leave the focus where it is.
    SendMessageA(group->Handle(), CM_FOCUSRADIOBUTTON, 2, 0);
    Pump();
    EXPECT_EQ(Focused(), 2);
    SendMessageA(group->Handle(), CM_FOCUSRADIOBUTTON, 7, 0);
    Pump();
    EXPECT_EQ(Focused(), 2) << "no such item";
}

TEST_F(RadioGroupTest, TheAcceleratorEntersAtTheFirstButton)
{
    // The ampersand makes P the accelerator, so Alt+P is meant for this group.
    group->SetCaption("&Pick");
    Items(3);
    // The focus starts outside, so finding it on button 0 afterwards can only come from the
    // accelerator.
    other->SetFocus();
    Pump();
    KeyWith(VK_MENU, 'P');
    EXPECT_EQ(Focused(), 0);
    EXPECT_EQ(group->ItemIndex(), 0) << "entering a button selects it";
}
