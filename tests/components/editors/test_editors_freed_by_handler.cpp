// An application's handler raised by an editor's keys, its list or its
// change events frees the editor (or its form): nothing of the editor runs
// on over the freed memory (the sanitizer build sees it).
#include "tests/components/editors/editor_form_fixture.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "components/editor-catalogue/cxBlobEdit.h"
#include "components/editor-catalogue/cxDBLookupComboBox.h"
#include "components/editor-catalogue/cxCalendar.h"
#include "components/editor-catalogue/cxDateEdit.h"
#include "components/editor-catalogue/cxGroupBox.h"
#include "components/editor-catalogue/cxImage.h"
#include "components/editor-catalogue/cxImageComboBox.h"
#include "components/editor-catalogue/cxMRUEdit.h"
#include "components/editor-catalogue/cxRadioGroup.h"
#include "components/editor-catalogue/cxSpinEdit.h"
#include "components/editor-catalogue/cxTimeEdit.h"
#include "components/editors/cxComboBox.h"
#include "components/editors/cxMaskEdit.h"
#include "components/editors/cxTextEdit.h"
#include "platform/hostlib/core/collection.h"
#include "platform/hostlib/core/lists.h"
#include "platform/hostlib/core/properties.h"
#include "platform/hostlib/data/memdataset.h"
#include "platform/hostlib/visual/clipboard.h"
#include "platform/hostlib/visual/menus.h"

using namespace hostlib;
using namespace visualtest;

namespace {

enum Kind { Text, Mask, Combo };

struct FreedByHandlerTest : editortest::DropDownFormTest {
    TcxCustomTextEdit* Make(Kind kind)
    {
        if (kind == Text) {
            edit = Add<TcxTextEdit>(form, "Edit", 20, 40, 160, 22);
        } else if (kind == Mask) {
            auto* mask = Add<TcxMaskEdit>(form, "Edit", 20, 40, 160, 22);
            mask->Properties()->SetMaskKind(emkRegExpr);
            mask->Properties()->SetEditMask("[a-z]*");
            edit = mask;
        } else {
            auto* combo = Add<TcxComboBox>(form, "Edit", 20, 40, 160, 22);
            for (const char* item : {"Low", "Normal", "High"})
                combo->Properties()->Items()->Add(item);
            combo->Properties()->SetDropDownListStyle(lsEditList);
            edit = combo;
        }
        edit->SetFocus();
        Pump();
        return static_cast<TcxCustomTextEdit*>(edit);
    }
    void FreeNow()
    {
        ++runs;
        if (byForm && form) {
            edit = nullptr;
            TForm* freed = form;
            form = nullptr;
            freed->Free();
        } else if (!byForm && edit) {
            TcxCustomEdit* freed = edit;
            edit = nullptr;
            freed->Free();
        }
    }
    // Its form closed as an application closes one from its own handler:
    // freed once the messages are let through.
    void ReleaseForm()
    {
        ++runs;
        edit = nullptr;
        std::exchange(form, nullptr)->Release();
    }
    template <class E>
    E Freeing()
    {
        return E::FromFunction([this](auto&&...) { FreeNow(); });
    }
    // A shown form for the next case: a handler may have freed the last one.
    void EnsureForm()
    {
        if (!form) {
            form = NewForm(400, 300);
            form->Show();
            Pump();
        }
    }
    // The editor a case left alive goes before the next one.
    void FreeLeftEdit()
    {
        if (edit)
            std::exchange(edit, nullptr)->Free();
    }
    void Type(const std::string& text)
    {
        Screen().TypeText(text);
        Pump();
    }

