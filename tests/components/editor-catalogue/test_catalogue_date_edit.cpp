// The date editor: defaults that follow the kind, what values show as
// focused and unfocused, what typed text becomes (saved time, errors,
// bounds, clearing), typing into a masked time, and the drop-down calendar
// as a user opens, reads and closes it.
#include "tests/components/editors/editor_form_fixture.h"

#include <functional>
#include <string>

#include "components/editor-catalogue/cxDateEdit.h"
#include "components/editors/cxDateUtils.h"
#include "components/editors/cxEditConsts.h"
#include "components/editors/cxFormats.h"
#include "components/foundation/cxLookAndFeels.h"
#include "platform/hostlib/core/exceptions.h"
#include "platform/hostlib/core/form_resource.h"
#include "platform/hostlib/core/format.h"
#include "platform/windows/winuser.h"
#include "tests/components/editors/fixed_locale.h"

using namespace hostlib;

namespace {

// Tests the date editor at three levels: its properties' conversions called directly, keys and
// clicks sent through a simulated screen, and pixels read back from the open calendar. The fixture
// pins what the results depend on, namely locale, clock and work area, before it creates the
// editor, and undoes this after freeing the form. Shown converts a value without touching the
// editor's text, while Enter and Open focus the editor first and act as a user would. Tests that
// switch locale or editor do so by replacing the fixture's own members, so the helpers and the
// teardown keep working.
const TDateTime kToday = EncodeDate(2004, 3, 17);
// A TDateTime counts days, with the time of day as the fraction, so date and time are simply
// added: 10:30 is 0.4375 of a day.
const TDateTime kNow = kToday + EncodeTime(10, 30, 0, 0);

// Dates as yyyy-mm-dd, 12-hour times, weeks from Monday.
TFormatSettings LocaleA()
{
    TFormatSettings settings = FixedEnglishLocale();
    settings.ShortDateFormat = "yyyy-MM-dd";
    settings.DateSeparator = '-';
    // Zero makes Monday the first column here; the calendar test relies on it when it looks for a
    // Wednesday in column 2.
    settings.FirstDayOfWeek = 0;
    return settings;
}

struct DateEditTest : editortest::EditorFormTest {
    // The locale member is already in force when this runs. The format controller is told of it,
    // and the clock is fixed, before the editor exists, so the editor starts out with both.
    void SetUp() override
    {
        EditorFormTest::SetUp();
        // Emptied before FormatChanged is called, so that this hook cannot replace the test's
        // settings with others. The previous hook is already kept in savedUpdate.
        cxFormatSettingsUpdate().Reload = [] {};
        cxFormatController()->FormatChanged();
        // NowFunc gives access to the stored function itself, so the old one has to be copied
        // before the next line overwrites it.
        savedNow = cxDateUtils::NowFunc();
        cxDateUtils::NowFunc() = [] { return kNow; };
        // A known work area with plenty of room under the editor lets the drop-down open below it.
        Screen().SetWorkArea(RECT{0, 0, 1000, 800});
        edit = NewEdit();
    }
    // The form goes first, while the clock and locale its editors worked with are still there. The
    // hook and the locale are put back before the last FormatChanged, so the controller ends up in
    // step with the restored settings and not with the test's.
    void TearDown() override
    {
        form->Free();
        // Cleared so that nothing run later in the teardown sees a pointer to the freed form.
        form = nullptr;
        cxDateUtils::NowFunc() = savedNow;
        Screen().SetWorkArea(RECT{});
        cxFormatSettingsUpdate() = savedUpdate;
        locale.reset();
        cxFormatController()->FormatChanged();
        EditorFormTest::TearDown();
    }
    TcxDateEdit* NewEdit()
    {
        ++count;
        auto* e = Add<TcxDateEdit>(form, "Date" + std::to_string(count), 10, 10 + 40 * (count - 1), 180, 24);
        e->Style()->Font()->SetName(quelvo::gfx::kFixedTestFace);
        Pump();
        return e;
    }
    void Focus(TWinControl* c)
    {
        c->SetFocus();
        Pump();
    }
    // Asks the properties of whatever edit points to at the time, and returns the text they would
    // show; the editor's own value and text are not involved.
    std::string Shown(const Variant& value, bool focused)
    {
        Variant shown;
        edit->Properties()->PrepareDisplayValue(value, shown, focused);
        return VarToStr(shown);
    }
    // Types a free text over the whole text and confirms it with Enter.
    void Enter(const std::string& text)
    {
        Focus(edit);
        edit->SelectAll();
        // Typing an empty string would send no key and leave the selected text in place, so
        // clearing needs a real Delete.
        if (text.empty())
            Key(VK_DELETE);
        else
            Screen().TypeText(text);
        Key(VK_RETURN);
        Pump();
    }
    void Open()
    {
        Focus(edit);
        edit->DropDown();
        Pump();
        ASSERT_TRUE(edit->DroppedDown());
    }

