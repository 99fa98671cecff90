#pragma once
// An in-memory data set: records are rows of variants, one per field
// definition, with ids that stay valid while other rows come and go. An
// empty autoincrement value is numbered when the record is stored. The
// rows outlive Close, so a closed and reopened data set shows them again.
// TMemQuery adds a published parameter list, for code that treats data
// sets with parameters (class names containing "Query") as query engines.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/hostlib/core/collection.h"
#include "platform/hostlib/data/dataset.h"

namespace hostlib {

class TMemDataSet : public TDataSet {
public:
    static TClass StaticClass();
    TClass ClassType() const override { return StaticClass(); }

    // Removes every row (posting or cancelling a pending change first).
    void EmptyDataSet();

protected:
    int StoreCount() const override { return static_cast<int>(ids_.size()); }
    int StoreRowId(int index) const override { return ids_[static_cast<std::size_t>(index)]; }
    int StoreIndexOf(int rowId) const override;
    Variant StoreValue(int rowId, int column) const override;
    int StoreInsert(int beforeId, std::vector<Variant>& values) override;
    void StoreUpdate(int rowId, std::vector<Variant>& values) override;
    void StoreDelete(int rowId) override;
    void InternalOpen() override;

private:
    // The cells of the rows, Width() cells a row, one row after another in
    // one array, so that storing a row allocates nothing most of the time.
    class Cells {
    public:
        explicit Cells(std::size_t width = 0) : width_(width) {}
        std::size_t Rows() const { return rows_; }
        std::size_t Width() const { return width_; }
        Variant* Row(std::size_t row) { return cells_.data() + row * width_; }
        const Variant* Row(std::size_t row) const { return cells_.data() + row * width_; }
        // Room for one more row; raises (changing nothing) when there is none.
        void Reserve();
        // Takes Width() values as the row at position row; Reserve() first.
        void Insert(std::size_t row, Variant* values) noexcept;
        void Erase(std::size_t row) noexcept;
        void Clear();

    private:
        std::vector<Variant> cells_;
        std::size_t width_ = 0;
        std::size_t rows_ = 0;
    };

    // Gives every row width cells (new ones Null, surplus ones dropped).
    void Relayout(std::size_t width);
    // Brings values to the rows' width, widening the rows when they are longer.
    void FitWidth(std::vector<Variant>& values);
    void Reindex() const;
    // The autoincrement columns, found again when the definitions changed.
    const std::vector<int>& AutoIncColumns();
    void ForgetLargest();
    void CheckAutoIncrements(const std::vector<Variant>& values);
    void AssignAutoIncrements(std::vector<Variant>& values) noexcept;
    // Of the k-th autoincrement column.
    std::int64_t LargestStored(std::size_t k);

    std::vector<int> ids_;  // by position
    Cells cells_;
    int nextId_ = 1;
    // Position by row id, counted from firstIndexed_; -1 for an id not stored.
    mutable std::vector<int> positions_;
    mutable int firstIndexed_ = 1;
    mutable bool indexDirty_ = false;
    std::vector<int> autoIncColumns_;
    std::vector<std::optional<std::int64_t>> largestAutoInc_;  // one for each of autoIncColumns_
    int autoIncDefs_ = -1;  // the definition count autoIncColumns_ was found for
};

class TParam : public TCollectionItem {
public:
    static TClass StaticClass();
    TClass ClassType() const override { return StaticClass(); }

    const std::string& Name() const { return name_; }
    void SetName(const std::string& name) { name_ = name; }
    TFieldType DataType() const { return dataType_; }
    void SetDataType(TFieldType type) { dataType_ = type; }
    const Variant& Value() const { return value_; }
    void SetValue(const Variant& value) { value_ = value; }
    bool IsNull() const { return value_.IsNull() || value_.IsEmpty(); }
    std::string DisplayName() const override { return name_; }
    void Assign(TPersistent* source) override;

private:
    std::string name_;
    TFieldType dataType_ = ftUnknown;
    Variant value_ = Variant::Null();
};

class TParams : public TOwnedCollection {
public:
    static TClass StaticClass();
    TClass ClassType() const override { return StaticClass(); }

    void Construct(TPersistent* owner) { TOwnedCollection::Construct(owner, TParam::StaticClass()); }
    using TOwnedCollection::Construct;

    TParam* Items(int index) const { return static_cast<TParam*>(TCollection::Items(index)); }
    TParam* CreateParam(TFieldType type, const std::string& name);
    // Case-insensitive; nullptr when absent.
    TParam* FindParam(const std::string& name) const;
    // Raises EDatabaseError "Parameter '%s' not found".
    TParam* ParamByName(const std::string& name) const;
};

class TMemQuery : public TMemDataSet {
public:
    static TClass StaticClass();
    TClass ClassType() const override { return StaticClass(); }

    void Construct(TComponent* owner) override;
    TParams* Params() const { return params_.get(); }
    void SetParams(TParams* params) { params_->Assign(params); }

private:
    ObjectPtr<TParams> params_;
};

}  // namespace hostlib
