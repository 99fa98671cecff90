// The published vocabulary of the library's classes: every name a form
// resource may set is published, and a form resource setting them reads
// back and writes out the same.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "components/data/cxDBData.h"
#include "components/data/cxDataFilter.h"
#include "components/data/cxDataSummary.h"
#include "components/editor-catalogue/cxCalc.h"
#include "components/editor-catalogue/cxCurrencyEdit.h"
#include "components/editor-catalogue/cxDBLookupComboBox.h"
#include "components/editor-catalogue/cxDateEdit.h"
#include "components/editor-catalogue/cxGroupBox.h"
#include "components/editor-catalogue/cxHyperLinkEdit.h"
#include "components/editor-catalogue/cxImage.h"
#include "components/editor-catalogue/cxImageComboBox.h"
#include "components/editor-catalogue/cxLookupGrid.h"
#include "components/editor-catalogue/cxMRUEdit.h"
#include "components/editor-catalogue/cxMemo.h"
#include "components/editor-catalogue/cxProgressBar.h"
#include "components/editor-catalogue/cxSpinEdit.h"
#include "components/editor-catalogue/cxTimeEdit.h"
#include "components/editors/cxButtonEdit.h"
#include "components/editors/cxEditStyles.h"
#include "components/foundation/cxContainerStyles.h"
#include "components/foundation/cxStyles.h"
#include "components/editors/cxComboBox.h"
#include "components/editors/cxMaskEdit.h"
#include "components/editors/cxPopupEdit.h"
#include "components/editors/cxTextEdit.h"
#include "components/treelist/cxTL.h"
#include "platform/hostlib/core/form_resource.h"
#include "platform/hostlib/visual/menus.h"
#include "platform/system/scope_guard.h"
#include "tests/components/editors/editor_form_fixture.h"

