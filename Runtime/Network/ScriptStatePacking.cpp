/*
 * Lets a managed script pack its own state through a native StatePacker. PackScriptState creates a
 * managed stream object, puts the packer's address in it and invokes the script's method; the
 * BitStream functions then find the packer again through that address. The address is cleared
 * after the call, because the packer belongs to the caller and may not outlive it.
 * RegisterBitStreamBindings has to run before a script uses the stream.
 */
#include "Runtime/Network/ScriptStatePacking.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Mono/RegisterAllInternalCalls.h"
#include "Runtime/Network/NetworkMessageInfo.h"
#include "Runtime/Network/StatePacker.h"

namespace
{
// The managed stream's first field holds the packer's address.
StatePacker*& PackerField(MonoObject* stream)
{
    // The field is taken to lie directly behind the object header, so the managed class must keep
    // a pointer-sized field in first place.
    return *reinterpret_cast<StatePacker**>(reinterpret_cast<char*>(stream) + sizeof(MonoObject));
}

StatePacker& Self(MonoObject* stream)
{
    // A stream whose field was cleared is treated like a null one. The dereference below relies on
    // the raise not returning.
    StatePacker* packer = stream != nullptr ? PackerField(stream) : nullptr;
    if (packer == nullptr)
        RaiseNullException();
    return *packer;
}

MonoBoolean BitStream_get_isReading(MonoObject* self) { return Self(self).IsReading(); }
void BitStream_SerializeBool(MonoObject* self, MonoBoolean& value)
{
    // The packer needs a C++ bool and the script passes a managed boolean by reference, so the
    // value is copied in and back out; the copy back is what delivers a received bit.
    bool flag = value != 0;
    Self(self).PackBool(flag);
    value = flag;
}
void BitStream_SerializeInt(MonoObject* self, int32_t& value) { Self(self).PackInt(value); }
void BitStream_SerializeFloat(MonoObject* self, float& value, float maxDelta) { Self(self).PackFloat(value, maxDelta); }
void BitStream_SerializeVector3(MonoObject* self, Vector3f& value, float maxDelta) { Self(self).PackVector3(value, maxDelta); }
void BitStream_SerializeQuaternion(MonoObject* self, Quaternionf& value, float maxDelta) { Self(self).PackQuaternion(value, maxDelta); }
void BitStream_SerializeViewID(MonoObject* self, NetworkViewID& value) { Self(self).PackViewID(value); }
}

bool PackScriptState(MonoBehaviour& script, StatePacker& packer, const NetworkMessageInfo& info)
{
    MonoMethod* method = script.GetCachedMethod(kSlotSerializeNetworkView);
    Corvid::GameObject* gameObject = script.GetGameObjectPtr();
    // Nothing is packed for a script that cannot run, so the answer covers just what the packer
    // held before.
    if (method == nullptr || script.GetInstance() == nullptr || gameObject == nullptr || !gameObject->IsActive())
        return packer.HasChanged();
    MonoClass* streamClass = GetMonoManager().GetCommonClasses().bitStream;
    if (streamClass == nullptr)
        return packer.HasChanged();
    MonoObject* stream = mono_object_new(mono_domain_get(), streamClass);
    PackerField(stream) = &packer;
    // The collector may move the stream during the call: find it again after.
    const uint32_t handle = mono_gchandle_new(stream, 0);
    // A value type is passed by address, so the script works on this copy and cannot alter the
    // caller's info.
    NetworkMessageInfo infoCopy = info;
    void* arguments[] = {stream, &infoCopy};
    // Catching the exception here lets the clearing and the handle release below run whether or
    // not the script threw.
    MonoObject* exception = nullptr;
    mono_runtime_invoke(method, script.GetInstance(), arguments, &exception);
    if (exception != nullptr)
        LogScriptingException(exception, script.GetInstanceID());
    // A stream the script kept reaches no packer.
    PackerField(mono_gchandle_get_target(handle)) = nullptr;
    // The handle is freed last, since it is needed to reach the stream at its current place.
    mono_gchandle_free(handle);
    return packer.HasChanged();
}

void RegisterBitStreamBindings()
{
    // The native signatures must match the managed declarations, with by-reference parameters
    // arriving as C++ references.
    RegisterInternalCall("CorvidEngine.BitStream::get_isReading", (const void*)BitStream_get_isReading);
    RegisterInternalCall("CorvidEngine.BitStream::SerializeBool", (const void*)BitStream_SerializeBool);
    RegisterInternalCall("CorvidEngine.BitStream::SerializeInt", (const void*)BitStream_SerializeInt);
    RegisterInternalCall("CorvidEngine.BitStream::SerializeFloat", (const void*)BitStream_SerializeFloat);
    RegisterInternalCall("CorvidEngine.BitStream::SerializeVector3", (const void*)BitStream_SerializeVector3);
    RegisterInternalCall("CorvidEngine.BitStream::SerializeQuaternion", (const void*)BitStream_SerializeQuaternion);
    RegisterInternalCall("CorvidEngine.BitStream::SerializeViewID", (const void*)BitStream_SerializeViewID);
}
