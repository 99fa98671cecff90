// The drop-down editors' popup window in a real X11 session under the
// test's own Xvfb: it opens as a window of its own right below the editor,
// the server shows what it drew, and a click on its close button closes it.
#include "components/cxLibrary.h"
#include "components/editors/cxDropDownEdit.h"
#include "components/foundation/cxContainerPopup.h"
#include "components/foundation/cxLookAndFeels.h"
// Last: it brings Xlib, whose macros would clash with the names above.
#include "tests/components/x11_form_fixture.h"

using namespace hostlib;

namespace {

// A bare control that plays the editor's part: it answers the popup's questions with constants and
// with its own bounds, and passes a click on the close button back to the popup.
class TPlainEdit : public TCustomControl, public IcxEditPopupWindowOwner {
public:
    static TClass StaticClass() { return DefineClass<TPlainEdit, TCustomControl>("TPlainEdit"); }
    TClass ClassType() const override { return StaticClass(); }

    bool PopupWindowAcceptsAnySize() override { return true; }
    SIZE GetPopupWindowClientPreferredSize() override { return SIZE{140, 90}; }
    // Left and Top count from the parent, so this rectangle is in the form's client coordinates.
    // With the bounds set in the test it is 20, 20, 140, 44.
    RECT GetPopupWindowOwnerControlBounds() override { return RECT{Left(), Top(), Left() + Width(), Top() + Height()}; }
    void PositionPopupWindowChilds(const RECT&) override {}
    TcxLookAndFeelKind GetPopupLookAndFeelKind() override { return lfStandard; }
    bool IsPopupLookupDataVisual() override { return false; }
    bool CanResizePopupVisualArea(SIZE&, int) override { return true; }
    void PopupWindowResizedByUser() override {}
    // The popup does not close itself on the click but asks its owner, so the popup field has to
    // be set before the window opens.
    void ClosePopupWindowByButton() override { popup->CloseUp(false); }

    TcxCustomEditPopupWindow* popup = nullptr;

protected:
    void Paint() override
    {
        Canvas()->Brush()->SetColor(clWindow);
        Canvas()->FillRect(ClientRect());
    }
};

class EditPopupOnX11 : public x11test::X11FormTest {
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

TEST_F(EditPopupOnX11, OpensBelowTheEditorShowsItsFrameAndClosesByItsButton)
{
    TForm* form = Application->CreateForm<TForm>();
    form->SetBounds(60, 60, 300, 240);
    auto* edit = CreateObject<TPlainEdit>(form);
    edit->SetBounds(20, 20, 120, 24);
    edit->SetParent(form);
    form->Show();
    // The server shows windows asynchronously, so the test pumps messages until the form is really
    // there; screen positions are read only after that.
    ASSERT_TRUE(PumpUntil([&] { return Viewable(form->Handle()); }));

    auto* popup = CreateObject<TcxCustomEditPopupWindow>(static_cast<TWinControl*>(edit));
    edit->popup = popup;
    popup->SetCaptureFocus(false);
    popup->SetModalMode(false);
    popup->SetBorderStyle(epbsFrame3D);
    popup->SetSizeable(true);
    popup->SetSysPanelStyle(true);
    popup->SetCloseButton(true);
    popup->Popup(edit);
    ASSERT_TRUE(PumpUntil([&] { return Viewable(popup->Handle()); }));

    const auto window = x_->XWindowOf(popup->Handle());
    EXPECT_NE(window, x_->XWindowOf(form->Handle()));
    const POINT root = RootPosition(window);
    // The edit's lower left corner: with a height of 24 it is the client point 0, 24. The popup's
    // origin must match it exactly, without gap or overlap.
    const POINT below = edit->ClientToScreen(POINT{0, edit->Height()});
    EXPECT_EQ(root.x, below.x);
    EXPECT_EQ(root.y, below.y);
    EXPECT_TRUE(PumpUntil([&] { return Mismatches(popup->Handle()) == 0; })) << "the server shows the frame and panel";

    const RECT r = popup->ViewInfo()->CloseButtonRect;
    // CloseButtonRect counts from the popup's own corner, so the root position is added to get the
    // button's middle on the screen.
    ClickScreen(POINT{root.x + (r.left + r.right) / 2, root.y + (r.top + r.bottom) / 2});
    // The control's own flag and the server's view are both awaited, since the second can lag
    // behind the first.
    EXPECT_TRUE(PumpUntil([&] { return !popup->IsVisible() && !Viewable(popup->Handle()); }));
    popup->Free();
}

}  // namespace
