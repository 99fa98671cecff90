// File dialogs: patterns and filters, the dialog form driven by keys and
// clicks over a scratch folder, and the responder seam.

#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/hostlib/stdctrls/buttons.h"
#include "platform/hostlib/stdctrls/dialogs.h"
#include "platform/hostlib/stdctrls/extctrls.h"
#include "platform/hostlib/stdctrls/listbox.h"
#include "platform/hostlib/stdctrls/stdctrls.h"
#include "platform/windows/winuser.h"
#include "tests/common/ScopedVariable.h"
#include "tests/platform/hostlib/visual/visual_fixture.h"

namespace fs = std::filesystem;
using namespace hostlib;
using namespace visualtest;

TEST(FilePatternTest, Matching)
{
    // Each row gives a file name, a filter pattern, whether the file is marked executable, and
    // whether the pair should match.
    struct Case {
        const char* name;
        const char* pattern;
        // With the flag set, "*.exe" accepts "tool" and even "notes.txt"; without it "tool" is
        // refused, while "Setup.EXE" still matches by its name alone.
        bool executable;
        bool match;
    };
    // "*.*" takes a name with no dot, as "README" shows; "?" stands for exactly one character, so
    // "a?" takes "ab" but not "abc"; "*" takes even an empty name.
    const Case cases[] = {
        {"README", "*.*", false, true},    {"readme", "*", false, true},      {"Photo.JPG", "*.jpg", false, true},
        {"photo.jpeg", "*.jpg", false, false}, {"tool", "*.exe", true, true}, {"tool", "*.exe", false, false},
        {"Setup.EXE", "*.exe", false, true}, {"notes.txt", "*.exe", true, true}, {"x.tar.gz", "*.gz", false, true},
        {"ab", "a?", false, true},         {"abc", "a?", false, false},       {"", "*", false, true},
    };
    for (const Case& c : cases) EXPECT_EQ(MatchesFilePattern(c.name, c.pattern, c.executable), c.match) << c.name << " " << c.pattern;

    // Names and pattern lists alternate between the bars. The fifth piece, "dangling", has no
    // patterns after it and is dropped, which leaves two filters; the blank before "*.bat" is
    // trimmed.
    const auto filters = ParseFileFilter("executables|*.exe;*.com; *.bat|any file|*.*|dangling");
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_EQ(filters[0].Name, "executables");
    EXPECT_EQ(filters[0].Patterns, (std::vector<std::string>{"*.exe", "*.com", "*.bat"}));
    // One matching pattern is enough: "RUN.BAT" passes through the third, whatever its case.
    EXPECT_TRUE(MatchesFileFilter("RUN.BAT", filters[0], false));
    EXPECT_FALSE(MatchesFileFilter("run.sh", filters[0], false));
    EXPECT_TRUE(ParseFileFilter("").empty());
}

namespace {

// Gives each test its own scratch folder as root and a HOME inside it, so listings don't depend on
// the machine. Tests open a form with Open, drive it with keys and clicks, read its state, then
// free it.
class DialogTest : public VisualTest {
protected:
    void SetUp() override
    {
        VisualTest::SetUp();
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // literal.
        char tmpl[] = "/tmp/quelvo-dialog-XXXXXX";
        root = mkdtemp(tmpl);
        Write("notes.txt");
        Write("Tool");
        // The execute bit is what lets "Tool", which has no extension, through a "*.exe" filter.
        fs::permissions(root / "Tool", fs::perms::owner_exec, fs::perm_options::add);
        Write("data.BIN");
        Write(".hidden");
        fs::create_directory(root / "sub");
        fs::create_directory(root / ".git");
        // The user's home, hidden in the folder the dialog starts in.
        fs::create_directory(root / ".home");
        Write(".home/mine");
        fs::permissions(root / ".home" / "mine", fs::perms::owner_exec, fs::perm_options::add);
        // Held by pointer so that it can start here, once the folder exists, and end in TearDown
        // before the folder goes.
        home_ = std::make_unique<ScopedVariable>("HOME", (root / ".home").c_str());
        Write("sub/inner.txt");
        Write("sub/Other.TXT");
    }
    void TearDown() override
    {
        // The responder is set through a free function and may capture a test's locals by
        // reference, so it must not outlive the test.
        SetFileDialogResponder(nullptr);
        home_.reset();
        fs::remove_all(root);
        VisualTest::TearDown();
    }
    // The temporary stream closes at the end of the statement, so the one-byte file is complete on
    // return. The folder must already exist, because ofstream creates none.
    void Write(const std::string& name) { std::ofstream(root / name) << "x"; }

