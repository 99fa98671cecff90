/*
 * Stores, shows and edits pictures as edit values, where a value is the raw bytes of a graphic
 * held in a string and an empty picture is Null. The properties settle which graphic class decodes
 * those bytes; the view data turns value or editor state into view info, which paints it. In a
 * live editor the picture object is the state: commands from keys and the popup menu change it,
 * and its change event leads to PictureChanged, which resets scrolling, marks the edit modified
 * and posts. Many of these calls can run user handlers that free the editor, so an alive token is
 * checked after them.
 */
#include "components/editor-catalogue/cxImage.h"

#include <algorithm>
#include <cstring>

#include "components/editors/cxEditConsts.h"
#include "components/editors/cxEditUtils.h"
#include "components/foundation/cxGraphics.h"
#include "platform/hostlib/core/filer.h"
#include "platform/hostlib/core/format.h"
#include "platform/hostlib/stdctrls/dialogs.h"
#include "platform/hostlib/visual/clipboard.h"
#include "platform/hostlib/visual/forms.h"
#include "platform/hostlib/visual/imagelist.h"
#include "platform/system/scope_guard.h"
#include "platform/windows/winuser.h"

using namespace hostlib;

// The & marks the accelerator letter. The six letters t, C, P, D, L and A differ, so each entry
// can be reached by its own key while the menu is open.
inline constexpr TcxResourceString cxSMenuItemCaptionCut{64400, "Cu&t"};
inline constexpr TcxResourceString cxSMenuItemCaptionCopy{64401, "&Copy"};
inline constexpr TcxResourceString cxSMenuItemCaptionPaste{64402, "&Paste"};
inline constexpr TcxResourceString cxSMenuItemCaptionDelete{64403, "&Delete"};
inline constexpr TcxResourceString cxSMenuItemCaptionLoad{64404, "&Load..."};
inline constexpr TcxResourceString cxSMenuItemCaptionSave{64405, "Save &As..."};

// Names are matched to enum values by position, so their order has to follow the declaration. The
// popup menu also casts item tags to this enum, which makes the same order matter there.
const TEnumInfo& EnumTypeInfo(TcxPopupMenuItem*)
{
    static const TEnumInfo info{"TcxPopupMenuItem",
                                {"pmiCut", "pmiCopy", "pmiPaste", "pmiDelete", "pmiLoad", "pmiSave", "pmiCustom"}};
    return info;
}

const TEnumInfo& EnumTypeInfo(TcxImageTransparency*)
{
    static const TEnumInfo info{"TcxImageTransparency", {"gtDefault", "gtOpaque", "gtTransparent"}};
    return info;
}

// ---- the read-only stream -------------------------------------------------------------------

TClass TMemoryStreamReadOnly::StaticClass()
{
    return DefineClass<TMemoryStreamReadOnly, TStream>("TMemoryStreamReadOnly");
}

// Copies at most what is left and moves the position by that amount. With 10 bytes and the
// position at 8, a request for 5 returns 2 and leaves the position at 10; the next call returns 0.
// A position beyond the end, which Seek permits, also gives 0.
std::int64_t TMemoryStreamReadOnly::Read(void* buffer, std::int64_t count)
{
    const std::int64_t size = Size();
    if (count <= 0 || position_ >= size) return 0;
    const std::int64_t n = std::min(count, size - position_);
    std::memcpy(buffer, bytes_.data() + position_, static_cast<std::size_t>(n));
    position_ += n;
    return n;
}

// Reports zero bytes written, which is how the stream refuses data without raising an error
// itself.
std::int64_t TMemoryStreamReadOnly::Write(const void*, std::int64_t) { return 0; }

// Only the lower end is clamped: seeking -4 from position 2 lands on 0, while an offset past the
// end is kept and makes later reads return 0.
std::int64_t TMemoryStreamReadOnly::Seek(std::int64_t offset, TSeekOrigin origin)
{
    std::int64_t base = 0;
    if (origin == soCurrent) base = position_;
    else if (origin == soEnd) base = Size();
    position_ = std::max<std::int64_t>(0, base + offset);
    return position_;
}

// ---- graphic classes and values -------------------------------------------------------------

namespace {

// Hands out a reference to the pointer itself, so that the first caller can fill it in. Being a
// local static, it is ready even when a class is registered during the start-up of another unit.
std::vector<TClass>*& GraphicClassList()
{
    static std::vector<TClass>* list = nullptr;
    return list;
}

// Assembles a little-endian number by starting at the highest byte and shifting down to the
// lowest. The bytes 00 01 read as 0x0100. The caller must make sure that at + bytes stays within
// the string, as there is no check here.
std::uint32_t Le(const std::string& s, std::size_t at, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
    return v;
}

}  // namespace

// The list is built on first use, and its order matters: the first entry is the default class for
// new properties. The reference returned is to the live list, so registering or unregistering a
// class while iterating over it would invalidate the iteration.
const std::vector<TClass>& GetRegisteredGraphicClasses()
{
    std::vector<TClass>*& list = GraphicClassList();
    if (!list)
        list = new std::vector<TClass>{TBitmap::StaticClass(), TIcon::StaticClass(), TMetafile::StaticClass(),
                                       TJPEGImage::StaticClass(), TPngImage::StaticClass()};
    return *list;
}

// The first call makes sure the list exists before it is dereferenced. A null class and one
// already listed are ignored, so repeated registration leaves a single entry.
void RegisterGraphicClass(TClass graphicClass)
{
    GetRegisteredGraphicClasses();
    std::vector<TClass>& list = *GraphicClassList();
    if (graphicClass && std::find(list.begin(), list.end(), graphicClass) == list.end()) list.push_back(graphicClass);
}

// Removing the front entry changes the default class, since that is taken from whichever class is
// first. With the last one removed the list stays allocated but empty, and is not filled with the
// built-in classes again.
void UnRegisterGraphicClass(TClass graphicClass)
{
    GetRegisteredGraphicClasses();
    std::erase(*GraphicClassList(), graphicClass);
}

TClass GetGraphicClassByName(const std::string& name)
{
    for (TClass c : GetRegisteredGraphicClasses())
        if (SameText(c->ClassName(), name)) return c;
    return nullptr;
}

bool IsPictureEmpty(TPicture* picture) { return !picture || !picture->Graphic() || picture->Graphic()->Empty(); }

