/*
 * Lets Mono resolve one made-up library name from a process-wide map of symbol names to function
 * pointers. Once the two callbacks are installed, the loader passes a library name to the first
 * and receives the table's address as handle, then asks the second for each symbol. Registration
 * and lookup take the same mutex, so they may run on different threads.
 */
#include "Runtime/Mono/NativePluginTable.h"

#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Threads/Mutex.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

const char* const kNativePluginLibraryName = "CorvidPlugins";

namespace
{
    struct PluginTable
    {
        Mutex mutex;
        std::unordered_map<std::string, void*> entries;
    };

    PluginTable& GetPluginTable()
    {
        // Built on first use, so an entry can be registered even during static initialisation.
        static PluginTable table;
        return table;
    }

    // The loader tries the declared name in several spellings ("CorvidPlugins",
    // "libCorvidPlugins.so", with folders in front); all of them mean the table.
    bool NamesPluginLibrary(const char* name)
    {
        if (name == nullptr)
            return false;
        const char* leaf = strrchr(name, '/');
        std::string base = leaf != nullptr ? leaf + 1 : name;
        // Matches at position 0 only: "Plugins/libCorvidPlugins.so" becomes "libCorvidPlugins.so",
        // then "CorvidPlugins.so", then "CorvidPlugins".
        if (base.rfind("lib", 0) == 0)
            base.erase(0, 3);
        size_t dot = base.find('.');
        if (dot != std::string::npos)
            base.erase(dot);
        return base == kNativePluginLibraryName;
    }

    void* LoadPluginLibrary(const char* name, int flags, char** error, void* userData)
    {
        if (NamesPluginLibrary(name))
            return &GetPluginTable();
        // Null tells the loader that this fallback does not have the library.
        return nullptr;
    }

    void* FindPluginSymbol(void* handle, const char* name, char** error, void* userData)
    {
        // The handle goes unused, since there is just one table.
        void* function = FindNativePluginEntryPoint(name);
        if (function == nullptr && error != nullptr)
        {
            // The loader frees the text with its allocator, the C library's.
            std::string text = std::string("No native plug-in entry point named ") + name;
            *error = strdup(text.c_str());
        }
        return function;
    }
}

void RegisterNativePluginEntryPoint(const char* symbolName, void* function)
{
    PluginTable& table = GetPluginTable();
    Mutex::AutoLock lock(table.mutex);
    table.entries[symbolName] = function;
}

void* FindNativePluginEntryPoint(const char* symbolName)
{
    // A std::string key cannot be built from a null pointer.
    if (symbolName == nullptr)
        return nullptr;
    PluginTable& table = GetPluginTable();
    Mutex::AutoLock lock(table.mutex);
    auto found = table.entries.find(symbolName);
    return found != table.entries.end() ? found->second : nullptr;
}

void InstallNativePluginResolver()
{
    mono_dl_fallback_register(LoadPluginLibrary, FindPluginSymbol, nullptr, nullptr);
}
