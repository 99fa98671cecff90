/*
 * Finds records by text or by field values, and supplies values by value definition. Text search
 * walks the filtered records, moves the focus to the match and keeps its text and field as state
 * in the controller, so a later step continues from the focused record. Locate objects put the
 * sought values into a temporary internal record and look for a matching record; ReadData must run
 * before FindRecordIndex, which otherwise gives -1. The readers take values from a list filled by
 * hand or from an existing record.
 */
#include "components/data/cxDataSearch.h"

#include <algorithm>

#include "components/data/cxCustomData.h"
#include "components/data/cxDataUtils.h"

using hostlib::Variant;

namespace {

// Runs its closing step when the scope ends, also on an exception.
template <class F>
class ScopeExit {
public:
    explicit ScopeExit(F f) : f_(std::move(f)) {}
    // Not copyable, since each copy would run the closing step once more.
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;
    // Destructors are noexcept by default, so a closing step that throws would end the program.
    ~ScopeExit() { f_(); }

private:
    F f_;
};

TcxCustomDataField* FieldOfDef(TcxValueDef* valueDef)
{
    // Gives null for a missing definition and for one linked to something other than a data field;
    // callers treat both alike.
    if (!valueDef) return nullptr;
    return dynamic_cast<TcxCustomDataField*>(valueDef->GetLinkObject());
}

} // namespace

hostlib::TClass TcxDataControllerSearch::StaticClass()
{
    return hostlib::DefineClass<TcxDataControllerSearch, hostlib::TObject>("TcxDataControllerSearch");
}
hostlib::TClass TcxDataControllerLocateObject::StaticClass()
{
    return hostlib::DefineClass<TcxDataControllerLocateObject, hostlib::TObject>("TcxDataControllerLocateObject");
}
hostlib::TClass TcxDataControllerKeyLocateObject::StaticClass()
{
    return hostlib::DefineClass<TcxDataControllerKeyLocateObject, TcxDataControllerLocateObject>(
        "TcxDataControllerKeyLocateObject");
}
hostlib::TClass TcxDataControllerGroupLocateObject::StaticClass()
{
    return hostlib::DefineClass<TcxDataControllerGroupLocateObject, TcxDataControllerLocateObject>(
        "TcxDataControllerGroupLocateObject");
}
hostlib::TClass TcxValueDefUnboundReader::StaticClass()
{
    return hostlib::DefineClass<TcxValueDefUnboundReader, TcxValueDefReader>("TcxValueDefUnboundReader");
}
hostlib::TClass TcxValueDefRecordReader::StaticClass()
{
    return hostlib::DefineClass<TcxValueDefRecordReader, TcxValueDefReader>("TcxValueDefRecordReader");
}

// ---- TcxDataControllerSearch -------------------------------------------------

int TcxDataControllerSearch::GetItemIndex() const
{
    TcxCustomDataField* field = controller_->SearchField();
    // Only the field is stored, in the controller; the index is worked out on each call and is -1
    // while no search field is set.
    return field ? controller_->GetItemIndexByField(field) : -1;
}

void TcxDataControllerSearch::SetItemIndex(int itemIndex)
{
    controller_->SetSearchField(controller_->GetField(itemIndex));
}

bool TcxDataControllerSearch::GetSearching() const
{
    return controller_->Searching();
}

std::string TcxDataControllerSearch::GetSearchText() const
{
    return controller_->SearchText();
}

// Searches from the focused record to the end, then from the top. With ten filtered records and
// the focus at position 6, it tries 6 to 9 and then 0 to 5. The focused record itself is tried
// first, so typing one more letter keeps the focus where it still matches.
bool TcxDataControllerSearch::Locate(int itemIndex, const std::string& text)
{
    if (text.empty() || controller_->GetFilteredRecordCount() == 0) return false;
    // Found reads the field from the controller, so it must be set before searching. It stays set
    // when nothing is found.
    SetItemIndex(itemIndex);
    bool found = false;
    // The focus move's handlers may free the controller, and this search
    // with it.
    auto alive = controller_->AliveToken();
    if (controller_->IsGridMode()) {
        found = controller_->DoSearchInGridMode(text, true, false);
    } else {
        const int focused = controller_->GetFocusedRecordIndex();
        // Without a focused record, or with one that the filter hides, the search starts at the
        // top.
        const int start = focused == -1 ? 0 : std::max(controller_->GetFilteredIndexByRecordIndex(focused), 0);
        int position = DoSearch(start, -1, true, text);
        if (position == -1) position = DoSearch(0, start - 1, true, text);
        if (position != -1) DoFocusedRecord(position);
        found = position != -1;
    }
    if (!found || !*alive) return false;
    // The state is set only after a match, and before the change notice, so that listeners already
    // see the new search.
    controller_->SetSearchState(true, text);
    controller_->Change({dccSearch});
    controller_->CheckFocusedSelected();
    return true;
}

