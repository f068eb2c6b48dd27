// Building a level of 10,000 game objects (a transform, a mesh filter and a mesh renderer
// each) over 100 assets (textures, materials, grid meshes) with the content builder
// program, against making the same objects by code and writing them with the serialized-
// file writer alone, in this process: the builder's reading of the sources, its checks
// against the type trees, its runtime start and its asset making are what it adds. The
// first level's build is timed too. The builder runs the engine once per process, so
// each build is a child process, timed from start to exit.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/GfxDevice/QuietGfxDevice.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/EngineSetup.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/File.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
// Assets are dealt out by index modulo these counts, so object 9999 gets mesh 39 (9999 % 40) and
// material 49 (9999 % 50).
const int kGameObjects = 10000;
const int kTextures = 10;
const int kMaterials = 50;
const int kMeshes = 40;
const int kTextureSide = 16;
// Quads along each side of a mesh: 8 gives 9 x 9 = 81 vertices and 8 x 8 x 6 = 384 indices.
const int kGridQuads = 8;

// The temporary folder for sources and results. main sets it before WriteSources and the
// benchmarks run, and removes it after them.
std::string s_Folder;

// The cast is unchecked, so classID has to be the ID of T or of a class derived from it.
template<class T>
T* Make(ClassID classID)
{
    Object* object = CreateObjectOfClass(classID, kInstanceIDNone, kMemBaseObject, kCreationModeNormal);
    object->ResetToDefaults();
    return static_cast<T*>(object);
}

void Write(const std::string& path, const std::string& text)
{
    WriteBytesToFile(text.data(), int(text.size()), path);
}

void FillTexture(Texture2D& texture, int seed)
{
    texture.InitTexture(kTextureSide, kTextureSide, kTexFormatRGBA32, 0, 1);
    uint8_t* pixels = texture.GetRawImageData();
    // 16 x 16 pixels of 4 bytes make 1024 bytes. Values wrap at 256, so byte 37 of texture 0 is
    // 259 - 256 = 3; the seed shifts the pattern by 31, which keeps the ten textures different.
    for (int i = 0; i < kTextureSide * kTextureSide * 4; ++i)
        pixels[i] = uint8_t(i * 7 + seed * 31);
}

// The sources: the textures as PNG files, the manifest's asset lines and the scene.
void WriteSources()
{
    const std::string content = s_Folder + "/Content";
    // The parent comes first, as Resources is made inside it.
    CreateDirectory(content);
    CreateDirectory(content + "/Resources");
    std::string shader;
    // The project's shader is copied in under the name the manifest's resource line gives, since
    // the materials below are made with it.
    ReadFileToString(std::string(CORVID_CONTENT_DIR) + "/Resources/Normal-Diffuse.shader", shader);
    Write(content + "/Resources/Normal-Diffuse.shader", shader);
    std::string manifest = "level Level.scene\nresource 7 Shader Normal-Diffuse.shader\n";
    for (int i = 0; i < kTextures; ++i)
    {
        // The engine texture serves just to encode the PNG, so it is freed as soon as the file is
        // written.
        Texture2D* texture = Make<Texture2D>(kClassIDTexture2D);
        FillTexture(*texture, i);
        ImageReference image;
        texture->GetWriteImageReference(image, 0, 0);
        WriteImageToPNGFile(image, content + "/t" + std::to_string(i) + ".png");
        DestroyAndFreeObject(texture);
        manifest += "texture T" + std::to_string(i) + " t" + std::to_string(i) + ".png mipmaps false\n";
    }
    // Material 13 gets the color (0.5 0.25 3 1) and texture T3. WriterSeconds sets the same values
    // by code; a change to one side has to be made on the other, or the two times stop covering
    // the same work.
    for (int i = 0; i < kMaterials; ++i)
        manifest += "material M" + std::to_string(i) + " Diffuse\n  color _Color (0.5 0.25 " + std::to_string(i % 10) + " 1)\n  texture _MainTex @asset:T" + std::to_string(i % kTextures) + "\n";
    for (int i = 0; i < kMeshes; ++i)
        manifest += "mesh G" + std::to_string(i) + " grid " + std::to_string(kGridQuads) + " " + std::to_string(kGridQuads) + " 4 4\n";
    Write(content + "/bench.manifest", manifest);
    std::string scene;
    // Objects stand in rows of 100: object 1275 is at position 75 0 12, with mesh G35 (1275 % 40)
    // and material M25 (1275 % 50).
    for (int i = 0; i < kGameObjects; ++i)
        scene += "gameobject O" + std::to_string(i) + "\n  position " + std::to_string(i % 100) + " 0 " + std::to_string(i / 100) + "\n  component MeshFilter\n    field m_Mesh @asset:G" + std::to_string(i % kMeshes)
            + "\n  component MeshRenderer\n    field m_Materials [@asset:M" + std::to_string(i % kMaterials) + "]\n";
    Write(content + "/Level.scene", scene);
}

