#pragma once
#include "PlatformDependent/iPhonePlayer/RegisterClasses.h"
#include "Platform/PlatformClock.h"
#include "PlatformDependent/iPhonePlayer/iPhoneInputImpl.h"
#include "Platform/InputTimelineSource.h"
#include "Platform/UserDefaults.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Camera/CorvidScene.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/ExportGenerated/iPhonePlayer-armv7/CorvidEngineInput.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/OnScreenKeyboard.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/PlayerNeighbours.h"
#include "Runtime/Mono/MainThreadQueue.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Mono/RegisterAllInternalCalls.h"
#include "Runtime/Mono/UnavailableInternalCalls.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Support/ScriptAudioProbes.h"
#include "Tests/Support/ScriptTestProbes.h"
#include "Tests/Support/ScriptTextureProbes.h"

#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>

// The engine that C# tests and benchmarks run against: the engine's classes, the tag
// tables, the game-object utilities, a script manager with the engine module and one
// more module loaded, the time, delayed-call and input managers on the virtual clock,
// the screen manager, the touch layer, a preferences store of its own, the scene and a
// render manager whose window is 960 x 640 (kWindowWidth, kWindowHeight). Scripts
// drive it through internal calls of CorvidApiTests.EngineClock: Step(milliseconds)
// moves the clock on, runs a time-manager frame, frees the records finalisers handed
// over and runs due delayed calls; PlayInput(timeline) plays an input timeline's
// events up to the current time into the touch layer and ages the touches for the
// frame; LiveKeyboardRequests() counts the keyboard requests not yet freed;
// LogFromUnattachedThread(text) reports from a thread the runtime never saw; RunGUI()
// runs the player loop's two GUI steps (queued events, repaint) and ends its input frame. Two levels are in the
// build settings. CorvidApiTests.EngineProbe reaches further in
// (ScriptTestProbes.h).
// Install after the managed runtime has started.
namespace ScriptTestEngine
{
const int kWindowWidth = 960;
const int kWindowHeight = 640;

struct Managers
{
    TimeManager* time = nullptr;
    DelayedCallManager* delayed = nullptr;
    MonoManager* scripts = nullptr;
    InputManager* input = nullptr;
    BuildSettings* build = nullptr;
    PlayerSettings* player = nullptr;
    RenderManager* render = nullptr;
    Corvid::Scene* scene = nullptr;
    std::string preferencesPath;
};

inline Managers& Installed()
{
    static Managers managers;
    return managers;
}

inline void Step(int milliseconds)
{
    PlatformAdvanceVirtualClock(static_cast<int64_t>(milliseconds) * 1000000);
    Installed().time->Update();
    RunQueuedMainThreadWork();
    Installed().delayed->Update(DelayedCallManager::kRunDynamicFrameRate);
}

// Hands the timeline's touches and samples to the touch layer as the host view does.
class TouchLayerReceiver : public HostInputReceiver
{
public:
    void HandleTouches(std::span<const HostTouch> changed, std::span<const HostTouch> all) override { UpdateTouches(changed, all); }
    void HandleAcceleration(float x, float y, float z, double timestamp) override { AddAccelerationSample(x, y, z, timestamp); }
    void HandleDeviceOrientation(int) override {}
};

// False (and nothing played) for a timeline that does not parse.
inline MonoBoolean PlayInput(MonoString* text)
{
    InputTimeline timeline;
    std::string error;
    if (!timeline.Parse(ScriptingStringToCpp(text), "script", error))
        return false;
    InputTimelineSource source(timeline);
    TouchLayerReceiver receiver;
    source.Pump(Installed().time->GetRealtimeSinceStartup(), receiver);
    AgeTouches();
    return true;
}

inline int LiveKeyboardRequests()
{
    return GetOpenOnScreenKeyboardCount();
}

// A report from a thread the managed runtime has never seen.
inline void LogFromUnattachedThread(MonoString* message)
{
    const std::string text = ScriptingStringToCpp(message);
    std::thread worker([text] { ReportLogMessage(text.c_str(), 0, "ScriptTestEngine", 0, kLogModeScriptCreation, 0); });
    worker.join();
}

inline void RunGUI()
{
    GetPlayerNeighbours().gui->ProcessQueuedEvents();
    GetPlayerNeighbours().gui->Repaint();
    GetInputManager().InputEndFrame();
}

// The test module's own unbound internal calls go to the engine's stub.
inline void BindTestModuleUnavailable()
{
    BindUnavailableInternalCalls(Installed().scripts->GetLoadedModule(2));
}

template<class T>
T* NewManager(ClassID classID, int index)
{
    T* manager = static_cast<T*>(CreateObjectOfClass(classID, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    SetManagerByIndex(index, manager);
    return manager;
}

// False when the module cannot be loaded. A second module, when named, loads after it
// (the game's scripts, which the game's tests drive).
inline bool Install(const std::string& moduleName, const std::string& secondModuleName = std::string())
{
    RegisterNativeClasses();
    InitializeClassRegistry();
    InitializeMessageIdentifiers();
    RunClassPostInitCallbacks();
    BuildMessageHandlerTables();
    RegisterDefaultTagsAndLayers();
    InstallGameObjectUtilityServices();
    CreateInstanceMap();
    PlatformUseVirtualClock(true);

    Managers& m = Installed();
    m.time = NewManager<TimeManager>(kClassIDTimeManager, kManagerTimeManager);
    m.delayed = NewManager<DelayedCallManager>(kClassIDDelayedCallManager, kManagerDelayedCallManager);
    m.scripts = NewManager<MonoManager>(kClassIDMonoManager, kManagerMonoManager);
    m.input = NewManager<InputManager>(kClassIDInputManager, kManagerInputManager);
    m.input->ResetToDefaults();
    m.build = NewManager<BuildSettings>(kClassIDBuildSettings, kManagerBuildSettings);
    m.build->levels = { "Levels/Front.scene", "Levels/Race.scene" };
    m.player = NewManager<PlayerSettings>(kClassIDPlayerSettings, kManagerPlayerSettings);
    m.render = NewManager<RenderManager>(kClassIDRenderManager, kManagerRenderManager);
    m.render->SetOutputRects(Rectf(0.0F, 0.0F, float(kWindowWidth), float(kWindowHeight)));
    m.scene = NewManager<Corvid::Scene>(kClassIDScene, kManagerScene);
    CreateScreenManager();
    GetPlayerNeighbours().gui->CreateGUIManager();
    InitInput();
    char folder[] = "/tmp/corvid-script-prefs-XXXXXX";
    if (mkdtemp(folder) != nullptr)
    {
        m.preferencesPath = std::string(folder) + "/prefs";
        SetStandardUserDefaultsPath(m.preferencesPath);
    }
    m.scripts->GetAssemblyNames() = { "CorvidEngine.dll", "", moduleName };
    if (!secondModuleName.empty())
        m.scripts->GetAssemblyNames().push_back(secondModuleName);
    m.scripts->LoadAllScriptModules();
    RegisterInternalCall("CorvidApiTests.EngineClock::Step", (const void*)&Step);
    RegisterInternalCall("CorvidApiTests.EngineClock::PlayInput", (const void*)&PlayInput);
    RegisterInternalCall("CorvidApiTests.EngineClock::LiveKeyboardRequests", (const void*)&LiveKeyboardRequests);
    RegisterInternalCall("CorvidApiTests.EngineClock::LogFromUnattachedThread", (const void*)&LogFromUnattachedThread);
    RegisterInternalCall("CorvidApiTests.EngineClock::RunGUI", (const void*)&RunGUI);
    RegisterInternalCall("CorvidApiTests.UnavailableCallProbe::BindTestModule", (const void*)&BindTestModuleUnavailable);
    ScriptTestProbes::Register();
    ScriptTextureProbes::Install();
    ScriptAudioProbes::Install();
    return m.scripts->GetLoadedModule(2) != nullptr && (secondModuleName.empty() || m.scripts->GetLoadedModule(3) != nullptr);
}

inline void Remove()
{
    Managers& m = Installed();
    ScriptAudioProbes::Stop();
    m.delayed->ClearAll();
    ShutdownInput();
    GetPlayerNeighbours().gui->DeleteGUIManager();
    GetPlayerNeighbours().gui->DeleteGUIClipStack();
    DestroyScreenManager();
    for (Object* manager : { static_cast<Object*>(m.scene), static_cast<Object*>(m.render), static_cast<Object*>(m.player), static_cast<Object*>(m.build), static_cast<Object*>(m.input), static_cast<Object*>(m.scripts), static_cast<Object*>(m.delayed), static_cast<Object*>(m.time) })
        DestroyObjectNow(manager);
    SetManagerByIndex(kManagerScene, nullptr);
    SetManagerByIndex(kManagerRenderManager, nullptr);
    SetManagerByIndex(kManagerInputManager, nullptr);
    SetManagerByIndex(kManagerBuildSettings, nullptr);
    SetManagerByIndex(kManagerPlayerSettings, nullptr);
    SetManagerByIndex(kManagerMonoManager, nullptr);
    SetManagerByIndex(kManagerDelayedCallManager, nullptr);
    SetManagerByIndex(kManagerTimeManager, nullptr);
    if (!m.preferencesPath.empty())
    {
        std::remove(m.preferencesPath.c_str());
        rmdir(m.preferencesPath.substr(0, m.preferencesPath.rfind('/')).c_str());
    }
    m = Managers();
}
}
