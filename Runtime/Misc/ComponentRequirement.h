#pragma once
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"

// The process-wide component requirement tables, built from the class registry
// on the first query of either and kept until exit.

// The required class IDs of a class, ascending without duplicates; empty when none.
const std::vector<ClassID>& GetComponentRequirements(ClassID classID);
// Whether a game object may hold more than one component of exactly this class.
bool ComponentAllowsMultiple(ClassID classID);
