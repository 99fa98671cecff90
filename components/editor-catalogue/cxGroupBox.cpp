/*
 * Lays out and paints a group box whose caption sits on a side or in the centre, and builds on it
 * a group of child button windows fed by an item collection. View data measures caption, frame and
 * button cells and writes them into view info, which paints from them; the control supplies the
 * turned caption font and the visible caption. In a button group, item changes pass through the
 * properties to the control, which creates or frees buttons and then moves them to the calculated
 * cells. Button creation, metrics and native state throw here, so a usable group must override
 * them.
 */
#include "components/editor-catalogue/cxGroupBox.h"
#include "components/editors/cxEditStyles.h"

#include <algorithm>

#include "components/editors/cxEditUtils.h"
#include "components/foundation/cxContainer.h"
#include "components/foundation/cxGeometry.h"
#include "components/foundation/dxThemeManager.h"
#include "components/foundation/dxUxTheme.h"
#include "platform/hostlib/visual/bidi_mode.h"
#include "platform/graphics/uxtheme.h"
#include "platform/graphics/winuserdraw.h"
#include "platform/hostlib/visual/graphics.h"
#include "platform/hostlib/visual/messages.h"
#include "platform/system/scope_guard.h"
#include "platform/windows/winuser.h"

using namespace hostlib;
using quelvo::sys::ScopeGuard;

const TEnumInfo& EnumTypeInfo(TcxCaptionAlignment*)
{
    static const TEnumInfo info{"TcxCaptionAlignment",
                                {"alTopLeft", "alTopCenter", "alTopRight", "alBottomLeft", "alBottomCenter",
                                 "alBottomRight", "alLeftTop", "alLeftCenter", "alLeftBottom", "alRightTop",
                                 "alRightCenter", "alRightBottom", "alCenterCenter"},
                                0};
    return info;
}

namespace {

constexpr int kGroupBoxPart = 4;  // BP_GROUPBOX
constexpr int kTextColorProperty = 3803;  // TMT_TEXTCOLOR

enum class CaptionSide { Top, Bottom, Left, Right, None };

// The range tests need the enumerators in the order of the names above: three top, three bottom,
// three left, three right, then the centre. For example, alBottomLeft lies past alTopRight but not
// past alBottomRight, so it gives Bottom, while alCenterCenter passes all four tests and gives
// None.
CaptionSide SideOf(TcxCaptionAlignment a)
{
    if (a <= alTopRight) return CaptionSide::Top;
    if (a <= alBottomRight) return CaptionSide::Bottom;
    if (a <= alLeftBottom) return CaptionSide::Left;
    if (a <= alRightBottom) return CaptionSide::Right;
    return CaptionSide::None;
}

// The side of the rectangle that faces the caption.
LONG& SideOfRect(RECT& r, CaptionSide side)
{
    // The result is a reference, so callers can assign to the side or shift it in place. None
    // shares the default branch with Top, which is why callers rule out a centred caption before
    // they come here.
    switch (side) {
    case CaptionSide::Bottom: return r.bottom;
    case CaptionSide::Left: return r.left;
    case CaptionSide::Right: return r.right;
    default: return r.top;
    }
}

void Fill(TcxCanvas* canvas, const RECT& r, TColor color)
{
    canvas->SetBrushColor(color);
    canvas->FillRect(r);
}

// The caption rectangle of a text tw wide and th high by alignment (the
// caption's table); s is the shadow allowance.
RECT PlaceCaption(TcxCaptionAlignment a, int tw, int th, int w, int h, int s)
{
    // The shadow allowance is taken off before centring. With w = 105, s = 3 and tw = 41 the
    // caption starts at (105 - 3 - 41) / 2 = 30; without a shadow it would start at 32.
    const int centre = (w - s - tw) / 2;
    switch (a) {
    case alTopLeft: return RECT{8, 0, 8 + tw, th};
    case alTopCenter: return RECT{centre, 0, centre + tw, th};
    case alTopRight: return RECT{w - 8 - s - tw, 0, w - 8 - s, th};
    case alBottomLeft: return RECT{8, h - th - 2, 8 + tw, h - 2};
    case alBottomCenter: return RECT{centre, h - th - 2, centre + tw, h - 2};
    case alBottomRight: return RECT{w - 8 - s - tw, h - th - 2, w - 8 - s, h - 2};
    case alCenterCenter: {
        const int top = (h - s - th) / 2;
        return RECT{centre, top, centre + tw, top + th};
    }
    // A caption on the left or right is turned, so the text height becomes the rectangle's width
    // and the text width its height. A text 40 wide and 13 high gives {-1, 8, 12, 48}, which is 13
    // across and 40 down.
    case alLeftTop: return RECT{-1, 8, th - 1, 8 + tw};
    case alLeftCenter: {
        // Worked out from the bottom because text on the left runs upwards. With h = 185, s = 3
        // and tw = 40 the bottom is 182 - 71 = 111 and the top 71; an odd spare pixel ends up
        // above the text.
        const int bottom = h - s - (h - s - tw) / 2;
        return RECT{-1, bottom - tw, th - 1, bottom};
    }
    case alLeftBottom: return RECT{-1, h - s - 8 - tw, th - 1, h - s - 8};
    // The three right-hand cases leave s out, in step with HasShadow, which gives a box no shadow
    // when its caption is on the right. They reach one pixel past the right edge, as the left-hand
    // ones start one pixel before the left edge.
    case alRightTop: return RECT{w - th + 1, 8, w + 1, 8 + tw};
    case alRightCenter: {
        const int top = (h - tw) / 2;
        return RECT{w - th + 1, top, w + 1, top + tw};
    }
    default: return RECT{w - th + 1, h - 8 - tw, w + 1, h - 8};
    }
}

}  // namespace

// ---- styles and properties ---------------------------------------------------------------------

TClass TcxGroupBoxStyleEx::StaticClass()
{
    return DefineClass<TcxGroupBoxStyleEx, TcxEditStyleEx>("TcxGroupBoxStyleEx");
}

TcxContainerBorderStyle TcxGroupBoxStyleEx::DefaultBorderStyle() const
{
    // A flat base style makes this style flat by default; otherwise the inherited default decides.
    // The IsBaseStyle test has to come first, so that GetBaseStyle is asked only of a style that
    // is not a base itself.
    if (!IsBaseStyle() && GetBaseStyle()->BorderStyle() == cbsFlat) return cbsFlat;
    return TcxEditStyleEx::DefaultBorderStyle();
}

TClass TcxCustomGroupBoxProperties::StaticClass()
{
    return DefineClass<TcxCustomGroupBoxProperties, TcxCustomEditProperties>("TcxCustomGroupBoxProperties");
}

TClass TcxCustomGroupBoxProperties::GetContainerClass() { return TcxCustomGroupBox::StaticClass(); }
TClass TcxCustomGroupBoxProperties::GetStyleExClass() { return TcxGroupBoxStyleEx::StaticClass(); }
// TcxGroupBoxViewData::Calculate casts its view info to this class without a check, so an override
// must name a class derived from TcxGroupBoxViewInfo, as the button group does.
TClass TcxCustomGroupBoxProperties::GetViewInfoClass() { return TcxGroupBoxViewInfo::StaticClass(); }
TClass TcxCustomGroupBoxProperties::GetViewDataClass() { return TcxGroupBoxViewData::StaticClass(); }

// ---- view data ---------------------------------------------------------------------------------

TClass TcxGroupBoxViewData::StaticClass()
{
    return DefineClass<TcxGroupBoxViewData, TcxCustomEditViewData>("TcxGroupBoxViewData");
}

// The result can be null, and the callers test for that. GetCaptionRect goes without a test
// because Calculate has already returned when there is no group box.
TcxCustomGroupBox* TcxGroupBoxViewData::GroupBox() const { return As<TcxCustomGroupBox>(Edit); }

bool TcxGroupBoxViewData::IsGroupBoxNativeStyle(TcxLookAndFeel* lookAndFeel)
{
    // The Office 11 look counts as native even when its NativeStyle flag is off, but visual styles
    // must be usable in both cases. The method is static so that the control can ask the same
    // question in IsNativePainting without creating view data.
    return (lookAndFeel->NativeStyle() || lookAndFeel->Kind() == lfOffice11) &&
           AreVisualStylesMustBeUsed(true, totEdit);
}

bool TcxGroupBoxViewData::IsNativeStyle(TcxLookAndFeel* lookAndFeel) { return IsGroupBoxNativeStyle(lookAndFeel); }

bool TcxGroupBoxViewData::HasShadow()
{
    TcxCustomGroupBox* box = GroupBox();
    // Without a group box the side is taken as Top, which leaves the decision to the inherited
    // test. A caption at the bottom or on the right rules the shadow out, since those are the
    // edges a shadow would fall along.
    const CaptionSide side = box ? SideOf(box->Alignment()) : CaptionSide::Top;
    return TcxCustomEditViewData::HasShadow() && side != CaptionSide::Bottom && side != CaptionSide::Right;
}

