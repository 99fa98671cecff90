/*
 * Ties an editor to one field of a data set through three cooperating objects: a binding that the
 * editor talks to, a data link that the binding owns and that hears the data source's events, and
 * a defaults provider that answers property questions from the field. The binding keeps no copy of
 * the data source or field name; it forwards both to the link, while the question of a live
 * connection goes to the provider. The editor classes are thin: a template adds the binding and
 * the data-link message to a plain kind, and each class picks either the text binding or the
 * general one. The list box stands apart, with a link and binding from the data layer and its own
 * overrides.
 */
#pragma once
// Data-aware editors: an editor kind whose value lives in one field of a
// data set. The binding reads the field when the record or field changes,
// puts the data set into edit state when the user starts a change, writes
// the value back when the data set collects the record, and gives the
// properties their defaults from the field.

#include <string>

#include "components/data/cxDB.h"
#include "components/editor-catalogue/cxBlobEdit.h"
#include "components/editor-catalogue/cxCalc.h"
#include "components/editor-catalogue/cxCheckBox.h"
#include "components/editor-catalogue/cxCurrencyEdit.h"
#include "components/editor-catalogue/cxDateEdit.h"
#include "components/editor-catalogue/cxHyperLinkEdit.h"
#include "components/editor-catalogue/cxImage.h"
#include "components/editor-catalogue/cxImageComboBox.h"
#include "components/editor-catalogue/cxListBox.h"
#include "components/editor-catalogue/cxMRUEdit.h"
#include "components/editor-catalogue/cxMemo.h"
#include "components/editor-catalogue/cxRadioGroup.h"
#include "components/editor-catalogue/cxSpinEdit.h"
#include "components/editor-catalogue/cxTimeEdit.h"
#include "components/editors/cxButtonEdit.h"
#include "components/editors/cxComboBox.h"
#include "components/editors/cxEditDataBinding.h"
#include "components/editors/cxEditStyles.h"
#include "components/editors/cxMaskEdit.h"
#include "components/editors/cxPopupEdit.h"
#include "components/editors/cxTextEdit.h"
#include "components/foundation/cxClasses.h"
#include "platform/hostlib/data/datalink.h"
#include "platform/hostlib/visual/messages.h"

class TcxDBEditDataBinding;

// Defaults from the bound field while its data set is open; the plain
// editor's defaults otherwise. Drops a field that is destroyed.
class TcxCustomDBEditDefaultValuesProvider : public TcxCustomEditDefaultValuesProvider {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

    void Construct(hostlib::TPersistent* owner) override;
    hostlib::TAlignment DefaultAlignment() override;
    TcxBlobKind DefaultBlobKind() override;
    bool DefaultCanModify() override;
    std::string DefaultDisplayFormat() override;
    std::string DefaultEditFormat() override;
    std::string DefaultEditMask() override;
    bool DefaultIsFloatValue() override;
    int DefaultMaxLength() override;
    double DefaultMaxValue() override;
    double DefaultMinValue() override;
    int DefaultPrecision() override;
    bool DefaultReadOnly() override;
    bool DefaultRequired() override;
    // True even while no field is bound, so it tells what sort of provider this is and says
    // nothing about a connection; that question belongs to IsDBConnectionLive.
    bool IsDataStorage() override { return true; }
    bool IsBlob() override;
    bool IsCurrency() override;
    bool IsDisplayFormatDefined(bool isCurrencyValueAccepted) override;
    bool IsOnGetTextAssigned() override;
    bool IsValidChar(char c) override;
    // The binding's IsDBConnectionLive, GetIsDataAvailable and GetEditing all rest on this answer,
    // so an override here changes the three of them together.
    virtual bool IsDBConnectionLive();

    hostlib::TField* Field() const { return field_; }
    void SetField(hostlib::TField* value);

protected:
    void Destroy() override;

private:
    void FieldFreeNotification(hostlib::TComponent* component);
    double BoundValue(bool maximum);

    // Not owned. The pointer is good for as long as the field lives, which is why a free
    // notificator is kept beside it.
    hostlib::TField* field_ = nullptr;
    hostlib::ObjectPtr<TcxFreeNotificator> freeNotificator_;
};

// The link between one binding and its data source.
class TcxEditFieldDataLink : public hostlib::TDataLink {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

    // Second step of construction: binding_ is null until this has run. The binding owns the link
    // and the link points back with a raw pointer, so the link must not outlive its binding.
    virtual void Construct(TcxDBEditDataBinding* binding);
    void DataEvent(hostlib::TDataEvent event, std::intptr_t info) override;

