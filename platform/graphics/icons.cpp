// Icons and cursors: a mask bitmap and an optional colour bitmap.
#include "platform/graphics/bitmaps.h"
#include "platform/graphics/raster.h"

#include <algorithm>

using namespace quelvo::gfx;

namespace {

// Gives a new bitmap with the same pixels, which the caller must delete, or null when the source
// is no live bitmap or the copy can't be made. Icons hold such copies, so a program that changes
// or deletes its own bitmap leaves the icon alone.
HBITMAP CopyBitmap(HBITMAP source)
{
    BitmapObj* b = LookupBitmap(source);
    if (!b)
        return nullptr;
    // A section below 32 bits may have been written through its memory since the last Sync;
    // without this the rows copied below would be stale.
    b->Sync(BitmapAccess::Read);
    // One-bit bitmaps stay one-bit and every other depth becomes 32, so an 8-bit source gives a
    // 32-bit copy. The row copy works for both because a surface is 32-bit whatever bitsPixel
    // says.
    HBITMAP copy = CreateBitmap(b->width, b->height, 1, static_cast<UINT>(b->bitsPixel == 1 ? 1 : 32), nullptr);
    BitmapObj* c = LookupBitmap(copy);
    if (!c)
        return nullptr;
    for (int y = 0; y < b->height; ++y)
        std::copy(b->surface.Row(y), b->surface.Row(y) + b->width, c->surface.Row(y));
    return copy;
}

IconObj* LookupIcon(HICON icon) { return LookupAs<IconObj>(icon, ObjKind::Icon); }

void DeleteImages(const ICONINFO& info)
{
    DeleteObject(info.hbmMask);
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
}

// The size of an icon to show on `device` pixels: the smallest that covers
// them, else the largest; null when none is larger than the icon itself.
const IconObj::Size* SizeFor(const IconObj& icon, const RECT& device)
{
    // With a 32-pixel icon, sizes 48, 64 and 256 and a 60-pixel target, 48 is taken first, 64
    // replaces it because it covers, and 256 loses to the narrower 64. For a 300-pixel target
    // nothing covers, so 256 wins. The result points into icon.sizes and dies when that vector
    // grows.
    const int w = device.right - device.left, h = device.bottom - device.top;
    const IconObj::Size* best = nullptr;
    for (const IconObj::Size& s : icon.sizes) {
        if (s.width <= icon.width || s.height <= icon.height)
            continue;
        const bool covers = s.width >= w && s.height >= h;
        const bool bestCovers = best && best->width >= w && best->height >= h;
        if (!best || (covers && (!bestCovers || s.width < best->width)) || (!covers && !bestCovers && s.width > best->width))
            best = &s;
    }
    return best;
}

// A premultiplied pixel over another, as AlphaBlend puts it.
Pixel Over(Pixel p, Pixel d)
{
    // For a channel of 64 at alpha 128 over 200, keep is 127 and the result is 64 + 200 * 127 /
    // 255 = 163. The cap at 255 stops a colour brighter than its alpha allows from carrying into
    // the next channel. The top byte stays 0.
    const unsigned keep = 255 - (p >> 24);
    Pixel out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const unsigned v = ((p >> shift) & 0xFF) + ((d >> shift) & 0xFF) * keep / 255;
        out |= static_cast<Pixel>(std::min(255u, v)) << shift;
    }
    return out;
}

// Draws an icon size over the device pixels of `device` on a fine-only
// target: per-pixel alpha blended, else the mask ANDed and the image XORed.
void DrawSizeOnFine(const Target& f, const IconObj::Size& size, const RECT& device)
{
    BitmapObj* mask = LookupBitmap(size.info.hbmMask);
    BitmapObj* color = size.info.hbmColor ? LookupBitmap(size.info.hbmColor) : nullptr;
    if (!mask)
        return;
    mask->Sync(BitmapAccess::Read);
    if (color)
        color->Sync(BitmapAccess::Read);
    // One non-zero top byte marks the whole image as alpha. If all are zero the mask decides,
    // since blending would treat every pixel as fully transparent.
    bool alpha = false;
    if (color && color->bitsPixel == 32)
        for (int y = 0; y < color->height && !alpha; ++y)
            for (int x = 0; x < color->width && !alpha; ++x)
                alpha = (color->surface.At(x, y) >> 24) != 0;
    const int w = device.right - device.left, h = device.bottom - device.top;
    const int top = std::max(device.top, f.box.top), bottom = std::min(device.bottom, f.box.bottom);
    for (int y = top; y < bottom; ++y) {
        // Samples at the middle of each device row. Stretching 48 rows over 40, offset 0 gives 48
        // / 80 = 0 and offset 39 gives 79 * 48 / 80 = 47, so the result stays below size.height.
        // The columns work the same way.
        const int sy = static_cast<int>((2LL * (y - device.top) + 1) * size.height / (2LL * h));
        Pixel* row = f.surface->Row(y);
        f.ForSpan(y, device.left, device.right, [&](int a, int b) {
            for (int x = a; x < b; ++x) {
                const int sx = static_cast<int>((2LL * (x - device.left) + 1) * size.width / (2LL * w));
                const Pixel d = row[x];
                if (alpha) {
                    row[x] = Over(color->surface.At(sx, sy), d);
                    continue;
                }
                const Pixel m = mask->surface.At(sx, sy) & 0xFFFFFFu;
                // Without a colour bitmap the mask is twice the icon's height, and its lower half
                // holds the XOR image.
                const Pixel c = color ? color->surface.At(sx, sy) & 0xFFFFFFu : mask->surface.At(sx, sy + size.height) & 0xFFFFFFu;
                // White mask with black image keeps the destination, white with white inverts it,
                // and a black mask puts the image pixel itself.
                row[x] = ((d & m) ^ c) & 0xFFFFFFu;
            }
        });
    }
}

} // namespace

