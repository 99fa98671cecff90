/*
 * Provides runtime class information, object destruction, last-resort exception reporting and the
 * registry that finds classes by name. Each TClassInfo points to its parent, and lookups of
 * properties, methods, ancestry and groups walk that chain upwards. Registered names are
 * upper-cased, which makes the search by name case-insensitive. TObject::Free runs the virtual
 * clean-up steps before deleting the object.
 */
#include "platform/hostlib/core/object.h"

#include <cstdio>
#include <exception>
#include <map>

#include "platform/hostlib/core/exceptions.h"
#include "platform/hostlib/core/format.h"

namespace hostlib {

TClassInfo::TClassInfo(std::string name, TClass parent, Factory factory)
    : name_(std::move(name)), parent_(parent), factory_(factory)
{
}

TClassInfo::~TClassInfo() = default;

// A class counts as inheriting from itself. A null argument gives false, because the walk stops
// before comparing null.
bool TClassInfo::InheritsFrom(TClass other) const
{
    for (TClass c = this; c; c = c->parent_)
        if (c == other) return true;
    return false;
}

TObject* TClassInfo::NewInstance() const
{
    if (!factory_) throw EAbstractError(Format("Cannot create an instance of the abstract class %s", name_));
    return factory_();
}

// Lists inherited properties first. A redeclared one takes over its ancestor's slot: a parent with
// Left, Top and a child with top, Width give Left, the child's top, Width.
std::vector<const TPropInfo*> TClassInfo::Properties() const
{
    std::vector<const TPropInfo*> list = parent_ ? parent_->Properties() : std::vector<const TPropInfo*>{};
    for (const auto& p : properties_) {
        bool replaced = false;
        for (auto& existing : list) {
            if (SameText(existing->Name, p->Name)) {
                existing = p.get();
                replaced = true;
                break;
            }
        }
        if (!replaced) list.push_back(p.get());
    }
    return list;
}

// Searches from this class upwards, so a redeclared property hides the inherited one.
const TPropInfo* TClassInfo::FindProperty(std::string_view name) const
{
    for (TClass c = this; c; c = c->parent_)
        for (const auto& p : c->properties_)
            if (SameText(p->Name, name)) return p.get();
    return nullptr;
}

void TClassInfo::AddProperty(std::unique_ptr<TPropInfo> prop)
{
    // Holding each entry by unique_ptr keeps pointers handed out by FindProperty valid when the
    // vector grows.
    properties_.push_back(std::move(prop));
}

const TMethodInfo* TClassInfo::FindMethod(std::string_view name) const
{
    for (TClass c = this; c; c = c->parent_)
        for (const auto& m : c->methods_)
            if (SameText(m->Name, name)) return m.get();
    return nullptr;
}

void TClassInfo::AddMethod(std::unique_ptr<TMethodInfo> method)
{
    methods_.push_back(std::move(method));
}

TClass TObject::StaticClass()
{
    // Built on first use and shared from then on, so classes can be compared by pointer.
    static TClassInfo info("TObject", nullptr, &detail::NewOf<TObject>);
    return &info;
}

void TObject::Free() noexcept
{
    if (destroyCalled_) return;  // a second Free of the same object is a no-op until delete
    // Set before any step runs, so a Free call made during destruction returns at once instead of
    // deleting twice.
    destroyCalled_ = true;
    // A chain that raised part-way has done what it could: the members'
    // own destructors release the rest.
    DestroyStep(this, [this] { BeforeDestruction(); });
    // Destroy runs before delete because virtual calls still reach descendants here; TList relies
    // on this to report its items.
    DestroyStep(this, [this] { Destroy(); });
    // The object must have been created with new; members and locals are cleaned up by their
    // destructors instead.
    delete this;
}

namespace {
TApplicationExceptionHandler& ApplicationHandler()
{
    static TApplicationExceptionHandler handler;
    return handler;
}
}  // namespace

// Replaces the previous handler; an empty one leaves reporting to stderr.
void SetApplicationHandleException(TApplicationExceptionHandler handler)
{
    ApplicationHandler() = std::move(handler);
}

void ApplicationHandleException(TObject* sender) noexcept
{
    // Works only while an exception is being handled, that is, when called from a catch block.
    if (!std::current_exception()) return;
    try {
        // A handler that returns true ends the matter; false falls through to the stderr report.
        if (const auto& handler = ApplicationHandler(); handler && handler(sender)) return;
        try {
            // Rethrows the current exception to sort it by type. EAbort comes first and prints
            // nothing, so Abort() ends an operation silently.
            throw;
        } catch (const EAbort&) {
        } catch (const Exception& e) {
            std::fprintf(stderr, "%s: %s\n", e.ClassName(), e.Message().c_str());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "Exception: %s\n", e.what());
        } catch (...) {
            std::fputs("Unknown exception\n", stderr);
        }
    } catch (...) {
        // The report itself failed; there is nobody left to tell.
    }
}

// ---- class registry ---------------------------------------------------------------

namespace {
std::map<std::string, TClass>& Registry()
{
    static std::map<std::string, TClass> registry;
    return registry;
}
}  // namespace

void RegisterClass(TClass cls)
{
    if (!cls) return;
    auto& reg = Registry();
    const std::string key = UpperCase(cls->ClassName());
    auto it = reg.find(key);
    if (it != reg.end()) {
        // Registering the same class again is harmless; only a different class under the same name
        // raises.
        if (it->second == cls) return;
        throw EFilerError(Format("A class named %s already exists", cls->ClassName()));
    }
    reg.emplace(key, cls);
}

void RegisterClasses(std::initializer_list<TClass> classes)
{
    for (TClass c : classes) RegisterClass(c);
}

void UnRegisterClass(TClass cls)
{
    if (!cls) return;
    auto& reg = Registry();
    auto it = reg.find(UpperCase(cls->ClassName()));
    // The entry is removed only if it belongs to this very class, not to another one with the same
    // name.
    if (it != reg.end() && it->second == cls) reg.erase(it);
}

TClass GetClass(std::string_view name)
{
    auto& reg = Registry();
    auto it = reg.find(UpperCase(name));
    return it == reg.end() ? nullptr : it->second;
}

TClass FindClass(std::string_view name)
{
    TClass c = GetClass(name);
    if (!c) throw EClassNotFound(Format(messages::SClassNotFound, std::string(name)));
    return c;
}

namespace {
std::map<TClass, TClass>& Groups()
{
    static std::map<TClass, TClass> groups;
    return groups;
}
}  // namespace

void GroupDescendentsWith(TClass cls, TClass groupClass)
{
    if (cls && groupClass) Groups()[cls] = groupClass;
}

// The nearest ancestor with an entry decides, starting with the class itself, so a descendant's
// own group overrides an inherited one.
TClass ClassGroupOf(TClass cls)
{
    for (TClass c = cls; c; c = c->ClassParent()) {
        auto it = Groups().find(c);
        if (it != Groups().end()) return it->second;
    }
    return nullptr;
}

void ClassCastError(TClass cls, TClass base)
{
    // cls may be null and is reported as "nil"; base must not be null.
    throw EInvalidCast(Format("%s is not a %s", cls ? cls->ClassName() : std::string("nil"), base->ClassName()));
}

void Abort()
{
    throw EAbort("Operation aborted");
}

void AbstractError()
{
    throw EAbstractError(messages::SAbstractError);
}

}  // namespace hostlib
