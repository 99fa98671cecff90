// The configuration window in-process: how it opens, what it reads from
// and writes to the settings file (and the legacy rules file), closing,
// hints in the status bar, a failing handler, a settings file that cannot
// be written, a missing engine library, and what the window shows.
#include "tests/configurator/ConfiguratorFixture.h"

#include <filesystem>
#include <fstream>
#include <utility>

#include "components/treelist/cxTL.h"
#include "platform/controls/ctldefs.h"
#include "platform/hostlib/stdctrls/buttons.h"
#include "platform/hostlib/stdctrls/stdctrls.h"
#include "platform/system/fake_system.h"
#include "platform/system/runtime_folder.h"
#include "platform/windows/loop.h"
#include "platform/windows/winuser.h"

using namespace configuratortest;
using namespace hostlib;
namespace fs = std::filesystem;

namespace {

// Callers put line ends, or a bare CR, into the part they look for, so a match can pin where a
// value stops and not just how it begins.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// No settings file exists here, so the caption, place, size and page checked are the window's own
// defaults. The three ticks come before the click so that a write by the watch cycle would show,
// and the close through the OK button is then compared with the whole expected file, not with a
// part of it.
TEST_F(ConfiguratorTest, AnEmptyFolderOpensAsDesignedAndOnlyTheCloseWritesTheFile)
{
    Open();
    EXPECT_EQ(form->Caption(), "Quelvo Configuration GUI version G9");
    EXPECT_EQ(form->Left(), 264);
    EXPECT_EQ(form->Top(), 338);
    EXPECT_EQ(form->Width(), 520);
    EXPECT_EQ(form->Height(), 400) << "taller than designed: the rule list shows rows";
    EXPECT_EQ(form->Constraints()->MinHeight(), 320);
    EXPECT_EQ(form->PageControl->ActivePage(), form->ConfigTabSheet);
    EXPECT_EQ(form->StatusBar->SimpleText(), "");
    EXPECT_FALSE(watcher->EnforceRules) << "the configurator never acts on processes itself";
    EXPECT_FALSE(std::as_const(*form).ShowHint()) << "hints go to the status bar only";
    Ticks(3);
    EXPECT_FALSE(fs::exists(folder.File("Quelvo.ini"))) << "nothing changed, nothing written";
    ClickControl(form, "OkBitBtn");
    EXPECT_EQ(Settings(), kEmptyFolderSettings);
}

TEST_F(ConfiguratorTest, LegacyRulesAreReadOnlyWithoutASettingsFileAndLeftAlone)
{
    // Four lines give two rules: the // line and the lower-case idle line yield none, while IDLE
    // becomes Force Low and HIGH becomes Force High. In this file the bar parts program from
    // priority; in the settings file it parts one rule from the next, and a question mark stands
    // between program and action.
    const std::string legacy = "hog.exe|IDLE\n// x\nbar.exe|idle\nfoo.exe|HIGH\n";
    folder.Write("ApplicationOverrides.txt", legacy);
    Open();
    EXPECT_EQ(form->cxTreeListRules->Count(), 2);
    EXPECT_TRUE(form->Dirty) << "rules read at start are saved on the first tick";
    EXPECT_TRUE(form->RulesChanged);
    Ticks(1);
    EXPECT_TRUE(Has(Settings(), "RuleStrings=hog.exe?Force Low|foo.exe?Force High\r\r\n")) << Settings();
    EXPECT_EQ(TempFolder::Read(folder.File("ApplicationOverrides.txt")), legacy);
    CloseWindow();

    // With a settings file, the legacy file is not read at all.
    form->Free();
    // TearDown frees whatever form still points to, so the pointer is cleared as soon as its
    // window is gone.
    form = nullptr;
    // The legacy file still lies in the folder with its two rules, so a count of one below shows
    // that nothing was merged from it.
    folder.Write("Quelvo.ini", "[Rules]\nRuleStrings=a.exe?Ignore\n");
    Open();
    ASSERT_EQ(form->cxTreeListRules->Count(), 1);
    EXPECT_EQ(form->cxTreeListRules->Items(0)->GetText(0), "a.exe");
    EXPECT_FALSE(form->Dirty);
    CloseWindow();
    // The text still ends its lines with a plain LF. A save would have turned them into CR CR LF,
    // so equality shows that the close wrote nothing.
    EXPECT_EQ(Settings(), "[Rules]\nRuleStrings=a.exe?Ignore\n");
}

TEST_F(ConfiguratorTest, OpeningIsNoChangeAndAFileChangedByHandMeanwhileOutlivesAClose)
{
    // a.exe stands here twice, and the list shows two rows for the three entries. The first entry
    // wins, as the save further down keeps Force Low. Dropping the duplicate while reading must
    // not count as a change, or opening the window would already rewrite the file.
    const std::string file = "[GuiConfig]\nWindow.Left=100\n[Settings]\nCpuTriggerHigh=60\n"
                             "[Rules]\nRuleStrings=a.exe?Force Low|b.exe?Ignore|a.exe?Ignore\n";
    folder.Write("Quelvo.ini", file);
    Open();
    EXPECT_EQ(form->cxTreeListRules->Count(), 2);
    EXPECT_FALSE(form->Dirty);
    EXPECT_FALSE(form->RulesChanged);
    Ticks(3);
    EXPECT_EQ(Settings(), file) << "nothing written while nothing changed";
    // Written while the window is open and holds the older rules. A close that saved without a
    // change would lose the hand.exe entry.
    const std::string byHand = file + "[Rules]\nRuleStrings=a.exe?Force Low|b.exe?Ignore|hand.exe?Ignore\n";
    folder.Write("Quelvo.ini", byHand);
    CloseWindow();
    EXPECT_EQ(Settings(), byHand);
    form->Free();
    form = nullptr;

    // The window's own place and pages are changes of their own.
    folder.Write("Quelvo.ini", file);
    Open();
    form->SetLeft(140);
    // A moved window alone does not make the tick write; the new place waits for the close. That
    // save writes out the list as read, so the duplicate a.exe entry disappears from the file with
    // it.
    Ticks(1);
    EXPECT_EQ(Settings(), file) << "saved at the close";
    CloseWindow();
    EXPECT_TRUE(Has(Settings(), "Window.Left=140\r\r\n")) << Settings();
    EXPECT_TRUE(Has(Settings(), "RuleStrings=a.exe?Force Low|b.exe?Ignore\r\r\n")) << Settings();
    form->Free();
    form = nullptr;
    const std::string saved = Settings();
    Open();
    // Inverted instead of set to a fixed value, so it is a change whichever state the file gave
    // the box.
    form->HideLowCheckBox->SetChecked(!form->HideLowCheckBox->Checked());
    CloseWindow();
    EXPECT_NE(Settings(), saved);
}

TEST_F(ConfiguratorTest, AHandWrittenFileIsReadAndRewrittenInTheProgramsOwnForm)
{
    // The section and key are in lower case and must still be found. The comment and the unknown
    // section are there to show that a save writes the program's own settings and carries nothing
    // else over.
    folder.Write("Quelvo.ini", "; my notes\n[Custom]\nKeep=me\n[settings]\ncputriggerhigh=55\n");
    Open();
    EXPECT_EQ(form->HighTriggerMaskEdit->Text(), "55");
    form->LaunchCaptionEdit->SetText("tool");
    CloseWindow();
    const std::string written = Settings();
    EXPECT_TRUE(Has(written, "\r\r\nCpuTriggerHigh=55\r\r\n")) << written;
    EXPECT_FALSE(Has(written, "my notes"));
    EXPECT_FALSE(Has(written, "Custom"));
    // The first LF of the file has to be the one that ends the first CR CR LF; adding 2 steps over
    // the two CRs to reach it.
    EXPECT_EQ(written.find('\n'), written.find("\r\r\n") + 2) << "every line ends CR CR LF";
}

TEST_F(ConfiguratorTest, WindowPagesAndCheckBoxesComeFromTheFileWithinTheirLimits)
{
    // gui holds lines for the [GuiConfig] section. expected is looked for as one piece, so where
    // it has several lines, their order and adjacency count too.
    struct Case {
        const char* gui;
        const char* expected;  // what the next save writes
    };
    // A width of 300 is raised to 510. Page 5 is beyond the three pages, 0 to 2, and is saved as
    // -1, which the window shows as no active page. StartWithWindows=1 comes back as 0 because no
    // shortcut exists in the start-up folder at this point.
    const Case cases[] = {
        {"Window.Left=100\nWindow.Top=50\nWindow.Width=600\nWindow.Height=400\n",
         "Window.Left=100\r\r\nWindow.Top=50\r\r\nWindow.Width=600\r\r\nWindow.Height=400\r\r\n"},
        {"Window.Width=300\n", "Window.Width=510\r\r\n"},
        {"ActivePage=5\n", "ActivePage=-1\r\r\n"},
        {"ActivePage=2\nHideLowCPUs=0\n", "ActivePage=2\r\r\nHideLowCPUs=0\r\r\n"},
        {"StartWithWindows=1\n", "StartWithWindows=0\r\r\n"},
    };
    for (const Case& c : cases) {
        folder.Write("Quelvo.ini", std::string("[GuiConfig]\n") + c.gui + "[Settings]\n");
        Open();
        form->LaunchCaptionEdit->SetText("tool");  // a change, so that the close saves
        CloseWindow();
        EXPECT_TRUE(Has(Settings(), c.expected)) << c.gui << Settings();
        form->Free();
        form = nullptr;
    }
    folder.Write("Quelvo.ini", "[GuiConfig]\nActivePage=5\n[Settings]\n");
    Open();
    EXPECT_EQ(form->PageControl->ActivePage(), nullptr);
    EXPECT_FALSE(form->StartWindowsCheckBox->Checked());
    form->Free();
    form = nullptr;

    // The box follows the shortcut, whatever the file says.
    fs::create_directories(StartupFolder());
    // The unnamed stream closes at the end of the statement, so the shortcut is complete on disk
    // before the window opens and looks for it.
    std::ofstream(StartupFolder() + "/Quelvo.desktop") << "[Desktop Entry]\n";
    folder.Write("Quelvo.ini", "[GuiConfig]\nStartWithWindows=0\n[Settings]\n");
    Open();
    EXPECT_TRUE(form->StartWindowsCheckBox->Checked());
    form->LaunchCaptionEdit->SetText("tool");
    CloseWindow();
    EXPECT_TRUE(Has(Settings(), "StartWithWindows=1\r\r\n"));
}

TEST_F(ConfiguratorTest, ThresholdsBeyondTwoDigitsAreBroughtIntoTheFields)
{
    // 150 is cut to 99, -3 raised to 0 and the interval 0 raised to 1. The edit fields pad to two
    // digits, 00 and 01, while the file gets the plain numbers.
    folder.Write("Quelvo.ini",
                 "[Settings]\nCpuTriggerHigh=150\nCpuTriggerLow=-3\nCpuMinInterval=0\nCpuSmoothing=150\n");
    Open();
    EXPECT_EQ(form->HighTriggerMaskEdit->Text(), "99");
    EXPECT_EQ(form->LowTriggerMaskEdit->Text(), "00");
    EXPECT_EQ(form->MinChangeIntervalMaskEdit->Text(), "01");
    EXPECT_EQ(form->SmoothingTrackBar->Position(), 99);
    form->LaunchCaptionEdit->SetText("tool");
    CloseWindow();
    const std::string written = Settings();
    // The trailing CR ends the number, so CpuMinInterval=1 cannot be matched by a 10.
    for (const char* line : {"CpuTriggerHigh=99\r", "CpuTriggerLow=0\r", "CpuMinInterval=1\r", "CpuSmoothing=99\r"})
        EXPECT_TRUE(Has(written, line)) << line << written;
}

TEST_F(ConfiguratorTest, ASettingsFileThatCannotBeWrittenStaysDirtyAndClosingSaysWhy)
{
    // A folder under the file's name makes reading and writing fail for root as well, which taking
    // away permissions would not.
    fs::create_directory(folder.File("Quelvo.ini"));
    // The user agrees to replace what could not be read; a folder stays one.
    Application->SetMessageBoxResponder([this](const std::string& text, const std::string& caption, UINT flags) {
        boxes.push_back({text, caption, flags});
        // The mask leaves only the kind of buttons, so icon or default-button flags do not affect
        // the answer: Yes to a question, OK to a plain message.
        return (flags & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
    });
    Open();
    // Opening sets neither flag by itself here. RulesChanged is set too, so that a successful save
    // would have had a reload to ask for.
    form->Dirty = true;
    form->RulesChanged = true;
    Ticks(2);
    ASSERT_EQ(boxes.size(), 1u) << "asked once whether to replace it";
    EXPECT_TRUE(form->Dirty) << "tried again on the next tick";
    EXPECT_FALSE(form->RequestPending) << "no reload for a file that was not written";
    CloseWindow();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(Has(boxes[1].text, folder.File("Quelvo.ini"))) << boxes[1].text;
    EXPECT_TRUE(Has(boxes[1].text, "Is a directory")) << boxes[1].text;
    EXPECT_TRUE(fs::is_directory(folder.File("Quelvo.ini")));
}

TEST_F(ConfiguratorTest, AFailingTickShowsTheErrorAndTheCycleGoesOn)
{
    Open();
    // Without a watcher the next tick fails, and the error must end in one message box instead of
    // ending the cycle.
    cfg::SetWatcher(nullptr);
    Ticks(1);
    ASSERT_EQ(boxes.size(), 1u);
    cfg::SetWatcher(watcher.get());
    // Gives the next tick something to save; the file then proves that the tick ran through, and
    // the unchanged box count that it did so without an error.
    form->Dirty = true;
    Ticks(1);
    EXPECT_TRUE(fs::exists(folder.File("Quelvo.ini")));
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(ConfiguratorTest, TheHintOfTheControlUnderTheMouseShowsInTheStatusBar)
{
    Open();
    TControl* ok = FindControlByName(form, "OkBitBtn");
    Screen().MoveMouse(At(ok, ok->Width() / 2, ok->Height() / 2));
    Pump();
    EXPECT_EQ(form->StatusBar->SimpleText(), "Apply settings and close");
    EXPECT_EQ(hostlib::Application->HintWindow(), nullptr) << "no tooltip";
}

// A runtime folder passed over because its path leaves no room for a
// socket's address is said as the tray says it: on standard error, in the
// log, and in the status bar wherever no hint is.
TEST_F(ConfiguratorTest, ARuntimeFolderPassedOverForALongPathIsSaid)
{
    quelvo::sys::UserPlaces places;
    // A socket address on Linux holds 108 bytes of path, so a 180-character name is too long by
    // itself, yet still valid as a folder name. All four places lie inside the test's folder, so
    // the choice does not depend on the machine.
    places.xdgRuntimeDir = folder.Path() + "/" + std::string(180, 'r');
    places.xdgStateHome = folder.File("state");
    places.runUser = folder.File("no-run-user");
    places.tmp = folder.Path();
    const quelvo::sys::RuntimeFolderResult used = quelvo::sys::RuntimeFolderFor(places, ::geteuid());
    ASSERT_TRUE(used) << used.error;
    ASSERT_TRUE(Has(used.notice, "too long for the address of a socket")) << used.notice;
    // Must come before the window opens, since the notice is printed and logged during the
    // opening.
    quelvo::win::SetRuntimeFolder(used.path, used.notice);

    testing::internal::CaptureStderr();
    Open();
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(Has(printed, "QuelvoConfigurator: " + used.notice + "\n")) << printed;
    EXPECT_TRUE(Has(TempFolder::Read(folder.File("Quelvo.log")), " -> Runtime folder moved | " + used.notice + "\n"));
    EXPECT_EQ(form->StatusBar->SimpleText(), used.notice);
    Application->SetHint("a hint");
    EXPECT_EQ(form->StatusBar->SimpleText(), "a hint");
    Application->SetHint("");
    EXPECT_EQ(form->StatusBar->SimpleText(), used.notice) << "said again where no hint is";
}

TEST(ConfiguratorStart, WithoutTheProcessStatusLibraryTheProgramEndsWithOne)
{
    // The block runs in a child process, so neither the fake system nor the exit reaches the other
    // tests. Code 7 would mean that RunConfigurator had returned; the expected 1 has to come from
    // the program itself.
    EXPECT_EXIT(
        {
            quelvo::sys::FakeSystem fake;
            fake.SetLibraryMissing("PSAPI.DLL");
            quelvo::sys::FakeSystemScope scope(fake);
            cfg::RunConfigurator();
            std::exit(7);
        },
        testing::ExitedWithCode(1), "");
}

// ---- what the window shows ---------------------------------------------------------------

class ConfiguratorPixels : public ConfiguratorTest {
protected:
    // Goes through screen coordinates because a control may sit several parents deep, while the
    // pixel is read from the form's window.
    std::uint32_t Pixel(TControl* control, int x, int y)
    {
        const POINT p = form->ScreenToClient(control->ClientToScreen(POINT{x, y}));
        return Screen().ClientPixel(form->Handle(), p.x, p.y);
    }
    // A COLORREF keeps red in the lowest byte, screen pixels in the highest: pure red 0x0000FF
    // becomes 0xFF0000. ColorToRGB first resolves system colours such as clBtnFace.
    static std::uint32_t Rgb(TColor colour)
    {
        const COLORREF c = ColorToRGB(colour);
        return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    }
    // How many pixels of a control's rectangle differ from a colour.
    int Differing(TControl* control, const RECT& r, std::uint32_t colour)
    {
        // Right and bottom are exclusive, so RECT{6, 0, 60, 12} covers 54 by 12 pixels.
        int count = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) count += Pixel(control, x, y) != colour;
        return count;
    }
};

TEST_F(ConfiguratorPixels, TheConfigurationPageIsPressedWithItsGroupsAndTheProcessOnlyControlsGone)
{
    Open();
    Ticks(1);
    TPageControl* pages = form->PageControl;
    const std::uint32_t face = Rgb(clBtnFace);
    const std::uint32_t shadow = Rgb(clBtnShadow);
    for (int i = 0; i < 3; ++i) {
        const RECT tab = pages->TabRect(i);
        // Inside the tab, clear of its caption: pressed tabs are filled.
        EXPECT_EQ(Pixel(pages, tab.left + 2, tab.top + 2), i == 1 ? shadow : face) << "tab " << i;
    }
    for (const char* name : {"GroupBox1", "GroupBox2"}) {
        TControl* group = FindControlByName(form, name);
        ASSERT_TRUE(group->Visible());
        // The caption's text at its top left, the frame below it.
        EXPECT_GT(Differing(group, RECT{6, 0, 60, 12}, face), 10) << name << " caption";
        // The strip is two pixels wide. For a group 100 high it has 76 rows, so a one-pixel frame
        // line gives 76 differing pixels where more than 50 are needed.
        EXPECT_GT(Differing(group, RECT{0, 20, 2, group->Height() - 4}, face), group->Height() / 2) << name << " frame";
    }
    TControl* hideLow = form->HideLowCheckBox;
    EXPECT_FALSE(hideLow->Visible());
    // A hidden control keeps its rectangle, so the same coordinates now read what its parent
    // painted there.
    EXPECT_EQ(Differing(hideLow, RECT{0, 0, hideLow->Width(), hideLow->Height()}, face), 0)
        << "the hidden check box leaves the window's background";
}

}  // namespace
