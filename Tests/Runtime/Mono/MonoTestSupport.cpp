/*
 * Supplies what the Mono tests share: managers that clean up after themselves, shortcuts for
 * calling static script methods, a serialization round trip and the native functions that test
 * scripts call. The registration functions at the end prepare the process: engine classes must be
 * registered before a manager can be made, and internal calls before a module loads. After that a
 * test makes a loaded manager, and the script lookups go through the global manager, so they work
 * only while one exists.
 */
#include "MonoTestSupport.h"
#include "ScriptComponentFixture.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/NotificationManager.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Scripting/ScriptObjectOperations.h"

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Mono/NativePluginTable.h"
#include "Runtime/Mono/RegisterAllInternalCalls.h"

#include <gtest/gtest.h>

#include <cstring>

// The order has to agree with the kTest...Module constants, which tests use as indices into this
// list.
std::vector<std::string> TestModuleNames()
{
    return { "CorvidEngine.dll", "CorvidTestExtra.dll", "CorvidTestScripts.dll", "NoSuchModule.dll" };
}

// Lets unique_ptr end the manager through the engine's own destruction instead of delete, as the
// counterpart of the creation by class ID in NewTestManager.
void MonoManagerDestroyer::operator()(MonoManager* manager) const
{
    DestroyObjectNow(manager);
}

TestManagerPtr NewTestManager()
{
    // The cast below relies on the class ID: MonoManager must have been registered under it by
    // RegisterTestEngineClasses.
    Object* manager = CreateObjectOfClass(kClassIDMonoManager, kInstanceIDNone, kMemScriptManager, kCreationModeNormal);
    return TestManagerPtr(static_cast<MonoManager*>(manager));
}

TestManagerPtr MakeLoadedTestManager()
{
    TestManagerPtr manager = NewTestManager();
    // The names come first, since loading works from this list.
    manager->GetAssemblyNames() = TestModuleNames();
    manager->LoadAllScriptModules();
    return manager;
}

size_t CopyThroughWriter(Object& written, Object& read)
{
    BlockMemoryCacheWriter sink(kMemSerialization);
    BinaryWriteTransfer write(kNoTransferOptions);
    write.GetCachedWriter().InitWrite(sink);
    written.TransferWrite(write);
    // The exact byte count is taken before the writer is completed. Blocks have a fixed size and
    // the last one may be only partly filled, so the reader needs this number to know where the
    // data ends.
    size_t size = write.GetCachedWriter().GetPosition();
    write.GetCachedWriter().CompleteWriting();

    // Reads from the blocks the sink holds, so the sink must stay alive until EndRead.
    MemoryCacherReadBlocks source(sink.GetCacheBlocks(), size, BlockMemoryCacheWriter::kBlockSize);
    BinaryReadTransfer reader(kNoTransferOptions);
    reader.GetCachedReader().InitRead(source, 0, size);
    read.TransferRead(reader);
    reader.GetCachedReader().EndRead();
    return size;
}

MonoClass* TestScriptClass(const char* name)
{
    return GetMonoManager().FindClassInLoadedModules(name, "CorvidTests");
}

MonoMethod* TestScriptMethod(const char* className, const char* methodName)
{
    MonoClass* klass = TestScriptClass(className);
    // With -1 Mono matches the name whatever the parameter count, so overloads cannot be told
    // apart here. An unknown class gives null, like an unknown method.
    return klass != nullptr ? mono_class_get_method_from_name(klass, methodName, -1) : nullptr;
}

MonoObject* InvokeTestStatic(const char* className, const char* methodName, void** arguments)
{
    MonoMethod* method = TestScriptMethod(className, methodName);
    // EXPECT only records the failure and goes on, and ASSERT cannot be used in a function that
    // returns a value, hence the separate null check.
    EXPECT_NE(method, nullptr) << className << "." << methodName;
    if (method == nullptr)
        return nullptr;
    MonoObject* exception = nullptr;
    // The null instance is what limits this helper to static methods. Passing an exception slot
    // makes Mono hand the exception back, so it can be reported as a test failure.
    MonoObject* result = mono_runtime_invoke(method, nullptr, arguments, &exception);
    EXPECT_EQ(exception, nullptr) << className << "." << methodName << " threw";
    return result;
}

std::string InvokeTestStaticString(const char* className, const char* methodName, void** arguments)
{
    // The cast is unchecked, so the named method must return a string.
    return ConvertScriptingStringToUtf8(reinterpret_cast<MonoString*>(InvokeTestStatic(className, methodName, arguments)));
}

