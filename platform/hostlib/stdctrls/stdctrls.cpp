/*
 * Wraps the system "EDIT" and "BUTTON" windows as controls: plain, masked and multi-line edits,
 * radio buttons and check boxes. Settings live in fields; CreateParams turns them into window
 * styles and CreateWnd sends the rest, so a control set up before its window exists, or whose
 * window is made anew, gets them again. Setters message a live window or recreate it. User input
 * comes back through Dispatch as CN_COMMAND notifications, and for the masked edit through KeyDown
 * and KeyPress as well.
 */
#include "platform/hostlib/stdctrls/stdctrls.h"

#include <algorithm>

#include "platform/controls/winctl.h"
#include "platform/hostlib/core/format.h"
#include "platform/system/scope_guard.h"
#include "platform/system/text_conversion.h"

namespace hostlib {

namespace {

void StandardClass(TWinControl&, TCreateParams&) { quelvo::ctl::InitControls(); }

}  // namespace

// ---- TCustomEdit ------------------------------------------------------------------------

const TEnumInfo& EnumTypeInfo(TEditCharCase*)
{
    // The pointer argument only selects the overload by its type and is not read.
    static const TEnumInfo info{"TEditCharCase", {"ecNormal", "ecUpperCase", "ecLowerCase"}, 0};
    return info;
}

TClass TCustomEdit::StaticClass()
{
    return DefineClass<TCustomEdit, TWinControl>("TCustomEdit", [](ClassBuilder<TCustomEdit>& b) {
        b.Property("MaxLength", &TCustomEdit::MaxLength, &TCustomEdit::SetMaxLength).Default(0);
        b.Property("ReadOnly", &TCustomEdit::ReadOnly, &TCustomEdit::SetReadOnly).Default(false);
        b.Property("CharCase", &TCustomEdit::CharCase, &TCustomEdit::SetCharCase).Default(ecNormal);
        b.Property("AutoSelect", &TCustomEdit::AutoSelect, &TCustomEdit::SetAutoSelect).Default(true);
        b.Property("HideSelection", &TCustomEdit::HideSelection, &TCustomEdit::SetHideSelection).Default(true);
        b.Property("Text", &TCustomEdit::Text, &TCustomEdit::SetText);
        b.EventProperty("OnChange", &TCustomEdit::OnChange);
    });
}

void TCustomEdit::Construct(TComponent* owner)
{
    TWinControl::Construct(owner);
    SetBounds(0, 0, 121, 21);
    SetTabStop(true);
    SetParentColor(false);
    SetColor(clWindow);
    controlStyle_.Exclude(csSetCaption);
}

void TCustomEdit::CreateParams(TCreateParams& p)
{
    TWinControl::CreateParams(p);
    StandardClass(*this, p);
    CreateSubClass(p, "EDIT");
    p.Style |= ES_AUTOHSCROLL | WS_BORDER;
    // Read-only is the one style here whose setter changes the live window; the setters for case,
    // password character and hidden selection recreate the window so that this runs again.
    if (readOnly_) p.Style |= ES_READONLY;
    if (charCase_ == ecUpperCase) p.Style |= ES_UPPERCASE;
    if (charCase_ == ecLowerCase) p.Style |= ES_LOWERCASE;
    if (passwordChar_) p.Style |= ES_PASSWORD;
    if (!hideSelection_) p.Style |= ES_NOHIDESEL;
}

void TCustomEdit::CreateWnd()
{
    TWinControl::CreateWnd();
    // A limit of 0 asks the window for its largest limit, not for an edit that takes nothing.
    SendMessageA(handle_, EM_LIMITTEXT, static_cast<WPARAM>(maxLength_), 0);
    SendMessageA(handle_, EM_SETMODIFY, modified_ ? TRUE : FALSE, 0);
    // The cast through unsigned char keeps a character above 0x7F from being sign-extended: '\xB7'
    // goes out as 0xB7.
    if (passwordChar_) SendMessageA(handle_, EM_SETPASSWORDCHAR, static_cast<WPARAM>(static_cast<unsigned char>(passwordChar_)), 0);
}

void TCustomEdit::SetMaxLength(int value)
{
    maxLength_ = value < 0 ? 0 : value;
    if (HandleAllocated()) SendMessageA(handle_, EM_LIMITTEXT, static_cast<WPARAM>(maxLength_), 0);
}

void TCustomEdit::SetReadOnly(bool value)
{
    readOnly_ = value;
    if (HandleAllocated()) SendMessageA(handle_, EM_SETREADONLY, value ? TRUE : FALSE, 0);
}

void TCustomEdit::SetCharCase(TEditCharCase value)
{
    if (value == charCase_) return;
    charCase_ = value;
    if (HandleAllocated()) RecreateWnd();
}

void TCustomEdit::SetPasswordChar(char value)
{
    if (value == passwordChar_) return;
    passwordChar_ = value;
    if (HandleAllocated()) RecreateWnd();
}

bool TCustomEdit::Modified() const
{
    // Typing sets the flag in the window, so a live window is asked; the field answers only
    // without one.
    if (!handle_) return modified_;
    return SendMessageA(handle_, EM_GETMODIFY, 0, 0) != 0;
}

void TCustomEdit::SetModified(bool value)
{
    modified_ = value;
    if (HandleAllocated()) SendMessageA(handle_, EM_SETMODIFY, value ? TRUE : FALSE, 0);
}

namespace {

// The window counts bytes of its UTF-8 text; the control counts characters.
int ByteToChar(const std::string& text, int byte)
{
    // A negative offset counts as 0. In "éa" the first character takes two bytes, so byte 2 is
    // character 1.
    return static_cast<int>(quelvo::sys::Utf8CharacterIndex(text, static_cast<std::size_t>(std::max(byte, 0))));
}

int CharToByte(const std::string& text, int ch)
{
    // The way back: in "éa" character 1 starts at byte 2.
    return static_cast<int>(quelvo::sys::Utf8CharactersBytes(text, static_cast<std::size_t>(std::max(ch, 0))));
}

}  // namespace

std::pair<int, int> TCustomEdit::SelectionBytes() const
{
    if (!handle_) return {0, 0};
    DWORD start = 0, end = 0;
    // The offsets come through the pointers because the message's own result packs each into 16
    // bits, which is too little for texts beyond 65535 bytes.
    SendMessageA(handle_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return {static_cast<int>(start), static_cast<int>(end)};
}

int TCustomEdit::SelStart() const { return ByteToChar(TWinControl::Text(), SelectionBytes().first); }

int TCustomEdit::SelLength() const
{
    const std::string text = TWinControl::Text();
    const auto [start, end] = SelectionBytes();
    // Each end is converted by itself, since a difference in bytes is not one in characters: in
    // "aéb" with bytes 1 to 3 selected, the ends are characters 1 and 2 and the length is 1.
    return ByteToChar(text, end) - ByteToChar(text, start);
}

int TCustomEdit::CaretIndex() const
{
    return handle_ ? static_cast<int>(SendMessageA(handle_, EM_GETCARETINDEX, 0, 0)) : 0;
}

void TCustomEdit::SetSelStart(int value)
{
    const int byte = CharToByte(TWinControl::Text(), std::max(0, value));
    // Equal ends leave a bare caret, so this drops any selection; set SelStart before SelLength,
    // not after.
    SendMessageA(Handle(), EM_SETSEL, static_cast<WPARAM>(byte), byte);
}

void TCustomEdit::SetSelLength(int value)
{
    const std::string text = TWinControl::Text();
    const int start = SelStart();
    // The length is added in characters and only the ends become bytes: in "aéb", start 1 and
    // length 1 select bytes 1 to 3. A negative length counts as 0.
    SendMessageA(Handle(), EM_SETSEL, static_cast<WPARAM>(CharToByte(text, start)), CharToByte(text, start + std::max(0, value)));
}

void TCustomEdit::SelectAll() { SendMessageA(Handle(), EM_SETSEL, 0, -1); }

std::string TCustomEdit::SelText() const
{
    const auto [start, end] = SelectionBytes();
    if (start >= end) return {};
    // No conversion is needed here: the window's offsets and substr both count bytes.
    return TWinControl::Text().substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

void TCustomEdit::SetSelText(const std::string& value)
{
    // TRUE lets the user undo the replacement. With nothing selected the text is inserted at the
    // caret.
    SendMessageA(Handle(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(value.c_str()));
}

void TCustomEdit::SetHideSelection(bool value)
{
    if (value == hideSelection_) return;
    hideSelection_ = value;
    if (HandleAllocated()) RecreateWnd();
}

bool TCustomEdit::CanUndo() const { return handle_ && SendMessageA(handle_, EM_CANUNDO, 0, 0) != 0; }

void TCustomEdit::ClearUndo()
{
    if (HandleAllocated()) SendMessageA(handle_, EM_EMPTYUNDOBUFFER, 0, 0);
}

void TCustomEdit::DoEnter()
{
    // Selected before the base runs, so that a selection made by code it calls is not overwritten.
    if (autoSelect_ && HandleAllocated()) SelectAll();
    TWinControl::DoEnter();
}

void TCustomEdit::Dispatch(TMessage& m)
{
    if (m.Msg == CN_COMMAND && HIWORD(m.WParam) == EN_CHANGE) {
        Change();
        return;
    }
    // Without a window there is no selection to keep, and the message goes to the base as usual.
    if (m.Msg == CM_RECREATEWND && HandleAllocated()) return Recreate(m);
    TWinControl::Dispatch(m);
}

// A window made anew (a changed case or password character) keeps the
// selection and the end the caret stands at, once the focus came back:
// whoever follows the caret (a mask, the user) finds it where it was.
void TCustomEdit::Recreate(TMessage& m)
{
    // Read before the base handles the message, because the old window takes its selection and
    // caret with it.
    const auto [start, end] = SelectionBytes();
    const bool caretAtStart = CharToByte(TWinControl::Text(), CaretIndex()) == start;
    const auto alive = AliveToken();
    TWinControl::Dispatch(m);
    // EM_SETSEL puts the caret at its second position, so swapped ends restore a caret at the
    // start: bytes 2 to 5 with the caret at 2 are sent as 5, 2. The token is checked first because
    // handling the message may have freed this edit.
    if (*alive && HandleAllocated())
        SendMessageA(handle_, EM_SETSEL, static_cast<WPARAM>(caretAtStart ? end : start), caretAtStart ? start : end);
}

TClass TEdit::StaticClass() { return DefineClass<TEdit, TCustomEdit>("TEdit"); }

// ---- TCustomMaskEdit ------------------------------------------------------------------------

TClass TCustomMaskEdit::StaticClass()
{
    return DefineClass<TCustomMaskEdit, TCustomEdit>("TCustomMaskEdit", [](ClassBuilder<TCustomMaskEdit>& b) {
        b.Property("EditMask", &TCustomMaskEdit::EditMask, &TCustomMaskEdit::SetEditMask);
    });
}

void TCustomMaskEdit::SetEditMask(const std::string& mask)
{
    // Fetched from the control before the mask changes: without a mask, typed text reaches only
    // the window and the masked copy may be behind.
    masked_.SetText(Text());
    masked_.SetEditMask(mask);
    ShowMasked(-1);
}

void TCustomMaskEdit::SetText(const std::string& value)
{
    if (!IsMasked()) {
        masked_.SetText(value);
        TCustomEdit::SetText(value);
        return;
    }
    // The window is given the mask's form of the text, not the value itself.
    masked_.SetText(value);
    ShowMasked(-1);
}

void TCustomMaskEdit::ShowMasked(int caret)
{
    // TWinControl::SetText compares with the shown text, so an unchanged
    // text raises no OnChange; a raised one may free this edit.
    const auto alive = AliveToken();
    // The text goes first because setting it moves the window's caret; the wanted position is
    // applied afterwards. A caret of -1 asks for no placement.
    TCustomEdit::SetText(masked_.Text());
    if (*alive && caret >= 0 && HandleAllocated()) SetSelStart(caret);
}

void TCustomMaskEdit::CreateWnd()
{
    TCustomEdit::CreateWnd();
    if (IsMasked()) ShowMasked(-1);
}

// The application's key handlers run first and may free the edit.
void TCustomMaskEdit::KeyDown(WORD& key, TShiftState shift)
{
    const auto alive = AliveToken();
    TCustomEdit::KeyDown(key, shift);
    if (!*alive || !IsMasked() || key != VK_DELETE || ReadOnly()) return;
    // The selection is handed to the mask, and start then serves as the caret position for the new
    // text.
    int start = SelStart();
    int length = SelLength();
    if (masked_.DeleteForward(start, length)) ShowMasked(start);
    // Cleared even if the mask deleted nothing, or the window would carry out the deletion itself,
    // past the mask.
    key = 0;
}

void TCustomMaskEdit::KeyPress(char& key)
{
    const auto alive = AliveToken();
    TCustomEdit::KeyPress(key);
    // A key of 0 was already consumed by a handler.
    if (!*alive || !IsMasked() || key == 0) return;
    const auto code = static_cast<unsigned char>(key);
    if (code < 0x20 && key != '\b') return;  // Ctrl shortcuts go to the window
    if (ReadOnly()) {
        key = 0;
        return;
    }
    // A character reaches the mask whole, once its last byte came.
    if (key != '\b' && !typed_.Add(key)) {
        // Bytes of an unfinished character are held back from the window too: "é" comes as C3 and
        // A9, the first stops here and the second goes on with the whole character.
        key = 0;
        return;
    }
    int start = SelStart();
    int length = SelLength();
    const bool done = key == '\b' ? masked_.Backspace(start, length)
                                  : masked_.TypeChar(quelvo::sys::Utf8Characters(typed_.Character()).front(), start, length);
    if (done) ShowMasked(start);
    // Cleared also when the mask refuses the character; otherwise the window would insert it
    // unchecked.
    key = 0;
}

void TCustomMaskEdit::Dispatch(TMessage& m)
{
    // Pasted or otherwise replaced text is spread over the mask again.
    if (m.Msg == CN_COMMAND && HIWORD(m.WParam) == EN_CHANGE && IsMasked() && Text() != masked_.Text()) {
        // Kept for comparison, since the window may already show exactly what the mask makes of
        // the new text, and then setting it again would raise no change.
        const std::string before = masked_.Text();
        masked_.SetText(Text());
        // Shown differently, the text is set again and that change is
        // raised; shown as pasted, the change is raised here.
        if (Text() != masked_.Text())
            ShowMasked(-1);
        else if (masked_.Text() != before)
            Change();
        return;
    }
    // The change that ShowMasked causes arrives with both texts equal, so it is not spread again
    // but goes to the base, which calls Change(). This ends the recursion.
    TCustomEdit::Dispatch(m);
}

TClass TMaskEdit::StaticClass() { return DefineClass<TMaskEdit, TCustomMaskEdit>("TMaskEdit"); }

// ---- TMemo -------------------------------------------------------------------------------------

const TEnumInfo& EnumTypeInfo(TScrollStyle*)
{
    static const TEnumInfo info{"TScrollStyle", {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"}, 0};
    return info;
}

DWORD MultiLineStyle(bool wordWrap, TScrollStyle scrollBars)
{
    DWORD style = ES_MULTILINE | ES_AUTOVSCROLL;
    // A multi-line edit wraps its lines when it may not scroll sideways by itself, so word wrap is
    // the absence of this style.
    if (!wordWrap) style |= ES_AUTOHSCROLL;
    if (scrollBars == ssVertical || scrollBars == ssBoth) style |= WS_VSCROLL;
    if (scrollBars == ssHorizontal || scrollBars == ssBoth) style |= WS_HSCROLL;
    return style;
}

namespace {

// The lines of a memo, read from and written to its text.
class TMemoStrings : public TStrings {
public:
    // Holds no lines of its own: reading splits the memo's current text, so typed text is seen at
    // once, and an edit writes the whole text back. A loop over Get() therefore splits the text
    // once per line.
    explicit TMemoStrings(TMemo& memo) : memo_(memo) {}
    int Count() const override { return static_cast<int>(Split().size()); }
    std::string Get(int index) const override
    {
        const std::vector<std::string> lines = Split();
        if (index < 0 || index >= static_cast<int>(lines.size())) throw EStringListError(Format(messages::SListIndexError, index));
        return lines[static_cast<std::size_t>(index)];
    }
    void Put(int index, const std::string& s) override
    {
        std::vector<std::string> lines = Split();
        if (index < 0 || index >= static_cast<int>(lines.size())) throw EStringListError(Format(messages::SListIndexError, index));
        lines[static_cast<std::size_t>(index)] = s;
        Join(lines);
    }
    void Insert(int index, const std::string& s) override
    {
        std::vector<std::string> lines = Split();
        // Unlike in Put and Delete, an index equal to the count is valid and appends.
        if (index < 0 || index > static_cast<int>(lines.size())) throw EStringListError(Format(messages::SListIndexError, index));
        lines.insert(lines.begin() + index, s);
        Join(lines);
    }
    void Delete(int index) override
    {
        std::vector<std::string> lines = Split();
        if (index < 0 || index >= static_cast<int>(lines.size())) throw EStringListError(Format(messages::SListIndexError, index));
        lines.erase(lines.begin() + index);
        Join(lines);
    }
    void Clear() override { memo_.SetText(""); }

private:
    // CR LF, a lone CR and a lone LF each end one line: "a\r\n\r\nb" gives "a", "" and "b". A
    // break at the very end adds no further line, so "a\r\n" is one line, and an empty text has
    // none.
    std::vector<std::string> Split() const
    {
        std::vector<std::string> lines;
        const std::string text = memo_.Text();
        std::size_t i = 0;
        while (i < text.size()) {
            std::size_t j = text.find_first_of("\r\n", i);
            if (j == std::string::npos) j = text.size();
            lines.push_back(text.substr(i, j - i));
            if (j < text.size() && text[j] == '\r') ++j;
            if (j < text.size() && text[j] == '\n') ++j;
            i = j;
        }
        return lines;
    }
    void Join(const std::vector<std::string>& lines)
    {
        std::string text;
        // Each line gets a break, the last one too, so that empty last lines survive Split(): "a"
        // and "" become "a\r\n\r\n" and read back as two lines. With breaks only between them, the
        // second would be lost.
        for (const std::string& line : lines) text += line + "\r\n";
        memo_.SetText(text);
    }

    TMemo& memo_;
};

}  // namespace

TClass TCustomMemo::StaticClass()
{
    return DefineClass<TCustomMemo, TCustomEdit>("TCustomMemo", [](ClassBuilder<TCustomMemo>& b) {
        b.Property("WordWrap", &TCustomMemo::WordWrap, &TCustomMemo::SetWordWrap).Default(true);
        b.Property("ScrollBars", &TCustomMemo::ScrollBars, &TCustomMemo::SetScrollBars).Default(ssNone);
        b.Property("WantReturns", &TCustomMemo::WantReturns, &TCustomMemo::SetWantReturns).Default(true);
        b.Property("WantTabs", &TCustomMemo::WantTabs, &TCustomMemo::SetWantTabs).Default(false);
    });
}

void TCustomMemo::CreateParams(TCreateParams& p)
{
    TCustomEdit::CreateParams(p);
    // The edit's style set this for a single line; left in, it would keep the memo from ever
    // wrapping.
    p.Style &= ~static_cast<DWORD>(ES_AUTOHSCROLL);
    p.Style |= MultiLineStyle(wordWrap_, scrollBars_);
}

void TCustomMemo::SetWordWrap(bool value)
{
    if (value == wordWrap_) return;
    wordWrap_ = value;
    if (HandleAllocated()) RecreateWnd();
}

void TCustomMemo::SetScrollBars(TScrollStyle value)
{
    if (value == scrollBars_) return;
    scrollBars_ = value;
    if (HandleAllocated()) RecreateWnd();
}

POINT TCustomMemo::CaretPos() const
{
    if (!handle_) return POINT{0, 0};
    // The window counts line offsets in bytes, the caret in characters.
    const std::string text = TWinControl::Text();
    const int caret = CaretIndex();
    const auto line =
        static_cast<int>(SendMessageA(handle_, EM_LINEFROMCHAR, static_cast<WPARAM>(CharToByte(text, caret)), 0));
    const auto start = static_cast<int>(SendMessageA(handle_, EM_LINEINDEX, static_cast<WPARAM>(line), 0));
    return POINT{caret - ByteToChar(text, start), line};
}

void TCustomMemo::SetCaretPos(POINT value)
{
    const std::string text = TWinControl::Text();
    const auto lines = static_cast<int>(SendMessageA(Handle(), EM_GETLINECOUNT, 0, 0));
    const int line = std::clamp(static_cast<int>(value.y), 0, std::max(0, lines - 1));
    const auto start = static_cast<int>(SendMessageA(Handle(), EM_LINEINDEX, static_cast<WPARAM>(line), 0));
    // EM_LINELENGTH takes the position of a character in the line, not the line's number, hence
    // start.
    const auto length = static_cast<int>(SendMessageA(Handle(), EM_LINELENGTH, static_cast<WPARAM>(start), 0));
    const int first = ByteToChar(text, start);
    // The column stops at the end of the line: a line holding only "é" is 2 bytes but 1 character
    // long, so an x of 9 becomes 1.
    const int column = std::clamp(static_cast<int>(value.x), 0, ByteToChar(text, start + length) - first);
    SetSelStart(first + column);
    SetSelLength(0);
}

void TCustomMemo::Dispatch(TMessage& m)
{
    if (m.Msg == WM_GETDLGCODE) {
        TCustomEdit::Dispatch(m);
        // A multi-line edit window claims all keys by itself. The answer is rebuilt from the two
        // settings, so that Tab and Return can serve the form's navigation when the memo does not
        // want them.
        m.Result &= ~DLGC_WANTALLKEYS;
        if (wantTabs_) m.Result |= DLGC_WANTTAB;
        else m.Result &= ~DLGC_WANTTAB;
        if (wantReturns_) m.Result |= DLGC_WANTALLKEYS;
        return;
    }
    // The characters are dropped as well, since one that still arrives would be entered into the
    // text.
    if (m.Msg == WM_CHAR && ((m.WParam == '\r' && !wantReturns_) || (m.WParam == '\t' && !wantTabs_))) return;
    TCustomEdit::Dispatch(m);
}

TClass TMemo::StaticClass()
{
    return DefineClass<TMemo, TCustomMemo>("TMemo", [](ClassBuilder<TMemo>& b) {
        b.Property("Lines", &TMemo::Lines, &TMemo::SetLines);
    });
}

void TMemo::Construct(TComponent* owner)
{
    TCustomMemo::Construct(owner);
    lines_.reset(new TMemoStrings(*this));
    SetBounds(0, 0, 185, 89);
    SetAutoSelect(false);
}

void TMemo::Destroy()
{
    // The strings hold a reference to this memo, so they go before the base is torn down.
    lines_.reset();
    TCustomMemo::Destroy();
}

// ---- TRadioButton ---------------------------------------------------------------------------------

TClass TRadioButton::StaticClass()
{
    return DefineClass<TRadioButton, TWinControl>("TRadioButton", [](ClassBuilder<TRadioButton>& b) {
        b.Property("Checked", &TRadioButton::Checked, &TRadioButton::SetChecked).Default(false);
        b.Property("Alignment", &TRadioButton::Alignment, &TRadioButton::SetAlignment).Default(taRightJustify);
        // Checked sets TabStop too: a form keeps TabStop where it differs.
        b.Property("TabStop", &TRadioButton::TabStop, &TRadioButton::SetStreamedTabStop).Stored(&TRadioButton::IsTabStopStored);
    });
}

void TRadioButton::SetStreamedTabStop(bool value)
{
    // Read before Checked, which would set it again: Loaded applies it.
    if (IsLoading()) loadedTabStop_ = value;
    SetTabStop(value);
}

// SetChecked makes TabStop follow Checked, so only a difference needs storing: a checked button
// with TabStop off is stored, one with it on is not.
bool TRadioButton::IsTabStopStored() const { return TabStop() != checked_; }

void TRadioButton::Loaded()
{
    TWinControl::Loaded();
    if (loadedTabStop_) SetTabStop(*loadedTabStop_);
    loadedTabStop_.reset();
}

void TRadioButton::Construct(TComponent* owner)
{
    TWinControl::Construct(owner);
    controlStyle_ = {csSetCaption, csDoubleClicks};
    SetBounds(0, 0, 113, 17);
}

void TRadioButton::CreateParams(TCreateParams& p)
{
    TWinControl::CreateParams(p);
    StandardClass(*this, p);
    CreateSubClass(p, "BUTTON");
    // Not the automatic style: the window leaves its mark alone on a click, and SetChecked moves
    // it with BM_SETCHECK.
    p.Style |= BS_RADIOBUTTON;
    if (alignment_ == taLeftJustify) p.Style |= BS_LEFTTEXT;
}

void TRadioButton::SetAlignment(TLeftRight value)
{
    if (value == alignment_) return;
    alignment_ = value;
    RecreateWnd();
}

void TRadioButton::CreateWnd()
{
    TWinControl::CreateWnd();
    SendMessageA(handle_, BM_SETCHECK, checked_ ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TRadioButton::SetChecked(bool value)
{
    if (value == checked_) return;
    checked_ = value;
    // Tab reaches the checked button of a group only.
    SetTabStop(value);
    if (HandleAllocated()) SendMessageA(handle_, BM_SETCHECK, value ? BST_CHECKED : BST_UNCHECKED, 0);
    // Unchecking ends here, without a click and without touching the siblings, so the
    // SetChecked(false) calls below do not spread further.
    if (!value) return;
    if (Parent())
        for (int i = 0; i < Parent()->ControlCount(); ++i)
            if (auto* other = As<TRadioButton>(Parent()->Controls(i)); other && other != this) other->SetChecked(false);
    // Called last, when the siblings are already cleared, so a click handler finds this as the
    // checked radio button among them.
    if (!clicksDisabled_) Click();
}

void TRadioButton::SetCheckedQuietly(bool value)
{
    // SetChecked would end in Click(). The earlier value is restored, also when an exception
    // leaves, so a nested call does not end the outer one's silence.
    const bool was = clicksDisabled_;
    clicksDisabled_ = true;
    quelvo::sys::ScopeGuard restore([this, was] { clicksDisabled_ = was; });
    SetChecked(value);
}

TClass TRadioButton::GetActionLinkClass() { return TButtonActionLink::StaticClass(); }

void TRadioButton::ActionChange(TObject* sender, bool checkDefaults)
{
    TWinControl::ActionChange(sender, checkDefaults);
    // With checkDefaults, a button already checked keeps its own state; otherwise the action
    // decides.
    if (auto* action = As<TCustomAction>(sender); action && (!checkDefaults || !checked_))
        SetCheckedQuietly(action->Checked());
}

void TRadioButton::Dispatch(TMessage& m)
{
    if (m.Msg == CN_COMMAND && HIWORD(m.WParam) == BN_CLICKED) {
        // A click on the button already checked stops at SetChecked's comparison and raises
        // nothing.
        SetChecked(true);
        return;
    }
    TWinControl::Dispatch(m);
}

// ---- TCheckBox --------------------------------------------------------------------------------

const TEnumInfo& EnumTypeInfo(TCheckBoxState*)
{
    static const TEnumInfo info{"TCheckBoxState", {"cbUnchecked", "cbChecked", "cbGrayed"}, 0};
    return info;
}

TClass TCheckBox::StaticClass()
{
    return DefineClass<TCheckBox, TWinControl>("TCheckBox", [](ClassBuilder<TCheckBox>& b) {
        b.Property("Checked", &TCheckBox::Checked, &TCheckBox::SetChecked).Default(false);
        b.Property("State", &TCheckBox::State, &TCheckBox::SetState).Default(cbUnchecked);
        b.Property("AllowGrayed", &TCheckBox::AllowGrayed, &TCheckBox::SetAllowGrayed).Default(false);
    });
}

void TCheckBox::Construct(TComponent* owner)
{
    TWinControl::Construct(owner);
    // The button window reports clicks itself (BN_CLICKED).
    controlStyle_ = {csSetCaption, csDoubleClicks};
    SetBounds(0, 0, 97, 17);
    SetTabStop(true);
}

void TCheckBox::CreateParams(TCreateParams& p)
{
    TWinControl::CreateParams(p);
    StandardClass(*this, p);
    CreateSubClass(p, "BUTTON");
    // Neither style is automatic: the window only reports the click, and Toggle() chooses the next
    // state.
    p.Style |= allowGrayed_ ? BS_3STATE : BS_CHECKBOX;
}

void TCheckBox::CreateWnd()
{
    TWinControl::CreateWnd();
    // The state is sent as its number, so the enum must keep the order of BST_UNCHECKED (0),
    // BST_CHECKED (1) and BST_INDETERMINATE (2).
    SendMessageA(handle_, BM_SETCHECK, static_cast<WPARAM>(state_), 0);
}

void TCheckBox::SetState(TCheckBoxState value)
{
    if (value == state_) return;
    state_ = value;
    if (HandleAllocated()) SendMessageA(handle_, BM_SETCHECK, static_cast<WPARAM>(state_), 0);
    // Changes made by the program raise a click too; SetCheckedQuietly is the way around that.
    if (!clicksDisabled_) Click();
}

void TCheckBox::SetCheckedQuietly(bool value)
{
    const bool was = clicksDisabled_;
    clicksDisabled_ = true;
    quelvo::sys::ScopeGuard restore([this, was] { clicksDisabled_ = was; });
    SetChecked(value);
}

TClass TCheckBox::GetActionLinkClass() { return TButtonActionLink::StaticClass(); }

void TCheckBox::ActionChange(TObject* sender, bool checkDefaults)
{
    TWinControl::ActionChange(sender, checkDefaults);
    // With checkDefaults, only an unchecked box takes the action's value; a checked or grayed one
    // keeps its state.
    if (auto* action = As<TCustomAction>(sender); action && (!checkDefaults || state_ == cbUnchecked))
        SetCheckedQuietly(action->Checked());
}

// ---- TButtonActionLink ----------------------------------------------------------------------------

TClass TButtonActionLink::StaticClass()
{
    return DefineClass<TButtonActionLink, TWinControlActionLink>("TButtonActionLink");
}

// Followed while the client shows the action's Checked (a grayed box does not).
bool TButtonActionLink::IsCheckedLinked() const
{
    if (!TWinControlActionLink::IsCheckedLinked()) return false;
    const bool wanted = CustomAction()->Checked();
    if (auto* box = As<TCheckBox>(Client())) return box->State() == (wanted ? cbChecked : cbUnchecked);
    if (auto* radio = As<TRadioButton>(Client())) return radio->Checked() == wanted;
    return false;
}

void TButtonActionLink::SetChecked(bool value)
{
    // The quiet setters are used so that a value coming from the action does not raise a click. A
    // client of another type is left as it is.
    if (auto* box = As<TCheckBox>(Client())) box->SetCheckedQuietly(value);
    else if (auto* radio = As<TRadioButton>(Client())) radio->SetCheckedQuietly(value);
}

void TCheckBox::Toggle()
{
    // With AllowGrayed the round is unchecked, grayed, checked, unchecked; without it, unchecked
    // and checked alternate. A box grayed by the program still leaves that state for checked.
    switch (state_) {
    case cbUnchecked:
        SetState(allowGrayed_ ? cbGrayed : cbChecked);
        break;
    case cbChecked:
        SetState(cbUnchecked);
        break;
    case cbGrayed:
        SetState(cbChecked);
        break;
    }
}

void TCheckBox::Dispatch(TMessage& m)
{
    if (m.Msg == CN_COMMAND && HIWORD(m.WParam) == BN_CLICKED) {
        Toggle();
        return;
    }
    TWinControl::Dispatch(m);
}

void FillStringsWindow(HWND window, const TStrings& items, UINT resetMsg, UINT addMsg, UINT selectMsg, int index)
{
    // The caller passes the messages, so one loop serves window classes with different message
    // numbers. The old items go first, as adding would append to them, and the selection comes
    // last because it needs the items in place; an index of -1 selects none.
    SendMessageA(window, resetMsg, 0, 0);
    for (int i = 0; i < items.Count(); ++i) SendMessageA(window, addMsg, 0, reinterpret_cast<LPARAM>(items.Get(i).c_str()));
    SendMessageA(window, selectMsg, static_cast<WPARAM>(index), 0);
}

}  // namespace hostlib
