// The month calendar: grid columns and dates for either first day of the
// week, keyboard moves within the years 1 to 9999, the wheel over the
// header, the month list's scrolling speeds, the buttons' places, and the
// grid with today's outline and the selected day as a user sees them.
#include "tests/components/editor-catalogue/catalogue_fixture.h"

#include <functional>
#include <string>

#include "components/editor-catalogue/cxCalendar.h"
#include "components/editors/cxDateUtils.h"
#include "components/editors/cxEditPaintUtils.h"
#include "components/editors/cxEditStyles.h"
#include "components/editors/cxFormats.h"
#include "platform/hostlib/core/format.h"
#include "platform/system/locale_name.h"
#include "tests/components/editors/fixed_locale.h"

using namespace hostlib;

namespace {

// A TDateTime keeps the day in its whole part and the time in its fraction, here 0.4375 for 10:30.
// Today and Now can therefore be told apart in the tests.
const TDateTime kNow = EncodeDate(2004, 3, 17) + EncodeTime(10, 30, 0, 0);

// Every test sees the same fixed moment and English formats on a form that is already shown. The
// clock function and the first day of the week are shared by the whole process, so TearDown has to
// undo both.
struct CalendarTest : cataloguetest::CatalogueTest {
    void SetUp() override
    {
        CatalogueTest::SetUp();
        // Kept so that TearDown can put it back; otherwise later tests would go on seeing the
        // fixed moment.
        savedNow = cxDateUtils::NowFunc();
        cxDateUtils::NowFunc() = [] { return kNow; };
        form = NewForm(400, 400);
        form->Show();
        Pump();
    }
    void TearDown() override
    {
        cxDateUtils::NowFunc() = savedNow;
        // Drops the day set by StartWeekOn, which would otherwise carry over into the next test.
        cxFormatController()->SetAssignedStartOfWeek(false);
        if (form)
            form->Free();
        // Leaves no dangling pointer for the base's TearDown.
        form = nullptr;
        CatalogueTest::TearDown();
    }
    TcxCustomCalendar* NewCalendar()
    {
        // The tests take all positions from the calendar itself, through CellRect, MonthTextRect
        // and the like, and do not build on the 20 by 20 given here.
        auto* calendar = Add<TcxCustomCalendar>(form, "Calendar", 10, 10, 20, 20);
        UseFixedFace(calendar->Font());
        Pump();
        return calendar;
    }
    // Sets the shared format controller, not one calendar; 0 is Sunday, 1 Monday and 6 Saturday.
    static void StartWeekOn(int day) { cxFormatController()->SetStartOfWeek(day); }
    // Focuses the calendar first, since the key goes to the focused window. Of the shift state
    // only ssCtrl is looked at; other members have no effect.
    void Press(TcxCustomCalendar* calendar, WORD key, TShiftState shift = {})
    {
        calendar->SetFocus();
        Pump();
        if (shift.Contains(ssCtrl))
            KeyWith(VK_CONTROL, key);
        else
            Key(key);
    }

    // Pixels of a colour inside a rectangle of the control.
    int Count(TWinControl* c, const RECT& r, std::uint32_t rgb)
    {
        // The right and bottom edges of the RECT are not part of it, and each matching pixel adds
        // 1 through the bool.
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += Screen().ClientPixel(c->Handle(), x, y) == rgb;
        return n;
    }

