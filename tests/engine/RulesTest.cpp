/*
 * Checks how process rules and program options travel between text and the running engine. Rules
 * enter through a rule string of name?text pieces joined by bars, through SetRule, or through a
 * legacy file of name|DIRECTIVE lines, and RuleLines flattens the resulting list for comparison.
 * The option tests send the same rules and the watcher's CPU limits through a CIniFile with
 * SaveOptions and LoadOptions. Both fixtures use a watcher created on first use over a scripted
 * system, and the options must point to it before they are saved or loaded. A few shell helpers
 * are checked at the end.
 */
#include <algorithm>

#include "engine/CIniFile.h"
#include "engine/ProgramOptions.h"
#include "tests/common/FileKinds.h"
#include "tests/common/TempFolder.h"
#include "tests/engine/WatcherFixture.h"

#include "platform/system/shell.h"
#include "platform/system/winbase.h"

#include <chrono>

namespace {

// Flattens the list to "name=text" in its stored order, so one comparison covers names, actions,
// order and duplicates together.
std::vector<std::string> RuleLines(const ProcessWatcher& w)
{
    std::vector<std::string> lines;
    for (const auto& r : w.Rules())
        lines.push_back(r->Name + "=" + ProcessWatcher::RuleText(r.get()));
    return lines;
}

TEST(PriorityNames, BothDirections)
{
    const std::pair<DWORD, const char*> table[] = {
        {IDLE_PRIORITY_CLASS, "Low"},          {BELOW_NORMAL_PRIORITY_CLASS, "Below Normal"},
        {NORMAL_PRIORITY_CLASS, "Normal"},     {ABOVE_NORMAL_PRIORITY_CLASS, "Above Normal"},
        {HIGH_PRIORITY_CLASS, "High"},         {REALTIME_PRIORITY_CLASS, "Realtime"},
    };
    for (const auto& [cls, name] : table) {
        EXPECT_EQ(ProcessWatcher::PriorityName(cls), name);
        EXPECT_EQ(ProcessWatcher::PriorityClassOf(name), cls);
    }
    // Zero means no class and gives an empty name, whereas a nonzero value outside the table gives
    // "Unknown". The way back does not mirror this: "Unknown" is no class name and yields 0, as
    // does a different case or a trailing blank.
    EXPECT_EQ(ProcessWatcher::PriorityName(0), "");
    EXPECT_EQ(ProcessWatcher::PriorityName(0x1234), "Unknown");
    for (const char* text : {"low", "", "Below normal", "Normal ", "Unknown"})
        EXPECT_EQ(ProcessWatcher::PriorityClassOf(text), 0u) << text;
}

TEST(RuleText, SetAcceptsExactlyTheRuleTexts)
{
    struct Case {
        const char* text;
        bool accepted;
        ProcessOverrideRule::Action action;
        DWORD cls;
    };
    // A refused text still leaves a usable rule: the name is stored and the action is Ignore,
    // whatever the text was. Matching is exact, so a change of case or a leading blank is enough
    // to be refused.
    const Case cases[] = {
        {"Ignore", true, ProcessOverrideRule::Ignore, 0},
        {"Force Low", true, ProcessOverrideRule::ForceClass, IDLE_PRIORITY_CLASS},
        {"Force Below Normal", true, ProcessOverrideRule::ForceClass, BELOW_NORMAL_PRIORITY_CLASS},
        {"Force Normal", true, ProcessOverrideRule::ForceClass, NORMAL_PRIORITY_CLASS},
        {"Force Above Normal", true, ProcessOverrideRule::ForceClass, ABOVE_NORMAL_PRIORITY_CLASS},
        {"Force High", true, ProcessOverrideRule::ForceClass, HIGH_PRIORITY_CLASS},
        {"Force Realtime", true, ProcessOverrideRule::ForceClass, REALTIME_PRIORITY_CLASS},
        {"Force Kill", true, ProcessOverrideRule::Kill, 0},
        {"force low", false, ProcessOverrideRule::Ignore, 0},
        {"Force ", false, ProcessOverrideRule::Ignore, 0},
        {"Force Unknown", false, ProcessOverrideRule::Ignore, 0},
        {"Force Restart", false, ProcessOverrideRule::Ignore, 0},
        {" Ignore", false, ProcessOverrideRule::Ignore, 0},
        {"", false, ProcessOverrideRule::Ignore, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ProcessOverrideRule rule;
        // A value that is no priority class, so the check for forced classes passes only if Set
        // really wrote the field.
        rule.PriorityClass = 0x99;
        EXPECT_EQ(rule.Set("app", c.text), c.accepted);
        EXPECT_EQ(rule.Name, "app");
        EXPECT_EQ(rule.RuleAction, c.action);
        if (c.action == ProcessOverrideRule::ForceClass) {
            EXPECT_EQ(rule.PriorityClass, c.cls);
        }
        if (c.accepted) {
            EXPECT_EQ(rule.Text(), c.text);
        }
    }
    ProcessOverrideRule restart;
    // Restart has a text but cannot be set from it: "Force Restart" is refused in the table above,
    // so the action has to be assigned directly.
    restart.RuleAction = ProcessOverrideRule::Restart;
    EXPECT_EQ(restart.Text(), "Force Restart");
    EXPECT_EQ(ProcessWatcher::RuleText(nullptr), "");
}

// Each test gets a new fixture object and with it a fresh watcher whose rule list starts out on
// its own.
class Rules : public WatcherFixture {};

TEST_F(Rules, RuleStringsParse)
{
    struct Case {
        const char* text;
        std::vector<std::string> rules;
    };
    const Case cases[] = {
        {"", {}},
        {"a?Force Low|b?Ignore", {"a=Force Low", "b=Ignore"}},
        {"a?force low", {"a=Ignore"}},             // unknown text: an ignore rule
        {"a?", {"a=Ignore"}},
        {"noquestion|b?Force High", {"b=Force High"}},
        {"?Force Low", {}},                        // no name, no rule
        {"x?y?Force Kill", {"y=Force Kill"}},      // the piece between the last two
        {" a ?Force Low", {" a =Force Low"}},      // nothing is trimmed
        {"a?Force Low|", {"a=Force Low"}},
        {"||a?Ignore||", {"a=Ignore"}},
        {"A.exe?Force Normal|a.exe?Force Realtime", {"A.exe=Force Normal", "a.exe=Force Realtime"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // ParseRuleStrings adds to the list that is there, so the rules of the previous case have
        // to go first.
        W().DeleteAllRules();
        W().ParseRuleStrings(c.text);
        EXPECT_EQ(RuleLines(W()), c.rules);
    }
}

TEST_F(Rules, RuleStringsRoundTrip)
{
    // These are the eight texts that Set accepts, so the round trip covers each storable action.
    const char* const all[] = {"Ignore", "Force Low", "Force Below Normal", "Force Normal",
                               "Force Above Normal", "Force High", "Force Realtime", "Force Kill"};
    std::vector<std::string> expected;
    for (int i = 0; i < 8; ++i) {
        // The names run from prog7 down to prog0, against alphabetical order, so a list that
        // sorted its rules would fail the comparison.
        const std::string name = "prog" + std::to_string(7 - i) + ".exe";
        ASSERT_NE(W().SetRule(name, all[i]), nullptr);
        expected.push_back(name + "=" + all[i]);
    }
    std::string text;
    W().BuildRuleStrings(text);
    // The first rule with its bar takes 17 characters and "prog6.exe?Force" another 15, which
    // makes the 32 compared here. This pins the separators themselves, which a round trip alone
    // would not.
    EXPECT_EQ(text.substr(0, 32), "prog7.exe?Ignore|prog6.exe?Force");
    W().DeleteAllRules();
    W().ParseRuleStrings(text);
    EXPECT_EQ(RuleLines(W()), expected);

    std::string empty = "kept";
    W().DeleteAllRules();
    W().BuildRuleStrings(empty);
    EXPECT_EQ(empty, "kept");  // appends nothing for an empty list
}

TEST_F(Rules, SetRuleReplacesTheProgramsRules)
{
    W().ParseRuleStrings("a?Force Low|b?Ignore|a?Force Kill|c?Ignore");
    // Both rules for "a" are removed and the new one is appended, so it moves from the front of
    // the list to the end.
    ProcessOverrideRule* rule = W().SetRule("a", "Force High");
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(RuleLines(W()), (std::vector<std::string>{"b=Ignore", "c=Ignore", "a=Force High"}));
    // SetRule returns the stored rule itself rather than a copy, and names are compared with case.
    EXPECT_EQ(W().FindRule("a"), rule);
    EXPECT_EQ(W().FindRule("A"), nullptr);

    EXPECT_EQ(W().SetRule("b", ""), nullptr);  // unknown text: the rules go
    EXPECT_EQ(W().SetRule("c", "ignore"), nullptr);
    EXPECT_EQ(RuleLines(W()), std::vector<std::string>{"a=Force High"});

    // The pointer obtained above still identifies its rule although the rules for b and c have
    // been removed since.
    W().DeleteRule(rule);
    EXPECT_TRUE(W().Rules().empty());
}

// KeepOneRulePerName is compared with a slower reference made of SetRule calls. For the first text
// both must leave a=Force Low, b=Ignore and c=Ignore: the first rule of each name wins, and the
// name with a tab disappears because SetRule refuses it after dropping its rules.
TEST_F(Rules, KeepOneRulePerNameLeavesWhatSettingEachRuleAgainWould)
{
    const char* const texts[] = {"a?Force Low|b?Ignore|a?Force Kill|c?Ignore|b?Force High|tab\there?Ignore|c?x",
                                 "", "one?Ignore"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        // The reference: every rule present at the start set again in turn.
        W().DeleteAllRules();
        W().ParseRuleStrings(text);
        // The rules are copied out as strings first, because SetRule removes and appends entries
        // in the very list being read.
        std::vector<std::pair<std::string, std::string>> each;
        for (const auto& rule : W().Rules()) each.emplace_back(rule->Name, ProcessWatcher::RuleText(rule.get()));
        std::vector<std::string> seen;
        for (const auto& [name, ruleText] : each) {
            // Setting a later rule of the same name would replace the first one; "a" would then
            // end as Force Kill instead of Force Low.
            if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
            seen.push_back(name);
            W().SetRule(name, ruleText);
        }
        const std::vector<std::string> expected = RuleLines(W());

        W().DeleteAllRules();
        W().ParseRuleStrings(text);
        W().KeepOneRulePerName();
        EXPECT_EQ(RuleLines(W()), expected);
    }
    // This is what the last text of the loop left behind, written out so that the result does not
    // rest on the reference alone.
    EXPECT_EQ(RuleLines(W()), std::vector<std::string>{"one=Ignore"});
    W().DeleteAllRules();
    W().ParseRuleStrings("a?Force Low|b?Ignore|a?Force Kill|tab\there?Ignore");
    W().KeepOneRulePerName();
    EXPECT_EQ(RuleLines(W()), (std::vector<std::string>{"a=Force Low", "b=Ignore"}));
}

// A bar or question mark would split the rule string in the wrong place, and control characters
// and empty names are refused too. Blanks and bytes outside ASCII are accepted.
TEST_F(Rules, SetRuleRefusesNamesThatCannotBeStored)
{
    // This rule has to survive the refusals below, which may affect no name but the one given.
    W().SetRule("ok", "Ignore");
    for (const std::string& name : {std::string("a|b"), std::string("a?b"), std::string("tab\there"), std::string("nl\n"), std::string()}) {
        EXPECT_EQ(W().SetRule(name, "Force Low"), nullptr) << name;
    }
    EXPECT_EQ(RuleLines(W()), std::vector<std::string>{"ok=Ignore"});
    EXPECT_NE(W().SetRule("name with blanks and \xC3\xA9.exe", "Force Low"), nullptr);
}

TEST_F(Rules, RulesThatWouldBreakTheRuleStringsAreLeftOut)
{
    TempFolder dir;
    // Only the legacy file can give such names: quotes let a bar in.
    const std::string path = dir.Write("ApplicationOverrides.txt",
                                       "before.exe|IDLE\n"
                                       "\"we|ird\".exe|HIGH\n"
                                       "\"what?\".exe|KILL\n"
                                       "|NORMAL\n"
                                       "after.exe|IGNORE\n");
    ASSERT_TRUE(W().ReadOverridesFile(path));
    // Reading keeps all five lines as rules, including the one with an empty name. The awkward
    // ones are dropped later, when the rule string is built, and stay in the list.
    ASSERT_EQ(W().Rules().size(), 5u);
    W().ParseRuleStrings("tab\there?Force High");  // harmless to the text: kept
    std::string text;
    W().BuildRuleStrings(text);
    EXPECT_EQ(text, "before.exe?Force Low|after.exe?Ignore|tab\there?Force High");

    // Such a rule can still be removed by name, though never set again.
    EXPECT_EQ(W().SetRule("\"we|ird\".exe", "Force Low"), nullptr);
    EXPECT_EQ(W().SetRule("tab\there", ""), nullptr);
    EXPECT_EQ(RuleLines(W()), (std::vector<std::string>{"before.exe=Force Low", "\"what?\".exe=Force Kill",
                                                        "=Force Normal", "after.exe=Ignore"}));
}

TEST_F(Rules, RuleTextForARecord)
{
    Add(10, "a");
    Add(11, "b");
    // The records that FindProcess looks up come from a scan, so this has to follow the Add calls.
    W().ScanProcesses();
    // Enforcement is switched off so that the Force Kill rule is there to be looked up, not to be
    // carried out on process 10.
    W().EnforceRules = false;
    W().SetRule("a", "Force Kill");
    EXPECT_EQ(W().RuleTextFor(W().FindProcess(10)), "Force Kill");
    EXPECT_EQ(W().RuleTextFor(W().FindProcess(11)), "");
}

// Read as the settings are: only a regular file (or one a link leads to)
// of a bounded size, never waited on, never written.
TEST_F(Rules, LegacyFileOfEveryKind)
{
    using namespace quelvo::test;
    for (const auto& [kind, name] : AllFileKinds()) {
        SCOPED_TRACE(name);
        TempFolder dir;
        const PlacedFile file(kind, dir.File("program/ApplicationOverrides.txt"), dir.File("outside"),
                              "legacy.exe|IDLE\n", CIniFile::kMaxFileSize);
        // A rule from before the read shows whether the list was replaced: it must be gone both
        // when the file is read and when it is turned down.
        W().SetRule("old", "Ignore");
        std::string printed;
        {
            // The watch and the capture end with this block, so the time limit covers the read and
            // not the checks after it.
            const HangWatch watch(std::string("reading legacy rules that are a ") + name, std::chrono::seconds(20));
            const WithoutFileOverride asAnyone;
            testing::internal::CaptureStderr();
            // The result is true even for kinds that are not read; a refusal shows in the printed
            // message and the empty list instead.
            EXPECT_TRUE(W().ReadOverridesFile(file.Path()));
            printed = testing::internal::GetCapturedStderr();
        }
        // These three kinds lead to an ordinary file with the expected line in it. Garbage is
        // neither counted here nor held to the refusal checks below; for it, the return value and
        // the untouched files are what is checked.
        const bool read = kind == FileKind::Regular || kind == FileKind::LinkToFile || kind == FileKind::HardLink;
        if (read) {
            EXPECT_EQ(RuleLines(W()), std::vector<std::string>{"legacy.exe=Force Low"});
        } else if (kind != FileKind::Garbage) {
            // Searching backwards from position 0 can match only at the start, so this requires
            // the message to begin with the file's path.
            EXPECT_EQ(printed.rfind(file.Path() + ": ", 0), 0u) << printed;
            EXPECT_TRUE(W().Rules().empty());
        }
        EXPECT_TRUE(file.Kept());
        EXPECT_TRUE(file.OutsideKept());
    }
}

// SplitAtSeparator works in place: the part before the first separator goes to left, and source
// keeps what follows, both without surrounding blanks. A separator inside quotes does not count,
// so an unclosed quote makes the whole text the left part.
TEST(LegacyLine, SplitAtSeparator)
{
    struct Case {
        const char* source;
        const char* left;
        const char* rest;
    };
    const Case cases[] = {
        {"name|IDLE", "name", "IDLE"},
        {"  name \t|\t IDLE  ", "name", "IDLE"},
        {"\"a|b\"|HIGH", "\"a|b\"", "HIGH"},
        {"\"open|quote", "\"open|quote", ""},
        {"|KILL", "", "KILL"},
        {"name|", "name", ""},
        {"no separator ", "no separator", ""},
        {"", "", ""},
        {"a|b|c", "a", "b|c"},
    };
    for (const auto& c : cases) {
        std::string source = c.source;
        // The old content must be overwritten even when the left part is empty, as in "|KILL".
        std::string left = "junk";
        ProcessOverrideRule::SplitAtSeparator(source, left, '|');
        EXPECT_EQ(left, c.left) << c.source;
        EXPECT_EQ(source, c.rest) << c.source;
    }
}

TEST_F(Rules, LegacyFile)
{
    TempFolder dir;
    // Long lines are read in pieces of 1022 bytes. The first piece of this one is nothing but n
    // and has no directive, so it gives no rule; the second holds the remaining 8 letters and
    // "|IDLE", which makes the rule "nnnnnnnn". The line with 1017 letters plus "|IDLE" is exactly
    // 1022 bytes and stays whole.
    const std::string longName(1030, 'n');
    const std::string path = dir.Write("ApplicationOverrides.txt",
                                       "// comment|IDLE\r\n"
                                       "  spaced.exe  |  IDLE \t\r\n"
                                       "\"we|ird\".exe|HIGH\n"
                                       "lower.exe|idle\n"
                                       "ab\n"
                                       "x|\n"
                                       "ign.exe|IGNORE\n"
                                       "k.exe|KILL\n"
                                       "n.exe|NORMAL\n"
                                       "bn.exe|BELOWNORMAL\n"
                                       "an.exe|ABOVENORMAL\n"
                                       "rt.exe|REALTIME\n"
                                       "nodirective.exe\n" +
                                           longName + "|IDLE\n" +
                                           std::string(1017, 'p') + "|IDLE\n"
                                           "last.exe|HIGH");
    W().SetRule("old", "Ignore");
    EXPECT_TRUE(W().ReadOverridesFile(path));
    // Lines without a known directive, such as "lower.exe|idle", "ab" and "x|", give no rule here,
    // unlike rule strings, where unknown text becomes Ignore. Comment lines are skipped, and the
    // last line counts without a line end.
    EXPECT_EQ(RuleLines(W()), (std::vector<std::string>{
                                  "spaced.exe=Force Low",
                                  "\"we|ird\".exe=Force High",
                                  "ign.exe=Ignore",
                                  "k.exe=Force Kill",
                                  "n.exe=Force Normal",
                                  "bn.exe=Force Below Normal",
                                  "an.exe=Force Above Normal",
                                  "rt.exe=Force Realtime",
                                  // the 1022-byte pieces of the long lines
                                  "nnnnnnnn=Force Low",
                                  std::string(1017, 'p') + "=Force Low",
                                  "last.exe=Force High",
                              }));

    // A missing file is no failure, but it still empties the list filled by the read before.
    EXPECT_TRUE(W().ReadOverridesFile(dir.File("missing.txt")));
    EXPECT_TRUE(W().Rules().empty());
}

// ---- Options ---------------------------------------------------------------

class Options : public WatcherFixture {
protected:
    ProgramOptions options;
    // SaveOptions and LoadOptions reach the CPU limits and the rules through this pointer. Calling
    // W() here also creates the watcher before the test body runs, so anything scripted in the
    // body comes after that.
    void SetUp() override { options.Watcher = &W(); }
};

TEST_F(Options, FreshDocumentGetsEveryKeyInOrder)
{
    options.LeftClickLaunch = "tool --x";
    options.LaunchCaption = "Tool";
    options.Logging = true;
    options.DoubleClickMethod = 2;
    W().SetRule("b.exe", "Force Low");
    W().SetRule("a.exe", "Ignore");
    CIniFile ini;
    // The document already has a section, which must keep its place ahead of the two that saving
    // adds.
    ini.SetString("General", "Version", "1", true);
    EXPECT_TRUE(SaveOptions(options, ini));
    EXPECT_EQ(ini.Serialize(),
              "[General]\r\r\nVersion=1\r\r\n\r\r\n"
              "[Settings]\r\r\n"
              "LeftClickLaunch=tool --x\r\r\n"
              "LaunchCaption=Tool\r\r\n"
              "Logging=1\r\r\n"
              "BalloonTips=1\r\r\n"
              "CpuTriggerHigh=70\r\r\n"
              "CpuTriggerLow=8\r\r\n"
              "CpuMinInterval=8\r\r\n"
              "CpuSmoothing=80\r\r\n"
              "DoubleClickMethod=2\r\r\n\r\r\n"
              "[Rules]\r\r\n"
              "RuleStrings=b.exe?Force Low|a.exe?Ignore\r\r\n\r\r\n");
}

TEST_F(Options, LoadReadsEveryKey)
{
    CIniFile ini;
    // Section and key are given in lower case here, so the lookup has to ignore case.
    ini.Parse("[settings]\nleftclicklaunch=run me\nLaunchCaption=Run\nLogging=1\nBalloonTips=0\n"
              "CpuTriggerHigh=60\nCpuTriggerLow=5\nCpuMinInterval=3\nCpuSmoothing=50\nDoubleClickMethod=1\n"
              "[Rules]\nRuleStrings=x?Force High|y?Ignore\n");
    W().SetRule("old", "Ignore");
    EXPECT_TRUE(LoadOptions(options, ini));
    EXPECT_EQ(options.GetLeftClickLaunch(), "run me");
    EXPECT_EQ(options.GetLaunchCaption(), "Run");
    EXPECT_TRUE(options.Logging);
    EXPECT_FALSE(options.BalloonTips);
    EXPECT_EQ(options.DoubleClickMethod, 1);
    EXPECT_EQ(W().CpuTriggerHigh, 60);
    EXPECT_EQ(W().CpuTriggerLow, 5);
    EXPECT_EQ(W().CpuMinInterval, 3);
    EXPECT_EQ(W().CpuSmoothing, 50);
    // The factor is derived from the percentage during the load: 50 becomes 0.5.
    EXPECT_EQ(W().SmoothingFactor, 0.5);
    EXPECT_EQ(RuleLines(W()), (std::vector<std::string>{"x=Force High", "y=Ignore"}));
}

TEST_F(Options, MissingKeysKeepTheirValuesAndRulesEmpty)
{
    options.LaunchCaption = "Keep";
    // Differs from the default of 70, so the check below tells a kept value from one reset to its
    // default.
    W().CpuTriggerHigh = 90;
    W().SetRule("old", "Ignore");
    CIniFile ini;
    ini.Parse("[Settings]\nCpuTriggerLow=5\n");
    LoadOptions(options, ini);
    EXPECT_EQ(W().CpuTriggerLow, 5);
    EXPECT_EQ(W().CpuTriggerHigh, 90);
    EXPECT_EQ(W().CpuMinInterval, 8);
    EXPECT_EQ(W().CpuSmoothing, 80);
    EXPECT_EQ(options.LaunchCaption, "Keep");
    EXPECT_TRUE(options.BalloonTips);
    // Rules are the exception to keeping what is there: without a RuleStrings key the list ends up
    // empty.
    EXPECT_TRUE(W().Rules().empty());
}

TEST_F(Options, ValuesThatWouldBreakTheWatcherAreBroughtIntoRange)
{
    struct Case {
        const char* key;
        const char* value;
        // A pointer to member lets one loop check a different watcher field for each case.
        int ProcessWatcher::*field;
        int expected;
    };
    // Smoothing stops at 99, so the factor derived from it reaches 0.99 but not 1. The triggers
    // stay within 0 to 100 and the interval is at least 1. Text without a number counts as 0, and
    // a number too large for an int becomes the largest int instead of wrapping.
    const Case cases[] = {
        {"CpuSmoothing", "150", &ProcessWatcher::CpuSmoothing, 99},
        {"CpuSmoothing", "100", &ProcessWatcher::CpuSmoothing, 99},
        {"CpuSmoothing", "99", &ProcessWatcher::CpuSmoothing, 99},
        {"CpuSmoothing", "-1", &ProcessWatcher::CpuSmoothing, 0},
        {"CpuSmoothing", "0", &ProcessWatcher::CpuSmoothing, 0},
        {"CpuTriggerHigh", "101", &ProcessWatcher::CpuTriggerHigh, 100},
        {"CpuTriggerHigh", "-5", &ProcessWatcher::CpuTriggerHigh, 0},
        {"CpuTriggerLow", "250", &ProcessWatcher::CpuTriggerLow, 100},
        {"CpuTriggerLow", "abc", &ProcessWatcher::CpuTriggerLow, 0},
        {"CpuMinInterval", "0", &ProcessWatcher::CpuMinInterval, 1},
        {"CpuMinInterval", "-100", &ProcessWatcher::CpuMinInterval, 1},
        {"CpuMinInterval", "99999999999", &ProcessWatcher::CpuMinInterval, 2147483647},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        CIniFile ini;
        ini.SetString("Settings", c.key, c.value, true);
        LoadOptions(options, ini);
        EXPECT_EQ(W().*c.field, c.expected);
        EXPECT_EQ(W().SmoothingFactor, W().CpuSmoothing * 0.01);
    }
    CIniFile letters;
    letters.Parse("[Settings]\nLogging=yes\n");
    // Set to true beforehand, so the false below comes from reading "yes" as a number and not from
    // the key being passed over.
    options.Logging = true;
    LoadOptions(options, letters);
    EXPECT_FALSE(options.Logging);
}

TEST_F(Options, SaveThenLoadReproducesTheRulesInOrder)
{
    TempFolder dir;
    // The rules are parsed rather than set because SetRule would drop the first "a"; saving and
    // loading must keep both duplicates and their order.
    W().ParseRuleStrings("z?Force Kill|a?Force Below Normal|m?Ignore|a?Force High");
    const auto before = RuleLines(W());
    CIniFile out(dir.File("Quelvo.ini"));
    SaveOptions(options, out);
    ASSERT_TRUE(out.Save());
    W().DeleteAllRules();
    // A second object reads the file again, so the rules come from disk and not from what the
    // first object still holds.
    CIniFile in(dir.File("Quelvo.ini"));
    ASSERT_TRUE(in.Load());
    LoadOptions(options, in);
    EXPECT_EQ(RuleLines(W()), before);
}

TEST_F(Options, DefaultSettingsFileIgnoresTheDesktop)
{
    CIniFile ini(QUELVO_SOURCE_DIR "/scripts/default-Quelvo.ini");
    ASSERT_TRUE(ini.Load());
    // Written as this program writes it.
    EXPECT_EQ(TempFolder::Read(ini.Path()), ini.Serialize());
    LoadOptions(options, ini);
    EXPECT_EQ(W().CpuTriggerHigh, 70);
    EXPECT_EQ(W().CpuTriggerLow, 8);
    EXPECT_EQ(W().CpuMinInterval, 8);
    EXPECT_EQ(W().CpuSmoothing, 80);
    EXPECT_TRUE(options.BalloonTips);
    EXPECT_FALSE(options.Logging);
    std::vector<std::string> names;
    for (const auto& r : W().Rules()) {
        EXPECT_EQ(r->RuleAction, ProcessOverrideRule::Ignore);
        names.push_back(r->Name);
    }
    // The order is part of the check, so the list here has to follow the order in the settings
    // file.
    EXPECT_EQ(names, (std::vector<std::string>{"Xorg", "Xwayland", "gnome-shell", "kwin_x11", "kwin_wayland",
                                               "plasmashell", "xfwm4", "mutter", "cinnamon", "marco"}));
}

// ---- Shell helpers ---------------------------------------------------------

TEST_F(Options, SetCurrentDirToExe)
{
    // The folder is what stands before the last slash, except directly under the root, where the
    // slash itself has to remain.
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/quelvo/QuelvoTray.exe", "/opt/quelvo"},
        {"/QuelvoTray.exe", "/"},
        {"QuelvoTray.exe", "QuelvoTray.exe"},
    };
    for (const auto& [self, folder] : cases) {
        // Clears the changes recorded for the case before, so the comparison also shows that
        // exactly one directory change was made.
        fake.ClearRecords();
        fake.SetSelfPath(self);
        SetCurrentDirToExe();
        EXPECT_EQ(fake.directoryChanges, std::vector<std::string>{folder}) << self;
    }
}

TEST_F(Options, SpecialFolderAndShortcut)
{
    TempFolder dir;
    fake.SetSpecialFolder(CSIDL_STARTUP, dir.Path());
    EXPECT_EQ(SpecialFolderPath(CSIDL_STARTUP), dir.Path());
    // A folder id that was not scripted gives an empty path.
    EXPECT_EQ(SpecialFolderPath(0x7777), "");

    EXPECT_EQ(StartupShortcutName(), "Quelvo.desktop");
    const std::string link = dir.File(StartupShortcutName());
    CreateShortcut("/opt/quelvo/QuelvoTray.exe", "/opt/quelvo", "", link, "");
    const std::string entry = TempFolder::Read(link);
    // The entry is searched for the program and its folder instead of being compared whole, so its
    // other lines may change freely.
    EXPECT_NE(entry.find("QuelvoTray.exe"), std::string::npos) << entry;
    EXPECT_NE(entry.find("/opt/quelvo"), std::string::npos) << entry;
}

} // namespace
