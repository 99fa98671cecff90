#pragma once
// The configuration program's one window: the process list, the rules and
// options, the tray program's status and its log, kept up to date by a
// one-second watch cycle. Settings live in "Quelvo.ini" in the program's
// folder; every save asks a running tray program to reload them.

#include <optional>
#include <string>

#include "engine/ProcessWatcher.h"
#include "engine/ProgramOptions.h"
#include "platform/hostlib/core/datetime.h"
#include "platform/hostlib/visual/forms.h"
#include "platform/system/file_tail.h"

namespace hostlib {
class TBitBtn;
class TCheckBox;
class TComboBox;
class TEdit;
class TLabel;
class TMaskEdit;
class TMenuItem;
class TOpenDialog;
class TPageControl;
class TPopupMenu;
class TRichEdit;
class TSpeedButton;
class TStatusBar;
class TTabSheet;
class TTimer;
class TTrackBar;
class TGroupBox;
}  // namespace hostlib
class TcxTreeList;
class TcxTreeListColumn;
class TcxTreeListNode;
class TFileDropper;

namespace quelvo::configurator {

inline constexpr const char* kSettingsFile = "Quelvo.ini";
inline constexpr const char* kLegacyRulesFile = "ApplicationOverrides.txt";
inline constexpr const char* kLogFile = "Quelvo.log";
// The Log page shows this much of the log's end, in whole lines.
inline constexpr std::size_t kLogViewBytes = 128 * 1024;
inline constexpr const char* kTrayProgram = "QuelvoTray.exe";
inline constexpr UINT kReloadRequest = 777;

// Where the window finds its files: `folder` (with its trailing '/'), by
// default that of the program file, made the current folder when
// `changeDirectory` is set. Tests point it at a folder of their own.
struct Setup {
    std::string folder;
    bool changeDirectory = true;
};
void SetSetup(const Setup& setup);
const Setup& CurrentSetup();
// The setup's folder, else that of the program file; with its trailing '/'.
std::string ProgramFolder();

// Says a problem on standard error and as an event in the log of a folder
// (ending in '/'), which the configurator writes whether or not the tray logs.
void Tell(const std::string& folder, const std::string& event, const std::string& text);

// The engine every handler works on; the program's first object.
void SetWatcher(ProcessWatcher* watcher);
ProcessWatcher& Watcher();

// Registers the window's classes and its compiled-in form.
void RegisterConfiguratorClasses();

}  // namespace quelvo::configurator

class TMainForm : public hostlib::TForm {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
    void Construct(hostlib::TComponent* owner) override;

    // ---- Components ----
    hostlib::TPageControl* PageControl = nullptr;
    hostlib::TTabSheet* ProcessTabSheet = nullptr;
    hostlib::TTabSheet* ConfigTabSheet = nullptr;
    hostlib::TTabSheet* LogTabSheet = nullptr;
    TcxTreeList* cxTreeListProcesses = nullptr;
    TcxTreeList* cxTreeListRules = nullptr;
    hostlib::TLabel* QuelvoRunningLabel = nullptr;
    hostlib::TCheckBox* StartWindowsCheckBox = nullptr;
    hostlib::TCheckBox* LogFileCheckBox = nullptr;
    hostlib::TCheckBox* BalloonCheckBox = nullptr;
    hostlib::TEdit* LaunchAppEdit = nullptr;
    hostlib::TEdit* LaunchCaptionEdit = nullptr;
    hostlib::TMaskEdit* LowTriggerMaskEdit = nullptr;
    hostlib::TMaskEdit* HighTriggerMaskEdit = nullptr;
    hostlib::TMaskEdit* MinChangeIntervalMaskEdit = nullptr;
    hostlib::TComboBox* DoubleClickOption = nullptr;
    hostlib::TTrackBar* SmoothingTrackBar = nullptr;
    hostlib::TRichEdit* LogRichEdit = nullptr;
    hostlib::TLabel* ConfigLabel1 = nullptr;
    hostlib::TLabel* ConfigLabel2 = nullptr;
    hostlib::TLabel* QuelvoTrayProcOnlyLabel = nullptr;
    hostlib::TLabel* QuelvoTrayProcOnlyStatus = nullptr;
    hostlib::TCheckBox* HideLowCheckBox = nullptr;
    hostlib::TBitBtn* DefaultsBitBtn = nullptr;
    hostlib::TBitBtn* OkBitBtn = nullptr;
    hostlib::TStatusBar* StatusBar = nullptr;
    hostlib::TTimer* TimerUpdateProcesses = nullptr;
    hostlib::TOpenDialog* OpenDialog = nullptr;
    TFileDropper* LaunchAppFileDropper = nullptr;
    TFileDropper* FileDropperRules = nullptr;

