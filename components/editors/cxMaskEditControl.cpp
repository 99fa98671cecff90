// The masked editor: keys, mouse, clipboard and property changes routed
// through the mode of its mask, and the value text kept beside the shown
// text. Every path falls back to the plain text editor without a mask.
#include "components/editors/cxMaskEdit.h"

#include <array>

#include "platform/hostlib/visual/clipboard.h"
#include "platform/system/scope_guard.h"

using namespace hostlib;

namespace {

using quelvo::sys::FlagScope;

bool IsRegExprKind(TcxEditMaskKind kind) { return kind != emkStandard; }

} // namespace

TClass TcxCustomMaskEdit::StaticClass() { return DefineClass<TcxCustomMaskEdit, TcxCustomTextEdit>("TcxCustomMaskEdit"); }

TClass TcxMaskEdit::StaticClass()
{
    return DefineClass<TcxMaskEdit, TcxCustomMaskEdit>("TcxMaskEdit", [](ClassBuilder<TcxMaskEdit>& b) {
        PublishTextEdit(b);
    });
}

TClass TcxCustomMaskEditProperties::GetContainerClass() { return TcxMaskEdit::StaticClass(); }

TClass TcxCustomMaskEdit::GetPropertiesClass() const { return TcxMaskEditProperties::StaticClass(); }

void TcxCustomMaskEdit::Construct(TComponent* owner)
{
    TcxCustomTextEdit::Construct(owner);
    charCase_ = ActiveProperties()->CharCase();
    RecreateMode();
    ActiveProperties()->SetEmptyString(mode_->GetEmptyString());
}

void TcxCustomMaskEdit::Destroy()
{
    mode_.reset();
    TcxCustomTextEdit::Destroy();
}

void TcxCustomMaskEdit::RecreateMode()
{
    TcxCustomMaskEditProperties* properties = ActiveProperties();
    mode_ = properties->GetModeClass(properties->MaskKind(), this);
    const TcxEditMask mask = properties->GetEditMask();
    if (EmptyMask(mask))
        return;
    try {
        mode_->Compile(mask);
    } catch (const EcxMaskEditError&) {
        // A provider's mask of another kind: the editor goes unmasked.
        mode_ = properties->GetModeClass(properties->MaskKind(), this);
    }
}

bool TcxCustomMaskEdit::IsMasked() { return mode_ && !EmptyMask(mode_->EditMask()) && ActiveProperties()->GetIsMasked(); }

bool TcxCustomMaskEdit::ModeIsEditing() { return InternalFocused() && ModifiedAfterEnter(); }

void TcxCustomMaskEdit::ModeSetDisplayText(const std::string& text)
{
    // The text shown raises the change handler, which may free the editor.
    const auto alive = AliveToken();
    InnerEdit()->SetEditValue(Variant(text));
    if (*alive)
        InnerTextEdit()->SetSelStart(0);
}

std::string TcxCustomMaskEdit::ModePreparedDisplayText()
{
    Variant displayValue;
    PrepareDisplayValue(GetEditValue(), displayValue, InternalFocused());
    return VarToStr(displayValue);
}

void TcxCustomMaskEdit::ModeSetEditValueText(const std::string& text)
{
    SaveModified();
    quelvo::sys::ScopeGuard restore([this] { RestoreModified(); });
    StoreEditValue(Variant(text));
}

// ---- values ------------------------------------------------------------------------

std::string TcxCustomMaskEdit::ShownText(const std::string& valueText)
{
    if (InternalFocused() || mode_->GetMaskKind() != emkStandard || ActiveProperties()->AlwaysShowBlanksAndLiterals())
        return mode_->GetFormattedText(valueText);
    return mode_->GetUpdatedText(valueText);
}

void TcxCustomMaskEdit::InternalSetDisplayValue(const Variant& value)
{
    if (!IsMasked() || IsLoading())
        return TcxCustomTextEdit::InternalSetDisplayValue(value);
    // The change handlers may free the editor.
    const auto alive = AliveToken();
    TcxCustomTextEdit::InternalSetDisplayValue(Variant(ShownText(VarToStr(value))));
    if (*alive)
        mode_->SetText(GetDisplayValue());
}