// Moves to the next or previous match without wrapping. It needs a running search and, outside
// grid mode, a focused record among the filtered ones. The search text and state stay as Locate
// left them.
bool TcxDataControllerSearch::LocateNext(bool forward)
{
    // A copy, so the text stays the same whatever the focus move's handlers do to the search
    // state.
    const std::string text = controller_->SearchText();
    if (!controller_->Searching() || text.empty() || !controller_->SearchField() || controller_->GetFilteredRecordCount() == 0)
        return false;
    auto alive = controller_->AliveToken();
    if (controller_->IsGridMode()) {
        if (!controller_->DoSearchInGridMode(text, forward, true)) return false;
    } else {
        const int focused = controller_->GetFocusedRecordIndex();
        const int current = focused == -1 ? -1 : controller_->GetFilteredIndexByRecordIndex(focused);
        if (current == -1) return false;
        // Starts one past the current record, so that record is not found again. At either end the
        // start lies just outside the list, and DoSearch gives -1.
        const int position = forward ? DoSearch(current + 1, -1, true, text) : DoSearch(current - 1, 0, false, text);
        if (position == -1) return false;
        DoFocusedRecord(position);
    }
    if (!*alive) return false;
    controller_->CheckFocusedSelected();
    return true;
}

void TcxDataControllerSearch::Cancel()
{
    // While the search itself is moving the focus, the lock keeps a Cancel from ending it.
    if (locked_ || !controller_->Searching()) return;
    controller_->SetSearchState(false, std::string());
    controller_->Change({dccSearch});
}

bool TcxDataControllerSearch::Found(int position, const std::string& text)
{
    // Positions count filtered records only, so they are turned into record indexes before any
    // data is read.
    const int record = controller_->GetFilteredRecordIndex(position);
    const int item = GetItemIndex();
    return DataCompareText(controller_->GetIncrementalSearchText(record, item), text, true);
}

// Returns the first matching position from one bound to the other, both included, or -1. The
// filtered list must not be empty; both callers check that first.
int TcxDataControllerSearch::DoSearch(int from, int to, bool forward, const std::string& text)
{
    const int last = controller_->GetFilteredRecordCount() - 1;
    // A bound of -1 means as far as the direction goes: the last record forward, the first one
    // backward.
    if (to == -1) to = forward ? last : 0;
    // The start may lie one step outside on either side, so that stepping past an end gives an
    // empty range. With five records, going forward from 5 compares nothing, whereas clamping to 4
    // would find the last record again.
    from = std::clamp(from, -1, last + 1);
    to = std::clamp(to, 0, last);
    if (forward) {
        for (int p = std::max(from, 0); p <= to; ++p)
            if (Found(p, text)) return p;
    } else {
        for (int p = std::min(from, last); p >= to; --p)
            if (Found(p, text)) return p;
    }
    return -1;
}

void TcxDataControllerSearch::DoFocusedRecord(int position)
{
    auto alive = controller_->AliveToken();
    Lock();
    // Declared after Lock, so it undoes a lock that was really taken, also when a handler throws.
    // It holds its own copy of the token, because this object may be gone by then.
    const ScopeExit unlock([this, alive] {
        if (*alive) Unlock();
    });
    controller_->ChangeFocusedRecordIndex(controller_->GetFilteredRecordIndex(position));
    // The selection follows the focus while the lock still holds.
    if (*alive) controller_->SyncSelectionFocusedRecord();
}

// ---- locate objects ----------------------------------------------------------

void TcxDataControllerLocateObject::Construct(TcxCustomDataController* controller)
{
    controller_ = controller;
}

void TcxDataControllerLocateObject::Destroy()
{
    // Hands the internal record back to the controller's storage, so the controller must still
    // exist if a record is held.
    Clear();
    TObject::Destroy();
}

void TcxDataControllerLocateObject::Clear()
{
    // Index 0 stands for no internal record, which makes repeated calls harmless.
    if (recordIndex_ == 0) return;
    controller_->DataStorage().DeleteInternalRecord(recordIndex_);
    recordIndex_ = 0;
}

void TcxDataControllerLocateObject::ReadData(TcxValueDefReader& reader)
{
    // The internal record is created on first use and then refilled, so one locate object can
    // serve many lookups.
    if (recordIndex_ == 0) recordIndex_ = controller_->DataStorage().AddInternalRecord();
    controller_->DataStorage().ReadRecord(recordIndex_, reader, false);
}

int TcxDataControllerKeyLocateObject::FindRecordIndex()
{
    if (RecordIndex() == 0) return -1;
    return DataController()->FindRecordByFields(RecordIndex(), fields_);
}

