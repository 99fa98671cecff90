#pragma once
// Record buffers of one size carved one after another from large blocks, so
// that records made in order lie in order and a pass over them reads memory
// in order. A buffer keeps its address until it is released; a released one
// is handed out again before the blocks grow. In the sanitizer build the
// bytes of the blocks that are not handed out are off limits, so a pointer
// kept into a released buffer fails there as one into freed memory would.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/system/memory_poison.h"

class TcxRecordBufferPool {
public:
    TcxRecordBufferPool() = default;
    TcxRecordBufferPool(const TcxRecordBufferPool&) = delete;
    TcxRecordBufferPool& operator=(const TcxRecordBufferPool&) = delete;
    TcxRecordBufferPool(TcxRecordBufferPool&& other) noexcept { *this = std::move(other); }
    TcxRecordBufferPool& operator=(TcxRecordBufferPool&& other) noexcept;
    ~TcxRecordBufferPool() { Reset(); }

    // The size of the buffers handed out; settable only while none is live.
    std::size_t Size() const { return size_; }
    void SetSize(std::size_t size);
    std::size_t LiveCount() const { return live_; }

    // A zero-filled buffer of Size() bytes.
    std::uint8_t* Allocate()
    {
        std::uint8_t* buffer = nullptr;
        if (!free_.empty()) {
            buffer = free_.back();
            free_.pop_back();
            quelvo::sys::UnpoisonMemory(buffer, size_);
        } else if (static_cast<std::size_t>(end_ - next_) >= size_) {
            quelvo::sys::UnpoisonMemory(next_, size_);
            buffer = next_;
            next_ += size_;
        } else {
            buffer = AllocateInNewBlock();
        }
        ++live_;
        std::memset(buffer, 0, size_);
        return buffer;
    }
    // Takes back a buffer this pool handed out; its contents are not looked at.
    void Release(std::uint8_t* buffer);
    // Takes back every buffer at once.
    void ReleaseAll() { Reset(); }

private:
    std::uint8_t* AllocateInNewBlock();
    void Reset();

    std::vector<std::unique_ptr<std::uint8_t[]>> blocks_;
    std::vector<std::uint8_t*> free_;
    std::uint8_t* next_ = nullptr;
    std::uint8_t* end_ = nullptr;
    std::size_t size_ = 1;
    std::size_t live_ = 0;
    std::size_t nextBlockBytes_ = 0;
};
