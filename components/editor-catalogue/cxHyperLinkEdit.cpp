/*
 * Turns a text editor into a link that can be opened, both as a live control and as a painted
 * cell. The link settings live in the properties object; the style, the view info and the editor
 * read them from there and keep no copies. Text gets its prefix during validation and again when
 * the link is started, through the same function, so text that was never completed can still open.
 * Double click, single click and the start key all end in one method, where assigned handlers take
 * the place of the shell and a scheme check decides what the shell receives.
 */
#include "components/editor-catalogue/cxHyperLinkEdit.h"

#include <cctype>

#include "components/editors/cxEditConsts.h"
#include "platform/hostlib/core/filer.h"
#include "platform/hostlib/core/format.h"
#include "platform/hostlib/visual/forms.h"
#include "platform/system/scope_guard.h"
#include "platform/system/shell.h"
#include "platform/windows/winuser.h"

using namespace hostlib;

namespace {

// The letters, digits, "+", "-" and "." of a scheme after its first letter,
// then ":" and "//" (mailto: takes no slashes).
bool StartsWithScheme(const std::string& text)
{
    if (StartsText("mailto:", text)) return true;
    // The cast matters: the <cctype> functions are undefined for negative values, which a plain
    // char can hold for non-ASCII text.
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
    size_t i = 1;
    while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '+' ||
                               text[i] == '-' || text[i] == '.'))
        ++i;
    return text.compare(i, 3, "://") == 0;
}

}  // namespace

bool cxIsOpenableLink(const std::string& address)
{
    for (const char* scheme : {"http://", "https://", "ftp://", "mailto:"})
        if (StartsText(scheme, address) && address.size() > std::string_view(scheme).size()) return true;
    return false;
}

// ---- properties ---------------------------------------------------------------------------------

TClass TcxCustomHyperLinkEditProperties::StaticClass()
{
    return DefineClass<TcxCustomHyperLinkEditProperties, TcxCustomTextEditProperties>(
        "TcxCustomHyperLinkEditProperties");
}

TClass TcxHyperLinkEditProperties::StaticClass()
{
    return DefineClass<TcxHyperLinkEditProperties, TcxCustomHyperLinkEditProperties>(
        "TcxHyperLinkEditProperties", [](ClassBuilder<TcxHyperLinkEditProperties>& b) {
            using P = TcxHyperLinkEditProperties;
            b.Property("AutoComplete", &P::AutoComplete, &P::SetAutoComplete).Default(true);
            // The default has to agree with what Construct() sets, since a value equal to its
            // default is left out of the stream and must come back from construction.
            b.Property("AutoSelect", &P::AutoSelect, &P::SetAutoSelect).Default(false);
            b.Property("ImeMode", &P::ImeMode, &P::SetImeMode).Default(imDontCare);
            b.Property("ImeName", &P::ImeName, &P::SetImeName);
            b.Property("LinkColor", &P::LinkColor, &P::SetLinkColor).Default(clBlue).Idents(&ColorIdents());
            b.Property("LookupItems", &P::LookupItems, &P::SetLookupItems);
            b.Property("LookupItemsSorted", &P::LookupItemsSorted, &P::SetLookupItemsSorted).Default(false);
            // Streamed by DefineProperties, and only when it is not the resource text.
            b.Property("Prefix", &P::Prefix, &P::SetPrefix).Stored([](const P&) { return false; });
            b.Property("SingleClick", &P::SingleClick, &P::SetSingleClick).Default(false);
            // The same number as the initial value of startKey_; change both together.
            b.Property("StartKey", &P::StartKey, &P::SetStartKey).Default(16397);
            b.EventProperty("OnStartClick", &P::OnStartClick);
        });
}

void TcxCustomHyperLinkEditProperties::Construct(TPersistent* owner)
{
    TcxCustomTextEditProperties::Construct(owner);
    SetAutoSelect(false);
    // Starting from the resource text makes IsPrefixStored() false until another prefix is set.
    prefix_ = cxGetResourceString(cxSEditHyperLinkPrefix);
}