TColor TcxGroupBoxViewData::GetBorderColor()
{
    const TcxEditBorderStyle style = Style()->BorderStyle();
    // Just the ultra-flat and Office 11 borders get a computed colour, which depends on whether
    // the edit is enabled; the other border styles use the colour set in the style.
    if (style != ebsUltraFlat && style != ebsOffice11) return Style()->BorderColor();
    return Enabled ? GetEditBorderHighlightColor(style == ebsOffice11) : clBtnShadow;
}

int TcxGroupBoxViewData::CaptionTextHeight()
{
    TcxCustomGroupBox* box = GroupBox();
    if (!box) return 0;
    // Measures on a screen canvas instead of one passed in, so GetClientExtent also works when
    // CalculateButtonPositions hands it a null canvas. Without a group box the height is 0.
    TcxScreenCanvas screen;
    return screen.FontHeight(box->CaptionFont());
}

RECT TcxGroupBoxViewData::GetBorderExtent()
{
    RECT extent = TcxCustomEditViewData::GetBorderExtent();
    TcxCustomGroupBox* box = GroupBox();
    // An in-place box and a centred caption need no room at an edge, so the inherited extent
    // stands. The same test guards SideOfRect, which would otherwise change the top for a centred
    // caption.
    if (IsInplace || !box || box->Alignment() == alCenterCenter) return extent;
    const int h = CaptionTextHeight();
    const CaptionSide side = SideOf(box->Alignment());
    const bool horizontal = side == CaptionSide::Top || side == CaptionSide::Bottom;
    // Puts the border line at about the middle of the caption. A font height of 13 gives an extent
    // of 7 for a caption at the top or bottom and 6 for one on the left or right.
    SideOfRect(extent, side) = horizontal ? h / 2 + 1 : h / 2;
    return extent;
}

RECT TcxGroupBoxViewData::GetClientExtent(TcxCanvas*, TcxCustomEditViewInfo*)
{
    RECT extent = TcxCustomEditViewData::GetBorderExtent();
    TcxCustomGroupBox* box = GroupBox();
    if (IsInplace || !box || box->Alignment() == alCenterCenter) return extent;
    // Children start clear of the whole caption, not at the border line: a font height of 13 gives
    // 16 on the caption's side. The value replaces that side's border extent and is not added to
    // it.
    SideOfRect(extent, SideOf(box->Alignment())) = CaptionTextHeight() + 3;
    return extent;
}

RECT TcxGroupBoxViewData::GetCaptionRect(TcxCanvas* canvas)
{
    TcxCustomGroupBox* box = GroupBox();
    const std::string& caption = box->VisibleCaption();
    // The empty rectangle tells InternalPaint to draw the frame without a gap, and Calculate then
    // sizes the caption bitmap to nothing.
    if (caption.empty()) return RECT{};
    // The caption font must be on the canvas before DrawTextA measures, or the size would belong
    // to whatever font was there before. DT_CALCRECT only widens r to fit the text and draws
    // nothing; just the width and height of r are used afterwards.
    box->AdjustCanvasFontSettings(canvas);
    RECT r{8, 0, 8, canvas->FontHeight(box->CaptionFont())};
    DrawTextA(canvas->Handle(), caption.c_str(), static_cast<int>(caption.size()), &r,
              box->GetCaptionDrawingFlags() | DT_CALCRECT);
    const int s = Style()->Shadow() ? 3 : 0;
    return PlaceCaption(box->Alignment(), r.right - r.left, r.bottom - r.top, cxRectWidth(Bounds),
                        cxRectHeight(Bounds), s);
}

void TcxGroupBoxViewData::Calculate(TcxCanvas* canvas, const RECT& bounds, const POINT& p, TcxMouseButton button,
                                    TShiftState shift, TcxCustomEditViewInfo* viewInfo, bool isMouseEvent)
{
    auto* vi = static_cast<TcxGroupBoxViewInfo*>(viewInfo);
    // Both fields are filled before the inherited calculation, so they are already valid for
    // whatever it calls. InternalPaint later reads GroupBox to choose how to paint.
    vi->GroupBox = GroupBox();
    vi->Designing = IsDesigning;
    TcxCustomEditViewData::Calculate(canvas, bounds, p, button, shift, viewInfo, isMouseEvent);
    if (IsInplace || !vi->GroupBox) return;
    // The order matters: the font and the visible caption must be current before GetCaptionRect
    // measures one with the other, and the bitmap takes its size from that result. In-place boxes
    // leave before this point and get no caption rectangle here.
    vi->GroupBox->CalculateCaptionFont();
    vi->GroupBox->CalculateVisibleCaption();
    vi->CaptionRect = GetCaptionRect(canvas);
    vi->CaptionBitmap->SetSize(cxRectWidth(vi->CaptionRect), cxRectHeight(vi->CaptionRect));
}

// ---- view info ---------------------------------------------------------------------------------

TClass TcxGroupBoxViewInfo::StaticClass()
{
    return DefineClass<TcxGroupBoxViewInfo, TcxCustomTextEditViewInfo>("TcxGroupBoxViewInfo");
}

void TcxGroupBoxViewInfo::Construct()
{
    TcxCustomTextEditViewInfo::Construct();
    // The canvas draws on the bitmap's own canvas, so the bitmap has to exist first. Both are kept
    // for the life of the view info, and Calculate resizes the bitmap with the caption.
    CaptionBitmap.reset(CreateObject<TBitmap>());
    CaptionCanvas.reset(CreateObject<TcxCanvas>(CaptionBitmap->Canvas()));
}

TClass TcxGroupBoxViewInfo::GetButtonViewInfoClass() const { return TcxGroupBoxButtonViewInfo::StaticClass(); }

void TcxGroupBoxViewInfo::PaintNativeFrame(TcxCanvas* canvas, const RECT& captionRect)
{
    HTHEME theme = OpenTheme(totButton);
    const int state = Enabled ? 1 : 2;
    // Everything here is in coordinates that start at the control's top left corner. PaintCaption
    // calls this once for the window and once for the caption bitmap, whose shifted origin makes
    // the same coordinates land on the right pixels.
    const RECT all{0, 0, cxRectWidth(Bounds), cxRectHeight(Bounds)};
    if (GroupBox->ParentBackground() && dxUxTheme::IsThemeBackgroundPartiallyTransparent(theme, kGroupBoxPart, state))
        dxUxTheme::DrawThemeParentBackground(GroupBox->Handle(), canvas->Handle(), &all);
    else
        Fill(canvas, all, BackgroundColor());
    if (EditBorderStyle == ebsNone) return;
    const int saved = SaveDC(canvas->Handle());
    ScopeGuard restore([&] { RestoreDC(canvas->Handle(), saved); });
    // Keeps the frame line from running through the caption. In the bitmap pass the caption
    // rectangle covers the whole bitmap, so only the background painted above remains there. The
    // saved device context brings the old clipping back on leaving, whichever canvas was passed.
    if (GroupBox->Alignment() != alCenterCenter) canvas->ExcludeClipRect(captionRect);
    RECT frame = all;
    // Moves the frame's caption side inwards by half the font height: down or right for Top and
    // Left, up or left for Bottom and Right. With a font height of 13 and a box 185 high, a top
    // caption puts the frame's top at 6 and a bottom caption puts its bottom at 179.
    if (GroupBox->Alignment() != alCenterCenter)
        SideOfRect(frame, SideOf(GroupBox->Alignment())) +=
            (SideOf(GroupBox->Alignment()) == CaptionSide::Top || SideOf(GroupBox->Alignment()) == CaptionSide::Left
                 ? 1
                 : -1) *
            (canvas->FontHeight(GroupBox->CaptionFont()) / 2);
    dxUxTheme::DrawThemeBackground(theme, canvas->Handle(), kGroupBoxPart, state, &frame, nullptr);
}

