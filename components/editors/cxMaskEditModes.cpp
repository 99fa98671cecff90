/*
 * Decides how an edit mask governs what can be typed, deleted and shown in an editor, through one
 * of three modes. The standard mode works on a text of fixed positions and keeps one character
 * selected as its caret, so typing replaces instead of inserting. The regular-expression modes
 * split the text at the caret into head_ and tail_, and the expression must have taken just the
 * characters of head_. The extended one also types the characters the expression forces. Key
 * handlers return true to let the inner edit carry out the key, and false when the mode has
 * handled or refused it.
 */
#include "components/editors/cxMaskEditModes.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "components/editors/cxEditConsts.h"
#include "platform/system/text_conversion.h"
#include "platform/windows/winuser.h"

namespace {

using quelvo::sys::Utf8Characters;
using quelvo::sys::Utf8FromCharacters;

// Puts the resource heading first and each error's full message on a line of its own below it.
// CompileExpression uses the result as the text of the exception it throws.
std::string RegExprErrorsText(const EcxRegExprError& error)
{
    std::string text = cxGetResourceString(scxMaskEditRegExprError);
    for (std::size_t i = 0; i < error.Errors().Count(); ++i) text += "\r\n" + error.Errors().Items(i).GetFullMessage();
    return text;
}

// A signed length lets caret arithmetic go below zero before it is clamped; with the unsigned
// size(), a subtraction such as 2 - 3 would wrap to a huge value.
template <class Sequence>
int Length(const Sequence& items)
{
    return static_cast<int>(items.size());
}

// A forced letter shown in the editor's case (CharCase, which turns a to z
// only) is still the forced one where the expression ignores case.
char32_t FoldedWhere(bool caseInsensitive, char32_t c)
{
    // Shifts ASCII capitals alone, so 'A' (65) becomes 'a' (97); letters outside A to Z are
    // compared as they stand.
    return caseInsensitive && c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

}  // namespace

// An empty string counts as an empty mask too, because all_of holds for no elements. Code 11, the
// vertical tab, is not in the list and makes a mask non-empty.
bool EmptyMask(const std::string& mask)
{
    return std::all_of(mask.begin(), mask.end(), [](char ch) {
        return ch == 0 || ch == 9 || ch == 10 || ch == 12 || ch == 13 || ch == 32;
    });
}

// The cast matters: isalpha has undefined behaviour for a negative char, which a byte above 127 is
// where char is signed.
bool IsAlphaChar(char ch) { return std::isalpha(static_cast<unsigned char>(ch)) != 0; }

// --- Base --------------------------------------------------------------------

TcxMaskEditCustomMode::TcxMaskEditCustomMode(IcxMaskEditModeEdit* edit, IcxMaskEditModeProperties* properties)
    : edit_(edit), properties_(properties)
{
}

std::unique_ptr<TcxMaskEditCustomMode> TcxMaskEditCustomMode::Create(TcxEditMaskKind kind, IcxMaskEditModeEdit* edit,
                                                                     IcxMaskEditModeProperties* properties)
{
    // A kind without a case of its own gets the standard mode. The caller owns the returned mode,
    // while the mode holds the editor and the properties as plain pointers.
    switch (kind) {
    case emkRegExpr:
        return std::make_unique<TcxMaskEditRegExprMode>(edit, properties);
    case emkRegExprEx:
        return std::make_unique<TcxMaskEditRegExprExMode>(edit, properties);
    default:
        return std::make_unique<TcxMaskEditStandardMode>(edit, properties);
    }
}

IcxMaskEditModeProperties* TcxMaskEditCustomMode::GetProperties() const
{
    // An attached editor's properties win over those given to the constructor. The result can be
    // null, so callers check it and choose their own default.
    return edit_ ? edit_->ModeProperties() : properties_;
}

// Stricter than testing the pointer: it is also false while the editor's properties are locked,
// and SynchronizeEditValue then leaves the shown text alone.
bool TcxMaskEditCustomMode::HasEdit() const { return edit_ && !edit_->ModePropertiesLocked(); }

void TcxMaskEditCustomMode::BeepOnError() const
{
    auto* properties = GetProperties();
    if (properties && properties->ModeBeepOnError()) MessageBeep(0);
}

// Caret positions count characters, not bytes, so text is decoded before it is indexed: "é" is two
// bytes in UTF-8 but one position.
std::u32string TcxMaskEditCustomMode::TextChars() const { return Utf8Characters(Text()); }

int TcxMaskEditCustomMode::TextLength() const { return static_cast<int>(quelvo::sys::Utf8CharacterCount(Text())); }

// The editor takes key presses byte by byte, so a character outside ASCII goes out as several
// presses, in the order of its bytes.
void TcxMaskEditCustomMode::SendChar(char32_t ch)
{
    std::string bytes;
    quelvo::sys::AppendCharacter(bytes, ch);
    for (const char byte : bytes) edit_->SendMyKeyPress(byte);
}

void TcxMaskEditCustomMode::SynchronizeEditValue()
{
    if (!HasEdit()) return;
    // While the user edits, the current text is run through the mask again; otherwise the editor's
    // prepared display text is shown. Setting the text may free the editor, so overrides that go
    // on afterwards take its alive token before calling this.
    const std::string text =
        edit_->ModeIsEditing() ? GetFormattedText(edit_->ModeText()) : edit_->ModePreparedDisplayText();
    edit_->ModeSetDisplayText(text);
}

// --- Standard mode -------------------------------------------------------------

void TcxMaskEditStandardMode::Compile(const TcxEditMask& mask)
{
    SetEditMaskText(mask);
    // A mask of nothing but blank characters drops the compiled one, and the formatting methods
    // then hand text back unchanged.
    if (EmptyMask(mask)) {
        mask_.Clear();
        return;
    }
    mask_.Compile(mask);
    // Without an editor there is nowhere to put the empty value yet; the flag makes
    // UpdateEditValue deliver it once an editor is there.
    if (!Edit()) SetNeedUpdateEditValue(true);
}

char32_t TcxMaskEditStandardMode::BlankAt(int position) const
{
    // Zero means the position has no blank of its own, and the mask's common blank stands in.
    const char32_t blank = GetBlank(position);
    return blank ? blank : mask_.Blank();
}

void TcxMaskEditStandardMode::ApplyBlanks(std::u32string& text) const
{
    const int count = std::min(Length(text), static_cast<int>(mask_.Count()));
    for (int i = 0; i < count; ++i) {
        // Literals are skipped even when they look like the blank: with '_' as the blank, a
        // literal '_' in the mask must stay as it is.
        if (!IsLiteral(i) && text[i] == mask_.Blank()) text[i] = BlankAt(i);
    }
}

// Formats with the mask's common blank first and puts in the blanks of single positions
// afterwards. The order matters, since ApplyBlanks finds the unfilled positions by that common
// blank.
std::string TcxMaskEditStandardMode::GetFormattedText(const std::string& text)
{
    if (mask_.Count() == 0) return text;
    std::string formatted = text;
    mask_.Format(formatted, true);
    std::u32string result = Utf8Characters(formatted);
    ApplyBlanks(result);
    return Utf8FromCharacters(result);
}

std::string TcxMaskEditStandardMode::GetUpdatedText(const std::string& text)
{
    if (mask_.Count() == 0) return text;
    auto* properties = GetProperties();
    std::string result = text;
    mask_.Format(result, !properties || properties->ModeCharCaseNormal());
    mask_.Format2(result);
    return result;
}

bool TcxMaskEditStandardMode::IsFullValidText(const std::string& text)
{
    // The check works on a copy, so that the comparison below still sees the text as it was given.
    std::string probe = text;
    if (mask_.IsFullValid(probe)) return true;
    auto* properties = GetProperties();
    // Where the properties ignore a blank mask, a text with nothing filled in is valid too; it is
    // recognised by being equal to the formatted empty string.
    return properties && properties->ModeIgnoreMaskBlank() && text == GetFormattedText(std::string());
}

// A position outside the mask is not a literal. The loops that skip literals rely on this to stop
// at the mask's end.
bool TcxMaskEditStandardMode::IsLiteral(int position) const
{
    return position >= 0 && position < static_cast<int>(mask_.Count()) && !mask_.IsEditable(position);
}

// If the mask consists of literals alone, the result is the mask's length, one past the last
// position.
int TcxMaskEditStandardMode::FirstEditable() const
{
    int position = 0;
    while (IsLiteral(position)) ++position;
    return position;
}

// Selects the character at the caret so that the next key replaces it; at the end of the text
// there is none, and the caret is bare. In a text of 5 characters, position 2 selects one
// character, and position 9 becomes 5 with nothing selected.
void TcxMaskEditStandardMode::SetCaret(int position)
{
    const int length = TextLength();
    position = std::clamp(position, 0, length);
    DirectSetSelStart(position);
    DirectSetSelLength(position < length ? 1 : 0);
}

void TcxMaskEditStandardMode::LMouseDown()
{
    if (!Edit() || !Edit()->ModeHandleAllocated() || !Edit()->ModeIsMasked()) return;
    // A bare caret becomes the one-character selection the mode works with, while a range the user
    // has dragged is kept.
    if (SelLength() == 0 && SelStart() < TextLength()) DirectSetSelLength(1);
}

void TcxMaskEditStandardMode::SynchronizeEditValue()
{
    // The token is taken before the text is set, because setting it may free the editor and this
    // mode with it; nothing of either may be touched until the token has been read.
    const auto alive = HasEdit() ? Edit()->ModeAliveToken() : nullptr;
    TcxMaskEditCustomMode::SynchronizeEditValue();
    if (alive && *alive && HasEdit()) LMouseDown();
}

// Both the mask position and the editor must accept the character. The check may change it, so it
// works on a copy, and ch is written only on success. The position must lie inside both the text
// and the mask, which PressSymbol ensures.
bool TcxMaskEditStandardMode::ReplaceAt(int position, char32_t& ch)
{
    char32_t accepted = ch;
    if (!mask_.Items(position).Check(accepted) || !Edit()->IsCharValidForPos(accepted, position)) return false;
    // The character replaces one in the text set anew, which the inner edit
    // takes as it is: the editor's case is given here, as typing would.
    if (auto* properties = GetProperties()) {
        std::string cased;
        quelvo::sys::AppendCharacter(cased, accepted);
        properties->ModeApplyCharCase(cased);
        accepted = Utf8Characters(cased).front();
    }
    std::u32string text = TextChars();
    text[position] = accepted;
    Edit()->ModeSetDisplayText(Utf8FromCharacters(text));
    SetCaret(position);
    ch = accepted;
    return true;
}

// Returns false on every path, since ReplaceAt has already set the new text and the inner edit
// must not insert the character as well.
bool TcxMaskEditStandardMode::PressSymbol(char32_t& ch)
{
    const int length = TextLength();
    const int position = SelStart();
    if (length == 0 || position >= length || position >= static_cast<int>(mask_.Count())) return false;
    // A capital is typed with Shift held: a typed character moves on, it
    // never extends the selection.
    Edit()->ModeSetShiftFlag(false);
    // On a literal the caret first moves to the next editable position and the character is typed
    // there: in "(__)" with the caret at 0, '5' lands at 1 and the caret goes on to 2.
    if (IsLiteral(position)) {
        if (SelLength() > 1) SetCaret(position);
        PressRight();
        // Typing is retried only if the caret moved; otherwise the same literal would be met again
        // without end.
        if (SelStart() != position) PressSymbol(ch);
        return false;
    }
    if (ReplaceAt(position, ch)) PressRight();
    return false;
}

// Puts blanks back in place of removing characters, so the text keeps its length and its literals.
// In "12-34" with '_' as the blank and "2-3" selected, the result is "1_-_4". The caret returns to
// the start of the range.
bool TcxMaskEditStandardMode::PressDelete()
{
    std::u32string text = TextChars();
    const int start = SelStart();
    const int end = std::min({start + SelLength(), Length(text), static_cast<int>(mask_.Count())});
    for (int i = start; i < end; ++i) {
        if (!IsLiteral(i)) text[i] = BlankAt(i);
    }
    Edit()->ModeSetDisplayText(Utf8FromCharacters(text));
    SetCaret(start);
    return false;
}

bool TcxMaskEditStandardMode::PressBackSpace()
{
    // With just the caret's one character selected, the caret steps left first and the character
    // there is blanked; a wider selection is blanked where it stands.
    if (SelLength() <= 1) PressLeft();
    return PressDelete();
}

// The caret stays at the selection's start unless only literals follow up to the end of the text.
// Then it goes back to the last editable position: in "12)" a start of 2 becomes 1.
void TcxMaskEditStandardMode::CollapseLeft()
{
    const int length = TextLength();
    const int start = SelStart();
    int position = start;
    bool literalsToEnd = true;
    for (int i = start; i < length && literalsToEnd; ++i) literalsToEnd = IsLiteral(i);
    if (literalsToEnd) {
        while (position > 0 && IsLiteral(position)) --position;
    }
    SetCaret(position);
}

void TcxMaskEditStandardMode::StepLeft()
{
    int position = SelStart() - 1;
    while (position >= 0 && IsLiteral(position)) --position;
    // With nothing but literals to the left the caret stays where it is: in "(12" a step left from
    // 1 finds no editable position.
    if (position >= 0) SetCaret(position);
}

bool TcxMaskEditStandardMode::PressLeft()
{
    if (Edit()->ModeShiftFlag()) {
        // The single selected character is this mode's caret, not a range. The caret is made bare
        // on its right side, the key sent below selects that character again, and the user's own
        // key then extends the selection by one more.
        if (SelLength() == 1) {
            DirectSetSelStart(SelStart() + 1);
            DirectSetSelLength(0);
        }
        Edit()->SendMyKeyDown(VK_LEFT, {hostlib::ssShift});
        return true;
    }
    if (SelLength() >= 2) {
        CollapseLeft();
    } else {
        StepLeft();
    }
    return false;
}

void TcxMaskEditStandardMode::StepRight()
{
    const int length = TextLength();
    int position = SelStart() + 1;
    while (position < length && IsLiteral(position)) ++position;
    // Trailing literals are passed over as well, so in "(12)" a step from 2 ends at 4, a bare
    // caret behind the text.
    SetCaret(std::min(position, length));
}

bool TcxMaskEditStandardMode::PressRight()
{
    if (Edit()->ModeShiftFlag()) {
        if (SelLength() == 1) DirectSetSelLength(0);
        return true;
    }
    if (SelLength() <= 1) {
        if (SelStart() < TextLength()) StepRight();
        return false;
    }
    // A wide selection collapses to its end, less the literals it ends with: with "12-" selected
    // in "12-34" the caret goes to 2 rather than 3.
    int position = SelStart() + SelLength();
    while (position > SelStart() && IsLiteral(position - 1)) --position;
    SetCaret(position);
    return false;
}

bool TcxMaskEditStandardMode::PressHome()
{
    if (Edit()->ModeShiftFlag()) return true;
    SetCaret(0);
    // A text that opens with literals gets its caret on the first editable position instead.
    if (IsLiteral(0)) PressRight();
    return false;
}

bool TcxMaskEditStandardMode::PressEnd()
{
    if (Edit()->ModeShiftFlag()) return true;
    SetCaret(TextLength());
    return false;
}

bool TcxMaskEditStandardMode::IsCursorBegin()
{
    // Standing on or before the first editable position counts as the beginning, and a selection
    // of one is just the caret.
    return SelStart() <= FirstEditable() && SelLength() <= 1;
}

bool TcxMaskEditStandardMode::IsCursorEnd() { return SelStart() >= TextLength(); }

void TcxMaskEditStandardMode::PrePasteFromClipboard()
{
    // Selects as many characters as will be pasted, so that the paste overwrites them and the
    // positions behind keep their place. The start is remembered for AfterPasteFromClipboard,
    // which must follow.
    pasteSelStart_ = SelStart();
    DirectSetSelLength(ClipboardTextLength());
}

void TcxMaskEditStandardMode::AfterPasteFromClipboard()
{
    const int length = TextLength();
    // The caret goes behind the pasted characters but no further than the last one: a start of 2
    // with 3 characters pasted into a text of 5 gives 5, held to 4.
    const int position = std::clamp(pasteSelStart_ + ClipboardTextLength(), 0, std::max(length - 1, 0));
    SetCaret(position);
    if (IsLiteral(position)) PressRight();
}

void TcxMaskEditStandardMode::UpdateEditValue()
{
    if (!NeedUpdateEditValue() || !Edit()) return;
    Edit()->ModeSetEditValueText(GetEmptyString());
    SetNeedUpdateEditValue(false);
}

// --- Regular-expression mode ---------------------------------------------------

TcxMaskEditRegExprMode::TcxMaskEditRegExprMode(IcxMaskEditModeEdit* edit, IcxMaskEditModeProperties* properties)
    : TcxMaskEditCustomMode(edit, properties)
{
}

// Both expression modes compile through this. head_ and tail_ are dropped first, as they describe
// a place reached in the former expression. Without properties, case is ignored. A compile error
// reaches the caller as EcxMaskEditError with all messages joined.
void TcxMaskEditRegExprMode::CompileExpression(const TcxEditMask& mask)
{
    SetEditMaskText(mask);
    head_.clear();
    tail_.clear();
    if (EmptyMask(mask)) return;
    auto* properties = GetProperties();
    regExpr_->SetCaseInsensitive(!properties || properties->ModeCaseInsensitive());
    try {
        regExpr_->Compile(mask);
    } catch (const EcxRegExprError& error) {
        throw EcxMaskEditError(RegExprErrorsText(error));
    }
}

void TcxMaskEditRegExprMode::Compile(const TcxEditMask& mask) { CompileExpression(mask); }

std::string TcxMaskEditRegExprMode::Head() const { return Utf8FromCharacters(head_); }

std::string TcxMaskEditRegExprMode::Tail() const { return Utf8FromCharacters(tail_); }

// Feeds a copy, because Next may change the character it is given and callers keep their own text
// as it is. An uncompiled expression accepts nothing.
bool TcxMaskEditRegExprMode::Feed(char32_t ch)
{
    char32_t probe = ch;
    return regExpr_->IsCompiled() && regExpr_->Next(probe);
}

void TcxMaskEditRegExprMode::ResetState()
{
    if (regExpr_->IsCompiled()) regExpr_->Reset();
}

// Rebuilds head_ and tail_ from the editor when they are empty although there is text, or when the
// caret may have been moved without the mode. The key handlers call it first, since they trust
// that split.
void TcxMaskEditRegExprMode::CursorCorrection()
{
    if (!((head_.empty() && tail_.empty() && !Text().empty()) || mouseAction_)) return;
    mouseAction_ = false;
    ResetState();
    head_.clear();
    tail_ = TextChars();
    // Head ends at the caret, the moving end of the selection: Shift with
    // an arrow moves it from there, and a selection lies on either side.
    MoveCaretTo(CursorPos());
}

// Keeps the expression in step with head_: one Prev for each character that goes back to tail_,
// one Feed for each that joins head_. From "12" and "34", position 1 takes one Prev and gives "1"
// and "234". The editor's own caret is not moved here.
void TcxMaskEditRegExprMode::MoveCaretTo(int position)
{
    position = std::clamp(position, 0, Length(head_) + Length(tail_));
    while (Length(head_) > position) {
        regExpr_->Prev();
        tail_.insert(tail_.begin(), head_.back());
        head_.pop_back();
    }
    while (Length(head_) < position) {
        Feed(tail_.front());
        head_ += tail_.front();
        tail_.erase(0, 1);
    }
}

// A trial run: tail_ is fed as far as it is accepted, and just as many steps are taken back, so
// the expression ends where head_ ends whether or not the tail fits.
bool TcxMaskEditRegExprMode::NextTail()
{
    if (!regExpr_->IsCompiled()) return tail_.empty();
    std::size_t accepted = 0;
    while (accepted < tail_.size() && Feed(tail_[accepted])) ++accepted;
    for (std::size_t i = 0; i < accepted; ++i) regExpr_->Prev();
    return accepted == tail_.size();
}

// Cuts as many characters off the end of the shown text as tail_ holds, and keeps the part of the
// selection that remains. With 6 characters, a tail of 2 and a selection from 3 to 6, four
// characters stay and one of them is selected.
void TcxMaskEditRegExprMode::ClearTail()
{
    const std::u32string text = TextChars();
    const int start = SelStart();
    const int selLength = SelLength();
    const int keep = std::max(Length(text) - Length(tail_), 0);
    Edit()->ModeSetDisplayText(Utf8FromCharacters(text.substr(0, keep)));
    DirectSetSelStart(std::min(start, keep));
    DirectSetSelLength(std::max(std::min(start + selLength, keep) - std::min(start, keep), 0));
    tail_.clear();
}

// Takes the selection out of head_ or tail_, whichever it borders on at the caret, but leaves the
// editor's text alone. The removed part stays in select_, and beginCursor_ tells its side, so that
// RestoreSelection can undo the step if the key is refused.
void TcxMaskEditRegExprMode::DeleteSelection()
{
    select_.clear();
    const int length = SelLength();
    if (length <= 0) return;
    if (SelStart() == Length(head_) && length <= Length(tail_)) {
        select_ = tail_.substr(0, length);
        tail_.erase(0, length);
        beginCursor_ = true;
    } else if (SelStart() + length == Length(head_)) {
        select_ = head_.substr(head_.size() - length);
        head_.resize(head_.size() - length);
        for (int i = 0; i < length; ++i) regExpr_->Prev();
        beginCursor_ = false;
    }
}

void TcxMaskEditRegExprMode::RestoreSelection()
{
    if (beginCursor_) {
        tail_ = select_ + tail_;
    } else {
        // A part taken from head_ must go through the expression again, or it would lag behind the
        // text; a part of tail_ had not been fed.
        for (const char32_t ch : select_) Feed(ch);
        head_ += select_;
    }
    select_.clear();
}

bool TcxMaskEditRegExprMode::PressSymbol(char32_t& ch)
{
    CursorCorrection();
    DeleteSelection();
    char32_t accepted = ch;
    // Next may hand back another form of the character; that form is passed on through ch, so the
    // inner edit inserts what the expression took.
    if (!regExpr_->IsCompiled() || !regExpr_->Next(accepted)) {
        RestoreSelection();
        BeepOnError();
        return false;
    }
    ch = accepted;
    head_ += accepted;
    if (NextTail()) return true;
    const bool hadSelection = !select_.empty();
    ClearTail();
    select_.clear();
    if (!hadSelection) return true;
    // The tail was cut, but the selected text is still shown. The mode deletes it and types the
    // character itself, and returns false so that it is not typed twice.
    Edit()->SendMyKeyDown(VK_DELETE, {});
    SendChar(accepted);
    return false;
}

bool TcxMaskEditRegExprMode::DeleteSelectedRange(WORD key)
{
    DeleteSelection();
    const bool removed = !select_.empty();
    select_.clear();
    if (!removed || NextTail()) return true;
    // The selection has left head_ or tail_ but is still on screen, so cutting the tail keeps it.
    // In "abcdef" with "cd" selected, "abcd" stays, and the key sent next removes "cd".
    ClearTail();
    if (key == VK_BACK) {
        Edit()->SendMyKeyPress('\b');
    } else {
        Edit()->SendMyKeyDown(key, {});
    }
    BeepOnError();
    return false;
}

bool TcxMaskEditRegExprMode::PressBackSpace()
{
    CursorCorrection();
    if (SelLength() > 0) return DeleteSelectedRange(VK_BACK);
    if (head_.empty()) return false;
    regExpr_->Prev();
    head_.pop_back();
    // The erased character is gone from head_ but still shown. If "34" no longer fits in "1234"
    // with the caret at 2, the text becomes "12", and the inner edit's own backspace leaves "1".
    if (!NextTail()) ClearTail();
    return true;
}

bool TcxMaskEditRegExprMode::PressDelete()
{
    CursorCorrection();
    if (SelLength() > 0) return DeleteSelectedRange(VK_DELETE);
    if (tail_.empty()) return false;
    tail_.erase(0, 1);
    if (NextTail()) return true;
    // The tail no longer fits: only the character at the caret stays to be
    // deleted by the inner edit.
    const std::u32string text = TextChars();
    const int caret = SelStart();
    // One more than head_, because the character just taken from tail_ is still shown and the
    // inner edit deletes it: "1234" with the caret at 1 is cut to "12" and ends as "1".
    Edit()->ModeSetDisplayText(Utf8FromCharacters(text.substr(0, std::min(text.size(), head_.size() + 1))));
    DirectSetSelStart(caret);
    tail_.clear();
    return true;
}

bool TcxMaskEditRegExprMode::PressLeft()
{
    CursorCorrection();
    // Shift moves the caret end, where the inner edit moves it too, also
    // when the place was left at the start as a whole text got selected.
    const bool collapse = SelLength() > 0 && !Edit()->ModeShiftFlag();
    MoveCaretTo(collapse ? SelStart() : CursorPos() - 1);
    return true;
}

bool TcxMaskEditRegExprMode::PressRight()
{
    CursorCorrection();
    const bool collapse = SelLength() > 0 && !Edit()->ModeShiftFlag();
    // Without Shift a selection collapses to its right end; otherwise the caret goes one character
    // on. Only the mode's split moves here, and the inner edit follows through the returned true.
    MoveCaretTo(collapse ? SelStart() + SelLength() : CursorPos() + 1);
    return true;
}

bool TcxMaskEditRegExprMode::PressHome()
{
    CursorCorrection();
    // All text goes to tail_ at once, and a reset brings the expression to its start without
    // stepping back through each character.
    tail_ = head_ + tail_;
    head_.clear();
    ResetState();
    return true;
}

bool TcxMaskEditRegExprMode::PressEnd()
{
    CursorCorrection();
    MoveCaretTo(Length(head_) + Length(tail_));
    return true;
}

void TcxMaskEditRegExprMode::GotoEnd() { PressEnd(); }

bool TcxMaskEditRegExprMode::IsCursorEnd() { return SelStart() >= TextLength(); }

// Runs the text through the mode's own expression, which loses its place. It is therefore reset
// and the split emptied, and the next key rebuilds both through CursorCorrection.
std::string TcxMaskEditRegExprMode::GetFormattedText(const std::string& text)
{
    if (!regExpr_->IsCompiled()) return {};
    regExpr_->Reset();
    std::string result = regExpr_->NextEx(text);
    regExpr_->Reset();
    head_.clear();
    tail_.clear();
    return result;
}

bool TcxMaskEditRegExprMode::IsFullValidText(const std::string& text)
{
    if (text.empty()) return true;
    if (EmptyMask(EditMask())) return true;
    auto* properties = GetProperties();
    // A separate expression does the check, so the place regExpr_ holds for the caret is not
    // disturbed.
    TcxRegExpr expression;
    expression.SetCaseInsensitive(!properties || properties->ModeCaseInsensitive());
    try {
        expression.Compile(EditMask());
    } catch (const EcxRegExprError&) {
        return false;
    }
    for (char32_t ch : Utf8Characters(text)) {
        if (!expression.Next(ch)) return false;
    }
    // Characters that all fit may still stop short of a match. For a mask of four digits, "12"
    // passes only if the properties ignore a blank mask.
    return (properties && properties->ModeIgnoreMaskBlank()) || expression.IsFinal();
}

void TcxMaskEditRegExprMode::SetText(const std::string& text)
{
    ResetState();
    head_.clear();
    tail_ = Utf8Characters(text);
    if (ClipboardTextLength() > 0 && Edit()) {
        // After a paste the caret belongs behind the pasted characters. The length is cleared at
        // once, so that a later text is not taken for a paste.
        MoveCaretTo(SelStart() + ClipboardTextLength());
        SetClipboardTextLength(0);
    } else if (Edit() && CursorPos() > 0) {
        // The editor kept its caret (the text did not change), also at the
        // end of a selection from the start: the next key reads the caret
        // anew, as after a click.
        mouseAction_ = true;
    }
}

void TcxMaskEditRegExprMode::SynchronizeEditValue()
{
    const auto alive = HasEdit() ? Edit()->ModeAliveToken() : nullptr;
    TcxMaskEditCustomMode::SynchronizeEditValue();
    if (!alive || !*alive || !HasEdit()) return;
    const std::u32string text = TextChars();
    // The new text puts the caret at its end, and head_ must match, so the whole text is fed to
    // the expression.
    DirectSetSelStart(Length(text));
    ResetState();
    head_.clear();
    tail_ = text;
    MoveCaretTo(Length(text));
}

// --- Extended regular-expression mode -------------------------------------------

class TcxMaskEditRegExprExMode::UpdateOff {
public:
    // With the editor's token: the text shown may free the editor, and the
    // expression with its mode.
    explicit UpdateOff(TcxRegExpr& expression, std::shared_ptr<const bool> alive = nullptr)
        : expression_(expression), was_(expression.UpdateOn()), alive_(std::move(alive))
    {
        // While this object lives, text that already holds its forced characters can be replayed
        // without their being added again. Nested uses are fine: each restores the state it found,
        // so the insertion stays off until the outermost one ends.
        expression_.SetUpdateOn(false);
    }
    // Switching the insertion on again must not type forced characters the
    // mode does not know of: the expression would run ahead of the text.
    ~UpdateOff()
    {
        if (!alive_ || *alive_)
            expression_.RestoreUpdateOn(was_);
    }
    UpdateOff(const UpdateOff&) = delete;
    UpdateOff& operator=(const UpdateOff&) = delete;

private:
    TcxRegExpr& expression_;
    bool was_;
    std::shared_ptr<const bool> alive_;
};

TcxMaskEditRegExprExMode::TcxMaskEditRegExprExMode(IcxMaskEditModeEdit* edit, IcxMaskEditModeProperties* properties)
    : TcxMaskEditRegExprMode(edit, properties)
{
    // With the insertion on, the expression reports the characters it adds or takes back through
    // these events. The mode reads the additions from update_ after Next and the count of removals
    // from deleteNumber_ after Prev.
    regExpr_->SetUpdateOn(true);
    regExpr_->OnSymbolUpdate = hostlib::Event<char32_t>::Bind(this, &TcxMaskEditRegExprExMode::SymbolUpdate);
    regExpr_->OnSymbolDelete = hostlib::Event<>::Bind(this, &TcxMaskEditRegExprExMode::SymbolDelete);
}

// Must come before a Next or Prev whose forced characters are to be read, or those of an earlier
// step would be counted again.
void TcxMaskEditRegExprExMode::Clear()
{
    update_.clear();
    deleteNumber_ = 0;
}

void TcxMaskEditRegExprExMode::Compile(const TcxEditMask& mask)
{
    Clear();
    start_.clear();
    CompileExpression(mask);
    // Right after compiling, update_ holds what the mask forces before any key: for a mask that
    // opens with a fixed '(' that is "(". It serves as the mode's empty value.
    start_ = update_;
    if (!Edit()) SetNeedUpdateEditValue(true);
}

std::string TcxMaskEditRegExprExMode::Update() const { return Utf8FromCharacters(update_); }

std::string TcxMaskEditRegExprExMode::GetEmptyString() { return Utf8FromCharacters(start_); }

void TcxMaskEditRegExprExMode::UpdateEditValue()
{
    if (!NeedUpdateEditValue() || !Edit()) return;
    Edit()->ModeSetEditValueText(Utf8FromCharacters(start_));
    SetNeedUpdateEditValue(false);
}

// Resets with the insertion off and then switches it on, which makes the expression put in the
// forced start once more. Afterwards update_ holds that start and the expression stands behind it.
void TcxMaskEditRegExprExMode::ResetWithStart()
{
    if (!regExpr_->IsCompiled()) return;
    regExpr_->SetUpdateOn(false);
    regExpr_->Reset();
    Clear();
    regExpr_->SetUpdateOn(true);
}

std::string TcxMaskEditRegExprExMode::GetFormattedText(const std::string& text)
{
    if (!regExpr_->IsCompiled()) return {};
    ResetWithStart();
    std::u32string result = update_;
    for (const char32_t ch : Utf8Characters(text)) {
        Clear();
        char32_t probe = ch;
        // Refused characters are left out, so text with or without its forced characters gives the
        // same result. For three digits, '-' and three digits, both "123456" and "123-456" become
        // "123-456", because the '-' is already in when the typed one comes.
        if (!regExpr_->Next(probe)) continue;
        result += probe;
        result += update_;
    }
    ResetState();
    Clear();
    head_.clear();
    tail_.clear();
    return Utf8FromCharacters(result);
}

bool TcxMaskEditRegExprExMode::IsFullValidText(const std::string& text)
{
    // The forced start alone is what an unfilled editor shows, so it passes although it need not
    // match the whole mask.
    return Utf8Characters(text) == start_ || TcxMaskEditRegExprMode::IsFullValidText(text);
}

// Marks the characters the mask leaves no choice about, by walking a separate expression through
// the text. For digit, '-', digit, the text "1-2" gives false, true, false. From a refused
// character on, the rest stays unmarked.
std::vector<bool> TcxMaskEditRegExprExMode::ForcedPositions(const std::u32string& text)
{
    std::vector<bool> forced(text.size(), false);
    TcxRegExpr expression;
    expression.SetCaseInsensitive(regExpr_->CaseInsensitive());
    try {
        expression.Compile(EditMask());
    } catch (const EcxRegExprError&) {
        return forced;
    }
    const auto fold = [&](char32_t c) { return FoldedWhere(expression.CaseInsensitive(), c); };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto* automat = expression.Automat();
        char32_t next = 0;
        // Where the text could already end, a character is the user's choice, even if it is the
        // one that can follow.
        forced[i] = !automat->IsFinal() && automat->GetAllNextStates().Equ(next) && fold(next) == fold(text[i]);
        char32_t probe = text[i];
        if (!expression.Next(probe)) break;
    }
    return forced;
}

