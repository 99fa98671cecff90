/*
 * Implements a calculator keypad and the number editor that drops it down. Mouse and keyboard
 * input is first turned into a button kind, then ButtonClick runs that button's action, which
 * reads and writes the number as text through GetEditorValue and SetEditorValue. In the drop-down
 * version that text is the editor's own, so editor and keypad cannot disagree. The editor's
 * properties parse and format the number, and the editor passes their precision and beep setting
 * on to the keypad. Handlers called on the way may free the editor, so code that goes on after
 * such a call checks an alive token first.
 */
#include "components/editor-catalogue/cxCalc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "components/data/cxVariants.h"
#include "components/editors/cxEditConsts.h"
#include "components/foundation/cxGeometry.h"
#include "components/foundation/cxStandardLookAndFeelPainters.h"
#include "platform/hostlib/core/exceptions.h"
#include "platform/hostlib/core/format.h"
#include "platform/hostlib/visual/clipboard.h"
#include "platform/system/muldiv.h"
#include "platform/windows/winuser.h"

using namespace hostlib;

namespace {

// Constant part of a button; CreateLayout copies it into the live button and adds the rectangle
// and the state flags.
struct ButtonLook {
    const char* caption;
    TColor color;
};

// Captions and text colours in kind order; the decimal caption is the
// locale's separator, filled in by CreateLayout.
constexpr ButtonLook kLooks[kCalcButtonCount] = {
    {"Back", clMaroon}, {"CE", clMaroon}, {"C", clMaroon},
    {"MC", clRed}, {"MR", clRed}, {"MS", clRed}, {"M+", clRed},
    {"0", clBlue}, {"1", clBlue}, {"2", clBlue}, {"3", clBlue}, {"4", clBlue},
    {"5", clBlue}, {"6", clBlue}, {"7", clBlue}, {"8", clBlue}, {"9", clBlue},
    {"+/-", clBlue}, {".", clBlue},
    {"/", clRed}, {"*", clRed}, {"-", clRed}, {"+", clRed},
    {"sqrt", clNavy}, {"%", clNavy}, {"1/x", clNavy}, {"=", clRed},
};

// The keypad rows 1 to 4, columns 0 to 4.
constexpr TcxCalcButtonKind kKeypad[4][5] = {
    {cbNum7, cbNum8, cbNum9, cbDiv, cbSqrt},
    {cbNum4, cbNum5, cbNum6, cbMul, cbPercent},
    {cbNum1, cbNum2, cbNum3, cbSub, cbRev},
    {cbNum0, cbSign, cbDecimal, cbAdd, cbEqual},
};

constexpr int kCalcTextFlags = 612;  // centred, one line, prefixes shown

// Relies on the division, multiplication, subtraction and addition kinds being neighbours in the
// enum. A kind placed between them would be taken for an operator too.
bool IsTwoOperand(TcxCalcButtonKind kind) { return kind >= cbDiv && kind <= cbAdd; }

// The search resumes at the place of the last removal, so neighbouring matches are caught as well:
// "1,234,567" without "," becomes "1234567".
void RemoveAll(std::string& text, const std::string& part)
{
    // An empty part is found at every position and erasing it removes nothing, so the loop below
    // would not end.
    if (part.empty()) return;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) text.erase(at, part.size());
}

}  // namespace

TClass TcxCustomCalculator::StaticClass()
{
    return DefineClass<TcxCustomCalculator, TcxControl>("TcxCustomCalculator", [](ClassBuilder<TcxCustomCalculator>& b) {
        // The default repeats what Construct sets; if the two differed, a stored form would lose
        // or gain the setting.
        b.Property("TabStop", &TcxCustomCalculator::TabStop, &TcxCustomCalculator::SetTabStop).Default(true);
    });
}

void TcxCustomCalculator::Construct(TComponent* owner)
{
    TcxControl::Construct(owner);
    controlStyle_.Include(csCaptureMouse);
    controlStyle_.Include(csOpaque);
    // The keypad needs these keys itself: Enter means equals, Escape clears, and the drop-down
    // version hands Tab to its editor.
    SetKeys(TcxKeys{kAll, kArrows, kChars, kTab});
    SetColor(clBtnFace);
    SetParentColor(false);
    SetTabStop(true);
    // No window exists yet, so this size does not go through CalcSize; CreateLayout then places
    // the buttons with the initial metrics.
    SetBounds(Left(), Top(), calcWidth_, calcHeight_);
    CreateLayout();
}

// ---- settings ----------------------------------------------------------------------------------

void TcxCustomCalculator::SetEnabled(bool value)
{
    TcxControl::SetEnabled(value);
    Invalidate();
}

void TcxCustomCalculator::SetAutoFontSize(bool value)
{
    if (value == autoFontSize_) return;
    autoFontSize_ = value;
    // The font has not changed, but its change event is raised by hand so that whatever depends on
    // the font is worked out again in the new mode.
    Font()->OnChange(Font());
}

void TcxCustomCalculator::SetCalcBorderStyle(TFormBorderStyle value)
{
    if (value == borderStyle_) return;
    borderStyle_ = value;
    // The border is a window style that CreateParams chooses, so an existing window has to be made
    // again. Without a window the new value is picked up at creation.
    if (HandleAllocated()) RecreateWnd();
}

void TcxCustomCalculator::SetShowFocusRect(bool value)
{
    if (value == showFocusRect_) return;
    showFocusRect_ = value;
    Invalidate();
}

void TcxCustomCalculator::CreateParams(TCreateParams& params)
{
    TcxControl::CreateParams(params);
    params.Style |= WS_CLIPCHILDREN | WS_TABSTOP;
    // With double clicks enabled, Windows would send a double-click message in place of every
    // second button press in quick succession. Without the style each fast click on a digit
    // arrives as an ordinary press.
    params.WindowClass.style &= ~CS_DBLCLKS;
    params.Style &= ~WS_BORDER;
    params.ExStyle &= ~WS_EX_CLIENTEDGE;
    if (!isPopup_ && borderStyle_ == bsSingle) params.ExStyle |= WS_EX_CLIENTEDGE;
}

TcxCustomLookAndFeelPainterClass TcxCustomCalculator::GetPainter() { return TcxStandardLookAndFeelPainter::Class(); }

void TcxCustomCalculator::HidePopup() { OnHidePopup(this); }

void TcxCustomCalculator::FontChanged()
{
    // A font set outside loading counts as the control's own, so it stops following the parent.
    // While a form loads, the stored setting must not be overwritten.
    if (!IsLoading()) SetParentFont(false);
    TcxControl::FontChanged();
}

void TcxCustomCalculator::FocusChanged()
{
    // The focus-change handlers may free the calculator.
    const auto alive = AliveToken();
    TcxControl::FocusChanged();
    // The equals button is drawn as the default button while the keypad has focus, so it has to be
    // repainted on each focus change.
    if (*alive) InvalidateButton(cbEqual);
}

// ---- the number --------------------------------------------------------------------------------

char TcxCustomCalculator::DecimalSeparator() const { return FormatSettings().DecimalSeparator; }

