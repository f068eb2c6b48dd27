#include "Tools/ContentBuilder/ScriptFieldAssignment.h"
#include <cstring>
#include <limits>
#include <vector>
#include "Runtime/Mono/MonoBehaviourSerialization.h"

namespace
{
class FieldConverter
{
public:
    FieldConverter(MonoClass* engineObjectClass, const SceneReferenceResolver& resolve)
        : m_EngineObjectClass(engineObjectClass), m_Resolve(resolve)
    {
    }

    static bool IsReferenceType(MonoType* type)
    {
        const int code = mono_type_get_type(type);
        return code == MONO_TYPE_STRING || code == MONO_TYPE_CLASS || code == MONO_TYPE_SZARRAY || code == MONO_TYPE_OBJECT;
    }

    // A value type goes into destination (its value size); a reference into *reference.
    std::string Convert(MonoType* type, const SceneValue& value, void* destination, MonoObject** reference)
    {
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
            double number;
            if (value.kind != SceneValue::kWord || !ParseContentFloat(value.text, number))
                return Expected("a number", value);
            if (code == MONO_TYPE_R4)
                *static_cast<float*>(destination) = float(number);
            else
                *static_cast<double*>(destination) = number;
            return std::string();
        }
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
            return EngineReference(mono_class_from_mono_type(type), value, reference);
        case MONO_TYPE_SZARRAY:
            return Array(mono_class_get_element_class(mono_class_from_mono_type(type)), value, reference);
        default:
            return std::string("a field of type ") + mono_type_get_name(type) + " cannot be set from a scene";
        }
    }

private:
    static bool IsNull(const SceneValue& value) { return value.kind == SceneValue::kWord && value.text == "null"; }

    static std::string Expected(const char* what, const SceneValue& value)
    {
        const std::string shown = value.kind == SceneValue::kTuple ? "a vector" : value.kind == SceneValue::kList ? "an array"
            : value.kind == SceneValue::kReference ? "@" + value.text : "'" + value.text + "'";
        return std::string("expected ") + what + ", not " + shown;
    }

    template<class T>
    static std::string Integer(const SceneValue& value, void* destination)
    {
        long long number;
        if (value.kind != SceneValue::kWord || !ParseContentInteger(value.text, number)
            || number < (long long)std::numeric_limits<T>::min() || (number > 0 && (unsigned long long)number > (unsigned long long)std::numeric_limits<T>::max()))
            return Expected("a whole number that fits the field", value);
        const T converted = T(number);
        memcpy(destination, &converted, sizeof(T));
        return std::string();
    }

    std::string ValueType(MonoClass* klass, const SceneValue& value, void* destination)
    {
        if (mono_class_is_enum(klass))
            return Convert(mono_class_enum_basetype(klass), value, destination, nullptr);
        std::vector<MonoClassField*> fields;
        void* iterator = nullptr;
        while (MonoClassField* field = mono_class_get_fields(klass, &iterator))
            if ((mono_field_get_flags(field) & MONO_FIELD_ATTR_STATIC) == 0)
                fields.push_back(field);
        if (value.kind != SceneValue::kTuple)
            return Expected((std::string("a vector of ") + std::to_string(fields.size()) + " numbers").c_str(), value);
        if (value.items.size() != fields.size())
            return std::string(mono_class_get_name(klass)) + " takes " + std::to_string(fields.size()) + " numbers, not " + std::to_string(value.items.size());
        for (size_t i = 0; i < fields.size(); ++i)
        {
            MonoType* fieldType = mono_field_get_type(fields[i]);
            if (IsReferenceType(fieldType) || mono_type_get_type(fieldType) == MONO_TYPE_VALUETYPE)
                return std::string(mono_class_get_name(klass)) + " cannot be set from a scene";
            // Field offsets of a value type count from the boxed object's start.
            uint8_t* slot = static_cast<uint8_t*>(destination) + mono_field_get_offset(fields[i]) - sizeof(MonoObject);
            const std::string problem = Convert(fieldType, value.items[i], slot, nullptr);
            if (!problem.empty())
                return problem;
        }
        return std::string();
    }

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
        std::string problem;
        *reference = m_Resolve(value.text, klass, problem);
        return *reference != nullptr ? std::string() : problem;
    }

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
        const bool references = IsReferenceType(elementType);
        int alignment = 0;
        const int elementSize = references ? int(sizeof(void*)) : mono_class_value_size(elementClass, reinterpret_cast<uint32_t*>(&alignment));
        for (size_t i = 0; i < value.items.size(); ++i)
        {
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

    MonoClass* m_EngineObjectClass;
    const SceneReferenceResolver& m_Resolve;
};
}

std::string AssignScriptField(MonoObject* instance, const SceneField& field, MonoClass* engineObjectClass, const SceneReferenceResolver& resolve)
{
    MonoClass* klass = mono_object_get_class(instance);
    MonoClassField* target = mono_class_get_field_from_name(klass, field.name.c_str());
    if (target == nullptr || (mono_field_get_flags(target) & MONO_FIELD_ATTR_STATIC) != 0)
        return std::string(mono_class_get_name(klass)) + " has no field '" + field.name + "'";
    MonoType* type = mono_field_get_type(target);
    FieldConverter converter(engineObjectClass, resolve);
    if (FieldConverter::IsReferenceType(type))
    {
        MonoObject* value = nullptr;
        const std::string problem = converter.Convert(type, field.value, nullptr, &value);
        if (problem.empty())
            SetObjectField(instance, target, value);
        return problem.empty() ? problem : "field '" + field.name + "': " + problem;
    }
    MonoClass* valueClass = mono_class_from_mono_type(type);
    uint32_t alignment = 0;
    std::vector<uint8_t> bytes(size_t(mono_class_value_size(valueClass, &alignment)) + 8, 0);
    const std::string problem = converter.Convert(type, field.value, bytes.data(), nullptr);
    if (!problem.empty())
        return "field '" + field.name + "': " + problem;
    mono_field_set_value(instance, target, bytes.data());
    return std::string();
}
