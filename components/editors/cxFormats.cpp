/*
 * Turns the regional settings into the formats, edit masks and first weekday that editors use, and
 * keeps them current. A format text is parsed into a list of items; from that list come a standard
 * mask, a regular-expression mask and a matching format text, and positions in the standard mask
 * are mapped back to items. A controller holds the results with a flag beside each value a caller
 * may set, and a flagged value survives recalculation. Setting and time changes reach controllers
 * through a process-wide receiver list, which a controller joins with its first listener and
 * leaves with its last.
 */
#include "components/editors/cxFormats.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

#include "components/editors/cxDateUtils.h"
#include "components/editors/cxRegExpr.h"
#include "platform/hostlib/core/exceptions.h"
#include "platform/hostlib/core/format.h"
#include "platform/hostlib/core/format_settings.h"

namespace {

using Kind = TcxDateTimeFormatItemKind;

std::size_t Index(Kind kind) { return static_cast<std::size_t>(kind); }

// The cast to unsigned char is required: toupper is undefined for a negative char other than EOF.
char Upper(char ch) { return static_cast<char>(std::toupper(static_cast<unsigned char>(ch))); }

std::string UpperAscii(const std::string& text) { return hostlib::UpperCase(text); }

// Compares without regard to case. Whatever is neither "A/P" nor "AM/PM", such as the "AMPM" item,
// stands for the locale's own AM and PM texts.
TcxTimeSuffixKind SuffixKind(const std::string& data)
{
    const std::string upper = UpperAscii(data);
    if (upper == "A/P") return TcxTimeSuffixKind::tskAP;
    if (upper == "AM/PM") return TcxTimeSuffixKind::tskAMPM;
    return TcxTimeSuffixKind::tskAMPMString;
}

// A mask zone has to hold either text, so the longer one sets its width. The length is in bytes.
int LongerAmPmLength()
{
    const auto& fs = hostlib::FormatSettings();
    return static_cast<int>(std::max(fs.TimeAMString.size(), fs.TimePMString.size()));
}

// Reads a date-time format text into items. Nested format texts ("c",
// "ddddd", "t", ...) are followed two levels deep.
class FormatParser {
public:
    explicit FormatParser(TcxDateTimeFormatInfo& info) : FInfo(info) {}

    // Appends to the items already in FInfo, so a nested text lands in place within the outer one.
    // False means the format can't be expressed as items; what was added by then stays, and the
    // caller has to clear it.
    bool Parse(const std::string& format, int level);
    bool TwelveHour() const { return FTwelveHour; }

private:
    void AddItem(Kind kind, std::string data);
    void AddString(const std::string& text);
    // At level 2 a nested text is skipped but still counts as success. This ends the recursion
    // even when a locale format refers to itself, as a ShortDateFormat of "ddddd" would.
    bool Nested(const std::string& format, int level) { return level >= 2 || Parse(format, level + 1); }

