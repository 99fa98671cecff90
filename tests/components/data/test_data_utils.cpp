// Locale-derived helpers of the data layer and its messages.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "components/data/cxDataConsts.h"
#include "components/data/cxDataUtils.h"
#include "data_controller_fixture.h"
#include "platform/hostlib/core/component.h"
#include "platform/hostlib/core/datetime.h"
#include "platform/hostlib/core/format.h"
#include "platform/hostlib/core/format_settings.h"

namespace {

// Starts from the English settings, so just the three currency fields differ between cases. The
// casts narrow to one byte but check nothing: a format of 9 goes through as it is and reaches the
// function under test.
hostlib::TFormatSettings Settings(const std::string& symbol, int decimals, int format)
{
    hostlib::TFormatSettings fs = hostlib::EnglishFormatSettings();
    fs.CurrencyString = symbol;
    fs.CurrencyDecimals = static_cast<unsigned char>(decimals);
    fs.CurrencyFormat = static_cast<unsigned char>(format);
    return fs;
}

// The day is stored unchecked, which lets the cases pass values outside 0..6, such as -3 and 99.
hostlib::TFormatSettings WeekStartingOn(int localeFirstDay)
{
    hostlib::TFormatSettings fs = hostlib::EnglishFormatSettings();
    fs.FirstDayOfWeek = localeFirstDay;
    return fs;
}

} // namespace

// Formats 0 and 1 put the symbol before or after the number, and 2 and 3 do the same with a space
// between. A '.' or ',' inside the symbol comes out quoted, since bare it would read as part of
// the number pattern: "a,b" with one decimal and format 1 gives ",0.0a','b". An empty symbol drops
// its space too, zero decimals still leave the point, and the unknown format 9 gives the result of
// 0.
TEST(DataUtils, DefaultCurrencyDisplayFormatFollowsTheLocale)
{
    struct Case {
        std::string symbol;
        int decimals;
        int format;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"$", 2, 0, "$,0.00"},
        {"$", 2, 1, ",0.00$"},
        {"$", 2, 2, "$ ,0.00"},
        {"kr.", 2, 3, ",0.00 kr'.'"},
        {"$", 0, 0, "$,0."},
        {"", 2, 3, ",0.00"},
        {"a,b", 1, 1, ",0.0a','b"},
        {"\xE2\x82\xAC", 3, 3, ",0.000 \xE2\x82\xAC"},
        {"$", 2, 9, "$,0.00"},
    };
    for (const auto& c : cases) {
        // Has to be in place before the call below, because DefaultCurrencyDisplayFormat takes no
        // argument and reads the settings in force.
        const hostlib::ScopedFormatSettings scoped(Settings(c.symbol, c.decimals, c.format));
        EXPECT_EQ(DefaultCurrencyDisplayFormat(), c.expected) << c.symbol << " " << c.decimals << " " << c.format;
    }
}

// The split cuts towards zero and both parts keep the sign, so they add up to the value again:
// -1.25 gives -1 and -0.25. Rounding down would give -2 and 0.75 instead.
TEST(DataUtils, DateAndTimeParts)
{
    struct Case {
        double value;
        double date;
        double time;
    };
    const std::vector<Case> cases = {
        {45000.75, 45000.0, 0.75},
        {3.0, 3.0, 0.0},
        {0.25, 0.0, 0.25},
        {-1.25, -1.0, -0.25},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(DateOf(c.value), c.date) << c.value;
        EXPECT_DOUBLE_EQ(TimeOf(c.value), c.time) << c.value;
    }
}

TEST(DataUtils, WeekStartFromTheLocale)
{
    // The locale counts 0 = Monday .. 6 = Sunday; the result 0 = Sunday.
    struct Case {
        int localeFirstDay;
        int startOfWeek;
    };
    // Within range the result is (day + 1) mod 7, so 6 gives 0 and 5 gives 6. The values -3 and 99
    // lie outside it and are answered like 0, a Monday start, which gives 1.
    const std::vector<Case> cases = {{6, 0}, {0, 1}, {5, 6}, {2, 3}, {-3, 1}, {99, 1}};
    for (const auto& c : cases) {
        const hostlib::ScopedFormatSettings scoped(WeekStartingOn(c.localeFirstDay));
        EXPECT_EQ(GetStartOfWeek(), c.startOfWeek) << c.localeFirstDay;
    }

    // Two of the dates carry a time of day, so a result that kept the fraction would miss the
    // expected midnight.
    const double sunday = hostlib::EncodeDate(2024, 6, 9) + 0.5;
    const double wednesday = hostlib::EncodeDate(2024, 6, 12);
    const double saturday = hostlib::EncodeDate(2024, 6, 15) + 0.9;
    struct DateCase {
        const char* name;
        int localeFirstDay;
        double date;
        double start;
    };
    // The start never lies after the date. Sunday 9 June with a Monday start goes back six days to
    // 3 June, not forward to the 10th, and a Saturday that is itself the first day stays where it
    // is and loses just its time.
    const std::vector<DateCase> dates = {
        {"Sunday, Monday start", 0, sunday, hostlib::EncodeDate(2024, 6, 3)},
        {"Sunday, Sunday start", 6, sunday, hostlib::EncodeDate(2024, 6, 9)},
        {"Wednesday, Monday start", 0, wednesday, hostlib::EncodeDate(2024, 6, 10)},
        {"Wednesday, Sunday start", 6, wednesday, hostlib::EncodeDate(2024, 6, 9)},
        {"Wednesday, Saturday start", 5, wednesday, hostlib::EncodeDate(2024, 6, 8)},
        {"Saturday, Saturday start", 5, saturday, hostlib::EncodeDate(2024, 6, 15)},
        {"Saturday, Monday start", 0, saturday, hostlib::EncodeDate(2024, 6, 10)},
    };
    for (const auto& c : dates) {
        const hostlib::ScopedFormatSettings scoped(WeekStartingOn(c.localeFirstDay));
        EXPECT_DOUBLE_EQ(GetStartDateOfWeek(c.date), c.start) << c.name;
    }
}

