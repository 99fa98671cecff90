/*
 * Draws and manages a progress bar, either as a stand-alone control or as a cell inside a
 * grid-like container. The properties object holds the settings and keeps minimum, maximum,
 * overload value and peak consistent; its setters report through Changed. View data turns the edit
 * value into a clamped position, copies the settings into a view info and works out rectangles
 * from them, so position must be known before settings, and settings before rectangles. Painting
 * reads the view info and goes through a short-lived painter, which composes background, bar, peak
 * and text in a work bitmap and copies it to the canvas in one step. The control keeps its edit
 * value within the range and decides when a transparent bar repaints.
 */
#include "components/editor-catalogue/cxProgressBar.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "components/editor-catalogue/cxExtEditUtils.h"
#include "components/data/cxVariants.h"
#include "components/editors/cxEditUtils.h"
#include "components/foundation/cxContainer.h"
#include "components/foundation/dxThemeManager.h"
#include "components/foundation/dxUxTheme.h"
#include "platform/graphics/uxtheme.h"
#include "platform/graphics/winuserdraw.h"
#include "platform/hostlib/core/format.h"
#include "platform/hostlib/core/format_settings.h"
#include "platform/system/scope_guard.h"

using namespace hostlib;
using quelvo::sys::ScopeGuard;

const TEnumInfo& EnumTypeInfo(TcxProgressBarBarStyle*)
{
    // The pointer argument is not read; its type alone picks this overload. The names have to
    // follow the order of the enumerators, so a new bar style needs its name at the same place in
    // this list. The same holds for the three tables below.
    static const TEnumInfo info{"TcxProgressBarBarStyle",
                                {"cxbsSolid", "cxbsLEDs", "cxbsGradient", "cxbsGradientLEDs", "cxbsBitmap",
                                 "cxbsBitmapLEDs"},
                                0};
    return info;
}

const TEnumInfo& EnumTypeInfo(TcxProgressBarBevelOuter*)
{
    static const TEnumInfo info{"TcxProgressBarBevelOuter", {"cxbvNone", "cxbvLowered", "cxbvRaised"}, 0};
    return info;
}

const TEnumInfo& EnumTypeInfo(TcxProgressBarOrientation*)
{
    static const TEnumInfo info{"TcxProgressBarOrientation", {"cxorHorizontal", "cxorVertical"}, 0};
    return info;
}

const TEnumInfo& EnumTypeInfo(TcxProgressBarTextStyle*)
{
    static const TEnumInfo info{"TcxProgressBarTextStyle", {"cxtsPercent", "cxtsPosition"}, 0};
    return info;
}

namespace {

// A decimal text read whole: leading blanks, point separator, exponent.
bool ReadDecimalText(const std::string& text, double& value)
{
    // The separators are fixed here so that a value such as "12.5" reads the same whatever the
    // regional settings of the machine are.
    TFormatSettings point = EnglishFormatSettings();
    point.DecimalSeparator = '.';
    point.ThousandSeparator = '\0';
    std::size_t start = 0;
    while (start < text.size() && text[start] == ' ') ++start;
    // Blanks are skipped only in front: "  12.5" gives 12.5, while "12.5 ", an empty text or one
    // of blanks alone is refused, and PrepareDisplayValue then shows 0.
    if (start == text.size() || text.back() == ' ') return false;
    return TryStrToFloat(std::string_view(text).substr(start), value, point);
}

bool IsNumericOrDate(const Variant& value) { return VarIsNumericEx(value) || VarType(value) == varDate; }

}  // namespace

// ---- TcxCustomProgressBarProperties -------------------------------------------------

TClass TcxCustomProgressBarProperties::StaticClass()
{
    return DefineClass<TcxCustomProgressBarProperties, TcxCustomEditProperties>("TcxCustomProgressBarProperties");
}

void TcxCustomProgressBarProperties::Construct(TPersistent* owner) { TcxCustomEditProperties::Construct(owner); }

void TcxCustomProgressBarProperties::Destroy()
{
    // The image's OnChange is bound to this object, so the image goes first, while the object is
    // still whole.
    foregroundImage_.reset();
    TcxCustomEditProperties::Destroy();
}

// These three answers tie the family together: the properties name the view data, the view info
// and the control that belong to them. The static_casts in the view data rely on the view info
// class named here.
TClass TcxCustomProgressBarProperties::GetViewDataClass() { return TcxCustomProgressBarViewData::StaticClass(); }
TClass TcxCustomProgressBarProperties::GetContainerClass() { return TcxProgressBar::StaticClass(); }
TClass TcxCustomProgressBarProperties::GetViewInfoClass() { return TcxCustomProgressBarViewInfo::StaticClass(); }

TcxEditSupportedOperations TcxCustomProgressBarProperties::GetSupportedOperations()
{
    return TcxEditSupportedOperations{esoAlwaysHotTrack, esoFiltering, esoSorting};
}

void TcxCustomProgressBarProperties::SetMin(double value)
{
    if (value == min_) return;
    // A minimum above the maximum pushes the maximum up with it. From a range of 0 to 100,
    // SetMin(150) leaves 150 to 150, and an overload value of 80 also becomes 150. Such an empty
    // range is why later code tests min < max before clamping.
    min_ = value;
    PostMinValue();
    Changed();
}

void TcxCustomProgressBarProperties::SetMax(double value)
{
    // Unlike SetMin, this refuses a value that would empty the range: with a minimum of 10,
    // SetMax(10) and SetMax(5) change nothing and send no notice.
    if (value == max_ || value <= min_) return;
    max_ = value;
    PostMaxValue();
    Changed();
}

void TcxCustomProgressBarProperties::SetOverloadValue(double value)
{
    if (value == overloadValue_) return;
    overloadValue_ = value;
    PostOverloadValue();
    Changed();
}

void TcxCustomProgressBarProperties::SetTransparent(bool value)
{
    if (value == transparent_) return;
    transparent_ = value;
    // Listeners of Changed hear first, then the separate handler, which the stand-alone control
    // binds in Construct to repaint itself.
    Changed();
    if (OnChangeTransparent) OnChangeTransparent(this);
}

void TcxCustomProgressBarProperties::PostMinValue()
{
    // Only lower limits are at stake here: whatever lies below the new minimum is raised to it,
    // and values already above stay as they are.
    if (min_ > max_) max_ = min_;
    if (overloadValue_ < min_) overloadValue_ = min_;
    if (peakValue_ < min_) peakValue_ = min_;
}

void TcxCustomProgressBarProperties::PostMaxValue()
{
    if (min_ > max_) min_ = max_;
    // Lowering the maximum pulls the overload value and the peak down with it: a stored peak of 90
    // becomes 60 after SetMax(60). The old peak is not remembered if the maximum rises again.
    if (overloadValue_ > max_) overloadValue_ = max_;
    if (peakValue_ > max_) peakValue_ = max_;
}

void TcxCustomProgressBarProperties::PostOverloadValue()
{
    if (overloadValue_ < min_) overloadValue_ = min_;
    if (overloadValue_ > max_) overloadValue_ = max_;
}

double TcxCustomProgressBarProperties::CalculatePeakValue(double position) const
{
    // The stored peak is brought into the range before it is compared with the position. With a
    // range of 0 to 100 and a stored peak of 40, position 55 gives 55 and position 30 gives 40.
    // Nothing is stored, so cells that share these properties can call it freely.
    double peak = std::max(std::min(peakValue_, max_), min_);
    return std::max(peak, position);
}

double TcxCustomProgressBarProperties::GetRealPeakValue(double position)
{
    const double peak = CalculatePeakValue(position);
    // The peak is a high-water mark that rises with the position. It is written straight to the
    // field without Changed, because this runs inside a view calculation and a change notice there
    // would ask for another one.
    if (peak > peakValue_) peakValue_ = peak;
    return peak;
}