// Replays the text on an expression of its own and returns it standing behind the last character,
// or null if the mask does not compile or refuses a character.
std::unique_ptr<TcxRegExpr> TcxMaskEditRegExprExMode::ReadingOf(const std::u32string& text)
{
    auto expression = std::make_unique<TcxRegExpr>();
    expression->SetCaseInsensitive(regExpr_->CaseInsensitive());
    try {
        expression->Compile(EditMask());
    } catch (const EcxRegExprError&) {
        return nullptr;
    }
    for (char32_t ch : text)
        if (!expression->Next(ch)) return nullptr;
    return expression;
}

bool TcxMaskEditRegExprExMode::Accepts(const std::u32string& text) { return ReadingOf(text) != nullptr; }

// Collects what the mask would add behind the text until there is a choice or a match: for two
// digits, '-' and a digit, "12" gives "-".
std::u32string TcxMaskEditRegExprExMode::ForcedAfter(const std::u32string& text)
{
    const auto expression = ReadingOf(text);
    if (!expression) return {};
    // A mask's own cycle of forced characters never ends in a match; the
    // bound keeps such a mask from hanging the editor.
    std::u32string forced;
    const auto* automat = expression->Automat();
    for (char32_t next = 0; forced.size() < 1024 && !automat->IsFinal() && automat->GetAllNextStates().Equ(next);) {
        forced += next;
        if (!expression->Next(next)) break;
    }
    return forced;
}

