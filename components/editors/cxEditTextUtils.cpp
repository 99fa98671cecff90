/*
 * Lays out text in a rectangle with GDI and draws it, or measures it without drawing. The format
 * bits and the DC's current font become a parameter record, the text is cut into rows, the rows
 * are given origins, and then they are drawn with selection and "..." where needed. cxTextOut runs
 * these steps in that order; callers of the single steps must keep it, because placing needs the
 * row extents and drawing needs the origins. Rows point into the caller's text instead of copying
 * it, so the text must outlive them. Offsets and lengths count bytes, while cuts inside a row fall
 * between UTF-8 characters.
 */
#include "components/editors/cxEditTextUtils.h"

#include <algorithm>
#include <array>
#include <optional>

#include "platform/system/scope_guard.h"

namespace {

bool IsJustified(const TcxTextParams& p) { return p.TextAlignX == taJustifyX || p.TextAlignX == taDistributeX; }

// A tab ends a word whatever break character the font reports.
bool IsBreak(const TcxTextParams& p, char c) { return static_cast<unsigned char>(c) == p.BreakChar || c == '\t'; }

// Bytes of the UTF-8 character at text[i] (1 for a stray byte).
int CharLength(std::string_view text, size_t i)
{
    auto c = static_cast<unsigned char>(text[i]);
    // The high bits of the lead byte give the length: 0xC3 >> 5 is 6, so 2 bytes; 0xE2 >> 4 is 14,
    // so 3 bytes. A continuation byte met on its own matches no pattern and counts as 1.
    int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // A sequence cut off by the end of the text counts as one byte, so callers that step by the
    // result cannot pass the end.
    if (i + static_cast<size_t>(n) > text.size())
        return 1;
    for (int k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(text[i + static_cast<size_t>(k)]) & 0xC0) != 0x80)
            return 1;
    return n;
}

// Restores the DC's clip region when it goes.
class ClipSaver {
public:
    // GetClipRgn copies into an existing region, hence the empty one made here.
    explicit ClipSaver(HDC dc) : dc_(dc), saved_(CreateRectRgn(0, 0, 0, 0))
    {
        // A result of 1 means that the DC has a clip region; 0 means none, which the destructor
        // restores by selecting null.
        hadClip_ = GetClipRgn(dc, saved_) == 1;
    }
    ~ClipSaver()
    {
        // SelectClipRgn works on a copy, so the saved region can be deleted right after.
        SelectClipRgn(dc_, hadClip_ ? saved_ : nullptr);
        DeleteObject(saved_);
    }
    // A copy would delete the same region a second time.
    ClipSaver(const ClipSaver&) = delete;
    ClipSaver& operator=(const ClipSaver&) = delete;

private:
    HDC dc_;
    HRGN saved_;
    bool hadClip_ = false;
};

// Makes one row at a time from a position in the text.
class RowMaker {
public:
    RowMaker(HDC dc, std::string_view text, const TcxTextParams& params, int width)
        : dc_(dc), text_(text), p_(params), width_(width)
    {
        // -1 marks a width not measured yet; MeasurePlainCharacters uses -2 for one that is
        // queued.
        widths_.fill(-1);
    }

    bool AtEnd() const { return pos_ >= text_.size(); }
    size_t Position() const { return pos_; }
    TcxTextRow Make(bool last);

private:
    int CharWidth(size_t i, int n);
    void MeasurePlainCharacters();
    size_t Scan(bool ellipsisRow, bool& lineEnd);
    void SkipSeparators();

    HDC dc_;
    std::string_view text_;
    const TcxTextParams& p_;
    int width_;
    size_t pos_ = 0;
    std::array<int, 128> widths_{};
    bool plainMeasured_ = false;
};

