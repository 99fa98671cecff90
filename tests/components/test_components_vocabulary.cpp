// The published vocabulary of the library's classes: every name a form
// resource may set is published, and a form resource setting any one of
// them writes it, reads it back and keeps it.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <typeindex>
#include <vector>

#include "components/data/cxDBData.h"
#include "components/data/cxDataSummary.h"
#include "components/data/cxFilter.h"
#include "components/editor-catalogue/cxBlobEdit.h"
#include "components/editor-catalogue/cxButtons.h"
#include "components/editor-catalogue/cxCalc.h"
#include "components/editor-catalogue/cxCalendar.h"
#include "components/editor-catalogue/cxCheckBox.h"
#include "components/editor-catalogue/cxCurrencyEdit.h"
#include "components/editor-catalogue/cxDBEdit.h"
#include "components/editor-catalogue/cxDBLookupComboBox.h"
#include "components/editor-catalogue/cxDBLookupGrid.h"
#include "components/editor-catalogue/cxDateEdit.h"
#include "components/editor-catalogue/cxGroupBox.h"
#include "components/editor-catalogue/cxHyperLinkEdit.h"
#include "components/editor-catalogue/cxImage.h"
#include "components/editor-catalogue/cxImageComboBox.h"
#include "components/editor-catalogue/cxListBox.h"
#include "components/editor-catalogue/cxLookupGrid.h"
#include "components/editor-catalogue/cxMRUEdit.h"
#include "components/editor-catalogue/cxMemo.h"
#include "components/editor-catalogue/cxNavigator.h"
#include "components/editor-catalogue/cxProgressBar.h"
#include "components/editor-catalogue/cxRadioGroup.h"
#include "components/editor-catalogue/cxSpinEdit.h"
#include "components/editor-catalogue/cxTimeEdit.h"
#include "components/editors/cxButtonEdit.h"
#include "components/editors/cxComboBox.h"
#include "components/editors/cxEditRepositoryItems.h"
#include "components/editors/cxEditStyles.h"
#include "components/editors/cxMaskEdit.h"
#include "components/editors/cxPopupEdit.h"
#include "components/editors/cxTextEdit.h"
#include "components/foundation/cxClasses.h"
#include "components/foundation/cxContainerStyles.h"
#include "components/foundation/cxLookAndFeels.h"
#include "components/foundation/cxScrollBar.h"
#include "components/foundation/cxStyles.h"
#include "components/treelist/cxTL.h"
#include "platform/hostlib/core/form_resource.h"
#include "platform/hostlib/data/datalink.h"
#include "platform/hostlib/visual/actnlist.h"
#include "platform/hostlib/visual/imagelist.h"
#include "platform/hostlib/visual/menus.h"
#include "platform/hostlib/visual/pictures.h"
#include "platform/system/scope_guard.h"
#include "tests/components/editors/editor_form_fixture.h"

namespace {

using namespace hostlib;

// One row: a class and every name it publishes, blank separated.
struct Vocabulary {
    TClass (*cls)();
    const char* published;
};

const std::vector<Vocabulary>& Table()
{
    static const std::vector<Vocabulary> table = {
#include "tests/components/test_components_vocabulary_names.inc"
    };
    return table;
}

std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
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
        std::vector<std::string> missing;
        for (const std::string& name : Words(row.published))
            if (!cls->FindProperty(name))
                missing.push_back(name);
        EXPECT_EQ(Joined(missing), "") << cls->ClassName();
    }
}

// A colour a form resource names (clRed, clWindow) reads as a colour
// wherever the library publishes one.
bool IsColourProperty(TClass cls, const TPropInfo& prop)
{
    if (prop.Kind != pkInteger)
        return false;
    return prop.Name.ends_with("Color") || cls->InheritsFrom(TcxButtonColors::StaticClass());
}

TEST(ComponentVocabularyTest, ColourPropertiesTakeColourNames)
{
    int colours = 0;
    for (const Vocabulary& row : Table())
        for (const std::string& name : Words(row.published)) {
            const TPropInfo* prop = row.cls()->FindProperty(name);
            if (!prop || !IsColourProperty(row.cls(), *prop))
                continue;
            ++colours;
            EXPECT_EQ(prop->Idents, &ColorIdents()) << row.cls()->ClassName() << "." << name;
        }
    EXPECT_GT(colours, 30);
}

// ---- the round trip ---------------------------------------------------------------

// The form the round trip writes. It publishes one handler for every event
// type of the table, so that any event can be bound from the text.
class TVocabularyForm : public TForm {
public:
    static TClass StaticClass()
    {
        return DefineClass<TVocabularyForm, TForm>("TVocabularyForm", [](ClassBuilder<TVocabularyForm>& b) {
            for (const auto& [type, name] : HandlerNames())
                b.Method(name, type, [](TObject& form, TEventBase& event) {
                    event.BindIgnoring(&form);
                    return true;
                });
        });
    }
    TClass ClassType() const override { return StaticClass(); }

