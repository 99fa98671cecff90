/*
 * Implements an edit control whose value is a blob, painted as an icon or a line of text and
 * edited in a drop-down memo or image. The properties work out the active kind, from which follow
 * the button, the text, the icon and the drop-down control. The view data turns a value into Text
 * or ImageIndex, and the view info paints whichever is set. Opening creates the drop-down's
 * controls from the current properties and value; closing takes the changed value back and frees
 * them. Application handlers run at many of these steps and may free the editor, so an AliveToken
 * is checked before members are used again.
 */
#include "components/editor-catalogue/cxBlobEdit.h"

#include <algorithm>

#include "components/data/cxVariants.h"
#include "components/editors/cxEditConsts.h"
#include "components/editors/cxEditRepositoryItems.h"
#include "components/editors/cxEditTextUtils.h"
#include "components/editors/cxEditUtils.h"
#include "platform/hostlib/core/filer.h"
#include "platform/hostlib/core/format.h"
#include "platform/system/scope_guard.h"
#include "platform/system/text_conversion.h"
#include "platform/windows/winuser.h"

using namespace hostlib;

const TEnumInfo& EnumTypeInfo(TcxBlobEditKind*)
{
    static const TEnumInfo info{"TcxBlobEditKind", {"bekAuto", "bekMemo", "bekPict", "bekOle", "bekBlob"}};
    return info;
}

const TEnumInfo& EnumTypeInfo(TcxBlobPaintStyle*)
{
    static const TEnumInfo info{"TcxBlobPaintStyle", {"bpsDefault", "bpsIcon", "bpsText"}};
    return info;
}

namespace {

constexpr std::size_t kBlobTextLimit = 80;  // characters

// Never answers bekAuto: a field kind without an editor of its own counts as bekBlob.
// ActiveBlobEditKind relies on this to give a definite kind.
TcxBlobEditKind KindOfField(TcxBlobKind kind)
{
    switch (kind) {
    case bkGraphic: return bekPict;
    case bkMemo: return bekMemo;
    case bkOle: return bekOle;
    default: return bekBlob;
    }
}

// Has to name the same kinds that CreatePopupControls builds an editor for, since the button's
// look is chosen by it.
bool DropsDown(TcxBlobEditKind kind) { return kind == bekMemo || kind == bekPict; }

}  // namespace

// The text shown for a value. A full text is given only for a memo holding a string, and then
// untouched; in the other cases the paint style decides, and bpsIcon gives an empty text.
std::string GetBlobText(const Variant& value, TcxCustomBlobEditProperties* properties, bool fullText)
{
    const TcxBlobEditKind kind = properties->ActiveBlobEditKind();
    const bool memoText = kind == bekMemo && VarIsStr(value);
    if (fullText && memoText) return VarToStr(value);
    switch (properties->BlobPaintStyle()) {
    case bpsDefault:
        if (kind == bekMemo) return cxGetResourceString(VarIsNull(value) ? cxSBlobMemoEmpty : cxSBlobMemo);
        if (kind == bekPict) return cxGetResourceString(VarIsNull(value) ? cxSBlobPictureEmpty : cxSBlobPicture);
        return {};
    case bpsText: {
        if (!memoText) return {};
        // Trimmed before the cut, so that leading blanks do not use up the 80 characters.
        std::string text = TrimLeft(VarToStr(value));
        // The limit counts characters but resize takes bytes, hence the conversion: 80 characters
        // of two bytes each are 160 bytes, and a cut at byte 80 could split a character.
        text.resize(quelvo::sys::Utf8CharactersBytes(text, kBlobTextLimit));
        // Line breaks and tabs become spaces, as the text is drawn on a single line. Without the
        // cast, the bytes of non-ASCII characters could be negative as char and would be blanked
        // too.
        for (char& c : text)
            if (static_cast<unsigned char>(c) < 32) c = ' ';
        return text;
    }
    default: return {};
    }
}

// ---- properties -----------------------------------------------------------------------------

TClass TcxCustomBlobEditProperties::StaticClass()
{
    return DefineClass<TcxCustomBlobEditProperties, TcxCustomPopupEditProperties>("TcxCustomBlobEditProperties");
}

TClass TcxBlobEditProperties::StaticClass()
{
    return DefineClass<TcxBlobEditProperties, TcxCustomBlobEditProperties>(
        "TcxBlobEditProperties", [](ClassBuilder<TcxBlobEditProperties>& b) {
            using P = TcxBlobEditProperties;
            b.Property("AlwaysSaveData", &P::AlwaysSaveData, &P::SetAlwaysSaveData).Default(true);
            b.Property("BlobEditKind", &P::BlobEditKind, &P::SetBlobEditKind).Default(bekAuto);
            b.Property("BlobPaintStyle", &P::BlobPaintStyle, &P::SetBlobPaintStyle).Default(bpsIcon);
            b.Property("ImeMode", &P::ImeMode, &P::SetImeMode).Default(imDontCare);
            b.Property("ImeName", &P::ImeName, &P::SetImeName);
            b.Property("ImmediatePopup", &P::ImmediatePopup, &P::SetImmediatePopup).Default(true);
            b.Property("ImmediatePost", &P::ImmediatePost, &P::SetImmediatePost).Default(false);
            b.Property("MemoAutoReplace", &P::MemoAutoReplace, &P::SetMemoAutoReplace).Default(false);
            b.Property("MemoCharCase", &P::MemoCharCase, &P::SetMemoCharCase).Default(ecNormal);
            b.Property("MemoMaxLength", &P::MemoMaxLength, &P::SetMemoMaxLength).Default(0);
            b.Property("MemoOEMConvert", &P::MemoOEMConvert, &P::SetMemoOEMConvert).Default(false);
            b.Property("MemoScrollBars", &P::MemoScrollBars, &P::SetMemoScrollBars).Default(ssNone);
            b.Property("MemoWantReturns", &P::MemoWantReturns, &P::SetMemoWantReturns).Default(true);
            b.Property("MemoWantTabs", &P::MemoWantTabs, &P::SetMemoWantTabs).Default(true);
            b.Property("MemoWordWrap", &P::MemoWordWrap, &P::SetMemoWordWrap).Default(true);
            b.Property("PictureAutoSize", &P::PictureAutoSize, &P::SetPictureAutoSize).Default(true);
            b.Property("PictureFilter", &P::PictureFilter, &P::SetPictureFilter);
            b.Property("PictureGraphicClassName", &P::PictureGraphicClassName, &P::SetPictureGraphicClassName)
                .Stored(&P::IsPictureGraphicClassNameStored);
            b.Property("PictureTransparency", &P::PictureTransparency, &P::SetPictureTransparency)
                .Default(gtDefault);
            b.Property("PopupHeight", &P::PopupHeight, &P::SetPopupHeight).Default(200);
            b.Property("PopupWidth", &P::PopupWidth, &P::SetPopupWidth).Default(250);
            b.Property("ReadOnly", &P::ReadOnly, &P::SetReadOnly).Stored(&P::IsReadOnlyStored);
            b.Property("ShowExPopupItems", &P::ShowExPopupItems, &P::SetShowExPopupItems).Default(true);
            b.Property("ShowPicturePopup", &P::ShowPicturePopup, &P::SetShowPicturePopup).Default(true);
            b.EventProperty("OnAssignPicture", &P::OnAssignPicture);
            b.EventProperty("OnButtonClick", &P::OnButtonClick);
            b.EventProperty("OnChange", &P::OnChange);
            b.EventProperty("OnCloseQuery", &P::OnCloseQuery);
            b.EventProperty("OnCloseUp", &P::OnCloseUp);
            b.EventProperty("OnEditValueChanged", &P::OnEditValueChanged);
            b.EventProperty("OnGetGraphicClass", &P::OnGetGraphicClass);
            b.EventProperty("OnInitPopup", &P::OnInitPopup);
            b.EventProperty("OnPopup", &P::OnPopup);
            b.EventProperty("OnValidate", &P::OnValidate);
        });
}