    bool Edit();
    // Sets the flag and nothing more; it does not put the data set into edit state. The binding's
    // GetModified also asks for edit state, so a flag set outside it still reads as not modified.
    void Modified() { modified_ = true; }
    // Takes the same route as a record change, with null for the field because no single field is
    // named.
    void Reset() { RecordChanged(nullptr); }
    bool GetCanModify() const;
    hostlib::TField* Field() const { return field_; }
    const std::string& FieldName() const { return fieldName_; }
    void SetFieldName(const std::string& value);
    hostlib::TComponent* DataComponent() const { return dataComponent_; }
    // Stores the pointer without refreshing anything and without taking ownership.
    void SetDataComponent(hostlib::TComponent* value) { dataComponent_ = value; }
    // The link's own flag. The binding's GetEditing also requires a live connection, so the two
    // can differ: with editing_ true and the connection gone, this answers true and GetEditing
    // false.
    bool IsEditing() const { return editing_; }
    bool IsModified() const { return modified_; }
    void ClearModified() { modified_ = false; }
    void UpdateField();
    void UpdateRightToLeft();

protected:
    void ActiveChanged() override;
    void EditingChanged() override;
    void FocusControl(hostlib::TField*& field) override;
    // A new layout can replace or remove field objects, so the cached field_ has to be looked at
    // again.
    void LayoutChanged() override { UpdateField(); }
    void RecordChanged(hostlib::TField* field) override;
    void UpdateData() override;

private:
    void SetField(hostlib::TField* value);
    void SetEditing(bool value);
    bool RefreshDisabled() const;

    TcxDBEditDataBinding* binding_ = nullptr;
    hostlib::TField* field_ = nullptr;
    // Kept apart from field_, since a name can be known while there is no field object to go with
    // it. Code that needs the field must test field_, not the name.
    std::string fieldName_;
    hostlib::TComponent* dataComponent_ = nullptr;
    bool editing_ = false;
    bool modified_ = false;
};

class TcxDBEditDataBinding : public TcxEditDataBinding {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

    void Construct(TcxCustomEdit* edit) override;
    void Assign(hostlib::TPersistent* source) override;
    bool CanCheckEditorValue() override { return false; }
    bool CanSetEditMode() override;
    void DefaultValuesChanged() override;
    // Uses dataLink_ without a null test, as do UpdateAction and the data field, data source and
    // field accessors below, so the link must exist before they are called. GetEditing is the
    // inline member that allows for its absence.
    bool ExecuteAction(hostlib::TComponent* action) override { return dataLink_->ExecuteAction(action); }
    bool GetIsDataAvailable() override { return IsDBConnectionLive(); }
    // GetEditing comes first because it also proves that dataLink_ is set; swapping the operands
    // would lose that guard.
    bool GetModified() override { return GetEditing() && dataLink_->IsModified(); }
    hostlib::Variant GetStoredValue() override;
    void Reset() override;
    void SetDisplayValue(const hostlib::Variant& value) override;
    bool SetEditMode() override;
    void SetStoredValue(const hostlib::Variant& value) override;
    bool UpdateAction(hostlib::TComponent* action) override { return dataLink_->UpdateAction(action); }
    void UpdateDisplayValue() override;
    hostlib::TClass GetDefaultValuesProviderClass() override;
    void UpdateNotConnectedDBEditDisplayValue() override;
    bool UseRightToLeftAlignment(const hostlib::TControl& control) override;
    virtual void DataChanged();
    // Another data set can mean other field settings, and the property defaults come from the
    // field, so the change is handled as a change of defaults.
    virtual void DataSetChange() { DefaultValuesChanged(); }
    virtual void EditingChanged();
    virtual void UpdateData();

    // Narrows the provider to the data-aware type, so a subclass that overrides
    // GetDefaultValuesProviderClass has to name this provider class or one derived from it.
    // IsDBConnectionLive uses the result without a null test.
    TcxCustomDBEditDefaultValuesProvider* GetDefaultValuesProvider() const;
    bool IsDBConnectionLive() const { return GetDefaultValuesProvider()->IsDBConnectionLive(); }
    // True when the link exists, the connection is live and the link is in edit state, tested in
    // that order; a missing link ends the test before anything is asked of it.
    bool GetEditing() const { return dataLink_ && IsDBConnectionLive() && dataLink_->IsEditing(); }
    // Calls nest by counting: after two DisableRefresh calls, one EnableRefresh leaves the count
    // at 1 and refreshing stays off until the second. EnableRefresh does not refresh by itself, so
    // a caller that needs current data must ask for it afterwards.
    void DisableRefresh() { ++refreshCount_; }
    void EnableRefresh()
    {
        // Stops at zero. Were an extra call to take the count to -1, the next DisableRefresh would
        // bring it to 0 and refreshing would stay on.
        if (refreshCount_ > 0) --refreshCount_;
    }
    bool IsRefreshDisabled() const { return refreshCount_ > 0; }

