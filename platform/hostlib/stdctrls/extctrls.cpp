/*
 * Implements the label, group box, tabbed pages, status bar and combo box, and registers them with
 * the other standard controls. Label, group box, page control and status bar draw themselves in
 * Paint from stored fields; the combo box wraps a COMBOBOX window and keeps its items and index
 * for the time without one. A page and its page control point at each other, and InsertPage,
 * RemovePage and the page control's Destroy change both sides. Layout, focus and events can run
 * handlers that free the objects involved, so the code around them holds AliveTokens and tests
 * them before touching members again.
 */
#include "platform/hostlib/stdctrls/extctrls.h"

#include <algorithm>

#include "platform/controls/winctl.h"
#include "platform/graphics/winuserdraw.h"
#include "platform/hostlib/stdctrls/buttons.h"
#include "platform/hostlib/stdctrls/dialogs.h"
#include "platform/hostlib/visual/forms.h"
#include "platform/hostlib/stdctrls/listbox.h"
#include "platform/hostlib/stdctrls/richedit.h"
#include "platform/system/scope_guard.h"

namespace hostlib {

// ---- TLabel ----------------------------------------------------------------------------

TClass TLabel::StaticClass()
{
    return DefineClass<TLabel, TGraphicControl>("TLabel", [](ClassBuilder<TLabel>& b) {
        b.Property("AutoSize", &TLabel::AutoSize, &TLabel::SetAutoSize).Default(true);
        b.Property("WordWrap", &TLabel::WordWrap, &TLabel::SetWordWrap).Default(false);
        b.Property("Transparent", &TLabel::Transparent, &TLabel::SetTransparent).Default(false);
        b.Property("ShowAccelChar", &TLabel::ShowAccelChar, &TLabel::SetShowAccelChar).Default(true);
        b.Property("Alignment", &TLabel::Alignment, &TLabel::SetAlignment).Default(taLeftJustify);
        b.Property("FocusControl", &TLabel::FocusControl, &TLabel::SetFocusControl);
    });
}

void TLabel::Construct(TComponent* owner)
{
    TGraphicControl::Construct(owner);
    SetBounds(0, 0, 65, 17);
}

// Shared by TextBounds and Paint, so that the text is measured with the same wrapping and prefix
// rules it is drawn with. Left alignment needs no flag, as DT_LEFT is 0.
UINT TLabel::DrawFlags() const
{
    UINT flags = DT_EXPANDTABS;
    if (wordWrap_) flags |= DT_WORDBREAK;
    if (!showAccelChar_) flags |= DT_NOPREFIX;
    if (alignment_ == taRightJustify) flags |= DT_RIGHT;
    else if (alignment_ == taCenter) flags |= DT_CENTER;
    return flags;
}

// Measured on a memory device context: a label loaded from a form resource,
// or given its caption before its form is shown, has no window to ask.
RECT TLabel::TextBounds() const
{
    // DT_CALCRECT widens a single line's rectangle to fit its text, so it may start at 0. With
    // word wrap the width is the given limit and only the height grows.
    RECT r{0, 0, wordWrap_ ? Width() : 0, 0};
    // An empty caption is measured as a space, which keeps the label one line high.
    const std::string text = Caption().empty() ? std::string(" ") : Caption();
    HDC dc = CreateCompatibleDC(nullptr);
    quelvo::sys::ScopeGuard release([dc] { DeleteDC(dc); });
    const HGDIOBJ old = SelectObject(dc, Font()->Handle());
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, DrawFlags() | DT_CALCRECT);
    // The label's font has to leave the device context before the guard deletes it on return.
    SelectObject(dc, old);
    return r;
}

void TLabel::AdjustBounds()
{
    // While loading, the properties arrive one by one; Loaded does the fitting once when they are
    // all in.
    if (!autoSize_ || ComponentState().Contains(csLoading)) return;
    const RECT r = TextBounds();
    const int width = wordWrap_ ? Width() : r.right - r.left;
    int left = Left();
    // Keeps the edge the text is aligned to in place. At left 100 and width 65, a text 40 wide
    // moves a right-justified label to 125, so it still ends at 165, and a centred one to 112.
    if (!wordWrap_ && alignment_ == taRightJustify) left += Width() - width;
    else if (!wordWrap_ && alignment_ == taCenter) left += (Width() - width) / 2;
    // Unchanged bounds are not set again, so no resize handler runs for nothing.
    if (width != Width() || r.bottom - r.top != Height()) SetBounds(left, Top(), width, r.bottom - r.top);
}

