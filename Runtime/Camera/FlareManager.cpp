/*
 * Fades lens flares in and out per camera and draws them as quads in camera space. Sources reserve
 * an entry with AddFlare, push their state through UpdateFlare and give the entry back with
 * DeleteFlare. For a camera added with AddCamera, RenderFlares first lets UpdateFades test the
 * sources against the view and the ray function, then draws those whose fade is not zero. Entries
 * and every camera's fade list share the handle as index, so their lengths must change together.
 */
#include "Runtime/Camera/FlareManager.h"
#include <algorithm>
#include <cmath>
#include "External/hueform/FastPropertyName.h"
#include "External/hueform/PropertySheet.h"
#include "External/hueform/ShaderRuntime.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Misc/WorldPlaying.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/VBO.h"
#include "Runtime/Shaders/VertexBufferData.h"

namespace
{
const char* const kFlareShaderName = "Internal-Flare.shader";
// The object flags of the materials the engine makes for its own drawing.
const int kBuiltinMaterialFlags = 13;
// Fades per second: in over a third of a second, out over two thirds.
const float kFadeSpeed = 3.0F;
const float kDirectionalRayLength = 10000.0F;

// By reference: a material destroyed under the manager is made again, never used after it is gone.
PPtr<Corvid::Material> s_FlareMaterial;

struct FlareVertex
{
    Vector3f position;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(FlareVertex) == 24, "position, colour and uv0 lie back to back");

FastPropertyName FlareTextureName()
{
    static const FastPropertyName name("_FlareTexture");
    return name;
}

Flare* ResolveFlare(InstanceID id)
{
    Object* object = id != kInstanceIDNone ? ResolveObjectReference(id) : nullptr;
    return object != nullptr && object->GetClassID() == kClassIDFlare ? static_cast<Flare*>(object) : nullptr;
}

ColorRGBAf Modulate(const ColorRGBAf& a, const ColorRGBAf& b)
{
    return ColorRGBAf(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a);
}

// The elements of one flare as camera-facing quads along the line from P to the view axis.
void DrawFlare(Flare& flare, const Vector3f& p, float brightness, const FlareEntry& entry, const ChannelAssigns& channels)
{
    const std::vector<FlareElement>& elements = flare.GetElements();
    DynamicVBO* vbo = GetGfxDevice().GetDynamicVBO();
    const uint32_t vertexCount = uint32_t(elements.size() * 4);
    void* vertices = nullptr;
    void* indices = nullptr;
    if (vbo == nullptr || elements.empty()
        || !vbo->GetChunk(kChannelMaskVertex | kChannelMaskColor | kChannelMaskTexCoord0, vertexCount, 0, kDrawQuads, &vertices, &indices))
        return;

    const float lengthSqr = p.x * p.x + p.y * p.y;
    // Within about 0.003 of the view axis the direction is undefined, so the x axis stands in and
    // the division by a near-zero length is avoided.
    float dx = 1.0F, dy = 0.0F;
    if (lengthSqr > 0.00001F)
    {
        const float length = std::sqrt(lengthSqr);
        dx = p.x / length;
        dy = p.y / length;
    }
    if (flare.GetUseFog())
    {
        if (const RenderSettings* settings = GetRenderSettingsInstance())
            brightness *= 1.0F - settings->CalcFogFactor(p.z);
    }

    FlareVertex* out = static_cast<FlareVertex*>(vertices);
    for (const FlareElement& element : elements)
    {
        const FlareImageRect rect = flare.GetImageRect(element.m_ImageIndex);
        // Scaling by depth cancels the perspective shrink, so a flare keeps its size on screen at
        // any distance. With m_Zoom, brightness 0.5, depth 10 and size 2 give 0.5 * 0.01 * 10 * 2
        // = 0.1.
        const float s = (element.m_Zoom ? brightness * 0.01F : 0.01F) * p.z * element.m_Size;
        // The quad turns with the direction from the axis to the source: dx 1, dy 0 gives a
        // diamond with corners 1.4 s from the centre, close to the 1.41 s of the plain square.
        const float a = element.m_Rotate ? 1.4F * s * dx : s;
        const float b = element.m_Rotate ? 1.4F * s * dy : s;
        // x and y scale by 1 - m_Position while z stays: with p.x 4, position 0.5 gives 2, and
        // position 1.5 gives -2, on the other side of the axis.
        const Vector3f c = p + element.m_Position * (Vector3f(0.0F, 0.0F, p.z) - p);
        ColorRGBAf color = element.m_Color * brightness;
        if (element.m_UseLightColor)
        {
            color = Modulate(element.m_Color, entry.color);
            if (element.m_Fade)
                color = color * brightness;
        }
        const ColorRGBA32 packed(color);
        *out++ = {Vector3f(c.x - a, c.y - b, c.z), packed, rect.u1, 1.0F - rect.v0};
        *out++ = {Vector3f(c.x + b, c.y - a, c.z), packed, rect.u0, 1.0F - rect.v0};
        *out++ = {Vector3f(c.x + a, c.y + b, c.z), packed, rect.u0, 1.0F - rect.v1};
        *out++ = {Vector3f(c.x - b, c.y + a, c.z), packed, rect.u1, 1.0F - rect.v1};
    }
    vbo->ReleaseChunk(vertexCount, 0);
    vbo->DrawChunk(channels, int(elements.size() * 2));
}
}

