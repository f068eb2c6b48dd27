/*
 * Holds two tables of accepted renames, one for type names and one for field names of a class, and
 * answers whether an old name may stand for a new one. The type table runs from old name to new
 * names, while the field table runs from class and new name to the old names. Built-in pairs enter
 * through the same Register functions that other code can call, and a lookup finds only what was
 * registered before it. Nothing here takes a lock, so registration must not overlap with lookups
 * on other threads.
 */
#include "Runtime/Serialize/SerializationRenames.h"

namespace
{
// Made on first use and freed at exit, so registrations from static
// initialisers of other files find them constructed.
TypeNameConversions& TypeNameConversionTable()
{
    static TypeNameConversions s_Table;
    return s_Table;
}

FieldNameConversions& FieldNameConversionTable()
{
    static FieldNameConversions s_Table;
    return s_Table;
}

struct TypeNameConversion
{
    const char* oldTypeName;
    const char* newTypeName;
};

// Pairs work in one direction and are not chained: "vector_map" may become "map" and "map" may
// become "vector", but these rows do not let "vector_map" become "vector". An old name may have
// several rows, as "Vector3f" has for "Vector2f" and "Vector4f".
const TypeNameConversion kPersistentTypeNameConversions[] = {
    {"PPtr<TransformComponent>", "PPtr<Transform>"},
    {"PPtr<FileTexture>", "PPtr<Texture2D>"},
    {"PPtr<FileTexture>", "PPtr<Texture>"},
    {"PPtr<Animation>", "PPtr<AnimationClip>"},
    {"PPtr<GOComponent>", "PPtr<Component>"},
    {"PPtr<Script>", "PPtr<TextAsset>"},
    {"UniqueIdentifier", "GUID"},
    {"Vector3f", "Vector2f"},
    {"Vector3f", "Vector4f"},
    {"vector_set", "set"},
    {"vector_map", "map"},
    {"map", "vector"},
    {"set", "vector"},
    {"list", "vector"},
    {"deque", "vector"},
    {"dynamic_array", "vector"},
    {"TypelessData", "dynamic_array"},
    {"tricky_vector", "vector"},
    {"PPtr<DataTemplate>", "PPtr<Prefab>"},
    {"PPtr<EditorExtension>", "PPtr<Object>"},
};

struct FieldNameConversion
{
    const char* className;
    const char* oldFieldName;
    const char* newFieldName;
};

const FieldNameConversion kEngineFieldNameConversions[] = {
    {"Animation", "m_PlayFixedFrameRate", "m_AnimatePhysics"},
    {"Animation", "m_AnimateIfVisible", "m_AnimateOnlyIfVisible"},
    {"AnimationClip", "m_UseCompression", "m_Compressed"},
    {"Camera", "is ortho graphic", "orthographic"},
    {"RenderSettings", "m_Ambient", "m_AmbientLight"},
    {"PhysicsManager", "m_BounceTreshold", "m_BounceThreshold"},
    {"MeshFilter", "m_LodMesh", "m_Mesh"},
    {"PlayerSettings", "defaultWebScreenWidth", "defaultScreenWidthWeb"},
    {"PlayerSettings", "defaultWebScreenHeight", "defaultScreenHeightWeb"},
    {"GUISkin", "customStyles", "m_CustomStyles"},
};
}

// The table can hold equal pairs, so the check first keeps a repeated registration from adding a
// second copy.
void RegisterAllowTypeNameConversion(const char* oldTypeName, const char* newTypeName)
{
    if (!IsAllowedTypeNameConversion(oldTypeName, newTypeName))
        TypeNameConversionTable().emplace(oldTypeName, newTypeName);
}

// Filed under the new name: "is ortho graphic" of Camera goes into the set found by (Camera,
// "orthographic").
void RegisterAllowNameConversion(const char* className, const char* oldFieldName, const char* newFieldName)
{
    FieldNameConversionTable()[ClassFieldName(className, newFieldName)].insert(oldFieldName);
}

// Walks every new name registered for the old one. Identical names get no special case and return
// false unless registered as a pair.
bool IsAllowedTypeNameConversion(const char* oldTypeName, const char* newTypeName)
{
    const auto range = TypeNameConversionTable().equal_range(oldTypeName);
    for (auto it = range.first; it != range.second; ++it)
        if (strcmp(it->second.c_str(), newTypeName) == 0)
            return true;
    return false;
}

// Null when the field has no registered old names. The result points into the table, so the caller
// must not free it.
const OldFieldNames* FindOldFieldNames(const char* className, const char* newFieldName)
{
    const FieldNameConversions& table = FieldNameConversionTable();
    const auto found = table.find(ClassFieldName(className, newFieldName));
    return found != table.end() ? &found->second : nullptr;
}

bool IsAllowedNameConversion(const char* className, const char* oldFieldName, const char* newFieldName)
{
    const OldFieldNames* oldNames = FindOldFieldNames(className, newFieldName);
    return oldNames != nullptr && oldNames->count(oldFieldName) != 0;
}

// Returns the live table, not a copy, so later registrations show through the reference.
const TypeNameConversions& GetTypeNameConversions()
{
    return TypeNameConversionTable();
}

const FieldNameConversions& GetFieldNameConversions()
{
    return FieldNameConversionTable();
}

void RegisterPersistentTypeNameConversions()
{
    for (const TypeNameConversion& conversion : kPersistentTypeNameConversions)
        RegisterAllowTypeNameConversion(conversion.oldTypeName, conversion.newTypeName);
}

void RegisterEngineFieldNameConversions()
{
    for (const FieldNameConversion& conversion : kEngineFieldNameConversions)
        RegisterAllowNameConversion(conversion.className, conversion.oldFieldName, conversion.newFieldName);
}
