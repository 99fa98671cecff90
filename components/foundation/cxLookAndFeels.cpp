/*
 * Resolves the look settings of controls through a chain of objects: a value that is not assigned
 * on one object comes from its master, and at the top from a single root or the built-in defaults.
 * Changes run down the same chain through listener lists, losing at each step the values the
 * receiver has assigned itself. System colour changes enter from the side through a hidden window
 * and use the same notifications. The resolved values then select a painter.
 * cxLookAndFeelsInitialize creates the root, so it has to run before objects that should attach to
 * it, and each call needs a matching cxLookAndFeelsFinalize.
 */
#include "components/foundation/cxLookAndFeels.h"

#include <algorithm>

#include "components/foundation/dxOffice11.h"
#include "platform/hostlib/visual/forms.h"
#include "platform/hostlib/visual/timer.h"
#include "platform/system/scope_guard.h"
#include "platform/windows/winuser.h"

using namespace hostlib;

namespace {

// State shared by the whole program. starts counts nested initialisations, root is created and
// freed by the outermost pair, and controllerCount tells when the last controller has left the
// root.
struct Unit {
    int starts = 0;
    TcxLookAndFeel* root = nullptr;
    int controllerCount = 0;
};

// A local static is built on first use, so the state is ready even when another unit calls in
// during its own static initialisation.
Unit& U()
{
    static Unit unit;
    return unit;
}

// Asks for the object behind the interface, so it must be called while that object is still a live
// controller.
bool IsController(IcxLookAndFeelNotificationListener* listener)
{
    return Is<TcxLookAndFeelController>(listener->GetObject());
}

// Indexed by kind, in the order lfFlat, lfStandard, lfUltraFlat, lfOffice11. Kind 3 gives
// lfsOffice11, whose own value is 4; a plain cast would have given lfsNative.
constexpr TcxLookAndFeelStyle kStyleOfKind[] = {lfsFlat, lfsStandard, lfsUltraFlat, lfsOffice11};

}  // namespace

// ---- palette listener -----------------------------------------------------------

// One hidden window per program while any notifier exists; it turns
// WM_SYSCOLORCHANGE into notifier calls, newest first, primary ones first.
class TcxSystemPaletteChangedListener {
public:
    static void Add(TcxSystemPaletteChangedNotifier* notifier);
    static void Remove(TcxSystemPaletteChangedNotifier* notifier);
    ~TcxSystemPaletteChangedListener();

private:
    TcxSystemPaletteChangedListener();
    static std::unique_ptr<TcxSystemPaletteChangedListener>& Instance();
    // Adding and removing both pick the list through IsPrimary, so that answer must not change
    // while a notifier is registered, or Remove would search the wrong list.
    std::vector<TcxSystemPaletteChangedNotifier*>& ListOf(const TcxSystemPaletteChangedNotifier* notifier)
    {
        return notifier->IsPrimary() ? primary_ : ordinary_;
    }
    static bool IsRegistered(const TcxSystemPaletteChangedNotifier* notifier);
    void WndProc(TMessage& message);
    void NotifyAll();
    static void NotifyLastToFirst(const std::vector<TcxSystemPaletteChangedNotifier*>& list);

    HWND window_ = nullptr;
    std::vector<TcxSystemPaletteChangedNotifier*> primary_;
    std::vector<TcxSystemPaletteChangedNotifier*> ordinary_;
};

// Deliberately not freed at exit: its destructor releases the Office 2003
// colours and the hidden window, whose own statics may already be gone by
// then. It is freed when its last notifier leaves.
std::unique_ptr<TcxSystemPaletteChangedListener>& TcxSystemPaletteChangedListener::Instance()
{
    static auto* instance = new std::unique_ptr<TcxSystemPaletteChangedListener>();
    return *instance;
}

// The colours come first because a message to the window can lead straight to
// RefreshOffice11Colors. The destructor undoes the steps in reverse order.
TcxSystemPaletteChangedListener::TcxSystemPaletteChangedListener()
{
    CreateOffice11Colors();
    window_ = AllocateHWnd([this](TMessage& message) { WndProc(message); });
}

