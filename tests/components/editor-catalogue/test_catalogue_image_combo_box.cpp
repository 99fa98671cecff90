// The image combo box: which item a value shows, the default when none
// has it, hidden descriptions, the image indexes new items take and what a
// form keeps of them, the sizes it asks for, the word-wrapped list, and the
// image as a user sees it in the editor and in the list, left to right and
// right to left.
#include "tests/components/editors/editor_form_fixture.h"

#include <algorithm>
#include <functional>
#include <string>

#include "components/editor-catalogue/cxImageComboBox.h"
#include "components/editors/cxEditConsts.h"
#include "platform/hostlib/core/form_resource.h"
#include "platform/hostlib/visual/clipboard.h"
#include "platform/system/scope_guard.h"
#include "platform/windows/winuser.h"

using namespace hostlib;

namespace {

// A form class of its own, so a written form can be read back into one.
class ImageComboForm : public TForm {
public:
    static TClass StaticClass() { return DefineClass<ImageComboForm, TForm>("TestImageComboForm"); }
    TClass ClassType() const override { return StaticClass(); }
};

constexpr TColor kImageColors[] = {clRed, clLime, clBlue, clYellow};

struct ImageComboTest : editortest::EditorFormTest {
    void SetUp() override
    {
        EditorFormTest::SetUp();
        Screen().SetWorkArea(RECT{0, 0, 1000, 800});
        images = NewImages(form, 3);
        edit = Add<TcxImageComboBox>(form, "Choice", 10, 10, 200, 24);
        edit->Style()->LookAndFeel()->SetKind(lfStandard);
        edit->Style()->Font()->SetName(quelvo::gfx::kFixedTestFace);
        edit->Style()->Font()->SetHeight(-16);
        Pump();
    }
    void TearDown() override
    {
        form->Free();
        form = nullptr;
        Screen().SetWorkArea(RECT{});
        EditorFormTest::TearDown();
    }
    // Solid 16 x 16 images in the colours above.
    static TImageList* NewImages(TComponent* owner, int count)
    {
        auto* list = CreateObject<TImageList>(owner);
        list->SetName("Pictures");
        auto strip = MakeObject<TBitmap>();
        strip->SetSize(16 * count, 16);
        for (int i = 0; i < count; ++i) {
            strip->Canvas()->Brush()->SetColor(kImageColors[i]);
            const RECT r{16 * i, 0, 16 * (i + 1), 16};
            strip->Canvas()->FillRect(r);
        }
        list->AddMasked(strip.get(), clNone);
        return list;
    }
    TcxImageComboBoxItem* AddItem(const Variant& value, const std::string& description, int image = -2)
    {
        TcxImageComboBoxItem* item = edit->Properties()->Items()->Add();
        item->SetValue(value);
        item->SetDescription(description);
        if (image != -2) item->SetImageIndex(image);
        return item;
    }
    void Shows(const Variant& value, const std::string& text, int image)
    {
        std::string shownText;
        int shownImage = -5;
        edit->Properties()->GetImageComboBoxDisplayValue(value, shownText, shownImage);
        EXPECT_EQ(shownText, text) << VarToStr(value);
        EXPECT_EQ(shownImage, image) << VarToStr(value);
    }
    SIZE ContentSize(TcxCustomEditProperties* properties, const Variant& value)
    {
        auto bitmap = MakeObject<TBitmap>();
        bitmap->SetSize(10, 10);
        bitmap->Canvas()->Font()->Assign(edit->Style()->Font());
        ObjectPtr<TcxCanvas> canvas(CreateObject<TcxCanvas>(bitmap->Canvas()));
        return properties->GetEditContentSize(canvas.get(), edit->Style(), false, value, TcxEditSizeProperties{});
    }
    std::uint32_t EditorPixel(int x, int y) { return Screen().ClientPixel(edit->Handle(), x, y); }
    // Items named after the images' colours, each with its image, dropped
    // down from the keyboard; the list, or nullptr when nothing dropped down.
    TcxComboBoxListBox* DropDownColourItems(int count)
    {
        static const char* const names[] = {"Red", "Green", "Blue"};
        edit->Properties()->SetImages(images);
        for (int i = 0; i < count; ++i) AddItem(Variant(i + 1), names[i], i);
        edit->SetFocus();
        Pump();
        Screen().PressKey(VK_F4);
        Pump();
        return edit->DroppedDown() ? edit->ComboLookupData()->ComboList() : nullptr;
    }

