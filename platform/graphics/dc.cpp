// Device contexts, object selection and DC state.
#include "platform/graphics/gdiobjects.h"
#include "platform/graphics/libraries.h"

#include <algorithm>
#include <atomic>
#include <cstring>

using namespace quelvo::gfx;

namespace {

// The stock flag makes DeleteObject report success without freeing the pen, so programs may delete
// stock handles freely.
HGDIOBJ MakeStockPen(int style, COLORREF color, bool dcPen = false)
{
    auto p = std::make_unique<PenObj>();
    p->kind = ObjKind::Pen;
    p->stock = true;
    p->style = style;
    p->color = color;
    p->dcPen = dcPen;
    return Register(std::move(p));
}

HGDIOBJ MakeStockBrush(UINT style, COLORREF color, bool dcBrush = false)
{
    auto b = std::make_unique<BrushObj>();
    b->kind = ObjKind::Brush;
    b->stock = true;
    b->style = style;
    b->color = color;
    b->dcBrush = dcBrush;
    return Register(std::move(b));
}

// A negative height asks for the character height without internal leading; at 96 dots per inch,
// -13 is 13 * 72 / 96 = 9.75 points. The copy stops one short of the array, so a name that fills
// it relies on the last byte already being zero.
HGDIOBJ MakeStockFont(const char* face, int height, int pitch)
{
    auto f = std::make_unique<FontObj>();
    f->kind = ObjKind::Font;
    f->stock = true;
    f->log.lfHeight = height;
    f->log.lfPitchAndFamily = static_cast<BYTE>(pitch);
    std::strncpy(f->log.lfFaceName, face, LF_FACESIZE - 1);
    return Register(std::move(f));
}

// Indexed directly by the stock constants. Slots without an assignment, such as DEFAULT_PALETTE,
// stay null, and GetStockObject hands that null out.
struct StockObjects {
    HGDIOBJ objects[DC_PEN + 1] = {};
    StockObjects()
    {
        objects[WHITE_BRUSH] = MakeStockBrush(BS_SOLID, RGB(255, 255, 255));
        objects[LTGRAY_BRUSH] = MakeStockBrush(BS_SOLID, RGB(192, 192, 192));
        objects[GRAY_BRUSH] = MakeStockBrush(BS_SOLID, RGB(128, 128, 128));
        objects[DKGRAY_BRUSH] = MakeStockBrush(BS_SOLID, RGB(64, 64, 64));
        objects[BLACK_BRUSH] = MakeStockBrush(BS_SOLID, RGB(0, 0, 0));
        objects[NULL_BRUSH] = MakeStockBrush(BS_NULL, 0);
        objects[WHITE_PEN] = MakeStockPen(PS_SOLID, RGB(255, 255, 255));
        objects[BLACK_PEN] = MakeStockPen(PS_SOLID, RGB(0, 0, 0));
        objects[NULL_PEN] = MakeStockPen(PS_NULL, 0);
        objects[OEM_FIXED_FONT] = MakeStockFont("Courier New", -13, FIXED_PITCH);
        objects[ANSI_FIXED_FONT] = MakeStockFont("Courier New", -13, FIXED_PITCH);
        objects[ANSI_VAR_FONT] = MakeStockFont("MS Sans Serif", -11, VARIABLE_PITCH);
        objects[SYSTEM_FONT] = MakeStockFont("MS Sans Serif", -13, VARIABLE_PITCH);
        objects[DEVICE_DEFAULT_FONT] = MakeStockFont("MS Sans Serif", -13, VARIABLE_PITCH);
        objects[SYSTEM_FIXED_FONT] = MakeStockFont("Courier New", -13, FIXED_PITCH);
        objects[DEFAULT_GUI_FONT] = MakeStockFont("MS Shell Dlg", -11, VARIABLE_PITCH);
        objects[DC_BRUSH] = MakeStockBrush(BS_SOLID, RGB(255, 255, 255), true);
        objects[DC_PEN] = MakeStockPen(PS_SOLID, 0, true);
    }
};

// Built on first use, so code that runs during static initialisation can already create a DC.
StockObjects& Stock()
{
    static StockObjects stock;
    return stock;
}

// Counts one use by a DC state, current or saved. A null handle is ignored, which is what lets
// display DCs go through the same code without a bitmap.
void Hold(HGDIOBJ h)
{
    if (GdiObject* o = Lookup(h))
        ++o->selectedCount;
}

// Frees the object when the last use ends and DeleteObject was called in the meantime. The test
// uses the value returned by fetch_sub, so only the call that takes the count from 1 to 0 can free
// it.
void Release(HGDIOBJ h)
{
    GdiObject* o = Lookup(h);
    if (!o)
        return;
    // Every release pairs with an earlier hold.
    if (o->selectedCount.fetch_sub(1) == 1 && o->deletePending)
        Unregister(h);
}

// Gives a new state its default pen, brush and font, each with its own hold, so ReleaseState can
// later treat defaults and selected objects alike. The bitmap is left to NewDC, as only memory DCs
// start with one.
void InitState(DCState& st)
{
    st.pen = Stock().objects[BLACK_PEN];
    st.brush = Stock().objects[WHITE_BRUSH];
    st.font = Stock().objects[SYSTEM_FONT];
    Hold(st.pen);
    Hold(st.brush);
    Hold(st.font);
}

// Used when a state has been duplicated: two copies then name the same objects, and each must be
// released once.
void HoldState(const DCState& st)
{
    Hold(st.pen);
    Hold(st.brush);
    Hold(st.font);
    Hold(st.bitmap);
}

// `current`: the state in use (its bitmap counts as selected); saved
// states only keep their objects alive.
void ReleaseState(const DCState& st, bool current)
{
    Release(st.pen);
    Release(st.brush);
    Release(st.font);
    // This has to come before the last Release, which may free the bitmap. The count drops only
    // for the current state because saved states never raised it.
    if (BitmapObj* b = LookupBitmap(st.bitmap); b && current) {
        --b->selectedInDCs;
        b->Sync(BitmapAccess::Read);
    }
    Release(st.bitmap);
}

// Common to all DCs. A memory DC draws into its selected bitmap and gets no external surface; the
// others draw into the given surface and never hold a bitmap, since SelectObject refuses one.
HDC NewDC(bool memory, Surface* external, POINT origin)
{
    // Referencing the registration links it into every program that draws.
    RegisterLibraries();
    auto dc = std::make_unique<DCObj>();
    dc->kind = ObjKind::DC;
    dc->memory = memory;
    dc->external = external;
    dc->deviceOrigin = origin;
    InitState(dc->st);
    if (memory) {
        dc->st.bitmap = DefaultDCBitmap();
        Hold(dc->st.bitmap);
    }
    return static_cast<HDC>(Register(std::move(dc)));
}

// The measuring screen: one pixel, 32 bits.
Surface& ScreenSurface()
{
    static Surface screen(1, 1);
    return screen;
}

} // namespace