TcxSystemPaletteChangedListener::~TcxSystemPaletteChangedListener()
{
    DeallocateHWnd(window_);
    ReleaseOffice11Colors();
}

void TcxSystemPaletteChangedListener::Add(TcxSystemPaletteChangedNotifier* notifier)
{
    auto& instance = Instance();
    if (!instance) instance.reset(new TcxSystemPaletteChangedListener());
    instance->ListOf(notifier).push_back(notifier);
}

void TcxSystemPaletteChangedListener::Remove(TcxSystemPaletteChangedNotifier* notifier)
{
    auto& instance = Instance();
    if (!instance) return;
    std::erase(instance->ListOf(notifier), notifier);
    // The last notifier to leave destroys the listener and its window. The next Add starts again
    // with a new one.
    if (instance->primary_.empty() && instance->ordinary_.empty()) instance.reset();
}

// Static, and looks the listener up afresh, so it answers false once the listener itself has gone.
// NotifyLastToFirst is static for the same reason: it must go on after such a call without
// touching members.
bool TcxSystemPaletteChangedListener::IsRegistered(const TcxSystemPaletteChangedNotifier* notifier)
{
    const auto& instance = Instance();
    return instance && (std::ranges::find(instance->primary_, notifier) != instance->primary_.end() ||
                        std::ranges::find(instance->ordinary_, notifier) != instance->ordinary_.end());
}

void TcxSystemPaletteChangedListener::WndProc(TMessage& message)
{
    // The default procedure sees every message, also when a notifier throws.
    quelvo::sys::ScopeGuard defaultProc(
        [&] { message.Result = DefWindowProcA(window_, message.Msg, message.WParam, message.LParam); });
    if (message.Msg == WM_SYSCOLORCHANGE) NotifyAll();
}

void TcxSystemPaletteChangedListener::NotifyAll()
{
    // The shared colours are refreshed before anyone is told, so that handlers which repaint at
    // once already get the new ones.
    RefreshOffice11Colors();
    // Copies: a notifier may free itself or others, even the listener.
    const auto primary = primary_;
    const auto ordinary = ordinary_;
    NotifyLastToFirst(primary);
    NotifyLastToFirst(ordinary);
}

void TcxSystemPaletteChangedListener::NotifyLastToFirst(const std::vector<TcxSystemPaletteChangedNotifier*>& list)
{
    // With A, B and C registered in that order, the calls go C, B, A. If C frees B, the lookup
    // fails for B and the walk goes on to A. A notifier added meanwhile is not in the copied list
    // and waits for the next change.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        // Skip notifiers freed by an earlier one.
        if (IsRegistered(*it)) (*it)->DoChanged();
    }
}

TClass TcxSystemPaletteChangedNotifier::StaticClass()
{
    return DefineClass<TcxSystemPaletteChangedNotifier, TObject>("TcxSystemPaletteChangedNotifier");
}

void TcxSystemPaletteChangedNotifier::Construct(bool isPrimary)
{
    // Has to be set before Add, which chooses the list by it.
    isPrimary_ = isPrimary;
    TcxSystemPaletteChangedListener::Add(this);
    registered_ = true;
}

void TcxSystemPaletteChangedNotifier::Destroy()
{
    // registered_ becomes true only after Add has returned, so an object whose construction
    // stopped earlier skips the removal.
    if (registered_) TcxSystemPaletteChangedListener::Remove(this);
    registered_ = false;
    TObject::Destroy();
}

void TcxSystemPaletteChangedNotifier::DoChanged()
{
    if (OnSystemPaletteChanged) OnSystemPaletteChanged();
}

// ---- look and feel -------------------------------------------------------------------

const TEnumInfo& EnumTypeInfo(TcxLookAndFeelKind*)
{
    static const TEnumInfo info{"TcxLookAndFeelKind", {"lfFlat", "lfStandard", "lfUltraFlat", "lfOffice11"}, 0};
    return info;
}