void TcxCustomHyperLinkEditProperties::Assign(TPersistent* source)
{
    auto* other = As<TcxCustomHyperLinkEditProperties>(source);
    // A source of another kind has no link settings, so the inherited method alone decides what to
    // do with it.
    if (!other) {
        TcxCustomTextEditProperties::Assign(source);
        return;
    }
    BeginUpdate();
    // The guard pairs EndUpdate() with BeginUpdate() on every way out, including an exception from
    // the inherited Assign().
    quelvo::sys::ScopeGuard endUpdate([this] { EndUpdate(); });
    TcxCustomTextEditProperties::Assign(source);
    // The auto-complete flag, prefix and start key are copied straight into their fields because
    // their setters notify nobody either; colour and single click go through setters that call
    // Changed().
    autoComplete_ = other->autoComplete_;
    SetLinkColor(other->linkColor_);
    prefix_ = other->prefix_;
    SetSingleClick(other->singleClick_);
    startKey_ = other->startKey_;
    OnStartClick = other->OnStartClick;
}

bool TcxCustomHyperLinkEditProperties::IsPrefixStored() const
{
    return prefix_ != cxGetResourceString(cxSEditHyperLinkPrefix);
}

void TcxCustomHyperLinkEditProperties::DefineProperties(TFiler& filer)
{
    TcxCustomTextEditProperties::DefineProperties(filer);
    // This is the one path by which the prefix is written, as the published property of the same
    // name is declared never stored. Reading sets the field directly, without a change
    // notification.
    filer.DefineProperty(
        "Prefix", [this](TReader& reader) { prefix_ = reader.ReadString(); },
        [this](TWriter& writer) { writer.WriteString(prefix_); }, IsPrefixStored());
}

TClass TcxCustomHyperLinkEditProperties::GetStyleClass() { return TcxHyperLinkStyle::StaticClass(); }
TClass TcxCustomHyperLinkEditProperties::GetViewDataClass() { return TcxHyperLinkEditViewData::StaticClass(); }
TClass TcxCustomHyperLinkEditProperties::GetViewInfoClass() { return TcxHyperLinkEditViewInfo::StaticClass(); }

TcxEditSupportedOperations TcxCustomHyperLinkEditProperties::GetSupportedOperations()
{
    TcxEditSupportedOperations result = TcxCustomTextEditProperties::GetSupportedOperations();
    // The result depends on a setting that can change at run time, so it must be asked for again
    // after SetSingleClick().
    if (singleClick_) result.Include(esoAlwaysHotTrack);
    return result;
}

void TcxCustomHyperLinkEditProperties::SetLinkColor(TColor value)
{
    if (value == linkColor_) return;
    linkColor_ = value;
    Changed();
}

void TcxCustomHyperLinkEditProperties::SetSingleClick(bool value)
{
    if (value == singleClick_) return;
    singleClick_ = value;
    Changed();
}

std::string TcxCustomHyperLinkEditProperties::AddPrefixTo(const std::string& text)
{
    // The trimmed copy serves the tests and the prefixed result, while an unchanged return keeps
    // the outer spaces. With Prefix "x:", " ab " gives "x:ab", and passing that in again returns
    // it as it is, so a second call adds no second prefix.
    const std::string trimmed = Trim(text);
    if (prefix_.empty() || trimmed.empty()) return text;
    // A scheme of its own, in any case, needs no prefix: "https://a" stays.
    if (StartsText(prefix_, trimmed) || StartsWithScheme(trimmed)) return text;
    return prefix_ + trimmed;
}

void TcxCustomHyperLinkEditProperties::ValidateDisplayValue(Variant& displayValue, std::string& errorText,
                                                            bool& error, TcxCustomEdit* edit)
{
    // Done before the inherited validation so that it checks the completed text. With AutoComplete
    // off the value stays as typed, and DoStart() still adds the prefix when opening.
    if (autoComplete_) displayValue = Variant(AddPrefixTo(VarToStr(displayValue)));
    TcxCustomTextEditProperties::ValidateDisplayValue(displayValue, errorText, error, edit);
}

// ---- style, view data and view info -----------------------------------------------------------

TClass TcxHyperLinkStyle::StaticClass() { return DefineClass<TcxHyperLinkStyle, TcxEditStyle>("TcxHyperLinkStyle"); }

TColor TcxHyperLinkStyle::GetTextColor() const
{
    // A holder style keeps its inherited colour; other styles take LinkColor from the active
    // properties of the editor that contains them, or blue when there is no such editor or its
    // properties are of another kind.
    if (IsHolder()) return TcxEditStyle::GetTextColor();
    auto* edit = As<TcxCustomEdit>(GetContainer());
    auto* properties = edit ? As<TcxCustomHyperLinkEditProperties>(edit->ActiveProperties()) : nullptr;
    return properties ? properties->LinkColor() : clBlue;
}

TFontStyles TcxHyperLinkStyle::GetTextStyle() const
{
    // Unlike the colour, the underline is added for holder styles too.
    TFontStyles result = TcxEditStyle::GetTextStyle();
    result.Include(fsUnderline);
    return result;
}