// The shown text is the number; there is no separate numeric copy. In the error state the text is
// a message that would not parse, so 0 is returned without looking at it. Blank text also counts
// as 0, thousand separators are dropped, and anything else that is not a number raises
// EConvertError.
long double TcxCustomCalculator::GetDisplay()
{
    if (status_ == csError) return 0;
    std::string text = Trim(GetEditorValue());
    if (text.empty()) text = "0";
    RemoveAll(text, std::string(1, FormatSettings().ThousandSeparator));
    long double value = 0;
    if (!TryStrToFloat(text, value)) throw EConvertError(Format(messages::SInvalidFloat, text));
    return value;
}

void TcxCustomCalculator::SetText(const std::string& text)
{
    // Equal text is skipped, so OnDisplayTextChanged is raised for real changes and not for
    // repeated ones.
    if (text == GetEditorValue()) return;
    SetEditorValue(text);
    OnDisplayTextChanged(this);
}

// Rounds to the set number of significant digits, at least two. With a precision of 15, one third
// is shown as 0.333333333333333, and that rounded text is what later steps read back.
void TcxCustomCalculator::SetDisplay(long double value)
{
    SetText(FloatToStrF(value, ffGeneral, std::max(2, precision_), 0));
}

// Also the way out of the error state. Memory is kept, while ResetOperands does the reverse: it
// forgets the memory but leaves the shown text alone.
void TcxCustomCalculator::Clear()
{
    status_ = csFirst;
    startNew_ = false;
    SetDisplay(0);
    pendingOperator_ = cbEqual;
}

// firstOperand_ keeps its old value, which does no harm because it is read solely while a
// two-operand operator is pending.
void TcxCustomCalculator::ResetOperands()
{
    pendingOperator_ = cbEqual;
    status_ = csFirst;
    startNew_ = false;
    memory_ = 0;
}

// In csFirst the display still shows a finished value. The first key of a new number replaces it
// with "0" and moves to csValid, meaning that an operand is being entered.
void TcxCustomCalculator::CheckFirst()
{
    if (status_ != csFirst) return;
    status_ = csValid;
    SetText("0");
}

// startNew_ marks a value that was computed or recalled: an operator may use it as an operand, yet
// the next digit replaces it. Call this before CheckFirst, which acts on the csFirst set here.
void TcxCustomCalculator::StartNewNumber()
{
    if (!startNew_) return;
    startNew_ = false;
    status_ = csFirst;
}

void TcxCustomCalculator::Refuse()
{
    if (beepOnError_) MessageBeep(0);
}

// When the message is already on display SetText does nothing, so a repeated error is heard but
// raises no second change event.
void TcxCustomCalculator::Error()
{
    status_ = csError;
    SetText(cxGetResourceString(cxSCalcError));
    Refuse();
}

// ---- button actions ----------------------------------------------------------------------------

void TcxCustomCalculator::ButtonClick(TcxCalcButtonKind kind)
{
    // Raised before anything else, for cbNone as well and also in the error state, so a handler
    // sees the press before the display changes.
    if (OnCalcButtonClick) OnCalcButtonClick(this, kind);
    if (kind == cbNone) return;
    // After an error the two clearing buttons alone are let through; every other button repeats
    // the error.
    if (status_ == csError && kind != cbCancel && kind != cbClear) {
        Error();
        return;
    }
    // Needs the ten digit kinds to be consecutive and in order, as DigitClick computes the
    // character from the distance to cbNum0.
    if (kind >= cbNum0 && kind <= cbNum9) return DigitClick(kind);
    switch (kind) {
    case cbDecimal: return DecimalClick();
    case cbBack: return BackClick();
    // Leaves the entry status alone, so a number being typed can be continued after its sign has
    // changed.
    case cbSign: return SetDisplay(-GetDisplay());
    case cbSqrt:
    case cbRev: return UnaryClick(kind);
    case cbCancel:
    case cbClear: return Clear();
    case cbMC:
    case cbMR:
    case cbMS:
    case cbMP: return MemoryClick(kind);
    // What remains are the four two-operand operators, percent and equals.
    default: return OperatorClick(kind);
    }
}

void TcxCustomCalculator::DigitClick(TcxCalcButtonKind kind)
{
    StartNewNumber();
    CheckFirst();
    std::string text = GetEditorValue();
    // A lone zero is a placeholder, so typing 5 gives "5" and not "05".
    if (text == "0") text.clear();
    const std::size_t minus = text.find('-');
    // The limit is counted in characters, so a decimal separator uses up one place. A minus adds
    // its position plus one: with precision 15, "-12" may grow to 16 characters, and "1E-5", whose
    // minus is at index 2, to 18.
    const std::size_t allowed = static_cast<std::size_t>(std::max(2, precision_)) + (minus == std::string::npos ? 0 : minus + 1);
    if (text.size() >= allowed) {
        Refuse();
        return;
    }
    SetText(text + static_cast<char>('0' + (kind - cbNum0)));
}

// CheckFirst has put "0" on the display if a new number starts here, so the result reads "0"
// followed by the separator. A second separator is ignored without a beep.
void TcxCustomCalculator::DecimalClick()
{
    StartNewNumber();
    CheckFirst();
    const std::string text = GetEditorValue();
    if (text.find(DecimalSeparator()) == std::string::npos) SetText(text + DecimalSeparator());
}

// Removes the last character of a number being typed: "12" becomes "1", while "7" and "-7" become
// "0" so that no bare minus is left. A finished result is not shortened, because CheckFirst has
// already turned it into "0".
void TcxCustomCalculator::BackClick()
{
    StartNewNumber();
    CheckFirst();
    std::string text = GetEditorValue();
    if (text.size() <= 1 || (text.size() == 2 && text[0] == '-')) text = "0";
    else text.pop_back();
    SetText(text);
}

void TcxCustomCalculator::UnaryClick(TcxCalcButtonKind kind)
{
    // With an operator pending, the result has to count as its second operand. For 9 + 16 sqrt =
    // the status becomes csValid, the display shows 4, and equals then adds it to 9, giving 13.
    // With nothing pending it is simply a finished value.
    status_ = IsTwoOperand(pendingOperator_) ? csValid : csFirst;
    const long double x = GetDisplay();
    startNew_ = true;
    if (kind == cbSqrt) {
        // Negative input has no real root, and zero has no reciprocal; both end in the error state
        // instead of showing a non-number.
        if (x < 0) return Error();
        SetDisplay(std::sqrt(x));
    } else {
        if (x == 0) return Error();
        SetDisplay(1 / x);
    }
}

