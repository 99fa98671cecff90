/*
 * Runs and paints a push button that can carry a glyph of up to four images and open a drop-down
 * menu. Window messages enter through Dispatch, whose handlers maintain flags such as pressed_,
 * hot_, lock_ and menuVisible_; CurrentState reduces these to one state, and InternalPaint draws
 * from it. The glyph object turns that state into an image kind, builds the image on first need
 * and keeps it in an image list shared by size through one process-wide cache. cxCalcButtonLayout
 * then places image and caption. A menu is opened by a posted message, so the press that asked for
 * it finishes first.
 */
#include "components/editor-catalogue/cxButtons.h"

#include <algorithm>

#include "components/foundation/cxGeometry.h"
#include "components/foundation/dxThemeManager.h"
#include "platform/controls/ctldefs.h"
#include "platform/graphics/picture.h"
#include "platform/graphics/winuserdraw.h"
#include "platform/hostlib/visual/actnlist.h"
#include "platform/hostlib/visual/bidi_mode.h"
#include "platform/hostlib/visual/control_canvas.h"
#include "platform/system/scope_guard.h"
#include "platform/windows/winuser.h"

using namespace hostlib;

// The pointer argument only selects the overload; its value is not read.
const TEnumInfo& EnumTypeInfo(TcxButtonKind*)
{
    static const TEnumInfo info{"TcxButtonKind", {"cxbkStandard", "cxbkDropDown", "cxbkDropDownButton"}, 0};
    return info;
}

// ---- TcxButtonColors -------------------------------------------------------------------------

TClass TcxButtonColors::StaticClass()
{
    // Each colour's stored test names its own state, so a new state needs a property whose getter,
    // setter and test agree.
    return DefineClass<TcxButtonColors, TPersistent>("TcxButtonColors", [](ClassBuilder<TcxButtonColors>& b) {
        // Set by a designer only; the colours themselves decide it at run time.
        b.Property("AssignedColors", &TcxButtonColors::AssignedColors, &TcxButtonColors::SetAssignedColors).Stored(false);
        b.Property("Default", &TcxButtonColors::Default, &TcxButtonColors::SetDefault)
            .Stored([](const TcxButtonColors& c) { return c.IsStored(cxbsDefault); })
            .Idents(&ColorIdents());
        b.Property("Normal", &TcxButtonColors::Normal, &TcxButtonColors::SetNormal)
            .Stored([](const TcxButtonColors& c) { return c.IsStored(cxbsNormal); })
            .Idents(&ColorIdents());
        b.Property("Hot", &TcxButtonColors::Hot, &TcxButtonColors::SetHot)
            .Stored([](const TcxButtonColors& c) { return c.IsStored(cxbsHot); })
            .Idents(&ColorIdents());
        b.Property("Pressed", &TcxButtonColors::Pressed, &TcxButtonColors::SetPressed)
            .Stored([](const TcxButtonColors& c) { return c.IsStored(cxbsPressed); })
            .Idents(&ColorIdents());
        b.Property("Disabled", &TcxButtonColors::Disabled, &TcxButtonColors::SetDisabled)
            .Stored([](const TcxButtonColors& c) { return c.IsStored(cxbsDisabled); })
            .Idents(&ColorIdents());
    });
}

// Copies colours and assigned set together, so the two stay in step, and leaves button_ alone
// because the owner does not change. A null source or one of another class goes to the inherited
// method.
void TcxButtonColors::Assign(TPersistent* source)
{
    auto* other = As<TcxButtonColors>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    std::copy(std::begin(other->colors_), std::end(other->colors_), std::begin(colors_));
    assigned_ = other->assigned_;
    Changed();
}

void TcxButtonColors::SetColor(TcxButtonState state, TColor value)
{
    // clNone and clDefault both mean "no own colour": the entry returns to clDefault and the state
    // leaves the assigned set. Another value marks the state as assigned.
    if (value == clNone || value == clDefault) {
        colors_[state] = clDefault;
        assigned_.Exclude(state);
    } else if (colors_[state] != value) {
        colors_[state] = value;
        assigned_.Include(state);
    }
    Changed();
}

void TcxButtonColors::SetAssignedColors(TcxButtonAssignedColors value)
{
    // Ignored outside the designer and for colours without a button.
    if (!button_ || !button_->ComponentState().Contains(csDesigning)) return;
    // The set can drop colours but cannot invent them. If Normal and Pressed have colours and the
    // new set is {Normal, Hot}, Pressed is reset to clDefault, Hot is taken out for lack of a
    // colour, and {Normal} remains.
    for (int s = cxbsDefault; s <= cxbsDisabled; ++s) {
        const auto state = static_cast<TcxButtonState>(s);
        if (!value.Contains(state)) colors_[state] = clDefault;
        else if (colors_[state] == clDefault) value.Exclude(state);
    }
    assigned_ = value;
    Changed();
}

void TcxButtonColors::Changed()
{
    if (button_) button_->Invalidate();
}

// ---- glyph lists and their cache ---------------------------------------------------------------

TClass TcxGlyphList::StaticClass()
{
    return DefineClass<TcxGlyphList, TCustomImageList>("TcxGlyphList", [](ClassBuilder<TcxGlyphList>&) {});
}

namespace {

// White where a pixel of image is maskColor: the image list's mask form.
ObjectPtr<TBitmap> MaskOf(TBitmap* image, TColor maskColor)
{
    quelvo::gfx::Picture p = image->ToPicture();
    const auto key = static_cast<quelvo::gfx::Pixel>(ColorToRGB(maskColor));
    // A TColor keeps red in its low byte while a Pixel keeps it in bits 16 to 23, so red and blue
    // change places: 0x0000FF becomes 0xFF0000.
    const quelvo::gfx::Pixel keyRgb = ((key & 0xFF) << 16) | (key & 0xFF00) | ((key >> 16) & 0xFF);
    // The alpha byte is masked off before comparing, so a pixel matches the key whatever its
    // alpha.
    for (auto& px : p.pixels) px = (px & 0xFFFFFF) == keyRgb ? 0xFFFFFFFFu : 0xFF000000u;
    p.hasAlpha = false;
    auto mask = MakeObject<TBitmap>();
    mask->LoadFromPicture(p);
    return mask;
}

// Returned by reference so that the glyph's Construct and Destroy can create, delete and clear the
// single shared cache through it.
TcxGlyphCache*& GlyphCacheSlot()
{
    static TcxGlyphCache* cache = nullptr;
    return cache;
}

}  // namespace

