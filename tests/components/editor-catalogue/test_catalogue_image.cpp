// The image editor: what a value's bytes become (header, short, foreign
// and undecodable data), the graphic class chosen by name, the picture as
// a user sees it stretched and centred, the size it takes with AutoSize,
// the clipboard commands and keys, and the popup menu with its items
// enabled by the picture and the class.
#include "tests/components/editors/editor_form_fixture.h"

#include <cstdint>
#include <string>
#include <vector>

#include "components/editor-catalogue/cxImage.h"
#include "components/editors/cxEditConsts.h"
#include "platform/hostlib/core/streams.h"
#include "platform/hostlib/visual/clipboard.h"
#include "platform/system/scope_guard.h"
#include "platform/windows/winuser.h"

using namespace hostlib;

namespace {

// The file data of a w x h picture of one colour in the class's format.
std::string Encoded(TClass graphicClass, int w, int h, TColor color)
{
    // A solid bitmap is drawn first and then assigned to an instance of the wanted class, which
    // converts it; saving that instance gives the bytes in its own format. One helper thus serves
    // bitmap, PNG, JPEG and icon values.
    auto bitmap = MakeObject<TBitmap>();
    bitmap->SetSize(w, h);
    bitmap->Canvas()->Brush()->SetColor(color);
    bitmap->Canvas()->FillRect(RECT{0, 0, w, h});
    ObjectPtr<TGraphic> graphic(CreateInstance<TGraphic>(graphicClass));
    graphic->Assign(bitmap.get());
    TMemoryStream stream;
    graphic->SaveToStream(stream);
    return std::string(stream.Bytes().begin(), stream.Bytes().end());
}

std::string WithHeader(const std::string& data, std::uint32_t length)
{
    // Built from single characters because a string literal would end at its first zero byte.
    std::string header{'\x01', '\x00', '\x00', '\x01'};
    // The length follows as four bytes, lowest first: 300 becomes 2C 01 00 00. It is a parameter,
    // not taken from the data, so a test can pass a wrong one.
    for (int i = 0; i < 4; ++i) header += static_cast<char>((length >> (8 * i)) & 0xFF);
    return header + data;
}

// Gives each test one borderless 100 x 100 image editor on the form. Its aqua background differs
// from the colours the pictures use, so a pixel tells picture from background.
struct ImageTest : editortest::EditorFormTest {
    void SetUp() override
    {
        EditorFormTest::SetUp();
        edit = Add<TcxImage>(form, "Picture", 10, 10, 100, 100);
        edit->Style()->SetBorderStyle(ebsNone);
        edit->Style()->SetColor(clAqua);
        edit->Style()->LookAndFeel()->SetKind(lfStandard);
        Pump();
    }
    void TearDown() override
    {
        // The form goes before the base class tears down, and the pointer is cleared so that
        // nothing uses it afterwards. The clipboard is emptied because the next test would
        // otherwise find this one's picture on it.
        form->Free();
        form = nullptr;
        Clipboard()->Clear();
        EditorFormTest::TearDown();
    }
    std::uint32_t Pixel(int x, int y) { return Screen().ClientPixel(edit->Handle(), x, y); }
    TPicture* Picture() { return edit->Picture(); }

