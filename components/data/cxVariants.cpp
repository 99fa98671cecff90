/*
 * Orders and classifies variants, and moves scalars and variants to and from a binary stream.
 * Integers pass through WriteLE and ReadLE byte by byte, the scalar procedures build on these two,
 * and the tagged variant form builds on the scalar procedures, calling itself for array elements.
 * The write side and the read side have to mirror each other: a tag byte, then the payload that
 * belongs to it. Counts found in a stream are checked against the bytes left before memory is
 * sized by them. Comparison stands apart from the streams: VarCompare holds the ordering rules and
 * the equality functions rest on it.
 */
#include "components/data/cxVariants.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "components/data/cxDataConsts.h"
#include "platform/hostlib/core/exceptions.h"
#include "platform/hostlib/core/extended.h"
#include "platform/hostlib/core/format.h"

using hostlib::TStream;
using hostlib::Variant;

namespace {

// Tags of the variant stream form.
enum : std::uint8_t {
    // These numbers are the stream format itself, so changing one makes data already written
    // unreadable. The gaps, such as 7 or 14, are not accepted by ReadVariant, which raises a read
    // error for them.
    tagNull = 0,
    tagArray = 1,
    tagShortInt = 2,
    tagSmallInt = 3,
    tagInteger = 4,
    tagDouble = 5,
    tagShortString = 6,
    tagFalse = 8,
    tagTrue = 9,
    tagLongString = 12,
    tagEmpty = 13,
    tagSingle = 15,
    tagCurrency = 16,
    tagDate = 17,
    tagOleStr = 18,
};

// Nested arrays deeper than this are taken for a damaged stream rather
// than followed down the call stack.
constexpr int maxArrayNesting = 64;

[[noreturn]] void ReadError()
{
    throw hostlib::EReadError(cxSDataString(cxSDataReadError));
}

[[noreturn]] void WriteError()
{
    throw hostlib::EWriteError(cxSDataString(cxSDataWriteError));
}

// The bytes between the position and the end, the upper limit that CheckedLength sets for a count.
std::int64_t Remaining(TStream& stream)
{
    return stream.Size() - stream.Position();
}

// Little-endian whatever the host's order.
template <class T>
void WriteLE(TStream& stream, T value)
{
    using U = std::make_unsigned_t<T>;
    // The work is done on the unsigned type, so that shifting right brings in zeros and not copies
    // of the sign bit.
    auto bits = static_cast<U>(value);
    std::array<std::uint8_t, sizeof(T)> bytes{};
    for (auto& b : bytes) {
        // Takes the lowest byte first: 0x1234 leaves as 34 12.
        b = static_cast<std::uint8_t>(bits & 0xFF);
        if constexpr (sizeof(T) > 1)
            bits = static_cast<U>(bits >> 8);
    }
    stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

template <class T>
T ReadLE(TStream& stream)
{
    using U = std::make_unsigned_t<T>;
    // Collects the bytes first and assembles them afterwards; if ReadBuffer raises, no half-made
    // value gets out.
    std::array<std::uint8_t, sizeof(T)> bytes{};
    stream.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    U bits = 0;
    // Runs from the last byte to the first, since the last is the most significant: 34 12 gives
    // 0x12, then 0x1234.
    for (std::size_t i = bytes.size(); i-- > 0;) {
        if constexpr (sizeof(T) > 1)
            bits = static_cast<U>(bits << 8);
        bits = static_cast<U>(bits | bytes[i]);
    }
    // Going back to the signed type restores the sign: FF FF read as a 16-bit integer is -1.
    return static_cast<T>(bits);
}

// A byte count read from the stream, checked against what is left of it
// before anything is allocated.
std::int64_t CheckedLength(TStream& stream, std::int64_t count, std::int64_t unitSize)
{
    // The bytes left are divided, not the count multiplied, so no product can overflow. With 7
    // bytes left and a unit of 2, a count of 3 is accepted and 4 is refused.
    if (count < 0 || count > Remaining(stream) / unitSize)
        ReadError();
    return count;
}

std::string ReadBytes(TStream& stream, std::int64_t count)
{
    // The check runs inside the constructor's argument, so a damaged count raises before the
    // string is allocated.
    std::string result(static_cast<std::size_t>(CheckedLength(stream, count, 1)), '\0');
    if (count > 0)
        stream.ReadBuffer(result.data(), count);
    return result;
}

void WriteCompactInteger(TStream& stream, std::int32_t value)
{
    // Picks the narrowest of three widths: 200 is above 127 and goes out as tag 3 followed by C8
    // 00. The array count uses this form too, tag included.
    if (value >= -128 && value <= 127) {
        WriteLE<std::uint8_t>(stream, tagShortInt);
        WriteLE<std::int8_t>(stream, static_cast<std::int8_t>(value));
    } else if (value >= -32768 && value <= 32767) {
        WriteLE<std::uint8_t>(stream, tagSmallInt);
        WriteLE<std::int16_t>(stream, static_cast<std::int16_t>(value));
    } else {
        WriteLE<std::uint8_t>(stream, tagInteger);
        WriteLE<std::int32_t>(stream, value);
    }
}

std::int32_t ReadCompactInteger(TStream& stream)
{
    // Takes a value in whichever of the three widths it was written, not just the narrowest one; a
    // tag of another kind where a count is expected is a read error.
    switch (ReadLE<std::uint8_t>(stream)) {
    case tagShortInt: return ReadLE<std::int8_t>(stream);
    case tagSmallInt: return ReadLE<std::int16_t>(stream);
    case tagInteger: return ReadLE<std::int32_t>(stream);
    default: ReadError();
    }
}

void WriteTaggedString(TStream& stream, const std::string& s)
{
    // One length byte holds at most 255. A text of 300 bytes therefore takes the long form: the
    // tag, a four-byte count, then the bytes.
    if (s.size() <= 255) {
        WriteLE<std::uint8_t>(stream, tagShortString);
        WriteLE<std::uint8_t>(stream, static_cast<std::uint8_t>(s.size()));
        if (!s.empty())
            stream.WriteBuffer(s.data(), static_cast<std::int64_t>(s.size()));
    } else {
        WriteLE<std::uint8_t>(stream, tagLongString);
        WriteStringProc(stream, s);
    }
}

void WriteVariant(TStream& stream, const Variant& value)
{
    if (value.IsArray()) {
        // Arrays are dealt with before the switch, which looks only at the masked type. Checking
        // the dimensions before the tag is written keeps a refused array out of the stream.
        if (hostlib::VarArrayDimCount(value) != 1)
            WriteError();
        const int low = value.ArrayLowBound();
        const int high = value.ArrayHighBound();
        WriteLE<std::uint8_t>(stream, tagArray);
        // Only the count is stored, not the low bound: an array indexed 1 to 3 is written as a
        // count of 3, and ReadVariant rebuilds it through ArrayOf.
        WriteCompactInteger(stream, high - low + 1);
        for (int i = low; i <= high; ++i)
            WriteVariant(stream, value[i]);
        return;
    }
    switch (value.VarType() & hostlib::varTypeMask) {
    case hostlib::varEmpty: WriteLE<std::uint8_t>(stream, tagEmpty); return;
    case hostlib::varNull: WriteLE<std::uint8_t>(stream, tagNull); return;
    case hostlib::varSmallint:
    case hostlib::varInteger:
    case hostlib::varShortInt:
    // The width written depends on the value and not on the variant's own type, so an Integer
    // holding 5 is read back from a single byte.
    case hostlib::varByte: WriteCompactInteger(stream, value.AsInteger()); return;
    case hostlib::varSingle:
        WriteLE<std::uint8_t>(stream, tagSingle);
        WriteSingleProc(stream, static_cast<float>(value.AsDouble()));
        return;
    case hostlib::varDouble:
        WriteLE<std::uint8_t>(stream, tagDouble);
        WriteFloatProc(stream, value.AsDouble());
        return;
    case hostlib::varCurrency:
        WriteLE<std::uint8_t>(stream, tagCurrency);
        WriteCurrencyProc(stream, value.AsCurrency());
        return;
    case hostlib::varDate:
        WriteLE<std::uint8_t>(stream, tagDate);
        WriteDateTimeProc(stream, value.AsDate());
        return;
    case hostlib::varOleStr:
        WriteLE<std::uint8_t>(stream, tagOleStr);
        WriteWideStringProc(stream, hostlib::Utf8ToUtf16(value.AsString()));
        return;
    // The tag carries the value, so no payload follows.
    case hostlib::varBoolean: WriteLE<std::uint8_t>(stream, value.AsBoolean() ? tagTrue : tagFalse); return;
    case hostlib::varString: WriteTaggedString(stream, value.AsString()); return;
    default: break;
    }
    // Every other type travels as its text.
    std::string text;
    // The text is made before its tag is written, so a failed conversion leaves no stray tag for
    // this value, and the caller sees the same write error as for other refusals.
    try {
        text = value.AsString();
    } catch (const std::exception&) {
        WriteError();
    }
    WriteTaggedString(stream, text);
}

void ReadVariant(TStream& stream, Variant& value, int depth)
{
    const std::uint8_t tag = ReadLE<std::uint8_t>(stream);
    switch (tag) {
    case tagNull: value = Variant::Null(); return;
    case tagArray: {
        // The outermost array is read at depth 0, so 64 levels are accepted and the 65th raises.
        if (depth >= maxArrayNesting)
            ReadError();
        // Every element takes at least its tag byte.
        const std::int32_t count = static_cast<std::int32_t>(CheckedLength(stream, ReadCompactInteger(stream), 1));
        // The count was read before CheckedLength looked at the remaining bytes, so it is measured
        // against the room left for the elements alone.
        std::vector<Variant> items(static_cast<std::size_t>(count));
        // The array is put in place first and its elements are then read straight into it, by
        // index from 0. If one of them raises, value is left partly filled.
        value = Variant::ArrayOf(items);
        for (std::int32_t i = 0; i < count; ++i)
            ReadVariant(stream, value[i], depth + 1);
        return;
    }
    case tagShortInt: value = Variant(ReadLE<std::int8_t>(stream)); return;
    case tagSmallInt: value = Variant(ReadLE<std::int16_t>(stream)); return;
    case tagInteger: value = Variant(ReadLE<std::int32_t>(stream)); return;
    case tagDouble: value = Variant(ReadFloatFunc(stream)); return;
    // The length byte cannot be negative, but it may still promise more than the stream holds;
    // ReadBytes checks that.
    case tagShortString: value = Variant(ReadBytes(stream, ReadLE<std::uint8_t>(stream))); return;
    case tagFalse: value = Variant(false); return;
    case tagTrue: value = Variant(true); return;
    case tagLongString: value = Variant(ReadStringFunc(stream)); return;
    case tagEmpty: value = Variant(); return;
    case tagSingle: value = Variant(ReadSingleFunc(stream)); return;
    case tagCurrency: value = Variant(ReadCurrencyFunc(stream)); return;
    case tagDate: value = Variant::FromDate(ReadDateTimeFunc(stream)); return;
    case tagOleStr: value = Variant::FromOleStr(hostlib::Utf16ToUtf8(ReadWideStringFunc(stream))); return;
    default: ReadError();
    }
}

bool IsNaN(const Variant& V)
{
    // Only the floating types are converted, so a text or a Boolean never goes through AsDouble
    // here. VarCompare calls this after arrays and Nulls have been dealt with.
    switch (V.VarType()) {
    case hostlib::varSingle:
    case hostlib::varDouble:
    case hostlib::varDate: return std::isnan(V.AsDouble());
    default: return false;
    }
}

} // namespace

// ---- Comparison and classification ----------------------------------------

int VarCompare(const Variant& A, const Variant& B)
{
    // The recursive calls catch their own conversion errors, so an element pair that cannot be
    // compared simply counts as less and decides the order of the arrays.
    try {
        const bool arrayA = A.IsArray();
        const bool arrayB = B.IsArray();
        if (arrayA && arrayB) {
            // The bounds are widened to 64 bits so that their difference cannot overflow, and the
            // result is clamped to the range of int. With low bound 0, arrays of 2 and 4 elements
            // give 1 - 3 = -2, whatever they contain.
            const std::int64_t highA = A.ArrayHighBound();
            const std::int64_t highB = B.ArrayHighBound();
            if (highA != highB) {
                const std::int64_t diff = highA - highB;
                return diff < std::numeric_limits<int>::min()   ? std::numeric_limits<int>::min()
                       : diff > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                                : static_cast<int>(diff);
            }
            // Index by index from the lower of the two low bounds (0 for the
            // arrays made here); an index only one array has puts the other
            // first, as Null would, so that every array equals itself.
            const int lowA = A.ArrayLowBound();
            const int lowB = B.ArrayLowBound();
            for (int i = std::min(lowA, lowB); i <= highA; ++i) {
                const bool inA = i >= lowA;
                const bool inB = i >= lowB;
                if (inA != inB)
                    return inA ? 1 : -1;
                if (!inA)
                    continue;
                const int r = VarCompare(A[i], B[i]);
                if (r != 0)
                    return r;
            }
            // Also reached by two empty arrays with the same high bound, for which the loop does
            // not run.
            return 0;
        }
        // An array comes after a value that is no array, Null included, because this is decided
        // before the Null test.
        if (arrayA)
            return 1;
        if (arrayB)
            return -1;
        if (A.IsNull() || B.IsNull())
            return A.IsNull() == B.IsNull() ? 0 : (A.IsNull() ? -1 : 1);
        // NaN is neither less nor greater than anything: it orders after
        // Null and before every other value, as the value types keep it.
        const bool nanA = IsNaN(A);
        const bool nanB = IsNaN(B);
        // Two NaNs count as equal here. Without this step neither == nor < would hold and the
        // value would be reported as greater from both sides.
        if (nanA || nanB)
            return nanA == nanB ? 0 : (nanA ? -1 : 1);
        if (A == B)
            return 0;
        return A < B ? -1 : 1;
    } catch (const hostlib::EVariantError&) {
        return -1;
    }
}

bool VarEquals(const Variant& A, const Variant& B)
{
    // Takes over the comparison's special cases: Null equals Null, NaN equals NaN, and a failed
    // conversion gives -1, hence not equal.
    return VarCompare(A, B) == 0;
}

bool VarEqualsExact(const Variant& A, const Variant& B)
{
    const bool eitherNull = A.IsNull() || B.IsNull();
    const bool eitherBoolean = A.VarType() == hostlib::varBoolean || B.VarType() == hostlib::varBoolean;
    // A Null operand stays with VarEquals even against a Boolean, so Null matches nothing but Null
    // and its string form is never asked for.
    if (eitherNull || !eitherBoolean)
        return VarEquals(A, B);
    try {
        return A.AsString() == B.AsString();
    } catch (const hostlib::EVariantError&) {
        return false;
    }
}

bool VarIsDate(const Variant& V)
{
    // The mask keeps just the base type, so an array of dates has to be ruled out separately.
    return (V.VarType() & hostlib::varTypeMask) == hostlib::varDate && !V.IsArray();
}

bool VarIsNumericEx(const Variant& V)
{
    return hostlib::VarIsNumeric(V);
}

bool VarIsSoftNull(const Variant& V)
{
    // AsString is asked only of values that are strings already, so a number is not converted
    // merely to be found non-empty.
    return V.IsNull() || (hostlib::VarIsStr(V) && V.AsString().empty());
}

void VarBetweenArrayCreate(Variant& R, const Variant& V1, const Variant& V2)
{
    // The pair keeps the order given: element 0 is the lower bound and element 1 the upper one for
    // a test that reads them by index.
    R = Variant::ArrayOf({V1, V2});
}

void VarListArrayCreate(Variant& R, const Variant& V)
{
    R = Variant::ArrayOf({V});
}

void VarListArrayAddValue(Variant& R, const Variant& V)
{
    std::vector<Variant> items;
    // The elements are taken out, extended and put into a new array, so each added value costs
    // time in proportion to the list. R is assigned last and stays as it was until then.
    if (R.IsArray())
        items = R.ArrayItems();
    items.push_back(V);
    R = Variant::ArrayOf(items);
}

// ---- Scalar procedures ------------------------------------------------------

void ReadBooleanProc(TStream& stream, bool& value) { value = ReadLE<std::uint8_t>(stream) != 0; }
// Any byte but 0 reads as true, while the writer produces only 0 and 1.
bool ReadBooleanFunc(TStream& stream) { return ReadLE<std::uint8_t>(stream) != 0; }
void WriteBooleanProc(TStream& stream, bool value) { WriteLE<std::uint8_t>(stream, value ? 1 : 0); }

void ReadCharProc(TStream& stream, char& value) { value = ReadCharFunc(stream); }
// Goes through an unsigned byte, so the bits survive whether char is signed or not.
char ReadCharFunc(TStream& stream) { return static_cast<char>(ReadLE<std::uint8_t>(stream)); }
void WriteCharProc(TStream& stream, char value) { WriteLE<std::uint8_t>(stream, static_cast<std::uint8_t>(value)); }

void ReadByteProc(TStream& stream, std::uint8_t& value) { value = ReadLE<std::uint8_t>(stream); }
std::uint8_t ReadByteFunc(TStream& stream) { return ReadLE<std::uint8_t>(stream); }
void WriteByteProc(TStream& stream, std::uint8_t value) { WriteLE(stream, value); }

void ReadShortIntProc(TStream& stream, std::int8_t& value) { value = ReadLE<std::int8_t>(stream); }
std::int8_t ReadShortIntFunc(TStream& stream) { return ReadLE<std::int8_t>(stream); }
void WriteShortIntProc(TStream& stream, std::int8_t value) { WriteLE(stream, value); }

void ReadSmallIntProc(TStream& stream, std::int16_t& value) { value = ReadLE<std::int16_t>(stream); }
std::int16_t ReadSmallIntFunc(TStream& stream) { return ReadLE<std::int16_t>(stream); }
void WriteSmallIntProc(TStream& stream, std::int16_t value) { WriteLE(stream, value); }

void ReadWordProc(TStream& stream, std::uint16_t& value) { value = ReadLE<std::uint16_t>(stream); }
std::uint16_t ReadWordFunc(TStream& stream) { return ReadLE<std::uint16_t>(stream); }
void WriteWordProc(TStream& stream, std::uint16_t value) { WriteLE(stream, value); }

void ReadIntegerProc(TStream& stream, std::int32_t& value) { value = ReadLE<std::int32_t>(stream); }
std::int32_t ReadIntegerFunc(TStream& stream) { return ReadLE<std::int32_t>(stream); }
void WriteIntegerProc(TStream& stream, std::int32_t value) { WriteLE(stream, value); }

void ReadCardinalProc(TStream& stream, std::uint32_t& value) { value = ReadLE<std::uint32_t>(stream); }
std::uint32_t ReadCardinalFunc(TStream& stream) { return ReadLE<std::uint32_t>(stream); }
void WriteCardinalProc(TStream& stream, std::uint32_t value) { WriteLE(stream, value); }

void ReadLargeIntProc(TStream& stream, std::int64_t& value) { value = ReadLE<std::int64_t>(stream); }
std::int64_t ReadLargeIntFunc(TStream& stream) { return ReadLE<std::int64_t>(stream); }
void WriteLargeIntProc(TStream& stream, std::int64_t value) { WriteLE(stream, value); }

void ReadSingleProc(TStream& stream, float& value) { value = ReadSingleFunc(stream); }
float ReadSingleFunc(TStream& stream) { return std::bit_cast<float>(ReadLE<std::uint32_t>(stream)); }
void WriteSingleProc(TStream& stream, float value) { WriteLE(stream, std::bit_cast<std::uint32_t>(value)); }

void ReadFloatProc(TStream& stream, double& value) { value = ReadFloatFunc(stream); }
double ReadFloatFunc(TStream& stream)
{
    hostlib::ExtendedBytes bytes{};
    stream.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    return hostlib::DecodeExtended(bytes);
}
void WriteFloatProc(TStream& stream, double value)
{
    // The encoded bytes are written as they come, not through WriteLE, and ReadFloatFunc hands
    // them to the decoder in the same order.
    const hostlib::ExtendedBytes bytes = hostlib::EncodeExtended(value);
    stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

void ReadCurrencyProc(TStream& stream, hostlib::Currency& value) { value = ReadCurrencyFunc(stream); }
hostlib::Currency ReadCurrencyFunc(TStream& stream)
{
    // The scaled integer is stored, so a currency value makes the trip without rounding.
    return hostlib::Currency::FromScaled(ReadLE<std::int64_t>(stream));
}
void WriteCurrencyProc(TStream& stream, hostlib::Currency value) { WriteLE(stream, value.Scaled()); }

void ReadDateTimeProc(TStream& stream, hostlib::TDateTime& value) { value = ReadDateTimeFunc(stream); }
// Eight bytes holding the double's own bits, unlike the extended form of ReadFloatFunc; the two
// cannot be read in place of each other.
hostlib::TDateTime ReadDateTimeFunc(TStream& stream) { return std::bit_cast<double>(ReadLE<std::uint64_t>(stream)); }
void WriteDateTimeProc(TStream& stream, hostlib::TDateTime value) { WriteLE(stream, std::bit_cast<std::uint64_t>(value)); }

void ReadStringProc(TStream& stream, std::string& value) { value = ReadStringFunc(stream); }
std::string ReadStringFunc(TStream& stream) { return ReadBytes(stream, ReadLE<std::int32_t>(stream)); }
void WriteStringProc(TStream& stream, const std::string& value)
{
    // The count is stored as a signed 32-bit integer, so a longer string is refused before any of
    // its count or bytes are written.
    if (value.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        WriteError();
    WriteLE(stream, static_cast<std::int32_t>(value.size()));
    if (!value.empty())
        stream.WriteBuffer(value.data(), static_cast<std::int64_t>(value.size()));
}

void ReadWideStringProc(TStream& stream, std::u16string& value) { value = ReadWideStringFunc(stream); }
std::u16string ReadWideStringFunc(TStream& stream)
{
    // The count is in code units of two bytes, so 6 bytes left allow at most 3.
    const std::int64_t count = CheckedLength(stream, ReadLE<std::int32_t>(stream), 2);
    std::u16string result(static_cast<std::size_t>(count), u'\0');
    // Read unit by unit, not as one block, so that the host's byte order does not matter.
    for (auto& unit : result)
        unit = static_cast<char16_t>(ReadLE<std::uint16_t>(stream));
    return result;
}
void WriteWideStringProc(TStream& stream, const std::u16string& value)
{
    if (value.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        WriteError();
    WriteLE(stream, static_cast<std::int32_t>(value.size()));
    for (const char16_t unit : value)
        WriteLE(stream, static_cast<std::uint16_t>(unit));
}

void ReadVariantProc(TStream& stream, Variant& value) { ReadVariant(stream, value, 0); }
Variant ReadVariantFunc(TStream& stream)
{
    // A read that raises leaves the caller without a result, where ReadVariantProc may leave its
    // argument partly filled.
    Variant value;
    ReadVariant(stream, value, 0);
    return value;
}
void WriteVariantProc(TStream& stream, const Variant& value) { WriteVariant(stream, value); }

// ---- Filers -----------------------------------------------------------------

hostlib::TClass TcxFiler::StaticClass()
{
    // The second template argument repeats the C++ base class, so a change of base has to be made
    // in both places.
    return hostlib::DefineClass<TcxFiler, hostlib::TObject>("TcxFiler");
}

hostlib::TClass TcxReader::StaticClass()
{
    return hostlib::DefineClass<TcxReader, TcxFiler>("TcxReader");
}

hostlib::TClass TcxWriter::StaticClass()
{
    return hostlib::DefineClass<TcxWriter, TcxFiler>("TcxWriter");
}