TBitmap* TcxCustomProgressBarProperties::ForegroundImage() const
{
    // The bitmap is made on first request, even through this const getter, so callers get an
    // object and not null; an image that was not set shows up as one of size zero. The handler is
    // bound so that drawing into the bitmap in place also reports a change.
    if (!foregroundImage_) {
        foregroundImage_.reset(CreateObject<TBitmap>());
        auto* self = const_cast<TcxCustomProgressBarProperties*>(this);
        foregroundImage_->OnChange = TNotifyEvent::Bind(self, &TcxCustomProgressBarProperties::ForegroundImageChanged);
    }
    return foregroundImage_.get();
}

void TcxCustomProgressBarProperties::SetForegroundImage(TBitmap* value)
{
    // The caller's bitmap is copied into the one owned here, not taken over. Passing null drops
    // the owned one, and the next call of ForegroundImage makes an empty one again.
    if (value) ForegroundImage()->Assign(value);
    else foregroundImage_.reset();
    Changed();
}

void TcxCustomProgressBarProperties::ForegroundImageChanged(TObject*) { Changed(); }

void TcxCustomProgressBarProperties::PrepareDisplayValue(const Variant& editValue, Variant& displayValue, bool)
{
    // Zero is the answer for whatever does not read as a number, so callers can use AsDouble on
    // the result without a test. Text "42.5" becomes the number 42.5, "abc" becomes 0, and numbers
    // and dates pass through unchanged. The result is reset before editValue is read, so both
    // arguments must not be the same variant.
    displayValue = Variant(0);
    double number = 0;
    if (VarIsStr(editValue)) {
        if (ReadDecimalText(editValue.AsString(), number)) displayValue = Variant(number);
    } else if (IsNumericOrDate(editValue)) {
        displayValue = editValue;
    }
}

std::string TcxCustomProgressBarProperties::GetDisplayText(const Variant& editValue, bool)
{
    Variant display;
    PrepareDisplayValue(editValue, display, false);
    // Dates are shown as their plain number. In percent style the sign is put after the value
    // itself, without scaling: 30 in a range of 0 to 200 reads "30 %" here, while BarText works
    // out the share of the range.
    const std::string text = VarIsFloat(display) || VarType(display) == varDate ? FloatToStr(display.AsDouble())
                                                                                  : display.AsString();
    return showTextStyle_ == cxtsPercent ? text + " %" : text;
}

void TcxCustomProgressBarProperties::CorrectPositionWithMaxMin(TcxCustomProgressBarViewInfo* viewInfo)
{
    // An empty range leaves the position untouched, since there is no interval to clamp to.
    if (min_ < max_) viewInfo->Position = std::clamp(viewInfo->Position, min_, max_);
}

void TcxCustomProgressBarProperties::Assign(TPersistent* source)
{
    auto* other = As<TcxCustomProgressBarProperties>(source);
    // A source of another class is left to the base class, which decides whether it can be
    // assigned.
    if (!other) {
        TcxCustomEditProperties::Assign(source);
        return;
    }
    BeginUpdate();
    // The guard closes the update bracket on every way out, an exception in one of the setters
    // included; a bracket left open would hold back later change notices.
    ScopeGuard endUpdate([this] { EndUpdate(); });
    TcxCustomEditProperties::Assign(source);
    AssignValues(other);
}

void TcxCustomProgressBarProperties::AssignValues(TcxCustomProgressBarProperties* s)
{
    SetBeginColor(s->beginColor_);
    SetBarBevelOuter(s->barBevelOuter_);
    SetEndColor(s->endColor_);
    // The getter creates an empty bitmap when the source has none, so the target is always given a
    // bitmap to copy and loses its old picture.
    SetForegroundImage(s->ForegroundImage());
    // The minimum has to come before the maximum. Going from 200..300 to 0..100, SetMax(100) would
    // be refused while the minimum is still 200; after SetMin(0) it is accepted. Going from 0..100
    // to 200..300, SetMin(200) gives 200..200 for a moment and SetMax(300) opens it.
    SetMin(s->min_);
    SetMax(s->max_);
    SetOrientation(s->orientation_);
    SetShowText(s->showText_);
    SetShowTextStyle(s->showTextStyle_);
    SetTextOrientation(s->textOrientation_);
    SetSolidTextColor(s->solidTextColor_);
    SetBarStyle(s->barStyle_);
    SetTransparentImage(s->transparentImage_);
    SetBorderWidth(s->borderWidth_);
    // Set only after both limits, because the setter clamps to the range in force at that moment.
    SetOverloadValue(s->overloadValue_);
    SetShowOverload(s->showOverload_);
    SetOverloadBeginColor(s->overloadBeginColor_);
    SetOverloadEndColor(s->overloadEndColor_);
    SetPeakValue(s->peakValue_);
    SetShowPeak(s->showPeak_);
    SetPeakColor(s->peakColor_);
    SetPeakSize(s->peakSize_);
}

TClass TcxProgressBarProperties::StaticClass()
{
    // A Default given here has to equal the initial value of its field, because a property at its
    // default is normally left out when saved. The floating-point limits, overload value and peak
    // use a Stored test in its place.
    return DefineClass<TcxProgressBarProperties, TcxCustomProgressBarProperties>(
        "TcxProgressBarProperties", [](ClassBuilder<TcxProgressBarProperties>& b) {
            using P = TcxProgressBarProperties;
            const TIdentMap* colors = &ColorIdents();
            b.Property("BeginColor", &P::BeginColor, &P::SetBeginColor).Default(clNavy).Idents(colors);
            b.Property("BarBevelOuter", &P::BarBevelOuter, &P::SetBarBevelOuter).Default(cxbvNone);
            b.Property("EndColor", &P::EndColor, &P::SetEndColor).Default(clWhite).Idents(colors);
            b.Property("ForegroundImage", &P::ForegroundImage, &P::SetForegroundImage);
            b.Property("Min", &P::Min, &P::SetMin).Stored(&P::GetMinStored);
            b.Property("Max", &P::Max, &P::SetMax).Stored(&P::GetMaxStored);
            b.Property("Orientation", &P::Orientation, &P::SetOrientation).Default(cxorHorizontal);
            b.Property("ShowText", &P::ShowText, &P::SetShowText).Default(true);
            b.Property("ShowTextStyle", &P::ShowTextStyle, &P::SetShowTextStyle).Default(cxtsPercent);
            b.Property("TextOrientation", &P::TextOrientation, &P::SetTextOrientation).Default(cxorHorizontal);
            b.Property("SolidTextColor", &P::SolidTextColor, &P::SetSolidTextColor).Default(false);
            b.Property("BarStyle", &P::BarStyle, &P::SetBarStyle).Default(cxbsSolid);
            b.Property("TransparentImage", &P::TransparentImage, &P::SetTransparentImage).Default(true);
            b.Property("BorderWidth", &P::BorderWidth, &P::SetBorderWidth).Default(TcxBorderWidth{0});
            b.Property("OverloadValue", &P::OverloadValue, &P::SetOverloadValue).Stored(&P::GetOverloadValueStored);
            b.Property("ShowOverload", &P::ShowOverload, &P::SetShowOverload).Default(false);
            b.Property("OverloadBeginColor", &P::OverloadBeginColor, &P::SetOverloadBeginColor)
                .Default(TColor{0x008080FF})
                .Idents(colors);
            b.Property("OverloadEndColor", &P::OverloadEndColor, &P::SetOverloadEndColor)
                .Default(clFuchsia)
                .Idents(colors);
            b.Property("PeakValue", &P::PeakValue, &P::SetPeakValue).Stored(&P::GetPeakValueStored);
            b.Property("ShowPeak", &P::ShowPeak, &P::SetShowPeak).Default(false);
            b.Property("PeakColor", &P::PeakColor, &P::SetPeakColor).Default(clRed).Idents(colors);
            b.Property("PeakSize", &P::PeakSize, &P::SetPeakSize).Default(TcxNaturalNumber{2});
            b.Property("Transparent", &P::Transparent, &P::SetTransparent).Default(false);
        });
}

// ---- TcxCustomProgressBarViewInfo ---------------------------------------------------

TClass TcxCustomProgressBarViewInfo::StaticClass()
{
    return DefineClass<TcxCustomProgressBarViewInfo, TcxCustomTextEditViewInfo>("TcxCustomProgressBarViewInfo");
}

