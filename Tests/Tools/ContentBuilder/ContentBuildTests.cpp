#include <gtest/gtest.h>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <sys/wait.h>
#include <unistd.h>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Utilities/File.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

// Builds the project's content with the builder program and plays it with the player
// program, each in its own process, as ./corvid run does.
namespace
{
struct ProcessResult
{
    int status;
    std::string output;
};

// Standard output and error together, in order.
ProcessResult RunProcess(const std::vector<std::string>& arguments)
{
    char logPattern[] = "/tmp/corvid-process-XXXXXX";
    const int log = mkstemp(logPattern);
    const pid_t child = fork();
    if (child == 0)
    {
        dup2(log, STDOUT_FILENO);
        dup2(log, STDERR_FILENO);
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    close(log);
    ProcessResult result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::string()};
    ReadFileToString(logPattern, result.output);
    unlink(logPattern);
    return result;
}

std::string MakeTempFolder()
{
    char pattern[] = "/tmp/corvid-content-XXXXXX";
    return mkdtemp(pattern);
}

ProcessResult BuildContent(const std::string& manifest, const std::string& dataFolder)
{
    return RunProcess({CORVID_BUILD_CONTENT_COMMAND, manifest, dataFolder, "--engine-module", CORVID_ENGINE_MODULE});
}

ProcessResult Play(const std::string& bundle, int frames)
{
    return RunProcess({CORVID_PLAYER_COMMAND, "--bundle", bundle, "--home", bundle + "/home", "--virtual-clock", "--frames", std::to_string(frames)});
}

// The lines the level's script logged, in order.
std::vector<std::string> ScriptLines(const std::string& output)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < output.size())
    {
        size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        const std::string line = output.substr(start, end - start);
        if (line.rfind("LevelProbe ", 0) == 0)
            lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Every file below the folder, by relative path, with its bytes.
void ReadTree(const std::string& folder, const std::string& prefix, std::map<std::string, std::string>& files)
{
    DIR* directory = opendir(folder.c_str());
    ASSERT_NE(directory, nullptr) << folder;
    while (dirent* entry = readdir(directory))
    {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = folder + "/" + name;
        if (DirectoryExists(path))
            ReadTree(path, prefix + name + "/", files);
        else
            ReadFileToString(path, files[prefix + name]);
    }
    closedir(directory);
}

// A copy of the data file holding only the objects the filter keeps.
template<class Keep>
void RewriteDataFile(const std::string& path, Keep keep)
{
    std::string bytes;
    ASSERT_TRUE(ReadFileToString(path, bytes));
    SerializedFile* file = SerializedFile::OpenForInspection(path);
    ASSERT_NE(file, nullptr);
    SerializedFileWriter writer;
    for (const ExternalFileReference& external : file->GetExternalReferences())
        writer.AddExternalReference(external);
    for (const SerializedObjectInfo& row : file->GetObjectTable())
    {
        if (!keep(row.localID))
            continue;
        const uint8_t* start = reinterpret_cast<const uint8_t*>(bytes.data()) + row.byteStart;
        writer.AddObjectData(row.localID, ClassID(row.classID), SerializedFileWriter::Bytes(start, start + row.byteSize));
    }
    CORVID_DELETE(file, kMemSerialization);
    ASSERT_TRUE(writer.WriteFile(path));
}

const char* const kFields = "count=3 speed=1.5 greeting=\"hello from the scene\" offset=(1, 2, 3) target=set steps=[5 8 13]";
const std::string kManifest = std::string(CORVID_CONTENT_DIR) + "/game.manifest";
}

class ContentBuildTest : public testing::Test
{
protected:
    // One build of the project's content for the whole suite; tests copy what they change.
    static void SetUpTestSuite()
    {
        s_Bundle = MakeTempFolder();
        s_Build = BuildContent(kManifest, s_Bundle + "/Data");
    }

    static void TearDownTestSuite() { RemovePathRecursive(s_Bundle); }

    void SetUp() override { ASSERT_EQ(s_Build.status, 0) << s_Build.output; }

    // A bundle whose Data is a copy of the built one.
    static std::string CopyOfBuiltBundle()
    {
        const std::string bundle = MakeTempFolder();
        EXPECT_EQ(RunProcess({"/bin/cp", "-R", s_Bundle + "/Data", bundle + "/Data"}).status, 0);
        return bundle;
    }

    static std::string s_Bundle;
    static ProcessResult s_Build;
};

std::string ContentBuildTest::s_Bundle;
ProcessResult ContentBuildTest::s_Build;

