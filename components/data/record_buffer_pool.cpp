#include "components/data/record_buffer_pool.h"

#include <algorithm>

#include "platform/hostlib/core/exceptions.h"

namespace {

// Blocks start small, for the many small controllers, and double up to a
// size the heap still serves from its own pages rather than a fresh
// mapping per block.
constexpr std::size_t kFirstBlockBytes = 1024;
constexpr std::size_t kLargestBlockBytes = 64 * 1024;

} // namespace

void TcxRecordBufferPool::SetSize(std::size_t size)
{
    size = std::max<std::size_t>(size, 1);
    if (size == size_) return;
    // Live buffers of the old size would be read past their end.
    if (live_ != 0) throw hostlib::EInvalidOperation("Record buffers of another size are still in use");
    Reset();
    size_ = size;
}

void TcxRecordBufferPool::Release(std::uint8_t* buffer)
{
    if (!buffer) return;
    if (--live_ == 0) {
        // The last one back: the blocks go too, so an emptied storage
        // holds no memory and starts again in order.
        Reset();
        return;
    }
    free_.push_back(buffer);
}

std::uint8_t* TcxRecordBufferPool::AllocateInNewBlock()
{
    nextBlockBytes_ = std::clamp(nextBlockBytes_ * 2, kFirstBlockBytes, kLargestBlockBytes);
    const std::size_t bytes = std::max(nextBlockBytes_ / size_, std::size_t{1}) * size_;
    blocks_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(bytes));
    next_ = blocks_.back().get();
    end_ = next_ + bytes;
    std::uint8_t* buffer = next_;
    next_ += size_;
    return buffer;
}

void TcxRecordBufferPool::Reset()
{
    blocks_.clear();
    free_.clear();
    free_.shrink_to_fit();
    next_ = end_ = nullptr;
    live_ = 0;
    nextBlockBytes_ = 0;
}
