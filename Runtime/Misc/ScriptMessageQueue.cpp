/*
 * Queues script calls from native code and delivers them in order. Appending copies entries under
 * the lock; the drain finds each target by scene path, converts the argument to a managed value
 * and sends it. Failed deliveries are logged and dropped, not retried.
 */
#include "Runtime/Misc/ScriptMessageQueue.h"
#include <string>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Scripting/ScriptObjectOperations.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const int kMaximumArgumentNesting = 10;

// Only the drain on the main thread converts.
int s_ArgumentNesting = 0;

// Its destructor lowers the depth on every return path, including the early one taken when the
// limit is exceeded.
struct NestingScope
{
    NestingScope() { ++s_ArgumentNesting; }
    ~NestingScope() { --s_ArgumentNesting; }
};
}

ScriptMessageQueue& GetScriptMessageQueue()
{
    // Static initialisation is thread-safe; never destroyed, so late plug-in threads still find it.
    static ScriptMessageQueue* const queue = new ScriptMessageQueue;
    return *queue;
}

void ScriptMessageQueue::Append(size_t count, const QueuedScriptMessage* entries)
{
    Mutex::AutoLock lock(m_Lock);
    m_Entries.insert(m_Entries.end(), entries, entries + count);
}

size_t ScriptMessageQueue::GetCount()
{
    Mutex::AutoLock lock(m_Lock);
    return m_Entries.size();
}

void ScriptMessageQueue::DispatchAll()
{
    // Held for the whole drain, so a delivery that queues a message takes it again on the same
    // thread; the mutex must allow that.
    Mutex::AutoLock lock(m_Lock);
    // A delivery may queue more on this thread: the count is read again each time
    // and the entry is not held across the call.
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        // Copied because an append during delivery can reallocate the vector, and both names are
        // still needed afterwards for the log.
        const std::string name = m_Entries[i].objectName.GetOrEmpty();
        const std::string method = m_Entries[i].methodName.GetOrEmpty();
        Transform* transform = FindTransformByScenePath(name.c_str());
        if (transform == nullptr)
        {
            ConsolePrintf("SendMessage: object %s not found!\n", name.c_str());
            continue;
        }
        MonoObject* value = ConvertMessageArgument(m_Entries[i].argument);
        if (!SendMessageToScripts(transform->GetGameObject(), method.c_str(), value))
            ConsolePrintf("SendMessage: object %s does not have receiver for function %s!\n", name.c_str(), method.c_str());
    }
    // Cleared only after the loop, so messages appended by deliveries have been handled too.
    m_Entries.clear();
}

void QueueScriptMessage(const char* objectName, const char* methodName, const char* message)
{
    const QueuedScriptMessage entry{OwnedCString(objectName), OwnedCString(methodName), ScriptMessageArgument(message)};
    GetScriptMessageQueue().Append(1, &entry);
}

void DispatchQueuedScriptMessages()
{
    GetScriptMessageQueue().DispatchAll();
}

MonoObject* ConvertMessageArgument(const ScriptMessageArgument& argument)
{
    const NestingScope scope;
    // The outermost value is level 1: level 10 is still converted, and an array there gets null
    // for each of its elements.
    if (s_ArgumentNesting > kMaximumArgumentNesting)
        return nullptr;
    MonoDomain* domain = mono_domain_get();
    switch (argument.type)
    {
    case ScriptMessageArgument::kInt:
    {
        int32_t value = argument.intValue;
        // Boxing copies the value from the given address into a managed object, so a local
        // variable is sufficient.
        return mono_value_box(domain, GetMonoManager().GetCommonClasses().int32, &value);
    }
    case ScriptMessageArgument::kFloat:
    {
        float value = argument.floatValue;
        return mono_value_box(domain, GetMonoManager().GetCommonClasses().floatSingle, &value);
    }
    case ScriptMessageArgument::kString:
        return reinterpret_cast<MonoObject*>(CreateScriptingString(argument.string.GetOrEmpty()));
    case ScriptMessageArgument::kArray:
    {
        // The collector moves objects: elements go in through the write barrier.
        MonoArray* array = mono_array_new(domain, mono_get_object_class(), argument.array.size());
        for (size_t k = 0; k < argument.array.size(); ++k)
            mono_array_setref(array, k, ConvertMessageArgument(argument.array[k]));
        return reinterpret_cast<MonoObject*>(array);
    }
    default:
        return nullptr;
    }
}
