// The drop-down editor: opening and closing its popup by button, keys,
// typing, clicks and activation in a cell, handing typed characters to the
// control in the popup, posting the value when the popup accepts, and the
// size a user gave the popup, kept per cell or in the properties.
#include "components/editors/cxDropDownEdit.h"

#include "platform/system/scope_guard.h"

using namespace hostlib;

namespace {

using quelvo::sys::FlagScope;

// Several button styles share one kind: btsFlat, btsSimple and btsHotFlat all give lfFlat. A style
// not listed here gives lfStandard.
TcxLookAndFeelKind KindOfButtonStyle(TcxEditButtonStyle style)
{
    switch (style) {
    case btsFlat:
    case btsSimple:
    case btsHotFlat: return lfFlat;
    case btsUltraFlat: return lfUltraFlat;
    case btsOffice11: return lfOffice11;
    default: return lfStandard;
    }
}

TcxPopupAlignHorz PopupAlignHorz(TAlignment alignment)
{
    switch (alignment) {
    case taRightJustify: return pahRight;
    case taCenter: return pahCenter;
    default: return pahLeft;
    }
}

// Keys that type a character.
bool IsCharacterKey(WORD key)
{
    // The test is on virtual key codes, not characters, so 'A' to 'Z' stands for the letter keys
    // in either case. Shift, Ctrl and Alt play no part here; IsEditorKey checks Ctrl and Alt
    // before it asks.
    return key == VK_SPACE || (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z') ||
           (key >= VK_NUMPAD0 && key <= VK_DIVIDE) || (key >= 0xBA && key <= 0xE2);
}

} // namespace

// ---- the popup look and feel -------------------------------------------------------

TClass TcxEditPopupControlLookAndFeel::StaticClass()
{
    return DefineClass<TcxEditPopupControlLookAndFeel, TcxLookAndFeel>("TcxEditPopupControlLookAndFeel");
}

TcxCustomDropDownEdit* TcxEditPopupControlLookAndFeel::Edit() const { return As<TcxCustomDropDownEdit>(GetOwner()); }

TcxLookAndFeelKind TcxEditPopupControlLookAndFeel::InternalGetKind() const
{
    TcxCustomDropDownEdit* edit = Edit();
    if (!edit)
        return TcxLookAndFeel::InternalGetKind();
    if (edit->IsInplace())
        return edit->GetActiveStyle()->LookAndFeel()->Kind();
    TcxCustomEditViewInfo* viewInfo = edit->ViewInfo();
    // Before the first layout, or with no button to copy from, there is no style to follow.
    if (!viewInfo || viewInfo->ButtonCount() == 0)
        return lfStandard;
    return KindOfButtonStyle(viewInfo->ButtonsInfo.front()->Data.Style);
}

bool TcxEditPopupControlLookAndFeel::InternalGetNativeStyle() const
{
    TcxCustomDropDownEdit* edit = Edit();
    if (!edit || !edit->ViewInfo())
        return TcxLookAndFeel::InternalGetNativeStyle();
    return edit->ViewInfo()->NativeStyle;
}

// Compares what the editor resolves to now with what Kind() and NativeStyle() report, and hands
// the differences to Changed. When neither differs the set is empty, and Changed is still called.
void TcxEditPopupControlLookAndFeel::EditStyleChanged()
{
    TcxLookAndFeelValues changed;
    if (InternalGetKind() != Kind())
        changed.Include(lfvKind);
    if (InternalGetNativeStyle() != NativeStyle())
        changed.Include(lfvNativeStyle);
    Changed(changed);
}

// ---- the inner edit ----------------------------------------------------------------

TClass TcxCustomDropDownInnerEdit::StaticClass()
{
    return DefineClass<TcxCustomDropDownInnerEdit, TcxCustomInnerTextEdit>("TcxCustomDropDownInnerEdit");
}

void TcxCustomDropDownInnerEdit::KeyUp(WORD& key, TShiftState shift)
{
    // Read before the base runs, because the base takes the key by reference and may change it.
    const bool lonelyAlt = key == VK_MENU && !shift.Contains(ssShift) && !shift.Contains(ssCtrl);
    TcxCustomInnerTextEdit::KeyUp(key, shift);
    if (!lonelyAlt || !HandleAllocated())
        return;
    MSG msg{};
    // PeekMessage can return WM_QUIT whatever the message filter says, and PM_REMOVE has then
    // taken it off the queue. It is posted again with its exit code, or the application's message
    // loop would miss it.
    while (PeekMessageA(&msg, Handle(), WM_CHAR, WM_CHAR, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
    }
}

// No hint over an editor whose popup is open.
void TcxCustomDropDownInnerEdit::Dispatch(TMessage& m)
{
    auto* edit = dynamic_cast<TcxCustomDropDownEdit*>(GetContainer());
    if (m.Msg == CM_HINTSHOW && edit && edit->HasPopupWindow()) {
        m.Result = 1;
        return;
    }
    TcxCustomInnerTextEdit::Dispatch(m);
}

// ---- construction ------------------------------------------------------------------

TClass TcxCustomDropDownEdit::StaticClass()
{
    return DefineClass<TcxCustomDropDownEdit, TcxCustomMaskEdit>("TcxCustomDropDownEdit");
}

TClass TcxCustomDropDownEditProperties::GetContainerClass() { return TcxCustomDropDownEdit::StaticClass(); }

TClass TcxCustomDropDownEdit::GetPropertiesClass() const { return TcxCustomDropDownEditProperties::StaticClass(); }
TClass TcxCustomDropDownEdit::GetEditDataClass() const { return TcxCustomDropDownEditData::StaticClass(); }
TClass TcxCustomDropDownEdit::GetInnerEditClass() const { return TcxCustomDropDownInnerEdit::StaticClass(); }

void TcxCustomDropDownEdit::Construct(TComponent* owner)
{
    TcxCustomMaskEdit::Construct(owner);
    // Until this line popupLookAndFeel_ is null, also for overrides the base reaches while it
    // constructs; RefreshContainer and ContainerStyleChanged test for that. In the designer
    // popupWindow_ stays null as well, so code that uses it must first know there is a window.
    popupLookAndFeel_.reset(CreateObject<TcxEditPopupControlLookAndFeel>(static_cast<TPersistent*>(this)));
    popupLookAndFeel_->OnChanged =
        TcxLookAndFeelChangedEvent::Bind(this, &TcxCustomDropDownEdit::PopupControlsLookAndFeelChanged);
    if (!IsDesigning())
        CreatePopupWindow();
}

// The active properties choose the window class, so a descendant changes its popup by overriding
// GetPopupWindowClass. The focus setting made here is refreshed by SetupPopupWindow; the topmost
// setting follows whether the editor is in place at this moment.
void TcxCustomDropDownEdit::CreatePopupWindow()
{
    TClass popupClass = ActiveProperties()->GetPopupWindowClass();
    popupWindow_.reset(CreateInstance<TcxCustomEditPopupWindow>(popupClass, static_cast<TWinControl*>(this)));
    popupWindow_->SetCaptureFocus(ActiveProperties()->PopupWindowCapturesFocus());
    popupWindow_->SetIsTopMost(!IsInplace());
    popupWindow_->SetModalMode(false);
    // The popup has no parent to follow: it reads and lays out its list as
    // the editor does.
    popupWindow_->SetBiDiMode(BiDiMode());
    popupWindow_->OnCloseQuery = TCloseQueryEvent::Bind(this, &TcxCustomDropDownEdit::PopupWindowCloseQuery);
    popupWindow_->OnClosed = TNotifyEvent::Bind(this, &TcxCustomDropDownEdit::PopupWindowClosed);
    popupWindow_->OnClosing = TNotifyEvent::Bind(this, &TcxCustomDropDownEdit::PopupWindowClosing);
    popupWindow_->OnShowed = TNotifyEvent::Bind(this, &TcxCustomDropDownEdit::PopupWindowShowed);
    popupWindow_->OnShowing = TNotifyEvent::Bind(this, &TcxCustomDropDownEdit::PopupWindowShowing);
}

// The lookup data lets go here, ahead of Destroy, which frees the popup window that
// InitializeLookupData handed to it.
void TcxCustomDropDownEdit::BeforeDestruction()
{
    if (ILookupData())
        ILookupData()->Deinitialize();
    TcxCustomMaskEdit::BeforeDestruction();
}

// The closed and closing events are detached first, so closing the window here does not run
// PopupWindowClosed: no size is stored, no OnCloseUp fires and nothing is posted from a dying
// editor. The window and the look and feel are freed after the base's Destroy, so overrides still
// called from there find them.
void TcxCustomDropDownEdit::Destroy()
{
    if (popupWindow_) {
        popupWindow_->OnClosed = {};
        popupWindow_->OnClosing = {};
        hostlib::DestroyStep(this, [this] { popupWindow_->CloseUp(false); });
    }
    TcxCustomMaskEdit::Destroy();
    popupWindow_.reset();
    popupLookAndFeel_.reset();
}

void TcxCustomDropDownEdit::CreateHandle()
{
    TcxCustomMaskEdit::CreateHandle();
    // SetupPopupWindow makes the same call at later openings, so the lookup data's Initialize must
    // bear being run more than once with the same popup window.
    InitializeLookupData();
}

// Null when the editor holds no cell data of this class, as outside a cell; callers test for it.
TcxCustomDropDownEditData* TcxCustomDropDownEdit::DropDownEditData() const
{
    return As<TcxCustomDropDownEditData>(EditData());
}

void TcxCustomDropDownEdit::InitializeEditData()
{
    if (TcxCustomDropDownEditData* data = DropDownEditData())
        data->Initialize(ActiveProperties());
}

// ---- state -------------------------------------------------------------------------

bool TcxCustomDropDownEdit::HasPopupWindow() { return popupWindow_ && popupWindow_->IsVisible(); }

// An open popup counts as focus, even when the keyboard focus has moved into its list. Code that
// needs the real focus must ask the inner edit's control, as FocusChanged does.
bool TcxCustomDropDownEdit::Focused() { return TcxCustomMaskEdit::Focused() || HasPopupWindow(); }

// An in-place editor moves with its cell when the rows move under it; an
// editor moved out of sight (its cell scrolled away) leaves the popup
// where it is, for its owner to close.
void TcxCustomDropDownEdit::SetBounds(int left, int top, int width, int height)
{
    // Compared before the base stores the new position. A change of size alone does not move the
    // popup.
    const bool moved = left != Left() || top != Top();
    TcxCustomMaskEdit::SetBounds(left, top, width, height);
    if (!moved || !HasPopupWindow() || !Parent()) return;
    const RECT view = Parent()->ClientRect();
    // Sideways any overlap with the parent's client area will do, but in height the editor must
    // lie wholly inside. With a view 200 high and an editor 20 high, top 180 still takes the popup
    // along (180 + 20 <= 200) and top 181 does not.
    if (left < view.right && left + width > view.left && top >= view.top && top + height <= view.bottom)
        popupWindow_->FollowOwner();
}

void TcxCustomDropDownEdit::SetDroppedDown(bool value)
{
    if (value == HasPopupWindow())
        return;
    if (value)
        DropDown();
    else
        CloseUp(false);
}

bool TcxCustomDropDownEdit::HasPopupControl() { return GetPopupFocusedControl() != nullptr; }

// Copies the popup state into the view data at the time it is created; the view data keeps no link
// to the editor's flags. View data of another class is passed on as it is.
TcxCustomEditViewData* TcxCustomDropDownEdit::CreateViewData()
{
    TcxCustomEditViewData* viewData = TcxCustomMaskEdit::CreateViewData();
    if (auto* dropDown = As<TcxCustomDropDownEditViewData>(viewData)) {
        dropDown->HasPopup = HasPopupWindow();
        dropDown->IsHotAndPopup = isHotAndPopup_;
        dropDown->InFindSelection = FindSelection();
    }
    return viewData;
}

void TcxCustomDropDownEdit::SetIsHotAndPopup()
{
    isHotAndPopup_ = HasPopupWindow() && ViewInfo()->ContainerState.Contains(csHotTrack);
}

bool TcxCustomDropDownEdit::RefreshContainer(POINT p, TcxMouseButton button, TShiftState shift, bool isMouseEvent)
{
    // Taken before the base recalculates, so the flag holds the hot state as it stood before this
    // mouse event. Other refreshes leave it alone.
    if (isMouseEvent)
        SetIsHotAndPopup();
    // Sizing may reach a resize handler that frees the editor.
    const auto alive = AliveToken();
    const bool refreshed = TcxCustomMaskEdit::RefreshContainer(p, button, shift, isMouseEvent);
    if (!*alive)
        return false;
    // A press on the editor's face closes an open popup without accepting. Mere movement has no
    // button, and a press on one of the editor's buttons has an index other than -1, so neither
    // closes it here.
    if (isMouseEvent && button != cxmbNone && HasPopupWindow() && ButtonVisibleIndexAt(p) == -1 &&
        PtInRect(&ViewInfo()->Bounds, p))
        CloseUp(false);
    if (popupLookAndFeel_)
        popupLookAndFeel_->EditStyleChanged();
    return refreshed;
}

// The base's handling may reach a handler that frees the editor.
void TcxCustomDropDownEdit::ContainerStyleChanged(TObject* sender)
{
    const auto alive = AliveToken();
    TcxCustomMaskEdit::ContainerStyleChanged(sender);
    if (*alive && popupLookAndFeel_)
        popupLookAndFeel_->EditStyleChanged();
}

// A popup that may no longer be sized forgets that the user resized it, and Deactivate then stores
// that in the cell too. An open popup is set up again at once, so new settings show without
// reopening.
void TcxCustomDropDownEdit::PropertiesChanged(TObject* sender)
{
    if (!ActiveProperties()->PopupSizeable())
        popupResized_ = false;
    // Setting up may reach a handler that frees the editor.
    const auto alive = AliveToken();
    if (HasPopupWindow())
        SetupPopupWindow();
    if (*alive)
        TcxCustomMaskEdit::PropertiesChanged(sender);
}

// ---- opening -----------------------------------------------------------------------

void TcxCustomDropDownEdit::DoInitPopup()
{
    // The handler may free the editor.
    auto alive = AliveToken();
    // The editor's own properties are told first. With a repository item the active properties are
    // told as well; without one the second call is left out. DoPopup, DoCloseUp and DoCloseQuery
    // keep the same order.
    Properties()->OnInitPopup(this);
    if (*alive && RepositoryItem())
        ActiveProperties()->OnInitPopup(this);
}

void TcxCustomDropDownEdit::DoPopup()
{
    // The handler may free the editor.
    auto alive = AliveToken();
    Properties()->OnPopup(this);
    if (*alive && RepositoryItem())
        ActiveProperties()->OnPopup(this);
}

void TcxCustomDropDownEdit::DoCloseUp()
{
    // The handler may free the editor.
    auto alive = AliveToken();
    Properties()->OnCloseUp(this);
    if (*alive && RepositoryItem())
        ActiveProperties()->OnCloseUp(this);
}

// Either handler can refuse, and a refusal by the first skips the second. With no handler the
// popup may close. If a handler freed the editor the answer is False and nothing more is read.
bool TcxCustomDropDownEdit::DoCloseQuery()
{
    bool canClose = true;
    auto alive = AliveToken();
    Properties()->OnCloseQuery(this, canClose);
    if (!*alive)
        return false;
    if (canClose && RepositoryItem())
        ActiveProperties()->OnCloseQuery(this, canClose);
    return canClose;
}

void TcxCustomDropDownEdit::PopupWindowCloseQuery(TObject*, bool& canClose) { canClose = DoCloseQuery(); }

// OnInitPopup runs before the conditions are tested, so what its handler changes still counts for
// CanDropDown. It therefore also fires when the popup is open already or does not open in the end.
// CanDropDown is False in this class: a descendant has to override it before anything opens.
void TcxCustomDropDownEdit::DropDown()
{
    auto alive = AliveToken();
    DoInitPopup();
    if (!*alive || !popupWindow_ || HasPopupWindow() || !CanDropDown())
        return;
    if (ILookupData())
        ILookupData()->DropDown();
    // Setting up may reach a handler that frees the editor.
    SetupPopupWindow();
    if (!*alive)
        return;
    // The request to show is addressed to the popup's window handle, so the handle has to exist
    // first. A request still waiting is withdrawn by RemovePendingShowMessages.
    popupWindow_->HandleNeeded();
    popupWindow_->PostPopup(GetPopupFocusedControl());
}

// Serves both an opening and a change of properties while the popup is open. The order matters:
// the settings and the lookup data decide the size, and the size decides the position, since a
// popup placed above the editor must know its height.
void TcxCustomDropDownEdit::SetupPopupWindow()
{
    popupWindow_->SetCaptureFocus(ActiveProperties()->PopupWindowCapturesFocus());
    InitializeLookupData();
    InitializePopupWindow();
    popupWindow_->CalculateSize();
    const POINT position = popupWindow_->CalculatePosition();
    popupWindow_->SetBounds(position.x, position.y, popupWindow_->Width(), popupWindow_->Height());
    popupWindow_->RefreshPopupWindow();
}

void TcxCustomDropDownEdit::InitializePopupWindow()
{
    TcxCustomDropDownEditProperties* properties = ActiveProperties();
    TcxCustomEditPopupWindow* popup = popupWindow_.get();
    popup->SetAlignment(PopupAlignHorz(properties->PopupAlignment()));
    popup->SetClientEdge(properties->PopupClientEdge());
    popup->SetMinHeight(properties->PopupMinHeight());
    popup->SetMinWidth(properties->PopupMinWidth());
    popup->SetPopupAutoSize(properties->PopupAutoSize());
    popup->SetSizeable(properties->PopupSizeable());
    popup->SetSysPanelStyle(properties->PopupSysPanelStyle());
    TcxCustomDropDownEditData* data = DropDownEditData();
    // A sizeable popup in a cell takes the size kept in that cell's data. If StorePopupSize put
    // 300 by 220 there, the popup gets 300 by 220 whatever the properties say. In the other cases,
    // including a cell whose popup is not sizeable, the properties' sizes apply.
    const bool perCell = IsInplace() && properties->PopupSizeable() && data;
    popup->SetPopupWidth(perCell ? data->Width() : properties->PopupWidth());
    popup->SetPopupHeight(perCell ? data->Height() : properties->PopupHeight());
    popup->SetCloseButton(static_cast<TcxCustomEditStyle*>(GetActiveStyle())->PopupCloseButton());
    popup->SetBorderStyle(ViewInfo()->PopupBorderStyle);
    popup->SetNativeStyle(ViewInfo()->NativeStyle);
    popup->SetShadow(ViewInfo()->Shadow);
}

// Does nothing while there is no popup window to put the list in, which is so in the designer and
// until Construct has created it.
void TcxCustomDropDownEdit::InitializeLookupData()
{
    TcxCustomDropDownEditProperties* properties = ActiveProperties();
    if (!ILookupData() || IsDesigning() || !popupWindow_ || !properties->IsLookupDataVisual())
        return;
    ILookupData()->Initialize(popupWindow_.get());
}

// The lookup data's control is chosen only if the popup captures the focus; otherwise, or when the
// lookup data has no control, it is the inner edit's. Null means there is no inner edit to fall
// back on.
TWinControl* TcxCustomDropDownEdit::GetPopupFocusedControl()
{
    if (ILookupData() && ActiveProperties()->IsLookupDataVisual() && popupWindow_ && popupWindow_->CaptureFocus())
        if (TWinControl* control = ILookupData()->GetActiveControl())
            return control;
    return InnerEdit() ? InnerEdit()->GetControl() : nullptr;
}

// ViewInfo()->Bounds is in the editor's own coordinates and is moved by Left and Top into the
// parent's. With Left 10 and bounds from 0 to 100 the right edge becomes 110, plus the shadow's
// width if the editor has one, so the popup lines up with the shadow's outer edge.
RECT TcxCustomDropDownEdit::GetPopupWindowOwnerControlBounds()
{
    RECT r = ViewInfo()->Bounds;
    OffsetRect(&r, Left(), Top());
    if (ViewInfo()->Shadow)
        r.right += cxContainerShadowWidth;
    return r;
}

void TcxCustomDropDownEdit::PositionPopupWindowChilds(const RECT& clientRect)
{
    if (ILookupData())
        ILookupData()->PositionVisualArea(clientRect);
}

bool TcxCustomDropDownEdit::IsPopupLookupDataVisual()
{
    return ILookupData() && ActiveProperties()->IsLookupDataVisual() && ILookupData()->GetActiveControl();
}

bool TcxCustomDropDownEdit::CanResizePopupVisualArea(SIZE& clientSize, int maxHeight)
{
    return ILookupData() && ILookupData()->CanResizeVisualArea(clientSize, maxHeight);
}

// The two flags live for different times. resizedByUser_ covers one showing: it is cleared when
// the popup has shown and when it has closed. popupResized_ outlasts the popup and goes into the
// cell's data on Deactivate.
void TcxCustomDropDownEdit::PopupWindowResizedByUser()
{
    resizedByUser_ = true;
    popupResized_ = true;
}

void TcxCustomDropDownEdit::PopupWindowShowed(TObject*)
{
    ShortRefreshContainer(false);
    // The list is laid out before OnPopup fires, so the handler finds it in place.
    PositionPopupWindowChilds(popupWindow_->ViewInfo()->ClientRect);
    auto alive = AliveToken();
    DoPopup();
    if (!*alive)
        return;
    UpdateDrawValue();
    TcxCustomDropDownEditProperties* properties = ActiveProperties();
    if (ILookupData() && properties->UseLookupData() && FindSelection() && properties->ImmediateDropDown() &&
        popupWindow_->CaptureFocus()) {
        // Hands the list the part of the text before the selection, which is what the user typed.
        // With "Berlin" shown and the selection starting at 3, the list gets "Ber". The selection
        // start is a character position while substr counts bytes, hence the conversion.
        const std::string text = GetDisplayValue();
        ILookupData()->DroppedDown(text.substr(0, TextByteOffset(text, GetSelStart())));
    }
    resizedByUser_ = false;
}

// ---- closing -----------------------------------------------------------------------

void TcxCustomDropDownEdit::CloseUp(bool accepted)
{
    // Takes the highlighted item, posts the value, and hides the window last. Handlers run at
    // several of these steps and may free the editor, so the token is tested before the editor is
    // touched again.
    if (!HasPopupWindow())
        return;
    auto alive = AliveToken();
    {
        // Change events are held back over both the selection and the posting, and released when
        // this block ends, before the window closes.
        LockChangeEvents(true);
        quelvo::sys::ScopeGuard unlock([&] {
            if (*alive)
                LockChangeEvents(false);
        });
        if (accepted && ILookupData() && ActiveProperties()->UseLookupData()) {
            const Variant previous = ILookupData()->GetCurrentKey();
            {
                // Clicks are locked while the item is selected; afterwards DoClick runs once at
                // most, and only if the key really changed. Accepting the item with key 3 when 3
                // was current gives no click; moving from 3 to 5 gives one.
                LockClick(true);
                quelvo::sys::ScopeGuard unlockClick([&] {
                    if (*alive)
                        LockClick(false);
                });
                ILookupData()->SelectItem();
            }
            if (*alive && ModifiedAfterEnter() && !InternalVarEqualsExact(previous, ILookupData()->GetCurrentKey()))
                DoClick();
        }
        if (*alive && accepted)
            PostAfterCloseUp();
    }
    if (!*alive || !popupWindow_)
        return;
    // Asked before the window hides, because afterwards the focus is no longer in it. Only a focus
    // that was in the popup is brought back to the inner edit, so closing does not pull it away
    // from another control.
    const bool focusInPopup = IsFocusInPopup();
    popupWindow_->CloseUp(false);
    if (*alive && focusInPopup && InnerEdit())
        InnerEdit()->SafelySetFocus();
}

// Posts at the moment of accepting, while the popup is still open. Properties with
// GetAlwaysPostEditValue are left out, as PostIfAlwaysPosting serves them once the popup has
// closed; the two conditions exclude each other.
void TcxCustomDropDownEdit::PostAfterCloseUp()
{
    TcxCustomDropDownEditProperties* properties = ActiveProperties();
    if (!properties->GetAlwaysPostEditValue() && properties->ImmediatePost() && CanPostEditValue())
        InternalPostEditValue(true);
}

// Keeps the window's size only if the user changed it during this showing. In a cell it goes to
// that cell's data; otherwise it goes into the active properties, where it applies to whatever
// else uses them. InitializePopupWindow reads both back at the next opening.
void TcxCustomDropDownEdit::StorePopupSize()
{
    TcxCustomDropDownEditProperties* properties = ActiveProperties();
    if (!properties->PopupSizeable() || !resizedByUser_)
        return;
    TcxCustomDropDownEditData* data = DropDownEditData();
    if (IsInplace() && data) {
        data->SetPopupResized(true);
        data->SetWidth(popupWindow_->Width());
        data->SetHeight(popupWindow_->Height());
        return;
    }
    properties->SetPopupWidth(popupWindow_->Width());
    properties->SetPopupHeight(popupWindow_->Height());
}

// The size is stored before resizedByUser_ is cleared, because StorePopupSize depends on that
// flag.
void TcxCustomDropDownEdit::PopupWindowClosed(TObject*)
{
    StorePopupSize();
    resizedByUser_ = false;
    if (ILookupData())
        ILookupData()->CloseUp();
    // A focused fixed-list editor shows its selection bar only while closed, so its face has to be
    // drawn again now.
    if (ActiveProperties()->GetEditingStyle() == esFixedList)
        ShortRefreshContainer(false);
    auto alive = AliveToken();
    DoCloseUp();
    if (*alive)
        PostIfAlwaysPosting();
}

// Runs after any closing, accepted or not, since PopupWindowClosed does not know which it was. The
// value is posted only if it passes validation.
void TcxCustomDropDownEdit::PostIfAlwaysPosting()
{
    TcxCustomDropDownEditProperties* properties = ActiveProperties();
    if (!properties->GetAlwaysPostEditValue() || !properties->ImmediatePost())
        return;
    ChangeEventsLock unlock(*this);
    if (ValidateEdit(true) && CanPostEditValue())
        InternalPostEditValue(false);
}

// ---- keys --------------------------------------------------------------------------

bool TcxCustomDropDownEdit::ToggleKey(WORD key, TShiftState shift)
{
    // Alt+Up, Alt+Down and F4 toggle the popup, and closing this way accepts the item. F4 with Alt
    // is left alone, since Alt+F4 is the system's key for closing the window.
    const bool alt = shift.Contains(ssAlt);
    if (!((alt && (key == VK_UP || key == VK_DOWN)) || (key == VK_F4 && !alt)))
        return false;
    if (HasPopupWindow())
        CloseUp(true);
    else
        DropDown();
    return true;  // a handler may have freed the editor: nothing of it is read
}

// Enter and Escape close an open popup; True when the key was used.
bool TcxCustomDropDownEdit::CloseKey(WORD& key, TShiftState shift)
{
    if ((key != VK_RETURN && key != VK_ESCAPE) || shift.Contains(ssAlt) || !HasPopupWindow())
        return false;
    const bool escape = key == VK_ESCAPE;
    SetPopupClosedByKey(true);
    // The editing, close-up and change handlers may free the editor.
    auto alive = AliveToken();
    {
        const bool userChange = IsUserChange();
        SetUserChange(true);
        quelvo::sys::ScopeGuard restore([this, userChange, alive] {
            if (*alive)
                SetUserChange(userChange);
        });
        // DoEditing is asked only for Enter. If it refuses, the popup still closes but the item is
        // not taken; Escape closes without accepting in any case.
        const bool accept = !escape && DoEditing();
        if (*alive)
            CloseUp(accept);
    }
    if (!*alive)
        return true;
    // The popup may have stayed open, for instance because OnCloseQuery refused. The key then
    // counts as unused and goes on to the base's handling.
    if (HasPopupWindow())
        return false;
    if (escape && GetCapture() && (GetCapture() == Handle() || GetCapture() == InnerEdit()->GetControl()->Handle()))
        ReleaseCapture();
    return true;
}

void TcxCustomDropDownEdit::DoEditKeyDown(WORD& key, TShiftState shift)
{
    // Setting the key to 0 marks it as used. The key belongs to the caller, so this is valid even
    // after a handler has freed the editor.
    if (ToggleKey(key, shift) || CloseKey(key, shift)) {
        key = 0;
        return;
    }
    TcxCustomMaskEdit::DoEditKeyDown(key, shift);
}

void TcxCustomDropDownEdit::DoEditProcessTab(TShiftState shift)
{
    // Without PostPopupValueOnTab nothing is accepted here; when the focus leaves, DoExit closes
    // the popup without taking the item.
    if (HasPopupWindow() && ActiveProperties()->PostPopupValueOnTab())
        CloseUp(true);
    TcxCustomMaskEdit::DoEditProcessTab(shift);
}

bool TcxCustomDropDownEdit::IsEditorKey(WORD key, TShiftState shift)
{
    if (TcxCustomMaskEdit::IsEditorKey(key, shift))
        return true;
    if (!IsInplace() || !HasPopupWindow())
        return false;
    // With its popup open, an in-place editor claims the keys that do not type, so the container
    // does not act on them. Down and Ctrl+A give True; a plain A gives False here.
    return shift.Contains(ssAlt) || shift.Contains(ssCtrl) || !IsCharacterKey(key);
}

void TcxCustomDropDownEdit::PostPopupKey(char key)
{
    popupWindow_->HandleNeeded();
    // The cast stops sign extension where char is signed: the byte 0xE9 would otherwise arrive as
    // a huge value instead of 233.
    PostMessageA(popupWindow_->Handle(), CM_POPUPCONTROLKEY, static_cast<unsigned char>(key), 0);
}

void TcxCustomDropDownEdit::DoEditKeyPress(char& key)
{
    TcxCustomDropDownEditProperties* properties = ActiveProperties();
    // Codes below 32, such as Backspace (8) and Enter (13), do not open the popup. The cast keeps
    // characters above 127 from counting as negative. The message is sent, not posted, so DropDown
    // has run before the code below decides who gets the character.
    if (static_cast<unsigned char>(key) >= 32 && properties->ImmediateDropDown() && !HasPopupWindow() &&
        HandleAllocated()) {
        auto alive = AliveToken();
        SendMessageA(Handle(), CM_DROPDOWN, 0, 0);
        if (!*alive)
            return;
    }
    // Only an open popup takes the typed key: a closed one leaves it to the text.
    if (HasPopupWindow() && popupWindow_->CaptureFocus() && key != '\r' && CanDropDown() && HasPopupControl()) {
        PostPopupKey(key);
        key = 0;
        return;
    }
    TcxCustomMaskEdit::DoEditKeyPress(key);
}

// ---- activation --------------------------------------------------------------------

void TcxCustomDropDownEdit::Activate(TcxCustomEditData*& editData)
{
    // The base goes first, as the cell's data read next comes with the activation.
    TcxCustomMaskEdit::Activate(editData);
    TcxCustomDropDownEditData* data = DropDownEditData();
    popupResized_ = data && data->PopupResized() && ActiveProperties()->PopupSizeable();
    if (ActiveProperties()->ImmediatePopup())
        DropDown();
}

// True means the character that started the editing goes to the inner edit. It goes to the popup
// instead when typing opens the popup and the popup captures the focus; Enter is the exception.
bool TcxCustomDropDownEdit::SendActivationKey(char key)
{
    if (!ActiveProperties()->ImmediateDropDown())
        return true;
    return !(ActiveProperties()->PopupWindowCapturesFocus() && key != '\r');
}

void TcxCustomDropDownEdit::ActivateByKey(char key, TcxCustomEditData*& editData)
{
    TcxCustomDropDownEditProperties* properties = ActiveProperties();
    const bool printable = static_cast<unsigned char>(key) >= 32;
    const bool toInner = SendActivationKey(key);
    // With 'b' typed on a cell and a popup that captures the focus, toInner is False: the popup
    // opens here and 'b' is posted to it below. With ImmediatePopup the opening is left to
    // Activate.
    if (printable && properties->ImmediateDropDown() && !properties->ImmediatePopup() && !toInner)
        DropDown();
    TcxCustomMaskEdit::ActivateByKey(key, editData);
    if (!toInner && CanDropDown() && HasPopupControl())
        PostPopupKey(key);
}

void TcxCustomDropDownEdit::ActivateByMouse(TShiftState shift, int x, int y, TcxCustomEditData*& editData)
{
    // Tells MouseDown that this press only activates the cell, so DropDownOnClick does not open
    // the popup with the same click.
    FlagScope activating(activatingByMouse_, true);
    TcxCustomMaskEdit::ActivateByMouse(shift, x, y, editData);
}

bool TcxCustomDropDownEdit::Deactivate()
{
    // Closing comes first, because it may still write the user's size into the cell's data. The
    // resized flag follows, and both are done before the base deactivates.
    CloseUp(false);
    if (TcxCustomDropDownEditData* data = DropDownEditData())
        data->SetPopupResized(popupResized_);
    const bool result = TcxCustomMaskEdit::Deactivate();
    RemovePendingShowMessages();
    return result;
}

// A request to show the popup may still be waiting when editing ends. Left in the queue, it would
// open the popup for an editor that is no longer active.
void TcxCustomDropDownEdit::RemovePendingShowMessages()
{
    if (!popupWindow_)
        return;
    popupWindow_->CancelPostedPopup();
    if (!popupWindow_->HandleAllocated())
        return;
    MSG msg{};
    while (PeekMessageA(&msg, popupWindow_->Handle(), CM_SHOWPOPUPWINDOW, CM_SHOWPOPUPWINDOW, PM_REMOVE)) {
    }
}

// ---- mouse and focus ---------------------------------------------------------------

void TcxCustomDropDownEdit::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    auto alive = AliveToken();
    // The press that just closed the list on the way here opens nothing;
    // the flag is read once, whatever the press hit.
    closingPress_ = popupWindow_ && popupWindow_->JustClosed();
    if (closingPress_)
        popupWindow_->SetJustClosed(false);
    quelvo::sys::ScopeGuard pressed([this, alive] {
        if (*alive)
            closingPress_ = false;
    });
    // closingPress_ has to be set by now, since DoButtonDown reads it too. The guard above clears
    // it however this method ends, so it covers this one press.
    TcxCustomMaskEdit::MouseDown(button, shift, x, y);
    if (!*alive || activatingByMouse_ || closingPress_ || button != mbLeft || !ActiveProperties()->DropDownOnClick())
        return;
    const POINT p{x, y};
    if (PtInRect(&ViewInfo()->ClientRect, p) && !HasPopupWindow() && !isHotAndPopup_ && Focused())
        DropDown();
}

void TcxCustomDropDownEdit::DoButtonDown(int buttonVisibleIndex)
{
    TcxCustomMaskEdit::DoButtonDown(buttonVisibleIndex);
    // Without closingPress_, pressing the button of an open popup would close the list and open it
    // again with the same press.
    if (buttonVisibleIndex == ActiveProperties()->DropDownButtonVisibleIndex() && !HasPopupWindow() && !closingPress_)
        DropDown();
}

bool TcxCustomDropDownEdit::GetScrollLookupDataList(TcxEditScrollCause scrollCause)
{
    if (PropertiesChangeLocked() || ActiveProperties()->ChangedLocked())
        return false;
    // In a cell with the popup closed, the keyboard does not scroll through the list values. The
    // mouse wheel still does, and so does the keyboard once the popup is open.
    return !(IsInplace() && scrollCause == escKeyboard && !HasPopupWindow());
}

bool TcxCustomDropDownEdit::DoMouseWheel(TShiftState shift, int wheelDelta, POINT mousePos)
{
    if (TcxCustomMaskEdit::DoMouseWheel(shift, wheelDelta, mousePos))
        return true;
    if (!HasPopupWindow() || !GetScrollLookupDataList(escMouseWheel) || !ILookupData() ||
        !ActiveProperties()->UseLookupData() || ILookupData()->IsEmpty())
        return false;
    TWinControl* list = ILookupData()->GetActiveControl();
    if (!list || !list->HandleAllocated())
        return false;
    // The wheel distance travels in the high word. -120 becomes 65416 as a WORD, which the list
    // reads back as the signed -120. The low word is 0, so the state of Shift and Ctrl is not
    // passed on.
    SendMessageA(list->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(wheelDelta)),
                 MAKELPARAM(static_cast<WORD>(mousePos.x), static_cast<WORD>(mousePos.y)));
    return true;
}

