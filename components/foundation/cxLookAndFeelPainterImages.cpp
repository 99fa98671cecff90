/*
 * Supplies the painters' shared bitmaps from one counted unit: the first start loads the glyphs
 * and paints the track patterns, and the last shut-down frees everything. Radio images are derived
 * from the system's own radio, which is measured in a scratch bitmap and turned into a grid of
 * pattern codes plus a mask. The first draw then colours that grid once per combination of kind,
 * state and flags and stores the results in an image list. A palette change empties the list, so
 * the next draw colours the same grid again.
 */
#include "components/foundation/cxLookAndFeelPainterImages.h"

#include <memory>

#include "components/foundation/dxOffice11.h"
#include "platform/graphics/winuserdraw.h"

namespace quelvo_resources {
void Register_foundation();
}

using namespace hostlib;

namespace {

using Bitmap = ObjectPtr<TBitmap>;

// The unit's whole state, reached through Images(). starts counts the start-up calls not yet
// matched by a shut-down. radios stays null until cxRadioButtonImageList is first called, so code
// that touches it must test it.
struct ImagesUnit {
    int starts = 0;
    ObjectPtr<TImageList> indicators;
    Bitmap autoHideOn;
    Bitmap autoHideOff;
    Bitmap track;
    Bitmap trackPressed;
    ObjectPtr<TcxSystemPaletteChangedNotifier> paletteNotifier;
    ObjectPtr<TcxRadioButtonImageList> radios;
};

// Deliberately not freed at exit: a program that skips the shut-down step
// would otherwise free the palette notifier after the Office 2003 colours it
// releases are gone. The shut-down step frees what it holds.
ImagesUnit& Images()
{
    static auto* unit = new ImagesUnit();
    return *unit;
}

// The order is a contract: a glyph's position here becomes its image index, which callers derive
// from the indicator kind.
constexpr const char* kIndicatorResources[] = {"CX_ARROWBITMAP", "CX_EDITBITMAP", "CX_INSERTBITMAP",
                                               "CX_MULTIDOTBITMAP", "CX_MULTIARROWBITMAP"};

Bitmap NewBitmap(int width, int height, TPixelFormat format = pf32bit)
{
    Bitmap bitmap = MakeObject<TBitmap>();
    bitmap->SetPixelFormat(format);
    bitmap->SetSize(width, height);
    return bitmap;
}

Bitmap LoadGlyph(const char* resource)
{
    Bitmap bitmap = MakeObject<TBitmap>();
    bitmap->LoadFromResourceName(resource);
    return bitmap;
}

ObjectPtr<TImageList> LoadIndicators()
{
    ObjectPtr<TImageList> list;
    for (const char* resource : kIndicatorResources) {
        Bitmap glyph = LoadGlyph(resource);
        // The first glyph fixes the image size of the list, so the glyphs are expected to share
        // one size. White pixels become transparent.
        if (!list) {
            list.reset(CreateObject<TImageList>(nullptr));
            list->SetSize(glyph->Width(), glyph->Height());
        }
        list->AddMasked(glyph.get(), clWhite);
    }
    return list;
}

void Fill(TBitmap* bitmap, TColor color)
{
    bitmap->Canvas()->Brush()->SetColor(color);
    bitmap->Canvas()->FillRect(RECT{0, 0, bitmap->Width(), bitmap->Height()});
}

bool IsBlack(TBitmap* bitmap, int x, int y) { return ColorToRGB(bitmap->Canvas()->Pixel(x, y)) == 0; }

// The system radio drawn on a black cell.
Bitmap RadioCell(int width, int height, UINT flags)
{
    Bitmap cell = NewBitmap(width, height);
    Fill(cell.get(), clBlack);
    RECT r{0, 0, width, height};
    DrawFrameControl(cell->Canvas()->Handle(), &r, DFC_BUTTON, flags | DFCS_CHECKED | DFCS_FLAT);
    return cell;
}

// The system bitmap is a grid of four columns and three rows, so a 52 x 39 bitmap gives a 13 x 13
// cell. If it can't be loaded, info stays zeroed and the cell is 0 x 0, which Measure takes as
// nothing to measure.
SIZE CheckBoxCell()
{
    HBITMAP boxes = LoadBitmapA(nullptr, OBM_CHECKBOXES);
    BITMAP info{};
    GetObjectA(boxes, sizeof(info), &info);
    DeleteObject(boxes);
    return SIZE{info.bmWidth / 4, info.bmHeight / 3};
}

// Black pixels of a rounded rectangle whose corner ellipse is its size less one.
std::vector<std::vector<bool>> RoundShape(int width, int height, const RECT& r, bool filled)
{
    Bitmap b = NewBitmap(width, height);
    Fill(b.get(), clWhite);
    TCanvas* c = b->Canvas();
    c->Pen()->SetColor(clBlack);
    c->Brush()->SetColor(clBlack);
    // With a clear brush only the pen's outline turns black and the inside stays white;
    // MakePattern needs that to tell the ring from what it encloses.
    if (!filled) c->Brush()->SetStyle(bsClear);
    c->RoundRect(r.left, r.top, r.right, r.bottom, r.right - r.left - 1, r.bottom - r.top - 1);
    std::vector<std::vector<bool>> black(static_cast<std::size_t>(height), std::vector<bool>(width));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) black[y][x] = IsBlack(b.get(), x, y);
    return black;
}

