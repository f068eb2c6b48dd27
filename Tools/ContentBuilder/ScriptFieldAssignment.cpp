/*
 * Converts a parsed scene value to a field's managed type and writes it into a live script
 * instance. AssignScriptField builds a FieldConverter for the call. Assign looks the field up in
 * the engine's stored layouts, and Convert picks a conversion by Mono type code. Records go back
 * through Assign, arrays and lists back through Convert, so values may nest. Problems travel up as
 * text, an empty string meaning success, and the outer levels put the field name or element index
 * in front. The field itself is written last, so a failed conversion leaves it as it was.
 */
#include "Tools/ContentBuilder/ScriptFieldAssignment.h"
#include <cstring>
#include <limits>
#include <vector>
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviourSerialization.h"
#include "Runtime/Mono/MonoBehaviourSerializationCache.h"
#include "Runtime/Mono/MonoUtility.h"

namespace
{
// The field the walker stores under that name, in the class or its bases.
const ScriptFieldLayout* FindStoredField(MonoClass* klass, const std::string& name, const CommonScriptingClasses& common)
{
    // The flag is worked out here for the most derived class; each base then gets its own from the
    // layout below it. The walk goes from derived to base, so when two classes have a stored field
    // of the same name the derived one is found.
    bool serializePrivate = ScriptClassSerializesPrivate(klass, common);
    while (klass != nullptr)
    {
        const ScriptClassLayout& layout = GetScriptClassLayout(klass, serializePrivate, common);
        for (const ScriptFieldLayout& field : layout.fields)
            if (name == field.name)
                return &field;
        serializePrivate = layout.baseSerializePrivate;
        klass = layout.base;
    }
    return nullptr;
}

class FieldConverter
{
public:
    // The common classes and the resolver are kept by reference, so both must outlive the
    // converter.
    FieldConverter(const CommonScriptingClasses& common, MonoClass* engineObjectClass, const SceneReferenceResolver& resolve)
        : m_Common(common), m_EngineObjectClass(engineObjectClass), m_Resolve(resolve)
    {
    }

    // Decides which output of Convert is used: for these codes the result is an object pointer in
    // *reference, for the others raw bytes in destination. The callers test it before converting,
    // so a reference type added to Convert must be added here too.
    static bool IsReferenceType(MonoType* type)
    {
        const int code = mono_type_get_type(type);
        return code == MONO_TYPE_STRING || code == MONO_TYPE_CLASS || code == MONO_TYPE_SZARRAY || code == MONO_TYPE_OBJECT || code == MONO_TYPE_GENERICINST;
    }

    // Sets one stored field of the instance; the problem names the field.
    std::string Assign(MonoObject* instance, const std::string& name, const SceneValue& value)
    {
        MonoClass* klass = mono_object_get_class(instance);
        const ScriptFieldLayout* stored = FindStoredField(klass, name, m_Common);
        if (stored == nullptr)
        {
            // This second lookup only chooses the message: an instance field that exists but is
            // not stored gets the hint about attributes, anything else is reported as missing.
            MonoClassField* field = mono_class_get_field_from_name(klass, name.c_str());
            if (field != nullptr && (mono_field_get_flags(field) & MONO_FIELD_ATTR_STATIC) == 0)
                return std::string(mono_class_get_name(klass)) + "." + name + " is not stored (a private field needs [SerializeField], and static, readonly and [NonSerialized] fields never are)";
            return std::string(mono_class_get_name(klass)) + " has no field '" + name + "'";
        }
        MonoClassField* target = stored->field;
        MonoType* type = mono_field_get_type(target);
        if (IsReferenceType(type))
        {
            // A reference is stored as an object pointer through SetObjectField, while the value
            // path below hands Mono the address of the bytes to copy.
            MonoObject* converted = nullptr;
            const std::string problem = Convert(type, value, nullptr, &converted);
            if (!problem.empty())
                return "field '" + name + "': " + problem;
            SetObjectField(instance, target, converted);
            return std::string();
        }
        MonoClass* valueClass = mono_class_from_mono_type(type);
        uint32_t alignment = 0;
        // The value is built in a zeroed buffer of its own and copied into the instance after the
        // whole conversion succeeded, so a vector whose third number is bad does not change the
        // first two in the field.
        std::vector<uint8_t> bytes(size_t(mono_class_value_size(valueClass, &alignment)) + 8, 0);
        const std::string problem = Convert(type, value, bytes.data(), nullptr);
        if (!problem.empty())
            return "field '" + name + "': " + problem;
        mono_field_set_value(instance, target, bytes.data());
        return std::string();
    }

