#pragma once
#include <atomic>
#include <cstdint>

// Atomic operations on plain 32-bit words shared between threads. Every one
// is a full barrier; each returns the new value.
inline int32_t AtomicAdd(volatile int32_t* value, int32_t amount)
{
    return __atomic_add_fetch(value, amount, __ATOMIC_SEQ_CST);
}

inline int32_t AtomicIncrement(volatile int32_t* value)
{
    return AtomicAdd(value, 1);
}

inline int32_t AtomicDecrement(volatile int32_t* value)
{
    return AtomicAdd(value, -1);
}

inline void FullMemoryBarrier()
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
}