    // Shows the form without a modal loop, so the test keeps control and can read ModalResult
    // between keys. The form has no owner: the caller must Free it.
    TFileDialogForm* Open(TOpenDialog& dialog)
    {
        auto* form = CreateObject<TFileDialogForm>(static_cast<TComponent*>(nullptr));
        form->Setup(dialog);
        // The dialog keeps its own frame and caption bar: clicks are aimed
        // by the controls' positions inside it.
        form->SetBounds(10, 10, form->Width(), form->Height());
        form->Show();
        Pump();
        return form;
    }
    // Clears the starting name first, so the result depends on the text alone. With empty text
    // this is just Return in an empty name field.
    void TypeName(TFileDialogForm* form, const std::string& text)
    {
        form->NameEdit()->SetText("");
        form->NameEdit()->SetFocus();
        Pump();
        Screen().TypeText(text);
        Key(VK_RETURN);
    }

    fs::path root;
    std::unique_ptr<ScopedVariable> home_;
};

}  // namespace

TEST_F(DialogTest, OpenByKeysAndClicks)
{
    auto dialog = MakeObject<TOpenDialog>(nullptr);
    dialog->SetFilter("executables|*.exe;*.com;*.bat|any file|*.*");
    dialog->SetFileName((root / "notes.txt").string());
    TFileDialogForm* form = Open(*dialog);
    EXPECT_EQ(form->Folder(), root.string());
    EXPECT_EQ(form->NameEdit()->Text(), "notes.txt");
    // "notes.txt" is the chosen name, yet the first filter keeps it out of the list; folders are
    // listed whatever the filter.
    EXPECT_EQ(form->Shown(), (std::vector<std::string>{"../", "~/", "sub/", "Tool"}));  // dot files hidden

    // The user picks "any file" in the filter combo.
    form->FilterCombo()->SetFocus();
    Pump();
    Key(VK_DOWN);
    // The order ignores case: by byte value "Tool" would come before "data.BIN".
    EXPECT_EQ(form->Shown(), (std::vector<std::string>{"../", "~/", "sub/", "data.BIN", "notes.txt", "Tool"}));

    // A typed folder opens, a typed pattern filters (ignoring case).
    TypeName(form, "sub");
    EXPECT_EQ(form->Folder(), (root / "sub").string());
    EXPECT_EQ(form->ModalResult(), mrNone);
    // The typed pattern takes over from the picked filter, and the folder entries stay.
    TypeName(form, "*.txt");
    EXPECT_EQ(form->Shown(), (std::vector<std::string>{"../", "~/", "inner.txt", "Other.TXT"}));

    // A click on "../" and Enter with no name go up; clicking a file names
    // it; Enter takes it.
    const int rowHeight = static_cast<int>(SendMessageA(form->FileList()->Handle(), LB_GETITEMHEIGHT, 0, 0));
    // Half a row down is the middle of row 0; the middle of row n is n * rowHeight + rowHeight /
    // 2.
    ClickAt(form->FileList(), 10, rowHeight / 2);
    EXPECT_EQ(form->FileList()->ItemIndex(), 0);
    TypeName(form, "");
    EXPECT_EQ(form->Folder(), root.string());
    // Row 5 holds "Tool" only if the typed "*.txt" pattern no longer applies after leaving "sub";
    // the two asserts check this before the click relies on it.
    const int toolRow = 5;
    const std::vector<std::string> shown = form->Shown();
    ASSERT_EQ(shown.size(), 6u);
    ASSERT_EQ(shown[toolRow], "Tool");
    ClickAt(form->FileList(), 10, toolRow * rowHeight + rowHeight / 2);
    EXPECT_EQ(form->NameEdit()->Text(), "Tool");
    form->NameEdit()->SetFocus();
    Pump();
    Key(VK_RETURN);
    EXPECT_EQ(form->ModalResult(), mrOk);
    EXPECT_EQ(form->ChosenPath(), (root / "Tool").string());
    // Filters count from 1, so 2 is "any file", the second one.
    EXPECT_EQ(form->ChosenFilterIndex(), 2);
    form->Free();

    // A double click on a folder opens it.
    form = Open(*dialog);
    ASSERT_EQ(form->Shown().at(2), "sub/");
    // Moves the clock on, so that the coming clicks are not counted together with earlier ones.
    clock_.Advance(1000);
    Screen().DoubleClick(At(form->FileList(), 10, 2 * rowHeight + rowHeight / 2));
    Pump();
    EXPECT_EQ(form->Folder(), (root / "sub").string());
    form->Free();

    // "~/" is the user's home, a double click away; there it is not shown.
    form = Open(*dialog);
    ASSERT_EQ(form->Shown().at(1), "~/");
    clock_.Advance(1000);
    Screen().DoubleClick(At(form->FileList(), 10, rowHeight + rowHeight / 2));
    Pump();
    EXPECT_EQ(form->Folder(), (root / ".home").string());
    // "mine" has its execute bit set, so it passes even the executables filter.
    EXPECT_EQ(form->Shown(), (std::vector<std::string>{"../", "mine"}));
    form->Free();

    // Escape cancels; in the dropped filter list it closes only the list.
    form = Open(*dialog);
    form->FilterCombo()->SetFocus();
    Pump();
    Key(VK_F4);
    ASSERT_TRUE(SendMessageA(form->FilterCombo()->Handle(), CB_GETDROPPEDSTATE, 0, 0));
    Key(VK_ESCAPE);
    EXPECT_FALSE(SendMessageA(form->FilterCombo()->Handle(), CB_GETDROPPEDSTATE, 0, 0));
    // The first Escape was used up by the dropped list, so the dialog is still open for the second
    // one to cancel.
    EXPECT_EQ(form->ModalResult(), mrNone);
    Key(VK_ESCAPE);
    EXPECT_EQ(form->ModalResult(), mrCancel);
    form->Free();
}