    TcxDateTimeFormatInfo& FInfo;
    bool FTwelveHour = false;
};

// Each kind but text and separators is kept once, and the first one wins: in "dd/mm/yyyy dd" the
// second "dd" adds nothing. DefinedItems therefore tells whether a kind occurs, not how often.
void FormatParser::AddItem(Kind kind, std::string data)
{
    const bool repeatable = kind == Kind::dtikString || kind == Kind::dtikDateSeparator || kind == Kind::dtikTimeSeparator;
    if (!repeatable && FInfo.DefinedItems[Index(kind)]) return;
    FInfo.DefinedItems[Index(kind)] = true;
    FInfo.Items.push_back({kind, std::move(data)});
}

// Joins adjacent literal text into one item, so text read one character at a time still makes a
// single zone in the mask.
void FormatParser::AddString(const std::string& text)
{
    if (!FInfo.Items.empty() && FInfo.Items.back().Kind == Kind::dtikString) {
        FInfo.Items.back().Data += text;
        return;
    }
    AddItem(Kind::dtikString, text);
}

bool FormatParser::Parse(const std::string& source, int level)
{
    const auto& fs = hostlib::FormatSettings();
    // An empty format means the same as "C": short date, a space, long time.
    const std::string text = source.empty() ? std::string("C") : source;
    const std::size_t n = text.size();
    char lastLetter = ' ';
    // These two belong to this call only; a nested Parse has its own pair and reports through
    // FTwelveHour.
    bool hourSeen = false;
    bool suffixSeen = false;
    // Matches without regard to case, provided that the word is given in upper case.
    const auto startsWith = [&](std::size_t pos, const char* word) {
        const std::size_t len = std::strlen(word);
        if (pos + len > n) return false;
        for (std::size_t k = 0; k < len; ++k) {
            if (Upper(text[pos + k]) != word[k]) return false;
        }
        return true;
    };

    std::size_t i = 0;
    while (i < n) {
        const char ch = text[i];
        const auto code = static_cast<unsigned char>(ch);
        if (code >= 0x80) {
            // A character of several bytes is text as a whole.
            std::size_t end = i + 1;
            while (end < n && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
            AddString(text.substr(i, end - i));
            lastLetter = ' ';
            i = end;
            continue;
        }
        std::size_t run = 1;
        while (i + run < n && text[i + run] == ch) ++run;
        char letter = Upper(ch);
        switch (letter) {
        case '\'':
        case '"': {
            // An opening quote is closed only by the same character, and without a closing one the
            // rest of the format is literal. Leaving through continue keeps lastLetter, so in
            // "h'h'mm" the "mm" still means minutes.
            const std::size_t close = text.find(ch, i + 1);
            const std::size_t end = close == std::string::npos ? n : close;
            AddString(text.substr(i + 1, end - i - 1));
            i = close == std::string::npos ? n : close + 1;
            continue;
        }
        // Each separator is an item of its own, never a run. lastLetter stays untouched, which is
        // what lets the "mm" of "hh:mm" see the "h" before the colon.
        case '/': AddItem(Kind::dtikDateSeparator, {}); i += 1; continue;
        case ':': AddItem(Kind::dtikTimeSeparator, {}); i += 1; continue;
        case 'A':
            // The suffix words are tried before the run of letters, as each of them starts with a
            // single A. run is then set to the length of the word so that the step at the end of
            // the loop passes all of it.
            if (startsWith(i, "AM/PM")) {
                AddItem(Kind::dtikTimeSuffix, text.substr(i, 5));
                suffixSeen = true;
                run = 5;
            } else if (startsWith(i, "A/P")) {
                AddItem(Kind::dtikTimeSuffix, text.substr(i, 3));
                suffixSeen = true;
                run = 3;
            } else if (startsWith(i, "AMPM")) {
                AddItem(Kind::dtikTimeSuffix, "AMPM");
                suffixSeen = true;
                run = 4;
            } else if (run >= 4) {
                AddItem(Kind::dtikDay, "DDDD");
            } else if (run == 3) {
                AddItem(Kind::dtikDay, "DDD");
            } else {
                AddString(text.substr(i, run));
            }
            break;
        case 'C':
            // The check also keeps the joining space out when a "C" stands inside a nested text,
            // where neither half would be read.
            if (level < 2) {
                if (!Nested(fs.ShortDateFormat, level)) return false;
                AddString(" ");
                if (!Nested(fs.LongTimeFormat, level)) return false;
            }
            break;
        case 'D':
            if (run <= 4) {
                // One to four letters keep their count, which later tells a day number (one or
                // two) from a name (three or four). Five stand for the whole short date and more
                // for the long date.
                AddItem(Kind::dtikDay, std::string(run, 'D'));
            } else if (!Nested(run == 5 ? fs.ShortDateFormat : fs.LongDateFormat, level)) {
                return false;
            }
            break;
        case 'E':
        case 'Y': AddItem(Kind::dtikYear, run > 2 ? "YYYY" : "YY"); break;
        // Not supported: the false travels up through any nesting, and GetDateTimeFormatInfo then
        // returns an empty info.
        case 'G': return false;
        case 'H':
            AddItem(Kind::dtikHour, run > 1 ? "HH" : "H");
            hourSeen = true;
            break;
        case 'M':
            // An M run whose last preceding letter is H means minutes. It is stored as N and
            // letter becomes N too, so a further M run is a month again: "h:mm mm" gives minutes,
            // then month.
            if (lastLetter == 'H') {
                AddItem(Kind::dtikMin, std::string(std::min<std::size_t>(run, 2), 'N'));
                letter = 'N';
            } else {
                AddItem(Kind::dtikMonth, std::string(std::min<std::size_t>(run, 4), 'M'));
            }
            break;
        case 'N': AddItem(Kind::dtikMin, std::string(std::min<std::size_t>(run, 2), 'N')); break;
        case 'S': AddItem(Kind::dtikSec, std::string(std::min<std::size_t>(run, 2), 'S')); break;
        case 'T':
            if (!Nested(run == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, level)) return false;
            break;
        case 'Z': AddItem(Kind::dtikMSec, std::string(std::min<std::size_t>(run, 3), 'Z')); break;
        default:
            // Takes one character even from a longer run; the rest of the run comes round again,
            // and AddString joins it all.
            AddString(std::string(1, ch));
            run = 1;
            break;
        }
        // Only letters count as the previous letter; spaces and digits leave it as it was. An
        // unknown letter does replace it, so in "h x mm" the "mm" is a month.
        if (std::isalpha(code)) lastLetter = letter;
        i += run;
    }
    // Only a text that holds an hour itself may decide. With "t" the nested time text sets the
    // flag, and the outer text, having seen no hour, must not reset it.
    if (hourSeen) FTwelveHour = suffixSeen;
    return true;
}

// --- Broadcast receivers -----------------------------------------------------

// Never destroyed: a controller freed at exit still leaves it.
std::vector<TcxFormatController*>& Receivers()
{
    // Allocated once and kept to the end of the process, so it can be used from destructors of
    // static objects.
    static auto* receivers = new std::vector<TcxFormatController*>;
    return *receivers;
}

bool IsReceiver(TcxFormatController* controller)
{
    const auto& receivers = Receivers();
    return std::find(receivers.begin(), receivers.end(), controller) != receivers.end();
}

void Broadcast(UINT message, WPARAM wParam, LPARAM lParam)
{
    const auto receivers = Receivers();  // a handler may add or remove one
    for (auto* controller : receivers) {
        // The copy may hold a controller that an earlier handler removed or destroyed, so the live
        // list is asked before each call. One added meanwhile is not in the copy and misses this
        // message.
        if (IsReceiver(controller)) controller->MainWndProc(message, wParam, lParam);
    }
}

// --- The process's controller ------------------------------------------------

TcxFormatController*& Registered()
{
    static TcxFormatController* registered = nullptr;
    return registered;
}

std::unique_ptr<TcxFormatController>& Owned()
{
    // The receivers must outlive the controller: a controller that still has
    // listeners at exit leaves them when it is destroyed.
    Receivers();
    static std::unique_ptr<TcxFormatController> owned;
    return owned;
}

}  // namespace

TcxFormatSettingsUpdate& cxFormatSettingsUpdate()
{
    // One shared object, returned by reference so that callers can switch updates off, replace the
    // reload step or install an exception handler. By default updates are on and there is no
    // handler.
    static TcxFormatSettingsUpdate update{true, [] { hostlib::InitFormatSettings(); }, nullptr};
    return update;
}

TcxFormatController* cxFormatController()
{
    // The constructor registers the new object through GetFormats, so only the ownership is stored
    // here. If a controller made elsewhere registered first, that one is returned and Owned()
    // stays empty.
    if (!Registered()) Owned() = std::make_unique<TcxFormatController>();
    return Registered();
}

// Destroys only the controller owned here, and pointers to it are dead afterwards. The next
// cxFormatController call makes a new one if none is registered.
void cxFormatsShutdown() { Owned().reset(); }

void cxBroadcastSettingChange(const std::string& section)
{
    // The handlers run before this returns, so they may read the section text through lParam but
    // must not keep the pointer.
    Broadcast(WM_WININICHANGE, 0, reinterpret_cast<LPARAM>(section.c_str()));
}

void cxBroadcastTimeChange() { Broadcast(WM_TIMECHANGE, 0, 0); }

// ---------------------------------------------------------------------------

TcxFormatController::TcxFormatController() { GetFormats(); }

// Leaves the receiver list even with listeners still attached, so that no broadcast reaches a dead
// object. The registration is cleared only if it is this controller's, as another one may hold it.
TcxFormatController::~TcxFormatController()
{
    DestroyWindow();
    if (Registered() == this) Registered() = nullptr;
}

// Makes no real window: it enters the controller in the receiver list, and FWindow records that.
// AddListener and RemoveListener keep the flag true exactly while there are listeners, so a
// controller without listeners gets no broadcasts.
void TcxFormatController::CreateWindow()
{
    if (FWindow) return;
    Receivers().push_back(this);
    FWindow = true;
}

void TcxFormatController::DestroyWindow()
{
    if (!FWindow) return;
    auto& receivers = Receivers();
    receivers.erase(std::remove(receivers.begin(), receivers.end(), this), receivers.end());
    FWindow = false;
}

void TcxFormatController::AddListener(IcxFormatControllerListener* listener)
{
    // A null or an already known listener is ignored. Hence one RemoveListener always undoes any
    // number of AddListener calls for the same object.
    if (!listener || std::find(FListeners.begin(), FListeners.end(), listener) != FListeners.end()) return;
    if (FListeners.empty()) CreateWindow();
    FListeners.push_back(listener);
}

void TcxFormatController::RemoveListener(IcxFormatControllerListener* listener)
{
    const auto it = std::find(FListeners.begin(), FListeners.end(), listener);
    if (it == FListeners.end()) return;
    FListeners.erase(it);
    if (FListeners.empty()) DestroyWindow();
}

void TcxFormatController::EndUpdate()
{
    if (FLockCount == 0) return;  // an unbalanced EndUpdate must not unlock a later bracket
    // Only the outermost EndUpdate notifies, and it does so whether or not anything changed in
    // between.
    if (--FLockCount == 0) NotifyListeners();
}

// The common end of the setters. Under a lock it neither computes nor notifies; otherwise the
// formats are computed first, so that listeners already find the new values.
void TcxFormatController::FormatChanged()
{
    if (FLockCount != 0) return;
    GetFormats();
    NotifyListeners();
}

void TcxFormatController::NotifyListeners()
{
    // A listener may unregister itself or another one while it is told.
    const auto listeners = FListeners;
    for (auto* listener : listeners) {
        // The address is compared before the object is touched, because a listener that has
        // unregistered may already be destroyed.
        if (std::find(FListeners.begin(), FListeners.end(), listener) != FListeners.end()) listener->FormatChanged();
    }
}

void TcxFormatController::TimeChanged()
{
    const auto listeners = FListeners;
    for (auto* listener : listeners) {
        // This test has to come before the dynamic_cast, which would read the object and must not
        // do so for one already destroyed.
        if (std::find(FListeners.begin(), FListeners.end(), listener) == FListeners.end()) continue;
        // The time message is an optional extension: listeners without the second interface are
        // passed over.
        if (auto* listener2 = dynamic_cast<IcxFormatControllerListener2*>(listener)) listener2->TimeChanged();
    }
}

// Computes every value whose assigned flag is off and leaves the others alone. It also registers
// this controller if the process has none, which is how the constructor does it.
void TcxFormatController::GetFormats()
{
    if (!Registered()) Registered() = this;
    if (!FAssignedCurrencyFormat) FCurrencyFormat = GetCurrencyFormat();
    if (!FAssignedStartOfWeek) FStartOfWeek = GetStartOfWeek();
    CalculateDateEditMasks(true);
    FDateEditFormat = GetDateEditFormat(false);
}

// Builds "positive;negative" from the locale. With "$", two decimals and both layout codes 0 the
// number is ",0.00" and the result is "$,0.00;($,0.00)".
std::string TcxFormatController::GetCurrencyFormat() const
{
    const auto& fs = hostlib::FormatSettings();
    const std::string number = ",0." + std::string(fs.CurrencyDecimals, '0');
    std::string currency;
    for (char ch : fs.CurrencyString) {
        if (ch == ',' || ch == '.') {
            // Commas and points mean something in a number format, so those of the currency text
            // are quoted: "kr." becomes "kr'.'".
            currency += '\'';
            currency += ch;
            currency += '\'';
        } else {
            currency += ch;
        }
    }
    const std::string& c = currency;
    const std::string& n = number;
    std::string positive;
    if (!fs.CurrencyString.empty()) {
        switch (fs.CurrencyFormat) {
        case 0: positive = c + n; break;
        case 1: positive = n + c; break;
        case 2: positive = c + " " + n; break;
        case 3: positive = n + " " + c; break;
        default: break;
        }
    }
    std::string negative;
    switch (fs.NegCurrFormat) {
    case 0: negative = "(" + c + n + ")"; break;
    case 1: negative = "-" + c + n; break;
    case 2: negative = c + "-" + n; break;
    case 3: negative = c + n + "-"; break;
    case 4: negative = "(" + n + c + ")"; break;
    case 5: negative = "-" + n + c; break;
    case 6: negative = n + "-" + c; break;
    case 7: negative = n + c + "-"; break;
    case 8: negative = "-" + n + " " + c; break;
    case 9: negative = "-" + c + " " + n; break;
    case 10: negative = n + " " + c + "-"; break;
    case 11: negative = c + " " + n + "-"; break;
    case 12: negative = c + " " + "-" + n; break;
    case 13: negative = n + "-" + " " + c; break;
    case 14: negative = "(" + c + " " + n + ")"; break;
    case 15: negative = "(" + n + " " + c + ")"; break;
    default: break;
    }
    return positive + ";" + negative;
}

TDayOfWeek TcxFormatController::GetStartOfWeek() const
{
    // The locale counts from Monday (0) to Sunday (6); ours from Sunday.
    const int value = hostlib::FormatSettings().FirstDayOfWeek + 1;
    // Monday 0 becomes 1 and Saturday 5 becomes 6; Sunday 6 becomes 7, which is past the end and
    // wraps to 0. A value below the range gives Sunday as well.
    return value > 6 || value < 0 ? 0 : value;
}

// Doubles a "d" or "M" that stands alone, so "d/M/yyyy" becomes "dd/MM/yyyy" and each number has a
// fixed width; longer runs stay. The test is case-sensitive. For a mask edit the first run of "M"
// is also cut to three letters, "MMMM" to "MMM".
std::string TcxFormatController::GetDateEditFormat(bool forMaskEdit) const
{
    const std::string& format = hostlib::FormatSettings().ShortDateFormat;
    std::string result;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char ch = format[i];
        const bool lonely = (ch == 'd' || ch == 'M') && (i == 0 || format[i - 1] != ch) &&
                            (i + 1 == format.size() || format[i + 1] != ch);
        result += ch;
        if (lonely) result += ch;
    }
    if (forMaskEdit) {
        const std::size_t start = result.find('M');
        if (start != std::string::npos) {
            std::size_t end = start;
            while (end < result.size() && result[end] == 'M') ++end;
            if (end - start > 3) result.erase(start + 3, end - start - 3);
        }
    }
    return result;
}

