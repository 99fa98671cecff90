/*
 * Lets the user choose one of a list of items, where an item ties a value to a description and an
 * image index, and paints the chosen item as image plus text. The properties own the items and
 * refer to two image lists; an item's change goes through the collection's Update to the
 * properties' Changed. For painting, the view data looks the edit value up among the items, writes
 * text and image index into the view info and lays out the image beside the text. In the drop-down
 * the current key is an item's index, which the editor turns into that item's value. The edit
 * value rules: key and text are derived from it again whenever the display is synchronised.
 */
#include "components/editor-catalogue/cxImageComboBox.h"

#include <algorithm>

#include "components/data/cxVariants.h"
#include "components/editors/cxEditConsts.h"
#include "components/editors/cxEditUtils.h"
#include "components/foundation/cxGraphics.h"
#include "platform/hostlib/core/format.h"
#include "platform/hostlib/visual/bidi_mode.h"
#include "platform/hostlib/visual/clipboard.h"
#include "platform/system/scope_guard.h"
#include "platform/windows/winuser.h"

using namespace hostlib;

// The pointer parameter is never read; its type alone selects this overload.
const TEnumInfo& EnumTypeInfo(TcxImageAlign*)
{
    static const TEnumInfo info{"TcxImageAlign", {"iaLeft", "iaRight"}};
    return info;
}

// ---- items ----------------------------------------------------------------------------------

TClass TcxImageComboBoxItem::StaticClass()
{
    return DefineClass<TcxImageComboBoxItem, TCollectionItem>(
        "TcxImageComboBoxItem", [](ClassBuilder<TcxImageComboBoxItem>& b) {
            using I = TcxImageComboBoxItem;
            b.Property("Description", &I::Description, &I::SetDescription);
            b.Property("ImageIndex", &I::ImageIndex, &I::SetImageIndex).Default(-1);
            b.Property("Tag", &I::Tag, &I::SetTag).Default(0);
            b.Property("Value", &I::Value, &I::SetValue).Stored(&I::IsValueStored);
        });
}

// Gives a new item the image at its own position if the list reaches that far. The base call comes
// first so that Count takes in the new item: as the third item with five images it gets index 2,
// while with two images the test 2 >= 3 fails and the index keeps its initial value.
void TcxImageComboBoxItem::Construct(TCollection* collection)
{
    TCollectionItem::Construct(collection);
    auto* items = As<TcxImageComboBoxItems>(collection);
    TcxCustomImageComboBoxProperties* properties = items ? items->Properties() : nullptr;
    const int count = collection ? collection->Count() : 0;
    if (properties && properties->Images() && properties->Images()->Count() >= count) imageIndex_ = count - 1;
}

void TcxImageComboBoxItem::Assign(TPersistent* source)
{
    auto* other = As<TcxImageComboBoxItem>(source);
    // A source of another class goes to the base, which decides what to do with it; an equal
    // source ends below without a notice.
    if (!other) {
        TCollectionItem::Assign(source);
        return;
    }
    // One notice for the three: the editor's change handler it raises may
    // free the editor, and this item with it.
    if (description_ == other->description_ && imageIndex_ == other->imageIndex_ &&
        InternalVarEqualsExact(value_, other->value_))
        return;
    // Written straight to the fields, because each setter would call Changed by itself and so
    // break the single notice.
    description_ = other->description_;
    imageIndex_ = other->imageIndex_;
    value_ = other->value_;
    // Has to stay the last statement: once it returns, this item may no longer exist, so no member
    // may be touched after it.
    Changed(false);
}

// The setters share one pattern: an equal value returns early, so no notice is sent, and Changed
// comes last because the handlers it reaches may free the item.
void TcxImageComboBoxItem::SetDescription(const std::string& value)
{
    if (value == description_) return;
    description_ = value;
    Changed(false);
}

void TcxImageComboBoxItem::SetImageIndex(int value)
{
    if (value == imageIndex_) return;
    imageIndex_ = value;
    Changed(false);
}

void TcxImageComboBoxItem::SetValue(const Variant& value)
{
    if (InternalVarEqualsExact(value, value_)) return;
    value_ = value;
    Changed(false);
}

TClass TcxImageComboBoxItems::StaticClass()
{
    return DefineClass<TcxImageComboBoxItems, TOwnedCollection>("TcxImageComboBoxItems");
}

// Null when the collection's owner is of another class, so callers test the result.
TcxCustomImageComboBoxProperties* TcxImageComboBoxItems::Properties() const
{
    return As<TcxCustomImageComboBoxProperties>(GetOwner());
}

// The item passed in is ignored: a change to one item or to the whole collection gives the same
// notice, since the current value may be shown by whichever item changed.
void TcxImageComboBoxItems::Update(TCollectionItem*)
{
    if (TcxCustomImageComboBoxProperties* properties = Properties()) properties->Changed();
}

// ---- properties -----------------------------------------------------------------------------

TClass TcxCustomImageComboBoxProperties::StaticClass()
{
    return DefineClass<TcxCustomImageComboBoxProperties, TcxCustomComboBoxProperties>(
        "TcxCustomImageComboBoxProperties");
}

