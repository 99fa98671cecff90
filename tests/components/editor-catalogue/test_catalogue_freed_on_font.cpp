// A control following its form's font hears of the new font; its handler
// for it may free the control or the whole form. Each kind's own handling
// of the new font stops there (the sanitizer build sees anything run on
// over the freed memory), and the form's other controls still follow.
#include "tests/components/editor-catalogue/catalogue_fixture.h"

#include <functional>
#include <string>
#include <utility>

#include "components/editor-catalogue/cxBlobEdit.h"
#include "components/editor-catalogue/cxCalc.h"
#include "components/editor-catalogue/cxCalendar.h"
#include "components/editor-catalogue/cxGroupBox.h"
#include "components/editor-catalogue/cxListBox.h"
#include "components/editor-catalogue/cxLookupGrid.h"
#include "components/editor-catalogue/cxMemo.h"
#include "components/editor-catalogue/cxSpinEdit.h"
#include "components/editors/cxTextEdit.h"

using namespace hostlib;
using namespace cataloguetest;

namespace {

// The handler a control runs for its new font before its own handling.
struct FontHook {
    std::function<void()> onFontChanged;
};

template <class Base>
class THookedFont : public Base, public FontHook {
protected:
    void Dispatch(TMessage& m) override
    {
        const auto alive = this->AliveToken();
        if (m.Msg == CM_FONTCHANGED && onFontChanged) onFontChanged();
        if (*alive) Base::Dispatch(m);
    }
};

// The calculator keeps its number where its editor says.
class TFontCalculator : public TcxCustomCalculator {
public:
    std::string GetEditorValue() override { return text; }
    void SetEditorValue(const std::string& value) override { text = value; }
    std::string text;
};

// Every kind that handles a new font of its own.
enum class FontKind { Calendar, Calculator, Memo, ListBox, BlobEdit, LookupGrid, GroupBox };
constexpr std::pair<FontKind, const char*> kFontKinds[] = {
    {FontKind::Calendar, "calendar"},    {FontKind::Calculator, "calculator"}, {FontKind::Memo, "memo"},
    {FontKind::ListBox, "list box"},     {FontKind::BlobEdit, "blob edit"},    {FontKind::LookupGrid, "lookup grid"},
    {FontKind::GroupBox, "group box"},
};

class FreedOnFontTest : public CatalogueTest {
protected:
    std::pair<TControl*, FontHook*> Make(FontKind kind)
    {
        switch (kind) {
        case FontKind::Calendar: return Hooked<TcxCustomCalendar>(220, 180);
        case FontKind::Calculator: return Hooked<TFontCalculator>(198, 131);
        case FontKind::Memo: return Hooked<TcxMemo>(160, 80);
        case FontKind::ListBox: {
            auto made = Hooked<TcxListBox>(120, 97);
            static_cast<TcxListBox*>(made.first)->Items()->Add("a");
            return made;
        }
        case FontKind::BlobEdit: return Hooked<TcxBlobEdit>(160, 24);
        case FontKind::LookupGrid: return Hooked<TcxLookupGrid>(200, 120);
        case FontKind::GroupBox: return Hooked<TcxGroupBox>(200, 150);
        }
        return {};
    }
    template <class T>
    std::pair<TControl*, FontHook*> Hooked(int w, int h)
    {
        auto* c = Add<THookedFont<T>>(form, "hooked", 10, 10, w, h);
        return {c, c};
    }
};

TEST_F(FreedOnFontTest, NothingOfTheControlsFontHandlingRunsOnAfterItsHandlerFreedItOrItsForm)
{
    for (const auto& [kind, name] : kFontKinds) {
        for (const bool byForm : {false, true}) {
            SCOPED_TRACE(std::string(name) + (byForm ? ", its form freed" : ", the control freed"));
            form = NewForm(400, 300);
            form->Show();
            auto [hooked, hook] = Make(kind);
            auto* other = Add<visualtest::TTraceControl>(form, "other", 300, 250, 50, 20);
            hooked->SetParentFont(true);
            Pump();
            ASSERT_TRUE(hooked->ParentFont());
            const auto alive = hooked->AliveToken();
            const auto otherAlive = other->AliveToken();
            int runs = 0;
            hook->onFontChanged = [this, &runs, byForm, hooked] {
                if (runs++ > 0) return;
                if (byForm) std::exchange(form, nullptr)->Free();
                else hooked->Free();
            };
            form->Font()->SetColor(clRed);
            Pump();
            EXPECT_EQ(runs, 1) << "the handler ran once";
            EXPECT_FALSE(*alive);
            EXPECT_EQ(form == nullptr, byForm);
            if (!byForm) {
                ASSERT_TRUE(*otherAlive);
                EXPECT_EQ(other->Font()->Color(), clRed) << "the form's other control followed";
            }
            if (form) form->Free();
            form = nullptr;
            Pump();
        }
    }
}

// A new font in a group box's style reaches an editor inside that follows
// it and grows; the editor's resize handler frees the group box or the
// form, and the group box's taking of its style's font stops there.
TEST_F(FreedOnFontTest, TheStylesFontStopsWhereAChildsResizeHandlerFreedTheGroupBoxOrItsForm)
{
    for (const bool byForm : {false, true}) {
        SCOPED_TRACE(byForm ? "its form freed" : "the group box freed");
        form = NewForm(400, 300);
        form->Show();
        auto* box = Add<TcxGroupBox>(form, "Box", 10, 10, 300, 200);
        auto* child = Add<TcxTextEdit>(box, "Child", 20, 30, 160, 22);
        child->SetParentFont(true);
        Pump();
        const auto alive = box->AliveToken();
        const int before = child->Height();
        int runs = 0;
        child->OnResize = TNotifyEvent::FromFunction([&, this](TObject*) {
            if (runs++ > 0) return;
            if (byForm) std::exchange(form, nullptr)->Free();
            else box->Free();
        });
        box->Style()->Font()->SetSize(24);
        Pump();
        EXPECT_EQ(runs, 1) << "the child grew from " << before;
        EXPECT_FALSE(*alive);
        if (form) form->Free();
        form = nullptr;
        Pump();
    }
}

// A child that answers its new colour, as a component's change notice does.
class TColourNoticing : public visualtest::TTraceControl {
public:
    static TClass StaticClass() { return DefineClass<TColourNoticing, TTraceControl>("TColourNoticing"); }
    TClass ClassType() const override { return StaticClass(); }
    std::function<void()> onColorChanged;

protected:
    void ColorChanged() override
    {
        TTraceControl::ColorChanged();
        if (onColorChanged) onColorChanged();
    }
};

// A new font or colour in an editor's style refreshes and resizes it, and
// passes the colour on to its children; the editor's resize handler, or a
// child's for the colour, frees the editor or the form. Nothing of the
// editor's refresh or echo of its style runs on.
TEST_F(FreedOnFontTest, TheStylesNewValueStopsWhereAHandlerFreedTheEditorOrItsForm)
{
    using Frees = std::function<void()>;
    struct Case {
        const char* what;
        std::function<TcxCustomEdit*()> make;
        std::function<void(TcxCustomEdit*, Frees)> arm;
        std::function<void(TcxCustomEdit*)> change;
    };
    const auto onResize = [](TcxCustomEdit* e, Frees frees) {
        e->OnResize = TNotifyEvent::FromFunction([frees](TObject*) { frees(); });
    };
    const auto bigger = [](TcxCustomEdit* e) { e->Style()->Font()->SetSize(24); };
    const Case cases[] = {
        {"spin edit, its resize as its style's font grows it",
         [this] { return Add<TcxSpinEdit>(form, "Edit", 10, 10, 120, 22); }, onResize, bigger},
        {"group box, a child's notice of the style's new colour",
         [this] { return Add<TcxGroupBox>(form, "Edit", 10, 10, 200, 150); },
         [this](TcxCustomEdit* box, Frees frees) {
             auto* child = Add<TColourNoticing>(box, "Child", 20, 30, 50, 20);
             child->SetParentColor(true);
             child->onColorChanged = frees;
         },
         [](TcxCustomEdit* box) { box->Style()->SetColor(clYellow); }},
    };
    for (const Case& c : cases) {
        for (const bool byForm : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (byForm ? ", its form freed" : ", the editor freed"));
            form = NewForm(400, 300);
            form->Show();
            TcxCustomEdit* edit = c.make();
            Pump();
            const auto alive = edit->AliveToken();
            int runs = 0;
            c.arm(edit, [this, &runs, byForm, edit] {
                if (runs++ > 0) return;
                if (byForm) std::exchange(form, nullptr)->Free();
                else edit->Free();
            });
            Pump();
            ASSERT_EQ(runs, 0);
            c.change(edit);
            Pump();
            EXPECT_EQ(runs, 1) << "the handler ran once";
            EXPECT_FALSE(*alive);
            if (form) form->Free();
            form = nullptr;
            Pump();
        }
    }
}

}  // namespace
