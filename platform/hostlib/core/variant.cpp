/*
 * Converts, compares and computes with variants by first sorting their type codes into a few
 * categories. The public methods turn away Null and arrays and then call the static conversions of
 * VariantAccess, which read the payload that the type code names. Comparison and arithmetic pick a
 * common domain for two operands (text, Boolean, double, scaled currency or exact integer),
 * convert both to it and work there. Integers pass through 128 bits, so that range checks come
 * after the calculation and before the narrowing. The Var helpers at the end are thin wrappers
 * over the class.
 */
#include "platform/hostlib/core/variant.h"

#include <cmath>
#include <limits>

#include "platform/hostlib/core/exceptions.h"
#include "platform/hostlib/core/format.h"

namespace hostlib {

namespace {

// The groups of type codes that share a payload and a conversion rule. Codes without a rule here,
// varVariant and varDispatch among them, fall into Other.
enum class Cat { Empty, Null, Int, Bool, Float, Date, Money, Str, Array, Other };

Cat CategoryOf(TVarType t)
{
    // The array flag is tested before the mask drops it. An Integer array, 0x2003, would otherwise
    // count as Int and its pointer would be read as a number.
    if (t & varArray) return Cat::Array;
    switch (t & varTypeMask) {
    case varEmpty: return Cat::Empty;
    case varNull: return Cat::Null;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varUInt64: return Cat::Int;
    case varBoolean: return Cat::Bool;
    case varSingle:
    case varDouble: return Cat::Float;
    case varDate: return Cat::Date;
    case varCurrency: return Cat::Money;
    case varOleStr:
    case varString: return Cat::Str;
    default: return Cat::Other;
    }
}

// Being noreturn, this and the two raisers below can end a switch branch in a function that must
// return a value.
[[noreturn]] void CastError(TVarType from, TVarType to)
{
    throw EVariantTypeCastError(Format(messages::SVarTypeCouldNotConvert, VarTypeAsText(from), VarTypeAsText(to)));
}

[[noreturn]] void OverflowError(TVarType from, TVarType to)
{
    throw EVariantOverflowError(Format(messages::SVarTypeConvertOverflow, VarTypeAsText(from), VarTypeAsText(to)));
}

[[noreturn]] void InvalidOp()
{
    throw EVariantInvalidOpError(messages::SVarInvalidOp);
}

// An integer of any width, held exactly.
using Wide = __int128;

// Expects a bare type code without flags. For a code that is not an integer type it returns false
// and leaves lo and hi as they were.
bool RangeOf(TVarType t, Wide& lo, Wide& hi)
{
    switch (t) {
    case varShortInt: lo = -128; hi = 127; return true;
    case varByte: lo = 0; hi = 255; return true;
    case varSmallint: lo = -32768; hi = 32767; return true;
    case varWord: lo = 0; hi = 65535; return true;
    case varInteger: lo = std::numeric_limits<std::int32_t>::min(); hi = std::numeric_limits<std::int32_t>::max(); return true;
    case varLongWord: lo = 0; hi = std::numeric_limits<std::uint32_t>::max(); return true;
    case varInt64: lo = std::numeric_limits<std::int64_t>::min(); hi = std::numeric_limits<std::int64_t>::max(); return true;
    case varUInt64: lo = 0; hi = static_cast<Wide>(std::numeric_limits<std::uint64_t>::max()); return true;
    default: return false;
    }
}

}  // namespace

// Reaches the private members for the free helpers below.
class VariantAccess {
public:
    // Drops the by-reference flag but keeps varArray, so CategoryOf still recognises arrays.
    static TVarType Type(const Variant& v) { return static_cast<TVarType>(v.type_ & ~varByRef); }
    static std::int64_t Int(const Variant& v) { return v.int_; }
    static double Float(const Variant& v) { return v.float_; }
    static const std::string& Str(const Variant& v) { return v.string_; }

    // A UInt64 is stored as the same 64 bits in the signed int_, so it has to be read back as
    // unsigned: stored bits of -1 mean 18446744073709551615. The other integer types hold their
    // value directly.
    static Wide WideInt(const Variant& v)
    {
        if ((v.type_ & varTypeMask) == varUInt64) return static_cast<Wide>(static_cast<std::uint64_t>(v.int_));
        return v.int_;
    }

