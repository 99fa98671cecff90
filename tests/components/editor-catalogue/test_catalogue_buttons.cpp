// The look-and-feel push button: glyph counts and layout, colours, the
// shared glyph lists, what a form shows, and the drop-down kinds.
#include "tests/components/editor-catalogue/catalogue_fixture.h"

#include <string>
#include <vector>

#include "components/editor-catalogue/cxButtons.h"
#include "platform/controls/ctldefs.h"
#include "platform/hostlib/visual/actnlist.h"
#include "platform/windows/winuser.h"

using namespace hostlib;
using namespace cataloguetest;

namespace {

// Olive with a red square over (4, 4)-(12, 12) in every image.
ObjectPtr<TBitmap> SquareGlyph(int images, int side = 16)
{
    auto bmp = MakeObject<TBitmap>();
    // The images lie side by side, so the width is a multiple of the height, which is what
    // SetGlyph reads the number of images from.
    bmp->SetSize(side * images, side);
    bmp->Canvas()->Brush()->SetColor(cxButtonGlyphMaskColor);
    bmp->Canvas()->FillRect(RECT{0, 0, side * images, side});
    bmp->Canvas()->Brush()->SetColor(clRed);
    // The offsets are relative to the image's own left edge at i * side. FillRect leaves out the
    // right and bottom edge, so the square covers pixels 4 to 11 and has olive around it.
    for (int i = 0; i < images; ++i) bmp->Canvas()->FillRect(RECT{i * side + 4, 4, i * side + 12, 12});
    return bmp;
}

// Gives a bitmap with a size and nothing drawn on it, for tests where the dimensions alone decide
// the result.
ObjectPtr<TBitmap> PlainBitmap(int w, int h)
{
    auto bmp = MakeObject<TBitmap>();
    bmp->SetSize(w, h);
    return bmp;
}

class Buttons : public CatalogueTest {
protected:
    // Makes the form on the first call and stacks the buttons 40 pixels apart, at y 10, 50, 90 and
    // so on, so that buttons of the default height of 30 do not overlap. The fixed face keeps
    // caption widths predictable, which the pixel tests rely on.
    TcxButton* NewButton(int w = 100, int h = 30)
    {
        if (!form) form = NewForm(300, 200);
        const int n = count_++;
        auto* b = Add<TcxButton>(form, "Button" + std::to_string(n), 10, 10 + 40 * n, w, h);
        UseFixedFace(b->Font());
        return b;
    }
    int count_ = 0;
};

TEST_F(Buttons, TheGlyphBitmapsAspectGivesTheNumberOfImages)
{
    struct Case {
        int width, height, before, after;
    };
    // 64 / 16 gives 4 images. 80 / 16 gives 5, more than the four a glyph can have, and the count
    // falls back to 1 instead of staying at 2. 50 is no multiple of 16 and a height of 0 cannot be
    // divided by, so both leave the count as it was.
    const Case cases[] = {{64, 16, 1, 4}, {80, 16, 2, 1}, {50, 16, 2, 2}, {32, 16, 1, 2}, {16, 0, 3, 3}};
    for (const Case& c : cases) {
        auto glyph = MakeObject<TcxButtonGlyph>();
        glyph->SetNumGlyphs(c.before);
        auto bmp = PlainBitmap(c.width, c.height);
        glyph->SetGlyph(bmp.get());
        EXPECT_EQ(glyph->NumGlyphs(), c.after) << c.width << " x " << c.height;
    }
    auto glyph = MakeObject<TcxButtonGlyph>();
    // A count set directly is limited to the same maximum of four, here from 9 down to 4.
    glyph->SetNumGlyphs(9);
    EXPECT_EQ(glyph->NumGlyphs(), 4);
}

TEST_F(Buttons, LayoutPlacesGlyphAndCaptionByMarginAndSpacing)
{
    struct Case {
        const char* what;
        TButtonLayout layout;
        int margin, spacing;
        SIZE text;
        bool rightToLeft;
        POINT glyph;
        int textStart;  // along the layout axis
    };
    const SIZE caption{40, 16};
    // The bounds are 100 wide and the glyph 16. Centred: 16 + 4 + 40 = 60, so the glyph starts at
    // 20 and the text at 20 + 16 + 4 = 40. Spread: the free 44 pixels make three gaps of 14, so 14
    // and 14 + 16 + 14 = 44. Margin 3: 81 pixels are left after the glyph, and the text is centred
    // in them at 19 + 20 = 39.
    const Case cases[] = {
        {"centred", blGlyphLeft, -1, 4, caption, false, {20, 2}, 40},
        {"spread", blGlyphLeft, -1, -1, caption, false, {14, 2}, 44},
        {"margin 3, spacing spreads", blGlyphLeft, 3, -1, caption, false, {3, 2}, 39},
        {"no caption ignores spacing", blGlyphLeft, -1, 4, {0, 0}, false, {42, 2}, 58},
        {"glyph right", blGlyphRight, -1, 4, caption, false, {64, 2}, 20},
        {"right-to-left swaps", blGlyphLeft, -1, 4, caption, true, {64, 2}, 20},
        {"glyph top", blGlyphTop, 2, 4, caption, false, {42, 2}, 22},
    };
    for (const Case& c : cases) {
        const TcxButtonLayoutResult r = cxCalcButtonLayout(RECT{0, 0, 100, 60}, POINT{0, 0}, SIZE{16, 16}, c.text,
                                                           c.layout, c.margin, c.spacing, c.rightToLeft);
        EXPECT_EQ(r.GlyphPos.x, c.glyph.x) << c.what;
        // With the glyph on top the parts follow each other downwards, so the text's top is
        // compared: margin 2 + glyph 16 + spacing 4 = 22.
        if (c.layout == blGlyphTop) EXPECT_EQ(r.TextBounds.top, c.textStart) << c.what;
        else EXPECT_EQ(r.TextBounds.left, c.textStart) << c.what;
    }
    // No glyph: the caption alone is centred; offsets move both parts.
    const TcxButtonLayoutResult r =
        cxCalcButtonLayout(RECT{5, 5, 105, 35}, POINT{1, 1}, SIZE{0, 0}, caption, blGlyphLeft, -1, 4, false);
    // The left is the bounds' 5, the offset 1 and half of the free width, (100 - 40) / 2 = 30. The
    // spacing of 4 does not count, as there is no glyph to keep away from.
    EXPECT_EQ(r.TextBounds.left, 5 + 1 + 30);
    EXPECT_EQ(r.TextBounds.top, 5 + 1 + (30 - 16 - 1) / 2);
}

TEST_F(Buttons, ColoursTrackWhichStatesAreAssigned)
{
    TcxButton* b = NewButton();
    TcxButtonColors* colors = b->Colors();
    colors->SetHot(clRed);
    colors->SetNormal(clLime);
    EXPECT_TRUE(colors->AssignedColors().Contains(cxbsHot));
    // Setting clDefault takes the state out of the assigned set again, so the set and the colours
    // stay in step.
    colors->SetHot(clDefault);
    EXPECT_EQ(colors->Hot(), clDefault);
    EXPECT_FALSE(colors->AssignedColors().Contains(cxbsHot));
    // clNone is not kept as a colour: it clears the state just as clDefault does. Hot was cleared
    // above, so the set is now empty.
    colors->SetNormal(clNone);
    EXPECT_EQ(colors->Normal(), clDefault);
    EXPECT_TRUE(colors->AssignedColors().Empty());
    colors->SetPressed(clBlue);
    colors->SetAssignedColors({});  // honoured at design time only
    EXPECT_TRUE(colors->AssignedColors().Contains(cxbsPressed));
    EXPECT_EQ(colors->Pressed(), clBlue);
}

TEST_F(Buttons, GlyphListsAreSharedBySizeTheirSlotsReusedAndTheCacheGoesWithTheLastGlyph)
{
    TcxButton* a = NewButton();
    TcxButton* b = NewButton();
    auto glyph = SquareGlyph(1);
    a->SetGlyph(glyph.get());
    b->SetGlyph(glyph.get());
    // Showing the form and pumping paints both buttons, and the glyph images and their shared list
    // are expected to exist after that.
    form->Show();
    Pump();
    ASSERT_NE(cxButtonGlyphCache(), nullptr);
    TcxGlyphList* list = a->ButtonGlyph()->GlyphList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(b->ButtonGlyph()->GlyphList(), list);
    // The cache counts lists, not glyphs: two glyphs of 16 x 16 share one entry.
    EXPECT_EQ(cxButtonGlyphCache()->Count(), 1);
    const int slot = a->ButtonGlyph()->ImageIndex(bgkUp);
    const int images = list->Count();

    a->SetGlyph(glyph.get());  // a new bitmap drops the images made
    EXPECT_EQ(a->ButtonGlyph()->ImageIndex(bgkUp), -1);
    // The slot given up by the old bitmap is taken again, so the index is the same and the list
    // does not grow. Without reuse, each new bitmap would leave a dead image behind.
    EXPECT_EQ(a->ButtonGlyph()->CreateButtonGlyph(cxbsNormal), slot);
    EXPECT_EQ(list->Count(), images);

    // A 20-pixel image does not fit a list of 16-pixel ones, so a second list joins the one that a
    // still uses. The image is requested directly here, without waiting for a repaint.
    auto big = SquareGlyph(1, 20);
    b->SetGlyph(big.get());
    b->ButtonGlyph()->CreateButtonGlyph(cxbsNormal);
    EXPECT_EQ(cxButtonGlyphCache()->Count(), 2);
    // Both buttons are freed by hand, because the cache is expected to disappear with its last
    // user while the form is still there.
    a->Free();
    b->Free();
    EXPECT_EQ(cxButtonGlyphCache(), nullptr);
}

TEST_F(Buttons, AFormShowsGlyphCaptionColourAndTheHotBorder)
{
    TcxButton* b = NewButton();
    auto glyph = SquareGlyph(1);
    b->SetGlyph(glyph.get());
    b->SetCaption("ABCDE");
    // Both states get the same colour, so the background is lime whether the button is drawn as
    // normal or as the default one.
    b->Colors()->SetNormal(clLime);
    b->Colors()->SetDefault(clLime);
    TcxButton* off = NewButton();
    off->SetGlyph(glyph.get());
    off->SetEnabled(false);
    form->Show();
    Pump();
    // The glyph at x 20, y 7; the square inside it at (24, 11)-(32, 19).
    EXPECT_EQ(Pixel(b, 28, 15), Rgb(clRed));
    EXPECT_EQ(Pixel(b, 22, 15), Rgb(clLime)) << "olive is the glyph's mask";
    const std::uint32_t text = Rgb(b->Painter()->ButtonSymbolColor(b->CurrentState()));
    // The five characters are 8 pixels wide each, so the caption takes x 40 to 79. The scan starts
    // at 36, right after the glyph, and stops short of the border; text-coloured pixels on either
    // side of the caption would mean it is misplaced.
    int inCaption = 0, pastCaption = 0;
    for (int x = 36; x < 94; ++x)
        for (int y = 6; y < 24; ++y) (x >= 40 && x < 80 ? inCaption : pastCaption) += Pixel(b, x, y) == text;
    EXPECT_GT(inCaption, 0);
    EXPECT_EQ(pastCaption, 0);
    // Disabled with one image: the embossed square.
    const int dy = (30 - 16) / 2;
    // This button has no caption, so its glyph is centred at x (100 - 16) / 2 = 42. An offset of 6
    // lies inside the square, while 12 is the first pixel past it, where just the highlight copy,
    // shifted one pixel right and down, shows.
    EXPECT_EQ(Pixel(off, 42 + 6, dy + 6), Rgb(clBtnShadow));
    EXPECT_EQ(Pixel(off, 42 + 12, dy + 12), Rgb(clBtnHighlight));

    EXPECT_NE(Pixel(b, 0, 0), Rgb(clHighlight));
    Screen().MoveMouse(At(b, 50, 3));
    Pump();
    EXPECT_TRUE(b->IsHot());
    EXPECT_EQ(Pixel(b, 0, 0), Rgb(clHighlight));
    // x 150 is past the button's width of 100, so the mouse is now over the form. The clock is
    // moved on as well before the button is expected to have cooled down.
    Screen().MoveMouse(At(b, 150, 3));
    Pump();
    Advance(50);
    EXPECT_FALSE(b->IsHot());
    EXPECT_NE(Pixel(b, 0, 0), Rgb(clHighlight));
}

TEST_F(Buttons, ARightToLeftButtonShowsItsGlyphRightOfACaptionReadRightToLeft)
{
    auto glyph = SquareGlyph(1);
    TcxButton* rtl = NewButton();
    TcxButton* mirror = NewButton();
    for (TcxButton* b : {rtl, mirror}) {
        b->SetGlyph(glyph.get());
        // Without a tab stop neither button takes the focus when the form shows, so a focus mark
        // on one of them cannot count as a difference.
        b->SetTabStop(false);
    }
    // Read right to left, the exclamation mark has no direction of its own and goes to the left
    // end, so "AB!" appears as "!AB", the text given to the mirror button.
    rtl->SetCaption("AB!");
    rtl->SetBiDiMode(bdRightToLeft);
    mirror->SetCaption("!AB");
    mirror->SetLayout(blGlyphRight);
    form->Show();
    Pump();
    int differ = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 100; ++x) differ += Pixel(rtl, x, y) != Pixel(mirror, x, y);
    EXPECT_EQ(differ, 0) << "as a left-to-right button with the glyph right and the text in display order";
    int redLeft = 0, redRight = 0;
    // Row 15 crosses the red square, which covers rows 11 to 18. The text is 24 wide, so the whole
    // starts at (100 - 44) / 2 = 28, the glyph at 28 + 24 + 4 = 56 and its square at 60, in the
    // right half.
    for (int x = 0; x < 100; ++x) (x < 50 ? redLeft : redRight) += Pixel(rtl, x, 15) == Rgb(clRed);
    EXPECT_EQ(redLeft, 0);
    EXPECT_GT(redRight, 0) << "the glyph at the right";
}

