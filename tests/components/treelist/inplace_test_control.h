/*
 * Builds a control whose whole behaviour can be predicted from a record number, an item index and
 * a text length. TTestControl names the view info, controller and painter classes to create; the
 * view info rebuilds the list of cells on each calculation, and the controller's focus lookup and
 * the painter both read that list, so they see nothing until a calculation has run. On the editor
 * side, TTestTextProperties ties together the editor, its view info and its view data, and a
 * DefaultTextKind object registers that kind for string values. The control and its controller
 * append their events to one shared log in the order they happen.
 */
#pragma once
// A small editing control for the tests: one row of cells per record and
// one column per item (80 x 20 pixels from the top-left corner), a view
// info that counts its calculations, a controller that finds the focused
// cell, a painter that paints the cells and then the background, and a
// text editor kind whose cells draw their value in their text colour with
// the fixed-metrics test face (8 x 16 pixels a character, one row a line).

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "components/editors/cxEditControl.h"
#include "components/editors/cxEditDataRegisteredRepositoryItems.h"
#include "components/treelist/cxInplaceContainerControllers.h"
#include "components/treelist/cxTLOptions.h"
#include "platform/graphics/wingdi.h"

namespace treelisttest {

inline constexpr int kCellWidth = 80;
inline constexpr int kCellHeight = 20;
inline constexpr int kCharWidth = 8;
inline constexpr int kLineHeight = 16;

// ---- a text editor kind ----------------------------------------------------------------

class TTestTextViewInfo : public TcxCustomEditViewInfo {
public:
    static hostlib::TClass StaticClass()
    {
        return hostlib::DefineClass<TTestTextViewInfo, TcxCustomEditViewInfo>("TTestTextViewInfo");
    }
    // StaticClass answers for the type and ClassType for the object. Each class here repeats the
    // pair, because one that left out ClassType would report its parent's class at run time.
    hostlib::TClass ClassType() const override { return StaticClass(); }

    // Cut off when wider than the client: the hint shows it whole.
    using TcxCustomEditViewInfo::NeedShowHint;
    // Measures by counting characters, not by asking the canvas. In a client 80 pixels wide, ten
    // characters take exactly 80 and need no hint, while eleven take 88 and do. The text is
    // cleared first, so a false result leaves it empty, and textRect is then left as the caller
    // passed it.
    bool NeedShowHint(TcxCanvas* canvas, const POINT&, const RECT&, std::string& text, bool& isMultiLine,
                      RECT& textRect) override
    {
        text.clear();
        if (canvas && Font) canvas->SetFont(Font);
        isMultiLine = false;
        if (static_cast<int>(Text.size()) * 8 <= ClientRect.right - ClientRect.left) return false;
        text = Text;
        textRect = ClientRect;
        return true;
    }

    std::string Text;
    // The cell its view data said it drew.
    TcxInplaceEditPosition Position;
    // The canvas's left and top alignment flags.
    static constexpr int kLeftTop = 0x1 | 0x8;

protected:
    // The inherited painting comes first so that the text lands on top of it. The brush is clear
    // while the text is drawn, so no background is filled behind the characters, and it is set
    // back to solid for whatever paints with this canvas next. Without a Font the canvas keeps the
    // one it has.
    void InternalPaint(TcxCanvas* canvas) override
    {
        TcxCustomEditViewInfo::InternalPaint(canvas);
        if (Font) canvas->SetFont(Font);
        canvas->Font()->SetColor(TextColor);
        canvas->Brush()->SetStyle(hostlib::bsClear);
        canvas->DrawTexT(Text, ClientRect, kLeftTop);
        canvas->Brush()->SetStyle(hostlib::bsSolid);
    }
};

class TTestTextViewData : public TcxCustomEditViewData {
public:
    static hostlib::TClass StaticClass()
    {
        return hostlib::DefineClass<TTestTextViewData, TcxCustomEditViewData>("TTestTextViewData");
    }
    hostlib::TClass ClassType() const override { return StaticClass(); }

