/*
 * Works out, once per class and private-field rule, which fields of a managed class are
 * transferred and in what way, and keeps the answers for later walks. A lookup tries the calling
 * thread's last answer, then the shared maps under a shared lock, and only then asks the Mono
 * runtime with no lock held. Building a layout looks up the base class through the same path. One
 * generation number ties the thread-local answers to the maps. Clearing needs all walks to have
 * ended, since lookups hand out references to layouts the map owns.
 */
#include "Runtime/Mono/MonoBehaviourSerializationCache.h"

#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviourSerialization.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Scripting/ScriptingUtility.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace
{
    // A field with any of these flags is dropped before its access or attributes are looked at, so
    // marking a static or read-only field has no effect.
    const uint32_t kFieldSkipFlags = MONO_FIELD_ATTR_STATIC | MONO_FIELD_ATTR_INIT_ONLY | MONO_FIELD_ATTR_NOT_SERIALIZED;

    // A class can be asked for under both rules, and the private rule may select more fields, so
    // the flag is part of the key.
    struct LayoutKey
    {
        MonoClass* klass;
        bool serializePrivate;
        bool operator==(const LayoutKey& other) const { return klass == other.klass && serializePrivate == other.serializePrivate; }
    };
    struct LayoutKeyHash
    {
        size_t operator()(const LayoutKey& key) const { return std::hash<const void*>()(key.klass) ^ size_t(key.serializePrivate); }
    };

    // Guards both maps. BuildLayout must run without it, because its base lookup takes this
    // non-recursive mutex again.
    std::shared_mutex s_LayoutsMutex;
    // The map owns the layouts by pointer, so a reference handed out survives later insertions and
    // ends with a clear.
    std::unordered_map<LayoutKey, std::unique_ptr<ScriptClassLayout>, LayoutKeyHash> s_Layouts;
    std::unordered_map<MonoClass*, bool> s_SerializesPrivate;
    // Each thread remembers its last answers: a level's many components of one class
    // then take no lock. A clear moves the generation on, which forgets them.
    std::atomic<uint32_t> s_Generation{1};
    struct LastLayout { MonoClass* klass; bool serializePrivate; uint32_t generation; const ScriptClassLayout* layout; };
    struct LastSerializesPrivate { MonoClass* klass; uint32_t generation; bool serializesPrivate; };
    // Generation 0 cannot match at the start, as the shared number begins at 1, so a fresh thread
    // does not return this null layout.
    thread_local LastLayout t_LastLayout{nullptr, false, 0, nullptr};
    thread_local LastSerializesPrivate t_LastSerializesPrivate{nullptr, 0, false};

    // The access value sits in the low three bits. Private is 1, assembly 3 and family-or-assembly
    // 5, all odd, so bit 0 catches them; family is 4 and needs its own compare; public is 6 and
    // meets neither test.
    bool IsNonPublic(uint32_t flags)
    {
        return (flags & 1) != 0 || (flags & MONO_FIELD_ATTR_FIELD_ACCESS_MASK) == MONO_FIELD_ATTR_FAMILY;
    }

    bool IsSelected(MonoClass* klass, MonoClassField* field, bool serializePrivate, const CommonScriptingClasses& common)
    {
        const uint32_t flags = mono_field_get_flags(field);
        if ((flags & kFieldSkipFlags) != 0)
            return false;
        if (!IsNonPublic(flags) || serializePrivate)
            return true;
        MonoCustomAttrInfo* attributes = mono_custom_attrs_from_field(klass, field);
        if (attributes == nullptr)
            return false;
        // The attribute info must be freed by the caller, so the answer is taken first and the
        // info released before returning.
        const bool marked = common.serializeField != nullptr && mono_custom_attrs_has_attr(attributes, common.serializeField);
        mono_custom_attrs_free(attributes);
        return marked;
    }

    // Finds the successor of a field: after the match the iterator already stands past it, so one
    // more call yields the next one. Null when the field is last or not in the class. ResolveArray
    // gets a list's count this way, which relies on the count being declared right after the item
    // array.
    MonoClassField* FieldAfter(MonoClass* klass, MonoClassField* field)
    {
        void* iterator = nullptr;
        while (MonoClassField* current = mono_class_get_fields(klass, &iterator))
        {
            if (current == field)
                return mono_class_get_fields(klass, &iterator);
        }
        return nullptr;
    }

    // False for a generic field that is not the core library's list.
    bool ResolveArray(MonoType* type, const CommonScriptingClasses& common, ScriptArrayLayout& array)
    {
        const int typeCode = mono_type_get_type(type);
        array = ScriptArrayLayout{nullptr, nullptr, nullptr, nullptr, 0, false};
        MonoType* arrayType = type;
        if (typeCode == MONO_TYPE_GENERICINST)
        {
            array.itemsField = GetListStorageField(typeCode, type);
            if (array.itemsField == nullptr)
                return false;
            array.listClass = mono_class_from_mono_type(type);
            array.countField = FieldAfter(array.listClass, array.itemsField);
            // From here on a list is treated as its item array: for a list of int, arrayType is
            // int[] and elementClass comes out as int, just as for a plain int[] field.
            arrayType = mono_field_get_type(array.itemsField);
        }
        array.elementClass = mono_class_get_element_class(mono_class_from_mono_type(arrayType));
        array.elementTypeCode = mono_type_get_type(mono_class_get_type(array.elementClass));
        array.elementSerializePrivate = HasSerializePrivateVariables(array.elementClass, common);
        return true;
    }

    // False when the value type takes no bytes.
    bool ResolveValueType(MonoClass* klass, const CommonScriptingClasses& common, ScriptFieldKind& kind)
    {
        // Engine structs are told apart by class identity, since enums and user structs carry the
        // same value type code.
        const std::pair<MonoClass*, ScriptFieldKind> engineTypes[] = {
            {common.vector3, kScriptFieldVector3}, {common.vector2, kScriptFieldVector2}, {common.vector4, kScriptFieldVector4},
            {common.rect, kScriptFieldRect}, {common.quaternion, kScriptFieldQuaternion}, {common.matrix4x4, kScriptFieldMatrix4x4},
            {common.bounds, kScriptFieldBounds}, {common.color, kScriptFieldColor}, {common.color32, kScriptFieldColor32},
            {common.layerMask, kScriptFieldLayerMask},
        };
        for (const auto& engineType : engineTypes)
        {
            if (klass == engineType.first)
            {
                kind = engineType.second;
                return true;
            }
        }
        if (!mono_class_is_enum(klass))
            return false;
        const int baseType = mono_type_get_type(mono_class_enum_basetype(klass));
        // Only enums based on byte or 32-bit int have a transfer form. Another base, such as
        // short, still gets an entry, so the walk meets the field.
        kind = baseType == MONO_TYPE_U1 ? kScriptFieldByteEnum : baseType == MONO_TYPE_I4 ? kScriptFieldIntEnum : kScriptFieldUnsupportedEnum;
        return true;
    }

    // False for a field that is skipped without taking bytes.
    bool ResolveField(MonoClass* owner, MonoClassField* field, const CommonScriptingClasses& common, ScriptFieldLayout& layout)
    {
        MonoType* type = mono_field_get_type(field);
        // The int kind is only a starting value; each case that returns true sets its own.
        layout = ScriptFieldLayout{field, mono_field_get_name(field), (uint32_t)mono_field_get_offset(field), kScriptFieldInt, false, false, nullptr, {}};
        switch (mono_type_get_type(type))
        {
        case MONO_TYPE_BOOLEAN: layout.kind = kScriptFieldBool; return true;
        case MONO_TYPE_U1: layout.kind = kScriptFieldByte; return true;
        case MONO_TYPE_I4: layout.kind = kScriptFieldInt; return true;
        case MONO_TYPE_R4: layout.kind = kScriptFieldFloat; return true;
        case MONO_TYPE_R8: layout.kind = kScriptFieldDouble; return true;
        case MONO_TYPE_STRING: layout.kind = kScriptFieldString; return true;
        case MONO_TYPE_GENERICINST:
        case MONO_TYPE_SZARRAY:
            layout.kind = kScriptFieldArray;
            return ResolveArray(type, common, layout.array);
        case MONO_TYPE_VALUETYPE:
            layout.fieldClass = mono_class_from_mono_type(type);
            return ResolveValueType(layout.fieldClass, common, layout.kind);
        case MONO_TYPE_CLASS:
            layout.fieldClass = mono_class_from_mono_type(type);
            // Order matters: a class known to the engine is stored as a reference, so a component
            // may hold a field of its own type. The own-class test applies only to classes
            // embedded by value. Longer cycles, A holding B holding A, pass here and are left to
            // the walk's depth limit.
            if (GetScriptingClassID(layout.fieldClass) != -1)
                layout.kind = kScriptFieldReference;
            else if (layout.fieldClass == common.animationCurve)
                layout.kind = kScriptFieldCurve;
            else if (layout.fieldClass == owner)
                return false;  // a field of its own class would never end
            else
            {
                layout.kind = kScriptFieldClass;
                layout.nestable = IsNestableScriptClass(layout.fieldClass);
                layout.childSerializePrivate = layout.nestable && HasSerializePrivateVariables(layout.fieldClass, common);
            }
            return true;
        default:
            return false;
        }
    }

    // A nested class counts without a look inside it, so this answer never needs the nested
    // class's own layout.
    bool RemapVisits(ScriptFieldKind kind)
    {
        return kind == kScriptFieldReference || kind == kScriptFieldArray || kind == kScriptFieldClass || kind == kScriptFieldCurve;
    }

    // Resolves one class level. The runtime lists only fields the class itself declares, so
    // inherited ones are left to the base layout. Entries keep the runtime's order, which is the
    // order of transfer.
    std::unique_ptr<ScriptClassLayout> BuildLayout(MonoClass* klass, bool serializePrivate, const CommonScriptingClasses& common)
    {
        auto layout = std::make_unique<ScriptClassLayout>();
        MonoClass* base = mono_class_get_parent(klass);
        const bool walksBase = base != nullptr && base != common.monoBehaviour && base != common.scriptableObject;
        layout->base = walksBase ? base : nullptr;
        // The base is asked about its own attribute: a derived class that exposes its private
        // fields does not expose those of its base.
        layout->baseSerializePrivate = walksBase && ScriptClassSerializesPrivate(base, common);
        // Includes the base's answer, so a single false here lets a walk skip the whole chain.
        layout->remapVisits = klass == common.guiStyle
            || (walksBase && GetScriptClassLayout(base, layout->baseSerializePrivate, common).remapVisits);
        void* iterator = nullptr;
        while (MonoClassField* field = mono_class_get_fields(klass, &iterator))
        {
            ScriptFieldLayout resolved;
            if (IsSelected(klass, field, serializePrivate, common) && ResolveField(klass, field, common, resolved))
            {
                layout->fields.push_back(resolved);
                layout->remapVisits = layout->remapVisits || RemapVisits(resolved.kind);
            }
        }
        return layout;
    }
}

