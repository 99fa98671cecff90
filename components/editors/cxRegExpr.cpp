/*
 * Compiles a regular expression into a graph of states and runs it one character at a time, so
 * that input can be tested, completed or taken back as it is typed. Compile cuts the text into
 * lexems, parses them into a tree of alternatives and items, links the items' states and hands the
 * tree to an automaton. The tree owns the states; successor lists and group references are plain
 * pointers into it. The automaton keeps the set of states reached and a stack of earlier sets.
 * Errors are collected per stage and thrown together; stepping before a successful Compile raises
 * an exception.
 */
#include "components/editors/cxRegExpr.h"

#include <algorithm>
#include <initializer_list>
#include <limits>

#include "components/editors/cxEditConsts.h"
#include "components/foundation/cxClasses.h"
#include "platform/hostlib/core/format_settings.h"
#include "platform/hostlib/core/format.h"
#include "platform/system/text_conversion.h"

namespace {

using quelvo::sys::Utf8Characters;

bool IsBlankChar(char32_t ch)
{
    // The set serves twice: the scanner skips these characters between the parts of an expression,
    // and TcxRegExprSpace accepts them as white space. Character 0 counts as blank, the vertical
    // tab (11) does not.
    switch (ch) {
    case 0: case 9: case 10: case 12: case 13: case 32: return true;
    default: return false;
    }
}

bool IsDigitChar(char32_t ch) { return ch >= U'0' && ch <= U'9'; }

std::string CharText(char32_t ch)
{
    std::string text;
    quelvo::sys::AppendCharacter(text, ch);
    return text;
}

// The first character of a lexem's UTF-8 value.
char32_t FirstChar(const std::string& text)
{
    const std::u32string characters = Utf8Characters(text);
    return characters.empty() ? 0 : characters.front();
}

// The locale's separators are single bytes; one above 0x7F stands as the
// text conversions keep it.
char32_t LocaleChar(char byte) { return FirstChar(std::string(1, byte)); }

// The other case of a letter: ASCII letters plainly, others as the user's
// locale maps them; a character whose mapping is not one character keeps its
// case.
char32_t MappedCase(char32_t ch, std::string (*ascii)(std::string_view), std::string (*locale)(std::string_view))
{
    if (ch < 0x80) return static_cast<unsigned char>(ascii(CharText(ch))[0]);
    const std::u32string mapped = Utf8Characters(locale(CharText(ch)));
    return mapped.size() == 1 ? mapped.front() : ch;
}

char32_t LocaleUpper(char32_t ch) { return MappedCase(ch, &hostlib::UpperCase, &hostlib::AnsiUpperCase); }
char32_t LocaleLower(char32_t ch) { return MappedCase(ch, &hostlib::LowerCase, &hostlib::AnsiLowerCase); }

std::string Res(const TcxResourceString& res) { return cxGetResourceString(res); }

// "%s" in a message is filled with the one argument.
std::string ResFmt(const TcxResourceString& res, const std::string& arg)
{
    std::string text = Res(res);
    // A message without "%s" comes back unchanged, and just the first "%s" is replaced.
    const auto pos = text.find("%s");
    if (pos != std::string::npos) text.replace(pos, 2, arg);
    return text;
}

const std::string kQuoteArg = " ' ";

}  // namespace

// ---------------------------------------------------------------------------
// Character tests.

bool TcxRegExprSymbol::Check(char32_t& ch, bool caseInsensitive) const
{
    // The exact match comes first, so a character already in the expression's case needs no
    // mapping. With case ignored, both sides are compared in upper case: for the symbol 'A' a
    // typed 'a' is accepted and handed back as 'A'.
    if (ch == FValue) return true;
    if (caseInsensitive && LocaleUpper(ch) == LocaleUpper(FValue)) {
        ch = FValue;  // the expression's case wins
        return true;
    }
    return false;
}

std::unique_ptr<TcxRegExprItem> TcxRegExprSymbol::Clone() const { return std::make_unique<TcxRegExprSymbol>(FValue); }

// The separator is read from the format settings at each call instead of being stored, so a
// compiled expression follows a later change of the settings. The decimal separator differs:
// ScanEscape fixes it as a symbol while scanning.
char32_t TcxRegExprTimeSeparator::Value() const { return LocaleChar(hostlib::FormatSettings().TimeSeparator); }

bool TcxRegExprTimeSeparator::Check(char32_t& ch, bool) const { return ch == Value(); }

std::unique_ptr<TcxRegExprItem> TcxRegExprTimeSeparator::Clone() const
{
    return std::make_unique<TcxRegExprTimeSeparator>();
}

char32_t TcxRegExprDateSeparator::Value() const { return LocaleChar(hostlib::FormatSettings().DateSeparator); }

bool TcxRegExprDateSeparator::Check(char32_t& ch, bool) const { return ch == Value(); }

std::unique_ptr<TcxRegExprItem> TcxRegExprDateSeparator::Clone() const
{
    return std::make_unique<TcxRegExprDateSeparator>();
}

bool TcxRegExprSubrange::Contains(char32_t ch) const { return FStartValue <= ch && ch <= FFinishValue; }

bool TcxRegExprSubrange::Check(char32_t& ch, bool caseInsensitive) const
{
    // A character that lies in the range as typed is accepted before its other case is looked at,
    // so it is not rewritten.
    if (Contains(ch))
        return true;
    if (!caseInsensitive)
        return false;
    // The other case of a letter may lie in the range; as with a symbol, the
    // character then takes the case the expression names.
    for (const char32_t other : {LocaleUpper(ch), LocaleLower(ch)}) {
        // Upper case is tried first. For the range A-F a typed 'c' maps to 'C', which lies inside,
        // and ch becomes 'C'. The test against ch skips a mapping that changes nothing, as
        // Contains has already refused that character.
        if (other != ch && Contains(other)) {
            ch = other;
            return true;
        }
    }
    return false;
}

std::unique_ptr<TcxRegExprItem> TcxRegExprSubrange::Clone() const
{
    return std::make_unique<TcxRegExprSubrange>(FStartValue, FFinishValue);
}

bool TcxRegExprUserEnumeration::ItemsCheck(char32_t& ch, bool caseInsensitive) const
{
    // The search stops at the first item that accepts, so at most one item rewrites ch, and the
    // order of the items decides which one.
    return std::any_of(FItems.begin(), FItems.end(), [&](const auto& item) { return item->Check(ch, caseInsensitive); });
}

bool TcxRegExprUserEnumeration::Check(char32_t& ch, bool caseInsensitive) const
{
    // An inverse class accepts only characters none of its items knows, so a
    // symbol item must not rewrite the character it then rejects. A character
    // the class names as typed keeps its case, whatever item comes first.
    char32_t probe = ch;
    // For [aA] a typed 'A' is found by the exact pass and stays 'A'; the second pass alone would
    // stop at 'a' and change it. Both passes count for an inverse class too, so [^a] refuses 'A'
    // when case is ignored.
    const bool found = ItemsCheck(probe, false) || (caseInsensitive && ItemsCheck(probe, true));
    if (Inverse()) return !found;
    if (found) ch = probe;
    return found;
}

std::unique_ptr<TcxRegExprItem> TcxRegExprUserEnumeration::Clone() const
{
    auto copy = std::make_unique<TcxRegExprUserEnumeration>(Inverse());
    for (const auto& item : FItems) copy->Add(item->Clone());
    return copy;
}

// Comparing with Inverse() flips the answer, which lets one class serve both \d and \D.
bool TcxRegExprDigit::Check(char32_t& ch, bool) const { return IsDigitChar(ch) != Inverse(); }

std::unique_ptr<TcxRegExprItem> TcxRegExprDigit::Clone() const { return std::make_unique<TcxRegExprDigit>(Inverse()); }

bool TcxRegExprIdLetter::Check(char32_t& ch, bool) const
{
    // Letters are the ASCII ones whatever the locale, so an accented letter is refused by \w and
    // accepted by \W.
    const bool id = (ch >= U'a' && ch <= U'z') || (ch >= U'A' && ch <= U'Z') || IsDigitChar(ch) || ch == U'_';
    return id != Inverse();
}

std::unique_ptr<TcxRegExprItem> TcxRegExprIdLetter::Clone() const
{
    return std::make_unique<TcxRegExprIdLetter>(Inverse());
}

bool TcxRegExprSpace::Check(char32_t& ch, bool) const { return IsBlankChar(ch) != Inverse(); }

std::unique_ptr<TcxRegExprItem> TcxRegExprSpace::Clone() const { return std::make_unique<TcxRegExprSpace>(Inverse()); }

