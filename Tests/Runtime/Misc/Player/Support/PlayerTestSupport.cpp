/*
 * Builds the surroundings in which the player tests run: a data folder, fakes that record calls,
 * and a player started on them. The fakes write into one shared trace, which tests read, filter
 * and clear. Data files are written in a forked child, so the class registry needed for writing
 * does not meet the one the player builds. The usual order is bundle, fakes, engine start,
 * recording behaviour and warm-up frames, after which the trace is cleared for the test.
 */
#include "Runtime/Misc/Player/Support/PlayerTestSupport.h"
#include <algorithm>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>
#include "PlatformDependent/iPhonePlayer/RegisterClasses.h"
#include "Platform/PlatformClock.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Utilities/File.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

// Made on first use and returned by reference, so callers can append to it or clear it. It is not
// locked; entries belong to the main thread.
std::vector<std::string>& PlayerTrace()
{
    static std::vector<std::string> trace;
    return trace;
}

// Counts entries equal to the whole text; "OnApplicationPause" alone would not count
// "OnApplicationPause true".
int CountInTrace(const std::string& entry)
{
    return int(std::count(PlayerTrace().begin(), PlayerTrace().end(), entry));
}

// Keeps the order of the trace whatever the order of the prefixes. The prefix "OnApplicationPause"
// selects both the true and the false entry.
std::vector<std::string> TraceOf(const std::vector<std::string>& prefixes)
{
    std::vector<std::string> selected;
    for (const std::string& entry : PlayerTrace())
        for (const std::string& prefix : prefixes)
            if (entry.compare(0, prefix.size(), prefix) == 0)
            {
                selected.push_back(entry);
                // Stops at the first match, so an entry that fits two prefixes is taken once.
                break;
            }
    return selected;
}

namespace PlayerTests
{
CORVID_IMPLEMENT_CLASS(RecordingPhysicsManager)
CORVID_IMPLEMENT_CLASS(MasterServerInterface)
CORVID_IMPLEMENT_CLASS(RecordingBehaviour)

RecordingPhysicsManager::~RecordingPhysicsManager() { PlayerTrace().push_back("destroy PhysicsManager"); }
MasterServerInterface::~MasterServerInterface() { PlayerTrace().push_back("destroy MasterServerInterface"); }

// Static, hence shared by all instances and kept until changed; a test that sets one resets it
// afterwards.
std::function<void()> RecordingBehaviour::onUpdate;
bool RecordingBehaviour::cancelQuit = false;

// Each node refers back to this behaviour and stands for it in one of the three update managers.
RecordingBehaviour::RecordingBehaviour(MemoryLabel label, CreationMode mode)
    : Behaviour(label, mode), m_UpdateNode(this), m_FixedNode(this), m_LateNode(this)
{
}

RecordingBehaviour::~RecordingBehaviour()
{
    PlayerTrace().push_back("destroy RecordingBehaviour");
}

namespace
{
void OnApplicationPause(Object*, int, MessageData& data)
{
    PlayerTrace().push_back(data.GetBool() ? "OnApplicationPause true" : "OnApplicationPause false");
}

// Records the message before cancelling, so a refused quit can still be seen in the trace.
void OnApplicationQuit(Object*, int, MessageData&)
{
    PlayerTrace().push_back("OnApplicationQuit");
    if (RecordingBehaviour::cancelQuit)
        GetInputManager().SetShouldQuit(false);
}
}

void RecordingBehaviour::PostInitialize()
{
    // The pause message carries a bool that its handler reads; the quit message carries no
    // argument.
    AddMessageCallback(kClassID, kOnApplicationPause, &OnApplicationPause, kBoolMessageArgument);
    AddMessageCallback(kClassID, kOnApplicationQuit, &OnApplicationQuit, 0);
}

void RecordingBehaviour::JoinUpdateManager()
{
    // Separate nodes let one behaviour be in the normal, fixed and late lists at the same time.
    GetBehaviourManager().InsertPending(m_UpdateNode, 0);
    GetFixedBehaviourManager().InsertPending(m_FixedNode, 0);
    GetLateBehaviourManager().InsertPending(m_LateNode, 0);
}

void RecordingBehaviour::LeaveUpdateManager()
{
    // Mirrors the joining: each node leaves the manager it was put into.
    GetBehaviourManager().RemoveBehaviour(m_UpdateNode);
    GetFixedBehaviourManager().RemoveBehaviour(m_FixedNode);
    GetLateBehaviourManager().RemoveBehaviour(m_LateNode);
}

void RecordingBehaviour::Update()
{
    PlayerTrace().push_back("Behaviour.Update");
    // Calling an empty std::function throws, so the hook is tested first.
    if (onUpdate)
        onUpdate();
}

void RecordingBehaviour::FixedUpdate()
{
    PlayerTrace().push_back("Behaviour.FixedUpdate");
}

void RecordingBehaviour::LateUpdate()
{
    PlayerTrace().push_back("Behaviour.LateUpdate");
}

void RecordingNeighbours::ProcessQueuedEvents()
{
    Record("GUI.ProcessQueuedEvents");
    // Focus is reported here and again in Repaint with the same flag, so it cannot change between
    // the two within a frame.
    GetInputManager().SetTextFieldInput(textFieldFocused);
}

void RecordingNeighbours::Repaint()
{
    Record("GUI.Repaint");
    GetInputManager().SetTextFieldInput(textFieldFocused);
}

// One object fills all eleven slots. The caller gets a set of its own and can null single slots,
// as the particle test does.
PlayerNeighbours RecordingNeighbours::All()
{
    return {this, this, this, this, this, this, this, this, this, this, this};
}
}

