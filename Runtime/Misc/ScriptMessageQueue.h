#pragma once
#include <cstddef>
#include <vector>
#include "Runtime/Misc/ScriptMessageArgument.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Threads/Mutex.h"

// A call of a script method on the game object at a scene path.
struct QueuedScriptMessage
{
    OwnedCString objectName;
    OwnedCString methodName;
    ScriptMessageArgument argument;
};

// Messages from native code on any thread to scripts, delivered by the main
// thread once per frame in queue order. Delivery holds the lock, so a script
// may queue more in the same drain while other threads wait for it to end.
class ScriptMessageQueue
{
public:
    void Append(size_t count, const QueuedScriptMessage* entries);
    void DispatchAll();
    size_t GetCount();

private:
    Mutex m_Lock;
    std::vector<QueuedScriptMessage> m_Entries;
};

// Created on first use, from whichever thread, and kept until the process ends.
ScriptMessageQueue& GetScriptMessageQueue();

// The entry point of native plug-ins; any argument may be null.
void QueueScriptMessage(const char* objectName, const char* methodName, const char* message);
// The drain of the player loop: main thread.
void DispatchQueuedScriptMessages();

// The managed value of an argument in the current domain; null for type 1 and
// for anything nested deeper than 10 levels.
MonoObject* ConvertMessageArgument(const ScriptMessageArgument& argument);