HDC CreateCompatibleDC(HDC)
{
    return NewDC(true, nullptr, POINT{});
}

// Accepts a null driver or exactly "DISPLAY", in capitals. Such DCs all share the one-pixel
// surface, yet GetDeviceCaps still answers with the screen size because they are not memory DCs.
HDC CreateDCA(LPCSTR driver, LPCSTR, LPCSTR, const void*)
{
    if (driver && std::strcmp(driver, "DISPLAY") != 0)
        return nullptr;
    return NewDC(false, &ScreenSurface(), POINT{});
}

BOOL DeleteDC(HDC handle)
{
    DCObj* dc = LookupDC(handle);
    if (!dc)
        return FALSE;
    // Each saved state has holds of its own, so a DC deleted without matching RestoreDC calls must
    // give those back too. Unregister comes last, as the loop and the current state still need dc.
    for (const DCState& s : dc->saved)
        ReleaseState(s, false);
    ReleaseState(dc->st, true);
    Unregister(handle);
    return TRUE;
}

namespace quelvo::gfx {

// The DC refers to the surface without owning it, so the surface has to outlive the DC.
HDC CreateSurfaceDC(Surface& surface, POINT deviceOrigin, HRGN visible)
{
    HDC h = NewDC(false, &surface, deviceOrigin);
    SetSurfaceDCVisibleRegion(h, visible);
    return h;
}

BOOL ReleaseSurfaceDC(HDC dc) { return DeleteDC(dc); }

// Sets the limit imposed from outside, kept apart from the program's own clip region in the DC
// state. SaveDC, RestoreDC and SelectClipRgn therefore leave it alone.
BOOL SetSurfaceDCVisibleRegion(HDC handle, HRGN visible)
{
    DCObj* dc = LookupDC(handle);
    if (!dc)
        return FALSE;
    RegionObj* r = LookupRgn(visible);
    // A null or unknown region lifts the limit, whereas a valid but empty region still counts as
    // one.
    dc->hasVisible = r != nullptr;
    if (r)
        dc->visible = r->region;
    else
        dc->visible.SetEmpty();
    InvalidateClip(*dc);
    return TRUE;
}

Surface* SurfaceOfDC(HDC handle)
{
    DCObj* dc = LookupDC(handle);
    return dc ? TargetSurface(*dc) : nullptr;
}

namespace {
// Height in the upper 32 bits and width in the lower, in a single atomic, so a reader never sees
// the width of one size with the height of another.
std::atomic<long long> screenSize{(1080LL << 32) | 1920};
} // namespace

void SetScreenSize(SIZE size)
{
    // Sizes that are not positive are ignored and the previous one stays. The width goes through
    // an unsigned type so that it can only touch the lower half.
    if (size.cx > 0 && size.cy > 0)
        screenSize = (static_cast<long long>(size.cy) << 32) | static_cast<std::uint32_t>(size.cx);
}

SIZE ScreenSize()
{
    long long v = screenSize;
    return SIZE{static_cast<LONG>(v & 0xFFFFFFFF), static_cast<LONG>(v >> 32)};
}

// For callers that go to the pixels directly. The access is announced before the surface is handed
// out; someone who changes pixels later through a kept pointer reports it with MarkBitmapChanged.
Surface* SurfaceOfBitmap(HBITMAP bitmap)
{
    BitmapObj* b = LookupBitmap(bitmap);
    if (!b)
        return nullptr;
    b->Sync(BitmapAccess::Draw); // the caller may read or write it
    b->FineExternal();
    return &b->surface;
}

// Lets a caller find out whether a bitmap changed by comparing stamps; 0 means there is no such
// bitmap. The sync goes first so that direct writes to the bits are reflected in the stamp.
std::uint64_t BitmapChangeStamp(HBITMAP bitmap)
{
    BitmapObj* b = LookupBitmap(bitmap);
    if (!b)
        return 0;
    b->Sync(BitmapAccess::Read); // notices what the program wrote into the bits
    return b->changeStamp;
}

void MarkBitmapChanged(HBITMAP bitmap)
{
    if (BitmapObj* b = LookupBitmap(bitmap)) {
        b->FineExternal();
        b->changeStamp = NextBitmapStamp();
    }
}

} // namespace quelvo::gfx

