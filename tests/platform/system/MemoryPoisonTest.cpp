// Memory a pool takes back is off limits to the sanitizer until it is
// handed out again; without the sanitizer nothing changes.
#include "platform/system/memory_poison.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace quelvo::sys;

TEST(MemoryPoison, ARegionIsOffLimitsFromPoisoningUntilUnpoisoned)
{
    auto block = std::make_unique<unsigned char[]>(64);
    // Bytes 16 to 47 become off limits, so 15 and 48 are the nearest neighbours that must stay
    // readable.
    PoisonMemory(block.get() + 16, 32);
    EXPECT_FALSE(IsMemoryPoisoned(block.get() + 15));
    // Comparing with the constant lets the same loop hold in both builds: every byte poisoned with
    // the sanitizer, none without.
    for (int i = 16; i < 48; ++i) EXPECT_EQ(IsMemoryPoisoned(block.get() + i), kMemoryPoisoning) << i;
    EXPECT_FALSE(IsMemoryPoisoned(block.get() + 48));
    UnpoisonMemory(block.get() + 16, 32);
    for (int i = 0; i < 64; ++i) EXPECT_FALSE(IsMemoryPoisoned(block.get() + i)) << i;
}

struct Base {
    virtual ~Base() = default;
    int a = 0;
};
struct Derived : Base {
    // Makes Derived larger than Base, so its last byte shows whether the whole block was covered.
    char tail[40] = {};
};

TEST(MemoryPoison, AHeapObjectIsPoisonedWholeThroughItsBasePointer)
{
    std::unique_ptr<Base> object = std::make_unique<Derived>();
    const auto* bytes = reinterpret_cast<const unsigned char*>(object.get());
    EXPECT_EQ(HeapBlockSize(object.get()), kMemoryPoisoning ? sizeof(Derived) : 0u);
    PoisonHeapBlock(object.get());
    EXPECT_EQ(IsMemoryPoisoned(bytes + sizeof(Derived) - 1), kMemoryPoisoning) << "the derived part too";
    // Must come before the scope ends: deleting through Base reads the object's virtual table
    // pointer, which lies in the poisoned block.
    UnpoisonHeapBlock(object.get());
    EXPECT_FALSE(IsMemoryPoisoned(bytes + sizeof(Derived) - 1));
    int stack = 0;
    EXPECT_EQ(HeapBlockSize(&stack), 0u) << "no heap block";
}

TEST(MemoryPoisonDeathTest, ReadingPoisonedMemoryIsReported)
{
    if (!kMemoryPoisoning) GTEST_SKIP() << "no sanitizer in this build";
    auto block = std::make_unique<int[]>(4);
    PoisonMemory(block.get(), sizeof(int) * 4);
    // Volatile keeps the compiler from dropping a read whose value is unused.
    volatile int* stale = block.get();
    EXPECT_DEATH({ [[maybe_unused]] int value = stale[1]; }, "use-after-poison");
    // The death happens in a child process, so here the block is still poisoned.
    UnpoisonMemory(block.get(), sizeof(int) * 4);
}

}  // namespace
