#pragma once
#include <atomic>
#include <functional>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Misc/PlayerNeighbours.h"
#include "Support/RecordingGfxDevice.h"
#include "Support/RecordingPlayerShell.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

// Everything the player's recording fakes see, in order.
std::vector<std::string>& PlayerTrace();
int CountInTrace(const std::string& entry);
// The trace entries that start with one of the prefixes, in order.
std::vector<std::string> TraceOf(const std::vector<std::string>& prefixes);

namespace PlayerTests
{
// Takes the physics manager's slot once start-up made the real one, so the loop's
// calls of its hooks are traced instead of stepping the kit.
class RecordingPhysicsManager : public ::PhysicsManager
{
    CORVID_DECLARE_OBJECT_CLASS(RecordingPhysicsManager, ::PhysicsManager, 213)
    RecordingPhysicsManager(MemoryLabel label, CreationMode mode) : ::PhysicsManager(label, mode) {}
    ~RecordingPhysicsManager() override;
    void UpdateCharacterControllers() override { PlayerTrace().push_back("Physics.UpdateCharacterControllers"); }
    void ResetInterpolatedPoses() override { PlayerTrace().push_back("Physics.ResetInterpolatedPoses"); }
    void LateUpdateCloth() override { PlayerTrace().push_back("Physics.LateUpdateCloth"); }
    void FixedUpdate() override { PlayerTrace().push_back("Physics.FixedUpdate"); }
    void InterpolateRigidbodies() override { PlayerTrace().push_back("Physics.InterpolateRigidbodies"); }
    void SimulateZeroTime(float) override { PlayerTrace().push_back("Physics.SimulateZeroTime"); }
};

// Stands in for the manager of a subsystem not built yet, under its engine class
// ID and name, so start-up makes it in code and the loop calls its hooks.
class MasterServerInterface : public GlobalGameManager
{
    CORVID_DECLARE_OBJECT_CLASS(MasterServerInterface, GlobalGameManager, kClassIDMasterServerInterface)
    MasterServerInterface(MemoryLabel label, CreationMode mode) : GlobalGameManager(label, mode) {}
    ~MasterServerInterface() override;
    void ResetNetworkState() override { PlayerTrace().push_back("MasterServer.ResetNetworkState"); }
    void NetworkUpdate() override { PlayerTrace().push_back("MasterServer.NetworkUpdate"); }
};

// Takes part in the three behaviour passes and hears the application messages.
class RecordingBehaviour : public Behaviour
{
    CORVID_DECLARE_OBJECT_CLASS(RecordingBehaviour, Behaviour, 210)
    RecordingBehaviour(MemoryLabel label, CreationMode mode);
    ~RecordingBehaviour() override;
    static void PostInitialize();

    void JoinUpdateManager() override;
    void LeaveUpdateManager() override;
    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;

    static std::function<void()> onUpdate;
    // Clears the quit flag in "OnApplicationQuit", as a script cancelling the quit does.
    static bool cancelQuit;

private:
    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedNode;
    BehaviourListNode m_LateNode;
};

// Records every neighbour operation as "<Neighbour>.<Operation>".
class RecordingNeighbours : public ScriptApiNeighbour, public GraphicsNeighbour, public ShaderNeighbour, public SceneNeighbour,
    public RendererNeighbour, public GUINeighbour, public AudioNeighbour, public AnimationNeighbour,
    public NavigationNeighbour, public WebStreamNeighbour, public ScreenshotNeighbour
{
public:
    void DeliverQueuedSocialCallback() override { Record("Social.DeliverQueuedSocialCallback"); }
    void CreateRenderBufferManager() override { Record("Graphics.CreateRenderBufferManager"); }
    void DeleteRenderBufferManager() override { Record("Graphics.DeleteRenderBufferManager"); }
    void UpdateRenderBuffers() override { Record("Graphics.UpdateRenderBuffers"); }
    void ReleaseAllTemporaryTextures() override { Record("Graphics.ReleaseAllTemporaryTextures"); }
    void UpdateVideoTextures() override { Record("Graphics.UpdateVideoTextures"); }
    void StopVideoTextures() override { Record("Graphics.StopVideoTextures"); }
    void CreateSharedPropertyState() override { Record("Shaders.CreateSharedPropertyState"); }
    void CreateDefaultShader() override { Record("Shaders.CreateDefaultShader"); }
    void DeleteDefaultShader() override { Record("Shaders.DeleteDefaultShader"); }
    void ReleaseMaterialSharedStates() override { Record("Shaders.ReleaseMaterialSharedStates"); }
    void ClearGrabTextureCache() override { Record("Shaders.ClearGrabTextureCache"); }
    void UpdateRendererRecords() override { Record("Scene.UpdateRendererRecords"); }
    void ReleaseFrameRecords() override { Record("Scene.ReleaseFrameRecords"); }
    void UpdateParticleSystems() override { Record("Renderers.UpdateParticleSystems"); }
    void UpdateParticleEmitters() override { Record("Renderers.UpdateParticleEmitters"); }
    void UpdateAllPendingRenderers() override { Record("Renderers.UpdateAllPendingRenderers"); }
    void SkinAllForFrame() override { Record("Renderers.SkinAllForFrame"); }
    void CreatePlaceholderTransform() override { Record("Renderers.CreatePlaceholderTransform"); }
    void DestroyPlaceholderTransform() override { Record("Renderers.DestroyPlaceholderTransform"); }
    void CreateGUIManager() override { Record("GUI.CreateGUIManager"); }
    void DeleteGUIManager() override { Record("GUI.DeleteGUIManager"); }
    void DeleteGUIClipStack() override { Record("GUI.DeleteGUIClipStack"); }
    // A text field with focus sets the input manager's flag in both GUI passes.
    void ProcessQueuedEvents() override;
    void Repaint() override;
    void EvictUnusedTextMeshGenerators() override { Record("GUI.EvictUnusedTextMeshGenerators"); }
    void ClearTextMeshGenerators() override { Record("GUI.ClearTextMeshGenerators"); }
    void FixedUpdate() override { Record("Audio.FixedUpdate"); }
    void Update() override { Record("Audio.Update"); }
    void SetPause(bool paused) override { Record(paused ? "Audio.SetPause true" : "Audio.SetPause false"); }
    void UpdateAnimations() override { Record("Animation.UpdateAnimations"); }
    void UpdateNavMeshCrowd() override { Record("Navigation.UpdateNavMeshCrowd"); }
    void UpdateAllWebStreams() override { Record("WebStreams.UpdateAllWebStreams"); }
    void JoinScreenshotWriter() override { Record("Screenshots.JoinScreenshotWriter"); }

    PlayerNeighbours All();

    bool textFieldFocused = false;

private:
    static void Record(const char* entry) { PlayerTrace().push_back(entry); }
};
}

