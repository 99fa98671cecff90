// The combo box under a random programmer: a seeded sequence of keys,
// clicks, typing and calls on a focused combo box of each list style,
// each checked against the model of drop_down_model.h: whether the list is
// dropped down, the text, the value's item, the open list's pick, and the
// change events. A close-up by Escape, a click outside, the button or a
// program changes nothing; a pick sets what the list showed picked; the
// wheel over the open list scrolls it and picks nothing. Runs happen in a child
// process, so that a sanitizer report is a finding like any other; a
// finding is shrunk by deleting steps while it still shows.
#include "tests/components/editors/drop_down_model.h"
#include "tests/components/editors/image_combo_model.h"
#include "tests/components/editors/editor_form_fixture.h"
#include "tests/components/editors/model_programmer.h"

#include <cstdio>
#include <iterator>
#include <random>
#include <sstream>

#include "components/editor-catalogue/cxImageComboBox.h"
#include "components/editors/cxComboBox.h"
#include "platform/windows/winuser.h"

using namespace hostlib;
using dropdownmodel::ImageItem;
using dropdownmodel::ImageModel;
using dropdownmodel::Model;
using dropdownmodel::Style;

namespace {

enum Op {
    kType, kDown, kUp, kPageDown, kPageUp, kDropKey, kDropButton, kEnter, kEscape, kClickRow, kClickOutside,
    kSetValue, kSetItems, kCloseUp, kDropDown, kWheelBox, kWheelList, kLeave, kOpCount
};

const char* const kOpNames[kOpCount] = {"Type",     "Down",      "Up",        "PageDown", "PageUp",
                                        "DropKey",  "DropButton", "Enter",    "Escape",   "ClickRow",
                                        "ClickOutside", "SetValue", "SetItems", "CloseUp", "DropDown",
                                        "WheelBox", "WheelList", "Leave"};

const int kOpWeights[kOpCount] = {20, 10, 6, 2, 2, 8, 5, 6, 6, 6, 4, 4, 3, 3, 2, 5, 6, 3};

// None a beginning of another; two pairs share a first letter.
const char* const kPool[] = {"Alpha", "beta", "Bravo", "Gamma", "delta", "Echo", "golf", "Hotel"};
constexpr int kPoolSize = static_cast<int>(std::size(kPool));
// Letters that begin items (in both cases), go on from a beginning, or begin none.
const char kTyped[] = "abBgGdehrlz9";

struct Step {
    Op op = kType;
    int a = 0;
    std::string s;  // "~" written for the empty text
};

struct Config {
    Style style = Style::editList;
    unsigned items = 0;  // a bit per pool item
    std::string text;  // the image combo box's: its value's key
    int rows = 8;  // DropDownRows: fewer than the items makes a list that scrolls
    bool image = false;  // an image combo box, a fixed list of values
    std::string none;  // its text for a value no item has
};

// The image combo box's item of a pool entry: values of two types; some
// items have no image.
ImageItem ImageItemOf(int pool)
{
    const std::string value = pool % 2 == 0 ? "i:" + std::to_string(pool * 10) : "s:v" + std::to_string(pool);
    return ImageItem{kPool[pool], value, pool % 4 == 3 ? -1 : pool % 4};
}

std::vector<ImageItem> ImageItemsOf(unsigned bits)
{
    std::vector<ImageItem> items;
    for (int i = 0; i < kPoolSize; ++i)
        if (bits & (1u << i)) items.push_back(ImageItemOf(i));
    return items;
}

// The values a program sets an image combo box to: the items', none, one
// no item has, and an item's integer value as a string, which names it too.
std::string RandomImageValue(std::mt19937& rng)
{
    const unsigned r = rng() % (kPoolSize + 3);
    if (r < static_cast<unsigned>(kPoolSize)) return ImageItemOf(static_cast<int>(r)).value;
    return r == kPoolSize ? "null" : r == kPoolSize + 1 ? "i:99" : "s:20";
}

Variant VariantOf(const std::string& key)
{
    if (key.rfind("i:", 0) == 0) return Variant(std::atoi(key.c_str() + 2));
    if (key.rfind("s:", 0) == 0) return Variant(key.substr(2));
    return Variant::Null();
}

std::string KeyOf(const Variant& v)
{
    if (VarIsNull(v)) return "null";
    if (VarType(v) == varInteger) return "i:" + std::to_string(v.AsInteger());
    if (v.StringValue()) return "s:" + *v.StringValue();
    return "?" + VarToStr(v);
}

// Which box the seeds make: set by the session's fixture before its seeds run.
bool gImageKind = false;

std::vector<std::string> ItemsOf(unsigned bits)
{
    std::vector<std::string> items;
    for (int i = 0; i < kPoolSize; ++i)
        if (bits & (1u << i)) items.push_back(kPool[i]);
    return items;
}

Config ConfigOf(unsigned seed)
{
    std::mt19937 rng(seed * 2654435761u + 11u);
    Config c;
    if (gImageKind) {
        c.image = true;
        c.style = Style::fixedList;
        do c.items = rng() % (1u << kPoolSize);
        while (c.items == 0);
        c.text = RandomImageValue(rng);
        c.none = rng() % 2 ? "none" : "";
        c.rows = 3 + static_cast<int>(rng() % 6);
        return c;
    }
    c.style = static_cast<Style>(seed % 3);
    do c.items = rng() % (1u << kPoolSize);
    while (c.items == 0);
    const std::vector<std::string> items = ItemsOf(c.items);
    const int pick = static_cast<int>(rng() % (items.size() + 2));
    c.text = pick < static_cast<int>(items.size()) ? items[static_cast<std::size_t>(pick)] : pick == static_cast<int>(items.size()) ? "" : "Zulu";
    c.rows = 3 + static_cast<int>(rng() % 6);
    return c;
}

std::string RandomValue(std::mt19937& rng)
{
    const unsigned r = rng() % (kPoolSize + 3);
    if (r < static_cast<unsigned>(kPoolSize)) return kPool[r];
    return r == kPoolSize ? "" : r == kPoolSize + 1 ? "Be" : "Zulu";
}

std::vector<Step> StepsOf(unsigned seed, int count)
{
    std::mt19937 rng(seed);
    std::discrete_distribution<int> pick(std::begin(kOpWeights), std::end(kOpWeights));
    std::vector<Step> steps;
    for (int i = 0; i < count; ++i) {
        Step s;
        s.op = static_cast<Op>(pick(rng));
        s.a = static_cast<int>(rng() % 8);
        switch (s.op) {
        case kType: s.s = std::string(1, kTyped[rng() % (sizeof kTyped - 1)]); break;
        case kDropKey: s.a = static_cast<int>(rng() % 3); break;  // F4, Alt+Down, Alt+Up
        case kSetValue: s.s = gImageKind ? RandomImageValue(rng) : RandomValue(rng); break;
        case kSetItems: s.a = static_cast<int>(rng() % (1u << kPoolSize)); break;
        case kWheelBox: s.a = static_cast<int>(rng() % 2); break;  // away from the user (up), towards
        case kWheelList: s.a = static_cast<int>(rng() % (2 * kPoolSize)); break;  // the row under it, twice, and the way
        case kLeave: s.a = static_cast<int>(rng() % 2); break;  // by Tab, by a click on the next control
        default: break;
        }
        steps.push_back(s);
    }
    return steps;
}

std::string Written(const std::string& t) { return t.empty() ? "~" : t; }
std::string Read(const std::string& t) { return t == "~" ? std::string() : t; }
std::string StepText(const Step& s) { return std::string(kOpNames[s.op]) + " " + std::to_string(s.a) + " " + Written(s.s); }
std::string Show(const std::string& t) { return "\"" + t + "\""; }

using Finding = editortest::ModelFinding;

// What a step is judged against: the box as the user saw it before.
struct Before {
    std::string text;
    Variant value;
    bool open = false;
    int picked = -1;  // the open list's pick, -1 when closed
    bool changed = false;  // a change of the user's that Escape would take back
};

bool WheelDown(const Step& s) { return (s.a & 1) != 0; }
int WheelRow(const Step& s) { return s.a / 2; }

// A run as seeds make it and call lists keep it.
struct DropDownSession {
    static inline const char* kModel = "dropdowns";
    static inline const char* kSubject = "the combo box";
    static Config ConfigOf(unsigned seed) { return ::ConfigOf(seed); }
    static std::vector<Step> StepsOf(unsigned seed, int count) { return ::StepsOf(seed, count); }
    static std::string StepText(const Step& s) { return ::StepText(s); }
    static std::string Described(const Config&) { return ""; }
    static std::string ConfigLine(const Config& c)
    {
        return "config " + std::to_string(static_cast<int>(c.style)) + " " + std::to_string(c.items) + " " +
               Written(c.text) + " " + std::to_string(c.rows) + (c.image ? " image " + Written(c.none) : "");
    }
    static void ReadConfig(std::istream& words, Config& config)
    {
        int style = 0;
        std::string text;
        words >> style >> config.items >> text;
        // Lists written before the rows were set have the default.
        if (!(words >> config.rows)) config.rows = 8;
        config.style = static_cast<Style>(std::clamp(style, 0, 2));
        config.text = Read(text);
        config.rows = std::clamp(config.rows, 2, 8);
        // An image combo box's list names its kind and default text after the rows.
        std::string kind, none;
        config.image = (words >> kind) && kind == "image";
        if (config.image) {
            config.style = Style::fixedList;
            config.none = (words >> none) ? Read(none) : std::string();
        }
    }
    static std::optional<Step> ReadStep(const std::string& op, std::istream& words)
    {
        Step s;
        const int at = editortest::OpNamed(kOpNames, op);
        if (at < 0 || !(words >> s.a >> s.s)) return std::nullopt;
        s.s = Read(s.s);
        s.op = static_cast<Op>(at);
        if (s.op == kClickRow) s.a = std::clamp(s.a, 0, kPoolSize - 1);
        if (s.op == kWheelList) s.a = std::clamp(s.a, 0, 2 * kPoolSize - 1);
        return s;
    }
};

}  // namespace