// One measuring call for the text's printable ASCII characters instead of
// one per character: their single widths add up, so the running extents
// give each one's. Blanks and the break character are left to CharWidth,
// as justification widens them.
void RowMaker::MeasurePlainCharacters()
{
    plainMeasured_ = true;
    std::array<char, 128> chars{};
    int count = 0;
    for (char ch : text_) {
        auto c = static_cast<unsigned char>(ch);
        // Characters above 0x7F are left out too: they may be part of a multibyte sequence and
        // have no slot in the table.
        if (c <= 0x20 || c >= 0x7F || c == p_.BreakChar || widths_[c] != -1)
            continue;
        // The mark keeps repeated characters out of the batch, so chars holds each one once and
        // cannot overflow.
        widths_[c] = -2;
        chars[static_cast<size_t>(count++)] = ch;
    }
    if (count == 0)
        return;
    std::array<int, 128> extents{};
    SIZE size{};
    // With a null fit pointer the maximum extent of 0 is ignored and the running extents are
    // filled for the whole batch.
    const bool measured = GetTextExtentExPointA(dc_, chars.data(), count, 0, nullptr, extents.data(), &size);
    for (int k = 0; k < count; ++k) {
        auto c = static_cast<unsigned char>(chars[static_cast<size_t>(k)]);
        // Running extents of 7, 12 and 20 give widths of 7, 5 and 8. After a failed call the entry
        // goes back to -1, and CharWidth measures the character when it is needed.
        widths_[c] = measured ? extents[static_cast<size_t>(k)] - (k > 0 ? extents[static_cast<size_t>(k - 1)] : 0) : -1;
    }
}

int RowMaker::CharWidth(size_t i, int n)
{
    auto c = static_cast<unsigned char>(text_[i]);
    // Single ASCII bytes are cached; a multibyte character is measured at each call.
    if (n == 1 && c < 128 && widths_[c] >= 0)
        return widths_[c];
    SIZE size{};
    GetTextExtentPoint32A(dc_, text_.data() + i, n, &size);
    if (n == 1 && c < 128)
        widths_[c] = size.cx;
    return size.cx;
}

// Finds where the row starting at pos_ ends (exclusive).
size_t RowMaker::Scan(bool ellipsisRow, bool& lineEnd)
{
    // Justified text wraps even without WordBreak, as stretching needs rows of limited width.
    // SingleLine overrides both.
    bool wrap = !p_.SingleLine && (p_.WordBreak || IsJustified(p_));
    bool charBreak = wrap && p_.CharBreak;
    // Without wrapping, a row ends at a line break or the end of the text, so its width matters
    // just for an ellipsis row or single-line text.
    bool measure = wrap || ellipsisRow || p_.SingleLine;
    size_t start = pos_, i = pos_;
    long long width = 0;
    size_t lastBreak = std::string_view::npos;
    // With expanded tabs a character's width depends on its position, so the table of single
    // widths is no help.
    if (measure && !p_.ExpandTabs && !plainMeasured_)
        MeasurePlainCharacters();
    while (i < text_.size()) {
        char c = text_[i];
        // For an ellipsis row or single-line text, line breaks do not end the row but stay in it
        // as ordinary characters.
        if ((c == '\r' || c == '\n') && !ellipsisRow && !p_.SingleLine) {
            lineEnd = true;
            return i;
        }
        int n = CharLength(text_, i);
        // Noted before the width test, so a blank that itself crosses the edge still ends the row.
        // With a width of 50, "hello" at 48 and a blank of 5, the total is 53 and the row ends
        // after that blank, not before "hello".
        if (IsBreak(p_, c))
            lastBreak = i;
        if (measure) {
            // Tab stops count from the row's start, so the whole stretch from there is measured
            // again for each character. The low word of the result is the width.
            if (p_.ExpandTabs)
                width = LOWORD(GetTabbedTextExtentA(dc_, text_.data() + start, static_cast<int>(i - start) + n, 0,
                                                    nullptr));
            else
                width += CharWidth(i, n);
            if (width > width_) {
                // The character that crosses the edge stays in the row. Its extent then exceeds
                // the rectangle's width, which is how cxTextRowsOutHighlight sees that an ellipsis
                // is due.
                if (ellipsisRow || p_.SingleLine)
                    return i + static_cast<size_t>(n);
                if (lastBreak != std::string_view::npos)
                    return lastBreak + 1;
                // Takes at least one character even when it is wider than the row; otherwise the
                // row would be empty and the position would not advance. Without CharBreak, a word
                // that is too long runs on to the next break.
                if (charBreak)
                    return i > start ? i : i + static_cast<size_t>(n);
            }
        }
        i += static_cast<size_t>(n);
    }
    return i;
}

