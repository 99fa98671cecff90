/*
 * Implements a combo box whose drop-down list is a data-bound grid. The properties object owns
 * that grid and hands it to the general lookup logic of its base through small overrides for
 * columns, fields, events and looks, several of which cope with the grid not being there. Setters
 * that touch the list hold back notices until their work is complete, because a notice can end in
 * the editor being freed. The plain and the data-aware editor share these properties and differ in
 * what they publish, and unit start-up registers the properties class for use by editors.
 */
#include "components/editor-catalogue/cxDBLookupComboBox.h"

#include "components/editors/cxEditConsts.h"
#include "platform/system/scope_guard.h"

using namespace hostlib;

// ---- properties ---------------------------------------------------------------------------------

TClass TcxLookupComboBoxProperties::StaticClass()
{
    return DefineClass<TcxLookupComboBoxProperties, TcxCustomDBLookupEditProperties>(
        "TcxLookupComboBoxProperties", [](ClassBuilder<TcxLookupComboBoxProperties>& b) {
            using P = TcxLookupComboBoxProperties;
            b.Property("ButtonGlyph", &P::ButtonGlyph, &P::SetButtonGlyph).Stored(&P::IsButtonGlyphStored);
            b.Property("CharCase", &P::CharCase, &P::SetCharCase).Default(ecNormal);
            b.Property("DropDownAutoSize", &P::DropDownAutoSize, &P::SetDropDownAutoSize).Default(false);
            b.Property("DropDownHeight", &P::DropDownHeight, &P::SetDropDownHeight).Default(0);
            b.Property("DropDownListStyle", &P::DropDownListStyle, &P::SetDropDownListStyle).Default(lsEditFixedList);
            b.Property("DropDownRows", &P::DropDownRows, &P::SetDropDownRows).Default(8);
            b.Property("DropDownSizeable", &P::DropDownSizeable, &P::SetDropDownSizeable).Default(false);
            b.Property("DropDownWidth", &P::DropDownWidth, &P::SetDropDownWidth).Default(0);
            b.Property("GridMode", &P::GridMode, &P::SetGridMode).Default(false);
            b.Property("HideSelection", &P::HideSelection, &P::SetHideSelection).Default(true);
            b.Property("ImeMode", &P::ImeMode, &P::SetImeMode).Default(imDontCare);
            b.Property("ImeName", &P::ImeName, &P::SetImeName);
            b.Property("ImmediateDropDown", &P::ImmediateDropDown, &P::SetImmediateDropDown).Default(true);
            b.Property("ImmediatePost", &P::ImmediatePost, &P::SetImmediatePost).Default(false);
            b.Property("IncrementalFiltering", &P::IncrementalFiltering, &P::SetIncrementalFiltering).Default(true);
            b.Property("KeyFieldNames", &P::KeyFieldNamesProperty, &P::SetKeyFieldNames);
            b.Property("ListColumns", &P::ListColumns, &P::SetListColumns);
            b.Property("ListFieldIndex", &P::ListFieldIndexProperty, &P::SetListFieldIndex).Default(0);
            // Can be set but is not stored; the columns, published as ListColumns, carry the field
            // names.
            b.Property("ListFieldNames", &P::ListFieldNamesProperty, &P::SetListFieldNames)
                .Stored([](const P&) { return false; });
            b.Property("ListOptions", &P::ListOptions, &P::SetListOptions);
            b.Property("ListSource", &P::ListSource, &P::SetListSource);
            b.Property("MaxLength", &P::MaxLength, &P::SetMaxLength).Stored(&P::IsMaxLengthStored);
            b.Property("OEMConvert", &P::OEMConvert, &P::SetOEMConvert).Default(false);
            b.Property("PopupAlignment", &P::PopupAlignment, &P::SetPopupAlignment).Default(taLeftJustify);
            b.Property("PostPopupValueOnTab", &P::PostPopupValueOnTab, &P::SetPostPopupValueOnTab).Default(false);
            b.Property("Revertable", &P::Revertable, &P::SetRevertable).Default(false);
            b.Property("ValidateOnEnter", &P::ValidateOnEnter, &P::SetValidateOnEnter).Default(true);
            b.EventProperty("OnCloseUp", &P::OnCloseUp);
            b.EventProperty("OnInitPopup", &P::OnInitPopup);
            b.EventProperty("OnNewLookupDisplayText", &P::OnNewLookupDisplayText);
            b.EventProperty("OnPopup", &P::OnPopup);
            // The list's own data controller raises it.
            b.EventProperty("OnSortingChanged", [](P& p) -> TNotifyEvent& { return p.GetDataController()->OnSortingChanged; });
        });
}

