// The window's smaller duties: the tray program's status with starting and
// stopping it, the start-up shortcut, the log page, the help file, and the
// controls below the pages that follow the active page.
#include <algorithm>
#include <cstdint>
#include <string>

#include "configurator/MainFormUnit.h"
#include "platform/controls/ctldefs.h"
#include "platform/hostlib/core/files.h"
#include "platform/hostlib/stdctrls/buttons.h"
#include "platform/hostlib/stdctrls/comctrls.h"
#include "platform/hostlib/stdctrls/extctrls.h"
#include "platform/hostlib/stdctrls/richedit.h"
#include "platform/hostlib/stdctrls/stdctrls.h"
#include "platform/system/regular_file.h"
#include "platform/system/scope_guard.h"
#include "platform/system/shell.h"
#include "platform/windows/loop.h"
#include "platform/windows/winuser.h"

using namespace hostlib;
using quelvo::sys::ScopeGuard;
namespace cfg = quelvo::configurator;

namespace {

constexpr const char* kTrayRunningHint = "The main Quelvo tray tool is currently running.";
constexpr const char* kTrayStoppedHint =
    "The main Quelvo tray tool is not currently running; double-click here to launch it.";
constexpr const char* kEmptyLog = "Log file is empty.";
constexpr const char* kShortcutName = "Quelvo";
constexpr const char* kHelpFile = "Quelvo.chm";
// Posted to the window when the desktop's opener fails to open the help
// file after the click was over; wParam is the shell's result.
constexpr UINT kHelpFailedMessage = WM_APP + 1;
// Long enough for the tray to give back what it lowered and leave; only a
// tray still there afterwards is killed.
constexpr DWORD kTrayCloseWaitMs = 3000;

// The start-up shortcut's file for a name: the platform's extension of
// shortcuts; "" when there is no start-up folder.
std::string ShortcutPath(const std::string& name)
{
    const std::string folder = SpecialFolderPath(CSIDL_STARTUP);
    if (folder.empty()) return {};
    const std::string shortcut = StartupShortcutName();
    const std::size_t dot = shortcut.find_last_of('.');
    return folder + "/" + name + (dot == std::string::npos ? std::string() : shortcut.substr(dot));
}

// Drops whole lines from the front of a text until it holds at most limit
// bytes.
void KeepLastLines(std::string& text, std::size_t limit)
{
    if (text.size() <= limit) return;
    const std::size_t lineEnd = text.find('\n', text.size() - limit - 1);
    text.erase(0, lineEnd == std::string::npos ? text.size() : lineEnd + 1);
}

}  // namespace

// ---- tray status -----------------------------------------------------------------------------

void TMainForm::UpdateTrayStatus(bool force)
{
    const bool running = cfg::Watcher().FindProcessByName(cfg::kTrayProgram) != nullptr;
    if (running == TrayRunning && !force) return;
    for (TLabel* label : {QuelvoRunningLabel, QuelvoTrayProcOnlyStatus}) {
        label->SetCaption(running ? "Running" : "Not Running");
        label->Font()->SetColor(running ? clGreen : clRed);
        label->SetHint(running ? kTrayRunningHint : kTrayStoppedHint);
    }
    TrayRunning = running;
}

void TMainForm::QuelvoRunningLabelDblClick(TObject*)
{
    if (!TrayRunning) {
        ShellExecuteA(nullptr, "open", cfg::kTrayProgram, nullptr, nullptr, SW_SHOWNORMAL);
        return;
    }
    ProcessWatcher& watcher = cfg::Watcher();
    if (const ProcessObject* tray = watcher.FindProcessByName(cfg::kTrayProgram))
        watcher.ClosePid(tray->Pid, kTrayCloseWaitMs, true);
}

// ---- start-up shortcut -------------------------------------------------------------------

void TMainForm::StartWindowsCheckBoxClick(TObject*)
{
    if (!Updating) {
        const bool exists =
            SetStartupShortcut(kShortcutName, ExeFolder + cfg::kTrayProgram, "", StartWindowsCheckBox->Checked());
        // The box says what is there: a shortcut that could not be made
        // must not be saved as made.
        Updating = true;
        ScopeGuard updated([this] { Updating = false; });
        StartWindowsCheckBox->SetChecked(exists);
    }
    ApplyControls();
}

