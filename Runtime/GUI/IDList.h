#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// The control IDs one GUI user was handed, in the order their hints first asked, so that a
// control asking in the same order gets the same ID in every pass. A script's managed
// IDList points at its owner's record.
struct IDList
{
    struct Entry
    {
        int32_t hint;
        int32_t id;
    };

    uint32_t position = 0;
    std::vector<Entry> entries;
};

// The next entry with the hint from the list's position on, or a new entry with a fresh
// ID from the process-wide counter.
int32_t CalculateNextFromHintList(IDList& list, int32_t hint);
// Moves the position to the first entry from it on with the ID; nothing when there is none.
void SkipToControlID(IDList& list, int32_t id);
void ResetIDListPosition(IDList& list);

// The list the in-game windows share.
IDList& GetInGameWindowsIDList();
