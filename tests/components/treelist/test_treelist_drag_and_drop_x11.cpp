// Drags in a real X11 window under the test's own Xvfb: in a header drag
// the picture is a translucent override-redirect window, the drop arrows
// two shaped windows, and none of them stays after the drop; a node drag
// resting in the bottom strip scrolls the list on the timer, and the drop
// lands on the row then under the mouse.
#include "components/treelist/cxTLCustomizationForm.h"
#include "components/treelist/cxTLDragAndDrop.h"
#include "tests/components/treelist/tree_list_x11_fixture.h"

#include <X11/Xatom.h>
#include <X11/extensions/shape.h>

using namespace hostlib;
using namespace treelisttest;

namespace {

class DragOnX11 : public TreeListX11Test {
protected:
    TcxTreeList* CreateBorderlessList()
    {
        form = Application->CreateForm<TForm>();
        form->SetBounds(60, 60, 400, 260);
        auto* list = CreateObject<TcxTreeList>(form);
        list->SetBounds(0, 0, 360, 200);
        list->SetBorderStyle(cxcbsNone);
        return list;
    }

    // The alpha the server shows a window with: its pixels' own on a visual
    // with alpha, else the compositor's opacity property; -1 when neither.
    int ServerAlpha(HWND window, int x, int y)
    {
        const auto w = static_cast<::Window>(x_->XWindowOf(window));
        XWindowAttributes wa{};
        if (!XGetWindowAttributes(other_, w, &wa)) return -1;
        if (wa.depth == 32) {
            XImage* image = XGetImage(other_, w, x, y, 1, 1, AllPlanes, ZPixmap);
            if (!image) return -1;
            const auto pixel = static_cast<std::uint32_t>(XGetPixel(image, 0, 0));
            XDestroyImage(image);
            return static_cast<int>(pixel >> 24);
        }
        return OpacityProperty(w);
    }
    int OpacityProperty(::Window w)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const Atom opacity = XInternAtom(other_, "_NET_WM_WINDOW_OPACITY", False);
        if (XGetWindowProperty(other_, w, opacity, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) !=
                Success || !data)
            return -1;
        const unsigned long value = count == 1 ? *reinterpret_cast<unsigned long*>(data) : 0;
        XFree(data);
        return count == 1 ? static_cast<int>((value & 0xFFFFFFFFul) >> 24) : -1;
    }
};

