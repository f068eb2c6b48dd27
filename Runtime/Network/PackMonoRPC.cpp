/*
 * Runs a remote procedure call that arrived in a stream on a script of a game object.
 * InvokeRPCOnGameObject walks the components, FindRPCMethod looks the name up and checks its RPC
 * attribute, and UnpackAndInvokeRPC decodes the arguments and invokes the method. The argument
 * data is decoded purely by the declared parameter types, in order, so one wrong type shifts
 * whatever follows it. Each attempt therefore starts from the same read offset.
 */
#include "Runtime/Network/PackMonoRPC.h"

#include <vector>

#include "Kits/Networking/NetBitStream.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkMessageInfo.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/StatePacker.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Room for the largest fixed-size argument (a NetworkMessageInfo).
struct alignas(8) ArgumentSlot
{
    // Value-type arguments are decoded straight into these bytes through casts, and the runtime is
    // handed their address. A new argument kind larger than 24 bytes would overrun the slot.
    uint8_t bytes[24];
};

// Errors of a call, tied to the view when there is one.
void RPCError(int context, const std::string& message)
{
    ReportLogMessageString(message, 0, "Runtime/Network/PackMonoRPC", 0, kLogModeError, context);
}

const char* ClassNameOf(MonoMethod* method)
{
    return mono_class_get_name(mono_method_get_class(method));
}

// The kit's string form: a 16-bit byte count, then UTF-8. Longer than the kit
// sends: null, its bytes skipped. Past the end: the call is rejected.
MonoString* ReadStringArgument(StatePacker& packer)
{
    NetBitStream& stream = packer.GetStream();
    uint16_t length = 0;
    // The length is checked against what is left before anything is read: 10 bytes need 80 unread
    // bits, and 79 reject the call.
    if (!stream.ReadUInt16(length) || uint64_t(length) * 8 > stream.GetNumberOfUnreadBits())
    {
        packer.Reject();
        return nullptr;
    }
    if (length > NetBitStream::kMaximumStringBytes)
    {
        // Skipping the bytes keeps the next argument aligned. The packer stays OK, so the call
        // goes ahead with a null string.
        stream.IgnoreBits(uint32_t(length) * 8);
        return nullptr;
    }
    // The length check above is what keeps the read inside this buffer.
    char text[NetBitStream::kMaximumStringBytes];
    stream.ReadBytes(text, length);
    return ScriptingStringFromUTF8(text, length);
}

// A 32-bit length, then the bytes; the length is checked before the array exists.
MonoArray* ReadByteArrayArgument(StatePacker& packer)
{
    NetBitStream& stream = packer.GetStream();
    uint32_t length = 0;
    // The product is taken in 64 bits: a length of 0x20000000 times 8 would wrap to 0 in 32 bits
    // and pass the test.
    if (!stream.ReadUInt32(length) || uint64_t(length) * 8 > stream.GetNumberOfUnreadBits())
    {
        packer.Reject();
        return nullptr;
    }
    MonoArray* array = mono_array_new(mono_domain_get(), mono_get_byte_class(), length);
    // An empty array has no element 0 whose address could be taken.
    if (length != 0)
        stream.ReadBytes(mono_array_addr_with_size(array, 1, 0), length);
    return array;
}
}

// The result steers the caller's search: not in script means try the next one, while failed means
// an error is already logged and the search must end. The method may be set even on failure, so
// the result has to be tested first.
RPCMethodSearch FindRPCMethod(MonoBehaviour& script, const char* name, const NetworkView* view, MonoMethod*& method)
{
    const int context = view != nullptr ? view->GetInstanceID() : 0;
    method = script.GetInstance() != nullptr ? script.FindScriptMethodByName(name) : nullptr;
    if (method != nullptr)
    {
        const CommonScriptingClasses& common = GetMonoManager().GetCommonClasses();
        MonoCustomAttrInfo* attributes = mono_custom_attrs_from_method(method);
        const bool marked = attributes != nullptr && common.rpc != nullptr && mono_custom_attrs_has_attr(attributes, common.rpc);
        // The attribute info belongs to this function and is freed before either return.
        if (attributes != nullptr)
            mono_custom_attrs_free(attributes);
        if (marked)
            return kRPCMethodFound;
        RPCError(context, FormatString("RPC call failed because the function '%s' in '%s' does not have the RPC attribute. You need to add the RPC attribute in front of the function declaration",
                                            name, ClassNameOf(method)));
        return kRPCMethodFailed;
    }
    // With a live instance, a null method just means the name is not here. Without one the lookup
    // was not made, so the answer is an error rather than a miss.
    if (script.GetInstance() != nullptr)
        return kRPCMethodNotInScript;
    RPCError(context, FormatString("RPC call failed because the script couldn't be loaded. The function was '%s'.", name));
    return kRPCMethodFailed;
}

