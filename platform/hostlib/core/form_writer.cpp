// Writing a component tree as a form resource.

#include <charconv>
#include <cmath>

#include "platform/hostlib/core/collection.h"
#include "platform/hostlib/core/exceptions.h"
#include "platform/hostlib/core/filer.h"
#include "platform/hostlib/core/form_resource.h"
#include "platform/hostlib/core/format.h"
#include "platform/hostlib/core/lists.h"
#include "platform/hostlib/core/streams.h"
#include "platform/hostlib/core/text_escape.h"
#include "platform/system/scope_guard.h"

namespace hostlib {

namespace {

std::string Quote(std::string_view s)
{
    return "\"" + EscapeText(s) + "\"";
}

// Shortest text that reads back to the same double, always with a point
// or an exponent so it reads back as a float.
std::string FloatText(double v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, r.ptr);
    // 5 comes out as "5" and turns into "5.0", while 1e+20 already has its exponent. Infinity and
    // NaN would end up as unreadable words here, so callers test with isfinite first.
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

// Up to 32 bytes stay on one line. Longer data is broken into rows of 32 bytes indented below the
// property, with the closing brace on its own row: 40 bytes give rows of 32 and 8.
std::string Hex(const std::vector<std::uint8_t>& bytes, const std::string& indent)
{
    std::string out = "hex{";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i % 32 == 0 && bytes.size() > 32) out += "\n" + indent + "  ";
        out += IntToHex(bytes[i], 2);
    }
    if (bytes.size() > 32) out += "\n" + indent;
    return out + "}";
}

// A filer without a stream that merely records what DefineProperties offers. Nothing is written
// while the hook runs; WriteDefined calls the stored procedures afterwards. An entry without data
// or without a writer is dropped, and a kept one has exactly one of write and writeBinary set,
// which is how WriteDefined tells the two kinds apart.
class Collector : public TFiler {
public:
    Collector() : TFiler(nullptr) {}
    struct Defined {
        std::string name;
        WriterProc write;
        StreamProc writeBinary;
    };
    void DefineProperty(const std::string& name, ReaderProc, WriterProc write, bool hasData) override
    {
        if (hasData && write) defined.push_back({name, std::move(write), nullptr});
    }
    void DefineBinaryProperty(const std::string& name, StreamProc, StreamProc write, bool hasData) override
    {
        if (hasData && write) defined.push_back({name, nullptr, std::move(write)});
    }
    std::vector<Defined> defined;
};

class FormWriter {
public:
    // The root is borrowed, and it also decides which component references and event handlers can
    // be written by name. Output is appended to out_, so one writer serves one Write call.
    explicit FormWriter(TComponent* root) : root_(root) {}

    std::string Write()
    {
        WriteComponent(root_, "");
        return out_;
    }

private:
    // Guards the recursion of WriteProperties and, counted separately, of Decode. Nested
    // components do not add to it, because WriteComponent starts their properties at depth 0
    // again.
    static constexpr int kMaxDepth = 64;

    void WriteComponent(TComponent* c, const std::string& indent)
    {
        c->IncludeState(csWriting);
        out_ += indent + (c->Name().empty() ? std::string("_") : c->Name()) + " : " + c->ClassName() + " {\n";
        {
            // The flag is cleared on an exception too. It stays set while the children are
            // written, since the guard lives to the end of the block that holds them.
            quelvo::sys::ScopeGuard writing([c] { c->ExcludeState(csWriting); });
            WriteProperties(c, "", indent + "  ", 0);
            std::vector<TComponent*> children;
            c->GetChildren([&](TComponent* child) { children.push_back(child); }, root_);
            for (TComponent* child : children) WriteComponent(child, indent + "  ");
        }
        out_ += indent + "}\n";
    }

    void Line(const std::string& indent, const std::string& path, const std::string& value)
    {
        out_ += indent + path + " = " + value + ";\n";
    }