TEST_F(DragOnX11, AHeaderDragShowsATranslucentPictureAndShapedArrows)
{
    TcxTreeList* list = CreateBorderlessList();
    list->OptionsView()->SetDropArrowColor(clRed);
    for (const char* caption : {"A", "B", "C"}) {
        TcxTreeListColumn* column = list->CreateColumn();
        column->Caption()->SetText(caption);
        column->SetWidth(100);
    }
    list->SetParent(form);
    form->Show();
    ASSERT_TRUE(PumpUntil([&] { return Viewable(form->Handle()); }));
    Settle();

    const RECT a = list->GetColumn(0)->ViewInfo()->ColumnHeader()->DisplayRect;
    const RECT c = list->GetColumn(2)->ViewInfo()->ColumnHeader()->DisplayRect;
    const int y = (a.top + a.bottom) / 2;
    const POINT start = list->ClientToScreen(POINT{a.left + 30, y});
    ClickScreen(start, 1, true, false);
    ASSERT_TRUE(PumpUntil([&] { return list->DragAndDropState() == ddsStarting; }));
    // Motion is compressed: the drag begins at one move, the picture comes
    // with the next.
    ClickScreen(POINT{start.x + 10, start.y}, 1, false, false);
    ASSERT_TRUE(PumpUntil([&] { return list->DragAndDropState() == ddsInProcess; }));
    const POINT to = list->ClientToScreen(POINT{c.right - 20, y});
    ClickScreen(to, 1, false, false);
    TcxTreeListDragAndDropObject* drag = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        drag = As<TcxTreeListDragAndDropObject>(list->DragAndDropState() == ddsInProcess ? list->DragAndDropObject()
                                                                                           : nullptr);
        return drag && drag->ArrowsShown() && drag->PictureWindow() && Viewable(drag->PictureWindow()) &&
               Viewable(drag->ArrowWindow(0)) && Viewable(drag->ArrowWindow(1));
    }));
    Settle();
    HWND picture = drag->PictureWindow();
    XWindowAttributes wa{};
    ASSERT_TRUE(XGetWindowAttributes(other_, static_cast<::Window>(x_->XWindowOf(picture)), &wa));
    EXPECT_TRUE(wa.override_redirect);
    EXPECT_EQ(ServerAlpha(picture, 20, 3), int{TcxCustomControlDragAndDropObject::kPictureAlpha});
    // The server blends: the picture's colour itself, or premultiplied by
    // the window's opacity on a visual with alpha.
    const COLORREF face = ColorToRGB(drag->DragPicture()->Canvas()->Pixel(20, 3));
    const int full = GetBValue(face), premultiplied = full * TcxCustomControlDragAndDropObject::kPictureAlpha / 255;
    const int blue = static_cast<int>(ServerPixel(picture, 20, 3) & 0xFF);
    EXPECT_TRUE(std::abs(blue - full) <= 1 || std::abs(blue - premultiplied) <= 1) << blue << " " << full;

    // The upper arrow: red inside, cut away at its corners.
    HWND arrow = drag->ArrowWindow(0);
    RECT ar{};
    GetWindowRect(arrow, &ar);
    const RECT line = drag->ArrowBaseLine();
    EXPECT_EQ(ServerPixel(arrow, line.left - ar.left, ar.bottom - ar.top - 4), 0xFF0000u);
    int rectangles = 0, ordering = 0;
    XRectangle* shape = XShapeGetRectangles(other_, static_cast<::Window>(x_->XWindowOf(arrow)), ShapeBounding,
                                            &rectangles, &ordering);
    int area = 0;
    for (int i = 0; i < rectangles; ++i) area += shape[i].width * shape[i].height;
    if (shape) XFree(shape);
    EXPECT_GT(area, 0);
    EXPECT_LT(area, (ar.right - ar.left) * (ar.bottom - ar.top)) << "shaped to the arrow";

    HWND second = drag->ArrowWindow(1);
    ClickScreen(to, 1, false, true);
    ASSERT_TRUE(PumpUntil([&] { return list->DragAndDropState() == ddsNone; }));
    EXPECT_FALSE(IsWindow(picture));
    EXPECT_FALSE(IsWindow(arrow));
    EXPECT_FALSE(IsWindow(second));
    EXPECT_EQ(list->GetVisibleColumn(2)->Caption()->Text(), "A");
}