// Line breaks are accepted as well, unlike the '.' of many other expression dialects.
bool TcxRegExprAll::Check(char32_t&, bool) const { return true; }

std::unique_ptr<TcxRegExprItem> TcxRegExprAll::Clone() const { return std::make_unique<TcxRegExprAll>(); }

// ---------------------------------------------------------------------------
// Quantifiers.

std::unique_ptr<TcxRegExprQuantifier> TcxRegExprSimpleQuantifier::Clone() const
{
    return std::make_unique<TcxRegExprSimpleQuantifier>();
}

std::unique_ptr<TcxRegExprQuantifier> TcxRegExprQuestionQuantifier::Clone() const
{
    return std::make_unique<TcxRegExprQuestionQuantifier>();
}

std::unique_ptr<TcxRegExprQuantifier> TcxRegExprStarQuantifier::Clone() const
{
    return std::make_unique<TcxRegExprStarQuantifier>();
}

std::unique_ptr<TcxRegExprQuantifier> TcxRegExprPlusQuantifier::Clone() const
{
    return std::make_unique<TcxRegExprPlusQuantifier>();
}

// ---------------------------------------------------------------------------
// State sets.

namespace {

// Visits, once each, the simple states reached from the successors of the
// given states, passing through block states without recursion: a long row
// of groups that can match the empty text must not exhaust the stack, and a
// state reached on several paths is visited once. The union over the states
// comes out in the order of the per-state unions.
template <class Visit>
void WalkSimpleStates(const std::vector<TcxRegExprState*>& from, Visit visit)
{
    // The given states and the successor lists are pushed in reverse, so that popping from the end
    // yields them in their original order.
    std::vector<TcxRegExprState*> stack;
    for (auto it = from.rbegin(); it != from.rend(); ++it) {
        const auto& next = (*it)->States();
        stack.insert(stack.end(), next.rbegin(), next.rend());
    }
    std::unordered_set<const TcxRegExprState*> seen;
    while (!stack.empty()) {
        auto* state = stack.back();
        stack.pop_back();
        // A state can lie on the stack several times. Marking it when it is popped, not when it is
        // pushed, keeps its earliest place in the order. It also ends the walk when a repeated
        // group links back to its own start.
        if (!seen.insert(state).second) continue;
        // A simple state ends its path, since going past it would mean reading another character.
        // Its own successors are left for the next step.
        if (auto* simple = dynamic_cast<TcxRegExprSimpleState*>(state)) {
            visit(*simple);
        } else {
            const auto& next = state->States();
            stack.insert(stack.end(), next.rbegin(), next.rend());
        }
    }
}

}  // namespace

// Moves the whole set on by one character: the result holds the simple states that accept ch, and
// an empty result means that the character is refused. As ch is passed by reference, a state that
// rewrites its case hands the new case to the states visited after it.
TcxRegExprStates TcxRegExprStates::Next(char32_t& ch, bool caseInsensitive) const
{
    TcxRegExprStates result;
    WalkSimpleStates(FStates, [&](TcxRegExprSimpleState& state) { result.Add(state.Check(ch, caseInsensitive)); });
    return result;
}

// The same walk without a test gives the states that could read the next character. Update and
// ReUpdate pass the result to Equ to learn whether just one character is possible.
TcxRegExprStates TcxRegExprStates::GetAllNextStates() const
{
    TcxRegExprStates result;
    WalkSimpleStates(FStates, [&](TcxRegExprSimpleState& state) { result.Add(&state); });
    return result;
}

bool TcxRegExprStates::Contains(const TcxRegExprState* state) const
{
    // The index stays empty while the set is small and a linear search is enough. Once Add has
    // filled it, it mirrors FStates and answers alone.
    if (!FIndex.empty()) return FIndex.contains(state);
    return std::find(FStates.begin(), FStates.end(), state) != FStates.end();
}

void TcxRegExprStates::Add(TcxRegExprState* state)
{
    // Null and duplicates are dropped, so Count is the number of distinct states. The vector keeps
    // the order of insertion; when it outgrows IndexThreshold, the index takes in the whole vector
    // once and is then extended with each new state.
    if (!state || Contains(state)) return;
    FStates.push_back(state);
    if (!FIndex.empty()) {
        FIndex.insert(state);
    } else if (FStates.size() > IndexThreshold) {
        FIndex.insert(FStates.begin(), FStates.end());
    }
}

void TcxRegExprStates::Add(TcxRegExprStates&& states)
{
    for (auto* state : states.FStates) Add(state);
    states.Clear();
}

void TcxRegExprStates::Clear()
{
    // Both containers have to go together: an entry left in the index would make Contains report a
    // state that the vector no longer holds, and Add would then drop it.
    FStates.clear();
    FIndex.clear();
}


bool TcxRegExprStates::IsFinal() const
{
    // The states of a set are parallel readings of the same input, so one final reading is enough.
    // Block states do not count here.
    return std::any_of(FStates.begin(), FStates.end(), [](const TcxRegExprState* state) {
        const auto* simple = dynamic_cast<const TcxRegExprSimpleState*>(state);
        return simple && simple->IsFinal();
    });
}

bool TcxRegExprStates::Equ(char32_t& ch) const
{
    // Tells whether the states all test for one and the same fixed character and returns it in ch,
    // which stays untouched otherwise. A class, \d or '.' makes the answer false, even a class
    // with a single member. An empty set offers no character either.
    if (FStates.empty()) return false;
    bool first = true;
    char32_t common = 0;
    for (const auto* state : FStates) {
        const auto* simple = dynamic_cast<const TcxRegExprSimpleState*>(state);
        if (!simple || !simple->Value()) return false;
        char32_t value = 0;
        if (const auto* symbol = dynamic_cast<const TcxRegExprSymbol*>(simple->Value())) {
            value = symbol->Value();
        } else if (const auto* time = dynamic_cast<const TcxRegExprTimeSeparator*>(simple->Value())) {
            // Separators take part with their current value, so a quoted ':' and a time separator
            // agree while the settings use ':' for the time.
            value = time->Value();
        } else if (const auto* date = dynamic_cast<const TcxRegExprDateSeparator*>(simple->Value())) {
            value = date->Value();
        } else {
            return false;
        }
        if (first) {
            common = value;
            first = false;
        } else if (value != common) {
            return false;
        }
    }
    ch = common;
    return true;
}

// ---------------------------------------------------------------------------
// States.

TcxRegExprStates TcxRegExprState::Check(char32_t&, bool) { return {}; }

TcxRegExprStates TcxRegExprState::GetSelf() { return {}; }

void TcxRegExprState::Add(TcxRegExprStates&& states)
{
    // Duplicates are kept here, unlike in TcxRegExprStates; the seen set of WalkSimpleStates
    // filters them out when the links are followed.
    for (std::size_t i = 0; i < states.Count(); ++i) FStates.push_back(states.State(i));
    states.Clear();
}


TcxRegExprStates TcxRegExprState::Next(char32_t& ch, bool caseInsensitive)
{
    // The state wraps itself in a set of one, so that a single state takes its step through the
    // same non-recursive walk as a set does.
    TcxRegExprStates self;
    self.FStates.push_back(this);
    return self.Next(ch, caseInsensitive);
}

TcxRegExprStates TcxRegExprState::GetAllNextStates()
{
    TcxRegExprStates self;
    self.FStates.push_back(this);
    return self.GetAllNextStates();
}

TcxRegExprStates TcxRegExprSimpleState::Check(char32_t& ch, bool caseInsensitive)
{
    TcxRegExprStates result;
    // Being in a simple state means that its character has just been read, so acceptance yields
    // the state itself and not its successors. A state without a test accepts nothing.
    if (FValue && FValue->Check(ch, caseInsensitive)) result.Add(this);
    return result;
}

std::unique_ptr<TcxRegExprState> TcxRegExprSimpleState::Clone() const
{
    // The test alone is copied, not the links to successors or the final mark. Copies therefore
    // have to be made before CreateConnections runs, which is why the parser finishes the tree
    // first.
    return std::make_unique<TcxRegExprSimpleState>(FValue ? FValue->Clone() : nullptr);
}

TcxRegExprStates TcxRegExprSimpleState::GetSelf()
{
    TcxRegExprStates result;
    result.Add(this);
    return result;
}

// A block state reads no character of its own; it passes the question on to the states behind it.
TcxRegExprStates TcxRegExprBlockState::Check(char32_t& ch, bool caseInsensitive) { return Next(ch, caseInsensitive); }

