#pragma once
// A control's right-to-left settings as its drawing and window style use
// them. The mode is honoured as set, whatever the user's locale: a program
// sets BiDiMode for the texts it shows.

#include "platform/hostlib/visual/control.h"

namespace hostlib {

bool UseRightToLeftAlignment(const TControl& control);
bool UseRightToLeftReading(const TControl& control);
bool UseRightToLeftScrollBar(const TControl& control);
// Text-drawing flags as the mode asks: with right-to-left alignment a
// left-aligned text goes right and a right-aligned one left (centred stays
// centred); with right-to-left reading DT_RTLREADING is added.
UINT DrawTextBiDiModeFlags(const TControl& control, UINT flags);
UINT DrawTextBiDiModeFlagsReadingOnly(const TControl& control);

}  // namespace hostlib