// Past the blanks after a row, then one tab, one carriage return, one line feed.
void RowMaker::SkipSeparators()
{
    while (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) == p_.BreakChar)
        ++pos_;
    // Taking one of each keeps empty lines: "a\r\n\r\nb" gives the rows "a", "" and "b". A line
    // break at the very end adds no empty row, because the text is then used up.
    for (char c : {'\t', '\r', '\n'})
        if (pos_ < text_.size() && text_[pos_] == c)
            ++pos_;
}

TcxTextRow RowMaker::Make(bool last)
{
    // Such a row runs on past word and line breaks until it crosses the edge, so the text before
    // the "..." fills the width. Edit controls wrap their last row normally and get the dots
    // through forceEndEllipsis.
    bool ellipsisRow = last && p_.EndEllipsis && !p_.EditControl && !p_.NoClip && !IsJustified(p_);
    bool lineEnd = false;
    size_t start = pos_, end = Scan(ellipsisRow, lineEnd);
    // Trailing blanks would take a share of the stretching and leave the last word short of the
    // right edge.
    if (IsJustified(p_))
        while (end > start && IsBreak(p_, text_[end - 1]))
            --end;
    TcxTextRow row;
    row.Text = text_.data() + start;
    row.TextLength = static_cast<int>(end - start);
    row.StartOffset = static_cast<int>(start);
    // DrawRow spreads the spare width over this many breaks and leaves a row with a count of 0
    // unstretched.
    for (size_t k = start; k < end; ++k)
        row.BreakCount += IsBreak(p_, text_[k]) ? 1 : 0;
    cxCalcTextRowExtents(dc_, row, p_);
    pos_ = std::max(end, pos_);
    SkipSeparators();
    // The last row of a paragraph is not stretched (distributed text is).
    if (p_.TextAlignX == taJustifyX && (lineEnd || AtEnd()))
        row.BreakCount = 0;
    return row;
}

// Tells whether the row about to be made is the last. Both made and summedPitch already include
// that row.
bool IsLastRow(const TcxTextParams& p, int made, int summedPitch, int height, int maxLineCount)
{
    if (p.SingleLine)
        return true;
    if (maxLineCount > 0 && made >= maxLineCount)
        return true;
    // Centred, bottom-aligned or distributed text needs its full row count for placement, and
    // measuring needs it for the height, so the rectangle's height sets no limit here.
    if (p.TextAlignY != taTop || p.CalcRect)
        return false;
    // The row that crosses the bottom edge is still made and shows in part. With a pitch of 16 and
    // a height of 40 the sums are 16, 32 and 48, so the third row is the last.
    if (!p.EditControl || p.NoClip)
        return summedPitch > height;
    // An edit control stops when another row would not fit whole: in the same rectangle the second
    // row is the last, as 32 + 16 exceeds 40. The first row is made in any case.
    return summedPitch + p.RowPitch > height;
}

void DrawRowText(HDC dc, const TcxTextParams& p, const TcxTextRow& row, const RECT& band)
{
    // TabbedTextOut takes no clip rectangle and relies on the DC's clip region, which DrawRow sets
    // for a cut row. Its tab origin is the row's origin, so the stops agree with the measured
    // extents.
    if (p.ExpandTabs)
        TabbedTextOutA(dc, row.TextOriginX, row.TextOriginY, row.Text, row.TextLength, 0, nullptr, row.TextOriginX);
    else
        ExtTextOutA(dc, row.TextOriginX, row.TextOriginY, ETO_CLIPPED, &band, row.Text,
                    static_cast<UINT>(row.TextLength), nullptr);
}