std::unique_ptr<TcxRegExprState> TcxRegExprBlockState::Clone() const { return std::make_unique<TcxRegExprBlockState>(); }

TcxRegExprStates TcxRegExprBlockState::GetSelf() { return GetAllNextStates(); }

// ---------------------------------------------------------------------------
// Parse tree.

TcxRegExprParserItem::TcxRegExprParserItem(std::unique_ptr<TcxRegExprQuantifier> quantifier)
    : FQuantifier(quantifier ? std::move(quantifier) : std::make_unique<TcxRegExprSimpleQuantifier>())
{
}

bool TcxRegExprParserItem::NotQuantifier() const
{
    // The simple quantifier stands for "no quantifier yet". ApplyQuantifier asks this to decide
    // between setting a quantifier and wrapping the item.
    return dynamic_cast<const TcxRegExprSimpleQuantifier*>(FQuantifier.get()) != nullptr;
}

void TcxRegExprParserItem::SetQuantifier(std::unique_ptr<TcxRegExprQuantifier> quantifier)
{
    // Ignoring null keeps FQuantifier filled, which Clone and Print of the derived items depend
    // on.
    if (quantifier) FQuantifier = std::move(quantifier);
}

TcxRegExprParserSimpleItem::TcxRegExprParserSimpleItem(std::unique_ptr<TcxRegExprItem> test,
                                                       std::unique_ptr<TcxRegExprQuantifier> quantifier)
    : TcxRegExprParserItem(std::move(quantifier)), FState(std::make_unique<TcxRegExprSimpleState>(std::move(test)))
{
}

std::unique_ptr<TcxRegExprParserItem> TcxRegExprParserSimpleItem::Clone() const
{
    return std::make_unique<TcxRegExprParserSimpleItem>(FState->Value() ? FState->Value()->Clone() : nullptr,
                                                        Quantifier().Clone());
}

std::string TcxRegExprParserSimpleItem::Print() const { return "item --> " + Quantifier().Print() + "\r\n"; }

TcxRegExprParserItem* TcxRegExprParserAlt::GetFirstItem() { return FItems.empty() ? nullptr : FItems.front().get(); }

TcxRegExprParserItem* TcxRegExprParserAlt::GetLastItem() { return FItems.empty() ? nullptr : FItems.back().get(); }

std::unique_ptr<TcxRegExprParserItem> TcxRegExprParserAlt::SetLastItem(std::unique_ptr<TcxRegExprParserItem> item)
{
    // The replaced item goes back to the caller, who then owns it; null means that the alternative
    // was empty. The item object itself does not move, so pointers to it in FReferences stay
    // valid.
    if (FItems.empty()) {
        FItems.push_back(std::move(item));
        return nullptr;
    }
    std::swap(FItems.back(), item);
    return item;
}

bool TcxRegExprParserAlt::CanEmpty() const
{
    // An alternative without items counts as empty too. The quantifier {0} produces such an
    // alternative, and it then matches the empty text.
    return std::all_of(FItems.begin(), FItems.end(), [](const auto& item) { return item->CanEmpty(); });
}

bool TcxRegExprParserAlt::CanMissing() const
{
    // Missing is stricter than empty. An item can be missing when its quantifier lets it be
    // skipped, as in a?; the group (a?) can match the empty text, yet the path still runs through
    // its block states.
    return std::all_of(FItems.begin(), FItems.end(), [](const auto& item) { return item->CanMissing(); });
}

std::unique_ptr<TcxRegExprParserAlt> TcxRegExprParserAlt::Clone() const
{
    auto copy = std::make_unique<TcxRegExprParserAlt>();
    for (const auto& item : FItems) copy->Add(item->Clone());
    return copy;
}

void TcxRegExprParserAlt::CreateConnections()
{
    // Links each item to the ones that may follow it. In ab?c the exit of a leads to b and, since
    // b can be missing, on to c, while b leads to c. The last items get no link forward here; a
    // surrounding block adds it through SetFinishConnection.
    for (std::size_t i = 0; i < FItems.size(); ++i) {
        auto& item = *FItems[i];
        for (std::size_t j = i + 1; j < FItems.size(); ++j) {
            item.ExitState()->Add(FItems[j]->EntryState());
            if (!FItems[j]->CanMissing()) break;
        }
        // A repeating item leads back to its own entry. The parser refuses '*' and '+' on an item
        // that can be empty, as such a loop would read nothing.
        if (item.CanRepeat()) item.ExitState()->Add(item.EntryState());
        item.CreateInnerConnections();
    }
}

void TcxRegExprParserAlt::CreateFinalStates()
{
    // Marked from the end while the text could stop before the item just
    // marked: an item that can match the empty text lets the one before end.
    for (auto it = FItems.rbegin(); it != FItems.rend(); ++it) {
        (*it)->SetFinal();
        if (!(*it)->CanEmpty()) break;
    }
}

void TcxRegExprParserAlt::GetStartConnections(std::vector<TcxRegExprState*>& out)
{
    // Collects the places where the alternative can begin: a?b can start with a or with b, while
    // for ab the search stops at a.
    for (auto& item : FItems) {
        out.push_back(item->EntryState());
        if (!item->CanMissing()) break;
    }
}

void TcxRegExprParserAlt::SetFinishConnection(TcxRegExprState* state)
{
    // The mirror image of GetStartConnections, walked from the end: in ab? both b and a can be the
    // last item read, so both lead to the given state.
    for (auto it = FItems.rbegin(); it != FItems.rend(); ++it) {
        (*it)->ExitState()->Add(state);
        if (!(*it)->CanMissing()) break;
    }
}

std::string TcxRegExprParserAlt::Print() const
{
    std::string text = "<Start_Alt>\r\n";
    for (const auto& item : FItems) text += item->Print();
    return text + "<Finish_Alt>\r\n";
}

std::size_t TcxRegExprParserAlt::StateCount() const
{
    // The parser charges this number to its state budget before it copies an item for a reference
    // or a counted quantifier.
    std::size_t count = 0;
    for (const auto& item : FItems) count += item->StateCount();
    return count;
}

std::size_t TcxRegExprParserAlt::Depth() const
{
    // The parser compares nesting depth with MaxNestingDepth, which bounds the recursion of Clone,
    // CreateConnections and the other methods that descend the tree.
    std::size_t depth = 0;
    for (const auto& item : FItems) depth = std::max(depth, item->Depth());
    return depth;
}

TcxRegExprParserAlt& TcxRegExprParserAlts::AddAlt()
{
    FAlts.push_back(std::make_unique<TcxRegExprParserAlt>());
    return *FAlts.back();
}

bool TcxRegExprParserAlts::CanEmpty() const
{
    // One alternative that can match the empty text is enough, whereas within an alternative each
    // item has to allow it.
    return std::any_of(FAlts.begin(), FAlts.end(), [](const auto& alt) { return alt->CanEmpty(); });
}

bool TcxRegExprParserAlts::StartStateIsFinal() const { return CanEmpty(); }

bool TcxRegExprParserAlts::ThereIsEmptyAlt() const
{
    // Asks for CanMissing and not CanEmpty: an item that is empty without being missing has a path
    // through its own block states, so no shortcut past it is needed.
    return std::any_of(FAlts.begin(), FAlts.end(), [](const auto& alt) { return alt->CanMissing(); });
}

void TcxRegExprParserAlts::CreateConnections()
{
    for (auto& alt : FAlts) alt->CreateConnections();
}

void TcxRegExprParserAlts::CreateFinalStates()
{
    for (auto& alt : FAlts) alt->CreateFinalStates();
}

void TcxRegExprParserAlts::GetStartConnections(std::vector<TcxRegExprState*>& out)
{
    for (auto& alt : FAlts) alt->GetStartConnections(out);
}

void TcxRegExprParserAlts::SetFinishConnections(TcxRegExprState* state)
{
    for (auto& alt : FAlts) alt->SetFinishConnection(state);
}

std::unique_ptr<TcxRegExprParserAlts> TcxRegExprParserAlts::Clone() const
{
    auto copy = std::make_unique<TcxRegExprParserAlts>();
    for (const auto& alt : FAlts) copy->Add(alt->Clone());
    return copy;
}

std::string TcxRegExprParserAlts::Print() const
{
    std::string text;
    for (const auto& alt : FAlts) text += alt->Print();
    return text;
}

std::size_t TcxRegExprParserAlts::StateCount() const
{
    std::size_t count = 0;
    for (const auto& alt : FAlts) count += alt->StateCount();
    return count;
}

