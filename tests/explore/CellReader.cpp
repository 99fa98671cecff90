/*
 * Reads a cell's text by comparing pixels instead of recognising characters. Read splits the cell
 * into background and ink, crops the ink to its tight box, and scores it against every candidate
 * as Drawn renders it in regular and bold. Mismatch counts the differing pixels, and the text with
 * the fewest wins only if it fits well and clearly beats the runner-up. Drawings are cropped the
 * same way and kept in drawn_, so later reads with the same reader reuse them.
 */
#include "tests/explore/CellReader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "tests/explore/TextDrawing.h"

namespace explore {

using acceptance::Colour;
using acceptance::Picture;
using acceptance::Rect;

namespace {

// The largest difference in any one colour channel, 0 to 255: 0x0A246A against 0xFFFFFF gives 245,
// from the channel holding 0x0A.
int Distance(Colour a, Colour b)
{
    int most = 0;
    for (int shift : {0, 8, 16})
        most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    return most;
}

// Text is far from the face it is drawn on; edges of its strokes are
// between the two, and count as ink when nearer the text.
constexpr int kLeastContrast = 80;

}  // namespace

CellReader::CellReader(std::string face, int pixels, int scale) : face_(std::move(face)), pixels_(pixels), scale_(scale) {}

const CellReader::Mask& CellReader::Drawn(const std::string& text, bool bold)
{
    const auto key = std::make_pair(text, bold);
    if (const auto found = drawn_.find(key); found != drawn_.end()) return found->second;
    const TextDrawing d = DrawText(face_, pixels_, bold, text, scale_);
    const int width = d.width, height = d.height;
    const std::vector<std::uint8_t>& full = d.ink;
    // The bounds start inside out, so a drawing without ink leaves right at 0 and yields an empty
    // mask, which is cached too.
    int left = width, top = height, right = 0, bottom = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (full[static_cast<std::size_t>(y * width + x)]) {
                left = std::min(left, x);
                right = std::max(right, x + 1);
                top = std::min(top, y);
                bottom = std::max(bottom, y + 1);
            }
    Mask mask;
    if (right > left) {
        mask.width = right - left;
        mask.height = bottom - top;
        mask.ink.resize(static_cast<std::size_t>(mask.width * mask.height));
        for (int y = 0; y < mask.height; ++y)
            for (int x = 0; x < mask.width; ++x) {
                const std::uint8_t bit = full[static_cast<std::size_t>((top + y) * width + left + x)];
                mask.ink[static_cast<std::size_t>(y * mask.width + x)] = bit;
                mask.count += bit;
            }
    }
    // References into a std::map survive later insertions, so the returned mask stays valid while
    // other texts are added.
    return drawn_.emplace(key, std::move(mask)).first->second;
}

int CellReader::Mismatch(const Mask& ink, const Mask& drawn, int dx, int dy)
{
    // Every pixel of the cell's ink box and of the drawing, shifted.
    int wrong = 0;
    // The area is the union of both boxes: two masks 10 wide with dx 1 are compared over 11
    // columns. At is false outside a mask, so overhanging ink counts as wrong.
    const int left = std::min(0, dx), top = std::min(0, dy);
    const int right = std::max(ink.width, dx + drawn.width), bottom = std::max(ink.height, dy + drawn.height);
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) wrong += ink.At(x, y) != drawn.At(x - dx, y - dy);
    return wrong;
}

std::optional<std::string> CellReader::Read(const Picture& picture, Rect box, const std::vector<std::string>& candidates)
{
    box = picture.Clip(box);
    if (box.Empty()) return std::nullopt;
    // The commonest colour is taken as the background, so the face must cover more of the box than
    // any other single colour.
    const Colour face = picture.Commonest(box);
    int most = 0;
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x) most = std::max(most, Distance(picture.At(x, y), face));
    if (most < kLeastContrast) return std::string();
    Mask ink;
    int left = box.right, top = box.bottom, right = box.left, bottom = box.top;
    // Ink lies more than halfway to the farthest colour: with most at 255, a distance of 128
    // counts and 127 does not. The farthest pixel always qualifies, so the ink box is never empty.
    const auto inked = [&](int x, int y) { return 2 * Distance(picture.At(x, y), face) > most; };
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x)
            if (inked(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x + 1);
                top = std::min(top, y);
                bottom = std::max(bottom, y + 1);
            }
    ink.width = right - left;
    ink.height = bottom - top;
    ink.ink.resize(static_cast<std::size_t>(ink.width * ink.height));
    for (int y = 0; y < ink.height; ++y)
        for (int x = 0; x < ink.width; ++x) {
            const std::uint8_t bit = inked(left + x, top + y) ? 1 : 0;
            ink.ink[static_cast<std::size_t>(y * ink.width + x)] = bit;
            ink.count += bit;
        }
    std::optional<std::string> best;
    int bestWrong = 1 << 30, otherWrong = 1 << 30;
    for (const std::string& text : candidates) {
        // Both weights share one score, so a text's bold drawing is never the runner-up to its
        // regular one.
        int wrongOfText = 1 << 30;
        for (const bool bold : {false, true}) {
            const Mask& drawn = Drawn(text, bold);
            if (drawn.count == 0 || std::abs(drawn.width - ink.width) > 2 || std::abs(drawn.height - ink.height) > 2)
                continue;
            // Ink boxes aligned first; shifted by a pixel only when that fits badly.
            for (int shift = 0; shift < 9; ++shift) {
                const int dx = shift == 0 ? 0 : (shift - 1) % 3 - 1, dy = shift == 0 ? 0 : (shift - 1) / 3 - 1;
                const int wrong = Mismatch(ink, drawn, dx, dy);
                wrongOfText = std::min(wrongOfText, wrong);
                if (shift == 0 && wrong * 10 <= ink.count) break;
            }
        }
        // A tie keeps the earlier text and leaves a lead of 0, so a candidate listed twice cannot
        // be read.
        if (wrongOfText < bestWrong) {
            otherWrong = bestWrong;
            bestWrong = wrongOfText;
            best = text;
        } else {
            otherWrong = std::min(otherWrong, wrongOfText);
        }
    }
    // Edges of strokes fall either way; a different text differs in whole
    // strokes, and the runner-up by a few pixels at least (3 and 8 differ
    // by no more in a small font).
    constexpr int kLeastLead = 3;
    // With 60 ink pixels, at most 12 may be wrong; a best of 4 needs a runner-up of 7 or more. A
    // sole match passes the lead test, as otherWrong is still 1 << 30.
    if (!best || bestWrong * 5 > ink.count || static_cast<long long>(otherWrong) - bestWrong < kLeastLead)
        return std::nullopt;
    return best;
}

}  // namespace explore