    // The value as an exact integer in the given target's terms; raises.
    static Wide ToWide(const Variant& v, TVarType target)
    {
        const TVarType t = Type(v);
        switch (CategoryOf(t)) {
        case Cat::Empty: return 0;
        case Cat::Int: return WideInt(v);
        case Cat::Bool: return v.int_ ? -1 : 0;
        case Cat::Money: return RoundScaled(v.int_);
        case Cat::Float:
        case Cat::Date: return FloatToWide(v.float_, t, target);
        case Cat::Str: {
            std::int64_t i = 0;
            // The integer parse goes first because a double holds just 53 bits exactly:
            // 9007199254740993 would come back as 9007199254740992. Text that is no integer is
            // read as a double and rounded.
            if (TryStrToInt64(v.string_, i)) return i;
            double d = 0;
            if (TryStrToFloat(v.string_, d)) return FloatToWide(d, t, target);
            CastError(t, target);
        }
        default: CastError(t, target);
        }
    }

    static std::int64_t RoundScaled(std::int64_t scaled)
    {
        // Ten-thousandths to a whole number, ties to even, exactly.
        std::int64_t q = scaled / Currency::Scale;
        std::int64_t r = scaled % Currency::Scale;
        // Division truncates toward zero, so a negative remainder is moved up to turn it into
        // floor division. For -25000 the pair -2 and -5000 becomes -3 and 5000, and the tie test
        // below then works alike for both signs.
        if (r < 0) {
            r += Currency::Scale;
            --q;
        }
        // On an exact half, only an odd quotient moves up: 15000 gives 2, 25000 stays 2, and
        // -25000 goes from -3 to -2.
        if (r > Currency::Scale / 2 || (r == Currency::Scale / 2 && (q & 1))) ++q;
        return q;
    }

    // Rounds with nearbyint, which takes ties to even in the default rounding mode, so 2.5 gives 2
    // and 3.5 gives 4. This matches RoundScaled.
    static Wide FloatToWide(double d, TVarType from, TVarType target)
    {
        // NaN and the infinities have no integer value, and casting them would be undefined.
        if (!std::isfinite(d)) OverflowError(from, target);
        const double r = std::nearbyint(d);
        // The bound is 2 to the 64th, wide enough for each integer target. It keeps the cast
        // defined; the exact limits of the target type are applied by Checked.
        if (std::fabs(r) >= 1.8446744073709552e19) OverflowError(from, target);
        return static_cast<Wide>(r);
    }

    // Converts first and tests the range of the target afterwards, so the narrowing casts in the
    // callers cannot lose bits. An Integer 300 asked for as Byte gives 300, which is above 255,
    // and raises the overflow error. The target must be one of the integer codes that RangeOf
    // knows.
    static Wide Checked(const Variant& v, TVarType target)
    {
        const Wide w = ToWide(v, target);
        Wide lo = 0;
        Wide hi = 0;
        RangeOf(target, lo, hi);
        if (w < lo || w > hi) OverflowError(Type(v), target);
        return w;
    }

    static double ToDouble(const Variant& v, TVarType target)
    {
        const TVarType t = Type(v);
        switch (CategoryOf(t)) {
        case Cat::Empty: return 0;
        case Cat::Int: return static_cast<double>(WideInt(v));
        case Cat::Bool: return v.int_ ? -1 : 0;
        case Cat::Money: return static_cast<double>(v.int_) / Currency::Scale;
        case Cat::Float:
        case Cat::Date: return v.float_;
        case Cat::Str: {
            double d = 0;
            // With a date as target, text is tried as a date first and as a plain number second,
            // which then counts as the date's numeric value. For other targets date text is not
            // recognised and raises the cast error.
            if (target == varDate) {
                TDateTime dt = 0;
                if (TryStrToDateTime(v.string_, dt)) return dt;
            }
            if (TryStrToFloat(v.string_, d)) return d;
            CastError(t, target);
        }
        default: CastError(t, target);
        }
    }

    static Currency ToCurrency(const Variant& v)
    {
        const TVarType t = Type(v);
        switch (CategoryOf(t)) {
        case Cat::Money: return Currency::FromScaled(v.int_);
        case Cat::Int: {
            // The product is formed in 128 bits and so cannot wrap before it is compared with the
            // 64-bit limits. The largest whole amount that fits is 922337203685477.
            const Wide scaled = WideInt(v) * Currency::Scale;
            if (scaled > std::numeric_limits<std::int64_t>::max() || scaled < std::numeric_limits<std::int64_t>::min())
                OverflowError(t, varCurrency);
            return Currency::FromScaled(static_cast<std::int64_t>(scaled));
        }
        case Cat::Str: {
            Currency c;
            double d = 0;
            // Two parses tell two failures apart: text that is no number raises the cast error,
            // while a number that Currency cannot take raises the overflow error.
            if (!TryStrToFloat(v.string_, d)) CastError(t, varCurrency);
            if (!TryStrToCurr(v.string_, c)) OverflowError(t, varCurrency);
            return c;
        }
        default: {
            Currency c;
            if (!Currency::TryFromDouble(ToDouble(v, varCurrency), c)) OverflowError(t, varCurrency);
            return c;
        }
        }
    }

