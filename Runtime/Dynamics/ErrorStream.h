#pragma once
#include "Kits/Physics/PhysicsKit.h"

// The physics kit's reports, into the engine's log. Warnings are dropped.
class ErrorStream : public Physics::OutputStream
{
public:
    void ReportError(int code, const char* message, const char* file, int line) override;
    int ReportAssertViolation(const char* message, const char* file, int line) override;
    void Print(const char* message) override;
};