// The default class is written to the field directly, so no change is announced from here. The
// button comes last, when the base has set up what Buttons() answers.
void TcxCustomBlobEditProperties::Construct(TPersistent* owner)
{
    TcxCustomPopupEditProperties::Construct(owner);
    SetImmediatePopup(true);
    SetPopupMinWidth(160);
    SetPopupMinHeight(140);
    pictureGraphicClass_ = GetDefaultPictureGraphicClass();
    SyncButtonKind();
}

// A source that is no blob properties object goes to the base alone. Otherwise the copy runs
// inside one update, which the guard also ends when a step throws. The kind is copied through its
// setter, because the first button has to follow it; most of the other own fields are copied as
// they are.
void TcxCustomBlobEditProperties::Assign(TPersistent* source)
{
    auto* other = As<TcxCustomBlobEditProperties>(source);
    if (!other) {
        TcxCustomPopupEditProperties::Assign(source);
        return;
    }
    BeginUpdate();
    quelvo::sys::ScopeGuard endUpdate([this] { EndUpdate(); });
    TcxCustomPopupEditProperties::Assign(source);
    alwaysSaveData_ = other->alwaysSaveData_;
    SetBlobEditKind(other->blobEditKind_);
    SetBlobPaintStyle(other->blobPaintStyle_);
    memoAutoReplace_ = other->memoAutoReplace_;
    memoCharCase_ = other->memoCharCase_;
    memoMaxLength_ = other->memoMaxLength_;
    memoOEMConvert_ = other->memoOEMConvert_;
    memoScrollBars_ = other->memoScrollBars_;
    memoWantReturns_ = other->memoWantReturns_;
    memoWantTabs_ = other->memoWantTabs_;
    memoWordWrap_ = other->memoWordWrap_;
    pictureAutoSize_ = other->pictureAutoSize_;
    pictureFilter_ = other->pictureFilter_;
    SetPictureGraphicClass(other->pictureGraphicClass_);
    pictureTransparency_ = other->pictureTransparency_;
    showExPopupItems_ = other->showExPopupItems_;
    showPicturePopup_ = other->showPicturePopup_;
    OnAssignPicture = other->OnAssignPicture;
    OnGetGraphicClass = other->OnGetGraphicClass;
}

// Construct puts in the default class, so a class that was deliberately cleared needs a mark of
// its own to stay cleared after loading. The mark is written only while the class is null, and
// reading false leaves the class alone.
void TcxCustomBlobEditProperties::DefineProperties(TFiler& filer)
{
    TcxCustomPopupEditProperties::DefineProperties(filer);
    filer.DefineProperty(
        "IsPictureGraphicClassNameEmpty",
        [this](TReader& reader) {
            if (reader.ReadBoolean()) SetPictureGraphicClass(nullptr);
        },
        [](TWriter& writer) { writer.WriteBoolean(true); }, pictureGraphicClass_ == nullptr);
}

// The class registered first, or null while none is registered. The answer depends on the list at
// the time of the call, not on when the properties were made.
TClass TcxCustomBlobEditProperties::GetDefaultPictureGraphicClass()
{
    const auto& list = GetRegisteredGraphicClasses();
    return list.empty() ? nullptr : list.front();
}

// An explicit kind wins; bekAuto asks the provider for the field's kind and falls back to bekBlob
// without one. The answer can therefore change with the provider although no setter ran.
TcxBlobEditKind TcxCustomBlobEditProperties::ActiveBlobEditKind() const
{
    if (blobEditKind_ != bekAuto) return blobEditKind_;
    IcxEditDefaultValuesProvider* provider = IDefaultValuesProvider();
    return provider ? KindOfField(provider->DefaultBlobKind()) : bekBlob;
}

// Makes the first button a down arrow for kinds that drop down and an ellipsis for the rest. It is
// called before layout and drawing as well as from the setter, since an automatic kind can change
// unannounced. Leaving early when the kind already fits keeps those repeated calls from changing
// the button, and so from setting off another round of changes.
void TcxCustomBlobEditProperties::SyncButtonKind()
{
    if (Buttons()->Count() == 0) return;
    const TcxEditButtonKind wanted = DropsDown(ActiveBlobEditKind()) ? bkDown : bkEllipsis;
    TcxEditButton* button = Buttons()->Items(0);
    if (button->Kind() == wanted) return;
    BeginUpdate();
    quelvo::sys::ScopeGuard endUpdate([this] { EndUpdate(false); });
    button->SetKind(wanted);
}

void TcxCustomBlobEditProperties::SetBlobEditKind(TcxBlobEditKind value)
{
    if (value == blobEditKind_) return;
    blobEditKind_ = value;
    SyncButtonKind();
    Changed();
}

void TcxCustomBlobEditProperties::SetBlobPaintStyle(TcxBlobPaintStyle value)
{
    if (value == blobPaintStyle_) return;
    blobPaintStyle_ = value;
    Changed();
}

void TcxCustomBlobEditProperties::SetPictureGraphicClass(TClass value)
{
    if (value == pictureGraphicClass_) return;
    pictureGraphicClass_ = value;
    Changed();
}

std::string TcxCustomBlobEditProperties::PictureGraphicClassName() const
{
    return pictureGraphicClass_ ? pictureGraphicClass_->ClassName() : std::string();
}

// An empty name clears the class, so that GetPictureGraphicClass asks the event instead. A name
// that no registered class answers to is ignored and the former class stays.
void TcxCustomBlobEditProperties::SetPictureGraphicClassName(const std::string& value)
{
    if (value.empty()) SetPictureGraphicClass(nullptr);
    else if (TClass found = GetGraphicClassByName(value)) SetPictureGraphicClass(found);
}