void TcxMaskEditRegExprExMode::CursorCorrection()
{
    const bool correct = (head_.empty() && tail_.empty() && !Text().empty()) || mouseAction_;
    if (!correct) return;
    // Only a caret the mouse or a program's selection placed moves off
    // forced characters; a text merely given or shown anew leaves the caret
    // where the keys put it, so the next key acts as it would have.
    const bool placed = std::exchange(mousePlaced_, false);
    UpdateOff off(*regExpr_);
    TcxMaskEditRegExprMode::CursorCorrection();
    if (!placed) return;
    const auto forced = ForcedPositions(head_ + tail_);
    // A caret placed before the '-' of "1-2" moves behind it, from 1 to 2, and the editor's caret
    // follows with no selection.
    int caret = Length(head_);
    while (caret < Length(forced) && forced[caret]) ++caret;
    if (caret != Length(head_)) {
        MoveCaretTo(caret);
        DirectSetSelStart(caret);
        DirectSetSelLength(0);
    }
}

void TcxMaskEditRegExprExMode::LMouseDown()
{
    TcxMaskEditRegExprMode::LMouseDown();
    mousePlaced_ = true;
    // The text is kept with the placement so that SetText can tell a new text from the same one
    // given again.
    placedIn_ = TextChars();
}

// A program's text that replaces the one the caret was placed in puts the
// caret at its start anew: the placement no longer stands, and the next key
// acts from where the text put the caret.
void TcxMaskEditRegExprExMode::SetText(const std::string& text)
{
    TcxMaskEditRegExprMode::SetText(text);
    if (mousePlaced_ && Utf8Characters(text) != placedIn_) {
        mousePlaced_ = false;
        placedIn_.clear();
    }
}

