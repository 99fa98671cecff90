#pragma once
// The controller's filter made ready for one pass over many records. When
// every condition compares a stored field of a known type (texts, integers,
// floats, dates) with constant values, the conditions are settled once into
// typed tests that read each record's value in its place and compare it
// without variants or allocation; any other filter is evaluated the general
// way, record by record. Either way a record passes exactly when the
// criteria's DoFilterRecord says so.
//
// The pass must not outlive a change of the filter, of the controller's
// fields or of the storage's layout; record values may change between
// records.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "components/data/cxFilter.h"

class TcxDataFilterCriteria;
class TcxDataStorage;
class TcxValueDef;

class TcxDataFilterPass {
public:
    explicit TcxDataFilterPass(TcxDataFilterCriteria& criteria);

    // DoFilterRecord's answer for an ordinary record.
    bool Passes(int recordIndex) const;
    // Takes out of records those that do not pass, except keptRecord; the
    // others keep their order. The typed tests are asked in any order; when
    // the general way answers, records is left as it was if it raises.
    void Sift(std::vector<int>& records, int keptRecord) const;
    // Whether the typed tests answer (false: the general way does).
    bool IsTyped() const { return typed_; }

    // A constant or a record's value of a number field: an integer, or a
    // double once a float or a date is involved, as variants compare them.
    struct Number {
        bool IsDouble = false;
        std::int64_t Integer = 0;
        double Float = 0;
        double AsDouble() const { return IsDouble ? Float : static_cast<double>(Integer); }
    };

private:
    enum class Test : std::uint8_t { Order, Like, Between, InList, Null, DateRange };
    // A LIKE pattern without wildcards, with only one final percent, or
    // any other.
    enum class LikeShape : std::uint8_t { Equals, Prefix, Pattern };

    struct Condition;
    // A record's value read from its place (not Null) and tested: the
    // condition's answer.
    using Reader = bool (*)(const Condition& condition, const std::uint8_t* place);
    // Keeps, in order, those of count records (indexes into buffers) that
    // pass the condition; answers how many are left.
    using Sifter = std::size_t (*)(const Condition& condition, const std::uint8_t* const* buffers, int* records,
                                   std::size_t count);
    enum class FieldType : std::uint8_t { Text, Smallint, Integer, Word, LargeInt, Float };
    struct Condition {
        Test Kind = Test::Order;
        TcxFilterOperatorKind Order = foEqual;
        bool Negated = false;
        Reader Read = nullptr;
        Sifter SiftAll = nullptr;  // Read over many records, inlined
        // The value's place in a record's buffer, after its null flag.
        int Offset = 0;
        bool IsText = false;
        const TcxValueDef* Def = nullptr;
        // The answer for a Null value, asked of the operator itself.
        bool NullResult = false;
        std::vector<Number> Numbers;
        // The bounds of an ordering, BETWEEN or date range where every
        // comparison is of integers, or of doubles: no choice per record.
        std::int64_t Integers[2] = {0, 0};
        double Floats[2] = {0, 0};
        std::vector<std::string> Texts;
        // Texts compare with the record's upper case (the criteria ignores
        // case); LIKE then matches as that upper case is made.
        bool UpperCase = false;
        LikeShape Shape = LikeShape::Pattern;
        bool SoftNull = false;
        char Percent = '%';
        char Underscore = '_';
    };
    struct Node {
        TcxFilterBoolOperatorKind Kind = fboAnd;
        int Condition = -1;  // a condition, or a list of Children
        std::vector<Node> Children;
    };

    bool SettleList(TcxFilterCriteriaItemList& list, Node& node);
    bool SettleItem(TcxFilterCriteriaItem& item, Node& node);
    bool SettleOperator(TcxFilterCriteriaItem& item, Condition& condition);
    bool SettleValues(const hostlib::Variant& prepared, Condition& condition);
    bool SettleValue(const hostlib::Variant& value, Condition& condition);

    static void SetReader(Condition& condition, FieldType type);
    template <Reader Read>
    static void UseReader(Condition& condition);
    template <Reader Read>
    static std::size_t SiftBy(const Condition& condition, const std::uint8_t* const* buffers, int* records,
                              std::size_t count);
    // The typed row of tests over count records.
    std::size_t SiftFlat(int* records, std::size_t count) const;

    bool Evaluate(const Node& node, const std::uint8_t* buffer) const;
    static bool EvaluateCondition(const Condition& condition, const std::uint8_t* buffer)
    {
        if (buffer == nullptr || buffer[condition.Offset - 1] == 0) return condition.NullResult;
        return condition.Read(condition, buffer + condition.Offset);
    }
    static bool ReadText(const Condition& condition, const std::uint8_t* place);
    static bool ReadUpperCasePrefix(const Condition& condition, const std::uint8_t* place);
    template <class T, Test K>
    static bool ReadNumber(const Condition& condition, const std::uint8_t* place);
    // O is the ordering of an Order test, fixed so that a sift loop has no
    // choice to make per record.
    template <class T, Test K, TcxFilterOperatorKind O = foEqual>
    static bool ReadUniform(const Condition& condition, const std::uint8_t* place);
    static bool TestText(const Condition& condition, std::string_view text);
    static bool TestLike(const Condition& condition, std::string_view text);

    TcxDataFilterCriteria* criteria_ = nullptr;
    TcxDataStorage* storage_ = nullptr;
    int recordCount_ = 0;
    bool typed_ = false;
    // The root is an AND of conditions only: they are tested in a row.
    bool flat_ = false;
    Node root_;
    std::vector<Condition> conditions_;
};