void TcxCustomMaskEdit::PrepareEditValue(const Variant& displayValue, Variant& editValue, bool editFocused)
{
    if (!IsMasked())
        return TcxCustomTextEdit::PrepareEditValue(displayValue, editValue, editFocused);
    editValue = Variant(mode_->GetUpdatedText(VarToStr(displayValue)));
}

void TcxCustomMaskEdit::SynchronizeDisplayValue()
{
    // The text shown raises the change handler, which may free the editor.
    const auto alive = AliveToken();
    TcxCustomTextEdit::SynchronizeDisplayValue();
    if (*alive && IsMasked())
        mode_->SetText(GetDisplayValue());
}

void TcxCustomMaskEdit::ChangeHandler(TObject* sender)
{
    auto alive = AliveToken();
    TcxCustomTextEdit::ChangeHandler(sender);
    if (*alive && mode_)
        valueText_ = IsMasked() ? mode_->GetUpdatedText(GetDisplayValue()) : GetDisplayValue();
}

std::string TcxCustomMaskEdit::InternalGetText()
{
    return IsMasked() ? valueText_ : TcxCustomTextEdit::InternalGetText();
}

bool TcxCustomMaskEdit::InternalSetText(const std::string& value)
{
    if (!IsMasked())
        return TcxCustomTextEdit::InternalSetText(value);
    SetEditValue(Variant(value));
    return true;
}

std::string TcxCustomMaskEdit::EditText() { return VarToStr(DataBinding()->GetDisplayValue()); }

void TcxCustomMaskEdit::SetEditText(const std::string& value)
{
    DataBinding()->SetDisplayValue(Variant(IsMasked() ? ShownText(value) : value));
}

void TcxCustomMaskEdit::UpdateTextFormatting()
{
    if (IsMasked())
        SynchronizeDisplayValue();
}

void TcxCustomMaskEdit::Loaded()
{
    TcxCustomTextEdit::Loaded();
    ChangeEventsLock unlock(*this);
    UpdateTextFormatting();
}

// ---- keys --------------------------------------------------------------------------

void TcxCustomMaskEdit::KeyDown(WORD& key, TShiftState shift)
{
    if (!sendingKeys_)
        TcxCustomTextEdit::KeyDown(key, shift);
}

void TcxCustomMaskEdit::KeyPress(char& key)
{
    if (!sendingKeys_)
        TcxCustomTextEdit::KeyPress(key);
}

void TcxCustomMaskEdit::KeyUp(WORD& key, TShiftState shift)
{
    if (!sendingKeys_)
        TcxCustomTextEdit::KeyUp(key, shift);
}

void TcxCustomMaskEdit::SendToInner(UINT message, WPARAM wParam)
{
    TWinControl* inner = InnerEdit() ? InnerEdit()->GetControl() : nullptr;
    if (!inner || !inner->HandleAllocated())
        return;
    // The key's change handler may free the editor.
    const bool saved = sendingKeys_;
    sendingKeys_ = true;
    quelvo::sys::ScopeGuard sent([this, saved, alive = AliveToken()] {
        if (*alive)
            sendingKeys_ = saved;
    });
    SendMessageA(inner->Handle(), message, wParam, 0);
}

// The key carries the modifiers it names, not those the user holds: the
// Delete that ends a cut typed with Shift held is no Shift+Delete, which
// would cut again, nor does a step the mode sends extend the selection.
void TcxCustomMaskEdit::SendMyKeyDown(WORD key, TShiftState shift)
{
    std::array<BYTE, 256> held{};
    GetKeyboardState(held.data());
    std::array<BYTE, 256> sent = held;
    const auto press = [&sent](int vk, bool down) {
        BYTE& state = sent[static_cast<std::size_t>(vk)];
        state = static_cast<BYTE>(down ? state | 0x80 : state & 0x7F);
    };
    press(VK_SHIFT, shift.Contains(ssShift));
    press(VK_CONTROL, shift.Contains(ssCtrl));
    press(VK_MENU, shift.Contains(ssAlt));
    SetKeyboardState(sent.data());
    quelvo::sys::ScopeGuard restore([&held] { SetKeyboardState(held.data()); });
    SendToInner(WM_KEYDOWN, key);
}

void TcxCustomMaskEdit::SendMyKeyPress(char key) { SendToInner(WM_CHAR, static_cast<unsigned char>(key)); }

