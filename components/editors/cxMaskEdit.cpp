/*
 * Keeps the settings of a masked text editor and applies the mask to values even where no editor
 * exists. Setters store the kind, mask and flags and report through Changed(); a new mask is first
 * compiled on a throwaway mode. GetEditMask yields the mask in force, and while that is empty,
 * display, validation and lookup fall back to the plain text settings. Otherwise display and
 * validation share one cached mode, rebuilt once the kind or mask differs. The kind has to be set
 * before the mask, since a mask compiles as the current kind.
 */
#include "components/editors/cxMaskEdit.h"

#include "components/editors/cxEditConsts.h"
#include "platform/system/scope_guard.h"

using namespace hostlib;

const TEnumInfo& EnumTypeInfo(TcxEditMaskKind*)
{
    static const TEnumInfo info{"TcxEditMaskKind", {"emkStandard", "emkRegExpr", "emkRegExprEx"}, 0};
    return info;
}

// ---- TcxCustomMaskEditProperties ------------------------------------------------------

TClass TcxCustomMaskEditProperties::StaticClass()
{
    return DefineClass<TcxCustomMaskEditProperties, TcxCustomTextEditProperties>("TcxCustomMaskEditProperties");
}

void TcxCustomMaskEditProperties::Construct(TPersistent* owner)
{
    TcxCustomTextEditProperties::Construct(owner);
    // Agrees with the default published for ValidateOnEnter below.
    SetValidateOnEnter(true);
}

void TcxCustomMaskEditProperties::Assign(TPersistent* source)
{
    auto* other = As<TcxCustomMaskEditProperties>(source);
    if (!other) return TcxCustomTextEditProperties::Assign(source);
    BeginUpdate();
    // A guard, because SetEditMask can raise and the update must still be closed.
    quelvo::sys::ScopeGuard endUpdate([this] { EndUpdate(); });
    TcxCustomTextEditProperties::Assign(source);
    SetMaskKind(other->maskKind_);
    // Takes the source's own mask, not its effective one, so a mask the source merely gets from
    // its provider is not turned into a stored one here.
    SetEditMask(other->editMask_);
    SetCaseInsensitive(other->caseInsensitive_);
    SetIgnoreMaskBlank(other->ignoreMaskBlank_);
    SetAlwaysShowBlanksAndLiterals(other->alwaysShowBlanksAndLiterals_);
}

TcxEditMask TcxCustomMaskEditProperties::GetEditMask()
{
    // Only the standard kind falls back to the provider; a regular-expression kind without a mask
    // is simply unmasked.
    if (maskKind_ != emkStandard || !editMask_.empty()) return editMask_;
    return IDefaultValuesProvider() ? IDefaultValuesProvider()->DefaultEditMask() : TcxEditMask();
}

void TcxCustomMaskEditProperties::SetEditMask(const TcxEditMask& value)
{
    // Compares with the effective mask. Setting the very mask the provider supplies therefore
    // stores it as an own mask, without compiling or notifying, as nothing shown changes. The kind
    // is still recorded, which marks the mask as belonging to it.
    if (value == GetEditMask()) {
        editMask_ = value;
        editMaskKind_ = maskKind_;
        return;
    }
    // A wrong mask raises here, before anything changed.
    CreateMode1()->Compile(value);
    BeginUpdate();
    quelvo::sys::ScopeGuard endUpdate([this] { EndUpdate(); });
    editMask_ = value;
    editMaskKind_ = maskKind_;
    // The mask just stored already counts in GetIsMasked. A masked editor keeps no separate length
    // limit.
    if (GetIsMasked() && MaxLength() != 0) SetMaxLength(0);
    Changed();
}

void TcxCustomMaskEditProperties::SetMaskKind(TcxEditMaskKind value)
{
    if (maskKind_ == value) return;
    // editMaskKind_ deliberately stays behind. After a switch from emkStandard to emkRegExpr alone
    // it still says emkStandard, and the editor's ReplaceMode then clears the mask; setting the
    // mask as well brings both in step and keeps it.
    maskKind_ = value;
    Changed();
}