namespace quelvo::gfx {

// Only the main images of the other icon are copied, not its own list of sizes, and that icon
// stays with its owner.
bool AddIconSize(HICON handle, HICON otherHandle)
{
    IconObj* icon = LookupIcon(handle);
    IconObj* other = LookupIcon(otherHandle);
    if (!icon || !other)
        return false;
    IconObj::Size size;
    size.info = other->info;
    size.info.hbmMask = CopyBitmap(other->info.hbmMask);
    size.info.hbmColor = other->info.hbmColor ? CopyBitmap(other->info.hbmColor) : nullptr;
    size.width = other->width;
    size.height = other->height;
    // Either copy may have failed alone, so the one that was made is released and the list gets
    // complete sets only.
    if (!size.info.hbmMask || (other->info.hbmColor && !size.info.hbmColor)) {
        DeleteImages(size.info);
        return false;
    }
    icon->sizes.push_back(size);
    return true;
}

} // namespace quelvo::gfx

HICON CreateIconIndirect(const ICONINFO* info)
{
    if (!info)
        return nullptr;
    BitmapObj* mask = LookupBitmap(info->hbmMask);
    BitmapObj* color = info->hbmColor ? LookupBitmap(info->hbmColor) : nullptr;
    if (!mask || (info->hbmColor && !color))
        return nullptr;
    auto icon = std::make_unique<IconObj>();
    icon->kind = ObjKind::Icon;
    icon->info = *info;
    icon->info.hbmMask = CopyBitmap(info->hbmMask);
    icon->info.hbmColor = color ? CopyBitmap(info->hbmColor) : nullptr;
    icon->width = color ? color->width : mask->width;
    // A mask-only icon stacks AND over XOR, so a 32 x 64 mask makes a 32 x 32 icon. A mask one row
    // high halves to 0 and is refused below.
    icon->height = color ? color->height : mask->height / 2;
    if (icon->height <= 0 || !icon->info.hbmMask || (color && !icon->info.hbmColor)) {
        DeleteObject(icon->info.hbmMask);
        DeleteObject(icon->info.hbmColor);
        return nullptr;
    }
    return reinterpret_cast<HICON>(Register(std::move(icon)));
}

// The bitmaps handed out are fresh copies that the caller must delete; the icon keeps its own.
BOOL GetIconInfo(HICON handle, ICONINFO* info)
{
    IconObj* icon = LookupIcon(handle);
    if (!icon || !info)
        return FALSE;
    *info = icon->info;
    info->hbmMask = CopyBitmap(icon->info.hbmMask);
    info->hbmColor = icon->info.hbmColor ? CopyBitmap(icon->info.hbmColor) : nullptr;
    return TRUE;
}

HICON CopyIcon(HICON handle)
{
    IconObj* icon = LookupIcon(handle);
    if (!icon)
        return nullptr;
    HICON copy = CreateIconIndirect(&icon->info);
    if (!LookupIcon(copy))
        return nullptr;
    // Each size needs bitmaps of its own, because DestroyIcon deletes them and shared handles
    // would break the other icon.
    for (const IconObj::Size& size : icon->sizes) {
        IconObj::Size c = size;
        c.info.hbmMask = CopyBitmap(size.info.hbmMask);
        c.info.hbmColor = size.info.hbmColor ? CopyBitmap(size.info.hbmColor) : nullptr;
        LookupIcon(copy)->sizes.push_back(c);
    }
    return copy;
}

BOOL DestroyIcon(HICON handle)
{
    IconObj* icon = LookupIcon(handle);
    if (!icon)
        return FALSE;
    // The images go first: Unregister frees the object that holds their handles, and its
    // destructor does not delete them.
    DeleteImages(icon->info);
    for (const IconObj::Size& size : icon->sizes)
        DeleteImages(size.info);
    Unregister(reinterpret_cast<HGDIOBJ>(handle));
    return TRUE;
}

