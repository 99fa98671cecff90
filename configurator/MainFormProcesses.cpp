// The Processes page: one row per watched process, refreshed every tick of
// the watch cycle, with the priority and rule of a process picked in its
// row and its popup menu closing or killing it.
#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <utility>

#include "components/editors/cxDropDownEdit.h"
#include "components/treelist/cxTL.h"
#include "configurator/MainFormUnit.h"
#include "platform/hostlib/stdctrls/stdctrls.h"
#include "platform/system/scope_guard.h"

using namespace hostlib;
using quelvo::sys::FlagScope;
using quelvo::sys::ScopeGuard;

namespace cfg = quelvo::configurator;

namespace {

// Value indexes of a process row.
constexpr int kCpuInstant = 0;
constexpr int kCpuAverage = 1;
constexpr int kAppName = 2;
constexpr int kPriority = 3;
constexpr int kRule = 4;

constexpr const char* kUnknownPriority = "ERROR: Unknown priority - cannot be set.";

ProcessObject* RecordOf(const TcxTreeListNode* row) { return static_cast<ProcessObject*>(row->Data()); }

// The processor columns hold integers: a half goes to the even neighbour,
// and what no integer can hold (only a damaged counter gives it) to the edge.
int RoundedUse(double use)
{
    if (std::isnan(use)) return 0;
    if (use >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (use <= static_cast<double>(INT_MIN)) return INT_MIN;
    double whole = std::round(use);
    if (std::fabs(use - std::trunc(use)) == 0.5) whole = 2.0 * std::round(use / 2.0);
    return static_cast<int>(whole);
}

// Writes an integer cell only when the stored integer differs, so an
// unchanged use leaves the row alone.
void SetIntegerCell(TcxTreeListNode* row, int index, int value)
{
    const Variant stored = row->GetValue(index);
    if (!stored.IsNull() && !stored.IsEmpty() && stored.AsInt64() == value) return;
    row->SetValue(index, Variant(value));
}

void Unfocus(TcxTreeListNode* row)
{
    row->SetFocused(false);
    row->SetSelected(false);
}

// Whether a row is one of those the list shows, wholly.
bool InView(TcxTreeList* list, const TcxTreeListNode* row)
{
    const int top = list->GetTopVisibleIndex();
    const int at = row->VisibleIndex();
    return top >= 0 && at >= top && at < top + list->GetVisibleCount();
}

}  // namespace

// ---- the refresh -----------------------------------------------------------------------------

void TMainForm::RefreshProcessList()
{
    const bool hideLow = HideLowCheckBox->Checked();
    // A row keeps its place while its list is dropped down: the user aims
    // at the list's items, and a row sorted elsewhere would carry them from
    // under the pointer. New rows wait at the end; the list sorts again at
    // the first tick after the list closed.
    HoldProcessSort(ProcessListDroppedDown());
    {
        FlagScope inRefresh(refreshing_, true);
        cxTreeListProcesses->BeginUpdate();
        ScopeGuard end([this] { cxTreeListProcesses->EndUpdate(); });
        const ProcessWatcher::ProcessList& records = cfg::Watcher().Processes();
        for (std::size_t i = 0; i < records.size(); ++i) RefreshProcessRow(records[i].get(), hideLow);
    }
    // Rows above may still come or go: the editor and its list go with
    // their row. An editor whose own row went has closed with it.
    CloseEditorOutOfView();
}

bool TMainForm::ProcessListDroppedDown() const
{
    auto* edit = dynamic_cast<TcxCustomDropDownEdit*>(cxTreeListProcesses->Controller()->EditingController()->Edit());
    return edit && edit->DroppedDown();
}

void TMainForm::HoldProcessSort(bool hold)
{
    if (hold == sortHeld_) return;
    sortHeld_ = hold;
    if (hold) cxTreeListProcesses->DisableSorting();
    else cxTreeListProcesses->EnableSorting();
}

void TMainForm::CloseEditorOutOfView()
{
    TcxTreeListNode* row = cxTreeListProcesses->FocusedNode();
    if (!row || !cxTreeListProcesses->Controller()->EditingController()->IsEditing()) return;
    if (InView(cxTreeListProcesses, row)) return;
    cxTreeListProcesses->CancelEdit();
    Unfocus(row);
}

void TMainForm::RefreshProcessRow(ProcessObject* record, bool hideLow)
{
    auto* row = static_cast<TcxTreeListNode*>(record->UserData);
    if (cfg::Watcher().IsStale(record)) {
        // The record goes with this tick's purge; a refresh before that
        // finds no row to delete twice. A focused row hands the focus to the
        // row that takes its place; an editor open on it closes with it.
        if (row) row->Delete();
        record->UserData = nullptr;
        return;
    }
    if (row) {
        // The tick's own sample read it a moment ago, with the processor
        // time shown beside it: no system call per row.
        record->PriorityClass = ProcessWatcher::GetSampledPidPriority(record->Pid);
        if (row->GetText(kAppName) != record->Name) RenameRow(row, record);
    } else {
        if (hideLow && record->SmoothedCpuUse < 1.0) return;
        if (record->PriorityClass == 0 || record->Name.empty()) return;
        row = AddProcessNode(record);
        record->UserData = row;
    }
    const std::string priority = ProcessWatcher::PriorityName(record->PriorityClass);
    if (row->GetText(kPriority) != priority) {
        Unfocus(row);
        row->SetValue(kPriority, Variant(priority));
    }
    SetIntegerCell(row, kCpuAverage, RoundedUse(record->SmoothedCpuUse));
    SetIntegerCell(row, kCpuInstant, record->CpuUse);
}

// The process runs another program since it called exec: its row names
// that program, and shows and sets that program's rule.
void TMainForm::RenameRow(TcxTreeListNode* row, const ProcessObject* record)
{
    Unfocus(row);
    row->SetValue(kAppName, Variant(record->Name));
    row->SetValue(kRule, Variant(cfg::Watcher().RuleTextFor(record)));
}

TcxTreeListNode* TMainForm::AddProcessNode(ProcessObject* record)
{
    TcxTreeListNode* row = cxTreeListProcesses->AddChild(nullptr);
    row->SetData(record);
    const std::string priority =
        record->PriorityClass == 0 ? std::string("bad priority") : ProcessWatcher::PriorityName(record->PriorityClass);
    row->AssignValues({Variant(record->CpuUse), Variant(RoundedUse(record->SmoothedCpuUse)), Variant(record->Name),
                       Variant(priority), Variant(cfg::Watcher().RuleTextFor(record))});
    return row;
}

void TMainForm::ClearProcessList()
{
    for (const auto& record : cfg::Watcher().Processes()) record->UserData = nullptr;
    cxTreeListProcesses->Clear();
}

void TMainForm::HideLowCheckBoxClick(TObject*)
{
    if (HideLowCheckBox->Checked()) ClearProcessList();
}

void TMainForm::SetProcessPriority(ProcessObject* record, DWORD priorityClass)
{
    ProcessWatcher::SetPidPriority(record->Pid, priorityClass);
    record->PriorityClass = priorityClass;
}

// ---- what the user picks in a row ------------------------------------------------------------

void TMainForm::cxTreeListProcessescxTreeListColumn_PriorityPropertiesChange(TObject*)
{
    TcxTreeListNode* row = cxTreeListProcesses->FocusedNode();
    if (!row) return;
    if (!RecordOf(row)) {
        row->SetValue(kPriority, Variant(""));
    } else if (const DWORD priorityClass = ProcessWatcher::PriorityClassOf(row->GetText(kPriority))) {
        SetProcessPriority(RecordOf(row), priorityClass);
        Dirty = true;
        RulesChanged = true;
    } else {
        Application->MessageBox(kUnknownPriority, Application->Title(), MB_OK);
        // The box kept the watch cycle running: the row may be gone.
        row = cxTreeListProcesses->FocusedNode();
        if (!row) return;
    }
    Unfocus(row);
}

void TMainForm::cxTreeListProcessescxTreeListColumn_RulePropertiesChange(TObject*)
{
    TcxTreeListNode* row = cxTreeListProcesses->FocusedNode();
    if (!row) return;
    const std::string name = row->GetValue(kAppName).AsString();
    cfg::Watcher().SetRule(name, row->GetText(kRule));
    Dirty = true;
    RulesChanged = true;
    const ProcessOverrideRule* rule = cfg::Watcher().FindRule(name);
    const std::string text = rule ? ProcessWatcher::RuleText(rule) : std::string();
    UpdateProcessRuleColumn(name, text);
    SyncRuleRows(name, text, nullptr);
    Unfocus(row);
}

void TMainForm::TerminateNowClick(TObject*) { ClosePidOfFocusedRow(false); }

void TMainForm::TerminateProcessHarshly1Click(TObject*) { ClosePidOfFocusedRow(true); }

// The menu's items act on the process whose row it opened on: when that
// process ends meanwhile, the focus passes to the next row, whose process
// the user never chose.
void TMainForm::ProcessPopupMenuPopup(TObject*)
{
    const TcxTreeListNode* row = cxTreeListProcesses->FocusedNode();
    menuPid_ = row && RecordOf(row) ? RecordOf(row)->Pid : 0;
}

void TMainForm::ClosePidOfFocusedRow(bool terminate)
{
    const TcxTreeListNode* row = cxTreeListProcesses->FocusedNode();
    const std::optional<DWORD> opened = std::exchange(menuPid_, std::nullopt);
    if (!row || !RecordOf(row) || (opened && *opened != RecordOf(row)->Pid)) return;
    // The row goes once a later sample no longer sees the process.
    cfg::Watcher().ClosePid(RecordOf(row)->Pid, 3, terminate);
}

// ---- the list's own events -------------------------------------------------------------------

// No editor may stay open on a row the user scrolls away: the focus goes
// off a row the scroll leaves out of view or cut. A row the scroll leaves
// or brings wholly into view keeps it: a click on the row the edge cuts,
// or a key past the last row shown, scrolls to show the row picked. The
// refresh's own moves keep it (the refresh closes it when its row leaves
// the view).
void TMainForm::cxTreeListProcessesTopRecordIndexChanged(TObject*)
{
    if (refreshing_) return;
    TcxTreeListNode* row = cxTreeListProcesses->FocusedNode();
    if (row && !InView(cxTreeListProcesses, row)) row->SetFocused(false);
}

// No editor may stay open on a row about to sort elsewhere. The new order
// shows at once, though a list was dropped down a moment ago.
void TMainForm::cxTreeListProcessesColumnHeaderClick(TObject*, TcxTreeListColumn*)
{
    if (TcxTreeListNode* row = cxTreeListProcesses->FocusedNode()) row->SetFocused(false);
    HoldProcessSort(false);
}

void TMainForm::cxTreeListProcessesFocusedNodeChanged(TObject*, TcxTreeListNode*, TcxTreeListNode*) {}
void TMainForm::cxTreeListProcessesNothing(TObject*) {}