    // ---- State ----
    bool Updating = true;
    bool TrayRunning = false;
    bool Dirty = false;
    bool RulesChanged = false;
    bool ForceTrayStatus = true;
    ProgramOptions Options;
    std::string ExeFolder;
    // A reload request waiting for the tray program's window, and its flag.
    bool RequestPending = false;
    bool RequestRulesChanged = false;
    // Why the last save failed ("" after a good one).
    std::string SaveError;
    // Why the settings file found at start cannot be kept as the settings
    // file, in words that follow its name ("" when it was read, or there
    // was none). It is then left as it is unless the user changes
    // something and agrees to replace it.
    std::string SettingsProblem;
    // Why the runtime folder, through which the tray is asked to reload, is
    // not the first place for it ("" when it is).
    std::string RuntimeNotice;

    // ---- Watch cycle, closing, hints ----
    void TimerUpdateProcessesTimer(hostlib::TObject* sender);
    void UpdateSample();
    void FormClose(hostlib::TObject* sender, hostlib::TCloseAction& action);
    void OkBitBtnClick(hostlib::TObject* sender);
    // The application's hint event (keeps TControl::ShowHint() reachable).
    void ShowHint();
    using hostlib::TForm::ShowHint;
    void SetStatusText(const std::string& text);

    // ---- Settings and the reload request ----
    bool LoadSettings(const std::string& path);
    bool SaveSettings(const std::string& path);
    void SaveSettingsIfDirty();
    // Asks whether an unusable settings file may be replaced.
    bool AgreeToReplaceSettings();
    // Says a problem on standard error and in the log (event, text).
    void Tell(const std::string& event, const std::string& text);
    // Tells the log and standard error why the settings file could not be
    // used; the status bar says it too (StandingNotice).
    void TellSettingsProblem();
    // What the status bar says of it while no hint is shown ("" for nothing).
    std::string SettingsNotice() const;
    // Tells the log and standard error of a runtime folder passed over, as
    // the tray program does; the status bar says it too (StandingNotice).
    void TellRuntimeFolderNotice();
    // What the status bar says while no hint is shown: the settings file's
    // problem, else the runtime folder's notice.
    std::string StandingNotice() const;
    LRESULT NotifyTray();
    void ControlsToOptions();
    void OptionsToControls();
    // Copies the option controls into the engine and the options.
    void ApplyControls();

    // ---- Process list ----
    void RefreshProcessList();
    TcxTreeListNode* AddProcessNode(ProcessObject* record);
    void ClearProcessList();
    void SetProcessPriority(ProcessObject* record, DWORD priorityClass);

    // ---- Rule list, tray status, pages ----
    void FillRuleList();
    TcxTreeListNode* AddRuleNode(ProcessOverrideRule* rule);
    void SyncRuleRows(const std::string& name, const std::string& text, TcxTreeListNode* keep);
    void UpdateProcessRuleColumn(const std::string& name, const std::string& text);
    void AddRuleForFile(const std::string& path, const std::string& text);
    void UpdateTrayStatus(bool force);
    bool StartupShortcutExists(const std::string& name);
    // Whether the shortcut exists afterwards.
    bool SetStartupShortcut(const std::string& name, const std::string& target, const std::string& arguments,
                            bool wanted);
    void RefreshLogView();
    void PageControlChange(hostlib::TObject* sender);

