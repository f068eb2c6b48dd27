#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include <algorithm>
#include <set>
#include <vector>
#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRendering.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/RenderLayers/GUIElement.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Utilities/SharedMemoryPool.h"

CORVID_IMPLEMENT_CLASS(GUILayer)

namespace
{
struct GUIElementRequest
{
    uint8_t m_Add;
    InstanceID m_InstanceID;
};

// An element found for a pass: the sort reads the z, the mask the layer and the drawing
// the placement, so its game object and transform are looked up once.
struct ByDepth
{
    float z;
    uint32_t layer;
    GUIElement* element;
    Transform* transform;
};

struct GUIElementRegistry
{
    std::set<InstanceID, std::less<InstanceID>, SharedPoolAllocator<InstanceID>> m_Elements;
    std::vector<GUIElementRequest, STLAllocator<GUIElementRequest>> m_PendingRequests;
    // The registered IDs in the last pass's drawing order: a pass finds them in it, so
    // depths that did not change need no sort. Refilled from the set when that changes.
    std::vector<InstanceID, STLAllocator<InstanceID>> m_DrawOrder;
    bool m_DrawOrderStale = true;
    // Kept between passes so that a pass allocates nothing.
    std::vector<ByDepth, STLAllocator<ByDepth>> m_Found{STLAllocator<ByDepth>(kMemRenderer)};
};

GUIElementRegistry* s_Registry = nullptr;

void RenderLayerOfCamera(Camera&, Corvid::Component& layer)
{
    static_cast<GUILayer&>(layer).Render();
}
}

void GUILayer::InitializeClass()
{
    s_Registry = CORVID_NEW(GUIElementRegistry, kMemRenderer)();
    GetCameraRenderHooks().renderGUILayer = &RenderLayerOfCamera;
}

void GUILayer::CleanupClass()
{
    GetCameraRenderHooks().renderGUILayer = nullptr;
    CORVID_DELETE(s_Registry, kMemRenderer);
    s_Registry = nullptr;
}

void GUILayer::QueueRequest(bool add, InstanceID element)
{
    if (s_Registry == nullptr)
        return;
    std::vector<GUIElementRequest, STLAllocator<GUIElementRequest>>& pending = s_Registry->m_PendingRequests;
    // A request that leaves the registry as it is goes, so that with no layer applying
    // them the list holds one entry per element whose state changes, not per element
    // ever enabled.
    const bool registered = s_Registry->m_Elements.count(element) != 0;
    const bool changes = add != registered;
    for (auto request = pending.begin(); request != pending.end(); ++request)
    {
        if (request->m_InstanceID == element)
        {
            if (changes)
                request->m_Add = add ? 1 : 0;
            else
                pending.erase(request);
            return;
        }
    }
    if (changes)
        pending.push_back(GUIElementRequest{uint8_t(add ? 1 : 0), element});
}

void GUILayer::ApplyPendingRequests()
{
    if (s_Registry == nullptr)
        return;
    for (const GUIElementRequest& request : s_Registry->m_PendingRequests)
    {
        const bool changed =
            request.m_Add != 0 ? s_Registry->m_Elements.insert(request.m_InstanceID).second : s_Registry->m_Elements.erase(request.m_InstanceID) != 0;
        s_Registry->m_DrawOrderStale = s_Registry->m_DrawOrderStale || changed;
    }
    s_Registry->m_PendingRequests.clear();
}

size_t GUILayer::GetPendingRequestCount()
{
    return s_Registry != nullptr ? s_Registry->m_PendingRequests.size() : 0;
}

bool GUILayer::IsRegistered(InstanceID element)
{
    return s_Registry != nullptr && s_Registry->m_Elements.count(element) != 0;
}

void GUILayer::Render()
{
    ApplyPendingRequests();
    if (s_Registry == nullptr || s_Registry->m_Elements.empty())
        return;

    GUIElementRegistry& registry = *s_Registry;
    if (registry.m_DrawOrderStale)
    {
        registry.m_DrawOrder.assign(registry.m_Elements.begin(), registry.m_Elements.end());
        registry.m_DrawOrderStale = false;
    }
    std::vector<ByDepth, STLAllocator<ByDepth>>& elements = registry.m_Found;
    elements.clear();
    for (InstanceID id : registry.m_DrawOrder)
    {
        GUIElement* element = PPtr<GUIElement>::FromInstanceID(id);
        if (element == nullptr)
            continue;
        Corvid::GameObject* gameObject = element->GetGameObjectPtr();
        Transform* transform = gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
        const float z = transform != nullptr ? transform->GetLocalPosition().z : 0.0F;
        elements.push_back(ByDepth{z, gameObject != nullptr ? gameObject->GetLayer() : 0, element, transform});
    }
    const auto byZ = [](const ByDepth& a, const ByDepth& b) { return a.z < b.z; };
    if (!std::is_sorted(elements.begin(), elements.end(), byZ))
    {
        std::sort(elements.begin(), elements.end(), byZ);
        // An ID that resolved to nothing may load later, so only a full order is kept.
        if (elements.size() == registry.m_DrawOrder.size())
            for (size_t i = 0; i < elements.size(); ++i)
                registry.m_DrawOrder[i] = elements[i].element->GetInstanceID();
    }

    Corvid::GameObject* gameObject = GetGameObjectPtr();
    Camera* camera = gameObject != nullptr ? gameObject->QueryComponent<Camera>() : nullptr;
    GfxDevice* device = GetGfxDevicePtr();
    if (camera == nullptr || device == nullptr)
        return;
    const uint32_t cullingMask = camera->GetCullingMask();
    GUILayerPass pass{camera->GetPixelViewportRect(), device->GetDynamicVBO(), nullptr};
    // One pixel-space projection for the whole pass: every element would set the same one
    // and put the camera's back after it.
    SavedDeviceMatrices saved;
    SaveDeviceMatrices(saved);
    SetPixelSpaceProjection(Rectf(0.0F, 0.0F, pass.cameraRect.width, pass.cameraRect.height), *device, true, false);
    for (const ByDepth& entry : elements)
    {
        if (entry.layer < 32 && (cullingMask & (1U << entry.layer)) != 0)
            entry.element->RenderInLayerPass(pass, entry.transform);
    }
    RestoreDeviceMatrices(saved);
}