// The published face of the custom class above, which registers no properties of its own. The
// defaults given here are the values left out when the properties are streamed.
TClass TcxImageComboBoxProperties::StaticClass()
{
    return DefineClass<TcxImageComboBoxProperties, TcxCustomImageComboBoxProperties>(
        "TcxImageComboBoxProperties", [](ClassBuilder<TcxImageComboBoxProperties>& b) {
            using P = TcxImageComboBoxProperties;
            b.Property("ButtonGlyph", &P::ButtonGlyph, &P::SetButtonGlyph).Stored(&P::IsButtonGlyphStored);
            b.Property("DefaultDescription", &P::DefaultDescription, &P::SetDefaultDescription);
            b.Property("DefaultImageIndex", &P::DefaultImageIndex, &P::SetDefaultImageIndex).Default(-1);
            b.Property("DropDownRows", &P::DropDownRows, &P::SetDropDownRows).Default(8);
            b.Property("ImageAlign", &P::ImageAlign, &P::SetImageAlign).Default(iaLeft);
            b.Property("Images", &P::Images, &P::SetImages);
            b.Property("ImeMode", &P::ImeMode, &P::SetImeMode).Default(imDontCare);
            b.Property("ImeName", &P::ImeName, &P::SetImeName);
            b.Property("ImmediateDropDown", &P::ImmediateDropDown, &P::SetImmediateDropDown).Default(true);
            b.Property("ImmediateUpdateText", &P::ImmediateUpdateText, &P::SetImmediateUpdateText).Default(false);
            b.Property("Items", &P::Items, &P::SetItems);
            b.Property("LargeImages", &P::LargeImages, &P::SetLargeImages);
            b.Property("MultiLineText", &P::MultiLineText, &P::SetMultiLineText).Default(false);
            b.Property("PostPopupValueOnTab", &P::PostPopupValueOnTab, &P::SetPostPopupValueOnTab).Default(false);
            b.Property("Revertable", &P::Revertable, &P::SetRevertable).Default(false);
            b.Property("ShowDescriptions", &P::ShowDescriptions, &P::SetShowDescriptions).Default(true);
            b.Property("ValidateOnEnter", &P::ValidateOnEnter, &P::SetValidateOnEnter).Default(true);
            b.EventProperty("OnCloseQuery", &P::OnCloseQuery);
            b.EventProperty("OnCloseUp", &P::OnCloseUp);
            b.EventProperty("OnInitPopup", &P::OnInitPopup);
            b.EventProperty("OnPopup", &P::OnPopup);
        });
}

// The items get this object as owner, which is how their Properties() finds its way back and how
// their changes arrive here. Both change links lead to ImagesChange; they stay idle until Relink
// registers them with an image list.
void TcxCustomImageComboBoxProperties::Construct(TPersistent* owner)
{
    TcxCustomComboBoxProperties::Construct(owner);
    items_.reset(CreateObject<TcxImageComboBoxItems>(static_cast<TPersistent*>(this)));
    SetDropDownListStyle(lsFixedList);
    SetFixedListSelection(true);
    imagesLink_.reset(CreateObject<TChangeLink>());
    imagesLink_->OnChange = TNotifyEvent::Bind(this, &TcxCustomImageComboBoxProperties::ImagesChange);
    largeImagesLink_.reset(CreateObject<TChangeLink>());
    largeImagesLink_->OnChange = TNotifyEvent::Bind(this, &TcxCustomImageComboBoxProperties::ImagesChange);
}

// The image lists are borrowed, so they are not freed here: this object takes itself off their
// free notices and drops its links while both pointers are still valid. The items it does own go
// before the base is torn down.
void TcxCustomImageComboBoxProperties::Destroy()
{
    if (images_) FreeNotificator()->RemoveSender(images_);
    if (largeImages_) FreeNotificator()->RemoveSender(largeImages_);
    imagesLink_.reset();
    largeImagesLink_.reset();
    items_.reset();
    TcxCustomComboBoxProperties::Destroy();
}

// Copies the items but shares the image lists: afterwards both properties point to the same lists,
// each with change links of its own.
void TcxCustomImageComboBoxProperties::Assign(TPersistent* source)
{
    auto* other = As<TcxCustomImageComboBoxProperties>(source);
    if (!other) {
        TcxCustomComboBoxProperties::Assign(source);
        return;
    }
    BeginUpdate();
    // The guard closes the update on an exception too. It runs after the last setter, so the
    // setters' changes are held together and no member is used once the notice has gone out.
    quelvo::sys::ScopeGuard endUpdate([this] { EndUpdate(); });
    TcxCustomComboBoxProperties::Assign(source);
    SetDefaultDescription(other->defaultDescription_);
    SetDefaultImageIndex(other->defaultImageIndex_);
    SetImageAlign(other->imageAlign_);
    SetImages(other->images_);
    items_->Assign(other->items_.get());
    SetLargeImages(other->largeImages_);
    SetMultiLineText(other->multiLineText_);
    SetShowDescriptions(other->showDescriptions_);
}

// The pointers are cleared directly instead of through SetImages, as Relink would call
// UnRegisterChanges on a list that is being destroyed. The two tests are separate because one list
// may serve as both small and large images.
void TcxCustomImageComboBoxProperties::FreeNotification(TComponent* sender)
{
    TcxCustomComboBoxProperties::FreeNotification(sender);
    if (sender == images_) images_ = nullptr;
    if (sender == largeImages_) largeImages_ = nullptr;
}

// Moves one image list reference, with its change link and free notice, from the old list to the
// new one. The field comes by reference so that both lists share this code. Null just detaches,
// and the list already held returns early, so it is not registered twice.
void TcxCustomImageComboBoxProperties::Relink(TCustomImageList*& field, TCustomImageList* value, TChangeLink* link)
{
    if (value == field) return;
    if (field) {
        field->UnRegisterChanges(link);
        FreeNotificator()->RemoveSender(field);
    }
    field = value;
    if (field) {
        field->RegisterChanges(link);
        FreeNotificator()->AddSender(field);
    }
    Changed();
}

