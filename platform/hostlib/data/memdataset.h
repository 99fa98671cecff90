#pragma once
// An in-memory data set: records are rows of variants, one per field
// definition, with ids that stay valid while other rows come and go. An
// empty autoincrement value is numbered when the record is stored. The
// rows outlive Close, so a closed and reopened data set shows them again.
// TMemQuery adds a published parameter list, for code that treats data
// sets with parameters (class names containing "Query") as query engines.

#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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
    bool StoreAppends() const override;
    int StoreAppend(std::span<const NewCell> cells) override;
    void InternalOpen() override;

private:
    // One stored value in 16 bytes, so that a row takes about what a struct
    // of its columns would and filling a data set moves little memory: a
    // number or a text of up to 12 bytes is held in place, a longer text
    // in a buffer of its own, anything else (arrays, rare types) as a
    // Variant on the heap. The bytes may be moved as they are.
    struct Cell {
        // The forms that own memory come last.
        enum Form : std::uint8_t { Number, ShortText, LongText, Boxed };
        static constexpr std::size_t kShortText = 12;
        TVarType type;
        Form form;
        std::uint8_t shortLength;
        // A short text's bytes; else a long text's length (4 bytes) and
        // the number's bits or the pointer (8 bytes).
        unsigned char data[kShortText];
    };
    static_assert(sizeof(Cell) == 16);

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
        Cell* Row(std::size_t row) { return blocks_[row >> shift_] + (row & mask_) * width_; }
        const Cell* Row(std::size_t row) const { return blocks_[row >> shift_] + (row & mask_) * width_; }
        // Room for a row after the last, its cells not yet made; raises
        // (changing nothing) when there is none.
        Cell* NewRow()
        {
            if ((rows_ >> shift_) == blocks_.size()) AddBlock();
            return Row(rows_);
        }
        // The row NewRow gave, its cells made, becomes the last row.
        void KeepNewRow() noexcept { ++rows_; }
        // Takes Width() values (copying them) as the row at position row;
        // raises (changing nothing) when there is no room.
        void Insert(std::size_t row, const Variant* values);
        void Erase(std::size_t row) noexcept;
        void Clear() noexcept;
        // Makes the cells of a row from values; on failure none is left made.
        void Make(Cell* row, const Variant* values);
        // Fills a cell whose contents were freed or never made.
        void Set(Cell& cell, const Variant& value)
        {
            // Integers and short texts, the most of what is stored, cost no call.
            if (value.VarType() == varInteger) {
                SetNumber(cell, varInteger, value.AsInteger());
                return;
            }
            const std::string* text = value.StringValue();
            if (!text || text->size() > Cell::kShortText) {
                SetOther(cell, value);
                return;
            }
            // A string's buffer holds capacity() + 1 bytes: a whole cell's
            // worth can be read when that is enough.
            if (text->capacity() >= Cell::kShortText) std::memcpy(cell.data, text->data(), Cell::kShortText);
            else std::memcpy(cell.data, text->data(), text->size());
            cell.shortLength = static_cast<std::uint8_t>(text->size());
            cell.form = Cell::ShortText;
            cell.type = value.VarType();
        }
        static void SetNumber(Cell& cell, TVarType type, std::int64_t bits)
        {
            std::memcpy(cell.data + 4, &bits, sizeof bits);
            cell.form = Cell::Number;
            cell.type = type;
        }
        void Free(Cell& cell) noexcept
        {
            if (cell.form >= Cell::LongText) FreeOwned(cell);
        }

    private:
        void Swap(Cells& other) noexcept;
        void AddBlock();
        static void FreeOwned(Cell& cell) noexcept;
        void SetOther(Cell& cell, const Variant& value);

        std::vector<Cell*> blocks_;
        std::size_t width_ = 0;
        std::size_t rows_ = 0;
        // Whether any cell may hold memory of its own, which Clear frees.
        bool owns_ = false;
        // Rows in a block: 1 << shift_.
        std::size_t shift_ = 0;
        std::size_t mask_ = 0;
    };

    static Variant ValueOf(const Cell& cell)
    {
        // Integers and short texts, the most of what is read, cost no call.
        if (cell.form == Cell::Number && cell.type == varInteger) {
            std::int64_t bits;
            std::memcpy(&bits, cell.data + 4, sizeof bits);
            return Variant(static_cast<std::int32_t>(bits));
        }
        if (cell.form == Cell::ShortText && cell.type == varString)
            return Variant(std::string_view(reinterpret_cast<const char*>(cell.data), cell.shortLength));
        return OtherValueOf(cell);
    }
    static Variant OtherValueOf(const Cell& cell);
    static bool IsBlank(const Cell& cell) { return cell.type == varNull || cell.type == varEmpty; }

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
    // Raises unless a blank in the column can still be numbered.
    void CheckNumberLeft(AutoInc& a);
    [[noreturn]] void RaiseNoNumber(const AutoInc& a);
    // Numbers the blank autoincrement cells of a stored row; after
    // CheckAutoIncrements on its values.
    void AssignAutoIncrements(Cell* row) noexcept;
    // A value stored into or taken out of an autoincrement column.
    static void Arrived(AutoInc& a, const Cell& cell) noexcept;
    static void Left(AutoInc& a, const Cell& cell) noexcept;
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
