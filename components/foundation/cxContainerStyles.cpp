/*
 * Works out the look of controls: colours, borders, edges, fonts and effects. A style keeps its
 * own fields with a set telling which are assigned; a getter takes the nearest assigned value
 * along the chain of style controllers and otherwise a default, which for the active, disabled and
 * hot styles mostly comes from the normal one. Setters mark a value as assigned and call Changed,
 * which raises OnChanged once no update is open. A controller owns a set of four styles and tells
 * the styles that listen to it when to take their values anew. Holders are lighter styles that
 * answer from their own fields and raise no events.
 */
#include "components/foundation/cxContainerStyles.h"

#include "components/foundation/cxContainer.h"
#include "platform/hostlib/core/format.h"
#include "platform/hostlib/visual/controls.h"
#include "platform/hostlib/visual/graphics.h"
#include "platform/system/scope_guard.h"

#include <algorithm>
#include <cstdint>

using namespace hostlib;

// Used by styles that have no controller of their own. The controller is not owned here, and
// clears this pointer itself if it is destroyed while being the default.
TcxStyleController* cxContainerDefaultStyleController = nullptr;

TcxStyleController* DefaultContainerStyleController() { return cxContainerDefaultStyleController; }

// Indexed by TcxContainerStyleValue, so the order must stay that of the enumeration.
const std::array<const char*, cxContainerStyleValueCount> cxContainerStyleValueNameA = {
    "BorderColor", "BorderStyle", "Color", "Edges", "Font", "HotTrack", "Shadow", "TextColor", "TextStyle", "TransparentBorder",
};

namespace {

// Border styles of the focused and hot states of a hot-tracking style, by
// the base style's border style.
constexpr TcxContainerBorderStyle kRaisedBorderStyle[] = {cbsFlat, cbsThick, cbsThick, cbs3D, cbs3D, cbsUltraFlat, cbsOffice11};

// Indexed by the kind of the look and feel; a further kind needs an entry here.
constexpr TcxContainerBorderStyle kBorderStyleOfKind[] = {cbsFlat, cbs3D, cbsUltraFlat, cbsOffice11};

// Bounds a controller chain walk; real chains are a few links long.
constexpr int kMaxControllerChain = 1000;

}  // namespace

// The pointer is never read: its type alone selects the overload. The names stand in the order of
// the enumeration.
const TEnumInfo& EnumTypeInfo(TcxContainerStateItem*)
{
    static const TEnumInfo info{"TcxContainerStateItem", {"csNormal", "csActive", "csDisabled", "csHotTrack"}, 0};
    return info;
}

const TEnumInfo& EnumTypeInfo(TcxContainerBorderStyle*)
{
    static const TEnumInfo info{
        "TcxContainerBorderStyle", {"cbsNone", "cbsSingle", "cbsThick", "cbsFlat", "cbs3D", "cbsUltraFlat", "cbsOffice11"}, 0};
    return info;
}

const TEnumInfo& EnumTypeInfo(TcxContainerStyleValue*)
{
    static const TEnumInfo info{"TcxContainerStyleValue",
                                {"csvBorderColor", "csvBorderStyle", "csvColor", "csvEdges", "csvFont", "csvHotTrack",
                                 "csvShadow", "csvTextColor", "csvTextStyle", "csvTransparentBorder"},
                                0};
    return info;
}

// ---- construction -----------------------------------------------------------------

TClass TcxCustomContainerStyle::StaticClass()
{
    return DefineClass<TcxCustomContainerStyle, TPersistent>("TcxCustomContainerStyle");
}

// Sets up three sorts of style. A holder gets four values marked as assigned and no font of its
// own; a base style also gets its own font; a state style stops early, because font, look and feel
// and controller belong to its base style.
void TcxCustomContainerStyle::Construct(TPersistent* owner, bool isHolder)
{
    owner_ = owner;
    isHolder_ = isHolder;
    if (isHolder_) assignedValues_ = {csvColor, csvFont, csvTextColor, csvTextStyle};
    visibleFont_ = MakeObject<TFont>();
    if (!IsBaseStyle()) return;
    if (!isHolder_) {
        ownFont_ = MakeObject<TFont>();
        // Editing the font in place thus counts as assigning it, through FontChanged.
        ownFont_->OnChange = TNotifyEvent::Bind(this, &TcxCustomContainerStyle::FontChanged);
        font_ = ownFont_.get();
    }
    lookAndFeel_ = MakeObject<TcxLookAndFeel>(static_cast<TPersistent*>(this));
    lookAndFeel_->OnChanged = TcxLookAndFeelChangedEvent::Bind(this, &TcxCustomContainerStyle::LookAndFeelChanged);
    // Has to come last: joining a controller links this style's look and feel to the controller's
    // and may copy a font into ownFont_, so both must exist.
    BaseSetStyleController(GetDefaultStyleController());
}

