// The combo box's face without a control: the selection bar of a focused
// fixed-list editor, the owner-drawn face of a fixed-list cell and the state
// its handler gets, the arrow centred in the combo button, and the size of
// the list's popup. Distinct
// system colours make every pixel tell which colour painted it.
#include "components/cxLibrary.h"
#include "tests/platform/hostlib/visual/visual_fixture.h"

#include <string>
#include <vector>

#include "components/editors/cxComboBox.h"
#include "components/editors/cxEditPaintUtils.h"
#include "components/editors/cxEditUtils.h"
#include "tests/components/editors/editors_canvas.h"
#include "tests/platform/graphics/canvas.h"

using namespace hostlib;
using namespace visualtest;
using quelvo::gfx::test::Distinct;

namespace {

// One call of the draw handler. The index starts at -2 so that a record left unfilled cannot be
// taken for -1, which stands for no item.
struct Drawn {
    TcxCustomComboBox* control = nullptr;
    int index = -2;
    RECT rect{};
    TOwnerDrawState state;
};

// Paints a combo face without a window. A style and the properties give the view data, the view
// data lays out the view info, and the view info paints into a bitmap whose pixels the tests
// count.
struct ComboView : VisualTest {
    // The face is 160 by 22 and starts at 4, 4 rather than at 0, so a mix-up between positions on
    // the canvas and positions within the face shows.
    static constexpr RECT kBounds{4, 4, 164, 26};
    quelvo::editors::test::FixedCanvas cv{180, 40};
    ObjectPtr<TCanvas> host = MakeObject<TCanvas>();
    TcxCanvas canvas{nullptr};
    ObjectPtr<TcxComboBoxProperties> properties = MakeObject<TcxComboBoxProperties>(nullptr);
    ObjectPtr<TFont> font = MakeObject<TFont>();
    ObjectPtr<TcxEditStyle> style;
    ObjectPtr<TcxCustomComboBoxViewData> data;
    ObjectPtr<TcxCustomComboBoxViewInfo> info;
    std::vector<Drawn> drawn;

