/*
 * Turns a filter text such as "Qty > 5 AND Name LIKE 'A%'" into a tree of conditions and tests
 * records against it. The text is first cut whole into tokens, then a recursive descent parser
 * builds the nodes, with OR binding loosest, then AND, then NOT. While parsing, field names become
 * field numbers plus slots, and literals are converted to suit the field they meet, so that
 * evaluation does little work per record. The three evaluating methods share one tree walk and
 * differ only in how a field's value is fetched. Logic is two-valued: a comparison that meets a
 * null is simply false.
 */
#include "platform/hostlib/data/filter_expr.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/hostlib/core/format.h"

namespace hostlib {

namespace {

enum class Tok { End, Name, Text, Number, Op, LParen, RParen, Comma };

struct Token {
    Tok kind = Tok::End;
    std::string text;
    // Set for a name written in [ ], which keeps it from being read as a keyword: [NULL] or [And]
    // names a field.
    bool bracketed = false;
};

// Does not return, and callers rely on it: ParseOperand's switch ends in such calls with no return
// value after them.
[[noreturn]] void SyntaxError(const std::string& what)
{
    DatabaseError(Format(db_messages::SFilterSyntax, what));
}

// A digit, or a decimal separator, sign or sign and separator before one.
bool StartsNumber(const std::string& s, std::size_t i, char decimal)
{
    // Reading past the end gives 0, so looking one or two characters ahead needs no length check.
    // The cast matters because std::isdigit is undefined for negative values.
    const auto at = [&s](std::size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : '\0'; };
    if (at(i) == '-' || at(i) == '+') ++i;
    if (std::isdigit(at(i))) return true;
    return (at(i) == '.' || at(i) == static_cast<unsigned char>(decimal)) && std::isdigit(at(i + 1));
}

// Cuts the whole text before any parsing, so a stray character or an open quote is reported ahead
// of any grammar error. The result ends with an End token, which the parser uses as its stop mark.
std::vector<Token> Tokenize(const std::string& s)
{
    std::vector<Token> out;
    // Room for a token every few characters from the start: a long text is
    // not copied token by token into ever larger blocks.
    out.reserve(s.size() / 4 + 2);
    const char decimal = FormatSettings().DecimalSeparator;
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (std::isspace(c)) {
            ++i;
            continue;
        }
        Token t;
        // Tested before numbers, so with a comma as the decimal separator ",5" still yields a
        // comma and then 5.
        if (c == '(' || c == ')' || c == ',') {
            t.kind = c == '(' ? Tok::LParen : c == ')' ? Tok::RParen : Tok::Comma;
            t.text = std::string(1, static_cast<char>(c));
            ++i;
        } else if (c == '[') {
            // The first ']' closes the name and there is no escape for it. What stands between is
            // taken as it is, spaces included.
            const std::size_t close = s.find(']', i + 1);
            if (close == std::string::npos) SyntaxError("missing ']'");
            t.kind = Tok::Name;
            t.text = s.substr(i + 1, close - i - 1);
            t.bracketed = true;
            i = close + 1;
        } else if (c == '\'' || c == '"') {
            t.kind = Tok::Text;
            ++i;
            for (;;) {
                if (i >= s.size()) SyntaxError("unterminated text");
                if (s[i] == static_cast<char>(c)) {
                    // A doubled quote stands for one quote character: 'it''s' gives it's. The
                    // other kind of quote needs no doubling, and the text ends at the first single
                    // occurrence of the opening one.
                    if (i + 1 < s.size() && s[i + 1] == static_cast<char>(c)) {
                        t.text += s[i];
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                t.text += s[i++];
            }
        } else if (StartsNumber(s, i, decimal)) {
            t.kind = Tok::Number;
            // The texts know no arithmetic, so a sign before a number is its own.
            if (c == '-') t.text += '-';
            // A plus is skipped without being stored, so "+5" and "5" give the same token text.
            if (c == '-' || c == '+') ++i;
            while (i < s.size()) {
                const unsigned char d = static_cast<unsigned char>(s[i]);
                // With a comma as the decimal separator a comma between digits
                // is one; list items are written ", ".
                const bool sep = d == '.' || (d == static_cast<unsigned char>(decimal) &&
                                              (decimal != ',' || (i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))));
                // An 'e' belongs to the number only when a digit or a sign follows. Both
                // characters are then taken at once, since a sign would otherwise end the loop.
                const bool exp = (d == 'e' || d == 'E') && i + 1 < s.size() &&
                                 (std::isdigit(static_cast<unsigned char>(s[i + 1])) || s[i + 1] == '-' || s[i + 1] == '+');
                // The local decimal separator is stored as '.', so the token text no longer
                // depends on the settings: "1,5" under a comma becomes "1.5". Malformed runs such
                // as "1.2.3" pass here and are refused in ParseOperand.
                if (std::isdigit(d) || sep) t.text += d == static_cast<unsigned char>(decimal) ? '.' : static_cast<char>(d);
                else if (exp) {
                    t.text += static_cast<char>(d);
                    t.text += s[++i];
                } else break;
                ++i;
            }
        } else if (std::isalpha(c) || c == '_') {
            t.kind = Tok::Name;
            // A dot is part of a bare name, so Orders.Qty is one token and reaches the resolver
            // whole.
            while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_' || s[i] == '.'))
                t.text += s[i++];
        } else if (c == '<' || c == '>' || c == '=' || c == '!') {
            t.kind = Tok::Op;
            t.text = std::string(1, static_cast<char>(c));
            ++i;
            // Joins "<=", ">=", "==", "!=" and "<>". "=>" is not joined; it becomes two operators,
            // which the parser refuses.
            if (i < s.size() && (s[i] == '=' || (c == '<' && s[i] == '>'))) t.text += s[i++];
            if (t.text == "!") SyntaxError("unexpected '!'");
            // The two alternative spellings are reduced here, so the parser knows just =, <>, <,
            // <=, > and >=.
            if (t.text == "!=") t.text = "<>";
            if (t.text == "==") t.text = "=";
        } else {
            SyntaxError(Format("unexpected character '%s'", std::string(1, static_cast<char>(c))));
        }
        out.push_back(std::move(t));
    }
    // Peek and Take depend on this closing End token: it keeps the token list from being empty and
    // gives the position somewhere to rest.
    out.push_back(Token{});
    return out;
}

bool IsKeyword(const Token& t, const char* word) { return t.kind == Tok::Name && !t.bracketed && SameText(t.text, word); }

}  // namespace

// One node of the parsed tree; kind decides which of the other members mean anything. Evaluation
// only reads nodes, so what can be worked out in advance, such as opCode and the integer range, is
// settled during parsing.
struct FilterExpression::Node {
    enum class Kind { And, Or, Not, Compare, Like, Between, In, IsNull, Constant };
    Kind kind = Kind::Constant;
    std::string op;  // Compare
    enum class Op { Eq, Ne, Lt, Le, Gt, Ge };
    Op opCode = Op::Eq;  // op, read once
    // A field compared with an integer: the field's operand (0 or 1), -1
    // for other comparisons, and the Integers that pass as a range (or,
    // for <>, those that do not), so that a stored Integer is tested
    // without going through the comparison rules.
    int integerField = -1;
    // Both ends are inclusive, and an open side holds the 64-bit limit: "Qty > 5" is stored as 6
    // up to INT64_MAX.
    std::int64_t low = 0;
    std::int64_t high = 0;
    bool outside = false;
    // Reverses the result of IsNull, Like, Between and In. A Compare node leaves it false, since
    // its operator already says what is meant.
    bool negate = false;
    std::vector<std::unique_ptr<Node>> children;  // And, Or, Not
    // Operands: field >= 0, else the literal.
    struct Operand {
        int field = -1;
        // Position of the field in the order of first appearance. In "a > 1 AND b < 2 AND a < 9"
        // both mentions of a have slot 0 and b has slot 1.
        int slot = -1;  // of field in the expression's Fields()
        Variant literal;
        bool isNullLiteral = false;
        bool prefix = false;  // text ending in '*' under partial compare
    };
    // The order is fixed by kind: the two sides for Compare and Like; value, low, high for
    // Between; the value and then the list items for In; a single operand for IsNull.
    std::vector<Operand> operands;
    bool constant = false;
};

namespace {

using Node = FilterExpression::Node;
using Operand = Node::Operand;

// Recursive descent over the token list, with one method per level of precedence. It keeps
// references to the resolver, the type lookup and the field list, so these must outlive it; Parse
// uses it as a temporary within one statement.
class Parser {
public:
    Parser(const std::string& text, FilterExpression::Options options, const FilterExpression::FieldResolver& resolve,
           const FilterExpression::FieldTypeOf& typeOf, std::vector<int>& fields)
        : tokens_(Tokenize(text)), options_(options), resolve_(resolve), typeOf_(typeOf), fields_(fields)
    {
    }