// Applies the operator that was pending, then makes the new one pending, so evaluation runs
// strictly from left to right. For 2 + 3 * 4 = the press of * shows 5, and = shows 20.
void TcxCustomCalculator::OperatorClick(TcxCalcButtonKind kind)
{
    // If no number was entered since the last operator, nothing is computed and the operator is
    // just exchanged: 5 + - 3 = gives 2.
    if (status_ == csValid) {
        status_ = csFirst;
        startNew_ = false;
        long double r = GetDisplay();
        // Percent changes the second operand before the pending operator is applied. After * or /
        // it is a plain hundredth, so 200 * 10 % gives 20. After + or - it is a share of the first
        // operand, so 200 + 10 % adds 20 and gives 220.
        if (kind == cbPercent && (pendingOperator_ == cbDiv || pendingOperator_ == cbMul)) r = r / 100;
        else if (kind == cbPercent && IsTwoOperand(pendingOperator_)) r = firstOperand_ * r / 100;
        switch (pendingOperator_) {
        case cbDiv:
            if (r == 0) Error();
            else SetDisplay(firstOperand_ / r);
            break;
        case cbMul: SetDisplay(firstOperand_ * r); break;
        case cbSub: SetDisplay(firstOperand_ - r); break;
        case cbAdd: SetDisplay(firstOperand_ + r); break;
        default: break;
        }
    }
    // After equals or percent no two-operand operator is pending, so pressing equals again leaves
    // the value as it is.
    pendingOperator_ = kind;
    // Read back from the display, so a chain goes on with the rounded value the user sees. After a
    // division by zero GetDisplay answers 0, so the error message is not parsed.
    firstOperand_ = GetDisplay();
    if (kind == cbPercent || kind == cbEqual) OnCalcResult(this);
}

void TcxCustomCalculator::MemoryClick(TcxCalcButtonKind kind)
{
    switch (kind) {
    case cbMP:
        status_ = csFirst;
        memory_ += GetDisplay();
        break;
    case cbMS:
        status_ = csFirst;
        memory_ = GetDisplay();
        break;
    case cbMR:
        // CheckFirst moves on to csValid, which makes the recalled value usable as an operand, and
        // startNew_ lets the next digit replace it. The early return is possible because the
        // memory itself did not change.
        status_ = csFirst;
        CheckFirst();
        SetDisplay(memory_);
        startNew_ = true;
        return;
    default: memory_ = 0; break;
    }
    UpdateMemoryButtons();
    InvalidateMemoryButtons();
}

// Zero serves as the mark for an empty memory, so storing 0 disables the clear and recall buttons
// just as clearing does.
void TcxCustomCalculator::UpdateMemoryButtons()
{
    buttons_[cbMC].Disabled = memory_ == 0;
    buttons_[cbMR].Disabled = memory_ == 0;
}

void TcxCustomCalculator::InvalidateMemoryButtons()
{
    InvalidateButton(cbMC);
    InvalidateButton(cbMR);
}

void TcxCustomCalculator::InvalidateButton(TcxCalcButtonKind kind)
{
    // cbNone has no button to index, and without a window there is nothing to repaint.
    if (kind == cbNone || !HandleAllocated()) return;
    ::InvalidateRect(Handle(), &buttons_[kind].BtnRect, FALSE);
}

// ---- clipboard ---------------------------------------------------------------------------------

void TcxCustomCalculator::CopyToClipboard() { Clipboard()->SetAsText(GetEditorValue()); }

// Currency text and surrounding blanks are removed before parsing. An empty clipboard leaves the
// display as it is, while text that is not a number sets it to 0.
void TcxCustomCalculator::PasteFromClipboard()
{
    std::string text = Clipboard()->AsText();
    if (text.empty()) return;
    RemoveAll(text, FormatSettings().CurrencyString);
    long double value = 0;
    if (!TryStrToFloat(Trim(text), value)) {
        SetDisplay(0);
        return;
    }
    SetDisplay(value);
    // The pasted number counts as typed, so a pending operator will use it and further digits are
    // added to it.
    status_ = csValid;
}

// ---- geometry ----------------------------------------------------------------------------------

void TcxCustomCalculator::CalcSize(int width, int height)
{
    // The height is first held to 131/198 of the width, so a tall narrow window does not get
    // buttons too wide for it. The button height then grows from 22, its lower limit, for as long
    // as five rows and six gaps come closer to that height. For 131 a height of 22 gives 128 and
    // 23 gives 133, which is nearer; 24 gives 138, so 23 is taken.
    if (autoFontSize_) {
        height = std::min(height, MulDiv(width, 131, 198));
        auto distance = [height](int b) { return std::abs(5 * b + 6 * MulDiv(b, 3, 22) - height); };
        int b = 22;
        while (distance(b + 1) < distance(b)) ++b;
        btnHeight_ = b;
    } else {
        btnHeight_ = 2 * Canvas()->FontHeight(Font());
    }
    // All measures scale from a button 22 high, which is 28 wide with gaps of 3 and a font size of
    // 8. At a height of 44 they become 56, 6 and 16.
    btnWidth_ = MulDiv(btnHeight_, 28, 22);
    xOffset_ = yOffset_ = MulDiv(btnHeight_, 3, 22);
    largeBtnWidth_ = MulDiv(btnWidth_, 17, 10);
    fontSize_ = MulDiv(btnHeight_, 8, 22);
    calcHeight_ = 5 * btnHeight_ + 6 * yOffset_;
    // Six columns with eight gaps and 4 extra, which has to agree with the positions in
    // CreateLayout: one margin at each edge, a double gap plus 4 after the memory column, and four
    // gaps between the five keypad columns.
    calcWidth_ = 6 * btnWidth_ + 8 * xOffset_ + 4;
    CreateLayout();
}

// Builds every button from scratch, so pressed and disabled flags are lost and the calculation
// starts afresh, memory included. CalcSize calls this on each resize of an existing window.
void TcxCustomCalculator::CreateLayout()
{
    for (int k = 0; k < kCalcButtonCount; ++k) {
        const auto kind = static_cast<TcxCalcButtonKind>(k);
        buttons_[k] = TcxCalcButton{kind, kLooks[k].caption, kLooks[k].color, RECT{}, false, false};
    }
    buttons_[cbDecimal].Caption = std::string(1, DecimalSeparator());
    const int x = xOffset_, y = yOffset_, w = btnWidth_, h = btnHeight_;
    // Top and bottom of a row; the left and right edges are filled in by the caller. With a gap of
    // 3 and a height of 22, row 0 spans 3 to 25 and row 1 spans 28 to 50.
    auto row = [&](int r) { return RECT{0, r * (y + h) + y, 0, (r + 1) * (y + h)}; };
    for (int r = 1; r <= 4; ++r) {
        RECT m = row(r);
        m.left = x;
        m.right = x + w;
        // The four memory kinds must be consecutive, as each row takes the next one.
        buttons_[cbMC + r - 1].BtnRect = m;
        for (int c = 0; c < 5; ++c) {
            RECT k = row(r);
            k.left = x + (w + 2 * x + 4) + c * (x + w);
            k.right = k.left + w;
            buttons_[kKeypad[r - 1][c]].BtnRect = k;
        }
    }
    // The three wide buttons of the top row are laid from right to left, starting at the right
    // edge of the equals button, so the loop above must have placed that one already.
    const int right = buttons_[cbEqual].BtnRect.right;
    const int l = largeBtnWidth_;
    buttons_[cbClear].BtnRect = RECT{right - l, y, right, y + h};
    buttons_[cbCancel].BtnRect = RECT{right - 2 * l - y, y, right - l - y, y + h};
    buttons_[cbBack].BtnRect = RECT{right - 3 * l - 2 * y, y, right - 2 * l - 2 * y, y + h};
    ResetOperands();
    // Has to follow ResetOperands, since the disabled flags are derived from the memory it clears.
    UpdateMemoryButtons();
}

