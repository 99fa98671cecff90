// The inner edit of a text editor and its helper: the real edit window that
// types, while the editor decides on every key, click, focus change and
// clipboard action first.
#include "components/editors/cxTextEdit.h"

#include "components/editors/cxEditDataBinding.h"
#include "platform/hostlib/core/format.h"
#include "platform/hostlib/visual/forms.h"
#include "platform/system/scope_guard.h"

using namespace hostlib;

// ---- TcxCustomInnerTextEditHelper --------------------------------------------------

TClass TcxCustomInnerTextEditHelper::StaticClass()
{
    return DefineClass<TcxCustomInnerTextEditHelper, TObject>("TcxCustomInnerTextEditHelper");
}

Variant TcxCustomInnerTextEditHelper::GetEditValue() { return Variant(edit_->Text()); }

void TcxCustomInnerTextEditHelper::SetEditValue(const Variant& value)
{
    // The single line shows a text up to its first line break: a value the
    // window already shows so is not set again (no change to tell of).
    std::string text = VarToStr(value);
    // Without a line break find_first_of gives npos, the largest size_t, so min keeps the whole
    // text. "ab\r\ncd" has its first break at 2 and is cut to "ab".
    text.resize(std::min(text.size(), text.find_first_of("\r\n")));
    const std::string previous = edit_->Text();
    // The editor's change handler may free the editor, this helper with it.
    const auto alive = edit_->AliveToken();
    edit_->SetText(text);
    if (!*alive)
        return;
    // At design time the change is announced by hand, and just for a text that differs from the
    // one read before SetText.
    if (edit_->ComponentState().Contains(csDesigning) && text != previous)
        edit_->Change();
}

int TcxCustomInnerTextEditHelper::GetSelStart()
{
    // While an IME character is pending the saved pair answers for the selection, not the window.
    // GetSelLength goes the same way.
    return edit_->IsImeCharPending() ? savedSelStart_ : edit_->TCustomEdit::SelStart();
}

int TcxCustomInnerTextEditHelper::GetSelLength()
{
    return edit_->IsImeCharPending() ? savedSelLength_ : edit_->TCustomEdit::SelLength();
}

void TcxCustomInnerTextEditHelper::SetSelStart(int value)
{
    // With no window the value is dropped, not kept for later, even while an IME character is
    // pending.
    if (!edit_->HandleAllocated())
        return;
    // A selection set in the middle of IME input must not move the window's caret yet. It waits in
    // the saved pair until WMChar has counted off the last pending character and calls
    // RestoreSelection.
    if (edit_->IsImeCharPending())
        savedSelStart_ = value;
    else
        edit_->TCustomEdit::SetSelStart(value);
}

void TcxCustomInnerTextEditHelper::SetSelLength(int value)
{
    if (!edit_->HandleAllocated())
        return;
    if (edit_->IsImeCharPending())
        savedSelLength_ = value;
    else
        edit_->TCustomEdit::SetSelLength(value);
}

void TcxCustomInnerTextEditHelper::RestoreSelection()
{
    // The length is counted from the start, so the start has to be in place first.
    edit_->TCustomEdit::SetSelStart(savedSelStart_);
    edit_->TCustomEdit::SetSelLength(savedSelLength_);
}

void TcxCustomInnerTextEditHelper::SelectAll()
{
    if (edit_->HandleAllocated())
        edit_->TCustomEdit::SelectAll();
}

void TcxCustomInnerTextEditHelper::SetAlignment(TAlignment value)
{
    // The override comes before the comparison: with left alignment forced, a request for taCenter
    // on an edit that is already left-aligned ends at the test below and costs no new window.
    TcxCustomTextEdit* container = edit_->GetContainer();
    if (container && container->ActiveProperties()->UseLeftAlignmentOnEditing())
        value = taLeftJustify;
    if (value == edit_->alignment_)
        return;
    edit_->alignment_ = value;
    // Alignment is a window style that CreateParams reads from alignment_, so the field is set
    // first and the window is then built again.
    edit_->RecreateWnd();
}

