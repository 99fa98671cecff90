#pragma once
// The display order of text read right to left (DT_RTLREADING,
// ETO_RTLREADING): a line whose paragraph direction is right to left. Runs
// of left-to-right characters (Latin letters, digits and other letters of
// left-to-right scripts) keep their inner order; right-to-left letters
// (Hebrew, Arabic and their neighbours) and the neutrals between runs of
// different direction take the paragraph's direction; a bracket so placed
// shows mirrored.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quelvo::gfx {

struct VisualCharacter {
    std::size_t Logical = 0;     // index of the character in the text
    std::uint32_t Shown = 0;     // the character drawn there (mirrored or not)
};

// The characters from left to right.
std::vector<VisualCharacter> RightToLeftOrder(const std::vector<std::uint32_t>& characters);

}  // namespace quelvo::gfx