// An arrow stepping over forced characters with Shift held extends the
// selection over all of them, as the user's own key does.
void TcxMaskEditRegExprExMode::SendKeys(WORD key, int count)
{
    const bool arrow = key == VK_LEFT || key == VK_RIGHT;
    hostlib::TShiftState shift;
    if (arrow && Edit()->ModeShiftFlag()) shift = {hostlib::ssShift};
    for (int i = 0; i < count; ++i) {
        if (key == VK_BACK) {
            Edit()->SendMyKeyPress('\b');
        } else {
            Edit()->SendMyKeyDown(key, shift);
        }
    }
}

void TcxMaskEditRegExprExMode::RefeedTail()
{
    // The tail already contains its forced characters, so it is tried with the insertion off.
    UpdateOff off(*regExpr_);
    if (!NextTail()) ClearTail();
}

// A tail that still fits after a typed character is typed on, with the
// characters it forces in turn, as if the user had typed it there.
void TcxMaskEditRegExprExMode::RefeedTypedTail()
{
    RefeedTail();
    if (tail_.empty()) return;
    // Forced characters are appended behind the whole text while the caret stays. With a mask of
    // two digits, '-' and a digit, typing 1 before "2" shows "12-" with the caret after the 1.
    const std::u32string forced = ForcedAfter(head_ + tail_);
    if (forced.empty()) return;
    const int caret = SelStart();
    Edit()->ModeSetDisplayText(Utf8FromCharacters(TextChars() + forced));
    DirectSetSelStart(caret);
    DirectSetSelLength(0);
    tail_ += forced;
}