void TcxCustomContainerStyle::Construct(TPersistent* owner, TcxCustomContainerStyle* baseStyle, TcxContainerStateItem state)
{
    // State and base style are set first, because the other Construct asks IsBaseStyle. A normal
    // style ignores the base style it is given and so is itself a base.
    state_ = state;
    if (state != csNormal) baseStyle_ = baseStyle;
    Construct(owner, false);
}

void TcxCustomContainerStyle::BeforeDestruction()
{
    // From here on CheckChanges raises no OnChanged.
    destroying_ = true;
    TPersistent::BeforeDestruction();
}

void TcxCustomContainerStyle::Destroy()
{
    destroying_ = true;
    // Leaves the controller while the look and feel still exists, since RemoveListener unlinks
    // that too.
    if (controller_) controller_->RemoveListener(this);
    controller_ = nullptr;
    lookAndFeel_.reset();
    visibleFont_.reset();
    // Points into ownFont_ for a base style, so it is cleared before that font is released.
    font_ = nullptr;
    ownFont_.reset();
    TPersistent::Destroy();
}

// Null if the owner is something else, such as a style controller or a popup; callers must test
// it.
TcxContainer* TcxCustomContainerStyle::GetContainer() const { return As<TcxContainer>(owner_); }

// ---- resolution -------------------------------------------------------------------------

TcxCustomContainerStyle* TcxCustomContainerStyle::ControllerStyle() const
{
    // Asks the controller for its style of the same state, so a hot style follows the controller's
    // hot style and not its normal one.
    TcxStyleController* controller = GetActiveStyleController();
    return controller ? controller->GetInternalStyle(state_) : nullptr;
}

// The nearest assigned value wins: this style, then its controller's style, then the style of that
// one's controller, and so on. If nothing is assigned, result is left as it was and the caller
// uses its default. The limit on the links ends the walk even if the chain were a loop.
template <class V>
bool TcxCustomContainerStyle::Lookup(TcxContainerStyleValue value, V TcxCustomContainerStyle::*field, V& result) const
{
    const TcxCustomContainerStyle* style = this;
    for (int link = 0; style && link < kMaxControllerChain; ++link) {
        if (style->assignedValues_.Contains(value)) {
            result = style->*field;
            return true;
        }
        style = style->ControllerStyle();
    }
    return false;
}

// Like Lookup, but the font object is kept by the base style, so a link counts only if csvFont is
// assigned and its base style has a font.
bool TcxCustomContainerStyle::InternalGetFont(TFont*& result) const
{
    const TcxCustomContainerStyle* style = this;
    for (int link = 0; style && link < kMaxControllerChain; ++link) {
        if (style->assignedValues_.Contains(csvFont) && style->GetBaseStyle()->font_) {
            result = style->GetBaseStyle()->font_;
            return true;
        }
        style = style->ControllerStyle();
    }
    return false;
}

TcxContainerStyleValues TcxCustomContainerStyle::AssignedValues() const
{
    if (!isHolder_) return assignedValues_;
    // A holder reports every value it knows as assigned: the low bits, built at once (asked per painted cell).
    const int count = std::clamp(GetStyleValueCount(), 0, 64);
    // A count of 10 gives (1 << 10) - 1 = 0x3FF, the ten low bits. 64 is handled apart, because
    // shifting a 64-bit number by 64 is undefined.
    return TcxContainerStyleValues::FromBits(count == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1);
}

TColor TcxCustomContainerStyle::BorderColor() const
{
    if (isHolder_) return clDefault;
    TColor value = clDefault;
    return Lookup(csvBorderColor, &TcxCustomContainerStyle::borderColor_, value) ? value : DefaultBorderColor();
}

TcxContainerBorderStyle TcxCustomContainerStyle::BorderStyle() const
{
    // A holder answers from its own field or the default; controllers are not asked.
    if (isHolder_) return RawAssigned(csvBorderStyle) ? borderStyle_ : DefaultBorderStyle();
    TcxContainerBorderStyle value = cbsNone;
    return Lookup(csvBorderStyle, &TcxCustomContainerStyle::borderStyle_, value) ? value : DefaultBorderStyle();
}

// Whether the base style of a container takes its parent's colour.
bool TcxCustomContainerStyle::IsParentColorUsed(bool inplaceMatters) const
{
    // State styles answer false here and reach the parent's colour through the base style in
    // DefaultColor.
    TcxContainer* container = IsBaseStyle() ? GetContainer() : nullptr;
    if (!container || !container->ParentColor() || !container->Parent()) return false;
    return !inplaceMatters || !container->IsInplace();
}

TColor TcxCustomContainerStyle::GetColor() const
{
    if (isHolder_) return color_;
    // The parent's colour wins here even over an assigned colour; in GetStyleColor the order is
    // the other way round.
    if (IsParentColorUsed(false)) return GetContainer()->Parent()->Color();
    TColor value = clDefault;
    return Lookup(csvColor, &TcxCustomContainerStyle::color_, value) ? value : DefaultColor();
}