    // Carries a value from the view data to the view info that will paint it, together with the
    // position the view data was working on. A view info of another kind, or none, is left alone.
    void EditValueToDrawValue(TcxCanvas*, const hostlib::Variant& value, TcxCustomEditViewInfo* viewInfo) override
    {
        if (auto* info = hostlib::As<TTestTextViewInfo>(viewInfo)) {
            info->Text = Text(value);
            info->Position = InplaceEditParams.Position;
        }
    }
    // Counts line breaks and the longest run between them. For "ab", a break and "cde" it finds
    // two lines and a longest run of 3, so the size is 24 x 32. An empty text is still one line
    // high, 0 x 16, and a break at the very end adds a line.
    SIZE InternalGetEditContentSize(TcxCanvas*, const hostlib::Variant& value, const TcxEditSizeProperties&) override
    {
        const std::string text = Text(value);
        int lines = 1, longest = 0, run = 0;
        for (char c : text) {
            if (c == '\n') {
                ++lines;
                run = 0;
            } else {
                longest = std::max(longest, ++run);
            }
        }
        return SIZE{longest * kCharWidth, lines * kLineHeight};
    }

private:
    static std::string Text(const hostlib::Variant& value)
    {
        // Null and empty values are both turned into an empty string here, before AsString is
        // reached.
        return value.IsNull() || value.IsEmpty() ? std::string() : value.AsString();
    }
};

// The kind's editor keeps its text itself, like a one-line text editor:
// a key typed after everything was selected replaces the text, later keys
// append; the value follows the text on validation.
class TTestEdit : public TcxCustomEdit {
public:
    static hostlib::TClass StaticClass() { return hostlib::DefineClass<TTestEdit, TcxCustomEdit>("TTestEdit"); }
    hostlib::TClass ClassType() const override { return StaticClass(); }
    hostlib::TClass GetPropertiesClass() const override;

    std::string GetDisplayValue() override { return text; }
    void SetInternalDisplayValue(const hostlib::Variant& value) override { text = hostlib::VarToStr(value); }
    // Overwrites the typed text with the edit value, so text not yet taken over into the value is
    // lost.
    void SynchronizeDisplayValue() override
    {
        text = GetEditValue().IsNull() || GetEditValue().IsEmpty() ? "" : hostlib::VarToStr(GetEditValue());
    }
    // No range is kept, only this flag; the next printable key uses it up.
    void SelectAll() override { allSelected = true; }

    std::string text;
    bool allSelected = false;
    // The points of the mouse presses in the order they arrived, exactly as passed to MouseDown.
    std::vector<POINT> clicks;

protected:
    void InternalSetDisplayValue(const hostlib::Variant& value) override { InternalSetEditValue(value, true); }
    bool CanKeyPressModifyEdit(char) override { return true; }
    // With "abc" all selected, typing x gives "x" and then y gives "xy". The inherited handler
    // goes first and gets the key by reference, so the test below sees the key as that handler
    // left it. ChangeHandler is called last, when the text is already the new one.
    void DoEditKeyPress(char& key) override
    {
        TcxCustomEdit::DoEditKeyPress(key);
        // Control characters such as backspace (8) and return (13) do not touch the text. The cast
        // matters where char is signed: codes above 127 would be negative there and be dropped as
        // well.
        if (static_cast<unsigned char>(key) < 32) return;
        text = (allSelected ? std::string() : text) + key;
        allSelected = false;
        ChangeHandler(this);
    }
    void MouseDown(hostlib::TMouseButton button, hostlib::TShiftState shift, int x, int y) override
    {
        clicks.push_back(POINT{x, y});
        TcxCustomEdit::MouseDown(button, shift, x, y);
    }
};

class TTestTextProperties : public TcxCustomEditProperties {
public:
    static hostlib::TClass StaticClass()
    {
        return hostlib::DefineClass<TTestTextProperties, TcxCustomEditProperties>("TTestTextProperties");
    }
    hostlib::TClass ClassType() const override { return StaticClass(); }