TEST_F(ContentBuildTest, PlayerRunsTheFirstLevelsScriptInOrderWithTheScenesFieldValues)
{
    const int frames = 24;
    const ProcessResult played = Play(s_Bundle, frames);
    EXPECT_EQ(played.status, 0) << played.output;
    const std::vector<std::string> lines = ScriptLines(played.output);

    // Awake and Start once, then an Update per frame; the coroutine resumes in the frame
    // the virtual clock first reaches 0.5 s after Start, and once more a frame later.
    const int waitEndsAfterUpdate = 18;
    std::vector<std::string> expected = {"LevelProbe Awake", "LevelProbe Start"};
    int update = 0;
    for (size_t i = expected.size(); i < lines.size(); ++i)
    {
        if (update == waitEndsAfterUpdate && expected.size() == size_t(2 + waitEndsAfterUpdate))
            expected.push_back("LevelProbe coroutine after WaitForSeconds(0.5)");
        else if (update == waitEndsAfterUpdate + 1 && expected.size() == size_t(3 + waitEndsAfterUpdate + 1))
            expected.push_back("LevelProbe coroutine after yield null");
        else
            expected.push_back("LevelProbe Update " + std::to_string(++update) + ": " + kFields);
    }
    EXPECT_EQ(lines, expected);
    EXPECT_GE(update, frames);
    EXPECT_EQ(played.output.find("could not be loaded"), std::string::npos) << "every built-in resource the engine asks for is there";
}

TEST_F(ContentBuildTest, TheLevelsGUIDrawsWithTheStoredDefaultSkin)
{
    const ProcessResult played = Play(s_Bundle, 2);
    EXPECT_EQ(played.status, 0) << played.output;
    EXPECT_NE(played.output.find("GameSkin button=GameSkin/button.png font=Arial.ttf paddingReapplied=10 widthOverLabel=6 heightOverLabel=0\n"), std::string::npos) << played.output;
    EXPECT_EQ(played.output.find("default GUI skin is missing"), std::string::npos);
}

TEST_F(ContentBuildTest, TwoBuildsOfTheSameSourcesAreByteIdentical)
{
    const std::string other = MakeTempFolder();
    const ProcessResult again = BuildContent(kManifest, other + "/Data");
    ASSERT_EQ(again.status, 0) << again.output;
    std::map<std::string, std::string> first, second;
    ReadTree(s_Bundle + "/Data", "", first);
    ReadTree(other + "/Data", "", second);
    EXPECT_EQ(first.size(), 7u);
    for (const char* name : {"mainData", "sharedassets0.assets", "corvid default resources", "Managed/CorvidEngine.dll",
             "Managed/CorvidEngine.dll.mdb", "Managed/CorvidGame.dll", "Managed/CorvidGame.dll.mdb"})
        EXPECT_EQ(first.count(name), 1u) << name;
    for (const auto& [name, bytes] : first)
        EXPECT_TRUE(second.count(name) == 1 && second[name] == bytes) << name << " differs";
    RemovePathRecursive(other);
}

TEST_F(ContentBuildTest, DumpListsEachManagerAtItsIndexPlusOneAndTheLevelAfterThem)
{
    const ProcessResult dumped = RunProcess({CORVID_DUMP_COMMAND, s_Bundle + "/Data/mainData"});
    ASSERT_EQ(dumped.status, 0) << dumped.output;
    const std::pair<int, int> managers[] = {
        {kManagerPlayerSettings, 129}, {kManagerInputManager, 13}, {kManagerTagManager, 78}, {kManagerScriptMapper, 94},
        {kManagerMonoManager, 116}, {kManagerRenderManager, 30}, {kManagerTimeManager, 5}, {kManagerDelayedCallManager, 98},
        {kManagerBuildSettings, 141}, {kManagerNotificationManager, 52}, {kManagerQualitySettings, 47}, {kManagerResourceManager, 147},
        {kManagerPhysicsManager, 55},
    };
    for (const auto& [index, classID] : managers)
    {
        const std::string row = "local ID " + std::to_string(index + 1) + ": class " + std::to_string(classID) + ",";
        EXPECT_NE(dumped.output.find(row), std::string::npos) << row;
    }
    for (int localID : {4, 9, 16, 17, 18})
        EXPECT_EQ(dumped.output.find("local ID " + std::to_string(localID) + ":"), std::string::npos) << localID;
    EXPECT_NE(dumped.output.find("local ID 19: class 1,"), std::string::npos);
    EXPECT_NE(dumped.output.find("file ID 1: \"sharedassets0.assets\""), std::string::npos);
    // The quality settings carry the six default levels.
    EXPECT_NE(dumped.output.find("m_QualitySettings (vector)\n      Array (Array) size 6"), std::string::npos);
}

