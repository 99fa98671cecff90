#pragma once
// The program's icon made from its artwork: handles at each size, and the
// icon every window of the program shows on the desktop (title bars, task
// bars, window switchers). The configuration program shows it too.

#include "platform/system/wintypes.h"

namespace quelvo::tray {

// The watching icon (103) in every size becomes the icon of the process's
// windows that have none of their own.
void UseProgramIcons();

// An icon handle of the program's artwork at one size; null for an unknown
// id or size.
HICON IconAtSize(int id, int size);

}  // namespace quelvo::tray