    std::unique_ptr<Node> Run()
    {
        auto node = ParseOr();
        // Text left over after a complete expression is an error, as in "a = 1 b = 2" or with a
        // surplus ')'.
        if (Peek().kind != Tok::End) SyntaxError(Format("unexpected '%s'", Peek().text));
        return node;
    }

private:
    const Token& Peek() const { return tokens_[pos_]; }
    // Stays on the final End token instead of moving past it, so repeated calls at the end of the
    // text keep returning End.
    const Token& Take() { return tokens_[pos_ < tokens_.size() - 1 ? pos_++ : pos_]; }
    bool TakeKeyword(const char* word)
    {
        if (!IsKeyword(Peek(), word)) return false;
        ++pos_;
        return true;
    }
    void Expect(Tok kind, const char* what)
    {
        if (Peek().kind != kind) SyntaxError(Format("%s expected", what));
        ++pos_;
    }

    // A chain of one operator becomes one node with many children, so that
    // a long chain is not a deep tree.
    std::unique_ptr<Node> Combine(Node::Kind kind, std::unique_ptr<Node> left, std::unique_ptr<Node> right)
    {
        // Only the left side is flattened: "a OR b OR c" gives one Or with three children, while
        // "a OR (b OR c)" keeps the inner node. The left node is reused, so growing a chain by one
        // costs one push.
        if (left->kind == kind) {
            left->children.push_back(std::move(right));
            return left;
        }
        auto n = std::make_unique<Node>();
        n->kind = kind;
        n->children.push_back(std::move(left));
        n->children.push_back(std::move(right));
        return n;
    }

