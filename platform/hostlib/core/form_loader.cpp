// Reading a form resource into a component tree.

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/hostlib/core/collection.h"
#include "platform/hostlib/core/exceptions.h"
#include "platform/hostlib/core/filer.h"
#include "platform/hostlib/core/form_resource.h"
#include "platform/hostlib/core/format.h"
#include "platform/hostlib/core/update_scope.h"
#include "platform/hostlib/core/lists.h"
#include "platform/hostlib/core/resources.h"
#include "platform/hostlib/core/streams.h"
#include "platform/system/scope_guard.h"

namespace hostlib {

namespace {

// The name written for a component without one.
constexpr std::string_view kUnnamed = "_";

// Collects what an object's DefineProperties hook defines.
class Definer : public TFiler {
public:
    Definer() : TFiler(nullptr) {}

    // One of the two callbacks is left null, and FormLoader::Defined looks at readBinary to tell
    // raw data from a typed value.
    struct Defined {
        std::string name;
        ReaderProc read;
        StreamProc readBinary;
    };

    void DefineProperty(const std::string& name, ReaderProc read, WriterProc, bool) override
    {
        defined.push_back({name, std::move(read), nullptr});
    }
    void DefineBinaryProperty(const std::string& name, StreamProc read, StreamProc, bool) override
    {
        defined.push_back({name, nullptr, std::move(read)});
    }
    // Names compare without regard to case and the first definition wins. The pointer refers into
    // the vector, so it must not be kept across another definition.
    const Defined* Find(std::string_view name) const
    {
        for (const auto& d : defined)
            if (SameText(d.name, name)) return &d;
        return nullptr;
    }

    std::vector<Defined> defined;
};

// Builds the component tree from a parsed FormObject while acting as a TReader, so that ReadState
// and DefineProperties hooks can work with it. Load drives the root; ReadState is expected to come
// back into ReadData, which assigns properties and reads the children recursively. References
// between components wait in fixups_ until the whole tree exists. A failure before the Loaded
// calls frees the components made here but leaves the root to the caller.
class FormLoader : public TReader {
public:
    // The reader starts without a stream because values come from the parsed tree; Defined lends
    // it one for the length of a callback. New components are owned by the root.
    FormLoader(TComponent* root, const std::string& file) : TReader(nullptr), file_(file), root_(root)
    {
        SetRoot(root);
        SetOwner(root);
    }

    // Reads the root object's block into the root.
    void Load(const FormObject& doc)
    {
        // The resource may also name an ancestor of the root's class, so a derived form can load
        // its base's resource; that ancestor must be known to GetClass.
        if (!SameText(root_->ClassName(), doc.className)) {
            TClass named = GetClass(doc.className);
            if (!named || !root_->InheritsFrom(named))
                Fail(doc.line, "Form class " + doc.className + " does not match " + root_->ClassName());
        }
        loaded_.push_back(root_);
        // Armed before the flags are set, so an exception from here to the Dismiss clears them
        // again.
        quelvo::sys::ScopeGuard unwindOnFailure([this] { Unwind(); });
        root_->IncludeState(csLoading);
        root_->IncludeState(csReading);
        if (doc.name != kUnnamed && root_->Name() != doc.name) Guard(doc.line, [&] { root_->SetName(doc.name); });
        SetParent(nullptr);
        // ReadState takes no node, so the node travels in pending_ and ReadData picks it up.
        pending_ = &doc;
        Guard(doc.line, [&] { root_->ReadState(*this); });
        root_->ExcludeState(csReading);
        // References are resolved only now that the components exist, and still under the unwind
        // guard, so an unknown name frees what was created.
        FixUp();
        unwindOnFailure.Dismiss();
        // Loaded runs on the form and every new component in creation order.
        for (TComponent* c : loaded_) c->Loaded();
    }

