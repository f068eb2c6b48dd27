/*
 * Sets up the engine classes that GUI text and textures need, then gives tests a small scene to
 * build objects in. Registration has to finish before the scene makes anything, since objects are
 * created through the class registry. The scene remembers each game object it makes, and
 * DestroyAll takes them apart and then flushes the GUI layer's pending requests. No destructor
 * does this, so a test calls DestroyAll itself when it is done.
 */
#pragma once
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectServices.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/Camera/RenderLayers/GUIText.h"
#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Scripting/ScriptMapper.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/Support/EngineObjects.h"

// The classes screen GUI elements meet on game objects with cameras, and the message
// tables and game-object services they need; once per program, before any object.
inline void RegisterGUIElementClasses()
{
    // Static, because the services are passed by address and used after this function returns.
    static const GameObjectServices kServices = {nullptr, nullptr, nullptr, &CollectTransformChildGameObjects};
    RegisterMaximumClassID(kPlayerClassCount);
    RegisterTestClass<Font>();
    RegisterTestClass<Corvid::Material>();
    RegisterTestClass<Shader>();
    RegisterTestClass<Texture2D>();
    RegisterTestClass<TimeManager>();
    RegisterTestClass<ScriptMapper>();
    RegisterTestClass<Corvid::GameObject>();
    RegisterTestClass<Transform>();
    RegisterTestClass<RenderManager>();
    // These three bring their own post-init callbacks, and two of them cleanup callbacks, so they
    // cannot go through RegisterTestClass, which passes null for both.
    RegisterClassCallbacks(kClassIDBehaviour, &Behaviour::RegisterClass, &Behaviour::InitializeClass, &Behaviour::CleanupClass);
    RegisterClassCallbacks(kClassIDCamera, &Camera::RegisterClass, &Camera::InitializeClass, nullptr);
    RegisterClassCallbacks(kClassIDGUILayer, &GUILayer::RegisterClass, &GUILayer::InitializeClass, &GUILayer::CleanupClass);
    RegisterTestClass<GUITexture>();
    RegisterTestClass<GUIText>();
    // The registry is built from the registrations above, so it comes after the last of them, and
    // post-init callbacks run only once it exists.
    InitializeClassRegistry();
    InitializeMessageIdentifiers();
    RunClassPostInitCallbacks();
    BuildMessageHandlerTables();
    SetGameObjectServices(&kServices);
}

// Game objects with a transform each, made by code and destroyed with their components;
// the elements' leaving is applied before the next test.
class GUIElementScene
{
public:
    Corvid::GameObject& MakeGameObject(const char* name)
    {
        Corvid::GameObject* gameObject =
            static_cast<Corvid::GameObject*>(CreateObjectOfClass(kClassIDGameObject, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
        gameObject->ResetToDefaults();
        gameObject->SetName(name);
        // Added here so that callers can attach cameras or GUI elements to an object that already
        // has its transform.
        AddComponent<Transform>(*gameObject);
        // The list is how DestroyAll finds the object; the returned reference is valid until then.
        m_GameObjects.push_back(gameObject);
        return *gameObject;
    }
    template<class T>
    T* AddComponent(Corvid::GameObject& gameObject)
    {
        // The class ID is taken from T, which keeps the unchecked cast in step with the object
        // created.
        T* component = static_cast<T*>(CreateObjectOfClass(T::kClassID, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
        component->ResetToDefaults();
        gameObject.AttachComponent(*component);
        return component;
    }
    void DestroyAll()
    {
        for (Corvid::GameObject* gameObject : m_GameObjects)
        {
            // Going from the last index down keeps the remaining ones valid as components are
            // removed: three components are taken at 2, 1 and 0.
            for (int i = gameObject->CountComponents() - 1; i >= 0; --i)
            {
                Corvid::Component* component = gameObject->GetComponentAtIndex(i);
                gameObject->RemoveComponentAtIndex(i);
                DestroyObjectNow(component);
            }
            DestroyObjectNow(gameObject);
        }
        // Drops the pointers to destroyed objects, so the scene can be filled again and a repeated
        // call destroys nothing twice.
        m_GameObjects.clear();
        // Runs after the loop, so that requests left by the destroyed elements are included.
        GUILayer::ApplyPendingRequests();
    }

private:
    std::vector<Corvid::GameObject*> m_GameObjects;
};
