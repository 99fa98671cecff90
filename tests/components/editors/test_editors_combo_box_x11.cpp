// A combo box in a real X11 window under the test's own Xvfb: its list
// opens as a window of its own right below the editor, a click from
// another client on a row makes that row's item the value, and a second
// click on the drop-down button closes the list it opened. The host
// library's drop-down list drops its own list on a click and on Alt+Down.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "components/cxLibrary.h"
#include "components/editors/cxComboBox.h"
#include "components/editors/cxEditPaintUtils.h"
#include "components/foundation/cxContainerPopup.h"
#include "components/foundation/cxStandardLookAndFeelPainters.h"
#include "platform/hostlib/visual/forms.h"
#include "platform/hostlib/stdctrls/extctrls.h"
#include "platform/windows/x11/x11_display.h"
#include "tests/components/x11_form_fixture.h"

// After the project's headers: Xlib's macros would clash with their names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using namespace hostlib;

namespace {

class ComboBoxOnX11 : public x11test::X11FormTest {
protected:
    void InitUnits() override
    {
        cxLibraryInitialize();
    }
    void DoneUnits() override
    {
        cxLibraryFinalize();
    }
    // The configurator's priority combo, focused on a shown form.
    TcxComboBox* ShowCombo(TForm*& form)
    {
        form = Application->CreateForm<TForm>();
        form->SetBounds(40, 40, 300, 200);
        auto* edit = CreateObject<TcxComboBox>(static_cast<TComponent*>(form));
        edit->SetBounds(20, 20, 180, 22);
        edit->SetParent(form);
        for (const char* item : {"Low", "Below Normal", "Normal", "Above Normal", "High", "Realtime"})
            edit->Properties()->Items()->Add(item);
        edit->Properties()->SetDropDownListStyle(lsFixedList);
        edit->Properties()->SetItemHeight(16);
        edit->SetEditValue(Variant(std::string("High")));
        form->Show();
        EXPECT_TRUE(PumpUntil([&] { return Viewable(form->Handle()); }));
        edit->SetFocus();
        Settle();
        return edit;
    }
};

TEST_F(ComboBoxOnX11, TheListOpensBelowTheEditorAndAClickChoosesARow)
{
    TForm* form = nullptr;
    TcxComboBox* edit = ShowCombo(form);
    edit->DropDown();
    TcxCustomEditPopupWindow* popup = edit->PopupWindow();
    ASSERT_TRUE(PumpUntil([&] { return popup->HandleAllocated() && Viewable(popup->Handle()); }));
    Settle();
    const auto xid = static_cast<unsigned long>(x_->XWindowOf(popup->Handle()));
    const POINT at = RootPosition(xid);
    const POINT editor = edit->ClientToScreen(POINT{0, edit->Height()});
    EXPECT_EQ(at.y, editor.y) << "the list's own window starts right below the editor";
    EXPECT_EQ(at.x, editor.x);

    TcxComboBoxListBox* list = edit->ComboLookupData()->ComboList();
    ClickScreen(list->ClientToScreen(POINT{30, 2 * 16 + 8}));
    EXPECT_TRUE(PumpUntil([&] { return !edit->DroppedDown(); }));
    EXPECT_EQ(VarToStr(edit->EditValue()), "Normal");
    form->Free();
}

TEST_F(ComboBoxOnX11, ASecondClickOnTheButtonClosesTheListAndOpensNothing)
{
    TForm* form = nullptr;
    TcxComboBox* edit = ShowCombo(form);
    const POINT button = edit->ClientToScreen(POINT{edit->Width() - 8, edit->Height() / 2});
    HWND popup = nullptr;
    DropDownByButton(edit, form->Handle(), popup);
    Settle();

    ClickScreen(button);
    EXPECT_TRUE(PumpUntil([&] { return !edit->DroppedDown(); }));
    Settle();
    EXPECT_FALSE(edit->DroppedDown()) << "the closing click opened it again";
    EXPECT_FALSE(Viewable(popup));
    EXPECT_EQ(VarToStr(edit->EditValue()), "High");

    // The next click opens it as the first did.
    ClickScreen(button);
    EXPECT_TRUE(PumpUntil([&] { return edit->DroppedDown() && Viewable(popup); }));
    form->Free();
}

// A box near the bottom of the screen whose list asks for more rows than the
// screen holds: the server shows the list's window above the editor and
// inside the screen, whole rows high, and the wheel over it brings the last
// row into view.
TEST_F(ComboBoxOnX11, ATallListNearTheScreensBottomStaysOnTheScreen)
{
    const int screenHeight = DisplayHeight(other_, DefaultScreen(other_));
    TForm* form = Application->CreateForm<TForm>();
    form->SetBounds(40, screenHeight - 100, 300, 80);
    auto* edit = CreateObject<TcxComboBox>(static_cast<TComponent*>(form));
    edit->SetBounds(20, 20, 180, 22);
    edit->SetParent(form);
    const int count = 80;
    for (int i = 0; i < count; ++i)
        edit->Properties()->Items()->Add("Process " + std::to_string(i));
    edit->Properties()->SetDropDownListStyle(lsFixedList);
    edit->Properties()->SetDropDownRows(count);
    edit->Properties()->SetItemHeight(16);
    form->Show();
    ASSERT_TRUE(PumpUntil([&] { return Viewable(form->Handle()); }));
    edit->SetFocus();
    Settle();
    HWND popup = nullptr;
    ClickScreen(edit->ClientToScreen(POINT{edit->Width() - 8, edit->Height() / 2}));
    ASSERT_TRUE(PumpUntil([&] { return edit->DroppedDown(); }));
    popup = edit->PopupWindow()->Handle();
    ASSERT_TRUE(PumpUntil([&] { return Viewable(popup); }));
    Settle();

    const auto xid = static_cast<::Window>(x_->XWindowOf(popup));
    XWindowAttributes wa{};
    ASSERT_TRUE(XGetWindowAttributes(other_, xid, &wa));
    const POINT at = RootPosition(xid);
    const int editorTop = edit->ClientToScreen(POINT{0, 0}).y;
    EXPECT_GE(at.y, 0) << "the list's window begins on the screen";
    EXPECT_LE(at.y + wa.height, editorTop + 3) << "and ends above the editor";
    TcxComboBoxListBox* list = edit->ComboLookupData()->ComboList();
    const int rows = list->ClientHeight() / 16;
    EXPECT_EQ(list->ClientHeight(), rows * 16) << "whole rows";
    EXPECT_LT(rows, count);

    const POINT middle = list->ClientToScreen(POINT{list->ClientWidth() / 2, list->ClientHeight() / 2});
    for (int i = 0; i < count; ++i)
        ClickScreen(middle, 5);
    EXPECT_TRUE(PumpUntil([&] { return list->TopIndex() == count - rows; })) << "the wheel reaches the last row";
    form->Free();
}

// A form set right to left: the list the combo drops reads and lies as the
// editor does, each row's text ending two pixels in from the list's right
// edge, as the server shows it.
TEST_F(ComboBoxOnX11, ARightToLeftComboDropsARightToLeftList)
{
    TForm* form = nullptr;
    TcxComboBox* edit = ShowCombo(form);
    edit->Style()->Font()->SetName(quelvo::gfx::kFixedTestFace);
    edit->Style()->Font()->SetHeight(-16);
    form->SetBiDiMode(bdRightToLeft);
    Settle();
    HWND popup = nullptr;
    DropDownByButton(edit, form->Handle(), popup);
    Settle();
    TcxComboBoxListBox* list = edit->ComboLookupData()->ComboList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->BiDiMode(), bdRightToLeft);
    ASSERT_EQ(SettledMismatches(popup), 0);
    // The list's place in the popup's own window.
    RECT popupRect{};
    GetWindowRect(popup, &popupRect);
    const POINT origin = list->ClientToScreen(POINT{0, 0});
    const int ox = origin.x - popupRect.left, oy = origin.y - popupRect.top;
    const int width = list->ClientWidth();
    for (int row : {0, 2}) {
        SCOPED_TRACE(row);
        // Each glyph of the test face is a box one pixel narrower than its
        // 8-pixel advance.
        const int top = row * 16;
        const std::uint32_t background = ServerPixel(popup, ox + width - 2, oy + top + 8);
        int first = width, last = -1;
        for (int y = top + 1; y < top + 15; ++y)
            for (int x = 1; x < width - 1; ++x)
                if (ServerPixel(popup, ox + x, oy + y) != background) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
        const int length = 8 * static_cast<int>(edit->Properties()->Items()->Strings(row).size());
        EXPECT_EQ(last, width - 2 - 2);
        EXPECT_EQ(first, width - 2 - length);
    }
    form->Free();
}

