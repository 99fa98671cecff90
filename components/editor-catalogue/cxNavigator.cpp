/*
 * Draws a strip of navigation buttons and turns clicks on them into actions of a bound data
 * control. A changed button setting goes through the owner interface, which marks the layout
 * dirty, fits the size and repaints. The view info keeps the button rectangles, the hot, pressed
 * and focused button and the timers for repeat and hint, and the control feeds it mouse and key
 * events. A click travels back through the button to its own handler, or else to the collection's
 * handler and then the bound control's action. Such handlers may free the navigator, so code that
 * goes on after a click first reads a liveness token taken before it. The bound control reports
 * state changes through a notifier.
 */
#include "components/editor-catalogue/cxNavigator.h"

#include <algorithm>

#include "components/editors/cxEditUtils.h"
#include "components/foundation/cxGeometry.h"
#include "components/foundation/cxWinXPLookAndFeelPainters.h"
#include "components/foundation/dxThemeManager.h"
#include "components/foundation/dxUxTheme.h"
#include "platform/windows/winuser.h"

using namespace hostlib;

TClass TcxNavigatorControlNotifier::StaticClass()
{
    return DefineClass<TcxNavigatorControlNotifier, TObject>("TcxNavigatorControlNotifier");
}

// Null and navigators already listed are ignored, so binding twice still gives one refresh, and
// one RemoveNavigator undoes it.
void TcxNavigatorControlNotifier::AddNavigator(IcxNavigatorOwner* navigator)
{
    if (navigator && std::find(list_.begin(), list_.end(), navigator) == list_.end()) list_.push_back(navigator);
}

// A navigator that is not listed is ignored: std::remove then returns end() and the erased range
// is empty.
void TcxNavigatorControlNotifier::RemoveNavigator(IcxNavigatorOwner* navigator)
{
    list_.erase(std::remove(list_.begin(), list_.end(), navigator), list_.end());
}

void TcxNavigatorControlNotifier::RefreshNavigatorButtons()
{
    // A navigator may unbind itself while it refreshes.
    const std::vector<IcxNavigatorOwner*> list = list_;
    // Walks the copy, since an erase from list_ would invalidate its iterators, and looks each
    // entry up in the live list before calling it. With A and B listed, if A's refresh removes B,
    // the search fails for B and its pointer, which may be dead by then, is compared but not
    // dereferenced.
    for (IcxNavigatorOwner* navigator : list)
        if (std::find(list_.begin(), list_.end(), navigator) != list_.end()) navigator->NavigatorButtonsStateChanged();
}

// ---- shared images -----------------------------------------------------------------------------

namespace quelvo_resources {
void Register_catalogue();
}

// Builds the list at the first call and hands out the same one afterwards. The caller borrows the
// pointer and must not free it.
TCustomImageList* cxNavigatorImages()
{
    // Freed when the program ends.
    static const ObjectPtr<TImageList> images = [] {
        // Has to come before the bitmap is loaded by name below, which needs the resources to be
        // registered.
        quelvo_resources::Register_catalogue();
        ObjectPtr<TImageList> list = MakeObject<TImageList>(static_cast<TComponent*>(nullptr));
        // The size is set before the bitmap is added, because an image list cuts a wide bitmap
        // into images of its current width. One strip thus yields the glyphs for all buttons, and
        // a button's default index picks its own.
        list->SetSize(12, 11);
        const ObjectPtr<TBitmap> bitmap = MakeObject<TBitmap>();
        bitmap->LoadFromResourceName("CXNAVIGATORBUTTONS");
        list->AddMasked(bitmap.get(), cxNavigatorMaskColor);
        return list;
    }();
    return images.get();
}

// ---- TcxNavigatorButton ------------------------------------------------------------------------

TClass TcxNavigatorButton::StaticClass()
{
    return DefineClass<TcxNavigatorButton, TPersistent>("TcxNavigatorButton", [](ClassBuilder<TcxNavigatorButton>& b) {
        b.Property("Enabled", &TcxNavigatorButton::Enabled, &TcxNavigatorButton::SetEnabled).Default(true);
        b.Property("Hint", &TcxNavigatorButton::Hint, &TcxNavigatorButton::SetHint);
        b.Property("ImageIndex", &TcxNavigatorButton::ImageIndex, &TcxNavigatorButton::SetImageIndex).Default(-1);
        // Stored only when the visibility was assigned. A value chosen by InitVisible stays out of
        // the stored form and is worked out again from the bound control.
        b.Property("Visible", &TcxNavigatorButton::Visible, &TcxNavigatorButton::SetVisible)
            .Stored([](const TcxNavigatorButton& button) { return button.IsVisibleAssigned(); });
    });
}

// The default index is the button's identity: it picks the default hint and glyph, the rule for
// being enabled, and the action that a click runs.
void TcxNavigatorButton::Construct(TcxCustomNavigatorButtons* buttons, int defaultIndex)
{
    buttons_ = buttons;
    defaultIndex_ = defaultIndex;
}

TPersistent* TcxNavigatorButton::GetOwner() const { return buttons_; }

IcxNavigatorOwner* TcxNavigatorButton::Navigator() const { return buttons_ ? buttons_->Navigator() : nullptr; }

// Uses the setters, so the owner hears of each setting that differs and of none that is equal.
void TcxNavigatorButton::Assign(TPersistent* source)
{
    auto* other = As<TcxNavigatorButton>(source);
    if (!other) return TPersistent::Assign(source);
    SetEnabled(other->enabled_);
    SetHint(other->hint_);
    SetImageIndex(other->imageIndex_);
    SetVisible(other->visible_);
    // Copied after SetVisible, which turns the mark on whenever the value changes. In the other
    // order a source with an unassigned visibility could leave this button marked as assigned.
    visibleAssigned_ = other->visibleAssigned_;
    OnClick = other->OnClick;
}

// Asks for the enabled state at the moment of the click and not from the flag the view info cached
// for painting.
void TcxNavigatorButton::Click()
{
    if (GetInternalEnabled()) DoClick();
}

// Does not test whether the button is enabled; callers do that first. The button's own OnClick
// replaces everything else. Without one, the collection's OnButtonClick runs and may set done, and
// the built-in action follows if done is still false.
void TcxNavigatorButton::DoClick()
{
    if (OnClick) return OnClick(this);
    bool done = false;
    // The application's handler may free the navigator and with it these buttons.
    IcxNavigatorOwner* navigator = Navigator();
    const auto alive = navigator ? navigator->GetNavigatorControl()->AliveToken() : nullptr;
    if (buttons_->OnButtonClick) buttons_->OnButtonClick(buttons_, defaultIndex_, done);
    // Reads the token alone and no member, since this button may already be gone. Without a
    // navigator there is no token, and the click simply goes on.
    if (alive && !*alive) return;
    if (!done) buttons_->DoButtonClick(defaultIndex_);
}

