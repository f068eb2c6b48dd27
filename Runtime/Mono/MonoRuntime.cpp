#include "Runtime/Mono/MonoRuntime.h"

#include "Runtime/BaseClasses/ManagedWrapperHooks.h"
#include "Runtime/Export/GameObjectExport.h"
#include "Runtime/Misc/ScriptComponentHooks.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/NativePluginTable.h"
#include "Runtime/Mono/ScriptPassDispatcher.h"
#include "Runtime/Mono/RegisterAllInternalCalls.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstdlib>
#include <cstdint>

// Exported by the runtime's JIT but missing from its public headers.
extern "C" void mono_set_defaults(int verboseLevel, uint32_t optimisations);
extern "C" uint32_t mono_parse_default_optimizations(const char* text);

namespace
{
    const char* const kClassLibraryNativeHelper = "libmono-native.so";
    std::vector<std::string> s_SearchFolders;
    MonoDomain* s_RootDomain = nullptr;

    std::string JoinFolders(const std::vector<std::string>& folders)
    {
        std::string joined;
        for (const std::string& folder : folders)
        {
            if (!joined.empty())
                joined += ':';
            joined += folder;
        }
        return joined;
    }

    std::string WithoutTrailingSlash(std::string path)
    {
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        return path;
    }
}

const char* const kSystemClassLibraryFolder = "/usr/lib/mono/4.5";
const char* const kSystemConfigFolder = "/etc";

bool StartManagedRuntime(const std::vector<std::string>& searchFolders, const std::string& configFolder)
{
    for (size_t i = 0; i < searchFolders.size(); ++i)
        ConsolePrintf("Mono path[%d] = '%s'\n", (int)i, searchFolders[i].c_str());

    if (s_RootDomain != nullptr || searchFolders.empty())
        return false;

    std::string moduleRoot = searchFolders.front();
    mono_set_dirs(moduleRoot.c_str(), configFolder.c_str());
    std::string searchPath = JoinFolders(searchFolders);
    mono_set_assemblies_path(searchPath.c_str());
    s_SearchFolders.clear();
    for (const std::string& folder : searchFolders)
        s_SearchFolders.push_back(WithoutTrailingSlash(folder));
    // Threads stop for the collector by signal wherever they are, as on the phone's runtime.
    // The default hybrid mode waits for a running attached thread to reach a safe point,
    // which the loading thread, attached and waiting for work in native code, never does.
    setenv("MONO_THREADS_SUSPEND", "preemptive", 1);
    mono_config_parse(nullptr);
    // The system configuration maps the class library's native helpers into the
    // library folder beside the module root, which is the data folder here: name the
    // system's library instead, so number formatting and the file calls find it.
    for (const char* helper : {"System.Native", "System.Net.Security.Native"})
        mono_dllmap_insert(nullptr, helper, nullptr, kClassLibraryNativeHelper, nullptr);

    // Symbols of the modules give stack traces their file and line.
    mono_debug_init(MONO_DEBUG_FORMAT_MONO);
    mono_set_defaults(0, mono_parse_default_optimizations(nullptr));
    s_RootDomain = mono_jit_init_version("Corvid Root Domain", "v2.0.50727");
    if (s_RootDomain == nullptr)
        return false;

    mono_thread_set_main(mono_thread_current());
    InstallNativePluginResolver();
    InstallManagedWrapperHooks();
    InstallGameObjectScriptingHooks();
    InstallScriptComponentHooks();
    ScriptPassDispatcher::SetEnabled(true);
    RegisterAllInternalCalls();
    return true;
}

void StopManagedRuntime()
{
    if (s_RootDomain == nullptr)
        return;
    SetManagedWrapperHooks(nullptr);
    SetGameObjectScriptingHooks(nullptr);
    SetScriptComponentHooks(nullptr);
    ScriptPassDispatcher::SetEnabled(false);
    // The cleanup marks the runtime as shutting down and stops the managed threads and the pool.
    mono_jit_cleanup(s_RootDomain);
    s_RootDomain = nullptr;
}

bool IsManagedRuntimeRunning()
{
    return s_RootDomain != nullptr;
}

bool IsPlatformModulePath(const std::string& path)
{
    std::string normalized = path;
    std::replace(normalized.begin(), normalized.end(), '\\', '/');
    size_t slash = normalized.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : WithoutTrailingSlash(normalized.substr(0, slash));
    return std::find(s_SearchFolders.begin(), s_SearchFolders.end(), folder) != s_SearchFolders.end();
}
