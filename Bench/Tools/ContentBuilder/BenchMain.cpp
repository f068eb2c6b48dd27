// Built levels of 1,000, 10,000 and 100,000 game objects, each with a transform and one
// C# behaviour, made by the content builder and played in this program the way the
// player plays them. The managed runtime starts once per process, so each size runs in
// its own child process.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include "ContentLevelBench.h"
#include "Runtime/Utilities/File.h"

namespace
{
const int kSizes[] = {1000, 10000, 100000};

bool BuildLevel(const std::string& folder, int gameObjects)
{
    CreateDirectory(folder + "/Content");
    const std::string source = std::string(CORVID_BENCH_CONTENT_DIR) + "/BenchMover.cs";
    std::string mover;
    if (!ReadFileToString(source, mover))
        return false;
    // The built-in shader each level load asks for, as the game's Data folder has it:
    // without it every load looks it up again and reports it missing.
    std::string halo;
    if (!ReadFileToString(std::string(CORVID_CONTENT_DIR) + "/Resources/Internal-Halo.shader", halo))
        return false;
    CreateDirectory(folder + "/Content/Resources");
    WriteBytesToFile(halo.data(), int(halo.size()), folder + "/Content/Resources/Internal-Halo.shader");
    const std::string manifest = "module BenchGame\nsource BenchMover.cs\nlevel Movers.scene\nresource 105 Shader Internal-Halo.shader\n";
    std::string scene;
    for (int i = 0; i < gameObjects; ++i)
        scene += "gameobject Mover" + std::to_string(i) + "\n  position " + std::to_string(i % 100) + " 0 " + std::to_string(i / 100) + "\n  script BenchMover\n";
    WriteBytesToFile(mover.data(), int(mover.size()), folder + "/Content/BenchMover.cs");
    WriteBytesToFile(manifest.data(), int(manifest.size()), folder + "/Content/bench.manifest");
    WriteBytesToFile(scene.data(), int(scene.size()), folder + "/Content/Movers.scene");

    const auto started = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0)
    {
        freopen("/dev/null", "w", stdout);
        execl(CORVID_BUILD_CONTENT_COMMAND, CORVID_BUILD_CONTENT_COMMAND, (folder + "/Content/bench.manifest").c_str(),
            (folder + "/Data").c_str(), "--engine-module", CORVID_ENGINE_MODULE, (char*)nullptr);
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::fprintf(stderr, "built the level of %d game objects in %.2f s\n", gameObjects, seconds);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    char pattern[] = "/tmp/corvid-level-bench-XXXXXX";
    const std::string root = mkdtemp(pattern);
    int failed = 0;
    for (int size : kSizes)
    {
        const std::string bundle = root + "/" + std::to_string(size);
        CreateDirectory(bundle);
        if (!BuildLevel(bundle, size))
        {
            std::fprintf(stderr, "the level of %d game objects was not built\n", size);
            failed = 1;
            continue;
        }
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0)
            _exit(RunContentLevelBenchmarks(bundle, size));
        int status = 0;
        waitpid(child, &status, 0);
        failed |= !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    RemovePathRecursive(root);
    benchmark::Shutdown();
    return failed;
}
