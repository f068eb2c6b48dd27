#include "ManagedGameTests.h"
#include "Tests/Support/ScriptTestEngine.h"

#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Utilities/File.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

// The game's C# tests run in one managed runtime against the script test engine, with
// the game's scripts loaded as a script module.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);

    const char* binaryDir = getenv("CORVID_BINARY_DIR");
    if (binaryDir != nullptr && chdir(binaryDir) != 0)
        return 1;
    char workingDirectory[4096];
    std::string current = binaryDir != nullptr ? binaryDir : getcwd(workingDirectory, sizeof(workingDirectory));
    SetCurrentDirectoryPath(current);

    if (!StartManagedRuntime({ current + "/Managed", kSystemClassLibraryFolder }, kSystemConfigFolder))
        return 1;
    if (!ScriptTestEngine::Install("CorvidGameTests.dll", "CorvidGame.dll"))
        return 1;
    if (!RegisterManagedGameTests(current + "/Managed"))
        return 1;
    int result = RUN_ALL_TESTS();
    ScriptTestEngine::Remove();
    StopManagedRuntime();
    return result;
}