TColor TcxCustomContainerStyle::GetStyleColor() const
{
    if (isHolder_) return color_;
    TColor value = clDefault;
    // An assigned colour comes first, and the parent's colour is only a fallback, used if the
    // container is not in place.
    if (Lookup(csvColor, &TcxCustomContainerStyle::color_, value)) return value;
    if (IsParentColorUsed(true)) return GetContainer()->Parent()->Color();
    return DefaultColor();
}

TcxBorders TcxCustomContainerStyle::Edges() const
{
    if (isHolder_) return {};
    // Edges, font, hot tracking, shadow and transparent border exist once for all states, so a
    // state style hands both reading and writing to its base style.
    if (!IsBaseStyle()) return baseStyle_->Edges();
    TcxBorders value;
    return Lookup(csvEdges, &TcxCustomContainerStyle::edges_, value) ? value : DefaultEdges();
}

TFont* TcxCustomContainerStyle::Font() const
{
    if (!IsBaseStyle()) return baseStyle_->Font();
    // Null for a holder that has not been given a font.
    return font_;
}

bool TcxCustomContainerStyle::HotTrack() const
{
    if (isHolder_) return RawAssigned(csvHotTrack) ? hotTrack_ : DefaultHotTrack();
    if (!IsBaseStyle()) return baseStyle_->HotTrack();
    bool value = false;
    return Lookup(csvHotTrack, &TcxCustomContainerStyle::hotTrack_, value) ? value : DefaultHotTrack();
}

bool TcxCustomContainerStyle::Shadow() const
{
    if (isHolder_) return false;
    if (!IsBaseStyle()) return baseStyle_->Shadow();
    bool value = false;
    return Lookup(csvShadow, &TcxCustomContainerStyle::shadow_, value) ? value : DefaultShadow();
}

TColor TcxCustomContainerStyle::GetTextColor() const
{
    if (isHolder_) return textColor_;
    TColor value = clDefault;
    return Lookup(csvTextColor, &TcxCustomContainerStyle::textColor_, value) ? value : DefaultTextColor();
}

TFontStyles TcxCustomContainerStyle::GetTextStyle() const
{
    // A holder takes the style from its font; its textStyle_ is not used here.
    if (isHolder_) return font_ ? font_->Style() : TFontStyles{};
    TFontStyles value;
    return Lookup(csvTextStyle, &TcxCustomContainerStyle::textStyle_, value) ? value : DefaultTextStyle();
}

bool TcxCustomContainerStyle::TransparentBorder() const
{
    if (isHolder_) return true;
    if (!IsBaseStyle()) return baseStyle_->TransparentBorder();
    bool value = false;
    return Lookup(csvTransparentBorder, &TcxCustomContainerStyle::transparentBorder_, value) ? value
                                                                                           : DefaultTransparentBorder();
}

bool TcxCustomContainerStyle::IsValueAssigned(int index) const
{
    if (index < 0 || index > csvTextStyle) return false;
    // The font needs more than a mark in the set: a font object has to exist as well, which
    // InternalGetFont checks.
    if (index == csvFont) {
        TFont* font = nullptr;
        return InternalGetFont(font);
    }
    bool found = false;
    const TcxCustomContainerStyle* style = this;
    for (int link = 0; style && link < kMaxControllerChain && !found; ++link) {
        // Reads the raw set, unlike AssignedValues, which reports every value of a holder as
        // assigned.
        found = style->assignedValues_.Contains(static_cast<TcxContainerStyleValue>(index));
        style = style->ControllerStyle();
    }
    return found;
}

bool TcxCustomContainerStyle::HasBorder() const { return IsBaseStyle() || baseStyle_->HasBorder(); }

// ---- defaults ---------------------------------------------------------------------------

TColor TcxCustomContainerStyle::DefaultBorderColor() const
{
    if (IsBaseStyle()) return clWindowFrame;
    // The disabled state has a fixed colour of its own. The active and hot states take what the
    // base style resolves to, including what its controllers supply.
    return state_ == csDisabled ? clBtnShadow : baseStyle_->BorderColor();
}

TColor TcxCustomContainerStyle::DefaultColor() const
{
    if (!IsBaseStyle()) return state_ == csDisabled ? clBtnFace : baseStyle_->GetColor();
    TcxContainer* container = GetContainer();
    // clWindow is for containers that do not follow their parent's colour by default; a style
    // without a container gets clBtnFace.
    return container && !container->DefaultParentColor() ? clWindow : clBtnFace;
}

TColor TcxCustomContainerStyle::DefaultTextColor() const
{
    if (!IsBaseStyle()) return state_ == csDisabled ? clBtnShadow : baseStyle_->GetTextColor();
    // Unless a text colour is assigned, the colour of the font itself shows.
    return font_ ? font_->Color() : clWindowText;
}