// The forced start is no part of what a typed character replaces or pushes
// on: the character goes after it, and the text after it stays. A character
// the expression refuses there leaves the selection as it was.
void TcxMaskEditRegExprExMode::KeepStartInFront(char32_t ch)
{
    const int startLength = Length(start_);
    if (startLength == 0 || SelStart() >= startLength) return;
    const std::u32string text = TextChars();
    if (!BeginsWithStart(text, start_.size())) return;
    std::u32string probe = start_;
    probe += ch;
    if (!Accepts(probe)) return;
    // The selection keeps its right end but begins after the start: with a start of 3 characters,
    // a selection from 0 to 5 becomes 3 to 5.
    const int end = std::max(SelStart() + SelLength(), startLength);
    UpdateOff off(*regExpr_);
    MoveCaretTo(startLength);
    DirectSetSelStart(startLength);
    DirectSetSelLength(end - startLength);
}

// Sends each character to the editor itself, the forced ones included, and so returns false
// throughout. The selection is taken out with the insertion off, and the typed character then goes
// in with it on.
bool TcxMaskEditRegExprExMode::PressSymbol(char32_t& ch)
{
    CursorCorrection();
    KeepStartInFront(ch);
    {
        UpdateOff off(*regExpr_);
        DeleteSelection();
    }
    std::u32string typed;
    // With nothing before the caret the forced start has to be typed as well: for a mask opening
    // with '(', the key 5 in an empty editor sends "(" and then "5".
    if (head_.empty() && !start_.empty()) {
        ResetWithStart();
        typed = update_;
    }
    Clear();
    char32_t accepted = ch;
    if (!regExpr_->IsCompiled() || !regExpr_->Next(accepted)) {
        UpdateOff off(*regExpr_);
        // The forced start was put into the expression but not into head_, so a refused key has to
        // bring the expression back to its beginning.
        if (!typed.empty()) ResetState();
        RestoreSelection();
        BeepOnError();
        return false;
    }
    typed += accepted;
    typed += update_;
    head_ += typed;
    select_.clear();
    for (const char32_t key : typed) SendChar(key);
    RefeedTypedTail();
    return false;
}