// Measures from the row's start with the DC's current justification, so the result matches where
// the drawn text lies on a stretched row as well.
int PrefixWidth(HDC dc, const TcxTextParams& p, const TcxTextRow& row, int length)
{
    SIZE size{};
    cxCalcTextExtents(dc, row.Text, length, size, p.ExpandTabs);
    return size.cx;
}

// The selected part of the row, drawn again over the selection brush.
void DrawRowSelection(HDC dc, const TcxTextParams& p, const TcxTextRow& row, const RECT& band, int selStart,
                      int selLength, HBRUSH brush, hostlib::TColor selTextColor)
{
    // Intersects the selection with the row in offsets of the whole text. For a row at 10 with
    // length 5 and a selection at 12 with length 10, a is 12 and b is 15, the row's characters 2
    // to 4.
    int a = std::max(selStart, row.StartOffset), b = std::min(selStart + selLength, row.StartOffset + row.TextLength);
    // This must come before FillRect, since the brush is null when nothing is selected.
    if (selLength <= 0 || a >= b)
        return;
    RECT sel{row.TextOriginX + PrefixWidth(dc, p, row, a - row.StartOffset), band.top,
             row.TextOriginX + PrefixWidth(dc, p, row, b - row.StartOffset), band.bottom};
    FillRect(dc, &sel, brush);
    ClipSaver clip(dc);
    // The whole row is drawn again under this clip, so the selected characters keep their exact
    // positions.
    IntersectClipRect(dc, sel.left, sel.top, sel.right, sel.bottom);
    COLORREF old = SetTextColor(dc, hostlib::ColorToRGB(selTextColor));
    DrawRowText(dc, p, row, band);
    SetTextColor(dc, old);
}

// Cuts an ellipsis row to what fits beside the "...", at least one character.
TcxTextRow CutForEllipsis(HDC dc, const TcxTextParams& p, TcxTextRow row, int width)
{
    int room = width - p.EllipsisWidth, fit = 0;
    std::string_view text(row.Text, static_cast<size_t>(row.TextLength));
    for (size_t i = 0; i < text.size();) {
        int n = CharLength(text, i);
        // The test starts after the first character, which therefore stays even if room is
        // negative. With a width of 100 and dots of 12, room is 88: a prefix of exactly 88 stays,
        // one of 95 does not.
        if (fit > 0 && PrefixWidth(dc, p, row, static_cast<int>(i) + n) > room)
            break;
        i += static_cast<size_t>(n);
        fit = static_cast<int>(i);
    }
    row.TextLength = fit;
    // DrawRow puts the dots at the origin plus this extent, so it must be that of the shortened
    // text.
    cxCalcTextRowExtents(dc, row, p);
    return row;
}

void DrawEllipsis(HDC dc, int x, int y, const RECT& rect, const TcxTextParams& p)
{
    RECT box{x, y, x + p.EllipsisWidth, y + p.RowPitch};
    // Dots that cross the right edge are clipped there: at x 95 with a width of 12 and an edge at
    // 100, the first 5 pixels show.
    UINT options = x + p.EllipsisWidth > rect.right ? ETO_CLIPPED : 0;
    if (options)
        box.right = rect.right;
    ExtTextOutA(dc, x, y, options, &box, "...", 3, nullptr);
}

// The selection as offset and length in the whole text. cxTextRowsOutHighlight owns the brush,
// which is null without a selection.
struct Selection {
    int start = 0, length = 0;
    HBRUSH brush = nullptr;
    hostlib::TColor textColor = hostlib::clNone;
};

