/*
 * Binds an editor to its own value: display, stored and modified queries go straight to the
 * editor, and the binding keeps no copy. Construct stores the editor and must run before those
 * forwards, which use the pointer as it stands. The binding owns the provider it creates there,
 * but not the editor. Per-cell data points at an editor too, yet listens for its release and
 * carries on without it.
 */
#include "components/editors/cxEditDataBinding.h"

#include "components/editors/cxEditControl.h"
#include "platform/hostlib/core/update_scope.h"
#include "platform/hostlib/visual/bidi_mode.h"

using namespace hostlib;

// ---- TcxEditDataBinding ------------------------------------------------------------

TClass TcxEditDataBinding::StaticClass() { return DefineClass<TcxEditDataBinding, TPersistent>("TcxEditDataBinding"); }

void TcxEditDataBinding::Construct(TcxCustomEdit* edit)
{
    edit_ = edit;
    // The class comes from a virtual call, so a derived binding gets its own kind of provider by
    // overriding GetDefaultValuesProviderClass, without replacing Construct.
    provider_.reset(CreateInstance<TcxCustomEditDefaultValuesProvider>(GetDefaultValuesProviderClass(), edit));
}

void TcxEditDataBinding::Destroy()
{
    provider_.reset();
    TPersistent::Destroy();
}

TPersistent* TcxEditDataBinding::GetOwner() const { return edit_; }

bool TcxEditDataBinding::UseRightToLeftAlignment(const TControl& control)
{
    return hostlib::UseRightToLeftAlignment(control);
}

void cxSetRightToLeftAlignmentStyle(TcxCustomEdit* edit, const TControl& control, TCreateParams& params)
{
    if (TcxEditDataBinding* binding = edit ? edit->DataBinding() : nullptr)
        cxSetRightAlignmentStyle(params, binding->UseRightToLeftAlignment(control));
}

void cxSetRightAlignmentStyle(TCreateParams& params, bool right)
{
    // Both branches touch this one bit only, and the false branch clears it, so a style set
    // earlier in params does not linger.
    if (right)
        params.ExStyle |= WS_EX_RIGHT;
    else
        params.ExStyle &= ~static_cast<DWORD>(WS_EX_RIGHT);
}

TClass TcxEditDataBinding::GetDefaultValuesProviderClass() { return TcxCustomEditDefaultValuesProvider::StaticClass(); }

IcxEditDefaultValuesProvider* TcxEditDataBinding::GetIDefaultValuesProvider() const { return provider_.get(); }

bool TcxEditDataBinding::CanCheckEditorValue() { return edit_->IsDesigning(); }

void TcxEditDataBinding::DefaultValuesChanged()
{
    TcxCustomEditProperties* properties = edit_->ActiveProperties();
    if (!edit_->RepositoryItem()) {
        properties->DefaultValuesChanged();
        return;
    }
    // Other editors sharing the item are left alone: only this one hears.
    properties->BeginUpdate();
    {
        // The inner block ends the update before PropertiesChanged runs below, and the guard ends
        // it even if DefaultValuesChanged throws.
        quelvo::sys::ScopeGuard endUpdate([properties] { properties->EndUpdate(false); });
        properties->DefaultValuesChanged();
    }
    edit_->PropertiesChanged(properties);
}

bool TcxEditDataBinding::ExecuteAction(TComponent*) { return false; }
bool TcxEditDataBinding::UpdateAction(TComponent*) { return false; }

Variant TcxEditDataBinding::GetDisplayValue() { return Variant(edit_->GetDisplayValue()); }

bool TcxEditDataBinding::GetModified() { return edit_->ModifiedAfterEnter(); }

Variant TcxEditDataBinding::GetStoredValue() { return edit_->GetEditValue(); }

void TcxEditDataBinding::Reset() { edit_->ResetEditValue(); }

void TcxEditDataBinding::UpdateDisplayValue() { edit_->SynchronizeDisplayValue(); }

void TcxEditDataBinding::SetInternalDisplayValue(const Variant& value) { edit_->SetInternalDisplayValue(value); }

// ---- TcxCustomEditData -------------------------------------------------------------

TClass TcxCustomEditData::StaticClass() { return DefineClass<TcxCustomEditData, TObject>("TcxCustomEditData"); }

void TcxCustomEditData::Construct(TcxCustomEdit* edit)
{
    edit_ = edit;
    freeNotificator_.reset(CreateObject<TcxFreeNotificator>(nullptr));
    freeNotificator_->OnComponentFreed = TcxFreeNotificationEvent::Bind(this, &TcxCustomEditData::EditFreed);
    if (edit_)
        freeNotificator_->AddSender(edit_);
    // Comes last because it hands this object to the editor, which must already be stored; with a
    // null editor it only sets the flag.
    Clear();
}

void TcxCustomEditData::Destroy()
{
    freeNotificator_.reset();
    TObject::Destroy();
}

void TcxCustomEditData::EditFreed(TComponent* sender)
{
    if (sender == edit_)
        edit_ = nullptr;
}

void TcxCustomEditData::Clear()
{
    // Set before the call, so Cleared() already answers true while the editor handles
    // DoClearEditData.
    cleared_ = true;
    if (edit_)
        edit_->DoClearEditData(this);
}
