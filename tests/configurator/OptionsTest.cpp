// The options of the Configuration page as a user changes them: the two
// thresholds kept in order whatever is entered, the interval, smoothing,
// "Set Defaults", the launch tool typed, browsed for or dropped, and the
// switches; each reaching the engine at once and the file within a tick.
#include "tests/configurator/ConfiguratorFixture.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/hostlib/stdctrls/buttons.h"
#include "platform/hostlib/stdctrls/comctrls.h"
#include "platform/hostlib/stdctrls/dialogs.h"
#include "platform/hostlib/stdctrls/stdctrls.h"
#include "platform/hostlib/visual/clipboard.h"
#include "platform/windows/winuser.h"
#include "platform/windows/x11/dropfiles.h"

using namespace configuratortest;
using namespace hostlib;
namespace fs = std::filesystem;

namespace {

// The tests act through real clicks and keys, then compare three places: what the fields show,
// what the watcher holds, and what the settings file says after a tick. The helpers here replace a
// field's text and read the file back.
class OptionsTest : public ConfiguratorTest {
protected:
    void TearDown() override
    {
        // The responder one test installs captures that test's local variables by reference, and
        // they are gone once its body ends. It is dropped before the base class tears down, so
        // nothing can call it from there or from a later test.
        SetFileDialogResponder(nullptr);
        ConfiguratorTest::TearDown();
    }
    // Select all, paste: the field's text replaced in one change.
    void Replace(TCustomEdit* field, const std::string& text)
    {
        // The click gives the field the focus; Ctrl+A and the key that follows act on whichever
        // control has it.
        ClickAt(field, 3, 3);
        KeyWith(VK_CONTROL, 'A');
        if (text.empty()) {
            Key(VK_DELETE);
            return;
        }
        Clipboard()->SetAsText(text);
        KeyWith(VK_CONTROL, 'V');
    }
    // The value a key has in the settings file ("" when it has none).
    std::string Setting(const std::string& key) const
    {
        const std::string text = Settings();
        // The newline in front keeps a key from matching the tail of a longer one. Sections are
        // ignored: the first line with the key counts. For "Logging" the value starts 9 characters
        // after the match, past the newline, the 7 letters and the equals sign, and runs up to the
        // carriage return. A key with an empty value also gives "", just like a missing one.
        const std::size_t at = text.find("\n" + key + "=");
        if (at == std::string::npos) return "";
        const std::size_t from = at + key.size() + 2;
        return text.substr(from, text.find('\r', from) - from);
    }
    // Gives 0 when the path cannot be read. The number tells whether a new file has taken the old
    // one's place; a file rewritten in place keeps its number.
    static ino_t Inode(const std::string& path)
    {
        struct stat st{};
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    }
};

TEST_F(OptionsTest, ThresholdsAreKeptInOrderAndTheFileHoldsWhatTheFieldsShow)
{
    struct Case {
        const char* what;
        std::vector<std::pair<char, const char*>> entered;  // 'l' low, 'h' high
        const char* low;
        const char* high;
    };
    // Entries are made in the order listed, each starting from 08 and 70. With a high below 50 the
    // high gives way: low 30 over high 20 makes it 31. With a high of 50 or more the low gives
    // way: 60 over 55 becomes 54. The high cannot pass 99, so low 99 over high 20 ends as 98 and
    // 99, and two zeros end as 00 and 01.
    const std::vector<Case> cases = {
        {"in order", {{'l', "20"}, {'h', "30"}}, "20", "30"},
        {"high below low", {{'h', "20"}, {'l', "30"}}, "30", "31"},
        {"low above a high of 50 or more", {{'h', "55"}, {'l', "60"}}, "54", "55"},
        {"both 99", {{'h', "99"}, {'l', "99"}}, "98", "99"},
        {"low 99 over a high below 50", {{'h', "20"}, {'l', "99"}}, "98", "99"},
        {"both 0", {{'l', "0"}, {'h', "0"}}, "00", "01"},
    };
    Open();
    // Every change event of either field, the re-entered ones too.
    int changes = 0;
    for (TCustomEdit* field : {static_cast<TCustomEdit*>(form->LowTriggerMaskEdit),
                               static_cast<TCustomEdit*>(form->HighTriggerMaskEdit)}) {
        // The form's own handler is copied before it is replaced, and the wrapper calls that copy.
        // A correction that sets a field's text from inside the handler therefore comes back
        // through the wrapper and is counted too.
        const TNotifyEvent handler = field->OnChange;
        field->OnChange = TNotifyEvent::FromFunction([&changes, handler](TObject* sender) {
            ++changes;
            handler(sender);
        });
    }
    for (const Case& c : cases) {
        ClickControl(form, "DefaultsBitBtn");  // 08 and 70 to start from
        for (const auto& [which, text] : c.entered) {
            // Counted anew for each entry, so the changes made by Set Defaults or by the entry
            // before do not add to the limit.
            changes = 0;
            Replace(which == 'l' ? form->LowTriggerMaskEdit : form->HighTriggerMaskEdit, text);
            EXPECT_GE(changes, 1) << c.what;
            EXPECT_LE(changes, 3) << c.what << ": the correction must not feed on itself";
        }
        Key(VK_TAB);  // a one-digit value is put in order once it is left
        EXPECT_EQ(form->LowTriggerMaskEdit->Text(), c.low) << c.what;
        EXPECT_EQ(form->HighTriggerMaskEdit->Text(), c.high) << c.what;
        EXPECT_EQ(watcher->CpuTriggerLow, std::stoi(c.low)) << c.what;
        EXPECT_EQ(watcher->CpuTriggerHigh, std::stoi(c.high)) << c.what;
        Ticks(1);
        // The fields pad to two digits while the file holds plain numbers, so "08" is turned into
        // 8 and back into "8" before comparing.
        EXPECT_EQ(Setting("CpuTriggerLow"), std::to_string(std::stoi(c.low))) << c.what;
        EXPECT_EQ(Setting("CpuTriggerHigh"), std::to_string(std::stoi(c.high))) << c.what;
    }

    // The last Set Defaults click left 08 here. Reading 00 and 0 afterwards shows that an emptied
    // field counts as zero and does not keep its former value.
    Replace(form->MinChangeIntervalMaskEdit, "");
    EXPECT_EQ(form->MinChangeIntervalMaskEdit->Text(), "00");
    EXPECT_EQ(watcher->CpuMinInterval, 0);
    Ticks(1);
    EXPECT_EQ(Setting("CpuMinInterval"), "0");
}

// Digit by digit, as a user types over the selected field: a pair out of
// order waits for the second digit or for the field to be left.
TEST_F(OptionsTest, EveryThresholdCanBeTypedDigitByDigit)
{
    struct Case {
        const char* what;
        char field;          // 'l' low, 'h' high
        const char* typed;
        const char* typing;  // both fields, low/high, before the field is left
        const char* left;    // and after
    };
    // A pair out of order may stand while typing: 5 under a low of 8 shows 08/05, and leaving the
    // field raises it to 09. A leading zero does not end the wait, so 05 behaves the same. For 75
    // over 70 the first digit gives 07, which is in order, and the second gives 75, which is
    // corrected to 69 at once, before the field is left.
    const Case cases[] = {
        {"20 over a low of 8", 'h', "20", "08/20", "08/20"},
        {"9 over a low of 8", 'h', "9", "08/09", "08/09"},
        {"5 under a low of 8", 'h', "5", "08/05", "08/09"},
        {"05 under a low of 8", 'h', "05", "08/05", "08/09"},
        {"one digit of 75", 'l', "7", "07/70", "07/70"},
        {"75 over a high of 70", 'l', "75", "69/70", "69/70"},
        {"low 0", 'l', "0", "00/70", "00/70"},
    };
    Open();
    const auto fields = [this] { return form->LowTriggerMaskEdit->Text() + "/" + form->HighTriggerMaskEdit->Text(); };
    for (const Case& c : cases) {
        ClickControl(form, "DefaultsBitBtn");  // 08 and 70 to start from
        TCustomEdit* field = c.field == 'l' ? form->LowTriggerMaskEdit : form->HighTriggerMaskEdit;
        ClickAt(field, 3, 3);
        KeyWith(VK_CONTROL, 'A');
        // The virtual key codes of the digits equal their character codes, so each character can
        // be sent as a key.
        for (const char* digit = c.typed; *digit; ++digit) Key(*digit);
        EXPECT_EQ(fields(), c.typing) << c.what;
        // The two texts differ just where typing left the pair out of order. The engine must then
        // still hold the defaults 8 and 70, not the 8 and 5 on show.
        const bool inOrder = std::string(c.typing) == c.left;
        if (!inOrder) {
            EXPECT_EQ(watcher->CpuTriggerLow, 8) << c.what << ": the engine keeps a pair in order";
            EXPECT_EQ(watcher->CpuTriggerHigh, 70) << c.what;
        }
        Key(VK_TAB);
        EXPECT_EQ(fields(), c.left) << c.what;
        const std::string left = c.left;
        // Both fields show two digits, so in "08/09" the low value is the first two characters and
        // the high one starts at index 3.
        EXPECT_EQ(watcher->CpuTriggerLow, std::stoi(left.substr(0, 2))) << c.what;
        EXPECT_EQ(watcher->CpuTriggerHigh, std::stoi(left.substr(3))) << c.what;
    }

    // Closing the window leaves the field too.
    ClickControl(form, "DefaultsBitBtn");
    ClickAt(form->HighTriggerMaskEdit, 3, 3);
    KeyWith(VK_CONTROL, 'A');
    Key('5');
    // Neither Tab nor a tick comes between the key and the close, so closing has to raise the 5 to
    // 9 and also save it.
    CloseWindow();
    EXPECT_EQ(Setting("CpuTriggerLow"), "8");
    EXPECT_EQ(Setting("CpuTriggerHigh"), "9");
}

TEST_F(OptionsTest, TheTrackBarAtItsFarEndSmoothsAt99)
{
    Open();
    form->SmoothingTrackBar->SetFocus();
    Pump();
    Key(VK_END);
    // The bar itself may stand at 100. The limit applies to the value taken from it, so the
    // watcher gets 99, and the factor is that value divided by 100.
    ASSERT_EQ(form->SmoothingTrackBar->Position(), 100);
    EXPECT_EQ(watcher->CpuSmoothing, 99);
    EXPECT_DOUBLE_EQ(watcher->SmoothingFactor, 0.99);
    EXPECT_EQ(form->StatusBar->SimpleText(), "CPU Smoothing at 99   ");
    Ticks(1);
    EXPECT_EQ(Setting("CpuSmoothing"), "99");
    Key(VK_HOME);
    EXPECT_EQ(watcher->CpuSmoothing, 0);
    Ticks(1);
    EXPECT_EQ(Setting("CpuSmoothing"), "0");
}

TEST_F(OptionsTest, TheTrackBarMovedByKeysSetsTheSmoothingAndSaysSo)
{
    Open();
    ASSERT_EQ(form->SmoothingTrackBar->Position(), 80);
    form->SmoothingTrackBar->SetFocus();
    Pump();
    // Each Left key moves the bar by one: 80 less 45 is 35. The position is checked first because
    // this count depends on starting at 80.
    for (int i = 0; i < 45; ++i) Key(VK_LEFT);
    ASSERT_EQ(form->SmoothingTrackBar->Position(), 35);
    EXPECT_EQ(form->StatusBar->SimpleText(), "CPU Smoothing at 35   ");
    EXPECT_EQ(watcher->CpuSmoothing, 35);
    EXPECT_DOUBLE_EQ(watcher->SmoothingFactor, 0.35);
    Ticks(1);
    EXPECT_EQ(Setting("CpuSmoothing"), "35");
}

TEST_F(OptionsTest, SetDefaultsOnTheLogPageResetsTheNumbersAndLeavesTheRest)
{
    // Written before the window opens, so the form starts from it. Each number and switch that Set
    // Defaults resets differs here from its default, so a reset that missed one would show. The
    // logging and launch values are the ones that must survive.
    folder.Write("Quelvo.ini",
                 "[GuiConfig]\nActivePage=2\n[Settings]\nCpuTriggerLow=30\nCpuTriggerHigh=40\nCpuMinInterval=5\n"
                 "CpuSmoothing=20\nBalloonTips=0\nLogging=1\nDoubleClickMethod=1\nLeftClickLaunch=/opt/t/tool\n"
                 "LaunchCaption=Tool\n");
    Open();
    ASSERT_EQ(form->PageControl->ActivePage(), form->LogTabSheet);
    ASSERT_TRUE(form->DefaultsBitBtn->Visible());
    ClickControl(form, "DefaultsBitBtn");
    EXPECT_EQ(form->LowTriggerMaskEdit->Text(), "08");
    EXPECT_EQ(form->HighTriggerMaskEdit->Text(), "70");
    EXPECT_EQ(form->MinChangeIntervalMaskEdit->Text(), "08");
    EXPECT_EQ(form->SmoothingTrackBar->Position(), 80);
    EXPECT_TRUE(form->BalloonCheckBox->Checked());
    EXPECT_EQ(form->DoubleClickOption->Text(), "Toggle Enable");
    EXPECT_EQ(form->StatusBar->SimpleText(), "CPU Smoothing at 80   ");
    EXPECT_TRUE(form->LogFileCheckBox->Checked());
    EXPECT_EQ(form->LaunchAppEdit->Text(), "/opt/t/tool");
    EXPECT_EQ(form->LaunchCaptionEdit->Text(), "Tool");
    EXPECT_DOUBLE_EQ(watcher->SmoothingFactor, 0.8);
    Ticks(1);
    // The starting file has no StartWithWindows line, and a missing key reads as "", so "0" also
    // shows that the save adds keys which were not there before.
    const std::vector<std::pair<const char*, const char*>> expected = {
        {"CpuTriggerLow", "8"}, {"CpuTriggerHigh", "70"},   {"CpuMinInterval", "8"},
        {"CpuSmoothing", "80"}, {"DoubleClickMethod", "2"}, {"BalloonTips", "1"},
        {"Logging", "1"},       {"LeftClickLaunch", "/opt/t/tool"}, {"LaunchCaption", "Tool"},
        {"StartWithWindows", "0"},
    };
    for (const auto& [key, value] : expected) EXPECT_EQ(Setting(key), value) << key;
}

TEST_F(OptionsTest, TypingInTheLaunchEditMarksEachKeyAndWritesOncePerTick)
{
    Open();
    form->LaunchAppEdit->SetFocus();
    Pump();
    for (const char c : std::string("tools")) {
        // Cleared before each key, so every letter has to set the mark itself; otherwise the first
        // would hide a later one that failed to.
        form->Dirty = false;
        Screen().TypeText(std::string(1, c));
        Pump();
        EXPECT_TRUE(form->Dirty) << c;
    }
    EXPECT_FALSE(fs::exists(folder.File("Quelvo.ini"))) << "nothing written between ticks";
    Ticks(1);
    EXPECT_EQ(Setting("LeftClickLaunch"), "tools");
    // Taken after the tick that saved the text. Two more ticks without a change must leave this
    // same file in place.
    const ino_t written = Inode(folder.File("Quelvo.ini"));
    Ticks(2);
    EXPECT_EQ(Inode(folder.File("Quelvo.ini")), written) << "nothing more to write";
}

TEST_F(OptionsTest, ABrowsedOrDroppedToolFillsBothEdits)
{
    folder.Write("Quelvo.ini", "[Settings]\nLeftClickLaunch=/opt/old/tool\nLaunchCaption=Old\n");
    fs::create_directories(folder.File("x"));
    const std::string app = folder.Write("x/app.exe", "#!/bin/sh\n");
    std::vector<TFileDialogRequest> asked;
    std::optional<std::string> answer;
    // The answer is captured by reference, so assigning it later changes what the next dialog
    // returns. While it is empty the dialog counts as cancelled, which must leave both the edit
    // and the dirty mark alone.
    SetFileDialogResponder([&](const TFileDialogRequest& request) {
        asked.push_back(request);
        return answer;
    });
    Open();

    ClickControl(form, "LaunchAppOpenSpeedButton");  // cancelled
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Title, "Select Application File");
    EXPECT_EQ(asked[0].FileName, "/opt/old/tool") << "the dialog starts from the edit's text";
    EXPECT_EQ(form->LaunchAppEdit->Text(), "/opt/old/tool");
    EXPECT_FALSE(form->Dirty);

