// The window's side of "Quelvo.ini" and the reload request to the tray.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>

#include "configurator/MainFormUnit.h"
#include "engine/CIniFile.h"
#include "platform/controls/ctldefs.h"
#include "platform/hostlib/core/format.h"
#include "platform/hostlib/stdctrls/comctrls.h"
#include "platform/hostlib/stdctrls/extctrls.h"
#include "platform/hostlib/stdctrls/stdctrls.h"
#include "platform/system/regular_file.h"
#include "platform/system/scope_guard.h"
#include "platform/windows/loop.h"
#include "platform/windows/winuser.h"

using namespace hostlib;
using quelvo::sys::ScopeGuard;
namespace cfg = quelvo::configurator;

namespace {

constexpr const char* kGeneral = "General";
constexpr const char* kGuiConfig = "GuiConfig";
// The option fields hold two digits: larger values would show cut.
constexpr int kMostInTwoDigits = 99;

int Clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

// Why what stands at the settings path cannot be kept as the settings
// file, in words that follow its name; "" when it can, or nothing is there.
std::string WhyUnusable(const std::string& path, const CIniFile& document, bool usable)
{
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0) return {};
    if (usable && S_ISREG(st.st_mode) && st.st_nlink == 1) return {};
    // A file with other names is written no more than a link is: its other
    // names would keep the old settings.
    if (usable && S_ISREG(st.st_mode))
        return "is " + quelvo::sys::HardLinkText(st.st_nlink) +
               ": the settings it holds are shown, but only a file of its own in the program's folder is written";
    if (usable)
        return "is " + std::string(quelvo::sys::FileKindName(st.st_mode)) +
               ": the settings it leads to are shown, but only a regular file in the program's folder is written";
    const std::string& problem = document.Problem();
    // A file refused as a whole says why; one that was read held nothing.
    if (problem.starts_with(path + ": ")) return "could not be read: " + problem.substr(path.size() + 2);
    return kHoldsNoSettings;
}

// One line of the log as the tray program writes them.
std::string LogLine(const std::string& event, const std::string& name)
{
    const std::time_t now = std::time(nullptr);
    char buffer[64] = {};
    std::string time = ctime_r(&now, buffer) != nullptr ? buffer : "";
    while (!time.empty() && (time.back() == '\n' || time.back() == '\r')) time.pop_back();
    time.resize(std::max<std::size_t>(time.size(), 25), ' ');
    std::string line = time + " -> " + event + " | " + name;
    std::replace_if(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 32; }, '?');
    return line + "\n";
}

}  // namespace

bool TMainForm::LoadSettings(const std::string& path)
{
    CIniFile document(path);
    const bool usable = document.Load() && HoldsProgramSettings(document);
    SettingsProblem = WhyUnusable(path, document, usable);
    // A file that could not be read leaves the window's values as they are.
    if (usable) {
        ReadGuiConfig(document);
        LoadOptions(Options, document);
    }
    ProcessWatcher& watcher = cfg::Watcher();
    watcher.CpuTriggerHigh = Clamp(watcher.CpuTriggerHigh, 0, kMostInTwoDigits);
    watcher.CpuTriggerLow = Clamp(watcher.CpuTriggerLow, 0, kMostInTwoDigits);
    watcher.CpuMinInterval = Clamp(watcher.CpuMinInterval, 1, kMostInTwoDigits);
    OptionsToControls();
    StartWindowsCheckBox->SetChecked(StartupShortcutExists("Quelvo"));
    Dirty = false;
    RulesChanged = false;
    savedWindowState_ = CurrentWindowState();
    return true;
}

TMainForm::WindowState TMainForm::CurrentWindowState() const
{
    return WindowState{Left(),
                       Top(),
                       Width(),
                       Height(),
                       PageControl->ActivePageIndex(),
                       HideLowCheckBox->Checked(),
                       StartWindowsCheckBox->Checked()};
}

void TMainForm::ReadGuiConfig(const CIniFile& document)
{
    SetLeft(document.GetInt(kGuiConfig, "Window.Left", Left()));
    SetTop(document.GetInt(kGuiConfig, "Window.Top", Top()));
    SetWidth(document.GetInt(kGuiConfig, "Window.Width", Width()));
    SetHeight(document.GetInt(kGuiConfig, "Window.Height", Height()));
    PageControl->SetActivePageIndex(document.GetInt(kGuiConfig, "ActivePage", PageControl->ActivePageIndex()));
    HideLowCheckBox->SetChecked(document.GetBool(kGuiConfig, "HideLowCPUs", HideLowCheckBox->Checked()));
    StartWindowsCheckBox->SetChecked(document.GetBool(kGuiConfig, "StartWithWindows", StartWindowsCheckBox->Checked()));
}

void TMainForm::WriteGuiConfig(CIniFile& document)
{
    document.SetString(kGeneral, "Program", "Quelvo", true);
    document.SetString(kGuiConfig, "FileVersion", "1", true);
    document.SetInt(kGuiConfig, "Window.Left", Left());
    document.SetInt(kGuiConfig, "Window.Top", Top());
    document.SetInt(kGuiConfig, "Window.Width", Width());
    document.SetInt(kGuiConfig, "Window.Height", Height());
    document.SetInt(kGuiConfig, "ActivePage", PageControl->ActivePageIndex());
    document.SetBool(kGuiConfig, "HideLowCPUs", HideLowCheckBox->Checked());
    document.SetBool(kGuiConfig, "StartWithWindows", StartWindowsCheckBox->Checked());
}