void TcxCustomCalculator::Resize()
{
    // Sizes set before the window exists keep the constructor's layout;
    // the window's first size message fits the keypad.
    if (!HandleAllocated()) return TcxControl::Resize();
    CalcSize(ClientWidth(), ClientHeight());
    // Draws the window in to the size the whole keypad takes. Each side is set only if it differs,
    // so a window that already fits is not resized again.
    if (ClientWidth() != calcWidth_) SetClientWidth(calcWidth_);
    if (ClientHeight() != calcHeight_) SetClientHeight(calcHeight_);
    TcxControl::Resize();
}

// PtInRect leaves out the right and bottom edges, and a point in a gap between buttons belongs to
// none of them.
TcxCalcButtonKind TcxCustomCalculator::GetButtonKindAt(int x, int y) const
{
    const POINT p{x, y};
    for (const TcxCalcButton& b : buttons_)
        if (PtInRect(&b.BtnRect, p)) return b.Kind;
    return cbNone;
}

// ---- keyboard ----------------------------------------------------------------------------------

TcxCalcButtonKind TcxCustomCalculator::GetButtonKindChar(char ch) const
{
    if (ch >= '0' && ch <= '9') return static_cast<TcxCalcButtonKind>(cbNum0 + (ch - '0'));
    // Tested before the fixed characters, so the locale's separator wins if it should coincide
    // with one of them.
    if (ch == DecimalSeparator()) return cbDecimal;
    switch (ch) {
    case 8: return cbBack;
    case '+': return cbAdd;
    case '-': return cbSub;
    case '*': return cbMul;
    case '/': return cbDiv;
    case '%': return cbPercent;
    case '=': return cbEqual;
    case '@': return cbSqrt;
    default: return cbNone;
    }
}

// Covers keys that have no character of their own and the letter commands. Ctrl+C gives cbNone
// because it reaches KeyPress as character 3 and copies; without Ctrl the letter clears.
TcxCalcButtonKind TcxCustomCalculator::GetButtonKindKey(WORD key, TShiftState shift) const
{
    const bool ctrl = shift.Contains(ssCtrl);
    switch (key) {
    case VK_RETURN: return cbEqual;
    case VK_ESCAPE: return cbClear;
    case VK_DELETE: return cbCancel;
    case VK_F9: return cbSign;
    case 'C': return ctrl ? cbNone : cbClear;
    case 'R': return ctrl ? cbMR : cbRev;
    case 'L': return ctrl ? cbMC : cbNone;
    case 'M': return ctrl ? cbMS : cbNone;
    case 'P': return ctrl ? cbMP : cbNone;
    default: return cbNone;
    }
}

// One key button is down at a time. Keyboard repeat of the same button is ignored here, and
// another key first releases the previous one. DoButtonUp resets keyButton_, so the new kind must
// be stored after that call.
void TcxCustomCalculator::PressKeyButton(TcxCalcButtonKind kind)
{
    if (kind == cbNone || kind == keyButton_) return;
    if (keyButton_ != cbNone) DoButtonUp(keyButton_);
    keyButton_ = kind;
    DoButtonDown(kind);
}

void TcxCustomCalculator::KeyDown(WORD& key, TShiftState shift)
{
    TcxControl::KeyDown(key, shift);
    // Digits and operator characters give cbNone at this point and are handled when KeyPress
    // follows.
    PressKeyButton(GetButtonKindKey(key, shift));
}

void TcxCustomCalculator::KeyPress(char& key)
{
    TcxControl::KeyPress(key);
    // 22 and 3 are the characters that Ctrl+V and Ctrl+C produce.
    if (key == 22) PasteFromClipboard();
    else if (key == 3) CopyToClipboard();
    PressKeyButton(GetButtonKindChar(key));
    // Backspace repeats with the keyboard; other keys act once a press.
    if (keyButton_ == cbBack) ButtonClick(cbBack);
}

void TcxCustomCalculator::KeyUp(WORD& key, TShiftState shift)
{
    TcxControl::KeyUp(key, shift);
    if (keyButton_ != cbNone) DoButtonUp(keyButton_);
}

void TcxCustomCalculator::DoButtonDown(TcxCalcButtonKind kind)
{
    if (kind == cbNone) return;
    buttons_[kind].Down = true;
    InvalidateButton(kind);
    // Paints the pressed look at once, before the action runs.
    Update();
    // Backspace is left out because KeyPress performs it on every repeat; doing it here too would
    // delete two characters on the first press.
    if (kind != cbBack) ButtonClick(kind);
}

void TcxCustomCalculator::DoButtonUp(TcxCalcButtonKind kind)
{
    if (kind != cbNone) buttons_[kind].Down = false;
    InvalidateButton(kind);
    keyButton_ = cbNone;
    Update();
}

// ---- mouse -------------------------------------------------------------------------------------

void TcxCustomCalculator::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    TcxControl::MouseDown(button, shift, x, y);
    if (!IsDesigning() && !isPopup_ && (CanFocus() || !GetParentForm(this))) SetFocus();
    const TcxCalcButtonKind kind = GetButtonKindAt(x, y);
    // A disabled button neither sinks nor clicks, so memory clear and recall do nothing while the
    // memory is 0.
    if (button != mbLeft || kind == cbNone || buttons_[kind].Disabled) return;
    // With the mouse captured, moves and the release still arrive when the pointer leaves the
    // window, which tracking depends on.
    SetMouseCapture(true);
    tracking_ = true;
    mouseButton_ = kind;
    TrackButton(x, y);
}

// The button held by the mouse rises while the pointer is outside it and sinks again on return.
// MouseUp looks at that flag, so letting go outside the button cancels the click.
void TcxCustomCalculator::TrackButton(int x, int y)
{
    if (mouseButton_ == cbNone) return;
    const POINT p{x, y};
    const bool down = PtInRect(&buttons_[mouseButton_].BtnRect, p) != FALSE;
    if (down == buttons_[mouseButton_].Down) return;
    buttons_[mouseButton_].Down = down;
    InvalidateButton(mouseButton_);
}

void TcxCustomCalculator::SetHotButton(TcxCalcButtonKind kind)
{
    if (kind == hotButton_) return;
    // Just the button losing the highlight and the one gaining it are repainted; a disabled one
    // looks the same either way.
    if (hotButton_ != cbNone && !buttons_[hotButton_].Disabled) InvalidateButton(hotButton_);
    hotButton_ = kind;
    if (kind != cbNone && !buttons_[kind].Disabled) InvalidateButton(kind);
}

void TcxCustomCalculator::MouseMove(TShiftState shift, int x, int y)
{
    TcxControl::MouseMove(shift, x, y);
    if (tracking_) TrackButton(x, y);
    else if (GetPainter()->IsButtonHotTrack() && Enabled() && DragAndDropState() == ddsNone)
        SetHotButton(GetButtonKindAt(x, y));
}