    TcxImage* edit = nullptr;
};

TEST_F(ImageTest, IsRegisteredWithItsDefaults)
{
    EXPECT_EQ(GetRegisteredEditProperties()->FindByClassName("TcxImageProperties"), TcxImageProperties::StaticClass());
    EXPECT_EQ(edit->Properties()->GraphicClass(), TBitmap::StaticClass());
    EXPECT_TRUE(edit->Properties()->Center());
    EXPECT_FALSE(edit->Properties()->Stretch());
    // The vectors are compared element by element, so the order of the classes counts too.
    const std::vector<TClass> expected{TBitmap::StaticClass(), TIcon::StaticClass(), TMetafile::StaticClass(),
                                       TJPEGImage::StaticClass(), TPngImage::StaticClass()};
    EXPECT_EQ(GetRegisteredGraphicClasses(), expected);
    EXPECT_EQ(edit->Properties()->GetDisplayText(Variant::Null()), "");
    edit->Properties()->SetCaption("(picture)");
    // The caption stands for any value that is not null, even one that is no picture, such as "x".
    EXPECT_EQ(edit->Properties()->GetDisplayText(Variant(std::string("x"))), "(picture)");
}

TEST_F(ImageTest, ValuesDecodeByTheirClassAndBadOnesGiveAnEmptyPicture)
{
    const std::string bmp = Encoded(TBitmap::StaticClass(), 3, 2, clRed);
    struct Case {
        const char* name;
        TClass graphicClass;
        Variant value;
        int width;  // 0: empty
    };
    // The expected widths differ between formats, so a picture left from the bitmap set before
    // cannot pass for a PNG, JPEG or icon. A header counts only if its length equals the size of
    // the data after it; one byte more and the value is undecodable. Without a class the data is
    // read as a bitmap, so JPEG bytes fail there. Seven bytes are too few even though they start
    // with "BM".
    const Case cases[] = {
        {"bitmap", TBitmap::StaticClass(), Variant(bmp), 3},
        {"header", TBitmap::StaticClass(), Variant(WithHeader(bmp, static_cast<std::uint32_t>(bmp.size()))), 3},
        {"header, wrong length", TBitmap::StaticClass(),
         Variant(WithHeader(bmp, static_cast<std::uint32_t>(bmp.size() + 1))), 0},
        {"png", TPngImage::StaticClass(), Variant(Encoded(TPngImage::StaticClass(), 5, 4, clLime)), 5},
        {"jpeg", TJPEGImage::StaticClass(), Variant(Encoded(TJPEGImage::StaticClass(), 8, 8, clBlue)), 8},
        {"icon", TIcon::StaticClass(), Variant(Encoded(TIcon::StaticClass(), 16, 16, clBlue)), 16},
        {"no class: bitmap", nullptr, Variant(bmp), 3},
        {"no class: jpeg", nullptr, Variant(Encoded(TJPEGImage::StaticClass(), 8, 8, clBlue)), 0},
        {"seven bytes", TBitmap::StaticClass(), Variant(std::string("BM12345")), 0},
        {"garbage", TBitmap::StaticClass(), Variant(std::string(40, 'x')), 0},
        {"number", TBitmap::StaticClass(), Variant(5), 0},
        {"wide string", TBitmap::StaticClass(), Variant::FromOleStr("BM0123456789"), 0},
    };
    for (const Case& c : cases) {
        edit->Properties()->SetGraphicClass(c.graphicClass);
        edit->SetEditValue(Variant(bmp));  // something to clear
        edit->SetEditValue(c.value);
        EXPECT_EQ(Picture()->Width(), c.width) << c.name;
        // A value that cannot be decoded is not kept: the editor then reports null, as for an
        // empty picture.
        EXPECT_EQ(VarIsNull(edit->EditValue()), c.width == 0) << c.name;
        // Values set by the program do not count as changes by the user.
        EXPECT_FALSE(edit->ModifiedAfterEnter()) << c.name;
    }
    // What the editor gives back reads again as the same picture, headerless.
    edit->Properties()->SetGraphicClass(TPngImage::StaticClass());
    edit->SetEditValue(Variant(Encoded(TPngImage::StaticClass(), 5, 4, clLime)));
    const std::string saved = VarToStr(edit->EditValue());
    // A PNG file has its name in bytes 1 to 3, after one non-text byte. Finding it there also
    // shows that no eight-byte header precedes the data.
    EXPECT_EQ(saved.compare(1, 3, "PNG"), 0);
    edit->SetEditValue(Variant(saved));
    EXPECT_EQ(Picture()->Width(), 5);
}

TEST_F(ImageTest, GraphicClassNameTakesKnownNamesAndStoresTheEmptyOne)
{
    TcxImageProperties* p = edit->Properties();
    // Class names are matched without regard to letter case.
    p->SetGraphicClassName("tjpegimage");
    EXPECT_EQ(p->GraphicClass(), TJPEGImage::StaticClass());
    // An unknown name is ignored and the class set before stays, whereas the empty name below
    // clears it.
    p->SetGraphicClassName("TNoSuchGraphic");
    EXPECT_EQ(p->GraphicClass(), TJPEGImage::StaticClass());
    EXPECT_TRUE(p->IsGraphicClassNameStored());
    p->SetGraphicClassName("");
    EXPECT_EQ(p->GraphicClass(), nullptr);
    EXPECT_EQ(p->GraphicClassName(), "");
    // TBitmap is the default, so a form need not store it; the JPEG class above had to be stored.
    p->SetGraphicClassName("TBitmap");
    EXPECT_FALSE(p->IsGraphicClassNameStored());

    int asked = 0;
    // With no class set, the editor asks its handler, which answers by changing the class it gets
    // by reference.
    p->SetGraphicClass(nullptr);
    edit->OnGetGraphicClass = TcxImageEditGraphicClassEvent::FromFunction([&](TObject*, bool, TClass& c) {
        ++asked;
        c = TJPEGImage::StaticClass();
    });
    edit->SetEditValue(Variant(Encoded(TJPEGImage::StaticClass(), 8, 8, clBlue)));
    EXPECT_EQ(Picture()->Width(), 8) << "the handler chose JPEG";
    // Setting one value asks the handler exactly once.
    EXPECT_EQ(asked, 1);
}

TEST_F(ImageTest, AStretchedPictureKeepsItsProportions)
{
    // A 200 x 100 picture in a 96 x 96 client area: 96 x 48 at the top, or
    // in the middle with Center; the background below (and above).
    for (const bool center : {false, true}) {
        // The width sets the scale: 200 shrinks to 96, so 100 becomes 48.
        edit->Properties()->SetStretch(true);
        edit->Properties()->SetCenter(center);
        edit->SetEditValue(Variant(Encoded(TBitmap::StaticClass(), 200, 100, clRed)));
        Pump();
        const RECT k = edit->ViewInfo()->ClientRect;
        ASSERT_EQ(k.right - k.left, 96);
        ASSERT_EQ(k.bottom - k.top, 96);
        // Centred, the free 96 - 48 = 48 rows are split evenly, which puts the picture 24 rows
        // down.
        const int top = k.top + (center ? 24 : 0);
        const std::uint32_t red = Rgb(ColorToRGB(clRed)), aqua = Rgb(ColorToRGB(clAqua));
        // The left edge, the middle and the right edge are tested, to show that the picture fills
        // the whole width.
        for (int x : {k.left, k.left + 48, k.right - 1}) {
            EXPECT_EQ(Pixel(x, top), red) << center << " " << x;
            // The picture covers rows top to top + 47, so the next row must already be background.
            EXPECT_EQ(Pixel(x, top + 47), red) << center << " " << x;
            EXPECT_EQ(Pixel(x, top + 48), aqua) << center << " " << x;
            // Without centring, the row above the picture lies outside the client area and says
            // nothing about the background.
            if (center) {
                EXPECT_EQ(Pixel(x, top - 1), aqua) << x;
            }
        }
    }
}

TEST_F(ImageTest, APictureLargerThanTheEditorScrollsByEightPixels)
{
    // 300 x 200, red, with a black column at x = 20 and a black row at y = 20.
    auto bitmap = MakeObject<TBitmap>();
    bitmap->SetSize(300, 200);
    bitmap->Canvas()->Brush()->SetColor(clRed);
    bitmap->Canvas()->FillRect(RECT{0, 0, 300, 200});
    bitmap->Canvas()->Brush()->SetColor(clBlack);
    bitmap->Canvas()->FillRect(RECT{20, 0, 21, 200});
    bitmap->Canvas()->FillRect(RECT{0, 20, 300, 21});
    TMemoryStream stream;
    bitmap->SaveToStream(stream);
    // Centring has to be off, since a centred picture gets no scroll bars.
    edit->Properties()->SetCenter(false);
    edit->SetEditValue(Variant(std::string(stream.Bytes().begin(), stream.Bytes().end())));
    Pump();
    TcxControlScrollBar* h = edit->HScrollBar();
    TcxControlScrollBar* v = edit->VScrollBar();
    ASSERT_TRUE(h->Visible());
    ASSERT_TRUE(v->Visible());
    const RECT k = edit->ViewInfo()->ClientRect;
    EXPECT_LE(k.right, v->Left()) << "the picture is not drawn under the bar";
    EXPECT_LE(k.bottom, h->Top());
    const std::uint32_t black = 0, red = Rgb(ColorToRGB(clRed));
    // Each line is sampled 50 pixels along, well away from where the two black lines cross.
    EXPECT_EQ(Pixel(k.left + 20, k.top + 50), black);
    EXPECT_EQ(Pixel(k.left + 50, k.top + 20), black);

    // One click on each bar's far arrow moves the picture by 8.
    ClickAt(h, h->Width() - 3, h->Height() / 2);
    ClickAt(v, v->Width() / 2, v->Height() - 3);
    EXPECT_EQ(h->Position(), 8);
    EXPECT_EQ(v->Position(), 8);
    // With the picture moved by 8, the column from x = 20 appears at 12, and its old place shows
    // red. The row moves the same way.
    EXPECT_EQ(Pixel(k.left + 12, k.top + 50), black);
    EXPECT_EQ(Pixel(k.left + 20, k.top + 50), red);
    EXPECT_EQ(Pixel(k.left + 50, k.top + 12), black);
    EXPECT_EQ(Pixel(k.left + 50, k.top + 20), red);

    // Scrolling stops where the picture's far edge meets the client's.
    for (int i = 0; i < 60; ++i) ClickAt(h, h->Width() - 3, h->Height() / 2);
    // The last position is the picture's width less the visible width, so no background shows past
    // the edge.
    EXPECT_EQ(h->Position(), 300 - (k.right - k.left));
    EXPECT_EQ(edit->ViewInfo()->TopLeft.x, h->Position());

    // A new picture starts at the top left; a centred or stretched one has no bars.
    edit->SetEditValue(Variant(std::string(stream.Bytes().begin(), stream.Bytes().end())));
    Pump();
    EXPECT_EQ(h->Position(), 0);
    EXPECT_EQ(Pixel(k.left + 20, k.top + 50), black);
    edit->Properties()->SetStretch(true);
    Pump();
    EXPECT_FALSE(h->Visible());
    EXPECT_FALSE(v->Visible());
}

TEST_F(ImageTest, AutoSizeTakesThePicturesWidthAndHeight)
{
    // Switched on before any value is set, so each new picture resizes the editor by itself.
    edit->SetAutoSize(true);
    struct Case {
        TcxEditBorderStyle border;
        int w, h;
    };
    // Wider and lower than the editor, then narrower and taller.
    for (const Case c : {Case{ebsNone, 150, 60}, Case{ebsNone, 80, 120}, Case{ebsSingle, 150, 60}}) {
        SCOPED_TRACE(testing::Message() << c.border << ": " << c.w << "x" << c.h);
        edit->Style()->SetBorderStyle(c.border);
        edit->SetEditValue(Variant(Encoded(TBitmap::StaticClass(), c.w, c.h, clRed)));
        Pump();
        const RECT k = edit->ViewInfo()->ClientRect;
        EXPECT_EQ(k.right - k.left, c.w);
        EXPECT_EQ(k.bottom - k.top, c.h);
        // The editor's size less the picture's is what the frame takes. It must be equal across
        // and down, whichever border is set.
        EXPECT_EQ(edit->Width() - c.w, edit->Height() - c.h) << "the same frame on every side";
        EXPECT_FALSE(edit->HScrollBar()->Visible());
    }
}

TEST_F(ImageTest, ClipboardCommandsAndTheirKeys)
{
    edit->SetEditValue(Variant(Encoded(TBitmap::StaticClass(), 4, 3, clRed)));
    edit->SetFocus();
    Pump();
    KeyWith(VK_CONTROL, VK_INSERT);
    Pump();
    // Copying offers the picture in two formats: the system's bitmap format and the library's own
    // picture format.
    EXPECT_TRUE(Clipboard()->HasFormat(CF_BITMAP));
    EXPECT_TRUE(Clipboard()->HasFormat(CF_PICTURE()));
    EXPECT_TRUE(TPicture::SupportsClipboardFormat(CF_PICTURE()));
    KeyWith(VK_SHIFT, VK_DELETE);  // cut
    Pump();
    EXPECT_TRUE(IsPictureEmpty(Picture()));
    EXPECT_TRUE(edit->ModifiedAfterEnter()) << "the user changed it";
    // The cut above left the picture on the clipboard, so pasting brings back the same one, 4
    // pixels wide.
    KeyWith(VK_SHIFT, VK_INSERT);
    Pump();
    EXPECT_EQ(Picture()->Width(), 4);

    // Pasting with the JPEG class stores JPEG data.
    edit->Properties()->SetGraphicClass(TJPEGImage::StaticClass());
    // The clipboard holds a bitmap, yet the picture becomes a JPEG: pasting converts to the class
    // set in the properties.
    edit->PasteFromClipboard();
    EXPECT_NE(As<TJPEGImage>(Picture()->Graphic()), nullptr);
    // JPEG data starts with the bytes FF D8, so the value itself was encoded anew and not just
    // labelled.
    EXPECT_EQ(VarToStr(edit->EditValue()).substr(0, 2), "\xFF\xD8");

    // An icon cannot be pasted; a read-only editor changes nothing.
    edit->Properties()->SetGraphicClass(TIcon::StaticClass());
    EXPECT_FALSE(edit->CanPasteFromClipboard());
    edit->Properties()->SetGraphicClass(TBitmap::StaticClass());
    edit->Properties()->SetReadOnly(true);
    edit->SetModifiedAfterEnter(false);  // no edit under way
    // Clearing from code is refused as well while the editor is read-only, so the picture stays.
    edit->Clear();
    EXPECT_FALSE(IsPictureEmpty(Picture()));
}

TEST_F(ImageTest, TheContextKeyShowsTheMenuAtTenTenWithItsItemsEnabledByThePicture)
{
    std::vector<std::pair<std::string, bool>> items;
    POINT at{};
    // The tracker stands in for the user: it gets the menu and its screen position and returns the
    // chosen item. This one only records the visible items, and null means that nothing was
    // chosen.
    TPopupMenu::SetTracker([&](TPopupMenu* menu, int x, int y) -> TMenuItem* {
        at = POINT{x, y};
        items.clear();
        for (int i = 0; i < menu->Items()->Count(); ++i) {
            TMenuItem* item = menu->Items()->Items(i);
            if (item->Visible()) items.emplace_back(item->Caption(), item->Enabled());
        }
        return nullptr;
    });
    edit->SetFocus();
    Pump();
    Key(VK_APPS);
    Pump();
    // The menu position is given in screen coordinates, so the editor's own point (10, 10) has to
    // be converted.
    const POINT expected = edit->ClientToScreen(POINT{10, 10});
    EXPECT_EQ(at.x, expected.x);
    EXPECT_EQ(at.y, expected.y);
    using Items = std::vector<std::pair<std::string, bool>>;
    // With no picture and an empty clipboard, loading is the only command enabled; the separator
    // counts as enabled too.
    EXPECT_EQ(items, (Items{{"Cu&t", false}, {"&Copy", false}, {"&Paste", false}, {"&Delete", false},
                            {"-", true}, {"&Load...", true}, {"Save &As...", false}}));

    // The value is set while the class is still TBitmap; as an icon, these bytes would not decode.
    // The picture then stays when the class changes.
    edit->SetEditValue(Variant(Encoded(TBitmap::StaticClass(), 4, 3, clRed)));
    edit->Properties()->SetGraphicClass(TIcon::StaticClass());
    edit->Properties()->PopupMenuLayout()->SetMenuItems({pmiCut, pmiCopy, pmiSave, pmiCustom});
    edit->Properties()->PopupMenuLayout()->SetCustomMenuItemCaption("Rotate");
    Key(VK_APPS);
    Pump();
    // The icon class turns off Cut and Copy although there is a picture, while saving needs only
    // the picture. The separators remain between the groups that still have items.
    EXPECT_EQ(items, (Items{{"Cu&t", false}, {"&Copy", false}, {"-", true}, {"Save &As...", true}, {"-", true},
                            {"Rotate", true}}));

    // Choosing Delete clears the picture.
    edit->Properties()->SetGraphicClass(TBitmap::StaticClass());
    edit->Properties()->PopupMenuLayout()->SetMenuItems({pmiDelete});
    // Delete is found at index 3 even though it is the only standard item chosen: the others stay
    // in the menu, hidden, and keep their places.
    TPopupMenu::SetTracker([](TPopupMenu* menu, int, int) { return menu->Items()->Items(3); });
    Key(VK_APPS);
    Pump();
    EXPECT_TRUE(IsPictureEmpty(Picture()));
}

TEST_F(ImageTest, TheMenuShowsItsImagesAndTheCustomGlyph)
{
    TCustomImageList* images = cxImageMenuImages();
    ASSERT_NE(images, nullptr);
    EXPECT_EQ(images->Count(), 6);
    EXPECT_EQ(images->Width(), 16);
    // A menu item draws its own glyph where an image would go.
    auto* item = CreateObject<TMenuItem>(static_cast<TComponent*>(nullptr));
    // The item has no owner to free it, so the guard does.
    quelvo::sys::ScopeGuard freeItem([item] { item->Free(); });
    item->SetCaption("Rotate");
    item->Bitmap()->SetSize(16, 16);
    item->Bitmap()->Canvas()->Brush()->SetColor(clLime);
    item->Bitmap()->Canvas()->FillRect(RECT{0, 0, 16, 16});
    auto target = MakeObject<TBitmap>();
    target->SetSize(120, 20);
    item->DrawItem(target->Canvas(), RECT{0, 0, 120, 20}, false);
    // The glyph starts 2 pixels in, so 2 + 8 is its middle; row 10 is halfway down the 20-pixel
    // item.
    EXPECT_EQ(ColorToRGB(target->Canvas()->Pixel(2 + 8, 10)), ColorToRGB(clLime));
    // The pixel just left of the glyph must not have its colour, which fixes the 2-pixel inset.
    EXPECT_NE(ColorToRGB(target->Canvas()->Pixel(1, 10)), ColorToRGB(clLime));
}

}  // namespace