void TcxGroupBoxViewInfo::PaintClassicFrame(TcxCanvas* canvas)
{
    const int b = GetContainerBorderWidth(BorderStyle);
    const TcxCaptionAlignment alignment = GroupBox->Alignment();
    const CaptionSide side = SideOf(alignment);
    const int w = cxRectWidth(Bounds), h = cxRectHeight(Bounds);
    RECT r = BorderRect;
    // Gives the caption's side the same distance from the edge as a neighbouring side, undoing the
    // larger extent that GetBorderExtent set there. With w = 105, h = 185 and r.right = 103, a
    // bottom caption yields r.bottom = 185 - 2 = 183.
    switch (side) {
    case CaptionSide::Top: r.top = r.left; break;
    case CaptionSide::Bottom: r.bottom = h - (w - r.right); break;
    case CaptionSide::Left: r.left = r.top; break;
    case CaptionSide::Right: r.right = w - (h - r.bottom); break;
    default: break;
    }
    InflateRect(&r, b, b);
    // A copy from before the caption's side is moved: the strips filled below take their length
    // from it while r itself changes.
    const RECT r0 = r;
    // The distance from the control's edge to the frame on the caption's side. A font height of 13
    // and a border width of 2 give 6 - 2 + 1 = 5, so for a top caption rows 0 to 4 become
    // background and the frame starts at row 5. Left and right captions use one pixel less.
    const int a = alignment == alCenterCenter ? b : canvas->FontHeight(GroupBox->CaptionFont()) / 2 - b + 1;
    switch (side) {
    case CaptionSide::Top: Fill(canvas, RECT{r0.left, 0, r0.right, a}, BackgroundColor()); r.top = a; break;
    case CaptionSide::Bottom: Fill(canvas, RECT{r0.left, h - a, r0.right, h}, BackgroundColor()); r.bottom = h - a; break;
    case CaptionSide::Left: Fill(canvas, RECT{0, r0.top, a - 1, r0.bottom}, BackgroundColor()); r.left = a - 1; break;
    case CaptionSide::Right: Fill(canvas, RECT{w - a + 1, r0.top, w, r0.bottom}, BackgroundColor()); r.right = w - a + 1; break;
    default: break;
    }
    const TColor bg = BackgroundColor();
    // Each side in its colour when it is one of the edges, else in the background.
    auto sides = [&](const RECT& rr, TColor color) {
        for (TcxBorder edge : {bLeft, bTop, bRight, bBottom})
            canvas->FrameRect(rr, Edges.Contains(edge) ? color : bg, 1, TcxBorders{edge});
    };
    // Each call draws a line one pixel wide and shrinks r by that pixel, so a second call nests
    // inside the first and the final Fill covers just what is left within the frame.
    auto frame = [&](TColor color) {
        sides(r, color);
        InflateRect(&r, -1, -1);
    };
    switch (BorderStyle) {
    case cbsSingle: frame(BorderColor); break;
    case cbsThick: frame(BorderColor); frame(BorderColor); break;
    case cbsFlat: frame(clBtnShadow); frame(clBtnHighlight); break;
    case cbs3D:
        // Without the 3D look a plain line is followed by a line of background, so the border
        // takes up the same two pixels as the etched one.
        if (!GroupBox->Ctl3D()) {
            frame(clWindowFrame);
            frame(bg);
            break;
        }
        // An etched line: a light frame one pixel in, under a dark one.
        sides(RECT{r.left + 1, r.top + 1, r.right, r.bottom}, clBtnHighlight);
        sides(RECT{r.left, r.top, r.right - 1, r.bottom - 1}, clBtnShadow);
        // The two overlapping frames leave the bottom left and top right corner pixels untouched,
        // and the Fill at the end starts two pixels further in. Without these two calls the
        // corners would keep old pixels.
        canvas->SetPixel(r.left, r.bottom - 1, bg);
        canvas->SetPixel(r.right - 1, r.top, bg);
        InflateRect(&r, -2, -2);
        break;
    default: break;
    }
    Fill(canvas, r, bg);
}

void TcxGroupBoxViewInfo::PaintBackgroundAndFrame(TcxCanvas* canvas, const RECT& captionRect)
{
    if (NativeStyle) PaintNativeFrame(canvas, captionRect);
    else PaintClassicFrame(canvas);
}

void TcxGroupBoxViewInfo::PaintCaptionText()
{
    TcxCanvas* canvas = CaptionCanvas.get();
    GroupBox->AdjustCanvasFontSettings(canvas);
    const std::string& caption = GroupBox->VisibleCaption();
    canvas->Brush()->SetColor(BackgroundColor());
    // In native style the bitmap already holds the themed background, so the brush is made clear
    // and the text goes over it. In the other styles the text is drawn on a solid background
    // colour.
    canvas->Brush()->SetStyle(NativeStyle ? bsClear : bsSolid);
    RECT r = CaptionRect;
    const CaptionSide side = SideOf(GroupBox->Alignment());
    if (side == CaptionSide::Left || side == CaptionSide::Right) {
        // Turned text is drawn from its starting corner: at the bottom left for text that runs up,
        // at the top right for text that runs down. ExtTextOutA is used because it draws from a
        // point along the font's own angle, and clipping keeps the text inside the caption
        // rectangle.
        const POINT at = side == CaptionSide::Left ? POINT{r.left, r.bottom - 1} : POINT{r.right, r.top + 1};
        SetBkColor(canvas->Handle(), ColorToRGB(BackgroundColor()));
        ExtTextOutA(canvas->Handle(), at.x, at.y, ETO_CLIPPED | (NativeStyle ? 0 : ETO_OPAQUE), &r, caption.c_str(),
                    static_cast<UINT>(caption.size()), nullptr);
    } else {
        SetBkMode(canvas->Handle(), TRANSPARENT);
        DrawTextA(canvas->Handle(), caption.c_str(), static_cast<int>(caption.size()), &r,
                  GroupBox->GetCaptionDrawingFlags());
    }
    // The caption canvas lives on between paints, so its brush goes back to solid for the next
    // one.
    canvas->Brush()->SetStyle(bsSolid);
}

// The caption goes through its own bitmap, background included, so the
// window never shows it over an uncleared frame.
void TcxGroupBoxViewInfo::PaintCaption(TcxCanvas* canvas)
{
    {
        // The inner block must end before the bitmap is drawn. The caption is clipped out of the
        // window while the frame is painted, and without restoring the device context first the
        // finished bitmap would be clipped away as well.
        const int saved = SaveDC(canvas->Handle());
        ScopeGuard restore([&] { RestoreDC(canvas->Handle(), saved); });
        canvas->ExcludeClipRect(CaptionRect);
        // Shifts the bitmap's origin so that the painting code can go on using the control's
        // coordinates. For a caption at (8, 0), the control's point (8, 0) becomes the bitmap's
        // (0, 0). The guard sets the origin back even if painting throws.
        CaptionCanvas->SetWindowOrg(POINT{CaptionRect.left, CaptionRect.top});
        CaptionCanvas->Lock();
        ScopeGuard unlock([&] {
            CaptionCanvas->SetWindowOrg(POINT{0, 0});
            CaptionCanvas->Unlock();
        });
        PaintBackgroundAndFrame(canvas, CaptionRect);
        // The order builds the bitmap up in layers: plain background, then the themed background
        // in native style, then the text. Moving the text earlier would cover it.
        Fill(CaptionCanvas.get(), CaptionRect, BackgroundColor());
        if (NativeStyle) PaintNativeFrame(CaptionCanvas.get(), CaptionRect);
        PaintCaptionText();
    }
    canvas->Draw(CaptionRect.left, CaptionRect.top, CaptionBitmap.get());
    if (!IsDBEditPaintCopyDrawing) return;
    for (int i = 0; i < ButtonCount(); ++i) DrawButton(canvas, i);
}

void TcxGroupBoxViewInfo::InternalPaint(TcxCanvas* canvas)
{
    if (IsInplace || !GroupBox) {
        // Without a group box the view info paints as an ordinary text edit. An in-place group box
        // shows nothing but its background, since Calculate prepared no caption for it.
        if (!GroupBox) TcxCustomTextEditViewInfo::InternalPaint(canvas);
        else Fill(canvas, Bounds, BackgroundColor());
        return;
    }
    // The empty rectangle passed on here excludes nothing from clipping, so the native frame is
    // drawn unbroken.
    if (GroupBox->VisibleCaption().empty() || IsRectEmpty(&CaptionRect)) PaintBackgroundAndFrame(canvas, RECT{});
    else PaintCaption(canvas);
}

// ---- TcxCustomGroupBox -------------------------------------------------------------------------

TClass TcxCustomGroupBox::StaticClass()
{
    return DefineClass<TcxCustomGroupBox, TcxCustomEdit>("TcxCustomGroupBox");
}

TClass TcxCustomGroupBox::GetPropertiesClass() const { return TcxCustomGroupBoxProperties::StaticClass(); }

void TcxCustomGroupBox::Construct(TComponent* owner)
{
    // The font is created before the inherited constructor and freed after the inherited
    // destructor, so a style change raised by either can still reach CalculateCaptionFont, which
    // also accepts a missing font.
    captionFont_.reset(CreateObject<TFont>());
    TcxCustomEdit::Construct(owner);
    SetControlStyle(ControlStyle() + TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents});
    SetParentColor(true);
    SetBounds(Left(), Top(), 105, 185);
    SetAutoSize(false);
    CalculateCaptionFont();
    SetTabStop(false);
}