    // Optional, so that a test can put another locale in its place and the teardown can end it at
    // a chosen moment, before the fixture itself is destroyed.
    std::optional<ScopedFormatSettings> locale{std::in_place, LocaleA()};
    // Copied while the fixture is constructed, which is before SetUp empties the Reload hook.
    TcxFormatSettingsUpdate savedUpdate = cxFormatSettingsUpdate();
    std::function<TDateTime()> savedNow;
    TcxDateEdit* edit = nullptr;
    int count = 0;
};

// Input kind and buttons come from the kind until they are assigned. The test changes the kind
// before and after assigning them, then checks that the assigned state can be copied and dropped.
TEST_F(DateEditTest, DefaultsFollowTheKindUntilAssigned)
{
    auto* p = edit->Properties();
    EXPECT_EQ(p->InputKind(), ikRegExpr);
    EXPECT_EQ(p->DateButtons(), (TDateButtons{btnClear, btnToday}));
    EXPECT_EQ(p->MaskKind(), emkRegExprEx);
    // Nothing is assigned yet, so this one call changes the input kind, the buttons and the mask
    // together.
    p->SetKind(ckDateTime);
    EXPECT_EQ(p->InputKind(), ikMask);
    EXPECT_EQ(p->DateButtons(), (TDateButtons{btnClear, btnNow}));
    EXPECT_EQ(p->MaskKind(), emkStandard);
    EXPECT_EQ(p->EditMask(), cxFormatController()->StandardDateTimeEditMask());
    // From here both properties hold their own values, and going back to ckDate must leave them
    // alone.
    p->SetInputKind(ikStandard);
    p->SetDateButtons(TDateButtons{btnToday});
    p->SetKind(ckDate);
    EXPECT_EQ(p->InputKind(), ikStandard) << "assigned: the kind no longer decides";
    EXPECT_EQ(p->DateButtons(), TDateButtons{btnToday});
    EXPECT_FALSE(p->IsMasked());

    auto copy = MakeObject<TcxDateEditProperties>(nullptr);
    // Assign has to carry over the mark that the value was assigned, not only the value; otherwise
    // the copy would fall back to its kind's default.
    copy->Assign(p);
    EXPECT_EQ(copy->InputKind(), ikStandard);
    EXPECT_TRUE(copy->IsInputKindStored());
    // Drops the assigned marks. The kind is ckDate again by now, so the input kind returns to
    // ikRegExpr.
    p->AssignedValues()->RestoreDefaults();
    EXPECT_EQ(p->InputKind(), ikRegExpr);
}

TEST_F(DateEditTest, ValuesShowByFocusKindAndShowTime)
{
    auto* p = edit->Properties();
    // Free text, so the focused case is formatted as plain text and not through a mask. Being
    // assigned, it also survives the kind changes in the loop.
    p->SetInputKind(ikStandard);
    const TDateTime afternoon = EncodeDate(2004, 5, 17) + EncodeTime(14, 30, 0, 0);
    struct Case {
        const char* name;
        TcxCalendarKind kind;
        bool showTime;
        Variant value;
        bool focused;
        const char* shown;
    };
    // The time part is left out at exactly midnight, even for the date and time kind, and for any
    // time when ShowTime is off. A date 400 days past 9999-12-31 shows as empty text and raises no
    // error.
    const Case cases[] = {
        {"unfocused with time", ckDate, true, Variant::FromDate(afternoon), false, "2004-05-17 2:30:00 PM"},
        {"unfocused midnight", ckDate, true, Variant::FromDate(EncodeDate(2004, 5, 17)), false, "2004-05-17"},
        {"unfocused ShowTime off", ckDate, false, Variant::FromDate(afternoon), false, "2004-05-17"},
        {"focused free text keeps the time", ckDate, true, Variant::FromDate(afternoon), true,
         "2004-05-17 2:30:00 PM"},
        {"Null", ckDate, true, Variant::Null(), false, ""},
        {"a string value", ckDate, true, Variant("2004-05-17"), false, "2004-05-17"},
        {"beyond the year 9999", ckDate, true, Variant::FromDate(EncodeDate(9999, 12, 31) + 400), false, ""},
        {"date and time kind", ckDateTime, true, Variant::FromDate(EncodeDate(2004, 5, 17)), false, "2004-05-17"},
    };
    for (const Case& c : cases) {
        p->SetKind(c.kind);
        p->SetShowTime(c.showTime);
        EXPECT_EQ(Shown(c.value, c.focused), c.shown) << c.name;
    }
    // Unlike Null, a value that cannot be read as a date raises an error: neither a boolean nor
    // arbitrary text may pass as blank.
    for (const Variant& bad : {Variant(true), Variant("not a date")}) {
        try {
            Shown(bad, false);
            ADD_FAILURE() << "no error for " << VarToStr(bad);
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), "Could not convert to date");
        }
    }
}

