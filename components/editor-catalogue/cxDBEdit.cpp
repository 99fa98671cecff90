/*
 * Ties editors to a data-set field, so that the field's value reaches the editor and the user's
 * edits go back to the field. The field data link finds the field by name, follows the data set's
 * events and passes them to its binding, which either loads the stored value into the editor or
 * writes the editor's value out. A defaults provider is handed the same field and answers the
 * editor's questions about format, limits and read-only state. While the binding writes,
 * refreshing is disabled so the editor is not reloaded under the user, and alive tokens are tested
 * after calls whose handlers may free the editor.
 */
#include "components/editor-catalogue/cxDBEdit.h"

#include "components/editors/cxEditConsts.h"
#include "platform/hostlib/core/format.h"
#include "platform/hostlib/data/dataset.h"
#include "platform/hostlib/stdctrls/dbctrls.h"
#include "platform/system/scope_guard.h"
#include "platform/windows/winuser.h"

using namespace hostlib;
using quelvo::sys::ScopeGuard;

namespace {

// A window whose right-alignment style no longer suits the field is made
// again, so that it takes the style the field asks for.
void RecreateForRightToLeft(TComponent* component, TField* field)
{
    auto* control = As<TWinControl>(component);
    // A component that is no window, or has no handle yet, is left alone: a handle made later
    // takes its style when it is created.
    if (!control || !control->HandleAllocated())
        return;
    // The style is read from the live window, so one that already suits the field is not made
    // again.
    const bool right = (GetWindowLongA(control->Handle(), GWL_EXSTYLE) & WS_EX_RIGHT) != 0;
    if (right != DBUseRightToLeftAlignment(*control, field))
        control->Perform(CM_RECREATEWND);
}

}  // namespace

// ---- default-values provider --------------------------------------------------------------------

TClass TcxCustomDBEditDefaultValuesProvider::StaticClass()
{
    return DefineClass<TcxCustomDBEditDefaultValuesProvider, TcxCustomEditDefaultValuesProvider>(
        "TcxCustomDBEditDefaultValuesProvider");
}

// The notificator's event is what turns the freeing of a watched field into a call of
// FieldFreeNotification, so it has to exist before the first SetField with a field.
void TcxCustomDBEditDefaultValuesProvider::Construct(TPersistent* owner)
{
    TcxCustomEditDefaultValuesProvider::Construct(owner);
    freeNotificator_.reset(CreateObject<TcxFreeNotificator>(nullptr));
    freeNotificator_->OnComponentFreed =
        TcxFreeNotificationEvent::Bind(this, &TcxCustomDBEditDefaultValuesProvider::FieldFreeNotification);
}

// The notificator goes first, because its event is bound to this object and must not outlast it.
void TcxCustomDBEditDefaultValuesProvider::Destroy()
{
    freeNotificator_.reset();
    TcxCustomEditDefaultValuesProvider::Destroy();
}

// Keeps the notificator in step with field_: the old field is no longer watched and the new one
// is. The early return prevents the same field from being registered twice, and null simply ends
// the watching.
void TcxCustomDBEditDefaultValuesProvider::SetField(TField* value)
{
    if (field_ == value)
        return;
    if (field_)
        freeNotificator_->RemoveSender(field_);
    field_ = value;
    if (field_)
        freeNotificator_->AddSender(field_);
}

// Only one field is watched at a time, so the argument is not needed. Clearing field_ makes
// IsDBConnectionLive false, and the answers that depend on it no longer touch the freed field.
void TcxCustomDBEditDefaultValuesProvider::FieldFreeNotification(TComponent*) { SetField(nullptr); }

// A field alone is not enough: while its data set is closed the field counts as not connected, and
// the methods that test this give their unconnected answer.
bool TcxCustomDBEditDefaultValuesProvider::IsDBConnectionLive()
{
    return field_ && field_->DataSet() && field_->DataSet()->Active();
}

TAlignment TcxCustomDBEditDefaultValuesProvider::DefaultAlignment()
{
    return IsDBConnectionLive() ? field_->Alignment() : TcxCustomEditDefaultValuesProvider::DefaultAlignment();
}

// A live field of a type not listed gives bkNone, even when IsBlob counts it as a blob.
TcxBlobKind TcxCustomDBEditDefaultValuesProvider::DefaultBlobKind()
{
    if (!IsDBConnectionLive())
        return TcxCustomEditDefaultValuesProvider::DefaultBlobKind();
    switch (field_->DataType()) {
    case ftMemo:
    case ftFmtMemo: return bkMemo;
    case ftGraphic: return bkGraphic;
    case ftParadoxOle:
    case ftDBaseOle: return bkOle;
    default: return bkNone;
    }
}

// Without a live connection the answer is no, not the inherited default. A lookup field may refuse
// changes itself and still be editable, because WriteStoredValue can write the key fields behind
// it.
bool TcxCustomDBEditDefaultValuesProvider::DefaultCanModify()
{
    if (!IsDBConnectionLive())
        return false;
    return !DefaultReadOnly() && (field_->CanModify() || (field_->Lookup() && CanModifyLookupField(field_)));
}

