/*
 * Compiles an edit mask into one item per character position, then uses the items to spread typed
 * text over the positions, to check partial or complete text and to derive the value text. Compile
 * comes first: without items, the checks accept only an empty text. The text operations decode the
 * passed string, work on characters and write the result back into it. The functions in the
 * closing namespace compile a temporary mask on each call and keep nothing between calls.
 */
#include "platform/hostlib/mask/cxStandardMask.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "platform/hostlib/core/format_settings.h"
#include "platform/system/text_conversion.h"

namespace {

using quelvo::sys::Utf8Characters;
using quelvo::sys::Utf8FromCharacters;

bool IsAsciiLetter(char32_t ch) { return (ch >= U'a' && ch <= U'z') || (ch >= U'A' && ch <= U'Z'); }

bool IsAsciiDigit(char32_t ch) { return ch >= U'0' && ch <= U'9'; }

bool IsSaveFlag(char32_t ch) { return ch == U'0' || ch == U'1'; }

// The locale's separators are single bytes; one above 0x7F is the character
// the text conversions make of it.
char32_t SeparatorCharacter(char separator)
{
    const std::u32string characters = Utf8Characters(std::string(1, separator));
    return characters.empty() ? U' ' : characters.front();
}

// Positions that take the same characters in the same way share a key:
// a literal's is its character, an editable kind's its kind and case. A
// group is a range of positions, in order, with the first still open.
struct PositionGroup {
    std::size_t next = 0;  // into the grouped positions
    std::size_t end = 0;
};

// The kind fills the high 32 bits and the value the low 32. Literals use kind 0, so the literal
// 'A' (65) cannot collide with an editable kind whose case value is also small.
constexpr std::uint64_t KeyOf(std::size_t kind, std::uint32_t value)
{
    return (static_cast<std::uint64_t>(kind) << 32) | value;
}

const TcxStandardMaskLiteralItem* LiteralOf(const TcxStandardMask::TItem& item)
{
    return std::get_if<TcxStandardMaskLiteralItem>(&item);
}

const TcxStandardMaskCustomItem& ItemOf(const TcxStandardMask::TItem& item)
{
    return std::visit([](const auto& held) -> const TcxStandardMaskCustomItem& { return held; }, item);
}

std::uint64_t KeyOf(const TcxStandardMask::TItem& item)
{
    if (const auto* literal = LiteralOf(item)) return KeyOf(0, literal->Literal());
    // The cast relies on every alternative of TItem except the literal deriving from
    // TcxStandardMaskManyItem; a new alternative has to keep to that.
    const auto& editable = static_cast<const TcxStandardMaskManyItem&>(ItemOf(item));
    // Whether the position is optional stays out of the key, because spreading text does not
    // depend on it.
    return KeyOf(item.index(), static_cast<std::uint32_t>(editable.CaseControl()));
}

// Sorts the positions by key with a counting sort and remembers the first open one of each group.
// For the mask 00-0 the digit group holds positions 0, 1, 3 and the literal group holds 2, so
// grouped_ is 0, 1, 3, 2 with the ranges [0,3) and [3,4).
class PositionGroups {
public:
    explicit PositionGroups(const std::vector<TcxStandardMask::TItem>& items)
    {
        // Each position's group, numbered as first met, and its size.
        std::vector<std::size_t> groupOf(items.size());
        // In this pass end only counts the members of a group; it becomes a range limit below.
        for (std::size_t pos = 0; pos < items.size(); ++pos) {
            const auto [it, added] = byKey_.try_emplace(KeyOf(items[pos]), groups_.size());
            if (added) groups_.emplace_back();
            groupOf[pos] = it->second;
            ++groups_[it->second].end;
        }
        // The groups' ranges follow one another; each is filled in order.
        std::size_t start = 0;
        // Turns the counts into start offsets. end restarts at next and serves as the write cursor
        // of the filling loop, which leaves it just past the group's last position.
        for (PositionGroup& group : groups_) {
            group.next = start;
            start += group.end;
            group.end = group.next;
        }
        grouped_.resize(items.size());
        for (std::size_t pos = 0; pos < items.size(); ++pos) grouped_[groups_[groupOf[pos]].end++] = pos;
        // The map has no defined order, so editable_ has none either. That does no harm because
        // Format compares positions and does not rely on the order of the visits.
        for (const auto& [key, index] : byKey_)
            if (key >> 32 != 0) editable_.push_back(index);
    }
    // The groups a typed character may go to: the literals of that very
    // character, then each editable kind (a few at most).
    template <class Visit>
    void ForCandidates(char32_t typed, Visit&& visit)
    {
        if (const auto literal = byKey_.find(KeyOf(0, typed)); literal != byKey_.end()) Offer(groups_[literal->second], visit);
        for (const std::size_t index : editable_) Offer(groups_[index], visit);
    }
    // Takes the group's open position.
    static void Fill(PositionGroup& group) { ++group.next; }

private:
    template <class Visit>
    void Offer(PositionGroup& group, Visit& visit)
    {
        // A group whose positions are all filled has next equal to end and is passed over.
        if (group.next < group.end) visit(group, grouped_[group.next]);
    }