bool TMainForm::SetStartupShortcut(const std::string& name, const std::string& target, const std::string& arguments,
                                   bool wanted)
{
    const std::string link = ShortcutPath(name);
    if (link.empty()) return false;
    // Whatever entry is there goes, a dangling link too (never what a
    // link points to); a folder stays.
    DeleteFile(link);
    if (wanted) CreateShortcut(target, ExtractFilePath(target), arguments, link, "");
    return StartupShortcutExists(name);
}

bool TMainForm::StartupShortcutExists(const std::string& name)
{
    const std::string link = ShortcutPath(name);
    return !link.empty() && FileExists(link);
}

// ---- log page, help, pages -----------------------------------------------------------------

void TMainForm::RefreshLogView()
{
    using Change = quelvo::sys::FileTail::Change;
    quelvo::sys::FileTail::Update update = logTail_.Read(FilePath(cfg::kLogFile));
    switch (update.change) {
    case Change::None:
    case Change::Unreadable: return;
    case Change::Missing:
        logText_.clear();
        if (LogRichEdit->Text() != kEmptyLog) LogRichEdit->SetText(kEmptyLog);
        return;
    case Change::Reloaded: logText_ = std::move(update.text); break;
    case Change::Appended: logText_ += update.text; break;
    }
    KeepLastLines(logText_, cfg::kLogViewBytes);
    LogRichEdit->SetText(logText_);
    const HWND view = LogRichEdit->Handle();
    LogRichEdit->SetSelStart(static_cast<int>(SendMessageA(view, WM_GETTEXTLENGTH, 0, 0)));
    SendMessageA(view, EM_SCROLLCARET, 0, 0);
}

void TMainForm::ClearLogItemClick(TObject*)
{
    // Empties the file, or makes it empty when there is none; a link
    // (symbolic or hard), a pipe or a device in its place is left alone,
    // never followed, and the status bar says why.
    std::string why;
    const std::string path = FilePath(cfg::kLogFile);
    if (!quelvo::sys::EmptyRegularFile(path, &why))
        SetStatusText(path + " was not cleared: " + why);
    RefreshLogView();
}

void TMainForm::HelpBitBtnClick(TObject*)
{
    // Told as the tray program tells it, rather than nothing at all; the
    // desktop's opener may fail seconds later on a busy machine, and that
    // arrives as a message, so the box opens outside the loop's watch.
    static const bool kept = [] {
        quelvo::win::KeepMessagesInProcess(kHelpFailedMessage, kHelpFailedMessage);
        return true;
    }();
    (void)kept;
    const HWND window = Handle();
    const INT_PTR result = quelvo::win::ShellOpenReported(kHelpFile, "", [window](INT_PTR late) {
        PostMessageA(window, kHelpFailedMessage, static_cast<WPARAM>(late), 0);
    });
    if (result <= 32) ReportHelpFailure(result);
}

void TMainForm::ReportHelpFailure(std::intptr_t result)
{
    Application->MessageBox(std::string("Could not open ") + kHelpFile + ": " + quelvo::sys::ShellErrorText(result) + ".",
                            Application->Title(), MB_OK | MB_ICONWARNING);
}

void TMainForm::Dispatch(TMessage& message)
{
    if (message.Msg != kHelpFailedMessage) {
        TForm::Dispatch(message);
        return;
    }
    ReportHelpFailure(static_cast<std::intptr_t>(message.WParam));
}

void TMainForm::PageControlChange(TObject*)
{
    const TTabSheet* page = PageControl->ActivePage();
    const bool processes = page == ProcessTabSheet;
    const bool config = page == ConfigTabSheet;
    HideLowCheckBox->SetVisible(processes);
    DefaultsBitBtn->SetVisible(!processes);
    ConfigLabel1->SetVisible(config);
    ConfigLabel2->SetCaption(config ? "Or drag-and-drop files from explorer." : "Double-click on status to toggle.");
    ConfigLabel2->SetHint(processes ? "No priorities will be changed unless Quelvo Tray Tool is running." : "");
    QuelvoTrayProcOnlyLabel->SetVisible(!config);
    QuelvoTrayProcOnlyStatus->SetVisible(!config);
    if (!processes && !config) RefreshLogView();
}