bool TMainForm::SaveSettings(const std::string& path)
{
    CIniFile document;
    WriteGuiConfig(document);
    ControlsToOptions();
    SaveOptions(Options, document);
    document.SetPath(path);
    // Only what the user agreed to replace is replaced when it is not a
    // regular file; a link is never written through.
    const auto replacing = replaceAgreed_ ? quelvo::sys::Replacing::WhateverIsThere
                                          : quelvo::sys::Replacing::RegularFileOnly;
    if (!document.Save(&SaveError, replacing)) {
        // Kept dirty: the next tick tries again, and closing says why.
        if (SaveError.empty()) SaveError = "unknown error";
        return false;
    }
    SaveError.clear();
    if (!SettingsProblem.empty()) {
        SettingsProblem.clear();
        SetStatusText(StandingNotice());
    }
    savedWindowState_ = CurrentWindowState();
    RequestPending = true;
    RequestRulesChanged = RequestRulesChanged || RulesChanged;
    Dirty = false;
    RulesChanged = false;
    NotifyTray();
    return true;
}

void TMainForm::SaveSettingsIfDirty()
{
    if (!Dirty || asking_) return;
    if (!SettingsProblem.empty() && !replaceAgreed_ && !AgreeToReplaceSettings()) {
        // Declined: the file stays, the changes stay in the window only; a
        // later change asks again.
        Dirty = false;
        RulesChanged = false;
        return;
    }
    SaveSettings(FilePath(cfg::kSettingsFile));
}

bool TMainForm::AgreeToReplaceSettings()
{
    asking_ = true;
    ScopeGuard asked([this] { asking_ = false; });
    const std::string path = FilePath(cfg::kSettingsFile);
    const int answer = Application->MessageBox(
        path + " " + SettingsProblem +
            ".\n\nReplace it with the settings shown here? No keeps it as it is, and your changes are not saved.",
        Application->Title(), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
    replaceAgreed_ = answer == IDYES;
    return replaceAgreed_;
}

std::string TMainForm::SettingsNotice() const
{
    if (SettingsProblem.empty()) return {};
    return FilePath(cfg::kSettingsFile) + " " + SettingsProblem +
           "; it is kept as it is unless you change something and agree to replace it";
}

void cfg::Tell(const std::string& folder, const std::string& event, const std::string& text)
{
    std::fprintf(stderr, "QuelvoConfigurator: %s\n", text.c_str());
    std::fflush(stderr);
    quelvo::sys::AppendToRegularFile(folder + kLogFile, LogLine(event, text));
}

void TMainForm::Tell(const std::string& event, const std::string& text) { cfg::Tell(ExeFolder, event, text); }

void TMainForm::TellSettingsProblem()
{
    if (!SettingsProblem.empty()) Tell("Settings not read", SettingsNotice());
}

void TMainForm::TellRuntimeFolderNotice()
{
    RuntimeNotice = quelvo::win::RuntimeFolderNotice();
    if (!RuntimeNotice.empty()) Tell("Runtime folder moved", RuntimeNotice);
}

std::string TMainForm::StandingNotice() const
{
    return SettingsProblem.empty() ? RuntimeNotice : SettingsNotice();
}

LRESULT TMainForm::NotifyTray()
{
    if (!RequestPending) return 0;
    // Looked up afresh each time: a record of an earlier tick may be gone,
    // and a tray that is starting may not have its window yet.
    ProcessWatcher& watcher = cfg::Watcher();
    const ProcessObject* tray = watcher.FindProcessByName(cfg::kTrayProgram);
    if (!tray) {
        RequestPending = false;
        RequestRulesChanged = false;
        return 0;
    }
    HWND window = watcher.FindWindowOfPid(tray->Pid);
    if (!window) return 0;
    const LPARAM flag = RequestRulesChanged ? 1 : 0;
    // Posted: the answer is of no use, and a tray that is stopped or hung
    // must not hold up this window. One that cannot take it now (its queue
    // is full, its window just went) gets it at a later tick.
    if (!quelvo::win::PostWithoutWaiting(window, WM_COMMAND, cfg::kReloadRequest, flag)) return 0;
    RequestPending = false;
    RequestRulesChanged = false;
    return 1;
}

void TMainForm::ControlsToOptions()
{
    Options.LeftClickLaunch = LaunchAppEdit->Text();
    Options.LaunchCaption = LaunchCaptionEdit->Text();
    Options.Logging = LogFileCheckBox->Checked();
    Options.BalloonTips = BalloonCheckBox->Checked();
    Options.DoubleClickMethod = DoubleClickOption->ItemIndex();
}

void TMainForm::OptionsToControls()
{
    const ProcessWatcher& watcher = cfg::Watcher();
    LowTriggerMaskEdit->SetText(IntToStr(watcher.CpuTriggerLow));
    HighTriggerMaskEdit->SetText(IntToStr(watcher.CpuTriggerHigh));
    MinChangeIntervalMaskEdit->SetText(IntToStr(watcher.CpuMinInterval));
    SmoothingTrackBar->SetPosition(watcher.CpuSmoothing);
    LaunchAppEdit->SetText(Options.LeftClickLaunch);
    LaunchCaptionEdit->SetText(Options.LaunchCaption);
    LogFileCheckBox->SetChecked(Options.Logging);
    BalloonCheckBox->SetChecked(Options.BalloonTips);
    DoubleClickOption->SetItemIndex(Options.DoubleClickMethod);
}
