/*
 * Carries the fields of a managed script object through four transfer kinds: binary write, binary
 * read, reference remap and type tree generation. TransferScriptInstance prepares the starting
 * context, TransferScriptFields walks the class layout with the base class first, and
 * TransferField picks a routine by field kind. A nested class field leads back into
 * TransferScriptFields with a deeper context, so one recursion covers the whole object. The
 * writer, the reader and the type tree must visit the same fields in the same order with the same
 * alignment, because the binary data holds no field names to resynchronise on.
 */
#include "Runtime/Mono/MonoBehaviourSerialization.h"

#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/BaseClasses/ObjectReferenceTraits.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Mono/MonoBehaviourSerializationCache.h"
#include "Runtime/Mono/MonoBehaviourSerialization_Array.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstring>

namespace
{
    const char* const kSourceFile = "Runtime/Mono/MonoBehaviourSerialization";
    // Compared with the depth of the object that holds the field, where the script itself is at 0.
    // Class fields are entered from depths 0 to 7, so the deepest object reached is at depth 8.
    const int kMaxNestingDepth = 7;
    // Array elements a component may create beyond one per byte of its data.
    const int64_t kElementBudgetAllowance = 1024;

    // Only logs: the field takes no bytes and adds no type tree node, and the walk goes on with
    // the next field.
    void ReportUnsupportedEnum(const char* fieldName)
    {
        ReportLogMessageString(FormatString("Unsupported enum type: %s", fieldName), 0, kSourceFile, __LINE__, kLogModeError, 0);
    }

    // Value fields are transferred where they lie in the object; a type tree without an
    // object describes a zeroed stand-in.
    template<class Native, class TransferFunction>
    void TransferInPlace(TransferFunction& transfer, const ScriptFieldContext& context, const ScriptFieldLayout& field, int32_t metaFlags, int32_t version = 0)
    {
        Native standIn{};
        // The offset is counted from the start of the managed object, so Native must match the
        // managed field's memory layout exactly. No managed accessor or conversion is involved.
        Native* data = context.instance != nullptr ? reinterpret_cast<Native*>(reinterpret_cast<char*>(context.instance) + field.offset) : &standIn;
        if constexpr (TransferFunction::IsGeneratingTypeTree())
        {
            // The version exists only in the type tree. Binary kinds fall through to the plain
            // transfer below, so a version of 2 changes the description of the field and not its
            // bytes.
            if (version != 0)
            {
                transfer.BeginField(field.name, SerializeTraits<Native>::GetTypeString(), data, metaFlags);
                transfer.SetVersion(version);
                SerializeTraits<Native>::Transfer(*data, transfer);
                transfer.EndField();
                return;
            }
        }
        transfer.Transfer(*data, field.name, metaFlags);
    }

    // Bools and bytes: one byte, then alignment; a read bool is 0 or 1.
    template<class TransferFunction>
    void TransferByteField(TransferFunction& transfer, const ScriptFieldContext& context, const ScriptFieldLayout& field, int32_t metaFlags, bool isBool)
    {
        TransferInPlace<uint8_t>(transfer, context, field, metaFlags);
        // Every kind has to align here, not just the writer. Otherwise the next field would be
        // read from a different position than it was written to.
        transfer.Align();
        if constexpr (TransferFunction::IsReading())
        {
            uint8_t* data = reinterpret_cast<uint8_t*>(context.instance) + field.offset;
            // A stored 5 becomes 1. Plain bytes and byte enums keep the 5.
            if (isBool)
                *data = *data != 0;
        }
    }