    std::unordered_map<std::uint64_t, std::size_t> byKey_;  // key, group
    std::vector<PositionGroup> groups_;
    std::vector<std::size_t> grouped_;   // positions, group by group
    std::vector<std::size_t> editable_;  // the editable kinds' groups
};

}  // namespace

void TcxStandardMaskManyItem::DoCaseControl(char32_t& ch) const
{
    // Only ASCII letters are converted; other characters pass through unchanged in each mode.
    switch (FCaseControl) {
    case TcxCaseControl::ccUpperCase:
        if (ch >= U'a' && ch <= U'z') ch = ch - U'a' + U'A';
        break;
    case TcxCaseControl::ccLowerCase:
        if (ch >= U'A' && ch <= U'Z') ch = ch - U'A' + U'a';
        break;
    case TcxCaseControl::ccUserCase: break;
    }
}

bool TcxStandardMaskManyItem::Check(char32_t& ch) const
{
    // The test runs on the typed character, but ch is already converted when the result is false.
    // A caller that tries one character on several positions must pass a fresh copy each time.
    const char32_t typed = ch;
    DoCaseControl(ch);
    return Accepts(typed);
}

bool TcxStandardMaskAlphaItem::Accepts(char32_t ch) const { return IsAsciiLetter(ch); }

bool TcxStandardMaskAlphaNumericItem::Accepts(char32_t ch) const { return IsAsciiLetter(ch) || IsAsciiDigit(ch); }

bool TcxStandardMaskNumericItem::Accepts(char32_t ch) const { return IsAsciiDigit(ch); }

bool TcxStandardMaskNumericSymbolItem::Accepts(char32_t ch) const { return IsAsciiDigit(ch) || ch == U'+' || ch == U'-'; }

// Compile starts with this, so that a blank, a save flag or a leading mark from an earlier mask
// does not carry over.
void TcxStandardMask::Clear()
{
    FMask.clear();
    FItems.clear();
    FBlank = DefaultBlank;
    FSaveLiteralChars = true;
    FLeadingMark = false;
}

template <class Kind>
void TcxStandardMask::AddEditable(bool optional, TcxCaseControl caseControl)
{
    auto& item = std::get<Kind>(FItems.emplace_back(std::in_place_type<Kind>));
    item.SetOptional(optional);
    item.SetCaseControl(caseControl);
}

void TcxStandardMask::AddLiteral(char32_t literal)
{
    FItems.emplace_back(std::in_place_type<TcxStandardMaskLiteralItem>, literal);
}

const TcxStandardMaskCustomItem& TcxStandardMask::Items(std::size_t index) const
{
    // An index outside the items throws std::out_of_range.
    return ItemOf(FItems.at(index));
}