TFontStyles TcxCustomContainerStyle::DefaultTextStyle() const
{
    if (!IsBaseStyle()) return baseStyle_->GetTextStyle();
    return font_ ? font_->Style() : TFontStyles{};
}

TcxContainerBorderStyle TcxCustomContainerStyle::DefaultBorderStyle() const
{
    // Without an assigned border style, a normal style follows the kind of its look and feel.
    if (IsBaseStyle()) return kBorderStyleOfKind[GetLookAndFeel()->Kind()];
    const TcxContainerBorderStyle base = baseStyle_->BorderStyle();
    // The row of the disabled state equals the normal one.
    const bool raised = HotTrack() && (state_ == csActive || state_ == csHotTrack);
    // The table is indexed by the base border style. With hot tracking, cbsNone (0) becomes
    // cbsFlat, cbsSingle (1) becomes cbsThick and cbsFlat (3) becomes cbs3D, while cbsUltraFlat
    // (5) stays. Without hot tracking a cbsFlat base stays cbsFlat.
    return raised ? kRaisedBorderStyle[base] : base;
}

TcxStyleController* TcxCustomContainerStyle::GetDefaultStyleController() const
{
    // Read afresh on each call, so a change of the global default shows in later comparisons.
    return cxContainerDefaultStyleController;
}

bool TcxCustomContainerStyle::GetStyleValueName(int index, std::string& name) const
{
    // For an index out of range name is left unchanged.
    if (index < 0 || index >= cxContainerStyleValueCount) return false;
    name = cxContainerStyleValueNameA[static_cast<std::size_t>(index)];
    return true;
}

// The comparison ignores case, and index is written only on a match.
bool TcxCustomContainerStyle::GetStyleValue(const std::string& name, int& index) const
{
    std::string valueName;
    for (int i = 0; i < GetStyleValueCount(); ++i) {
        if (GetStyleValueName(i, valueName) && SameText(valueName, name)) {
            index = i;
            return true;
        }
    }
    return false;
}

// ---- setters ------------------------------------------------------------------------------

template <class V>
void TcxCustomContainerStyle::SetValue(TcxContainerStyleValue value, V TcxCustomContainerStyle::*field, V newValue)
{
    // An equal field is not enough to return: while the value is unassigned, a controller may
    // supply another. If the field happens to hold cbsNone and the controller gives cbs3D, setting
    // cbsNone still has to mark the value as assigned.
    if (RawAssigned(value) && this->*field == newValue) return;
    this->*field = newValue;
    IncludeAssigned(value);
    Changed();
}

void TcxCustomContainerStyle::SetAssignedValues(TcxContainerStyleValues value)
{
    if (assignedValues_ == value) return;
    assignedValues_ = value;
    // Once csvFont is dropped from the set, the font must be taken from the controllers or the
    // defaults again; while it is assigned, UpdateFont does nothing.
    if (IsBaseStyle()) UpdateFont();
    Changed();
}

void TcxCustomContainerStyle::SetBorderColor(TColor value) { SetValue(csvBorderColor, &TcxCustomContainerStyle::borderColor_, value); }

void TcxCustomContainerStyle::SetBorderStyle(TcxContainerBorderStyle value)
{
    SetValue(csvBorderStyle, &TcxCustomContainerStyle::borderStyle_, value);
}

void TcxCustomContainerStyle::SetColor(TColor value) { SetValue(csvColor, &TcxCustomContainerStyle::color_, value); }

void TcxCustomContainerStyle::SetEdges(TcxBorders value)
{
    if (!IsBaseStyle()) return baseStyle_->SetEdges(value);
    SetValue(csvEdges, &TcxCustomContainerStyle::edges_, value);
}

void TcxCustomContainerStyle::SetHotTrack(bool value)
{
    // Set on a state style, this changes all four states of the set.
    if (!IsBaseStyle()) return baseStyle_->SetHotTrack(value);
    SetValue(csvHotTrack, &TcxCustomContainerStyle::hotTrack_, value);
}

void TcxCustomContainerStyle::SetShadow(bool value)
{
    if (!IsBaseStyle()) return baseStyle_->SetShadow(value);
    SetValue(csvShadow, &TcxCustomContainerStyle::shadow_, value);
}

void TcxCustomContainerStyle::SetTransparentBorder(bool value)
{
    if (!IsBaseStyle()) return baseStyle_->SetTransparentBorder(value);
    SetValue(csvTransparentBorder, &TcxCustomContainerStyle::transparentBorder_, value);
}

void TcxCustomContainerStyle::SetTextColor(TColor value)
{
    if (RawAssigned(csvTextColor) && GetTextColor() == value) return;
    textColor_ = value;
    IncludeAssigned(csvTextColor);
    Changed();
}

void TcxCustomContainerStyle::SetTextStyle(TFontStyles value)
{
    // For a holder GetTextStyle answers from the font, so the comparison is with the font's style
    // and not with textStyle_.
    if (RawAssigned(csvTextStyle) && GetTextStyle() == value) return;
    textStyle_ = value;
    IncludeAssigned(csvTextStyle);
    Changed();
}