void TcxCustomInnerTextEditHelper::SetEchoMode(TcxEditEchoMode value)
{
    if (value == edit_->echoMode_)
        return;
    edit_->echoMode_ = value;
    edit_->UpdateEchoMode();
}

void TcxCustomInnerTextEditHelper::SetPasswordChar(char value)
{
    if (value == edit_->passwordChar_)
        return;
    edit_->passwordChar_ = value;
    // In other modes the character is just stored, and the next UpdateEchoMode that needs it picks
    // it up.
    if (edit_->echoMode_ == eemPassword)
        edit_->UpdateEchoMode();
}

// The character is given out while exactly two are pending. WMChar lowers the count after its
// dispatch, so handlers of the first of two still see 2, and those of the second see 1 and get
// '\0'.
char TcxCustomInnerTextEditHelper::GetImeLastChar() { return edit_->imeCharCount_ == 2 ? edit_->imeLastChar_ : '\0'; }

// ---- state of a key ----------------------------------------------------------------

void SaveTextEditState(IcxInnerTextEdit* innerEdit, bool saveText, TcxCustomInnerTextEditPrevState& state)
{
    // With saveText false PrevText keeps whatever it held. IsTextSaved records this, so that
    // CheckTextEditState does not compare against a stale text.
    state.IsTextSaved = saveText;
    if (saveText)
        state.PrevText = VarToStr(innerEdit->GetEditValue());
    state.PrevSelStart = innerEdit->GetSelStart();
    state.PrevSelLength = innerEdit->GetSelLength();
}

bool CheckTextEditState(IcxInnerTextEdit* innerEdit, const TcxCustomInnerTextEditPrevState& state)
{
    // True means that something changed since SaveTextEditState. A window that is gone counts as
    // changed, which keeps callers from treating the key as one without effect.
    if (!innerEdit->GetControl()->HandleAllocated())
        return true;
    if (innerEdit->GetSelStart() != state.PrevSelStart || innerEdit->GetSelLength() != state.PrevSelLength)
        return true;
    return state.IsTextSaved && !AnsiSameText(VarToStr(innerEdit->GetEditValue()), state.PrevText);
}

// ---- TcxCustomInnerTextEdit --------------------------------------------------------

TClass TcxCustomInnerTextEdit::StaticClass()
{
    return DefineClass<TcxCustomInnerTextEdit, TCustomEdit>("TcxCustomInnerTextEdit");
}

void TcxCustomInnerTextEdit::Construct(TComponent* owner)
{
    // While this is set SetBounds ignores every call, including those made by the inherited
    // constructor. The guard clears it even if construction throws.
    creating_ = true;
    quelvo::sys::ScopeGuard created([this] { creating_ = false; });
    TCustomEdit::Construct(owner);
    helper_.reset(CreateObject<TcxCustomInnerTextEditHelper>(this));
    SetTabStop(false);
    // Without this style a double click would arrive as a plain click, and DblClick would have
    // nothing to pass to the editor.
    SetControlStyle(ControlStyle() + TControlStyle{csDoubleClicks});
    SetParentColor(true);
    SetParentFont(false);
    alignment_ = cxEditDefaultHorzAlignment;
    internalUpdating_ = false;
    echoMode_ = eemNormal;
    UpdateEchoMode();
}

void TcxCustomInnerTextEdit::Destroy()
{
    // The helper works on this edit through edit_, so it goes before the inherited part is torn
    // down.
    helper_.reset();
    TCustomEdit::Destroy();
}

// Null when the owner is not a text editor. The edit then works as a plain one, which is why
// callers test the result.
TcxCustomTextEdit* TcxCustomInnerTextEdit::GetContainer() const { return dynamic_cast<TcxCustomTextEdit*>(Owner()); }

