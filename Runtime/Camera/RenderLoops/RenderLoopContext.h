#pragma once
#include <cstdint>
#include <memory>
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/RenderLoops/ImageFilters.h"
#include "Runtime/Camera/Shadows.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Utilities/dynamic_array.h"

class Camera;
class ForwardRenderLoop;
class Shader;
class VertexLitRenderLoop;
namespace Corvid { class Material; }

// One visible renderer drawn with one of its material slots.
struct QueueDrawEntry
{
    Corvid::Material* material;
    int16_t queue;
    uint16_t subsetIndex;
    int32_t materialIndex;
    // The identity of the renderer's combined mesh; 0 when not statically batched.
    intptr_t staticBatchKey;
    // Larger is nearer.
    float distance;
    // Distance of the bounds centre in front of the camera.
    float viewDepth;
    VisibleNode* node;
    Shader* shader;
};

typedef dynamic_array<QueueDrawEntry> RenderObjectQueue;

// Render queue values up to this one are opaque; the rest transparent.
enum
{
    kQueueIndexMaxOpaque = 2500,
    kQueueIndexMinTransparent = 2501,
    kQueueIndexEnd = 5000
};

// A camera's state shared by its render loops while it draws. Created and
// destroyed with the camera; the queues are emptied, never freed, between runs.
class RenderLoopContext
{
public:
    explicit RenderLoopContext(Camera& camera);
    ~RenderLoopContext();
    RenderLoopContext(const RenderLoopContext&) = delete;
    RenderLoopContext& operator=(const RenderLoopContext&) = delete;

    // The shader layer's per-frame temporary textures go back to their pool.
    void ReleaseTemporaries();

    Camera* m_Camera;
    // Points at m_ShadowCullDataRecord once a run filled it.
    const ShadowCullData* m_ShadowCullData;
    Matrix4x4f m_WorldToCamera;
    Vector3f m_CameraPosition;
    bool m_Orthographic;
    // Set: the loops run none of the render manager's queue callbacks.
    bool m_SkipQueueCallbacks;
    // The queue values [start, end) of the pass being drawn.
    int32_t m_QueueRangeStart;
    int32_t m_QueueRangeEnd;
    ShadowCullData m_ShadowCullDataRecord;
    RenderObjectQueue m_OpaqueQueue;
    RenderObjectQueue m_TransparentQueue;
    ImageFilters m_ImageFilters;
    std::unique_ptr<ForwardRenderLoop> m_ForwardLoop;
    std::unique_ptr<VertexLitRenderLoop> m_VertexLitLoop;
};