void TLabel::Loaded()
{
    TGraphicControl::Loaded();
    AdjustBounds();
}

void TLabel::SetAutoSize(bool value)
{
    autoSize_ = value;
    AdjustBounds();
}

// Fitting the bounds may reach the resize handler, which may free the label.
void TLabel::SetWordWrap(bool value)
{
    wordWrap_ = value;
    // The token is held apart from the label and can still be read after the label is gone, which
    // no member can.
    const auto alive = AliveToken();
    AdjustBounds();
    if (*alive) Invalidate();
}

void TLabel::SetTransparent(bool value)
{
    transparent_ = value;
    Invalidate();
}

void TLabel::SetShowAccelChar(bool value)
{
    showAccelChar_ = value;
    const auto alive = AliveToken();
    AdjustBounds();
    if (*alive) Invalidate();
}

void TLabel::SetAlignment(TAlignment value)
{
    // No refit here: alignment does not alter the size of the text, and AdjustBounds looks at it
    // the next time the width changes.
    alignment_ = value;
    Invalidate();
}

// Asks the new control to report its end and withdraws the request from the old one; Notification
// then clears the pointer. Null simply removes the link.
void TLabel::SetFocusControl(TWinControl* control)
{
    if (focusControl_) focusControl_->RemoveFreeNotification(this);
    focusControl_ = control;
    if (control) control->FreeNotification(this);
}

void TLabel::Notification(TComponent* component, TOperation operation)
{
    TGraphicControl::Notification(component, operation);
    // Without this, an accelerator pressed later would make Dispatch call a control that no longer
    // exists.
    if (operation == opRemove && component == focusControl_) focusControl_ = nullptr;
}

void TLabel::TextChanged()
{
    const auto alive = AliveToken();
    AdjustBounds();
    if (*alive) Invalidate();
}

void TLabel::FontChanged()
{
    TGraphicControl::FontChanged();
    AdjustBounds();
}

void TLabel::Paint()
{
    TCanvas* c = Canvas();
    RECT r = ClientRect();
    if (!transparent_) {
        // Solid again: the canvas keeps the clear brush of the last caption.
        c->Brush()->SetColor(Color());
        c->Brush()->SetStyle(bsSolid);
        c->FillRect(r);
    }
    // A clear brush keeps the text from painting a box behind itself, which a transparent label
    // must not show.
    c->Brush()->SetStyle(bsClear);
    c->Font()->Assign(Font());
    // Only the canvas's copy of the font turns grey; the label's own Font keeps its colour for
    // when it is enabled again.
    if (!Enabled()) c->Font()->SetColor(clGrayText);
    c->DrawText(Caption(), r, DrawFlags());
}

void TLabel::Dispatch(TMessage& m)
{
    // Alt+accelerator focuses the associated control.
    if (m.Msg == CM_DIALOGCHAR && showAccelChar_ && focusControl_ && Enabled() &&
        IsAccel(static_cast<WORD>(m.WParam), Caption()) && focusControl_->CanFocus()) {
        // Reached only while "&" marks an accelerator; with ShowAccelChar off it is ordinary text
        // and no key belongs to the label.
        focusControl_->SetFocus();
        // A result other than 0 tells the sender that the key has been used.
        m.Result = 1;
        return;
    }
    TGraphicControl::Dispatch(m);
}

// ---- TGroupBox --------------------------------------------------------------------------

TClass TGroupBox::StaticClass() { return DefineClass<TGroupBox, TCustomControl>("TGroupBox"); }

void TGroupBox::Construct(TComponent* owner)
{
    TCustomControl::Construct(owner);
    controlStyle_.Include(csAcceptsControls);
    SetBounds(0, 0, 185, 105);
}

// A font height may be negative, hence the absolute value: -11 gives a caption height of 15, so a
// box of 185 by 105 leaves its children 2, 15, 183, 103. The last step keeps a very low box from
// giving a bottom above its top.
void TGroupBox::AdjustClientRect(RECT& rect)
{
    TCustomControl::AdjustClientRect(rect);
    // Children start below the caption line.
    const int captionHeight = std::max(8, std::abs(Font()->Height()) + 4);
    rect.top += captionHeight;
    rect.left += 2;
    rect.right -= 2;
    rect.bottom -= 2;
    if (rect.bottom < rect.top) rect.bottom = rect.top;
}