void TcxCustomGroupBox::Destroy()
{
    TcxCustomEdit::Destroy();
    captionFont_.reset();
}

void TcxCustomGroupBox::SetAlignment(TcxCaptionAlignment value)
{
    if (value == alignment_) return;
    alignment_ = value;
    // The new alignment may switch between level and turned text, so the font and the visible
    // caption are renewed before the refresh measures them. Realign comes last because the client
    // area of the children has moved with the caption.
    CalculateCaptionFont();
    CalculateVisibleCaption();
    ShortRefreshContainer(false);
    Realign();
}

void TcxCustomGroupBox::CalculateVisibleCaption()
{
    // Turned text is drawn by ExtTextOutA, which knows no accelerator prefixes and would print the
    // sign, so "&Name" becomes "Name". Level text keeps its prefix for DrawTextA to turn into an
    // underline.
    visibleCaption_ = IsVerticalText() ? RemoveAccelChars(Text()) : Text();
}

// Vertical captions turn the font: up on the left, down on the right. Every
// face of the drawing layer turns, so the face is kept.
void TcxCustomGroupBox::CalculateCaptionFont()
{
    if (IsInplace() || !captionFont_) return;
    // Starting again from the style's font on each call also removes a turn left by an earlier
    // alignment; the escapement is then set for vertical text alone.
    captionFont_->Assign(GetActiveStyle()->GetVisibleFont());
    if (!IsVerticalText()) return;
    // Escapement counts tenths of a degree anticlockwise, so 900 makes the text run up and 2700
    // down. Comparing with alLeftBottom is enough to tell left from right only because level and
    // centred captions have already returned.
    captionFont_->SetEscapement(alignment_ <= alLeftBottom ? 900 : 2700);
}

void TcxCustomGroupBox::AdjustCanvasFontSettings(TcxCanvas* canvas)
{
    // Setting the font comes before the theme's colour, which would otherwise be overwritten. If
    // the theme defines no text colour for the current state, the colour of the caption font
    // stays.
    canvas->SetFont(captionFont_.get());
    if (!IsNativePainting()) return;
    COLORREF color = 0;
    if (dxUxTheme::GetThemeColor(OpenTheme(totButton), kGroupBoxPart, Enabled() ? 1 : 2, kTextColorProperty, &color) ==
        S_OK)
        canvas->Font()->SetColor(static_cast<TColor>(color));
}

UINT TcxCustomGroupBox::GetCaptionDrawingFlags() const
{
    // CalculateVisibleCaption has already taken the prefix out of a vertical caption, so
    // DT_NOPREFIX stops what is left from being read for prefixes again. The same flags serve
    // measuring and drawing, which keeps the two in agreement.
    return DrawTextBiDiModeFlags(*this, DT_SINGLELINE) | (IsVerticalText() ? DT_NOPREFIX : 0);
}

bool TcxCustomGroupBox::IsNativePainting()
{
    return TcxGroupBoxViewData::IsGroupBoxNativeStyle(Style()->LookAndFeel());
}

void TcxCustomGroupBox::AdjustClientRect(RECT& rect)
{
    if (IsDestroying()) return;
    // Temporary view data is built just to ask for the extents, and the pointer frees it on
    // return. The incoming rectangle is ignored: the result starts from the whole control. With
    // the initial size of 105 by 185, a top caption and a font height of 13, children start at y =
    // 16.
    ObjectPtr<TcxCustomEditViewData> viewData(CreateViewData());
    InitializeViewData(viewData.get());
    viewData->Edit = this;
    rect = RECT{0, 0, Width(), Height()};
    ExtendRect(rect, viewData->GetClientExtent(Canvas(), GetViewInfo()));
}

RECT TcxCustomGroupBox::GetShadowBounds()
{
    RECT r = TcxCustomEdit::GetShadowBounds();
    // Stretches the bounds on the caption's side to the control's edge, so they take in the part
    // of the caption that sticks out beyond the frame.
    switch (SideOf(alignment_)) {
    case CaptionSide::Top: r.top = 0; break;
    case CaptionSide::Bottom: r.bottom = Height(); break;
    case CaptionSide::Left: r.left = 0; break;
    case CaptionSide::Right: r.right = Width(); break;
    default: break;
    }
    return r;
}

TcxCustomContainerStyle* TcxCustomGroupBox::InternalGetActiveStyle()
{
    // Of the container states only the disabled one changes the style here; a hot or focused group
    // keeps its normal look.
    if (ViewInfo()->ContainerState.Contains(csDisabled)) return StyleDisabled();
    return Style();
}

bool TcxCustomGroupBox::IsRefreshOnWindowPosChangedNeeded()
{
    // A themed group that shows its parent's background has to be repainted when it moves, because
    // a different part of the parent then lies behind it.
    return ParentBackground() && !IsInplace() && IsNativePainting();
}

void TcxCustomGroupBox::InvalidateCaption()
{
    if (HandleAllocated()) InternalInvalidateRect(this, GetViewInfo()->CaptionRect, false);
}

bool TcxCustomGroupBox::RefreshContainer(POINT p, TcxMouseButton button, TShiftState shift, bool isMouseEvent)
{
    // Called before and after the inherited refresh because the caption rectangle may change in
    // between: the first call clears the old place and the second shows the new one.
    InvalidateCaption();
    // Sizing may reach a resize handler that frees the group box.
    const auto alive = AliveToken();
    const bool result = TcxCustomEdit::RefreshContainer(p, button, shift, isMouseEvent);
    // Once the token reads false the object is gone, so no member may be touched, not even to
    // invalidate the caption. Returning false reports no change to the caller.
    if (!*alive)
        return false;
    InvalidateCaption();
    return result;
}

void TcxCustomGroupBox::TextChanged()
{
    TcxCustomEdit::TextChanged();
    CalculateVisibleCaption();
    ShortRefreshContainer(false);
}

// The new font's handlers may free the group box.
void TcxCustomGroupBox::FontChanged()
{
    const auto alive = AliveToken();
    TcxCustomEdit::FontChanged();
    if (*alive) Realign();
}

void TcxCustomGroupBox::ContainerStyleChanged(TObject* sender)
{
    // Done before the inherited handling so that a refresh started there already measures the
    // caption with the new style's font.
    CalculateCaptionFont();
    TcxCustomEdit::ContainerStyleChanged(sender);
}

void TcxCustomGroupBox::LookAndFeelChanged() { Invalidate(); }

void TcxCustomGroupBox::Dispatch(TMessage& m)
{
    switch (m.Msg) {
    case WM_ERASEBKGND: return WMEraseBkgnd(m);
    case WM_PRINTCLIENT: return WMPrintClient(m);
    case CM_DIALOGCHAR: return CMDialogChar(m);
    default: return TcxCustomEdit::Dispatch(m);
    }
}

void TcxCustomGroupBox::WMEraseBkgnd(TMessage& m)
{
    // A result of 1 tells Windows that erasing is done, so the default erase, which would flicker
    // under the later paint, does not run.
    m.Result = 1;
    HDC dc = reinterpret_cast<HDC>(m.WParam);
    const RECT all{0, 0, Width(), Height()};
    if (IsNativePainting() && ParentBackground()) {
        if (dxUxTheme::IsThemeBackgroundPartiallyTransparent(OpenTheme(totButton), kGroupBoxPart, 1))
            dxUxTheme::DrawThemeParentBackground(Handle(), dc, &all);
        return;
    }
    // For the window's own device context nothing is filled, as painting covers the area anyway.
    // Another device context, such as one used to draw the control elsewhere, gets the client area
    // filled with the control's colour.
    if (WindowFromDC(dc) == Handle()) return;
    HBRUSH brush = CreateSolidBrush(ColorToRGB(Color()));
    ScopeGuard free([&] { DeleteObject(brush); });
    FillRect(dc, &GetViewInfo()->ClientRect, brush);
}

void TcxCustomGroupBox::WMPrintClient(TMessage& m)
{
    // Native painting, and a hidden control asked to print only if visible, go to the default
    // handler; otherwise the client area is filled with the plain colour.
    if (IsNativePainting() || ((m.LParam & PRF_CHECKVISIBLE) && !Visible())) {
        DefaultHandler(m);
        return;
    }
    HBRUSH brush = CreateSolidBrush(ColorToRGB(Color()));
    ScopeGuard free([&] { DeleteObject(brush); });
    FillRect(reinterpret_cast<HDC>(m.WParam), &GetViewInfo()->ClientRect, brush);
}

void TcxCustomGroupBox::CMDialogChar(TMessage& m)
{
    if (!IsAccel(static_cast<WORD>(m.WParam), Text()) || !CanFocus()) {
        TcxCustomEdit::Dispatch(m);
        return;
    }
    // The flag is up only while SelectFirst runs, so code reached from there can tell an
    // accelerator from other ways of gaining focus. The guard lowers it even on an exception, and
    // the result of 1 stops the search for another control with the same key.
    dialogChar_ = true;
    ScopeGuard clear([this] { dialogChar_ = false; });
    SelectFirst();
    m.Result = 1;
}