void TcxCustomContainerStyle::SetFont(TFont* value)
{
    if (!IsBaseStyle()) return baseStyle_->SetFont(value);
    if (isHolder_) {
        // A holder keeps the pointer and copies nothing, so the font must live as long as the
        // holder uses it. Null is allowed here, while a base style ignores it.
        font_ = value;
        return;
    }
    if (!value || (RawAssigned(csvFont) && ownFont_->SameAs(*value))) return;
    // The copy signals a change through FontChanged and Changed below signals another; the open
    // update joins them into one OnChanged.
    BeginUpdate();
    quelvo::sys::ScopeGuard end([this] { EndUpdate(); });
    ownFont_->Assign(value);
    IncludeAssigned(csvFont);
    Changed();
}

void TcxCustomContainerStyle::SetLookAndFeel(TcxLookAndFeel* value) { GetLookAndFeel()->Assign(value); }

// ---- font -------------------------------------------------------------------------------------

void TcxCustomContainerStyle::FontChanged(TObject*)
{
    // A font edited by its user counts as assigned from then on. Under the lock it does not,
    // because UpdateFont or RestoreBaseDefaults is only filling in an inherited or default font.
    if (!IsFontAssignedValueLocked()) IncludeAssigned(csvFont);
    Changed();
}

void TcxCustomContainerStyle::LockFontAssignedValue(bool lock)
{
    // Counted, so locks can be nested; an unlock too many does not take the count below zero.
    if (lock) ++fontAssignedLock_;
    else if (fontAssignedLock_ > 0) --fontAssignedLock_;
}

void TcxCustomContainerStyle::UpdateFont()
{
    // An assigned font is the style's own and must not be replaced by one from the controllers.
    if (isHolder_ || !IsBaseStyle() || RawAssigned(csvFont)) return;
    LockFontAssignedValue(true);
    quelvo::sys::ScopeGuard unlock([this] { LockFontAssignedValue(false); });
    TFont* chainFont = nullptr;
    const TcxCustomContainerStyle* controllerStyle = ControllerStyle();
    // Starts at the controller's style, since this style has no font assigned.
    if (controllerStyle && controllerStyle->InternalGetFont(chainFont)) {
        ownFont_->Assign(chainFont);
        return;
    }
    TcxContainer* container = GetContainer();
    // A container that takes its parent's font keeps the one it has; otherwise the font goes back
    // to that of a new TFont.
    if (!container || !container->ParentFont()) RestoreFont(ownFont_.get());
}

void TcxCustomContainerStyle::RestoreFont(TFont* font)
{
    if (!font) return;
    const auto fresh = MakeObject<TFont>();
    // Copies the contents only, so pointers to the font and its change handler stay valid.
    font->Assign(fresh.get());
}

TFont* TcxCustomContainerStyle::GetVisibleFont()
{
    // The font first, then colour and style as resolved for this state, which override those of
    // the font. The result belongs to this style and is rewritten by the next call, so a caller
    // that needs it longer must copy it.
    if (TFont* font = Font()) visibleFont_->Assign(font);
    visibleFont_->SetColor(GetTextColor());
    visibleFont_->SetStyle(GetTextStyle());
    return visibleFont_.get();
}

// ---- change signalling ---------------------------------------------------------------------

void TcxCustomContainerStyle::Changed()
{
    changed_ = true;
    CheckChanges();
}

void TcxCustomContainerStyle::EndUpdate()
{
    // An EndUpdate too many does not take the count below zero.
    if (updateCount_ > 0) --updateCount_;
    CheckChanges();
}

void TcxCustomContainerStyle::CheckChanges()
{
    // Changes made during an update wait here: three setters between BeginUpdate and EndUpdate
    // lead to one OnChanged.
    if (!changed_ || updateCount_ != 0) return;
    // Cleared before the event, so a change made by its handler is signalled as well. For a holder
    // or a dying style the change is dropped without an event.
    changed_ = false;
    if (!destroying_ && !isHolder_ && OnChanged) OnChanged(this);
}

void TcxCustomContainerStyle::ControllerChangedNotification(TcxStyleController*)
{
    // The font is a copy and has to be fetched again before the change is announced; the other
    // values are looked up whenever they are read.
    UpdateFont();
    Changed();
}

void TcxCustomContainerStyle::LookAndFeelChanged(TcxLookAndFeel*, TcxLookAndFeelValues) { Changed(); }

// ---- controller link --------------------------------------------------------------------------

TcxStyleController* TcxCustomContainerStyle::BaseGetStyleController() const
{
    TcxStyleController* controller = GetActiveStyleController();
    // The default controller is reported as null, so callers see only a controller chosen for this
    // style. Assign relies on it: a copy of a style on the default goes on the default too,
    // without being tied to one controller object.
    return controller == GetDefaultStyleController() ? nullptr : controller;
}

