// 1,000 moving transforms observed by views in mode 1: each view packs its
// state (header and delta against its baseline) into a reused stream, against a
// plain loop that writes the same header (27, time, 127, view ID) and the same
// ten floats big-endian with memcpy from the same transforms, in one run.
// x_memcpy = our time / the loop's; unmoved_x_memcpy the same with nothing moved;
// wire_bytes_per_view is what a moved view puts on the wire.
#include "Bench/BenchTiming.h"
#include "Kits/Networking/NetBitStream.h"
#include "Kits/Networking/NetClock.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
// With this count, view IDs run from 1 to 1000, which fits the 16-bit ID that PackPlain writes.
const int kViews = 1000;
const int kRatioRounds = 15;

void RegisterOnce()
{
    // The function-local static runs this lambda on the first call only, so a second ViewSet does
    // not register the classes again. Both classes are registered before the registry is
    // initialised, and the message handler tables are built last, once the message identifiers
    // exist.
    static bool done = [] {
        RegisterMaximumClassID(kPlayerClassCount);
        RegisterClassCallbacks(kClassIDTransform, &Transform::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(kClassIDNetworkView, &NetworkView::RegisterClass, nullptr, nullptr);
        InitializeClassRegistry();
        InitializeMessageIdentifiers();
        RunClassPostInitCallbacks();
        BuildMessageHandlerTables();
        return true;
    }();
    (void)done;
}

// Index i ties the arrays together: views[i] observes transforms[i], and baselines[i] and
// scratch[i] belong to that view. The stream and the plain buffer are shared, so each view
// overwrites what the one before it left there.
struct ViewSet
{
    std::vector<Transform*> transforms;
    std::vector<NetworkView*> views;
    // A baseline is the state that the next pack is compared with, and scratch receives the new
    // state. PackAll swaps the two, which exchanges their storage without copying bytes.
    std::vector<std::vector<uint8_t>> baselines, scratch;
    NetBitStream stream;
    std::vector<uint8_t> plain;
    size_t wireBytes = 0;
    float step = 0;

    ViewSet()
    {
        RegisterOnce();
        for (int i = 0; i < kViews; ++i)
        {
            Transform* transform = static_cast<Transform*>(CreateObjectOfClass(kClassIDTransform, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
            transform->SetLocalTRS(Vector3f(float(i), 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
            NetworkView* view = static_cast<NetworkView*>(CreateObjectOfClass(kClassIDNetworkView, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
            view->SetObserved(transform);
            // IDs start at 1, so the view at index 0 gets 1 and the one at index 999 gets 1000.
            // PackPlain derives its IDs with the same i + 1.
            view->AssignViewID(NetworkViewID::Scene(uint32_t(i + 1)));
            transforms.push_back(transform);
            views.push_back(view);
        }
        baselines.resize(kViews);
        scratch.resize(kViews);
        // PackPlain writes 1 + 8 + 1 + 2 header bytes and 10 * 4 float bytes, 52 in all, so 64
        // leaves room. More fields there need a larger buffer here.
        plain.resize(64);
        // The first pack is the initial state; deltas follow.
        PackAll();
    }
    ~ViewSet()
    {
        // Views go first, so no view is left observing a destroyed transform.
        for (NetworkView* view : views)
            DestroyObjectNow(view);
        for (Transform* transform : transforms)
            DestroyObjectNow(transform);
    }

    // Every transform moves in position and rotation.
    void MoveAll()
    {
        // The step grows on each call, so y and the rotation change while x keeps its starting
        // value i. After the first call y is 0.01 and the quaternion is (0, 0.01, 0, 1),
        // normalised.
        step += 0.01f;
        for (Transform* transform : transforms)
        {
            const Vector3f p = transform->GetLocalPosition();
            transform->SetLocalTRS(Vector3f(p.x, step, 0), NormalizeQuaternionOrIdentity(Quaternionf(0, step, 0, 1)), Vector3f(1, 1, 1));
        }
    }

    void PackAll()
    {
        // Reset on each pass, so the field holds the total of the latest pass only.
        wireBytes = 0;
        for (int i = 0; i < kViews; ++i)
        {
            std::vector<uint8_t>& next = scratch[size_t(i)];
            // Clearing a vector keeps its capacity, so a later pack can refill it without a new
            // allocation.
            next.clear();
            std::vector<uint8_t>& baseline = baselines[size_t(i)];
            // The new state becomes the baseline only when PackState returns true. Otherwise the
            // old baseline stays, and the scratch contents are dropped on the next pass. On the
            // first pass the baseline is empty and its size is passed as 0.
            if (views[size_t(i)]->PackState(stream, &next, baseline.data(), int32_t(baseline.size()), kMsgStateUpdate))
                baseline.swap(next);
            // Read before the next view reuses the stream.
            wireBytes += stream.GetNumberOfBytesUsed();
            benchmark::DoNotOptimize(stream.GetData());
        }
    }

    // Reverses the value's bytes in memory, which gives big-endian output on a little-endian host:
    // a uint16_t of 258 is stored as 2, 1 and written as 1, 2. The size must not exceed the 8-byte
    // local buffer. Returns the position just past the written bytes, so calls can be chained.
    static uint8_t* PutBigEndian(uint8_t* out, const void* value, size_t size)
    {
        uint8_t bytes[8];
        memcpy(bytes, value, size);
        for (size_t i = 0; i < size; ++i)
            out[i] = bytes[size - 1 - i];
        return out + size;
    }

    // The same header and ten floats, written straight.
    void PackPlain()
    {
        for (int i = 0; i < kViews; ++i)
        {
            const Transform& transform = *transforms[size_t(i)];
            uint8_t* out = plain.data();
            *out++ = 27;
            // The clock is read for each view, so its cost counts in the baseline too.
            const uint64_t now = NetGetTimeMS();
            out = PutBigEndian(out, &now, 8);
            *out++ = kMsgStateUpdate;
            const uint16_t id = uint16_t(i + 1);
            out = PutBigEndian(out, &id, 2);
            const float values[10] = {transform.GetLocalPosition().x, transform.GetLocalPosition().y, transform.GetLocalPosition().z,
                                      transform.GetLocalRotation().x, transform.GetLocalRotation().y, transform.GetLocalRotation().z,
                                      transform.GetLocalRotation().w, transform.GetLocalScale().x, transform.GetLocalScale().y,
                                      transform.GetLocalScale().z};
            for (float value : values)
                out = PutBigEndian(out, &value, 4);
            benchmark::DoNotOptimize(plain.data());
        }
    }
};
}

static void BM_StateSyncPack(benchmark::State& state)
{
    ViewSet set;
    for (auto _ : state)
    {
        // Moving the transforms is preparation, so the clock stands still for it.
        state.PauseTiming();
        set.MoveAll();
        state.ResumeTiming();
        set.PackAll();
    }
    // Moved: each round moves every transform first, outside the timed packs.
    const std::vector<double> moved = BestAlternatingSelfTimed(kRatioRounds,
        [&] { set.MoveAll(); return SecondsOnce([&] { set.PackAll(); }); },
        [&] { set.MoveAll(); return SecondsOnce([&] { set.PackPlain(); }); });
    // A fresh move and pack makes wireBytes describe moved views. The counter is read before the
    // unmoved rounds, because they overwrite the total.
    set.MoveAll();
    set.PackAll();
    state.counters["wire_bytes_per_view"] = double(set.wireBytes) / kViews;
    const std::vector<double> still = BestAlternating(kRatioRounds, [&] { set.PackAll(); }, [&] { set.PackPlain(); });
    // Index 0 is PackAll and index 1 is PackPlain, so a value of 2 means that packing took twice
    // as long as the plain loop.
    state.counters["x_memcpy"] = moved[0] / moved[1];
    state.counters["unmoved_x_memcpy"] = still[0] / still[1];
    state.SetItemsProcessed(int64_t(state.iterations()) * kViews);
}
BENCHMARK(BM_StateSyncPack)->Unit(benchmark::kMicrosecond);
