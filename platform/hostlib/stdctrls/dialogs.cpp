/*
 * Runs the open and save dialogs, from the filter string to the path the user picked. Execute
 * either hands the request to an installed responder or builds a form, which needs Setup before
 * ShowModal, since Setup fills the filters and opens the start folder. From then on folder_,
 * typedPattern_ and the combo's index decide what Refresh lists; a new folder, filter or typed
 * pattern all end there. OK and a double click on a file both go through Accept, which alone sets
 * chosen_, and Execute copies that back only when the form closes with mrOk.
 */
#include "platform/hostlib/stdctrls/dialogs.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

#include "platform/controls/ctldefs.h"
#include "platform/hostlib/stdctrls/buttons.h"
#include "platform/hostlib/stdctrls/extctrls.h"
#include "platform/hostlib/core/format.h"
#include "platform/hostlib/stdctrls/listbox.h"
#include "platform/hostlib/visual/pictures.h"
#include "platform/hostlib/stdctrls/stdctrls.h"
#include "platform/system/runtime_folder.h"

namespace fs = std::filesystem;

namespace hostlib {

// ---- patterns -------------------------------------------------------------------------------

const TEnumInfo& EnumTypeInfo(TOpenOption*)
{
    // The names follow the declaration order of TOpenOption, so an option added there needs its
    // name at the same place here.
    static const TEnumInfo info{"TOpenOption",
                                {"ofReadOnly", "ofOverwritePrompt", "ofHideReadOnly", "ofNoChangeDir", "ofShowHelp",
                                 "ofNoValidate", "ofAllowMultiSelect", "ofExtensionDifferent", "ofPathMustExist",
                                 "ofFileMustExist", "ofCreatePrompt", "ofShareAware", "ofNoReadOnlyReturn",
                                 "ofNoTestFileCreate", "ofNoNetworkButton", "ofNoLongNames", "ofOldStyleDialog",
                                 "ofNoDereferenceLinks", "ofEnableIncludeNotify", "ofEnableSizing", "ofDontAddToRecent",
                                 "ofForceShowHidden"},
                                0};
    return info;
}

// Splits at the bars first and then takes the parts in pairs. "Text|*.txt; *.md|All" gives three
// parts: one filter "Text" with "*.txt" and "*.md", while "All" has no partner. An empty string
// gives one empty part and so no filter.
std::vector<TFileFilter> ParseFileFilter(const std::string& filter)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The "<=" gives a text ending in a bar its last, empty part: "a|" yields "a" and "", which
    // still make a pair.
    while (start <= filter.size()) {
        // min turns npos into the text's size, so the last part runs to the end and start then
        // passes the size, which ends the loop.
        const std::size_t bar = std::min(filter.find('|', start), filter.size());
        parts.push_back(filter.substr(start, bar - start));
        start = bar + 1;
    }
    std::vector<TFileFilter> out;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        TFileFilter f;
        f.Name = parts[i];
        std::size_t s = 0;
        const std::string& patterns = parts[i + 1];
        while (s <= patterns.size()) {
            const std::size_t semi = std::min(patterns.find(';', s), patterns.size());
            std::string p = Trim(std::string_view(patterns).substr(s, semi - s));
            // Blank pieces, as from a closing semicolon, are dropped. A filter left without
            // patterns matches no file.
            if (!p.empty()) f.Patterns.push_back(std::move(p));
            s = semi + 1;
        }
        out.push_back(std::move(f));
    }
    return out;
}

namespace {

// Follows symbolic links, so a link to a program counts as one. One execute bit of the three is
// enough, whether or not it applies to the current user.
bool IsExecutableFile(const fs::path& path)
{
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (ec || !fs::is_regular_file(st)) return false;
    const fs::perms exec = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    return (st.permissions() & exec) != fs::perms::none;
}

// Empty until one is installed, and Execute takes an empty one as "show the form". Installing an
// empty function therefore brings the form back.
TFileDialogResponder& Responder()
{
    static TFileDialogResponder responder;
    return responder;
}

// "~" and "~/..." name the user's home; "~name" is a plain file name.
std::string ExpandHome(const std::string& text)
{
    // Keeps the slash: with the home "/home/u", "~/a" becomes "/home/u/a" and "~" becomes
    // "/home/u". When no home is known the text comes back unchanged, which Refresh relies on to
    // leave out its home entry.
    if (text.empty() || text[0] != '~' || (text.size() > 1 && text[1] != '/')) return text;
    const std::string home = quelvo::sys::HomeFolderOf(geteuid());
    return home.empty() ? text : home + text.substr(1);
}

}  // namespace