// Returns the new depth of the stack, which is also the number RestoreDC takes: the first save
// gives 1, the second 2. Zero is failure. The current state stays in use, hence the second set of
// holds.
int SaveDC(HDC handle)
{
    DCObj* dc = LookupDC(handle);
    if (!dc)
        return 0;
    dc->saved.push_back(dc->st);
    HoldState(dc->st);
    return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC handle, int savedDC)
{
    DCObj* dc = LookupDC(handle);
    if (!dc || dc->saved.empty())
        return FALSE;
    int n = static_cast<int>(dc->saved.size());
    // With three saved states, -1 gives 3 + -1 + 1 = 3 and -3 gives 1, while a positive number
    // names its level directly. Zero and levels beyond the stack fail before anything has been
    // changed.
    int target = savedDC < 0 ? n + savedDC + 1 : savedDC; // -1: the last one
    if (target < 1 || target > n)
        return FALSE;
    // Drop the newer saved states, then make the target current.
    while (static_cast<int>(dc->saved.size()) > target) {
        ReleaseState(dc->saved.back(), false);
        dc->saved.pop_back();
    }
    // The target's holds move along with it, so nothing is held again here; only the replaced
    // state is released.
    ReleaseState(dc->st, true);
    dc->st = std::move(dc->saved.back());
    dc->saved.pop_back();
    // Saved states do not count as selecting their bitmap, so the count is raised as the state
    // becomes current. If the bitmap did not change, this balances the decrement just made in
    // ReleaseState.
    if (BitmapObj* b = LookupBitmap(dc->st.bitmap))
        ++b->selectedInDCs;
    InvalidateClip(*dc);
    return TRUE;
}

// Query access is enough because only sizes are read, not pixels. A memory DC without a surface
// reports zero width and height.
int GetDeviceCaps(HDC handle, int index)
{
    DCObj* dc = LookupDC(handle);
    if (!dc)
        return 0;
    Surface* s = TargetSurface(*dc, BitmapAccess::Query);
    SIZE screen = quelvo::gfx::ScreenSize();
    switch (index) {
    case TECHNOLOGY: return DT_RASDISPLAY;
    // Display DCs report the screen; memory DCs their bitmap.
    case HORZRES: return dc->memory ? (s ? s->Width() : 0) : screen.cx;
    case VERTRES: return dc->memory ? (s ? s->Height() : 0) : screen.cy;
    case DESKTOPHORZRES: return screen.cx;
    case DESKTOPVERTRES: return screen.cy;
    // Millimetres of a 1920 x 1080 screen at 96 dots per inch: 1920 / 96 * 25.4 = 508 and 1080 /
    // 96 * 25.4 = 285.75, rounded up. SetScreenSize does not alter them.
    case HORZSIZE: return 508;
    case VERTSIZE: return 286;
    case BITSPIXEL: return IsMonoTarget(*dc) ? 1 : 32;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case NUMBRUSHES:
    case NUMPENS: return -1;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case RASTERCAPS: return RC_BITBLT | RC_STRETCHBLT | RC_DI_BITMAP;
    case SIZEPALETTE: return 0;
    case COLORRES: return 24;
    default: return 0;
    }
}