// States in which the ring takes the accent colour. Disabled is not ruled out here, so RingColor
// tests for it first.
bool Lit(TcxButtonState state, bool focused, bool isDesigning)
{
    return focused || isDesigning || state == cxbsHot || state == cxbsPressed;
}

// Also the colour of the inner ring for lfUltraFlat and lfOffice11, and of the dot of an unchecked
// radio, so that those parts vanish into the interior.
TColor InteriorColor(TcxLookAndFeelKind kind, TcxButtonState state)
{
    if (kind == lfOffice11) return state == cxbsNormal ? clWindow : cxOffice11ButtonColor(state);
    if (state == cxbsDisabled) return clBtnFace;
    if (kind == lfUltraFlat) return state == cxbsHot ? GetLightSelColor() : state == cxbsPressed ? GetLightDownedSelColor() : clWindow;
    return state == cxbsPressed ? clBtnFace : clWindow;
}

// Expects one of the four ring codes. The outer test relies on both outer codes standing before
// the inner ones in TcxRadioPatternCode.
TColor RingColor(int code, TcxLookAndFeelKind kind, TcxButtonState state, bool focused, bool isDesigning)
{
    const bool outer = code <= rpcOuterLowerRight;
    const bool upperLeft = code == rpcOuterUpperLeft || code == rpcInnerUpperLeft;
    switch (kind) {
    case lfFlat: return outer ? (upperLeft ? clBtnShadow : clBtnHighlight) : cl3DLight;
    case lfStandard: return outer ? (upperLeft ? clBtnShadow : clBtnHighlight) : (upperLeft ? cl3DDkShadow : cl3DLight);
    case lfUltraFlat:
        if (!outer) return InteriorColor(kind, state);
        // Disabled wins over focus, as for the Office 2003 ring.
        return state != cxbsDisabled && Lit(state, focused, isDesigning) ? clHighlight : clBtnShadow;
    default:
        if (!outer) return InteriorColor(kind, state);
        if (state == cxbsDisabled) return dxOffice11TextDisabledColor;
        return Lit(state, focused, isDesigning) ? dxOffice11SelectedBorderColor : clBtnText;
    }
}

// An unchecked radio keeps its dot pixels in the pattern but paints them as interior, so one
// pattern serves both checked and unchecked images.
TColor DotColor(TcxLookAndFeelKind kind, TcxButtonState state, bool checked)
{
    if (!checked) return InteriorColor(kind, state);
    if (state != cxbsDisabled) return clBtnText;
    return kind == lfOffice11 ? dxOffice11TextDisabledColor : clBtnShadow;
}

