/*
 * Filters, searches and orders the records of the data controller. Changed settings are stored or
 * flagged here, and the row engine in info_ is then told to refresh or re-sort. Records are
 * ordered in two ways that must agree: CompareByField compares a pair, and TcxFieldSortKeyWriter
 * turns one record's value into a key string, or declines when no key can follow the comparison.
 * Both take their text rules from the same options. Methods that refresh can reach application
 * handlers that free the controller, so they test an alive token before they touch a member again.
 */
#include "components/data/cxCustomData.h"

#include <algorithm>
#include <string>
#include <vector>

#include "components/data/cxCustomDataInternal.h"
#include "components/data/cxVariants.h"
#include "components/data/data_filter_pass.h"
#include "platform/hostlib/core/format.h"

using hostlib::Variant;
using namespace custom_data_detail;

// ---- filtering ---------------------------------------------------------------

TcxDataFilterCriteria* TcxCustomDataController::CreateFilter()
{
    auto* criteria = NewInstanceOf<TcxDataFilterCriteria>(GetFilterCriteriaClass());
    criteria->Construct(this);
    filters_->Add(criteria);
    return criteria;
}

void TcxCustomDataController::SetOnFilterRecord(const TcxDataFilterRecordEvent& event)
{
    OnFilterRecord = event;
    filter_->Changed();
}

void TcxCustomDataController::FilterChanged()
{
    checkFocusingAfterFilter_ = true;
    // The cancel and the filter reach the application's handlers, which may
    // free the controller.
    auto alive = AliveToken();
    Cancel();
    // Only the local token may be read after a call that reaches handlers, since a member of a
    // freed controller must not be touched. Each such call needs its own test.
    if (!*alive) return;
    Refresh();
    if (!*alive) return;
    CheckBookmarkValid(-1);
    CorrectPrevSelectionChangedInfo();
}

bool TcxCustomDataController::IsFilterItemSortByDisplayText(int itemIndex) const
{
    // The item is asked with true here, while IsSortByDisplayTextNeeded passes the
    // dcoSortByDisplayText option. If the item says no, ANSI sorting still makes a field count as
    // text when its definition needs conversion.
    if (GetItemSortByDisplayText(itemIndex, true)) return true;
    if (!options_.Contains(dcoAnsiSort)) return false;
    TcxValueDef* def = GetField(itemIndex)->ValueDef();
    return def && def->IsNeedConversion();
}

int TcxCustomDataController::SetIncrementalFilter(int itemIndex, const std::string& text)
{
    // Field and text are set before the refresh because the filter pass reads both. The result is
    // the record index of the first row that passes, or -1 when none does.
    incrementalFilterField_ = GetField(itemIndex);
    incrementalFilterText_ = text;
    auto alive = AliveToken();
    Refresh();
    // A filter-record handler that freed the controller leaves nothing to find.
    if (!*alive) return -1;
    return GetFilteredRecordCount() > 0 ? GetFilteredRecordIndex(0) : -1;
}

void TcxCustomDataController::ResetIncrementalFilter()
{
    // Taken before the field and text are reset, because only a filter that was in effect makes a
    // refresh necessary.
    const bool active = IsIncrementalFilter();
    incrementalFilterField_ = nullptr;
    incrementalFilterText_.clear();
    // The fields go after the row engine when the controller itself is
    // destroyed: nothing is left to refresh.
    if (active && !IsDestroying() && !destroying_) Refresh();
}

bool TcxCustomDataController::ChangeIncrementalFilterText(const std::string& text)
{
    // The result tells whether a new text was applied, not whether any record matches it. Without
    // a filter field there is nothing to change.
    if (!incrementalFilterField_ || incrementalFilterText_ == text) return false;
    SetIncrementalFilter(GetItemIndexByField(incrementalFilterField_), text);
    return true;
}

bool TcxCustomDataController::DoIncrementalFilterRecord(int recordIndex)
{
    std::string scratch;
    // The reader serves a whole pass; without one the text is fetched for this record alone. Both
    // ways ask DataCompareText for a partial match, so they must give the same answer.
    if (incrementalFilterReader_)
        return DataCompareText(incrementalFilterReader_->Read(recordIndex, scratch), incrementalFilterText_, true);
    scratch = GetInternalDisplayText(recordIndex, incrementalFilterField_);
    return DataCompareText(scratch, incrementalFilterText_, true);
}