TEST_F(DateEditTest, AFocusedMaskedDateAndTimeShowsNoValueAsTheZeroTime)
{
    auto* p = edit->Properties();
    p->SetKind(ckDateTime);
    // Zero formatted this way gives the full length of a masked date and time, 22 characters in
    // this locale: 10 for the date, a space and 11 for the time.
    const std::string zero = FormatDateTime(cxFormatController()->MaskedDateTimeEditFormat(), 0);
    const std::string shown = Shown(Variant::Null(), true);
    // Must hold before the substr calls, whose start is counted back from the end: a text shorter
    // than 11 characters would make that unsigned subtraction wrap.
    ASSERT_EQ(shown.size(), zero.size());
    EXPECT_EQ(shown.substr(shown.size() - 11), "12:00:00 AM");
    EXPECT_EQ(shown.substr(0, 10), "    -  -  ") << "the date part stays empty";
    EXPECT_EQ(Shown(Variant::FromDate(kNow), true), "2004-03-17 10:30:00 AM");
}

// An emptied time shows its digits as 0, so a date typed over a cleared
// editor is a whole date and time at once; the date keeps its own blank,
// and a cleared text is still no value.
TEST_F(DateEditTest, AClearedMaskedTimeShowsZeroes)
{
    auto* p = edit->Properties();
    p->SetKind(ckDateTime);
    edit->SetEditValue(Variant::FromDate(EncodeDate(2004, 5, 17) + EncodeTime(10, 15, 0, 0)));
    Focus(edit);
    // Offset 14 is the tens digit of the minutes in "2004-05-17 10:15:00 AM". Deleting it leaves 0
    // in its place, and the digits after it do not move up.
    edit->SetSelection(14, 1);
    Key(VK_DELETE);
    Pump();
    EXPECT_EQ(edit->Text(), "2004-05-17 10:05:00 AM") << "a deleted minute digit";
    edit->SelectAll();
    Key(VK_DELETE);
    Pump();
    // Only the digits of the time turn to 0; the date and the AM/PM designator are blank.
    EXPECT_EQ(edit->Text(), "    -  -   00:00:00   ");
    Key(VK_RETURN);
    Pump();
    EXPECT_TRUE(edit->EditValue().IsNull()) << "cleared, not 1899-12-30";
    // Home puts the caret at the start, and the eight digits then fill year, month and day,
    // stepping over the separators. The zero time left by the clearing completes the value.
    Key(VK_HOME);
    Screen().TypeText("20040317");
    Pump();
    EXPECT_EQ(edit->Text(), "2004-03-17 00:00:00   ");
    Key(VK_RETURN);
    Pump();
    ASSERT_FALSE(edit->EditValue().IsNull()) << edit->Text();
    // Midnight adds no fraction to the day number, so the values can be compared exactly.
    EXPECT_EQ(edit->EditValue().AsDouble(), EncodeDate(2004, 3, 17));
    // Confirming formats the value again, which turns 00:00:00 with a blank designator into
    // 12:00:00 AM.
    EXPECT_EQ(edit->Text(), "2004-03-17 12:00:00 AM");

    p->SetKind(ckDate);
    p->SetInputKind(ikMask);
    edit->SelectAll();
    Key(VK_DELETE);
    Pump();
    EXPECT_EQ(edit->Text(), "    -  -  ") << "a date alone keeps the mask's blank";
}

