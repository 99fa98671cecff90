/*
 * Ties together the classes of a drop-down editor that picks a value from a list of items. The
 * properties object owns the item collection and holds the lookups from a value or a text to an
 * item, and its class getters tell the editor which view, container and lookup classes to create.
 * The view data works out text, image and rectangles for an edit value and leaves them in the view
 * info, which paints them. In the popup, the lookup data supplies the rows and names the list box
 * class that draws and measures them.
 */
#pragma once
// The image combo box: a fixed-list drop-down editor whose value is one of
// its items' values, each shown as an image and a description, in the
// editor and, optionally word-wrapped, in the list.

#include <string>

#include "components/editors/cxComboBox.h"
#include "platform/hostlib/core/collection.h"
#include "platform/hostlib/visual/imagelist.h"

// iaLeft is the starting value in both the properties and the view info, so the two agree before
// the first calculation.
enum TcxImageAlign { iaLeft, iaRight };
// The pointer carries just a type: it lets overload resolution pick the info for this enum.
const hostlib::TEnumInfo& EnumTypeInfo(TcxImageAlign*);

// Declared ahead because the item collection returns a pointer to it before the class is defined.
class TcxCustomImageComboBoxProperties;

// One row of the list. A new item starts with no description, image index -1, tag 0 and a Null
// value.
class TcxImageComboBoxItem : public hostlib::TCollectionItem {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

    // Takes its own index as image when the owner's Images hold that many.
    void Construct(hostlib::TCollection* collection) override;
    void Assign(hostlib::TPersistent* source) override;

    const std::string& Description() const { return description_; }
    void SetDescription(const std::string& value);
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int value);
    int Tag() const { return tag_; }
    // Just stores the number: unlike the other setters this one is complete here, and it notifies
    // neither the collection nor the editor.
    void SetTag(int value) { tag_ = value; }
    const hostlib::Variant& Value() const { return value_; }
    void SetValue(const hostlib::Variant& value);
    // False just for Null, the value a new item starts with. A value of 0 is not Null, so it
    // counts as stored.
    bool IsValueStored() const { return !hostlib::VarIsNull(value_); }

private:
    std::string description_;
    // -1 lies below the first valid image position, 0, so it can stand for no image.
    int imageIndex_ = -1;
    int tag_ = 0;
    // Set to Null explicitly so that IsValueStored is false for a new item. Null is also what
    // LookupKeyToEditValue yields for the key -1.
    hostlib::Variant value_ = hostlib::Variant::Null();
};

class TcxImageComboBoxItems : public hostlib::TOwnedCollection {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
    using TOwnedCollection::Construct;
    // Fixes the item class, which is what makes the unchecked casts in Items and Add valid. The
    // using declaration keeps the base overloads visible, which this one would otherwise hide; a
    // collection set up through them with another item class would break those casts.
    void Construct(hostlib::TPersistent* owner)
    {
        TOwnedCollection::Construct(owner, TcxImageComboBoxItem::StaticClass());
    }

    TcxImageComboBoxItem* Items(int index) const
    {
        return static_cast<TcxImageComboBoxItem*>(TCollection::Items(index));
    }
    TcxImageComboBoxItem* Add() { return static_cast<TcxImageComboBoxItem*>(TCollection::Add()); }
    TcxCustomImageComboBoxProperties* Properties() const;

protected:
    void Update(hostlib::TCollectionItem* item) override;
};

// Holds the settings of the editor and the lookups among its items. It owns the items and the two
// change links, but merely points at the image lists, which can be destroyed before it.
class TcxCustomImageComboBoxProperties : public TcxCustomComboBoxProperties {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

    void Construct(hostlib::TPersistent* owner) override;
    void Assign(hostlib::TPersistent* source) override;
    // images_ and largeImages_ are raw pointers, so news of a list's destruction matters here: a
    // pointer kept past that moment would dangle.
    void FreeNotification(hostlib::TComponent* sender) override;
    // Returns the empty set, so no display format option is offered for this editor.
    TcxEditDisplayFormatOptions GetDisplayFormatOptions() override { return {}; }
    hostlib::TClass GetViewDataClass() override;
    hostlib::TClass GetContainerClass() override;
    hostlib::TClass GetViewInfoClass() override;
    hostlib::TClass GetLookupDataClass() override;
    bool CompareDisplayValues(const hostlib::Variant& value1, const hostlib::Variant& value2) override;
    std::string GetDisplayText(const hostlib::Variant& editValue, bool fullText = false) override;
    TcxEditSupportedOperations GetSupportedOperations() override;
    // The value comes in by mutable reference, so a caller has to go on with what it holds after
    // the call, not with a copy made before.
    bool IsEditValueValid(hostlib::Variant& editValue, bool editFocused) override;
    void PrepareDisplayValue(const hostlib::Variant& editValue, hostlib::Variant& displayValue,
                             bool editFocused) override;
    TcxDataEditValueSource GetEditValueSource(bool editFocused) override;
    bool FindLookupText(const std::string& text) override;