// Kinds without a case, icons among them, give 0 just like an unknown handle.
DWORD GetObjectType(HGDIOBJ handle)
{
    GdiObject* o = Lookup(handle);
    if (!o)
        return 0;
    switch (o->kind) {
    case ObjKind::Pen: return static_cast<PenObj*>(o)->geometric ? OBJ_EXTPEN : OBJ_PEN;
    case ObjKind::Brush: return OBJ_BRUSH;
    case ObjKind::Font: return OBJ_FONT;
    case ObjKind::Bitmap: return OBJ_BITMAP;
    case ObjKind::Region: return OBJ_REGION;
    case ObjKind::DC: return static_cast<DCObj*>(o)->memory ? OBJ_MEMDC : OBJ_DC;
    default: return 0;
    }
}

HGDIOBJ GetStockObject(int index)
{
    if (index < 0 || index > DC_PEN)
        return nullptr;
    return Stock().objects[index];
}

// Returns the previous object so the caller can put it back, or null when nothing was selected.
// Pens, brushes and fonts share the exchange at the end; regions and bitmaps return from their own
// cases.
HGDIOBJ SelectObject(HDC handle, HGDIOBJ object)
{
    DCObj* dc = LookupDC(handle);
    GdiObject* o = Lookup(object);
    if (!dc || !o)
        return nullptr;
    HGDIOBJ* slot = nullptr;
    switch (o->kind) {
    case ObjKind::Pen: slot = &dc->st.pen; break;
    case ObjKind::Brush: slot = &dc->st.brush; break;
    case ObjKind::Font: slot = &dc->st.font; break;
    // For a region the result is not a handle but the complexity code of the resulting clip, cast
    // to one, as Windows does.
    case ObjKind::Region: {
        int result = SelectClipRgn(handle, static_cast<HRGN>(object));
        return reinterpret_cast<HGDIOBJ>(static_cast<std::intptr_t>(result));
    }
    case ObjKind::Bitmap: {
        auto* b = static_cast<BitmapObj*>(o);
        if (!dc->memory)
            return nullptr;
        // Must precede the next test, where this DC's own selection would make the bitmap look
        // taken.
        if (dc->st.bitmap == object)
            return object;
        // A bitmap lives in one DC at a time; the default one is shared.
        if (b->selectedInDCs > 0 && object != DefaultDCBitmap())
            return nullptr;
        // The old bitmap is counted out and synced while it surely still exists, because the
        // Release further down may free it.
        HGDIOBJ old = dc->st.bitmap;
        if (BitmapObj* ob = LookupBitmap(old)) {
            --ob->selectedInDCs;
            ob->Sync(BitmapAccess::Read);
        }
        ++b->selectedInDCs;
        Hold(object);
        dc->st.bitmap = object;
        Release(old);
        // The new bitmap can have another size, so a clip worked out for the old one no longer
        // applies.
        InvalidateClip(*dc);
        return old;
    }
    default: return nullptr;
    }
    HGDIOBJ old = *slot;
    // The new object is held before the old one is released. If the old one was deleted while
    // selected, it is freed here and the returned handle no longer refers to anything.
    if (old != object) {
        Hold(object);
        *slot = object;
        Release(old);
    }
    return old;
}

// Both pen types lead to the same slot, whichever kind of pen is in it.
HGDIOBJ GetCurrentObject(HDC handle, UINT type)
{
    DCObj* dc = LookupDC(handle);
    if (!dc)
        return nullptr;
    switch (type) {
    case OBJ_PEN:
    case OBJ_EXTPEN: return dc->st.pen;
    case OBJ_BRUSH: return dc->st.brush;
    case OBJ_FONT: return dc->st.font;
    case OBJ_BITMAP: return dc->st.bitmap;
    default: return nullptr;
    }
}

BOOL DeleteObject(HGDIOBJ handle)
{
    GdiObject* o = Lookup(handle);
    if (!o || o->kind == ObjKind::DC || o->kind == ObjKind::Icon)
        return FALSE; // DCs and icons have their own deleters
    if (o->stock)
        return TRUE;
    // Bitmaps selected in a DC are refused outright. This must come before the next test, since
    // such a bitmap is held as well and would be marked for later deletion instead. One that only
    // saved states hold does take the deferred path.
    if (o->kind == ObjKind::Bitmap && static_cast<BitmapObj*>(o)->selectedInDCs > 0)
        return FALSE;
    if (o->selectedCount > 0) {
        o->deletePending = true; // freed when the last DC lets go of it
        return TRUE;
    }
    Unregister(handle);
    return TRUE;
}