// Returns the wall time of one builder process in seconds, or -1 if it failed, which the
// benchmarks test as a value below zero.
double BuildSeconds(const std::string& manifest, const std::string& data)
{
    // Read before the fork, so that making the process is part of the time.
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0)
    {
        // From here to _exit the code runs in the child. Its output is dropped so that it does not
        // mix with the benchmark's table.
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        // execl returns only on failure. Its argument list is variadic, so the end marker is cast
        // to a real char pointer.
        execl(CORVID_BUILD_CONTENT_COMMAND, CORVID_BUILD_CONTENT_COMMAND, manifest.c_str(), data.c_str(), "--engine-module", CORVID_ENGINE_MODULE, (char*)nullptr);
        // _exit skips the exit handlers and stream buffers copied from the parent, which exit
        // would run or flush a second time. The nonzero 127 makes the parent report a failure.
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // A child ended by a signal fails WIFEXITED, so a crash counts as a failed build just as a
    // nonzero status does.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1.0;
}

// The same objects made by code and written by the writer alone, as two files.
double WriterSeconds()
{
    // The clock covers making the objects as well as writing them, as the builder's time does.
    const auto started = std::chrono::steady_clock::now();
    SerializedFileWriter shared, level;
    Shader* shader = Make<Shader>(kClassIDShader);
    std::vector<Texture2D*> textures;
    std::vector<Corvid::Material*> materials;
    std::vector<Mesh*> meshes;
    // IDs run on across the three kinds: textures take 1 to 10, materials 11 to 60 and meshes 61
    // to 100. The mapping for the level file further down counts in the same order.
    int32_t sharedID = 1;
    for (int i = 0; i < kTextures; ++i)
    {
        textures.push_back(Make<Texture2D>(kClassIDTexture2D));
        FillTexture(*textures.back(), i);
        shared.AddObject(sharedID++, *textures.back());
    }
    for (int i = 0; i < kMaterials; ++i)
    {
        materials.push_back(Make<Corvid::Material>(kClassIDMaterial));
        materials.back()->SetShader(shader);
        materials.back()->GetSavedProperties().m_Colors[FastPropertyName("_Color")] = ColorRGBAf(0.5F, 0.25F, float(i % 10), 1.0F);
        materials.back()->GetSavedProperties().m_TexEnvs[FastPropertyName("_MainTex")].m_Texture = PPtr<Texture>(textures[size_t(i % kTextures)]);
        shared.AddObject(sharedID++, *materials.back());
    }
    const int side = kGridQuads + 1;
    std::vector<Vector3f> positions, normals;
    std::vector<Vector2f> uvs;
    std::vector<uint32_t> indices;
    // Vertices go in row by row, so the one at row r and column c has index r * side + c, which
    // the index loop relies on.
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c)
        {
            positions.push_back(Vector3f(float(c), 0, float(r)));
            normals.push_back(Vector3f(0, 1, 0));
            // Casting c and r first makes this a float division: column 4 of 8 gives 0.5, where
            // integers would give 0.
            uvs.push_back(Vector2f(float(c) / kGridQuads, float(r) / kGridQuads));
        }
    for (uint32_t r = 0; r < uint32_t(kGridQuads); ++r)
        for (uint32_t c = 0; c < uint32_t(kGridQuads); ++c)
        {
            // The first quad has a = 0 and side = 9, giving the triangles 0, 9, 1 and 1, 9, 10.
            const uint32_t a = r * side + c;
            indices.insert(indices.end(), {a, a + side, a + 1, a + 1, a + side, a + side + 1});
        }
    // The forty meshes are filled from the same arrays, so the grid is worked out once.
    for (int i = 0; i < kMeshes; ++i)
    {
        Mesh* mesh = Make<Mesh>(kClassIDMesh);
        mesh->SetVertices(positions.data(), uint32_t(positions.size()));
        mesh->SetNormals(normals.data(), uint32_t(normals.size()));
        mesh->SetUv(0, uvs.data(), uint32_t(uvs.size()));
        mesh->SetSubMeshIndices32(indices.data(), uint32_t(indices.size()), 0, false);
        mesh->RecalculateBounds();
        meshes.push_back(mesh);
        shared.AddObject(sharedID++, *mesh);
    }
    ExternalFileReference sharedFile;
    sharedFile.pathName = "sharedassets0.assets";
    const int external = level.AddExternalReference(sharedFile);
    // Recounts the IDs given out above: texture 0 maps to 1, material 0 to 11 and mesh 0 to 61.
    // Reordering these loops without the ones that filled the shared file would make level
    // references point at the wrong assets.
    int32_t next = 1;
    for (Texture2D* texture : textures)
        level.MapReference(texture->GetInstanceID(), FileReference{external, next++});
    for (Corvid::Material* material : materials)
        level.MapReference(material->GetInstanceID(), FileReference{external, next++});
    for (Mesh* mesh : meshes)
        level.MapReference(mesh->GetInstanceID(), FileReference{external, next++});
    // Each game object uses four IDs, itself and its three components: object 0 has 1 to 4, and
    // the last ID is 40000.
    int32_t localID = 1;
    for (int i = 0; i < kGameObjects; ++i)
    {
        Corvid::GameObject* gameObject = Make<Corvid::GameObject>(kClassIDGameObject);
        gameObject->SetName(("O" + std::to_string(i)).c_str());
        Transform* transform = Make<Transform>(kClassIDTransform);
        gameObject->AttachComponent(*transform);
        transform->SetLocalPosition(Vector3f(float(i % 100), 0, float(i / 100)));
        MeshFilter* filter = Make<MeshFilter>(kClassIDMeshFilter);
        gameObject->AttachComponent(*filter);
        filter->SetSharedMesh(PPtr<Mesh>(meshes[size_t(i % kMeshes)]));
        MeshRenderer* renderer = Make<MeshRenderer>(kClassIDMeshRenderer);
        gameObject->AttachComponent(*renderer);
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(0, PPtr<Corvid::Material>(materials[size_t(i % kMaterials)]));
        // The casts give the braced list one element type; without them the loop would not
        // compile.
        for (Object* object : {static_cast<Object*>(gameObject), static_cast<Object*>(transform), static_cast<Object*>(filter), static_cast<Object*>(renderer)})
            level.AddObject(localID++, *object);
    }
    // If the shared file fails, the level file is not tried, and the result is -1.
    const bool written = shared.WriteFile(s_Folder + "/writer-shared.assets") && level.WriteFile(s_Folder + "/writer-level");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The objects stay: the next round makes its own, as the next build does in its process.
    return written ? seconds : -1.0;
}