void TcxLookupComboBoxProperties::Construct(TPersistent* owner)
{
    TcxCustomDBLookupEditProperties::Construct(owner);
    // Created without an owner, so grid_ alone is responsible for freeing it.
    grid_.reset(CreateObject<TcxLookupDBGrid>(nullptr));
    grid_->SetIsPopupControl(true);
    // The handler is bound to this object, which is sound because Destroy releases the grid before
    // the object goes.
    grid_->Options()->OnChanged = TNotifyEvent::Bind(this, &TcxLookupComboBoxProperties::ListOptionsChanged);
    // Has to follow the creation of the grid: until then GetLookupGridDataController answers null
    // and there is no controller to set up.
    InitializeDataController();
}

void TcxLookupComboBoxProperties::Destroy()
{
    // Undoes Construct in reverse: the data controller belongs to the grid, so it is let go while
    // the grid still exists.
    DeinitializeDataController();
    grid_.reset();
    TcxCustomDBLookupEditProperties::Destroy();
}

void TcxLookupComboBoxProperties::Assign(TPersistent* source)
{
    auto* other = As<TcxLookupComboBoxProperties>(source);
    // A source of another class, or null, is left to the base.
    if (!other) {
        TcxCustomDBLookupEditProperties::Assign(source);
        return;
    }
    // Gathers the notices of all the setters below into one. The guard ends the update on every
    // way out, an exception included.
    BeginUpdate();
    quelvo::sys::ScopeGuard end([this] { EndUpdate(); });
    SetGridMode(other->GridMode());
    SetListOptions(other->ListOptions());
    // With a lookup field in charge, SetListSource would report an error unless a definition is
    // under way, so the source is not copied and the columns wait until after the base's part.
    if (!IsDefinedByLookup()) {
        SetListSource(other->ListSource());
        SetListColumns(other->ListColumns());
    }
    grid_->DataController()->OnSortingChanged = other->grid_->DataController()->OnSortingChanged;
    TcxCustomDBLookupEditProperties::Assign(source);
    // Asks again instead of reusing the earlier answer, since the base's Assign has run in
    // between. The columns come last here so that they are laid over whatever the base has set.
    if (IsDefinedByLookup())
        SetListColumns(other->ListColumns());
}

TClass TcxLookupComboBoxProperties::GetContainerClass() { return TcxLookupComboBox::StaticClass(); }

// The base's Construct runs before the grid exists and its Destroy after the grid is gone, so a
// question at those times gets 0 here and null from the two controller getters below.
int TcxLookupComboBoxProperties::GetLookupGridColumnCount() { return grid_ ? grid_->Columns()->Count() : 0; }

TcxCustomDataController* TcxLookupComboBoxProperties::GetLookupGridDataController()
{
    return grid_ ? grid_->DataController() : nullptr;
}

TcxDBDataController* TcxLookupComboBoxProperties::GetDBLookupGridDataController()
{
    return grid_ ? grid_->DBDataController() : nullptr;
}

int TcxLookupComboBoxProperties::GetLookupGridVisualAreaPreferredWidth()
{
    // The plain sum of the column widths, with nothing added for borders or a scroll bar: columns
    // of 80, 120 and 50 give 250, and no columns give 0.
    int width = 0;
    for (int i = 0; i < grid_->Columns()->Count(); ++i)
        width += grid_->Columns()->Items(i)->Width();
    return width;
}

void TcxLookupComboBoxProperties::LookupGridInitEvents(const TNotifyEvent& onClick,
                                                       const TNotifyEvent& onFocusedRowChanged,
                                                       const TcxLookupEditCloseUpEvent& onCloseUp)
{
    // Each call replaces the three handlers set before; they are not chained.
    grid_->OnClick = onClick;
    grid_->OnFocusedRowChanged = onFocusedRowChanged;
    grid_->OnCloseUp = onCloseUp;
}

void TcxLookupComboBoxProperties::LookupGridInitLookAndFeel(TcxLookAndFeel* lookAndFeel, TColor color, TFont* font)
{
    grid_->LookAndFeel()->SetMasterLookAndFeel(lookAndFeel);
    grid_->SetColor(color);
    // A null font leaves the grid's font as it was.
    if (font)
        grid_->Font()->Assign(font);
}

void TcxLookupComboBoxProperties::LookupGridUnlockMouseMove()
{
    // Capture belongs to a window, so there is nothing to release before the grid has one. The
    // lock on mouse moves is lifted in either case.
    if (grid_->HandleAllocated())
        grid_->SetMouseCapture(false);
    grid_->SetPopupMouseMoveLocked(false);
}

void TcxLookupComboBoxProperties::DBLookupGridCheckColumnByFieldName(const std::string& name)
{
    // An empty name or a column already present changes nothing, so the call can be repeated
    // without making duplicates.
    if (name.empty() || grid_->Columns()->ColumnByFieldName(name))
        return;
    TcxLookupDBGridColumn* column = grid_->Columns()->Add();
    column->SetFieldName(name);
    // Moves the new column from the end to the front: with Code and Name present, asking for Id
    // gives Id, Code, Name. The existing columns shift up by one, so an index taken earlier no
    // longer fits.
    column->SetIndex(0);
}