// The index map has four slots per group, starting at cxbsNormal, and none for cxbsDefault;
// without this step MapIndex would give cxbsDefault an index outside its group.
TcxButtonState RadioState(TcxButtonState state) { return state == cxbsDefault ? cxbsNormal : state; }

// Needs a 32-bit bitmap at least as wide as colors. A COLORREF holds red in its low byte while the
// pixel holds blue there, so the channels are swapped: 0x0000FF (red) is stored as 0xFF0000.
void SetRow(TBitmap* bitmap, int y, const std::vector<COLORREF>& colors)
{
    auto* row = reinterpret_cast<std::uint32_t*>(bitmap->ScanLine(y));
    for (std::size_t x = 0; x < colors.size(); ++x)
        row[x] = (GetRValue(colors[x]) << 16) | (GetGValue(colors[x]) << 8) | GetBValue(colors[x]);
}

}  // namespace

// ---- shared glyphs and track patterns -------------------------------------------

TImageList* cxIndicatorImages() { return Images().indicators.get(); }
TBitmap* cxAutoHideOnGlyph() { return Images().autoHideOn.get(); }
TBitmap* cxAutoHideOffGlyph() { return Images().autoHideOff.get(); }
TBitmap* cxScrollBarTrackBitmap(bool pressed) { return (pressed ? Images().trackPressed : Images().track).get(); }

// Repaints existing bitmaps in place, so pointers handed out by cxScrollBarTrackBitmap stay valid
// across a colour change. Pixels form a checkerboard: (0,0) and (1,1) take the face colour, (1,0)
// and (0,1) the highlight.
void UpdateScrollBarBitmaps()
{
    auto& unit = Images();
    if (!unit.track) unit.track = NewBitmap(8, 8);
    if (!unit.trackPressed) unit.trackPressed = NewBitmap(8, 8);
    const COLORREF face = ColorToRGB(clBtnFace), light = ColorToRGB(clBtnHighlight), dark = ColorToRGB(cl3DDkShadow);
    for (int y = 0; y < 8; ++y) {
        std::vector<COLORREF> normal, pressed;
        for (int x = 0; x < 8; ++x) {
            const bool same = x % 2 == y % 2;
            normal.push_back(same ? face : light);
            pressed.push_back(same ? 0 : dark);
        }
        SetRow(unit.track.get(), y, normal);
        SetRow(unit.trackPressed.get(), y, pressed);
    }
}

TColor cxOffice11ButtonColor(TcxButtonState state)
{
    switch (state) {
    case cxbsHot: return dxOffice11SelectedColor1;
    case cxbsPressed: return dxOffice11SelectedDownColor1;
    case cxbsDisabled: return clBtnFace;
    default: return dxOffice11DockColor1;
    }
}

// ---- radio images -----------------------------------------------------------------

TClass TcxRadioButtonImageList::StaticClass()
{
    return DefineClass<TcxRadioButtonImageList, TObject>("TcxRadioButtonImageList");
}

void TcxRadioButtonImageList::Construct()
{
    // The order matters: pattern, mask and list size are all derived from the measurements. The
    // size is at least 1 x 1 even when nothing could be measured.
    Measure();
    MakePattern();
    MakeMask();
    images_.reset(CreateObject<TImageList>(nullptr));
    images_->SetSize(std::max(1, Width()), std::max(1, Height()));
}