ConsoleCapture::ConsoleCapture()
{
    // GoogleTest allows one stdout capture at a time, so Finish must be called before another
    // ConsoleCapture is made.
    testing::internal::CaptureStdout();
}

std::string ConsoleCapture::Finish()
{
    m_Finished = true;
    return testing::internal::GetCapturedStdout();
}

using Corvid::GameObject;

namespace
{
    // Passed by address between script and native code, so the managed struct must have the same
    // three floats in the same order.
    struct Vector3Block
    {
        float x, y, z;
    };

    int Add(int a, int b)
    {
        return a + b;
    }

    // The braces build the whole vector before it is stored, so value and result may point to the
    // same block. (1, 2, 3) with factor 2 stores (2, 4, 6).
    void ScaleByReference(const Vector3Block* value, float factor, Vector3Block* result)
    {
        *result = { value->x * factor, value->y * factor, value->z * factor };
    }

    MonoString* Echo(MonoString* text)
    {
        return CppStringToScripting("echo:" + ScriptingStringToCpp(text));
    }

    void RaiseEngine(int value)
    {
        RaiseEngineException("Value %d is not accepted", value);
    }

    void RaiseLongEngine()
    {
        // Static: the raise skips this frame's destructors.
        static char text[6001];
        // Fills 6000 characters and leaves the last byte at its static zero, which ends the string
        // for %s.
        memset(text, 'x', sizeof(text) - 1);
        RaiseEngineException("%s", text);
    }

    // The shape of an instance member's binding: a dead wrapper raises before anything else.
    int InstanceIDOf(MonoObject* target)
    {
        Object* object = ScriptingWrapperToObject(target, kClassIDObject);
        if (object == nullptr)
            RaiseNullException();
        // Reached only with an object, because the raise above does not return.
        return object->GetInstanceID();
    }

    // Shared by the bindings below. It raises for a wrapper without a live game object, so they
    // can use the reference without a check of their own.
    GameObject* GameObjectArgument(MonoObject* wrapper)
    {
        Object* object = ScriptingWrapperToObject(wrapper, kClassIDGameObject);
        if (object == nullptr)
            RaiseNullException();
        return static_cast<GameObject*>(object);
    }

    void ScriptDestroy(MonoObject* target, float delay)
    {
        // Hands over the instance ID read from the wrapper instead of looking the object up; a
        // null target becomes kInstanceIDNone.
        DestroyObjectFromScript(target != nullptr ? reinterpret_cast<ScriptingObjectWrapper*>(target)->instanceID : kInstanceIDNone, delay);
    }

    void ScriptDestroyImmediate(MonoObject* target)
    {
        // Unlike the delayed form this needs the object itself, so the ID is looked up at once.
        DestroyObjectImmediate(target != nullptr ? LookupInstanceMap(reinterpret_cast<ScriptingObjectWrapper*>(target)->instanceID) : nullptr, false);
    }

    MonoObject* ScriptGetComponent(MonoObject* gameObject, MonoReflectionType* type)
    {
        return GetComponentOfType(*GameObjectArgument(gameObject), type);
    }

    MonoArray* ScriptGetComponents(MonoObject* gameObject, MonoReflectionType* type, MonoBoolean typed, MonoBoolean recursive, MonoBoolean includeInactive)
    {
        return GetComponentsOfType(*GameObjectArgument(gameObject), type, typed, recursive, includeInactive);
    }

    MonoObject* ScriptGetComponentByName(MonoObject* gameObject, MonoString* name)
    {
        GameObject* target = GameObjectArgument(gameObject);
        return GetComponentByName(*target, ScriptingStringToCpp(name));
    }

    MonoBoolean ScriptSendMessage(MonoObject* gameObject, MonoString* name, MonoObject* value)
    {
        return SendMessageToScripts(*GameObjectArgument(gameObject), name, value);
    }

    MonoBoolean ScriptSendMessageUpwards(MonoObject* gameObject, MonoString* name, MonoObject* value)
    {
        return SendMessageUpwards(*GameObjectArgument(gameObject), name, value);
    }

    MonoBoolean ScriptBroadcastMessage(MonoObject* gameObject, MonoString* name, MonoObject* value)
    {
        return BroadcastMessageToScripts(*GameObjectArgument(gameObject), name, value);
    }

