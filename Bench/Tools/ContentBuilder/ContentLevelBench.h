#pragma once
#include <string>

// Starts the player on the bundle's Data folder, whose level holds the given number of
// game objects, and runs the frame and loading benchmarks on it; the exit status.
int RunContentLevelBenchmarks(const std::string& bundle, int gameObjects);