    TcxCustomEdit* edit = nullptr;
    bool byForm = false;
    int runs = 0;
};

TcxCustomDropDownEditProperties* DropDown(TcxCustomTextEdit* edit)
{
    return static_cast<TcxCustomComboBox*>(edit)->Properties();
}

TEST_F(FreedByHandlerTest, NothingOfTheEditorRunsOnAfterAHandlerFreesIt)
{
    using Step = std::function<void(TcxCustomTextEdit*)>;
    struct Case {
        const char* what;
        Kind kind;
        Step prepare;
        Step arm;
        std::function<void()> act;
        bool formOnly = false;
    };
    const Step none = [](TcxCustomTextEdit*) {};
    const Step typed = [this](TcxCustomTextEdit*) { Type("n"); };
    // Typed into, with another control to take the focus.
    const Step typedWithNext = [this, typed](TcxCustomTextEdit* e) {
        if (!form->FindComponent("Next"))
            Add<TcxTextEdit>(form, "Next", 20, 120, 160, 22);
        e->SetFocus();
        Pump();
        typed(e);
    };
    const auto post = [this] {
        ASSERT_NE(edit, nullptr);
        edit->PostEditValue();
        Pump();
    };
    const Step dropped = [this](TcxCustomTextEdit*) {
        Key(VK_F4);
        Pump();
    };
    const auto key = [this](WORD vk) { return [this, vk] { Key(vk); Pump(); }; };
    const Step keyDown = [this](TcxCustomTextEdit* e) { e->OnKeyDown = Freeing<TKeyEvent>(); };
    const Step keyPress = [this](TcxCustomTextEdit* e) { e->OnKeyPress = Freeing<TKeyPressEvent>(); };
    const Step keyUp = [this](TcxCustomTextEdit* e) { e->OnKeyUp = Freeing<TKeyEvent>(); };
    const Step editing = [this](TcxCustomTextEdit* e) { e->OnEditing = Freeing<TcxEditEditingEvent>(); };
    const Step afterKey = [this](TcxCustomTextEdit* e) { e->OnAfterKeyDown = Freeing<TcxEditKeyEvent>(); };
    const Step changed = [this](TcxCustomTextEdit* e) { e->Properties()->OnChange = Freeing<TNotifyEvent>(); };
    const Step valueChanged = [this](TcxCustomTextEdit* e) {
        e->Properties()->OnEditValueChanged = Freeing<TNotifyEvent>();
    };
    const Step validate = [this](TcxCustomTextEdit* e) {
        e->Properties()->OnValidate = Freeing<TcxEditValidateEvent>();
    };
    // The value refused quietly: no text, so no message is raised.
    const auto refusing = [](std::function<void()> then) {
        return TcxEditValidateEvent::FromFunction([then](TObject*, Variant&, std::string& text, bool& error) {
            error = true;
            text.clear();
            if (then)
                then();
        });
    };
    const Step refusedReleasing = [this, refusing](TcxCustomTextEdit* e) {
        e->Properties()->OnValidate = refusing([this] { ReleaseForm(); });
    };
    // The error takes the focus back from the next control, whose exit
    // handler frees the editor.
    const Step refusedBack = [this, refusing](TcxCustomTextEdit* e) {
        e->Properties()->OnValidate = refusing(nullptr);
        static_cast<TWinControl*>(form->FindComponent("Next"))->OnExit = Freeing<TNotifyEvent>();
    };
    const Step resized = [this](TcxCustomTextEdit* e) { e->OnResize = Freeing<TNotifyEvent>(); };
    // Its style's new font makes the auto-sized editor taller.
    const auto bigger = [this] { edit->Style()->Font()->SetSize(24); };
    const Step closeUp = [this](TcxCustomTextEdit* e) { DropDown(e)->OnCloseUp = Freeing<TNotifyEvent>(); };
    const Step popup = [this](TcxCustomTextEdit* e) { DropDown(e)->OnPopup = Freeing<TNotifyEvent>(); };
    const Step initPopup = [this](TcxCustomTextEdit* e) { DropDown(e)->OnInitPopup = Freeing<TNotifyEvent>(); };
    const Step closeQuery = [this](TcxCustomTextEdit* e) {
        DropDown(e)->OnCloseQuery = Freeing<TCloseQueryEvent>();
    };
    // A sizeable list with the panel's close button, dropped down.
    const Step droppedWithClose = [this, dropped](TcxCustomTextEdit* e) {
        DropDown(e)->SetPopupSizeable(true);
        DropDown(e)->SetPopupSysPanelStyle(true);
        e->Style()->SetPopupCloseButton(true);
        dropped(e);
    };
    const auto clickClose = [this] {
        TcxCustomEditPopupWindow* popup = static_cast<TcxCustomDropDownEdit*>(edit)->PopupWindow();
        ASSERT_TRUE(popup && popup->IsVisible());
        const RECT r = popup->ViewInfo()->CloseButtonRect;
        const POINT on{popup->Left() + (r.left + r.right) / 2, popup->Top() + (r.top + r.bottom) / 2};
        Screen().MoveMouse(on);
        Screen().ButtonDown(on);
        Pump();
        Screen().ButtonUp(on);
        Pump();
    };
    // Its text held and its clear key set: Ctrl+Delete.
    const Step clearable = [this, typed](TcxCustomTextEdit* e) {
        e->Properties()->SetClearKey(ShortCut(VK_DELETE, TShiftState{ssCtrl}));
        typed(e);
    };
    // A message another control or the program sends the editor.
    const auto sent = [this](UINT msg) {
        return [this, msg] {
            ASSERT_NE(edit, nullptr);
            SendMessageA(edit->Handle(), msg, 0, 0);
            Pump();
        };
    };
    const Step typedAndCopied = [this, typed](TcxCustomTextEdit* e) {
        typed(e);
        Clipboard()->SetAsText("pasted");
        e->SelectAll();
    };
    // The program's text, not yet the user's: the first edit asks the editing handler.
    const Step shownAndCopied = [](TcxCustomTextEdit* e) {
        e->SetEditValue(Variant(std::string("abc")));
        Clipboard()->SetAsText("pasted");
        e->SelectAll();
    };
    // A list the text only picks from, dropped down: its close refreshes the editor.
    const Step fixedDropped = [this, dropped](TcxCustomTextEdit* e) {
        static_cast<TcxComboBox*>(e)->Properties()->SetDropDownListStyle(lsFixedList);
        Pump();
        dropped(e);
    };
    const auto listEnter = [this] {
        Key(VK_DOWN);
        Key(VK_RETURN);
        Pump();
    };
    const Case cases[] = {
        {"text, a key down", Text, none, keyDown, key(VK_LEFT)},
        {"text, changed by its clear key", Text, clearable, changed, [this] { KeyWith(VK_CONTROL, VK_DELETE); }},
        {"mask, changed by its clear key", Mask, clearable, changed, [this] { KeyWith(VK_CONTROL, VK_DELETE); }},
        {"text, changed by a cut sent to it", Text, typedAndCopied, changed, sent(WM_CUT)},
        {"text, changed by a paste sent to it", Text, typedAndCopied, changed, sent(WM_PASTE)},
        {"mask, changed by a paste sent to it", Mask, typedAndCopied, changed, sent(WM_PASTE)},
        {"mask, changed by a cut sent to it", Mask, typedAndCopied, changed, sent(WM_CUT)},
        {"mask, editing by a cut sent to it", Mask, shownAndCopied, editing, sent(WM_CUT)},
        {"mask, changed by Backspace", Mask, typed, changed, key(VK_BACK)},
        {"text, a key press", Text, none, keyPress, [this] { Type("x"); }},
        {"text, a key up", Text, none, keyUp, key(VK_LEFT)},
        {"text, editing", Text, none, editing, [this] { Type("x"); }},
        {"text, after a navigation key", Text, none, afterKey, key(VK_DOWN)},
        {"text, changed on Escape", Text, typed, changed, key(VK_ESCAPE)},
        {"text, resized by its style's new font", Text, none, resized, bigger},
        {"text, changed by the program's value", Text, none, changed, [this] { edit->SetEditValue(Variant("set")); }},
        {"text, changed by the program's text", Text, none, changed, [this] { edit->SetText("set"); }},
        {"mask, a key press", Mask, none, keyPress, [this] { Type("x"); }},
        {"mask, changed by the program's value", Mask, none, changed, [this] { edit->SetEditValue(Variant("set")); }},
        {"mask, changed by a key", Mask, none, changed, [this] { Type("x"); }},
        {"mask, validated on Enter", Mask, typed, validate, key(VK_RETURN)},
        {"text, validated as the focus leaves", Text, typedWithNext, validate, key(VK_TAB)},
        {"text, value changed as the focus leaves", Text, typedWithNext, valueChanged, key(VK_TAB)},
        {"mask, validated as the focus leaves", Mask, typedWithNext, validate, key(VK_TAB)},
        {"text, validated by a post", Text, typed, validate, post},
        {"text, value changed by a post", Text, typed, valueChanged, post},
        {"mask, validated by a post", Mask, typed, validate, post},
        {"mask, value changed by a post", Mask, typed, valueChanged, post},
        {"text, refused by a post, its form released", Text, typed, refusedReleasing, post, true},
        {"text, refused as the focus leaves, taken back", Text, typedWithNext, refusedBack, key(VK_TAB)},
        {"combo, a key down", Combo, none, keyDown, key(VK_DOWN)},
        {"combo, changed by Down", Combo, none, changed, key(VK_DOWN)},
        {"combo, changed by the program's value", Combo, none, changed, [this] {
             edit->SetEditValue(Variant("High"));
         }},
        {"combo, value changed by Down", Combo, none, valueChanged, key(VK_DOWN)},
        {"combo, changed by a found item", Combo, none, changed, [this] { Type("h"); }},
        {"combo, resized by its style's new font", Combo, none, resized, bigger},
        {"combo, init popup", Combo, none, initPopup, key(VK_F4)},
        {"combo, popup", Combo, none, popup, key(VK_F4)},
        {"combo, close query by the list's close button", Combo, droppedWithClose, closeQuery, clickClose},
        {"combo, close up by Enter", Combo, dropped, closeUp, key(VK_RETURN)},
        {"combo, close up by Escape", Combo, dropped, closeUp, key(VK_ESCAPE)},
        {"combo, changed by the list's Enter", Combo, dropped, changed, [this] {
             Key(VK_DOWN);
             Key(VK_RETURN);
             Pump();
         }},
        {"combo, value changed by the list's Enter", Combo, dropped, valueChanged, [this] {
             Key(VK_DOWN);
             Key(VK_RETURN);
             Pump();
         }},
        {"fixed-list combo, changed by the list's Enter", Combo, fixedDropped, changed, listEnter},
        {"fixed-list combo, value changed by the list's Enter", Combo, fixedDropped, valueChanged, listEnter},
        {"fixed-list combo, close up by Enter", Combo, fixedDropped, closeUp, listEnter},
        {"fixed-list combo, close up by Escape", Combo, fixedDropped, closeUp, key(VK_ESCAPE)},
        {"fixed-list combo, close up by Alt+Up", Combo, fixedDropped, closeUp, [this] { KeyWith(VK_MENU, VK_UP); }},
    };
    for (const Case& c : cases) {
        for (const bool owner : {false, true}) {
            if (c.formOnly && !owner)
                continue;
            SCOPED_TRACE(std::string(c.what) + (owner ? ", its form freed" : ", the editor freed"));
            EnsureForm();
            byForm = owner;
            TcxCustomTextEdit* e = Make(c.kind);
            c.prepare(e);
            ASSERT_NE(edit, nullptr);
            runs = 0;
            c.arm(e);
            c.act();
            Pump();
            EXPECT_EQ(runs, 1) << "the handler ran once";
            // The form goes on to the next case without this one's handlers.
            if (auto* next = form ? static_cast<TWinControl*>(form->FindComponent("Next")) : nullptr)
                next->OnExit = {};
            FreeLeftEdit();
        }
    }
}

// A group box's caption moved to another side by the program lays out its
// children anew: a child's resize handler that frees the group box (or its
// form) ends the change there. (A new caption sizes nothing: the box keeps
// its size and its children theirs.)
TEST_F(FreedByHandlerTest, AGroupBoxChangedStopsWhereAChildsResizeFreesIt)
{
    const struct {
        const char* what;
        std::function<void(TcxGroupBox*)> change;
    } rows[] = {
        {"its caption's side", [](TcxGroupBox* box) { box->SetAlignment(alLeftTop); }},
    };
    for (const auto& r : rows)
        for (const bool owner : {false, true}) {
            SCOPED_TRACE(std::string(r.what) + (owner ? ", its form freed" : ", the group box freed"));
            EnsureForm();
            byForm = owner;
            auto* box = Add<TcxGroupBox>(form, "Box", 20, 40, 200, 120);
            box->SetText("");
            auto* child = Add<TcxTextEdit>(form, "Child", 0, 0, 50, 22);
            child->SetParent(box);
            child->SetAlign(alClient);
            edit = box;
            Pump();
            runs = 0;
            child->OnResize = Freeing<TNotifyEvent>();
            box->OnResize = Freeing<TNotifyEvent>();
            r.change(box);
            Pump();
            EXPECT_EQ(runs, 1) << "a resize handler ran once";
            FreeLeftEdit();
        }
}

// Every registered kind, shown a program's value, its text or the value
// shown anew by its properties, from its own change handler freed: the
// editor's showing of it stops there.
struct EveryKindFreedTest : FreedByHandlerTest {
    void SetUp() override
    {
        FreedByHandlerTest::SetUp();
        FillList(*list, *source, 1, "item");
    }
    // A lookup list of three records, ids from first, names prefix and id.
    static void FillList(TMemDataSet& data, TDataSource& to, int first, const std::string& prefix)
    {
        data.FieldDefs().Add("id", ftInteger);
        data.FieldDefs().Add("name", ftString, 20);
        data.Open();
        for (int i = first; i < first + 3; ++i)
            data.AppendRecord({Variant(i), Variant(prefix + std::to_string(i))});
        to.SetDataSet(&data);
    }
    TcxCustomEdit* MakeKind(TClass kind)
    {
        ObjectPtr<TcxCustomEditProperties> sample(
            CreateInstance<TcxCustomEditProperties>(kind, static_cast<TPersistent*>(nullptr)));
        edit = CreateInstance<TcxCustomEdit>(sample->GetContainerClass(), static_cast<TComponent*>(form));
        edit->SetBounds(20, 40, 160, 60);
        edit->SetParent(form);
        return edit;
    }
    // A program's change of an editor shown with its value, the change
    // handler freeing the editor (or its form): the handler runs once, the
    // setter stopping there.
    template <class Editor, class Properties>
    void ExpectChangeStopsWhereItFrees(bool owner, const std::function<void(Editor*)>& show,
                                       const std::function<void(Properties*)>& change)
    {
        SCOPED_TRACE(owner ? "its form freed" : "the editor freed");
        EnsureForm();
        byForm = owner;
        auto* e = static_cast<Editor*>(MakeKind(Properties::StaticClass()));
        show(e);
        Pump();
        runs = 0;
        e->Properties()->OnChange = Freeing<TNotifyEvent>();
        change(e->Properties());
        Pump();
        EXPECT_EQ(runs, 1) << "the shown text changed once";
        FreeLeftEdit();
    }