// Stores an image and returns its index, taking the first freed slot before growing the list. With
// used_ at {true, false, true} the image replaces number 1; with no free slot it is appended and
// used_ grows to match.
int TcxGlyphList::AddGlyph(TBitmap* image, TColor maskColor)
{
    const ObjectPtr<TBitmap> mask = MaskOf(image, maskColor);
    const auto freeSlot = std::find(used_.begin(), used_.end(), false);
    int index = static_cast<int>(freeSlot - used_.begin());
    if (freeSlot != used_.end()) {
        Replace(index, image, mask.get());
        used_[static_cast<std::size_t>(index)] = true;
    } else {
        index = Add(image, mask.get());
        used_.resize(static_cast<std::size_t>(index) + 1, false);
        used_[static_cast<std::size_t>(index)] = true;
    }
    ++usedCount_;
    return index;
}

// Only marks the slot as free. Removing the image would shift the later ones and break the indexes
// other glyphs hold. Unknown or already freed indexes are ignored, so usedCount_ is not lowered
// twice for one image.
void TcxGlyphList::DeleteGlyph(int index)
{
    if (index < 0 || index >= static_cast<int>(used_.size()) || !used_[static_cast<std::size_t>(index)]) return;
    used_[static_cast<std::size_t>(index)] = false;
    --usedCount_;
}

// The cache owns its lists; glyphs merely borrow them.
TcxGlyphCache::~TcxGlyphCache()
{
    for (TcxGlyphList* list : lists_) list->Free();
}

// Finds a list whose images have exactly this size, newest first, or creates one. Glyphs of equal
// size therefore share a list.
TcxGlyphList* TcxGlyphCache::GetList(int width, int height)
{
    for (auto it = lists_.rbegin(); it != lists_.rend(); ++it)
        if ((*it)->Width() == width && (*it)->Height() == height) return *it;
    auto* list = CreateObject<TcxGlyphList>(nullptr);
    list->SetSize(width, height);
    lists_.push_back(list);
    return list;
}

// Frees the list once no slot in it is used, so a caller has to delete its own glyphs first and
// must drop its pointer afterwards. A list still in use stays for the other glyphs.
void TcxGlyphCache::ReturnList(TcxGlyphList* list)
{
    if (!list || list->UsedCount() != 0) return;
    const auto it = std::find(lists_.begin(), lists_.end(), list);
    if (it == lists_.end()) return;
    lists_.erase(it);
    list->Free();
}

// Null when no cache exists, so callers need to test the result.
TcxGlyphCache* cxButtonGlyphCache() { return GlyphCacheSlot(); }

// ---- layout ------------------------------------------------------------------------------------

namespace {

struct AxisLayout {
    int margin;
    int spacing;
};

// Margin and spacing along the layout axis (c client, g glyph, t text).
AxisLayout AxisMarginSpacing(int c, int g, int t, int margin, int spacing)
{
    // A value of -1 asks for an automatic distance. With c 100, g 16 and t 40, both automatic give
    // (100 - 56) / 3 = 14 for margin and spacing alike.
    if (margin == -1 && spacing == -1) {
        const int m = (c - (g + t)) / 3;
        return {m, m};
    }
    // Centres glyph, gap and text as one block: with c 100, g 16, t 40 and spacing 4 the margin is
    // (100 - 60) / 2 = 20.
    if (margin == -1) return {(c - (g + spacing + t)) / 2, spacing};
    // Centres the text in what the glyph leaves: with c 100, g 16, t 40 and margin 10 the spacing
    // is (74 - 40) / 2 = 17.
    if (spacing == -1) return {margin, ((c - (margin + g)) - t) / 2};
    return {margin, spacing};
}

}  // namespace

// Computes glyph position and text bounds from sizes alone, without drawing. The axis across the
// layout is centred first, then margin and spacing settle the other axis. In a width of 100 with
// glyph 16, text 40, margin -1 and spacing 4, blGlyphLeft puts the glyph at 20 and the text at 40
// to 80; blGlyphRight puts the glyph at 64 and the text at 20 to 60.
TcxButtonLayoutResult cxCalcButtonLayout(const RECT& client, const POINT& offset, SIZE glyph, SIZE text,
                                         TButtonLayout layout, int margin, int spacing, bool rightToLeft)
{
    // Right-to-left mirrors only the two sideways layouts; glyphs above or below the caption stay
    // where they are.
    if (rightToLeft && layout == blGlyphLeft) layout = blGlyphRight;
    else if (rightToLeft && layout == blGlyphRight) layout = blGlyphLeft;
    const SIZE c{client.right - client.left, client.bottom - client.top};
    const bool horizontal = layout == blGlyphLeft || layout == blGlyphRight;
    POINT g{};
    POINT t{};
    if (horizontal) {
        g.y = (c.cy - glyph.cy) / 2;
        // The extra 1 rounds the caption upwards: height 25 with text 13 gives 5, not 6.
        t.y = (c.cy - text.cy - 1) / 2;
    } else {
        g.x = (c.cx - glyph.cx) / 2;
        t.x = (c.cx - text.cx) / 2;
    }
    // With one part missing there is no gap to keep. This must come before the axis calculation,
    // since a spacing left at -1 would put a lone glyph at a third of the free space instead of
    // the middle.
    if (text.cx == 0 || glyph.cx == 0) spacing = 0;
    const AxisLayout a = horizontal ? AxisMarginSpacing(c.cx, glyph.cx, text.cx, margin, spacing)
                                    : AxisMarginSpacing(c.cy, glyph.cy, text.cy, margin, spacing);
    switch (layout) {
    case blGlyphLeft:
        g.x = a.margin;
        t.x = a.margin + glyph.cx + a.spacing;
        break;
    case blGlyphRight:
        g.x = c.cx - a.margin - glyph.cx;
        t.x = g.x - a.spacing - text.cx;
        break;
    case blGlyphTop:
        g.y = a.margin;
        t.y = a.margin + glyph.cy + a.spacing;
        break;
    case blGlyphBottom:
        g.y = c.cy - a.margin - glyph.cy;
        t.y = g.y - a.spacing - text.cy;
        break;
    }
    // Up to here positions are relative to the client's corner; its origin and the pressed-state
    // shift are added once, at the end.
    const int dx = client.left + offset.x;
    const int dy = client.top + offset.y;
    TcxButtonLayoutResult r;
    r.GlyphPos = POINT{g.x + dx, g.y + dy};
    r.TextBounds = RECT{t.x + dx, t.y + dy, t.x + dx + text.cx, t.y + dy + text.cy};
    return r;
}