    static const std::map<std::type_index, std::string>& HandlerNames()
    {
        static const std::map<std::type_index, std::string> names = [] {
            std::map<std::type_index, std::string> found;
            for (const Vocabulary& row : Table())
                for (const std::string& name : Words(row.published))
                    if (const TPropInfo* prop = row.cls()->FindProperty(name); prop && prop->Kind == pkEvent)
                        found.emplace(prop->EventType, "Handler" + std::to_string(found.size()));
            return found;
        }();
        return names;
    }
};

// How the round trip reaches an object that is no component of its own:
// from a component of the host class (a host of the row's own class when
// none is given), optionally through code for what no published path
// reaches, then down the published object properties of path ("Items[0]"
// adds the first item when the collection is empty).
struct Reach {
    TClass (*cls)();
    TClass (*host)();
    const char* path = "";
    TObject* (*code)(TComponent* host) = nullptr;
    // False for what no form resource holds: the value is checked in place.
    bool written = true;
};

template <class T>
T* HostAs(TComponent* host)
{
    return static_cast<T*>(host);
}

TcxCustomDataController* GridData(TComponent* host) { return HostAs<TcxCustomLookupGrid>(host)->DataController(); }
TcxDBDataController* DBGridData(TComponent* host) { return HostAs<TcxLookupDBGrid>(host)->DBDataController(); }
// A group item: a footer item has no position of its own.
TObject* SummaryItem(TcxCustomDataController* data)
{
    TcxDataGroupSummaryItems& items = data->Summary().DefaultGroupSummaryItems();
    return items.Count() ? items.Items(0) : items.Add();
}
TcxTreeListColumn* FirstColumn(TComponent* host) { return HostAs<TcxTreeList>(host)->GetColumn(0); }