void TcxNavigatorButton::SetEnabled(bool value)
{
    if (value == enabled_) return;
    enabled_ = value;
    if (!Navigator()) return;
    // A hidden button takes no room and is not drawn, so it skips the refresh and just reports the
    // change.
    if (visible_) Navigator()->RefreshNavigator();
    Navigator()->NavigatorChanged(nctLayout);
}

void TcxNavigatorButton::SetHint(const std::string& value)
{
    if (value == hint_) return;
    hint_ = value;
    if (Navigator()) Navigator()->NavigatorChanged(nctProperties);
}

void TcxNavigatorButton::SetImageIndex(int value)
{
    if (value == imageIndex_) return;
    imageIndex_ = value;
    if (!Navigator()) return;
    if (visible_) Navigator()->RefreshNavigator();
    Navigator()->NavigatorChanged(nctLayout);
}

void TcxNavigatorButton::SetVisible(bool value) { ChangeVisible(value, true); }

void TcxNavigatorButton::InitVisible(bool value) { ChangeVisible(value, false); }

// Shared by SetVisible, which marks the button as assigned, and InitVisible, which does not. An
// equal value returns before the mark or the navigator is touched. Visibility alters the number of
// buttons in the strip, hence the size notification instead of the layout one.
void TcxNavigatorButton::ChangeVisible(bool value, bool fromOutside)
{
    if (value == visible_) return;
    visible_ = value;
    if (fromOutside) visibleAssigned_ = true;
    if (!Navigator()) return;
    Navigator()->RefreshNavigator();
    Navigator()->NavigatorChanged(nctSize);
}

// Both the button's own switch and the collection's rule must agree. Unlike Navigator, this
// dereferences buttons_ untested, so the button must belong to a collection.
bool TcxNavigatorButton::GetInternalEnabled() const { return enabled_ && buttons_->GetButtonEnabled(defaultIndex_); }

std::string TcxNavigatorButton::GetInternalHint() const
{
    return hint_.empty() ? buttons_->GetButtonHint(defaultIndex_) : hint_;
}

// The condition must stay the same as in GetInternalImages, or the index would be applied to the
// wrong list. With a custom list and imageIndex_ 3, both choose the custom list's image 3; with
// imageIndex_ -1, or without a custom list, both fall back to the shared list and the default
// index.
int TcxNavigatorButton::GetInternalImageIndex() const
{
    return buttons_->Images() && imageIndex_ >= 0 ? imageIndex_ : defaultIndex_;
}

TCustomImageList* TcxNavigatorButton::GetInternalImages() const
{
    return buttons_->Images() && imageIndex_ >= 0 ? buttons_->Images() : cxNavigatorImages();
}

// Measured on the list that supplies this button's glyph, so buttons with shared and custom images
// can differ in width within one strip.
SIZE TcxNavigatorButton::GetImageSize() const
{
    TCustomImageList* images = GetInternalImages();
    return SIZE{images->Width(), images->Height()};
}

// ---- TcxCustomNavigatorButtons -----------------------------------------------------------------

namespace {

// The order must follow the button indexes, since GetButtonHint subscripts the table directly. It
// holds pointers to the resource strings, so the text is fetched at each request.
const TcxResourceString* const kButtonHints[NavigatorButtonCount] = {
    &cxNavigatorHint_First, &cxNavigatorHint_PriorPage, &cxNavigatorHint_Prior, &cxNavigatorHint_Next,
    &cxNavigatorHint_NextPage, &cxNavigatorHint_Last, &cxNavigatorHint_Insert, &cxNavigatorHint_Delete,
    &cxNavigatorHint_Edit, &cxNavigatorHint_Post, &cxNavigatorHint_Cancel, &cxNavigatorHint_Refresh,
    &cxNavigatorHint_SaveBookmark, &cxNavigatorHint_GotoBookmark, &cxNavigatorHint_Filter,
};

}  // namespace

TClass TcxCustomNavigatorButtons::StaticClass()
{
    return DefineClass<TcxCustomNavigatorButtons, TPersistent>("TcxCustomNavigatorButtons");
}

// The change link is made first, because SetImages registers it with the image list and relies on
// its being there.
void TcxCustomNavigatorButtons::Construct(IcxNavigatorOwner* navigator)
{
    navigator_ = navigator;
    imageChangeLink_ = MakeObject<TChangeLink>();
    imageChangeLink_->OnChange = TNotifyEvent::Bind(this, &TcxCustomNavigatorButtons::ImageListChange);
    CreateButtons();
}

void TcxCustomNavigatorButtons::Destroy()
{
    // The image list would otherwise keep a pointer to the link, which goes away with this object.
    if (images_) images_->UnRegisterChanges(imageChangeLink_.get());
    DestroyButtons();
    TPersistent::Destroy();
}

void TcxCustomNavigatorButtons::CreateButtons()
{
    // Position and default index are the same number, which lets Button, the hint table and the
    // actions share one index.
    for (int i = 0; i < NavigatorButtonCount; ++i) buttons_.push_back(CreateObject<TcxNavigatorButton>(this, i));
}

void TcxCustomNavigatorButtons::DestroyButtons()
{
    // The list holds plain pointers that this collection owns, so they are freed by hand and then
    // cleared to leave none behind.
    for (TcxNavigatorButton* button : buttons_) button->Free();
    buttons_.clear();
}

TPersistent* TcxCustomNavigatorButtons::GetOwner() const
{
    return navigator_ ? navigator_->GetNavigatorOwner() : nullptr;
}

void TcxCustomNavigatorButtons::Assign(TPersistent* source)
{
    auto* other = As<TcxCustomNavigatorButtons>(source);
    if (!other) return TPersistent::Assign(source);
    // Pairs the buttons by position and stops at the shorter collection; buttons beyond that keep
    // their settings.
    for (int i = 0; i < std::min(ButtonCount(), other->ButtonCount()); ++i) buttons_[i]->Assign(other->buttons_[i]);
    SetConfirmDelete(other->confirmDelete_);
    SetImages(other->images_);
    OnButtonClick = other->OnButtonClick;
}

// Answers null for an index outside the list, which is how ClickButton comes to ignore such an
// index.
TcxNavigatorButton* TcxCustomNavigatorButtons::Button(int index) const
{
    return index >= 0 && index < ButtonCount() ? buttons_[index] : nullptr;
}

void TcxCustomNavigatorButtons::ClickButton(int index)
{
    if (TcxNavigatorButton* button = Button(index)) button->Click();
}

void TcxCustomNavigatorButtons::SetImages(TCustomImageList* value)
{
    if (value == images_) return;
    // The link leaves the old list before the pointer is replaced; otherwise changes in a list no
    // longer used would still refresh the navigator.
    if (images_) images_->UnRegisterChanges(imageChangeLink_.get());
    images_ = value;
    if (images_) {
        images_->RegisterChanges(imageChangeLink_.get());
        // Asks that the owner be told when the image list is freed. When that owner is a
        // TcxCustomNavigator, its Notification answers with SetImages(nullptr), so no pointer to a
        // freed list stays here.
        if (TComponent* owner = navigator_ ? navigator_->GetNavigatorOwner() : nullptr) images_->FreeNotification(owner);
    }
    if (!navigator_) return;
    navigator_->RefreshNavigator();
    navigator_->NavigatorChanged(nctLayout);
}

