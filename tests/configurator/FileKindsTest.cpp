// The window with every kind of thing in place of each file it opens (the
// settings, the legacy rules, the log and the start-up entry): the user's
// data stays byte for byte, nothing outside the program's folder changes,
// nothing hangs, and a settings file that could not be used is replaced
// only when the user changed something and agreed.
#include "tests/configurator/ConfiguratorFixture.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "components/treelist/cxTL.h"
#include "engine/CIniFile.h"
#include "platform/controls/ctldefs.h"
#include "platform/hostlib/stdctrls/comctrls.h"
#include "platform/hostlib/visual/menus.h"
#include "platform/hostlib/stdctrls/stdctrls.h"
#include "platform/windows/winuser.h"
#include "tests/common/FileKinds.h"

using namespace configuratortest;
using namespace hostlib;
using namespace quelvo::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

bool FileKindsHas(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class FileKindsTest : public ConfiguratorTest {
protected:
    // A fresh engine, window and folders for the next case.
    void Reset()
    {
        // The window goes first, while the engine whose process records point to its rows still
        // exists.
        if (form) form->Free();
        form = nullptr;
        NewWatcher();
        // Only the entries are removed, so the three folders and paths built from them stay good
        // for the next case. With the error_code, a folder that cannot be opened gives an empty
        // loop instead of an exception.
        for (const std::string& path : {folder.Path(), outside.Path(), StartupFolder()}) {
            std::error_code ec;
            for (const auto& entry : fs::directory_iterator(path, ec)) fs::remove_all(entry.path(), ec);
        }
        // Counts of boxes start from zero in each case.
        boxes.clear();
    }
    // Process records keep the rows of the window that showed them: a new
    // window starts with a new engine.
    void NewWatcher()
    {
        // The assignment destroys the previous engine, so cfg must be given the new one before any
        // window opens.
        watcher = std::make_unique<ProcessWatcher>();
        cfg::SetWatcher(watcher.get());
    }
    // What a user does who only looks: opens the window, lets it tick and
    // closes it, as anyone but root (so that an unreadable file is one).
    void OpenTickAndClose(const char* kind, const std::function<void()>& meanwhile = {})
    {
        // Declared first and so destroyed last: the limit covers closing and freeing the window as
        // well as opening it.
        const HangWatch watch(std::string("the window with a ") + kind, 60s);
        const WithoutFileOverride asAnyone;
        NewWatcher();
        Open();
        Ticks(2);
        // Runs before the status line is copied, so a message caused by this step is what the test
        // sees.
        if (meanwhile) meanwhile();
        // Copied while the window stands; the tests compare it after the form has been freed.
        status = form->StatusBar->SimpleText();
        CloseWindow();
        form->Free();
        form = nullptr;
    }
    std::string Log() const { return TempFolder::Read(folder.File("Quelvo.log")); }

    // Holds what the links lead to, apart from the program's folder, so a write through a link
    // shows up in OutsideKept.
    TempFolder outside;
    std::string status;
};

TEST_F(FileKindsTest, ASettingsFileThatCannotBeUsedIsKeptAndTheUserToldWhy)
{
    // Bare LF and a single section: a save writes every section with CR CR LF, so even one that
    // changed no value would break the comparison with this text.
    const std::string good = "[Rules]\nRuleStrings=mine.exe?Ignore\n";
    const std::string path = folder.File("Quelvo.ini");
    for (const auto& [kind, name] : AllFileKinds()) {
        SCOPED_TRACE(name);
        Reset();
        const PlacedFile file(kind, path, outside.File("settings"), good, CIniFile::kMaxFileSize);
        // Stays -1 if the step inside the window never ran, which fails the count below for every
        // kind.
        int rules = -1;
        OpenTickAndClose(name, [&] { rules = form->cxTreeListRules->Count(); });
        EXPECT_TRUE(boxes.empty()) << boxes.front().text;
        EXPECT_TRUE(file.OutsideKept());
        // A symbolic or hard link still yields its one rule, although the status line and the log
        // report it further down.
        EXPECT_EQ(rules, kind == FileKind::Regular || kind == FileKind::LinkToFile || kind == FileKind::HardLink ? 1 : 0);
        if (kind == FileKind::Regular) {
            EXPECT_EQ(status, "");
            EXPECT_EQ(Settings(), good) << "nothing changed: left as it is at close";
            continue;
        }
        EXPECT_TRUE(file.Kept());
        // Only the start of the message is fixed here; the reason after the colon is left open.
        const std::string told = kind == FileKind::LinkToFile ? path + " is a symbolic link: "
                                 : kind == FileKind::HardLink ? path + " is a file with 2 names (a hard link): "
                                                              : path + " could not be read: ";
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        EXPECT_EQ(status.rfind(told, 0), 0u) << status;
        EXPECT_TRUE(FileKindsHas(Log(), " -> Settings not read | " + told)) << Log();
    }
}

TEST_F(FileKindsTest, AChangeReplacesAnUnusableSettingsFileOnlyWhenTheUserAgrees)
{
    const std::string path = folder.File("Quelvo.ini");
    int answer = IDNO;
    // The responder holds answer by reference, so setting it between clicks decides the next box.
    // Every box is recorded, which makes boxes.size() the number of questions asked so far.
    Application->SetMessageBoxResponder([&](const std::string& text, const std::string& caption, UINT flags) {
        boxes.push_back({text, caption, flags});
        return answer;
    });
    for (const FileKind kind : {FileKind::Garbage, FileKind::LinkToFile, FileKind::HardLink, FileKind::Fifo}) {
        SCOPED_TRACE(static_cast<int>(kind));
        Reset();
        const PlacedFile file(kind, path, outside.File("settings"), "[Rules]\nRuleStrings=mine.exe?Ignore\n", 1 << 20);
        answer = IDNO;
        Open();
        Ticks(1);
        EXPECT_TRUE(boxes.empty());
        // Said again wherever the mouse leaves no hint.
        Application->SetHint("a hint");
        Application->SetHint("");
        EXPECT_EQ(form->StatusBar->SimpleText().rfind(path + " ", 0), 0u) << form->StatusBar->SimpleText();

        ClickControl(form, "LogFileCheckBox");
        Ticks(1);
        ASSERT_EQ(boxes.size(), 1u);
        // The mask drops the icon and default-button bits and leaves only which buttons the box
        // offers.
        EXPECT_EQ(boxes[0].flags & MB_TYPEMASK, static_cast<UINT>(MB_YESNO));
        EXPECT_TRUE(FileKindsHas(boxes[0].text, path)) << boxes[0].text;
        // The declined change is still unsaved during these ticks, so a question tied to the tick
        // instead of the change would show as a second box.
        Ticks(2);
        EXPECT_EQ(boxes.size(), 1u) << "asked once per change";
        EXPECT_TRUE(file.Kept()) << "declined";

        answer = IDYES;
        ClickControl(form, "BalloonCheckBox");
        Ticks(1);
        EXPECT_EQ(boxes.size(), 2u);
        // symlink_status does not follow links, so a link left in place fails here even when its
        // target is a regular file.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
        // Logging=1 comes from the first click, whose save was declined: the window kept it and
        // writes it together with the second change. Both values are the reverse of the defaults,
        // 0 and 1.
        EXPECT_TRUE(FileKindsHas(Settings(), "Logging=1\r\r\nBalloonTips=0\r\r\n")) << Settings();
        EXPECT_FALSE(FileKindsHas(form->StatusBar->SimpleText(), path)) << "no longer said";
        EXPECT_TRUE(file.OutsideKept()) << "the link itself is replaced, not what it points to";
        CloseWindow();
        EXPECT_EQ(boxes.size(), 2u) << "saved as any other file from then on";
    }

    // A change not yet saved is asked about at close.
    Reset();
    const PlacedFile file(FileKind::Garbage, path, outside.File("settings"), "", 1 << 20);
    answer = IDNO;
    Open();
    ClickControl(form, "LogFileCheckBox");
    // No tick passes between the click and the close, so the question has to come from closing.
    CloseWindow();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].flags & MB_TYPEMASK, static_cast<UINT>(MB_YESNO));
    EXPECT_TRUE(file.Kept());
}