namespace {

// On a scaled surface, a larger size of the icon replaces the enlarged
// pixels of its own on the device picture.
void ShowLargerSize(HDC handle, int x, int y, const IconObj& icon, int cx, int cy, UINT flags)
{
    DCObj* dc = LookupDC(handle);
    Target t;
    // Open must succeed before t.fine is read. Drawing only the mask or only the image keeps the
    // ordinary result.
    if (icon.sizes.empty() || (flags & DI_NORMAL) != DI_NORMAL || !dc || IsMonoTarget(*dc) || !t.Open(*dc) || !t.fine)
        return;
    const POINT at = ToSurface(*dc, x, y);
    const RECT ours{at.x, at.y, Saturate(static_cast<long long>(at.x) + cx), Saturate(static_cast<long long>(at.y) + cy)};
    // Empty and mirrored sizes stop here, as the scaling divides by the rectangle's width and
    // height.
    if (cx <= 0 || cy <= 0 || !DeviceMappable(ours))
        return;
    const RECT device = t.map.Device(ours);
    if (const IconObj::Size* size = SizeFor(icon, device))
        DrawSizeOnFine(t.FineOnly(), *size, device);
}

} // namespace

BOOL DrawIconEx(HDC dc, int x, int y, HICON handle, int cx, int cy, UINT, HBRUSH flickerFree, UINT flags)
{
    IconObj* icon = LookupIcon(handle);
    if (!icon || !LookupDC(dc))
        return FALSE;
    if (cx == 0)
        cx = (flags & DI_DEFAULTSIZE) ? 32 : icon->width;
    if (cy == 0)
        cy = (flags & DI_DEFAULTSIZE) ? 32 : icon->height;
    // The background is filled before the flags are tested, so a call with neither mask nor image
    // still paints it.
    if (flickerFree) {
        RECT r{x, y, x + cx, y + cy};
        FillRect(dc, &r, flickerFree);
    }
    if ((flags & DI_NORMAL) == 0)
        return TRUE;
    // A one-bit source is drawn with 0 bits in the text colour and 1 bits in the background
    // colour. Black and white make the mask clear or keep pixels under SRCAND; the DC's own
    // colours would tint them.
    COLORREF oldText = SetTextColor(dc, RGB(0, 0, 0));
    COLORREF oldBk = SetBkColor(dc, RGB(255, 255, 255));
    HDC mem = CreateCompatibleDC(nullptr);
    BitmapObj* color = icon->info.hbmColor ? LookupBitmap(icon->info.hbmColor) : nullptr;
    // A colour image with alpha is blended; otherwise AND the mask, then
    // XOR the image.
    bool alpha = false;
    if (color && color->bitsPixel == 32)
        for (int yy = 0; yy < color->height && !alpha; ++yy)
            for (int xx = 0; xx < color->width && !alpha; ++xx)
                alpha = (color->surface.At(xx, yy) >> 24) != 0;
    if (alpha && (flags & DI_IMAGE)) {
        HGDIOBJ old = SelectObject(mem, icon->info.hbmColor);
        BLENDFUNCTION bf;
        bf.AlphaFormat = AC_SRC_ALPHA;
        AlphaBlend(dc, x, y, cx, cy, mem, 0, 0, icon->width, icon->height, bf);
        SelectObject(mem, old);
    } else {
        HGDIOBJ old = SelectObject(mem, icon->info.hbmMask);
        if (flags & DI_MASK)
            StretchBlt(dc, x, y, cx, cy, mem, 0, 0, icon->width, icon->height, (flags & DI_IMAGE) ? SRCAND : SRCCOPY);
        if (flags & DI_IMAGE) {
            if (color) {
                // The handle in old is still the one the memory DC began with, so the select after
                // the drawing releases the icon's bitmap whichever was last in use.
                SelectObject(mem, icon->info.hbmColor);
                StretchBlt(dc, x, y, cx, cy, mem, 0, 0, icon->width, icon->height,
                           (flags & DI_MASK) ? SRCINVERT : SRCCOPY);
            } else {
                StretchBlt(dc, x, y, cx, cy, mem, 0, icon->height, icon->width, icon->height,
                           (flags & DI_MASK) ? SRCINVERT : SRCCOPY);
            }
        }
        SelectObject(mem, old);
    }
    DeleteDC(mem);
    SetTextColor(dc, oldText);
    SetBkColor(dc, oldBk);
    // Takes the sizes after zeros were replaced, since it refuses a width or height of 0.
    ShowLargerSize(dc, x, y, *icon, cx, cy, flags);
    return TRUE;
}

// Zero sizes without DI_DEFAULTSIZE mean the icon's own width and height, not 32.
BOOL DrawIcon(HDC dc, int x, int y, HICON icon) { return DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL); }