// The bytes written are those of the graphic's own stream, with no class name added. Whoever reads
// them back has to know the class by other means, which is why LoadPicture takes one. An empty
// picture gives an empty string.
void SavePicture(TPicture* picture, std::string& value)
{
    value.clear();
    if (IsPictureEmpty(picture)) return;
    TMemoryStream stream;
    picture->Graphic()->SaveToStream(stream);
    value.assign(stream.Bytes().begin(), stream.Bytes().end());
}

// Replaces the picture from a stored value. Anything but a single-byte string empties it, so a
// caller holding a wide string has to convert it first. Without a graphic class the bytes are read
// as a bitmap. Failures while decoding are swallowed and leave the picture empty, so callers see
// bad data as no picture rather than an exception.
void LoadPicture(TPicture* picture, TClass graphicClass, const Variant& value)
{
    if (value.VarType() != varString) {
        picture->SetGraphic(nullptr);
        return;
    }
    const std::string data = VarToStr(value);
    // The prefix test below reads bytes 0 to 7, so at least eight must be present.
    if (data.size() <= 7) {
        picture->SetGraphic(nullptr);
        return;
    }
    try {
        TMemoryStreamReadOnly stream(data);
        // Some values carry an eight-byte prefix ahead of the graphic. It is accepted only if both
        // leading words match and the length in bytes 4 to 7 equals the rest of the data: a
        // 108-byte value must say 100 there. Otherwise reading starts at byte 0, so plain graphic
        // data is not cut short.
        const bool header = Le(data, 0, 2) == 1 && Le(data, 2, 2) == 0x0100 && Le(data, 4, 4) == data.size() - 8;
        stream.SetPosition(header ? 8 : 0);
        if (graphicClass) {
            ObjectPtr<TGraphic> graphic(CreateInstance<TGraphic>(graphicClass));
            graphic->LoadFromStream(stream);
            picture->SetGraphic(graphic.get());
        } else {
            picture->Bitmap()->LoadFromStream(stream);
        }
    } catch (...) {
        picture->SetGraphic(nullptr);
    }
}

// ---- the popup menu layout ------------------------------------------------------------------

TClass TcxPopupMenuLayout::StaticClass()
{
    return DefineClass<TcxPopupMenuLayout, TPersistent>("TcxPopupMenuLayout", [](ClassBuilder<TcxPopupMenuLayout>& b) {
        using L = TcxPopupMenuLayout;
        b.Property("MenuItems", &L::MenuItems, &L::SetMenuItems)
            .Default(TcxPopupMenuItems{pmiCut, pmiCopy, pmiPaste, pmiDelete, pmiLoad, pmiSave});
        b.Property("CustomMenuItemCaption", &L::CustomMenuItemCaption, &L::SetCustomMenuItemCaption);
        // The stored test looks at the field instead of calling the getter, because the getter
        // would create a bitmap merely by being asked.
        b.Property("CustomMenuItemGlyph", &L::CustomMenuItemGlyph, &L::SetCustomMenuItemGlyph)
            .Stored([](const L& l) { return l.glyph_ && !l.glyph_->Empty(); });
    });
}

void TcxPopupMenuLayout::Destroy()
{
    glyph_.reset();
    TPersistent::Destroy();
}

// Creates the bitmap on first request, so the result is never null and a layout without a custom
// glyph costs nothing until someone asks for it.
TBitmap* TcxPopupMenuLayout::CustomMenuItemGlyph() const
{
    if (!glyph_) glyph_.reset(CreateObject<TBitmap>());
    return glyph_.get();
}

void TcxPopupMenuLayout::SetCustomMenuItemGlyph(TBitmap* value)
{
    if (!value) glyph_.reset();
    else CustomMenuItemGlyph()->Assign(value);
}

// Copies the glyph's contents into this layout's own bitmap, so the two layouts do not share one.
// Reading the source's glyph may create an empty bitmap there. A source of another type is left to
// the base class.
void TcxPopupMenuLayout::Assign(TPersistent* source)
{
    auto* other = As<TcxPopupMenuLayout>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    menuItems_ = other->menuItems_;
    caption_ = other->caption_;
    SetCustomMenuItemGlyph(other->CustomMenuItemGlyph());
}

// ---- properties -----------------------------------------------------------------------------

TClass TcxCustomImageProperties::StaticClass()
{
    return DefineClass<TcxCustomImageProperties, TcxCustomEditProperties>("TcxCustomImageProperties");
}

TClass TcxImageProperties::StaticClass()
{
    return DefineClass<TcxImageProperties, TcxCustomImageProperties>(
        "TcxImageProperties", [](ClassBuilder<TcxImageProperties>& b) {
            using P = TcxImageProperties;
            b.Property("Caption", &P::Caption, &P::SetCaption);
            b.Property("Center", &P::Center, &P::SetCenter).Default(true);
            b.Property("CustomFilter", &P::CustomFilter, &P::SetCustomFilter);
            b.Property("GraphicClassName", &P::GraphicClassName, &P::SetGraphicClassName)
                .Stored(&P::IsGraphicClassNameStored);
            b.Property("GraphicTransparency", &P::GraphicTransparency, &P::SetGraphicTransparency).Default(gtDefault);
            b.Property("PopupMenuLayout", &P::PopupMenuLayout, &P::SetPopupMenuLayout);
            b.Property("ShowFocusRect", &P::ShowFocusRect, &P::SetShowFocusRect).Default(true);
            b.Property("Stretch", &P::Stretch, &P::SetStretch).Default(false);
            b.EventProperty("OnAssignPicture", &P::OnAssignPicture);
            b.EventProperty("OnCustomClick", &P::OnCustomClick);
            b.EventProperty("OnGetGraphicClass", &P::OnGetGraphicClass);
        });
}

// The class starts as the first registered one, not as null. A null class is therefore a
// deliberate setting, meaning that the class is asked for through OnGetGraphicClass.
void TcxCustomImageProperties::Construct(TPersistent* owner)
{
    TcxCustomEditProperties::Construct(owner);
    layout_.reset(CreateObject<TcxPopupMenuLayout>());
    graphicClass_ = GetDefaultGraphicClass();
}

void TcxCustomImageProperties::Destroy()
{
    layout_.reset();
    TcxCustomEditProperties::Destroy();
}