void TcxCustomMaskEdit::DoEditKeyDown(WORD& key, TShiftState shift)
{
    // The application's clear key clears a masked editor too, before the
    // mode takes its keys (Delete and the arrows among them).
    const TShortCut clearKey = ActiveProperties()->ClearKey();
    if (!IsMasked() || (clearKey != 0 && ShortCut(key, shift) == clearKey))
        return TcxCustomTextEdit::DoEditKeyDown(key, shift);
    if (!ValidateKeyDown(key, shift)) {
        DoAfterKeyDown(key, shift);
        key = 0;
        return;
    }
    if (key == VK_TAB)
        return TcxCustomTextEdit::DoEditKeyDown(key, shift);
    shiftFlag_ = shift.Contains(ssShift);
    switch (key) {
    case VK_UP:
    case VK_DOWN:
        if (HasPopupWindow())
            return TcxCustomTextEdit::DoEditKeyDown(key, shift);
        DoAfterKeyDown(key, shift);
        key = 0;
        return;
    case VK_DELETE:
        // Shift+Delete with a selection cuts, which copies only when read-only.
        if (InnerEdit()->GetReadOnly() && !(shift.Contains(ssShift) && ModeSelLength() > 0)) {
            key = 0;
            return;
        }
        [[fallthrough]];
    case VK_LEFT:
    case VK_RIGHT:
    case VK_HOME:
    case VK_END:
        if (!ModeKeyDown(key, shift))
            key = 0;
        return;
    default: return TcxCustomTextEdit::DoEditKeyDown(key, shift);
    }
}

bool TcxCustomMaskEdit::ModeKeyDown(WORD key, TShiftState shift)
{
    switch (key) {
    case VK_LEFT:
    case VK_RIGHT: return ArrowKeyDown(key, shift);
    case VK_DELETE: return DeleteKeyDown(shift);
    case VK_HOME: return mode_->PressHome();
    default: return mode_->PressEnd();
    }
}

// With Ctrl an arrow goes to the text's start or end; at the edge the key
// still tells the list that holds the editor.
bool TcxCustomMaskEdit::ArrowKeyDown(WORD key, TShiftState shift)
{
    const bool left = key == VK_LEFT;
    if (shift.Contains(ssCtrl)) {
        const WORD edgeKey = left ? VK_HOME : VK_END;
        if (left ? mode_->PressHome() : mode_->PressEnd())
            SendMyKeyDown(edgeKey, shift);
        return false;
    }
    const bool atEdge = left ? mode_->IsCursorBegin() : mode_->IsCursorEnd();
    if (left ? mode_->PressLeft() : mode_->PressRight())
        return true;
    if (atEdge) {
        WORD notified = key;
        DoAfterKeyDown(notified, shift);
    }
    return false;
}

// Shift+Delete without a selection deletes backwards; with one it cuts.
bool TcxCustomMaskEdit::DeleteKeyDown(TShiftState shift)
{
    if (!shift.Contains(ssShift))
        return mode_->PressDelete();
    return ModeSelLength() > 0 || mode_->PressBackSpace();
}

void TcxCustomMaskEdit::DoEditKeyPress(char& key)
{
    if (!IsMasked())
        return TcxCustomTextEdit::DoEditKeyPress(key);
    if (key == '\t' || key == '\x1B') {
        key = 0;
        return;
    }
    ValidateKeyPress(key);
    if (key == 0 || key == '\r')
        return;
    if (key == 3 || key == 22 || key == 24)
        return TcxCustomTextEdit::DoEditKeyPress(key);
    // Ctrl+A selects all, as in every text field; through SelectAll, so the
    // mode reads the new selection at the next key.
    if (key == 1) {
        SelectAll();
        key = 0;
        return;
    }
    // The character of any other control key (Ctrl+Z...) is no text, even
    // where a mask takes any character.
    if (static_cast<unsigned char>(key) < ' ' && key != '\b') {
        key = 0;
        return;
    }
    // The mode changes the text itself: a read-only editor (which the
    // editing check no longer asks once the editor is modified) keeps it.
    if (InnerEdit()->GetReadOnly()) {
        key = 0;
        return;
    }
    const bool userChange = IsUserChange();
    SetUserChange(true);
    quelvo::sys::ScopeGuard restore([this, userChange] { SetUserChange(userChange); });
    if (key == '\b') {
        if (!mode_->PressBackSpace())
            key = 0;
        return;
    }
    // A character reaches the mode whole, once its last byte came.
    if (!typed_.Add(key)) {
        key = 0;
        return;
    }
    PressCharacter(key, quelvo::sys::Utf8Characters(typed_.Character()).front());
}

