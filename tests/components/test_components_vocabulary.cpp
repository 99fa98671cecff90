// The published vocabulary of the library's classes: every name a form
// resource may set is published, and a form resource setting them reads
// back and writes out the same.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "components/editors/cxButtonEdit.h"
#include "components/editors/cxComboBox.h"
#include "components/editors/cxMaskEdit.h"
#include "components/editors/cxPopupEdit.h"
#include "components/editors/cxTextEdit.h"
#include "platform/hostlib/core/form_resource.h"
#include "platform/hostlib/visual/menus.h"
#include "platform/system/scope_guard.h"
#include "tests/components/editors/editor_form_fixture.h"

namespace {

using namespace hostlib;

struct Vocabulary {
    TClass (*cls)();
    std::vector<std::string> published;
};

// What every stand-alone text editor publishes, Properties aside.
const std::vector<std::string> kTextEditVocabulary = {
    "Anchors", "AutoSize", "BeepOnEnter", "Constraints", "DragMode", "Enabled", "ParentColor", "ParentFont",
    "ParentShowHint", "PopupMenu", "Properties", "ShowHint", "Style", "StyleDisabled", "StyleFocused", "StyleHot",
    "TabOrder", "TabStop", "Text", "Visible", "DragCursor", "DragKind", "OnClick",
    "OnContextPopup", "OnDblClick", "OnDragDrop", "OnDragOver", "OnEditing", "OnEndDrag", "OnEnter", "OnExit",
    "OnKeyDown", "OnKeyPress", "OnKeyUp", "OnMouseDown", "OnMouseEnter", "OnMouseLeave", "OnMouseMove", "OnMouseUp",
    "OnStartDrag",
    // Introduced by the edit base.
    "PropertiesEvents", "RepositoryItem", "OnFocusChanged"};

const std::vector<Vocabulary>& Table()
{
    static const std::vector<Vocabulary> table = {
        {&TcxTextEdit::StaticClass, kTextEditVocabulary},
        {&TcxMaskEdit::StaticClass, kTextEditVocabulary},
        {&TcxButtonEdit::StaticClass, kTextEditVocabulary},
        {&TcxComboBox::StaticClass, kTextEditVocabulary},
        {&TcxPopupEdit::StaticClass, kTextEditVocabulary},
    };
    return table;
}

std::vector<std::string> Missing(TClass cls, const std::vector<std::string>& names)
{
    std::vector<std::string> missing;
    for (const std::string& name : names)
        if (!cls->FindProperty(name))
            missing.push_back(name);
    return missing;
}

std::string Joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

TEST(ComponentVocabularyTest, EveryClassPublishesItsList)
{
    for (const Vocabulary& row : Table()) {
        const TClass cls = row.cls();
        EXPECT_EQ(Joined(Missing(cls, row.published)), "") << cls->ClassName();
    }
}

// Input-method settings and docking events: the platform's controls have
// neither yet, so the editors cannot publish them.
TEST(ComponentVocabularyTest, DISABLED_TextEditorsPublishInputMethodAndDocking)
{
    const std::vector<std::string> waiting = {"ImeMode", "ImeName", "OnEndDock", "OnStartDock"};
    for (const Vocabulary& row : Table())
        EXPECT_EQ(Joined(Missing(row.cls(), waiting)), "") << row.cls()->ClassName();
}

// The form the round trip writes, with handlers for the events to bind.
class TVocabularyForm : public TForm {
public:
    static TClass StaticClass()
    {
        return DefineClass<TVocabularyForm, TForm>("TVocabularyForm", [](ClassBuilder<TVocabularyForm>& b) {
            b.Method("Notify", &TVocabularyForm::Notify);
            b.Method("Editing", &TVocabularyForm::Editing);
        });
    }
    TClass ClassType() const override { return StaticClass(); }
    void Notify(TObject*) {}
    void Editing(TObject*, bool&) {}
};

bool BindEvent(TVocabularyForm* form, TObject* object, const TPropInfo& prop)
{
    for (const auto& method : TVocabularyForm::StaticClass()->OwnMethods())
        if (method->Signature == prop.EventType)
            return method->Bind(*form, *prop.EventField(*object));
    return false;
}

bool NameComponent(TComponent* root, TObject* object, const TPropInfo& prop)
{
    for (int i = 0; i < root->ComponentCount(); ++i) {
        TComponent* candidate = root->Components(i);
        if (candidate != object && candidate->InheritsFrom(prop.ObjectClass)) {
            prop.SetObject(*object, candidate);
            return true;
        }
    }
    return false;
}

// A value other than the one the property holds, by kind; false for kinds
// the generic round trip leaves to the class's own tests.
bool ChangeValue(TVocabularyForm* form, TObject* object, const TPropInfo& prop)
{
    if (prop.Kind == pkEvent)
        return BindEvent(form, object, prop);
    if (prop.ReadOnly)
        return false;
    if (prop.Kind == pkComponent)
        return NameComponent(form, object, prop);
    if (prop.Kind == pkObject || prop.Kind == pkStrings || prop.Kind == pkCollection)
        return false;
    const Variant value = GetPropValue(object, prop);
    switch (prop.Kind) {
    case pkBoolean: SetPropValue(object, prop, Variant(!value.AsBoolean())); return true;
    case pkInteger: SetPropValue(object, prop, Variant(static_cast<std::int32_t>(value.AsInteger() + 3))); return true;
    case pkString: SetPropValue(object, prop, Variant(std::string("Vocabulary"))); return true;
    case pkEnumeration: {
        const int next = value.AsInteger() + 1;
        SetPropValue(object, prop, Variant(static_cast<std::int32_t>(next > prop.EnumType->MaxValue() ? prop.EnumType->MinValue : next)));
        return true;
    }
    default: return false;
    }
}

class ComponentVocabularyFormTest : public editortest::EditorFormTest {};

TEST_F(ComponentVocabularyFormTest, AFormResourceSettingEachPropertyReadsBackTheSame)
{
    for (const Vocabulary& row : Table()) {
        const TClass cls = row.cls();
        SCOPED_TRACE(cls->ClassName());
        RegisterClasses({TVocabularyForm::StaticClass(), TPopupMenu::StaticClass(), cls});
        auto* source = CreateObject<TVocabularyForm>(static_cast<TComponent*>(nullptr));
        quelvo::sys::ScopeGuard freeSource([source] { source->Free(); });
        source->SetName("Vocabulary");
        CreateObject<TPopupMenu>(static_cast<TComponent*>(source))->SetName("Menu");
        auto* control = CreateInstance<TControl>(cls, static_cast<TComponent*>(source));
        control->SetName("Edit");
        control->SetParent(source);
        for (const std::string& name : row.published) {
            const TPropInfo* prop = cls->FindProperty(name);
            if (!prop || name == "Text" || name == "Enabled" || name == "Visible")
                continue;
            try {
                if (prop->Kind == pkObject && name.starts_with("Style"))
                    SetPropValue(GetObjectProp(control, name), "Color", Variant(static_cast<std::int32_t>(0x123456)));
                else
                    ChangeValue(source, control, *prop);
            } catch (const std::exception& e) {
                ADD_FAILURE() << name << ": " << e.what();
            }
        }
        const std::string written = WriteFormResource(source);
        for (const char* name : {"Style", "StyleDisabled", "StyleFocused", "StyleHot"}) {
            if (cls->FindProperty(name)) {
                EXPECT_NE(written.find(std::string(name) + ".Color"), std::string::npos) << name << "\n" << written;
            }
        }

        auto* read = CreateObject<TVocabularyForm>(static_cast<TComponent*>(nullptr));
        quelvo::sys::ScopeGuard freeRead([read] { read->Free(); });
        ReadFormResource(read, written, "vocabulary.form");
        EXPECT_EQ(WriteFormResource(read), written);
    }
}

}  // namespace