// The host library's drop-down list beside them (the configurator's
// "Double-click Tray"): a click on its face and Alt+Down drop its list,
// which the server then shows; the list's keyboard grab takes the focus
// from nothing.
TEST_F(ComboBoxOnX11, AHostDropDownListDropsOnAClickAndOnAltDown)
{
    TForm* form = Application->CreateForm<TForm>();
    form->SetBounds(40, 40, 300, 200);
    auto* combo = CreateObject<TComboBox>(static_cast<TComponent*>(form));
    combo->SetBounds(20, 20, 150, 21);
    combo->SetParent(form);
    combo->SetStyle(csDropDownList);
    for (const char* item : {"Configuration", "3rd Party Tool", "Toggle Enable"}) combo->Items()->Add(item);
    combo->SetItemIndex(0);
    form->Show();
    ASSERT_TRUE(PumpUntil([&] { return Viewable(form->Handle()); }));
    Settle();
    // Dropped, and the server shows the list's own window below the field.
    const POINT below = combo->ClientToScreen(POINT{20, combo->Height() + 8});
    const auto dropped = [&] {
        if (SendMessageA(combo->Handle(), CB_GETDROPPEDSTATE, 0, 0) == 0) return false;
        const HWND list = WindowFromPoint(below);
        return list && list != form->Handle() && Viewable(list);
    };
    ClickScreen(combo->ClientToScreen(POINT{20, 10}));
    EXPECT_TRUE(PumpUntil(dropped)) << "a click";
    Settle();
    EXPECT_TRUE(dropped()) << "and it stays dropped";
    TypeKey(XK_Escape);
    EXPECT_TRUE(PumpUntil([&] { return !dropped(); }));
    const KeyCode alt = XKeysymToKeycode(other_, XK_Alt_L);
    XTestFakeKeyEvent(other_, alt, True, CurrentTime);
    TypeKey(XK_Down);
    XTestFakeKeyEvent(other_, alt, False, CurrentTime);
    XFlush(other_);
    EXPECT_TRUE(PumpUntil(dropped)) << "Alt+Down";
    form->Free();
}

}  // namespace