    std::unique_ptr<Node> ParseOr()
    {
        auto left = ParseAnd();
        while (TakeKeyword("OR")) left = Combine(Node::Kind::Or, std::move(left), ParseAnd());
        return left;
    }

    std::unique_ptr<Node> ParseAnd()
    {
        auto left = ParseNot();
        while (TakeKeyword("AND")) left = Combine(Node::Kind::And, std::move(left), ParseNot());
        return left;
    }

    // NOT and parentheses both recurse through here, which makes it the one place where depth has
    // to be counted. The count drops again on return, so a long AND chain does not use it up.
    std::unique_ptr<Node> ParseNot()
    {
        if (depth_ >= kMaxDepth) SyntaxError("expression nested too deeply");
        ++depth_;
        auto node = ParseNested();
        --depth_;
        return node;
    }

    std::unique_ptr<Node> ParseNested()
    {
        if (TakeKeyword("NOT")) {
            auto n = std::make_unique<Node>();
            n->kind = Node::Kind::Not;
            // Goes back to ParseNot and not to ParseOr, so NOT covers just the next condition:
            // "NOT a = 1 AND b = 2" means (NOT a = 1) AND b = 2.
            n->children.push_back(ParseNot());
            return n;
        }
        if (Peek().kind == Tok::LParen) {
            ++pos_;
            auto inner = ParseOr();
            Expect(Tok::RParen, "')'");
            return inner;
        }
        return ParseCondition();
    }