const TEnumInfo& EnumTypeInfo(TcxLookAndFeelValue*)
{
    static const TEnumInfo info{"TcxLookAndFeelValue", {"lfvKind", "lfvNativeStyle"}, 0};
    return info;
}

TClass TcxLookAndFeel::StaticClass()
{
    return DefineClass<TcxLookAndFeel, TcxInterfacedPersistent>("TcxLookAndFeel", [](ClassBuilder<TcxLookAndFeel>& b) {
        // Not stored, because it follows from the other two: reading Kind or NativeStyle back goes
        // through its setter, which marks the value as assigned.
        b.Property("AssignedValues", &TcxLookAndFeel::AssignedValues, &TcxLookAndFeel::SetAssignedValues).Stored(false);
        b.Property("Kind", &TcxLookAndFeel::Kind, &TcxLookAndFeel::SetKind).Stored(&TcxLookAndFeel::IsKindStored);
        b.Property("NativeStyle", &TcxLookAndFeel::NativeStyle, &TcxLookAndFeel::SetNativeStyle)
            .Stored(&TcxLookAndFeel::IsNativeStyleStored);
    });
}

void TcxLookAndFeel::Construct(TPersistent* owner)
{
    TcxInterfacedPersistent::Construct(owner);
    paletteNotifier_.reset(CreateObject<TcxSystemPaletteChangedNotifier>(false));
    paletteNotifier_->OnSystemPaletteChanged = TcxSystemPaletteChangedEvent::Bind(this, &TcxLookAndFeel::SystemPaletteChanged);
    // master_ is still empty here, so the root is the effective master. The resolved values are
    // written directly, without Changed, since a new object has no listeners yet. The root itself
    // is built while this reference is null and skips the block.
    if (auto* root = U().root) {
        root->AddChangeListener(this);
        currentData_ = {InternalGetKind(), InternalGetNativeStyle()};
    }
}

void TcxLookAndFeel::Destroy()
{
    // The notifier goes first, so that no palette change can reach an object that is being taken
    // apart.
    paletteNotifier_.reset();
    {
        // Listeners that detach now stay in the list, so the walk is stable.
        isDestroying_ = true;
        quelvo::sys::ScopeGuard clear([this] { isDestroying_ = false; });
        for (std::size_t i = 0; i < listeners_.size(); ++i)
            hostlib::DestroyStep(this, [&] { listeners_[i]->MasterLookAndFeelDestroying(this); });
    }
    listeners_.clear();
    // Done after the listeners have been told, while the master link still works. The root has no
    // master and clears the shared reference below instead; lookups after that use the default
    // constants.
    if (auto* master = MasterLookAndFeel()) master->RemoveChangeListener(this);
    if (isRoot_ && U().root == this) U().root = nullptr;
    TcxInterfacedPersistent::Destroy();
}

void TcxLookAndFeel::Assign(TPersistent* source)
{
    auto* other = As<TcxLookAndFeel>(source);
    if (!other) {
        TcxInterfacedPersistent::Assign(source);
        return;
    }
    // Opens a bracket that CheckStateChanges closes, so copying values and master gives at most
    // one notification. The bracket inside SetMasterLookAndFeel nests: the lock goes 1, 2, 1, 0,
    // and the comparison happens at 0.
    SaveState();
    data_ = other->data_;
    assignedValues_ = other->assignedValues_;
    SetMasterLookAndFeel(other->MasterLookAndFeel());
    CheckStateChanges();
}

void TcxLookAndFeel::SetKind(TcxLookAndFeelKind value)
{
    const TcxLookAndFeelKind before = currentData_.Kind;
    // Setting a value marks it as assigned even if it equals the inherited one. An object that
    // inherits lfFlat and is set to lfFlat notifies nobody, but from then on it ignores changes of
    // the master's kind.
    assignedValues_.Include(lfvKind);
    data_.Kind = value;
    if (InternalGetKind() != before) Changed({lfvKind});
}