    std::string DataField() const { return dataLink_->FieldName(); }
    void SetDataField(const std::string& value) { dataLink_->SetFieldName(value); }
    hostlib::TDataSource* DataSource() const { return dataLink_->DataSource(); }
    void SetDataSource(hostlib::TDataSource* value) { dataLink_->SetDataSource(value); }
    hostlib::TField* Field() const { return dataLink_->Field(); }
    TcxEditFieldDataLink* DataLink() const { return dataLink_.get(); }

protected:
    void Destroy() override;

private:
    void MarkReplicatable();
    void ReadFieldIntoEditor();
    hostlib::Variant ReadKey(hostlib::TField* field);
    void WriteValue(hostlib::TField* target, const hostlib::Variant& value);
    void WriteStoredValue(const hostlib::Variant& value);

    // Owned here. The link's back pointer to this binding relies on the link being released with
    // it.
    hostlib::ObjectPtr<TcxEditFieldDataLink> dataLink_;
    int refreshCount_ = 0;
    bool destroying_ = false;
};

// Kinds that show their value as text show nothing without a connection.
class TcxDBTextEditDataBinding : public TcxDBEditDataBinding {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

    void SetDisplayValue(const hostlib::Variant& value) override;
    void UpdateNotConnectedDBEditDisplayValue() override;
};

// The list box's field link and binding of the data layer.
class TcxDBFieldDataLink : public TcxCustomFieldDataLink {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

    void UpdateRightToLeft() override;
    void VisualControlChanged() override;

protected:
    void FocusControl(hostlib::TField*& field) override;
};

// Adds to the data layer's binding just the choice of link class. It is not a TcxEditDataBinding,
// so code written for the editors' bindings does not apply to it.
class TcxDBDataBinding : public TcxCustomDBDataBinding {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
    hostlib::TClass GetDataLinkClass() const override { return TcxDBFieldDataLink::StaticClass(); }
};

// ---- the data-aware kinds (the lookup combo box's is with its kind) -----------------------------------------------------------------------

// What every data-aware kind adds to its editor: the binding class, the
// DataBinding property and the answer to the data-link query.
template <class Base, class Binding>
class TcxDBEditTwin : public Base {
public:
    // This choice of class is what makes the cast in DataBinding valid. A kind that overrides it
    // must name Binding or a class derived from it.
    hostlib::TClass GetDataBindingClass() const override { return Binding::StaticClass(); }
    // An unchecked cast that relies on GetDataBindingClass. The qualified call is needed because
    // this method hides the base's of the same name; unqualified, it would call itself.
    Binding* DataBinding() const { return static_cast<Binding*>(TcxCustomEdit::DataBinding()); }
    void SetDataBinding(Binding* value) { TcxCustomEdit::SetDataBinding(value); }

protected:
    void CreateParams(hostlib::TCreateParams& params) override
    {
        // The base fills in the parameters first, so that the alignment style is applied to the
        // finished set and is not overwritten.
        Base::CreateParams(params);
        cxSetRightToLeftAlignmentStyle(this, *this, params);
    }
    void WndProc(hostlib::TMessage& message) override
    {
        // Answered here and not passed on, so the base cannot replace the result. Other messages
        // go to the base.
        if (message.Msg == hostlib::CM_GETDATALINK) {
            // Without a binding, Result stays as the sender set it, and the message still counts
            // as handled.
            if (Binding* binding = DataBinding())
                message.Result = reinterpret_cast<LRESULT>(binding->DataLink());
            return;
        }
        Base::WndProc(message);
    }
};

// What a twin's plain kind publishes of sizing and Enter.
enum class TcxDBTwinSizing { Fixed, AutoSize, AutoSizeOff };

// The field replaces the value property; the rest is published as the
// plain kind publishes it.
template <class C>
void PublishDBEditTwin(hostlib::ClassBuilder<C>& b, TcxDBTwinSizing sizing = TcxDBTwinSizing::AutoSize,
                       bool beepOnEnter = true)
{
    // Fixed publishes no AutoSize at all; AutoSize publishes it with default true and AutoSizeOff
    // with default false.
    if (sizing != TcxDBTwinSizing::Fixed)
        b.Property("AutoSize", &C::AutoSize, &C::SetAutoSize).Default(sizing == TcxDBTwinSizing::AutoSize);
    // Decided at compile time: for a kind without SetBeepOnEnter the block is discarded, so the
    // names inside it need not exist.
    if constexpr (requires(C& c) { c.SetBeepOnEnter(true); }) {
        // A second switch, for a kind that has the setter but should not publish the property.
        if (beepOnEnter)
            b.Property("BeepOnEnter", &C::BeepOnEnter, &C::SetBeepOnEnter).Default(true);
    }
    b.Property("DataBinding", &C::DataBinding, &C::SetDataBinding);
    b.Property("Properties", &C::Properties, &C::SetProperties);
    PublishEditStyles(b);
    b.EventProperty("OnEditing", &C::OnEditing);
}

