// The single-line text editor: the inner edit's placement and looks, the
// round trip between edit value and shown text, selection and clipboard
// editing under the maximum length, keys stepping through the lookup items
// and incremental completion of typed text from them.
#include "components/editors/cxTextEdit.h"

#include <algorithm>
#include <cstring>

#include "platform/hostlib/core/format.h"
#include "platform/hostlib/visual/clipboard.h"
#include "platform/hostlib/visual/forms.h"
#include "platform/system/scope_guard.h"

using namespace hostlib;

namespace {

using quelvo::sys::FlagScope;

// UpdateDisplayValue checks the shown text of these two styles against the properties and replaces
// it when invalid. The other styles are simply refreshed from the data binding.
bool IsListStyle(TcxEditEditingStyle style) { return style == esEditList || style == esFixedList; }
// For these styles IsEditClass keeps the inner edit out of view unless showInnerEdit_ forces it,
// and copying or replacing text first selects the whole text, since the user has no partial
// selection to work from.
bool IsNoTextStyle(TcxEditEditingStyle style) { return style == esFixedList || style == esNoEdit; }

} // namespace

// ---- construction ------------------------------------------------------------------

TClass TcxCustomTextEdit::StaticClass() { return DefineClass<TcxCustomTextEdit, TcxCustomEdit>("TcxCustomTextEdit"); }

TClass TcxTextEdit::StaticClass()
{
    return DefineClass<TcxTextEdit, TcxCustomTextEdit>("TcxTextEdit", [](ClassBuilder<TcxTextEdit>& b) {
        PublishTextEdit(b);
    });
}

TClass TcxCustomTextEditProperties::GetContainerClass() { return TcxTextEdit::StaticClass(); }

void TcxCustomTextEdit::Construct(TComponent* owner)
{
    // While this is set AdjustInnerEdit returns early, so a refresh during the base construction
    // does not touch colours and fonts that are not ready. The guard clears it even when
    // construction throws.
    creatingEdit_ = true;
    quelvo::sys::ScopeGuard created([this] { creatingEdit_ = false; });
    TcxCustomEdit::Construct(owner);
    beepOnEnter_ = true;
    findSelection_ = false;
    InnerEdit()->GetControl()->SetColor(clWindow);
    SetParentColor(false);
    SetBounds(Left(), Top(), 121, 21);
    // Properties without a lookup class leave lookupData_ null. Code that works with items has to
    // allow for that, as ItemIndex and SetItemIndex do.
    if (TClass lookupClass = ActiveProperties()->GetLookupDataClass()) {
        lookupObject_.reset(CreateInstance<TcxInterfacedPersistent>(lookupClass, static_cast<TPersistent*>(this)));
        // lookupObject_ owns the instance and lookupData_ is a second view of the same object
        // through its interface, so the two must be set and cleared together.
        lookupData_ = dynamic_cast<IcxTextEditLookupData*>(lookupObject_.get());
        if (!lookupData_)
            ClassCastError(lookupClass, TcxInterfacedPersistent::StaticClass());
        lookupData_->SetOnSelectItem(TNotifyEvent::Bind(this, &TcxCustomTextEdit::HandleSelectItem));
    }
    cxFormatController()->AddListener(this);
}

void TcxCustomTextEdit::Destroy()
{
    // Leaving the listener list comes first, so that a format change cannot call FormatChanged on
    // an editor already being taken apart. The interface pointer is then cleared before its owner
    // frees the object.
    cxFormatController()->RemoveListener(this);
    lookupData_ = nullptr;
    lookupObject_.reset();
    TcxCustomEdit::Destroy();
}

TClass TcxCustomTextEdit::GetPropertiesClass() const { return TcxTextEditProperties::StaticClass(); }
TClass TcxCustomTextEdit::GetInnerEditClass() const { return TcxCustomInnerTextEdit::StaticClass(); }

void TcxCustomTextEdit::Loaded()
{
    TcxCustomEdit::Loaded();
    ShortRefreshContainer(false);
}

void TcxCustomTextEdit::FormatChanged()
{
    ActiveProperties()->Changed();
    // The edit value is unchanged, but its text depends on the format settings, so the text is
    // built again from the value.
    SynchronizeDisplayValue();
}

// ---- simple access -----------------------------------------------------------------

std::string TcxCustomTextEdit::Text() const { return const_cast<TcxCustomTextEdit*>(this)->InternalGetText(); }

std::string TcxCustomTextEdit::GetDisplayValue()
{
    return InnerEdit() ? VarToStr(InnerEdit()->GetEditValue()) : std::string();
}

void TcxCustomTextEdit::SetInternalDisplayValue(const Variant& value)
{
    // This writes straight to the inner edit, past the data binding and the validity checks that
    // SetDisplayText applies.
    if (InnerEdit())
        InnerEdit()->SetEditValue(value);
}