    void SetUp() override
    {
        VisualTest::SetUp();
        cxLibraryInitialize();
        quelvo::gfx::test::SetDistinctSysColors();
        // The drawing chain is joined here: the bitmap's device context goes to the host canvas,
        // and the cx canvas, built empty, then wraps that host.
        host->SetHandle(cv.dc());
        canvas.SetCanvas(host.get());
        font->SetName(quelvo::gfx::kFixedTestFace);
        font->SetHeight(-16);
        for (const char* item : {"Low", "Below Normal", "Normal", "Above Normal", "High", "Realtime"})
            properties->Items()->Add(item);
    }
    void TearDown() override
    {
        // Released from the dependent end, the view info first and the style last, and all of it
        // before the library is finalized.
        info.reset();
        data.reset();
        style.reset();
        cxLibraryFinalize();
        VisualTest::TearDown();
    }
    // Fills the face with the window text colour and notes the call.
    void HandleDrawItem()
    {
        // Filling the whole rectangle with the text colour lets a test count pixels to see that
        // the handler, and not the editor, painted the face.
        properties->OnDrawItem = TcxEditDrawItemEvent::FromFunction(
            [this](TcxCustomComboBox* control, TcxCanvas* c, int index, const RECT& r, TOwnerDrawState state) {
                drawn.push_back({control, index, r, state});
                c->SetBrushColor(clWindowText);
                c->FillRect(r);
            });
    }
    // A cell (in place) or a stand-alone editor's face (not), painted.
    void Show(const std::string& value, bool inplace, bool focused)
    {
        // Style, view data and view info are made anew on each call, so nothing carries over from
        // an earlier face. Changes to the shared properties do, and the tests use that to set the
        // list style and the handler.
        style.reset(CreateObject<TcxEditStyle>(static_cast<TPersistent*>(nullptr), inplace));
        // A cell's style is given the fixture's font itself; the stand-alone style keeps its own
        // font and copies the settings into it.
        if (inplace)
            style->SetFont(font.get());
        else
            style->Font()->Assign(font.get());
        style->SetColor(clWindow);
        style->SetTextColor(clWindowText);
        style->LookAndFeel()->SetKind(lfStandard);
        data.reset(static_cast<TcxCustomComboBoxViewData*>(properties->CreateViewData(style.get(), inplace)));
        data->Focused = focused;
        info.reset(CreateInstance<TcxCustomComboBoxViewInfo>(properties->GetViewInfoClass()));
        // The value goes in before the layout, which needs the text and the item. The mouse
        // position of -1, -1 lies outside the face and no button is down, so no part is drawn hot
        // or pressed.
        data->EditValueToDrawValue(&canvas, Variant(value), info.get());
        data->CalculateEx(&canvas, kBounds, POINT{-1, -1}, cxmbNone, {}, info.get(), false);
        // Wipes the earlier face, whose pixels would otherwise be counted again.
        cv.Clear(quelvo::gfx::test::kWhite);
        info->PaintEx(&canvas);
    }
    // Right and bottom are left out, as usual for a RECT, and each matching pixel adds 1.
    int Count(COLORREF colour, const RECT& r)
    {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += cv.At(x, y) == colour;
        return n;
    }
    RECT Client() const
    {
        // The view info keeps its rectangles relative to the face, so they are moved by its
        // position before pixels are read.
        RECT r = info->ClientRect;
        OffsetRect(&r, info->Left, info->Top);
        return r;
    }
};

COLORREF Sys(int index) { return Distinct(index); }

TEST_F(ComboView, AFocusedFixedListEditorShowsItsSelectionBar)
{
    // The bar needs all four conditions: the fixed list style, a stand-alone editor, the focus and
    // no open popup. The first row meets them; each of the others breaks one.
    struct Case {
        TcxEditDropDownListStyle list;
        bool inplace;
        bool focused;
        bool popup;
        bool bar;
    } cases[] = {
        {lsFixedList, false, true, false, true},  {lsFixedList, false, false, false, false},
        {lsFixedList, true, true, false, false},  {lsFixedList, false, true, true, false},
        {lsEditList, false, true, false, false},  {lsEditFixedList, false, true, false, false},
    };
    for (const Case& c : cases) {
        properties->SetDropDownListStyle(c.list);
        style.reset(CreateObject<TcxEditStyle>(static_cast<TPersistent*>(nullptr), c.inplace));
        style->SetFont(font.get());
        data.reset(static_cast<TcxCustomComboBoxViewData*>(properties->CreateViewData(style.get(), c.inplace)));
        data->Focused = c.focused;
        data->HasPopup = c.popup;
        info.reset(CreateInstance<TcxCustomComboBoxViewInfo>(properties->GetViewInfoClass()));
        data->EditValueToDrawValue(&canvas, Variant("Normal"), info.get());
        // Layout alone decides DrawSelectionBar, so these cases are not painted.
        data->CalculateEx(&canvas, kBounds, POINT{-1, -1}, cxmbNone, {}, info.get(), false);
        EXPECT_EQ(info->DrawSelectionBar, c.bar) << &c - cases;
    }
    // As the user sees it: the text on the highlight, in the highlight's text colour.
    properties->SetDropDownListStyle(lsFixedList);
    Show("Normal", false, true);
    const RECT client = Client();
    // Asks for at least four lines' worth of highlight, as the letters cover part of it: a text
    // area 140 wide needs more than 560 pixels.
    EXPECT_GT(Count(Sys(COLOR_HIGHLIGHT), client), (client.right - client.left) * 4);
    EXPECT_GT(Count(Sys(COLOR_HIGHLIGHTTEXT), client), 10);
    EXPECT_EQ(Count(Sys(COLOR_WINDOWTEXT), client), 0);
    Show("Normal", false, false);
    EXPECT_EQ(Count(Sys(COLOR_HIGHLIGHT), Client()), 0);
    EXPECT_GT(Count(Sys(COLOR_WINDOWTEXT), Client()), 10);
}

TEST_F(ComboView, AFixedListCellIsOwnerDrawnForAnItemOnly)
{
    HandleDrawItem();
    // The match ignores case, so normal finds row 2. Idle is no item and gives -1, and the
    // free-text style gives -1 even for a value that is in the list.
    struct Case {
        TcxEditDropDownListStyle list;
        const char* value;
        int index;
    } cases[] = {
        {lsFixedList, "Normal", 2}, {lsFixedList, "normal", 2}, {lsFixedList, "Idle", -1}, {lsEditList, "Normal", -1},
    };
    for (const Case& c : cases) {
        properties->SetDropDownListStyle(c.list);
        drawn.clear();
        Show(c.value, true, false);
        EXPECT_EQ(info->ItemIndex, c.index) << c.value;
        EXPECT_EQ(info->IsOwnerDrawing, c.index != -1);
        ASSERT_EQ(drawn.size(), c.index == -1 ? 0u : 1u) << c.value;
        if (drawn.empty())
            continue;
        EXPECT_EQ(drawn[0].control, nullptr) << "a cell has no editor";
        EXPECT_EQ(drawn[0].index, c.index);
        EXPECT_TRUE(drawn[0].state == TOwnerDrawState{odComboBoxEdit});
        const RECT client = Client();
        // The area without a one-pixel border must be filled completely. For a client of 140 by 18
        // that is 138 * 16 = 2208 pixels, and the count has to exceed 2207.
        EXPECT_GT(Count(Sys(COLOR_WINDOWTEXT), client), (client.right - client.left - 2) * (client.bottom - client.top - 2) - 1)
            << "the handler paints the face";
    }
    // The item is looked up for the owner drawing: without a handler the index stays -1 though
    // Normal is in the list.
    properties->OnDrawItem = {};
    Show("Normal", true, false);
    EXPECT_EQ(info->ItemIndex, -1) << "without a handler the text shows";
}

// The combo-edit flag is there both times, while the selected and focused flags come and go
// together with the focus.
TEST_F(ComboView, TheHandlerHearsTheFocusOnlyWhenFocused)
{
    HandleDrawItem();
    properties->SetDropDownListStyle(lsFixedList);
    for (bool focused : {false, true}) {
        drawn.clear();
        Show("High", false, focused);
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0].index, 4);
        EXPECT_TRUE(drawn[0].state.Contains(odComboBoxEdit));
        EXPECT_EQ(drawn[0].state.Contains(odSelected), focused);
        EXPECT_EQ(drawn[0].state.Contains(odFocused), focused);
    }
}

