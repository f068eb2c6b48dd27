/*
 * Keeps the names of the game's shaders in two maps and finds a shader by its name, with a fixed
 * rename table as fallback. The object-to-name map is what gets serialized; the name-to-object
 * multimap is derived from it, so adding, removing and reading must leave both in step. A lookup
 * runs from LookupShaderByName through NameToObjectMap::Find to ShaderReference::Resolve, which
 * turns a stored instance ID into an object. FindParsedShaderByName builds on that and parses a
 * shader whose parse is still pending.
 */
#include "Runtime/Scripting/ScriptMapper.h"
#include <cstring>
#include "External/hueform/ShaderParser.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

CORVID_IMPLEMENT_CLASS(ScriptMapper)
CORVID_IMPLEMENT_TRANSFER(ScriptMapper)

namespace
{
// A shader with all three flags set is taken only when nothing else has the name.
const int kDisfavouredShaderFlags = 0x1 | 0x4 | 0x8;

// A lookup follows one rename only, so newName has to be the final name and not another entry's
// oldName. " Diffuse (fast)" therefore leads straight to "Legacy Shaders/Diffuse Fast" and not to
// "Diffuse Fast", which is itself an old name.
struct ShaderRename
{
    const char* oldName;
    const char* newName;
};

// Names with a leading blank are old built-in names and match with the blank.
const ShaderRename kShaderRenames[] = {
    {" VertexLit", "VertexLit"},
    {" Diffuse", "Diffuse"},
    {" Glossy", "Specular"},
    {" Bumped", "Bumped Diffuse"},
    {" BumpedSpecular", "Bumped Specular"},
    {"ParallaxBump/Diffuse", "Parallax Diffuse"},
    {"ParallaxBump/Specular", "Parallax Specular"},
    {"Alpha/VertexLit", "Transparent/VertexLit"},
    {"Alpha/Diffuse", "Transparent/Diffuse"},
    {"Alpha/Glossy", "Transparent/Specular"},
    {"Alpha/Bumped", "Transparent/Bumped Diffuse"},
    {"Alpha/BumpedSpecular", "Transparent/Bumped Specular"},
    {"ParallaxBump/AlphaDiffuse", "Transparent/Parallax Diffuse"},
    {"ParallaxBump/AlphaSpecular", "Transparent/Parallax Specular"},
    {"Reflective/Glossy", "Reflective/Specular"},
    {"Reflective/Bumped", "Reflective/Bumped Diffuse"},
    {"Reflective/BumpedSpecular", "Reflective/Bumped Specular"},
    {"ParallaxBump/ReflectDiffuse", "Reflective/Parallax Diffuse"},
    {"ParallaxBump/ReflectSpecular", "Reflective/Parallax Specular"},
    {"Lightmapped/Glossy", "Legacy Shaders/Lightmapped/Specular"},
    {"Lightmapped/Bumped", "Legacy Shaders/Lightmapped/Bumped Diffuse"},
    {"Lightmapped/BumpedSpecular", "Legacy Shaders/Lightmapped/Bumped Specular"},
    {"Lightmapped/VertexLit", "Legacy Shaders/Lightmapped/VertexLit"},
    {"Lightmapped/Diffuse", "Legacy Shaders/Lightmapped/Diffuse"},
    {"Lightmapped/Specular", "Legacy Shaders/Lightmapped/Specular"},
    {"Lightmapped/Bumped Diffuse", "Legacy Shaders/Lightmapped/Bumped Diffuse"},
    {"Lightmapped/Bumped Specular", "Legacy Shaders/Lightmapped/Bumped Specular"},
    {"Diffuse Fast", "Legacy Shaders/Diffuse Fast"},
    {"Self-Illumin/Glossy", "Self-Illumin/Specular"},
    {"Self-Illumin/Bumped", "Self-Illumin/Bumped Diffuse"},
    {"Self-Illumin/BumpedSpecular", "Self-Illumin/Bumped Specular"},
    {"ParallaxBump/IlluminDiffuse", "Self-Illumin/Parallax Diffuse"},
    {"ParallaxBump/IlluminSpecular", "Self-Illumin/Parallax Specular"},
    {" DiffuseDetail", "Diffuse Detail"},
    {" Diffuse (fast)", "Legacy Shaders/Diffuse Fast"},
    {" Decal", "Decal"},
};
}

