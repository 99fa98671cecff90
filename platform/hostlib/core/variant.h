#pragma once
// The run-time library's Variant: a value tagged with its OLE type code.
//
// Rules (shared by every component that compares or converts variants):
// - string against string compares case-sensitively by bytes;
// - numbers compare exactly as integers, as doubles once a Single, Double or
//   Date is involved, Currency against an integer as scaled 64-bit values;
// - a string against a number, Boolean or date is converted to the other
//   type with the locale; failure raises EVariantTypeCastError;
// - True converts to -1 and False < True; Empty converts to 0, '' and False;
// - conversion to an integer rounds half to even and raises
//   EVariantOverflowError when the value does not fit;
// - text of a double has 15 significant digits ("1.5", "1E20"), of a
//   Currency up to 4 decimals without trailing zeros, of a Boolean
//   "True"/"False"; Null converts to no type (VarToStr gives '').
// Strings are 8-bit (UTF-8) byte strings; an OleStr holds the same UTF-8
// text and is converted to UTF-16 only where a stream format asks for it.

#include <cstdint>
#include <cstring>
#include <new>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hostlib/core/currency.h"
#include "platform/hostlib/core/datetime.h"

namespace hostlib {

using TVarType = std::uint16_t;

inline constexpr TVarType varEmpty = 0x0000;
inline constexpr TVarType varNull = 0x0001;
inline constexpr TVarType varSmallint = 0x0002;
inline constexpr TVarType varInteger = 0x0003;
inline constexpr TVarType varSingle = 0x0004;
inline constexpr TVarType varDouble = 0x0005;
inline constexpr TVarType varCurrency = 0x0006;
inline constexpr TVarType varDate = 0x0007;
inline constexpr TVarType varOleStr = 0x0008;
inline constexpr TVarType varDispatch = 0x0009;
inline constexpr TVarType varError = 0x000A;
inline constexpr TVarType varBoolean = 0x000B;
inline constexpr TVarType varVariant = 0x000C;
inline constexpr TVarType varUnknown = 0x000D;
inline constexpr TVarType varShortInt = 0x0010;
inline constexpr TVarType varByte = 0x0011;
inline constexpr TVarType varWord = 0x0012;
inline constexpr TVarType varLongWord = 0x0013;
inline constexpr TVarType varInt64 = 0x0014;
inline constexpr TVarType varUInt64 = 0x0015;
inline constexpr TVarType varString = 0x0100;
inline constexpr TVarType varTypeMask = 0x0FFF;
inline constexpr TVarType varArray = 0x2000;
inline constexpr TVarType varByRef = 0x4000;

enum TVariantRelationship { vrEqual, vrLessThan, vrGreaterThan, vrNotEqual };

class Variant {
public:
    Variant() : int_(0) {}
    Variant(bool v) : type_(varBoolean), int_(v ? 1 : 0) {}
    Variant(std::int8_t v) : type_(varShortInt), int_(v) {}
    Variant(std::uint8_t v) : type_(varByte), int_(v) {}
    Variant(std::int16_t v) : type_(varSmallint), int_(v) {}
    Variant(std::uint16_t v) : type_(varWord), int_(v) {}
    Variant(std::int32_t v) : type_(varInteger), int_(v) {}
    Variant(std::uint32_t v) : type_(varLongWord), int_(v) {}
    Variant(long v) : type_(varInt64), int_(v) {}
    Variant(long long v) : type_(varInt64), int_(v) {}
    Variant(unsigned long v) : type_(varUInt64), int_(static_cast<std::int64_t>(v)) {}
    Variant(unsigned long long v) : type_(varUInt64), int_(static_cast<std::int64_t>(v)) {}
    Variant(float v) : type_(varSingle), float_(v) {}
    Variant(double v) : type_(varDouble), float_(v) {}
    Variant(Currency v) : type_(varCurrency), int_(v.Scaled()) {}
    Variant(const char* v) : type_(varString), holds_(Holds::Text), string_(v ? v : "") {}
    Variant(std::string_view v) : type_(varString), holds_(Holds::Text), string_(v) {}
    Variant(std::string v) : type_(varString), holds_(Holds::Text), string_(std::move(v)) {}
    Variant(char v) = delete;  // ambiguous: a character or a small number

    static Variant Null()
    {
        Variant v;
        v.type_ = varNull;
        return v;
    }
    static Variant FromDate(TDateTime v);
    static Variant FromOleStr(std::string utf8);
    // A one-dimensional array of elements of the given type (varVariant for
    // mixed), every element Empty (or the type's zero).
    static Variant CreateArray(int lowBound, int highBound, TVarType elementType = varVariant);
    static Variant ArrayOf(const std::vector<Variant>& items);  // bounds 0 .. n-1