    // A managed string cannot be transferred where it lies, so it passes through a UTF-8 copy:
    // filled from the field before a write, turned into a new managed string after a read. A remap
    // skips the text, since it holds no object references.
    template<class TransferFunction>
    void TransferStringField(TransferFunction& transfer, const ScriptFieldContext& context, const ScriptFieldLayout& field)
    {
        std::string text;
        if constexpr (TransferFunction::IsWriting())
            text = ConvertScriptingStringToUtf8(reinterpret_cast<MonoString*>(GetObjectField(context.instance, field.field)));
        if constexpr (!TransferFunction::IsRemapping())
            transfer.Transfer(text, field.name, kScriptFieldMetaFlags);
        if constexpr (TransferFunction::IsReading())
            SetObjectField(context.instance, field.field, reinterpret_cast<MonoObject*>(CppStringToScripting(text)));
    }

    // A reference is stored as an instance ID, not as a pointer. Writing and remapping take the ID
    // from the object now in the field; reading and a remap that writes back look the resulting ID
    // up again and store the object found.
    template<class TransferFunction>
    void TransferReferenceField(TransferFunction& transfer, const ScriptFieldContext& context, const ScriptFieldLayout& field)
    {
        ScriptObjectReference reference{0};
        if (context.instance != nullptr && !TransferFunction::IsReading())
            reference.instanceID = ScriptObjectInstanceID(GetObjectField(context.instance, field.field));
        // The type tree names the node after the field's class, which the reference struct alone
        // does not know.
        if constexpr (TransferFunction::IsGeneratingTypeTree())
            transfer.TransferWithTypeString(reference, field.name, MakeScriptPPtrTypeName(field.fieldClass).c_str(), kScriptFieldMetaFlags);
        else
            transfer.Transfer(reference, field.name, kScriptFieldMetaFlags);
        if constexpr (TransferFunction::IsReading())
            SetObjectField(context.instance, field.field, ScriptReferenceToObject(reference.instanceID, field.fieldClass, field.name, transfer.GetOptions()));
        else if constexpr (TransferFunction::IsRemapping())
        {
            // Without write-back the remap only visits the ID, and the field keeps its object.
            if (transfer.IsWriteBack())
                SetObjectField(context.instance, field.field, ScriptReferenceToObject(reference.instanceID, field.fieldClass, field.name, transfer.GetOptions()));
        }
    }

    // The object of a field, made when the field is null (in every kind).
    MonoObject* GetOrCreateFieldObject(const ScriptFieldContext& context, const ScriptFieldLayout& field)
    {
        if (context.instance == nullptr)
            return nullptr;
        MonoObject* value = GetObjectField(context.instance, field.field);
        if (value == nullptr)
        {
            // This happens while writing too, so saving a component can change the live instance:
            // a null field holds a default object afterwards. The data therefore has no way to
            // express null for such fields.
            value = NewScriptFieldObject(field.fieldClass);
            SetObjectField(context.instance, field.field, value);
        }
        return value;
    }

    // The curve lives in the native record that the managed curve holds.
    template<class TransferFunction>
    void TransferCurveField(TransferFunction& transfer, const ScriptFieldContext& context, const ScriptFieldLayout& field)
    {
        MonoObject* holder = GetOrCreateFieldObject(context, field);
        if constexpr (!TransferFunction::IsRemapping())
        {
            AnimationCurve* curve = holder != nullptr ? FirstFieldOf<AnimationCurve*>(holder) : nullptr;
            AnimationCurve standIn;
            transfer.Transfer(curve != nullptr ? *curve : standIn, field.name, kScriptFieldMetaFlags);
        }
    }