const std::vector<Reach>& Reaches()
{
    static const std::vector<Reach> reaches = {
        {&TcxComponent::StaticClass, &TcxTreeListStyleSheet::StaticClass},
        {&TcxCustomStyleSheet::StaticClass, &TcxTreeListStyleSheet::StaticClass},
        {&TcxContainerStyle::StaticClass, &TcxListBox::StaticClass, "Style"},
        {&TcxContainerStyleEx::StaticClass, &TcxListBox::StaticClass, "StyleHot"},
        {&TcxLookAndFeel::StaticClass, &TcxButton::StaticClass, "LookAndFeel"},
        {&TcxFilterCriteria::StaticClass, &TcxLookupGrid::StaticClass, "",
         [](TComponent* h) -> TObject* { return &GridData(h)->Filter(); },
         false},
        {&TcxDataFilterCriteria::StaticClass, &TcxLookupGrid::StaticClass, "",
         [](TComponent* h) -> TObject* { return &GridData(h)->Filter(); },
         false},
        {&TcxDBDataFilterCriteria::StaticClass, &TcxLookupDBGrid::StaticClass, "",
         [](TComponent* h) -> TObject* { return &DBGridData(h)->Filter(); },
         false},
        {&TcxDBDataModeController::StaticClass, &TcxLookupDBGrid::StaticClass, "",
         [](TComponent* h) -> TObject* { return &DBGridData(h)->DataModeController(); },
         false},
        {&TcxDataSummaryItem::StaticClass, &TcxLookupGrid::StaticClass, "",
         [](TComponent* h) { return SummaryItem(GridData(h)); },
         false},
        {&TcxDBDataSummaryItem::StaticClass, &TcxLookupDBGrid::StaticClass, "",
         [](TComponent* h) { return SummaryItem(DBGridData(h)); },
         false},
        {&TcxDataSummaryItems::StaticClass, &TcxLookupGrid::StaticClass, "",
         [](TComponent* h) -> TObject* { return &GridData(h)->Summary().FooterSummaryItems(); },
         false},
        {&TcxDataGroupSummaryItems::StaticClass, &TcxLookupGrid::StaticClass, "",
         [](TComponent* h) -> TObject* { return &GridData(h)->Summary().DefaultGroupSummaryItems(); },
         false},
        {&TcxDataSummaryGroup::StaticClass, &TcxLookupGrid::StaticClass, "",
         [](TComponent* h) -> TObject* {
             TcxDataSummaryGroups& groups = GridData(h)->Summary().SummaryGroups();
             return groups.Count() ? groups.Items(0) : groups.Add();
         },
         false},
        {&TcxDataSummary::StaticClass, &TcxLookupGrid::StaticClass, "",
         [](TComponent* h) -> TObject* { return &GridData(h)->Summary(); },
         false},
        {&TFilterWrapper::StaticClass, &TcxLookupGrid::StaticClass, "",
         [](TComponent* h) -> TObject* {
             // The wrapper streams a criteria its caller gives it.
             auto* wrapper = CreateObject<TFilterWrapper>(h);
             wrapper->SetFilter(&GridData(h)->Filter());
             return wrapper;
         },
         false},
        {&TcxAlignment::StaticClass, &TcxTreeList::StaticClass, "",
         [](TComponent*) -> TObject* {
             // Nothing publishes one; a stand-alone one stands for them all.
             static const ObjectPtr<TcxAlignment> alignment(CreateObject<TcxAlignment>(static_cast<TPersistent*>(nullptr)));
             return alignment.get();
         },
         false},
        {&TcxEditButton::StaticClass, &TcxButtonEdit::StaticClass, "Properties.Buttons[0]"},
        {&TcxCustomEditPropertiesValues::StaticClass, &TcxCheckBox::StaticClass, "Properties.AssignedValues"},
        {&TcxEditStyle::StaticClass, &TcxTextEdit::StaticClass, "Style"},
        {&TcxEditStyleEx::StaticClass, &TcxTextEdit::StaticClass, "StyleHot"},
        {&TcxGroupBoxStyleEx::StaticClass, &TcxGroupBox::StaticClass, "StyleHot"},
        {&TcxTextEditPropertiesValues::StaticClass, &TcxTextEdit::StaticClass, "Properties.AssignedValues"},
        {&TcxDateEditPropertiesValues::StaticClass, &TcxDateEdit::StaticClass, "Properties.AssignedValues"},
        {&TcxTextEditProperties::StaticClass, &TcxTextEdit::StaticClass, "Properties"},
        {&TcxButtonEditProperties::StaticClass, &TcxButtonEdit::StaticClass, "Properties"},
        {&TcxComboBoxProperties::StaticClass, &TcxComboBox::StaticClass, "Properties"},
        {&TcxPopupEditProperties::StaticClass, &TcxPopupEdit::StaticClass, "Properties"},
        {&TcxMaskEditProperties::StaticClass, &TcxMaskEdit::StaticClass, "Properties"},
        {&TcxProgressBarProperties::StaticClass, &TcxProgressBar::StaticClass, "Properties"},
        {&TcxCheckBoxProperties::StaticClass, &TcxCheckBox::StaticClass, "Properties"},
        {&TcxDateEditProperties::StaticClass, &TcxDateEdit::StaticClass, "Properties"},
        {&TcxCalcEditProperties::StaticClass, &TcxCalcEdit::StaticClass, "Properties"},
        {&TcxTimeEditProperties::StaticClass, &TcxTimeEdit::StaticClass, "Properties"},
        {&TcxCurrencyEditProperties::StaticClass, &TcxCurrencyEdit::StaticClass, "Properties"},
        {&TcxHyperLinkEditProperties::StaticClass, &TcxHyperLinkEdit::StaticClass, "Properties"},
        {&TcxMRUEditProperties::StaticClass, &TcxMRUEdit::StaticClass, "Properties"},
        {&TcxSpinEditProperties::StaticClass, &TcxSpinEdit::StaticClass, "Properties"},
        {&TcxMemoProperties::StaticClass, &TcxMemo::StaticClass, "Properties"},
        {&TcxRadioGroupProperties::StaticClass, &TcxRadioGroup::StaticClass, "Properties"},
        {&TcxImageProperties::StaticClass, &TcxImage::StaticClass, "Properties"},
        {&TcxBlobEditProperties::StaticClass, &TcxBlobEdit::StaticClass, "Properties"},
        {&TcxImageComboBoxProperties::StaticClass, &TcxImageComboBox::StaticClass, "Properties"},
        {&TcxLookupComboBoxProperties::StaticClass, &TcxLookupComboBox::StaticClass, "Properties"},
        {&TcxNavigatorButton::StaticClass, &TcxNavigator::StaticClass, "Buttons.First"},
        {&TcxNavigatorControlButtons::StaticClass, &TcxNavigator::StaticClass, "Buttons"},
        {&TcxButtonColors::StaticClass, &TcxButton::StaticClass, "Colors"},
        {&TcxRadioGroupItem::StaticClass, &TcxRadioGroup::StaticClass, "Properties.Items[0]"},
        {&TcxImageComboBoxItem::StaticClass, &TcxImageComboBox::StaticClass, "Properties.Items[0]"},
        {&TcxLookupGridColumn::StaticClass, &TcxLookupGrid::StaticClass, "Columns[0]"},
        {&TcxLookupGridOptions::StaticClass, &TcxLookupGrid::StaticClass, "Options"},
        {&TcxLookupGridDataController::StaticClass, &TcxLookupGrid::StaticClass, "DataController"},
        {&TcxLookupDBGridColumn::StaticClass, &TcxLookupDBGrid::StaticClass, "Columns[0]"},
        {&TcxLookupGridDBDataController::StaticClass, &TcxLookupDBGrid::StaticClass, "",
         [](TComponent* h) -> TObject* { return DBGridData(h); },
         false},
        {&TcxDBEditDataBinding::StaticClass, &TcxDBCheckBox::StaticClass, "DataBinding"},
        {&TcxDBTextEditDataBinding::StaticClass, &TcxDBTextEdit::StaticClass, "DataBinding"},
        {&TcxDBDataBinding::StaticClass, &TcxDBListBox::StaticClass, "DataBinding"},
        {&TcxEditingControl::StaticClass, &TcxTreeList::StaticClass},
        {&TcxControlOptionsView::StaticClass, &TcxTreeList::StaticClass, "OptionsView"},
        {&TcxControlOptionsData::StaticClass, &TcxTreeList::StaticClass, "OptionsData"},
        {&TcxControlOptionsBehavior::StaticClass, &TcxTreeList::StaticClass, "OptionsBehavior"},
        {&TcxTreeListOptionsView::StaticClass, &TcxTreeList::StaticClass, "OptionsView"},
        {&TcxTreeListOptionsData::StaticClass, &TcxTreeList::StaticClass, "OptionsData"},
        {&TcxTreeListOptionsBehavior::StaticClass, &TcxTreeList::StaticClass, "OptionsBehavior"},
        {&TcxTreeListOptionsCustomizing::StaticClass, &TcxTreeList::StaticClass, "OptionsCustomizing"},
        {&TcxTreeListOptionsSelection::StaticClass, &TcxTreeList::StaticClass, "OptionsSelection"},
        {&TcxTreeListPreview::StaticClass, &TcxTreeList::StaticClass, "Preview"},
        {&TcxCustomControlStyles::StaticClass, &TcxTreeList::StaticClass, "Styles"},
        {&TcxTreeListStyles::StaticClass, &TcxTreeList::StaticClass, "Styles"},
        {&TcxTreeListBand::StaticClass, &TcxTreeList::StaticClass, "Bands[0]"},
        {&TcxTreeListBandOptions::StaticClass, &TcxTreeList::StaticClass, "Bands[0].Options"},
        {&TcxTreeListBandStyles::StaticClass, &TcxTreeList::StaticClass, "Bands[0].Styles"},
        {&TcxTreeListColumn::StaticClass, &TcxTreeList::StaticClass, "", [](TComponent* h) -> TObject* { return FirstColumn(h); }},
        {&TcxItemDataBinding::StaticClass, &TcxTreeList::StaticClass, "DataBinding",
         [](TComponent* h) -> TObject* { return FirstColumn(h); }},
        {&TcxTreeListCaption::StaticClass, &TcxTreeList::StaticClass, "Caption",
         [](TComponent* h) -> TObject* { return FirstColumn(h); }},
        {&TcxTreeListColumnPosition::StaticClass, &TcxTreeList::StaticClass, "Position",
         [](TComponent* h) -> TObject* { return FirstColumn(h); }},
        {&TcxTreeListColumnOptions::StaticClass, &TcxTreeList::StaticClass, "Options",
         [](TComponent* h) -> TObject* { return FirstColumn(h); }},
        {&TcxTreeListColumnSummaryFooter::StaticClass, &TcxTreeList::StaticClass, "SummaryFooter",
         [](TComponent* h) -> TObject* { return FirstColumn(h); }},
        {&TcxTreeListColumnStyles::StaticClass, &TcxTreeList::StaticClass, "Styles",
         [](TComponent* h) -> TObject* { return FirstColumn(h); }},
        {&TcxEditContainerStyles::StaticClass, &TcxTreeList::StaticClass, "Styles",
         [](TComponent* h) -> TObject* { return FirstColumn(h); }},
    };
    return reaches;
}