class TheDropDownProgrammer
    : public editortest::ModelProgrammer<editortest::DropDownFormTest, DropDownSession, Config, Step> {
protected:
    std::optional<Finding> Play(const Config& config, const std::vector<Step>& steps, bool trace) override;

private:
    std::optional<Finding> Setup(const Config& config);
    // Whether a step can be made as a user would: a row clicked or wheeled
    // over is one the open list shows whole.
    bool Makes(const Step& s) const;
    // The row's rectangle in the list's client, when the list shows it whole.
    std::optional<RECT> ShownRow(int row) const;
    void Predict(const Step& s);
    void Do(const Step& s);
    void Wheel(POINT p, const Step& s);
    std::optional<std::string> Check(const Step& s, const Before& before);
    void CheckWheel(const Step& s, const Before& before, std::ostream& out);
    std::string Text() { return VarToStr(edit_->GetDisplayValue()); }
    bool Image() const { return image_ != nullptr; }
    TcxComboBoxListBox* List() { return edit_->ComboLookupData()->ComboList(); }
    // The centre of a row as the open list shows it, in screen coordinates.
    POINT RowPoint(int row);
    void SetItems(const std::vector<std::string>& items);
    void SetImageItems(const std::vector<ImageItem>& items);
    bool PredictImage(const Step& s);
    void CheckImage(const Step& s, const Before& before, std::ostream& out);

    TForm* runForm_ = nullptr;
    TcxCustomComboBox* edit_ = nullptr;
    TcxImageComboBox* image_ = nullptr;  // edit_ when the run's box is an image combo box
    TcxTextEdit* next_ = nullptr;  // the control the focus leaves to
    ImageModel images_;  // the image combo box's values, around the fixed list's model
    Model& model_ = images_.box;
    int changes_ = 0, valueChanges_ = 0;
    int topBeforeWheel_ = -1;  // the open list's top row as the wheel turned
};

