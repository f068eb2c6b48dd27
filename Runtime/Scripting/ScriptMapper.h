#pragma once
#include <map>
#include <string>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ObjectReferenceTraits.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"

// A persistent reference to a shader, stored as "PPtr<Shader>". Resolves to an
// object of the shader class or to null.
class ShaderReference
{
public:
    ShaderReference() = default;
    explicit ShaderReference(InstanceID instanceID) : m_InstanceID(instanceID) {}

    InstanceID GetInstanceID() const { return m_InstanceID; }
    Object* Resolve() const;

    bool operator<(const ShaderReference& other) const { return m_InstanceID < other.m_InstanceID; }
    bool operator==(const ShaderReference& other) const { return m_InstanceID == other.m_InstanceID; }

    static const char* GetTypeString() { return "PPtr<Shader>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.TransferObjectReference(m_InstanceID); }

private:
    InstanceID m_InstanceID = kInstanceIDNone;
};

template<>
struct SerializeTraits<ShaderReference> : ObjectReferenceSerializeTraits<ShaderReference>
{
};

// Shader names to the shaders of the game's data; serialized as its
// object-to-name map, the name index rebuilt after every read.
class NameToObjectMap
{
public:
    typedef std::map<ShaderReference, std::string> ObjectToName;
    typedef std::multimap<std::string, ShaderReference> NameToObject;

    void Add(ShaderReference shader, const std::string& name);
    // Whether the object-to-name map changed.
    bool Remove(ShaderReference shader);
    Object* Find(const std::string& name) const;
    const ObjectToName& GetObjectToName() const { return m_ObjectToName; }

    static const char* GetTypeString() { return "NameToObjectMap"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    void RebuildNameIndex();

    ObjectToName m_ObjectToName;
    NameToObject m_NameToObject;
};

// Finds shaders by name for the render loop and the shader parser; old
// built-in names are translated to their current ones.
class ScriptMapper : public GlobalGameManager
{
    CORVID_DECLARE_OBJECT_CLASS(ScriptMapper, GlobalGameManager, kClassIDScriptMapper)
    CORVID_DECLARE_TRANSFER()

    ScriptMapper(MemoryLabel label, CreationMode mode) : GlobalGameManager(label, mode) {}

    bool SkipsCollectorTraversal() const override { return true; }

    // The shader of that name, else the one its old name was renamed to; null when none.
    Object* LookupShaderByName(const std::string& name) const;
    // Forgets every entry naming the shader; whether anything was removed.
    bool ForgetShader(InstanceID shader);
    void AddShader(InstanceID shader, const std::string& name) { m_Shaders.Add(ShaderReference(shader), name); }

    // The current name of an old built-in shader name, or null.
    static const char* FindRenamedShaderName(const std::string& oldName);

private:
    NameToObjectMap m_Shaders;
};

class IntShader;
// The runtime shader of the shader of that name, parsing it first when its parse is
// pending, and its instance ID; null and 0 when none is found or its parse is under way.
// The shader parser's current name is the same afterwards.
IntShader* FindParsedShaderByName(const std::string& name, InstanceID* instanceID);

// Manager slot 4; GetScriptMapperPtr is null when there is none.
ScriptMapper& GetScriptMapper();
ScriptMapper* GetScriptMapperPtr();
