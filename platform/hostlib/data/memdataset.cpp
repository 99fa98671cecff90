#include "platform/hostlib/data/memdataset.h"

#include <algorithm>
#include <climits>
#include <iterator>

#include "platform/hostlib/core/format.h"

namespace hostlib {

TClass TMemDataSet::StaticClass() { return DefineClass<TMemDataSet, TDataSet>("TMemDataSet"); }


namespace {

// Room for more elements, growing by doubling as push_back would, so that
// the storing that follows cannot fail half-way.
template <class T>
void MakeRoom(std::vector<T>& v, std::size_t more)
{
    if (v.capacity() - v.size() < more) v.reserve(std::max(v.size() + more, v.capacity() * 2));
}

bool IsBlank(const Variant& v) { return v.IsNull() || v.IsEmpty(); }

}  // namespace

void TMemDataSet::Cells::Reserve() { MakeRoom(cells_, width_); }

// With the room reserved nothing here allocates, and moving a Variant
// cannot fail.
void TMemDataSet::Cells::Insert(std::size_t row, Variant* values) noexcept
{
    if (row == rows_) {
        for (std::size_t c = 0; c < width_; ++c) cells_.emplace_back(std::move(values[c]));
    } else {
        cells_.insert(cells_.begin() + static_cast<std::ptrdiff_t>(row * width_), std::make_move_iterator(values),
                      std::make_move_iterator(values + width_));
    }
    ++rows_;
}

void TMemDataSet::Cells::Erase(std::size_t row) noexcept
{
    const auto first = cells_.begin() + static_cast<std::ptrdiff_t>(row * width_);
    cells_.erase(first, first + static_cast<std::ptrdiff_t>(width_));
    --rows_;
}

void TMemDataSet::Cells::Clear()
{
    cells_.clear();
    rows_ = 0;
}

void TMemDataSet::Reindex() const
{
    firstIndexed_ = ids_.empty() ? nextId_ : *std::min_element(ids_.begin(), ids_.end());
    positions_.assign(static_cast<std::size_t>(nextId_ - firstIndexed_), -1);
    for (std::size_t i = 0; i < ids_.size(); ++i) positions_[static_cast<std::size_t>(ids_[i] - firstIndexed_)] = static_cast<int>(i);
    indexDirty_ = false;
}

int TMemDataSet::StoreIndexOf(int rowId) const
{
    if (indexDirty_) Reindex();
    const long long slot = static_cast<long long>(rowId) - firstIndexed_;
    if (slot < 0 || slot >= static_cast<long long>(positions_.size())) return -1;
    return positions_[static_cast<std::size_t>(slot)];
}

Variant TMemDataSet::StoreValue(int rowId, int column) const
{
    const int index = StoreIndexOf(rowId);
    if (index < 0 || column < 0 || static_cast<std::size_t>(column) >= cells_.Width()) return Variant::Null();
    return cells_.Row(static_cast<std::size_t>(index))[column];
}

void TMemDataSet::Relayout(std::size_t width)
{
    if (width == cells_.Width()) return;
    // Copied, not moved, so that a failure half-way loses nothing.
    Cells cells(width);
    std::vector<Variant> row(width);
    const std::size_t kept = std::min(width, cells_.Width());
    for (std::size_t r = 0; r < cells_.Rows(); ++r) {
        std::copy(cells_.Row(r), cells_.Row(r) + kept, row.begin());
        std::fill(row.begin() + static_cast<std::ptrdiff_t>(kept), row.end(), Variant::Null());
        cells.Reserve();
        cells.Insert(r, row.data());
    }
    cells_ = std::move(cells);
}

void TMemDataSet::FitWidth(std::vector<Variant>& values)
{
    if (values.size() > cells_.Width()) Relayout(values.size());
    if (values.size() < cells_.Width()) values.resize(cells_.Width(), Variant::Null());
}

const std::vector<int>& TMemDataSet::AutoIncColumns()
{
    if (autoIncDefs_ == FieldDefs().Count()) return autoIncColumns_;
    autoIncColumns_.clear();
    for (int column = 0; column < FieldDefs().Count(); ++column)
        if (FieldDefs().Items(column)->DataType == ftAutoInc) autoIncColumns_.push_back(column);
    largestAutoInc_.assign(autoIncColumns_.size(), std::nullopt);
    autoIncDefs_ = FieldDefs().Count();
    return autoIncColumns_;
}

void TMemDataSet::ForgetLargest() { std::fill(largestAutoInc_.begin(), largestAutoInc_.end(), std::nullopt); }

// An autoincrement column left empty gets one more than the largest value
// stored so far. The largest is kept per column between inserts, so that
// filling a data set does not scan every row again; anything that may lower
// it or that it cannot follow cheaply drops it. The check runs before
// anything is stored and raises when a number would not fit the column.
void TMemDataSet::CheckAutoIncrements(const std::vector<Variant>& values)
{
    const std::vector<int>& columns = AutoIncColumns();
    for (std::size_t k = 0; k < columns.size(); ++k) {
        const auto column = static_cast<std::size_t>(columns[k]);
        if (column >= values.size() || !IsBlank(values[column])) continue;
        const std::int64_t next = LargestStored(k) + 1;
        if (next > INT32_MAX)
            DatabaseError(Format(db_messages::SFieldRangeError, IntToStr(next), FieldDefs().Items(columns[k])->Name,
                                 IntToStr(INT32_MIN), IntToStr(INT32_MAX)),
                          this);
    }
}

void TMemDataSet::AssignAutoIncrements(std::vector<Variant>& values) noexcept
{
    for (std::size_t k = 0; k < autoIncColumns_.size(); ++k) {
        const auto column = static_cast<std::size_t>(autoIncColumns_[k]);
        if (column >= values.size()) continue;
        std::optional<std::int64_t>& largest = largestAutoInc_[k];
        if (!IsBlank(values[column])) {
            largest.reset();
            continue;
        }
        largest = *largest + 1;
        values[column] = Variant(static_cast<std::int32_t>(*largest));
    }
}

std::int64_t TMemDataSet::LargestStored(std::size_t k)
{
    std::optional<std::int64_t>& kept = largestAutoInc_[k];
    if (kept) return *kept;
    const auto column = static_cast<std::size_t>(autoIncColumns_[k]);
    std::int64_t largest = 0;
    for (std::size_t row = 0; row < cells_.Rows(); ++row) {
        const Variant& stored = cells_.Row(row)[column];
        if (!IsBlank(stored)) largest = std::max<std::int64_t>(largest, stored.AsInteger());
    }
    kept = largest;
    return largest;
}

int TMemDataSet::StoreInsert(int beforeId, std::vector<Variant>& values)
{
    const int before = beforeId > 0 ? StoreIndexOf(beforeId) : -1;
    FitWidth(values);
    CheckAutoIncrements(values);
    MakeRoom(ids_, 1);
    cells_.Reserve();
    if (before < 0 && !indexDirty_) MakeRoom(positions_, 1);
    // Nothing below can fail.
    AssignAutoIncrements(values);
    const int id = nextId_++;
    if (before < 0) {
        ids_.push_back(id);
        cells_.Insert(cells_.Rows(), values.data());
        if (!indexDirty_) positions_.push_back(static_cast<int>(ids_.size()) - 1);
    } else {
        ids_.insert(ids_.begin() + before, id);
        cells_.Insert(static_cast<std::size_t>(before), values.data());
        indexDirty_ = true;
    }
    return id;
}

void TMemDataSet::StoreUpdate(int rowId, std::vector<Variant>& values)
{
    const int index = StoreIndexOf(rowId);
    if (index < 0) DatabaseError(db_messages::SInvalidBookmark, this);
    FitWidth(values);
    std::move(values.begin(), values.end(), cells_.Row(static_cast<std::size_t>(index)));
    ForgetLargest();
}

void TMemDataSet::StoreDelete(int rowId)
{
    const int index = StoreIndexOf(rowId);
    if (index < 0) DatabaseError(db_messages::SInvalidBookmark, this);
    cells_.Erase(static_cast<std::size_t>(index));
    ids_.erase(ids_.begin() + index);
    indexDirty_ = true;
    ForgetLargest();
}

void TMemDataSet::InternalOpen()
{
    autoIncDefs_ = -1;
    // Field definitions may have changed since the rows were written.
    Relayout(static_cast<std::size_t>(FieldDefs().Count()));
}

void TMemDataSet::EmptyDataSet()
{
    if (Active()) CheckBrowseMode();
    ids_.clear();
    cells_.Clear();
    positions_.clear();
    firstIndexed_ = nextId_;
    indexDirty_ = false;
    ForgetLargest();
    if (Active()) Refresh();
}

// ---- parameters -------------------------------------------------------------------------

TClass TParam::StaticClass()
{
    return DefineClass<TParam, TCollectionItem>("TParam", [](ClassBuilder<TParam>& b) {
        b.Property("Name", &TParam::Name, &TParam::SetName);
        b.Property("DataType", &TParam::DataType, &TParam::SetDataType).Default(ftUnknown);
        b.Property("Value", &TParam::Value, &TParam::SetValue);
    });
}

void TParam::Assign(TPersistent* source)
{
    if (auto* other = As<TParam>(source)) {
        name_ = other->name_;
        dataType_ = other->dataType_;
        value_ = other->value_;
        return;
    }
    TCollectionItem::Assign(source);
}

TClass TParams::StaticClass() { return DefineClass<TParams, TOwnedCollection>("TParams"); }

TParam* TParams::CreateParam(TFieldType type, const std::string& name)
{
    auto* param = static_cast<TParam*>(Add());
    param->SetName(name);
    param->SetDataType(type);
    return param;
}

TParam* TParams::FindParam(const std::string& name) const
{
    for (int i = 0; i < Count(); ++i)
        if (AnsiSameText(Items(i)->Name(), name)) return Items(i);
    return nullptr;
}

TParam* TParams::ParamByName(const std::string& name) const
{
    TParam* param = FindParam(name);
    if (!param) DatabaseError(Format("Parameter '%s' not found", name));
    return param;
}

TClass TMemQuery::StaticClass()
{
    return DefineClass<TMemQuery, TMemDataSet>("TMemQuery", [](ClassBuilder<TMemQuery>& b) {
        b.Property("Params", &TMemQuery::Params, &TMemQuery::SetParams);
    });
}

void TMemQuery::Construct(TComponent* owner)
{
    TMemDataSet::Construct(owner);
    params_.reset(CreateObject<TParams>(static_cast<TPersistent*>(this)));
    params_->SetPropName("Params");
}

}  // namespace hostlib
