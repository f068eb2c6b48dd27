/*
 * Holds the playing flag as plain process-wide state, initially true.
 */
#include "Runtime/Misc/WorldPlaying.h"

namespace
{
bool s_WorldPlaying = true;
}

bool IsWorldPlaying()
{
    return s_WorldPlaying;
}

void SetWorldPlaying(bool playing)
{
    s_WorldPlaying = playing;
}