    static bool ToBool(const Variant& v)
    {
        const TVarType t = Type(v);
        switch (CategoryOf(t)) {
        case Cat::Empty: return false;
        case Cat::Bool:
        case Cat::Int:
        // Currency is tested on its scaled value, so even 0.0001 counts as True.
        case Cat::Money: return v.int_ != 0;
        case Cat::Float:
        case Cat::Date: return v.float_ != 0;
        case Cat::Str: {
            bool b = false;
            if (!TryStrToBool(v.string_, b)) CastError(t, varBoolean);
            return b;
        }
        default: CastError(t, varBoolean);
        }
    }

    // The target serves just to name the wanted type in the error message; the text depends on the
    // source type alone.
    static std::string ToString(const Variant& v, TVarType target)
    {
        const TVarType t = Type(v);
        switch (CategoryOf(t)) {
        case Cat::Empty: return {};
        case Cat::Str: return v.string_;
        case Cat::Int: return (t & varTypeMask) == varUInt64 ? UIntToStr(static_cast<std::uint64_t>(v.int_)) : IntToStr(v.int_);
        case Cat::Bool: return v.int_ ? "True" : "False";
        case Cat::Money: return CurrToStr(Currency::FromScaled(v.int_));
        case Cat::Float:
            // A Single is held widened to a double. Seven significant digits keep the digits added
            // by the widening out of the text: 0.1 would otherwise show as 0.100000001490116.
            if ((t & varTypeMask) == varSingle) return FloatToStrF(v.float_, ffGeneral, 7, 0);
            return FloatToStr(v.float_);
        case Cat::Date: return DateTimeToStr(v.float_);
        default: CastError(t, target);
        }
    }

    // Three-way comparison per the Variant rules; Null handled by callers.
    static int Compare(const Variant& a, const Variant& b)
    {
        Cat ca = CategoryOf(Type(a));
        Cat cb = CategoryOf(Type(b));
        // Arrays and codes without a rule are refused before Null is looked at, so Null against an
        // array raises too.
        if (ca == Cat::Array || cb == Cat::Array || ca == Cat::Other || cb == Cat::Other) InvalidOp();
        // Null sorts below all other values and equals itself. The comparison operators use this
        // order; VarCompareValue answers for Null before it gets here.
        if (ca == Cat::Null || cb == Cat::Null) {
            if (ca == cb) return 0;
            return ca == Cat::Null ? -1 : 1;
        }
        if (ca == Cat::Empty && cb == Cat::Empty) return 0;
        // Empty counts as '' next to text, so it equals an empty string and is less than any
        // other.
        if (ca == Cat::Str && (cb == Cat::Str || cb == Cat::Empty)) return CompareStr(a.string_, ToString(b, varString));
        if (cb == Cat::Str && ca == Cat::Empty) return CompareStr("", b.string_);
        // Against a Boolean, Empty or text the comparison is made on 0 and 1, which puts False
        // below True. Against a number a Boolean goes on to the numeric rules, where True is -1:
        // it equals the Integer -1 and not 1.
        if (ca == Cat::Bool && (cb == Cat::Bool || cb == Cat::Empty || cb == Cat::Str))
            return Three(ToBool(a) ? 1 : 0, ToBool(b) ? 1 : 0);
        if (cb == Cat::Bool && (ca == Cat::Empty || ca == Cat::Str)) return Three(ToBool(a) ? 1 : 0, ToBool(b) ? 1 : 0);
        // Numbers, dates, and strings converted to them.
        if (ca == Cat::Str) ca = cb == Cat::Int ? StrCategory(a) : cb;
        // Just one side can still be text here. Next to an integer its content decides: "10"
        // against 9 compares as integers, while text with a fraction makes both sides doubles.
        // Next to any other type it takes over that type's category.
        if (cb == Cat::Str) cb = ca == Cat::Int ? StrCategory(b) : ca;
        if (ca == Cat::Float || cb == Cat::Float || ca == Cat::Date || cb == Cat::Date) {
            const TVarType target = (ca == Cat::Date || cb == Cat::Date) ? varDate : varDouble;
            return Three(ToDouble(a, target), ToDouble(b, target));
        }
        // Scaled values compare exactly, with no detour through a double.
        if (ca == Cat::Money || cb == Cat::Money) return Three(ToCurrency(a).Scaled(), ToCurrency(b).Scaled());
        // Left over are integers, integer text, Boolean and Empty. All fit 128 bits, so an Int64
        // of -1 is correctly below any UInt64.
        return Three(ToWide(a, varInt64), ToWide(b, varInt64));
    }