    // The nested object has no header or null marker in the binary data: its fields simply follow
    // those of the parent. Only the type tree wraps them in a node of their own.
    template<class TransferFunction>
    void TransferNestedObject(TransferFunction& transfer, const ScriptFieldContext& context, const ScriptFieldLayout& field)
    {
        // The child uses its own private-field setting rather than the parent's, but shares the
        // parent's element budget, so nesting does not grant more elements.
        const ScriptFieldContext child{GetOrCreateFieldObject(context, field), field.fieldClass, field.childSerializePrivate, context.commonClasses, context.depth + 1, context.elementBudget};
        if constexpr (TransferFunction::IsGeneratingTypeTree())
        {
            transfer.BeginField(field.name, mono_class_get_name(field.fieldClass), nullptr, kScriptFieldMetaFlags);
            TransferScriptFields(child, transfer);
            transfer.EndField();
        }
        else if constexpr (TransferFunction::IsRemapping())
        {
            transfer.PushMetaFlag(kScriptFieldMetaFlags);
            TransferScriptFields(child, transfer);
            transfer.PopMetaFlag();
        }
        else
            TransferScriptFields(child, transfer);
    }

    // False when the depth limit ends the level at this field.
    template<class TransferFunction>
    bool TransferField(TransferFunction& transfer, const ScriptFieldContext& context, const ScriptFieldLayout& field)
    {
        const int meta = kScriptFieldMetaFlags;
        switch (field.kind)
        {
        case kScriptFieldBool: TransferByteField(transfer, context, field, kScriptByteFieldMetaFlags, true); break;
        case kScriptFieldByte: TransferByteField(transfer, context, field, kScriptByteFieldMetaFlags, false); break;
        case kScriptFieldInt: TransferInPlace<int32_t>(transfer, context, field, meta); break;
        case kScriptFieldFloat: TransferInPlace<float>(transfer, context, field, meta); break;
        case kScriptFieldDouble: TransferInPlace<double>(transfer, context, field, meta); break;
        case kScriptFieldString: TransferStringField(transfer, context, field); break;
        case kScriptFieldArray: TransferScriptArrayField(transfer, context, field); break;
        case kScriptFieldVector3: TransferInPlace<Vector3f>(transfer, context, field, meta); break;
        case kScriptFieldVector2: TransferInPlace<Vector2f>(transfer, context, field, meta); break;
        case kScriptFieldVector4: TransferInPlace<Vector4f>(transfer, context, field, meta); break;
        case kScriptFieldRect: TransferInPlace<Rectf>(transfer, context, field, meta, 2); break;
        case kScriptFieldQuaternion: TransferInPlace<Quaternionf>(transfer, context, field, meta); break;
        case kScriptFieldMatrix4x4: TransferInPlace<Matrix4x4f>(transfer, context, field, meta); break;
        case kScriptFieldBounds: TransferInPlace<AABB>(transfer, context, field, meta); break;
        case kScriptFieldColor: TransferInPlace<ColorRGBAf>(transfer, context, field, meta); break;
        case kScriptFieldColor32: TransferInPlace<ScriptColor32>(transfer, context, field, meta, 2); break;
        case kScriptFieldLayerMask: TransferInPlace<ScriptBitField>(transfer, context, field, meta, 2); break;
        case kScriptFieldByteEnum: TransferByteField(transfer, context, field, meta, false); break;
        case kScriptFieldIntEnum: TransferInPlace<int32_t>(transfer, context, field, meta); break;
        case kScriptFieldUnsupportedEnum: ReportUnsupportedEnum(field.name); break;
        case kScriptFieldReference: TransferReferenceField(transfer, context, field); break;
        case kScriptFieldCurve: TransferCurveField(transfer, context, field); break;
        case kScriptFieldClass:
            // Tested before nestable, so at the limit even a class field that would be skipped
            // ends the level. This also stops a class that contains a field of its own type, which
            // would otherwise create objects without end.
            if (context.depth > kMaxNestingDepth)
                return false;
            if (field.nestable)
                TransferNestedObject(transfer, context, field);
            break;
        }
        return true;
    }

    // Looks the method up by name on each call. An exception is caught and logged, so a failing
    // Apply does not interrupt the transfer.
    void CallGUIStyleApply(MonoObject* style)
    {
        MonoMethod* apply = mono_class_get_method_from_name(mono_object_get_class(style), "Apply", 0);
        if (apply == nullptr)
            return;
        MonoObject* exception = nullptr;
        mono_runtime_invoke(apply, style, nullptr, &exception);
        if (exception != nullptr)
            LogScriptingException(exception, 0);
    }
}