const Reach* FindReach(TClass cls)
{
    for (const Reach& reach : Reaches())
        if (reach.cls() == cls)
            return &reach;
    return nullptr;
}

// Every row that is no component of its own says how it is reached.
TEST(ComponentVocabularyTest, EveryPersistentIsReached)
{
    for (const Vocabulary& row : Table()) {
        const TClass cls = row.cls();
        if (!cls->InheritsFrom(TComponent::StaticClass())) {
            EXPECT_NE(FindReach(cls), nullptr) << cls->ClassName();
        }
    }
}

// Walks path from object; a collection step "[0]" adds the item it lacks.
TObject* Walk(TObject* object, const std::string& path)
{
    std::istringstream steps(path);
    for (std::string step; object && std::getline(steps, step, '.');) {
        const std::size_t bracket = step.find('[');
        object = GetObjectProp(object, step.substr(0, bracket));
        if (bracket == std::string::npos || !object)
            continue;
        auto* collection = As<TCollection>(object);
        if (!collection)
            return nullptr;
        object = collection->Count() ? collection->Items(0) : collection->Add();
    }
    return object;
}

// A component of the form; styles and style sheets live in the form's
// style repository, as a form resource keeps them.
TComponent* NewComponent(TForm* form, TClass cls, const char* name)
{
    TComponent* component = nullptr;
    auto* repository = As<TcxStyleRepository>(form->FindComponent("Repository"));
    if (repository && cls->InheritsFrom(TcxCustomStyle::StaticClass()))
        component = repository->CreateItemEx(cls, form);
    else if (repository && cls->InheritsFrom(TcxCustomStyleSheet::StaticClass()))
        component = repository->CreateStyleSheetEx(cls, form);
    else
        component = CreateInstance<TComponent>(cls, static_cast<TComponent*>(form));
    component->SetName(name);
    if (auto* control = As<TControl>(component))
        control->SetParent(form);
    return component;
}