    // These three classes have to fit each other: the view data fills in only a TTestTextViewInfo,
    // and TTestEdit names this properties class in return.
    hostlib::TClass GetContainerClass() override { return TTestEdit::StaticClass(); }
    hostlib::TClass GetViewInfoClass() override { return TTestTextViewInfo::StaticClass(); }
    hostlib::TClass GetViewDataClass() override { return TTestTextViewData::StaticClass(); }
    bool CanValidate() override { return true; }
    // A text equal to rejected does not validate; shared by the copies
    // the editors take.
    void ValidateDisplayValue(hostlib::Variant& displayValue, std::string& errorText, bool& error,
                              TcxCustomEdit* = nullptr) override
    {
        // An empty rejected text switches the check off, so an empty display value cannot be
        // refused here. When the text is accepted, error and errorText keep what the caller put in
        // them.
        if (!rejected.empty() && hostlib::VarToStr(displayValue) == rejected) {
            error = true;
            errorText = rejectText;
        }
    }
    // Being static, both outlive any one control: a value set by one test still holds for the next
    // in the same process until it is changed back.
    static inline std::string rejected;
    static inline std::string rejectText;
    TcxEditSupportedOperations GetSupportedOperations() override
    {
        return TcxEditSupportedOperations{esoIncSearch, esoSorting};
    }
    // The source setting counts only while the editor is not focused; a focused one is always
    // answered with evsValue.
    TcxDataEditValueSource GetEditValueSource(bool editFocused) override
    {
        return editFocused ? evsValue : source;
    }
    // Unlike the rejected text, this belongs to a single properties object.
    TcxDataEditValueSource source = evsValue;
};

// Defined here because the editor and its properties name each other, and the properties class
// must be complete before its StaticClass can be called.
inline hostlib::TClass TTestEdit::GetPropertiesClass() const { return TTestTextProperties::StaticClass(); }

// A second kind, to tell apart which properties a cell took.
class TTestOtherProperties : public TTestTextProperties {
public:
    static hostlib::TClass StaticClass()
    {
        // Only the class identity differs. The editor, view info, view data and the shared
        // rejected text all come from the text kind.
        return hostlib::DefineClass<TTestOtherProperties, TTestTextProperties>("TTestOtherProperties");
    }
    hostlib::TClass ClassType() const override { return StaticClass(); }
};

// The link between a value type and the text kind: DefaultTextKind registers one of these, and it
// answers with the properties class to use.
class TTestRepositoryItem : public TcxEditRepositoryItem {
public:
    static hostlib::TClass StaticClass()
    {
        return hostlib::DefineClass<TTestRepositoryItem, TcxEditRepositoryItem>("TTestRepositoryItem");
    }
    hostlib::TClass ClassType() const override { return StaticClass(); }
    hostlib::TClass GetEditPropertiesClass() const override { return TTestTextProperties::StaticClass(); }
};

// ---- the control ----------------------------------------------------------------------

class TTestCell : public TcxEditCellViewInfo {
public:
    static hostlib::TClass StaticClass() { return hostlib::DefineClass<TTestCell, TcxEditCellViewInfo>("TTestCell"); }
    hostlib::TClass ClassType() const override { return StaticClass(); }

    int GetRecordIndex() override { return record; }
    // The style query passes nothing about this cell, so record and item play no part in the
    // choice of colours and font.
    TcxViewParams GetEditViewParams() override
    {
        TcxViewParams params;
        GetControl()->Styles()->GetViewParams(ecs_Content, nullptr, nullptr, params);
        return params;
    }
    // Filled in by the view info right after it adds the cell; until then it reads as record 0.
    int record = 0;
};

class TTestViewInfo : public TcxCustomControlViewInfo {
public:
    static hostlib::TClass StaticClass()
    {
        return hostlib::DefineClass<TTestViewInfo, TcxCustomControlViewInfo>("TTestViewInfo");
    }
    hostlib::TClass ClassType() const override { return StaticClass(); }

    void CalculateDefaultEditHeight() override { SetDefaultEditHeight(kCellHeight); }
    // Throws away all cells and builds them anew, so ask Cell again after a calculation instead of
    // keeping an earlier pointer. The hook runs after the count is raised but before the clearing,
    // so it still finds the cells of the previous calculation. The inherited calculation comes
    // last, with the new cells in place.
    void DoCalculate() override
    {
        ++calculations;
        if (onCalculate) onCalculate();
        ClearEditCellViewInfos();
        TcxEditingControl* control = Control();
        const int records = control->DataController()->GetRecordCount();
        for (int r = 0; r < records; ++r)
            for (int i = 0; i < control->ItemCount(); ++i) {
                // The cast holds because the class asked for is TTestCell. Cells are added row by
                // row: with three items, record 1 and item 2 become cell number 5.
                auto* cell = static_cast<TTestCell*>(AddEditCellViewInfo(TTestCell::StaticClass(), control->Items(i)));
                cell->record = r;
                cell->Borders = borders;
                // Record 2 and item 1 give left 80, top 40, right 160, bottom 60. Neighbouring
                // cells share an edge without a gap, and nothing is shifted for scrolling.
                const RECT bounds{i * kCellWidth, r * kCellHeight, (i + 1) * kCellWidth, (r + 1) * kCellHeight};
                cell->CheckClipping(bounds);
            }
        TcxCustomControlViewInfo::DoCalculate();
    }
    // Searches the cells of the last calculation and compares the item's current index. The result
    // is null for a record or item without a cell, including a record of -1.
    TTestCell* Cell(int record, int item) const
    {
        for (int i = 0; i < EditCellCount(); ++i) {
            auto* cell = static_cast<TTestCell*>(EditCells(i));
            if (cell->record == record && cell->GetEditContainer()->ItemIndex() == item) return cell;
        }
        return nullptr;
    }

