/*
 * Starts the player on good and bad data folders and checks how it ends. Each row of a table
 * describes the main data, changes to the fake shell, and the exit status and output to expect.
 * The parent builds the bundle, and a child process starts the engine on it. A failed start ends
 * the child by itself with status 1; a successful one returns, and the row's check picks 0 or 3.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include <functional>
#include <unistd.h>
#include "Runtime/Misc/Player/Support/PlayerTestSupport.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/CreateGameManager.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Utilities/File.h"

namespace
{
// Takes the list by value, so the caller's list stays as it was and the calls can be nested.
std::vector<StoredObject> Without(std::vector<StoredObject> objects, int32_t localID)
{
    std::erase_if(objects, [localID](const StoredObject& o) { return o.localID == localID; });
    return objects;
}

std::vector<StoredObject> With(std::vector<StoredObject> objects, StoredObject extra)
{
    objects.push_back(extra);
    return objects;
}

// Every slot whose class this build has is filled; the time manager was made in code.
bool AllGlobalManagersPresent()
{
    for (int index = 0; index < kGlobalManagerCount; ++index)
    {
        const bool hasClass = GetManagerTable().managerClassIDs[index] != kClassIDNone;
        // Compares both ways: a slot with a class has to be filled, and a slot without one has to
        // be empty.
        if (hasClass != (GetManagerByIndex(index) != nullptr))
        {
            fprintf(stderr, "slot %d is %s\n", index, hasClass ? "empty" : "filled without a class");
            return false;
        }
    }
    // Not being persistent shows that this manager did not come from the data file, whose required
    // objects do not include it.
    return GetTimeManager().GetFixedDeltaTime() == 0.02F && !GetTimeManager().IsPersistent();
}

bool SurfaceReachedScreenAndRenderManager()
{
    // Both managers have to agree on the 640 by 960 surface, which shows that the size was passed
    // on to each.
    return GetScreenManager().GetWidth() == 640 && GetScreenManager().GetHeight() == 960
        && GetRenderManager().GetWindowRect() == Rectf(0, 0, 640, 960);
}

bool LandscapeRightRequested()
{
    // The bits 1, 2, 4 and 8 together make 15, so all four orientations remain allowed although
    // one was requested.
    return GetScreenManager().GetRequestedOrientation() == ScreenManager::kLandscapeRight
        && GetScreenManager().GetAllowedOrientations() == (1 | 2 | 4 | 8);
}

struct StartUpCase
{
    // Shown by the scoped trace when the row fails.
    const char* name;
    // "garbage": a mainData of bytes that are no data file.
    const char* mainData;
    // Read only when mainData is "written"; the order in the list is the order of writing.
    std::vector<StoredObject> objects;
    int defaultScreenOrientation;
    // May be empty; it runs after the fakes are installed and before the engine starts, the last
    // moment at which it can affect start-up.
    std::function<void(RecordingPlayerShell&)> setUpShell;
    std::function<bool()> check;
    int exitCode;
    // A regular expression searched for in the child's output, so part of the output is enough.
    const char* output;
};

// In a child process: start-up either ends the process itself or returns, and then
// the case's check decides the exit status.
void StartUpInChild(const StartUpCase& c, const TestBundle& bundle)
{
    // Messages printed to standard output would otherwise escape the match on standard error.
    dup2(STDERR_FILENO, STDOUT_FILENO);
    RecordingPlayerShell* shell = nullptr;
    InstallPlayerFakes(shell);
    if (c.setUpShell)
        c.setUpShell(*shell);
    PlayerStartEngine(bundle.Path());
    // Reached only if start-up returned, so this text sets a successful start apart from a failed
    // one.
    fprintf(stderr, "player started\n");
    fflush(stdout);
    // The condition covers the whole "or", so a row without a check exits with 0.
    exit(c.check == nullptr || c.check() ? 0 : 3);
}
}

TEST(PlayerStartUpTest, DataFolders)
{
    const std::vector<StoredObject> required = RequiredManagers();
    // An object's local ID is its manager slot plus one. Leaving out kManagerInputManager + 1 is
    // therefore reported as manager #1, the slot and not the ID. The row with two of one class
    // makes its second time manager while the window is being created, between the two stages of
    // loading managers.
    const StartUpCase cases[] = {
        {"no mainData", "none", {}, 0, nullptr, nullptr, 1,
            "No mainData file was found, quitting player!\n   engine intialization failed\n"},
        {"a mainData that is no data file", "garbage", {}, 0, nullptr, nullptr, 1,
            "PlayerInitEngineNoGraphics settings: Could not preload global game manager #0\n   engine intialization failed\n"},
        {"input manager missing", "written", Without(required, kManagerInputManager + 1), 0, nullptr, nullptr, 1,
            "PlayerInitEngineNoGraphics settings: Could not preload global game manager #1\n   engine intialization failed\n"},
        {"a preloaded manager of the wrong class", "written", With(Without(required, kManagerQualitySettings + 1), {kManagerQualitySettings + 1, kClassIDBuildSettings}), 0, nullptr, nullptr, 1,
            "Could not preload global game manager #13\n   engine intialization failed\n"},
        {"a loaded manager of the wrong class", "written", With(required, {kManagerTimeManager + 1, kClassIDTagManager}), 0, nullptr, nullptr, 1,
            "PlayerInitEngineGraphics: Could not load global game manager #7\n\n   gfx intialization failed\n"},
        {"two of one class", "written", required, 0,
            [](RecordingPlayerShell& shell) { shell.onCreateWindow = [] { CreateGameManager(kClassIDTimeManager); }; }, nullptr, 1,
            "PlayerInitEngineGraphics: PlayerLoadGlobalManagers:  Too many instances of TimeManager\n\n   gfx intialization failed\n"},
        {"no window", "written", required, 0, [](RecordingPlayerShell& shell) { shell.canCreateWindow = false; }, nullptr, 1,
            "   gfx device intialization failed\n"},
        {"a context of an unknown API", "written", required, 0, [](RecordingPlayerShell& shell) { shell.api = 3; }, nullptr, 1,
            "   gfx device intialization failed\n"},
        {"only the five required managers", "written", required, 0, nullptr,
            [] { return AllGlobalManagersPresent() && SurfaceReachedScreenAndRenderManager(); }, 0, "player started"},
        {"the requested orientation", "written", required, 2, nullptr, LandscapeRightRequested, 0, "player started"},
    };
    for (const StartUpCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string kind = c.mainData;
        // The other two kinds get folders only, and "garbage" is filled in just below.
        TestBundle bundle(kind == "written", c.objects, c.defaultScreenOrientation);
        if (kind == "garbage")
        {
            // The file exists and is not empty, so this row gets past the check for a missing file
            // and fails on the content.
            const std::string bytes(4096, '\x7f');
            ASSERT_TRUE(WriteBytesToFile(bytes.data(), int(bytes.size()), bundle.Path() + "/Data/mainData"));
        }
        EXPECT_EXIT(StartUpInChild(c, bundle), ::testing::ExitedWithCode(c.exitCode), c.output);
    }
}