// An action list whose images are 16 x 16: a blank one, then a blue
// square over (4, 4)-(12, 12) on an olive mask.
struct ActionImages {
    ActionImages()
    {
        images->SetSize(16, 16);
        auto blank = SquareGlyph(1);
        blank->Canvas()->Brush()->SetColor(cxButtonGlyphMaskColor);
        blank->Canvas()->FillRect(RECT{0, 0, 16, 16});
        images->AddMasked(blank.get(), cxButtonGlyphMaskColor);
        auto blue = SquareGlyph(1);
        blue->Canvas()->Brush()->SetColor(clBlue);
        blue->Canvas()->FillRect(RECT{4, 4, 12, 12});
        images->AddMasked(blue.get(), cxButtonGlyphMaskColor);
        // The button reaches the picture through a chain: the action gives the index, its list
        // gives the image list. The cases further down break one link at a time.
        list->SetImages(images.get());
        action->SetActionList(list.get());
        action->SetCaption("ABCDE");
    }
    // Members are destroyed in reverse order, so the action goes before the list and the list
    // before the images it refers to.
    ObjectPtr<TImageList> images = MakeObject<TImageList>(nullptr);
    ObjectPtr<TActionList> list = MakeObject<TActionList>(nullptr);
    ObjectPtr<TAction> action = MakeObject<TAction>(nullptr);
};