bool HasSerializePrivateVariables(MonoClass* klass, const CommonScriptingClasses& common)
{
    MonoCustomAttrInfo* attributes = mono_custom_attrs_from_class(klass);
    if (attributes == nullptr)
        return false;
    const bool found = common.serializePrivateVariables != nullptr && mono_custom_attrs_has_attr(attributes, common.serializePrivateVariables);
    // Mono hands the attribute info to the caller, so it is freed once the answer is known.
    mono_custom_attrs_free(attributes);
    return found;
}

// Three conditions must hold: the class is marked serializable, it does not come from the core
// library, and its image is one the script manager has registered.
bool IsNestableScriptClass(MonoClass* klass)
{
    MonoImage* image = mono_class_get_image(klass);
    return (mono_class_get_flags(klass) & MONO_TYPE_ATTR_SERIALIZABLE) != 0 && image != mono_get_corlib() && GetMonoManager().GetModuleIndex(image) != -1;
}

// A class named Enemy gives "PPtr<$Enemy>"; a null class gives "PPtr<$>".
std::string MakeScriptPPtrTypeName(MonoClass* klass)
{
    std::string name = "PPtr<$";
    if (klass != nullptr)
        name += mono_class_get_name(klass);
    name += '>';
    return name;
}

MonoObject* NewScriptFieldObject(MonoClass* klass)
{
    // mono_object_new only allocates zeroed memory. The constructor has to be run separately for
    // field initialisers to take effect.
    MonoObject* object = mono_object_new(mono_domain_get(), klass);
    if (object != nullptr)
        RunConstructorLogged(object);
    return object;
}

MonoObject* GetObjectField(MonoObject* owner, MonoClassField* field)
{
    MonoObject* value = nullptr;
    mono_field_get_value(owner, field, &value);
    return value;
}

void SetObjectField(MonoObject* owner, MonoClassField* field, MonoObject* value)
{
    // For a reference field Mono expects the object pointer itself here, whereas the getter above
    // takes the address of a variable to fill.
    mono_field_set_value(owner, field, value);
}

MonoObject* ScriptReferenceToObject(int32_t instanceID, MonoClass* fieldClass, const char* fieldName, uint32_t options)
{
    MonoObject* object = InstanceIDToScriptingObjectThreaded(instanceID, (options & kTransferLoadingThread) != 0);
    // An empty result passes without a message. An object of a derived class is accepted too; one
    // of an unrelated class is logged and dropped, since storing it would break the type safety of
    // managed code.
    if (object == nullptr || mono_object_isinst(object, fieldClass) != nullptr)
        return object;
    ReportLogMessageString(FormatString("The serialized reference of the field '%s' names an object of class %s, not %s; the field is left empty.", fieldName, mono_class_get_name(mono_object_get_class(object)), mono_class_get_name(fieldClass)), 0, kSourceFile, __LINE__, kLogModeError, instanceID);
    return nullptr;
}

int32_t ScriptObjectInstanceID(MonoObject* object)
{
    // The cast is unchecked: the object must be the wrapper of an engine object, because the ID is
    // read straight from the wrapper's layout.
    return object != nullptr ? reinterpret_cast<ScriptingObjectWrapper*>(object)->instanceID : kInstanceIDNone;
}

