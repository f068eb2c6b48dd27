#pragma once
#include "Runtime/Mono/MonoManager.h"

// The script manager of the benchmark program, with the engine and test script modules
// loaded on first use; it lives until the process ends, like the player's.
MonoManager& LoadedBenchManager();
