// Every caption of the configuration window shows whole at the form's design
// size with the fonts the system maps its font names to: a check box or a
// button made wider shows no more of its caption than before, and no label
// runs under a control beside it or out of its parent.
#include "tests/configurator/ConfiguratorFixture.h"

#include <algorithm>
#include <utility>

#include "platform/hostlib/stdctrls/buttons.h"
#include "platform/hostlib/stdctrls/comctrls.h"
#include "platform/hostlib/stdctrls/stdctrls.h"
#include "platform/windows/winuser.h"

using namespace configuratortest;
using namespace hostlib;

namespace {

class FormFitTest : public ConfiguratorTest {
protected:
    // The first and one past the last column inside a control (within its
    // border) holding anything but the face colour.
    std::pair<int, int> Ink(TWinControl* control)
    {
        constexpr int kBorder = 3;
        const HWND h = control->Handle();
        RECT r{};
        GetClientRect(h, &r);
        const COLORREF face = ColorToRGB(clBtnFace);
        const std::uint32_t facePixel = (GetRValue(face) << 16) | (GetGValue(face) << 8) | GetBValue(face);
        int first = r.right, last = 0;
        for (int x = kBorder; x < r.right - kBorder; ++x)
            for (int y = kBorder; y < r.bottom - kBorder; ++y)
                if (Screen().ClientPixel(h, x, y) != facePixel) {
                    first = std::min(first, x);
                    last = std::max(last, x + 1);
                    break;
                }
        return {first, last};
    }

    // Whether the control, given the whole width of its parent, shows more
    // of what it draws (captions are left-aligned or centred, so a whole
    // one keeps its extent).
    void ExpectWhole(TWinControl* control)
    {
        const auto [first, last] = Ink(control);
        const RECT design = control->BoundsRect();
        control->SetBounds(0, design.top, control->Parent()->ClientWidth(), design.bottom - design.top);
        control->BringToFront();
        Pump();
        const auto [wideFirst, wideLast] = Ink(control);
        control->SetBoundsRect(design);
        Pump();
        EXPECT_EQ(wideLast - wideFirst, last - first) << control->Name() << " \"" << control->Caption()
                                                      << "\" shows more when wider";
    }

    void ExpectClear(TLabel* label)
    {
        TWinControl* parent = label->Parent();
        const RECT bounds = label->BoundsRect();
        EXPECT_LE(bounds.right, parent->ClientWidth()) << label->Name() << " \"" << label->Caption() << "\" runs out";
        for (int i = 0; i < parent->ControlCount(); ++i) {
            TControl* other = parent->Controls(i);
            RECT overlap{}, theirs = other->BoundsRect();
            if (other == label || !other->Showing() || !IntersectRect(&overlap, &bounds, &theirs)) continue;
            ADD_FAILURE() << label->Name() << " \"" << label->Caption() << "\" runs under " << other->Name();
        }
    }
};

TEST_F(FormFitTest, EveryCaptionShowsWholeAtTheDesignSize)
{
    Open();
    for (TTabSheet* page : {form->ProcessTabSheet, form->ConfigTabSheet, form->LogTabSheet}) {
        SCOPED_TRACE(page->Caption());
        form->PageControl->SetActivePage(page);
        Pump();
        for (int i = 0; i < form->ComponentCount(); ++i) {
            auto* control = As<TControl>(form->Components(i));
            if (!control || !control->Showing()) continue;
            if (As<TCheckBox>(control) || As<TButton>(control)) ExpectWhole(static_cast<TWinControl*>(control));
            else if (auto* label = As<TLabel>(control)) ExpectClear(label);
        }
    }
}

}  // namespace