// Only a numeric field hands over its own format here. Any other live field gets the inherited
// answer, even a date field, whose format IsDisplayFormatDefined does look at.
std::string TcxCustomDBEditDefaultValuesProvider::DefaultDisplayFormat()
{
    auto* numeric = IsDBConnectionLive() ? As<TNumericField>(field_) : nullptr;
    return numeric ? numeric->DisplayFormat() : TcxCustomEditDefaultValuesProvider::DefaultDisplayFormat();
}

std::string TcxCustomDBEditDefaultValuesProvider::DefaultEditFormat()
{
    auto* numeric = IsDBConnectionLive() ? As<TNumericField>(field_) : nullptr;
    return numeric ? numeric->EditFormat() : TcxCustomEditDefaultValuesProvider::DefaultEditFormat();
}

std::string TcxCustomDBEditDefaultValuesProvider::DefaultEditMask()
{
    return IsDBConnectionLive() ? field_->EditMask() : TcxCustomEditDefaultValuesProvider::DefaultEditMask();
}

bool TcxCustomDBEditDefaultValuesProvider::DefaultIsFloatValue()
{
    if (!IsDBConnectionLive())
        return TcxCustomEditDefaultValuesProvider::DefaultIsFloatValue();
    const TFieldType type = field_->DataType();
    return type == ftFloat || type == ftCurrency || type == ftBCD;
}

// Size is a character limit only for the string types; for other types it means something else, so
// they keep the inherited limit.
int TcxCustomDBEditDefaultValuesProvider::DefaultMaxLength()
{
    if (IsDBConnectionLive() && (field_->DataType() == ftString || field_->DataType() == ftWideString))
        return field_->Size();
    return TcxCustomEditDefaultValuesProvider::DefaultMaxLength();
}

// Precondition: field_ is an integer, BCD or float field. DefaultMaxValue and DefaultMinValue test
// for exactly these three before they call.
double TcxCustomDBEditDefaultValuesProvider::BoundValue(bool maximum)
{
    if (auto* integer = As<TIntegerField>(field_))
        return static_cast<double>(maximum ? integer->MaxValue() : integer->MinValue());
    if (auto* bcd = As<TBCDField>(field_))
        return (maximum ? bcd->MaxValue() : bcd->MinValue()).ToDouble();
    // What is left here must be a float field, as the pointer is used untested. A further field
    // type needs its own branch above this line as well as a place in the callers' tests.
    auto* number = As<TFloatField>(field_);
    const double value = maximum ? number->MaxValue() : number->MinValue();
    // Rounded as the field shows it, so the editor's bound matches the text.
    const int precision = number->Precision();
    // With a precision of 5, a bound of 1234.567 becomes the text 1234.6 and then the number
    // 1234.6. Integer and BCD bounds return earlier and are not rounded.
    return StrToFloat(FloatToStrF(value, ffGeneral, precision, precision));
}

double TcxCustomDBEditDefaultValuesProvider::DefaultMaxValue()
{
    if (IsDBConnectionLive() && (As<TIntegerField>(field_) || As<TFloatField>(field_) || As<TBCDField>(field_)))
        return BoundValue(true);
    return TcxCustomEditDefaultValuesProvider::DefaultMaxValue();
}

double TcxCustomDBEditDefaultValuesProvider::DefaultMinValue()
{
    if (IsDBConnectionLive() && (As<TIntegerField>(field_) || As<TFloatField>(field_) || As<TBCDField>(field_)))
        return BoundValue(false);
    return TcxCustomEditDefaultValuesProvider::DefaultMinValue();
}

int TcxCustomDBEditDefaultValuesProvider::DefaultPrecision()
{
    if (auto* number = As<TFloatField>(field_))
        return number->Precision();
    if (auto* bcd = As<TBCDField>(field_))
        return bcd->Precision();
    if (auto* aggregate = As<TAggregateField>(field_))
        return aggregate->Precision();
    return TcxCustomEditDefaultValuesProvider::DefaultPrecision();
}

bool TcxCustomDBEditDefaultValuesProvider::DefaultReadOnly()
{
    return IsDBConnectionLive() ? field_->ReadOnly() : TcxCustomEditDefaultValuesProvider::DefaultReadOnly();
}

bool TcxCustomDBEditDefaultValuesProvider::DefaultRequired()
{
    return IsDBConnectionLive() ? field_->Required() : TcxCustomEditDefaultValuesProvider::DefaultRequired();
}

bool TcxCustomDBEditDefaultValuesProvider::IsBlob() { return IsDBConnectionLive() && As<TBlobField>(field_); }

bool TcxCustomDBEditDefaultValuesProvider::IsCurrency()
{
    if (IsDBConnectionLive()) {
        if (auto* number = As<TFloatField>(field_))
            return number->Currency();
        if (auto* bcd = As<TBCDField>(field_))
            return bcd->Currency();
        if (auto* aggregate = As<TAggregateField>(field_))
            return aggregate->Currency();
    }
    return TcxCustomEditDefaultValuesProvider::IsCurrency();
}

