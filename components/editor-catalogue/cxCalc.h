/*
 * Declares a calculator keypad and a number editor that drops it down. Mouse and keyboard input is
 * mapped to a button kind, and ButtonClick acts on that kind by reading the shown number as text
 * and writing the new one back through two virtual methods. TcxPopupCalculator overrides that pair
 * and holds a pointer to its editor, so keypad and editor share one text. The editor takes its
 * precision, format and checks from a properties object, whose flags record whether the precision
 * was assigned or comes from a provider.
 */
#pragma once
// A pocket-calculator keypad without a display of its own: the number is
// text read and written through GetEditorValue and SetEditorValue, which
// the calculator editor binds to its text. Arithmetic is 80-bit. The
// calculator editor: a popup editor for a number whose drop-down is the
// keypad.

#include <array>
#include <functional>
#include <string>

#include "components/foundation/cxClasses.h"
#include "components/foundation/cxControls.h"
#include "components/foundation/cxLookAndFeelPainters.h"
#include "components/editors/cxPopupEdit.h"
#include "platform/hostlib/visual/forms.h"

// The order matters, because a kind is also the index of its button in buttons_. cbNone has to
// stay last, since its value is the number of real buttons. The digits are in sequence, so digit d
// is cbNum0 + d: cbNum0 is 7 and cbNum3 is 10.
enum TcxCalcButtonKind {
    cbBack, cbCancel, cbClear,
    cbMC, cbMR, cbMS, cbMP,
    cbNum0, cbNum1, cbNum2, cbNum3, cbNum4, cbNum5, cbNum6, cbNum7, cbNum8, cbNum9,
    cbSign, cbDecimal,
    cbDiv, cbMul, cbSub, cbAdd,
    cbSqrt, cbPercent, cbRev, cbEqual,
    cbNone
};
// Counting from cbBack at 0, cbNone comes to 27, so valid indexes run from 0 to 26. A kind added
// after cbNone would have no place in the array.
inline constexpr int kCalcButtonCount = cbNone;

// csFirst is the starting state, in which the next digit begins a new number instead of extending
// the shown one. csError marks a failed calculation, and GetDisplay then reads as 0.
enum TcxCalcState { csFirst, csValid, csError };

inline constexpr TcxResourceString cxSCalcError{64200, "Error"};

using TcxCalcButtonClick = hostlib::Event<hostlib::TObject*, TcxCalcButtonKind&>;
using TcxCalcGetEditValue = hostlib::Event<hostlib::TObject*, std::string&>;
using TcxCalcSetEditValue = hostlib::Event<hostlib::TObject*, const std::string&>;

// What the keypad keeps for one button. A fresh entry has the kind cbNone and an empty rectangle,
// so it stands for no button until it is filled in.
struct TcxCalcButton {
    TcxCalcButtonKind Kind = cbNone;
    std::string Caption;
    hostlib::TColor Color = hostlib::clBlack;
    RECT BtnRect{};
    bool Down = false;
    bool Disabled = false;
};

// The shown number is not a field here. It exists only as text behind GetEditorValue, and
// GetDisplay converts it each time, so the fields hold just the rest of the calculation: the first
// operand, the pending operator, the memory and the status.
class TcxCustomCalculator : public TcxControl {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
    void Construct(hostlib::TComponent* owner) override;
    void SetEnabled(bool value) override;

    bool AutoFontSize() const { return autoFontSize_; }
    void SetAutoFontSize(bool value);
    bool BeepOnError() const { return beepOnError_; }
    // Only stores the flag; nothing on screen depends on it, so no repaint is asked for.
    void SetBeepOnError(bool value) { beepOnError_ = value; }
    hostlib::TFormBorderStyle CalcBorderStyle() const { return borderStyle_; }
    void SetCalcBorderStyle(hostlib::TFormBorderStyle value);
    bool ShowFocusRect() const { return showFocusRect_; }
    void SetShowFocusRect(bool value);
    int Precision() const { return precision_; }
    // Stores the number as given, with no range check and without rewriting the text already
    // shown.
    void SetPrecision(int value) { precision_ = value; }
    // Readable by anyone, but the setter is protected, so only a derived class decides that the
    // keypad lives in a popup.
    bool IsPopup() const { return isPopup_; }

    // The keypad's geometry, as CalcSize left it.
    int CalcFontSize() const { return fontSize_; }
    int BtnWidth() const { return btnWidth_; }
    int BtnHeight() const { return btnHeight_; }
    int LargeBtnWidth() const { return largeBtnWidth_; }
    int CalcWidth() const { return calcWidth_; }
    int CalcHeight() const { return calcHeight_; }
    // The index is not checked, so kind must be a real button. HotButton() can return cbNone,
    // which is one past the end of the array; test for it before passing its result here.
    const TcxCalcButton& Button(TcxCalcButtonKind kind) const { return buttons_[kind]; }
    TcxCalcState Status() const { return status_; }
    long double Memory() const { return memory_; }
    TcxCalcButtonKind HotButton() const { return hotButton_; }