bool TcxCustomDropDownEdit::IsFocusInPopup()
{
    const HWND focus = GetFocus();
    if (!focus || !popupWindow_ || !popupWindow_->HandleAllocated())
        return false;
    // IsChild covers controls nested at any depth but not the window itself, so that is compared
    // separately.
    return focus == popupWindow_->Handle() || IsChild(popupWindow_->Handle(), focus);
}

// A click into the popup's list moves the focus there; that is no leaving.
void TcxCustomDropDownEdit::FocusChanged()
{
    // The focus-change handlers may free the editor.
    const auto alive = AliveToken();
    TcxCustomMaskEdit::FocusChanged();
    if (!*alive)
        return;
    // Asks the inner edit's control, because the editor's own Focused() is True as long as the
    // popup is open. A popup that captures the focus is left out of this check.
    if (HasPopupWindow() && !popupWindow_->CaptureFocus() && !InnerEdit()->GetControl()->Focused() &&
        !IsFocusInPopup())
        CloseUp(false);
}

void TcxCustomDropDownEdit::DoExit()
{
    // A focused editor that goes has no styles left to lay itself out with.
    if (GetIsDestroying())
        return;
    // The close-up handlers may free the editor.
    const auto alive = AliveToken();
    CloseUp(false);
    if (*alive)
        TcxCustomMaskEdit::DoExit();
}

