#pragma once

// The engine the C# tests run against: the engine's classes, the tag tables, the
// game-object utilities, a script manager with the engine and test modules loaded,
// and the time and delayed-call managers on the virtual clock. C# tests step the
// frame through the internal call CorvidApiTests.EngineClock::Step(milliseconds):
// the clock moves on, the time manager runs a frame and due delayed calls run.
// Call after the managed runtime has started.
bool InstallTestEngine();
void RemoveTestEngine();
