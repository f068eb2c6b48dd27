/*
 * Mixes a hundred looping voices through the audio kit into memory and, beside it, through a bare
 * interpolation loop given the same samples, rates and pan gains. Setup builds both sides voice by
 * voice from the same formulas, so they must be changed together. Each iteration then times one
 * block of each and notes how far the heap and mixer lock counters moved during the kit's block.
 * The results are averages over all the blocks, not best rounds.
 */
#include "Bench/BenchTiming.h"
#include "Kits/Audio/AudioKitSettings.h"
#include "Kits/Audio/AudioLaws.h"
#include "Kits/Audio/AudioSystem.h"
#include "Kits/Audio/MemoryOutput.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <vector>

// Heap calls of the whole program, to show the mixer makes none per block.
namespace
{
// Threads may allocate at the same time, so the count is atomic; relaxed order is enough because
// nothing else is read on the strength of it.
std::atomic<uint64_t> s_HeapCalls{ 0 };
}
// These are glibc's own entry points. The replacements below must forward to them, since calling
// malloc from malloc would never return. free needs no replacement, as the blocks still come from
// glibc's heap.
extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* ptr, size_t size);
extern "C" void* malloc(size_t size)
{
    s_HeapCalls.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size)
{
    s_HeapCalls.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* ptr, size_t size)
{
    s_HeapCalls.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(ptr, size);
}

