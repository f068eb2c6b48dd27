#include "Runtime/Camera/Culler.h"
#include <set>
#include "Runtime/Camera/CorvidScene.h"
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

    Corvid::Scene* scene = GetSceneInstancePtr();
    if (params.cullingMask != 0 && scene != nullptr)
        scene->CullScene(params, &Culler::OnVisible, this, cameraIntermediates);

    // Handlers may move renderers but not add or remove them.
    if (scene != nullptr)
        scene->SetPreventAddRemoveRenderer(true);
    for (BaseRenderer* renderer : m_WillRenderRenderers)
        renderer->SendWillRenderObject();
    if (scene != nullptr)
        scene->SetPreventAddRemoveRenderer(false);

    // After the messages, so a renderer moved by one is drawn where it went.
    for (VisibleNode& node : visible)
    {
        BaseRenderer& renderer = *node.renderer;
        node.transformInfo = renderer.IsTransformOrBoundsDirty() ? renderer.UpdatedTransformInfo() : renderer.GetTransformInfo();
    }

    m_Culling = false;
    LowerRenderDepth();
}

bool Culler::OnVisible(void* culler, const SceneNode& node, const AABB& bounds)
{
    Culler& self = *static_cast<Culler*>(culler);
    if (!node.isIntermediate && node.needsWillRenderMessage)
        self.m_WillRenderRenderers.push_back(node.renderer);
    // The placement is written once, by the snapshot after the messages.
    VisibleNodes& visible = *self.m_VisibleNodes;
    visible.resize_uninitialized(visible.size() + 1, true);
    visible.back().renderer = node.renderer;
    visible.back().lodFade = kNoLODFade;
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