TEST_F(DateEditTest, TypedDatesKeepTheSavedTimeAndClearingGivesNoValue)
{
    auto* p = edit->Properties();
    p->SetInputKind(ikStandard);
    const TDateTime june = EncodeDate(2004, 6, 1);
    struct Case {
        bool saveTime;
        TDateTime expected;
    };
    // The typed text has no time. With SaveTime on, the 14:30 of the earlier value is added to
    // June 1; with it off, the result is June 1 at midnight.
    for (const Case& c : {Case{true, june + EncodeTime(14, 30, 0, 0)}, Case{false, june}}) {
        p->SetSaveTime(c.saveTime);
        edit->SetEditValue(Variant::FromDate(EncodeDate(2004, 5, 17) + EncodeTime(14, 30, 0, 0)));
        Enter("2004-06-01");
        // The sum of date and time is a rounded fraction, hence a tolerance; 1e-9 of a day is
        // about 0.09 milliseconds.
        EXPECT_NEAR(edit->EditValue().AsDouble(), c.expected, 1e-9) << "SaveTime " << c.saveTime;
    }
    p->SetSaveTime(true);
    edit->SetEditValue(Variant::FromDate(EncodeDate(2004, 5, 17) + EncodeTime(14, 30, 0, 0)));
    // Clearing must win over the saved time. Were 14:30 added to an empty date, the result would
    // be a time on day zero instead of null, so the saved time is reset to 0 as well.
    Enter("");
    EXPECT_TRUE(edit->EditValue().IsNull()) << "not 1899-12-30 with the saved time";
    EXPECT_EQ(edit->SavedTime(), 0);
    EXPECT_EQ(edit->Date(), cxCalendarNullDate);
}

TEST_F(DateEditTest, UnreadableTextFollowsDateOnError)
{
    auto* p = edit->Properties();
    p->SetInputKind(ikStandard);
    struct Case {
        TDateOnError onError;
        TcxCalendarKind kind;
        bool error;
        const char* shown;
    };
    // Only deNoChange reports an error. deToday replaces the text with the fixed clock's date,
    // adding 10:30 only for the date and time kind, and deNull gives empty text.
    const Case cases[] = {
        {deNoChange, ckDate, true, ""},  // the editor's own text stays
        {deToday, ckDate, false, "2004-03-17"},
        {deToday, ckDateTime, false, "2004-03-17 10:30:00 AM"},
        {deNull, ckDate, false, ""},
    };
    Focus(edit);
    for (const Case& c : cases) {
        p->SetDateOnError(c.onError);
        p->SetKind(c.kind);
        p->SetInputKind(ikStandard);
        // Empties the editor before each case, so the editor's own text that deNoChange puts back
        // is "".
        edit->SetEditValue(Variant::Null());
        // Passed in as the typed text and read afterwards as the text to show, so every case needs
        // a fresh one.
        Variant display(std::string("garbage"));
        std::string errorText;
        bool error = false;
        p->ValidateDisplayValue(display, errorText, error, edit);
        EXPECT_EQ(error, c.error) << c.onError;
        EXPECT_EQ(VarToStr(display), c.shown) << c.onError;
        if (c.error) {
            EXPECT_EQ(errorText, "Invalid Date");
        }
    }
}

TEST_F(DateEditTest, DatesOutsideMinAndMaxAreRefused)
{
    auto* p = edit->Properties();
    p->SetInputKind(ikStandard);
    p->SetMinDate(EncodeDate(2004, 1, 1));
    p->SetMaxDate(EncodeDate(2004, 12, 31));
    struct Case {
        const char* text;
        bool error;
    };
    // The refused dates lie one day before the minimum and one day after the maximum. They are
    // readable dates, so the message is the one for bounds, not the one for an invalid date.
    for (const Case& c : {Case{"2003-12-31", true}, Case{"2005-01-01", true}, Case{"2004-06-01", false}}) {
        Variant display(std::string(c.text));
        std::string errorText;
        bool error = false;
        p->ValidateDisplayValue(display, errorText, error, edit);
        EXPECT_EQ(error, c.error) << c.text;
        if (c.error) {
            EXPECT_EQ(errorText, "Value out of bounds") << c.text;
        }
    }
}