TcxContainer* TcxCustomInnerTextEdit::GetControlContainer() { return GetContainer(); }

// The edit's own caret index: the same answer as bisecting by pixel
// positions, without their 16-bit limit.
int TcxCustomInnerTextEdit::GetCursorPos() { return CaretIndex(); }

void TcxCustomInnerTextEdit::UpdateEchoMode()
{
    // '\0' makes the window show its text plainly. In the other modes an unset passwordChar_ falls
    // back to '*'.
    if (echoMode_ == eemNormal)
        TCustomEdit::SetPasswordChar('\0');
    else
        TCustomEdit::SetPasswordChar(passwordChar_ ? passwordChar_ : '*');
}

void TcxCustomInnerTextEdit::CreateParams(TCreateParams& params)
{
    TCustomEdit::CreateParams(params);
    // The alignment bits are cleared before one is chosen, so ES_RIGHT and ES_CENTER can't end up
    // set together. ES_LEFT is zero, so left alignment needs no bit and no branch below.
    params.Style &= ~static_cast<DWORD>(ES_LEFT | ES_RIGHT | ES_CENTER | WS_BORDER | WS_DLGFRAME | WS_THICKFRAME);
    if (alignment_ == taRightJustify)
        params.Style |= ES_RIGHT;
    else if (alignment_ == taCenter)
        params.Style |= ES_CENTER;
    // Lets the text scroll sideways. Without it typing would stop at the right edge of the window.
    params.Style |= ES_AUTOHSCROLL;
    params.ExStyle &= ~static_cast<DWORD>(WS_EX_CLIENTEDGE);
    cxSetRightToLeftAlignmentStyle(GetContainer(), *this, params);
}

void TcxCustomInnerTextEdit::CreateWnd()
{
    TCustomEdit::CreateWnd();
    // Margins belong to the window, not to this object, so each newly created window needs them
    // again, also after SetAlignment had it recreated.
    AdjustMargins();
}

void TcxCustomInnerTextEdit::CreateHandle()
{
    if (TcxCustomTextEdit* container = GetContainer())
        container->ClearSavedChildControlRegions();
    TCustomEdit::CreateHandle();
}

// The editor frames the text itself: no left margin, one pixel for the
// caret at the right.
void TcxCustomInnerTextEdit::AdjustMargins()
{
    // The low word is the left margin and the high word the right one, so MAKELONG(0, 1) gives 0
    // and 1 pixels.
    if (HandleAllocated())
        SendMessageA(Handle(), EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(0, 1));
}

void TcxCustomInnerTextEdit::SetBounds(int left, int top, int width, int height)
{
    // The bounds are dropped, not remembered: whoever holds the lock has to set them again after
    // releasing it if they still matter.
    if (creating_ || boundsLockCount_ > 0)
        return;
    TcxCustomTextEdit* container = GetContainer();
    if (!container)
        return TCustomEdit::SetBounds(left, top, width, height);
    // Resizing can run handlers that free the editor, so the guard looks at the token before it
    // unlocks. The lock keeps the editor from realigning its children in response to this very
    // change.
    auto alive = container->AliveToken();
    container->LockAlignControls(true);
    quelvo::sys::ScopeGuard unlock([&] {
        if (*alive)
            container->LockAlignControls(false);
    });
    TCustomEdit::SetBounds(left, top, width, height);
}

void TcxCustomInnerTextEdit::LockBounds(bool lock)
{
    // Locks nest: after two locks and one unlock the count is 1 and the bounds stay fixed. A
    // surplus unlock leaves it at 0 and can't cancel a later lock.
    if (lock)
        ++boundsLockCount_;
    else if (boundsLockCount_ > 0)
        --boundsLockCount_;
}