void TcxCustomTextEdit::PrepareEditValue(const Variant& displayValue, Variant& editValue, bool)
{
    // At this level the text itself is the edit value. The last parameter, which callers fill with
    // InternalFocused(), is ignored.
    editValue = displayValue;
}

void TcxCustomTextEdit::SelectAll() { InnerTextEdit()->SelectAll(); }

void TcxCustomTextEdit::SetSelection(int start, int length)
{
    SetSelStart(start);
    SetSelLength(length);
}

int TcxCustomTextEdit::GetSelStart()
{
    const TcxEditEditingStyle style = EditingStyle();
    // A fixed list reports its inner selection only during a find selection; otherwise callers see
    // an empty selection at 0. Code that needs the real one asks InnerTextEdit() directly, as
    // CopyToClipboard and CanChangeSelText do.
    if (style == esNoEdit || (style == esFixedList && !findSelection_))
        return 0;
    return InnerTextEdit()->GetSelStart();
}

int TcxCustomTextEdit::GetSelLength()
{
    const TcxEditEditingStyle style = EditingStyle();
    if (style == esNoEdit || (style == esFixedList && !findSelection_))
        return 0;
    return InnerTextEdit()->GetSelLength();
}

std::string TcxCustomTextEdit::GetSelText()
{
    const TcxEditEditingStyle style = EditingStyle();
    if (style == esNoEdit || (style == esFixedList && !findSelection_))
        return {};
    return InnerTextEdit()->GetSelText();
}

void TcxCustomTextEdit::SetSelStart(int value)
{
    // The setters are less strict than the getters: a fixed list accepts a selection here even
    // while GetSelStart still answers 0.
    if (EditingStyle() != esNoEdit)
        InnerTextEdit()->SetSelStart(value);
}

void TcxCustomTextEdit::SetSelLength(int value)
{
    if (EditingStyle() != esNoEdit)
        InnerTextEdit()->SetSelLength(value);
}

// CanChangeSelText does the cutting and checking and returns the complete new text with the caret
// position after the insertion. If it refuses, neither text nor selection is set here.
void TcxCustomTextEdit::SetSelText(const std::string& value)
{
    std::string newText;
    int cursor = 0;
    if (!CanChangeSelText(value, newText, cursor))
        return;
    // The change handler may free the editor.
    const auto alive = AliveToken();
    InternalSetDisplayValue(Variant(newText));
    if (*alive)
        SetSelection(cursor, 0);
}

int TcxCustomTextEdit::ItemIndex()
{
    TcxCustomTextEditLookupData* items = LookupData();
    return items ? items->CurrentKey() : -1;
}

Variant TcxCustomTextEdit::CurrentLookupKey() const { return lookupData_ ? lookupData_->GetCurrentKey() : Variant(); }

void TcxCustomTextEdit::SetItemIndex(int value)
{
    if (!lookupData_)
        return;
    const int previous = ItemIndex();
    {
        // Clicks are locked while the key changes, so that selecting the item does not raise one
        // of its own; the single Click comes at the end. The inner block ends the lock before that
        // call.
        LockClick(true);
        quelvo::sys::ScopeGuard unlock([this] { LockClick(false); });
        lookupData_->SetCurrentKey(Variant(value));
    }
    // The index is read back instead of compared with value, so a key the lookup data did not take
    // counts as no change and raises no Click.
    if (ItemIndex() == previous)
        return;
    SetModified(false);
    Click();
}

TObject* TcxCustomTextEdit::ItemObject()
{
    const int index = ItemIndex();
    // An index of -1 means no current item or no lookup data, and must not reach the item list.
    return index < 0 ? nullptr : ActiveProperties()->LookupItems()->Objects(index);
}

void TcxCustomTextEdit::SetItemObject(TObject* value) { SetItemIndex(ActiveProperties()->LookupItems()->IndexOfObject(value)); }

int TcxCustomTextEdit::CursorPos()
{
    auto* inner = dynamic_cast<TcxCustomInnerTextEdit*>(InnerEdit());
    return inner ? inner->GetCursorPos() : 0;
}

void TcxCustomTextEdit::SetEditingText(const std::string& value)
{
    // Editing must be granted before the text changes; a refusal leaves both the text and the
    // modified mark alone.
    if (!DoEditing())
        return;
    TcxCustomEdit::SetText(value);
    SetModifiedAfterEnter(true);
}

bool TcxCustomTextEdit::InternalDoEditing() { return EditingStyle() != esNoEdit; }

bool TcxCustomTextEdit::IsValidChar(char key)
{
    // A character passes if either the base or the properties accept it. The cast keeps bytes
    // above 127 from becoming negative indexes where char is signed.
    return TcxCustomEdit::IsValidChar(key) || ActiveProperties()->ValidChars()[static_cast<unsigned char>(key)];
}