// Tells whether the field itself decides how its value looks. A text handler settles it for any
// field type, so it is tested first. A float or BCD field marked as currency counts only when the
// caller accepts that; otherwise its format string decides. For example, a currency float field
// with an empty DisplayFormat gives true with isCurrencyValueAccepted and false without it.
bool TcxCustomDBEditDefaultValuesProvider::IsDisplayFormatDefined(bool isCurrencyValueAccepted)
{
    if (!IsDBConnectionLive())
        return false;
    if (field_->OnGetText)
        return true;
    if (auto* number = As<TFloatField>(field_); number && number->Currency() && isCurrencyValueAccepted)
        return true;
    if (auto* bcd = As<TBCDField>(field_); bcd && bcd->Currency() && isCurrencyValueAccepted)
        return true;
    if (auto* date = As<TDateTimeField>(field_))
        return !date->DisplayFormat().empty();
    if (auto* numeric = As<TNumericField>(field_))
        return !numeric->DisplayFormat().empty();
    // An aggregate field is handled by neither the float nor the BCD test above, so its format
    // string and its currency mark are both judged here.
    if (auto* aggregate = As<TAggregateField>(field_))
        return !aggregate->DisplayFormat().empty() || (aggregate->Currency() && isCurrencyValueAccepted);
    return false;
}

bool TcxCustomDBEditDefaultValuesProvider::IsOnGetTextAssigned()
{
    return !IsDisplayFormatDefined(false) && DefaultDisplayFormat().empty() && IsDBConnectionLive() &&
           static_cast<bool>(field_->OnGetText);
}

bool TcxCustomDBEditDefaultValuesProvider::IsValidChar(char c)
{
    if (!IsDBConnectionLive())
        return TcxCustomEditDefaultValuesProvider::IsValidChar(c);
    // With a text handler the field may show any text, so the field's own character check, which
    // knows only its data type, is passed over.
    return field_->OnGetText ? true : field_->IsValidChar(c);
}

// ---- field data link ----------------------------------------------------------------------------

TClass TcxEditFieldDataLink::StaticClass()
{
    return DefineClass<TcxEditFieldDataLink, TDataLink>("TcxEditFieldDataLink");
}

// The back pointer is not owned. The binding owns this link and releases it in its own Destroy.
void TcxEditFieldDataLink::Construct(TcxDBEditDataBinding* binding)
{
    binding_ = binding;
    SetVisualControl(true);
}

bool TcxEditFieldDataLink::RefreshDisabled() const { return binding_->IsRefreshDisabled(); }

// The result comes from editing_, which EditingChanged sets while the data set changes state, and
// not from the inherited call. The token is taken beforehand and tested first, because the data
// set's handlers may free this link and editing_ with it.
bool TcxEditFieldDataLink::Edit()
{
    const auto alive = AliveToken();
    if (GetCanModify())
        TDataLink::Edit();
    return *alive && editing_;
}

bool TcxEditFieldDataLink::GetCanModify() const
{
    if (ReadOnly() || !field_)
        return false;
    return field_->CanModify() || (field_->Lookup() && CanModifyLookupField(field_));
}

// Only a real change of state clears the modified mark, and only while refreshing is enabled.
// SetEditMode and SetStoredValue disable refreshing around Edit, so a change that is still to be
// written keeps its mark when they start the edit.
void TcxEditFieldDataLink::SetEditing(bool value)
{
    if (editing_ == value)
        return;
    editing_ = value;
    if (!RefreshDisabled())
        modified_ = false;
}

void TcxEditFieldDataLink::SetFieldName(const std::string& value)
{
    if (fieldName_ == value)
        return;
    fieldName_ = value;
    UpdateField();
}

// The order matters: the defaults provider must know the new field before the editor reads a
// value, then the editing state follows, then the value and last the window's alignment. Each step
// may run handlers that free the editor, so the token is tested before the next one.
void TcxEditFieldDataLink::SetField(TField* value)
{
    if (field_ == value)
        return;
    field_ = value;
    const auto alive = AliveToken();
    binding_->DefaultValuesChanged();
    if (!*alive)
        return;
    EditingChanged();
    if (!*alive)
        return;
    // Null stands for the whole record, so the filter in RecordChanged lets it through.
    RecordChanged(nullptr);
    if (*alive)
        UpdateRightToLeft();
}

void TcxEditFieldDataLink::UpdateRightToLeft() { RecreateForRightToLeft(dataComponent_, field_); }

// An inactive link or an empty name leads to a null field. Otherwise the field goes to null and
// then to the one found, so the last SetField sees a change even when the lookup returns the same
// object, and the provider, editing state and value are all renewed.
void TcxEditFieldDataLink::UpdateField()
{
    TField* field = nullptr;
    if (Active() && !fieldName_.empty()) {
        // Cleared first: a missing name raises and leaves no field behind.
        const auto alive = AliveToken();
        SetField(nullptr);
        if (!*alive)
            return;
        field = dataComponent_ ? GetFieldProperty(DataSet(), dataComponent_, fieldName_)
                               : DataSet()->FieldByName(fieldName_);
    }
    SetField(field);
}

