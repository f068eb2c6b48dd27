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

    // A run of script behaviours: the behaviours (null once one leaves during a call),
    // their instance IDs for reports, and the pinned managed array of their delegate
    // slots. Kept runs of whole key lists stay valid while nothing joins, leaves or
    // loses its instance.
    struct RunRecord
    {
        unsigned serial = 0;
        std::vector<MonoBehaviour*> behaviours;
        std::vector<InstanceID> instanceIDs;
        MonoArray* slots = nullptr;
        int32_t* slotData = nullptr;
        uint32_t slotsHandle = 0;
        size_t capacity = 0;
        // What the kept run was valid for.
        bool kept = false;
        uint64_t changes = 0;
        unsigned generation = 0;
    };

    ManagedDispatcher s_Dispatcher;
    // Runs kept for whole key lists (index = kept number - 1) and the one for other runs.
    std::vector<RunRecord*> s_KeptRuns;
    RunRecord s_ScratchRun;
    RunRecord* s_Calling = nullptr;
    unsigned s_NextSerial = 0;
    unsigned s_Generation = 0;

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

    void EnsureSlotCapacity(RunRecord& record, size_t count)
    {
        if (record.capacity >= count && record.slots != nullptr)
            return;
        if (record.slotsHandle != 0)
            mono_gchandle_free(record.slotsHandle);
        size_t capacity = record.capacity < 64 ? 64 : record.capacity;
        while (capacity < count)
            capacity *= 2;
        record.slots = mono_array_new(mono_domain_get(), mono_get_int32_class(), capacity);
        // Pinned: the native side writes the slots in place between calls.
        record.slotsHandle = mono_gchandle_new(reinterpret_cast<MonoObject*>(record.slots), true);
        record.slotData = GetScriptingArrayStart<int32_t>(record.slots);
        record.capacity = capacity;
    }

    // Calls entries [start, end) through the managed loop; each exception is logged
    // against the behaviour that raised it and the loop goes on after it.
    void CallThroughManagedLoop(const ManagedDispatcher& dispatcher, RunRecord& record, int start, int end)
    {
        while (start < end)
        {
            MonoObject* raised = nullptr;
            MonoException* failure = nullptr;
            const int stopped = dispatcher.run(record.slots, start, end, &raised, &failure);
            if (failure != nullptr)
            {
                LogScriptingException(reinterpret_cast<MonoObject*>(failure), 0);
                return;
            }
            if (stopped >= end || raised == nullptr)
                return;
            LogScriptingException(raised, record.instanceIDs[stopped]);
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
    static const ScriptBehaviourRunner kRunner = { &ScriptPassDispatcher::CallRun, &ScriptPassDispatcher::CallKeptRun };
    InvalidateKeptRuns();
    SetScriptBehaviourRunner(enabled ? &kRunner : nullptr);
}

void ScriptPassDispatcher::InvalidateKeptRuns()
{
    ++s_Generation;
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
    if (s_Calling == nullptr || run != s_Calling->serial || position < 0 || position >= (int)s_Calling->behaviours.size())
        return;
    s_Calling->behaviours[position] = nullptr;
    s_Calling->slotData[position] = -1;
}

bool ScriptPassDispatcher::CallKeptRun(uint32_t kept, BehaviourPassKind pass, uint64_t changes)
{
    const ManagedDispatcher* dispatcher = GetDispatcher();
    if (s_Calling != nullptr || dispatcher == nullptr || kept == 0 || kept > s_KeptRuns.size())
        return false;
    RunRecord& record = *s_KeptRuns[kept - 1];
    if (!record.kept || record.changes != changes || record.generation != s_Generation)
        return false;
    s_Calling = &record;
    CallThroughManagedLoop(*dispatcher, record, 0, (int)record.behaviours.size());
    s_Calling = nullptr;
    return true;
}

void ScriptPassDispatcher::CallRun(Behaviour* const* behaviours, int count, BehaviourPassKind pass, uint32_t* keep, uint64_t changes)
{
    const ManagedDispatcher* dispatcher = GetDispatcher();
    if (s_Calling != nullptr || dispatcher == nullptr)
    {
        RunEachInTurn(behaviours, count, pass);
        return;
    }
    RunRecord* chosen = &s_ScratchRun;
    if (keep != nullptr)
    {
        if (*keep == 0)
        {
            s_KeptRuns.push_back(new RunRecord());
            *keep = (uint32_t)s_KeptRuns.size();
        }
        chosen = s_KeptRuns[*keep - 1];
    }
    RunRecord& record = *chosen;
    const unsigned generation = s_Generation;
    EnsureSlotCapacity(record, (size_t)count);
    record.serial = ++s_NextSerial;
    record.kept = false;
    record.behaviours.resize(count);
    record.instanceIDs.resize(count);
    s_Calling = &record;
    // Every behaviour gets its place before any is called, so that one destroyed by an
    // earlier call is never touched again. Those already started and bound take their slots now.
    bool allBound = true;
    for (int i = 0; i < count; ++i)
    {
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(behaviours[i]);
        record.behaviours[i] = behaviour;
        record.instanceIDs[i] = behaviour->GetInstanceID();
        behaviour->SetRunPosition(pass, record.serial, i);
        record.slotData[i] = behaviour->GetStartedPassCallSlot(pass);
        allBound = allBound && record.slotData[i] >= 0;
    }

    const int passSlot = MonoBehaviour::PassMethodSlot(pass);
    for (int next = 0; next < count;)
    {
        // Entries that can go to the managed loop together, from next on; the others bind first.
        int end = next;
        for (; end < count; ++end)
        {
            MonoBehaviour* behaviour = record.behaviours[end];
            if (behaviour == nullptr)
                record.slotData[end] = -1;
            else if (record.slotData[end] < 0)
            {
                const int slot = behaviour->IsReadyForScriptRun(pass) ? behaviour->GetPassCallSlot(pass) : -1;
                if (slot < 0)
                    break;
                record.slotData[end] = slot;
            }
        }
        CallThroughManagedLoop(*dispatcher, record, next, end);
        if (end == count)
            break;
        // One that must go through the engine's own call: its Start first, or no delegate.
        if (MonoBehaviour* behaviour = record.behaviours[end])
            behaviour->RunPassMethod(passSlot);
        next = end + 1;
    }
    s_Calling = nullptr;
    // A whole list whose behaviours were all bound from the start and none of which left
    // can be called as it is next time, unless something joins, leaves or is dropped.
    record.kept = keep != nullptr && allBound && generation == s_Generation;
    record.changes = changes;
    record.generation = generation;
}
