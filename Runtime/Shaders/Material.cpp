/*
 * Keeps a material's two views of its properties in step and applies them for drawing. Setters
 * write the saved view, where the name exists there, and then the runtime sheet; a missing sheet
 * is rebuilt on demand from the shader's defaults overlaid with the saved view. Building also
 * enters the material in its shader's user list, which lets later draws use the linked shader
 * directly. Loading, waking and changing the shader therefore have to leave that list, or a draw
 * would go on using the old shader.
 */
#include "Runtime/Shaders/Material.h"
#include <string>
#include "External/hueform/IntShader.h"
#include "External/hueform/PropertySheet.h"
#include "External/hueform/SubShader.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/ProceduralMaterial.h"

namespace Corvid
{
CORVID_IMPLEMENT_CLASS(Material)
CORVID_IMPLEMENT_TRANSFER(Material)

namespace
{
const int kMaterialTypeTreeVersion = 3;
const int kDefaultRenderMaterialFlags = 13;
const char* const kDefaultDiffuseMaterialName = "Default-Diffuse.mat";

// An ID is kept instead of a pointer, so a destroyed material is noticed by a failed lookup and
// replaced.
InstanceID s_DefaultRenderMaterial = kInstanceIDNone;

void MarkMaterialDirty(Material* material)
{
    material->MarkPropertiesDirty();
}

void InvalidateMaterialPassCache(Material* material)
{
    material->InvalidatePassCache();
}

bool IsLinearColorSpace()
{
    return GetActiveColorSpace() == kLinearColorSpace;
}

bool IsComponent(int component)
{
    return component >= 0 && component < 4;
}

float& Channel(ColorRGBAf& color, int component)
{
    // There is no bounds check here; callers test the index with IsComponent first.
    float* channels[] = {&color.r, &color.g, &color.b, &color.a};
    return *channels[component];
}

float& ScaleOffsetComponent(CorvidTexEnv& env, int component)
{
    // Component 2, for example, is m_Offset.x. As with Channel, the index must already be checked.
    float* parts[] = {&env.m_Scale.x, &env.m_Scale.y, &env.m_Offset.x, &env.m_Offset.y};
    return *parts[component];
}

// The saved entry of that name, null when the saved view lacks it (setters never add names).
template<class Map>
typename Map::mapped_type* FindSaved(Map& map, FastPropertyName name)
{
    typename Map::iterator found = map.find(name);
    return found != map.end() ? &found->second : nullptr;
}

void AddShaderDefaults(CorvidPropertySheet& saved, const Shader& shader)
{
    // The sheet belongs to the caller and is released once its values have been copied into the
    // saved maps.
    Hueform::PropertySheet* defaults = shader.MakeProperties();
    saved.AddNewShaderProperties(*defaults);
    defaults->Release();
}

// The result is neither reset nor woken; callers pass it through FinishCreationByCode before using
// it.
Material* NewPlainMaterial()
{
    return static_cast<Material*>(CreateObjectOfClass(Material::kClassID, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
}
}

Material::Material(MemoryLabel label, CreationMode mode) : NamedObject(label, mode), m_ShaderUserLink(this)
{
}

Material::~Material()
{
    ReleaseProperties();
    InvalidatePassCache();
}

// Registers the callbacks through which the shader side marks a material dirty or clears that
// mark; CleanupClass takes them back.
void Material::InitializeClass()
{
    Hueform::SetMaterialDirtyFunction(MarkMaterialDirty);
    Shader::SetInvalidatePassCacheFunction(InvalidateMaterialPassCache);
}

void Material::CleanupClass()
{
    Hueform::SetMaterialDirtyFunction(nullptr);
    Shader::SetInvalidatePassCacheFunction(nullptr);
}

template<class TransferFunction>
void Material::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The version goes on the node currently open, so it is set after the base class, whose
    // transfer works on the same node.
    if constexpr (TransferFunction::IsGeneratingTypeTree())
        transfer.SetVersion(kMaterialTypeTreeVersion);
    transfer.Transfer(m_Shader, "m_Shader");
    transfer.Transfer(m_SavedProperties, "m_SavedProperties");
    // A changed reference leaves the old shader's users; the next build joins the new one.
    if constexpr (TransferFunction::IsReading())
        UnlinkListNode(m_ShaderUserLink);
    else if constexpr (TransferFunction::IsRemapping())
    {
        // Only a remap that writes back can change m_Shader; one that merely visits references
        // leaves the link alone.
        if (transfer.IsWriteBack())
            UnlinkListNode(m_ShaderUserLink);
    }
}
CORVID_INSTANTIATE_TRANSFER(Material)

void Material::WakeUp(int mode)
{
    Super::WakeUp(mode);
    // The sheet is only dropped here. The next EnsureProperties rebuilds it from the loaded values
    // and joins the user list again.
    ReleaseProperties();
    m_PropertiesDirty = true;
    UnlinkListNode(m_ShaderUserLink);
}

void Material::ResetToDefaults()
{
    Super::ResetToDefaults();
    ReleaseProperties();
    m_PropertiesDirty = true;
    // The saved view is emptied first because AddShaderDefaults keeps entries that already exist.
    m_SavedProperties = CorvidPropertySheet();
    AddShaderDefaults(m_SavedProperties, *ShaderOrErrorShader());
    BuildProperties();
}

size_t Material::EstimateMemoryUsage() const
{
    // A sheet that is not built counts as zero, and asking does not build it.
    return sizeof(*this) + (m_Properties != nullptr ? size_t(m_Properties->GetMemoryUsage()) : 0);
}

Shader* Material::ShaderOrErrorShader() const
{
    Shader* shader = GetShader();
    return shader != nullptr ? shader : Shader::GetDefaultShader();
}

void Material::SetShader(Shader* shader)
{
    m_Shader = shader;
    // BuildProperties links only when a shader is referenced. Without this unlink, setting null
    // would leave the material in the old list and ShaderForDrawing would still return the old
    // shader.
    UnlinkListNode(m_ShaderUserLink);
    BuildProperties();
}

void Material::LinkToShader(Shader& shader)
{
    // The link and m_LinkedShader are set together, since ShaderForDrawing reads the pointer
    // whenever the link is in a list.
    shader.AddMaterialUser(m_ShaderUserLink);
    m_LinkedShader = &shader;
}

Shader* Material::ShaderForDrawing() const
{
    return m_ShaderUserLink.IsInList() ? m_LinkedShader : ShaderOrErrorShader();
}

void Material::ReleaseProperties()
{
    if (m_Properties == nullptr)
        return;
    m_Properties->Release();
    // Clearing the pointer makes a second call harmless and tells EnsureProperties to rebuild.
    m_Properties = nullptr;
}

void Material::ReleaseSharedState()
{
    ReleaseProperties();
    m_PropertiesDirty = true;
}

void Material::ReleaseAllSharedStates()
{
    std::vector<Object*> materials;
    FindAllDerivedObjectPointers(kClassID, &materials, false);
    for (Object* material : materials)
        static_cast<Material*>(material)->ReleaseSharedState();
}

void Material::BuildProperties()
{
    ReleaseProperties();
    Shader* shader = ShaderOrErrorShader();
    const IntShader* runtime = shader->GetRuntimeShader();
    // A queue without bit 31 follows the shader: 2000 is replaced by the shader's value, while
    // 0x80000BB8 (3000 with the bit) stays. With no runtime shader the old value stays too.
    if ((uint32_t(m_RenderQueue) & kCustomRenderQueueBit) == 0 && runtime != nullptr)
        m_RenderQueue = runtime->renderQueue;
    m_Properties = shader->MakeProperties();
    m_Properties->SetOwnerMaterial(this);
    // The sheet starts out with the shader's defaults, so saved values must be laid over it
    // afterwards.
    m_SavedProperties.AssignTo(*m_Properties);
    // The fallback shader is not linked. Such a material resolves its reference again at each
    // draw, so it can pick up its own shader once that resolves.
    if (Shader* own = GetShader())
        LinkToShader(*own);
}

Hueform::PropertySheet& Material::EnsureProperties()
{
    if (m_Properties == nullptr)
        BuildProperties();
    return *m_Properties;
}

Hueform::PropertySheet& Material::GetProperties()
{
    return EnsureProperties();
}

Hueform::PropertySheet& Material::PropertiesForWriting()
{
    Hueform::PropertySheet& sheet = EnsureProperties();
    m_PropertiesDirty = true;
    return sheet;
}

bool Material::IsColorProperty(FastPropertyName name)
{
    return EnsureProperties().IsColor(name);
}

const ChannelAssigns* Material::ApplyPassState(int passIndex, int subShaderIndex)
{
    // On the first draw after a wake-up the link is out of the list, so the shader is looked up;
    // EnsureProperties below then builds and links, and later draws take the linked shader.
    Shader* shader = ShaderForDrawing();
    if (m_PropertiesDirty)
        InvalidatePassCache();
    return shader->ApplyPass(subShaderIndex, passIndex, EnsureProperties());
}

const ChannelAssigns* Material::ApplyPassStateWithShader(int passIndex, Shader* shader, int subShaderIndex)
{
    // A foreign shader is applied with this material's values but leaves the dirty mark as it is.
    // The shader must not be null.
    if (shader == ShaderForDrawing())
        return ApplyPassState(passIndex, subShaderIndex);
    return shader->ApplyPass(subShaderIndex, passIndex, EnsureProperties());
}

int Material::PassCountOfActiveSubShader() const
{
    // Sub-shader 0 is taken as the active one; without a runtime shader or sub-shaders the count
    // is 0.
    const IntShader* runtime = ShaderOrErrorShader()->GetRuntimeShader();
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
        return 0;
    return runtime->GetSubShader(0).GetTotalPassCount();
}

int Material::GetRenderQueue()
{
    // Building may take the queue from the shader, so it has to come before the read. The mask
    // then turns 0x80000BB8 into 3000.
    EnsureProperties();
    return int(uint32_t(m_RenderQueue) & ~kCustomRenderQueueBit);
}

bool Material::HasProperty(FastPropertyName name)
{
    return EnsureProperties().HasProperty(name);
}

void Material::SetFloat(FastPropertyName name, float value)
{
    // The saved value is written before the sheet is fetched: if the sheet has to be built at that
    // point, it already picks up the new value. The other setters keep the same order.
    if (float* saved = FindSaved(m_SavedProperties.m_Floats, name))
        *saved = value;
    PropertiesForWriting().SetFloat(name, value);
}

void Material::SetColor(FastPropertyName name, const ColorRGBAf& color)
{
    // The saved view takes the colour as authored, while the sheet below takes the converted one.
    // Saving the converted value would make the next rebuild convert it twice.
    if (ColorRGBAf* saved = FindSaved(m_SavedProperties.m_Colors, name))
        *saved = color;
    Hueform::PropertySheet& sheet = PropertiesForWriting();
    const ColorRGBAf value = sheet.IsColor(name) ? ConvertColorToWorkingSpace(color) : color;
    sheet.SetVector(name, Vector4f(value.r, value.g, value.b, value.a));
}

void Material::SetColorComponent(FastPropertyName name, int component, float value)
{
    // A component out of range is ignored before either view is touched or the sheet is marked
    // dirty.
    if (!IsComponent(component))
        return;
    if (ColorRGBAf* saved = FindSaved(m_SavedProperties.m_Colors, name))
        Channel(*saved, component) = value;
    Hueform::PropertySheet& sheet = PropertiesForWriting();
    // Every channel of a colour is converted, alpha included.
    const bool convert = sheet.IsColor(name) && IsLinearColorSpace();
    sheet.SetVectorComponent(name, component, convert ? GammaToLinear(value) : value);
}

ColorRGBAf Material::GetColor(FastPropertyName name)
{
    // The value is read from the runtime sheet, so it includes colours set at run time for names
    // the saved view lacks; that is why it has to be converted back.
    Hueform::PropertySheet& sheet = EnsureProperties();
    const Vector4f& v = sheet.GetVector(name);
    if (sheet.IsColor(name) && IsLinearColorSpace())
        return ColorRGBAf(LinearToGamma(v.x), LinearToGamma(v.y), LinearToGamma(v.z), v.w);
    return ColorRGBAf(v.x, v.y, v.z, v.w);
}

void Material::SetMatrix(FastPropertyName name, const Matrix4x4f& matrix)
{
    PropertiesForWriting().SetMatrix(name, matrix);
}

void Material::SetTexture(FastPropertyName name, Texture* texture)
{
    if (CorvidTexEnv* saved = FindSaved(m_SavedProperties.m_TexEnvs, name))
        saved->m_Texture = texture;
    PropertiesForWriting().SetTexture(name, texture);
}

Texture* Material::GetTexture(FastPropertyName name)
{
    EnsureProperties();
    const CorvidTexEnv* saved = FindSaved(m_SavedProperties.m_TexEnvs, name);
    return saved != nullptr ? saved->m_Texture.Resolve() : nullptr;
}

void Material::SetTextureScaleOffsetComponent(FastPropertyName name, int component, float value)
{
    if (!IsComponent(component))
        return;
    if (CorvidTexEnv* saved = FindSaved(m_SavedProperties.m_TexEnvs, name))
        ScaleOffsetComponent(*saved, component) = value;
    PropertiesForWriting().SetTextureScaleOffsetComponent(name, component, value);
}

void Material::SetTextureRotation(FastPropertyName name, float degrees)
{
    // Keeping the angle in the saved slot lets AssignTo hand it to the next sheet.
    if (CorvidTexEnv* saved = FindSaved(m_SavedProperties.m_TexEnvs, name))
        saved->rotation = degrees;
    PropertiesForWriting().SetTextureRotation(name, degrees);
}

Material* Material::FinishCreationByCode(Material* made)
{
    // Reset comes before wake-up. For a plain material, the sheet that the reset builds is dropped
    // again by WakeUp, so the material comes out unlinked, dirty and without a sheet.
    made->ResetToDefaults();
    made->WakeUp(kWakeUpCreatedByCode);
    return made;
}

Material* Material::NewForShader(Shader* shader, int objectFlags)
{
    Material* material = FinishCreationByCode(NewPlainMaterial());
    material->SetObjectFlags(objectFlags);
    material->SetName(shader != nullptr ? shader->GetName() : "");
    // The field is set directly instead of through SetShader, so the sheet is built after the
    // saved view has gained the shader's names.
    material->m_Shader = shader;
    if (shader != nullptr)
        AddShaderDefaults(material->m_SavedProperties, *shader);
    material->BuildProperties();
    return material;
}

Material* Material::CreateInstanceForRenderer(Material* source, const Object* renderer)
{
    if (source == nullptr)
        source = GetBuiltinResource<Material>(kDefaultDiffuseMaterialName);
    if (source == nullptr)
        return nullptr;
    const InstanceID owner = renderer != nullptr ? renderer->GetInstanceID() : kInstanceIDNone;
    // Without a renderer, owner is kInstanceIDNone, the value an ordinary material has, so such a
    // source is returned itself and not copied.
    if (source->m_OwnerRenderer == owner)
        return source;

    const ProceduralMaterial* procedural = dynamic_cast<const ProceduralMaterial*>(source);
    Material* copy = procedural != nullptr ? procedural->Clone() : FinishCreationByCode(NewPlainMaterial());
    copy->SetName((std::string(source->GetName()) + " (Instance)").c_str());
    copy->m_Shader = source->m_Shader;
    copy->m_OwnerRenderer = owner;
    // A clone may arrive with a sheet of its own, which has to be released before the pointer is
    // replaced below.
    copy->ReleaseProperties();
    if (source->m_Properties != nullptr)
    {
        // Copying the sheet carries over matrices and other values that exist only at run time. If
        // the source has none, the copy builds its own from the saved view on first use.
        copy->m_Properties = new Hueform::PropertySheet(*source->m_Properties);
        copy->m_Properties->SetOwnerMaterial(copy);
    }
    copy->m_RenderQueue = source->m_RenderQueue;
    copy->m_SavedProperties = source->m_SavedProperties;
    // A copied sheet means BuildProperties will not run on first use, so the link it would have
    // made is made here.
    if (Shader* shader = copy->GetShader())
        copy->LinkToShader(*shader);
    return copy;
}

Material* DefaultRenderMaterial()
{
    // On the first call the ID is still kInstanceIDNone and a material is made; later calls find
    // it by ID for as long as it exists.
    if (Object* existing = LookupInstanceMap(s_DefaultRenderMaterial))
        return static_cast<Material*>(existing);
    Material* material = Material::NewForShader(nullptr, kDefaultRenderMaterialFlags);
    s_DefaultRenderMaterial = material->GetInstanceID();
    return material;
}
}