    void ButtonClick(TcxCalcButtonKind kind);
    void CalcSize(int width, int height);
    void CreateLayout();
    TcxCalcButtonKind GetButtonKindAt(int x, int y) const;
    TcxCalcButtonKind GetButtonKindChar(char ch) const;
    TcxCalcButtonKind GetButtonKindKey(WORD key, hostlib::TShiftState shift) const;
    void CopyToClipboard();
    void PasteFromClipboard();
    // The shown number; 0 after an error. A text that is no number raises
    // the conversion error.
    long double GetDisplay();
    void SetDisplay(long double value);

    // The kind is passed by reference, so a handler can write to it as well as read it.
    TcxCalcButtonClick OnCalcButtonClick;
    hostlib::TNotifyEvent OnDisplayTextChanged;
    hostlib::TNotifyEvent OnCalcResult;
    hostlib::TNotifyEvent OnHidePopup;

    virtual TcxCustomLookAndFeelPainterClass GetPainter();
    // The base class stores no text, and its SetEditorValue drops what it is given. A keypad that
    // is to show a number must override both, or what it writes will not be what it reads back.
    virtual std::string GetEditorValue() { return ""; }
    virtual void SetEditorValue(const std::string&) {}
    virtual void HidePopup();

protected:
    void CreateParams(hostlib::TCreateParams& params) override;
    void Paint() override;
    void FontChanged() override;
    void FocusChanged() override;
    void MouseDown(hostlib::TMouseButton button, hostlib::TShiftState shift, int x, int y) override;
    void MouseMove(hostlib::TShiftState shift, int x, int y) override;
    void MouseUp(hostlib::TMouseButton button, hostlib::TShiftState shift, int x, int y) override;
    void MouseLeave(hostlib::TControl* control) override;
    void KeyDown(WORD& key, hostlib::TShiftState shift) override;
    void KeyPress(char& key) override;
    void KeyUp(WORD& key, hostlib::TShiftState shift) override;
    void Resize() override;
    void SetPopup(bool value) { isPopup_ = value; }
    // Forgets the key without touching the button's Down flag and without a repaint. It serves the
    // case where the keypad goes away while a key is held and the matching KeyUp may not reach it.
    void ForgetKeyButton() { keyButton_ = cbNone; }

    // DoButtonDown and DoButtonUp form a pair around one press, whether it comes from the mouse or
    // from a key.
    void DoButtonDown(TcxCalcButtonKind kind);
    void DoButtonUp(TcxCalcButtonKind kind);
    void InvalidateButton(TcxCalcButtonKind kind);

private:
    void Clear();
    void ResetOperands();
    void CheckFirst();
    void Error();
    void Refuse();
    void UpdateMemoryButtons();
    void InvalidateMemoryButtons();
    void DigitClick(TcxCalcButtonKind kind);
    void DecimalClick();
    void BackClick();
    void UnaryClick(TcxCalcButtonKind kind);
    void OperatorClick(TcxCalcButtonKind kind);
    void MemoryClick(TcxCalcButtonKind kind);
    void StartNewNumber();
    void SetText(const std::string& text);
    void PressKeyButton(TcxCalcButtonKind kind);
    void TrackButton(int x, int y);
    void StopTracking();
    void SetHotButton(TcxCalcButtonKind kind);
    void PaintButton(TcxCustomLookAndFeelPainterClass painter, const TcxCalcButton& b);
    TcxButtonState ButtonState(const TcxCalcButton& b);
    char DecimalSeparator() const;

    bool autoFontSize_ = true;
    bool beepOnError_ = true;
    hostlib::TFormBorderStyle borderStyle_ = hostlib::bsNone;
    bool showFocusRect_ = true;
    int precision_ = 15;
    bool isPopup_ = false;

    // The sizes from here to calcHeight_ are starting values that hold until CalcSize replaces
    // them. They belong together, so changing one alone would leave the layout inconsistent.
    int fontSize_ = 8;
    int btnWidth_ = 28;
    int btnHeight_ = 22;
    int largeBtnWidth_ = 47;
    int xOffset_ = 3;
    int yOffset_ = 3;
    int calcWidth_ = 198;
    int calcHeight_ = 131;

    long double memory_ = 0;
    // Starts as cbEqual and not cbNone, so before any operator has been clicked the pending one is
    // the equals key, with 0 as the first operand.
    TcxCalcButtonKind pendingOperator_ = cbEqual;
    long double firstOperand_ = 0;
    TcxCalcState status_ = csFirst;
    // Set by a unary operation or MR: the next digit starts a new number
    // whatever the status says.
    bool startNew_ = false;