void TcxCustomNavigatorButtons::SetConfirmDelete(bool value)
{
    if (value == confirmDelete_) return;
    confirmDelete_ = value;
    if (navigator_) navigator_->NavigatorChanged(nctProperties);
}

void TcxCustomNavigatorButtons::ImageListChange(TObject*)
{
    if (navigator_) navigator_->RefreshNavigator();
}

// The common rule, the same for every index: there is a navigator control and it is enabled.
// TcxNavigatorControlButtons adds the state of the bound control to it.
bool TcxCustomNavigatorButtons::GetButtonEnabled(int)
{
    TWinControl* control = navigator_ ? navigator_->GetNavigatorControl() : nullptr;
    return control && control->Enabled();
}

std::string TcxCustomNavigatorButtons::GetButtonHint(int index)
{
    if (index < 0 || index >= NavigatorButtonCount) return "";
    return cxGetResourceString(*kButtonHints[index]);
}

// ---- TcxNavigatorControlButtons ----------------------------------------------------------------

TClass TcxNavigatorControlButtons::StaticClass()
{
    return DefineClass<TcxNavigatorControlButtons, TcxCustomNavigatorButtons>(
        "TcxNavigatorControlButtons", [](ClassBuilder<TcxNavigatorControlButtons>& b) {
            using B = TcxNavigatorControlButtons;
            b.EventProperty("OnButtonClick", &B::OnButtonClick);
            b.Property("ConfirmDelete", &B::ConfirmDelete, &B::SetConfirmDelete).Default(true);
            b.Property("Images", &B::Images, &B::SetImages);
            // The button entries from here on have a getter and no setter, as the objects belong
            // to the collection and only their own properties are there to be edited.
            b.Property("First", &B::First);
            b.Property("PriorPage", &B::PriorPage);
            b.Property("Prior", &B::Prior);
            b.Property("Next", &B::Next);
            b.Property("NextPage", &B::NextPage);
            b.Property("Last", &B::Last);
            b.Property("Insert", &B::Insert);
            b.Property("Delete", &B::Delete);
            b.Property("Edit", &B::Edit);
            b.Property("Post", &B::Post);
            b.Property("Cancel", &B::Cancel);
            b.Property("Refresh", &B::Refresh);
            b.Property("SaveBookmark", &B::SaveBookmark);
            b.Property("GotoBookmark", &B::GotoBookmark);
            b.Property("Filter", &B::Filter);
        });
}

void TcxNavigatorControlButtons::DoButtonClick(int index)
{
    // The action raises the application's events, whose handler may free the navigator.
    IcxNavigatorOwner* navigator = Navigator();
    const auto alive = navigator ? navigator->GetNavigatorControl()->AliveToken() : nullptr;
    if (IcxNavigator* control = GetControl()) control->DoAction(index);
    // An action can change which buttons apply, as a move to the last record turns Next off, so
    // the enabled flags are read again. This is skipped when the navigator was freed meanwhile.
    if (alive && *alive) navigator->NavigatorButtonsStateChanged();
}

// Runs the general tests first, then asks the bound control about the one action. Called for
// painting as well as before a click, so both follow the same rule.
bool TcxNavigatorControlButtons::GetButtonEnabled(int index)
{
    IcxNavigator* control = GetControl();
    if (!control || !TcxCustomNavigatorButtons::GetButtonEnabled(index)) return false;
    // While the bound control is not active, the filter button is the one exception that may stay
    // enabled.
    if (!control->GetNavigatorIsActive() && index != NBDI_FILTER) return false;
    switch (index) {
    case NBDI_FIRST:
    case NBDI_PRIORPAGE:
    case NBDI_PRIOR: return !control->IsBOF();
    case NBDI_NEXT:
    case NBDI_NEXTPAGE:
    case NBDI_LAST: return !control->IsEOF();
    case NBDI_INSERT: return control->CanInsert();
    case NBDI_DELETE: return control->CanDelete();
    // Edit excludes Post and Cancel. With CanEdit true, GetIsEditing false enables Edit, and
    // GetIsEditing true enables the other two; with CanEdit false all three are off.
    case NBDI_EDIT: return control->CanEdit() && !control->GetIsEditing();
    case NBDI_POST:
    case NBDI_CANCEL: return control->CanEdit() && control->GetIsEditing();
    case NBDI_GOTOBOOKMARK: return control->IsBookmarkAvailable();
    // Indexes without a case, such as NBDI_FILTER, need no more than the tests above.
    default: return true;
    }
}

void TcxNavigatorControlButtons::ReleaseBookmark()
{
    IcxNavigator* control = GetControl();
    if (control && control->IsBookmarkAvailable()) control->ClearBookmark();
}

// ---- TcxNavigatorViewInfo ----------------------------------------------------------------------

namespace {

// Milliseconds. A held button waits 400 before its first repeat tick and 100 between later ones,
// so holding it for a second gives ticks at about 400, 500 and so on up to 1000, seven in all.
constexpr unsigned kFirstRepeatDelay = 400;
constexpr unsigned kRepeatInterval = 100;
constexpr unsigned kHintPause = 500;
constexpr int kPushButtonPart = 1;

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

// The timer has no owner component, so the returned pointer alone frees it. It is disabled before
// the interval and handler are set, and whoever needs it switches it on.
ObjectPtr<TTimer> NewTimer(unsigned interval, TNotifyEvent onTimer)
{
    ObjectPtr<TTimer> timer = MakeObject<TTimer>(static_cast<TComponent*>(nullptr));
    timer->SetEnabled(false);
    timer->SetInterval(interval);
    timer->OnTimer = std::move(onTimer);
    return timer;
}

// Covers keys, commands, mouse buttons, the wheel and moves over the non-client area. WM_MOUSEMOVE
// lies just below WM_LBUTTONDOWN and so outside the range: a hint stays up while the mouse moves
// within its button, and SetHot handles the change to another.
bool EndsHint(UINT message)
{
    return (message >= WM_KEYFIRST && message <= 0x0108) || message == 0xB000 || message == 0xB001 ||
           message == 0xB016 || message == 0xB017 || message == WM_COMMAND ||
           (message >= WM_LBUTTONDOWN && message <= WM_MOUSEWHEEL) || message == WM_NCMOUSEMOVE;
}

}  // namespace

TClass TcxNavigatorViewInfo::StaticClass()
{
    return DefineClass<TcxNavigatorViewInfo, TObject>("TcxNavigatorViewInfo");
}

void TcxNavigatorViewInfo::Construct(IcxNavigatorOwner* navigator)
{
    navigator_ = navigator;
    repeatTimer_ = NewTimer(kFirstRepeatDelay, TNotifyEvent::Bind(this, &TcxNavigatorViewInfo::RepeatTimerTick));
    hintTimer_ = NewTimer(kHintPause, TNotifyEvent::Bind(this, &TcxNavigatorViewInfo::HintTimerTick));
}