void TcxRadioButtonImageList::Measure()
{
    const SIZE cell = CheckBoxCell();
    if (cell.cx <= 0 || cell.cy <= 0) return;
    auto& m = measurements_;
    // The mask: black exactly in the radio's columns and rows.
    Bitmap mask = RadioCell(cell.cx, cell.cy, DFCS_BUTTONRADIOMASK);
    auto columnHasBlack = [&](int x) {
        for (int y = 0; y < cell.cy; ++y)
            if (IsBlack(mask.get(), x, y)) return true;
        return false;
    };
    auto rowHasBlack = [&](int y) {
        for (int x = 0; x < cell.cx; ++x)
            if (IsBlack(mask.get(), x, y)) return true;
        return false;
    };
    // -1 means no black column seen yet. Black columns 1 to 12 give left 1 and width 12. If none
    // is black, left is put back to 0 and the width stays 0, which makes Draw do nothing.
    m.left = -1;
    for (int x = 0; x < cell.cx; ++x)
        if (columnHasBlack(x)) {
            if (m.left < 0) m.left = x;
            ++m.width;
        }
    m.top = -1;
    for (int y = 0; y < cell.cy; ++y)
        if (rowHasBlack(y)) {
            if (m.top < 0) m.top = y;
            ++m.height;
        }
    m.left = std::max(0, m.left);
    m.top = std::max(0, m.top);
    // The dot: black on the white interior of the monochrome image.
    Bitmap image = RadioCell(cell.cx, cell.cy, DFCS_BUTTONRADIOIMAGE);
    // Points outside the cell count as not black, which ends the scans below at the cell's edge.
    auto black = [&](int x, int y) { return x >= 0 && y >= 0 && x < cell.cx && y < cell.cy && IsBlack(image.get(), x, y); };
    // The scans start just up and left of the radio's middle, walk back to the dot's first black
    // pixel and then forward past its last, so bottom and right are exclusive. With left and top
    // 0, size 12 and a dot on pixels 4 to 7, column is 5, y starts at 4, top becomes 4 and bottom
    // 8.
    const int column = m.left + m.width / 2 - 1;
    int y = m.top + m.height / 2 - 2;
    while (black(column, y - 1)) --y;
    m.dot.top = y;
    while (black(column, y)) ++y;
    m.dot.bottom = y;
    const int row = m.top + m.height / 2 - 1;
    int x = m.left + m.width / 2 - 2;
    while (black(x - 1, row)) --x;
    m.dot.left = x;
    while (black(x, row)) ++x;
    m.dot.right = x;
}

void TcxRadioButtonImageList::MakePattern()
{
    const int w = Width(), h = Height();
    pattern_.assign(static_cast<std::size_t>(h), std::vector<std::uint8_t>(static_cast<std::size_t>(w), rpcOutside));
    if (w < 3 || h < 3) return;
    const auto outline = RoundShape(w, h, RECT{0, 0, w, h}, false);
    // The diagonal from lower left to upper right splits the ring into its two shades. For 12 x 12
    // the test comes down to x + y > 11 for lower right; pixels on the diagonal itself count as
    // upper left.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (outline[y][x]) pattern_[y][x] = (h - 1) * (w - 1 - x) < y * (w - 1) ? rpcOuterLowerRight : rpcOuterUpperLeft;
    auto isRing = [&](int x, int y) { return pattern_[y][x] == rpcOuterUpperLeft || pattern_[y][x] == rpcOuterLowerRight; };
    // Interior: from the middle outwards up to the ring.
    for (int y = 1; y <= h - 2; ++y) {
        for (int x = w / 2 - 1; x >= 0 && pattern_[y][x] == rpcOutside; --x) pattern_[y][x] = rpcInterior;
        for (int x = w / 2; x < w && pattern_[y][x] == rpcOutside; ++x) pattern_[y][x] = rpcInterior;
    }
    // Inner ring: the cell just inside the outer ring, walking from the
    // middle in each direction; the first and last lines are inner ring all along.
    std::vector<std::vector<bool>> marked(static_cast<std::size_t>(h), std::vector<bool>(static_cast<std::size_t>(w)));
    // Goes from (x, y) in one direction and marks the last cell before the ring or the border;
    // markAll marks the cells passed on the way too. A start on the ring itself marks nothing.
    // Walking both rows and columns closes gaps that one direction would leave where the ring is
    // steep or flat.
    auto walk = [&](int x, int y, int dx, int dy, bool markAll) {
        if (isRing(x, y)) return;
        int fx = x, fy = y;
        while (fx + dx >= 0 && fx + dx < w && fy + dy >= 0 && fy + dy < h && !isRing(fx + dx, fy + dy)) {
            if (markAll) marked[fy][fx] = true;
            fx += dx;
            fy += dy;
        }
        marked[fy][fx] = true;
    };
    for (int y = 1; y <= h - 2; ++y) {
        const bool edge = y == 1 || y == h - 2;
        walk(w / 2 - 1, y, -1, 0, edge);
        walk(w / 2, y, 1, 0, edge);
    }
    for (int x = 1; x <= w - 2; ++x) {
        const bool edge = x == 1 || x == w - 2;
        walk(x, h / 2 - 1, 0, -1, edge);
        walk(x, h / 2, 0, 1, edge);
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!marked[y][x]) continue;
            const int below = (h - 1) * (w - x - 1), right = (w - 1) * y;
            // Unlike the outer ring, ties on the diagonal are shared out by half: in 12 x 12, (8,
            // 3) goes to lower right and (3, 8) to upper left.
            const bool lower = below < right || (below == right && x > w / 2 - 1);
            pattern_[y][x] = lower ? rpcInnerLowerRight : rpcInnerUpperLeft;
        }
    // The dot was measured in cell coordinates, so the radio's origin is taken off first. It is
    // written last because it must override the interior and inner ring codes.
    const RECT& d = measurements_.dot;
    const auto dot = RoundShape(w, h, RECT{d.left - measurements_.left, d.top - measurements_.top,
                                           d.right - measurements_.left, d.bottom - measurements_.top}, true);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (dot[y][x]) pattern_[y][x] = rpcDot;
}

