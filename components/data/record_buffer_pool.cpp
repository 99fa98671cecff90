#include "components/data/record_buffer_pool.h"

#include <algorithm>
#include <utility>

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
    quelvo::sys::PoisonMemory(buffer, size_);
}

TcxRecordBufferPool& TcxRecordBufferPool::operator=(TcxRecordBufferPool&& other) noexcept
{
    if (this == &other) return *this;
    Reset();
    blocks_ = std::move(other.blocks_);
    free_ = std::move(other.free_);
    next_ = std::exchange(other.next_, nullptr);
    end_ = std::exchange(other.end_, nullptr);
    size_ = other.size_;
    live_ = std::exchange(other.live_, 0);
    nextBlockBytes_ = std::exchange(other.nextBlockBytes_, 0);
    other.blocks_.clear();
    other.free_.clear();
    return *this;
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
    // The rest of the block is handed out a buffer at a time.
    quelvo::sys::PoisonMemory(next_, static_cast<std::size_t>(end_ - next_));
    return buffer;
}

void TcxRecordBufferPool::Reset()
{
    for (const auto& block : blocks_) quelvo::sys::UnpoisonHeapBlock(block.get());
    blocks_.clear();
    free_.clear();
    free_.shrink_to_fit();
    next_ = end_ = nullptr;
    live_ = 0;
    nextBlockBytes_ = 0;
}