TClass TcxHyperLinkEditViewData::StaticClass()
{
    return DefineClass<TcxHyperLinkEditViewData, TcxCustomTextEditViewData>("TcxHyperLinkEditViewData");
}

void TcxHyperLinkEditViewData::Calculate(TcxCanvas* canvas, const RECT& bounds, const POINT& p, TcxMouseButton button,
                                         TShiftState shift, TcxCustomEditViewInfo* viewInfo, bool isMouseEvent)
{
    TcxCustomTextEditViewData::Calculate(canvas, bounds, p, button, shift, viewInfo, isMouseEvent);
    // The static cast relies on GetViewInfoClass() of the properties naming this view info class
    // or a descendant. The pointer set here is what PrepareCanvasFont() tests later.
    static_cast<TcxHyperLinkEditViewInfo*>(viewInfo)->HyperLinkEdit = As<TcxCustomHyperLinkEdit>(Edit);
}

TClass TcxHyperLinkEditViewInfo::StaticClass()
{
    return DefineClass<TcxHyperLinkEditViewInfo, TcxCustomTextEditViewInfo>("TcxHyperLinkEditViewInfo");
}

bool TcxHyperLinkEditViewInfo::IsHotTrack() const
{
    auto* properties = As<TcxCustomHyperLinkEditProperties>(EditProperties);
    return TcxCustomTextEditViewInfo::IsHotTrack() || (properties && properties->SingleClick());
}

// The point is ignored, as hot tracking does not depend on where in the editor the mouse is.
bool TcxHyperLinkEditViewInfo::IsHotTrack(POINT) const { return IsHotTrack(); }

void TcxHyperLinkEditViewInfo::PrepareCanvasFont(TcxCanvas* canvas)
{
    TcxCustomTextEditViewInfo::PrepareCanvasFont(canvas);
    // With a live editor, TcxHyperLinkStyle already supplies the underline and colour.
    if (HyperLinkEdit) return;
    TFontStyles style = canvas->Font()->Style();
    style.Include(fsUnderline);
    canvas->Font()->SetStyle(style);
    auto* properties = As<TcxCustomHyperLinkEditProperties>(EditProperties);
    // A selected cell keeps its calculated text colour, so the link colour does not replace it on
    // the selection background.
    if (IsSelected) canvas->Font()->SetColor(TextColor);
    else if (properties) canvas->Font()->SetColor(properties->LinkColor());
}

// ---- editor ---------------------------------------------------------------------------------------

TClass TcxCustomHyperLinkEdit::StaticClass()
{
    return DefineClass<TcxCustomHyperLinkEdit, TcxCustomTextEdit>("TcxCustomHyperLinkEdit");
}

TClass TcxHyperLinkEdit::StaticClass()
{
    return DefineClass<TcxHyperLinkEdit, TcxCustomHyperLinkEdit>("TcxHyperLinkEdit", [](ClassBuilder<TcxHyperLinkEdit>& b) {
        PublishTextEdit(b);
    });
}

// This and the next method tie the published editor and properties classes together; the static
// casts in TcxHyperLinkEdit depend on that pairing.
TClass TcxCustomHyperLinkEditProperties::GetContainerClass() { return TcxHyperLinkEdit::StaticClass(); }
TClass TcxCustomHyperLinkEdit::GetPropertiesClass() const { return TcxHyperLinkEditProperties::StaticClass(); }

// Runs the editor's own handler and then, with a repository item, that of the active properties,
// so both may run for one start. The result tells that a handler was assigned, not what it did.
bool TcxCustomHyperLinkEdit::DoOnStartClick()
{
    bool assigned = false;
    if (Properties()->OnStartClick) {
        assigned = true;
        Properties()->OnStartClick(this);
    }
    if (RepositoryItem() && ActiveProperties()->OnStartClick) {
        assigned = true;
        ActiveProperties()->OnStartClick(this);
    }
    return assigned;
}

void TcxCustomHyperLinkEdit::DoStart()
{
    if (DoOnStartClick()) return;
    const std::string text = Text();
    if (Trim(text).empty()) return;
    // Only web and mail addresses: a path or a program name opens nothing.
    const std::string address = Trim(Properties()->AddPrefixTo(text));
    if (!cxIsOpenableLink(address)) return;
    ShellExecuteA(nullptr, "OPEN", address.c_str(), nullptr, nullptr, SW_SHOWMAXIMIZED);
}