TEST_F(DragOnX11, ANodeDragRestingInTheBottomStripScrollsTheList)
{
    TcxTreeList* list = CreateBorderlessList();
    list->SetDragMode(dmAutomatic);
    list->OnDragOver = TDragOverEvent::FromFunction(
        [](TObject*, TObject*, int, int, TDragState, bool& accept) { accept = true; });
    list->OptionsData()->SetEditing(false);
    list->CreateColumn()->SetWidth(200);
    for (int i = 0; i < 40; ++i) list->AddChild(nullptr)->SetValue(0, Variant("R" + std::to_string(i)));
    list->SetParent(form);
    form->Show();
    ASSERT_TRUE(PumpUntil([&] { return Viewable(form->Handle()); }));
    Settle();

    TcxTreeListNode* dragged = list->GetTopVisibleNode();
    const RECT first = dragged->DisplayRect(false);
    const POINT start = list->ClientToScreen(POINT{60, (first.top + first.bottom) / 2});
    ClickScreen(start, 1, true, true);
    ASSERT_TRUE(PumpUntil([&] { return dragged->Focused(); }));
    // Past the double-click time, so the press starts a drag.
    PumpUntil([] { return false; }, static_cast<int>(GetDoubleClickTime()) + 100);
    // The press waits inside for the motion that tells a drag from a
    // click, measured from where the pointer is then: the server delays
    // the moves until it waits.
    ClickScreen(start, 1, true, false);
    XTestFakeMotionEvent(other_, DefaultScreen(other_), start.x, start.y + 10, 300);
    XTestFakeMotionEvent(other_, DefaultScreen(other_), start.x + 5, start.y + 12, 100);
    XFlush(other_);
    ASSERT_TRUE(PumpUntil([&] { return list->Dragging(); }));
    const int bottom = list->TreeListViewInfo()->CellsRect.bottom;
    ClickScreen(list->ClientToScreen(POINT{60, bottom - 5}), 1, false, false);
    ASSERT_TRUE(PumpUntil([&] { return list->GetTopVisibleIndex() >= 3; }));
    const POINT rest = list->ClientToScreen(POINT{60, 100});
    ClickScreen(rest, 1, false, false);
    Settle();
    const int top = list->GetTopVisibleIndex();
    Settle();
    EXPECT_EQ(list->GetTopVisibleIndex(), top) << "out of the strip the list stands still";
    TcxTreeListNode* target = list->GetTopVisibleNode();
    while (target && target->DisplayRect(false).bottom <= 100) target = target->GetNextVisible();
    ASSERT_NE(target, nullptr);
    ClickScreen(rest, 1, false, true);
    ASSERT_TRUE(PumpUntil([&] { return !list->Dragging(); }));
    EXPECT_EQ(dragged->Parent(), target);
}

// The customization form is a window of its own: an entry dragged out of it
// keeps the drag (its list holds the pointer) and drops into the header.
TEST_F(DragOnX11, AnEntryDraggedOutOfTheCustomizationFormLandsInTheHeader)
{
    TcxTreeList* list = CreateBorderlessList();
    for (const char* caption : {"A", "B", "C"}) {
        TcxTreeListColumn* column = list->CreateColumn();
        column->Caption()->SetText(caption);
        column->SetWidth(100);
    }
    list->SetParent(form);
    list->GetColumn(0)->SetVisible(false);
    form->Show();
    ASSERT_TRUE(PumpUntil([&] { return Viewable(form->Handle()); }));
    list->Customizing()->SetVisible(true);
    TForm* customization = list->Customizing()->Form();
    ASSERT_NE(customization, nullptr);
    customization->SetBounds(form->Left() + form->Width() + 40, form->Top(), customization->Width(),
                             customization->Height());
    ASSERT_TRUE(PumpUntil([&] { return Viewable(customization->Handle()); }));
    Settle();

    TcxTreeListItemsCustomizeListBox* box = list->Customizing()->ColumnsListBox();
    ASSERT_EQ(box->Count(), 1);
    const RECT item = box->ItemRect(0);
    const POINT start = box->InnerListBox()->ClientToScreen(POINT{item.left + 10, (item.top + item.bottom) / 2});
    ClickScreen(start, 1, true, false);
    ClickScreen(POINT{start.x + 10, start.y + 5}, 1, false, false);
    ASSERT_TRUE(PumpUntil([&] { return box->DragObject() != nullptr; }));
    const RECT c = list->GetColumn(2)->ViewInfo()->ColumnHeader()->DisplayRect;
    const POINT to = list->ClientToScreen(POINT{c.right - 20, (c.top + c.bottom) / 2});
    ClickScreen(POINT{(start.x + to.x) / 2, to.y}, 1, false, false);  // between the windows
    ClickScreen(to, 1, false, false);
    ASSERT_TRUE(PumpUntil([&] { return list->DragAndDropState() == ddsInProcess; }));
    Settle();
    ClickScreen(to, 1, false, true);
    ASSERT_TRUE(PumpUntil([&] { return box->DragObject() == nullptr; }));
    EXPECT_TRUE(list->GetColumn(0)->Visible());
    EXPECT_EQ(list->GetVisibleColumn(2)->Caption()->Text(), "A");
}

} // namespace