    TImageList* images = nullptr;
    TcxImageComboBox* edit = nullptr;
};

TEST_F(ImageComboTest, IsRegisteredAsAFixedList)
{
    EXPECT_EQ(GetRegisteredEditProperties()->FindByClassName("TcxImageComboBoxProperties"),
              TcxImageComboBoxProperties::StaticClass());
    EXPECT_EQ(GetRegisteredEditProperties()->GetDescriptionByClass(TcxImageComboBoxProperties::StaticClass()),
              "ImageComboBox");
    EXPECT_EQ(edit->Properties()->DropDownListStyle(), lsFixedList);
    EXPECT_TRUE(edit->Properties()->FixedListSelection());
    EXPECT_TRUE(edit->Properties()->ShowDescriptions());
    EXPECT_EQ(edit->Properties()->DefaultImageIndex(), -1);
}

TEST_F(ImageComboTest, AValueShowsItsFirstItemOrTheDefaults)
{
    edit->Properties()->SetImages(images);
    AddItem(Variant(1), "One", 0);
    AddItem(Variant(2), "Two", 1);
    AddItem(Variant(1), "Again", 2);
    edit->Properties()->SetDefaultDescription("None");
    edit->Properties()->SetDefaultImageIndex(2);
    Shows(Variant(1), "One", 0);  // the first of equal values
    Shows(Variant(2), "Two", 1);
    Shows(Variant(7), "None", 2);
    Shows(Variant::Null(), "None", 2);

    edit->SetEditValue(Variant(1));
    Pump();
    EXPECT_EQ(edit->Text(), "One");
    EXPECT_EQ(edit->LookupData()->CurrentKey(), 0);
    edit->SetEditValue(Variant(7));
    Pump();
    EXPECT_EQ(edit->Text(), "None");
    EXPECT_EQ(edit->LookupData()->CurrentKey(), -1);
}

// A program's text picks the item it describes, whatever its letter case;
// a text no item has is refused (WM_SETTEXT answers 0) and changes nothing,
// as is any text while descriptions are hidden.
TEST_F(ImageComboTest, AProgramsTextPicksTheItemItDescribes)
{
    const struct {
        const char* text;
        bool hidden;
        int value;
        const char* shown;
    } cases[] = {
        {"Normal", false, 2, "Normal"},
        {"high", false, 3, "High"},
        {"Nothing", false, 1, "Low"},
        {"Normal", true, 1, ""},
    };
    AddItem(Variant(1), "Low");
    AddItem(Variant(2), "Normal");
    AddItem(Variant(3), "High");
    for (const bool focused : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.text) + (c.hidden ? ", descriptions hidden" : "") +
                         (focused ? ", focused" : ""));
            edit->Properties()->SetShowDescriptions(!c.hidden);
            edit->SetEditValue(Variant(1));
            if (focused) edit->SetFocus();
            Pump();
            int valueChanges = 0;
            edit->Properties()->OnEditValueChanged = TNotifyEvent::FromFunction([&](TObject*) { ++valueChanges; });
            const LRESULT answer = edit->Perform(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(c.text));
            Pump();
            edit->Properties()->OnEditValueChanged = {};
            EXPECT_EQ(answer, c.value != 1 ? 1 : 0);
            EXPECT_EQ(VarToStr(edit->EditValue()), std::to_string(c.value));
            EXPECT_EQ(valueChanges, c.value != 1 ? 1 : 0);
            EXPECT_EQ(edit->Text(), c.shown);
            EXPECT_EQ(edit->LookupData()->CurrentKey(), c.value - 1);
            EXPECT_FALSE(edit->ModifiedAfterEnter()) << "a program's text, not the user's";
            form->SetFocus();
            Pump();
        }
}

