/*
 * Gives tests a lookup editor whose list lives in a grid's own data controller, so an edit can be
 * tried without a data set. The properties object owns an unparented popup grid and answers the
 * lookup base's hooks from it, while the editor and properties classes name each other so that
 * either leads to its partner. A key is a record index: Fill writes texts into column 0, and
 * GetDisplayLookupText turns an index back into text. The fixture makes the form first, since the
 * edits and grids of its helpers are owned by it and go when it is freed.
 */
#pragma once
// A lookup editor kind over a plain lookup grid whose data controller holds
// the records itself: the grid hooks answered the way a concrete kind
// answers them, so the lookup base and the grid are tried together without
// a data set.

#include <string>
#include <vector>

#include "components/editor-catalogue/cxLookupEdit.h"
#include "components/editor-catalogue/cxLookupGrid.h"
#include "components/editors/cxEditPaintUtils.h"
#include "components/editors/cxEditStyles.h"
#include "components/foundation/cxContainerPopup.h"
#include "platform/hostlib/data/dataset.h"
#include "tests/components/data/test_data_db_fixture.h"
#include "tests/components/editor-catalogue/catalogue_fixture.h"

namespace lookuptest {

using db_test::AddField;

// A text lookup field of ds: its key fields look up the list's key fields,
// and it shows the list's result field.
inline hostlib::TStringField* AddLookupField(hostlib::TDataSet& ds, const std::string& name,
                                             hostlib::TDataSet* list, const std::string& keys,
                                             const std::string& listKeys, const std::string& result)
{
    auto* field = AddField<hostlib::TStringField>(ds, name);
    field->SetFieldKind(hostlib::fkLookup);
    field->SetLookupDataSet(list);
    // The key names here belong to ds and the ones on the next line to the list; the two strings
    // are matched against each other, so they must name their fields in the same order.
    field->SetKeyFields(keys);
    field->SetLookupKeyFields(listKeys);
    field->SetLookupResultField(result);
    return field;
}

class TTestLookupProperties : public TcxCustomLookupEditProperties {
public:
    static hostlib::TClass StaticClass()
    {
        return hostlib::DefineClass<TTestLookupProperties, TcxCustomLookupEditProperties>("TTestLookupProperties");
    }
    hostlib::TClass ClassType() const override { return StaticClass(); }

    void Construct(hostlib::TPersistent* owner) override
    {
        TcxCustomLookupEditProperties::Construct(owner);
        // The hooks below dereference grid_ without a check, so the grid has to exist before the
        // data controller is initialized.
        grid_.reset(hostlib::CreateObject<TcxLookupGrid>(nullptr));
        grid_->SetIsPopupControl(true);
        InitializeDataController();
    }
    hostlib::TClass GetContainerClass() override;

    int GetLookupGridColumnCount() override { return grid_->Columns()->Count(); }
    hostlib::TWinControl* GetLookupGridControl() override { return grid_.get(); }
    TcxCustomDataController* GetLookupGridDataController() override { return grid_->DataController(); }
    int GetLookupGridNearestPopupHeight(int height) override { return grid_->GetNearestPopupHeight(height); }
    int GetLookupGridPopupHeight(int rows) override { return grid_->GetPopupHeight(rows); }
    // A fixed width, equal to the one NewEdit gives its editor, so it does not vary with the
    // columns or texts.
    int GetLookupGridVisualAreaPreferredWidth() override { return 200; }
    bool IsLookupGridMouseOverList(const POINT& p) override { return grid_->IsMouseOverList(p); }
    void LookupGridInitEvents(const hostlib::TNotifyEvent& onClick, const hostlib::TNotifyEvent& onFocusedRowChanged,
                              const TcxLookupEditCloseUpEvent& onCloseUp) override
    {
        grid_->OnClick = onClick;
        grid_->OnFocusedRowChanged = onFocusedRowChanged;
        grid_->OnCloseUp = onCloseUp;
    }
    void LookupGridMakeFocusedRowVisible() override { grid_->MakeFocusedRowVisible(); }
    void LookupGridLockMouseMove() override { grid_->SetPopupMouseMoveLocked(true); }
    void LookupGridUnlockMouseMove() override { grid_->SetPopupMouseMoveLocked(false); }
    // The key is taken as a record index and the list index as the column. After Fill({"a", "b"})
    // with list index 0, key 1 gives "b", while key 2, key -1, a null key or a list index of -1
    // gives an empty text.
    std::string GetDisplayLookupText(const hostlib::Variant& key) override
    {
        const int list = GetListIndex();
        if (list == -1 || key.IsNull() || key.IsEmpty())
            return {};
        const int record = key.AsInteger();
        if (record < 0 || record >= grid_->DataController()->GetRecordCount())
            return {};
        return grid_->DataController()->GetDisplayText(record, list);
    }

