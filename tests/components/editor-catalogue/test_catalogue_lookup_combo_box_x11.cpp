// The lookup combo box in a real X11 window under the test's own Xvfb: the
// drop-down grid opens as its own window below the editor, and a click on
// its third row makes that record's key the editor's value; a tall grid near
// the screen's bottom opens above the editor, on the screen, in whole rows.
#include <gtest/gtest.h>

#include <string>

#include "components/cxLibrary.h"
#include "components/editor-catalogue/cxDBLookupComboBox.h"
#include "components/editors/cxDropDownEdit.h"
#include "components/editors/cxEditPaintUtils.h"
#include "components/editors/cxEditStyles.h"
#include "components/editors/cxTextEdit.h"
#include "components/foundation/cxContainer.h"
#include "components/foundation/cxContainerPopup.h"
#include "components/foundation/cxLookAndFeels.h"
#include "components/foundation/cxStandardLookAndFeelPainters.h"
#include "platform/hostlib/data/memdataset.h"
#include "platform/system/scope_guard.h"
#include "tests/components/x11_form_fixture.h"

using namespace hostlib;

namespace {

// Starts and ends the component library through the fixture's two hooks. They belong together:
// what is added to one needs its counterpart in the other.
class LookupComboBoxOnX11 : public x11test::X11FormTest {
protected:
    void InitUnits() override
    {
        cxLibraryInitialize();
    }
    void DoneUnits() override
    {
        cxLibraryFinalize();
    }
};

TEST_F(LookupComboBoxOnX11, ADropDownClickOnTheThirdRowTakesItsKey)
{
    ObjectPtr<TMemDataSet> list = MakeObject<TMemDataSet>(nullptr);
    list->FieldDefs().Add("id", ftInteger);
    list->FieldDefs().Add("name", ftString, 20);
    list->Open();
    const char* names[] = {"Normal", "High", "Low", "Idle"};
    // Keys start at 100, so that neither a row index nor a record number can be mistaken for a
    // key: the third row has index 2 and key 102.
    for (int i = 0; i < 4; ++i)
        list->AppendRecord({Variant(100 + i), Variant(std::string(names[i]))});
    ObjectPtr<TDataSource> source = MakeObject<TDataSource>(nullptr);
    source->SetDataSet(list.get());

    TForm* form = Application->CreateForm<TForm>();
    // Declared after the list and the source, so the form with its editor goes before them, also
    // when an ASSERT ends the test early.
    quelvo::sys::ScopeGuard freeForm([form] { form->Free(); });
    form->SetBounds(40, 40, 320, 120);
    auto* edit = CreateObject<TcxLookupComboBox>(static_cast<TComponent*>(form));
    edit->Style()->Font()->SetName(quelvo::gfx::kFixedTestFace);
    edit->Style()->Font()->SetHeight(-16);
    edit->Style()->LookAndFeel()->SetKind(lfStandard);
    edit->SetBounds(20, 20, 200, 24);
    edit->SetParent(form);
    TcxLookupComboBoxProperties* p = edit->Properties();
    p->SetListSource(source.get());
    p->SetKeyFieldNames("id");
    p->SetListFieldNames("name");
    form->Show();
    // The server maps windows in its own time, so Show returning does not mean that the window can
    // be clicked yet.
    ASSERT_TRUE(PumpUntil([&] { return Viewable(form->Handle()); }));
    Settle();

    HWND popup = nullptr;
    // A fatal failure inside a helper leaves the helper but not the test. The wrapper stops the
    // test here, before it goes on with a popup that never opened.
    ASSERT_NO_FATAL_FAILURE(DropDownByButton(edit, form->Handle(), popup));
    Settle();

    TcxLookupDBGrid* grid = p->Grid();
    const TcxLookupGridRowViewInfo* row = grid->ViewInfo()->Rows.FindByRowIndex(2);
    ASSERT_NE(row, nullptr);
    const RECT cell = row->Items(0)->Bounds;
    // The grid is in a window of its own, so the cell's centre is turned into screen coordinates
    // through the grid and not through the form.
    ClickScreen(grid->ClientToScreen(POINT{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2}));
    // The click travels through the server and back, so the value is read after the list has
    // closed and not straight after the click.
    ASSERT_TRUE(PumpUntil([&] { return !edit->DroppedDown(); }));
    EXPECT_EQ(edit->EditValue().AsInteger(), 102);
    EXPECT_EQ(edit->Text(), "Low");
    Settle();
    // The list covered part of the form while it was open. Settle gives the repaint of that part
    // time to arrive before the pictures are compared.
    EXPECT_EQ(Mismatches(form->Handle()), 0) << "the server shows what the form painted";
}

// A lookup box near the bottom of the screen whose grid asks for more rows
// than the screen holds: the server shows the grid's window above the
// editor and inside the screen, whole rows high, and the wheel over it
// brings the last row into view.
TEST_F(LookupComboBoxOnX11, ATallGridNearTheScreensBottomStaysOnTheScreen)
{
    ObjectPtr<TMemDataSet> list = MakeObject<TMemDataSet>(nullptr);
    list->FieldDefs().Add("id", ftInteger);
    list->FieldDefs().Add("name", ftString, 20);
    list->Open();
    const int count = 80;
    for (int i = 0; i < count; ++i)
        list->AppendRecord({Variant(i), Variant("Process " + std::to_string(i))});
    ObjectPtr<TDataSource> source = MakeObject<TDataSource>(nullptr);
    source->SetDataSet(list.get());

    const int screenHeight = DisplayHeight(other_, DefaultScreen(other_));
    TForm* form = Application->CreateForm<TForm>();
    quelvo::sys::ScopeGuard freeForm([form] { form->Free(); });
    // The form begins 100 pixels above the screen's bottom and the editor's lower edge is at least
    // 44 pixels further down, so at most 56 are left below it, far too few for 80 rows.
    form->SetBounds(40, screenHeight - 100, 320, 80);
    auto* edit = CreateObject<TcxLookupComboBox>(static_cast<TComponent*>(form));
    edit->Style()->LookAndFeel()->SetKind(lfStandard);
    edit->SetBounds(20, 20, 200, 24);
    edit->SetParent(form);
    TcxLookupComboBoxProperties* p = edit->Properties();
    p->SetListSource(source.get());
    p->SetKeyFieldNames("id");
    p->SetListFieldNames("name");
    p->SetDropDownRows(count);
    form->Show();
    ASSERT_TRUE(PumpUntil([&] { return Viewable(form->Handle()); }));
    Settle();

    edit->SetFocus();
    Settle();
    // Eight pixels in from the right edge at half height is where the drop-down button lies.
    ClickScreen(edit->ClientToScreen(POINT{edit->Width() - 8, edit->Height() / 2}));
    ASSERT_TRUE(PumpUntil([&] { return edit->DroppedDown(); }));
    HWND popup = edit->PopupWindow()->Handle();
    ASSERT_TRUE(PumpUntil([&] { return Viewable(popup); }));
    Settle();

    // Size and place are asked of the server, so the checks are about the real window and not
    // about what the toolkit believes it placed.
    const auto xid = static_cast<::Window>(x_->XWindowOf(popup));
    XWindowAttributes wa{};
    ASSERT_TRUE(XGetWindowAttributes(other_, xid, &wa));
    // The x and y in the window attributes are relative to the parent window, so the position on
    // the root window is fetched separately.
    const POINT at = RootPosition(xid);
    const int editorTop = edit->ClientToScreen(POINT{0, 0}).y;
    EXPECT_GE(at.y, 0) << "the grid's window begins on the screen";
    // Allows the two windows to overlap by up to three pixels.
    EXPECT_LE(at.y + wa.height, editorTop + 3) << "and ends above the editor";
    TcxLookupDBGrid* grid = p->Grid();
    const int header = grid->GetPopupHeight(0);
    const int h = grid->GetPopupHeight(1) - header;
    // The division drops any part of a row, so the comparison with header + rows * h below fails
    // if the client area ends inside a row.
    const int rows = (grid->ClientHeight() - header) / h;
    EXPECT_EQ(grid->ClientHeight(), header + rows * h) << "whole rows";
    EXPECT_LT(rows, count);

    const POINT middle = grid->ClientToScreen(POINT{grid->ClientWidth() / 2, grid->ClientHeight() / 2});
    // X reports a wheel step down as a click of button 5. One step per record is more than the
    // scrolling needs, and the surplus must leave the grid at its end.
    for (int i = 0; i < count; ++i)
        ClickScreen(middle, 5);
    // When the last row is at the bottom, the top row is count - rows: with 20 rows shown, 80 - 20
    // = 60.
    EXPECT_TRUE(PumpUntil([&] { return grid->TopRowIndex() == count - rows; })) << "the wheel reaches the last row";
}

}  // namespace