void TcxCustomCalculator::StopTracking()
{
    // Cleared before the capture is released, so messages caused by the release find tracking
    // already over.
    tracking_ = false;
    SetMouseCapture(false);
    if (mouseButton_ != cbNone) {
        buttons_[mouseButton_].Down = false;
        InvalidateButton(mouseButton_);
    }
}

void TcxCustomCalculator::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    TcxControl::MouseUp(button, shift, x, y);
    const TcxCalcButtonKind kind = mouseButton_;
    mouseButton_ = cbNone;
    // The button rose because the pointer left it, or none was pressed: tracking ends without a
    // click.
    if (kind == cbNone || !buttons_[kind].Down) {
        if (tracking_) StopTracking();
        return;
    }
    // StopTracking needs the kind to raise the button, so it is put back for that call. It is
    // cleared again before ButtonClick, whose handlers may free the calculator; nothing is touched
    // after that.
    mouseButton_ = kind;
    StopTracking();
    mouseButton_ = cbNone;
    if (button == mbLeft) ButtonClick(kind);
}

void TcxCustomCalculator::MouseLeave(TControl* control)
{
    TcxControl::MouseLeave(control);
    if (GetPainter()->IsButtonHotTrack()) SetHotButton(cbNone);
}

// ---- painting ----------------------------------------------------------------------------------

TcxButtonState TcxCustomCalculator::ButtonState(const TcxCalcButton& b)
{
    // The order sets the precedence: disabled beats pressed, pressed beats hot, and hot beats the
    // default look of the equals button.
    if (b.Disabled || !Enabled()) return cxbsDisabled;
    if (b.Down) return cxbsPressed;
    if (b.Kind == hotButton_ && b.Kind != mouseButton_) return cxbsHot;
    if (b.Kind == cbEqual && Focused()) return cxbsDefault;
    return cxbsNormal;
}

void TcxCustomCalculator::PaintButton(TcxCustomLookAndFeelPainterClass painter, const TcxCalcButton& b)
{
    const TcxButtonState state = ButtonState(b);
    // The painter gets no caption, because the text is drawn below in the button's own colour and
    // moves with the button when it is pressed.
    painter->DrawButton(Canvas(), b.BtnRect, "", state);
    RECT r = b.BtnRect;
    if (state == cxbsPressed) OffsetRect(&r, painter->ButtonTextShift(), painter->ButtonTextShift());
    // Keeps the text from filling its background over the button just drawn; the solid style is
    // restored for the next fill.
    Canvas()->Brush()->SetStyle(bsClear);
    Canvas()->Font()->SetColor(b.Color);
    Canvas()->DrawTexT(b.Caption, r, kCalcTextFlags, state != cxbsDisabled);
    Canvas()->Brush()->SetStyle(bsSolid);
}

void TcxCustomCalculator::Paint()
{
    if (!HandleAllocated()) return;
    Canvas()->SetBrushColor(Color());
    // The control is marked opaque in Construct, so it has to fill the gaps between its buttons
    // itself.
    Canvas()->FillRect(ClientRect());
    Canvas()->Font()->Assign(Font());
    if (autoFontSize_) {
        Canvas()->Font()->SetSize(fontSize_);
        TFontStyles style = Canvas()->Font()->Style();
        // Bold starts at a font size of 10, which a button height of 27 reaches: 27 * 8 / 22
        // rounds to 10, while 26 still gives 9.
        if (fontSize_ >= 10) style.Include(fsBold);
        else style.Exclude(fsBold);
        Canvas()->Font()->SetStyle(style);
    }
    TcxCustomLookAndFeelPainterClass painter = GetPainter();
    for (const TcxCalcButton& b : buttons_)
        if (Canvas()->RectVisible(b.BtnRect)) PaintButton(painter, b);
    if (showFocusRect_ && Focused()) Canvas()->DrawFocusRect(cxRectInflate(buttons_[cbEqual].BtnRect, -3, -3));
}

// ---- the calculator editor's properties ---------------------------------------------------------

TClass TcxCalcEditPropertiesValues::StaticClass()
{
    return DefineClass<TcxCalcEditPropertiesValues, TcxTextEditPropertiesValues>(
        "TcxCalcEditPropertiesValues", [](ClassBuilder<TcxCalcEditPropertiesValues>& b) {
            using V = TcxCalcEditPropertiesValues;
            // The properties' Precision writes the value and sets the flag.
            b.Property("Precision", &V::Precision, &V::SetPrecision).Stored(false);
        });
}

// The flag says whether a precision was set explicitly; the number itself is kept in the editor's
// properties.
void TcxCalcEditPropertiesValues::SetPrecision(bool value)
{
    if (value == precision_) return;
    precision_ = value;
    Changed();
}

void TcxCalcEditPropertiesValues::Assign(TPersistent* source)
{
    cxAssignKind(
        *this, source, [this](TPersistent* s) { TcxTextEditPropertiesValues::Assign(s); },
        [this](const TcxCalcEditPropertiesValues& other) { SetPrecision(other.precision_); });
}

void TcxCalcEditPropertiesValues::RestoreDefaults()
{
    // Both steps run within one update, so listeners are not told of a half-restored set.
    cxWithinUpdate(*this, [this] {
        TcxTextEditPropertiesValues::RestoreDefaults();
        SetPrecision(false);
    });
}

TClass TcxCustomCalcEditProperties::StaticClass()
{
    return DefineClass<TcxCustomCalcEditProperties, TcxCustomPopupEditProperties>("TcxCustomCalcEditProperties");
}

TClass TcxCalcEditProperties::StaticClass()
{
    return DefineClass<TcxCalcEditProperties, TcxCustomCalcEditProperties>(
        "TcxCalcEditProperties", [](ClassBuilder<TcxCalcEditProperties>& b) {
            using P = TcxCalcEditProperties;
            b.Property("BeepOnError", &P::BeepOnError, &P::SetBeepOnError).Default(true);
            b.Property("ButtonGlyph", &P::ButtonGlyph, &P::SetButtonGlyph).Stored(&P::IsButtonGlyphStored);
            b.Property("DisplayFormat", &P::DisplayFormat, &P::SetDisplayFormat).Stored(&P::IsDisplayFormatStored);
            b.Property("ImeMode", &P::ImeMode, &P::SetImeMode).Default(imDontCare);
            b.Property("ImeName", &P::ImeName, &P::SetImeName);
            // Stored solely when set explicitly; otherwise a default taken from the data provider
            // would be frozen into the form.
            b.Property("Precision", &P::Precision, &P::SetPrecision).Stored(&P::IsPrecisionStored);
            b.Property("QuickClose", &P::QuickClose, &P::SetQuickClose).Default(false);
            b.Property("ScientificFormat", &P::ScientificFormat, &P::SetScientificFormat).Default(false);
            b.Property("UseThousandSeparator", &P::UseThousandSeparator, &P::SetUseThousandSeparator).Default(false);
            b.Property("ValidateOnEnter", &P::ValidateOnEnter, &P::SetValidateOnEnter).Default(true);
            b.EventProperty("OnCloseUp", &P::OnCloseUp);
            b.EventProperty("OnInitPopup", &P::OnInitPopup);
            b.EventProperty("OnPopup", &P::OnPopup);
        });
}