TEST_F(DateEditTest, TheMaskFollowsALocaleChange)
{
    auto* p = edit->Properties();
    p->SetInputKind(ikMask);
    // A copy of the mask text, kept for comparison after the locale has changed.
    const std::string before = p->EditMask();
    TFormatSettings dotted = LocaleA();
    dotted.ShortDateFormat = "dd.MM.yyyy";
    dotted.DateSeparator = '.';
    // Emplace destroys the old scope before it constructs the new one, so the two never overlap,
    // and the reset in TearDown ends this one in the same way.
    locale.emplace(dotted);
    // The controller has to be told of the new settings; after that an editor that already exists
    // gives the new mask without being touched.
    cxFormatController()->FormatChanged();
    EXPECT_NE(p->EditMask(), before);
    EXPECT_EQ(p->EditMask(), cxFormatController()->StandardDateEditMask());
    edit->SetEditValue(Variant::FromDate(EncodeDate(2004, 5, 17)));
    EXPECT_EQ(Shown(edit->EditValue(), false), "17.05.2004");
}

TEST_F(DateEditTest, HoursAndDesignatorTypedIntoAMaskedTime)
{
    auto* p = edit->Properties();
    p->SetKind(ckDateTime);
    Focus(edit);
    edit->SetEditValue(Variant::FromDate(EncodeDate(2004, 3, 17) + EncodeTime(10, 15, 0, 0)));
    Pump();
    const std::string start = edit->Text();
    ASSERT_EQ(start, "2004-03-17 10:15:00 AM");
    struct Case {
        const char* name;
        int caret;
        const char* typed;
        const char* shown;
    };
    // Offset 11 is the first hour digit and 20 the A of AM. A 5 cannot start a 12-hour hour, so it
    // becomes 05. For "27" the 2 is taken as 02, and since 27 is no hour the 7 replaces it, giving
    // 07.
    const Case cases[] = {
        {"0 over 10 moves the 1 on", 11, "0", "2004-03-17 01:15:00 AM"},
        {"5 as the first hour digit", 11, "5", "2004-03-17 05:15:00 AM"},
        {"7 after 2 in the hour", 11, "27", "2004-03-17 07:15:00 AM"},
        {"p writes PM", 20, "p", "2004-03-17 10:15:00 PM"},
        {"x is refused", 20, "x", "2004-03-17 10:15:00 AM"},
    };
    for (const Case& c : cases) {
        // Each case starts again from 10:15 AM, because the one before it has changed the text.
        edit->SetEditValue(Variant::FromDate(EncodeDate(2004, 3, 17) + EncodeTime(10, 15, 0, 0)));
        Pump();
        // One selected character is what the first typed key acts on.
        edit->SetSelection(c.caret, 1);
        Screen().TypeText(c.typed);
        Pump();
        EXPECT_EQ(edit->Text(), c.shown) << c.name;
    }
}

TEST_F(DateEditTest, TheCalendarOpensOnTodayBelowTheEditor)
{
    Open();
    TcxPopupCalendar* calendar = edit->Calendar();
    // The editor has no value at this point, so the day comes from the fixed clock.
    EXPECT_EQ(calendar->SelectDate(), kToday) << "an empty editor opens on today";
    EXPECT_EQ(calendar->FirstDate(), EncodeDate(2004, 3, 1));
    const RECT popup = edit->PopupWindow()->BoundsRect();
    const POINT editorBottom = edit->ClientToScreen(POINT{0, edit->Height()});
    // One pixel of overlap with the editor's bottom edge is allowed.
    EXPECT_GE(popup.top, editorBottom.y - 1) << "below the editor";

    // What the user sees: today outlined in maroon and selected.
    const RECT cell = calendar->CellRect(3, 2);  // 2004-03-17: a Wednesday, weeks from Monday
    // March 1, 2004 is a Monday, and the grid still starts a week earlier: row 0 is February 23 to
    // 29, so March 15 to 21 is row 3 and Wednesday is column 2. Checked first, since the pixel
    // tests below mean nothing on another cell.
    ASSERT_EQ(calendar->PosToDateTime(POINT{cell.left + 1, cell.top + 1}), kToday);
    const POINT corner = calendar->ClientToScreen(POINT{cell.left, cell.top});
    const std::uint32_t maroon = 0x800000;
    EXPECT_EQ(Screen().ScreenPixel(corner.x, corner.y), maroon);
    // The last column of the cell, two pixels down, shows that the outline runs down the right
    // side too.
    EXPECT_EQ(Screen().ScreenPixel(corner.x + (cell.right - cell.left) - 1, corner.y + 2), maroon);
    EXPECT_EQ(Screen().ScreenPixel(corner.x + 1, corner.y + 1), Rgb(ColorToRGB(clHighlight)));
    // The cell one row lower, March 24, is neither today nor selected, so it must show the
    // calendar's plain background.
    const RECT other = calendar->CellRect(4, 2);
    const POINT otherCorner = calendar->ClientToScreen(POINT{other.left + 1, other.top + 1});
    EXPECT_EQ(Screen().ScreenPixel(otherCorner.x, otherCorner.y), Rgb(ColorToRGB(calendar->Color())));
}

