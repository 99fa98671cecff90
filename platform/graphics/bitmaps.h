#pragma once
// Internal: decoding device-independent pixels into a surface.

#include "platform/graphics/surface.h"
#include "platform/graphics/wingdi.h"

namespace quelvo::gfx {

// The DIB's pixels as a top-down 32-bit surface; false for a header we do
// not accept (unknown depth or compression, absurd size).
bool DecodeDib(const BITMAPINFO* info, const void* bits, Surface& out);

// Gives `icon` copies of `other`'s images as one more size of it. Layout
// keeps the icon's own size; drawn on a scaled display, the device picture
// shows the smallest size that covers the device pixels (else the largest)
// instead of the icon's pixels enlarged. False for an invalid handle.
bool AddIconSize(HICON icon, HICON other);

} // namespace quelvo::gfx