std::string TcxFormatController::GetDateTimeDisplayFormat(TcxDateTimeEditMaskKind kind) const
{
    const auto& fs = hostlib::FormatSettings();
    switch (kind) {
    case TcxDateTimeEditMaskKind::dtmkDate: return fs.ShortDateFormat;
    case TcxDateTimeEditMaskKind::dtmkTime: return fs.LongTimeFormat;
    case TcxDateTimeEditMaskKind::dtmkDateTime: return fs.ShortDateFormat + " " + fs.LongTimeFormat;
    }
    return {};
}

void TcxFormatController::GetDateTimeFormatInfo(const std::string& format, TcxDateTimeFormatInfo& info)
{
    // Clears items and flags from an earlier use, since the parser only ever adds.
    info = {};
    FormatParser parser(info);
    if (!parser.Parse(format, 1)) {
        info = {};
        return;
    }
    auto& items = info.Items;
    const auto hour = std::find_if(items.begin(), items.end(), [](const auto& item) { return item.Kind == Kind::dtikHour; });
    if (hour != items.end()) {
        // The clock is put before the hour letters, so "hh:nn AM/PM" yields "12HH" and the same
        // without a suffix "24HH". The regular-expression mask later chooses its hour range by
        // this prefix.
        hour->Data = (parser.TwelveHour() ? "12" : "24") + hour->Data;
        return;
    }
    const auto suffix =
        std::find_if(items.begin(), items.end(), [](const auto& item) { return item.Kind == Kind::dtikTimeSuffix; });
    // Without an hour a suffix has nothing to qualify, so both the item and its flag are taken out
    // again and stay in agreement.
    if (suffix != items.end()) {
        items.erase(suffix);
        info.DefinedItems[Index(Kind::dtikTimeSuffix)] = false;
    }
}

