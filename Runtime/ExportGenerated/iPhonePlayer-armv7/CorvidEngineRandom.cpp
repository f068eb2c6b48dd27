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

    // [min, max) upwards, (max, min] downwards; equal bounds draw nothing.
    int Random_RandomRangeInt(int min, int max)
    {
        if (min == max)
            return min;
        const uint32_t r = XorshiftRandom(s_ScriptRandom);
        if (min < max)
        {
            const uint32_t span = static_cast<uint32_t>(max) - static_cast<uint32_t>(min);
            return static_cast<int>(static_cast<uint32_t>(min) + r % span);
        }
        const uint32_t span = static_cast<uint32_t>(min) - static_cast<uint32_t>(max);
        return static_cast<int>(static_cast<uint32_t>(min) - r % span);
    }
}

void RegisterRandomBindings()
{
    RegisterInternalCall("CorvidEngine.Random::set_seed", (const void*)&Random_set_seed);
    RegisterInternalCall("CorvidEngine.Random::RandomRangeInt", (const void*)&Random_RandomRangeInt);
}
