/*
 * Starts and stops a fixed table of library units behind one counter. The first start walks the
 * table from top to bottom, and later ones just raise the count. Ends lower it, and the one that
 * brings it to zero walks the same table from the bottom up. The table and the counter are all the
 * state here, and both are constant-initialized, so they are ready before any dynamic initializer
 * runs. After the last end, a new start runs the whole table again.
 */
#include "components/cxLibrary.h"

#include <iterator>

#include "components/data/cxDataStorage.h"
#include "components/editor-catalogue/cxBlobEdit.h"
#include "components/editor-catalogue/cxCalc.h"
#include "components/editor-catalogue/cxCheckBox.h"
#include "components/editor-catalogue/cxCurrencyEdit.h"
#include "components/editor-catalogue/cxDBEdit.h"
#include "components/editor-catalogue/cxDBLookupComboBox.h"
#include "components/editor-catalogue/cxDateEdit.h"
#include "components/editor-catalogue/cxFilterControlUtils.h"
#include "components/editor-catalogue/cxHyperLinkEdit.h"
#include "components/editor-catalogue/cxImage.h"
#include "components/editor-catalogue/cxImageComboBox.h"
#include "components/editor-catalogue/cxMRUEdit.h"
#include "components/editor-catalogue/cxMemo.h"
#include "components/editor-catalogue/cxProgressBar.h"
#include "components/editor-catalogue/cxRadioGroup.h"
#include "components/editor-catalogue/cxSpinEdit.h"
#include "components/editor-catalogue/cxTimeEdit.h"
#include "components/editors/cxButtonEdit.h"
#include "components/editors/cxComboBox.h"
#include "components/editors/cxEdit.h"
#include "components/editors/cxEditDBRegisteredRepositoryItems.h"
#include "components/editors/cxEditDataRegisteredRepositoryItems.h"
#include "components/editors/cxEditPaintUtils.h"
#include "components/editors/cxEditRepositoryItems.h"
#include "components/editors/cxEditUtils.h"
#include "components/editors/cxMaskEdit.h"
#include "components/editors/cxTextEdit.h"
#include "components/foundation/cxClasses.h"
#include "components/foundation/cxContainer.h"
#include "components/foundation/cxContainerPopup.h"
#include "components/foundation/cxControls.h"
#include "components/foundation/cxGeometry.h"
#include "components/foundation/cxLookAndFeelPainterImages.h"
#include "components/foundation/cxLookAndFeels.h"
#include "components/foundation/cxStandardLookAndFeelPainters.h"
#include "components/foundation/cxStyles.h"
#include "components/foundation/cxUltraFlatLookAndFeelPainters.h"
#include "components/foundation/cxWinXPLookAndFeelPainters.h"
#include "components/foundation/dxThemeManager.h"
#include "components/foundation/dxUxTheme.h"
#include "components/treelist/cxInplaceContainer.h"
#include "components/treelist/cxTL.h"

