/*
 * Transfers one array or list field of a managed object for writing, reading, remapping references
 * or describing the type tree. The field is first resolved to the object that holds the managed
 * array, then the element type picks one of two paths. Plain values, strings and engine references
 * pass as a whole through a native vector, while serializable classes are walked element by
 * element through TransferScriptFields with a context one level deeper. A list made for a null
 * field is attached to its owner last, and only if its element type can be transferred.
 */
#include "Runtime/Mono/MonoBehaviourSerialization_Array.h"

#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
    const char* const kSourceFile = "Runtime/Mono/MonoBehaviourSerialization_Array";
    // Limits only arrays of nested classes: one met at depth 7 is transferred, with its elements
    // at depth 8, and one met at depth 8 is refused. This ends the walk for a class that holds an
    // array of itself.
    const int kMaxNestingDepth = 7;

    // Where the managed array lives: a plain array field, or a list's item array and count.
    struct ScriptArrayField
    {
        // The object whose field holds the array: the script instance for an array field, the list
        // itself for a list. Null when there is no instance.
        MonoObject* owner;
        MonoClassField* field;
        // Null for a plain array, whose length is its count.
        MonoClassField* countField;
        MonoClass* elementClass;
        int elementTypeCode;
        bool elementSerializePrivate;
        MonoObject* list;           // the list to store back into its field
    };

    ScriptArrayField ResolveScriptArrayField(const ScriptFieldContext& context, const ScriptFieldLayout& field)
    {
        const ScriptArrayLayout& layout = field.array;
        ScriptArrayField resolved{context.instance, field.field, nullptr, layout.elementClass, layout.elementTypeCode, layout.elementSerializePrivate, nullptr};
        if (layout.listClass == nullptr)
            return resolved;
        if (context.instance != nullptr)
        {
            // The item array and count are fields of the list object, so a null list needs a fresh
            // one in every transfer kind that has an instance. It is not attached to the instance
            // until StoreList runs.
            resolved.list = GetObjectField(context.instance, field.field);
            if (resolved.list == nullptr)
                resolved.list = NewScriptFieldObject(layout.listClass);
        }
        resolved.owner = resolved.list;
        resolved.field = layout.itemsField;
        resolved.countField = layout.countField;
        return resolved;
    }

    // After a kind was transferred: a list made for a null field is stored into it.
    void StoreList(const ScriptFieldContext& context, MonoClassField* field, const ScriptArrayField& resolved)
    {
        // A list that already existed is set to itself, which changes nothing.
        if (resolved.list != nullptr && context.instance != nullptr)
            SetObjectField(context.instance, field, resolved.list);
    }

    // Null for a missing owner as well as for a null array field; ElementCount turns both into 0.
    MonoArray* CurrentArray(const ScriptArrayField& resolved)
    {
        return resolved.owner != nullptr ? reinterpret_cast<MonoArray*>(GetObjectField(resolved.owner, resolved.field)) : nullptr;
    }

    // A list counts its elements; an array its length.
    int32_t ElementCount(const ScriptArrayField& resolved, MonoArray* array)
    {
        if (array == nullptr)
            return 0;
        const int32_t length = (int32_t)mono_array_length(array);
        if (resolved.countField == nullptr)
            return length;
        int32_t count = 0;
        mono_field_get_value(resolved.owner, resolved.countField, &count);
        // A list's item array can have spare slots that must not be transferred. With 4 slots, a
        // count of 2 gives 2, 9 is cut to 4 and -1 becomes 0, so an index below the result lies
        // inside the array.
        return count < 0 ? 0 : (count < length ? count : length);
    }

    // Sets a list's two fields directly, without running its own methods, so they have to change
    // together. Callers pass an array whose length equals count: three values leave an item array
    // of 3 and a count of 3, with no spare slots.
    void StoreArray(const ScriptArrayField& resolved, MonoArray* array, int32_t count)
    {
        SetObjectField(resolved.owner, resolved.field, reinterpret_cast<MonoObject*>(array));
        if (resolved.countField != nullptr)
            mono_field_set_value(resolved.owner, resolved.countField, &count);
    }

    char* ElementAddress(MonoArray* array, int32_t elementSize, int32_t index)
    {
        return mono_array_addr_with_size(array, elementSize, index);
    }

    // Element values in native form and back; references and strings go through their
    // own conversions, everything else is copied with the runtime's element stride.
    template<class Native>
    struct ElementCopy
    {
        // Copies sizeof(Native) bytes, so Native must share the managed element's layout and be no
        // larger than the stride; a larger one would run into the next element or past the array.
        static void ToNative(MonoArray* array, int32_t index, int32_t stride, Native& value, MonoClass*) { memcpy(&value, ElementAddress(array, stride, index), sizeof(Native)); }
        // A raw copy does not inform the garbage collector, so this form suits only elements that
        // hold no managed references.
        static void FromNative(MonoArray* array, int32_t index, int32_t stride, const Native& value, MonoClass*, const char*, uint32_t) { memcpy(ElementAddress(array, stride, index), &value, sizeof(Native)); }
    };

    template<>
    struct ElementCopy<std::string>
    {
        static void ToNative(MonoArray* array, int32_t index, int32_t, std::string& value, MonoClass*) { value = ConvertScriptingStringToUtf8(mono_array_get(array, MonoString*, index)); }
        // The slot receives a managed pointer, so it is set through mono_array_setref, which
        // informs the collector, and not by memcpy.
        static void FromNative(MonoArray* array, int32_t index, int32_t, const std::string& value, MonoClass*, const char*, uint32_t) { mono_array_setref(array, index, CppStringToScripting(value)); }
    };

    template<>
    struct ElementCopy<ScriptObjectReference>
    {
        // The managed pointer becomes an instance ID, so the vector can be written or remapped
        // like plain data.
        static void ToNative(MonoArray* array, int32_t index, int32_t, ScriptObjectReference& value, MonoClass*) { value.instanceID = ScriptObjectInstanceID(mono_array_get(array, MonoObject*, index)); }
        static void FromNative(MonoArray* array, int32_t index, int32_t, const ScriptObjectReference& value, MonoClass* elementClass, const char* name, uint32_t options)
        {
            mono_array_setref(array, index, ScriptReferenceToObject(value.instanceID, elementClass, name, options));
        }
    };

    template<class Native>
    void CopyToVector(const ScriptArrayField& resolved, std::vector<Native>& values)
    {
        MonoArray* array = CurrentArray(resolved);
        // A null array gives an empty vector, and the loop below then never touches the pointer.
        values.resize(ElementCount(resolved, array));
        const int32_t stride = mono_class_array_element_size(resolved.elementClass);
        for (size_t i = 0; i < values.size(); ++i)
            ElementCopy<Native>::ToNative(array, (int32_t)i, stride, values[i], resolved.elementClass);
    }

    // Builds a new managed array instead of filling the old one, so script code still holding the
    // old array sees no change. Zero values give an empty array, not null. The owner must not be
    // null.
    template<class Native>
    void StoreVector(const ScriptArrayField& resolved, const std::vector<Native>& values, const char* name, uint32_t options)
    {
        MonoArray* array = mono_array_new(mono_domain_get(), resolved.elementClass, values.size());
        const int32_t stride = mono_class_array_element_size(resolved.elementClass);
        for (size_t i = 0; i < values.size(); ++i)
            ElementCopy<Native>::FromNative(array, (int32_t)i, stride, values[i], resolved.elementClass, name, options);
        StoreArray(resolved, array, (int32_t)values.size());
    }

    // Moves the whole array through a native vector: copied out before writing or remapping,
    // copied back after reading or after a remap that writes back. When reading, the former
    // elements are not consulted. The version matters only to the type tree; the other kinds
    // ignore it.
    template<class Native, class TransferFunction>
    void TransferElementVector(TransferFunction& transfer, const ScriptArrayField& resolved, const char* name, int32_t metaFlags, int32_t version = 0)
    {
        // Only references have anything to remap.
        if constexpr (TransferFunction::IsRemapping() && !std::is_same_v<Native, ScriptObjectReference>)
            return;
        std::vector<Native> values;
        if constexpr (TransferFunction::IsWriting() || TransferFunction::IsRemapping())
            CopyToVector(resolved, values);
        if constexpr (TransferFunction::IsGeneratingTypeTree())
        {
            // Versioned and reference elements need their own "data" node.
            constexpr bool isReference = std::is_same_v<Native, ScriptObjectReference>;
            if (isReference || version != 0)
            {
                // A reference's type name depends on the managed element class, which the static
                // type string of ScriptObjectReference cannot express.
                const std::string typeName = isReference ? MakeScriptPPtrTypeName(resolved.elementClass) : std::string(SerializeTraits<Native>::GetTypeString());
                // A default element is enough, since its type is described and not its value.
                Native element{};
                transfer.BeginField(name, "vector", nullptr, metaFlags);
                transfer.BeginArray("Array", "Array", nullptr, 0);
                transfer.BeginField("data", typeName.c_str(), nullptr, 0);
                if (version != 0)
                    transfer.SetVersion(version);
                SerializeTraits<Native>::Transfer(element, transfer);
                transfer.EndField();
                transfer.EndArray();
                transfer.EndField();
                // Leaving here keeps the plain Transfer below from describing the field a second
                // time.
                return;
            }
        }
        transfer.Transfer(values, name, metaFlags);
        if constexpr (TransferFunction::IsReading())
            StoreVector(resolved, values, name, transfer.GetOptions());
        else if constexpr (TransferFunction::IsRemapping())
        {
            // Without write-back the walk only visits the IDs, and the managed array stays as it
            // is.
            if (transfer.IsWriteBack() && resolved.owner != nullptr)
                StoreVector(resolved, values, name, transfer.GetOptions());
        }
    }

    // Nested elements are transferred as bare fields with no mark for null, so a null slot must
    // become a real object first. This happens on writing and remapping too: after writing an
    // array of 3 with one null, the managed array holds 3 objects.
    MonoObject* GetOrCreateArrayElement(MonoArray* array, int32_t index, MonoClass* elementClass)
    {
        MonoObject* element = mono_array_get(array, MonoObject*, index);
        if (element == nullptr)
        {
            element = NewScriptFieldObject(elementClass);
            mono_array_setref(array, index, element);
        }
        return element;
    }

    template<class TransferFunction>
    void TransferNestedArray(TransferFunction& transfer, const ScriptFieldContext& context, const ScriptArrayField& resolved, const char* name)
    {
        // Has no instance yet: the type tree uses it as it is, and the loop below copies it and
        // sets the instance of each element. The budget pointer is passed on, so deeper arrays
        // draw on the same number.
        const ScriptFieldContext element{nullptr, resolved.elementClass, resolved.elementSerializePrivate, context.commonClasses, context.depth + 1, context.elementBudget};
        if constexpr (TransferFunction::IsGeneratingTypeTree())
        {
            // Described from the element class alone.
            transfer.BeginField(name, mono_class_get_name(resolved.elementClass), nullptr, kScriptFieldMetaFlags);
            transfer.BeginArray("Array", "Array", nullptr, 0);
            transfer.BeginField("data", "Generic Mono", nullptr, 0);
            TransferScriptFields(element, transfer);
            transfer.EndField();
            transfer.EndArray();
            transfer.EndField();
            return;
        }
        else
        {
            MonoArray* array = CurrentArray(resolved);
            int32_t count = ElementCount(resolved, array);
            if constexpr (TransferFunction::IsReading())
            {
                // Replaces the current count with the stored one, which is checked before it sizes
                // an allocation. If a check fails, the method returns with the array and its count
                // as they were.
                transfer.Transfer(count, "size");
                // An element may take no bytes at all: at least one byte each bounds the count, and the
                // component's budget bounds the elements of nested arrays together.
                if (!transfer.CheckArraySize(count, 1) || (context.elementBudget != nullptr && !transfer.TakeFromBudget(count, *context.elementBudget)))
                    return;
                // An array of the right length is kept and its objects are read in place, so their
                // fields outside the transfer keep their values. A list with 4 slots and a stored
                // count of 2 gets a new array of 2, whose slots start as null and are filled in
                // the loop.
                if (array == nullptr || (int32_t)mono_array_length(array) != count)
                    array = mono_array_new(mono_domain_get(), resolved.elementClass, count);
                // Needed for a reused array as well: a list with 4 slots and a count of 2 that
                // reads 4 elements keeps its array, but its count must become 4.
                StoreArray(resolved, array, count);
            }
            else if constexpr (TransferFunction::IsWriting())
                transfer.Transfer(count, "size");
            else
                transfer.PushMetaFlag(kScriptFieldMetaFlags);
            // The result of TransferScriptFields is not used, so an element cut short at the depth
            // limit does not stop the ones after it.
            for (int32_t i = 0; i < count; ++i)
            {
                ScriptFieldContext child = element;
                child.instance = GetOrCreateArrayElement(array, i, resolved.elementClass);
                TransferScriptFields(child, transfer);
            }
            // Pairs with the push above; the remapping path has no return in between, so the flag
            // does not outlive this array.
            if constexpr (TransferFunction::IsRemapping())
                transfer.PopMetaFlag();
        }
    }

    void ReportUnsupportedEnum(const char* fieldName)
    {
        ReportLogMessageString(FormatString("Unsupported enum type: %s", fieldName), 0, kSourceFile, __LINE__, kLogModeError, 0);
    }

    // False when the element kind is not serialized (nothing was transferred).
    template<class TransferFunction>
    bool TransferElements(TransferFunction& transfer, const ScriptFieldContext& context, const ScriptArrayField& resolved, const char* name)
    {
        const CommonScriptingClasses& common = *context.commonClasses;
        MonoClass* klass = resolved.elementClass;
        const int meta = kScriptFieldMetaFlags;
        // Primitive codes are settled first. Enums carry the value type code, not that of their
        // base, so they reach the class tests below. Element types without a case, such as double
        // or another array, end in the last false and take no bytes in any transfer kind.
        switch (resolved.elementTypeCode)
        {
        case MONO_TYPE_I4: TransferElementVector<int32_t>(transfer, resolved, name, meta); return true;
        case MONO_TYPE_R4: TransferElementVector<float>(transfer, resolved, name, meta); return true;
        case MONO_TYPE_U1: TransferElementVector<uint8_t>(transfer, resolved, name, meta); return true;
        case MONO_TYPE_STRING: TransferElementVector<std::string>(transfer, resolved, name, meta); return true;
        // Bools travel as bytes because a std::vector of bool packs its values into bits and has
        // no byte of its own per element to copy into.
        case MONO_TYPE_BOOLEAN: TransferElementVector<uint8_t>(transfer, resolved, name, kScriptByteFieldMetaFlags); return true;
        default: break;
        }
        // Structs sharing the value type code are told apart by class. The 2 given for color32,
        // rect and layerMask is the version set in the type tree, and it also forces the separate
        // element node there.
        if (klass == common.vector3) TransferElementVector<Vector3f>(transfer, resolved, name, meta);
        else if (klass == common.vector2) TransferElementVector<Vector2f>(transfer, resolved, name, meta);
        else if (klass == common.vector4) TransferElementVector<Vector4f>(transfer, resolved, name, meta);
        else if (klass == common.quaternion) TransferElementVector<Quaternionf>(transfer, resolved, name, meta);
        else if (klass == common.matrix4x4) TransferElementVector<Matrix4x4f>(transfer, resolved, name, meta);
        else if (klass == common.color) TransferElementVector<ColorRGBAf>(transfer, resolved, name, meta);
        else if (klass == common.color32) TransferElementVector<ScriptColor32>(transfer, resolved, name, meta, 2);
        else if (klass == common.rect) TransferElementVector<Rectf>(transfer, resolved, name, meta, 2);
        else if (klass == common.layerMask) TransferElementVector<ScriptBitField>(transfer, resolved, name, meta, 2);
        else if (resolved.elementTypeCode == MONO_TYPE_VALUETYPE && mono_class_is_enum(klass))
        {
            // An enum array goes through the path of its base integer, so a byte enum is moved as
            // uint8_t, one byte per element.
            const int baseType = mono_type_get_type(mono_class_enum_basetype(klass));
            if (baseType == MONO_TYPE_U1)
                TransferElementVector<uint8_t>(transfer, resolved, name, meta);
            else if (baseType == MONO_TYPE_I4)
                TransferElementVector<int32_t>(transfer, resolved, name, meta);
            else
            {
                ReportUnsupportedEnum(name);
                return false;
            }
        }
        else if (resolved.elementTypeCode == MONO_TYPE_CLASS && GetScriptingClassID(klass) != -1)
            TransferElementVector<ScriptObjectReference>(transfer, resolved, name, meta);
        else if (resolved.elementTypeCode != MONO_TYPE_CLASS || context.depth > kMaxNestingDepth || !IsNestableScriptClass(klass))
            return false;
        else
            TransferNestedArray(transfer, context, resolved, name);
        // Also reached when a nested read was refused for its size, so a list made for a null
        // field is still stored then.
        return true;
    }
}

// When the element type is not transferred, a list made for a null field is dropped and the field
// stays null.
template<class TransferFunction>
void TransferScriptArrayField(TransferFunction& transfer, const ScriptFieldContext& context, const ScriptFieldLayout& field)
{
    const ScriptArrayField resolved = ResolveScriptArrayField(context, field);
    if (TransferElements(transfer, context, resolved, field.name))
        StoreList(context, field.field, resolved);
}

// The template's body is visible only in this source file, so each transfer kind that calls it
// needs a line here; another kind would fail at link time.
template void TransferScriptArrayField<BinaryWriteTransfer>(BinaryWriteTransfer&, const ScriptFieldContext&, const ScriptFieldLayout&);
template void TransferScriptArrayField<BinaryReadTransfer>(BinaryReadTransfer&, const ScriptFieldContext&, const ScriptFieldLayout&);
template void TransferScriptArrayField<ReferenceRemapTransfer>(ReferenceRemapTransfer&, const ScriptFieldContext&, const ScriptFieldLayout&);
template void TransferScriptArrayField<TypeTreeGenerateTransfer>(TypeTreeGenerateTransfer&, const ScriptFieldContext&, const ScriptFieldLayout&);