TClass TcxGroupBox::StaticClass()
{
    return DefineClass<TcxGroupBox, TcxCustomGroupBox>("TcxGroupBox", [](ClassBuilder<TcxGroupBox>& b) {
        using C = TcxGroupBox;
        b.Property("Alignment", &C::Alignment, &C::SetAlignment).Default(alTopLeft);
        // The property can be read from a stored form but is not written to one.
        b.Property("CaptionBkColor", &C::CaptionBkColor, &C::SetCaptionBkColor).Stored([](const C&) { return false; })
            .Idents(&ColorIdents());
        b.Property("LookAndFeel", &C::LookAndFeel, &C::SetLookAndFeel);
        PublishEditStyles(b);
        // A group takes no focus of its own unless asked to.
        b.Property("TabStop", &C::TabStop, &C::SetTabStop).Default(false);
    });
}

// ---- button group items ------------------------------------------------------------------------

TClass TcxButtonGroupItem::StaticClass()
{
    return DefineClass<TcxButtonGroupItem, TCollectionItem>("TcxButtonGroupItem");
}

TcxButtonGroupItems* TcxButtonGroupItem::Items() const { return As<TcxButtonGroupItems>(Collection()); }

void TcxButtonGroupItem::Construct(TCollection* collection)
{
    // Holding the collection's updates back lets the add notification, which carries the index, go
    // out before the general update at EndUpdate. By then the matching button exists, so the
    // general update finds nothing left to add. The item is enabled before the notification
    // because the listener reads that state.
    if (collection) collection->BeginUpdate();
    ScopeGuard end([collection] {
        if (collection) collection->EndUpdate();
    });
    TCollectionItem::Construct(collection);
    enabled_ = true;
    if (TcxButtonGroupItems* items = Items()) items->InternalNotify(Index(), coAdd);
}

void TcxButtonGroupItem::Destroy()
{
    // The collection and the index are read first, as the item no longer belongs to a collection
    // after the inherited destructor. The delete notification follows the removal, so listeners
    // see the shorter list together with the index of the item that left.
    TcxButtonGroupItems* items = Items();
    const int index = Index();
    if (items) items->BeginUpdate();
    ScopeGuard end([items] {
        if (items) items->EndUpdate();
    });
    TCollectionItem::Destroy();
    if (items) items->InternalNotify(index, coDelete);
}

void TcxButtonGroupItem::NotifyChanged()
{
    if (TcxButtonGroupItems* items = Items()) items->InternalNotify(Index(), coChanged);
}

void TcxButtonGroupItem::Assign(TPersistent* source)
{
    auto* s = As<TcxButtonGroupItem>(source);
    if (!s) {
        TCollectionItem::Assign(source);
        return;
    }
    // The caption and the enabled state go through their setters, which notify only on a real
    // change. The tag is copied directly, as its value does not affect the buttons.
    SetCaption(s->caption_);
    SetEnabled(s->enabled_);
    tag_ = s->tag_;
}

void TcxButtonGroupItem::SetCaption(const std::string& value)
{
    if (value == caption_) return;
    caption_ = value;
    NotifyChanged();
}

void TcxButtonGroupItem::SetEnabled(bool value)
{
    if (value == enabled_) return;
    enabled_ = value;
    NotifyChanged();
}

TClass TcxButtonGroupItems::StaticClass()
{
    return DefineClass<TcxButtonGroupItems, TOwnedCollection>("TcxButtonGroupItems");
}

void TcxButtonGroupItems::OwnerChanged()
{
    if (auto* properties = As<TcxCustomEditProperties>(GetOwner())) properties->Changed();
}

void TcxButtonGroupItems::InternalNotify(int index, TcxCollectionOperation operation)
{
    notifiedIndex_ = index;
    notifiedOperation_ = operation;
    // While this flag is up the index and operation describe the current change, and
    // SetButtonCount uses them to add or free one particular button. The guard lowers it even if a
    // listener throws, so a later general update is not mistaken for a single change.
    notifying_ = true;
    ScopeGuard done([this] { notifying_ = false; });
    OwnerChanged();
}

// A general update names no single item, so the listener compares counts instead.
void TcxButtonGroupItems::Update(TCollectionItem*) { OwnerChanged(); }

// ---- button group properties -------------------------------------------------------------------

TClass TcxCustomButtonGroupProperties::StaticClass()
{
    return DefineClass<TcxCustomButtonGroupProperties, TcxCustomGroupBoxProperties>("TcxCustomButtonGroupProperties");
}

void TcxCustomButtonGroupProperties::Construct(TPersistent* owner)
{
    TcxCustomGroupBoxProperties::Construct(owner);
    items_.reset(CreateItems());
}

void TcxCustomButtonGroupProperties::Destroy()
{
    // Items going with their properties tell nobody.
    BeginUpdate();
    items_.reset();
    TcxCustomGroupBoxProperties::Destroy();
}

TcxButtonGroupItems* TcxCustomButtonGroupProperties::CreateItems()
{
    auto* items = CreateObject<TcxButtonGroupItems>();
    // The properties own the collection, which is how OwnerChanged finds the object to notify.
    items->Construct(this, TcxButtonGroupItem::StaticClass());
    return items;
}

TClass TcxCustomButtonGroupProperties::GetViewDataClass() { return TcxButtonGroupViewData::StaticClass(); }
TClass TcxCustomButtonGroupProperties::GetContainerClass() { return TcxCustomButtonGroup::StaticClass(); }
TClass TcxCustomButtonGroupProperties::GetViewInfoClass() { return TcxButtonGroupViewInfo::StaticClass(); }

void TcxCustomButtonGroupProperties::Assign(TPersistent* source)
{
    auto* s = As<TcxCustomButtonGroupProperties>(source);
    if (!s) {
        TcxCustomGroupBoxProperties::Assign(source);
        return;
    }
    // Groups the separate setters into one update, so a control does not rebuild its buttons for
    // each of them in turn. The guard ends the update even if copying fails.
    BeginUpdate();
    ScopeGuard end([this] { EndUpdate(); });
    TcxCustomGroupBoxProperties::Assign(source);
    SetColumns(s->columns_);
    SetItems(s->items_.get());
    SetWordWrap(s->wordWrap_);
}

void TcxCustomButtonGroupProperties::SetColumns(int value)
{
    // At least one column is kept, so GetColumnCount never divides by zero once there are items.
    value = std::max(1, value);
    if (value == columns_) return;
    columns_ = value;
    Changed();
}

void TcxCustomButtonGroupProperties::SetWordWrap(bool value)
{
    if (value == wordWrap_) return;
    wordWrap_ = value;
    Changed();
}

int TcxCustomButtonGroupProperties::GetColumnCount()
{
    const int n = items_->Count();
    const int c = std::min(columns_, n);
    if (n <= 0) return c;
    // Finds the rows needed for the wished number of columns, then the columns those rows really
    // fill. Five items in four columns need (5 + 3) / 4 = 2 rows, and two rows fill (5 + 1) / 2 =
    // 3 columns, so the result is 3. With no items it is 0.
    const int rows = (n + c - 1) / c;
    return (n + rows - 1) / rows;
}

int TcxCustomButtonGroupProperties::GetButtonsPerColumn()
{
    const int columns = GetColumnCount();
    // Rounds up so that the last column may be short: five items in three columns give (5 + 2) / 3
    // = 2 per column, filled 2, 2 and 1. It returns 0 for no items, so callers must check for
    // items before dividing by it.
    return columns <= 0 ? 0 : (items_->Count() + columns - 1) / columns;
}

// ---- button group view -------------------------------------------------------------------------

TClass TcxGroupBoxButtonViewInfo::StaticClass()
{
    return DefineClass<TcxGroupBoxButtonViewInfo, TcxEditButtonViewInfo>("TcxGroupBoxButtonViewInfo");
}

TClass TcxButtonGroupViewInfo::StaticClass()
{
    return DefineClass<TcxButtonGroupViewInfo, TcxGroupBoxViewInfo>("TcxButtonGroupViewInfo");
}

TClass TcxButtonGroupViewData::StaticClass()
{
    return DefineClass<TcxButtonGroupViewData, TcxGroupBoxViewData>("TcxButtonGroupViewData");
}

bool TcxButtonGroupViewData::IsButtonNativeStyle(TcxLookAndFeel* lookAndFeel)
{
    return AreVisualStylesMustBeUsed(lookAndFeel->NativeStyle(), totButton);
}