// The keyboard starts in the name field with the name it starts from
// selected: typed keys replace it, and Return takes what was typed, open or
// save, whatever the list held.
TEST_F(DialogTest, TheKeyboardStartsInTheNameWithTheNameSelected)
{
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save ? "save" : "open");
        // Both kinds are held as TOpenDialog, so Open and the checks below serve either.
        ObjectPtr<TOpenDialog> dialog(save ? CreateObject<TSaveDialog>(static_cast<TComponent*>(nullptr))
                                           : CreateObject<TOpenDialog>(static_cast<TComponent*>(nullptr)));
        dialog->SetFilter("any file|*.*");
        dialog->SetFileName((root / "notes.txt").string());
        TFileDialogForm* form = Open(*dialog);
        EXPECT_EQ(GetFocus(), form->NameEdit()->Handle());
        EXPECT_EQ(form->NameEdit()->SelStart(), 0);
        EXPECT_EQ(form->NameEdit()->SelLength(), static_cast<int>(std::string("notes.txt").size()));
        // Typed directly, not through TypeName, which would clear the field and so hide whether
        // the selected name is replaced.
        Screen().TypeText("My Tool.exe");
        Key(VK_RETURN);
        // No such file exists in the folder, yet the open dialog accepts the name too.
        EXPECT_EQ(form->ModalResult(), mrOk);
        EXPECT_EQ(form->ChosenPath(), (root / "My Tool.exe").string());
        form->Free();
    }
}

