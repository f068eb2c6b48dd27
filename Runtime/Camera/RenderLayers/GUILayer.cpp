#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include <algorithm>
#include <set>
#include <vector>
#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRendering.h"
#include "Runtime/Camera/RenderLayers/GUIElement.h"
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

struct GUIElementRegistry
{
    std::set<InstanceID, std::less<InstanceID>, SharedPoolAllocator<InstanceID>> m_Elements;
    std::vector<GUIElementRequest, STLAllocator<GUIElementRequest>> m_PendingRequests;
};

GUIElementRegistry* s_Registry = nullptr;

float LocalZ(GUIElement& element)
{
    Corvid::GameObject* gameObject = element.GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
    return transform != nullptr ? transform->GetLocalPosition().z : 0.0F;
}

uint32_t ElementLayer(GUIElement& element)
{
    Corvid::GameObject* gameObject = element.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetLayer() : 0;
}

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
    for (GUIElementRequest& request : pending)
    {
        if (request.m_InstanceID == element)
        {
            request.m_Add = add ? 1 : 0;
            return;
        }
    }
    pending.push_back(GUIElementRequest{uint8_t(add ? 1 : 0), element});
}

void GUILayer::ApplyPendingRequests()
{
    if (s_Registry == nullptr)
        return;
    for (const GUIElementRequest& request : s_Registry->m_PendingRequests)
    {
        if (request.m_Add != 0)
            s_Registry->m_Elements.insert(request.m_InstanceID);
        else
            s_Registry->m_Elements.erase(request.m_InstanceID);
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

    // Each element's z is read once: a comparison that looked up transforms would cost
    // more than the drawing.
    struct ByDepth
    {
        float z;
        GUIElement* element;
    };
    std::vector<ByDepth, STLAllocator<ByDepth>> elements{STLAllocator<ByDepth>(kMemSTLTemp)};
    elements.reserve(s_Registry->m_Elements.size());
    for (InstanceID id : s_Registry->m_Elements)
    {
        if (GUIElement* element = PPtr<GUIElement>::FromInstanceID(id))
            elements.push_back(ByDepth{LocalZ(*element), element});
    }
    std::sort(elements.begin(), elements.end(), [](const ByDepth& a, const ByDepth& b) { return a.z < b.z; });

    Corvid::GameObject* gameObject = GetGameObjectPtr();
    Camera* camera = gameObject != nullptr ? gameObject->QueryComponent<Camera>() : nullptr;
    if (camera == nullptr)
        return;
    const uint32_t cullingMask = camera->GetCullingMask();
    const Rectf cameraRect = camera->GetPixelViewportRect();
    for (const ByDepth& entry : elements)
    {
        const uint32_t layer = ElementLayer(*entry.element);
        if (layer < 32 && (cullingMask & (1U << layer)) != 0)
            entry.element->RenderElement(cameraRect);
    }
}