void TcxCustomDataController::BeginIncrementalFilterPass()
{
    if (IsIncrementalFilter()) incrementalFilterReader_.emplace(*this, incrementalFilterField_);
}

// ---- reading a field's texts for a pass --------------------------------------

TcxDataFieldTextReader::TcxDataFieldTextReader(const TcxCustomDataController& controller, TcxCustomDataField* field)
    : controller_(&controller), field_(field)
{
    // GetInternalDisplayText's choice for ordinary records, made once.
    if (!field || !field->ValueDef()) return;
    // A field read from the source leaves stored_ empty, as does one without a definition, and
    // Read then asks the controller for each text.
    if (!controller.IsReadFromSource(field)) stored_.emplace(controller.DataStorage(), field->ValueDef());
}

// The returned view may point into scratch, so it holds only until scratch is changed or
// destroyed.
std::string_view TcxDataFieldTextReader::Read(int recordIndex, std::string& scratch) const
{
    if (stored_ && recordIndex >= 0) return stored_->Read(recordIndex, scratch);
    scratch = controller_->GetInternalDisplayText(recordIndex, field_);
    return scratch;
}

// ---- finding records ---------------------------------------------------------

int TcxCustomDataController::FindRecordIndexByText(int startPosition, int itemIndex, const std::string& text, bool partial,
                                                   bool circular, bool forward)
{
    TcxCustomDataField* field = GetField(itemIndex);
    const int count = GetFilteredRecordCount();
    // The start is a position among the filtered records, while the result is a record index. An
    // empty list fails this test for every start.
    if (startPosition < 0 || startPosition >= count) return -1;
    const TcxDataFieldTextReader reader(*this, field);
    std::string scratch;
    // Both ends are included, so the loop stops one step past the last position: a scan from 4
    // down to 0 ends when p reaches -1.
    const auto scan = [&](int from, int to, int step) {
        for (int p = from; p != to + step; p += step) {
            const int record = GetFilteredRecordIndex(p);
            if (DataCompareText(reader.Read(record, scratch), text, partial)) return record;
        }
        return -1;
    };
    const int step = forward ? 1 : -1;
    int result = scan(startPosition, forward ? count - 1 : 0, step);
    // The second scan takes just the positions the first left out. With 10 records and start 4,
    // forward runs 4 to 9 and then 0 to 3, backward 4 to 0 and then 9 to 5.
    if (result == -1 && startPosition != 0 && circular)
        result = forward ? scan(0, startPosition - 1, 1) : scan(count - 1, startPosition + 1, -1);
    return result;
}

int TcxCustomDataController::FindRecordByFields(int internalRecordIndex, const std::vector<TcxCustomDataField*>& fields)
{
    // all_of is true for an empty list, so without this test the first record would match.
    if (fields.empty()) return -1;
    info_->PrepareSorting();
    // The guard undoes the preparation on each way out, including the early return of a match and
    // an exception from a comparison.
    ScopeGuard unprepare([this] { info_->UnprepareSorting(); });
    // Goes through all records, not just the filtered ones, and returns the first that equals the
    // given record in each field.
    for (int record = 0; record < GetRecordCount(); ++record) {
        const bool equal = std::all_of(fields.begin(), fields.end(), [&](TcxCustomDataField* field) {
            return CompareByField(record, internalRecordIndex, field) == 0;
        });
        if (equal) return record;
    }
    return -1;
}