// ---- TcxButtonGlyph ----------------------------------------------------------------------------

TClass TcxButtonGlyph::StaticClass()
{
    return DefineClass<TcxButtonGlyph, TObject>("TcxButtonGlyph", [](ClassBuilder<TcxButtonGlyph>&) {});
}

void TcxButtonGlyph::Construct()
{
    if (!GlyphCacheSlot()) GlyphCacheSlot() = new TcxGlyphCache();
    glyph_ = MakeObject<TBitmap>();
    // Edits made directly to the bitmap also arrive at GlyphChanged, so stale cached images are
    // dropped.
    glyph_->OnChange = TNotifyEvent::Bind(this, &TcxButtonGlyph::GlyphChanged);
}

void TcxButtonGlyph::Destroy()
{
    // Comes first because it returns the borrowed list to the cache, and the test below depends on
    // whether the cache still holds lists.
    Invalidate();
    glyph_.reset();
    if (GlyphCacheSlot() && GlyphCacheSlot()->IsEmpty()) {
        delete GlyphCacheSlot();
        GlyphCacheSlot() = nullptr;
    }
    TObject::Destroy();
}

// Replaces the bitmap, or empties it on null, and derives the image count from its proportions.
// Images are taken as square and side by side: 64 by 16 gives 4. 80 by 16 would give 5, above the
// limit, and counts as one image; 40 by 16 does not divide evenly and keeps the previous count.
void TcxButtonGlyph::SetGlyph(TBitmap* value)
{
    // Mutes the bitmap's own notifications, so listeners hear of the change once, after the image
    // count has been updated. The guard clears the flag even if the assignment throws.
    changing_ = true;
    {
        quelvo::sys::ScopeGuard done([this] { changing_ = false; });
        if (value) glyph_->Assign(value);
        else glyph_->SetSize(0, 0);
    }
    const int w = glyph_->Width();
    const int h = glyph_->Height();
    if (h > 0 && w % h == 0) numGlyphs_ = w / h > 4 ? 1 : std::max(1, w / h);
    GlyphChanged(glyph_.get());
}

void TcxButtonGlyph::SetNumGlyphs(int value)
{
    // Out-of-range counts are pulled to the nearest limit, so 9 becomes 4, and GlyphSize can
    // divide by the count.
    value = std::clamp(value, 1, 4);
    if (value == numGlyphs_) return;
    numGlyphs_ = value;
    GlyphChanged(glyph_.get());
}

void TcxButtonGlyph::GlyphChanged(TObject*)
{
    if (changing_) return;
    // Cached images go before listeners are told, so a repaint they start builds new ones.
    Invalidate();
    OnChange(this);
}

// Gives back every slot and then the list. The order matters, as ReturnList keeps a list that
// still has used slots. Clearing glyphList_ makes the next image pick a list again, which is
// needed because the glyph's size may have changed.
void TcxButtonGlyph::Invalidate()
{
    for (int& index : indexes_) {
        if (index >= 0 && glyphList_) glyphList_->DeleteGlyph(index);
        index = -1;
    }
    if (glyphList_ && GlyphCacheSlot()) GlyphCacheSlot()->ReturnList(glyphList_);
    glyphList_ = nullptr;
}

// Size of one image, not of the whole strip: 64 by 16 with four images gives 16 by 16. An empty
// bitmap gives zero, which the layout reads as "no glyph".
SIZE TcxButtonGlyph::GlyphSize() const
{
    if (glyph_->Width() == 0 || glyph_->Height() == 0) return SIZE{0, 0};
    return SIZE{glyph_->Width() / numGlyphs_, glyph_->Height()};
}

// Returns the list index of the image for a state, building it on first request, or -1 without a
// glyph. Normal, default and hot share the up image; pressed does too unless the bitmap has at
// least three images.
int TcxButtonGlyph::CreateButtonGlyph(TcxButtonState state)
{
    TcxButtonGlyphKind kind = bgkUp;
    if (state == cxbsPressed) kind = numGlyphs_ < 3 ? bgkUp : bgkDown;
    else if (state == cxbsDisabled) kind = bgkDisabled;
    if (indexes_[kind] >= 0) return indexes_[kind];
    const SIZE size = GlyphSize();
    if (size.cx <= 0 || size.cy <= 0) return -1;
    ObjectPtr<TBitmap> image = MakeImage(kind);
    if (!glyphList_) glyphList_ = GlyphCacheSlot()->GetList(size.cx, size.cy);
    // Disabled images have been repainted with the face colour as background, so transparentColor_
    // no longer marks it and the image's own transparent colour is used instead.
    const bool fixed = kind != bgkDisabled && glyph_->TransparentMode() == tmFixed;
    const TColor mask = fixed ? transparentColor_ : image->TransparentColor();
    indexes_[kind] = glyphList_->AddGlyph(image.get(), mask);
    return indexes_[kind];
}

// Copies one image out of the strip into a bitmap of its own: with images 16 wide, index 2 covers
// x from 32 up to 48. The face colour is laid down first as background.
ObjectPtr<TBitmap> TcxButtonGlyph::CutImage(int index)
{
    const SIZE size = GlyphSize();
    auto image = MakeObject<TBitmap>();
    image->SetSize(size.cx, size.cy);
    const RECT whole{0, 0, size.cx, size.cy};
    image->Canvas()->Brush()->SetColor(clBtnFace);
    image->Canvas()->FillRect(whole);
    const RECT source{index * size.cx, 0, (index + 1) * size.cx, size.cy};
    image->Canvas()->CopyRect(whole, glyph_->Canvas(), source);
    return image;
}