void TGroupBox::Paint()
{
    TCanvas* c = Canvas();
    const RECT r = ClientRect();
    c->Brush()->SetColor(Color());
    c->FillRect(r);
    c->Font()->Assign(Font());
    // Measured on a fixed character, so the frame sits at the same height with and without a
    // caption.
    const int h = c->TextHeight("0");
    c->Brush()->SetStyle(bsClear);
    c->Pen()->SetColor(clBtnShadow);
    // The frame's top line runs through the middle of the caption's height. The caption is drawn
    // afterwards with a solid brush in the box's colour, which breaks the line behind the text.
    c->Rectangle(RECT{r.left, r.top + h / 2, r.right, r.bottom});
    if (!Caption().empty()) {
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(Color());
        RECT t{8, 0, 8 + c->TextWidth(Caption()), h};
        c->DrawText(Caption(), t, DT_LEFT | DT_SINGLELINE);
    }
}

// ---- TTabSheet ----------------------------------------------------------------------------

TClass TTabSheet::StaticClass()
{
    return DefineClass<TTabSheet, TWinControl>("TTabSheet", [](ClassBuilder<TTabSheet>& b) {
        // Not stored, because it is worked out from the page's place in its page control and has
        // no field of its own.
        b.Property("PageIndex", &TTabSheet::PageIndex, &TTabSheet::SetPageIndex).Stored(false);
        b.Property("TabVisible", &TTabSheet::TabVisible, &TTabSheet::SetTabVisible).Default(true);
    });
}

void TTabSheet::Construct(TComponent* owner)
{
    TWinControl::Construct(owner);
    controlStyle_.Include(csAcceptsControls);
    // Pages start hidden; SetActivePage shows the one that is selected.
    InitVisible(false);
}

void TTabSheet::Destroy()
{
    // Leaves the page control while the page is still whole, since RemovePage compares and changes
    // both. The pointer is already null when the page control went first.
    if (pageControl_) pageControl_->RemovePage(this);
    TWinControl::Destroy();
}

// Keeps parent and page control in step: the page leaves its old control, takes the parent, then
// joins the new control. A parent that is no page control, or none, ends after the second step.
// Setting the same control again neither removes the page nor lists it twice.
void TTabSheet::SetParent(TWinControl* parent)
{
    auto* control = As<TPageControl>(parent);
    // Leaving a page control shows its next page, whose handlers may free
    // this page with it. Taking the new parent's font and colour reaches
    // the page's children, whose handlers may free the page or the parent.
    const auto alive = AliveToken();
    const auto controlAlive = control ? control->AliveToken() : nullptr;
    if (pageControl_ && pageControl_ != control) pageControl_->RemovePage(this);
    if (!*alive) return;
    TWinControl::SetParent(parent);
    if (!*alive || !control || !*controlAlive) return;
    if (pageControl_ != control) control->InsertPage(this);
}

void TTabSheet::SetPageControl(TPageControl* control) { SetParent(control); }

