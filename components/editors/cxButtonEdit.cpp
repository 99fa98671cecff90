// The button editor: its settings, the control and its registration.
#include "components/editors/cxButtonEdit.h"
#include "components/editors/cxEditStyles.h"

#include "components/editors/cxEditConsts.h"
#include "components/editors/cxEditRepositoryItems.h"

using namespace hostlib;

// Gives a masked editor its edit buttons: the class records, the published settings, and the entry
// among the registered editor kinds. The settings name the control as their container and the
// control names the settings as its properties class, so each side leads to the other. New
// settings start with one ellipsis button, which must give way to the buttons of a stored form;
// construction adds it and ReadState clears it once, before the stored state is read. Start-up and
// shut-down share one counter, which decides whether a start-up call registers the kind.
TClass TcxCustomButtonEditProperties::StaticClass()
{
    return DefineClass<TcxCustomButtonEditProperties, TcxCustomMaskEditProperties>("TcxCustomButtonEditProperties");
}

void TcxCustomButtonEditProperties::Construct(TPersistent* owner)
{
    // The button collection comes from the base, so the base is constructed before a button is
    // added to it.
    TcxCustomMaskEditProperties::Construct(owner);
    static_cast<TcxEditButton*>(Buttons()->Add())->SetKind(bkEllipsis);
}

TClass TcxCustomButtonEditProperties::GetContainerClass() { return TcxButtonEdit::StaticClass(); }

TClass TcxButtonEditProperties::StaticClass()
{
    return DefineClass<TcxButtonEditProperties, TcxCustomButtonEditProperties>(
        "TcxButtonEditProperties", [](ClassBuilder<TcxButtonEditProperties>& b) {
            using P = TcxButtonEditProperties;
            b.Property("CaseInsensitive", &P::CaseInsensitive, &P::SetCaseInsensitive).Default(true);
            b.Property("CharCase", &P::CharCase, &P::SetCharCase).Default(ecNormal);
            b.Property("EchoMode", &P::EchoMode, &P::SetEchoMode).Default(eemNormal);
            // Published but kept out of stored forms; the other settings are stored by their
            // default or by a predicate.
            b.Property("HideCursor", &P::HideCursor, &P::SetHideCursor).Stored(false);
            b.Property("HideSelection", &P::HideSelection, &P::SetHideSelection).Default(true);
            b.Property("IgnoreMaskBlank", &P::IgnoreMaskBlank, &P::SetIgnoreMaskBlank).Default(false);
            b.Property("ImeMode", &P::ImeMode, &P::SetImeMode).Default(imDontCare);
            b.Property("ImeName", &P::ImeName, &P::SetImeName);
            b.Property("LookupItems", &P::LookupItems, &P::SetLookupItems);
            b.Property("LookupItemsSorted", &P::LookupItemsSorted, &P::SetLookupItemsSorted).Default(false);
            // The kind first: the mask is compiled as one of its kind.
            b.Property("MaskKind", &P::MaskKind, &P::SetMaskKind).Default(emkStandard);
            b.Property("EditMask", &P::EditMask, &P::SetEditMask).Stored(&P::IsEditMaskStored);
            b.Property("MaxLength", &P::MaxLength, &P::SetMaxLength).Stored(&P::IsMaxLengthStored);
            b.Property("OEMConvert", &P::OEMConvert, &P::SetOEMConvert).Default(false);
            b.Property("PasswordChar", &P::PasswordChar, &P::SetPasswordChar).Default('\0');
            b.Property("ValidateOnEnter", &P::ValidateOnEnter, &P::SetValidateOnEnter).Default(true);
            b.Property("ViewStyle", &P::ViewStyle, &P::SetViewStyle).Default(vsNormal);
            b.EventProperty("OnNewLookupDisplayText", &P::OnNewLookupDisplayText);
        });
}

// ---- the editor ---------------------------------------------------------------------

TClass TcxCustomButtonEdit::StaticClass()
{
    return DefineClass<TcxCustomButtonEdit, TcxCustomMaskEdit>("TcxCustomButtonEdit");
}

// An override must return TcxButtonEditProperties or a descendant, because Properties() and
// ActiveProperties() cast to that type without a check.
TClass TcxCustomButtonEdit::GetPropertiesClass() const { return TcxButtonEditProperties::StaticClass(); }

TcxContainerStyleValues TcxCustomButtonEdit::GetNotPublishedStyleValues() const { return {csvPopupBorderStyle}; }

void TcxCustomButtonEdit::ReadState(TReader& reader)
{
    // A form that stores no buttons (all were deleted) writes none, so
    // only an empty collection here reads back what was saved.
    if (!defaultButtonsCleared_) {
        // Set once and never reset, so a second read into the same control keeps the buttons the
        // first one brought.
        defaultButtonsCleared_ = true;
        // The active properties are the own ones while a form is read: a
        // repository item is bound after reading, and its buttons are
        // shared with other editors.
        Properties()->Buttons()->Clear();
    }
    // Has to follow the clearing: with two stored buttons the collection goes from one to none to
    // two, where reading first would lose them.
    TcxCustomMaskEdit::ReadState(reader);
}

TClass TcxButtonEdit::StaticClass()
{
    return DefineClass<TcxButtonEdit, TcxCustomButtonEdit>("TcxButtonEdit", [](ClassBuilder<TcxButtonEdit>& b) {
        PublishTextEdit(b);
    });
}

namespace {
// Initialised at compile time, so start-up code can use it whatever the order of other static
// objects.
constinit TcxEditUnitStarts gButtonEditStarts;
}  // namespace

void cxButtonEditInitialize()
{
    if (gButtonEditStarts.Start())
        GetRegisteredEditProperties()->Register(TcxButtonEditProperties::StaticClass(),
                                                cxGetResourceString(scxSEditRepositoryButtonItem));
}

void cxButtonEditFinalize()
{
    // Pairs with a cxButtonEditInitialize call; the registered kind is not taken out here.
    gButtonEditStarts.End();
}
