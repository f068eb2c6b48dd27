/*
 * Ties a native behaviour to its managed script instance and carries engine events into script
 * methods. Setting or reading the script builds the instance and borrows the script's tables of
 * methods and direct-call entries; dropping the instance clears them again. Calls then find their
 * method by slot number, run it through a direct entry or mono_runtime_invoke, and log what it
 * throws. A script call may destroy the behaviour or its instance, so the lifecycle code saves the
 * instance ID before a call and checks SurvivedCall before going on.
 */
#include "Runtime/Mono/MonoBehaviour.h"

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/GUI/IDList.h"
#include "Runtime/GUI/ImmediateGUIManager.h"
#include "Runtime/GUI/NativeGUIEvent.h"
#include "Runtime/Misc/ScriptComponentHooks.h"
#include "Runtime/Misc/WorldPlaying.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviourSerialization.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Mono/ScriptPassDispatcher.h"
#include "Runtime/Mono/ScriptingGUICalls.h"
#include "Runtime/Mono/ScriptingGUIEvent.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Serialize/SerializationRenames.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstddef>
#include <cstring>

CORVID_IMPLEMENT_CLASS(MonoBehaviour)
CORVID_IMPLEMENT_TRANSFER(MonoBehaviour)

namespace
{
    const char* const kSourceFile = "Runtime/Mono/MonoBehaviour";
    // Awake calls come before everything else in their drain, Start calls after them.
    const float kAwakeCallTime = -1000.0F;
    const float kStartCallTime = -10.0F;
    const int kLifecycleCallModes = DelayedCallManager::kAfterFixedUpdate | DelayedCallManager::kRunDynamicFrameRate | DelayedCallManager::kRunFixedFrameRate;
    // The wake-up modes in which Awake runs at once instead of being queued.
    const int kWakeUpCreatedOrActivated = kWakeUpCreatedByCode | kWakeUpActivated;
    const int kNameMetaFlags = 1;
    const int kDeactivateKeepingCoroutines = 1;

    // Means the dispatcher has not been asked yet. Any other value is kept as its answer, and
    // ReleasePassCallSlots gives back only values of 0 or more.
    const int kUnboundPassCall = -2;

    // Signature of a direct entry: the instance comes first and an exception arrives through the
    // out pointer, without the argument array that mono_runtime_invoke takes.
    typedef void (*ParameterlessThunk)(MonoObject* instance, MonoException** exception);
    typedef MonoObject* (*ParameterlessResultThunk)(MonoObject* instance, MonoException** exception);

    ScriptingObjectWrapper* AsWrapper(MonoObject* object)
    {
        return reinterpret_cast<ScriptingObjectWrapper*>(object);
    }

    void RunAwakeCall(Object* object, void*)
    {
        static_cast<MonoBehaviour*>(object)->RunAwakeOnce();
    }

    // The address of this function also identifies the queued call when LeaveUpdateManager cancels
    // it.
    void RunStartCall(Object* object, void*)
    {
        static_cast<MonoBehaviour*>(object)->RunStartOnce();
    }

    // Picks the thunk type for a direct entry. A void method leaves no return value, so calling it
    // as a ParameterlessResultThunk would read a meaningless pointer.
    bool ReturnsVoid(MonoMethod* method)
    {
        return mono_type_get_type(mono_signature_get_return_type(mono_method_signature(method))) == MONO_TYPE_VOID;
    }

    // The behaviour survived a script call: still registered as itself, instance attached.
    bool SurvivedCall(const MonoBehaviour* behaviour, InstanceID instanceID)
    {
        // The lookup only compares pointers and must come first: a behaviour that has been freed
        // is no longer registered under the ID, so it is not dereferenced. For the same reason the
        // caller has to take the ID before the script call, not after it.
        return LookupInstanceMap(instanceID) == behaviour && behaviour->IsInstanceAlive();
    }

    bool CanHandleEngineMessage(Object* receiver, int messageID, MessageData&)
    {
        // The class's cached answer first: the instance costs a handle lookup.
        const MonoBehaviour& behaviour = *static_cast<MonoBehaviour*>(receiver);
        return behaviour.GetCachedMethod(kMessageSlotBase + messageID) != nullptr && behaviour.GetInstance() != nullptr;
    }

    void DeliverEngineMessageTo(Object* receiver, int messageID, MessageData& data)
    {
        static_cast<MonoBehaviour*>(receiver)->DeliverEngineMessage(messageID, data);
    }

    bool DerivesFrom(MonoClass* klass, MonoClass* base)
    {
        // The last argument makes interfaces count, so a class that implements the interface given
        // as base passes too.
        return klass == base || mono_class_is_subclass_of(klass, base, true);
    }

    // Room for a converted primitive argument.
    union ConvertedValue
    {
        int32_t int32;
        float single;
        double real;
    };

    // The address to pass for the argument, converted to the parameter where the call by
    // name converts it; null when it does not fit.
    void* ConvertArgument(MonoObject* argument, MonoType* parameter, ConvertedValue& converted)
    {
        MonoClass* argumentClass = mono_object_get_class(argument);
        MonoClass* parameterClass = mono_class_from_mono_type(parameter);
        const int parameterCode = mono_type_get_type(parameter);
        // The codes from BOOLEAN to R8 are the primitive value types: bool, char, the integers and
        // the two floating-point types.
        if (parameterCode >= MONO_TYPE_BOOLEAN && parameterCode <= MONO_TYPE_R8)
        {
            const int argumentCode = mono_type_get_type(mono_class_get_type(argumentClass));
            void* value = mono_object_unbox(argument);
            if (argumentCode == parameterCode)
                return value;
            // Only int, float and double convert into one another here. The casts to int cut
            // toward zero: a float argument of 2.9 for an int parameter stores 2 in
            // converted.int32. A pair outside the list, such as int to byte, gives null, and
            // CallMethodWithOptionalArgument then turns to reflection.
            if (parameterCode == MONO_TYPE_I4 && argumentCode == MONO_TYPE_R4)
                converted.int32 = (int32_t)*static_cast<float*>(value);
            else if (parameterCode == MONO_TYPE_I4 && argumentCode == MONO_TYPE_R8)
                converted.int32 = (int32_t)*static_cast<double*>(value);
            else if (parameterCode == MONO_TYPE_R4 && argumentCode == MONO_TYPE_I4)
                converted.single = (float)*static_cast<int32_t*>(value);
            else if (parameterCode == MONO_TYPE_R4 && argumentCode == MONO_TYPE_R8)
                converted.single = (float)*static_cast<double*>(value);
            else if (parameterCode == MONO_TYPE_R8 && argumentCode == MONO_TYPE_I4)
                converted.real = *static_cast<int32_t*>(value);
            else if (parameterCode == MONO_TYPE_R8 && argumentCode == MONO_TYPE_R4)
                converted.real = *static_cast<float*>(value);
            else
                return nullptr;
            return &converted;
        }
        if (parameterCode == MONO_TYPE_OBJECT)
            return argument;
        if (parameterCode == MONO_TYPE_STRING)
            return argumentClass == mono_get_string_class() ? argument : nullptr;
        // Enums and structs need the exact class and are passed as the address of their unboxed
        // data, while reference types are passed as the object itself.
        if (mono_class_is_valuetype(parameterClass))
            return argumentClass == parameterClass ? mono_object_unbox(argument) : nullptr;
        return DerivesFrom(argumentClass, parameterClass) ? argument : nullptr;
    }
}