void TcxCustomHyperLinkEdit::KeyDown(WORD& key, TShiftState shift)
{
    const TShortCut shortCut = ShortCut(key, shift);
    // The test for 0 keeps a StartKey of 0 from matching a key press that yields no shortcut.
    if (shortCut != 0 && shortCut == ActiveProperties()->StartKey()) {
        DoStart();
        // Clearing the key marks it as handled, so it is not processed further as input.
        key = 0;
        return;
    }
    TcxCustomEdit::KeyDown(key, shift);
}

bool TcxCustomHyperLinkEdit::InClientRect(int x, int y) const
{
    const RECT r = ViewInfo()->ClientRect;
    // Right and bottom are exclusive, as usual for a Windows RECT: with left 0 and right 100, x =
    // 99 is inside and 100 is not.
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

void TcxCustomHyperLinkEdit::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    TcxCustomTextEdit::MouseDown(button, shift, x, y);
    // Requires SingleClick off, while MouseUp() requires it on, so a double click does not start
    // the link through both.
    if (button == mbLeft && InClientRect(x, y) && !ActiveProperties()->SingleClick() && shift.Contains(ssDouble))
        DoStart();
}

void TcxCustomHyperLinkEdit::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    TcxCustomTextEdit::MouseUp(button, shift, x, y);
    // An empty selection tells a click from a drag that selected text, which must not open the
    // link.
    if (button == mbLeft && InClientRect(x, y) && ActiveProperties()->SingleClick() && SelLength() == 0) DoStart();
}

void TcxCustomHyperLinkEdit::PutOnHandCursor()
{
    // Callers first check that the hand is not already showing; otherwise the hand itself would be
    // saved and MouseLeave() could not bring back the earlier cursor.
    savedCursor_ = Cursor();
    // The inner edit is a control with its own cursor, so it is set along with the outer one.
    if (InnerEdit()) InnerEdit()->GetControl()->SetCursor(crHandPoint);
    SetCursor(crHandPoint);
}

void TcxCustomHyperLinkEdit::MouseEnter(TControl* control)
{
    TcxCustomTextEdit::MouseEnter(control);
    if (ActiveProperties()->SingleClick() && Cursor() != crHandPoint) PutOnHandCursor();
}

void TcxCustomHyperLinkEdit::MouseLeave(TControl* control)
{
    TcxCustomTextEdit::MouseLeave(control);
    if (!ActiveProperties()->SingleClick()) return;
    if (InnerEdit()) InnerEdit()->GetControl()->SetCursor(savedCursor_);
    SetCursor(savedCursor_);
}

void TcxCustomHyperLinkEdit::ActivateByMouse(TShiftState shift, int x, int y, TcxCustomEditData*& editData)
{
    // Covers an in-place editor activated by a click before MouseEnter() has put on the hand. The
    // direct Win32 call changes the visible pointer at once, without waiting for the next mouse
    // move.
    if (IsInplace() && ActiveProperties()->SingleClick() && Cursor() != crHandPoint) {
        PutOnHandCursor();
        ::SetCursor(Screen->Cursors(crHandPoint));
    }
    TcxCustomTextEdit::ActivateByMouse(shift, x, y, editData);
}

// In place with SingleClick the activating click must leave the selection
// empty, so that its release opens the link.
void TcxCustomHyperLinkEdit::SelectAll()
{
    if (IsInplace() && ActiveProperties()->SingleClick()) return;
    TcxCustomTextEdit::SelectAll();
}

// The value shown anew and the editor sized anew reach the change and
// resize handlers, which may free the editor.
void TcxCustomHyperLinkEdit::PropertiesChanged(TObject* sender)
{
    // Taken before the inherited call, because afterwards no member may be touched until the token
    // confirms that the editor still exists.
    const auto alive = AliveToken();
    TcxCustomTextEdit::PropertiesChanged(sender);
    if (*alive)
        ContainerStyleChanged(Style());
}

// ---- unit start-up ------------------------------------------------------------------------------

namespace {
// Initialised at compile time, so it is ready even if start-up is called during the initialisation
// of other globals.
constinit TcxEditUnitStarts gHyperLinkEditStarts;
}  // namespace

void cxHyperLinkEditInitialize()
{
    // Registration depends on the result of Start(), so calls for which it returns false do not
    // register the class again.
    if (gHyperLinkEditStarts.Start())
        GetRegisteredEditProperties()->Register(TcxHyperLinkEditProperties::StaticClass(),
                                                cxGetResourceString(scxSEditRepositoryHyperLinkItem));
}

void cxHyperLinkEditFinalize()
{
    gHyperLinkEditStarts.End();
}
