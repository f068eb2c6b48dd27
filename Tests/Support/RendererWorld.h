#pragma once
#include <memory>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Camera/CorvidScene.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/Filters/Renderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Shaders/Material.h"

// The classes of game objects with mesh renderers, for a test environment to
// register before it initializes the class registry.
inline void RegisterRendererClasses()
{
    RegisterClassCallbacks(kClassIDGameObject, &Corvid::GameObject::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(kClassIDComponent, &Corvid::Component::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(kClassIDTransform, &Transform::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(kClassIDScene, &Corvid::Scene::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(kClassIDBuildSettings, &BuildSettings::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(kClassIDMesh, &Mesh::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(kClassIDMaterial, &Corvid::Material::RegisterClass, &Corvid::Material::InitializeClass, &Corvid::Material::CleanupClass);
    RegisterClassCallbacks(kClassIDRenderer, &Renderer::RegisterClass, &Renderer::InitializeClass, nullptr);
    RegisterClassCallbacks(kClassIDMeshRenderer, &MeshRenderer::RegisterClass, &MeshRenderer::InitializeClass, nullptr);
    RegisterClassCallbacks(kClassIDMeshFilter, &MeshFilter::RegisterClass, &MeshFilter::InitializeClass, nullptr);
}

// A level's scene and build settings in their manager slots, the identity
// transform, and game objects with a transform; everything made is destroyed
// with the world.
class RendererWorld
{
public:
    RendererWorld()
    {
        scene.reset(new Corvid::Scene(kMemBaseObject, kCreationModeNormal));
        SetManagerByIndex(kManagerScene, scene.get());
        buildSettings.reset(new BuildSettings(kMemBaseObject, kCreationModeNormal));
        SetManagerByIndex(kManagerBuildSettings, buildSettings.get());
        Renderer::InitializeIdentityTransform();
    }
    ~RendererWorld()
    {
        for (auto it = m_GameObjects.rbegin(); it != m_GameObjects.rend(); ++it)
        {
            Corvid::GameObject* gameObject = *it;
            gameObject->MakeInactive(0);
            for (int i = gameObject->CountComponents() - 1; i >= 0; --i)
            {
                Corvid::Component* component = gameObject->GetComponentAtIndex(i);
                gameObject->RemoveComponentAtIndex(i);
                DestroyObjectNow(component);
            }
            DestroyObjectNow(gameObject);
        }
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyObjectNow(*it);
        // Renderers left pending by a test must not outlive it in the list.
        UpdateAllPendingRenderers();
        Renderer::CleanupIdentityTransform();
        SetManagerByIndex(kManagerBuildSettings, nullptr);
        SetManagerByIndex(kManagerScene, nullptr);
    }

    Corvid::GameObject& MakeGameObject(const char* name, bool active = true)
    {
        Corvid::GameObject* gameObject = static_cast<Corvid::GameObject*>(CreateObjectOfClass(kClassIDGameObject, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
        gameObject->ResetToDefaults();
        gameObject->SetName(name);
        m_GameObjects.push_back(gameObject);
        AddComponent<Transform>(*gameObject);
        if (active)
            gameObject->MakeActive();
        return *gameObject;
    }

    // Attached and, on an active game object, woken as activation wakes components.
    template<class T>
    T& AddComponent(Corvid::GameObject& gameObject)
    {
        T* component = static_cast<T*>(CreateObjectOfClass(T::kClassID, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
        component->ResetToDefaults();
        gameObject.AttachComponent(*component);
        if (gameObject.IsActive())
            component->WakeUp(kWakeUpCreatedByCode);
        return *component;
    }

    // An active game object with a mesh filter and a mesh renderer with one slot.
    MeshRenderer& MakeMeshRenderer(const char* name, Mesh* mesh)
    {
        Corvid::GameObject& gameObject = MakeGameObject(name, false);
        AddComponent<MeshFilter>(gameObject).SetSharedMeshObject(mesh);
        MeshRenderer& renderer = AddComponent<MeshRenderer>(gameObject);
        renderer.SetMaterialCount(1);
        gameObject.MakeActive();
        return renderer;
    }

    // Destroyed with the world, after every game object.
    template<class T>
    T& Keep(T* object)
    {
        m_Objects.push_back(object);
        return *object;
    }

    std::unique_ptr<Corvid::Scene> scene;
    std::unique_ptr<BuildSettings> buildSettings;

private:
    std::vector<Corvid::GameObject*> m_GameObjects;
    std::vector<Object*> m_Objects;
};

inline Transform& TransformOf(Corvid::Component& component)
{
    return *component.GetGameObject().QueryComponent<Transform>();
}