    // The first item of the value (exact type and value), nullptr for none.
    TcxImageComboBoxItem* FindItemByValue(const hostlib::Variant& value) const;
    // The first item of the description in any case; none while
    // descriptions are hidden.
    TcxImageComboBoxItem* FindItemByText(const std::string& text) const;
    // The text and image an item (nullptr: the defaults) shows.
    void InternalGetImageComboBoxDisplayValue(TcxImageComboBoxItem* item, std::string& text, int& imageIndex) const;
    // Starts from an edit value, where the method above starts from an item already found; both
    // deliver through the two reference parameters.
    void GetImageComboBoxDisplayValue(const hostlib::Variant& editValue, std::string& text, int& imageIndex) const;

    const std::string& DefaultDescription() const { return defaultDescription_; }
    void SetDefaultDescription(const std::string& value);
    int DefaultImageIndex() const { return defaultImageIndex_; }
    void SetDefaultImageIndex(int value);
    TcxImageAlign ImageAlign() const { return imageAlign_; }
    void SetImageAlign(TcxImageAlign value);
    hostlib::TCustomImageList* Images() const { return images_; }
    void SetImages(hostlib::TCustomImageList* value);
    // The collection stays owned by the properties; the returned pointer is good no longer than
    // they live.
    TcxImageComboBoxItems* Items() const { return items_.get(); }
    void SetItems(TcxImageComboBoxItems* value);
    hostlib::TCustomImageList* LargeImages() const { return largeImages_; }
    void SetLargeImages(hostlib::TCustomImageList* value);
    bool MultiLineText() const { return multiLineText_; }
    void SetMultiLineText(bool value);
    bool ShowDescriptions() const { return showDescriptions_; }
    void SetShowDescriptions(bool value);

protected:
    void Destroy() override;

private:
    // Treats a change inside an image list like a change of a property. The sender is ignored
    // because the reaction is the same whichever list changed.
    void ImagesChange(hostlib::TObject* sender) { (void)sender, Changed(); }
    // Takes the field by reference, so one routine can serve both pairs: images_ with imagesLink_,
    // and largeImages_ with largeImagesLink_. List and link have to change together, or the editor
    // would keep listening to a list it no longer shows.
    void Relink(hostlib::TCustomImageList*& field, hostlib::TCustomImageList* value, hostlib::TChangeLink* link);

    std::string defaultDescription_;
    int defaultImageIndex_ = -1;
    TcxImageAlign imageAlign_ = iaLeft;
    hostlib::TCustomImageList* images_ = nullptr;
    // The link is owned although the list it listens to is not, so it goes away with the
    // properties while the list lives on.
    hostlib::ObjectPtr<hostlib::TChangeLink> imagesLink_;
    hostlib::ObjectPtr<TcxImageComboBoxItems> items_;
    hostlib::TCustomImageList* largeImages_ = nullptr;
    hostlib::ObjectPtr<hostlib::TChangeLink> largeImagesLink_;
    bool multiLineText_ = false;
    bool showDescriptions_ = true;
};

// Adds no state or behaviour, just a class of its own that TcxImageComboBox can return from its
// typed accessors.
class TcxImageComboBoxProperties : public TcxCustomImageComboBoxProperties {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
};

// Carries the results of a layout to the painting code. The image list is borrowed, so it must
// outlive the painting that uses it.
class TcxImageComboBoxViewInfo : public TcxCustomTextEditViewInfo {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
    // ImageRect is a field the base class does not know, so it has to be moved along here;
    // otherwise the text would shift and the image stay behind.
    void Offset(int dx, int dy) override;

    bool ShowDescriptions = true;
    TcxImageAlign ImageAlign = iaLeft;
    RECT ImageRect{};
    int ImageIndex = -1;
    hostlib::TCustomImageList* Images = nullptr;

protected:
    void InternalPaint(TcxCanvas* canvas) override;
};

class TcxImageComboBoxViewData : public TcxCustomDropDownEditViewData {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

    std::string InternalEditValueToDisplayText(const hostlib::Variant& editValue) override;
    void InternalGetEditConstantPartSize(TcxCanvas* canvas, bool isInplace,
                                         const TcxEditSizeProperties& sizeProperties, SIZE& minContentSize,
                                         TcxCustomEditViewInfo* viewInfo, SIZE& size) override;
    SIZE InternalGetEditContentSize(TcxCanvas* canvas, const hostlib::Variant& editValue,
                                    const TcxEditSizeProperties& sizeProperties) override;
    void Calculate(TcxCanvas* canvas, const RECT& bounds, const POINT& p, TcxMouseButton button,
                   hostlib::TShiftState shift, TcxCustomEditViewInfo* viewInfo, bool isMouseEvent) override;
    void EditValueToDrawValue(TcxCanvas* canvas, const hostlib::Variant& editValue,
                              TcxCustomEditViewInfo* viewInfo) override;
    void DisplayValueToDrawValue(const hostlib::Variant& displayValue, TcxCustomEditViewInfo* viewInfo) override;
    bool IsComboBoxStyle() override { return true; }

private:
    // The cast is unchecked: this view data may be used with properties of the image combo family
    // and no others.
    TcxCustomImageComboBoxProperties* ImageProperties() const
    {
        return static_cast<TcxCustomImageComboBoxProperties*>(Properties());
    }
    // textRect is both input and output, so the text has to be placed from the rectangle as it
    // stands after this call.
    void LayoutImage(TcxImageComboBoxViewInfo* info, RECT& textRect);
};