// The user picks an item by typing its first letter, by the next-item key
// or by pasting its description (in any letter case); a change handler of
// the program's may set another item's description as the text. Either
// way the item named is shown and becomes the value once the focus leaves;
// a pasted text no item has changes nothing.
TEST_F(ImageComboTest, AUsersPasteOrAProgramsTextFromItsHandlerPicksTheItemNamed)
{
    AddItem(Variant(1), "Low");
    AddItem(Variant(2), "Normal");
    AddItem(Variant(3), "High");
    auto* next = Add<TcxImageComboBox>(form, "Next", 10, 60, 200, 24);
    const auto paste = [this](const char* text) {
        return [this, text] {
            Clipboard()->SetAsText(text);
            Screen().KeyDown(VK_CONTROL);
            Screen().PressKey('V');
            Screen().KeyUp(VK_CONTROL);
        };
    };
    const struct {
        const char* name;
        std::function<void()> act;
        int picked;  // the value the user's action picks
    } actions[] = {
        {"typed", [this] { Screen().TypeText("h"); }, 3},
        {"next item", [this] { Screen().PressKey(VK_DOWN); }, 3},
        {"pasted", paste("High"), 3},
        {"pasted in lower case", paste("low"), 1},
        {"pasted, no item's", paste("Nothing"), 2},
    };
    for (const bool programsText : {false, true})
        for (const auto& a : actions) {
            SCOPED_TRACE(std::string(a.name) + (programsText ? ", the handler sets \"low\"" : ""));
            edit->SetEditValue(Variant(2));
            edit->SetFocus();
            Pump();
            int changes = 0;
            edit->Properties()->OnChange = TNotifyEvent::FromFunction([&](TObject*) {
                if (changes++ == 0 && programsText)
                    edit->SetText("low");
            });
            a.act();
            Pump();
            const int value = programsText && changes > 0 ? 1 : a.picked;
            const char* const names[] = {"Low", "Normal", "High"};
            EXPECT_EQ(edit->Text(), names[value - 1]);
            EXPECT_EQ(edit->LookupData()->CurrentKey(), value - 1);
            next->SetFocus();
            Pump();
            edit->Properties()->OnChange = {};
            EXPECT_EQ(VarToStr(edit->EditValue()), std::to_string(value)) << "once the focus left";
            EXPECT_EQ(edit->Text(), names[value - 1]);
        }
}

// An item the user typed is the value at once: the list closed without a
// pick and opened again still shows it, and Escape then takes it back.
TEST_F(ImageComboTest, AnItemTypedIsTheValueThroughTheListOpenedAgain)
{
    AddItem(Variant(1), "Low");
    AddItem(Variant(2), "Normal");
    AddItem(Variant(3), "High");
    edit->SetEditValue(Variant(2));
    edit->SetFocus();
    Pump();
    Screen().TypeText("h");
    Pump();
    EXPECT_TRUE(InternalVarEqualsExact(edit->EditValue(), Variant(3))) << VarToStr(edit->EditValue());
    for (const int key : {VK_ESCAPE, VK_F4}) {
        Screen().PressKey(key);
        Pump();
    }
    EXPECT_TRUE(edit->DroppedDown());
    EXPECT_EQ(edit->Text(), "High");
    EXPECT_EQ(edit->LookupData()->CurrentKey(), 2);
    EXPECT_TRUE(InternalVarEqualsExact(edit->EditValue(), Variant(3))) << VarToStr(edit->EditValue());
    for (const int key : {VK_ESCAPE, VK_ESCAPE}) {
        Screen().PressKey(key);
        Pump();
    }
    EXPECT_EQ(edit->Text(), "Normal");
    EXPECT_TRUE(InternalVarEqualsExact(edit->EditValue(), Variant(2))) << VarToStr(edit->EditValue());
}

// The program changing the items of a focused box changes what its value
// shows, not the value: it is no change of the user's, so leaving the box
// posts nothing and keeps the value, also one no item has any more.
TEST_F(ImageComboTest, ItemsChangedByTheProgramAreNoChangeOfTheUsers)
{
    const struct {
        const char* change;
        std::function<void(TcxImageComboBoxItems*)> apply;
        const char* shown;
    } cases[] = {
        {"its item deleted", [](TcxImageComboBoxItems* items) { items->Delete(1); }, "none"},
        {"its item renamed", [](TcxImageComboBoxItems* items) { items->Items(1)->SetDescription("Middle"); }, "Middle"},
        {"all items cleared", [](TcxImageComboBoxItems* items) { items->Clear(); }, "none"},
    };
    edit->Properties()->SetDefaultDescription("none");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        TcxImageComboBoxItems* items = edit->Properties()->Items();
        items->Clear();
        AddItem(Variant(1), "Low");
        AddItem(Variant(2), "Normal");
        AddItem(Variant(3), "High");
        edit->SetEditValue(Variant(2));
        edit->SetFocus();
        Pump();
        c.apply(items);
        Pump();
        EXPECT_EQ(edit->Text(), c.shown);
        EXPECT_FALSE(edit->ModifiedAfterEnter()) << "the program's change, not the user's";
        EXPECT_TRUE(InternalVarEqualsExact(edit->EditValue(), Variant(2))) << VarToStr(edit->EditValue());
        form->SetFocus();
        Pump();
        EXPECT_TRUE(InternalVarEqualsExact(edit->EditValue(), Variant(2))) << VarToStr(edit->EditValue());
    }
}