// Parses the three locale formats first, since all the masks below are built from these infos.
// FDateEditMask follows the locale even when the standard date mask is assigned; the assigned
// flags guard only the masks that callers can set.
void TcxFormatController::CalculateDateEditMasks(bool smartInput)
{
    using enum TcxDateTimeEditMaskKind;
    GetDateTimeFormatInfo(GetDateTimeDisplayFormat(dtmkDate), FDateFormatInfo);
    GetDateTimeFormatInfo(GetDateTimeDisplayFormat(dtmkTime), FTimeFormatInfo);
    GetDateTimeFormatInfo(GetDateTimeDisplayFormat(dtmkDateTime), FDateTimeFormatInfo);

    FDateEditMask = InternalGetDateTimeEditStandardMask(FDateFormatInfo, dtmkDate);
    if (!FAssignedStandardDateEditMask) FStandardDateEditMask = FDateEditMask;
    // Kept apart from the field because the date-time mask needs the plain expression: the field
    // may hold a caller's mask or already have smart input added.
    const std::string dateExpr = InternalGetDateTimeEditRegExprMask(FDateFormatInfo, dtmkDate);
    if (!FAssignedRegExprDateEditMask) {
        FRegExprDateEditMask = dateExpr;
        if (smartInput) cxDateUtils::AddDateRegExprMaskSmartInput(FRegExprDateEditMask, false);
    }
    if (!FAssignedRegExprDateTimeEditMask) {
        // The blank stands in the expression's quotes, and the whole time part is optional, so a
        // date followed by a blank alone fits too.
        FRegExprDateTimeEditMask =
            dateExpr + "' '(" + InternalGetDateTimeEditRegExprMask(FTimeFormatInfo, dtmkTime) + ")?";
        if (smartInput) cxDateUtils::AddDateRegExprMaskSmartInput(FRegExprDateTimeEditMask, true);
    }
    if (!FAssignedStandardDateTimeEditMask) {
        FStandardDateTimeEditMask = InternalGetDateTimeEditStandardMask(FDateTimeFormatInfo, dtmkDateTime);
    }
    FMaskedDateEditFormat = InternalGetMaskedDateEditFormat(FDateFormatInfo);
    FMaskedDateTimeEditFormat = InternalGetMaskedDateEditFormat(FDateTimeFormatInfo);
}