    // A value type goes into destination (its value size); a reference into *reference.
    std::string Convert(MonoType* type, const SceneValue& value, void* destination, MonoObject** reference)
    {
        // The caller passes the output that suits the type and may pass null for the other one, so
        // a case must touch no output but its own.
        const int code = mono_type_get_type(type);
        switch (code)
        {
        case MONO_TYPE_BOOLEAN:
        {
            bool flag;
            if (value.kind != SceneValue::kWord || !ParseContentBool(value.text, flag))
                return Expected("true or false", value);
            *static_cast<uint8_t*>(destination) = flag ? 1 : 0;
            return std::string();
        }
        case MONO_TYPE_I1: return Integer<int8_t>(value, destination);
        case MONO_TYPE_U1: return Integer<uint8_t>(value, destination);
        case MONO_TYPE_I2: return Integer<int16_t>(value, destination);
        case MONO_TYPE_U2: return Integer<uint16_t>(value, destination);
        case MONO_TYPE_I4: return Integer<int32_t>(value, destination);
        case MONO_TYPE_U4: return Integer<uint32_t>(value, destination);
        case MONO_TYPE_I8: return Integer<int64_t>(value, destination);
        case MONO_TYPE_U8: return Integer<uint64_t>(value, destination);
        case MONO_TYPE_R4:
        case MONO_TYPE_R8:
        {
            // Parsed as a double first to tell two mistakes apart: text that is no number at all,
            // and a number such as 1e39 that a double holds but a float, which ends near 3.4e38,
            // does not.
            double number;
            if (value.kind != SceneValue::kWord || !ParseContentFloat(value.text, number))
                return Expected("a number", value);
            float single;
            if (code == MONO_TYPE_R8)
                *static_cast<double*>(destination) = number;
            else if (!ParseContentFloat32(value.text, single))
                return "'" + value.text + "' is beyond the range of a float";
            else
                *static_cast<float*>(destination) = single;
            return std::string();
        }
        // The bare word null gives a null string, while quoted "null" is text and gives a string
        // of four letters.
        case MONO_TYPE_STRING:
            if (IsNull(value))
                *reference = nullptr;
            else if (value.kind == SceneValue::kText)
                *reference = reinterpret_cast<MonoObject*>(mono_string_new(mono_domain_get(), value.text.c_str()));
            else
                return Expected("quoted text", value);
            return std::string();
        case MONO_TYPE_VALUETYPE:
            return ValueType(mono_class_from_mono_type(type), value, destination);
        case MONO_TYPE_CLASS:
        {
            // Engine objects are referred to by name and other classes are built in place from a
            // record. Without an engine object class every class takes the record path.
            MonoClass* klass = mono_class_from_mono_type(type);
            if (m_EngineObjectClass != nullptr && (klass == m_EngineObjectClass || mono_class_is_subclass_of(klass, m_EngineObjectClass, false)))
                return EngineReference(klass, value, reference);
            return Record(klass, value, reference);
        }
        case MONO_TYPE_SZARRAY:
            // The element class is taken from the array type, so an array of arrays comes back
            // here once per level.
            return Array(mono_class_get_element_class(mono_class_from_mono_type(type)), value, reference);
        case MONO_TYPE_GENERICINST:
            return List(type, value, reference);
        default:
            return std::string("a field of type ") + mono_type_get_name(type) + " cannot be set from a scene";
        }
    }

private:
    // Matches the unquoted word alone; quoted text has another kind.
    static bool IsNull(const SceneValue& value) { return value.kind == SceneValue::kWord && value.text == "null"; }