TEST_F(ImageComboTest, HiddenDescriptionsShowNoTextAndOfferNoSearch)
{
    AddItem(Variant(1), "One");
    TcxImageComboBoxProperties* p = edit->Properties();
    EXPECT_EQ(p->FindItemByText("ONE"), p->Items()->Items(0));
    EXPECT_TRUE(p->GetSupportedOperations().Contains(esoIncSearch));
    p->SetShowDescriptions(false);
    Shows(Variant(1), "", -1);
    EXPECT_EQ(p->FindItemByText("One"), nullptr);
    EXPECT_FALSE(p->FindLookupText("One"));
    EXPECT_FALSE(p->GetSupportedOperations().Contains(esoIncSearch));
    EXPECT_EQ(p->GetDisplayText(Variant(1)), "One") << "the display text still names the item";
    edit->SetEditValue(Variant(1));
    Pump();
    EXPECT_EQ(edit->ViewInfo()->Text, "");
}

TEST_F(ImageComboTest, NewItemsTakeTheirOwnImageWhileTheListHasOne)
{
    edit->Properties()->SetImages(images);  // three images
    for (int i = 0; i < 4; ++i) AddItem(Variant(i), "x");
    const int expected[] = {0, 1, 2, -1};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(edit->Properties()->Items()->Items(i)->ImageIndex(), expected[i]) << i;
    edit->Properties()->SetImages(nullptr);
    EXPECT_EQ(AddItem(Variant(9), "y")->ImageIndex(), -1);
}

TEST_F(ImageComboTest, AFormKeepsAnUnsetImageAndOnlyValuesThatAreSet)
{
    RegisterClasses({ImageComboForm::StaticClass(), TcxImageComboBox::StaticClass(),
                     TcxImageComboBoxProperties::StaticClass(), TImageList::StaticClass()});
    auto* source = CreateObject<ImageComboForm>(static_cast<TComponent*>(nullptr));
    source->SetName("Source");
    TImageList* list = NewImages(source, 3);
    auto* written = Add<TcxImageComboBox>(source, "Kind", 10, 10, 150, 24);
    written->Properties()->SetImages(list);
    TcxImageComboBoxItem* first = written->Properties()->Items()->Add();
    first->SetImageIndex(-1);  // took 0 on creation
    first->SetDescription("no picture");
    TcxImageComboBoxItem* second = written->Properties()->Items()->Add();
    second->SetValue(Variant(5));
    const std::string text = WriteFormResource(source);
    source->Free();

    auto* read = CreateObject<ImageComboForm>(static_cast<TComponent*>(nullptr));
    quelvo::sys::ScopeGuard freeRead([read] { read->Free(); });
    ReadFormResource(read, text, "kind.form");
    auto* kind = As<TcxImageComboBox>(read->FindComponent("Kind"));
    ASSERT_NE(kind, nullptr) << text;
    TcxImageComboBoxItems* items = kind->Properties()->Items();
    ASSERT_EQ(items->Count(), 2) << text;
    EXPECT_EQ(items->Items(0)->ImageIndex(), -1) << text;
    EXPECT_TRUE(VarIsNull(items->Items(0)->Value()));
    EXPECT_EQ(items->Items(1)->ImageIndex(), 1);
    EXPECT_EQ(items->Items(1)->Value().AsInteger(), 5);
    EXPECT_EQ(kind->Properties()->Images(), read->FindComponent("Pictures"));
}

TEST_F(ImageComboTest, NoItemChosenIsNull)
{
    AddItem(Variant(3), "Three");
    Variant value(1);
    edit->LookupKeyToEditValue(Variant(-1), value);
    EXPECT_TRUE(VarIsNull(value));
    edit->LookupKeyToEditValue(Variant(0), value);
    EXPECT_EQ(value.AsInteger(), 3);
    edit->SetEditValue(Variant(8));
    edit->PrepareEditValue(Variant(std::string("Three")), value, true);
    EXPECT_TRUE(VarIsNull(value)) << "the key, not the text, decides";
}