    // Holds the real clock function between SetUp and TearDown.
    std::function<TDateTime()> savedNow;
    // In force before SetUp runs, so texts such as "March 2004" do not depend on the user's
    // locale.
    ScopedFormatSettings locale{FixedEnglishLocale()};
};

TEST_F(CalendarTest, ColumnsFollowTheFirstDayOfTheWeek)
{
    struct Case {
        int startOfWeek;  // 0 = Sunday
        TDateTime date;
        int column;
    };
    // The column is the weekday minus the first day of the week, wrapped to 0 to 6. With weeks
    // from Monday (1), a Sunday (0) gives -1 and wraps to 6.
    const Case cases[] = {
        {1, EncodeDate(2004, 3, 15), 0},  // a Monday
        {1, EncodeDate(2004, 3, 21), 6},  // a Sunday
        {1, EncodeDate(2004, 3, 17), 2},
        {0, EncodeDate(2004, 3, 21), 0},
        {0, EncodeDate(2004, 3, 20), 6},  // a Saturday
        {6, EncodeDate(2004, 3, 20), 0},
    };
    for (const Case& c : cases) {
        StartWeekOn(c.startOfWeek);
        EXPECT_EQ(TcxCustomCalendar::ColOfDate(c.date), c.column) << DateToStr(c.date) << " from " << c.startOfWeek;
    }
}

TEST_F(CalendarTest, TheGridAlwaysStartsWithDaysOfThePreviousMonth)
{
    TcxCustomCalendar* calendar = NewCalendar();
    struct Case {
        int startOfWeek;
        TDateTime month;
        TDateTime firstCell;
    };
    // If the month begins on the first day of the week, a whole week of the previous month comes
    // first, so March 2004 starts at 23 February. With weeks from Sunday only 29 February precedes
    // it.
    const Case cases[] = {
        {1, EncodeDate(2004, 3, 1), EncodeDate(2004, 2, 23)},  // March 2004 begins on a Monday
        {0, EncodeDate(2004, 3, 1), EncodeDate(2004, 2, 29)},
        {0, EncodeDate(2004, 2, 1), EncodeDate(2004, 1, 25)},  // February 2004 begins on a Sunday
    };
    for (const Case& c : cases) {
        StartWeekOn(c.startOfWeek);
        // Any day of the month will do: the eleventh is passed in, and the calendar goes back to
        // the first.
        calendar->SetFirstDate(c.month + 10);
        EXPECT_EQ(calendar->FirstDate(), c.month);
        EXPECT_EQ(calendar->GetRealFirstDate(), c.firstCell);
        // Six rows of seven days are 42 cells, so the last one is 41 days after the first.
        EXPECT_EQ(calendar->GetRealLastDate(), c.firstCell + 41);
        const RECT first = calendar->CellRect(0, 0), last = calendar->CellRect(5, 6);
        // Tests the outermost pixels of the grid's opposite corners; right and bottom lie just
        // outside the cell, hence the -1.
        EXPECT_EQ(calendar->PosToDateTime(POINT{first.left + 1, first.top + 1}), c.firstCell);
        EXPECT_EQ(calendar->PosToDateTime(POINT{last.right - 1, last.bottom - 1}), c.firstCell + 41);
    }
    EXPECT_EQ(calendar->PosToDateTime(POINT{1, 1}), cxCalendarNullDate) << "the header is no day";
}

TEST_F(CalendarTest, KeysMoveTheSelectedDayWithinTheCalendarsYears)
{
    TcxCustomCalendar* calendar = NewCalendar();
    StartWeekOn(1);
    struct Case {
        TDateTime from;
        WORD key;
        TShiftState shift;
        TDateTime to;
    };
    // A month step keeps the day where it can and otherwise takes the last day: 31 March goes to
    // 29 February in 2004 and to 28 February in 2005. Home and End alone move within the week,
    // here Monday 15 to Sunday 21, and with Ctrl within the month. At either end of the calendar's
    // years the day stays where it is.
    const Case cases[] = {
        {EncodeDate(2004, 3, 31), VK_PRIOR, {}, EncodeDate(2004, 2, 29)},
        {EncodeDate(2005, 3, 31), VK_PRIOR, {}, EncodeDate(2005, 2, 28)},
        {EncodeDate(2004, 12, 15), VK_NEXT, {}, EncodeDate(2005, 1, 15)},
        {EncodeDate(2004, 3, 17), VK_HOME, {ssCtrl}, EncodeDate(2004, 3, 1)},
        {EncodeDate(2004, 3, 17), VK_END, {ssCtrl}, EncodeDate(2004, 3, 31)},
        {EncodeDate(2004, 3, 17), VK_HOME, {}, EncodeDate(2004, 3, 15)},
        {EncodeDate(2004, 3, 17), VK_END, {}, EncodeDate(2004, 3, 21)},
        {EncodeDate(2004, 3, 17), VK_LEFT, {}, EncodeDate(2004, 3, 16)},
        {EncodeDate(2004, 3, 31), VK_RIGHT, {}, EncodeDate(2004, 4, 1)},
        {EncodeDate(2004, 3, 17), VK_UP, {}, EncodeDate(2004, 3, 10)},
        {EncodeDate(2004, 3, 17), VK_DOWN, {}, EncodeDate(2004, 3, 24)},
        {EncodeDate(1, 1, 1), VK_LEFT, {}, EncodeDate(1, 1, 1)},
        {EncodeDate(1, 1, 1), VK_PRIOR, {}, EncodeDate(1, 1, 1)},
        {EncodeDate(9999, 12, 31), VK_DOWN, {}, EncodeDate(9999, 12, 31)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(DateToStr(c.from) + " key " + std::to_string(c.key));
        // Each case sets its own starting day, so none depends on where the one before it ended.
        calendar->SetSelectDate(c.from);
        Press(calendar, c.key, c.shift);
        EXPECT_EQ(calendar->SelectDate(), c.to);
        EXPECT_LE(calendar->GetRealFirstDate(), c.to) << "the selected day is on the grid";
        EXPECT_GE(calendar->GetRealLastDate(), c.to);
    }
}

TEST_F(CalendarTest, SelectingADateBeforeTheGridShowsTheMonthThatHoldsIt)
{
    TcxCustomCalendar* calendar = NewCalendar();
    StartWeekOn(1);
    calendar->SetFirstDate(EncodeDate(2004, 3, 1));
    // March's grid starts on 23 February, so the calendar must go back. It stops at the month
    // whose grid holds the date: January's runs from 29 December to 8 February and includes the
    // 3rd, though not the 20th tried next.
    calendar->SetSelectDate(EncodeDate(2004, 2, 3));
    EXPECT_EQ(calendar->FirstDate(), EncodeDate(2004, 1, 1)) << "January's grid still holds 3 February";
    calendar->SetFirstDate(EncodeDate(2004, 3, 1));
    calendar->SetSelectDate(EncodeDate(2004, 2, 20));
    EXPECT_EQ(calendar->FirstDate(), EncodeDate(2004, 2, 1)) << "January's grid ends on 8 February";
    // May's grid ends on 8 June, so June itself has to be shown.
    calendar->SetSelectDate(EncodeDate(2003, 6, 10));
    EXPECT_EQ(calendar->FirstDate(), EncodeDate(2003, 6, 1));
    // Going forward, the date's own month is shown. July's grid would hold 1 August too, but is
    // not chosen.
    calendar->SetSelectDate(EncodeDate(2003, 8, 1));
    EXPECT_EQ(calendar->FirstDate(), EncodeDate(2003, 8, 1));
}

TEST_F(CalendarTest, TheWheelStepsOnlyOverTheHeaderTexts)
{
    TcxCustomCalendar* calendar = NewCalendar();
    calendar->SetFirstDate(EncodeDate(2004, 3, 1));
    calendar->SetFocus();  // the wheel goes to the focused window
    Pump();
    // Turns the wheel at the centre of a rectangle; 120 is one notch forward and -120 one notch
    // back. The rectangles are read again for each call, as the header text changes with the
    // month.
    auto wheel = [&](const RECT& r, int delta) {
        Screen().Wheel(calendar->ClientToScreen(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}), delta);
        Pump();
    };
    wheel(calendar->MonthTextRect(), 120);
    EXPECT_EQ(calendar->FirstDate(), EncodeDate(2004, 2, 1)) << "forward over the month: the previous month";
    wheel(calendar->MonthTextRect(), -120);
    EXPECT_EQ(calendar->FirstDate(), EncodeDate(2004, 3, 1));
    wheel(calendar->YearTextRect(), -120);
    EXPECT_EQ(calendar->FirstDate(), EncodeDate(2005, 3, 1));
    wheel(calendar->CellRect(2, 3), 120);
    EXPECT_EQ(calendar->FirstDate(), EncodeDate(2005, 3, 1)) << "the grid does not scroll";
    calendar->SetFirstDate(EncodeDate(1, 1, 1));
    // Year 1 is the lower limit, so neither a month nor a year step may move the calendar.
    calendar->DoStep(caPrevMonth);
    calendar->DoStep(caPrevYear);
    EXPECT_EQ(calendar->FirstDate(), EncodeDate(1, 1, 1));
}

TEST_F(CalendarTest, TheMonthListScrollsFasterTheFurtherThePointerIs)
{
    struct Case {
        int rowsAway;
        unsigned interval;
    };
    // The pause before the next scroll falls from 500 to 50 ms and stays there from three rows on.
    // Only the distance counts, so -2, on the other side of the list, gives the same 100 as 2.
    for (const Case& c : {Case{0, 500}, Case{1, 250}, Case{2, 100}, Case{3, 50}, Case{7, 50}, Case{-2, 100}})
        EXPECT_EQ(TMonthListBox::IntervalForRows(c.rowsAway), c.interval) << c.rowsAway;

    TcxCustomCalendar* calendar = NewCalendar();
    calendar->SetFirstDate(EncodeDate(2004, 3, 1));
    const RECT text = calendar->MonthTextRect();
    // The list opens on the press, and the button stays down until the end of the test: scrolling
    // and picking a row are one drag.
    Screen().ButtonDown(calendar->ClientToScreen(POINT{(text.left + text.right) / 2, text.top + 3}));
    Pump();
    TMonthListBox* list = calendar->MonthListBox();
    ASSERT_TRUE(list->IsVisible());
    EXPECT_EQ(list->HotRow(), 3);
    EXPECT_EQ(list->RowText(3), "March 2004") << "the shown month in the middle row";
    const int rowHeight = list->RowHeight();
    // Two and a half rows past the last line of the list, which counts as two rows away and so
    // gives 100 ms.
    const POINT below = list->ClientToScreen(POINT{10, list->ClientHeight() - 1 + 2 * rowHeight + rowHeight / 2});
    Screen().MoveMouse(below);
    Pump();
    EXPECT_TRUE(list->Timer()->Enabled());
    EXPECT_EQ(list->Timer()->Interval(), 100u);
    // One interval scrolls one row: the list now starts at January instead of December, and April
    // moves into row 3.
    Advance(100);
    EXPECT_EQ(list->RowText(3), "April 2004");
    // Back inside the list, two pixels into row 1, the scrolling stops; letting go there picks
    // that row's month.
    Screen().MoveMouse(list->ClientToScreen(POINT{10, rowHeight + 2}));
    Pump();
    EXPECT_FALSE(list->Timer()->Enabled());
    Screen().ButtonUp(list->ClientToScreen(POINT{10, rowHeight + 2}));
    Pump();
    EXPECT_FALSE(list->IsVisible());
    EXPECT_EQ(calendar->FirstDate(), EncodeDate(2004, 2, 1)) << "row 1 of a list starting at January";
}

TEST_F(CalendarTest, ButtonsShareTheDateRegion)
{
    TcxCustomCalendar* calendar = NewCalendar();
    const int w = calendar->DateRegionWidth(), bw = calendar->ButtonWidth();
    TcxButton* today = calendar->TodayButton();
    TcxButton* clear = calendar->ClearButton();
    EXPECT_TRUE(today->Visible());
    EXPECT_TRUE(clear->Visible());
    // Two buttons leave three equal gaps. With a region of 200 and buttons of 60, the gap is (200
    // - 120) / 3 = 26. The next check measures from the right edge, so the pixels lost in the
    // division fall between the buttons.
    EXPECT_EQ(today->Left(), (w - 2 * bw) / 3);
    EXPECT_EQ(w - bw - clear->Left(), (w - 2 * bw) / 3) << "the free width in thirds";
    calendar->SetCalendarButtons(TDateButtons{btnToday});
    EXPECT_FALSE(clear->Visible());
    EXPECT_EQ(today->Left(), (w - bw) / 2) << "alone: centred";
    EXPECT_FALSE(calendar->NowButton()->Visible());
    EXPECT_FALSE(calendar->OKButton()->Visible());

    // The date and time kind shows OK, the clock and the time edit whatever the button set says;
    // Now still needs its own entry in the set.
    calendar->SetKind(ckDateTime);
    EXPECT_TRUE(calendar->OKButton()->Visible());
    EXPECT_TRUE(calendar->Clock()->Visible());
    EXPECT_TRUE(calendar->TimeEdit()->Visible());
    EXPECT_FALSE(calendar->NowButton()->Visible()) << "only with its button set";
    // The set is replaced, not added to, so Today disappears again. From left to right the order
    // is Now, Clear, OK.
    calendar->SetCalendarButtons(TDateButtons{btnNow, btnClear});
    EXPECT_TRUE(calendar->NowButton()->Visible());
    EXPECT_FALSE(today->Visible());
    EXPECT_GT(calendar->Width(), w) << "the clock area beside the month";
    EXPECT_LT(calendar->NowButton()->Left(), calendar->ClearButton()->Left());
    EXPECT_LT(calendar->ClearButton()->Left(), calendar->OKButton()->Left());
}

TEST_F(CalendarTest, TheButtonsSetTheDateAndTellTheOwner)
{
    TcxCustomCalendar* calendar = NewCalendar();
    int changes = 0;
    calendar->OnDateTimeChanged = TNotifyEvent::FromFunction([&](TObject*) { ++changes; });
    // Set from code after the handler is attached, yet not counted: the 3 changes expected below
    // are the three clicks.
    calendar->SetSelectDate(EncodeDate(2004, 1, 5));
    calendar->ClearButton()->Click();
    EXPECT_EQ(calendar->SelectDate(), cxCalendarNullDate);
    calendar->TodayButton()->Click();
    EXPECT_EQ(calendar->SelectDate(), EncodeDate(2004, 3, 17));
    calendar->SetKind(ckDateTime);
    calendar->NowButton()->Click();
    // The tolerance is in days, so 1e-9 is under a tenth of a millisecond and only allows for
    // rounding.
    EXPECT_NEAR(calendar->SelectDate(), kNow, 1e-9);
    EXPECT_NEAR(calendar->Clock()->Time(), EncodeTime(10, 30, 0, 0), 1e-9);
    EXPECT_EQ(changes, 3);
}

// The application's double-click handler may free the calendar: picking
// the day under the pointer does not run on over it.
TEST_F(CalendarTest, NothingRunsOnAfterADoubleClickHandlerFreesTheCalendar)
{
    TcxCustomCalendar* calendar = NewCalendar();
    calendar->SetKind(ckDateTime);
    Pump();
    // Taken while the calendar exists, because after the handler has freed it the token is the
    // only thing that may still be asked.
    const auto alive = calendar->AliveToken();
    int runs = 0;
    calendar->OnDblClick = TNotifyEvent::FromFunction([&](TObject*) {
        // Frees on the first run only; a second call would show up in runs without freeing the
        // calendar twice.
        if (runs++ == 0 && *alive) calendar->Free();
    });
    const RECT day = calendar->CellRect(2, 3);
    Screen().DoubleClick(calendar->ClientToScreen(POINT{(day.left + day.right) / 2, (day.top + day.bottom) / 2}));
    Pump();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(*alive);
    // Cleans up if the handler never ran.
    if (*alive) calendar->Free();
}

TEST_F(CalendarTest, WeekdayLettersTakeTheLastCharacterForChineseAndArabicSets)
{
    TcxCustomCalendar* calendar = NewCalendar();
    StartWeekOn(1);
    // Starts from the current settings and replaces the day names alone. Each name has two
    // characters of three bytes, and the list begins with Sunday, so Monday is the second entry.
    TFormatSettings chinese = FormatSettings();
    chinese.ShortDayNames = {"\xE5\x91\xA8\xE6\x97\xA5", "\xE5\x91\xA8\xE4\xB8\x80", "\xE5\x91\xA8\xE4\xBA\x8C",
                             "\xE5\x91\xA8\xE4\xB8\x89", "\xE5\x91\xA8\xE5\x9B\x9B", "\xE5\x91\xA8\xE4\xBA\x94",
                             "\xE5\x91\xA8\xE5\x85\xAD"};
    ScopedFormatSettings scope(chinese);
    struct Case {
        const char* locale;
        std::string monday;
    };
    // Column 0 is Monday here. The Chinese locale takes the second three bytes of the name and the
    // English one the first three; a single byte would cut a character apart.
    for (const Case& c : {Case{"zh_CN.UTF-8", "\xE4\xB8\x80"}, Case{"en_US.UTF-8", "\xE5\x91\xA8"}}) {
        quelvo::sys::SetUserLocaleNameOverride(std::string(c.locale));
        EXPECT_EQ(calendar->WeekdayLetter(0), c.monday) << c.locale << ": a whole character";
    }
    // The override applies to the whole process and has to be lifted for the tests that follow.
    quelvo::sys::SetUserLocaleNameOverride(std::nullopt);
}

TEST_F(CalendarTest, TodayIsOutlinedInMaroonAndTheSelectedDayHighlighted)
{
    TcxCustomCalendar* calendar = NewCalendar();
    StartWeekOn(1);
    // Without a selection the calendar highlights today, so the first half checks outline and
    // highlight in the same cell.
    calendar->SetSelectDate(cxCalendarNullDate);
    calendar->SetFirstDate(EncodeDate(2004, 3, 1));
    calendar->Invalidate();
    Pump();
    // 17 March 2004, a Wednesday: row 3 of a grid starting at 23 February.
    const RECT today = calendar->CellRect(3, 2);
    const int w = today.right - today.left, h = today.bottom - today.top;
    // These colours have red in the high byte, unlike a Windows COLORREF, so the system colours go
    // through Rgb before they are compared.
    const std::uint32_t maroon = 0x800000, highlight = Rgb(clHighlight);
    // The four corners belong to two sides each, hence the -4: a cell of 20 by 15 has 66 outline
    // pixels. More or fewer would mean a gap, a thicker line or stray maroon inside the cell.
    EXPECT_EQ(Count(calendar, today, maroon), 2 * (w + h) - 4) << "a closed one-pixel outline";
    EXPECT_EQ(Pixel(calendar, today.left + 2, today.top + 1), highlight) << "no selection: today counts as selected";

    // With another day selected, today loses the highlight and shows the calendar's own colour
    // inside its outline.
    calendar->SetSelectDate(EncodeDate(2004, 3, 10));
    Pump();
    // 10 March is 16 days after 23 February: two full rows and two columns.
    const RECT selected = calendar->CellRect(2, 2);
    EXPECT_EQ(Pixel(calendar, today.left + 2, today.top + 1), Rgb(calendar->Color()));
    EXPECT_EQ(Count(calendar, today, maroon), 2 * (w + h) - 4) << "today keeps its outline";
    EXPECT_EQ(Pixel(calendar, selected.left + 1, selected.top + 1), highlight);
    EXPECT_GT(Count(calendar, selected, Rgb(clHighlightText)), 0) << "the day number";
    EXPECT_EQ(Count(calendar, selected, maroon), 0);
}

}  // namespace
