/*
 * Feeds the lookup grid from a data set. Columns store no field of their own: they ask the grid's
 * data controller by column index, and derive caption, width and editor from the field it returns.
 * After each data change the grid passes the current fields to the columns' default-value
 * providers before the inherited handling runs. In grid mode over a sequenced data set, the
 * vertical scroll bar works in record numbers instead of loaded rows.
 */
#include "components/editor-catalogue/cxDBLookupGrid.h"

#include <algorithm>

#include "components/editors/cxEditDBRegisteredRepositoryItems.h"
#include "platform/hostlib/core/format.h"
#include "platform/system/scope_guard.h"

using namespace hostlib;

TClass TcxLookupDBGridDefaultValuesProvider::StaticClass()
{
    return DefineClass<TcxLookupDBGridDefaultValuesProvider, TcxCustomDBEditDefaultValuesProvider>(
        "TcxLookupDBGridDefaultValuesProvider");
}

TcxLookupDBGridColumn* TcxLookupDBGridDefaultValuesProvider::Column() const
{
    return As<TcxLookupDBGridColumn>(GetOwner());
}

bool TcxLookupDBGridDefaultValuesProvider::IsDisplayFormatDefined(bool)
{
    TcxLookupDBGridColumn* column = Column();
    TcxCustomLookupGrid* grid = column ? column->Grid() : nullptr;
    // The format counts as defined when the controller keeps a text for this column's item; a
    // provider outside a grid column has none.
    return grid && grid->DataController()->GetItemTextStored(column->Index());
}

// ---- columns ------------------------------------------------------------------------------------

TClass TcxLookupDBGridColumn::StaticClass()
{
    return DefineClass<TcxLookupDBGridColumn, TcxLookupGridColumn>("TcxLookupDBGridColumn",
                                                                    [](ClassBuilder<TcxLookupDBGridColumn>& b) {
        using C = TcxLookupDBGridColumn;
        b.Property("FieldName", &C::FieldName, &C::SetFieldName);
    });
}

TcxDBDataController* TcxLookupDBGridColumn::DBController() const
{
    TcxCustomLookupGrid* grid = Grid();
    return grid ? As<TcxDBDataController>(grid->DataController()) : nullptr;
}

std::string TcxLookupDBGridColumn::FieldName() const
{
    TcxDBDataController* controller = DBController();
    return controller ? controller->GetItemFieldName(Index()) : std::string();
}

void TcxLookupDBGridColumn::SetFieldName(const std::string& value)
{
    // Without a data-set controller the name has nowhere to be kept and is dropped, yet the change
    // is still announced.
    if (TcxDBDataController* controller = DBController())
        controller->ChangeFieldName(Index(), value);
    ColumnChanged();
}

TField* TcxLookupDBGridColumn::Field() const
{
    TcxDBDataController* controller = DBController();
    return controller ? controller->GetItemField(Index()) : nullptr;
}

void TcxLookupDBGridColumn::Assign(TPersistent* source)
{
    // Only a column of this kind has a field name to give; other sources go straight to the
    // inherited copy.
    if (auto* other = As<TcxLookupDBGridColumn>(source))
        SetFieldName(other->FieldName());
    TcxLookupGridColumn::Assign(source);
}

TClass TcxLookupDBGridColumn::GetDefaultValuesProviderClass()
{
    return TcxLookupDBGridDefaultValuesProvider::StaticClass();
}

void TcxLookupDBGridColumn::InitDefaultValuesProvider()
{
    // Field() may be null here, and passing it on is deliberate in effect: it clears a field the
    // provider held from an earlier data set.
    if (auto* provider = As<TcxCustomDBEditDefaultValuesProvider>(DefaultValuesProvider()))
        provider->SetField(Field());
}

std::string TcxLookupDBGridColumn::DefaultCaption()
{
    TField* field = Field();
    // The fallback gives a column a readable heading even when its field cannot be found.
    return field ? field->DisplayName() : FieldName();
}

TcxEditRepositoryItem* TcxLookupDBGridColumn::DefaultRepositoryItem()
{
    return GetDefaultEditDBRepositoryItems()->GetItemByField(Field());
}

// The width follows the field's display width in characters. With a "0" 7 pixels wide and a
// display width of 10 it is 7 * 10 + 4 = 74; a visible header needing 90 raises it to 90, and
// MinWidth() is the floor. Without a field or grid it is 64, or MinWidth() if larger.
int TcxLookupDBGridColumn::DefaultWidth()
{
    TField* field = Field();
    TcxCustomLookupGrid* grid = Grid();
    if (!field || !grid)
        return std::max(64, MinWidth());
    TcxCanvas* canvas = grid->ViewInfo()->GetCanvas();
    // The font must be set before measuring, since TextWidth uses the canvas's current one.
    canvas->SetFont(grid->ViewInfo()->GetContentFont());
    int width = canvas->TextWidth("0") * field->DisplayWidth() + 4;
    if (grid->Options()->ShowHeader())
        width = std::max(width, grid->LookAndFeelPainter()->HeaderWidth(canvas, cxBordersAll, Caption(),
                                                                         grid->ViewInfo()->GetHeaderFont()));
    return std::max(width, MinWidth());
}

TClass TcxLookupDBGridColumns::StaticClass()
{
    return DefineClass<TcxLookupDBGridColumns, TcxLookupGridColumns>("TcxLookupDBGridColumns");
}

TcxLookupDBGridColumn* TcxLookupDBGridColumns::ColumnByFieldName(const std::string& name) const
{
    for (int i = 0; i < Count(); ++i)
        if (AnsiCompareText(Items(i)->FieldName(), name) == 0)
            return Items(i);
    return nullptr;
}