TEST_F(Buttons, AButtonWithoutAGlyphShowsItsActionsImageOnFuchsia)
{
    ActionImages a;
    a.action->SetImageIndex(1);
    TcxButton* b = NewButton();
    b->Colors()->SetNormal(clLime);
    b->Colors()->SetDefault(clLime);
    b->SetAction(a.action.get());
    EXPECT_EQ(b->Caption(), "ABCDE");
    ASSERT_EQ(b->Glyph()->Width(), 16);
    // The bottom-left corner lies outside the blue square, so it shows the background that the
    // image was drawn on when it became a glyph.
    EXPECT_EQ(b->Glyph()->Canvas()->Pixel(0, 15), clFuchsia);
    EXPECT_EQ(b->Glyph()->Canvas()->Pixel(8, 8), clBlue);
    form->Show();
    Pump();
    // Laid out as any 16-pixel glyph: at x 20, y 7, the square at (24, 11)-(32, 19).
    EXPECT_EQ(Pixel(b, 28, 15), Rgb(clBlue));
    EXPECT_EQ(Pixel(b, 22, 15), Rgb(clLime)) << "the fuchsia around the image is transparent";
    EXPECT_EQ(Pixel(b, 22, 9), Rgb(clLime));
    // Once the button has a glyph, a later image of the action leaves it.
    a.action->SetImageIndex(0);
    // Image 0 is the blank one, so the centre would no longer be blue had the button taken the
    // image again.
    EXPECT_EQ(b->Glyph()->Canvas()->Pixel(8, 8), clBlue);
}