bool UnpackAndInvokeRPC(MonoBehaviour& script, MonoMethod* method, NetBitStream& stream, const NetSystemAddress& sender,
                        const NetworkViewID& viewID, uint64_t remoteTime, const NetworkView* view)
{
    const CommonScriptingClasses& common = GetMonoManager().GetCommonClasses();
    MonoMethodSignature* signature = mono_method_signature(method);
    const uint32_t count = mono_signature_get_param_count(signature);
    // Without a new record the packer is not in delta mode: values are read in full, with no
    // change bits, and the zero thresholds passed below play no part.
    StatePacker packer(stream, nullptr, nullptr, 0, true);
    std::vector<ArgumentSlot> slots(count);
    std::vector<void*> arguments(count, nullptr);
    bool mismatch = false;
    void* iterator = nullptr;
    for (uint32_t i = 0; i < count; ++i)
    {
        MonoType* type = mono_signature_get_params(signature, &iterator);
        void* slot = slots[i].bytes;
        // The runtime takes value types by address and reference types as the object itself, so
        // this default holds for the value cases while strings and arrays replace it.
        arguments[i] = slot;
        switch (mono_type_get_type(type))
        {
        case MONO_TYPE_BOOLEAN:
        {
            // The packer works on a C++ bool, so the bit goes through a local before it becomes
            // the managed boolean.
            bool value = false;
            packer.PackBool(value);
            *static_cast<MonoBoolean*>(slot) = value;
            break;
        }
        case MONO_TYPE_I4:
            packer.PackInt(*static_cast<int32_t*>(slot));
            break;
        case MONO_TYPE_R4:
            packer.PackFloat(*static_cast<float*>(slot), 0.0f);
            break;
        case MONO_TYPE_STRING:
            arguments[i] = ReadStringArgument(packer);
            break;
        case MONO_TYPE_SZARRAY:
            // Byte arrays are the one array kind that is decoded; other element types count as a
            // mismatch.
            if (mono_class_get_element_class(mono_class_from_mono_type(type)) == mono_get_byte_class())
                arguments[i] = ReadByteArrayArgument(packer);
            else
                mismatch = true;
            break;
        case MONO_TYPE_VALUETYPE:
        {
            MonoClass* klass = mono_class_from_mono_type(type);
            // A common class may be null, and two null pointers must not count as a match, hence
            // the second test in each branch.
            if (klass == common.networkPlayer && klass != nullptr)
                packer.PackInt(*static_cast<int32_t*>(slot));
            else if (klass == common.networkViewID && klass != nullptr)
                packer.PackViewID(*static_cast<NetworkViewID*>(slot));
            else if (klass == common.vector3 && klass != nullptr)
                packer.PackVector3(*static_cast<Vector3f*>(slot), 0.0f);
            else if (klass == common.quaternion && klass != nullptr)
                packer.PackQuaternion(*static_cast<Quaternionf*>(slot), 0.0f);
            else if (klass == common.networkMessageInfo && klass != nullptr)
            {
                // This parameter takes no bits from the stream; it is filled from the call's own
                // context. A remote time of 2500 becomes a time stamp of 2.5, and the sender is -1
                // when there is no network manager.
                NetworkMessageInfo info;
                info.timeStamp = double(remoteTime) / 1000.0;
                NetworkManager* manager = GetNetworkManagerPtr();
                info.sender = manager != nullptr ? manager->GetPlayerIDForAddress(sender) : -1;
                info.viewID = viewID;
                *static_cast<NetworkMessageInfo*>(slot) = info;
            }
            else
                mismatch = true;
            break;
        }
        default:
            mismatch = true;
            break;
        }
    }
    const int context = view != nullptr ? view->GetInstanceID() : 0;
    // The method runs only when all its parameters were decoded, so a script does not see a partly
    // filled argument list.
    if (mismatch || !packer.IsOk())
    {
        RPCError(context, FormatString("Failed to invoke arriving RPC method because the parameters didn't match the function declaration. '%s' of '%s'.",
                                            mono_method_get_name(method), ClassNameOf(method)));
        return false;
    }
    MonoObject* exception = nullptr;
    MonoObject* returned = mono_runtime_invoke(method, script.GetInstance(), arguments.data(), &exception);
    if (exception != nullptr)
    {
        // The exception is logged against the script, unlike the errors above, which are tied to
        // the view.
        LogScriptingException(exception, script.GetInstanceID());
        return false;
    }
    StartCoroutineIfEnumerator(script, method, returned);
    return true;
}

void InvokeRPCOnGameObject(Corvid::GameObject& gameObject, const char* name, NetBitStream& stream, const NetSystemAddress& sender,
                           uint64_t remoteTime, NetworkView* view)
{
    // A failed attempt has already consumed argument bits, so the next script needs this offset to
    // decode from the beginning.
    const uint32_t start = stream.GetReadOffset();
    const NetworkViewID viewID = view != nullptr ? view->GetViewID() : NetworkViewID();
    bool found = false;
    // The count is asked again on each round, since a method that ran and then threw may have
    // changed the components.
    for (int i = 0; i < gameObject.CountComponents(); ++i)
    {
        Corvid::Component* component = gameObject.GetComponentAtIndex(i);
        // The class ID test is what makes the cast below valid.
        if (component == nullptr || component->GetClassID() != kClassIDMonoBehaviour)
            continue;
        MonoBehaviour& script = *static_cast<MonoBehaviour*>(component);
        MonoMethod* method = nullptr;
        const RPCMethodSearch search = FindRPCMethod(script, name, view, method);
        if (search == kRPCMethodFailed)
            return;
        if (search == kRPCMethodNotInScript)
            continue;
        stream.SetReadOffset(start);
        if (UnpackAndInvokeRPC(script, method, stream, sender, viewID, remoteTime, view))
            return;
        // The failed attempt has logged its own error, so this holds back the message that the
        // function does not exist. The loop goes on, as a later script may declare parameters that
        // fit.
        found = true;
    }
    if (!found)
        RPCError(view != nullptr ? view->GetInstanceID() : 0, FormatString("RPC call failed because the function '%s' does not exist in any script attached to'%s'", name, gameObject.GetName()));
}