    void ReadData(TComponent* instance) override
    {
        // Taking the node clears it, so one ReadState gets its data once; a second ReadData call
        // without a new node raises EReadError instead of applying the properties twice.
        const FormObject* node = pending_;
        pending_ = nullptr;
        if (!node) throw EReadError("No form data for " + instance->Name());
        for (const auto& a : node->properties) Assign(instance, a);
        // ReadComponent uses Parent() as the parent of each child, so this instance takes that
        // place while its children are read and the previous one returns afterwards.
        TComponent* oldParent = Parent();
        SetParent(instance);
        for (const auto& child : node->children) ReadComponent(child);
        SetParent(oldParent);
    }

private:
    // A component reference kept for later. The instance and the property description are held by
    // pointer and must last until FixUp; the line lets a late failure still point at the
    // assignment.
    struct Fixup {
        TObject* instance;
        const TPropInfo* prop;
        std::string name;
        int line;
    };

    [[noreturn]] void Fail(int line, const std::string& message) const { throw EFormResourceError(file_, line, message); }

    // Runs f, turning errors other than our own into errors with a line.
    template <class F>
    void Guard(int line, F f)
    {
        try {
            f();
        } catch (const EFormResourceError&) {
            // A nested Guard has already attached the innermost line, so the error passes through
            // untouched instead of being relabelled with an outer line.
            throw;
        } catch (const Exception& e) {
            Fail(line, e.Message());
        }
    }

    void Unwind()
    {
        // Free what this load created, newest first, and clear the flags.
        for (auto it = created_.rbegin(); it != created_.rend(); ++it) (*it)->Free();
        created_.clear();
        root_->ExcludeState(csReading);
        root_->ExcludeState(csLoading);
    }

    void ReadComponent(const FormObject& node)
    {
        TClass cls = GetClass(node.className);
        if (!cls) Fail(node.line, Format(messages::SClassNotFound, node.className));
        if (!cls->InheritsFrom(TComponent::StaticClass()) || cls->IsAbstract())
            Fail(node.line, node.className + " is not a component class");
        TComponent* c = nullptr;
        // If creation fails, c never reaches created_, so Unwind does not try to free it.
        Guard(node.line, [&] { c = CreateComponent(cls, root_); });
        // Recorded at once, since the steps below can throw and Unwind frees only what is listed
        // here.
        created_.push_back(c);
        loaded_.push_back(c);
        c->IncludeState(csLoading);
        c->IncludeState(csReading);
        if (node.name != kUnnamed) Guard(node.line, [&] { c->SetName(node.name); });
        Guard(node.line, [&] { c->SetParentComponent(Parent()); });
        pending_ = &node;
        Guard(node.line, [&] { c->ReadState(*this); });
        // Cleared in case ReadState never called ReadData; otherwise a later call could take this
        // node.
        pending_ = nullptr;
        c->ExcludeState(csReading);
    }

    void Assign(TObject* target, const FormAssignment& a)
    {
        // Follows the dotted path one object at a time. "Font.Size" first looks up Font, steps
        // into the object it returns, then finds no further dot and sets Size there.
        TObject* obj = target;
        std::string_view path = a.path;
        while (true) {
            const std::size_t dot = path.find('.');
            const std::string name(path.substr(0, dot));
            const TPropInfo* prop = GetPropInfo(obj, name);
            if (dot == std::string_view::npos) {
                if (prop) {
                    Guard(a.line, [&] { SetValue(obj, *prop, a.value); });
                } else {
                    // Only the last part of a path may name a defined property; the parts before
                    // it must be object properties that GetPropInfo finds.
                    Defined(obj, name, a);
                }
                return;
            }
            if (!prop) Fail(a.line, "Property " + name + " does not exist in " + obj->ClassName());
            if (!prop->GetObject) Fail(a.line, "Property " + name + " of " + obj->ClassName() + " is not an object");
            TObject* next = prop->GetObject(*obj);
            if (!next) Fail(a.line, "Property " + name + " of " + obj->ClassName() + " is nil");
            obj = next;
            path = path.substr(dot + 1);
        }
    }