void TcxButtonGroupViewData::GetEditMetrics(bool, TcxCanvas*, TcxEditMetrics&)
{
    // A concrete button group must override this. It is needed even with no items, since
    // GetEditConstantPartSize asks for the metrics before it looks at the count.
    throw EAbstractError("Abstract error: TcxButtonGroupViewData.GetEditMetrics");
}

void TcxButtonGroupViewData::CalculateButtonNativeState(TcxCustomEditViewInfo*, TcxGroupBoxButtonViewInfo*)
{
    throw EAbstractError("Abstract error: TcxButtonGroupViewData.CalculateButtonNativeState");
}

int TcxButtonGroupViewData::GetDrawTextFlags()
{
    // Captions break into lines only when word wrap is on and the height follows the content;
    // otherwise each is kept to a single line. RowHeightInWidth is what switches epoAutoHeight on.
    if (PaintOptions.Contains(epoAutoHeight) && GetProperties()->WordWrap())
        return cxtfLeft | cxtfVCenter | cxtfNoClip | cxtfShowPrefix | cxtfWordBreak;
    return cxtfLeft | cxtfVCenter | cxtfSingleLine | cxtfShowPrefix;
}

void TcxButtonGroupViewData::Calculate(TcxCanvas* canvas, const RECT& bounds, const POINT& p, TcxMouseButton button,
                                       TShiftState shift, TcxCustomEditViewInfo* viewInfo, bool isMouseEvent)
{
    TcxGroupBoxViewData::Calculate(canvas, bounds, p, button, shift, viewInfo, isMouseEvent);
    auto* vi = static_cast<TcxButtonGroupViewInfo*>(viewInfo);
    vi->DrawTextFlags = static_cast<unsigned>(GetDrawTextFlags());
    vi->CaptionRectExtent = GetCaptionRectExtent();
}

void TcxButtonGroupViewData::CalculateButtonsViewInfo(TcxCanvas*, const RECT&, const POINT& p, TcxMouseButton button,
                                                      TShiftState shift, TcxCustomEditViewInfo* viewInfo,
                                                      bool isMouseEvent)
{
    const int n = GetProperties()->Items()->Count();
    viewInfo->SetButtonCount(n);
    // Leaving here keeps the steps below from dividing by zero rows or columns. Their order is
    // fixed: positions need each button's column and row, states need the bounds to place the
    // mouse, and the native state builds on the finished states.
    if (n == 0) return;
    CalculateButtonViewInfos(viewInfo);
    CalculateButtonPositions(viewInfo);
    CalculateButtonStates(viewInfo, p, button, shift, isMouseEvent);
    for (auto& b : viewInfo->ButtonsInfo)
        CalculateButtonNativeState(viewInfo, static_cast<TcxGroupBoxButtonViewInfo*>(b.get()));
}

void TcxButtonGroupViewData::CalculateButtonViewInfos(TcxCustomEditViewInfo* viewInfo)
{
    TcxEditButtonStyle style = bts3D;
    if (IsInplace) {
        // The table is indexed by the ordinal of the look-and-feel kind, so its entries must stay
        // in that enumeration's order and a new kind needs an entry of its own.
        static const TcxEditButtonStyle byKind[] = {btsFlat, bts3D, btsUltraFlat, btsOffice11};
        style = byKind[Style()->LookAndFeel()->Kind()];
    } else if (Style()->BorderStyle() == ebsUltraFlat || Style()->BorderStyle() == ebsOffice11) {
        style = Style()->BorderStyle() == ebsUltraFlat ? btsUltraFlat : btsOffice11;
    } else {
        const TcxEditBorderStyle border = viewInfo->EditBorderStyle;
        style = border == ebsNone || border == ebs3D ? bts3D : btsFlat;
    }
    const int rows = GetProperties()->GetButtonsPerColumn();
    TcxButtonGroupItems* items = GetProperties()->Items();
    for (int i = 0; i < viewInfo->ButtonCount(); ++i) {
        auto* b = static_cast<TcxGroupBoxButtonViewInfo*>(viewInfo->ButtonsInfo[static_cast<std::size_t>(i)].get());
        b->HasBackground = viewInfo->HasBackground;
        b->Data.Style = style;
        b->Caption = items->Items(i)->Caption();
        b->ButtonIndex = i;
        // Buttons fill a column from top to bottom before the next one starts. With two rows,
        // button 3 gets column 3 / 2 = 1 and row 3 % 2 = 1. DoEditKeyDown relies on the same
        // layout.
        b->Column = i / rows;
        b->Row = i % rows;
    }
}

void TcxButtonGroupViewData::CalculateButtonPositions(TcxCustomEditViewInfo* viewInfo)
{
    TcxEditMetrics m;
    GetEditMetrics(false, nullptr, m);
    const int cols = GetProperties()->GetColumnCount();
    const int rows = GetProperties()->GetButtonsPerColumn();
    const RECT e = GetClientExtent(nullptr, viewInfo);
    const RECT& b = viewInfo->Bounds;
    // Shares the inner width, less the gaps, equally among the columns. A box 200 wide with
    // extents of 2 on both sides, a gap of 6, three columns and no correction gives (200 - 4 - 12)
    // / 3 = 61, so columns start at 2, 69 and 136 when the offset is 0.
    const int w = (cxRectWidth(b) + m.ColumnWidthCorrection - e.left - e.right - (cols - 1) * m.ColumnGap) / cols;
    const int free = cxRectHeight(b) - e.top - e.bottom;
    const int h = free / rows;
    // Half of the pixels that do not divide evenly go above the first row. With 103 free pixels
    // and four rows each row is 25 high, 3 are left over and the first row starts 1 pixel lower.
    const int firstTop = b.top + e.top + (free % rows) / 2;
    for (auto& info : viewInfo->ButtonsInfo) {
        auto* button = static_cast<TcxGroupBoxButtonViewInfo*>(info.get());
        const int left = b.left + e.left + (w + m.ColumnGap) * button->Column + m.ColumnOffset;
        const int top = firstTop + h * button->Row;
        button->Bounds = RECT{left, top, left + w, top + h};
        button->VisibleBounds = button->Bounds;
    }
}

void TcxButtonGroupViewData::CalculateButtonStates(TcxCustomEditViewInfo* viewInfo, const POINT& p,
                                                   TcxMouseButton button, TShiftState shift, bool isMouseEvent)
{
    // The pressed button is remembered before the next lines clear it, and only for a mouse event;
    // any other recalculation passes -1, meaning that none was pressed.
    const int previousPressed = isMouseEvent ? viewInfo->PressedButton : -1;
    viewInfo->IsButtonReallyPressed = false;
    viewInfo->PressedButton = viewInfo->SelectedButton = -1;
    const bool native = IsButtonNativeStyle(Style()->LookAndFeel());
    const TcxEditButtonTransparency transparency = Style()->ButtonTransparency();
    const bool transparent = transparency == ebtAlways || (transparency == ebtInactive && !Selected);
    for (int i = 0; i < viewInfo->ButtonCount(); ++i) {
        TcxEditButtonViewInfo* b = viewInfo->ButtonsInfo[static_cast<std::size_t>(i)].get();
        b->Data.NativeStyle = native;
        b->Data.Transparent = transparent;
        b->Data.BackgroundColor = viewInfo->BackgroundColor();
        // In a disabled group no button is tested against the mouse, so the pressed and selected
        // indexes stay at -1.
        if (!Enabled) {
            b->Data.State = ebsDisabled;
            continue;
        }
        CalculateEnabledButtonState(b, i, IsButtonPressed(viewInfo, i), p, button, shift, viewInfo, isMouseEvent,
                                    previousPressed);
    }
}

SIZE TcxButtonGroupViewData::SizeWithoutWidth(TcxCanvas* canvas, const TcxEditMetrics& m, int textHeight)
{
    TcxButtonGroupItems* items = GetProperties()->Items();
    const int cols = GetProperties()->GetColumnCount();
    const int rows = GetProperties()->GetButtonsPerColumn();
    int widest = 0;
    // The widest caption sets the width of every column, measured without the accelerator sign,
    // which takes no room on screen. A widest text of 50, extra width 4, glyph 13, three columns,
    // a gap of 6 and a total extra of 8 give 67 * 3 + 12 + 8 = 221.
    for (int i = 0; i < items->Count(); ++i)
        widest = std::max<int>(widest, canvas->TextWidth(RemoveAccelChars(items->Items(i)->Caption())));
    const int width =
        (widest + m.ButtonExtraWidth + m.GlyphSize.cx) * cols + (cols - 1) * m.ColumnGap + m.ExtraTotalWidth;
    return SIZE{width, std::max<int>(m.GlyphSize.cy, textHeight) * rows};
}