// The editor's handlers, raised by the value shown, may free the editor,
// and its binding and this link with it.
void TcxEditFieldDataLink::ActiveChanged()
{
    // Disabled so that the passage through a null field in UpdateField does not show up in the
    // editor. The guard below loads the value once, at the end.
    binding_->DisableRefresh();
    const auto alive = AliveToken();
    // The guard also runs when a missing field name raises, so refreshing does not stay disabled.
    ScopeGuard done([this, alive] {
        if (!*alive)
            return;
        // Must come before DataChanged, which returns at once while refreshing is disabled.
        binding_->EnableRefresh();
        modified_ = false;
        binding_->DataChanged();
    });
    UpdateField();
    if (*alive)
        binding_->DataSetChange();
}

// The inherited handling comes first and may free the editor, hence the test before binding_ is
// used. Of all events only deDataSetChange goes on to the binding. Unlike ActiveChanged, the guard
// does not reload the value here.
void TcxEditFieldDataLink::DataEvent(TDataEvent event, std::intptr_t info)
{
    const auto alive = AliveToken();
    TDataLink::DataEvent(event, info);
    if (!*alive || event != deDataSetChange)
        return;
    binding_->DisableRefresh();
    ScopeGuard done([this, alive] {
        if (!*alive)
            return;
        binding_->EnableRefresh();
        modified_ = false;
    });
    binding_->DataSetChange();
}

// The data set being in edit mode is not enough: for a field that cannot be changed, the link
// still counts as not editing.
void TcxEditFieldDataLink::EditingChanged()
{
    SetEditing(TDataLink::Editing() && GetCanModify());
    binding_->EditingChanged();
}

// Answers a request to focus the control that shows a given field. Clearing the reference marks
// the request as taken: whoever looks at it next finds null and, like this method, does nothing.
void TcxEditFieldDataLink::FocusControl(TField*& field)
{
    auto* control = As<TWinControl>(dataComponent_);
    if (!field || field != field_ || !control || !control->CanFocus())
        return;
    field = nullptr;
    control->SetFocus();
}

// Null means that the whole record changed; a change of some other field is ignored. The modified
// mark falls because the editor has just been given the field's value, but it stays while
// refreshing is disabled, as DataChanged then loads nothing.
void TcxEditFieldDataLink::RecordChanged(TField* field)
{
    if (field && field != field_)
        return;
    const auto alive = AliveToken();
    binding_->DataChanged();
    if (*alive && !RefreshDisabled())
        modified_ = false;
}

// An editor that was not changed writes nothing, so moving off a record does not put an unchanged
// value back into the field.
void TcxEditFieldDataLink::UpdateData()
{
    if (!modified_)
        return;
    if (field_)
        binding_->UpdateData();
    if (!RefreshDisabled())
        modified_ = false;
}

// ---- binding ------------------------------------------------------------------------------------

TClass TcxDBEditDataBinding::StaticClass()
{
    return DefineClass<TcxDBEditDataBinding, TcxEditDataBinding>(
        "TcxDBEditDataBinding", [](ClassBuilder<TcxDBEditDataBinding>& b) {
            using B = TcxDBEditDataBinding;
            b.Property("DataField", &B::DataField, &B::SetDataField);
            b.Property("DataSource", &B::DataSource, &B::SetDataSource);
        });
}

void TcxDBEditDataBinding::Construct(TcxCustomEdit* edit)
{
    TcxEditDataBinding::Construct(edit);
    dataLink_.reset(CreateObject<TcxEditFieldDataLink>(this));
    // With an inner edit, the inner control is the window that takes the focus and carries the
    // alignment style, so FocusControl and UpdateRightToLeft must work on that one.
    if (edit->HasInnerEdit())
        dataLink_->SetDataComponent(edit->InnerEdit()->GetControl());
    else
        dataLink_->SetDataComponent(edit);
    MarkReplicatable();
}

void TcxDBEditDataBinding::Destroy()
{
    // Detached while still held; the editor going away hears nothing.
    destroying_ = true;
    // Detaching can make the link report a changed field and value. With destroying_ already set,
    // DefaultValuesChanged, EditingChanged and DataChanged return before they touch the editor.
    if (dataLink_)
        dataLink_->SetDataSource(nullptr);
    dataLink_.reset();
    TcxEditDataBinding::Destroy();
}

namespace {
// Sets the style on the control and on everything below it, so that the children are copied along
// with the editor. The recursion ends at controls that are no windows or have no children; null is
// accepted, so a missing scroll bar does no harm.
void AddReplicatable(TControl* control)
{
    if (!control)
        return;
    TControlStyle style = control->ControlStyle();
    style.Include(csReplicatable);
    control->SetControlStyle(style);
    if (auto* parent = As<TWinControl>(control))
        for (int i = 0; i < parent->ControlCount(); ++i)
            AddReplicatable(parent->Controls(i));
}
}  // namespace