ObjectPtr<TBitmap> TcxButtonGlyph::MakeImage(TcxButtonGlyphKind kind)
{
    // A kind beyond the images supplied falls back to the first one.
    if (kind != bgkDisabled) return CutImage(kind < numGlyphs_ ? kind : 0);
    // With two or more images the second serves as the disabled one and is only recoloured; a
    // single image has to have its disabled form derived from its shape.
    return numGlyphs_ >= 2 ? MakeRecoloured() : MakeEmbossed();
}

namespace {

// Gives an opaque pixel. ColorToRGB first resolves system colours such as clBtnFace, then red and
// blue are swapped into pixel order.
quelvo::gfx::Pixel PixelOf(TColor color)
{
    const auto c = static_cast<std::uint32_t>(ColorToRGB(color));
    return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

}  // namespace

// The second image with white in the highlight colour, grey in the shadow
// colour and the transparent colour in the face colour.
ObjectPtr<TBitmap> TcxButtonGlyph::MakeRecoloured()
{
    ObjectPtr<TBitmap> image = CutImage(1);
    quelvo::gfx::Picture p = image->ToPicture();
    const quelvo::gfx::Pixel transparent = PixelOf(transparentColor_) & 0xFFFFFF;
    for (auto& px : p.pixels) {
        const quelvo::gfx::Pixel rgb = px & 0xFFFFFF;
        // The order of tests decides overlaps: if the transparent colour is itself white, the
        // pixel still becomes the highlight colour. Pixels matching no test keep their colour.
        if (rgb == 0xFFFFFF) px = PixelOf(clBtnHighlight);
        else if (rgb == 0x808080) px = PixelOf(clBtnShadow);
        else if (rgb == transparent) px = PixelOf(clBtnFace);
    }
    p.hasAlpha = false;
    image->LoadFromPicture(p);
    return image;
}

// The shape of the up image in the highlight colour one pixel right and
// down, then in the shadow colour at its place, on the face colour.
ObjectPtr<TBitmap> TcxButtonGlyph::MakeEmbossed()
{
    const quelvo::gfx::Picture source = CutImage(0)->ToPicture();
    const quelvo::gfx::Pixel transparent = PixelOf(transparentColor_) & 0xFFFFFF;
    quelvo::gfx::Picture p = source;
    std::fill(p.pixels.begin(), p.pixels.end(), PixelOf(clBtnFace));
    // Transparent, face-coloured and white pixels do not belong to the shape. It reads from
    // source, not p, so pixels already written cannot affect the result.
    auto shape = [&](int x, int y) {
        const quelvo::gfx::Pixel rgb = source.pixels[static_cast<std::size_t>(y) * source.width + x] & 0xFFFFFF;
        return rgb != transparent && rgb != (PixelOf(clBtnFace) & 0xFFFFFF) && rgb != 0xFFFFFF;
    };
    // The highlight pass runs first so that the shadow covers it where they overlap. A shape pixel
    // at (3, 5) puts highlight at (4, 6), then shadow at (3, 5). The loop limits keep the shifted
    // copy inside the image.
    for (int pass = 0; pass < 2; ++pass) {
        const int d = pass == 0 ? 1 : 0;
        const quelvo::gfx::Pixel colour = PixelOf(pass == 0 ? clBtnHighlight : clBtnShadow);
        for (int y = 0; y + d < p.height; ++y)
            for (int x = 0; x + d < p.width; ++x)
                if (shape(x, y)) p.pixels[static_cast<std::size_t>(y + d) * p.width + x + d] = colour;
    }
    p.hasAlpha = false;
    auto image = MakeObject<TBitmap>();
    image->LoadFromPicture(p);
    // CreateButtonGlyph builds the disabled image's mask from this colour.
    image->SetTransparentColor(clBtnFace);
    return image;
}

SIZE TcxButtonGlyph::CaptionSize(TcxCanvas* canvas, const std::string& caption, const RECT& client, int biDiFlags)
{
    // A zero size also makes the layout drop its spacing, which centres a lone glyph.
    if (caption.empty()) return SIZE{0, 0};
    RECT r{0, 0, client.right - client.left, 0};
    canvas->TextExtent(caption, r, cxtfHCenter | biDiFlags);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

void TcxButtonGlyph::Draw(TcxCanvas* canvas, const RECT& client, const POINT& offset, const std::string& caption,
                          TButtonLayout layout, int margin, int spacing, TcxButtonState state, int biDiFlags)
{
    // The direction flags are the platform's: right alignment swaps a glyph
    // beside the caption, right-to-left reading orders the caption.
    const auto direction = static_cast<UINT>(biDiFlags);
    // Measured without direction flags: those are the platform's DT_ values, while TextExtent
    // takes the cxtf ones.
    const SIZE text = CaptionSize(canvas, caption, client, 0);
    const TcxButtonLayoutResult place = cxCalcButtonLayout(client, offset, GlyphSize(), text, layout, margin,
                                                           spacing, (direction & DT_RIGHT) != 0);
    const int index = CreateButtonGlyph(state);
    // Without an image the index is -1 and only the caption is drawn.
    if (index >= 0) glyphList_->Draw(canvas->Canvas(), place.GlyphPos.x, place.GlyphPos.y, index);
    if (caption.empty()) return;
    canvas->Brush()->SetStyle(bsClear);
    RECT r = place.TextBounds;
    const auto draw = [&](const RECT& at) {
        // Right-to-left reading bypasses the wrapper and uses the platform's flags directly.
        // DrawText takes a rectangle it may change, hence the copy.
        if (direction & DT_RTLREADING) {
            RECT out = at;
            canvas->Canvas()->DrawText(caption, out, DT_CENTER | DT_VCENTER | DT_NOPREFIX | DT_RTLREADING);
        } else {
            canvas->DrawTexT(caption, at, cxtfHCenter | cxtfVCenter);
        }
    };
    // A disabled caption is drawn twice: a highlight copy one pixel right and down, then the text
    // itself over it. The font's colour is put back in between.
    if (state == cxbsDisabled) {
        const TColor fontColor = canvas->Font()->Color();
        canvas->Font()->SetColor(clBtnHighlight);
        draw(cxRectOffset(r, 1, 1));
        canvas->Font()->SetColor(fontColor);
    }
    draw(r);
}

// ---- TcxCustomButton ---------------------------------------------------------------------------

TClass TcxCustomButton::StaticClass()
{
    return DefineClass<TcxCustomButton, TButton>("TcxCustomButton", [](ClassBuilder<TcxCustomButton>&) {});
}

TClass TcxButton::StaticClass()
{
    return DefineClass<TcxButton, TcxCustomButton>("TcxButton", [](ClassBuilder<TcxButton>& b) {
        b.Property("Colors", &TcxButton::Colors, &TcxButton::SetColors);
        b.Property("DropDownMenu", &TcxButton::DropDownMenu, &TcxButton::SetDropDownMenu);
        b.Property("Glyph", &TcxButton::Glyph, &TcxButton::SetGlyph);
        b.Property("Kind", &TcxButton::Kind, &TcxButton::SetKind).Default(cxbkStandard);
        b.Property("Layout", &TcxButton::Layout, &TcxButton::SetLayout).Default(blGlyphLeft);
        b.Property("LookAndFeel", &TcxButton::LookAndFeel, &TcxButton::SetLookAndFeel);
        b.Property("Margin", &TcxButton::Margin, &TcxButton::SetMargin).Default(-1);
        b.Property("NumGlyphs", &TcxButton::NumGlyphs, &TcxButton::SetNumGlyphs).Default(1);
        b.Property("PopupAlignment", &TcxButton::PopupAlignment, &TcxButton::SetPopupAlignment).Default(paLeft);
        b.Property("PopupMenu", &TcxButton::PopupMenu, &TcxButton::SetPopupMenu);
        b.Property("Spacing", &TcxButton::Spacing, &TcxButton::SetSpacing).Default(4);
        b.Property("UseSystemPaint", &TcxButton::UseSystemPaint, &TcxButton::SetUseSystemPaint).Default(false);
        b.EventProperty("OnDropDownMenuPopup", &TcxButton::OnDropDownMenuPopup);
        b.EventProperty("OnGetDrawParams", &TcxButton::OnGetDrawParams);
    });
}

void TcxCustomButton::Construct(TComponent* owner)
{
    // Built before the inherited construction because overrides such as CreateHandle use glyph_
    // without a test. colors_ and lookAndFeel_ come later, and InternalPaint and GetPainterClass
    // allow for their absence.
    glyph_.reset(CreateInstance<TcxButtonGlyph>(GetGlyphClass()));
    glyph_->OnChange = TNotifyEvent::Bind(this, &TcxCustomButton::GlyphChanged);
    TButton::Construct(owner);
    colors_.reset(CreateObject<TcxButtonColors>(this));
    canvas_ = MakeObject<TControlCanvas>();
    canvas_->SetControl(this);
    cxCanvas_.reset(CreateObject<TcxCanvas>(canvas_.get()));
    lookAndFeel_.reset(CreateObject<TcxLookAndFeel>(this));
    lookAndFeel_->OnChanged = TcxLookAndFeelChangedEvent::Bind(this, &TcxCustomButton::LookAndFeelChanged);
    controlStyle_.Include(csOpaque);
    controlStyle_.Include(csReflector);
}

void TcxCustomButton::Destroy()
{
    // Tracking ends before anything is torn down. The glyph and canvases outlive the inherited
    // Destroy because messages can still arrive during it; with colors_ gone, InternalPaint
    // returns at once.
    EndMouseTracking(&trackingCaller_);
    lookAndFeel_.reset();
    colors_.reset();
    TButton::Destroy();
    glyph_.reset();
    cxCanvas_.reset();
    canvas_.reset();
}

TClass TcxCustomButton::GetGlyphClass() { return TcxButtonGlyph::StaticClass(); }

TcxCustomLookAndFeelPainterClass TcxCustomButton::GetPainterClass()
{
    // The window still answers messages while it goes, after LookAndFeel.
    if (!lookAndFeel_) return cxLookAndFeelPainterOfStyle(lfsStandard);
    // The Office 11 style is not used for buttons: they take the native painter where visual
    // styles are available and the standard one elsewhere.
    TcxCustomLookAndFeelPainterClass painter = lookAndFeel_->Painter();
    if (painter->LookAndFeelStyle() != lfsOffice11) return painter;
    return AreVisualStylesAvailable(totButton) ? cxLookAndFeelPainterOfStyle(lfsNative)
                                               : cxLookAndFeelPainterOfStyle(lfsStandard);
}

void TcxCustomButton::CreateParams(TCreateParams& params)
{
    TButton::CreateParams(params);
    if (StandardButton()) return;
    // Button types are values sharing the low style bits, not separate flags, so the old type is
    // cleared before BS_OWNERDRAW goes in.
    params.Style = (params.Style & ~BS_TYPEMASK) | BS_OWNERDRAW;
}

DWORD TcxCustomButton::ButtonStyle() const { return StandardButton() ? TButton::ButtonStyle() : BS_OWNERDRAW; }

void TcxCustomButton::CreateHandle()
{
    TButton::CreateHandle();
    // Prepares the image for the initial state, so the first paint finds it in the list.
    glyph_->CreateButtonGlyph(Enabled() ? cxbsNormal : cxbsDisabled);
}

void TcxCustomButton::Notification(TComponent* component, TOperation operation)
{
    TButton::Notification(component, operation);
    if (operation != opRemove) return;
    // Two separate tests, because one component may serve as both menus.
    if (component == dropDownMenu_) dropDownMenu_ = nullptr;
    if (component == popupMenu_) popupMenu_ = nullptr;
}

void TcxCustomButton::ActionChange(TObject* sender, bool checkDefaults)
{
    TButton::ActionChange(sender, checkDefaults);
    auto* action = As<TCustomAction>(sender);
    // An action's image fills in only when the button has no glyph yet, so a glyph already set is
    // kept. A missing list or an index outside it leaves the button unchanged.
    if (!action || !Glyph()->Empty() || !action->ActionList()) return;
    TCustomImageList* images = action->ActionList()->Images();
    const int index = action->ImageIndex();
    if (!images || index < 0 || index >= images->Count()) return;
    // Fuchsia around the image becomes the glyph's mask (its lower left pixel).
    auto image = MakeObject<TBitmap>();
    image->SetSize(images->Width(), images->Height());
    image->Canvas()->Brush()->SetColor(clFuchsia);
    image->Canvas()->FillRect(RECT{0, 0, images->Width(), images->Height()});
    images->Draw(image->Canvas(), 0, 0, index);
    SetGlyph(image.get());
}

void TcxCustomButton::SetButtonStyle(bool isDefault)
{
    if (StandardButton()) {
        TButton::SetButtonStyle(isDefault);
        return;
    }
    // On an owner-drawn button being the default is just a flag, which CurrentState turns into
    // cxbsDefault; the inherited method is not called.
    if (isDefault == defaultStyle_) return;
    defaultStyle_ = isDefault;
    Refresh();
}

// ---- properties --------------------------------------------------------------------------------

void TcxCustomButton::SetDropDownMenu(TPopupMenu* value)
{
    if (value == dropDownMenu_) return;
    if (dropDownMenu_) dropDownMenu_->RemoveFreeNotification(this);
    dropDownMenu_ = value;
    if (value) value->FreeNotification(this);
}

void TcxCustomButton::SetPopupMenu(TComponent* value)
{
    // A component that is neither a TPopupMenu nor an IcxPopupMenu counts as null, so assigning
    // one clears the current menu.
    if (value && !As<TPopupMenu>(value) && !Supports<IcxPopupMenu>(value)) value = nullptr;
    if (value == popupMenu_) return;
    if (popupMenu_) popupMenu_->RemoveFreeNotification(this);
    popupMenu_ = value;
    if (value) value->FreeNotification(this);
}

void TcxCustomButton::SetGlyph(TBitmap* value)
{
    glyph_->SetGlyph(value);
    glyphModified_ = true;
    Invalidate();
}

void TcxCustomButton::SetKind(TcxButtonKind value)
{
    if (value == kind_) return;
    kind_ = value;
    RecreateWnd();
}

void TcxCustomButton::SetLayout(TButtonLayout value)
{
    if (value == layout_) return;
    layout_ = value;
    Invalidate();
}

void TcxCustomButton::SetMargin(int value)
{
    // -1 asks for an automatic margin; anything lower is ignored.
    if (value < -1 || value == margin_) return;
    margin_ = value;
    Invalidate();
}

void TcxCustomButton::SetNumGlyphs(int value)
{
    // Compares the clamped value, so 9 on a glyph that already has 4 images causes no repaint.
    if (std::clamp(value, 1, 4) == glyph_->NumGlyphs()) return;
    glyph_->SetNumGlyphs(value);
    Invalidate();
}

void TcxCustomButton::SetSpacing(int value)
{
    if (value == spacing_) return;
    spacing_ = value;
    Invalidate();
}

void TcxCustomButton::GlyphChanged(TObject*) { Invalidate(); }

void TcxCustomButton::LookAndFeelChanged(TcxLookAndFeel*, TcxLookAndFeelValues)
{
    // CreateParams settles owner drawing when the window is created, so a new look needs a new
    // window. Without a handle there is nothing to rebuild.
    if (HandleAllocated()) RecreateWnd();
}

// ---- state and painting ------------------------------------------------------------------------

bool TcxCustomButton::IsHotTrack()
{
    return !StandardButton() && GetPainterClass()->IsButtonHotTrack() && Enabled();
}

// The area inside the border, used to keep glyph and caption from painting over the frame.
RECT TcxCustomButton::GetContentRect(TcxButtonState state)
{
    RECT r = ClientRect();
    const int border = GetPainterClass()->ButtonBorderSize(state);
    InflateRect(&r, -border, -border);
    return r;
}

TcxButtonState TcxCustomButton::CurrentState() const
{
    // A cxbkDropDown button looks pressed only while its menu shows. On a cxbkDropDownButton,
    // lock_ marks a press on the arrow part, which must not push the main part in.
    const bool pressed = kind_ == cxbkDropDown ? menuVisible_ : pressed_ && !(kind_ == cxbkDropDownButton && lock_);
    // The order sets the priority: disabled, pressed, hot, default, normal. An open menu gives the
    // pressed look for each kind.
    if (!Enabled()) return cxbsDisabled;
    if (pressed || menuVisible_) return cxbsPressed;
    if (hot_) return cxbsHot;
    if (focused_ || defaultStyle_) return cxbsDefault;
    return cxbsNormal;
}

void TcxCustomButton::CNDrawItem(TMessage& m)
{
    const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(m.LParam);
    // The device context belongs to the message, so the guard detaches it from the canvas on
    // leaving.
    canvas_->SetHandle(item.hDC);
    quelvo::sys::ScopeGuard release([this] { canvas_->SetHandle(nullptr); });
    pressed_ = (item.itemState & ODS_SELECTED) != 0 && !lock_;
    focused_ = (item.itemState & ODS_FOCUS) != 0 || (Default() && ComponentState().Contains(csDesigning));
    InternalPaint();
    m.Result = TRUE;
}

void TcxCustomButton::InternalPaint()
{
    if (StandardButton() || !colors_) return;
    TcxCustomLookAndFeelPainterClass painter = GetPainterClass();
    RECT r = ClientRect();
    RECT part{r.right - cxDropDownButtonWidth, r.top, r.right, r.bottom};
    // The face runs two pixels under the arrow part, which is drawn later and covers them. On a
    // button 100 wide with a strip of 15, the part starts at 85 and the face ends at 87.
    if (kind_ == cxbkDropDownButton) r.right = part.left + 2;
    const TcxButtonState state = CurrentState();
    cxCanvas_->Font()->Assign(Font());
    cxCanvas_->Font()->SetColor(painter->ButtonSymbolColor(state));
    TColor color = colors_->Color(state);
    // Runs after the defaults are set and before anything is drawn, so font changes made by the
    // handler reach the frame, the caption and the arrow part.
    if (OnGetDrawParams) OnGetDrawParams(this, state, color, cxCanvas_->Font());
    painter->DrawButton(cxCanvas_.get(), r, "", state, true, color, cxCanvas_->Font()->Color());
    const int shift = painter->ButtonTextShift();
    const POINT offset = state == cxbsPressed && shift != 0 ? POINT{shift, shift} : POINT{0, 0};
    {
        // The clip applies to glyph and caption only. It is restored before the arrow part and the
        // focus rectangle, which lie partly outside it.
        TcxRegion* saved = cxCanvas_->GetClipRegion();
        quelvo::sys::ScopeGuard restore([&] { cxCanvas_->SetClipRegion(saved, roSet); });
        cxCanvas_->IntersectClipRect(GetContentRect(state));
        glyph_->Draw(cxCanvas_.get(), r, offset, Caption(), layout_, margin_, spacing_, state,
                     static_cast<int>(DrawTextBiDiModeFlags(*this, 0)));
    }
    if (kind_ == cxbkDropDownButton) PaintDropDownPart(painter, part, state, color);
    if (Focused() && !menuVisible_) cxCanvas_->DrawFocusRect(painter->ButtonFocusRect(cxCanvas_.get(), r));
}

void TcxCustomButton::PaintDropDownPart(TcxCustomLookAndFeelPainterClass painter, const RECT& part,
                                        TcxButtonState state, TColor color)
{
    painter->DrawButton(cxCanvas_.get(), part, "", state, true, color, cxCanvas_->Font()->Color());
    painter->DrawScrollBarArrow(cxCanvas_.get(), part, state, adDown);
}

void TcxCustomButton::WMEraseBkgnd(TMessage& m)
{
    // Standard and native buttons need the inherited erasing. For the others a result of 1 tells
    // Windows the background is done, which avoids flicker before the full repaint.
    if (StandardButton() || GetPainterClass()->LookAndFeelStyle() == lfsNative) {
        TButton::Dispatch(m);
        return;
    }
    m.Result = 1;
}

void TcxCustomButton::CNMeasureItem(TMessage& m)
{
    auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(m.LParam);
    item->itemWidth = static_cast<UINT>(Width());
    item->itemHeight = static_cast<UINT>(Height());
    m.Result = TRUE;
}

// ---- messages ----------------------------------------------------------------------------------

void TcxCustomButton::Dispatch(TMessage& m)
{
    // Cases that return have handlers which call the inherited Dispatch themselves where they want
    // it; cases that break go on to it below.
    switch (m.Msg) {
    case CN_DRAWITEM: return CNDrawItem(m);
    case CN_MEASUREITEM: return CNMeasureItem(m);
    case WM_ERASEBKGND: return WMEraseBkgnd(m);
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONDOWN: return WMLButtonDown(m);
    case WM_LBUTTONUP: return WMLButtonUp(m);
    case WM_CONTEXTMENU: return WMContextMenu(m);
    case WM_CAPTURECHANGED: return WMCaptureChanged(m);
    case CM_DROPDOWNPOPUPMENU: return CMDropDownPopupMenu();
    case CN_KEYDOWN:
    case CN_SYSKEYDOWN: return CNKeyDown(m);
    case CM_ENABLEDCHANGED:
        // Must be cleared here: ButtonMouseLeave returns early once hot tracking is off, which it
        // is for a disabled button, and would leave hot_ set.
        if (!Enabled()) hot_ = false;
        break;
    default: break;
    }
    TButton::Dispatch(m);
}

// Expects a client coordinate and has to match the strip InternalPaint draws for the arrow.
bool TcxCustomButton::IsInDropDownPart(int x) const { return x >= Width() - cxDropDownButtonWidth; }

void TcxCustomButton::WMLButtonDown(TMessage& m)
{
    // Set before the inherited handling, so drawing caused by this press already sees the lock and
    // does not show the main part pressed.
    if (kind_ == cxbkDropDownButton && IsInDropDownPart(MessageX(m.LParam))) lock_ = true;
    // A double-click arrives here too and is rewritten as a plain press, so the second of two
    // quick clicks counts like the first.
    m.Msg = WM_LBUTTONDOWN;
    TButton::Dispatch(m);
}

void TcxCustomButton::WMLButtonUp(TMessage& m)
{
    lock_ = false;
    TButton::Dispatch(m);
}

void TcxCustomButton::WMCaptureChanged(TMessage& m)
{
    TButton::Dispatch(m);
    // MouseEnter ignores the mouse while something holds the capture, so the hot state may be out
    // of date once it ends.
    if (!ComponentState().Contains(csDesigning)) UpdateHotFromCursor();
}

void TcxCustomButton::CNKeyDown(TMessage& m)
{
    // A shortcut of the popup menu is consumed here and does not reach the inherited key handling.
    if (IsPopupMenuShortCut(popupMenu_, m)) {
        m.Result = 1;
        return;
    }
    TButton::Dispatch(m);
}

void TcxCustomButton::WMContextMenu(TMessage& m)
{
    if (m.Result != 0 || ComponentState().Contains(csDesigning)) return TButton::Dispatch(m);
    POINT p{MessageX(m.LParam), MessageY(m.LParam)};
    // Coordinates of -1, -1 mean the menu was asked for from the keyboard, so there is no mouse
    // position to test.
    const bool keyboard = p.x == -1 && p.y == -1;
    RECT client = ClientRect();
    // The window system's handling, not the control's popup.
    if (!keyboard && !PtInRect(&client, ScreenToClient(p))) return DefaultHandler(m);
    bool handled = false;
    DoContextPopup(keyboard ? POINT{-1, -1} : ScreenToClient(p), handled);
    m.Result = handled ? 1 : 0;
    if (!handled) TButton::Dispatch(m);
}

void TcxCustomButton::DoContextPopup(POINT mousePos, bool& handled)
{
    TButton::DoContextPopup(mousePos, handled);
    if (handled) return;
    // A keyboard request opens the menu at the button's top left corner.
    if (mousePos.x == -1 && mousePos.y == -1) mousePos = POINT{0, 0};
    const POINT p = ClientToScreen(mousePos);
    handled = DoShowPopupMenu(popupMenu_, p.x, p.y);
}

bool TcxCustomButton::DoShowPopupMenu(TComponent* menu, int x, int y) { return ShowPopupMenu(this, menu, x, y); }

// ---- drop-down ---------------------------------------------------------------------------------

void TcxCustomButton::DoDropDownMenu()
{
    // Posts the request instead of opening the menu, as the menu would otherwise run inside the
    // mouse or key handler that asked for it. The lock keeps the main part from looking pressed
    // meanwhile.
    lock_ = true;
    if (HandleAllocated()) PostMessageA(Handle(), CM_DROPDOWNPOPUPMENU, 0, 0);
}

bool TcxCustomButton::DoOnDropDownMenuPopup(TPopupMenu*& menu)
{
    bool handled = false;
    // menu is the caller's local copy, so a substitute applies to this popup only and
    // dropDownMenu_ stays as it is.
    if (OnDropDownMenuPopup) OnDropDownMenuPopup(this, menu, handled);
    return handled;
}

POINT TcxCustomButton::DropDownMenuPoint(TPopupMenu* menu)
{
    int x = 0;
    if (popupAlignment_ == paRight) x = Width();
    else if (popupAlignment_ == paCenter) x = Width() / 2;
    POINT p = ClientToScreen(POINT{x, Height()});
    const int menuHeight = GetPopupMenuHeight(menu);
    // Opens upwards if the menu would pass the bottom of the work area. With the button's top at
    // 700, height 25, a menu of 100 and a limit of 768, 825 is too low, so y becomes 725 - 127 =
    // 598 and the menu ends two pixels above the button.
    if (p.y + menuHeight > GetDesktopWorkArea(p).bottom) p.y -= menuHeight + Height() + 2;
    return p;
}

void TcxCustomButton::CMDropDownPopupMenu()
{
    if (kind_ == cxbkStandard) return;
    TPopupMenu* menu = dropDownMenu_;
    // Releases the lock on every exit from here on, including when the handler did the work or
    // there is no menu.
    quelvo::sys::ScopeGuard unlock([this] { lock_ = false; });
    if (DoOnDropDownMenuPopup(menu) || !menu) return;
    menuVisible_ = true;
    // The menu takes the mouse: a release over the button is no click.
    if (GetCapture() == Handle()) ReleaseCapture();
    // Painted at once, since Popup does not return until the menu closes.
    Repaint();
    const POINT p = DropDownMenuPoint(menu);
    const TPopupAlignment alignment = menu->Alignment();
    TComponent* component = menu->PopupComponent();
    {
        // The menu may serve other controls, so its alignment and popup component are only
        // borrowed and are put back even if Popup throws.
        quelvo::sys::ScopeGuard restore([&] {
            menu->SetAlignment(alignment);
            menu->SetPopupComponent(component);
        });
        menu->SetAlignment(popupAlignment_);
        menu->SetPopupComponent(this);
        menu->Popup(p.x, p.y);
    }
    // Settled before the last repaint, so the button goes straight from pressed to its proper hot
    // or normal look.
    UpdateHotFromCursor();
    menuVisible_ = false;
    Repaint();
}

void TcxCustomButton::Click()
{
    if (kind_ == cxbkStandard) return TButton::Click();
    // A cxbkDropDown button raises no click here; a click from the keyboard opens the menu
    // instead. mouseClick_ means the press has just closed the menu, so this click must not open
    // it again.
    if (kind_ == cxbkDropDown && !menuVisible_) {
        if (!mouseClick_) DoDropDownMenu();
        mouseClick_ = false;
        return;
    }
    if (mouseClick_) {
        mouseClick_ = false;
        return;
    }
    TButton::Click();
}

void TcxCustomButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    TButton::MouseDown(button, shift, x, y);
    if (button != mbLeft || kind_ == cxbkStandard) return;
    // A press while the menu shows closes it. mouseClick_ then makes Click swallow the click that
    // follows the release.
    if (menuVisible_) {
        mouseClick_ = true;
        menuVisible_ = false;
        pressed_ = false;
        Repaint();
        return;
    }
    if (kind_ == cxbkDropDown || IsInDropDownPart(x)) DoDropDownMenu();
}

void TcxCustomButton::KeyDown(WORD& key, TShiftState shift)
{
    TButton::KeyDown(key, shift);
    if (kind_ != cxbkDropDownButton || (key != VK_UP && key != VK_DOWN)) return;
    // Needs Alt or Shift with the arrow key; plain arrows keep their usual meaning.
    if (!shift.Contains(ssAlt) && !shift.Contains(ssShift)) return;
    if (!menuVisible_) DoDropDownMenu();
    // Consumes the key even when the menu is already open.
    key = 0;
}

// ---- hot tracking ------------------------------------------------------------------------------

void TcxCustomButton::MouseEnter()
{
    TButton::MouseEnter();
    if (hot_ || !IsHotTrack() || GetCapture()) return;
    RECT r{0, 0, Width(), Height()};
    // A null target window converts the rectangle to screen coordinates.
    MapWindowRect(Handle(), nullptr, r);
    BeginMouseTracking(this, r, &trackingCaller_);
    hot_ = true;
    Invalidate();
}

void TcxCustomButton::MouseLeave()
{
    TButton::MouseLeave();
    ButtonMouseLeave();
}

void TcxCustomButton::ButtonMouseLeave()
{
    // Done before the early return, so tracking stops even when the look needs no change.
    EndMouseTracking(&trackingCaller_);
    if (!hot_ || !IsHotTrack()) return;
    hot_ = false;
    Invalidate();
}

void TcxCustomButton::MouseMove(TShiftState shift, int x, int y)
{
    TButton::MouseMove(shift, x, y);
    RECT client = ClientRect();
    const POINT p{x, y};
    // Catches an entry that MouseEnter refused, such as one made while the mouse was captured.
    if (!hot_ && !GetCapture() && PtInRect(&client, p)) MouseEnter();
}

void TcxCustomButton::UpdateHotFromCursor()
{
    // Asks which window is really under the cursor, so a button covered by another window does not
    // count as hot.
    const bool hot = IsHotTrack() && HandleAllocated() && WindowFromPoint(GetMouseCursorPos()) == Handle();
    if (hot == hot_) return;
    hot_ = hot;
    Invalidate();
}