std::size_t TcxRegExprParserAlts::Depth() const
{
    std::size_t depth = 0;
    for (const auto& alt : FAlts) depth = std::max(depth, alt->Depth());
    return depth;
}

TcxRegExprParserBlockItem::TcxRegExprParserBlockItem(std::unique_ptr<TcxRegExprQuantifier> quantifier)
    : TcxRegExprParserItem(std::move(quantifier))
{
}

// There are two ways to be empty: the quantifier lets the block be skipped, or the content itself
// matches the empty text, as in (a?).
bool TcxRegExprParserBlockItem::CanEmpty() const { return CanMissing() || FAlts->CanEmpty(); }

std::unique_ptr<TcxRegExprParserItem> TcxRegExprParserBlockItem::Clone() const
{
    // The copy is not entered in FReferences, so copying groups does not shift the numbers that
    // later references use.
    auto copy = std::make_unique<TcxRegExprParserBlockItem>(Quantifier().Clone());
    copy->FAlts = FAlts->Clone();
    return copy;
}

std::string TcxRegExprParserBlockItem::Print() const
{
    return "<Start_Block>\r\n" + FAlts->Print() + "<Finish_Block> --> " + Quantifier().Print() + "\r\n";
}

void TcxRegExprParserBlockItem::CreateInnerConnections()
{
    // For (a|b) the start state leads to a and b, and both lead to the finish state, from which
    // the enclosing alternative goes on. If an alternative can be skipped entirely, the start
    // state also leads straight to the finish state; without that link the block could not be
    // passed unread.
    std::vector<TcxRegExprState*> starts;
    FAlts->GetStartConnections(starts);
    for (auto* state : starts) FStartState->Add(state);
    if (FAlts->ThereIsEmptyAlt()) FStartState->Add(FFinishState.get());
    FAlts->CreateConnections();
    FAlts->SetFinishConnections(FFinishState.get());
}

void TcxRegExprParserBlockItem::AddAlts(std::unique_ptr<TcxRegExprParserAlts> alts)
{
    if (!alts) return;
    for (auto& alt : alts->TakeAlts()) FAlts->Add(std::move(alt));
}

// ---------------------------------------------------------------------------
// Automaton.

TcxRegExprAutomat::TcxRegExprAutomat(std::unique_ptr<TcxRegExprParserAlts> expr, TcxRegExpr* owner)
    : FExpr(std::move(expr)), FOwner(owner)
{
    // The start state stands before the first character and leads to each place where the
    // expression can begin. It is final when the empty text is already a complete match.
    std::vector<TcxRegExprState*> starts;
    FExpr->GetStartConnections(starts);
    for (auto* state : starts) FStartState->Add(state);
    if (FExpr->StartStateIsFinal()) FStartState->SetFinal();
    FCurrentStates.Add(FStartState.get());
}

bool TcxRegExprAutomat::Next(char32_t& ch, bool caseInsensitive)
{
    auto next = FCurrentStates.Next(ch, caseInsensitive);
    // A refused character leaves the current set and the history as they were, so the caller can
    // simply try another one.
    if (next.Count() == 0) return false;
    // The old set is pushed whole, one entry per accepted character, so Prev restores it without
    // running anything backwards.
    FHistory.push_back(std::move(FCurrentStates));
    FCurrentStates = std::move(next);
    return true;
}

bool TcxRegExprAutomat::Prev()
{
    if (FHistory.empty()) return false;
    FCurrentStates = std::move(FHistory.back());
    FHistory.pop_back();
    return true;
}

void TcxRegExprAutomat::Reset()
{
    FHistory.clear();
    FCurrentStates.Clear();
    FCurrentStates.Add(FStartState.get());
}

bool TcxRegExprAutomat::IsStart() const
{
    // No link leads back to the start state, so it is in the current set just before the first
    // step or after everything was taken back.
    return FCurrentStates.Count() > 0 && FCurrentStates.State(0) == FStartState.get();
}

// Appends characters that the expression leaves no choice about. With \d\d:\d\d and "12" read, the
// sole possible next character is the time separator, which is reported through SymbolUpdate; the
// next set tests for digits, so the loop ends. A final state also stops it, since the text may end
// there.
void TcxRegExprAutomat::Update()
{
    // Every step follows the one path the expression allows and a path that
    // cannot end reaches a final state, so this stops; the bound is a guard.
    for (std::size_t guard = 0; guard <= TcxRegExpr::MaxStateCount && !FCurrentStates.IsFinal(); ++guard) {
        auto next = FCurrentStates.GetAllNextStates();
        char32_t ch = 0;
        if (!next.Equ(ch)) return;
        if (FOwner) FOwner->SymbolUpdate(ch);
        // The step needs no test: each state in next was just found to read ch. It enters the
        // history like a typed character, so Prev can undo it.
        FHistory.push_back(std::move(FCurrentStates));
        FCurrentStates = std::move(next);
    }
}

// Takes back the characters that Update added, so that the following Prev removes a typed one.
// With \d\d:\d\d after "12:" the set before the ':' allowed nothing else and was not final, so the
// ':' is deleted. The current set then tests for a digit and the loop ends; Prev goes on to remove
// the '2'.
void TcxRegExprAutomat::ReUpdate()
{
    char32_t ch = 0;
    while (FCurrentStates.Equ(ch) && !FHistory.empty()) {
        auto previous = std::move(FHistory.back());
        FHistory.pop_back();
        char32_t forced = 0;
        // If the earlier set left a choice or was final, Update would not have added the
        // character, so it counts as typed. The set goes back on the history because Prev still
        // needs it.
        if (!previous.GetAllNextStates().Equ(forced) || previous.IsFinal()) {
            FHistory.push_back(std::move(previous));
            return;
        }
        if (FOwner) FOwner->SymbolDelete();
        FCurrentStates = std::move(previous);
    }
}

// ---------------------------------------------------------------------------
// Errors.

std::string TcxRegExprError::GetFullMessage() const
{
    std::string text;
    if (FLine > 0) {
        text = Res(scxRegExprLine) + std::to_string(FLine);
        if (FChar > 0) text += ", " + Res(scxRegExprChar) + std::to_string(FChar);
        text += ": ";
    }
    return text + FMessage;
}

TcxRegExprErrors& TcxRegExprErrors::operator=(const TcxRegExprErrors& other)
{
    if (this != &other) Assign(other);
    return *this;
}

void TcxRegExprErrors::Assign(const TcxRegExprErrors& other)
{
    // The copies are complete before FItems is replaced, so an exception while cloning leaves the
    // old list intact.
    std::vector<std::unique_ptr<TcxRegExprError>> items;
    items.reserve(other.FItems.size());
    for (const auto& item : other.FItems) items.push_back(item->Clone());
    FItems = std::move(items);
}

// ---------------------------------------------------------------------------
// Compiler.

TcxRegExpr::TcxRegExpr() = default;

TcxRegExpr::~TcxRegExpr() = default;

void TcxRegExpr::Clear()
{
    FText.clear();
    FStream.reset();
    FErrors.Clear();
    FLexems.Clear();
    // These pointers lead into items owned by the tree, the automaton or FDiscarded, so they are
    // dropped before their targets. Settings such as FUpdateOn and FCaseInsensitive are not reset.
    FReferences.clear();
    FAutomat.reset();
    FTree.reset();
    FDiscarded.clear();
    FScanPos = 0;
    FLexemPos = 0;
    FStateCount = 0;
    FLine = 1;
    FChar = 0;
    FCompiled = false;
}

void TcxRegExpr::BeginCompile()
{
    // The first compilation finds the members in their initial state and skips Clear. Later ones
    // start by dropping the previous result and its errors, whether that compilation succeeded or
    // failed.
    if (FFirstCompile) {
        FFirstCompile = false;
    } else {
        Clear();
    }
}

void TcxRegExpr::Compile(hostlib::TStream* stream)
{
    BeginCompile();
    // The expression is copied into a stream of the compiler's own, which GetStream hands out
    // afterwards. A null stream and one whose copying raises a hostlib exception end in the same
    // error.
    auto copy = std::make_unique<hostlib::TMemoryStream>();
    bool copied = stream != nullptr;
    if (copied) {
        try {
            copy->CopyFrom(*stream, 0);
        } catch (const hostlib::Exception&) {
            copied = false;
        }
    }
    if (!copied) {
        AddError(0, 0, Res(scxRegExprNotAssignedSourceStream));
        throw EcxRegExprError(FErrors);
    }
    FStream = std::move(copy);
    FStream->SetPosition(0);
    const auto& bytes = FStream->Bytes();
    FText = Utf8Characters(std::string(bytes.begin(), bytes.end()));
    CompileText();
}