    // A small picture as an image editor stores it.
    static Variant Picture()
    {
        auto bitmap = MakeObject<TBitmap>();
        bitmap->SetSize(3, 2);
        TMemoryStream stream;
        bitmap->SaveToStream(stream);
        return Variant(std::string(stream.Bytes().begin(), stream.Bytes().end()));
    }

    ObjectPtr<TMemDataSet> list = MakeObject<TMemDataSet>(nullptr);
    ObjectPtr<TDataSource> source = MakeObject<TDataSource>(nullptr);
};

TEST_F(EveryKindFreedTest, NothingOfAnyKindRunsOnAfterAProgramsChangeFreesIt)
{
    using Step = std::function<void(TcxCustomEdit*)>;
    struct Row {
        Step prepare;
        Variant value;
        // Where the kind's text is its value.
        std::optional<std::string> text;
        // A property the program sets that changes what the value shows.
        Step reshow;
        // The program's value raises the change and value-changed handlers.
        bool changes = true;
        bool valueChanges = true;
    };
    const auto none = [](TcxCustomEdit*) {};
    const auto three = [](TcxCustomEdit* e) {
        auto* items = static_cast<TcxImageComboBox*>(e)->Properties()->Items();
        for (int i = 1; i <= 3; ++i) {
            TcxImageComboBoxItem* item = items->Add();
            item->SetValue(Variant(i));
            item->SetDescription("item" + std::to_string(i));
        }
    };
    const auto buttons = [](TcxCustomEdit* e) {
        auto* items = static_cast<TcxRadioGroup*>(e)->Properties()->Items();
        for (int i = 1; i <= 3; ++i)
            static_cast<TcxRadioGroupItem*>(items->Add())->SetValue(Variant(i));
    };
    const auto listed = [this](TcxCustomEdit* e) {
        TcxLookupComboBoxProperties* p = static_cast<TcxLookupComboBox*>(e)->Properties();
        p->SetListSource(source.get());
        p->SetKeyFieldNames("id");
        p->SetListFieldNames("name");
    };
    const Step upper = [](TcxCustomEdit* e) {
        static_cast<TcxCustomTextEditProperties*>(e->Properties())->SetCharCase(ecUpperCase);
    };
    const Step formatted = [](TcxCustomEdit* e) {
        static_cast<TcxCustomTextEditProperties*>(e->Properties())->SetDisplayFormat("0.00");
    };
    const Step dateOnly = [](TcxCustomEdit* e) { static_cast<TcxDateEdit*>(e)->Properties()->SetShowTime(false); };
    // A mask of each kind, and a narrower one that shows the text anew.
    const auto masked = [](TcxEditMaskKind kind, const char* mask) {
        return [kind, mask](TcxCustomEdit* e) {
            auto* p = static_cast<TcxMaskEdit*>(e)->Properties();
            p->SetMaskKind(kind);
            p->SetEditMask(mask);
        };
    };
    const auto narrowed = [](const char* mask) {
        return [mask](TcxCustomEdit* e) { static_cast<TcxMaskEdit*>(e)->Properties()->SetEditMask(mask); };
    };
    const Step hours = [](TcxCustomEdit* e) {
        static_cast<TcxTimeEdit*>(e)->Properties()->SetTimeFormat(tfHour);
    };
    const Step renamed = [](TcxCustomEdit* e) {
        static_cast<TcxImageComboBox*>(e)->Properties()->Items()->Items(1)->SetDescription("renamed");
    };
    const Step keysShown = [](TcxCustomEdit* e) {
        static_cast<TcxLookupComboBox*>(e)->Properties()->SetListFieldNames("id");
    };
    const Step stretched = [](TcxCustomEdit* e) { static_cast<TcxImage*>(e)->Properties()->SetStretch(true); };
    const Step checkedOther = [](TcxCustomEdit* e) {
        static_cast<TcxCheckBox*>(e)->Properties()->SetValueChecked(Variant(std::string("yes")));
    };
    const Variant word(std::string("set"));
    const Variant picture = Picture();
    // Every registered kind has its rows: a kind added later fails here
    // until it has one.
    const std::multimap<std::string, Row> rows = {
        {"TcxTextEditProperties", {none, word, "set", nullptr}},
        {"TcxMaskEditProperties", {masked(emkStandard, "LLL"), word, "set", narrowed(">LLL")}},
        {"TcxMaskEditProperties", {masked(emkRegExpr, "[a-z]*"), word, "set", narrowed("[a-z][a-z]")}},
        {"TcxMaskEditProperties", {masked(emkRegExprEx, "[a-z]*"), word, "set", narrowed("[a-z][a-z]")}},
        {"TcxButtonEditProperties", {none, word, "set", nullptr}},
        {"TcxComboBoxProperties", {none, word, "set", nullptr}},
        {"TcxPopupEditProperties", {none, word, "set", nullptr}},
        {"TcxMRUEditProperties", {none, word, "set", nullptr}},
        {"TcxMemoProperties", {none, word, "set", nullptr}},
        {"TcxHyperLinkEditProperties", {none, word, "set", nullptr}},
        {"TcxSpinEditProperties", {none, Variant(5), "5", formatted}},
        {"TcxCalcEditProperties", {none, Variant(5.0), "5", formatted}},
        {"TcxCurrencyEditProperties", {none, Variant(5.0), std::nullopt, formatted}},
        {"TcxDateEditProperties", {none, Variant(45000.5), std::nullopt, dateOnly}},
        {"TcxTimeEditProperties", {none, Variant(0.5), std::nullopt, hours}},
        // Its text only picks from the list.
        {"TcxImageComboBoxProperties", {three, Variant(2), std::nullopt, renamed}},
        {"TcxLookupComboBoxProperties", {listed, Variant(2), "item2", keysShown}},
        {"TcxBlobEditProperties", {none, word, std::nullopt, nullptr}},
        {"TcxCheckBoxProperties", {none, Variant(true), std::nullopt, checkedOther}},
        // No property changes the value it shows.
        {"TcxRadioGroupProperties", {buttons, Variant(2), std::nullopt, nullptr}},
        // A bar shows its value; nobody edits it.
        {"TcxProgressBarProperties", {none, Variant(50), std::nullopt, nullptr, false}},
        // The program's picture is the value as stored: no handler hears of it.
        {"TcxImageProperties", {none, picture, std::nullopt, stretched, false, false}},
    };
    enum Act { ByValue, ByText, ByProperties };
    struct Case {
        Act act;
        bool focused, valueChanged, owner;
    };
    // Frees the editor or its form from the armed handler, which ran as the
    // row says.
    const auto run = [this](const std::string& name, TClass kind, const Row& r, const Case& c) {
        SCOPED_TRACE(name + (c.act == ByText ? ", by text" : c.act == ByProperties ? ", by properties" : ", by value") +
                     (c.focused ? ", focused" : "") + (c.valueChanged ? ", value changed" : ", changed") +
                     (c.owner ? ", its form freed" : ", the editor freed"));
        EnsureForm();
        byForm = c.owner;
        TcxCustomEdit* e = MakeKind(kind);
        r.prepare(e);
        if (c.act == ByProperties)
            e->SetEditValue(r.value);
        if (c.focused && e->CanFocus())
            e->SetFocus();
        Pump();
        runs = 0;
        if (c.valueChanged)
            e->Properties()->OnEditValueChanged = Freeing<TNotifyEvent>();
        else
            e->Properties()->OnChange = Freeing<TNotifyEvent>();
        if (c.act == ByText)
            e->SetText(*r.text);
        else if (c.act == ByProperties)
            r.reshow(e);
        else
            e->SetEditValue(r.value);
        Pump();
        const bool raised = c.act != ByValue || (c.valueChanged ? r.valueChanges : r.changes);
        EXPECT_EQ(runs, raised ? 1 : 0) << "the handler ran as the row says";
        FreeLeftEdit();
    };
    TcxRegisteredClasses* kinds = GetRegisteredEditProperties();
    ASSERT_GT(kinds->Count(), 0);
    for (int i = 0; i < kinds->Count(); ++i) {
        const std::string name = kinds->Items(i)->ClassName();
        const auto [first, last] = rows.equal_range(name);
        if (first == last)
            ADD_FAILURE() << name << " has no row";
        for (auto row = first; row != last; ++row) {
            const Row& r = row->second;
            for (const Act act : {ByValue, ByText, ByProperties}) {
                if ((act == ByText && !r.text) || (act == ByProperties && !r.reshow))
                    continue;
                for (const bool focused : {false, true})
                    for (const bool valueChanged : {false, true})
                        for (const bool owner : {false, true}) {
                            // A property shows the value anew, unfocused; the value stays.
                            if (act == ByProperties && (focused || valueChanged))
                                continue;
                            run(name, kinds->Items(i), r, {act, focused, valueChanged, owner});
                        }
            }
        }
    }
}

// A program's change of an image combo's items, each part of it a change
// of what the editor shows (one item copied over the shown one, or all of
// them given anew): the change handler the first raises frees the editor
// (or its form), and the change stops there. (The other kinds' items and
// lists show nothing new when changed: no handler hears of them.)
TEST_F(EveryKindFreedTest, AnImageCombosItemsChangedStopWhereTheirChangeFreesTheEditor)
{
    using Step = std::function<void(TcxImageComboBoxProperties*)>;
    ObjectPtr<TcxImageComboBoxProperties> given(
        CreateObject<TcxImageComboBoxProperties>(static_cast<TPersistent*>(nullptr)));
    for (int i = 1; i <= 3; ++i) {
        TcxImageComboBoxItem* item = given->Items()->Add();
        item->SetValue(Variant(i));
        item->SetDescription("given" + std::to_string(i));
        item->SetImageIndex(0);
    }
    TcxImageComboBoxItem* copied = given->Items()->Items(1);
    const struct {
        const char* name;
        Step change;
    } rows[] = {
        {"the shown item copied over", [copied](TcxImageComboBoxProperties* p) { p->Items()->Items(1)->Assign(copied); }},
        {"the items given anew", [&given](TcxImageComboBoxProperties* p) { p->SetItems(given->Items()); }},
    };
    const auto show = [](TcxImageComboBox* e) {
        for (int i = 1; i <= 3; ++i) {
            TcxImageComboBoxItem* item = e->Properties()->Items()->Add();
            item->SetValue(Variant(i));
            item->SetDescription("item" + std::to_string(i));
        }
        e->SetEditValue(Variant(2));
    };
    for (const auto& r : rows)
        for (const bool owner : {false, true}) {
            SCOPED_TRACE(r.name);
            ExpectChangeStopsWhereItFrees<TcxImageComboBox, TcxImageComboBoxProperties>(owner, show, r.change);
        }
}

// A lookup combo box's list given other columns, or the shown record of
// its list renamed, what it shows changing with them: the change handler
// raised frees the editor (or its form), and the change stops there.
TEST_F(EveryKindFreedTest, ALookupCombosListChangedStopsWhereItsChangeFreesTheEditor)
{
    using Step = std::function<void(TcxLookupComboBoxProperties*)>;
    ObjectPtr<TcxLookupComboBoxProperties> keysShown(
        CreateObject<TcxLookupComboBoxProperties>(static_cast<TPersistent*>(nullptr)));
    keysShown->SetListSource(source.get());
    keysShown->SetKeyFieldNames("id");
    keysShown->SetListFieldNames("id");
    int renamed = 0;
    const struct {
        const char* name;
        Step change;
    } rows[] = {
        {"other columns", [&](TcxLookupComboBoxProperties* p) { p->SetListColumns(keysShown->ListColumns()); }},
        // Not a setter: the program renames the shown record in the list.
        {"the shown record renamed", [&](TcxLookupComboBoxProperties*) {
             list->Locate("id", Variant(2), {});
             list->Edit();
             list->FieldByName("name")->SetAsString("renamed" + std::to_string(++renamed));
             list->Post();
         }},
    };
    const auto show = [this](TcxLookupComboBox* e) {
        e->Properties()->SetListSource(source.get());
        e->Properties()->SetKeyFieldNames("id");
        e->Properties()->SetListFieldNames("name");
        e->SetEditValue(Variant(2));
    };
    for (const auto& r : rows)
        for (const bool owner : {false, true}) {
            SCOPED_TRACE(r.name);
            ExpectChangeStopsWhereItFrees<TcxLookupComboBox, TcxLookupComboBoxProperties>(owner, show, r.change);
        }
}

// Every published setter of every drop-down kind, its sub-objects' and its
// first item's among them, set by a program to each other value while a
// change handler frees the editor (or its form): the setter stops where the
// handler freed it. The table is the kinds' own published list.
struct EverySetterFreedTest : EveryKindFreedTest {
    // A setter reached by its path of names from the editor's properties.
    struct Setting {
        std::string name;
        std::vector<std::string> path;
        int item = -1;  // the collection item the last name is read on
        std::function<void(TObject&, const TPropInfo&)> set;
    };
    static TObject* Resolve(TObject* root, const std::vector<std::string>& path, int item)
    {
        TObject* object = root;
        for (const std::string& name : path) {
            const TPropInfo* prop = object->ClassType()->FindProperty(name);
            object = prop ? prop->GetObject(*object) : nullptr;
            if (!object)
                return nullptr;
        }
        if (item >= 0) {
            auto* items = As<TCollection>(object);
            return items && item < items->Count() ? items->Items(item) : nullptr;
        }
        return object;
    }
    // Each value other than the one held, for the value kinds.
    std::vector<Variant> OtherValues(const TPropInfo& prop, const Variant& held)
    {
        std::vector<Variant> values;
        switch (prop.Kind) {
        case pkBoolean:
            values.push_back(Variant(!held.AsBoolean()));
            break;
        case pkEnumeration: {
            // Each value of a short enumeration; of a long one its ends and middle.
            const int lo = prop.EnumType->MinValue, hi = prop.EnumType->MaxValue();
            for (int v = lo; v <= hi; ++v)
                if (v != held.AsInteger() && (hi - lo < 4 || v == lo || v == hi || v == (lo + hi) / 2))
                    values.push_back(Variant(v));
            break;
        }
        case pkSet:
            for (int v = 0; prop.EnumType && v <= prop.EnumType->MaxValue() && v < 63; ++v)
                values.push_back(Variant(static_cast<std::int64_t>(held.AsInt64() ^ (std::int64_t{1} << v))));
            break;
        case pkInteger:
        case pkInt64:
            for (const int v : {0, 1, 2, held.AsInteger() + 1})
                if (v != held.AsInteger())
                    values.push_back(Variant(v));
            break;
        case pkChar:
            values.push_back(Variant(static_cast<int>('x')));
            break;
        case pkFloat:
        case pkCurrency:
            values.push_back(Variant(held.AsDouble() + 1.5));
            break;
        case pkString:
            for (const char* v : {"", "id", "name", "name;id", "0.00", "item1"})
                if (VarToStr(held) != v)
                    values.push_back(Variant(std::string(v)));
            break;
        case pkVariant:
            values.push_back(Variant(3));
            values.push_back(Variant(std::string("item1")));
            break;
        default:
            break;
        }
        return values;
    }
    void AddSettings(TObject* object, const std::vector<std::string>& path, int item, int depth,
                     std::vector<Setting>& out)
    {
        std::string where;
        for (const std::string& name : path)
            where += name + ".";
        if (item >= 0)
            where += "Items[" + std::to_string(item) + "].";
        for (const TPropInfo* prop : object->ClassType()->Properties()) {
            if (prop->ReadOnly || prop->Kind == pkEvent)
                continue;
            const std::string name = where + prop->Name;
            if (prop->GetValue && prop->SetValue) {
                for (const Variant& v : OtherValues(*prop, prop->GetValue(*object)))
                    out.push_back({name + " = " + VarToStr(v), path, item,
                                   [v](TObject& o, const TPropInfo& p) { p.SetValue(o, v); }});
                continue;
            }
            TObject* sub = prop->GetObject ? prop->GetObject(*object) : nullptr;
            if (prop->Kind == pkComponent) {
                if (prop->ObjectClass && prop->ObjectClass->InheritsFrom(TDataSource::StaticClass()))
                    out.push_back({name + " = another source", path, item,
                                   [this](TObject& o, const TPropInfo& p) { p.SetObject(o, other.get()); }});
                if (sub)
                    out.push_back({name + " = none", path, item,
                                   [](TObject& o, const TPropInfo& p) { p.SetObject(o, nullptr); }});
                continue;
            }
            if (prop->Kind == pkStrings && prop->SetObject) {
                out.push_back({name + " given anew", path, item, [](TObject& o, const TPropInfo& p) {
                                   ObjectPtr<TStringList> given = MakeObject<TStringList>();
                                   given->Add("item2");
                                   given->Add("other");
                                   p.SetObject(o, given.get());
                               }});
                continue;
            }
            if (!sub || depth >= 2)
                continue;
            std::vector<std::string> inner = path;
            if (item >= 0)
                continue;  // an item's own sub-objects: deep enough
            inner.push_back(prop->Name);
            AddSettings(sub, inner, -1, depth + 1, out);
            if (auto* items = As<TCollection>(sub); items && items->Count() > 1)
                AddSettings(items->Items(1), inner, 1, depth + 1, out);
        }
    }
    // The last name of a setting's path is read on the object it resolves to.
    static const TPropInfo* Prop(TObject* object, const std::string& name)
    {
        const auto eq = name.find(" ");
        std::string last = name.substr(0, eq);
        if (const auto dot = last.rfind('.'); dot != std::string::npos)
            last = last.substr(dot + 1);
        return object->ClassType()->FindProperty(last);
    }