// ---- paste -------------------------------------------------------------------------

void TcxCustomDropDownEdit::PasteFromClipboard()
{
    if (!IsUserChange())
        return TcxCustomMaskEdit::PasteFromClipboard();
    const std::string before = GetDisplayValue();
    auto alive = AliveToken();
    TcxCustomMaskEdit::PasteFromClipboard();
    // A paste that leaves the displayed text as it was does not open the popup.
    if (!*alive || GetDisplayValue() == before || !ActiveProperties()->ImmediateDropDown() || HasPopupWindow())
        return;
    SendMessageA(Handle(), CM_DROPDOWN, 0, 0);
    // Posted, so the list looks up the pasted text only after the current message is finished. The
    // popup may be closed again by then, which is why DropDownByPasteHandler tests for it.
    if (*alive && ILookupData())
        PostMessageA(Handle(), CM_DROPDOWNBYPASTE, 0, 0);
}

void TcxCustomDropDownEdit::DropDownByPasteHandler()
{
    if (!HasPopupWindow() || !ILookupData())
        return;
    const Variant previous = ILookupData()->GetCurrentKey();
    {
        // As in CloseUp, clicks are locked during the search, and DoClick follows only if the
        // current key changed.
        LockClick(true);
        quelvo::sys::ScopeGuard unlock([this] { LockClick(false); });
        ILookupData()->TextChanged();
    }
    if (!InternalVarEqualsExact(previous, ILookupData()->GetCurrentKey()))
        DoClick();
    const TcxEditEditingStyle style = ActiveProperties()->GetEditingStyle();
    if (style == esFixedList)
        SetFindSelection(true);
    else if (style == esEdit)
        SetFindSelection(CursorPos() == TextCharCount(Text()) && ILookupData()->Find(Text()));
}

void TcxCustomDropDownEdit::Dispatch(TMessage& m)
{
    switch (m.Msg) {
    case CM_DROPDOWN: return DropDown();
    case CM_DROPDOWNBYPASTE: return DropDownByPasteHandler();
    case CM_BIDIMODECHANGED:
        // The base handles the change first, so BiDiMode() already gives the new mode when it is
        // copied to the popup.
        TcxCustomMaskEdit::Dispatch(m);
        if (popupWindow_) popupWindow_->SetBiDiMode(BiDiMode());
        return;
    default: return TcxCustomMaskEdit::Dispatch(m);
    }
}
