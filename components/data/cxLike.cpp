#include "components/data/cxLike.h"

#include <algorithm>
#include <vector>

#include "platform/hostlib/core/format.h"

namespace {

// Two columns of match flags: on the stack for the texts a filter meets
// record after record, on the heap only for long ones.
class LikeColumns {
public:
    explicit LikeColumns(std::size_t size)
    {
        if (size > kInline) {
            heap_.assign(2 * size, 0);
            next_ = heap_.data();
        } else {
            std::fill_n(inline_, 2 * size, char{0});
        }
        match_ = next_ + size;
    }
    LikeColumns(const LikeColumns&) = delete;
    LikeColumns& operator=(const LikeColumns&) = delete;

    char* next_ = inline_;
    char* match_ = nullptr;

private:
    static constexpr std::size_t kInline = 256;
    char inline_[2 * kInline];
    std::vector<char> heap_;
};

} // namespace

bool LikeStr(std::string_view text, std::string_view pattern, char percent, char underscore)
{
    // A pattern whose only wildcard is a final percent matches the texts
    // that begin with the rest; one without wildcards, the text itself.
    const char wildcards[] = {percent, underscore};
    const std::size_t wildcard = pattern.find_first_of(std::string_view(wildcards, 2));
    if (wildcard == std::string_view::npos) return text == pattern;
    if (wildcard + 1 == pattern.size() && pattern[wildcard] == percent) return text.starts_with(pattern.substr(0, wildcard));
    // match[i]: pattern[j..] matches text[i..], for the column j being
    // filled; next holds column j + 1. Filled from the pattern's end.
    const std::size_t textLength = text.size();
    LikeColumns columns(textLength + 1);
    char* next = columns.next_;
    char* match = columns.match_;
    next[textLength] = 1; // empty pattern, empty text
    for (std::size_t j = pattern.size(); j-- > 0;) {
        const char p = pattern[j];
        if (p == percent) {
            if (j + 1 == pattern.size()) {
                std::fill_n(match, textLength + 1, char{1});
            } else {
                // The rest is tried at every position with a character left.
                char any = 0;
                match[textLength] = 0;
                for (std::size_t i = textLength; i-- > 0;) {
                    any = static_cast<char>(any | next[i]);
                    match[i] = any;
                }
            }
        } else {
            match[textLength] = 0;
            for (std::size_t i = 0; i < textLength; ++i)
                match[i] = static_cast<char>((p == underscore || p == text[i]) && next[i + 1]);
        }
        std::swap(next, match);
    }
    return next[0] != 0;
}

std::uint8_t LikeOperatorByPattern(std::string& pattern, char percent)
{
    std::string collapsed;
    collapsed.reserve(pattern.size());
    for (const char c : pattern)
        if (c != percent || collapsed.empty() || collapsed.back() != percent) collapsed.push_back(c);
    pattern = collapsed;
    if (pattern.size() < 2) return 0;
    const bool leading = pattern.front() == percent;
    const bool trailing = pattern.back() == percent;
    if (trailing) pattern.pop_back();
    if (leading) pattern.erase(0, 1);
    if (leading && trailing) return 3;
    if (leading) return 2;
    return trailing ? 1 : 0;
}

bool LikeStrUpperCase(std::string_view text, std::string_view upperPattern, char percent, char underscore)
{
    // The upper case of an upper-case pattern is itself, so these compare
    // as LikeStr compares the made upper case.
    const char wildcards[] = {percent, underscore};
    const std::size_t wildcard = upperPattern.find_first_of(std::string_view(wildcards, 2));
    if (wildcard == std::string_view::npos) return hostlib::AnsiUpperCaseEquals(text, upperPattern);
    if (wildcard + 1 == upperPattern.size() && upperPattern[wildcard] == percent)
        return hostlib::AnsiUpperCaseStartsWith(text, upperPattern.substr(0, wildcard));
    return LikeStr(hostlib::AnsiUpperCase(text), upperPattern, percent, underscore);
}