// Compared with the current default, not the one found in Construct. A null class differs from a
// registered default and so counts as stored too.
bool TcxCustomBlobEditProperties::IsPictureGraphicClassNameStored() const
{
    return pictureGraphicClass_ != const_cast<TcxCustomBlobEditProperties*>(this)->GetDefaultPictureGraphicClass();
}

// A fixed class wins and the event is not raised. Otherwise the handler may replace the proposed
// class through result: TBitmap when pasting, null when loading, which leaves the choice open.
TClass TcxCustomBlobEditProperties::GetPictureGraphicClass(TObject* item, int recordIndex, bool pasting)
{
    if (pictureGraphicClass_) return pictureGraphicClass_;
    TClass result = pasting ? TBitmap::StaticClass() : nullptr;
    OnGetGraphicClass(item, recordIndex, pasting, result);
    return result;
}

// True only for two equal strings in a memo painted as text. Other combinations answer false even
// for equal values, so a caller must take false as "may differ". The whole strings are compared,
// not the 80 characters shown.
bool TcxCustomBlobEditProperties::CompareDisplayValues(const Variant& value1, const Variant& value2)
{
    return blobPaintStyle_ == bpsText && ActiveBlobEditKind() == bekMemo && VarIsStr(value1) && VarIsStr(value2) &&
           VarToStr(value1) == VarToStr(value2);
}

// Null gives an empty text before the kind is looked at, so the "empty memo" caption of
// GetBlobText does not come from here. The paint style matters for memos alone: pictures, OLE and
// other blobs have one fixed text each.
std::string TcxCustomBlobEditProperties::GetDisplayText(const Variant& editValue, bool fullText)
{
    if (VarIsNull(editValue)) return {};
    switch (ActiveBlobEditKind()) {
    case bekMemo: return GetBlobText(editValue, this, fullText);
    case bekPict: return cxGetResourceString(cxSBlobPicture);
    case bekOle: return "OLE";
    case bekBlob: return "BLOB";
    default: return {};
    }
}

TcxEditSupportedOperations TcxCustomBlobEditProperties::GetSupportedOperations()
{
    TcxEditSupportedOperations result;
    if (Buttons()->Count() > 0) result.Include(esoHotTrack);
    return result;
}

// A memo is read as text unless the provider says that the field is a blob; the other kinds are
// read as values.
TcxDataEditValueSource TcxCustomBlobEditProperties::GetEditValueSource(bool)
{
    IcxEditDefaultValuesProvider* provider = IDefaultValuesProvider();
    if (ActiveBlobEditKind() == bekMemo && (!provider || !provider->IsBlob())) return evsText;
    return evsValue;
}

// ---- view info and view data ----------------------------------------------------------------

TClass TcxBlobEditViewInfo::StaticClass()
{
    return DefineClass<TcxBlobEditViewInfo, TcxCustomTextEditViewInfo>("TcxBlobEditViewInfo");
}

// The base knows nothing of IconRect. Unless it moves along, the icon would be painted at its old
// place after the view info is moved.
void TcxBlobEditViewInfo::Offset(int dx, int dy)
{
    TcxCustomTextEditViewInfo::Offset(dx, dy);
    OffsetRect(&IconRect, dx, dy);
}

// Paints either text or icon. Text goes on top of the edit's background, so the background is
// drawn first; the icon is drawn first instead, since PaintIcon takes an opaque icon's area out of
// the clip region and the background then fills around it. With neither text nor icon, just the
// edit itself is drawn.
void TcxBlobEditViewInfo::InternalPaint(TcxCanvas* canvas)
{
    if (!canvas->RectVisible(Bounds)) return;
    if (ImageIndex < 0 && !Text.empty()) {
        DrawCustomEdit(canvas, this, true, bpsComboListEdit);
        canvas->Font()->Assign(Font);
        canvas->Font()->SetColor(TextColor);
        // A clear brush keeps the text from painting a block behind itself; it is set back to
        // solid for what is drawn afterwards.
        canvas->Brush()->SetStyle(bsClear);
        RECT r = TextRect;
        cxTextOut(canvas->Canvas(), Text, r, DrawTextFlags);
        canvas->Brush()->SetStyle(bsSolid);
    } else {
        if (ImageIndex >= 0) PaintIcon(canvas);
        DrawCustomEdit(canvas, this, true, bpsComboListEdit);
    }
    // The focus rectangle is for a standalone editor with its drop-down closed. Windows draws it
    // by XOR with the colours of the device context, so font and brush are set to white and black
    // first.
    if (Focused && !IsInplace && !HasPopupWindow) {
        RECT r = ClientRect;
        InflateRect(&r, -1, -1);
        canvas->Font()->SetColor(clWhite);
        canvas->Brush()->SetColor(clBlack);
        canvas->Canvas()->DrawFocusRect(r);
    }
}

// Draws the icon within the client area. IconRect is centred without regard to the space there is,
// so it can reach past ClientRect, and r is the part that may be painted.
void TcxBlobEditViewInfo::PaintIcon(TcxCanvas* canvas)
{
    RECT r{};
    IntersectRect(&r, &IconRect, &ClientRect);
    {
        TcxRegion* saved = canvas->GetClipRegion();
        // Undoes the narrowed clip region at the end of this inner block. The exclusion below has
        // to come after that, or restoring the region would cancel it and the background would
        // cover the icon.
        quelvo::sys::ScopeGuard restore([&] { canvas->SetClipRegion(saved, roSet); });
        canvas->IntersectClipRect(r);
        TCustomImageList* icons = cxBlobEditIcons();
        if (Transparent) canvas->DrawImage(icons, IconRect.left, IconRect.top, ImageIndex, Enabled);
        else DrawGlyph(canvas, icons, ImageIndex, IconRect, BackgroundColor(), Enabled);
    }
    if (!Transparent) canvas->ExcludeClipRect(r);
}

TClass TcxBlobEditViewData::StaticClass()
{
    return DefineClass<TcxBlobEditViewData, TcxCustomDropDownEditViewData>("TcxBlobEditViewData");
}

std::string TcxBlobEditViewData::InternalEditValueToDisplayText(const Variant& editValue)
{
    return GetBlobText(editValue, BlobProperties(), false);
}

SIZE TcxBlobEditViewData::InternalGetEditContentSize(TcxCanvas* canvas, const Variant& editValue,
                                                     const TcxEditSizeProperties& sizeProperties)
{
    SIZE size = TcxCustomDropDownEditViewData::InternalGetEditContentSize(canvas, editValue, sizeProperties);
    // The text is empty in the icon style, so the icon's width is added to what the base measured.
    if (BlobProperties()->BlobPaintStyle() == bpsIcon) size.cx += cxBlobEditIcons()->Width();
    return size;
}