// The smallest set of managers the player starts with. The local ID is the slot plus one, which
// keeps slot 0 from having ID 0.
std::vector<StoredObject> RequiredManagers()
{
    return {
        {kManagerPlayerSettings + 1, kClassIDPlayerSettings},
        {kManagerInputManager + 1, kClassIDInputManager},
        {kManagerRenderManager + 1, kClassIDRenderManager},
        {kManagerBuildSettings + 1, kClassIDBuildSettings},
        {kManagerQualitySettings + 1, kClassIDQualitySettings},
    };
}

void AddRequiredManagers(SerializedFileWriter& writer)
{
    for (const StoredObject& stored : RequiredManagers())
    {
        Object* object = CreateObjectOfClass(stored.classID, kInstanceIDNone, kMemBaseObject, kCreationModeNormal);
        // The objects come from no file, so their fields get default values before they are
        // written.
        object->ResetToDefaults();
        writer.AddObject(stored.localID, *object);
    }
}

namespace
{
// Runs in the child: the registry it builds dies with it.
bool WriteMainData(const std::string& path, const std::vector<StoredObject>& objects, int defaultScreenOrientation)
{
    // The native classes have to be registered before the registry is built and objects are made
    // by class ID.
    RegisterNativeClasses();
    InitializeClassRegistry();
    PathNamePersistentManager persistentManager(2);
    SerializedFileWriter writer;
    for (const StoredObject& stored : objects)
    {
        Object* object = CreateObjectOfClass(stored.classID, kInstanceIDNone, kMemBaseObject, kCreationModeNormal);
        // An unknown class ends the child with status 1, which the parent sees as a failed write.
        if (object == nullptr)
            return false;
        object->ResetToDefaults();
        // The orientation is the one value that differs from the defaults, so a test can tell that
        // it was read from the file.
        if (stored.classID == kClassIDPlayerSettings)
            static_cast<PlayerSettings*>(object)->defaultScreenOrientation = defaultScreenOrientation;
        writer.AddObject(stored.localID, *object);
    }
    return writer.WriteFile(path);
}
}