TEST_F(FileKindsTest, ALegacyRulesFileIsReadOnlyWhenRegularAndNeverWaitedOn)
{
    for (const auto& [kind, name] : AllFileKinds()) {
        SCOPED_TRACE(name);
        Reset();
        const PlacedFile file(kind, folder.File("ApplicationOverrides.txt"), outside.File("legacy"),
                              "legacy.exe|IDLE\n", CIniFile::kMaxFileSize);
        int rules = -1;
        OpenTickAndClose(name, [&] { rules = form->cxTreeListRules->Count(); });
        // Links count as readable here, unlike for the log, because the window only reads this
        // file and never writes it.
        const bool read = kind == FileKind::Regular || kind == FileKind::LinkToFile || kind == FileKind::HardLink;
        EXPECT_EQ(rules, read ? 1 : 0);
        // IDLE in the legacy file becomes Force Low in the settings. The closing \r ties the match
        // to the end of the value, so an extra rule after it would fail.
        EXPECT_EQ(FileKindsHas(Settings(), "RuleStrings=legacy.exe?Force Low\r"), read) << Settings();
        EXPECT_TRUE(file.Kept());
        EXPECT_TRUE(file.OutsideKept());
    }
}

TEST_F(FileKindsTest, ClearLogEmptiesOnlyARegularLogAndFollowsNoLink)
{
    for (const auto& [kind, name] : AllFileKinds()) {
        SCOPED_TRACE(name);
        Reset();
        // Pages count from 0, so the window opens on the third one.
        folder.Write("Quelvo.ini", "[GuiConfig]\nActivePage=2\n");
        const PlacedFile file(kind, folder.File("Quelvo.log"), outside.File("log"), "Fri Dec 11 -> a line | x\n",
                              64 << 10);
        OpenTickAndClose(name, [&] {
            // Looked up by component name, so the form must keep a TMenuItem under exactly this
            // name.
            static_cast<TMenuItem*>(form->FindComponent("ClearLogItem"))->Click();
            Ticks(1);
        });
        // The sort of file decides, not its content: an oversized or garbage log is emptied like
        // any other. A hard link is refused, since emptying it would also empty the data under its
        // other name.
        const bool emptied =
            kind == FileKind::Regular || kind == FileKind::OverTheCap || kind == FileKind::Garbage;
        if (emptied) {
            EXPECT_EQ(Log(), "");
        } else {
            EXPECT_TRUE(file.Kept());
            EXPECT_EQ(status.rfind(file.Path() + " was not cleared: ", 0), 0u) << status;
        }
        EXPECT_TRUE(file.OutsideKept());
    }
}

