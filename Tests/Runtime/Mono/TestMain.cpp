#include "MonoTestSupport.h"

#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Utilities/File.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

// The managed runtime starts once per process: every test of this program shares it.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();

    // Modules are found relative to the build folder, as the player finds them in its data folder.
    const char* binaryDir = getenv("CORVID_BINARY_DIR");
    if (binaryDir != nullptr && chdir(binaryDir) != 0)
        return 1;
    char workingDirectory[4096];
    std::string current = binaryDir != nullptr ? binaryDir : getcwd(workingDirectory, sizeof(workingDirectory));
    SetCurrentDirectoryPath(current);

    RegisterTestEngineClasses();
    RegisterTestPluginEntryPoints();
    if (!StartManagedRuntime({ current + "/Managed", "/usr/lib/mono/4.5" }, "/etc"))
        return 1;
    RegisterTestInternalCalls();
    int result = RUN_ALL_TESTS();
    StopManagedRuntime();
    return result;
}
