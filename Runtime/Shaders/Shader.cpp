/*
 * Parses shader text into a runtime shader and keeps its shadow passes at hand. A failed parse
 * falls back to one shared error form, s_ErrorShader, which no Shader owns and which the
 * constructor creates when it is missing and a device exists. A shader loaded off the main thread
 * drops to a null runtime shader with a parse pending, and WakeUp then runs Parse followed by
 * FindShadowPasses. Reloading repeats that pair, and DestroyErrorShader ends the shared state.
 */
#include "Runtime/Shaders/Shader.h"
#include <memory>
#include <vector>
#include "External/hueform/IntShader.h"
#include "External/hueform/ParseShaderSource.h"
#include "External/hueform/ParsedShader.h"
#include "External/hueform/Pass.h"
#include "External/hueform/PropertySheet.h"
#include "External/hueform/ShaderErrors.h"
#include "External/hueform/ShaderParser.h"
#include "External/hueform/ShaderRuntime.h"
#include "External/hueform/ShaderTags.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Scripting/ScriptMapper.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

CORVID_IMPLEMENT_CLASS(Shader)
CORVID_IMPLEMENT_TRANSFER(Shader)

namespace
{
const char kErrorShaderSource[] =
    "Shader \"Default\" {\tSubShader { Tags { \"ForceSupported\" = \"True\" } Pass{ Cull Off SetTexture[_Dummy] { constantColor (1,0,1,1) combine constant }}}\t \n}";

const int kDefaultShaderObjectFlags = 13;

IntShader* s_ErrorShader = nullptr;
// Held as an ID and not a pointer, so that a lookup after the object's destruction finds nothing
// and GetDefaultShader makes a new one.
InstanceID s_DefaultShader = kInstanceIDNone;
Shader::InvalidatePassCacheFunction* s_InvalidatePassCache = nullptr;

// The first pass, in subshader and pass order, whose LightMode names the light mode in any case.
Pass* FindPassWithLightMode(const IntShader* shader, int lightMode)
{
    if (shader == nullptr)
        return nullptr;
    const int lightModeTag = RegisterTag("LIGHTMODE");
    for (const SubShader* subShader : shader->subShaders)
        for (Pass* pass : subShader->passes)
        {
            const int value = pass->GetTag(lightModeTag);
            if (value != -1 && FindLightMode(GetTagName(value)) == lightMode)
                return pass;
        }
    return nullptr;
}

int CurrentRendererType()
{
    return GetGfxDevice().GetRenderer();
}
}

// With no device the error form stays null, and so does the runtime shader. On the loading thread
// the shadow pass search, which also post-parses the shared error form, is left to WakeUp.
Shader::Shader(MemoryLabel label, CreationMode mode)
    : TextAsset(label, mode), m_RuntimeShader(nullptr), m_ShadowCasterPass(nullptr), m_ShadowCollectorPass(nullptr), m_ParsePending(false)
{
    if (s_ErrorShader == nullptr)
        CreateErrorShader();
    m_RuntimeShader = s_ErrorShader;
    if (mode != kCreationModeLoadingThread)
        FindShadowPasses();
}

Shader::~Shader()
{
    DeleteRuntimeShader();
    if (!IsPersistent())
        if (ScriptMapper* mapper = GetScriptMapperPtr())
            mapper->ForgetShader(GetInstanceID());
}

template<class TransferFunction>
void Shader::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapping())
    {
        // Presented so that the shaders this one names are kept loaded; never stored.
        const int kTransientMetaFlag = 1;
        std::vector<ShaderReference> used;
        if (m_RuntimeShader != nullptr)
            for (InstanceID instanceID : m_RuntimeShader->referencedShaders)
                used.push_back(ShaderReference(instanceID));
        transfer.Transfer(used, "usedScriptsPPtrHack", kTransientMetaFlag);
        if (m_RuntimeShader != nullptr && !m_RuntimeShader->fallbackName.empty())
        {
            const Object* found = GetScriptMapperPtr() ? GetScriptMapper().LookupShaderByName(m_RuntimeShader->fallbackName) : nullptr;
            ShaderReference fallback(found != nullptr ? found->GetInstanceID() : kInstanceIDNone);
            transfer.Transfer(fallback, "m_Fallback", kTransientMetaFlag);
        }
    }
}