// Copies the grouping fields once; later changes to the grouping are not picked up.
void TcxDataControllerGroupLocateObject::Construct(TcxCustomDataController* controller)
{
    TcxDataControllerLocateObject::Construct(controller);
    TcxGroupingFieldList& grouping = controller->DataControllerInfo().GroupingFieldList();
    for (int i = 0; i < grouping.Count(); ++i) {
        TcxCustomDataField* field = grouping.Items(i).Field;
        groupingFields_.push_back(field);
        // Searching by halves needs records ordered by the values compared. One field sorted by
        // display text breaks that, and the whole lookup falls back to comparing fields.
        if (controller->IsSortByDisplayTextNeeded(field)) binarySearch_ = false;
    }
    // Must follow the loop, which settles whether the list of fields is needed at all.
    TakeFindFields();
}

void TcxDataControllerGroupLocateObject::TakeFindFields()
{
    findFields_.clear();
    if (binarySearch_) return;
    // Level n covers the first n + 1 grouping fields. With three fields, level 1 takes two, level
    // -1 takes none and level 5 is cut to three.
    const int count = std::min(level_ + 1, static_cast<int>(groupingFields_.size()));
    findFields_.assign(groupingFields_.begin(), groupingFields_.begin() + std::max(count, 0));
}

void TcxDataControllerGroupLocateObject::SetLevel(int level)
{
    if (level_ == level) return;
    level_ = level;
    // The compared fields depend on the level, so they are taken again with each new one.
    TakeFindFields();
}

int TcxDataControllerGroupLocateObject::FindRecordIndex()
{
    if (RecordIndex() == 0) return -1;
    TcxCustomDataController* controller = DataController();
    // Passes a count of grouping fields, not a level: level 0 compares one field.
    if (binarySearch_) return controller->FindGroupRecord(RecordIndex(), level_ + 1);
    // Fields are compared by value here, not by their display texts.
    controller->SetInternalFind(true);
    // Resets the flag on every way out, so an exception cannot leave later finds comparing by
    // value.
    const ScopeExit done([controller] { controller->SetInternalFind(false); });
    return controller->FindRecordByFields(RecordIndex(), findFields_);
}

// ---- value-definition readers ------------------------------------------------

Variant TcxValueDefUnboundReader::GetValue(TcxValueDef* valueDef)
{
    // An internal definition stands in front of another one; the value is stored under the
    // definition behind it.
    if (auto* internal = dynamic_cast<TcxInternalValueDef*>(valueDef)) valueDef = internal->GetValueDef();
    const auto it = std::find(valueDefs_.begin(), valueDefs_.end(), valueDef);
    const auto index = static_cast<std::size_t>(it - valueDefs_.begin());
    // The value list can be shorter than the definition list, so a known definition without a
    // value also reads as Null.
    if (it == valueDefs_.end() || index >= values_.size()) return Variant::Null();
    return values_[index];
}

bool TcxValueDefUnboundReader::IsInternal(TcxValueDef* valueDef)
{
    TcxCustomDataField* field = FieldOfDef(valueDef);
    return field && field->IsValueDefInternal();
}

// Keeps two parallel lists, where a value sits at the position of its definition. An unknown
// definition is appended; gaps in the values are filled with Null.
void TcxValueDefUnboundReader::SetValue(TcxValueDef* valueDef, const Variant& value)
{
    auto it = std::find(valueDefs_.begin(), valueDefs_.end(), valueDef);
    if (it == valueDefs_.end()) it = valueDefs_.insert(valueDefs_.end(), valueDef);
    const auto index = static_cast<std::size_t>(it - valueDefs_.begin());
    if (values_.size() <= index) values_.resize(index + 1, Variant::Null());
    values_[index] = value;
}

void TcxValueDefUnboundReader::Truncate(int index)
{
    // Cuts the values only. The definitions keep their positions, so after Truncate(1) the first
    // definition still has its value and the later ones read as Null until set again.
    if (index >= 0 && static_cast<std::size_t>(index) < values_.size()) values_.resize(static_cast<std::size_t>(index));
}

TcxCustomDataField* TcxValueDefRecordReader::FieldOf(TcxValueDef* valueDef) const
{
    return FieldOfDef(valueDef);
}

Variant TcxValueDefRecordReader::GetValue(TcxValueDef* valueDef)
{
    TcxCustomDataField* field = FieldOf(valueDef);
    // A definition that is not linked to a field has no value in the record and reads as Null.
    return field ? controller_->GetInternalValue(recordIndex_, field) : Variant::Null();
}

std::string TcxValueDefRecordReader::GetDisplayText(TcxValueDef* valueDef)
{
    TcxCustomDataField* field = FieldOf(valueDef);
    // Internal definitions give an empty text, although GetValue still returns their value.
    if (!field || IsInternal(valueDef)) return std::string();
    return controller_->GetInternalDisplayText(recordIndex_, field);
}

bool TcxValueDefRecordReader::IsInternal(TcxValueDef* valueDef)
{
    TcxCustomDataField* field = FieldOf(valueDef);
    return field && field->IsValueDefInternal();
}