bool MatchesFileFilter(const std::string& name, const TFileFilter& filter, bool executable)
{
    return std::any_of(filter.Patterns.begin(), filter.Patterns.end(),
                       [&](const std::string& p) { return MatchesFilePattern(name, p, executable); });
}

void SetFileDialogResponder(TFileDialogResponder responder) { Responder() = std::move(responder); }

// ---- dialogs --------------------------------------------------------------------------------

TClass TOpenDialog::StaticClass()
{
    return DefineClass<TOpenDialog, TComponent>("TOpenDialog", [](ClassBuilder<TOpenDialog>& b) {
        b.Property("Title", &TOpenDialog::Title, &TOpenDialog::SetTitle);
        b.Property("Filter", &TOpenDialog::Filter, &TOpenDialog::SetFilter);
        b.Property("FilterIndex", &TOpenDialog::FilterIndex, &TOpenDialog::SetFilterIndex).Default(1);
        b.Property("FileName", &TOpenDialog::FileName, &TOpenDialog::SetFileName);
        b.Property("InitialDir", &TOpenDialog::InitialDir, &TOpenDialog::SetInitialDir);
        b.Property("DefaultExt", &TOpenDialog::DefaultExt, &TOpenDialog::SetDefaultExt);
        b.Property("Options", &TOpenDialog::Options, &TOpenDialog::SetOptions);
    });
}

// Accept puts its own dot before the extension, so one leading dot is taken off here: ".txt" and
// "txt" both save as "name.txt".
void TOpenDialog::SetDefaultExt(const std::string& value)
{
    defaultExt_ = !value.empty() && value[0] == '.' ? value.substr(1) : value;
}

// On Cancel both paths return false and leave FileName and FilterIndex as they were.
bool TOpenDialog::Execute()
{
    if (Responder()) {
        // The values go by position into TFileDialogRequest, so their order must match its fields.
        // An empty path is still an answer; only a missing one means Cancel. FilterIndex stays
        // unchanged on this path.
        const std::optional<std::string> answer =
            Responder()(TFileDialogRequest{title_, filter_, filterIndex_, fileName_, initialDir_, IsSave()});
        if (!answer) return false;
        fileName_ = *answer;
        return true;
    }
    ObjectPtr<TFileDialogForm> form(CreateObject<TFileDialogForm>(static_cast<TComponent*>(nullptr)));
    form->Setup(*this);
    if (form->ShowModal() != mrOk) return false;
    fileName_ = form->ChosenPath();
    filterIndex_ = form->ChosenFilterIndex();
    return true;
}

TClass TSaveDialog::StaticClass() { return DefineClass<TSaveDialog, TOpenDialog>("TSaveDialog"); }

TClass TOpenPictureDialog::StaticClass() { return DefineClass<TOpenPictureDialog, TOpenDialog>("TOpenPictureDialog"); }

void TOpenPictureDialog::Construct(TComponent* owner)
{
    TOpenDialog::Construct(owner);
    // Set after the base Construct and as a plain value, so a later SetFilter replaces it.
    SetFilter(GraphicFilter(TGraphic::StaticClass()));
}

TClass TSavePictureDialog::StaticClass() { return DefineClass<TSavePictureDialog, TSaveDialog>("TSavePictureDialog"); }

void TSavePictureDialog::Construct(TComponent* owner)
{
    TSaveDialog::Construct(owner);
    SetFilter(GraphicFilter(TGraphic::StaticClass()));
}

// ---- the form ---------------------------------------------------------------------------------

TClass TFileDialogForm::StaticClass() { return DefineClass<TFileDialogForm, TForm>("TFileDialogForm"); }