    // A string compared with an integer compares as an integer when it is
    // one, else as a double.
    static Cat StrCategory(const Variant& v)
    {
        // Decides the category without validating: text that is no number also gives Float, and
        // the conversion that follows raises the cast error.
        std::int64_t i = 0;
        return TryStrToInt64(v.string_, i) ? Cat::Int : Cat::Float;
    }

    // Compares instead of subtracting, because the difference of two scaled 64-bit values could
    // overflow.
    template <class T>
    static int Three(T x, T y)
    {
        return x < y ? -1 : (y < x ? 1 : 0);
    }

    // Picks the result type of integer arithmetic. With preferInt32 a value that fits becomes an
    // Integer and a larger one an Int64, so Integer 2147483647 plus 1 gives the Int64 2147483648.
    // Beyond Int64 it raises, also when the operands were UInt64.
    static Variant FromWide(Wide w, bool preferInt32)
    {
        if (preferInt32 && w >= std::numeric_limits<std::int32_t>::min() && w <= std::numeric_limits<std::int32_t>::max())
            return Variant(static_cast<std::int32_t>(w));
        if (w < std::numeric_limits<std::int64_t>::min() || w > std::numeric_limits<std::int64_t>::max())
            throw EVariantOverflowError(Format(messages::SVarTypeConvertOverflow, std::string("Int64"), std::string("Int64")));
        return Variant(static_cast<std::int64_t>(w));
    }

    enum class Op { Add, Sub, Mul, Div };

