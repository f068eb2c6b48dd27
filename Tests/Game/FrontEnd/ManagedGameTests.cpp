#include "ManagedGameTests.h"
#include "ScriptApi/ManagedTests.h"

#include "Platform/UserDefaults.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoUtility.h"

namespace
{
    // CorvidGameTests.Store::Open: the preferences store reads the file at the path
    // anew (a missing file gives an empty store), as a restart of the player would.
    void OpenStore(MonoString* path)
    {
        SetStandardUserDefaultsPath(ConvertScriptingStringToUtf8(path));
    }
}

bool RegisterManagedGameTests(const std::string& managedFolder)
{
    mono_add_internal_call("CorvidGameTests.Store::Open", (const void*)&OpenStore);
    return RegisterManagedTests(managedFolder + "/CorvidGameTests.dll");
}