// Called from Construct, so it reaches only the children that exist by then. A child made later
// has to set the style itself, as TcxDBRadioGroupButton does.
void TcxDBEditDataBinding::MarkReplicatable()
{
    TcxCustomEdit* edit = Edit();
    AddReplicatable(edit);
    if (!edit->NeedsScrollBars())
        return;
    AddReplicatable(edit->HScrollBar());
    AddReplicatable(edit->VScrollBar());
    AddReplicatable(edit->SizeGrip());
}

TClass TcxDBEditDataBinding::GetDefaultValuesProviderClass()
{
    return TcxCustomDBEditDefaultValuesProvider::StaticClass();
}

// The cast is unchecked and relies on GetDefaultValuesProviderClass: a descendant that names
// another class there must derive it from TcxCustomDBEditDefaultValuesProvider.
TcxCustomDBEditDefaultValuesProvider* TcxDBEditDataBinding::GetDefaultValuesProvider() const
{
    return static_cast<TcxCustomDBEditDefaultValuesProvider*>(IDefaultValuesProvider()->GetInstance());
}

void TcxDBEditDataBinding::Assign(TPersistent* source)
{
    auto* other = As<TcxDBEditDataBinding>(source);
    if (!other) {
        TcxEditDataBinding::Assign(source);
        return;
    }
    SetDataField(other->DataField());
    SetDataSource(other->DataSource());
    DataChanged();
}

// With AutoEdit off, typing cannot start an edit, but one that was started elsewhere may go on.
bool TcxDBEditDataBinding::CanSetEditMode()
{
    TDataSource* source = DataSource();
    if (!source)
        return false;
    return source->AutoEdit() || source->State() == dsEdit || source->State() == dsInsert;
}

// The provider gets the field before the inherited call tells the editor, so that the editor's
// questions are answered from the new field.
void TcxDBEditDataBinding::DefaultValuesChanged()
{
    if (destroying_)
        return;
    GetDefaultValuesProvider()->SetField(Field());
    TcxEditDataBinding::DefaultValuesChanged();
}

// A field without key fields is its own key. With several key fields the result holds one value
// for each, in the order in which KeyFields names them; WriteStoredValue takes it apart by the
// same order.
Variant TcxDBEditDataBinding::ReadKey(TField* field)
{
    if (field->KeyFields().empty())
        return field->Value();
    return field->DataSet()->FieldValues(field->KeyFields());
}

// The value in the form the editor's properties ask for, which may differ with the focus. A null
// field gives Null except as text, since its display text need not be empty, for instance when a
// text handler supplies one.
Variant TcxDBEditDataBinding::GetStoredValue()
{
    if (!IsDBConnectionLive())
        return Variant::Null();
    TField* field = Field();
    const TcxDataEditValueSource source = Edit()->ActiveProperties()->GetEditValueSource(Edit()->InternalFocused());
    if (field->IsNull() && source != evsText)
        return Variant::Null();
    switch (source) {
    case evsText:
        // A focused editor that may change the field gets the text for editing, others the text
        // for display. A field holding 1234.5 with the display format #,##0.00 gives 1234.5 in the
        // first case and 1,234.50 in the second, in a locale with those separators. A blob is read
        // as a string, because its display text is a placeholder and not its content.
        if (Edit()->Focused() && dataLink_->GetCanModify())
            return Variant(field->Text());
        return Variant(GetDefaultValuesProvider()->IsBlob() ? field->AsString() : field->DisplayText());
    case evsKey: return ReadKey(field);
    default: return field->Value();
    }
}

void TcxDBEditDataBinding::Reset()
{
    if (!IsDBConnectionLive())
        return;
    dataLink_->Reset();
    Edit()->SelectAll();
}

void TcxDBEditDataBinding::SetDisplayValue(const Variant& value)
{
    SetInternalDisplayValue(IsDBConnectionLive() ? value : Variant(std::string()));
}

void TcxDBEditDataBinding::UpdateDisplayValue()
{
    Edit()->LockClick(true);
    // The value shown raises the editor's change handler, which may free it.
    ScopeGuard unlock([this, alive = Edit()->AliveToken()] {
        if (*alive)
            Edit()->LockClick(false);
    });
    if (IsDBConnectionLive())
        dataLink_->Reset();
    else
        TcxEditDataBinding::UpdateDisplayValue();
}

bool TcxDBEditDataBinding::UseRightToLeftAlignment(const TControl& control)
{
    return DBUseRightToLeftAlignment(control, Field());
}

void TcxDBEditDataBinding::UpdateNotConnectedDBEditDisplayValue()
{
    if (!IsDBConnectionLive())
        Edit()->SetEditValue(Variant::Null());
}

void TcxDBEditDataBinding::EditingChanged()
{
    if (!destroying_)
        Edit()->EditingChanged();
}

// Used for an unfocused editor that formats values itself. The edit value is the field's own
// value, while the text comes from GetStoredValue and may be formatted, so the formatted text does
// not become the edit value.
void TcxDBEditDataBinding::ReadFieldIntoEditor()
{
    TField* field = Field();
    const bool hasValue = IsDBConnectionLive() && !field->IsNull();
    Edit()->SetInternalEditValue(hasValue ? field->Value() : Variant::Null());
    Edit()->LockClick(true);
    ScopeGuard unlock([this] { Edit()->LockClick(false); });
    SetInternalDisplayValue(GetStoredValue());
}