    void SetUp() override
    {
        EveryKindFreedTest::SetUp();
        FillList(*otherList, *other, 2, "other");
    }
    void Show(TcxCustomEdit* e);
    enum FreeingHandler { OnChange, OnEditValueChanged, OnEditing, OnCloseUp, OnAssignPicture, OnResize };
    // A user's act on a new focused editor of the kind whose armed handler
    // frees it (or its form): the handler runs once at most, the act
    // stopping there. Returns the handler's runs.
    int RunsOfAUsersAct(TClass kind, FreeingHandler handler, bool owner, const std::function<void(TcxCustomEdit*)>& act,
                        const std::function<void(TcxCustomEdit*)>& prepare = nullptr)
    {
        EnsureForm();
        byForm = owner;
        TcxCustomEdit* e = MakeKind(kind);
        Show(e);
        if (prepare)
            prepare(e);
        e->SetFocus();
        Pump();
        runs = 0;
        if (handler == OnChange)
            e->Properties()->OnChange = Freeing<TNotifyEvent>();
        else if (handler == OnEditValueChanged)
            e->Properties()->OnEditValueChanged = Freeing<TNotifyEvent>();
        else if (handler == OnEditing)
            e->OnEditing = Freeing<TcxEditEditingEvent>();
        else if (handler == OnAssignPicture)
            static_cast<TcxBlobEdit*>(e)->Properties()->OnAssignPicture = Freeing<TcxImageAssignPictureEvent>();
        else if (handler == OnResize)
            e->OnResize = Freeing<TNotifyEvent>();
        else
            DropDown(static_cast<TcxCustomTextEdit*>(e))->OnCloseUp = Freeing<TNotifyEvent>();
        act(e);
        Pump();
        EXPECT_LE(runs, 1) << "the handler ran again after it freed the editor";
        const int ran = runs;
        FreeLeftEdit();
        Screen().MoveMouse(POINT{390, 290});
        Pump();
        return ran;
    }
    // How often each pick ran each handler, over the kinds.
    std::map<std::string, std::map<int, int>> pickRuns;
    void TrySettings(TClass kind, bool focused);

