// The combo box's settings and the drop-down editors' registration.
#include "components/editors/cxComboBox.h"

#include <algorithm>

#include "components/editors/cxEditConsts.h"
#include "components/editors/cxPopupEdit.h"
#include "platform/system/scope_guard.h"

using namespace hostlib;

// Gives a drop-down editor its list style, row settings, popup size and application-painted face,
// and registers the combo box and popup editors. The settings name the view data, view info and
// popup window classes that serve them, and the setters here report a real change through Changed.
// For painting, the view data settles in Calculate or EditValueToDrawValue which item, if any, the
// application paints; the view info's DoCustomDraw then hands that item to the editor or, for a
// cell, to the handler in the settings. The popup window derives its size from the owner's bounds,
// the preferred size and the stored popup size.
const TEnumInfo& EnumTypeInfo(TcxEditDropDownListStyle*)
{
    // The names follow the order of the enumerators, lsEditList being second in both; the two
    // lists must be changed together.
    static const TEnumInfo info{"TcxEditDropDownListStyle", {"lsEditFixedList", "lsEditList", "lsFixedList"}, 0};
    return info;
}

// ---- TcxCustomComboBoxProperties -------------------------------------------------------

TClass TcxCustomComboBoxProperties::StaticClass()
{
    return DefineClass<TcxCustomComboBoxProperties, TcxCustomDropDownEditProperties>("TcxCustomComboBoxProperties");
}

void TcxCustomComboBoxProperties::Assign(TPersistent* source)
{
    auto* other = As<TcxCustomComboBoxProperties>(source);
    // A source that is not a combo box's settings has none of the fields below, so the base alone
    // deals with it.
    if (!other)
        return TcxCustomDropDownEditProperties::Assign(source);
    BeginUpdate();
    // Ends the update on every way out, exceptions included; the setters below call Changed while
    // it is still open.
    quelvo::sys::ScopeGuard endUpdate([this] { EndUpdate(); });
    TcxCustomDropDownEditProperties::Assign(source);
    SetDropDownListStyle(other->dropDownListStyle_);
    SetDropDownRows(other->dropDownRows_);
    SetItemHeight(other->itemHeight_);
    revertable_ = other->revertable_;
    OnDrawItem = other->OnDrawItem;
    OnMeasureItem = other->OnMeasureItem;
}

// Only the two fixed styles get an editing style of their own; lsEditList, like a value outside
// the enumeration, ends as esEdit.
TcxEditEditingStyle TcxCustomComboBoxProperties::GetEditingStyle()
{
    switch (dropDownListStyle_) {
    case lsEditFixedList:
        return esEditList;
    case lsFixedList:
        return esFixedList;
    case lsEditList:
        break;
    }
    return esEdit;
}

void TcxCustomComboBoxProperties::SetDropDownListStyle(TcxEditDropDownListStyle value)
{
    if (value == dropDownListStyle_)
        return;
    dropDownListStyle_ = value;
    Changed();
}

void TcxCustomComboBoxProperties::SetDropDownRows(int value)
{
    // A rejected value leaves the old count: with 8 rows set, 0 keeps 8 and reports no change.
    if (value < 1 || value == dropDownRows_)
        return;
    dropDownRows_ = value;
    Changed();
}

void TcxCustomComboBoxProperties::SetItemHeight(int value)
{
    if (value == itemHeight_)
        return;
    itemHeight_ = value;
    Changed();
}

TClass TcxCustomComboBoxProperties::GetViewDataClass() { return TcxCustomComboBoxViewData::StaticClass(); }

TClass TcxCustomComboBoxProperties::GetViewInfoClass() { return TcxCustomComboBoxViewInfo::StaticClass(); }

TClass TcxCustomComboBoxProperties::GetPopupWindowClass() { return TcxComboBoxPopupWindow::StaticClass(); }

// ---- popup window ----------------------------------------------------------------------

TClass TcxComboBoxPopupWindow::StaticClass()
{
    return DefineClass<TcxComboBoxPopupWindow, TcxCustomEditPopupWindow>("TcxComboBoxPopupWindow");
}

void TcxComboBoxPopupWindow::CalculateSize()
{
    ViewInfo()->SizeGripCorner = egcBottomRight;
    // Must precede CalculateWidth, which reads the owner's bounds.
    UpdateOwnerBounds();
    IcxEditPopupWindowOwner* edit = GetEdit();
    const RECT extent = ViewInfo()->GetBorderExtent();
    // Without an owning edit the preferred size is zero, and a height taken from it is just the
    // borders.
    const SIZE preferred = edit ? edit->GetPopupWindowClientPreferredSize() : SIZE{};
    const bool resized = edit && edit->IsPopupResized() && Sizeable();
    int width = CalculateWidth(resized, extent, preferred);
    int height = CalculateHeight(resized, extent, preferred);
    // The minimum sizes bind only a sizeable popup, and a minimum of 0 sets no bound.
    if (Sizeable()) {
        if (MinWidth() > 0)
            width = std::max(width, MinWidth());
        if (MinHeight() > 0)
            height = std::max(height, MinHeight());
    }
    ApplySize(width, height);
}

// A user's size or a fixed width is taken as it is, even if narrower than the editor. With auto
// size the wider of content and editor wins: content 150 with borders of 1 and 1 gives 152 beside
// an editor of 120, but 200 beside one of 200. With no auto size and no stored width, the editor's
// width is used.
int TcxComboBoxPopupWindow::CalculateWidth(bool resized, const RECT& extent, SIZE preferred)
{
    const int ownerWidth = OwnerScreenBounds().right - OwnerScreenBounds().left;
    if (resized || (!PopupAutoSize() && PopupWidth() > 0))
        return PopupWidth();
    if (PopupAutoSize())
        return std::max<int>(preferred.cx + extent.left + extent.right, ownerWidth);
    return ownerWidth;
}

