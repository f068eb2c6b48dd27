/*
 * Draws visible renderers with the passes of one replacement shader, applied through each slot's
 * own material. Matching slots are gathered first, then sorted by subshader and depth, then drawn
 * pass by pass straight to the device, without light set-up or batching. The entries point into
 * the visible nodes, so these must not move during the call.
 */
#include "Runtime/Camera/RenderLoops/ReplacementRenderLoop.h"
#include <algorithm>
#include <vector>
#include "External/hueform/ShaderTags.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
struct ReplacementEntry
{
    // View-space z, negative in front of the camera: the opposite sign to the viewDepth of
    // QueueDrawEntry.
    float viewDepth;
    int32_t subshaderIndex;
    Corvid::Material* material;
    VisibleNode* node;
    Shader* shader;
    int32_t materialIndex;
};

// -1 when the material's own shader lacks the tag or no replacement subshader has its value.
int MatchingSubShader(const Shader& replacement, const Corvid::Material& material, int tagID)
{
    const Shader* own = material.ShaderOrErrorShader();
    // A negative value ends the match here, so a missing tag is never looked up in the replacement
    // shader.
    const int value = own != nullptr ? own->GetTagValue(tagID) : -1;
    return value < 0 ? -1 : replacement.FindSubShaderWithTag(tagID, value);
}
}

void RenderWithReplacement(VisibleNodes& visible, Shader* shader, const std::string& tag)
{
    RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    // Without a current camera there is no view to draw with, so the call does nothing.
    if (camera == nullptr || shader == nullptr)
        return;
    const bool emptyTag = tag.empty();
    // The name is turned into an ID once, so that the loop over the slots compares numbers only.
    const int tagID = emptyTag ? -1 : RegisterTag(tag.c_str());
    const Matrix4x4f view = camera->GetWorldToCameraMatrix();

    std::vector<ReplacementEntry> entries;
    entries.reserve(visible.size());
    for (VisibleNode& node : visible)
    {
        const Vector3f& centre = node.transformInfo.worldAABB.m_Center;
        const float z = view[2] * centre.x + view[6] * centre.y + view[10] * centre.z + view[14];
        BaseRenderer& renderer = *node.renderer;
        const int materialCount = renderer.GetMaterialCount();
        for (int slot = 0; slot < materialCount; ++slot)
        {
            Corvid::Material* material = GetRenderMaterial(renderer, slot);
            const int subshader = emptyTag ? 0 : MatchingSubShader(*shader, *material, tagID);
            if (subshader >= 0)
                entries.push_back(ReplacementEntry{z, subshader, material, &node, shader, slot});
        }
    }
    // Keeps entries of one subshader together and draws the nearest first within it: a z of -2
    // comes before -10. Entries equal in both have no fixed order, as std::sort is not stable.
    std::sort(entries.begin(), entries.end(), [](const ReplacementEntry& a, const ReplacementEntry& b) {
        return a.subshaderIndex != b.subshaderIndex ? a.subshaderIndex < b.subshaderIndex : a.viewDepth > b.viewDepth;
    });

    GfxDevice& device = GetGfxDevice();
    device.SetViewMatrix(view.m_Data);
    for (const ReplacementEntry& entry : entries)
    {
        device.SetInverseScale(1.0F);
        const int passCount = shader->GetPassCount(entry.subshaderIndex);
        const TransformInfo& info = entry.node->transformInfo;
        BaseRenderer& renderer = *entry.node->renderer;
        for (int pass = 0; pass < passCount; ++pass)
        {
            // Null channels skip this pass only; the entry's other passes are still tried.
            const ChannelAssigns* channels = entry.material->ApplyPassStateWithShader(pass, entry.shader, entry.subshaderIndex);
            if (channels == nullptr)
                continue;
            SetObjectMatrixWithScaleKind(device, info.worldMatrix, int(info.transformType));
            renderer.Render(renderer.GetSubsetIndex(entry.materialIndex), *channels);
        }
    }
}
