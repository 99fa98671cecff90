/*
 * Maps GDI handles to objects and keeps the pixel stores of a bitmap in step. Register, Lookup and
 * Unregister tie an object to a slot and a generation that together make its handle. Drawing
 * happens on a surface; Sync brings in what the program wrote to the packed bits and, on a read,
 * packs what was drawn. Some bitmaps also carry a finer-scale picture, which is compared with the
 * surface and repaired where the two differ. Drawing code reaches all this through TargetSurface,
 * and EffectiveClip caches the resulting clip in the DC.
 */
#include "platform/graphics/gdiobjects.h"

#include "platform/system/winerror.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace quelvo::gfx {

namespace {

// Handle value = ((slot + 1) << 8) | generation: never below 0x100, so the
// small numbers that stand for system colour brushes are never confused
// with real objects, and a reused slot refuses its old handles.
//
// The table may be touched from more than one thread (a helper thread that
// turns an icon into pixels, say): slots live in fixed chunks that never
// move, creation and deletion take a lock, and lookups read atomics without
// one. Using one object from two threads at once is still the caller's to
// avoid.
struct Slot {
    // Null while the slot is free.
    std::atomic<GdiObject*> object{nullptr};
    // Goes up by one on each deletion and forms the low byte of the handle.
    std::atomic<std::uint8_t> generation{0};
};

constexpr std::size_t kChunkSlots = 4096;
constexpr std::size_t kChunks = 4096; // 16.7 million live objects at most

// The chunks array holds the raw pointers that lookups read without the lock, while owned keeps
// those chunks allocated. The counter used covers slots ever handed out, and freeSlots lists those
// to reuse; both are touched under the lock only.
struct Table {
    std::mutex lock;
    std::array<std::atomic<Slot*>, kChunks> chunks{};
    std::vector<std::unique_ptr<Slot[]>> owned;
    std::size_t used = 0;
    std::vector<std::size_t> freeSlots;
};

// Never destroyed: objects may still be deleted by other static destructors
// at exit, and what is left stays reachable rather than leaked.
Table& TheTable()
{
    static Table* table = new Table;
    return *table;
}

// Null for a slot whose chunk was never allocated, which is how made-up handles are caught. Slot
// 5000 is entry 904 of chunk 1. The acquire load pairs with the release store in Register, so a
// chunk is seen with its slots constructed.
Slot* SlotAt(std::size_t slot)
{
    std::size_t chunk = slot / kChunkSlots;
    if (chunk >= kChunks)
        return nullptr;
    Slot* base = TheTable().chunks[chunk].load(std::memory_order_acquire);
    return base ? base + slot % kChunkSlots : nullptr;
}

// Slot 0 in generation 0 gives 0x100; slot 2 in generation 5 gives 0x305.
HGDIOBJ MakeHandle(std::size_t slot, std::uint8_t generation)
{
    return reinterpret_cast<HGDIOBJ>(static_cast<std::uintptr_t>(((slot + 1) << 8) | generation));
}

} // namespace

// Takes ownership of the object, which then lives until Unregister. When the table is full the
// result is null and the object is destroyed with the argument.
HGDIOBJ Register(std::unique_ptr<GdiObject> object)
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    std::size_t slot;
    if (!t.freeSlots.empty()) {
        slot = t.freeSlots.back();
        t.freeSlots.pop_back();
    } else {
        slot = t.used;
        std::size_t chunk = slot / kChunkSlots;
        if (chunk >= kChunks)
            return nullptr; // out of handles
        // Relaxed is enough here, since chunks are added under this same lock.
        if (!t.chunks[chunk].load(std::memory_order_relaxed)) {
            t.owned.push_back(std::make_unique<Slot[]>(kChunkSlots));
            t.chunks[chunk].store(t.owned.back().get(), std::memory_order_release);
        }
        ++t.used;
    }
    Slot* s = SlotAt(slot);
    std::uint8_t generation = s->generation.load(std::memory_order_relaxed);
    // The release store publishes the finished object to lookups that don't take the lock. The
    // generation needs no change, as the deletion that freed the slot already raised it.
    s->object.store(object.release(), std::memory_order_release);
    return MakeHandle(slot, generation);
}

