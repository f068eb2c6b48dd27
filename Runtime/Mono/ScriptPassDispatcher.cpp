#include "Runtime/Mono/ScriptPassDispatcher.h"

#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Utilities/LogAssert.h"

#include <vector>

namespace
{
    const char* const kSourceFile = "Runtime/Mono/ScriptPassDispatcher";

    typedef int (*RunThunk)(MonoArray* slots, int start, int end, MonoObject** raised, MonoException** exception);

    // The managed side, resolved once per engine module.
    struct ManagedDispatcher
    {
        MonoImage* engineImage = nullptr;
        MonoMethod* bind = nullptr;
        MonoMethod* release = nullptr;
        RunThunk run = nullptr;
    };

    // The run being called: its behaviours (null once one leaves), their instance IDs
    // for reports, and the pinned managed array of their delegate slots.
    struct RunningRun
    {
        bool active = false;
        // Numbers the runs, so that a behaviour's place in an ended run is simply stale.
        unsigned serial = 0;
        std::vector<MonoBehaviour*> behaviours;
        std::vector<InstanceID> instanceIDs;
        MonoArray* slots = nullptr;
        int32_t* slotData = nullptr;
        uint32_t slotsHandle = 0;
        size_t capacity = 0;
    };

    ManagedDispatcher s_Dispatcher;
    RunningRun s_Run;

    const ManagedDispatcher* GetDispatcher()
    {
        MonoManager* manager = GetMonoManagerPtr();
        MonoImage* engine = manager != nullptr ? manager->GetEngineImage() : nullptr;
        if (engine == nullptr)
            return nullptr;
        if (s_Dispatcher.engineImage != engine)
        {
            s_Dispatcher = ManagedDispatcher();
            s_Dispatcher.engineImage = engine;
            if (MonoClass* klass = mono_class_from_name(engine, "CorvidEngine", "BehaviourPassDispatcher"))
            {
                s_Dispatcher.bind = mono_class_get_method_from_name(klass, "Bind", 2);
                s_Dispatcher.release = mono_class_get_method_from_name(klass, "Release", 1);
                MonoMethod* run = mono_class_get_method_from_name(klass, "Run", 4);
                s_Dispatcher.run = run != nullptr ? reinterpret_cast<RunThunk>(mono_method_get_unmanaged_thunk(run)) : nullptr;
            }
        }
        return s_Dispatcher.bind != nullptr && s_Dispatcher.release != nullptr && s_Dispatcher.run != nullptr ? &s_Dispatcher : nullptr;
    }

    void EnsureSlotCapacity(size_t count)
    {
        if (s_Run.capacity >= count && s_Run.slots != nullptr)
            return;
        if (s_Run.slotsHandle != 0)
            mono_gchandle_free(s_Run.slotsHandle);
        size_t capacity = s_Run.capacity < 64 ? 64 : s_Run.capacity;
        while (capacity < count)
            capacity *= 2;
        s_Run.slots = mono_array_new(mono_domain_get(), mono_get_int32_class(), capacity);
        // Pinned: the native side writes the slots in place between calls.
        s_Run.slotsHandle = mono_gchandle_new(reinterpret_cast<MonoObject*>(s_Run.slots), true);
        s_Run.slotData = GetScriptingArrayStart<int32_t>(s_Run.slots);
        s_Run.capacity = capacity;
    }

    // Calls entries [start, end) through the managed loop; each exception is logged
    // against the behaviour that raised it and the loop goes on after it.
    void CallThroughManagedLoop(const ManagedDispatcher& dispatcher, int start, int end)
    {
        while (start < end)
        {
            MonoObject* raised = nullptr;
            MonoException* failure = nullptr;
            const int stopped = dispatcher.run(s_Run.slots, start, end, &raised, &failure);
            if (failure != nullptr)
            {
                LogScriptingException(reinterpret_cast<MonoObject*>(failure), 0);
                return;
            }
            if (stopped >= end || raised == nullptr)
                return;
            LogScriptingException(raised, s_Run.instanceIDs[stopped]);
            start = stopped + 1;
        }
    }