void TcxCustomTextEdit::FillSizeProperties(TcxEditSizeProperties& sizeProperties)
{
    if (!ViewInfo())
        return;
    sizeProperties.MaxLineCount = 1;
    sizeProperties.Width = -1;
}

void TcxCustomTextEdit::DoOnNewLookupDisplayText(const std::string& text)
{
    Properties()->OnNewLookupDisplayText(this, text);
    // With a repository item the active properties may be a different object from the editor's
    // own, so both get the notification, the editor's own first.
    if (RepositoryItem())
        ActiveProperties()->OnNewLookupDisplayText(this, text);
}

void TcxCustomTextEdit::LookupKeyToEditValue(const Variant& key, Variant& value)
{
    // Call this only with lookupData_ set. The key is turned into its display text first and then
    // takes the same path as typed text, so a PrepareEditValue override also applies to lookup
    // keys.
    PrepareEditValue(Variant(lookupData_->GetDisplayText(key)), value, InternalFocused());
}

void TcxCustomTextEdit::ResetOnNewDisplayValue()
{
    if (lookupData_)
        SetFindSelection(false);
}

void TcxCustomTextEdit::Activate(TcxCustomEditData*& editData)
{
    TcxCustomEdit::Activate(editData);
    if (!HandleAllocated())
        return;
    // The selection is reset first, so without AutoSelect the caret starts at the beginning
    // instead of where an earlier use left it.
    SetSelection(0, 0);
    if (ActiveProperties()->AutoSelect())
        SelectAll();
}

void TcxCustomTextEdit::DoExit()
{
    // The exit's handlers may free the editor.
    const auto alive = AliveToken();
    TcxCustomEdit::DoExit();
    if (*alive) SetFindSelection(false);
}

void TcxCustomTextEdit::SetFindSelection(bool value)
{
    // A focused editor that goes still hears it lost the focus, with its
    // styles and properties already freed.
    if (!HandleAllocated() || GetIsDestroying() || value == findSelection_ || (value && findSelectionSuppressed_))
        return;
    findSelection_ = value;
    // The view info is calculated again for the present mouse position before the repaint, because
    // the drawn selection depends on findSelection_.
    CalculateViewInfo(ScreenToClient(InternalGetCursorPos()), false);
    UpdateDrawValue();
}

void TcxCustomTextEdit::SetHideInnerEdit(bool value)
{
    if (value == hideInnerEdit_)
        return;
    hideInnerEdit_ = value;
    ShortRefreshContainer(false);
}

void TcxCustomTextEdit::SetTesting(bool value)
{
    if (value == testing_)
        return;
    testing_ = value;
    ShortRefreshContainer(false);
}

void TcxCustomTextEdit::SetShowInnerEdit(bool value)
{
    if (value == showInnerEdit_)
        return;
    showInnerEdit_ = value;
    ShortRefreshContainer(false);
}

// ---- the inner edit ----------------------------------------------------------------

// An unfocused editor aligned other than left is painted by its view info.
bool TcxCustomTextEdit::IsEditClass()
{
    // The order of these tests sets the precedence: hiding beats forced showing, and forced
    // showing beats style, locks and design mode.
    if (hideInnerEdit_)
        return false;
    if (showInnerEdit_)
        return true;
    if (IsNoTextStyle(EditingStyle()) || PropertiesChangeLocked() || ActiveProperties()->ChangedLocked() ||
        IsDesigning())
        return false;
    // A left-aligned editor keeps its inner edit without focus. A centred or right-aligned one
    // shows it only while active, and its view info paints the text otherwise.
    return IsActiveControl() || ActiveProperties()->Alignment()->Horz() == taLeftJustify;
}

int TcxCustomTextEdit::InnerEditHeight()
{
    TcxCanvas* canvas = Canvas();
    canvas->SetFont(GetActiveStyle()->GetVisibleFont());
    // The sample has a tall letter and one with a descender, so the height depends on the font and
    // not on the current text.
    return canvas->TextHeight("Zg");
}