void TcxDBEditDataBinding::DataChanged()
{
    if (IsRefreshDisabled() || destroying_)
        return;
    if (Edit()->IsDesigning() && !IsDBConnectionLive()) {
        UpdateNotConnectedDBEditDisplayValue();
        return;
    }
    if (Edit()->Focused() || !Edit()->ActiveProperties()->IsValueEditorWithValueFormatting())
        Edit()->SetEditValue(GetStoredValue());
    else
        ReadFieldIntoEditor();
}

// Asks the data set to start editing because the user is about to change the value. Refreshing is
// disabled meanwhile, since the change of state raises events that would otherwise reload the
// field over the user's input. False means that the field cannot be changed, the data set did not
// start editing, or the editor is gone.
bool TcxDBEditDataBinding::SetEditMode()
{
    if (!GetDefaultValuesProvider()->DefaultCanModify())
        return false;
    DisableRefresh();
    // The data set's edit handlers may free the editor, and this binding with it.
    const auto alive = Edit()->AliveToken();
    ScopeGuard enable([this, alive] {
        if (*alive)
            EnableRefresh();
    });
    dataLink_->Edit();
    if (!*alive)
        return false;
    const bool editing = dataLink_->IsEditing();
    // The link's UpdateData passes over an unmodified editor, so the mark is set as soon as
    // editing has begun.
    if (editing)
        dataLink_->Modified();
    return editing;
}

// Reached from the link when the data set collects pending changes. A value that fails validation
// is not written.
void TcxDBEditDataBinding::UpdateData()
{
    if (IsDBConnectionLive() && Edit()->ValidateEdit(true))
        SetStoredValue(Edit()->GetEditValue());
}

void TcxDBEditDataBinding::WriteValue(TField* target, const Variant& value)
{
    // An empty text means no value, except for a text target: the target's
    // own type decides, so a key field behind a text lookup field gets Null.
    const TFieldType type = target->DataType();
    const bool emptyText = VarIsStr(value) && value.AsString().empty();
    if (emptyText && type != ftString && type != ftWideString)
        SetFieldValue(target, Variant::Null());
    else
        SetFieldValue(target, value);
}

// Called with the data set already editing. The source is asked for as if the editor had the
// focus, whatever the focus is now, because the edit value was formed in that state. Text goes
// through SetText, which leaves the conversion to the field, and VarToStr makes Null an empty
// text.
void TcxDBEditDataBinding::WriteStoredValue(const Variant& value)
{
    TField* field = Field();
    const TcxDataEditValueSource source = Edit()->ActiveProperties()->GetEditValueSource(true);
    if (source == evsText) {
        field->SetText(VarToStr(value));
        return;
    }
    // A key source without key fields is written to the field itself, just as ReadKey read it from
    // there.
    if (source != evsKey || field->KeyFields().empty()) {
        WriteValue(field, value);
        return;
    }
    TDataSet* dataSet = field->DataSet();
    // A single key comes as a plain value and must not be indexed. Several keys come as a list:
    // with the key fields A;B and the values 7 and 42, A gets 7 and B gets 42.
    if (!IsMultipleFieldNames(field->KeyFields())) {
        WriteValue(dataSet->FieldByName(field->KeyFields()), value);
        return;
    }
    const std::vector<TField*> keys = dataSet->GetFieldList(field->KeyFields());
    for (std::size_t i = 0; i < keys.size(); ++i)
        WriteValue(keys[i], value[static_cast<int>(i)]);
    dataSet->SetFieldValues(field->KeyFields(), value);
}

// If the data set does not go into edit mode, nothing is written. Refreshing is disabled because
// the write itself raises change events, which would load the field back into the editor halfway
// through.
void TcxDBEditDataBinding::SetStoredValue(const Variant& value)
{
    if (!IsDBConnectionLive())
        return;
    DisableRefresh();
    // The field's handlers may free the editor, and this binding with it.
    ScopeGuard enable([this, alive = Edit()->AliveToken()] {
        if (*alive)
            EnableRefresh();
    });
    if (dataLink_->Edit())
        WriteStoredValue(value);
}

// ---- text binding -------------------------------------------------------------------------------

TClass TcxDBTextEditDataBinding::StaticClass()
{
    return DefineClass<TcxDBTextEditDataBinding, TcxDBEditDataBinding>("TcxDBTextEditDataBinding");
}

// The given text counts only with a live field. Otherwise a designer sees the editor's name, as in
// a plain text editor, and a running program shows an empty text.
void TcxDBTextEditDataBinding::SetDisplayValue(const Variant& value)
{
    if (IsDBConnectionLive())
        SetInternalDisplayValue(value);
    else if (Edit()->IsDesigning())
        SetInternalDisplayValue(Variant(Edit()->Name()));
    else
        SetInternalDisplayValue(Variant(std::string()));
}