// The button's kind is brought up to date before the base computes the layout that includes it.
// The icon's place needs ClientRect, which the base fills in, so it follows the base call.
void TcxBlobEditViewData::Calculate(TcxCanvas* canvas, const RECT& bounds, const POINT& p, TcxMouseButton button,
                                    TShiftState shift, TcxCustomEditViewInfo* viewInfo, bool isMouseEvent)
{
    BlobProperties()->SyncButtonKind();
    TcxCustomDropDownEditViewData::Calculate(canvas, bounds, p, button, shift, viewInfo, isMouseEvent);
    auto* info = static_cast<TcxBlobEditViewInfo*>(viewInfo);
    const RECT& c = info->ClientRect;
    TCustomImageList* icons = cxBlobEditIcons();
    // Centres the icon: a 16 pixel icon in a client area 100 wide starts at 42. In one only 10
    // wide it starts 3 pixels before the left edge, and PaintIcon clips it.
    const int left = c.left + (c.right - c.left - icons->Width()) / 2;
    const int top = c.top + (c.bottom - c.top - icons->Height()) / 2;
    info->IconRect = RECT{left, top, left + icons->Width(), top + icons->Height()};
    // The value can be taken here only with an editor attached; without one, EditValueToDrawValue
    // has to be called with the value to show.
    if (Edit) EditValueToDrawValue(canvas, Edit->EditValue(), viewInfo);
    PrepareDrawTextFlags(canvas, viewInfo);
}

// Fills either Text or ImageIndex, which InternalPaint chooses by. An index of -1 means no icon;
// in the icon style Text is cleared, so that text from an earlier value does not linger.
void TcxBlobEditViewData::EditValueToDrawValue(TcxCanvas* canvas, const Variant& editValue,
                                               TcxCustomEditViewInfo* viewInfo)
{
    auto* info = static_cast<TcxBlobEditViewInfo*>(viewInfo);
    TcxCustomBlobEditProperties* properties = BlobProperties();
    properties->SyncButtonKind();
    if (properties->BlobPaintStyle() != bpsIcon) {
        TcxCustomDropDownEditViewData::EditValueToDrawValue(canvas, editValue, viewInfo);
        info->ImageIndex = -1;
        return;
    }
    info->Text.clear();
    // The first image of each kind, indexed by the kind, so the order of the enumeration matters
    // and bekAuto shares the row of bekBlob. Images come in pairs, empty then filled: a memo with
    // a value gives 2 + 1 = 3, the fourth name in cxBlobEditIcons.
    static constexpr int rows[] = {0, 2, 4, 6, 0};
    info->ImageIndex = rows[properties->ActiveBlobEditKind()] + (VarIsSoftNull(editValue) ? 0 : 1);
}

void TcxBlobEditViewData::PrepareDrawTextFlags(TcxCanvas*, TcxCustomEditViewInfo* viewInfo)
{
    auto* info = static_cast<TcxBlobEditViewInfo*>(viewInfo);
    info->DrawTextFlags = (taCenterY << 4) | cxSingleLine;
    // A text that is cut off ends in an ellipsis in a standalone editor, and in an in-place one
    // only where it has an external border.
    if (!IsInplace || PaintOptions.Contains(epoHasExternalBorder)) info->DrawTextFlags |= cxShowEndEllipsis;
}

// ---- the drop-down editors ------------------------------------------------------------------

TClass TcxPopupMemo::StaticClass() { return DefineClass<TcxPopupMemo, TcxMemo>("TcxPopupMemo"); }

TClass TcxPopupImage::StaticClass() { return DefineClass<TcxPopupImage, TcxImage>("TcxPopupImage"); }

// Offers the key to the blob editor before the memo or image sees it. A result other than zero
// means that the key closes the drop-down: the key is cleared so nothing else acts on it, and the
// method returns at once because closing leads to this control being freed.
template <class Editor, bool Picture>
void TcxBlobPopupEditor<Editor, Picture>::KeyDown(WORD& key, TShiftState shift)
{
    if (BlobEdit) {
        if (const int result = BlobEdit->PopupKeyResult(key, shift, Picture)) {
            key = 0;
            BlobEdit->ClosePopupWithResult(result);
            return;
        }
    }
    Editor::KeyDown(key, shift);
}

// The members are defined in this file, so both drop-down editors are instantiated here. The flag
// reaches PopupKeyResult as inImage, where it lets a plain Enter accept.
template class TcxBlobPopupEditor<TcxMemo, false>;
template class TcxBlobPopupEditor<TcxImage, true>;

TClass TcxBlobEditPopupWindow::StaticClass()
{
    return DefineClass<TcxBlobEditPopupWindow, TcxPopupEditPopupWindow>("TcxBlobEditPopupWindow");
}

// Receives the character that opened the drop-down, posted by DoEditKeyPress. With MemoAutoReplace
// and a writable memo the character replaces the whole text; otherwise the base treats it as a
// normal key.
void TcxBlobEditPopupWindow::DoPopupControlKey(char key)
{
    auto* edit = As<TcxCustomBlobEdit>(OwnerControl());
    auto* memo = edit ? As<TcxPopupMemo>(edit->PopupEditor()) : nullptr;
    if (!memo || memo->ActiveProperties()->ReadOnly() || !edit->ActiveProperties()->MemoAutoReplace()) {
        TcxPopupEditPopupWindow::DoPopupControlKey(key);
        return;
    }
    memo->SetEditingText(std::string(1, key));
    // Puts the caret behind the character, so that the next one typed follows it instead of going
    // in front.
    memo->SetSelStart(1);
    memo->SetModifiedAfterEnter(true);
}

TClass TcxCustomBlobEditProperties::GetPopupWindowClass() { return TcxBlobEditPopupWindow::StaticClass(); }

// ---- the editor -----------------------------------------------------------------------------

TClass TcxCustomBlobEdit::StaticClass()
{
    return DefineClass<TcxCustomBlobEdit, TcxCustomPopupEdit>("TcxCustomBlobEdit");
}

TClass TcxBlobEdit::StaticClass()
{
    return DefineClass<TcxBlobEdit, TcxCustomBlobEdit>("TcxBlobEdit", [](ClassBuilder<TcxBlobEdit>& b) {
        using C = TcxBlobEdit;
        PublishTextEdit(b);
        b.Property("RepositoryItem", &C::RepositoryItem, &C::SetRepositoryItem);
    });
}

TClass TcxCustomBlobEditProperties::GetContainerClass() { return TcxBlobEdit::StaticClass(); }
TClass TcxCustomBlobEditProperties::GetViewDataClass() { return TcxBlobEditViewData::StaticClass(); }
TClass TcxCustomBlobEditProperties::GetViewInfoClass() { return TcxBlobEditViewInfo::StaticClass(); }
TClass TcxCustomBlobEdit::GetPropertiesClass() const { return TcxBlobEditProperties::StaticClass(); }