void TcxCustomProgressBarViewInfo::Construct()
{
    TcxCustomTextEditViewInfo::Construct();
    // The bitmap is made once and then refilled by each calculation, which assigns to it without
    // testing for null.
    ForegroundImage.reset(CreateObject<TBitmap>());
}

void TcxCustomProgressBarViewInfo::Offset(int dx, int dy)
{
    TcxCustomTextEditViewInfo::Offset(dx, dy);
    // These rectangles share the coordinates of the base class's ones and must move with them. A
    // rectangle added to the view info has to join this list, or it stays behind when the view is
    // shifted.
    for (RECT* r : {&BarRect, &InnerRect, &ProgressBarRect, &OverloadBarRect, &PeakBarRect}) OffsetRect(r, dx, dy);
}

std::string TcxCustomProgressBarViewInfo::BarText() const
{
    if (ShowTextStyle == cxtsPosition) return FloatToStr(Position);
    // Ties to even; a value outside the range still reads 0 to 100 %.
    const double percent = std::nearbyint((Position - Min) * 100 / Range());
    // With Min 0 and a range of 200, position 25 gives 12.5 and reads "12 %", while 35 gives 17.5
    // and reads "18 %".
    return IntToStr(static_cast<long long>(std::clamp(percent, 0.0, 100.0))) + " %";
}

void TcxCustomProgressBarViewInfo::Paint(TcxCanvas* canvas)
{
    const bool themed = AreVisualStylesMustBeUsed(NativeStyle, totProgress);
    // A cell's bar is copied over all of its bounds, frame and background
    // included, so they are not painted first only to be covered.
    const bool barCoversAll = IsInplace && EqualRect(&BarRect, &Bounds) && !IsRectEmpty(&BarRect);
    // The usual frame and background are drawn only where they would show. A themed bar brings its
    // own, and a transparent cell must keep what the canvas already holds, since the painter
    // copies that as its background.
    if (!themed && !(IsInplace && Transparent) && !barCoversAll) DrawCustomEdit(canvas, this, true, bpsSolid);
    PaintProgressBar(canvas);
}


// ---- painting ----------------------------------------------------------------------

COLORREF ProgressBarGradientColor(TColor color1, TColor color2, int i, int n)
{
    // An empty span has no direction to blend in and would divide by zero, so the first colour is
    // returned as it is.
    if (n <= 0) return static_cast<COLORREF>(color1) & 0xFFFFFF;
    i = std::clamp(i, 0, n);
    auto channel = [&](int shift) {
        const int a = (color1 >> shift) & 0xFF, b = (color2 >> shift) & 0xFF;
        // Each channel is blended on its own and cut towards zero: from 0 to 255 at step 1 of 2
        // the value 127.5 becomes 127. Since i was clamped to 0..n, the result stays between the
        // two end colours.
        const double v = std::trunc(static_cast<double>(i) * (b - a) / n + a);
        return (static_cast<COLORREF>(static_cast<long long>(v)) & 0xFF) << shift;
    };
    return channel(0) | channel(8) | channel(16);
}

namespace {

RECT Moved(RECT r, POINT by)
{
    OffsetRect(&r, by.x, by.y);
    return r;
}

// The bitmaps a bar is painted through. A column repaints hundreds of
// cells of one size a second, so they are kept on the painting thread and
// lent from bar to bar instead of made anew; a bar painted while another
// is (an earlier sibling under a transparent one) borrows a set of its own.
// A two-colour device bitmap in a memory DC of its own, grown as needed:
// the text mask. Unlike a section, nothing has to be packed after drawing.
class MaskSurface {
public:
    MaskSurface() = default;
    // The object owns raw GDI handles, so a copy would free them a second time.
    MaskSurface(const MaskSurface&) = delete;
    MaskSurface& operator=(const MaskSurface&) = delete;
    ~MaskSurface() { Release(); }
    // A DC whose bitmap holds at least w x h.
    HDC Fit(int w, int h)
    {
        if (dc_ && w <= width_ && h <= height_) return dc_;
        Release();
        // Each side keeps the larger of old and new size, which Release leaves in place for this
        // purpose. After 100 x 20, a request for 60 x 30 makes 100 x 30, so alternating sizes soon
        // stop causing new bitmaps.
        width_ = std::max(w, width_);
        height_ = std::max(h, height_);
        // The pixels start out undefined, and later calls find the glyphs of earlier texts in
        // them; the user of the mask has to clear its part first.
        bitmap_ = CreateBitmap(width_, height_, 1, 1, nullptr);
        dc_ = CreateCompatibleDC(nullptr);
        old_ = SelectObject(dc_, bitmap_);
        // With a transparent background mode only the glyphs themselves are set, and the black
        // around them stays.
        SetBkMode(dc_, TRANSPARENT);
        return dc_;
    }

private:
    void Release()
    {
        if (dc_) {
            // A bitmap cannot be deleted while it is selected into a DC, so the former object goes
            // back first, then the DC is deleted, then the bitmap.
            SelectObject(dc_, old_);
            DeleteDC(dc_);
        }
        if (bitmap_) DeleteObject(bitmap_);
        dc_ = nullptr;
        bitmap_ = nullptr;
    }
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    int width_ = 0, height_ = 0;
};

// The work bitmap holds 32-bit pixels: nothing drawn into it carries
// alpha, and unlike fewer bits per pixel it never needs packing.
struct ScratchBitmaps {
    ObjectPtr<TBitmap> work = NewBitmap(pf32bit);
    MaskSurface mask;

    static ObjectPtr<TBitmap> NewBitmap(TPixelFormat format)
    {
        ObjectPtr<TBitmap> bitmap(CreateObject<TBitmap>());
        bitmap->SetPixelFormat(format);
        return bitmap;
    }
    // Grows a bitmap to hold w x h at its top left; it never shrinks, so
    // cells of varying sizes do not reallocate it. What lies beyond is
    // drawn on at most, never read back.
    static void Fit(TBitmap* bitmap, int w, int h)
    {
        if (bitmap->Width() < w || bitmap->Height() < h)
            bitmap->SetSize(std::max(bitmap->Width(), w), std::max(bitmap->Height(), h));
    }
};

class ScratchLease {
public:
    ScratchLease()
    {
        // The pool is empty on the first paint of a thread and also while another painter on it
        // holds the only set. In the second case a new set is made, and afterwards the pool holds
        // two.
        if (Pool().empty()) Pool().push_back(std::make_unique<ScratchBitmaps>());
        set_ = std::move(Pool().back());
        Pool().pop_back();
    }
    // The pool belongs to the current thread, so a lease has to end on the thread where it began.
    ~ScratchLease() { Pool().push_back(std::move(set_)); }
    ScratchLease(const ScratchLease&) = delete;
    ScratchLease& operator=(const ScratchLease&) = delete;
    ScratchBitmaps& operator*() const { return *set_; }
    ScratchBitmaps* operator->() const { return set_.get(); }

private:
    static std::vector<std::unique_ptr<ScratchBitmaps>>& Pool()
    {
        thread_local std::vector<std::unique_ptr<ScratchBitmaps>> pool;
        return pool;
    }
    std::unique_ptr<ScratchBitmaps> set_;
};

// One paint of a bar: everything goes to a work bitmap in the bar's own
// coordinates (a cell's bar at the origin, a stand-alone bar at its client
// position), which one block copy puts on the canvas.
class BarPainter {
public:
    BarPainter(TcxCustomProgressBarViewInfo* vi, TcxCanvas* canvas);
    void Run();

private:
    void CreateWorkBitmap();
    void PrepareTheme();
    void DrawBar();
    void DrawSolid();
    void DrawGradient();
    void DrawLEDs();
    void DrawGradientLEDs();
    void DrawBitmap();
    void DrawBitmapLEDs(HBRUSH brush);
    void DrawText();
    void DrawInvertedText(const std::string& text, POINT at, const RECT& q);
    void TextAt(TCanvas* target, const std::string& text, POINT at, TColor color);