bool TcxMaskEditRegExprExMode::PressBackSpace()
{
    CursorCorrection();
    if (SelLength() > 0) {
        UpdateOff off(*regExpr_);
        return DeleteSelectedRange(VK_BACK);
    }
    // The forced start cannot be erased, neither whole nor in part.
    if (head_.empty() || StartOnlyBeforeCaret()) {
        BeepOnError();
        return false;
    }
    Clear();
    regExpr_->Prev();
    // Prev also takes back the forced characters behind the typed one, and the count covers both:
    // in "12-" the '-' goes along with the 2, which makes two backspaces and leaves "1".
    const int count = std::min(deleteNumber_ + 1, Length(head_));
    head_.resize(head_.size() - count);
    SendKeys(VK_BACK, count);
    RefeedTail();
    return false;
}

// Compares the first count characters, ignoring ASCII case where the expression does. A count
// beyond the start's length fails, so a head_ that runs past the start is not taken for part of
// it.
bool TcxMaskEditRegExprExMode::BeginsWithStart(const std::u32string& text, std::size_t count) const
{
    if (count > start_.size() || text.size() < count) return false;
    const bool caseInsensitive = regExpr_->CaseInsensitive();
    return std::equal(start_.begin(), start_.begin() + count, text.begin(), [caseInsensitive](char32_t a, char32_t b) {
        return FoldedWhere(caseInsensitive, a) == FoldedWhere(caseInsensitive, b);
    });
}