std::string TcxFormatController::InternalGetDateTimeEditRegExprMask(const TcxDateTimeFormatInfo& info,
                                                                    TcxDateTimeEditMaskKind kind) const
{
    // A combined kind is not built here: CalculateDateEditMasks joins a date and a time expression
    // instead. An info that failed to parse gives an empty mask.
    if (kind == TcxDateTimeEditMaskKind::dtmkDateTime || info.Items.empty()) return {};
    const bool date = kind == TcxDateTimeEditMaskKind::dtmkDate;
    const auto& fs = hostlib::FormatSettings();
    // A blank is quoted and any other separator is escaped with a backslash, so that "." matches
    // only a point. A zero character means that the locale has no separator.
    const auto separator = [](char sep) -> std::string {
        if (sep == ' ') return "' '";
        if (sep == '\0') return {};
        return std::string("\\") + sep;
    };
    std::string mask;
    for (const auto& item : info.Items) {
        switch (item.Kind) {
        // Literal text goes into the mask for either kind, while the other items are taken only if
        // they belong to the requested one.
        case Kind::dtikString: mask += cxRegExpr::QuotedText(item.Data); break;
        case Kind::dtikYear:
            if (date) mask += item.Data == "YY" ? "\\d\\d" : "\\d\\d\\d\\d";
            break;
        case Kind::dtikMonth:
            if (date) {
                // A month may be typed as a number, with or without a leading zero, or by name;
                // only "MMMM" offers the long names.
                const auto& names = item.Data == "MMMM" ? fs.LongMonthNames : fs.ShortMonthNames;
                mask += "((0?[1-9]|1[012])|(";
                for (std::size_t m = 0; m < names.size(); ++m) {
                    if (m > 0) mask += "|";
                    mask += cxRegExpr::QuotedText(names[m]);
                }
                mask += "))";
            }
            break;
        case Kind::dtikDay:
            // The first branch covers 1 to 29 without 10 and 20, with an optional leading 0; the
            // second adds 10, 20 and 30, the third 31. So 0 and 32 do not match.
            if (date) mask += "([012]?[1-9]|[123]0|31)";
            break;
        case Kind::dtikDateSeparator:
            if (date) mask += separator(fs.DateSeparator);
            break;
        case Kind::dtikHour:
            // A 12-hour clock takes 1 to 12, a 24-hour clock 0 to 23, both with or without a
            // leading zero.
            if (!date) mask += item.Data.starts_with("12") ? "(0?[1-9]|1[012])" : "([01]?\\d|2[0-3])";
            break;
        case Kind::dtikMin:
        case Kind::dtikSec:
            if (!date) mask += "[0-5]?\\d";
            break;
        case Kind::dtikTimeSuffix:
            if (!date) {
                mask += "(";
                switch (SuffixKind(item.Data)) {
                case TcxTimeSuffixKind::tskAP: mask += "A|P"; break;
                case TcxTimeSuffixKind::tskAMPM: mask += "AM|PM"; break;
                case TcxTimeSuffixKind::tskAMPMString:
                    mask += cxRegExpr::QuotedText(fs.TimeAMString) + "|" + cxRegExpr::QuotedText(fs.TimePMString);
                    break;
                }
                mask += ")?";
            }
            break;
        case Kind::dtikTimeSeparator:
            if (!date) mask += separator(fs.TimeSeparator);
            break;
        case Kind::dtikMSec: break;
        }
    }
    return mask;
}