TEST_F(Buttons, TheActionsImageIsTakenOnlyWhenThereIsOneAndTheButtonHasNoGlyph)
{
    struct Case {
        const char* what;
        int imageIndex;
        bool inList;
        bool withImages;
        bool ownGlyph;
        TColor centre;  // the glyph's centre pixel afterwards; clNone for no glyph
    };
    // The image list holds two images, so 1 is the last valid index and 2 is already past the end.
    // Apart from the first case, each row changes one condition and the image is not taken.
    const Case cases[] = {
        {"taken", 1, true, true, false, clBlue},
        {"own glyph kept", 1, true, true, true, clRed},
        {"no image index", -1, true, true, false, clNone},
        {"index past the images", 2, true, true, false, clNone},
        {"action outside a list", 1, false, true, false, clNone},
        {"list without images", 1, true, false, false, clNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ActionImages a;
        a.action->SetImageIndex(c.imageIndex);
        if (!c.inList) a.action->SetActionList(nullptr);
        if (!c.withImages) a.list->SetImages(nullptr);
        TcxButton* b = NewButton();
        // The bitmap is destroyed at the end of this statement, so the later check for red relies
        // on the glyph having pixels of its own.
        if (c.ownGlyph) b->SetGlyph(SquareGlyph(1).get());
        b->SetAction(a.action.get());
        if (c.centre == clNone) EXPECT_TRUE(b->Glyph()->Empty());
        else EXPECT_EQ(b->Glyph()->Canvas()->Pixel(8, 8), c.centre);
        // The button stays on the form after this round, while the action is destroyed with it, so
        // the link is cut first.
        b->SetAction(nullptr);
    }
    // An image index given after the action was assigned reaches the button.
    ActionImages a;
    TcxButton* b = NewButton();
    b->SetAction(a.action.get());
    EXPECT_TRUE(b->Glyph()->Empty());
    a.action->SetImageIndex(1);
    EXPECT_EQ(b->Glyph()->Canvas()->Pixel(8, 8), clBlue);
}

class DropDown : public Buttons {
protected:
    void SetUp() override
    {
        // The base part has to run first, since NewButton needs what it sets up. The menu is owned
        // by the form and goes with it.
        Buttons::SetUp();
        button = NewButton();
        menu = CreateObject<TPopupMenu>(form);
        for (int i = 0; i < 3; ++i) {
            auto* item = CreateObject<TMenuItem>(menu);
            item->SetCaption("Item");
            menu->Items()->Add(item);
        }
        button->SetDropDownMenu(menu);
        button->SetKind(cxbkDropDownButton);
        button->OnClick = TNotifyEvent::FromFunction([this](TObject*) { ++clicks; });
        form->Show();
        Pump();
    }
    TcxButton* button = nullptr;
    TPopupMenu* menu = nullptr;
    int clicks = 0;
};

TEST_F(DropDown, ThePartAtTheRightOpensTheMenuBelowWithoutPressingTheMainPart)
{
    std::vector<POINT> shown;
    // Both start as the opposite of what is expected, so they pass just when the tracker has
    // really set them.
    bool pressed = true, visible = false;
    // The tracker stands in for the menu's own loop: it runs while the menu counts as open, which
    // is the one moment to look at the button's state, and null means that no item was chosen.
    TPopupMenu::SetTracker([&](TPopupMenu* m, int x, int y) -> TMenuItem* {
        shown.push_back(POINT{x, y});
        pressed = button->IsPressed();
        visible = button->IsMenuVisible();
        EXPECT_EQ(m->PopupComponent(), button);
        return nullptr;
    });
    // x 92 of 100 falls in the drop-down part at the right edge, x 30 further down in the main
    // part.
    Screen().Click(At(button, 92, 10));
    Pump();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].x, button->ClientToScreen(POINT{0, 0}).x);
    EXPECT_EQ(shown[0].y, button->ClientToScreen(POINT{0, button->Height()}).y);
    EXPECT_FALSE(pressed);
    EXPECT_TRUE(visible);
    EXPECT_FALSE(button->IsMenuVisible());
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(menu->PopupComponent(), nullptr) << "restored after the popup";

    Screen().Click(At(button, 30, 10));
    Pump();
    EXPECT_EQ(shown.size(), 1u) << "the main part is a plain button";
    EXPECT_EQ(clicks, 1);
}