    // ---- Handlers of the pages (bound by the form) ----
    void cxTreeListProcessesTopRecordIndexChanged(hostlib::TObject* sender);
    void cxTreeListProcessesColumnHeaderClick(hostlib::TObject* sender, TcxTreeListColumn* column);
    void cxTreeListProcessesFocusedNodeChanged(hostlib::TObject* sender, TcxTreeListNode* previous,
                                               TcxTreeListNode* focused);
    void cxTreeListProcessesNothing(hostlib::TObject* sender);
    void cxTreeListProcessescxTreeListColumn_PriorityPropertiesChange(hostlib::TObject* sender);
    void cxTreeListProcessescxTreeListColumn_RulePropertiesChange(hostlib::TObject* sender);
    void cxTreeListColumn_RuleRuleStringPropertiesChange(hostlib::TObject* sender);
    void HideLowCheckBoxClick(hostlib::TObject* sender);
    void TerminateNowClick(hostlib::TObject* sender);
    void TerminateProcessHarshly1Click(hostlib::TObject* sender);
    void ProcessPopupMenuPopup(hostlib::TObject* sender);
    void AddRuleClick(hostlib::TObject* sender);
    void DeleteRuleClick(hostlib::TObject* sender);
    void FileDropperRulesDrop(hostlib::TObject* sender, const std::string& path);
    void LaunchAppFileDropperDrop(hostlib::TObject* sender, const std::string& path);
    void LaunchAppOpenSpeedButtonClick(hostlib::TObject* sender);
    void LaunchAppEditChange(hostlib::TObject* sender);
    void LogFileCheckBoxClick(hostlib::TObject* sender);
    void BalloonCheckBoxClick(hostlib::TObject* sender);
    void LowTriggerMaskEditChange(hostlib::TObject* sender);
    void HighTriggerMaskEditChange(hostlib::TObject* sender);
    void TriggerMaskEditExit(hostlib::TObject* sender);
    void DoubleClickOptionChange(hostlib::TObject* sender);
    void SmoothingTrackBarChange(hostlib::TObject* sender);
    void DefaultsBitBtnClick(hostlib::TObject* sender);
    void QuelvoRunningLabelDblClick(hostlib::TObject* sender);
    void StartWindowsCheckBoxClick(hostlib::TObject* sender);
    void HelpBitBtnClick(hostlib::TObject* sender);
    void ClearLogItemClick(hostlib::TObject* sender);

protected:
    // The rows go with the window: no record keeps pointing at one.
    void Destroy() override;
    // Takes the help file's late failure (kHelpFailedMessage).
    void Dispatch(hostlib::TMessage& message) override;

private:
    // Says that the help file could not be opened, and why.
    void ReportHelpFailure(std::intptr_t result);
    void FindComponents();
    void ImportLegacyRules();
    void ApplyHint(hostlib::TObject* sender);
    std::string FilePath(const char* name) const { return ExeFolder + name; }
    // What the window keeps of itself in the file, as last loaded or saved.
    struct WindowState {
        int left = 0, top = 0, width = 0, height = 0, page = 0;
        bool hideLow = false, startWithWindows = false;
        bool operator==(const WindowState&) const = default;
    };
    WindowState CurrentWindowState() const;
    WindowState savedWindowState_;
    void WriteGuiConfig(class CIniFile& document);
    void ReadGuiConfig(const class CIniFile& document);
    void RuleChanged(TcxTreeListNode* row);
    TcxTreeListNode* AddRuleRow(ProcessOverrideRule* rule);
    void SetLaunchTool(const std::string& path);
    int SmoothingInUse() const;
    // The two thresholds out of order while one is still being typed:
    // put in order once it is typed out, left, or the window closes.
    void FinishThresholds();
    bool thresholdsPending_ = false;
    bool thresholdsFinished_ = false;
    bool applying_ = false;
    bool replaceAgreed_ = false;  // the user agreed to replace the unusable settings file
    bool asking_ = false;         // the question is being asked
    void RefreshProcessRow(ProcessObject* record, bool hideLow);
    // Whether the process list's editor shows its list dropped down.
    bool ProcessListDroppedDown() const;
    // Holds the process list's order (new rows go to its end) or lets it
    // sort again.
    void HoldProcessSort(bool hold);
    // Closes, unposted, an editor whose row left the view.
    void CloseEditorOutOfView();
    bool sortHeld_ = false;
    bool refreshing_ = false;  // inside RefreshProcessList
    void RenameRow(TcxTreeListNode* row, const ProcessObject* record);
    void ClosePidOfFocusedRow(bool terminate);
    // The process whose row the process menu opened on (0: none), until
    // one of its items acts.
    std::optional<DWORD> menuPid_;
    // The log file followed by the view, and the view's text: its last
    // kLogViewBytes, so a log of any size costs the same to show.
    quelvo::sys::FileTail logTail_{quelvo::configurator::kLogViewBytes};
    std::string logText_;
};
