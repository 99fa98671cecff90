// The button editor as a user drives it on the headless display: its one
// ellipsis button drawn beside the text and clicked, the click key that
// needs a default button, and forms whose stored buttons and button styles
// come back as they were written.
#include "tests/components/editors/editor_form_fixture.h"

#include <string>
#include <vector>

#include "components/editors/cxButtonEdit.h"
#include "components/editors/cxEditViewData.h"
#include "platform/hostlib/core/form_resource.h"

using namespace hostlib;
using namespace visualtest;

namespace {

// A form class of its own, so a written form can be read back into one.
class ButtonForm : public TForm {
public:
    static TClass StaticClass() { return DefineClass<ButtonForm, TForm>("TestButtonEditForm"); }
    TClass ClassType() const override { return StaticClass(); }
};

// Fixture for the button editor. Its tests put an editor on a form, drive it with clicks and keys,
// and read the outcome from `clicked`. The storage tests also write a form to text, free it, and
// read the text into a second form.
struct ButtonEditTest : editortest::EditorFormTest {
    void SetUp() override
    {
        EditorFormTest::SetUp();
        // Read builds a form from text that names these classes, so they are registered before a
        // test runs.
        RegisterClasses({ButtonForm::StaticClass(), TcxButtonEdit::StaticClass(),
                         TcxButtonEditProperties::StaticClass()});
    }
    TcxButtonEdit* NewEdit(TWinControl* parent, const std::string& name)
    {
        // The bounds are given again once auto-sizing is off, so the height of 24 holds whatever
        // automatic sizing made of the first ones.
        auto* edit = Add<TcxButtonEdit>(parent, name, 10, 10, 150, 24);
        edit->Style()->LookAndFeel()->SetKind(lfStandard);
        edit->SetAutoSize(false);
        edit->SetBounds(10, 10, 150, 24);
        Pump();
        return edit;
    }
    // Appends the index of each clicked button to `clicked`, so a test sees how many clicks came,
    // in what order and on which button. The handler holds the fixture's `this`, so it must not
    // fire after the fixture has gone.
    void Watch(TcxButtonEdit* edit)
    {
        edit->Properties()->OnButtonClick = TcxEditButtonClickEvent::FromFunction(
            [this](TObject*, int index) { clicked.push_back(index); });
    }
    // The rectangle is in the editor's client coordinates, which ClickAt and ClientPixel also take
    // here. The index is not checked, so it must be below ButtonCount().
    RECT Button(TcxButtonEdit* edit, int index = 0)
    {
        return edit->ViewInfo()->ButtonsInfo[static_cast<size_t>(index)]->Bounds;
    }
    // Gives the editor the focus first, because keys go to the focused control, and pumps before
    // and after so that both the focus change and the key are handled when it returns.
    void CtrlEnter(TcxButtonEdit* edit)
    {
        edit->SetFocus();
        Pump();
        KeyWith(VK_CONTROL, VK_RETURN);
        Pump();
    }
    // Reads a form text into a fresh form of the test's class.
    ButtonForm* Read(const std::string& text)
    {
        // Created without an owner, so the caller must free the form that is returned.
        auto* read = CreateObject<ButtonForm>(static_cast<TComponent*>(nullptr));
        try {
            ReadFormResource(read, text, "button.form");
        } catch (...) {
            // Nobody else holds the form yet when reading fails, so it is freed here before the
            // exception goes on to the test.
            read->Free();
            throw;
        }
        read->Show();
        Pump();
        return read;
    }