void TcxCustomBlobEdit::Construct(TComponent* owner)
{
    TcxCustomPopupEdit::Construct(owner);
    SetControlStyle(ControlStyle() - TControlStyle{csSetCaption});
    SetTabStop(true);
}

// The drop-down's controls are created without an owner, so the editor has to free them itself. It
// does so before the base tears down the properties and window that freeing them uses.
void TcxCustomBlobEdit::Destroy()
{
    DestroyPopupControls();
    TcxCustomPopupEdit::Destroy();
}

// Decides at opening whether the drop-down is for editing or just for viewing: it sets ReadOnly on
// the memo or image and whether there is an OK button.
bool TcxCustomBlobEdit::CanEditValue()
{
    return !ActiveProperties()->ReadOnly() && DataBinding()->GetIsDataAvailable();
}

// Holds only between CreatePopupControls and DestroyPopupControls. For the kinds bekOle and
// bekBlob no editor is created, so they do not drop down.
bool TcxCustomBlobEdit::CanDropDown() { return popupEditor_ != nullptr; }

std::string TcxCustomBlobEdit::InternalGetText()
{
    const Variant value = EditValue();
    if (IsDesigning()) return VarToStr(value);
    // A shown editor being freed asks for its window's text after its
    // properties are gone.
    TcxCustomBlobEditProperties* properties = ActiveProperties();
    if (!properties || properties->ActiveBlobEditKind() != bekMemo) return {};
    // While the drop-down is open its memo holds the newest text, which is not in the edit value
    // until the drop-down is accepted.
    if (auto* memo = As<TcxPopupMemo>(popupEditor_)) return memo->Text();
    return VarIsStr(value) ? VarToStr(value) : std::string();
}

// Outside the designer only a memo takes text, and false tells that it was refused. With the
// drop-down open the text goes to its memo, leaving the edit value as it is until closing decides.
bool TcxCustomBlobEdit::InternalSetText(const std::string& value)
{
    if (IsDesigning()) {
        SetEditValue(Variant(value));
        return true;
    }
    if (ActiveProperties()->ActiveBlobEditKind() != bekMemo) return false;
    if (auto* memo = As<TcxPopupMemo>(popupEditor_)) memo->SetEditingText(value);
    else SetEditValue(Variant(value));
    return true;
}

void TcxCustomBlobEdit::SetEditingText(const std::string& value)
{
    if (ActiveProperties()->ActiveBlobEditKind() != bekMemo) return;
    if (popupEditor_) InternalSetText(value);
    else TcxCustomPopupEdit::SetEditingText(value);
}

// The popup window shows once the posted request is handled: a character
// that opens it follows that request to the focused drop-down control.
void TcxCustomBlobEdit::DoEditKeyPress(char& key)
{
    // Control characters such as Backspace or Enter do not open the drop-down. The cast makes
    // bytes above 127 count as printable instead of negative.
    const bool opens = static_cast<unsigned char>(key) >= 32 && !HasPopupWindow() &&
                       ActiveProperties()->ImmediateDropDown() && HandleAllocated();
    if (!opens) {
        TcxCustomPopupEdit::DoEditKeyPress(key);
        return;
    }
    const char typed = key;
    // Cleared so that the character is not also handled here; it reaches the drop-down through the
    // posted message below.
    key = 0;
    // CM_DROPDOWN is sent, not posted, so the handlers that run on opening are done when the call
    // returns. They may have freed the editor or left it without a drop-down, and then the
    // character is dropped.
    auto alive = AliveToken();
    SendMessageA(Handle(), CM_DROPDOWN, 0, 0);
    if (!*alive || !popupEditor_ || !PopupWindow()->HandleAllocated()) return;
    PostMessageA(PopupWindow()->Handle(), CM_POPUPCONTROLKEY, static_cast<unsigned char>(typed), 0);
}

// Runs when the drop-down editor is about to be edited, and lets the blob editor's own rules
// decide instead of the memo's or image's.
void TcxCustomBlobEdit::StorageEditingHandler(TObject*, bool& canEdit) { canEdit = CanModify(); }

TWinControl* TcxCustomBlobEdit::GetPopupFocusedControl()
{
    return popupEditor_ ? popupEditor_ : TcxCustomPopupEdit::GetPopupFocusedControl();
}

SIZE TcxCustomBlobEdit::GetPopupWindowClientPreferredSize()
{
    auto* image = As<TcxPopupImage>(popupEditor_);
    // The window follows the picture: one of 200 by 100 asks for 204 by 104.
    if (image && ActiveProperties()->PictureAutoSize())
        return SIZE{image->Picture()->Width() + 4, image->Picture()->Height() + 4};
    return TcxCustomPopupEdit::GetPopupWindowClientPreferredSize();
}

// The controls are made anew for each opening, so they start from the current properties and
// value, and CanDropDown has an editor to find.
void TcxCustomBlobEdit::DoInitPopup()
{
    CreatePopupControls();
    TcxCustomPopupEdit::DoInitPopup();
}

// Looks in a fixed order: the class set in the properties, then for an in-place editor the
// properties' event, with no item and index -1, and for a standalone one the editor's own event.
TClass TcxCustomBlobEdit::GetPictureGraphicClass(bool pasting)
{
    TcxCustomBlobEditProperties* properties = ActiveProperties();
    if (TClass result = properties->PictureGraphicClass()) return result;
    if (IsInplace()) return properties->GetPictureGraphicClass(nullptr, -1, pasting);
    TClass result = pasting ? TBitmap::StaticClass() : nullptr;
    OnGetGraphicClass(this, pasting, result);
    return result;
}

// Brings an open drop-down in line with changed properties, but only its picture class and its
// input method. The other memo and image settings are read when the controls are created and take
// effect at the next opening.
void TcxCustomBlobEdit::PropertiesChanged(TObject* sender)
{
    if (IsDestroying()) return;
    ActiveProperties()->SyncButtonKind();
    // The value shown anew and the editor sized anew reach the change and
    // resize handlers, which may free the editor.
    const auto alive = AliveToken();
    TcxCustomPopupEdit::PropertiesChanged(sender);
    if (!*alive) return;
    ShortRefreshContainer(false);
    if (!*alive) return;
    if (auto* image = As<TcxPopupImage>(popupEditor_)) {
        image->Properties()->SetGraphicClass(GetPictureGraphicClass(false));
    } else if (auto* memo = As<TcxPopupMemo>(popupEditor_)) {
        memo->Properties()->SetImeMode(ActiveProperties()->ImeMode());
        memo->Properties()->SetImeName(ActiveProperties()->ImeName());
    }
}

void TcxCustomBlobEdit::ColorChanged()
{
    TcxCustomPopupEdit::ColorChanged();
    ApplyPopupStyle();
}

