// The text editor's view data and view info: text rectangle and flags,
// automatic height, selection colours, content size, painting and hints.
#include <algorithm>
#include <climits>

#include "components/editors/cxEditControl.h"
#include "components/editors/cxEditPaintUtils.h"
#include "components/editors/cxEditUtils.h"
#include "components/editors/cxTextEdit.h"
#include "platform/system/text_conversion.h"

using namespace hostlib;

namespace {

// A rectangle with swapped edges counts as empty too, which happens when the text offsets are
// larger than a very small client area.
bool IsEmptyRect(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Left and top belong to the rectangle, right and bottom do not, so a point on the border of two
// adjacent rectangles lies in just one of them.
bool Contains(const RECT& r, const POINT& p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

bool IsFixedListOrNoEdit(TcxEditEditingStyle style) { return style == esFixedList || style == esNoEdit; }

} // namespace

int TextCharCount(const std::string& text) { return static_cast<int>(quelvo::sys::Utf8CharacterCount(text)); }

// Turns a character index into a byte position, needed because one character may take several
// bytes: index 2 in "né!" is byte 3. A negative index counts as 0.
size_t TextByteOffset(const std::string& text, int charIndex)
{
    return quelvo::sys::Utf8CharactersBytes(text, static_cast<std::size_t>(std::max(charIndex, 0)));
}

// ---- offsets -----------------------------------------------------------------------

RECT GetTextEditDrawTextOffset(TAlignment alignment, bool isInplace)
{
    // The fields are distances from the four edges, not a position. Right-justified text keeps one
    // more pixel free on the right, and a standalone editor leaves 3 at the bottom where an
    // in-place one leaves 1.
    RECT offset{1, 1, alignment == taRightJustify ? 2 : 1, isInplace ? 1 : 3};
    return offset;
}

RECT GetTextEditDrawTextOffset(TcxCustomTextEditViewData* viewData)
{
    RECT offset = GetTextEditDrawTextOffset(viewData->HorzAlignment, viewData->IsInplace);
    if (viewData->IsInplace || !IsFixedListOrNoEdit(viewData->GetProperties()->GetEditingStyle()))
        return offset;
    // Standalone fixed list and no-edit styles start one pixel further right. Top-justified text
    // also moves down by one without changing its height: offsets of 1, 1, 1, 3 become 2, 2, 1, 2.
    ++offset.left;
    if (viewData->VertAlignment == taTopJustify) {
        ++offset.top;
        --offset.bottom;
    }
    return offset;
}

// ---- TcxCustomTextEditViewInfo -----------------------------------------------------

TClass TcxCustomTextEditViewInfo::StaticClass()
{
    return DefineClass<TcxCustomTextEditViewInfo, TcxCustomEditViewInfo>("TcxCustomTextEditViewInfo");
}

void TcxCustomTextEditViewInfo::InternalPaint(TcxCanvas* canvas) { DrawTextEdit(canvas, this); }

void TcxCustomTextEditViewInfo::DrawText(TcxCanvas* canvas) { DrawEditText(canvas, this); }

void TcxCustomTextEditViewInfo::Offset(int dx, int dy)
{
    TcxCustomEditViewInfo::Offset(dx, dy);
    OffsetRect(&TextRect, dx, dy);
    if (!TextOutData.Initialized)
        return;
    // The laid-out rows carry absolute positions, so they must move along with the rectangle.
    // InternalTextOut compares only the text and would otherwise draw the old rows at the old
    // place.
    OffsetRect(&TextOutData.TextRect, dx, dy);
    for (TcxTextRow& row : TextOutData.Rows) {
        row.TextOriginX += dx;
        row.TextOriginY += dy;
    }
}

bool TcxCustomTextEditViewInfo::NeedShowHint(TcxCanvas* canvas, const POINT& p, const RECT& visibleBounds,
                                             std::string& text, bool& isMultiLine, RECT& textRect)
{
    // The point and the visible bounds come in the coordinates of the owner, while TextRect is
    // relative to this view info. Both are shifted by Left and Top here, and the resulting
    // rectangle is shifted back at the end.
    const POINT at{p.x - Left, p.y - Top};
    RECT test = TextRect;
    // Empty visible bounds mean no clipping, and the whole text rectangle is tested.
    if (!IsEmptyRect(visibleBounds)) {
        RECT visible = visibleBounds;
        OffsetRect(&visible, -Left, -Top);
        IntersectRect(&test, &visible, &TextRect);
    }
    if (!Contains(test, at))
        return false;
    canvas->SetFont(Font);
    RECT measure = TextRect;
    // The text is laid out with practically unlimited height, and for a single line also unlimited
    // width, so that its real extent can be compared with the visible part. Half of INT_MAX leaves
    // room for adding to the coordinates without overflow.
    measure.bottom = INT_MAX / 2;
    const bool singleLine = (DrawTextFlags & cxSingleLine) != 0;
    if (singleLine)
        measure.right = INT_MAX / 2;
    const unsigned flags = (DrawTextFlags & ~cxTextAlignYMask) | cxCalcRowCount;
    const TcxTextParams params = cxCalcTextParams(canvas->Canvas(), flags);
    TcxTextRows rows;
    int rowCount = 0;
    // If the rows cannot all be made within MaxLineCount, the text is already known to be cut and
    // the loop below is skipped.
    bool cut = !cxMakeTextRows(canvas->Canvas(), Text, measure, params, rows, rowCount, MaxLineCount);
    int bottom = TextRect.top;
    for (int i = 0; !cut && i < rowCount; ++i) {
        std::string row(rows[static_cast<size_t>(i)].Text, static_cast<size_t>(rows[static_cast<size_t>(i)].TextLength));
        // Trailing blanks do not count as cut text. For a row of blanks only, the search returns
        // npos, which wraps to 0 when 1 is added, so the whole row is erased.
        row.erase(row.find_last_not_of(' ') + 1);
        const int width = canvas->TextWidth(row);
        bottom += params.RowPitch;
        // The bottom grows row by row. With a top of 2 and a row pitch of 13, the first row ends
        // at 15 and the second at 28, so a visible bottom of 20 cuts the second row and calls for
        // a hint.
        cut = width > measure.right - measure.left || TextRect.left + width > test.right || bottom > test.bottom;
    }
    if (!cut)
        return false;
    isMultiLine = !singleLine;
    text = Text;
    textRect = TextRect;
    OffsetRect(&textRect, Left, Top);
    return true;
}

// ---- painting ----------------------------------------------------------------------

void DrawTextEdit(TcxCanvas* canvas, TcxCustomTextEditViewInfo* viewInfo)
{
    TcxEditBackgroundPaintingStyle mode = bpsSolid;
    if (viewInfo->ComboBoxStyle)
        mode = IsFixedListOrNoEdit(viewInfo->EditingStyle) ? bpsComboListEdit : bpsComboEdit;
    DrawCustomEdit(canvas, viewInfo, !viewInfo->Transparent && !viewInfo->DrawSelectionBar, mode);
    RECT r = viewInfo->ClientRect;
    if (!viewInfo->IsInplace) {
        // A standalone editor keeps a one-pixel margin, which is painted in the background colour.
        // The rectangle is shrunk afterwards, so the selection bar, the text and the focus
        // rectangle all stay inside it.
        if (!viewInfo->NativeStyle && !viewInfo->Transparent && viewInfo->EditingStyle != esNoEdit)
            canvas->FrameRect(r, viewInfo->BackgroundColor());
        InflateRect(&r, -1, -1);
    }
    // Owner drawing replaces both the selection bar and the text; without a handler neither is
    // drawn.
    if (viewInfo->IsOwnerDrawing) {
        if (viewInfo->OnCustomDraw)
            viewInfo->OnCustomDraw(canvas, r);
    } else {
        if (viewInfo->DrawSelectionBar) {
            canvas->SetBrushColor(clHighlight);
            canvas->FillRect(r);
        }
        if (!viewInfo->IsEditClass)
            viewInfo->DrawText(canvas);
    }
    // A focus rectangle is drawn only for a focused standalone editor that is not of the edit
    // class and has no popup window.
    if (viewInfo->IsEditClass || !viewInfo->Focused || viewInfo->IsInplace || viewInfo->HasPopupWindow)
        return;
    canvas->Font()->SetColor(viewInfo->DrawSelectionBar ? clHighlightText : clBtnText);
    canvas->SetBrushColor(viewInfo->DrawSelectionBar ? clHighlight : viewInfo->BackgroundColor());
    canvas->DrawFocusRect(r);
}

void DrawEditText(TcxCanvas* canvas, TcxCustomTextEditViewInfo* viewInfo)
{
    if (viewInfo->Text.empty())
        return;
    canvas->SetFont(viewInfo->Font);
    // The colour is set after SetFont, which would otherwise replace it, and PrepareCanvasFont
    // comes last so that it has the final say on the font.
    canvas->Font()->SetColor(viewInfo->DrawSelectionBar ? clHighlightText : viewInfo->TextColor);
    viewInfo->PrepareCanvasFont(canvas);
    InternalTextOut(canvas, viewInfo, viewInfo->Text, 0, 0, viewInfo->MaxLineCount, viewInfo->SelTextColor,
                    viewInfo->SelBackgroundColor, viewInfo->SelLength, viewInfo->SelStart, viewInfo->DrawTextFlags,
                    viewInfo->TextRect);
}

namespace {

// The selection in bytes of the text, cut to it; none when it starts outside.
void StoreSelection(TcxCustomTextEditViewInfo::TextOutCache& cache, int selStart, int selLength)
{
    const int length = TextCharCount(cache.Text);
    if (selStart < 0 || selStart >= length || selLength <= 0) {
        cache.SelStart = cache.SelLength = 0;
        return;
    }
    // The length is cut before the end is computed, which keeps the end within the text. For
    // "né!x" with start 1 and length 9, the length becomes 3, and in bytes the selection starts at
    // 1 and is 4 long.
    selLength = std::min(selLength, length - selStart);
    cache.SelStart = static_cast<int>(TextByteOffset(cache.Text, selStart));
    cache.SelLength = static_cast<int>(TextByteOffset(cache.Text, selStart + selLength)) - cache.SelStart;
}

void LayOutText(TcxCanvas* canvas, TcxCustomTextEditViewInfo::TextOutCache& cache, int leftIndent, int rightIndent,
                int maxLineCount, unsigned flags, const RECT& rect)
{
    cache.Params = cxCalcTextParams(canvas->Canvas(), flags);
    cache.TextRect = cxPrepareRect(rect, cache.Params, leftIndent, rightIndent);
    // Without room for text there is nothing to lay out. InternalTextOut draws nothing while the
    // row count is 0.
    if (IsEmptyRect(cache.TextRect))
        return;
    bool fitted = cxMakeTextRows(canvas->Canvas(), cache.Text, cache.TextRect, cache.Params, cache.Rows,
                                 cache.RowCount, maxLineCount);
    if (cache.RowCount == 0)
        return;
    if (maxLineCount <= 0 || cache.RowCount < maxLineCount) {
        cache.ForceEndEllipsis = false;
    } else {
        cache.RowCount = maxLineCount;
        // The last permitted row needs a forced ellipsis only when text is left over. With a limit
        // of 3, a text of exactly three rows gets none, while a longer one does if the flags ask
        // for an end ellipsis on a wrapped edit-style text.
        cache.ForceEndEllipsis = !fitted && (flags & cxShowEndEllipsis) && (flags & cxEditControl) &&
                                 !(flags & cxSingleLine);
    }
    // Placing comes last because it depends on the final row count.
    cxPlaceTextRows(canvas->Handle(), cache.TextRect, cache.Params, cache.Rows, cache.RowCount);
}

} // namespace

void InternalTextOut(TcxCanvas* canvas, TcxCustomTextEditViewInfo* viewInfo, const std::string& text, int leftIndent,
                     int rightIndent, int maxLineCount, TColor selTextColor, TColor selBackgroundColor, int selLength,
                     int selStart, unsigned flags, const RECT& rect)
{
    auto& cache = viewInfo->TextOutData;
    // The text is the only thing compared. Rectangle, flags, indents, selection and colours are
    // read just when the cache is rebuilt, so whoever changes one of them must call
    // InvalidateTextOutCache first, as Calculate does.
    if (!cache.Initialized || cache.Text != text) {
        cache = TcxCustomTextEditViewInfo::TextOutCache{};
        cache.Initialized = true;
        // The rows are made from this copy and not from the caller's string, whose lifetime
        // therefore does not matter on later paints.
        cache.Text = text;
        if (!text.empty())
            LayOutText(canvas, cache, leftIndent, rightIndent, maxLineCount, flags, rect);
        StoreSelection(cache, selStart, selLength);
        cache.SelTextColor = selTextColor;
        cache.SelBackgroundColor = selBackgroundColor;
    }
    if (cache.RowCount == 0)
        return;
    cxTextRowsOutHighlight(canvas->Handle(), cache.TextRect, cache.Params, cache.Rows, cache.RowCount, cache.SelStart,
                           cache.SelLength, cache.SelBackgroundColor, cache.SelTextColor, cache.ForceEndEllipsis);
}

// ---- TcxCustomTextEditViewData -----------------------------------------------------

TClass TcxCustomTextEditViewData::StaticClass()
{
    return DefineClass<TcxCustomTextEditViewData, TcxCustomEditViewData>("TcxCustomTextEditViewData");
}

void TcxCustomTextEditViewData::InitCacheData()
{
    TcxCustomEditViewData::InitCacheData();
    // Asked once and kept for InternalEditValueToDisplayText. A change in the properties takes
    // effect only after the cached data is initialised again.
    isValueEditorWithValueFormatting_ = Properties()->IsValueEditorWithValueFormatting();
}

// System colours are resolved to real ones first, because flipping the bits of a symbolic colour
// would mean nothing. 0x0000FF turns into 0xFFFF00.
TColor TcxCustomTextEditViewData::InvertColor(TColor color) { return static_cast<TColor>(ColorToRGB(color) ^ 0xFFFFFF); }

unsigned TcxCustomTextEditViewData::GetDrawTextFlags()
{
    const unsigned horz[] = {taLeft, taRight, taCenterX}; // taLeftJustify, taRightJustify, taCenter
    const unsigned vert[] = {taTop, taBottom, taCenterY}; // taTopJustify, taBottomJustify, taVCenter
    // The alignments serve as indexes, so both tables must keep the order of their enums. The
    // vertical part sits four bits above the horizontal one and can be cleared with
    // cxTextAlignYMask. Text starts out as a single line; PrepareAutoHeightFlags may lift that
    // later.
    return horz[HorzAlignment] | (vert[VertAlignment] << 4) | cxPreventLeftExceed | cxPreventTopExceed | cxSingleLine;
}

RECT TcxCustomTextEditViewData::GetDrawTextOffset() { return GetTextEditDrawTextOffset(this); }

bool TcxCustomTextEditViewData::GetIsEditClass() { return Edit && Edit->IsEditClass(); }

RECT TcxCustomTextEditViewData::GetClientExtent(TcxCanvas* canvas, TcxCustomEditViewInfo* viewInfo)
{
    RECT extent = TcxCustomEditViewData::GetClientExtent(canvas, viewInfo);
    if (!IsInplace && IsComboBoxStyle() && AreVisualStylesMustBeUsed(NativeStyle, totComboBox))
        ++extent.right;
    return extent;
}

void TcxCustomTextEditViewData::Calculate(TcxCanvas* canvas, const RECT& bounds, const POINT& p,
                                          TcxMouseButton button, TShiftState shift, TcxCustomEditViewInfo* viewInfo,
                                          bool isMouseEvent)
{
    // The base calculation has to run first, as the text rectangle below is derived from
    // ClientRect. With offsets of 1, 1, 1, 3 a client area of 100 by 20 at the origin gives text
    // from 1, 1 to 99, 17.
    TcxCustomEditViewData::Calculate(canvas, bounds, p, button, shift, viewInfo, isMouseEvent);
    auto* info = static_cast<TcxCustomTextEditViewInfo*>(viewInfo);
    info->DrawSelectionBar = false;
    info->EditingStyle = GetProperties()->GetEditingStyle();
    info->IsEditClass = GetIsEditClass();
    info->HasPopupWindow = Edit && Edit->HasPopupWindow();
    const RECT offset = GetDrawTextOffset();
    info->TextRect = RECT{info->ClientRect.left + offset.left, info->ClientRect.top + offset.top,
                          info->ClientRect.right - offset.right, info->ClientRect.bottom - offset.bottom};
    info->MaxLineCount = MaxLineCount;
    // Rectangle, line limit or flags may have changed while the text stayed the same, and the
    // cache would not notice that by itself.
    info->InvalidateTextOutCache();
    PrepareDrawTextFlags(canvas, viewInfo);
}

void TcxCustomTextEditViewData::PrepareDrawTextFlags(TcxCanvas* canvas, TcxCustomEditViewInfo* viewInfo)
{
    auto* info = static_cast<TcxCustomTextEditViewInfo*>(viewInfo);
    TcxCustomTextEditProperties* properties = GetProperties();
    // Wrapping for automatic height needs three things: properties that are not multi-line
    // already, support for the operation, and the paint option being set. It measures the view
    // info's Text, which must therefore be filled in before Calculate runs.
    if (!properties->IsMultiLine() && properties->GetSupportedOperations().Contains(esoAutoHeight) &&
        PaintOptions.Contains(epoAutoHeight))
        PrepareAutoHeightFlags(canvas, info);
    else
        info->DrawTextFlags = GetDrawTextFlags();
    // Added after the branches above because both assign the flags anew and would wipe it out.
    if (info->PaintOptions.Contains(epoShowEndEllipsis))
        info->DrawTextFlags |= cxShowEndEllipsis;
    info->ComboBoxStyle = IsComboBoxStyle();
}

// Wraps a text that takes more than one row in the cell's width, and tops
// it when the rows do not fit the cell's height.
void TcxCustomTextEditViewData::PrepareAutoHeightFlags(TcxCanvas* canvas, TcxCustomTextEditViewInfo* viewInfo)
{
    TFont* font = Style()->GetVisibleFont();
    if (!font)
        return;
    canvas->SetFont(font);
    viewInfo->DrawTextFlags = GetDrawTextFlags();
    if (!viewInfo->PaintOptions.Contains(epoAutoHeight))
        return;
    const RECT offset = GetDrawTextOffset();
    // Sizes are asked with unbounded rectangles (up to INT_MAX wide): the
    // width is worked out wide and kept within what a rectangle can hold.
    long long width = static_cast<long long>(Bounds.right) - Bounds.left + offset.left + offset.right -
                      GetTextEditContentSizeCorrection(this).cx - ContentOffset.left - ContentOffset.right;
    if (Properties()->Alignment()->Horz() == taRightJustify)
        ++width;
    RECT measure{0, 0, static_cast<int>(std::clamp<long long>(width, INT_MIN / 2, INT_MAX / 2)), INT_MAX / 2};
    // Measured as if wrapping were already on, to learn how many rows the text would take. The
    // view info's own flags are changed only if there is more than one.
    const unsigned measuring = (viewInfo->DrawTextFlags & ~cxSingleLine) | cxWordBreak | cxEditControl | cxCalcRowCount;
    const int rows = cxTextOut(canvas->Canvas(), viewInfo->Text, measure, measuring);
    if (rows <= 1)
        return;
    viewInfo->DrawTextFlags = (viewInfo->DrawTextFlags & ~cxSingleLine) | cxWordBreak | cxEditControl;
    // Three rows of 13 need 39 pixels. In a cell 30 high the vertical alignment is dropped so that
    // the first row stays visible; in one 50 high it is kept.
    if (rows * canvas->TextHeight("Zg") > Bounds.bottom - Bounds.top)
        viewInfo->DrawTextFlags &= ~cxTextAlignYMask;
}

// ---- values ------------------------------------------------------------------------

std::string TcxCustomTextEditViewData::InternalEditValueToDisplayText(const Variant& editValue)
{
    std::string text;
    if (isValueEditorWithValueFormatting_) {
        text = VarToStr(editValue);
    } else {
        Variant displayValue;
        // Differs from the properties' GetDisplayText in passing the focus state, so a focused
        // numeric editor shows its edit format and an unfocused one its display format.
        GetProperties()->GetDefaultDisplayValue(editValue, InternalFocused(), displayValue);
        text = VarToStr(displayValue);
    }
    GetProperties()->DisplayValueToDisplayText(text);
    return text;
}

void TcxCustomTextEditViewData::EditValueToDrawValue(TcxCanvas*, const Variant& editValue,
                                                     TcxCustomEditViewInfo* viewInfo)
{
    auto* info = static_cast<TcxCustomTextEditViewInfo*>(viewInfo);
    EditValueToDisplayText(editValue, info->Text);
    PrepareSelection(viewInfo);
}

void TcxCustomTextEditViewData::DisplayValueToDrawValue(const Variant& displayValue, TcxCustomEditViewInfo* viewInfo)
{
    auto* info = static_cast<TcxCustomTextEditViewInfo*>(viewInfo);
    info->Text = VarToStr(displayValue);
    // The value has been formatted already, so only character case or password masking is applied.
    // The selection is left as it was.
    GetProperties()->DisplayValueToDisplayText(info->Text);
}

void TcxCustomTextEditViewData::PrepareSelection(TcxCustomEditViewInfo* viewInfo)
{
    auto* info = static_cast<TcxCustomTextEditViewInfo*>(viewInfo);
    info->SelStart = SelStart;
    info->SelLength = SelLength;
    // Without a selection the colours are left alone. Start and length count characters here and
    // are converted to bytes only in StoreSelection.
    if (SelLength == 0)
        return;
    // A single given colour is completed by its inverse, so a white selection background gets
    // black text. With neither given, the system highlight is used, except on an editor whose own
    // colour is clHighlight: there the selection would be invisible, so white on black is used
    // instead.
    if (SelBackgroundColor == clDefault && SelTextColor != clDefault) {
        info->SelTextColor = SelTextColor;
        info->SelBackgroundColor = InvertColor(SelTextColor);
    } else if (SelBackgroundColor == clDefault) {
        const bool highlightStyle = Style()->GetColor() == clHighlight;
        info->SelBackgroundColor = highlightStyle ? clBlack : clHighlight;
        info->SelTextColor = highlightStyle ? clWhite : clHighlightText;
    } else {
        info->SelBackgroundColor = SelBackgroundColor;
        info->SelTextColor = SelTextColor != clDefault ? SelTextColor : InvertColor(SelBackgroundColor);
    }
}

// ---- sizes -------------------------------------------------------------------------

SIZE TcxCustomTextEditViewData::InternalGetEditContentSize(TcxCanvas* canvas, const Variant& editValue,
                                                           const TcxEditSizeProperties& sizeProperties)
{
    const SIZE minimum = TcxCustomEditViewData::InternalGetEditContentSize(canvas, editValue, sizeProperties);
    std::string text;
    EditValueToDisplayText(editValue, text);
    SIZE size = GetTextEditContentSize(canvas, this, text, GetDrawTextFlags(), sizeProperties, true);
    CheckSize(size, minimum);
    return size;
}

namespace {

bool HasFixedListCorrection(TcxCustomEditViewData* viewData)
{
    auto* textData = As<TcxCustomTextEditViewData>(viewData);
    if (!textData || textData->IsInplace || !IsFixedListOrNoEdit(textData->GetProperties()->GetEditingStyle()))
        return false;
    // This pixel answers the extra left offset of the fixed list and no-edit styles in
    // GetTextEditDrawTextOffset. Combo boxes drawn with visual styles go without it.
    return !(textData->IsComboBoxStyle() && AreVisualStylesMustBeUsed(textData->NativeStyle, totComboBox));
}

// Rows of the text wrapped into a given width.
SIZE WrappedTextSize(TcxCanvas* canvas, TcxCustomEditViewData* viewData, const std::string& text, unsigned flags,
                     const TcxEditSizeProperties& sizeProperties, int width, int rowHeight)
{
    // Empty text still takes one row of height unless the option for zero height is set.
    const bool zeroHeight = viewData->PaintOptions.Contains(epoAllowZeroHeight) && text.empty();
    if (width <= 0)
        return SIZE{0, zeroHeight ? 0 : rowHeight};
    if (text.empty())
        return SIZE{sizeProperties.Width, zeroHeight ? 0 : rowHeight};
    flags |= cxCalcRowCount;
    // GetDrawTextFlags always asks for a single line, so that flag must give way to word wrapping
    // here, or the text could never need more than one row.
    if (flags & cxSingleLine)
        flags = (flags & ~cxSingleLine) | cxWordBreak | cxEditControl;
    flags &= ~cxTextAlignYMask;
    RECT r{0, 0, width, INT_MAX / 2};
    int rows = cxTextOut(canvas->Canvas(), text, r, flags, std::max(sizeProperties.MaxLineCount, 0));
    // The width returned is the one asked for, not the measured one; only the height follows the
    // text. Three rows of 13 give 39.
    return SIZE{sizeProperties.Width, rowHeight * rows};
}

SIZE UnconstrainedTextSize(TcxCanvas* canvas, const std::string& text, unsigned flags,
                           const TcxEditSizeProperties& sizeProperties, int rowHeight)
{
    if (flags & cxSingleLine)
        return SIZE{text.empty() ? 0 : canvas->TextWidth(text), rowHeight};
    const TcxTextParams params = cxCalcTextParams(canvas->Canvas(), flags | cxCalcRect);
    TcxTextRows rows;
    int rowCount = 0;
    cxMakeTextRows(canvas->Canvas(), text, RECT{0, 0, INT_MAX / 2, INT_MAX / 2}, params, rows, rowCount,
                   std::max(sizeProperties.MaxLineCount, 0));
    return SIZE{cxGetLongestTextRowWidth(rows, rowCount), rowHeight};
}

} // namespace

SIZE GetTextEditContentSize(TcxCanvas* canvas, TcxCustomEditViewData* viewData, const std::string& text,
                            unsigned flags, const TcxEditSizeProperties& sizeProperties, bool addCorrection)
{
    const bool fixedList = HasFixedListCorrection(viewData);
    canvas->SetFont(viewData->Style()->GetVisibleFont());
    const SIZE correction = GetTextEditContentSizeCorrection(viewData);
    // A capital and a letter with a descender together span the full height of a row, whatever the
    // text itself contains.
    const int rowHeight = canvas->TextHeight("Zg");
    SIZE size{};
    // A width of 0 or more is a given width to wrap into; a negative one lets the text take the
    // width it needs.
    if (sizeProperties.Width >= 0) {
        // A requested width of 100 leaves 98 for the text in place and 99 in a standalone fixed
        // list. The two deductions never meet, since HasFixedListCorrection is false in place.
        const int width = sizeProperties.Width - (viewData->IsInplace ? 2 : 0) - (fixedList ? 1 : 0);
        size = WrappedTextSize(canvas, viewData, text, flags, sizeProperties, width, rowHeight);
    } else {
        size = UnconstrainedTextSize(canvas, text, flags, sizeProperties, rowHeight);
        size.cx += (fixedList ? 1 : 0) + (addCorrection ? correction.cx : 0);
    }
    // A height of 0 was allowed on purpose by the paint option and must stay 0, so the vertical
    // correction is added only to a real height.
    if (size.cy > 0)
        size.cy += correction.cy;
    return size;
}