void TcxRegExpr::Compile(const std::string& text)
{
    hostlib::TStringStream stream(text);
    Compile(&stream);
}

void TcxRegExpr::CompileText()
{
    // This holds for an empty text as well as for one made of blanks, so the stages below have at
    // least one character to work on.
    if (std::all_of(FText.begin(), FText.end(), IsBlankChar)) {
        AddError(0, 0, Res(scxRegExprEmptySourceStream));
        throw EcxRegExprError(FErrors);
    }
    ScanExpr();
    // Parsing starts only on a scan without errors, as lexems would otherwise be missing and lead
    // to follow-up errors.
    if (FErrors.Count() > 0) throw EcxRegExprError(FErrors);
    ParseExpr();
    if (FErrors.Count() > 0) throw EcxRegExprError(FErrors);
    // Set before Update, so a handler called for an added character can already query the
    // expression without meeting the "not compiled" exception. Update then supplies fixed
    // characters at the very start of the expression.
    FCompiled = true;
    if (FUpdateOn) FAutomat->Update();
}

// The stream stays the compiler's property, and null is returned until a compilation has
// succeeded.
hostlib::TMemoryStream* TcxRegExpr::GetStream() const { return FCompiled ? FStream.get() : nullptr; }

void TcxRegExpr::CheckCompiled() const
{
    if (!FCompiled) throw hostlib::Exception(Res(scxRegExprNotCompiled));
}

bool TcxRegExpr::Next(char32_t& ch)
{
    CheckCompiled();
    // ch may come back in the expression's case, so the caller should use the returned value.
    // Fixed characters are added after an accepted one, and not once the match is complete.
    const bool accepted = FAutomat->Next(ch, FCaseInsensitive);
    if (accepted && !FAutomat->IsFinal() && FUpdateOn) FAutomat->Update();
    return accepted;
}

std::string TcxRegExpr::NextEx(const std::string& text)
{
    CheckCompiled();
    std::string result;
    for (const char32_t ch : Utf8Characters(text)) {
        char32_t probe = ch;
        // Works as a filter: a refused character is dropped and the next one is tried from the
        // same states. With \d\d and "1x2" the result is "12". Accepted characters are returned as
        // given, without the case change, and Update is not called between them.
        if (FAutomat->Next(probe, FCaseInsensitive)) quelvo::sys::AppendCharacter(result, ch);
    }
    return result;
}

bool TcxRegExpr::Prev()
{
    CheckCompiled();
    // Added characters go first; otherwise Prev would take back one of those instead of the
    // character typed before them.
    if (FUpdateOn) FAutomat->ReUpdate();
    return FAutomat->Prev();
}

void TcxRegExpr::Reset()
{
    CheckCompiled();
    FAutomat->Reset();
}

bool TcxRegExpr::IsFinal() const
{
    CheckCompiled();
    return FAutomat->IsFinal();
}

bool TcxRegExpr::IsStart() const
{
    CheckCompiled();
    return FAutomat->IsStart();
}

std::string TcxRegExpr::Print() const { return FAutomat ? FAutomat->Print() : std::string(); }

void TcxRegExpr::SetUpdateOn(bool value)
{
    FUpdateOn = value;
    // Switching on in the middle of an input adds the fixed characters due at that point at once.
    // Before compilation just the setting is stored, and CompileText acts on it.
    if (FCompiled && value) FAutomat->Update();
}

void TcxRegExpr::SymbolDelete() { OnSymbolDelete(); }

void TcxRegExpr::SymbolUpdate(char32_t ch) { OnSymbolUpdate(ch); }

void TcxRegExpr::AddError(int line, int ch, const std::string& message)
{
    FErrors.Add(std::make_unique<TcxRegExprError>(line, ch, message));
}

void TcxRegExpr::AddLexemError(const TcxLexem& lexem, const std::string& message)
{
    AddError(lexem.Line, lexem.Char, message);
}

// --- Scanning --------------------------------------------------------------

bool TcxRegExpr::ReadChar(char32_t& ch)
{
    if (FScanPos >= FText.size()) return false;
    ch = FText[FScanPos++];
    if (ch == '\r') ++FLine;
    if (ch == '\n') {
        FChar = 0;
    } else {
        ++FChar;
    }
    return true;
}

bool TcxRegExpr::PeekNonBlank(char32_t& ch) const
{
    // Looks ahead without moving FScanPos or the line and character numbers, so the characters are
    // still to be read. Blanks are passed over as the class scanner does.
    for (std::size_t pos = FScanPos; pos < FText.size(); ++pos) {
        if (!IsBlankChar(FText[pos])) {
            ch = FText[pos];
            return true;
        }
    }
    return false;
}

void TcxRegExpr::AddLexem(TcxRegExprLexemCode code, std::string value)
{
    // The position is that of the character read last, so a lexem of several characters, such as
    // an escape or an integer, is located at its end.
    FLexems.Add(TcxLexem{FChar, code, FLine, std::move(value)});
}

void TcxRegExpr::ScanExpr()
{
    using enum TcxRegExprLexemCode;
    // Parentheses are counted here, but their order is left to ParseAlt: ")(" balances and is
    // refused there. Those inside quotes or a class are consumed by ScanString and ScanClass and
    // do not count.
    int opened = 0;
    int closed = 0;
    char32_t ch = 0;
    while (ReadChar(ch)) {
        if (IsBlankChar(ch)) continue;
        switch (ch) {
        case '(': ++opened; AddLexem(relcSpecial, "("); break;
        case ')': ++closed; AddLexem(relcSpecial, ")"); break;
        case '*': case '+': case '?': case '|': AddLexem(relcSpecial, CharText(ch)); break;
        case '.': AddLexem(relcAll, "."); break;
        case '/': AddLexem(relcDateSeparator, "/"); break;
        case ':': AddLexem(relcTimeSeparator, ":"); break;
        // ScanClass, like the quantifier, string and escape scanners below, consumes its part up
        // to the closing sign, so this loop resumes behind it.
        case '[': AddLexem(relcSpecial, "["); ScanClass(); break;
        case '{': AddLexem(relcSpecial, "{"); ScanQuantifier(); break;
        case '\'': ScanString(); break;
        case '\\': ScanEscape(false); break;
        // Characters without a special meaning stand for themselves; outside a class or quantifier
        // this includes '-', ']' and '}'.
        default: AddLexem(relcSymbol, CharText(ch)); break;
        }
    }
    if (opened > closed) AddError(0, 0, ResFmt(scxRegExprMissing, ")"));
    if (opened < closed) AddError(0, 0, ResFmt(scxRegExprUnnecessary, ")"));
}

void TcxRegExpr::ScanString()
{
    char32_t ch = 0;
    while (ReadChar(ch)) {
        if (ch == '\'') {
            // A doubled apostrophe stands for one apostrophe and does not end the string: 'it''s'
            // gives the symbols of it's.
            if (FScanPos < FText.size() && FText[FScanPos] == '\'') {
                ReadChar(ch);
                AddLexem(TcxRegExprLexemCode::relcSymbol, "'");
                continue;
            }
            return;
        }
        // Blanks count inside quotes. Each character becomes a lexem of its own, so a quantifier
        // behind the string applies to its last character: 'ab'* repeats just the b.
        AddLexem(TcxRegExprLexemCode::relcSymbol, CharText(ch));
    }
    AddError(FLine, FChar, ResFmt(scxRegExprMissing, kQuoteArg));
}