namespace {

// One row pairs the two calls of a unit, so a single table gives both orders and a new unit is
// placed once. Both pointers are called without a null test, so neither may be null.
struct TcxLibraryUnit {
    void (*start)();
    void (*end)();
};

// Fills the end column for cxEditUtils, whose row has a start but no end of its own; a null there
// would crash the backward walk.
void NothingToEnd() {}

// Lowest first. The filter registry is filled before the editor kinds it
// pairs with helpers, the default repository items after the kinds they
// are made of.
constexpr TcxLibraryUnit kUnits[] = {
    {dxUxThemeInitialize, dxUxThemeFinalize},
    {dxThemeManagerInitialize, dxThemeManagerFinalize},
    {cxClassesInitialize, cxClassesFinalize},
    {cxGeometryInitialize, cxGeometryFinalize},
    {cxLookAndFeelsInitialize, cxLookAndFeelsFinalize},
    {cxLookAndFeelPainterImagesInitialize, cxLookAndFeelPainterImagesFinalize},
    {cxStandardLookAndFeelPaintersInitialize, cxStandardLookAndFeelPaintersFinalize},
    {cxUltraFlatLookAndFeelPaintersInitialize, cxUltraFlatLookAndFeelPaintersFinalize},
    {cxWinXPLookAndFeelPaintersInitialize, cxWinXPLookAndFeelPaintersFinalize},
    {cxStylesInitialize, cxStylesFinalize},
    {cxControlsInitialize, cxControlsFinalize},
    {cxContainerInitialize, cxContainerFinalize},
    {cxContainerPopupInitialize, cxContainerPopupFinalize},
    {cxDataStorageInitialize, cxDataStorageFinalize},
    {cxEditUtilsInitialize, NothingToEnd},
    {cxEditPaintUtilsInitialize, cxEditPaintUtilsFinalize},
    {cxEditInitialize, cxEditFinalize},
    {cxTextEditInitialize, cxTextEditFinalize},
    {cxMaskEditInitialize, cxMaskEditFinalize},
    {cxButtonEditInitialize, cxButtonEditFinalize},
    {cxDropDownEditInitialize, cxDropDownEditFinalize},
    {cxEditRepositoryItemsInitialize, cxEditRepositoryItemsFinalize},
    {cxFilterControlUtilsInitialize, cxFilterControlUtilsFinalize},
    {cxProgressBarInitialize, cxProgressBarFinalize},
    {cxCheckBoxInitialize, cxCheckBoxFinalize},
    {cxRadioGroupInitialize, cxRadioGroupFinalize},
    {cxSpinEditInitialize, cxSpinEditFinalize},
    {cxTimeEditInitialize, cxTimeEditFinalize},
    {cxDateEditInitialize, cxDateEditFinalize},
    {cxCalcEditInitialize, cxCalcEditFinalize},
    {cxCurrencyEditInitialize, cxCurrencyEditFinalize},
    {cxHyperLinkEditInitialize, cxHyperLinkEditFinalize},
    {cxMRUEditInitialize, cxMRUEditFinalize},
    {cxMemoInitialize, cxMemoFinalize},
    {cxImageInitialize, cxImageFinalize},
    {cxImageComboBoxInitialize, cxImageComboBoxFinalize},
    {cxBlobEditInitialize, cxBlobEditFinalize},
    {cxDBLookupComboBoxInitialize, cxDBLookupComboBoxFinalize},
    {cxDBEditInitialize, cxDBEditFinalize},
    {cxEditDataRegisteredRepositoryItemsInitialize, cxEditDataRegisteredRepositoryItemsFinalize},
    {cxEditDBRegisteredRepositoryItemsInitialize, cxEditDBRegisteredRepositoryItemsFinalize},
    {cxInplaceContainerInitialize, cxInplaceContainerFinalize},
    {cxTreeListInitialize, cxTreeListFinalize},
};

// Never below zero. It is a plain int without a lock, so starts and ends must not run at the same
// time on different threads.
int gStarts = 0;

}  // namespace

void cxLibraryInitialize()
{
    // The test sees the old value while the count goes up at once, so it already reads 1 while the
    // units start. A unit that called back in here would raise it to 2 and return, not start the
    // table again.
    if (gStarts++ > 0) return;
    for (const TcxLibraryUnit& unit : kUnits) unit.start();
}

void cxLibraryFinalize()
{
    // The zero test comes first, so an end without a start changes nothing. Were the count to fall
    // to -1, the next start would bring it just to 0 and the end paired with that start would be
    // ignored. After two starts, the first end goes from 2 to 1 and returns; the second reaches 0
    // and goes on.
    if (gStarts == 0 || --gStarts > 0) return;
    // Going backwards, a unit ends while those above it in the table, which it may rely on, are
    // still up. The count is already 0 by now.
    for (auto it = std::rbegin(kUnits); it != std::rend(kUnits); ++it) it->end();
}

int cxLibraryStarts() { return gStarts; }
