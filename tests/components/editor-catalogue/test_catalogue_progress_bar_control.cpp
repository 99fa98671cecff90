// The stand-alone progress bar on a form of the headless display: its size,
// that it never takes the focus, its clamped position, and what the window
// shows (the fill, the inverted text, a transparent bar's parent).
#include "tests/components/editor-catalogue/catalogue_fixture.h"

#include <string>

#include "components/editor-catalogue/cxProgressBar.h"
#include "components/editors/cxEditPaintUtils.h"
#include "components/editors/cxEditRepositoryItems.h"
#include "components/editors/cxEditStyles.h"
#include "platform/windows/winuser.h"
#include "tests/components/editor-catalogue/progress_bar_cells.h"

using namespace hostlib;
using namespace visualtest;

namespace {

// Repository item whose properties object is the progress bar's kind. Bars given the same item
// share that one object, which the last test of the file needs.
class TBarItem : public TcxEditRepositoryItem {
public:
    static TClass StaticClass() { return DefineClass<TBarItem, TcxEditRepositoryItem>("TBarItem"); }
    TClass ClassType() const override { return StaticClass(); }
    TClass GetEditPropertiesClass() const override { return TcxProgressBarProperties::StaticClass(); }
};

// TColor keeps red in the low byte, so each stripe colour is the other with red and blue
// exchanged. A channel mix-up in At would turn even stripes into odd ones and fail the tests.
constexpr TColor kEvenStripe = TColor{0xC08020};
constexpr TColor kOddStripe = TColor{0x2080C0};

struct ProgressBarControlTest : cataloguetest::CatalogueTest {
    // The form goes first, while the fixture its handlers capture is still whole. Clearing the
    // pointer keeps the base TearDown from meeting a freed form.
    void TearDown() override
    {
        if (form) form->Free();
        form = nullptr;
        CatalogueTest::TearDown();
    }
    // The form is both owner and parent, so freeing it frees the bars too. Left and Top are set
    // before the parent, and the size is left at its default for the tests to read.
    TcxProgressBar* NewBar(int x = 10, int y = 10)
    {
        auto* bar = CreateObject<TcxProgressBar>(form);
        bar->SetLeft(x);
        bar->SetTop(y);
        bar->SetParent(form);
        return bar;
    }
    // Stripes 10 pixels wide, even ones first: a transparent bar shows them.
    void PaintStripes()
    {
        // The size is read at each paint, not when the handler is set. Column 80 gives 80 / 10 =
        // 8, an even stripe, and column 90 gives 9, an odd one.
        form->OnPaint = TNotifyEvent::FromFunction([this](TObject*) {
            for (int x = 0; x < form->ClientWidth(); x += 10) {
                form->Canvas()->Brush()->SetColor((x / 10) % 2 ? kOddStripe : kEvenStripe);
                form->Canvas()->FillRect(RECT{x, 0, x + 10, form->ClientHeight()});
            }
        });
    }
    // The display answers 0xRRGGBB.
    TColor At(TWinControl* c, int x, int y)
    {
        // Red moves from the high byte to the low one. Navy comes from the display as 0x000080 and
        // leaves as 0x800000, which equals clNavy.
        const std::uint32_t p = Pixel(c, x, y);
        return static_cast<TColor>(RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
    }
};

TEST_F(ProgressBarControlTest, ANewBarIsSmallAndNeverTakesTheFocus)
{
    form = NewForm();
    // A second control that does take the focus, so that Tab has somewhere to go and the bar is
    // passed by rather than merely left alone.
    auto* other = Add<TTraceControl>(form, "other", 10, 60, 50, 20);
    other->SetTabStop(true);
    TcxProgressBar* bar = NewBar();
    EXPECT_EQ(bar->Width(), 121);
    EXPECT_EQ(bar->Height(), 21);
    EXPECT_TRUE(bar->ParentColor());
    EXPECT_EQ(bar->Properties()->ClassType(), TcxProgressBarProperties::StaticClass());
    EXPECT_EQ(bar->Properties()->GetContainerClass(), TcxProgressBar::StaticClass());
    form->Show();
    Pump();
    EXPECT_FALSE(bar->CanFocus());
    ClickAt(bar);
    Pump();
    EXPECT_NE(form->ActiveControl(), bar) << "a click does not focus it";
    other->SetFocus();
    Pump();
    // More presses than there are tab stops, so the focus order is walked round completely.
    for (int i = 0; i < 3; ++i) {
        Key(VK_TAB);
        Pump();
        EXPECT_NE(form->ActiveControl(), bar) << "Tab passes it by";
    }
    EXPECT_FALSE(bar->GetNotPublishedStyleValues().Empty());
    EXPECT_TRUE(bar->GetNotPublishedStyleValues().Contains(csvHotTrack));
}

// The bar measures itself as one line as wide as its view's text rectangle,
// not its client area.
TEST_F(ProgressBarControlTest, ItsSizeRequestIsOneLineAsWideAsTheTextRectangle)
{
    form = NewForm();
    TcxProgressBar* bar = NewBar();
    form->Show();
    Pump();
    TcxCustomProgressBarViewInfo* view = bar->GetViewInfo();
    // The client area must be wider than 40, or a size taken from it could pass for the text
    // rectangle's width.
    ASSERT_GT(view->ClientRect.right - view->ClientRect.left, 40);
    // Width 43 - 3 = 40. It is written straight into the view with no pump before the request, so
    // no repaint can lay the view out again.
    view->TextRect = RECT{3, 2, 43, 12};
    TcxEditSizeProperties size;
    // Both fields start with values the bar must not leave, which shows that it writes each of
    // them.
    size.Width = -1;
    size.MaxLineCount = 5;
    bar->FillSizeProperties(size);
    EXPECT_EQ(size.Width, 40);
    EXPECT_EQ(size.MaxLineCount, 1);
}

TEST_F(ProgressBarControlTest, ThePositionStaysInsideTheRangeUnlessLoading)
{
    form = NewForm();
    TcxProgressBar* bar = NewBar();
    int changes = 0;
    bar->Properties()->OnEditValueChanged = TNotifyEvent::FromFunction([&](TObject*) { ++changes; });
    // 150 is cut to the default upper limit of 100, and the correction must not raise a second
    // event.
    bar->SetPosition(150);
    EXPECT_EQ(bar->Position(), 100);
    EXPECT_EQ(bar->EditValue().AsDouble(), 100);
    EXPECT_EQ(changes, 1);
    bar->SetPosition(100);
    EXPECT_EQ(changes, 1) << "the same position changes nothing";

    bar->SetPosition(80);
    // The value 80 was valid when it was set. Lowering Max has to correct the stored EditValue,
    // not just the position that is reported.
    bar->Properties()->SetMax(50);
    EXPECT_EQ(bar->EditValue().AsDouble(), 50) << "a lower Max lowers the value";
    EXPECT_EQ(bar->Position(), 50);

    TcxProgressBar* loading = NewBar(10, 40);
    // While a form is being read the range may not have its final limits yet, so the clamp is put
    // off. 150 is kept although it lies outside 0 to 100.
    loading->IncludeState(csLoading);
    loading->SetPosition(150);
    EXPECT_EQ(loading->EditValue().AsDouble(), 150) << "stored as read while loading";
    loading->ExcludeState(csLoading);
    EXPECT_TRUE(loading->GetPositionStored());
}

TEST_F(ProgressBarControlTest, TheBoundsCheckIsTheEditorsOwnChangeOnEveryPath)
{
    // Watches the bar's own correction: counts the calls that set the value, notes whether the
    // user-change flag is up during them, and can refuse the value by throwing.
    class TFlagBar : public TcxProgressBar {
    public:
        static TClass StaticClass() { return DefineClass<TFlagBar, TcxProgressBar>("TFlagBar"); }
        TClass ClassType() const override { return StaticClass(); }
        using TcxCustomEdit::IsUserChange;
        void InternalSetEditValue(const Variant& value, bool validate) override
        {
            // Counted before the throw, so a refused correction still shows as one attempt.
            ++sets;
            flagged = IsUserChange();
            if (fail) throw Exception("refused");
            TcxProgressBar::InternalSetEditValue(value, validate);
        }
        int sets = 0;
        bool flagged = false;
        bool fail = false;
    };
    // Each row starts from position 80. With limits 60 and 60 there is no range, so 80 stays
    // although it lies above both. A refused correction to 50 also leaves 80.
    struct Case {
        const char* what;
        double min, max;
        bool fail;
        double value;
        int sets;
    } cases[] = {
        {"above the new Max", 0, 50, false, 50, 1},
        {"a failing correction", 0, 50, true, 80, 1},
        {"no range to check", 60, 60, false, 80, 0},
        {"inside the range", 0, 90, false, 80, 0},
    };
    form = NewForm();
    for (const Case& c : cases) {
        auto* bar = CreateObject<TFlagBar>(form);
        bar->SetParent(form);
        bar->SetPosition(80);
        // Setting the starting position may itself go through the override, so the count restarts
        // here.
        bar->sets = 0;
        bar->fail = c.fail;
        try {
            // Both limits change inside one update, so the bar can check the finished range
            // instead of a half-changed one.
            bar->Properties()->BeginUpdate();
            bar->Properties()->SetMin(c.min);
            bar->Properties()->SetMax(c.max);
            bar->Properties()->EndUpdate();
        } catch (const Exception&) {
            // Only the row that asks for a failure may end up here. An exception in any other row
            // fails the test.
            EXPECT_TRUE(c.fail) << c.what;
        }
        EXPECT_EQ(bar->sets, c.sets) << c.what;
        if (c.sets) {
            EXPECT_TRUE(bar->flagged) << c.what << ": raised while the check runs";
        }
        // This also holds after the throw: a flag left up would make later changes by code look
        // like the user's.
        EXPECT_FALSE(bar->IsUserChange()) << c.what << ": lowered afterwards";
        EXPECT_EQ(bar->EditValue().AsDouble(), c.value) << c.what;
        // Lets the bar be destroyed without a further refusal from the override.
        bar->fail = false;
        bar->Free();
    }
}

TEST_F(ProgressBarControlTest, TheWindowShowsTheFillAndTheInvertedText)
{
    form = NewForm();
    TcxProgressBar* bar = NewBar();
    UseFixedFace(bar->Style()->Font());
    bar->Style()->SetColor(cataloguetest::ProgressBarCell::kBackground);
    bar->Properties()->SetShowText(false);
    bar->SetPosition(50);
    form->Show();
    Pump();
    const TcxCustomProgressBarViewInfo* info = bar->GetViewInfo();
    const RECT inner = info->InnerRect;
    // More than 100 columns put at least 50 in the fill, so the loops below cannot pass on an
    // empty or tiny area.
    ASSERT_GT(inner.right - inner.left, 100);
    // Multiplied before dividing, as whole numbers: an inner width of 117 gives 5850 / 100 = 58
    // filled columns, rounded down.
    const int filled = 50 * (inner.right - inner.left) / 100;
    // Every fifth row is enough because the fill is the same in each, but every column is read to
    // find gaps. The first wrong pixel stops the test instead of flooding the log.
    for (int y = inner.top; y < inner.bottom; y += 5) {
        for (int x = inner.left; x < inner.left + filled; ++x) ASSERT_EQ(At(bar, x, y), clNavy) << x << "," << y;
        EXPECT_EQ(At(bar, inner.left + filled, y), cataloguetest::ProgressBarCell::kBackground);
    }
    EXPECT_EQ(info->ProgressBarRect.right, inner.left + filled);

    bar->Properties()->SetShowText(true);
    Pump();
    int inverted = 0, plain = 0;
    for (int y = inner.top; y < inner.bottom; ++y)
        for (int x = inner.left; x < inner.right; ++x) {
            const TColor p = At(bar, x, y);
            // 0x7FFFFF is navy with all bits turned: 0xFFFFFF - 0x800000. Glyph pixels over the
            // fill take this colour, those beside it stay black.
            inverted += p == 0x7FFFFF;
            plain += p == clBlack;
            if (p == 0x7FFFFF) {
                EXPECT_LT(x, inner.left + filled) << "inverted only over the fill";
            }
            if (p == clBlack) {
                EXPECT_GE(x, inner.left + filled) << "the text colour only beside it";
            }
        }
    // Both counts must be well above zero, or the side checks in the loop would pass with no text
    // drawn. Together they show that the text straddles the end of the fill.
    EXPECT_GT(inverted, 10);
    EXPECT_GT(plain, 10);
}

TEST_F(ProgressBarControlTest, ATransparentBarShowsItsParentAndFollowsAMove)
{
    form = NewForm(300, 100);
    PaintStripes();
    TcxProgressBar* bar = NewBar(20, 20);
    bar->Properties()->SetShowText(false);
    bar->Properties()->SetTransparent(true);
    EXPECT_TRUE(bar->IsRefreshOnWindowPosChangedNeeded());
    form->Show();
    Pump();
    // Column 60 of the bar lies at form column 80 (an even stripe).
    EXPECT_EQ(At(bar, 60, 10), kEvenStripe);
    EXPECT_EQ(At(bar, 70, 10), kOddStripe);
    // Only the position changes here, no property. Without a repaint on the move the bar would
    // keep the stripes of its old place.
    bar->SetLeft(30);
    Pump();
    EXPECT_EQ(At(bar, 60, 10), kOddStripe) << "form column 90 after the move";
    EXPECT_EQ(At(bar, 70, 10), kEvenStripe);
}

// Bars on one repository item share its properties: a bar freed first
// leaves nothing of itself in them, and a change of transparency reaches
// every bar still there, both ways.
TEST_F(ProgressBarControlTest, EveryBarOnAnItemFollowsItAndAFreedOneIsForgotten)
{
    form = NewForm(300, 100);
    PaintStripes();
    auto* item = CreateObject<TBarItem>(form);
    auto* shared = static_cast<TcxCustomProgressBarProperties*>(item->Properties());
    shared->SetShowText(false);
    TcxProgressBar* first = NewBar(20, 20);
    // 140 pixels right of the first bar, an even number of stripes, so the same columns of both
    // bars lie on the same colours.
    TcxProgressBar* second = NewBar(160, 20);
    TcxProgressBar* gone = NewBar(20, 60);
    for (TcxProgressBar* bar : {first, second, gone}) bar->SetRepositoryItem(item);
    form->Show();
    Pump();
    // Freed before the shared properties change. Were it still listed there, the next line would
    // notify a dead object.
    gone->Free();
    shared->SetTransparent(true);
    Pump();
    // Column 60 of each bar lies on an even stripe (form columns 80, 220).
    for (TcxProgressBar* bar : {first, second}) {
        EXPECT_EQ(At(bar, 60, 10), kEvenStripe) << bar->Left();
        EXPECT_EQ(At(bar, 70, 10), kOddStripe) << bar->Left();
    }
    shared->SetTransparent(false);
    Pump();
    for (TcxProgressBar* bar : {first, second}) {
        EXPECT_NE(At(bar, 60, 10), kEvenStripe) << bar->Left();
        // Two columns that lie on different stripes must now agree. Differing from the even colour
        // alone would not prove that the bar is opaque.
        EXPECT_EQ(At(bar, 60, 10), At(bar, 70, 10)) << "an opaque bar hides the stripes";
    }
}

}  // namespace
