#pragma once
// What a user and a program expect of a single-line text editor, with or
// without a mask, written apart from the editors: the text, the anchor and
// the caret of the selection, the clipboard, one level of undo as the
// system's edit keeps it, the value at entry, and what a mask lets in.
// Positions count bytes; the random programmer types ASCII only.
// Line breaks come only from a program or the clipboard, never from a key.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace editsmodel {

// ---- the masks the programmer uses, each as a user reads it -------------------------

enum class MaskKind { none, standard, regExpr, regExprEx };

// A fixed-position mask: per position a class of characters or a literal.
struct StandardMask {
    std::string source;    // as the editor's EditMask
    std::string classes;   // per position: 'L' letter, 'A' letter or digit, 'C' any, '0' digit, or ' ' literal
    std::string literals;  // per position: the literal, or the blank for an editable one
    std::string upper;     // per position: 'u' upper-cases, 'l' lower-cases, '.' keeps
    char blank = '_';

    std::size_t Count() const { return classes.size(); }
    bool Literal(std::size_t i) const { return classes[i] == ' '; }
    // The character the position takes for c, or nothing when it refuses it.
    std::optional<char> Take(std::size_t i, char c) const
    {
        if (Literal(i)) return c == literals[i] ? std::optional<char>(c) : std::nullopt;
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        bool fits = false;
        switch (classes[i]) {
        case 'L': fits = letter; break;
        case 'A': fits = letter || digit; break;
        case 'C': fits = c >= ' ' && c != '\x7F'; break;  // no control character is text
        case '0': fits = digit; break;
        }
        if (!fits) return std::nullopt;
        if (upper[i] == 'u' && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (upper[i] == 'l' && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return c;
    }
    std::string Empty() const { return literals; }
    // A text spread over the positions as the editor shows it: each
    // character takes the first free position that fits it; a blank or a
    // space fills the first free editable position as a blank.
    std::string Format(const std::string& text) const
    {
        std::string out = Empty();
        std::vector<bool> filled(Count(), false);
        for (char c : text)
            for (std::size_t i = 0; i < Count(); ++i) {
                if (filled[i]) continue;
                if (auto t = Take(i, c)) {
                    out[i] = *t;
                    filled[i] = true;
                    break;
                }
                if ((c == blank || c == ' ') && !Literal(i)) {
                    filled[i] = true;
                    break;
                }
            }
        return out;
    }
    // Whether a shown text is one the mask admits.
    bool Admits(const std::string& text) const
    {
        if (text.size() != Count()) return false;
        for (std::size_t i = 0; i < Count(); ++i) {
            if (Literal(i) ? text[i] != literals[i] : (text[i] != blank && Take(i, text[i]) != text[i])) return false;
        }
        return true;
    }
};

// A regular expression as the set of texts that can still grow into a match.
struct RegExprMask {
    std::string source;
    int which = 0;
    static bool Digit(char c) { return c >= '0' && c <= '9'; }
    bool Prefix(const std::string& s) const
    {
        std::size_t i = 0;
        switch (which) {
        case 0:  // \d{1,3}
            return s.size() <= 3 && std::all_of(s.begin(), s.end(), Digit);
        case 1: {  // [ab]+-\d\d, letters in either case
            while (i < s.size() && (s[i] == 'a' || s[i] == 'b' || s[i] == 'A' || s[i] == 'B')) ++i;
            if (i == s.size()) return true;
            if (i == 0 || s[i] != '-') return false;
            const std::string rest = s.substr(i + 1);
            return rest.size() <= 2 && std::all_of(rest.begin(), rest.end(), Digit);
        }
        default: {  // \d+(\.\d\d?)?
            while (i < s.size() && Digit(s[i])) ++i;
            if (i == s.size()) return true;
            if (i == 0 || s[i] != '.') return false;
            const std::string rest = s.substr(i + 1);
            return rest.size() <= 2 && std::all_of(rest.begin(), rest.end(), Digit);
        }
        }
    }
    // The character the expression keeps for a typed one: a letter of
    // the expression takes the expression's case.
    char Kept(char c) const { return which == 1 && (c == 'A' || c == 'B') ? static_cast<char>(c - 'A' + 'a') : c; }
    // The characters of a text the expression takes, in order, as they
    // came (a text set or pasted keeps its case; only typing takes the
    // expression's).
    std::string Filter(const std::string& text) const
    {
        std::string out;
        for (char c : text)
            if (Prefix(out + c)) out += c;
        return out;
    }
};

// An expression that types what it forces: a sequence of positions, each a
// digit, an a or b, or a literal, of which those from minLength on may be
// left out. Wherever the text cannot end yet and a literal is the only thing
// that can come next, that literal is forced: the editor types it by itself.
struct RegExprExMask {
    std::string source;
    std::string slots;  // per position: 'D' a digit, 'S' an a or a b, else the literal
    std::size_t minLength = 0;

    static char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
    // The character position i keeps for c (the expression's case wins), or 0.
    char Take(std::size_t i, char c) const
    {
        if (i >= slots.size()) return 0;
        switch (slots[i]) {
        case 'D': return c >= '0' && c <= '9' ? c : 0;
        case 'S': return Lower(c) == 'a' || Lower(c) == 'b' ? Lower(c) : 0;
        default: return Lower(c) == Lower(slots[i]) ? slots[i] : 0;
        }
    }
    bool Prefix(const std::string& s) const
    {
        if (s.size() > slots.size()) return false;
        for (std::size_t i = 0; i < s.size(); ++i)
            if (Take(i, s[i]) != s[i]) return false;
        return true;
    }
    std::optional<char> Forced(const std::string& s) const
    {
        if (!Prefix(s) || s.size() >= minLength) return std::nullopt;
        const char next = slots[s.size()];
        if (next == 'D' || next == 'S') return std::nullopt;
        return next;
    }
    // Whether the character at p is one the text before it forced.
    bool ForcedAt(const std::string& text, int p) const
    {
        if (p < 0 || p >= static_cast<int>(text.size())) return false;
        const auto f = Forced(text.substr(0, static_cast<std::size_t>(p)));
        return f && *f == text[static_cast<std::size_t>(p)];
    }
    std::string Complete(std::string s) const
    {
        while (const auto f = Forced(s)) s += *f;
        return s;
    }
    std::string Start() const { return Complete(""); }
    // A text as the editor shows it: the forced start, then each character
    // the expression takes, each followed by what it forces.
    std::string Format(const std::string& text) const
    {
        std::string out = Start();
        for (char c : text)
            if (const char k = Take(out.size(), c)) out = Complete(out + k);
        return out;
    }
};

// What a single line takes of a text: all before its first line break.
inline std::string FirstLine(const std::string& text) { return text.substr(0, text.find_first_of("\r\n")); }

StandardMask StandardMaskOf(int which);
RegExprMask RegExprMaskOf(int which);
RegExprExMask RegExprExMaskOf(int which);

// ---- the editor -----------------------------------------------------------------------

struct Model {
    MaskKind kind = MaskKind::none;
    StandardMask standard;
    RegExprMask regExpr;
    RegExprExMask regExprEx;

    // The editor's CharCase: 0 keeps the letters, 1 upper-cases them, 2
    // lower-cases them (ASCII letters only).
    int charCase = 0;

    std::string text;
    // The text as the editor showed it before the step: where letters are
    // judged apart, `text` may hold them in another case than shown.
    std::string shownBefore;
    int anchor = 0, caret = 0;
    std::string clipboard;
    int maxLength = 0;
    bool readOnly = false;
    // One level of undo, as the system's edit keeps it: typing at a caret
    // joins the characters typed right before it.
    bool canUndo = false, typing = false;
    bool undoKnown = true;  // false after a step the model could not follow
    std::string undoText;
    int undoAnchor = 0, undoCaret = 0;
    // The value when the editor was entered (a program's value set since
    // does not replace it), and whether the user changed the text since
    // (what the editor's own Undo takes back).
    std::string entry;
    bool userChanged = false;
    // A user's paste left the text alike where letters are judged apart:
    // whether it changed the text, and so is the user's change, is told by
    // the letter case the editor shows.
    bool pasteAlike = false;
    // Where a letter typed under a fixed-position mask landed, and the case
    // it shows there: the editor's case wins over the mask's. -1: none.
    int typedAt = -1;
    char typedShown = 0;
    // Set when the model cannot tell the exact outcome of a step that a
    // user could not foresee either: the step is then judged by what must hold.
    bool loose = false;
    // The caret was placed by the mouse or a program: the extended
    // expression's next key first moves it off the forced characters.
    bool placed = false;

    std::string Cased(std::string t) const
    {
        for (char& c : t) {
            if (charCase == 1 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            if (charCase == 2 && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return t;
    }
    // Under a mask, the editor's case meets the mask's own case rules: the
    // letters' case is then judged apart from the rest.
    bool CaseApart() const { return kind != MaskKind::none && charCase != 0; }
    static std::string Folded(std::string t)
    {
        for (char& c : t)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return t;
    }
    bool Alike(const std::string& a, const std::string& b) const { return CaseApart() ? Folded(a) == Folded(b) : a == b; }
    // A shown text with each letter in the case the mask alone gives it.
    std::string MaskCase(std::string t) const
    {
        if (!CaseApart()) return t;
        for (std::size_t i = 0; i < t.size(); ++i) {
            char& c = t[i];
            switch (kind) {
            case MaskKind::standard:
                if (i < standard.Count() && !standard.Literal(i) && c != standard.blank)
                    if (const auto k = standard.Take(i, c)) c = *k;
                break;
            case MaskKind::regExpr: c = regExpr.Kept(c); break;
            case MaskKind::regExprEx:
                if (const char k = regExprEx.Take(i, c)) c = k;
                break;
            case MaskKind::none: break;
            }
        }
        return t;
    }
    int SelMin() const { return std::min(anchor, caret); }
    int SelMax() const { return std::max(anchor, caret); }
    int Len() const { return static_cast<int>(text.size()); }
    void Select(int a, int c)
    {
        anchor = std::clamp(a, 0, Len());
        caret = std::clamp(c, 0, Len());
        typing = false;
    }
    void Caret(int c) { Select(c, c); }
    // A program's text: nothing left to undo, and no longer the user's
    // change (the editor's Undo then has nothing to take back).
    void ProgramText(const std::string& t)
    {
        text = t;
        canUndo = typing = false;
        undoKnown = true;
        userChanged = false;
    }
};

}  // namespace editsmodel
