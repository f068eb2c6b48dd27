#pragma once
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Utilities/LinkedList.h"

#include <cstdint>

class AsyncOperation;
class MonoBehaviour;
class Object;

// One running script coroutine: the enumerator a script method returned, stepped by the
// delayed calls its yielded values schedule. Main thread only, except that the finaliser
// of its managed wrapper hands it to ReleaseCoroutine from the runtime's finaliser thread.
struct Coroutine
{
    Coroutine();
    ~Coroutine();
    Coroutine(const Coroutine&) = delete;
    Coroutine& operator=(const Coroutine&) = delete;

    MonoObject* m_Enumerator = nullptr;
    uint32_t m_EnumeratorHandle = 0;
    MonoMethod* m_Method = nullptr;  // null when started from an enumerator
    MonoMethod* m_MoveNext = nullptr;
    MonoMethod* m_Current = nullptr;
    void* m_MoveNextEntry = nullptr;
    void* m_CurrentEntry = nullptr;
    MonoBehaviour* m_Behaviour = nullptr;  // null once stopped
    int m_RefCount = 1;  // creation, plus one per pending continuation and the step in progress
    bool m_HasManagedWrapper = false;  // then the wrapper's finaliser frees the record
    bool m_IsFinished = false;
    bool m_IsReleased = false;  // the count reached 0 and the release work is done
    Coroutine* m_WaitingCoroutine = nullptr;  // the one coroutine that yielded this one
    Coroutine* m_WaitingFor = nullptr;
    AsyncOperation* m_AsyncOperation = nullptr;  // awaited, retained
    ListNode<Coroutine> m_Node;
};

// Null when the enumerator lacks MoveNext or Current (logged), or when the first step finished it.
Coroutine* CreateScriptCoroutine(MonoBehaviour& behaviour, MonoObject* enumerator, MonoMethod* method);
// Only when the method returns IEnumerator is the result started.
Coroutine* StartCoroutineIfEnumerator(MonoBehaviour& behaviour, MonoMethod* method, MonoObject* returned);
Coroutine* StartCoroutineByMethodName(MonoBehaviour& behaviour, const char* name, MonoObject* argument);
Coroutine* StartCoroutineFromEnumerator(MonoBehaviour& behaviour, MonoObject* enumerator);
// The managed Coroutine for the record; null for null.
MonoObject* WrapCoroutineRecord(Coroutine* coroutine);

void CoroutineStep(Coroutine& coroutine);
void ResumeCoroutineCallback(Object* behaviour, void* coroutine);
void DropCoroutineReference(void* coroutine);
// From the finaliser thread: the record waits on a locked list for the main thread.
void ReleaseCoroutine(Coroutine* coroutine);
// Main thread: settles the records the finaliser handed over. Every coroutine entry point runs it.
void ProcessReleasedCoroutines();
void StopBehaviourCoroutines(MonoBehaviour& behaviour);
// Records not yet freed, finished ones waiting for their wrapper's finaliser included.
int GetLiveCoroutineCount();