TEST_F(ImageComboTest, TheContentMakesRoomForTheImage)
{
    AddItem(Variant(1), "Four");
    // A fixed-list combo box showing the same text.
    auto* plain = CreateObject<TcxComboBoxProperties>(nullptr);
    quelvo::sys::ScopeGuard freePlain([plain] { plain->Free(); });
    plain->SetDropDownListStyle(lsFixedList);
    plain->Items()->Add("Four");
    const SIZE text = ContentSize(plain, Variant(std::string("Four")));
    EXPECT_EQ(ContentSize(edit->Properties(), Variant(1)).cx, text.cx + 1);
    edit->Properties()->SetImages(images);
    EXPECT_EQ(ContentSize(edit->Properties(), Variant(1)).cx, text.cx + 16 + 5);
}

TEST_F(ImageComboTest, TheEditorDrawsTheImageTwoPixelsInAndKeepsItsPlaceWithoutOne)
{
    edit->Properties()->SetImages(images);
    AddItem(Variant(1), "One", 1);
    edit->SetEditValue(Variant(1));
    Pump();
    // The client area starts inside the border and ends at the button; the
    // stand-alone editor's client becomes the text's part of it.
    const RECT client{edit->ViewInfo()->BorderRect.left, 0, edit->ViewInfo()->ClientRect.right, 0};
    const RECT image = edit->ViewInfo()->ImageRect;
    EXPECT_EQ(image.left - client.left, 2);
    const int midY = (image.top + image.bottom) / 2;
    EXPECT_EQ(EditorPixel(image.left, midY), Rgb(ColorToRGB(clLime)));
    EXPECT_EQ(EditorPixel(image.left + 15, midY), Rgb(ColorToRGB(clLime)));
    EXPECT_NE(EditorPixel(image.left - 1, midY), Rgb(ColorToRGB(clLime)));
    EXPECT_NE(EditorPixel(image.left + 16, midY), Rgb(ColorToRGB(clLime)));
    EXPECT_GE(edit->ViewInfo()->TextRect.left, image.right + 2);

    // No item has the value and no default image: nothing drawn, the room kept.
    edit->SetEditValue(Variant(9));
    Pump();
    EXPECT_EQ(edit->ViewInfo()->ImageRect.left, image.left);
    EXPECT_GE(edit->ViewInfo()->TextRect.left, image.right + 2);
    EXPECT_NE(EditorPixel(image.left + 8, midY), Rgb(ColorToRGB(clLime)));

    // Without descriptions the image sits in the middle of the text area.
    edit->Properties()->SetShowDescriptions(false);
    edit->SetEditValue(Variant(1));
    Pump();
    const RECT centred = edit->ViewInfo()->ImageRect;
    EXPECT_EQ(centred.left - client.left, (client.right - client.left - 16) / 2);
    EXPECT_EQ(EditorPixel(centred.left + 8, midY), Rgb(ColorToRGB(clLime)));

    edit->Properties()->SetImageAlign(iaRight);
    edit->Properties()->SetShowDescriptions(true);
    Pump();
    EXPECT_EQ(client.right - edit->ViewInfo()->ImageRect.right, 2);
}

TEST_F(ImageComboTest, TheListShowsEachItemWithItsImage)
{
    TcxComboBoxListBox* list = DropDownColourItems(3);
    ASSERT_NE(As<TcxImageComboBoxListBox>(list), nullptr);
    const POINT origin = list->ClientToScreen(POINT{0, 0});
    int top = 0;
    for (int row = 0; row < 3; ++row) {
        const int h = list->GetItemHeight(row);
        EXPECT_EQ(h, 18) << "the image and a pixel above and below";
        // The image starts 3 pixels in: the text edge, then one more.
        EXPECT_EQ(Screen().ScreenPixel(origin.x + 3, origin.y + top + h / 2), Rgb(ColorToRGB(kImageColors[row])))
            << row;
        EXPECT_NE(Screen().ScreenPixel(origin.x + 2, origin.y + top + h / 2), Rgb(ColorToRGB(kImageColors[row])))
            << row;
        top += h;
    }
    EXPECT_GE(list->Width(), As<TcxImageComboBoxListBox>(list)->GetMaxItemWidth());
}