// The new font's handlers may free the editor.
void TcxCustomBlobEdit::FontChanged()
{
    const auto alive = AliveToken();
    TcxCustomPopupEdit::FontChanged();
    if (*alive) ApplyPopupStyle();
}

// Passes the editor's look on to an open drop-down. An image keeps its own colour and font. The
// buttons get the font, but their size stays as CreateButtons measured it until the next opening.
void TcxCustomBlobEdit::ApplyPopupStyle()
{
    if (!popupEditor_) return;
    TcxCustomContainerStyle* style = GetActiveStyle();
    if (As<TcxPopupMemo>(popupEditor_)) popupEditor_->Style()->SetColor(style->GetColor());
    if (As<TcxPopupMemo>(popupEditor_)) popupEditor_->Style()->SetFont(style->GetVisibleFont());
    for (TcxButton* button : {cancelButton_, okButton_})
        if (button) button->Font()->Assign(style->GetVisibleFont());
}

// ---- the drop-down's controls ---------------------------------------------------------------

void TcxCustomBlobEdit::CreatePopupControls()
{
    // Controls left from an earlier opening are freed first, since the pointers to them are about
    // to be overwritten.
    DestroyPopupControls();
    // PopupWindowClosed reads this result, so an answer from the last opening must not remain.
    // mrNone stands for a drop-down closed without an answer.
    PopupWindow()->SetModalResult(mrNone);
    switch (ActiveProperties()->ActiveBlobEditKind()) {
    case bekMemo: CreatePopupMemo(); break;
    case bekPict: CreatePopupImage(); break;
    // Without an editor there is nothing to set up below, where popupEditor_ is used unchecked.
    default: return;
    }
    popupEditor_->Style()->LookAndFeel()->SetMasterLookAndFeel(PopupControlsLookAndFeel());
    // Connected after the value has been loaded, so loading it does not arrive at InternalChanged
    // as if the user had changed something.
    popupEditor_->Properties()->OnChange = TNotifyEvent::Bind(this, &TcxCustomBlobEdit::InternalChanged);
    TcxCustomBlobEditProperties* properties = ActiveProperties();
    properties->LockUpdate(true);
    quelvo::sys::ScopeGuard unlock([properties] { properties->LockUpdate(false); });
    properties->SetPopupControl(popupEditor_);
    CreateButtons();
}

// Builds the memo from the properties, then gives it the window as parent and last the value, so
// the value is loaded into a memo whose limits, case and read-only state already hold.
void TcxCustomBlobEdit::CreatePopupMemo()
{
    TcxCustomBlobEditProperties* p = ActiveProperties();
    auto* memo = CreateObject<TcxPopupMemo>(static_cast<TComponent*>(nullptr));
    popupEditor_ = memo;
    memo->BlobEdit = this;
    memo->OnEditing = TcxEditEditingEvent::Bind(this, &TcxCustomBlobEdit::StorageEditingHandler);
    memo->Style()->SetBorderStyle(ebsNone);
    TcxMemoProperties* m = memo->Properties();
    m->SetCharCase(p->MemoCharCase());
    m->SetImeMode(p->ImeMode());
    m->SetImeName(p->ImeName());
    m->SetMaxLength(p->MemoMaxLength());
    m->SetOEMConvert(p->MemoOEMConvert());
    m->SetScrollBars(p->MemoScrollBars());
    m->SetWantReturns(p->MemoWantReturns());
    m->SetWantTabs(p->MemoWantTabs());
    m->SetWordWrap(p->MemoWordWrap());
    m->SetReadOnly(!CanEditValue());
    memo->SetParent(PopupWindow());
    memo->SetEditValue(EditValue());
    // Loading is not an edit. PopupWindowClosed takes the text back only from a modified editor,
    // and the OK button is enabled by the same flag.
    memo->SetModified(false);
    memo->Style()->SetFont(GetActiveStyle()->GetVisibleFont());
    memo->Style()->SetColor(GetActiveStyle()->GetColor());
}

void TcxCustomBlobEdit::CreatePopupImage()
{
    TcxCustomBlobEditProperties* p = ActiveProperties();
    auto* image = CreateObject<TcxPopupImage>(static_cast<TComponent*>(nullptr));
    popupEditor_ = image;
    image->BlobEdit = this;
    image->OnEditing = TcxEditEditingEvent::Bind(this, &TcxCustomBlobEdit::StorageEditingHandler);
    image->Style()->SetBorderStyle(ebsNone);
    TcxImageProperties* ip = image->Properties();
    ip->SetShowFocusRect(false);
    ip->SetStretch(true);
    ip->SetCustomFilter(p->PictureFilter());
    ip->SetGraphicTransparency(p->PictureTransparency());
    TcxPopupMenuItems items = ip->PopupMenuLayout()->MenuItems();
    // ShowPicturePopup off removes the whole menu; ShowExPopupItems off takes away just loading
    // and saving. The first rules out the second.
    if (!p->ShowPicturePopup()) items = TcxPopupMenuItems{};
    else if (!p->ShowExPopupItems()) items.Exclude(pmiLoad), items.Exclude(pmiSave);
    ip->PopupMenuLayout()->SetMenuItems(items);
    ip->SetReadOnly(!CanEditValue());
    ip->SetGraphicClass(GetPictureGraphicClass(false));
    image->SetParent(PopupWindow());
    // The image and its properties each have such an event. Both lead to the blob editor's choice,
    // so a pasted or loaded picture gets the same class whichever one asks.
    image->OnGetGraphicClass = TcxImageEditGraphicClassEvent::FromFunction(
        [this](TObject*, bool pasting, TClass& result) { result = GetPictureGraphicClass(pasting); }, this);
    ip->OnGetGraphicClass = TcxImageGraphicClassEvent::FromFunction(
        [this](TObject*, int, bool pasting, TClass& result) { result = GetPictureGraphicClass(pasting); }, this);
    LoadPicture(image->Picture(), GetPictureGraphicClass(false), EditValue());
    image->SetModified(false);
}

// Makes a button that closes the drop-down with the given result. The button has no owner and is
// freed by DestroyPopupControls; both buttons share ButtonClick, which reads the result back from
// the one clicked.
TcxButton* TcxCustomBlobEdit::MakeButton(const std::string& caption, int modalResult)
{
    auto* button = CreateObject<TcxButton>(static_cast<TComponent*>(nullptr));
    button->SetCaption(caption);
    button->SetModalResult(modalResult);
    button->Font()->Assign(GetActiveStyle()->GetVisibleFont());
    button->LookAndFeel()->SetMasterLookAndFeel(PopupControlsLookAndFeel());
    button->OnClick = TNotifyEvent::Bind(this, &TcxCustomBlobEdit::ButtonClick);
    button->SetParent(PopupWindow());
    return button;
}

