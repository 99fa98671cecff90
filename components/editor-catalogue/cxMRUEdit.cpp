/*
 * Keeps a history of entered texts in a combo box's item list and runs the ellipsis button beside
 * it. The properties own the list, its limit and the two buttons; the editor feeds the list
 * through AddItem when an edit is posted, when it is deactivated, or when a stand-alone editor
 * loses the focus. Text remembered on entering lets the last two skip unchanged input. The code
 * counts on the ellipsis being button 1, so that position must not change.
 */
#include "components/editor-catalogue/cxMRUEdit.h"

#include "components/editors/cxEditConsts.h"
#include "platform/hostlib/core/format.h"
#include "platform/system/scope_guard.h"

using namespace hostlib;

// ---- properties ---------------------------------------------------------------------------------

TClass TcxCustomMRUEditProperties::StaticClass()
{
    return DefineClass<TcxCustomMRUEditProperties, TcxCustomComboBoxProperties>("TcxCustomMRUEditProperties");
}

TClass TcxMRUEditProperties::StaticClass()
{
    return DefineClass<TcxMRUEditProperties, TcxCustomMRUEditProperties>(
        "TcxMRUEditProperties", [](ClassBuilder<TcxMRUEditProperties>& b) {
            using P = TcxMRUEditProperties;
            PublishComboBoxProperties(b, false);
            b.Property("LookupItems", &P::LookupItems, &P::SetLookupItems);
            b.Property("MaxItemCount", &P::MaxItemCount, &P::SetMaxItemCount).Default(0);
            b.Property("ShowEllipsis", &P::ShowEllipsis, &P::SetShowEllipsis).Default(true);
            b.EventProperty("OnButtonClick", &P::OnButtonClick);
        });
}

void TcxCustomMRUEditProperties::Construct(TPersistent* owner)
{
    TcxCustomComboBoxProperties::Construct(owner);
    // The base construction has to come first: the new button must land at index 1, behind the
    // drop-down button, because SetShowEllipsis, PropertiesChanged and DoButtonClick all look for
    // it there.
    auto* ellipsis = static_cast<TcxEditButton*>(Buttons()->Add());
    SetGlyphButtonIndex(1);
    ellipsis->SetKind(bkEllipsis);
    ellipsis->SetDefault(true);
    SetDropDownListStyle(lsEditList);
    SetMRUMode(true);
}

void TcxCustomMRUEditProperties::Assign(TPersistent* source)
{
    auto* other = As<TcxCustomMRUEditProperties>(source);
    if (!other) {
        TcxCustomComboBoxProperties::Assign(source);
        return;
    }
    // Groups the base's changes and those below into one update, which the guard closes even if a
    // setter throws. Sources of another kind are left to the base alone.
    BeginUpdate();
    quelvo::sys::ScopeGuard endUpdate([this] { EndUpdate(); });
    TcxCustomComboBoxProperties::Assign(source);
    SetMaxItemCount(other->maxItemCount_);
    SetShowEllipsis(other->showEllipsis_);
    OnButtonClick = other->OnButtonClick;
}

void TcxCustomMRUEditProperties::Update(TcxCustomEditProperties* properties)
{
    // Null, properties of another kind and the object itself are passed over; assigning the list
    // to itself would serve nothing.
    if (auto* other = As<TcxCustomMRUEditProperties>(properties); other && other != this)
        other->LookupItems()->Assign(LookupItems());
}

void TcxCustomMRUEditProperties::CheckItemCount()
{
    // A limit of 0 means no limit. Items are cut from the end, where the oldest ones stand.
    if (maxItemCount_ <= 0) return;
    TStringList* items = Items();
    while (items->Count() > maxItemCount_) items->Delete(items->Count() - 1);
}

void TcxCustomMRUEditProperties::SetMaxItemCount(int value)
{
    // Negative limits become 0 and so lift the cap. Lowering the limit from 10 to 3 cuts a longer
    // list at once, before the change is announced.
    value = std::max(value, 0);
    if (value == maxItemCount_) return;
    maxItemCount_ = value;
    CheckItemCount();
    Changed();
}

void TcxCustomMRUEditProperties::SetShowEllipsis(bool value)
{
    if (value == showEllipsis_) return;
    BeginUpdate();
    quelvo::sys::ScopeGuard endUpdate([this] { EndUpdate(); });
    showEllipsis_ = value;
    // The ellipsis is hidden rather than deleted, which keeps its index and settings for when it
    // is shown again. The glyph moves to button 0 meanwhile.
    if (Buttons()->Count() > 1) Buttons()->Items(1)->SetVisible(value);
    SetGlyphButtonIndex(value ? 1 : 0);
    Changed();
}

// ---- the editor ---------------------------------------------------------------------------------

TClass TcxCustomMRUEdit::StaticClass()
{
    return DefineClass<TcxCustomMRUEdit, TcxCustomComboBox>("TcxCustomMRUEdit");
}

TClass TcxMRUEdit::StaticClass()
{
    return DefineClass<TcxMRUEdit, TcxCustomMRUEdit>("TcxMRUEdit", [](ClassBuilder<TcxMRUEdit>& b) {
        PublishTextEdit(b);
    });
}

