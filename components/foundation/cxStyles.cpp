/*
 * Keeps shared visual styles and the sets and sheets that refer to them. A style tells its
 * listening sets when it changes, a set inside a sheet tells that sheet, and the sheet tells the
 * sets that use it, so one edit reaches them all. Lookups run the other way: a set's own slot
 * first, then its sheet, then that sheet's sheet. The objects point at each other without owning
 * each other, so destruction has to unlink both sides before an object goes. The last part writes
 * sheets to INI sections and rebuilds them through the published TcxStyle properties of the set's
 * class.
 */
#include "components/foundation/cxStyles.h"

#include <algorithm>
#include <memory>

#include "components/foundation/cxStorage.h"
#include "platform/hostlib/core/exceptions.h"
#include "platform/hostlib/core/filer.h"
#include "platform/hostlib/core/format.h"
#include "platform/hostlib/core/inifiles.h"
#include "platform/hostlib/core/lists.h"
#include "platform/hostlib/core/streams.h"
#include "platform/hostlib/visual/controls.h"
#include "platform/hostlib/visual/graphics.h"

using namespace hostlib;

// The pointer parameter has no name and is never read; its type alone selects this overload.
const TEnumInfo& EnumTypeInfo(TcxStyleValue*)
{
    static const TEnumInfo info{"TcxStyleValue", {"svBitmap", "svColor", "svFont", "svTextColor"}, 0};
    return info;
}

