#pragma once
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Utilities/LinkedList.h"

#include <memory>
#include <string>

struct Coroutine;
struct GUIIDListRecord;
struct MessageData;
struct NativeGUIEvent;

// The engine component that carries one script: binds an engine object to one
// instance of a managed script class and is the one place where the engine calls
// into a script component. Main thread only.
class MonoBehaviour : public Behaviour
{
    CORVID_DECLARE_OBJECT_CLASS(MonoBehaviour, Behaviour, kClassIDMonoBehaviour)
    CORVID_DECLARE_TRANSFER()

    MonoBehaviour(MemoryLabel label, CreationMode mode);
    ~MonoBehaviour() override;

    // Registers the engine-message handler of class 114.
    static void InitializeClass();

    void WakeUp(int mode) override;
    void ResetToDefaults() override;
    const char* GetName() const override;
    void SetName(const char* name) override;
    bool IsScriptBacked() const override { return true; }
    int GetMessageMask() override;
    void OnWillDestroy() override;
    void OnDeactivate(int mode) override;
    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;
    void JoinUpdateManager() override;
    void LeaveUpdateManager() override;

    // Builds (or adopts the given) script instance for the current script.
    bool BuildScriptInstance(MonoObject* instance);
    void SetScript(const PPtr<MonoScript>& script, MonoObject* instance = nullptr);
    void DropScriptInstance();
    void RunAwakeOnce();
    void RunStartOnce();
    // Nothing when the slot is empty or the game object is inactive.
    void CallCachedMethod(int slot);
    void RunPassMethod(int slot);
    // The render manager's "OnRenderObject" call.
    void RunRenderObjectCallback() { RunPassMethod(kSlotRenderObject); }
    // Before the asset collector drops an unreferenced script object; false when the
    // disable callbacks destroyed it.
    bool DisableBeforeUnload();

    MonoMethod* FindScriptMethodByName(const char* name) const;
    // Returns whether the method raised (the exception is logged).
    bool InvokeScriptMethodLogged(MonoMethod* method);
    // Calls a method of 0 or 1 parameters, converting the argument to the parameter where it
    // can; the exception, if any, is returned unlogged. A call that cannot be made is logged.
    MonoObject* CallMethodWithOptionalArgument(MonoMethod* method, void* fastEntry, MonoObject* argument, MonoObject** exception);
    // The engine-message handler of class 114.
    void DeliverEngineMessage(int messageID, MessageData& data);
    // The camera's image filter: OnRenderImage with the two textures' wrappers.
    static void RenderImageCallback(Object* behaviour, Object* source, Object* destination);
    // OnGUI for one event; returns whether the event was used.
    bool DoGUI(NativeGUIEvent& event, bool beginLayout, bool endLayout, bool handleWindows, int skinMode);
    // The managed control-ID list of this behaviour's GUI, made (again) when missing or stale.
    MonoObject* GetScriptGUIIDList();

    List<Coroutine>& GetActiveCoroutines() { return m_ActiveCoroutines; }

    // When a script asset goes: its components lose their instance and pending calls.
    static void ReleaseScriptInstanceOfScript(MonoScript& script);

    MonoObject* GetInstance() const { return reinterpret_cast<MonoObject*>(GetManagedWrapper()); }
    // The instance exists and still points back here.
    bool IsInstanceAlive() const;
    MonoClass* GetScriptClass() const { return m_ScriptClass; }
    MonoScript* GetScript() const { return m_Script.Resolve(); }
    const PPtr<MonoScript>& GetScriptReference() const { return m_Script; }
    ScriptState GetScriptState() const { return m_ScriptState; }
    bool IsDestroying() const { return m_IsDestroying; }
    bool HasAwakeBeenCalled() const { return m_DidAwake; }
    bool HasStartBeenCalled() const { return m_DidStart; }
    MonoMethod* GetCachedMethod(int slot) const;

    // For runs of script behaviours called together: the method cache slot of a pass,
    // whether the behaviour's pass method can be called from such a run now (Start has
    // run, the method is there, the instance alive, the game object active), and the
    // managed delegate slot of its pass method, bound on first use (-1: none).
    static int PassMethodSlot(BehaviourPassKind pass);
    bool IsReadyForScriptRun(BehaviourPassKind pass) const;
    int GetPassCallSlot(BehaviourPassKind pass);
    // The bound slot of a behaviour whose Start has run, without the checks: a behaviour
    // in a pass manager is enabled and active, and dropping the instance unbinds it.
    int GetStartedPassCallSlot(BehaviourPassKind pass) const { return m_DidStart ? m_PassCallSlots[pass] : -1; }
    void SetRunPosition(BehaviourPassKind pass, unsigned run, int position)
    {
        m_Run[pass] = run;
        m_RunPosition[pass] = position;
    }

private:
    void LeaveScriptRun();
    void ReleasePassCallSlots();
    bool IsScriptableObjectState() const;
    // Calls a filled slot without the active test (the disable and destroy callbacks).
    void InvokeCachedSlot(int slot);
    bool WarnWhilePlaying(const std::string& message) const;
    MonoObject* InvokeMethodWithArgument(MonoMethod* method, void* argument, MonoObject** exception);

    PPtr<MonoScript> m_Script;
    std::string m_Name;
    MonoClass* m_ScriptClass;
    const ScriptMethodCache* m_MethodCache;
    const ScriptFastCallTable* m_FastCalls;
    const ScriptMethodsByName* m_MethodsByName;
    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedUpdateNode;
    BehaviourListNode m_LateUpdateNode;
    ListNode<MonoBehaviour> m_RenderObjectNode;
    // In the GUI manager's list while the script has OnGUI and the behaviour runs.
    ListNode<Object> m_GUINode;
    int m_PassCallSlots[3];
    // By pass: the latest script run that holds this behaviour, and where (-1: none).
    unsigned m_Run[3];
    int m_RunPosition[3];
    ScriptState m_ScriptState;
    bool m_DidAwake;
    bool m_DidStart;
    bool m_IsDestroying;
    List<Coroutine> m_ActiveCoroutines;
    std::unique_ptr<GUIIDListRecord> m_GUIIDList;
};

// The script host's services to the game-object utilities and the asset collector.
void InstallScriptComponentHooks();
