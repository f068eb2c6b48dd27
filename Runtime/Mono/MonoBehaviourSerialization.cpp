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
    const int kMaxNestingDepth = 7;
    const uint32_t kFieldSkipFlags = MONO_FIELD_ATTR_STATIC | MONO_FIELD_ATTR_INIT_ONLY | MONO_FIELD_ATTR_NOT_SERIALIZED;

    void ReportUnsupportedEnum(const char* fieldName)
    {
        ReportLogMessageString(FormatString("Unsupported enum type: %s", fieldName), 0, kSourceFile, __LINE__, kLogModeError, 0);
    }

    bool IsNonPublic(uint32_t flags)
    {
        return (flags & 1) != 0 || (flags & MONO_FIELD_ATTR_FIELD_ACCESS_MASK) == MONO_FIELD_ATTR_FAMILY;
    }

    bool HasAttribute(MonoCustomAttrInfo* attributes, MonoClass* attribute)
    {
        if (attributes == nullptr)
            return false;
        const bool found = attribute != nullptr && mono_custom_attrs_has_attr(attributes, attribute);
        mono_custom_attrs_free(attributes);
        return found;
    }

    bool IsSelected(MonoClass* klass, MonoClassField* field, const ScriptFieldContext& context)
    {
        const uint32_t flags = mono_field_get_flags(field);
        if ((flags & kFieldSkipFlags) != 0)
            return false;
        if (!IsNonPublic(flags) || context.serializePrivate)
            return true;
        return HasAttribute(mono_custom_attrs_from_field(klass, field), context.commonClasses->serializeField);
    }

    // Value fields are transferred where they lie in the object; a type tree without an
    // object describes a zeroed stand-in.
    template<class Native, class TransferFunction>
    void TransferInPlace(TransferFunction& transfer, const ScriptFieldContext& context, MonoClassField* field, int32_t metaFlags, int32_t version = 0)
    {
        Native standIn{};
        Native* data = context.instance != nullptr ? reinterpret_cast<Native*>(reinterpret_cast<char*>(context.instance) + mono_field_get_offset(field)) : &standIn;
        const char* name = mono_field_get_name(field);
        if constexpr (TransferFunction::IsGeneratingTypeTree())
        {
            if (version != 0)
            {
                transfer.BeginField(name, SerializeTraits<Native>::GetTypeString(), data, metaFlags);
                transfer.SetVersion(version);
                SerializeTraits<Native>::Transfer(*data, transfer);
                transfer.EndField();
                return;
            }
        }
        transfer.Transfer(*data, name, metaFlags);
    }

    // Bools and bytes: one byte, then alignment; a read bool is 0 or 1.
    template<class TransferFunction>
    void TransferByteField(TransferFunction& transfer, const ScriptFieldContext& context, MonoClassField* field, int32_t metaFlags, bool isBool)
    {
        TransferInPlace<uint8_t>(transfer, context, field, metaFlags);
        transfer.Align();
        if constexpr (TransferFunction::IsReading())
        {
            uint8_t* data = reinterpret_cast<uint8_t*>(context.instance) + mono_field_get_offset(field);
            if (isBool)
                *data = *data != 0;
        }
    }

    template<class TransferFunction>
    void TransferStringField(TransferFunction& transfer, const ScriptFieldContext& context, MonoClassField* field)
    {
        std::string text;
        if constexpr (TransferFunction::IsWriting())
            text = ConvertScriptingStringToUtf8(reinterpret_cast<MonoString*>(GetObjectField(context.instance, field)));
        if constexpr (!TransferFunction::IsRemapping())
            transfer.Transfer(text, mono_field_get_name(field), kScriptFieldMetaFlags);
        if constexpr (TransferFunction::IsReading())
            SetObjectField(context.instance, field, reinterpret_cast<MonoObject*>(CppStringToScripting(text)));
    }

    template<class TransferFunction>
    void TransferReferenceField(TransferFunction& transfer, const ScriptFieldContext& context, MonoClassField* field, MonoClass* fieldClass)
    {
        const char* name = mono_field_get_name(field);
        ScriptObjectReference reference{0};
        if (context.instance != nullptr && !TransferFunction::IsReading())
            reference.instanceID = ScriptObjectInstanceID(GetObjectField(context.instance, field));
        if constexpr (TransferFunction::IsGeneratingTypeTree())
            transfer.TransferWithTypeString(reference, name, MakeScriptPPtrTypeName(fieldClass).c_str(), kScriptFieldMetaFlags);
        else
            transfer.Transfer(reference, name, kScriptFieldMetaFlags);
        if constexpr (TransferFunction::IsReading())
            SetObjectField(context.instance, field, ScriptReferenceToObject(reference.instanceID, fieldClass, name, transfer.GetOptions()));
        else if constexpr (TransferFunction::IsRemapping())
        {
            if (transfer.IsWriteBack())
                SetObjectField(context.instance, field, ScriptReferenceToObject(reference.instanceID, fieldClass, name, transfer.GetOptions()));
        }
    }

    // The nested object of a field, made when the field is null (in every kind).
    MonoObject* GetOrCreateNestedObject(const ScriptFieldContext& context, MonoClassField* field, MonoClass* klass)
    {
        if (context.instance == nullptr)
            return nullptr;
        MonoObject* value = GetObjectField(context.instance, field);
        if (value == nullptr)
        {
            value = NewScriptFieldObject(klass);
            SetObjectField(context.instance, field, value);
        }
        return value;
    }

    // The curve lives in the native record that the managed curve holds.
    template<class TransferFunction>
    void TransferCurveField(TransferFunction& transfer, const ScriptFieldContext& context, MonoClassField* field)
    {
        MonoObject* holder = GetOrCreateNestedObject(context, field, context.commonClasses->animationCurve);
        if constexpr (!TransferFunction::IsRemapping())
        {
            AnimationCurve* curve = holder != nullptr ? FirstFieldOf<AnimationCurve*>(holder) : nullptr;
            AnimationCurve standIn;
            transfer.Transfer(curve != nullptr ? *curve : standIn, mono_field_get_name(field), kScriptFieldMetaFlags);
        }
    }

    template<class TransferFunction>
    void TransferNestedObject(TransferFunction& transfer, const ScriptFieldContext& context, MonoClassField* field, MonoClass* klass)
    {
        const ScriptFieldContext child{GetOrCreateNestedObject(context, field, klass), klass, HasSerializePrivateVariables(klass, *context.commonClasses), context.commonClasses, context.depth + 1};
        if constexpr (TransferFunction::IsGeneratingTypeTree())
        {
            transfer.BeginField(mono_field_get_name(field), mono_class_get_name(klass), nullptr, kScriptFieldMetaFlags);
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

    template<class TransferFunction>
    void TransferValueTypeField(TransferFunction& transfer, const ScriptFieldContext& context, MonoClassField* field, MonoClass* klass)
    {
        const CommonScriptingClasses& common = *context.commonClasses;
        if (klass == common.vector3)
            TransferInPlace<Vector3f>(transfer, context, field, kScriptFieldMetaFlags);
        else if (klass == common.vector2)
            TransferInPlace<Vector2f>(transfer, context, field, kScriptFieldMetaFlags);
        else if (klass == common.vector4)
            TransferInPlace<Vector4f>(transfer, context, field, kScriptFieldMetaFlags);
        else if (klass == common.rect)
            TransferInPlace<Rectf>(transfer, context, field, kScriptFieldMetaFlags, 2);
        else if (klass == common.quaternion)
            TransferInPlace<Quaternionf>(transfer, context, field, kScriptFieldMetaFlags);
        else if (klass == common.matrix4x4)
            TransferInPlace<Matrix4x4f>(transfer, context, field, kScriptFieldMetaFlags);
        else if (klass == common.bounds)
            TransferInPlace<AABB>(transfer, context, field, kScriptFieldMetaFlags);
        else if (klass == common.color)
            TransferInPlace<ColorRGBAf>(transfer, context, field, kScriptFieldMetaFlags);
        else if (klass == common.color32)
            TransferInPlace<ScriptColor32>(transfer, context, field, kScriptFieldMetaFlags, 2);
        else if (klass == common.layerMask)
            TransferInPlace<ScriptBitField>(transfer, context, field, kScriptFieldMetaFlags, 2);
        else if (mono_class_is_enum(klass))
        {
            const int baseType = mono_type_get_type(mono_class_enum_basetype(klass));
            if (baseType == MONO_TYPE_U1)
                TransferByteField(transfer, context, field, kScriptFieldMetaFlags, false);
            else if (baseType == MONO_TYPE_I4)
                TransferInPlace<int32_t>(transfer, context, field, kScriptFieldMetaFlags);
            else
                ReportUnsupportedEnum(mono_field_get_name(field));
        }
    }

    // False when the depth limit ends the level at this field.
    template<class TransferFunction>
    bool TransferClassField(TransferFunction& transfer, const ScriptFieldContext& context, MonoClassField* field, MonoClass* klass)
    {
        if (GetScriptingClassID(klass) != -1)
            TransferReferenceField(transfer, context, field, klass);
        else if (klass == context.commonClasses->animationCurve)
            TransferCurveField(transfer, context, field);
        else if (klass == context.klass)
            ;  // a field of its own class would never end
        else if (context.depth > kMaxNestingDepth)
            return false;
        else if (IsNestableScriptClass(klass))
            TransferNestedObject(transfer, context, field, klass);
        return true;
    }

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
    return HasAttribute(mono_custom_attrs_from_class(klass), common.serializePrivateVariables);
}

bool IsNestableScriptClass(MonoClass* klass)
{
    MonoImage* image = mono_class_get_image(klass);
    return (mono_class_get_flags(klass) & MONO_TYPE_ATTR_SERIALIZABLE) != 0 && image != mono_get_corlib() && GetMonoManager().GetModuleIndex(image) != -1;
}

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
    mono_field_set_value(owner, field, value);
}

