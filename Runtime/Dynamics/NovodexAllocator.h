#pragma once
#include "Kits/Physics/PhysicsKit.h"

// The physics library's memory, from the engine's labelled allocator (16-byte aligned,
// default label).
class NovodexAllocator : public Physics::Allocator
{
public:
    void* Allocate(size_t size) override;
    void Free(void* memory) override;
};
