#pragma once
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/CorvidScene.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

// Stand-ins, under the engine's class names and IDs, for the classes level
// loading meets that this program does not link: a script component that
// reports what it hears, a renderer with a lightmap index, the level managers
// and a physics manager that counts its calls.
namespace LevelTest
{
class MonoBehaviour : public Corvid::Component
{
    CORVID_DECLARE_OBJECT_CLASS(MonoBehaviour, Corvid::Component, kClassIDMonoBehaviour)
    CORVID_DECLARE_TRANSFER()
    MonoBehaviour(MemoryLabel label, CreationMode mode) : Corvid::Component(label, mode) {}
    static void InitializeClass();
    void OnWillDestroy() override;
    void OnDeactivate(int mode) override;

    std::string m_Label;
    // Destroyed by this component's destroy callback.
    PPtr<Object> m_DestroyWithMe;
    // The class of its script: "Terrain" makes it the built-in terrain script.
    std::string m_ScriptClass;
};

class Renderer : public Corvid::Component
{
    CORVID_DECLARE_OBJECT_CLASS(Renderer, Corvid::Component, kClassIDRenderer)
    CORVID_DECLARE_TRANSFER()
    Renderer(MemoryLabel label, CreationMode mode) : Corvid::Component(label, mode) {}
    int32_t m_LightmapIndex = 255;
};

class MeshRenderer : public Renderer
{
    CORVID_DECLARE_OBJECT_CLASS(MeshRenderer, Renderer, kClassIDMeshRenderer)
    MeshRenderer(MemoryLabel label, CreationMode mode) : Renderer(label, mode) {}
};

class Texture2D : public NamedObject
{
    CORVID_DECLARE_OBJECT_CLASS(Texture2D, NamedObject, kClassIDTexture2D)
    Texture2D(MemoryLabel label, CreationMode mode) : NamedObject(label, mode) {}
};

#define LEVEL_TEST_MANAGER(Name, ID) \
    class Name : public LevelGameManager \
    { \
        CORVID_DECLARE_OBJECT_CLASS(Name, LevelGameManager, ID) \
        Name(MemoryLabel label, CreationMode mode) : LevelGameManager(label, mode) {} \
    };
using ::HaloManager;
using ::RenderSettings;
LEVEL_TEST_MANAGER(NavMeshSettings, kClassIDNavMeshSettings)

class LightmapSettings : public LevelGameManager
{
    CORVID_DECLARE_OBJECT_CLASS(LightmapSettings, LevelGameManager, kClassIDLightmapSettings)
    CORVID_DECLARE_TRANSFER()
    LightmapSettings(MemoryLabel label, CreationMode mode) : LevelGameManager(label, mode) {}
    std::vector<int32_t> m_Lightmaps;
};

class PhysicsManager : public GlobalGameManager
{
    CORVID_DECLARE_OBJECT_CLASS(PhysicsManager, GlobalGameManager, kClassIDPhysicsManager)
    PhysicsManager(MemoryLabel label, CreationMode mode) : GlobalGameManager(label, mode) {}
    void WakeUp(int mode) override;
    void RecreateSimulationScene() override;
};

// What the stand-ins and the service fakes saw, in order.
std::vector<std::string>& Events();
int CountEvents(const std::string& event);
}

// One game object with its transform and, when labelled, a reporting script.
struct SceneObject
{
    Corvid::GameObject* gameObject;
    Transform* transform;
    LevelTest::MonoBehaviour* script;
};

// Builds a data file from objects made in code, then destroys them.
class LevelFileBuilder
{
public:
    SceneObject AddGameObject(const char* name, bool active = true, Transform* parent = nullptr, const char* label = nullptr);
    template<class T>
    T* Add(T* object)
    {
        m_Writer.AddObject(m_NextLocalID++, *object);
        m_Made.push_back(object);
        return object;
    }
    // A component made in code and attached to the game object.
    template<class T>
    T* AddComponent(Corvid::GameObject& gameObject);
    SerializedFileWriter::Bytes Build();
    void Write(const std::string& path);

private:
    void DestroyMade();

    SerializedFileWriter m_Writer;
    int32_t m_NextLocalID = 1;
    std::vector<Object*> m_Made;
};

// A data folder as the engine's current directory, a persistent manager, the
// global managers level loading uses and recording fakes for its services.
class LevelLoadingTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::string PathOf(const std::string& name) const { return m_Folder + "/" + name; }
    // A live game object by name; null when there is none.
    static Corvid::GameObject* FindGameObject(const std::string& name);
    static int CountGameObjects();
    // Runs frames until the operation is done; returns how many it took.
    static int RunFramesUntilDone(class AsyncOperation& operation);

    std::string m_Folder;
    std::string m_PreviousDirectory;
    PathNamePersistentManager* m_Manager = nullptr;
    LevelTest::PhysicsManager* m_Physics = nullptr;
};

template<class T>
T* LevelFileBuilder::AddComponent(Corvid::GameObject& gameObject)
{
    T* component = static_cast<T*>(CreateObjectOfClass(T::kClassID, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    component->ResetToDefaults();
    gameObject.AttachComponent(*component);
    return Add(component);
}