void TcxNavigatorViewInfo::Destroy()
{
    // Comes before the timers are freed, because HintActivate switches hintTimer_ off.
    HintActivate(false);
    repeatTimer_.reset();
    hintTimer_.reset();
    TObject::Destroy();
}

// Asked for at each use instead of being kept, so a changed look takes effect without a cache to
// reset.
TcxCustomLookAndFeelPainterClass TcxNavigatorViewInfo::Painter()
{
    return navigator_->GetNavigatorLookAndFeel()->GetAvailablePainter(totButton);
}

void TcxNavigatorViewInfo::Clear()
{
    buttons_.clear();
    hotButton_ = pressedButton_ = nullptr;
}

// Gives -1 for null as well as for a button not in the layout. InvalidateButton ignores -1, so the
// two can be chained without a test in between.
int TcxNavigatorViewInfo::IndexOf(const TcxNavigatorButton* button) const
{
    for (int i = 0; i < ButtonCount(); ++i)
        if (button && buttons_[i].Button == button) return i;
    return -1;
}

// Lays the visible buttons out in one row and changes the requested width and height, through the
// references, to a size that the row fills exactly. Called before a resize as well as for the
// current size, so it must not assume that the arguments match the control.
void TcxNavigatorViewInfo::CheckSize(int& width, int& height)
{
    // The layout made here lacks the Enabled and Hint values. Calculate fills those and clears the
    // flag; after any other caller it stays set, so the next paint or mouse event fetches them.
    dirty_ = true;
    TcxCustomNavigatorButtons* all = navigator_->GetNavigatorButtons();
    std::vector<TcxNavigatorButton*> visible;
    for (int i = 0; i < all->ButtonCount(); ++i)
        if (all->Button(i)->Visible()) visible.push_back(all->Button(i));
    buttons_.resize(visible.size());
    if (IndexOf(hotButton_) < 0 || !hotButton_->Visible()) hotButton_ = nullptr;
    if (IndexOf(pressedButton_) < 0 || !pressedButton_->Visible()) pressedButton_ = nullptr;
    const int count = static_cast<int>(visible.size());
    TcxCustomLookAndFeelPainterClass painter = Painter();
    std::vector<int> widths(visible.size());
    int sum = 0, minHeight = 0;
    for (int k = 0; k < count; ++k) {
        buttons_[k].Button = visible[k];
        const RECT borders = painter->ButtonGroupBorderSizes(count, k);
        // The extra pixel matches the one GlyphRect takes off again. An image 12 wide with borders
        // of 2 and 2 gives 17, and 17 - 2 - 2 - 1 is 12, so at the smallest width the glyph just
        // fits.
        widths[k] = visible[k]->GetImageSize().cx + borders.left + borders.right + 1;
        sum += widths[k];
        minHeight = std::max<int>(minHeight, borders.top + borders.bottom + 1);
    }
    height = std::max(height, minHeight);
    int extra = 0;
    // A width that is too small grows to the sum. Without buttons the width becomes 0, which also
    // keeps the count out of the division. Otherwise the surplus is shared evenly and the
    // remainder dropped: a sum of 51 for 3 buttons and a requested 100 give 16 extra each and a
    // width of 99.
    if (width < sum) width = sum;
    else if (count == 0) width = 0;
    else {
        extra = (width - sum) / count;
        width = sum + count * extra;
    }
    // Just the origin is taken from the current bounds. Widths and height come from the arguments,
    // because SetBounds calls this before the new size is in force.
    const RECT bounds = navigator_->GetNavigatorBounds();
    int x = bounds.left;
    for (int k = 0; k < count; ++k) {
        buttons_[k].Bounds = RECT{x, bounds.top, x + widths[k] + extra, bounds.top + height};
        x = buttons_[k].Bounds.right;
    }
}

// Brings the whole cache up to date for the current size. The fitted width and height are not
// applied to the control here; that is done by RefreshNavigator and SetBounds. The dirty flag is
// cleared last, since CheckSize sets it.
void TcxNavigatorViewInfo::Calculate()
{
    const RECT bounds = navigator_->GetNavigatorBounds();
    int width = Width(bounds), height = Height(bounds);
    CheckSize(width, height);
    for (TcxNavigatorButtonViewInfo& b : buttons_) {
        b.Enabled = b.Button->GetInternalEnabled();
        b.Hint = b.Button->GetInternalHint();
    }
    dirty_ = false;
}

// PtInRect leaves out the right and bottom edges, so neighbours do not share a pixel: a point at
// one button's right edge already belongs to the next button.
int TcxNavigatorViewInfo::GetButtonIndexAt(const POINT& p) const
{
    for (int i = 0; i < ButtonCount(); ++i)
        if (PtInRect(&buttons_[i].Bounds, p)) return i;
    return -1;
}

// The pressed look needs the mouse over the pressed button. Sliding off shows it normal again and
// sliding back shows it pressed, while pressedButton_ stays the same. The index must be valid.
TcxButtonState TcxNavigatorViewInfo::GetButtonState(int index) const
{
    const TcxNavigatorButtonViewInfo& b = buttons_[index];
    if (!b.Enabled) return cxbsDisabled;
    if (b.Button == hotButton_ && b.Button == pressedButton_) return cxbsPressed;
    if (b.Button == hotButton_) return cxbsHot;
    return cxbsNormal;
}

TcxNavigatorButton* TcxNavigatorViewInfo::HotButton() const { return hotButton_; }

TcxNavigatorButton* TcxNavigatorViewInfo::PressedButton() const { return pressedButton_; }

// Corrects the focus when asked: a focused button that was hidden gives way to the first visible
// one. The result is null when no button is visible.
TcxNavigatorButton* TcxNavigatorViewInfo::FocusedButton()
{
    if (focusedButton_ && !focusedButton_->Visible()) focusedButton_ = nullptr;
    if (!focusedButton_) {
        TcxCustomNavigatorButtons* all = navigator_->GetNavigatorButtons();
        for (int i = 0; i < all->ButtonCount() && !focusedButton_; ++i)
            if (all->Button(i)->Visible()) focusedButton_ = all->Button(i);
    }
    return focusedButton_;
}

void TcxNavigatorViewInfo::InvalidateButton(int index)
{
    TWinControl* control = navigator_->GetNavigatorControl();
    if (index < 0 || index >= ButtonCount() || !control->HandleAllocated()) return;
    ::InvalidateRect(control->Handle(), &buttons_[index].Bounds, FALSE);
}

// ---- painting ----

