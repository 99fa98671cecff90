// The text and masked editors under a random programmer: a seeded sequence
// of keys, clicks, drags, clipboard actions and calls on a focused editor
// (plain, with a standard mask, with a regular-expression mask, or with one
// that types the characters the expression forces), each checked against
// the model of edits_model.h: the text, the selection and the caret, the
// change events, and that a mask never admits what it refuses. Every run
// happens in a child process, so that a sanitizer report is a finding like
// any other; a finding is shrunk by deleting steps while it still shows,
// then printed with its seed.
#include "tests/components/editors/editor_form_fixture.h"
#include "tests/components/editors/edits_model.h"
#include "tests/components/editors/model_programmer.h"

#include <cstdio>
#include <iterator>
#include <random>
#include <sstream>

#include "components/editors/cxMaskEdit.h"
#include "components/editors/cxTextEdit.h"
#include "platform/controls/winctl.h"
#include "platform/hostlib/visual/clipboard.h"
#include "platform/windows/winuser.h"

using namespace hostlib;
using namespace editsmodel;

namespace editsmodel {

StandardMask StandardMaskOf(int which)
{
    switch (which) {
    case 0: return StandardMask{"(999) 000;1;_", " 000  000", "(___) ___", ".........", '_'};
    case 1: return StandardMask{">LL-00;0;_", "LL 00", "__-__", "uuuuu", '_'};
    default: return StandardMask{"cc.AA;1;*", "CC AA", "**.**", ".....", '*'};
    }
}

RegExprMask RegExprMaskOf(int which)
{
    static const char* const sources[] = {"\\d{1,3}", "[ab]+-\\d\\d", "\\d+(\\.\\d\\d?)?"};
    return RegExprMask{sources[which % 3], which % 3};
}

RegExprExMask RegExprExMaskOf(int which)
{
    switch (which % 3) {
    case 0: return RegExprExMask{"\\d\\d-\\d\\d", "DD-DD", 5};   // a dash forced in the middle
    case 1: return RegExprExMask{"'ab'\\d{1,2}", "abDD", 3};        // a forced start
    default: return RegExprExMask{"[ab]'-x'\\d?", "S-xD", 3};       // a run forced after a choice
    }
}

}  // namespace editsmodel