// A behaviour's control-ID list and the pinned handle of its managed wrapper.
struct GUIIDListRecord
{
    // The managed list stores the address of this member in its first field, so the record must
    // not move or be freed while that field is set.
    IDList list;
    // 0 while no managed list exists. Otherwise the record owns the handle, which is freed in the
    // destructor or when the list is replaced.
    uint32_t handle = 0;
};

template<class TransferFunction>
void MonoBehaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // A copy, because SetScript compares it with m_Script: reading straight into the member would
    // make the two equal, and SetScript would return before building an instance.
    PPtr<MonoScript> script = m_Script;
    transfer.Transfer(script, "m_Script");
    transfer.Transfer(m_Name, "m_Name", kNameMetaFlags);
    transfer.Align();
    // The script read installs its instance before the instance's fields are read into it.
    if constexpr (TransferFunction::IsReading())
        SetScript(script);
    else if constexpr (TransferFunction::IsRemapping())
    {
        // With write-back the remapped reference is taken over. SetScript returns early when the
        // remap left it unchanged.
        if (transfer.IsWriteBack())
            SetScript(script);
    }
    // Null when the script is missing or could not be built. The script reference and the name
    // have been transferred by now, so they are kept even then.
    if (m_ScriptClass == nullptr)
        return;
    // The unused-asset walk remaps every script component; most hold no references,
    // and asking for the instance alone costs a handle lookup.
    if constexpr (TransferFunction::IsRemapping())
    {
        if (!ScriptFieldsNeedRemap(m_ScriptClass))
            return;
    }
    if (MonoObject* instance = GetInstance())
        TransferScriptInstance(transfer, instance, m_ScriptClass);
}

// m_Run and m_RunPosition name this behaviour's entry in a dispatcher run, one per pass. A
// position of -1 means there is no entry, and m_Run is then not looked at.
MonoBehaviour::MonoBehaviour(MemoryLabel label, CreationMode mode)
    : Behaviour(label, mode)
    , m_ScriptClass(nullptr)
    , m_MethodCache(nullptr)
    , m_FastCalls(nullptr)
    , m_MethodsByName(nullptr)
    , m_UpdateNode(this)
    , m_FixedUpdateNode(this)
    , m_LateUpdateNode(this)
    , m_RenderObjectNode(this)
    , m_GUINode(this)
    , m_PassCallSlots{ kUnboundPassCall, kUnboundPassCall, kUnboundPassCall }
    , m_Run{ 0, 0, 0 }
    , m_RunPosition{ -1, -1, -1 }
    , m_ScriptState(kScriptStateNotInitialized)
    , m_DidAwake(false)
    , m_DidStart(false)
    , m_IsDestroying(false)
{
}

MonoBehaviour::~MonoBehaviour()
{
    // Each running coroutine holds a raw pointer to its behaviour, so they are stopped before any
    // part of this object goes away.
    StopBehaviourCoroutines(*this);
    ObjectRegistryLock lock;
    if (m_GUIIDList != nullptr && m_GUIIDList->handle != 0)
    {
        // Scripts may still hold the managed list: it must no longer reach the record.
        if (MonoObject* list = mono_gchandle_get_target(m_GUIIDList->handle))
            FirstFieldOf<IDList*>(list) = nullptr;
        mono_gchandle_free(m_GUIIDList->handle);
    }
    DropScriptInstance();
}

void MonoBehaviour::InitializeClass()
{
    SetGeneralMessageCallback(kClassIDMonoBehaviour, &DeliverEngineMessageTo, &CanHandleEngineMessage);
    RegisterAllowNameConversion("GUISkin", "customStyles", "m_CustomStyles");
}

// Needs both the managed object and its cachedPtr. A managed object whose cachedPtr is null has
// lost its native side, even if scripts still hold it.
bool MonoBehaviour::IsInstanceAlive() const
{
    MonoObject* instance = GetInstance();
    return instance != nullptr && AsWrapper(instance)->cachedPtr != nullptr;
}

bool MonoBehaviour::IsScriptableObjectState() const
{
    return m_ScriptState == kScriptStateScriptableObject || m_ScriptState == kScriptStateUsableAsScriptableObject;
}

// Null stands for three cases at once: no script bound, a slot outside the table, and a method the
// class does not have. Callers therefore need one check before they use the result, and it also
// tells them that the other borrowed tables are set.
MonoMethod* MonoBehaviour::GetCachedMethod(int slot) const
{
    if (m_MethodCache == nullptr || slot < 0 || slot >= (int)m_MethodCache->size())
        return nullptr;
    return (*m_MethodCache)[slot];
}

// A behaviour on a game object goes by the object's name, and SetName writes there too. m_Name
// only serves one without a game object. The returned pointer is borrowed from whichever string
// was chosen.
const char* MonoBehaviour::GetName() const
{
    Corvid::GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetName() : m_Name.c_str();
}