void TcxCustomTextEdit::AdjustInnerEditPosition()
{
    if (positioningInnerEdit_ || !InnerEdit())
        return;
    // Moving the inner edit or aligning controls may lead back here; the flag turns such a nested
    // call into a no-op.
    FlagScope positioning(positioningInnerEdit_, true);
    const RECT q = ViewInfo()->ClientRect;
    const int h = InnerEditHeight();
    const TcxEditVertAlignment vert = ActiveProperties()->Alignment()->Vert();
    // For a client rectangle from 0 to 21 and a text height of 13, top alignment gives 1, bottom
    // gives 21 - 13 + 1 = 9 and centre gives (21 - 13) / 2 + 1 = 5.
    int top = q.top + 1;
    if (vert == taBottomJustify)
        top = q.bottom - h + 1;
    else if (vert == taVCenter)
        top = q.top + (q.bottom - q.top - h) / 2 + 1;
    if (IsInplace()) {
        if (vert != taTopJustify && ViewInfo()->NativeStyle)
            ++top;
        // In a cell lower than the text the centred top turns negative: height 10 and text 16 give
        // -3 + 1 = -2. It is raised to 1 here, so the start of the line stays visible and the
        // bottom is what gets cut.
        top = std::max(top, static_cast<int>(q.top) + 1);
    }
    TWinControl* inner = InnerEdit()->GetControl();
    const RECT wanted{q.left + 1, top, q.right, top + h};
    const RECT current = inner->BoundsRect();
    // Bounds that already fit are not set again, which spares the inner edit needless move and
    // size handling.
    if (!EqualRect(&current, &wanted))
        inner->SetBounds(wanted.left, wanted.top, wanted.right - wanted.left, h);
    RECT area = q;
    if (IsInplace())
        InflateRect(&area, 0, -1);
    AlignControls(inner, area);
}

void TcxCustomTextEdit::GetChildControlBounds(const RECT& bounds, TControl* child, std::optional<RECT>& region)
{
    if (!IsEditClass()) {
        // An empty rectangle takes the inner edit out of sight without destroying it or its text.
        region = RECT{0, 0, 0, 0};
        return;
    }
    TcxCustomEdit::GetChildControlBounds(bounds, child, region);
    const TcxEditEditingStyle style = EditingStyle();
    if (IsInplace() || !ViewInfo()->NativeStyle || (style != esEdit && style != esEditList) || !child)
        return;
    // Standalone native editors in the two editable styles give up one pixel at the right and
    // bottom. When the base set no region the child's own size is the start, so 100 by 20 becomes
    // 99 by 19.
    RECT r = region.value_or(RECT{0, 0, child->Width(), child->Height()});
    --r.right;
    --r.bottom;
    region = r;
}

void TcxCustomTextEdit::AdjustInnerEdit()
{
    if (creatingEdit_ || !InnerEdit())
        return;
    // The bounds stay locked while the font changes, so placing the inner edit remains the work of
    // AdjustInnerEditPosition.
    InnerEdit()->LockBounds(true);
    quelvo::sys::ScopeGuard unlock([this] { InnerEdit()->LockBounds(false); });
    TWinControl* inner = InnerEdit()->GetControl();
    inner->SetColor(ViewInfo()->BackgroundColor());
    inner->SetFont(GetActiveStyle()->GetVisibleFont());
    // The text colour follows SetFont, so that the style font assigned just before cannot replace
    // it.
    inner->Font()->SetColor(ViewInfo()->TextColor);
}

bool TcxCustomTextEdit::RefreshContainer(POINT p, TcxMouseButton button, TShiftState shift, bool isMouseEvent)
{
    if (!HandleAllocated() || GetIsDestroying())
        return false;
    // A false result also stands for an editor its resize handler freed.
    const bool refreshed = TcxCustomEdit::RefreshContainer(p, button, shift, isMouseEvent);
    if (refreshed)
        AdjustInnerEdit();
    return refreshed;
}

// While its repainting is locked the inner edit only takes the focus.
LRESULT TcxCustomTextEdit::LockedInnerEditWindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg != WM_SETFOCUS)
        return TcxCustomEdit::LockedInnerEditWindowProc(wnd, msg, wParam, lParam);
    // The message does not go on to the base here, so the selection that AutoSelect asks for has
    // to be made by hand.
    if (InnerTextEdit()->GetAutoSelect())
        InnerTextEdit()->SelectAll();
    return 0;
}

// ---- properties --------------------------------------------------------------------

void TcxCustomTextEdit::PropertiesChanged(TObject* sender)
{
    IcxInnerTextEdit* inner = InnerTextEdit();
    // Without an inner edit, or while property changes are locked, there is nothing here to bring
    // up to date and the base alone handles the call.
    if (!inner || PropertiesChangeLocked())
        return TcxCustomEdit::PropertiesChanged(sender);
    TcxCustomTextEditProperties* properties = ActiveProperties();
    inner->SetAlignment(properties->Alignment()->Horz());
    // The value shown anew, and a kind's face drawn anew with its text, raise
    // the change handler, which may free the editor.
    const auto alive = AliveToken();
    if (lookupData_) {
        // The lookup data takes in the new properties before it matches the text again, so the
        // match runs against the current items and options.
        lookupData_->PropertiesChanged();
        if (!lookupDataTextChangedLocked_)
            lookupData_->TextChanged();
    }
    if (!properties->ChangedLocked() && !IsEditClass())
        UpdateDrawValue();
    if (!*alive)
        return;
    // In place, automatic selection by the inner edit stays off whatever the properties say.
    inner->SetAutoSelect(properties->AutoSelect() && !IsInplace());
    inner->SetCharCase(properties->CharCase());
    inner->SetEchoMode(properties->EchoMode());
    inner->SetHideSelection(properties->HideSelection());
    inner->SetMaxLength(properties->GetInnerEditMaxLength());
    inner->SetImeMode(properties->ImeMode());
    inner->SetImeName(properties->ImeName());
    inner->SetOEMConvert(properties->OEMConvert());
    inner->SetPasswordChar(properties->PasswordChar());
    CheckEditValue();
    // While a value is being posted the shown text is left alone, so the refresh does not replace
    // text that is just being stored.
    if (!IsPosting())
        UpdateDisplayValue();
    if (!*alive)
        return;
    UpdateDrawValue();
    // Its refresh may size the editor anew, whose resize handler may free it.
    TcxCustomEdit::PropertiesChanged(sender);
    if (*alive)
        inner->GetControl()->Invalidate();
}

