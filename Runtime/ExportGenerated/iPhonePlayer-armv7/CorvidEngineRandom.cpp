#include "Runtime/ExportGenerated/iPhonePlayer-armv7/CorvidEngineRandom.h"

#include "Runtime/Math/XorshiftRandom.h"
#include "Runtime/Mono/RegisterAllInternalCalls.h"

#include <ctime>

// The scripts' own generator, apart from the engine's; main thread only, so no lock.
namespace
{
    XorshiftRandomState MakeTimeSeededState()
    {
        XorshiftRandomState state;
        SeedXorshiftRandom(state, static_cast<uint32_t>(std::time(nullptr)));
        return state;
    }

    // Seeded from the time of day before any script runs.
    XorshiftRandomState s_ScriptRandom = MakeTimeSeededState();

    void Random_set_seed(int seed)
    {
        SeedXorshiftRandom(s_ScriptRandom, static_cast<uint32_t>(seed));
    }

    int Random_RandomRangeInt(int min, int max)
    {
        return RandomRangeInt(s_ScriptRandom, min, max);
    }
}

void RegisterRandomBindings()
{
    RegisterInternalCall("CorvidEngine.Random::set_seed", (const void*)&Random_set_seed);
    RegisterInternalCall("CorvidEngine.Random::RandomRangeInt", (const void*)&Random_RandomRangeInt);
}
