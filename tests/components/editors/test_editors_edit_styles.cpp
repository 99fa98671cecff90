// Editor styles: the button and popup values resolved through the state
// styles and controllers, what is stored, and the default controller.
#include "components/cxLibrary.h"
#include "tests/platform/hostlib/visual/visual_fixture.h"

#include <cstdint>
#include <string>

#include "components/editors/cxEditControl.h"
#include "components/editors/cxEditStyles.h"
#include "components/editors/cxTextEdit.h"
#include "platform/hostlib/core/form_resource.h"

using namespace hostlib;
using namespace visualtest;

namespace {

// An editor kind that stores the button values but not the popup's.
class ButtonLikeEdit : public TcxCustomEdit {
public:
    static TClass StaticClass() { return DefineClass<ButtonLikeEdit, TcxCustomEdit>("TButtonLikeEdit"); }
    TClass ClassType() const override { return StaticClass(); }
    // Values named here are not stored even when assigned. The button values are missing from the
    // set, which is what makes this kind store them while the plain editor does not.
    TcxContainerStyleValues GetNotPublishedStyleValues() const override { return {csvPopupBorderStyle}; }
};

// Sets the library up inside the visual fixture's lifetime: it starts after the fixture and is
// finalized before it.
struct EditStylesTest : VisualTest {
    void SetUp() override
    {
        VisualTest::SetUp();
        cxLibraryInitialize();
    }
    void TearDown() override
    {
        cxLibraryFinalize();
        VisualTest::TearDown();
    }
    // Creates the editor through its runtime class and without an owner, so the returned pointer
    // is what frees it. The flag chooses between a stand-alone and an in-place editor.
    template <class T = TcxCustomEdit>
    ObjectPtr<T> NewEdit(bool inplace = false)
    {
        // The factory returns the base type. The cast down holds because the class passed in is
        // T's own.
        return ObjectPtr<T>(static_cast<T*>(
            CreateInstance<TcxCustomEdit>(T::StaticClass(), inplace, static_cast<TComponent*>(nullptr))));
    }
};

TEST_F(EditStylesTest, StateStylesFollowTheNormalStyle)
{
    auto edit = NewEdit();
    // Nothing is assigned yet, so the focused style has no value of its own and falls back on the
    // normal one, which is at its default.
    EXPECT_EQ(edit->StyleFocused()->ButtonStyle(), btsDefault);
    edit->Style()->SetButtonStyle(bts3D);
    EXPECT_EQ(edit->StyleFocused()->ButtonStyle(), bts3D);
    EXPECT_EQ(edit->StyleHot()->ButtonStyle(), bts3D);
    // Button style is kept for each state separately, so this hides the normal value for the
    // focused state and leaves the normal style alone.
    edit->StyleFocused()->SetButtonStyle(btsFlat);
    EXPECT_EQ(edit->StyleFocused()->ButtonStyle(), btsFlat) << "a state style keeps its own button style";
    EXPECT_EQ(edit->Style()->ButtonStyle(), bts3D);

    // These three are shared by all states. A state style passes them on to the normal style
    // instead of keeping them, so a value set through one state is read through the others.
    edit->StyleFocused()->SetButtonTransparency(ebtAlways);
    edit->StyleHot()->SetPopupBorderStyle(epbsFlat);
    edit->StyleDisabled()->SetPopupCloseButton(false);
    EXPECT_EQ(edit->Style()->ButtonTransparency(), ebtAlways) << "lands on the normal style";
    EXPECT_TRUE(edit->Style()->IsValueAssigned(csvButtonTransparency));
    EXPECT_FALSE(edit->StyleFocused()->IsValueAssigned(csvButtonTransparency));
    EXPECT_EQ(edit->StyleFocused()->ButtonTransparency(), ebtAlways);
    EXPECT_EQ(edit->Style()->PopupBorderStyle(), epbsFlat);
    EXPECT_FALSE(edit->Style()->PopupCloseButton());
    EXPECT_FALSE(edit->StyleHot()->PopupCloseButton());
}

// A holder (the style a list feeds each painted cell through) reads every
// value of its own kind as assigned, the editor's extra ones included.
TEST_F(EditStylesTest, AHolderReadsEveryValueOfItsKindAsAssigned)
{
    // The last argument makes the style a holder; it has neither an owner nor an editor behind it.
    ObjectPtr<TcxEditStyle> holder(CreateObject<TcxEditStyle>(static_cast<TPersistent*>(nullptr), true));
    const TcxContainerStyleValues all = holder->AssignedValues();
    // One bit for each value, all set: a count of 3 would give 8 - 1 = 7, bits 0 to 2. The 64-bit
    // one keeps the shift from overflowing an int with a larger count.
    EXPECT_EQ(all.Bits(), (std::uint64_t{1} << cxEditStyleValueCount) - 1);
    EXPECT_TRUE(all.Contains(csvButtonTransparency)) << "an editor value past the container's own";
    holder->SetAssignedValues({csvColor});
    EXPECT_EQ(holder->AssignedValues(), all) << "a holder does not narrow what it reports";
}

TEST_F(EditStylesTest, ValuesComeFromTheOwnStyleThenTheControllerChainThenTheDefault)
{
    auto outer = MakeObject<TcxEditStyleController>(static_cast<TComponent*>(nullptr));
    auto inner = MakeObject<TcxEditStyleController>(static_cast<TComponent*>(nullptr));
    outer->Style()->SetButtonTransparency(ebtInactive);
    outer->StyleFocused()->SetButtonStyle(btsUltraFlat);
    // Builds the chain edit, inner, outer. Each link is asked only when the one before it has no
    // value.
    inner->Style()->SetStyleController(outer.get());
    inner->Style()->SetButtonStyle(btsFlat);
    auto edit = NewEdit();
    edit->Style()->SetStyleController(inner.get());
    EXPECT_EQ(edit->Style()->ButtonStyle(), btsFlat);
    // No link assigns a hot button style, so the search falls back on the normal style and finds
    // the inner controller's flat one.
    EXPECT_EQ(edit->StyleHot()->ButtonStyle(), btsFlat);
    // The focused style is looked for along the whole chain before the normal style is tried. That
    // is why the outer controller's focused value beats the nearer, but normal, value of the inner
    // one.
    EXPECT_EQ(edit->StyleFocused()->ButtonStyle(), btsUltraFlat) << "through the controller's controller";
    // The inner controller has no transparency of its own and lets the outer one's through.
    EXPECT_EQ(edit->Style()->ButtonTransparency(), ebtInactive);
    // The editor has set no button style itself at this point: a value that a controller supplies
    // counts as assigned too.
    EXPECT_TRUE(edit->Style()->IsValueAssigned(csvButtonStyle));
    edit->Style()->SetButtonStyle(btsSimple);
    EXPECT_EQ(edit->Style()->ButtonStyle(), btsSimple) << "the own value wins";

    // This controller serves all stand-alone editors. The ones created next use it without being
    // linked to it.
    DefaultEditStyleController()->Style()->SetButtonStyle(bts3D);
    auto plain = NewEdit();
    auto inplace = NewEdit(true);
    EXPECT_EQ(plain->Style()->ButtonStyle(), bts3D) << "a stand-alone editor uses the default controller";
    EXPECT_EQ(plain->Style()->StyleController(), nullptr) << "the default controller reads as none";
    EXPECT_EQ(inplace->Style()->ButtonStyle(), btsDefault) << "an in-place editor uses none";
}

TEST_F(EditStylesTest, APlainEditorStoresNoButtonValuesAButtonEditorItsOwn)
{
    auto plain = NewEdit();
    auto button = NewEdit<ButtonLikeEdit>();
    // Both editors get the same four values, so any difference in what they store comes from their
    // class.
    for (TcxCustomEdit* edit : {static_cast<TcxCustomEdit*>(plain.get()), static_cast<TcxCustomEdit*>(button.get())}) {
        edit->Style()->SetButtonStyle(btsFlat);
        edit->Style()->SetButtonTransparency(ebtAlways);
        edit->Style()->SetPopupBorderStyle(epbsSingle);
        edit->Style()->SetBorderStyle(ebsFlat);
    }
    // Assigned, yet not stored: the plain kind withholds the button and popup values from the form
    // and keeps just the border style.
    EXPECT_FALSE(plain->Style()->IsButtonStyleStored());
    EXPECT_FALSE(plain->Style()->IsButtonTransparencyStored());
    EXPECT_FALSE(plain->Style()->IsPopupBorderStyleStored());
    EXPECT_TRUE(plain->Style()->IsBorderStyleStored());
    EXPECT_TRUE(button->Style()->IsButtonStyleStored());
    EXPECT_TRUE(button->Style()->IsButtonTransparencyStored());
    EXPECT_FALSE(button->Style()->IsPopupBorderStyleStored());
    EXPECT_EQ(plain->Style()->BorderStyle(), ebsFlat);

    std::string name;
    // The indexes run from 0 to 12, so the two looked up below, 11 and 12, are the last ones.
    EXPECT_EQ(plain->Style()->GetStyleValueCount(), 13);
    EXPECT_TRUE(plain->Style()->GetStyleValueName(11, name));
    EXPECT_EQ(name, "ButtonTransparency");
    int index = -1;
    // The name is given in lower case here, while the names handed out are in mixed case: the
    // lookup ignores the difference.
    EXPECT_TRUE(plain->Style()->GetStyleValue("popupborderstyle", index));
    EXPECT_EQ(index, 12);

    auto copy = NewEdit();
    // Assign copies what is assigned and not what would be stored. The popup border style comes
    // along although its source never stores it.
    copy->Style()->Assign(button->Style());
    EXPECT_EQ(copy->Style()->ButtonStyle(), btsFlat);
    EXPECT_EQ(copy->Style()->PopupBorderStyle(), epbsSingle);
    EXPECT_TRUE(copy->Style()->IsValueAssigned(csvButtonTransparency));
}

// A form the program writes reads back with the editor's style font, its
// assigned state and the editor's own font as they were, its style
// controller beside it, whatever font that controller's style holds.
TEST_F(EditStylesTest, AFormKeepsTheStyleFontBesideItsStyleController)
{
    // Reading a form creates its components by class name, so both classes have to be registered
    // before the text is read.
    RegisterClasses({TcxTextEdit::StaticClass(), TcxEditStyleController::StaticClass()});
    struct Case {
        int styleSize;       // 0: the style holds no font of its own
        int controllerSize;  // 0: the controller's style holds none either
    };
    // Puts the style font's height, whether it is assigned, and the editor's own font height into
    // one string, so one comparison covers all three and a failure shows them together.
    const auto shown = [](TcxCustomEdit* edit) {
        return std::to_string(edit->Style()->Font()->Height()) + (edit->Style()->AssignedValues().Contains(csvFont) ? " assigned" : "") +
               ", control " + std::to_string(edit->Font()->Height());
    };
    // The rows with a style size of 0 check the reverse: a font that was not assigned must not
    // become assigned by reading, even beside a controller that has one.
    for (const Case c : {Case{11, 0}, Case{11, 14}, Case{8, 0}, Case{0, 0}, Case{0, 14}}) {
        SCOPED_TRACE("style " + std::to_string(c.styleSize) + ", controller " + std::to_string(c.controllerSize));
        const ObjectPtr<TForm> source(CreateObject<TForm>(static_cast<TComponent*>(nullptr)));
        source->SetName("Styles");
        auto* controller = CreateObject<TcxEditStyleController>(static_cast<TComponent*>(source.get()));
        controller->SetName("Controller");
        if (c.controllerSize) controller->Style()->Font()->SetSize(c.controllerSize);
        auto* written = Add<TcxTextEdit>(source.get(), "Edit", 10, 10, 120, 21);
        // Set before the controller is attached, so the editor's own font already exists when the
        // controller's comes in.
        if (c.styleSize) written->Style()->Font()->SetSize(c.styleSize);
        written->Style()->SetStyleController(controller);
        const std::string text = WriteFormResource(source.get());

        const ObjectPtr<TForm> read(CreateObject<TForm>(static_cast<TComponent*>(nullptr)));
        ReadFormResource(read.get(), text, "styles.form");
        auto* loaded = As<TcxTextEdit>(read->FindComponent("Edit"));
        ASSERT_NE(loaded, nullptr) << text;
        EXPECT_EQ(shown(loaded), shown(written)) << text;
        // The link must lead to the controller inside the form just read. The source form is still
        // alive with one of the same name, and that would be the wrong one.
        EXPECT_EQ(loaded->Style()->StyleController(), read->FindComponent("Controller"));
    }
}

TEST_F(EditStylesTest, TheLastDefaultControllerComponentRestoresTheGlobalStyles)
{
    // Plain pointers, because the test frees the two at chosen moments and checks the global
    // styles in between.
    auto* first = CreateObject<TcxDefaultEditStyleController>(static_cast<TComponent*>(nullptr));
    auto* second = CreateObject<TcxDefaultEditStyleController>(static_cast<TComponent*>(nullptr));
    EXPECT_EQ(TcxDefaultEditStyleController::InstanceCount(), 2);
    first->Style()->SetButtonStyle(btsHotFlat);
    first->SetOnStyleChanged(TNotifyEvent::FromFunction([](TObject*) {}));
    // Neither component has styles of its own: both give access to those of the one default
    // controller, so a change through the first shows in the second.
    EXPECT_EQ(second->Style(), DefaultEditStyleController()->Style());
    EXPECT_EQ(second->Style()->ButtonStyle(), btsHotFlat);
    // One component is left, so the global style and the handler have to survive this.
    first->Free();
    EXPECT_EQ(DefaultEditStyleController()->Style()->ButtonStyle(), btsHotFlat);
    EXPECT_TRUE(DefaultEditStyleController()->OnStyleChanged);
    // With the last component gone, the button style returns to its default and the handler is
    // removed, so nothing set through the components outlives them.
    second->Free();
    EXPECT_EQ(DefaultEditStyleController()->Style()->ButtonStyle(), btsDefault);
    EXPECT_FALSE(DefaultEditStyleController()->OnStyleChanged);
    EXPECT_EQ(TcxDefaultEditStyleController::InstanceCount(), 0);
}

} // namespace