void TcxCustomMaskEditProperties::SetCaseInsensitive(bool value)
{
    // Any forced character case implies case insensitivity: with ecUpperCase, passing false still
    // stores true.
    caseInsensitive_ = CharCase() != ecNormal || value;
    Changed();
}

void TcxCustomMaskEditProperties::SetAlwaysShowBlanksAndLiterals(bool value)
{
    if (alwaysShowBlanksAndLiterals_ == value) return;
    alwaysShowBlanksAndLiterals_ = value;
    Changed();
}

void TcxCustomMaskEditProperties::SetCharCase(TEditCharCase value)
{
    // Set before the base call, so a change reported from there already finds the flag. Going back
    // to ecNormal leaves it true.
    if (value != ecNormal) caseInsensitive_ = true;
    TcxCustomTextEditProperties::SetCharCase(value);
}

void TcxCustomMaskEditProperties::MaxLengthChanged()
{
    // With a mask the length is forced back to 0. The flag sends a nested call, raised by that
    // SetMaxLength, on to the base instead of resetting again.
    if (GetIsMasked() && !maxLengthChanging_) {
        maxLengthChanging_ = true;
        quelvo::sys::ScopeGuard done([this] { maxLengthChanging_ = false; });
        SetMaxLength(0);
        return;
    }
    TcxCustomTextEditProperties::MaxLengthChanged();
}

TcxEditDisplayFormatOptions TcxCustomMaskEditProperties::GetDisplayFormatOptions()
{
    return GetIsMasked() ? TcxEditDisplayFormatOptions{} : TcxCustomTextEditProperties::GetDisplayFormatOptions();
}

bool TcxCustomMaskEditProperties::IsEditValueValid(Variant& editValue, bool editFocused)
{
    // With a mask no value is refused here; the check against the mask happens in
    // ValidateDisplayValue.
    return GetIsMasked() || TcxCustomTextEditProperties::IsEditValueValid(editValue, editFocused);
}

bool TcxCustomMaskEditProperties::UseLookupData()
{
    return !GetIsMasked() && TcxCustomTextEditProperties::UseLookupData();
}

std::unique_ptr<TcxMaskEditCustomMode> TcxCustomMaskEditProperties::GetModeClass(TcxEditMaskKind kind,
                                                                                  IcxMaskEditModeEdit* edit)
{
    return TcxMaskEditCustomMode::Create(kind, edit, this);
}

std::unique_ptr<TcxMaskEditCustomMode> TcxCustomMaskEditProperties::CreateMode1()
{
    return GetModeClass(maskKind_, nullptr);
}

std::unique_ptr<TcxMaskEditCustomMode> TcxCustomMaskEditProperties::CreateMode()
{
    auto mode = CreateMode1();
    const TcxEditMask mask = GetEditMask();
    if (EmptyMask(mask)) return mode;
    try {
        mode->Compile(mask);
    } catch (const EcxMaskEditError&) {
        // A field's mask of another kind: the values show as they are.
        mode = CreateMode1();
    }
    return mode;
}

TcxMaskEditCustomMode* TcxCustomMaskEditProperties::CachedMode()
{
    const TcxEditMask mask = GetEditMask();
    // Comparing the effective mask also catches a provider whose mask changed without any
    // notification. A mask that failed to compile is cached as an uncompiled mode, so it is not
    // retried for each value. The returned pointer stays owned here and is good only until the
    // next rebuild.
    if (!cachedMode_ || cachedKind_ != maskKind_ || cachedMask_ != mask) {
        cachedMode_ = CreateMode();
        cachedKind_ = maskKind_;
        cachedMask_ = mask;
    }
    return cachedMode_.get();
}

std::string TcxCustomMaskEditProperties::FormatForDisplay(TcxMaskEditCustomMode* mode, const std::string& text,
                                                          bool editing)
{
    // The formatted text is used while editing, for regular-expression kinds, or when blanks and
    // literals are to show; otherwise a standard mask gives the updated text, the same form the
    // editor stores as its value.
    if (editing || mode->GetMaskKind() != emkStandard || alwaysShowBlanksAndLiterals_)
        return mode->GetFormattedText(text);
    return mode->GetUpdatedText(text);
}

