#pragma once
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/OwnedAddressMap.h"

// The C library heap as is, for label "NewDelete": no headers and no
// statistics. The heap cannot be asked safely about a pointer it did not hand
// out, so the allocator records its own blocks for Owns. A block it failed to
// record is still plain C heap memory, which is where the memory manager sends
// blocks that nobody owns. Nothing here locks: the C heap has its own locking
// and the address records need none. The global operators go to the C heap
// directly, so their blocks are among those nobody owns.
class IphoneNewLabelAllocator : public BaseAllocator
{
public:
    IphoneNewLabelAllocator() : BaseAllocator("IOS new_delete") {}

    void* Allocate(size_t size, int align) override;
    void* Reallocate(void* ptr, size_t size, int align) override;
    void Deallocate(void* ptr) override;
    bool Owns(const void* ptr) const override;
    size_t GetBlockSize(const void* ptr) const override;

private:
    OwnedAddressMap m_OwnedAddresses;
};