    // Compound values are named by their kind, since they have no single text to show; words and
    // quoted text are shown as written.
    static std::string Expected(const std::string& what, const SceneValue& value)
    {
        const std::string shown = value.kind == SceneValue::kTuple ? "a vector" : value.kind == SceneValue::kList ? "an array"
            : value.kind == SceneValue::kRecord ? "a record" : value.kind == SceneValue::kReference ? "@" + value.text : "'" + value.text + "'";
        return std::string("expected ") + what + ", not " + shown;
    }

    // Shared by the eight integer widths; T sets both the accepted range and the number of bytes
    // written.
    template<class T>
    static std::string Integer(const SceneValue& value, void* destination)
    {
        // The upper bound is compared as unsigned, because the largest uint64_t would turn into -1
        // as a long long. The test for number > 0 keeps negatives out of that comparison, where -1
        // would look huge. For int8_t, 128 fails the upper bound and -129 the lower; for uint8_t,
        // -1 fails the lower.
        long long number;
        if (value.kind != SceneValue::kWord || !ParseContentInteger(value.text, number)
            || number < (long long)std::numeric_limits<T>::min() || (number > 0 && (unsigned long long)number > (unsigned long long)std::numeric_limits<T>::max()))
            return Expected("a whole number that fits the field", value);
        const T converted = T(number);
        memcpy(destination, &converted, sizeof(T));
        return std::string();
    }

    // An enum member by its name, or its number.
    std::string Enum(MonoClass* klass, const SceneValue& value, void* destination)
    {
        // Numbers go to the underlying type and are checked for its range but not against the
        // members, so a combination of flags such as 3 can be given. A value that is not a word
        // goes the same way and gets the integer case's message.
        MonoType* baseType = mono_class_enum_basetype(klass);
        long long number;
        if (value.kind != SceneValue::kWord || ParseContentInteger(value.text, number))
            return Convert(baseType, value, destination, nullptr);
        std::string names;
        void* iterator = nullptr;
        while (MonoClassField* member = mono_class_get_fields(klass, &iterator))
        {
            // The members of an enum are its static constants; its one instance field holds the
            // value and is not a name to offer.
            if ((mono_field_get_flags(member) & MONO_FIELD_ATTR_STATIC) == 0)
                continue;
            if (value.text == mono_field_get_name(member))
            {
                // Copies the constant in the enum's underlying size, which is the size the
                // destination was made for.
                MonoVTable* vtable = mono_class_vtable(mono_domain_get(), klass);
                mono_field_static_get_value(vtable, member, destination);
                return std::string();
            }
            names += (names.empty() ? "" : " ") + std::string(mono_field_get_name(member));
        }
        return std::string(mono_class_get_name(klass)) + " has no member '" + value.text + "'; its members: " + names;
    }