// Some hosts need parts the rows reach, move between or name: the tree
// list bands and columns (a second of each for its parts, which the list's
// own default layout has not), a radio group items, a lookup combo box list
// columns, a navigator a data control.
void Prepare(TComponent* host, TClass cls)
{
    if (auto* list = As<TcxTreeList>(host)) {
        // The list keeps its visible band order up to date once it has a window.
        list->HandleNeeded();
        const int parts = cls == TcxTreeList::StaticClass() ? 1 : 2;
        // A column's position moves it among the columns of its own band.
        const bool oneBand = cls == TcxTreeListColumnPosition::StaticClass();
        for (int i = 0; i < parts; ++i) {
            TcxTreeListBand* band = list->Bands()->Add();
            TcxTreeListColumn* column = list->CreateColumn(oneBand ? list->Bands()->Items(0) : band);
            column->SetName(i ? "Column2" : "Column");
            column->SetPropertiesClassName("TcxTextEditProperties");
        }
    }
    if (auto* group = As<TcxRadioGroup>(host))
        for (int i = 0; i < 2; ++i)
            group->Properties()->Items()->Add();
    if (auto* combo = As<TcxCustomLookupComboBox>(host))
        for (int i = 0; i < 2; ++i)
            As<TCollection>(GetObjectProp(combo->Properties(), "ListColumns"))->Add();
    if (As<TcxNavigator>(host))
        NewComponent(As<TForm>(host->Owner()), TcxTreeList::StaticClass(), "List");
}

TObject* RowObject(TClass cls, TComponent* host)
{
    const Reach* reach = FindReach(cls);
    if (!reach)
        return host;
    TObject* base = reach->code ? reach->code(host) : host;
    return Walk(base, reach->path);
}

TClass HostClass(TClass cls)
{
    const Reach* reach = FindReach(cls);
    return reach ? reach->host() : cls;
}

// The components a form offers to component references, by the class the
// reference takes.
void AddReferences(TForm* form)
{
    const std::vector<std::pair<TClass, const char*>> references = {
        {TcxStyleRepository::StaticClass(), "Repository"},
        {TPopupMenu::StaticClass(), "Menu"},
        {TImageList::StaticClass(), "Images"},
        {TDataSource::StaticClass(), "Source"},
        {TAction::StaticClass(), "Action"},
        {TcxEditStyleController::StaticClass(), "Controller"},
        {TcxTreeListStyleSheet::StaticClass(), "Sheet"},
        {TcxStyle::StaticClass(), "Style"},
        {TcxEditRepositoryTextItem::StaticClass(), "TextItem"},
        {TcxTextEdit::StaticClass(), "Other"},
    };
    for (const auto& [cls, name] : references)
        NewComponent(form, cls, name);
}

// A repository item of the editor's own kind, so that the editor keeps
// properties of the class it expects; any item for other users.
TComponent* RepositoryItemFor(TForm* form, TObject* object)
{
    auto* edit = As<TcxCustomEdit>(object);
    if (!edit)
        return form->FindComponent("TextItem");
    for (const Vocabulary& row : Table()) {
        if (!row.cls()->InheritsFrom(TcxEditRepositoryItem::StaticClass()) || row.cls() == TcxEditRepositoryItem::StaticClass())
            continue;
        auto* item = CreateInstance<TcxEditRepositoryItem>(row.cls(), static_cast<TComponent*>(form));
        if (item->Properties()->ClassType() == edit->Properties()->ClassType()) {
            item->SetName("Item");
            return item;
        }
        item->Free();
    }
    return nullptr;
}