// Fills the structure that matches the object's kind and returns the bytes written, or 0 for a bad
// handle, a negative size or a kind without a case.
int GetObjectA(HGDIOBJ handle, int size, LPVOID buffer)
{
    GdiObject* o = Lookup(handle);
    if (!o || size < 0)
        return 0;
    // Without a buffer the result is the size needed; with one that is too small, only the leading
    // bytes are written and their number is returned.
    auto copyOut = [&](const auto& value) -> int {
        int n = static_cast<int>(sizeof(value));
        if (!buffer)
            return n;
        n = std::min(n, size);
        std::memcpy(buffer, &value, static_cast<size_t>(n));
        return n;
    };
    switch (o->kind) {
    case ObjKind::Pen: {
        auto* p = static_cast<PenObj*>(o);
        if (p->geometric) {
            EXTLOGPEN e;
            e.elpPenStyle = static_cast<DWORD>(p->style) | PS_GEOMETRIC;
            e.elpWidth = static_cast<DWORD>(p->width);
            e.elpColor = p->color;
            return copyOut(e);
        }
        LOGPEN lp;
        lp.lopnStyle = static_cast<UINT>(p->style);
        lp.lopnWidth.x = p->width;
        lp.lopnColor = p->color;
        return copyOut(lp);
    }
    case ObjKind::Brush: {
        auto* b = static_cast<BrushObj*>(o);
        LOGBRUSH lb;
        lb.lbStyle = b->style;
        lb.lbColor = b->color;
        lb.lbHatch = static_cast<ULONG_PTR>(b->hatch);
        return copyOut(lb);
    }
    case ObjKind::Font: return copyOut(static_cast<FontObj*>(o)->log);
    case ObjKind::Bitmap: {
        auto* b = static_cast<BitmapObj*>(o);
        BITMAP bm;
        bm.bmWidth = b->width;
        bm.bmHeight = b->height;
        bm.bmBitsPixel = static_cast<WORD>(b->bitsPixel);
        bm.bmWidthBytes = b->WidthBytes();
        if (b->dib) {
            // Asking for the size alone does not expose the bits, so the sync is skipped then.
            if (buffer)
                b->Sync(BitmapAccess::Read); // the program reads the bits next
            // Points into the bitmap's own storage, not to a copy, so it is of use only while the
            // bitmap exists.
            bm.bmBits = b->bitsPixel == 32 ? static_cast<void*>(b->ownedDib32.data())
                                           : static_cast<void*>(b->dibBits.data());
            // The larger structure goes only to callers with room for all of it. A smaller buffer
            // gets a BITMAP, and so does the size query, even for a section.
            if (buffer && size >= static_cast<int>(sizeof(DIBSECTION))) {
                DIBSECTION ds;
                ds.dsBm = bm;
                ds.dsBmih.biWidth = b->width;
                // A negative height marks rows stored from the top down, as in BMP headers.
                ds.dsBmih.biHeight = b->topDown ? -b->height : b->height;
                ds.dsBmih.biBitCount = static_cast<WORD>(b->bitsPixel);
                ds.dsBmih.biSizeImage = static_cast<DWORD>(bm.bmWidthBytes * b->height);
                return copyOut(ds);
            }
        }
        return copyOut(bm);
    }
    default: return 0;
    }
}

BOOL GdiFlush()
{
    SyncAllBitmaps();
    return TRUE;
}

// --- Coordinates -------------------------------------------------------------

namespace {

// Backs the origin setters; the member pointer selects which point of the state to change. The old
// value is stored before the change, and relative adds to it: an origin of (10, 5) offset by (3,
// -2) becomes (13, 3). The clip needs no update, as it is kept in device coordinates.
BOOL SetPoint(HDC handle, POINT DCState::*member, int x, int y, LPPOINT old, bool relative)
{
    DCObj* dc = LookupDC(handle);
    if (!dc)
        return FALSE;
    POINT& p = dc->st.*member;
    if (old)
        *old = p;
    if (relative) {
        p.x += x;
        p.y += y;
    } else {
        p = POINT{x, y};
    }
    return TRUE;
}

BOOL GetPoint(HDC handle, POINT DCState::*member, LPPOINT out)
{
    DCObj* dc = LookupDC(handle);
    if (!dc || !out)
        return FALSE;
    *out = dc->st.*member;
    return TRUE;
}

// Stores a value and returns the previous one, or failure for an unknown DC. T is deduced from the
// member and from both values, so their types must agree exactly; that is why some callers cast
// their failure value.
template <class T>
T SetField(HDC handle, T DCState::*member, T value, T failure)
{
    DCObj* dc = LookupDC(handle);
    if (!dc)
        return failure;
    T old = dc->st.*member;
    dc->st.*member = value;
    return old;
}

template <class T>
T GetField(HDC handle, T DCState::*member, T failure)
{
    DCObj* dc = LookupDC(handle);
    return dc ? dc->st.*member : failure;
}

} // namespace

