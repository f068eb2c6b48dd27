#pragma once
#include <vector>
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Utilities/dynamic_array.h"

struct SceneNode;
typedef dynamic_array<VisibleNode> VisibleNodes;

// One camera's culling: collects what the level's registry finds visible into
// the camera's visible list, sends "OnWillRenderObject" to the renderers that
// asked for it and snapshots their placement after those messages. Every live
// culler is known, so a level unload can drop all their renderer pointers.
class Culler
{
public:
    Culler();
    ~Culler();

    void CullForCamera(CullingParameters& params, IntermediateRenderers* cameraIntermediates, VisibleNodes& visible);
    // Empties the visible list, so no stale renderer pointer survives.
    void Flush();
    // Every culler, then the registry's visibility.
    static void FlushAll();
    static bool OnVisible(void* culler, const SceneNode& node, const AABB& bounds);

private:
    VisibleNodes* m_VisibleNodes;
    // What the registry found, in its order; kept between culls.
    dynamic_array<BaseRenderer*> m_VisibleRenderers;
    // The LOD fade of each, in the same order.
    dynamic_array<float> m_VisibleFades;
    std::vector<BaseRenderer*> m_WillRenderRenderers;
    bool m_Culling;
};

// Raised while a camera is culled, set up or rendered.
void RaiseRenderDepth();
void LowerRenderDepth();
int GetRenderDepth();