RECT TcxNavigatorViewInfo::GlyphRect(int index, TcxCustomLookAndFeelPainterClass painter, TcxButtonState state)
{
    const RECT b = buttons_[index].Bounds;
    const RECT borders = painter->ButtonGroupBorderSizes(ButtonCount(), index);
    const SIZE image = buttons_[index].Button->GetImageSize();
    RECT r;
    // When the image does not fit in either direction, the area inside the borders is used in
    // place of a centred rectangle. Centring example: a button 20 wide with an image 12 wide
    // starts the glyph 4 pixels from the left.
    if (Width(b) - borders.left - borders.right - 1 < image.cx || Height(b) - borders.top - borders.bottom - 1 < image.cy)
        r = RECT{b.left + borders.left, b.top + borders.top, b.right - borders.right - 1, b.bottom - borders.bottom - 1};
    else {
        const int x = b.left + (Width(b) - image.cx) / 2, y = b.top + (Height(b) - image.cy) / 2;
        r = RECT{x, y, x + image.cx, y + image.cy};
    }
    if (state == cxbsPressed) OffsetRect(&r, 1, 1);
    return r;
}

void TcxNavigatorViewInfo::DrawGlyph(int index, TcxCustomLookAndFeelPainterClass painter, TcxButtonState state,
                                     const RECT& glyph)
{
    TcxNavigatorButton* button = buttons_[index].Button;
    TCustomImageList* images = button->GetInternalImages();
    ObjectPtr<TBitmap> background;
    // Null when the painter is not the native one or no theme can be opened. No background bitmap
    // is made then, and the glyph is drawn with the button colour alone.
    HTHEME theme = painter->LookAndFeelStyle() == lfsNative ? OpenTheme(totButton) : nullptr;
    if (theme) {
        // The themed face under the glyph, so the glyph sits on it.
        background = MakeObject<TBitmap>();
        background->SetSize(images->Width(), images->Height());
        RECT face = buttons_[index].Bounds;
        // Moves the button's bounds into the bitmap's coordinates, whose origin is the glyph's
        // corner. With the button at 10, 4 and the glyph at 14, 8 the face starts at -4, -4, so
        // the bitmap receives just the part of the face that lies behind the glyph.
        OffsetRect(&face, -glyph.left, -glyph.top);
        dxUxTheme::DrawThemeBackground(theme, background->Canvas()->Handle(), kPushButtonPart,
                                       BtnStateToXPBtnState(state), &face, nullptr);
    }
    ::DrawGlyph(canvas_.get(), images, button->GetInternalImageIndex(),
                RECT{glyph.left, glyph.top, glyph.left + images->Width(), glyph.top + images->Height()},
                painter->ButtonColor(state), state != cxbsDisabled, background.get());
}

// Paints from the inside out, the glyph before the face, with the clip region protecting what is
// already drawn. The index must be valid and canvas_ must have been set by Paint.
void TcxNavigatorViewInfo::PaintButton(int index)
{
    const RECT bounds = buttons_[index].Bounds;
    if (!canvas_->RectVisible(bounds)) return;
    TcxCustomLookAndFeelPainterClass painter = Painter();
    const TcxButtonState state = GetButtonState(index);
    const bool native = painter->LookAndFeelStyle() == lfsNative;
    HTHEME theme = native ? OpenTheme(totButton) : nullptr;
    const bool transparent =
        theme && dxUxTheme::IsThemeBackgroundPartiallyTransparent(theme, kPushButtonPart, BtnStateToXPBtnState(state));
    const RECT frame = transparent ? cxRectInflate(bounds, 1, 1) : bounds;
    // Such a face lets what is behind it show through, so the parent's background has to be there
    // before the glyph and the face are drawn.
    if (transparent) {
        RECT behind = bounds;
        dxUxTheme::DrawThemeParentBackground(navigator_->GetNavigatorControl()->Handle(), canvas_->Handle(), &behind);
    }
    const RECT glyph = GlyphRect(index, painter, state);
    DrawGlyph(index, painter, state, glyph);
    if (navigator_->GetNavigatorTabStop() && navigator_->GetNavigatorFocused() && FocusedButton() == buttons_[index].Button)
        canvas_->DrawFocusRect(glyph);
    // Takes the glyph and its focus rectangle out of the clip region; otherwise the face drawn
    // next would cover them.
    canvas_->ExcludeClipRect(glyph);
    painter->DrawButtonInGroup(canvas_.get(), frame, state, ButtonCount(), index, clWindow);
    // Keeps the later painting of this pass, the group border included, off the finished native
    // button.
    if (native) canvas_->ExcludeClipRect(bounds);
}

void TcxNavigatorViewInfo::Paint()
{
    // Wrapped anew for each paint around the navigator's current canvas. PaintButton and DrawGlyph
    // work on this member, so it has to be set before the loop.
    canvas_.reset(CreateObject<TcxCanvas>(navigator_->GetNavigatorCanvas()));
    if (dirty_) Calculate();
    for (int i = 0; i < ButtonCount(); ++i) PaintButton(i);
    TWinControl* control = navigator_->GetNavigatorControl();
    // In the designer an enabled navigator gets its border drawn as selected even without mouse or
    // focus.
    const bool designing = control->ComponentState().Contains(csDesigning) && control->Enabled();
    Painter()->DrawButtonGroupBorder(canvas_.get(), navigator_->GetNavigatorBounds(), false, selected_ || designing);
}

// Tracks whether the frame is highlighted: a button is hot or pressed, or the navigator has the
// focus. The input methods of the control call it after the view info has taken the event, and it
// invalidates nothing unless the answer changed.
void TcxNavigatorViewInfo::UpdateSelected()
{
    if (!Painter()->IsButtonHotTrack()) return;
    const bool selected = hotButton_ || pressedButton_ || navigator_->GetNavigatorFocused();
    if (selected == selected_) return;
    selected_ = selected;
    TWinControl* control = navigator_->GetNavigatorControl();
    if (!control->HandleAllocated()) return;
    const RECT r = navigator_->GetNavigatorBounds();
    // Only the one-pixel frame changes.
    const RECT edges[4] = {{r.left, r.top, r.right, r.top + 1}, {r.left, r.bottom - 1, r.right, r.bottom},
                           {r.left, r.top, r.left + 1, r.bottom}, {r.right - 1, r.top, r.right, r.bottom}};
    for (const RECT& edge : edges) ::InvalidateRect(control->Handle(), &edge, FALSE);
}

// Compares the current enabled states with the cached ones and repaints just the buttons that
// differ. A dirty layout is left alone, because Calculate will read the states anyway before the
// next paint.
void TcxNavigatorViewInfo::ButtonsStateChanged()
{
    if (dirty_) return;
    for (int i = 0; i < ButtonCount(); ++i) {
        const bool enabled = buttons_[i].Button->GetInternalEnabled();
        if (enabled == buttons_[i].Enabled) continue;
        buttons_[i].Enabled = enabled;
        InvalidateButton(i);
    }
}

// ---- mouse and keys ----

void TcxNavigatorViewInfo::MouseDown(TMouseButton button, int x, int y)
{
    if (button != mbLeft) return;
    HintActivate(false);
    if (dirty_) Calculate();
    const int index = GetButtonIndexAt(POINT{x, y});
    if (index < 0 || GetButtonState(index) == cxbsDisabled) return;
    // Set again on each press, since an earlier hold may have left the interval at 100.
    repeatTimer_->SetInterval(kFirstRepeatDelay);
    repeatTimer_->SetEnabled(true);
    // Pressing a button also gives it the focus within the strip, so the arrow keys go on from
    // there.
    pressedButton_ = focusedButton_ = buttons_[index].Button;
    InvalidateButton(index);
}