    MonoArray* ScriptFindObjectsOfType(MonoReflectionType* type, int mode)
    {
        return FindAllObjectsOfType(type, FindObjectsMode(mode));
    }

    // Reached through the plugin table and not as an internal call; 7 gives 21.
    int TriplePlugin(int value)
    {
        return value * 3;
    }
}

// The order matters. Classes and their callbacks are entered first, then the registry is
// initialised from them, and the message identifiers are set up before the handler tables are
// built.
void RegisterTestEngineClasses()
{
    NamedObject::RegisterClass();
    GlobalGameManager::RegisterClass();
    GameObject::RegisterClass();
    Transform::RegisterClass();
    RegisterClassCallbacks(kClassIDBehaviour, nullptr, &Behaviour::InitializeClass, &Behaviour::CleanupClass);
    Behaviour::RegisterClass();
    RegisterClassInfo(kClassIDFlareLayer, kClassIDBehaviour, "FlareLayer", 0, nullptr, false);
    ScriptFixture::RegisterClasses();
    MonoManager::RegisterClass();
    DelayedCallManager::RegisterClass();
    RenderManager::RegisterClass();
    AnimationClip::RegisterClass();
    Animation::RegisterClass();
    NotificationManager::RegisterClass();
    NetworkManager::RegisterClass();
    // RegisterClass is handed over as a callback here, while the classes above call theirs
    // directly, so this has to happen before the registry is initialised.
    RegisterClassCallbacks(kClassIDNetworkView, &NetworkView::RegisterClass, &NetworkView::InitializeClass, nullptr);
    InitializeClassRegistry();
    InitializeMessageIdentifiers();
    RunClassPostInitCallbacks();
    BuildMessageHandlerTables();
    RegisterDefaultTagsAndLayers();
}

// Mono finds these functions by the text "Namespace.Class::Method", which must match the managed
// declaration exactly. The casts to a plain pointer remove the signature, so the compiler cannot
// notice when a parameter list differs from the script's.
void RegisterTestInternalCalls()
{
    RegisterInternalCall("CorvidTests.NativeProbes::Add", (const void*)Add);
    RegisterInternalCall("CorvidTests.NativeProbes::INTERNAL_CALL_Scale", (const void*)ScaleByReference);
    RegisterInternalCall("CorvidTests.NativeProbes::Echo", (const void*)Echo);
    RegisterInternalCall("CorvidTests.NativeProbes::RaiseEngine", (const void*)RaiseEngine);
    RegisterInternalCall("CorvidTests.NativeProbes::RaiseLongEngine", (const void*)RaiseLongEngine);
    RegisterInternalCall("CorvidTests.NativeProbes::InstanceIDOf", (const void*)InstanceIDOf);
    RegisterInternalCall("CorvidTests.ObjectOperationProbes::Destroy", (const void*)ScriptDestroy);
    RegisterInternalCall("CorvidTests.ObjectOperationProbes::DestroyImmediate", (const void*)ScriptDestroyImmediate);
    RegisterInternalCall("CorvidTests.ObjectOperationProbes::GetComponent", (const void*)ScriptGetComponent);
    RegisterInternalCall("CorvidTests.ObjectOperationProbes::GetComponents", (const void*)ScriptGetComponents);
    RegisterInternalCall("CorvidTests.ObjectOperationProbes::GetComponentByName", (const void*)ScriptGetComponentByName);
    RegisterInternalCall("CorvidTests.ObjectOperationProbes::SendMessage", (const void*)ScriptSendMessage);
    RegisterInternalCall("CorvidTests.ObjectOperationProbes::SendMessageUpwards", (const void*)ScriptSendMessageUpwards);
    RegisterInternalCall("CorvidTests.ObjectOperationProbes::BroadcastMessage", (const void*)ScriptBroadcastMessage);
    RegisterInternalCall("CorvidTests.ObjectOperationProbes::FindObjectsOfType", (const void*)ScriptFindObjectsOfType);
    // This and the next entry bind engine functions directly, without a wrapper above.
    RegisterInternalCall("CorvidTests.ObjectOperationProbes::TagFromString", (const void*)TagFromString);
    RegisterInternalCall("CorvidTests.ObjectOperationProbes::BindConstructed", (const void*)BindConstructedScriptableObject);
}

void RegisterTestPluginEntryPoints()
{
    RegisterNativePluginEntryPoint("_corvidTestTriple", (void*)TriplePlugin);
}