// A read-only value gets a single button with the caption for closing; an editable one gets Cancel
// and OK. The font is set on the canvas first, since the sizes are measured with it.
void TcxCustomBlobEdit::CreateButtons()
{
    const bool editable = CanEditValue();
    TcxCanvas* canvas = Canvas();
    canvas->SetFont(GetActiveStyle()->GetVisibleFont());
    // In proportion to the font: a text height of 13 gives a button of 20, and 16 gives 25, as
    // MulDiv rounds to the nearest whole number.
    buttonHeight_ = MulDiv(canvas->TextHeight("Wg"), 20, 13);
    const std::string cancelCaption = cxGetResourceString(editable ? cxSBlobButtonCancel : cxSBlobButtonClose);
    // The two extra digits are room at the sides of the caption.
    buttonWidth_ = canvas->TextWidth(cancelCaption + "00");
    cancelButton_ = MakeButton(cancelCaption, mrCancel);
    cancelButton_->SetCancel(true);
    if (editable) {
        const std::string okCaption = cxGetResourceString(cxSBlobButtonOK);
        buttonWidth_ = std::max(buttonWidth_, canvas->TextWidth(okCaption + "00"));
        okButton_ = MakeButton(okCaption, mrOk);
        // Starts disabled, as the loaded value is unmodified; InternalChanged enables it on the
        // first change.
        okButton_->SetEnabled(popupEditor_->Modified());
        okButton_->SetBounds(0, 0, buttonWidth_, buttonHeight_);
    }
    // Placed after the OK caption has been measured, because both buttons take the width of the
    // wider one.
    cancelButton_->SetBounds(0, 0, buttonWidth_, buttonHeight_);
}

// The window's settings from the properties, then what the drop-down's
// controls need of it: the system panel for the buttons and room for them.
void TcxCustomBlobEdit::InitializePopupWindow()
{
    TcxCustomPopupEdit::InitializePopupWindow();
    if (!popupEditor_) return;
    TcxCustomEditPopupWindow* popup = PopupWindow();
    popup->SetSysPanelStyle(true);
    popup->SetPopupAutoSize(As<TcxPopupImage>(popupEditor_) && ActiveProperties()->PictureAutoSize());
    const int h = buttonHeight_, w = buttonWidth_;
    popup->SetMinSysPanelHeight(h + h / 3);
    // Room for each button with its gap, a scroll bar's width and some margin. With h = 20, w =
    // 60, two buttons and a 17 pixel scroll bar this gives 66 * 2 + 17 + 10 = 159. A larger
    // minimum from the properties is kept.
    const int minWidth = (h / 3 + w) * (okButton_ ? 2 : 1) + GetSystemMetrics(SM_CXVSCROLL) + h / 2;
    popup->SetMinWidth(std::max(popup->MinWidth(), minWidth));
}

// Frees the controls of the drop-down and may be called when there are none. The properties let go
// of the editor first, so that they do not keep a pointer to a freed control; they can already be
// gone when the editor itself is being destroyed.
void TcxCustomBlobEdit::DestroyPopupControls()
{
    if (!popupEditor_ && !cancelButton_ && !okButton_) return;
    if (TcxCustomBlobEditProperties* properties = ActiveProperties()) {
        properties->LockUpdate(true);
        quelvo::sys::ScopeGuard unlock([properties] { properties->LockUpdate(false); });
        properties->SetPopupControl(nullptr);
    }
    for (TControl** control : {reinterpret_cast<TControl**>(&okButton_), reinterpret_cast<TControl**>(&cancelButton_),
                               reinterpret_cast<TControl**>(&popupEditor_)}) {
        // The member is cleared before Free, so code that runs while the control is being
        // destroyed finds null and not a half-destroyed object. The buttons go before the editor.
        TControl* c = *control;
        *control = nullptr;
        if (c) c->Free();
    }
}

// The first change makes OK available and the default button. A read-only drop-down has no OK
// button, and then nothing happens.
void TcxCustomBlobEdit::InternalChanged(TObject*)
{
    if (!okButton_) return;
    okButton_->SetEnabled(true);
    okButton_->SetDefault(true);
}

void TcxCustomBlobEdit::ButtonClick(TObject* sender)
{
    auto* button = As<TButton>(sender);
    if (button) ClosePopupWithResult(button->ModalResult());
}

void TcxCustomBlobEdit::ClosePopupWithResult(int modalResult)
{
    if (!HasPopupWindow()) return;
    // Set before closing, because PopupWindowClosed reads it to decide whether the value is taken.
    PopupWindow()->SetModalResult(modalResult);
    // Closed once the key or click that asked for it is handled: the
    // control that received it is freed on closing.
    PopupWindow()->ClosePopup();
}

// Tells how a key closes the drop-down; mrNone leaves the key to the memo or image.
int TcxCustomBlobEdit::PopupKeyResult(WORD key, TShiftState shift, bool inImage)
{
    const bool alt = shift.Contains(ssAlt);
    // The keys that toggle a drop-down close it without a clear yes or no, so AlwaysSaveData
    // decides. Alt+F4 is left out, since Windows uses it to close the window.
    if ((key == VK_F4 && !alt) || (alt && (key == VK_UP || key == VK_DOWN)))
        return ActiveProperties()->AlwaysSaveData() ? mrOk : mrCancel;
    if (key == VK_ESCAPE) return mrCancel;
    // In a memo that wants returns a plain Enter has to start a new line, so there accepting needs
    // Ctrl. In an image, or a memo that does not want returns, Enter alone accepts.
    if (key == VK_RETURN && (shift.Contains(ssCtrl) || inImage || !ActiveProperties()->MemoWantReturns()))
        return mrOk;
    return mrNone;
}

void TcxCustomBlobEdit::SetupPopupWindow()
{
    if (!cancelButton_) {
        TcxCustomPopupEdit::SetupPopupWindow();
        return;
    }
    // Switched off on both sides of the base call, so the window has no close button of its own
    // while the base sets it up, nor when the view info is calculated. PlaceButtons needs the
    // regions from that calculation.
    PopupWindow()->SetCloseButton(false);
    TcxCustomPopupEdit::SetupPopupWindow();
    PopupWindow()->SetCloseButton(false);
    PopupWindow()->CalculateViewInfo();
    PlaceButtons();
}