// ---- data controller ----------------------------------------------------------------------------

TClass TcxLookupGridDBDataController::StaticClass()
{
    return DefineClass<TcxLookupGridDBDataController, TcxDBDataController>(
        "TcxLookupGridDBDataController", [](ClassBuilder<TcxLookupGridDBDataController>& b) {
            b.EventProperty("OnCompare", &TcxLookupGridDBDataController::OnCompare);
        });
}

void TcxLookupGridDBDataController::Construct(TComponent* owner)
{
    TcxDBDataController::Construct(owner);
    DataModeController().SetSyncMode(false);
    DataModeController().SetSyncInsert(false);
}

// Makes item index and column index the same number, which is what lets columns pass Index() to
// the controller.
TObject* TcxLookupGridDBDataController::GetItem(int index) const { return Grid()->Columns()->Items(index); }

void TcxLookupGridDBDataController::UpdateScrollBars()
{
    if (TcxCustomLookupGrid* grid = Grid())
        grid->UpdateScrollBars();
}

// ---- the grid -----------------------------------------------------------------------------------

TClass TcxCustomLookupDBGrid::StaticClass()
{
    return DefineClass<TcxCustomLookupDBGrid, TcxCustomLookupGrid>("TcxCustomLookupDBGrid");
}

TClass TcxLookupDBGrid::StaticClass()
{
    return DefineClass<TcxLookupDBGrid, TcxCustomLookupDBGrid>("TcxLookupDBGrid", [](ClassBuilder<TcxLookupDBGrid>& b) {
        using G = TcxLookupDBGrid;
        b.Property("Columns", &G::Columns, &G::SetColumns);
        b.Property("DataSource", &G::DataSource, &G::SetDataSource);
        b.Property("KeyFieldNames", &G::KeyFieldNames, &G::SetKeyFieldNames);
        b.Property("LookAndFeel", &G::LookAndFeel, &G::SetLookAndFeel);
        b.Property("Options", &G::Options, &G::SetOptions);
    });
}

void TcxCustomLookupDBGrid::CreateColumnsByFields(const std::vector<std::string>& names)
{
    // One update around the loop, so the grid is not refreshed for each column. Columns are
    // appended; both callers clear the old ones first.
    BeginUpdate();
    quelvo::sys::ScopeGuard end([this] { EndUpdate(); });
    for (const std::string& name : names)
        Columns()->Add()->SetFieldName(name);
}

void TcxCustomLookupDBGrid::CreateAllColumns()
{
    // Cleared before the data set is tested, so a grid without one ends up with no columns rather
    // than stale ones.
    Columns()->Clear();
    TDataSet* dataSet = DBDataController()->DataSet();
    if (!dataSet)
        return;
    std::vector<std::string> names;
    dataSet->GetFieldNames(names);
    CreateColumnsByFields(names);
}

void TcxCustomLookupDBGrid::CreateColumnsByFieldNames(const std::string& names)
{
    Columns()->Clear();
    std::vector<std::string> list;
    GetFieldNames(names, list);
    CreateColumnsByFields(list);
}

bool TcxCustomLookupDBGrid::IsRecNoScrolling() const
{
    TDataSet* dataSet = DBDataController()->DataSet();
    // In grid mode the loaded rows say nothing about the place in the whole list, so record
    // numbers are used, and those are usable only on an open, sequenced data set.
    return DBDataController()->IsGridMode() && dataSet && dataSet->Active() && dataSet->IsSequenced();
}

void TcxCustomLookupDBGrid::DataChanged()
{
    // Done before the inherited handling, so that it already meets the current fields in the
    // providers.
    for (int i = 0; i < Columns()->Count(); ++i)
        Columns()->Items(i)->InitDefaultValuesProvider();
    TcxCustomLookupGrid::DataChanged();
}

void TcxCustomLookupDBGrid::InitScrollBarsParameters()
{
    if (!IsRecNoScrolling()) {
        TcxCustomLookupGrid::InitScrollBarsParameters();
        return;
    }
    TDataSet* dataSet = DBDataController()->DataSet();
    const int page = ViewInfo()->FullyVisibleRowCount;
    // A thumb can reach at most maximum - page + 1. For 100 records and a page of 10 the maximum
    // is 100 + 10 - 2 = 108, so the last reachable position is 99, which is record 100 counted
    // from zero.
    SetScrollBarInfo(sbVertical, 0, dataSet->RecordCount() + page - 2, 1, page, dataSet->RecNo() - 1, true, true);
}

void TcxCustomLookupDBGrid::ScrollByRecNo(TScrollCode code, int position)
{
    switch (code) {
    case scLineUp: FocusNextRow(false); break;
    case scLineDown: FocusNextRow(true); break;
    case scPageUp: FocusPriorPage(); break;
    case scPageDown: FocusNextPage(); break;
    // Scroll positions count from 0 and record numbers from 1, so position 99 goes to record 100.
    case scPosition: DBDataController()->DataSet()->SetRecNo(position + 1); break;
    // Other scroll codes move nothing.
    default: break;
    }
}

void TcxCustomLookupDBGrid::Scroll(TScrollBarKind kind, TScrollCode code, int& position)
{
    if (kind != sbVertical || !IsRecNoScrolling()) {
        TcxCustomLookupGrid::Scroll(kind, code, position);
        return;
    }
    ScrollByRecNo(code, position);
    // Reports back the record actually reached, so the thumb stays right when a step stops at the
    // first or last record.
    position = DBDataController()->DataSet()->RecNo() - 1;
}
