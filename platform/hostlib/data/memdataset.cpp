/*
 * Keeps the records of a data set in memory, packing each variant into a 16-byte cell and the
 * cells of a row side by side in large blocks. The Store methods turn a row id into a position,
 * then read or change the cells there; ids are implied by position until a deletion or an
 * insertion in the middle makes an explicit list necessary. Changes do the work that can fail
 * first and then finish with steps that cannot, so a failed change leaves the stored rows as they
 * were. Freed blocks go to a stock shared by the data sets of the process, guarded by a mutex. The
 * parameter classes at the end add a named value list to such a data set.
 */
#include "platform/hostlib/data/memdataset.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>

#include "platform/hostlib/core/format.h"

namespace hostlib {

TClass TMemDataSet::StaticClass() { return DefineClass<TMemDataSet, TDataSet>("TMemDataSet"); }


namespace {

// Room for more elements, growing by doubling as push_back would, so that
// the storing that follows cannot fail half-way.
template <class T>
void MakeRoom(std::vector<T>& v, std::size_t more)
{
    // With size and capacity both 8 and one more wanted, this reserves max(9, 16) = 16. Reserving
    // just 9 would copy the whole vector again at nearly every append.
    if (v.capacity() - v.size() < more) v.reserve(std::max(v.size() + more, v.capacity() * 2));
}

bool Blank(const Variant& v) { return v.IsNull() || v.IsEmpty(); }

// About this many bytes of cells a block, so that a block comes from the
// heap, not pages of its own.
constexpr std::size_t kBlockBytes = 32 * 1024;

// Blocks of rows given back, kept for the next rows up to a few
// megabytes: a data set emptied and filled again, or made anew for each
// load, then reuses warm memory instead of asking the system for fresh
// pages each time (which the system's allocator does once it has handed
// freed memory back). Never destroyed, so that a data set that outlives
// the others at exit can still give its blocks back.
class BlockStock {
public:
    static BlockStock& Instance()
    {
        // The initialization of a local static is thread-safe, so two threads asking first still
        // share one stock.
        static BlockStock* stock = new BlockStock();
        return *stock;
    }

    void* Take(std::size_t bytes)
    {
        {
            const std::lock_guard lock(mutex_);
            // Searches from the block given back last, and takes none but an exact match in size,
            // since Give must later be told the same number of bytes. The gap is filled with the
            // last entry, so no others shift.
            for (std::size_t i = kept_.size(); i-- > 0;) {
                if (kept_[i].bytes != bytes) continue;
                void* block = kept_[i].block;
                kept_[i] = kept_.back();
                kept_.pop_back();
                keptBytes_ -= bytes;
                return block;
            }
        }
        // Reached with the lock released, so a slow allocation does not hold up other threads. May
        // throw, in which case the stock is unchanged.
        return ::operator new(bytes);
    }

    void Give(void* block, std::size_t bytes) noexcept
    {
        {
            const std::lock_guard lock(mutex_);
            // The capacity test keeps push_back from reallocating, which could throw out of a
            // noexcept function. A block that does not fit is freed below, after the lock is
            // released.
            if (keptBytes_ + bytes <= kKeptBytes && kept_.size() < kept_.capacity()) {
                kept_.push_back({bytes, block});
                keptBytes_ += bytes;
                return;
            }
        }
        ::operator delete(block);
    }

private:
    static constexpr std::size_t kKeptBytes = 4 * 1024 * 1024;
    struct Kept {
        std::size_t bytes;
        void* block;
    };

    // Room for every block that can be kept (none is smaller than a
    // quarter of kBlockBytes), so that keeping one never allocates.
    BlockStock() { kept_.reserve(kKeptBytes / (kBlockBytes / 4)); }