void TcxCustomCalcEditProperties::Construct(TPersistent* owner)
{
    TcxCustomPopupEditProperties::Construct(owner);
    SetBeepOnError(true);
    // Written straight to the field, because SetPrecision would also mark the precision as
    // assigned and so shut out the provider's default.
    precision_ = 15;
    SetPopupSizeable(false);
    SetImmediateDropDown(false);
}

void TcxCustomCalcEditProperties::Assign(TPersistent* source)
{
    cxAssignKind(*this, source, [this](TPersistent* s) { TcxCustomPopupEditProperties::Assign(s); },
                 [this](TcxCustomCalcEditProperties& other) {
                     SetBeepOnError(other.BeepOnError());
                     // Clearing the flag first matters when the source has no precision of its
                     // own: this object then falls back to the defaults as well instead of keeping
                     // its old number.
                     AssignedValues()->SetPrecision(false);
                     if (other.IsPrecisionStored()) SetPrecision(other.Precision());
                     SetQuickClose(other.quickClose_);
                     SetScientificFormat(other.scientificFormat_);
                     SetUseThousandSeparator(other.useThousandSeparator_);
                 });
}

TClass TcxCustomCalcEditProperties::GetAssignedValuesClass() { return TcxCalcEditPropertiesValues::StaticClass(); }

// An assigned precision comes first, then the data provider's default, then 15. The answer is
// capped at 15 although the setter stores up to 255, so after setting 20 this returns 15.
int TcxCustomCalcEditProperties::Precision() const
{
    int result = 15;
    if (AssignedValues()->Precision()) result = precision_;
    else if (IcxEditDefaultValuesProvider* provider = IDefaultValuesProvider()) result = provider->DefaultPrecision();
    return std::min(result, 15);
}

void TcxCustomCalcEditProperties::SetPrecision(int value)
{
    value = std::clamp(value, 0, 255);
    // An equal value is still taken when none was assigned before, because the assigned flag has
    // to change.
    if (AssignedValues()->Precision() && value == precision_) return;
    BeginUpdate();
    // Joins the flag and the number into one notification, and ends the update even if something
    // in between throws.
    quelvo::sys::ScopeGuard endUpdate([this] { EndUpdate(); });
    AssignedValues()->SetPrecision(true);
    precision_ = value;
    Changed();
}

void TcxCustomCalcEditProperties::SetQuickClose(bool value)
{
    if (value == quickClose_) return;
    quickClose_ = value;
    Changed();
}

void TcxCustomCalcEditProperties::SetScientificFormat(bool value)
{
    if (value == scientificFormat_) return;
    scientificFormat_ = value;
    Changed();
}

void TcxCustomCalcEditProperties::SetUseThousandSeparator(bool value)
{
    if (value == useThousandSeparator_) return;
    useThousandSeparator_ = value;
    Changed();
}

// Takes its own copy of the text because it strips the thousand separators. Numbers beyond the
// range of a double are refused, as the editor stores doubles; zero is exempt from the lower
// bound. On failure value is 0.
bool TcxCustomCalcEditProperties::StrToFloatEx(std::string text, long double& value)
{
    RemoveAll(text, std::string(1, FormatSettings().ThousandSeparator));
    value = 0;
    long double number = 0;
    if (!TryStrToFloat(text, number)) return false;
    const long double magnitude = std::fabs(number);
    if (number != 0 && (magnitude < 5.0e-324L || magnitude > 1.7e308L)) return false;
    value = number;
    return true;
}

bool TcxCustomCalcEditProperties::IsEditValueValid(Variant& editValue, bool)
{
    // Null and numeric values pass as they are; a string passes if it parses as a number.
    if (VarIsSoftNull(editValue) || VarIsNumericEx(editValue)) return true;
    long double value = 0;
    return VarIsStr(editValue) && TryStrToFloat(VarToStr(editValue), value);
}

bool TcxCustomCalcEditProperties::IsDisplayValueValid(Variant&, bool) { return true; }

// Grouping is dropped in scientific format, even when the option is on.
bool TcxCustomCalcEditProperties::HasDigitGrouping(bool) { return useThousandSeparator_ && !scientificFormat_; }

TcxDataEditValueSource TcxCustomCalcEditProperties::GetEditValueSource(bool editFocused)
{
    // While the editor has focus, or has a display format of its own, the raw value is used. The
    // provider's ready-made text is taken in the remaining case, and then if the provider defines
    // a format.
    if (editFocused || AssignedValues()->DisplayFormat()) return evsValue;
    IcxEditDefaultValuesProvider* provider = IDefaultValuesProvider();
    return provider && provider->IsDisplayFormatDefined(true) ? evsText : evsValue;
}

std::string TcxCustomCalcEditProperties::FormatNumber(long double value) const
{
    const int precision = Precision();
    if (!scientificFormat_) {
        std::string text = FloatToStrF(value, ffGeneral, precision, 0);
        if (useThousandSeparator_) InsertThousandSeparator(text);
        return text;
    }
    std::string text = FloatToStrF(value, ffExponent, precision, 0);
    std::string exponent;
    RemoveExponentialPart(text, exponent);
    const char separator = FormatSettings().DecimalSeparator;
    // Trailing zeros go from the mantissa, but not without a separator, where they would be
    // significant digits: "1.500" becomes "1.5" and "2.000" becomes "2". The exponent was split
    // off beforehand so that its own zeros are untouched.
    if (text.find(separator) != std::string::npos) {
        while (!text.empty() && text.back() == '0') text.pop_back();
        if (!text.empty() && text.back() == separator) text.pop_back();
    }
    return text + exponent;
}

void TcxCustomCalcEditProperties::PrepareDisplayValue(const Variant& editValue, Variant& displayValue,
                                                      bool editFocused)
{
    if (VarIsSoftNull(editValue)) {
        displayValue = Variant(std::string());
        return;
    }
    long double value = 0;
    if (VarIsStr(editValue)) {
        // Text that is not a number is shown unchanged, which lets the keypad's error message
        // appear in the editor.
        if (!TryStrToFloat(Trim(VarToStr(editValue)), value)) {
            displayValue = Variant(VarToStr(editValue));
            return;
        }
    } else {
        value = editValue.AsDouble();
    }
    // The display format applies without focus; a focused editor shows the plain number, which can
    // be edited and parsed again.
    if (editFocused || !AssignedValues()->DisplayFormat())
        displayValue = Variant(FormatNumber(value));
    else
        displayValue = Variant(FormatFloat(DisplayFormat(), static_cast<double>(value)));
}

void TcxCustomCalcEditProperties::ValidateDisplayValue(Variant& displayValue, std::string& errorText, bool& error,
                                                       TcxCustomEdit* edit)
{
    error = false;
    TcxCustomPopupEditProperties::ValidateDisplayValue(displayValue, errorText, error, edit);
}

// ---- the drop-down keypad -----------------------------------------------------------------------