    answer = app;
    ClickControl(form, "LaunchAppOpenSpeedButton");
    EXPECT_EQ(form->LaunchAppEdit->Text(), app);
    // The caption takes the file name without its folder and replaces the "Old" read from the
    // file.
    EXPECT_EQ(form->LaunchCaptionEdit->Text(), "app.exe");
    Ticks(1);
    EXPECT_EQ(Setting("LeftClickLaunch"), app);
    EXPECT_EQ(Setting("LaunchCaption"), "app.exe");

    // The same by a drop, after the user emptied both edits.
    Replace(form->LaunchAppEdit, "");
    // The drop brings the same file as the browse did. Without emptying both edits first, text
    // left over from browsing would pass for the result of the drop.
    Replace(form->LaunchCaptionEdit, "");
    Ticks(1);
    ASSERT_EQ(Setting("LeftClickLaunch"), "");
    ASSERT_TRUE(quelvo::win::PostDroppedFiles(form->LaunchAppEdit->Handle(), {app}, POINT{5, 5}));
    Pump();
    EXPECT_EQ(form->LaunchAppEdit->Text(), app);
    EXPECT_EQ(form->LaunchCaptionEdit->Text(), "app.exe");
    Ticks(1);
    EXPECT_EQ(Setting("LeftClickLaunch"), app);
    EXPECT_EQ(Setting("LaunchCaption"), "app.exe");
}

TEST_F(OptionsTest, TheSwitchesAndTheDoubleClickActionReachTheFile)
{
    Open();
    ClickControl(form, "LogFileCheckBox");
    EXPECT_TRUE(form->Dirty);
    ClickControl(form, "BalloonCheckBox");
    form->DoubleClickOption->SetFocus();
    Pump();
    Key(VK_DOWN);
    EXPECT_EQ(form->DoubleClickOption->Text(), "3rd Party Tool");
    // The form's options take the choice before any tick, while the file gets it at the next one.
    // The stored number belongs to the entry: "3rd Party Tool" is 1, and "Toggle Enable" is the 2
    // that Set Defaults writes.
    EXPECT_EQ(form->Options.DoubleClickMethod, 1) << "copied at once";
    Ticks(1);
    EXPECT_EQ(Setting("Logging"), "1");
    EXPECT_EQ(Setting("BalloonTips"), "0");
    EXPECT_EQ(Setting("DoubleClickMethod"), "1");
}

}  // namespace