// Whether the chain of normal styles from controller comes back to this style.
bool TcxCustomContainerStyle::LeadsBackHere(TcxStyleController* controller) const
{
    // Let controller A follow controller B, and let B's normal style be asked to follow A. The
    // walk goes from A's normal style to B, finds this style there and answers true, so the link
    // is refused. Reaching the limit also counts as a loop.
    for (int link = 0; controller && link < kMaxControllerChain; ++link) {
        const TcxCustomContainerStyle* style = controller->GetStyle();
        if (style == this) return true;
        controller = style->BaseGetStyleController();
    }
    return controller != nullptr;
}

void TcxCustomContainerStyle::BaseSetStyleController(TcxStyleController* value)
{
    if (!IsBaseStyle()) return baseStyle_->BaseSetStyleController(value);
    TcxStyleController* defaultController = GetDefaultStyleController();
    // The styles owned by the default controller follow no controller, as they are the end of the
    // chain.
    if (defaultController && owner_ == defaultController) return;
    // Null means "use the default", so it must be replaced before the tests for a loop and for no
    // change.
    if (!value) value = defaultController;
    if (value && LeadsBackHere(value)) return;
    if (value == controller_) return;
    // The old controller is left first: RemoveListener clears the master look and feel that
    // AddListener sets, so the other order would lose the new one.
    if (controller_) controller_->RemoveListener(this);
    controller_ = value;
    if (controller_) controller_->AddListener(this);
    ControllerChangedNotification(value);
}

void TcxCustomContainerStyle::ControllerFreeNotification(TcxStyleController* controller)
{
    // Null leads to the default controller. If the default is the one being destroyed, it has
    // already cleared the global pointer, and the style is left with none.
    if (controller && controller == GetActiveStyleController()) BaseSetStyleController(nullptr);
}

// ---- restoring and assigning ---------------------------------------------------------------------

void TcxCustomContainerStyle::RestoreDefaults()
{
    BeginUpdate();
    quelvo::sys::ScopeGuard end([this] { EndUpdate(); });
    // Cleared before RestoreBaseDefaults, whose UpdateFont does nothing as long as csvFont is
    // assigned.
    assignedValues_ = {};
    if (IsBaseStyle()) RestoreBaseDefaults();
    TcxContainer* container = GetContainer();
    if (!container || !container->DefaultParentColor()) return Changed();
    const TcxCustomContainerStyle* controllerStyle = GetActiveStyleController() ? GetActiveStyleController()->GetStyle() : nullptr;
    // The parent's colour is taken up again only if no controller assigns a colour, since GetColor
    // would let it hide that colour.
    if (!controllerStyle || !controllerStyle->IsValueAssigned(csvColor)) container->SetParentColor(true);
    Changed();
}

void TcxCustomContainerStyle::RestoreBaseDefaults()
{
    lookAndFeel_->Reset();
    if (TcxContainer* container = GetContainer()) {
        container->SetParentColor(false);
        // From now on the font follows the parent, and UpdateFont below replaces it only if a
        // controller supplies one.
        container->SetParentFont(true);
    } else if (!isHolder_) {
        // Without the lock, putting the default font back would mark csvFont as assigned again.
        LockFontAssignedValue(true);
        quelvo::sys::ScopeGuard unlock([this] { LockFontAssignedValue(false); });
        RestoreFont(ownFont_.get());
    }
    UpdateFont();
}

void TcxCustomContainerStyle::Assign(TPersistent* source)
{
    auto* style = As<TcxCustomContainerStyle>(source);
    // Other kinds of source are left to the base class.
    if (!style) return TPersistent::Assign(source);
    BeginUpdate();
    quelvo::sys::ScopeGuard end([this] { EndUpdate(); });
    if (IsBaseStyle()) {
        // Controller and look and feel belong to the base style, so a state style does not copy
        // them.
        BaseSetStyleController(style->BaseGetStyleController());
        GetLookAndFeel()->Assign(style->GetLookAndFeel());
    }
    borderColor_ = style->borderColor_;
    borderStyle_ = style->borderStyle_;
    edges_ = style->edges_;
    hotTrack_ = style->hotTrack_;
    shadow_ = style->shadow_;
    transparentBorder_ = style->transparentBorder_;
    color_ = style->color_;
    AssignFont(*style);
    // Copied after the fields and the font, because copying the font marks csvFont through
    // FontChanged; this line puts the source's own set in place.
    assignedValues_ = style->assignedValues_;
    if (!IsBaseStyle()) assignedValues_.Exclude(csvFont);
    Changed();
}