void TcxCustomTextEdit::CheckEditValue()
{
    TcxCustomTextEditProperties* properties = ActiveProperties();
    // Limits count only when the maximum exceeds the minimum, so equal values, such as 0 and 0,
    // mean an unbounded number.
    if (DataBinding()->CanCheckEditorValue() && properties->IsEditValueNumeric() && !properties->ChangedLocked() &&
        properties->MaxValue() > properties->MinValue())
        CheckEditorValueBounds();
}

// ---- values ------------------------------------------------------------------------

void TcxCustomTextEdit::UpdateDisplayValue()
{
    TcxCustomTextEditProperties* properties = ActiveProperties();
    if (properties->ChangedLocked())
        return;
    if (!IsListStyle(EditingStyle())) {
        // Text the user has changed since entering is kept; only untouched text is refreshed from
        // the binding.
        if (!ModifiedAfterEnter())
            DataBinding()->UpdateDisplayValue();
        return;
    }
    IcxEditDefaultValuesProvider* provider = DataBinding()->IDefaultValuesProvider();
    // In place or bound to stored data, the edit value is the authority for an untouched editor,
    // so the text is rebuilt from it. In the remaining cases the text itself is tested below.
    if (!ModifiedAfterEnter() && (IsInplace() || (provider && provider->IsDataStorage()))) {
        SynchronizeDisplayValue();
        return;
    }
    Variant text(Text());
    if (properties->IsDisplayValueValid(text, InternalFocused()))
        return;
    // The default text shown raises the change handler, which may free the editor.
    const auto alive = AliveToken();
    {
        // Showing the default text is the editor's own correction and must not count as a change
        // by the user, hence the saved and restored modified state.
        SaveModified();
        quelvo::sys::ScopeGuard restore([this, alive] {
            if (*alive)
                RestoreModified();
        });
        DataBinding()->SetDisplayValue(Variant(properties->DefaultFocusedDisplayValue()));
    }
    if (!*alive)
        return;
    // After the default text replaced an invalid one, the edit value is brought into line with it,
    // unless the user has a change pending.
    if (!ModifiedAfterEnter())
        SynchronizeEditValue();
}

// Goes from edit value to shown text; SynchronizeEditValue goes the other way. The edit value is
// not written here, even when it is invalid and the default text is shown in its place.
void TcxCustomTextEdit::SynchronizeDisplayValue()
{
    TcxCustomTextEditProperties* properties = ActiveProperties();
    Variant editValue = GetEditValue();
    Variant displayValue;
    PrepareDisplayValue(editValue, displayValue, InternalFocused());
    if (properties->CanValidate() && !properties->IsEditValueValid(editValue, InternalFocused()))
        displayValue = Variant(properties->DefaultFocusedDisplayValue());
    SaveModified();
    // ChangeHandler runs while the text is set and passes this state to HasDigitGrouping through
    // IsSynchronizing(), so grouping can tell a synchronized value from typing.
    synchronizing_ = true;
    // The text shown raises the change handler, which may free the editor.
    quelvo::sys::ScopeGuard done([this, alive = AliveToken()] {
        if (!*alive)
            return;
        // This clean-up runs after the text is set, also when setting it throws. The modified
        // state returns before the find selection is dropped and the face redrawn.
        synchronizing_ = false;
        RestoreModified();
        ResetOnNewDisplayValue();
        UpdateDrawValue();
    });
    DataBinding()->SetDisplayValue(displayValue);
}