void TcxNavigatorViewInfo::SetHot(int index)
{
    TcxNavigatorButton* hot = index >= 0 ? buttons_[index].Button : nullptr;
    if (hot == hotButton_) return;
    // The old index is looked up while hotButton_ still names the old button. Disabled buttons are
    // not invalidated, as their state is cxbsDisabled with or without the mouse.
    const int old = IndexOf(hotButton_);
    if (old >= 0 && buttons_[old].Enabled) InvalidateButton(old);
    if (index >= 0 && buttons_[index].Enabled) InvalidateButton(index);
    hotButton_ = hot;
    // Three cases: off the buttons the hint goes away, with a hint already up it changes at once
    // to the new button's text, and otherwise the pause starts first.
    if (!hot) HintActivate(false);
    else if (hintShowing_) HintActivate(true);
    else hintTimer_->SetEnabled(true);
}

void TcxNavigatorViewInfo::MouseMove(int x, int y)
{
    if (dirty_) Calculate();
    SetHot(GetButtonIndexAt(POINT{x, y}));
}

void TcxNavigatorViewInfo::StopRepeat() { repeatTimer_->SetEnabled(false); }

void TcxNavigatorViewInfo::MouseUp(int x, int y)
{
    StopRepeat();
    TcxNavigatorButton* pressed = pressedButton_;
    // Cleared before the button is repainted and clicked, so both the paint and the click's
    // handler find it released.
    pressedButton_ = nullptr;
    InvalidateButton(IndexOf(pressed));
    // Starts the pause that the press had stopped. If no button is hot when it runs out,
    // HintActivate returns without showing anything.
    hintTimer_->SetEnabled(true);
    if (dirty_) Calculate();
    // Only a release over the pressed button clicks it: sliding off cancels.
    const int index = GetButtonIndexAt(POINT{x, y});
    // Has to stay the last statement: the click's handler may free the navigator and this object
    // with it.
    if (pressed && index >= 0 && buttons_[index].Button == pressed) pressed->Click();
}

// Runs while a button is held. It first makes sure that the mouse is still down, then changes to
// the shorter interval, and then repeats the click where the button allows it.
void TcxNavigatorViewInfo::RepeatTimerTick(TObject*)
{
    // The release may have reached another window, so the mouse button itself is asked. If it is
    // up, the tick plays the release. Should GetCursorPos fail, the point stays at -1, -1, outside
    // the strip, and nothing is clicked.
    if ((GetAsyncKeyState(VK_LBUTTON) & 0x8000) == 0) {
        StopRepeat();
        POINT p{-1, -1};
        TWinControl* control = navigator_->GetNavigatorControl();
        if (GetCursorPos(&p) && control->HandleAllocated()) ScreenToClient(control->Handle(), &p);
        return MouseUp(p.x, p.y);
    }
    repeatTimer_->SetInterval(kRepeatInterval);
    TcxNavigatorButton* pressed = pressedButton_;
    // Sliding off the button suspends the repeat without stopping the timer, so sliding back
    // resumes it. The enabled test matters at each tick, since a step may have reached the first
    // or last record.
    if (!pressed || pressed != hotButton_ || !pressed->GetInternalEnabled()) return;
    // Holding repeats Prior and Next alone; the other buttons act once, on release.
    if (pressed->DefaultIndex() != NBDI_PRIOR && pressed->DefaultIndex() != NBDI_NEXT) return;
    // The click's handler may free the navigator, and this with it, before it raises.
    const auto alive = navigator_->GetNavigatorControl()->AliveToken();
    try {
        pressed->DoClick();
    } catch (...) {
        // Without this the timer would go on and the same click could raise again at the next
        // tick. The token is read first, because the timer is a member of an object that may be
        // gone.
        if (*alive) StopRepeat();
        throw;
    }
}

void TcxNavigatorViewInfo::MoveFocus(int step)
{
    const int current = IndexOf(FocusedButton());
    // Besides a missing focus this also covers an empty strip, where the upper bound of the clamp
    // below would be -1 and so less than the lower one, which std::clamp does not allow.
    if (current < 0) return;
    // Stops at the ends and does not wrap: with 5 buttons, a step of 1 from index 4 is clamped to
    // 4 and nothing is repainted.
    const int next = std::clamp(current + step, 0, ButtonCount() - 1);
    if (next == current) return;
    focusedButton_ = buttons_[next].Button;
    InvalidateButton(current);
    InvalidateButton(next);
}

void TcxNavigatorViewInfo::KeyDown(WORD key)
{
    if (dirty_) Calculate();
    if (key == VK_LEFT) MoveFocus(-1);
    else if (key == VK_RIGHT) MoveFocus(1);
    else if (key == VK_SPACE) {
        TcxNavigatorButton* focused = FocusedButton();
        // Nothing of this object may be used after the click, whose handler can free it; the
        // caller checks its token before going on.
        if (focused && focused->GetInternalEnabled()) focused->DoClick();
    }
}

// The focus rectangle depends on whether the navigator has the focus, so the focused button is
// repainted on entering, and on leaving in DoExit, before the frame is updated.
void TcxNavigatorViewInfo::DoEnter()
{
    InvalidateButton(IndexOf(FocusedButton()));
    UpdateSelected();
}

void TcxNavigatorViewInfo::DoExit()
{
    InvalidateButton(IndexOf(FocusedButton()));
    UpdateSelected();
}

// ---- hints ----

void TcxNavigatorViewInfo::HintTimerTick(TObject*) { HintActivate(true); }

// Sees the control's messages through WndProc before they are handled, so a key press or click
// takes the hint down ahead of its own effect.
void TcxNavigatorViewInfo::CheckHintMessage(UINT message)
{
    if (hintShowing_ && EndsHint(message)) HintActivate(false);
}

// Requires the navigator's permission and a text, and normally an active form. No parent form, or
// one without a window yet, counts as allowed.
bool TcxNavigatorViewInfo::CanShowHint(const std::string& text)
{
    if (!navigator_->GetNavigatorShowHint() || text.empty()) return false;
    TCustomForm* form = GetParentForm(navigator_->GetNavigatorControl());
    if (!form || !form->HandleAllocated() || form->Active()) return true;
    // The frame of an MDI application need not be the active form while one of its children is, so
    // there an active application is enough.
    return form->FormStyle() == fsMDIForm && Application && Application->Active();
}