    // Runs fill(block, boundary) per LED of thickness t, fillLast on a full bar.
    template <class FillLed, class FillFull>
    void LayOutLEDs(int t, FillLed&& fill, FillFull&& fillFull);
    void FillColor(const RECT& r, COLORREF color);
    void Edge(const RECT& r);
    void CopyStrip(const RECT& r);
    COLORREF LineColor(int at) const;
    COLORREF OverloadColor(int at) const;
    // A horizontal bar grows to the right and a vertical one upwards, so in a vertical bar the
    // overload zone lies at the smaller y values.
    bool InOverload(int at) const { return horizontal_ ? at >= ob_.left : at < ob_.bottom; }

    TcxCustomProgressBarViewInfo* vi_;
    TcxCanvas* canvas_;
    // All in work bitmap coordinates: b_ is the whole bar, pb_ its normal part, ob_ the overload
    // zone, e_ the two joined. t_ is the stretch over which text is inverted; it starts as e_, and
    // the LED styles cut it back.
    RECT b_{}, pb_{}, ob_{}, peak_{}, inner_{}, e_{}, t_{};
    int w_ = 0, h_ = 0;
    // Top left corner of the bar inside the work bitmap, zero for a cell.
    POINT o_{};
    bool horizontal_ = true;
    bool native_ = false;
    TcxProgressBarBarStyle style_ = cxbsSolid;
    // work_ and dc_ may point into this set, so it is held for the whole life of the painter.
    ScratchLease scratch_;
    // The work bitmap: the lent one, or for a stand-alone transparent bar
    // (whose parent paints into it) a fresh one.
    TBitmap* work_ = nullptr;
    ObjectPtr<TBitmap> ownWork_;
    // One pixel thick slice of the themed chunk, filled by PrepareTheme and repeated by CopyStrip;
    // it stays null on an unthemed bar.
    ObjectPtr<TBitmap> strip_;
    HDC dc_ = nullptr;
};

BarPainter::BarPainter(TcxCustomProgressBarViewInfo* vi, TcxCanvas* canvas) : vi_(vi), canvas_(canvas)
{
    // A cell draws relative to its bar; a stand-alone bar in client coordinates.
    const POINT shift = vi->IsInplace ? POINT{-vi->BarRect.left, -vi->BarRect.top} : POINT{0, 0};
    // A cell whose BarRect is (100, 40, 180, 60) gets the shift (-100, -40) and becomes (0, 0, 80,
    // 20). The other rectangles move by the same amount and so keep their place within the bar.
    b_ = Moved(vi->BarRect, shift);
    pb_ = Moved(vi->ProgressBarRect, shift);
    ob_ = Moved(vi->OverloadBarRect, shift);
    peak_ = Moved(vi->PeakBarRect, shift);
    inner_ = Moved(vi->InnerRect, shift);
    w_ = RectWidth(b_);
    h_ = RectHeight(b_);
    o_ = POINT{b_.left, b_.top};
    horizontal_ = vi->Orientation == cxorHorizontal;
    // Both the calculated style and a theme that really opens are needed; otherwise the bar is
    // drawn with plain colours.
    native_ = vi->NativeStyle && OpenTheme(totProgress) != nullptr;
    style_ = vi->BarStyle;
}

void BarPainter::Run()
{
    // A bar without area has nothing to show, and the work bitmap is not touched.
    if (w_ <= 0 || h_ <= 0) return;
    CreateWorkBitmap();
    if (native_) PrepareTheme();
    // CalculateRects cut the normal part back where the overload zone begins, so the whole filled
    // stretch is put together again here: pb_ from 0 to 80 and ob_ from 80 to 90 give e_ from 0 to
    // 90.
    e_ = pb_;
    if (vi_->OverloadBarVisible) {
        if (horizontal_) e_.right = ob_.right;
        else e_.top = ob_.top;
    }
    t_ = e_;
    // The order below matters. The LED styles shorten t_, which DrawText reads, and the text comes
    // last because it inverts the pixels beneath it, the peak mark included.
    DrawBar();
    if (vi_->PeakBarVisible) FillColor(peak_, ColorToRGB(vi_->PeakColor));
    if (vi_->ShowText && vi_->Font) DrawText();
    // The canvas receives the bar in a single copy, so the stages in between do not flicker on
    // screen.
    BitBlt(canvas_->Handle(), vi_->BarRect.left, vi_->BarRect.top, w_, h_, dc_, o_.x, o_.y, SRCCOPY);
}

void BarPainter::CreateWorkBitmap()
{
    // Only a stand-alone bar can ask its parent for the background. A transparent cell takes what
    // the canvas already shows.
    const bool parentPaints = vi_->PaintTransparent && !vi_->IsInplace && vi_->Owner;
    if (parentPaints) {
        ownWork_ = ScratchBitmaps::NewBitmap(pf32bit);
        work_ = ownWork_.get();
    } else {
        work_ = scratch_->work.get();
    }
    // The offset counts as well: a 100 x 20 bar that starts at (2, 2) needs a bitmap of 102 x 22.
    ScratchBitmaps::Fit(work_, w_ + o_.x, h_ + o_.y);
    // Fetched after Fit, so that the handle belongs to the bitmap at its final size.
    dc_ = work_->Canvas()->Handle();
    const RECT all{0, 0, w_ + o_.x, h_ + o_.y};
    if (parentPaints) return DrawTransparentControlBackground(vi_->Owner, work_->Canvas(), all);
    if (!vi_->PaintTransparent) return FillColor(all, ColorToRGB(vi_->BackgroundColor()));
    // What the canvas does not cover stays black, as in a new bitmap.
    FillColor(all, RGB(0, 0, 0));
    // Puts the canvas content under the bar at the top left of the work bitmap, which for a cell
    // is where the bar itself starts.
    BitBlt(dc_, 0, 0, w_, h_, canvas_->Handle(), vi_->BarRect.left, vi_->BarRect.top, SRCCOPY);
}

void BarPainter::PrepareTheme()
{
    HTHEME theme = OpenTheme(totProgress);
    const int barPart = horizontal_ ? PP_BAR : PP_BARVERT;
    // The themed trough would hide what a transparent bar or a cell should show behind it, so
    // those keep the background laid down by CreateWorkBitmap.
    if (!vi_->IsInplace && !vi_->PaintTransparent) DrawThemeBackground(theme, dc_, barPart, 1, &b_, nullptr);
    strip_.reset(CreateObject<TBitmap>());
    strip_->SetPixelFormat(pf24bit);
    const int across = horizontal_ ? RectHeight(pb_) : RectWidth(pb_);
    // The strip is one pixel long and as wide as the bar is across. The lower limit of 1 keeps the
    // bitmap valid when the inner rectangle has no breadth.
    strip_->SetSize(horizontal_ ? 1 : std::max(across, 1), horizontal_ ? std::max(across, 1) : 1);
    // The chunk is five pixels long but starts at -4, so only its last column, or row in a
    // vertical bar, falls into the strip. The leading edge of the chunk is clipped away and is not
    // repeated along the bar.
    const RECT chunk = horizontal_ ? RECT{-4, 0, 1, across} : RECT{0, -4, across, 1};
    DrawThemeBackground(theme, strip_->Canvas()->Handle(), horizontal_ ? PP_CHUNK : PP_CHUNKVERT, 1, &chunk, nullptr);
    // Only the gradient drawers know how to copy the themed strip, so the two plain styles are
    // sent there. The bitmap styles stay as chosen.
    if (style_ == cxbsSolid) style_ = cxbsGradient;
    if (style_ == cxbsLEDs) style_ = cxbsGradientLEDs;
    // The changed style is written back, so whoever reads the view info after painting sees the
    // style that was drawn, until the next calculation sets it anew.
    vi_->BarStyle = style_;
}

void BarPainter::DrawBar()
{
    switch (style_) {
    case cxbsSolid: return DrawSolid();
    case cxbsGradient: return DrawGradient();
    case cxbsLEDs: return DrawLEDs();
    case cxbsGradientLEDs: return DrawGradientLEDs();
    case cxbsBitmap:
    case cxbsBitmapLEDs: return DrawBitmap();
    }
}

void BarPainter::FillColor(const RECT& r, COLORREF color)
{
    // Callers pass computed rectangles that can be empty or turned inside out, for instance the
    // last piece of an LED row; these are dropped.
    if (r.right <= r.left || r.bottom <= r.top) return;
    // Recolouring the DC's stock brush spares creating and freeing a brush for each column of a
    // gradient.
    SetDCBrushColor(dc_, color);
    ::FillRect(dc_, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

void BarPainter::Edge(const RECT& r)
{
    // The same size test as in FillColor, so a block that was not filled gets no bevel either.
    if (vi_->BarBevelOuter == cxbvNone || r.right <= r.left || r.bottom <= r.top) return;
    const UINT edge = vi_->BarBevelOuter == cxbvLowered ? BDR_SUNKENOUTER : BDR_RAISEDINNER;
    RECT rect = r;
    DrawEdge(dc_, &rect, edge, BF_TOPLEFT);
    rect = r;
    DrawEdge(dc_, &rect, edge, BF_BOTTOMRIGHT);
}

// The strip is one pixel thick, so r is covered by copying it once per column, or once per row in
// a vertical bar.
void BarPainter::CopyStrip(const RECT& r)
{
    HDC strip = strip_->Canvas()->Handle();
    if (horizontal_)
        for (int x = r.left; x < r.right; ++x) BitBlt(dc_, x, r.top, 1, RectHeight(r), strip, 0, 0, SRCCOPY);
    else
        for (int y = r.top; y < r.bottom; ++y) BitBlt(dc_, r.left, y, RectWidth(r), 1, strip, 0, 0, SRCCOPY);
}

void BarPainter::DrawSolid()
{
    if (vi_->OverloadBarVisible) {
        FillColor(pb_, ColorToRGB(vi_->BeginColor));
        FillColor(ob_, ColorToRGB(vi_->OverloadBeginColor));
    } else {
        FillColor(e_, ColorToRGB(vi_->BeginColor));
    }
    // The bevel goes round e_, so the normal part and the overload zone look like one bar.
    Edge(e_);
}

// The zone's gradient runs from its own start to the inner rectangle's end.
COLORREF BarPainter::OverloadColor(int at) const
{
    // If the zone starts at 60 and the inner rectangle ends at 100, x = 80 is step 20 of 40 and
    // gets the middle colour, however far the bar has come. A growing bar therefore uncovers
    // colours and does not restretch them.
    if (horizontal_)
        return ProgressBarGradientColor(vi_->OverloadBeginColor, vi_->OverloadEndColor, at - ob_.left,
                                        inner_.right - ob_.left);
    return ProgressBarGradientColor(vi_->OverloadBeginColor, vi_->OverloadEndColor, ob_.bottom - at,
                                    ob_.bottom - inner_.top);
}

COLORREF BarPainter::LineColor(int at) const
{
    if (vi_->OverloadBarVisible && InOverload(at)) return OverloadColor(at);
    // The blend is spread over the full bar width and not over the filled part. In a bar 100
    // pixels wide, the pixel 50 from the start is half way to EndColor, and a half-filled bar ends
    // near that colour.
    if (horizontal_) return ProgressBarGradientColor(vi_->BeginColor, vi_->EndColor, at - e_.left, w_);
    return ProgressBarGradientColor(vi_->BeginColor, vi_->EndColor, e_.bottom - at, h_);
}

void BarPainter::DrawGradient()
{
    if (horizontal_) {
        for (int x = e_.left; x < e_.right; ++x) {
            const RECT line{x, e_.top, x + 1, e_.bottom};
            native_ ? CopyStrip(line) : FillColor(line, LineColor(x));
        }
    } else {
        // Rows run from the bottom up, the direction in which the bar grows; LineColor counts its
        // steps from e_.bottom in the same way.
        for (int y = e_.bottom - 1; y >= e_.top; --y) {
            const RECT line{e_.left, y, e_.right, y + 1};
            native_ ? CopyStrip(line) : FillColor(line, LineColor(y));
        }
    }
    Edge(e_);
}

template <class FillLed, class FillFull>
void BarPainter::LayOutLEDs(int t, FillLed&& fill, FillFull&& fillFull)
{
    // The step is one LED plus a gap of 2 pixels. A negative thickness counts as 0, so the step is
    // at least 2 and the loops move forward.
    const int s = std::max(t, 0) + 2;
    if (horizontal_) {
        int last = e_.left;
        // Traced for e_ from 0 to 50 and t = 12, so s = 14: x takes 14, 28 and 42, and the LEDs
        // cover 0..12, 14..26 and 28..40. At 42 only 6 pixels remain beyond the gap, so the
        // shorter rest 42..50 is filled too. A filled length of s or less runs no step and shows
        // an LED only on a full bar.
        for (int x = e_.left + s; x < e_.right; x += s) {
            fill(RECT{x - s, e_.top, x - 2, e_.bottom}, x);
            // Text is inverted only as far as the last whole LED; in the example t_ ends at 40
            // although the rest reaches 50.
            t_.right = x - 2;
            if (e_.right - x - 2 < s) fill(RECT{x, e_.top, e_.right, e_.bottom}, x);
            last = x;
        }
        if (vi_->Position >= vi_->Max) fillFull(RECT{last, e_.top, e_.right, e_.bottom}, last);
        return;
    }
    int last = e_.bottom;
    // The same layout from the bottom up. For rows 0 to 50 and s = 14, y takes 35, 21 and 7, which
    // gives the blocks 37..49, 23..35 and 9..21 and the rest 0..7. The lowest row stays free.
    for (int y = e_.bottom - 1 - s; y >= e_.top; y -= s) {
        fill(RECT{e_.left, y + 2, e_.right, y + s}, y);
        t_.top = y + 2;
        if (y - e_.top < s) fill(RECT{e_.left, e_.top, e_.right, y}, y);
        last = y;
    }
    if (vi_->Position >= vi_->Max) fillFull(RECT{e_.left, e_.top, e_.right, last}, last);
}

void BarPainter::DrawLEDs()
{
    // An LED is two thirds as long as the bar is thick: 18 pixels of height give LEDs of 12.
    const int t = horizontal_ ? 2 * h_ / 3 : 2 * w_ / 3;
    COLORREF color = ColorToRGB(vi_->BeginColor);
    const COLORREF overload = ColorToRGB(vi_->OverloadBeginColor);
    // The boundary is where the next LED would start. With steps of 14 and a zone from x = 30,
    // boundary 28 keeps the normal colour and 42 switches. The colour is captured by reference, so
    // after the switch the LEDs that follow keep the overload colour.
    auto fill = [&](const RECT& r, int boundary) {
        if (vi_->OverloadBarVisible && (horizontal_ ? boundary >= ob_.left - 1 : boundary < ob_.bottom))
            color = overload;
        FillColor(r, color);
        Edge(r);
    };
    auto fillFull = [&](const RECT& r, int) {
        FillColor(r, vi_->OverloadBarVisible ? overload : color);
        Edge(r);
    };
    LayOutLEDs(t, fill, fillFull);
}

void BarPainter::DrawGradientLEDs()
{
    const int t = horizontal_ ? 2 * RectHeight(e_) / 3 : 2 * RectWidth(e_) / 3;
    auto fill = [&](const RECT& r, int boundary) {
        if (native_) {
            // Themed vertical chunks sit one row lower than filled ones.
            const bool lower = !horizontal_;
            // The block 37..49 is copied to 38..50 and so reaches the bottom row. A block that
            // begins at the very top keeps its top and only grows, so no empty row opens there.
            CopyStrip(RECT{r.left, r.top + (lower && r.top != e_.top ? 1 : 0), r.right, r.bottom + (lower ? 1 : 0)});
            return;
        }
        // An LED has one flat colour, taken from the gradient at its boundary, so the blend shows
        // from one LED to the next.
        FillColor(r, LineColor(boundary));
        Edge(r);
    };
    auto fillFull = [&](const RECT& r, int last) {
        if (native_) return CopyStrip(RECT{r.left, r.top, r.right, r.bottom + (horizontal_ ? 0 : 1)});
        FillColor(r, vi_->OverloadBarVisible ? OverloadColor(last) : LineColor(last));
        Edge(r);
    };
    LayOutLEDs(t, fill, fillFull);
}

void BarPainter::DrawBitmap()
{
    TBitmap* image = vi_->ForegroundImage.get();
    // Without a usable image the bar stays empty; the background, peak and text are still drawn.
    if (!image || image->Width() < 1 || image->Height() < 1) return;
    HBRUSH brush = CreatePatternBrush(image->Handle());
    // Frees the brush on every way out; the image stays with the view info.
    ScopeGuard freeBrush([brush] { DeleteObject(brush); });
    if (style_ == cxbsBitmap) ::FillRect(dc_, &e_, brush);
    else DrawBitmapLEDs(brush);
}

void BarPainter::DrawBitmapLEDs(HBRUSH brush)
{
    TBitmap* image = vi_->ForegroundImage.get();
    // The first pass of either loop produces an inverted rectangle, because its LED would end
    // before the bar starts; the test drops it.
    auto fill = [&](const RECT& r) {
        if (r.right > r.left && r.bottom > r.top) ::FillRect(dc_, &r, brush);
    };
    RECT led = e_;
    if (horizontal_) {
        const int t = std::min(image->Width(), RectHeight(e_)), s = t + 2;
        // An LED is drawn one step after its start was noted. With an image 10 wide in a bar at
        // least 10 high, t is 10 and s is 12. For e_ from 0 to 50 the LEDs are 0..10, 12..22,
        // 24..34 and 36..46, and the rest 48..50 follows.
        for (int x = e_.left; x < e_.right; x += s) {
            led.right = x - 2;
            fill(led);
            led.left = x;
            if (e_.right - x - 2 < t) fill(RECT{x, e_.top, e_.right, e_.bottom});
        }
        // On a full bar the last LED is stretched to the end of the bar, which also carries t_
        // there: 50 in the example, where it would otherwise be 46.
        if (vi_->Position == vi_->Max) led.right = e_.right, fill(led);
        t_.right = led.right;
        return;
    }
    const int t = std::min(image->Height(), RectWidth(e_)), s = t + 2;
    for (int y = e_.bottom - 1; y >= e_.top; y -= s) {
        led.top = y + 2;
        fill(led);
        led.bottom = y;
        if (y - e_.top < t) fill(RECT{e_.left, e_.top, e_.right, y});
    }
    if (vi_->Position == vi_->Max) led.top = e_.top, fill(led);
    t_.top = led.top;
}

void BarPainter::TextAt(TCanvas* target, const std::string& text, POINT at, TColor color)
{
    // Font settings go to the canvas's copy, so the rotation and colour set below do not touch the
    // font shared through the view info.
    target->Font()->Assign(vi_->Font);
    // Escapement counts tenths of a degree anticlockwise, so the text runs downwards, as the
    // vertical layout in DrawText expects.
    if (vi_->TextOrientation == cxorVertical) target->Font()->SetEscapement(2700);
    target->Font()->SetColor(color);
    // A clear brush leaves the bar visible between the glyphs.
    target->Brush()->SetStyle(bsClear);
    // Not TextOut: the pen need not follow the text, which costs a measure.
    target->ExtTextOut(at.x, at.y, 0, nullptr, text);
}

void BarPainter::DrawText()
{
    const std::string text = vi_->BarText();
    TCanvas* c = work_->Canvas();
    c->Font()->Assign(vi_->Font);
    // Measured with the unrotated font, so tw is the length of the line and th its height for
    // vertical text as well.
    const SIZE extent = c->TextExtent(text);
    const int tw = extent.cx, th = extent.cy;
    if (vi_->TextOrientation == cxorHorizontal) {
        // The text is centred on the whole bar, not on its filled part. In a bar 100 wide, text 30
        // wide starts at 35; with the fill ending at 50, the stretch 35..50 is inverted and the
        // remaining 15 pixels keep the text colour.
        const POINT at{(w_ - tw) / 2 + o_.x, (h_ - th) / 2 + o_.y};
        if (at.x >= t_.right || vi_->SolidTextColor) return TextAt(c, text, at, vi_->TextColor);
        return DrawInvertedText(text, at, RECT{at.x, at.y, at.x + std::min<int>(t_.right - at.x, tw), at.y + th});
    }
    // Rotated text hangs to the left of its origin, so the origin is the right edge of the centred
    // column and th is added.
    const POINT at{(w_ - th) / 2 + th + o_.x, (h_ - tw) / 2 + o_.y};
    if (at.y + tw <= t_.top || vi_->SolidTextColor) return TextAt(c, text, at, vi_->TextColor);
    // The fill rises from below, so the lower part of the text is the inverted one. When top lies
    // below at.y the rectangle reaches past the end of the text, which does no harm: the mask
    // holds no glyphs there.
    const int top = std::max<int>(at.y, t_.top);
    DrawInvertedText(text, at, RECT{at.x - th, top, at.x, top + tw});
}

// Inside q the glyphs show the inverse of what lies beneath; outside it
// the text keeps its colour. The mask holds the glyphs inside q as white
// on black, which the inverting copy turns into inverted pixels.
void BarPainter::DrawInvertedText(const std::string& text, POINT at, const RECT& q)
{
    const int qw = RectWidth(q), qh = RectHeight(q);
    if (qw <= 0 || qh <= 0) return TextAt(work_->Canvas(), text, at, vi_->TextColor);
    // With q cut out of the clip region, the ordinary text lands only outside it; drawn inside as
    // well, it would be inverted along with the bar.
    ExcludeClipRect(dc_, q.left, q.top, q.right, q.bottom);
    TextAt(work_->Canvas(), text, at, vi_->TextColor);
    // Clears the clip region again, since the copy below has to write inside q.
    SelectClipRgn(dc_, nullptr);
    HDC mask = scratch_->mask.Fit(qw, qh);
    // The mask is reused from text to text, so the part needed now is wiped to black first.
    const RECT all{0, 0, qw, qh};
    ::FillRect(mask, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // The work canvas's font as the text was just drawn with it.
    const HGDIOBJ oldFont = SelectObject(mask, work_->Canvas()->Font()->Handle());
    SetTextColor(mask, RGB(255, 255, 255));
    ExtTextOutA(mask, at.x - q.left, at.y - q.top, 0, nullptr, text.c_str(), static_cast<UINT>(text.size()), nullptr);
    // The mask DC outlives this paint and must not keep a font it does not own.
    SelectObject(mask, oldFont);
    // When a two-colour bitmap is copied to a colour DC, its black bits take the text colour and
    // its white bits the background colour. So the glyphs arrive as white and the rest as black,
    // and the exclusive-or inverts pixels under glyphs while leaving the others alone: 0x800000
    // turns into 0x7FFFFF.
    const COLORREF oldText = SetTextColor(dc_, RGB(0, 0, 0)), oldBack = SetBkColor(dc_, RGB(255, 255, 255));
    BitBlt(dc_, q.left, q.top, qw, qh, mask, 0, 0, SRCINVERT);
    SetTextColor(dc_, oldText);
    SetBkColor(dc_, oldBack);
}

}  // namespace

void TcxCustomProgressBarViewInfo::PaintProgressBar(TcxCanvas* canvas)
{
    BarPainter painter(this, canvas);
    painter.Run();
}

// ---- TcxCustomProgressBarViewData ---------------------------------------------------

TClass TcxCustomProgressBarViewData::StaticClass()
{
    return DefineClass<TcxCustomProgressBarViewData, TcxCustomEditViewData>("TcxCustomProgressBarViewData");
}

void TcxCustomProgressBarViewData::EditValueToDrawValue(TcxCanvas*, const Variant& editValue,
                                                        TcxCustomEditViewInfo* viewInfo)
{
    auto* info = static_cast<TcxCustomProgressBarViewInfo*>(viewInfo);
    Variant display;
    // Values that are not numbers come back as 0 and are then clamped like others: "abc" in a
    // range of 10 to 100 gives position 10.
    GetProperties()->PrepareDisplayValue(editValue, display, InternalFocused());
    info->Position = display.AsDouble();
    GetProperties()->CorrectPositionWithMaxMin(info);
}

void TcxCustomProgressBarViewData::CalculateViewInfoProperties(TcxCustomProgressBarViewInfo* vi)
{
    // Painting reads these copies from the view info, so a setting the painter needs has to be
    // carried over here. Position must already be in place, because the peak below depends on it.
    TcxCustomProgressBarProperties* p = GetProperties();
    vi->BeginColor = p->BeginColor();
    vi->BarBevelOuter = p->BarBevelOuter();
    vi->EndColor = p->EndColor();
    vi->Min = p->Min();
    vi->Max = p->Max();
    vi->Orientation = p->Orientation();
    vi->ShowText = p->ShowText();
    vi->ShowTextStyle = p->ShowTextStyle();
    vi->TextOrientation = p->TextOrientation();
    vi->SolidTextColor = p->SolidTextColor();
    vi->BarStyle = p->BarStyle();
    vi->OverloadValue = p->OverloadValue();
    vi->OverloadBeginColor = p->OverloadBeginColor();
    vi->OverloadEndColor = p->OverloadEndColor();
    vi->ShowOverload = p->ShowOverload();
    vi->PeakColor = p->PeakColor();
    vi->PeakSize = p->PeakSize();
    vi->ShowPeak = p->ShowPeak();
    vi->BarBorderWidth = p->BorderWidth();
    // Cells share the settings: only a stand-alone bar moves the stored peak.
    if (vi->ShowPeak)
        vi->RealPeakValue = IsInplace ? p->CalculatePeakValue(vi->Position) : p->GetRealPeakValue(vi->Position);
    vi->Owner = Edit;
    // A cell takes its transparency from the view info, a stand-alone bar from its own property.
    vi->PaintTransparent = IsInplace ? vi->Transparent : p->Transparent();
}

namespace {

// Trunc((v - Min) * e / Rg), within 0..e.
int Len(const TcxCustomProgressBarViewInfo* vi, double v, int e)
{
    // For a range of 200 from Min 0, value 50 on 80 pixels gives 20; fractions are cut, so a pixel
    // appears only when fully earned. If a wide border leaves a negative extent, the length is 0.
    const double length = std::trunc((v - vi->Min) * e / vi->Range());
    return static_cast<int>(std::clamp(length, 0.0, static_cast<double>(std::max(e, 0))));
}

RECT Shrunk(RECT r, int l, int t, int rr, int b)
{
    InflateRectEx(r, l, t, -rr, -b);
    return r;
}

}  // namespace

void TcxCustomProgressBarViewData::CalculateRects(TcxCustomProgressBarViewInfo* vi, bool native)
{
    const int bw = vi->BarBorderWidth;
    const RECT& bounds = vi->Bounds;
    // A themed bar takes all of Bounds and sets its fill in from the edge by a few pixels more
    // than the border width. In both branches a cell's BarRect equals Bounds, which is what lets
    // Paint leave out the frame.
    if (native) {
        vi->BarRect = bounds;
        vi->InnerRect = IsInplace ? Shrunk(bounds, bw + 2, bw + 2, bw + 2, bw + 2)
                                  : Shrunk(bounds, bw + 3, bw + 3, bw + 2, bw + 2);
    } else {
        vi->BarRect = IsInplace ? bounds : vi->BorderRect;
        vi->InnerRect = Shrunk(vi->BorderRect, bw, bw, bw, bw);
    }
    const RECT& i = vi->InnerRect;
    const bool horizontal = vi->Orientation == cxorHorizontal;
    RECT& pb = vi->ProgressBarRect;
    // The fill starts as the whole inner rectangle, and only its growing end is moved: the right
    // edge, or the top in a vertical bar.
    pb = i;
    if (horizontal) pb.right = i.left + Len(vi, vi->Position, RectWidth(i));
    else pb.top = i.bottom - Len(vi, vi->Position, RectHeight(i));

    // Themed bars have no overload zone, as their single strip has no second colour. Otherwise the
    // zone appears as soon as the position reaches the overload value.
    vi->OverloadBarVisible = vi->ShowOverload && !native && vi->Position >= vi->OverloadValue;
    RECT& ob = vi->OverloadBarRect;
    ob = RECT{};
    if (vi->OverloadBarVisible) {
        // The zone takes over the far end of the fill. With 100 inner pixels for values 0 to 100,
        // an overload value of 80 and position 90, the fill is cut to 0..80 and the zone is
        // 80..90.
        ob = pb;
        if (horizontal) {
            ob.left = i.left + Len(vi, vi->OverloadValue, RectWidth(i));
            ob.right = std::min(ob.right, i.right);
            pb.right = ob.left;
        } else {
            ob.bottom = std::max(i.bottom - Len(vi, vi->OverloadValue, RectHeight(i)), i.top);
            pb.top = ob.bottom;
        }
    }

    vi->PeakBarVisible = vi->ShowPeak;
    RECT& peak = vi->PeakBarRect;
    // Copied for its extent across the bar only; the position along the bar is set next. If
    // ShowPeak is off, RealPeakValue was not refreshed, and the painter skips the rectangle.
    peak = pb;
    if (horizontal) {
        peak.left = i.left + Len(vi, vi->RealPeakValue, RectWidth(i));
        // The mark is moved back so that it ends inside the bar: size 2 and a peak at pixel 99 of
        // 100 give 98..100.
        if (peak.left + vi->PeakSize > i.right) peak.left = i.right - vi->PeakSize;
        peak.right = peak.left + vi->PeakSize;
    } else {
        peak.bottom = i.bottom - Len(vi, vi->RealPeakValue, RectHeight(i));
        if (peak.bottom - vi->PeakSize < i.top) peak.bottom = i.top + vi->PeakSize;
        peak.top = peak.bottom - vi->PeakSize;
    }
}

void TcxCustomProgressBarViewData::CalculateForegroundImage(TcxCustomProgressBarViewInfo* vi)
{
    TcxCustomProgressBarProperties* p = GetProperties();
    TBitmap* source = p->ForegroundImage();
    vi->ForegroundImage->Assign(source);
    // Without transparency, or with an empty image, the plain copy is enough.
    if (!p->TransparentImage() || source->Width() < 1 || source->Height() < 1) return;
    ObjectPtr<TBitmap> composed(CreateObject<TBitmap>());
    composed->SetSize(source->Width(), source->Height());
    // The painter turns this image into a pattern brush, which has no see-through pixels, so the
    // background colour is laid under the image here.
    composed->Canvas()->Brush()->SetColor(vi->BackgroundColor());
    composed->Canvas()->FillRect(RECT{0, 0, source->Width(), source->Height()});
    ObjectPtr<TBitmap> transparent(CreateObject<TBitmap>());
    // The transparent flag is set on a copy; set on the source, it would alter the image held by
    // the properties.
    transparent->Assign(source);
    transparent->SetTransparent(true);
    composed->Canvas()->Draw(0, 0, transparent.get());
    vi->ForegroundImage->Assign(composed.get());
}

void TcxCustomProgressBarViewData::Calculate(TcxCanvas* canvas, const RECT& bounds, const POINT& p,
                                             TcxMouseButton button, TShiftState shift,
                                             TcxCustomEditViewInfo* viewInfo, bool isMouseEvent)
{
    TcxCustomEditViewData::Calculate(canvas, bounds, p, button, shift, viewInfo, isMouseEvent);
    // Such bounds come without a real size, so there is nothing to lay out and only the base
    // class's part is done.
    if (bounds.right == INT_MAX || bounds.bottom == INT_MAX) return;
    auto* vi = static_cast<TcxCustomProgressBarViewInfo*>(viewInfo);
    CalculateCustomEditViewInfo(this, vi);
    vi->Font = Style()->GetVisibleFont();
    // Each step feeds the next: the settings give the border, range and orientation for
    // CalculateRects, and the background colour has to be settled before the image is composed
    // over it.
    CalculateViewInfoProperties(vi);
    const bool native = AreVisualStylesMustBeUsed(NativeStyle, totProgress);
    vi->NativeStyle = native;
    CalculateRects(vi, native);
    CalculateForegroundImage(vi);
}

void TcxCustomProgressBarViewData::InternalGetEditConstantPartSize(TcxCanvas* canvas, bool isInplace,
                                                                   const TcxEditSizeProperties& sizeProperties,
                                                                   SIZE& minContentSize,
                                                                   TcxCustomEditViewInfo* viewInfo, SIZE& size)
{
    TcxCustomEditViewData::InternalGetEditConstantPartSize(canvas, isInplace, sizeProperties, minContentSize, viewInfo,
                                                           size);
    auto* vi = static_cast<TcxCustomProgressBarViewInfo*>(viewInfo);
    int w = RectWidth(vi->ProgressBarRect);
    if (!isInplace && !AreVisualStylesMustBeUsed(NativeStyle, totButton)) w += 4;
    canvas->SetFont(Style()->GetVisibleFont());
    // One line of the visible font counts towards the height whether or not the bar shows text.
    const int emptyHeight = canvas->FontHeight(Style()->GetVisibleFont());
    w += 0 + 3;
    // Added to what the base class has already put into size.
    size.cx += w;
    size.cy += emptyHeight;
}

// ---- TcxCustomProgressBar ----------------------------------------------------------

TClass TcxCustomProgressBar::StaticClass()
{
    return DefineClass<TcxCustomProgressBar, TcxCustomEdit>("TcxCustomProgressBar");
}

void TcxCustomProgressBar::Construct(TComponent* owner)
{
    TcxCustomEdit::Construct(owner);
    // The bar is a display: it takes no child controls, does not capture the mouse and raises no
    // clicks.
    SetControlStyle(ControlStyle() - TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csDoubleClicks});
    SetParentColor(!IsInplace());
    SetBounds(Left(), Top(), 121, 21);
    // Only the bar's own properties carry its handler. A repository item's
    // are shared: the handler would name one bar only and stay after it is
    // freed; every bar on an item hears of a change through the item's
    // listeners instead (PropertiesChanged).
    ActiveProperties()->OnChangeTransparent = TNotifyEvent::Bind(this, &TcxCustomProgressBar::ChangeTransparentHandler);
}

TClass TcxCustomProgressBar::GetPropertiesClass() const { return TcxProgressBarProperties::StaticClass(); }

// A stand-alone bar does not take the focus; a cell follows the rules of the base class.
bool TcxCustomProgressBar::CanFocus() { return IsInplace() && TcxCustomEdit::CanFocus(); }
bool TcxCustomProgressBar::CanFocusOnClick() { return IsInplace() && TcxCustomEdit::CanFocusOnClick(); }

bool TcxCustomProgressBar::IsRefreshOnWindowPosChangedNeeded()
{
    // A transparent stand-alone bar carries a picture of its parent's background, which no longer
    // matches once the bar has moved.
    return !IsInplace() && ActiveProperties()->Transparent();
}

TcxContainerStyleValues TcxCustomProgressBar::GetNotPublishedStyleValues() const
{
    return {csvHotTrack, csvButtonStyle, csvButtonTransparency, csvPopupBorderStyle};
}

void TcxCustomProgressBar::FillSizeProperties(TcxEditSizeProperties& sizeProperties)
{
    sizeProperties = TcxEditSizeProperties{};
    sizeProperties.MaxLineCount = 1;
    sizeProperties.Width = RectWidth(GetViewInfo()->TextRect);
}

void TcxCustomProgressBar::ChangeTransparentHandler(TObject*) { Invalidate(); }

void TcxCustomProgressBar::SetPosition(double value)
{
    if (value == Position()) return;
    TcxCustomProgressBarProperties* p = ActiveProperties();
    // While a form is loading, the limits may not have been read yet, and clamping to the old ones
    // would lose the stored position. An empty range sets no limits either.
    if (!IsLoading() && p->Min() < p->Max()) value = std::clamp(value, p->Min(), p->Max());
    SetEditValue(Variant(value));
}

void TcxCustomProgressBar::SynchronizeDisplayValue()
{
    TcxCustomProgressBarProperties* p = ActiveProperties();
    Variant display;
    p->PrepareDisplayValue(EditValue(), display, Focused());
    GetViewInfo()->Position = display.AsDouble();
    // A transparent bar is repainted as a whole, so that the parent's background is fetched again
    // under the part that is no longer filled.
    if (p->Transparent()) Invalidate();
    // The clamp comes before the refresh, so that the view is rebuilt from a position inside the
    // range.
    p->CorrectPositionWithMaxMin(GetViewInfo());
    ShortRefreshContainer(false);
}

void TcxCustomProgressBar::PropertiesChanged(TObject* sender)
{
    // The value is fitted to the new limits before the base class reacts to the change.
    CheckEditValue();
    ActiveProperties()->CorrectPositionWithMaxMin(GetViewInfo());
    // Sized anew, the bar may reach a resize handler that frees it.
    const auto alive = AliveToken();
    TcxCustomEdit::PropertiesChanged(sender);
    // From here on members may belong to a freed object, so the token, a local copy, is the one
    // thing that can be asked.
    if (!*alive) return;
    const bool transparent = ActiveProperties()->Transparent();
    // The second test catches the switch from transparent to opaque, when the parent's picture has
    // to vanish although the bar is no longer transparent.
    if (transparent || transparent != shownTransparent_) Invalidate();
    shownTransparent_ = transparent;
}

void TcxCustomProgressBar::CheckEditValue()
{
    // A cell and a data-bound edit show values that belong to their data, which a mere change of
    // limits must not rewrite.
    if (IsInplace() || IsDBEdit() || PropertiesChangeLocked()) return;
    CheckEditorValueBounds();
}

void TcxCustomProgressBar::CheckEditorValueBounds()
{
    // The correction is the editor's own change; the flag is down again on
    // every way out.
    SetUserChange(true);
    quelvo::sys::ScopeGuard lower([this] { SetUserChange(false); });
    TcxCustomProgressBarProperties* p = ActiveProperties();
    if (!(p->Min() < p->Max())) return;
    Variant display;
    p->PrepareDisplayValue(EditValue(), display, Focused());
    const double value = display.AsDouble();
    // After the maximum drops from 200 to 100, a value of 120 is stored as 100. Text that is not a
    // number counts as 0, so it is replaced only when 0 lies outside the range.
    if (value < p->Min()) InternalSetEditValue(Variant(p->Min()), false);
    else if (value > p->Max()) InternalSetEditValue(Variant(p->Max()), false);
}

TClass TcxProgressBar::StaticClass()
{
    return DefineClass<TcxProgressBar, TcxCustomProgressBar>("TcxProgressBar", [](ClassBuilder<TcxProgressBar>& b) {
        using C = TcxProgressBar;
        b.Property("Position", &C::Position, &C::SetPosition).Stored(&C::GetPositionStored);
        PublishStandAloneEdit(b);
    });
}

// ---- registration -------------------------------------------------------------------

namespace {
// Counts nested starts, so that several users can start and stop the unit independently. It is a
// plain int without a lock, so the calls must not overlap between threads.
int gProgressBarStarts = 0;
}  // namespace

void cxProgressBarInitialize()
{
    // Only the first start registers the properties class; after two starts, only the second stop
    // removes it.
    if (gProgressBarStarts++ > 0) return;
    GetRegisteredEditProperties()->Register(TcxProgressBarProperties::StaticClass(),
                                            cxGetResourceString(scxSEditRepositoryProgressBarItem));
}

void cxProgressBarFinalize()
{
    // A stop without a matching start is ignored, so the count does not fall below zero.
    if (gProgressBarStarts == 0 || --gProgressBarStarts > 0) return;
    GetRegisteredEditProperties()->Unregister(TcxProgressBarProperties::StaticClass());
}
