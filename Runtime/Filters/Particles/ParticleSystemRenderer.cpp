/*
 * Draws a particle system and its sub-emitters as billboards or as one mesh copy per particle. At
 * wake-up the mesh's single submesh is turned into a checked triangle list, which mesh drawing
 * later repeats for each particle. A draw collects matrices and settings in one record, sorts by
 * depth if asked, lets the enabled modules adjust temporary colours and sizes, and then takes the
 * billboard or the mesh path. The bounds come from outside through SetParticleBounds and reach the
 * scene in the pending update.
 */
#include "Runtime/Filters/Particles/ParticleSystemRenderer.h"
#include <algorithm>
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/TriangleStrips.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/ParticleSystem/ParticleColorOps.h"
#include "Runtime/Graphics/ParticleSystem/ParticleSystem.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/VBO.h"
#include "Runtime/Utilities/LogAssert.h"

CORVID_IMPLEMENT_CLASS(ParticleSystemRenderer)
CORVID_IMPLEMENT_TRANSFER(ParticleSystemRenderer)

namespace
{
const char* const kSourceFile = "Runtime/Filters/Particles/ParticleSystemRenderer";

ParticleSystem* FindParticleSystem(Corvid::Component& component)
{
    Corvid::GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<ParticleSystem*>(FindComponentOfClass(*gameObject, kClassIDParticleSystem)) : nullptr;
}

// A mesh channel's value for vertex v, or the fallback when the mesh lacks the channel.
template<class T>
T ChannelValue(const StrideIterator<T>& channel, size_t v, const T& fallback)
{
    // Lets the vertex loop treat a missing channel like a present one, with a neutral value in its
    // place.
    return channel.IsNull() ? fallback : channel[v];
}
}

template<class TransferFunction>
void ParticleSystemRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    m_Settings.Transfer(transfer);
    transfer.Transfer(m_SortMode, "m_SortMode");
    transfer.Transfer(m_Mesh, "m_Mesh");
}
CORVID_INSTANTIATE_TRANSFER(ParticleSystemRenderer)

ParticleSystemRenderer::ParticleSystemRenderer(MemoryLabel label, CreationMode mode)
    : Renderer(kRendererParticleSystem, label, mode), m_SortMode(kSortNone), m_CachedMesh(nullptr),
      m_CachedIndices(kMemRenderer), m_ParticleBounds(AABB::zero), m_ReportedMeshTooLarge(false)
{
    SetVisible(false);
}

ParticleSystemRenderer::~ParticleSystemRenderer() = default;

void ParticleSystemRenderer::ResetToDefaults()
{
    Super::ResetToDefaults();
    // The cached mesh and indices are left alone: with m_Mesh cleared, DrawMeshParticles no longer
    // accepts them.
    m_Settings = ParticleRenderSettings();
    m_SortMode = kSortNone;
    m_Mesh = PPtr<Mesh>();
}

void ParticleSystemRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    // Mesh is a valid last mode here, because this renderer has a path that builds its vertices.
    m_Settings.MakeConsistent(kRenderMesh);
    // A mode without keys must not reach the sort.
    if (m_SortMode < kSortNone || m_SortMode > kSortOldestFirst)
        m_SortMode = kSortNone;
}

void ParticleSystemRenderer::WakeUp(int mode)
{
    Super::WakeUp(mode);
    // Runs after the base wake-up; the cache is built from whatever m_Mesh resolves to at this
    // moment.
    CacheMesh();
}

void ParticleSystemRenderer::CacheMesh()
{
    // Cleared first, so each early return below leaves the renderer without a cached mesh rather
    // than with the previous one.
    m_CachedMesh = nullptr;
    m_CachedIndices.clear();
    Mesh* mesh = m_Mesh.Resolve();
    if (mesh == nullptr || mesh->GetSubMeshCount() != 1)
        return;
    const SubMesh& subMesh = mesh->GetSubMesh(0);
    const uint16_t* indices = mesh->GetSubMeshIndices(0);
    if (subMesh.isTriStrip != 0)
    {
        // Destripify writes through a bare pointer, so the list gets its full size beforehand:
        // three indices for each triangle counted in the strip.
        m_CachedIndices.resize_uninitialized(size_t(CountTrianglesInStrip(indices, int(subMesh.indexCount))) * 3);
        Destripify(indices, int(subMesh.indexCount), m_CachedIndices.data());
    }
    else
        m_CachedIndices.assign(indices, indices + subMesh.indexCount);
    // Numbered from the submesh's first vertex, so each particle's copy starts at its own.
    for (uint16_t& index : m_CachedIndices)
    {
        // With firstVertex 100 and vertexCount 50, index 120 becomes 20, while 99 and 150 lie
        // outside and reject the mesh. The lower bound is tested first, so the subtraction cannot
        // go below zero.
        if (index < subMesh.firstVertex || index - subMesh.firstVertex >= subMesh.vertexCount)
        {
            // Part of the list may be renumbered already, so none of it may be kept.
            m_CachedIndices.clear();
            return;
        }
        index = uint16_t(index - subMesh.firstVertex);
    }
    // Set last: a non-null cached mesh means that every index passed the range check.
    m_CachedMesh = mesh;
}

