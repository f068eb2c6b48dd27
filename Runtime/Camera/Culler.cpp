#include "Runtime/Camera/Culler.h"
#include <algorithm>
#include <set>
#include "Runtime/Camera/CorvidScene.h"
#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char* const kSourceFile = "Runtime/Camera/Culler";
const char* const kFlushWhileRenderingError = "Flushing Culler but we havent completed rendering. Are you setting material.shader inside of a Render call?";
// The fade of a renderer without a fade in progress.
const float kNoLODFade = 0.999F;

int s_RenderDepth = 0;

std::set<Culler*>& GetLiveCullers()
{
    static std::set<Culler*> cullers;
    return cullers;
}

void EmptyVisibleList(VisibleNodes* visible)
{
    if (visible != nullptr)
        visible->resize_uninitialized(0);
}
}

void RaiseRenderDepth()
{
    ++s_RenderDepth;
}

void LowerRenderDepth()
{
    --s_RenderDepth;
}

int GetRenderDepth()
{
    return s_RenderDepth;
}

Culler::Culler()
    : m_VisibleNodes(nullptr)
    , m_Culling(false)
{
    GetLiveCullers().insert(this);
}

Culler::~Culler()
{
    Flush();
    GetLiveCullers().erase(this);
}

void Culler::CullForCamera(CullingParameters& params, IntermediateRenderers* cameraIntermediates, VisibleNodes& visible)
{
    RaiseRenderDepth();
    if (m_Culling)
    {
        CORVID_ERROR_AT(kSourceFile, __LINE__, "Recursive culling with the same camera is not possible");
        LowerRenderDepth();
        return;
    }
    m_VisibleNodes = &visible;
    m_Culling = true;
    m_WillRenderRenderers.clear();
    m_VisibleRenderers.resize_uninitialized(0);
    m_VisibleFades.resize_uninitialized(0);

    Corvid::Scene* scene = GetSceneInstancePtr();
    if (params.cullingMask != 0 && scene != nullptr)
        scene->CullScene(params, &Culler::OnVisible, this, cameraIntermediates);

    // The list has its length while the messages run (a flush from a handler is
    // seen), but each entry is written once, after them.
    const size_t first = visible.size();
    visible.resize_uninitialized(first + m_VisibleRenderers.size(), true);

    // Handlers may move renderers but not add or remove them.
    if (scene != nullptr)
        scene->SetPreventAddRemoveRenderer(true);
    for (BaseRenderer* renderer : m_WillRenderRenderers)
        renderer->SendWillRenderObject();
    if (scene != nullptr)
        scene->SetPreventAddRemoveRenderer(false);

    // After the messages, so a renderer moved by one is drawn where it went.
    const size_t count = visible.size() > first ? std::min(visible.size() - first, m_VisibleRenderers.size()) : 0;
    VisibleNode* nodes = visible.data() + first;
    BaseRenderer* const* renderers = m_VisibleRenderers.data();
    // The renderers lie all over the heap: their placements are fetched a few nodes ahead.
    const size_t kPrefetchDistance = 32;
    for (size_t k = 0; k < count; ++k)
    {
        if (k + kPrefetchDistance < count)
        {
            const char* ahead = reinterpret_cast<const char*>(&renderers[k + kPrefetchDistance]->GetTransformInfo());
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + 64);
            __builtin_prefetch(ahead + 128);
            __builtin_prefetch(nodes + k + kPrefetchDistance, 1);
        }
        BaseRenderer& renderer = *renderers[k];
        VisibleNode& node = nodes[k];
        node.transformInfo = renderer.IsTransformOrBoundsDirty() ? renderer.UpdatedTransformInfo() : renderer.GetTransformInfo();
        node.renderer = &renderer;
        node.lodFade = m_VisibleFades[k];
    }

    m_Culling = false;
    LowerRenderDepth();
}

bool Culler::OnVisible(void* culler, const SceneNode& node, const AABB& bounds)
{
    Culler& self = *static_cast<Culler*>(culler);
    if (!node.isIntermediate && node.needsWillRenderMessage)
        self.m_WillRenderRenderers.push_back(node.renderer);
    self.m_VisibleRenderers.push_back(node.renderer);
    // The fades are those of this camera's selection, valid only while the scene culls.
    const LODGroupManager* lodGroups = GetLODGroupManagerPtr();
    self.m_VisibleFades.push_back(lodGroups != nullptr ? lodGroups->GetLODFade(node.lodGroupIndex, node.lodIndexMask) : kNoLODFade);
    return true;
}

void Culler::Flush()
{
    if (s_RenderDepth != 0 && m_VisibleNodes != nullptr && !m_VisibleNodes->empty())
        CORVID_ERROR_AT(kSourceFile, __LINE__, kFlushWhileRenderingError);
    EmptyVisibleList(m_VisibleNodes);
}

void Culler::FlushAll()
{
    if (s_RenderDepth != 0)
        CORVID_ERROR_AT(kSourceFile, __LINE__, kFlushWhileRenderingError);
    for (Culler* culler : GetLiveCullers())
        EmptyVisibleList(culler->m_VisibleNodes);
    if (Corvid::Scene* scene = GetSceneInstancePtr())
    {
        scene->NotifyInvisible();
        scene->ClearVisibility();
    }
}