void DrawRow(HDC dc, const RECT& rect, const TcxTextParams& p, TcxTextRow row, bool ellipsis, const Selection& sel)
{
    int width = rect.right - rect.left;
    RECT band{rect.left, row.TextOriginY, rect.right, row.TextOriginY + p.RowPitch};
    // Justification stays set in the DC and affects measuring too, so it is cleared on leaving,
    // before another row is handled.
    quelvo::sys::ScopeGuard unjustify([dc] { SetTextJustification(dc, 0, 0); });
    // A rectangle of 200 and a row of 170 with 3 breaks leave 30 to spread, 10 for each break.
    if (IsJustified(p) && !ellipsis && width - row.TextExtents.cx > 0 && row.BreakCount > 0)
        SetTextJustification(dc, width - row.TextExtents.cx, row.BreakCount);
    // Most rows fit: only a cut row changes (and so saves) the clip.
    std::optional<ClipSaver> clip;
    if (!p.NoClip && (row.TextExtents.cx > width || band.top < rect.top || band.bottom > rect.bottom)) {
        // The narrowed band also limits the selection fill, which takes its top and bottom from
        // it.
        band.top = std::max(band.top, rect.top);
        band.bottom = std::min(band.bottom, rect.bottom);
        clip.emplace(dc);
        IntersectClipRect(dc, band.left, band.top, band.right, band.bottom);
    }
    // The cut comes after the clip test, which needs the row's full extent, and before drawing, so
    // the selection ends with the shortened text too.
    if (ellipsis)
        row = CutForEllipsis(dc, p, row, width);
    DrawRowText(dc, p, row, band);
    DrawRowSelection(dc, p, row, band, sel.start, sel.length, sel.brush, sel.textColor);
    if (ellipsis)
        DrawEllipsis(dc, row.TextOriginX + row.TextExtents.cx, row.TextOriginY, rect, p);
}

} // namespace

// The horizontal alignment takes the low four bits and the vertical one the bits above;
// cxCalcTextParams shifts it back by 4.
unsigned cxMakeFormat(TcxTextAlignX x, TcxTextAlignY y) { return static_cast<unsigned>(x) + static_cast<unsigned>(y) * 16; }

// The font must already be selected into the DC: the metrics and the ellipsis width come from it,
// and the result holds for that font alone.
TcxTextParams cxCalcTextParams(HDC dc, unsigned format)
{
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    TcxTextParams p;
    // A horizontal value beyond the last alignment counts as taDistributeX.
    p.TextAlignX = static_cast<TcxTextAlignX>(std::min(format & cxTextAlignXMask, unsigned{taDistributeX}));
    p.TextAlignY = static_cast<TcxTextAlignY>((format & cxTextAlignYMask) >> 4);
    auto has = [format](unsigned bit) { return (format & bit) != 0; };
    p.PreventLeftExceed = has(cxPreventLeftExceed);
    p.PreventTopExceed = has(cxPreventTopExceed);
    p.WordBreak = has(cxWordBreak);
    p.SingleLine = has(cxSingleLine);
    p.ExpandTabs = has(cxExpandTabs);
    p.EndEllipsis = has(cxShowEndEllipsis);
    p.IncludeExternalLeading = has(cxExternalLeading);
    p.EditControl = has(cxEditControl);
    p.NoClip = has(cxDontClip);
    p.AutoIndents = has(cxAutoIndents);
    p.CharBreak = has(cxCharBreak);
    p.CalcRect = has(cxCalcRect);
    p.CalcRowCount = has(cxCalcRowCount);
    p.RowHeight = tm.tmHeight;
    p.ExternalLeading = p.IncludeExternalLeading ? tm.tmExternalLeading : 0;
    // The distance from one row's top to the next: a height of 16 with a leading of 3 gives 19, or
    // 16 when the leading is not asked for.
    p.RowPitch = p.RowHeight + p.ExternalLeading;
    p.BreakChar = static_cast<unsigned char>(tm.tmBreakChar);
    p.MaxCharWidth = tm.tmMaxCharWidth;
    if (p.EndEllipsis) {
        SIZE size{};
        GetTextExtentPoint32A(dc, "...", 3, &size);
        p.EllipsisWidth = size.cx;
    }
    return p;
}

TcxTextParams cxCalcTextParams(hostlib::TCanvas* canvas, unsigned format)
{
    canvas->RequiredState(true, false, false);
    return cxCalcTextParams(canvas->Handle(), format);
}