// Reads the mask from left to right; a case mark adds no position and holds for the editable
// positions after it. For example, !>L0-9;0;* sets the leading mark and gives four items: a
// required upper case letter, a required digit, the literal '-' and an optional digit. Its trailer
// turns saving of literals off and makes '*' the blank.
void TcxStandardMask::Compile(const std::string& maskText)
{
    Clear();
    FMask = maskText;
    const std::u32string mask = Utf8Characters(maskText);
    FItems.reserve(mask.size());
    std::size_t pos = 0;
    if (!mask.empty() && mask[0] == U'!') {
        FLeadingMark = true;
        pos = 1;
    }
    const auto& settings = hostlib::FormatSettings();
    TcxCaseControl caseControl = TcxCaseControl::ccUserCase;
    for (; pos < mask.size(); ++pos) {
        const char32_t ch = mask[pos];
        // The number of characters after this one; it guards each look ahead below.
        const std::size_t rest = mask.size() - pos - 1;
        switch (ch) {
        case 'L': AddEditable<TcxStandardMaskAlphaItem>(false, caseControl); break;
        case 'l': AddEditable<TcxStandardMaskAlphaItem>(true, caseControl); break;
        case 'A': AddEditable<TcxStandardMaskAlphaNumericItem>(false, caseControl); break;
        case 'a': AddEditable<TcxStandardMaskAlphaNumericItem>(true, caseControl); break;
        case 'C': AddEditable<TcxStandardMaskASCIIItem>(false, caseControl); break;
        case 'c': AddEditable<TcxStandardMaskASCIIItem>(true, caseControl); break;
        case '0': AddEditable<TcxStandardMaskNumericItem>(false, caseControl); break;
        case '9': AddEditable<TcxStandardMaskNumericItem>(true, caseControl); break;
        case '#': AddEditable<TcxStandardMaskNumericSymbolItem>(true, caseControl); break;
        case '>': caseControl = TcxCaseControl::ccUpperCase; break;
        case '<':
            // The pair <> ends case conversion and is consumed as a whole; otherwise its '>' would
            // be read next and switch to upper case.
            if (rest > 0 && mask[pos + 1] == '>') {
                caseControl = TcxCaseControl::ccUserCase;
                ++pos;
            } else {
                caseControl = TcxCaseControl::ccLowerCase;
            }
            break;
        case '\\':
            // The escaped character is a literal even if it is a mask letter. A backslash at the
            // very end adds no position.
            if (rest > 0) AddLiteral(mask[++pos]);
            break;
        // The separators are read at compile time, so a later change of the format settings shows
        // only after another Compile.
        case '/': AddLiteral(SeparatorCharacter(settings.DateSeparator)); break;
        case ':': AddLiteral(SeparatorCharacter(settings.TimeSeparator)); break;
        case ';':
            // A trailer counts only if it ends the mask exactly, hence the tests on rest. In 0;1
            // the flag is read with rest 1, while in 0;12 rest is 2 and ';', '1' and '2' all
            // become literals.
            if (rest == 3 && IsSaveFlag(mask[pos + 1]) && mask[pos + 2] == ';') {
                FSaveLiteralChars = mask[pos + 1] == '1';
                FBlank = mask[pos + 3];
                return;
            }
            if (rest == 1 && IsSaveFlag(mask[pos + 1])) {
                FSaveLiteralChars = mask[pos + 1] == '1';
                return;
            }
            AddLiteral(ch);
            break;
        default: AddLiteral(ch); break;
        }
    }
}

bool TcxStandardMask::IsEditable(std::size_t index) const
{
    return LiteralOf(FItems.at(index)) == nullptr;
}

bool TcxStandardMask::BlankAtEditable(char32_t ch, std::size_t index) const
{
    // A space counts as blank whatever FBlank is, but neither stands in for a literal.
    return (ch == FBlank || ch == U' ') && IsEditable(index);
}

// The text has one character per item, so Format can use a position as an index into it.
std::u32string TcxStandardMask::FullEmptyCharacters() const
{
    std::u32string text;
    text.reserve(FItems.size());
    for (const auto& item : FItems) {
        const auto* literal = LiteralOf(item);
        text += literal ? literal->Literal() : FBlank;
    }
    return text;
}

std::string TcxStandardMask::GetFullEmptyString() const { return Utf8FromCharacters(FullEmptyCharacters()); }

std::string TcxStandardMask::GetEmptyString() const
{
    std::u32string text;
    for (const auto& item : FItems) {
        if (const auto* literal = LiteralOf(item)) {
            if (FSaveLiteralChars) text += literal->Literal();
        } else {
            text += U' ';
        }
    }
    return Utf8FromCharacters(text);
}