    // Tries the domains in a fixed order: text joining, double, Currency, integer. Each test
    // relies on the earlier ones having ruled out their operands.
    static Variant Arith(const Variant& a, const Variant& b, Op op)
    {
        Cat ca = CategoryOf(Type(a));
        Cat cb = CategoryOf(Type(b));
        if (ca == Cat::Array || cb == Cat::Array || ca == Cat::Other || cb == Cat::Other) InvalidOp();
        if (ca == Cat::Null || cb == Cat::Null) return Variant::Null();
        // Joining needs text on one side and text or Empty on the other: "1" + "2" gives "12", but
        // "1" + 2 gives 3 and "3" - "2" gives 1. Empty plus Empty is left to the integer branch
        // and gives 0.
        if (op == Op::Add && (ca == Cat::Str || ca == Cat::Empty) && (cb == Cat::Str || cb == Cat::Empty) &&
            !(ca == Cat::Empty && cb == Cat::Empty))
            return Variant(ToString(a, varString) + ToString(b, varString));
        if (ca == Cat::Str) ca = StrCategory(a);
        if (cb == Cat::Str) cb = StrCategory(b);
        // Division is done in doubles for all types, so 6 / 3 is the Double 2. A Currency combined
        // with a Double also ends here and gives a Double.
        if (op == Op::Div || ca == Cat::Float || cb == Cat::Float || ca == Cat::Date || cb == Cat::Date) {
            const double x = ToDouble(a, varDouble);
            const double y = ToDouble(b, varDouble);
            double r = 0;
            switch (op) {
            case Op::Add: r = x + y; break;
            case Op::Sub: r = x - y; break;
            case Op::Mul: r = x * y; break;
            case Op::Div:
                // Raised here because the floating-point division itself would quietly give an
                // infinity or NaN. Empty and False as divisors count as 0 as well.
                if (y == 0) throw EZeroDivide("Floating point division by zero");
                r = x / y;
                break;
            }
            // Adding a number to a date, or taking one away, gives a date. The difference of two
            // dates is a Double, as are products and quotients.
            const bool date = (ca == Cat::Date || cb == Cat::Date) && op != Op::Div && op != Op::Mul &&
                              !(op == Op::Sub && ca == Cat::Date && cb == Cat::Date);
            return date ? Variant::FromDate(r) : Variant(r);
        }
        if (ca == Cat::Money || cb == Cat::Money) {
            if (op == Op::Mul) {
                // Currency times a number keeps four decimals, ties to even.
                const bool bothMoney = ca == Cat::Money && cb == Cat::Money;
                // For two Currency operands the real values are multiplied. Otherwise the scaled
                // amount is multiplied by the number and scaled down once: 1.5 times 3 is 15000 *
                // 3 / 10000 = 4.5.
                const double r = bothMoney ? ToDouble(a, varDouble) * ToDouble(b, varDouble)
                                           : static_cast<double>(ToCurrency(ca == Cat::Money ? a : b).Scaled()) *
                                                 ToDouble(ca == Cat::Money ? b : a, varDouble) / Currency::Scale;
                Currency c;
                if (!Currency::TryFromDouble(r, c)) OverflowError(varCurrency, varCurrency);
                return Variant(c);
            }
            const Wide x = ToCurrency(a).Scaled();
            const Wide y = ToCurrency(b).Scaled();
            // Both scaled operands are 64-bit, so the 128-bit sum or difference is exact and the
            // test below sees the true result.
            const Wide r = op == Op::Add ? x + y : x - y;
            if (r > std::numeric_limits<std::int64_t>::max() || r < std::numeric_limits<std::int64_t>::min())
                OverflowError(varCurrency, varCurrency);
            return Variant(Currency::FromScaled(static_cast<std::int64_t>(r)));
        }
        const Wide x = ToWide(a, varInt64);
        const Wide y = ToWide(b, varInt64);
        // An Int64 or UInt64 operand fixes the result as Int64, even for a small value. Text does
        // not count as 64-bit, so "5" + 1 gives an Integer.
        const bool small = (Type(a) & varTypeMask) != varInt64 && (Type(b) & varTypeMask) != varInt64 &&
                           (Type(a) & varTypeMask) != varUInt64 && (Type(b) & varTypeMask) != varUInt64;
        switch (op) {
        case Op::Add: return FromWide(x + y, small);
        case Op::Sub: return FromWide(x - y, small);
        default: {
            // Products of 64-bit values may exceed even 128 bits' comfort: check.
            const long double p = static_cast<long double>(x) * static_cast<long double>(y);
            // The test must precede the multiplication, since overflow of a signed 128-bit value
            // is undefined. Two UInt64 factors near their maximum would reach about 3.4e38, twice
            // what the type holds. Smaller products that exceed Int64 are caught by FromWide.
            if (p > 1.7e38L || p < -1.7e38L) OverflowError(varInt64, varInt64);
            return FromWide(x * y, small);
        }
        }
    }
};

Variant Variant::FromDate(TDateTime d)
{
    // A date shares the payload of a Double; the type code is the sole difference. The same holds
    // for an OleStr and a String below.
    Variant v;
    v.type_ = varDate;
    v.float_ = d;
    return v;
}

Variant Variant::FromOleStr(std::string utf8)
{
    Variant v(std::move(utf8));
    v.type_ = varOleStr;
    return v;
}

Variant Variant::CreateArray(int lowBound, int highBound, TVarType elementType)
{
    // The element count is bounded so that a hostile count read from a stream
    // cannot ask for gigabytes.
    if (highBound < lowBound - 1 || static_cast<long long>(highBound) - lowBound >= (1LL << 24))
        throw EVariantArrayCreateError(messages::SVarArrayCreate);
    // The unique_ptr owns the data while the steps below can still throw, for example when the
    // element type has no conversion from 0.
    auto data = std::make_unique<ArrayData>();
    data->lowBound = lowBound;
    data->elementType = static_cast<TVarType>(elementType & varTypeMask);
    Variant zero;
    if (data->elementType != varVariant && data->elementType != varEmpty)
        zero = Variant(std::int32_t{0}).AsType(data->elementType);
    // A highBound one below lowBound passes the test above and gives an array without elements.
    data->items.assign(static_cast<std::size_t>(highBound - lowBound + 1), zero);
    Variant v;
    // Ownership passes to the variant after the last step that can throw. Holds::Array must be set
    // with it, because the destructor goes by holds_, not by the type code, when it frees the
    // payload.
    v.array_ = data.release();
    v.holds_ = Holds::Array;
    v.type_ = static_cast<TVarType>(varArray | (elementType & varTypeMask));
    return v;
}

Variant Variant::ArrayOf(const std::vector<Variant>& items)
{
    // No items give the bounds 0 and -1. The size limit of CreateArray applies here too, and the
    // items replace the Empty elements just created.
    Variant v = CreateArray(0, static_cast<int>(items.size()) - 1, varVariant);
    v.array_->items = items;
    return v;
}

// A deep copy: the vector copies each element through the copy constructor, which comes back here
// for nested arrays.
Variant::ArrayData* Variant::CopyArray(const ArrayData& array) { return new ArrayData(array); }

void Variant::FreeArray(ArrayData* array) noexcept { delete array; }

// Constructs in place, as the union has no live string yet; assigning to string_ would use an
// object that does not exist.
void Variant::CopyTextFrom(const Variant& other) { new (&string_) std::string(other.string_); }

void Variant::AssignText(const Variant& other)
{
    // Here string_ is alive and a plain assignment will do. If that throws, the old type and text
    // still belong together.
    if (holds_ == Holds::Text) {
        string_ = other.string_;
        return;
    }
    // A number's bits stay as they were until the copy has succeeded.
    std::string text(other.string_);
    // Moving cannot throw, and a number needs no destructor. The caller sets type_ and holds_
    // afterwards.
    new (&string_) std::string(std::move(text));
}

// Moving an empty text would still copy its terminator through a library
// call: only a text that holds something is moved.
void Variant::MoveText(Variant& other) noexcept
{
    // Both strings are alive in this case, unlike in MoveTextFrom, which builds the string in free
    // storage.
    if (other.string_.empty()) string_.clear();
    else string_ = std::move(other.string_);
}

void Variant::MoveTextFrom(Variant& other) noexcept
{
    if (other.string_.empty()) new (&string_) std::string();
    else new (&string_) std::string(std::move(other.string_));
}

// An array on either side: copied whole first, so a failure leaves this
// value as it was (and assigning an element of one's own array works).
Variant& Variant::AssignWhole(const Variant& other)
{
    if (this != &other) {
        // Once the copy exists, the move assignment cannot fail.
        Variant copy(other);
        *this = std::move(copy);
    }
    return *this;
}

bool Variant::AsBoolean() const
{
    if (IsNull() || IsArray()) CastError(type_, varBoolean);
    return VariantAccess::ToBool(*this);
}

// Reached from AsInteger for all types but Integer itself, which is answered inline.
std::int32_t Variant::ConvertToInteger() const
{
    if (IsNull() || IsArray()) CastError(type_, varInteger);
    return static_cast<std::int32_t>(VariantAccess::Checked(*this, varInteger));
}

std::int64_t Variant::AsInt64() const
{
    if (IsNull() || IsArray()) CastError(type_, varInt64);
    return static_cast<std::int64_t>(VariantAccess::Checked(*this, varInt64));
}

double Variant::AsDouble() const
{
    if (IsNull() || IsArray()) CastError(type_, varDouble);
    return VariantAccess::ToDouble(*this, varDouble);
}

Currency Variant::AsCurrency() const
{
    if (IsNull() || IsArray()) CastError(type_, varCurrency);
    return VariantAccess::ToCurrency(*this);
}

TDateTime Variant::AsDate() const
{
    if (IsNull() || IsArray()) CastError(type_, varDate);
    return VariantAccess::ToDouble(*this, varDate);
}

std::string Variant::AsString() const&
{
    if (IsNull() || IsArray()) CastError(type_, varString);
    return VariantAccess::ToString(*this, varString);
}

std::string Variant::AsString() &&
{
    // The string is moved out and the variant keeps its text type. CategoryOf gives Array for an
    // array of strings, so string_ is touched just when it is the member in use.
    if (CategoryOf(type_) == Cat::Str) return std::move(string_);
    return static_cast<const Variant&>(*this).AsString();
}

Variant Variant::AsType(TVarType type) const
{
    // Array and by-reference flags in the request are dropped; an array cannot be converted
    // element by element here.
    const TVarType target = static_cast<TVarType>(type & varTypeMask);
    // The order of these tests matters. Null asked for as Null is returned before Null is refused,
    // and the targets Empty, Null and Variant accept any value, arrays included. After that, Null
    // and arrays raise.
    if ((type_ & varTypeMask) == target && !IsArray()) return *this;
    if (target == varEmpty) return Variant();
    if (target == varNull) return Null();
    if (target == varVariant) return *this;
    if (IsNull() || IsArray()) CastError(type_, target);
    switch (target) {
    // The cast picks the constructor, and the constructor sets the type code: std::int8_t gives
    // varShortInt. Changing a cast changes the type of the result.
    case varShortInt: return Variant(static_cast<std::int8_t>(VariantAccess::Checked(*this, target)));
    case varByte: return Variant(static_cast<std::uint8_t>(VariantAccess::Checked(*this, target)));
    case varSmallint: return Variant(static_cast<std::int16_t>(VariantAccess::Checked(*this, target)));
    case varWord: return Variant(static_cast<std::uint16_t>(VariantAccess::Checked(*this, target)));
    case varInteger: return Variant(static_cast<std::int32_t>(VariantAccess::Checked(*this, target)));
    case varLongWord: return Variant(static_cast<std::uint32_t>(VariantAccess::Checked(*this, target)));
    case varInt64: return Variant(static_cast<long long>(VariantAccess::Checked(*this, target)));
    case varUInt64: return Variant(static_cast<unsigned long long>(VariantAccess::Checked(*this, target)));
    case varSingle: {
        const double d = VariantAccess::ToDouble(*this, target);
        // A finite value too large for a float raises; infinities and NaN are carried over as they
        // are.
        if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) OverflowError(type_, target);
        return Variant(static_cast<float>(d));
    }
    case varDouble: return Variant(VariantAccess::ToDouble(*this, target));
    case varDate: return FromDate(VariantAccess::ToDouble(*this, target));
    case varCurrency: return Variant(AsCurrency());
    case varBoolean: return Variant(AsBoolean());
    case varString: return Variant(AsString());
    case varOleStr: return FromOleStr(AsString());
    default: CastError(type_, target);
    }
}