std::string TcxFormatController::InternalGetDateTimeEditStandardMask(const TcxDateTimeFormatInfo& info,
                                                                     TcxDateTimeEditMaskKind kind) const
{
    if (info.Items.empty()) return {};
    const bool time = kind == TcxDateTimeEditMaskKind::dtmkTime;
    std::string mask = time ? "" : "!";
    for (const auto& item : info.Items) {
        switch (item.Kind) {
        case Kind::dtikString:
            for (char ch : item.Data) {
                // Each byte is escaped, so that a letter of the text is not read as a mask code.
                mask += '\\';
                mask += ch;
            }
            break;
        case Kind::dtikYear: mask += item.Data == "YY" ? "99" : "9999"; break;
        case Kind::dtikMonth:
        case Kind::dtikDay: mask += item.Data.size() > 2 ? "lll" : "99"; break;
        case Kind::dtikHour:
        case Kind::dtikMin:
        case Kind::dtikSec: mask += time ? "00" : "99"; break;
        case Kind::dtikMSec: break;
        case Kind::dtikTimeSuffix:
            switch (SuffixKind(item.Data)) {
            case TcxTimeSuffixKind::tskAP: mask += "c"; break;
            case TcxTimeSuffixKind::tskAMPM: mask += "cc"; break;
            case TcxTimeSuffixKind::tskAMPMString: mask += std::string(LongerAmPmLength(), 'c'); break;
            }
            break;
        case Kind::dtikDateSeparator: mask += "/"; break;
        case Kind::dtikTimeSeparator: mask += ":"; break;
        }
    }
    return mask + (time ? ";1;0" : ";1; ");
}