void TcxCustomTextEdit::SynchronizeEditValue()
{
    TcxCustomTextEditProperties* properties = ActiveProperties();
    // The old value has to be read before StoreEditValue replaces it, for the comparison that
    // decides on the events.
    const Variant previous = GetEditValue();
    Variant editValue;
    PrepareEditValue(Variant(GetDisplayValue()), editValue, InternalFocused());
    StoreEditValue(editValue);
    // A user's change leaves the editor marked as modified after entry, while a value set by the
    // program counts as unmodified.
    if (IsUserChange())
        SetModifiedAfterEnter(true);
    else
        SetModified(false);
    // The value-changed event needs both CompareEditValue and a real difference. The value is
    // stored in either case.
    if (!properties->CompareEditValue() || InternalVarEqualsExact(previous, editValue))
        return;
    // The value-changed handler may free the editor and its properties.
    const auto alive = AliveToken();
    DoEditValueChanged();
    // Properties with a separate display value get no DoChange from here.
    if (*alive && !properties->HasDisplayValue())
        DoChange();
}

bool TcxCustomTextEdit::SetDisplayText(const std::string& value)
{
    Variant displayValue(value);
    // Validity is tested before DoEditing, so a rejected text does not put the editor into
    // editing. The checked Variant is what gets shown, including any adjustment the check made to
    // it.
    if (!ActiveProperties()->IsDisplayValueValid(displayValue, InternalFocused()))
        return false;
    if (IsUserChange() && !DoEditing())
        return false;
    InternalSetDisplayValue(displayValue);
    return true;
}

void TcxCustomTextEdit::InternalSetDisplayValue(const Variant& value)
{
    // The text shown and the value changed raise handlers that may free the editor.
    const auto alive = AliveToken();
    DataBinding()->SetDisplayValue(value);
    // A user's change ends with the shown text, and the edit value is not synchronized in this
    // method. A change by the program goes on to store the edit value at once and clear the
    // modified state.
    if (!*alive || IsUserChange())
        return;
    ResetOnNewDisplayValue();
    SynchronizeEditValue();
    if (*alive)
        SetModified(false);
}

void TcxCustomTextEdit::InternalValidateDisplayValue(const Variant& displayValue)
{
    // The new-text and change handlers may free the editor.
    const auto alive = AliveToken();
    quelvo::sys::ScopeGuard keep([this, &alive, findSelection = findSelection_] {
        // The field is restored directly instead of through SetFindSelection, so there is no extra
        // recalculation or repaint, and suppression cannot get in the way.
        if (*alive)
            findSelection_ = findSelection;
    });
    // Only the free-text style can bring in text that no lookup item has, so the new-text
    // notification is limited to it.
    if (EditingStyle() == esEdit && lookupData_ && !lookupData_->Find(VarToStr(displayValue)))
        DoOnNewLookupDisplayText(VarToStr(displayValue));
    if (*alive)
        TcxCustomEdit::InternalValidateDisplayValue(displayValue);
}

void TcxCustomTextEdit::ChangeHandler(TObject* sender)
{
    // The change handlers, fired as the lock ends, may free the editor.
    auto alive = AliveToken();
    {
        // Events raised by the base handler are held until this block ends, so handlers run after
        // the base has finished its work. That is why the alive check follows the closing brace.
        ChangeEventsLock unlock(*this);
        TcxCustomEdit::ChangeHandler(sender);
    }
    if (!*alive)
        return;
    if (lookupData_ && !lookupDataTextChangedLocked_)
        lookupData_->TextChanged();
    // With a selection bar the face is not redrawn from here.
    if (!ViewInfo()->DrawSelectionBar)
        UpdateDrawValue();
    if (Focused() && ActiveProperties()->IsEditValueNumeric() && ActiveProperties()->HasDigitGrouping(IsSynchronizing()))
        SeparateDigitGroups(this);
}

namespace {

// The characters of text before `end` that are not thousand separators.
int DigitsBefore(const std::string& text, size_t end)
{
    const char separator = FormatSettings().ThousandSeparator;
    // With a comma as separator, "1,234" and an end of 3 cover "1,2" and give 2. An end past the
    // text is clamped to its length.
    return static_cast<int>(std::count_if(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::min(end, text.size())),
                                          [separator](char c) { return c != separator; }));
}

}  // namespace

// Regroups the number while it is typed and keeps the caret behind the same digit. With a comma as
// separator, "12345" with the caret after the 3 becomes "12,345"; three non-separators lie before
// the caret, so it moves from 3 to 4.
void SeparateDigitGroups(TcxCustomTextEdit* edit)
{
    const std::string old = edit->Text();
    std::string grouped = old;
    InsertThousandSeparator(grouped);
    std::string bare = grouped;
    RemoveThousandSeparator(bare);
    double number = 0;
    // Text that is no complete number yet, such as a lone minus sign, is left as typed. Text
    // already grouped also stops here, which ends the recursion if setting the text below raises
    // ChangeHandler again.
    if (grouped == old || bare.empty() || !TryStrToFloat(bare, number))
        return;
    const int kept = DigitsBefore(old, TextByteOffset(old, edit->SelStart()));
    edit->SetInternalDisplayValue(Variant(grouped));
    if (kept == 0)
        return;
    // The search takes the first position with the right count, so a caret that falls at a
    // separator ends up before it. With "12,345" and two digits kept, that is position 2.
    for (size_t at = 0; at <= grouped.size(); ++at)
        if (DigitsBefore(grouped, at) == kept) {
            edit->SetSelStart(TextCharCount(grouped.substr(0, at)));
            edit->SetSelLength(0);
            return;
        }
}