int Variant::ArrayLowBound() const
{
    if (!IsArray()) throw EVariantInvalidOpError(messages::SVarNotArray);
    return array_->lowBound;
}

int Variant::ArrayHighBound() const
{
    if (!IsArray()) throw EVariantInvalidOpError(messages::SVarNotArray);
    // An array without elements gives lowBound - 1, so a loop from low to high bound does not run.
    return array_->lowBound + static_cast<int>(array_->items.size()) - 1;
}

const Variant& Variant::operator[](int index) const
{
    if (!IsArray()) throw EVariantInvalidOpError(messages::SVarNotArray);
    // Subtracts in 64 bits, as the difference of two extreme ints would overflow. With a low bound
    // of 1, index 3 is element 2 of the storage.
    const long long i = static_cast<long long>(index) - array_->lowBound;
    if (i < 0 || i >= static_cast<long long>(array_->items.size())) throw EVariantBadIndexError(messages::SVarBadIndex);
    return array_->items[static_cast<std::size_t>(i)];
}

Variant& Variant::operator[](int index)
{
    // Shares the type and bounds checks of the const version. Dropping const is allowed because
    // this object is not const.
    return const_cast<Variant&>(static_cast<const Variant&>(*this)[index]);
}

const std::vector<Variant>& Variant::ArrayItems() const
{
    if (!IsArray()) throw EVariantInvalidOpError(messages::SVarNotArray);
    // The reference points into this variant and ends with its array, for instance when another
    // value is assigned.
    return array_->items;
}