// State styles take their font from the base style, so they copy only the
// text colour and style.
void TcxCustomContainerStyle::AssignFont(const TcxCustomContainerStyle& source)
{
    if (isHolder_) {
        // The holder shares the source's font object and does not own it. It needs no text style,
        // as it reads that from the font.
        font_ = source.Font();
        textColor_ = source.GetTextColor();
        return;
    }
    if (ownFont_ && source.Font()) {
        ownFont_->Assign(source.Font());
        // The text colour of a holder is kept apart from its font, so it is put into the copy
        // here.
        if (source.isHolder_) ownFont_->SetColor(source.GetTextColor());
    }
    // Takes the resolved colour and style, including what controllers supply, whereas Assign
    // copies the other fields as they stand.
    textColor_ = source.GetTextColor();
    textStyle_ = source.GetTextStyle();
}

bool TcxCustomContainerStyle::IsStored(TcxContainerStyleValue value) const
{
    // Only values set on this style itself are written out; inherited ones come from the
    // controller again after loading. Values the container does not publish are left out too.
    if (!RawAssigned(value)) return false;
    TcxContainer* container = GetContainer();
    return !container || !container->GetNotPublishedStyleValues().Contains(value);
}

// ---- published classes ---------------------------------------------------------------------------

TClass TcxContainerStyle::StaticClass()
{
    using S = TcxCustomContainerStyle;
    return DefineClass<TcxContainerStyle, TcxCustomContainerStyle>("TcxContainerStyle", [](ClassBuilder<TcxContainerStyle>& b) {
        // The set need not be stored: each stored value is loaded through its setter, which marks
        // it as assigned again.
        b.Property("AssignedValues", &S::AssignedValues, &S::SetAssignedValues).Stored(false);
        b.Property("BorderColor", &S::BorderColor, &S::SetBorderColor).Stored(&S::IsBorderColorStored).Idents(&ColorIdents());
        b.Property("BorderStyle", &S::BorderStyle, &S::SetBorderStyle).Stored(&S::IsBorderStyleStored);
        b.Property("Color", &S::Color, &S::SetColor).Stored(&S::IsColorStored).Idents(&ColorIdents());
        b.Property("Edges", &S::Edges, &S::SetEdges).Stored(&S::IsEdgesStored);
        b.Property("Font", &S::Font, &S::SetFont).Stored(&S::IsFontStored);
        b.Property("HotTrack", &S::HotTrack, &S::SetHotTrack).Stored(&S::IsHotTrackStored);
        b.Property("LookAndFeel", &S::LookAndFeel, &S::SetLookAndFeel).Stored(true);
        b.Property("Shadow", &S::Shadow, &S::SetShadow).Stored(&S::IsShadowStored);
        b.Property("StyleController", &S::StyleController, &S::SetStyleController).Stored(true);
        b.Property("TextColor", &S::TextColor, &S::SetTextColor).Stored(&S::IsTextColorStored).Idents(&ColorIdents());
        b.Property("TextStyle", &S::TextStyle, &S::SetTextStyle).Stored(&S::IsTextStyleStored);
        b.Property("TransparentBorder", &S::TransparentBorder, &S::SetTransparentBorder).Stored(&S::IsTransparentBorderStored);
    });
}

TClass TcxContainerStyleEx::StaticClass()
{
    using S = TcxCustomContainerStyle;
    // Offers just what a state can set for itself. Edges, font, hot tracking, shadow and
    // transparent border would be passed on to the normal style.
    return DefineClass<TcxContainerStyleEx, TcxCustomContainerStyle>("TcxContainerStyleEx", [](ClassBuilder<TcxContainerStyleEx>& b) {
        b.Property("AssignedValues", &S::AssignedValues, &S::SetAssignedValues).Stored(false);
        b.Property("BorderColor", &S::BorderColor, &S::SetBorderColor).Stored(&S::IsBorderColorStored).Idents(&ColorIdents());
        b.Property("BorderStyle", &S::BorderStyle, &S::SetBorderStyle).Stored(&S::IsBorderStyleStored);
        b.Property("Color", &S::Color, &S::SetColor).Stored(&S::IsColorStored).Idents(&ColorIdents());
        b.Property("TextColor", &S::TextColor, &S::SetTextColor).Stored(&S::IsTextColorStored).Idents(&ColorIdents());
        b.Property("TextStyle", &S::TextStyle, &S::SetTextStyle).Stored(&S::IsTextStyleStored);
    });
}

// ---- the four styles -----------------------------------------------------------------------------

TClass TcxContainerStyles::StaticClass() { return DefineClass<TcxContainerStyles, TObject>("TcxContainerStyles"); }

void TcxContainerStyles::Construct(TPersistent* owner, TcxContainerStyleClass styleClass, TcxContainerStyleClass styleExClass)
{
    // The normal style comes first, because the other three keep a pointer to it.
    styles_[csNormal].reset(CreateInstance<TcxCustomContainerStyle>(styleClass, owner,
                                                                     static_cast<TcxCustomContainerStyle*>(nullptr), csNormal));
    for (TcxContainerStateItem state : {csActive, csDisabled, csHotTrack})
        styles_[state].reset(CreateInstance<TcxCustomContainerStyle>(styleExClass, owner, styles_[csNormal].get(), state));
}

