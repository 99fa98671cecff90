/*
 * Converts text between UTF-8, UTF-16 and one code point per character, and writes and reads back
 * backslash escapes. The functions that walk UTF-8 text rest on DecodeUtf8 and step one byte on
 * when it answers 0, so they end on any input and agree on where characters begin. Utf8KeyBytes
 * collects bytes until a sequence is long enough, then has the same decoder judge it.
 */
#include "platform/system/text_conversion.h"

#include <cstdint>

namespace quelvo::sys {
namespace {

// Hands each UTF-16 unit to emit and stops as soon as emit answers false, so one loop serves both
// a growing string and a buffer of fixed size.
template <class Emit>
void WidenEach(std::string_view text, Emit&& emit)
{
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        std::size_t length = DecodeUtf8(text, i, cp);
        if (length == 0) {
            // Through unsigned char, as a plain char may be negative: a lone byte 0xE9 must become
            // U+00E9.
            cp = static_cast<unsigned char>(text[i]);
            length = 1;
        }
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600 here: its upper bits 0x3D give 0xD83D and its lower ten bits
            // 0x200 give 0xDE00.
            cp -= 0x10000;
            if (!emit(static_cast<char16_t>(0xD800 + (cp >> 10)))) return;
            if (!emit(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)))) return;
        } else if (!emit(static_cast<char16_t>(cp))) {
            return;
        }
        i += length;
    }
}

}  // namespace

std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t& cp)
{
    if (i >= text.size()) return 0;
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b0 = byte(i);
    std::size_t length = 0;
    // The smallest code point that needs this length; a smaller result means an overlong form.
    char32_t min = 0;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    if ((b0 & 0xE0) == 0xC0) {
        length = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    // Must come before the loop, which reads the following bytes without a check of its own. A
    // sequence cut off by the end of the text counts as malformed.
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    // C0 AF, for example, decodes to 0x2F, below the 0x80 that two bytes need, and is refused.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return length;
}

std::size_t Utf8CharacterCount(std::string_view text)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        char32_t cp = 0;
        const std::size_t length = DecodeUtf8(text, i, cp);
        // A 0 here can only mean a stray byte, as i is inside the text; without the step of 1 the
        // loop would never end.
        i += length ? length : 1;
    }
    return count;
}

std::size_t Utf8CharactersBytes(std::string_view text, std::size_t characters)
{
    std::size_t i = 0;
    for (std::size_t count = 0; i < text.size() && count < characters; ++count) {
        char32_t cp = 0;
        const std::size_t length = DecodeUtf8(text, i, cp);
        i += length ? length : 1;
    }
    return i;
}

std::size_t Utf8CharacterLength(std::string_view text, std::size_t i)
{
    if (i >= text.size()) return 0;
    char32_t cp = 0;
    const std::size_t length = DecodeUtf8(text, i, cp);
    return length ? length : 1;
}

std::size_t Utf8CharacterIndex(std::string_view text, std::size_t byte)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < byte && i < text.size(); ++count) i += Utf8CharacterLength(text, i);
    return count;
}

namespace {

constexpr char32_t kStrayByteBase = 0xDC00;

// The range starts at 0x80 because a byte below that always decodes, and so is never stray.
bool IsStrayByte(char32_t character) { return character >= kStrayByteBase + 0x80 && character <= kStrayByteBase + 0xFF; }

}  // namespace

std::u32string Utf8Characters(std::string_view text)
{
    std::u32string characters;
    characters.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const std::size_t length = DecodeUtf8(text, i, cp);
        // A stray 0xE9 becomes U+DCE9, which AppendCharacter turns back into 0xE9.
        characters += length ? cp : kStrayByteBase + static_cast<unsigned char>(text[i]);
        i += length ? length : 1;
    }
    return characters;
}

void AppendCharacter(std::string& out, char32_t character)
{
    // Tested first, since these values are surrogates, which the next branch turns away. Other
    // surrogates and values above U+10FFFF append nothing.
    if (IsStrayByte(character)) {
        out += static_cast<char>(character - kStrayByteBase);
    } else if (character <= 0x10FFFF && (character < 0xD800 || character > 0xDFFF)) {
        AppendUtf8(out, character);
    }
}

std::string Utf8FromCharacters(std::u32string_view characters)
{
    std::string text;
    text.reserve(characters.size());
    for (const char32_t character : characters) AppendCharacter(text, character);
    return text;
}

bool Utf8KeyBytes::Add(char byte)
{
    const auto b = static_cast<unsigned char>(byte);
    if (b < 0x80) {
        // An ASCII byte is whole by itself and ends any sequence still under way.
        pending_.clear();
        character_.assign(1, byte);
        return true;
    }
    if (b >= 0xC0) {
        pending_.assign(1, byte);
        // The length comes from the lead byte alone; one that cannot start a sequence, such as
        // 0xFF, is still collected and is refused by DecodeUtf8 at the end.
        expected_ = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        return false;
    }
    if (pending_.empty()) return false;
    pending_ += byte;
    if (pending_.size() < expected_) return false;
    char32_t cp = 0;
    const bool whole = DecodeUtf8(pending_, 0, cp) == pending_.size();
    // On failure character_ keeps the previous character, so it is to be read only after Add
    // answers true.
    if (whole) character_ = pending_;
    pending_.clear();
    return whole;
}

void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::u16string WidenText(std::string_view text)
{
    std::u16string out;
    // Enough for any text: up to three bytes give one unit, and four give two.
    out.reserve(text.size());
    WidenEach(text, [&out](char16_t unit) {
        out += unit;
        return true;
    });
    return out;
}

std::size_t WidenTextInto(std::string_view text, char16_t* out, std::size_t capacity)
{
    std::size_t count = 0;
    WidenEach(text, [&](char16_t unit) {
        // Checked before the write, so a capacity of 0 leaves the buffer untouched.
        if (count == capacity) return false;
        out[count++] = unit;
        return true;
    });
    return count;
}

std::string NarrowText(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // A high surrogate counts only with a low one right after it: D83D DE00 gives 0x10000 +
        // 0xF400 + 0x200 = U+1F600, and the extra step skips the second unit.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

namespace {

char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string AsciiLowerCase(std::string_view text)
{
    std::string out(text);
    for (char& c : out) c = AsciiLower(c);
    return out;
}

bool SameTextIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    // Lowering never changes the length, so texts of different sizes cannot match.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string EscapeText(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: {
            // Unsigned, or bytes from 0x80 up could compare as below 32 and UTF-8 text would be
            // escaped.
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 32 || byte == 127) {
                out += "\\x";
                out += kHex[byte >> 4];
                out += kHex[byte & 0xF];
            } else {
                out += c;
            }
        }
        }
    }
    return out;
}

bool UnescapeText(std::string_view text, std::string& out)
{
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i >= text.size()) return false;
        switch (text[i]) {
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'x': {
            // A digit beyond the end counts as -1, so a cut-off \x fails like one with a wrong
            // digit.
            const int high = i + 1 < text.size() ? HexDigitValue(text[i + 1]) : -1;
            const int low = i + 2 < text.size() ? HexDigitValue(text[i + 2]) : -1;
            if (high < 0 || low < 0) return false;
            // \x41 gives 4 * 16 + 1 = 65, the letter A; any byte value is taken, not just control
            // bytes.
            out += static_cast<char>(high * 16 + low);
            i += 2;
            break;
        }
        default: return false;
        }
    }
    return true;
}

}  // namespace quelvo::sys