// The setters each announce a change, so they run between BeginUpdate and EndUpdate; the guard
// calls EndUpdate even if one of them throws. The layout is copied into the existing object, which
// keeps this instance the sole owner of its own.
void TcxCustomImageProperties::Assign(TPersistent* source)
{
    auto* other = As<TcxCustomImageProperties>(source);
    if (!other) {
        TcxCustomEditProperties::Assign(source);
        return;
    }
    BeginUpdate();
    quelvo::sys::ScopeGuard endUpdate([this] { EndUpdate(); });
    TcxCustomEditProperties::Assign(source);
    SetCaption(other->caption_);
    SetCenter(other->center_);
    // Set directly, without a change notice: the filter is read when a file dialog opens and has
    // no effect on what is drawn.
    customFilter_ = other->customFilter_;
    SetGraphicClass(other->graphicClass_);
    SetGraphicTransparency(other->transparency_);
    layout_->Assign(other->layout_.get());
    SetShowFocusRect(other->showFocusRect_);
    SetStretch(other->stretch_);
    OnAssignPicture = other->OnAssignPicture;
    OnCustomClick = other->OnCustomClick;
    OnGetGraphicClass = other->OnGetGraphicClass;
}

// Because the constructor puts in a default class, a null class has to be recorded explicitly or
// it would come back as the default. The flag is written only when the class is null, and reading
// true sets it to null again.
void TcxCustomImageProperties::DefineProperties(TFiler& filer)
{
    TcxCustomEditProperties::DefineProperties(filer);
    filer.DefineProperty(
        "IsGraphicClassNameEmpty",
        [this](TReader& reader) {
            if (reader.ReadBoolean()) SetGraphicClass(nullptr);
        },
        [](TWriter& writer) { writer.WriteBoolean(true); }, graphicClass_ == nullptr);
}

TClass TcxCustomImageProperties::GetDefaultGraphicClass()
{
    const auto& list = GetRegisteredGraphicClasses();
    return list.empty() ? nullptr : list.front();
}

// A fixed class wins and the event is not raised. Otherwise the event may replace a preset answer:
// TBitmap when pasting, null when loading. A null result is allowed, and LoadPicture then reads
// the data as a bitmap.
TClass TcxCustomImageProperties::GetGraphicClass(TObject* item, int recordIndex, bool pasting)
{
    if (graphicClass_) return graphicClass_;
    TClass result = pasting ? TBitmap::StaticClass() : nullptr;
    OnGetGraphicClass(item, recordIndex, pasting, result);
    return result;
}

std::string TcxCustomImageProperties::GraphicClassName() const
{
    return graphicClass_ ? graphicClass_->ClassName() : std::string();
}

// An empty name selects no class, while a name that is not registered leaves the present class as
// it was. A class must therefore be registered before properties naming it are loaded.
void TcxCustomImageProperties::SetGraphicClassName(const std::string& value)
{
    if (value.empty()) SetGraphicClass(nullptr);
    else if (TClass found = GetGraphicClassByName(value)) SetGraphicClass(found);
}

// Compares with the default of the moment, so the answer can change when classes are registered or
// removed. The cast is needed only because GetDefaultGraphicClass is not const.
bool TcxCustomImageProperties::IsGraphicClassNameStored() const
{
    return graphicClass_ != const_cast<TcxCustomImageProperties*>(this)->GetDefaultGraphicClass();
}

// This setter and those below return early on an equal value, so Changed is called for real
// changes alone. That matters because reacting to a properties change resets the scroll position
// and raises the editor's change event.
void TcxCustomImageProperties::SetGraphicClass(TClass value)
{
    if (value == graphicClass_) return;
    graphicClass_ = value;
    Changed();
}

void TcxCustomImageProperties::SetCaption(const std::string& value)
{
    if (value == caption_) return;
    caption_ = value;
    Changed();
}

void TcxCustomImageProperties::SetCenter(bool value)
{
    if (value == center_) return;
    center_ = value;
    Changed();
}

void TcxCustomImageProperties::SetGraphicTransparency(TcxImageTransparency value)
{
    if (value == transparency_) return;
    transparency_ = value;
    Changed();
}

void TcxCustomImageProperties::SetShowFocusRect(bool value)
{
    if (value == showFocusRect_) return;
    showFocusRect_ = value;
    Changed();
}

void TcxCustomImageProperties::SetStretch(bool value)
{
    if (value == stretch_) return;
    stretch_ = value;
    Changed();
}

// A picture has no text of its own, so the caption stands in for any value that is not Null.
std::string TcxCustomImageProperties::GetDisplayText(const Variant& editValue, bool)
{
    return VarIsNull(editValue) ? std::string() : caption_;
}

TcxEditSupportedOperations TcxCustomImageProperties::GetSupportedOperations()
{
    TcxEditSupportedOperations result = TcxCustomEditProperties::GetSupportedOperations();
    result.Include(esoAutoHeight);
    return result;
}

TcxDataEditValueSource TcxCustomImageProperties::GetEditValueSource(bool) { return evsValue; }

// Validation never fails here; it is the moment when OnAssignPicture may supply the picture. The
// handler runs with edit value changes locked, and the inner block ends that lock before DoEditing
// is called. DoEditing then sees the edit as unmodified, and the guard puts the earlier modified
// flag back afterwards.
void TcxCustomImageProperties::ValidateDisplayValue(Variant&, std::string&, bool& error, TcxCustomEdit* edit)
{
    error = false;
    auto* image = As<TcxCustomImage>(edit);
    if (!image) return;
    {
        image->LockEditValueChanging(true);
        quelvo::sys::ScopeGuard unlock([image] { image->LockEditValueChanging(false); });
        image->DoOnAssignPicture();
    }
    const bool modified = image->Modified();
    image->SetModified(false);
    quelvo::sys::ScopeGuard restore([image, modified] { image->SetModified(modified); });
    image->DoEditing();
}

// ---- view data and view info ----------------------------------------------------------------

namespace {

// With gtDefault the graphic keeps whatever transparency it was loaded with; the other two
// settings override it.
void SetGraphicTransparency(TPicture* picture, TcxImageTransparency transparency)
{
    if (transparency == gtDefault || IsPictureEmpty(picture)) return;
    picture->Graphic()->SetTransparent(transparency == gtTransparent);
}

}  // namespace

TClass TcxImageViewInfo::StaticClass()
{
    return DefineClass<TcxImageViewInfo, TcxCustomEditViewInfo>("TcxImageViewInfo");
}

// The caption is painted only in place of a missing picture, and it uses the state's text colour.
// A shown picture does not need this repaint.
bool TcxImageViewInfo::IsRepaintOnStateChangingNeeded() const
{
    return IsPictureEmpty(Picture) && !Caption.empty();
}