GdiObject* Lookup(HGDIOBJ handle)
{
    auto v = reinterpret_cast<std::uintptr_t>(handle);
    // Covers null as well, and keeps the subtraction below from wrapping.
    if (v < 0x100)
        return nullptr;
    Slot* s = SlotAt((v >> 8) - 1);
    if (!s)
        return nullptr;
    GdiObject* o = s->object.load(std::memory_order_acquire);
    // Once slot 2 is freed in generation 5 and reused, its handles end in 06, so the old 0x305 is
    // refused.
    if (!o || s->generation.load(std::memory_order_acquire) != static_cast<std::uint8_t>(v & 0xFF))
        return nullptr;
    return o;
}

void ReportInvalidHandle() { SetLastError(ERROR_INVALID_HANDLE); }

void Unregister(HGDIOBJ handle)
{
    auto v = reinterpret_cast<std::uintptr_t>(handle);
    GdiObject* doomed = nullptr;
    {
        Table& t = TheTable();
        std::lock_guard<std::mutex> guard(t.lock);
        // Tested under the lock, so of two threads deleting the same handle just one gets past.
        // Lookup takes no lock itself and can be called here.
        if (!Lookup(handle))
            return;
        std::size_t slot = (v >> 8) - 1;
        Slot* s = SlotAt(slot);
        doomed = s->object.exchange(nullptr, std::memory_order_acq_rel);
        s->generation.fetch_add(1, std::memory_order_acq_rel);
        t.freeSlots.push_back(slot);
    }
    // Freed outside the lock: a destructor may delete other objects.
    delete doomed;
}

// --- Bitmaps -----------------------------------------------------------------

LONG BitmapObj::WidthBytes() const
{
    // DIB rows are padded to 4 bytes, other bitmaps' rows to 2. Ten pixels of one bit take 4 bytes
    // in a DIB and 2 otherwise.
    if (dib)
        return ((width * bitsPixel + 31) / 32) * 4;
    return ((width * bitsPixel + 15) / 16) * 2;
}