void TcxCustomInnerTextEdit::SafelySetFocus()
{
    // With AutoSelect on, taking the focus would select the whole text and lose the caret
    // position. The old setting is put back afterwards, also on an exception, unless focus
    // handlers freed the edit.
    const bool autoSelect = AutoSelect();
    TCustomEdit::SetAutoSelect(false);
    auto alive = AliveToken();
    quelvo::sys::ScopeGuard restore([&] {
        if (*alive)
            TCustomEdit::SetAutoSelect(autoSelect);
    });
    SetFocus();
}

bool TcxCustomInnerTextEdit::CanFocus()
{
    TcxCustomTextEdit* container = GetContainer();
    return container ? container->CanFocusEx() : TCustomEdit::CanFocus();
}

TPopupMenu* TcxCustomInnerTextEdit::GetPopupMenu()
{
    // A menu set on the edit itself wins over the editor's.
    if (TPopupMenu* menu = TCustomEdit::GetPopupMenu())
        return menu;
    TcxCustomTextEdit* container = GetContainer();
    return container ? container->GetPopupMenu() : nullptr;
}

// ---- keys --------------------------------------------------------------------------

template <class Key, class Handler>
void TcxCustomInnerTextEdit::ForwardKey(Key& key, Handler&& handler)
{
    // After the call internalUpdating_ tells whether the editor took the key, and WMKeyDown and
    // WMChar read it once their dispatch returns. A key that is already 0 on arrival is not
    // forwarded and leaves the flag false.
    internalUpdating_ = false;
    TcxCustomTextEdit* container = GetContainer();
    if (!container || key == 0)
        return;
    auto alive = AliveToken();
    try {
        handler(container);
    } catch (...) {
        // A handler that throws counts as having taken the key. The exception still goes on to the
        // caller.
        if (*alive)
            internalUpdating_ = true;
        throw;
    }
    if (*alive && key == 0)
        internalUpdating_ = true;
}

void TcxCustomInnerTextEdit::KeyDown(WORD& key, TShiftState shift)
{
    auto alive = AliveToken();
    // The key is passed by reference: an editor that sets it to 0 keeps it from the inherited
    // handling below.
    ForwardKey(key, [&](TcxCustomTextEdit* container) { container->KeyDown(key, shift); });
    if (*alive && key != 0)
        TCustomEdit::KeyDown(key, shift);
}

void TcxCustomInnerTextEdit::KeyPress(char& key)
{
    auto alive = AliveToken();
    // Cleared before forwarding, so neither the editor's KeyPress nor the edit sees a Tab
    // character. KeyUp does the same with VK_TAB.
    if (key == '\t')
        key = 0;
    ForwardKey(key, [&](TcxCustomTextEdit* container) { container->KeyPress(key); });
    if (!*alive)
        return;
    // The edit would beep: an in-place editor, a popup that took the key or
    // an editor told not to beep gets Enter and Escape silently.
    TcxCustomTextEdit* container = GetContainer();
    // This follows the forwarding because the editor must see the key first, and may close its
    // popup on it. BeepOnEnter counts for Enter alone: Escape in a standalone editor whose popup
    // did not take it still reaches the edit.
    if (container && (key == '\r' || key == '\x1B') &&
        (container->IsInplace() || container->PopupClosedByKey() || (key == '\r' && !container->BeepOnEnter()))) {
        container->SetPopupClosedByKey(false);
        key = 0;
    }
    if (key != 0)
        TCustomEdit::KeyPress(key);
}

void TcxCustomInnerTextEdit::KeyUp(WORD& key, TShiftState shift)
{
    auto alive = AliveToken();
    if (key == VK_TAB)
        key = 0;
    ForwardKey(key, [&](TcxCustomTextEdit* container) { container->KeyUp(key, shift); });
    if (*alive && key != 0)
        TCustomEdit::KeyUp(key, shift);
}

