/*
 * Keeps records as flat byte buffers and reads, writes, compares and streams the values in them.
 * Shared value type instances interpret the bytes of one place, a definition adds the null flag
 * and optional display text around it, and a definition list lays its places out one after
 * another. The storage owns the buffers of ordinary records (index 0 up) and internal records
 * (index -1 down), each kind with its own layout and pool. Offsets are cached in the definitions,
 * so any layout change must free or re-carve the buffers together with preparing the new layout.
 */
#include "components/data/cxDataStorage.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "components/data/bcd_timestamp.h"
#include "components/data/cxVariants.h"
#include "platform/hostlib/core/exceptions.h"
#include "platform/hostlib/core/format.h"
#include "platform/hostlib/core/format_settings.h"

using hostlib::TObject;
using hostlib::TStream;
using hostlib::Variant;

namespace {

using cx_place::Load;
using cx_place::Store;

template <class T>
int Sign(T a, T b)
{
    // Only operator< is used, so integers far apart cannot overflow as they would in a
    // subtraction: the smallest 32-bit integer against 1 gives -1.
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Compares two stored values of one fixed-size type by their order.
template <class T>
int CompareStored(const void* P1, const void* P2)
{
    return Sign(Load<T>(static_cast<const std::uint8_t*>(P1)), Load<T>(static_cast<const std::uint8_t*>(P2)));
}

// The pointer is null until a text is first assigned. A place follows a one-byte flag and may be
// unaligned, so its pointer goes through Load and Store and is not dereferenced by a cast.
std::string* StringAt(const std::uint8_t* P)
{
    return Load<std::string*>(P);
}

// The place owns its string: one already there is reused, otherwise a new one is allocated. This
// relies on a fresh buffer being zeroed, since leftover bytes would be taken for a pointer.
void AssignString(std::uint8_t* P, std::string text)
{
    if (std::string* s = StringAt(P))
        *s = std::move(text);
    else
        Store(P, new std::string(std::move(text)));
}


// The string a record's string place holds, viewed; empty for Null or a
// string never assigned.
std::string_view StringValueIn(const TcxValueDef& def, const std::uint8_t* buffer)
{
    // The view points into the record or its heap string, so it ends with the next change of this
    // value or the next re-carving of the buffers.
    const std::uint8_t* place = def.ValuePlace(buffer);
    return def.IsNullValue(place) ? std::string_view() : cx_string_place::View(place);
}

// Whether a type's places and comparisons are the string types' own, which
// can be read in place.
bool IsPlainStringType(TcxValueTypeClass type)
{
    return type == TcxStringValueType::Class() || type == TcxWideStringValueType::Class();
}

// CompareValues of the string types on two places, without preparing them.
int ComparePlainStrings(const std::uint8_t* P1, const std::uint8_t* P2)
{
    // A string never assigned orders before an assigned one, even an empty one: unassigned against
    // "" gives 0 - 1 = -1. TcxStringValueType::CompareValues and the text sort keys keep the same
    // order and must be changed along with this.
    const bool assigned1 = cx_string_place::IsAssigned(P1);
    const bool assigned2 = cx_string_place::IsAssigned(P2);
    if (!assigned1 || !assigned2)
        return (assigned1 ? 1 : 0) - (assigned2 ? 1 : 0);
    // The comparison is by unsigned bytes, so case counts and no locale takes part. The result may
    // be any number, which the next line reduces to -1, 0 or 1.
    const int c = cx_string_place::View(P1).compare(cx_string_place::View(P2));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Deleting null does nothing, and the pointer is cleared afterwards, so freeing a place twice in a
// row does no harm.
void FreeString(std::uint8_t* P)
{
    delete StringAt(P);
    Store<std::string*>(P, nullptr);
}

// Appends a number's bytes most significant first, so that bytes order as
// numbers do.
void AppendBigEndian(std::string& key, std::uint64_t bits)
{
    // Filled from the last byte to the first, always eight bytes: 255 becomes seven zero bytes and
    // FF, 256 becomes six zero bytes, 01 and 00, so a plain byte comparison puts 255 first.
    char bytes[8];
    for (int i = 7; i >= 0; --i, bits >>= 8)
        bytes[i] = static_cast<char>(bits & 0xFF);
    key.append(bytes, sizeof bytes);
}

// A number's head: a signed one with its sign bit flipped orders as an
// unsigned one. The narrow types keep their keys within 32 bits, so that a
// sort can pack a key with more beside it.
template <class T, class Bits>
TcxSortKeyHead SignedHead(const std::uint8_t* P)
{
    // For 32 bits, -1 (FFFFFFFF) becomes 7FFFFFFF, 0 becomes 80000000 and 1 becomes 80000001,
    // which order rightly as unsigned numbers. The cast back to Bits undoes the promotion of
    // narrow types, so a 16-bit -1 gives 7FFF with nothing above it.
    constexpr Bits sign = Bits{1} << (sizeof(Bits) * 8 - 1);
    return {2, static_cast<Bits>(static_cast<Bits>(Load<T>(P)) ^ sign)};
}

template <class T>
TcxSortKeyHead UnsignedHead(const std::uint8_t* P)
{
    return {2, Load<T>(P)};
}

// Any nonzero byte gives 1, as in the Boolean type's CompareValues. Taking the byte itself would
// order two true values such as 1 and 255 apart.
TcxSortKeyHead BooleanHead(const std::uint8_t* P)
{
    return {2, *P != 0 ? 1u : 0u};
}

// NaN first, as the fixed-size types order it; -0 equals 0; then the bits
// of a positive number with the sign bit set, of a negative one inverted.
TcxSortKeyHead FloatHead(const std::uint8_t* P)
{
    // NaN gets the high part 2 and every number gets 3, so NaN comes first whatever its bits are.
    // Among numbers, -2.0 (C000...) becomes 3FFF..., -1.0 (BFF0...) becomes 400F... and 1.0
    // (3FF0...) becomes BFF0..., which is ascending. Inverting is needed because a negative
    // number's bits grow with its magnitude.
    const double value = Load<double>(P);
    if (std::isnan(value)) return {2, 0};
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value == 0 ? 0.0 : value);
    return {3, (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63)};
}

[[noreturn]] void IndexError(int index)
{
    throw hostlib::EListError(hostlib::Format(hostlib::messages::SListIndexError, index));
}

} // namespace

// ---- String places -----------------------------------------------------------

namespace {

// Frees what the place held and makes it hold the heap string.
void StoreHeapString(std::uint8_t* p, std::unique_ptr<std::string> text)
{
    // Free also zeroes the place, so it must run before the tag and the pointer are written. From
    // here on the place owns the string, and only Free gives it back.
    cx_string_place::Free(p);
    p[0] = cx_string_place::Heap;
    Store(p + cx_string_place::HeapOffset, text.release());
}

// The prepared values of short texts: one copy of each distinct text, never
// changed while the library runs. Preparing then leaves the place, and any
// view of the text in it, as it was, and a prepared value outlives every
// change of its record.
class SharedShortTexts {
public:
    // Equal texts give the same pointer. The set is node based, so later insertions and rehashing
    // leave the addresses handed out valid; only Clear ends them. The lock covers the look-up too,
    // because another thread may be inserting.
    const std::string* Of(std::string_view text)
    {
        const std::lock_guard lock(mutex_);
        auto it = texts_.find(text);
        if (it == texts_.end()) it = texts_.emplace(text).first;
        return &*it;
    }
    // Ends the life of every pointer Of has handed out, so no prepared short text may still be in
    // use.
    void Clear()
    {
        const std::lock_guard lock(mutex_);
        texts_.clear();
    }

private:
    struct Hash {
        using is_transparent = void;
        // Hashing a std::string through its view gives both forms the same hash. Together with the
        // transparent comparison this lets find take a view, so a text already in the table is
        // found without building a string.
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::mutex mutex_;
    std::unordered_set<std::string, Hash, std::equal_to<>> texts_;
};

// Built on first use, so it does not depend on the start-up order of other static objects.
SharedShortTexts& ShortTexts()
{
    static SharedShortTexts texts;
    return texts;
}

} // namespace

// The form follows from the length alone: a text up to InlineCapacity lies in the place itself, a
// longer one in a heap string. A short text therefore goes back inline even where a heap string
// was held.
void cx_string_place::Assign(std::uint8_t* p, std::string_view text)
{
    if (text.size() <= InlineCapacity) {
        // The text may be the place's own.
        char copy[InlineCapacity] = {};
        std::copy(text.begin(), text.end(), copy);
        Free(p);
        // The first byte is the length plus one, so 0 stays free for a place never assigned and 1
        // means an assigned empty string; "abc" gives 4 followed by its three bytes. The Heap tag
        // must stay outside the range 0 to InlineCapacity + 1.
        p[0] = static_cast<std::uint8_t>(text.size() + 1);
        std::copy(copy, copy + text.size(), p + 1);
        return;
    }
    // A heap string already there keeps its capacity for the new text.
    if (std::string* held = HeapString(p)) {
        held->assign(text);
        return;
    }
    StoreHeapString(p, std::make_unique<std::string>(text));
}

void cx_string_place::Assign(std::uint8_t* p, std::string&& text)
{
    // A short text is copied inline anyway, so moving it would gain nothing and the view overload
    // does the work. Only long texts have their heap storage taken over.
    if (text.size() <= InlineCapacity)
        return Assign(p, std::string_view(text));
    if (std::string* held = HeapString(p)) {
        *held = std::move(text);
        return;
    }
    StoreHeapString(p, std::make_unique<std::string>(std::move(text)));
}

// HeapString gives null for an inline or unassigned place, so this works for every form. Zeroing
// the whole place turns it back into the unassigned state.
void cx_string_place::Free(std::uint8_t* p)
{
    delete HeapString(p);
    std::memset(p, 0, Size);
}

// Gives a borrowed pointer that the caller must not free. A long text is the place's own heap
// string and lasts only until that place changes; a short one comes from the shared table and
// lasts until the table is cleared. Null stands for a string never assigned, which CompareValues
// orders first.
const std::string* cx_string_place::Prepare(const std::uint8_t* p)
{
    if (p[0] == Heap) return HeapString(p);
    if (!IsAssigned(p)) return nullptr;
    return ShortTexts().Of(View(p));
}

// ---- TcxValueType -----------------------------------------------------------

TcxValueTypeClass TcxValueType::Class()
{
    // The address of this one instance is the identity of the type. Type checks here compare such
    // pointers, so a second instance of a class would count as another type.
    static const TcxValueType instance;
    return &instance;
}

// A type counts as inheriting from itself, since the walk starts at this instance. It ends at the
// class whose ClassParent is null.
bool TcxValueType::InheritsFrom(TcxValueTypeClass other) const
{
    for (TcxValueTypeClass c = this; c; c = c->ClassParent())
        if (c == other)
            return true;
    return false;
}

// The general way prepares both values first. For short strings that would enter each text into
// the shared table, which is why the string type overrides this.
int TcxValueType::Compare(const std::uint8_t* P1, const std::uint8_t* P2) const
{
    return CompareValues(PrepareValueBuffer(P1), PrepareValueBuffer(P2));
}

void TcxValueType::FreeBuffer(std::uint8_t*) const {}

void TcxValueType::FreeTextBuffer(std::uint8_t* P) const
{
    FreeString(P);
}

void TcxValueType::GetDataValue(const std::uint8_t*, Variant& V) const
{
    V = Variant::Null();
}

// Goes through the type's own GetDataValue, so a descendant that overrides only that gets a
// matching text. A value that cannot be turned into text shows as empty and raises nothing.
std::string TcxValueType::GetDefaultDisplayText(const std::uint8_t* P) const
{
    try {
        Variant V;
        GetDataValue(P, V);
        return hostlib::VarToStr(V);
    } catch (const hostlib::EVariantError&) {
        return {};
    } catch (const hostlib::EConvertError&) {
        // A time stamp whose fields name no date (a buffer filled from
        // outside) has no text either.
        return {};
    }
}

std::string TcxValueType::GetDisplayText(const std::uint8_t* P) const
{
    const std::string* s = StringAt(P);
    return s ? *s : std::string();
}

// Takes nothing from the stream, just as the base WriteDataValue puts nothing there. The two must
// be overridden as a pair, or everything read after the value is out of step.
void TcxValueType::ReadDataValue(std::uint8_t*, TStream&) const {}

void TcxValueType::ReadDisplayText(std::uint8_t* P, TStream& stream) const
{
    SetDisplayText(P, ReadStringFunc(stream));
}

void TcxValueType::SetDataValue(std::uint8_t*, const Variant&) const {}

void TcxValueType::SetDisplayText(std::uint8_t* P, const std::string& S) const
{
    AssignString(P, S);
}

void TcxValueType::WriteDataValue(const std::uint8_t*, TStream&) const {}

void TcxValueType::WriteDisplayText(const std::uint8_t* P, TStream& stream) const
{
    WriteStringProc(stream, GetDisplayText(P));
}

// Drops the leading "Tcx" and the nine letters of "ValueType": TcxFloatValueType gives Float.
// ItemByCaption looks types up by this result, so renaming a class changes the caption it is found
// under.
std::string TcxValueType::Caption() const
{
    std::string name = ClassName();
    if (name.starts_with("Tcx"))
        name.erase(0, 3);
    if (const auto at = name.find("ValueType"); at != std::string::npos)
        name.erase(at, 9);
    return name;
}

// Takes prepared values, not places, and compares them as variants. It is the slow general way for
// types without a comparison of their own.
int TcxValueType::CompareValues(const void* P1, const void* P2) const
{
    Variant V1;
    Variant V2;
    GetValue(P1, V1);
    GetValue(P2, V2);
    return VarCompare(V1, V2);
}

// Treats the prepared value as the place itself. A type whose PrepareValueBuffer returns something
// else must override this as well, as the string and variant types do.
void TcxValueType::GetValue(const void* P, Variant& V) const
{
    GetDataValue(static_cast<const std::uint8_t*>(P), V);
}

int TcxValueType::GetVarType() const
{
    return hostlib::varVariant;
}

// On success V is replaced by its converted form, so the caller goes on with a value of the type.
// The conversion is built in a local first, so a failure returns false with V unchanged. Null is
// valid for every type, and a type reporting varVariant accepts anything as it is.
bool TcxValueType::IsValueValid(Variant& V) const
{
    if (V.IsNull() || GetVarType() == hostlib::varVariant)
        return true;
    try {
        Variant converted = V.AsType(static_cast<hostlib::TVarType>(GetVarType()));
        V = std::move(converted);
        return true;
    } catch (const hostlib::EVariantError&) {
        return false;
    } catch (const hostlib::EConvertError&) {
        return false;
    }
}

// ---- String and WideString --------------------------------------------------

int TcxStringValueType::Compare(const std::uint8_t* P1, const std::uint8_t* P2) const
{
    // The shortcut is only for the two string classes themselves. A descendant may prepare or
    // compare differently, so it takes the general way through its own overrides.
    if (IsPlainStringType(this))
        return ComparePlainStrings(P1, P2);
    return TcxValueType::Compare(P1, P2);
}

void TcxStringValueType::FreeBuffer(std::uint8_t* P) const
{
    cx_string_place::Free(P);
}

int TcxStringValueType::GetDataSize() const
{
    return cx_string_place::Size;
}

void TcxStringValueType::GetDataValue(const std::uint8_t* P, Variant& V) const
{
    V = cx_string_place::IsAssigned(P) ? Variant(cx_string_place::View(P)) : Variant::Null();
}

std::string TcxStringValueType::GetDefaultDisplayText(const std::uint8_t* P) const
{
    return std::string(cx_string_place::View(P));
}

void TcxStringValueType::ReadDataValue(std::uint8_t* P, TStream& stream) const
{
    cx_string_place::Assign(P, ReadStringFunc(stream));
}

void TcxStringValueType::SetDataValue(std::uint8_t* P, const Variant& V) const
{
    // A variant that holds a string lends it for copying straight into the place; any other kind
    // is converted to text first.
    if (const std::string* text = V.StringValue())
        cx_string_place::Assign(P, std::string_view(*text));
    else
        cx_string_place::Assign(P, V.AsString());
}

void TcxStringValueType::WriteDataValue(const std::uint8_t* P, TStream& stream) const
{
    // A string never assigned is written as an empty one, so after reading it back the place is
    // assigned and empty.
    WriteStringProc(stream, std::string(cx_string_place::View(P)));
}

int TcxStringValueType::CompareValues(const void* P1, const void* P2) const
{
    // Either pointer may be null here although the value is not Null, because Prepare gives null
    // for a string never assigned.
    const auto* s1 = static_cast<const std::string*>(P1);
    const auto* s2 = static_cast<const std::string*>(P2);
    if (!s1 || !s2)
        return (s1 ? 1 : 0) - (s2 ? 1 : 0);
    const int c = s1->compare(*s2);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

void TcxStringValueType::GetValue(const void* P, Variant& V) const
{
    const auto* s = static_cast<const std::string*>(P);
    V = s ? Variant(std::string_view(*s)) : Variant::Null();
}

int TcxStringValueType::GetVarType() const
{
    return hostlib::varString;
}

const void* TcxStringValueType::PrepareValueBuffer(const std::uint8_t* P) const
{
    return cx_string_place::Prepare(P);
}

void TcxWideStringValueType::GetDataValue(const std::uint8_t* P, Variant& V) const
{
    V = cx_string_place::IsAssigned(P) ? Variant::FromOleStr(std::string(cx_string_place::View(P))) : Variant::Null();
}

std::string TcxWideStringValueType::GetDefaultDisplayText(const std::uint8_t* P) const
{
    // Passes over the string type's direct copy and makes the text from the variant, as the base
    // type does.
    return TcxValueType::GetDefaultDisplayText(P);
}

void TcxWideStringValueType::ReadDataValue(std::uint8_t* P, TStream& stream) const
{
    // The place keeps UTF-8 like the plain string type; only the stream and its read and write
    // functions use UTF-16. That is what allows both types to share one in-place comparison.
    cx_string_place::Assign(P, hostlib::Utf16ToUtf8(ReadWideStringFunc(stream)));
}

void TcxWideStringValueType::WriteDataValue(const std::uint8_t* P, TStream& stream) const
{
    WriteWideStringProc(stream, hostlib::Utf8ToUtf16(cx_string_place::View(P)));
}

void TcxWideStringValueType::GetValue(const void* P, Variant& V) const
{
    const auto* s = static_cast<const std::string*>(P);
    V = s ? Variant::FromOleStr(*s) : Variant::Null();
}

int TcxWideStringValueType::GetVarType() const
{
    return hostlib::varOleStr;
}

// ---- Fixed-size types -------------------------------------------------------

void TcxBooleanValueType::GetDataValue(const std::uint8_t* P, Variant& V) const
{
    V = Variant(*P != 0);
}
std::string TcxBooleanValueType::GetDefaultDisplayText(const std::uint8_t* P) const
{
    return *P != 0 ? "True" : "False";
}
void TcxBooleanValueType::ReadDataValue(std::uint8_t* P, TStream& stream) const
{
    *P = ReadBooleanFunc(stream) ? 1 : 0;
}
void TcxBooleanValueType::SetDataValue(std::uint8_t* P, const Variant& V) const
{
    *P = V.AsBoolean() ? 1 : 0;
}
void TcxBooleanValueType::WriteDataValue(const std::uint8_t* P, TStream& stream) const
{
    WriteBooleanProc(stream, *P != 0);
}
int TcxBooleanValueType::CompareValues(const void* P1, const void* P2) const
{
    // Any nonzero byte is true.
    const bool b1 = *static_cast<const std::uint8_t*>(P1) != 0;
    const bool b2 = *static_cast<const std::uint8_t*>(P2) != 0;
    return Sign(b1, b2);
}
int TcxBooleanValueType::GetVarType() const
{
    return hostlib::varBoolean;
}

std::string TcxDateTimeValueType::GetDefaultDisplayText(const std::uint8_t* P) const
{
    const double value = Load<double>(P);
    // A number the variant refuses to turn into text is formatted by DateTimeToStr instead, where
    // the base method would give an empty text.
    try {
        return Variant::FromDate(value).AsString();
    } catch (const hostlib::EVariantError&) {
        return hostlib::DateTimeToStr(value);
    }
}
// ---- FMTBcd and SQLTimeStamp ------------------------------------------------

void TcxFMTBcdValueType::GetDataValue(const std::uint8_t* P, Variant& V) const
{
    // The variant form is a double, which carries about 15 to 17 significant digits. The display
    // text and CompareValues work on the stored decimal and do not pass through it.
    V = Variant(BcdToDouble(Load<TBcd>(P)));
}
std::string TcxFMTBcdValueType::GetDefaultDisplayText(const std::uint8_t* P) const
{
    return BcdToStr(Load<TBcd>(P), hostlib::FormatSettings().DecimalSeparator);
}
void TcxFMTBcdValueType::ReadDataValue(std::uint8_t* P, TStream& stream) const
{
    SetDataValue(P, ReadVariantFunc(stream));
}
void TcxFMTBcdValueType::SetDataValue(std::uint8_t* P, const Variant& V) const
{
    // Integers go through Int64, since a double holds them exactly only up to 2 to the power 53.
    // Texts are parsed with the current decimal separator, so the same text can be read
    // differently under other format settings. Nothing is stored before the conversion has
    // succeeded, so a refused value leaves the place as it was.
    std::optional<TBcd> bcd;
    switch (V.VarType()) {
    case hostlib::varCurrency: // through its text, which keeps all four decimals
    case hostlib::varString:
    case hostlib::varOleStr:
        bcd = TryStrToBcd(hostlib::Trim(V.AsString()), hostlib::FormatSettings().DecimalSeparator);
        break;
    case hostlib::varShortInt:
    case hostlib::varByte:
    case hostlib::varSmallint:
    case hostlib::varWord:
    case hostlib::varInteger:
    case hostlib::varLongWord:
    case hostlib::varInt64:
        bcd = Int64ToBcd(V.AsInt64());
        break;
    default: bcd = TryDoubleToBcd(V.AsDouble()); break;
    }
    if (!bcd)
        throw hostlib::EVariantTypeCastError(hostlib::Format(hostlib::messages::SVarTypeCouldNotConvert,
                                                              hostlib::VarTypeAsText(V.VarType()), "FMTBcd"));
    Store(P, *bcd);
}
void TcxFMTBcdValueType::WriteDataValue(const std::uint8_t* P, TStream& stream) const
{
    // The stream carries the variant form, a double, and not the decimal's bytes. ReadDataValue
    // converts it back through SetDataValue, so the two belong together.
    Variant V;
    GetDataValue(P, V);
    WriteVariantProc(stream, V);
}
int TcxFMTBcdValueType::CompareValues(const void* P1, const void* P2) const
{
    return BcdCompare(Load<TBcd>(static_cast<const std::uint8_t*>(P1)), Load<TBcd>(static_cast<const std::uint8_t*>(P2)));
}
int TcxFMTBcdValueType::GetVarType() const
{
    return hostlib::varDouble;
}

void TcxSQLTimeStampValueType::GetDataValue(const std::uint8_t* P, Variant& V) const
{
    V = Variant::FromDate(SQLTimeStampToDateTime(Load<TSQLTimeStamp>(P)));
}
void TcxSQLTimeStampValueType::ReadDataValue(std::uint8_t* P, TStream& stream) const
{
    SetDataValue(P, ReadVariantFunc(stream));
}
void TcxSQLTimeStampValueType::SetDataValue(std::uint8_t* P, const Variant& V) const
{
    // A date the stamp could not give back is refused, not stored.
    const std::optional<TSQLTimeStamp> stamp = TryDateTimeToSQLTimeStamp(V.AsDate());
    if (!stamp)
        throw hostlib::EVariantOverflowError(hostlib::Format(hostlib::messages::SVarTypeConvertOverflow,
                                                              hostlib::VarTypeAsText(V.VarType()), "SQLTimeStamp"));
    Store(P, *stamp);
}
void TcxSQLTimeStampValueType::WriteDataValue(const std::uint8_t* P, TStream& stream) const
{
    Variant V;
    GetDataValue(P, V);
    WriteVariantProc(stream, V);
}
int TcxSQLTimeStampValueType::CompareValues(const void* P1, const void* P2) const
{
    return SQLTimeStampCompare(Load<TSQLTimeStamp>(static_cast<const std::uint8_t*>(P1)),
                               Load<TSQLTimeStamp>(static_cast<const std::uint8_t*>(P2)));
}
int TcxSQLTimeStampValueType::GetVarType() const
{
    return hostlib::varDate;
}

// ---- Variant and Object -----------------------------------------------------

void TcxVariantValueType::FreeBuffer(std::uint8_t* P) const
{
    delete Load<Variant*>(P);
    Store<Variant*>(P, nullptr);
}
int TcxVariantValueType::GetDataSize() const
{
    return sizeof(Variant*);
}
void TcxVariantValueType::GetDataValue(const std::uint8_t* P, Variant& V) const
{
    GetValue(PrepareValueBuffer(P), V);
}
void TcxVariantValueType::ReadDataValue(std::uint8_t* P, TStream& stream) const
{
    SetDataValue(P, ReadVariantFunc(stream));
}
void TcxVariantValueType::SetDataValue(std::uint8_t* P, const Variant& V) const
{
    // The place owns one heap variant, made on the first assignment and then reused. FreeBuffer is
    // its counterpart.
    if (Variant* held = Load<Variant*>(P))
        *held = V;
    else
        Store(P, new Variant(V));
}
void TcxVariantValueType::WriteDataValue(const std::uint8_t* P, TStream& stream) const
{
    const Variant* held = Load<Variant*>(P);
    WriteVariantProc(stream, held ? *held : Variant::Null());
}
int TcxVariantValueType::CompareValues(const void* P1, const void* P2) const
{
    // These are the held variants themselves, since PrepareValueBuffer returns the pointer from
    // the place. A place without a variant gives null and orders before any held one, even one
    // holding Null.
    const auto* v1 = static_cast<const Variant*>(P1);
    const auto* v2 = static_cast<const Variant*>(P2);
    if (!v1 || !v2)
        return (v1 ? 1 : 0) - (v2 ? 1 : 0);
    return VarCompare(*v1, *v2);
}
void TcxVariantValueType::GetValue(const void* P, Variant& V) const
{
    const auto* held = static_cast<const Variant*>(P);
    V = held ? *held : Variant::Null();
}
const void* TcxVariantValueType::PrepareValueBuffer(const std::uint8_t* P) const
{
    return Load<Variant*>(P);
}

void TcxObjectValueType::FreeBuffer(std::uint8_t* P) const
{
    TObject* object = Load<TObject*>(P);
    // The place is emptied before the object is freed, so code that runs while the object goes
    // away cannot find a dangling pointer here.
    Store<TObject*>(P, nullptr);
    if (object)
        object->Free();
}
int TcxObjectValueType::GetDataSize() const
{
    return sizeof(TObject*);
}
void TcxObjectValueType::GetDataValue(const std::uint8_t* P, Variant& V) const
{
    // The variant carries only the object's address as an integer. Ownership stays with the place,
    // so the number is of use only while the place still holds the object.
    V = Variant(static_cast<long long>(reinterpret_cast<std::intptr_t>(Load<TObject*>(P))));
}
void TcxObjectValueType::ReadDataValue(std::uint8_t* P, TStream&) const
{
    // Objects are not streamed: the place reads back empty.
    FreeBuffer(P);
}
void TcxObjectValueType::SetDataValue(std::uint8_t* P, const Variant& V) const
{
    // Setting an address hands the object to this place. The same address must not be set into two
    // places, as each would free it. Setting the address already held keeps the object alive.
    auto* object = reinterpret_cast<TObject*>(static_cast<std::intptr_t>(V.AsInt64()));
    // The place owns its object: one it no longer holds is freed.
    if (Load<TObject*>(P) != object)
        FreeBuffer(P);
    Store(P, object);
}
void TcxObjectValueType::WriteDataValue(const std::uint8_t*, TStream&) const {}
int TcxObjectValueType::CompareValues(const void* P1, const void* P2) const
{
    // Orders by address, so equal means the very same object. The order among different objects
    // says nothing about their contents.
    return CompareStored<std::intptr_t>(P1, P2);
}
int TcxObjectValueType::GetVarType() const
{
    return hostlib::varInt64;
}

// ---- Registry ---------------------------------------------------------------

hostlib::TClass TcxValueTypeClassList::StaticClass()
{
    return hostlib::DefineClass<TcxValueTypeClassList, TObject>("TcxValueTypeClassList");
}

// Null and types already listed are passed over, which lets cxDataStorageInitialize register
// everything again after the list was made on first use.
void TcxValueTypeClassList::RegisterItem(TcxValueTypeClass item)
{
    if (item && std::find(items_.begin(), items_.end(), item) == items_.end())
        items_.push_back(item);
}

void TcxValueTypeClassList::UnregisterItem(TcxValueTypeClass item)
{
    std::erase(items_, item);
}

// The first match in registration order wins if two types share a caption; an unknown caption
// gives null, not an error.
TcxValueTypeClass TcxValueTypeClassList::ItemByCaption(const std::string& caption) const
{
    for (TcxValueTypeClass item : items_)
        if (item->Caption() == caption)
            return item;
    return nullptr;
}

TcxValueTypeClass TcxValueTypeClassList::Items(int index) const
{
    if (index < 0 || index >= Count())
        IndexError(index);
    return items_[static_cast<std::size_t>(index)];
}

namespace {

// The order here is the order of indices in a freshly made registry: String is 0, WideString is 1.
// The finalizer walks it backwards.
const std::vector<TcxValueTypeClass>& RegisteredTypes()
{
    static const std::vector<TcxValueTypeClass> types{
        TcxStringValueType::Class(),   TcxWideStringValueType::Class(), TcxSmallintValueType::Class(),
        TcxIntegerValueType::Class(),  TcxWordValueType::Class(),       TcxBooleanValueType::Class(),
        TcxFloatValueType::Class(),    TcxCurrencyValueType::Class(),   TcxDateTimeValueType::Class(),
        TcxLargeIntValueType::Class(), TcxFMTBcdValueType::Class(),     TcxSQLTimeStampValueType::Class(),
        TcxVariantValueType::Class(),  TcxObjectValueType::Class(),
    };
    return types;
}

// Kept apart from cxValueTypeClassList so that the finalizer can see whether a list exists without
// creating one.
std::unique_ptr<TcxValueTypeClassList>& ValueTypeClassListHolder()
{
    static std::unique_ptr<TcxValueTypeClassList> list;
    return list;
}

} // namespace

TcxValueTypeClassList& cxValueTypeClassList()
{
    auto& list = ValueTypeClassListHolder();
    if (!list) {
        // Made with the unit's registrations, so a look-up never meets an
        // empty list because start-up order went wrong.
        list = std::make_unique<TcxValueTypeClassList>();
        for (TcxValueTypeClass type : RegisteredTypes())
            list->RegisterItem(type);
    }
    return *list;
}

// The first call already fills a new list, so the loop matters only for a list that exists and has
// had some of these types unregistered.
void cxDataStorageInitialize()
{
    TcxValueTypeClassList& list = cxValueTypeClassList();
    for (TcxValueTypeClass type : RegisteredTypes())
        list.RegisterItem(type);
}

void cxDataStorageFinalize()
{
    auto& list = ValueTypeClassListHolder();
    if (!list)
        return;
    const auto& types = RegisteredTypes();
    for (auto it = types.rbegin(); it != types.rend(); ++it)
        list->UnregisterItem(*it);
    list.reset();
    // Ends all prepared pointers to short texts, so nothing prepared earlier may be compared after
    // this. The registry itself would simply be made anew on the next request.
    ShortTexts().Clear();
}

// ---- TcxValueDef ------------------------------------------------------------

hostlib::TClass TcxValueDef::StaticClass()
{
    return hostlib::DefineClass<TcxValueDef, TObject>("TcxValueDef");
}

hostlib::TClass TcxInternalValueDef::StaticClass()
{
    return hostlib::DefineClass<TcxInternalValueDef, TcxValueDef>("TcxInternalValueDef");
}

hostlib::TClass TcxDataStorage::StaticClass()
{
    return hostlib::DefineClass<TcxDataStorage, TObject>("TcxDataStorage");
}

TcxValueDef::TcxValueDef(TcxValueDefs* valueDefs, TcxValueTypeClass valueTypeClass)
    : valueDefs_(valueDefs), valueTypeClass_(valueTypeClass ? valueTypeClass : TcxStringValueType::Class())
{
}

void TcxValueDef::Assign(const TcxValueDef& source)
{
    SetStored(source.Stored());
    SetTextStored(source.TextStored());
}

void TcxValueDef::SetStored(bool value)
{
    if (stored_ == value)
        return;
    // The change is passed in as a function because ReplacePlace has to note the old type and text
    // flag before it and rebuild the buffers after it.
    valueDefs_->ReplacePlace(this, [&] { stored_ = value; });
    Changed(false);
}

void TcxValueDef::SetTextStored(bool value)
{
    if (textStored_ == value)
        return;
    valueDefs_->ReplacePlace(this, [&] { textStored_ = value; });
    Changed(true);
}

void TcxValueDef::SetValueTypeClass(TcxValueTypeClass value)
{
    if (!value || valueTypeClass_ == value)
        return;
    valueDefs_->ReplacePlace(this, [&] { valueTypeClass_ = value; });
    Changed(true);
}

// The definition's own flag matters only when the storage keeps stored values only. With that off,
// a definition marked as not stored still gets a place in the record.
bool TcxValueDef::IsStored() const
{
    const TcxDataStorage* storage = valueDefs_ ? valueDefs_->DataStorage() : nullptr;
    return GetStored() || !storage || !storage->StoredValuesOnly();
}

bool TcxValueDef::IsTextStored() const
{
    return IsStored() && textStored_;
}

// Takes a snapshot of the type and flags into the place fields, and the buffer methods go by that
// snapshot. Existing buffers are thus still read and freed in the form they were built with when a
// setting has changed but the layout has not yet.
void TcxValueDef::Init(int& offset)
{
    placeType_ = valueTypeClass_;
    placeIsInteger_ = placeType_ == TcxIntegerValueType::Class();
    placeStored_ = IsStored();
    placeTextStored_ = placeStored_ && textStored_;
    dataSize_ = placeType_->GetDataSize();
    offset_ = offset;
    // One byte for the null flag, the data, then a pointer if the text is stored. Four bytes of
    // data with text take 1 + 4 + 8 = 13 bytes on a 64-bit platform, moving the offset from 5 to
    // 18. A definition without a place takes none and leaves the offset alone.
    bufferSize_ = placeStored_ ? 1 + dataSize_ + (placeTextStored_ ? static_cast<int>(sizeof(std::string*)) : 0) : 0;
    offset += bufferSize_;
}

// The byte before the place is the null flag, nonzero when there is a value. Under a zero flag the
// bytes are wiped without being freed, so a Null place must never hold a heap value. The zeroes
// matter too: the setters read them as nothing held yet.
void TcxValueDef::ClearPlace(std::uint8_t* place) const
{
    if (place[-1] != 0)
        placeType_->FreeBuffer(place);
    std::memset(place, 0, static_cast<std::size_t>(dataSize_));
    place[-1] = 0;
}

void TcxValueDef::GetDataValue(const std::uint8_t* buffer, Variant& V) const
{
    if (!placeStored_ || IsNullValue(ValuePlace(buffer)))
        V = Variant::Null();
    else
        placeType_->GetDataValue(ValuePlace(buffer), V);
}

// A stored text wins, even when the value is Null. Without one, a Null or missing value shows as
// empty and any other value shows the type's default text.
std::string TcxValueDef::GetDisplayText(const std::uint8_t* buffer) const
{
    if (placeTextStored_)
        return placeType_->GetDisplayText(TextPlace(buffer));
    if (!placeStored_ || IsNullValue(ValuePlace(buffer)))
        return {};
    return placeType_->GetDefaultDisplayText(ValuePlace(buffer));
}

void TcxValueDef::SetDisplayText(std::uint8_t* buffer, const std::string& S) const
{
    if (placeTextStored_)
        placeType_->SetDisplayText(TextPlace(buffer), S);
}

// Null orders before any value: Null against a value gives 0 - 1 = -1, and two Nulls are equal. A
// definition without a place counts as Null on both sides, so all records are equal in it.
int TcxValueDef::Compare(const std::uint8_t* buffer1, const std::uint8_t* buffer2) const
{
    const bool null1 = !placeStored_ || IsNullValue(ValuePlace(buffer1));
    const bool null2 = !placeStored_ || IsNullValue(ValuePlace(buffer2));
    if (null1 || null2)
        return (null1 ? 0 : 1) - (null2 ? 0 : 1);
    return placeType_->Compare(ValuePlace(buffer1), ValuePlace(buffer2));
}

// Keeps the order of Compare for values prepared beforehand. The prepared pointers are not looked
// at when either side is Null, so they may be null then.
int TcxValueDef::CompareValues(bool isNull1, bool isNull2, const void* prepared1, const void* prepared2) const
{
    if (isNull1 || isNull2)
        return (isNull1 ? 0 : 1) - (isNull2 ? 0 : 1);
    return placeType_->CompareValues(prepared1, prepared2);
}

void TcxValueDef::FreeBuffer(std::uint8_t* buffer) const
{
    if (!placeStored_)
        return;
    SetNull(ValuePlace(buffer), true);
    // The text has no null flag of its own and can exist beside a Null value, so it is freed
    // separately.
    if (placeTextStored_)
        FreeTextBuffer(buffer);
}

void TcxValueDef::FreeTextBuffer(std::uint8_t* buffer) const
{
    if (placeTextStored_)
        placeType_->FreeTextBuffer(TextPlace(buffer));
}

// Mirrors WriteDataValue: a Boolean telling whether the value is Null, then the data only if it is
// not. A definition without a place reads and writes nothing at all, so both ends of a stream need
// the same definitions stored.
void TcxValueDef::ReadDataValue(std::uint8_t* buffer, TStream& stream) const
{
    if (!placeStored_)
        return;
    std::uint8_t* place = ValuePlace(buffer);
    if (ReadBooleanFunc(stream)) {
        SetNull(place, true);
        return;
    }
    placeType_->ReadDataValue(place, stream);
    SetNull(place, false);
}

void TcxValueDef::WriteDataValue(const std::uint8_t* buffer, TStream& stream) const
{
    if (!placeStored_)
        return;
    const bool isNull = IsNullValue(ValuePlace(buffer));
    WriteBooleanProc(stream, isNull);
    if (!isNull)
        placeType_->WriteDataValue(ValuePlace(buffer), stream);
}

void TcxValueDef::ReadDisplayText(std::uint8_t* buffer, TStream& stream) const
{
    if (placeTextStored_)
        placeType_->ReadDisplayText(TextPlace(buffer), stream);
}

void TcxValueDef::WriteDisplayText(const std::uint8_t* buffer, TStream& stream) const
{
    if (placeTextStored_)
        placeType_->WriteDisplayText(TextPlace(buffer), stream);
}

void TcxValueDef::Changed(bool resyncNeeded)
{
    if (valueDefs_)
        valueDefs_->Changed(this, resyncNeeded);
}

// Answers with the link of the ordinary definition behind it, not with that definition itself.
// FindByLinkObject, by contrast, matches on the definition.
TObject* TcxInternalValueDef::GetLinkObject() const
{
    return valueDef_ ? valueDef_->GetLinkObject() : nullptr;
}

void TcxInternalValueDef::SetLinkObject(TObject* value)
{
    // An object that is not a value definition leaves the link null, and the definition then
    // mirrors nothing.
    valueDef_ = dynamic_cast<TcxValueDef*>(value);
}

// ---- TcxValueDefs -----------------------------------------------------------

hostlib::TClass TcxValueDefs::StaticClass()
{
    return hostlib::DefineClass<TcxValueDefs, TObject>("TcxValueDefs");
}

hostlib::TClass TcxInternalValueDefs::StaticClass()
{
    return hostlib::DefineClass<TcxInternalValueDefs, TcxValueDefs>("TcxInternalValueDefs");
}

void TcxValueDefs::Changed(TcxValueDef* valueDef, bool resyncNeeded)
{
    if (storage_)
        storage_->ValueDefsChanged(valueDef, resyncNeeded);
}

std::unique_ptr<TcxValueDef> TcxValueDefs::CreateValueDef(TcxValueTypeClass valueTypeClass)
{
    return std::make_unique<TcxValueDef>(this, valueTypeClass);
}

// Gives each definition its offset and takes the end of the last place as the record size, header
// included: from offset 5, two places of 13 bytes make a record of 31. Buffers already allocated
// are not touched, so the caller must free or re-carve them to fit.
void TcxValueDefs::Prepare(int recordOffset)
{
    recordOffset_ = recordOffset;
    int offset = recordOffset;
    for (const auto& def : items_)
        def->Init(offset);
    recordSize_ = offset;
}

TcxValueDef* TcxValueDefs::Add(TcxValueTypeClass valueTypeClass, bool stored, bool textStored, TObject* linkObject)
{
    std::unique_ptr<TcxValueDef> def = CreateValueDef(valueTypeClass);
    def->SetLinkObject(linkObject);
    // The fields are set directly because the setters would rebuild buffers and report a change
    // for a definition that is not listed yet.
    def->stored_ = stored;
    def->textStored_ = textStored;
    // This first Init serves only to learn the buffer size. InsertValueDef then widens the
    // existing records at their old end, before the definition is listed. InitStructure finally
    // gives the real offset, which is that same old end: a place of 13 bytes added to records of
    // 18 lands at 18 and makes them 31.
    int offset = 0;
    def->Init(offset);
    TcxValueDef* result = def.get();
    storage_->InsertValueDef(this, result);
    items_.push_back(std::move(def));
    // While streaming, Items answers from this order, so it must hold as many definitions as the
    // list.
    if (storage_->IsStreaming() && this == &storage_->ValueDefs())
        storage_->streamingOrder_.push_back(result);
    storage_->InitStructure(this);
    return result;
}

void TcxValueDefs::Remove(TcxValueDef* valueDef)
{
    const int index = IndexOf(valueDef);
    if (index < 0)
        return;
    // The storage must work while the definition is still listed and keeps its old offset, as it
    // needs both to free the values and close the gap. Erasing the item destroys the definition,
    // so the streaming order has to drop its pointer first and the caller's pointer is void
    // afterwards.
    storage_->RemoveValueDef(this, valueDef);
    std::erase(storage_->streamingOrder_, valueDef);
    items_.erase(items_.begin() + index);
    storage_->InitStructure(this);
}

void TcxValueDefs::Clear()
{
    // Going from the back means no later place has to move down for the one removed.
    while (!items_.empty())
        Remove(items_.back().get());
}

TcxValueDef* TcxValueDefs::Items(int index) const
{
    if (index < 0 || index >= Count())
        IndexError(index);
    // While streaming, the ordinary list is numbered in streaming order, but IndexOf keeps giving
    // the position in the list. The two need not match until EndStreaming.
    if (storage_ && storage_->IsStreaming() && this == &storage_->ValueDefs())
        return storage_->streamingOrder_[static_cast<std::size_t>(index)];
    return items_[static_cast<std::size_t>(index)].get();
}

int TcxValueDefs::IndexOf(const TcxValueDef* valueDef) const
{
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == valueDef)
            return static_cast<int>(i);
    return -1;
}

int TcxValueDefs::GetStoredCount() const
{
    return static_cast<int>(std::count_if(items_.begin(), items_.end(), [](const auto& def) { return def->IsStored(); }));
}

void TcxValueDefs::ReplacePlace(TcxValueDef* valueDef, const std::function<void()>& change)
{
    // Noted before the change so that the end of the method can tell what the mirror has to
    // follow. A definition that is not listed just takes the change, having no bytes in any
    // record.
    const TcxValueTypeClass oldType = valueDef->valueTypeClass_;
    const bool oldTextStored = valueDef->textStored_;
    change();
    if (IndexOf(valueDef) < 0 || !storage_)
        return;
    // The place keeps the form of the last layout until it is rebuilt here.
    const bool sameLayout = valueDef->placeType_ == valueDef->valueTypeClass_ &&
                            valueDef->placeStored_ == valueDef->IsStored() &&
                            valueDef->placeTextStored_ == valueDef->IsTextStored();
    // A setting can change without changing the layout: when the storage keeps all values,
    // clearing the stored flag leaves the place as it is, and the values are kept.
    if (!sameLayout) {
        // The order matters. RemovePlace frees the values by the old type and closes the gap at
        // the old size, InitStructure computes the new sizes, and InsertPlace opens a zeroed gap
        // of the new size. The value is therefore Null in every record afterwards, while the other
        // values survive.
        storage_->RemovePlace(this, valueDef);
        storage_->InitStructure(this);
        storage_->InsertPlace(this, valueDef->Offset(), valueDef->BufferSize());
    }
    // The internal mirror follows the value type and the text flag.
    if (this == &storage_->ValueDefs()) {
        // The mirror's setters come back into this method for the internal list, where this branch
        // does not apply, so the recursion ends after one step. The stored flag is not passed on,
        // as mirrors are created stored.
        if (TcxValueDef* mirror = storage_->InternalValueDefs().FindByLinkObject(valueDef)) {
            if (oldType != valueDef->valueTypeClass_)
                mirror->SetValueTypeClass(valueDef->valueTypeClass_);
            if (oldTextStored != valueDef->textStored_)
                mirror->SetTextStored(valueDef->textStored_);
        }
    }
}

std::unique_ptr<TcxValueDef> TcxInternalValueDefs::CreateValueDef(TcxValueTypeClass valueTypeClass)
{
    return std::make_unique<TcxInternalValueDef>(this, valueTypeClass);
}

// Matches the ordinary definition a mirror was made for. The cast holds because this list creates
// its items as TcxInternalValueDef. Mirrors are added in the order of the ordinary definitions, so
// clearing those from the back finds each mirror at once.
TcxValueDef* TcxInternalValueDefs::FindByLinkObject(const TObject* linkObject) const
{
    for (int i = Count() - 1; i >= 0; --i) {
        auto* def = static_cast<TcxInternalValueDef*>(Items(i));
        if (def->GetValueDef() == linkObject)
            return def;
    }
    return nullptr;
}

void TcxInternalValueDefs::RemoveByLinkObject(const TObject* linkObject)
{
    if (TcxValueDef* def = FindByLinkObject(linkObject))
        Remove(def);
}

// ---- TcxValueDefReader ------------------------------------------------------

hostlib::TClass TcxValueDefReader::StaticClass()
{
    return hostlib::DefineClass<TcxValueDefReader, TObject>("TcxValueDefReader");
}

std::string TcxValueDefReader::GetDisplayText(TcxValueDef*)
{
    return {};
}

Variant TcxValueDefReader::GetValue(TcxValueDef*)
{
    return Variant::Null();
}

bool TcxValueDefReader::IsInternal(TcxValueDef*)
{
    return false;
}

// ---- TcxDataStorage ---------------------------------------------------------

TcxDataStorage::TcxDataStorage()
{
    // Not through the virtual InitStructure: a descendant is not built yet.
    valueDefs_.Prepare(RecordOffset(&valueDefs_));
    internalValueDefs_.Prepare(RecordOffset(&internalValueDefs_));
}

TcxDataStorage::~TcxDataStorage()
{
    // Keeps ClearInternalRecords from sending its notification out of a storage being torn down.
    // The records go before the definitions, because only the definitions know how to free the
    // heap values in the buffers.
    destroying_ = true;
    Clear(false);
    valueDefs_.Clear();
    internalValueDefs_.Clear();
}

void TcxDataStorage::InitStructure(TcxValueDefs* valueDefs)
{
    valueDefs->Prepare(RecordOffset(valueDefs));
}

void TcxDataStorage::ValueDefsChanged(TcxValueDef*, bool) {}

TcxValueDefs* TcxDataStorage::ValueDefsByRecordIndex(int index)
{
    return index < 0 ? static_cast<TcxValueDefs*>(&internalValueDefs_) : &valueDefs_;
}

// Byte 0 holds the record's flags and bytes 1 to 4 the ID if IDs are in use. The first place thus
// starts at offset 5 with IDs and at 1 without them or in an internal record.
int TcxDataStorage::RecordOffset(const TcxValueDefs* valueDefs) const
{
    // Internal records carry no record ID.
    return 1 + (useRecordID_ && !IsInternalLayout(valueDefs) ? 4 : 0);
}

std::vector<TcxDataStorage::Buffer>& TcxDataStorage::BuffersOf(const TcxValueDefs* valueDefs)
{
    return IsInternalLayout(valueDefs) ? internalRecords_ : records_;
}

TcxRecordBufferPool& TcxDataStorage::PoolOf(const TcxValueDefs* valueDefs)
{
    return IsInternalLayout(valueDefs) ? internalRecordPool_ : recordPool_;
}

TcxDataStorage::Buffer& TcxDataStorage::OtherRecordBuffer(int index)
{
    if (index >= 0)
        IndexError(index);
    // Index -1 is slot 0 and -3 is slot 2. The negation is done in 64 bits because the smallest
    // int has no positive counterpart.
    const std::int64_t slot = -static_cast<std::int64_t>(index) - 1;
    if (slot >= InternalRecordCount())
        IndexError(index);
    return internalRecords_[static_cast<std::size_t>(slot)];
}

void TcxDataStorage::SetRecordCount(int value)
{
    value = std::max(value, 0);
    while (RecordCount() < value)
        AppendRecord();
    while (RecordCount() > value)
        DeleteRecord(RecordCount() - 1);
}

// The bytes returned contain the record's heap pointers and become their only holder, but the
// vector does not free them. They must go back through SetRecordBuffers, to one record only and
// under the same layout; an empty result means the record had no buffer.
std::vector<std::uint8_t> TcxDataStorage::TakeRecordBuffers(int index)
{
    Buffer& buffer = RecordBuffer(index);
    if (!buffer) return {};
    TcxRecordBufferPool& pool = PoolOf(ValueDefsByRecordIndex(index));
    std::vector<std::uint8_t> taken(buffer, buffer + pool.Size());
    // The heap values go with the bytes: only the buffer itself is freed.
    ReleaseBuffer(ValueDefsByRecordIndex(index), buffer);
    return taken;
}

void TcxDataStorage::SetRecordBuffers(int index, std::vector<std::uint8_t> buffer)
{
    // A buffer of another layout would be read past its end.
    if (!buffer.empty() && static_cast<int>(buffer.size()) != ValueDefsByRecordIndex(index)->RecordSize())
        throw hostlib::EInvalidOperation("Record buffer does not fit the record layout");
    // The old contents go only after the size check, so a refused buffer leaves the record as it
    // was. The check sees the length alone and cannot tell two layouts of equal size apart.
    FreeAndNilRecordBuffer(index);
    if (buffer.empty()) return;
    Buffer& slot = RecordBuffer(index);
    std::memcpy(AllocNewRecordBuffer(index, slot), buffer.data(), buffer.size());
}

// The new record starts without a buffer. With record IDs in use, assigning the ID allocates one
// at once; otherwise it comes with the first write.
int TcxDataStorage::AppendRecord()
{
    records_.emplace_back();
    const int index = RecordCount() - 1;
    AssignRecordID(index);
    return index;
}

void TcxDataStorage::InsertRecord(int index)
{
    // An index equal to the count is allowed and appends. Later records move up by one index, but
    // their buffers stay where they are in memory.
    if (index < 0 || index > RecordCount())
        IndexError(index);
    records_.insert(records_.begin() + index, nullptr);
    AssignRecordID(index);
}

void TcxDataStorage::DeleteRecord(int index)
{
    // Also does the range check, throwing before anything is erased. For an internal record only
    // the buffer goes and its slot stays, so the other negative indices keep their meaning;
    // ordinary records behind the deleted one move down.
    FreeAndNilRecordBuffer(index);
    if (index >= 0) {
        records_.erase(records_.begin() + index);
        CheckRecordCounterReset();
    }
}

// Takes the first slot that has no buffer or lacks the in-use flag, and adds one only if all are
// taken. With slots 0 and 2 in use and slot 1 freed, the result is index -2. Indices are thus
// reused and must not be kept after DeleteInternalRecord.
int TcxDataStorage::AddInternalRecord()
{
    std::size_t slot = 0;
    while (slot < internalRecords_.size() && internalRecords_[slot] && (internalRecords_[slot][0] & cxRecordFlagInUse) != 0)
        ++slot;
    if (slot == internalRecords_.size())
        internalRecords_.emplace_back();
    const int index = -static_cast<int>(slot) - 1;
    AllocRecordBuffer(index)[0] |= cxRecordFlagInUse;
    return index;
}

void TcxDataStorage::DeleteInternalRecord(int index)
{
    if (index < 0)
        FreeAndNilRecordBuffer(index);
}

std::uint8_t* TcxDataStorage::AllocNewRecordBuffer(int index, Buffer& buffer)
{
    const TcxValueDefs* valueDefs = ValueDefsByRecordIndex(index);
    TcxRecordBufferPool& pool = PoolOf(valueDefs);
    // Set at every allocation because Recarve leaves a pool without live buffers alone, so its
    // size may still be that of an earlier layout.
    pool.SetSize(static_cast<std::size_t>(valueDefs->RecordSize()));
    buffer = pool.Allocate();
    return buffer;
}

void TcxDataStorage::FreeAndNilRecordBuffer(int index)
{
    Buffer& buffer = RecordBuffer(index);
    if (!buffer)
        return;
    TcxValueDefs* valueDefs = ValueDefsByRecordIndex(index);
    // The values have to be freed first: releasing the buffer returns only its bytes, and the heap
    // strings, variants and objects they point to would be lost.
    FreeBufferParts(valueDefs, buffer);
    ReleaseBuffer(valueDefs, buffer);
}

void TcxDataStorage::FreeBufferParts(TcxValueDefs* valueDefs, std::uint8_t* buffer)
{
    for (const auto& def : valueDefs->items_)
        def->FreeBuffer(buffer);
}

void TcxDataStorage::ReleaseBuffer(const TcxValueDefs* valueDefs, Buffer& buffer)
{
    PoolOf(valueDefs).Release(buffer);
    buffer = nullptr;
}

Variant TcxDataStorage::GetValue(int index, TcxValueDef* valueDef)
{
    const std::uint8_t* buffer = RecordBuffers(index);
    Variant V = Variant::Null();
    // CheckValueDef may replace the definition by its internal mirror, so it must run before the
    // definition reads the buffer. A record without a buffer or a definition of another storage
    // gives Null.
    if (buffer && CheckValueDef(index, valueDef))
        valueDef->GetDataValue(buffer, V);
    return V;
}

std::string TcxDataStorage::GetDisplayText(int index, TcxValueDef* valueDef)
{
    const std::uint8_t* buffer = RecordBuffers(index);
    if (buffer && CheckValueDef(index, valueDef))
        return valueDef->GetDisplayText(buffer);
    return {};
}

void TcxDataStorage::SetDisplayText(int index, TcxValueDef* valueDef, const std::string& S)
{
    if (CheckValueDef(index, valueDef) && valueDef->IsTextStored())
        valueDef->SetDisplayText(AllocRecordBuffer(index), S);
}

// False means the value cannot be read this way and the caller must use another; a Null value or
// missing buffer still returns true with an empty text. The view lasts only until the record
// changes.
bool TcxDataStorage::ReadStringValue(int index, TcxValueDef* valueDef, std::string_view& text)
{
    if (!valueDef || index < 0 || index >= RecordCount() || valueDef->ValueDefs() != &valueDefs_)
        return false;
    // The string type itself: a type derived from it may make another value.
    if (valueDef->placeType_ != TcxStringValueType::Class())
        return false;
    const Buffer buffer = records_[static_cast<std::size_t>(index)];
    text = !buffer || !valueDef->placeStored_ ? std::string_view() : StringValueIn(*valueDef, buffer);
    return true;
}

// ---- TcxDisplayTextReader ---------------------------------------------------

TcxDisplayTextReader::TcxDisplayTextReader(TcxDataStorage& storage, TcxValueDef* valueDef)
    : storage_(&storage), valueDef_(valueDef)
{
    // Only the ordinary layout is read in place; anything else takes the
    // storage's own way. The string type's default text is its value; a
    // type derived from it may make another.
    if (!valueDef || valueDef->ValueDefs() != &storage.ValueDefs())
        source_ = Source::Made;
    else if (valueDef->placeTextStored_)
        source_ = Source::StoredText;
    else if (!valueDef->placeStored_)
        source_ = Source::Nothing;
    else if (valueDef->placeType_ == TcxStringValueType::Class())
        source_ = Source::StringValue;
}

// The view points either into the record or into scratch, so it is void after a change of the
// record or the next use of scratch. The source was chosen in the constructor, so a reader must
// not be kept across a change of the definition's type or storage flags.
std::string_view TcxDisplayTextReader::Read(int index, std::string& scratch) const
{
    // Internal records always go this way, since their definition has to be exchanged for the
    // mirror first.
    if (source_ == Source::Made || index < 0) {
        scratch = storage_->GetDisplayText(index, valueDef_);
        return scratch;
    }
    const std::uint8_t* buffer = storage_->RecordBuffers(index);
    if (!buffer || source_ == Source::Nothing)
        return {};
    if (source_ == Source::StringValue)
        return StringValueIn(*valueDef_, buffer);
    const std::string* text = StringAt(valueDef_->TextPlace(buffer));
    return text ? std::string_view(*text) : std::string_view();
}

// Decides which definition fits the record's layout. An ordinary definition asked about index -1
// is replaced by its mirror, and becomes null if there is none. An internal definition is refused
// for ordinary records, as its offsets belong to the other layout.
bool TcxDataStorage::CheckOtherValueDef(int index, TcxValueDef*& valueDef)
{
    if (!valueDef)
        return false;
    if (valueDef->ValueDefs() == &internalValueDefs_)
        return index < 0; // the internal layout fits internal records only
    if (valueDef->ValueDefs() != &valueDefs_)
        return false;
    if (index < 0)
        valueDef = internalValueDefs_.FindByLinkObject(valueDef);
    return valueDef != nullptr;
}

// Orders in three tiers: a record without a buffer, then a Null value, then the values themselves.
// AppendSortKey and TextSortKeyParts repeat these tiers and must stay in step.
int TcxDataStorage::CompareRecords(int index1, int index2, TcxValueDef* valueDef)
{
    const bool has1 = RecordBuffers(index1) != nullptr;
    const bool has2 = RecordBuffers(index2) != nullptr;
    if (!has1 || !has2)
        return (has1 ? 1 : 0) - (has2 ? 1 : 0);
    // The string types compare in place: preparing would copy each short
    // text into the shared table of prepared texts.
    if (valueDef && IsPlainStringType(valueDef->placeType_)) {
        // Each side gets its own copy because StoredPlace may exchange it for the mirror, which
        // fits one of the two records only.
        TcxValueDef* def1 = valueDef;
        TcxValueDef* def2 = valueDef;
        const std::uint8_t* place1 = StoredPlace(index1, def1);
        const std::uint8_t* place2 = StoredPlace(index2, def2);
        if (!place1 || !place2)
            return (place1 ? 1 : 0) - (place2 ? 1 : 0);
        return ComparePlainStrings(place1, place2);
    }
    // Through the compare information, so that an ordinary record compares
    // with an internal one through the definition's mirror.
    const void* prepared1 = nullptr;
    const void* prepared2 = nullptr;
    const bool null1 = GetCompareInfo(index1, valueDef, prepared1);
    const bool null2 = GetCompareInfo(index2, valueDef, prepared2);
    return valueDef ? valueDef->CompareValues(null1, null2, prepared1, prepared2) : 0;
}

// Returns true when the bytes alone give the order, false when they give only the tier and the
// values must still be compared. For text, no buffer adds nothing, Null adds 1, an unassigned
// string adds 2, and "ab" adds 2, 1, "ab". Number types add sixteen bytes instead.
bool TcxDataStorage::AppendSortKey(int index, TcxValueDef* valueDef, std::string& key)
{
    if (const TcxNumberSortKeyFunc head = valueDef ? NumberSortKeyFunc(valueDef) : nullptr) {
        AppendNumberSortKey(NumberSortKey(index, valueDef, head), key);
        return true;
    }
    // Three tiers as CompareRecords has them: no buffer, Null, a value.
    if (RecordBuffers(index) == nullptr)
        return true;
    const std::uint8_t* place = StoredPlace(index, valueDef);
    if (!place) {
        key.push_back('\1');
        return true;
    }
    key.push_back('\2');
    if (!HasTextSortKey(valueDef))
        return false;
    // A string that was never assigned orders before the empty one.
    if (cx_string_place::IsAssigned(place))
        key.append(1, '\1').append(cx_string_place::View(place));
    return true;
}

// The same tiers as a number, without building a key: 0 for no buffer, 1 for Null, 2 for a string
// never assigned and 3 for a text. The text is set only for 3 and is a view into the record. It
// reads the place as a string, so the definition must pass HasTextSortKey.
int TcxDataStorage::TextSortKeyParts(int index, TcxValueDef* valueDef, std::string_view& text)
{
    if (RecordBuffers(index) == nullptr)
        return 0;
    const std::uint8_t* place = StoredPlace(index, valueDef);
    if (!place)
        return 1;
    if (!cx_string_place::IsAssigned(place))
        return 2;
    text = cx_string_place::View(place);
    return 3;
}

void TcxDataStorage::AppendNumberSortKey(const TcxSortKeyHead& head, std::string& key)
{
    // The high part goes first because it carries the tier. The 32-bit integer 1 has the head 2
    // and 80000001, so its key is seven zero bytes, 02, four zero bytes, 80, 00, 00, 01.
    AppendBigEndian(key, head.High);
    AppendBigEndian(key, head.Low);
}

bool TcxDataStorage::HasTextSortKey(const TcxValueDef* valueDef)
{
    // Only these classes themselves, as a descendant may compare otherwise.
    const TcxValueTypeClass type = valueDef ? valueDef->placeType_ : nullptr;
    return type == TcxStringValueType::Class() || type == TcxWideStringValueType::Class();
}

// Matches the exact classes, as a descendant may order its values otherwise. Null means the type
// has no number key; that holds for the strings and also for FMTBcd, SQLTimeStamp, Variant and
// Object. The integer width chosen must match the stored size, or neighbouring bytes would be
// read.
TcxNumberSortKeyFunc TcxDataStorage::NumberSortKeyFunc(const TcxValueDef* valueDef)
{
    const TcxValueTypeClass type = valueDef->placeType_;
    if (type == TcxIntegerValueType::Class()) return SignedHead<std::int32_t, std::uint32_t>;
    if (type == TcxSmallintValueType::Class()) return SignedHead<std::int16_t, std::uint16_t>;
    if (type == TcxWordValueType::Class()) return UnsignedHead<std::uint16_t>;
    if (type == TcxBooleanValueType::Class()) return BooleanHead;
    if (type == TcxCurrencyValueType::Class() || type == TcxLargeIntValueType::Class())
        return SignedHead<std::int64_t, std::uint64_t>;
    if (type == TcxFloatValueType::Class() || type == TcxDateTimeValueType::Class()) return FloatHead;
    return nullptr;
}

// Gives null for a missing buffer, a definition that does not fit, one without a place, and a Null
// value alike. The definition may come back exchanged for the mirror, so callers must go on with
// the changed one.
std::uint8_t* TcxDataStorage::StoredPlace(int index, TcxValueDef*& valueDef)
{
    std::uint8_t* buffer = RecordBuffers(index);
    if (!buffer || !CheckValueDef(index, valueDef) || !valueDef->placeStored_)
        return nullptr;
    std::uint8_t* place = valueDef->ValuePlace(buffer);
    return valueDef->IsNullValue(place) ? nullptr : place;
}

// The result tells whether the value is Null. The pointer cannot stand in for it, since a string
// never assigned returns false with a null pointer.
bool TcxDataStorage::GetCompareInfo(int index, TcxValueDef* valueDef, const void*& prepared)
{
    prepared = nullptr;
    const std::uint8_t* place = StoredPlace(index, valueDef);
    if (!place)
        return true;
    prepared = valueDef->placeType_->PrepareValueBuffer(place);
    return false;
}

// Like GetCompareInfo for strings, but a short text is copied into scratch and not into the shared
// table. The text is then valid only while both scratch and the record stay unchanged. Other types
// have their prepared value taken as a std::string, so the definition must be of a string type.
bool TcxDataStorage::GetCompareText(int index, TcxValueDef* valueDef, const std::string*& text, std::string& scratch)
{
    text = nullptr;
    const std::uint8_t* place = StoredPlace(index, valueDef);
    if (!place)
        return true;
    if (!IsPlainStringType(valueDef->placeType_)) {
        text = static_cast<const std::string*>(valueDef->placeType_->PrepareValueBuffer(place));
        return false;
    }
    if (const std::string* held = cx_string_place::HeapString(place)) {
        text = held;
    } else if (cx_string_place::IsAssigned(place)) {
        scratch.assign(cx_string_place::View(place));
        text = &scratch;
    }
    return false;
}

// Even asking for the ID allocates the record's buffer, since the ID lies there right behind the
// flag byte. 0 stands for no ID, which is also the answer for internal records.
int TcxDataStorage::GetRecordID(int index)
{
    if (index < 0 || !useRecordID_)
        return 0;
    return Load<std::int32_t>(AllocRecordBuffer(index) + 1);
}

void TcxDataStorage::SetRecordID(int index, int ID)
{
    if (index >= 0 && useRecordID_)
        Store<std::int32_t>(AllocRecordBuffer(index) + 1, ID);
}

// An ID already present is kept, and the counter moves on only when one is handed out. The counter
// must start above 0, because 0 would be taken for no ID.
void TcxDataStorage::AssignRecordID(int index)
{
    if (useRecordID_ && GetRecordID(index) == 0)
        SetRecordID(index, recordIDCounter_++);
}

void TcxDataStorage::CheckRecordCounterReset()
{
    // The count starts again only when no record is left, so that IDs still held by records are
    // not handed out a second time by the restart.
    if (records_.empty())
        recordIDCounter_ = 1;
}

void TcxDataStorage::SetUseRecordID(bool value)
{
    if (useRecordID_ == value)
        return;
    // The ID bytes come before all places, so switching moves every offset by four. The buffers
    // must be freed while the old layout still applies; the records stay in the list, but their
    // values are lost.
    FreeAllBuffers(&valueDefs_);
    useRecordID_ = value;
    InitStructure(&valueDefs_);
}

void TcxDataStorage::SetStoredValuesOnly(bool value)
{
    if (storedValuesOnly_ == value)
        return;
    // Freed before the flag changes, since that can give places to definitions or take them away.
    // Only the ordinary layout is rebuilt, because mirrors are created stored and keep their
    // places either way.
    FreeAllBuffers(&valueDefs_);
    storedValuesOnly_ = value;
    InitStructure(&valueDefs_);
}

void TcxDataStorage::FreeAllBuffers(TcxValueDefs* valueDefs)
{
    for (Buffer& buffer : BuffersOf(valueDefs)) {
        if (buffer) {
            // Only the heap values are freed one by one; the bytes of all buffers go back together
            // below. The slots stay in the list, so the number of records does not change.
            FreeBufferParts(valueDefs, buffer);
            buffer = nullptr;
        }
    }
    // The pool serves this list alone.
    PoolOf(valueDefs).ReleaseAll();
}

void TcxDataStorage::Clear(bool keepInternalRecords)
{
    if (!keepInternalRecords)
        ClearInternalRecords();
    ClearRecords(true);
}

// With remove false the records stay but lose their buffers, and with IDs in use they get new
// ones. The counter is not reset then: three records holding 1 to 3 come out with 4 to 6.
void TcxDataStorage::ClearRecords(bool remove)
{
    FreeAllBuffers(&valueDefs_);
    if (remove)
        records_.clear();
    CheckRecordCounterReset();
    if (useRecordID_)
        for (int i = 0; i < RecordCount(); ++i)
            AssignRecordID(i);
}

void TcxDataStorage::ClearInternalRecords()
{
    FreeAllBuffers(&internalValueDefs_);
    // Every internal index handed out earlier is void from here on, and the notification is sent
    // when the list is already empty.
    internalRecords_.clear();
    if (!destroying_)
        OnClearInternalRecords(this);
}

void TcxDataStorage::InsertValueDef(TcxValueDefs* valueDefs, TcxValueDef* valueDef)
{
    // The mirror is always stored, whatever the flag of the ordinary definition, and is linked to
    // it so that CheckOtherValueDef can find it later.
    if (!IsInternalLayout(valueDefs))
        internalValueDefs_.Add(valueDef->ValueTypeClass(), true, valueDef->TextStored(), valueDef);
    InsertPlace(valueDefs, valueDefs->RecordSize(), valueDef->BufferSize());
}

void TcxDataStorage::RemoveValueDef(TcxValueDefs* valueDefs, TcxValueDef* valueDef)
{
    if (!IsInternalLayout(valueDefs))
        internalValueDefs_.RemoveByLinkObject(valueDef);
    if (!valueDef->placeStored_)
        return;
    // The definition is still listed and counts itself, so fewer than two means no other stored
    // value remains. The whole buffers are dropped then, flag and ID bytes included.
    if (valueDefs->GetStoredCount() < 2)
        FreeAllBuffers(valueDefs);
    else
        RemovePlace(valueDefs, valueDef);
}

// Moves every live buffer into a new pool of the new buffer size, the copy function deciding which
// bytes go where. Heap pointers are carried over as plain bytes, so the old buffers must not have
// their values freed. Any raw buffer pointer taken before is void afterwards.
template <class Copy>
void TcxDataStorage::Recarve(TcxValueDefs* valueDefs, std::size_t newSize, Copy copy)
{
    std::vector<Buffer>& buffers = BuffersOf(valueDefs);
    TcxRecordBufferPool& pool = PoolOf(valueDefs);
    if (pool.LiveCount() == 0)
        return;
    TcxRecordBufferPool carved;
    carved.SetSize(newSize);
    std::vector<Buffer> copies(buffers.size(), nullptr);
    for (std::size_t i = 0; i < buffers.size(); ++i) {
        if (buffers[i]) {
            copies[i] = carved.Allocate();
            copy(static_cast<const std::uint8_t*>(buffers[i]), copies[i]);
        }
    }
    // The old blocks go with the old pool; the heap values moved with the bytes.
    buffers.swap(copies);
    std::swap(pool, carved);
}

void TcxDataStorage::InsertPlace(TcxValueDefs* valueDefs, int at, int size)
{
    if (size <= 0)
        return;
    // The pool knows the length the buffers really have. The list's record size may not serve
    // here, as ReplacePlace has already prepared the new layout.
    const std::size_t oldSize = PoolOf(valueDefs).Size();
    const auto head = static_cast<std::size_t>(at);
    Recarve(valueDefs, oldSize + static_cast<std::size_t>(size), [&](const std::uint8_t* from, std::uint8_t* to) {
        // The new place stays zero: Null, no text.
        std::memcpy(to, from, head);
        // Opening 13 bytes at 5 in a record of 18 keeps bytes 0 to 4, leaves 5 to 17 zero and
        // moves the old 5 to 17 to 18 to 30.
        std::memcpy(to + head + static_cast<std::size_t>(size), from + head, oldSize - head);
    });
}

void TcxDataStorage::RemovePlace(TcxValueDefs* valueDefs, TcxValueDef* valueDef)
{
    const int size = valueDef->BufferSize();
    if (size <= 0)
        return;
    // The definition still describes the old place here, so it must free its values before the
    // bytes are dropped, or their heap parts would have no owner left.
    for (Buffer buffer : BuffersOf(valueDefs))
        if (buffer)
            valueDef->FreeBuffer(buffer);
    const std::size_t oldSize = PoolOf(valueDefs).Size();
    const auto head = static_cast<std::size_t>(valueDef->Offset());
    const auto tail = head + static_cast<std::size_t>(size);
    // The reverse of InsertPlace: taking 13 bytes at 5 out of a record of 31 keeps bytes 0 to 4
    // and moves 18 to 30 down to 5, leaving 18.
    Recarve(valueDefs, oldSize - static_cast<std::size_t>(size), [&](const std::uint8_t* from, std::uint8_t* to) {
        std::memcpy(to, from, head);
        std::memcpy(to + head, from + tail, oldSize - tail);
    });
}

void TcxDataStorage::ReadRecord(int index, TcxValueDefReader& reader, bool skipInternal)
{
    // Done even if no value follows, so the record has a buffer afterwards and no longer orders
    // among the records without one.
    AllocRecordBuffer(index);
    TcxValueDefs* valueDefs = ValueDefsByRecordIndex(index);
    for (int i = 0; i < valueDefs->Count(); ++i) {
        TcxValueDef* def = valueDefs->Items(i);
        if (skipInternal && reader.IsInternal(def))
            continue;
        const Variant V = reader.GetValue(def);
        // The reader may have touched the storage: look the buffer up again.
        def->SetDataValue(AllocRecordBuffer(index), V);
        if (def->IsTextStored()) {
            const std::string text = reader.GetDisplayText(def);
            def->SetDisplayText(AllocRecordBuffer(index), text);
        }
    }
}

void TcxDataStorage::ReadRecordFrom(int fromIndex, int toIndex, TcxValueDefReader& reader,
                                    const TcxValueDefSetProc& setProc)
{
    // Goes by the layout of the source record; setProc gets every definition together with both
    // indices and does all the writing itself.
    TcxValueDefs* valueDefs = ValueDefsByRecordIndex(fromIndex);
    for (int i = 0; i < valueDefs->Count(); ++i)
        setProc(valueDefs->Items(i), fromIndex, toIndex, &reader);
}

// Writes a Boolean that is true for a missing buffer, then the ID if in use, then value and text
// of each definition. ReadData takes the same sequence apart, so a change here needs the same
// change there, and both ends need the same definitions in the same order.
void TcxDataStorage::WriteData(int index, TStream& stream)
{
    const std::uint8_t* buffer = RecordBuffers(index);
    WriteBooleanProc(stream, buffer == nullptr);
    if (!buffer)
        return;
    if (index >= 0 && useRecordID_)
        WriteIntegerProc(stream, GetRecordID(index));
    for (TcxValueDef* def : StreamingOrder(ValueDefsByRecordIndex(index))) {
        def->WriteDataValue(buffer, stream);
        def->WriteDisplayText(buffer, stream);
    }
}

void TcxDataStorage::ReadData(int index, TStream& stream)
{
    if (ReadBooleanFunc(stream)) {
        // A record written without a buffer also loses the one it has now, so no old values
        // survive the reading.
        FreeAndNilRecordBuffer(index);
        return;
    }
    std::uint8_t* buffer = AllocRecordBuffer(index);
    if (index >= 0 && useRecordID_)
        SetRecordID(index, ReadIntegerFunc(stream));
    for (TcxValueDef* def : StreamingOrder(ValueDefsByRecordIndex(index))) {
        def->ReadDataValue(buffer, stream);
        def->ReadDisplayText(buffer, stream);
    }
}

void TcxDataStorage::BeginStreaming(const TcxValueDefCompareFunc& compare)
{
    streamingOrder_.clear();
    for (const auto& def : valueDefs_.items_)
        streamingOrder_.push_back(def.get());
    // The sort is stable, so definitions the function calls equal keep their list order and the
    // same definitions always stream alike. Without a function the list order stands.
    if (compare)
        std::stable_sort(streamingOrder_.begin(), streamingOrder_.end(),
                         [&](const TcxValueDef* a, const TcxValueDef* b) { return compare(a, b) < 0; });
    streaming_ = true;
}

void TcxDataStorage::EndStreaming()
{
    streaming_ = false;
    streamingOrder_.clear();
}

std::vector<TcxValueDef*> TcxDataStorage::StreamingOrder(TcxValueDefs* valueDefs) const
{
    if (streaming_ && valueDefs == &valueDefs_) return streamingOrder_;
    std::vector<TcxValueDef*> order;
    for (int i = 0; i < valueDefs->Count(); ++i)
        order.push_back(valueDefs->Items(i));
    return order;
}

// ---- TcxLookupList ----------------------------------------------------------

hostlib::TClass TcxLookupList::StaticClass()
{
    return hostlib::DefineClass<TcxLookupList, TObject>("TcxLookupList");
}

// Needs the items sorted by VarCompare. When the key is missing, index is where it belongs: among
// 10, 20 and 30, the key 25 first passes 20, then stops before 30 and gives 2 with false. Insert
// at that index keeps the list sorted.
bool TcxLookupList::Find(const Variant& key, int& index) const
{
    int low = 0;
    int high = Count() - 1;
    while (low <= high) {
        const int middle = low + (high - low) / 2;
        const int c = VarCompare(items_[static_cast<std::size_t>(middle)].KeyValue, key);
        if (c == 0) {
            index = middle;
            return true;
        }
        if (c < 0)
            low = middle + 1;
        else
            high = middle - 1;
    }
    index = low;
    return false;
}

// Neither order nor duplicates are checked, so the index should come from a Find that returned
// false. An index equal to the count appends.
void TcxLookupList::Insert(int index, const Variant& key, const std::string& text)
{
    if (index < 0 || index > Count())
        IndexError(index);
    items_.insert(items_.begin() + index, TcxLookupListItem{key, text});
}

const TcxLookupListItem& TcxLookupList::Items(int index) const
{
    if (index < 0 || index >= Count())
        IndexError(index);
    return items_[static_cast<std::size_t>(index)];
}