void ParticleSystemRenderer::SetParticleBounds(const AABB& bounds)
{
    m_ParticleBounds = bounds;
    // The new box takes effect only when the pending pass calls UpdateRenderer.
    SetPendingUpdate(true);
}

AABB ParticleSystemRenderer::GetBoundsInLocalSpace()
{
    Transform* transform = GetGameObject().QueryComponent<Transform>();
    if (transform == nullptr)
        return m_ParticleBounds;
    // The full inverse, scale included: the renderer takes the box back with the scaled matrix.
    return TransformBoundingBox(m_ParticleBounds, transform->GetWorldToLocalMatrix());
}

void ParticleSystemRenderer::UpdateLocalAABB()
{
    m_TransformInfo.localAABB = GetBoundsInLocalSpace();
}

void ParticleSystemRenderer::UpdateRenderer()
{
    // Marking the bounds dirty makes the base update take in the box last given to
    // SetParticleBounds. It has to come before that call, which hands the world bounds to the
    // scene.
    if (FindParticleSystem(*this) != nullptr)
    {
        SetVisible(true);
        SetBoundsDirty();
    }
    else
        SetPendingUpdate(false);
    Super::UpdateRenderer();
}

void ParticleSystemRenderer::Render(int, const ChannelAssigns& channels)
{
    ParticleRenderData view;
    if (GetCurrentCameraView(view))
        RenderParticles(view, channels);
}

void ParticleSystemRenderer::RenderParticles(const ParticleRenderData& view, const ChannelAssigns& channels)
{
    ParticleSystem* system = FindParticleSystem(*this);
    if (system == nullptr)
        return;
    // Mesh drawing reads an axis for each particle, so the arrays must exist before the particles
    // are used below.
    if (m_Settings.renderMode == kRenderMesh)
        system->CreateAxisOfRotationArrays();
    ParticleArrays& particles = system->GetParticles();
    if (particles.array_size() == 0)
        return;

    const ParticleSystemRunState& state = system->GetState();
    ParticleRenderData data = view;
    data.viewMatrix = GetGfxDevice().GetViewMatrix();
    // Local-space particles are placed by the emitter's matrix; world-space ones need no further
    // transform.
    data.objectMatrix = system->GetSettings().useLocalSpace ? state.emitterMatrix : Matrix4x4f::identity;
    m_Settings.FillRenderData(data);
    data.tilesX = state.tilesX;
    data.tilesY = state.tilesY;

    // Only depth sorting depends on the camera and is done here; with another mode the particles
    // are drawn in the order they are stored.
    if (m_SortMode == kSortByDepth)
    {
        Matrix4x4f viewObject;
        // The product takes particle positions straight to view space, where their depth is
        // compared.
        MultiplyMatrices4x4(data.viewMatrix.m_Data, data.objectMatrix.m_Data, viewObject.m_Data);
        size_t total = particles.array_size();
        // Counted first so that the merged set is sized once. With 100 particles here and
        // sub-emitters of 30 and 20, the total is 150 and the copies start at 0, 100 and 130.
        system->VisitDrawnSubEmitters([&](ParticleSystem& sub) { total += sub.GetParticles().array_size(); });
        if (total > particles.array_size())
        {
            // The whole family in one sorted set, drawn with this system's modules.
            ParticleArrays merged;
            // The merged set needs the axis array as well, since mesh drawing reads it; it is
            // switched on before the resize and the copies.
            if (m_Settings.renderMode == kRenderMesh)
                merged.SetUsesAxisOfRotation();
            merged.array_resize(total);
            size_t at = CopyParticles(particles, merged, 0);
            system->VisitDrawnSubEmitters([&](ParticleSystem& sub) { at = CopyParticles(sub.GetParticles(), merged, at); });
            SortParticles(merged, &viewObject, kSortByDepth);
            DrawParticleSet(*system, merged, data, channels);
            // The sub-emitters' particles are in the merged set, so going on would draw them a
            // second time.
            return;
        }
        // Without sub-emitter particles no copy is needed, and the system's own arrays are
        // reordered in place.
        SortParticles(particles, &viewObject, kSortByDepth);
    }
    DrawParticleSet(*system, particles, data, channels);
    // Drawn one after another, each sub-emitter gets the colour, size and frame modules of its own
    // system.
    system->VisitDrawnSubEmitters([&](ParticleSystem& sub) { DrawParticleSet(sub, sub.GetParticles(), data, channels); });
}

