#include "Tests/Support/ScriptTestEngine.h"

#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Utilities/File.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

// The managed runtime and the engine start once; the loops live in the C# test module.
int main(int argc, char** argv)
{
    // The program lives in <build>/bench/; the modules in <build>/Managed/.
    const char* binaryDir = getenv("CORVID_BINARY_DIR");
    std::string folder = binaryDir != nullptr ? binaryDir : std::filesystem::canonical("/proc/self/exe").parent_path().parent_path().string();
    if (chdir(folder.c_str()) != 0)
        return 1;
    SetCurrentDirectoryPath(folder);
    if (!StartManagedRuntime({ folder + "/Managed", kSystemClassLibraryFolder }, kSystemConfigFolder))
        return 1;
    if (!ScriptTestEngine::Install("CorvidApiTests.dll"))
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ScriptTestEngine::Remove();
    StopManagedRuntime();
    return 0;
}