bool TcxMaskEditRegExprExMode::StartOnlyBeforeCaret() const
{
    return !head_.empty() && BeginsWithStart(head_, head_.size());
}

// Returns the position behind the character at position and the forced ones that follow it: in
// "1-2", position 0 gives 2.
int TcxMaskEditRegExprExMode::ForcedRunAfter(int position)
{
    const auto forced = ForcedPositions(head_ + tail_);
    int end = position + 1;
    while (end < Length(forced) && forced[end]) ++end;
    return end;
}

bool TcxMaskEditRegExprExMode::PressDelete()
{
    CursorCorrection();
    if (SelLength() > 0) {
        UpdateOff off(*regExpr_);
        return DeleteSelectedRange(VK_DELETE);
    }
    if (tail_.empty()) return false;
    if (head_.empty() && !start_.empty()) {
        BeepOnError();
        return false;
    }
    const int caret = Length(head_);
    // The character goes together with the forced ones behind it: in "12-3" with the caret at 1,
    // "2-" is deleted. The digit 3 stays only if it still fits after the 1.
    const int count = std::min(ForcedRunAfter(caret) - caret, Length(tail_));
    tail_.erase(0, count);
    SendKeys(VK_DELETE, count);
    RefeedTail();
    return false;
}

bool TcxMaskEditRegExprExMode::PressLeft()
{
    CursorCorrection();
    UpdateOff off(*regExpr_);
    if (SelLength() > 0 && !Edit()->ModeShiftFlag()) return TcxMaskEditRegExprMode::PressLeft();
    // Shift moves the caret end, wherever the mode last left Head.
    MoveCaretTo(CursorPos());
    const auto forced = ForcedPositions(head_ + tail_);
    const int caret = Length(head_);
    // Steps back over forced characters to one the user chose: in "12-3" the caret goes from 3
    // past the '-' to 1.
    int target = caret - 1;
    while (target > 0 && forced[target]) --target;
    // If everything up to the target is forced, the caret would enter the mask's start, so the key
    // is swallowed.
    if (target < 0 || (forced.empty() ? false : std::all_of(forced.begin(), forced.begin() + target + 1,
                                                             [](bool f) { return f; }))) {
        return false;
    }
    MoveCaretTo(target);
    // One key fewer than the distance, because the returned true lets the user's own key make the
    // last step.
    SendKeys(VK_LEFT, caret - target - 1);
    return true;
}