// Black marks the pixels to draw and white the transparent corners. It is as large as the images
// of AddImage, since the two are added to the list as a pair.
void TcxRadioButtonImageList::MakeMask()
{
    const int w = std::max(1, Width()), h = std::max(1, Height());
    mask_ = NewBitmap(w, h, pf1bit);
    Fill(mask_.get(), clWhite);
    TCanvas* c = mask_->Canvas();
    c->Pen()->SetColor(clBlack);
    c->Brush()->SetColor(clBlack);
    c->RoundRect(0, 0, w, h, w - 1, h - 1);
}

int TcxRadioButtonImageList::MapIndex(TcxLookAndFeelKind kind, TcxButtonState state, bool checked, bool focused,
                                      bool isDesigning)
{
    // A mixed-radix number: four states, two checked values, four kinds, then one bit each for
    // designing and focused, so results run from 0 to 127. State value 1, checked, kind value 2,
    // focused, not designing gives 0 + 4 + 16 + 64 = 84.
    return (RadioState(state) - 1) + 4 * checked + 8 * kind + 32 * isDesigning + 64 * focused;
}

int TcxRadioButtonImageList::ImageIndex(TcxLookAndFeelKind kind, TcxButtonState state, bool checked, bool focused,
                                        bool isDesigning) const
{
    // Holds a usable index only after MakeImages has run; Clear empties the list but leaves the
    // old entries until they are overwritten.
    return indexMap_[static_cast<std::size_t>(MapIndex(kind, state, checked, focused, isDesigning))];
}

TColor TcxRadioButtonImageList::CodeColor(int code, TcxLookAndFeelKind kind, TcxButtonState state, bool checked,
                                          bool focused, bool isDesigning)
{
    state = RadioState(state);
    switch (code) {
    case rpcOutside: return clBlack;
    case rpcInterior: return InteriorColor(kind, state);
    case rpcDot: return DotColor(kind, state, checked);
    default: return RingColor(code, kind, state, focused, isDesigning);
    }
}

void TcxRadioButtonImageList::AddImage(TcxLookAndFeelKind kind, TcxButtonState state, bool checked, bool focused,
                                       bool isDesigning)
{
    const int w = std::max(1, Width()), h = std::max(1, Height());
    Bitmap image = NewBitmap(w, h);
    COLORREF colors[rpcDot + 1];
    // Resolves system colours to fixed RGB values once per image. The finished images therefore
    // don't follow a colour change and have to be dropped with Clear.
    for (int code = rpcOutside; code <= rpcDot; ++code)
        colors[code] = ColorToRGB(CodeColor(code, kind, state, checked, focused, isDesigning));
    for (int y = 0; y < Height(); ++y) {
        std::vector<COLORREF> row;
        for (std::uint8_t code : pattern_[y]) row.push_back(colors[code]);
        SetRow(image.get(), y, row);
    }
    indexMap_[static_cast<std::size_t>(MapIndex(kind, state, checked, focused, isDesigning))] =
        images_->Add(image.get(), mask_.get());
}