void ParticleSystemRenderer::DrawParticleSet(ParticleSystem& system, const ParticleArrays& particles, const ParticleRenderData& data, const ChannelAssigns& channels)
{
    const size_t count = particles.array_size();
    if (count == 0)
        return;
    // The modules write to copies, so drawing never changes the stored colours and sizes and a
    // second draw starts from the same values.
    dynamic_array<ColorRGBA32> colors(kMemGeometryTemp);
    colors.assign(particles.color.begin(), particles.color.end());
    dynamic_array<float> sizes(kMemGeometryTemp);
    sizes.assign(particles.size.begin(), particles.size.end());
    dynamic_array<float> frames(kMemGeometryTemp);
    if (system.GetLifetimeColor().enabled)
        ApplyLifetimeColor(system.GetLifetimeColor(), particles, colors.data(), count);
    // Works on the array the lifetime module may have changed already, so the order of the two
    // calls matters; the sizes below follow the same pattern.
    if (system.GetSpeedColor().enabled)
        ApplySpeedColor(system.GetSpeedColor(), particles, colors.data(), count);
    if (system.GetLifetimeSize().enabled)
        ApplyLifetimeSize(system.GetLifetimeSize(), particles, sizes.data(), count);
    if (system.GetSpeedSize().enabled)
        ApplySpeedSize(system.GetSpeedSize(), particles, sizes.data(), count);
    if (system.GetTextureTiles().enabled)
    {
        // Filled only with the module enabled; otherwise the array stays empty and the builder
        // gets a null frame pointer.
        frames.resize_uninitialized(count);
        system.GetTextureTiles().Frames(particles, frames.data(), count);
    }
    // Holds pointers into the local arrays above, which is enough because both drawing paths
    // finish reading them before they return.
    const ParticleDrawInput input{&particles, colors.data(), sizes.data(), frames.empty() ? nullptr : frames.data()};
    if (data.renderMode == kRenderMesh)
        DrawMeshParticles(input, data, channels);
    else
        DrawBillboards(data, MakeBillboardSource(input), count, channels);
}

