#pragma once

// The time manager the tests' scripts read, on the virtual clock. C# tests step it
// through the internal call CorvidApiTests.EngineClock::Step(milliseconds).
void InstallTestEngineClock();
void RemoveTestEngineClock();