FlareManager& FlareManager::Get()
{
    static FlareManager* s_Manager = new FlareManager();
    // RenderFlares only resolves the material, so it depends on this call having made it.
    if (s_FlareMaterial.Resolve() == nullptr)
    {
        if (Shader* shader = GetBuiltinResource<Shader>(kFlareShaderName))
            s_FlareMaterial = PPtr<Corvid::Material>(Corvid::Material::NewForShader(shader, kBuiltinMaterialFlags));
    }
    return *s_Manager;
}

int FlareManager::AddFlare()
{
    // Both masks are full, so UpdateFades skips the entry and its fade stays 0 until UpdateFlare
    // supplies other masks.
    const FlareEntry fresh = {ColorRGBAf(0.0F, 0.0F, 0.0F, 0.0F), Vector3f(0.0F, 0.0F, 0.0F), kInstanceIDNone, 0xFFFFFFFFu, 0xFFFFFFFFu, 0.0F, 0, 1};
    auto freeEntry = std::find_if(m_Entries.begin(), m_Entries.end(), [](const FlareEntry& e) { return e.used == 0; });
    if (freeEntry != m_Entries.end())
    {
        *freeEntry = fresh;
        const size_t handle = size_t(freeEntry - m_Entries.begin());
        // A reused slot still holds the previous source's fade in each camera; zeroing it makes
        // the new source fade in from nothing.
        for (auto& camera : m_Fades)
            camera.second[handle] = 0.0F;
        return int(handle);
    }
    m_Entries.push_back(fresh);
    for (auto& camera : m_Fades)
        camera.second.push_back(0.0F);
    return int(m_Entries.size() - 1);
}

void FlareManager::UpdateFlare(int handle, Object* flare, const Vector3f& positionOrDirection, bool directional, float brightness, const ColorRGBAf& color,
    uint32_t layerMask, uint32_t ignoreLayers)
{
    if (handle < 0 || size_t(handle) >= m_Entries.size())
        return;
    FlareEntry& entry = m_Entries[size_t(handle)];
    entry.flare = flare != nullptr ? flare->GetInstanceID() : kInstanceIDNone;
    entry.position = positionOrDirection;
    entry.directional = directional ? 1 : 0;
    entry.brightness = brightness;
    entry.color = color;
    entry.layerMask = layerMask;
    entry.ignoreLayers = ignoreLayers;
}

void FlareManager::DeleteFlare(int handle)
{
    // Erasing the entry would shift the handles other sources hold, so it is only marked free, and
    // the loops in UpdateFades and RenderFlares skip it.
    if (handle >= 0 && size_t(handle) < m_Entries.size())
        m_Entries[size_t(handle)].used = 0;
}

void FlareManager::AddCamera(Camera& camera)
{
    m_Fades[&camera].assign(m_Entries.size(), 0.0F);
}

void FlareManager::RemoveCamera(Camera& camera)
{
    m_Fades.erase(&camera);
}

const std::vector<float>* FlareManager::GetFades(Camera& camera) const
{
    auto found = m_Fades.find(&camera);
    return found != m_Fades.end() ? &found->second : nullptr;
}