    void Defined(TObject* obj, const std::string& name, const FormAssignment& a)
    {
        // For an object that is not a TPersistent no hook is run, so the definer stays empty and
        // the name is reported as unknown.
        auto* persistent = As<TPersistent>(obj);
        Definer definer;
        definer.SetRoot(root_);
        if (persistent) persistent->DefineProperties(definer);
        const Definer::Defined* d = definer.Find(name);
        if (!d) Fail(a.line, "Property " + name + " does not exist in " + obj->ClassName());
        if (d->readBinary) {
            if (a.value.kind != FormValue::Binary) Fail(a.line, "Binary data expected for " + name);
            TMemoryStream data(a.value.bytes);
            Guard(a.line, [&] { d->readBinary(data); });
            return;
        }
        // The value goes through the component-stream encoding so the hook
        // reads it with the ordinary reader calls.
        TMemoryStream data;
        {
            TWriter w(&data);
            Encode(w, a.value);
        }
        data.SetPosition(0);
        TStream* saved = Stream();
        SetStream(&data);
        {
            // Restores the previous stream also when the callback throws; data is a local and must
            // not stay attached.
            quelvo::sys::ScopeGuard restore([this, saved] { SetStream(saved); });
            Guard(a.line, [&] { d->read(*this); });
        }
        // A callback that stops early has not taken the whole value. An integer 5 is stored as a
        // kind byte and one data byte, so the position must be 2 afterwards.
        if (data.Position() != data.Size()) Fail(a.line, "Property " + name + " was not read completely");
    }

    void Encode(TWriter& w, const FormValue& v)
    {
        switch (v.kind) {
        case FormValue::Integer: w.WriteInteger(v.integer); break;
        case FormValue::Float:
            if (v.date) w.WriteDate(v.number);
            else w.WriteFloat(v.number);
            break;
        case FormValue::String: w.WriteString(v.text); break;
        case FormValue::Ident: w.WriteIdent(v.text); break;
        case FormValue::Binary: w.WriteBinary(v.bytes); break;
        case FormValue::List:
            w.WriteListBegin();
            for (const auto& item : v.items) Encode(w, item);
            w.WriteListEnd();
            break;
        case FormValue::Set: {
            // Each name follows its length byte and a zero length ends the set, so [Left, Top]
            // becomes 4 Left 3 Top 0. The length byte holds at most 255, and a longer name is cut
            // to match it.
            w.WriteValue(vaSet);
            for (const auto& n : v.names) {
                const auto len = static_cast<std::uint8_t>(std::min<std::size_t>(n.size(), 255));
                w.Stream()->WriteBuffer(&len, 1);
                w.Stream()->WriteBuffer(n.data(), len);
            }
            const std::uint8_t zero = 0;
            w.Stream()->WriteBuffer(&zero, 1);
            break;
        }
        case FormValue::Collection: Fail(v.line, "A collection cannot be read by a defined property");
        }
    }

    [[noreturn]] void WrongValue(const TPropInfo& prop, const FormValue& v, const char* expected)
    {
        Fail(v.line, std::string(expected) + " expected for property " + prop.Name);
    }