void MonoBehaviour::SetName(const char* name)
{
    if (Corvid::GameObject* gameObject = GetGameObjectPtr())
        gameObject->SetName(name);
    else
        m_Name = name != nullptr ? name : "";
}

void MonoBehaviour::ResetToDefaults()
{
    Super::ResetToDefaults();
    // Scripts get Reset only while the world is not playing, and after the native defaults are in
    // place, so that values set by the script win.
    if (IsWorldPlaying() || GetInstance() == nullptr)
        return;
    if (MonoMethod* reset = FindParameterlessInstanceMethod(m_ScriptClass, "Reset"))
        InvokeScriptMethodLogged(reset);
}

int MonoBehaviour::GetMessageMask()
{
    int mask = 0;
    // Enter and exit share one mask bit, so a class with either method gets it.
    // DeliverEngineMessage looks the method up again and drops the one the class lacks.
    if (GetCachedMethod(kMessageSlotBase + kOnCollisionEnter.messageID) != nullptr || GetCachedMethod(kMessageSlotBase + kOnCollisionExit.messageID) != nullptr)
        mask |= Corvid::kCollisionEnterExitMessageMask;
    if (GetCachedMethod(kMessageSlotBase + kOnCollisionStay.messageID) != nullptr)
        mask |= Corvid::kCollisionStayMessageMask;
    if (GetCachedMethod(kMessageSlotBase + kOnWillRenderObject.messageID) != nullptr)
        mask |= Corvid::kWillRenderObjectMessageMask;
    // Asked last: the instance costs a handle lookup, and most classes handle none of these.
    return mask != 0 && GetInstance() != nullptr ? mask : 0;
}

// Always returns false, so that BuildScriptInstance can warn and fail in one statement. Outside
// play mode the failure is silent.
bool MonoBehaviour::WarnWhilePlaying(const std::string& message) const
{
    if (IsWorldPlaying())
        ReportLogMessageString(message, 0, kSourceFile, __LINE__, kLogModeWarning, GetInstanceID());
    return false;
}

// Binds the given managed object, or a newly created one when it is null, as the instance of
// m_Script's class. The old instance is dropped first, so a failure leaves the behaviour without
// class or tables, and GetCachedMethod then answers null for every slot.
bool MonoBehaviour::BuildScriptInstance(MonoObject* instance)
{
    DropScriptInstance();
    MonoScript* script = m_Script.Resolve();
    MonoClass* klass = script != nullptr ? script->GetScriptClass() : nullptr;
    const ScriptState state = script != nullptr ? script->GetScriptState() : kScriptStateNotInitialized;
    if (script == nullptr)
        return WarnWhilePlaying("The referenced script on this Behaviour is missing!");
    switch (state)
    {
    case kScriptStateClassNotFound:
        return WarnWhilePlaying(FormatString("The class defined in script file named '%s' does not match the file name!", script->GetName()));
    case kScriptStateNeither:
        return WarnWhilePlaying(FormatString("The class defined in the script file named '%s' is not derived from MonoBehaviour or ScriptableObject!", script->GetName()));
    case kScriptStateAbstract:
        return WarnWhilePlaying(FormatString("The class in script file named '%s' is abstract. Change script to be not abstract!", script->GetScriptClassName().c_str()));
    case kScriptStateNotInitialized:
        return WarnWhilePlaying(FormatString("The class in script file named '%s' is not yet initialized!", script->GetScriptClassName().c_str()));
    // The remaining states, classes derived from MonoBehaviour or ScriptableObject among them, can
    // be instantiated.
    default:
        break;
    }

    m_ScriptState = state;
    if (instance != nullptr)
        BindScriptingObject(instance, this);
    else
    {
        MonoManager* manager = GetMonoManagerPtr();
        MonoObject* created = manager != nullptr ? manager->NewScriptObjectOfClass(klass) : nullptr;
        if (created == nullptr)
            return WarnWhilePlaying(FormatString("The script behaviour '%s' could not be instantiated!", script->GetScriptClassName().c_str()));
        // Bound before the constructor runs, so constructor code that reaches for the native side
        // finds this behaviour.
        BindScriptingObject(created, this);
        MonoObject* exception = nullptr;
        RunParameterlessConstructor(created, &exception);
        // A constructor that throws is only logged; the object stays bound and in use.
        if (exception != nullptr)
            LogScriptingException(exception, GetInstanceID());
    }
    m_ScriptClass = klass;
    // These point into the script object and are not owned here. They are set and cleared
    // together. Because they follow the constructor, a slot call made from inside it finds no
    // method.
    m_MethodCache = &script->GetMethodCache();
    m_FastCalls = &script->GetFastCallTable();
    m_MethodsByName = &script->GetMethodsByName();
    return true;
}

void MonoBehaviour::SetScript(const PPtr<MonoScript>& script, MonoObject* instance)
{
    // An unchanged reference ends here and the instance argument is ignored. Rebuilding for the
    // same script takes a direct call to BuildScriptInstance, as the hook table below makes.
    if (script == m_Script)
    {
        if (script.IsNull() && IsWorldPlaying())
            ReportLogMessage("The referenced script on this Behaviour is missing!", 0, kSourceFile, __LINE__, kLogModeWarning, GetInstanceID());
        return;
    }
    m_Script = script;
    // Membership in the update lists and the queued Start call follow from the methods of the
    // bound class. So the behaviour leaves while the old tables are still bound, which also sends
    // OnDisable to the old instance, and joins again by the methods of the new class.
    const bool added = IsAddedToManager();
    if (added)
        LeaveUpdateManager();
    BuildScriptInstance(instance);
    if (added)
        JoinUpdateManager();
}

int MonoBehaviour::PassMethodSlot(BehaviourPassKind pass)
{
    // Indexed by BehaviourPassKind, so the order here must match the values of that enum.
    static const int kSlots[] = { kSlotUpdate, kSlotFixedUpdate, kSlotLateUpdate };
    return kSlots[pass];
}

