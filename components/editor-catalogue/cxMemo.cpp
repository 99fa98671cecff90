/*
 * Implements a multi-line text editor as a container control around an inner memo window, with the
 * properties, view data and drawing that go with it. Window messages reach the inner memo first;
 * its handlers pass keys, mouse, drag, clipboard and focus events to the container, which decides
 * what happens, edits through the TMemo base methods and then brings its edit value into line with
 * the text. Flags such as internalTextSetting_, clearing_ and swallowBreakChar_ stop one action
 * from coming back round and being handled twice. Event handlers may free either control, so code
 * that runs after them tests an alive token before touching members.
 */
#include "components/editor-catalogue/cxMemo.h"

#include <algorithm>

#include "components/editors/cxEditConsts.h"
#include "components/editors/cxEditDataBinding.h"
#include "components/foundation/cxGeometry.h"
#include "platform/controls/ctldefs.h"
#include "platform/graphics/winuserdraw.h"
#include "platform/graphics/wingdi.h"
#include "platform/hostlib/core/format.h"
#include "platform/hostlib/visual/forms.h"
#include "platform/system/scope_guard.h"
#include "platform/windows/winuser.h"

using namespace hostlib;

namespace {

// Not a byte count: TextByteOffset turns it into the byte length at which the text is cut.
constexpr int kDisplayTextLimit = 250;

// Every break of a replacement becomes CR LF: LF CR counts as two breaks,
// a lone LF or CR (text from programs that write them) as one.
std::string NormalizeBreaks(const std::string& text)
{
    std::string out;
    // A little spare room for added bytes; a text with many lone breaks still makes the string
    // grow.
    out.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The pair is tested before the single characters, so "a\r\nb" keeps one break while
        // "a\n\rb" becomes "a\r\n\r\nb". The bound check sends a CR at the very end to the
        // lone-break branch instead of reading past the text.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += "\r\n";
            // Steps over the LF of the pair, which would otherwise be met again and give a second
            // break.
            ++i;
        } else if (c == '\r' || c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

// ---- properties ---------------------------------------------------------------------------------

TClass TcxCustomMemoProperties::StaticClass()
{
    return DefineClass<TcxCustomMemoProperties, TcxCustomTextEditProperties>("TcxCustomMemoProperties");
}

TClass TcxMemoProperties::StaticClass()
{
    return DefineClass<TcxMemoProperties, TcxCustomMemoProperties>(
        "TcxMemoProperties", [](ClassBuilder<TcxMemoProperties>& b) {
            using P = TcxMemoProperties;
            // Alignment and MaxLength ask a method whether they are stored, where most of the
            // others compare with a fixed default.
            b.Property("Alignment", &P::Alignment, &P::SetAlignment).Stored(&P::IsAlignmentStored);
            // This default has to agree with the SetAutoSelect(false) in Construct; change the two
            // together.
            b.Property("AutoSelect", &P::AutoSelect, &P::SetAutoSelect).Default(false);
            b.Property("CharCase", &P::CharCase, &P::SetCharCase).Default(ecNormal);
            b.Property("HideSelection", &P::HideSelection, &P::SetHideSelection).Default(true);
            b.Property("ImeMode", &P::ImeMode, &P::SetImeMode).Default(imDontCare);
            b.Property("ImeName", &P::ImeName, &P::SetImeName);
            b.Property("MaxLength", &P::MaxLength, &P::SetMaxLength).Stored(&P::IsMaxLengthStored);
            b.Property("OEMConvert", &P::OEMConvert, &P::SetOEMConvert).Default(false);
            b.Property("ScrollBars", &P::ScrollBars, &P::SetScrollBars).Default(ssNone);
            b.Property("WantReturns", &P::WantReturns, &P::SetWantReturns).Default(true);
            b.Property("WantTabs", &P::WantTabs, &P::SetWantTabs).Default(false);
            b.Property("WordWrap", &P::WordWrap, &P::SetWordWrap).Default(true);
        });
}

void TcxCustomMemoProperties::Construct(TPersistent* owner)
{
    TcxCustomTextEditProperties::Construct(owner);
    // The qualified call is needed: it returns the alignment object with its vertical part, while
    // the memo's own Alignment() gives just the horizontal value. It runs after the base Construct
    // so that the base cannot overrule it.
    TcxCustomEditProperties::Alignment()->SetVert(taTopJustify);
    SetAutoSelect(false);
}

// A source that is not a memo's properties can supply only what the base class knows. From another
// memo the four extra settings are copied too, through their setters.
void TcxCustomMemoProperties::Assign(TPersistent* source)
{
    auto* other = As<TcxCustomMemoProperties>(source);
    if (!other) {
        TcxCustomTextEditProperties::Assign(source);
        return;
    }
    // Groups the setters into one update. The guard ends the update on every way out, so an
    // exception in a setter cannot leave it open.
    BeginUpdate();
    quelvo::sys::ScopeGuard endUpdate([this] { EndUpdate(); });
    TcxCustomTextEditProperties::Assign(source);
    SetScrollBars(other->scrollBars_);
    SetWantReturns(other->wantReturns_);
    SetWantTabs(other->wantTabs_);
    SetWordWrap(other->wordWrap_);
}

TClass TcxCustomMemoProperties::GetViewDataClass() { return TcxCustomMemoViewData::StaticClass(); }
TClass TcxCustomMemoProperties::GetViewInfoClass() { return TcxCustomMemoViewInfo::StaticClass(); }

// The short form is the first line, cut at the limit if it is longer. With the limit falling at
// byte 250, a first break at byte 40 leaves 40 bytes, and a first break at byte 260 leaves 250.
// With fullText the text comes back uncut, breaks included.
std::string TcxCustomMemoProperties::GetDisplayText(const Variant& editValue, bool fullText)
{
    std::string text = TcxCustomTextEditProperties::GetDisplayText(editValue, fullText);
    if (fullText) return text;
    const size_t head = TextByteOffset(text, kDisplayTextLimit);
    const size_t lineEnd = text.find_first_of("\r\n");
    if (lineEnd != std::string::npos && lineEnd < head) text.resize(lineEnd);
    else text.resize(head);
    return text;
}

// Without a provider the answer is evsText, the same as for a field that is not a blob.
TcxDataEditValueSource TcxCustomMemoProperties::GetEditValueSource(bool)
{
    IcxEditDefaultValuesProvider* provider = IDefaultValuesProvider();
    return provider && provider->IsBlob() ? evsValue : evsText;
}

// ---- view data and view info --------------------------------------------------------------------

TClass TcxCustomMemoViewData::StaticClass()
{
    return DefineClass<TcxCustomMemoViewData, TcxCustomTextEditViewData>("TcxCustomMemoViewData");
}

// Left alignment adds no flag, so it shares the default branch with any value not listed.
unsigned TcxCustomMemoViewData::GetDrawTextFlags()
{
    auto* properties = static_cast<TcxCustomMemoProperties*>(GetProperties());
    unsigned flags = cxPreventLeftExceed | cxExpandTabs | cxEditControl;
    switch (properties->Alignment()) {
    case taCenter: flags |= taCenterX; break;
    case taRightJustify: flags |= taRight; break;
    default: break;
    }
    const TScrollStyle bars = properties->ScrollBars();
    // A horizontal scroll bar means long lines run on to the right, so WordWrap counts only when
    // the style has none. With ssVertical or ssNone the text wraps at words, and inside a word
    // that is too long.
    if (properties->WordWrap() && bars != ssHorizontal && bars != ssBoth) flags |= cxWordBreak | cxCharBreak;
    return flags;
}

RECT TcxCustomMemoViewData::GetDrawTextOffset()
{
    auto* properties = static_cast<TcxCustomMemoProperties*>(GetProperties());
    // Both forms take two pixels from the width. Right-aligned text has both of them on its right
    // edge, other text has one on each side, so the width left for the text is the same.
    return properties->Alignment() == taRightJustify ? RECT{0, 1, 2, 1} : RECT{1, 1, 1, 1};
}

TClass TcxCustomMemoViewInfo::StaticClass()
{
    return DefineClass<TcxCustomMemoViewInfo, TcxCustomTextEditViewInfo>("TcxCustomMemoViewInfo");
}

void TcxCustomMemoViewInfo::DrawText(TcxCanvas* canvas)
{
    // Drawing stops at the first NUL. If there is none, find returns npos and substr takes the
    // whole text; a text that begins with NUL draws nothing.
    const std::string text = Text.substr(0, Text.find('\0'));
    if (text.empty()) return;
    canvas->SetFont(Font);
    // The colour is set after the font, so that the font just assigned does not decide it.
    canvas->Font()->SetColor(TextColor);
    PrepareCanvasFont(canvas);
    InternalTextOut(canvas, this, text, 0, 0, MaxLineCount, SelTextColor, SelBackgroundColor, SelLength, SelStart,
                    DrawTextFlags, TextRect);
}

// ---- inner memo ---------------------------------------------------------------------------------

TClass TcxCustomInnerMemoHelper::StaticClass()
{
    return DefineClass<TcxCustomInnerMemoHelper, TObject>("TcxCustomInnerMemoHelper");
}

// Puts a value into the memo from code without it counting as an edit. With no window or no
// container there are no change events to hold back, and the text is simply set.
void TcxCustomInnerMemoHelper::SetEditValue(const Variant& value)
{
    TcxCustomMemo* editor = memo_->GetContainer();
    if (!memo_->HandleAllocated() || !editor) {
        memo_->SetText(VarToStr(value));
        return;
    }
    // The guards unwind in reverse order: internalTextSetting_ is cleared first, then the events
    // are unlocked. The reset of OnEditValueChangedEvent at the end therefore happens while the
    // lock still holds.
    editor->LockChangeEvents(true);
    quelvo::sys::ScopeGuard unlock([editor] { editor->LockChangeEvents(false); });
    // While this is set, WMSetText returns after passing the message on, so the text is not sent
    // back to the container as a new edit value.
    memo_->internalTextSetting_ = true;
    quelvo::sys::ScopeGuard cleared([this] { memo_->internalTextSetting_ = false; });
    if (editor->IsInplace() && memo_->WordWrap()) memo_->Lines()->Clear();
    // The text whole: the lines would end it with a break.
    memo_->SetText(VarToStr(value));
    // Set in code: the value did not change by editing.
    editor->ChangeEventsCatcher()->OnEditValueChangedEvent = false;
}

TClass TcxCustomInnerMemo::StaticClass() { return DefineClass<TcxCustomInnerMemo, TMemo>("TcxCustomInnerMemo"); }

void TcxCustomInnerMemo::Construct(TComponent* owner)
{
    // SetBounds ignores calls while this is set, so sizing done by the base constructor has no
    // effect. The guard clears it when construction ends or throws.
    creating_ = true;
    quelvo::sys::ScopeGuard created([this] { creating_ = false; });
    TMemo::Construct(owner);
    SetTabStop(false);
    if (!ComponentState().Contains(csDesigning)) SetCursor(crIBeam);
    SetParentColor(true);
    SetParentFont(true);
    helper_.reset(CreateObject<TcxCustomInnerMemoHelper>(this));
    internalUpdating_ = false;
}

void TcxCustomInnerMemo::Destroy()
{
    helper_.reset();
    TMemo::Destroy();
}

// Null when the owner is missing or is no TcxCustomMemo. The handlers below therefore test the
// result and fall back to plain TMemo behaviour.
TcxCustomMemo* TcxCustomInnerMemo::GetContainer() const { return dynamic_cast<TcxCustomMemo*>(Owner()); }
TcxContainer* TcxCustomInnerMemo::GetControlContainer() { return GetContainer(); }

void TcxCustomInnerMemo::CreateParams(TCreateParams& params)
{
    TMemo::CreateParams(params);
    // Clears all alignment bits before one is set. ES_LEFT is zero, so a left-aligned memo is one
    // with neither ES_RIGHT nor ES_CENTER.
    params.Style &= ~static_cast<DWORD>(ES_LEFT | ES_RIGHT | ES_CENTER | WS_BORDER | WS_DLGFRAME | WS_THICKFRAME);
    if (alignment_ == taRightJustify) params.Style |= ES_RIGHT;
    else if (alignment_ == taCenter) params.Style |= ES_CENTER;
    params.ExStyle &= ~static_cast<DWORD>(WS_EX_CLIENTEDGE);
    cxSetRightToLeftAlignmentStyle(GetContainer(), *this, params);
    // Without CS_VREDRAW a change of height does not repaint the whole window.
    params.WindowClass.style &= ~static_cast<UINT>(CS_VREDRAW);
    // When lines do not wrap, a new width does not move the text either, so CS_HREDRAW goes too.
    // Wrapped text is laid out anew for each width and keeps it.
    if (ScrollBars() == ssHorizontal || ScrollBars() == ssBoth || !WordWrap())
        params.WindowClass.style &= ~static_cast<UINT>(CS_HREDRAW);
}

void TcxCustomInnerMemo::CreateHandle()
{
    if (TcxCustomMemo* container = GetContainer()) container->ClearSavedChildControlRegions();
    TMemo::CreateHandle();
}

void TcxCustomInnerMemo::CreateWnd()
{
    TMemo::CreateWnd();
    UpdateContainerScrollBars();
}

// Used after window creation, key presses and position changes, each of which may alter what the
// scroll bars have to show.
void TcxCustomInnerMemo::UpdateContainerScrollBars()
{
    if (TcxCustomMemo* container = GetContainer()) container->SetScrollBarsParameters(false);
}

void TcxCustomInnerMemo::SetAlignment(TAlignment value)
{
    TcxCustomMemo* container = GetContainer();
    // The substitution comes before the comparison. With left alignment forced and alignment_
    // already left, a request for right alignment changes nothing and the window is not rebuilt.
    if (container && container->ActiveProperties()->UseLeftAlignmentOnEditing()) value = taLeftJustify;
    if (value == alignment_) return;
    alignment_ = value;
    // Alignment is a window style read in CreateParams, so it takes effect through a new window.
    RecreateWnd();
}

// Without a window the request is dropped, not kept for later. SetSelStart and SetSelLength follow
// the same rule.
void TcxCustomInnerMemo::SelectAll()
{
    if (HandleAllocated()) TMemo::SelectAll();
}

void TcxCustomInnerMemo::SetSelStart(int value)
{
    if (HandleAllocated()) TMemo::SetSelStart(value);
}

void TcxCustomInnerMemo::SetSelLength(int value)
{
    if (HandleAllocated()) TMemo::SetSelLength(value);
}

// Calls are ignored during construction and while LockBounds is in force; nothing is saved to be
// applied afterwards.
void TcxCustomInnerMemo::SetBounds(int left, int top, int width, int height)
{
    if (creating_ || boundsLockCount_ > 0) return;
    TcxCustomMemo* container = GetContainer();
    if (!container) return TMemo::SetBounds(left, top, width, height);
    // The token is the container's, not the memo's, because the guard calls the container. The
    // resize may run handlers that free it.
    auto alive = container->AliveToken();
    container->LockAlignControls(true);
    quelvo::sys::ScopeGuard unlock([&] {
        if (*alive) container->LockAlignControls(false);
    });
    TMemo::SetBounds(left, top, width, height);
}

// Locks nest: two calls with true need two with false before SetBounds works again. A surplus
// unlock is ignored, so the count does not go below zero.
void TcxCustomInnerMemo::LockBounds(bool lock)
{
    if (lock) ++boundsLockCount_;
    else if (boundsLockCount_ > 0) --boundsLockCount_;
}

// Moves the focus here without selecting the text. DoEnter selects all when AutoSelect is on, so
// the setting is switched off for the call and put back afterwards if the memo still exists.
void TcxCustomInnerMemo::SafelySetFocus()
{
    const bool autoSelect = AutoSelect();
    TMemo::SetAutoSelect(false);
    auto alive = AliveToken();
    quelvo::sys::ScopeGuard restore([&] {
        if (*alive) TMemo::SetAutoSelect(autoSelect);
    });
    SetFocus();
}

bool TcxCustomInnerMemo::CanFocus()
{
    TcxCustomMemo* container = GetContainer();
    return container ? container->CanFocusEx() : TMemo::CanFocus();
}

TPopupMenu* TcxCustomInnerMemo::GetPopupMenu()
{
    // The memo's own menu wins; the container's is used when the memo has none.
    if (TPopupMenu* menu = TMemo::GetPopupMenu()) return menu;
    TcxCustomMemo* container = GetContainer();
    return container ? container->GetPopupMenu() : nullptr;
}

void TcxCustomInnerMemo::DoEnter()
{
    TMemo::DoEnter();
    if (AutoSelect()) SelectAll();
}

// ---- inner memo: keys ---------------------------------------------------------------------------

template <class Key, class Handler>
void TcxCustomInnerMemo::ForwardKey(Key& key, Handler&& handler)
{
    // After the call internalUpdating_ is true if the handler set the key to zero or threw, and
    // false if it left the key alone. WMKeyDown reads it to learn whether the key was used up. A
    // key that is already zero is not forwarded and leaves the flag false.
    internalUpdating_ = false;
    TcxCustomMemo* container = GetContainer();
    if (!container || key == 0) return;
    auto alive = AliveToken();
    try {
        handler(container);
    } catch (...) {
        // The exception goes on to the caller; the flag is written only if the memo outlived the
        // handler.
        if (*alive) internalUpdating_ = true;
        throw;
    }
    if (*alive && key == 0) internalUpdating_ = true;
}

void TcxCustomInnerMemo::KeyDown(WORD& key, TShiftState shift)
{
    // Must be cleared before the key is forwarded, because the container's KeyDown may set it for
    // the character that follows. Clearing it here keeps a leftover flag from eating a later
    // Enter.
    swallowBreakChar_ = false;
    auto alive = AliveToken();
    ForwardKey(key, [&](TcxCustomMemo* container) { container->KeyDown(key, shift); });
    // The key is passed by reference, so a container that used it has set it to zero and the base
    // class does not see it.
    if (*alive && key != 0) TMemo::KeyDown(key, shift);
    if (*alive) UpdateContainerScrollBars();
}

void TcxCustomInnerMemo::KeyPress(char& key)
{
    // Windows delivers the character of Enter after its key-down message: '\r' alone, '\n' with
    // Ctrl. When KeyDown has already inserted the break, this drops that character so that one
    // press gives one break.
    if (swallowBreakChar_ && (key == '\r' || key == '\n')) {
        swallowBreakChar_ = false;
        key = 0;
        return;
    }
    auto alive = AliveToken();
    TcxCustomMemo* container = GetContainer();
    // Zeroing the tab here keeps it from both the container and the base class, as ForwardKey
    // returns at once on a zero key.
    if (key == '\t' && container && !container->ActiveProperties()->WantTabs()) key = 0;
    ForwardKey(key, [&](TcxCustomMemo* c) { c->KeyPress(key); });
    if (*alive && key != 0) TMemo::KeyPress(key);
}

void TcxCustomInnerMemo::KeyUp(WORD& key, TShiftState shift)
{
    auto alive = AliveToken();
    TcxCustomMemo* container = GetContainer();
    if (key == VK_TAB && container && !container->ActiveProperties()->WantTabs()) key = 0;
    ForwardKey(key, [&](TcxCustomMemo* c) { c->KeyUp(key, shift); });
    if (*alive && key != 0) TMemo::KeyUp(key, shift);
}

void TcxCustomInnerMemo::WMKeyDown(TMessage& m)
{
    TcxCustomMemo* container = GetContainer();
    // A local copy that the key handlers cannot change. A key they used up is recognised by
    // internalUpdating_, not by this value.
    WORD key = static_cast<WORD>(m.WParam);
    const TShiftState shift = KeyDataToShiftState(m.LParam);
    TcxCustomInnerTextEditPrevState state;
    // The text state is saved before the key acts, so that CheckTextEditState can compare it with
    // the state afterwards.
    SaveTextEditState(this, true, state);
    internalUpdating_ = false;
    auto alive = AliveToken();
    TMemo::Dispatch(m);
    if (!*alive) return;
    UpdateContainerScrollBars();
    // DoAfterKeyDown runs only for a key that no handler consumed and for which CheckTextEditState
    // returned false. Up and Down are left out, since the memo uses them to move between its
    // lines.
    if (!container || internalUpdating_ || CheckTextEditState(this, state) || key == 0 || key == VK_UP ||
        key == VK_DOWN)
        return;
    container->DoAfterKeyDown(key, shift);
}

// The editor sees Tab unless Ctrl is held and decides itself whether it
// is typed.
void TcxCustomInnerMemo::WMGetDlgCode(TMessage& m)
{
    TMemo::Dispatch(m);
    // GetKeyState returns a negative value while the key is held, so zero or more means Ctrl is
    // up. With Ctrl down the base answer stands unchanged.
    if (GetKeyState(VK_CONTROL) >= 0) m.Result |= DLGC_WANTTAB;
}

// ---- inner memo: clipboard and text -------------------------------------------------------------

void TcxCustomInnerMemo::WMClear(TMessage& m)
{
    TcxCustomMemo* container = GetContainer();
    // The container's ClearSelection uses the TMemo method, whose WM_CLEAR arrives here again.
    // clearing_ lets that second message through to the window; without it the two would call each
    // other endlessly.
    if (!container || container->clearing_) return TMemo::Dispatch(m);
    if (ReadOnly()) return;
    const bool userChange = container->IsUserChange();
    // Marks the deletion as the user's, so that ClearSelection asks DoEditing first and the edit
    // value is not reset as it is after a change from code.
    container->SetUserChange(true);
    quelvo::sys::ScopeGuard restore([container, userChange] { container->SetUserChange(userChange); });
    container->ClearSelection();
}

void TcxCustomInnerMemo::WMClipboard(TMessage& m)
{
    TcxCustomMemo* container = GetContainer();
    if (!container) return TMemo::Dispatch(m);
    // In a read-only memo a paste is dropped, whereas a cut further down still copies the
    // selection.
    if (m.Msg == WM_PASTE && ReadOnly()) return;
    auto alive = container->AliveToken();
    const bool userChange = container->IsUserChange();
    // The container's methods test this flag to apply the rules for user edits. The old value is
    // put back rather than false, in case the call came from inside another user change.
    container->SetUserChange(true);
    quelvo::sys::ScopeGuard restore([&] {
        if (*alive) container->SetUserChange(userChange);
    });
    if (m.Msg == WM_PASTE) return container->PasteFromClipboard();
    // A cut that may not delete is turned into a copy.
    if (ReadOnly()) return container->CopyToClipboard();
    container->CutToClipboard();
}

void TcxCustomInnerMemo::EMReplaceSel(TMessage& m)
{
    const char* text = reinterpret_cast<const char*>(m.LParam);
    // A null text has no breaks to convert and goes on as it came.
    if (!text) return TMemo::Dispatch(m);
    const std::string normalized = NormalizeBreaks(text);
    const LPARAM original = m.LParam;
    m.LParam = reinterpret_cast<LPARAM>(normalized.c_str());
    // Declared after the string, so it runs before the string is freed. The sender gets its own
    // pointer back and the message is not left pointing at released memory.
    quelvo::sys::ScopeGuard restore([&m, original] { m.LParam = original; });
    auto alive = AliveToken();
    TMemo::Dispatch(m);
    TcxCustomMemo* container = *alive ? GetContainer() : nullptr;
    // The text has been replaced directly in the window, so the container's edit value has to be
    // read from it again.
    if (container) container->SynchronizeEditValue();
}

void TcxCustomInnerMemo::WMSetText(TMessage& m)
{
    auto alive = AliveToken();
    // The message is passed on first, so that Text() below returns the new text.
    TMemo::Dispatch(m);
    TcxCustomMemo* container = *alive ? GetContainer() : nullptr;
    // Set when SetEditValue is the source of the text, or when this method is already running; in
    // both cases the container is not to be told.
    if (!container || internalTextSetting_) return;
    // SetInternalEditValue may set the memo's text again. With the flag up that inner message
    // stops at the test above.
    internalTextSetting_ = true;
    quelvo::sys::ScopeGuard cleared([this] { internalTextSetting_ = false; });
    container->SetInternalEditValue(Variant(Text()));
}

void TcxCustomInnerMemo::WMSetFont(TMessage& m)
{
    TMemo::Dispatch(m);
    TcxCustomMemo* container = GetContainer();
    // Done after the message is passed on, since a new font can change an edit window's margins.
    // In a cell both margins are set back to zero.
    if (container && container->IsInplace() && HandleAllocated())
        SendMessageA(Handle(), EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
}

// ---- inner memo: focus, painting, mouse ---------------------------------------------------------

void TcxCustomInnerMemo::WMFocus(TMessage& m)
{
    auto alive = AliveToken();
    TMemo::Dispatch(m);
    TcxCustomMemo* container = *alive ? GetContainer() : nullptr;
    if (!container || ComponentState().Contains(csDestroying) || container->GetIsDestroying()) return;
    // For WM_SETFOCUS this is the window that lost the focus, for WM_KILLFOCUS the one that gets
    // it.
    const HWND from = reinterpret_cast<HWND>(m.WParam);
    // Focus handed down from the container stays within the same editor, so it is not reported as
    // a change. A loss of focus is reported wherever it goes.
    if (m.Msg == WM_SETFOCUS && container->HandleAllocated() && from == container->Handle()) return;
    container->FocusChanged();
}

void TcxCustomInnerMemo::WMWindowPos(TMessage& m)
{
    auto alive = AliveToken();
    TMemo::Dispatch(m);
    if (*alive) UpdateContainerScrollBars();
}

// The container draws the scroll bars: the window's own are left out of
// its frame painting, and the corner between them is filled.
void TcxCustomInnerMemo::WMNCPaint(TMessage& m)
{
    TcxCustomMemo* container = GetContainer();
    if (!container || !UsecxScrollBars() || !HandleAllocated()) return TMemo::Dispatch(m);
    const LONG style = GetWindowLongA(Handle(), GWL_STYLE);
    // Keeps only the bits that were present, so that the guard does not give the window a scroll
    // bar it never had.
    const LONG bars = style & (WS_HSCROLL | WS_VSCROLL);
    SetWindowLongA(Handle(), GWL_STYLE, style & ~bars);
    quelvo::sys::ScopeGuard restore([this, bars] {
        // The style is read again, not written back from the earlier copy, so other bits changed
        // during painting survive.
        SetWindowLongA(Handle(), GWL_STYLE, GetWindowLongA(Handle(), GWL_STYLE) | bars);
    });
    TMemo::Dispatch(m);
    // There is a corner only when both bars are present.
    if ((bars & (WS_HSCROLL | WS_VSCROLL)) != (WS_HSCROLL | WS_VSCROLL) || !GetScrollBarInfoProc) return;
    SCROLLBARINFO h{}, v{};
    h.cbSize = v.cbSize = sizeof(SCROLLBARINFO);
    if (!GetScrollBarInfoProc(Handle(), OBJID_HSCROLL, &h) || !GetScrollBarInfoProc(Handle(), OBJID_VSCROLL, &v)) return;
    // Element 0 is the state of the bar as a whole; the others describe its parts. If either bar
    // is hidden there is no corner to fill.
    if ((h.rgstate[0] | v.rgstate[0]) & (STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_OFFSCREEN)) return;
    RECT window{};
    GetWindowRect(Handle(), &window);
    // The vertical bar gives the left and right edges, the horizontal bar the top and bottom. For
    // a window at (100, 100) with bars at x 283 to 300 and y 173 to 190, the corner becomes (183,
    // 73, 200, 90) after the shift below.
    RECT corner{v.rcScrollBar.left, h.rcScrollBar.top, v.rcScrollBar.right, h.rcScrollBar.bottom};
    // Scroll bar rectangles are in screen coordinates, while the window DC starts at the window's
    // top left corner.
    OffsetRect(&corner, -window.left, -window.top);
    HDC dc = GetWindowDC(Handle());
    quelvo::sys::ScopeGuard release([this, dc] { ReleaseDC(Handle(), dc); });
    // A system colour brush belongs to Windows and is not deleted here; only the DC has to be
    // released.
    HBRUSH brush = GetSysColorBrush(COLOR_BTNFACE);
    FillRect(dc, &corner, brush);
}

void TcxCustomInnerMemo::CMMouseLeave(TMessage& m)
{
    auto alive = AliveToken();
    TMemo::Dispatch(m);
    if (!*alive) return;
    if (TcxCustomMemo* container = GetContainer()) container->ShortRefreshContainer(false);
}

void TcxCustomInnerMemo::WndProc(TMessage& m)
{
    TcxCustomMemo* container = GetContainer();
    // The container's menu handling sees each message before the memo does and may end it here.
    if (container && container->InnerControlMenuHandler(m)) return;
    // With automatic dragging a press starts a drag of the whole container, and the memo does not
    // get the click. In the designer the press goes on as usual.
    if ((m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK) && container &&
        container->DragMode() == dmAutomatic && !container->IsDesigning())
        return container->BeginDrag(false, -1);
    TMemo::WndProc(m);
}

void TcxCustomInnerMemo::Dispatch(TMessage& m)
{
    // The handlers pass messages on with TMemo::Dispatch. Calling this method from them would
    // bring the message straight back. WM_COPY is not listed, so a plain copy goes to the base
    // class.
    switch (m.Msg) {
    case WM_CLEAR: return WMClear(m);
    case WM_CUT:
    case WM_PASTE: return WMClipboard(m);
    case WM_GETDLGCODE: return WMGetDlgCode(m);
    case WM_KEYDOWN: return WMKeyDown(m);
    case WM_SETFOCUS:
    case WM_KILLFOCUS: return WMFocus(m);
    case WM_NCPAINT: return WMNCPaint(m);
    case WM_SETFONT: return WMSetFont(m);
    case WM_SETTEXT: return WMSetText(m);
    case WM_WINDOWPOSCHANGING:
    case WM_WINDOWPOSCHANGED: return WMWindowPos(m);
    case EM_REPLACESEL: return EMReplaceSel(m);
    case CM_MOUSELEAVE: return CMMouseLeave(m);
    default: return TMemo::Dispatch(m);
    }
}

void TcxCustomInnerMemo::DefaultHandler(TMessage& m)
{
    TcxCustomMemo* container = GetContainer();
    if (container && container->InnerControlDefaultHandler(m)) return;
    TMemo::DefaultHandler(m);
}

void TcxCustomInnerMemo::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    // Two tokens are needed: the memo's before its owner is asked for, and the container's before
    // the mouse flag is cleared.
    auto alive = AliveToken();
    TMemo::MouseDown(button, shift, x, y);
    TcxCustomMemo* container = *alive ? GetContainer() : nullptr;
    if (!container) return;
    auto containerAlive = container->AliveToken();
    container->SetInnerControlMouseDown(true);
    quelvo::sys::ScopeGuard clear([&] {
        if (*containerAlive) container->SetInnerControlMouseDown(false);
    });
    // Left and Top turn memo coordinates into container coordinates: with the memo at (1, 1), a
    // press at (10, 5) is reported as (11, 6). The other mouse and drag handlers do the same.
    container->MouseDown(button, shift, x + Left(), y + Top());
}

void TcxCustomInnerMemo::MouseMove(TShiftState shift, int x, int y)
{
    auto alive = AliveToken();
    TMemo::MouseMove(shift, x, y);
    if (TcxCustomMemo* container = *alive ? GetContainer() : nullptr) container->MouseMove(shift, x + Left(), y + Top());
}

void TcxCustomInnerMemo::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    auto alive = AliveToken();
    TMemo::MouseUp(button, shift, x, y);
    if (TcxCustomMemo* container = *alive ? GetContainer() : nullptr)
        container->MouseUp(button, shift, x + Left(), y + Top());
}

void TcxCustomInnerMemo::DragOver(TObject* source, int x, int y, TDragState state, bool& accept)
{
    TcxCustomMemo* container = GetContainer();
    if (!container) return TMemo::DragOver(source, x, y, state, accept);
    // The container alone decides whether to accept; the base method is used only when there is no
    // container.
    container->DragOver(source, x + Left(), y + Top(), state, accept);
}

void TcxCustomInnerMemo::DragDrop(TObject* source, int x, int y)
{
    TcxCustomMemo* container = GetContainer();
    if (!container) return TMemo::DragDrop(source, x, y);
    container->DragDrop(source, x + Left(), y + Top());
}

void TcxCustomInnerMemo::Click()
{
    auto alive = AliveToken();
    TMemo::Click();
    if (TcxCustomMemo* container = *alive ? GetContainer() : nullptr) container->Click();
}

void TcxCustomInnerMemo::DblClick()
{
    auto alive = AliveToken();
    TMemo::DblClick();
    if (TcxCustomMemo* container = *alive ? GetContainer() : nullptr) container->DblClick();
}

// ---- editor -------------------------------------------------------------------------------------

TClass TcxCustomMemo::StaticClass() { return DefineClass<TcxCustomMemo, TcxCustomTextEdit>("TcxCustomMemo"); }

TClass TcxMemo::StaticClass()
{
    return DefineClass<TcxMemo, TcxCustomMemo>("TcxMemo", [](ClassBuilder<TcxMemo>& b) {
        using C = TcxMemo;
        b.Property("Lines", &C::Lines, &C::SetLines);
        PublishFixedSizeEdit(b);
    });
}

TClass TcxCustomMemoProperties::GetContainerClass() { return TcxMemo::StaticClass(); }
TClass TcxCustomMemo::GetPropertiesClass() const { return TcxMemoProperties::StaticClass(); }
TClass TcxCustomMemo::GetInnerEditClass() const { return TcxCustomInnerMemo::StaticClass(); }

void TcxCustomMemo::Construct(TComponent* owner)
{
    // AdjustInnerEdit does nothing while this is set, so colours and fonts are not applied to a
    // half-built editor.
    constructing_ = true;
    quelvo::sys::ScopeGuard constructed([this] { constructing_ = false; });
    TcxCustomTextEdit::Construct(owner);
    // Switched off before the bounds are set, so that automatic sizing does not replace the height
    // given here.
    SetAutoSize(false);
    SetBounds(Left(), Top(), 185, 89);
}

TStrings* TcxCustomMemo::Lines() const { return InnerMemo()->Lines(); }
// Copies the contents of value into the memo's own list; the caller keeps its object.
void TcxCustomMemo::SetLines(TStrings* value) { InnerMemo()->Lines()->Assign(value); }

POINT TcxCustomMemo::CaretPos() const { return InnerMemo()->CaretPos(); }
void TcxCustomMemo::SetCaretPos(POINT value) { InnerMemo()->SetCaretPos(value); }

void TcxCustomMemo::ReadState(TReader& reader)
{
    TcxCustomTextEdit::ReadState(reader);
    // Loaded lines go into the inner memo, so the edit value has to be built from them afterwards.
    // With no lines the value is left as the base class read it.
    if (Lines()->Count() == 0) return;
    Variant value;
    PrepareEditValue(Variant(Lines()->Text()), value, InternalFocused());
    StoreEditValue(value);
}

void TcxCustomMemo::CreateParams(TCreateParams& params)
{
    TcxCustomTextEdit::CreateParams(params);
    params.WindowClass.style &= ~static_cast<UINT>(CS_VREDRAW);
    const TScrollStyle bars = ActiveProperties()->ScrollBars();
    // The container follows the same redraw rule as the inner memo: only wrapped text without a
    // horizontal bar needs a full repaint on a new width.
    if (bars == ssHorizontal || bars == ssBoth || !ActiveProperties()->WordWrap())
        params.WindowClass.style &= ~static_cast<UINT>(CS_HREDRAW);
}

void TcxCustomMemo::PropertiesChanged(TObject* sender)
{
    TcxCustomInnerMemo* memo = InnerMemo();
    // While changes are locked the memo keeps its old settings, but the base class is still
    // called.
    if (memo && !PropertiesChangeLocked()) {
        TcxCustomMemoProperties* properties = ActiveProperties();
        if (properties->ScrollBars() != memo->ScrollBars()) {
            // Set before the windows are rebuilt, so that the new ones are created with the new
            // style.
            memo->SetScrollBars(properties->ScrollBars());
            // The focused inner window going moves the focus, whose exit
            // handlers may free this editor, the inner memo with it.
            const auto alive = AliveToken();
            if (HandleAllocated()) RecreateWnd();
            if (!*alive) return;
            if (memo->HandleAllocated()) memo->RecreateWnd();
            if (!*alive) return;
        }
        memo->SetWantReturns(properties->WantReturns());
        memo->SetWantTabs(properties->WantTabs());
        memo->SetWordWrap(properties->WordWrap());
    }
    TcxCustomTextEdit::PropertiesChanged(sender);
}

void TcxCustomMemo::AdjustInnerEditPosition()
{
    TcxCustomInnerMemo* memo = InnerMemo();
    // Moving or aligning the memo can lead back to this method, and the flag ends such a nested
    // call at once.
    if (positioningMemo_ || !memo) return;
    positioningMemo_ = true;
    quelvo::sys::ScopeGuard done([this] { positioningMemo_ = false; });
    RECT wanted = ViewInfo()->ClientRect;
    // Leaves one pixel on each side: a client area of (0, 0, 185, 89) gives a memo at (1, 1) that
    // is 183 wide and 87 high.
    InflateRect(&wanted, -1, -1);
    const RECT current = memo->BoundsRect();
    // Unchanged bounds are not set again, which spares the messages a resize sends.
    if (!EqualRect(&current, &wanted))
        memo->SetBounds(wanted.left, wanted.top, wanted.right - wanted.left, wanted.bottom - wanted.top);
    AlignControls(memo, ViewInfo()->ClientRect);
}

void TcxCustomMemo::AdjustInnerEdit()
{
    TcxCustomInnerMemo* memo = InnerMemo();
    if (!memo || constructing_) return;
    // A new font may make the memo resize itself. The lock makes SetBounds ignore that, so the
    // place chosen by AdjustInnerEditPosition is kept.
    memo->LockBounds(true);
    quelvo::sys::ScopeGuard unlock([memo] { memo->LockBounds(false); });
    memo->SetColor(ViewInfo()->BackgroundColor());
    memo->SetFont(GetActiveStyle()->GetVisibleFont());
    // Comes after SetFont, which brings the colour of the style's font with it.
    memo->Font()->SetColor(ViewInfo()->TextColor);
}

void TcxCustomMemo::SetSize()
{
    TcxCustomTextEdit::SetSize();
    AdjustInnerEditPosition();
}

void TcxCustomMemo::InitializeViewData(TcxCustomEditViewData* viewData)
{
    TcxCustomTextEdit::InitializeViewData(viewData);
    viewData->HScrollBarVisible = false;
    viewData->VScrollBarVisible = false;
}

// The new font's handlers may free the memo.
void TcxCustomMemo::FontChanged()
{
    const auto alive = AliveToken();
    TcxCustomTextEdit::FontChanged();
    if (*alive) SetScrollBarsParameters(false);
}

// ---- editor: keys -------------------------------------------------------------------------------

bool TcxCustomMemo::CanKeyDownModifyEdit(WORD key, TShiftState shift)
{
    if (TcxCustomTextEdit::CanKeyDownModifyEdit(key, shift)) return true;
    // Enter changes the text when the memo wants returns, and with Ctrl held even when it does
    // not.
    if (key == VK_RETURN) return ActiveProperties()->WantReturns() || shift.Contains(ssCtrl);
    return key == VK_TAB && ActiveProperties()->WantTabs();
}

bool TcxCustomMemo::IsMemoNavigationKey(WORD key, TShiftState shift)
{
    switch (key) {
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    // Arrow keys count only without modifiers, whereas the paging keys, Home and End count with
    // any.
    case VK_DOWN: return shift.Empty();
    case VK_PRIOR:
    case VK_NEXT:
    case VK_HOME:
    case VK_END: return true;
    default: return false;
    }
}

// In a cell Enter is typed when the memo wants it without Ctrl, or does
// not want it and Ctrl is held; otherwise the cell's handling gets it.
void TcxCustomMemo::KeyDown(WORD& key, TShiftState shift)
{
    if (IsInplace() && key == VK_RETURN && shift.Contains(ssCtrl) != ActiveProperties()->WantReturns()) {
        DoEditKeyDown(key, shift);
        if (key == 0) return;
        // Typed here, with or without Ctrl; its character is not typed again.
        const bool userChange = IsUserChange();
        // As a user change the break has to fit within the maximum length and be allowed by
        // DoEditing.
        SetUserChange(true);
        quelvo::sys::ScopeGuard restore([this, userChange] { SetUserChange(userChange); });
        SetSelText("\r\n");
        // Set whether or not SetSelText inserted anything, so a break refused for lack of room is
        // not typed by its character instead.
        InnerMemo()->swallowBreakChar_ = true;
        key = 0;
        return;
    }
    TcxCustomTextEdit::KeyDown(key, shift);
}

void TcxCustomMemo::DoEditKeyDown(WORD& key, TShiftState shift)
{
    // The lines are the memo's to move through; the one-line editor would
    // hand these keys on.
    if (key == VK_UP || key == VK_DOWN || key == VK_PRIOR || key == VK_NEXT) return;
    if (key == VK_RETURN && IsInplace()) return;
    TcxCustomTextEdit::DoEditKeyDown(key, shift);
    // Tested after the base class, which may have consumed the key by setting it to zero.
    if (key == 'A' && shift.Contains(ssCtrl) && !shift.Contains(ssShift) && !shift.Contains(ssAlt) &&
        Lines()->Count() > 0) {
        SelectAll();
        // Called here because the key is zeroed next, and WMKeyDown skips DoAfterKeyDown for a
        // consumed key.
        DoAfterKeyDown(key, shift);
        key = 0;
    }
}

// ---- editor: editing ----------------------------------------------------------------------------

void TcxCustomMemo::InternalSynchronizeEditValue()
{
    // For changes made from code only: the value is read from the text and the editor counts as
    // unmodified. A user's change must keep its modified state, so nothing is done for it.
    if (IsUserChange()) return;
    ResetOnNewDisplayValue();
    SynchronizeEditValue();
    SetModified(false);
}

void TcxCustomMemo::ClearSelection()
{
    // DoEditing is asked only for a user's change and only when something is selected; if it
    // refuses, the text stays.
    if (GetSelLength() == 0 || (IsUserChange() && !DoEditing())) return;
    clearing_ = true;
    {
        // The inner block ends before the value is synchronised, so clearing_ covers just the
        // WM_CLEAR that the next call sends.
        quelvo::sys::ScopeGuard done([this] { clearing_ = false; });
        InnerMemo()->TMemo::ClearSelection();
    }
    InternalSynchronizeEditValue();
}

void TcxCustomMemo::CutToClipboard()
{
    if (GetSelLength() == 0) return;
    InnerMemo()->TMemo::CopyToClipboard();
    // Deletion goes through the same checks as any other. If it is refused, the copied text is
    // still on the clipboard.
    ClearSelection();
}

void TcxCustomMemo::SetSelText(const std::string& value)
{
    std::string text = value;
    const int maxLength = ActiveProperties()->GetMaxLength();
    // The length limit binds the user alone; code may insert a longer text.
    if (IsUserChange() && maxLength > 0) {
        // The selection is about to be replaced, so its characters count as free. With a maximum
        // of 10, 8 characters of text and 3 selected, room is 10 - (8 - 3) = 5.
        const int room = maxLength - (TextCharCount(Text()) - GetSelLength());
        if (room <= 0) return;
        // room counts characters and resize wants bytes, hence the conversion.
        text.resize(TextByteOffset(text, room));
    }
    // DoEditing comes last, so it is not called when there is nothing to insert.
    if (text.empty() || (IsUserChange() && !DoEditing())) return;
    InnerMemo()->TMemo::SetSelText(text);
    InternalSynchronizeEditValue();
}

void TcxCustomMemo::ChangeHandler(TObject* sender)
{
    // The change handlers may free the memo.
    const auto alive = AliveToken();
    TcxCustomTextEdit::ChangeHandler(sender);
    if (*alive) UpdateScrollBarsParameters();
}

// ---- editor: scroll bars and messages -----------------------------------------------------------

void TcxCustomMemo::UpdateScrollBarsParameters()
{
    if (GetIsDestroying() || !InnerMemo() || !HandleAllocated()) return;
    // Posted, not sent, so the bars are updated after the message now being handled has finished.
    // Dispatch answers it with SetScrollBarsParameters.
    PostMessageA(Handle(), CM_UPDATESCROLLBARS, 0, 0);
}

void TcxCustomMemo::Scroll(TScrollBarKind kind, TScrollCode code, int& position)
{
    TcxControl::Scroll(kind, code, position);
    TcxCustomInnerMemo* memo = InnerMemo();
    if (!memo || !memo->HandleAllocated()) return;
    HWND window = memo->Handle();
    // Single vertical steps move the text by exactly one line; every other request is passed on as
    // an ordinary scroll message.
    if (kind == sbVertical && (code == scLineUp || code == scLineDown)) {
        SendMessageA(window, EM_LINESCROLL, 0, code == scLineUp ? -1 : 1);
    } else {
        // A null handle tells the window that the message concerns its own standard scroll bar,
        // not a separate control.
        const HWND bar = nullptr;
        SendMessageA(window, kind == sbHorizontal ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(code, position),
                     reinterpret_cast<LPARAM>(bar));
    }
    // Reports where the memo really ended up, which may differ from the position asked for.
    position = GetScrollPos(window, kind == sbHorizontal ? SB_HORZ : SB_VERT);
    SetScrollBarsParameters(false);
}

void TcxCustomMemo::WMCommand(TMessage& m)
{
    // The inner memo's change reaches the change handlers, which may free the memo.
    const auto alive = AliveToken();
    TcxCustomTextEdit::Dispatch(m);
    if (!*alive) return;
    const WORD code = HIWORD(m.WParam);
    TcxCustomInnerMemo* memo = InnerMemo();
    // The sender's handle is compared, so notifications from other child windows do not count. The
    // bars follow once the memo has scrolled by itself.
    if (memo && memo->HandleAllocated() && reinterpret_cast<HWND>(m.LParam) == memo->Handle() &&
        (code == EN_HSCROLL || code == EN_VSCROLL))
        SetScrollBarsParameters(false);
}

void TcxCustomMemo::WndProc(TMessage& m)
{
    TcxCustomTextEdit::WndProc(m);
    // Tested after the base class has handled the message, when the new size or frame is in place.
    if (m.Msg == WM_WINDOWPOSCHANGED || m.Msg == WM_NCCALCSIZE || m.Msg == CM_WININICHANGE)
        UpdateScrollBarsParameters();
}

void TcxCustomMemo::Dispatch(TMessage& m)
{
    switch (m.Msg) {
    case WM_COMMAND: return WMCommand(m);
    case CM_UPDATESCROLLBARS: return SetScrollBarsParameters(false);
    default: return TcxCustomTextEdit::Dispatch(m);
    }
}

// ---- unit start-up ------------------------------------------------------------------------------

namespace {
// Initialised at compile time, so it is ready even if cxMemoInitialize runs during the start-up of
// other global objects.
constinit TcxEditUnitStarts gMemoStarts;
}  // namespace

void cxMemoInitialize()
{
    // Registers the memo's properties, under a name taken from the resources, only when Start
    // returns true.
    if (gMemoStarts.Start())
        GetRegisteredEditProperties()->Register(TcxMemoProperties::StaticClass(),
                                                cxGetResourceString(scxSEditRepositoryMemoItem));
}

void cxMemoFinalize()
{
    // Only the counterpart of Start; the registration made in cxMemoInitialize is not undone here.
    gMemoStarts.End();
}
