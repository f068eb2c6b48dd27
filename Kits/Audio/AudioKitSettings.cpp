/*
 * Holds one process-wide copy of the settings and a map of forced failure codes, both guarded by
 * the same mutex. Readers get copies, so a later change never alters what they already hold.
 */
#include "Kits/Audio/AudioKitSettings.h"

#include "Runtime/Threads/Mutex.h"

#include <map>

namespace Audio
{
namespace
{
    Mutex& SettingsMutex()
    {
        static Mutex mutex;
        return mutex;
    }
    KitSettings& Settings()
    {
        // Built on the first call, so the defaults are there even if nothing was ever set.
        static KitSettings settings;
        return settings;
    }
    std::map<std::string, int>& Failures()
    {
        static std::map<std::string, int> failures;
        return failures;
    }
}

bool SetKitSettings(const KitSettings& settings)
{
    if (settings.outputRate < 8000 || settings.outputRate > 192000)
        return false;
    Mutex::AutoLock lock(SettingsMutex());
    Settings() = settings;
    return true;
}

KitSettings GetKitSettings()
{
    Mutex::AutoLock lock(SettingsMutex());
    return Settings();
}

void SetOperationFailure(const std::string& operation, int code)
{
    Mutex::AutoLock lock(SettingsMutex());
    Failures()[operation] = code;
}

void ClearOperationFailures()
{
    Mutex::AutoLock lock(SettingsMutex());
    Failures().clear();
}

int GetOperationFailure(const char* operation)
{
    Mutex::AutoLock lock(SettingsMutex());
    // An empty map answers before find has to build a std::string from the name.
    if (Failures().empty())
        return 0;
    auto found = Failures().find(operation);
    return found == Failures().end() ? 0 : found->second;
}
}
