#pragma once
#include <cstddef>
#include <malloc.h>
#include "Runtime/Allocator/AddressSanitizer.h"
#if CORVID_ADDRESS_SANITIZER
#include <sanitizer/allocator_interface.h>
#endif

// Bytes the C heap holds in live blocks, mapped ones included. The address
// sanitizer's heap is not glibc's, whose figures stay still under it, so there
// it asks the sanitizer; blocks it keeps back after their free do not count.
inline size_t HeapBytesInUse()
{
#if CORVID_ADDRESS_SANITIZER
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}
