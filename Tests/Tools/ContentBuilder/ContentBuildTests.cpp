/*
 * Runs the content builder, the dump tool and the player as child processes and judges them by
 * exit status, printed text and the files they leave. Output goes through a log file per child, so
 * a test sees it once the child has ended. ContentBuildTest shares one build among its tests,
 * while the other suites edit a private copy of the sources through ContentCopy or GameContent,
 * build that, and play or dump the result. Helpers that read the probe scripts' log lines, the
 * data files or recorded sound turn a run into values to compare. A build must succeed before its
 * Data folder is played, and the temporary folders are removed at the end by their owners.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <unistd.h>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Utilities/File.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Platform/UserDefaults.h"
#include "Tests/Kits/Audio/AudioEncodedFixtures.h"

// Builds the project's content with the builder program and plays it with the player
// program, each in its own process, as ./corvid run does.
namespace
{
// What is left of a finished child: how it ended and all it printed.
struct ProcessResult
{
    // The exit code, 0 to 255, or -1 when the child did not exit by itself, as when a signal ended
    // it. 127 means the program could not be started.
    int status;
    std::string output;
};

// Each command in its own process, a few at a time; the results in the commands' order,
// each with its standard output and error together.
std::vector<ProcessResult> RunProcesses(const std::vector<std::vector<std::string>>& commands, size_t atOnce)
{
    // Sized before any child starts, so that each batch can store by index and results[i] belongs
    // to commands[i].
    std::vector<ProcessResult> results(commands.size());
    // Works in batches, each waited for in full before the next starts: 10 commands with atOnce 4
    // run as 0 to 3, 4 to 7 and 8 to 9. atOnce must be at least 1, as the loop advances by it.
    for (size_t first = 0; first < commands.size(); first += atOnce)
    {
        // The process ID and log path of each child in this batch, in command order; entry k
        // belongs to command first + k.
        std::vector<std::pair<pid_t, std::string>> running;
        for (size_t i = first; i < std::min(commands.size(), first + atOnce); ++i)
        {
            // A writable array, because mkstemp replaces the X's in place. Afterwards it holds the
            // real path, which the parent keeps for reading the log.
            char logPattern[] = "/tmp/corvid-process-XXXXXX";
            const int log = mkstemp(logPattern);
            const pid_t child = fork();
            if (child == 0)
            {
                // Both streams go to the one open log and share its write position, so error text
                // lands between the output lines where it was written instead of overwriting them.
                dup2(log, STDOUT_FILENO);
                dup2(log, STDERR_FILENO);
                // execv wants an array of plain char pointers with a null at the end. The pointers
                // lead into the child's own copy of the strings, which lasts until the new program
                // replaces it.
                std::vector<char*> argv;
                for (const std::string& argument : commands[i])
                    argv.push_back(const_cast<char*>(argument.c_str()));
                argv.push_back(nullptr);
                // Does no PATH search, so the first string of a command must be the path of the
                // program. It returns only when the program cannot be started.
                execv(argv[0], argv.data());
                // Leaves without running exit handlers or flushing buffers copied from the test
                // process, which would otherwise print the parent's pending output a second time.
                _exit(127);
            }
            // Closes the parent's descriptor alone; the child holds its own. Without this, a long
            // list of commands would use up descriptors.
            close(log);
            running.push_back({child, logPattern});
        }
        // Waits in starting order, not in finishing order. A child that ends early stays unreaped
        // until its turn, which keeps the results in place.
        for (size_t k = 0; k < running.size(); ++k)
        {
            int status = 0;
            waitpid(running[k].first, &status, 0);
            ProcessResult& result = results[first + k];
            // A child killed by a signal gets -1, so a crash cannot pass for an expected exit code
            // such as 0 or 1.
            result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            // Read only after waitpid, when the child has written all it will write.
            ReadFileToString(running[k].second, result.output);
            unlink(running[k].second.c_str());
        }
    }
    return results;
}

// Standard output and error together, in order.
ProcessResult RunProcess(const std::vector<std::string>& arguments)
{
    return RunProcesses({arguments}, 1)[0];
}

// Makes a new, empty folder with a unique name under /tmp. The caller owns it and has to remove
// it.
std::string MakeTempFolder()
{
    char pattern[] = "/tmp/corvid-content-XXXXXX";
    return mkdtemp(pattern);
}

// Builds the manifest into the data folder and waits for the end. Tests that run several builds
// side by side spell out this same command for RunProcesses.
ProcessResult BuildContent(const std::string& manifest, const std::string& dataFolder)
{
    return RunProcess({CORVID_BUILD_CONTENT_COMMAND, manifest, dataFolder, "--engine-module", CORVID_ENGINE_MODULE});
}

// Plays a bundle for the given number of frames on the virtual clock. The player's home lies
// inside the bundle, so preferences and logs are found under bundle/home and go away with the
// bundle; two plays of one bundle share that home.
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
        // The last line may lack its newline; it then runs to the end of the text.
        if (end == std::string::npos)
            end = output.size();
        const std::string line = output.substr(start, end - start);
        // rfind with position 0 can only match at the start of the line, so this is a prefix test.
        // A line that mentions LevelProbe further on is not taken.
        if (line.rfind("LevelProbe ", 0) == 0)
            lines.push_back(line);
        // Steps over the newline. After a last line without one, start is one past the size, which
        // also ends the loop.
        start = end + 1;
    }
    return lines;
}

// Every file below the folder, by relative path, with its bytes.
void ReadTree(const std::string& folder, const std::string& prefix, std::map<std::string, std::string>& files)
{
    DIR* directory = opendir(folder.c_str());
    // Leaves only this function when it fails: the test is marked as failed but the caller goes
    // on. ASSERT needs a function returning void, which is why the result comes through a
    // parameter.
    ASSERT_NE(directory, nullptr) << folder;
    while (dirent* entry = readdir(directory))
    {
        const std::string name = entry->d_name;
        // These two entries name the folder itself and its parent; following them would recurse
        // without end.
        if (name == "." || name == "..")
            continue;
        const std::string path = folder + "/" + name;
        // Subfolders add their name and a slash to the prefix, so the key of a nested file reads
        // like \"Managed/CorvidGame.dll\" whatever the top folder is called. Folders themselves
        // get no entry, so an empty one does not show.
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
    // The raw bytes are needed besides the opened file: the object table tells where each object
    // lies, and the bytes are copied from here unchanged.
    std::string bytes;
    ASSERT_TRUE(ReadFileToString(path, bytes));
    SerializedFile* file = SerializedFile::OpenForInspection(path);
    ASSERT_NE(file, nullptr);
    SerializedFileWriter writer;
    // Added in the table's order, so that a kept object which refers to another file by its place
    // in the list still means the same file.
    for (const ExternalFileReference& external : file->GetExternalReferences())
        writer.AddExternalReference(external);
    for (const SerializedObjectInfo& row : file->GetObjectTable())
    {
        if (!keep(row.localID))
            continue;
        // byteStart counts from the beginning of the file, so it can be added to the start of the
        // whole text. A row with byteStart 4096 and byteSize 20 gives the bytes 4096 to 4115.
        const uint8_t* start = reinterpret_cast<const uint8_t*>(bytes.data()) + row.byteStart;
        writer.AddObjectData(row.localID, ClassID(row.classID), SerializedFileWriter::Bytes(start, start + row.byteSize));
    }
    // Released before the writer replaces the file at the same path. It goes through the project's
    // delete macro with the serialization label rather than plain delete.
    CORVID_DELETE(file, kMemSerialization);
    ASSERT_TRUE(writer.WriteFile(path));
}

// The tail of each Update line of LevelProbe, with the field values that the first level's scene
// sets. A change to those values in the scene has to be made here too.
const char* const kFields = "count=3 speed=1.5 greeting=\"hello from the scene\" offset=(1, 2, 3) target=set steps=[5 8 13]";
const std::string kManifest = std::string(CORVID_CONTENT_DIR) + "/game.manifest";
}

// Shares one build of the unchanged content. The build's result is kept in static members, so a
// failed build is reported by each test, with the builder's output, rather than once for the
// suite.
class ContentBuildTest : public testing::Test
{
protected:
    // One build of the project's content for the whole suite; tests copy what they change.
    static void SetUpTestSuite()
    {
        // The bundle folder holds Data, and the tests add homes, captures and sound files beside
        // it. They must leave Data alone, because later tests read it again.
        s_Bundle = MakeTempFolder();
        s_Build = BuildContent(kManifest, s_Bundle + "/Data");
    }

    // Also clears whatever the tests put beside Data.
    static void TearDownTestSuite() { RemovePathRecursive(s_Bundle); }

    // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a
    // complete Data folder.
    void SetUp() override { ASSERT_EQ(s_Build.status, 0) << s_Build.output; }

    // A bundle whose Data is a copy of the built one.
    static std::string CopyOfBuiltBundle()
    {
        // The caller removes this bundle; the fixture does not know of it.
        const std::string bundle = MakeTempFolder();
        // The destination does not exist yet, so cp makes the copy under that very name instead of
        // putting a Data folder inside it. EXPECT is used since the function returns a value,
        // which ASSERT does not allow.
        EXPECT_EQ(RunProcess({"/bin/cp", "-R", s_Bundle + "/Data", bundle + "/Data"}).status, 0);
        return bundle;
    }

    static std::string s_Bundle;
    static ProcessResult s_Build;
};

std::string ContentBuildTest::s_Bundle;
ProcessResult ContentBuildTest::s_Build;

// Checks the order of the script calls and the field values in one comparison of whole line lists.
TEST_F(ContentBuildTest, PlayerRunsTheFirstLevelsScriptInOrderWithTheScenesFieldValues)
{
    const int frames = 24;
    const ProcessResult played = Play(s_Bundle, frames);
    EXPECT_EQ(played.status, 0) << played.output;
    const std::vector<std::string> lines = ScriptLines(played.output);

    // Awake and Start once, then an Update per frame; the coroutine resumes in the frame
    // the virtual clock first reaches 0.5 s after Start, and once more a frame later.
    const int waitEndsAfterUpdate = 18;
    // The expected list grows to the length of the lines found, because the number of updates may
    // exceed the frames asked for. The check of update against frames below then catches a log
    // that is too short.
    std::vector<std::string> expected = {"LevelProbe Awake", "LevelProbe Start"};
    int update = 0;
    for (size_t i = expected.size(); i < lines.size(); ++i)
    {
        // The size shows whether the coroutine line is already in. After two opening lines and 18
        // updates the size is 20, so the first coroutine line goes in and makes 21. Update 19
        // makes 22, which is 3 + 18 + 1, so the second goes in next. From then on neither size
        // matches and only updates follow.
        if (update == waitEndsAfterUpdate && expected.size() == size_t(2 + waitEndsAfterUpdate))
            expected.push_back("LevelProbe coroutine after WaitForSeconds(0.5)");
        else if (update == waitEndsAfterUpdate + 1 && expected.size() == size_t(3 + waitEndsAfterUpdate + 1))
            expected.push_back("LevelProbe coroutine after yield null");
        else
            expected.push_back("LevelProbe Update " + std::to_string(++update) + ": " + kFields);
    }
    EXPECT_EQ(lines, expected);
    // Without this a player that stopped early would pass, as the expected list is only as long as
    // the log.
    EXPECT_GE(update, frames);
    EXPECT_EQ(played.output.find("could not be loaded"), std::string::npos) << "every built-in resource the engine asks for is there";
}

// Two frames are enough for the level to draw its GUI and log the measured skin values.
TEST_F(ContentBuildTest, TheLevelsGUIDrawsWithTheStoredDefaultSkin)
{
    const ProcessResult played = Play(s_Bundle, 2);
    EXPECT_EQ(played.status, 0) << played.output;
    // The newline at the end makes the match reach the end of the line, so a height of 0 followed
    // by more digits would not pass.
    EXPECT_NE(played.output.find("GameSkin button=GameSkin/button.png font=Arial.ttf paddingReapplied=10 widthOverLabel=6 heightOverLabel=0\n"), std::string::npos) << played.output;
    EXPECT_EQ(played.output.find("default GUI skin is missing"), std::string::npos);
}

// ./corvid run's defaults: 300 frames on the virtual clock and the last frame kept, unless
// the options name --frames; other options keep them.
TEST_F(ContentBuildTest, RunDefaultsHoldUnlessTheOptionsNameTheFrames)
{
    // Each run with its own captures folder and home, so that they go side by side.
    int made = 0;
    // Must agree with the folder given to run number i, because the checks look for the last frame
    // there.
    auto captures = [&](int run) { return s_Bundle + "/captures" + std::to_string(run); };
    auto run = [&](std::vector<std::string> options) {
        // The elements of a braced list are evaluated from left to right, so the number taken here
        // equals the run's index in runs, and captures(i) is the folder of runs[i].
        const std::string folder = captures(made++);
        // The run command takes the player's path and the captures folder first; everything after
        // them is options, with the ones under test at the end.
        std::vector<std::string> command = {CORVID_RUN_PLAYER_COMMAND, CORVID_PLAYER_COMMAND, folder, "--bundle", s_Bundle, "--home", folder + "/home"};
        command.insert(command.end(), options.begin(), options.end());
        return command;
    };
    // The number after \"run: \", which is 5 characters long; atoi stops at the first character
    // that is no digit. Gives -1 when the run printed no such line.
    auto presented = [](const std::string& output) {
        const size_t at = output.find("run: ");
        return at == std::string::npos ? -1 : std::atoi(output.c_str() + at + 5);
    };
    // Run 0 spells the defaults out and serves as the measure for runs 1 and 2, which name other
    // options but no frames. Run 3 names the frames alone and is measured against run 4, which
    // spells that case out. All five go at once.
    const std::vector<ProcessResult> runs = RunProcesses({
        run({"--virtual-clock", "--frames", "300", "--capture", s_Bundle + "/every"}), run({"--gles-api", "2"}),
        run({"--machine", "iPhone3,1"}), run({"--frames", "5"}), run({"--virtual-clock", "--frames", "5", "--capture", s_Bundle + "/five"})}, 5);
    // The number of script lines in the run that names 300 frames and the virtual clock itself.
    const int byDefault = int(ScriptLines(runs[0].output).size());
    for (size_t i = 1; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(runs[i].status, 0) << runs[i].output;
        EXPECT_EQ(int(ScriptLines(runs[i].output).size()), byDefault);
        // The virtual clock: the half-second wait ends after the 18th update.
        const std::vector<std::string> lines = ScriptLines(runs[i].output);
        const auto resumed = std::find(lines.begin(), lines.end(), "LevelProbe coroutine after WaitForSeconds(0.5)");
        // Both ends are ruled out because the line before the match is read next: there has to be
        // a match, and it cannot be the first line.
        ASSERT_TRUE(resumed != lines.end() && resumed != lines.begin());
        // The line just before the coroutine's is the update in which the wait ran out. On a real
        // clock this number could differ from run to run.
        EXPECT_EQ(*(resumed - 1), "LevelProbe Update 18: " + std::string(kFields));
        EXPECT_NE(runs[i].output.find("the last one is " + captures(int(i)) + "/last-frame.png"), std::string::npos) << runs[i].output;
        EXPECT_TRUE(RegularFileExists(captures(int(i)) + "/last-frame.png"));
    }
    // The chosen machine must not change how many frames are presented.
    EXPECT_EQ(presented(runs[1].output), presented(runs[2].output));
    EXPECT_EQ(ScriptLines(runs[3].output).size(), ScriptLines(runs[4].output).size());
    // The difference is 300 - 5 = 295. Comparing two runs leaves out whatever both present besides
    // the frames asked for.
    EXPECT_EQ(presented(runs[3].output), presented(runs[1].output) - 295) << "--frames 5 presents 295 fewer than the default 300";
    EXPECT_EQ(runs[0].output.find("run: "), std::string::npos) << "--capture writes every frame and keeps no last one";
}

// Also from a copy of the sources elsewhere: no file keeps where its sources lay.
TEST_F(ContentBuildTest, TwoBuildsOfTheSameSourcesAreByteIdentical)
{
    // Holds both the copied sources and the second build, so its one removal clears both.
    const std::string other = MakeTempFolder();
    ASSERT_EQ(RunProcess({"/bin/cp", "-R", CORVID_CONTENT_DIR, other + "/Sources"}).status, 0);
    // Neither the manifest nor the output has the path used by the first build, so a path stored
    // in any file would show as a difference.
    const ProcessResult again = BuildContent(other + "/Sources/game.manifest", other + "/Data");
    ASSERT_EQ(again.status, 0) << again.output;
    std::map<std::string, std::string> first, second;
    ReadTree(s_Bundle + "/Data", "", first);
    ReadTree(other + "/Data", "", second);
    // The count together with the nine names below pins the exact set of files: a new file in Data
    // fails here until it is listed.
    EXPECT_EQ(first.size(), 9u);
    for (const char* name : {"mainData", "sharedassets0.assets", "corvid default resources", "Managed/CorvidEngine.dll",
             "Managed/CorvidEngine.dll.mdb", "Managed/CorvidGame.dll", "Managed/CorvidGame.dll.mdb", "services.cfg", "strings.txt"})
        EXPECT_EQ(first.count(name), 1u) << name;
    // The count is tested first, so second[name] is read only for a name that exists and adds no
    // empty entry to the map.
    for (const auto& [name, bytes] : first)
        EXPECT_TRUE(second.count(name) == 1 && second[name] == bytes) << name << " differs";
    RemovePathRecursive(other);
}

// Manager number i is stored under local ID i + 1, as IDs start from 1: the network manager is
// object 16, so its index is 15.
TEST_F(ContentBuildTest, DumpListsEachManagerAtItsIndexPlusOneAndTheLevelAfterThem)
{
    const ProcessResult dumped = RunProcess({CORVID_DUMP_COMMAND, s_Bundle + "/Data/mainData"});
    ASSERT_EQ(dumped.status, 0) << dumped.output;
    // Pairs of manager index and class ID, one for each of the 16 managers in mainData.
    const std::pair<int, int> managers[] = {
        {kManagerPlayerSettings, 129}, {kManagerInputManager, 13}, {kManagerTagManager, 78}, {kManagerScriptMapper, 94},
        {kManagerMonoManager, 116}, {kManagerRenderManager, 30}, {kManagerTimeManager, 5}, {kManagerDelayedCallManager, 98},
        {kManagerBuildSettings, 141}, {kManagerNotificationManager, 52}, {kManagerQualitySettings, 47}, {kManagerResourceManager, 147},
        {kManagerPhysicsManager, 55}, {kManagerNetworkManager, 149}, {kManagerAudioManager, 11}, {kManagerAnimationManager, 71},
    };
    for (const auto& [index, classID] : managers)
    {
        // The colon after the ID and the bracket after the class close both numbers, so that ID 1
        // does not match 11 and class 5 does not match 55.
        const std::string row = "local ID " + std::to_string(index + 1) + ": class " + std::to_string(classID) + " (";
        EXPECT_NE(dumped.output.find(row), std::string::npos) << row;
    }
    // These two IDs stay empty between the last manager, 16, and the first object of the level,
    // 19.
    for (int localID : {17, 18})
        EXPECT_EQ(dumped.output.find("local ID " + std::to_string(localID) + ":"), std::string::npos) << localID;
    EXPECT_NE(dumped.output.find("local ID 19: class 1 (GameObject),"), std::string::npos);
    EXPECT_NE(dumped.output.find("file ID 1: \"sharedassets0.assets\""), std::string::npos);
    // The quality settings carry the six default levels.
    EXPECT_NE(dumped.output.find("m_QualitySettings (vector)\n      Array (Array) size 6"), std::string::npos);
    // One text over several lines, so the order of the fields and their depth in the tree are
    // checked along with the values.
    EXPECT_NE(dumped.output.find("Object 16 (NetworkManager, class 149)\n  Base (NetworkManager)\n    m_DebugLevel (int) 0\n"
                                 "    m_Sendrate (float) 15\n    m_AssetToPrefab (map)\n      Array (Array) size 0\n"),
              std::string::npos);
}

// Fixed IDs matter here because other files refer to built-in resources by them; a shader that
// moved to another ID would break such references.
TEST_F(ContentBuildTest, BuiltinResourcesHoldTheShaderTextsUnderTheirLocalIDs)
{
    const ProcessResult dumped = RunProcess({CORVID_DUMP_COMMAND, s_Bundle + "/Data/corvid default resources"});
    ASSERT_EQ(dumped.status, 0) << dumped.output;
    for (int localID : {6, 7, 9000, 9003})
    {
        const std::string row = "local ID " + std::to_string(localID) + ": class 48 (Shader),";
        EXPECT_NE(dumped.output.find(row), std::string::npos) << row;
    }
    // The dump prints strings in quotes and puts a backslash before quotes inside them, so the
    // text looked for holds both characters.
    for (const char* declared : {"Shader \\\"VertexLit\\\"", "Shader \\\"Hidden/Internal-GUITextureBlit\\\""})
        EXPECT_NE(dumped.output.find(declared), std::string::npos) << declared;
}

// Takes one required manager out at a time and expects the player to stop with exit status 1 and a
// message that names it.
TEST_F(ContentBuildTest, EachRequiredManagerMissingStopsStartUpWithItsText)
{
    for (int index : {kManagerPlayerSettings, kManagerInputManager, kManagerBuildSettings, kManagerRenderManager, kManagerQualitySettings})
    {
        SCOPED_TRACE(index);
        const std::string bundle = CopyOfBuiltBundle();
        // The filter sees local IDs, so the manager's index needs the 1 added. Everything else in
        // mainData stays.
        RewriteDataFile(bundle + "/Data/mainData", [index](int32_t localID) { return localID != index + 1; });
        const ProcessResult played = Play(bundle, 2);
        EXPECT_EQ(played.status, 1);
        // The message counts managers by index, not by local ID, so the number is used here
        // without the 1.
        const std::string text = "PlayerInitEngineNoGraphics settings: Could not preload global game manager #" + std::to_string(index) + "\n   engine intialization failed\n";
        EXPECT_NE(played.output.find(text), std::string::npos) << played.output;
        RemovePathRecursive(bundle);
    }
}

// The opposite of the test before: only the five stay. The level's objects and the script managers
// are dropped with the rest, so the run has to get by without any script.
TEST_F(ContentBuildTest, OnlyTheFiveRequiredManagersStartAndRunWithoutScripts)
{
    const std::string bundle = CopyOfBuiltBundle();
    RewriteDataFile(bundle + "/Data/mainData", [](int32_t localID) {
        for (int index : {kManagerPlayerSettings, kManagerInputManager, kManagerBuildSettings, kManagerRenderManager, kManagerQualitySettings})
            if (localID == index + 1)
                return true;
        // Any other local ID is left out, including those of the level, which start at 19.
        return false;
    });
    const ProcessResult played = Play(bundle, 5);
    EXPECT_EQ(played.status, 0) << played.output;
    EXPECT_TRUE(ScriptLines(played.output).empty());
    EXPECT_EQ(played.output.find("Loading /"), std::string::npos) << "no module is loaded";
    RemovePathRecursive(bundle);
}

namespace
{
// A copy of the project's content with some texts replaced and some files added.
struct ContentEdit
{
    // Path below the Content folder.
    const char* file;
    // Text to look for; its first occurrence is the one replaced, so it must be long enough to hit
    // the right place.
    const char* replaced;
    // What goes there instead. To insert a line, an edit repeats the replaced text and adds to it.
    const char* by;
};

// Owns a temporary folder with the edited sources in Content, and removes it in its destructor. A
// copied object would remove the same folder as well, so tests that keep several hold them through
// unique_ptr.
struct ContentCopy
{
    std::string folder;

    // Copies the content, applies the edits in order and then writes the files. A later edit can
    // therefore change text that an earlier one put in, and a file given here replaces a copied
    // one of the same name. Builds may start as soon as the constructor is done.
    explicit ContentCopy(const std::vector<ContentEdit>& edits, const std::vector<std::pair<std::string, std::string>>& files = {})
    {
        folder = MakeTempFolder();
        EXPECT_EQ(RunProcess({"/bin/cp", "-R", CORVID_CONTENT_DIR, folder + "/Content"}).status, 0);
        for (const ContentEdit& edit : edits)
        {
            const std::string path = folder + "/Content/" + edit.file;
            std::string text;
            EXPECT_TRUE(ReadFileToString(path, text)) << path;
            // Only the first match counts.
            const size_t at = text.find(edit.replaced);
            // A text that is not found means that the content has moved on and the edit no longer
            // fits. It is reported, and the replace is skipped because npos would make it throw.
            EXPECT_NE(at, std::string::npos) << edit.replaced;
            if (at != std::string::npos)
                text.replace(at, strlen(edit.replaced), edit.by);
            EXPECT_TRUE(WriteBytesToFile(text.data(), int(text.size()), path));
        }
        for (const auto& [name, bytes] : files)
        {
            // The part before the last slash is the folder to make, so a name has to have one:
            // \"Anim/Swing.anim\" makes Content/Anim.
            CreateDirectory(folder + "/Content/" + name.substr(0, name.rfind('/')));
            EXPECT_TRUE(WriteBytesToFile(bytes.data(), int(bytes.size()), folder + "/Content/" + name));
        }
    }
    // Takes the sources, and also any Data, home or bundle that a test made in the folder.
    ~ContentCopy() { RemovePathRecursive(folder); }

    std::string Manifest() const { return folder + "/Content/game.manifest"; }

    // The line of the file the text starts on, from 1; 0 when it is not there.
    int LineOf(const std::string& file, const std::string& text) const
    {
        std::string bytes;
        ReadFileToString(folder + "/Content/" + file, bytes);
        const size_t at = bytes.find(text);
        return at == std::string::npos ? 0 : 1 + int(std::count(bytes.begin(), bytes.begin() + long(at), '\n'));
    }
};

// Compiles FieldKinds.cs into the game module; the test also has to supply the file itself.
const ContentEdit kAddFieldKinds = {"game.manifest", "source Scripts/LevelProbe.cs", "source Scripts/LevelProbe.cs\nsource Scripts/FieldKinds.cs"};

// An animation clip and an object of the first level that plays it.
const ContentEdit kAddSwing = {"game.manifest", "mesh Ground grid", "animation Swing Anim/Swing.anim\nmesh Ground grid"};
// The new object goes in just before Pillar, whose line is repeated at the end so that it keeps
// its own components. It refers to the asset Swing, so it needs kAddSwing as well.
const ContentEdit kAddSwinger = {"Scenes/FirstLevel.scene", "gameobject Pillar\n", "gameobject Swinger\n  component Animation\n    field m_Animation @asset:Swing\ngameobject Pillar\n"};
const char* const kSwingClip = "position Swinger\n  key 0 0 0 0\n  key 1 2 0 0\n";

// The script's text, or an empty one if it cannot be read.
std::string FieldKindsScript()
{
    std::string script;
    ReadFileToString(CORVID_CONTENT_TEST_DIR "/FieldKinds.cs", script);
    return script;
}

// Just enough of a PNG for the loader to learn the size. A side of 0 or of more than 4096 can be
// claimed without the pixels to go with it.
std::string PNGHeaderOfSize(uint32_t width, uint32_t height)
{
    // The length 16 is given because the text holds zero bytes, at which the constructor would
    // otherwise stop: 8 bytes of signature, 4 of chunk length and 4 of chunk name.
    std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    // PNG numbers have the highest byte first: 5000 is 0x1388 and becomes 00 00 13 88.
    for (uint32_t value : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes += char((value >> shift) & 0xFF);
    // The zeros also fill the place of the chunk's checksum, which does not match the header. That
    // is the CRC error the decoding case expects, while the 5000 pixel case expects the size
    // message instead.
    return bytes + std::string("\x08\x02\0\0\0", 5) + std::string(64, '\0');
}
}

// Every bad input: "file:line: message", exit 1, nothing written, the earlier Data folder
// as it was and no staging folder left.
TEST(ContentBuildErrorTest, EachBadInputNamesItsLineAndWritesNothing)
{
    const std::string scene = "Scenes/FirstLevel.scene";
    const std::string manifest = "game.manifest";
    // One bad input: how to make it and where the error has to point.
    struct Case
    {
        const char* name;
        // Applied in order to a fresh copy of the content; the cases do not see each other's
        // changes.
        std::vector<ContentEdit> edits;
        std::vector<std::pair<std::string, std::string>> files;
        // The file that the message names, relative to Content. It need not be the file that was
        // edited: a bad OBJ is named itself, not the manifest that lists it.
        std::string errorFile;
        // Text on the line at fault. The line number is looked up from it after the edits, so the
        // cases hold no numbers that go stale when the content changes.
        const char* lineText;
        // How the message starts; the rest may follow, as the path does after \"is declared in \".
        // An empty text checks the file and line alone.
        const char* problem;
    };
    // The line is found by the first match of its text, which explains some odd spellings. The
    // duplicate animation clip has two spaces before its path so that the second declaration can
    // be told from the first. In the parent cycle, Target gets its own child as parent, and the
    // error is expected on the child's parent line, where the circle closes, not on the line put
    // in.
    const Case cases[] = {
        {"unknown class", {{"Scenes/FirstLevel.scene", "  component GUILayer\n", "  component Spaceship\n"}}, {}, scene, "component Spaceship", "unknown component class 'Spaceship'"},
        {"unknown native field", {{"Scenes/FirstLevel.scene", "field m_Intensity 0.35", "field m_Intensty 0.35"}}, {}, scene, "m_Intensty", "Light stores no field 'm_Intensty'; its fields: m_Enabled m_Type m_Color m_Intensity"},
        {"native field of the wrong kind", {{"Scenes/FirstLevel.scene", "field m_Intensity 0.35", "field m_Intensity \"bright\""}}, {}, scene, "m_Intensity", "field 'm_Intensity': expected a number, not \"bright\""},
        {"native integer out of range", {{"Scenes/FirstLevel.scene", "field m_Type 1", "field m_Type 4294967296"}}, {}, scene, "m_Type 4294967296", "field 'm_Type': '4294967296' does not fit a int"},
        {"reference to an unknown asset", {{"Scenes/FirstLevel.scene", "@asset:Ground", "@asset:Nowhere"}}, {}, scene, "@asset:Nowhere", "field 'm_Mesh': no asset named 'Nowhere' is declared in "},
        {"reference to an asset of the wrong class", {{"Scenes/FirstLevel.scene", "field m_Mesh @asset:Ground", "field m_Mesh @asset:Snow"}}, {}, scene, "@asset:Snow", "field 'm_Mesh': the asset 'Snow' is a material, not a Mesh"},
        {"unknown built-in row", {{"Scenes/FirstLevel.scene", "@builtin:Cube.fbx", "@builtin:Dodecahedron.fbx"}}, {}, scene, "Dodecahedron", "field 'm_Mesh': no built-in resource row named 'Dodecahedron.fbx'"},
        {"bad script field value", {{"Scenes/FirstLevel.scene", "field count 3", "field count \"three\""}}, {}, scene, "field count", "field 'count': expected a whole number"},
        {"script reference to nothing", {{"Scenes/FirstLevel.scene", "field target @Target", "field target @Nobody"}}, {}, scene, "@Nobody", "field 'target': no game object named 'Nobody'"},
        {"missing script", {{"Scenes/FirstLevel.scene", "script LevelProbe", "script LevelProber"}}, {}, scene, "LevelProber", "no script class 'LevelProber' in the game module"},
        {"missing script field", {{"Scenes/FirstLevel.scene", "field speed 1.5", "field sped 1.5"}}, {}, scene, "field sped", "LevelProbe has no field 'sped'"},
        {"private field never stored", {{"Scenes/FirstLevel.scene", "field speed 1.5", "field m_Frame 3"}}, {}, scene, "m_Frame", "LevelProbe.m_Frame is not stored"},
        {"enum member unknown", {kAddFieldKinds, {"Scenes/FirstLevel.scene", "field speed 1.5", "field speed 1.5\n  script FieldKinds\n    field tier Platinum"}},
            {{"Scripts/FieldKinds.cs", FieldKindsScript()}}, scene, "field tier", "field 'tier': Tier has no member 'Platinum'; its members: Bronze Silver Gold"},
        {"record member unknown", {kAddFieldKinds, {"Scenes/FirstLevel.scene", "field speed 1.5", "field speed 1.5\n  script FieldKinds\n    field best { pace 3 }"}},
            {{"Scripts/FieldKinds.cs", FieldKindsScript()}}, scene, "field best", "field 'best': Record has no field 'pace'"},
        {"nested class null", {kAddFieldKinds, {"Scenes/FirstLevel.scene", "field speed 1.5", "field speed 1.5\n  script FieldKinds\n    field best null"}},
            {{"Scripts/FieldKinds.cs", FieldKindsScript()}}, scene, "field best", "field 'best': a Record is always stored"},
        {"float beyond the range", {{"Scenes/FirstLevel.scene", "field speed 1.5", "field speed 1e39"}}, {}, scene, "1e39", "field 'speed': '1e39' is beyond the range of a float"},
        {"text not UTF-8", {{"Scenes/FirstLevel.scene", "\"hello from the scene\"", "\"hello \xff\""}}, {}, scene, "hello \xff", "the text is not UTF-8"},
        {"zero rotation", {{"Scenes/FirstLevel.scene", "rotation 0.4226183 0 0 0.9063078", "rotation 0 0 0 0"}}, {}, scene, "rotation 0 0 0 0", "a rotation of zero length"},
        {"unknown tag on its own line", {{"Scenes/FirstLevel.scene", "tag MainCamera", "tag Spectator"}}, {}, scene, "tag Spectator", "unknown tag 'Spectator'"},
        {"parent cycle", {{"Scenes/FirstLevel.scene", "gameobject Target\n", "gameobject Target\n  parent \"Target Child\"\n"}}, {}, scene, "  parent Target\n", "'Target' cannot be the parent of 'Target Child'"},
        {"image that fails to decode", {{"game.manifest", "Textures/Snow.png", "Textures/Broken.png"}}, {{"Textures/Broken.png", PNGHeaderOfSize(0, 16)}}, manifest, "Broken.png", "the PNG loader cannot decode Textures/Broken.png: IHDR: CRC error"},
        {"JPEG that fails to decode", {{"game.manifest", "Textures/Snow.png", "Textures/Broken.jpg"}}, {{"Textures/Broken.jpg", std::string("\xFF\xD8\xFF\xC0\0\x02", 6)}}, manifest, "Broken.jpg", "the JPEG loader cannot decode Textures/Broken.jpg: The JPEG image ends before its last row"},
        {"asset file outside the content folder", {{"game.manifest", "Textures/Snow.png", "../../etc/snow.png"}}, {}, manifest, "../../etc/snow.png", "'../../etc/snow.png' is not a path inside the content folder"},
        {"image too large", {{"game.manifest", "Textures/Snow.png", "Textures/Huge.png"}}, {{"Textures/Huge.png", PNGHeaderOfSize(5000, 16)}}, manifest, "Huge.png", "Textures/Huge.png is 5000 x 16, larger than 4096 on a side"},
        {"OBJ index out of range", {{"game.manifest", "mesh Ground grid 10 10 40 40", "mesh Ground Meshes/Bad.obj"}}, {{"Meshes/Bad.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nf 1 2 9\n"}}, "Meshes/Bad.obj", "f 1 2 9", "a face's index is out of range (3 positions"},
        {"unknown shader", {{"game.manifest", "material Red Diffuse", "material Red Difuse"}}, {}, manifest, "material Red", "no shader named 'Difuse'; the shaders: "},
        {"unknown shader property", {{"game.manifest", "color _Color (0.9 0.2 0.15 1)", "color _Colour (0.9 0.2 0.15 1)"}}, {}, manifest, "_Colour", "shader \"Diffuse\" has no property '_Colour'; its properties: _Color _MainTex"},
        {"shader text that fails to parse", {{"game.manifest", "mesh Ground", "shader Shaders/Broken.shader\nmesh Ground"}}, {{"Shaders/Broken.shader", "Shader \"Broken\" {\n  SubShader {\n    Pass { Lighting Sideways }\n  }\n}\n"}}, "Shaders/Broken.shader", "Pass", ""},
        {"reserved module name", {{"game.manifest", "module CorvidGame", "module CorvidEngine"}}, {}, manifest, "module CorvidEngine", "'CorvidEngine' is the name of one of the engine's or the runtime's modules"},
        {"flat texture too large", {{"game.manifest", "mesh Ground grid", "texture Wide flat 5000 4 (1 1 1 1)\nmesh Ground grid"}}, {}, manifest, "texture Wide", "a flat texture is 1 to 4096 pixels on a side, not 5000 x 4"},
        {"flat texture without its colour", {{"game.manifest", "mesh Ground grid", "texture Bare flat 4 4 border 1 (1 1 1 1)\nmesh Ground grid"}}, {}, manifest, "texture Bare", "expected: texture NAME flat W H (r g b a) [border N (r g b a)]"},
        {"flat texture colour out of range", {{"game.manifest", "mesh Ground grid", "texture Hot flat 4 4 (2 0 0 1)\nmesh Ground grid"}}, {}, manifest, "texture Hot", "a colour's parts are from 0 to 1"},
        {"services line the player would refuse", {{"Services/services.cfg", "player G:corvid.local You", "player G:corvid.local You\nsign-in perhaps"}}, {}, "Services/services.cfg", "sign-in perhaps", "sign-in takes allowed or refused"},
        {"localized text without a key", {{"Services/strings.txt", "default text.\n", "default text.\ntitle.first=Slope\n=orphan\n"}}, {}, "Services/strings.txt", "=orphan", "the key is empty"},
        {"services file named twice", {{"game.manifest", "strings Services/strings.txt", "strings Services/strings.txt\nservices  Services/services.cfg"}}, {}, manifest, "services  Services", "the manifest names its services file on line "},
        {"missing clip file", {{"game.manifest", "clip ProbeTone tone 440 1 0.5 2d", "clip ProbeTone Sounds/None.wav"}}, {}, manifest, "clip ProbeTone", "no file 'Sounds/None.wav'"},
        {"clip file no decoder reads", {{"game.manifest", "clip ProbeTone tone 440 1 0.5 2d", "clip ProbeTone Sounds/Noise.wav"}}, {{"Sounds/Noise.wav", std::string(600, 'Z')}}, manifest, "clip ProbeTone", "Sounds/Noise.wav is not a WAV, AIFF or MPEG file the sound decoders read"},
        {"tone frequency", {{"game.manifest", "tone 440 1 0.5", "tone 19 1 0.5"}}, {}, manifest, "clip ProbeTone", "a tone's frequency is 20 to 20000 Hz, not '19'"},
        {"tone length", {{"game.manifest", "tone 440 1 0.5", "tone 440 0 0.5"}}, {}, manifest, "clip ProbeTone", "a tone lasts more than 0 and at most 600 seconds, not '0'"},
        {"tone amplitude", {{"game.manifest", "tone 440 1 0.5", "tone 440 1 1.5"}}, {}, manifest, "clip ProbeTone", "a tone's amplitude is more than 0 and at most 1, not '1.5'"},
        {"stream out of range", {{"game.manifest", "tone 440 1 0.5 2d", "tone 440 1 0.5 stream 3 2d"}}, {}, manifest, "clip ProbeTone", "stream takes 0, 1 or 2, not '3'"},
        {"duplicate clip name", {{"game.manifest", "clip ProbeTone tone 440 1 0.5 2d", "clip ProbeTone tone 440 1 0.5 2d\nclip ProbeTone tone 220 1 0.5"}}, {}, manifest, "clip ProbeTone tone 220", "an asset named 'ProbeTone' is declared on line "},
        {"unknown audio key", {{"game.manifest", "module CorvidGame", "module CorvidGame\naudio m_Loudness 2"}}, {}, manifest, "audio m_Loudness", "audio: AudioManager stores no field 'm_Loudness'"},
        {"audio value of the wrong kind", {{"game.manifest", "module CorvidGame", "module CorvidGame\naudio m_Volume loud"}}, {}, manifest, "audio m_Volume", "audio: field 'm_Volume': expected a number, not 'loud'"},
        {"audio speaker mode", {{"game.manifest", "module CorvidGame", "module CorvidGame\naudio \"Default Speaker Mode\" 9"}}, {}, manifest, "Default Speaker Mode", "the default speaker mode is 0 to 7, not 9"},
        {"unknown source field", {{"Scenes/FirstLevel.scene", "field Loop true", "field Looping true"}}, {}, scene, "field Looping", "AudioSource stores no field 'Looping'"},
        {"animation clip keys out of order", {kAddSwing, kAddSwinger}, {{"Anim/Swing.anim", "position Swinger\n  key 1 0 0 0\n  key 0.5 0 0 0\n"}}, "Anim/Swing.anim", "key 0.5", "a key time follows the one before"},
        {"animation curve on a script the module lacks", {kAddSwing, kAddSwinger}, {{"Anim/Swing.anim", "float Swinger Pendulum length\n  key 0 1\n"}}, "Anim/Swing.anim", "float Swinger", "no native class or script of the game module is named 'Pendulum'"},
        {"missing animation clip file", {kAddSwing, kAddSwinger}, {}, manifest, "animation Swing", "no file 'Anim/Swing.anim'"},
        {"animation clip file too large", {kAddSwing, kAddSwinger}, {{"Anim/Swing.anim", std::string(16 * 1024 * 1024 + 1, '#')}}, manifest, "animation Swing", "Anim/Swing.anim is larger than 16 MB"},
        {"animation naming no clip", {kAddSwing, kAddSwinger, {"Scenes/FirstLevel.scene", "m_Animation @asset:Swing", "m_Animation @asset:Sway"}}, {{"Anim/Swing.anim", kSwingClip}}, scene, "@asset:Sway", "field 'm_Animation': no asset named 'Sway' is declared in "},
        {"animation clip list naming a mesh", {kAddSwing, kAddSwinger, {"Scenes/FirstLevel.scene", "m_Animation @asset:Swing", "m_Animations [@asset:Swing @asset:Ground]"}}, {{"Anim/Swing.anim", kSwingClip}}, scene, "m_Animations", "field 'm_Animations': element 1: the asset 'Ground' is a mesh, not a AnimationClip"},
        {"animation culling type", {kAddSwing, kAddSwinger, {"Scenes/FirstLevel.scene", "m_Animation @asset:Swing", "m_Animation @asset:Swing\n    field m_CullingType 4"}}, {{"Anim/Swing.anim", kSwingClip}}, scene, "m_CullingType", "m_CullingType is 0 to 3, not 4"},
        {"duplicate animation clip name", {kAddSwing, {"game.manifest", "animation Swing Anim/Swing.anim", "animation Swing Anim/Swing.anim\nanimation Swing  Anim/Swing.anim"}}, {{"Anim/Swing.anim", kSwingClip}}, manifest, "animation Swing  Anim", "an asset named 'Swing' is declared on line "},
        {"source clip naming no clip", {{"Scenes/FirstLevel.scene", "@asset:ProbeTone", "@asset:Ground"}}, {}, scene, "m_audioClip", "field 'm_audioClip': the asset 'Ground' is a mesh, not a AudioClip"},
    };
    // Kept until the end of the test, since the builds read these folders and the checks look into
    // them afterwards. contents[i], builds[i] and cases[i] belong together.
    std::vector<std::unique_ptr<ContentCopy>> contents;
    std::vector<std::vector<std::string>> builds;
    for (const Case& c : cases)
    {
        contents.push_back(std::make_unique<ContentCopy>(c.edits, c.files));
        // Refers into the object held by the unique_ptr, so it stays valid when the vector grows.
        const std::string& folder = contents.back()->folder;
        // The Data folder of an earlier build stays as it was.
        EXPECT_TRUE(CreateDirectory(folder + "/Data"));
        // Four known bytes that are no valid data file, so that any rewriting by the builder
        // shows.
        EXPECT_TRUE(WriteBytesToFile("kept", 4, folder + "/Data/mainData"));
        builds.push_back({CORVID_BUILD_CONTENT_COMMAND, contents.back()->Manifest(), folder + "/Data", "--engine-module", CORVID_ENGINE_MODULE});
    }
    // All builds are prepared first and then run four at a time, as each is a process of its own.
    const std::vector<ProcessResult> built = RunProcesses(builds, 4);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        const ContentCopy& content = *contents[i];
        SCOPED_TRACE(c.name);
        // Exactly 1: a builder that crashed gives -1 and one that did not start gives 127.
        EXPECT_EQ(built[i].status, 1);
        const int line = content.LineOf(c.errorFile, c.lineText);
        // A line of 0 means that the case's own text is not in the file, so the case itself needs
        // mending; there is no place to compare with then.
        ASSERT_GT(line, 0) << c.lineText;
        // For the OBJ case, \"f 1 2 9\" is the fifth line, so the message has to begin with the
        // full path of Content/Meshes/Bad.obj, then \":5: \" and the problem.
        const std::string where = content.folder + "/Content/" + c.errorFile + ":" + std::to_string(line) + ": " + c.problem;
        EXPECT_NE(built[i].output.find(where), std::string::npos) << where << "\n" << built[i].output;
        // Reads the whole temporary folder, not just Data, so that a file in a staging folder
        // beside Data is found too. Allowed are the sources and the old mainData with its four
        // bytes.
        std::map<std::string, std::string> left;
        ReadTree(content.folder, "", left);
        for (const auto& [name, bytes] : left)
            EXPECT_TRUE(name.rfind("Content/", 0) == 0 || (name == "Data/mainData" && bytes == "kept")) << name << " was written";
    }
}

// Script fields of every stored kind, set from a scene, reach the played script: nested
// serializable classes, arrays and lists of them, enums by name, colours, rectangles,
// references to assets and a private field marked to be stored.
TEST(ContentBuildScriptFieldsTest, EveryStoredKindReachesThePlayedScript)
{
    // A record or list left out is stored empty, never null: "none" and the unset splits show that.
    ContentCopy content({kAddFieldKinds}, {{"Scripts/FieldKinds.cs", FieldKindsScript()}});
    // The new object is appended to the scene's text, read back after the copy, rather than set as
    // an edit, since nothing has to be replaced.
    std::string scene;
    ASSERT_TRUE(ReadFileToString(content.folder + "/Content/Scenes/FirstLevel.scene", scene));
    // Covers the ways of writing a value as well as the kinds: tier is given by name and, in the
    // second history entry, by the number 1. Members left out there and in recent fall back to
    // zero, which is Bronze for the tier.
    scene += "gameobject Kinds\n"
             "  script FieldKinds\n"
             "    field best { time 12.5 tier Gold splits [3 4] }\n"
             "    field history [{ time 1 tier Silver } { tier 1 splits [] }]\n"
             "    field recent [{ time 0.5 }]\n"
             "    field tier Silver\n"
             "    field tint (0.25 0.5 0.75 1)\n"
             "    field area (1 2 30 40)\n"
             "    field paint @asset:Gold\n"
             "    field picture @asset:SnowTexture\n"
             "    field hidden 7\n";
    ASSERT_TRUE(WriteBytesToFile(scene.data(), int(scene.size()), content.folder + "/Content/Scenes/FirstLevel.scene"));
    const ProcessResult built = BuildContent(content.Manifest(), content.folder + "/Data");
    ASSERT_EQ(built.status, 0) << built.output;
    // The folder serves as the bundle, because Data was built right beside Content.
    const ProcessResult played = Play(content.folder, 2);
    EXPECT_EQ(played.status, 0) << played.output;
    // One line holds every field. The second history entry shows as 0/Silver/, from the missing
    // time, the number 1 and the empty splits; recent shows 0.5/Bronze/ because its tier was left
    // out.
    EXPECT_NE(played.output.find("FieldKinds best=12.5/Gold/3,4 history=1/Silver/;0/Silver/; recent=0.5/Bronze/; none=0/Bronze/ tier=Silver tint=0.25,0.5,0.75,1 "
                                 "area=1,2,30,40 paint=Gold picture=SnowTexture:32 hidden=7"),
        std::string::npos)
        << played.output;
}

namespace
{
// One frame line of AnimationProbe, as parsed from the log.
struct AnimationProbeFrame
{
    int frame;
    double time;
    // The number after \"fixed=\"; the physics case takes 0 to mean that the frame held no fixed
    // step.
    int fixedSteps;
    double x;
};

// The probe's frame lines in order, and the frames its event lines name.
void ReadAnimationProbe(const std::string& output, std::vector<AnimationProbeFrame>& frames, std::vector<int>& eventFrames)
{
    size_t at = 0;
    while ((at = output.find("AnimationProbe ", at)) != std::string::npos)
    {
        AnimationProbeFrame frame;
        int value = 0;
        int eventFrame = 0;
        // sscanf returns how many values it read, so 4 means that the whole frame line fits. An
        // event line differs at the word after the name, reads nothing and falls to the second
        // pattern, where an event counts only when it carries the value 5.
        if (std::sscanf(output.c_str() + at, "AnimationProbe frame %d t=%lf fixed=%d x=%lf", &frame.frame, &frame.time, &frame.fixedSteps, &frame.x) == 4)
            frames.push_back(frame);
        else if (std::sscanf(output.c_str() + at, "AnimationProbe event %d frame %d", &value, &eventFrame) == 2 && value == 5)
            eventFrames.push_back(eventFrame);
        // The length of \"AnimationProbe \" with its space, so the next search starts behind this
        // match and does not find it again.
        at += 15;
    }
}

// The first level with an object that plays a looping clip along x, and the probe on it;
// the Animation's fields follow the given lines.
ContentCopy AnimatedContent(const char* fields)
{
    // The given lines continue the Animation component, so each has to be indented like the fields
    // before them and end with a newline. The script line must come after them, or they would be
    // read as fields of the script.
    const std::string scene = std::string("gameobject Slider\n  component Animation\n    field m_Animation @asset:Slide\n    field m_Animations [@asset:Slide]\n") + fields
            + "  script AnimationProbe\ngameobject Pillar\n";
    std::string probe, clip;
    ReadFileToString(CORVID_CONTENT_TEST_DIR "/AnimationProbe.cs", probe);
    ReadFileToString(CORVID_CONTENT_TEST_DIR "/Animation/slide.anim", clip);
    // The edits hold plain pointers, among them into the local scene text; the constructor uses
    // them before it returns, so they need not last longer. The result is built directly in the
    // caller's variable, without a copy whose destructor would remove the folder.
    return ContentCopy({{"game.manifest", "source Scripts/LevelProbe.cs", "source Scripts/LevelProbe.cs\nsource Scripts/AnimationProbe.cs"},
                        {"game.manifest", "mesh Ground grid", "animation Slide Anim/slide.anim\nmesh Ground grid"},
                        {"Scenes/FirstLevel.scene", "gameobject Pillar\n", scene.c_str()}},
                       {{"Scripts/AnimationProbe.cs", probe}, {"Anim/slide.anim", clip}});
}
}

// Played on the virtual clock, the object is where the clip puts it at each frame's time,
// the event comes once per loop in the frame that passes its time; sampled with the
// physics only frames with a fixed step move it, and a clip not played leaves it still.
TEST(ContentBuildAnimationTest, ThePlayedLevelMovesItsObjectAsTheClipSaysFrameByFrame)
{
    struct Case { const char* name; const char* fields; };
    // The same level three times, differing only in the extra field lines of the Animation.
    const Case cases[] = {
        {"plays", ""},
        {"with the physics", "    field m_AnimatePhysics true\n"},
        {"not played", "    field m_PlayAutomatically false\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ContentCopy content = AnimatedContent(c.fields);
        const ProcessResult built = BuildContent(content.Manifest(), content.folder + "/Data");
        ASSERT_EQ(built.status, 0) << built.output;
        // The probe on the object takes the clip's event, so the builder has no reason to warn.
        EXPECT_EQ(built.output.find("reaches no script"), std::string::npos) << built.output;
        // The stored form is looked at in the first case only; the others differ in field values.
        if (std::string(c.name) == "plays")
        {
            const ProcessResult clip = RunProcess({CORVID_DUMP_COMMAND, content.folder + "/Data/sharedassets0.assets"});
            EXPECT_NE(clip.output.find("(AnimationClip, class 74)"), std::string::npos) << clip.output;
            EXPECT_NE(clip.output.find("\"Halfway\""), std::string::npos) << clip.output;
            const ProcessResult level = RunProcess({CORVID_DUMP_COMMAND, content.folder + "/Data/mainData"});
            EXPECT_NE(level.output.find("local ID 9: class 71 (AnimationManager)"), std::string::npos) << level.output;
            EXPECT_NE(level.output.find("m_PlayAutomatically"), std::string::npos);
            EXPECT_NE(level.output.find("m_UserAABB"), std::string::npos);
        }
        // Past the end of the first loop and the event's time in the second.
        const ProcessResult played = Play(content.folder, 50);
        EXPECT_EQ(played.status, 0) << played.output;
        std::vector<AnimationProbeFrame> frames;
        std::vector<int> eventFrames;
        ReadAnimationProbe(played.output, frames, eventFrames);
        // A frame line is expected for each of the 50 frames asked for; the reads of the last
        // entry below need at least one.
        ASSERT_GE(frames.size(), 50u) << played.output;
        // The event comes at 0.5 s of a one second loop, so the run has to get past 1.5 s to meet
        // it twice.
        ASSERT_GT(frames.back().time, 1.5);
        std::vector<int> expectedEvents;
        for (size_t i = 0; i < frames.size(); ++i)
        {
            const AnimationProbeFrame& frame = frames[i];
            SCOPED_TRACE(frame.frame);
            // The first frame has none before it. With -1 as the time, an event passed by that
            // very frame would count as well.
            const double previousTime = i == 0 ? -1.0 : frames[i - 1].time;
            const double previousX = i == 0 ? 0.0 : frames[i - 1].x;
            if (std::string(c.name) == "plays")
            {
                // x runs from 0 to 2 in each second and then starts over: at 1.25 s, fmod leaves
                // 0.25 and x is 0.5.
                EXPECT_NEAR(frame.x, 2.0 * std::fmod(frame.time, 1.0), 1e-5);
                // Goes through the event times 0.5, 1.5 and so on up to this frame's time and
                // keeps those after the previous frame's. With frames at 0.48 and 0.52 the event
                // at 0.5 belongs to the second, and each event is counted in one frame only.
                for (double loop = 0.5; loop <= frame.time; loop += 1.0)
                    if (previousTime < loop)
                        expectedEvents.push_back(frame.frame);
            }
            else if (std::string(c.name) == "with the physics")
            {
                // Compared exactly, without a tolerance: a frame with no fixed step must not
                // sample the clip at all.
                if (frame.fixedSteps == 0)
                    EXPECT_EQ(frame.x, previousX);
            }
            else
                EXPECT_EQ(frame.x, 0.0);
        }
        if (std::string(c.name) == "plays")
        {
            // Checks the expectation itself, so that two empty lists cannot agree with each other.
            EXPECT_EQ(expectedEvents.size(), 2u) << "the frames pass the event's time in two loops";
            // Compares the frame numbers, so an event that is missing, sent twice or a frame late
            // fails.
            EXPECT_EQ(eventFrames, expectedEvents) << played.output;
        }
        if (std::string(c.name) == "with the physics")
        {
            // Guards the comparison in the loop, which would also hold for an object that never
            // moves.
            EXPECT_GT(frames.back().x, 0.0) << "the fixed steps move it";
            EXPECT_TRUE(std::any_of(frames.begin(), frames.end(), [](const AnimationProbeFrame& f) { return f.fixedSteps == 0; })) << "some frames hold no fixed step";
        }
    }
}

// An event no script of the object takes is said once, at its first line in the clip,
// and the build goes on.
TEST(ContentBuildErrorTest, AnEventNoScriptReceivesIsAWarningOnce)
{
    // The clip is in the list alone, not set as the default animation, so the builder has to look
    // at the list to notice the event. Swinger has no script at all.
    ContentCopy content({kAddSwing, {"Scenes/FirstLevel.scene", "gameobject Pillar\n", "gameobject Swinger\n  component Animation\n    field m_Animations [@asset:Swing]\ngameobject Pillar\n"}},
                        {{"Anim/Swing.anim", std::string(kSwingClip) + "event 0.25 Ring\nevent 0.75 Ring 2\n"}});
    const ProcessResult built = BuildContent(content.Manifest(), content.folder + "/Data");
    ASSERT_EQ(built.status, 0) << built.output;
    const std::string warning = content.folder + "/Content/Anim/Swing.anim:4: event 'Ring' of clip 'Swing' reaches no script on 'Swinger'";
    const size_t at = built.output.find(warning);
    EXPECT_NE(at, std::string::npos) << built.output;
    // Searches on from the end of the first warning, so any second one is found, whatever line or
    // object it names.
    EXPECT_EQ(built.output.find("reaches no script", at + warning.size()), std::string::npos) << built.output;
}

// An unused mesh is reported and kept. Unused audio clips are handled differently: the clip test
// below expects those to be left out.
TEST(ContentBuildErrorTest, AnAssetDeclaredButNeverUsedIsAWarningAndStillWritten)
{
    ContentCopy content({{"game.manifest", "mesh Ground grid 10 10 40 40", "mesh Ground grid 10 10 40 40\nmesh Spare grid 2 2 1 1"}});
    const ProcessResult built = BuildContent(content.Manifest(), content.folder + "/Data");
    ASSERT_EQ(built.status, 0) << built.output;
    // The line is looked up in the edited manifest, as Spare's line was put in by the edit.
    const std::string warning = content.Manifest() + ":" + std::to_string(content.LineOf("game.manifest", "mesh Spare")) + ": warning: the mesh 'Spare' is declared but no level uses it";
    EXPECT_NE(built.output.find(warning), std::string::npos) << built.output;
    const ProcessResult dumped = RunProcess({CORVID_DUMP_COMMAND, content.folder + "/Data/sharedassets0.assets"});
    EXPECT_NE(dumped.output.find("\"Spare\""), std::string::npos);
}

// A build stopped by a signal while it works (here reading a text asset from a pipe no
// one writes) removes its staging folder as it dies.
TEST(ContentBuildErrorTest, ABuildStoppedByASignalLeavesNoStagingFolder)
{
    // The pipe is named in the manifest here and made on the next line, since the copy can only
    // write ordinary files.
    ContentCopy content({{"game.manifest", "mesh Ground", "textasset Notes notes.pipe\nmesh Ground"}});
    // Opening a pipe for reading waits until someone opens it for writing. As no one does, the
    // builder stands still at a known point and the signal meets it at work.
    ASSERT_EQ(mkfifo((content.folder + "/Content/notes.pipe").c_str(), 0600), 0);
    // Started by hand, because RunProcess would wait for an end that does not come by itself.
    const pid_t child = fork();
    if (child == 0)
    {
        // The builder's messages are not looked at in this test and are kept out of the test's own
        // output.
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        execl(CORVID_BUILD_CONTENT_COMMAND, CORVID_BUILD_CONTENT_COMMAND, content.Manifest().c_str(), (content.folder + "/Data").c_str(),
            "--engine-module", CORVID_ENGINE_MODULE, nullptr);
        // Reached only when the builder cannot be started; the wait for a staging folder then runs
        // out and the test fails.
        _exit(127);
    }
    // Counts the entries beside Data whose names begin with the staging prefix. The part after the
    // prefix is left open.
    auto stagingFolders = [&content]() {
        int count = 0;
        DIR* directory = opendir(content.folder.c_str());
        while (dirent* entry = readdir(directory))
            count += std::string(entry->d_name).rfind("Data.building-", 0) == 0 ? 1 : 0;
        closedir(directory);
        return count;
    };
    // The build waits on the pipe once its staging folder holds the compiled modules.
    for (int wait = 0; wait < 600 && stagingFolders() == 0; ++wait)
        usleep(50 * 1000);
    // The loop above gives up after 600 rounds of 50 ms, about 30 s, and this then fails with 0.
    // More than one folder would be wrong too.
    ASSERT_EQ(stagingFolders(), 1);
    // The folder appears before the builder gets to the pipe, so it is given a little time to
    // reach it.
    usleep(200 * 1000);
    kill(child, SIGTERM);
    int status = 0;
    // Waits for the real end of the process; only then can the folder be expected to be gone.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The builder must still die of the signal after cleaning up, so that whoever started it sees
    // it as stopped rather than as finished with an exit code.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(stagingFolders(), 0);
    // Data appears only when a build is complete.
    EXPECT_FALSE(DirectoryExists(content.folder + "/Data"));
}

namespace
{
// The game's scripts (Game/), as content files in one folder Game/.
std::vector<std::pair<std::string, std::string>> GameScriptFiles()
{
    // Pairs of content path and text in the form that ContentCopy takes. Both source folders end
    // up in one, so their file names must differ.
    std::vector<std::pair<std::string, std::string>> files;
    for (const char* folder : {"FrontEnd", "Plugins"})
    {
        DIR* directory = opendir((std::string(CORVID_GAME_SCRIPTS_DIR) + "/" + folder).c_str());
        // EXPECT and a continue, because a function with a return value cannot use ASSERT, and
        // readdir must not get a null folder.
        EXPECT_NE(directory, nullptr) << folder;
        if (directory == nullptr)
            continue;
        while (dirent* entry = readdir(directory))
        {
            const std::string name = entry->d_name;
            // Keeps names ending in .cs. The length is tested first, as size() - 3 would wrap
            // around for \".\" and \"..\".
            if (name.size() < 3 || name.compare(name.size() - 3, 3, ".cs") != 0)
                continue;
            std::string text;
            EXPECT_TRUE(ReadFileToString(std::string(CORVID_GAME_SCRIPTS_DIR) + "/" + folder + "/" + name, text));
            files.push_back({"Game/" + name, text});
        }
        closedir(directory);
    }
    // readdir gives no fixed order; sorting makes the manifest list the scripts in the same order
    // on every machine.
    std::sort(files.begin(), files.end());
    return files;
}
}

// The game's plug-in scripts played by the player: the receivers and listeners in a level
// and a probe that arms the mail reward and makes requests. The answers come through the
// player's own queue a frame later; the preferences file and the service log on disk show
// what they did, in order.
TEST(ContentBuildServicesTest, ThePlayersStandInsAnswerTheGameAndLogItsRequests)
{
    std::vector<std::pair<std::string, std::string>> files = GameScriptFiles();
    std::string probe;
    ASSERT_TRUE(ReadFileToString(CORVID_CONTENT_TEST_DIR "/ServiceProbe.cs", probe));
    files.push_back({"Scripts/ServiceProbe.cs", probe});
    // Replaces one source line by itself and one line for each script file, so each file that is
    // written is also compiled.
    std::string sources = "source Scripts/LevelProbe.cs";
    for (const auto& file : files)
        sources += "\nsource " + file.first;
    // The game's receivers, its listeners and the probe go in before Sun, whose line is repeated
    // at the end to keep that object whole.
    const char* const objects =
        "gameobject GameServiceReceiver\n  script GameServiceReceiver\n\n"
        "gameobject DialogReceiver\n  script DialogReceiver\n\n"
        "gameobject Listeners\n  script GameServiceScoreListener\n  script DialogEventListener\n  script ServiceProbe\n\n"
        "gameobject Sun\n";
    ContentCopy content({{"game.manifest", "source Scripts/LevelProbe.cs", sources.c_str()}, {"Scenes/FirstLevel.scene", "gameobject Sun\n", objects}}, files);
    // A folder inside the copy, so that the player's home and Data are apart from the sources and
    // are removed with them.
    const std::string bundle = content.folder + "/Bundle";
    ASSERT_TRUE(CreateDirectory(bundle));
    const ProcessResult built = BuildContent(content.Manifest(), bundle + "/Data");
    ASSERT_EQ(built.status, 0) << built.output;
    const ProcessResult played = Play(bundle, 6);
    ASSERT_EQ(played.status, 0) << played.output;

    // Where each expected line stands in the output, in the order of the requests; rising
    // positions mean that the answers came in that order.
    std::vector<size_t> places;
    for (const char* line : {"ServiceProbe signed in as You", "ServiceProbe reported to corvid.ski.slope01.time", "ServiceProbe mail Sent"})
    {
        places.push_back(played.output.find(line));
        EXPECT_NE(places.back(), std::string::npos) << line << "\n" << played.output;
    }
    EXPECT_TRUE(std::is_sorted(places.begin(), places.end())) << "the answers arrive in request order";

    // Opened after the player has ended, so it reads what was really written to disk.
    UserDefaults preferences(bundle + "/home/Library/Preferences/CorvidPlayer.prefs");
    // Stops the test when the key is missing, since the next line uses the value without asking
    // again.
    ASSERT_TRUE(preferences.GetValue("refillVal").has_value());
    EXPECT_EQ(preferences.GetValue("refillVal")->GetDoubleValue(), 24.5) << "4.5 and the reward of 20";
    ASSERT_TRUE(preferences.GetValue("mailRewardGiven").has_value());
    EXPECT_EQ(preferences.GetValue("mailRewardGiven")->GetIntegerValue(), 1);

    std::string log;
    ASSERT_TRUE(ReadFileToString(bundle + "/home/Library/Logs/services.log", log));
    // Compares the whole log, so one request more, one less or another order fails, and not just a
    // missing line.
    EXPECT_EQ(log,
        "authenticate\n"
        "report-score \"4025\" \"corvid.ski.slope01.time\"\n"
        "mail-composer \"friend@example.org\" \"Ski\" \"Come ski\" \"text\"\n"
        "open-url \"https://corvid.example/ski?from=probe\"\n");
    std::string scores;
    EXPECT_TRUE(ReadFileToString(bundle + "/home/Library/GameService/Scores.prefs", scores));
    // Only the score's name and the player are looked for, next to each other with a tab between;
    // the rest of the file is left open.
    EXPECT_NE(scores.find("corvid.ski.slope01.time\tG:corvid.local"), std::string::npos) << scores;
}

namespace
{
// What ListenTo finds out about one channel: rms is its level in sample units, where full scale is
// 1, and hz its pitch.
struct HeardChannel
{
    double rms;
    double hz;
};

// From the first frame that sounds to the end: the level of each channel and its pitch by
// rising zero crossings.
std::vector<HeardChannel> ListenTo(const std::vector<float>& frames, int channels, int rate)
{
    // An index into single samples, not frames: the channels lie interleaved in the vector.
    size_t first = 0;
    while (first < frames.size() && frames[first] == 0.0F)
        ++first;
    // Goes back to the start of a frame, so that the channels are not swapped: with two channels,
    // a first sound at sample 7 belongs to the right side, and listening starts at 6.
    first -= first % size_t(channels);
    std::vector<HeardChannel> heard;
    // Frames from there to the end. A recording of pure silence leaves 0, and the divisions below
    // then give no number, which the callers' EXPECT_NEAR does not accept.
    const size_t count = (frames.size() - first) / size_t(channels);
    for (int c = 0; c < channels; ++c)
    {
        double sum = 0.0;
        int crossings = 0;
        for (size_t i = 0; i < count; ++i)
        {
            const float v = frames[first + i * size_t(channels) + size_t(c)];
            sum += double(v) * v;
            // Counts the steps from below zero to zero or above, which a plain tone makes once per
            // cycle. The first frame has no sample before it.
            if (i > 0 && frames[first + (i - 1) * size_t(channels) + size_t(c)] < 0.0F && v >= 0.0F)
                ++crossings;
        }
        // Dividing the crossings by the seconds heard gives the pitch: 440 crossings in 44100
        // frames at a rate of 44100 are 440 Hz.
        heard.push_back({std::sqrt(sum / double(count)), crossings / (double(count) / rate)});
    }
    return heard;
}
}

// What a headless run played, read back from its file as a person would listen to it.
TEST_F(ContentBuildTest, TheFirstLevelsToneIsWrittenToTheWavOutput)
{
    // The runs share the bundle but not the home, so they can go side by side without touching
    // each other's files.
    auto run = [&](const std::string& name, const std::string& output) {
        return std::vector<std::string>{CORVID_PLAYER_COMMAND, "--bundle", s_Bundle, "--home", s_Bundle + "/home-" + name, "--virtual-clock", "--frames", "90", "--audio-output", output};
    };
    const std::string first = s_Bundle + "/first.wav";
    const std::string second = s_Bundle + "/second.wav";
    // Two equal recordings to compare with each other, and one run without sound output whose log
    // shows whether recording changes anything else.
    const std::vector<ProcessResult> runs = RunProcesses({run("first", "wav:" + first), run("second", "wav:" + second), run("none", "none")}, 3);
    for (const ProcessResult& played : runs)
        ASSERT_EQ(played.status, 0) << played.output;
    // The same lines, but for the address the module registration prints and the reload's time.
    auto lines = [](const std::string& output, const std::string& home) {
        std::vector<std::string> kept;
        size_t start = 0;
        while (start < output.size())
        {
            size_t end = output.find('\n', start);
            if (end == std::string::npos)
                end = output.size();
            std::string line = output.substr(start, end - start);
            // Takes each occurrence of the home's name out of the line, since the runs print paths
            // that differ in nothing else.
            for (size_t at; (at = line.find(home)) != std::string::npos;)
                line.erase(at, home.size());
            // These two lines differ from run to run by nature and would spoil the comparison.
            if (line.rfind("-> registered mono modules", 0) != 0 && line.rfind("- Completed reload, in", 0) != 0)
                kept.push_back(line);
            start = end + 1;
        }
        return kept;
    };
    // Sending the sound to a file must not change what the engine does or logs.
    EXPECT_EQ(lines(runs[0].output, "home-first"), lines(runs[2].output, "home-none"));

    // libsndfile wants the structure cleared before a file is opened for reading; sf_open then
    // fills it in.
    SF_INFO info = {};
    SNDFILE* sound = sf_open(first.c_str(), SFM_READ, &info);
    ASSERT_NE(sound, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.samplerate, 44100);
    EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT);
    // The writer writes every block the kit mixed, to the clock at close.
    EXPECT_GT(info.frames, 44100);
    // Sound is mixed in blocks of 1024 frames, so a remainder would mean that a block was cut off.
    EXPECT_EQ(info.frames % 1024, 0);
    // Two floats for each frame. sf_readf_float counts in frames, unlike the size of this vector.
    std::vector<float> frames(size_t(info.frames) * 2);
    EXPECT_EQ(sf_readf_float(sound, frames.data(), info.frames), info.frames);
    sf_close(sound);
    // A 0.5 tone at the centre: 0.5 x cos(pi / 4) peak on each side.
    const double rms = 0.5 * std::cos(M_PI / 4) / std::sqrt(2.0);
    // The expected level is 0.5 x 0.7071 / 1.4142 = 0.25 on each side, give or take 1 percent.
    for (const HeardChannel& channel : ListenTo(frames, 2, 44100))
    {
        EXPECT_NEAR(channel.rms, rms, rms * 0.01);
        EXPECT_NEAR(channel.hz, 440.0, 1.0);
    }
    std::string firstBytes, secondBytes;
    ASSERT_TRUE(ReadFileToString(first, firstBytes));
    ASSERT_TRUE(ReadFileToString(second, secondBytes));
    // Compared inside EXPECT_TRUE, so that a difference does not print two whole sound files.
    EXPECT_TRUE(firstBytes == secondBytes) << "two runs write the same file";
}

// Every clip form of the manifest, as the data stores it.
TEST(ContentBuildClipsTest, EachClipFormIsStoredWithItsTypeLoadModeAndPlaceOnce)
{
    // One signal for both the WAV and the AIFF file, so those two differ only in their container.
    const std::vector<float> hum = AudioEncoded::Sine(4410, 1, 0.5F);
    const std::vector<uint8_t> wav = AudioEncoded::Encode(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, hum);
    const std::vector<uint8_t> aiff = AudioEncoded::Encode(SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1, 44100, hum);
    const std::vector<uint8_t> mpeg = AudioEncoded::Mpeg(4410, 1);
    auto text = [](const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); };
    // Used as the text of both the second and the third level, so both refer to the clip Shared.
    const std::string speaker = "gameobject Speaker\n  component AudioSource\n    field m_audioClip @asset:Shared\n";
    // ProbeTone, Wav, Aiff, Mpeg and ToneMpeg are used by the first level, Shared by the two
    // others and Spare by none. That decides which data file each clip should be in, if any.
    ContentCopy content({{"game.manifest", "clip ProbeTone tone 440 1 0.5 2d",
                             "clip ProbeTone tone 440 1 0.5 2d\nclip Wav Sounds/Hum.wav stream 1\nclip Aiff Sounds/Hum.aiff 2d\n"
                             "clip Mpeg Sounds/Hum.mp3 stream 2 hardware\nclip ToneMpeg tone 880 0.5 0.25 mpeg stream 1\n"
                             "clip Shared tone 330 0.25 0.5 2d\nclip Spare tone 220 0.25 0.5"},
                            {"game.manifest", "level Scenes/FirstLevel.scene", "level Scenes/FirstLevel.scene\nlevel Scenes/Second.scene\nlevel Scenes/Third.scene"},
                            {"Scenes/FirstLevel.scene", "gameobject Tone\n",
                             "gameobject WavSource\n  component AudioSource\n    field m_audioClip @asset:Wav\n"
                             "gameobject AiffSource\n  component AudioSource\n    field m_audioClip @asset:Aiff\n"
                             "gameobject MpegSource\n  component AudioSource\n    field m_audioClip @asset:Mpeg\n"
                             "gameobject ToneMpegSource\n  component AudioSource\n    field m_audioClip @asset:ToneMpeg\n"
                             "gameobject Tone\n"}},
        {{"Sounds/Hum.wav", text(wav)}, {"Sounds/Hum.aiff", text(aiff)}, {"Sounds/Hum.mp3", text(mpeg)}, {"Scenes/Second.scene", speaker},
            {"Scenes/Third.scene", speaker}});
    const std::string data = content.folder + "/Data";
    // Two builds of one manifest into different folders, at the same time, so they must not get in
    // each other's way either.
    const std::vector<ProcessResult> built = RunProcesses({{CORVID_BUILD_CONTENT_COMMAND, content.Manifest(), data, "--engine-module", CORVID_ENGINE_MODULE},
        {CORVID_BUILD_CONTENT_COMMAND, content.Manifest(), data + "-again", "--engine-module", CORVID_ENGINE_MODULE}}, 2);
    ASSERT_EQ(built[0].status, 0) << built[0].output;
    ASSERT_EQ(built[1].status, 0) << built[1].output;
    EXPECT_NE(built[0].output.find("warning: the clip 'Spare' is declared but no level uses it; it is left out"), std::string::npos) << built[0].output;

    const ProcessResult first = RunProcess({CORVID_DUMP_COMMAND, data + "/sharedassets0.assets"});
    ASSERT_EQ(first.status, 0) << first.output;
    // The text that the dump gives for a clip's first fields, in the order they are stored. A
    // match ties the values to the clip's name, as they stand together.
    auto clipFields = [](const std::string& name, int type, bool is3D, bool hardware, int stream) {
        return "    m_Name (string) \"" + name + "\"\n    m_Format (int) 0\n    m_Type (int) " + std::to_string(type) + "\n    m_3D (bool) " +
            (is3D ? "1" : "0") + "\n    m_UseHardware (bool) " + (hardware ? "1" : "0") + "\n    m_Stream (int) " + std::to_string(stream) + "\n";
    };
    // The array has the size of the encoded file, header included: the file's bytes are stored as
    // they are rather than decoded to samples.
    const std::string inline0 = clipFields("Wav", 20, true, false, 1) + "    m_AudioData (vector)\n      Array (Array) size " + std::to_string(wav.size());
    EXPECT_NE(first.output.find(inline0), std::string::npos) << first.output;
    EXPECT_NE(first.output.find(clipFields("Aiff", 2, false, false, 0) + "    m_AudioData (vector)\n      Array (Array) size " + std::to_string(aiff.size())), std::string::npos);
    // The tone asked for as MPEG has the same type number as the MPEG file, 13; the plain tone
    // below has that of the WAV file, 20.
    EXPECT_NE(first.output.find(clipFields("ToneMpeg", 13, true, false, 1)), std::string::npos);
    EXPECT_NE(first.output.find(clipFields("ProbeTone", 20, false, false, 0)), std::string::npos);
    // The streamed clip's bytes are in the streaming file, named by their size and offset.
    EXPECT_NE(first.output.find(clipFields("Mpeg", 13, true, true, 2) + "    ri_size (unsigned int) " + std::to_string(mpeg.size()) + "\n    ri_offset (unsigned int) 0\n"),
        std::string::npos) << first.output;
    // Mpeg is the only clip with stream 2, so the streaming file holds just its bytes, and its
    // offset is 0.
    std::string streamed;
    ASSERT_TRUE(ReadFileToString(data + "/sharedassets0.assets.resS", streamed));
    EXPECT_TRUE(streamed == text(mpeg));
    // Levels 1 and 2 share one clip: written once, with the first of them; the unused one nowhere.
    const ProcessResult second = RunProcess({CORVID_DUMP_COMMAND, data + "/sharedassets1.assets"});
    const ProcessResult third = RunProcess({CORVID_DUMP_COMMAND, data + "/sharedassets2.assets"});
    EXPECT_NE(second.output.find("m_Name (string) \"Shared\""), std::string::npos) << second.output;
    // The third level must refer to the clip of the second one's file instead of having a copy.
    EXPECT_EQ(third.output.find("AudioClip"), std::string::npos) << third.output;
    EXPECT_EQ(first.output.find("\"Shared\""), std::string::npos);
    // Spare was reported as left out, so its name must not be in any of the three files.
    for (const ProcessResult* dumped : {&first, &second, &third})
        EXPECT_EQ(dumped->output.find("\"Spare\""), std::string::npos);
    std::map<std::string, std::string> once, again;
    ReadTree(data, "", once);
    ReadTree(data + "-again", "", again);
    // Compares names and bytes of both trees in one go, the streaming file included.
    EXPECT_TRUE(once == again) << "two builds give the same bytes";
}

// The tone stored each other way plays the same in the player: streamed from the
// streaming file, and written as MPEG (decoded at load, or kept compressed).
TEST(ContentBuildClipsTest, TheToneStreamedOrAsMpegIsHeardAsTheTone)
{
    // Each form changes only how the same tone is stored; frequency, length and amplitude stay, so
    // one expected result serves all three.
    const char* const forms[] = {"tone 440 1 0.5 stream 2 2d", "tone 440 1 0.5 mpeg 2d", "tone 440 1 0.5 mpeg stream 1 2d"};
    std::vector<std::unique_ptr<ContentCopy>> contents;
    std::vector<std::vector<std::string>> builds, plays;
    for (const char* form : forms)
    {
        // The edit list is written with its type because make_unique cannot work one out from bare
        // braces.
        contents.push_back(std::make_unique<ContentCopy>(std::vector<ContentEdit>{{"game.manifest", "tone 440 1 0.5 2d", form}}));
        const std::string& folder = contents.back()->folder;
        builds.push_back({CORVID_BUILD_CONTENT_COMMAND, contents.back()->Manifest(), folder + "/Data", "--engine-module", CORVID_ENGINE_MODULE});
        // Prepared here but started only after the builds, as the player needs the finished Data
        // folder.
        plays.push_back({CORVID_PLAYER_COMMAND, "--bundle", folder, "--home", folder + "/home", "--virtual-clock", "--frames", "90", "--audio-output", "wav:" + folder + "/heard.wav"});
    }
    for (const ProcessResult& built : RunProcesses(builds, 3))
        ASSERT_EQ(built.status, 0) << built.output;
    const std::vector<ProcessResult> played = RunProcesses(plays, 3);
    // The same 0.25 as for the plain tone: the way of storing must not change the level.
    const double rms = 0.5 * std::cos(M_PI / 4) / std::sqrt(2.0);
    for (size_t i = 0; i < std::size(forms); ++i)
    {
        SCOPED_TRACE(forms[i]);
        ASSERT_EQ(played[i].status, 0) << played[i].output;
        SF_INFO info = {};
        SNDFILE* sound = sf_open((contents[i]->folder + "/heard.wav").c_str(), SFM_READ, &info);
        ASSERT_NE(sound, nullptr);
        std::vector<float> frames(size_t(info.frames) * 2);
        sf_readf_float(sound, frames.data(), info.frames);
        sf_close(sound);
        // Pitch and level are held to the same limits as the uncompressed tone.
        for (const HeardChannel& channel : ListenTo(frames, 2, 44100))
        {
            EXPECT_NEAR(channel.rms, rms, rms * 0.01);
            EXPECT_NEAR(channel.hz, 440.0, 1.0);
        }
    }
}

namespace
{
// The game's own content in a folder of its own, with the game's scripts beside it, one
// test script more and its object in the front end; built into FOLDER/Bundle/Data.
class GameContent
{
public:
    // Only makes the folder; nothing is copied until Build, whose result says whether the bundle
    // can be played.
    GameContent()
    {
        char pattern[] = "/tmp/corvid-game-XXXXXX";
        folder = mkdtemp(pattern);
        bundle = folder + "/Bundle";
    }
    ~GameContent() { RemovePathRecursive(folder); }

    // The build's output, empty when it was written.
    std::string Build(const std::string& script)
    {
        std::string text, manifest, scene;
        // The conditions run from left to right and stop at the first failure, so the reads come
        // after the copy they need. The game's scripts are linked rather than copied, so the build
        // sees them as they are.
        if (RunProcess({"/bin/cp", "-R", CORVID_CONTENT_DIR, folder + "/Content"}).status != 0 || symlink(CORVID_GAME_SCRIPTS_DIR, (folder + "/Game").c_str()) != 0
            || !ReadFileToString(CORVID_CONTENT_TEST_DIR "/" + script + ".cs", text) || !ReadFileToString(folder + "/Content/ski.manifest", manifest)
            || !ReadFileToString(folder + "/Content/Scenes/Welcome.scene", scene))
            return "cannot copy the game's content";
        // Puts the test script in before the line of StandInRace.cs. That line has to be in the
        // manifest, since insert throws when find comes back without a place.
        manifest.insert(manifest.find("source Scripts/StandInRace.cs"), "source Scripts/" + script + ".cs\n");
        // The object, the script class and the file all take the one name, so the class in the
        // file must be called like the file.
        scene += "\ngameobject " + script + "\n  script " + script + "\n";
        if (!WriteBytesToFile(text.data(), int(text.size()), folder + "/Content/Scripts/" + script + ".cs")
            || !WriteBytesToFile(manifest.data(), int(manifest.size()), folder + "/Content/ski.manifest")
            || !WriteBytesToFile(scene.data(), int(scene.size()), folder + "/Content/Scenes/Welcome.scene") || !CreateDirectory(bundle))
            return "cannot write the test script";
        // Goes to the bundle's Data, apart from the sources, so tests play game.bundle and not the
        // folder.
        const ProcessResult built = BuildContent(folder + "/Content/ski.manifest", bundle + "/Data");
        return built.status == 0 ? std::string() : built.output;
    }

    // Root of everything made here; removed by the destructor, so the paths are good only while
    // the object lives.
    std::string folder;
    std::string bundle;
};
}

// The game's own Data, with a script choosing as the choose button would: the front end
// loads the chosen slope a second after the choice, the stand-in keeps a tier-1 best and
// goes back, and the front end opens the next slope by the unlock rule and reports the
// best to the game service.
TEST(ContentBuildGameTest, TheFrontEndLoadsTheChosenSlopeWhichOpensTheNext)
{
    GameContent game;
    const std::string problem = game.Build("FrontEndChooser");
    // Compared with an empty text instead of tested for emptiness, so that a failure prints the
    // builder's message.
    ASSERT_EQ(problem, "");
    const std::string& bundle = game.bundle;
    // Long enough for two races with the front end's waits before and after them.
    const ProcessResult played = Play(bundle, 600);
    ASSERT_EQ(played.status, 0) << played.output;

    std::vector<size_t> places;
    // The lines of two full rounds. Their order is checked below, as the second slope may be
    // chosen only after the first has been finished.
    for (const char* line : {"FrontEndChooser chose Slope01 at frame", "StandInRace Slope01 finished in 39.5 at tier 1", "FrontEndChooser chose Slope02 at frame",
             "StandInRace Slope02 finished in 38.5 at tier 1", "FrontEndChooser has raced 2 slopes"})
    {
        places.push_back(played.output.find(line));
        EXPECT_NE(places.back(), std::string::npos) << line << "\n" << played.output;
    }
    EXPECT_TRUE(std::is_sorted(places.begin(), places.end())) << played.output;

    UserDefaults preferences(bundle + "/home/Library/Preferences/CorvidPlayer.prefs");
    // Gives -1 for a key that is not there, a value that none of the checks below expects, so a
    // missing key fails instead of being read.
    auto integer = [&](const char* key) { return preferences.GetValue(key).has_value() ? preferences.GetValue(key)->GetIntegerValue() : -1; };
    EXPECT_EQ(integer("Slope01.medal"), 1);
    EXPECT_EQ(integer("Slope02.medal"), 1);
    EXPECT_EQ(integer("Slope02.locked"), 0);
    EXPECT_EQ(integer("Slope03.locked"), 0) << "two tier-1 slopes open the third";
    // The rule opens the slopes one step at a time: two finished slopes must not open the fourth.
    EXPECT_EQ(integer("Slope04.locked"), 1);
    ASSERT_TRUE(preferences.GetValue("Slope01.best").has_value());
    EXPECT_EQ(preferences.GetValue("Slope01.best")->GetDoubleValue(), 39.5);

    std::string log, scores;
    ASSERT_TRUE(ReadFileToString(bundle + "/home/Library/Logs/services.log", log));
    // The score is the time in hundredths of a second: 39.5 s becomes 3950.
    EXPECT_NE(log.find("report-score \"3950\" \"corvid.ski.slope01.time\""), std::string::npos) << log;
    ASSERT_TRUE(ReadFileToString(bundle + "/home/Library/GameService/Scores.prefs", scores));
    EXPECT_NE(scores.find("corvid.ski.slope01.time\tG:corvid.local"), std::string::npos) << scores;
}

// The machine picks the layout family once per process: a tablet gets the tablet slots and
// the touch scale of its 2048 x 1536 touch space, a phone the phone's.
TEST(ContentBuildGameTest, TheMachineChoosesTheFrontEndsLayout)
{
    // Built once and played for both machines, so what differs comes from the machine alone and
    // not from the data.
    GameContent game;
    const std::string problem = game.Build("FrontEndLayoutProbe");
    ASSERT_EQ(problem, "");
    struct Case { const char* machine; const char* line; };
    // The tablet's 2048 x 1536 touch space at scale 2 is its 1024 x 768 screen; on the phone the
    // scale is 1.
    const Case cases[] = {
        {"iPad2,1", "FrontEndLayoutProbe tablet True slot (261.0, 100.0) touch scale 2 screen 1024 x 768 orientation LandscapeLeft"},
        {"iPhone3,1", "FrontEndLayoutProbe tablet False slot (245.0, 40.0) touch scale 1 screen 960 x 640 orientation LandscapeLeft"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.machine);
        // Each machine gets its own home, so that nothing saved by the first run can reach the
        // second.
        const ProcessResult played = RunProcess({CORVID_PLAYER_COMMAND, "--bundle", game.bundle, "--home", game.bundle + "/home-" + c.machine, "--virtual-clock", "--frames", "3", "--machine", c.machine});
        ASSERT_EQ(played.status, 0) << played.output;
        EXPECT_NE(played.output.find(c.line), std::string::npos) << played.output;
    }
}
