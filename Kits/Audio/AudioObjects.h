#pragma once
#include "Kits/Audio/AudioState.h"

#include <vector>

// Helpers on the state tables; callers hold the state lock.
namespace Audio
{
// A free slot of the table, growing it when every slot is used.
template<class T>
uint32_t TakeSlot(std::vector<T>& table)
{
    for (size_t i = 0; i < table.size(); ++i)
        if (!table[i].used)
            return uint32_t(i);
    table.emplace_back();
    return uint32_t(table.size() - 1);
}

// Records the channel's run and frees it; a generator gives its unit back.
void EndChannel(System* system, SystemState& state, uint32_t slot);

// Bytes per sample of a PCM format; 0 for other formats.
int BytesPerSample(int format);
}