void TcxStandardMask::Format(std::string& text, bool convertCase) const
{
    // Every typed character fills the first open position that takes it (or
    // that it leaves blank). Positions are grouped by what they take, so a
    // character costs one test per group it may go to rather than one per
    // position.
    std::u32string result = FullEmptyCharacters();
    // With the mask 00-0 the text 1-2 becomes 12-_: '1' takes position 0, '-' goes to its literal
    // at 2, and '2' takes position 1, which is still open.
    PositionGroups groups(FItems);
    for (const char32_t typed : Utf8Characters(text)) {
        PositionGroup* first = nullptr;
        std::size_t firstPos = 0;
        bool takes = false;
        char32_t taken = typed;
        groups.ForCandidates(typed, [&](PositionGroup& group, std::size_t pos) {
            // The lowest position wins among the groups' candidates. A position belongs to one
            // group only, so there are no ties.
            if (first && pos > firstPos) return;
            char32_t ch = typed;
            if (Items(pos).Check(ch)) {
                takes = true;
                taken = ch;
            } else if (BlankAtEditable(typed, pos)) {
                // The blank uses up the position but writes nothing. The flag is reset because a
                // candidate further right may have set it before.
                takes = false;
            } else {
                return;
            }
            first = &group;
            firstPos = pos;
        });
        // A character that no open position takes is dropped.
        if (!first) continue;
        PositionGroups::Fill(*first);
        if (takes) result[firstPos] = convertCase ? taken : typed;
    }
    text = Utf8FromCharacters(result);
}

// Works by index, so the text must already be laid out over the positions, as Format leaves it;
// characters beyond the last position are cut. With the mask 00-0;0 the text 12-_ gives "12 ": the
// literal goes and the blank becomes a space.
void TcxStandardMask::Format2(std::string& text) const
{
    const std::u32string characters = Utf8Characters(text);
    const std::size_t count = std::min(characters.size(), FItems.size());
    std::u32string result;
    result.reserve(count);
    for (std::size_t pos = 0; pos < count; ++pos) {
        if (IsEditable(pos)) {
            result += characters[pos] == FBlank ? U' ' : characters[pos];
        } else if (FSaveLiteralChars) {
            result += characters[pos];
        }
    }
    text = Utf8FromCharacters(result);
}

// A text shorter than the mask passes, the empty one included. On failure the passed text stays as
// it was, because case conversion happens in the decoded copy.
bool TcxStandardMask::IsValid(std::string& text) const
{
    std::u32string characters = Utf8Characters(text);
    if (characters.size() > FItems.size()) return false;
    for (std::size_t pos = 0; pos < characters.size(); ++pos) {
        if (!Items(pos).Check(characters[pos]) && !BlankAtEditable(characters[pos], pos)) return false;
    }
    text = Utf8FromCharacters(characters);
    return true;
}

bool TcxStandardMask::IsFullValid(std::string& text) const
{
    std::u32string characters = Utf8Characters(text);
    if (characters.size() != FItems.size()) return false;
    for (std::size_t pos = 0; pos < characters.size(); ++pos) {
        if (Items(pos).Check(characters[pos])) continue;
        if (!BlankAtEditable(characters[pos], pos)) return false;
        // Literals have already returned, since BlankAtEditable is false for them, so the item
        // here is an editable one. A position that accepts the blank or space as an ordinary
        // character passed Check above and is not tested for being optional.
        if (!static_cast<const TcxStandardMaskManyItem&>(Items(pos)).Optional()) return false;
    }
    text = Utf8FromCharacters(characters);
    return true;
}

namespace cxStandardMask {

namespace {

TcxStandardMask Compiled(const std::string& mask, char32_t blank = 0)
{
    TcxStandardMask result;
    result.Compile(mask);
    if (blank != 0) result.SetBlank(blank);
    return result;
}

}  // namespace

std::string EmptyString(const std::string& mask, char32_t blank) { return Compiled(mask, blank).GetEmptyString(); }

std::string FormatText(const std::string& text, const std::string& mask, char32_t blank)
{
    std::string result = text;
    Compiled(mask, blank).Format(result, true);
    return result;
}

bool IsTextValid(const std::string& text, const std::string& mask)
{
    // The check writes converted text back, so it gets a copy and the caller's text stays
    // unchanged.
    std::string copy = text;
    return Compiled(mask).IsValid(copy);
}

bool IsTextFullValid(const std::string& text, const std::string& mask)
{
    std::string copy = text;
    return Compiled(mask).IsFullValid(copy);
}

char32_t MaskBlank(const std::string& mask) { return Compiled(mask).Blank(); }

bool SaveLiteralChars(const std::string& mask) { return Compiled(mask).SaveLiteralChars(); }

}  // namespace cxStandardMask