bool TcxMaskEditRegExprExMode::PressRight()
{
    CursorCorrection();
    UpdateOff off(*regExpr_);
    if (SelLength() > 0 && !Edit()->ModeShiftFlag()) return TcxMaskEditRegExprMode::PressRight();
    // Shift moves the caret end, wherever the mode last left Head.
    MoveCaretTo(CursorPos());
    const int caret = Length(head_);
    if (tail_.empty()) return true;
    // Passes the next character and the forced ones behind it: in "12-3" the caret goes from 1 to
    // 3, with one key sent and one left to the inner edit.
    const int target = std::min(ForcedRunAfter(caret), caret + Length(tail_));
    MoveCaretTo(target);
    SendKeys(VK_RIGHT, target - caret - 1);
    return true;
}

bool TcxMaskEditRegExprExMode::PressHome()
{
    Clear();
    UpdateOff off(*regExpr_);
    return TcxMaskEditRegExprMode::PressHome();
}

bool TcxMaskEditRegExprExMode::PressEnd()
{
    Clear();
    // The end is reached by feeding tail_, which already holds its forced characters, so the
    // insertion must be off.
    UpdateOff off(*regExpr_);
    return TcxMaskEditRegExprMode::PressEnd();
}

void TcxMaskEditRegExprExMode::SynchronizeEditValue()
{
    // The base call may free the editor and this mode with it; the token lets the guard leave the
    // expression alone in that case.
    UpdateOff off(*regExpr_, HasEdit() ? Edit()->ModeAliveToken() : nullptr);
    TcxMaskEditRegExprMode::SynchronizeEditValue();
}

void TcxMaskEditRegExprExMode::AfterPasteFromClipboard()
{
    // A negative value means no caret is waiting; it is set back to -1 so that each stored
    // position is used once.
    if (newCursorPos_ < 0 || !Edit()) return;
    DirectSetSelStart(newCursorPos_);
    newCursorPos_ = -1;
}
