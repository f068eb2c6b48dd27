/*
 * Keeps a list of halo records and turns it, for each camera, into one triangle strip. A halo's
 * owner takes a handle from AddHalo, refreshes the record through UpdateHalo and gives the handle
 * back through DeleteHalo. WakeUp hooks the manager into the render queue and makes the shared
 * material, without which RenderHalos draws nothing. RenderHalos reserves vertices for the worst
 * case, WriteStrip fills in the halos that pass its depth and layer tests, and the chunk is then
 * released with the count really written.
 */
#include "Runtime/Camera/HaloManager.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/VBO.h"
#include "Runtime/Shaders/VertexBufferData.h"

CORVID_IMPLEMENT_CLASS(HaloManager)

namespace
{
const char* const kHaloShaderName = "Internal-Halo.shader";
// The object flags of the materials the engine makes for its own drawing.
const int kBuiltinMaterialFlags = 13;
// A strip of 21 vertices forms 21 - 2 = 19 triangles, the degenerate ones included.
const int kTrianglesPerHalo = 19;

// By reference: a material destroyed under the manager is made again, never used after it is gone.
PPtr<Corvid::Material> s_HaloMaterial;

// WriteStrip writes through a HaloVertex pointer straight into the vertex chunk, so the struct
// must match the requested channels without padding: 12 + 4 + 8 bytes.
static_assert(sizeof(HaloVertex) == 24, "position, colour and uv0 lie back to back");

// Between two radii and one radius from the camera the halo fades out.
ColorRGBA32 FadedColor(ColorRGBA32 color, float depth, float size)
{
    if (depth <= -2.0F * size)
        return color;
    // The factor falls from 255 at two radii to 0 at one. With size 1 and depth -1.5 it is
    // floor(382.5 - 255 + 0.5) = 128, which turns a channel of 255 into 127. WriteStrip skips
    // anything nearer than one radius, so the factor never goes negative; a size of 0 has already
    // returned above, before the division.
    const int g = int(std::floor(-255.0F * depth / size - 255.0F + 0.5F));
    const auto scale = [g](uint8_t c) { return uint8_t((int(c) * g) >> 8); };
    return ColorRGBA32(scale(color.r), scale(color.g), scale(color.b), scale(color.a));
}

// A fan of 8 around the raised centre, with the first and last vertex doubled so that
// consecutive halos join in one strip through degenerate triangles.
HaloVertex* AppendHalo(HaloVertex* out, const Vector3f& p, float s, ColorRGBA32 color)
{
    // The camera looks down negative z, so adding to z lifts the centre towards it by a third of
    // the radius.
    const Vector3f centre(p.x, p.y, p.z + 0.333F * s);
    const float ring[][4] = {
        {-s, 0, 0, 0.5F}, {-s, -s, 0, 0}, {0, -s, 0.5F, 0}, {s, -s, 1, 0}, {s, 0, 1, 0.5F},
        {s, s, 1, 1}, {0, s, 0.5F, 1}, {-s, s, 0, 1}, {-s, 0, 0, 0.5F},
    };
    *out++ = {centre, color, 0.5F, 0.5F};
    // Returning to the centre before each ring point makes a strip act as a fan. The total is 1 +
    // 9 * 2 + 2 = 21 vertices and must stay equal to kHaloVertexCount, which sizes the buffer. The
    // ring repeats its first point at the end to close the disc.
    for (const float* point : ring)
    {
        *out++ = {centre, color, 0.5F, 0.5F};
        *out++ = {Vector3f(p.x + point[0], p.y + point[1], p.z), color, point[2], point[3]};
    }
    *out++ = {centre, color, 0.5F, 0.5F};
    *out++ = {centre, color, 0.5F, 0.5F};
    return out;
}
}

HaloManager* GetHaloManagerPtr()
{
    return GetManagerOfClass<HaloManager>(kManagerHaloManager);
}

HaloManager::HaloManager(MemoryLabel label, CreationMode mode)
    : LevelGameManager(label, mode)
    , m_CallbackAdded(false)
{
}

HaloManager::~HaloManager()
{
    if (m_CallbackAdded)
    {
        // The queue was given this pointer, so it has to be taken out before the object goes. The
        // render manager may already be gone at this point.
        if (RenderManager* renderManager = GetRenderManagerPtr())
            renderManager->RemoveQueueCallback(this);
    }
}

void HaloManager::WakeUp(int mode)
{
    Super::WakeUp(mode);
    RenderManager* renderManager = GetRenderManagerPtr();
    // WakeUp can run more than once; the flag keeps the manager from being queued, and its halos
    // drawn, twice. Without a render manager the flag stays false and a later WakeUp tries again.
    if (renderManager != nullptr && !m_CallbackAdded)
    {
        renderManager->AddQueueCallback(this, kHaloRenderQueue);
        m_CallbackAdded = true;
    }
    if (s_HaloMaterial.Resolve() == nullptr)
    {
        if (Shader* shader = GetBuiltinResource<Shader>(kHaloShaderName))
            s_HaloMaterial = PPtr<Corvid::Material>(Corvid::Material::NewForShader(shader, kBuiltinMaterialFlags));
    }
}