// Lines the buttons up at the right of the system panel, OK to the left of Cancel. With h = 20, w
// = 60 and a grip at the right starting at 230, right is 227: Cancel spans 167 to 227 and OK 101
// to 161, leaving a gap of h / 3 = 6.
void TcxCustomBlobEdit::PlaceButtons()
{
    TcxCustomEditPopupWindowViewInfo* info = PopupWindow()->ViewInfo();
    const int w = buttonWidth_, h = buttonHeight_, width = PopupWindow()->ClientWidth();
    // The grip's corner, or the panel's edge when the window has no grip.
    const RECT& s = info->SizingRegionBounds;
    const RECT g = IsRectEmpty(&info->SizeGripRect) ? s : info->SizeGripRect;
    const int panel = info->SysPanelHeight;
    const bool gripRight = info->GripAtRight() && !IsRectEmpty(&info->SizeGripRect);
    const int right = gripRight ? static_cast<int>(g.left) - h / 6
                                : std::min<int>(width - 2 * (h / 6), s.right - h / 6);
    const bool top = !info->PanelAtBottom();
    // Centres the buttons in the panel's height, measured from the edge of the window that the
    // panel lies on: a panel of 26 leaves 3 pixels above and below a button of 20.
    const int y = top ? s.top + (panel - h) / 2 : s.bottom - (panel - h) / 2 - h;
    // Anchored to the panel's side and the right edge, so the buttons keep their place when the
    // user resizes the window.
    const TAnchors anchors = top ? TAnchors{akTop, akRight} : TAnchors{akBottom, akRight};
    cancelButton_->SetAnchors(anchors);
    cancelButton_->SetBounds(right - w, y, w, h);
    if (okButton_) {
        okButton_->SetAnchors(anchors);
        okButton_->SetBounds(right - w - (h / 3 + w), y, w, h);
    }
}

// ---- closing --------------------------------------------------------------------------------

void TcxCustomBlobEdit::PopupWindowClosed(TObject* sender)
{
    // The close-up and editing handlers may free the editor.
    auto alive = AliveToken();
    LockChangeEvents(true);
    quelvo::sys::ScopeGuard unlock([this, alive] {
        if (*alive) LockChangeEvents(false);
    });
    // Guards run in reverse order: the controls are freed and the editor is refreshed while change
    // events are still locked, and the lock is lifted last. This holds for the early return below
    // as well.
    quelvo::sys::ScopeGuard destroy([this, alive] {
        if (!*alive) return;
        DestroyPopupControls();
        ShortRefreshContainer(false);
    });
    TcxCustomPopupEdit::PopupWindowClosed(sender);
    if (!*alive || !popupEditor_ || !popupEditor_->Modified()) return;
    const int result = PopupWindow()->ModalResult();
    // OK saves and Cancel does not. A drop-down closed otherwise, as by a click elsewhere, has
    // neither result, and AlwaysSaveData decides.
    if (result == mrOk || (result != mrCancel && ActiveProperties()->AlwaysSaveData())) {
        // Editing may still be refused at this point; the value then stays as it was and the
        // changed text or picture is lost with its controls.
        if (DoEditing()) TakePopupValue();
    }
}

void TcxCustomBlobEdit::TakePopupValue()
{
    auto* image = As<TcxPopupImage>(popupEditor_);
    // CreatePopupControls makes either an image or a memo, so what is not an image can be cast to
    // the memo.
    const Variant value = image ? image->EditValue() : Variant(static_cast<TcxPopupMemo*>(popupEditor_)->Text());
    // The change and assign-picture handlers may free the editor.
    const auto alive = AliveToken();
    SetInternalEditValue(value);
    if (!*alive) return;
    SetModifiedAfterEnter(true);
    if (image) DoAssignPicture();
    // Posting at once needs a living editor, the option, permission to post and a value that
    // passes validation; otherwise the new value waits in the editor as modified.
    if (*alive && ActiveProperties()->ImmediatePost() && CanPostEditValue() && ValidateEdit(true)) InternalPostEditValue(false);
}

// Lets the application see the picture just taken from the drop-down. It must run while
// popupEditor_ still exists, which PopupWindowClosed ensures by freeing the controls on its way
// out.
void TcxCustomBlobEdit::DoAssignPicture()
{
    TPicture* picture = static_cast<TcxPopupImage*>(popupEditor_)->Picture();
    // The application's handlers may free the editor.
    const auto alive = AliveToken();
    {
        // The edit value stays locked while the handlers run; the inner block lifts the lock
        // before the steps that follow.
        LockEditValueChanging(true);
        quelvo::sys::ScopeGuard unlock([this, &alive] {
            if (*alive) LockEditValueChanging(false);
        });
        Properties()->OnAssignPicture(this, picture);
        // With a repository item the active properties are asked as well as the editor's own, so
        // handlers set on either one get the picture.
        if (*alive && RepositoryItem()) ActiveProperties()->OnAssignPicture(this, picture);
    }
    if (!*alive) return;
    // DoEditing runs with the modified flag cleared, and the guard puts the saved flag back
    // afterwards, so the step does not alter what the editor reports as changed.
    SaveModified();
    quelvo::sys::ScopeGuard restore([this, &alive] {
        if (*alive) RestoreModified();
    });
    SetModified(false);
    DoEditing();
}

// ---- unit start-up --------------------------------------------------------------------------

namespace quelvo_resources {
void Register_catalogue();
}

namespace {
// Initialised at compile time, so it is ready even if a start-up function runs during another
// unit's static initialisation.
constinit TcxEditUnitStarts gBlobEditStarts;
}  // namespace

// The image list shared by the blob editors, built on the first call; later calls return the same
// list, which stays owned here.
TCustomImageList* cxBlobEditIcons()
{
    // Freed when the program ends.
    static const ObjectPtr<TImageList> images = [] {
        // The bitmaps are loaded by name below, so the resources that hold them have to be
        // registered first.
        quelvo_resources::Register_catalogue();
        ObjectPtr<TImageList> list = MakeObject<TImageList>(static_cast<TComponent*>(nullptr));
        // The order is fixed by the row table in EditValueToDrawValue: for each kind the empty
        // picture and right after it the filled one.
        const char* names[] = {"CXBMBLOB_BLOB_NULL", "CXBMBLOB_BLOB", "CXBMBLOB_MEMO_NULL", "CXBMBLOB_MEMO",
                               "CXBMBLOB_PICT_NULL", "CXBMBLOB_PICT", "CXBMBLOB_OLE_NULL",  "CXBMBLOB_OLE"};
        for (const char* name : names) {
            const ObjectPtr<TBitmap> bitmap = MakeObject<TBitmap>();
            bitmap->LoadFromResourceName(name);
            // The first bitmap sets the size for the whole list, so the others are expected to
            // match it.
            if (list->Count() == 0) list->SetSize(bitmap->Width(), bitmap->Height());
            list->AddMasked(bitmap.get(), static_cast<TColor>(0x008080));
        }
        return list;
    }();
    return images.get();
}

// Goes on only when the start counter answers true. The icons are loaded here, so the first paint
// does not have to wait for them, and the properties class is registered under its repository
// caption.
void cxBlobEditInitialize()
{
    if (!gBlobEditStarts.Start()) return;
    cxBlobEditIcons();
    GetRegisteredEditProperties()->Register(TcxBlobEditProperties::StaticClass(),
                                            cxGetResourceString(scxSEditRepositoryBlobItem));
}

void cxBlobEditFinalize() { gBlobEditStarts.End(); }