int TTabSheet::PageIndex() const
{
    if (!pageControl_) return -1;
    const auto& pages = pageControl_->pages_;
    return static_cast<int>(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

void TTabSheet::SetPageIndex(int index)
{
    if (pageControl_) pageControl_->MovePage(this, index);
}

// tabVisible_ changes before another page is chosen, so SelectNextPage sees the active tab as
// hidden and switches without OnChanging; a handler cannot refuse it.
void TTabSheet::SetTabVisible(bool value)
{
    if (value == tabVisible_) return;
    tabVisible_ = value;
    if (!pageControl_) return;
    // A hidden tab cannot stay the shown page. Showing another moves the
    // focus off this page, whose handlers may free it or the page control
    // (which lets go of its pages).
    const auto alive = AliveToken();
    if (!value && pageControl_->activePage_ == this) pageControl_->SelectNextPage(true);
    // A page control that was destroyed meanwhile has set the page's pointer to null, so the
    // pointer is tested along with the page's own token.
    if (!*alive || !pageControl_) return;
    // Still active here means that no other tab is visible, so the control then shows no page.
    if (!value && pageControl_->activePage_ == this) pageControl_->SetActivePage(nullptr);
    if (*alive && pageControl_) pageControl_->Invalidate();
}

void TTabSheet::TextChanged()
{
    // The page control draws the captions, and a new one also shifts the tabs after it.
    if (pageControl_) pageControl_->Invalidate();
}

// ---- TPageControl ---------------------------------------------------------------------------

namespace {
// Pixels. TabRects and DisplayRect both use the height, so the tabs and the page area move
// together; the padding goes on each side of a caption.
constexpr int kTabHeight = 22;
constexpr int kTabPadding = 12;
}  // namespace

const TEnumInfo& EnumTypeInfo(TTabStyle*)
{
    static const TEnumInfo info{"TTabStyle", {"tsTabs", "tsButtons", "tsFlatButtons"}, 0};
    return info;
}

TClass TPageControl::StaticClass()
{
    return DefineClass<TPageControl, TCustomControl>("TPageControl", [](ClassBuilder<TPageControl>& b) {
        b.Property("ActivePage", &TPageControl::ActivePage, &TPageControl::SetActivePage);
        b.Property("Style", &TPageControl::Style, &TPageControl::SetStyle).Default(tsTabs);
        b.Property("HotTrack", &TPageControl::HotTrack, &TPageControl::SetHotTrack).Default(false);
        b.EventProperty("OnChanging", &TPageControl::OnChanging);
        b.EventProperty("OnChange", &TPageControl::OnChange);
    });
}

void TPageControl::Construct(TComponent* owner)
{
    TCustomControl::Construct(owner);
    controlStyle_.Include(csAcceptsControls);
    SetBounds(0, 0, 289, 193);
    SetTabStop(true);
}

void TPageControl::Destroy()
{
    // Cuts the links before the base class tears down, so that a page destroyed later does not
    // call RemovePage on this control.
    for (TTabSheet* page : pages_) page->pageControl_ = nullptr;
    pages_.clear();
    activePage_ = nullptr;
    TCustomControl::Destroy();
}

TTabSheet* TPageControl::Pages(int index) const
{
    // Throws on a bad index, whereas SetActivePageIndex takes one as "no page".
    if (index < 0 || index >= PageCount()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return pages_[static_cast<std::size_t>(index)];
}

// Adds the page at the end and expects it not to be listed yet, which TTabSheet::SetParent sees
// to.
void TPageControl::InsertPage(TTabSheet* page)
{
    pages_.push_back(page);
    page->pageControl_ = this;
    // Laying the pages out may reach the page's resize handler, which may
    // free it or this control.
    const auto alive = AliveToken();
    const auto pageAlive = page->AliveToken();
    LayoutPages();
    if (!*alive) return;
    // The first page with a visible tab becomes the active one; while loading, none is chosen
    // here.
    if (*pageAlive && !activePage_ && page->TabVisible() && !IsLoading()) SetActivePage(page);
    if (*alive) Invalidate();
}

void TPageControl::RemovePage(TTabSheet* page)
{
    const auto it = std::find(pages_.begin(), pages_.end(), page);
    if (it == pages_.end()) return;
    if (activePage_ == page) {
        // Showing the next page may reach a handler that frees this control,
        // which lets go of every page.
        const auto alive = AliveToken();
        // The page is still listed at this point because SelectNextPage counts from its index.
        SelectNextPage(true);
        if (!*alive) return;
        // The page is still active when no other tab is visible or when OnChanging refused the
        // change.
        if (activePage_ == page) activePage_ = nullptr;
    }
    pages_.erase(std::find(pages_.begin(), pages_.end(), page));
    page->pageControl_ = nullptr;
    Invalidate();
}

// The index is the place after the move: taking A out of A, B, C leaves two pages, and index 2
// then gives B, C, A. Larger values are clamped to the end. The active page is held by pointer and
// so stays the same.
void TPageControl::MovePage(TTabSheet* page, int index)
{
    const auto it = std::find(pages_.begin(), pages_.end(), page);
    if (it == pages_.end()) return;
    pages_.erase(it);
    index = std::clamp(index, 0, PageCount());
    pages_.insert(pages_.begin() + index, page);
    Invalidate();
}

int TPageControl::ActivePageIndex() const
{
    if (!activePage_) return -1;
    return static_cast<int>(std::find(pages_.begin(), pages_.end(), activePage_) - pages_.begin());
}

void TPageControl::SetActivePageIndex(int index)
{
    // -1, which ActivePageIndex returns for no page, is accepted back and selects none.
    SetActivePage(index >= 0 && index < PageCount() ? pages_[static_cast<std::size_t>(index)] : nullptr);
}

// The layout, and the focus leaving the page hidden, may reach handlers
// that free either page or this control.
void TPageControl::SetActivePage(TTabSheet* page)
{
    // A page of another control is ignored, while null is allowed and hides the current page. No
    // event is raised here; OnChanging and OnChange belong to UserSelect.
    if (page && page->pageControl_ != this) return;
    if (page == activePage_) return;
    TTabSheet* old = activePage_;
    // Stored before any handler can run, so a handler that asks sees the new page, and one that
    // selects the same page again returns at once.
    activePage_ = page;
    const auto alive = AliveToken();
    const auto pageAlive = page ? page->AliveToken() : nullptr;
    const auto oldAlive = old ? old->AliveToken() : nullptr;
    // Laid out before it is shown, so the page appears at its final size.
    LayoutPages();
    if (page && *alive && *pageAlive) page->SetVisible(true);
    if (page && *alive && *pageAlive) page->BringToFront();
    // The old page goes last, when the new one already lies in front of it, so the area between
    // them is not left bare.
    if (old && old != page && *alive && *oldAlive) old->SetVisible(false);
    if (*alive) Invalidate();
}

void TPageControl::SetStyle(TTabStyle value)
{
    if (value == style_) return;
    style_ = value;
    const auto alive = AliveToken();
    // The style decides whether DisplayRect leaves a margin, so the pages need new bounds.
    LayoutPages();
    if (*alive) Invalidate();
}

// A client area of 289 by 193 gives 2, 24, 287, 191 for tsTabs, whose margin holds the frame, and
// 0, 24, 289, 193 for the button styles. A control too small for its tabs gives an empty
// rectangle, not an inverted one.
RECT TPageControl::DisplayRect()
{
    RECT r = TWinControl::ClientRect();
    r.top = std::min(r.bottom, r.top + kTabHeight + 2);
    if (style_ == tsTabs) {
        r.left += 2;
        r.right -= 2;
        r.bottom -= 2;
    }
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

void TPageControl::AdjustClientRect(RECT& rect) { rect = DisplayRect(); }

// A page's resize handler may free it, another page or this control: the
// pages are listed with their liveness first, and the walk stops with this.
void TPageControl::LayoutPages()
{
    const RECT r = DisplayRect();
    const auto alive = AliveToken();
    for (const auto& [page, pageAlive] : LiveChildren(pages_)) {
        if (!*alive) return;
        // An earlier page's handler may have moved this page to another control, whose layout it
        // then follows.
        if (*pageAlive && page->pageControl_ == this) page->SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
}

void TPageControl::Resize()
{
    const auto alive = AliveToken();
    LayoutPages();
    if (*alive) TCustomControl::Resize();
}

// Returns one rectangle for each page, empty for a hidden tab, so indexes match pages_. Without a
// window there is no canvas to measure with and a character counts as 7 pixels: "Page1" takes 35
// plus 24 of padding, from 2 to 61. The next tab starts at 61 for tsTabs and at 64 for the button
// styles.
std::vector<RECT> TPageControl::TabRects()
{
    std::vector<RECT> rects(pages_.size(), RECT{0, 0, 0, 0});
    TCanvas* c = HandleAllocated() ? Canvas() : nullptr;
    if (c) c->Font()->Assign(Font());
    int x = 2;
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        if (!pages_[i]->TabVisible()) continue;
        const std::string& caption = pages_[i]->Caption();
        const int textWidth = c ? c->TextWidth(caption) : static_cast<int>(caption.size()) * 7;
        rects[i] = RECT{x, 2, x + textWidth + 2 * kTabPadding, 2 + kTabHeight};
        x = rects[i].right + (style_ == tsTabs ? 0 : 3);
    }
    return rects;
}

RECT TPageControl::TabRect(int pageIndex)
{
    if (pageIndex < 0 || pageIndex >= PageCount()) return RECT{0, 0, 0, 0};
    return TabRects()[static_cast<std::size_t>(pageIndex)];
}

// PtInRect leaves out the right and bottom edges, so a point where two tabs meet belongs to the
// right-hand one alone.
int TPageControl::IndexOfTabAt(int x, int y)
{
    const std::vector<RECT> rects = TabRects();
    const POINT p{x, y};
    for (std::size_t i = 0; i < rects.size(); ++i)
        if (pages_[i]->TabVisible() && PtInRect(&rects[i], p)) return static_cast<int>(i);
    return -1;
}

// Changes the page with its events: OnChanging may refuse by clearing allow, and OnChange follows
// once the new page is in place. The result is false when nothing was to change, when it was
// refused, or when a handler freed something needed, including this control at the very end.
bool TPageControl::UserSelect(TTabSheet* page)
{
    if (!page || page == activePage_) return false;
    // Each step may reach a handler that frees the page or this control.
    const auto alive = AliveToken();
    const auto pageAlive = page->AliveToken();
    bool allow = true;
    OnChanging(this, allow);
    if (!*alive || !*pageAlive || !allow) return false;
    SetActivePage(page);
    if (*alive) OnChange(this);
    return *alive;
}

void TPageControl::SelectNextPage(bool goForward)
{
    const int count = PageCount();
    if (count == 0) return;
    // With no active page the search starts from index 0, so going forward tries page 1 first and
    // page 0 last.
    const int start = std::max(0, ActivePageIndex());
    for (int step = 1; step <= count; ++step) {
        // Wraps at both ends. Adding count matters because % keeps the sign: with three pages, one
        // step back from 0 gives -1, then 2.
        const int i = ((start + (goForward ? step : -step)) % count + count) % count;
        if (pages_[static_cast<std::size_t>(i)]->TabVisible() && pages_[static_cast<std::size_t>(i)] != activePage_) {
            // An active page whose tab is still visible may object through OnChanging. One that is
            // hidden, or none at all, is replaced without asking.
            if (activePage_ && activePage_->TabVisible()) UserSelect(pages_[static_cast<std::size_t>(i)]);
            else SetActivePage(pages_[static_cast<std::size_t>(i)]);
            // One attempt only, even if it was refused; the loop must not go on, as a handler may
            // have freed this control.
            return;
        }
    }
}

void TPageControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    // The mouse handler, and the focus leaving another control, may reach a
    // handler that frees this control or the page clicked.
    const auto alive = AliveToken();
    TCustomControl::MouseDown(button, shift, x, y);
    if (!*alive || button != mbLeft) return;
    // Looked up after the base call, whose handler may have added, moved or removed pages.
    const int index = IndexOfTabAt(x, y);
    if (index < 0) return;
    TTabSheet* page = pages_[static_cast<std::size_t>(index)];
    const auto pageAlive = page->AliveToken();
    // The focus moves first, so the control losing it finishes its own handlers before the page
    // changes.
    if (CanFocus()) SetFocus();
    if (*alive && *pageAlive) UserSelect(page);
}

// The active tab wears the focus cue while the control has the focus, so
// the focus coming or going redraws it.
void TPageControl::Dispatch(TMessage& m)
{
    if ((m.Msg == WM_SETFOCUS || m.Msg == WM_KILLFOCUS) && HandleAllocated() && activePage_) {
        const RECT tab = TabRect(ActivePageIndex());
        InvalidateRect(Handle(), &tab, FALSE);
    }
    TCustomControl::Dispatch(m);
}

void TPageControl::Paint()
{
    TCanvas* c = Canvas();
    const RECT client = TWinControl::ClientRect();
    c->Brush()->SetColor(Color());
    c->FillRect(client);
    c->Font()->Assign(Font());
    const std::vector<RECT> rects = TabRects();
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        if (!pages_[i]->TabVisible()) continue;
        const bool active = pages_[i] == activePage_;
        RECT r = rects[i];
        c->Brush()->SetColor(active && style_ != tsTabs ? clBtnShadow : clBtnFace);
        // An inactive flat button gets no border; the fill alone marks its area.
        if (style_ != tsFlatButtons || active) {
            c->Pen()->SetColor(clBtnShadow);
            c->Rectangle(r);
        } else {
            c->FillRect(r);
        }
        c->Brush()->SetStyle(bsClear);
        c->DrawText(pages_[i]->Caption(), r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        if (active && Focused()) {
            RECT f = r;
            InflateRect(&f, -3, -3);
            c->DrawFocusRect(f);
        }
    }
    if (style_ == tsTabs) {
        c->Brush()->SetStyle(bsClear);
        c->Pen()->SetColor(clBtnShadow);
        // The frame lies in the 2 pixels that DisplayRect leaves around the pages, so they do not
        // cover it. With 289 by 193 it runs from 0, 22 to 289, 193.
        const RECT d = DisplayRect();
        c->Rectangle(RECT{d.left - 2, d.top - 2, d.right + 2, d.bottom + 2});
    }
}

// ---- TStatusBar ----------------------------------------------------------------------------------

TClass TStatusPanel::StaticClass()
{
    return DefineClass<TStatusPanel, TCollectionItem>("TStatusPanel", [](ClassBuilder<TStatusPanel>& b) {
        b.Property("Text", &TStatusPanel::Text, &TStatusPanel::SetText);
        b.Property("Width", &TStatusPanel::Width, &TStatusPanel::SetWidth).Default(50);
    });
}

void TStatusPanel::SetText(const std::string& value)
{
    if (value == text_) return;
    text_ = value;
    Changed(false);
}

void TStatusPanel::SetWidth(int value)
{
    // A negative width would make the panels overlap, so it becomes 0.
    width_ = value < 0 ? 0 : value;
    Changed(false);
}

TClass TStatusPanels::StaticClass() { return DefineClass<TStatusPanels, TOwnedCollection>("TStatusPanels"); }

// Redraws the whole bar whichever panel changed, since the width of one moves those after it. An
// owner that is not a status bar is passed over.
void TStatusPanels::Update(TCollectionItem*)
{
    if (auto* bar = As<TStatusBar>(static_cast<TObject*>(GetOwner()))) bar->Invalidate();
}

TClass TStatusBar::StaticClass()
{
    return DefineClass<TStatusBar, TCustomControl>("TStatusBar", [](ClassBuilder<TStatusBar>& b) {
        b.Property("SimplePanel", &TStatusBar::SimplePanel, &TStatusBar::SetSimplePanel).Default(false);
        b.Property("SimpleText", &TStatusBar::SimpleText, &TStatusBar::SetSimpleText);
        b.Property("Panels", &TStatusBar::Panels, &TStatusBar::SetPanels);
    });
}

void TStatusBar::Construct(TComponent* owner)
{
    TCustomControl::Construct(owner);
    panels_.reset(CreateObject<TStatusPanels>(static_cast<TPersistent*>(this)));
    panels_->SetPropName("Panels");
    SetBounds(0, 0, 200, 19);
    SetAlign(alBottom);
    SetColor(clBtnFace);
}

void TStatusBar::Destroy()
{
    // The panels go while the bar, their owner, is still whole.
    panels_.reset();
    TCustomControl::Destroy();
}

void TStatusBar::SetSimplePanel(bool value)
{
    if (value == simplePanel_) return;
    simplePanel_ = value;
    Invalidate();
}

void TStatusBar::SetSimpleText(const std::string& value)
{
    if (value == simpleText_) return;
    simpleText_ = value;
    // In panel mode the text is not on view, and SetSimplePanel redraws when it comes into use.
    if (simplePanel_) Invalidate();
}

void TStatusBar::Paint()
{
    TCanvas* c = Canvas();
    const RECT r = ClientRect();
    c->Brush()->SetColor(Color());
    c->FillRect(r);
    c->Font()->Assign(Font());
    c->Brush()->SetStyle(bsClear);
    c->Pen()->SetColor(clBtnShadow);
    if (simplePanel_) {
        RECT t{r.left + 4, r.top, r.right - 4, r.bottom};
        c->DrawText(simpleText_, t, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        return;
    }
    int x = r.left;
    // Panels stand 2 pixels apart: three of width 50 in a bar 200 wide span 0 to 50, 52 to 102 and
    // 104 to 200, the last ignoring its own width.
    for (int i = 0; i < panels_->Count(); ++i) {
        const TStatusPanel* panel = panels_->Items(i);
        // The last panel takes the rest of the bar.
        const int right = i == panels_->Count() - 1 ? r.right : x + panel->Width();
        c->Rectangle(RECT{x, r.top + 1, right, r.bottom});
        RECT t{x + 3, r.top, right - 3, r.bottom};
        c->DrawText(panel->Text(), t, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        x = right + 2;
    }
}

// ---- TComboBox ------------------------------------------------------------------------------------

const TEnumInfo& EnumTypeInfo(TComboBoxStyle*)
{
    static const TEnumInfo info{"TComboBoxStyle", {"csDropDown", "csSimple", "csDropDownList"}, 0};
    return info;
}

TClass TComboBox::StaticClass()
{
    return DefineClass<TComboBox, TWinControl>("TComboBox", [](ClassBuilder<TComboBox>& b) {
        b.Property("Style", &TComboBox::Style, &TComboBox::SetStyle).Default(csDropDown);
        b.Property("Items", &TComboBox::Items, &TComboBox::SetItems);
        b.Property("ItemIndex", &TComboBox::ItemIndex, &TComboBox::SetItemIndex).Default(-1);
        b.Property("DropDownCount", &TComboBox::DropDownCount, &TComboBox::SetDropDownCount).Default(8);
        b.EventProperty("OnChange", &TComboBox::OnChange);
    });
}

void TComboBox::Construct(TComponent* owner)
{
    TWinControl::Construct(owner);
    // The window's class tracks the mouse itself: its dropped list takes the
    // capture on the press, and taking it back would close the list at once.
    controlStyle_.Exclude(csCaptureMouse);
    items_.reset(CreateObject<TStringList>());
    // Binds the list to the window, so changes made through Items reach it without a call from the
    // user of the control.
    items_->OnChange() = TNotifyEvent::Bind(this, &TComboBox::ItemsChanged);
    SetBounds(0, 0, 145, 21);
    SetTabStop(true);
    SetParentColor(false);
    SetColor(clWindow);
}

void TComboBox::Destroy()
{
    items_.reset();
    TWinControl::Destroy();
}

// The height asked for includes the dropped list: a field 21 high with 8 rows of 16 gives 149.
void TComboBox::CreateParams(TCreateParams& p)
{
    TWinControl::CreateParams(p);
    quelvo::ctl::InitControls();
    CreateSubClass(p, "COMBOBOX");
    // No WS_VSCROLL: the window would take it as a bar of its own beside
    // the field; the dropped list has its bar anyway.
    p.Style |= style_ == csDropDownList ? CBS_DROPDOWNLIST : style_ == csSimple ? CBS_SIMPLE : CBS_DROPDOWN;
    // The window is as tall as its list when dropped down.
    p.Height = Height() + DropDownCount() * 16;
}

void TComboBox::FillWindow()
{
    // Empties the window's list, adds the strings again and only then selects, because emptying it
    // also drops the selection.
    FillStringsWindow(handle_, *items_, CB_RESETCONTENT, CB_ADDSTRING, CB_SETCURSEL, itemIndex_);
}

void TComboBox::CreateWnd()
{
    TWinControl::CreateWnd();
    // A new window starts empty, so the items and index kept in the fields are put back here, also
    // after RecreateWnd.
    FillWindow();
}

void TComboBox::ItemsChanged(TObject*)
{
    if (itemIndex_ >= items_->Count()) itemIndex_ = -1;
    if (HandleAllocated()) {
        // Read before the refill, which resets the window's own index. The selection is kept by
        // position, not by text: an item inserted above it leaves the number unchanged and another
        // string selected.
        const int keep = ItemIndex();
        itemIndex_ = keep < items_->Count() ? keep : -1;
        FillWindow();
    }
}

// Once there is a window, its answer counts, since the user may have picked another item;
// CB_GETCURSEL gives -1 for no selection, the same value the field uses.
int TComboBox::ItemIndex() const
{
    if (!handle_) return itemIndex_;
    return static_cast<int>(SendMessageA(handle_, CB_GETCURSEL, 0, 0));
}

void TComboBox::SetItemIndex(int index)
{
    // An index out of range clears the selection instead of failing.
    if (index < 0 || index >= items_->Count()) index = -1;
    itemIndex_ = index;
    if (HandleAllocated()) SendMessageA(handle_, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void TComboBox::SetStyle(TComboBoxStyle value)
{
    if (value == style_) return;
    style_ = value;
    if (HandleAllocated()) {
        // Saves the user's choice while the old window can still tell it. The style is fixed when
        // a window is created, so a new one is made and CreateWnd fills it from the fields.
        itemIndex_ = ItemIndex();
        RecreateWnd();
    }
}

void TComboBox::Dispatch(TMessage& m)
{
    if (m.Msg == CN_COMMAND && HIWORD(m.WParam) == CBN_SELCHANGE) {
        itemIndex_ = ItemIndex();
        OnChange(this);
        // Nothing of the control is touched after OnChange, whose handler may free it.
        return;
    }
    if (m.Msg == CN_COMMAND && HIWORD(m.WParam) == CBN_EDITCHANGE) {
        OnChange(this);
        return;
    }
    TWinControl::Dispatch(m);
}

// Lists the controls and dialogs that can be found by class name. TFileDialogForm is not among
// them, as Execute creates it directly.
void RegisterStandardControls()
{
    RegisterClasses({TEdit::StaticClass(), TMaskEdit::StaticClass(), TMemo::StaticClass(), TRadioButton::StaticClass(), TCheckBox::StaticClass(), TTrackBar::StaticClass(),
                     TLabel::StaticClass(), TGroupBox::StaticClass(), TPageControl::StaticClass(), TTabSheet::StaticClass(),
                     TStatusBar::StaticClass(), TComboBox::StaticClass(), TButton::StaticClass(), TBitBtn::StaticClass(),
                     TSpeedButton::StaticClass(), TRichEdit::StaticClass(), TListBox::StaticClass(),
                     TOpenDialog::StaticClass(), TSaveDialog::StaticClass(), TOpenPictureDialog::StaticClass(),
                     TSavePictureDialog::StaticClass()});
}

}  // namespace hostlib