bool FlareManager::IsVisible(Camera& camera, const FlareEntry& entry)
{
    const Vector3f eye = camera.GetPosition();
    const Vector3f viewport = camera.WorldToViewportPoint(entry.directional ? eye + entry.position : entry.position);
    // The comparisons are negated so that a NaN coordinate counts as hidden.
    if (!entry.directional && !(viewport.z < camera.GetFar()))
        return false;
    if (!(viewport.x > 0.0F && viewport.x < 1.0F && viewport.y > 0.0F && viewport.y < 1.0F))
        return false;
    if (m_Raycast == nullptr)
        return true;
    // Inverting ignoreLayers leaves the layers that can hide the flare: 0x4 becomes 0xFFFFFFFB, so
    // layer 2 does not block the ray.
    if (entry.directional)
        return !m_Raycast(Ray(eye, -entry.position), kDirectionalRayLength, ~entry.ignoreLayers);
    const Vector3f towards = entry.position - eye;
    const float distance = Magnitude(towards);
    // The zero test comes first because it guards the division. The ray ends at the source, so
    // colliders behind it do not count.
    return distance <= 0.0F || !m_Raycast(Ray(eye, towards / distance), distance, ~entry.ignoreLayers);
}

void FlareManager::UpdateFades(Camera& camera)
{
    auto found = m_Fades.find(&camera);
    if (found == m_Fades.end())
        return;
    std::vector<float>& fades = found->second;
    // While playing, a 0.02 s frame gives steps of 0.06 in and 0.03 out, so a flare takes about 17
    // updates to appear and 34 to vanish. Otherwise the steps are 3 and 1.5, and a fade reaches
    // its target in one update.
    const float in = IsWorldPlaying() ? kFadeSpeed * GetTimeManager().GetDeltaTime() : kFadeSpeed;
    const float out = in / 2.0F;
    for (size_t i = 0; i < m_Entries.size() && i < fades.size(); ++i)
    {
        const FlareEntry& entry = m_Entries[i];
        if (entry.used == 0 || (entry.layerMask & ~entry.ignoreLayers) == 0)
            continue;
        const float target = IsVisible(camera, entry) ? 1.0F : 0.0F;
        // Clamping lands exactly on 0 and 1, and RenderFlares relies on the exact 0 to leave out
        // hidden flares.
        if (fades[i] < target)
            fades[i] = std::min(fades[i] + in, 1.0F);
        else if (fades[i] > target)
            fades[i] = std::max(fades[i] - out, 0.0F);
    }
}

void FlareManager::RenderFlares(Camera& camera)
{
    Corvid::Material* material = s_FlareMaterial.Resolve();
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    auto found = m_Fades.find(&camera);
    if (shader == nullptr || found == m_Fades.end())
        return;
    UpdateFades(camera);
    const std::vector<float>& fades = found->second;

    GfxDevice& device = GetGfxDevice();
    // The vertices are already in camera space, hence the identity view. From here on leave only
    // through the restore at the end, or later drawing would inherit that view.
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    device.SetViewMatrix(Matrix4x4f::identity.m_Data);

    const Matrix4x4f& worldToCamera = camera.GetWorldToCameraMatrix();
    Texture* boundTexture = nullptr;
    const ChannelAssigns* channels = nullptr;
    for (size_t i = 0; i < m_Entries.size() && i < fades.size(); ++i)
    {
        const FlareEntry& entry = m_Entries[i];
        const float fade = fades[i];
        Flare* flare = entry.used != 0 && fade != 0.0F ? ResolveFlare(entry.flare) : nullptr;
        Texture* texture = flare != nullptr ? flare->GetTexture() : nullptr;
        if (texture == nullptr)
            continue;
        // A directional source has no position, so it is placed against its direction at twice the
        // near distance: near 0.3 puts it 0.6 from the eye.
        const Vector3f p = entry.directional ? worldToCamera.MultiplyVector3(-entry.position * (2.0F * camera.GetNear()))
                                             : worldToCamera.MultiplyPoint3(entry.position);
        // Consecutive drawn entries with the same texture share one applied pass. The texture must
        // be in the global sheet before the pass is applied; if applying yields null, entries with
        // this texture are skipped until another texture comes up.
        if (texture != boundTexture)
        {
            if (Hueform::PropertySheet* sheet = Hueform::GetGlobalProperties())
                sheet->SetTexture(FlareTextureName(), texture);
            channels = material->ApplyPassStateWithShader(0, shader, 0);
            boundTexture = texture;
        }
        if (channels != nullptr)
            DrawFlare(*flare, p, fade * entry.brightness, entry, *channels);
    }
    device.SetViewMatrix(savedView.m_Data);
    device.SetWorldMatrix(savedWorld.m_Data);
}
