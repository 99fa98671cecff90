/*
 * Turns the artwork's 32-bit pixels into icon handles by way of a colour bitmap and a 1-bit mask,
 * and sets the enabled icon, in each size that could be made, as the application's icon.
 */
#include "tray/ProgramIcon.h"

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "platform/graphics/wingdi.h"
#include "platform/windows/app_icons.h"
#include "tray/TrayArtwork.h"
#include "tray/TrayServices.h"

namespace quelvo::tray {

namespace {

struct BitmapDeleter {
    void operator()(HBITMAP bitmap) const { DeleteObject(bitmap); }
};
using OwnedBitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, BitmapDeleter>;

}  // namespace

HICON IconAtSize(int id, int size)
{
    const std::vector<std::uint32_t> pixels = TrayIconPixels(id, size);
    if (pixels.empty())
        return nullptr;
    // A set mask bit is a transparent pixel; rows of the mask are whole
    // 16-bit words.
    const int stride = (size + 15) / 16 * 2;
    std::vector<unsigned char> mask(static_cast<std::size_t>(stride) * size, 0);
    // Only alpha 0 sets a bit; partly transparent pixels stay 0. At size 20 a row takes 35 / 16 *
    // 2 = 4 bytes, and a clear pixel at x = 10 sets 0x20 in byte 1.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if ((pixels[y * size + x] >> 24) == 0)
                mask[y * stride + x / 8] |= static_cast<unsigned char>(0x80u >> (x % 8));
    const OwnedBitmap color(CreateBitmap(size, size, 1, 32, pixels.data()));
    const OwnedBitmap monochrome(CreateBitmap(size, size, 1, 1, mask.data()));
    if (!color || !monochrome)
        return nullptr;
    // The hotspot fields stay unset, as they are ignored when fIcon is TRUE.
    ICONINFO info;
    info.fIcon = TRUE;
    info.hbmColor = color.get();
    info.hbmMask = monochrome.get();
    return CreateIconIndirect(&info);
}

void UseProgramIcons()
{
    std::vector<HICON> icons;
    for (const int size : kIconSizes) {
        // A size that yields no icon is skipped, so the list may be shorter or empty.
        if (HICON icon = IconAtSize(kIconEnabled, size))
            icons.push_back(icon);
    }
    quelvo::win::SetApplicationIcons(icons);
    for (HICON icon : icons)
        DestroyIcon(icon);
}

}  // namespace quelvo::tray