    // Indexed by TcxCalcButtonKind. Each entry starts with Kind cbNone, so an entry's own Kind
    // agrees with its index only once the buttons have been set up.
    std::array<TcxCalcButton, kCalcButtonCount> buttons_{};
    // The button under the mouse, the one pressed by the mouse and the one pressed by a key are
    // kept apart, because they can be three different buttons at once. cbNone in any of them means
    // there is none.
    TcxCalcButtonKind hotButton_ = cbNone;
    TcxCalcButtonKind mouseButton_ = cbNone;
    TcxCalcButtonKind keyButton_ = cbNone;
    bool tracking_ = false;
};

// ---- the calculator editor ------------------------------------------------------------


class TcxCustomCalcEdit;

// The assigned-value flags of the calculator editor: Precision besides the
// text editor's.
class TcxCalcEditPropertiesValues : public TcxTextEditPropertiesValues {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

    void Assign(hostlib::TPersistent* source) override;
    void RestoreDefaults() override;

    // Tells whether a precision was assigned, not what it is; the number itself is in
    // TcxCustomCalcEditProperties.
    bool Precision() const { return precision_; }
    void SetPrecision(bool value);

private:
    bool precision_ = false;
};

// Holds the editor's number format and does the conversion both ways: PrepareDisplayValue turns a
// value into text, while ValidateDisplayValue and StrToFloatEx deal with text that was typed.
class TcxCustomCalcEditProperties : public TcxCustomPopupEditProperties {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

    void Construct(hostlib::TPersistent* owner) override;
    void Assign(hostlib::TPersistent* source) override;
    // Must name TcxCalcEditPropertiesValues or a descendant, because AssignedValues() casts to
    // that type without a check.
    hostlib::TClass GetAssignedValuesClass() override;
    hostlib::TClass GetContainerClass() override;
    bool IsEditValueValid(hostlib::Variant& editValue, bool editFocused) override;
    void PrepareDisplayValue(const hostlib::Variant& editValue, hostlib::Variant& displayValue,
                             bool editFocused) override;
    // The result comes back through the reference parameters. edit defaults to null, so an
    // implementation cannot count on having an editor.
    void ValidateDisplayValue(hostlib::Variant& displayValue, std::string& errorText, bool& error,
                              TcxCustomEdit* edit = nullptr) override;
    TcxDataEditValueSource GetEditValueSource(bool editFocused) override;
    bool HasDigitGrouping(bool isDisplayValueSynchronizing) override;
    bool IsDisplayValueValid(hostlib::Variant& displayValue, bool editFocused) override;
    bool GetAlwaysPostEditValue() override { return true; }
    bool PopupWindowAcceptsAnySize() override { return false; }

    // The number of a text without the locale's thousand separators, when
    // it is 0 or within the range of a double.
    static bool StrToFloatEx(std::string text, long double& value);

    TcxCalcEditPropertiesValues* AssignedValues() const
    {
        return static_cast<TcxCalcEditPropertiesValues*>(TcxCustomPopupEditProperties::AssignedValues());
    }
    // The assigned value, else the provider's, capped at 15 digits.
    int Precision() const;
    void SetPrecision(int value);
    // Follows the assigned flag and not the number, so an assigned precision of 15 counts as
    // stored even though it equals the field's default.
    bool IsPrecisionStored() const { return AssignedValues()->Precision(); }
    bool QuickClose() const { return quickClose_; }
    void SetQuickClose(bool value);
    bool ScientificFormat() const { return scientificFormat_; }
    void SetScientificFormat(bool value);
    bool UseThousandSeparator() const { return useThousandSeparator_; }
    void SetUseThousandSeparator(bool value);

private:
    std::string FormatNumber(long double value) const;

    // Counts only while the assigned flag is set. Otherwise the provider's number applies, so code
    // that needs the precision in force should call Precision() and not read this field.
    int precision_ = 15;
    bool quickClose_ = false;
    bool scientificFormat_ = false;
    bool useThousandSeparator_ = false;
};

// Adds no behaviour, only a class identity of its own, which TcxCalcEdit uses as the type of its
// properties.
class TcxCalcEditProperties : public TcxCustomCalcEditProperties {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
};

// The keypad of the drop-down: its display is the editor's text.
class TcxPopupCalculator : public TcxCustomCalculator {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
    // Overriding one Construct hides the base class's other overloads of that name; the
    // using-declaration after it makes them callable on this class again.
    void Construct(hostlib::TComponent* owner) override;
    using TcxCustomCalculator::Construct;

