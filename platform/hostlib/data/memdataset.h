#pragma once
// An in-memory data set: records are rows of variants, one per field
// definition, with ids that stay valid while other rows come and go. An
// empty autoincrement value is numbered when the record is stored. The
// rows outlive Close, so a closed and reopened data set shows them again.
// TMemQuery adds a published parameter list, for code that treats data
// sets with parameters (class names containing "Query") as query engines.

#include <cstdint>
#include <new>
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
    int StoreCount() const override { return static_cast<int>(cells_.Rows()); }
    int StoreRowId(int index) const override { return inOrder_ ? firstId_ + index : ids_[static_cast<std::size_t>(index)]; }
    int StoreIndexOf(int rowId) const override;
    Variant StoreValue(int rowId, int column) const override;
    int StoreInsert(int beforeId, std::vector<Variant>& values) override;
    void StoreUpdate(int rowId, std::vector<Variant>& values) override;
    void StoreDelete(int rowId) override;
    Variant* StoreNewRow() override;
    int StoreKeepNewRow() override;
    void StoreDropNewRow() noexcept override;
    void InternalOpen() override;

private:
    // The cells of the rows, Width() cells a row, in blocks of rows that
    // never move: adding a row moves no other, and a row stays where it is
    // while rows are added after it. Blocks given back are kept for the
    // next rows (of this data set or another, see memdataset.cpp).
    class Cells {
    public:
        explicit Cells(std::size_t width = 0);
        Cells(Cells&& other) noexcept { Swap(other); }
        Cells& operator=(Cells&& other) noexcept
        {
            Cells old(std::move(other));
            Swap(old);
            return *this;
        }
        Cells(const Cells&) = delete;
        Cells& operator=(const Cells&) = delete;
        ~Cells() { Clear(); }

        std::size_t Rows() const { return rows_; }
        std::size_t Width() const { return width_; }
        Variant* Row(std::size_t row) { return blocks_[row >> shift_] + (row & mask_) * width_; }
        const Variant* Row(std::size_t row) const { return blocks_[row >> shift_] + (row & mask_) * width_; }
        // A row after the last, its cells Null, not yet one of the rows;
        // raises (changing nothing) when there is no room. One at a time.
        Variant* NewRow()
        {
            if ((rows_ >> shift_) == blocks_.size()) AddBlock();
            Variant* row = Row(rows_);
            for (std::size_t c = 0; c < width_; ++c) new (row + c) Variant(Variant::Null());
            pending_ = true;
            return row;
        }
        // The row NewRow gave becomes the last row, or is dropped.
        void KeepNewRow() noexcept
        {
            ++rows_;
            pending_ = false;
        }
        void DropNewRow() noexcept;
        // Takes Width() values (moving them) as the row at position row;
        // raises (changing nothing) when there is no room.
        void Insert(std::size_t row, Variant* values);
        void Erase(std::size_t row) noexcept;
        void Clear() noexcept;

    private:
        void Swap(Cells& other) noexcept;
        void AddBlock();

        std::vector<Variant*> blocks_;
        std::size_t width_ = 0;
        std::size_t rows_ = 0;
        bool pending_ = false;
        // Rows in a block: 1 << shift_.
        std::size_t shift_ = 0;
        std::size_t mask_ = 0;
    };

    // Gives every row width cells (new ones Null, surplus ones dropped).
    void Relayout(std::size_t width);
    // Brings values to the rows' width, widening the rows when they are longer.
    void FitWidth(std::vector<Variant>& values);
    // Lists the ids one by one, as the rows are about to leave their order.
    void ListIds();
    void Reindex() const;

    struct AutoInc {
        std::size_t column;
        std::optional<std::int64_t> largest;  // of the values stored in the column, when known
    };
    // The autoincrement columns, found again when the definitions changed.
    std::vector<AutoInc>& AutoIncs()
    {
        if (autoIncDefs_ != FieldDefs().Count()) FindAutoIncs();
        return autoIncs_;
    }
    void FindAutoIncs();
    void CheckAutoIncrements(const Variant* row, std::size_t width);
    [[noreturn]] void RaiseNoNumber(const AutoInc& a);
    void AssignAutoIncrements(Variant* row, std::size_t width) noexcept;
    // A value stored into or taken out of an autoincrement column.
    static void Arrived(AutoInc& a, const Variant& value) noexcept;
    static void Left(AutoInc& a, const Variant& value) noexcept;
    std::int64_t LargestStored(std::size_t column) const;

    Cells cells_;
    int nextId_ = 1;
    // While rows were only added after the last, the row at position i has
    // the id firstId_ + i, and ids_ and positions_ are not kept.
    bool inOrder_ = true;
    int firstId_ = 1;
    std::vector<int> ids_;  // by position
    // Position by row id, counted from firstIndexed_; -1 for an id not stored.
    mutable std::vector<int> positions_;
    mutable int firstIndexed_ = 1;
    mutable bool indexDirty_ = false;
    std::vector<AutoInc> autoIncs_;
    int autoIncDefs_ = -1;  // the definition count autoIncs_ was found for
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
