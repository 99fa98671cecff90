/*
 * Keeps what was typed into a masked field as packed content, without literals or blanks, and lays
 * it out over the mask on demand. editable_ maps content indexes to display positions, and Offset
 * shifts them when the mask fills from the right. The editing methods turn the display selection
 * into a content range and pass it to Replace, which stores the new content only if Validate
 * accepts it. Without a mask, content and shown text are the same.
 */
#include "platform/hostlib/mask/masktext.h"

#include <algorithm>

#include "platform/hostlib/mask/cxStandardMask.h"
#include "platform/system/text_conversion.h"

namespace hostlib {

using quelvo::sys::Utf8Characters;
using quelvo::sys::Utf8FromCharacters;

TMaskedText::TMaskedText() : compiled_(std::make_unique<TcxStandardMask>()) {}
TMaskedText::~TMaskedText() = default;

void TMaskedText::SetEditMask(const std::string& mask)
{
    // The shown text has to be taken while the old mask is still compiled; it is spread over the
    // new one at the end.
    const std::string shown = Text();
    mask_ = mask;
    compiled_->Compile(mask);
    editable_.clear();
    for (std::size_t i = 0; i < compiled_->Count(); ++i)
        if (compiled_->IsEditable(i)) editable_.push_back(i);
    fromRight_ = compiled_->LeadingMark();
    // SetText calls Text first, which looks up an editable position for each content character.
    // Old content longer than the new editable_ would index past its end.
    content_.clear();
    SetText(shown);
}

// The number of editable positions left empty in front of the content. With !9999 and two
// characters it is 4 - 2 = 2; min keeps the unsigned subtraction from wrapping.
int TMaskedText::Offset(std::size_t length) const
{
    return fromRight_ ? static_cast<int>(editable_.size() - std::min(length, editable_.size())) : 0;
}

// Checks the whole content, since an insertion or deletion can move characters to other positions.
// Case conversion is written into content even if a later character fails, so callers pass a
// working copy. Empty positions after left-filled content are left to IsComplete.
bool TMaskedText::Validate(std::u32string& content) const
{
    if (!IsMasked()) return true;
    if (content.size() > editable_.size()) return false;
    const int offset = Offset(content.size());
    for (std::size_t i = 0; i < content.size(); ++i) {
        const std::size_t position = editable_[static_cast<std::size_t>(offset) + i];
        if (!compiled_->Items(position).Check(content[i])) return false;
    }
    // Right-filled, the positions left empty must be optional.
    if (fromRight_) {
        for (int i = 0; i < offset; ++i) {
            const auto& item = static_cast<const TcxStandardMaskManyItem&>(compiled_->Items(editable_[static_cast<std::size_t>(i)]));
            if (!item.Optional()) return false;
        }
    }
    return true;
}

std::string TMaskedText::Content() const { return Utf8FromCharacters(content_); }

std::string TMaskedText::Text() const
{
    if (!IsMasked()) return Content();
    std::u32string text = Utf8Characters(compiled_->GetFullEmptyString());
    const int offset = Offset(content_.size());
    for (std::size_t i = 0; i < content_.size(); ++i) text[editable_[static_cast<std::size_t>(offset) + i]] = content_[i];
    return Utf8FromCharacters(text);
}

// Returns whether the shown text changed, not whether all of the text was accepted.
bool TMaskedText::SetText(const std::string& text)
{
    const std::string before = Text();
    if (!IsMasked()) {
        content_ = Utf8Characters(text);
        return Text() != before;
    }
    // Spread like typing from the first position: each character takes the
    // first free position that accepts it; a literal matches its own
    // position and a blank or space leaves an editable position empty.
    std::vector<char32_t> filled(compiled_->Count(), 0);
    // Kept apart from filled because a matched literal or a blank uses up its position without
    // adding content.
    std::vector<bool> taken(compiled_->Count(), false);
    for (const char32_t ch : Utf8Characters(text)) {
        for (std::size_t p = 0; p < compiled_->Count(); ++p) {
            if (taken[p]) continue;
            // Check may convert the character even when it refuses it, so each position gets the
            // original.
            char32_t c = ch;
            if (compiled_->Items(p).Check(c)) {
                taken[p] = true;
                if (compiled_->IsEditable(p)) filled[p] = c;
                break;
            }
            if ((ch == compiled_->Blank() || ch == U' ') && compiled_->IsEditable(p)) {
                taken[p] = true;
                break;
            }
        }
    }
    std::u32string content;
    // Gaps close up here: under the mask 999 the text 1_3 gives the content 13, shown as 13_.
    for (std::size_t p : editable_)
        if (filled[p]) content += filled[p];
    // Keep the longest beginning the layout accepts.
    while (!content.empty() && !Validate(content)) content.pop_back();
    content_ = content;
    return Text() != before;
}

bool TMaskedText::IsComplete() const
{
    if (!IsMasked()) return true;
    const int offset = Offset(content_.size());
    for (std::size_t i = 0; i < editable_.size(); ++i) {
        // Empty positions lie before the offset or after the content. With 009 the content 12 is
        // complete, since only the optional third position is empty, but 1 is not.
        const bool empty = static_cast<int>(i) < offset || i >= static_cast<std::size_t>(offset) + content_.size();
        const auto& item = static_cast<const TcxStandardMaskManyItem&>(compiled_->Items(editable_[i]));
        if (empty && !item.Optional()) return false;
    }
    return true;
}

// Turns a display position into a content index. With 00-00 the editable positions are 0, 1, 3, 4,
// so display positions 2 and 3, on either side of the literal, both give index 2 if the content is
// that long.
int TMaskedText::ContentIndexAt(int displayPos, std::size_t length) const
{
    if (!IsMasked()) return std::clamp(displayPos, 0, static_cast<int>(length));
    // Editable positions before the display position, less the empty
    // ones in front of the content.
    const auto before = std::lower_bound(editable_.begin(), editable_.end(), static_cast<std::size_t>(std::max(0, displayPos)));
    const int index = static_cast<int>(before - editable_.begin()) - Offset(length);
    return std::clamp(index, 0, static_cast<int>(length));
}

// The way back from ContentIndexAt; contentIndex must not be negative. Within the content the
// caret goes in front of that character, at the end just behind the last one: with 00-00 and
// content 12, index 2 gives 1 + 1 = 2, before the literal.
int TMaskedText::CaretFor(int contentIndex, std::size_t length) const
{
    if (!IsMasked()) return contentIndex;
    if (editable_.empty()) return 0;
    const int offset = Offset(length);
    if (contentIndex < static_cast<int>(length)) return static_cast<int>(editable_[static_cast<std::size_t>(offset + contentIndex)]);
    if (length > 0) return static_cast<int>(editable_[static_cast<std::size_t>(offset) + length - 1]) + 1;
    return fromRight_ ? static_cast<int>(editable_.back()) + 1 : static_cast<int>(editable_.front());
}

// Expects 0 <= from <= to <= the content's length. A refused edit leaves content and selection
// unchanged: with L0 and content A1, deleting the A would move 1 onto the letter position, so it
// fails.
bool TMaskedText::Replace(int from, int to, const std::u32string& insert, int& selStart, int& selLength)
{
    std::u32string next = content_.substr(0, static_cast<std::size_t>(from)) + insert + content_.substr(static_cast<std::size_t>(to));
    if (!Validate(next)) return false;
    content_ = next;
    // The caret is worked out from the new length, because the offset of a right-filled mask
    // changes with it.
    selStart = CaretFor(from + static_cast<int>(insert.size()), content_.size());
    selLength = 0;
    return true;
}

bool TMaskedText::TypeChar(char32_t ch, int& selStart, int& selLength)
{
    const int from = ContentIndexAt(selStart, content_.size());
    // A selection that covers only literals gives an empty range, so the character is inserted and
    // replaces nothing.
    const int to = std::max(from, ContentIndexAt(selStart + std::max(0, selLength), content_.size()));
    return Replace(from, to, std::u32string(1, ch), selStart, selLength);
}

bool TMaskedText::Backspace(int& selStart, int& selLength)
{
    int from = ContentIndexAt(selStart, content_.size());
    const int to = std::max(from, ContentIndexAt(selStart + std::max(0, selLength), content_.size()));
    // Without selected content the character before the caret goes, even across a literal: with
    // 00-00 and content 12, a caret at 3 removes the 2.
    if (from == to) {
        if (from == 0) return false;
        --from;
    }
    return Replace(from, to, std::u32string(), selStart, selLength);
}

bool TMaskedText::DeleteForward(int& selStart, int& selLength)
{
    const int from = ContentIndexAt(selStart, content_.size());
    int to = std::max(from, ContentIndexAt(selStart + std::max(0, selLength), content_.size()));
    if (from == to) {
        // At the end of the content there is nothing to delete, whatever blanks follow on display.
        if (to >= static_cast<int>(content_.size())) return false;
        ++to;
    }
    return Replace(from, to, std::u32string(), selStart, selLength);
}

}  // namespace hostlib