// Makes 2 x 2 x 4 x 2 x 4 = 128 images, one for each slot of indexMap_. Must start from an empty
// list, or the earlier images would remain in it unreferenced.
void TcxRadioButtonImageList::MakeImages()
{
    images_->BeginUpdate();
    for (bool focused : {false, true})
        for (bool isDesigning : {false, true})
            for (int kind = lfFlat; kind <= lfOffice11; ++kind)
                for (bool checked : {false, true})
                    for (int state = cxbsNormal; state <= cxbsDisabled; ++state)
                        AddImage(TcxLookAndFeelKind(kind), TcxButtonState(state), checked, focused, isDesigning);
    images_->EndUpdate();
}

void TcxRadioButtonImageList::Draw(TcxCanvas* canvas, int x, int y, TColor brushColor, TcxLookAndFeelKind kind,
                                   TcxButtonState state, bool checked, bool focused, bool isDesigning)
{
    if (Width() <= 0 || Height() <= 0) return;
    // An empty list means never made or cleared since; this is the one place where images are
    // made.
    if (Count() == 0) MakeImages();
    const int index = ImageIndex(kind, state, checked, focused, isDesigning);
    if (brushColor == clDefault) {
        images_->Draw(canvas->Canvas(), x, y, index);
        return;
    }
    // Composes off screen: the brush colour shows through the transparent corners, and the canvas
    // then gets a finished rectangle in one step. With clDefault the canvas's own pixels show in
    // the corners instead.
    Bitmap composed = NewBitmap(Width(), Height());
    Fill(composed.get(), brushColor);
    images_->Draw(composed->Canvas(), 0, 0, index);
    canvas->Draw(x, y, composed.get());
}

// The list belongs to the unit, so callers must not free it or keep it past the last shut-down.
TcxRadioButtonImageList* cxRadioButtonImageList()
{
    auto& unit = Images();
    if (unit.starts == 0) return nullptr;
    if (!unit.radios) unit.radios.reset(CreateObject<TcxRadioButtonImageList>());
    return unit.radios.get();
}

// ---- unit ----------------------------------------------------------------------------------

void cxLookAndFeelPainterImagesInitialize()
{
    auto& unit = Images();
    // Only the first call does the work; later ones just raise the count, and each needs its own
    // call of cxLookAndFeelPainterImagesFinalize.
    if (unit.starts++ > 0) return;
    // Comes first because the glyphs below are loaded by resource name.
    quelvo_resources::Register_foundation();
    unit.indicators = LoadIndicators();
    UpdateScrollBarBitmaps();
    unit.autoHideOn = LoadGlyph("CX_AUTOHIDEON");
    unit.autoHideOff = LoadGlyph("CX_AUTOHIDEOFF");
    unit.autoHideOn->SetTransparent(true);
    unit.autoHideOff->SetTransparent(true);
    unit.paletteNotifier.reset(CreateObject<TcxSystemPaletteChangedNotifier>(true));
    unit.paletteNotifier->OnSystemPaletteChanged = TcxSystemPaletteChangedEvent::FromFunction([] {
        // The list may not have been made yet. Clearing is enough, since pattern and mask don't
        // depend on colours and are kept.
        if (Images().radios) Images().radios->Clear();
    });
}

void cxLookAndFeelPainterImagesFinalize()
{
    auto& unit = Images();
    // A call without a matching start is ignored, so the count never drops below zero. After two
    // starts, the first call returns here and the second frees the images.
    if (unit.starts == 0 || --unit.starts > 0) return;
    // The notifier goes first so that its handler can't run while the images are being freed.
    unit.paletteNotifier.reset();
    unit.autoHideOn.reset();
    unit.autoHideOff.reset();
    unit.track.reset();
    unit.trackPressed.reset();
    unit.indicators.reset();
    unit.radios.reset();
}