void TcxNavigatorViewInfo::ShowHint(const std::string& text)
{
    // An application can supply its own hint window class; the standard one serves when there is
    // none or no application object.
    TClass cls = Application && Application->HintWindowClass() ? Application->HintWindowClass()
                                                                 : THintWindow::StaticClass();
    hintWindow_.reset(CreateInstance<THintWindow>(cls, static_cast<TComponent*>(nullptr)));
    if (Application) hintWindow_->SetColor(Application->HintColor());
    RECT r = hintWindow_->CalcHintRect(GetSystemMetrics(SM_CXSCREEN), text);
    POINT p{};
    GetCursorPos(&p);
    // Moves the rectangle to just below the pointer: with the pointer at 300, 200 and a cursor
    // height of 32 it is shifted by 300 and 232.
    OffsetRect(&r, p.x, p.y + cxGetCursorSize().cy);
    hintWindow_->ActivateHint(r, text);
    hintShowing_ = true;
}

// Takes down the current hint in either case, so a call with true also serves to replace one hint
// by another. The timer is stopped too, which makes each start of it good for one hint.
void TcxNavigatorViewInfo::HintActivate(bool show)
{
    if (hintWindow_) hintWindow_->ReleaseHandle();
    hintWindow_.reset();
    hintTimer_->SetEnabled(false);
    hintShowing_ = false;
    const int index = IndexOf(hotButton_);
    if (!show || index < 0) return;
    const std::string text = GetShortHint(buttons_[index].Hint);
    if (CanShowHint(text)) ShowHint(text);
}

// ---- TcxCustomNavigator ------------------------------------------------------------------------

TClass TcxCustomNavigator::StaticClass()
{
    return DefineClass<TcxCustomNavigator, TcxControl>("TcxCustomNavigator", [](ClassBuilder<TcxCustomNavigator>& b) {
        // The default has to agree with SetTabStop(false) in Construct, because a value equal to
        // the default is not stored.
        b.Property("TabStop", &TcxCustomNavigator::TabStop, &TcxCustomNavigator::SetTabStop).Default(false);
        b.EventProperty("ButtonsEvents", &TcxCustomNavigator::ButtonsEvents);
    });
}

void TcxCustomNavigator::Construct(TComponent* owner)
{
    TcxControl::Construct(owner);
    controlStyle_.Exclude(csAcceptsControls);
    controlStyle_.Exclude(csSetCaption);
    controlStyle_.Include(csOpaque);
    // Asks for the arrow keys, which would otherwise move the focus between controls and not reach
    // KeyDown.
    SetKeys(TcxKeys{kArrows});
    // The buttons come before the view info, which asks the navigator for them. While viewInfo_ is
    // still empty, RefreshNavigator and the event methods return early.
    buttons_.reset(CreateButtons());
    viewInfo_.reset(CreateInstance<TcxNavigatorViewInfo>(GetViewInfoClass(), static_cast<IcxNavigatorOwner*>(this)));
    SetTabStop(false);
    SetBounds(Left(), Top(), Width(), cxNavigatorDefaultHeight);
}

void TcxCustomNavigator::Destroy()
{
    EndMouseTracking(&trackingCaller_);
    // The view info holds pointers to buttons and has to go before them. Its destruction also
    // closes an open hint.
    viewInfo_.reset();
    buttons_.reset();
    TcxControl::Destroy();
}

TcxCustomNavigatorButtons* TcxCustomNavigator::CreateButtons()
{
    return CreateObject<TcxCustomNavigatorButtons>(static_cast<IcxNavigatorOwner*>(this));
}

TcxNavigatorViewInfoClass TcxCustomNavigator::GetViewInfoClass() { return TcxNavigatorViewInfo::StaticClass(); }

void TcxCustomNavigator::InitButtons()
{
    for (int i = 0; i < buttons_->ButtonCount(); ++i)
        if (!buttons_->Button(i)->IsVisibleAssigned()) buttons_->Button(i)->InitVisible(true);
}

// Clearing the marks makes InitButtons treat every button as unassigned, so it chooses their
// visibility afresh.
void TcxCustomNavigator::RestoreButtons()
{
    for (int i = 0; i < buttons_->ButtonCount(); ++i) buttons_->Button(i)->SetVisibleAssigned(false);
    InitButtons();
}

void TcxCustomNavigator::Notification(TComponent* component, TOperation operation)
{
    TcxControl::Notification(component, operation);
    // Drops the pointer to an image list that is being freed. The test of buttons_ is needed
    // because notifications can come before the buttons exist or after they are gone.
    if (operation == opRemove && buttons_ && component == buttons_->Images()) buttons_->SetImages(nullptr);
}

RECT TcxCustomNavigator::GetNavigatorBounds() { return RECT{0, 0, ClientWidth(), ClientHeight()}; }

TCanvas* TcxCustomNavigator::GetNavigatorCanvas() { return TcxControl::Canvas()->Canvas(); }

void TcxCustomNavigator::NavigatorButtonsStateChanged()
{
    if (viewInfo_) viewInfo_->ButtonsStateChanged();
}

// Fits the strip to its buttons again. Without a window it does nothing, as CreateWnd applies the
// bounds once there is one. A fitted size equal to the current one needs just a repaint; another
// one goes through SetBounds.
void TcxCustomNavigator::RefreshNavigator()
{
    if (!HandleAllocated() || !viewInfo_) return;
    viewInfo_->MakeIsDirty();
    int width = Width(), height = Height();
    viewInfo_->CheckSize(width, height);
    if (width == Width() && height == Height()) Invalidate();
    else SetBounds(Left(), Top(), width, height);
}

// CheckSize corrects the size through its reference parameters before the base applies it, so a
// request for 100 with three buttons of 17 becomes 99. A size already fitted comes out unchanged,
// so the second pass after RefreshNavigator does no harm.
void TcxCustomNavigator::SetBounds(int left, int top, int width, int height)
{
    if (HandleAllocated() && viewInfo_) viewInfo_->CheckSize(width, height);
    TcxControl::SetBounds(left, top, width, height);
}

void TcxCustomNavigator::CreateWnd()
{
    TcxControl::CreateWnd();
    // A size set before there was a window was passed on as it came, so it is applied again now to
    // fit the buttons.
    SetBounds(Left(), Top(), Width(), Height());
}

void TcxCustomNavigator::LookAndFeelChanged(TcxLookAndFeel* sender, TcxLookAndFeelValues changed)
{
    TcxControl::LookAndFeelChanged(sender, changed);
    // Another painter can have other border sizes. The new window comes with CreateWnd, which fits
    // the size again.
    if (HandleAllocated()) RecreateWnd();
}

void TcxCustomNavigator::EnabledChanged()
{
    TcxControl::EnabledChanged();
    // The collection's common rule includes the enabled state of the control, so a change here
    // affects every button.
    RefreshNavigator();
}

void TcxCustomNavigator::WndProc(TMessage& message)
{
    if (viewInfo_) viewInfo_->CheckHintMessage(message.Msg);
    TcxControl::WndProc(message);
}

void TcxCustomNavigator::Paint()
{
    if (viewInfo_) viewInfo_->Paint();
}

void TcxCustomNavigator::DoEnter()
{
    // The enter's handlers may free the navigator.
    const auto alive = AliveToken();
    TcxControl::DoEnter();
    if (*alive && viewInfo_) viewInfo_->DoEnter();
}