    Operand ParseOperand()
    {
        // The reference stays valid because the token list is not changed once the parser has been
        // built.
        const Token& t = Take();
        Operand o;
        switch (t.kind) {
        case Tok::Name:
            if (!t.bracketed) {
                if (SameText(t.text, "NULL")) {
                    o.literal = Variant::Null();
                    o.isNullLiteral = true;
                    return o;
                }
                if (SameText(t.text, "TRUE") || SameText(t.text, "FALSE")) {
                    o.literal = Variant(SameText(t.text, "TRUE"));
                    return o;
                }
            }
            // A bare word other than NULL, TRUE or FALSE is taken as a field name, even when it
            // spells a keyword. A negative number from the resolver means the field is unknown.
            o.field = resolve_(t.text);
            if (o.field < 0) SyntaxError(Format(db_messages::SFieldNotFound, t.text));
            // Looks for the field among those already met; a miss gives the list's size, which is
            // exactly the slot the new entry gets. The list is the expression's own, so slots and
            // Fields() stay in step.
            o.slot = static_cast<int>(std::find(fields_.begin(), fields_.end(), o.field) - fields_.begin());
            if (o.slot == static_cast<int>(fields_.size())) fields_.push_back(o.field);
            return o;
        case Tok::Text:
            o.literal = Variant(t.text);
            return o;
        case Tok::Number: {
            double d = 0;
            // Made once: a long list of numbers would build the settings' texts for each.
            static const TFormatSettings english = EnglishFormatSettings();
            // English settings fit because Tokenize has already turned the local separator into
            // '.'.
            if (!TryStrToFloat(t.text, d, english)) SyntaxError(Format("bad number '%s'", t.text));
            std::int64_t i = 0;
            // Whole numbers are kept as integers, which SettleInteger needs. "5." and "1e3" become
            // floating point, and so do digits too many for 64 bits.
            if (t.text.find_first_of(".eE") == std::string::npos && TryStrToInt64(t.text, i)) o.literal = Variant(static_cast<long long>(i));
            else o.literal = Variant(d);
            return o;
        }
        case Tok::End:
            SyntaxError("unexpected end of text");
        default:
            SyntaxError(Format("unexpected '%s'", t.text));
        }
    }

    // A literal compared with a field takes the field's type.
    void Adapt(Operand& literal, const Operand& other, bool forPattern)
    {
        // Leaves alone fields, NULL, and literals that do not face a field. ParseCondition can
        // therefore call this both ways round for a comparison, and at most one call has an
        // effect.
        if (literal.field >= 0 || other.field < 0 || literal.isNullLiteral) return;
        if (!VarIsStr(literal.literal)) return;
        const std::string text = literal.literal.AsString();
        // Comes before the conversion by type, because "12*" would not convert to a number. The
        // literal stays text, and evaluation compares it with the value's text form.
        if (!forPattern && options_.PartialCompare && !text.empty() && text.back() == '*') {
            literal.prefix = true;
            literal.literal = Variant(text.substr(0, text.size() - 1));
            return;
        }
        if (forPattern) return;
        const TFieldType type = typeOf_(other.field);
        try {
            switch (type) {
            case ftSmallint:
            case ftInteger:
            case ftWord:
            case ftAutoInc:
            case ftLargeint:
            case ftFloat:
            case ftCurrency:
            case ftBCD:
            case ftFMTBcd:
                // A quoted number ends up as floating point, so "Qty = '5'" uses the general
                // comparison while "Qty = 5" can use the integer range.
                literal.literal = Variant(StrToFloat(text));
                break;
            case ftDate:
            case ftTime:
            case ftDateTime:
            case ftTimeStamp:
                literal.literal = Variant::FromDate(StrToDateTime(text));
                break;
            case ftBoolean:
                literal.literal = Variant(StrToBool(text));
                break;
            default:
                break;
            }
        } catch (const Exception&) {
            // Conversion failures are reported as filter syntax errors, so a bad literal shows up
            // when the filter is parsed and not on the first record.
            SyntaxError(Format("'%s' is not a valid value for this field", text));
        }
    }