    // The one-by-one route of a nested pass: each behaviour still registered and in a manager.
    void RunEachInTurn(Behaviour* const* behaviours, int count, BehaviourPassKind pass)
    {
        std::vector<InstanceID> instanceIDs;
        for (int i = 0; i < count; ++i)
            instanceIDs.push_back(behaviours[i]->GetInstanceID());
        for (int i = 0; i < count; ++i)
        {
            if (LookupInstanceMap(instanceIDs[i]) == behaviours[i] && behaviours[i]->IsAddedToManager())
                static_cast<MonoBehaviour*>(behaviours[i])->RunPassMethod(MonoBehaviour::PassMethodSlot(pass));
        }
    }
}

void ScriptPassDispatcher::SetEnabled(bool enabled)
{
    SetScriptBehaviourRunRunner(enabled ? &ScriptPassDispatcher::RunScripts : nullptr);
}

int ScriptPassDispatcher::BindPassMethod(MonoObject* instance, MonoMethod* method)
{
    const ManagedDispatcher* dispatcher = GetDispatcher();
    if (dispatcher == nullptr || instance == nullptr || method == nullptr)
        return -1;
    void* arguments[] = { instance, mono_method_get_object(mono_domain_get(), method, mono_method_get_class(method)) };
    MonoObject* exception = nullptr;
    MonoObject* slot = mono_runtime_invoke(dispatcher->bind, nullptr, arguments, &exception);
    if (exception != nullptr || slot == nullptr)
        return -1;
    return *static_cast<int32_t*>(mono_object_unbox(slot));
}

void ScriptPassDispatcher::ReleasePassMethod(int slot)
{
    if (!IsManagedRuntimeRunning())
        return;
    const ManagedDispatcher* dispatcher = GetDispatcher();
    if (dispatcher == nullptr)
        return;
    void* arguments[] = { &slot };
    MonoObject* exception = nullptr;
    mono_runtime_invoke(dispatcher->release, nullptr, arguments, &exception);
}

void ScriptPassDispatcher::ForgetRunEntry(unsigned run, int position)
{
    if (!s_Run.active || run != s_Run.serial || position < 0 || position >= (int)s_Run.behaviours.size())
        return;
    s_Run.behaviours[position] = nullptr;
    s_Run.slotData[position] = -1;
}

void ScriptPassDispatcher::RunScripts(Behaviour* const* behaviours, int count, BehaviourPassKind pass)
{
    const ManagedDispatcher* dispatcher = GetDispatcher();
    if (s_Run.active || dispatcher == nullptr)
    {
        RunEachInTurn(behaviours, count, pass);
        return;
    }
    EnsureSlotCapacity((size_t)count);
    s_Run.active = true;
    const unsigned run = ++s_Run.serial;
    s_Run.behaviours.resize(count);
    s_Run.instanceIDs.resize(count);
    // Every behaviour gets its place before any is called, so that one destroyed by an
    // earlier call is never touched again. Those already started and bound take their slots now.
    for (int i = 0; i < count; ++i)
    {
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(behaviours[i]);
        s_Run.behaviours[i] = behaviour;
        s_Run.instanceIDs[i] = behaviour->GetInstanceID();
        behaviour->SetRunPosition(run, i);
        s_Run.slotData[i] = behaviour->GetStartedPassCallSlot(pass);
    }

    const int passSlot = MonoBehaviour::PassMethodSlot(pass);
    for (int next = 0; next < count;)
    {
        // Entries that can go to the managed loop together, from next on; the others bind first.
        int end = next;
        for (; end < count; ++end)
        {
            MonoBehaviour* behaviour = s_Run.behaviours[end];
            if (behaviour == nullptr)
                s_Run.slotData[end] = -1;
            else if (s_Run.slotData[end] < 0)
            {
                const int slot = behaviour->IsReadyForScriptRun(pass) ? behaviour->GetPassCallSlot(pass) : -1;
                if (slot < 0)
                    break;
                s_Run.slotData[end] = slot;
            }
        }
        CallThroughManagedLoop(*dispatcher, next, end);
        if (end == count)
            break;
        // One that must go through the engine's own call: its Start first, or no delegate.
        if (MonoBehaviour* behaviour = s_Run.behaviours[end])
            behaviour->RunPassMethod(passSlot);
        next = end + 1;
    }
    s_Run.active = false;
}