int TcxButtonGroupViewData::RowHeightInWidth(TcxCanvas* canvas, const TcxEditSizeProperties& sp,
                                             const TcxEditMetrics& m, int textHeight, int correctionHeight)
{
    const int cols = GetProperties()->GetColumnCount();
    // The room for text in one column, after the gaps, glyph and corrections. A width of 200 with
    // offsets of 2 and 2, a gap of 6, three columns, a glyph of 13 and a text correction of 4
    // leaves 184 / 3 - 13 - 4 = 44. The lower limit of 1 keeps a very narrow group from measuring
    // with a width of zero or less.
    const int captionWidth = std::max(1, (sp.Width + m.AutoHeightWidthCorrection - ContentOffset.left -
                                          ContentOffset.right - (cols - 1) * m.ColumnGap) / cols -
                                             m.GlyphSize.cx - m.TextWidthCorrection);
    // Must come before GetDrawTextFlags is called below, because the word-break flag depends on
    // it. It stays set in this view data afterwards.
    PaintOptions.Include(epoAutoHeight);
    int rowHeight = textHeight;
    if (!GetProperties()->WordWrap()) return rowHeight;
    // Text is measured from the top, as vertical centring has no meaning in a rectangle whose
    // height is still unknown.
    const int flags = (GetDrawTextFlags() & ~cxtfVCenter) | cxtfTop;
    TcxButtonGroupItems* items = GetProperties()->Items();
    for (int i = 0; i < items->Count(); ++i) {
        if (items->Items(i)->Caption().empty()) continue;
        RECT r{0, 0, captionWidth, 0};
        canvas->TextExtent(items->Items(i)->Caption(), r, flags);
        // The tallest caption decides, since CalculateButtonPositions gives all rows the same
        // height. Empty captions are skipped and keep the height of one text line.
        rowHeight = std::max<int>(rowHeight, cxRectHeight(r) + correctionHeight);
    }
    return rowHeight;
}

void TcxButtonGroupViewData::GetEditConstantPartSize(TcxCanvas* canvas, const TcxEditSizeProperties& sizeProperties,
                                                     SIZE& minContentSize, SIZE& size, TcxCustomEditViewInfo*)
{
    minContentSize = SIZE{0, 0};
    canvas->SetFont(Style()->GetVisibleFont());
    const SIZE correction = GetTextEditContentSizeCorrection(this);
    const int textHeight = canvas->TextHeight("Zg") + correction.cy;
    const int n = GetProperties()->Items()->Count();
    TcxEditMetrics m;
    GetEditMetrics(sizeProperties.Width >= 0, canvas, m);
    // A negative width means that none is imposed, so the group's natural size is returned.
    // Otherwise the width is taken as given and only the height is worked out. In both cases a
    // group without items is one text line high.
    if (sizeProperties.Width < 0) {
        size = n > 0 ? SizeWithoutWidth(canvas, m, textHeight) : SIZE{0, textHeight};
        return;
    }
    size.cx = sizeProperties.Width;
    size.cy = n > 0 ? RowHeightInWidth(canvas, sizeProperties, m, textHeight, correction.cy) *
                          GetProperties()->GetButtonsPerColumn()
                    : textHeight;
}

// ---- button group control ----------------------------------------------------------------------

TClass TcxCustomButtonGroup::StaticClass()
{
    return DefineClass<TcxCustomButtonGroup, TcxCustomGroupBox>("TcxCustomButtonGroup");
}

TClass TcxCustomButtonGroup::GetPropertiesClass() const { return TcxCustomButtonGroupProperties::StaticClass(); }

void TcxCustomButtonGroup::Construct(TComponent* owner)
{
    TcxCustomGroupBox::Construct(owner);
    SetTabStop(true);
    // Set last, because UpdateButtons does nothing until then. Changes raised by the inherited
    // constructor therefore create no buttons in a half-built group.
    constructed_ = true;
}

void TcxCustomButtonGroup::Destroy()
{
    // Cleared first so that changes during destruction build no new buttons, and so that
    // SetButtonCount takes its counting path and frees them all. This happens before the inherited
    // destructor, while the group is still whole.
    constructed_ = false;
    hostlib::DestroyStep(this, [this] { SetButtonCount(0); });
    TcxCustomGroupBox::Destroy();
}

TWinControl* TcxCustomButtonGroup::GetButtonInstance()
{
    throw EAbstractError("Abstract error: TcxCustomButtonGroup.GetButtonInstance");
}

void TcxCustomButtonGroup::FreeButton(int index)
{
    TWinControl* button = buttons_.at(static_cast<std::size_t>(index));
    // The button leaves the list before it is freed, so code that runs during Free cannot reach it
    // through the list. An index out of range already throws in at().
    buttons_.erase(buttons_.begin() + index);
    button->Free();
}

void TcxCustomButtonGroup::SetButtonCount(int count)
{
    TcxButtonGroupItems* items = ActiveProperties()->Items();
    // While one item is being added or deleted, that change alone is carried out and count is
    // ignored. Deleting item 1 of 3 frees button 1, so buttons 0 and 2 stay paired with their own
    // items; trimming from the end would free the wrong one. A changed item alters no button here.
    if (items->IsNotifying() && constructed_) {
        if (items->NotifiedOperation() == coAdd) {
            TWinControl* button = GetButtonInstance();
            InitButtonInstance(button);
            buttons_.push_back(button);
        } else if (items->NotifiedOperation() == coDelete && items->NotifiedIndex() < ButtonCount()) {
            FreeButton(items->NotifiedIndex());
        }
        return;
    }
    while (ButtonCount() > count) FreeButton(ButtonCount() - 1);
    // The counting path, for general updates: missing buttons are added at the end, after any
    // surplus has been freed from there.
    while (ButtonCount() < count) {
        TWinControl* button = GetButtonInstance();
        InitButtonInstance(button);
        buttons_.push_back(button);
    }
}

void TcxCustomButtonGroup::InitButtonInstance(TWinControl* button)
{
    button->SetParentShowHint(false);
    // Each button is a child window that receives its own input, so its events are bound to
    // handlers that pass them on as the group's.
    button->SetParent(this);
    button->OnDragDrop = TDragDropEvent::Bind(this, &TcxCustomButtonGroup::ButtonDragDrop);
    button->OnDragOver = TDragOverEvent::Bind(this, &TcxCustomButtonGroup::ButtonDragOver);
    button->OnKeyDown = TKeyEvent::Bind(this, &TcxCustomButtonGroup::ButtonKeyDown);
    button->OnKeyPress = TKeyPressEvent::Bind(this, &TcxCustomButtonGroup::ButtonKeyPress);
    button->OnKeyUp = TKeyEvent::Bind(this, &TcxCustomButtonGroup::ButtonKeyUp);
    button->OnMouseDown = TMouseEvent::Bind(this, &TcxCustomButtonGroup::ButtonMouseDown);
    button->OnMouseMove = TMouseMoveEvent::Bind(this, &TcxCustomButtonGroup::ButtonMouseMove);
    button->OnMouseUp = TMouseEvent::Bind(this, &TcxCustomButtonGroup::ButtonMouseUp);
}

void TcxCustomButtonGroup::UpdateButtons()
{
    if (!constructed_) return;
    TcxButtonGroupItems* items = ActiveProperties()->Items();
    // The number of buttons is settled before their states are set, and the refresh that follows
    // arranges them through RefreshContainer. A button is enabled only when both the group and its
    // item are.
    SetButtonCount(items->Count());
    for (int i = 0; i < ButtonCount() && i < items->Count(); ++i)
        Buttons(i)->SetEnabled(Enabled() && items->Items(i)->Enabled());
    ShortRefreshContainer(false);
    for (TWinControl* button : buttons_) button->SetCursor(Cursor());
}

void TcxCustomButtonGroup::ArrangeButtons()
{
    TcxCustomEditViewInfo* vi = GetViewInfo();
    // Both counts are checked because the live buttons and the calculated cells may differ for a
    // moment while items change.
    for (int i = 0; i < ButtonCount() && i < vi->ButtonCount(); ++i)
        Buttons(i)->SetBoundsRect(vi->ButtonsInfo[static_cast<std::size_t>(i)]->Bounds);
}

void TcxCustomButtonGroup::SynchronizeButtonsStyle()
{
    TcxCustomContainerStyle* active = GetActiveStyle();
    for (TWinControl* button : buttons_) {
        button->SetColor(active->Color());
        // The face and size come from the normal style and only the colour from the active one, so
        // disabling a group does not change its text size. The colour is set after Assign, which
        // would overwrite it.
        button->Font()->Assign(Style()->GetVisibleFont());
        button->Font()->SetColor(active->GetVisibleFont()->Color());
    }
}