// The drop-down's time editor takes the editor's look and feel: changing
// it while the calendar is open repaints it in the new kind.
TEST_F(DateEditTest, TheCalendarsTimeEditorFollowsTheEditorsLookAndFeel)
{
    edit->Properties()->SetKind(ckDateTime);
    // With native style off the frame is drawn in the chosen kind's own system colours, which the
    // pixel checks name.
    edit->Style()->LookAndFeel()->SetNativeStyle(false);
    edit->Style()->LookAndFeel()->SetKind(lfStandard);
    Open();
    TcxPopupCalendar* calendar = edit->Calendar();
    TcxButton* now = calendar->NowButton();
    ASSERT_TRUE(now->Visible());
    TcxTimeEdit* time = calendar->TimeEdit();
    // Reads a pixel on the diagonal from the time editor's top left corner: inset 0 is the
    // outermost line, 1 the next one in.
    auto frame = [&](int inset) {
        const POINT p = time->ClientToScreen(POINT{inset, inset});
        return Screen().ScreenPixel(p.x, p.y);
    };
    EXPECT_EQ(frame(1), Rgb(ColorToRGB(cl3DDkShadow))) << "the time editor's sunken frame";
    edit->Style()->LookAndFeel()->SetKind(lfUltraFlat);
    Pump();
    // Both checks are needed: the shadow colour at inset 1 but not at 0 shows a single line, not a
    // thicker frame.
    EXPECT_NE(frame(0), Rgb(ColorToRGB(clBtnShadow)));
    EXPECT_EQ(frame(1), Rgb(ColorToRGB(clBtnShadow))) << "one flat line";
}

// The calendar's buttons are painted in the editor's look and feel, whether
// it is set on the editor or comes from the program's root, and repaint
// while the calendar is open: each kind shows its own frame.
TEST_F(DateEditTest, TheCalendarsButtonsAreFramedInTheEditorsLookAndFeel)
{
    // The colours belong to three points of the button: the top left pixel, the one diagonally
    // inside it, and the bottom right pixel. viaRoot tells where the kind is set.
    struct Case {
        TcxLookAndFeelKind kind;
        bool viaRoot;
        TColor corner, inner, farCorner;
    };
    // Neighbouring cases differ in at least one colour, so a button that was not repainted would
    // fail. The root cases repeat kinds that have already passed on the editor, with the same
    // colours expected.
    const Case cases[] = {
        {lfStandard, false, clBtnHighlight, cl3DLight, cl3DDkShadow},
        {lfUltraFlat, false, clBtnText, clBtnFace, clBtnText},
        {lfFlat, false, clBtnHighlight, clBtnFace, clBtnShadow},
        {lfStandard, true, clBtnHighlight, cl3DLight, cl3DDkShadow},
        {lfUltraFlat, true, clBtnText, clBtnFace, clBtnText},
    };
    RootLookAndFeel()->SetNativeStyle(false);
    Open();
    TcxButton* today = edit->Calendar()->TodayButton();
    ASSERT_TRUE(today->Visible());
    // Goes through the button pointer taken at the first opening, and is used again after the
    // calendar was closed and reopened, so the calendar has to keep its buttons between openings.
    auto pixel = [&](int x, int y) {
        const POINT p = today->ClientToScreen(POINT{x, y});
        return Screen().ScreenPixel(p.x, p.y);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << (c.viaRoot ? " from the root" : " on the editor"));
        if (c.viaRoot) {
            // Drops the kind set on the editor by earlier cases; as long as it has its own, the
            // root's would not show.
            edit->Style()->LookAndFeel()->Reset();
            RootLookAndFeel()->SetKind(c.kind);
        } else {
            edit->Style()->LookAndFeel()->SetKind(c.kind);
        }
        Pump();
        EXPECT_EQ(pixel(0, 0), Rgb(ColorToRGB(c.corner)));
        EXPECT_EQ(pixel(1, 1), Rgb(ColorToRGB(c.inner)));
        EXPECT_EQ(pixel(today->Width() - 1, today->Height() - 1), Rgb(ColorToRGB(c.farCorner)));
    }
    edit->CloseUp(false);
    Pump();
    // The root is still at lfUltraFlat, whose inner pixel is clBtnFace, so cl3DLight at the
    // reopening can only come from the kind set here on the editor.
    edit->Style()->LookAndFeel()->SetKind(lfStandard);
    Open();
    EXPECT_EQ(pixel(1, 1), Rgb(ColorToRGB(cl3DLight))) << "a kind set while closed shows at the next opening";
}

