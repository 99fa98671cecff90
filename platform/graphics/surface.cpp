#include "platform/graphics/surface.h"

#include <algorithm>

namespace quelvo::gfx {

Surface::Surface(int width, int height)
{
    Resize(width, height);
}

Surface Surface::Wrap(void* top, int width, int height, std::ptrdiff_t strideBytes)
{
    Surface s;
    if (!top || width <= 0 || height <= 0)
        return s;
    s.bits_ = static_cast<std::uint8_t*>(top);
    s.width_ = width;
    s.height_ = height;
    s.stride_ = strideBytes;
    return s;
}

Surface::Surface(Surface&& other) noexcept { *this = std::move(other); }

Surface& Surface::operator=(Surface&& other) noexcept
{
    if (this == &other)
        return *this;
    bool owned = !other.storage_.empty();
    storage_ = std::move(other.storage_);
    bits_ = owned ? reinterpret_cast<std::uint8_t*>(storage_.data()) : other.bits_;
    width_ = other.width_;
    height_ = other.height_;
    stride_ = other.stride_;
    fine_ = std::move(other.fine_);
    fineQuarters_ = other.fineQuarters_;
    other.fineQuarters_ = 4;
    other.storage_.clear();
    other.bits_ = nullptr;
    other.width_ = other.height_ = 0;
    other.stride_ = 0;
    return *this;
}

void Surface::Resize(int width, int height)
{
    // Sizes beyond 32767 on a side are refused as the classic API does.
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767) {
        storage_.clear();
        bits_ = nullptr;
        width_ = height_ = 0;
        stride_ = 0;
        fine_.reset();
        return;
    }
    storage_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0u);
    bits_ = reinterpret_cast<std::uint8_t*>(storage_.data());
    width_ = width;
    height_ = height;
    stride_ = static_cast<std::ptrdiff_t>(width) * 4;
    if (fine_)
        SetFineScale(fineQuarters_);
}

void Surface::SetFineScale(int quarters)
{
    // Device sides stay within what a surface may hold, and the picture
    // within 128 MB; a larger window is shown stretched instead.
    const DeviceMap map{quarters};
    const long long pixels = static_cast<long long>(map.Device(width_)) * map.Device(height_);
    if (quarters <= 4 || quarters > 16 || Empty() || map.Device(width_) > 32767 || map.Device(height_) > 32767 ||
        pixels > (1LL << 25)) {
        fine_.reset();
        fineQuarters_ = 4;
        return;
    }
    fineQuarters_ = quarters;
    if (!fine_)
        fine_ = std::make_unique<Surface>();
    fine_->Resize(map.Device(width_), map.Device(height_));
}

Surface Surface::Copy() const
{
    Surface out(width_, height_);
    for (int y = 0; y < height_; ++y)
        std::copy(Row(y), Row(y) + width_, out.Row(y));
    if (fine_) {
        out.fine_ = std::make_unique<Surface>(fine_->Copy());
        out.fineQuarters_ = fineQuarters_;
    }
    return out;
}

void Surface::Fill(Pixel p)
{
    for (int y = 0; y < height_; ++y)
        std::fill(Row(y), Row(y) + width_, p);
    if (fine_)
        fine_->Fill(p);
}

namespace {

// Moves pixels of `area` on one picture: destination pixel (x, y) takes the
// pixel `from(x, y)` gives, when that lies in the area.
template <class From>
void MoveInArea(Surface& s, const RECT& area, From from)
{
    const int w = area.right - area.left, h = area.bottom - area.top;
    if (w <= 0 || h <= 0)
        return;
    std::vector<Pixel> copy(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y)
        std::copy(s.Row(area.top + y) + area.left, s.Row(area.top + y) + area.right,
                  copy.begin() + static_cast<std::ptrdiff_t>(y) * w);
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) {
            POINT src = from(x, y);
            if (src.x >= area.left && src.x < area.right && src.y >= area.top && src.y < area.bottom)
                s.Set(x, y, copy[static_cast<std::size_t>(src.y - area.top) * static_cast<std::size_t>(w) +
                                 static_cast<std::size_t>(src.x - area.left)]);
        }
}

} // namespace

void ScrollSurfaceArea(Surface& surface, const RECT& area, int dx, int dy)
{
    MoveInArea(surface, area, [&](int x, int y) { return POINT{x - dx, y - dy}; });
    Surface* fine = surface.Fine();
    if (!fine)
        return;
    // The device picture moves by one offset (blocks differ by one at
    // fractional factors; matching them block by block would double or drop
    // device columns).
    const DeviceMap m = surface.FineMap();
    const int shiftX = m.Device(area.left + dx) - m.Device(area.left);
    const int shiftY = m.Device(area.top + dy) - m.Device(area.top);
    MoveInArea(*fine, m.Device(area), [&](int x, int y) { return POINT{x - shiftX, y - shiftY}; });
}

} // namespace quelvo::gfx