// The component of the form a reference takes, by the reference's name;
// else the first that fits.
TComponent* Reference(TForm* form, TObject* object, const TPropInfo& prop)
{
    if (prop.Name == "RepositoryItem")
        return RepositoryItemFor(form, object);
    static const std::map<std::string, std::string> preferred = {
        {"PopupMenu", "Menu"},      {"DropDownMenu", "Menu"}, {"Images", "Images"},   {"StateImages", "Images"},
        {"LargeImages", "Images"},  {"DataSource", "Source"}, {"ListSource", "Source"}, {"Action", "Action"},
        {"StyleController", "Controller"}, {"StyleSheet", "Sheet"}, {"PopupControl", "Other"}, {"Control", "List"},
        {"CategorizedColumn", "Column2"}, {"Column", "Column2"}, {"IncSearchItem", "Column2"},
    };
    if (const auto name = preferred.find(prop.Name); name != preferred.end())
        if (TComponent* component = form->FindComponent(name->second); component && component != object)
            return component;
    for (int i = 0; i < form->ComponentCount(); ++i) {
        TComponent* candidate = form->Components(i);
        if (candidate != object && candidate->Name() != "Edit" && candidate->InheritsFrom(prop.ObjectClass))
            return candidate;
    }
    return nullptr;
}

// What a user of the property sees of its value, as text.
std::string Observe(TObject* object, const TPropInfo& prop)
{
    switch (prop.Kind) {
    case pkEvent: {
        const TEventBase* event = prop.EventField(*object);
        return event->Assigned() ? "bound " + event->HandlerName() : "";
    }
    case pkComponent: {
        auto* component = As<TComponent>(prop.GetObject(*object));
        return component ? component->Name() : "";
    }
    case pkStrings: {
        auto* strings = As<TStrings>(prop.GetObject(*object));
        return strings ? strings->Text() : "";
    }
    case pkCollection: {
        auto* collection = As<TCollection>(prop.GetObject(*object));
        return collection ? std::to_string(collection->Count()) + " items" : "";
    }
    case pkObject: {
        TObject* sub = prop.GetObject(*object);
        if (auto* graphic = As<TGraphic>(sub))
            return std::to_string(graphic->Width()) + "x" + std::to_string(graphic->Height());
        if (auto* picture = As<TPicture>(sub))
            return picture->Graphic() ? std::to_string(picture->Width()) + "x" + std::to_string(picture->Height()) : "";
        if (auto* font = As<TFont>(sub))
            return font->Name() + " " + std::to_string(font->Size());
        return sub ? "object" : "";
    }
    default: {
        const Variant value = GetPropValue(object, prop);
        return VarIsNull(value) ? "Null" : VarToStr(value);
    }
    }
}

// Texts some string properties must hold to be taken.
const std::map<std::string, std::string>& TextValues()
{
    static const std::map<std::string, std::string> values = {
        {"PropertiesClassName", "TcxSpinEditProperties"},
        {"ValueType", "Integer"},
        {"GraphicClassName", "TIcon"},
        {"PictureGraphicClassName", "TIcon"},
        {"EditMask", "999"},
    };
    return values;
}

// A number above the one held, or below when the setter refuses that
// (a count at its limit).
template <class N>
bool SetOther(TObject* object, const TPropInfo& prop, N value, N step)
{
    for (const N other : {value + step, value - step}) {
        SetPropValue(object, prop, Variant(other));
        if (GetPropValue(object, prop).AsDouble() != static_cast<double>(value))
            return true;
    }
    return true;
}

// Gives the property a value other than the one it holds, as a form
// resource could; false for kinds whose members the table lists under
// their own class.
bool Change(TVocabularyForm* form, TObject* object, const TPropInfo& prop)
{
    switch (prop.Kind) {
    case pkEvent: {
        const std::string& handler = TVocabularyForm::HandlerNames().at(prop.EventType);
        return TVocabularyForm::StaticClass()->FindMethod(handler)->Bind(*form, *prop.EventField(*object));
    }
    case pkComponent:
        if (TComponent* reference = Reference(form, object, prop)) {
            prop.SetObject(*object, reference);
            return true;
        }
        return false;
    case pkStrings:
        As<TStrings>(prop.GetObject(*object))->SetText("Vocabulary\nwords\n");
        return true;
    case pkCollection:
        As<TCollection>(prop.GetObject(*object))->Add();
        return true;
    case pkObject: {
        TObject* sub = prop.GetObject(*object);
        if (auto* graphic = As<TGraphic>(sub)) {
            graphic->SetWidth(7);
            graphic->SetHeight(5);
            return true;
        }
        if (auto* picture = As<TPicture>(sub)) {
            picture->Bitmap()->SetSize(7, 5);
            return true;
        }
        if (auto* font = As<TFont>(sub)) {
            font->SetSize(font->Size() + 3);
            return true;
        }
        return false;
    }
    default: break;
    }
    if (prop.ReadOnly)
        return false;
    const Variant value = GetPropValue(object, prop);
    switch (prop.Kind) {
    case pkBoolean: SetPropValue(object, prop, Variant(!value.AsBoolean())); return true;
    case pkInteger:
        if (prop.Idents == &ColorIdents()) {
            SetPropValue(object, prop, Variant(static_cast<std::int32_t>(value.AsInteger() == clRed ? clBlue : clRed)));
            return true;
        }
        [[fallthrough]];
    case pkInt64: return SetOther(object, prop, value.AsInteger(), 1);
    case pkChar: SetPropValue(object, prop, Variant(std::string(value.AsInteger() == 'x' ? "y" : "x"))); return true;
    case pkString: {
        const auto text = TextValues().find(prop.Name);
        SetPropValue(object, prop, Variant(text == TextValues().end() ? std::string("Vocabulary") : text->second));
        return true;
    }
    case pkFloat:
    case pkCurrency:
        // A date that stands for no date moves to a real one.
        if (value.AsDouble() <= -700000.0)
            return SetOther(object, prop, 45000.0, 0.25);
        return SetOther(object, prop, value.AsDouble(), 1.25);
    case pkVariant: SetPropValue(object, prop, Variant(static_cast<std::int32_t>(VarIsNull(value) ? 3 : value.AsInteger() + 3))); return true;
    case pkEnumeration: {
        const int next = value.AsInteger() + 1;
        SetPropValue(object, prop, Variant(static_cast<std::int32_t>(next > prop.EnumType->MaxValue() ? prop.EnumType->MinValue : next)));
        return true;
    }
    case pkSet: {
        const auto bits = static_cast<std::uint64_t>(value.AsInt64());
        const std::uint64_t first = std::uint64_t{1} << prop.EnumType->MinValue;
        SetPropValue(object, prop, Variant(static_cast<long long>(bits ^ first)));
        return true;
    }
    default: return false;
    }
}

