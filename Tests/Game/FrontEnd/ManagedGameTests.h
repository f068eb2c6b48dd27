#pragma once
#include <string>

// Lists the game's C# tests from the test module in the managed folder, and serves the
// calls they make of the host. False when the module cannot be loaded.
bool RegisterManagedGameTests(const std::string& managedFolder);