TEST_F(ComboView, TheArrowSitsCentredInItsButton)
{
    Show("Low", false, false);
    ASSERT_EQ(info->ButtonCount(), 1);
    EXPECT_TRUE(info->ButtonsInfo[0]->Data.ComboBoxStyle) << "the lone drop-down button is a combo button";
    RECT b = info->ButtonsInfo[0]->Bounds;
    OffsetRect(&b, info->Left, info->Top);
    // The bounds start inside out and close in on the ink found; right and bottom are the last ink
    // pixels here, not one past them.
    int left = b.right, right = b.left - 1, top = b.bottom, bottom = b.top - 1;
    // Two pixels are skipped on each side, so a frame line in the arrow's colour is not taken for
    // the arrow.
    for (int y = b.top + 2; y < b.bottom - 2; ++y)
        for (int x = b.left + 2; x < b.right - 2; ++x)
            if (cv.At(x, y) == Sys(COLOR_BTNTEXT)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_LE(left, right) << "no arrow";
    // Compares the free space on both sides and allows one pixel for an odd remainder. In a button
    // from 143 to 161 with ink from 148 to 154, the gaps are 5 and 6.
    EXPECT_LE(std::abs((left - b.left) - (b.right - 1 - right)), 1) << left << ".." << right << " in " << b.left
                                                                      << ".." << b.right;
    EXPECT_LE(std::abs((top - b.top) - (b.bottom - 1 - bottom)), 1) << top << ".." << bottom;
    EXPECT_GT(bottom - top, 0) << "a triangle, not a line";
}

// An editor that answers the list popup's questions with fixed facts.
class TListOwner : public TTraceControl, public IcxEditPopupWindowOwner {
public:
    static TClass StaticClass() { return DefineClass<TListOwner, TTraceControl>("TListOwner"); }
    TClass ClassType() const override { return StaticClass(); }

    bool PopupWindowAcceptsAnySize() override { return true; }
    SIZE GetPopupWindowClientPreferredSize() override { return preferred; }
    RECT GetPopupWindowOwnerControlBounds() override { return RECT{Left(), Top(), Left() + Width(), Top() + Height()}; }
    void PositionPopupWindowChilds(const RECT&) override {}
    TcxLookAndFeelKind GetPopupLookAndFeelKind() override { return lfStandard; }
    bool IsPopupLookupDataVisual() override { return true; }
    bool CanResizePopupVisualArea(SIZE&, int) override { return true; }
    void PopupWindowResizedByUser() override {}
    void ClosePopupWindowByButton() override {}
    bool IsPopupResized() override { return resized; }

    // What the rows would need and whether the user has resized the popup; the test changes both
    // between cases.
    SIZE preferred{60, 48};
    bool resized = false;
};

struct ComboPopup : VisualTest {
    TForm* form = nullptr;
    TListOwner* edit = nullptr;
    TcxComboBoxPopupWindow* popup = nullptr;
    void SetUp() override
    {
        VisualTest::SetUp();
        cxLibraryInitialize();
        // A work area much larger than the sizes tested, so that none of them is cut to the
        // screen.
        Screen().SetWorkArea(RECT{0, 0, 1000, 800});
        form = NewForm(400, 300);
        edit = Add<TListOwner>(form, "edit", 20, 20, 120, 24);
        form->Show();
        Pump();
        popup = CreateObject<TcxComboBoxPopupWindow>(static_cast<TWinControl*>(edit));
        popup->SetBorderStyle(epbsSingle);
    }
    void TearDown() override
    {
        // The popup goes before the form, because the form owns the editor that the popup refers
        // to.
        popup->Free();
        form->Free();
        Screen().SetWorkArea(RECT{});
        cxLibraryFinalize();
        VisualTest::TearDown();
    }
};

TEST_F(ComboPopup, SizeFollowsTheRowsTheEditorAndWhatTheUserChose)
{
    // A single frame: one pixel on every side.
    struct Case {
        bool autoSize;
        bool sizeable;
        bool resized;
        int width;
        int height;
        // The size of the rows without the frame, which adds 2 each way: 200 by 48 becomes 202 by
        // 50. Rows 60 wide make 62, less than the editor's 120, so 120 wins.
        SIZE preferred;
        SIZE expected;
    } cases[] = {
        {true, false, false, 0, 0, {60, 48}, {120, 50}},     // at least the editor's width
        {true, false, false, 0, 0, {200, 48}, {202, 50}},    // wider rows widen it
        {true, false, true, 300, 90, {60, 48}, {120, 50}},   // not sizeable: never the user's size
        {false, false, false, 0, 0, {200, 48}, {120, 50}},   // no auto size, no width: the editor's
        {false, false, false, 300, 0, {200, 48}, {300, 50}}, // the stored width
        {true, true, true, 300, 90, {60, 48}, {300, 90}},    // resized by the user
        {true, true, false, 300, 0, {60, 48}, {120, 50}},    // not resized, no height: the rows
        {true, true, false, 300, 90, {60, 48}, {120, 90}},   // a stored height
    };
    // One popup serves all the cases, so each pass sets every property the table covers and none
    // is left from the case before.
    for (const Case& c : cases) {
        popup->SetPopupAutoSize(c.autoSize);
        popup->SetSizeable(c.sizeable);
        popup->SetPopupWidth(c.width);
        popup->SetPopupHeight(c.height);
        edit->resized = c.resized;
        edit->preferred = c.preferred;
        popup->CalculateSize();
        EXPECT_EQ(popup->Width(), c.expected.cx) << &c - cases;
        EXPECT_EQ(popup->Height(), c.expected.cy) << &c - cases;
    }
    // The rest carries over from the last case: auto size, and rows of 60 by 48. That gives 120 by
    // 50 once the stored height is dropped, and the minimums raise it to 150 by 70.
    popup->SetSizeable(true);
    popup->SetMinWidth(150);
    popup->SetMinHeight(70);
    edit->resized = false;
    popup->SetPopupHeight(0);
    popup->CalculateSize();
    EXPECT_EQ(popup->Width(), 150) << "minimums raise a sizeable popup";
    EXPECT_EQ(popup->Height(), 70);
    EXPECT_EQ(popup->ViewInfo()->SizeGripCorner, egcBottomRight);
}

} // namespace
