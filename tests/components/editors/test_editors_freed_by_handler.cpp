// An application's handler raised by an editor's keys, its list or its
// change events frees the editor (or its form): nothing of the editor runs
// on over the freed memory (the sanitizer build sees it).
#include "tests/components/editors/editor_form_fixture.h"

#include <functional>
#include <string>
#include <utility>

#include "components/editors/cxComboBox.h"
#include "components/editors/cxMaskEdit.h"
#include "components/editors/cxTextEdit.h"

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
        return edit;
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
            TcxCustomTextEdit* freed = edit;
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
    void Type(const std::string& text)
    {
        Screen().TypeText(text);
        Pump();
    }

    TcxCustomTextEdit* edit = nullptr;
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
    const Case cases[] = {
        {"text, a key down", Text, none, keyDown, key(VK_LEFT)},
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
    };
    for (const Case& c : cases) {
        for (const bool owner : {false, true}) {
            if (c.formOnly && !owner)
                continue;
            SCOPED_TRACE(std::string(c.what) + (owner ? ", its form freed" : ", the editor freed"));
            if (!form) {
                form = NewForm(400, 300);
                form->Show();
                Pump();
            }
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
            if (edit) {
                edit->Free();
                edit = nullptr;
            }
        }
    }
}

} // namespace
