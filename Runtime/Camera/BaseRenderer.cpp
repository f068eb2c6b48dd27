#include "Runtime/Camera/BaseRenderer.h"
#include <cstring>
#include "Runtime/Utilities/LogAssert.h"

BaseRenderer::BaseRenderer(RendererType type)
    : m_LightmapTilingOffset(1.0F, 1.0F, 0.0F, 0.0F)
    , m_RendererType(uint8_t(type))
    , m_LightmapIndex(255)
    , m_CastShadows(true)
    , m_ReceiveShadows(true)
    , m_IsVisibleInScene(false)
    , m_TransformDirty(true)
    , m_BoundsDirty(true)
{
    std::memset(&m_TransformInfo, 0, sizeof(m_TransformInfo));
}

const TransformInfo& BaseRenderer::UpdatedTransformInfo()
{
    if (m_TransformDirty || m_BoundsDirty)
    {
        UpdateTransformInfo();
        m_TransformDirty = false;
        m_BoundsDirty = false;
    }
    return m_TransformInfo;
}

const AABB& BaseRenderer::CachedWorldBounds()
{
    return UpdatedTransformInfo().worldAABB;
}

void BaseRenderer::SetLightmapIndexInt(int index)
{
    if (index < -1 || index > 255)
    {
        CORVID_ERROR_AT("Runtime/Camera/BaseRenderer", __LINE__, "Lightmap index must be less than 256");
        index = -1;
    }
    m_LightmapIndex = index == -1 ? 255 : uint8_t(index);
}