void TcxCustomMaskEdit::PressCharacter(char& key, char32_t ch)
{
    if (!mode_->PressSymbol(ch)) {
        key = 0;
        return;
    }
    std::string bytes;
    quelvo::sys::AppendCharacter(bytes, ch);
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
        SendMyKeyPress(bytes[i]);
    key = bytes.back();
}

void TcxCustomMaskEdit::DoEditKeyUp(WORD& key, TShiftState shift)
{
    if (key == VK_SHIFT)
        shiftFlag_ = false;
    TcxCustomTextEdit::DoEditKeyUp(key, shift);
}

// ---- mouse, focus and selection ----------------------------------------------------

void TcxCustomMaskEdit::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    auto alive = AliveToken();
    TcxCustomTextEdit::MouseDown(button, shift, x, y);
    if (*alive && button == mbLeft && IsMasked())
        mode_->LMouseDown();
}

void TcxCustomMaskEdit::MouseMove(TShiftState shift, int x, int y)
{
    auto alive = AliveToken();
    TcxCustomTextEdit::MouseMove(shift, x, y);
    if (!*alive || !shift.Contains(ssLeft) || !IsMasked())
        return;
    FlagScope selecting(shiftFlag_, true);
    mode_->LMouseDown();
}

void TcxCustomMaskEdit::DblClick()
{
    if (IsMasked())
        mode_->GotoEnd();
    TcxCustomTextEdit::DblClick();
}

void TcxCustomMaskEdit::DoEnter()
{
    if (IsMasked() && ActiveProperties()->AutoSelect())
        mode_->GotoEnd();
    TcxCustomTextEdit::DoEnter();
}

void TcxCustomMaskEdit::SetSelStart(int value)
{
    TcxCustomTextEdit::SetSelStart(value);
    if (IsMasked())
        mode_->LMouseDown();
}

void TcxCustomMaskEdit::SetSelLength(int value)
{
    TcxCustomTextEdit::SetSelLength(value);
    if (IsMasked())
        mode_->LMouseDown();
}

// Like any selection a program sets: the mode reads it anew at the next key.
void TcxCustomMaskEdit::SelectAll()
{
    TcxCustomTextEdit::SelectAll();
    if (IsMasked())
        mode_->LMouseDown();
}

// ---- clipboard ---------------------------------------------------------------------

void TcxCustomMaskEdit::SetSelText(const std::string& value)
{
    if (!IsMasked())
        return TcxCustomTextEdit::SetSelText(value);
    // A single line takes the first line: the mode places no more than that.
    const std::string line = value.substr(0, value.find_first_of("\r\n"));
    mode_->SetClipboardTextLength(static_cast<int>(quelvo::sys::Utf8CharacterCount(line)));
    mode_->PrePasteFromClipboard();
    // The change handler may free the editor.
    const auto alive = AliveToken();
    TcxCustomTextEdit::SetSelText(line);
    if (*alive)
        mode_->AfterPasteFromClipboard();
}

void TcxCustomMaskEdit::CutToClipboard()
{
    if (!IsMasked())
        return TcxCustomTextEdit::CutToClipboard();
    if (ModeSelLength() == 0)
        return;
    InnerTextEdit()->CopyToClipboard();
    if (InnerEdit()->GetReadOnly())
        return;
    const bool userChange = IsUserChange();
    SetUserChange(true);
    // The editing and change handlers may free the editor.
    const auto alive = AliveToken();
    quelvo::sys::ScopeGuard restore([this, userChange, &alive] {
        if (*alive)
            SetUserChange(userChange);
    });
    if (DoEditing() && *alive && mode_->PressDelete() && *alive)
        SendMyKeyDown(VK_DELETE, {});
}