void TcxContainerStyles::Destroy()
{
    // Goes backwards so that the normal style, to which the others point, is destroyed last.
    for (auto it = styles_.rbegin(); it != styles_.rend(); ++it) it->reset();
    TObject::Destroy();
}

void TcxContainerStyles::SetOnChanged(const TNotifyEvent& value)
{
    for (auto& style : styles_)
        if (style) style->OnChanged = value;
}

void TcxContainerStyles::RestoreDefaults()
{
    for (auto& style : styles_) style->RestoreDefaults();
}

// ---- style controller -------------------------------------------------------------------------------

TClass TcxStyleController::StaticClass() { return DefineClass<TcxStyleController, TComponent>("TcxStyleController"); }

void TcxStyleController::Construct(TComponent* owner)
{
    TComponent::Construct(owner);
    styles_.reset(CreateObject<TcxContainerStyles>(static_cast<TPersistent*>(this), GetStyleClass(), GetStyleExClass()));
    // Bound after the styles are made, so their construction announces no change.
    styles_->SetOnChanged(TNotifyEvent::Bind(this, &TcxStyleController::StyleChanged));
}

void TcxStyleController::BeforeDestruction()
{
    // Raised before any part is destroyed: Changed then stops telling the listeners, and
    // RemoveListener leaves the list whole.
    destruction_ = true;
    TComponent::BeforeDestruction();
}

void TcxStyleController::Destroy()
{
    destruction_ = true;
    // The listeners fall back to the default controller, not to this one.
    if (cxContainerDefaultStyleController == this) cxContainerDefaultStyleController = nullptr;
    // Each listener moves to the default controller and calls RemoveListener on the way. Because
    // destruction_ is set the list does not shrink, so the index skips nobody.
    for (std::size_t i = 0; i < listeners_.size(); ++i)
        hostlib::DestroyStep(this, [&] { listeners_[i]->ControllerFreeNotification(this); });
    // The handler is taken off first, so the styles cannot call back while they are being
    // released.
    if (styles_) styles_->SetOnChanged({});
    styles_.reset();
    listeners_.clear();
    TComponent::Destroy();
}

void TcxStyleController::Loaded()
{
    TComponent::Loaded();
    // Announces once more after loading, so that listeners take over the values just read.
    Changed();
}

TcxContainerStyleClass TcxStyleController::GetStyleClass() const { return TcxContainerStyle::StaticClass(); }
TcxContainerStyleClass TcxStyleController::GetStyleExClass() const { return TcxContainerStyleEx::StaticClass(); }
TcxContainerStylesClass TcxStyleController::GetStylesClass() const { return TcxContainerStyles::StaticClass(); }

void TcxStyleController::AddListener(TcxCustomContainerStyle* style)
{
    // A listener is held once, so it is told once of a change and removed by a single call.
    if (!style || std::ranges::find(listeners_, style) != listeners_.end()) return;
    listeners_.push_back(style);
    // The look and feel of the controller's normal style becomes the master of the listener's, in
    // addition to the values found by the lookup.
    style->GetLookAndFeel()->SetMasterLookAndFeel(GetStyle()->GetLookAndFeel());
}

void TcxStyleController::RemoveListener(TcxCustomContainerStyle* style)
{
    const auto it = std::ranges::find(listeners_, style);
    if (!style || it == listeners_.end()) return;
    // While destroying, the list stays whole for the walk over it.
    if (!destruction_) listeners_.erase(it);
    // Unlinked even during destruction, so that no listener keeps a master that is about to go.
    if (TcxLookAndFeel* lookAndFeel = style->GetLookAndFeel()) lookAndFeel->SetMasterLookAndFeel(nullptr);
}

void TcxStyleController::Changed()
{
    // The event is raised even during destruction; only the listeners are left out then.
    OnStyleChanged(this);
    if (destruction_) return;
    // A copy: a listener may leave while it is told.
    const auto listeners = listeners_;
    // Tested against the live list: if telling the first listener makes the second leave, the copy
    // still holds the second, but it is not called.
    for (TcxCustomContainerStyle* style : listeners)
        if (std::ranges::find(listeners_, style) != listeners_.end()) style->ControllerChangedNotification(this);
}

void TcxStyleController::SetInternalStyle(TcxContainerStateItem state, TcxCustomContainerStyle* value)
{
    styles_->SetStyle(state, value);
}

// ---- unit ---------------------------------------------------------------------------------------------

void cxContainerStylesInitialize()
{
    RegisterClass(TcxStyleController::StaticClass());
    // Puts the controller class into the same class group as TControl for the lookup of registered
    // classes.
    GroupDescendentsWith(TcxStyleController::StaticClass(), TControl::StaticClass());
}

void cxContainerStylesFinalize() { UnRegisterClass(TcxStyleController::StaticClass()); }