void ParticleSystemRenderer::DrawMeshParticles(const ParticleDrawInput& input, const ParticleRenderData& data, const ChannelAssigns& channels)
{
    // The cached pointer is used only while m_Mesh still names that live mesh.
    Mesh* mesh = m_CachedMesh != nullptr ? m_Mesh.Resolve() : nullptr;
    // A mesh assigned since wake-up differs from the cached one and is not drawn, as the cached
    // indices belong to the other mesh.
    if (mesh == nullptr || mesh != m_CachedMesh || mesh->GetSubMeshCount() != 1)
        return;
    const SubMesh& subMesh = mesh->GetSubMesh(0);
    const uint32_t vertexCount = subMesh.vertexCount;
    const uint32_t indexCount = uint32_t(m_CachedIndices.size());
    // The loop below reads every vertex from firstVertex on, so the whole range has to lie inside
    // the mesh's vertex data.
    if (vertexCount == 0 || indexCount == 0 || subMesh.firstVertex + vertexCount > mesh->GetVertexCount())
        return;
    const int perChunk = MeshParticlesPerChunk(int(vertexCount), int(indexCount));
    // Not even one copy fits into a chunk. Going on with zero would also keep the chunk loop from
    // ever advancing.
    if (perChunk <= 0)
    {
        if (!m_ReportedMeshTooLarge)
            ReportLogMessage("A particle system renderer's mesh has too many vertices or indices to draw one per particle (at most 32768 vertices and 16000 indices).",
                0, kSourceFile, __LINE__, kLogModeError, GetInstanceID());
        // This point is reached at every draw, so the flag limits the message to one per renderer.
        m_ReportedMeshTooLarge = true;
        return;
    }

    const VertexData& vertexData = mesh->GetVertexData();
    const size_t base = subMesh.firstVertex;
    const StrideIterator<Vector3f> positions = vertexData.OpenVertexChannel<Vector3f>(kShaderChannelVertex);
    const StrideIterator<Vector3f> normals = vertexData.OpenVertexChannel<Vector3f>(kShaderChannelNormal);
    const StrideIterator<Vector4f> tangents = vertexData.OpenVertexChannel<Vector4f>(kShaderChannelTangent);
    const StrideIterator<Vector2f> uvs = vertexData.OpenVertexChannel<Vector2f>(kShaderChannelTexCoord0);
    const StrideIterator<ColorRGBA32> vertexColors = vertexData.OpenVertexChannel<ColorRGBA32>(kShaderChannelColor);
    const ColorRGBA32 white(255, 255, 255, 255);

    GfxDevice& device = GetGfxDevice();
    DynamicVBO* vbo = device.GetDynamicVBO();
    if (vbo == nullptr)
        return;
    const ParticleArrays& ps = *input.particles;
    const size_t count = ps.array_size();
    for (size_t first = 0; first < count; first += size_t(perChunk))
    {
        const size_t n = std::min(count - first, size_t(perChunk));
        void* vertexOut = nullptr;
        void* indexOut = nullptr;
        if (!vbo->GetChunk(kParticleVertexChannels, uint32_t(n * vertexCount), uint32_t(n * indexCount), kDrawIndexedTriangles, &vertexOut, &indexOut))
            return;
        ParticleVertex* out = static_cast<ParticleVertex*>(vertexOut);
        uint16_t* indexWrite = static_cast<uint16_t*>(indexOut);
        for (size_t p = 0; p < n; ++p)
        {
            const size_t i = first + p;
            const Quaternionf q = AxisAngleToQuaternion(ps.axisOfRotation[i], ps.rotation[i]);
            const float s = input.sizes[i];
            Matrix4x4f trs;
            Matrix4x4f scaled;
            Matrix4x4f unscaled;
            // Two matrices per particle: positions take the size, normals and tangents do not.
            // With size 0.5, a vertex 2 units from the mesh's origin lands 1 unit from the
            // particle, while a normal is not halved. The object matrix applies to both.
            Matrix4x4SetTRS(trs, ps.position[i], q, Vector3f(s, s, s));
            MultiplyMatrices4x4(data.objectMatrix.m_Data, trs.m_Data, scaled.m_Data);
            Matrix4x4SetTRS(trs, ps.position[i], q, Vector3f::one);
            MultiplyMatrices4x4(data.objectMatrix.m_Data, trs.m_Data, unscaled.m_Data);
            const ColorRGBA32 color = input.colors[i];
            for (uint32_t v = 0; v < vertexCount; ++v)
            {
                const size_t source = base + v;
                ParticleVertex& vertex = *out++;
                vertex.position = scaled.MultiplyPoint3(ChannelValue(positions, source, Vector3f::zero));
                vertex.normal = unscaled.MultiplyVector3(ChannelValue(normals, source, Vector3f::zero));
                // White is the neutral factor: a mesh without vertex colours shows the particle's
                // colour alone.
                vertex.color = ColorMultiply32(color, ChannelValue(vertexColors, source, white));
                const Vector2f uv = ChannelValue(uvs, source, Vector2f(0.0F, 0.0F));
                vertex.uv[0] = uv.x;
                vertex.uv[1] = uv.y;
                const Vector4f tangent = ChannelValue(tangents, source, Vector4f(0.0F, 0.0F, 0.0F, 0.0F));
                const Vector3f turned = unscaled.MultiplyVector3(Vector3f(tangent.x, tangent.y, tangent.z));
                vertex.tangent[0] = turned.x;
                vertex.tangent[1] = turned.y;
                vertex.tangent[2] = turned.z;
                // The fourth component is a sign for the bitangent, not part of the direction, so
                // it is passed on unturned.
                vertex.tangent[3] = tangent.w;
            }
            // Counted from the start of the chunk, so p is used and not i: with 24 vertices per
            // copy, the third particle starts at 48 and its index 5 becomes 53. The particles per
            // chunk must stay few enough for these sums to fit 16 bits.
            const uint16_t firstVertex = uint16_t(p * vertexCount);
            for (uint16_t index : m_CachedIndices)
                *indexWrite++ = uint16_t(index + firstVertex);
        }
        vbo->ReleaseChunk(uint32_t(n * vertexCount), uint32_t(n * indexCount));
        // Unlike billboards, these vertices are left in world space, so the draw needs the
        // camera's real view matrix.
        device.SetViewMatrix(data.viewMatrix.m_Data);
        // Three indices make a triangle: 4 particles of 36 indices each give 144 / 3 = 48
        // triangles.
        vbo->DrawChunk(channels, int(n * indexCount / 3));
    }
}
