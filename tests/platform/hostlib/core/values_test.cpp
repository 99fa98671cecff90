// Values: the extended-float codec, Currency and Variant conversions and
// comparisons.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/hostlib/core/exceptions.h"
#include "platform/hostlib/core/extended.h"
#include "platform/hostlib/core/format.h"
#include "platform/hostlib/core/variant.h"

using namespace hostlib;

namespace {

// These tests check the value types: the ten-byte extended-float codec, Currency, and Variant with
// its conversions, comparisons, arithmetic and copying. Most are tables of inputs and expected
// results run through one loop, with a trace that names the failing row. The codec is checked in
// both directions, against fixed bytes and by round trips. The Variant tests share a fixture that
// pins the format settings, since date and number texts depend on them, and a helper that turns a
// value into text with its type so that copies can be compared.
struct ExtendedVector {
    double value;
    ExtendedBytes bytes;
};

TEST(ExtendedCodec, EncodesAndDecodesExactVectors)
{
    const std::vector<ExtendedVector> cases = {
        {1.0, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0xFF, 0x3F}},
        {1.5, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0xFF, 0x3F}},
        {0.1, {0x00, 0xD0, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xFB, 0x3F}},
        {-2.0, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0xC0}},
        {0.0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {-0.0, {0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x80}},
        {std::numeric_limits<double>::infinity(), {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F}},
        {-std::numeric_limits<double>::infinity(), {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0xFF}},
        // The smallest subnormal double, 2^-1074, is a normal extended.
        {std::numeric_limits<double>::denorm_min(), {0, 0, 0, 0, 0, 0, 0, 0x80, 0xCD, 0x3B}},
        {std::numeric_limits<double>::max(), {0x00, 0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0x43}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(EncodeExtended(c.value), c.bytes);
        const double back = DecodeExtended(c.bytes);
        // -0.0 == 0.0 holds, so the comparison of values alone would miss a lost sign of zero.
        EXPECT_EQ(std::signbit(back), std::signbit(c.value));
        EXPECT_EQ(back, c.value);
    }
}

TEST(ExtendedCodec, DecodingRoundsToNearestEven)
{
    struct Case {
        std::uint64_t mantissa;
        unsigned exponent;
        double expected;
    };
    // Bit 63 is the integer bit of the mantissa, which this format stores explicitly; alone, with
    // exponent 0x3FFF, it stands for 1.0.
    const std::uint64_t one = std::uint64_t{1} << 63;
    // The gap between 1.0 and the next double. The mantissa has 63 bits below its integer bit and
    // a double keeps 52, so the low 11 are rounded away: bit 11 is worth one ulp and bit 10 half
    // of one, which is why the ties below are built with a shift by 10.
    const double ulp = std::ldexp(1.0, -52);
    const std::vector<Case> cases = {
        // 1 + half an ulp: tie, rounds to the even 1.0.
        {one | (std::uint64_t{1} << 10), 0x3FFF, 1.0},
        // 1 + 1.5 ulp: tie, rounds to the even 1 + 2 ulp.
        {one | (std::uint64_t{3} << 10), 0x3FFF, 1.0 + 2 * ulp},
        // 1 + just above half an ulp rounds up.
        {one | (std::uint64_t{1} << 10) | 1, 0x3FFF, 1.0 + ulp},
        // Just below half an ulp rounds down.
        {one | ((std::uint64_t{1} << 10) - 1), 0x3FFF, 1.0},
        // All ones rounds up into the next power of two.
        {~std::uint64_t{0}, 0x3FFF, 2.0},
        // Far beyond the double range: infinity.
        {one, 0x3FFF + 2000, std::numeric_limits<double>::infinity()},
        // Far below: zero.
        {one, 0x3FFF - 2000, 0.0},
        // Exactly half the smallest subnormal ties to zero; above it rounds up.
        {one, 0x3FFF - 1075, 0.0},
        {one | 1, 0x3FFF - 1075, std::numeric_limits<double>::denorm_min()},
        // An unnormal (integer bit clear) is read by its value: 0.5 * 2^1.
        {std::uint64_t{1} << 62, 0x4000, 1.0},
        // Extended denormal exponent 0: too small for a double.
        {one, 0, 0.0},
    };
    for (const auto& c : cases) {
        ExtendedBytes b{};
        // The mantissa goes in lowest byte first, followed by the two exponent bytes in the same
        // order. The top bit of the last byte is the sign; the exponents in the table stay below
        // 0x8000, so all these values are positive.
        for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(c.mantissa >> (8 * i));
        b[8] = static_cast<std::uint8_t>(c.exponent & 0xFF);
        b[9] = static_cast<std::uint8_t>(c.exponent >> 8);
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(DecodeExtended(b), c.expected);
    }
}