int TcxCustomDataController::FindGroupRecord(int internalRecordIndex, int levelCount)
{
    levelCount = std::min(levelCount, info_->TotalSortingFieldList().Count());
    info_->PrepareSorting();
    ScopeGuard unprepare([this] { info_->UnprepareSorting(); });
    // The binary search needs the filtered records ordered by these leading levels. With 7 records
    // it probes position 3, and then 5 if that record sorts before the one looked for.
    int low = 0;
    int high = GetFilteredRecordCount() - 1;
    while (low <= high) {
        const int middle = low + (high - low) / 2;
        const int record = GetFilteredRecordIndex(middle);
        int result = 0;
        for (int level = 0; level < levelCount && result == 0; ++level)
            result = info_->CompareGroupRecords(record, internalRecordIndex, level);
        // The first hit is returned, so this is some record of the group and not necessarily its
        // first.
        if (result == 0) return record;
        if (result < 0)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return -1;
}

void TcxCustomDataController::SetSummary(TcxDataSummary* value)
{
    summary_->Assign(value);
}

void TcxCustomDataController::SummaryChanged(bool redrawOnly)
{
    if (info_) info_->RefreshSummary(redrawOnly);
}

void TcxCustomDataController::SetSortedSummaryItem(TcxDataSummaryItem* item)
{
    // An item from any collection but the default group summaries counts as none, which ends
    // sorting by summary.
    if (item && item->Collection() != &summary_->DefaultGroupSummaryItems()) item = nullptr;
    if (sortedSummaryItem_ == item) return;
    sortedSummaryItem_ = item;
    // During destruction the pointer is still dropped, but the row engine and the summary are left
    // alone.
    if (destroying_) return;
    UpdateBracket bracket(*this);
    // Without a sorted item the groups return to their grouping order.
    if (!item) info_->GroupingChanged();
    summary_->Changed(false);
}

void TcxCustomDataController::SetSummaryItemSortOrder(TcxDataSortOrder order)
{
    const TcxDataSortOrder before = GetSummaryItemSortOrder();
    summaryItemSortOrder_ = order;
    // The effective orders are compared. Going from soNone to soAscending changes nothing, as
    // soNone already sorts ascending, and without a sorted item the new order is only remembered.
    if (GetSummaryItemSortOrder() != before) summary_->Changed(false);
}

TcxDataSortOrder TcxCustomDataController::GetSummaryItemSortOrder() const
{
    if (!sortedSummaryItem_) return soNone;
    return summaryItemSortOrder_ == soNone ? soAscending : summaryItemSortOrder_;
}

void TcxCustomDataController::DoSortBySummary()
{
    // Needs a sorted summary item to be set, as its index is read straight away.
    info_->SortGroupsBySummary(sortedSummaryItem_->Index(), GetSummaryItemSortOrder());
}

void TcxCustomDataController::ClearUpdateFlags()
{
    groupingChanged_ = false;
    sortingChanged_ = false;
    storageLoadedOnActivation_ = false;
    filterChanged_ = false;
}

// ---- sorting and record comparison -------------------------------------------

void TcxCustomDataController::ChangeSorting(int itemIndex, TcxDataSortOrder order)
{
    TcxCustomDataField* field = GetField(itemIndex);
    // Looks at the sorting list alone; an order the field has only through grouping, which
    // GetItemSortOrder would report, does not count here.
    if (info_->SortingFieldList().SortOrderByField(field) == order) return;
    BeforeSorting();
    sortingChanged_ = true;
    info_->ChangeSorting(field, order);
}

void TcxCustomDataController::ChangeItemSortingIndex(int itemIndex, int index)
{
    TcxCustomDataField* field = GetField(itemIndex);
    if (GetItemSortingIndex(itemIndex) == index) return;
    UpdateBracket bracket(*this);
    TcxSortingFieldList& sorting = info_->SortingFieldList();
    // For a grouped field sorted ascending, -1 is not a position but a request to leave the
    // sorting list.
    if (info_->GroupingFieldList().Find(field) >= 0 && sorting.SortOrderByField(field) == soAscending && index == -1) {
        ChangeSorting(itemIndex, soNone);
        return;
    }
    const TcxDataSortOrder order = GetItemSortOrder(itemIndex);
    // A field may have its order through grouping alone. It must enter the sorting list with that
    // order before it can be moved to a place there.
    if (sorting.Find(field) < 0 && order != soNone) {
        sortingChanged_ = true;
        sorting.Add(field, order);
    }
    if (order == soNone || sorting.Count() == 0) return;
    // The list is not empty here, which clamp needs for a valid range. With 3 sorted fields, index
    // 7 becomes 2.
    const int target = std::clamp(index, 0, sorting.Count() - 1);
    if (sorting.Find(field) != target) {
        BeforeSorting();
        sortingChanged_ = true;
        info_->ChangeSortIndex(field, target);
    }
}

void TcxCustomDataController::ClearSorting(bool keepGroupedItems)
{
    // Flagged before the row engine re-sorts, so that the change is
    // announced with that update.
    const TcxSortingFieldList& sorting = info_->SortingFieldList();
    int remaining = 0;
    if (keepGroupedItems)
        for (int i = 0; i < sorting.Count(); ++i)
            if (info_->GroupingFieldList().Find(sorting.Items(i).Field) >= 0) ++remaining;
    // If every sorted field is also grouped and grouped items are kept, nothing goes away and no
    // change is flagged. With 4 sorted fields of which 1 is grouped, 4 differs from 1 and the flag
    // is set.
    if (sorting.Count() != remaining) {
        BeforeSorting();
        sortingChanged_ = true;
    }
    info_->ClearSorting(keepGroupedItems);
}

TcxDataSortOrder TcxCustomDataController::GetItemSortOrder(int itemIndex) const
{
    TcxCustomDataField* field = GetField(itemIndex);
    TcxDataSortOrder order = info_->SortingFieldList().SortOrderByField(field);
    if (order == soNone) order = info_->GroupingFieldList().SortOrderByField(field);
    return order;
}

int TcxCustomDataController::GetItemSortingIndex(int itemIndex) const
{
    return info_->SortingFieldList().Find(GetField(itemIndex));
}

int TcxCustomDataController::GetSortingItemCount() const
{
    return info_->SortingFieldList().Count();
}

int TcxCustomDataController::GetSortingItemIndex(int index) const
{
    return GetItemIndexByField(info_->SortingFieldList().Items(index).Field);
}

int TcxCustomDataController::GetGroupingItemCount() const
{
    return info_->GroupingFieldList().Count();
}

int TcxCustomDataController::CompareRecords(int recordIndex1, int recordIndex2, const TcxDataSortInfo& sortInfo)
{
    const int result = CompareByField(recordIndex1, recordIndex2, sortInfo.Field);
    // Negating reverses the whole order, so stored Null texts, which come first in ascending
    // order, come last in descending.
    return sortInfo.SortOrder == soDescending ? -result : result;
}

int TcxCustomDataController::CompareTexts(const std::string& text1, const std::string& text2) const
{
    // AppendTextSortKey has the same four cases in the same order. Change both together, or
    // sorting by keys and by pairs will disagree. By bytes "B" (66) comes before "a" (97), but
    // ignoring case "A" is compared with "B" and "a" comes first.
    const bool ansi = options_.Contains(dcoAnsiSort);
    const bool caseInsensitive = options_.Contains(dcoCaseInsensitive);
    if (ansi && caseInsensitive) return hostlib::AnsiCompareText(text1, text2);
    if (ansi) return hostlib::AnsiCompareStr(text1, text2);
    if (caseInsensitive) return hostlib::CompareStr(hostlib::AnsiUpperCase(text1), hostlib::AnsiUpperCase(text2));
    return VarCompare(Variant(text1), Variant(text2));
}

void TcxCustomDataController::AppendTextSortKey(const std::string& text, std::string& key) const
{
    // The key is appended to and not replaced, because the caller may already have put a leading
    // byte in it.
    const bool ansi = options_.Contains(dcoAnsiSort);
    const bool caseInsensitive = options_.Contains(dcoCaseInsensitive);
    if (ansi && caseInsensitive)
        key += hostlib::AnsiCompareTextKey(text);
    else if (ansi)
        key += hostlib::AnsiCompareStrKey(text);
    else if (caseInsensitive)
        key += hostlib::AnsiUpperCase(text);
    else
        key += text;  // two strings compare as variants by their bytes
}

TcxFieldSortKeyWriter::TcxFieldSortKeyWriter(TcxCustomDataController& controller, TcxCustomDataField* field)
    : controller_(&controller), storage_(&controller.DataStorage()), field_(field), valueDef_(field->ValueDef())
{
    // A handler decides each pair by its own rule, and in provider mode the native comparison
    // belongs to the provider, so no key is settled for either.
    if (controller.OnCompare.Assigned() || controller.IsProviderMode()) return;
    if (controller.IsConversionNeededForCompare(field)) {
        SettleConverted();
        return;
    }
    // Without a definition every record compares equal: one empty key.
    head_ = valueDef_ ? TcxDataStorage::NumberSortKeyFunc(valueDef_) : nullptr;
    if (head_ || !valueDef_)
        kind_ = skNumber;
    else if (TcxDataStorage::HasTextSortKey(valueDef_))
        kind_ = skText;
}

// The conversions CompareByField makes that a key can follow: display
// texts and stored texts; any other value is compared per pair.
void TcxFieldSortKeyWriter::SettleConverted()
{
    // Marker 2 is tested before the value type because in CompareByField it also overrides the
    // comparison of stored texts.
    if (field_->CompareMarker() == 2) {
        kind_ = skText;
        textSource_ = tsDisplayText;
    } else if (valueDef_ && valueDef_->ValueTypeClass()->InheritsFrom(TcxStringValueType::Class())) {
        kind_ = skText;
        textSource_ = tsStoredText;
    }
}

bool TcxFieldSortKeyWriter::AppendTextKey(int recordIndex, std::string& key) const
{
    if (textSource_ == tsStorage) return storage_->AppendSortKey(recordIndex, valueDef_, key);
    if (textSource_ == tsDisplayText) {
        const Variant text = controller_->GetComparedValue(recordIndex, field_);
        if (!hostlib::VarIsStr(text)) return false;
        controller_->AppendTextSortKey(text.AsString(), key);
        return true;
    }
    // As CompareStoredTexts: Null first.
    const std::string* stored = nullptr;
    std::string scratch;
    // A Null adds nothing, and any other text starts with byte 1. So in plain byte order Null
    // gives "", an empty text "\1" and "a" gives "\1a", which keeps Null first and apart from the
    // empty text.
    if (storage_->GetCompareText(recordIndex, valueDef_, stored, scratch)) return true;
    key.push_back('\1');
    if (stored) controller_->AppendTextSortKey(*stored, key);
    return true;
}

bool TcxFieldSortKeyWriter::AppendKey(int recordIndex, std::string& key) const
{
    // False means that no key can stand for this record. True with nothing appended is a valid
    // result, for instance for a Null text.
    if (kind_ == skNone) return false;
    if (kind_ == skText) return AppendTextKey(recordIndex, key);
    if (head_) TcxDataStorage::AppendNumberSortKey(NumberKey(recordIndex), key);
    return true;
}

bool TcxCustomDataController::GetSortKey(int recordIndex, TcxCustomDataField* field, std::string& key)
{
    // The prepared writer has already settled how its field is keyed. For another field a
    // temporary writer settles it again on each call.
    if (sortKeyWriter_ && sortKeyWriter_->Field() == field) return sortKeyWriter_->AppendKey(recordIndex, key);
    return TcxFieldSortKeyWriter(*this, field).AppendKey(recordIndex, key);
}

int TcxCustomDataController::CompareByField(int recordIndex1, int recordIndex2, TcxCustomDataField* field)
{
    const bool hasEvent = OnCompare.Assigned();
    if ((hasEvent && !field->IsInternal()) || IsConversionNeededForCompare(field)) {
        // The provider's function is asked only when both indexes are non-negative; otherwise the
        // two values are read and compared below.
        if (!hasEvent && IsProviderMode() && provider_->IsNativeCompareFunc() && recordIndex1 >= 0 && recordIndex2 >= 0)
            return provider_->NativeCompareFunc(recordIndex1, recordIndex2, field);
        if (!hasEvent && field->CompareMarker() != 2) {
            // Stored texts are compared in place rather than copied into
            // variants: sorting calls this n log n times.
            TcxValueDef* def = field->ValueDef();
            if (def && !IsProviderMode() && def->ValueTypeClass()->InheritsFrom(TcxStringValueType::Class()))
                return CompareStoredTexts(recordIndex1, recordIndex2, def);
        }
        const Variant v1 = GetComparedValue(recordIndex1, field);
        const Variant v2 = GetComparedValue(recordIndex2, field);
        if (hasEvent) {
            // A handler that leaves the result alone makes the two records equal.
            int compare = 0;
            Raise(OnCompare, this, recordIndex1, recordIndex2, GetItemIndexByField(field), v1, v2, compare);
            return compare;
        }
        // Only a pair of texts follows the sorting options; mixed or other types compare as
        // variants.
        if (hostlib::VarIsStr(v1) && hostlib::VarIsStr(v2)) return CompareTexts(v1.AsString(), v2.AsString());
        return VarCompare(v1, v2);
    }
    return NativeCompare(recordIndex1, recordIndex2, field);
}

namespace {

// An internal record holding a value whose own record may be gone, for as
// long as a comparison of it runs.
class HeldValueRecord {
public:
    explicit HeldValueRecord(TcxDataStorage& storage) : storage_(&storage), index_(storage.AddInternalRecord()) {}
    ~HeldValueRecord() { storage_->DeleteInternalRecord(index_); }
    // A copy would delete the same internal record a second time in its destructor.
    HeldValueRecord(const HeldValueRecord&) = delete;
    HeldValueRecord& operator=(const HeldValueRecord&) = delete;
    int Index() const { return index_; }

private:
    TcxDataStorage* storage_;
    int index_;
};

} // namespace

int TcxCustomDataController::CompareGroupValues(TcxCustomDataField* field, const Variant& v1, const Variant& v2)
{
    if (OnCompare.Assigned() && !field->IsInternal()) {
        // The event sees each value in a record of its own, as it sees a
        // value looked for; a display text is not a value to store.
        const HeldValueRecord r1(*storage_);
        const HeldValueRecord r2(*storage_);
        if (!IsSortByDisplayTextNeeded(field)) {
            if (!v1.IsEmpty()) SetStoredValue(r1.Index(), field, v1);
            if (!v2.IsEmpty()) SetStoredValue(r2.Index(), field, v2);
        }
        int compare = 0;
        Raise(OnCompare, this, r1.Index(), r2.Index(), GetItemIndexByField(field), v1, v2, compare);
        return compare;
    }
    // The same text rule as in CompareByField, so that group values order as their records do.
    if (hostlib::VarIsStr(v1) && hostlib::VarIsStr(v2) && IsConversionNeededForCompare(field))
        return CompareTexts(v1.AsString(), v2.AsString());
    return VarCompare(v1, v2);
}

int TcxCustomDataController::CompareStoredTexts(int recordIndex1, int recordIndex2, TcxValueDef* def)
{
    const std::string* s1 = nullptr;
    const std::string* s2 = nullptr;
    std::string scratch1;
    std::string scratch2;
    const bool null1 = storage_->GetCompareText(recordIndex1, def, s1, scratch1);
    const bool null2 = storage_->GetCompareText(recordIndex2, def, s2, scratch2);
    // Two Nulls are equal; a single Null gives -1 on the left and 1 on the right.
    if (null1 || null2) return null1 == null2 ? 0 : (null1 ? -1 : 1); // Null first
    static const std::string empty;
    return CompareTexts(s1 ? *s1 : empty, s2 ? *s2 : empty);
}

int TcxCustomDataController::NativeCompare(int recordIndex1, int recordIndex2, TcxCustomDataField* field)
{
    TcxValueDef* def = field->ValueDef();
    // Tested before the provider is asked, so a field without a definition leaves its records
    // equal in either mode.
    if (!def) return 0;
    if (IsProviderMode()) return provider_->NativeCompare(recordIndex1, recordIndex2, field);
    return storage_->CompareRecords(recordIndex1, recordIndex2, def);
}

Variant TcxCustomDataController::GetComparedValue(int recordIndex, TcxCustomDataField* field)
{
    if (field->CompareMarker() == 2) {
        const int itemIndex = GetItemIndexByField(field);
        // GetDisplayText needs an item index, so a field that no item shows takes its internal
        // display text.
        return Variant(itemIndex >= 0 ? GetDisplayText(recordIndex, itemIndex) : GetInternalDisplayText(recordIndex, field));
    }
    return GetInternalValue(recordIndex, field);
}

bool TcxCustomDataController::IsConversionNeededForCompare(TcxCustomDataField* field)
{
    // A non-zero marker is a settled answer, positive for yes and negative for no. Only 0 makes
    // the tests below run, which matters because sorting asks this for each pair.
    if (field->CompareMarker() != 0) return field->CompareMarker() > 0;
    if (field->NeedConversion() || IsStringConversionNeeded(field) || IsSortByDisplayTextNeeded(field)) return true;
    return IsProviderMode() && !provider_->IsNativeCompare();
}

bool TcxCustomDataController::IsStringConversionNeeded(TcxCustomDataField* field)
{
    // With neither option set, texts compare by their bytes and need no conversion on this
    // account.
    if (!options_.Contains(dcoAnsiSort) && !options_.Contains(dcoCaseInsensitive)) return false;
    TcxValueDef* def = field->ValueDef();
    return def && def->IsNeedConversion();
}

bool TcxCustomDataController::IsSortByDisplayTextNeeded(TcxCustomDataField* field)
{
    // An internal search compares values even where the item sorts by its display text, and a
    // field without an item has no such setting.
    if (inInternalFind_ || field->IsInternal()) return false;
    const int itemIndex = GetItemIndexByField(field);
    return itemIndex >= 0 && GetItemSortByDisplayText(itemIndex, options_.Contains(dcoSortByDisplayText));
}