TClass TcxPopupCalculator::StaticClass()
{
    return DefineClass<TcxPopupCalculator, TcxCustomCalculator>("TcxPopupCalculator");
}

void TcxPopupCalculator::Construct(TComponent* owner)
{
    TcxCustomCalculator::Construct(owner);
    // In popup mode the window gets no client edge, and a click on the keypad does not move the
    // focus.
    SetPopup(true);
}

TcxCustomLookAndFeelPainterClass TcxPopupCalculator::GetPainter()
{
    // The painter may be asked for before SetEdit has been called.
    if (!edit_) return TcxCustomCalculator::GetPainter();
    return edit_->Style()->LookAndFeel()->GetAvailablePainter(TdxThemedObjectTypes{totButton});
}

// The drop-down keypad keeps no text of its own. Without an editor the text is empty, which
// GetDisplay reads as 0.
std::string TcxPopupCalculator::GetEditorValue() { return edit_ ? edit_->Text() : std::string(); }

// The editing and change handlers may free the editor, and this with it:
// the silent exception then leaves the calculator's action at once.
void TcxPopupCalculator::SetEditorValue(const std::string& text)
{
    if (!edit_) return;
    const auto alive = AliveToken();
    const bool editing = edit_->DoEditing();
    if (!*alive) Abort();
    // The editor may refuse to be changed, for example through its editing handler; its text then
    // stays as it was.
    if (!editing) return;
    edit_->SetInternalDisplayValue(Variant(text));
    if (!*alive) Abort();
    edit_->SetModifiedAfterEnter(true);
}

// Wraps the entry points that can change the editor's text. An EAbort is swallowed when this
// calculator has been freed, as there is nothing left to go on with; if it is still alive the
// exception belongs to somebody else and is passed on.
void TcxPopupCalculator::Guarded(const std::function<void()>& action)
{
    const auto alive = AliveToken();
    try {
        action();
    } catch (const EAbort&) {
        if (*alive) throw;
    }
}

void TcxPopupCalculator::PasteNumber()
{
    Guarded([this] { PasteFromClipboard(); });
}

void TcxPopupCalculator::Init() { ForgetKeyButton(); }

// With automatic font size off, CalcSize derives the buttons from the font height, so the layout
// must be worked out again after a font change.
void TcxPopupCalculator::FitToFont()
{
    FontChanged();
    Resize();
}

void TcxPopupCalculator::KeyDown(WORD& key, TShiftState shift)
{
    Guarded([&] {
        // Closing and the editor's keys may free it, and this with it.
        const auto alive = AliveToken();
        const bool alt = shift.Contains(ssAlt);
        // Closes the drop-down instead of clearing the number as the plain keypad does. Zeroing
        // the key marks it as used, and returning at once avoids a calculator the close may have
        // freed.
        if (key == VK_ESCAPE) {
            HidePopup();
            key = 0;
            return;
        }
        if (key == VK_INSERT && shift.Contains(ssShift)) PasteFromClipboard();
        else if (key == VK_INSERT && shift.Contains(ssCtrl)) CopyToClipboard();
        else if (key == VK_F4 || ((key == VK_UP || key == VK_DOWN) && alt)) HidePopup();
        else if (key == VK_TAB && edit_) edit_->DoEditKeyDown(key, shift);
        // Skipped if the editor has used up the key or one of the calls above has freed the
        // calculator.
        if (*alive && key != 0) TcxCustomCalculator::KeyDown(key, shift);
    });
}

void TcxPopupCalculator::KeyPress(char& key)
{
    Guarded([&] {
        TcxCustomCalculator::KeyPress(key);
        const bool quickClose = edit_ && edit_->ActiveProperties()->QuickClose();
        // Runs after the base class, so that "=" has put its result into the editor before the
        // drop-down closes. Enter closes it in every case, "=" only with QuickClose.
        if (key == '\r' || (key == '=' && quickClose)) HidePopup();
    });
}

void TcxPopupCalculator::KeyUp(WORD& key, TShiftState shift)
{
    Guarded([&] { TcxCustomCalculator::KeyUp(key, shift); });
}

void TcxPopupCalculator::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    Guarded([&] { TcxCustomCalculator::MouseUp(button, shift, x, y); });
}

// ---- the calculator editor ----------------------------------------------------------------------

TClass TcxCustomCalcEdit::StaticClass()
{
    return DefineClass<TcxCustomCalcEdit, TcxCustomPopupEdit>("TcxCustomCalcEdit");
}

TClass TcxCalcEdit::StaticClass()
{
    return DefineClass<TcxCalcEdit, TcxCustomCalcEdit>("TcxCalcEdit", [](ClassBuilder<TcxCalcEdit>& b) {
        using C = TcxCalcEdit;
        b.Property("BeepOnEnter", &C::BeepOnEnter, &C::SetBeepOnEnter).Default(true);
        PublishStandAloneEdit(b);
        PublishEditValue(b);
        // Not stored: EditValue carries it.
        b.Property("Value", [](const C& c) { return static_cast<double>(const_cast<C&>(c).Value()); },
                   [](C& c, double value) { c.SetValue(value); })
            .Stored(false);
    });
}

TClass TcxCustomCalcEditProperties::GetContainerClass() { return TcxCalcEdit::StaticClass(); }
TClass TcxCustomCalcEdit::GetPropertiesClass() const { return TcxCalcEditProperties::StaticClass(); }

void TcxCustomCalcEdit::Construct(TComponent* owner)
{
    TcxCustomPopupEdit::Construct(owner);
    SetEditValue(Variant(0.0));
    calculator_ = CreateObject<TcxPopupCalculator>(static_cast<TComponent*>(this));
    calculator_->SetEdit(this);
    // The keypad takes its size from the editor's font, which InitializePopupWindow assigns, and
    // not from the window.
    calculator_->SetAutoFontSize(false);
    calculator_->SetVisible(false);
    calculator_->OnHidePopup = TNotifyEvent::Bind(this, &TcxCustomCalcEdit::HideCalculator);
    // Comes last, because the properties may call back into the editor as soon as the popup
    // control is set.
    BindCalculator();
}

void TcxCustomCalcEdit::Destroy()
{
    // Cuts the link while the calculator still exists, and only if the properties still name this
    // editor's own.
    if (Properties() && Properties()->PopupControl() == calculator_) Properties()->SetPopupControl(nullptr);
    TcxCustomPopupEdit::Destroy();
    calculator_ = nullptr;
}

void TcxCustomCalcEdit::BindCalculator()
{
    TcxCustomCalcEditProperties* properties = ActiveProperties();
    // Ends the repeat when PropertiesChanged calls this again for an editor that is already bound.
    if (properties->PopupControl() == calculator_) return;
    // Setting the popup control would otherwise be reported as a change of properties; the guard
    // lifts the lock on every way out.
    properties->LockUpdate(true);
    quelvo::sys::ScopeGuard unlock([properties] { properties->LockUpdate(false); });
    properties->SetPopupControl(calculator_);
}

void TcxCustomCalcEdit::HideCalculator(TObject*) { CloseUp(false); }