bool MonoBehaviour::IsReadyForScriptRun(BehaviourPassKind pass) const
{
    // m_DidStart keeps a behaviour that has not started out of the script runs. It has to go
    // through RunPassMethod first, which calls Start before the pass method.
    return m_DidStart && GetCachedMethod(PassMethodSlot(pass)) != nullptr && IsInstanceAlive() && IsGameObjectActive();
}

int MonoBehaviour::GetPassCallSlot(BehaviourPassKind pass)
{
    // Taken by reference so that the bound slot is stored for later frames. The binding belongs to
    // the present instance, which is why DropScriptInstance releases it.
    int& slot = m_PassCallSlots[pass];
    if (slot == kUnboundPassCall)
        slot = ScriptPassDispatcher::BindPassMethod(GetInstance(), GetCachedMethod(PassMethodSlot(pass)));
    return slot;
}

void MonoBehaviour::LeaveScriptRun()
{
    // Runs kept for later passes may hold this behaviour; they are built anew.
    ScriptPassDispatcher::InvalidateKeptRuns();
    for (int pass = 0; pass < 3; ++pass)
    {
        if (m_RunPosition[pass] < 0)
            continue;
        // Run and position together name the entry. Setting the position to -1 lets a second call
        // skip it, as happens when LeaveUpdateManager is followed by DropScriptInstance.
        ScriptPassDispatcher::ForgetRunEntry(m_Run[pass], m_RunPosition[pass]);
        m_RunPosition[pass] = -1;
    }
}

void MonoBehaviour::ReleasePassCallSlots()
{
    for (int& slot : m_PassCallSlots)
    {
        if (slot >= 0)
            ScriptPassDispatcher::ReleasePassMethod(slot);
        slot = kUnboundPassCall;
    }
}

// Cuts the link from both sides. The dispatcher's entries and call slots go first, while the
// instance is still attached. Then the managed object loses its ID and cachedPtr, so scripts that
// still hold it see an object without a native side. The managed object itself is left to the
// garbage collector.
void MonoBehaviour::DropScriptInstance()
{
    LeaveScriptRun();
    ReleasePassCallSlots();
    if (MonoObject* instance = GetInstance())
    {
        AsWrapper(instance)->instanceID = kInstanceIDNone;
        AsWrapper(instance)->cachedPtr = nullptr;
        SetManagedWrapper(nullptr);
    }
    m_ScriptClass = nullptr;
    m_MethodCache = nullptr;
    m_FastCalls = nullptr;
    m_MethodsByName = nullptr;
    m_ScriptState = kScriptStateNotInitialized;
}

// Detaches every behaviour that uses the script from its managed instance, inactive or not in an
// update list included, because the search goes through the registered objects rather than the
// lists.
void MonoBehaviour::ReleaseScriptInstanceOfScript(MonoScript& script)
{
    if (!IsInstanceMapCreated())
        return;
    std::vector<Object*> behaviours;
    FindAllDerivedObjectPointers(kClassIDMonoBehaviour, &behaviours, true);
    for (Object* object : behaviours)
    {
        MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(*object);
        if (behaviour.m_Script.GetInstanceID() != script.GetInstanceID() || behaviour.GetInstance() == nullptr)
            continue;
        // Pending delayed calls, a queued Awake or Start among them, go before the instance they
        // were meant to run on.
        CancelAllCallDelayed(&behaviour);
        behaviour.DropScriptInstance();
    }
}

void MonoBehaviour::WakeUp(int mode)
{
    if (Corvid::GameObject* gameObject = GetGameObjectPtr())
        gameObject->UpdateMessageMask();
    // Taken now because the base class may run script code on the way, and after that this object
    // may no longer exist to be asked for its ID.
    const InstanceID instanceID = GetInstanceID();
    Super::WakeUp(mode);
    if (!SurvivedCall(this, instanceID))
        return;

    if (!m_DidAwake)
    {
        // Created by code or activated, the script gets Awake at once. In other modes the call is
        // queued at -1000, ahead of Start calls at -10. A MonoBehaviour on an inactive game object
        // is not marked as awake, so a later WakeUp tries again.
        if (IsGameObjectActive())
        {
            if ((mode & kWakeUpCreatedOrActivated) != 0)
                RunAwakeOnce();
            else
                CallDelayed(&RunAwakeCall, this, kAwakeCallTime, nullptr, 0.0F, nullptr, kLifecycleCallModes);
        }
        else if (IsScriptableObjectState())
        {
            // Scriptable objects get OnEnable before Awake, the reverse of the order in
            // JoinUpdateManager. The flag goes up first so that a nested WakeUp does not call
            // either method a second time.
            m_DidAwake = true;
            InvokeCachedSlot(kSlotOnEnable);
            if (SurvivedCall(this, instanceID))
                InvokeCachedSlot(kSlotAwake);
        }
    }

    // OnValidate is left out for wake-ups with the loaded bit, and for a class derived from
    // MonoBehaviour that has no game object yet. The other states are validated without one.
    if ((mode & kWakeUpLoadedBit) == 0 && SurvivedCall(this, instanceID) && GetCachedMethod(kSlotOnValidate) != nullptr
        && !(m_ScriptState == kScriptStateMonoBehaviour && GetGameObjectPtr() == nullptr))
        InvokeCachedSlot(kSlotOnValidate);
}

// The queued call, WakeUp and JoinUpdateManager can all get here, and the first one to find an
// active game object runs Awake. The flag is raised before the call, so Awake cannot be entered
// again from within itself.
void MonoBehaviour::RunAwakeOnce()
{
    if (m_DidAwake || GetInstance() == nullptr || !IsGameObjectActive())
        return;
    m_DidAwake = true;
    CallCachedMethod(kSlotAwake);
}

// Reached from the queued call, the first pass method, OnGUI or the image callback, whichever
// comes first. The flag goes up before the calls and stays up, so a Start that throws is not tried
// again. Each of the two methods may return an enumerator, which then becomes a coroutine.
void MonoBehaviour::RunStartOnce()
{
    if (m_DidStart)
        return;
    m_DidStart = true;
    const InstanceID instanceID = GetInstanceID();
    for (int slot : { kSlotCoroutineMain, kSlotCoroutineStart })
    {
        if (!SurvivedCall(this, instanceID))
            return;
        MonoMethod* method = GetCachedMethod(slot);
        if (method == nullptr)
            continue;
        MonoObject* exception = nullptr;
        MonoObject* result = CallMethodWithOptionalArgument(method, (*m_FastCalls)[slot], nullptr, &exception);
        if (exception != nullptr)
            LogScriptingException(exception, instanceID);
        else if (SurvivedCall(this, instanceID))
            StartCoroutineIfEnumerator(*this, method, result);
    }
}