int HaloManager::AddHalo()
{
    HaloRecord record = {Vector3f(0.0F, 0.0F, 0.0F), ColorRGBA32(0, 0, 0, 255), 1.0F, 1, 1};
    // New records go to the back and deletion keeps the order, so the last handle is the highest
    // and one more is unique among the live ones. After 1, 2, 3, deleting 2 makes the next handle
    // 4, but deleting 3 makes it 3 again: a handle must not be used after DeleteHalo.
    if (!m_Halos.empty())
        record.handle = m_Halos.back().handle + 1;
    m_Halos.push_back(record);
    return record.handle;
}

void HaloManager::UpdateHalo(int handle, const Vector3f& position, const ColorRGBA32& color, float size, uint32_t layers)
{
    auto found = std::find_if(m_Halos.begin(), m_Halos.end(), [handle](const HaloRecord& r) { return r.handle == handle; });
    // An unknown handle, such as 0, is ignored.
    if (found == m_Halos.end())
        return;
    found->position = position;
    found->color = color;
    found->size = size;
    found->layers = layers;
}

void HaloManager::DeleteHalo(int handle)
{
    auto found = std::find_if(m_Halos.begin(), m_Halos.end(), [handle](const HaloRecord& r) { return r.handle == handle; });
    // Erasing in place, rather than moving the last record into the gap, keeps the handles
    // ascending as AddHalo needs.
    if (found != m_Halos.end())
        m_Halos.erase(found);
}

uint32_t HaloManager::GetStripVertexCapacity() const
{
    // Counts halos before culling, because the chunk is requested before WriteStrip knows which
    // ones survive: 3 halos reserve 63 vertices.
    return uint32_t(std::min<size_t>(m_Halos.size(), kMaximumDrawnHalos) * kHaloVertexCount);
}

int HaloManager::WriteStrip(const Matrix4x4f& worldToCamera, uint32_t cullingMask, HaloVertex* out) const
{
    // The cap applies to positions in the list, not to visible halos, so a later record stays
    // undrawn even when earlier ones are culled.
    const size_t count = std::min<size_t>(m_Halos.size(), kMaximumDrawnHalos);
    int written = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const HaloRecord& halo = m_Halos[i];
        // The depth test is written in negated form so that a NaN depth is skipped too.
        const Vector3f p = worldToCamera.MultiplyPoint3(halo.position);
        // At least one radius in front of the camera.
        if (!(p.z <= -halo.size) || (halo.layers & cullingMask) == 0)
            continue;
        out = AppendHalo(out, p, halo.size, FadedColor(halo.color, p.z, halo.size));
        ++written;
    }
    return written;
}

void HaloManager::RenderHalos()
{
    RenderManager* renderManager = GetRenderManagerPtr();
    Camera* camera = renderManager != nullptr ? renderManager->GetCurrentCamera() : nullptr;
    GfxDevice* device = GetGfxDevicePtr();
    Corvid::Material* material = s_HaloMaterial.Resolve();
    if (m_Halos.empty() || material == nullptr || camera == nullptr || device == nullptr)
        return;
    DynamicVBO* vbo = device->GetDynamicVBO();
    const uint32_t channels = kChannelMaskVertex | kChannelMaskColor | kChannelMaskTexCoord0;
    void* vertices = nullptr;
    void* indices = nullptr;
    if (vbo == nullptr || !vbo->GetChunk(channels, GetStripVertexCapacity(), 0, kDrawTriangleStrip, &vertices, &indices))
        return;
    const int drawn = WriteStrip(camera->GetWorldToCameraMatrix(), camera->GetCullingMask(), static_cast<HaloVertex*>(vertices));
    // Only the vertices really written are handed over; the rest of the reserved space holds no
    // valid data.
    vbo->ReleaseChunk(uint32_t(drawn * kHaloVertexCount), 0);

    // The strip is already in camera space, so the view must be identity while it is drawn. Both
    // matrices are saved here and put back at the end for whatever is drawn next.
    const Matrix4x4f savedView = device->GetViewMatrix();
    const Matrix4x4f savedWorld = device->GetWorldMatrix();
    device->SetViewMatrix(Matrix4x4f::identity.m_Data);
    // The count only feeds the statistics: the chunk draws the vertices it was released with.
    if (const ChannelAssigns* assigns = material->ApplyPassStateWithShader(0, material->GetShader(), 0))
        vbo->DrawChunk(*assigns, drawn * kTrianglesPerHalo);
    device->SetViewMatrix(savedView.m_Data);
    device->SetWorldMatrix(savedWorld.m_Data);
}