// The editor's mode reaches the list it drops, whether the program sets it
// on the editor or on the form the editor follows, and back again.
TEST_F(ImageComboTest, RightToLeftTheListDrawsItsTextAtTheRightEdge)
{
    enum class Where { editor, form };
    for (const Where where : {Where::editor, Where::form}) {
        SCOPED_TRACE(where == Where::editor ? "set on the editor" : "set on the form");
        edit->Properties()->Items()->Clear();
        if (where == Where::editor)
            edit->SetBiDiMode(bdRightToLeft);
        else {
            edit->SetParentBiDiMode(true);
            form->SetBiDiMode(bdRightToLeft);
        }
        TcxComboBoxListBox* list = DropDownColourItems(2);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->BiDiMode(), bdRightToLeft);
        const POINT origin = list->ClientToScreen(POINT{0, 0});
        const int width = list->ClientWidth();
        int top = 0;
        for (int row = 0; row < 2; ++row) {
            SCOPED_TRACE(row);
            const int h = list->GetItemHeight(row);
            const std::uint32_t image = Rgb(ColorToRGB(kImageColors[row]));
            // The image keeps its side but loses the left inset.
            EXPECT_EQ(Screen().ScreenPixel(origin.x + 1, origin.y + top + h / 2), image);
            EXPECT_NE(Screen().ScreenPixel(origin.x, origin.y + top + h / 2), image);
            // The text ends 2 pixels in from the right edge (each glyph of the
            // test face is a box one pixel narrower than its 8-pixel advance);
            // the row's edges are left out for a focus frame.
            const std::uint32_t background = Screen().ScreenPixel(origin.x + width - 2, origin.y + top + h / 2);
            int first = width, last = -1;
            for (int y = top + 1; y < top + h - 1; ++y)
                for (int x = 20; x < width - 1; ++x)
                    if (Screen().ScreenPixel(origin.x + x, origin.y + y) != background) {
                        first = std::min(first, x);
                        last = std::max(last, x);
                    }
            const int length = 8 * static_cast<int>(edit->Properties()->Items()->Items(row)->Description().size());
            EXPECT_EQ(last, width - 2 - 2);
            EXPECT_EQ(first, width - 2 - length);
            top += h;
        }
        edit->SetDroppedDown(false);
        Pump();
        // Back to left to right: the list follows on the next drop.
        if (where == Where::editor)
            edit->SetBiDiMode(bdLeftToRight);
        else
            form->SetBiDiMode(bdLeftToRight);
        // The mode is in the window's style: the editor's window is new.
        edit->SetFocus();
        Pump();
        Screen().PressKey(VK_F4);
        Pump();
        ASSERT_TRUE(edit->DroppedDown());
        EXPECT_EQ(list->BiDiMode(), bdLeftToRight);
        edit->SetDroppedDown(false);
        Pump();
    }
}

TEST_F(ImageComboTest, WrappedDescriptionsAskForNoWidthAndWrapNarrowerBesideAScrollBar)
{
    edit->Properties()->SetMultiLineText(true);
    edit->SetFocus();
    Pump();
    // As many two-letter words as fill one row of the widest possible list.
    std::string words;
    auto fill = [&](int width) {
        words.clear();
        while (static_cast<int>(words.size() + 3) * 8 <= width) words += words.empty() ? "ab" : " ab";
    };
    AddItem(Variant(0), "short");
    Screen().PressKey(VK_F4);
    Pump();
    ASSERT_TRUE(edit->DroppedDown());
    EXPECT_EQ(edit->GetPopupWindowClientPreferredSize().cx, 0);
    TcxComboBoxListBox* list = edit->ComboLookupData()->ComboList();
    const int single = list->GetItemHeight(0);
    fill(list->ClientWidth() - 2);
    edit->CloseUp(false);
    Pump();

    edit->Properties()->Items()->Items(0)->SetDescription(words);
    Screen().PressKey(VK_F4);
    Pump();
    EXPECT_EQ(list->GetItemHeight(0), single) << words << " fits one row";
    edit->CloseUp(false);
    Pump();

    edit->Properties()->SetDropDownRows(2);
    for (int i = 1; i < 5; ++i) AddItem(Variant(i), "more");
    Screen().PressKey(VK_F4);
    Pump();
    EXPECT_GT(list->GetItemHeight(0), single) << "a scroll bar takes its width from the rows";
    edit->CloseUp(false);
    Pump();
}

}  // namespace