TEST_F(ContentBuildTest, BuiltinResourcesHoldTheShaderTextsUnderTheirLocalIDs)
{
    const ProcessResult dumped = RunProcess({CORVID_DUMP_COMMAND, s_Bundle + "/Data/corvid default resources"});
    ASSERT_EQ(dumped.status, 0) << dumped.output;
    for (int localID : {6, 7, 9000, 9003})
    {
        const std::string row = "local ID " + std::to_string(localID) + ": class 48,";
        EXPECT_NE(dumped.output.find(row), std::string::npos) << row;
    }
    for (const char* declared : {"Shader \\\"VertexLit\\\"", "Shader \\\"Hidden/Internal-GUITextureBlit\\\""})
        EXPECT_NE(dumped.output.find(declared), std::string::npos) << declared;
}

TEST_F(ContentBuildTest, EachRequiredManagerMissingStopsStartUpWithItsText)
{
    for (int index : {kManagerPlayerSettings, kManagerInputManager, kManagerBuildSettings, kManagerRenderManager, kManagerQualitySettings})
    {
        SCOPED_TRACE(index);
        const std::string bundle = CopyOfBuiltBundle();
        RewriteDataFile(bundle + "/Data/mainData", [index](int32_t localID) { return localID != index + 1; });
        const ProcessResult played = Play(bundle, 2);
        EXPECT_EQ(played.status, 1);
        const std::string text = "PlayerInitEngineNoGraphics settings: Could not preload global game manager #" + std::to_string(index) + "\n   engine intialization failed\n";
        EXPECT_NE(played.output.find(text), std::string::npos) << played.output;
        RemovePathRecursive(bundle);
    }
}

TEST_F(ContentBuildTest, OnlyTheFiveRequiredManagersStartAndRunWithoutScripts)
{
    const std::string bundle = CopyOfBuiltBundle();
    RewriteDataFile(bundle + "/Data/mainData", [](int32_t localID) {
        for (int index : {kManagerPlayerSettings, kManagerInputManager, kManagerBuildSettings, kManagerRenderManager, kManagerQualitySettings})
            if (localID == index + 1)
                return true;
        return false;
    });
    const ProcessResult played = Play(bundle, 5);
    EXPECT_EQ(played.status, 0) << played.output;
    EXPECT_TRUE(ScriptLines(played.output).empty());
    EXPECT_EQ(played.output.find("Loading /"), std::string::npos) << "no module is loaded";
    RemovePathRecursive(bundle);
}

TEST(ContentBuildErrorTest, ABadSceneWritesNothingAndNamesItsLine)
{
    struct Case { const char* name; const char* replaced; const char* by; int line; const char* problem; };
    const Case cases[] = {
        {"unknown class", "gameobject Target\n", "gameobject Target\n  component Spaceship\n", 7, "unknown component class 'Spaceship'"},
        {"bad field value", "field count 3", "field count \"three\"", 16, "field 'count': expected a whole number"},
        {"reference to nothing", "field target @Target", "field target @Nobody", 20, "field 'target': no game object named 'Nobody'"},
        {"missing script", "script LevelProbe", "script LevelProber", 15, "no script class 'LevelProber' in the game module"},
        {"missing field", "field speed 1.5", "field sped 1.5", 17, "LevelProbe has no field 'sped'"},
        {"bad syntax", "position 1 2 3", "position 1 2", 7, "expected: position X Y Z"},
        {"parent cycle", "gameobject Target\n", "gameobject Target\n  parent \"Target Child\"\n", 11, "'Target' cannot be the parent of 'Target Child'"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string folder = MakeTempFolder();
        ASSERT_EQ(RunProcess({"/bin/cp", "-R", CORVID_CONTENT_DIR, folder + "/Content"}).status, 0);
        const std::string scenePath = folder + "/Content/Scenes/FirstLevel.scene";
        std::string scene;
        ASSERT_TRUE(ReadFileToString(scenePath, scene));
        const size_t at = scene.find(c.replaced);
        ASSERT_NE(at, std::string::npos);
        scene.replace(at, strlen(c.replaced), c.by);
        ASSERT_TRUE(WriteBytesToFile(scene.data(), int(scene.size()), scenePath));

        // The Data folder of an earlier build stays as it was.
        ASSERT_TRUE(CreateDirectory(folder + "/Data"));
        ASSERT_TRUE(WriteBytesToFile("kept", 4, folder + "/Data/mainData"));

        const ProcessResult built = BuildContent(folder + "/Content/game.manifest", folder + "/Data");
        EXPECT_EQ(built.status, 1);
        const std::string where = scenePath + ":" + std::to_string(c.line) + ": " + c.problem;
        EXPECT_NE(built.output.find(where), std::string::npos) << built.output;
        std::map<std::string, std::string> left;
        ReadTree(folder, "", left);
        for (const auto& [name, bytes] : left)
            EXPECT_TRUE(name.rfind("Content/", 0) == 0 || (name == "Data/mainData" && bytes == "kept")) << name << " was written";
        RemovePathRecursive(folder);
    }
}
