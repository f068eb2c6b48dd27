/*
 * Times reading and writing Mesh.vertices from C# against native loops that do the same strided
 * copy. One mesh, shared by both benchmarks, carries further channels beside its positions so that
 * a position has to be picked out of a wider vertex. The managed side runs its loop inside C#, so
 * a single runtime invoke is spread over all its calls. Each side times itself, which keeps the
 * method lookup out of the figure.
 */
#include "Bench/BenchTiming.h"

#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Scripting/ScriptingUtility.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
    const uint32_t kVertexCount = 10000;
    // The managed loop receives this count as an argument and the native loops use it directly, so
    // both do equal work.
    const int kCallsPerLoop = 20;

    // A mesh whose positions share their stream with normals, uv and colours.
    struct InterleavedMesh
    {
        Mesh* mesh = nullptr;
        // Handles instead of raw managed pointers, because native memory is not searched for
        // references and the objects would otherwise be collected.
        uint32_t meshHandle = 0;
        uint32_t valuesHandle = 0;
        MonoClass* loops = nullptr;

        // Needs the running managed runtime, since it makes a wrapper for the mesh and a managed
        // array.
        InterleavedMesh()
        {
            mesh = static_cast<Mesh*>(CreateObjectOfClass(kClassIDMesh, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
            mesh->ResetToDefaults();
            std::vector<Vector3f> positions(kVertexCount);
            std::vector<Vector2f> uvs(kVertexCount);
            std::vector<ColorRGBAf> colors(kVertexCount, ColorRGBAf(1.0F, 0.5F, 0.25F, 1.0F));
            for (uint32_t i = 0; i < kVertexCount; ++i)
            {
                // The values are arbitrary but vary from vertex to vertex; the modulo keeps y
                // within 0 to 6 and z within -12 to 0.
                positions[i] = Vector3f(float(i), float(i % 7), -float(i % 13));
                uvs[i] = Vector2f(float(i % 3), 0.5F);
            }
            mesh->SetVertices(positions.data(), kVertexCount);
            // The positions serve as normals too. They are not unit length, which does not matter
            // here, as the channel is present just to widen the vertex.
            mesh->SetNormals(positions.data(), kVertexCount);
            mesh->SetUv(0, uvs.data(), kVertexCount);
            mesh->SetColors(colors.data(), kVertexCount);
            meshHandle = mono_gchandle_new(ObjectToScriptingObject(mesh), false);
            MonoArray* values = mono_array_new(mono_domain_get(), GetMonoManager().GetCommonClasses().vector3, kVertexCount);
            // A plain memory copy works because the managed array holds its vectors inline with
            // the layout of Vector3f. At 12 bytes each, 10,000 vectors come to 120,000 bytes.
            memcpy(GetScriptingArrayStart<Vector3f>(values), positions.data(), kVertexCount * sizeof(Vector3f));
            valuesHandle = mono_gchandle_new(reinterpret_cast<MonoObject*>(values), false);
            loops = GetMonoManager().FindClassInLoadedModules("MeshBenchLoops", "CorvidApiTests");
        }

        // Asks the handle each time, as the handle does not pin the array to one address.
        MonoArray* Values() const { return reinterpret_cast<MonoArray*>(mono_gchandle_get_target(valuesHandle)); }

        // The flag picks both the argument list and the parameter count of the lookup: mesh,
        // values and count, or mesh and count. The two have to agree with the C# signature. A
        // method that is not found gives 0 seconds.
        double RunLoop(const char* name, bool withValues) const
        {
            MonoMethod* method = loops != nullptr ? mono_class_get_method_from_name(loops, name, withValues ? 3 : 2) : nullptr;
            if (method == nullptr)
                return 0.0;
            int count = kCallsPerLoop;
            void* withArray[] = { mono_gchandle_get_target(meshHandle), Values(), &count };
            void* plain[] = { mono_gchandle_get_target(meshHandle), &count };
            // Just the invoke is inside the timed part; the lookup and the argument setup are done
            // by now.
            return SecondsOnce([&] {
                MonoObject* exception = nullptr;
                mono_runtime_invoke(method, nullptr, withValues ? withArray : plain, &exception);
            });
        }
    };

    // Built on first use and not as a global, because the runtime starts in main, after globals
    // are constructed.
    InterleavedMesh& SharedMesh()
    {
        static InterleavedMesh mesh;
        return mesh;
    }

    // The plain work of the getter: a new managed array filled from the strided channel.
    void NativeStridedRead(const Mesh& mesh)
    {
        for (int call = 0; call < kCallsPerLoop; ++call)
        {
            MonoArray* array = mono_array_new(mono_domain_get(), GetMonoManager().GetCommonClasses().vector3, kVertexCount);
            Vector3f* out = GetScriptingArrayStart<Vector3f>(array);
            // Steps by the channel's stride, not by the size of a vector, so the other channels in
            // between are passed over.
            StrideIterator<Vector3f> in = mesh.GetVertexData().OpenVertexChannel<Vector3f>(kShaderChannelVertex);
            for (uint32_t i = 0; i < kVertexCount; ++i, ++in)
                out[i] = *in;
            // Counts as a use of the array, so the compiler can't drop the copy as dead work.
            benchmark::DoNotOptimize(array);
        }
    }

    // The plain work of the setter: the managed array written into the strided channel.
    void NativeStridedWrite(Mesh& mesh, MonoArray* values)
    {
        for (int call = 0; call < kCallsPerLoop; ++call)
        {
            const Vector3f* in = GetScriptingArrayStart<Vector3f>(values);
            StrideIterator<Vector3f> out = mesh.GetVertexData().OpenVertexChannel<Vector3f>(kShaderChannelVertex);
            for (uint32_t i = 0; i < kVertexCount; ++i, ++out)
                *out = in[i];
            // Makes the compiler treat the written memory as observed, so it can't merge or remove
            // the repeated identical writes.
            benchmark::ClobberMemory();
        }
    }

    // Expects the engine's seconds first and the baseline's second. For example, 0.004 s for 20
    // calls is 200 microseconds a call.
    void Report(benchmark::State& state, const std::vector<double>& best)
    {
        state.counters["engine_us_per_call"] = best[0] * 1e6 / kCallsPerLoop;
        state.counters["baseline_us_per_call"] = best[1] * 1e6 / kCallsPerLoop;
        state.counters["ratio"] = best[0] / best[1];
    }
}

// Mesh.vertices read from C# against the same strided copy into a new managed array, done natively.
static void BM_MeshVerticesGetAgainstNativeStridedCopy(benchmark::State& state)
{
    InterleavedMesh& m = SharedMesh();
    // A stride of 12 bytes would mean tightly packed positions, and the benchmark would no longer
    // measure the strided case it is named for.
    if (m.loops == nullptr || m.mesh->GetVertexData().GetChannel(kShaderChannelVertex).stride == sizeof(Vector3f))
    {
        state.SkipWithError("the loops are missing or the mesh is not interleaved");
        return;
    }
    // The self-timed variant takes the seconds each callback returns, so RunLoop can leave its
    // lookup out of them.
    std::vector<double> best;
    for (auto _ : state)
        best = BestAlternatingSelfTimed(7, [&] { return m.RunLoop("GetVertices", false); }, [&] { return SecondsOnce([&] { NativeStridedRead(*m.mesh); }); });
    Report(state, best);
}
BENCHMARK(BM_MeshVerticesGetAgainstNativeStridedCopy)->Iterations(10);

// Mesh.vertices written from C# against the same strided write of the managed array, done natively.
static void BM_MeshVerticesSetAgainstNativeStridedWrite(benchmark::State& state)
{
    InterleavedMesh& m = SharedMesh();
    if (m.loops == nullptr)
    {
        state.SkipWithError("the loops are missing");
        return;
    }
    // Both sides write the same array, which holds the positions the mesh was made with, so the
    // native writes leave the shared mesh as it was for other benchmarks.
    std::vector<double> best;
    for (auto _ : state)
        best = BestAlternatingSelfTimed(7, [&] { return m.RunLoop("SetVertices", true); }, [&] { return SecondsOnce([&] { NativeStridedWrite(*m.mesh, m.Values()); }); });
    Report(state, best);
}
BENCHMARK(BM_MeshVerticesSetAgainstNativeStridedWrite)->Iterations(10);