BOOL SetWindowOrgEx(HDC dc, int x, int y, LPPOINT old) { return SetPoint(dc, &DCState::windowOrg, x, y, old, false); }
BOOL GetWindowOrgEx(HDC dc, LPPOINT p) { return GetPoint(dc, &DCState::windowOrg, p); }
BOOL OffsetWindowOrgEx(HDC dc, int dx, int dy, LPPOINT old) { return SetPoint(dc, &DCState::windowOrg, dx, dy, old, true); }
BOOL SetViewportOrgEx(HDC dc, int x, int y, LPPOINT old) { return SetPoint(dc, &DCState::viewportOrg, x, y, old, false); }
BOOL GetViewportOrgEx(HDC dc, LPPOINT p) { return GetPoint(dc, &DCState::viewportOrg, p); }
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, LPPOINT old) { return SetPoint(dc, &DCState::viewportOrg, dx, dy, old, true); }
BOOL SetBrushOrgEx(HDC dc, int x, int y, LPPOINT old) { return SetPoint(dc, &DCState::brushOrg, x, y, old, false); }
BOOL GetBrushOrgEx(HDC dc, LPPOINT p) { return GetPoint(dc, &DCState::brushOrg, p); }
BOOL GetCurrentPositionEx(HDC dc, LPPOINT p) { return GetPoint(dc, &DCState::pos, p); }

// MM_TEXT is the one mode accepted, so on success it is also the previous mode that has to be
// returned.
int SetMapMode(HDC dc, int mode)
{
    if (!LookupDC(dc) || mode != MM_TEXT)
        return 0;
    return MM_TEXT;
}

int GetMapMode(HDC dc) { return LookupDC(dc) ? MM_TEXT : 0; }

// A count of zero or less succeeds without touching points, which may then be null.
BOOL LPtoDP(HDC handle, LPPOINT points, int count)
{
    DCObj* dc = LookupDC(handle);
    if (!dc || (count > 0 && !points))
        return FALSE;
    for (int i = 0; i < count; ++i)
        points[i] = ToDevice(*dc, points[i].x, points[i].y);
    return TRUE;
}

BOOL DPtoLP(HDC handle, LPPOINT points, int count)
{
    DCObj* dc = LookupDC(handle);
    if (!dc || (count > 0 && !points))
        return FALSE;
    // One logical unit is one pixel, so only the origins matter: with a window origin of 20 and a
    // viewport origin of 5, device x = 0 becomes logical 15.
    for (int i = 0; i < count; ++i) {
        points[i].x += dc->st.windowOrg.x - dc->st.viewportOrg.x;
        points[i].y += dc->st.windowOrg.y - dc->st.viewportOrg.y;
    }
    return TRUE;
}

int SetBkMode(HDC dc, int mode)
{
    if (mode != OPAQUE && mode != TRANSPARENT)
        return 0;
    return SetField(dc, &DCState::bkMode, mode, 0);
}
int GetBkMode(HDC dc) { return GetField(dc, &DCState::bkMode, 0); }
// Colours are cut to 24 bits in all these setters, so a stored one can never be mistaken for
// CLR_INVALID.
COLORREF SetBkColor(HDC dc, COLORREF c) { return SetField(dc, &DCState::bkColor, c & 0xFFFFFF, CLR_INVALID); }
COLORREF GetBkColor(HDC dc) { return GetField(dc, &DCState::bkColor, CLR_INVALID); }
COLORREF SetTextColor(HDC dc, COLORREF c) { return SetField(dc, &DCState::textColor, c & 0xFFFFFF, CLR_INVALID); }
COLORREF GetTextColor(HDC dc) { return GetField(dc, &DCState::textColor, CLR_INVALID); }
UINT SetTextAlign(HDC dc, UINT a) { return SetField(dc, &DCState::textAlign, a & TA_MASK, static_cast<UINT>(GDI_ERROR)); }
UINT GetTextAlign(HDC dc) { return GetField(dc, &DCState::textAlign, static_cast<UINT>(GDI_ERROR)); }
// Zero and negative spacing are valid, so failure is the lowest int rather than 0.
int SetTextCharacterExtra(HDC dc, int extra) { return SetField(dc, &DCState::charExtra, extra, static_cast<int>(0x80000000)); }
int GetTextCharacterExtra(HDC dc) { return GetField(dc, &DCState::charExtra, static_cast<int>(0x80000000)); }
int SetROP2(HDC dc, int rop2)
{
    if (rop2 < R2_BLACK || rop2 > R2_WHITE)
        return 0;
    return SetField(dc, &DCState::rop2, rop2, 0);
}
int GetROP2(HDC dc) { return GetField(dc, &DCState::rop2, 0); }
int SetStretchBltMode(HDC dc, int mode)
{
    if (mode < BLACKONWHITE || mode > HALFTONE)
        return 0;
    return SetField(dc, &DCState::stretchMode, mode, 0);
}
int GetStretchBltMode(HDC dc) { return GetField(dc, &DCState::stretchMode, 0); }
int SetPolyFillMode(HDC dc, int mode)
{
    if (mode != ALTERNATE && mode != WINDING)
        return 0;
    return SetField(dc, &DCState::polyFillMode, mode, 0);
}
int GetPolyFillMode(HDC dc) { return GetField(dc, &DCState::polyFillMode, 0); }
COLORREF SetDCBrushColor(HDC dc, COLORREF c) { return SetField(dc, &DCState::dcBrushColor, c & 0xFFFFFF, CLR_INVALID); }
COLORREF SetDCPenColor(HDC dc, COLORREF c) { return SetField(dc, &DCState::dcPenColor, c & 0xFFFFFF, CLR_INVALID); }