// The check for an active game object is what sets this apart from InvokeCachedSlot. The disable,
// destroy and scriptable-object paths call that one directly, because they must work without an
// active game object.
void MonoBehaviour::CallCachedMethod(int slot)
{
    if (GetCachedMethod(slot) == nullptr || !IsGameObjectActive())
        return;
    InvokeCachedSlot(slot);
}

void MonoBehaviour::InvokeCachedSlot(int slot)
{
    MonoMethod* method = GetCachedMethod(slot);
    MonoObject* instance = GetInstance();
    if (method == nullptr || instance == nullptr)
        return;
    const InstanceID instanceID = GetInstanceID();
    MonoObject* exception = nullptr;
    // m_FastCalls is set and cleared together with m_MethodCache, so a method found above means
    // this table exists as well. Slots without a direct entry go through mono_runtime_invoke.
    if (void* entry = (*m_FastCalls)[slot])
        reinterpret_cast<ParameterlessThunk>(entry)(instance, reinterpret_cast<MonoException**>(&exception));
    else
        mono_runtime_invoke(method, instance, nullptr, &exception);
    // Logged under the ID saved before the call, since the method may have destroyed this
    // behaviour before it threw.
    if (exception != nullptr)
        LogScriptingException(exception, instanceID);
}

void MonoBehaviour::RunPassMethod(int slot)
{
    if (GetInstance() == nullptr)
        return;
    // Start has to come before the first pass method, even when the queued Start call has not
    // fired yet. Start may also destroy the behaviour, in which case the pass method is skipped.
    if (!m_DidStart)
    {
        const InstanceID instanceID = GetInstanceID();
        RunStartOnce();
        if (!SurvivedCall(this, instanceID))
            return;
    }
    CallCachedMethod(slot);
}

void MonoBehaviour::Update()
{
    RunPassMethod(kSlotUpdate);
}

void MonoBehaviour::FixedUpdate()
{
    RunPassMethod(kSlotFixedUpdate);
}

void MonoBehaviour::LateUpdate()
{
    RunPassMethod(kSlotLateUpdate);
}

void MonoBehaviour::JoinUpdateManager()
{
    if (GetInstance() == nullptr)
        return;
    MonoScript* script = m_Script.Resolve();
    const int orderKey = script != nullptr ? script->GetExecutionOrder() : 0;
    // Queued although RunPassMethod starts scripts as well: a class with Start but no pass method
    // would otherwise have nothing to trigger it.
    if (GetCachedMethod(kSlotCoroutineStart) != nullptr || GetCachedMethod(kSlotCoroutineMain) != nullptr)
        CallDelayed(&RunStartCall, this, kStartCallTime, nullptr, 0.0F, nullptr, kLifecycleCallModes);
    // A list is joined only when the class has the method for it, so a script without Update costs
    // nothing in the update pass. The order key is the script's execution order, or 0 when the
    // script does not resolve.
    if (GetCachedMethod(kSlotUpdate) != nullptr)
        GetBehaviourManager().InsertPending(m_UpdateNode, orderKey);
    if (GetCachedMethod(kSlotFixedUpdate) != nullptr)
        GetFixedBehaviourManager().InsertPending(m_FixedUpdateNode, orderKey);
    if (GetCachedMethod(kSlotLateUpdate) != nullptr)
        GetLateBehaviourManager().InsertPending(m_LateUpdateNode, orderKey);
    if (GetCachedMethod(kSlotRenderObject) != nullptr)
        if (RenderManager* renderManager = GetRenderManagerPtr())
            renderManager->AddOnRenderObject(m_RenderObjectNode);
    if (GetCachedMethod(kSlotOnGUI) != nullptr)
        if (ImmediateGUIManager* guiManager = GetGUIManagerPtr())
            guiManager->AddGUIBehaviour(m_GUINode);
    // Image filters and audio filters join here once their subsystems are part of the player.
    if (GetCachedMethod(kSlotOnEnable) != nullptr)
    {
        const InstanceID instanceID = GetInstanceID();
        // Awake must come before OnEnable, even if its call is still waiting in the queue; that
        // call then finds m_DidAwake set and does nothing. Awake may also disable the behaviour,
        // hence the check of GetEnabled afterwards.
        RunAwakeOnce();
        if (SurvivedCall(this, instanceID) && GetEnabled())
            CallCachedMethod(kSlotOnEnable);
    }
}

// Unlinks the behaviour from every list before any script code runs, so OnDisable already sees it
// outside the passes. Unlinking comes before the instance check because the nodes must go even
// when the instance is gone.
void MonoBehaviour::LeaveUpdateManager()
{
    UnlinkListNode(m_UpdateNode);
    UnlinkListNode(m_FixedUpdateNode);
    UnlinkListNode(m_LateUpdateNode);
    UnlinkListNode(m_RenderObjectNode);
    UnlinkListNode(m_GUINode);
    LeaveScriptRun();
    if (GetInstance() == nullptr)
        return;
    const InstanceID instanceID = GetInstanceID();
    if (!IsInstanceAlive())
        return;
    // A script that never had Awake gets no OnDisable either.
    if (m_DidAwake)
        InvokeCachedSlot(kSlotOnDisable);
    if (!SurvivedCall(this, instanceID))
        return;
    if (m_DidAwake)
        InvokeCachedSlot(kSlotOnDisableInternal);
    if (!SurvivedCall(this, instanceID))
        return;
    // Withdraws a Start call that has not fired. JoinUpdateManager queues a new one, and
    // m_DidStart keeps it from running Start twice.
    if (GetCachedMethod(kSlotCoroutineStart) != nullptr || GetCachedMethod(kSlotCoroutineMain) != nullptr)
        CancelCallDelayed(this, &RunStartCall);
}

