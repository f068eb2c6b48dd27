/*
 * Hands out control IDs by searching a list forward from its position, so repeating the same
 * requests after a reset yields the same IDs.
 */
#include "Runtime/GUI/IDList.h"

namespace
{
// Only grows: every ID handed out is unique for the run.
int32_t s_NextControlID = 1;
}

int32_t CalculateNextFromHintList(IDList& list, int32_t hint)
{
    for (size_t i = list.position; i < list.entries.size(); ++i)
    {
        if (list.entries[i].hint != hint)
            continue;
        // With hints 5, 7, 5, two requests for 5 take entries 0 and 2; the skipped 7 then gets a
        // new entry.
        list.position = uint32_t(i + 1);
        if (list.entries[i].id != 0)
            return list.entries[i].id;
        break;
    }
    const int32_t id = s_NextControlID++;
    list.entries.push_back({hint, id});
    list.position = uint32_t(list.entries.size());
    return id;
}

void SkipToControlID(IDList& list, int32_t id)
{
    for (size_t i = list.position; i < list.entries.size(); ++i)
    {
        if (list.entries[i].id == id)
        {
            // Stops on the entry, not past it, so the next request with its hint returns this ID.
            list.position = uint32_t(i);
            return;
        }
    }
}

void ResetIDListPosition(IDList& list)
{
    list.position = 0;
}

IDList& GetInGameWindowsIDList()
{
    static IDList* const s_Windows = new IDList();
    return *s_Windows;
}