void TcxCustomImageComboBoxProperties::SetImages(TCustomImageList* value) { Relink(images_, value, imagesLink_.get()); }

void TcxCustomImageComboBoxProperties::SetLargeImages(TCustomImageList* value)
{
    Relink(largeImages_, value, largeImagesLink_.get());
}

// Copies the given items into the collection owned here; the caller keeps its own.
void TcxCustomImageComboBoxProperties::SetItems(TcxImageComboBoxItems* value)
{
    // One notice for the items and the properties: the editor's change
    // handler it raises may free the editor, and these properties with it.
    BeginUpdate();
    quelvo::sys::ScopeGuard endUpdate([this] { EndUpdate(); });
    items_->Assign(value);
}

// This setter and the four after it ignore an equal value. Assign calls them all, so copying from
// properties that already agree changes nothing through them.
void TcxCustomImageComboBoxProperties::SetDefaultDescription(const std::string& value)
{
    if (value == defaultDescription_) return;
    defaultDescription_ = value;
    Changed();
}

void TcxCustomImageComboBoxProperties::SetDefaultImageIndex(int value)
{
    if (value == defaultImageIndex_) return;
    defaultImageIndex_ = value;
    Changed();
}

void TcxCustomImageComboBoxProperties::SetImageAlign(TcxImageAlign value)
{
    if (value == imageAlign_) return;
    imageAlign_ = value;
    Changed();
}

void TcxCustomImageComboBoxProperties::SetMultiLineText(bool value)
{
    if (value == multiLineText_) return;
    multiLineText_ = value;
    Changed();
}

void TcxCustomImageComboBoxProperties::SetShowDescriptions(bool value)
{
    if (value == showDescriptions_) return;
    showDescriptions_ = value;
    Changed();
}

// A linear search in which the first match wins, so of two items with equal values the later one
// is never found by value. Returns null for a value no item has, which callers turn into the
// defaults.
TcxImageComboBoxItem* TcxCustomImageComboBoxProperties::FindItemByValue(const Variant& value) const
{
    for (int i = 0; i < items_->Count(); ++i)
        if (VarEqualsExact(items_->Items(i)->Value(), value)) return items_->Items(i);
    return nullptr;
}

// Compares without regard to case and takes the first match: with items "Open" and "OPEN", either
// text finds the one listed first. With descriptions hidden it finds nothing, since no text is on
// show to be matched. The default description is not searched, as it belongs to no item.
TcxImageComboBoxItem* TcxCustomImageComboBoxProperties::FindItemByText(const std::string& text) const
{
    if (!showDescriptions_) return nullptr;
    for (int i = 0; i < items_->Count(); ++i)
        if (AnsiCompareText(items_->Items(i)->Description(), text) == 0) return items_->Items(i);
    return nullptr;
}

bool TcxCustomImageComboBoxProperties::FindLookupText(const std::string& text) { return FindItemByText(text); }

// The one place where an item, or the lack of one, becomes what is painted. With defaults "None"
// and 4, a null item gives "None" and 4; with descriptions hidden it gives an empty text and still
// 4.
void TcxCustomImageComboBoxProperties::InternalGetImageComboBoxDisplayValue(TcxImageComboBoxItem* item,
                                                                            std::string& text, int& imageIndex) const
{
    text = showDescriptions_ ? (item ? item->Description() : defaultDescription_) : std::string();
    imageIndex = item ? item->ImageIndex() : defaultImageIndex_;
}

void TcxCustomImageComboBoxProperties::GetImageComboBoxDisplayValue(const Variant& editValue, std::string& text,
                                                                    int& imageIndex) const
{
    InternalGetImageComboBoxDisplayValue(FindItemByValue(editValue), text, imageIndex);
}

// Unlike the pair made for painting, this ignores showDescriptions_, so GetDisplayText yields the
// description even of a box that shows images alone.
void TcxCustomImageComboBoxProperties::PrepareDisplayValue(const Variant& editValue, Variant& displayValue, bool)
{
    TcxImageComboBoxItem* item = FindItemByValue(editValue);
    displayValue = Variant(item ? item->Description() : defaultDescription_);
}

std::string TcxCustomImageComboBoxProperties::GetDisplayText(const Variant& editValue, bool)
{
    Variant display;
    PrepareDisplayValue(editValue, display, false);
    return VarToStr(display);
}

// Equal means looking the same, not being the same value: two different values without items both
// show the defaults and so compare equal. The image index counts only when there is an image list
// to make the difference visible. With descriptions hidden both texts are empty and the image
// alone decides.
bool TcxCustomImageComboBoxProperties::CompareDisplayValues(const Variant& value1, const Variant& value2)
{
    std::string text1, text2;
    int image1 = -1, image2 = -1;
    GetImageComboBoxDisplayValue(value1, text1, image1);
    GetImageComboBoxDisplayValue(value2, text2, image2);
    return text1 == text2 && (!images_ || image1 == image2);
}

// Incremental search depends on visible descriptions because FindItemByText finds nothing without
// them; hot tracking depends on there being a button.
TcxEditSupportedOperations TcxCustomImageComboBoxProperties::GetSupportedOperations()
{
    TcxEditSupportedOperations result{esoFiltering, esoHorzAlignment, esoSorting, esoSortingByDisplayText};
    if (Buttons()->Count() > 0) result.Include(esoHotTrack);
    if (showDescriptions_) result.Include(esoIncSearch);
    return result;
}

// A value that no item has is accepted as well; it is kept and shown with the default description
// and image.
bool TcxCustomImageComboBoxProperties::IsEditValueValid(Variant&, bool) { return true; }
TcxDataEditValueSource TcxCustomImageComboBoxProperties::GetEditValueSource(bool) { return evsValue; }

