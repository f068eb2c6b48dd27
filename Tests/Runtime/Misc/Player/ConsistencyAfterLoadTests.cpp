/*
 * Checks that values stored out of range in a player's data file are repaired by loading alone.
 * For each case one child process writes mainData with a single kind of damage, and a second child
 * starts the player on it, runs three frames and reports through its exit code. The test process
 * itself only compares that code, so neither a crash nor a hang in one case stops the others. The
 * virtual clock makes the frame lengths exact, while a real-time alarm bounds how long they may
 * take.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <limits>
#include <unistd.h>
#include "Runtime/Misc/Player/Support/PlayerTestSupport.h"
#include "PlatformDependent/iPhonePlayer/RegisterClasses.h"
#include "Platform/PlatformClock.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"

namespace
{
const uint64_t kTicksPerSecond = 1000000000ull;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// What a hostile mainData stores, and whether the player sees it repaired.
struct StoredDamage
{
    // The two functions run in different processes: store changes the objects before they are
    // written, and repaired looks up the loaded ones through global finders. Nothing can be passed
    // from one to the other except through the file.
    const char* what;
    std::function<void(TimeManager&, Transform&, Camera&, Light&, Texture2D&)> store;
    std::function<bool()> repaired;
};

// Null when the camera or its game object is missing, so that a failed load makes the check fail
// instead of crashing it.
Transform* LoadedTransform()
{
    Camera* camera = FindOnly<Camera>(kClassIDCamera);
    return camera != nullptr && camera->GetGameObjectPtr() != nullptr ? camera->GetGameObject().QueryComponent<Transform>() : nullptr;
}

// Goes by the name given when the file was written, since other textures may be alive in the
// player.
Texture2D* LoadedTexture()
{
    std::vector<Object*> textures;
    FindAllDerivedObjectPointers(kClassIDTexture2D, &textures, false);
    for (Object* texture : textures)
        if (texture->GetName() == std::string("Stored"))
            return static_cast<Texture2D*>(texture);
    return nullptr;
}

// A NaN step fails these comparisons, so it counts as not repaired. The last condition keeps the
// maximum step from falling below one fixed step.
bool FixedStepInRange()
{
    const TimeManager& time = GetTimeManager();
    return time.GetFixedDeltaTime() >= 0.0001F && time.GetFixedDeltaTime() <= 10.0F && time.GetMaximumTimestep() >= time.GetFixedDeltaTime();
}

// Runs in the child: the managers with the time manager, then a camera that is also lit,
// and a texture, all at their defaults but for the damage.
bool WriteDamagedMainData(const std::string& path, const StoredDamage& damage)
{
    RegisterNativeClasses();
    InitializeClassRegistry();
    PathNamePersistentManager persistentManager(2);
    SerializedFileWriter writer;
    std::vector<StoredObject> managers = RequiredManagers();
    managers.push_back({kManagerTimeManager + 1, kClassIDTimeManager});
    TimeManager* time = nullptr;
    for (const StoredObject& stored : managers)
    {
        Object* object = CreateObjectOfClass(stored.classID, kInstanceIDNone, kMemBaseObject, kCreationModeNormal);
        object->ResetToDefaults();
        if (stored.classID == kClassIDTimeManager)
            time = static_cast<TimeManager*>(object);
        writer.AddObject(stored.localID, *object);
    }
    LevelWriter level(writer);
    Corvid::GameObject* gameObject = level.AddGameObject("Camera", Vector3f::zero);
    Camera* camera = level.AddComponent<Camera>(*gameObject);
    Light* light = level.AddComponent<Light>(*gameObject);
    Texture2D* texture = level.Add<Texture2D>();
    texture->SetName("Stored");
    // The objects were added to the writer earlier, so the damage reaches the file only if the
    // writer reads them when it writes. It must therefore stay before WriteFile.
    damage.store(*time, *gameObject->QueryComponent<Transform>(), *camera, *light, *texture);
    return writer.WriteFile(path);
}

// In a child process: start-up on the bundle, then three frames of 1/30 s that must
// all end within a second; exits 0 when the damage is repaired, 2 when it is not.
void PlayThreeFrames(const TestBundle& bundle, const StoredDamage& damage)
{
    PlatformUseVirtualClock(true);
    RecordingPlayerShell* shell = nullptr;
    InstallPlayerFakes(shell);
    StartPlayerOn(bundle);
    // The default action of SIGALRM ends the process, so a frame stuck in its fixed steps dies by
    // signal and cannot exit with 0. The alarm is set after start-up, which keeps loading time out
    // of the second. With a step of 1e-9 s left as it is, one frame of 1/30 s would need about 33
    // million steps.
    alarm(1);
    for (int frame = 0; frame < 3; ++frame)
    {
        // Integer division gives 33333333 ticks, just under 1/30 s.
        PlatformAdvanceVirtualClock(kTicksPerSecond / 30);
        PlayerLoop();
    }
    exit(damage.repaired() ? 0 : 2);
}
}

// Loading alone repairs what a data file stores out of range: no test calls the repair,
// and a fixed step the first frame would never finish is among the cases.
TEST(ConsistencyAfterLoad, StoredValuesAreRepairedBeforeTheFirstFrame)
{
    // The expected values show two kinds of repair: a NaN time scale falls back to the default of
    // 1, while other values move to the nearest limit, such as -1 to 0 for the time scale and 7 to
    // 2 for the filter mode.
    const StoredDamage cases[] = {
        {"fixed step 0", [](TimeManager& t, Transform&, Camera&, Light&, Texture2D&) { t.SetFixedDeltaTime(0.0F); }, FixedStepInRange},
        {"fixed step NaN", [](TimeManager& t, Transform&, Camera&, Light&, Texture2D&) { t.SetFixedDeltaTime(kNaN); }, FixedStepInRange},
        {"fixed step 1e-9", [](TimeManager& t, Transform&, Camera&, Light&, Texture2D&) { t.SetFixedDeltaTime(1e-9F); }, FixedStepInRange},
        {"time scale NaN", [](TimeManager& t, Transform&, Camera&, Light&, Texture2D&) { t.SetTimeScale(kNaN); },
            [] { return GetTimeManager().GetTimeScale() == 1.0F; }},
        {"time scale -1", [](TimeManager& t, Transform&, Camera&, Light&, Texture2D&) { t.SetTimeScale(-1.0F); },
            [] { return GetTimeManager().GetTimeScale() == 0.0F; }},
        {"maximum step 0", [](TimeManager& t, Transform&, Camera&, Light&, Texture2D&) { t.SetMaximumTimestep(0.0F); },
            [] { return GetTimeManager().GetMaximumTimestep() == GetTimeManager().GetFixedDeltaTime(); }},
        {"rotation NaN", [](TimeManager&, Transform& t, Camera&, Light&, Texture2D&) { t.SetLocalRotationUnnormalized(Quaternionf(kNaN, 0, 0, kNaN)); },
            [] { return LoadedTransform() != nullptr && LoadedTransform()->GetLocalRotation() == Quaternionf(0, 0, 0, 1); }},
        {"near beyond far", [](TimeManager&, Transform&, Camera& c, Light&, Texture2D&) { c.SetNear(50.0F); c.SetFar(10.0F); },
            [] { Camera* c = FindOnly<Camera>(kClassIDCamera); return c != nullptr && c->GetFar() > c->GetNear(); }},
        {"light range -1", [](TimeManager&, Transform&, Camera&, Light& l, Texture2D&) { l.SetRange(-1.0F); },
            [] { Light* l = FindOnly<Light>(kClassIDLight); return l != nullptr && l->GetRange() == 0.0F; }},
        {"filter mode 7", [](TimeManager&, Transform&, Camera&, Light&, Texture2D& t) { t.GetSettings().m_FilterMode = 7; },
            [] { return LoadedTexture() != nullptr && LoadedTexture()->GetSettings().m_FilterMode == 2; }},
    };
    for (const StoredDamage& damage : cases)
    {
        SCOPED_TRACE(damage.what);
        TestBundle bundle(false, {});
        // Writing in a child keeps the registered classes and the made objects out of the test
        // process. A failed write ends the whole test, as there would be nothing to play.
        ASSERT_TRUE(WriteInChild([&] { return WriteDamagedMainData(bundle.Path() + "/Data/mainData", damage); }));
        EXPECT_EXIT(PlayThreeFrames(bundle, damage), ::testing::ExitedWithCode(0), "");
    }
}
