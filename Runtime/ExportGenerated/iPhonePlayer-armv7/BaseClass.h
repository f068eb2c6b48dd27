#pragma once
#include "Runtime/Mono/MonoIncludes.h"

class AsyncOperation;

// A new managed AsyncOperation for the operation, which keeps one reference for it until
// the managed object's finaliser drops it; null for null.
MonoObject* WrapAsyncOperation(AsyncOperation* operation);
// Object.DontDestroyOnLoad and Application.DontDestroyOnLoad: a null or dead object is ignored.
void DontDestroyOnLoadFromScript(MonoObject* object);

void RegisterAsyncOperationBindings();
void RegisterBehaviourBindings();
void RegisterComponentBindings();
void RegisterCoroutineBindings();
void RegisterMonoBehaviourBindings();
void RegisterObjectBindings();
void RegisterResourcesBindings();
void RegisterScriptableObjectBindings();
void RegisterTextAssetBindings();