// Returns false when the depth limit cut this level short. Callers in this file ignore that, so
// only the rest of one level is lost and the parent carries on with its next field.
template<class TransferFunction>
bool TransferScriptFields(const ScriptFieldContext& context, TransferFunction& transfer)
{
    const ScriptClassLayout& layout = GetScriptClassLayout(context.klass, context.serializePrivate, *context.commonClasses);
    if (layout.base != nullptr)
    {
        ScriptFieldContext baseContext = context;
        baseContext.klass = layout.base;
        baseContext.serializePrivate = layout.baseSerializePrivate;
        // Inheritance does not count as nesting: the base level keeps the same instance and depth.
        // If it is cut short, the derived fields are still transferred.
        TransferScriptFields(baseContext, transfer);
    }
    for (const ScriptFieldLayout& field : layout.fields)
    {
        // At depth 8, with an int, a class field and a float in that order, the int is
        // transferred, the class field ends the level and the float is skipped. Each transfer kind
        // stops at the same place, so the data stays aligned with the type tree.
        if (!TransferField(transfer, context, field))
            return false;
    }

    if constexpr (TransferFunction::IsReading() || TransferFunction::IsRemapping())
    {
        bool writesBack = true;
        if constexpr (TransferFunction::IsRemapping())
            writesBack = transfer.IsWriteBack();
        // Runs after the fields are set, so Apply sees the new values. For a class derived from
        // the GUI style it runs during the base level, before the derived fields are transferred.
        if (writesBack && context.klass == context.commonClasses->guiStyle && context.instance != nullptr)
            CallGUIStyleApply(context.instance);
    }
    return true;
}

template<class TransferFunction>
void TransferScriptInstance(TransferFunction& transfer, MonoObject* instance, MonoClass* scriptClass)
{
    // An unattached thread would crash the runtime at the first managed access.
    if (mono_domain_get() == nullptr)
    {
        ReportLogMessage("Script fields cannot be transferred on a thread that is not attached to the managed runtime.", 0, kSourceFile, __LINE__, kLogModeError, 0);
        return;
    }
    const CommonScriptingClasses& common = GetMonoManager().GetCommonClasses();
    ScriptFieldContext context{instance, scriptClass, ScriptClassSerializesPrivate(scriptClass, common), &common, 0};
    int64_t elementBudget = 0;
    if constexpr (TransferFunction::IsReading())
    {
        // Elements without stored fields take no bytes: every one the data makes is paid for by
        // a byte of the component's data, beyond a small allowance.
        elementBudget = int64_t(transfer.BytesLeft()) + kElementBudgetAllowance;
        // The context points to this local variable, and nested contexts copy the pointer, so the
        // whole component draws on one sum. With 200 bytes left, it may create 1224 elements.
        context.elementBudget = &elementBudget;
    }
    TransferScriptFields(context, transfer);
}

// Lets a caller skip the remap for classes whose layout has nothing for it to visit. On an
// unattached thread it answers true before touching any managed data, so the transfer still runs
// and logs the error.
bool ScriptFieldsNeedRemap(MonoClass* scriptClass)
{
    // The transfer itself reports an unattached thread.
    if (mono_domain_get() == nullptr)
        return true;
    const CommonScriptingClasses& common = GetMonoManager().GetCommonClasses();
    return GetScriptClassLayout(scriptClass, ScriptClassSerializesPrivate(scriptClass, common), common).remapVisits;
}

// The template bodies are in this source file, so other sources can link only against the kinds
// instantiated here. A new transfer kind needs its own line below.
#define CORVID_INSTANTIATE_SCRIPT_FIELD_TRANSFER(TransferFunction) \
    template bool TransferScriptFields<TransferFunction>(const ScriptFieldContext&, TransferFunction&); \
    template void TransferScriptInstance<TransferFunction>(TransferFunction&, MonoObject*, MonoClass*);
CORVID_INSTANTIATE_SCRIPT_FIELD_TRANSFER(BinaryWriteTransfer)
CORVID_INSTANTIATE_SCRIPT_FIELD_TRANSFER(BinaryReadTransfer)
CORVID_INSTANTIATE_SCRIPT_FIELD_TRANSFER(ReferenceRemapTransfer)
CORVID_INSTANTIATE_SCRIPT_FIELD_TRANSFER(TypeTreeGenerateTransfer)