    std::unique_ptr<Node> ParseCondition()
    {
        auto n = std::make_unique<Node>();
        Operand left = ParseOperand();
        // A literal with nothing after it to compare with must be a condition by itself. Numbers,
        // texts and NULL are refused here.
        if (left.field < 0 && (Peek().kind == Tok::End || Peek().kind == Tok::RParen || IsKeyword(Peek(), "AND") ||
                               IsKeyword(Peek(), "OR"))) {
            // A bare TRUE or FALSE.
            if (left.literal.VarType() != varBoolean) SyntaxError("condition expected");
            n->kind = Node::Kind::Constant;
            n->constant = left.literal.AsBoolean();
            return n;
        }
        bool negate = false;
        if (TakeKeyword("IS")) {
            n->kind = Node::Kind::IsNull;
            n->negate = TakeKeyword("NOT");
            if (!TakeKeyword("NULL")) SyntaxError("NULL expected");
            n->operands.push_back(left);
            return n;
        }
        if (TakeKeyword("NOT")) negate = true;
        if (TakeKeyword("LIKE")) {
            n->kind = Node::Kind::Like;
            Operand pattern = ParseOperand();
            n->operands = {left, pattern};
        } else if (TakeKeyword("BETWEEN")) {
            n->kind = Node::Kind::Between;
            Operand low = ParseOperand();
            // This AND belongs to BETWEEN and is consumed here, before ParseAnd can see it: in "a
            // BETWEEN 1 AND 5 AND b = 2" only the second one joins conditions.
            if (!TakeKeyword("AND")) SyntaxError("AND expected");
            Operand high = ParseOperand();
            Adapt(low, left, false);
            Adapt(high, left, false);
            n->operands = {left, low, high};
        } else if (TakeKeyword("IN")) {
            n->kind = Node::Kind::In;
            Expect(Tok::LParen, "'('");
            n->operands.push_back(left);
            for (;;) {
                Operand item = ParseOperand();
                Adapt(item, left, false);
                item.prefix = false;
                n->operands.push_back(item);
                if (Peek().kind == Tok::Comma) {
                    ++pos_;
                    continue;
                }
                Expect(Tok::RParen, "')'");
                break;
            }
        } else {
            if (negate) SyntaxError("LIKE, BETWEEN or IN expected after NOT");
            if (Peek().kind != Tok::Op) SyntaxError(Peek().kind == Tok::End ? "operator expected" : Format("unexpected '%s'", Peek().text));
            n->kind = Node::Kind::Compare;
            n->op = Take().text;
            Operand right = ParseOperand();
            // "x = NULL" is treated as IS NULL and "x <> NULL" as IS NOT NULL, on either side of
            // the operator. As a plain comparison both would be false for every record.
            if (right.isNullLiteral || left.isNullLiteral) {
                if (n->op != "=" && n->op != "<>") SyntaxError("NULL can only be compared with = or <>");
                n->kind = Node::Kind::IsNull;
                n->negate = n->op == "<>";
                n->operands.push_back(left.isNullLiteral ? right : left);
                return n;
            }
            Adapt(right, left, false);
            Adapt(left, right, false);
            if ((left.prefix || right.prefix) && n->op != "=" && n->op != "<>") {
                // Only equality compares by prefix; elsewhere '*' is a character.
                if (left.prefix) left.literal = Variant(left.literal.AsString() + "*"), left.prefix = false;
                if (right.prefix) right.literal = Variant(right.literal.AsString() + "*"), right.prefix = false;
            }
            n->operands = {left, right};
            n->opCode = n->op == "=" ? Node::Op::Eq : n->op == "<>" ? Node::Op::Ne : n->op == "<" ? Node::Op::Lt
                      : n->op == "<=" ? Node::Op::Le : n->op == ">" ? Node::Op::Gt : Node::Op::Ge;
            // Has to follow the two assignments above, since it reads both the operands and
            // opCode.
            SettleInteger(*n);
        }
        n->negate = negate;
        return n;
    }