MonoObject* ScriptReferenceToObject(int32_t instanceID, MonoClass* fieldClass, const char* fieldName, uint32_t options)
{
    MonoObject* object = InstanceIDToScriptingObjectThreaded(instanceID, (options & kTransferLoadingThread) != 0);
    if (object == nullptr || mono_object_isinst(object, fieldClass) != nullptr)
        return object;
    ReportLogMessageString(FormatString("The serialized reference of the field '%s' names an object of class %s, not %s; the field is left empty.", fieldName, mono_class_get_name(mono_object_get_class(object)), mono_class_get_name(fieldClass)), 0, kSourceFile, __LINE__, kLogModeError, instanceID);
    return nullptr;
}

int32_t ScriptObjectInstanceID(MonoObject* object)
{
    return object != nullptr ? reinterpret_cast<ScriptingObjectWrapper*>(object)->instanceID : kInstanceIDNone;
}

template<class TransferFunction>
bool TransferScriptFields(const ScriptFieldContext& context, TransferFunction& transfer)
{
    const CommonScriptingClasses& common = *context.commonClasses;
    MonoClass* base = mono_class_get_parent(context.klass);
    if (base != nullptr && base != common.monoBehaviour && base != common.scriptableObject)
    {
        ScriptFieldContext baseContext = context;
        baseContext.klass = base;
        baseContext.serializePrivate = HasSerializePrivateVariables(base, common);
        TransferScriptFields(baseContext, transfer);
    }

    void* iterator = nullptr;
    while (MonoClassField* field = mono_class_get_fields(context.klass, &iterator))
    {
        if (!IsSelected(context.klass, field, context))
            continue;
        MonoType* type = mono_field_get_type(field);
        switch (mono_type_get_type(type))
        {
        case MONO_TYPE_BOOLEAN:
            TransferByteField(transfer, context, field, kScriptByteFieldMetaFlags, true);
            break;
        case MONO_TYPE_U1:
            TransferByteField(transfer, context, field, kScriptByteFieldMetaFlags, false);
            break;
        case MONO_TYPE_I4:
            TransferInPlace<int32_t>(transfer, context, field, kScriptFieldMetaFlags);
            break;
        case MONO_TYPE_R4:
            TransferInPlace<float>(transfer, context, field, kScriptFieldMetaFlags);
            break;
        case MONO_TYPE_R8:
            TransferInPlace<double>(transfer, context, field, kScriptFieldMetaFlags);
            break;
        case MONO_TYPE_STRING:
            TransferStringField(transfer, context, field);
            break;
        case MONO_TYPE_GENERICINST:
        case MONO_TYPE_SZARRAY:
            TransferScriptArrayField(transfer, context, field, type);
            break;
        case MONO_TYPE_VALUETYPE:
            TransferValueTypeField(transfer, context, field, mono_class_from_mono_type(type));
            break;
        case MONO_TYPE_CLASS:
            if (!TransferClassField(transfer, context, field, mono_class_from_mono_type(type)))
                return false;
            break;
        default:
            break;
        }
    }

    if constexpr (TransferFunction::IsReading() || TransferFunction::IsRemapping())
    {
        bool writesBack = true;
        if constexpr (TransferFunction::IsRemapping())
            writesBack = transfer.IsWriteBack();
        if (writesBack && context.klass == common.guiStyle && context.instance != nullptr)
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
    const ScriptFieldContext context{instance, scriptClass, HasSerializePrivateVariables(scriptClass, common), &common, 0};
    TransferScriptFields(context, transfer);
}

#define CORVID_INSTANTIATE_SCRIPT_FIELD_TRANSFER(TransferFunction) \
    template bool TransferScriptFields<TransferFunction>(const ScriptFieldContext&, TransferFunction&); \
    template void TransferScriptInstance<TransferFunction>(TransferFunction&, MonoObject*, MonoClass*);
CORVID_INSTANTIATE_SCRIPT_FIELD_TRANSFER(BinaryWriteTransfer)
CORVID_INSTANTIATE_SCRIPT_FIELD_TRANSFER(BinaryReadTransfer)
CORVID_INSTANTIATE_SCRIPT_FIELD_TRANSFER(ReferenceRemapTransfer)
CORVID_INSTANTIATE_SCRIPT_FIELD_TRANSFER(TypeTreeGenerateTransfer)