// A popup key of an open popup goes to the popup's list; False lets the
// edit handle it after all.
bool TcxCustomInnerTextEdit::SendToPopup(TMessage& m)
{
    // Callers must have checked that there is an editor, as WMKeyDown does, for it is used here
    // untested.
    TcxCustomTextEdit* container = GetContainer();
    IcxTextEditLookupData* lookupData = container->ILookupData();
    TWinControl* list = lookupData ? lookupData->GetActiveControl() : nullptr;
    if (!list || !list->HandleAllocated())
        return false;
    m.Result = SendMessageA(list->Handle(), m.Msg, m.WParam, m.LParam);
    // Zero is the usual answer to a key message that was processed. Any other result sends the key
    // on to the edit.
    return m.Result == 0;
}

void TcxCustomInnerTextEdit::WMKeyDown(TMessage& m)
{
    TcxCustomTextEdit* container = GetContainer();
    const TShiftState shift = KeyDataToShiftState(m.LParam);
    // The order matters: SendToPopup really sends the message, so it comes last, after the key is
    // known to belong to an open popup.
    if (container && container->HasPopupWindow() &&
        container->ActiveProperties()->IsPopupKey(static_cast<WORD>(m.WParam), shift) && SendToPopup(m))
        return;
    TcxCustomInnerTextEditPrevState state;
    // Taken before the dispatch, so that the test below can tell a key that did something from one
    // that had no effect.
    SaveTextEditState(this, true, state);
    internalUpdating_ = false;
    auto alive = AliveToken();
    TCustomEdit::Dispatch(m);
    // The key as the handlers left it: a form that previews keys may have
    // taken it before the editor saw it.
    WORD key = static_cast<WORD>(m.WParam);
    // The editor hears of keys that nobody took and that changed neither text nor selection. Left
    // at position 0 gets through to DoAfterKeyDown, while Left at position 3 moves the caret to 2
    // and stops here. The token is tested first, since the other tests read this edit.
    if (!*alive || !container || internalUpdating_ || CheckTextEditState(this, state) || key == 0)
        return;
    container->DoAfterKeyDown(key, shift);
}

void TcxCustomInnerTextEdit::WMChar(TMessage& m)
{
    TcxCustomInnerTextEditPrevState state;
    SaveTextEditState(this, true, state);
    internalUpdating_ = false;
    auto alive = AliveToken();
    TCustomEdit::Dispatch(m);
    TcxCustomTextEdit* container = *alive ? GetContainer() : nullptr;
    if (!container)
        return;
    // With two characters pending the first lowers the count to 1 and the second to 0, and that is
    // when the selection is restored. Doing it earlier would let the second character act on the
    // restored selection.
    if (imeCharCount_ > 0 && --imeCharCount_ == 0 && container->FindSelection())
        helper_->RestoreSelection();
    container->UnlockLookupDataTextChanged();
    // A character that changed the text or selection ends the find selection. If the editor took
    // the key itself, its own setting stands.
    if (!internalUpdating_ && CheckTextEditState(this, state))
        container->SetFindSelection(false);
}

void TcxCustomInnerTextEdit::WMGetDlgCode(TMessage& m)
{
    TCustomEdit::Dispatch(m);
    m.Result |= DLGC_WANTCHARS;
    // GetKeyState is negative while the key is down. Plain Tab thus comes to the edit, and
    // Ctrl+Tab is not asked for here.
    if (GetKeyState(VK_CONTROL) >= 0)
        m.Result |= DLGC_WANTTAB;
    TcxCustomTextEdit* container = GetContainer();
    // In a grid cell or with an open popup, Enter, Escape and the arrows must come here and not be
    // used by a surrounding dialog.
    if (container && (container->IsInplace() || container->HasPopupWindow()))
        m.Result |= DLGC_WANTALLKEYS;
}

// ---- clipboard ---------------------------------------------------------------------

