/*
 * Turns a control's BiDiMode into yes/no answers and DrawText flags; the flag functions build on
 * the two tests and leave the control unchanged.
 */
#include "platform/hostlib/visual/bidi_mode.h"

#include "platform/graphics/winuserdraw.h"

namespace hostlib {

bool UseRightToLeftAlignment(const TControl& control) { return control.BiDiMode() == bdRightToLeft; }

bool UseRightToLeftReading(const TControl& control) { return control.BiDiMode() != bdLeftToRight; }

bool UseRightToLeftScrollBar(const TControl& control)
{
    return control.BiDiMode() == bdRightToLeft || control.BiDiMode() == bdRightToLeftNoAlign;
}

UINT DrawTextBiDiModeFlags(const TControl& control, UINT flags)
{
    UINT result = flags;
    if (UseRightToLeftAlignment(control)) {
        // DT_LEFT is 0, so left alignment shows only as neither DT_RIGHT nor DT_CENTER being set:
        // DT_RIGHT becomes 0 and 0 becomes DT_RIGHT.
        if ((flags & DT_RIGHT) == DT_RIGHT)
            result &= ~DT_RIGHT;
        else if ((flags & DT_CENTER) != DT_CENTER)
            result |= DT_RIGHT;
    }
    return result | DrawTextBiDiModeFlagsReadingOnly(control);
}

UINT DrawTextBiDiModeFlagsReadingOnly(const TControl& control)
{
    return UseRightToLeftReading(control) ? DT_RTLREADING : 0;
}

}  // namespace hostlib