    std::mutex mutex_;
    std::vector<Kept> kept_;
    std::size_t keptBytes_ = 0;
};

}  // namespace

// Rounds the rows per block down to a power of two, so that Row can find a row with a shift and a
// mask. Ten columns take 160 bytes: 32768 / 160 = 204, rounded down to 128 rows, so shift_ is 7
// and mask_ 127, and row 300 is row 44 of block 2. A row wider than a block's target size gets a
// block to itself (shift_ 0).
TMemDataSet::Cells::Cells(std::size_t width) : width_(width)
{
    const std::size_t rowBytes = std::max<std::size_t>(1, width) * sizeof(Cell);
    shift_ = static_cast<std::size_t>(std::bit_width(std::max<std::size_t>(1, kBlockBytes / rowBytes)) - 1);
    mask_ = (std::size_t{1} << shift_) - 1;
}

void TMemDataSet::Cells::Swap(Cells& other) noexcept
{
    std::swap(blocks_, other.blocks_);
    std::swap(width_, other.width_);
    std::swap(rows_, other.rows_);
    std::swap(owns_, other.owns_);
    std::swap(shift_, other.shift_);
    std::swap(mask_, other.mask_);
}

void TMemDataSet::Cells::AddBlock()
{
    // Makes room in the list before taking the block: if push_back itself had to grow and failed,
    // the block just taken would be lost. The byte count must match the one Clear gives back, and
    // a width of 0 counts as 1 so that the size is not zero.
    MakeRoom(blocks_, 1);
    blocks_.push_back(static_cast<Cell*>(BlockStock::Instance().Take((mask_ + 1) * std::max<std::size_t>(1, width_) * sizeof(Cell))));
}

namespace {

template <class T>
T Load(const unsigned char* at)
{
    T value;
    // The cell's data is a plain byte array with no promise of alignment for an 8-byte value, so
    // it is copied out rather than read through a cast pointer.
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <class T>
void Put(unsigned char* at, T value)
{
    std::memcpy(at, &value, sizeof value);
}

// Where a cell keeps a number's bits or a pointer, and a long text's length.
constexpr std::size_t kBits = 4;
// A long text so has its length in bytes 0 to 3 and its pointer in bytes 4 to 11. SetNumber and
// ValueOf in the header write the offset 4 out as a literal, so kBits cannot change without them.
constexpr std::size_t kLength = 0;

}  // namespace

// Takes what Set does not handle inline. The allocations come before the first write to the cell,
// so when one throws the cell is still as it was. Like Set, it does not free earlier contents.
void TMemDataSet::Cells::SetOther(Cell& cell, const Variant& value)
{
    const TVarType type = value.VarType();
    std::int64_t bits = 0;
    switch (type) {
    case varEmpty:
    case varNull:
        break;
    case varInteger:
        bits = value.AsInteger();
        break;
    case varSmallint:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
        bits = value.AsInt64();
        break;
    case varBoolean:
        bits = value.AsBoolean() ? 1 : 0;
        break;
    case varSingle:
    case varDouble:
    case varDate:
        // A Single is widened to a Double without loss, so OtherValueOf gets the same value back
        // by narrowing it.
        bits = std::bit_cast<std::int64_t>(value.AsDouble());
        break;
    case varCurrency:
        bits = value.AsCurrency().Scaled();
        break;
    case varString:
    case varOleStr: {
        const std::string& text = *value.StringValue();
        if (text.size() <= Cell::kShortText) {
            std::memcpy(cell.data, text.data(), text.size());
            cell.shortLength = static_cast<std::uint8_t>(text.size());
            cell.form = Cell::ShortText;
            cell.type = type;
            return;
        }
        if (text.size() <= UINT32_MAX) {
            char* chars = new char[text.size()];
            std::memcpy(chars, text.data(), text.size());
            Put(cell.data + kLength, static_cast<std::uint32_t>(text.size()));
            Put(cell.data + kBits, chars);
            cell.form = Cell::LongText;
            cell.type = type;
            // Tells Clear that it must walk the cells. The flag belongs to this Cells object, so
            // cells built aside must be made by the same object that will hold them, as Insert and
            // StoreUpdate do.
            owns_ = true;
            return;
        }
        // A text too long for the 4-byte length is boxed as a whole Variant instead.
        [[fallthrough]];
    }
    default:
        Put(cell.data + kBits, new Variant(value));
        cell.form = Cell::Boxed;
        cell.type = type;
        owns_ = true;
        return;
    }
    SetNumber(cell, type, bits);
}

// Expects a LongText or Boxed cell: any form but LongText is deleted as a Variant. Free makes that
// test before calling.
void TMemDataSet::Cells::FreeOwned(Cell& cell) noexcept
{
    if (cell.form == Cell::LongText) delete[] Load<char*>(cell.data + kBits);
    else delete Load<Variant*>(cell.data + kBits);
    // Leaves a Null number behind, so freeing the cell again does nothing. StoreAppend relies on
    // this when Set fails on a cell it has just freed.
    cell.form = Cell::Number;
    cell.type = varNull;
}

// The reverse of SetOther: the form says where the value lies, the type which variant to rebuild.
// Texts and boxed values are copied, so the result does not depend on the cell staying in place.
Variant TMemDataSet::OtherValueOf(const Cell& cell)
{
    switch (cell.form) {
    case Cell::ShortText:
    case Cell::LongText: {
        const bool isShort = cell.form == Cell::ShortText;
        const std::string_view text = isShort ? std::string_view(reinterpret_cast<const char*>(cell.data), cell.shortLength)
                                              : std::string_view(Load<const char*>(cell.data + kBits),
                                                                 Load<std::uint32_t>(cell.data + kLength));
        return cell.type == varOleStr ? Variant::FromOleStr(std::string(text)) : Variant(text);
    }
    case Cell::Boxed:
        return *Load<const Variant*>(cell.data + kBits);
    case Cell::Number:
        break;
    }
    const auto bits = Load<std::int64_t>(cell.data + kBits);
    switch (cell.type) {
    // Empty and Null are stored as different types and come back as different values, though both
    // count as blank for autoincrement.
    case varEmpty: return Variant();
    case varInteger: return Variant(static_cast<std::int32_t>(bits));
    case varSmallint: return Variant(static_cast<std::int16_t>(bits));
    case varShortInt: return Variant(static_cast<std::int8_t>(bits));
    case varByte: return Variant(static_cast<std::uint8_t>(bits));
    case varWord: return Variant(static_cast<std::uint16_t>(bits));
    case varLongWord: return Variant(static_cast<std::uint32_t>(bits));
    case varInt64: return Variant(static_cast<long long>(bits));
    case varBoolean: return Variant(bits != 0);
    case varSingle: return Variant(static_cast<float>(std::bit_cast<double>(bits)));
    case varDouble: return Variant(std::bit_cast<double>(bits));
    case varDate: return Variant::FromDate(std::bit_cast<double>(bits));
    case varCurrency: return Variant(Currency::FromScaled(bits));
    default: return Variant::Null();
    }
}

void TMemDataSet::Cells::Make(Cell* row, const Variant* values)
{
    std::size_t made = 0;
    try {
        for (; made < width_; ++made) Set(row[made], values[made]);
    } catch (...) {
        // Frees just the cells finished so far. If the fourth cell fails, made is 3 and cells 0 to
        // 2 are freed; the later ones may hold leftover bytes whose form means nothing.
        std::for_each(row, row + made, [this](Cell& c) { Free(c); });
        throw;
    }
}

void TMemDataSet::Cells::Insert(std::size_t row, const Variant* values)
{
    // Taken first, since it may need a new block. If a later step fails, rows_ is unchanged and
    // the spare block serves the next row.
    Cell* last = NewRow();
    if (row >= rows_) {
        Make(last, values);
        KeepNewRow();
        return;
    }
    // The new row is built aside, because its place is still occupied. The vector frees no cell
    // contents, so copying its bytes into the row hands over any memory they own. Inserting at 2
    // among 5 rows copies 4 to 5, 3 to 4 and 2 to 3, last first so that no row is overwritten
    // before it has moved.
    std::vector<Cell> made(width_);
    Make(made.data(), values);
    // Nothing below can fail: cells move as bytes.
    for (std::size_t r = rows_; r > row; --r) std::memcpy(Row(r), Row(r - 1), width_ * sizeof(Cell));
    std::memcpy(Row(row), made.data(), width_ * sizeof(Cell));
    KeepNewRow();
}

// Expects a row below Rows(). The rows after it move down as bytes, and the slot past the new end
// keeps stale copies of pointers, so a later row there must be written without freeing what it
// finds.
void TMemDataSet::Cells::Erase(std::size_t row) noexcept
{
    for (std::size_t c = 0; c < width_; ++c) Free(Row(row)[c]);
    for (std::size_t r = row; r + 1 < rows_; ++r) std::memcpy(Row(r), Row(r + 1), width_ * sizeof(Cell));
    --rows_;
}

void TMemDataSet::Cells::Clear() noexcept
{
    // With no cell ever having owned memory the walk is skipped, which makes clearing plain
    // numbers and short texts cheap. The width is kept, so rows can be added again at once.
    if (owns_)
        for (std::size_t r = 0; r < rows_; ++r) std::for_each(Row(r), Row(r) + width_, [this](Cell& c) { Free(c); });
    rows_ = 0;
    owns_ = false;
    for (Cell* block : blocks_) BlockStock::Instance().Give(block, (mask_ + 1) * std::max<std::size_t>(1, width_) * sizeof(Cell));
    blocks_.clear();
}

// Turns implied ids into a list: with firstId_ 4 and three rows it holds 4, 5, 6. The list is
// complete before any member changes, so a failed allocation loses nothing. The data set goes back
// to implied ids only in EmptyDataSet.
void TMemDataSet::ListIds()
{
    if (!inOrder_) return;
    std::vector<int> ids(cells_.Rows());
    for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = firstId_ + static_cast<int>(i);
    ids_ = std::move(ids);
    inOrder_ = false;
    indexDirty_ = true;
}

// Builds the table from id to position. Ids 4, 9, 6 with nextId_ 10 give firstIndexed_ 4 and
// positions 0, -1, 2, -1, -1, 1. The table reaches up to nextId_, so an appended row's position
// can simply be pushed onto its end.
void TMemDataSet::Reindex() const
{
    firstIndexed_ = ids_.empty() ? nextId_ : *std::min_element(ids_.begin(), ids_.end());
    positions_.assign(static_cast<std::size_t>(nextId_ - firstIndexed_), -1);
    for (std::size_t i = 0; i < ids_.size(); ++i) positions_[static_cast<std::size_t>(ids_[i] - firstIndexed_)] = static_cast<int>(i);
    indexDirty_ = false;
}

int TMemDataSet::StoreIndexOf(int rowId) const
{
    if (inOrder_) {
        // Subtracted as long long, so that no row id, however far out, overflows the int range.
        const long long index = static_cast<long long>(rowId) - firstId_;
        return index < 0 || index >= static_cast<long long>(cells_.Rows()) ? -1 : static_cast<int>(index);
    }
    // Rebuilt at the first lookup after a change, so a run of deletions or insertions without
    // lookups between them pays for one rebuild.
    if (indexDirty_) Reindex();
    const long long slot = static_cast<long long>(rowId) - firstIndexed_;
    if (slot < 0 || slot >= static_cast<long long>(positions_.size())) return -1;
    return positions_[static_cast<std::size_t>(slot)];
}

Variant TMemDataSet::StoreValue(int rowId, int column) const
{
    const int index = StoreIndexOf(rowId);
    // An unknown id or a column outside the stored width reads as Null rather than raising.
    if (index < 0 || column < 0 || static_cast<std::size_t>(column) >= cells_.Width()) return Variant::Null();
    return ValueOf(cells_.Row(static_cast<std::size_t>(index))[column]);
}

// Cell pointers taken before this call are invalid after it, as the rows move to new blocks. Their
// order stays the same, so ids and positions still hold.
void TMemDataSet::Relayout(std::size_t width)
{
    if (width == cells_.Width()) return;
    // Copied, not moved, so that a failure half-way loses nothing.
    Cells cells(width);
    // Reused for each row. Going from 3 columns to 5, entries 3 and 4 are not written and stay
    // Null; going from 3 to 2, the third value is not copied.
    std::vector<Variant> values(width, Variant::Null());
    const std::size_t kept = std::min(width, cells_.Width());
    for (std::size_t r = 0; r < cells_.Rows(); ++r) {
        for (std::size_t c = 0; c < kept; ++c) values[c] = ValueOf(cells_.Row(r)[c]);
        cells.Make(cells.NewRow(), values.data());
        cells.KeepNewRow();
    }
    cells_ = std::move(cells);
}

void TMemDataSet::FitWidth(std::vector<Variant>& values)
{
    // Widening comes first, so the padding below sees the final width. Afterwards values has
    // exactly Width() entries, which Make reads without checking.
    if (values.size() > cells_.Width()) Relayout(values.size());
    if (values.size() < cells_.Width()) values.resize(cells_.Width(), Variant::Null());
}

void TMemDataSet::FindAutoIncs()
{
    autoIncs_.clear();
    // The largest value starts out unknown and is looked up when a number is first needed.
    for (int column = 0; column < FieldDefs().Count(); ++column)
        if (FieldDefs().Items(column)->DataType == ftAutoInc) autoIncs_.push_back({static_cast<std::size_t>(column), std::nullopt});
    autoIncDefs_ = FieldDefs().Count();
}

// An autoincrement column left empty gets one more than the largest value
// stored so far. The largest is kept per column, followed through every
// change that can be followed without looking at the other rows; anything
// that may lower it, or a value that is not an Integer, drops it, and the
// next number looks through the rows once. The check runs before anything
// is stored and raises when a number would not fit the column.
void TMemDataSet::CheckAutoIncrements(const Variant* row, std::size_t width)
{
    for (AutoInc& a : AutoIncs())
        if (a.column < width && Blank(row[a.column])) CheckNumberLeft(a);
}

inline void TMemDataSet::CheckNumberLeft(AutoInc& a)
{
    // Also makes sure that largest is known, which AssignAutoIncrements relies on when it numbers
    // a blank.
    if (!a.largest) a.largest = LargestStored(a.column);
    if (*a.largest >= INT32_MAX) RaiseNoNumber(a);
}

void TMemDataSet::RaiseNoNumber(const AutoInc& a)
{
    // The sum is done in 64 bits, so the message can show 2147483648, the number that did not fit.
    DatabaseError(Format(db_messages::SFieldRangeError, IntToStr(*a.largest + 1), FieldDefs().Items(static_cast<int>(a.column))->Name,
                         IntToStr(INT32_MIN), IntToStr(INT32_MAX)),
                  this);
}

inline void TMemDataSet::AssignAutoIncrements(Cell* row) noexcept
{
    // Uses the list as it stands, since AutoIncs() might search again and allocate, which must not
    // happen in a noexcept function.
    for (AutoInc& a : autoIncs_) {
        if (a.column >= cells_.Width()) continue;
        Cell& cell = row[a.column];
        if (!IsBlank(cell)) {
            Arrived(a, cell);
            continue;
        }
        // With 7 as the largest, the cell gets 8 and 8 is remembered.
        const auto number = static_cast<std::int32_t>(++*a.largest);
        // A number holds nothing to free, and neither does a blank.
        Cells::SetNumber(cell, varInteger, number);
    }
}

void TMemDataSet::Arrived(AutoInc& a, const Cell& cell) noexcept
{
    if (!a.largest || IsBlank(cell)) return;
    // With 7 known, an arriving 20 makes the next number 21, while an arriving 3 changes nothing.
    if (cell.type == varInteger) a.largest = std::max<std::int64_t>(*a.largest, ValueOf(cell).AsInteger());
    else a.largest.reset();
}

// A value leaving lowers the largest only when it may have been the largest.
void TMemDataSet::Left(AutoInc& a, const Cell& cell) noexcept
{
    if (!a.largest || IsBlank(cell)) return;
    // With 7 known, a leaving 5 keeps it, but a leaving 7 drops it. If 6 is then the largest left,
    // 7 is given out again.
    if (cell.type != varInteger || ValueOf(cell).AsInteger() >= *a.largest) a.largest.reset();
}

std::int64_t TMemDataSet::LargestStored(std::size_t column) const
{
    // Starting from 0 means that an empty column, or one with just negative values, is numbered
    // from 1.
    std::int64_t largest = 0;
    for (std::size_t row = 0; row < cells_.Rows(); ++row) {
        const Cell& stored = cells_.Row(row)[column];
        if (!IsBlank(stored)) largest = std::max<std::int64_t>(largest, ValueOf(stored).AsInteger());
    }
    return largest;
}

int TMemDataSet::StoreInsert(int beforeId, std::vector<Variant>& values)
{
    // An id of 0 or less, or one that is not stored, appends the row at the end.
    const int before = beforeId > 0 ? StoreIndexOf(beforeId) : -1;
    FitWidth(values);
    CheckAutoIncrements(values.data(), values.size());
    // Must come before the room is made below, because it replaces ids_. If a later step fails,
    // the listed ids are still right for the unchanged rows.
    if (before >= 0) ListIds();
    if (!inOrder_) MakeRoom(ids_, 1);
    if (before < 0 && !inOrder_ && !indexDirty_) MakeRoom(positions_, 1);
    // The last step that can fail.
    cells_.Insert(before < 0 ? cells_.Rows() : static_cast<std::size_t>(before), values.data());
    const std::size_t at = before < 0 ? cells_.Rows() - 1 : static_cast<std::size_t>(before);
    AssignAutoIncrements(cells_.Row(at));
    const int id = nextId_++;
    // While ids are implied, nextId_ equals firstId_ plus the number of rows, so the new row's id
    // already follows from its position.
    if (inOrder_) return id;
    if (before < 0) {
        ids_.push_back(id);
        if (!indexDirty_) positions_.push_back(static_cast<int>(ids_.size()) - 1);
    } else {
        ids_.insert(ids_.begin() + before, id);
        // Every row from the insertion point on has moved up by one, so the index no longer holds.
        indexDirty_ = true;
    }
    return id;
}

// An append in one step has the definitions' width (a store whose rows
// are narrower appends the long way).
bool TMemDataSet::StoreAppends() const
{
    return cells_.Width() != 0 && cells_.Width() == static_cast<std::size_t>(FieldDefs().Count());
}

// StoreInsert at the end, from cells that are Null unless given.
int TMemDataSet::StoreAppend(std::span<const NewCell> cells)
{
    // Expects StoreAppends to be true and each given column to be below the width; neither is
    // checked here.
    const std::size_t width = cells_.Width();
    if (!inOrder_) {
        MakeRoom(ids_, 1);
        if (!indexDirty_) MakeRoom(positions_, 1);
    }
    Cell* row = cells_.NewRow();
    // NewRow hands out leftover bytes. They must become Null numbers before Free looks at their
    // form, or it could delete a stale pointer.
    for (std::size_t c = 0; c < width; ++c) Cells::SetNumber(row[c], varNull, 0);
    try {
        for (const NewCell& c : cells) {
            Cell& cell = row[c.column];
            // Matters when a column is given twice: the first value is freed and the second one
            // stays.
            cells_.Free(cell);
            cells_.Set(cell, *c.value);
        }
        // Checked once the values are in, so a column given as Null is numbered too. The row is
        // not counted yet, so the search for the largest value does not see it.
        for (AutoInc& a : AutoIncs())
            if (IsBlank(row[a.column])) CheckNumberLeft(a);
    } catch (...) {
        std::for_each(row, row + width, [this](Cell& c) { cells_.Free(c); });
        throw;
    }
    // Nothing below can fail.
    AssignAutoIncrements(row);
    cells_.KeepNewRow();
    const int id = nextId_++;
    if (!inOrder_) {
        ids_.push_back(id);
        if (!indexDirty_) positions_.push_back(static_cast<int>(ids_.size()) - 1);
    }
    return id;
}

// Replaces the whole row in place under the same id. A blank autoincrement value stays blank, as
// numbering is done for new rows only.
void TMemDataSet::StoreUpdate(int rowId, std::vector<Variant>& values)
{
    const int index = StoreIndexOf(rowId);
    if (index < 0) DatabaseError(db_messages::SInvalidBookmark, this);
    // Has to precede taking the row pointer, since widening moves the rows to new blocks.
    FitWidth(values);
    std::vector<AutoInc>& autoIncs = AutoIncs();
    std::vector<Cell> made(cells_.Width());
    cells_.Make(made.data(), values.data());
    // Nothing below can fail.
    Cell* row = cells_.Row(static_cast<std::size_t>(index));
    // The old values are reported before their cells are freed. Replacing the largest value drops
    // it here, and Arrived then leaves it unknown until the next number is needed.
    for (AutoInc& a : autoIncs)
        if (a.column < cells_.Width()) Left(a, row[a.column]);
    for (std::size_t c = 0; c < cells_.Width(); ++c) cells_.Free(row[c]);
    std::memcpy(row, made.data(), made.size() * sizeof(Cell));
    for (AutoInc& a : autoIncs_)
        if (a.column < cells_.Width()) Arrived(a, row[a.column]);
}

void TMemDataSet::StoreDelete(int rowId)
{
    const int index = StoreIndexOf(rowId);
    if (index < 0) DatabaseError(db_messages::SInvalidBookmark, this);
    // Needed even for the last row, because ids are not reused: after deleting 3 from 1, 2, 3, the
    // next row gets id 4 at position 2, where implied ids would give 3. It may allocate, so it
    // comes before anything is removed.
    ListIds();
    for (AutoInc& a : AutoIncs())
        if (a.column < cells_.Width()) Left(a, cells_.Row(static_cast<std::size_t>(index))[a.column]);
    cells_.Erase(static_cast<std::size_t>(index));
    ids_.erase(ids_.begin() + index);
    indexDirty_ = true;
}

void TMemDataSet::InternalOpen()
{
    // The list of autoincrement columns is checked by definition count alone, so -1 forces a new
    // search even when the definitions changed but their number did not.
    autoIncDefs_ = -1;
    // Field definitions may have changed since the rows were written.
    Relayout(static_cast<std::size_t>(FieldDefs().Count()));
}

void TMemDataSet::EmptyDataSet()
{
    // Settles a pending record while the rows still exist, since it may be posted into them.
    if (Active()) CheckBrowseMode();
    ids_.clear();
    cells_.Clear();
    positions_.clear();
    inOrder_ = true;
    // Ids go on from where they were: after three rows the next id is 4, and an old id 1 is no
    // longer found instead of naming a new row.
    firstId_ = nextId_;
    firstIndexed_ = nextId_;
    indexDirty_ = false;
    // With no rows left the largest value is known without a search, and numbering starts from 1
    // again.
    for (AutoInc& a : autoIncs_) a.largest = 0;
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
    // Copies the name, type and value from another parameter; any other kind of source is left to
    // the base class.
    if (auto* other = As<TParam>(source)) {
        name_ = other->name_;
        dataType_ = other->dataType_;
        value_ = other->value_;
        return;
    }
    TCollectionItem::Assign(source);
}

TClass TParams::StaticClass() { return DefineClass<TParams, TOwnedCollection>("TParams"); }

// The cast relies on the collection having been constructed with TParam as its item class, as
// TParams::Construct does. Names are not checked for duplicates.
TParam* TParams::CreateParam(TFieldType type, const std::string& name)
{
    auto* param = static_cast<TParam*>(Add());
    param->SetName(name);
    param->SetDataType(type);
    return param;
}

TParam* TParams::FindParam(const std::string& name) const
{
    // Compares one by one, so of two parameters with the same name the one with the lower index is
    // found.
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
    // The list exists from here on, so Params returns nullptr and SetParams must not be called
    // before Construct has run.
    params_.reset(CreateObject<TParams>(static_cast<TPersistent*>(this)));
    params_->SetPropName("Params");
}

}  // namespace hostlib
