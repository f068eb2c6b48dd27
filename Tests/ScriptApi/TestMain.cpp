#include "ManagedTests.h"
#include "Tests/Support/ScriptSubsystemStandIns.h"
#include "Tests/Support/ScriptTestEngine.h"
#include "Tests/Support/ScriptWebProbes.h"

#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Utilities/File.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

// The managed runtime starts once per process, and before the test list is built:
// the tests are the C# test methods of the test module.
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
    if (!ScriptTestEngine::Install("CorvidApiTests.dll"))
        return 1;
    ScriptWebProbes::Install();
    ScriptSubsystemStandIns::Install();
    if (!RegisterManagedTests(current + "/Managed/CorvidApiTests.dll"))
        return 1;
    int result = RUN_ALL_TESTS();
    ScriptWebProbes::Remove();
    ScriptTestEngine::Remove();
    StopManagedRuntime();
    return result;
}