TEST(ExtendedCodec, NanStaysNan)
{
    const ExtendedBytes b = EncodeExtended(std::numeric_limits<double>::quiet_NaN());
    // A NaN is unequal even to itself, so isnan is used where other cases compare values.
    EXPECT_TRUE(std::isnan(DecodeExtended(b)));
    // A pseudo-NaN pattern with only low mantissa bits set is still a NaN.
    ExtendedBytes p{1, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F};
    // The set bit is among the 11 that a double cannot hold. A decoder that cut them off before
    // testing for NaN would see an empty fraction and return infinity.
    EXPECT_TRUE(std::isnan(DecodeExtended(p)));
}

TEST(ExtendedCodec, RoundTripsManyDoubles)
{
    // The factor is close to the square root of two, so the exponent rises by one about every
    // second step while the fraction bits keep changing. The 2000 values run from 1e-300 to
    // between 7 and 8, and as each is already a double, the way back must be exact.
    double v = 1e-300;
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(DecodeExtended(EncodeExtended(v)), v);
        ASSERT_EQ(DecodeExtended(EncodeExtended(-v)), -v);
        v *= 1.4142135623;
    }
}

TEST(CurrencyValue, ConvertsWithBankersRounding)
{
    struct Case {
        double in;
        std::int64_t scaled;
    };
    // Currency counts in units of 1/10000. 0.00005 becomes 0.5 units, a tie that goes to the even
    // 0, and -1.23456 becomes -12345.6, which rounds to -12346. 1e14 becomes 10^18, which still
    // fits into 64 bits.
    const std::vector<Case> cases = {
        {1.5, 15000}, {0.00005, 0}, {1.25, 12500}, {-0.00005, 0}, {-1.23456, -12346}, {1e14, 1000000000000000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(Currency::FromDouble(c.in).Scaled(), c.scaled);
    }
    EXPECT_THROW(Currency::FromDouble(1e300), EOverflow);
    // NaN has no scaled value and is reported as an overflow too.
    EXPECT_THROW(Currency::FromDouble(std::nan("")), EOverflow);
    // Currency(1) adds 10000 units to the largest 64-bit count, so the sum has to be checked and
    // must not wrap.
    EXPECT_THROW(Currency::FromScaled(std::numeric_limits<std::int64_t>::max()) + Currency(1), EOverflow);
}

class VariantTest : public ::testing::Test {
protected:
    // Decimal point, date order and the PM text in the expected strings all come from these
    // settings.
    ScopedFormatSettings english_{EnglishFormatSettings()};
};

TEST_F(VariantTest, ConvertsToText)
{
    struct Case {
        Variant v;
        std::string text;
    };
    // Floating values show at most 15 significant digits, so 1/3 ends after fifteen threes. 1e15
    // would need sixteen and switches to an exponent, as does 0.00001, while 0.0001 stays plain.
    // 0.1f has to be shown with the precision of a float: widened to a double it is about
    // 0.100000001490116. Currency drops trailing zeros, and a date shows its time only when it has
    // one.
    const std::vector<Case> cases = {
        {Variant(), ""},
        {Variant(42), "42"},
        {Variant(-7LL), "-7"},
        {Variant(18446744073709551615ULL), "18446744073709551615"},
        {Variant(1.5), "1.5"},
        {Variant(1e20), "1E20"},
        {Variant(0.1), "0.1"},
        {Variant(1.0 / 3), "0.333333333333333"},
        {Variant(123456789012345.0), "123456789012345"},
        {Variant(1e15), "1E15"},
        {Variant(0.0001), "0.0001"},
        {Variant(0.00001), "1E-5"},
        {Variant(0.1f), "0.1"},
        {Variant(Currency::FromScaled(15000)), "1.5"},
        {Variant(Currency::FromScaled(12345)), "1.2345"},
        {Variant(Currency::FromScaled(-10000)), "-1"},
        {Variant(true), "True"},
        {Variant(false), "False"},
        {Variant("abc"), "abc"},
        {Variant::FromOleStr("wide"), "wide"},
        {Variant::FromDate(EncodeDate(2024, 2, 29)), "2/29/2024"},
        {Variant::FromDate(EncodeDate(2024, 2, 29) + EncodeTime(13, 5, 0, 0)), "2/29/2024 1:05:00 PM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.v.AsString(), c.text);
        EXPECT_EQ(VarToStr(c.v), c.text);
        EXPECT_EQ(Variant(c.v).AsString(), c.text);  // a temporary's text is moved out
    }
    // VarToStr turns Null into an empty string, while AsString refuses it. An empty Variant, the
    // first row of the table, gives an empty text both ways.
    EXPECT_EQ(VarToStr(Null()), "");
    EXPECT_THROW(Null().AsString(), EVariantTypeCastError);
    EXPECT_THROW(VarArrayOf({Variant("a")}).AsString(), EVariantTypeCastError);
}

TEST_F(VariantTest, ConvertsToIntegersRoundingHalfToEven)
{
    struct Case {
        Variant v;
        std::int32_t expected;
    };
    // Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4, and the text "2.5" is rounded
    // like the number. Currency -25001 is -2.5001, past the tie, so it gives -3. Text may start
    // with a blank or hold hex after a dollar sign, and True is -1. The smallest integer is
    // written as a subtraction because 2147483648 does not fit an int.
    const std::vector<Case> cases = {
        {Variant(2.5), 2}, {Variant(3.5), 4}, {Variant(-2.5), -2}, {Variant(2.4999), 2},
        {Variant("12"), 12}, {Variant(" 12"), 12}, {Variant("2.5"), 2}, {Variant("$10"), 16},
        {Variant(true), -1}, {Variant(false), 0}, {Variant(), 0},
        {Variant(Currency::FromScaled(25000)), 2}, {Variant(Currency::FromScaled(35000)), 4},
        {Variant(Currency::FromScaled(-25001)), -3},
        {Variant(std::int32_t{7}), 7}, {Variant(std::numeric_limits<std::int32_t>::max()), 2147483647},
        {Variant(std::numeric_limits<std::int32_t>::min()), -2147483647 - 1}, {Variant(std::int16_t{-5}), -5},
        {Variant(2147483647LL), 2147483647},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(VarTypeAsText(c.v.VarType()) + " " + VarToStr(c.v));
        EXPECT_EQ(c.v.AsInteger(), c.expected);
    }
}

TEST_F(VariantTest, StringValueIsTheTextAsStringWouldCopyIt)
{
    const Variant texts[] = {Variant("Gr\xC3\xBC\xC3\x9F"), Variant(""), Variant::FromOleStr("\xE2\x9C\x93")};
    for (const Variant& v : texts) {
        // The pointer must be valid even for an empty text; null means that the value is not text
        // at all. ASSERT stops here, since the next line follows the pointer.
        ASSERT_NE(v.StringValue(), nullptr);
        EXPECT_EQ(*v.StringValue(), v.AsString());
    }
    // Most of these have a text through AsString, such as "12" for 12, but StringValue does not
    // convert and returns null for each.
    const Variant others[] = {Variant(12), Variant(2.5), Null(), Variant(), Variant(true), Variant::ArrayOf({Variant("a")})};
    for (const Variant& v : others) EXPECT_EQ(v.StringValue(), nullptr) << VarTypeAsText(v.VarType());
}

TEST_F(VariantTest, ConversionErrors)
{
    // A number that does not fit the target is an overflow error, here one above the largest
    // 32-bit integer. Text that cannot be read as the target, Null and arrays give a cast error
    // instead.
    EXPECT_THROW(Variant(2147483648LL).AsInteger(), EVariantOverflowError);
    EXPECT_THROW(Variant(3e9).AsInteger(), EVariantOverflowError);
    EXPECT_THROW(Variant(1e30).AsInt64(), EVariantOverflowError);
    EXPECT_THROW(Variant(300).AsType(varByte), EVariantOverflowError);
    EXPECT_THROW(Variant(-1).AsType(varWord), EVariantOverflowError);
    EXPECT_THROW(Variant("x").AsInteger(), EVariantTypeCastError);
    EXPECT_THROW(Variant("x").AsDouble(), EVariantTypeCastError);
    EXPECT_THROW(Variant("maybe").AsBoolean(), EVariantTypeCastError);
    EXPECT_THROW(Null().AsInteger(), EVariantTypeCastError);
    // Currency::FromDouble reports the same number as EOverflow; through a Variant the error is
    // EVariantOverflowError.
    EXPECT_THROW(Variant(1e300).AsCurrency(), EVariantOverflowError);
    EXPECT_THROW(Variant(std::numeric_limits<double>::quiet_NaN()).AsInteger(), EVariantOverflowError);
    try {
        Variant("x").AsInteger();
    } catch (const EVariantTypeCastError& e) {
        // The message names the type held first and the type asked for second.
        EXPECT_EQ(e.Message(), "Could not convert variant of type (String) into type (Integer)");
    }
    try {
        Null().AsType(varDouble);
    } catch (const EVariantTypeCastError& e) {
        EXPECT_EQ(e.Message(), "Could not convert variant of type (Null) into type (Double)");
    }
}

TEST_F(VariantTest, ConvertsBetweenTypes)
{
    EXPECT_EQ(Variant("1.25").AsDouble(), 1.25);
    EXPECT_EQ(Variant("True").AsBoolean(), true);
    EXPECT_EQ(Variant("false").AsBoolean(), false);
    // The words true and false are recognised in different cases, and a number in text form is
    // judged by its value; "maybe" is neither and throws in the test above.
    EXPECT_EQ(Variant("0").AsBoolean(), false);
    EXPECT_EQ(Variant(2).AsBoolean(), true);
    EXPECT_EQ(Variant(1.5).AsCurrency().Scaled(), 15000);
    EXPECT_EQ(Variant("2/29/2024").AsDate(), EncodeDate(2024, 2, 29));
    EXPECT_EQ(Variant(7).AsType(varSmallint).VarType(), varSmallint);
    EXPECT_EQ(Variant(7).AsType(varOleStr).VarType(), varOleStr);
    EXPECT_EQ(Variant(7).AsType(varString).AsString(), "7");
    // Conversion to varNull drops the value, whereas a conversion from Null to a number throws.
    EXPECT_TRUE(Variant(7).AsType(varNull).IsNull());
    EXPECT_EQ(Variant(1.0).AsType(varDate).VarType(), varDate);
}

TEST_F(VariantTest, ComparesWithTheSharedRules)
{
    struct Case {
        Variant a;
        Variant b;
        int expected;  // -1, 0, 1
    };
    // Null equals only itself and sorts below 0 and the empty string. An empty Variant takes the
    // zero value of the other side, so it equals 0, "" and False but is below 1. Integers must not
    // pass through a double: 9007199254740993 is 2^53 + 1 and would round to its neighbour. Nor
    // may signs be lost, as 18446744073709551615 and -1 share the same 64 bits. Between text and a
    // number or date, the text is converted.
    const std::vector<Case> cases = {
        {Null(), Null(), 0},
        {Null(), Variant(0), -1},
        {Variant(""), Null(), 1},
        {Variant(), Variant(), 0},
        {Variant(), Variant(0), 0},
        {Variant(), Variant(""), 0},
        {Variant(), Variant(false), 0},
        {Variant(), Variant(1), -1},
        {Variant("a"), Variant("B"), 1},  // bytes, case-sensitive
        {Variant("abc"), Variant("abd"), -1},
        {Variant("abc"), Variant("abc"), 0},
        {Variant(1), Variant(2), -1},
        {Variant(-5), Variant(3), -1},
        {Variant(4), Variant(4), 0},
        {Variant(std::int16_t{4}), Variant(4), 0},
        {Variant(std::uint32_t{4000000000u}), Variant(-1), 1},
        {Variant(std::uint8_t{200}), Variant(std::int8_t{-100}), 1},
        {Variant(5LL), Variant(std::uint16_t{5}), 0},
        {Variant(-9000000000LL), Variant(std::int32_t{-5}), -1},
        {Variant(9007199254740993LL), Variant(9007199254740992LL), 1},  // exact integers
        {Variant(18446744073709551615ULL), Variant(-1), 1},
        {Variant(1), Variant(1.0), 0},
        {Variant(1), Variant(1.5), -1},
        {Variant(Currency::FromScaled(10001)), Variant(1), 1},
        {Variant(Currency::FromScaled(10000)), Variant(1), 0},
        {Variant(false), Variant(true), -1},
        {Variant(true), Variant(0), -1},  // True is -1
        {Variant(true), Variant(-1), 0},
        {Variant("10"), Variant(9), 1},  // converted, not compared as text
        {Variant("1.5"), Variant(1.5), 0},
        {Variant("True"), Variant(true), 0},
        {Variant::FromDate(2.0), Variant(1), 1},
        {Variant("2/29/2024"), Variant::FromDate(EncodeDate(2024, 2, 29)), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(VarTypeAsText(c.a.VarType()) + " vs " + VarTypeAsText(c.b.VarType()));
        // One expected sign drives all three operators, so an equal pair must also be neither less
        // nor greater.
        EXPECT_EQ(c.a == c.b, c.expected == 0);
        EXPECT_EQ(c.a < c.b, c.expected < 0);
        EXPECT_EQ(c.a > c.b, c.expected > 0);
    }
    // Text that is no number cannot be compared with one, on either side. The cast to void marks
    // the unused result as intended.
    EXPECT_THROW((void)(Variant("x") < Variant(1)), EVariantTypeCastError);
    EXPECT_THROW((void)(Variant(1) == Variant("x")), EVariantTypeCastError);
    // An array is no operand for a comparison at all, hence the invalid operation error and not a
    // cast error.
    EXPECT_THROW((void)(VarArrayOf({Variant(1)}) == Variant(1)), EVariantInvalidOpError);
    // The operators rank Null below a number, but this function reports the pair only as not
    // equal.
    EXPECT_EQ(VarCompareValue(Null(), Variant(1)), vrNotEqual);
    EXPECT_EQ(VarCompareValue(Null(), Null()), vrEqual);
    EXPECT_EQ(VarCompareValue(Variant(1), Variant(2)), vrLessThan);
}

TEST_F(VariantTest, Arithmetic)
{
    // Null on one side makes the whole result Null.
    EXPECT_TRUE((Null() + Variant(1)).IsNull());
    EXPECT_EQ((Variant("a") + Variant("b")).AsString(), "ab");
    EXPECT_EQ((Variant(2) + Variant(3)).VarType(), varInteger);
    // A sum past the 32-bit range moves to Int64 instead of wrapping. Int64 has no wider integer
    // to move to, so the last check of this test throws.
    EXPECT_EQ((Variant(2147483647) + Variant(1)).VarType(), varInt64);
    EXPECT_EQ((Variant(2147483647) + Variant(1)).AsInt64(), 2147483648LL);
    // Division of two integers gives a real quotient, 0.25 and not 0.
    EXPECT_EQ((Variant(1) / Variant(4)).AsDouble(), 0.25);
    // 1.5 + 1 is 2.5, held as 25000 units; the integer is brought to the scale of the Currency.
    EXPECT_EQ((Variant(Currency::FromScaled(15000)) + Variant(1)).AsCurrency().Scaled(), 25000);
    EXPECT_EQ((Variant::FromDate(1.0) + Variant(1)).VarType(), varDate);
    EXPECT_EQ((-Variant(5)).AsInteger(), -5);
    EXPECT_THROW(Variant(1) / Variant(0), EZeroDivide);
    EXPECT_THROW(Variant(9223372036854775807LL) + Variant(1), EVariantOverflowError);
}

// A value's type and content, arrays element by element.
std::string Described(const Variant& v)
{
    // An array's type code is its element type combined with the varArray flag. The mask removes
    // the flag to name the element type, and the brackets mark the array.
    std::string out = VarTypeAsText(static_cast<TVarType>(v.VarType() & varTypeMask)) + ":";
    // AsString throws on Null, so Null and empty values show their type name only, which also
    // keeps them apart from an empty string.
    if (!v.IsArray()) return out + (v.IsNull() || v.IsEmpty() ? std::string() : v.AsString());
    out += "[";
    for (const Variant& item : v.ArrayItems()) out += Described(item) + ",";
    return out + "]";
}

// Copies and assignments between values of every kind are values of their
// own: the copy shows the same, and changing one leaves the other alone.
TEST_F(VariantTest, CopiesAndAssignmentsBetweenEveryKindKeepValues)
{
    // Too long for the buffer that common std::string implementations keep inside the object, so
    // together with "short" the table covers text with and without its own heap memory.
    const std::string longText(100, 'x');
    // Twelve kinds, each assigned over each, make 144 pairs; every kind of content gets replaced
    // by every other and by its own.
    const std::vector<Variant> kinds = {
        Variant(), Null(), Variant(7), Variant(-9000000000LL), Variant(2.5), Variant::FromDate(3.0),
        Variant(Currency::FromScaled(15000)), Variant(true), Variant("short"), Variant(longText), Variant::FromOleStr("ole"),
        VarArrayOf({Variant("in"), VarArrayOf({Variant(1), Variant(longText)})}),
    };
    for (const Variant& from : kinds) {
        const std::string before = Described(from);
        for (const Variant& to : kinds) {
            SCOPED_TRACE(Described(to) + " := " + Described(from));
            Variant target = to;
            EXPECT_EQ(Described(target), Described(to));
            target = from;
            EXPECT_EQ(target.VarType(), from.VarType());
            EXPECT_EQ(Described(target), Described(from));
            // For an array only one element is changed. If the copy shared its elements with the
            // source, the source would change too, and the comparison with the earlier text below
            // would fail.
            if (target.IsArray()) target[target.ArrayLowBound()] = Variant("changed");
            else target = Variant("changed");
            EXPECT_NE(Described(target), Described(from));
            EXPECT_EQ(Described(from), before);
        }
        Variant self = from;
        // The reference makes this a self-assignment that the compiler does not see as one; the
        // content must not be released before it is copied.
        const Variant& alias = self;
        self = alias;
        EXPECT_EQ(Described(self), Described(from));
    }
    // A value takes an element of its own array, even one that is an array.
    Variant nested = kinds.back();
    // The right side lives inside the array that this assignment replaces, so the element has to
    // be secured before the old content goes. Indexes start at 0: [1] is the inner array, and the
    // next [1] is its long text.
    nested = nested[1];
    EXPECT_EQ(Described(nested), "Variant:[Integer:1,String:" + longText + ",]");
    nested = nested[1];
    EXPECT_EQ(Described(nested), "String:" + longText);
    // A value moved from can be assigned again.
    Variant moved = Variant(longText);
    Variant taken = std::move(moved);
    // The moved-from object is not read, only given a new value; kinds[2] is the integer 7.
    moved = kinds[2];
    EXPECT_EQ(Described(moved), "Integer:7");
    EXPECT_EQ(Described(taken), "String:" + longText);
}

TEST_F(VariantTest, ArraysCopyByValueAndCheckBounds)
{
    // Both bounds are included, so this makes three elements, indexes 1 to 3, and integer elements
    // start at 0.
    Variant a = VarArrayCreate(1, 3, varInteger);
    EXPECT_EQ(a.VarType(), varArray | varInteger);
    EXPECT_EQ(VarArrayLowBound(a, 1), 1);
    EXPECT_EQ(VarArrayHighBound(a, 1), 3);
    EXPECT_EQ(a[2].AsInteger(), 0);
    a[2] = Variant(5);
    Variant b = a;
    b[2] = Variant(6);
    EXPECT_EQ(a[2].AsInteger(), 5);
    EXPECT_EQ(b[2].AsInteger(), 6);
    // 0 and 4 lie just outside the two bounds; the lower bound is 1 here, so index 0 is invalid.
    EXPECT_THROW(a[0], EVariantBadIndexError);
    EXPECT_THROW(a[4], EVariantBadIndexError);
    EXPECT_THROW(VarArrayCreate(3, 1, varVariant), EVariantArrayCreateError);
    EXPECT_THROW(Variant(1).ArrayLowBound(), EVariantInvalidOpError);
    Variant empty = VarArrayOf({});
    // An array without elements is allowed and has the high bound -1, so a loop from 0 up to the
    // high bound does not run.
    EXPECT_EQ(VarArrayHighBound(empty, 1), -1);
    EXPECT_THROW(a.AsInteger(), EVariantTypeCastError);
}

}  // namespace
