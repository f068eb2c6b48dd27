/*
 * Prepares the engine's class tables and the managed runtime in a fixed order, runs the registered
 * benchmarks, and stops the runtime again. A failed directory change or runtime start ends the
 * program with 1 before any benchmark runs.
 */
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Utilities/File.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

// The managed runtime starts once per process; the benchmarks load the test scripts.
int main(int argc, char** argv)
{
    // The program lives in <build>/bench/; the modules in <build>/Managed/.
    const char* binaryDir = getenv("CORVID_BINARY_DIR");
    // For <build>/bench/program the first parent_path gives <build>/bench and the second <build>.
    std::string folder = binaryDir != nullptr ? binaryDir : std::filesystem::canonical("/proc/self/exe").parent_path().parent_path().string();
    if (chdir(folder.c_str()) != 0)
        return 1;
    SetCurrentDirectoryPath(folder);
    MonoManager::RegisterClass();
    Corvid::GameObject::RegisterClass();
    // Behaviour supplies only its initialize and cleanup callbacks here.
    RegisterClassCallbacks(kClassIDBehaviour, nullptr, &Behaviour::InitializeClass, &Behaviour::CleanupClass);
    MonoScript::RegisterClass();
    RegisterClassCallbacks(kClassIDMonoBehaviour, nullptr, &MonoBehaviour::InitializeClass, nullptr);
    MonoBehaviour::RegisterClass();
    // Comes after every registration above, since the steps from here on work on the registered
    // classes.
    InitializeClassRegistry();
    InitializeMessageIdentifiers();
    RunClassPostInitCallbacks();
    BuildMessageHandlerTables();
    if (!StartManagedRuntime({ folder + "/Managed", "/usr/lib/mono/4.5" }, "/etc"))
        return 1;
    // Takes the library's own flags out of argc and argv.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    StopManagedRuntime();
    return 0;
}
