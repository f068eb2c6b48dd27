#pragma once
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Utilities/dynamic_array.h"

// A renderer for one frame and one camera (or the whole scene), culled with the
// camera and destroyed after it. Its blocks come from one pool, so per-frame
// submissions never reach the heap. A kind deriving from it stays within 512 bytes.
class IntermediateRenderer : public BaseRenderer
{
public:
    IntermediateRenderer(RendererType type, const AABB& worldBounds, int layer);

    const SceneNode& GetNode() const { return m_Node; }
    const AABB& GetWorldBounds() const { return m_WorldBounds; }
    int GetLayer() const override { return int(m_Node.layer); }

    static void* operator new(size_t size);
    static void operator delete(void* block);

private:
    SceneNode m_Node;
    AABB m_WorldBounds;
};

typedef dynamic_array<IntermediateRenderer*> IntermediateRenderers;

// Destroys the entries from `first` on and shrinks the list to `first` entries.
void ClearIntermediateRenderers(IntermediateRenderers& renderers, size_t first = 0);