// --- Clipping ----------------------------------------------------------------

int ExtSelectClipRgn(HDC handle, HRGN region, int mode)
{
    // Combines the region with the DC's clip and returns the complexity of the effective clip, not
    // of the region passed in. Region coordinates are taken as device coordinates, with no origin
    // applied.
    DCObj* dc = LookupDC(handle);
    if (!dc)
        return ERROR;
    RegionObj* r = LookupRgn(region);
    // A null or unknown region is accepted only with RGN_COPY, where it removes the clip
    // altogether. That differs from an empty clip, which lets nothing through.
    if (!r) {
        if (mode != RGN_COPY)
            return ERROR;
        dc->st.hasClip = false;
        dc->st.clip.SetEmpty();
    } else if (mode == RGN_COPY || !dc->st.hasClip) {
        // Without a clip region the DC is unclipped: every operation but
        // AND and COPY with "everything" stays everything.
        if (mode == RGN_COPY || mode == RGN_AND) {
            dc->st.clip = r->region;
            dc->st.hasClip = true;
        } else if (mode == RGN_DIFF) {
            // Unclipped has no region of its own, so a square reaching 2^27 = 134217728 units each
            // way stands in for everything while the region is cut out of it. That stays well
            // inside the int range, leaving room for later offsets.
            Region all(RECT{-(1 << 27), -(1 << 27), 1 << 27, 1 << 27});
            all.Subtract(r->region);
            dc->st.clip = all;
            dc->st.hasClip = true;
        } else if (mode == RGN_XOR) {
            Region all(RECT{-(1 << 27), -(1 << 27), 1 << 27, 1 << 27});
            all.Xor(r->region);
            dc->st.clip = all;
            dc->st.hasClip = true;
        } else if (mode != RGN_OR) {
            return ERROR;
        }
    } else {
        switch (mode) {
        case RGN_AND: dc->st.clip.Intersect(r->region); break;
        case RGN_OR: dc->st.clip.Union(r->region); break;
        case RGN_XOR: dc->st.clip.Xor(r->region); break;
        case RGN_DIFF: dc->st.clip.Subtract(r->region); break;
        default: return ERROR;
        }
    }
    InvalidateClip(*dc);
    const Region& eff = EffectiveClip(*dc);
    return eff.Complexity();
}

int SelectClipRgn(HDC dc, HRGN region) { return ExtSelectClipRgn(dc, region, RGN_COPY); }

