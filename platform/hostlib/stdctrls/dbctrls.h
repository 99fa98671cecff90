#pragma once
// What data-aware controls share: whether a control shows a field's text
// mirrored for right-to-left alignment.

#include "platform/hostlib/data/fields.h"
#include "platform/hostlib/visual/control.h"

namespace hostlib {

// True when the control mirrors its alignment and the field's text (no
// field: a left-justified text) then goes to the right. A right-justified
// field, such as a number, mirrors to the left and a centred one stays
// centred, so their windows take no right-alignment style.
bool DBUseRightToLeftAlignment(const TControl& control, const TField* field);

}  // namespace hostlib