// Null, empty and blank values count as 0, but other text that is not a number raises
// EConvertError.
long double TcxCustomCalcEdit::Value()
{
    const Variant value = EditValue();
    if (VarIsNull(value) || VarIsEmpty(value)) return 0;
    if (!VarIsStr(value)) return value.AsDouble();
    const std::string text = Trim(VarToStr(value));
    long double number = 0;
    if (text.empty()) return 0;
    if (!TryStrToFloat(text, number)) throw EConvertError(Format(messages::SInvalidFloat, text));
    return number;
}

void TcxCustomCalcEdit::SetValue(long double value) { SetInternalEditValue(Variant(static_cast<double>(value))); }

// Text that cannot be parsed becomes Null and raises no error here. Grouping separators are
// removed first, since FormatNumber may have put them in.
void TcxCustomCalcEdit::PrepareEditValue(const Variant& displayValue, Variant& editValue, bool)
{
    std::string text = VarToStr(displayValue);
    if (ActiveProperties()->HasDigitGrouping(false)) RemoveThousandSeparator(text);
    text = Trim(text);
    long double value = 0;
    if (!text.empty() && TryStrToFloat(text, value)) editValue = Variant(static_cast<double>(value));
    else editValue = Variant::Null();
}

bool TcxCustomCalcEdit::IsValidChar(char key)
{
    const char separator = FormatSettings().DecimalSeparator;
    const bool candidate = key == '+' || key == '-' || (key >= '0' && key <= '9') || key == 'E' || key == 'e' ||
                           key == separator;
    if (!candidate) return false;
    // Judges the text as it would be after the key, with the selection replaced: in "1234" with
    // "34" selected, typing 5 tests "125". The clamps keep the selection inside the text.
    std::string text = Text();
    const int start = std::clamp(SelStart(), 0, static_cast<int>(text.size()));
    const int length = std::clamp(SelLength(), 0, static_cast<int>(text.size()) - start);
    text.erase(static_cast<std::size_t>(start), static_cast<std::size_t>(length));
    // A lone minus does not parse but has to be allowed as the start of a negative number.
    if (key == '-' && text.empty()) return true;
    text.insert(static_cast<std::size_t>(start), 1, key);
    long double value = 0;
    return TcxCustomCalcEditProperties::StrToFloatEx(text, value);
}

void TcxCustomCalcEdit::KeyPress(char& key)
{
    // Either character is accepted as the decimal separator, whatever the locale uses.
    if (key == ',' || key == '.') key = FormatSettings().DecimalSeparator;
    // Control characters such as Backspace and Enter pass unchecked. The cast matters where char
    // is signed: characters above 127 would otherwise be negative and slip past the test.
    if (static_cast<unsigned char>(key) > 31 && !IsValidChar(key)) {
        key = 0;
        if (ActiveProperties()->BeepOnError()) MessageBeep(0);
        return;
    }
    TcxCustomPopupEdit::KeyPress(key);
}

bool TcxCustomCalcEdit::CanDropDown()
{
    return !ActiveProperties()->ReadOnly() && DataBinding()->GetIsDataAvailable();
}

void TcxCustomCalcEdit::DoInitPopup()
{
    // The popup's start handlers may free the editor.
    const auto alive = AliveToken();
    TcxCustomPopupEdit::DoInitPopup();
    // The handlers may have put in another popup control, so the calculator is bound again before
    // the window opens.
    if (*alive) BindCalculator();
}

void TcxCustomCalcEdit::CreatePopupWindow()
{
    TcxCustomPopupEdit::CreatePopupWindow();
    PopupWindow()->SetModalMode(false);
}

void TcxCustomCalcEdit::InitializePopupWindow()
{
    TcxCustomPopupEdit::InitializePopupWindow();
    // The window must exist first, because Resize leaves the layout alone without one; the font
    // comes next, since the size is derived from it.
    calculator_->HandleNeeded();
    calculator_->Font()->Assign(Style()->GetVisibleFont());
    calculator_->FitToFont();
}

void TcxCustomCalcEdit::PopupWindowShowed(TObject* sender)
{
    TcxCustomPopupEdit::PopupWindowShowed(sender);
    calculator_->Init();
}

void TcxCustomCalcEdit::PopupWindowClosed(TObject* sender)
{
    // The change handlers may free the editor.
    const auto alive = AliveToken();
    // The keypad's error message must not stay behind as the editor's text, so it is replaced by
    // 0.
    if (Text() == cxGetResourceString(cxSCalcError)) SetInternalEditValue(Variant(0.0));
    if (!*alive) return;
    if (ActiveProperties()->AutoSelect()) SelectAll();
    else SetSelStart(static_cast<int>(Text().size()));
    TcxCustomPopupEdit::PopupWindowClosed(sender);
}

void TcxCustomCalcEdit::PropertiesChanged(TObject* sender)
{
    if (sender && ActiveProperties()->FormatChanging()) return;
    // The value shown anew raises the change handler, which may free the editor.
    const auto alive = AliveToken();
    TcxCustomPopupEdit::PropertiesChanged(sender);
    // The base constructor can bring changes here before the calculator has been created.
    if (!*alive || PropertiesChangeLocked() || !calculator_) return;
    calculator_->SetBeepOnError(ActiveProperties()->BeepOnError());
    calculator_->SetPrecision(ActiveProperties()->Precision());
    BindCalculator();
}

void TcxCustomCalcEdit::FormatChanged()
{
    TcxCustomPopupEdit::FormatChanged();
    DataBinding()->UpdateDisplayValue();
}

void TcxCustomCalcEdit::DoEnter()
{
    // The focused editor shows the plain number instead of the formatted one, so the text is
    // brought up to date before the entry is announced. DoExit does the reverse, after the base
    // class has finished.
    SynchronizeDisplayValue();
    TcxCustomPopupEdit::DoEnter();
}

void TcxCustomCalcEdit::DoExit()
{
    // The exit's handlers may free the editor; a focused one that goes has
    // no binding left by the time its exit comes.
    const auto alive = AliveToken();
    TcxCustomPopupEdit::DoExit();
    if (*alive && !GetIsDestroying()) DataBinding()->UpdateDisplayValue();
}

void TcxCustomCalcEdit::PasteFromClipboard()
{
    // Goes through the keypad, so pasted text gets the same clean-up and parsing as a paste made
    // there, with the keypad's guard around it.
    if (DoEditing()) calculator_->PasteNumber();
}

// ---- unit start-up ------------------------------------------------------------------------------

namespace {
// Initialised at compile time, so it is ready even if another unit's start-up code calls
// cxCalcEditInitialize before this one's dynamic initialisers have run.
constinit TcxEditUnitStarts gCalcEditStarts;
}  // namespace

void cxCalcEditInitialize()
{
    // The properties class is registered when Start reports that this is needed; each call of the
    // initialiser is to be matched by cxCalcEditFinalize.
    if (gCalcEditStarts.Start())
        GetRegisteredEditProperties()->Register(TcxCalcEditProperties::StaticClass(),
                                                cxGetResourceString(scxSEditRepositoryCalcItem));
}

void cxCalcEditFinalize() { gCalcEditStarts.End(); }