    // Looks for a field on one side and an integer literal on the other and stores the comparison
    // as a range. Two fields, a prefix text or a literal of another type leave integerField at -1,
    // and the general rules apply.
    static void SettleInteger(Node& n)
    {
        for (int side = 0; side < 2; ++side) {
            const Operand& field = n.operands[static_cast<std::size_t>(side)];
            const Operand& other = n.operands[static_cast<std::size_t>(1 - side)];
            if (field.field < 0 || field.prefix || other.field >= 0 || other.prefix) continue;
            const TVarType type = other.literal.VarType();
            if (type != varInteger && type != varInt64 && type != varSmallint && type != varShortInt && type != varByte &&
                type != varWord && type != varLongWord)
                continue;
            n.integerField = side;
            // Beyond the Integers every literal acts alike, and k + 1 and
            // k - 1 cannot overflow.
            const std::int64_t k = std::clamp<std::int64_t>(other.literal.AsInt64(), std::int64_t{INT32_MIN} - 1,
                                                            std::int64_t{INT32_MAX} + 1);
            // Written with the literal first, the comparison reads the other way.
            Node::Op op = n.opCode;
            // "5 > Qty" is turned into Qty < 5, so high becomes 4. Equality and inequality read
            // the same both ways.
            if (side == 1) op = op == Node::Op::Lt ? Node::Op::Gt : op == Node::Op::Gt ? Node::Op::Lt
                              : op == Node::Op::Le ? Node::Op::Ge : op == Node::Op::Ge ? Node::Op::Le : op;
            // With the literal 3000000000, k is held at 2147483648. "Qty < 3000000000" then gives
            // high 2147483647, which every Integer passes, while "=" gives a range that no Integer
            // reaches.
            n.low = op == Node::Op::Lt || op == Node::Op::Le ? INT64_MIN : op == Node::Op::Gt ? k + 1 : k;
            n.high = op == Node::Op::Gt || op == Node::Op::Ge ? INT64_MAX : op == Node::Op::Lt ? k - 1 : k;
            n.outside = op == Node::Op::Ne;
            return;
        }
    }

    // NOTs and parentheses deeper than this are refused before they exhaust
    // the stack of the parser, the evaluator or the tree's destruction.
    static constexpr int kMaxDepth = 200;

    std::vector<Token> tokens_;
    std::size_t pos_ = 0;
    int depth_ = 0;
    FilterExpression::Options options_;
    const FilterExpression::FieldResolver& resolve_;
    const FilterExpression::FieldTypeOf& typeOf_;
    std::vector<int>& fields_;
};

Variant Fold(const Variant& v, bool caseInsensitive)
{
    if (caseInsensitive && VarIsStr(v)) return Variant(AnsiUpperCase(v.AsString()));
    return v;
}

}  // namespace

// Defined here, after Node, because destroying the root pointer needs the complete type.
FilterExpression::~FilterExpression() = default;

std::unique_ptr<FilterExpression> FilterExpression::Parse(const std::string& text, Options options,
                                                          const FieldResolver& resolve, const FieldTypeOf& typeOf)
{
    std::unique_ptr<FilterExpression> e(new FilterExpression());
    e->options_ = options;
    // An empty or blank text leaves root_ unset, which the evaluating methods take as a filter
    // that accepts every record.
    if (!Trim(text).empty()) e->root_ = Parser(text, options, resolve, typeOf, e->fields_).Run();
    return e;
}

// '_' stands for exactly one char of the text. Case is not handled here; the tree walk folds both
// texts beforehand when asked to.
bool FilterLike(const std::string& text, const std::string& pattern)
{
    // Greedy walk with one backtracking point: the last '%' seen.
    std::size_t t = 0, p = 0, starP = std::string::npos, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '_' || pattern[p] == text[t])) {
            ++t;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '%') {
            starP = p++;
            starT = t;
        } else if (starP != std::string::npos) {
            // On a mismatch the last '%' takes one more character and matching resumes behind it.
            // For "aab" and "%ab" the first try fails at the second 'a', starT moves to 1, and
            // "ab" then matches to the end.
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '%') ++p;
    // Once the text is used up, only trailing '%' may remain. An empty text thus matches an empty
    // pattern or one made solely of '%'.
    return p == pattern.size();
}