// ---- view data and view info ----------------------------------------------------------------

TClass TcxImageComboBoxViewInfo::StaticClass()
{
    return DefineClass<TcxImageComboBoxViewInfo, TcxCustomTextEditViewInfo>("TcxImageComboBoxViewInfo");
}

// The image rectangle is this class's own, so the base does not move it; without this line the
// image would stay behind when the view info is shifted.
void TcxImageComboBoxViewInfo::Offset(int dx, int dy)
{
    TcxCustomTextEditViewInfo::Offset(dx, dy);
    OffsetRect(&ImageRect, dx, dy);
}

// Paints the image first and leaves the rest to the base. An image index outside the list, such as
// the default -1, draws no image.
void TcxImageComboBoxViewInfo::InternalPaint(TcxCanvas* canvas)
{
    if (!canvas->RectVisible(Bounds)) return;
    if (Images && ImageIndex >= 0 && ImageIndex < Images->Count()) {
        RECT r{};
        // Cuts the image to the border rectangle, as a tall image may reach beyond the box; see
        // LayoutImage.
        IntersectRect(&r, &ImageRect, &BorderRect);
        {
            TcxRegion* saved = canvas->GetClipRegion();
            quelvo::sys::ScopeGuard restore([&] { canvas->SetClipRegion(saved, roSet); });
            canvas->IntersectClipRect(r);
            if (Transparent) canvas->DrawImage(Images, ImageRect.left, ImageRect.top, ImageIndex, Enabled);
            else DrawGlyph(canvas, Images, ImageIndex, ImageRect, BackgroundColor(), Enabled);
        }
        // Keeps the base's painting off the image just drawn. It stands outside the block because
        // the guard there resets the clip region, which would undo the exclusion.
        if (!Transparent) canvas->ExcludeClipRect(r);
    }
    TcxCustomTextEditViewInfo::InternalPaint(canvas);
}

TClass TcxImageComboBoxViewData::StaticClass()
{
    return DefineClass<TcxImageComboBoxViewData, TcxCustomDropDownEditViewData>("TcxImageComboBoxViewData");
}

// Places the image and takes its room from textRect. The caller must have checked that
// info->Images is set. For a text rectangle of 0..100 and images 16 wide, left alignment gives
// image 2..18 and text from 20, right alignment gives image 82..98 and text up to 80. Without
// descriptions the image is centred at 42..58 and textRect stays whole.
void TcxImageComboBoxViewData::LayoutImage(TcxImageComboBoxViewInfo* info, RECT& textRect)
{
    TCustomImageList* images = info->Images;
    RECT& image = info->ImageRect;
    image = textRect;
    if (!info->ShowDescriptions) {
        image.left += (textRect.right - textRect.left - images->Width()) / 2;
        image.right = image.left + images->Width();
    } else if (info->ImageAlign == iaLeft) {
        image.left += 2;
        image.right = image.left + images->Width();
        textRect.left = image.right + 2;
    } else {
        image.right -= 2;
        image.left = image.right - images->Width();
        textRect.right = image.left - 2;
    }
    // Centred in height, also when the image is the taller one: in a height of 20, 16 pixels start
    // at 2, while 24 start at -2 and stick out by two on both sides.
    image.top += (textRect.bottom - textRect.top - images->Height()) / 2;
    image.bottom = image.top + images->Height();
}

void TcxImageComboBoxViewData::Calculate(TcxCanvas* canvas, const RECT& bounds, const POINT& p,
                                         TcxMouseButton button, TShiftState shift, TcxCustomEditViewInfo* viewInfo,
                                         bool isMouseEvent)
{
    // The base goes first because it sets the ClientRect that the layout below starts from.
    TcxCustomDropDownEditViewData::Calculate(canvas, bounds, p, button, shift, viewInfo, isMouseEvent);
    auto* info = static_cast<TcxImageComboBoxViewInfo*>(viewInfo);
    TcxCustomImageComboBoxProperties* properties = ImageProperties();
    info->ImageAlign = properties->ImageAlign();
    info->Images = properties->Images();
    info->ShowDescriptions = properties->ShowDescriptions();
    RECT textRect = info->ClientRect;
    // Reset on each pass, so that a rectangle from an earlier calculation does not outlive the
    // image list.
    info->ImageRect = RECT{};
    if (info->Images) LayoutImage(info, textRect);
    // A stand-alone box gives up the image's strip from its client area. An in-place one keeps the
    // full client area and narrows just the text rectangle.
    if (!IsInplace) info->ClientRect = textRect;
    info->TextRect = textRect;
    // Following the left-aligned example in LayoutImage, a text rectangle of 20..100 becomes
    // 22..98, with one pixel less at top and bottom.
    InflateRect(&info->TextRect, -2, -1);
    // EditValueToDrawValue passes the text on to DoOnGetDisplayText after looking it up, so it is
    // emptied once more here to keep an image-only box free of text.
    if (!info->ShowDescriptions) info->Text.clear();
    if (!IsInplace) info->DrawSelectionBar = false;
}

void TcxImageComboBoxViewData::InternalGetEditConstantPartSize(TcxCanvas* canvas, bool isInplace,
                                                               const TcxEditSizeProperties& sizeProperties,
                                                               SIZE& minContentSize,
                                                               TcxCustomEditViewInfo* viewInfo, SIZE& size)
{
    TcxCustomDropDownEditViewData::InternalGetEditConstantPartSize(canvas, isInplace, sizeProperties, minContentSize,
                                                                   viewInfo, size);
    // Only ever raises the height, so that a row holds an image taller than the text.
    if (TCustomImageList* images = ImageProperties()->Images()) size.cy = std::max<int>(size.cy, images->Height());
}