    // Only ever counts up, so a test should compare it with a value it read beforehand.
    int calculations = 0;
    // Copied into the cells as they are built, so a change shows only after the next calculation.
    TcxBorders borders;
    std::function<void()> onCalculate;
};

class TTestController : public TcxCustomControlController {
public:
    static hostlib::TClass StaticClass()
    {
        return hostlib::DefineClass<TTestController, TcxCustomControlController>("TTestController");
    }
    hostlib::TClass ClassType() const override { return StaticClass(); }

    // Turns the focused record and the given item into a cell. No item, or no focused record,
    // gives null, since cells are numbered from record 0.
    TcxEditCellViewInfo* GetFocusedCellViewInfo(TcxCustomInplaceEditContainer* item) override
    {
        if (!item) return nullptr;
        auto* info = static_cast<TTestViewInfo*>(EditingControl()->ViewInfo());
        return info->Cell(GetFocusedRecordIndex(), item->ItemIndex());
    }
    // Both are left empty because the grid does not scroll: moving the focus never shifts a cell
    // from its computed place.
    void MakeFocusedItemVisible() override {}
    void MakeFocusedRecordVisible() override {}
    hostlib::TClass GetNavigatorClass() override;
    // Cells can be dragged (with an automatic drag mode).
    bool CanDrag(int, int) override { return true; }
    // The note is written before the inherited call, so anything that call logs comes after it.
    void RefreshFocusedRecord() override
    {
        Note("refresh focused record");
        TcxCustomControlController::RefreshFocusedRecord();
    }
    void FocusedRecordChanged(int prev, int focused) override
    {
        Note("focused record " + std::to_string(prev) + " -> " + std::to_string(focused));
        TcxCustomControlController::FocusedRecordChanged(prev, focused);
    }
    // Only logs; the inherited method is not called.
    void UpdateRecord(int record) override { Note("update record " + std::to_string(record)); }

private:
    void Note(const std::string& what);
};

// Rows are records, cells are items in their order.
class TTestNavigator : public TcxCustomCellNavigator {
public:
    static hostlib::TClass StaticClass()
    {
        return hostlib::DefineClass<TTestNavigator, TcxCustomCellNavigator>("TTestNavigator");
    }
    hostlib::TClass ClassType() const override { return StaticClass(); }

    // Stops at the ends instead of wrapping round: with three rows, forward from row 2 stays at 2
    // and back from row 0 stays at 0. From -1, forward leads to row 0. The cell index is left as
    // it was.
    void CalcNextRow(bool forward, int& rowIndex, int&) override
    {
        const int next = rowIndex + (forward ? 1 : -1);
        if (next >= 0 && next < RowCount()) rowIndex = next;
    }
    TcxCustomInplaceEditContainer* GetCellContainer(int, int cellIndex) override
    {
        TcxEditingControl* control = Controller()->EditingControl();
        // The row is ignored since each row has the same items; an index outside them gives null.
        return cellIndex >= 0 && cellIndex < control->ItemCount() ? control->Items(cellIndex) : nullptr;
    }
    int GetCount(int) override { return Controller()->EditingControl()->ItemCount(); }
    // Gives the navigator its starting point. Without a focused item the cell index is -1, just
    // before the first cell.
    void Init(int& rowIndex, int& cellIndex, int& rowCount) override
    {
        rowIndex = Controller()->GetFocusedRecordIndex();
        cellIndex = Controller()->FocusedItem() ? Controller()->FocusedItem()->ItemIndex() : -1;
        rowCount = DataController()->GetRecordCount();
    }
    // Expects a cellIndex that names an existing item, as it is passed on to Items without a range
    // check.
    void SetFocusCell(int rowIndex, int cellIndex, hostlib::TShiftState) override
    {
        Controller()->SetFocusedRecordItem(rowIndex, Controller()->EditingControl()->Items(cellIndex));
    }
};

inline hostlib::TClass TTestController::GetNavigatorClass() { return TTestNavigator::StaticClass(); }

class TTestPainter : public TcxCustomControlPainter {
public:
    static hostlib::TClass StaticClass()
    {
        return hostlib::DefineClass<TTestPainter, TcxCustomControlPainter>("TTestPainter");
    }
    hostlib::TClass ClassType() const override { return StaticClass(); }