void TFileDialogForm::Construct(TComponent* owner)
{
    TForm::Construct(owner);
    // A dialog over the window it was opened from, without minimise or
    // maximise buttons.
    SetBorderStyle(bsDialog);
    SetPosition(poOwnerFormCenter);
    SetBounds(0, 0, 430, 310);
    // CreateObject makes the form the owner of each control; this makes it the parent as well,
    // which puts the control inside the window.
    auto place = [this](TWinControl* c, int x, int y, int w, int h) {
        c->SetBounds(x, y, w, h);
        c->SetParent(this);
    };
    folderEdit_ = CreateObject<TEdit>(static_cast<TComponent*>(this));
    folderEdit_->SetReadOnly(true);
    folderEdit_->SetTabStop(false);
    place(folderEdit_, 10, 10, 405, 21);
    fileList_ = CreateObject<TListBox>(static_cast<TComponent*>(this));
    place(fileList_, 10, 38, 405, 170);
    fileList_->OnClick = TNotifyEvent::Bind(this, &TFileDialogForm::ListClick);
    fileList_->OnDblClick = TNotifyEvent::Bind(this, &TFileDialogForm::ListDblClick);
    nameEdit_ = CreateObject<TEdit>(static_cast<TComponent*>(this));
    place(nameEdit_, 10, 218, 305, 21);
    filterCombo_ = CreateObject<TComboBox>(static_cast<TComponent*>(this));
    filterCombo_->SetStyle(csDropDownList);
    place(filterCombo_, 10, 248, 305, 21);
    filterCombo_->OnChange = TNotifyEvent::Bind(this, &TFileDialogForm::FilterChange);
    ok_ = CreateObject<TButton>(static_cast<TComponent*>(this));
    ok_->SetCaption("OK");
    ok_->SetDefault(true);
    place(ok_, 325, 216, 90, 25);
    // OK has no modal result of its own, unlike Cancel: OkClick sets it only once Accept agrees,
    // so a refused name leaves the dialog open.
    ok_->OnClick = TNotifyEvent::Bind(this, &TFileDialogForm::OkClick);
    cancel_ = CreateObject<TButton>(static_cast<TComponent*>(this));
    cancel_->SetCaption("Cancel");
    cancel_->SetCancel(true);
    cancel_->SetModalResult(mrCancel);
    place(cancel_, 325, 246, 90, 25);
}

// Meant to run once on a new form, since the filter names are added to the combo without clearing
// it. The combo must be filled before OpenFolder, because Refresh reads its index.
void TFileDialogForm::Setup(const TOpenDialog& dialog)
{
    save_ = dialog.IsSave();
    SetCaption(!dialog.Title().empty() ? dialog.Title() : (save_ ? "Save As" : "Open"));
    defaultExt_ = dialog.DefaultExt();
    overwritePrompt_ = dialog.Options().Contains(ofOverwritePrompt);
    fileMustExist_ = dialog.Options().Contains(ofFileMustExist);
    filters_ = ParseFileFilter(dialog.Filter());
    for (const TFileFilter& f : filters_) filterCombo_->Items()->Add(f.Name);
    // FilterIndex counts from 1 and the combo from 0: with three filters, 1 selects item 0 and 9
    // is clamped to item 2. Without filters the index is -1 and Refresh falls back to "*".
    filterCombo_->SetItemIndex(filters_.empty() ? -1 : std::clamp(dialog.FilterIndex() - 1, 0, static_cast<int>(filters_.size()) - 1));

    std::error_code ec;
    const fs::path given(dialog.FileName());
    fs::path start;
    // The folder in FileName wins over InitialDir, and the current folder is the last resort. A
    // bare "a.txt" has no parent path and so does not choose a folder.
    if (!dialog.FileName().empty() && given.has_parent_path() && fs::is_directory(given.parent_path(), ec)) start = given.parent_path();
    else if (!dialog.InitialDir().empty() && fs::is_directory(dialog.InitialDir(), ec)) start = dialog.InitialDir();
    else start = fs::current_path(ec);
    nameEdit_->SetText(given.filename().string());
    OpenFolder(start.string());
}

void TFileDialogForm::DoShow()
{
    if (nameEdit_->CanFocus()) SetActiveControl(nameEdit_);
    TForm::DoShow();
}

void TFileDialogForm::OpenFolder(const std::string& folder)
{
    std::error_code ec;
    // Resolves ".." and links, so going up from "/home/u" stores "/home" and not "/home/u/..". A
    // folder that cannot be opened leaves the form as it was.
    fs::path p = fs::weakly_canonical(fs::path(folder), ec);
    if (ec || !fs::is_directory(p, ec)) return;
    folder_ = p.string();
    typedPattern_.clear();
    folderEdit_->SetText(folder_);
    Refresh();
}

std::vector<std::string> TFileDialogForm::Shown() const
{
    std::vector<std::string> out;
    for (int i = 0; i < fileList_->Count(); ++i) out.push_back(fileList_->Items()->Get(i));
    return out;
}

// With nothing selected, -1 is raised to 0 and gives 1; item 2 gives 3.
int TFileDialogForm::ChosenFilterIndex() const { return std::max(0, filterCombo_->ItemIndex()) + 1; }