void Shader::CreateErrorShader()
{
    // The content tools have no device: their shaders only carry text.
    if (GetGfxDevicePtr() == nullptr)
        return;
    InitShaderRuntime();
    ShaderErrors errors;
    std::unique_ptr<ParserShader> parsed;
    s_ErrorShader = ParseShaderSource(kErrorShaderSource, sizeof(kErrorShaderSource) - 1, parsed, errors, CurrentRendererType());
    if (!errors.IsEmpty())
        CORVID_ERROR_AT(__FILE__, __LINE__, "Default Shader has errors! Something is wrong.");
}

IntShader* Shader::GetErrorShader()
{
    return s_ErrorShader;
}

void Shader::DeleteRuntimeShader()
{
    // The error form is shared, so only a shader's own parse result is freed. The shadow pass
    // pointers are left for the caller to clear or find again.
    if (m_RuntimeShader != s_ErrorShader)
        delete m_RuntimeShader;
    m_RuntimeShader = nullptr;
}

// Frees nothing: an owned runtime shader must be deleted before this call, or its pointer is lost.
void Shader::MarkParsePending()
{
    m_RuntimeShader = nullptr;
    m_ShadowCasterPass = nullptr;
    m_ShadowCollectorPass = nullptr;
    m_ParsePending = true;
}

void Shader::WakeUpOnLoadingThread()
{
    Super::WakeUpOnLoadingThread();
    if (m_RuntimeShader == s_ErrorShader)
        MarkParsePending();
}

void Shader::WakeUp(int mode)
{
    Super::WakeUp(mode);
    ParseAndFindShadowPasses();
}

void Shader::ParseAndFindShadowPasses()
{
    Parse(m_Script.data(), m_Script.size());
    FindShadowPasses();
}

void Shader::SetScriptText(const std::string& text)
{
    TextAsset::SetScriptText(text, false);
    // The parse reads m_Script, so the base class has to store the text first.
    ParseAndFindShadowPasses();
}

// Leaves the shadow passes null, so FindShadowPasses has to follow. Without a device the runtime
// shader stays null too.
void Shader::Parse(const char* text, size_t length)
{
    m_ParsePending = false;
    // Cleared before parsing: a lookup of this shader while its own text is being
    // built (a UsePass or fallback naming it) must find nothing rather than the old form.
    DeleteRuntimeShader();
    m_ShadowCasterPass = nullptr;
    m_ShadowCollectorPass = nullptr;
    if (GetGfxDevicePtr() == nullptr)
        return;
    ShaderErrors errors;
    std::unique_ptr<ParserShader> parsed;
    IntShader* result = ParseShaderSource(text, length, parsed, errors, CurrentRendererType());
    parsed.reset();
    m_ShaderName = LastParsedShaderName;
    // Without fixed function, a first subshader holding only shadow passes gets the error form's
    // first pass in front of them, so that it has something visible to draw. The shader keeps its
    // own runtime form, and IsSupported still returns true.
    if (!GetGraphicsCaps().hasFixedFunction && result != nullptr && s_ErrorShader != nullptr && !result->subShaders.empty() &&
        result->subShaders[0]->onlyShadowPasses && !s_ErrorShader->subShaders.empty() && !s_ErrorShader->subShaders[0]->passes.empty())
    {
        ConsolePrintf("Unsupported: %s\n", m_ShaderName.c_str());
        result->subShaders[0]->AddPassAtFront(s_ErrorShader->subShaders[0]->passes[0]);
    }
    if (result == nullptr)
    {
        ConsolePrintf("Unsupported: %s\n", m_ShaderName.c_str());
        result = s_ErrorShader;
    }
    m_RuntimeShader = result;
}

void Shader::FindShadowPasses()
{
    // Post-parsing comes before the search. The error form gets it again for each shader that
    // falls back to it.
    if (m_RuntimeShader != nullptr)
        m_RuntimeShader->PostParse();
    m_ShadowCasterPass = FindPassWithLightMode(m_RuntimeShader, kLightModeShadowCaster);
    m_ShadowCollectorPass = FindPassWithLightMode(m_RuntimeShader, kLightModeShadowCollector);
}