void cxCalcTextExtents(HDC dc, const char* text, int length, SIZE& size, bool expandTabs)
{
    if (expandTabs) {
        DWORD extent = GetTabbedTextExtentA(dc, text, length, 0, nullptr);
        size = SIZE{LOWORD(extent), HIWORD(extent)};
    } else {
        GetTextExtentPoint32A(dc, text, length, &size);
    }
}

void cxCalcTextRowExtents(HDC dc, TcxTextRow& row, const TcxTextParams& params)
{
    cxCalcTextExtents(dc, row.Text, row.TextLength, row.TextExtents, params.ExpandTabs);
}

// Returns false when maxLineCount stopped the rows with text left over, in multi-line drawing.
// Stopping at the rectangle's bottom still gives true. Empty text gives no rows and true.
bool cxMakeTextRows(HDC dc, std::string_view text, const RECT& rect, const TcxTextParams& params, TcxTextRows& rows,
                    int& rowCount, int maxLineCount)
{
    rows.clear();
    rowCount = 0;
    if (text.empty())
        return true;
    // Measuring a single line takes the text whole; RowMaker would stop it at the rectangle's
    // width.
    if (params.CalcRect && params.SingleLine) {
        TcxTextRow row;
        row.Text = text.data();
        row.TextLength = static_cast<int>(text.size());
        cxCalcTextRowExtents(dc, row, params);
        rows.push_back(row);
        rowCount = 1;
        return true;
    }
    RowMaker maker(dc, text, params, rect.right - rect.left);
    int summed = 0;
    bool last = false;
    while (!maker.AtEnd() && !last) {
        summed += params.RowPitch;
        // Decided before the row is made, since Make ends an ellipsis row differently.
        last = IsLastRow(params, static_cast<int>(rows.size()) + 1, summed, rect.bottom - rect.top, maxLineCount);
        if (rows.size() == rows.capacity())
            rows.reserve(rows.size() + 4);
        rows.push_back(maker.Make(last));
    }
    rowCount = static_cast<int>(rows.size());
    bool stoppedByCount = maxLineCount > 0 && rowCount >= maxLineCount;
    return !(stoppedByCount && !maker.AtEnd() && !params.SingleLine && !params.CalcRect);
}

bool cxMakeTextRows(hostlib::TCanvas* canvas, std::string_view text, const RECT& rect, const TcxTextParams& params,
                    TcxTextRows& rows, int& rowCount, int maxLineCount)
{
    canvas->RequiredState(true, false, false);
    return cxMakeTextRows(canvas->Handle(), text, rect, params, rows, rowCount, maxLineCount);
}

// Sets the origin of each row from the alignment and the extents found by cxMakeTextRows.
void cxPlaceTextRows(HDC, const RECT& rect, const TcxTextParams& params, TcxTextRows& rows, int rowCount)
{
    rowCount = std::min(rowCount, static_cast<int>(rows.size()));
    int height = rect.bottom - rect.top, width = rect.right - rect.left;
    int pitch = params.RowPitch, remainder = 0;
    if (params.TextAlignY == taDistributeY && rowCount > 1) {
        // The last row needs just its own height, so the rest is shared among the gaps. A height
        // of 101 and three rows of 16 leave 85: a pitch of 42 and a remainder of 1, with tops at
        // 0, 43 and 85, and the last row ends at 101.
        int free = height - params.RowHeight;
        if (free / (rowCount - 1) > params.RowHeight) {
            pitch = free / (rowCount - 1);
            remainder = free % (rowCount - 1);
        }
    }
    int top = rect.top;
    if (params.TextAlignY == taCenterY)
        top = rect.top + (height - rowCount * pitch) / 2;
    else if (params.TextAlignY == taBottom)
        top = rect.bottom - rowCount * pitch + params.ExternalLeading;
    // Centred or bottom-aligned text taller than the rectangle would start above it; this keeps
    // the first rows in view and lets the end overflow.
    if (params.PreventTopExceed)
        top = std::max(top, static_cast<int>(rect.top));
    for (int i = 0; i < rowCount; ++i) {
        TcxTextRow& row = rows[static_cast<size_t>(i)];
        int x = rect.left;
        if (params.TextAlignX == taCenterX)
            x = rect.left + (width - row.TextExtents.cx) / 2;
        else if (params.TextAlignX == taRight)
            x = rect.right - row.TextExtents.cx;
        if (params.PreventLeftExceed)
            x = std::max(x, static_cast<int>(rect.left));
        row.TextOriginX = x;
        row.TextOriginY = top;
        top += pitch + (i < remainder ? 1 : 0);
    }
}

