#pragma once
#include <string>

struct ContentError;

struct ContentBuildOptions
{
    std::string manifestPath;
    // The Data folder made; replaced whole only when the build succeeds.
    std::string outputFolder;
    // The engine's compiled managed module (and its symbol file beside it).
    std::string engineModulePath;
};

// Builds a player's Data folder from the content sources: "mainData" (the global
// managers at manager index + 1, then level 0's objects), "sharedassetsN.assets"
// (each level's preload list; the script assets in the first), "levelN" for the
// levels after the first, "corvid default resources" and Managed/. The objects are
// made with the engine's own classes, script fields set on the live script instances,
// and written through the engine's transfer. It runs the engine and the managed
// runtime in this process, once per process. Everything is made in a staging folder
// beside the output, so a failed build leaves no file behind. False with the problem.
bool BuildContent(const ContentBuildOptions& options, ContentError& error);