    TcxCustomLookAndFeelPainterClass GetPainter() override;
    std::string GetEditorValue() override;
    void SetEditorValue(const std::string& text) override;
    // A key held when the popup last closed is forgotten.
    virtual void Init();
    // Sizes the keypad from the font just given.
    void FitToFont();

    TcxCustomCalcEdit* Edit() const { return edit_; }
    // Only stores the pointer. It has to be set before the keypad is used, since the shown text
    // belongs to the editor.
    void SetEdit(TcxCustomCalcEdit* value) { edit_ = value; }
    // The clipboard's number shown, as the user's paste gives it.
    void PasteNumber();

protected:
    void KeyDown(WORD& key, hostlib::TShiftState shift) override;
    void KeyPress(char& key) override;
    void KeyUp(WORD& key, hostlib::TShiftState shift) override;
    void MouseUp(hostlib::TMouseButton button, hostlib::TShiftState shift, int x, int y) override;

private:
    // Runs a user's action on the calculator. A handler of the editor that
    // frees it, and the calculator with it, ends the action where it ran.
    void Guarded(const std::function<void()>& action);

    // Null until SetEdit is called. The editor takes the calculator with it when it is freed, so
    // after a handler has run neither this pointer nor the calculator itself can be assumed to
    // exist; Guarded is there for that case.
    TcxCustomCalcEdit* edit_ = nullptr;
};

// Ties the keypad to the editor's text. It creates the calculator, points it back at itself and
// hides the popup when the keypad asks, while typed and pasted input goes through the editor's own
// overrides.
class TcxCustomCalcEdit : public TcxCustomPopupEdit {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
    void Construct(hostlib::TComponent* owner) override;
    using TcxCustomPopupEdit::Construct;

    hostlib::TClass GetPropertiesClass() const override;
    TcxCustomCalcEditProperties* Properties() const
    {
        // The cast is unchecked and relies on GetPropertiesClass naming a calculator properties
        // class, and on SetProperties taking nothing wider.
        return static_cast<TcxCustomCalcEditProperties*>(TcxCustomEdit::Properties());
    }
    void SetProperties(TcxCustomCalcEditProperties* value) { TcxCustomEdit::SetProperties(value); }
    TcxCustomCalcEditProperties* ActiveProperties()
    {
        return static_cast<TcxCustomCalcEditProperties*>(TcxCustomEdit::ActiveProperties());
    }
    TcxPopupCalculator* Calculator() const { return calculator_; }

    // 0 for Null or an empty text.
    long double Value();
    void SetValue(long double value);

    void PasteFromClipboard() override;
    void PrepareEditValue(const hostlib::Variant& displayValue, hostlib::Variant& editValue,
                          bool editFocused) override;
    void PropertiesChanged(hostlib::TObject* sender) override;
    void FormatChanged() override;
    bool CanDropDown() override;
    // Takes a sender so that it has the shape of a notification handler, as the calculator's
    // OnHidePopup needs.
    void HideCalculator(hostlib::TObject* sender);

protected:
    void Destroy() override;
    bool IsValidChar(char key) override;
    void KeyPress(char& key) override;
    void DoEnter() override;
    void DoExit() override;
    void CreatePopupWindow() override;
    void DoInitPopup() override;
    void InitializePopupWindow() override;
    void PopupWindowShowed(hostlib::TObject* sender) override;
    void PopupWindowClosed(hostlib::TObject* sender) override;

private:
    // Lets the keypad call the editor's protected members, such as IsValidChar and KeyPress, which
    // are closed to other classes.
    friend class TcxPopupCalculator;
    void BindCalculator();

    // Null until the calculator is created, so code that can run early in construction or late in
    // destruction has to test it.
    TcxPopupCalculator* calculator_ = nullptr;
};

class TcxCalcEdit : public TcxCustomCalcEdit {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
    // Hides the base method instead of overriding it: the object is the same and only the static
    // type is narrower. A call through a TcxCustomCalcEdit pointer gets the wider type.
    TcxCalcEditProperties* Properties() const
    {
        return static_cast<TcxCalcEditProperties*>(TcxCustomCalcEdit::Properties());
    }
    // The narrower parameter keeps the casts in Properties() and ActiveProperties() true for
    // callers that use this class.
    void SetProperties(TcxCalcEditProperties* value) { TcxCustomEdit::SetProperties(value); }
    TcxCalcEditProperties* ActiveProperties()
    {
        return static_cast<TcxCalcEditProperties*>(TcxCustomCalcEdit::ActiveProperties());
    }
};

// Unit start-up: "CalcEdit" joins the registered editor kinds; shut-down
// only counts down.
void cxCalcEditInitialize();
// Call it once for each cxCalcEditInitialize so that the count stays balanced.
void cxCalcEditFinalize();