namespace
{
using namespace Audio;

const int kVoices = 100;
const uint32_t kFrames = 44100;
const uint32_t kBlock = 1024;

// What the plain loop needs of one voice: the same arrays, rate and gains the kit mixes with.
struct PlainVoice
{
    // Points into the arrays made by MakeSamples, which must stay alive and unmoved while the
    // voice is mixed.
    const int16_t* samples;
    double position;
    double step;
    float left;
    float right;
};

std::vector<std::vector<int16_t>> MakeSamples()
{
    std::vector<std::vector<int16_t>> sounds(4, std::vector<int16_t>(kFrames));
    // The fixed seed gives the same noise in every run, so timings compare like with like.
    uint32_t seed = 12345;
    for (auto& sound : sounds)
        for (int16_t& sample : sound)
        {
            seed = seed * 1664525u + 1013904223u;
            sample = int16_t(seed >> 16);
        }
    return sounds;
}

// Linear interpolation, a gain ramp and stereo accumulation, wrapping at the end.
void PlainMix(std::vector<PlainVoice>& voices, float* out)
{
    std::fill(out, out + 2 * kBlock, 0.0f);
    for (PlainVoice& voice : voices)
    {
        const float deltaLeft = 0.0f, deltaRight = 0.0f;
        double pos = voice.position;
        for (uint32_t n = 0; n < kBlock; ++n)
        {
            const size_t i = size_t(pos);
            // The last frame blends into the first: at i = 44099 the neighbour is frame 0, which
            // also keeps the read inside the array.
            const size_t next = i + 1 == kFrames ? 0 : i + 1;
            // At position 1.37, i is 1 and f is 0.37, so the result lies 37 % of the way from
            // sample 1 to sample 2.
            const float f = float(pos - double(i));
            const float a = float(voice.samples[i]) * (1.0f / 32768.0f);
            const float b = float(voice.samples[next]) * (1.0f / 32768.0f);
            const float s = a + (b - a) * f;
            const float k = float(n + 1);
            out[2 * n] += s * (voice.left + deltaLeft * k);
            out[2 * n + 1] += s * (voice.right + deltaRight * k);
            pos += voice.step;
            // One subtraction is enough because a step, at most 1.37 here, is far shorter than the
            // sound; the fraction is kept across the wrap.
            if (pos >= double(kFrames))
                pos -= double(kFrames);
        }
        voice.position = pos;
    }
}

void BM_MixHundredVoices(benchmark::State& state)
{
    KitSettings settings;
    // The cast of GetOutput to MemoryOutput below relies on this choice, so it is made before the
    // system is created.
    settings.output = OutputKind::Memory;
    SetKitSettings(settings);
    System* system = nullptr;
    System::Create(&system);
    system->Init(kVoices, 0, nullptr);
    MemoryOutput* output = static_cast<MemoryOutput*>(system->GetOutput());
    ChannelGroup groups[2];
    system->CreateChannelGroup("first", &groups[0]);
    system->CreateChannelGroup("second", &groups[1]);
    groups[1].SetVolume(0.5f);

    const std::vector<std::vector<int16_t>> samples = MakeSamples();
    std::vector<Sound> sounds;
    // Each sample array yields two neighbouring sounds, flat then 3D, so array s sits at 2s and 2s
    // + 1.
    for (int s = 0; s < 4; ++s)
        for (uint32_t mode : { kMode2D, kMode3D })
        {
            CreateSoundInfo info;
            // The length is in bytes: 44100 frames of one 16-bit channel take 88200.
            info.length = kFrames * 2;
            info.format = kFormatPCM16;
            info.channels = 1;
            info.defaultFrequency = 44100;
            info.suggestedSoundType = kSoundTypeRaw;
            Sound sound;
            system->CreateSound(reinterpret_cast<const char*>(samples[s].data()),
                                kModeOpenMemory | kModeLoopNormal | mode, &info, &sound);
            sounds.push_back(sound);
        }

    std::vector<PlainVoice> plain;
    const Vector listener{ 0, 0, 0 };
    const Vector forward{ 0, 0, 1 };
    const Vector up{ 0, 1, 0 };
    system->Set3DListenerAttributes(0, &listener, nullptr, &forward, &up);
    for (int v = 0; v < kVoices; ++v)
    {
        // Odd voices are 3D, and the pitch changes every two voices, so both pitches occur among
        // flat and 3D voices alike.
        const bool is3D = v % 2 == 1;
        const float pitch = (v / 2) % 2 == 0 ? 1.0f : 1.37f;
        const float volume = 0.3f + 0.007f * float(v);
        // Runs from -1 to 1 in steps of 0.1 as v % 21 goes from 0 to 20.
        const float pan = float(v % 21) / 10.0f - 1.0f;
        Channel channel;
        // The channel starts paused so that no block can be mixed before its pitch, gains and
        // group are set. Voice 5 takes sound 3, the 3D form of array 1.
        system->PlaySound(-1, sounds[(v % 4) * 2 + (is3D ? 1 : 0)], true, &channel);
        channel.SetFrequency(44100.0f * pitch);
        channel.SetVolume(volume);
        channel.SetPan(pan);
        channel.SetChannelGroup(groups[v < kVoices / 2 ? 0 : 1]);
        if (is3D)
        {
            const Vector position{ float(v % 7) - 3.0f, 0.0f, float(v % 5) + 1.0f };
            channel.Set3DAttributes(&position, nullptr);
            // The farthest voice, 3 to the side and 5 ahead, is about 5.8 away, inside the minimum
            // distance of 10.
            channel.Set3DMinMaxDistance(10.0f, 1000.0f);
        }
        channel.SetPaused(false);
        float left, right;
        MonoPanGains(pan, left, right);
        // The group volume is folded in by hand: voice 60 has volume 0.72 and sits in the
        // half-volume group, so its gain is 0.36.
        const float gain = volume * (v < kVoices / 2 ? 1.0f : 0.5f);
        plain.push_back(PlainVoice{ samples[v % 4].data(), 0.0, double(pitch), gain * left, gain * right });
    }
    system->Update();
    // The first block of every voice takes its gains at once; start from the steady state.
    output->RenderBlocks(2);

    std::vector<float> plainOut(2 * kBlock);
    double kitSeconds = 0.0;
    double loopSeconds = 0.0;
    uint64_t heapCalls = 0;
    uint64_t locks = 0;
    uint64_t blocks = 0;
    for (auto _ : state)
    {
        loopSeconds += SecondsOnce([&] { PlainMix(plain, plainOut.data()); });
        benchmark::DoNotOptimize(plainOut.data());

        // The counters are read just outside the timed call, so the plain loop and the setup add
        // nothing to them.
        const uint64_t heapBefore = s_HeapCalls.load();
        const uint64_t locksBefore = system->GetMixerLockCount();
        kitSeconds += SecondsOnce([&] {
            output->ClearRendered();
            output->RenderBlocks(1);
        });
        heapCalls += s_HeapCalls.load() - heapBefore;
        locks += system->GetMixerLockCount() - locksBefore;
        ++blocks;
        benchmark::DoNotOptimize(output->GetRendered().data());
    }
    // One block is 102,400 voice frames, so a block that takes 1 ms costs about 9.8 ns for each.
    const double voiceFrames = double(blocks) * kVoices * kBlock;
    state.counters["kit_ns_per_voice_frame"] = kitSeconds / voiceFrames * 1e9;
    state.counters["loop_ns_per_voice_frame"] = loopSeconds / voiceFrames * 1e9;
    state.counters["x_loop"] = kitSeconds / loopSeconds;
    state.counters["allocations_per_block"] = double(heapCalls) / double(blocks);
    state.counters["mixer_locks_per_block"] = double(locks) / double(blocks);
    system->Release();
    // The settings are global; the defaults are put back for the benchmarks that follow.
    SetKitSettings(KitSettings());
}
BENCHMARK(BM_MixHundredVoices)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
}