bool Shader::IsSupported() const
{
    // Compares pointers, so a shader whose parse is pending counts as supported while the error
    // form exists; when both are null the answer is false.
    return m_RuntimeShader != s_ErrorShader;
}

Hueform::PropertySheet* Shader::MakeProperties() const
{
    return m_RuntimeShader != nullptr ? m_RuntimeShader->MakeProperties() : new Hueform::PropertySheet();
}

const ChannelAssigns* Shader::ApplyPass(int subShaderIndex, int passIndex, const Hueform::PropertySheet& properties) const
{
    // Nothing is checked here: the runtime shader must be non-null and both indices in range.
    return m_RuntimeShader->GetSubShader(subShaderIndex).GetPass(passIndex)->Apply(properties);
}

int Shader::FindSubShaderWithTag(int tagID, int valueID) const
{
    if (m_RuntimeShader == nullptr)
        return -1;
    for (int i = 0; i < m_RuntimeShader->GetSubShaderCount(); ++i)
        if (m_RuntimeShader->GetSubShader(i).GetTag(tagID) == valueID)
            return i;
    return -1;
}

int Shader::GetTagValue(int tagID) const
{
    return m_RuntimeShader != nullptr ? m_RuntimeShader->GetTag(tagID, false) : -1;
}

int Shader::GetPassCount(int subShaderIndex) const
{
    if (m_RuntimeShader == nullptr || subShaderIndex < 0 || subShaderIndex >= m_RuntimeShader->GetSubShaderCount())
        return 0;
    return m_RuntimeShader->GetSubShader(subShaderIndex).GetTotalPassCount();
}

Shader* Shader::GetDefaultShader()
{
    if (Object* existing = LookupInstanceMap(s_DefaultShader))
        return static_cast<Shader*>(existing);
    Shader* shader = CORVID_NEW(Shader, kMemBaseObject)(kMemBaseObject, kCreationModeNormal);
    AssignNewInstanceID(shader);
    shader->ResetToDefaults();
    // Frees a parse result the shader may own by now, before the error form takes its place.
    shader->DeleteRuntimeShader();
    shader->m_RuntimeShader = s_ErrorShader;
    shader->FindShadowPasses();
    shader->SetObjectFlags(kDefaultShaderObjectFlags);
    s_DefaultShader = shader->GetInstanceID();
    return shader;
}

// Works in two loops: the first puts the parsed shaders into the pending state before the second
// parses any, so a UsePass or fallback lookup can't pick up the old form of a shader still waiting
// for its turn.
void Shader::ReloadAllShaders()
{
    std::vector<Object*> objects;
    FindAllDerivedObjectPointers(kClassIDShader, &objects, true);
    for (Object* object : objects)
    {
        Shader& shader = static_cast<Shader&>(*object);
        // Material caches are dropped while the old passes still exist.
        if (s_InvalidatePassCache != nullptr)
            for (Corvid::Material* material : shader.m_MaterialUsers)
                s_InvalidatePassCache(material);
        if (shader.m_RuntimeShader != s_ErrorShader)
        {
            shader.DeleteRuntimeShader();
            shader.MarkParsePending();
        }
    }
    // The default shader is skipped, as parsing its own text would replace the error form it
    // stands for.
    for (Object* object : objects)
        if (object->GetInstanceID() != s_DefaultShader)
            static_cast<Shader*>(object)->ParseAndFindShadowPasses();
}

// The default shader goes while s_ErrorShader is still set, so its destructor recognises the
// shared form and leaves it to the single delete below. Other shaders on the error form must be
// gone by now, since their destructors would no longer match the cleared pointer.
void Shader::DestroyErrorShader()
{
    if (Object* defaultShader = LookupInstanceMap(s_DefaultShader))
        DestroyObjectNow(defaultShader);
    s_DefaultShader = kInstanceIDNone;
    delete s_ErrorShader;
    s_ErrorShader = nullptr;
    CleanupShaderRuntime();
}

void Shader::SetInvalidatePassCacheFunction(InvalidatePassCacheFunction* function)
{
    s_InvalidatePassCache = function;
}