// The editor decides: it may hand the message back to the edit window
// (PassToEdit) or change the text itself.
void TcxCustomInnerTextEdit::WMClipboard(TMessage& m)
{
    TcxCustomTextEdit* container = GetContainer();
    if (!container)
        return TCustomEdit::Dispatch(m);
    // A read-only edit ignores paste and clear. Cut goes on, because below it turns into a copy.
    if (m.Msg != WM_CUT && ReadOnly())
        return;
    auto alive = container->AliveToken();
    // The former value is restored rather than false, so a call made inside another user change
    // does not end that one early.
    const bool userChange = container->IsUserChange();
    container->SetUserChange(true);
    // The pointer refers to the caller's message and is valid just for this call, so the guard
    // must reset it before the method returns.
    container->innerClipboardMessage_ = &m;
    quelvo::sys::ScopeGuard restore([&] {
        if (!*alive)
            return;
        container->SetUserChange(userChange);
        container->innerClipboardMessage_ = nullptr;
    });
    switch (m.Msg) {
    case WM_CUT: return ReadOnly() ? container->CopyToClipboard() : container->CutToClipboard();
    case WM_PASTE: return container->PasteFromClipboard();
    default: return container->ClearSelection();
    }
}

// Goes straight to the inherited Dispatch. Through this class's own Dispatch the message would
// land in WMClipboard again and loop.
void TcxCustomInnerTextEdit::PassToEdit(TMessage& m) { TCustomEdit::Dispatch(m); }

// ---- focus, mouse and messages -----------------------------------------------------

void TcxCustomInnerTextEdit::WMFocus(TMessage& m)
{
    auto alive = AliveToken();
    TCustomEdit::Dispatch(m);
    TcxCustomTextEdit* container = *alive ? GetContainer() : nullptr;
    if (!container || ComponentState().Contains(csDestroying) || container->GetIsDestroying())
        return;
    const HWND from = reinterpret_cast<HWND>(m.WParam);
    // For WM_SETFOCUS, WParam is the window that lost the focus. If that is the editor's own
    // window, the focus merely moved inside the editor and nothing is reported.
    if (m.Msg == WM_SETFOCUS && container->HandleAllocated() && from == container->Handle())
        return;
    container->FocusChanged();
}

void TcxCustomInnerTextEdit::WMSize(TMessage& m)
{
    TCustomEdit::Dispatch(m);
    AdjustMargins();
}

void TcxCustomInnerTextEdit::CMMouseEnterLeave(TMessage& m)
{
    auto alive = AliveToken();
    TCustomEdit::Dispatch(m);
    if (!*alive)
        return;
    // A zero LParam stands for this edit itself.
    auto* control = m.LParam ? reinterpret_cast<TControl*>(m.LParam) : this;
    if (m.Msg == CM_MOUSEENTER)
        MouseEnter(control);
    else
        MouseLeave(control);
}

void TcxCustomInnerTextEdit::MouseLeave(TControl*)
{
    if (TcxCustomTextEdit* container = GetContainer())
        container->ShortRefreshContainer(false);
}

bool TcxCustomInnerTextEdit::IsContainerAutoDrag()
{
    TcxCustomTextEdit* container = GetContainer();
    return container && container->DragMode() == dmAutomatic && !container->IsDesigning();
}

void TcxCustomInnerTextEdit::WndProc(TMessage& m)
{
    TcxCustomTextEdit* container = GetContainer();
    if (container && container->InnerControlMenuHandler(m))
        return;
    // The press starts a drag of the editor and never reaches the inherited window procedure, so
    // it neither moves the caret nor runs MouseDown.
    if ((m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK) && IsContainerAutoDrag())
        return container->BeginDrag(false, -1);
    TCustomEdit::WndProc(m);
}