void TcxCustomMaskEdit::PasteFromClipboard()
{
    if (!IsMasked())
        return TcxCustomTextEdit::PasteFromClipboard();
    // An empty text is no text to paste: the selection stays.
    if (!Clipboard()->HasFormat(CF_TEXT))
        return;
    const std::string text = Clipboard()->AsText();
    if (text.empty() || InnerEdit()->GetReadOnly())
        return;
    const bool userChange = IsUserChange();
    SetUserChange(true);
    quelvo::sys::ScopeGuard restore([this, userChange, alive = AliveToken()] {
        if (*alive)
            SetUserChange(userChange);
    });
    SetSelText(text);
}

// ---- properties --------------------------------------------------------------------

void TcxCustomMaskEdit::PropertiesChanged(TObject* sender)
{
    if (!mode_ || propertiesLock_ > 0 || PropertiesChangeLocked())
        return TcxCustomTextEdit::PropertiesChanged(sender);
    TcxCustomMaskEditProperties* properties = ActiveProperties();
    const bool kindChanged = properties->MaskKind() != mode_->GetMaskKind();
    const bool maskChanged = kindChanged || properties->GetEditMask() != mode_->EditMask();
    const bool caseChanged = properties->CharCase() != charCase_;
    charCase_ = properties->CharCase();
    // The text shown anew raises the change handler, which may free the editor.
    const auto alive = AliveToken();
    ApplyMaskChanges(kindChanged, maskChanged, caseChanged);
    if (!*alive)
        return;
    TcxCustomTextEdit::PropertiesChanged(sender);
    if (*alive && (kindChanged || maskChanged || caseChanged))
        valueText_ = IsMasked() ? mode_->GetUpdatedText(GetDisplayValue()) : GetDisplayValue();
}

void TcxCustomMaskEdit::ApplyMaskChanges(bool kindChanged, bool maskChanged, bool caseChanged)
{
    const bool allocated = HandleAllocated();
    const int selStart = allocated ? ModeSelStart() : 0;
    const int selLength = allocated ? ModeSelLength() : 0;
    const int caret = allocated ? ModeCursorPos() : 0;
    if (maskChanged)
        ReplaceMode(kindChanged);
    if ((maskChanged || caseChanged) && IsMasked()) {
        // The text shown anew is the program's doing: whether the user
        // changed it since entering (what Undo takes back) stays as it was.
        SaveModified();
        const auto alive = AliveToken();
        quelvo::sys::ScopeGuard restore([this, alive] {
            if (*alive)
                RestoreModified();
        });
        mode_->SynchronizeEditValue();
        if (!*alive)
            return;
    }
    else if (maskChanged && mode_->GetMaskKind() == emkStandard && selLength == 1 && allocated)
        ModeSetSelLength(0);
    else if (allocated && !maskChanged) // survives an echo-mode change
        SetSelectionDirectly(selStart, selLength, caret);
    if (IsMasked() && !GetEditValue().IsNull())
        mode_->UpdateEditValue();
}

void TcxCustomMaskEdit::ReplaceMode(bool kindChanged)
{
    ++propertiesLock_;
    quelvo::sys::ScopeGuard unlock([this] { --propertiesLock_; });
    TcxCustomMaskEditProperties* properties = ActiveProperties();
    if (kindChanged && IsRegExprKind(properties->MaskKind()) != IsRegExprKind(properties->EditMaskKind())) {
        // A mask of the one family means something else in the other.
        properties->BeginUpdate();
        quelvo::sys::ScopeGuard endUpdate([properties] { properties->EndUpdate(false); });
        properties->SetEditMask({});
    }
    RecreateMode();
    properties->SetEmptyString(mode_->GetEmptyString());
    if (properties->MaxLength() != 0 && IsMasked())
        properties->SetMaxLength(0);
}

// The caret goes back to its own end of the selection: Shift with an arrow
// goes on from there, and a regular-expression mode reads its place there.
void TcxCustomMaskEdit::SetSelectionDirectly(int start, int length, int caret)
{
    ModeSetSelStart(start);
    ModeSetSelLength(length);
    if (length <= 0 || caret != start || ModeSelLength() != length)
        return;
    const std::string text = ModeText();
    SendMessageA(InnerEdit()->GetControl()->Handle(), EM_SETSEL, TextByteOffset(text, start + length),
                 static_cast<LPARAM>(TextByteOffset(text, start)));
}
