// The animation clip source reader: any bytes are accepted or refused without faults;
// a refusal names a line of the text, and what it accepts is consistent: key times are
// finite and rising in each track, values finite, events at finite times.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include "Fuzz/FuzzContentRefusal.h"
#include "Tools/ContentBuilder/AnimationClipDescription.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    AnimationClipDescription clip;
    ContentError error;
    if (!ParseAnimationClipDescription("fuzz.anim", text, clip, error))
    {
        CheckContentRefusal(text, error);
        return 0;
    }
    if (!(clip.sampleRate > 0.0F) || !std::isfinite(clip.sampleRate))
        std::abort();
    for (const AnimationClipDescription::Track& track : clip.tracks)
    {
        const int width = AnimationTrackWidth(track.kind);
        for (size_t k = 0; k < track.keys.size(); ++k)
        {
            if (!std::isfinite(track.keys[k].time) || (k > 0 && !(track.keys[k].time > track.keys[k - 1].time)))
                std::abort();
            for (int i = 0; i < width; ++i)
                if (!std::isfinite(track.keys[k].value[i]))
                    std::abort();
        }
        if (track.kind == AnimationClipDescription::kFloat && (track.attribute.empty() || track.attribute.size() > 255))
            std::abort();
    }
    for (const AnimationClipDescription::Event& event : clip.events)
        if (!std::isfinite(event.time) || event.function.empty())
            std::abort();
    return 0;
}
