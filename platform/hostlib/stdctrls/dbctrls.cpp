/*
 * Lets only left-justified text, the value also assumed for a null field, follow the control's own
 * mirroring.
 */
#include "platform/hostlib/stdctrls/dbctrls.h"

#include "platform/hostlib/visual/bidi_mode.h"

namespace hostlib {

bool DBUseRightToLeftAlignment(const TControl& control, const TField* field)
{
    const TAlignment alignment = field ? field->Alignment() : taLeftJustify;
    return UseRightToLeftAlignment(control) && alignment == taLeftJustify;
}

}  // namespace hostlib