namespace {

// An operand's value: a literal is read in place unless it must be folded;
// a field's value as read gives it (into holder or in place).
// The holder stays empty when nothing had to be made, so that reading in
// place costs no Variant.
using Holder = std::optional<Variant>;

template <class Read>
const Variant& OperandValue(const Operand& o, const Read& read, const FilterExpression::Options& options, Holder& holder)
{
    const Variant& v = o.field >= 0 ? read(o, holder) : o.literal;
    if (!options.CaseInsensitive || !VarIsStr(v)) return v;
    // The folded text is complete before holder is written, because v may refer to the value
    // inside holder. The returned reference lives only as long as the caller's holder or the
    // record's own value.
    Variant folded = Fold(v, true);
    holder = std::move(folded);
    return *holder;
}

// The text of a value, in place when it is one.
const std::string& TextOf(const Variant& v, std::string& holder)
{
    if (const std::string* text = v.StringValue()) return *text;
    holder = v.AsString();
    return holder;
}

bool Compared(Node::Op op, const Variant& a, const Variant& b)
{
    switch (op) {
    case Node::Op::Eq: return a == b;
    case Node::Op::Ne: return !(a == b);
    case Node::Op::Lt: return a < b;
    case Node::Op::Le: return a <= b;
    case Node::Op::Gt: return a > b;
    case Node::Op::Ge: return a >= b;
    }
    return false;
}

// Walks the tree for one record. The read parameter fetches a field's value and is the only thing
// that differs between the callers. An exception from a comparison passes through to them.
template <class Read>
bool EvalNode(const Node& n, const Read& read, const FilterExpression::Options& options)
{
    switch (n.kind) {
    case Node::Kind::Constant:
        return n.constant;
    case Node::Kind::And:
    case Node::Kind::Or: {
        // Every side runs so that a type error anywhere surfaces.
        int trues = 0;
        for (const auto& child : n.children) trues += EvalNode(*child, read, options) ? 1 : 0;
        return n.kind == Node::Kind::And ? trues == static_cast<int>(n.children.size()) : trues > 0;
    }
    case Node::Kind::Not:
        // A condition false because of a null turns true here: for a null a, "a <> 1" is false but
        // "NOT a = 1" is true. NOT written inside IN, LIKE or BETWEEN acts differently, since
        // their null checks return false before negate is applied.
        return !EvalNode(*n.children[0], read, options);
    case Node::Kind::IsNull: {
        Holder holder;
        return OperandValue(n.operands[0], read, options, holder).IsNull() != n.negate;
    }
    case Node::Kind::Compare: {
        if (n.integerField >= 0) {
            // What the rules give for two integers, read in place.
            Holder holder;
            const Variant& v = read(n.operands[static_cast<std::size_t>(n.integerField)], holder);
            // Null or a value stored as another type falls through to the general rules below. The
            // field is then read a second time, so under Evaluate the callback can run twice for
            // it.
            if (v.VarType() == varInteger) {
                const std::int64_t stored = v.AsInteger();
                return (n.low <= stored && stored <= n.high) != n.outside;
            }
        }
        Holder left, right;
        const Variant& a = OperandValue(n.operands[0], read, options, left);
        const Variant& b = OperandValue(n.operands[1], read, options, right);
        if (a.IsNull() || b.IsNull()) return false;
        if (n.operands[0].prefix || n.operands[1].prefix) {
            const bool leftPrefix = n.operands[0].prefix;
            std::string prefixText, wholeText;
            const std::string& prefix = TextOf(leftPrefix ? a : b, prefixText);
            const std::string& whole = TextOf(leftPrefix ? b : a, wholeText);
            // A value shorter than the prefix does not match: with 'ab*', "abc" passes and "a"
            // does not. A lone '*' leaves an empty prefix, which matches any value that is not
            // null.
            const bool match = whole.compare(0, prefix.size(), prefix) == 0;
            return n.opCode == Node::Op::Eq ? match : !match;
        }
        return Compared(n.opCode, a, b);
    }
    case Node::Kind::Like: {
        Holder left, right;
        const Variant& a = OperandValue(n.operands[0], read, options, left);
        const Variant& b = OperandValue(n.operands[1], read, options, right);
        if (a.IsNull() || b.IsNull()) return false;
        std::string text, pattern;
        return FilterLike(TextOf(a, text), TextOf(b, pattern)) != n.negate;
    }
    case Node::Kind::Between: {
        Holder value, low, high;
        const Variant& v = OperandValue(n.operands[0], read, options, value);
        const Variant& lo = OperandValue(n.operands[1], read, options, low);
        const Variant& hi = OperandValue(n.operands[2], read, options, high);
        if (v.IsNull() || lo.IsNull() || hi.IsNull()) return false;
        return (lo <= v && v <= hi) != n.negate;
    }
    case Node::Kind::In: {
        Holder value;
        const Variant& v = OperandValue(n.operands[0], read, options, value);
        if (v.IsNull()) return false;
        bool found = false;
        // Item 0 is the tested value, so the list starts at 1. The search stops at the first hit,
        // and null items are passed over: for the value 2, "NOT IN (1, NULL)" is true.
        for (std::size_t i = 1; i < n.operands.size() && !found; ++i) {
            Holder holder;
            const Variant& item = OperandValue(n.operands[i], read, options, holder);
            found = !item.IsNull() && v == item;
        }
        return found != n.negate;
    }
    }
    return false;
}

}  // namespace