void MonoBehaviour::OnDeactivate(int mode)
{
    if (mode != kDeactivateKeepingCoroutines)
        StopBehaviourCoroutines(*this);
    Super::OnDeactivate(mode);
}

void MonoBehaviour::OnWillDestroy()
{
    // The script's own OnDisable or OnDestroy may ask for this behaviour to be destroyed again.
    // The flag catches that nested call, so the methods below do not run a second time.
    if (m_IsDestroying)
    {
        ReportLogMessage("DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour", 0, kSourceFile, __LINE__, kLogModeError, GetInstanceID());
        return;
    }
    m_IsDestroying = true;
    if (GetInstance() == nullptr || !m_DidAwake)
        return;
    const InstanceID instanceID = GetInstanceID();
    // Components are sent OnDisable by LeaveUpdateManager. Scriptable objects receive it here
    // instead, ahead of OnDestroy.
    if (IsScriptableObjectState())
    {
        InvokeCachedSlot(kSlotOnDisable);
        if (!SurvivedCall(this, instanceID))
            return;
        InvokeCachedSlot(kSlotOnDisableInternal);
    }
    if (SurvivedCall(this, instanceID))
        InvokeCachedSlot(kSlotOnDestroy);
}

// The result tells whether the behaviour is still there, not whether a method ran: with no
// instance or script it is true at once. False means OnDisable destroyed the object or its
// instance, so the caller must not go on using it.
bool MonoBehaviour::DisableBeforeUnload()
{
    if (GetInstance() == nullptr || m_Script.Resolve() == nullptr)
        return true;
    const InstanceID instanceID = GetInstanceID();
    if (IsScriptableObjectState())
    {
        InvokeCachedSlot(kSlotOnDisable);
        if (!SurvivedCall(this, instanceID))
            return false;
        InvokeCachedSlot(kSlotOnDisableInternal);
    }
    return SurvivedCall(this, instanceID);
}

// Searches the script's table by name, so methods without a fixed slot are found too.
MonoMethod* MonoBehaviour::FindScriptMethodByName(const char* name) const
{
    if (GetInstance() == nullptr || m_MethodsByName == nullptr)
        return nullptr;
    ScriptMethodsByName::const_iterator found = m_MethodsByName->find(name);
    return found != m_MethodsByName->end() ? found->second : nullptr;
}

// Returns true when the method threw, not when it succeeded.
bool MonoBehaviour::InvokeScriptMethodLogged(MonoMethod* method)
{
    MonoObject* exception = nullptr;
    mono_runtime_invoke(method, GetInstance(), nullptr, &exception);
    if (exception != nullptr)
        LogScriptingException(exception, GetInstanceID());
    return exception != nullptr;
}

// Handles methods with no parameter or one. An argument given to a parameterless method is dropped
// without a message. A wrong parameter count is logged and returns null with no exception set, so
// a null result alone does not tell the caller that the method ran.
MonoObject* MonoBehaviour::CallMethodWithOptionalArgument(MonoMethod* method, void* fastEntry, MonoObject* argument, MonoObject** exception)
{
    *exception = nullptr;
    MonoObject* instance = GetInstance();
    const int parameterCount = ParameterCount(method);
    if (parameterCount == 0)
    {
        MonoException** slot = reinterpret_cast<MonoException**>(exception);
        if (fastEntry == nullptr)
            return mono_runtime_invoke(method, instance, nullptr, exception);
        if (ReturnsVoid(method))
        {
            reinterpret_cast<ParameterlessThunk>(fastEntry)(instance, slot);
            return nullptr;
        }
        return reinterpret_cast<ParameterlessResultThunk>(fastEntry)(instance, slot);
    }
    const char* methodName = mono_method_get_name(method);
    if (parameterCount == 1 && argument != nullptr)
    {
        // Has to live until the invocation returns, because ConvertArgument may hand back its
        // address.
        ConvertedValue converted;
        if (void* passed = ConvertArgument(argument, FirstParameter(method), converted))
            return InvokeMethodWithArgument(method, passed, exception);
        // Reflection converts what the table above does not.
        void* arguments[] = { instance, CreateScriptingString(methodName), argument };
        // invokeMember is static, so the target instance travels as the first argument and the
        // instance parameter stays null.
        return mono_runtime_invoke(GetMonoManager().GetCommonClasses().invokeMember, nullptr, arguments, exception);
    }
    MonoScript* script = m_Script.Resolve();
    std::string message = FormatString("Failed to call function %s of class %s\n", methodName, script != nullptr ? script->GetScriptClassName().c_str() : "");
    if (argument != nullptr)
        message += FormatString("Calling function %s with 1 parameter but the function requires %d.", methodName, parameterCount);
    else
        message += FormatString("Calling function %s with no parameters but the function requires %d.", methodName, parameterCount);
    ReportLogMessageString(message, 0, kSourceFile, __LINE__, kLogModeError, GetInstanceID());
    return nullptr;
}

// For a value-type parameter the argument must be the address of the raw value, for a reference
// type the object itself, as mono_runtime_invoke expects.
MonoObject* MonoBehaviour::InvokeMethodWithArgument(MonoMethod* method, void* argument, MonoObject** exception)
{
    void* arguments[] = { argument };
    return mono_runtime_invoke(method, GetInstance(), arguments, exception);
}