namespace {

// Null and items already present are ignored, so a list keeps one entry per object and each one is
// notified once per change.
template <class T>
void AddOnce(std::vector<T*>& list, T* item)
{
    if (item && std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

template <class T>
int IndexIn(const std::vector<T*>& list, const T* item)
{
    const auto it = std::find(list.begin(), list.end(), item);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

// Frees the last object of a list until none is left; each one is expected
// to take itself out while it is destroyed.
template <class T>
void FreeAllFromLast(std::vector<T*>& list)
{
    while (!list.empty()) {
        // The pointer is kept so that after Free it can be compared, not followed. If the object
        // is still at the end of the list it is popped by hand, which keeps the loop from freeing
        // it twice or running forever.
        T* last = list.back();
        last->Free();
        if (!list.empty() && list.back() == last) list.pop_back();
    }
}

TcxStyleRepository* RepositoryParent(TComponent* parent)
{
    // A missing parent is allowed and means no repository; a parent of another class ends in a
    // class cast error.
    if (!parent) return nullptr;
    auto* repository = As<TcxStyleRepository>(parent);
    if (!repository) ClassCastError(parent->ClassType(), TcxStyleRepository::StaticClass());
    return repository;
}

}  // namespace

// ---- styles -------------------------------------------------------------------------

TClass TcxCustomStyle::StaticClass()
{
    return DefineClass<TcxCustomStyle, TComponent>("TcxCustomStyle");
}

void TcxCustomStyle::Changed()
{
    // Listeners may unregister while they are called, so the walk goes backwards and checks the
    // size again at each step. With three listeners, if the call at 2 shrinks the list to one,
    // position 1 is skipped and 0 is still called.
    for (int i = static_cast<int>(listeners_.size()) - 1; i >= 0; --i)
        if (i < static_cast<int>(listeners_.size())) listeners_[static_cast<std::size_t>(i)]->StyleChanged(this);
}

// A set registers once, however many of its slots hold this style; it finds the slots itself in
// StyleChanged.
void TcxCustomStyle::AddListener(TcxCustomStyles* listener)
{
    AddOnce(listeners_, listener);
}

void TcxCustomStyle::RemoveListener(TcxCustomStyles* listener)
{
    std::erase(listeners_, listener);
}

void TcxCustomStyle::SetStyleRepository(TcxStyleRepository* value)
{
    // Setting the same repository again must do nothing, since removing and adding would move the
    // style to the end of the list and change its index. Otherwise the old list is left before the
    // new one is entered, so the style is listed by one repository at most.
    if (value == repository_) return;
    if (repository_) repository_->RemoveItem(this);
    repository_ = value;
    if (repository_) repository_->AddItem(this);
}

int TcxCustomStyle::GetIndex() const
{
    return repository_ ? repository_->StyleIndexOf(this) : -1;
}

void TcxCustomStyle::ReadState(TReader& reader)
{
    TComponent::ReadState(reader);
    // The link is made here from the reader's parent because SetParentComponent ignores calls made
    // while loading.
    SetStyleRepository(RepositoryParent(reader.Parent()));
}

TComponent* TcxCustomStyle::GetParentComponent() const
{
    return repository_;
}

void TcxCustomStyle::SetParentComponent(TComponent* parent)
{
    if (!IsLoading()) SetStyleRepository(RepositoryParent(parent));
}

void TcxCustomStyle::Destroy()
{
    // No set may keep a reference to the style.
    while (!listeners_.empty()) {
        TcxCustomStyles* last = listeners_.back();
        // StyleRemoved deletes the set's slots that hold this style. Deleting the last of them
        // calls RemoveListener, which is what normally shortens the list; the pop below covers a
        // set that stayed in it.
        hostlib::DestroyStep(this, [&] { last->StyleRemoved(this); });
        if (!listeners_.empty() && listeners_.back() == last) listeners_.pop_back();
    }
    // Leaving the repository shortens its list, which FreeAllFromLast counts on when the
    // repository frees its styles.
    SetStyleRepository(nullptr);
    TComponent::Destroy();
}

TClass TcxStyle::StaticClass()
{
    return DefineClass<TcxStyle, TcxCustomStyle>("TcxStyle", [](ClassBuilder<TcxStyle>& b) {
        // Builds the test that decides whether a property is stored: only when its flag is
        // assigned. A font or colour that is present but not assigned is therefore left out.
        const auto assigned = [](TcxStyleValue value) {
            return [value](const TcxStyle& style) { return style.AssignedValues().Contains(value); };
        };
        b.Property("AssignedValues", &TcxStyle::AssignedValues, &TcxStyle::SetAssignedValues).Default(TcxStyleValues{});
        b.Property("Color", &TcxStyle::Color, &TcxStyle::SetColor).Stored(assigned(svColor)).Idents(&ColorIdents());
        b.Property("Bitmap", &TcxStyle::Bitmap, &TcxStyle::SetBitmap).Stored(assigned(svBitmap));
        b.Property("Font", &TcxStyle::Font, &TcxStyle::SetFont).Stored(assigned(svFont));
        b.Property("TextColor", &TcxStyle::TextColor, &TcxStyle::SetTextColor).Stored(assigned(svTextColor)).Idents(&ColorIdents());
    });
}

void TcxStyle::Construct(TComponent* owner)
{
    TcxCustomStyle::Construct(owner);
    bitmap_ = MakeObject<TBitmap>();
    font_ = MakeObject<TFont>();
    // Edits made straight on the bitmap or font object arrive through these handlers too, so flags
    // and listeners stay up to date without a call to SetBitmap or SetFont.
    bitmap_->OnChange = TNotifyEvent::Bind(this, &TcxStyle::BitmapChanged);
    font_->OnChange = TNotifyEvent::Bind(this, &TcxStyle::FontChanged);
}

void TcxStyle::BitmapChanged(TObject*)
{
    // RestoreDefaults empties the bitmap itself and sends one Changed at its end; without this
    // test the resize would send another.
    if (restoring_) return;
    // The flag follows the content: emptying the bitmap also makes it unassigned.
    if (bitmap_->Empty()) assignedValues_.Exclude(svBitmap);
    else assignedValues_.Include(svBitmap);
    Changed();
}

void TcxStyle::FontChanged(TObject*)
{
    // Unlike the bitmap, a font has no empty state, so any change counts as an assignment. The
    // flag goes away only through SetAssignedValues or RestoreDefaults.
    assignedValues_.Include(svFont);
    Changed();
}

// Changes the flags alone. The stored colours, font and bitmap stay, so a value can be switched
// off and later switched on again unchanged.
void TcxStyle::SetAssignedValues(TcxStyleValues value)
{
    if (value == assignedValues_) return;
    assignedValues_ = value;
    Changed();
}

// Shared by both colours; clDefault stands for "not assigned". Going from clDefault to 255 sets
// the flag, and going back to clDefault clears it. The field is passed by reference so that the
// comparison and the store hit the right member.
void TcxStyle::SetColorValue(TColor& field, TColor value, TcxStyleValue flag)
{
    if (field == value) return;
    field = value;
    if (value == clDefault) assignedValues_.Exclude(flag);
    else assignedValues_.Include(flag);
    Changed();
}

void TcxStyle::SetColor(TColor value)
{
    SetColorValue(color_, value, svColor);
}

void TcxStyle::SetTextColor(TColor value)
{
    SetColorValue(textColor_, value, svTextColor);
}

void TcxStyle::SetBitmap(TBitmap* value)
{
    // The style keeps its own bitmap object throughout; null only shrinks it to 0 by 0. The
    // svBitmap flag is not touched here but in BitmapChanged.
    if (value) bitmap_->Assign(value);
    else bitmap_->SetSize(0, 0);
}

void TcxStyle::SetFont(TFont* value)
{
    // Null is ignored and leaves the font and its flag as they were.
    if (value) font_->Assign(value);
}

void TcxStyle::Assign(TPersistent* source)
{
    auto* style = As<TcxStyle>(source);
    if (!style) return TcxCustomStyle::Assign(source);
    SetBitmap(style->Bitmap());
    SetColor(style->Color());
    SetFont(style->Font());
    SetTextColor(style->TextColor());
    // The flags come last because the setters above change them. Copying the font, for example,
    // can raise svFont through FontChanged although the source does not assign a font; this line
    // puts back exactly the source's set.
    SetAssignedValues(style->AssignedValues());
}

void TcxStyle::RestoreDefaults()
{
    // The font object keeps its last name and size; only its flag is dropped, which is enough for
    // UseStyle to pass it over.
    assignedValues_ = {};
    {
        restoring_ = true;
        // Serves as a scope guard and owns no memory: its deleter clears restoring_ when the block
        // ends, also when SetSize throws. A flag left on would make BitmapChanged ignore later
        // edits.
        const auto done = std::unique_ptr<bool, void (*)(bool*)>(&restoring_, [](bool* flag) { *flag = false; });
        bitmap_->SetSize(0, 0);
    }
    // The fields are written directly, since SetColor and SetTextColor would each send a Changed
    // of their own.
    color_ = clDefault;
    textColor_ = clDefault;
    Changed();
}

// ---- style sets -----------------------------------------------------------------------

TClass TcxCustomStyles::StaticClass()
{
    return DefineClass<TcxCustomStyles, TcxInterfacedPersistent>("TcxCustomStyles");
}

// Takes a position in the sorted entries, not a slot index. With entries for slots 2 and 7,
// position 1 is slot 7 and position 2 raises EListError.
const TcxStyleEntry& TcxCustomStyles::GetItem(int position) const
{
    if (position < 0 || position >= GetCount()) throw EListError(Format(messages::SListIndexError, position));
    return entries_[static_cast<std::size_t>(position)];
}

// Binary search, which needs entries_ sorted by Index. On a miss, position is where the slot would
// have to be inserted. With slots 2, 5 and 9, looking for 5 gives position 1 and true, and looking
// for 6 gives position 2 and false.
bool TcxCustomStyles::Find(int index, int& position) const
{
    const auto it = std::lower_bound(entries_.begin(), entries_.end(), index,
                                     [](const TcxStyleEntry& entry, int value) { return entry.Index < value; });
    position = static_cast<int>(it - entries_.begin());
    return it != entries_.end() && it->Index == index;
}

bool TcxCustomStyles::IsOwnerWriting() const
{
    auto* component = As<TComponent>(GetOwner());
    return component && component->ComponentState().Contains(csWriting);
}

// The set's own entry wins; otherwise the question passes to the sheet's set, which may pass it on
// to its own sheet. The nearest set in the chain that fills the slot decides.
TcxCustomStyle* TcxCustomStyles::GetValue(int index) const
{
    int position = 0;
    if (Find(index, position)) return entries_[static_cast<std::size_t>(position)].Style;
    // Only the set's own entries go to the form stream.
    if (styleSheet_ && !IsOwnerWriting()) return styleSheet_->GetStyles()->GetValue(index);
    return nullptr;
}

// Call this only after the entry has been overwritten or erased. While the entry is still there
// the style counts as held, and the set would stay registered with a style it no longer uses.
void TcxCustomStyles::ReleaseStyle(TcxCustomStyle* style)
{
    // The style may still hold another slot of this set.
    const bool held = std::any_of(entries_.begin(), entries_.end(), [&](const TcxStyleEntry& e) { return e.Style == style; });
    if (!held) style->RemoveListener(this);
}

void TcxCustomStyles::SetValue(int index, TcxCustomStyle* style)
{
    // The comparison uses the effective style, including one supplied by the sheet. Setting a
    // style the sheet already gives for this slot therefore creates no entry of its own.
    if (style == GetValue(index)) return;
    int position = 0;
    if (Find(index, position)) {
        TcxStyleEntry& entry = entries_[static_cast<std::size_t>(position)];
        TcxCustomStyle* old = entry.Style;
        // Erasing the entry uncovers whatever the attached sheet has for this slot.
        if (style) entry.Style = style;
        else entries_.erase(entries_.begin() + position);
        ReleaseStyle(old);
    } else {
        // Reached when null is set on a slot that only the sheet fills: there is no own entry to
        // remove. This also keeps null out of entries_, so other methods use Style without a test.
        if (!style) return;
        // Find left position at the place that keeps the entries sorted.
        entries_.insert(entries_.begin() + position, TcxStyleEntry{index, style});
    }
    if (style) style->AddListener(this);
    // Runs last, when entries and listeners are both up to date, so a handler that reads the slot
    // sees the new style.
    DoChanged(index);
}

void TcxCustomStyles::Delete(int position)
{
    // A copy, because the erase below would invalidate a reference, while the style and index are
    // still needed afterwards. GetItem also checks the range.
    const TcxStyleEntry entry = GetItem(position);
    entries_.erase(entries_.begin() + position);
    ReleaseStyle(entry.Style);
    DoChanged(entry.Index);
}

void TcxCustomStyles::Clear()
{
    while (!entries_.empty()) Delete(GetCount() - 1);
}

// SetValue erases the first entry on each pass, since an entry never holds null and so differs
// from the value being set.
void TcxCustomStyles::ResetStyles()
{
    while (!entries_.empty()) SetValue(entries_.front().Index, nullptr);
}

void TcxCustomStyles::StyleChanged(TcxCustomStyle* style)
{
    // The slots are gathered first because DoChanged can run code that alters entries_ and would
    // break a loop over it. A style in slots 1 and 4 gives two notifications.
    std::vector<int> indexes;
    for (const TcxStyleEntry& entry : entries_)
        if (entry.Style == style) indexes.push_back(entry.Index);
    for (int index : indexes) DoChanged(index);
}

void TcxCustomStyles::StyleRemoved(TcxCustomStyle* style)
{
    // Backwards, because Delete moves only the entries behind the position. The range is checked
    // again since the notification sent by Delete may remove further entries.
    for (int position = GetCount() - 1; position >= 0; --position)
        if (position < GetCount() && entries_[static_cast<std::size_t>(position)].Style == style) Delete(position);
}

// Silent during destruction. For a set that belongs to a sheet the change goes on to the sheet's
// users, and from them to their own sheets, if any.
void TcxCustomStyles::DoChanged(int index)
{
    if (destroying_) return;
    Changed(index);
    if (owningSheet_) owningSheet_->DoStyleChanged(index);
}

// Takes over only the link to the sheet; the entries of this set stay as they are.
void TcxCustomStyles::Assign(TPersistent* source)
{
    auto* styles = As<TcxCustomStyles>(source);
    if (!styles) return TcxInterfacedPersistent::Assign(source);
    SetStyleSheet(styles->StyleSheet());
}

// Gathers each slot that the sheet or a sheet further up its chain fills, once. Indexes already in
// the list are kept, so two calls give a union: slots 1 and 3 followed by 3 and 4 give 1, 3 and 4.
void TcxCustomStyles::CollectIndexes(TcxCustomStyleSheet* sheet, std::vector<int>& indexes) const
{
    // Sheets are checked against cycles when attached; the bound only keeps
    // a damaged chain from running forever.
    for (int depth = 0; sheet && depth < 1000; ++depth) {
        for (const TcxStyleEntry& entry : sheet->GetStyles()->entries_)
            if (std::find(indexes.begin(), indexes.end(), entry.Index) == indexes.end()) indexes.push_back(entry.Index);
        sheet = sheet->GetStyles()->StyleSheet();
    }
}

void TcxCustomStyles::SetStyleSheet(TcxCustomStyleSheet* value)
{
    // A sheet that does not fit is ignored without an error, and the present one stays attached.
    if (value == styleSheet_ || !IsValidStyleSheet(value)) return;
    std::vector<int> indexes;
    if (styleSheet_) {
        styleSheet_->RemoveStyles(this);
        // Slots filled by the old sheet change as well when it goes. During destruction DoChanged
        // is silent, so the list would serve nothing.
        if (!destroying_) CollectIndexes(styleSheet_, indexes);
    }
    styleSheet_ = value;
    if (styleSheet_) {
        styleSheet_->AddStyles(this);
        CollectIndexes(styleSheet_, indexes);
    }
    // Sent only after the new link stands, so GetValue called from a handler already looks in the
    // new sheet. A slot filled by both sheets is reported once.
    for (int index : indexes) DoChanged(index);
}

// Null is valid, as it means detaching. The sheet's set must be of exactly this class; a
// descendant does not count.
bool TcxCustomStyles::IsValidStyleSheet(TcxCustomStyleSheet* sheet) const
{
    if (!sheet) return true;
    if (sheet == owningSheet_ || sheet->GetStylesClass() != ClassType()) return false;
    // Only a set inside a sheet can close a cycle, because other sets cannot be reached through a
    // chain of sheets.
    if (!owningSheet_) return true;
    // Follows the candidate's chain and refuses it if that leads back to the owner. If sheet B
    // already uses sheet A, attaching B to A's set walks from B to A, finds the owner and returns
    // false.
    for (TcxCustomStyleSheet* s = sheet->GetStyles()->StyleSheet(); s; s = s->GetStyles()->StyleSheet())
        if (s == owningSheet_ || s == sheet) return false;
    return true;
}

void TcxCustomStyles::Destroy()
{
    // Must come first: it keeps the two steps below from sending notifications out of a set that
    // is going away. Those steps still unregister it from its styles and its sheet.
    destroying_ = true;
    Clear();
    SetStyleSheet(nullptr);
    TcxInterfacedPersistent::Destroy();
}

TClass TcxStyles::StaticClass()
{
    return DefineClass<TcxStyles, TcxCustomStyles>("TcxStyles");
}

void TcxStyles::GetDefaultViewParams(int index, void*, TcxViewParams& params)
{
    params.Bitmap = nullptr;
    // The highest index asked for so far bounds the scan in DefaultFontChanged. After questions
    // for 0 and 7, that scan covers 0 to 7.
    maxDefaultViewParamsIndex_ = std::max(maxDefaultViewParamsIndex_, index);
}

bool TcxStyles::IsDefaultFont(int index)
{
    // Also true for an empty slot, since UseStyle accepts null.
    return !UseStyle(GetValue(index), svFont);
}

// Narrows the result to TcxStyle, so a style of another class reads as an empty slot.
TcxStyle* TcxStyles::GetValue(int index) const
{
    return As<TcxStyle>(TcxCustomStyles::GetValue(index));
}

void TcxStyles::GetViewParams(int index, void* data, TcxStyle* style, TcxViewParams& params)
{
    TcxStyle* slot = GetValue(index);
    // The choice is made for each value separately: the style passed in comes first, then the
    // slot's style. If the first assigns only a colour and the second a colour and a font, the
    // colour comes from the first and the font from the second.
    const auto pick = [&](TcxStyleValue value) -> TcxStyle* {
        if (UseStyle(style, value)) return style;
        return UseStyle(slot, value) ? slot : nullptr;
    };
    TcxStyle* from = useBitmapInViewParams_ ? pick(svBitmap) : nullptr;
    params.Bitmap = from ? from->Bitmap() : nullptr;
    params.Color = (from = pick(svColor)) ? from->Color() : clDefault;
    params.Font = (from = pick(svFont)) ? from->Font() : nullptr;
    params.TextColor = (from = pick(svTextColor)) ? from->TextColor() : clDefault;
    // Null and clDefault mark what is still missing. Defaults are fetched only if something is,
    // and they fill just the gaps; a missing bitmap counts only when bitmaps are in use.
    if ((!useBitmapInViewParams_ || params.Bitmap) && params.Color != clDefault && params.Font &&
        params.TextColor != clDefault)
        return;
    TcxViewParams defaults;
    GetDefaultViewParams(index, data, defaults);
    if (!params.Bitmap) params.Bitmap = defaults.Bitmap;
    if (params.Color == clDefault) params.Color = defaults.Color;
    if (!params.Font) params.Font = defaults.Font;
    if (params.TextColor == clDefault) params.TextColor = defaults.TextColor;
}

TBitmap* TcxStyles::GetBitmap(int index)
{
    TcxStyle* style = GetValue(index);
    // The emptiness test is needed because SetAssignedValues can raise svBitmap on a bitmap
    // without content.
    return UseStyle(style, svBitmap) && !style->Bitmap()->Empty() ? style->Bitmap() : nullptr;
}

void TcxStyles::DefaultFontChanged(TObject*, TFont* font)
{
    // Reports the slots that have no font of their own and whose default font is this very object;
    // fonts are compared by address, not by name or size.
    for (int index = 0; index <= maxDefaultViewParamsIndex_; ++index) {
        if (!IsDefaultFont(index)) continue;
        TcxViewParams params;
        GetDefaultViewParams(index, nullptr, params);
        if (params.Font == font) DoChanged(index);
    }
}

// ---- repository ----------------------------------------------------------------------

TClass TcxStyleRepository::StaticClass()
{
    return DefineClass<TcxStyleRepository, TComponent>("TcxStyleRepository");
}

TcxCustomStyle* TcxStyleRepository::CreateItem(TClass styleClass)
{
    return CreateItemEx(styleClass, this);
}

// Owner and repository are separate links. The repository lists the style whoever owns it, and
// Clear frees everything listed, whatever its owner.
TcxCustomStyle* TcxStyleRepository::CreateItemEx(TClass styleClass, TComponent* owner)
{
    auto* style = CreateInstance<TcxCustomStyle>(styleClass, owner);
    style->SetStyleRepository(this);
    return style;
}

TcxCustomStyleSheet* TcxStyleRepository::CreateStyleSheet(TClass sheetClass)
{
    return CreateStyleSheetEx(sheetClass, this);
}

TcxCustomStyleSheet* TcxStyleRepository::CreateStyleSheetEx(TClass sheetClass, TComponent* owner)
{
    auto* sheet = CreateInstance<TcxCustomStyleSheet>(sheetClass, owner);
    sheet->SetStyleRepository(this);
    return sheet;
}

TcxCustomStyle* TcxStyleRepository::GetItem(int index) const
{
    if (index < 0 || index >= GetCount()) throw EListError(Format(messages::SListIndexError, index));
    return styles_[static_cast<std::size_t>(index)];
}

TcxCustomStyleSheet* TcxStyleRepository::GetStyleSheet(int index) const
{
    if (index < 0 || index >= GetStyleSheetCount()) throw EListError(Format(messages::SListIndexError, index));
    return sheets_[static_cast<std::size_t>(index)];
}

int TcxStyleRepository::StyleIndexOf(const TcxCustomStyle* style) const
{
    return IndexIn(styles_, style);
}

int TcxStyleRepository::StyleSheetIndexOf(const TcxCustomStyleSheet* sheet) const
{
    return IndexIn(sheets_, sheet);
}

// Changes only the list. The style's own pointer is set in SetStyleRepository, which calls this; a
// direct call would leave the two sides of the link in disagreement.
void TcxStyleRepository::AddItem(TcxCustomStyle* style)
{
    AddOnce(styles_, style);
}

void TcxStyleRepository::AddStyleSheet(TcxCustomStyleSheet* sheet)
{
    AddOnce(sheets_, sheet);
}

void TcxStyleRepository::RemoveItem(TcxCustomStyle* style)
{
    std::erase(styles_, style);
}

void TcxStyleRepository::RemoveStyleSheet(TcxCustomStyleSheet* sheet)
{
    std::erase(sheets_, sheet);
}

void TcxStyleRepository::Clear()
{
    FreeAllFromLast(styles_);
}

void TcxStyleRepository::ClearStyleSheets()
{
    FreeAllFromLast(sheets_);
}

// Reports only what root owns, styles before sheets. Listed objects with another owner are left
// out.
void TcxStyleRepository::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root)
{
    for (TcxCustomStyle* style : styles_)
        if (style->Owner() == root) proc(style);
    for (TcxCustomStyleSheet* sheet : sheets_)
        if (sheet->Owner() == root) proc(sheet);
}

void TcxStyleRepository::Destroy()
{
    // Both lists are emptied while the repository is still whole, because each freed object calls
    // back to take itself out. Freed styles also clear their slots in the sheets, which are still
    // alive at this point.
    Clear();
    ClearStyleSheets();
    TComponent::Destroy();
}

// ---- style sheets ------------------------------------------------------------------

TClass TcxCustomStyleSheet::StaticClass()
{
    return DefineClass<TcxCustomStyleSheet, TcxComponent>("TcxCustomStyleSheet", [](ClassBuilder<TcxCustomStyleSheet>& b) {
        // Caption() falls back to the component name, so the stored text is tested directly;
        // otherwise the name would be written out as a caption.
        b.Property("Caption", &TcxCustomStyleSheet::Caption, &TcxCustomStyleSheet::SetCaption)
            .Stored([](const TcxCustomStyleSheet& sheet) { return !sheet.caption_.empty(); });
    });
}

void TcxCustomStyleSheet::Construct(TComponent* owner)
{
    TcxComponent::Construct(owner);
    // A first value only: a sheet created in the designer starts as built in, and reading the
    // BuiltIn entry replaces it.
    builtIn_ = ComponentState().Contains(csDesigning);
    styles_.reset(CreateInstance<TcxCustomStyles>(GetStylesClass(), static_cast<TPersistent*>(this)));
    // From here on the set's changes reach DoStyleChanged, and IsValidStyleSheet knows which sheet
    // to look for in a chain.
    styles_->owningSheet_ = this;
}

TClass TcxCustomStyleSheet::GetStylesClass() const
{
    return TcxCustomStyles::StaticClass();
}

void TcxCustomStyleSheet::DefineProperties(TFiler& filer)
{
    TcxComponent::DefineProperties(filer);
    filer.DefineProperty(
        "BuiltIn", [this](TReader& reader) { builtIn_ = reader.ReadBoolean(); },
        [this](TWriter& writer) { writer.WriteBoolean(builtIn_); }, true);
}

std::string TcxCustomStyleSheet::Caption() const
{
    return caption_.empty() ? Name() : caption_;
}

void TcxCustomStyleSheet::SetCaption(const std::string& value)
{
    // A caption equal to the name is stored as empty, so it follows later renames. For a sheet
    // named Sheet1, the caption "sheet1" is dropped and Caption() returns the name.
    caption_ = AnsiSameText(value, Name()) ? std::string() : value;
}

void TcxCustomStyleSheet::SetStyles(TcxCustomStyles* value)
{
    styles_->Assign(value);
}

void TcxCustomStyleSheet::SetStyleRepository(TcxStyleRepository* value)
{
    if (value == repository_) return;
    if (repository_) repository_->RemoveStyleSheet(this);
    repository_ = value;
    if (repository_) repository_->AddStyleSheet(this);
}

int TcxCustomStyleSheet::GetIndex() const
{
    return repository_ ? repository_->StyleSheetIndexOf(this) : -1;
}

// Called by a set's SetStyleSheet to keep users_ in step with its own pointer. The sheet does not
// own these sets.
void TcxCustomStyleSheet::AddStyles(TcxCustomStyles* styles)
{
    AddOnce(users_, styles);
}

void TcxCustomStyleSheet::RemoveStyles(TcxCustomStyles* styles)
{
    std::erase(users_, styles);
}

void TcxCustomStyleSheet::DoStyleChanged(int index)
{
    // Works on a copy because a notified set may attach or detach sets meanwhile. Each one is
    // looked up in the live list before its call, so a set that has left, and may be gone, is not
    // touched.
    const std::vector<TcxCustomStyles*> users = users_;
    for (TcxCustomStyles* styles : users)
        if (IndexIn(users_, styles) >= 0) styles->DoChanged(index);
    UpdateFakeLinks();
}

// Lists each foreign owner of a style in this sheet once. Styles without an owner add nothing, as
// AddOnce drops null, and a sheet without an owner has no links.
void TcxCustomStyleSheet::GetFakeComponentLinks(std::vector<TComponent*>& list)
{
    if (!Owner()) return;
    for (int i = 0; i < styles_->GetCount(); ++i) {
        TComponent* owner = styles_->GetItem(i).Style->Owner();
        if (owner != Owner()) AddOnce(list, owner);
    }
}

void TcxCustomStyleSheet::Assign(TPersistent* source)
{
    auto* sheet = As<TcxCustomStyleSheet>(source);
    if (!sheet) return TcxComponent::Assign(source);
    // Caption() returns the source's name when it has no caption, so this sheet then receives that
    // name as an explicit caption.
    SetCaption(sheet->Caption());
    SetStyles(sheet->GetStyles());
}

// Gives this sheet new styles with the same content, so later edits to the source do not show
// here. Slots the source leaves empty keep their style, and replaced styles are released but not
// freed. Both sheets need the same class of set.
void TcxCustomStyleSheet::CopyFrom(TcxCustomStyleSheet* source)
{
    if (!source || source->GetStylesClass() != GetStylesClass()) return;
    TcxCustomStyles* from = source->GetStyles();
    for (int i = 0; i < from->GetCount(); ++i) {
        const TcxStyleEntry entry = from->GetItem(i);
        TcxCustomStyle* style = repository_ ? repository_->CreateItemEx(entry.Style->ClassType(), repository_->Owner())
                                            : CreateInstance<TcxCustomStyle>(entry.Style->ClassType(), Owner());
        style->Assign(entry.Style);
        styles_->SetValue(entry.Index, style);
    }
}

void TcxCustomStyleSheet::ReadState(TReader& reader)
{
    TcxComponent::ReadState(reader);
    SetStyleRepository(RepositoryParent(reader.Parent()));
}

TComponent* TcxCustomStyleSheet::GetParentComponent() const
{
    return repository_;
}

void TcxCustomStyleSheet::SetParentComponent(TComponent* parent)
{
    if (!IsLoading()) SetStyleRepository(RepositoryParent(parent));
}

void TcxCustomStyleSheet::Destroy()
{
    // Must run before styles_ is dropped: a set that detaches reads this sheet's entries in
    // CollectIndexes to learn which slots change.
    FreeAllUsers();
    SetStyleRepository(nullptr);
    styles_.reset();
    TcxComponent::Destroy();
}

// Frees nothing despite its name: each set only has its sheet reset to null, which makes it call
// RemoveStyles.
void TcxCustomStyleSheet::FreeAllUsers()
{
    // Every set that uses the sheet lets go of it, the last first.
    while (!users_.empty()) {
        TcxCustomStyles* last = users_.back();
        last->SetStyleSheet(nullptr);
        if (!users_.empty() && users_.back() == last) users_.pop_back();
    }
}

// ---- unit functions ------------------------------------------------------------------

bool UseStyle(TcxStyle* style, TcxStyleValue value)
{
    return style && style->AssignedValues().Contains(value);
}

// Merges styles in order of priority. The set passed in holds what earlier styles already settled,
// and only the rest is taken. With svColor settled and a style that assigns colour and font, only
// the font is copied and the result holds both flags. A full set or a style under destruction
// changes nothing.
TcxStyleValues CombineParamsWithStyle(TcxStyle* style, TcxStyleValues values, TcxViewParams& params)
{
    if (!style || values == cxAllStyleValues || style->IsDestroying()) return values;
    const TcxStyleValues assigned = style->AssignedValues();
    const auto take = [&](TcxStyleValue value) {
        if (values.Contains(value) || !assigned.Contains(value)) return false;
        values.Include(value);
        return true;
    };
    if (take(svColor)) params.Color = style->Color();
    // The font is tested before take, because take marks the value as settled and would stop a
    // later style from supplying it.
    if (style->Font() && take(svFont)) params.Font = style->Font();
    if (take(svTextColor)) params.TextColor = style->TextColor();
    if (take(svBitmap)) params.Bitmap = style->Bitmap();
    return values;
}

namespace {
// The published properties of a styles class declared exactly as TcxStyle,
// in alphabetical order of name.
std::vector<const TPropInfo*> StyleProperties(TcxCustomStyles* styles)
{
    std::vector<const TPropInfo*> result;
    for (const TPropInfo* prop : GetPropList(styles))
        if (prop->GetObject && prop->ObjectClass == TcxStyle::StaticClass()) result.push_back(prop);
    // CollectSheet writes its keys in this order, so it does not depend on the order of
    // declaration.
    std::stable_sort(result.begin(), result.end(),
                     [](const TPropInfo* a, const TPropInfo* b) { return CompareText(a->Name, b->Name) < 0; });
    return result;
}

// Null for an unknown name or a property of another type; LoadSheetKeys uses this to skip keys
// that are not styles.
const TPropInfo* FindStyleProperty(TcxCustomStyles* styles, const std::string& name)
{
    const TPropInfo* prop = GetPropInfo(styles, name);
    return prop && prop->GetObject && prop->ObjectClass == TcxStyle::StaticClass() ? prop : nullptr;
}

TcxStyle* StyleOf(const TPropInfo& prop, TcxCustomStyles* styles)
{
    return As<TcxStyle>(prop.GetObject(*styles));
}

void SetStyleOf(const TPropInfo& prop, TcxCustomStyles* styles, TcxStyle* style)
{
    if (prop.SetObject) prop.SetObject(*styles, style);
}

// Without an owner the repository becomes the owner. The name is asked for after creation because
// the callback receives the new style.
TcxStyle* NewStyle(TcxStyleRepository* repository, TComponent* owner, const TcxStyleGetName& getName)
{
    auto* style = static_cast<TcxStyle*>(owner ? repository->CreateItemEx(TcxStyle::StaticClass(), owner)
                                               : repository->CreateItem(TcxStyle::StaticClass()));
    if (getName) style->SetName(getName(style));
    return style;
}
}  // namespace

// Copies property by property. Where both sheets have a style, the destination's own object is
// overwritten, so other sets using that object change too. Where only the source has one, a new
// style is made. Where the source has none, the slot is cleared.
void CreateStyleSheetStyles(TcxCustomStyleSheet* dest, TcxCustomStyleSheet* source, const TcxStyleGetName& getName)
{
    if (!dest || !source || dest->GetStylesClass() != source->GetStylesClass()) return;
    TcxCustomStyles* to = dest->GetStyles();
    for (const TPropInfo* prop : StyleProperties(to)) {
        TcxStyle* from = StyleOf(*prop, source->GetStyles());
        TcxStyle* style = StyleOf(*prop, to);
        if (from && style) {
            style->Assign(from);
        } else if (from) {
            // No style is made without a repository to hold it, or for a source style that assigns
            // nothing.
            if (!dest->StyleRepository() || from->AssignedValues().Empty()) continue;
            style = NewStyle(dest->StyleRepository(), dest->Owner(), getName);
            style->Assign(from);
            SetStyleOf(*prop, to, style);
        } else {
            SetStyleOf(*prop, to, nullptr);
        }
    }
}

namespace {
// The list is created by the first registration and dropped by cxStylesFinalize, so a null pointer
// simply means that no class is registered.
std::unique_ptr<std::vector<TClass>>& RegisteredSheetClasses()
{
    static std::unique_ptr<std::vector<TClass>> classes;
    return classes;
}
}  // namespace

void RegisterStyleSheetClass(TClass sheetClass)
{
    auto& classes = RegisteredSheetClasses();
    if (!classes) classes = std::make_unique<std::vector<TClass>>();
    if (std::find(classes->begin(), classes->end(), sheetClass) == classes->end()) classes->push_back(sheetClass);
}

void UnregisterStyleSheetClass(TClass sheetClass)
{
    if (auto& classes = RegisteredSheetClasses()) std::erase(*classes, sheetClass);
}

// Replaces the caller's list; with no registry it comes back empty.
void GetRegisteredStyleSheetClasses(std::vector<TClass>& list)
{
    list.clear();
    if (auto& classes = RegisteredSheetClasses()) list = *classes;
}

void cxStylesInitialize()
{
    // Puts these classes and their descendants in the same class group as TControl.
    for (TClass cls : {TcxCustomStyle::StaticClass(), TcxCustomStyleSheet::StaticClass(), TcxStyleRepository::StaticClass()})
        GroupDescendentsWith(cls, TControl::StaticClass());
    RegisterClass(TcxStyle::StaticClass());
}

void cxStylesFinalize()
{
    RegisteredSheetClasses().reset();
}

// ---- style-sheet INI files -----------------------------------------------------------

namespace {

// Longest piece of hex text in one key. The number is odd, so the two digits of a byte can land in
// different keys; loading must join the pieces before decoding.
constexpr std::size_t kBitmapChunk = 2047;

// The flag decides, not the colour: an unassigned colour is written as "default" whatever the
// field holds.
std::string ColorText(const TcxStyle& style, TcxStyleValue value, TColor color)
{
    return style.AssignedValues().Contains(value) ? IntToStr(color) : std::string("default");
}

// Builds the text that ParseStyleValue reads. A style with colour 255, no text colour and Arial 10
// in bold underline gives "255,default,Arial,10,[BU]"; without an assigned font the text ends
// after the second part.
std::string StyleValueText(const TcxStyle& style)
{
    std::string text = ColorText(style, svColor, style.Color()) + "," + ColorText(style, svTextColor, style.TextColor());
    if (!style.AssignedValues().Contains(svFont)) return text;
    const TFont& font = *style.Font();
    std::string letters;
    const TFontStyles styles = font.Style();
    for (const auto& [flag, letter] : {std::pair{fsBold, 'B'}, {fsItalic, 'I'}, {fsUnderline, 'U'}, {fsStrikeOut, 'S'}})
        if (styles.Contains(flag)) letters += letter;
    return text + "," + font.Name() + "," + IntToStr(font.Size()) + ",[" + letters + "]";
}

struct IniValue {
    std::string Key;
    std::string Value;
};

// A sheet's section: its keys and values in the order they are written.
struct SheetSection {
    std::string Name;
    std::vector<IniValue> Values;
};

void AddBitmapChunks(SheetSection& section, const std::string& name, TBitmap& bitmap)
{
    TMemoryStream stream;
    bitmap.SaveToStream(stream);
    const auto& bytes = stream.Bytes();
    const std::string hex = StringToHexString(std::string(bytes.begin(), bytes.end()));
    // Pieces are numbered from 0 without gaps, which LoadBitmap needs to find the end. For a
    // property Content, 5000 hex digits become ContentBitmap0 and ContentBitmap1 with 2047 each
    // and ContentBitmap2 with 906.
    for (std::size_t start = 0, n = 0; start < hex.size(); start += kBitmapChunk, ++n)
        section.Values.push_back({name + "Bitmap" + std::to_string(n), hex.substr(start, kBitmapChunk)});
}

SheetSection CollectSheet(TcxCustomStyleSheet& sheet)
{
    SheetSection section{sheet.Caption(), {}};
    TcxCustomStyles* styles = sheet.GetStyles();
    for (const TPropInfo* prop : StyleProperties(styles)) {
        TcxStyle* style = StyleOf(*prop, styles);
        if (!style) continue;
        // The value key goes before the bitmap keys because loading creates the style at the value
        // key and needs it for the bitmap.
        section.Values.push_back({prop->Name, StyleValueText(*style)});
        TBitmap& bitmap = *style->Bitmap();
        if (style->AssignedValues().Contains(svBitmap) && bitmap.Width() >= 1 && bitmap.Height() >= 1)
            AddBitmapChunks(section, prop->Name, bitmap);
    }
    return section;
}

TColor ColorOf(const std::string& text)
{
    return SameText(text, "default") ? clDefault : StrToInt(text);
}

// "name[,size[,letters]]"; a size that is no integer is skipped.
void ParseFont(TcxStyle& style, const std::string& text)
{
    TFont& font = *style.Font();
    const std::size_t comma = text.find(',');
    // Without a comma the whole text is the name, and size and letters stay as the font has them.
    font.SetName(text.substr(0, comma));
    if (comma != std::string::npos) {
        const std::string rest = text.substr(comma + 1);
        const std::size_t next = rest.find(',');
        int size = 0;
        if (TryStrToInt(rest.substr(0, next), size)) font.SetSize(size);
        if (next != std::string::npos) {
            TFontStyles styles = font.Style();
            // Characters other than the four capitals are passed over, which is how the brackets
            // around the letters disappear. Letters only add to the font's present style.
            for (char c : rest.substr(next + 1)) {
                if (c == 'B') styles.Include(fsBold);
                else if (c == 'I') styles.Include(fsItalic);
                else if (c == 'U') styles.Include(fsUnderline);
                else if (c == 'S') styles.Include(fsStrikeOut);
            }
            font.SetStyle(styles);
        }
    }
    // A font given in the file counts as assigned even when it matches.
    style.SetAssignedValues(style.AssignedValues() + TcxStyleValues{svFont});
}

// "colour[,text colour[,font]]"; a colour that is neither "default" nor an
// integer raises EConvertError.
void ParseStyleValue(TcxStyle& style, const std::string& text)
{
    const std::size_t comma = text.find(',');
    style.SetColor(ColorOf(text.substr(0, comma)));
    if (comma == std::string::npos) return;
    // Splits off one part at a time: "255,default,Arial,10" leaves "default,Arial,10", and
    // ParseFont receives "Arial,10".
    const std::string rest = text.substr(comma + 1);
    const std::size_t next = rest.find(',');
    style.SetTextColor(ColorOf(rest.substr(0, next)));
    if (next != std::string::npos) ParseFont(style, rest.substr(next + 1));
}

// Hex digits of either case to bytes; false for any other character.
bool DecodeHex(const std::string& text, std::string& bytes)
{
    try {
        bytes = HexStringToString(text);
        return true;
    } catch (const EcxHexStringConvertError&) {
        return false;
    }
}

// Joins the chunks of a bitmap key and loads them into the property's
// style; returns the number of keys consumed. A bitmap key before its value
// key, without chunk 0, or with data that is no bitmap leaves the style
// without a bitmap.
int LoadBitmap(TCustomIniFile& ini, const std::string& section, const std::string& name, TcxStyle* style)
{
    const std::string prefix = name + "Bitmap";
    // Returning 1 moves the caller past just this key, so it always advances.
    if (!style || !ini.ValueExists(section, prefix + "0")) return 1;
    std::string hex;
    int chunks = 0;
    // Reads by number until the first gap, wherever the keys stand in the section. Key 0 exists
    // here, so the count is at least 1.
    for (; ini.ValueExists(section, prefix + std::to_string(chunks)); ++chunks)
        hex += ini.ReadString(section, prefix + std::to_string(chunks), "");
    std::string bytes;
    if (!DecodeHex(hex, bytes) || bytes.empty()) return chunks;
    TMemoryStream stream(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    try {
        style->Bitmap()->LoadFromStream(stream);
    } catch (const Exception&) {
        // Clears whatever a failed load left behind; loading then goes on with the next key.
        style->SetBitmap(nullptr);
    }
    return chunks;
}

// Carries the settings of one load. It holds references to the INI file and the name callback, so
// it must not outlive the call that made it.
struct SheetLoad {
    TCustomIniFile& ini;
    TcxStyleRepository* repository;
    TComponent* owner;
    const TcxStyleGetName& getName;
};

void LoadSheetKeys(const SheetLoad& load, const std::string& section, const std::vector<std::string>& keys,
                   TcxCustomStyles* styles)
{
    std::size_t position = 0;
    while (position < keys.size()) {
        const std::string& key = keys[position];
        // The text before the first "Bitmap" is the property name: ContentBitmap0 belongs to
        // Content. A key without that word is a value key.
        const std::size_t word = key.find("Bitmap");
        const std::string name = word == std::string::npos ? key : key.substr(0, word);
        const TPropInfo* prop = key.empty() ? nullptr : FindStyleProperty(styles, name);
        if (!prop) {
            ++position;
        } else if (word != std::string::npos) {
            // Jumps over as many keys as there were pieces, which relies on them standing next to
            // each other as the save writes them. Three pieces starting at position 4 continue at
            // 7.
            position += static_cast<std::size_t>(LoadBitmap(load.ini, section, name, StyleOf(*prop, styles)));
        } else {
            TcxStyle* style = NewStyle(load.repository, load.owner, load.getName);
            // Parsed before the style enters its slot, so the set hears one change instead of one
            // for each part.
            ParseStyleValue(*style, load.ini.ReadString(section, key, ""));
            SetStyleOf(*prop, styles, style);
            ++position;
        }
    }
}

}  // namespace

void SaveStyleSheetsToIniFile(const std::string& fileName, const std::vector<TcxCustomStyleSheet*>& sheets)
{
    // Everything is gathered before the file is touched, so a sheet that
    // fails leaves the file as it was.
    std::vector<SheetSection> sections;
    for (TcxCustomStyleSheet* sheet : sheets)
        if (sheet) sections.push_back(CollectSheet(*sheet));
    bool written = false;
    {
        // The block ends the INI object's life before the file may be created anew below.
        auto ini = MakeObject<TIniFile>(fileName);
        for (const SheetSection& section : sections) {
            // Keys of styles the sheet no longer has would come back on loading.
            ini->EraseSection(section.Name);
            for (const IniValue& value : section.Values) ini->WriteString(section.Name, value.Key, value.Value);
            written = written || !section.Values.empty();
        }
    }
    // Only a save that ran to its end may leave the file empty.
    if (!written) MakeObject<TFileStream>(fileName, fmCreate);
}

void LoadStyleSheetsFromIniFile(const std::string& fileName, TcxStyleRepository* repository, TClass sheetClass,
                                TStrings* sectionNames, TComponent* owner, std::vector<TcxCustomStyleSheet*>* sheets,
                                const TcxStyleGetName& getName)
{
    auto ini = MakeObject<TIniFile>(fileName);
    auto sections = MakeObject<TStringList>();
    // Given names limit the load to those sections; a null or empty list means all sections in the
    // file.
    if (sectionNames && sectionNames->Count() > 0) sections->Assign(sectionNames);
    else ini->ReadSections(sections.get());
    const SheetLoad load{*ini, repository, owner, getName};
    auto keys = MakeObject<TStringList>();
    for (const std::string& section : sections->ToVector()) {
        ini->ReadSection(section, keys.get());
        // A section that is empty or not in the file creates no sheet.
        if (keys->Count() == 0) continue;
        TcxCustomStyleSheet* sheet =
            owner ? repository->CreateStyleSheetEx(sheetClass, owner) : repository->CreateStyleSheet(sheetClass);
        // Handed to the caller before its keys are read, so the caller also knows of a sheet whose
        // values raise an error. Sheets are appended to the list, which is not cleared first.
        if (sheets) sheets->push_back(sheet);
        // The section name is the caption, as CollectSheet wrote it.
        sheet->SetCaption(section);
        LoadSheetKeys(load, section, keys->ToVector(), sheet->GetStyles());
    }
}