// Callers cast the result to Shader on the strength of this class check: an ID that belongs to an
// object of another class counts as missing.
Object* ShaderReference::Resolve() const
{
    Object* object = ResolveObjectReference(m_InstanceID);
    if (object == nullptr || !IsClassDerivedFrom(*object, kClassIDShader))
        return nullptr;
    return object;
}

// Remapping changes the instance IDs in the map just as reading does, so both rebuild the index,
// which would otherwise go on holding the former IDs.
template<class TransferFunction>
void NameToObjectMap::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_ObjectToName, "m_ObjectToName");
    if constexpr (TransferFunction::IsReading() || TransferFunction::IsRemapping())
        RebuildNameIndex();
}

void NameToObjectMap::RebuildNameIndex()
{
    m_NameToObject.clear();
    for (const auto& entry : m_ObjectToName)
        m_NameToObject.insert(std::make_pair(entry.second, entry.first));
}

// Removing first drops the shader's former name. Without it a shader renamed from A to B would
// still be found under A, since the multimap would hold both entries.
void NameToObjectMap::Add(ShaderReference shader, const std::string& name)
{
    Remove(shader);
    m_ObjectToName[shader] = name;
    m_NameToObject.insert(std::make_pair(name, shader));
}

bool NameToObjectMap::Remove(ShaderReference shader)
{
    // The index is keyed by name, so the entries of one shader can only be found by a full scan.
    // erase returns the next iterator, hence the loop advances only in the other branch.
    for (auto it = m_NameToObject.begin(); it != m_NameToObject.end();)
    {
        if (it->second == shader)
            it = m_NameToObject.erase(it);
        else
            ++it;
    }
    return m_ObjectToName.erase(shader) != 0;
}

// Among shaders sharing the name the first that resolves is taken, and a later one replaces it
// unless it has all three disfavoured flags (0xD). With flags 0xD, 0x5 and 0xD in that order the
// second wins, as 0x5 & 0xD is 0x5. If all have 0xD, the first stays.
Object* NameToObjectMap::Find(const std::string& name) const
{
    Object* result = nullptr;
    auto range = m_NameToObject.equal_range(name);
    for (auto it = range.first; it != range.second; ++it)
    {
        Object* candidate = it->second.Resolve();
        if (candidate == nullptr)
            continue;
        if (result == nullptr || (candidate->GetObjectFlags() & kDisfavouredShaderFlags) != kDisfavouredShaderFlags)
            result = candidate;
    }
    return result;
}

template<class TransferFunction>
void ScriptMapper::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Shaders, "m_Shaders");
}

// The match is exact and case-sensitive. The result points to a string literal, so callers need
// not copy or free it.
const char* ScriptMapper::FindRenamedShaderName(const std::string& oldName)
{
    for (const ShaderRename& rename : kShaderRenames)
        if (strcmp(rename.oldName, oldName.c_str()) == 0)
            return rename.newName;
    return nullptr;
}

Object* ScriptMapper::LookupShaderByName(const std::string& name) const
{
    if (Object* shader = m_Shaders.Find(name))
        return shader;
    // Only one step of renaming.
    const char* newName = FindRenamedShaderName(name);
    return newName != nullptr ? m_Shaders.Find(newName) : nullptr;
}

bool ScriptMapper::ForgetShader(InstanceID shader)
{
    return m_Shaders.Remove(ShaderReference(shader));
}

ScriptMapper& GetScriptMapper()
{
    return static_cast<ScriptMapper&>(*GetManagerByIndex(kManagerScriptMapper));
}

ScriptMapper* GetScriptMapperPtr()
{
    return static_cast<ScriptMapper*>(GetManagerPtrByIndex(kManagerScriptMapper));
}

IntShader* FindParsedShaderByName(const std::string& name, InstanceID* instanceID)
{
    *instanceID = kInstanceIDNone;
    ScriptMapper* mapper = GetScriptMapperPtr();
    if (mapper == nullptr)
        return nullptr;
    // Finding may load the shader and parsing it runs the parser: the caller's name stays.
    const std::string callerShaderName = LastParsedShaderName;
    Shader* shader = static_cast<Shader*>(mapper->LookupShaderByName(name));
    if (shader != nullptr && shader->IsParsePending())
        shader->ParseAndFindShadowPasses();
    // Restored ahead of both returns below, so a lookup that finds nothing leaves the parser's
    // name as it was too.
    LastParsedShaderName = callerShaderName;
    if (shader == nullptr || shader->GetRuntimeShader() == nullptr)
        return nullptr;
    *instanceID = shader->GetInstanceID();
    return shader->GetRuntimeShader();
}