void TcxCustomMaskEditProperties::PrepareDisplayValue(const Variant& editValue, Variant& displayValue,
                                                      bool editFocused)
{
    if (!GetIsMasked()) return TcxCustomTextEditProperties::PrepareDisplayValue(editValue, displayValue, editFocused);
    displayValue = Variant(FormatForDisplay(CachedMode(), VarToStr(editValue), editFocused));
}

void TcxCustomMaskEditProperties::ValidateDisplayValue(Variant& displayValue, std::string& errorText, bool& error,
                                                       TcxCustomEdit* edit)
{
    // An error already reported keeps its own text, and the mask is not checked then. The base
    // runs in either case and sees the resulting error state.
    if (!error && GetIsMasked() && !CachedMode()->IsFullValidText(VarToStr(displayValue))) {
        error = true;
        errorText = cxGetResourceString(scxMaskEditInvalidEditValue);
    }
    TcxCustomTextEditProperties::ValidateDisplayValue(displayValue, errorText, error, edit);
}

// ---- TcxMaskEditProperties ----------------------------------------------------------------

TClass TcxMaskEditProperties::StaticClass()
{
    return DefineClass<TcxMaskEditProperties, TcxCustomMaskEditProperties>(
        "TcxMaskEditProperties", [](ClassBuilder<TcxMaskEditProperties>& b) {
            using P = TcxMaskEditProperties;
            b.Property("AlwaysShowBlanksAndLiterals", &P::AlwaysShowBlanksAndLiterals,
                       &P::SetAlwaysShowBlanksAndLiterals)
                .Default(false);
            b.Property("CaseInsensitive", &P::CaseInsensitive, &P::SetCaseInsensitive).Default(true);
            b.Property("CharCase", &P::CharCase, &P::SetCharCase).Default(ecNormal);
            b.Property("EchoMode", &P::EchoMode, &P::SetEchoMode).Default(eemNormal);
            b.Property("HideSelection", &P::HideSelection, &P::SetHideSelection).Default(true);
            b.Property("IgnoreMaskBlank", &P::IgnoreMaskBlank, &P::SetIgnoreMaskBlank).Default(false);
            b.Property("ImeMode", &P::ImeMode, &P::SetImeMode).Default(imDontCare);
            b.Property("ImeName", &P::ImeName, &P::SetImeName);
            b.Property("LookupItems", &P::LookupItems, &P::SetLookupItems);
            b.Property("LookupItemsSorted", &P::LookupItemsSorted, &P::SetLookupItemsSorted).Default(false);
            // The kind first: the mask is compiled as one of its kind.
            b.Property("MaskKind", &P::MaskKind, &P::SetMaskKind).Default(emkStandard);
            // The getter also returns a provider's mask, so the stored test limits streaming to a
            // mask set on these properties.
            b.Property("EditMask", &P::EditMask, &P::SetEditMask).Stored(&P::IsEditMaskStored);
            b.Property("MaxLength", &P::MaxLength, &P::SetMaxLength).Stored(&P::IsMaxLengthStored);
            b.Property("OEMConvert", &P::OEMConvert, &P::SetOEMConvert).Default(false);
            b.Property("PasswordChar", &P::PasswordChar, &P::SetPasswordChar).Default('\0');
            b.Property("ValidateOnEnter", &P::ValidateOnEnter, &P::SetValidateOnEnter).Default(true);
            b.EventProperty("OnNewLookupDisplayText", &P::OnNewLookupDisplayText);
        });
}

// ---- unit start-up --------------------------------------------------------------------------

namespace {
// Constant-initialized, so it is usable even if start-up is called while other units' globals are
// still being constructed.
constinit TcxEditUnitStarts gMaskEditStarts;
}  // namespace

void cxMaskEditInitialize()
{
    if (gMaskEditStarts.Start())
        GetRegisteredEditProperties()->Register(TcxMaskEditProperties::StaticClass(),
                                                cxGetResourceString(scxSEditRepositoryMaskItem));
}

void cxMaskEditFinalize()
{
    gMaskEditStarts.End();
}