void BM_BuildLevelWithAssets(benchmark::State& state)
{
    const std::string manifest = s_Folder + "/Content/bench.manifest";
    double best = 0, bestWriter = 0;
    for (auto _ : state)
    {
        // Both sides run in every round, so a slow spell of the machine tends to touch both.
        const double build = BuildSeconds(manifest, s_Folder + "/Data");
        const double writer = WriterSeconds();
        if (build < 0 || writer < 0)
        {
            // Returning here leaves the counters unset, so a failed round yields no ratio.
            state.SkipWithError("the level was not built or written");
            return;
        }
        // Zero means no round has been timed yet; without that test the minimum would stay at 0.
        best = best == 0 ? build : std::min(best, build);
        bestWriter = bestWriter == 0 ? writer : std::min(bestWriter, writer);
        state.SetIterationTime(build);
    }
    state.counters["build_s"] = best;
    state.counters["writer_s"] = bestWriter;
    // A ratio of two minimums, which may come from different rounds.
    state.counters["build_x_writer"] = best / bestWriter;
}

// The project's first level, its game module compiled with it.
void BM_BuildFirstLevel(benchmark::State& state)
{
    double best = 0;
    for (auto _ : state)
    {
        // A data folder of its own keeps this output apart from that of the other benchmark.
        const double build = BuildSeconds(std::string(CORVID_CONTENT_DIR) + "/game.manifest", s_Folder + "/FirstLevelData");
        if (build < 0)
        {
            state.SkipWithError("the first level was not built");
            return;
        }
        best = best == 0 ? build : std::min(best, build);
        state.SetIterationTime(build);
    }
    state.counters["build_s"] = best;
}
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
    // array.
    char pattern[] = "/tmp/corvid-build-bench-XXXXXX";
    s_Folder = mkdtemp(pattern);
    // The engine is set up before WriteSources because that function already makes textures as
    // engine objects.
    InitializeEngine();
    SetGfxDevice(new QuietGfxDevice());
    RunClassPostInitCallbacks();
    BuildMessageHandlerTables();
    new PathNamePersistentManager(2);
    WriteSources();
    // Manual time reports the value given to SetIterationTime, the build alone; the measured loop
    // would include the writer's round too.
    benchmark::RegisterBenchmark("BM_BuildLevelWithAssets", BM_BuildLevelWithAssets)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_BuildFirstLevel", BM_BuildFirstLevel)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    RemovePathRecursive(s_Folder);
    return 0;
}