// ---- the unfocused face ------------------------------------------------------------

void TcxCustomTextEdit::UpdateDrawValue()
{
    {
        ObjectPtr<TcxCustomEditViewData> viewData(CreateViewData());
        // The drawn value is computed even without a window handle, so the view info is current
        // when a window appears; measuring and repainting need the handle.
        static_cast<TcxCustomTextEditViewData*>(viewData.get())
            ->DisplayValueToDrawValue(Variant(GetDisplayValue()), ViewInfo());
    }
    if (!HandleAllocated())
        return;
    CalculateViewInfo(ScreenToClient(InternalGetCursorPos()), false);
    if (IsNoTextStyle(EditingStyle()))
        PaintedSelection(ViewInfo());
    Invalidate();
}

// The list styles show the completed part of the text as selected.
void TcxCustomTextEdit::PaintedSelection(TcxCustomTextEditViewInfo* viewInfo)
{
    // The selection can change while the text stays the same, so cached text output must be
    // dropped explicitly.
    viewInfo->InvalidateTextOutCache();
    if (EditingStyle() == esNoEdit || !findSelection_ || !ActiveProperties()->FixedListSelection()) {
        viewInfo->SelLength = 0;
        return;
    }
    if (viewInfo->DrawSelectionBar) {
        viewInfo->SelStart = 0;
        // Here the painted range is the part outside the inner selection, with the two highlight
        // colours swapped. With 8 characters of which 3 are selected, the first 5 are painted this
        // way.
        viewInfo->SelLength = TextCharCount(viewInfo->Text) - GetSelLength();
        viewInfo->SelTextColor = clHighlight;
        viewInfo->SelBackgroundColor = clHighlightText;
        return;
    }
    viewInfo->SelStart = GetSelStart();
    viewInfo->SelLength = GetSelLength();
    viewInfo->SelTextColor = clHighlightText;
    viewInfo->SelBackgroundColor = clHighlight;
}

// ---- clipboard and selection editing -----------------------------------------------

void TcxCustomTextEdit::CopyToClipboard()
{
    if (IsNoTextStyle(EditingStyle()))
        SelectAll();
    // The inner edit is asked directly, because GetSelLength answers 0 for a fixed list outside a
    // find selection and the copy would be skipped.
    if (InnerTextEdit()->GetSelLength() > 0)
        InnerTextEdit()->CopyToClipboard();
}

void TcxCustomTextEdit::CutToClipboard()
{
    if (InnerTextEdit()->GetSelLength() == 0)
        return;
    std::string newText;
    int cursor = 0;
    if (innerClipboardMessage_) {
        // The cut came as a message of the inner edit, so the edit carries it out itself.
        // CanChangeSelText serves only as permission here, and its resulting text and caret are
        // not used.
        if (CanChangeSelText({}, newText, cursor))
            static_cast<TcxCustomInnerTextEdit*>(InnerEdit())->PassToEdit(*innerClipboardMessage_);
        return;
    }
    InnerTextEdit()->CopyToClipboard();
    SetSelText({});
}

void TcxCustomTextEdit::PasteFromClipboard()
{
    if (!Clipboard()->HasFormat(CF_TEXT))
        return;
    // An empty text is no text to paste: the selection stays.
    const std::string text = Clipboard()->AsText();
    if (text.empty())
        return;
    std::string newText;
    int cursor = 0;
    if (innerClipboardMessage_) {
        // As with cutting, the text is tested here and the inner edit performs the paste from its
        // own message.
        if (CanChangeSelText(text, newText, cursor))
            static_cast<TcxCustomInnerTextEdit*>(InnerEdit())->PassToEdit(*innerClipboardMessage_);
        return;
    }
    SetSelText(text);
}

void TcxCustomTextEdit::ClearSelection()
{
    const int start = InnerTextEdit()->GetSelStart();
    const int length = InnerTextEdit()->GetSelLength();
    if (length == 0)
        return;
    std::string text = GetDisplayValue();
    // Selection positions count characters while the string is cut by bytes, so both ends are
    // converted. For "abcdef" with start 2 and length 3 the result is "abf" with the caret at 2.
    const size_t from = TextByteOffset(text, start);
    text.erase(from, TextByteOffset(text, start + length) - from);
    if (SetDisplayText(text))
        SetSelection(start, 0);
}