    // Values are copied and moved on every cell read and field write, so
    // the common cases cost no call: a number is its type and eight bytes,
    // and only a text or an array has anything more to copy or free.
    Variant(const Variant& other) : type_(other.type_), holds_(other.holds_)
    {
        if (holds_ == Holds::Bits) CopyBits(other);
        else if (holds_ == Holds::Text) CopyTextFrom(other);
        else array_ = CopyArray(*other.array_);
    }
    Variant& operator=(const Variant& other)
    {
        if (holds_ == Holds::Array || other.holds_ == Holds::Array) return AssignWhole(other);
        if (other.holds_ == Holds::Text) {
            // The text is the one part whose copy can fail: it goes first,
            // and a number's bits stay as they were until it has succeeded.
            AssignText(other);
        } else {
            if (holds_ == Holds::Text) string_.~basic_string();
            CopyBits(other);
        }
        type_ = other.type_;
        holds_ = other.holds_;
        return *this;
    }
    // A moved-from text is empty; a moved-from array is Empty.
    Variant(Variant&& other) noexcept : type_(other.type_), holds_(other.holds_) { TakeFrom(other, holds_); }
    Variant& operator=(Variant&& other) noexcept
    {
        if (this == &other) return *this;
        if (holds_ == Holds::Array) {
            // other may be an element of the array about to be freed.
            Variant taken(std::move(other));
            Release();
            type_ = taken.type_;
            holds_ = taken.holds_;
            TakeFrom(taken, holds_);
            return *this;
        }
        const TVarType type = other.type_;
        const Holds holds = other.holds_;
        if (holds_ == Holds::Text && holds == Holds::Text) {
            MoveText(other);
        } else {
            if (holds_ == Holds::Text) string_.~basic_string();
            holds_ = holds;
            TakeFrom(other, holds);
        }
        type_ = type;
        return *this;
    }
    ~Variant() { Release(); }

    TVarType VarType() const { return type_; }
    bool IsEmpty() const { return type_ == varEmpty; }
    bool IsNull() const { return type_ == varNull; }
    bool IsArray() const { return (type_ & varArray) != 0; }

    // Conversions (see the rules above). Null and arrays raise
    // EVariantTypeCastError.
    bool AsBoolean() const;
    // An Integer is itself: cell writes pass here for every value, so it
    // costs no call.
    std::int32_t AsInteger() const { return type_ == varInteger ? static_cast<std::int32_t>(int_) : ConvertToInteger(); }
    std::int64_t AsInt64() const;
    double AsDouble() const;
    Currency AsCurrency() const;
    TDateTime AsDate() const;
    std::string AsString() const&;
    // A temporary gives its string away instead of copying it.
    std::string AsString() &&;
    // The text of a String or OleStr, read in place (what AsString would
    // copy); nullptr for every other type.
    const std::string* StringValue() const { return type_ == varString || type_ == varOleStr ? &string_ : nullptr; }
    // The value converted to another type code (Null and Empty stay as
    // they are when converted to themselves).
    Variant AsType(TVarType type) const;

    // Arrays.
    int ArrayLowBound() const;
    int ArrayHighBound() const;
    const Variant& operator[](int index) const;
    Variant& operator[](int index);
    // Raw element storage of an array (low bound first).
    const std::vector<Variant>& ArrayItems() const;

    // Comparisons with the rules above. Null equals Null and is less than
    // any other value; arrays are not comparable (EVariantInvalidOpError).
    // Two signed integers (or unsigned ones narrower than 64 bits) compare
    // in place, as the rules compare them; everything else by the rules.
    friend bool operator==(const Variant& a, const Variant& b)
    {
        return a.IsPlainInteger() && b.IsPlainInteger() ? a.int_ == b.int_ : Equal(a, b);
    }
    friend bool operator<(const Variant& a, const Variant& b)
    {
        return a.IsPlainInteger() && b.IsPlainInteger() ? a.int_ < b.int_ : Less(a, b);
    }
    friend bool operator>(const Variant& a, const Variant& b) { return b < a; }
    friend bool operator<=(const Variant& a, const Variant& b) { return !(b < a); }
    friend bool operator>=(const Variant& a, const Variant& b) { return !(a < b); }

