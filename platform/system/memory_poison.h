#pragma once
// Marks memory that a pool has taken back as off limits to the address
// sanitizer, so that a stale pointer into a pooled block fails there as a
// freed one would. Without the sanitizer these do nothing.

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define QUELVO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUELVO_ASAN 1
#endif
#endif

#if defined(QUELVO_ASAN)
#include <sanitizer/asan_interface.h>
// The sanitizer's allocator answers these; not every compiler ships their header.
extern "C" int __sanitizer_get_ownership(const volatile void* p);
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* p);
#endif

namespace quelvo::sys {

// Whether the calls below take effect in this build.
constexpr bool kMemoryPoisoning =
#if defined(QUELVO_ASAN)
    true;
#else
    false;
#endif

inline void PoisonMemory([[maybe_unused]] const void* start, [[maybe_unused]] std::size_t bytes)
{
#if defined(QUELVO_ASAN)
    __asan_poison_memory_region(start, bytes);
#endif
}

inline void UnpoisonMemory([[maybe_unused]] const void* start, [[maybe_unused]] std::size_t bytes)
{
#if defined(QUELVO_ASAN)
    __asan_unpoison_memory_region(start, bytes);
#endif
}

inline bool IsMemoryPoisoned([[maybe_unused]] const void* address)
{
#if defined(QUELVO_ASAN)
    return __asan_address_is_poisoned(address) != 0;
#else
    return false;
#endif
}

// The whole heap block that starts at `block` (an object made by new), as
// the allocator sized it: a derived object's own size, not its base's.
inline std::size_t HeapBlockSize([[maybe_unused]] const void* block)
{
#if defined(QUELVO_ASAN)
    return __sanitizer_get_ownership(block) ? __sanitizer_get_allocated_size(block) : 0;
#else
    return 0;
#endif
}

inline void PoisonHeapBlock(const void* block) { PoisonMemory(block, HeapBlockSize(block)); }
inline void UnpoisonHeapBlock(const void* block) { UnpoisonMemory(block, HeapBlockSize(block)); }

}  // namespace quelvo::sys

#undef QUELVO_ASAN