SIZE TcxImageComboBoxViewData::InternalGetEditContentSize(TcxCanvas* canvas, const Variant& editValue,
                                                          const TcxEditSizeProperties& sizeProperties)
{
    SIZE size = TcxCustomDropDownEditViewData::InternalGetEditContentSize(canvas, editValue, sizeProperties);
    TCustomImageList* images = ImageProperties()->Images();
    // LayoutImage takes 2 pixels before and 2 after the image, so images 16 wide add 16 + 4, and 1
    // more that is added without images too: 21 in all.
    size.cx += images ? images->Width() + 5 : 1;
    return size;
}

// Goes through the painting pair, so the result is empty with descriptions hidden; the image index
// is dropped.
std::string TcxImageComboBoxViewData::InternalEditValueToDisplayText(const Variant& editValue)
{
    std::string text;
    int imageIndex = -1;
    ImageProperties()->GetImageComboBoxDisplayValue(editValue, text, imageIndex);
    return text;
}

// Works from the edit value alone and needs no editor, so it also serves a cell that is merely
// painted. DisplayValueToDrawValue below is its counterpart for a live editor.
void TcxImageComboBoxViewData::EditValueToDrawValue(TcxCanvas*, const Variant& editValue,
                                                    TcxCustomEditViewInfo* viewInfo)
{
    auto* info = static_cast<TcxImageComboBoxViewInfo*>(viewInfo);
    PrepareSelection(viewInfo);
    ImageProperties()->GetImageComboBoxDisplayValue(editValue, info->Text, info->ImageIndex);
    DoOnGetDisplayText(info->Text);
}

// The display value passed in is ignored, since a text cannot tell two items with the same
// description apart. Without an editor of this kind the view info is left as it is.
void TcxImageComboBoxViewData::DisplayValueToDrawValue(const Variant&, TcxCustomEditViewInfo* viewInfo)
{
    auto* edit = As<TcxCustomImageComboBox>(Edit);
    if (!edit) return;
    auto* info = static_cast<TcxImageComboBoxViewInfo*>(viewInfo);
    TcxCustomImageComboBoxProperties* properties = ImageProperties();
    TcxImageComboBoxItem* item = nullptr;
    const int key = edit->LookupData() ? edit->LookupData()->CurrentKey() : -1;
    // The current key comes first, as it names one exact item even when values repeat. It is
    // checked against the count because items may have been removed since it was set; without a
    // usable key the edit value decides.
    if (key >= 0 && key < properties->Items()->Count()) item = properties->Items()->Items(key);
    else item = properties->FindItemByValue(edit->EditValue());
    properties->InternalGetImageComboBoxDisplayValue(item, info->Text, info->ImageIndex);
}

// ---- the list -------------------------------------------------------------------------------

TClass TcxImageComboBoxListBox::StaticClass()
{
    return DefineClass<TcxImageComboBoxListBox, TcxComboBoxListBox>("TcxImageComboBoxListBox");
}

// The variable owner-drawn style lets each row have its own height, which wrapped descriptions
// need; MeasureItem supplies it.
void TcxImageComboBoxListBox::Construct(TComponent* owner)
{
    TcxComboBoxListBox::Construct(owner);
    SetStyle(lbOwnerDrawVariable);
    SetBorderStyle(bsNone);
}

TcxCustomImageComboBoxProperties* TcxImageComboBoxListBox::ImageProperties() const
{
    TcxCustomComboBox* edit = Edit();
    return edit ? As<TcxCustomImageComboBoxProperties>(edit->ActiveProperties()) : nullptr;
}

// The list prefers the large images while the box itself uses Images. An item has one image index
// for both, so the two lists must hold matching images at the same positions.
TCustomImageList* TcxImageComboBoxListBox::GetImages() const
{
    TcxCustomImageComboBoxProperties* properties = ImageProperties();
    if (!properties) return nullptr;
    return properties->LargeImages() ? properties->LargeImages() : properties->Images();
}

// Returns the image's slot, two pixels wider than the image on either side and as high as the row,
// or an empty rectangle without images. For a row of 2..120 and images 16 wide it is 2..22 on the
// left or 100..120 on the right.
RECT TcxImageComboBoxListBox::GetImageRect(const RECT& r) const
{
    TCustomImageList* images = GetImages();
    if (!images) return RECT{};
    RECT result = r;
    if (ImageProperties()->ImageAlign() == iaRight) result.left = result.right - images->Width() - 4;
    else result.right = result.left + images->Width() + 4;
    return result;
}

// The list's canvas draws only while an item paints: measuring takes a
// device context of its own.
template <class F>
auto TcxImageComboBoxListBox::Measure(F measure)
{
    // Without a window handle this takes the screen's device context, so measuring does not force
    // the window into being.
    HWND wnd = HandleAllocated() ? Handle() : nullptr;
    HDC dc = GetDC(wnd);
    quelvo::sys::ScopeGuard release([wnd, dc] { ReleaseDC(wnd, dc); });
    ObjectPtr<TCanvas> canvas = MakeObject<TCanvas>();
    canvas->SetHandle(dc);
    // The guards run in reverse order: the canvas lets go of the device context before it is
    // released.
    quelvo::sys::ScopeGuard detach([&canvas] { canvas->SetHandle(nullptr); });
    // A fresh device context carries the system's default font; with that, the sizes would not fit
    // the text as drawn.
    canvas->Font()->Assign(Font());
    return measure(canvas.get());
}