// Gives a format whose fields are as wide as the zones of the standard mask: "d/M/yyyy" becomes
// "dd/mm/yyyy". Minutes are written "nn", so they cannot be taken for months. The hour is written
// out anew, as its data carries the "12" or "24" prefix.
std::string TcxFormatController::InternalGetMaskedDateEditFormat(const TcxDateTimeFormatInfo& info) const
{
    std::string format;
    for (const auto& item : info.Items) {
        switch (item.Kind) {
        case Kind::dtikString: format += "'" + item.Data + "'"; break;
        case Kind::dtikYear:
        case Kind::dtikTimeSuffix: format += hostlib::LowerCase(item.Data); break;
        case Kind::dtikMonth: format += item.Data.size() > 2 ? "mmm" : "mm"; break;
        case Kind::dtikDay: format += item.Data.size() > 2 ? "ddd" : "dd"; break;
        case Kind::dtikHour: format += "hh"; break;
        case Kind::dtikMin: format += "nn"; break;
        case Kind::dtikSec: format += "ss"; break;
        case Kind::dtikDateSeparator: format += "/"; break;
        case Kind::dtikTimeSeparator: format += ":"; break;
        case Kind::dtikMSec: break;
        }
    }
    return format;
}

// Width of an item in the edited text, not in the mask: an escaped character counts once, without
// its backslash. Milliseconds count 0 because the mask leaves them out.
int TcxFormatController::GetDateTimeFormatItemStandardMaskZoneLength(const TcxDateTimeFormatItem& item)
{
    switch (item.Kind) {
    case Kind::dtikString: return static_cast<int>(item.Data.size());
    case Kind::dtikYear: return item.Data == "YY" ? 2 : 4;
    case Kind::dtikMonth:
    case Kind::dtikDay: return item.Data.size() > 2 ? 3 : 2;
    case Kind::dtikHour:
    case Kind::dtikMin:
    case Kind::dtikSec: return 2;
    case Kind::dtikTimeSuffix:
        switch (SuffixKind(item.Data)) {
        case TcxTimeSuffixKind::tskAP: return 1;
        case TcxTimeSuffixKind::tskAMPM: return 2;
        case TcxTimeSuffixKind::tskAMPMString: return LongerAmPmLength();
        }
        return 0;
    case Kind::dtikDateSeparator:
    case Kind::dtikTimeSeparator: return 1;
    case Kind::dtikMSec: return 0;
    }
    return 0;
}

// Finds the item under a position counted from 1. With "d/M/yyyy" the day covers 1 to 2 and the
// month 4 to 5, so position 5 gives start 4 and length 2; position 11 is past the end and returns
// false. On false itemInfo is left unchanged, and TimeSuffixKind is written only for a suffix.
bool TcxFormatController::GetDateTimeFormatItemStandardMaskInfo(const TcxDateTimeFormatInfo& info, int position,
                                                                TcxDateTimeFormatItemInfo& itemInfo)
{
    if (position < 1 || info.Items.empty()) return false;
    int start = 1;
    for (const auto& item : info.Items) {
        const int length = GetDateTimeFormatItemStandardMaskZoneLength(item);
        // An item of length 0 can never meet this test, so milliseconds are passed over.
        if (position >= start && position < start + length) {
            itemInfo.Kind = item.Kind;
            itemInfo.ZoneStart = start;
            itemInfo.ZoneLength = length;
            if (item.Kind == Kind::dtikTimeSuffix) itemInfo.TimeSuffixKind = SuffixKind(item.Data);
            return true;
        }
        start += length;
    }
    return false;
}