// The operators call this and Less when at least one side is not a plain integer.
bool Variant::Equal(const Variant& a, const Variant& b)
{
    return VariantAccess::Compare(a, b) == 0;
}

bool Variant::Less(const Variant& a, const Variant& b)
{
    return VariantAccess::Compare(a, b) < 0;
}

Variant operator+(const Variant& a, const Variant& b)
{
    return VariantAccess::Arith(a, b, VariantAccess::Op::Add);
}

Variant operator-(const Variant& a, const Variant& b)
{
    return VariantAccess::Arith(a, b, VariantAccess::Op::Sub);
}

Variant operator*(const Variant& a, const Variant& b)
{
    return VariantAccess::Arith(a, b, VariantAccess::Op::Mul);
}

Variant operator/(const Variant& a, const Variant& b)
{
    return VariantAccess::Arith(a, b, VariantAccess::Op::Div);
}

Variant Variant::operator-() const
{
    // Computes 0 minus the value and converts back to the operand's type, so a Smallint 5 gives a
    // Smallint -5. Text gives a Double and Empty the Integer 0, while Null stays Null. A result
    // outside the operand's type raises the overflow error.
    return VariantAccess::Arith(Variant(std::int32_t{0}), *this, VariantAccess::Op::Sub).AsType(
        CategoryOf(type_) == Cat::Str ? varDouble : static_cast<TVarType>(type_ & varTypeMask) == varEmpty ? varInteger
                                                                                                            : type_ & varTypeMask);
}

bool VarIsArray(const Variant& v)
{
    return v.IsArray();
}

bool VarIsStr(const Variant& v)
{
    return !v.IsArray() && CategoryOf(v.VarType()) == Cat::Str;
}