namespace {

enum Op {
    kType, kBackspace, kDelete, kLeft, kRight, kShiftLeft, kShiftRight, kHome, kEnd, kShiftHome, kShiftEnd,
    kCtrlA, kCtrlC, kCtrlX, kCtrlV, kCtrlZ, kClick, kDrag, kSetSelStart, kSetSelLength, kSetSelection, kSelectAll,
    kSetSelText, kClearSelection, kCopy, kCut, kPaste, kSetText, kUndo, kMaxLength, kReadOnly, kClipboard, kCharCase,
    kOpCount
};

const char* const kOpNames[kOpCount] = {
    "Type", "Backspace", "Delete", "Left", "Right", "ShiftLeft", "ShiftRight", "Home", "End", "ShiftHome",
    "ShiftEnd", "CtrlA", "CtrlC", "CtrlX", "CtrlV", "CtrlZ", "Click", "Drag", "SetSelStart", "SetSelLength",
    "SetSelection", "SelectAll", "SetSelText", "ClearSelection", "Copy", "Cut", "Paste", "SetText", "Undo",
    "MaxLength", "ReadOnly", "Clipboard", "CharCase"};

// How often each comes, out of the sum.
const int kOpWeights[kOpCount] = {
    30, 6, 5, 6, 6, 3, 3, 2, 2, 1, 1,  // typing, deleting, moving
    1, 2, 2, 3, 3, 4, 2, 2, 2, 2, 1,   // clipboard keys, undo key, mouse, selection calls
    3, 1, 1, 1, 1, 2, 1, 2, 1, 2, 1};  // text calls, options, the clipboard from elsewhere, the case

struct Step {
    Op op = kType;
    int a = 0, b = 0;
    std::string s;  // "~" written for the empty text
};

struct Config {
    MaskKind kind = MaskKind::none;
    int mask = 0;
    std::string text;
    int charCase = 0;  // as the model's
};

const char* KindName(MaskKind k)
{
    switch (k) {
    case MaskKind::none: return "plain";
    case MaskKind::standard: return "standard";
    case MaskKind::regExpr: return "regexpr";
    case MaskKind::regExprEx: return "extended regexpr";
    }
    return "";
}

Config ConfigOf(unsigned seed)
{
    std::mt19937 rng(seed * 2654435761u + 7u);
    Config c;
    // The unmasked editor takes two seeds in five: it alone hands a paste to
    // the system's edit (a masked one places the text itself), so only its
    // seeds reach what that edit does with a line break.
    static constexpr MaskKind kKinds[] = {MaskKind::none, MaskKind::standard, MaskKind::none, MaskKind::regExpr,
                                          MaskKind::regExprEx};
    c.kind = kKinds[seed % 5];
    c.mask = static_cast<int>(rng() % 3);
    static const char* const starts[] = {"", "ab", "12", "a1-b", "hello"};
    c.text = starts[rng() % 5];
    c.charCase = static_cast<int>(rng() % 3);
    return c;
}

// Characters the keyboard types: letters of both cases, digits, the masks'
// literals and blanks, and a space.
const char kAlphabet[] = "abAB019-._*( x";

// A program's or the clipboard's text: the keyboard's characters, and now
// and then (or, when often, mostly) a line break of any kind, which no key
// types into a single line.
std::string RandomText(std::mt19937& rng, int maxLength, bool oftenBroken = false)
{
    static const char* const kBreaks[] = {"\r\n", "\n", "\r"};
    std::string s;
    const int n = static_cast<int>(rng() % static_cast<unsigned>(maxLength + 1));
    for (int i = 0; i < n; ++i) s += kAlphabet[rng() % (sizeof kAlphabet - 1)];
    if ((rng() % 3 == 0) != oftenBroken) s.insert(rng() % (s.size() + 1), kBreaks[rng() % 3]);
    return s;
}

// Whether the step after the clipboard was filled from elsewhere may be
// taken as Ctrl+V: an unmasked editor cuts a program's text (and a paste it
// is called to make) at a line break itself, so only the key brings one to
// the system's edit, which a single line must cut too; by the weights alone
// the key seldom comes before the clipboard is filled again.
bool PastesWhatCameFromElsewhere(MaskKind kind, const std::vector<Step>& steps)
{
    return kind == MaskKind::none && !steps.empty() && steps.back().op == kClipboard;
}

// Whether the step after one that put the caret back into an extended
// expression's text may be taken as Backspace there, as a user mending a
// character does: a deletion whose rest of the text no longer fits comes
// seldom by the weights alone.
bool DeletesWhereTheCaretWent(MaskKind kind, const std::vector<Step>& steps)
{
    if (kind != MaskKind::regExprEx || steps.empty()) return false;
    const Op last = steps.back().op;
    return last == kLeft || last == kClick || last == kSetSelStart;
}

std::vector<Step> StepsOf(unsigned seed, int count)
{
    const MaskKind kind = ConfigOf(seed).kind;
    std::mt19937 rng(seed);
    std::discrete_distribution<int> pick(std::begin(kOpWeights), std::end(kOpWeights));
    std::vector<Step> steps;
    for (int i = 0; i < count; ++i) {
        Step s;
        s.op = static_cast<Op>(pick(rng));
        if (DeletesWhereTheCaretWent(kind, steps) && rng() % 4 != 0) s.op = kBackspace;
        if (PastesWhatCameFromElsewhere(kind, steps) && rng() % 2 == 0) s.op = kCtrlV;
        s.a = static_cast<int>(rng() % 12) - 1;
        s.b = static_cast<int>(rng() % 12) - 1;
        switch (s.op) {
        case kType: s.s = std::string(1, kAlphabet[rng() % (sizeof kAlphabet - 1)]); break;
        case kSetSelText:
        case kSetText: s.s = RandomText(rng, 5); break;
        case kClipboard: s.s = RandomText(rng, 5, kind == MaskKind::none); break;
        case kMaxLength: s.a = static_cast<int>(rng() % 4) == 0 ? 0 : static_cast<int>(rng() % 10); break;
        case kReadOnly: s.a = static_cast<int>(rng() % 3 == 0); break;
        case kCharCase: s.a = static_cast<int>(rng() % 3); break;
        default: break;
        }
        // Half the unmasked editor's Ctrl+V paste what just came from
        // elsewhere, over all of the text now and then, as when a limit
        // leaves no room at the caret.
        if (s.op == kCtrlV && kind == MaskKind::none && i + 2 < count && rng() % 2 == 0) {
            steps.push_back(Step{kClipboard, 0, 0, RandomText(rng, 5, true)});
            ++i;
            if (rng() % 3 == 0) {
                steps.push_back(Step{kCtrlA, 0, 0, ""});
                ++i;
            }
        }
        steps.push_back(s);
    }
    return steps;
}

// A text in a call list: a space written as #, a line break as \r or \n,
// the empty text as ~ (none of them a character the programmer types).
std::string WrittenText(const std::string& t)
{
    std::string text;
    for (char c : t) text += c == ' ' ? "#" : c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
    return text.empty() ? "~" : text;
}

std::string ReadText(const std::string& written)
{
    std::string text;
    for (std::size_t i = 0; i < written.size(); ++i) {
        if (written[i] == '\\' && i + 1 < written.size() && (written[i + 1] == 'r' || written[i + 1] == 'n')) {
            text += written[++i] == 'r' ? '\r' : '\n';
            continue;
        }
        text += written[i] == '#' ? ' ' : written[i];
    }
    return text == "~" ? std::string() : text;
}

std::string StepText(const Step& s)
{
    return std::string(kOpNames[s.op]) + " " + std::to_string(s.a) + " " + std::to_string(s.b) + " " + WrittenText(s.s);
}

std::string Show(const std::string& t)
{
    std::string out = "\"";
    for (char c : t) {
        if (static_cast<unsigned char>(c) < 32) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
            out += hex;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

using Finding = editortest::ModelFinding;

// ---- the model's rules ------------------------------------------------------------------

// What a step does, by the model alone.
class Rules {
public:
    explicit Rules(Model& m) : m_(m) {}

    void Apply(const Step& s)
    {
        m_.loose = false;
        m_.pasteAlike = false;
        m_.typedAt = -1;
        if (s.op == kCharCase) {
            CharCase(s.a);
            return;
        }
        switch (m_.kind) {
        case MaskKind::none: Plain(s); break;
        case MaskKind::standard: Standard(s); break;
        case MaskKind::regExpr: RegExpr(s); break;
        case MaskKind::regExprEx: RegExprEx(s); break;
        }
    }

private:
    Model& m_;

    // A new case makes the system's edit anew: the text and the selection
    // stay, its undo goes. Under a mask the mode shows the text anew.
    void CharCase(int charCase)
    {
        if (charCase != m_.charCase) {
            m_.canUndo = m_.typing = false;
            m_.undoKnown = true;
        }
        m_.charCase = charCase;
        m_.loose = m_.kind != MaskKind::none;
    }

    // Ctrl+X on a read-only editor: the text stays; whether the key copies
    // is left open (the editing check refuses the key before any cut).
    void ReadOnlyCtrlX() { m_.loose = true; }
    std::string Selected() const { return m_.text.substr(m_.SelMin(), m_.SelMax() - m_.SelMin()); }

    // A user's change of the text (typing, deleting, cutting, pasting).
    void UserText(const std::string& t, int caret, bool typing)
    {
        if (!(typing && m_.typing && m_.canUndo)) {
            m_.undoText = m_.text;
            m_.undoAnchor = m_.anchor;
            m_.undoCaret = m_.caret;
            m_.canUndo = true;
            m_.undoKnown = true;
        }
        m_.text = t;
        m_.anchor = m_.caret = caret;
        m_.typing = typing;
        m_.userChanged = true;
    }
    // A key's insertion: the selection replaced by what fits under the
    // maximum length; nothing at all when none of it fits. Answers whether
    // the text changed.
    bool Insert(const std::string& in)
    {
        std::string insert = in;
        if (m_.maxLength > 0) {
            const int room = m_.maxLength - (m_.Len() - (m_.SelMax() - m_.SelMin()));
            if (static_cast<int>(insert.size()) > room) insert.resize(static_cast<std::size_t>(std::max(0, room)));
            if (insert.empty() && !in.empty()) return false;
        }
        if (insert.empty() && m_.SelMin() == m_.SelMax()) return false;
        const std::string t = m_.text.substr(0, m_.SelMin()) + insert + m_.text.substr(m_.SelMax());
        const int caret = m_.SelMin() + static_cast<int>(insert.size());
        UserText(t, caret, m_.SelMin() == m_.SelMax() && !insert.empty() && insert.size() <= 4);
        return true;
    }
    // A program's insertion (SetSelText, a cut or a paste by call): the
    // first line of the text, what of it fits under the maximum length
    // (nothing at all when none of it fits), and the whole text then shown
    // in the editor's case.
    void ProgramInsert(const std::string& in)
    {
        std::string insert = FirstLine(in);
        if (m_.maxLength > 0 && !insert.empty()) {
            const int room = m_.maxLength - (m_.Len() - (m_.SelMax() - m_.SelMin()));
            if (static_cast<int>(insert.size()) > room) {
                insert.resize(static_cast<std::size_t>(std::max(0, room)));
                if (insert.empty()) return;
            }
        }
        const std::string t = m_.Cased(m_.text.substr(0, m_.SelMin()) + insert + m_.text.substr(m_.SelMax()));
        const int caret = m_.SelMin() + static_cast<int>(insert.size());
        // A text the editor already shows is not set again: the system's
        // edit keeps its undo.
        if (t == m_.text) m_.userChanged = false;
        else m_.ProgramText(t);
        m_.Caret(caret);
    }
    void Move(int caret, bool extend) { m_.Select(extend ? m_.anchor : caret, caret); }
    void Undo()
    {
        if (!m_.undoKnown) {
            m_.loose = true;
            return;
        }
        if (!m_.canUndo || m_.readOnly) return;
        std::swap(m_.text, m_.undoText);
        const int a = m_.undoAnchor, c = m_.undoCaret;
        m_.undoAnchor = m_.anchor;
        m_.undoCaret = m_.caret;
        m_.anchor = std::min(a, c);
        m_.caret = std::max(a, c);
        m_.typing = false;
        m_.userChanged = true;
    }
    void ResetToEntry(const std::string& shown)
    {
        if (!m_.userChanged) return;
        m_.userChanged = false;
        // The text shown already does not reach the system's edit, whose
        // own undo then stays.
        if (shown != m_.text) m_.ProgramText(shown);
        m_.Select(0, m_.Len());
    }
    // Answers whether the text changed: a program setting the text the
    // editor already shows changes nothing, the selection included, but
    // the value is the program's now, not the user's change. A text that
    // differs from the shown one in letter case alone is a new text.
    bool ProgramSetText(const std::string& shown)
    {
        if (shown == (m_.CaseApart() ? m_.shownBefore : m_.text)) {
            m_.userChanged = false;
            return false;
        }
        m_.ProgramText(shown);
        m_.Caret(0);
        return true;
    }

    // Common to every kind: the clipboard, selection calls, options.
    bool Common(const Step& s)
    {
        switch (s.op) {
        case kClipboard: m_.clipboard = s.s; return true;
        case kCopy:
        case kCtrlC:
            if (m_.SelMin() != m_.SelMax()) m_.clipboard = Selected();
            return true;
        case kReadOnly: m_.readOnly = s.a != 0; return true;
        case kSetSelStart: m_.Caret(std::max(0, s.a)); return true;
        case kSetSelLength: m_.Select(m_.SelMin(), m_.SelMin() + std::max(0, s.a)); return true;
        case kSetSelection: {
            const int start = std::clamp(std::max(0, s.a), 0, m_.Len());
            m_.Select(start, start + std::max(0, s.b));
            return true;
        }
        case kSelectAll: m_.Select(0, m_.Len()); return true;
        default: return false;
        }
    }

    // The caret keys, where no mask moves the caret to its places (no mask
    // and a regular expression).
    bool FreeCaret(const Step& s)
    {
        const bool sel = m_.SelMin() != m_.SelMax();
        switch (s.op) {
        case kLeft: Move(sel ? m_.SelMin() : std::max(0, m_.caret - 1), false); return true;
        case kRight: Move(sel ? m_.SelMax() : std::min(m_.Len(), m_.caret + 1), false); return true;
        case kShiftLeft: Move(std::max(0, m_.caret - 1), true); return true;
        case kShiftRight: Move(std::min(m_.Len(), m_.caret + 1), true); return true;
        case kHome: Move(0, false); return true;
        case kEnd: Move(m_.Len(), false); return true;
        case kShiftHome: Move(0, true); return true;
        case kShiftEnd: Move(m_.Len(), true); return true;
        default: return false;
        }
    }

    // ---- no mask: the system's edit under the editor's rules
    void Plain(const Step& s)
    {
        if (Common(s) || FreeCaret(s)) return;
        const bool sel = m_.SelMin() != m_.SelMax();
        // A text a program made longer than the limit: what a key's
        // insertion keeps of the selection is the system edit's business;
        // the text must only not grow (judged apart). A call's insertion is
        // the editor's own and keeps what fits, as ever. At a bare caret
        // there is no room at all: the key changes nothing, and a run of
        // typing goes on past it.
        if (m_.maxLength > 0 && m_.Len() > m_.maxLength && (s.op == kType || s.op == kCtrlV)) {
            m_.loose = sel && !m_.readOnly;
            return;
        }
        switch (s.op) {
        case kType:
            if (!m_.readOnly) Insert(m_.Cased(s.s));
            break;
        case kBackspace:
        case kDelete:
            if (m_.readOnly) break;
            if (sel) {
                UserText(m_.text.substr(0, m_.SelMin()) + m_.text.substr(m_.SelMax()), m_.SelMin(), false);
            } else if (s.op == kBackspace && m_.caret > 0) {
                UserText(m_.text.substr(0, m_.caret - 1) + m_.text.substr(m_.caret), m_.caret - 1, false);
            } else if (s.op == kDelete && m_.caret < m_.Len()) {
                UserText(m_.text.substr(0, m_.caret) + m_.text.substr(m_.caret + 1), m_.caret, false);
            }
            break;
        case kCtrlA: m_.Select(0, m_.Len()); break;
        case kCtrlX:
            if (!sel) break;
            if (m_.readOnly) {
                ReadOnlyCtrlX();
                break;
            }
            m_.clipboard = Selected();
            if (!m_.readOnly)
                UserText(m_.text.substr(0, m_.SelMin()) + m_.text.substr(m_.SelMax()), m_.SelMin(), false);
            break;
        case kCtrlV:
            // The system's edit pastes the clipboard's first line in the
            // editor's case. A paste ends a run of typing; one refused for
            // want of room never reaches the system's edit, whose run goes on.
            if (!m_.readOnly && !m_.clipboard.empty()) {
                const std::string in = m_.Cased(FirstLine(m_.clipboard));
                const bool typing = m_.typing;
                m_.typing = false;
                if (!Insert(in) && !in.empty()) m_.typing = typing;
            }
            break;
        case kCtrlZ: Undo(); break;
        case kClick: m_.Caret(std::clamp(s.a, 0, m_.Len())); break;
        case kDrag: m_.Select(std::clamp(s.a, 0, m_.Len()), std::clamp(s.b, 0, m_.Len())); break;
        case kSetSelText:
            // An empty text at a caret changes nothing the system's edit
            // could undo, but it is still a program's text: the editor's
            // own Undo has no change of the user's to take back, and the
            // caret set anew ends a run of typing.
            ProgramInsert(s.s);
            break;
        case kClearSelection:
            if (sel) {
                const int at = m_.SelMin();
                m_.ProgramText(m_.Cased(m_.text.substr(0, m_.SelMin()) + m_.text.substr(m_.SelMax())));
                m_.Caret(at);
            }
            break;
        case kCut:
            if (!sel) break;
            m_.clipboard = Selected();
            ProgramInsert("");
            break;
        case kPaste:
            if (!m_.clipboard.empty()) ProgramInsert(m_.clipboard);
            break;
        case kSetText: ProgramSetText(FirstLine(s.s)); break;
        case kUndo: ResetToEntry(m_.entry); break;
        case kMaxLength: m_.maxLength = s.a; break;
        default: break;
        }
    }

    // ---- a standard mask: every position keeps its class
    int NextPlace(int p) const
    {
        const StandardMask& k = m_.standard;
        int n = p + 1;
        while (n < static_cast<int>(k.Count()) && k.Literal(static_cast<std::size_t>(n))) ++n;
        return std::min(n, static_cast<int>(k.Count()));
    }
    int PreviousPlace(int p) const
    {
        const StandardMask& k = m_.standard;
        for (int n = p - 1; n >= 0; --n)
            if (!k.Literal(static_cast<std::size_t>(n))) return n;
        return p;
    }
    // The caret shown as the one character after it.
    void StandardCaret(int p)
    {
        m_.Select(p, std::min(p + 1, m_.Len()));
        m_.anchor = p;
        m_.caret = std::min(p + 1, m_.Len());
    }
    int StandardPos() const { return m_.SelMin(); }
    // A selection set by a call, or a text given to the mode, shows an
    // empty selection as the caret's character.
    void WidenBareCaret()
    {
        if (m_.SelMin() == m_.SelMax() && m_.caret < m_.Len()) StandardCaret(m_.caret);
    }
    void Blank(int from, int to)
    {
        std::string t = m_.text;
        for (int i = from; i < to; ++i)
            if (!m_.standard.Literal(static_cast<std::size_t>(i))) t[static_cast<std::size_t>(i)] = m_.standard.blank;
        const int a = m_.anchor, c = m_.caret;
        if (t != m_.text) UserText(t, c, false);
        m_.anchor = a;
        m_.caret = c;
    }
    void Standard(const Step& s)
    {
        // A changed option shows the text anew from the value, where a blank
        // of a position that takes any character may come back as a space:
        // the caret then starts again.
        if (s.op == kReadOnly || s.op == kMaxLength) m_.loose = true;
        if (Common(s)) {
            if (s.op == kSetSelStart || s.op == kSetSelLength || s.op == kSetSelection) WidenBareCaret();
            return;
        }
        const StandardMask& k = m_.standard;
        const bool wide = m_.SelMax() - m_.SelMin() > 1;
        const int p = StandardPos();
        switch (s.op) {
        case kType: {
            if (m_.readOnly || wide) {
                m_.loose = !m_.readOnly;
                break;
            }
            int at = p;
            if (at < m_.Len() && k.Literal(static_cast<std::size_t>(at))) at = NextPlace(at);
            if (at >= m_.Len()) {
                if (at != p) StandardCaret(at);
                break;
            }
            if (auto c = k.Take(static_cast<std::size_t>(at), s.s[0])) {
                std::string t = m_.text;
                t[static_cast<std::size_t>(at)] = *c;
                bool changed = t != m_.text;
                if (m_.CaseApart()) {
                    m_.typedAt = at;
                    m_.typedShown = m_.Cased(std::string(1, *c))[0];
                    // A letter typed over itself as shown changes nothing.
                    const auto i = static_cast<std::size_t>(at);
                    changed = !m_.Alike(t, m_.text) || i >= m_.shownBefore.size() || m_.shownBefore[i] != m_.typedShown;
                }
                if (changed) UserText(t, at, false);
                StandardCaret(NextPlace(at));
            } else if (at != p) {
                StandardCaret(at);
            }
            break;
        }
        case kBackspace:
        case kDelete:
            // What was selected goes blank and the caret stands at its start.
            if (m_.readOnly) break;
            // Backspace at a bare caret with nothing editable before it
            // deletes nothing.
            if (s.op == kBackspace && !wide) {
                if (m_.SelMin() == m_.SelMax() && PreviousPlace(p) == p) {
                    StandardCaret(p);
                    break;
                }
                StandardCaret(PreviousPlace(p));
            }
            Blank(m_.SelMin(), m_.SelMax());
            StandardCaret(m_.SelMin());
            break;
        case kLeft:
            // A wide selection collapses to its start (back over literals
            // when only literals follow); a bare caret with nothing editable
            // before it stays bare.
            if (wide) {
                int at = p;
                bool literalsToEnd = true;
                for (int i = p; i < m_.Len() && literalsToEnd; ++i) literalsToEnd = k.Literal(static_cast<std::size_t>(i));
                if (literalsToEnd)
                    while (at > 0 && k.Literal(static_cast<std::size_t>(at))) --at;
                StandardCaret(at);
            } else if (PreviousPlace(p) != p) {
                StandardCaret(PreviousPlace(p));
            }
            break;
        case kRight:
            // A wide selection collapses to its end, back over literals
            // there; a caret at the end stays.
            if (wide) {
                int at = m_.SelMax();
                while (at > p && k.Literal(static_cast<std::size_t>(at - 1))) --at;
                StandardCaret(at);
            } else if (p < m_.Len()) {
                StandardCaret(NextPlace(p));
            }
            break;
        case kHome: StandardCaret(k.Literal(0) ? NextPlace(0) : 0); break;
        case kEnd: StandardCaret(m_.Len()); break;
        case kCtrlA: m_.Select(0, m_.Len()); break;
        case kCtrlZ: break;  // a mask's edits are not undone by key
        case kShiftLeft:
        case kShiftRight:
        case kShiftHome:
        case kShiftEnd:
            // Extending a caret that is a character wide: the editor leaves
            // the exact selection to the inner edit.
            m_.loose = true;
            break;
        case kClick: StandardCaret(std::clamp(s.a, 0, m_.Len())); break;
        case kDrag: {
            // A drag that ends where it began may leave a bare caret.
            const int a = std::clamp(s.a, 0, m_.Len()), b = std::clamp(s.b, 0, m_.Len());
            m_.Select(a, b);
            m_.loose = a == b;
            break;
        }
        case kCtrlX:
        case kCut:
            if (m_.SelMin() == m_.SelMax()) break;
            if (s.op == kCtrlX && m_.readOnly) {
                ReadOnlyCtrlX();
                break;
            }
            m_.clipboard = Selected();
            if (m_.readOnly) break;
            Blank(m_.SelMin(), m_.SelMax());
            StandardCaret(m_.SelMin());
            break;
        case kCtrlV:
        case kPaste:
        case kSetSelText: {
            // A single line takes the first line of what comes in.
            const std::string raw = s.op == kSetSelText ? s.s : m_.clipboard, in = FirstLine(raw);
            // A call's empty text still places the caret as a paste would.
            if ((s.op != kSetSelText && m_.readOnly) || (raw.empty() && s.op != kSetSelText) || m_.Len() == 0) break;
            const int end = std::min(m_.Len(), p + static_cast<int>(in.size()));
            const std::string t = k.Format(m_.text.substr(0, p) + in + m_.text.substr(end));
            // A paste, by key or by call, is the user's; a program's text
            // replaces the user's change even when it is the same.
            if (s.op == kSetSelText)
                m_.ProgramText(t);
            else if (!m_.Alike(t, m_.text))
                UserText(t, p, false);
            else
                m_.pasteAlike = m_.CaseApart();
            int c = std::clamp(p + static_cast<int>(in.size()), 0, m_.Len() - 1);
            if (k.Literal(static_cast<std::size_t>(c))) c = NextPlace(c);
            StandardCaret(c);
            break;
        }
        case kClearSelection: m_.loose = m_.SelMax() > m_.SelMin(); break;
        case kSetText:
            if (ProgramSetText(k.Format(s.s)))
                StandardCaret(0);
            else
                WidenBareCaret();  // the mode is given the same text anew
            break;
        case kUndo:
            if (m_.userChanged) ResetToEntry(m_.entry);
            break;
        default: break;  // MaxLength stays 0 under a mask
        }
    }

    // ---- a regular expression: the text always a beginning of a match
    // A paste or a program's SetSelText of `in` between head and tail, the
    // whole shaped by the mask: the caret goes after `in` where the text
    // shows it as it came; else where it lands is the mode's business.
    // What every cut does first: copies the selection; false where it
    // then deletes nothing.
    bool CutCopies(const Step& s, bool sel)
    {
        if (!sel) return false;
        if (s.op == kCtrlX && m_.readOnly) {
            ReadOnlyCtrlX();
            return false;
        }
        m_.clipboard = Selected();
        return !m_.readOnly;
    }

    template <class Shape>
    void PutText(const Step& s, const std::string& in, const std::string& head, const std::string& tail, Shape shape)
    {
        const std::string t = shape(head + in + tail);
        if (s.op == kSetSelText)
            m_.ProgramText(t);
        else if (!m_.Alike(t, m_.text))
            UserText(t, 0, false);
        else
            m_.pasteAlike = m_.CaseApart();
        if (shape(head + in) == head + in && t.substr(0, head.size() + in.size()) == head + in)
            m_.Caret(static_cast<int>(head.size() + in.size()));
        else
            m_.loose = true;
    }

    void RegExpr(const Step& s)
    {
        if (Common(s) || FreeCaret(s)) return;
        const RegExprMask& r = m_.regExpr;
        const bool sel = m_.SelMin() != m_.SelMax();
        const std::string head = m_.text.substr(0, m_.SelMin()), tail = m_.text.substr(m_.SelMax());
        switch (s.op) {
        case kType: {
            if (m_.readOnly) break;
            if (!r.Prefix(head + s.s)) break;
            const std::string typed = head + r.Kept(s.s[0]);
            UserText(r.Prefix(typed + tail) ? typed + tail : typed, m_.SelMin() + 1, false);
            break;
        }
        case kBackspace:
        case kDelete: {
            if (m_.readOnly) break;
            std::string h = head, t = tail;
            if (!sel) {
                if (s.op == kBackspace) {
                    if (h.empty()) break;
                    h.pop_back();
                } else {
                    if (t.empty()) break;
                    t.erase(0, 1);
                }
            }
            if (r.Prefix(h + t)) {
                UserText(h + t, static_cast<int>(h.size()), false);
            } else {
                // The tail no longer fits and goes; where the caret stands
                // then is left open.
                UserText(h, static_cast<int>(h.size()), false);
                m_.loose = true;
            }
            break;
        }
        case kCtrlA: m_.Select(0, m_.Len()); break;
        case kCtrlZ: break;  // a mask's edits are not undone by key
        case kClick: m_.Caret(std::clamp(s.a, 0, m_.Len())); break;
        case kDrag: m_.Select(std::clamp(s.a, 0, m_.Len()), std::clamp(s.b, 0, m_.Len())); break;
        case kCtrlX:
        case kCut:
            if (!CutCopies(s, sel)) break;
            if (r.Prefix(head + tail)) {
                UserText(head + tail, m_.SelMin(), false);
            } else {
                UserText(head, m_.SelMin(), false);
                m_.loose = true;
            }
            break;
        case kCtrlV:
        case kPaste:
        case kSetSelText: {
            const std::string raw = s.op == kSetSelText ? s.s : m_.clipboard, in = FirstLine(raw);
            if (s.op != kSetSelText && (m_.readOnly || raw.empty())) break;
            PutText(s, in, head, tail, [&](const std::string& x) { return r.Filter(x); });
            break;
        }
        case kClearSelection: m_.loose = sel; break;
        case kSetText: ProgramSetText(r.Filter(s.s)); break;
        case kUndo: ResetToEntry(m_.entry); break;
        default: break;
        }
    }

    // ---- an extended expression: what the expression forces is typed with
    // the character before it, and goes with it
    const RegExprExMask& Ex() const { return m_.regExprEx; }
    // A caret placed by the mouse or a program on forced characters moves
    // past them at the next key; a selection whose moving end stands there
    // collapses to that place.
    void Correct()
    {
        if (!m_.placed) return;
        m_.placed = false;
        int c = m_.caret;
        if (!Ex().ForcedAt(m_.text, c)) return;
        while (c < m_.Len() && Ex().ForcedAt(m_.text, c)) ++c;
        m_.Caret(c);
    }
    // What is left of a deletion: the tail stays when it can still follow,
    // else it goes too.
    void Remainder(const std::string& head, const std::string& tail)
    {
        UserText(Ex().Prefix(head + tail) ? head + tail : head, static_cast<int>(head.size()), false);
    }
    void DeleteSelected() { Remainder(m_.text.substr(0, m_.SelMin()), m_.text.substr(m_.SelMax())); }
    // The unit the caret steps over: a character and the forced ones after it.
    int UnitEnd(int p) const
    {
        int e = p + 1;
        while (e < m_.Len() && Ex().ForcedAt(m_.text, e)) ++e;
        return e;
    }
    // The start of the unit before p, or p when only forced characters lie
    // before it.
    int UnitStart(int p) const
    {
        int t = p - 1;
        while (t > 0 && Ex().ForcedAt(m_.text, t)) --t;
        if (t < 0) return p;
        for (int i = 0; i <= t; ++i)
            if (!Ex().ForcedAt(m_.text, i)) return t;
        return p;
    }
    void ExType(char ch)
    {
        const RegExprExMask& r = Ex();
        // The forced start is no part of what a typed character replaces
        // or pushes on, when the character can follow it; else the
        // selection goes as any other.
        const std::string start = r.Start();
        int from = m_.SelMin(), to = m_.SelMax();
        if (m_.text.compare(0, start.size(), start) == 0 && from < static_cast<int>(start.size()) &&
            r.Take(start.size(), ch) != 0) {
            from = static_cast<int>(start.size());
            to = std::max(to, from);
        }
        std::string head = m_.text.substr(0, static_cast<std::size_t>(from));
        const std::string tail = m_.text.substr(static_cast<std::size_t>(to));
        if (head.empty()) head = start;
        const char kept = r.Take(head.size(), ch);
        if (kept == 0) return;  // refused: nothing changes
        const std::string typed = r.Complete(head + kept);
        // A tail that still fits stays, with what it forces in turn.
        const std::string t = r.Prefix(typed + tail) ? r.Complete(typed + tail) : typed;
        UserText(t, static_cast<int>(typed.size()), false);
    }
    void ExBackspace()
    {
        const RegExprExMask& r = Ex();
        const int p = m_.caret;
        const std::string head = m_.text.substr(0, static_cast<std::size_t>(p));
        // Only the forced start before the caret: nothing to delete.
        if (head.empty() || head == r.Start()) return;
        int n = p;
        while (n > 0 && r.ForcedAt(m_.text, n - 1)) --n;
        if (n == 0) return;
        Remainder(m_.text.substr(0, static_cast<std::size_t>(n - 1)), m_.text.substr(static_cast<std::size_t>(p)));
    }
    void ExDelete()
    {
        const int p = m_.caret;
        if (p >= m_.Len()) return;
        // The forced start is not deleted from in front.
        if (p == 0 && !Ex().Start().empty()) return;
        Remainder(m_.text.substr(0, static_cast<std::size_t>(p)), m_.text.substr(static_cast<std::size_t>(UnitEnd(p))));
    }
    void RegExprEx(const Step& s)
    {
        if (Common(s)) {
            if (s.op == kSetSelStart || s.op == kSetSelLength || s.op == kSetSelection || s.op == kSelectAll)
                m_.placed = true;
            return;
        }
        const RegExprExMask& r = Ex();
        const bool moves = s.op >= kLeft && s.op <= kShiftEnd;
        const bool edits = s.op == kType || s.op == kBackspace || s.op == kDelete;
        // A read-only editor refuses the key before the mode sees it.
        if (moves || (edits && !m_.readOnly)) Correct();
        const bool sel = m_.SelMin() != m_.SelMax();
        const bool shift = s.op == kShiftLeft || s.op == kShiftRight;
        switch (s.op) {
        case kType:
            if (!m_.readOnly) ExType(s.s[0]);
            break;
        case kBackspace:
        case kDelete:
            if (m_.readOnly) break;
            if (sel)
                DeleteSelected();
            else if (s.op == kBackspace)
                ExBackspace();
            else
                ExDelete();
            break;
        case kLeft:
        case kShiftLeft:
            if (sel && !shift)
                Move(m_.SelMin(), false);
            else if (UnitStart(m_.caret) != m_.caret)
                Move(UnitStart(m_.caret), shift);
            break;
        case kRight:
        case kShiftRight:
            if (sel && !shift)
                Move(m_.SelMax(), false);
            else if (m_.caret < m_.Len())
                Move(UnitEnd(m_.caret), shift);
            break;
        case kHome:
        case kEnd:
        case kShiftHome:
        case kShiftEnd: FreeCaret(s); break;
        case kCtrlA:
            m_.Select(0, m_.Len());
            m_.placed = true;
            break;
        case kCtrlZ: break;  // a mask's edits are not undone by key
        case kClick:
            m_.Caret(std::clamp(s.a, 0, m_.Len()));
            m_.placed = true;
            break;
        case kDrag:
            m_.Select(std::clamp(s.a, 0, m_.Len()), std::clamp(s.b, 0, m_.Len()));
            m_.placed = true;
            break;
        case kCtrlX:
        case kCut:
            if (!CutCopies(s, sel)) break;
            // The cut deletes as the Delete key does, from the caret as
            // placed.
            Correct();
            if (m_.SelMin() != m_.SelMax())
                DeleteSelected();
            else
                ExDelete();
            break;
        case kCtrlV:
        case kPaste:
        case kSetSelText: {
            const std::string raw = s.op == kSetSelText ? s.s : m_.clipboard, in = FirstLine(raw);
            if (s.op != kSetSelText && (m_.readOnly || raw.empty())) break;
            const std::string head = m_.text.substr(0, m_.SelMin()), tail = m_.text.substr(m_.SelMax());
            PutText(s, in, head, tail, [&](const std::string& x) { return r.Format(x); });
            // Either way the caret was placed like a program's.
            m_.placed = true;
            break;
        }
        case kClearSelection:
            m_.loose = sel;
            m_.placed = m_.placed || sel;
            break;
        // A text set anew places no caret: a caret the keys left in front
        // of forced characters stays there for the next key. A new text
        // puts the caret at its start, where a placement before it no
        // longer stands.
        case kSetText:
            if (ProgramSetText(r.Format(s.s))) m_.placed = false;
            break;
        // The editor's Undo selects all as a program's SelectAll does.
        case kUndo:
            if (m_.userChanged) {
                ResetToEntry(m_.entry);
                m_.placed = true;
            }
            break;
        default: break;
        }
    }
};

// A run as seeds make it and call lists keep it.
struct EditsSession {
    static constexpr const char* kModel = "edits";
    static constexpr const char* kSubject = "the editor";
    static Config ConfigOf(unsigned seed) { return ::ConfigOf(seed); }
    static std::vector<Step> StepsOf(unsigned seed, int count) { return ::StepsOf(seed, count); }
    static std::string StepText(const Step& s) { return ::StepText(s); }
    static std::string Described(const Config& c)
    {
        return std::string(KindName(c.kind)) + " editor, mask " + std::to_string(c.mask) + ", case " +
               std::to_string(c.charCase) + ", starting with " + Show(c.text) + "; ";
    }
    static std::string ConfigLine(const Config& c)
    {
        return "config " + std::to_string(static_cast<int>(c.kind)) + " " + std::to_string(c.mask) + " " +
               WrittenText(c.text) + " " + std::to_string(c.charCase);
    }
    static void ReadConfig(std::istream& words, Config& config)
    {
        int kind = 0, charCase = 0;
        std::string text;
        words >> kind >> config.mask >> text;
        // Lists written before the case was set have none: normal.
        if (!(words >> charCase)) charCase = 0;
        config.kind = static_cast<MaskKind>(std::clamp(kind, 0, 3));
        config.text = ReadText(text);
        config.charCase = std::clamp(charCase, 0, 2);
    }
    static std::optional<Step> ReadStep(const std::string& op, std::istream& words)
    {
        Step s;
        const int at = editortest::OpNamed(kOpNames, op);
        if (at < 0 || !(words >> s.a >> s.b >> s.s)) return std::nullopt;
        s.s = ReadText(s.s);
        s.op = static_cast<Op>(at);
        return s;
    }
};

}  // namespace

// ---- the programmer -----------------------------------------------------------------------

class TheRandomProgrammer
    : public editortest::ModelProgrammer<editortest::EditorFormTest, EditsSession, Config, Step> {
protected:
    std::optional<Finding> Play(const Config& config, const std::vector<Step>& steps, bool trace) override;

private:
    // Answers a wrong starting text as a finding of its own.
    std::optional<Finding> Setup(const Config& config);
    void Do(const Step& step);
    std::optional<std::string> Check(const Step& step, const std::string& textBefore);
    std::optional<Finding> EntryProblem();
    // What the editor shows (a masked editor's Text is its value text).
    std::string Shown() { return edit_->GetDisplayValue(); }
    HWND InnerHandle() { return edit_->InnerEdit()->GetControl()->Handle(); }
    POINT CharPoint(int index);
    bool Visible(POINT p);
    // Whether the characters a click or a drag aims at are in view: a user
    // aims only at what shows.
    bool InView(const Step& step);

    TForm* runForm_ = nullptr;
    TcxCustomTextEdit* edit_ = nullptr;
    TcxMaskEdit* maskEdit_ = nullptr;
    Model model_;
    int changes_ = 0;
    // The edit value before the step, and the OnEditValueChanged calls
    // during it: whatever changes the value tells of it.
    Variant valueBefore_;
    int valueChanges_ = 0;
};

std::optional<Finding> TheRandomProgrammer::Setup(const Config& config)
{
    model_ = Model{};
    model_.kind = config.kind;
    model_.charCase = config.charCase;
    // A form of this process's own: a run's child process makes its windows
    // afresh.
    runForm_ = NewForm(400, 100);
    runForm_->Show();
    Pump();
    if (config.kind == MaskKind::none) {
        auto* e = Add<TcxTextEdit>(runForm_, "Plain", 10, 10, 380, 24);
        edit_ = e;
    } else {
        maskEdit_ = Add<TcxMaskEdit>(runForm_, "Masked", 10, 10, 380, 24);
        edit_ = maskEdit_;
        if (config.kind == MaskKind::standard) {
            model_.standard = StandardMaskOf(config.mask);
            maskEdit_->Properties()->SetMaskKind(emkStandard);
            maskEdit_->Properties()->SetEditMask(model_.standard.source);
        } else if (config.kind == MaskKind::regExpr) {
            model_.regExpr = RegExprMaskOf(config.mask);
            maskEdit_->Properties()->SetMaskKind(emkRegExpr);
            maskEdit_->Properties()->SetEditMask(model_.regExpr.source);
        } else {
            model_.regExprEx = RegExprExMaskOf(config.mask);
            maskEdit_->Properties()->SetMaskKind(emkRegExprEx);
            maskEdit_->Properties()->SetEditMask(model_.regExprEx.source);
        }
    }
    edit_->Style()->Font()->SetName(quelvo::gfx::kFixedTestFace);
    edit_->Style()->Font()->SetHeight(-14);
    edit_->Style()->LookAndFeel()->SetKind(lfStandard);
    edit_->Properties()->OnChange = TNotifyEvent::FromFunction([this](TObject*) { ++changes_; });
    edit_->Properties()->OnEditValueChanged = TNotifyEvent::FromFunction([this](TObject*) { ++valueChanges_; });
    edit_->Properties()->SetCharCase(static_cast<TEditCharCase>(config.charCase));
    quelvo::ctl::SetClipboardText(nullptr, "");
    edit_->SetEditValue(Variant(config.text));
    Pump();
    edit_->SetFocus();
    Pump();
    // The editor as entered: what it shows, all of it selected.
    switch (config.kind) {
    case MaskKind::none: model_.text = FirstLine(config.text); break;
    case MaskKind::standard: model_.text = model_.standard.Format(config.text); break;
    case MaskKind::regExpr: model_.text = model_.regExpr.Filter(config.text); break;
    case MaskKind::regExprEx: model_.text = model_.regExprEx.Format(config.text); break;
    }
    model_.entry = model_.text;
    model_.Select(edit_->SelStart(), edit_->SelStart() + edit_->SelLength());
    // Entering selects all with the caret at the end: nothing forced
    // stands there to move off, and a text set later puts the caret
    // anew, where the next key takes it as it stands.
    model_.placed = false;
    changes_ = 0;
    valueChanges_ = 0;
    if (model_.Alike(Shown(), model_.text)) return std::nullopt;
    return Finding{"model", "the editor starts with " + Show(Shown()) + ", expected " + Show(model_.text), 0};
}

POINT TheRandomProgrammer::CharPoint(int index)
{
    const LRESULT at = SendMessageA(InnerHandle(), EM_POSFROMCHAR, static_cast<WPARAM>(index), 0);
    POINT p{static_cast<short>(LOWORD(at)) + 1, static_cast<short>(HIWORD(at)) + 3};
    ClientToScreen(InnerHandle(), &p);
    return p;
}

bool TheRandomProgrammer::Visible(POINT p)
{
    POINT c = p;
    ScreenToClient(InnerHandle(), &c);
    RECT r{};
    GetClientRect(InnerHandle(), &r);
    return c.x >= 1 && c.x < r.right - 1 && c.y >= 0 && c.y < r.bottom;
}

bool TheRandomProgrammer::InView(const Step& s)
{
    const auto shows = [&](int index) { return Visible(CharPoint(std::clamp(index, 0, model_.Len()))); };
    if (s.op == kClick) return shows(s.a);
    if (s.op == kDrag) return shows(s.a) && shows(s.b);
    return true;
}

void TheRandomProgrammer::Do(const Step& s)
{
    switch (s.op) {
    case kType: Screen().TypeText(s.s); break;
    case kBackspace: Key(VK_BACK); break;
    case kDelete: Key(VK_DELETE); break;
    case kLeft: Key(VK_LEFT); break;
    case kRight: Key(VK_RIGHT); break;
    case kShiftLeft: KeyWith(VK_SHIFT, VK_LEFT); break;
    case kShiftRight: KeyWith(VK_SHIFT, VK_RIGHT); break;
    case kHome: Key(VK_HOME); break;
    case kEnd: Key(VK_END); break;
    case kShiftHome: KeyWith(VK_SHIFT, VK_HOME); break;
    case kShiftEnd: KeyWith(VK_SHIFT, VK_END); break;
    case kCtrlA: KeyWith(VK_CONTROL, 'A'); break;
    case kCtrlC: KeyWith(VK_CONTROL, 'C'); break;
    case kCtrlX: KeyWith(VK_CONTROL, 'X'); break;
    case kCtrlV: KeyWith(VK_CONTROL, 'V'); break;
    case kCtrlZ: KeyWith(VK_CONTROL, 'Z'); break;
    case kClick: {
        // Apart enough from the last click not to make a double click.
        Advance(1000);
        Screen().Click(CharPoint(std::clamp(s.a, 0, model_.Len())));
        break;
    }
    case kDrag: {
        const POINT from = CharPoint(std::clamp(s.a, 0, model_.Len()));
        const POINT to = CharPoint(std::clamp(s.b, 0, model_.Len()));
        Advance(1000);
        Screen().ButtonDown(from);
        Pump();
        Screen().MoveMouse(POINT{(from.x + to.x) / 2, from.y});
        Pump();
        Screen().MoveMouse(to);
        Pump();
        Screen().ButtonUp(to);
        break;
    }
    case kSetSelStart: edit_->SetSelStart(std::max(0, s.a)); break;
    case kSetSelLength: edit_->SetSelLength(std::max(0, s.a)); break;
    case kSetSelection: edit_->SetSelection(std::max(0, s.a), std::max(0, s.b)); break;
    case kSelectAll: edit_->SelectAll(); break;
    case kSetSelText: edit_->SetSelText(s.s); break;
    case kClearSelection: edit_->ClearSelection(); break;
    case kCopy: edit_->CopyToClipboard(); break;
    case kCut: edit_->CutToClipboard(); break;
    case kPaste: edit_->PasteFromClipboard(); break;
    case kSetText: edit_->SetEditValue(Variant(s.s)); break;
    case kUndo: edit_->Undo(); break;
    case kMaxLength: edit_->Properties()->SetMaxLength(s.a); break;
    case kReadOnly: edit_->Properties()->SetReadOnly(s.a != 0); break;
    case kClipboard: quelvo::ctl::SetClipboardText(nullptr, s.s); break;
    case kCharCase: edit_->Properties()->SetCharCase(static_cast<TEditCharCase>(s.a)); break;
    default: break;
    }
    Pump();
}

// The first thing the editor shows that the model does not expect.
std::optional<std::string> TheRandomProgrammer::Check(const Step& step, const std::string& textBefore)
{
    std::ostringstream out;
    const std::string text = Shown();
    const int start = edit_->SelStart(), length = edit_->SelLength();
    // What must hold whatever the step was.
    if (text.find_first_of("\r\n") != std::string::npos) out << "the single line shows a line break: " << Show(text) << "; ";
    const std::string masked = model_.MaskCase(text);
    if (model_.kind == MaskKind::standard && !model_.standard.Admits(masked))
        out << "the mask " << model_.standard.source << " admits " << Show(text) << "; ";
    if (model_.kind == MaskKind::regExpr && !model_.regExpr.Prefix(masked))
        out << "the expression " << model_.regExpr.source << " admits " << Show(text) << "; ";
    if (model_.kind == MaskKind::regExprEx && !model_.regExprEx.Prefix(masked))
        out << "the expression " << model_.regExprEx.source << " admits " << Show(text) << "; ";
    // Undo may bring back a text from before a lower limit.
    // A program's own text is shown whole, whatever the limit.
    if (model_.maxLength > 0 && step.op != kCtrlZ && step.op != kSetText && step.op != kUndo &&
        static_cast<int>(text.size()) > std::max(model_.maxLength, static_cast<int>(textBefore.size())) &&
        model_.kind == MaskKind::none)
        out << "the text " << Show(text) << " grew past the maximum length " << model_.maxLength << "; ";
    // A user's edit, an undo by key too, may change the text and back in
    // one step; nothing else tells of a change that is not there.
    const bool edit = step.op == kType || step.op == kBackspace || step.op == kDelete || step.op == kCtrlX ||
                      step.op == kCtrlV || step.op == kCtrlZ || step.op == kCut || step.op == kPaste;
    if (text != textBefore && changes_ == 0) out << "the text changed to " << Show(text) << " without OnChange; ";
    if (text == textBefore && changes_ > 0 && !edit) out << "OnChange came though the text stayed " << Show(text) << "; ";
    // A paste that only turned letters into the editor's case changed the
    // text all the same: the user's change, which Undo takes back.
    if (model_.pasteAlike && text != textBefore) model_.userChanged = true;
    const Variant value = edit_->GetEditValue();
    if (!InternalVarEqualsExact(value, valueBefore_) && valueChanges_ == 0)
        out << "the edit value changed to " << Show(VarToStr(value)) << " without OnEditValueChanged; ";
    if (InternalVarEqualsExact(value, valueBefore_) && valueChanges_ > 0)
        out << "OnEditValueChanged came though the edit value stayed " << Show(VarToStr(value)) << "; ";
    if (model_.loose) {
        // The model takes the editor's outcome where its rules leave it open;
        // a read-only editor keeps its text whatever the key.
        const bool programs = step.op == kSetSelText || step.op == kClearSelection || step.op == kReadOnly ||
                              step.op == kMaxLength || step.op == kCharCase || step.op == kSetText || step.op == kUndo ||
                              (model_.kind == MaskKind::none && (step.op == kPaste || step.op == kCut));
        if (model_.readOnly && !programs && text != textBefore)
            out << "the read-only editor's text changed to " << Show(text) << "; ";
        if (step.op == kCtrlX) model_.clipboard = quelvo::ctl::ClipboardText();
        // A changed option shows the text anew, which is no change of the
        // user's. A user's edit that changed the letters' case as shown is
        // one, where the model judges the text by its letters alone; one
        // that kept the text shown is none.
        if (step.op == kClearSelection)
            model_.userChanged = false;
        else if (edit ? text != textBefore
                      : !model_.Alike(text, model_.text) && step.op != kReadOnly && step.op != kMaxLength &&
                            step.op != kCharCase)
            model_.userChanged = true;
        model_.undoKnown = false;
        model_.typing = false;
        if (!model_.Alike(text, model_.text)) model_.text = masked;
        model_.caret = edit_->CursorPos() == start ? start : start + length;
        model_.anchor = model_.caret == start ? start + length : start;
        const std::string problems = out.str();
        if (!problems.empty()) return problems;
        return std::nullopt;
    }
    // A position that takes any character reads a space in the value text
    // as a space: the blank of such a position may come back as one.
    if (model_.kind == MaskKind::standard && text.size() == model_.text.size()) {
        std::string alike = model_.text;
        for (std::size_t i = 0; i < alike.size(); ++i)
            if (model_.standard.classes[i] == 'C' && (alike[i] == model_.standard.blank || alike[i] == ' ') &&
                (text[i] == model_.standard.blank || text[i] == ' '))
                alike[i] = text[i];
        model_.text = alike;
    }
    if (!model_.Alike(text, model_.text)) out << "the text is " << Show(text) << ", expected " << Show(model_.text) << "; ";
    if (model_.typedAt >= 0 && model_.typedAt < static_cast<int>(text.size()) &&
        text[static_cast<std::size_t>(model_.typedAt)] != model_.typedShown)
        out << "the typed letter shows as '" << text[static_cast<std::size_t>(model_.typedAt)] << "', expected '"
            << model_.typedShown << "'; ";
    if (start != model_.SelMin() || length != model_.SelMax() - model_.SelMin())
        out << "the selection is " << start << "+" << length << ", expected " << model_.SelMin() << "+"
            << model_.SelMax() - model_.SelMin() << "; ";
    if ((model_.kind == MaskKind::none || model_.kind == MaskKind::regExprEx) && edit_->CursorPos() != model_.caret)
        out << "the caret is at " << edit_->CursorPos() << ", expected " << model_.caret << "; ";
    const std::string clip = quelvo::ctl::ClipboardText();
    // Under a mask, a copy made while a case was set keeps that case.
    if (model_.kind != MaskKind::none && Model::Folded(clip) == Model::Folded(model_.clipboard)) model_.clipboard = clip;
    if (!model_.Alike(clip, model_.clipboard)) out << "the clipboard holds " << Show(clip) << ", expected " << Show(model_.clipboard) << "; ";
    const std::string problems = out.str();
    if (problems.empty()) return std::nullopt;
    return problems;
}

// Entering the editor (AutoSelect, as every editor here has it) selects all
// of its text with the caret at the end; the model starts from there.
std::optional<Finding> TheRandomProgrammer::EntryProblem()
{
    const int length = static_cast<int>(Shown().size());
    if (edit_->SelStart() == 0 && edit_->SelLength() == length && edit_->CursorPos() == length) return std::nullopt;
    return Finding{"model",
                   "entering the editor left the selection " + std::to_string(edit_->SelStart()) + "+" +
                       std::to_string(edit_->SelLength()) + " caret " + std::to_string(edit_->CursorPos()) +
                       ", expected all of " + Show(Shown()) + " selected",
                   0};
}

std::optional<Finding> TheRandomProgrammer::Play(const Config& config, const std::vector<Step>& steps, bool trace)
{
    std::optional<Finding> finding = Setup(config);
    Rules rules(model_);
    if (!finding) finding = EntryProblem();
    for (std::size_t i = 0; i < steps.size() && !finding; ++i) {
        const Step& s = steps[i];
        step_ = static_cast<int>(i + 1);
        if (trace) std::printf("  %3zu %s\n", i + 1, StepText(s).c_str());
        if (!InView(s)) {
            if (trace) std::printf("      out of view, not made\n");
            continue;
        }
        const std::string before = Shown();
        model_.shownBefore = before;
        changes_ = 0;
        valueBefore_ = edit_->GetEditValue();
        valueChanges_ = 0;
        rules.Apply(s);
        Do(s);
        if (auto problem = Check(s, before)) finding = Finding{"model", *problem, static_cast<int>(i + 1)};
        // A mask leaves no room for a maximum length.
        if (!finding && config.kind != MaskKind::none && edit_->Properties()->MaxLength() != 0)
            finding = Finding{"model", "a masked editor keeps MaxLength " + std::to_string(edit_->Properties()->MaxLength()),
                              static_cast<int>(i + 1)};
        if (trace)
            std::printf("      -> %s sel %d+%d caret %d\n", Show(Shown()).c_str(), edit_->SelStart(),
                        edit_->SelLength(), edit_->CursorPos());
    }
    edit_->Properties()->OnChange = {};
    edit_->Properties()->OnEditValueChanged = {};
    edit_->Free();
    edit_ = nullptr;
    maskEdit_ = nullptr;
    runForm_->Free();
    runForm_ = nullptr;
    Pump();
    return finding;
}

// CI's share: fixed seeds (each kind of editor in turn, the unmasked one
// twice in five), a fixed number of steps each. A seed takes a tenth of a
// second: enough of them that each masked kind meets its rarer states (a
// character typed on a standard mask's literal runs on to the next place in
// about one seed in four). Only the first few findings are shrunk, each for
// a bounded time, so that a fault most seeds meet fails well within the
// test's time limit; the later ones are named by their seeds.
TEST_F(TheRandomProgrammer, RunsFixedSeeds)
{
    constexpr unsigned kSeeds = 70;
    constexpr int kSteps = 200;
    constexpr int kShrunkFindings = 3;
    constexpr int kShrinkSeconds = 20;
    CheckFixedSeeds(kSeeds, kSteps, kShrunkFindings, kShrinkSeconds);
}

// QUELVO_MODEL_SECONDS: seeds from QUELVO_MODEL_SEED (default 1) on, for that
// long, each QUELVO_MODEL_STEPS steps (default 300); QUELVO_MODEL_REPLAY=FILE
// replays the steps a finding printed (QUELVO_MODEL_TRACE=1 shows them).
TEST_F(TheRandomProgrammer, RunsAsLongAsAsked) { CheckAsLongAsAsked(300); }

// A fault that only a rare seed reaches stays guarded once found: each
// finding kept in findings/ (its config line and steps) replays clean.
class TheFindings : public TheRandomProgrammer {};

TEST_F(TheFindings, ReplayClean) { CheckFindingsReplayClean(QUELVO_FINDINGS_DIR); }
