/*
 * Gives the benchmarks that include it one shared physics kit, created on the first GetKit call.
 */
#pragma once
#include "Kits/Physics/PhysicsKit.h"
#include "Runtime/Dynamics/NovodexAllocator.h"

// The program's one physics kit, its reports dropped.
class QuietOutput : public Physics::OutputStream
{
public:
    void ReportError(int, const char*, const char*, int) override {}
    int ReportAssertViolation(const char*, const char*, int) override { return 0; }
    void Print(const char*) override {}
};

inline Physics::Kit& GetKit()
{
    // Both helpers are static because the kit receives them at creation and outlives the call.
    static NovodexAllocator allocator;
    static QuietOutput output;
    static Physics::Kit* kit = Physics::Kit::Create(allocator, output);
    return *kit;
}