void TcxRegExpr::ScanEscape(bool inClass)
{
    using enum TcxRegExprLexemCode;
    char32_t ch = 0;
    if (!ReadChar(ch)) return;
    if (ch >= '1' && ch <= '9') {
        // A class has no groups: the digit stands for itself there.
        AddLexem(inClass ? relcSymbol : relcReference, CharText(ch));
        return;
    }
    // A blank cannot be escaped with a backslash; it has to be written in quotes.
    if (IsBlankChar(ch)) {
        AddError(FLine, FChar, Res(scxRegExprIncorrectSpace));
        return;
    }
    switch (ch) {
    case 'd': AddLexem(relcDigit, "d"); return;
    case 'D': AddLexem(relcNotDigit, "D"); return;
    case 'w': AddLexem(relcId, "w"); return;
    case 'W': AddLexem(relcNotId, "W"); return;
    case 's': AddLexem(relcSpace, "s"); return;
    case 'S': AddLexem(relcNotSpace, "S"); return;
    case 'a': AddLexem(relcSymbol, CharText(U'\x07')); return;
    case 'e': AddLexem(relcSymbol, CharText(U'\x1B')); return;
    case 'f': AddLexem(relcSymbol, CharText(U'\x0C')); return;
    case 'n': AddLexem(relcSymbol, CharText(U'\n')); return;
    case 'r': AddLexem(relcSymbol, CharText(U'\r')); return;
    case 't': AddLexem(relcSymbol, CharText(U'\t')); return;
    case 'p': AddLexem(relcSymbol, CharText(LocaleChar(hostlib::FormatSettings().DecimalSeparator))); return;
    case 'x': {
        int code = 0;
        // Exactly two hexadecimal digits are read: \x41 gives 4 * 16 + 1 = 65, the letter 'A'. A
        // third digit would be a symbol of its own.
        for (int digit = 0; digit < 2; ++digit) {
            char32_t hex = 0;
            if (!ReadChar(hex)) {
                AddError(FLine, FChar, Res(scxRegExprHexNumberExpected0));
                return;
            }
            // The cast to char would turn a larger character into an unrelated byte that might
            // look like a digit, so anything beyond ASCII is refused first.
            const int value = hex < 0x80 ? quelvo::sys::HexDigitValue(static_cast<char>(hex)) : -1;
            if (value < 0) {
                AddError(FLine, FChar, ResFmt(scxRegExprHexNumberExpected, CharText(hex)));
                return;
            }
            code = code * 16 + value;
        }
        AddLexem(relcSymbol, CharText(static_cast<char32_t>(code)));
        return;
    }
    // Other characters lose their special meaning, so \. stands for a dot and \( for a
    // parenthesis.
    default: AddLexem(relcSymbol, CharText(ch)); return;
    }
}

void TcxRegExpr::ScanClass()
{
    using enum TcxRegExprLexemCode;
    char32_t ch = 0;
    if (!ReadChar(ch)) {
        AddError(FLine, FChar, ResFmt(scxRegExprMissing, "]"));
        return;
    }
    // The first character is handled apart because '^' inverts the class just here, and a '-' at
    // this place is a plain symbol instead of a range mark.
    switch (ch) {
    // The empty class is passed on as two lexems; ParseEnumeration reports it.
    case ']': AddLexem(relcSpecial, "]"); return;
    case '^': AddLexem(relcSpecial, "^"); break;
    case '\'': ScanString(); break;
    case '\\': ScanEscape(true); break;
    case '/': AddLexem(relcDateSeparator, "/"); break;
    case ':': AddLexem(relcTimeSeparator, ":"); break;
    default: AddLexem(relcSymbol, CharText(ch)); break;
    }
    while (ReadChar(ch)) {
        if (IsBlankChar(ch)) continue;
        switch (ch) {
        case '\'': ScanString(); break;
        case '\\': ScanEscape(true); break;
        case '/': AddLexem(relcDateSeparator, "/"); break;
        case ':': AddLexem(relcTimeSeparator, ":"); break;
        case ']': AddLexem(relcSpecial, "]"); return;
        case '-': {
            char32_t next = 0;
            // A '-' directly before the closing ']' cannot begin the end of a range and stands for
            // itself: [a-] accepts 'a' and '-'. Elsewhere it becomes the range mark that
            // ParseEnumeration looks for.
            const bool more = PeekNonBlank(next);
            if (more && next == ']') {
                AddLexem(relcSymbol, "-");
            } else {
                AddLexem(relcSpecial, "-");
            }
            if (!more) {
                AddError(FLine, FChar, ResFmt(scxRegExprMissing, "]"));
                return;
            }
            break;
        }
        default: AddLexem(relcSymbol, CharText(ch)); break;
        }
    }
    AddError(FLine, FChar, ResFmt(scxRegExprMissing, "]"));
}

void TcxRegExpr::ScanQuantifier()
{
    using enum TcxRegExprLexemCode;
    char32_t ch = 0;
    while (ReadChar(ch)) {
        if (IsBlankChar(ch)) continue;
        if (IsDigitChar(ch)) {
            std::string digits = CharText(ch);
            // The digits of one number have to be adjacent. "{1 2}" gives two integer lexems,
            // which ParseQuantifier refuses.
            while (FScanPos < FText.size() && IsDigitChar(FText[FScanPos])) {
                ReadChar(ch);
                digits += CharText(ch);
            }
            AddLexem(relcInteger, digits);
            continue;
        }
        switch (ch) {
        case ',': AddLexem(relcSpecial, ","); break;
        case '}': AddLexem(relcSpecial, "}"); return;
        case '\'': AddError(FLine, FChar, ResFmt(scxRegExprIllegalSymbol, kQuoteArg)); break;
        // Scanning goes on after an illegal character, so that one compilation can report several
        // errors.
        default: AddError(FLine, FChar, ResFmt(scxRegExprIllegalSymbol, CharText(ch))); break;
        }
    }
    AddError(FLine, FChar, ResFmt(scxRegExprMissing, "}"));
}

// --- Parsing ---------------------------------------------------------------

namespace {

bool IsSpecial(const TcxLexem* lexem, const char* value)
{
    // Null is allowed and gives false, so callers can pass the result of PeekLexem at the end of
    // the lexems. The code is compared too, which keeps a quoted '|' from acting as a bar.
    return lexem && lexem->Code == TcxRegExprLexemCode::relcSpecial && lexem->Value == value;
}

std::unique_ptr<TcxRegExprItem> CreateTest(const TcxLexem& lexem)
{
    using enum TcxRegExprLexemCode;
    // Lexems that test no character, such as special signs and integers, yield null.
    switch (lexem.Code) {
    case relcSymbol:
    case relcReference: return std::make_unique<TcxRegExprSymbol>(FirstChar(lexem.Value));
    case relcAll: return std::make_unique<TcxRegExprAll>();
    case relcId: return std::make_unique<TcxRegExprIdLetter>(false);
    case relcNotId: return std::make_unique<TcxRegExprIdLetter>(true);
    case relcDigit: return std::make_unique<TcxRegExprDigit>(false);
    case relcNotDigit: return std::make_unique<TcxRegExprDigit>(true);
    case relcSpace: return std::make_unique<TcxRegExprSpace>(false);
    case relcNotSpace: return std::make_unique<TcxRegExprSpace>(true);
    case relcDateSeparator: return std::make_unique<TcxRegExprDateSeparator>();
    case relcTimeSeparator: return std::make_unique<TcxRegExprTimeSeparator>();
    default: return nullptr;
    }
}

// Parses the digits of an integer lexem; false when it does not fit.
bool LexemInteger(const TcxLexem& lexem, int& value)
{
    if (lexem.Code != TcxRegExprLexemCode::relcInteger || lexem.Value.empty()) return false;
    long long result = 0;
    for (char ch : lexem.Value) {
        result = result * 10 + (ch - '0');
        // Checking after each digit keeps result within the range of int before the next
        // multiplication, so the long long cannot overflow however many digits there are. On
        // failure value stays unchanged.
        if (result > std::numeric_limits<int>::max()) return false;
    }
    value = static_cast<int>(result);
    return true;
}

}  // namespace

const TcxLexem* TcxRegExpr::NextLexem()
{
    // The returned pointer leads into FLexems, which does not change while parsing; null marks the
    // end.
    if (FLexemPos >= FLexems.Count()) return nullptr;
    return &FLexems.Items(FLexemPos++);
}

const TcxLexem* TcxRegExpr::PeekLexem() const
{
    return FLexemPos < FLexems.Count() ? &FLexems.Items(FLexemPos) : nullptr;
}

void TcxRegExpr::Discard(std::unique_ptr<TcxRegExprParserItem> item)
{
    // A replaced item may be, or contain, a group that FReferences points to. In (a){2}\1 the
    // group is replaced by copies, but the reference still clones the original, so it has to live
    // on.
    if (item) FDiscarded.push_back(std::move(item));
}

bool TcxRegExpr::ReserveStates(std::size_t count)
{
    // Subtracting instead of adding keeps the comparison from overflowing. The budget is not given
    // back when items are replaced, so the count is an upper estimate of the states in use.
    if (count > MaxStateCount || FStateCount > MaxStateCount - count) return false;
    FStateCount += count;
    return true;
}

