/*
 * Decides when two draws of the lit loops may share one set-up, when a camera's target takes
 * linear writes and when queue callbacks run. The callback cursor only moves forward, so a loop
 * has to pass it queue values in ascending order, and RunRemaining goes on from where the last
 * RunUpTo stopped.
 */
#include "Runtime/Camera/RenderLoops/LitLoopRecords.h"
#include <cmath>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/RenderTexture.h"

namespace
{
const float kScaleTolerance = 1e-6F;
// LOD fades are shaded in steps of 1/16.
const float kFadeTolerance = 0.0625F;
}

bool SameDrawStateApartFromLights(const LitDrawState& a, const LitDrawState& b)
{
    // Fades of 0.5 and 0.5625 still match, as their difference is exactly the tolerance.
    return a.rendererType == b.rendererType && a.transformType == b.transformType && a.material == b.material && a.shader == b.shader
        && a.subShaderIndex == b.subShaderIndex && a.lightMode == b.lightMode && a.passIndex == b.passIndex
        && std::fabs(a.invScale - b.invScale) <= kScaleTolerance && std::fabs(a.lodFade - b.lodFade) <= kFadeTolerance
        && a.lightmapIndex == b.lightmapIndex && a.lightmapST == b.lightmapST;
}

bool IsLinearWrite(const Camera& camera, bool linearColorSpace)
{
    Texture* target = camera.GetCurrentTargetTexture();
    return linearColorSpace && (target == nullptr || static_cast<RenderTexture*>(target)->GetSRGB());
}

QueueCallbackCursor::QueueCallbackCursor()
{
    RenderManager* manager = GetRenderManagerPtr();
    m_Callbacks = manager != nullptr ? &manager->GetQueueCallbacks() : nullptr;
    if (m_Callbacks != nullptr)
        m_Next = m_Callbacks->begin();
}

void QueueCallbackCursor::RunUpTo(int queue, int rangeStart)
{
    if (m_Callbacks == nullptr)
        return;
    // Callbacks below rangeStart are passed without being run: with a start of 2501, one at 1000
    // is skipped for good by this cursor.
    for (; m_Next != m_Callbacks->end() && m_Next->first <= queue; ++m_Next)
        if (m_Next->first >= rangeStart)
            m_Next->second->RenderForCurrentCamera();
}

void QueueCallbackCursor::RunRemaining(int rangeStart, int rangeEnd)
{
    if (m_Callbacks == nullptr)
        return;
    for (; m_Next != m_Callbacks->end(); ++m_Next)
        if (m_Next->first >= rangeStart && m_Next->first < rangeEnd)
            m_Next->second->RenderForCurrentCamera();
}