// Sizes one row with the same insets that DrawItem uses, so the two must change together. An index
// outside the items is measured as an empty text.
void TcxImageComboBoxListBox::MeasureItem(int index, int& height)
{
    TcxCustomImageComboBoxProperties* properties = ImageProperties();
    if (!properties) {
        TcxComboBoxListBox::MeasureItem(index, height);
        return;
    }
    // The 2 is the text inset and width + 4 the image slot: with clientWidth_ 150 and images 16
    // wide, 128 pixels remain for the text.
    int width = clientWidth_ - 2;
    int minHeight = 0;
    if (TCustomImageList* images = GetImages()) {
        width -= images->Width() + 4;
        minHeight = images->Height() + 2;
    }
    const std::string text = index >= 0 && index < properties->Items()->Count()
                                 ? properties->Items()->Items(index)->Description()
                                 : std::string();
    // GetHeight leaves clientWidth_ at 0 for single-line lists, which makes the width negative
    // here; such rows get the height of one line.
    const bool wrapped = properties->MultiLineText() && width > 0;
    height = Measure([&](TCanvas* canvas) {
        if (!wrapped) return std::max(canvas->TextHeight("Wg") + 2, minHeight);
        RECT r{0, 0, width, minHeight};
        // DT_CALCRECT draws nothing and stores the needed height in r. The other flags repeat
        // those DrawItem wraps with, or lines would break elsewhere than measured.
        canvas->DrawText(text, r, DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX | DT_CALCRECT);
        return std::max<int>(minHeight, r.bottom - r.top + 2);
    });
}

int TcxImageComboBoxListBox::GetItemHeight(int index)
{
    int height = 0;
    MeasureItem(index, height);
    return height;
}

// Adds up the first rowCount rows one by one, because their heights may differ.
int TcxImageComboBoxListBox::MeasuredHeightSum(int rowCount)
{
    int sum = 0;
    for (int i = 0; i < rowCount; ++i) {
        int h = 0;
        MeasureItem(i, h);
        sum += h;
    }
    return sum;
}

// Leaves clientWidth_ set for later MeasureItem calls, so that the actual rows wrap at the width
// the total height was worked out with.
int TcxImageComboBoxListBox::GetHeight(int rowCount)
{
    TcxCustomImageComboBoxProperties* properties = ImageProperties();
    TcxCustomComboBox* edit = Edit();
    if (!properties || !edit) return TcxComboBoxListBox::GetHeight(rowCount);
    clientWidth_ = 0;
    if (properties->MultiLineText()) {
        const RECT bounds = edit->GetPopupWindowOwnerControlBounds();
        const RECT extent = edit->PopupWindow()->ViewInfo()->GetClientExtent();
        // The popup is taken to be as wide as the control it drops from, less the popup's own
        // borders: 200 with borders of 1 and 1 leaves 198.
        clientWidth_ = (bounds.right - bounds.left) - extent.left - extent.right;
    }
    int sum = MeasuredHeightSum(rowCount);
    if (!properties->MultiLineText()) return sum;
    // Too much height or more items than rows means a vertical scroll bar, which narrows the text.
    // Narrower text may wrap onto more lines, so the rows are measured again: with a bar of 17,
    // the 198 above becomes 181.
    if (sum > maxHeight_ || properties->Items()->Count() > rowCount) {
        clientWidth_ -= GetSystemMetrics(SM_CXVSCROLL);
        sum = MeasuredHeightSum(rowCount);
    }
    return sum;
}

void TcxImageComboBoxListBox::RecreateWindow() { InternalRecreateWindow(); }

int TcxImageComboBoxListBox::GetMaxItemWidth()
{
    TcxCustomImageComboBoxProperties* properties = ImageProperties();
    if (!properties) return 0;
    TCustomImageList* images = GetImages();
    // DrawItem uses a 2 pixel inset and a slot of width + 4, and 2 more are left at the far side:
    // 16 + 8 = 24. Without images the 4 is the inset and the far side. A text of 60 beside such an
    // image thus asks for 84.
    const int base = images ? images->Width() + 8 : 4;
    int result = base;
    // One device context serves all items. The returned 0 is not used; the result is gathered
    // through the captured variable.
    Measure([&](TCanvas* canvas) {
        for (int i = 0; i < properties->Items()->Count(); ++i)
            result = std::max(result, base + canvas->TextWidth(properties->Items()->Items(i)->Description()));
        return 0;
    });
    // With more items than rows the scroll bar covers part of the width, so its width is added to
    // keep the longest text visible.
    if (properties->DropDownRows() < Items()->Count()) result += GetSystemMetrics(SM_CXVSCROLL);
    return result;
}

