/*
 * Builds the shared script manager on the first call and hands the same one to each later caller,
 * so modules load once.
 */
#include "BenchScriptManager.h"

#include "Runtime/BaseClasses/ObjectRegistry.h"

MonoManager& LoadedBenchManager()
{
    static MonoManager* manager = [] {
        MonoManager* made = static_cast<MonoManager*>(CreateObjectOfClass(kClassIDMonoManager, kInstanceIDNone, kMemScriptManager, kCreationModeNormal));
        made->GetAssemblyNames() = { "CorvidEngine.dll", "", "CorvidTestScripts.dll" };
        made->LoadAllScriptModules();
        return made;
    }();
    return *manager;
}
