/*
 * Binds a script asset to its managed class and builds the method tables its components share.
 * Waking up looks the class up by assembly, namespace and name, either in WakeUp or earlier on the
 * loading thread. InitScriptClass then gives it a script state and, for behaviours and scriptable
 * objects, lists the instance methods by name before filling the slot cache from that list. A
 * method whose signature does not fit its slot is left out. The fast-call switch and the RPC hook
 * are shared by all scripts and affect only tables built after they are set.
 */
#include "Runtime/Mono/MonoScript.h"

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstring>

CORVID_IMPLEMENT_CLASS(MonoScript)
CORVID_IMPLEMENT_TRANSFER(MonoScript)

namespace
{
    const char* const kSourceFile = "Runtime/Mono/MonoScript";
    // An error that names the script manager as its identifier.
    const int kLogModeScriptError = 2052;
    const int kTypeTreeVersion = 4;
    const int kClassFieldMetaFlags = 16;
    const int kEditorFlagMetaFlags = 1;

    // Indexed by ScriptMethodSlot, so the order here must match that enum. Start and Main appear
    // twice: positions 4 and 5 take the plain forms, while 10 and 11 also admit the coroutine
    // forms. CacheFixedSlot tells them apart by return type.
    const char* const kFixedSlotNames[kMessageSlotBase] = {
        "Update", "LateUpdate", "FixedUpdate", "Awake", "Start", "Main", "OnRenderObject", "OnEnable",
        "OnDisable", "OnDisableINTERNAL", "Start", "Main", "OnRenderImage", "OnDrawGizmos", "OnGUI",
        "OnValidate", "OnSerializeNetworkView", "OnNetworkInstantiate", "OnDestroy", "OnAudioFilterRead"
    };

    bool IsInstanceMethod(MonoMethod* method)
    {
        return mono_signature_is_instance(mono_method_signature(method));
    }

    // Compares the exact class, so a method returning a generic enumerator does not count as
    // returning the plain one. A null klass matches nothing.
    bool ReturnsClass(MonoMethod* method, MonoClass* klass)
    {
        MonoType* returned = mono_signature_get_return_type(mono_method_signature(method));
        return klass != nullptr && returned != nullptr && mono_class_from_mono_type(returned) == klass;
    }

    // Interfaces are left out of the test by the false argument, and null on either side gives
    // false.
    bool IsSameOrSubclass(MonoClass* klass, MonoClass* base)
    {
        return klass != nullptr && base != nullptr && (klass == base || mono_class_is_subclass_of(klass, base, false));
    }

    // Walks from the class up to the root, so a derived declaration is met before the base one it
    // hides. A null class, or a chain without a match, gives null.
    template<class Matches>
    MonoMethod* FindMethodInHierarchy(MonoClass* klass, Matches matches)
    {
        for (; klass != nullptr; klass = mono_class_get_parent(klass))
        {
            // Mono lists just the methods a class declares itself and keeps its place in the
            // iterator, which therefore has to start at null again for each class.
            void* iterator = nullptr;
            while (MonoMethod* method = mono_class_get_methods(klass, &iterator))
            {
                if (matches(method))
                    return method;
            }
        }
        return nullptr;
    }

    void ReportScriptErrorFor(const std::string& message, int instanceID)
    {
        ReportLogMessageString(message, 0, kSourceFile, __LINE__, kLogModeScriptError, instanceID, GetMonoManagerPtr());
    }

    // Read when a slot is stored, so a later change leaves the entries of tables already built as
    // they are.
    bool s_FastCallEntriesEnabled = false;
    MonoScript::RPCRegistrationHook s_RPCRegistrationHook = nullptr;

    bool HasAttribute(MonoMethod* method, MonoClass* attribute)
    {
        // Null means the method carries no attributes. A record that is returned belongs to the
        // caller and is freed once the question has been answered.
        MonoCustomAttrInfo* attributes = mono_custom_attrs_from_method(method);
        if (attributes == nullptr)
            return false;
        const bool found = mono_custom_attrs_has_attr(attributes, attribute);
        mono_custom_attrs_free(attributes);
        return found;
    }

    // Null while there is no script manager; callers that can run that early have to test for it.
    const CommonScriptingClasses* CommonClasses()
    {
        MonoManager* manager = GetMonoManagerPtr();
        return manager != nullptr ? &manager->GetCommonClasses() : nullptr;
    }
}