TEST_F(DateEditTest, KeysInTheOpenCalendarTakeOrKeepTheValue)
{
    const TDateTime start = EncodeDate(2004, 5, 17);
    struct Case {
        const char* name;
        WORD key;
        bool postOnTab;
        TDateTime expected;
    };
    // Right moves the calendar to May 18 in each case. What differs is whether the closing key
    // hands that day to the editor; for Tab, PostPopupValueOnTab decides.
    const Case cases[] = {
        {"Escape keeps", VK_ESCAPE, false, start},
        {"Enter takes", VK_RETURN, false, start + 1},
        {"Tab keeps by default", VK_TAB, false, start},
        {"Tab takes when asked", VK_TAB, true, start + 1},
    };
    for (const Case& c : cases) {
        edit->Properties()->SetPostPopupValueOnTab(c.postOnTab);
        // Puts May 17 back, since the cases that take the value leave the editor on May 18.
        edit->SetEditValue(Variant::FromDate(start));
        Open();
        Key(VK_RIGHT);
        EXPECT_EQ(edit->Calendar()->SelectDate(), start + 1) << c.name;
        Key(c.key);
        Pump();
        EXPECT_FALSE(edit->DroppedDown()) << c.name;
        EXPECT_EQ(edit->Date(), c.expected) << c.name;
    }
}

// The focus sits on a control inside the drop-down, not on the calendar, and the closing keys must
// work all the same, without changing the value.
TEST_F(DateEditTest, CloseKeysReachTheCalendarFromItsTimeEditorAndButtons)
{
    edit->Properties()->SetKind(ckDateTime);
    const TDateTime start = EncodeDate(2004, 5, 17) + EncodeTime(9, 0, 0, 0);
    struct Case {
        const char* name;
        int modifier;  // 0: none
        WORD key;
        bool closes;
    };
    const Case cases[] = {
        {"Escape", 0, VK_ESCAPE, true},
        {"Alt+Down", VK_MENU, VK_DOWN, true},
        {"F4", 0, VK_F4, true},
        {"Down alone stays", 0, VK_DOWN, false},
    };
    for (const Case& c : cases) {
        edit->SetEditValue(Variant::FromDate(start));
        Open();
        // KeyPreview lets the popup window see a key before its focused child does, which is how
        // closing keys get past the time editor.
        ASSERT_TRUE(edit->PopupWindow()->KeyPreview());
        Focus(edit->Calendar()->TimeEdit());
        if (c.modifier)
            KeyWith(c.modifier, c.key);
        else
            Key(c.key);
        Pump();
        EXPECT_EQ(edit->DroppedDown(), !c.closes) << c.name;
        EXPECT_NEAR(edit->Date(), start, 1e-9) << c.name << ": the value stays";
        // Down alone leaves the calendar open, so it is closed here without taking a value, and
        // the next case starts from a closed one.
        if (edit->DroppedDown()) {
            edit->CloseUp(false);
            Pump();
        }
    }
}

