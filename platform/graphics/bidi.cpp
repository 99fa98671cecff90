/*
 * Lays out one line of right-to-left text for drawing, giving for each place from the left the
 * index of its character and what to draw there. Characters are first classed by code point alone,
 * then neutral runs are settled as left or right, so the ordering step meets only those two.
 * Nothing is kept between calls, and an empty line gives an empty result.
 */
#include "platform/graphics/bidi.h"

#include <algorithm>

namespace quelvo::gfx {

namespace {

enum class Direction { Left, Right, Neutral };

bool IsRightToLeftLetter(std::uint32_t c)
{
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFE) ||
           (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF);
}

Direction Classify(std::uint32_t c)
{
    if (IsRightToLeftLetter(c)) return Direction::Right;
    // Numbers read left to right inside any line.
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return Direction::Left;
    // Has to follow the test for ASCII letters and digits, which also lie below 0xC0 and would
    // become neutral here.
    if (c < 0xC0 || c == 0xD7 || c == 0xF7) return Direction::Neutral;
    // General punctuation, symbols, arrows, shapes and the CJK punctuation.
    if ((c >= 0x2000 && c <= 0x2BFF) || (c >= 0x3000 && c <= 0x303F) || (c >= 0xFE30 && c <= 0xFE4F) ||
        (c >= 0xFF00 && c <= 0xFF0F))
        return Direction::Neutral;
    return Direction::Left;
}

std::uint32_t Mirrored(std::uint32_t c)
{
    static constexpr std::uint32_t pairs[][2] = {{'(', ')'}, {'[', ']'}, {'{', '}'}, {'<', '>'}, {0xAB, 0xBB},
                                                 {0x2039, 0x203A}};
    for (const auto& p : pairs) {
        if (c == p[0]) return p[1];
        if (c == p[1]) return p[0];
    }
    return c;
}

// Each neutral run takes the direction of its neighbours when they agree,
// else the paragraph's; the line's ends count as right to left.
std::vector<Direction> Resolved(const std::vector<std::uint32_t>& characters)
{
    std::vector<Direction> dirs(characters.size());
    std::transform(characters.begin(), characters.end(), dirs.begin(), Classify);
    std::size_t i = 0;
    while (i < dirs.size()) {
        if (dirs[i] != Direction::Neutral) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < dirs.size() && dirs[end] == Direction::Neutral) ++end;
        // Earlier runs are already settled and this one stops at a character that is not neutral,
        // so neither neighbour can be Neutral.
        const Direction before = i == 0 ? Direction::Right : dirs[i - 1];
        const Direction after = end == dirs.size() ? Direction::Right : dirs[end];
        // The hyphen in "a-b" stays Left and keeps the run whole; the full stop ending "ab." meets
        // the line's end, takes Right and lands left of the letters.
        const Direction taken = before == after ? before : Direction::Right;
        std::fill(dirs.begin() + static_cast<std::ptrdiff_t>(i), dirs.begin() + static_cast<std::ptrdiff_t>(end), taken);
        i = end;
    }
    return dirs;
}

}  // namespace

std::vector<VisualCharacter> RightToLeftOrder(const std::vector<std::uint32_t>& characters)
{
    const std::vector<Direction> dirs = Resolved(characters);
    const std::size_t n = characters.size();
    std::vector<VisualCharacter> order(n);
    // The whole line reversed, then each left-to-right run turned back.
    for (std::size_t v = 0; v < n; ++v) {
        const std::size_t logical = n - 1 - v;
        const bool right = dirs[logical] == Direction::Right;
        // For "(a)" the reversed places hold 2, 1, 0, and both brackets are mirrored, so the line
        // still shows as "(a)".
        order[v] = VisualCharacter{logical, right ? Mirrored(characters[logical]) : characters[logical]};
    }
    std::size_t v = 0;
    while (v < n) {
        if (dirs[order[v].Logical] != Direction::Left) {
            ++v;
            continue;
        }
        std::size_t end = v;
        while (end < n && dirs[order[end].Logical] == Direction::Left) ++end;
        // A Hebrew letter, a space and "12" stand reversed as 3, 2, 1, 0; turning the digits back
        // gives 2, 3, 1, 0.
        std::reverse(order.begin() + static_cast<std::ptrdiff_t>(v), order.begin() + static_cast<std::ptrdiff_t>(end));
        v = end;
    }
    return order;
}

}  // namespace quelvo::gfx