int TcxFormatController::GetDateTimeStandardMaskStringLength(const TcxDateTimeFormatInfo& info)
{
    int length = 0;
    for (const auto& item : info.Items) length += GetDateTimeFormatItemStandardMaskZoneLength(item);
    return length;
}

LRESULT TcxFormatController::WndProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_WININICHANGE) {
        const auto* section = reinterpret_cast<const char*>(lParam);
        auto& update = cxFormatSettingsUpdate();
        // Only a change of the "intl" section counts, and section must be tested before strcmp,
        // which cannot take a null.
        if (wParam == 0 && section && std::strcmp(section, "intl") == 0 && update.UpdateFormatSettings) {
            // The settings are reloaded first, as GetFormats reads them. Both following calls are
            // made directly and not through FormatChanged, so an open update bracket does not hold
            // this back.
            if (update.Reload) update.Reload();
            GetFormats();
            NotifyListeners();
        }
        return 0;
    }
    if (message == WM_TIMECHANGE) {
        TimeChanged();
        return 0;
    }
    return 0;
}

// The entry point for broadcasts. A standard exception stops here, so the remaining receivers
// still get the message; it goes to the handler if one is installed and is dropped otherwise.
LRESULT TcxFormatController::MainWndProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    try {
        return WndProc(message, wParam, lParam);
    } catch (const std::exception& error) {
        if (const auto& handler = cxFormatSettingsUpdate().HandleException) handler(error);
        return 0;
    }
}

// --- Setters -------------------------------------------------------------------

void TcxFormatController::SetAssigned(bool& flag, bool value)
{
    // Turning a flag on freezes the value as it stands; turning it off lets GetFormats replace it
    // with the locale's.
    if (flag == value) return;
    flag = value;
    FormatChanged();
}

void TcxFormatController::SetValue(bool& flag, std::string& field, const std::string& value)
{
    // Set before the comparison, so that assigning the current value still pins it against later
    // locale changes. It must also precede FormatChanged, whose GetFormats would overwrite the new
    // value.
    flag = true;
    if (field == value) return;
    field = value;
    FormatChanged();
}

void TcxFormatController::SetCurrencyFormat(const std::string& value)
{
    SetValue(FAssignedCurrencyFormat, FCurrencyFormat, value);
}

void TcxFormatController::SetRegExprDateEditMask(const std::string& value)
{
    SetValue(FAssignedRegExprDateEditMask, FRegExprDateEditMask, value);
}

void TcxFormatController::SetRegExprDateTimeEditMask(const std::string& value)
{
    SetValue(FAssignedRegExprDateTimeEditMask, FRegExprDateTimeEditMask, value);
}

void TcxFormatController::SetStandardDateEditMask(const std::string& value)
{
    SetValue(FAssignedStandardDateEditMask, FStandardDateEditMask, value);
}

void TcxFormatController::SetStandardDateTimeEditMask(const std::string& value)
{
    SetValue(FAssignedStandardDateTimeEditMask, FStandardDateTimeEditMask, value);
}

void TcxFormatController::SetStartOfWeek(TDayOfWeek value)
{
    // The same order as in SetValue, for a value that is no string: the flag is set even if the
    // day stays the same.
    FAssignedStartOfWeek = true;
    if (FStartOfWeek == value) return;
    FStartOfWeek = value;
    FormatChanged();
}

void TcxFormatController::SetUseOstraDateTimeFormats(bool value)
{
    if (FUseOstraDateTimeFormats == value) return;
    FUseOstraDateTimeFormats = value;
    // Computes the formats again and tells the listeners, unless an update bracket is open.
    FormatChanged();
}

void TcxFormatController::SetAssignedCurrencyFormat(bool value) { SetAssigned(FAssignedCurrencyFormat, value); }

void TcxFormatController::SetAssignedRegExprDateEditMask(bool value) { SetAssigned(FAssignedRegExprDateEditMask, value); }

void TcxFormatController::SetAssignedRegExprDateTimeEditMask(bool value)
{
    SetAssigned(FAssignedRegExprDateTimeEditMask, value);
}

void TcxFormatController::SetAssignedStandardDateEditMask(bool value)
{
    SetAssigned(FAssignedStandardDateEditMask, value);
}

void TcxFormatController::SetAssignedStandardDateTimeEditMask(bool value)
{
    SetAssigned(FAssignedStandardDateTimeEditMask, value);
}

void TcxFormatController::SetAssignedStartOfWeek(bool value) { SetAssigned(FAssignedStartOfWeek, value); }