    // A nested serializable class: a new instance with the record's fields set. It is
    // always stored whole (a null one comes back made), so null is refused.
    std::string Record(MonoClass* klass, const SceneValue& value, MonoObject** reference)
    {
        // Refused here with a message that shows the record form, before the general kind check.
        if (IsNull(value))
            return std::string("a ") + mono_class_get_name(klass) + " is always stored: give it as { name value ... }";
        if (value.kind != SceneValue::kRecord)
            return Expected(std::string("{ name value ... } for a ") + mono_class_get_name(klass), value);
        if (!ScriptClassIsSerializable(klass))
            return std::string("the class ") + mono_class_get_name(klass) + " is not [Serializable]";
        MonoObject* instance = mono_object_new(mono_domain_get(), klass);
        // Held while its fields are set: the collector may run meanwhile.
        const uint32_t handle = mono_gchandle_new(instance, false);
        // The constructor runs before the members are set, so the scene's values replace its
        // defaults and members the record leaves out keep them.
        mono_runtime_object_init(instance);
        std::string problem;
        // A problem ends the loop with break and not with return, because the handle taken above
        // must still be freed. Assign handles each member, so a nested problem reads like "field
        // 'a': field 'b': ...".
        for (const SceneValue& member : value.items)
        {
            problem = Assign(instance, member.name, member);
            if (!problem.empty())
                break;
        }
        *reference = problem.empty() ? instance : nullptr;
        mono_gchandle_free(handle);
        return problem;
    }

    // A list of the core library: its item array and count set from an array.
    std::string List(MonoType* type, const SceneValue& value, MonoObject** reference)
    {
        // Also tells lists from other generic types: those without a list's storage field are
        // refused before the value is looked at.
        MonoClassField* itemsField = GetListStorageField(MONO_TYPE_GENERICINST, type);
        if (itemsField == nullptr)
            return std::string("a field of type ") + mono_type_get_name(type) + " cannot be set from a scene";
        if (IsNull(value))
        {
            *reference = nullptr;
            return std::string();
        }
        MonoClass* listClass = mono_class_from_mono_type(type);
        MonoObject* items = nullptr;
        // The elements are converted by Array with the class of the list's own item array, so [ 1
        // 2 3 ] for a list of int first becomes an int array of three.
        const std::string problem = Array(mono_class_get_element_class(mono_class_from_mono_type(mono_field_get_type(itemsField))), value, &items);
        if (!problem.empty())
            return problem;
        // The array is held by a handle because making the list allocates, and nothing in the
        // managed heap refers to the array until it is put into the list.
        const uint32_t itemsHandle = mono_gchandle_new(items, false);
        MonoObject* list = mono_object_new(mono_domain_get(), listClass);
        const uint32_t listHandle = mono_gchandle_new(list, false);
        // The constructor must run before the two fields are set, or it would put its own empty
        // storage back over them.
        mono_runtime_object_init(list);
        SetObjectField(list, itemsField, items);
        // The list reads its length from _size and not from the array, so both must agree; with
        // _size left at 0 the three items above would not be seen.
        int32_t count = int32_t(value.items.size());
        mono_field_set_value(list, mono_class_get_field_from_name(listClass, "_size"), &count);
        *reference = list;
        mono_gchandle_free(listHandle);
        mono_gchandle_free(itemsHandle);
        return std::string();
    }

    // Enums go by name or number; other value types take one number per instance field, in the
    // order Mono lists the fields.
    std::string ValueType(MonoClass* klass, const SceneValue& value, void* destination)
    {
        if (mono_class_is_enum(klass))
            return Enum(klass, value, destination);
        std::vector<MonoClassField*> fields;
        void* iterator = nullptr;
        while (MonoClassField* field = mono_class_get_fields(klass, &iterator))
            if ((mono_field_get_flags(field) & MONO_FIELD_ATTR_STATIC) == 0)
                fields.push_back(field);
        // Kind and count are checked before any slot is written: a struct of three floats refuses
        // ( 1 2 ) and names both counts.
        if (value.kind != SceneValue::kTuple)
            return Expected("a vector of " + std::to_string(fields.size()) + " numbers", value);
        if (value.items.size() != fields.size())
            return std::string(mono_class_get_name(klass)) + " takes " + std::to_string(fields.size()) + " numbers, not " + std::to_string(value.items.size());
        for (size_t i = 0; i < fields.size(); ++i)
        {
            // Only plain fields are taken. One that is a reference, an enum or another struct
            // refuses the whole type, because a flat vector has a single value for each field.
            MonoType* fieldType = mono_field_get_type(fields[i]);
            if (IsReferenceType(fieldType) || mono_type_get_type(fieldType) == MONO_TYPE_VALUETYPE)
                return std::string(mono_class_get_name(klass)) + " cannot be set from a scene";
            // Field offsets of a value type count from the boxed object's start.
            uint8_t* slot = static_cast<uint8_t*>(destination) + mono_field_get_offset(fields[i]) - sizeof(MonoObject);
            // With a 16-byte object header, a second float reported at offset 20 gets the slot at
            // byte 4 of the destination.
            const std::string problem = Convert(fieldType, value.items[i], slot, nullptr);
            if (!problem.empty())
                return problem;
        }
        return std::string();
    }