    // Sub-objects are flattened into the same block by extending the prefix: a property Sizing
    // inside Options becomes the path Options.Sizing. Collection items have braces of their own
    // and therefore restart with an empty prefix.
    void WriteProperties(TObject* obj, const std::string& prefix, const std::string& indent, int depth)
    {
        if (depth > kMaxDepth) throw EWriteError("Objects nested too deeply");
        for (const TPropInfo* p : GetPropList(obj)) {
            if (!IsStoredProp(obj, *p)) continue;
            const std::string path = prefix + p->Name;
            switch (p->Kind) {
            case pkObject: {
                TObject* sub = p->GetObject(*obj);
                if (sub) WriteProperties(sub, path + ".", indent, depth + 1);
                break;
            }
            case pkComponent: {
                auto* target = As<TComponent>(p->GetObject(*obj));
                if (!target) break;
                // A sub-component owned by this object has no block of its own, so its properties
                // go out under a dotted path. Any other target is a reference, written as a name
                // and needing a setter to be restored.
                if (target->ComponentStyle().Contains(csSubComponent) && target->Owner() == obj) {
                    WriteProperties(target, path + ".", indent, depth + 1);
                } else if (p->SetObject) {
                    // Just the root and its named components can be referred to; a target
                    // elsewhere is left out without an error.
                    if (target == root_) Line(indent, path, root_->Name());
                    else if (target->Owner() == root_ && !target->Name().empty()) Line(indent, path, target->Name());
                }
                break;
            }
            case pkEvent: {
                TEventBase* ev = p->EventField(*obj);
                const std::string name = HandlerName(*ev);
                if (!name.empty()) Line(indent, path, name);
                break;
            }
            case pkStrings: {
                auto* s = As<TStrings>(p->GetObject(*obj));
                if (!s || s->Count() == 0) break;
                std::string v = "(";
                for (int i = 0; i < s->Count(); ++i) v += (i ? ", " : "") + Quote(s->Get(i));
                Line(indent, path, v + ")");
                break;
            }
            case pkCollection: {
                auto* coll = As<TCollection>(p->GetObject(*obj));
                if (!coll || coll->Count() == 0) break;
                out_ += indent + path + " = <\n";
                for (int i = 0; i < coll->Count(); ++i) {
                    // Every item gets its braces even when all its properties are at their
                    // defaults, so the number of items survives the round trip.
                    out_ += indent + "  item {\n";
                    WriteProperties(coll->Items(i), "", indent + "    ", depth + 1);
                    out_ += indent + "  }\n";
                }
                out_ += indent + ">;\n";
                break;
            }
            default:
                // Both accessors are required, since a value that cannot be set could not be read
                // back. An empty result from ValueText means the value has no text form and is
                // skipped; an empty string value yields a pair of quotes, so it does not count as
                // empty here.
                if (!p->GetValue || !p->SetValue || IsDefaultPropValue(obj, *p)) break;
                if (std::string v = ValueText(*p, p->GetValue(*obj)); !v.empty()) Line(indent, path, v);
                break;
            }
        }
        if (auto* persistent = As<TPersistent>(obj)) WriteDefined(persistent, prefix, indent);
    }

    std::string ValueText(const TPropInfo& p, const Variant& v)
    {
        switch (p.Kind) {
        case pkInteger:
        case pkInt64: {
            std::string ident;
            if (p.Idents && IntToIdent(*p.Idents, v.AsInteger(), ident)) return ident;
            return IntToStr(v.AsInt64());
        }
        case pkBoolean: return v.AsBoolean() ? "True" : "False";
        case pkEnumeration: return p.EnumType ? p.EnumType->NameOf(v.AsInteger()) : IntToStr(v.AsInteger());
        case pkSet: return p.EnumType ? SetToString(*p.EnumType, static_cast<std::uint64_t>(v.AsInt64()), true) : "[]";
        case pkFloat: {
            const double d = v.AsDouble();
            return std::isfinite(d) ? FloatText(d) : std::string();
        }
        case pkCurrency: {
            // English settings fix the point whatever the user's locale, and 12 becomes 12.0 so
            // that it reads back as a float rather than an integer.
            std::string s = CurrToStr(v.AsCurrency(), EnglishFormatSettings());
            if (s.find('.') == std::string::npos && s.find('E') == std::string::npos) s += ".0";
            return s;
        }
        case pkChar: return Quote(std::string(1, static_cast<char>(v.AsInteger())));
        case pkString: return Quote(v.AsString());
        case pkVariant: return VariantText(v);
        default: return {};
        }
    }

    std::string VariantText(const Variant& v)
    {
        switch (v.VarType() & varTypeMask) {
        case varEmpty: return {};
        case varNull: return "Null";
        case varBoolean: return v.AsBoolean() ? "True" : "False";
        case varSingle:
        case varDouble:
        case varCurrency: {
            const double d = v.AsDouble();
            return std::isfinite(d) ? FloatText(d) : std::string();
        }
        case varDate: {
            // Read back as a date, not as a number.
            const double d = v.AsDate();
            return std::isfinite(d) ? FloatText(d) + "d" : std::string();
        }
        case varString:
        case varOleStr: return Quote(v.AsString());
        default: return v.IsArray() ? std::string() : IntToStr(v.AsInt64());
        }
    }