// An application bundle with a Data folder made by the data-file writer: "mainData"
// holds the listed objects (class made in code, reset to its defaults) at their
// local file IDs. The folder is written by a child process, so this process's
// class registry stays untouched for the start-up under test.
struct StoredObject
{
    int32_t localID;
    ClassID classID;
};
// The five managers start-up preloads, at manager index + 1.
std::vector<StoredObject> RequiredManagers();
// Those managers made with their defaults and entered at their IDs, for a level written by code.
void AddRequiredManagers(SerializedFileWriter& writer);

class TestBundle
{
public:
    // No mainData at all when withMainData is false.
    TestBundle(bool withMainData, const std::vector<StoredObject>& objects, int defaultScreenOrientation = 0);
    ~TestBundle();
    TestBundle(const TestBundle&) = delete;
    TestBundle& operator=(const TestBundle&) = delete;

    const std::string& Path() const { return m_Path; }

private:
    std::string m_Path;
};

// The fakes every player test starts on: recording shell, device and neighbours,
// the stand-in managers and the recording behaviour's class. Call before start-up.
void InstallPlayerFakes(RecordingPlayerShell*& shell);
RecordingGfxDevice* GetRecordingDevice();
PlayerTests::RecordingNeighbours& GetRecordingNeighbours();

// Start-up on the bundle as the shell does it: engine start, first level, run loop.
void StartPlayerOn(const TestBundle& bundle);
// On the virtual clock with every fake installed: start-up, one recording behaviour
// named "Recorder", the given warm-up frames, then an empty trace.
void StartRecordingPlayer(const TestBundle& bundle, int warmUpFrames);
// A new active game object with a transform and a recording behaviour.
PlayerTests::RecordingBehaviour* AddRecordingBehaviour(const char* name);

// Adds objects made in code, reset to their defaults, to a data file from local ID 100 on.
class LevelWriter
{
public:
    explicit LevelWriter(SerializedFileWriter& writer) : m_Writer(writer) {}

    template<class T>
    T* Add()
    {
        T* object = static_cast<T*>(CreateObjectOfClass(T::kClassID, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
        object->ResetToDefaults();
        m_Writer.AddObject(m_NextLocalID++, *object);
        return object;
    }
    // An active game object with a transform at the position.
    Corvid::GameObject* AddGameObject(const char* name, const Vector3f& position)
    {
        Corvid::GameObject* gameObject = Add<Corvid::GameObject>();
        gameObject->SetName(name);
        Transform* transform = Add<Transform>();
        gameObject->AttachComponent(*transform);
        transform->SetLocalPosition(position);
        gameObject->SetStoredActiveFlag(true);
        return gameObject;
    }
    template<class T>
    T* AddComponent(Corvid::GameObject& gameObject)
    {
        T* component = Add<T>();
        gameObject.AttachComponent(*component);
        return component;
    }

private:
    SerializedFileWriter& m_Writer;
    int32_t m_NextLocalID = 100;
};

// Runs write in a child process (its class registry dies with it) and answers whether it succeeded.
bool WriteInChild(const std::function<bool()>& write);

// The one loaded object of the class, or null when there are none or several.
template<class T>
T* FindOnly(ClassID classID)
{
    std::vector<Object*> objects;
    FindAllDerivedObjectPointers(classID, &objects, false);
    return objects.size() == 1 ? static_cast<T*>(objects[0]) : nullptr;
}