namespace {

Pixel PaletteColor(const std::vector<RGBQUAD>& table, unsigned index)
{
    // An index beyond the table shows as black.
    if (index >= table.size())
        return 0;
    const RGBQUAD& q = table[index];
    return (static_cast<Pixel>(q.rgbRed) << 16) | (static_cast<Pixel>(q.rgbGreen) << 8) | q.rgbBlue;
}

// Compares squared distances over the three components. The first of several equally near entries
// wins, and an empty table gives 0.
unsigned NearestIndex(const std::vector<RGBQUAD>& table, Pixel p)
{
    int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    unsigned best = 0;
    int bestDist = 1 << 30;
    for (unsigned i = 0; i < table.size(); ++i) {
        int dr = r - table[i].rgbRed, dg = g - table[i].rgbGreen, db = b - table[i].rgbBlue;
        int d = dr * dr + dg * dg + db * db;
        if (d < bestDist) {
            bestDist = d;
            best = i;
            if (d == 0)
                break;
        }
    }
    return best;
}

bool IsEmpty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

// Rectangles that don't meet give one with its edges crossed over, so callers test the result with
// IsEmpty.
RECT Intersection(const RECT& a, const RECT& b)
{
    return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

// The bounding box of both; an empty one adds nothing.
RECT Union(const RECT& a, const RECT& b)
{
    if (IsEmpty(a))
        return IsEmpty(b) ? RECT{} : b;
    if (IsEmpty(b))
        return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

// One pixel of a packed row of 1, 4, 8 or 24 bits: its raw value (a table
// index or 0xRRGGBB), read and written in place.
unsigned RawAt(const std::uint8_t* row, int x, int bits)
{
    switch (bits) {
    // The leftmost pixel sits in the highest bit: x = 10 is bit 5 of byte 1.
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    // Even columns are in the high half of the byte.
    case 4: return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xFu;
    case 8: return row[x];
    default:
        // 24-bit pixels are stored blue first, then green and red.
        return (static_cast<unsigned>(row[x * 3 + 2]) << 16) | (static_cast<unsigned>(row[x * 3 + 1]) << 8) |
               row[x * 3];
    }
}

// The counterpart of RawAt. Below 8 bits several pixels share a byte, so the neighbours' bits are
// kept.
void StoreRaw(std::uint8_t* row, int x, int bits, unsigned v)
{
    switch (bits) {
    case 1: {
        auto mask = static_cast<std::uint8_t>(0x80 >> (x & 7));
        row[x >> 3] = (v & 1u) ? static_cast<std::uint8_t>(row[x >> 3] | mask)
                               : static_cast<std::uint8_t>(row[x >> 3] & ~mask);
        break;
    }
    case 4: {
        std::uint8_t& b = row[x >> 1];
        b = (x & 1) ? static_cast<std::uint8_t>((b & 0xF0) | (v & 0xF))
                    : static_cast<std::uint8_t>((b & 0x0F) | ((v & 0xF) << 4));
        break;
    }
    case 8: row[x] = static_cast<std::uint8_t>(v); break;
    default:
        row[x * 3] = static_cast<std::uint8_t>(v & 0xFF);
        row[x * 3 + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
        row[x * 3 + 2] = static_cast<std::uint8_t>((v >> 16) & 0xFF);
        break;
    }
}

} // namespace

// The surface is the store while drawing; the packed bits are the store the
// program sees. dibBitsSeen_ tells which packed pixels the program changed
// behind our back, so neither its writes nor our drawing is lost whichever
// came last.
std::uint64_t NextBitmapStamp()
{
    // One counter for all bitmaps; being atomic, it gives each caller a different stamp.
    static std::atomic<std::uint64_t> sequence{0};
    return ++sequence;
}

// Packing is put off: a draw just adds its area to ahead_, the part where the surface is newer
// than the bits, and the next read packs it. A null drawn stands for the whole bitmap.
void BitmapObj::Sync(BitmapAccess access, const RECT* drawn)
{
    if (access == BitmapAccess::Read)
        FineExternal();
    // Set ahead of the early return, so that bitmaps without separate packed bits are stamped too.
    if (access == BitmapAccess::Draw)
        changeStamp = NextBitmapStamp();
    if (access == BitmapAccess::Query || !dib || bitsPixel == 32 || dibBits.empty() || surface.Empty())
        return;
    // Must come before Pack, which marks whole rows as seen; writes of the program in those rows
    // would otherwise go unnoticed.
    bool changed = TakeWrites();
    if (access == BitmapAccess::Read) {
        if (!IsEmpty(ahead_)) {
            Pack(ahead_);
            changed = true;
        }
        ahead_ = RECT{};
    } else {
        const RECT all{0, 0, width, height};
        ahead_ = Union(ahead_, drawn ? Intersection(*drawn, all) : all);
    }
    if (changed)
        changeStamp = NextBitmapStamp();
}

namespace {

// In quarters, so 4 is actual size and the upper limit of 16 is four times that.
std::atomic<int> offscreenQuarters{4};

// Device pixels a bitmap's picture may hold (64 MiB).
constexpr long long kMaxFinePixels = 1LL << 24;

} // namespace

void SetOffscreenQuarters(int quarters) { offscreenQuarters = std::clamp(quarters, 4, 16); }
int OffscreenQuarters() { return offscreenQuarters; }

// Tells whether a finer picture at the current scale is ready, building it if needed. A bitmap
// that doesn't qualify, or no longer does, loses the picture it had.
bool BitmapObj::EnsureFine()
{
    const DeviceMap m{OffscreenQuarters()};
    const bool eligible = !stock && !m.Identity() && (bitsPixel == 32 || (bitsPixel == 1 && !dib)) &&
                          static_cast<long long>(m.Device(width)) * m.Device(height) <= kMaxFinePixels;
    if (!eligible || surface.Empty()) {
        if (surface.Fine())
            surface.SetFineScale(4);
        fineSeen_.clear();
        return false;
    }
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (surface.Fine() && surface.FineMap().quarters == m.quarters && fineSeen_.size() == count)
        return true;
    // A new picture starts as the blocks of the pixels.
    surface.SetFineScale(m.quarters);
    if (!surface.Fine())
        return false;
    fineSeen_.assign(count, 0);
    // Storing the complement makes each pixel differ from what was seen, so the ReconcileFine call
    // below fills every block.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            fineSeen_[static_cast<std::size_t>(y) * width + x] = ~surface.At(x, y);
    finePending_ = RECT{};
    fineUnchecked_ = false;
    ReconcileFine(RECT{0, 0, width, height});
    return true;
}

// Called when the plain pixels are about to be read from outside and may be changed there. It asks
// for a full comparison before the finer picture is next used.
void BitmapObj::FineExternal()
{
    if (!surface.Fine())
        return;
    fineUnchecked_ = true;
    const RECT a = Intersection(finePending_, RECT{0, 0, width, height});
    finePending_ = RECT{};
    if (IsEmpty(a) || fineSeen_.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        return;
    // These pixels changed through drawing that FineBeforeDraw was told about. Noting them as seen
    // keeps ReconcileFine from covering the finer drawing with plain blocks.
    for (int y = a.top; y < a.bottom; ++y)
        std::copy(surface.Row(y) + a.left, surface.Row(y) + a.right,
                  fineSeen_.begin() + static_cast<std::ptrdiff_t>(y) * width + a.left);
}

// Pixels equal to what was last seen keep their finer detail; each one that differs is painted
// over as a block of its new colour.
void BitmapObj::ReconcileFine(const RECT& area)
{
    Surface* fine = surface.Fine();
    const RECT a = Intersection(area, RECT{0, 0, width, height});
    if (!fine || IsEmpty(a))
        return;
    const DeviceMap m = surface.FineMap();
    for (int y = a.top; y < a.bottom; ++y) {
        const Pixel* row = surface.Row(y);
        Pixel* seen = fineSeen_.data() + static_cast<std::ptrdiff_t>(y) * width;
        for (int x = a.left; x < a.right; ++x) {
            if (row[x] == seen[x])
                continue;
            seen[x] = row[x];
            // A block ends where the next one starts, so blocks join without gaps at fractional
            // scales too.
            for (int fy = m.Device(y); fy < m.Device(y + 1); ++fy)
                std::fill(fine->Row(fy) + m.Device(x), fine->Row(fy) + m.Device(x + 1), row[x]);
        }
    }
}

void BitmapObj::FineBeforeDraw(const RECT* drawn)
{
    if (!EnsureFine())
        return;
    // Outside changes are settled before the new area is added; afterwards they couldn't be told
    // apart from the drawing.
    FineBeforeRead();
    const RECT all{0, 0, width, height};
    finePending_ = Union(finePending_, drawn ? Intersection(*drawn, all) : all);
}

void BitmapObj::FineBeforeRead()
{
    // The flag limits the full comparison to the first use after an outside access.
    if (!surface.Fine() || !fineUnchecked_)
        return;
    fineUnchecked_ = false;
    ReconcileFine(RECT{0, 0, width, height});
}

// Brings the program's writes to the surface and tells whether there were any. Rows are compared
// whole first, then pixel by pixel, and only pixels whose raw value changed are stored, so drawing
// next to them that isn't packed yet survives.
bool BitmapObj::TakeWrites()
{
    const LONG stride = WidthBytes();
    // Without a remembered copy of the same size, the bits are taken over in full.
    const bool allNew = dibBitsSeen_.size() != dibBits.size();
    bool any = false;
    for (int y = 0; y < height; ++y) {
        // Bottom-up bitmaps store the last row first: with height 10, surface row 0 is stored row
        // 9.
        const std::size_t offset = static_cast<std::size_t>(topDown ? y : height - 1 - y) * stride;
        const std::uint8_t* bits = dibBits.data() + offset;
        const std::uint8_t* seen = allNew ? nullptr : dibBitsSeen_.data() + offset;
        if (!allNew && std::memcmp(bits, seen, static_cast<std::size_t>(stride)) == 0)
            continue;
        any = true;
        Pixel* row = surface.Row(y);
        for (int x = 0; x < width; ++x) {
            const unsigned raw = RawAt(bits, x, bitsPixel);
            if (allNew || raw != RawAt(seen, x, bitsPixel))
                row[x] = bitsPixel == 24 ? static_cast<Pixel>(raw) : PaletteColor(colorTable, raw);
        }
        if (!allNew)
            RememberBits(y, y + 1);
    }
    if (allNew)
        dibBitsSeen_ = dibBits;
    return any;
}

// What was drawn inside `area` goes to the packed bits, and the surface
// keeps the colour the bits can hold.
void BitmapObj::Pack(const RECT& area)
{
    const LONG stride = WidthBytes();
    // Drawing repeats one colour over many pixels: remember the last match.
    Pixel lastColour = 0;
    unsigned lastRaw = 0;
    // Needed because the initial lastColour of 0 is also a real colour, black.
    bool haveLast = false;
    for (int y = area.top; y < area.bottom; ++y) {
        std::uint8_t* bits = dibBits.data() + static_cast<std::size_t>(topDown ? y : height - 1 - y) * stride;
        Pixel* row = surface.Row(y);
        if (bitsPixel == 24) {
            for (int x = area.left; x < area.right; ++x) {
                const Pixel p = row[x] & 0xFFFFFFu;
                bits[x * 3] = static_cast<std::uint8_t>(p);
                bits[x * 3 + 1] = static_cast<std::uint8_t>(p >> 8);
                bits[x * 3 + 2] = static_cast<std::uint8_t>(p >> 16);
                row[x] = p;
            }
            continue;
        }
        if (bitsPixel == 1 && colorTable.size() == 2) {
            PackMonoRow(bits, row, area.left, area.right);
            continue;
        }
        for (int x = area.left; x < area.right; ++x) {
            const Pixel want = row[x] & 0xFFFFFFu;
            unsigned raw = RawAt(bits, x, bitsPixel);
            // An index that already shows the wanted colour is left alone, so with duplicate table
            // entries the program's own choice survives.
            if (want != PaletteColor(colorTable, raw)) {
                if (!haveLast || want != lastColour) {
                    lastColour = want;
                    lastRaw = NearestIndex(colorTable, want);
                    haveLast = true;
                }
                raw = lastRaw;
                StoreRaw(bits, x, bitsPixel, raw);
            }
            // The surface takes the colour actually stored, so both stores agree after packing.
            row[x] = PaletteColor(colorTable, raw);
        }
    }
    // Otherwise the next TakeWrites would mistake this packing for writes by the program.
    RememberBits(area.top, area.bottom);
}

// Pack for two-colour rows, a byte at a time: a pixel keeps its bit when
// that shows its colour, takes the other when that does, else the nearer
// entry's.
void BitmapObj::PackMonoRow(std::uint8_t* bits, Pixel* row, int from, int to)
{
    const Pixel colour[2] = {PaletteColor(colorTable, 0), PaletteColor(colorTable, 1)};
    // The starting pair is already right, colour 0 with bit 0, so no separate flag is needed.
    Pixel lastColour = colour[0];
    unsigned lastBit = 0;
    auto bitOf = [&](Pixel want, unsigned held) {
        if (want == colour[held])
            return held;
        if (want == colour[held ^ 1u])
            return held ^ 1u;
        if (want != lastColour) {
            lastColour = want;
            lastBit = NearestIndex(colorTable, want);
        }
        return lastBit;
    };
    for (int x = from; x < to;) {
        std::uint8_t byte = bits[x >> 3];
        // The run stops at the byte boundary or at the limit: from 5 to 20 the runs are 5 to 7, 8
        // to 15 and 16 to 19. Starting from the stored byte keeps the bits outside the range.
        for (const int end = std::min(to, (x | 7) + 1); x < end; ++x) {
            const auto mask = static_cast<std::uint8_t>(0x80 >> (x & 7));
            const unsigned bit = bitOf(row[x] & 0xFFFFFFu, (byte & mask) ? 1u : 0u);
            byte = static_cast<std::uint8_t>(bit ? (byte | mask) : (byte & ~mask));
            row[x] = colour[bit];
        }
        // x has moved past the run by now, so x - 1 is still in the byte just built.
        bits[(x - 1) >> 3] = byte;
    }
}

// Surface rows [rowFrom, rowTo) of dibBits become what was last seen.
void BitmapObj::RememberBits(int rowFrom, int rowTo)
{
    const LONG stride = WidthBytes();
    // With no copy of matching size, one row wouldn't do, so all the bits are copied.
    if (dibBitsSeen_.size() != dibBits.size()) {
        dibBitsSeen_ = dibBits;
        return;
    }
    for (int y = rowFrom; y < rowTo; ++y) {
        const std::size_t offset = static_cast<std::size_t>(topDown ? y : height - 1 - y) * stride;
        std::memcpy(dibBitsSeen_.data() + offset, dibBits.data() + offset, static_cast<std::size_t>(stride));
    }
}

void SyncAllBitmaps()
{
    Table& t = TheTable();
    // Held throughout, so no bitmap can be unregistered while it is being synced. The mutex isn't
    // recursive, so nothing called from Sync may register or unregister objects.
    std::lock_guard<std::mutex> guard(t.lock);
    for (std::size_t i = 0; i < t.used; ++i) {
        Slot* s = SlotAt(i);
        GdiObject* o = s ? s->object.load(std::memory_order_acquire) : nullptr;
        if (o && o->kind == ObjKind::Bitmap)
            static_cast<BitmapObj*>(o)->Sync(BitmapAccess::Read);
    }
}

HBITMAP DefaultDCBitmap()
{
    static HBITMAP bitmap = [] {
        auto b = std::make_unique<BitmapObj>();
        b->kind = ObjKind::Bitmap;
        // The stock flag also keeps EnsureFine from giving it a finer picture.
        b->stock = true;
        b->width = 1;
        b->height = 1;
        b->bitsPixel = 1;
        b->surface = Surface(1, 1);
        return static_cast<HBITMAP>(Register(std::move(b)));
    }();
    return bitmap;
}

// An external surface is handed out as it is, without syncing. Otherwise the result points into
// the selected bitmap and is good only as long as that object lives; it is null when no bitmap
// resolves.
Surface* TargetSurface(DCObj& dc, BitmapAccess access, const RECT* drawn)
{
    if (dc.external)
        return dc.external;
    BitmapObj* b = LookupBitmap(dc.st.bitmap);
    if (!b)
        return nullptr;
    b->Sync(access, drawn);
    if (access == BitmapAccess::Draw)
        b->FineBeforeDraw(drawn);
    return &b->surface;
}

// Brings a finer picture up to date with outside changes before it is copied from; it doesn't
// create one.
void PrepareCopySource(DCObj& dc)
{
    if (BitmapObj* b = dc.external ? nullptr : LookupBitmap(dc.st.bitmap))
        b->FineBeforeRead();
}

bool IsMonoTarget(DCObj& dc)
{
    if (dc.external)
        return false;
    BitmapObj* b = LookupBitmap(dc.st.bitmap);
    return b && b->bitsPixel == 1;
}

Pixel TargetPixel(DCObj& dc, COLORREF color)
{
    if (IsMonoTarget(dc)) {
        // Nearer to white or to black by the sum of the components.
        int sum = GetRValue(color) + GetGValue(color) + GetBValue(color);
        // The sum goes up to 765, so 383 is the first value past half. Grey 128 adds up to 384 and
        // turns white; grey 127 gives 381 and turns black.
        return sum >= 383 ? 0xFFFFFFu : 0u;
    }
    return PixelFromColorRef(color);
}

// The area that may be drawn on, in surface coordinates: the surface's bounds, cut by the visible
// region and the program's clip. The result is reused until the surface or its size changes or
// clipDirty is set, so code that alters the clip, the visible region or the origin must set that
// flag.
const Region& EffectiveClip(DCObj& dc)
{
    Surface* s = TargetSurface(dc, BitmapAccess::Query);
    // Without a surface the bounds are empty, and so is the clip.
    RECT bounds{0, 0, s ? s->Width() : 0, s ? s->Height() : 0};
    if (!dc.clipDirty && dc.cachedSurface == s && dc.cachedWidth == bounds.right && dc.cachedHeight == bounds.bottom)
        return dc.effective;
    dc.cachedSurface = s;
    dc.cachedWidth = bounds.right;
    dc.cachedHeight = bounds.bottom;
    dc.effective.SetRect(bounds);
    if (dc.hasVisible)
        dc.effective.Intersect(dc.visible);
    if (dc.st.hasClip) {
        // The program's clip is relative to the DC's origin, so a copy is moved and the stored
        // region stays as it was.
        Region c(dc.st.clip);
        c.Offset(dc.deviceOrigin.x, dc.deviceOrigin.y);
        dc.effective.Intersect(c);
    }
    dc.effectiveBox = dc.effective.Bounds();
    // When this is set, effectiveBox alone describes the clip, including an empty one.
    dc.effectiveIsRect = dc.effective.RectCount() <= 1;
    dc.clipDirty = false;
    return dc.effective;
}

} // namespace quelvo::gfx