// Fetches each value through the callback by field number. The result is kept in the caller's
// holder, since the tree walk works with references.
bool FilterExpression::Evaluate(const FieldValue& value) const
{
    if (!root_) return true;
    const auto read = [&value](const Operand& o, Holder& holder) -> const Variant& { return holder.emplace(value(o.field)); };
    return EvalNode(*root_, read, options_);
}

// Reads in place from a row of values. columns is indexed by slot and gives the position in row,
// so it needs a valid entry for each field the expression uses, in the order of Fields().
bool FilterExpression::EvaluateRow(const Variant* row, const std::vector<int>& columns) const
{
    if (!root_) return true;
    const auto read = [row, &columns](const Operand& o, Holder&) -> const Variant& {
        return row[columns[static_cast<std::size_t>(o.slot)]];
    };
    return EvalNode(*root_, read, options_);
}

// Expects one pointer per slot, in the order of Fields(), and dereferences it without a check.
bool FilterExpression::EvaluateValues(const Variant* const* values) const
{
    if (!root_) return true;
    // A lone comparison of a stored Integer, the commonest filter, costs
    // no walk of the tree.
    const Node& n = *root_;
    if (n.kind == Node::Kind::Compare && n.integerField >= 0) {
        const Variant& v = *values[static_cast<std::size_t>(n.operands[static_cast<std::size_t>(n.integerField)].slot)];
        // The same range test as in EvalNode, so a change to one must be made in the other. Other
        // stored types and null go on to the full walk.
        if (v.VarType() == varInteger) return (n.low <= v.AsInteger() && v.AsInteger() <= n.high) != n.outside;
    }
    const auto read = [values](const Operand& o, Holder&) -> const Variant& { return *values[static_cast<std::size_t>(o.slot)]; };
    return EvalNode(*root_, read, options_);
}

}  // namespace hostlib