    // Gives null for the word null; otherwise the resolver finds the wrapper for the name and is
    // told the field's class.
    std::string EngineReference(MonoClass* klass, const SceneValue& value, MonoObject** reference)
    {
        if (m_EngineObjectClass == nullptr || (klass != m_EngineObjectClass && !mono_class_is_subclass_of(klass, m_EngineObjectClass, false)))
            return std::string("a field of class ") + mono_class_get_name(klass) + " cannot be set from a scene";
        if (IsNull(value))
        {
            *reference = nullptr;
            return std::string();
        }
        if (value.kind != SceneValue::kReference)
            return Expected("@NAME or null", value);
        // The resolver must fill in the problem when it returns null, since an empty string here
        // counts as success.
        std::string problem;
        *reference = m_Resolve(value.text, klass, problem);
        return *reference != nullptr ? std::string() : problem;
    }

    // An empty list gives an array of length zero, which is distinct from the null array that the
    // word null gives.
    std::string Array(MonoClass* elementClass, const SceneValue& value, MonoObject** reference)
    {
        if (IsNull(value))
        {
            *reference = nullptr;
            return std::string();
        }
        if (value.kind != SceneValue::kList)
            return Expected("[ values ]", value);
        MonoType* elementType = mono_class_get_type(elementClass);
        MonoArray* array = mono_array_new(mono_domain_get(), elementClass, value.items.size());
        // Slots hold pointers for reference elements and the values themselves otherwise, so the
        // element size has to follow the same test.
        const bool references = IsReferenceType(elementType);
        int alignment = 0;
        const int elementSize = references ? int(sizeof(void*)) : mono_class_value_size(elementClass, reinterpret_cast<uint32_t*>(&alignment));
        for (size_t i = 0; i < value.items.size(); ++i)
        {
            // Both outputs are passed: a value is written straight into its slot, while a
            // reference lands in element and is stored below by mono_array_setref, which tells the
            // collector about it.
            MonoObject* element = nullptr;
            const std::string problem = Convert(elementType, value.items[i], mono_array_addr_with_size(array, elementSize, i), &element);
            if (!problem.empty())
                return "element " + std::to_string(i) + ": " + problem;
            if (references)
                mono_array_setref(array, i, element);
        }
        *reference = reinterpret_cast<MonoObject*>(array);
        return std::string();
    }

    // [Serializable] is kept as a flag of the type itself, so the class flags show it without a
    // search through its attributes.
    static bool ScriptClassIsSerializable(MonoClass* klass)
    {
        return (mono_class_get_flags(klass) & MONO_TYPE_ATTR_SERIALIZABLE) != 0;
    }

    const CommonScriptingClasses& m_Common;
    MonoClass* m_EngineObjectClass;
    const SceneReferenceResolver& m_Resolve;
};
}

// The converter keeps nothing between calls, so fields may be set in any order, and a later value
// for the same field replaces the earlier one.
std::string AssignScriptField(MonoObject* instance, const SceneField& field, const CommonScriptingClasses& common,
    MonoClass* engineObjectClass, const SceneReferenceResolver& resolve)
{
    FieldConverter converter(common, engineObjectClass, resolve);
    return converter.Assign(instance, field.name, field.value);
}