// Works out where the picture goes within client area k; the result may be larger than k and
// relies on clipping. Stretching keeps the proportions: a 50x50 picture in a 200x100 area gives
// 200*50 >= 100*50, so height is the limit and the result is 100x100. Centring then shifts it by
// (200-100)/2 = 50. A 300-wide picture centred unstretched in 200 starts at -50, losing as much on
// either side.
RECT TcxImageViewInfo::PictureRect(const RECT& k) const
{
    const int pw = Picture->Width(), ph = Picture->Height();
    const int kw = k.right - k.left, kh = k.bottom - k.top;
    RECT p{k.left, k.top, k.left + pw, k.top + ph};
    if (Stretch) {
        if (kw <= 0 || kh <= 0) return k;
        // Comparing cross products avoids division, and the 64-bit arithmetic keeps large pictures
        // from overflowing.
        if (static_cast<long long>(kw) * ph >= static_cast<long long>(kh) * pw) {
            p.bottom = k.top + kh;
            p.right = k.left + static_cast<int>(static_cast<long long>(kh) * pw / ph);
        } else {
            p.right = k.left + kw;
            p.bottom = k.top + static_cast<int>(static_cast<long long>(kw) * ph / pw);
        }
    }
    if (Center) OffsetRect(&p, (kw - (p.right - p.left)) / 2, (kh - (p.bottom - p.top)) / 2);
    else if (!Stretch) OffsetRect(&p, -TopLeft.x, -TopLeft.y);
    return p;
}

namespace {

// Draws the frame as four filled strips one pixel wide. Right and bottom edges are exclusive in a
// RECT, hence the -1 on those two sides.
void DrawFocusFrame(TcxCanvas* canvas, const RECT& k)
{
    canvas->Brush()->SetColor(clBlack);
    const RECT lines[] = {{k.left, k.top, k.left + 1, k.bottom}, {k.right - 1, k.top, k.right, k.bottom},
                          {k.left, k.top, k.right, k.top + 1}, {k.left, k.bottom - 1, k.right, k.bottom}};
    for (const RECT& r : lines) canvas->FillRect(r);
}

}  // namespace

