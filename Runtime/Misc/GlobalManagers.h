#pragma once
#include <string>

// Loading the managers that live for the whole run from "mainData", where the
// manager of table index i is the object of local file ID i + 1. Each returns the
// empty text on success, else what went wrong.

// The five managers start-up needs before the graphics device: player settings,
// input, build settings, render manager and quality settings.
std::string PreloadGlobalManagers(const std::string& dataFile);
// Indices 0 to 17: loaded, or made in code when the file stores no global manager there.
std::string PlayerLoadGlobalManagers(const std::string& dataFile);
// Fills the manager table from the live managers; lists the missing and the doubled.
std::string FindAndCheckGlobalManagers();