// With a maximum length the insertion is cut to the room left, keeping the
// text after the selection whole, whichever way the text comes in.
bool TcxCustomTextEdit::CanChangeSelText(const std::string& value, std::string& newText, int& newCursorPos)
{
    const TcxEditEditingStyle style = EditingStyle();
    const bool userAction = IsUserChange();
    if (userAction && style == esNoEdit)
        return false;
    // These styles replace their text as a whole, so everything is selected before the selection
    // is read below.
    if (IsNoTextStyle(style))
        SelectAll();
    const std::string text = GetDisplayValue();
    const int selStart = InnerTextEdit()->GetSelStart();
    const int selLength = InnerTextEdit()->GetSelLength();
    const size_t from = TextByteOffset(text, selStart);
    const std::string before = text.substr(0, from);
    const std::string after = text.substr(TextByteOffset(text, selStart + selLength));
    // A single line takes what comes before the first line break, as the
    // system's edit does with a paste; the text after the selection stays.
    std::string insertion =
        InnerTextEdit()->GetMultiLine() ? value : value.substr(0, value.find_first_of("\r\n"));
    const int maxLength = ActiveProperties()->GetMaxLength();
    if (maxLength > 0 && style != esFixedList) {
        // The selected characters free their room. With a maximum of 10 and 8 characters of which
        // 3 are selected, 10 - (8 - 3) = 5 remain, and a 7-character insertion is cut to 5.
        const int room = std::max(0, maxLength - (TextCharCount(text) - selLength));
        const bool some = !insertion.empty();
        insertion.resize(TextByteOffset(insertion, room));
        // An insertion cut down to nothing is refused, as it would merely delete the selection.
        // One that was empty from the start passes, which is how cutting works.
        if (insertion.empty() && some)
            return false;
    }
    // A fixed list takes the insertion as its whole new text, so its caret counts from 0 instead
    // of from the old selection.
    newText = style == esFixedList ? insertion : before + insertion + after;
    newCursorPos = (style == esFixedList ? 0 : selStart) + TextCharCount(insertion);
    Variant accepted(newText);
    if (!ActiveProperties()->IsDisplayValueValid(accepted, InternalFocused()))
        return false;
    // Editing is requested last, after the length and validity checks, so a refused change does
    // not start it.
    if (userAction && !DoEditing())
        return false;
    newText = VarToStr(accepted);
    return true;
}

// ---- messages ----------------------------------------------------------------------

void TcxCustomTextEdit::WMClear(TMessage&)
{
    const bool userChange = IsUserChange();
    // Marking the change as the user's makes SetDisplayText ask DoEditing for permission before it
    // deletes. The guard puts back the earlier state.
    SetUserChange(true);
    quelvo::sys::ScopeGuard restore([this, userChange] { SetUserChange(userChange); });
    if (!ActiveProperties()->ReadOnly() && DataBinding()->GetIsDataAvailable())
        ClearSelection();
}

// Buffers count bytes; the text is cut at a character's start.
void TcxCustomTextEdit::WMGetText(TMessage& m)
{
    m.Result = 0;
    if (m.WParam == 0 || !m.LParam)
        return;
    const std::string text = InternalGetText();
    // The size in WParam includes the terminating zero, hence the minus one; zero was turned away
    // above, so this cannot wrap round.
    size_t n = std::min(text.size(), static_cast<size_t>(m.WParam) - 1);
    // Bytes of the form 10xxxxxx continue a UTF-8 character. For "aé", 3 bytes long, and a buffer
    // of 3, n starts at 2 inside the é and drops to 1, so just "a" is copied.
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    auto* buffer = reinterpret_cast<char*>(m.LParam);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    m.Result = static_cast<LRESULT>(n);
}

// Counts bytes without the terminating zero, the same unit as WMGetText, so a caller allocates one
// more than this.
void TcxCustomTextEdit::WMGetTextLength(TMessage& m) { m.Result = static_cast<LRESULT>(InternalGetText().size()); }

void TcxCustomTextEdit::WMSetText(TMessage& m)
{
    // A WM_SETTEXT that arrives while one is being handled goes to the base, so it cannot start
    // InternalSetText again.
    if (settingText_)
        return TcxCustomEdit::Dispatch(m);
    settingText_ = true;
    // The change handlers may free the editor.
    quelvo::sys::ScopeGuard done([this, alive = AliveToken()] {
        if (*alive)
            settingText_ = false;
    });
    const char* text = reinterpret_cast<const char*>(m.LParam);
    // A null pointer stands for empty text, and the result tells the sender whether the text was
    // accepted.
    m.Result = InternalSetText(text ? text : "") ? 1 : 0;
}

void TcxCustomTextEdit::Dispatch(TMessage& m)
{
    switch (m.Msg) {
    case WM_CLEAR: return WMClear(m);
    case WM_GETTEXT: return WMGetText(m);
    case WM_GETTEXTLENGTH: return WMGetTextLength(m);
    case WM_SETTEXT: return WMSetText(m);
    default: return TcxCustomEdit::Dispatch(m);
    }
}