    std::string HandlerName(const TEventBase& ev)
    {
        // Handlers are stored as bare method names of the root, so an event bound to another
        // object cannot be expressed and is left out.
        if (!ev.Assigned() || ev.Target() != root_) return {};
        if (!ev.HandlerName().empty() && root_->ClassType()->FindMethod(ev.HandlerName())) return ev.HandlerName();
        // Bound in code: find the published handler it is bound to.
        for (TClass c = root_->ClassType(); c; c = c->ClassParent()) {
            for (const auto& m : c->OwnMethods()) {
                // Each published method is bound to an empty event of the same type and compared
                // with the real one. The walk starts at the root's own class, so a match there
                // wins over one in an ancestor.
                auto probe = ev.NewEmpty();
                if (m->Bind(*root_, *probe) && probe->SameHandler(ev)) return m->Name;
            }
        }
        return {};
    }

    void WriteDefined(TPersistent* obj, const std::string& prefix, const std::string& indent)
    {
        Collector collector;
        collector.SetRoot(root_);
        obj->DefineProperties(collector);
        for (const auto& d : collector.defined) {
            TMemoryStream data;
            if (d.writeBinary) {
                d.writeBinary(data);
                Line(indent, prefix + d.name, Hex(data.Bytes(), indent));
                continue;
            }
            {
                // The inner block ends the writer before the stream is rewound, so whatever it
                // puts out on destruction is there for the reader.
                TWriter w(&data);
                d.write(w);
            }
            data.SetPosition(0);
            TReader r(&data);
            std::string text = Decode(r, indent, 0);
            // The text grammar has room for one value after the equals sign. The test needs a
            // reader that does not read ahead, as do the direct stream reads for sets in Decode.
            if (data.Position() != data.Size()) throw EWriteError("Defined property " + d.name + " wrote more than one value");
            Line(indent, prefix + d.name, text);
        }
    }

    std::string Decode(TReader& r, const std::string& indent, int depth)
    {
        if (depth > kMaxDepth) throw EWriteError("Values nested too deeply");
        switch (r.NextValue()) {
        case vaInt8:
        case vaInt16:
        case vaInt32:
        case vaInt64: return IntToStr(r.ReadInt64());
        case vaExtended:
        case vaSingle: {
            const double d = r.NextValue() == vaSingle ? r.ReadSingle() : r.ReadFloat();
            // Non-finite numbers turn into 0.0 here, unlike in ValueText, where they make the
            // property disappear.
            return FloatText(std::isfinite(d) ? d : 0);
        }
        case vaDate: {
            const double d = r.ReadDate();
            return FloatText(std::isfinite(d) ? d : 0) + "d";
        }
        case vaCurrency: {
            std::string s = CurrToStr(r.ReadCurrency(), EnglishFormatSettings());
            return s.find('.') == std::string::npos ? s + ".0" : s;
        }
        case vaString:
        case vaLString:
        case vaWString:
        case vaUTF8String: return Quote(r.ReadString());
        case vaIdent:
        case vaFalse:
        case vaTrue:
        case vaNil:
        case vaNull: return r.ReadIdent();
        case vaBinary: return Hex(r.ReadBinary(), indent);
        case vaList: {
            r.ReadListBegin();
            std::string s = "(";
            bool first = true;
            while (!r.EndOfList()) {
                s += (first ? "" : ", ") + Decode(r, indent, depth + 1);
                first = false;
            }
            r.ReadListEnd();
            return s + ")";
        }
        case vaSet: {
            // NextValue just peeks, so the type byte has to be consumed here. What follows is a
            // run of length-prefixed names ended by a zero length: 6 akLeft 5 akTop 0 becomes
            // [akLeft, akTop].
            r.ReadValue();
            std::string s = "[";
            bool first = true;
            while (true) {
                std::uint8_t n = 0;
                r.Stream()->ReadBuffer(&n, 1);
                if (n == 0) break;
                std::string name(n, '\0');
                r.Stream()->ReadBuffer(name.data(), n);
                s += (first ? "" : ", ") + name;
                first = false;
            }
            return s + "]";
        }
        default: throw EWriteError("Unsupported value in a defined property");
        }
    }

    TComponent* root_;
    std::string out_;
};

}  // namespace

std::string WriteFormResource(TComponent* root)
{
    if (!root) throw EWriteError("No component to write");
    FormWriter w(root);
    return w.Write();
}

}  // namespace hostlib
