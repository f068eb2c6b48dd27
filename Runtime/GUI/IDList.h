#pragma once
#include <vector>

// The control IDs one GUI user was given in its last passes, so that a control keeps its ID
// from pass to pass. A script's managed IDList points at its behaviour's record.
struct IDList
{
    std::vector<int> ids;
    int position = 0;
};