TEST(DataUtils, DataCompareTextIgnoresCaseWithOptionalPrefix)
{
    struct Case {
        std::string s1;
        std::string s2;
        // When set, s2 need only be the beginning of s1, and not the other way round: "Alpha"
        // matches "al", but "al" does not match "Alpha". An empty s2 is no prefix of "Alpha"; it
        // matches an empty s1 alone, with or without this flag.
        bool partial;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"Alpha", "al", true, true},
        {"Alpha", "al", false, false},
        {"Alpha", "ALPHA", false, true},
        {"", "", false, true},
        {"", "", true, true},
        {"Alpha", "", true, false},
        {"Alpha", "", false, false},
        {"al", "Alpha", true, false},
        {"\xC3\x89t\xC3\xA9", "\xC3\xA9T", true, true},
        {"beta", "al", true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DataCompareText(c.s1, c.s2, c.partial), c.expected) << c.s1 << " / " << c.s2 << " " << c.partial;
}

// Pairs each of the 15 texts with each, itself included, in both modes, which makes 450
// comparisons. Among them are broken UTF-8 sequences, a lone lead byte and a stray 0xFF. Two
// literals are split in the middle because a hex escape would otherwise take the following letter
// as another digit.
TEST(DataUtils, DataCompareTextAgreesWithTheLocaleMatchOnMixedTexts)
{
    // ASCII texts are matched byte by byte; any other byte must leave the
    // answer to the locale's upper-casing of the whole texts.
    const std::vector<std::string> texts = {"",
                                            "a",
                                            "AB",
                                            "ab1",
                                            "abc",
                                            "\xC3\xA9",
                                            "\xC3\x89t\xC3\xA9",
                                            "ab\xC3\xA9",
                                            "AB\xC3\x89x",
                                            "stra\xC3\x9F" "e",
                                            "STRASSE",
                                            "\xC3",
                                            "ab\xFF",
                                            "\xE2\x82\xAC" "a",
                                            "i\xCC\x87"};
    for (const std::string& s1 : texts)
        for (const std::string& s2 : texts)
            for (const bool partial : {false, true}) {
                // The reference answer needs the test for an empty s2, since DataCompareText
                // treats an empty prefix as a comparison of the whole texts.
                const bool expected = partial && !s2.empty() ? hostlib::AnsiUpperCaseStartsWith(s1, s2)
                                                             : hostlib::AnsiUpperCaseEquals(s1, s2);
                EXPECT_EQ(DataCompareText(s1, s2, partial), expected) << s1 << " / " << s2 << " " << partial;
            }
}

TEST(DataUtils, MessagesOfTheStringTable)
{
    const auto table = cxDataResourceStrings();
    // Stops the test here on a wrong size, as the entries 0 and 11 are read below.
    ASSERT_EQ(table.size(), 12u);
    EXPECT_STREQ(table[0].Name, "cxSDataReadError");
    EXPECT_STREQ(table[0].Resource.Text, "Stream read error");
    EXPECT_STREQ(cxSDataRecordIndexError.Text, "RecordIndex out of range");
    EXPECT_STREQ(table[11].Resource.Text, "Key Field not found");
    // The set drops duplicates, so a shared identifier leaves it smaller than the table.
    // Replacement texts are registered by identifier, and a shared one would change two messages
    // at once.
    std::set<int> identifiers;
    for (const TcxDataResourceString& entry : table) identifiers.insert(entry.Resource.Identifier);
    EXPECT_EQ(identifiers.size(), table.size()) << "every message has an identifier of its own";
}

