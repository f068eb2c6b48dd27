#include "Runtime/ExportGenerated/iPhonePlayer-armv7/BaseClass.h"

#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Mono/RegisterAllInternalCalls.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
    MonoBehaviour& BehaviourOrRaise(MonoObject* self)
    {
        Object* behaviour = ScriptingWrapperToObject(self, kClassIDMonoBehaviour);
        if (behaviour == nullptr)
            RaiseNullException();
        return *static_cast<MonoBehaviour*>(behaviour);
    }

    // Finaliser thread: only the operation's guarded count is touched.
    void AsyncOperation_InternalDestroy(MonoObject* self)
    {
        AsyncOperation*& operation = FirstFieldOf<AsyncOperation*>(self);
        if (operation == nullptr)
            return;
        operation->Release();
        operation = nullptr;
    }

    // Finaliser thread.
    void Coroutine_ReleaseCoroutine(MonoObject* self)
    {
        Coroutine*& coroutine = FirstFieldOf<Coroutine*>(self);
        ReleaseCoroutine(coroutine);
        coroutine = nullptr;
    }

    MonoObject* MonoBehaviour_StartCoroutine(MonoObject* self, MonoString* methodName, MonoObject* value)
    {
        MonoBehaviour& behaviour = BehaviourOrRaise(self);
        char* name = mono_string_to_utf8(methodName);
        Coroutine* coroutine = StartCoroutineByMethodName(behaviour, name != nullptr ? name : "", value);
        mono_free(name);
        return WrapCoroutineRecord(coroutine);
    }

    MonoObject* MonoBehaviour_StartCoroutine_Auto(MonoObject* self, MonoObject* routine)
    {
        if (routine == nullptr)
            RaiseNullReferenceException("(null)");
        MonoBehaviour& behaviour = BehaviourOrRaise(self);
        return WrapCoroutineRecord(StartCoroutineFromEnumerator(behaviour, routine));
    }
}

MonoObject* WrapAsyncOperation(AsyncOperation* operation)
{
    if (operation == nullptr)
        return nullptr;
    MonoObject* wrapper = GetMonoManager().NewScriptObjectOfClass(GetMonoManager().GetCommonClasses().asyncOperation);
    if (wrapper == nullptr)
        return nullptr;
    operation->Retain();
    FirstFieldOf<AsyncOperation*>(wrapper) = operation;
    return wrapper;
}

void RegisterAsyncOperationBindings()
{
    RegisterInternalCall("CorvidEngine.AsyncOperation::InternalDestroy", (const void*)&AsyncOperation_InternalDestroy);
}

void RegisterCoroutineBindings()
{
    RegisterInternalCall("CorvidEngine.Coroutine::ReleaseCoroutine", (const void*)&Coroutine_ReleaseCoroutine);
}

void RegisterMonoBehaviourBindings()
{
    RegisterInternalCall("CorvidEngine.MonoBehaviour::StartCoroutine", (const void*)&MonoBehaviour_StartCoroutine);
    RegisterInternalCall("CorvidEngine.MonoBehaviour::StartCoroutine_Auto", (const void*)&MonoBehaviour_StartCoroutine_Auto);
}