// The class pointer, the script state and the method tables are not transferred: they hold
// addresses of this process and are rebuilt from the three names by ResolveScriptClass.
template<class TransferFunction>
void MonoScript::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsGeneratingTypeTree())
        transfer.SetVersion(kTypeTreeVersion);
    // The text of a script asset stays with the sources; only the name is kept.
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_ExecutionOrder, "m_ExecutionOrder", kClassFieldMetaFlags);
    transfer.Transfer(m_PropertiesHash, "m_PropertiesHash", kClassFieldMetaFlags);
    transfer.Transfer(m_ClassName, "m_ClassName", kClassFieldMetaFlags);
    transfer.Transfer(m_Namespace, "m_Namespace", kClassFieldMetaFlags);
    transfer.Transfer(m_AssemblyName, "m_AssemblyName", kClassFieldMetaFlags);
    transfer.Transfer(m_IsEditorScript, "m_IsEditorScript", kEditorFlagMetaFlags);
}

// Until InitScriptClass runs, the state says not initialized and the tables are empty, so
// GetCachedMethod gives null for the slots.
MonoScript::MonoScript(MemoryLabel label, CreationMode mode)
    : TextAsset(label, mode)
    , m_ExecutionOrder(0)
    , m_PropertiesHash(0)
    , m_IsEditorScript(false)
    , m_ScriptClass(nullptr)
    , m_ScriptState(kScriptStateNotInitialized)
{
}

MonoScript::~MonoScript()
{
    // Member destructors run after this body, so the method tables still exist while the
    // components let go of their instances.
    MonoBehaviour::ReleaseScriptInstanceOfScript(*this);
}

void MonoScript::WakeUp(int mode)
{
    Super::WakeUp(mode);
    // Any bit of the loading-thread mode other than the loaded bit skips the lookup, which
    // WakeUpOnLoadingThread performs for that route. The loaded bit is masked out, so a mode that
    // shares just that bit still resolves here.
    if ((mode & kWakeUpIntegratedFromLoadingThread & ~kWakeUpLoadedBit) == 0)
        ResolveScriptClass();
}

void MonoScript::WakeUpOnLoadingThread()
{
    ResolveScriptClass();
}

// Stores the names and nothing more. The class and tables keep describing the old identity until
// ResolveScriptClass runs.
void MonoScript::SetClassIdentity(const std::string& assemblyName, const std::string& nameSpace, const std::string& className)
{
    m_AssemblyName = assemblyName;
    m_Namespace = nameSpace;
    m_ClassName = className;
}

// An empty namespace gives the bare class name without a leading dot; "Game" and "Player" give
// "Game.Player".
std::string MonoScript::GetScriptFullClassName() const
{
    return m_Namespace.empty() ? m_ClassName : m_Namespace + "." + m_ClassName;
}

// Safe to repeat, since InitScriptClass starts from cleared tables. A missing manager ends the
// same way as an unknown name, in the class-not-found state.
void MonoScript::ResolveScriptClass()
{
    MonoManager* manager = GetMonoManagerPtr();
    MonoClass* klass = manager != nullptr ? manager->GetScriptClassByNames(m_AssemblyName, m_Namespace.c_str(), m_ClassName.c_str()) : nullptr;
    InitScriptClass(klass);
}

// Returns true only for a concrete behaviour or scriptable object. Everything from an earlier
// class is dropped first, so a failed lookup leaves no method pointers of the old class behind.
bool MonoScript::InitScriptClass(MonoClass* klass)
{
    m_MethodCache.clear();
    m_FastCalls.clear();
    m_MethodsByName.clear();
    m_ScriptClass = nullptr;
    if (klass == nullptr)
    {
        m_ScriptState = kScriptStateClassNotFound;
        return false;
    }
    m_ScriptClass = klass;
    // An abstract class cannot be instantiated, so it gets no tables, but m_ScriptClass stays set
    // and callers can still ask which class it is. The same holds for the "neither" state below.
    if ((mono_class_get_flags(klass) & MONO_TYPE_ATTR_ABSTRACT) != 0)
    {
        m_ScriptState = kScriptStateAbstract;
        return false;
    }
    // Getting past these tests proves that the common classes exist, which CacheFixedSlot and
    // CheckMessageParameter rely on when they dereference CommonClasses().
    const CommonScriptingClasses* common = CommonClasses();
    if (common != nullptr && IsSameOrSubclass(klass, common->monoBehaviour))
        m_ScriptState = kScriptStateMonoBehaviour;
    else if (common != nullptr && IsSameOrSubclass(klass, common->scriptableObject))
        m_ScriptState = kScriptStateScriptableObject;
    else
    {
        m_ScriptState = kScriptStateNeither;
        return false;
    }
    // The name list has to come first, because the cache is filled by looking names up in it.
    BuildMethodsByName();
    BuildMethodCache();
    return true;
}