    ObjectPtr<TMemDataSet> otherList = MakeObject<TMemDataSet>(nullptr);
    ObjectPtr<TDataSource> other = MakeObject<TDataSource>(nullptr);
};

// A value shown by each kind, and the lists it is picked from. A kind
// registered later fails here until it has one.
void EverySetterFreedTest::Show(TcxCustomEdit* e)
{
    const std::string kind = e->Properties()->ClassName();
    if (auto* lookup = As<TcxLookupComboBox>(e)) {
        TcxLookupComboBoxProperties* p = lookup->Properties();
        p->SetListSource(source.get());
        p->SetKeyFieldNames("id");
        p->SetListFieldNames("name;id");
        e->SetEditValue(Variant(2));
    } else if (auto* image = As<TcxImageComboBox>(e)) {
        for (int i = 1; i <= 3; ++i) {
            TcxImageComboBoxItem* item = image->Properties()->Items()->Add();
            item->SetValue(Variant(i));
            item->SetDescription("item" + std::to_string(i));
        }
        e->SetEditValue(Variant(2));
    } else if (auto* group = As<TcxRadioGroup>(e)) {
        for (int i = 1; i <= 3; ++i)
            static_cast<TcxRadioGroupItem*>(group->Properties()->Items()->Add())->SetValue(Variant(i));
        e->SetEditValue(Variant(2));
    } else if (auto* combo = As<TcxComboBox>(e)) {
        for (const char* item : {"item1", "item2", "item3"})
            combo->Properties()->Items()->Add(item);
        e->SetEditValue(Variant(std::string("item2")));
    } else if (auto* mru = As<TcxMRUEdit>(e)) {
        for (const char* item : {"item1", "item2", "item3"})
            mru->Properties()->LookupItems()->Add(item);
        e->SetEditValue(Variant(std::string("item2")));
    } else {
        static const std::map<std::string, Variant> values = {
            {"TcxTextEditProperties", Variant(std::string("item2"))},
            {"TcxMaskEditProperties", Variant(std::string("item2"))},
            {"TcxButtonEditProperties", Variant(std::string("item2"))},
            {"TcxPopupEditProperties", Variant(std::string("item2"))},
            {"TcxMemoProperties", Variant(std::string("item2"))},
            {"TcxHyperLinkEditProperties", Variant(std::string("item2"))},
            {"TcxBlobEditProperties", Variant(std::string("item2"))},
            {"TcxSpinEditProperties", Variant(5)},
            {"TcxCalcEditProperties", Variant(5.25)},
            {"TcxCurrencyEditProperties", Variant(5.25)},
            {"TcxDateEditProperties", Variant(45000.5)},
            {"TcxTimeEditProperties", Variant(0.5)},
            {"TcxCheckBoxProperties", Variant(true)},
            {"TcxProgressBarProperties", Variant(50)},
            {"TcxImageProperties", Picture()},
        };
        const auto value = values.find(kind);
        if (value == values.end())
            ADD_FAILURE() << kind << " shows no value";
        else
            e->SetEditValue(value->second);
    }
    Pump();
}

// Each setting of one kind tried on a new editor, shown its value (and
// focused, its inner edit holding the focus), both change handlers and the
// resize handler freeing: whichever the setter raises first. The editor and
// its form are freed by turns, setting by setting.
void EverySetterFreedTest::TrySettings(TClass kind, bool focused)
{
    EnsureForm();
    std::vector<Setting> settings;
    {
        byForm = false;
        TcxCustomEdit* e = MakeKind(kind);
        Show(e);
        AddSettings(e->Properties(), {}, -1, 0, settings);
        std::exchange(edit, nullptr)->Free();
    }
    for (std::size_t i = 0; i < settings.size(); ++i) {
        const Setting& s = settings[i];
        const bool owner = i % 2 == 1;
        SCOPED_TRACE(kind->ClassName() + ": " + s.name + (focused ? ", focused" : "") +
                     (owner ? ", its form freed" : ", the editor freed"));
        EnsureForm();
        byForm = owner;
        TcxCustomEdit* e = MakeKind(kind);
        Show(e);
        if (focused && e->CanFocus()) {
            e->SetFocus();
            Pump();
            ASSERT_TRUE(e->Focused());
        }
        TObject* target = Resolve(e->Properties(), s.path, s.item);
        const TPropInfo* prop = target ? Prop(target, s.name) : nullptr;
        ASSERT_NE(prop, nullptr);
        runs = 0;
        e->Properties()->OnEditValueChanged = Freeing<TNotifyEvent>();
        e->Properties()->OnChange = Freeing<TNotifyEvent>();
        // A setting that sizes the editor anew reaches the application's resize handler.
        e->OnResize = Freeing<TNotifyEvent>();
        try {
            s.set(*target, *prop);
        } catch (const std::exception&) {
            // A value the setter refuses: what it did before is still judged.
        }
        Pump();
        EXPECT_LE(runs, 1) << "a handler ran after one freed the editor";
        FreeLeftEdit();
    }
}

TEST_F(EverySetterFreedTest, EveryPublishedSetterOfADropDownKindStopsWhereItsChangeFreesTheEditor)
{
    TcxRegisteredClasses* kinds = GetRegisteredEditProperties();
    int kindsTried = 0;
    for (int k = 0; k < kinds->Count(); ++k) {
        const TClass kind = kinds->Items(k);
        if (!kind->InheritsFrom(TcxCustomComboBoxProperties::StaticClass()))
            continue;
        ++kindsTried;
        for (const bool focused : {false, true})
            TrySettings(kind, focused);
    }
    EXPECT_EQ(kindsTried, 4) << "the combo kinds registered";
}

// The same for every other registered kind: the drop-down and button
// kinds, the text kinds and those that draw their value.
TEST_F(EverySetterFreedTest, EveryPublishedSetterOfEveryOtherKindStopsWhereItsChangeFreesTheEditor)
{
    TcxRegisteredClasses* kinds = GetRegisteredEditProperties();
    ASSERT_GT(kinds->Count(), 4);
    for (int k = 0; k < kinds->Count(); ++k) {
        const TClass kind = kinds->Items(k);
        if (kind->InheritsFrom(TcxCustomComboBoxProperties::StaticClass()))
            continue;
        for (const bool focused : {false, true})
            TrySettings(kind, focused);
    }
}

// The user's pick of another item from a combo kind's list, by the mouse or
// the keys, dropped down or not, or pasted: a change, value-changed or
// editing handler it raises frees the editor (or its form), and the pick
// stops there.
TEST_F(EverySetterFreedTest, AUsersPickFromEveryComboKindStopsWhereItsHandlerFreesTheEditor)
{
    using Step = std::function<void(TcxCustomEdit*)>;
    const auto dropped = [this](TcxCustomEdit* e) {
        Key(VK_F4);
        Pump();
        ASSERT_TRUE(static_cast<TcxCustomDropDownEdit*>(e)->DroppedDown());
    };
    // The centre of the list's third row, in screen pixels.
    const auto thirdRow = [](TcxCustomEdit* e) {
        if (auto* lookup = As<TcxLookupComboBox>(e)) {
            TcxCustomLookupGrid* grid = lookup->Properties()->Grid();
            TcxLookupGridViewInfo* view = grid->ViewInfo();
            const int h = view->GetRowHeight(), row = 2 - view->GetTopRowIndex();
            return grid->ClientToScreen(POINT{grid->Width() / 2, view->GetHeaderHeight() + h * row + h / 2});
        }
        TcxCustomEditListBox* list = static_cast<TcxCustomComboBox*>(e)->ComboLookupData()->ComboList();
        const int h = list->GetItemHeight(2);
        return list->ClientToScreen(POINT{list->Width() / 2, h * (2 - list->TopIndex()) + h / 2});
    };
    const struct {
        const char* name;
        Step act;
    } picks[] = {
        {"a click on the list's row", [&](TcxCustomEdit* e) {
             dropped(e);
             const POINT on = thirdRow(e);
             Screen().MoveMouse(on);
             Screen().ButtonDown(on);
             Pump();
             Screen().ButtonUp(on);
         }},
        {"Down and Enter in the list", [&](TcxCustomEdit* e) {
             dropped(e);
             Key(VK_DOWN);
             Key(VK_RETURN);
         }},
        {"Down in a list showing its item at once", [&](TcxCustomEdit* e) {
             static_cast<TcxCustomComboBoxProperties*>(e->Properties())->SetImmediateUpdateText(true);
             dropped(e);
             Key(VK_DOWN);
         }},
        {"Down on the closed editor", [this](TcxCustomEdit*) { Key(VK_DOWN); }},
        {"the wheel on the closed editor", [this](TcxCustomEdit* e) {
             const POINT on = e->ClientToScreen(POINT{20, 10});
             Screen().MoveMouse(on);
             Screen().Wheel(on, -120);
         }},
        {"an item's text pasted", [this](TcxCustomEdit*) {
             Clipboard()->SetAsText("item3");
             Screen().KeyDown(VK_CONTROL);
             Screen().PressKey('V');
             Screen().KeyUp(VK_CONTROL);
         }},
    };
    TcxRegisteredClasses* kinds = GetRegisteredEditProperties();
    int kindsTried = 0;
    for (int k = 0; k < kinds->Count(); ++k) {
        const TClass kind = kinds->Items(k);
        if (!kind->InheritsFrom(TcxCustomComboBoxProperties::StaticClass()))
            continue;
        ++kindsTried;
        for (const auto& pick : picks)
            for (const FreeingHandler handler : {OnChange, OnEditValueChanged, OnEditing})
                for (const bool owner : {false, true}) {
                    SCOPED_TRACE(kind->ClassName() + ": " + pick.name +
                                 (handler == OnChange ? ", changed" : handler == OnEditValueChanged ? ", value changed" : ", editing") +
                                 (owner ? ", its form freed" : ", the editor freed"));
                    pickRuns[pick.name][handler] += RunsOfAUsersAct(kind, handler, owner, pick.act);
                }
    }
    EXPECT_EQ(kindsTried, 4) << "the combo kinds registered";
    // Each pick reaches each handler in some kind, or it tried nothing.
    for (const auto& pick : picks)
        for (const FreeingHandler handler : {OnChange, OnEditValueChanged, OnEditing})
            EXPECT_GT(pickRuns[pick.name][handler], 0) << pick.name << ", handler " << handler;
}

// The user's value from the popup of every other drop-down kind, taken by
// the mouse or the keys: a change, value-changed, editing or close-up
// handler it raises frees the editor (or its form), and the popup's close
// stops there.
TEST_F(EverySetterFreedTest, AUsersValueFromEveryOtherPopupStopsWhereItsHandlerFreesTheEditor)
{
    using Step = std::function<void(TcxCustomEdit*)>;
    const auto dropped = [this](TcxCustomEdit* e) {
        Key(VK_F4);
        Pump();
        ASSERT_TRUE(static_cast<TcxCustomDropDownEdit*>(e)->DroppedDown());
    };
    const auto clickDay = [this, dropped](int row, int col) {
        return [this, dropped, row, col](TcxCustomEdit* e) {
            dropped(e);
            TcxPopupCalendar* calendar = static_cast<TcxDateEdit*>(e)->Calendar();
            const RECT cell = calendar->CellRect(row, col);
            const POINT on = calendar->ClientToScreen(POINT{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2});
            Screen().MoveMouse(on);
            Screen().ButtonDown(on);
            Pump();
            Screen().ButtonUp(on);
        };
    };
    // A button of the open calendar or of the blob's popup clicked.
    const auto click = [this](TWinControl* button) {
        ASSERT_TRUE(button && button->Showing());
        const POINT on = button->ClientToScreen(POINT{button->Width() / 2, button->Height() / 2});
        Screen().MoveMouse(on);
        Screen().ButtonDown(on);
        Pump();
        Screen().ButtonUp(on);
    };
    const auto calendarButton = [this, dropped, click](TcxButton* (TcxCustomCalendar::*which)() const, bool right) {
        return [this, dropped, click, which, right](TcxCustomEdit* e) {
            dropped(e);
            if (right)
                Key(VK_RIGHT);
            click((static_cast<TcxDateEdit*>(e)->Calendar()->*which)());
        };
    };
    const Step withTime = [](TcxCustomEdit* e) { static_cast<TcxDateEdit*>(e)->Properties()->SetKind(ckDateTime); };
    const Step withNow = [](TcxCustomEdit* e) {
        static_cast<TcxDateEdit*>(e)->Properties()->SetDateButtons(TDateButtons{btnNow, btnClear, btnToday});
        static_cast<TcxDateEdit*>(e)->Properties()->SetKind(ckDateTime);
    };
    // A picture shown, cut in the open popup by its key.
    const Step pictured = [](TcxCustomEdit* e) {
        static_cast<TcxBlobEdit*>(e)->Properties()->SetBlobEditKind(bekPict);
        e->SetEditValue(Picture());
    };
    const auto cut = [this, dropped](TcxCustomEdit* e) {
        dropped(e);
        KeyWith(VK_SHIFT, VK_DELETE);
    };
    struct Pick {
        const char* name;
        Step act;
        Step prepare = nullptr;
        // A picture taken is told to the assign-picture handler as well.
        bool assigns = false;
    };
    // Every registered drop-down kind other than the combos has its rows; a
    // kind added later fails here until it has one.
    const std::multimap<std::string, Pick> picks = {
        {"TcxDateEditProperties", {"the next day by Right and Enter", [this, dropped](TcxCustomEdit* e) {
             dropped(e);
             Key(VK_RIGHT);
             Key(VK_RETURN);
         }}},
        {"TcxDateEditProperties", {"the next day by Right and Tab", [this, dropped](TcxCustomEdit* e) {
             static_cast<TcxDateEdit*>(e)->Properties()->SetPostPopupValueOnTab(true);
             dropped(e);
             Key(VK_RIGHT);
             Key(VK_TAB);
         }}},
        {"TcxDateEditProperties", {"a day clicked", clickDay(4, 4)}},
        {"TcxDateEditProperties", {"Today clicked", calendarButton(&TcxCustomCalendar::TodayButton, false)}},
        {"TcxDateEditProperties", {"Clear clicked", calendarButton(&TcxCustomCalendar::ClearButton, false)}},
        {"TcxDateEditProperties", {"the next day by Right and OK clicked",
                                   calendarButton(&TcxCustomCalendar::OKButton, true), withTime}},
        {"TcxDateEditProperties", {"Now clicked", calendarButton(&TcxCustomCalendar::NowButton, false), withNow}},
        {"TcxCalcEditProperties", {"a number typed and Enter", [this, dropped](TcxCustomEdit* e) {
             dropped(e);
             Type("7");
             Key(VK_RETURN);
         }}},
        {"TcxCalcEditProperties", {"a division by nought and Enter", [this, dropped](TcxCustomEdit* e) {
             dropped(e);
             Type("1/0");
             Key(VK_RETURN);
         }}},
        {"TcxBlobEditProperties", {"a text typed and Ctrl+Enter", [this, dropped](TcxCustomEdit* e) {
             dropped(e);
             Type("x");
             KeyWith(VK_CONTROL, VK_RETURN);
         }}},
        {"TcxBlobEditProperties", {"a text typed and OK clicked", [this, dropped, click](TcxCustomEdit* e) {
             dropped(e);
             Type("x");
             click(static_cast<TcxBlobEdit*>(e)->OKButton());
         }}},
        {"TcxBlobEditProperties", {"a picture cut and Enter", [this, cut](TcxCustomEdit* e) {
             cut(e);
             Key(VK_RETURN);
         }, pictured, true}},
        {"TcxBlobEditProperties", {"a picture cut and OK clicked", [cut, click](TcxCustomEdit* e) {
             cut(e);
             click(static_cast<TcxBlobEdit*>(e)->OKButton());
         }, pictured, true}},
        // Its popup holds the application's own control: no value of its own.
        {"TcxPopupEditProperties", {"none", nullptr}},
    };
    const char* const handlerNames[] = {", changed", ", value changed", ", editing", ", closed up", ", picture assigned"};
    TcxRegisteredClasses* kinds = GetRegisteredEditProperties();
    for (int k = 0; k < kinds->Count(); ++k) {
        const TClass kind = kinds->Items(k);
        if (!kind->InheritsFrom(TcxCustomDropDownEditProperties::StaticClass()) ||
            kind->InheritsFrom(TcxCustomComboBoxProperties::StaticClass()))
            continue;
        const auto [first, last] = picks.equal_range(kind->ClassName());
        if (first == last)
            ADD_FAILURE() << kind->ClassName() << " has no row";
        for (auto pick = first; pick != last; ++pick) {
            if (!pick->second.act)
                continue;
            int changes = 0, assigned = 0;
            for (const FreeingHandler handler : {OnChange, OnEditValueChanged, OnEditing, OnCloseUp, OnAssignPicture})
                for (const bool owner : {false, true}) {
                    if (handler == OnAssignPicture && !pick->second.assigns)
                        continue;
                    SCOPED_TRACE(kind->ClassName() + ": " + pick->second.name + handlerNames[handler] +
                                 (owner ? ", its form freed" : ", the editor freed"));
                    const int ran = RunsOfAUsersAct(kind, handler, owner, pick->second.act, pick->second.prepare);
                    if (handler == OnChange)
                        changes += ran;
                    else if (handler == OnAssignPicture)
                        assigned += ran;
                }
            EXPECT_EQ(changes, 2) << "the value taken raised the change";
            EXPECT_EQ(assigned, pick->second.assigns ? 2 : 0) << "the picture taken was told";
        }
    }
}

// The user's step of a spin edit, a check box's toggle, an image's picture
// cut or pasted, and a program's caption or picture sizing an auto-sized
// editor anew: the handler each raises frees the editor (or its form), and
// the act stops there. Each row's handlers must run, or the row tried nothing.
TEST_F(EverySetterFreedTest, AUsersActOnASpinCheckBoxOrImageStopsWhereItsHandlerFreesTheEditor)
{
    using Step = std::function<void(TcxCustomEdit*)>;
    const auto key = [this](WORD vk) { return [this, vk](TcxCustomEdit*) { Key(vk); }; };
    const auto wheel = [this](int delta) {
        return [this, delta](TcxCustomEdit* e) {
            const POINT on = e->ClientToScreen(POINT{20, 10});
            Screen().MoveMouse(on);
            Screen().Wheel(on, delta);
        };
    };
    const auto clickAt = [this](TcxCustomEdit* e, POINT at) {
        const POINT on = e->ClientToScreen(at);
        Screen().MoveMouse(on);
        Screen().ButtonDown(on);
        Pump();
        Screen().ButtonUp(on);
    };
    const Step clickUp = [clickAt](TcxCustomEdit* e) {
        for (const auto& button : e->ViewInfo()->ButtonsInfo)
            if (button->ButtonIndex == sebForward) {
                const RECT& r = button->Bounds;
                return clickAt(e, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
            }
        ADD_FAILURE() << "no up button";
    };
    const Step clickBox = [clickAt](TcxCustomEdit* e) {
        const RECT& r = static_cast<TcxCheckBox*>(e)->GetViewInfo()->CheckBoxRect;
        clickAt(e, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    };
    const Step posting = [](TcxCustomEdit* e) { e->Properties()->SetImmediatePost(true); };
    // A number typed, so that the step starts from it.
    const Step typed = [this](TcxCustomEdit* e) {
        e->SetFocus();
        Pump();
        Type("7");
    };
    const Step captioned = [](TcxCustomEdit* e) {
        static_cast<TcxCheckBox*>(e)->Properties()->SetCaption("a caption a good deal longer than the last");
    };
    const Step autoSized = [](TcxCustomEdit* e) { e->SetAutoSize(true); };
    // Auto-sized to its caption's width too.
    const Step autoWidth = [](TcxCustomEdit* e) {
        e->Properties()->SetButtonsViewStyle(bvsButtonsAutoWidth);
        e->SetAutoSize(true);
    };
    const Step copied = [](TcxCustomEdit*) {
        auto bitmap = MakeObject<TBitmap>();
        bitmap->SetSize(40, 30);
        Clipboard()->Assign(bitmap.get());
    };
    const Step copiedAutoSized = [copied, autoSized](TcxCustomEdit* e) {
        copied(e);
        autoSized(e);
    };
    const Step pictureSet = [](TcxCustomEdit* e) {
        auto bitmap = MakeObject<TBitmap>();
        bitmap->SetSize(50, 70);
        static_cast<TcxImage*>(e)->Picture()->Assign(bitmap.get());
    };
    const auto chord = [this](WORD modifier, WORD vk) { return [this, modifier, vk](TcxCustomEdit*) { KeyWith(modifier, vk); }; };
    using Handlers = std::vector<FreeingHandler>;
    const Handlers edits{OnChange, OnEditValueChanged, OnEditing};
    // A step is no value changed until it is posted.
    const Handlers steps{OnChange, OnEditing};
    const struct {
        const char* kind;
        const char* name;
        Step act;
        Step prepare;
        Handlers handlers;
    } rows[] = {
        {"TcxSpinEditProperties", "Up", key(VK_UP), nullptr, steps},
        {"TcxSpinEditProperties", "Page Up", key(VK_PRIOR), nullptr, steps},
        {"TcxSpinEditProperties", "Up, posted at once", key(VK_UP), posting, {OnEditValueChanged}},
        {"TcxSpinEditProperties", "Up after a number typed", key(VK_UP), typed, {OnChange}},
        {"TcxSpinEditProperties", "the wheel up", wheel(120), nullptr, steps},
        {"TcxSpinEditProperties", "the wheel down", wheel(-120), nullptr, steps},
        {"TcxSpinEditProperties", "the wheel, posted at once", wheel(120), posting, {OnEditValueChanged}},
        {"TcxSpinEditProperties", "the up button clicked", clickUp, nullptr, steps},
        {"TcxCheckBoxProperties", "Space", key(VK_SPACE), nullptr, edits},
        {"TcxCheckBoxProperties", "Space, posted at once", key(VK_SPACE), posting, {OnEditValueChanged}},
        {"TcxCheckBoxProperties", "its box clicked", clickBox, nullptr, edits},
        {"TcxCheckBoxProperties", "a longer caption", captioned, autoWidth, {OnResize}},
        {"TcxImageProperties", "a picture pasted by Ctrl+V", chord(VK_CONTROL, 'V'), copied, edits},
        {"TcxImageProperties", "a picture pasted by Shift+Insert", chord(VK_SHIFT, VK_INSERT), copied, edits},
        {"TcxImageProperties", "the picture cut by Ctrl+X", chord(VK_CONTROL, 'X'), nullptr, edits},
        {"TcxImageProperties", "the picture cut by Shift+Delete", chord(VK_SHIFT, VK_DELETE), nullptr, edits},
        {"TcxImageProperties", "a picture pasted, auto-sized", chord(VK_CONTROL, 'V'), copiedAutoSized, {OnResize}},
        {"TcxImageProperties", "the picture cut, auto-sized", chord(VK_CONTROL, 'X'), autoSized, {OnResize}},
        {"TcxImageProperties", "the program's picture, auto-sized", pictureSet, autoSized, {OnResize}},
    };
    TcxRegisteredClasses* kinds = GetRegisteredEditProperties();
    for (const auto& row : rows) {
        TClass kind = nullptr;
        for (int k = 0; k < kinds->Count(); ++k)
            if (kinds->Items(k)->ClassName() == row.kind)
                kind = kinds->Items(k);
        ASSERT_NE(kind, nullptr) << row.kind;
        for (const FreeingHandler handler : row.handlers)
            for (const bool owner : {false, true}) {
                SCOPED_TRACE(std::string(row.kind) + ": " + row.name + ", handler " + std::to_string(handler) +
                             (owner ? ", its form freed" : ", the editor freed"));
                EXPECT_EQ(RunsOfAUsersAct(kind, handler, owner, row.act, row.prepare), 1) << "the handler ran";
            }
    }
}

} // namespace