// A typed "~" is the user's home, from the password database when HOME
// is unset or unusable; "~name" is a plain name in the current folder.
TEST_F(DialogTest, ATildeNamesTheHomeFolder)
{
    // "~sub" needs a real folder here, so that typing it navigates and does not choose a file.
    fs::create_directory(root / "sub" / "~sub");
    const passwd* entry = getpwuid(geteuid());
    const std::string account = entry != nullptr && entry->pw_dir[0] == '/' ? entry->pw_dir : "";
    // Two cases expect this folder to open, so it must exist; an empty account fails here as well.
    ASSERT_TRUE(fs::is_directory(account)) << "the account's home: " << account;
    // The table keeps pointers into this string, so it must outlive the loop. Using root as home
    // makes "~/sub" an existing folder.
    const std::string home = root.string();
    struct Case {
        const char* home;  // HOME; null = unset
        const char* typed;
        std::string folder;
    };
    const Case cases[] = {
        {home.c_str(), "~", home},
        {home.c_str(), "~/sub", (root / "sub").string()},
        {nullptr, "~", account},
        {"relative", "~", account},
        {home.c_str(), "~sub", (root / "sub" / "~sub").string()},
    };
    auto dialog = MakeObject<TOpenDialog>(nullptr);
    // Starting in "sub" makes a move to the home folder visible.
    dialog->SetInitialDir((root / "sub").string());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.home ? c.home : "(unset)") + " " + c.typed);
        // Must be set before Open and last through the typing; it overrides the fixture's HOME for
        // one round.
        const ScopedVariable variable("HOME", c.home);
        TFileDialogForm* form = Open(*dialog);
        TypeName(form, c.typed);
        EXPECT_EQ(form->Folder(), c.folder);
        EXPECT_EQ(form->ModalResult(), mrNone);
        form->Free();
    }
}

TEST_F(DialogTest, SaveAddsTheDefaultExtensionAndAsksBeforeOverwriting)
{
    auto dialog = MakeObject<TSaveDialog>(nullptr);
    dialog->SetInitialDir(root.string());
    dialog->SetDefaultExt(".txt");
    dialog->SetOptions({ofOverwritePrompt});
    TFileDialogForm* form = Open(*dialog);
    EXPECT_EQ(form->Caption(), "Save As");
    EXPECT_EQ(form->Folder(), root.string());
    TypeName(form, "fresh");
    EXPECT_EQ(form->ModalResult(), mrOk);
    EXPECT_EQ(form->ChosenPath(), (root / "fresh.txt").string());
    EXPECT_TRUE(boxes.empty());
    // The first save left mrOk; clearing it lets the later mrNone check show that the second name
    // was not accepted.
    form->SetModalResult(mrNone);

    // The responder answers OK, not Yes: the existing file is kept.
    TypeName(form, "notes");
    // "notes" gets its extension before the check for an existing file, so it meets the
    // "notes.txt" written in SetUp and one box appears.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("notes.txt already exists"), std::string::npos);
    EXPECT_EQ(form->ModalResult(), mrNone);
    form->Free();
}

TEST_F(DialogTest, ResponderSeamAndPictureFilters)
{
    std::vector<TFileDialogRequest> asked;
    // Stands in for the form: a returned path makes Execute true and becomes FileName, while
    // nullopt makes it false and leaves FileName alone.
    SetFileDialogResponder([&](const TFileDialogRequest& r) -> std::optional<std::string> {
        asked.push_back(r);
        if (r.Title == "cancel me") return std::nullopt;
        return std::string("/opt/tools/run");
    });
    auto dialog = MakeObject<TOpenDialog>(nullptr);
    dialog->SetTitle("Select Application File");
    dialog->SetFilter("executables|*.exe|any file|*.*");
    dialog->SetFileName("/usr/bin/old");
    EXPECT_TRUE(dialog->Execute());
    EXPECT_EQ(dialog->FileName(), "/opt/tools/run");
    dialog->SetTitle("cancel me");
    EXPECT_FALSE(dialog->Execute());
    EXPECT_EQ(dialog->FileName(), "/opt/tools/run");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].Title, "Select Application File");
    EXPECT_EQ(asked[0].FileName, "/usr/bin/old");
    EXPECT_EQ(asked[1].FileName, "/opt/tools/run");  // the last choice is the next start
    EXPECT_FALSE(asked[0].Save);

    auto pictures = MakeObject<TOpenPictureDialog>(nullptr);
    EXPECT_FALSE(pictures->Filter().empty());
    const auto filters = ParseFileFilter(pictures->Filter());
    // At least two filters are needed: the combined one and one for a single format.
    ASSERT_GE(filters.size(), 2u);
    // All formats first, then each.
    EXPECT_GT(filters[0].Patterns.size(), 1u);
    auto savePictures = MakeObject<TSavePictureDialog>(nullptr);
    EXPECT_TRUE(savePictures->IsSave());
    EXPECT_EQ(savePictures->Filter(), pictures->Filter());
}