void TcxCustomInnerTextEdit::Dispatch(TMessage& m)
{
    switch (m.Msg) {
    case WM_CHAR: return WMChar(m);
    case WM_CLEAR:
    case WM_CUT:
    case WM_PASTE: return WMClipboard(m);
    // A result of 1 tells Windows that the background is done, which spares the flicker of erasing
    // before the text is painted.
    case WM_ERASEBKGND: m.Result = 1; return;
    case WM_GETDLGCODE: return WMGetDlgCode(m);
    case WM_KEYDOWN: return WMKeyDown(m);
    case WM_SETFOCUS:
    case WM_KILLFOCUS: return WMFocus(m);
    // CreateParams removed the borders, so there is no frame to paint.
    case WM_NCPAINT: m.Result = 0; return;
    case WM_SIZE: return WMSize(m);
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE: return CMMouseEnterLeave(m);
    default: return TCustomEdit::Dispatch(m);
    }
}

void TcxCustomInnerTextEdit::DefaultHandler(TMessage& m)
{
    TcxCustomTextEdit* container = GetContainer();
    if (container && container->InnerControlDefaultHandler(m))
        return;
    TCustomEdit::DefaultHandler(m);
}

void TcxCustomInnerTextEdit::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    auto alive = AliveToken();
    TCustomEdit::MouseDown(button, shift, x, y);
    TcxCustomTextEdit* container = *alive ? GetContainer() : nullptr;
    if (!container)
        return;
    // A handler of the editor's MouseDown may free the editor, so the flag is cleared through a
    // token of its own.
    auto containerAlive = container->AliveToken();
    container->SetInnerControlMouseDown(true);
    quelvo::sys::ScopeGuard clear([&] {
        if (*containerAlive)
            container->SetInnerControlMouseDown(false);
    });
    // The editor expects its own coordinates: with the edit at left 4, top 3, a press at 10, 5 is
    // passed on as 14, 8. The other mouse and drag methods shift the point likewise.
    container->MouseDown(button, shift, x + Left(), y + Top());
}

void TcxCustomInnerTextEdit::MouseMove(TShiftState shift, int x, int y)
{
    auto alive = AliveToken();
    TCustomEdit::MouseMove(shift, x, y);
    if (TcxCustomTextEdit* container = *alive ? GetContainer() : nullptr)
        container->MouseMove(shift, x + Left(), y + Top());
}

void TcxCustomInnerTextEdit::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    auto alive = AliveToken();
    TCustomEdit::MouseUp(button, shift, x, y);
    if (TcxCustomTextEdit* container = *alive ? GetContainer() : nullptr)
        container->MouseUp(button, shift, x + Left(), y + Top());
}

void TcxCustomInnerTextEdit::DragOver(TObject* source, int x, int y, TDragState state, bool& accept)
{
    TcxCustomTextEdit* container = GetContainer();
    if (!container)
        return TCustomEdit::DragOver(source, x, y, state, accept);
    // Unlike the mouse methods, the inherited handler is not run as well: with an editor present,
    // it alone sets accept.
    container->DragOver(source, x + Left(), y + Top(), state, accept);
}

void TcxCustomInnerTextEdit::DragDrop(TObject* source, int x, int y)
{
    TcxCustomTextEdit* container = GetContainer();
    if (!container)
        return TCustomEdit::DragDrop(source, x, y);
    container->DragDrop(source, x + Left(), y + Top());
}

void TcxCustomInnerTextEdit::Click()
{
    auto alive = AliveToken();
    TCustomEdit::Click();
    // The edit's own click handler runs first and may free the edit, so the editor is looked up
    // after the token is tested.
    if (TcxCustomTextEdit* container = *alive ? GetContainer() : nullptr)
        container->Click();
}

void TcxCustomInnerTextEdit::DblClick()
{
    auto alive = AliveToken();
    TCustomEdit::DblClick();
    if (TcxCustomTextEdit* container = *alive ? GetContainer() : nullptr)
        container->DblClick();
}

// The editor takes the wheel.
bool TcxCustomInnerTextEdit::DoMouseWheel(TShiftState, int, POINT) { return false; }