TEST_F(FileKindsTest, TheStartUpEntryIsOnlyEverRemovedOrMadeAtItsOwnPlace)
{
    for (const auto& [kind, name] : AllFileKinds()) {
        SCOPED_TRACE(name);
        Reset();
        const PlacedFile file(kind, StartupFolder() + "/Quelvo.desktop", outside.File("entry"),
                              "[Desktop Entry]\nExec=/somewhere/mine\n", 1 << 20);
        OpenTickAndClose(name);
        EXPECT_TRUE(file.Kept()) << "only looked at";
        bool checkedAtEnd = false;
        // The same placed file goes through a second window. Two clicks ask for both directions,
        // making and removing the entry, whichever state the box started in.
        OpenTickAndClose(name, [&] {
            ClickControl(form, "StartWindowsCheckBox");
            ClickControl(form, "StartWindowsCheckBox");
            // Read here because the form no longer exists once the call returns.
            checkedAtEnd = form->StartWindowsCheckBox->Checked();
        });
        EXPECT_TRUE(file.OutsideKept());
        if (kind == FileKind::Directory) {
            EXPECT_TRUE(file.Kept()) << "a folder is never removed";
        } else {
            // Compared with the disk and not with a fixed value, as the starting state differs by
            // kind. A symbolic link does not count as a regular file here, even if it leads to
            // one.
            EXPECT_EQ(checkedAtEnd, fs::is_regular_file(fs::symlink_status(file.Path())))
                << "the box says what is there";
        }
    }
}

}  // namespace