void TcxImageComboBoxListBox::DrawItem(int index, const RECT& rect, TOwnerDrawState state)
{
    // True means the row has already been drawn, and nothing more may be painted over it.
    if (DoDrawItem(index, rect, state)) return;
    TCanvas* canvas = Canvas();
    // Filled before the index is checked, so that a row without an item is still erased.
    canvas->FillRect(rect);
    TcxCustomImageComboBoxProperties* properties = ImageProperties();
    if (!properties || index < 0 || index >= properties->Items()->Count()) return;
    const UINT flags =
        DrawTextBiDiModeFlags(*this, properties->MultiLineText() ? DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX
                                                                 : DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    RECT r = rect;
    // The inset sits on the side the text is aligned to.
    if (UseRightToLeftAlignment(*this))
        r.right -= 2;
    else
        r.left += 2;
    TcxImageComboBoxItem* item = properties->Items()->Items(index);
    if (TCustomImageList* images = GetImages()) {
        const RECT image = GetImageRect(r);
        // An item without a valid image keeps its slot empty, so its text still lines up with that
        // of the other rows.
        if (item->ImageIndex() >= 0 && item->ImageIndex() < images->Count())
            images->Draw(canvas, image.left + 1, (image.top + image.bottom - images->Height()) / 2,
                         item->ImageIndex(), Enabled());
        // Gives the text the side the slot leaves free. For r of 2..120, a left slot 2..22 moves
        // r.left to 22; a right slot 100..120 moves r.right to 100, after which the second test
        // fails.
        if (image.left > r.left) r.right = image.left;
        if (image.right < r.right) r.left = image.right;
    }
    if (IsRectEmpty(&r)) return;
    // A clear brush keeps the text from painting a background box over the row's fill.
    canvas->Brush()->SetStyle(bsClear);
    canvas->DrawText(item->Description(), r, flags);
}

// ---- lookup data ----------------------------------------------------------------------------

TClass TcxImageComboBoxLookupData::StaticClass()
{
    return DefineClass<TcxImageComboBoxLookupData, TcxComboBoxLookupData>("TcxImageComboBoxLookupData");
}

TcxCustomImageComboBoxProperties* TcxImageComboBoxLookupData::ImageProperties() const
{
    return As<TcxCustomImageComboBoxProperties>(GetActiveProperties());
}

// Reads from the properties at each call, so no copy of the list can go stale. An index out of
// range gives an empty text.
std::string TcxImageComboBoxLookupData::GetItem(int index)
{
    TcxCustomImageComboBoxProperties* properties = ImageProperties();
    if (!properties || index < 0 || index >= properties->Items()->Count()) return {};
    return properties->Items()->Items(index)->Description();
}

int TcxImageComboBoxLookupData::GetItemCount()
{
    TcxCustomImageComboBoxProperties* properties = ImageProperties();
    return properties ? properties->Items()->Count() : 0;
}

SIZE TcxImageComboBoxLookupData::GetVisualAreaPreferredSize(int maxHeight, int width)
{
    // Handed over before the base call, so that a height worked out during it is compared with
    // this call's limit in GetHeight.
    if (auto* list = As<TcxImageComboBoxListBox>(ComboList())) list->SetMaxHeight(maxHeight);
    return TcxComboBoxLookupData::GetVisualAreaPreferredSize(maxHeight, width);
}

// Takes the key from the edit value, not from the text. -1 stands for no item. As a key is just a
// position, inserting or deleting items can make an old key name another item, and this derives it
// anew.
void TcxImageComboBoxLookupData::TextChanged()
{
    TcxCustomImageComboBoxProperties* properties = ImageProperties();
    TcxCustomEdit* edit = GetEdit();
    if (!properties || !edit) return;
    TcxImageComboBoxItem* item = properties->FindItemByValue(edit->EditValue());
    InternalSetCurrentKey(item ? item->Index() : -1);
}

// ---- the editor -----------------------------------------------------------------------------

TClass TcxCustomImageComboBox::StaticClass()
{
    return DefineClass<TcxCustomImageComboBox, TcxCustomComboBox>("TcxCustomImageComboBox");
}

TClass TcxImageComboBox::StaticClass()
{
    return DefineClass<TcxImageComboBox, TcxCustomImageComboBox>(
        "TcxImageComboBox", [](ClassBuilder<TcxImageComboBox>& b) {
            using C = TcxImageComboBox;
            b.Property("BeepOnEnter", &C::BeepOnEnter, &C::SetBeepOnEnter).Default(true);
            PublishStandAloneEdit(b);
            PublishEditValue(b);
        });
}

// These overrides tie the classes together. The view data casts its view info to
// TcxImageComboBoxViewInfo without a check, so a descendant returning another view info class must
// derive it from that one.
TClass TcxCustomImageComboBoxProperties::GetContainerClass() { return TcxImageComboBox::StaticClass(); }
TClass TcxCustomImageComboBoxProperties::GetViewDataClass() { return TcxImageComboBoxViewData::StaticClass(); }
TClass TcxCustomImageComboBoxProperties::GetViewInfoClass() { return TcxImageComboBoxViewInfo::StaticClass(); }
TClass TcxCustomImageComboBoxProperties::GetLookupDataClass() { return TcxImageComboBoxLookupData::StaticClass(); }
TClass TcxCustomImageComboBox::GetPropertiesClass() const { return TcxImageComboBoxProperties::StaticClass(); }

// The way back from key to value. Both -1 and an index past the end, as may remain after items
// were deleted, give Null: with three items, key 1 gives the second item's value and key 3 gives
// Null.
void TcxCustomImageComboBox::LookupKeyToEditValue(const Variant& key, Variant& value)
{
    TcxImageComboBoxItems* items = ActiveProperties()->Items();
    if (VarEqualsExact(key, Variant(-1))) {
        value = Variant::Null();
        return;
    }
    const int index = key.AsInteger();
    value = index >= 0 && index < items->Count() ? items->Items(index)->Value() : Variant::Null();
}

// The value comes from the current key and the display value is ignored, so items with the same
// description but different values are not mixed up.
void TcxCustomImageComboBox::PrepareEditValue(const Variant&, Variant& editValue, bool)
{
    const int key = LookupData() ? LookupData()->CurrentKey() : -1;
    TcxImageComboBoxItems* items = ActiveProperties()->Items();
    editValue = key >= 0 && key < items->Count() ? items->Items(key)->Value() : Variant::Null();
}

// Derives key and text from the edit value. The modified flag is put back afterwards because this
// is not an edit by the user. The guard redraws on every way out, also without lookup data.
void TcxCustomImageComboBox::SynchronizeDisplayValue()
{
    const bool modified = ModifiedAfterEnter();
    quelvo::sys::ScopeGuard finish([this, modified] {
        SetModifiedAfterEnter(modified);
        ResetOnNewDisplayValue();
        UpdateDrawValue();
    });
    if (!LookupData()) return;
    const Variant oldKey = LookupData()->GetCurrentKey();
    {
        // Holds back clicks while the key is derived. The block ends before the comparison below,
        // so that the one DoClick for a key that really changed is not locked out too.
        LockClick(true);
        quelvo::sys::ScopeGuard unlock([this] { LockClick(false); });
        LookupData()->TextChanged();
    }
    if (!VarEqualsExact(oldKey, LookupData()->GetCurrentKey())) DoClick();
}

// The key, and so the value, follows the edit value, never the text shown:
// a text naming an item's description picks that item, or the text would be
// accepted and then dropped (also when a handler the user's action raised
// sets it).
bool TcxCustomImageComboBox::InternalSetText(const std::string& value)
{
    TcxImageComboBoxItem* item = ActiveProperties()->FindItemByText(value);
    // Also the way taken with descriptions hidden, when no text matches an item.
    if (!item) return TcxCustomComboBox::InternalSetText(value);
    SetEditValue(item->Value());
    return true;
}

// The user's pasted description picks its item, as typing it does: the text
// alone would be shown, then dropped, as the key follows the value.
void TcxCustomImageComboBox::PasteFromClipboard()
{
    // The whole clipboard text has to equal a description, apart from case; a trailing space or
    // line break is enough to send it to the base as ordinary text.
    TcxImageComboBoxItem* item = IsUserChange() && LookupData() && Clipboard()->HasFormat(CF_TEXT)
                                     ? ActiveProperties()->FindItemByText(Clipboard()->AsText())
                                     : nullptr;
    if (!item)
        return TcxCustomComboBox::PasteFromClipboard();
    // Needs no check of LookupData(), as an item is looked up only when it exists.
    LookupData()->SetCurrentKey(Variant(item->Index()));
}

// The item the user's typed letters name is the value at once, as one
// picked from the list or stepped to is: the value is what the box holds,
// and the item is derived from it again (on the list's opening), which
// would take back an item typed but left apart from the value.
void TcxCustomImageComboBox::DoEditKeyPress(char& key)
{
    const Variant previous = LookupData() ? LookupData()->GetCurrentKey() : Variant();
    // Taken before the base call, whose key handlers may free the editor; afterwards the token has
    // to be tested before any member is touched.
    const auto alive = AliveToken();
    TcxCustomComboBox::DoEditKeyPress(key);
    // A key press that leaves the current item unchanged does not write the value.
    if (!*alive || !LookupData() || InternalVarEqualsExact(previous, LookupData()->GetCurrentKey()))
        return;
    const bool userChange = IsUserChange();
    // Writing the value counts as the user's change. The earlier state returns through the guard,
    // which tests the token since the handlers raised by the write may free the editor.
    SetUserChange(true);
    quelvo::sys::ScopeGuard restore([this, userChange, alive] {
        if (*alive)
            SetUserChange(userChange);
    });
    SynchronizeEditValue();
}

// The box holds a value, not a text: its text follows the value (which the
// user's picks and typed items set at once), and a value whose item went
// shows the default instead of being dropped with the text, as it is when
// the box is not focused.
void TcxCustomImageComboBox::UpdateDisplayValue()
{
    // While the properties' notices are locked the items may be half assigned, and a lookup could
    // miss the value's item.
    if (!ActiveProperties()->ChangedLocked())
        SynchronizeDisplayValue();
}

// The text shown anew from the value (items changed, renamed or gone) is the
// program's doing: counted as the user's change, leaving would post the
// text's item, or none, over the value.
void TcxCustomImageComboBox::UpdateDrawValue()
{
    // Goes first because it refreshes the view info's text, which is copied into the display value
    // below.
    TcxCustomComboBox::UpdateDrawValue();
    SaveModified();
    // Setting the display value may run handlers that free the editor, so the modified state is
    // restored only if it is still there.
    quelvo::sys::ScopeGuard restore([this, alive = AliveToken()] {
        if (*alive)
            RestoreModified();
    });
    SetInternalDisplayValue(Variant(ViewInfo()->Text));
}

SIZE TcxCustomImageComboBox::GetPopupWindowClientPreferredSize()
{
    SIZE size = TcxCustomComboBox::GetPopupWindowClientPreferredSize();
    if (ActiveProperties()->MultiLineText()) {
        // Asks for no width of its own: wrapped rows are measured to the owner control's width in
        // GetHeight. Single-line rows instead widen the popup to the longest description.
        size.cx = 0;
    } else if (auto* list = As<TcxImageComboBoxListBox>(LookupData() ? LookupData()->GetActiveControl() : nullptr)) {
        size.cx = std::max<int>(size.cx, list->GetMaxItemWidth());
    }
    return size;
}

// ---- unit start-up --------------------------------------------------------------------------

namespace {
constinit TcxEditUnitStarts gImageComboBoxStarts;
}  // namespace

void cxImageComboBoxInitialize()
{
    // Registers the class only when Start() reports true, so repeated start-ups do not each add an
    // entry.
    if (gImageComboBoxStarts.Start())
        GetRegisteredEditProperties()->Register(TcxImageComboBoxProperties::StaticClass(),
                                                cxGetResourceString(scxSEditRepositoryImageComboBoxItem));
}

// Only counts down; the registration is not taken back here.
void cxImageComboBoxFinalize() { gImageComboBoxStarts.End(); }