POINT TheDropDownProgrammer::RowPoint(int row)
{
    TcxComboBoxListBox* list = List();
    const RECT r = *ShownRow(row);
    return list->ClientToScreen(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

void TheDropDownProgrammer::SetItems(const std::vector<std::string>& items)
{
    TStrings* list = edit_->Properties()->Items();
    list->BeginUpdate();
    list->Clear();
    for (const std::string& item : items) list->Add(item);
    list->EndUpdate();
}

void TheDropDownProgrammer::SetImageItems(const std::vector<ImageItem>& items)
{
    TcxImageComboBoxItems* list = image_->Properties()->Items();
    list->BeginUpdate();
    list->Clear();
    for (const ImageItem& item : items) {
        TcxImageComboBoxItem* added = list->Add();
        added->SetDescription(item.description);
        added->SetValue(VariantOf(item.value));
        added->SetImageIndex(item.image);
    }
    list->EndUpdate();
}

std::optional<Finding> TheDropDownProgrammer::Setup(const Config& config)
{
    images_ = ImageModel{};
    model_.style = config.style;
    model_.items = ItemsOf(config.items);
    model_.rows = config.rows;
    runForm_ = NewForm(400, 300);
    runForm_->Show();
    Pump();
    image_ = nullptr;
    if (config.image) {
        image_ = Add<TcxImageComboBox>(runForm_, "Combo", 10, 10, 200, 24);
        edit_ = image_;
    } else {
        edit_ = Add<TcxComboBox>(runForm_, "Combo", 10, 10, 200, 24);
    }
    // Right of the box and of its list, clear of the corner a click outside takes.
    next_ = Add<TcxTextEdit>(runForm_, "Next", 260, 10, 100, 24);
    edit_->Style()->Font()->SetName(quelvo::gfx::kFixedTestFace);
    edit_->Style()->Font()->SetHeight(-14);
    edit_->Style()->LookAndFeel()->SetKind(lfStandard);
    static constexpr TcxEditDropDownListStyle kStyles[] = {lsEditList, lsEditFixedList, lsFixedList};
    edit_->Properties()->SetDropDownListStyle(kStyles[static_cast<int>(config.style)]);
    edit_->Properties()->SetDropDownRows(config.rows);
    if (Image()) {
        image_->Properties()->SetDefaultDescription(config.none);
        images_.defaultText = config.none;
        SetImageItems(ImageItemsOf(config.items));
    } else {
        SetItems(model_.items);
    }
    edit_->Properties()->OnChange = TNotifyEvent::FromFunction([this](TObject*) { ++changes_; });
    edit_->Properties()->OnEditValueChanged = TNotifyEvent::FromFunction([this](TObject*) { ++valueChanges_; });
    edit_->SetEditValue(Image() ? VariantOf(config.text) : Variant(config.text));
    Pump();
    edit_->SetFocus();
    Pump();
    if (Image()) {
        images_.SetItems(ImageItemsOf(config.items));
        images_.entry = images_.value = config.text;
        images_.Show();
        changes_ = valueChanges_ = 0;
        if (Text() != model_.text)
            return Finding{"model", "the image combo box starts with " + Show(Text()) + ", expected " + Show(model_.text), 0};
        return std::nullopt;
    }
    // Entering names the item the text reads as.
    model_.text = model_.Shown(config.text);
    model_.current = model_.Relocate(-1);
    model_.highlight = model_.current;
    model_.entry = model_.value = config.text;
    changes_ = valueChanges_ = 0;
    if (Text() != model_.text)
        return Finding{"model", "the combo box starts with " + Show(Text()) + ", expected " + Show(model_.text), 0};
    return std::nullopt;
}

bool TheDropDownProgrammer::Makes(const Step& s) const
{
    switch (s.op) {
    case kClickRow: return model_.open && s.a < model_.Count() && ShownRow(s.a);
    case kWheelList: return model_.open && WheelRow(s) < model_.Count() && ShownRow(WheelRow(s));
    default: return true;
    }
}

std::optional<RECT> TheDropDownProgrammer::ShownRow(int row) const
{
    TcxComboBoxListBox* list = edit_->ComboLookupData()->ComboList();
    if (!edit_->DroppedDown() || !list || row >= list->Count()) return std::nullopt;
    const RECT r = list->ItemRect(row);
    const RECT client = list->ClientRect();
    if (r.top < client.top || r.bottom > client.bottom || r.bottom <= r.top) return std::nullopt;
    return r;
}

// What the image combo box does apart from a combo box: a program's value
// and items, Escape's value at entry and the focus leaving are the value's,
// not the text's. Says whether the step was predicted here.
bool TheDropDownProgrammer::PredictImage(const Step& s)
{
    switch (s.op) {
    case kSetValue: images_.SetValue(s.s); return true;
    case kSetItems: images_.SetItems(ImageItemsOf(static_cast<unsigned>(s.a))); return true;
    case kEscape:
        if (model_.open) return false;
        images_.Revert();
        return true;
    case kLeave: images_.LeaveAndReturn(); return true;
    // Return on the closed box validates what the user typed.
    case kEnter:
        if (model_.open) return false;
        images_.Validate();
        return true;
    default: return false;
    }
}

void TheDropDownProgrammer::Predict(const Step& s)
{
    if (Image() && PredictImage(s)) return;
    Model& m = model_;
    const std::string text = m.text;
    const int current = m.current;
    // A pick judges for itself whether it changed the value.
    const bool picks = m.open && (s.op == kClickRow ? m.Valid(s.a)
                                                    : (s.op == kEnter || s.op == kDropKey) && m.Valid(m.highlight));
    bool typedIn = false;
    switch (s.op) {
    case kDown: m.Step(1); break;
    case kUp: m.Step(-1); break;
    case kPageDown: m.Step(m.Page()); break;
    case kPageUp: m.Step(-m.Page()); break;
    case kDropKey:
        if (m.open) m.CloseUp(true);
        else m.Open();
        break;
    // The button of an open list closes it as a click outside does.
    case kDropButton:
        if (m.open) m.CloseUp(false);
        else m.Open();
        break;
    // Enter on the closed box validates what it shows, which changes nothing shown.
    case kEnter: m.CloseUp(true); break;
    case kEscape:
        if (m.open) m.CloseUp(false);
        else m.Revert();
        return;
    // The wheel over the closed box steps as Up and Down do; over the open
    // list, or over the box while the list is open, it scrolls the list.
    case kWheelBox:
        if (!m.open) m.Step(WheelDown(s) ? 1 : -1);
        break;
    // The pointer brought over a row picks it, as the list follows the
    // pointer; the wheel then picks nothing.
    case kWheelList: m.highlight = WheelRow(s); break;
    case kClickOutside:
    case kCloseUp: m.CloseUp(false); break;
    case kClickRow:
        m.highlight = s.a;
        m.CloseUp(true);
        break;
    case kDropDown: m.Open(); break;
    // Leaving closes the list as a click outside does and validates what
    // the user changed, which becomes the value at the next entry.
    // Coming back shows the value anew, now its item may have come.
    case kLeave:
        m.CloseUp(false);
        if (m.modified) m.value = m.text;
        m.entry = m.value;
        m.modified = false;
        m.text = m.Shown(m.value);
        m.current = m.Relocate(m.current);
        m.highlight = m.current;
        return;
    case kSetValue:
        // A program's value is no change of the user's.
        m.modified = false;
        m.value = s.s;
        // The text the box shows already is not set again.
        if (m.Shown(s.s) == m.text) return;
        m.text = m.Shown(s.s);
        m.current = m.Relocate(m.open ? m.highlight : m.current);
        if (m.open) m.highlight = m.current;
        break;
    case kSetItems: {
        m.items = ItemsOf(static_cast<unsigned>(s.a));
        // A fixed list's text that no item reads as any more goes, and
        // with it the value the user has not changed.
        if (!m.modified && m.Shown(m.text) != m.text) m.value.clear();
        m.text = m.Shown(m.text);
        const int named = m.Relocate(m.open ? m.highlight : m.current);
        m.current = named;
        if (m.open) m.highlight = named;
        break;
    }
    case kType: {
        // Typing opens the list; the letter is then looked up as a
        // beginning. The caret as it stands before the key (the text edit's
        // own programmer judges it) decides what beginning.
        m.Open();
        const char c = s.s[0];
        const int start = edit_->SelStart(), length = edit_->SelLength();
        std::string head = m.text.substr(0, std::min<std::size_t>(start, m.text.size()));
        if (m.style == Style::fixedList) {
            // A fixed list's text is always an item: the typed beginning
            // grows while it still names one, else starts anew; a letter
            // that begins none changes nothing.
            int found = length > 0 || start > 0 ? m.Find(head + c) : -1;
            if (found < 0) found = m.Find(std::string(1, c));
            if (found >= 0) {
                m.current = found;
                m.text = m.items[static_cast<std::size_t>(found)];
                if (m.open) m.highlight = found;
            }
            break;
        }
        const std::string tail = m.text.substr(std::min<std::size_t>(start + length, m.text.size()));
        if (m.style == Style::editFixedList) {
            // The text typed must begin an item: the letter goes in at the
            // caret (over the selection) and the text completes to the item;
            // a letter that would begin none is refused.
            const int found = m.Find(head + c + (length > 0 ? std::string() : tail));
            if (found >= 0) {
                m.current = found;
                m.text = m.items[static_cast<std::size_t>(found)];
                if (m.open) m.highlight = found;
            }
            break;
        }
        const bool atEnd = length == 0 && start >= static_cast<int>(m.text.size());
        const int found = length > 0 || atEnd ? m.Find(head + c) : -1;
        if (found >= 0) {
            m.text = m.items[static_cast<std::size_t>(found)];
        } else {
            // A letter written into the text is the user's change even where
            // it wrote over itself; an item completed is one where it differs.
            typedIn = true;
            m.text = head + c + tail;
        }
        m.current = m.Relocate(m.open ? m.highlight : m.current);
        if (m.open) m.highlight = m.current;
        break;
    }
    default: break;
    }
    // What the user changed, the text or the item the closed box stands
    // on, Escape takes back.
    const bool users = s.op != kSetValue && s.op != kSetItems && s.op != kCloseUp && s.op != kDropDown && !picks;
    if (users && (typedIn || m.text != text || (m.current != current && !m.open))) m.modified = true;
    if (Image()) images_.Follow(current, picks);
}

void TheDropDownProgrammer::Do(const Step& s)
{
    switch (s.op) {
    case kType: Screen().TypeText(s.s); break;
    case kDown: Key(VK_DOWN); break;
    case kUp: Key(VK_UP); break;
    case kPageDown: Key(VK_NEXT); break;
    case kPageUp: Key(VK_PRIOR); break;
    case kDropKey:
        if (s.a == 0) Key(VK_F4);
        else KeyWith(VK_MENU, s.a == 1 ? VK_DOWN : VK_UP);
        break;
    case kDropButton: {
        const RECT b = edit_->ViewInfo()->ButtonsInfo[0]->Bounds;
        Advance(1000);
        Screen().Click(edit_->ClientToScreen(POINT{(b.left + b.right) / 2, (b.top + b.bottom) / 2}));
        break;
    }
    case kEnter: Key(VK_RETURN); break;
    case kEscape: Key(VK_ESCAPE); break;
    case kClickRow: {
        const POINT p = RowPoint(s.a);
        Advance(1000);
        Screen().MoveMouse(p);
        Pump();
        Screen().Click(p);
        break;
    }
    case kClickOutside:
        Advance(1000);
        // The form's empty corner, right of the list and below the box.
        Screen().Click(runForm_->ClientToScreen(POINT{runForm_->ClientWidth() - 20, runForm_->ClientHeight() - 20}));
        break;
    case kSetValue: edit_->SetEditValue(Image() ? VariantOf(s.s) : Variant(s.s)); break;
    case kSetItems:
        if (Image()) SetImageItems(images_.items);
        else SetItems(model_.items);
        break;
    case kCloseUp: edit_->SetDroppedDown(false); break;
    case kDropDown: edit_->SetDroppedDown(true); break;
    // Over the text, clear of the button.
    case kWheelBox: Wheel(edit_->ClientToScreen(POINT{12, edit_->Height() / 2}), s); break;
    case kWheelList: Wheel(RowPoint(WheelRow(s)), s); break;
    case kLeave:
        if (s.a == 0) {
            Key(VK_TAB);
        } else {
            Advance(1000);
            Screen().Click(next_->ClientToScreen(POINT{10, next_->Height() / 2}));
        }
        Pump();
        KeyWith(VK_SHIFT, VK_TAB);
        break;
    default: break;
    }
    Pump();
}

// The pointer is brought there as a hand brings it, through a point of the
// same row, and the wheel turned one notch.
void TheDropDownProgrammer::Wheel(POINT p, const Step& s)
{
    Screen().MoveMouse(POINT{p.x - 3, p.y});
    Pump();
    Screen().MoveMouse(p);
    Pump();
    topBeforeWheel_ = edit_->DroppedDown() ? List()->TopIndex() : -1;
    Screen().Wheel(p, WheelDown(s) ? -WHEEL_DELTA : WHEEL_DELTA);
}

// The wheel over an open list scrolls it by the system's lines, no further
// than shows its last row at the bottom, and changes neither text nor value,
// nor counts as a change that a later Escape would take back.
void TheDropDownProgrammer::CheckWheel(const Step& s, const Before& before, std::ostream& out)
{
    if (edit_->ModifiedAfterEnter() != before.changed)
        out << "the wheel over the open list " << (before.changed ? "forgot" : "counted as") << " a change of the user's; ";
    const std::string text = Text();
    if (text != before.text)
        out << "the wheel over the open list changed the text from " << Show(before.text) << " to " << Show(text) << "; ";
    const Variant value = edit_->GetEditValue();
    if (!InternalVarEqualsExact(value, before.value))
        out << "the wheel over the open list changed the value from " << Show(VarToStr(before.value)) << " to "
            << Show(VarToStr(value)) << "; ";
    if (!edit_->DroppedDown() || topBeforeWheel_ < 0) return;
    TcxComboBoxListBox* list = List();
    UINT lines = 3;
    SystemParametersInfoA(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    const int rowHeight = std::max(1, list->GetItemHeight(0));
    const int lastTop = std::max(0, list->Count() - list->ClientHeight() / rowHeight);
    const int by = static_cast<int>(lines) * (WheelDown(s) ? 1 : -1);
    const int expected = std::clamp(topBeforeWheel_ + by, 0, lastTop);
    if (list->TopIndex() != expected)
        out << "the wheel scrolled the list from row " << topBeforeWheel_ << " to row " << list->TopIndex()
            << ", expected " << expected << "; ";
}

// The image combo box's value is the value of the item shown picked, the
// one a pick took, and shows its image.
void TheDropDownProgrammer::CheckImage(const Step& s, const Before& before, std::ostream& out)
{
    const std::string value = KeyOf(edit_->GetEditValue());
    if (value != images_.value) out << "the value is " << value << ", expected " << images_.value << "; ";
    const int count = static_cast<int>(images_.items.size());
    const int item = edit_->ItemIndex();
    if (item >= 0 && item < count &&
        !dropdownmodel::SameValue(images_.items[static_cast<std::size_t>(item)].value, value))
        out << "the box stands on item " << item << " of value " << images_.items[static_cast<std::size_t>(item)].value
            << " but its value is " << value << "; ";
    const bool picks = (s.op == kEnter || s.op == kDropKey) && before.open;
    const int picked = s.op == kClickRow ? s.a : picks ? before.picked : -1;
    if (picked >= 0 && picked < count &&
        !dropdownmodel::SameValue(images_.items[static_cast<std::size_t>(picked)].value, value))
        out << "the pick of row " << picked << " of value " << images_.items[static_cast<std::size_t>(picked)].value
            << " left the value " << value << "; ";
    const int image = image_->ViewInfo()->ImageIndex;
    if (image != images_.ImageOf(images_.value))
        out << "the box shows image " << image << ", expected " << images_.ImageOf(images_.value) << "; ";
}

std::optional<std::string> TheDropDownProgrammer::Check(const Step& s, const Before& before)
{
    std::ostringstream out;
    const std::string text = Text();
    const bool open = edit_->DroppedDown();
    const std::string& textBefore = before.text;
    const Variant& valueBefore = before.value;
    const int pickedBefore = before.picked;
    // What the user meant, named as such.
    const bool cancels = ((s.op == kEscape || s.op == kDropButton) && before.open) || s.op == kClickOutside ||
                         s.op == kCloseUp;
    if (cancels && text != textBefore)
        out << "a close-up without a pick changed the text from " << Show(textBefore) << " to " << Show(text) << "; ";
    if (s.op == kWheelList || (s.op == kWheelBox && before.open)) CheckWheel(s, before, out);
    const bool picks = (s.op == kEnter || s.op == kDropKey) && before.open && pickedBefore >= 0 &&
                       pickedBefore < static_cast<int>(model_.items.size());
    if (picks && text != model_.items[static_cast<std::size_t>(pickedBefore)])
        out << "the pick of " << Show(model_.items[static_cast<std::size_t>(pickedBefore)]) << " shown picked left "
            << Show(text) << "; ";
    if (s.op == kClickRow && s.a < model_.Count() && text != model_.items[static_cast<std::size_t>(s.a)])
        out << "a click on row " << s.a << " " << Show(model_.items[static_cast<std::size_t>(s.a)]) << " left "
            << Show(text) << "; ";
    if (open != model_.open) out << "the list is " << (open ? "open" : "closed") << ", expected otherwise; ";
    if (text != model_.text) out << "the text is " << Show(text) << ", expected " << Show(model_.text) << "; ";
    if (edit_->ItemIndex() != model_.current)
        out << "the value's item is " << edit_->ItemIndex() << ", expected " << model_.current << "; ";
    if (open && model_.open && List()->ItemIndex() != model_.highlight)
        out << "the open list picks row " << List()->ItemIndex() << ", expected " << model_.highlight << "; ";
    // A list with room for every item shows them all from the first.
    if (open && model_.Count() <= edit_->Properties()->DropDownRows() && List()->TopIndex() != 0)
        out << "the open list of " << model_.Count() << " items, all with room, starts at row " << List()->TopIndex()
            << "; ";
    // Escape on the closed box takes back what this mark says the user changed.
    if (edit_->ModifiedAfterEnter() != model_.modified)
        out << (model_.modified ? "the box forgot a change of the user's" : "the box counted a change the user did not make")
            << " (modified " << (before.changed ? "before" : "not before") << "); ";
    if (Image()) CheckImage(s, before, out);
    if (s.op == kLeave && !edit_->Focused()) out << "the focus did not come back by Shift+Tab; ";
    if (text != textBefore && changes_ == 0) out << "the text changed without OnChange; ";
    if (text == textBefore && changes_ > 0 && s.op != kType) out << "OnChange came though the text stayed; ";
    const Variant value = edit_->GetEditValue();
    if (!InternalVarEqualsExact(value, valueBefore) && valueChanges_ == 0)
        out << "the edit value changed to " << Show(VarToStr(value)) << " without OnEditValueChanged; ";
    if (InternalVarEqualsExact(value, valueBefore) && valueChanges_ > 0)
        out << "OnEditValueChanged came though the edit value stayed " << Show(VarToStr(value)) << "; ";
    const std::string problems = out.str();
    if (problems.empty()) return std::nullopt;
    return problems;
}

std::optional<Finding> TheDropDownProgrammer::Play(const Config& config, const std::vector<Step>& steps, bool trace)
{
    std::optional<Finding> finding = Setup(config);
    for (std::size_t i = 0; i < steps.size() && !finding; ++i) {
        const Step& s = steps[i];
        step_ = static_cast<int>(i + 1);
        if (trace) std::printf("  %3zu %s\n", i + 1, StepText(s).c_str());
        if (!Makes(s)) {
            if (trace) std::printf("      not made now\n");
            continue;
        }
        const Before before{Text(), edit_->GetEditValue(), model_.open, model_.open ? model_.highlight : -1,
                            edit_->ModifiedAfterEnter()};
        changes_ = valueChanges_ = 0;
        topBeforeWheel_ = -1;
        Predict(s);
        Do(s);
        if (auto problem = Check(s, before))
            finding = Finding{"model", *problem, static_cast<int>(i + 1)};
        if (trace)
            std::printf("      -> %s %s item %d pick %d\n", Show(Text()).c_str(), edit_->DroppedDown() ? "open" : "closed",
                        edit_->ItemIndex(), edit_->DroppedDown() ? List()->ItemIndex() : -1);
    }
    edit_->Properties()->OnChange = {};
    edit_->Properties()->OnEditValueChanged = {};
    edit_->Free();
    edit_ = nullptr;
    runForm_->Free();
    runForm_ = nullptr;
    Pump();
    return finding;
}

// CI's share: fixed seeds, each list style in turn, a
// fixed number of steps each; only the first findings are shrunk.
TEST_F(TheDropDownProgrammer, RunsFixedSeeds)
{
    constexpr unsigned kSeeds = 24;
    constexpr int kSteps = 120;
    constexpr int kShrunkFindings = 2;
    constexpr int kShrinkSeconds = 20;
    CheckFixedSeeds(kSeeds, kSteps, kShrunkFindings, kShrinkSeconds);
}

// QUELVO_MODEL_SECONDS: seeds from QUELVO_MODEL_SEED (default 1) on, for that
// long, each QUELVO_MODEL_STEPS steps (default 200); QUELVO_MODEL_REPLAY=FILE
// replays the steps a finding printed (QUELVO_MODEL_TRACE=1 shows them).
TEST_F(TheDropDownProgrammer, RunsAsLongAsAsked) { CheckAsLongAsAsked(200); }

// The image combo box under the same programmer: its own seeds make image
// combo boxes (scripts/model imagecombos).
class TheImageComboProgrammer : public TheDropDownProgrammer {
protected:
    void SetUp() override
    {
        TheDropDownProgrammer::SetUp();
        gImageKind = true;
        DropDownSession::kModel = "imagecombos";
        DropDownSession::kSubject = "the image combo box";
    }
    void TearDown() override
    {
        gImageKind = false;
        DropDownSession::kModel = "dropdowns";
        DropDownSession::kSubject = "the combo box";
        TheDropDownProgrammer::TearDown();
    }
};

TEST_F(TheImageComboProgrammer, RunsFixedSeeds)
{
    constexpr unsigned kSeeds = 16;
    constexpr int kSteps = 120;
    constexpr int kShrunkFindings = 2;
    constexpr int kShrinkSeconds = 20;
    CheckFixedSeeds(kSeeds, kSteps, kShrunkFindings, kShrinkSeconds);
}

TEST_F(TheImageComboProgrammer, RunsAsLongAsAsked) { CheckAsLongAsAsked(200); }

class TheImageComboFindings : public TheImageComboProgrammer {};

TEST_F(TheImageComboFindings, ReplayClean) { CheckFindingsReplayClean(QUELVO_IMAGE_COMBO_FINDINGS_DIR); }

// A fault that only a rare seed reaches stays guarded once found: each
// finding kept in findings_drop_downs/ (its config line and steps) replays
// clean.
class TheDropDownFindings : public TheDropDownProgrammer {};

TEST_F(TheDropDownFindings, ReplayClean) { CheckFindingsReplayClean(QUELVO_DROP_DOWN_FINDINGS_DIR); }
