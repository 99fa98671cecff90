#pragma once
// A shown form on the headless display with distinct system colours, for
// tests of editors as a user sees them. The control units (root look and
// feel, the kinds' painters) are started here, so every kind draws with its
// own painter rather than the bare base one; the editor units a test starts
// are ended after it.

#include "components/cxLibrary.h"
#include "tests/platform/hostlib/visual/visual_fixture.h"

#include "components/editors/cxEditPaintUtils.h"
#include "components/editors/cxEditStyles.h"
#include "tests/platform/graphics/canvas.h"

namespace editortest {

struct EditorFormTest : visualtest::VisualTest {
    void SetUp() override
    {
        VisualTest::SetUp();
        cxLibraryInitialize();
        // After the painters' images exist, so they take these colours too.
        quelvo::gfx::test::SetDistinctSysColors();
        form = NewForm(400, 300);
        form->Show();
        Pump();
    }
    void TearDown() override
    {
        // A test that needs units ended after its form frees it itself.
        if (form)
            form->Free();
        cxLibraryFinalize();
        VisualTest::TearDown();
    }
    // 0x00RRGGBB of a colour, as the display's pixels are read.
    static std::uint32_t Rgb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

    hostlib::TForm* form = nullptr;
};

// The same form on a screen whose work area is known, which places and
// cuts what an editor drops down.
struct DropDownFormTest : EditorFormTest {
    void SetUp() override
    {
        EditorFormTest::SetUp();
        Screen().SetWorkArea(RECT{0, 0, 1000, 700});
    }
    void TearDown() override
    {
        Screen().SetWorkArea(RECT{});
        EditorFormTest::TearDown();
    }
};

}  // namespace editortest
