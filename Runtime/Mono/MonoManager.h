#pragma once
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingManager.h"

#include <string>
#include <vector>

// Owns what the engine knows about the loaded script modules: the module list and
// its loading, the class tables, the common classes, lookups by name and the guarded
// invocations. Everything runs on the main thread.
class MonoManager : public ScriptingManager
{
    CORVID_DECLARE_OBJECT_CLASS(MonoManager, ScriptingManager, kClassIDMonoManager)
    CORVID_DECLARE_TRANSFER()

    typedef std::vector<bool> ModuleMask;
    enum ReloadResult
    {
        kReloadSucceeded = 0,
        kReloadSomeModulesFailed = 1,
        kReloadEngineModuleMissing = 2
    };
    // Entry 0 is the engine's managed API module; entry 1 is never loaded.
    enum { kEngineModuleIndex = 0, kNeverLoadedModuleIndex = 1 };

    MonoManager(MemoryLabel label, CreationMode mode);
    ~MonoManager() override;

    // Awake from load: loads the script modules.
    void WakeUp(int mode) override;

    std::vector<std::string>& GetAssemblyNames() { return m_AssemblyNames; }

    void LoadAllScriptModules();
    ModuleMask ChooseModulesToLoad() const;
    std::string GetModulePath(int index) const;
    ReloadResult ReloadAssembly(const ModuleMask& requested);
    void RebuildClassTables() override;
    void AfterModulesLoaded() override;
    MonoObject* NewScriptObjectOfClass(MonoClass* klass) const override;

    // Lookups; all give null when not found.
    MonoClass* FindClassInLoadedModules(const char* name, const char* nameSpace) const;
    MonoMethod* FindEngineMethod(const char* className, const char* methodName) const;
    MonoMethod* FindMethodInEngineNamespaces(const char* className, const char* methodName) const;
    MonoMethod* GetEngineMethod(const char* className, const char* methodName) const;
    MonoClass* GetEngineClass(const char* name, bool optional) const;
    MonoClass* GetScriptClassByNames(const std::string& moduleName, const char* nameSpace, const char* className) const;
    MonoClass* FindClassInAnyModule(const char* nameSpace, const char* name) const;
    int GetModuleIndex(MonoImage* image) const;
    // From the class ID up its base chain: the first engine class name with a managed
    // class deriving from the managed Object class; null after class ID 0.
    MonoClass* FindScriptingClassForClassID(int classID, MonoClass* objectClass) const;
    // A new object of the class ID's managed class (its constructor is not run), or null.
    MonoObject* CreateScriptingObjectForClassID(int classID) const;

    // Invocations: a managed exception is logged and gives null.
    MonoObject* CallStaticScriptMethod(MonoMethod* method, void** arguments) const;
    MonoObject* CallStaticScriptMethodByName(MonoClass* klass, const char* methodName, void** arguments) const;
    MonoObject* CallEngineStaticByName(const char* className, const char* methodName, void** arguments) const;
    MonoObject* InvokeScriptMethodChecked(MonoClass* klass, MonoObject* instance, MonoMethod* method, MonoObject* argument, int reportInstanceID) const;
    MonoObject* CallScriptMethodByName(MonoObject* instance, const char* methodName, MonoObject* argument, int reportInstanceID) const;
    std::string PostprocessStackTrace(const std::string& stackTrace) const;

    const CommonScriptingClasses& GetCommonClasses() const { return m_CommonScriptingClasses; }
    MonoImage* GetEngineImage() const;
    MonoImage* GetLoadedModule(int index) const;

private:
    void LoadRequestedModules(const ModuleMask& requested);
    void ClearAllCaches();

    CommonScriptingClasses m_CommonScriptingClasses;
    std::vector<MonoImage*> m_LoadedModules;
    std::vector<std::string> m_AssemblyNames;
    std::vector<MonoVTable*> m_ClassIDToVTable;
};

// The script manager (manager index 5), or null when there is none.
MonoManager* GetMonoManagerPtr();
MonoManager& GetMonoManager();