TClass TcxCustomMRUEditProperties::GetContainerClass() { return TcxMRUEdit::StaticClass(); }
TClass TcxCustomMRUEdit::GetPropertiesClass() const { return TcxMRUEditProperties::StaticClass(); }

void TcxCustomMRUEdit::AddItem(const std::string& text)
{
    if (text.empty()) return;
    TcxCustomMRUEditProperties* properties = ActiveProperties();
    TStringList* items = properties->Items();
    // With a limit of 3 and the list Ann, Bob, Cy, adding "bob" gives Bob, Ann, Cy, while adding
    // "Dan" gives Dan, Ann, Bob. Only an insertion can exceed the limit, so only that branch
    // trims; a text already first changes nothing.
    int found = -1;
    for (int i = 0; i < items->Count() && found < 0; ++i)
        if (AnsiCompareText(items->Get(i), text) == 0) found = i;
    if (found < 0) {
        items->Insert(0, text);
        properties->CheckItemCount();
    } else if (found > 0) {
        items->Move(found, 0);
    }
}

void TcxCustomMRUEdit::DoEnter()
{
    // The enter's handlers may free the editor.
    const auto alive = AliveToken();
    TcxCustomComboBox::DoEnter();
    // Taken after the base call, so text set by an enter handler counts as the starting point and
    // not as the user's change.
    if (*alive) textOnEnter_ = Text();
}

void TcxCustomMRUEdit::AddChangedText()
{
    const std::string text = Text();
    // This comparison respects case, unlike the one in AddItem, so retyping a text in other
    // letters moves its item up without altering it.
    if (text != textOnEnter_ && CanModify()) AddItem(text);
}

bool TcxCustomMRUEdit::Deactivate()
{
    const bool result = TcxCustomComboBox::Deactivate();
    AddChangedText();
    return result;
}

// A cell's editor is deactivated by its list control; a stand-alone one is
// left behind when it loses the focus.
void TcxCustomMRUEdit::DoExit()
{
    // The exit's handlers may free the editor.
    const auto alive = AliveToken();
    TcxCustomComboBox::DoExit();
    if (*alive && !IsInplace() && !IsDestroying()) AddChangedText();
}

void TcxCustomMRUEdit::BeforePosting()
{
    TcxCustomComboBox::BeforePosting();
    // Posting adds the text even if it equals the one on entering. A later AddChangedText with the
    // same text finds it already first and does nothing.
    if (!IsNavigationPosting() && CanModify()) AddItem(Text());
}

void TcxCustomMRUEdit::DoButtonClick(int buttonVisibleIndex)
{
    TcxCustomEditViewInfo* viewInfo = ViewInfo();
    if (buttonVisibleIndex < 0 || buttonVisibleIndex >= viewInfo->ButtonCount()) return;
    // The argument counts visible buttons, so it is translated to the index in the button
    // collection before the ellipsis is recognised.
    if (viewInfo->ButtonsInfo[static_cast<size_t>(buttonVisibleIndex)]->ButtonIndex != 1) return;
    if (Properties()->OnButtonClick) Properties()->OnButtonClick(this);
    // With a repository item the active properties are the shared ones, so their handler runs
    // after the editor's own. Without one this call is skipped, or the same handler could run
    // twice.
    if (RepositoryItem() && ActiveProperties()->OnButtonClick) ActiveProperties()->OnButtonClick(this);
}

void TcxCustomMRUEdit::PropertiesChanged(TObject* sender)
{
    TcxCustomMRUEditProperties* properties = ActiveProperties();
    TcxEditButtons* buttons = properties->Buttons();
    const bool noGlyph = properties->ButtonGlyph()->Empty();
    {
        // Choosing a button's kind changes the very properties being reported, so the update lock
        // is held around it. The block ends before the base call, which therefore sees the
        // properties unlocked and the kinds settled.
        properties->LockUpdate(true);
        quelvo::sys::ScopeGuard unlock([properties] { properties->LockUpdate(false); });
        if (properties->ShowEllipsis() && buttons->Count() > 1)
            buttons->Items(1)->SetKind(noGlyph ? bkEllipsis : bkGlyph);
        else if (!properties->ShowEllipsis() && buttons->Count() > 0)
            buttons->Items(0)->SetKind(noGlyph ? bkDown : bkGlyph);
    }
    TcxCustomComboBox::PropertiesChanged(sender);
}

// ---- unit start-up ------------------------------------------------------------------------------

namespace {
// Being constinit, the counter is ready before any dynamic initialiser runs, so start-up code may
// call in at any time.
constinit TcxEditUnitStarts gMRUEditStarts;
}  // namespace

void cxMRUEditInitialize()
{
    if (gMRUEditStarts.Start())
        GetRegisteredEditProperties()->Register(TcxMRUEditProperties::StaticClass(),
                                                cxGetResourceString(scxSEditRepositoryMRUItem));
}

void cxMRUEditFinalize() { gMRUEditStarts.End(); }