RECT cxPrepareRect(const RECT& rect, const TcxTextParams&, int leftIndent, int rightIndent)
{
    return RECT{rect.left + leftIndent, rect.top, rect.right - rightIndent, rect.bottom};
}

void cxTextRowsOutHighlight(HDC dc, const RECT& rect, const TcxTextParams& params, const TcxTextRows& rows,
                            int rowCount, int selStart, int selLength, hostlib::TColor selBkColor,
                            hostlib::TColor selTextColor, bool forceEndEllipsis)
{
    rowCount = std::min(rowCount, static_cast<int>(rows.size()));
    // An opaque background would paint over what lies behind the text, including the selection
    // fill.
    int oldMode = SetBkMode(dc, TRANSPARENT);
    Selection sel{selStart, selLength, nullptr, selTextColor};
    if (selLength > 0)
        sel.brush = CreateSolidBrush(hostlib::ColorToRGB(selBkColor));
    quelvo::sys::ScopeGuard restore([&] {
        SetBkMode(dc, oldMode);
        if (sel.brush)
            DeleteObject(sel.brush);
    });
    for (int i = 0; i < rowCount; ++i) {
        const TcxTextRow& row = rows[static_cast<size_t>(i)];
        bool lastRow = i == rowCount - 1;
        // An empty row has nothing to draw or select, but as the last one it can still carry
        // forced dots.
        if (row.TextLength == 0) {
            if (forceEndEllipsis && params.EndEllipsis && lastRow)
                DrawEllipsis(dc, row.TextOriginX, row.TextOriginY, rect, params);
            continue;
        }
        // Dots go on the last row when text was left over or the row is too wide.
        bool ellipsis = params.EndEllipsis && lastRow &&
                        (forceEndEllipsis || row.TextExtents.cx > rect.right - rect.left);
        DrawRow(dc, rect, params, row, ellipsis, sel);
    }
}

int cxGetLongestTextRowWidth(const TcxTextRows& rows, int rowCount)
{
    int widest = 0;
    for (int i = 0; i < std::min(rowCount, static_cast<int>(rows.size())); ++i)
        widest = std::max(widest, static_cast<int>(rows[static_cast<size_t>(i)].TextExtents.cx));
    return widest;
}

namespace {

// Needs placed rows. The height runs from the rectangle's top, so it includes space above centred
// or bottom-aligned text but no leading below the last row: two rows of height 16 and pitch 19
// give 35.
int BlockHeight(const TcxTextParams& p, const TcxTextRows& rows, int rowCount, const RECT& textRect)
{
    if (p.CalcRowCount)
        return rowCount;
    if (rowCount == 0)
        return 0;
    int height = rows[static_cast<size_t>(rowCount - 1)].TextOriginY + p.RowHeight - textRect.top;
    // Callers get 0 when there is no text, so a computed height of 0 is replaced by the row count.
    return height != 0 ? height : rowCount;
}

int CalcTextRect(HDC dc, const std::string& text, RECT& rect, const TcxTextParams& p, RECT t, int maxLineCount,
                 int leftIndent, int rightIndent)
{
    TcxTextRows rows;
    int count = 0;
    cxMakeTextRows(dc, text, t, p, rows, count, maxLineCount);
    if (maxLineCount > 0)
        count = std::min(count, maxLineCount);
    // The rectangle takes the width of the widest row, and multi-line text is then broken again
    // for that width, so that rows, alignment and returned rectangle agree.
    t.right = t.left + cxGetLongestTextRowWidth(rows, count);
    if (!p.SingleLine) {
        cxMakeTextRows(dc, text, t, p, rows, count, maxLineCount);
        if (maxLineCount > 0)
            count = std::min(count, maxLineCount);
    }
    cxPlaceTextRows(dc, t, p, rows, count);
    if (count > 0)
        t.bottom = rows[static_cast<size_t>(count - 1)].TextOriginY + p.RowHeight;
    // The indents taken off by cxPrepareRect are added back, so the caller gets the outer
    // rectangle.
    rect = RECT{t.left - leftIndent, t.top, t.right + rightIndent, t.bottom};
    return BlockHeight(p, rows, count, t);
}

} // namespace