namespace {

using namespace hostlib;

// One row: a class and the names its Part publishes for it, blank
// separated. A persistent is reached for the round trip through a component
// of the host class and the chain of object properties in path.
struct Vocabulary {
    TClass (*cls)();
    std::string published;
    TClass (*host)() = nullptr;
    std::string path = {};
};

std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// What every stand-alone text editor publishes, Properties aside.
const std::string kTextEdit =
    "Anchors AutoSize BeepOnEnter Constraints DragMode Enabled ParentColor ParentFont ParentShowHint PopupMenu "
    "Properties ShowHint Style StyleDisabled StyleFocused StyleHot TabOrder TabStop Text Visible DragCursor DragKind "
    "ImeMode ImeName OnClick OnContextPopup OnDblClick OnDragDrop OnDragOver OnEditing OnEndDrag OnEnter OnExit "
    "OnKeyDown OnKeyPress OnKeyUp OnMouseDown OnMouseEnter OnMouseLeave OnMouseMove OnMouseUp OnStartDrag OnEndDock "
    "OnStartDock "
    // Introduced by the edit base.
    "PropertiesEvents RepositoryItem OnFocusChanged";
const std::string kEditBase = " PropertiesEvents RepositoryItem OnFocusChanged";
// The control members most stand-alone editors of the catalogue publish.
const std::string kEditControl =
    "Anchors AutoSize BeepOnEnter Constraints DragCursor DragKind DragMode Enabled ImeMode ImeName ParentColor "
    "ParentFont ParentShowHint PopupMenu Properties ShowHint Style StyleDisabled StyleFocused StyleHot TabOrder "
    "TabStop Visible OnClick OnContextPopup OnDblClick OnEditing OnEndDock OnEnter OnExit OnKeyDown OnKeyPress "
    "OnKeyUp OnMouseDown OnMouseMove OnMouseUp OnStartDock" + kEditBase;
const std::string kDrag = " OnDragDrop OnDragOver OnEndDrag OnStartDrag";
const std::string kMouseTrack = " OnMouseEnter OnMouseLeave";
const std::string kBiDi = " BiDiMode ParentBiDiMode";

const std::vector<Vocabulary>& Table()
{
    static const std::vector<Vocabulary> table = {
        // Parts 5.134, 5.152, 5.112, 5.136, 5.137.
        {&TcxTextEdit::StaticClass, kTextEdit},
        {&TcxMaskEdit::StaticClass, kTextEdit},
        {&TcxButtonEdit::StaticClass, kTextEdit},
        {&TcxComboBox::StaticClass, kTextEdit},
        {&TcxPopupEdit::StaticClass, kTextEdit},
        {&TcxTextEditProperties::StaticClass,
         "Alignment AssignedValues AutoSelect BeepOnError CharCase EchoMode HideSelection ImeMode ImeName LookupItems "
         "LookupItemsSorted MaxLength OEMConvert PasswordChar ReadOnly UseLeftAlignmentOnEditing ValidateOnEnter "
         "OnChange OnEditValueChanged OnNewLookupDisplayText OnValidate",
         &TcxTextEdit::StaticClass, "Properties"},
        {&TcxTextEditPropertiesValues::StaticClass, "DisplayFormat EditFormat MaxLength MaxValue MinValue",
         &TcxTextEdit::StaticClass, "Properties.AssignedValues"},
        {&TcxComboBoxProperties::StaticClass,
         "Alignment AssignedValues AutoSelect BeepOnError ButtonGlyph CaseInsensitive CharCase DropDownAutoWidth "
         "DropDownListStyle DropDownRows DropDownSizeable DropDownWidth HideSelection IgnoreMaskBlank ImeMode ImeName "
         "ImmediateDropDown ImmediatePost ImmediateUpdateText ItemHeight Items MaskKind EditMask MaxLength OEMConvert "
         "PopupAlignment PostPopupValueOnTab ReadOnly Revertable Sorted UseLeftAlignmentOnEditing ValidateOnEnter "
         "OnChange OnCloseUp OnDrawItem OnEditValueChanged OnInitPopup OnMeasureItem OnNewLookupDisplayText OnPopup "
         "OnValidate",
         &TcxComboBox::StaticClass, "Properties"},
        {&TcxPopupEditProperties::StaticClass,
         "Alignment AssignedValues AutoSelect BeepOnError ButtonGlyph CaseInsensitive CharCase EchoMode HideSelection "
         "IgnoreMaskBlank ImeMode ImeName ImmediateDropDown ImmediatePopup LookupItems LookupItemsSorted MaxLength "
         "MaskKind EditMask OEMConvert PasswordChar PopupAlignment PopupAutoSize PopupClientEdge PopupControl "
         "PopupHeight PopupMinHeight PopupMinWidth PopupSizeable PopupSysPanelStyle PopupWidth ReadOnly "
         "UseLeftAlignmentOnEditing ValidateOnEnter OnChange OnCloseQuery OnCloseUp OnEditValueChanged OnInitPopup "
         "OnPopup OnValidate",
         &TcxPopupEdit::StaticClass, "Properties"},
        {&TcxProgressBar::StaticClass,
         "Align Anchors AutoSize Constraints DragCursor PopupMenu ShowHint TabOrder DragKind DragMode Enabled "
         "ParentColor ParentFont ParentShowHint Position Properties Style StyleDisabled StyleFocused StyleHot TabStop "
         "Visible OnContextPopup OnDragDrop OnDragOver OnEndDock OnEndDrag OnEnter OnExit OnKeyDown OnKeyPress "
         "OnKeyUp OnMouseDown OnMouseEnter OnMouseLeave OnMouseMove OnMouseUp OnStartDock OnStartDrag" + kEditBase},
        {&TcxProgressBarProperties::StaticClass,
         "BeginColor BarBevelOuter EndColor ForegroundImage Min Max Orientation ShowText ShowTextStyle "
         "TextOrientation SolidTextColor BarStyle TransparentImage BorderWidth OverloadValue ShowOverload "
         "OverloadBeginColor OverloadEndColor PeakValue ShowPeak",
         &TcxProgressBar::StaticClass, "Properties"},
        {&TcxDateEdit::StaticClass, kEditControl + kBiDi + kDrag + " Date EditValue"},
        {&TcxDateEditProperties::StaticClass,
         "Alignment ArrowsForYear AssignedValues ButtonGlyph DateButtons DateOnError ImeMode ImeName ImmediatePost "
         "InputKind Kind MaxDate MinDate PostPopupValueOnTab ReadOnly SaveTime ShowTime UseLeftAlignmentOnEditing "
         "ValidateOnEnter YearsInMonthList OnChange OnCloseUp OnEditValueChanged OnInitPopup OnPopup OnValidate",
         &TcxDateEdit::StaticClass, "Properties"},
        {&TcxDateEditPropertiesValues::StaticClass,
         "ReadOnly DisplayFormat EditFormat MaxLength MaxValue MinValue DateButtons InputKind", &TcxDateEdit::StaticClass,
         "Properties.AssignedValues"},
        {&TcxCalcEdit::StaticClass, kEditControl + kBiDi + kDrag + " EditValue Value"},
        {&TcxCalcEditProperties::StaticClass,
         "Alignment AssignedValues AutoSelect BeepOnError ButtonGlyph DisplayFormat ImeMode ImeName ImmediatePost "
         "Precision QuickClose ReadOnly ScientificFormat UseLeftAlignmentOnEditing UseThousandSeparator "
         "ValidateOnEnter OnChange OnCloseUp OnEditValueChanged OnInitPopup OnPopup OnValidate",
         &TcxCalcEdit::StaticClass, "Properties"},
        {&TcxTimeEdit::StaticClass, kEditControl + kDrag + kMouseTrack + " EditValue Time"},
        {&TcxTimeEditProperties::StaticClass,
         "Alignment AssignedValues AutoSelect BeepOnError Circular HideSelection ImeMode ImeName ImmediatePost "
         "ReadOnly ShowDate TimeFormat UseCtrlIncrement UseLeftAlignmentOnEditing Use24HourFormat "
         "UseTimeFormatWhenUnfocused ValidateOnEnter OnChange OnEditValueChanged OnValidate",
         &TcxTimeEdit::StaticClass, "Properties"},
        {&TcxCurrencyEdit::StaticClass, kEditControl + kBiDi + " EditValue Value"},
        {&TcxCurrencyEditProperties::StaticClass,
         "Alignment AssignedValues AutoSelect DecimalPlaces DisplayFormat EchoMode EditFormat HideSelection ImeMode "
         "ImeName MaxValue MinValue Nullable NullString PasswordChar ReadOnly UseDisplayFormatWhenEditing "
         "UseLeftAlignmentOnEditing UseThousandSeparator ValidateOnEnter OnChange OnEditValueChanged OnValidate",
         &TcxCurrencyEdit::StaticClass, "Properties"},
        {&TcxHyperLinkEdit::StaticClass, kEditControl + kBiDi + " Text"},
        {&TcxHyperLinkEditProperties::StaticClass,
         "Alignment AssignedValues AutoComplete AutoSelect ImeMode ImeName LinkColor LookupItems LookupItemsSorted "
         "Prefix ReadOnly SingleClick StartKey UseLeftAlignmentOnEditing ValidateOnEnter OnChange OnEditValueChanged "
         "OnStartClick OnValidate",
         &TcxHyperLinkEdit::StaticClass, "Properties"},
        {&TcxMRUEdit::StaticClass, kEditControl + kDrag + kMouseTrack + " Text"},
        {&TcxMRUEditProperties::StaticClass,
         "Alignment AssignedValues AutoSelect BeepOnError ButtonGlyph CaseInsensitive CharCase ClickKey "
         "DropDownAutoWidth DropDownListStyle DropDownRows DropDownSizeable DropDownWidth EditMask HideSelection "
         "IgnoreMaskBlank ImeMode ImeName ImmediateDropDown ImmediatePost ImmediateUpdateText ItemHeight LookupItems "
         "MaskKind MaxItemCount MaxLength OEMConvert PopupAlignment PostPopupValueOnTab ReadOnly Revertable "
         "ShowEllipsis UseLeftAlignmentOnEditing ValidateOnEnter OnButtonClick OnChange OnCloseUp OnDrawItem "
         "OnEditValueChanged OnInitPopup OnMeasureItem OnPopup OnValidate",
         &TcxMRUEdit::StaticClass, "Properties"},
        {&TcxSpinEdit::StaticClass, kEditControl + kDrag + kMouseTrack + " Value"},
        {&TcxSpinEditProperties::StaticClass,
         "Alignment AssignedValues AutoSelect BeepOnError CanEdit DisplayFormat EchoMode EditFormat "
         "ExceptionOnInvalidInput HideSelection ImeMode ImeName ImmediatePost Increment LargeIncrement MaxValue "
         "MinValue PasswordChar ReadOnly SpinButtons UseCtrlIncrement UseDisplayFormatWhenEditing "
         "UseLeftAlignmentOnEditing ValidateOnEnter ValueType OnChange OnEditValueChanged OnGetValue OnValidate",
         &TcxSpinEdit::StaticClass, "Properties"},
        {&TcxMemo::StaticClass,
         "Align Anchors Constraints DragCursor DragKind DragMode Enabled ImeMode ImeName Lines ParentColor ParentFont "
         "ParentShowHint PopupMenu Properties ShowHint Style StyleDisabled StyleFocused StyleHot TabOrder TabStop "
         "Visible OnClick OnContextPopup OnDblClick OnEditing OnEndDock OnEnter OnExit OnKeyDown OnKeyPress OnKeyUp "
         "OnMouseDown OnMouseMove OnMouseUp OnStartDock" + kDrag + kMouseTrack + kEditBase},
        {&TcxMemoProperties::StaticClass,
         "Alignment AssignedValues AutoSelect CharCase HideSelection ImeMode ImeName MaxLength OEMConvert ReadOnly "
         "ScrollBars WantReturns WantTabs WordWrap OnChange OnEditValueChanged OnValidate",
         &TcxMemo::StaticClass, "Properties"},
        {&TcxImage::StaticClass,
         "Align Anchors AutoSize Constraints DragCursor DragKind DragMode Enabled ParentColor ParentShowHint Picture "
         "PopupMenu Properties Style StyleDisabled StyleFocused StyleHot TabOrder TabStop Visible OnClick "
         "OnContextPopup OnDblClick OnEditing OnEndDock OnEnter OnExit OnGetGraphicClass OnKeyDown OnKeyPress OnKeyUp "
         "OnMouseDown OnMouseMove OnMouseUp OnStartDock" + kEditBase},
        {&TcxImageProperties::StaticClass,
         "AssignedValues Caption Center CustomFilter GraphicClassName GraphicTransparency ImmediatePost "
         "PopupMenuLayout ReadOnly ShowFocusRect Stretch OnAssignPicture OnChange OnCustomClick OnEditValueChanged "
         "OnGetGraphicClass",
         &TcxImage::StaticClass, "Properties"},
        {&TcxImageComboBox::StaticClass,
         "Anchors AutoSize BeepOnEnter Constraints DragCursor DragKind DragMode EditValue Enabled ImeMode ImeName "
         "ParentColor ParentFont ParentShowHint PopupMenu Properties ShowHint Style StyleDisabled StyleFocused "
         "StyleHot TabOrder TabStop Visible OnClick OnContextPopup OnEditing OnEnter OnExit OnKeyDown OnKeyPress "
         "OnKeyUp OnMouseDown OnMouseMove OnMouseUp" + kEditBase},
        {&TcxImageComboBoxProperties::StaticClass,
         "Alignment AssignedValues ButtonGlyph DefaultDescription DefaultImageIndex DropDownRows ImageAlign Images "
         "ImeMode ImeName ImmediateDropDown ImmediatePost ImmediateUpdateText Items LargeImages MultiLineText "
         "PostPopupValueOnTab ReadOnly Revertable ShowDescriptions ValidateOnEnter OnButtonClick OnChange "
         "OnCloseQuery OnCloseUp OnEditValueChanged OnInitPopup OnPopup OnValidate",
         &TcxImageComboBox::StaticClass, "Properties"},
        {&TcxLookupComboBox::StaticClass,
         "Anchors AutoSize BeepOnEnter Constraints DragCursor DragKind DragMode EditValue Enabled ImeMode ImeName "
         "ParentColor ParentFont ParentShowHint PopupMenu Properties ShowHint Style StyleDisabled StyleFocused "
         "StyleHot TabOrder TabStop Visible OnClick OnContextPopup OnDblClick OnEditing OnEnter OnExit OnKeyDown "
         "OnKeyPress OnKeyUp OnMouseDown OnMouseMove OnMouseUp" + kEditBase},
        {&TcxLookupComboBoxProperties::StaticClass,
         "Alignment AssignedValues ButtonGlyph ImeName MaxLength ReadOnly UseLeftAlignmentOnEditing AutoSelect "
         "CharCase ClearKey DropDownAutoSize DropDownHeight DropDownListStyle DropDownRows DropDownSizeable "
         "DropDownWidth GridMode HideSelection ImeMode ImmediateDropDown ImmediatePost IncrementalFiltering "
         "KeyFieldNames ListColumns ListFieldIndex ListFieldNames ListOptions ListSource OEMConvert PopupAlignment "
         "PostPopupValueOnTab Revertable ValidateOnEnter OnChange OnCloseUp OnEditValueChanged OnInitPopup "
         "OnNewLookupDisplayText OnPopup OnSortingChanged OnValidate",
         &TcxLookupComboBox::StaticClass, "Properties"},
        // Parts 6.109 and 6.129.
        {&TcxGroupBox::StaticClass,
         "Align Alignment Anchors BiDiMode ParentBiDiMode Caption CaptionBkColor Color Constraints Ctl3D ParentCtl3D "
         "DragCursor DragKind DragMode Enabled Font LookAndFeel ParentBackground ParentColor ParentFont "
         "ParentShowHint PopupMenu ShowHint Style StyleDisabled StyleFocused StyleHot TabOrder TabStop Visible "
         "OnClick OnContextPopup OnDragDrop OnDragOver OnEndDock OnEndDrag OnEnter OnExit OnStartDock OnStartDrag" +
             kEditBase},
        {&TcxLookupGrid::StaticClass,
         "Align Anchors Color Columns DataController Font LookAndFeel Options ParentFont Visible"},
        {&TcxTreeList::StaticClass,
         "Align Anchors Bands BorderStyle BufferedPaint Constraints Cursor DragCursor DefaultLayout DefaultRowHeight "
         "DragKind DragMode Enabled ParentColor ParentFont TabStop Visible Font HelpContext HelpKeyword Hint HelpType "
         "Images StateImages LookAndFeel OptionsBehavior OptionsCustomizing OptionsData OptionsSelection OptionsView "
         "PopupMenu Preview Styles StylesEvents TabOrder "
         "OnAfterSorting OnChange OnCustomizationFormVisibleChanged OnDataChanged OnLayoutChanged "
         "OnSelectionChanged OnSorting OnTopRecordIndexChanged OnBandHeaderClick OnBandSizeChanged "
         "OnColumnSizeChanged OnCanSelectNode OnCollapsing OnExpanding OnCollapsed OnDeletion OnExpanded "
         "OnColumnHeaderClick OnEdited OnEditValueChanged OnCompare OnEditing OnFocusedColumnChanged "
         "OnFocusedNodeChanged OnGetNodeImageIndex OnGetNodePreviewHeight OnHotTrackNode OnInitEdit OnIsGroupNode "
         "OnMoveTo OnNodeChanged OnSummary OnAfterSummary OnCustomDrawBackground OnCustomDrawBandHeader "
         "OnCustomDrawCell OnCustomDrawCellsGroup OnCustomDrawFooter OnCustomDrawFooterCell OnCustomDrawHeader "
         "OnCustomDrawHeaderCell OnCustomDrawIndentCell OnCustomDrawIndicatorCell OnCustomDrawPreview"},
        // The column's edit item members.
        {&TcxTreeListColumn::StaticClass, "PropertiesClassName Properties PropertiesEvents RepositoryItem Styles"},
        // Parts 4.106, 4.108, 4.126, 4.127.
        {&TcxDBDataModeController::StaticClass,
         "DetailInSQLMode GridMode GridModeBufferCount SmartRefresh SyncMode OnDetailFirst OnDetailIsCurrentQuery"},
        {&TcxDataFilterCriteria::StaticClass, "Active OnGetValueList"},
        {&TcxDBDataFilterCriteria::StaticClass,
         "Active OnGetValueList AutoDataSetFilter DateTimeFormat IgnoreOrigin TranslateBetween TranslateIn "
         "SupportedLike OnBeforeChange OnFormatFilterTextValue"},
        {&TcxDataSummaryItem::StaticClass, "Format Kind Position OnGetText"},
        {&TcxDBDataSummaryItem::StaticClass, "Format Kind Position OnGetText FieldName"},
        {&TcxDataSummaryItems::StaticClass, "OnSummary"},
        {&TcxDataGroupSummaryItems::StaticClass, "OnSummary BeginText EndText Separator"},
        {&TcxDataSummaryGroup::StaticClass, "Links SummaryItems"},
        {&TcxDataSummary::StaticClass, "DefaultGroupSummaryItems FooterSummaryItems SummaryGroups Options OnAfterSummary"},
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

std::vector<std::string> Published(const Vocabulary& row) { return Words(row.published); }

TEST(ComponentVocabularyTest, EveryClassPublishesItsList)
{
    for (const Vocabulary& row : Table()) {
        const TClass cls = row.cls();
        EXPECT_EQ(Joined(Missing(cls, Published(row))), "") << cls->ClassName();
    }
}

// Colour properties read and write the names the platform knows, as the
// host library's own do.
TEST(ComponentVocabularyTest, ColourPropertiesTakeColourNames)
{
    const struct {
        TClass (*cls)();
        std::vector<std::string> names;
    } rows[] = {
        {&TcxContainerStyle::StaticClass, {"BorderColor", "Color", "TextColor"}},
        {&TcxContainerStyleEx::StaticClass, {"BorderColor", "Color", "TextColor"}},
        {&TcxEditStyle::StaticClass, {"BorderColor", "Color", "TextColor"}},
        {&TcxEditStyleEx::StaticClass, {"BorderColor", "Color", "TextColor"}},
        {&TcxStyle::StaticClass, {"Color", "TextColor"}},
        {&TcxGroupBox::StaticClass, {"CaptionBkColor"}},
    };
    for (const auto& row : rows)
        for (const std::string& name : row.names) {
            const TPropInfo* prop = row.cls()->FindProperty(name);
            ASSERT_NE(prop, nullptr) << row.cls()->ClassName() << "." << name;
            EXPECT_EQ(prop->Idents, &ColorIdents()) << row.cls()->ClassName() << "." << name;
        }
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

// Names the first other component of the form the property takes.
bool NameComponent(TComponent* root, TObject* object, const TPropInfo& prop)
{
    for (int i = 0; i < root->ComponentCount(); ++i) {
        TComponent* candidate = root->Components(i);
        if (candidate != object && candidate->Name() != "Edit" && candidate->InheritsFrom(prop.ObjectClass)) {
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
    case pkFloat: SetPropValue(object, prop, Variant(value.AsDouble() + 3)); return true;
    case pkVariant: SetPropValue(object, prop, Variant(static_cast<std::int32_t>(3))); return true;
    case pkEnumeration: {
        const int next = value.AsInteger() + 1;
        SetPropValue(object, prop, Variant(static_cast<std::int32_t>(next > prop.EnumType->MaxValue() ? prop.EnumType->MinValue : next)));
        return true;
    }
    default: return false;
    }
}

// The text editor's unit registers the editor kind new list columns take.
// The library's one start-up (in the editor form fixture) brings every unit.
using ComponentVocabularyFormTest = editortest::EditorFormTest;

// The object a row's properties are set on: the component itself, or the
// persistent at the end of the row's path.
TObject* RowObject(const Vocabulary& row, TControl* control)
{
    TObject* object = control;
    std::istringstream path(row.path);
    for (std::string step; object && std::getline(path, step, '.');)
        object = GetObjectProp(object, step);
    return object;
}

void ChangeEach(TVocabularyForm* form, TObject* object, const Vocabulary& row)
{
    const TClass cls = object->ClassType();
    for (const std::string& name : Published(row)) {
        const TPropInfo* prop = cls->FindProperty(name);
        if (!prop || name == "Text" || name == "Enabled" || name == "Visible")
            continue;
        try {
            if (prop->Kind == pkObject && name.starts_with("Style") && name != "Styles")
                SetPropValue(GetObjectProp(object, name), "Color", Variant(static_cast<std::int32_t>(0x123456)));
            else
                ChangeValue(form, object, *prop);
        } catch (const std::exception& e) {
            ADD_FAILURE() << name << ": " << e.what();
        }
    }
}

TEST_F(ComponentVocabularyFormTest, AnEditorStyleReadsAndWritesColourNames)
{
    RegisterClasses({TVocabularyForm::StaticClass(), TcxTextEdit::StaticClass()});
    const std::string text = "Vocabulary : TVocabularyForm {\n"
                             "  Edit : TcxTextEdit {\n"
                             "    Style.BorderColor = clGreen;\n"
                             "    Style.Color = clRed;\n"
                             "    StyleHot.TextColor = clWindowText;\n"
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
    const std::string written = WriteFormResource(read);
    for (const char* line : {"Style.Color = clRed;", "Style.BorderColor = clGreen;", "StyleHot.TextColor = clWindowText;"})
        EXPECT_NE(written.find(line), std::string::npos) << line << "\n" << written;
}

TEST_F(ComponentVocabularyFormTest, AFormResourceSettingEachPropertyReadsBackTheSame)
{
    for (const Vocabulary& row : Table()) {
        const TClass cls = row.host ? row.host() : row.cls();
        if (!cls->InheritsFrom(TControl::StaticClass()))
            continue;
        SCOPED_TRACE(row.cls()->ClassName());
        RegisterClasses({TVocabularyForm::StaticClass(), TPopupMenu::StaticClass(), cls});
        auto* source = CreateObject<TVocabularyForm>(static_cast<TComponent*>(nullptr));
        quelvo::sys::ScopeGuard freeSource([source] { source->Free(); });
        source->SetName("Vocabulary");
        CreateObject<TPopupMenu>(static_cast<TComponent*>(source))->SetName("Menu");
        auto* control = CreateInstance<TControl>(cls, static_cast<TComponent*>(source));
        control->SetName("Edit");
        control->SetParent(source);
        TObject* object = RowObject(row, control);
        ASSERT_NE(object, nullptr) << row.path;
        ChangeEach(source, object, row);
        const std::string written = WriteFormResource(source);
        for (const char* name : {"Style", "StyleDisabled", "StyleFocused", "StyleHot"}) {
            if (!row.host && cls->FindProperty(name)) {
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