    // Converts the parsed value to what the property's kind asks for. WrongValue and Fail throw,
    // so no case runs on into the next.
    void SetValue(TObject* obj, const TPropInfo& prop, const FormValue& v)
    {
        const int line = v.line;
        switch (prop.Kind) {
        case pkInteger:
        case pkInt64:
            if (v.kind == FormValue::Integer) return SetPropValue(obj, prop, Variant(static_cast<long long>(v.integer)));
            if (v.kind == FormValue::Ident && prop.Idents) {
                int value = 0;
                if (!IdentToInt(*prop.Idents, v.text, value)) Fail(line, "Unknown identifier " + v.text + " for property " + prop.Name);
                return SetPropValue(obj, prop, Variant(value));
            }
            WrongValue(prop, v, "An integer");
        case pkChar:
            // A string must be exactly one byte long; other characters can be given as a number
            // from 0 to 255.
            if (v.kind == FormValue::String && v.text.size() == 1) return SetPropValue(obj, prop, Variant(v.text));
            if (v.kind == FormValue::Integer && v.integer >= 0 && v.integer < 256)
                return SetPropValue(obj, prop, Variant(std::string(1, static_cast<char>(v.integer))));
            WrongValue(prop, v, "A character");
        case pkBoolean:
            if (v.kind == FormValue::Ident && (SameText(v.text, "True") || SameText(v.text, "False")))
                return SetPropValue(obj, prop, Variant(SameText(v.text, "True")));
            WrongValue(prop, v, "True or False");
        case pkEnumeration: {
            int value = 0;
            if (v.kind != FormValue::Ident) WrongValue(prop, v, "An identifier");
            if (!prop.EnumType || !prop.EnumType->TryValueOf(v.text, value))
                Fail(line, "Invalid value " + v.text + " for property " + prop.Name);
            return SetPropValue(obj, prop, Variant(value));
        }
        case pkSet: {
            if (v.kind != FormValue::Set) WrongValue(prop, v, "A set");
            std::uint64_t bits = 0;
            for (const auto& n : v.names) {
                int value = 0;
                // Each element becomes one bit of a 64-bit mask, hence the limit: ordinals 0 and 2
                // give binary 101, that is 5.
                if (!prop.EnumType || !prop.EnumType->TryValueOf(n, value) || value < 0 || value >= 64)
                    Fail(line, "Invalid set element " + n + " for property " + prop.Name);
                bits |= std::uint64_t{1} << value;
            }
            return SetPropValue(obj, prop, Variant(static_cast<long long>(bits)));
        }
        case pkFloat:
            if (v.kind == FormValue::Float) return SetPropValue(obj, prop, Variant(v.number));
            if (v.kind == FormValue::Integer) return SetPropValue(obj, prop, Variant(static_cast<double>(v.integer)));
            WrongValue(prop, v, "A number");
        case pkCurrency: {
            if (v.kind != FormValue::Float && v.kind != FormValue::Integer) WrongValue(prop, v, "A number");
            Currency c;
            // Converts from the source text, not the double, so a decimal such as 0.1 does not
            // pass through binary rounding. The fixed format settings keep the result independent
            // of the user's own.
            if (!TryStrToCurr(v.text, c, EnglishFormatSettings())) Fail(line, "Currency value out of range for " + prop.Name);
            return SetPropValue(obj, prop, Variant(c));
        }
        case pkString:
            if (v.kind == FormValue::String) return SetPropValue(obj, prop, Variant(v.text));
            WrongValue(prop, v, "A string");
        case pkVariant:
            switch (v.kind) {
            case FormValue::Integer:
                // Values that fit 32 bits become a 32-bit variant: 2147483647 does, while
                // 2147483648 becomes a 64-bit one.
                return SetPropValue(obj, prop, v.integer >= INT32_MIN && v.integer <= INT32_MAX
                                                   ? Variant(static_cast<std::int32_t>(v.integer))
                                                   : Variant(static_cast<long long>(v.integer)));
            case FormValue::Float: return SetPropValue(obj, prop, v.date ? Variant::FromDate(v.number) : Variant(v.number));
            case FormValue::String: return SetPropValue(obj, prop, Variant(v.text));
            case FormValue::Ident:
                if (SameText(v.text, "True") || SameText(v.text, "False"))
                    return SetPropValue(obj, prop, Variant(SameText(v.text, "True")));
                if (SameText(v.text, "Null")) return SetPropValue(obj, prop, Null());
                if (SameText(v.text, "Unassigned")) return SetPropValue(obj, prop, Variant());
                break;
            default: break;
            }
            WrongValue(prop, v, "A simple value");
        case pkComponent:
            if (v.kind != FormValue::Ident) WrongValue(prop, v, "A component name");
            if (!prop.SetObject) Fail(line, Format(messages::SReadOnlyProperty, prop.Name));
            if (SameText(v.text, "nil")) return prop.SetObject(*obj, nullptr);
            // A reference may name a component declared further down.
            fixups_.push_back({obj, &prop, v.text, line});
            return;
        case pkEvent: {
            if (v.kind != FormValue::Ident) WrongValue(prop, v, "A handler name");
            TEventBase* ev = prop.EventField(*obj);
            if (SameText(v.text, "nil")) return ev->Clear();
            // Handlers are looked up in the root's class, not in that of the object owning the
            // event.
            const TMethodInfo* m = root_->ClassType()->FindMethod(v.text);
            if (!m) Fail(line, "Handler " + v.text + " not found in " + root_->ClassName());
            if (m->Signature != prop.EventType || !m->Bind(*root_, *ev))
                Fail(line, "Handler " + v.text + " does not match event " + prop.Name);
            return;
        }
        case pkStrings: {
            if (v.kind != FormValue::List) WrongValue(prop, v, "A list of strings");
            auto* strings = As<TStrings>(prop.GetObject(*obj));
            if (!strings) Fail(line, "Property " + prop.Name + " is nil");
            // Checks the whole list before touching the property, so a wrong item leaves the old
            // strings in place.
            for (const auto& item : v.items)
                if (item.kind != FormValue::String) Fail(item.line, "A string expected in list " + prop.Name);
            {
                UpdateScope update(*strings);
                strings->Clear();
                for (const auto& item : v.items) strings->Add(item.text);
            }
            return;
        }
        case pkCollection: {
            if (v.kind != FormValue::Collection) WrongValue(prop, v, "A collection");
            auto* coll = As<TCollection>(prop.GetObject(*obj));
            if (!coll) Fail(line, "Property " + prop.Name + " is nil");
            {
                UpdateScope update(*coll);
                // The items in the form replace those already there; an empty <> therefore empties
                // the collection.
                coll->Clear();
                for (const auto& item : v.collection) {
                    TCollectionItem* it = nullptr;
                    Guard(item.line, [&] { it = coll->Add(); });
                    // Items are assigned like components, so paths with dots and nested
                    // collections work inside them.
                    for (const auto& a : item.assignments) Assign(it, a);
                }
            }
            return;
        }
        case pkObject:
            Fail(line, "Property " + prop.Name + " is an object: assign its properties with " + prop.Name + ".Name");
        }
    }