    // Tests compare the whole list, so it has to be cleared between steps, or earlier clicks would
    // count again.
    std::vector<int> clicked;
};

TEST_F(ButtonEditTest, OneEllipsisButtonClickedByMouseAndByTheClickKeyOnlyWhenDefault)
{
    TcxButtonEdit* edit = NewEdit(form, "Browse");
    Watch(edit);
    EXPECT_EQ(edit->Properties()->GetContainerClass(), TcxButtonEdit::StaticClass());
    ASSERT_EQ(edit->ViewInfo()->ButtonCount(), 1);
    EXPECT_EQ(edit->Properties()->Buttons()->Items(0)->Kind(), bkEllipsis);
    EXPECT_TRUE(edit->ActiveProperties()->GetSupportedOperations().Contains(esoHotTrack));

    const RECT b = Button(edit);
    ClickAt(edit, (b.left + b.right) / 2, (b.top + b.bottom) / 2);
    EXPECT_EQ(clicked, std::vector<int>{0});

    // Made at run time: no default button, so the click key does nothing
    // and types nothing.
    clicked.clear();
    // Only the difference matters: beeps from earlier steps are already in this count.
    const unsigned beeps = Screen().BeepCount();
    CtrlEnter(edit);
    EXPECT_TRUE(clicked.empty());
    EXPECT_EQ(edit->Text(), "");
    EXPECT_EQ(Screen().BeepCount(), beeps);

    // The same button and the same key as before; only the default flag differs. As `clicked` was
    // still empty, {0} means exactly one click.
    edit->Properties()->Buttons()->Items(0)->SetDefault(true);
    Pump();
    CtrlEnter(edit);
    EXPECT_EQ(clicked, std::vector<int>{0});
    EXPECT_EQ(edit->Text(), "");
}

// Reads the button's pixels back from the window. Columns with ink are gathered into runs, one for
// each dot, and rows with ink are counted, which together give the number, size, spacing and
// position of the dots.
TEST_F(ButtonEditTest, TheEllipsisShowsAsThreeDotsCentredInTheButton)
{
    TcxButtonEdit* edit = NewEdit(form, "Dots");
    const RECT b = Button(edit);
    ASSERT_GT(b.right - b.left, 8);
    EXPECT_GE(b.right, edit->Width() - 3) << "the button sits at the right";
    // Dots are the button text colour on the face: the runs of columns and
    // the rows that show it.
    const std::uint32_t ink = Rgb(ColorToRGB(clBtnText));
    // Indexed by client x directly, hence b.right entries; those left of b.left stay false.
    std::vector<bool> column(static_cast<size_t>(b.right), false);
    int rows = 0;
    for (int y = b.top; y < b.bottom; ++y) {
        bool any = false;
        for (int x = b.left; x < b.right; ++x)
            if (Screen().ClientPixel(edit->Handle(), x, y) == ink)
                any = column[static_cast<size_t>(x)] = true;
        // A row counts once however many dots cross it. A total of two therefore also shows that
        // the three dots stand level.
        rows += any ? 1 : 0;
    }
    std::vector<std::pair<int, int>> runs;  // first column, width
    for (int x = b.left; x < b.right; ++x) {
        if (!column[static_cast<size_t>(x)])
            continue;
        // A column extends the last run when it comes right after it, and otherwise starts a new
        // one. Inked columns 5, 6, 9, 10, 13 and 14 give (5,2), (9,2) and (13,2).
        if (!runs.empty() && runs.back().first + runs.back().second == x)
            ++runs.back().second;
        else
            runs.emplace_back(x, 1);
    }
    // Three dots of two by two pixels, two apart.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(rows, 2);
    for (size_t i = 0; i < runs.size(); ++i)
        EXPECT_EQ(runs[i].second, 2);
    // Measured from start to start: two pixels of dot and two of gap make 4.
    EXPECT_EQ(runs[1].first - runs[0].first, 4);
    EXPECT_EQ(runs[2].first - runs[1].first, 4);
    // Both margins leave out the dots themselves; the 2 is the last dot's width. One pixel of
    // difference is allowed for odd remainders: the dots span 10 pixels, so a button 17 wide
    // leaves 7, split as 3 and 4.
    const int left = runs.front().first - b.left, right = b.right - (runs.back().first + 2);
    EXPECT_LE(std::abs(left - right), 1) << "centred: " << left << " left, " << right << " right";
}

TEST_F(ButtonEditTest, AFormsStoredButtonsReplaceTheDefaultOne)
{
    // `kinds` lists the buttons to store, in order, and `defaultIndex` is the one made default, or
    // -1 for none.
    struct Case {
        const char* what;
        std::vector<TcxEditButtonKind> kinds;
        int defaultIndex;
    };
    // The empty list matters as much as the others: a fresh editor has its own ellipsis button,
    // which must not survive when the form stored no buttons.
    const Case cases[] = {
        {"two buttons", {bkText, bkGlyph}, -1},
        {"all deleted", {}, -1},
        {"a default button", {bkEllipsis, bkText}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* source = CreateObject<ButtonForm>(static_cast<TComponent*>(nullptr));
        source->SetName("Source");
        TcxButtonEdit* edit = NewEdit(source, "Pick");
        TcxEditButtons* buttons = edit->Properties()->Buttons();
        // Removes the editor's own ellipsis, so that only the buttons of the case are written.
        buttons->Clear();
        for (size_t i = 0; i < c.kinds.size(); ++i) {
            auto* button = static_cast<TcxEditButton*>(buttons->Add());
            button->SetKind(c.kinds[i]);
            button->SetCaption("B" + std::to_string(i));
            button->SetDefault(static_cast<int>(i) == c.defaultIndex);
        }
        const std::string text = WriteFormResource(source);
        // The source goes before the text is read, so the copy can come from the text alone.
        source->Free();

        ButtonForm* read = Read(text);
        auto* copy = As<TcxButtonEdit>(read->FindComponent("Pick"));
        ASSERT_NE(copy, nullptr) << text;
        TcxEditButtons* readButtons = copy->Properties()->Buttons();
        ASSERT_EQ(readButtons->Count(), static_cast<int>(c.kinds.size())) << text;
        for (size_t i = 0; i < c.kinds.size(); ++i) {
            EXPECT_EQ(readButtons->Items(static_cast<int>(i))->Kind(), c.kinds[i]);
            EXPECT_EQ(readButtons->Items(static_cast<int>(i))->Caption(), "B" + std::to_string(i));
        }
        EXPECT_EQ(copy->ViewInfo()->ButtonCount(), static_cast<int>(c.kinds.size()));
        // Clicking through the key shows that the default flag was read back, and on the right
        // button: the last case expects index 1, not 0.
        if (c.defaultIndex >= 0) {
            Watch(copy);
            CtrlEnter(copy);
            EXPECT_EQ(clicked, std::vector<int>{c.defaultIndex});
            clicked.clear();
        }
        read->Free();
    }
}

TEST_F(ButtonEditTest, ItsButtonStyleIsStoredButNotThePopupBorder)
{
    auto* source = CreateObject<ButtonForm>(static_cast<TComponent*>(nullptr));
    source->SetName("Source");
    TcxButtonEdit* edit = NewEdit(source, "Styled");
    // All three values are set on the style, so the missing popup border in the text below cannot
    // come from its never having been set.
    edit->Style()->SetButtonStyle(btsFlat);
    edit->Style()->SetButtonTransparency(ebtHideInactive);
    edit->Style()->SetPopupBorderStyle(epbsFrame3D);
    const std::string text = WriteFormResource(source);
    source->Free();
    // The text is checked for names and values, and the copy further down for what reading makes
    // of them, so writing and reading are tested apart.
    EXPECT_NE(text.find("Style.ButtonStyle = btsFlat"), std::string::npos) << text;
    EXPECT_NE(text.find("Style.ButtonTransparency = ebtHideInactive"), std::string::npos) << text;
    EXPECT_EQ(text.find("PopupBorderStyle"), std::string::npos) << text;

    ButtonForm* read = Read(text);
    auto* copy = As<TcxButtonEdit>(read->FindComponent("Styled"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Style()->ButtonStyle(), btsFlat);
    EXPECT_EQ(copy->Style()->ButtonTransparency(), ebtHideInactive);
    read->Free();
}

}  // namespace