// Sets only the text and leaves the edit value alone, unlike the inherited version. DataChanged
// calls it at design time, so the empty text passed on here ends up as the editor's name.
void TcxDBTextEditDataBinding::UpdateNotConnectedDBEditDisplayValue()
{
    if (IsDBConnectionLive())
        return;
    Edit()->LockClick(true);
    ScopeGuard unlock([this] { Edit()->LockClick(false); });
    SetDisplayValue(Variant(std::string()));
}

// ---- list box link ------------------------------------------------------------------------------

TClass TcxDBFieldDataLink::StaticClass()
{
    return DefineClass<TcxDBFieldDataLink, TcxCustomFieldDataLink>("TcxDBFieldDataLink");
}

void TcxDBFieldDataLink::UpdateRightToLeft()
{
    // The list box names no visual control of its own: it is the data component.
    TComponent* control = Binding() ? Binding()->VisualControl() : nullptr;
    RecreateForRightToLeft(control ? control : DataComponent(), Field());
}

void TcxDBFieldDataLink::VisualControlChanged()
{
    // Only a link whose component is a window counts as serving a visual control, so this has to
    // be worked out again when the component changes.
    SetVisualControl(As<TWinControl>(DataComponent()) != nullptr);
}

void TcxDBFieldDataLink::FocusControl(TField*& field)
{
    auto* control = As<TWinControl>(DataComponent());
    if (!field || field != Field() || !control || !control->CanFocus())
        return;
    field = nullptr;
    control->SetFocus();
}

TClass TcxDBDataBinding::StaticClass()
{
    return DefineClass<TcxDBDataBinding, TcxCustomDBDataBinding>("TcxDBDataBinding");
}

// ---- the data-aware kinds -----------------------------------------------------------------------


TClass TcxDBTextEdit::StaticClass()
{
    return DefineClass<TcxDBTextEdit, TcxCustomTextEdit>("TcxDBTextEdit", [](ClassBuilder<TcxDBTextEdit>& b) { PublishDBEditTwin(b); });
}

TClass TcxDBMemo::StaticClass()
{
    return DefineClass<TcxDBMemo, TcxCustomMemo>("TcxDBMemo", [](ClassBuilder<TcxDBMemo>& b) { PublishDBEditTwin(b, TcxDBTwinSizing::Fixed, false); });
}

TClass TcxDBMaskEdit::StaticClass()
{
    return DefineClass<TcxDBMaskEdit, TcxCustomMaskEdit>("TcxDBMaskEdit", [](ClassBuilder<TcxDBMaskEdit>& b) { PublishDBEditTwin(b); });
}

TClass TcxDBButtonEdit::StaticClass()
{
    return DefineClass<TcxDBButtonEdit, TcxCustomButtonEdit>("TcxDBButtonEdit", [](ClassBuilder<TcxDBButtonEdit>& b) { PublishDBEditTwin(b); });
}

TClass TcxDBCheckBox::StaticClass()
{
    return DefineClass<TcxDBCheckBox, TcxCustomCheckBox>("TcxDBCheckBox", [](ClassBuilder<TcxDBCheckBox>& b) { PublishDBEditTwin(b, TcxDBTwinSizing::AutoSize, false); });
}

TClass TcxDBComboBox::StaticClass()
{
    return DefineClass<TcxDBComboBox, TcxCustomComboBox>("TcxDBComboBox", [](ClassBuilder<TcxDBComboBox>& b) { PublishDBEditTwin(b); });
}

TClass TcxDBPopupEdit::StaticClass()
{
    return DefineClass<TcxDBPopupEdit, TcxCustomPopupEdit>("TcxDBPopupEdit", [](ClassBuilder<TcxDBPopupEdit>& b) { PublishDBEditTwin(b); });
}

TClass TcxDBSpinEdit::StaticClass()
{
    return DefineClass<TcxDBSpinEdit, TcxCustomSpinEdit>("TcxDBSpinEdit", [](ClassBuilder<TcxDBSpinEdit>& b) { PublishDBEditTwin(b); });
}

TClass TcxDBTimeEdit::StaticClass()
{
    return DefineClass<TcxDBTimeEdit, TcxCustomTimeEdit>("TcxDBTimeEdit", [](ClassBuilder<TcxDBTimeEdit>& b) { PublishDBEditTwin(b); });
}

TClass TcxDBBlobEdit::StaticClass()
{
    return DefineClass<TcxDBBlobEdit, TcxCustomBlobEdit>("TcxDBBlobEdit", [](ClassBuilder<TcxDBBlobEdit>& b) {
        PublishDBEditTwin(b);
        // The event belongs to this kind alone, so it is published beside the set that
        // PublishDBEditTwin gives.
        b.EventProperty("OnGetGraphicClass", &TcxDBBlobEdit::OnGetGraphicClass);
    });
}

TClass TcxDBCalcEdit::StaticClass()
{
    return DefineClass<TcxDBCalcEdit, TcxCustomCalcEdit>("TcxDBCalcEdit", [](ClassBuilder<TcxDBCalcEdit>& b) { PublishDBEditTwin(b); });
}