bool VarIsNumeric(const Variant& v)
{
    // An array falls into its own category, so this test and the two below are false for it
    // whatever its element type.
    const Cat c = CategoryOf(v.VarType());
    return c == Cat::Int || c == Cat::Float || c == Cat::Money;
}

bool VarIsOrdinal(const Variant& v)
{
    const Cat c = CategoryOf(v.VarType());
    return c == Cat::Int || c == Cat::Bool;
}

bool VarIsFloat(const Variant& v)
{
    const Cat c = CategoryOf(v.VarType());
    return c == Cat::Float || c == Cat::Money;
}

bool VarIsType(const Variant& v, TVarType type)
{
    // Compares the whole code with its flags: an Integer array matches varArray | varInteger and
    // not varInteger.
    return v.VarType() == type;
}

std::string VarToStr(const Variant& v)
{
    return VarToStrDef(v, "");
}

std::string VarToStrDef(const Variant& v, const std::string& def)
{
    // The default replaces Empty as well, which AsString would turn into ''. An array still raises
    // in AsString.
    if (v.IsNull() || v.IsEmpty()) return def;
    return v.AsString();
}

TDateTime VarToDateTime(const Variant& v)
{
    return v.AsDate();
}

Variant VarAsType(const Variant& v, TVarType type)
{
    return v.AsType(type);
}

TVariantRelationship VarCompareValue(const Variant& a, const Variant& b)
{
    // Null is settled here, since Compare would report it as less than the other value.
    if (a.IsNull() || b.IsNull()) return a.IsNull() && b.IsNull() ? vrEqual : vrNotEqual;
    const int r = VariantAccess::Compare(a, b);
    return r < 0 ? vrLessThan : (r > 0 ? vrGreaterThan : vrEqual);
}

bool VarSameValue(const Variant& a, const Variant& b)
{
    // Stricter than ==: Empty equals 0 there but is not the same value here, and neither are Null
    // and Empty. Other types may differ, so Integer 1 and Double 1 are the same.
    if (a.VarType() != b.VarType() && (a.IsNull() || b.IsNull() || a.IsEmpty() || b.IsEmpty())) return false;
    return VarCompareValue(a, b) == vrEqual;
}

Variant VarArrayCreate(int lowBound, int highBound, TVarType elementType)
{
    return Variant::CreateArray(lowBound, highBound, elementType);
}

Variant VarArrayOf(const std::vector<Variant>& items)
{
    return Variant::ArrayOf(items);
}

int VarArrayDimCount(const Variant& v)
{
    return v.IsArray() ? 1 : 0;
}

int VarArrayLowBound(const Variant& v, int dim)
{
    // Dimensions count from 1, and arrays have one. The dimension is checked before the variant,
    // so a wrong one raises the index error even for a value that is no array.
    if (dim != 1) throw EVariantBadIndexError(messages::SVarBadIndex);
    return v.ArrayLowBound();
}

int VarArrayHighBound(const Variant& v, int dim)
{
    if (dim != 1) throw EVariantBadIndexError(messages::SVarBadIndex);
    return v.ArrayHighBound();
}

std::string VarTypeAsText(TVarType type)
{
    std::string base;
    switch (type & varTypeMask) {
    case varEmpty: base = "Empty"; break;
    case varNull: base = "Null"; break;
    case varSmallint: base = "Smallint"; break;
    case varInteger: base = "Integer"; break;
    case varSingle: base = "Single"; break;
    case varDouble: base = "Double"; break;
    case varCurrency: base = "Currency"; break;
    case varDate: base = "Date"; break;
    case varOleStr: base = "OleStr"; break;
    case varDispatch: base = "Dispatch"; break;
    case varError: base = "Error"; break;
    case varBoolean: base = "Boolean"; break;
    case varVariant: base = "Variant"; break;
    case varUnknown: base = "Unknown"; break;
    case varShortInt: base = "ShortInt"; break;
    case varByte: base = "Byte"; break;
    case varWord: base = "Word"; break;
    case varLongWord: base = "LongWord"; break;
    case varInt64: base = "Int64"; break;
    case varUInt64: base = "UInt64"; break;
    case varString: base = "String"; break;
    // An unlisted code is shown as four hex digits, 0x000E as $000E.
    default: base = "$" + IntToHex(type & varTypeMask, 4); break;
    }
    // The prefixes are added from the inside out: a by-reference Integer array reads "Ref Array
    // Integer".
    if (type & varArray) base = "Array " + base;
    if (type & varByRef) base = "Ref " + base;
    return base;
}

}  // namespace hostlib