class TcxDBTextEdit : public TcxDBEditTwin<TcxCustomTextEdit, TcxDBTextEditDataBinding> {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
};

// Shares the text binding with the single-line kinds, so a memo too shows nothing without a
// connection.
class TcxDBMemo : public TcxDBEditTwin<TcxCustomMemo, TcxDBTextEditDataBinding> {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
};

class TcxDBMaskEdit : public TcxDBEditTwin<TcxCustomMaskEdit, TcxDBTextEditDataBinding> {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
};

class TcxDBButtonEdit : public TcxDBEditTwin<TcxCustomButtonEdit, TcxDBTextEditDataBinding> {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
};

// Takes the general binding, because a check box shows a state and not text; the text binding's
// overrides for display values and for a missing connection do not apply.
class TcxDBCheckBox : public TcxDBEditTwin<TcxCustomCheckBox, TcxDBEditDataBinding> {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
};

class TcxDBComboBox : public TcxDBEditTwin<TcxCustomComboBox, TcxDBTextEditDataBinding> {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
};

class TcxDBPopupEdit : public TcxDBEditTwin<TcxCustomPopupEdit, TcxDBTextEditDataBinding> {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
};

// Although its values are numbers, it takes the text binding, as the calculator, currency, date
// and time kinds do.
class TcxDBSpinEdit : public TcxDBEditTwin<TcxCustomSpinEdit, TcxDBTextEditDataBinding> {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
};

class TcxDBTimeEdit : public TcxDBEditTwin<TcxCustomTimeEdit, TcxDBTextEditDataBinding> {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
};

// Reads and writes the field's value itself, not its text.
class TcxDBBlobEdit : public TcxDBEditTwin<TcxCustomBlobEdit, TcxDBEditDataBinding> {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
};

class TcxDBCalcEdit : public TcxDBEditTwin<TcxCustomCalcEdit, TcxDBTextEditDataBinding> {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
};

class TcxDBDateEdit : public TcxDBEditTwin<TcxCustomDateEdit, TcxDBTextEditDataBinding> {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
};

class TcxDBCurrencyEdit : public TcxDBEditTwin<TcxCustomCurrencyEdit, TcxDBTextEditDataBinding> {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
};

class TcxDBHyperLinkEdit : public TcxDBEditTwin<TcxCustomHyperLinkEdit, TcxDBTextEditDataBinding> {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
};

// Bound like the check box, with the general binding, since a picture has no text form to show or
// clear.
class TcxDBImage : public TcxDBEditTwin<TcxCustomImage, TcxDBEditDataBinding> {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
};

// Unlike TcxDBImage it takes the text binding, so the two image kinds differ in what they do
// without a connection.
class TcxDBImageComboBox : public TcxDBEditTwin<TcxCustomImageComboBox, TcxDBTextEditDataBinding> {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
};

class TcxDBMRUEdit : public TcxDBEditTwin<TcxCustomMRUEdit, TcxDBTextEditDataBinding> {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
};

// Its buttons answer the data-link query with the group's link.
class TcxDBRadioGroupButton : public TcxCustomRadioGroupButton {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
    void Construct(hostlib::TComponent* owner) override;

protected:
    // Each button is a window of its own, so a query sent to it does not pass through the group's
    // WndProc and has to be answered here.
    void WndProc(hostlib::TMessage& message) override;
};

// The group itself answers the data-link query through the template; GetButtonInstance is the
// place where it supplies its buttons, so that they can be of the kind above.
class TcxDBRadioGroup : public TcxDBEditTwin<TcxCustomRadioGroup, TcxDBEditDataBinding> {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
    hostlib::TWinControl* GetButtonInstance() override;
};

// Cannot use TcxDBEditTwin, whose DataBinding goes through TcxCustomEdit, while this class takes
// its binding from TcxListBox. CreateParams and WndProc are therefore declared again, and a change
// to the template's versions does not reach them.
class TcxDBListBox : public TcxListBox {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
    hostlib::TClass GetDataBindingClass() const override { return TcxDBDataBinding::StaticClass(); }
    // The unchecked cast holds as long as GetDataBindingClass above names TcxDBDataBinding or a
    // class derived from it.
    TcxDBDataBinding* DataBinding() const { return static_cast<TcxDBDataBinding*>(TcxListBox::DataBinding()); }

protected:
    void CreateParams(hostlib::TCreateParams& params) override;
    void WndProc(hostlib::TMessage& message) override;
};

// Unit start-up and shut-down only count references.
void cxDBEditInitialize();
void cxDBEditFinalize();