void TcxRegExpr::ParseExpr()
{
    FTree = std::make_unique<TcxRegExprParserAlts>();
    FLexemPos = 0;
    // Each '|' at the top level ends one alternative and opens the next; the work is done in the
    // condition.
    while (ParseAlt(FTree->AddAlt(), true, 0) == AltEnd::Bar) {
    }
    if (FErrors.Count() > 0) {
        // The references are cleared before the items they point to.
        FReferences.clear();
        FDiscarded.clear();
        FTree.reset();
        return;
    }
    // Links are made once, after the complete tree is known, because Clone does not copy them. The
    // automaton then takes over the tree, and with it the states.
    FTree->CreateConnections();
    FTree->CreateFinalStates();
    FAutomat = std::make_unique<TcxRegExprAutomat>(std::move(FTree), this);
}

// Moving to the end makes NextLexem return null, so the open ParseAlt calls finish one after
// another without further errors from the rest.
void TcxRegExpr::StopParsing() { FLexemPos = FLexems.Count(); }

TcxRegExpr::AltEnd TcxRegExpr::ParseAlt(TcxRegExprParserAlt& alt, bool topLevel, std::size_t depth)
{
    using enum TcxRegExprLexemCode;
    // Parses items up to a bar, the closing parenthesis of the block or the end, and the result
    // tells which of them it was. An empty start is reported at once: "a|" ends here without a
    // lexem, "a||b" meets the second bar, and "()" meets the parenthesis.
    const TcxLexem* first = PeekLexem();
    if (!first) {
        AddError(0, 0, Res(scxRegExprCantCreateEmptyAlt));
        return AltEnd::Text;
    }
    if (IsSpecial(first, "|")) {
        NextLexem();
        AddLexemError(*first, Res(scxRegExprCantCreateEmptyAlt));
        return AltEnd::Bar;
    }
    if (!topLevel && IsSpecial(first, ")")) {
        NextLexem();
        AddLexemError(*first, Res(scxRegExprCantCreateEmptyBlock));
        return AltEnd::Close;
    }

    while (const TcxLexem* lexem = NextLexem()) {
        switch (lexem->Code) {
        case relcSymbol:
        case relcAll:
        case relcId:
        case relcNotId:
        case relcDigit:
        case relcNotDigit:
        case relcSpace:
        case relcNotSpace:
        case relcDateSeparator:
        case relcTimeSeparator:
            // The budget is charged before the item is built. Once it is used up, parsing stops
            // instead of repeating the error for each remaining lexem.
            if (!ReserveStates(1)) {
                AddLexemError(*lexem, Res(scxRegExprIncorrectParameterQuantifier));
                StopParsing();
                break;
            }
            alt.Add(std::make_unique<TcxRegExprParserSimpleItem>(CreateTest(*lexem)));
            break;
        case relcInteger: AddLexemError(*lexem, Res(scxRegExprIllegalIntegerValue)); break;
        case relcReference: {
            // The scanner makes references from the digits 1 to 9 alone, so number - 1 is a valid
            // index after this check. A group has to be opened before it can be named.
            const std::size_t number = static_cast<std::size_t>(lexem->Value[0] - '0');
            if (number > FReferences.size()) {
                AddLexemError(*lexem, Res(scxRegExprTooBigReferenceNumber));
                break;
            }
            // A reference repeats the group's pattern, not the text it matched: (\d)\1 accepts
            // "12". A quantifier of the group is copied with it. A group that is still open is
            // copied as far as it has been parsed.
            const auto& group = *FReferences[number - 1];
            if (!ReserveStates(group.StateCount())) {
                AddLexemError(*lexem, Res(scxRegExprTooBigReferenceNumber));
                StopParsing();
                break;
            }
            alt.Add(group.Clone());
            break;
        }
        case relcSpecial: {
            const char sign = lexem->Value.empty() ? '\0' : lexem->Value[0];
            switch (sign) {
            case '(': ParseBlock(alt, *lexem, depth + 1); break;
            case ')':
                // Within a block the parenthesis ends the alternative. At the top level it has no
                // partner and is reported, and parsing continues.
                if (!topLevel) return AltEnd::Close;
                AddLexemError(*lexem, ResFmt(scxRegExprIllegalSymbol, ")"));
                break;
            case '|': return AltEnd::Bar;
            case '[': ParseEnumeration(alt); break;
            case '?':
            case '*':
            case '+': {
                // The quantifier belongs to the item just before it. '?' may follow an item that
                // can be empty; '*' and '+' may not, since (a?)* could go round without reading
                // anything.
                const auto* last = alt.GetLastItem();
                bool applied = true;
                if (!last) {
                    AddLexemError(*lexem, ResFmt(scxRegExprIllegalQuantifier, lexem->Value));
                } else if (sign == '?') {
                    applied = ApplyQuantifier(alt, std::make_unique<TcxRegExprQuestionQuantifier>());
                } else if (last->CanEmpty()) {
                    AddLexemError(*lexem, Res(sign == '*' ? scxRegExprCantUseStarQuantifier
                                                          : scxRegExprCantUsePlusQuantifier));
                } else if (sign == '*') {
                    applied = ApplyQuantifier(alt, std::make_unique<TcxRegExprStarQuantifier>());
                } else {
                    applied = ApplyQuantifier(alt, std::make_unique<TcxRegExprPlusQuantifier>());
                }
                if (!applied) AddLexemError(*lexem, ResFmt(scxRegExprIllegalQuantifier, lexem->Value));
                break;
            }
            case '{':
                if (!alt.GetLastItem()) {
                    AddLexemError(*lexem, Res(scxRegExprIncorrectParameterQuantifier));
                } else {
                    ParseQuantifier(alt, *lexem);
                }
                break;
            case '-':
            case ']':
            case '}': AddLexemError(*lexem, ResFmt(scxRegExprIllegalSymbol, lexem->Value)); break;
            default: break;
            }
            break;
        }
        }
    }
    return AltEnd::Text;
}

void TcxRegExpr::ParseBlock(TcxRegExprParserAlt& alt, const TcxLexem& open, std::size_t depth)
{
    // A block needs two states of its own, its start and its finish. The depth limit bounds the
    // recursion between ParseAlt and ParseBlock.
    if (depth > MaxNestingDepth || !ReserveStates(2)) {
        AddLexemError(open, ResFmt(scxRegExprIllegalSymbol, "("));
        StopParsing();
        return;
    }
    auto block = std::make_unique<TcxRegExprParserBlockItem>();
    auto* raw = block.get();
    // Entered before the content is parsed, so groups are numbered by their opening parentheses:
    // in ((a)b) the outer one is 1 and the inner one 2. The raw pointer stays valid when ownership
    // moves to alt.
    FReferences.push_back(raw);
    alt.Add(std::move(block));
    AltEnd end = AltEnd::Bar;
    while (end == AltEnd::Bar) end = ParseAlt(raw->AddAlt(), false, depth);
    // The check above counts written parentheses. References and quantifiers inside the block can
    // add further nesting, which shows just when the content is complete.
    if (raw->Depth() > MaxNestingDepth) {
        AddLexemError(open, ResFmt(scxRegExprIllegalSymbol, "("));
        StopParsing();
    }
}

void TcxRegExpr::ParseEnumeration(TcxRegExprParserAlt& alt)
{
    using enum TcxRegExprLexemCode;
    const auto isSymbol = [](const TcxLexem* lexem) {
        return lexem && (lexem->Code == relcSymbol || lexem->Code == relcReference);
    };
    // The whole class becomes a single item with one state, however many members it has.
    auto enumeration = std::make_unique<TcxRegExprUserEnumeration>();
    const TcxLexem* lexem = NextLexem();
    if (IsSpecial(lexem, "^")) {
        enumeration->SetInverse(true);
        lexem = NextLexem();
    }
    if (IsSpecial(lexem, "]")) {
        AddLexemError(*lexem, Res(scxRegExprCantCreateEmptyEnum));
        return;
    }
    for (; lexem && !IsSpecial(lexem, "]"); lexem = NextLexem()) {
        if (IsSpecial(lexem, "-")) {
            // A range mark that does not stand between two symbols, as after
            // a subrange ('[a-c-e]').
            AddLexemError(*lexem, ResFmt(scxRegExprIllegalSymbol, "-"));
            continue;
        }
        // NextLexem has already moved past lexem, so PeekLexem sees the '-' and FLexemPos + 1 is
        // the end of the range. Both ends have to be symbols: in [\d-z] no range is formed and the
        // '-' is reported.
        if (isSymbol(lexem) && IsSpecial(PeekLexem(), "-") && FLexemPos + 1 < FLexems.Count() &&
            isSymbol(&FLexems.Items(FLexemPos + 1))) {
            NextLexem();
            const TcxLexem* finish = NextLexem();
            const char32_t from = FirstChar(lexem->Value);
            const char32_t to = FirstChar(finish->Value);
            // The ends have to ascend strictly by character code, so [c-a] and [a-a] are both
            // reported.
            if (from < to) {
                enumeration->Add(std::make_unique<TcxRegExprSubrange>(from, to));
            } else {
                AddLexemError(*finish, Res(scxRegExprSubrangeOrder));
            }
            continue;
        }
        if (auto test = CreateTest(*lexem)) enumeration->Add(std::move(test));
    }
    if (!ReserveStates(1)) {
        AddError(0, 0, Res(scxRegExprIncorrectParameterQuantifier));
        StopParsing();
        return;
    }
    alt.Add(std::make_unique<TcxRegExprParserSimpleItem>(std::move(enumeration)));
}