void TcxLookupComboBoxProperties::DBLookupGridCreateColumnsByFieldNames(const std::string& names)
{
    grid_->CreateColumnsByFieldNames(names);
}

TField* TcxLookupComboBoxProperties::GetDBLookupGridColumnField(int index)
{
    // The index must lie between 0 and the column count less one. The -1 that
    // GetDBLookupGridColumnIndexByFieldName gives for an unknown name has to be caught by the
    // caller.
    return grid_->Columns()->Items(index)->Field();
}

std::string TcxLookupComboBoxProperties::GetDBLookupGridColumnFieldName(int index)
{
    return grid_->Columns()->Items(index)->FieldName();
}

int TcxLookupComboBoxProperties::GetDBLookupGridColumnIndexByFieldName(const std::string& name)
{
    TcxLookupDBGridColumn* column = grid_->Columns()->ColumnByFieldName(name);
    return column ? column->Index() : -1;
}

void TcxLookupComboBoxProperties::SetListColumns(TcxLookupDBGridColumns* value)
{
    // One notice once the columns are checked: the editor's change handler
    // it raises may free the editor, and these properties and the grid with it.
    BeginUpdate();
    quelvo::sys::ScopeGuard endUpdate([this] { EndUpdate(); });
    grid_->Columns()->Assign(value);
    // Runs on the new columns, and before the display index is checked: a column put in at the
    // front would shift the others, so that index can be judged only afterwards.
    CheckLookupColumn();
    CheckDisplayColumnIndex();
}

void TcxLookupComboBoxProperties::SetListSource(TDataSource* value)
{
    // While a lookup field defines the list, a source set from outside is refused; IsDefining lets
    // the definition itself through. Both checks stand before BeginUpdate, so the grid has not
    // been touched when one of them fails.
    if (IsDefinedByLookup() && !IsDefining())
        DefineByLookupError();
    // Null is accepted and unbinds the list, and it cannot form a circle.
    if (value)
        CheckCircularLink(value);
    // One notice once the grid is bound: the editor's change handler its
    // data change raises may free the editor, and the grid with it.
    BeginUpdate();
    quelvo::sys::ScopeGuard end([this] { EndUpdate(); });
    grid_->SetDataSource(value);
}

// ---- the editor ---------------------------------------------------------------------------------

TClass TcxCustomLookupComboBox::StaticClass()
{
    return DefineClass<TcxCustomLookupComboBox, TcxCustomDBLookupEdit>("TcxCustomLookupComboBox");
}

// Defined at the common base, so the plain and the data-aware kind get the same properties class.
TClass TcxCustomLookupComboBox::GetPropertiesClass() const { return TcxLookupComboBoxProperties::StaticClass(); }

TClass TcxLookupComboBox::StaticClass()
{
    return DefineClass<TcxLookupComboBox, TcxCustomLookupComboBox>("TcxLookupComboBox", [](ClassBuilder<TcxLookupComboBox>& b) {
        using C = TcxLookupComboBox;
        b.Property("BeepOnEnter", &C::BeepOnEnter, &C::SetBeepOnEnter).Default(true);
        PublishStandAloneEdit(b);
        // Publishes the value itself, which the data-aware kind below leaves to its field.
        PublishEditValue(b);
    });
}

TClass TcxDBLookupComboBox::StaticClass()
{
    // Registered beside TcxLookupComboBox and not below it, so a class test for the plain kind
    // does not match this one. The default arguments publish AutoSize and BeepOnEnter, both with
    // default true.
    return DefineClass<TcxDBLookupComboBox, TcxCustomLookupComboBox>(
        "TcxDBLookupComboBox", [](ClassBuilder<TcxDBLookupComboBox>& b) { PublishDBEditTwin(b); });
}

// ---- unit start-up ------------------------------------------------------------------------------

namespace {
// Constant initialisation sets the counter up before any dynamic initialiser runs, so start-up
// calls made from one find it ready.
constinit TcxEditUnitStarts gDBLookupComboBoxStarts;
}  // namespace

void cxDBLookupComboBoxInitialize()
{
    // The class is registered only when Start answers true, which keeps counted start-up calls
    // from each registering it.
    if (gDBLookupComboBoxStarts.Start())
        GetRegisteredEditProperties()->Register(TcxLookupComboBoxProperties::StaticClass(),
                                                cxGetResourceString(scxSEditRepositoryLookupComboBoxItem));
}

// Gives back one start and does not itself remove the registration.
void cxDBLookupComboBoxFinalize() { gDBLookupComboBoxStarts.End(); }
