#pragma once
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Scripting/TextAsset.h"

#include <map>
#include <string>
#include <vector>

// Script state of a script asset's class.
enum ScriptState
{
    kScriptStateNotInitialized = -1,
    kScriptStateMonoBehaviour = 0,
    kScriptStateScriptableObject = 1,
    kScriptStateNeither = 2,
    kScriptStateUsableAsScriptableObject = 3,
    kScriptStateClassNotFound = 4,
    kScriptStateAbstract = 5
};

// Fixed slots of the method cache; engine message n takes slot kMessageSlotBase + n.
enum ScriptMethodSlot
{
    kSlotUpdate = 0,
    kSlotLateUpdate = 1,
    kSlotFixedUpdate = 2,
    kSlotAwake = 3,
    kSlotStart = 4,
    kSlotMain = 5,
    kSlotRenderObject = 6,
    kSlotOnEnable = 7,
    kSlotOnDisable = 8,
    kSlotOnDisableInternal = 9,
    kSlotCoroutineStart = 10,
    kSlotCoroutineMain = 11,
    kSlotRenderImage = 12,
    kSlotDrawGizmos = 13,
    kSlotOnGUI = 14,
    kSlotOnValidate = 15,
    kSlotSerializeNetworkView = 16,
    kSlotNetworkInstantiate = 17,
    kSlotOnDestroy = 18,
    kSlotAudioFilterRead = 19,
    kMessageSlotBase = 20
};

typedef std::vector<MonoMethod*> ScriptMethodCache;
// The directly callable entry of each cached method: (instance, MonoException**) for the parameterless ones.
typedef std::vector<void*> ScriptFastCallTable;
typedef std::map<std::string, MonoMethod*> ScriptMethodsByName;

// The asset that names one managed script class. When it wakes up it resolves the
// class in the loaded modules and builds the method tables its components share.
class MonoScript : public TextAsset
{
    CORVID_DECLARE_OBJECT_CLASS(MonoScript, TextAsset, kClassIDMonoScript)
    CORVID_DECLARE_TRANSFER()

    MonoScript(MemoryLabel label, CreationMode mode);
    // Components of this script lose their instance and their pending calls first.
    ~MonoScript() override;

    void WakeUp(int mode) override;
    void WakeUpOnLoadingThread() override;
    bool SkipsCollectorTraversal() const override { return true; }

    void ResolveScriptClass();
    bool InitScriptClass(MonoClass* klass);
    void BuildMethodCache();

    // Fast-call entries are filled only when the runtime runs ahead-of-time only (the start-up says
    // so): on the JIT a small script method can be compiled into its entry's wrapper, and an
    // exception from it would then be logged without the script's own frame, file and line.
    static void SetFastCallEntriesEnabled(bool enabled);
    static bool AreFastCallEntriesEnabled();

    // Hears the name of every method marked as a remote call when a script's methods are listed.
    typedef void (*RPCRegistrationHook)(const char* name);
    static void SetRPCRegistrationHook(RPCRegistrationHook hook);

    // A new script asset for a class that has none, entered in the script set and resolved.
    static MonoScript* CreateScriptForClass(MonoClass* klass);

    MonoClass* GetScriptClass() const { return m_ScriptClass; }
    ScriptState GetScriptState() const { return m_ScriptState; }
    const std::string& GetScriptClassName() const { return m_ClassName; }
    const std::string& GetNameSpace() const { return m_Namespace; }
    const std::string& GetAssemblyName() const { return m_AssemblyName; }
    std::string GetScriptFullClassName() const;
    int GetExecutionOrder() const { return m_ExecutionOrder; }
    bool IsEditorScript() const { return m_IsEditorScript; }

    void SetClassIdentity(const std::string& assemblyName, const std::string& nameSpace, const std::string& className);
    void SetExecutionOrder(int order) { m_ExecutionOrder = order; }
    void SetPropertiesHash(uint32_t hash) { m_PropertiesHash = hash; }
    void SetEditorScript(bool editorScript) { m_IsEditorScript = editorScript; }
    uint32_t GetPropertiesHash() const { return m_PropertiesHash; }

    const ScriptMethodCache& GetMethodCache() const { return m_MethodCache; }
    const ScriptFastCallTable& GetFastCallTable() const { return m_FastCalls; }
    const ScriptMethodsByName& GetMethodsByName() const { return m_MethodsByName; }
    MonoMethod* GetCachedMethod(int slot) const { return slot < (int)m_MethodCache.size() ? m_MethodCache[slot] : nullptr; }

private:
    void BuildMethodsByName();
    void CacheFixedSlot(int slot, const char* name);
    void CacheMessageSlot(int messageID);
    bool CheckMessageParameter(int messageID, MonoMethod* method);
    void StoreSlot(int slot, MonoMethod* method);
    void ReportScriptError(const std::string& message) const;

    int m_ExecutionOrder;
    uint32_t m_PropertiesHash;
    std::string m_ClassName;
    std::string m_Namespace;
    std::string m_AssemblyName;
    bool m_IsEditorScript;

    MonoClass* m_ScriptClass;
    ScriptState m_ScriptState;
    ScriptMethodCache m_MethodCache;
    ScriptFastCallTable m_FastCalls;
    ScriptMethodsByName m_MethodsByName;
};

// Searches over the class and then its base classes; the first match wins.
MonoMethod* FindMethodEndingWith(MonoClass* klass, const char* text);
MonoMethod* FindMethodByName(MonoClass* klass, const char* name, bool isStatic);
MonoMethod* FindParameterlessInstanceMethod(MonoClass* klass, const char* name);
// Logs the mismatch against the script asset and the script manager.
bool CheckMethodParameters(MonoMethod* method, MonoClass* const* expected, int count, int reportInstanceID);