void TcxLookAndFeel::SetNativeStyle(bool value)
{
    const bool before = currentData_.NativeStyle;
    assignedValues_.Include(lfvNativeStyle);
    data_.NativeStyle = value;
    if (InternalGetNativeStyle() != before) Changed({lfvNativeStyle});
}

void TcxLookAndFeel::SetAssignedValues(TcxLookAndFeelValues value)
{
    if (value == assignedValues_) return;
    SaveState();
    // Dropping a value from the set makes the object follow its master again. data_ keeps the old
    // value, so including it later brings that value back.
    assignedValues_ = value;
    CheckStateChanges();
}

// Resolves the value now, from this object or its master. currentData_ holds the result of the
// last resolution, and comparing the two is how the setters detect a change.
TcxLookAndFeelKind TcxLookAndFeel::InternalGetKind() const
{
    return assignedValues_.Contains(lfvKind) ? data_.Kind : GetDefaultKind();
}

bool TcxLookAndFeel::InternalGetNativeStyle() const
{
    return assignedValues_.Contains(lfvNativeStyle) ? data_.NativeStyle : GetDefaultNativeStyle();
}

TcxLookAndFeelKind TcxLookAndFeel::GetDefaultKind() const
{
    const TcxLookAndFeel* master = MasterLookAndFeel();
    return master ? master->Kind() : cxDefaultLookAndFeelKind;
}

bool TcxLookAndFeel::GetDefaultNativeStyle() const
{
    const TcxLookAndFeel* master = MasterLookAndFeel();
    return master ? master->NativeStyle() : cxDefaultLookAndFeelNativeStyle;
}

TcxLookAndFeel* TcxLookAndFeel::MasterLookAndFeel() const
{
    if (isRoot_) return nullptr;
    // An empty master_ stands for the root, so objects need no explicit link to it.
    return master_ ? master_ : U().root;
}

// The object counts as part of its own chain. The walk ends at the root, which has no master, and
// depends on SetMasterLookAndFeel refusing links that would close a loop.
bool TcxLookAndFeel::LeadsTo(const TcxLookAndFeel* target) const
{
    for (const TcxLookAndFeel* p = this; p; p = p->MasterLookAndFeel())
        if (p == target) return true;
    return false;
}

void TcxLookAndFeel::SetMasterLookAndFeel(TcxLookAndFeel* value)
{
    if (isRoot_ || value == MasterLookAndFeel()) return;
    // A master whose chain comes back here (itself included) would pass
    // every change around the loop for ever.
    if (value && value->LeadsTo(this)) return;
    SaveState();
    if (auto* old = MasterLookAndFeel()) old->RemoveChangeListener(this);
    // nullptr is a valid value and means a return to the root. The object leaves the old master's
    // list before this line and joins the new one after it, because both steps look up the
    // effective master.
    master_ = value;
    if (auto* now = MasterLookAndFeel()) now->AddChangeListener(this);
    CheckStateChanges();
}

void TcxLookAndFeel::AddChangeListener(IcxLookAndFeelNotificationListener* listener)
{
    if (!listener) return;
    const bool controller = IsController(listener);
    // Controllers speak for the root alone, so any other object ignores them. Null and duplicate
    // listeners are ignored too, which keeps controllerCount equal to the number of controllers
    // added.
    if (controller && !isRoot_) return;
    if (std::ranges::find(listeners_, listener) != listeners_.end()) return;
    listeners_.push_back(listener);
    if (controller) ++U().controllerCount;
}

void TcxLookAndFeel::RemoveChangeListener(IcxLookAndFeelNotificationListener* listener)
{
    if (!listener) return;
    const auto it = std::ranges::find(listeners_, listener);
    if (it == listeners_.end()) return;
    if (!isDestroying_) listeners_.erase(it);
    // The root is reset when the last controller leaves: with two of them, the first removal takes
    // the count to 1 and does nothing more, the second takes it to 0 and calls Reset.
    if (isRoot_ && IsController(listener) && --U().controllerCount == 0) Reset();
}