void TFileDialogForm::Refresh()
{
    std::vector<std::string> folders, files;
    std::error_code ec;
    TFileFilter active;
    // A typed pattern outranks the combo's filter until another folder or filter clears it.
    if (!typedPattern_.empty()) active.Patterns = {typedPattern_};
    else if (const int i = filterCombo_->ItemIndex(); i >= 0 && i < static_cast<int>(filters_.size())) active = filters_[static_cast<std::size_t>(i)];
    else active.Patterns = {"*"};
    for (fs::directory_iterator it(folder_, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        // Has its own error code, so that one unreadable entry does not end the walk, which stops
        // when ec is set.
        std::error_code e2;
        // The closing slash is the mark by which ListClick and FolderOfEntry tell folders from
        // files; a file name cannot contain one.
        if (it->is_directory(e2)) folders.push_back(name + "/");
        else if (MatchesFileFilter(name, active, IsExecutableFile(it->path()))) files.push_back(name);
    }
    auto byName = [](const std::string& a, const std::string& b) { return AnsiCompareText(a, b) < 0; };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    fileList_->Items()->BeginUpdate();
    fileList_->Items()->Clear();
    // The root folder has no relative part and so gets no way up.
    if (fs::path(folder_).has_relative_path()) fileList_->Items()->Add("../");
    // The user's home, one step away wherever the dialog is.
    homeIndex_ = -1;
    if (const std::string home = ExpandHome("~"); home != "~" && fs::path(home) != fs::path(folder_)) {
        homeIndex_ = fileList_->Count();
        fileList_->Items()->Add("~/");
    }
    for (const std::string& f : folders) fileList_->Items()->Add(f);
    for (const std::string& f : files) fileList_->Items()->Add(f);
    fileList_->Items()->EndUpdate();
}

// Folders leave the name field alone, so a name already typed survives browsing with single
// clicks.
void TFileDialogForm::ListClick(TObject*)
{
    const int i = fileList_->ItemIndex();
    if (i < 0) return;
    const std::string item = fileList_->Items()->Get(i);
    if (item.empty() || item.back() != '/') nameEdit_->SetText(item);
}

std::string TFileDialogForm::FolderOfEntry(int index) const
{
    if (index < 0 || index >= fileList_->Count()) return {};
    // Tested before the slash, since "~/" would otherwise be read as a folder called "~" inside
    // the current one.
    if (index == homeIndex_) return ExpandHome("~");
    const std::string item = fileList_->Items()->Get(index);
    if (item.empty() || item.back() != '/') return {};
    return (fs::path(folder_) / item.substr(0, item.size() - 1)).string();
}

void TFileDialogForm::ListDblClick(TObject*)
{
    const int i = fileList_->ItemIndex();
    if (i < 0) return;
    const std::string item = fileList_->Items()->Get(i);
    if (const std::string folder = FolderOfEntry(i); !folder.empty()) {
        OpenFolder(folder);
        return;
    }
    nameEdit_->SetText(item);
    OkClick(nullptr);
}

void TFileDialogForm::FilterChange(TObject*)
{
    typedPattern_.clear();
    Refresh();
}

// Tries the text in a fixed order: nothing typed, a folder, a pattern, then a file name. Only the
// last can return true.
bool TFileDialogForm::Accept()
{
    std::string text = Trim(nameEdit_->Text());
    if (text.empty()) {
        // OK on a selected folder opens it.
        if (const std::string folder = FolderOfEntry(fileList_->ItemIndex()); !folder.empty()) OpenFolder(folder);
        return false;
    }
    text = ExpandHome(text);
    // A relative name counts from the folder shown, not from the process's current folder.
    fs::path path = fs::path(text).is_absolute() ? fs::path(text) : fs::path(folder_) / text;
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        OpenFolder(path.string());
        nameEdit_->SetText("");
        return false;
    }
    if (text.find_first_of("*?") != std::string::npos) {
        if (path.has_parent_path() && fs::is_directory(path.parent_path(), ec) && path.parent_path() != fs::path(folder_))
            OpenFolder(path.parent_path().string());
        // Set after OpenFolder, which clears it.
        typedPattern_ = path.filename().string();
        Refresh();
        return false;
    }
    // "report" with "txt" becomes "report.txt", while "report.v2" counts as having an extension
    // and stays. This precedes the exists test, so the overwrite question is about the final name.
    if (save_ && !defaultExt_.empty() && !path.has_extension()) path += "." + defaultExt_;
    path = path.lexically_normal();
    const bool exists = fs::exists(path, ec);
    if (!save_ && fileMustExist_ && !exists) {
        if (Application) Application->MessageBox(path.filename().string() + "\nFile not found.", Caption(), MB_OK | MB_ICONWARNING);
        return false;
    }
    if (save_ && overwritePrompt_ && exists) {
        // Without an Application nobody can be asked, and the answer counts as No.
        const int answer = Application ? Application->MessageBox(path.filename().string() +
                                                                     " already exists.\nDo you want to replace it?",
                                                                 Caption(), MB_YESNO | MB_ICONWARNING)
                                       : IDNO;
        if (answer != IDYES) return false;
    }
    chosen_ = path.string();
    return true;
}

void TFileDialogForm::OkClick(TObject*)
{
    if (Accept()) SetModalResult(mrOk);
}

}  // namespace hostlib