// The callback works on a copy of the process's memory, so only what it writes to disk reaches the
// parent.
bool WriteInChild(const std::function<bool()>& write)
{
    const pid_t child = fork();
    // Leaving with _exit skips the exit handlers and stream flushing inherited from the parent.
    if (child == 0)
        _exit(write() ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal has no exit status and counts as a failure too.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TestBundle::TestBundle(bool withMainData, const std::vector<StoredObject>& objects, int defaultScreenOrientation)
{
    // An array and not a pointer to a literal, because mkdtemp replaces the six X characters in
    // place.
    char folder[] = "/tmp/corvid-bundle-XXXXXX";
    m_Path = mkdtemp(folder);
    // The parent folder comes first, since Managed lies inside it.
    CreateDirectory(m_Path + "/Data");
    CreateDirectory(m_Path + "/Data/Managed");
    if (!withMainData)
        return;
    const std::string mainData = m_Path + "/Data/mainData";
    // A constructor has no result to return, so a failed write is only reported; the test then
    // fails on what start-up finds.
    if (!WriteInChild([&] { return WriteMainData(mainData, objects, defaultScreenOrientation); }))
        fprintf(stderr, "writing %s failed\n", mainData.c_str());
}

TestBundle::~TestBundle()
{
    // Removes whatever was put into the folder later too, such as preferences or a level written
    // by the test.
    RemovePathRecursive(m_Path);
}

namespace
{
RecordingGfxDevice* s_Device = nullptr;

GfxDevice* MakeRecordingDevice(int)
{
    // Remembers the newest device, so that tests can change its state while the player uses it. It
    // is null until the player asks for a device.
    s_Device = new RecordingGfxDevice(PlayerTrace());
    return s_Device;
}
}

// Has to run before the engine starts, which takes its shell, device and neighbours from here. The
// caller's pointer is set to the shell so that it can be adjusted first.
void InstallPlayerFakes(RecordingPlayerShell*& shell)
{
    // One shell serves the whole process, so changes made to it last beyond a single call.
    static RecordingPlayerShell recordingShell(PlayerTrace());
    shell = &recordingShell;
    SetPlayerShell(shell);
    SetGfxDeviceFactory(&MakeRecordingDevice);
    const PlayerNeighbours neighbours = GetRecordingNeighbours().All();
    SetPlayerNeighbours(&neighbours);
    RegisterClassCallbacks(PlayerTests::RecordingPhysicsManager::kClassID, &PlayerTests::RecordingPhysicsManager::RegisterClass, nullptr, nullptr);
    // The network manager keeps its own class and reports through a hook, while physics is
    // replaced by a recording class.
    NetworkManager::SetTraceHook([](const char* event) { PlayerTrace().push_back(event); });
    RegisterClassCallbacks(PlayerTests::MasterServerInterface::kClassID, &PlayerTests::MasterServerInterface::RegisterClass, nullptr, nullptr);
    // Passing PostInitialize is what gets the pause and quit handlers added.
    RegisterClassCallbacks(PlayerTests::RecordingBehaviour::kClassID, &PlayerTests::RecordingBehaviour::RegisterClass, &PlayerTests::RecordingBehaviour::PostInitialize, nullptr);
}

RecordingGfxDevice* GetRecordingDevice()
{
    return s_Device;
}

PlayerTests::RecordingNeighbours& GetRecordingNeighbours()
{
    static PlayerTests::RecordingNeighbours neighbours;
    return neighbours;
}

void StartPlayerOn(const TestBundle& bundle)
{
    PlayerStartEngine(bundle.Path());
    PlayerPrepareRunLoop();
    // After the first level: a level load keeps only managers of the table's exact classes.
    Object* physics = GetManagerByIndex(kManagerPhysicsManager);
    // The new manager takes the slot before the old one is destroyed, so the slot does not point
    // to a destroyed object in between.
    SetManagerByIndex(kManagerPhysicsManager, CreateObjectOfClass(PlayerTests::RecordingPhysicsManager::kClassID, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    if (physics != nullptr)
        DestroyObjectNow(physics);
}

PlayerTests::RecordingBehaviour* AddRecordingBehaviour(const char* name)
{
    // The null pointer ends the variable list of component names.
    Corvid::GameObject* gameObject = CreateGameObjectWithComponents(name, "Transform", "RecordingBehaviour", nullptr);
    return gameObject->QueryComponent<PlayerTests::RecordingBehaviour>();
}

void StartRecordingPlayer(const TestBundle& bundle, int warmUpFrames)
{
    // The virtual clock comes first, so that start-up already measures its times on it.
    PlatformUseVirtualClock(true);
    RecordingPlayerShell* shell = nullptr;
    InstallPlayerFakes(shell);
    StartPlayerOn(bundle);
    // Added once the engine runs, since its class and the update managers have to exist by then.
    AddRecordingBehaviour("Recorder");
    for (int i = 0; i < warmUpFrames; ++i)
        PlayerLoop();
    // Start-up and warm-up calls are dropped, so a test sees only what it causes itself.
    PlayerTrace().clear();
}