void TcxLookAndFeel::Changed(TcxLookAndFeelValues changedValues)
{
    if (changedValues.Empty() || isDestroying_) return;
    // Updated before the walk, because Painter and GetActiveStyle read it and listeners are likely
    // to ask for them while they handle the change.
    currentData_ = {InternalGetKind(), InternalGetNativeStyle()};
    // A listener that removes itself does not make the next one be skipped.
    for (std::size_t i = 0; i < listeners_.size();) {
        // With A, B and C in the list, A removing itself at index 0 leaves B and C. The size has
        // dropped from 3 to 2, so the index stays at 0 and B is next.
        const std::size_t count = listeners_.size();
        listeners_[i]->MasterLookAndFeelChanged(this, changedValues);
        if (listeners_.size() >= count) ++i;
    }
    if (OnChanged) OnChanged(this, changedValues);
}

void TcxLookAndFeel::SaveState()
{
    // Just the outermost call takes the snapshot; a nested one would overwrite the starting point
    // with a state from halfway.
    if (stateLock_++ == 0) prevData_ = currentData_;
}

void TcxLookAndFeel::CheckStateChanges()
{
    // A call without a matching SaveState is ignored, and inner calls only lower the lock. The
    // outermost one compares with the snapshot and reports what really differs, possibly nothing.
    if (stateLock_ == 0 || --stateLock_ > 0) return;
    TcxLookAndFeelValues changed;
    if (InternalGetKind() != prevData_.Kind) changed.Include(lfvKind);
    if (InternalGetNativeStyle() != prevData_.NativeStyle) changed.Include(lfvNativeStyle);
    Changed(changed);
}

void TcxLookAndFeel::MasterLookAndFeelChanged(TcxLookAndFeel*, TcxLookAndFeelValues changedValues)
{
    // Values assigned here shield this object and its listeners. If the master reports both values
    // and lfvKind is assigned here, just lfvNativeStyle is passed on; if both are assigned, the
    // set is empty and Changed returns at once.
    Changed(changedValues - assignedValues_);
}

// Falls back to the root, and listeners hear of it only if the resolved values differ from before.
void TcxLookAndFeel::MasterLookAndFeelDestroying(TcxLookAndFeel*) { SetMasterLookAndFeel(nullptr); }

// The setting itself is the same as before; naming it gets the call past the test for an empty set
// in Changed, so that listeners react to the new colours.
void TcxLookAndFeel::SystemPaletteChanged() { Changed({lfvNativeStyle}); }

TcxCustomLookAndFeelPainterClass TcxLookAndFeel::PainterOfKind() const
{
    return cxLookAndFeelPainterOfStyle(kStyleOfKind[currentData_.Kind]);
}

TcxCustomLookAndFeelPainterClass TcxLookAndFeel::Painter() const
{
    // A painter set explicitly wins over kind and native style. Otherwise the choice is made with
    // an empty set of themed types, that is, for no particular element.
    if (painter_) return painter_;
    return GetAvailablePainter(TdxThemedObjectTypes{});
}

void TcxLookAndFeel::SetPainter(TcxCustomLookAndFeelPainterClass value)
{
    if (Painter() == value) return;
    // nullptr removes the explicit painter and returns to the automatic choice. Both values are
    // reported below because a painter can change anything the two settings influence.
    painter_ = value;
    Changed({lfvKind, lfvNativeStyle});
}

TcxCustomLookAndFeelPainterClass TcxLookAndFeel::GetAvailablePainter(TdxThemedObjectType type) const
{
    return GetAvailablePainter(TdxThemedObjectTypes{type});
}

TcxCustomLookAndFeelPainterClass TcxLookAndFeel::GetAvailablePainter(TdxThemedObjectTypes types) const
{
    // Until a native painter is registered, the kind's painter draws.
    const auto native = cxRegisteredLookAndFeelPainter(lfsNative);
    // Three conditions have to hold: a native painter is registered, the native style is on, and
    // visual styles are available for the requested types. If one fails, the kind decides.
    if (native && currentData_.NativeStyle && AreVisualStylesAvailable(types)) return native;
    return PainterOfKind();
}