const ScriptClassLayout& GetScriptClassLayout(MonoClass* klass, bool serializePrivate, const CommonScriptingClasses& common)
{
    // Read before the lookup, so a remembered answer never carries a newer number than the map it
    // came from.
    const uint32_t generation = s_Generation.load(std::memory_order_acquire);
    if (t_LastLayout.generation == generation && t_LastLayout.klass == klass && t_LastLayout.serializePrivate == serializePrivate)
        return *t_LastLayout.layout;
    const ScriptClassLayout* layout = nullptr;
    const LayoutKey key{klass, serializePrivate};
    {
        std::shared_lock<std::shared_mutex> lock(s_LayoutsMutex);
        auto found = s_Layouts.find(key);
        if (found != s_Layouts.end())
            layout = found->second.get();
    }
    if (layout == nullptr)
    {
        // Built outside the lock: a thread that lost the race drops its copy.
        std::unique_ptr<ScriptClassLayout> built = BuildLayout(klass, serializePrivate, common);
        std::unique_lock<std::shared_mutex> lock(s_LayoutsMutex);
        // The pointer is read from the map entry, not from built, because emplace keeps an entry
        // that another thread put in first.
        layout = s_Layouts.emplace(key, std::move(built)).first->second.get();
    }
    // Must come after BuildLayout, whose base lookup overwrites the same thread-local slot.
    t_LastLayout = LastLayout{klass, serializePrivate, generation, layout};
    return *layout;
}