// The list inside the popup. Its row heights can differ, since wrapped descriptions take more
// lines, so its total height is a sum over rows and not a row count times one height.
class TcxImageComboBoxListBox : public TcxComboBoxListBox {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
    void Construct(hostlib::TComponent* owner) override;
    using TcxComboBoxListBox::Construct;

    int GetHeight(int rowCount) override;
    int GetItemHeight(int index = -1) override;
    void RecreateWindow() override;
    // The room the popup has: measuring wrapped rows beyond it leaves room
    // for the scroll bar.
    void SetMaxHeight(int value) { maxHeight_ = value; }
    // The widest description with its image, and the scroll bar when the
    // list scrolls.
    virtual int GetMaxItemWidth();

protected:
    void DrawItem(int index, const RECT& rect, hostlib::TOwnerDrawState state) override;
    void MeasureItem(int index, int& height) override;

private:
    TcxCustomImageComboBoxProperties* ImageProperties() const;
    hostlib::TCustomImageList* GetImages() const;
    RECT GetImageRect(const RECT& r) const;
    int MeasuredHeightSum(int rowCount);
    // The return type is deduced from the body, so a call compiles only where the definition has
    // already been seen; this keeps the template's users in the source file that defines it.
    template <class F>
    auto Measure(F measure);

    int clientWidth_ = 0;
    // Stays 0 until SetMaxHeight is called. That has to happen before the rows are measured,
    // because the width left for wrapping, and with it the height of each row, depends on it.
    int maxHeight_ = 0;
};

class TcxImageComboBoxLookupData : public TcxComboBoxLookupData {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

    std::string GetItem(int index) override;
    int GetItemCount() override;
    hostlib::TClass GetListBoxClass() override { return TcxImageComboBoxListBox::StaticClass(); }
    SIZE GetVisualAreaPreferredSize(int maxHeight, int width = 0) override;
    void TextChanged() override;

private:
    TcxCustomImageComboBoxProperties* ImageProperties() const;
};

class TcxCustomImageComboBox : public TcxCustomComboBox {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

    hostlib::TClass GetPropertiesClass() const override;
    // Hides the base accessor to give the narrower type. The unchecked cast relies on
    // GetPropertiesClass naming a class of this family.
    TcxCustomImageComboBoxProperties* Properties() const
    {
        return static_cast<TcxCustomImageComboBoxProperties*>(TcxCustomEdit::Properties());
    }
    void SetProperties(TcxCustomImageComboBoxProperties* value) { TcxCustomEdit::SetProperties(value); }
    TcxCustomImageComboBoxProperties* ActiveProperties()
    {
        return static_cast<TcxCustomImageComboBoxProperties*>(TcxCustomEdit::ActiveProperties());
    }

    void PrepareEditValue(const hostlib::Variant& displayValue, hostlib::Variant& editValue,
                          bool editFocused) override;
    void SynchronizeDisplayValue() override;
    SIZE GetPopupWindowClientPreferredSize() override;
    // Null for the key -1, else the value of that item.
    void LookupKeyToEditValue(const hostlib::Variant& key, hostlib::Variant& value) override;
    void PasteFromClipboard() override;
    TcxImageComboBoxViewInfo* ViewInfo() const
    {
        return static_cast<TcxImageComboBoxViewInfo*>(TcxCustomComboBox::ViewInfo());
    }

protected:
    // Refuses the control characters, 0 to 31, among them Backspace (8) and Enter (13). The cast
    // matters where char is signed: byte 0xE4 would be -28 and be refused, while as unsigned it is
    // 228 and passes.
    bool IsValidChar(char key) override { return static_cast<unsigned char>(key) > 31; }
    void DoEditKeyPress(char& key) override;
    void UpdateDisplayValue() override;
    void UpdateDrawValue() override;
    bool InternalSetText(const std::string& value) override;
};

// Adds just narrower accessor types. GetPropertiesClass is not overridden here, so the casts rest
// on the class that TcxCustomImageComboBox returns from it.
class TcxImageComboBox : public TcxCustomImageComboBox {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
    TcxImageComboBoxProperties* Properties() const
    {
        return static_cast<TcxImageComboBoxProperties*>(TcxCustomImageComboBox::Properties());
    }
    void SetProperties(TcxImageComboBoxProperties* value) { TcxCustomEdit::SetProperties(value); }
    TcxImageComboBoxProperties* ActiveProperties()
    {
        return static_cast<TcxImageComboBoxProperties*>(TcxCustomImageComboBox::ActiveProperties());
    }
};

// Unit start-up: "ImageComboBox" joins the registered editor kinds;
// shut-down only counts down.
void cxImageComboBoxInitialize();
void cxImageComboBoxFinalize();