void TcxImageViewInfo::InternalPaint(TcxCanvas* canvas)
{
    RECT k = ClientRect;
    if (IsPictureEmpty(Picture)) {
        TcxCustomEditViewInfo::InternalPaint(canvas);
        if (!Caption.empty()) {
            canvas->Font()->Assign(Font);
            canvas->Font()->SetColor(TextColor);
            // The clear brush keeps the text from painting a box over the background already
            // drawn; the solid style is put back for the focus frame, which is made of filled
            // rectangles.
            canvas->Brush()->SetStyle(bsClear);
            canvas->Canvas()->DrawText(Caption, k, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            canvas->Brush()->SetStyle(bsSolid);
        }
        if (ShowFocusFrame) DrawFocusFrame(canvas, k);
        return;
    }
    PaintPicture(canvas, k);
}

// Paints the surroundings, then the picture, then whatever background the picture leaves open. The
// area k is passed by value because the focus frame shrinks it.
void TcxImageViewInfo::PaintPicture(TcxCanvas* canvas, RECT k)
{
    // Taken before k is shrunk for the focus frame, so the picture does not move or change size
    // when focus comes and goes.
    const RECT p = PictureRect(k);
    {
        TcxRegion* saved = canvas->GetClipRegion();
        quelvo::sys::ScopeGuard restore([&] { canvas->SetClipRegion(saved, roSet); });
        // Border and background are drawn with the client area cut out, so the picture's place is
        // not filled first and then painted over, which would flicker. The clip is restored at the
        // end of this block, before the picture needs that area.
        canvas->ExcludeClipRect(k);
        DrawCustomEdit(canvas, this, false, bpsSolid);
    }
    TGraphic* graphic = Picture->Graphic();
    // A transparent graphic on an opaque view is first composed over the background colour in a
    // work bitmap, since nothing has been painted beneath it. The bitmap object is kept between
    // paints, but its size and contents are set anew each time.
    if (!Transparent && graphic->Transparent()) {
        if (!TempBitmap) TempBitmap.reset(CreateObject<TBitmap>());
        TempBitmap->SetSize(graphic->Width(), graphic->Height());
        TempBitmap->Canvas()->Brush()->SetColor(BackgroundColor());
        TempBitmap->Canvas()->FillRect(RECT{0, 0, graphic->Width(), graphic->Height()});
        TempBitmap->Canvas()->Draw(0, 0, graphic);
        graphic = TempBitmap.get();
    }
    TcxRegion* saved = canvas->GetClipRegion();
    quelvo::sys::ScopeGuard restore([&] { canvas->SetClipRegion(saved, roSet); });
    if (ShowFocusFrame) {
        DrawFocusFrame(canvas, k);
        InflateRect(&k, -1, -1);
    }
    canvas->IntersectClipRect(k);
    canvas->Canvas()->StretchDraw(p, graphic);
    // If the picture does not reach all of k, the remainder is filled with the picture's rectangle
    // clipped out. For a 100x100 picture centred in 200x100 that leaves two strips 50 wide. A
    // transparent view leaves them alone.
    RECT covered{};
    IntersectRect(&covered, &p, &k);
    if (!EqualRect(&covered, &k) && !Transparent) {
        canvas->ExcludeClipRect(p);
        canvas->Brush()->SetColor(BackgroundColor());
        canvas->FillRect(k);
    }
}

TClass TcxImageViewData::StaticClass()
{
    return DefineClass<TcxImageViewData, TcxCustomEditViewData>("TcxImageViewData");
}

// Copies the properties into the view info for painting. Empty bounds end the work after the base
// class, leaving the earlier settings in place. The view info merely borrows the editor's picture;
// without an editor, the picture comes from EditValueToDrawValue.
void TcxImageViewData::Calculate(TcxCanvas* canvas, const RECT& bounds, const POINT& p, TcxMouseButton button,
                                 TShiftState shift, TcxCustomEditViewInfo* viewInfo, bool isMouseEvent)
{
    TcxCustomEditViewData::Calculate(canvas, bounds, p, button, shift, viewInfo, isMouseEvent);
    if (IsRectEmpty(&bounds)) return;
    auto* info = static_cast<TcxImageViewInfo*>(viewInfo);
    auto* properties = static_cast<TcxCustomImageProperties*>(Properties());
    info->Caption = properties->Caption();
    info->Center = properties->Center();
    info->Stretch = properties->Stretch();
    // The focus frame belongs to a focused stand-alone editor; inside a container it is not drawn.
    info->ShowFocusFrame = properties->ShowFocusRect() && Focused && !IsInplace;
    if (info->Center || info->Stretch) info->TopLeft = POINT{};
    if (auto* image = As<TcxCustomImage>(Edit)) info->Picture = image->Picture();
}

// Prepares a picture for drawing a value without a live editor. The view info owns this picture
// and reuses it for later values. There is no item or record to name here, so the class event
// receives null and -1.
void TcxImageViewData::EditValueToDrawValue(TcxCanvas*, const Variant& editValue, TcxCustomEditViewInfo* viewInfo)
{
    auto* info = static_cast<TcxImageViewInfo*>(viewInfo);
    auto* properties = static_cast<TcxCustomImageProperties*>(Properties());
    if (!VarIsStr(editValue)) {
        if (info->Picture) info->Picture->SetGraphic(nullptr);
        return;
    }
    if (!info->OwnPicture) info->OwnPicture.reset(CreateObject<TPicture>());
    info->Picture = info->OwnPicture.get();
    LoadPicture(info->Picture, properties->GetGraphicClass(nullptr, -1, false), editValue);
    SetGraphicTransparency(info->Picture, properties->GraphicTransparency());
}

// There are three cases. A stand-alone editor wants its picture's size, an in-place editor reports
// its own size less the borders, and an in-place cell with no editor decodes the value just to
// measure it. The last is costly for large pictures, as nothing is cached.
SIZE TcxImageViewData::GetEditContentSize(TcxCanvas* canvas, const Variant& editValue,
                                          const TcxEditSizeProperties& sizeProperties)
{
    auto* properties = static_cast<TcxCustomImageProperties*>(Properties());
    auto* image = As<TcxCustomImage>(Edit);
    if (!IsInplace) return image ? SIZE{image->Picture()->Width(), image->Picture()->Height()} : SIZE{};
    if (image) {
        const RECT e = GetBorderExtent();
        return SIZE{image->Width() - e.left - e.right, image->Height() - e.top - e.bottom};
    }
    SIZE size{0, properties->DefaultContentHeight()};
    if (VarIsStr(editValue)) {
        // A wide string is measured by its single-byte form.
        ObjectPtr<TPicture> picture(CreateObject<TPicture>());
        LoadPicture(picture.get(), properties->GetGraphicClass(nullptr, -1, false), Variant(VarToStr(editValue)));
        size = SIZE{picture->Width(), picture->Height()};
        // Stretched to a known width, the height follows in proportion and is rounded: a 200x101
        // picture at width 100 gives 50.5 + 0.5 = 51. The test on size.cx prevents a division by
        // zero when the data could not be decoded.
        if (properties->Stretch() && sizeProperties.Width > 0 && size.cx > 0)
            size = SIZE{sizeProperties.Width,
                        static_cast<int>(static_cast<double>(size.cy) * sizeProperties.Width / size.cx + 0.5)};
    } else if (!properties->Caption().empty()) {
        canvas->Font()->Assign(Style()->GetVisibleFont());
        size = canvas->TextExtent(properties->Caption());
    }
    return size;
}

// ---- the editor -----------------------------------------------------------------------------

TClass TcxCustomImage::StaticClass() { return DefineClass<TcxCustomImage, TcxCustomEdit>("TcxCustomImage"); }

TClass TcxImage::StaticClass()
{
    return DefineClass<TcxImage, TcxCustomImage>("TcxImage", [](ClassBuilder<TcxImage>& b) {
        using C = TcxImage;
        b.Property("Picture", &C::Picture, &C::SetPicture);
        PublishStandAloneEdit(b, false);
        b.EventProperty("OnGetGraphicClass", &C::OnGetGraphicClass);
    });
}

TClass TcxCustomImageProperties::GetContainerClass() { return TcxImage::StaticClass(); }
TClass TcxCustomImageProperties::GetViewDataClass() { return TcxImageViewData::StaticClass(); }
TClass TcxCustomImageProperties::GetViewInfoClass() { return TcxImageViewInfo::StaticClass(); }
TClass TcxCustomImage::GetPropertiesClass() const { return TcxImageProperties::StaticClass(); }

// The change handler is bound once the base class and the bounds are in place. The view info gets
// a plain pointer to the picture, which Destroy has to clear again.
void TcxCustomImage::Construct(TComponent* owner)
{
    TcxCustomEdit::Construct(owner);
    SetAutoSize(false);
    SetBounds(Left(), Top(), 140, 100);
    picture_.reset(CreateObject<TPicture>());
    picture_->OnChange = TNotifyEvent::Bind(this, &TcxCustomImage::PictureChanged);
    ViewInfo()->Picture = picture_.get();
}

// The order matters. The menu has no owner, so it is freed by hand. The view info's pointer and
// the change handler are cut before the base class tears down, so nothing paints from or reacts to
// the picture meanwhile, and the picture itself goes last.
void TcxCustomImage::Destroy()
{
    if (menu_) menu_->Free();
    menu_ = nullptr;
    if (ViewInfo()) ViewInfo()->Picture = nullptr;
    if (picture_) picture_->OnChange = {};
    TcxCustomEdit::Destroy();
    picture_.reset();
}

// Encodes the picture afresh on every call, so it is worth keeping the result instead of asking
// repeatedly.
Variant TcxCustomImage::GetEditValue()
{
    if (IsPictureEmpty(picture_.get())) return Variant::Null();
    std::string value;
    SavePicture(picture_.get(), value);
    return Variant(value);
}

// Loading sets off PictureChanged; settingValue_ tells it that the value came from outside, so it
// neither marks the edit modified nor raises the change event. The guard clears both flags even if
// loading throws.
void TcxCustomImage::InternalSetEditValue(const Variant& value, bool)
{
    settingValue_ = true;
    quelvo::sys::ScopeGuard done([this] {
        SetModified(false);
        settingValue_ = false;
    });
    if (VarIsStr(value)) LoadPicture(picture_.get(), GetGraphicClass(false), value);
    else picture_->SetGraphic(nullptr);
}

// A fixed class comes first. In a container the question goes to the properties' event, while a
// stand-alone editor raises its own event with itself as the sender. As in the properties, the
// preset is TBitmap for pasting and null for loading.
TClass TcxCustomImage::GetGraphicClass(bool pasting)
{
    TClass result = ActiveProperties()->GraphicClass();
    if (result) return result;
    if (IsInplace()) return ActiveProperties()->GetGraphicClass(nullptr, -1, pasting);
    result = pasting ? TBitmap::StaticClass() : nullptr;
    OnGetGraphicClass(this, pasting, result);
    return result;
}

// The handler is detached while the flag is set, because changing the graphic could raise OnChange
// and lead straight back into PictureChanged.
void TcxCustomImage::ApplyTransparency()
{
    const TcxImageTransparency transparency = ActiveProperties()->GraphicTransparency();
    if (transparency == gtDefault || IsPictureEmpty(picture_.get())) return;
    TNotifyEvent saved = picture_->OnChange;
    picture_->OnChange = {};
    quelvo::sys::ScopeGuard restore([&] { picture_->OnChange = saved; });
    picture_->Graphic()->SetTransparent(transparency == gtTransparent);
}

// Runs whenever the picture changes and also when the properties do. Change events stay locked
// until the end. A new picture is shown from its top left corner, so offset and bars go to zero
// before the bars are laid out again. A value set by code stops short of the modified mark and the
// change event, while immediate posting is considered in both cases.
void TcxCustomImage::PictureChanged(TObject*)
{
    // The picture sizes an auto-sized editor anew: its resize handler may
    // free the editor.
    const auto alive = AliveToken();
    LockChangeEvents(true);
    quelvo::sys::ScopeGuard unlock([this, &alive] {
        if (*alive) LockChangeEvents(false);
    });
    ApplyTransparency();
    if (!IsLoading()) {
        ViewInfo()->TopLeft = POINT{};
        for (TcxControlScrollBar* bar : {HScrollBar(), VScrollBar()})
            if (bar) bar->SetPosition(0);
        UpdateScrollBars();
        if (*alive) ShortRefreshContainer(false);
        if (!*alive) return;
        if (HandleAllocated()) ::InvalidateRect(Handle(), nullptr, FALSE);
    }
    if (!settingValue_) {
        // Only changes made through AsUser or another user action mark the edit as modified; code
        // that alters the picture directly still raises the change event.
        if (IsUserChange()) SetModifiedAfterEnter(true);
        DoChange();
        ShortRefreshContainer(false);
    }
    if (ActiveProperties()->ImmediatePost() && CanPostEditValue() && ValidateEdit(true)) InternalPostEditValue(false);
}

void TcxCustomImage::PropertiesChanged(TObject* sender)
{
    if (PropertiesChangeLocked()) return;
    // The picture shown anew raises the change handler, which may free the editor.
    const auto alive = AliveToken();
    PictureChanged(nullptr);
    if (*alive) TcxCustomEdit::PropertiesChanged(sender);
}

// A file dialog takes the keyboard focus away. Counting the editor as focused meanwhile keeps it
// from being treated as left by the user.
bool TcxCustomImage::Focused() { return dialogOpen_ || TcxCustomEdit::Focused(); }

// ---- scrolling ------------------------------------------------------------------------------

namespace {
constexpr int kScrollStep = 8;
}  // namespace

// Bars are set up only for a stand-alone editor of fixed size that shows a picture neither centred
// nor stretched. Each bar's range ends at extent - 1 and its page is the visible size: a picture
// 500 wide in 200 visible pixels can scroll from 0 to 300, the same limit that Scroll applies.
void TcxCustomImage::InitScrollBarsParameters()
{
    if (!picture_ || !HScrollBar() || !VScrollBar() || IsInplace() || AutoSize() || IsPictureEmpty(picture_.get()))
        return;
    TcxCustomImageProperties* properties = ActiveProperties();
    if (properties->Center() || properties->Stretch()) return;
    // The client area as the bars being settled leave it; the view info's
    // may still be laid out for the bars shown before.
    const TcxCustomEditViewInfo* info = ViewInfo();
    const RECT& e = info->BorderExtent;
    int width = info->Bounds.right - info->Bounds.left - e.left - e.right;
    int height = info->Bounds.bottom - info->Bounds.top - e.top - e.bottom;
    if (HScrollBarVisible()) height -= HScrollBar()->Height();
    if (VScrollBarVisible()) width -= VScrollBar()->Width();
    if (width <= 0 || height <= 0) return;
    const POINT& offset = ViewInfo()->TopLeft;
    SetScrollBarInfo(sbHorizontal, 0, picture_->Width() - 1, kScrollStep, width, offset.x, true, true);
    SetScrollBarInfo(sbVertical, 0, picture_->Height() - 1, kScrollStep, height, offset.y, true, true);
}

// The position is both input and output. Line and page codes compute it from the bar, tracking
// codes use the one passed in, and other codes leave everything as it is. With an extent of 500
// and a page of 200, a page down from 250 asks for 450 and is held at 300. A picture smaller than
// the page stays at 0.
void TcxCustomImage::Scroll(TScrollBarKind kind, TScrollCode code, int& position)
{
    TcxControlScrollBar* bar = kind == sbHorizontal ? HScrollBar() : VScrollBar();
    if (!bar) return;
    switch (code) {
    case scLineUp: position = bar->Position() - kScrollStep; break;
    case scLineDown: position = bar->Position() + kScrollStep; break;
    case scPageUp: position = bar->Position() - bar->PageSize(); break;
    case scPageDown: position = bar->Position() + bar->PageSize(); break;
    case scTrack:
    case scPosition: break;
    default: return;
    }
    const int extent = kind == sbHorizontal ? picture_->Width() : picture_->Height();
    position = std::clamp(position, 0, std::max(0, extent - bar->PageSize()));
    bar->SetPosition(position);
    // Read back from the bar, so the caller and the drawing offset agree with the position the bar
    // really took.
    position = bar->Position();
    SynchronizeImage();
}

void TcxCustomImage::InitializeViewData(TcxCustomEditViewData* viewData)
{
    TcxCustomEdit::InitializeViewData(viewData);
    viewData->HScrollBarVisible = HScrollBarVisible();
    viewData->VScrollBarVisible = VScrollBarVisible();
}

void TcxCustomImage::UpdateScrollBars()
{
    TcxCustomEdit::UpdateScrollBars();
    SynchronizeImage();
}

// Carries the bar positions over to the drawing offset, with 0 for a hidden bar so that a stale
// position cannot shift the picture. It does nothing until the window and both bars exist.
void TcxCustomImage::SynchronizeImage()
{
    if (!HandleAllocated() || !HScrollBar() || !VScrollBar()) return;
    ViewInfo()->TopLeft = POINT{HScrollBarVisible() ? HScrollBar()->Position() : 0,
                                VScrollBarVisible() ? VScrollBar()->Position() : 0};
    // An auto-sized editor takes the picture's size: its resize handler may free it.
    const auto alive = AliveToken();
    ShortRefreshContainer(false);
    if (!*alive) return;
    // The client area the bars lie beside is known only now.
    SetInternalControlsBounds();
    ::InvalidateRect(Handle(), nullptr, FALSE);
}

// DoEditing asks for permission to change; if it is refused the picture stays. Emptying the
// picture raises its change event, which does the rest.
void TcxCustomImage::Clear()
{
    if (DoEditing()) picture_->SetGraphic(nullptr);
}

void TcxCustomImage::CopyToClipboard()
{
    if (picture_->Graphic()) Clipboard()->Assign(picture_.get());
}

// The copy has to come first, as Clear empties the picture. If editing is refused, the picture has
// still been copied.
void TcxCustomImage::CutToClipboard()
{
    CopyToClipboard();
    Clear();
}

// Judges by the fixed class alone, without raising the class event. Bitmap and JPEG accept the
// same clipboard format, since a JPEG is made from the bitmap on pasting. Icons cannot be pasted,
// and a null or other class accepts whatever counts as a picture.
bool TcxCustomImage::CanPasteFromClipboard()
{
    TClass c = ActiveProperties()->GraphicClass();
    if (c == TBitmap::StaticClass() || c == TJPEGImage::StaticClass()) return Clipboard()->HasFormat(2);
    if (c == TIcon::StaticClass()) return false;
    if (c == TMetafile::StaticClass()) return Clipboard()->HasFormat(3);
    return Clipboard()->HasFormat(CF_PICTURE());
}

// The clipboard is tested before DoEditing, so a useless paste does not start an edit. Without
// format 2 the picture takes the clipboard's content as it is; with it, the content arrives as a
// bitmap and is either compressed to JPEG, if that is the class wanted, or stored as it stands.
void TcxCustomImage::PasteFromClipboard()
{
    if (!CanPasteFromClipboard() || !DoEditing()) return;
    if (!Clipboard()->HasFormat(2)) {
        picture_->Assign(Clipboard());
        return;
    }
    if (GetGraphicClass(true) == TJPEGImage::StaticClass()) {
        auto bitmap = MakeObject<TBitmap>();
        bitmap->Assign(Clipboard());
        auto jpeg = MakeObject<TJPEGImage>();
        jpeg->Assign(bitmap.get());
        jpeg->Compress();
        picture_->SetGraphic(jpeg.get());
        return;
    }
    picture_->Bitmap()->Assign(Clipboard());
}

// A read-only editor does not open the dialog at all. DoEditing waits until a file has been
// chosen, so cancelling leaves the edit state untouched. The filter is the custom one if set, then
// that of the fixed class, and otherwise covers graphics in general.
void TcxCustomImage::LoadFromFile()
{
    if (!CanModify()) return;
    auto dialog = MakeObject<TOpenPictureDialog>(static_cast<TComponent*>(nullptr));
    TClass c = ActiveProperties()->GraphicClass();
    const std::string& custom = ActiveProperties()->CustomFilter();
    dialog->SetFilter(!custom.empty() ? custom : GraphicFilter(c ? c : TGraphic::StaticClass()));
    bool chosen = false;
    {
        dialogOpen_ = true;
        quelvo::sys::ScopeGuard closed([this] { dialogOpen_ = false; });
        chosen = dialog->Execute();
    }
    if (chosen && DoEditing()) picture_->LoadFromFile(dialog->FileName());
}

// Saving does not alter the picture, so it works in a read-only editor too. Filter and extension
// follow the class of the graphic actually held, which may differ from the one in the properties.
void TcxCustomImage::SaveToFile()
{
    if (!picture_->Graphic()) return;
    auto dialog = MakeObject<TSavePictureDialog>(static_cast<TComponent*>(Application));
    TClass c = picture_->Graphic()->ClassType();
    const std::string& custom = ActiveProperties()->CustomFilter();
    dialog->SetFilter(!custom.empty() ? custom : GraphicFilter(c));
    dialog->SetDefaultExt(GraphicExtension(c));
    bool chosen = false;
    {
        dialogOpen_ = true;
        quelvo::sys::ScopeGuard closed([this] { dialogOpen_ = false; });
        chosen = dialog->Execute();
    }
    if (chosen) picture_->SaveToFile(dialog->FileName());
}

// The editor's own properties come first. With a repository item the active properties are raised
// as well, so handlers in both places get the click; DoOnAssignPicture follows the same pattern.
void TcxCustomImage::CustomClick()
{
    Properties()->OnCustomClick(this);
    if (RepositoryItem()) ActiveProperties()->OnCustomClick(this);
}

void TcxCustomImage::DoOnAssignPicture()
{
    Properties()->OnAssignPicture(this, picture_.get());
    if (RepositoryItem()) ActiveProperties()->OnAssignPicture(this, picture_.get());
}

// Runs a command as a user action, which is what makes PictureChanged mark the edit as modified.
// The previous flag is restored rather than cleared, so nested calls keep the outer state.
void TcxCustomImage::AsUser(void (TcxCustomImage::*command)())
{
    const bool saved = IsUserChange();
    SetUserChange(true);
    // The command's handlers may free the editor.
    quelvo::sys::ScopeGuard restore([this, saved, alive = AliveToken()] {
        if (*alive) SetUserChange(saved);
    });
    (this->*command)();
}

// The base class goes first and may alter the key, since it is passed by reference. Shift is
// tested before Ctrl, so Insert with both held pastes.
void TcxCustomImage::KeyDown(WORD& key, TShiftState shift)
{
    TcxCustomEdit::KeyDown(key, shift);
    if (key == VK_INSERT && shift.Contains(ssShift)) AsUser(&TcxCustomImage::PasteFromClipboard);
    else if (key == VK_INSERT && shift.Contains(ssCtrl)) AsUser(&TcxCustomImage::CopyToClipboard);
    else if (key == VK_DELETE && shift.Contains(ssShift)) AsUser(&TcxCustomImage::CutToClipboard);
}

// Ctrl with a letter arrives as that letter's place in the alphabet: V is 22, C is 3 and X is 24.
void TcxCustomImage::KeyPress(char& key)
{
    TcxCustomEdit::KeyPress(key);
    switch (key) {
    case 22: AsUser(&TcxCustomImage::PasteFromClipboard); break;
    case 3: AsUser(&TcxCustomImage::CopyToClipboard); break;
    case 24: AsUser(&TcxCustomImage::CutToClipboard); break;
    default: break;
    }
}

// ---- the popup menu -------------------------------------------------------------------------

void TcxCustomImage::DoContextPopup(POINT mousePos, bool& handled)
{
    // An assigned popup menu, or a layout with no items, leaves the request to the base class;
    // otherwise the built-in menu handles it.
    if (PopupMenu() || ActiveProperties()->PopupMenuLayout()->MenuItems().Empty()) {
        TcxCustomEdit::DoContextPopup(mousePos, handled);
        return;
    }
    handled = true;
    // A request made from the keyboard has no mouse position and arrives as -1, -1, so the menu
    // opens near the top left corner.
    if (mousePos.x == -1 && mousePos.y == -1) mousePos = POINT{10, 10};
    PreparePopup();
    const POINT p = ClientToScreen(mousePos);
    menu_->Popup(p.x, p.y);
}

// Built once and then reused; PreparePopup brings it up to date before each showing. Tags 0 to 6
// serve as enum value, image index and command index, while -1 marks a separator. The separators
// sit at positions 4 and 7 and the custom item at 8, and PreparePopup relies on those positions.
void TcxCustomImage::CreatePopupItems()
{
    menu_ = CreateObject<TPopupMenu>(static_cast<TComponent*>(nullptr));
    menu_->SetImages(cxImageMenuImages());
    const int tags[] = {0, 1, 2, 3, -1, 4, 5, -1, 6};
    for (int tag : tags) {
        auto* item = CreateObject<TMenuItem>(static_cast<TComponent*>(menu_));
        if (tag < 0) item->SetCaption("-");
        item->SetTag(tag);
        if (tag >= 0 && tag < 6) item->SetImageIndex(tag);
        item->OnClick = TNotifyEvent::Bind(this, &TcxCustomImage::MenuItemClick);
        menu_->Items()->Add(item);
    }
}

// Sets captions, visibility and enabling from the current state, so a menu made earlier cannot
// show old settings. Visibility comes from the layout, enabling from the editor.
void TcxCustomImage::PreparePopup()
{
    if (!menu_) CreatePopupItems();
    TcxPopupMenuLayout* layout = ActiveProperties()->PopupMenuLayout();
    const TcxPopupMenuItems shown = layout->MenuItems();
    const TcxResourceString* captions[] = {&cxSMenuItemCaptionCut,    &cxSMenuItemCaptionCopy,
                                           &cxSMenuItemCaptionPaste,  &cxSMenuItemCaptionDelete,
                                           &cxSMenuItemCaptionLoad,   &cxSMenuItemCaptionSave};
    const bool editable = CanModify();
    const bool empty = IsPictureEmpty(picture_.get());
    const bool icon = ActiveProperties()->GraphicClass() == TIcon::StaticClass();
    // Indexed by tag. Changing commands need an editable editor, and copying and saving need a
    // picture. With a fixed icon class cut and copy are off, in line with the refusal to paste
    // icons. The custom item is always enabled.
    const bool enabled[] = {editable && !empty && !icon, !empty && !icon, editable && CanPasteFromClipboard(),
                            editable && !empty, editable, !empty, true};
    TMenuItem* items = menu_->Items();
    for (int i = 0; i < items->Count(); ++i) {
        TMenuItem* item = items->Items(i);
        const int tag = static_cast<int>(item->Tag());
        if (tag < 0) continue;
        const auto kind = static_cast<TcxPopupMenuItem>(tag);
        if (tag < 6) item->SetCaption(cxGetResourceString(*captions[tag]));
        item->SetVisible(shown.Contains(kind));
        item->SetEnabled(enabled[tag]);
    }
    // A separator appears only if something follows it: the first needs Load or Save to be shown,
    // the second the custom item.
    items->Items(4)->SetVisible(shown.Contains(pmiLoad) || shown.Contains(pmiSave));
    items->Items(7)->SetVisible(shown.Contains(pmiCustom));
    TMenuItem* custom = items->Items(8);
    custom->SetCaption(layout->CustomMenuItemCaption());
    custom->Bitmap()->Assign(layout->CustomMenuItemGlyph());
    custom->Bitmap()->SetTransparent(true);
}

// The table is in tag order and must change together with the tags in CreatePopupItems. Separators
// share this handler, and the range test drops their tag of -1. Running through AsUser makes the
// outcome count as the user's change.
void TcxCustomImage::MenuItemClick(TObject* sender)
{
    auto* item = As<TMenuItem>(sender);
    if (!item) return;
    static constexpr void (TcxCustomImage::*commands[])() = {
        &TcxCustomImage::CutToClipboard, &TcxCustomImage::CopyToClipboard, &TcxCustomImage::PasteFromClipboard,
        &TcxCustomImage::Clear,          &TcxCustomImage::LoadFromFile,    &TcxCustomImage::SaveToFile,
        &TcxCustomImage::CustomClick};
    const auto tag = item->Tag();
    if (tag >= 0 && tag < 7) AsUser(commands[tag]);
}

// ---- unit start-up --------------------------------------------------------------------------

namespace quelvo_resources {
void Register_catalogue();
}

namespace {
constinit TcxEditUnitStarts gImageStarts;
}  // namespace

// Builds the shared list on the first call. The resources have to be registered before the bitmaps
// are loaded by name, and the order of the names fixes the image indexes 0 to 5 that the menu
// items use.
TCustomImageList* cxImageMenuImages()
{
    // Freed when the program ends.
    static const ObjectPtr<TImageList> images = [] {
        quelvo_resources::Register_catalogue();
        ObjectPtr<TImageList> list = MakeObject<TImageList>(static_cast<TComponent*>(nullptr));
        const char* names[] = {"CXMENUIMAGE_CUT",    "CXMENUIMAGE_COPY", "CXMENUIMAGE_PASTE",
                               "CXMENUIMAGE_DELETE", "CXMENUIMAGE_LOAD", "CXMENUIMAGE_SAVE"};
        for (const char* name : names) {
            const ObjectPtr<TBitmap> bitmap = MakeObject<TBitmap>();
            bitmap->LoadFromResourceName(name);
            // The size has to be set before the first image is added, so it is taken from the
            // first bitmap; the others are expected to match it.
            if (list->Count() == 0) list->SetSize(bitmap->Width(), bitmap->Height());
            list->AddMasked(bitmap.get(), clDefault);
        }
        return list;
    }();
    return images.get();
}

// Registers the image properties under their display name, but only on a call for which Start
// returns true. The menu images are built here in advance instead of when a menu first opens.
void cxImageInitialize()
{
    if (!gImageStarts.Start()) return;
    cxImageMenuImages();
    GetRegisteredEditProperties()->Register(TcxImageProperties::StaticClass(),
                                            cxGetResourceString(scxSEditRepositoryImageItem));
}

void cxImageFinalize()
{
    gImageStarts.End();
}