bool ScriptClassSerializesPrivate(MonoClass* klass, const CommonScriptingClasses& common)
{
    const uint32_t generation = s_Generation.load(std::memory_order_acquire);
    if (t_LastSerializesPrivate.generation == generation && t_LastSerializesPrivate.klass == klass)
        return t_LastSerializesPrivate.serializesPrivate;
    bool serializesPrivate = false;
    bool known = false;
    {
        std::shared_lock<std::shared_mutex> lock(s_LayoutsMutex);
        auto found = s_SerializesPrivate.find(klass);
        known = found != s_SerializesPrivate.end();
        serializesPrivate = known && found->second;
    }
    if (!known)
    {
        // Two threads may both ask; the answer is the same for both, so the second emplace changes
        // nothing.
        serializesPrivate = HasSerializePrivateVariables(klass, common);
        std::unique_lock<std::shared_mutex> lock(s_LayoutsMutex);
        s_SerializesPrivate.emplace(klass, serializesPrivate);
    }
    t_LastSerializesPrivate = LastSerializesPrivate{klass, generation, serializesPrivate};
    return serializesPrivate;
}

void ClearScriptClassLayouts()
{
    std::unique_lock<std::shared_mutex> lock(s_LayoutsMutex);
    s_Layouts.clear();
    s_SerializesPrivate.clear();
    // Thread-local entries stamped 1 no longer match once the number is 2, so their threads go
    // back to the emptied maps.
    s_Generation.fetch_add(1, std::memory_order_release);
}