TEST_F(DateEditTest, AClickOnADayMakesItTheValue)
{
    edit->SetEditValue(Variant::FromDate(EncodeDate(2004, 5, 17) + EncodeTime(14, 30, 0, 0)));
    Open();
    TcxPopupCalendar* calendar = edit->Calendar();
    const TDateTime target = EncodeDate(2004, 5, 20);
    POINT at{};
    // Searches all 42 cells for the one that stands for May 20, so the test does not depend on how
    // the month is laid out. The point lies two pixels inside the cell, clear of its edge.
    for (int r = 0; r < 6; ++r)
        for (int col = 0; col < 7; ++col) {
            const RECT cell = calendar->CellRect(r, col);
            if (calendar->PosToDateTime(POINT{cell.left + 2, cell.top + 2}) == target)
                at = calendar->ClientToScreen(POINT{cell.left + 2, cell.top + 2});
        }
    Screen().Click(at);
    Pump();
    EXPECT_FALSE(edit->DroppedDown());
    // A click on a day supplies only the date; 14:30 comes from the value the editor had before.
    EXPECT_NEAR(edit->Date(), target + EncodeTime(14, 30, 0, 0), 1e-9) << "the day, with the saved time";
}

// Buttons are written only when set, and a loaded editor's calendar shows
// the ones it was given.
TEST_F(DateEditTest, AssignedDateButtonsRoundTripThroughAFormResource)
{
    edit->Properties()->SetDateButtons(TDateButtons{btnClear});
    // Never given buttons, so it shows that an unassigned property is neither written nor marked
    // as assigned after loading.
    TcxDateEdit* plain = NewEdit();
    const std::string text = WriteFormResource(form);
    EXPECT_NE(text.find("DateButtons = [btnClear]"), std::string::npos) << text;
    // The first and the last occurrence coincide, so the property is written exactly once for the
    // two editors on the form.
    EXPECT_EQ(text.find("DateButtons"), text.rfind("DateButtons")) << "the other editor keeps its kind's:\n" << text;

    // The loader creates objects from the class names in the text, so both classes are registered
    // before it runs.
    RegisterClasses({TForm::StaticClass(), TcxDateEdit::StaticClass()});
    ObjectPtr<TComponent> loaded(CreateFromFormResource(text, "date.form", nullptr));
    auto* copy = As<TcxDateEdit>(loaded->FindComponent(edit->Name()));
    auto* plainCopy = As<TcxDateEdit>(loaded->FindComponent(plain->Name()));
    ASSERT_NE(copy, nullptr) << text;
    ASSERT_NE(plainCopy, nullptr) << text;
    EXPECT_EQ(copy->Properties()->DateButtons(), TDateButtons{btnClear});
    EXPECT_TRUE(copy->Properties()->IsDateButtonsStored());
    EXPECT_FALSE(plainCopy->Properties()->IsDateButtonsStored());
    // The loaded editor without assigned buttons still takes them from its kind, so switching the
    // kind brings in btnNow.
    plainCopy->Properties()->SetKind(ckDateTime);
    EXPECT_EQ(plainCopy->Properties()->DateButtons(), (TDateButtons{btnClear, btnNow})) << "still the kind's";

    As<TForm>(loaded.get())->Show();
    Pump();
    // Open works on the fixture's edit, so it is pointed at the loaded copy, whose form had to be
    // shown first.
    edit = copy;
    Open();
    TcxPopupCalendar* calendar = copy->Calendar();
    // Only btnClear was assigned, so the Today button, which ckDate would show by default, has to
    // stay hidden.
    EXPECT_TRUE(calendar->ClearButton()->Visible());
    EXPECT_FALSE(calendar->TodayButton()->Visible()) << "the kind's default is not used";
    // Closes the drop-down while its form still exists; loaded owns that form and frees it when
    // the test body ends.
    copy->CloseUp(false);
    Pump();
}

TEST_F(DateEditTest, TheEditorIsRegistered)
{
    TcxRegisteredClasses* registered = GetRegisteredEditProperties();
    // The lookup by name must lead to the very class the editor's properties use, because the
    // description is then asked for by class.
    const TClass cls = registered->FindByClassName("TcxDateEditProperties");
    ASSERT_EQ(cls, TcxDateEditProperties::StaticClass());
    EXPECT_EQ(registered->GetDescriptionByClass(cls), "DateEdit");
}

}  // namespace