void TcxCustomNavigator::DoExit()
{
    // The exit's handlers may free the navigator.
    const auto alive = AliveToken();
    TcxControl::DoExit();
    if (*alive && viewInfo_) viewInfo_->DoExit();
}

void TcxCustomNavigator::KeyDown(WORD& key, TShiftState shift)
{
    TcxControl::KeyDown(key, shift);
    if (!viewInfo_) return;
    // A key may click a button, whose handler may free the navigator.
    const auto alive = AliveToken();
    viewInfo_->KeyDown(key);
    if (*alive) viewInfo_->UpdateSelected();
}

void TcxCustomNavigator::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    TcxControl::MouseDown(button, shift, x, y);
    if (!viewInfo_) return;
    // The press just marks the button and starts the repeat timer. The click comes with the
    // release, so among the mouse methods it is MouseUp that takes a token.
    viewInfo_->MouseDown(button, x, y);
    viewInfo_->UpdateSelected();
}

void TcxCustomNavigator::MouseMove(TShiftState shift, int x, int y)
{
    TcxControl::MouseMove(shift, x, y);
    if (!viewInfo_) return;
    viewInfo_->MouseMove(x, y);
    viewInfo_->UpdateSelected();
}

void TcxCustomNavigator::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    TcxControl::MouseUp(button, shift, x, y);
    if (!viewInfo_) return;
    // The release may click a button, whose handler may free the navigator.
    const auto alive = AliveToken();
    viewInfo_->MouseUp(x, y);
    if (*alive) viewInfo_->UpdateSelected();
}

void TcxCustomNavigator::MouseEnter(TControl* control)
{
    TcxControl::MouseEnter(control);
    // Skipped when tracking is already on or another window holds the mouse capture; capture by
    // this control does not prevent it.
    if (mouseTracking_ || (GetCapture() && GetCapture() != Handle())) return;
    BeginMouseTracking(this, ClientRect(), &trackingCaller_);
    mouseTracking_ = true;
}

void TcxCustomNavigator::MouseLeave(TControl* control)
{
    TcxControl::MouseLeave(control);
    NavigatorMouseLeave();
}

// Undoes MouseEnter and clears the flag, so the next entry can start tracking again.
void TcxCustomNavigator::NavigatorMouseLeave()
{
    EndMouseTracking(&trackingCaller_);
    mouseTracking_ = false;
    if (!viewInfo_) return;
    // The strip starts at 0, 0, so this point lies outside every button: SetHot clears the hot
    // button and takes its hint down.
    viewInfo_->MouseMove(-1, -1);
    viewInfo_->UpdateSelected();
}

// ---- TcxCustomNavigatorControl -----------------------------------------------------------------

TClass TcxCustomNavigatorControl::StaticClass()
{
    return DefineClass<TcxCustomNavigatorControl, TcxCustomNavigator>("TcxCustomNavigatorControl");
}

TcxCustomNavigatorButtons* TcxCustomNavigatorControl::CreateButtons()
{
    auto* buttons = CreateObject<TcxNavigatorControlButtons>(static_cast<IcxNavigatorOwner*>(this));
    // The buttons ask for the bound control through this callback at each use, so SetControl has
    // nothing to update in them. The callback captures this navigator, so the buttons must not
    // outlive it; the base's Destroy frees them.
    buttons->SetOnGetControl([this] { return GetNavigator(); });
    return buttons;
}

TcxNavigatorControlButtons* TcxCustomNavigatorControl::Buttons() const
{
    // The unchecked cast depends on CreateButtons above; an override in a subclass must create
    // this class or a descendant.
    return static_cast<TcxNavigatorControlButtons*>(CustomButtons());
}

// Copies the settings and leaves the passed collection with its owner.
void TcxCustomNavigatorControl::SetButtons(TcxNavigatorControlButtons* value) { Buttons()->Assign(value); }

IcxNavigator* TcxCustomNavigatorControl::GetNavigator() const { return Supports<IcxNavigator>(control_); }

// Reverses what SetControl set up. The interface is fetched while control_ is still set, because
// GetNavigator reads that member. Without a bound control it does nothing, so it can be called
// again.
void TcxCustomNavigatorControl::Unbind()
{
    if (!control_) return;
    control_->RemoveFreeNotification(this);
    IcxNavigator* navigator = GetNavigator();
    if (TcxNavigatorControlNotifier* notifier = navigator ? navigator->GetNotifier() : nullptr)
        notifier->RemoveNavigator(this);
    control_ = nullptr;
}

// Null unbinds. A component that does not offer IcxNavigator is ignored, and the present binding
// stays. The old control is released completely before the new one is stored.
void TcxCustomNavigatorControl::SetControl(TComponent* value)
{
    if (value == control_ || (value && !Supports<IcxNavigator>(value))) return;
    Unbind();
    control_ = value;
    if (control_) {
        // Notice of the component's end is what lets Notification clear the binding before the
        // pointer goes stale.
        control_->FreeNotification(this);
        if (TcxNavigatorControlNotifier* notifier = GetNavigator()->GetNotifier()) notifier->AddNavigator(this);
    }
    InitButtons();
    // Needed even when InitButtons changed no visibility, since the new control can still differ
    // in which buttons it enables.
    RefreshNavigator();
}

// Shows each button that has no assigned visibility exactly when the bound control supports its
// action, or shows it anyway when nothing is bound. Buttons with an assigned visibility are left
// as they are.
void TcxCustomNavigatorControl::InitButtons()
{
    IcxNavigator* navigator = GetNavigator();
    TcxCustomNavigatorButtons* buttons = CustomButtons();
    for (int i = 0; i < buttons->ButtonCount(); ++i) {
        TcxNavigatorButton* button = buttons->Button(i);
        if (!button->IsVisibleAssigned())
            button->InitVisible(navigator ? navigator->IsActionSupported(button->DefaultIndex()) : true);
    }
}

void TcxCustomNavigatorControl::Notification(TComponent* component, TOperation operation)
{
    TcxCustomNavigator::Notification(component, operation);
    // Goes through SetControl, so besides unbinding, the buttons without an assigned visibility
    // are shown again.
    if (operation == opRemove && component == control_) SetControl(nullptr);
}

void TcxCustomNavigatorControl::Destroy()
{
    // Done before the base tears the navigator down; otherwise the notifier would keep a pointer
    // to it and call it at its next refresh.
    Unbind();
    TcxCustomNavigator::Destroy();
}

// ---- TcxNavigator ------------------------------------------------------------------------------

TClass TcxNavigator::StaticClass()
{
    return DefineClass<TcxNavigator, TcxCustomNavigatorControl>("TcxNavigator", [](ClassBuilder<TcxNavigator>& b) {
        b.Property("Control", &TcxNavigator::Control, &TcxNavigator::SetControl);
        b.Property("Buttons", &TcxNavigator::Buttons, &TcxNavigator::SetButtons);
        b.Property("LookAndFeel", &TcxNavigator::LookAndFeel, &TcxNavigator::SetLookAndFeel);
    });
}