    TcxLookupGrid* Grid() const { return grid_.get(); }
    // One record per text in the first column.
    void Fill(const std::vector<std::string>& texts)
    {
        // A second Fill reuses the column and only replaces the records, so the column count stays
        // as it was.
        if (grid_->Columns()->Count() == 0)
            grid_->Columns()->Add();
        TcxCustomDataController* controller = grid_->DataController();
        controller->BeginUpdate();
        controller->SetRecordCount(static_cast<int>(texts.size()));
        for (int i = 0; i < static_cast<int>(texts.size()); ++i)
            controller->SetValue(i, 0, hostlib::Variant(texts[static_cast<std::size_t>(i)]));
        controller->EndUpdate();
    }

protected:
    void Destroy() override
    {
        // The reverse of Construct: the controller is let go while the grid that holds it is still
        // alive, and the base is destroyed last.
        DeinitializeDataController();
        grid_.reset();
        TcxCustomLookupEditProperties::Destroy();
    }

private:
    hostlib::ObjectPtr<TcxLookupGrid> grid_;
};

class TTestLookupEdit : public TcxCustomLookupEdit {
public:
    static hostlib::TClass StaticClass()
    {
        return hostlib::DefineClass<TTestLookupEdit, TcxCustomLookupEdit>("TTestLookupEdit");
    }
    hostlib::TClass ClassType() const override { return StaticClass(); }
    hostlib::TClass GetPropertiesClass() const override { return TTestLookupProperties::StaticClass(); }
    TTestLookupProperties* Props() const { return static_cast<TTestLookupProperties*>(Properties()); }
};

// Defined here because the body needs TTestLookupEdit, which is complete only after the properties
// class it refers to.
inline hostlib::TClass TTestLookupProperties::GetContainerClass() { return TTestLookupEdit::StaticClass(); }

class LookupTest : public cataloguetest::CatalogueTest {
protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        Screen().SetWorkArea(RECT{0, 0, 1000, 700});
        form = NewForm(400, 300);
        form->Show();
        Pump();
    }
    void TearDown() override
    {
        if (form)
            form->Free();
        // The base TearDown frees any form that is not null, so the pointer is cleared to keep it
        // from being freed twice.
        form = nullptr;
        Screen().SetWorkArea(RECT{});
        CatalogueTest::TearDown();
    }
    TTestLookupEdit* NewEdit(const std::vector<std::string>& texts)
    {
        auto* edit = hostlib::CreateObject<TTestLookupEdit>(form);
        edit->SetBounds(20, 20, 200, 21);
        edit->SetParent(form);
        edit->Props()->Fill(texts);
        Pump();
        return edit;
    }
    // A grid on the form with one column per caption and rows of texts.
    TcxLookupGrid* NewGrid(const std::vector<std::string>& captions, const std::vector<std::vector<std::string>>& rows,
                           int width = 250, int height = 200)
    {
        auto* grid = hostlib::CreateObject<TcxLookupGrid>(form);
        grid->SetBounds(10, 10, width, height);
        grid->SetParent(form);
        UseFixedFace(grid->Font());
        grid->BeginUpdate();
        for (const std::string& caption : captions)
            grid->Columns()->Add()->SetCaption(caption);
        TcxCustomDataController* controller = grid->DataController();
        controller->SetRecordCount(static_cast<int>(rows.size()));
        // Texts beyond the last caption are dropped, and a short row leaves its remaining cells
        // unset: with two captions, a row of three texts stores the first two.
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (std::size_t c = 0; c < rows[r].size() && c < captions.size(); ++c)
                controller->SetValue(static_cast<int>(r), static_cast<int>(c), hostlib::Variant(rows[r][c]));
        grid->EndUpdate();
        Pump();
        return grid;
    }
    // Numbered(2) gives {"row0", "second0"} and {"row1", "second1"}, enough for a grid of two
    // columns; with a single caption NewGrid keeps only the "row" texts.
    static std::vector<std::vector<std::string>> Numbered(int count)
    {
        std::vector<std::vector<std::string>> rows;
        for (int i = 0; i < count; ++i)
            rows.push_back({"row" + std::to_string(i), "second" + std::to_string(i)});
        return rows;
    }
};

}  // namespace lookuptest