TEST_F(DropDown, AClickWhileTheMenuIsOpenClosesItWithoutAClick)
{
    TPopupMenu::SetTracker([&](TPopupMenu*, int, int) -> TMenuItem* {
        // The press arrives from inside the tracker, while the menu is still open. It should be
        // used up by closing the menu, so the release that follows below must not complete a
        // click.
        button->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 10));
        return nullptr;
    });
    Screen().Click(At(button, 92, 10));
    Pump();
    Screen().ButtonUp(At(button, 30, 10));
    Pump();
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(button->IsMenuVisible());
    TPopupMenu::SetTracker(nullptr);
    Screen().Click(At(button, 30, 10));
    Pump();
    EXPECT_EQ(clicks, 1) << "the next click is a click again";
}

TEST_F(DropDown, AMenuThatWouldCrossTheWorkAreaOpensAbove)
{
    const POINT below = button->ClientToScreen(POINT{0, button->Height()});
    const int menuHeight = GetPopupMenuHeight(menu);
    // The work area ends one pixel above the bottom edge the menu would have below the button, the
    // smallest shortage that makes it open upwards.
    Screen().SetWorkArea(RECT{0, 0, 1280, below.y + menuHeight - 1});
    std::vector<POINT> shown;
    TPopupMenu::SetTracker([&](TPopupMenu*, int x, int y) -> TMenuItem* {
        shown.push_back(POINT{x, y});
        return nullptr;
    });
    // With this kind there is no separate main part, so a press at x 30 opens the menu too.
    button->SetKind(cxbkDropDown);
    Pump();
    Screen().ButtonDown(At(button, 30, 10));
    Pump();
    Screen().ButtonUp(At(button, 30, 10));
    Pump();
    ASSERT_EQ(shown.size(), 1u);
    // below.y less the button's height is the button's top, so the menu's lower edge ends 2 pixels
    // above the button.
    EXPECT_EQ(shown[0].y, below.y - (menuHeight + button->Height() + 2));
    EXPECT_EQ(clicks, 0) << "the whole button opens the menu";
}

}  // namespace
