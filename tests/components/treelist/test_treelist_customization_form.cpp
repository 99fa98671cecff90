// The customization form as a user meets it on the headless display: which
// lists it shows, where it opens, its size, which hidden headers it lists
// and how they look, and dragging headers onto it and back.
#include "components/treelist/cxTLCustomizationForm.h"
#include "tests/components/treelist/tree_list_layout_fixture.h"

using namespace hostlib;
using namespace treelisttest;

namespace {

// Fixture for driving the customization form with a simulated mouse. The helpers that show, press,
// move or release end in Pump, so posted messages are handled before a test looks at the result.
// Points passed to Press, Move and Release are client coordinates of the given control, while
// DragHeaderTo takes a screen point, because its target may lie in another window.
class CustomizationTest : public TreeListLayoutTest {
protected:
    void TearDown() override
    {
        // Emptied before the base class tears down, so that a visibility change during teardown
        // finds no handler to call. The pointer is null when a test made no list.
        if (list) list->OnCustomizationFormVisibleChanged = {};
        TreeListLayoutTest::TearDown();
    }
    TcxTreeListCustomizing* Customizing() const { return list->Customizing(); }
    void Show()
    {
        Customizing()->SetVisible(true);
        Pump();
    }
    // The form over the T-shaped list with column A hidden: its one entry.
    TcxTreeListItemsCustomizeListBox* ShowWithColumnAHidden()
    {
        MakeT();
        a->SetVisible(false);
        Pump();
        Show();
        return Customizing()->ColumnsListBox();
    }
    void Press(TControl* control, POINT p)
    {
        // Time passes before the button goes down, so that two presses at one spot in the same
        // test are not taken for a double click.
        Advance(1000);
        Screen().MoveMouse(control->ClientToScreen(p));
        Screen().ButtonDown(control->ClientToScreen(p));
        Pump();
    }
    void Move(TControl* control, POINT p)
    {
        Screen().MoveMouse(control->ClientToScreen(p));
        Pump();
    }
    void Release(TControl* control, POINT p)
    {
        Screen().ButtonUp(control->ClientToScreen(p));
        Pump();
    }
    // Drags a header from the list to a screen point.
    void DragHeaderTo(TcxTreeListColumn* column, POINT screen)
    {
        // The rectangle is read once, before the press. The ten-pixel step with the button held
        // starts the drag while the pointer is still near the header, and the jump to the target
        // comes after it.
        const RECT r = HeaderRect(column);
        Press(list, POINT{r.left + 20, r.top + 5});
        Move(list, POINT{r.left + 30, r.top + 5});
        Screen().MoveMouse(screen);
        Pump();
        Screen().ButtonUp(screen);
        Pump();
    }
    POINT FormCentre() const
    {
        // The form has to exist, so Show must have succeeded first: a refused Show leaves Form()
        // null. The result is in screen coordinates, ready for DragHeaderTo.
        TForm* f = Customizing()->Form();
        return POINT{f->Left() + f->Width() / 2, f->Top() + f->Height() / 2};
    }
    std::vector<std::string> Listed(TcxTreeListItemsCustomizeListBox* box) const
    {
        // The texts come from the header objects attached to the entries, in list order. An entry
        // whose header had been freed would therefore be read through a dangling pointer.
        std::vector<std::string> texts;
        for (int i = 0; i < box->Count(); ++i)
            texts.push_back(As<TcxTreeListHeaderViewInfo>(box->Items()->Objects(i))->GetText());
        return texts;
    }
};

TEST_F(CustomizationTest, ShowsTheColumnsListAloneWithoutBandsOrWithTheSimpleBox)
{
    MakeT();
    // The pages appear in just one of these cases: bands shown and the simple box off. Without
    // bands, or with the simple box, the columns list sits on the form by itself.
    struct Case { bool bands, simple, pages; } cases[] = {{false, false, false}, {true, true, false}, {true, false, true}};
    for (const Case& c : cases) {
        // Closed before the options change, so that each case looks at a fresh opening under its
        // own settings.
        Customizing()->SetVisible(false);
        list->OptionsView()->SetBands(c.bands);
        list->OptionsView()->SetSimpleCustomizeBox(c.simple);
        Show();
        ASSERT_TRUE(Customizing()->Visible());
        TForm* f = Customizing()->Form();
        EXPECT_EQ(f->Caption(), "Customize");
        // The parent tells which layout was built: either the page control or the bare columns
        // list sits directly on the form, not both.
        EXPECT_EQ(Customizing()->PageControl()->Parent() == f, c.pages) << c.bands << c.simple;
        EXPECT_EQ(Customizing()->ColumnsListBox()->Parent() == f, !c.pages);
        if (c.pages) {
            EXPECT_EQ(Customizing()->PageControl()->Pages(0)->Caption(), "    Bands    ");
            EXPECT_EQ(Customizing()->PageControl()->Pages(1)->Caption(), "   Columns   ");
        }
    }
}

TEST_F(CustomizationTest, IsRefusedWithNothingToOffer)
{
    MakeT();
    a->Free();
    b->Free();
    // The fixture's pointers are cleared along with the columns, so that nothing reaches a freed
    // one later.
    a = b = nullptr;
    Pump();
    // With no columns left and the bands turned off there is nothing to list. The request to show
    // then has no effect, and not even a form object is created.
    list->OptionsView()->SetBands(false);
    Show();
    EXPECT_FALSE(Customizing()->Visible());
    EXPECT_EQ(Customizing()->Form(), nullptr);
}

TEST_F(CustomizationTest, OpensAtTheParentFormsCornerThenWhereItWasLeft)
{
    MakeT();
    Show();
    TForm* f = Customizing()->Form();
    // The first opening lines up the right and bottom edges of the two forms, whatever their
    // sizes.
    EXPECT_EQ(f->Left() + f->Width(), form->Left() + form->Width());
    EXPECT_EQ(f->Top() + f->Height(), form->Top() + form->Height());
    // Moved away from the default corner, so that the second opening can tell a remembered place
    // from a computed one. The pointer f stays usable after Close because closing hides the form
    // and does not free it.
    f->SetBounds(30, 40, f->Width(), f->Height());
    f->Close();
    Pump();
    EXPECT_FALSE(Customizing()->Visible());
    Show();
    EXPECT_EQ(Customizing()->Form(), f) << "the closed form is reused";
    EXPECT_EQ(f->Left(), 30);
    EXPECT_EQ(f->Top(), 40);
}

TEST_F(CustomizationTest, RowCountIsAtLeastTwoAndSetsTheHeight)
{
    MakeT();
    // One is below the minimum and is raised to 2, and the sizes below follow from that raised
    // value.
    Customizing()->SetRowCount(1);
    EXPECT_EQ(Customizing()->RowCount(), 2);
    Show();
    TForm* f = Customizing()->Form();
    // A line is the text height plus 4 pixels. Two rows give a client height of three lines: with
    // a text height of 13, a line is 17 and the client area 51 high. The width is that of 28 zeros
    // in the list's font.
    const int line = 4 + cxTextHeight(list->Font(), "Wg");
    EXPECT_EQ(Customizing()->LineHeight(), line);
    EXPECT_EQ(f->ClientHeight(), line * 3);
    EXPECT_EQ(f->ClientWidth(), 28 * cxTextWidth(list->Font(), "0"));
}

TEST_F(CustomizationTest, ListsHiddenHeadersButNeverOptionsHidden)
{
    MakeT();
    list->OptionsView()->SetBands(true);
    TcxTreeListColumn* c = AddColumn("C", 50);
    TcxTreeListColumn* d = AddColumn("D", 50);
    TcxTreeListBand* band = AddBand(c);
    band->Caption()->SetText("Second");
    // D joins C in the second band. Neither column is hidden itself, yet both get listed once
    // their band is hidden. B is listed for its own Visible flag, and A is left out although it is
    // invisible, because its Hidden option wins.
    d->Position()->SetBandIndex(band->Index());
    b->SetVisible(false);
    a->ColumnOptions()->SetHidden(true);
    a->SetVisible(false);
    band->SetVisible(false);
    Pump();
    Show();
    EXPECT_EQ(Listed(Customizing()->ColumnsListBox()), (std::vector<std::string>{"B", "C", "D"}))
        << "C and D are hidden with their band";
    EXPECT_EQ(Listed(Customizing()->BandsListBox()), (std::vector<std::string>{"Second"}));
    band->Options()->SetHidden(true);
    // The bands list is read straight after Modified with no Pump in between, so the entry must be
    // gone by the time the call returns.
    list->Modified();
    EXPECT_TRUE(Listed(Customizing()->BandsListBox()).empty());
}

TEST_F(CustomizationTest, EntriesArePaintedAsTheirHeaders)
{
    MakeT();
    b->SetVisible(false);
    Pump();
    Show();
    TcxTreeListItemsCustomizeListBox* box = Customizing()->ColumnsListBox();
    ASSERT_EQ(box->Count(), 1);
    const RECT item = box->ItemRect(0);
    EXPECT_EQ(item.bottom - item.top, list->TreeListViewInfo()->HeaderLineHeight);
    // B is hidden, so the entry for B is compared with the visible header of A. Both should have
    // the same face and differ in the letter.
    const RECT header = HeaderRect(a);
    // The same offsets inside the list's header A and the entry for B.
    int same = 0, total = 0;
    // Samples a grid of points, leaving out three pixels at the top and bottom. An entry 19 high
    // gives y = 3, 6, 9, 12, 15 and x = 20, 27, ... 55, so 30 points. The limit is then 30 * 3 / 4
    // = 22, and at least 23 must agree; the rest is room for the differing captions.
    for (int y = 3; y < item.bottom - item.top - 3; y += 3)
        for (int x = 20; x < 60; x += 7) {
            const std::uint32_t head = Screen().ClientPixel(list->Handle(), header.left + x, header.top + y);
            const std::uint32_t entry = Screen().ClientPixel(box->Handle(), item.left + x, item.top + y);
            same += head == entry;
            ++total;
        }
    EXPECT_GT(same, total * 3 / 4) << "the header's face, borders and text colours";
    // One point near the top edge has to match exactly, beyond the three-quarters rule.
    EXPECT_EQ(Screen().ClientPixel(box->Handle(), item.left + 40, item.top + 2),
              Screen().ClientPixel(list->Handle(), header.left + 40, header.top + 2));
}

TEST_F(CustomizationTest, DraggingAColumnOntoTheFormHidesItButNeverTheLastOne)
{
    MakeT();
    Show();
    DragHeaderTo(a, FormCentre());
    EXPECT_FALSE(a->Visible());
    EXPECT_EQ(Listed(Customizing()->ColumnsListBox()), (std::vector<std::string>{"A"}));
    // A is hidden by now, which makes B the last visible column: the same drop that hid A must
    // leave B alone.
    DragHeaderTo(b, FormCentre());
    EXPECT_TRUE(b->Visible()) << "the last visible column stays";
    DragHeaderTo(b, list->ClientToScreen(POINT{150, 150}));
    EXPECT_TRUE(b->Visible()) << "over nothing it would hide, but it is the last";
}

TEST_F(CustomizationTest, AnEntryDraggedIntoTheHeaderShowsTheColumnThere)
{
    TcxTreeListItemsCustomizeListBox* box = ShowWithColumnAHidden();
    const RECT item = box->ItemRect(0);
    // The mouse messages go to the inner list box, the window that holds the entries, while the
    // drag object is asked of the outer box.
    TControl* inner = box->InnerListBox();
    const POINT p{item.left + 10, item.top + 5};
    Press(inner, p);
    Move(inner, POINT{p.x + 10, p.y + 10});
    ASSERT_NE(box->DragObject(), nullptr);
    const RECT bHeader = HeaderRect(b);
    // The drop point is ten pixels inside the right edge of B, in its right half, so A is inserted
    // after B and becomes visible column 1.
    Screen().MoveMouse(list->ClientToScreen(POINT{bHeader.right - 10, bHeader.top + 5}));
    Pump();
    Screen().ButtonUp(list->ClientToScreen(POINT{bHeader.right - 10, bHeader.top + 5}));
    Pump();
    EXPECT_EQ(box->DragObject(), nullptr);
    EXPECT_TRUE(a->Visible());
    EXPECT_EQ(list->GetVisibleColumn(1), a);
    EXPECT_EQ(box->Count(), 0);
}

TEST_F(CustomizationTest, SwitchingAwayDuringADragEndsItWithoutADrop)
{
    TcxTreeListItemsCustomizeListBox* box = ShowWithColumnAHidden();
    const RECT item = box->ItemRect(0);
    TControl* inner = box->InnerListBox();
    Press(inner, POINT{item.left + 10, item.top + 5});
    Move(inner, POINT{item.left + 30, item.top + 25});
    ASSERT_NE(box->DragObject(), nullptr);
    const RECT bHeader = HeaderRect(b);
    // The pointer rests where a release would show A again, so the checks below can tell an ended
    // drag from a completed drop.
    Screen().MoveMouse(list->ClientToScreen(POINT{bHeader.right - 10, bHeader.top + 5}));
    Pump();
    SetActiveWindow(form->Handle());
    // The drag need not end inside SetActiveWindow itself; two short steps of the clock are
    // allowed for it.
    Advance(10);
    Advance(10);
    EXPECT_EQ(box->DragObject(), nullptr);
    EXPECT_EQ(list->DragAndDropState(), ddsNone);
    EXPECT_FALSE(a->Visible());
    // The button comes up after the drag has ended. This late release must not count as a drop, so
    // A stays hidden.
    Screen().ButtonUp(list->ClientToScreen(POINT{bHeader.right - 10, bHeader.top + 5}));
    Pump();
    EXPECT_FALSE(a->Visible());
}

// Headers hidden or freed by the program while the form is open: the list
// follows at once and never paints a freed header.
TEST_F(CustomizationTest, TheListFollowsColumnsHiddenOrFreedWhileOpen)
{
    MakeT();
    Show();
    TcxTreeListItemsCustomizeListBox* box = Customizing()->ColumnsListBox();
    EXPECT_TRUE(Listed(box).empty());
    b->SetVisible(false);
    Pump();
    EXPECT_EQ(Listed(box), (std::vector<std::string>{"B"}));
    b->Free();
    b = nullptr;
    // No Pump stands between Free and this check: the entry has to leave the list during Free,
    // since Listed reads the header objects.
    EXPECT_TRUE(Listed(box).empty());
    // A forced repaint after the column is gone makes the box draw from its present entries.
    box->Repaint();
    Pump();
}

TEST_F(CustomizationTest, AssigningCopiesTheRowCountAndOpensOrClosesTheForm)
{
    MakeT();
    auto* other = CreateObject<TcxTreeList>(form);
    other->SetBounds(0, 200, 300, 90);
    other->CreateColumn()->Caption()->SetText("X");
    other->SetParent(form);
    Customizing()->SetRowCount(4);
    Show();
    // Assigning copies the settings into the second list's own customizing object: the row count
    // of 4 carries over, and so does the open state, which opens a second form.
    other->SetCustomizing(Customizing());
    EXPECT_EQ(other->Customizing()->RowCount(), 4);
    EXPECT_TRUE(other->Customizing()->Visible());
    Customizing()->SetVisible(false);
    other->SetCustomizing(Customizing());
    EXPECT_FALSE(other->Customizing()->Visible());
    other->Free();
    Pump();  // the closed forms go with the posted release
}

// Over nothing with the form open: the remove cursor where a drop would hide
// the header, else the arrow for a column and no-drop for a band.
TEST_F(CustomizationTest, TheCursorTellsWhetherADropWouldHideTheHeader)
{
    MakeT();
    list->OptionsView()->SetBands(true);
    AddBand(b);  // a band moves only beside another
    Pump();
    Show();
    struct Case {
        bool band, customizable, simple;
        TCursor cursor;
    } cases[] = {
        {false, true, false, cxcrRemove},
        {false, false, false, crArrow},
        {true, true, false, cxcrRemove},
        {true, true, true, cxcrNoDrop},
    };
    // The customizable flag is set on column A, so it matters in the two column cases; the simple
    // flag makes the difference between the two band cases.
    for (const Case& c : cases) {
        a->ColumnOptions()->SetCustomizing(c.customizable);
        list->OptionsView()->SetSimpleCustomizeBox(c.simple);
        Pump();
        // Read after Pump, because changing the options can lay the headers out anew.
        const RECT r = c.band ? list->Bands()->Items(0)->ViewInfo()->Header()->DisplayRect : HeaderRect(a);
        Press(list, POINT{r.left + 20, r.top + 5});
        Move(list, POINT{r.left + 30, r.top + 5});
        ASSERT_EQ(list->DragAndDropState(), ddsInProcess) << c.band;
        Move(list, POINT{150, 150});
        EXPECT_EQ(hostlib::Screen->Cursor(), c.cursor) << c.band << c.customizable << c.simple;
        // Escape ends the drag before the button is released, so no case drops anything and the
        // next one starts with column and band still visible.
        Key(VK_ESCAPE);
        Release(list, POINT{150, 150});
        EXPECT_TRUE(a->Visible());
        EXPECT_TRUE(list->Bands()->Items(0)->Visible());
    }
}

// A band dropped on the form is hidden unless the simple box shows columns
// only.
TEST_F(CustomizationTest, ABandDroppedOnTheFormHidesUnlessTheBoxIsSimple)
{
    MakeT();
    list->OptionsView()->SetBands(true);
    TcxTreeListBand* second = AddBand(b);
    second->Caption()->SetText("Second");
    Pump();
    // The order matters: the simple box leaves the band visible, so the second round still has a
    // header to drag. The other way round the band would already be hidden.
    for (bool simple : {true, false}) {
        Customizing()->SetVisible(false);
        list->OptionsView()->SetSimpleCustomizeBox(simple);
        Pump();
        Show();
        const RECT r = second->ViewInfo()->Header()->DisplayRect;
        Press(list, POINT{r.left + 20, r.top + 5});
        Move(list, POINT{r.left + 30, r.top + 5});
        Screen().MoveMouse(FormCentre());
        Pump();
        Screen().ButtonUp(FormCentre());
        Pump();
        EXPECT_EQ(second->Visible(), simple);
    }
    // The last round ran with the simple box off and hid the band, which is why it is listed here.
    EXPECT_EQ(Listed(Customizing()->BandsListBox()), (std::vector<std::string>{"Second"}));
}

} // namespace