// Returns the text's height, or the row count with CalcRowCount, and 0 for empty text or no room.
// The caller's rectangle changes just when measuring.
int cxTextOut(HDC dc, const std::string& text, RECT& rect, unsigned format, int selStart, int selLength,
              hostlib::TColor selBkColor, hostlib::TColor selTextColor, int maxLineCount, int leftIndent,
              int rightIndent)
{
    if (text.empty())
        return 0;
    TcxTextParams p = cxCalcTextParams(dc, format);
    RECT t = cxPrepareRect(rect, p, leftIndent, rightIndent);
    // Measuring needs a positive width to break rows against, but the height may be empty, as it
    // is what gets computed.
    if (p.CalcRect ? t.right <= t.left : IsRectEmpty(&t))
        return 0;
    if (p.CalcRect)
        return CalcTextRect(dc, text, rect, p, t, maxLineCount, leftIndent, rightIndent);
    TcxTextRows rows;
    int count = 0;
    bool allFitted = cxMakeTextRows(dc, text, t, p, rows, count, maxLineCount);
    // Covers edit controls whose last row fits the width although more text follows; the width
    // test alone would give them no dots.
    bool forceEllipsis = !allFitted && p.EndEllipsis && p.EditControl && !p.SingleLine;
    cxPlaceTextRows(dc, t, p, rows, count);
    int length = static_cast<int>(text.size());
    if (selStart < 0 || selStart > length)
        selLength = 0;
    else
        selLength = std::clamp(selLength, 0, length - selStart);
    cxTextRowsOutHighlight(dc, t, p, rows, count, selStart, selLength, selBkColor, selTextColor, forceEllipsis);
    return BlockHeight(p, rows, count, t);
}

int cxTextOut(hostlib::TCanvas* canvas, const std::string& text, RECT& rect, unsigned format, int selStart,
              int selLength, hostlib::TColor selBkColor, hostlib::TColor selTextColor, int maxLineCount,
              int leftIndent, int rightIndent)
{
    canvas->RequiredState(true, false, false);
    return cxTextOut(canvas->Handle(), text, rect, format, selStart, selLength, selBkColor, selTextColor,
                     maxLineCount, leftIndent, rightIndent);
}

int cxTextOut(hostlib::TCanvas* canvas, const std::string& text, RECT& rect, unsigned format, int maxLineCount,
              int leftIndent, int rightIndent)
{
    canvas->RequiredState(true, false, false);
    HDC dc = canvas->Handle();
    // Unselected text is drawn in the DC's current text colour, so the font's colour is set first.
    SetTextColor(dc, hostlib::ColorToRGB(canvas->Font()->Color()));
    return cxTextOut(dc, text, rect, format, 0, 0, hostlib::clNone, hostlib::clNone, maxLineCount, leftIndent,
                     rightIndent);
}

int cxTextOut(HDC dc, const std::string& text, RECT& rect, unsigned format, int maxLineCount, int leftIndent,
              int rightIndent)
{
    // With a selection length of 0 no brush is made, and the two clNone colours are not used.
    return cxTextOut(dc, text, rect, format, 0, 0, hostlib::clNone, hostlib::clNone, maxLineCount, leftIndent,
                     rightIndent);
}