// The component's own name is the form's, not a property's.
bool Skipped(const std::string& name) { return name == "Name"; }

// Settings a designer makes and a running program cannot: the button
// colours' assigned set follows the colours themselves at run time.
bool DesignTimeOnly(TClass cls, const std::string& name)
{
    return cls == TcxButtonColors::StaticClass() && name == "AssignedColors";
}

// A column's place in its band row is an order: loading packs the indexes,
// so a form keeps the order, not the number.
bool PackedOnLoad(TClass cls, const std::string& name)
{
    return cls == TcxTreeListColumnPosition::StaticClass() && name == "ColIndex";
}

using ComponentVocabularyFormTest = editortest::EditorFormTest;

struct TripForm {
    ObjectPtr<TVocabularyForm> form;
    TComponent* host = nullptr;
};

TripForm NewTripForm(TClass cls)
{
    const TClass hostClass = HostClass(cls);
    TripForm trip{ObjectPtr<TVocabularyForm>(CreateObject<TVocabularyForm>(static_cast<TComponent*>(nullptr)))};
    trip.form->SetName("Vocabulary");
    AddReferences(trip.form.get());
    trip.host = NewComponent(trip.form.get(), hostClass, "Edit");
    Prepare(trip.host, cls);
    return trip;
}

enum class TChange { Left, Taken, Refused };

// Sets one published name: left to the rows of its own class (an object),
// taken, or refused (the value stayed, or the setter raised).
TChange ChangeOne(TVocabularyForm* form, TClass cls, TObject* object, const TPropInfo& prop, std::string& why)
{
    const std::string before = Observe(object, prop);
    try {
        if (!Change(form, object, prop)) {
            if (prop.Kind == pkObject && before.empty()) {
                why = "no object behind it";
                return TChange::Refused;
            }
            return TChange::Left;
        }
    } catch (const std::exception& e) {
        why = e.what();
        return TChange::Refused;
    }
    if (DesignTimeOnly(cls, prop.Name))
        return TChange::Left;
    why = "the setter dropped the value";
    return Observe(object, prop) == before ? TChange::Refused : TChange::Taken;
}

// Writes the form of object, reads it into another and compares what each
// name shows in both; the names that differ (or that the text lacks) come
// back, all of them reported when report is set.
std::vector<std::string> Compare(TVocabularyForm* form, TClass cls, TObject* object, const std::vector<std::string>& names,
                                 bool report)
{
    std::vector<std::string> differing;
    const std::string written = WriteFormResource(form);
    TVocabularyForm* read = CreateObject<TVocabularyForm>(static_cast<TComponent*>(nullptr));
    quelvo::sys::ScopeGuard freeRead([read] { read->Free(); });
    ReadFormResource(read, written, "vocabulary.form");
    TComponent* host = read->FindComponent("Edit");
    TObject* readObject = host ? RowObject(cls, host) : nullptr;
    if (!readObject) {
        ADD_FAILURE() << "nothing to read back in\n" << written;
        return differing;
    }
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const TPropInfo& prop = *object->ClassType()->FindProperty(name);
        if (!IsStoredProp(object, prop) || PackedOnLoad(cls, name))
            continue;
        const std::regex line("(^|[ .])" + name + "( = |\\.)");
        const bool lacking = !IsDefaultPropValue(object, prop) && !std::regex_search(written, line);
        const std::string shown = Observe(object, prop);
        const std::string read = Observe(readObject, prop);
        if (!lacking && read == shown)
            continue;
        differing.push_back(name);
        if (report)
            ADD_FAILURE() << (lacking ? "not written" : "read back as " + read + ", not " + shown) << "\n" << written;
    }
    return differing;
}

