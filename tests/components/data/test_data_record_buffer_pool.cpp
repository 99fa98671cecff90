// The record buffer pool hands released buffers out again from its own
// blocks; in the sanitizer build every byte it does not hand out is off
// limits, so a pointer kept into a released buffer fails as a freed one.
#include "components/data/record_buffer_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/system/memory_poison.h"

namespace {

using quelvo::sys::IsMemoryPoisoned;
using quelvo::sys::kMemoryPoisoning;

bool AllPoisoned(const std::uint8_t* buffer, std::size_t size, bool expected)
{
    for (std::size_t i = 0; i < size; ++i)
        if (IsMemoryPoisoned(buffer + i) != expected) return false;
    return true;
}

TEST(RecordBufferPool, ReleasedBuffersAreOffLimitsUntilHandedOutAgain)
{
    TcxRecordBufferPool pool;
    pool.SetSize(24);
    std::uint8_t* a = pool.Allocate();
    std::uint8_t* b = pool.Allocate();
    EXPECT_TRUE(AllPoisoned(a, 24, false));
    EXPECT_EQ(IsMemoryPoisoned(b + 24), kMemoryPoisoning) << "the block's rest is not handed out yet";
    a[3] = 7;
    pool.Release(a);
    EXPECT_TRUE(AllPoisoned(a, 24, kMemoryPoisoning));
    EXPECT_TRUE(AllPoisoned(b, 24, false)) << "its neighbour stays usable";
    std::uint8_t* again = pool.Allocate();
    EXPECT_EQ(again, a) << "handed out again before the block grows";
    EXPECT_TRUE(AllPoisoned(again, 24, false));
    EXPECT_EQ(again[3], 0) << "zero-filled";
    pool.Release(again);
    pool.Release(b);
    EXPECT_EQ(pool.LiveCount(), 0u);
}

TEST(RecordBufferPool, AMovedPoolKeepsItsLiveBuffersAndItsReleasedOnesOffLimits)
{
    TcxRecordBufferPool pool;
    pool.SetSize(16);
    std::vector<std::uint8_t*> live;
    for (int i = 0; i < 200; ++i) live.push_back(pool.Allocate());  // more than one block
    std::uint8_t* released = live.back();
    live.pop_back();
    pool.Release(released);
    TcxRecordBufferPool moved;
    moved.SetSize(16);
    moved.Allocate();
    moved = std::move(pool);
    EXPECT_EQ(moved.LiveCount(), live.size());
    for (std::uint8_t* buffer : live) EXPECT_TRUE(AllPoisoned(buffer, 16, false));
    EXPECT_TRUE(AllPoisoned(released, 16, kMemoryPoisoning));
    EXPECT_EQ(moved.Allocate(), released);
}

}  // namespace