bool TcxRegExpr::ApplyQuantifier(TcxRegExprParserAlt& alt, std::unique_ptr<TcxRegExprQuantifier> quantifier)
{
    auto* last = alt.GetLastItem();
    if (!last) return false;
    // The first quantifier is set on the item itself and costs no states. On a false result the
    // alternative is unchanged, and ParseAlt reports the quantifier.
    if (last->NotQuantifier()) {
        last->SetQuantifier(std::move(quantifier));
        return true;
    }
    // An item that has a quantifier already is wrapped: 'a*?' is (a*)?.
    if (last->Depth() + 1 > MaxNestingDepth || !ReserveStates(2)) return false;
    auto wrapper = std::make_unique<TcxRegExprParserBlockItem>(std::move(quantifier));
    auto* raw = wrapper.get();
    // The wrapper takes the place of the old item, which then becomes its sole content. The
    // quantifier sits on the wrapper and the old one stays inside.
    auto old = alt.SetLastItem(std::move(wrapper));
    raw->AddAlt().Add(std::move(old));
    return true;
}

void TcxRegExpr::ParseQuantifier(TcxRegExprParserAlt& alt, const TcxLexem& start)
{
    using enum TcxRegExprLexemCode;
    // The syntax first: a lexem that does not fit is left for the caller,
    // which reports what it is ("Illegal integer value", "Illegal '}'").
    const TcxLexem* last = &start;
    // Without a lexem to point at, because the text ended, the error is placed at the last one
    // consumed.
    const auto fail = [&](const TcxLexem* at) {
        AddLexemError(at ? *at : *last, Res(scxRegExprIncorrectParameterQuantifier));
    };
    // Consumes the next lexem if it fits and returns it; otherwise it stays in place and null is
    // returned. The fits argument is computed before the call, so it refers to the same lexem.
    const auto take = [&](bool fits) {
        const TcxLexem* lexem = PeekLexem();
        if (!lexem || !fits) return static_cast<const TcxLexem*>(nullptr);
        last = NextLexem();
        return last;
    };
    const auto isInteger = [&] { return PeekLexem() && PeekLexem()->Code == relcInteger; };
    const TcxLexem* lowLexem = take(isInteger());
    if (!lowLexem) return fail(PeekLexem());
    const TcxLexem* highLexem = nullptr;
    bool atLeast = false;
    // Three forms are told apart: {n} closes right after the number, {n,} sets atLeast, and {n,m}
    // brings a second number.
    if (!take(IsSpecial(PeekLexem(), "}"))) {
        if (!take(IsSpecial(PeekLexem(), ","))) return fail(PeekLexem());
        if (take(IsSpecial(PeekLexem(), "}"))) {
            atLeast = true;
        } else {
            highLexem = take(isInteger());
            if (!highLexem || !take(IsSpecial(PeekLexem(), "}"))) return fail(PeekLexem());
        }
    }
    // Then the values: counts that do not fit or do not ascend.
    int low = 0;
    int high = 0;
    if (!LexemInteger(*lowLexem, low)) return fail(lowLexem);
    if (highLexem && !LexemInteger(*highLexem, high)) return fail(highLexem);
    if (!highLexem) high = low;
    if (high < low) return fail(last);

    // Refused are a?{2}, whose item can be missing, and (a?){2,}, whose open end could repeat
    // nothing for ever. (a?){2} is accepted, as its number of copies is fixed.
    auto* item = alt.GetLastItem();
    // An open repetition of an item that can match the empty text would loop
    // without reading a character, as '*' would.
    if (item->CanMissing() || (atLeast && item->CanEmpty())) {
        AddLexemError(start, Res(scxRegExprCantUseParameterQuantifier));
        return;
    }
    // The cost is estimated before anything is built. Each copy is charged two extra states for a
    // block that may surround it, and two more are added for the outer group: a{2,4} takes 4 * (1
    // + 2) + 2 = 14, of which 10 are used.
    const std::size_t copies = static_cast<std::size_t>(atLeast ? low + 1 : high);
    const std::size_t size = item->StateCount() + 2;
    // The nesting that the rewriting adds: the optional copies lie inside one another, one level
    // each, while an open end needs at most one wrapper.
    const std::size_t chain = atLeast ? 1 : static_cast<std::size_t>(high - low);
    // Dividing the limit by size avoids overflow in copies * size, which is computed after this
    // test has passed.
    if (copies > MaxStateCount / size || item->Depth() + chain + 1 > MaxNestingDepth ||
        !ReserveStates(copies * size + 2)) {
        AddLexemError(start, Res(scxRegExprIncorrectParameterQuantifier));
        return;
    }

    // The repetition is written out as copies within a group: a{2} becomes (aa), a{2,} becomes
    // (aaa*) and a{2,4} becomes (aa(a(a)?)?). The group has no quantifier of its own, so one that
    // follows, as in a{2}?, can be set on it directly.
    auto group = std::make_unique<TcxRegExprParserBlockItem>();
    auto* raw = group.get();
    auto original = alt.SetLastItem(std::move(group));
    auto& body = raw->AddAlt();
    for (int i = 0; i < low; ++i) body.Add(original->Clone());
    if (atLeast) {
        // One copy beyond the required ones carries the star, so {0,} equals '*'.
        body.Add(original->Clone());
        ApplyQuantifier(body, std::make_unique<TcxRegExprStarQuantifier>());
    } else if (high > low) {
        // copy (copy (...)?)? : each nested group adds one optional copy.
        TcxRegExprParserAlt* target = &body;
        // target moves into each new optional group, so that a copy can be read just after the
        // copy before it.
        for (int i = low; i < high; ++i) {
            auto optional = std::make_unique<TcxRegExprParserBlockItem>(std::make_unique<TcxRegExprQuestionQuantifier>());
            auto* inner = optional.get();
            target->Add(std::move(optional));
            target = &inner->AddAlt();
            target->Add(original->Clone());
        }
    }
    Discard(std::move(original));
}

// ---------------------------------------------------------------------------
// Unit functions.

namespace cxRegExpr {

namespace {

// Feeds the text; the result tells whether every character was accepted and
// whether the match is complete.
std::pair<bool, bool> Feed(const std::string& text, const std::string& expr)
{
    TcxRegExpr regExpr;
    try {
        regExpr.Compile(expr);
    } catch (const EcxRegExprError& error) {
        // The caught error was raised with the list of regExpr, which is destroyed as the
        // exception leaves this function. The one thrown on therefore gets a clone of the list.
        throw EcxRegExprError(error.Errors().Clone());
    }
    for (char32_t ch : Utf8Characters(text)) {
        // The first refused character settles both answers. The loop variable is a copy because
        // Next may rewrite its case.
        if (!regExpr.Next(ch)) return {false, false};
    }
    return {true, regExpr.IsFinal()};
}

}  // namespace

// True also for an input that is merely a beginning: "12" is valid for \d\d:\d\d although the
// match is not complete. An empty text is valid for any expression that compiles.
bool IsTextValid(const std::string& text, const std::string& expr) { return Feed(text, expr).first; }

// The match has to be complete as well, so "12" fails for \d\d:\d\d, and the empty text passes
// just where the expression can match nothing.
bool IsTextFullValid(const std::string& text, const std::string& expr) { return Feed(text, expr).second; }

std::string QuotedText(const std::string& text)
{
    // Writes text so that ScanString reads it back as plain symbols: it's becomes 'it''s'. Going
    // byte by byte is enough in UTF-8, where the apostrophe's byte does not occur inside a longer
    // character.
    std::string quoted = "'";
    for (char ch : text) {
        quoted += ch;
        if (ch == '\'') quoted += '\'';
    }
    return quoted + "'";
}

}  // namespace cxRegExpr