bool Written(TClass cls)
{
    const Reach* reach = FindReach(cls);
    return !reach || reach->written;
}

// One name alone in a fresh form, for a name another one of its row keeps
// from changing (a mask refusing a length, a value equal to a sibling's).
void RoundTripAlone(TClass cls, const std::string& name)
{
    SCOPED_TRACE(name + " alone");
    TripForm trip = NewTripForm(cls);
    TObject* object = RowObject(cls, trip.host);
    ASSERT_NE(object, nullptr);
    std::string why;
    const TChange change = ChangeOne(trip.form.get(), cls, object, *object->ClassType()->FindProperty(name), why);
    if (change == TChange::Refused)
        ADD_FAILURE() << why;
    if (change == TChange::Taken && Written(cls))
        Compare(trip.form.get(), cls, object, {name}, true);
}

// Sets every published name of a row in one form, each to a value other
// than it held, writes the form, reads it into another and compares what
// each property shows in both. A name a sibling keeps from changing is
// tried alone; one lost on the way is a fault whatever its siblings are,
// since a form the program writes must read back the same.
void RoundTrip(const Vocabulary& row)
{
    const TClass cls = row.cls();
    SCOPED_TRACE(cls->ClassName());
    TripForm source = NewTripForm(cls);
    TObject* object = RowObject(cls, source.host);
    ASSERT_NE(object, nullptr);
    std::vector<std::string> changed;
    std::vector<std::string> refused;
    for (const std::string& name : Words(row.published)) {
        const TPropInfo* prop = object->ClassType()->FindProperty(name);
        if (Skipped(name) || !prop)
            continue;
        std::string why;
        const TChange change = ChangeOne(source.form.get(), cls, object, *prop, why);
        if (change == TChange::Taken)
            changed.push_back(name);
        else if (change == TChange::Refused)
            refused.push_back(name);
    }
    if (Written(cls))
        Compare(source.form.get(), cls, object, changed, true);
    for (const std::string& name : refused)
        RoundTripAlone(cls, name);
}

void RegisterForms()
{
    std::vector<TClass> classes = {TVocabularyForm::StaticClass(), TPopupMenu::StaticClass(), TImageList::StaticClass(),
                                   TDataSource::StaticClass(), TAction::StaticClass(),
                                   TcxEditStyleController::StaticClass(), TcxTreeListStyleSheet::StaticClass(),
                                   TcxStyle::StaticClass(), TcxEditRepositoryTextItem::StaticClass(),
                                   TcxStyleRepository::StaticClass(),
                                   TcxTreeListColumn::StaticClass()};
    for (const Vocabulary& row : Table())
        classes.push_back(HostClass(row.cls()));
    for (TClass cls : classes)
        RegisterClass(cls);
}

TEST_F(ComponentVocabularyFormTest, EachPublishedNameSurvivesAFormResource)
{
    RegisterForms();
    for (const Vocabulary& row : Table())
        RoundTrip(row);
}

TEST_F(ComponentVocabularyFormTest, AnEditorStyleReadsAndWritesColourNames)
{
    RegisterClasses({TVocabularyForm::StaticClass(), TcxTextEdit::StaticClass(), TcxButton::StaticClass()});
    const std::string text = "Vocabulary : TVocabularyForm {\n"
                             "  Edit : TcxTextEdit {\n"
                             "    Style.BorderColor = clGreen;\n"
                             "    Style.Color = clRed;\n"
                             "    StyleHot.TextColor = clWindowText;\n"
                             "  }\n"
                             "  Button : TcxButton {\n"
                             "    Colors.Hot = clRed;\n"
                             "  }\n"
                             "}\n";
    auto* read = CreateObject<TVocabularyForm>(static_cast<TComponent*>(nullptr));
    quelvo::sys::ScopeGuard freeRead([read] { read->Free(); });
    ReadFormResource(read, text, "colours.form");
    auto* edit = static_cast<TcxTextEdit*>(read->FindComponent("Edit"));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->Style()->Color(), clRed);
    EXPECT_EQ(edit->Style()->BorderColor(), clGreen);
    EXPECT_EQ(edit->StyleHot()->TextColor(), clWindowText);
    auto* button = static_cast<TcxButton*>(read->FindComponent("Button"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->Colors()->Hot(), clRed);
    const std::string written = WriteFormResource(read);
    for (const char* line :
         {"Style.Color = clRed;", "Style.BorderColor = clGreen;", "StyleHot.TextColor = clWindowText;", "Colors.Hot = clRed;"})
        EXPECT_NE(written.find(line), std::string::npos) << line << "\n" << written;
}

}  // namespace