    void FixUp()
    {
        for (const auto& f : fixups_) {
            // The root's own name is tried first, so a reference can point at the root itself.
            TComponent* target = SameText(root_->Name(), f.name) ? root_ : root_->FindComponent(f.name);
            if (!target) Fail(f.line, "Component " + f.name + " not found");
            if (f.prop->ObjectClass && !target->InheritsFrom(f.prop->ObjectClass))
                Fail(f.line, "Component " + f.name + " is not a " + f.prop->ObjectClass->ClassName());
            Guard(f.line, [&] { f.prop->SetObject(*f.instance, target); });
        }
        fixups_.clear();
    }

    std::string file_;
    TComponent* root_;
    const FormObject* pending_ = nullptr;
    std::vector<TComponent*> created_;
    std::vector<TComponent*> loaded_;
    std::vector<Fixup> fixups_;
};

}  // namespace

void ReadFormResource(TComponent* root, std::string_view text, const std::string& fileName)
{
    if (!root) throw EReadError("No component to read the form into");
    // Parsed completely before the root is touched, so a syntax error leaves it as it was.
    const FormObject doc = ParseFormResource(text, fileName);
    FormLoader loader(root, fileName);
    loader.Load(doc);
}

// Creates the root from the class named in the text, loads it and returns it. On failure the
// loader first frees the components it made and then the guard frees the root; the guard also
// covers exceptions from Loaded, which the loader no longer unwinds.
TComponent* CreateFromFormResource(std::string_view text, const std::string& fileName, TComponent* owner)
{
    const FormObject doc = ParseFormResource(text, fileName);
    TClass cls = GetClass(doc.className);
    if (!cls) throw EFormResourceError(fileName, doc.line, Format(messages::SClassNotFound, doc.className));
    if (!cls->InheritsFrom(TComponent::StaticClass()) || cls->IsAbstract())
        throw EFormResourceError(fileName, doc.line, doc.className + " is not a component class");
    TComponent* root = CreateComponent(cls, owner);
    quelvo::sys::ScopeGuard freeOnFailure([root] { root->Free(); });
    {
        FormLoader loader(root, fileName);
        loader.Load(doc);
    }
    freeOnFailure.Dismiss();
    return root;
}

void ReadFormResourceByName(TComponent* root, const std::string& resourceName)
{
    const ResourceData* data = FindResource(resourceName, restype::Form);
    if (!data) throw EResNotFound(Format(messages::SResNotFound, resourceName));
    // The resource name stands in for the file name in error messages.
    ReadFormResource(root, data->Text(), resourceName);
}

}  // namespace hostlib