// A program that replaces a message (a translation) has it raised so.
TEST(DataUtils, ARegisteredTextReplacesAMessage)
{
    auto dc = MakeTestDataController();
    hostlib::RegisterResourceString(cxSDataRecordIndexError.Identifier, "Datensatz fehlt");
    // Stays empty if GetRecordId raises nothing, so the comparison at the end also fails when the
    // exception is missing.
    std::string raised;
    try {
        dc->GetRecordId(5);
    } catch (const EcxInvalidDataControllerOperation& e) {
        raised = e.Message();
    }
    // The registration belongs to no object of this test and would outlive it, so the built-in
    // text is put back before the result is checked.
    hostlib::RegisterResourceString(cxSDataRecordIndexError.Identifier, cxSDataRecordIndexError.Text);
    EXPECT_EQ(raised, "Datensatz fehlt");
}

namespace {

// Counts the hooks the base calls, and checks that Construct reaches it.
class ProbeBinding : public TcxCustomDataBinding {
public:
    // The base part runs first. The call of IsDataSourceLive then has to reach the override of
    // this class, which a call from a C++ base constructor could not do.
    void Construct(hostlib::TComponent* owner, hostlib::TComponent* dataComponent) override
    {
        TcxCustomDataBinding::Construct(owner, dataComponent);
        constructedLive = IsDataSourceLive();
    }
    bool IsDataSourceLive() override { return false; }
    void VisualControlChanged() override { ++visualChanges; }

    // Starts as true, the opposite of what the override answers, so false proves that Construct
    // ran and reached it.
    bool constructedLive = true;
    int visualChanges = 0;
};

} // namespace

TEST(DataBinding, BaseBehaviourAndNotifications)
{
    auto owner = hostlib::MakeObject<hostlib::TComponent>(nullptr);
    auto data = hostlib::MakeObject<hostlib::TComponent>(nullptr);
    auto binding = hostlib::MakeObject<TcxDataBinding>(owner.get(), data.get());
    EXPECT_EQ(binding->ClassName(), "TcxDataBinding");
    EXPECT_TRUE(binding->InheritsFrom(TcxCustomDataBinding::StaticClass()));
    EXPECT_EQ(binding->GetOwner(), owner.get());
    EXPECT_EQ(binding->DataComponent(), data.get());
    EXPECT_FALSE(binding->ExecuteAction(nullptr));
    EXPECT_FALSE(binding->UpdateAction(nullptr));
    EXPECT_FALSE(binding->GetModified());
    EXPECT_FALSE(binding->GetReadOnly());
    // The base binding ignores this request: it stays writable, and CanModify still answers true.
    binding->SetReadOnly(true);
    EXPECT_FALSE(binding->GetReadOnly());
    EXPECT_TRUE(binding->CanModify());
    EXPECT_TRUE(binding->IsDataSourceLive());
    EXPECT_FALSE(binding->IsDataStorage());
    EXPECT_TRUE(binding->SetEditMode());
    // The base has no storage, so the value is dropped without an error and reading gives Null.
    binding->SetStoredValue(evsValue, hostlib::Variant("x"));
    EXPECT_TRUE(binding->GetStoredValue(evsText, true).IsNull());

    // Unassigned notifications do nothing; assigned ones fire once per call.
    binding->DataChange();
    std::vector<std::string> fired;
    binding->OnDataChange = TcxDataBindingNotifyEvent::FromFunction([&] { fired.push_back("data"); });
    binding->OnDataSetChange = TcxDataBindingNotifyEvent::FromFunction([&] { fired.push_back("dataset"); });
    binding->OnUpdateData = TcxDataBindingNotifyEvent::FromFunction([&] { fired.push_back("update"); });
    binding->DataChange();
    binding->DataSetChange();
    binding->UpdateData();
    // Comparing the whole list checks the order, that each handler ran once, and that no call set
    // off a second handler.
    EXPECT_EQ(fired, (std::vector<std::string>{"data", "dataset", "update"}));
}

TEST(DataBinding, VisualControlChangesAndTwoPhaseConstruction)
{
    auto control = hostlib::MakeObject<hostlib::TComponent>(nullptr);
    // The class has no constructor with parameters, so both null pointers go to Construct, which
    // runs after the object is complete.
    auto probe = hostlib::MakeObject<ProbeBinding>(nullptr, nullptr);
    EXPECT_FALSE(probe->constructedLive);
    probe->SetVisualControl(control.get());
    // Setting the same control again is no change and must not call the hook, so the count stays
    // at 1. Going back to null is a change and raises it to 2.
    probe->SetVisualControl(control.get());
    EXPECT_EQ(probe->visualChanges, 1);
    EXPECT_EQ(probe->VisualControl(), control.get());
    probe->SetVisualControl(nullptr);
    EXPECT_EQ(probe->visualChanges, 2);
}