TcxLookAndFeelStyle TcxLookAndFeel::GetActiveStyle() const
{
    // Answers from the settings and the system's visual styles; a painter set through SetPainter
    // has no influence here.
    if (currentData_.NativeStyle && AreVisualStylesAvailable()) return lfsNative;
    return kStyleOfKind[currentData_.Kind];
}

// ---- controller ------------------------------------------------------------------------

TClass TcxLookAndFeelController::StaticClass()
{
    return DefineClass<TcxLookAndFeelController, TComponent>(
        "TcxLookAndFeelController", [](ClassBuilder<TcxLookAndFeelController>& b) {
            b.Property("Kind", &TcxLookAndFeelController::Kind, &TcxLookAndFeelController::SetKind);
            b.Property("NativeStyle", &TcxLookAndFeelController::NativeStyle, &TcxLookAndFeelController::SetNativeStyle);
        });
}

void TcxLookAndFeelController::Construct(TComponent* owner)
{
    TComponent::Construct(owner);
    // Without a root the controller is not registered and so not counted. It still works, reading
    // the defaults and ignoring writes for as long as there is no root.
    if (auto* root = RootLookAndFeel()) root->AddChangeListener(this);
}

void TcxLookAndFeelController::Destroy()
{
    // Must come before the inherited Destroy, as the root asks for this object's class to keep its
    // count of controllers.
    if (auto* root = RootLookAndFeel()) root->RemoveChangeListener(this);
    TComponent::Destroy();
}

TcxLookAndFeelKind TcxLookAndFeelController::Kind() const
{
    // The controller holds no values of its own. All controllers show and change the same root
    // settings, so setting one changes what the others report.
    const auto* root = RootLookAndFeel();
    return root ? root->Kind() : cxDefaultLookAndFeelKind;
}

void TcxLookAndFeelController::SetKind(TcxLookAndFeelKind value)
{
    if (auto* root = RootLookAndFeel()) root->SetKind(value);
}

bool TcxLookAndFeelController::NativeStyle() const
{
    const auto* root = RootLookAndFeel();
    return root ? root->NativeStyle() : cxDefaultLookAndFeelNativeStyle;
}

void TcxLookAndFeelController::SetNativeStyle(bool value)
{
    if (auto* root = RootLookAndFeel()) root->SetNativeStyle(value);
}

void TcxLookAndFeelController::MasterLookAndFeelChanged(TcxLookAndFeel*, TcxLookAndFeelValues)
{
    // The published values live in the root, so a change made elsewhere also alters what this
    // component would save. At design time its owner therefore has to be marked as modified.
    if (ComponentState().Contains(csDesigning)) Modified();
}

// Only a form designer would care that the root goes, and there is none.
void TcxLookAndFeelController::MasterLookAndFeelDestroying(TcxLookAndFeel*) {}

// ---- unit ----------------------------------------------------------------------------------

TcxLookAndFeel* RootLookAndFeel() { return U().root; }

void cxLookAndFeelsInitialize()
{
    auto& unit = U();
    // Only the first of several nested calls does the work; the others just raise the count.
    if (unit.starts++ > 0) return;
    GroupDescendentsWith(TcxLookAndFeelController::StaticClass(), TCustomForm::StaticClass());
    // Made while the root reference is empty, so it attaches to nothing.
    auto* root = CreateObject<TcxLookAndFeel>(static_cast<TPersistent*>(nullptr));
    // Set before the root is published, so that once others can see it, it never looks up a master
    // and cannot become its own.
    root->isRoot_ = true;
    unit.root = root;
}

void cxLookAndFeelsFinalize()
{
    auto& unit = U();
    // Surplus calls are ignored, and the root lives until the call that matches the first
    // initialisation. It is freed while the shared reference still points to it, since its Destroy
    // tells the listeners and they look the root up.
    if (unit.starts == 0 || --unit.starts > 0) return;
    if (unit.root) unit.root->Free();
    unit.root = nullptr;
    unit.controllerCount = 0;
}