    // Arithmetic: Null propagates; strings concatenate with '+'; numbers
    // promote as in comparisons. Raise EVariantInvalidOpError / EVariantTypeCastError.
    friend Variant operator+(const Variant& a, const Variant& b);
    friend Variant operator-(const Variant& a, const Variant& b);
    friend Variant operator*(const Variant& a, const Variant& b);
    friend Variant operator/(const Variant& a, const Variant& b);
    Variant operator-() const;

private:
    // Which member of the union below is in use (see there).
    enum class Holds : std::uint8_t { Bits, Text, Array };
    struct ArrayData {
        int lowBound = 0;
        TVarType elementType = varVariant;
        std::vector<Variant> items;
    };

    std::int32_t ConvertToInteger() const;
    static ArrayData* CopyArray(const ArrayData& array);
    static void FreeArray(ArrayData* array) noexcept;
    Variant& AssignWhole(const Variant& other);
    static bool Equal(const Variant& a, const Variant& b);
    static bool Less(const Variant& a, const Variant& b);

    bool HoldsText() const { return holds_ == Holds::Text; }
    // An integer whose int_ holds its exact value as a signed number.
    bool IsPlainInteger() const
    {
        constexpr std::uint32_t plain = 1u << varSmallint | 1u << varInteger | 1u << varShortInt | 1u << varByte |
                                        1u << varWord | 1u << varLongWord | 1u << varInt64;
        return type_ < 32 && ((plain >> type_) & 1u) != 0;
    }
    // The eight bytes of a number (or of an array's pointer), whichever it is.
    void CopyBits(const Variant& other) { std::memcpy(static_cast<void*>(&int_), static_cast<const void*>(&other.int_), sizeof int_); }
    // The text paths live out of line: they call into the string library
    // anyway, and the compiler cannot see that a number never takes them.
    void CopyTextFrom(const Variant& other);
    void AssignText(const Variant& other);
    void MoveText(Variant& other) noexcept;
    void MoveTextFrom(Variant& other) noexcept;
    // Takes other's payload (what holds says it is) into this, whose payload
    // is free; an array leaves other Empty.
    void TakeFrom(Variant& other, Holds holds) noexcept
    {
        if (holds == Holds::Text) {
            MoveTextFrom(other);
            return;
        }
        CopyBits(other);
        if (holds == Holds::Array) {
            other.type_ = varEmpty;
            other.holds_ = Holds::Bits;
            other.int_ = 0;
        }
    }
    void Release() noexcept
    {
        if (holds_ == Holds::Text) string_.~basic_string();
        else if (holds_ == Holds::Array) FreeArray(array_);
    }

    // Which member of the union is in use: string_ for String and OleStr,
    // array_ for arrays, and for every other type float_ (Single, Double,
    // Date) or int_ (integers, Boolean 0/1, Currency scaled).
    TVarType type_ = varEmpty;
    Holds holds_ = Holds::Bits;
    union {
        std::int64_t int_;
        double float_;
        std::string string_;
        ArrayData* array_;  // owned
    };

    friend class VariantAccess;
};

// Helpers with the run-time library's names.
inline TVarType VarType(const Variant& v) { return v.VarType(); }
inline bool VarIsNull(const Variant& v) { return v.IsNull(); }
inline bool VarIsEmpty(const Variant& v) { return v.IsEmpty(); }
inline bool VarIsClear(const Variant& v) { return v.IsEmpty(); }
bool VarIsArray(const Variant& v);
bool VarIsStr(const Variant& v);
bool VarIsNumeric(const Variant& v);  // integers, floats, Currency (not Boolean, not Date)
bool VarIsOrdinal(const Variant& v);  // integers and Boolean
bool VarIsFloat(const Variant& v);    // Single, Double, Currency
bool VarIsType(const Variant& v, TVarType type);
// '' for Null and Empty.
std::string VarToStr(const Variant& v);
std::string VarToStrDef(const Variant& v, const std::string& def);
TDateTime VarToDateTime(const Variant& v);
Variant VarAsType(const Variant& v, TVarType type);
// Relationship per the comparison rules; Null against non-Null is vrNotEqual
// like the run-time library's VarCompareValue.
TVariantRelationship VarCompareValue(const Variant& a, const Variant& b);
bool VarSameValue(const Variant& a, const Variant& b);
inline Variant Null() { return Variant::Null(); }
inline Variant Unassigned() { return Variant(); }
Variant VarArrayCreate(int lowBound, int highBound, TVarType elementType);
Variant VarArrayOf(const std::vector<Variant>& items);
int VarArrayDimCount(const Variant& v);
int VarArrayLowBound(const Variant& v, int dim);
int VarArrayHighBound(const Variant& v, int dim);
// "Integer", "String", "Null", ... as error messages show them.
std::string VarTypeAsText(TVarType type);

}  // namespace hostlib