TClass TcxDBDateEdit::StaticClass()
{
    return DefineClass<TcxDBDateEdit, TcxCustomDateEdit>("TcxDBDateEdit", [](ClassBuilder<TcxDBDateEdit>& b) { PublishDBEditTwin(b); });
}

TClass TcxDBCurrencyEdit::StaticClass()
{
    return DefineClass<TcxDBCurrencyEdit, TcxCustomCurrencyEdit>("TcxDBCurrencyEdit", [](ClassBuilder<TcxDBCurrencyEdit>& b) { PublishDBEditTwin(b); });
}

TClass TcxDBHyperLinkEdit::StaticClass()
{
    return DefineClass<TcxDBHyperLinkEdit, TcxCustomHyperLinkEdit>("TcxDBHyperLinkEdit", [](ClassBuilder<TcxDBHyperLinkEdit>& b) { PublishDBEditTwin(b); });
}

TClass TcxDBImage::StaticClass()
{
    return DefineClass<TcxDBImage, TcxCustomImage>("TcxDBImage", [](ClassBuilder<TcxDBImage>& b) {
        PublishDBEditTwin(b, TcxDBTwinSizing::AutoSizeOff, false);
        b.EventProperty("OnGetGraphicClass", &TcxDBImage::OnGetGraphicClass);
    });
}

TClass TcxDBImageComboBox::StaticClass()
{
    return DefineClass<TcxDBImageComboBox, TcxCustomImageComboBox>("TcxDBImageComboBox", [](ClassBuilder<TcxDBImageComboBox>& b) { PublishDBEditTwin(b); });
}

TClass TcxDBMRUEdit::StaticClass()
{
    return DefineClass<TcxDBMRUEdit, TcxCustomMRUEdit>("TcxDBMRUEdit", [](ClassBuilder<TcxDBMRUEdit>& b) { PublishDBEditTwin(b); });
}

TClass TcxDBRadioGroup::StaticClass()
{
    return DefineClass<TcxDBRadioGroup, TcxCustomRadioGroup>("TcxDBRadioGroup", [](ClassBuilder<TcxDBRadioGroup>& b) { PublishDBEditTwin(b, TcxDBTwinSizing::Fixed, false); });
}

// The buttons must be of the data-aware class: it passes questions about the data link on to the
// group and marks itself as replicatable.
TWinControl* TcxDBRadioGroup::GetButtonInstance() { return CreateObject<TcxDBRadioGroupButton>(this); }

TClass TcxDBRadioGroupButton::StaticClass()
{
    return DefineClass<TcxDBRadioGroupButton, TcxCustomRadioGroupButton>("TcxDBRadioGroupButton");
}

// The binding marks the controls present when it is constructed; a button made later would miss
// the style without this.
void TcxDBRadioGroupButton::Construct(TComponent* owner)
{
    TcxCustomRadioGroupButton::Construct(owner);
    TControlStyle style = ControlStyle();
    style.Include(csReplicatable);
    SetControlStyle(style);
}

// A button has no data link of its own, so the question goes to its group and the group's answer
// is returned. Without a group the answer is 0, meaning no link.
void TcxDBRadioGroupButton::WndProc(TMessage& message)
{
    if (message.Msg == CM_GETDATALINK) {
        TcxCustomRadioGroup* group = RadioGroup();
        message.Result = group ? group->Perform(CM_GETDATALINK, 0, 0) : 0;
        return;
    }
    TcxCustomRadioGroupButton::WndProc(message);
}

TClass TcxDBListBox::StaticClass()
{
    return DefineClass<TcxDBListBox, TcxListBox>("TcxDBListBox", [](ClassBuilder<TcxDBListBox>& b) {
        using C = TcxDBListBox;
        b.Property("DataBinding", &C::DataBinding);
        b.Property("ReadOnly", &C::ReadOnly, &C::SetReadOnly).Default(false);
    });
}

void TcxDBListBox::CreateParams(TCreateParams& params)
{
    TcxListBox::CreateParams(params);
    // Follows the inherited call, because it adjusts the parameters filled there.
    // RecreateForRightToLeft depends on this step: the window made again gets its alignment here.
    // The window may be created while there is no binding, which counts as no field.
    cxSetRightAlignmentStyle(params, DBUseRightToLeftAlignment(*this, DataBinding() ? DataBinding()->Field() : nullptr));
}

void TcxDBListBox::WndProc(TMessage& message)
{
    if (message.Msg == CM_GETDATALINK) {
        // The address of the link travels as the message result. The binding keeps ownership, so
        // the receiver must not free it or hold it longer than the binding lives.
        message.Result = reinterpret_cast<LRESULT>(&DataBinding()->DataLink());
        return;
    }
    TcxListBox::WndProc(message);
}

// ---- unit start-up ------------------------------------------------------------------------------

namespace {
// Initialised at compile time, so it is ready even if another unit's start-up code calls
// cxDBEditInitialize before this file's dynamic initialisation.
constinit TcxEditUnitStarts gDBEditStarts;
}  // namespace

void cxDBEditInitialize() { gDBEditStarts.Start(); }

void cxDBEditFinalize() { gDBEditStarts.End(); }