void MonoBehaviour::DeliverEngineMessage(int messageID, MessageData& data)
{
    MonoMethod* method = GetCachedMethod(kMessageSlotBase + messageID);
    if (method == nullptr || GetInstance() == nullptr)
        return;
    const MessageIdentifier message = GetMessageHandler().GetMessageIdentifier(messageID);
    // Only messages marked kOnlyWhenEnabled are held back from a disabled behaviour; the others
    // still arrive.
    if (!GetEnabled() && (message.options & MessageIdentifier::kOnlyWhenEnabled) != 0)
        return;

    MonoClass* parameterClass = ParameterCount(method) == 1 ? mono_class_from_mono_type(FirstParameter(method)) : nullptr;
    // Decides between address and object. For an int message of 5, a method that takes an int gets
    // the address of intValue, while one that takes object gets a boxed 5.
    const bool valueParameter = parameterClass != nullptr && mono_class_is_valuetype(parameterClass);
    // Copied to locals because the value is passed by address and must stay valid during the call.
    int32_t intValue = data.GetInt();
    MonoBoolean boolValue = data.GetBool();
    float floatValue = data.GetFloat();
    void* argument = nullptr;
    // Set only for the int, bool and float messages, whose values may need boxing below.
    MonoClass* valueClass = nullptr;
    switch (data.type)
    {
    case kNoMessageArgument:
        break;
    case kIntMessageArgument:
        argument = &intValue;
        valueClass = mono_get_int32_class();
        break;
    case kBoolMessageArgument:
        argument = &boolValue;
        valueClass = mono_get_boolean_class();
        break;
    case kFloatMessageArgument:
        argument = &floatValue;
        valueClass = mono_get_single_class();
        break;
    case kCollisionMessageArgument:
        // The script-side collision record arrives with the physics bindings; until then null.
        break;
    case kManagedObjectMessageArgument:
    {
        MonoObject* object = reinterpret_cast<MonoObject*>(data.data);
        if (object != nullptr && parameterClass != nullptr)
        {
            MonoClass* argumentClass = mono_object_get_class(object);
            if (!DerivesFrom(argumentClass, parameterClass))
            {
                ReportLogMessageString(FormatString("%s couldn't be called because the expected parameter %s doesn't match %s.", mono_method_get_name(method), mono_class_get_name(argumentClass), mono_class_get_name(parameterClass)), 0, kSourceFile, __LINE__, kLogModeError, GetInstanceID());
                return;
            }
        }
        // A boxed value is unwrapped for a value-type parameter. Null is passed on as it is, since
        // there is nothing to unbox.
        argument = object != nullptr && valueParameter ? mono_object_unbox(object) : object;
        break;
    }
    default:
        // Any other message type is taken to carry a native Object, so a new type with different
        // data needs its own case above.
        argument = ObjectToScriptingObject(reinterpret_cast<Object*>(data.data));
        break;
    }
    // A parameter of class object takes the value boxed, not its address.
    if (valueClass != nullptr && parameterClass != nullptr && !valueParameter)
        argument = mono_value_box(mono_domain_get(), valueClass, argument);

    const InstanceID instanceID = GetInstanceID();
    MonoObject* exception = nullptr;
    MonoObject* result = ParameterCount(method) == 0 ? mono_runtime_invoke(method, GetInstance(), nullptr, &exception) : InvokeMethodWithArgument(method, argument, &exception);
    if (exception != nullptr)
        LogScriptingException(exception, instanceID);
    else if (SurvivedCall(this, instanceID))
        StartCoroutineIfEnumerator(*this, method, result);
}

void MonoBehaviour::RenderImageCallback(Object* behaviourObject, Object* source, Object* destination)
{
    MonoBehaviour& behaviour = *static_cast<MonoBehaviour*>(behaviourObject);
    if (behaviour.GetInstance() == nullptr)
        return;
    const InstanceID instanceID = behaviour.GetInstanceID();
    behaviour.RunStartOnce();
    // Looked up after Start, which may have changed or dropped the script.
    MonoMethod* method = behaviour.GetCachedMethod(kSlotRenderImage);
    if (method == nullptr || !SurvivedCall(&behaviour, instanceID))
        return;
    void* arguments[] = { ObjectToScriptingObject(source), ObjectToScriptingObject(destination) };
    MonoObject* exception = nullptr;
    mono_runtime_invoke(method, behaviour.GetInstance(), arguments, &exception);
    if (exception != nullptr)
        LogScriptingException(exception, instanceID);
}

// Takes one event through the script's OnGUI. The native event is copied into a managed one, the
// GUI state is set up from it, the script runs, and the managed event is copied back so that
// changes made by the script reach the caller. The result is true only when the event ends up
// marked as used.
bool MonoBehaviour::DoGUI(NativeGUIEvent& event, bool beginLayout, bool endLayout, bool handleWindows, int skinMode)
{
    if (GetInstance() == nullptr || GetCachedMethod(kSlotOnGUI) == nullptr)
        return false;
    const InstanceID instanceID = GetInstanceID();
    RunStartOnce();
    MonoMethod* onGUI = GetCachedMethod(kSlotOnGUI);
    if (onGUI == nullptr || !SurvivedCall(this, instanceID))
        return false;
    if (ParameterCount(onGUI) != 0)
    {
        ReportLogMessage("Trying to call input method with no parameters but method requires parameters", 0, kSourceFile, __LINE__, kLogModeError, instanceID);
        return false;
    }

    MonoManager& manager = GetMonoManager();
    const CommonScriptingClasses& common = manager.GetCommonClasses();
    MonoObject* idList = GetScriptGUIIDList();
    MonoObject* managedEvent = manager.NewScriptObjectOfClass(common.guiEvent);
    CopyGUIEventToScripting(event, managedEvent);
    // The managed objects stay on this stack while scripts run: the collector scans it.
    CallSetBeginGUIArguments(managedEvent, skinMode, instanceID, beginLayout, idList);
    CallBeginGUI();

    MonoObject* exception = nullptr;
    if (void* entry = (*m_FastCalls)[kSlotOnGUI])
        reinterpret_cast<ParameterlessThunk>(entry)(GetInstance(), reinterpret_cast<MonoException**>(&exception));
    else
        mono_runtime_invoke(onGUI, GetInstance(), nullptr, &exception);
    if (exception != nullptr)
    {
        void* arguments[] = { exception };
        // EndGUIFromException decides what the exception means. On true it is not logged and the
        // event is still copied back. On false it is logged and the caller's event stays as it was
        // before the call.
        if (!IsManagedTrue(manager.CallEngineStaticByName("GUIUtility", "EndGUIFromException", arguments)))
        {
            LogScriptingException(exception, instanceID);
            return false;
        }
    }
    else
        CallEndGUI(endLayout, handleWindows, idList);
    CopyGUIEventFromScripting(managedEvent, event);
    return event.type == NativeGUIEvent::kUsed;
}