bool TcxCustomButtonGroup::RefreshContainer(POINT p, TcxMouseButton button, TShiftState shift, bool isMouseEvent)
{
    const auto alive = AliveToken();
    const bool result = TcxCustomGroupBox::RefreshContainer(p, button, shift, isMouseEvent);
    if (!*alive)
        return false;
    // The inherited refresh has just recalculated the cells, so the buttons can now be moved to
    // them. If a handler freed the group meanwhile, the return above keeps its buttons from being
    // touched.
    ArrangeButtons();
    SynchronizeButtonsStyle();
    return result;
}

void TcxCustomButtonGroup::PropertiesChanged(TObject* sender)
{
    // While the group is being read from a stream its properties arrive piece by piece, so the
    // buttons wait until ReadState updates them once at the end.
    if (!reading_) UpdateButtons();
    TcxCustomGroupBox::PropertiesChanged(sender);
}

void TcxCustomButtonGroup::ContainerStyleChanged(TObject* sender)
{
    // The base's handling may reach a handler that frees the group.
    const auto alive = AliveToken();
    TcxCustomGroupBox::ContainerStyleChanged(sender);
    if (*alive)
        UpdateButtons();
}

void TcxCustomButtonGroup::CursorChanged()
{
    TcxCustomGroupBox::CursorChanged();
    UpdateButtons();
}

void TcxCustomButtonGroup::EnabledChanged()
{
    TcxCustomGroupBox::EnabledChanged();
    UpdateButtons();
}

void TcxCustomButtonGroup::ReadState(TReader& reader)
{
    reading_ = true;
    {
        // The flag must be down again before UpdateButtons below, which may itself raise property
        // changes. The inner block ensures this, also when reading throws.
        ScopeGuard done([this] { reading_ = false; });
        TcxCustomGroupBox::ReadState(reader);
    }
    UpdateButtons();
    SynchronizeDisplayValue();
}

void TcxCustomButtonGroup::CreateHandle()
{
    TcxCustomGroupBox::CreateHandle();
    UpdateButtons();
    // Runs after UpdateButtons, so the buttons that are to show the value already exist.
    SynchronizeDisplayValue();
}

bool TcxCustomButtonGroup::Focused()
{
    if (TcxCustomGroupBox::Focused()) return true;
    // Focus normally rests on one of the child windows, so the group counts as focused when any of
    // its buttons is.
    return std::any_of(buttons_.begin(), buttons_.end(), [](TWinControl* b) { return b->Focused(); });
}

void TcxCustomButtonGroup::GetTabOrderList(std::vector<TWinControl*>& list)
{
    TcxCustomGroupBox::GetTabOrderList(list);
    // While the focus is inside, the group drops out of the tab order, so that Tab moves on to
    // another control instead of stopping at the group around the focused button.
    if (Focused()) std::erase(list, static_cast<TWinControl*>(this));
}

bool TcxCustomButtonGroup::IsButtonNativeStyle()
{
    return TcxButtonGroupViewData::IsButtonNativeStyle(Style()->LookAndFeel());
}

int TcxCustomButtonGroup::GetButtonIndexAt(POINT p)
{
    TcxCustomEditViewInfo* vi = GetViewInfo();
    for (int i = 0; i < vi->ButtonCount(); ++i)
        if (PtInRect(&vi->ButtonsInfo[static_cast<std::size_t>(i)]->Bounds, p)) return i;
    return -1;
}

void TcxCustomButtonGroup::ActivateByMouse(TShiftState shift, int x, int y, TcxCustomEditData*& editData)
{
    Activate(editData);
    POINT p{x, y};
    // The point arrives in the parent's coordinates, while the button cells are in the group's
    // own, so it is converted by way of the screen.
    if (Parent()) p = ScreenToClient(Parent()->ClientToScreen(p));
    const int index = GetButtonIndexAt(p);
    if (index < 0 || index >= ButtonCount()) return;
    TWinControl* button = Buttons(index);
    // The press is sent to the middle of the button found, not to the original point, so it surely
    // lands inside that button. If the left button is already up, a release is sent instead.
    const LPARAM centre = MAKELPARAM(static_cast<WORD>(button->Width() / 2), static_cast<WORD>(button->Height() / 2));
    SendMessageA(button->Handle(), shift.Contains(ssLeft) ? WM_LBUTTONDOWN : WM_LBUTTONUP, ShiftStateToKeys(shift),
                 centre);
}

int TcxCustomButtonGroup::FocusedButtonIndex()
{
    for (int i = 0; i < ButtonCount(); ++i)
        if (Buttons(i)->Focused()) return i;
    return -1;
}

void TcxCustomButtonGroup::DoEditKeyDown(WORD& key, TShiftState shift)
{
    const int index = FocusedButtonIndex();
    // With no button focused there is nothing to move from, and the inherited handler is not
    // called either.
    if (index < 0) return;
    const int n = ButtonCount();
    const int rows = ActiveProperties()->GetButtonsPerColumn();
    const int column = index / rows, row = index % rows;
    const int lastColumn = (n - 1) / rows;
    // The last column may be short. Five buttons with two rows give a last column of 2 holding 5 -
    // 2 * 2 = 1 button, so Down on button 4 goes nowhere, and Right on button 3 finds no button 5.
    // The arrows do not wrap round.
    const int rowsHere = column == lastColumn ? n - lastColumn * rows : rows;
    int target = -1;
    switch (key) {
    case VK_LEFT: target = column > 0 ? index - rows : -1; break;
    case VK_UP: target = row > 0 ? index - 1 : -1; break;
    case VK_RIGHT: target = index + rows < n ? index + rows : -1; break;
    case VK_DOWN: target = row < rowsHere - 1 ? index + 1 : -1; break;
    default: break;
    }
    if (target >= 0) {
        Buttons(target)->SetFocus();
        // Clears the key to mark it as used, so the inherited handler does not act on the arrow as
        // well.
        key = 0;
    }
    TcxCustomGroupBox::DoEditKeyDown(key, shift);
}

void TcxCustomButtonGroup::Dispatch(TMessage& m)
{
    if (m.Msg != WM_ERASEBKGND) return TcxCustomGroupBox::Dispatch(m);
    m.Result = 1;
    // The erase is reported as done even when nothing is drawn. Only a themed group that shows its
    // parent's background paints here.
    if (IsInplace() || !ParentBackground() || !IsNativePainting()) return;
    HDC dc = reinterpret_cast<HDC>(m.WParam);
    const RECT all{0, 0, Width(), Height()};
    HTHEME theme = OpenTheme(totButton);
    if (dxUxTheme::IsThemeBackgroundPartiallyTransparent(theme, kGroupBoxPart, 1))
        dxUxTheme::DrawThemeParentBackground(Handle(), dc, &all);
    // A button's device context also gets the group's own themed background over the parent's, so
    // the button appears to lie on the group.
    if (IsButtonDC(dc)) dxUxTheme::DrawThemeBackground(theme, dc, kGroupBoxPart, 1, &all, nullptr);
}

// Buttons' events are the group's own, at the group's coordinates.
void TcxCustomButtonGroup::ButtonMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)
{
    auto* c = static_cast<TControl*>(sender);
    // Marks the press as coming from a button while the group's handler runs; the guard takes the
    // mark away even if the handler throws. The button's position is added to the point, so a
    // press at (3, 4) in a button at (10, 20) is reported as (13, 24).
    SetInnerControlMouseDown(true);
    ScopeGuard done([this] { SetInnerControlMouseDown(false); });
    OnMouseDown(this, button, shift, x + c->Left(), y + c->Top());
}

void TcxCustomButtonGroup::ButtonMouseMove(TObject* sender, TShiftState shift, int x, int y)
{
    auto* c = static_cast<TControl*>(sender);
    OnMouseMove(this, shift, x + c->Left(), y + c->Top());
}

void TcxCustomButtonGroup::ButtonMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)
{
    auto* c = static_cast<TControl*>(sender);
    OnMouseUp(this, button, shift, x + c->Left(), y + c->Top());
}

void TcxCustomButtonGroup::ButtonDragDrop(TObject* sender, TObject* source, int x, int y)
{
    auto* c = static_cast<TControl*>(sender);
    OnDragDrop(this, source, x + c->Left(), y + c->Top());
}

void TcxCustomButtonGroup::ButtonDragOver(TObject* sender, TObject* source, int x, int y, TDragState state,
                                          bool& accept)
{
    auto* c = static_cast<TControl*>(sender);
    OnDragOver(this, source, x + c->Left(), y + c->Top(), state, accept);
}

// The key is passed by reference, so a group handler that clears it also clears it for the button
// that received it.
void TcxCustomButtonGroup::ButtonKeyDown(TObject*, WORD& key, TShiftState shift) { KeyDown(key, shift); }
void TcxCustomButtonGroup::ButtonKeyPress(TObject*, char& key) { KeyPress(key); }
void TcxCustomButtonGroup::ButtonKeyUp(TObject*, WORD& key, TShiftState shift) { KeyUp(key, shift); }