namespace {

// The corners are put in order after mapping, so callers may pass left and right, or top and
// bottom, the other way round.
RECT DeviceRect(const DCObj& dc, int left, int top, int right, int bottom)
{
    POINT a = ToDevice(dc, left, top);
    POINT b = ToDevice(dc, right, bottom);
    return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

} // namespace

int IntersectClipRect(HDC handle, int left, int top, int right, int bottom)
{
    DCObj* dc = LookupDC(handle);
    if (!dc)
        return ERROR;
    RECT r = DeviceRect(*dc, left, top, right, bottom);
    // Everything intersected with a rectangle is that rectangle, so an unclipped DC simply takes
    // it as its clip.
    if (dc->st.hasClip) {
        dc->st.clip.Intersect(r);
    } else {
        dc->st.clip.SetRect(r);
        dc->st.hasClip = true;
    }
    InvalidateClip(*dc);
    return EffectiveClip(*dc).Complexity();
}

int ExcludeClipRect(HDC handle, int left, int top, int right, int bottom)
{
    DCObj* dc = LookupDC(handle);
    if (!dc)
        return ERROR;
    RECT r = DeviceRect(*dc, left, top, right, bottom);
    if (!dc->st.hasClip) {
        // Start from the whole drawing area (device coordinates).
        Surface* s = TargetSurface(*dc, BitmapAccess::Query);
        // Device coordinates start at deviceOrigin on the surface. With an 800 x 600 surface and
        // an origin of (100, 50) the whole area is (-100, -50, 700, 550). Without a surface it is
        // empty.
        RECT all{-dc->deviceOrigin.x, -dc->deviceOrigin.y, (s ? s->Width() : 0) - dc->deviceOrigin.x,
                 (s ? s->Height() : 0) - dc->deviceOrigin.y};
        dc->st.clip.SetRect(all);
        dc->st.hasClip = true;
    }
    dc->st.clip.Subtract(Region(r));
    InvalidateClip(*dc);
    return EffectiveClip(*dc).Complexity();
}

int OffsetClipRgn(HDC handle, int dx, int dy)
{
    DCObj* dc = LookupDC(handle);
    if (!dc)
        return ERROR;
    // An unclipped DC stays unclipped, as moving everything changes nothing.
    if (dc->st.hasClip)
        dc->st.clip.Offset(dx, dy);
    InvalidateClip(*dc);
    return EffectiveClip(*dc).Complexity();
}

// Returns 1 with the clip stored in region, 0 when the DC has none, leaving region as it was, and
// -1 for a bad handle. The visible region of a surface DC is not included.
int GetClipRgn(HDC handle, HRGN region)
{
    DCObj* dc = LookupDC(handle);
    RegionObj* r = LookupRgn(region);
    if (!dc || !r)
        return -1;
    if (!dc->st.hasClip)
        return 0;
    r->region = dc->st.clip;
    return 1;
}

// Unlike GetClipRgn, this reports the effective clip and converts it to logical coordinates. With
// a device origin of 100 and a window origin of 20, dx is 80, so a clip starting at surface x =
// 100 is reported as starting at 20.
int GetClipBox(HDC handle, LPRECT rect)
{
    DCObj* dc = LookupDC(handle);
    if (!dc || !rect)
        return ERROR;
    const Region& eff = EffectiveClip(*dc);
    RECT b = eff.Bounds();
    // Surface to logical.
    int dx = dc->deviceOrigin.x + dc->st.viewportOrg.x - dc->st.windowOrg.x;
    int dy = dc->deviceOrigin.y + dc->st.viewportOrg.y - dc->st.windowOrg.y;
    // An empty clip gives an all-zero rectangle; shifting it by the origins would yield a
    // misleading position.
    if (eff.Empty())
        *rect = RECT{};
    else
        *rect = RECT{b.left - dx, b.top - dy, b.right - dx, b.bottom - dy};
    return eff.Complexity();
}

// The effective clip is in surface coordinates, so the rectangle is mapped there, device origin
// included, and its corners ordered before the test.
BOOL RectVisible(HDC handle, const RECT* rect)
{
    DCObj* dc = LookupDC(handle);
    if (!dc || !rect)
        return FALSE;
    POINT a = ToSurface(*dc, rect->left, rect->top);
    POINT b = ToSurface(*dc, rect->right, rect->bottom);
    RECT r{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    return EffectiveClip(*dc).Overlaps(r) ? TRUE : FALSE;
}

BOOL PtVisible(HDC handle, int x, int y)
{
    DCObj* dc = LookupDC(handle);
    if (!dc)
        return FALSE;
    POINT p = ToSurface(*dc, x, y);
    return EffectiveClip(*dc).Contains(p.x, p.y) ? TRUE : FALSE;
}

COLORREF GetPixel(HDC handle, int x, int y)
{
    DCObj* dc = LookupDC(handle);
    if (!dc)
        return CLR_INVALID;
    // The colour the bitmap holds, so a section below 32 bits answers with
    // its table's colour, as every other reader does.
    Surface* s = TargetSurface(*dc, BitmapAccess::Read);
    POINT p = ToSurface(*dc, x, y);
    // The clip is tested before the pixel is read, so a point outside it gives CLR_INVALID instead
    // of reaching the surface.
    if (!s || !EffectiveClip(*dc).Contains(p.x, p.y))
        return CLR_INVALID;
    return ColorRefFromPixel(s->At(p.x, p.y));
}

COLORREF SetPixel(HDC handle, int x, int y, COLORREF color)
{
    DCObj* dc = LookupDC(handle);
    if (!dc)
        return CLR_INVALID;
    Surface* s = TargetSurface(*dc);
    POINT p = ToSurface(*dc, x, y);
    if (!s || !EffectiveClip(*dc).Contains(p.x, p.y))
        return CLR_INVALID;
    // The colour is first turned into what the target can hold, and the return value comes from
    // that pixel, so it may differ from the colour asked for.
    Pixel px = TargetPixel(*dc, color);
    s->Set(p.x, p.y, px);
    // Some surfaces carry a finer companion that must show the same drawing. The pixel covers the
    // block from its own mapped position up to that of the next pixel, so neighbouring blocks meet
    // without a gap or an overlap.
    if (Surface* fine = s->Fine()) {
        const DeviceMap m = s->FineMap();
        for (int y = m.Device(p.y); y < m.Device(p.y + 1); ++y)
            for (int x = m.Device(p.x); x < m.Device(p.x + 1); ++x)
                fine->Set(x, y, px);
    }
    return ColorRefFromPixel(px);
}

// Fails exactly where SetPixel reports CLR_INVALID, including for a point that is clipped away.
BOOL SetPixelV(HDC dc, int x, int y, COLORREF color) { return SetPixel(dc, x, y, color) != CLR_INVALID; }

// Uses the same conversion as SetPixel but draws nothing, so the answer depends on the DC's
// target. The top byte of color is dropped first.
COLORREF GetNearestColor(HDC handle, COLORREF color)
{
    DCObj* dc = LookupDC(handle);
    if (!dc)
        return CLR_INVALID;
    return ColorRefFromPixel(TargetPixel(*dc, color & 0xFFFFFF));
}