// Creates the managed list on first use and replaces it when its target is gone or its native
// pointer was cleared. The native list stays the same through a replacement, so its contents carry
// over to the new managed object.
MonoObject* MonoBehaviour::GetScriptGUIIDList()
{
    if (m_GUIIDList == nullptr)
        m_GUIIDList = std::make_unique<GUIIDListRecord>();
    GUIIDListRecord& record = *m_GUIIDList;
    if (record.handle != 0)
    {
        MonoObject* existing = mono_gchandle_get_target(record.handle);
        if (existing != nullptr && FirstFieldOf<IDList*>(existing) != nullptr)
            return existing;
        mono_gchandle_free(record.handle);
        record.handle = 0;
        MonoScript* script = m_Script.Resolve();
        ReportLogMessageString(FormatString("GUI ID List is invalid. Recreating GUI ID List: %s class: %s", GetName(), script != nullptr ? script->GetScriptClassName().c_str() : ""), 0, kSourceFile, __LINE__, kLogModeError, GetInstanceID());
    }
    MonoObject* list = GetMonoManager().NewScriptObjectOfClass(GetMonoManager().GetCommonClasses().idList);
    RunConstructorLogged(list);
    // Written after the constructor has run, so that nothing the constructor does to the field can
    // overwrite the address.
    FirstFieldOf<IDList*>(list) = &record.list;
    // The pinned handle keeps the list alive and in place between GUI events, when no script may
    // be referring to it.
    record.handle = mono_gchandle_new(list, true);
    return list;
}

namespace
{
    MonoClass* AsClass(ScriptingClass* klass)
    {
        return reinterpret_cast<MonoClass*>(klass);
    }

    // An unchecked cast, as in AsBehaviour below: whoever calls a hook must pass an object of the
    // right class.
    MonoScript& AsScript(Object& script)
    {
        return static_cast<MonoScript&>(script);
    }

    MonoBehaviour& AsBehaviour(Corvid::Component& component)
    {
        return static_cast<MonoBehaviour&>(component);
    }

    // Appends to the list without clearing it and leaves it alone when the manager, the method or
    // the class is null. A null array counts as empty, and types that give no class are skipped.
    void GetRequiredComponents(ScriptingClass* klass, std::vector<ScriptingClass*>& out)
    {
        MonoManager* manager = GetMonoManagerPtr();
        MonoMethod* method = manager != nullptr ? manager->GetCommonClasses().getRequiredComponents : nullptr;
        if (method == nullptr || klass == nullptr)
            return;
        void* arguments[] = { mono_type_get_object(mono_domain_get(), mono_class_get_type(AsClass(klass))) };
        MonoArray* types = reinterpret_cast<MonoArray*>(manager->CallStaticScriptMethod(method, arguments));
        for (size_t i = 0; i < GetScriptingArrayLengthOrZero(types); ++i)
        {
            MonoReflectionType* type = mono_array_get(types, MonoReflectionType*, i);
            if (MonoClass* required = GetClassFromReflectionType(type))
                out.push_back(reinterpret_cast<ScriptingClass*>(required));
        }
    }

    // A generic instance, or a generic definition (its metadata name carries the arity).
    bool IsGenericClass(ScriptingClass* klass)
    {
        // A List of int reports GENERICINST. The definition it comes from does not, but its
        // metadata name ends in a backtick and the number of type parameters.
        return mono_type_get_type(mono_class_get_type(AsClass(klass))) == MONO_TYPE_GENERICINST || strchr(mono_class_get_name(AsClass(klass)), '`') != nullptr;
    }

    Object* FindScriptForClass(ScriptingClass* klass)
    {
        MonoManager* manager = GetMonoManagerPtr();
        return manager != nullptr ? manager->FindScriptByClass(AsClass(klass)) : nullptr;
    }

    Object* FindScriptByClassName(const char* className)
    {
        MonoManager* manager = GetMonoManagerPtr();
        return manager != nullptr ? manager->FindScriptByClassName(className) : nullptr;
    }

    // Filled by position, so the entries must stay in the order in which ScriptComponentHooks
    // declares its members. Several share a signature, and swapping two of those would still
    // compile. The table has static lifetime because InstallScriptComponentHooks hands out its
    // address.
    const ScriptComponentHooks kScriptComponentHooks = {
        [](Object& script) { return (int)AsScript(script).GetScriptState(); },
        [](Object& script) { return AsScript(script).IsEditorScript(); },
        [](Object& script) { return reinterpret_cast<ScriptingClass*>(AsScript(script).GetScriptClass()); },
        [](ScriptingClass* klass) { return (mono_class_get_flags(AsClass(klass)) & MONO_TYPE_ATTR_INTERFACE) != 0; },
        IsGenericClass,
        GetRequiredComponents,
        [](ScriptingClass* klass) { return std::string(mono_class_get_namespace(AsClass(klass))); },
        [](ScriptingClass* klass) { return std::string(mono_class_get_name(AsClass(klass))); },
        [](ScriptingClass* klass, ScriptingClass* base) {
            // Unlike DerivesFrom, this accepts null on either side and answers false.
            return klass != nullptr && base != nullptr && (klass == base || mono_class_is_subclass_of(AsClass(klass), AsClass(base), true));
        },
        FindScriptForClass,
        FindScriptByClassName,
        [](int classID) { return reinterpret_cast<ScriptingClass*>(GetScriptingClassForClassID(classID)); },
        [](Corvid::Component& component, InstanceID script) { AsBehaviour(component).SetScript(PPtr<MonoScript>::FromInstanceID(script)); },
        [](Corvid::Component& component) -> Object* { return AsBehaviour(component).GetScript(); },
        [](Corvid::Component& component) { return AsBehaviour(component).GetInstance() != nullptr; },
        [](Corvid::Component& component) { return AsBehaviour(component).IsDestroying(); },
        [](Corvid::Component& component) { return AsBehaviour(component).DisableBeforeUnload(); },
        [](Corvid::Component& component) { AsBehaviour(component).BuildScriptInstance(nullptr); },
        [] { mono_gc_collect(mono_gc_max_generation()); },
    };
}

void InstallScriptComponentHooks()
{
    SetScriptComponentHooks(&kScriptComponentHooks);
}