    // Cells whose Visible flag is off are skipped; the inherited painting follows once the loop is
    // through.
    void DoPaint() override
    {
        TcxCustomControlViewInfo* info = GetViewInfo();
        for (int i = 0; i < info->EditCellCount(); ++i)
            if (info->EditCells(i)->Visible) DoPaintEditCell(info->EditCells(i));
        TcxCustomControlPainter::DoPaint();
    }
};

class TTestControl : public TcxExtEditingControl {
public:
    static hostlib::TClass StaticClass()
    {
        return hostlib::DefineClass<TTestControl, TcxExtEditingControl>("TTestControl");
    }
    hostlib::TClass ClassType() const override { return StaticClass(); }

    TTestViewInfo* TestViewInfo() const { return static_cast<TTestViewInfo*>(ViewInfo()); }
    // Written by the control's overrides and by the controller through Note. Nothing here empties
    // it, so a test clears it before the step it wants to look at.
    std::vector<std::string> log;

    // The drag picture: the first cell, its left half in one colour, its
    // right half in another.
    RECT DragDropImageDisplayRect() override { return RECT{0, 0, kCellWidth, kCellHeight}; }
    void DrawDragDropImage(hostlib::TBitmap*, TcxCanvas* canvas) override
    {
        canvas->SetBrushColor(kDragLeft);
        // The right edge of a rectangle is not part of it: this fills columns 0 to 39 and the next
        // one 40 to 79, so the halves meet without overlapping.
        canvas->FillRect(RECT{0, 0, kCellWidth / 2, kCellHeight});
        canvas->SetBrushColor(kDragRight);
        canvas->FillRect(RECT{kCellWidth / 2, 0, kCellWidth, kCellHeight});
    }
    static constexpr hostlib::TColor kDragLeft = 0x00C08000;
    static constexpr hostlib::TColor kDragRight = 0x000040E0;

protected:
    // The casts in TestViewInfo, the controller and the view info rely on these classes, so a
    // replacement must derive from the one named here.
    hostlib::TClass GetViewInfoClass() override { return TTestViewInfo::StaticClass(); }
    hostlib::TClass GetControllerClass() override { return TTestController::StaticClass(); }
    hostlib::TClass GetPainterClass() override { return TTestPainter::StaticClass(); }
    void BeforeUpdate() override { log.push_back("before update"); }
    void DoLayoutChanged() override
    {
        // Thrown before the inherited layout work begins, so none of it is done. The flag is not
        // reset here: every further layout change fails until the test turns it off.
        if (throwInLayout) throw hostlib::Exception("layout failed");
        TcxExtEditingControl::DoLayoutChanged();
    }
    void SelectionChanged(TcxSelectionChangedInfo*) override { log.push_back("selection"); }

public:
    bool throwInLayout = false;
};

// Placed after TTestControl because it needs the complete class for the cast and the log. The
// controller must therefore belong to a TTestControl.
inline void TTestController::Note(const std::string& what)
{
    static_cast<TTestControl*>(EditingControl())->log.push_back(what);
}

// Items of the control, with their editor kind named by the text kind.
class TTestItem : public TcxCustomInplaceEditContainer {
public:
    static hostlib::TClass StaticClass()
    {
        return hostlib::DefineClass<TTestItem, TcxCustomInplaceEditContainer>("TTestItem");
    }
    hostlib::TClass ClassType() const override { return StaticClass(); }
};

// Registers the text kind as the string type's default editor while alive.
struct DefaultTextKind {
    // Created before the constructor's body runs and released after the destructor's body, so the
    // item exists for as long as it is registered.
    hostlib::ObjectPtr<TTestRepositoryItem> item{hostlib::CreateObject<TTestRepositoryItem>(nullptr)};
    DefaultTextKind()
    {
        GetDefaultEditDataRepositoryItems()->RegisterItem(TcxStringValueType::Class(), 100, item.get());
        GetRegisteredEditProperties()->Register(TTestTextProperties::StaticClass(), "Test text|");
        GetRegisteredEditProperties()->Register(TTestOtherProperties::StaticClass(), "Test other|");
    }
    ~DefaultTextKind()
    {
        // The type and the number 100 must be the same pair as in the constructor, as they are all
        // that identifies the entry to remove.
        GetDefaultEditDataRepositoryItems()->UnregisterItem(TcxStringValueType::Class(), 100);
        GetRegisteredEditProperties()->Unregister(TTestTextProperties::StaticClass());
        GetRegisteredEditProperties()->Unregister(TTestOtherProperties::StaticClass());
    }
};

} // namespace treelisttest