// The height follows the preferred size when none is stored and the user has not resized, or when
// an auto-sized popup cannot be resized; the latter ignores a stored height. A preferred 160 with
// borders of 1 and 1 gives 162.
int TcxComboBoxPopupWindow::CalculateHeight(bool resized, const RECT& extent, SIZE preferred)
{
    if ((!resized && PopupHeight() == 0) || (!Sizeable() && PopupAutoSize()))
        return preferred.cy + extent.top + extent.bottom;
    return PopupHeight();
}

// ---- view info and view data -----------------------------------------------------------

TClass TcxCustomComboBoxViewInfo::StaticClass()
{
    return DefineClass<TcxCustomComboBoxViewInfo, TcxCustomTextEditViewInfo>("TcxCustomComboBoxViewInfo");
}

void TcxCustomComboBoxViewInfo::Construct()
{
    TcxCustomTextEditViewInfo::Construct();
    OnCustomDraw = Event<TcxCanvas*, const RECT&>::Bind(this, &TcxCustomComboBoxViewInfo::DoCustomDraw);
}

void TcxCustomComboBoxViewInfo::DoCustomDraw(TcxCanvas* canvas, const RECT& rect)
{
    TOwnerDrawState state{odComboBoxEdit};
    if (Focused)
        state = state + TOwnerDrawState{odSelected, odFocused};
    // The editor, when set, runs its own handlers; a cell has none, so the settings' handler gets
    // a null sender and must cope with it.
    if (Edit)
        return Edit->DoOnDrawItem(canvas, ItemIndex, rect, state);
    auto* properties = As<TcxCustomComboBoxProperties>(EditProperties);
    if (properties && properties->OnDrawItem)
        properties->OnDrawItem(nullptr, canvas, ItemIndex, rect, state);
}

TClass TcxCustomComboBoxViewData::StaticClass()
{
    return DefineClass<TcxCustomComboBoxViewData, TcxCustomDropDownEditViewData>("TcxCustomComboBoxViewData");
}

void TcxCustomComboBoxViewData::Calculate(TcxCanvas* canvas, const RECT& bounds, const POINT& p,
                                          TcxMouseButton button, TShiftState shift, TcxCustomEditViewInfo* viewInfo,
                                          bool isMouseEvent)
{
    TcxCustomDropDownEditViewData::Calculate(canvas, bounds, p, button, shift, viewInfo, isMouseEvent);
    auto* info = static_cast<TcxCustomComboBoxViewInfo*>(viewInfo);
    info->EditProperties = Properties();
    // A cell keeps the item its value named.
    if (!Edit)
        return;
    const bool ownerDrawn = ComboProperties()->DropDownListStyle() == lsFixedList && EditHasDrawItemHandler;
    // Without a fixed list and a draw handler the index is -1, which turns owner drawing off; so
    // does an editor with no current item.
    info->ItemIndex = ownerDrawn ? EditItemIndex : -1;
    info->IsOwnerDrawing = info->ItemIndex != -1;
    info->Edit = info->IsOwnerDrawing ? As<TcxCustomComboBox>(Edit) : nullptr;
}

void TcxCustomComboBoxViewData::EditValueToDrawValue(TcxCanvas* canvas, const Variant& editValue,
                                                     TcxCustomEditViewInfo* viewInfo)
{
    TcxCustomDropDownEditViewData::EditValueToDrawValue(canvas, editValue, viewInfo);
    auto* info = static_cast<TcxCustomComboBoxViewInfo*>(viewInfo);
    TcxCustomComboBoxProperties* properties = ComboProperties();
    info->ItemIndex = -1;
    // A cell has only its value, so the item is looked up by text; a text found at 2 is painted as
    // item 2, while -1 leaves the cell to ordinary drawing.
    if (properties->DropDownListStyle() == lsFixedList && properties->OnDrawItem)
        info->ItemIndex = properties->Items()->IndexOf(VarToStr(editValue));
    info->IsOwnerDrawing = info->ItemIndex != -1;
    info->EditProperties = properties;
    // Clears any editor set by Calculate, so DoCustomDraw takes the route through the settings.
    info->Edit = nullptr;
}

// ---- TcxComboBoxProperties -------------------------------------------------------------

TClass TcxComboBoxProperties::StaticClass()
{
    return DefineClass<TcxComboBoxProperties, TcxCustomComboBoxProperties>(
        "TcxComboBoxProperties", [](ClassBuilder<TcxComboBoxProperties>& b) {
            PublishComboBoxProperties(b, true);
        });
}

// ---- unit start-up ---------------------------------------------------------------------

namespace {
constinit TcxEditUnitStarts gComboBoxStarts;
}  // namespace

void cxDropDownEditInitialize()
{
    // One counter covers both kinds below, so a call registers both or neither.
    if (!gComboBoxStarts.Start())
        return;
    GetRegisteredEditProperties()->Register(TcxComboBoxProperties::StaticClass(),
                                            cxGetResourceString(scxSEditRepositoryComboBoxItem));
    GetRegisteredEditProperties()->Register(TcxPopupEditProperties::StaticClass(),
                                            cxGetResourceString(scxSEditRepositoryPopupItem));
}

void cxDropDownEditFinalize()
{
    // Counts down for both kinds and leaves their registrations in place.
    gComboBoxStarts.End();
}