// Gives null for a null class, without a manager, or when the asset cannot be created. The class
// is not handed over directly: the asset receives its names and finds the class again through the
// normal wake-up.
MonoScript* MonoScript::CreateScriptForClass(MonoClass* klass)
{
    MonoManager* manager = GetMonoManagerPtr();
    if (klass == nullptr || manager == nullptr)
        return nullptr;
    MonoScript* script = static_cast<MonoScript*>(CreateObjectOfClass(kClassIDMonoScript, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    if (script == nullptr)
        return nullptr;
    script->ResetToDefaults();
    MonoAssembly* assembly = mono_image_get_assembly(mono_class_get_image(klass));
    // Mono allocates this string, so it is released with mono_free after SetClassIdentity has
    // copied it. Without an assembly the name is stored as empty.
    char* displayName = assembly != nullptr ? mono_stringify_assembly_name(mono_assembly_get_name(assembly)) : nullptr;
    script->SetClassIdentity(displayName != nullptr ? displayName : "", mono_class_get_namespace(klass), mono_class_get_name(klass));
    mono_free(displayName);
    script->SetName(mono_class_get_name(klass));
    manager->AddScriptToSet(*script);
    // Must follow SetClassIdentity, since waking up resolves by the stored names.
    script->WakeUp(kWakeUpCreatedByCode);
    return script;
}

// Keeps one method per name. The walk goes from derived to base and emplace does not replace, so a
// derived method wins over its base; among overloads in one class, the one Mono lists first is
// kept and the others are not considered.
void MonoScript::BuildMethodsByName()
{
    const CommonScriptingClasses* common = CommonClasses();
    // Behaviours stop short of MonoBehaviour, so its own methods are not taken for script
    // messages. A scriptable object never meets this stop and is listed up to the root class.
    MonoClass* stop = common != nullptr ? common->monoBehaviour : nullptr;
    for (MonoClass* klass = m_ScriptClass; klass != nullptr && klass != stop; klass = mono_class_get_parent(klass))
    {
        void* iterator = nullptr;
        while (MonoMethod* method = mono_class_get_methods(klass, &iterator))
        {
            if (IsInstanceMethod(method))
                m_MethodsByName.emplace(mono_method_get_name(method), method);
        }
    }
    if (s_RPCRegistrationHook == nullptr || common == nullptr || common->rpc == nullptr)
        return;
    // Just the methods kept in the map are asked, so an attribute on a hidden base method or a
    // dropped overload is not reported.
    for (const auto& [name, method] : m_MethodsByName)
        if (HasAttribute(method, common->rpc))
            s_RPCRegistrationHook(name.c_str());
}

// Both tables get the same size and start out null, and null means there is nothing to call. With
// 30 engine messages they hold 50 entries, and message 3 sits in slot 23.
void MonoScript::BuildMethodCache()
{
    const size_t messageCount = (size_t)GetMessageHandler().GetMessageCount();
    m_MethodCache.assign(kMessageSlotBase + messageCount, nullptr);
    m_FastCalls.assign(kMessageSlotBase + messageCount, nullptr);
    for (int slot = 0; slot < kMessageSlotBase; ++slot)
        CacheFixedSlot(slot, kFixedSlotNames[slot]);
    for (size_t messageID = 0; messageID < messageCount; ++messageID)
        CacheMessageSlot((int)messageID);
}

void MonoScript::SetFastCallEntriesEnabled(bool enabled)
{
    s_FastCallEntriesEnabled = enabled;
}

// Names are reported while a script's methods are being listed, so the hook hears nothing of
// scripts resolved before it was installed. Null turns reporting off.
void MonoScript::SetRPCRegistrationHook(RPCRegistrationHook hook)
{
    s_RPCRegistrationHook = hook;
}

bool MonoScript::AreFastCallEntriesEnabled()
{
    return s_FastCallEntriesEnabled;
}

// Writes both tables at one index, so a fast entry always belongs to the method cached beside it.
// A null fast entry leaves the cached method as the way to call.
void MonoScript::StoreSlot(int slot, MonoMethod* method)
{
    m_MethodCache[slot] = method;
    m_FastCalls[slot] = s_FastCallEntriesEnabled ? GetFastEntry(method) : nullptr;
}

void MonoScript::ReportScriptError(const std::string& message) const
{
    ReportScriptErrorFor(message, GetInstanceID());
}

// Finds the method by name, then checks it against what the slot passes. Every rejection leaves
// the slot null, so the script behaves as if it lacked the method.
void MonoScript::CacheFixedSlot(int slot, const char* name)
{
    ScriptMethodsByName::const_iterator found = m_MethodsByName.find(name);
    if (found == m_MethodsByName.end())
        return;
    MonoMethod* method = found->second;
    // A name was found, so InitScriptClass has already seen the common classes and the pointer can
    // be dereferenced.
    const CommonScriptingClasses& common = *CommonClasses();
    const int instanceID = GetInstanceID();
    bool accepted;
    switch (slot)
    {
    case kSlotSerializeNetworkView:
        // The second parameter is optional here. Any count other than one is checked against the
        // two-parameter form, so a method with none is reported as needing exactly 2.
        if (ParameterCount(method) == 1)
        {
            MonoClass* expected[] = { common.bitStream };
            accepted = CheckMethodParameters(method, expected, 1, instanceID);
        }
        else
        {
            MonoClass* expected[] = { common.bitStream, common.networkMessageInfo };
            accepted = CheckMethodParameters(method, expected, 2, instanceID);
        }
        break;
    case kSlotNetworkInstantiate:
    {
        MonoClass* expected[] = { common.networkMessageInfo };
        accepted = CheckMethodParameters(method, expected, 1, instanceID);
        break;
    }
    case kSlotRenderImage:
    {
        MonoClass* expected[] = { common.renderTexture, common.renderTexture };
        accepted = CheckMethodParameters(method, expected, 2, instanceID);
        break;
    }
    case kSlotAudioFilterRead:
    {
        MonoClass* expected[] = { common.floatSingleArray, common.int32 };
        accepted = CheckMethodParameters(method, expected, 2, instanceID);
        break;
    }
    default:
        if (ParameterCount(method) != 0)
        {
            ReportScriptError(std::string("Script error: ") + name + "() can not take parameters.");
            return;
        }
        // A coroutine Start is skipped quietly for slot 4 and accepted for slot 10, whereas a
        // coroutine Update is an error. A void Start passes this test for both and is stored in
        // slots 4 and 10.
        if (ReturnsClass(method, common.iEnumerator))
        {
            // The coroutine forms of Start and Main have slots of their own.
            if (slot == kSlotStart || slot == kSlotMain)
                return;
            if (slot != kSlotCoroutineStart && slot != kSlotCoroutineMain)
            {
                ReportScriptError(std::string("Script error: ") + name + "() can not be a coroutine.");
                return;
            }
        }
        accepted = true;
        break;
    }
    if (accepted)
        StoreSlot(slot, method);
}

void MonoScript::CacheMessageSlot(int messageID)
{
    const MessageHandler& handler = GetMessageHandler();
    const MessageIdentifier message = handler.GetMessageIdentifier(messageID);
    // Messages not meant for scripts are skipped before the name lookup, so a script method that
    // merely shares such a name is neither checked nor reported.
    if ((message.options & MessageIdentifier::kSendToScripts) == 0)
        return;
    ScriptMethodsByName::const_iterator found = m_MethodsByName.find(message.messageName);
    if (found == m_MethodsByName.end())
        return;
    if (CheckMessageParameter(messageID, found->second))
        StoreSlot(kMessageSlotBase + messageID, found->second);
}

// Accepts a method that can take what the message sends and otherwise logs why not. The tests run
// from the cheapest rule to the most specific, and the first match returns.
bool MonoScript::CheckMessageParameter(int messageID, MonoMethod* method)
{
    const MessageIdentifier message = GetMessageHandler().GetMessageIdentifier(messageID);
    const std::string prefix = std::string("Script error: ") + message.messageName + "\n";
    const char* const suffix = "The message will be ignored.";
    const int parameterCount = ParameterCount(method);
    // A method may always ignore the argument, whatever type the message carries.
    if (parameterCount == 0)
        return true;
    if (parameterCount > 1)
    {
        ReportScriptError(prefix + "The message must have 0 or 1 parameters.\n" + suffix);
        return false;
    }
    const int code = message.parameterType;
    if (code == kNoMessageArgument)
    {
        ReportScriptError(prefix + "The message may not have any parameters.\n" + suffix);
        return false;
    }

    const CommonScriptingClasses& common = *CommonClasses();
    MonoType* parameter = FirstParameter(method);
    MonoClass* klass = mono_class_from_mono_type(parameter);
    const int typeCode = mono_type_get_type(parameter);
    std::string typeName = message.parameterClassName != nullptr ? message.parameterClassName : "";

    MonoManager* manager = GetMonoManagerPtr();
    // A message that names an engine class accepts exactly that class here; its bases are not
    // considered by this comparison.
    if (!typeName.empty() && manager != nullptr && manager->GetEngineImage() != nullptr
        && klass == mono_class_from_name(manager->GetEngineImage(), "CorvidEngine", typeName.c_str()))
        return true;
    // Code -1 skips the object and class-ID matches and keeps the message's own class name for the
    // error text.
    if (code != -1)
    {
        if (klass == mono_get_object_class())
            return true;
        if (code == kCollisionMessageArgument)
        {
            if (klass == common.collision)
                return true;
            typeName = "Collision";
        }
        else
        {
            // For these messages the code is itself a class ID. The method may declare that class
            // or one of its bases, since the object sent fits either. A managed-object message
            // takes any parameter class.
            const ClassID parameterClassID = GetScriptingClassID(klass);
            if ((parameterClassID != -1 && IsClassIDDerivedFrom(code, parameterClassID)) || code == kManagedObjectMessageArgument)
                return true;
            typeName = code < kIntMessageArgument ? ClassIDToClassName(code) : "";
        }
    }
    // Primitive arguments need the exact type, with no conversion between int and float.
    if ((typeCode == MONO_TYPE_BOOLEAN && code == kBoolMessageArgument) || (typeCode == MONO_TYPE_I4 && code == kIntMessageArgument)
        || (typeCode == MONO_TYPE_R4 && code == kFloatMessageArgument))
        return true;
    ReportScriptError(prefix + "This message parameter has to be of type: " + typeName + "\n" + suffix);
    return false;
}

// Used for slots with a fixed signature. The count must match before the types are compared, and
// the first parameter that does not fit ends the check with an error listing the whole expected
// signature.
bool CheckMethodParameters(MonoMethod* method, MonoClass* const* expected, int count, int reportInstanceID)
{
    const std::string head = FormatString("Script error: %s.\n", mono_method_get_name(method));
    const char* const tail = "The function will be ignored.";
    if (ParameterCount(method) != count)
    {
        ReportScriptErrorFor(head + FormatString("The function must have exactly %i parameters.\n%s", count, tail), reportInstanceID);
        return false;
    }
    // Declared outside the loop because Mono advances it by one parameter per call; this keeps
    // parameter j in step with expected[j].
    void* iterator = nullptr;
    for (int j = 0; j < count; ++j)
    {
        MonoClass* parameterClass = mono_class_from_mono_type(mono_signature_get_params(mono_method_signature(method), &iterator));
        // The parameter may be object, the expected class or one of its bases. If the expected
        // class is null, object alone passes.
        if (parameterClass == mono_get_object_class() || IsSameOrSubclass(expected[j], parameterClass))
            continue;
        std::string names;
        for (int k = 0; k < count; ++k)
        {
            if (k != 0)
                names += " and ";
            names += expected[k] != nullptr ? mono_class_get_name(expected[k]) : "";
        }
        ReportScriptErrorFor(head + "The function parameters have to be of type: " + names + ".\n" + tail, reportInstanceID);
        return false;
    }
    return true;
}

// Matches the end of the name, which finds explicit interface implementations whose names carry
// the interface as a prefix. For "Foo.Dispose" and "Dispose" the comparison starts at 11 - 7 = 4;
// the length test keeps that offset from going negative.
MonoMethod* FindMethodEndingWith(MonoClass* klass, const char* text)
{
    const size_t textLength = strlen(text);
    return FindMethodInHierarchy(klass, [&](MonoMethod* method) {
        const char* name = mono_method_get_name(method);
        const size_t length = strlen(name);
        return IsInstanceMethod(method) && length >= textLength && strcmp(name + length - textLength, text) == 0;
    });
}

// Parameters are not looked at, so the first listed overload of the requested kind is returned.
MonoMethod* FindMethodByName(MonoClass* klass, const char* name, bool isStatic)
{
    return FindMethodInHierarchy(klass, [&](MonoMethod* method) {
        return IsInstanceMethod(method) != isStatic && strcmp(mono_method_get_name(method), name) == 0;
    });
}

// Overloads with parameters are passed over, and the search goes on into the base classes until a
// parameterless one turns up.
MonoMethod* FindParameterlessInstanceMethod(MonoClass* klass, const char* name)
{
    return FindMethodInHierarchy(klass, [&](MonoMethod* method) {
        return IsInstanceMethod(method) && ParameterCount(method) == 0 && strcmp(mono_method_get_name(method), name) == 0;
    });
}
