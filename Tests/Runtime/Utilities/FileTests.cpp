/*
 * Exercises file access, path handling, directory functions and the player folders against a real
 * file system. Each test works in its own temporary folder, which the fixture makes before it and
 * deletes after it. A File remembers its position, and a failed seek or write sets it to -1 so
 * that the next access seeks again. Error reports go to the console, so tests capture standard
 * output and compare the text. Retry waits are recorded through a replaceable sleep function
 * instead of being slept.
 */
#include "Runtime/Utilities/File.h"

#include "Platform/PlatformFolders.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
    // Filled by RecordSleep, which is passed as a plain function and so needs a global to write
    // to. Tests clear it before each check, as values from earlier opens would remain.
    std::vector<double> g_Sleeps;
    void RecordSleep(double seconds) { g_Sleeps.push_back(seconds); }

    // Returns what the action prints to standard output instead of showing it. Expectations inside
    // the action still count for the running test.
    template<class Action>
    std::string CaptureConsole(Action action)
    {
        ::testing::internal::CaptureStdout();
        action();
        return ::testing::internal::GetCapturedStdout();
    }

    class FileTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // mkdtemp replaces the X characters in place, so this must be a writable array;
            // afterwards it holds the real folder name.
            char pattern[] = "/tmp/corvid-file-XXXXXX";
            ASSERT_NE(nullptr, mkdtemp(pattern));
            m_Root = pattern;
            m_SavedCurrent = GetCurrentDirectoryPath();
        }
        void TearDown() override
        {
            // The current directory belongs to the whole process, so it is put back before the
            // folder it may point to is deleted.
            SetCurrentDirectoryPath(m_SavedCurrent);
            SetFileRetrySleep(nullptr);
            // Removing entries needs write and search permission on the folder that holds them.
            chmod(m_Root.c_str(), 0755);
            RemovePathRecursive(m_Root);
        }
        std::string Path(const char* name) const { return JoinPath(m_Root, name); }
        // A failed write marks the test as failed but returns only from this helper, so the
        // calling test goes on.
        void MakeFile(const char* name, const std::string& contents) const
        {
            ASSERT_TRUE(WriteBytesToFile(contents.data(), int(contents.size()), Path(name)));
        }

        std::string m_Root;
        std::string m_SavedCurrent;
    };
}

TEST_F(FileTest, OpenModesStartAtTheRightPosition)
{
    MakeFile("ten", "0123456789");
    File file;
    // Append starts at the end of the ten existing bytes, so two more bytes move the position from
    // 10 to 12.
    ASSERT_TRUE(file.Open(Path("ten"), kFileModeAppend, 0));
    EXPECT_EQ(10, file.GetPosition());
    EXPECT_TRUE(file.Write("ab", 2));
    EXPECT_EQ(12, file.GetPosition());
    file.Close();
    EXPECT_TRUE(file.GetPath().empty());

    ASSERT_TRUE(file.Open(Path("ten"), kFileModeReadWrite, 0));
    EXPECT_EQ(0, file.GetPosition());
    // Writing at offset 4 replaces the characters 4 and 5 and leaves the position at 6. The
    // remaining bytes stay, since read-write mode does not cut the file.
    EXPECT_TRUE(file.Write(4, "XY", 2));
    EXPECT_EQ(6, file.GetPosition());
    file.Close();
    std::string contents;
    ASSERT_TRUE(ReadFileToString(Path("ten"), contents));
    EXPECT_EQ("0123XY6789ab", contents);

    // Opening for writing empties the file at once, even though nothing is written before Close.
    ASSERT_TRUE(file.Open(Path("ten"), kFileModeWrite, 0));
    file.Close();
    EXPECT_EQ(0, GetFileSize(Path("ten")));
}

TEST_F(FileTest, RetryMakesFiveAttemptsWithFourSleepsThenReports)
{
    g_Sleeps.clear();
    SetFileRetrySleep(RecordSleep);
    File file;
    std::string missing = Path("missing");
    // Five attempts have four gaps, hence four sleeps of 0.2 seconds, and only one report is
    // printed after the last attempt.
    std::string out = CaptureConsole([&] { EXPECT_FALSE(file.Open(missing, kFileModeRead, kFileFlagRetry)); });
    EXPECT_EQ((std::vector<double>{0.2, 0.2, 0.2, 0.2}), g_Sleeps);
    EXPECT_EQ("Failed to open file at path: " + missing + "\n \n(Filename: Runtime/Utilities/File Line: 288)\n\n", out);

    g_Sleeps.clear();
    // Without the retry flag there is no wait, and the silent flag suppresses the report, while
    // the result is still false.
    out = CaptureConsole([&] { EXPECT_FALSE(file.Open(missing, kFileModeRead, kFileFlagSilent)); });
    EXPECT_TRUE(g_Sleeps.empty());
    EXPECT_EQ("", out);
}

TEST_F(FileTest, ReadAtEndIsShortNotFailed)
{
    MakeFile("data", "abcdef");
    File file;
    ASSERT_TRUE(file.Open(Path("data"), kFileModeRead, 0));
    char buffer[8] = {};
    // Reading 4 bytes from offset 2 of a 6-byte file takes the last four and stops at 6. A read
    // starting there returns 0 and leaves the position alone.
    EXPECT_EQ(4, file.Read(2, buffer, 4));
    EXPECT_EQ("cdef", std::string(buffer, 4));
    EXPECT_EQ(6, file.GetPosition());
    EXPECT_EQ(0, file.Read(6, buffer, 4));
    EXPECT_EQ(6, file.GetPosition());
    EXPECT_EQ(2, file.Read(0, buffer, 2));
    EXPECT_EQ("ab", std::string(buffer, 2));

    // A failed seek leaves -1, so the next read seeks again.
    EXPECT_EQ(0, file.Read(-5, buffer, 2));
    EXPECT_EQ(-1, file.GetPosition());
    EXPECT_EQ(2, file.Read(4, buffer, 2));
    EXPECT_EQ("ef", std::string(buffer, 2));
    file.Close();
}

TEST_F(FileTest, UnopenedFileReportsEachOperation)
{
    File file;
    char buffer[4];
    struct Case { std::function<void()> action; const char* expected; };
    // The reported line number tells the cases apart: reading, writing at the current position and
    // writing at an offset each have their own. Closing a file that was not opened succeeds and
    // prints nothing.
    const Case cases[] = {
        {[&] { EXPECT_EQ(0, file.Read(0, buffer, 4)); }, "Reading failed because the file was not opened\n \n(Filename: Runtime/Utilities/File Line: 385)\n\n"},
        {[&] { EXPECT_FALSE(file.Write("x", 1)); }, "Writing failed because the file was not opened\n \n(Filename: Runtime/Utilities/File Line: 416)\n\n"},
        {[&] { EXPECT_FALSE(file.Write(0, "x", 1)); }, "Writing failed because the file was not opened\n \n(Filename: Runtime/Utilities/File Line: 458)\n\n"},
        {[&] { EXPECT_TRUE(file.Close()); }, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, CaptureConsole(c.action));
}

TEST_F(FileTest, WritingThroughReadOnlyHandleFailsAndForcesSeek)
{
    MakeFile("data", "abc");
    File file;
    ASSERT_TRUE(file.Open(Path("data"), kFileModeRead, 0));
    EXPECT_FALSE(file.Write(0, "x", 1));
    // After the failed write the real position is not relied upon. The read at offset 1 must
    // therefore seek, and it finds the second letter.
    EXPECT_EQ(-1, file.GetPosition());
    char c = 0;
    EXPECT_EQ(1, file.Read(1, &c, 1));
    EXPECT_EQ('b', c);
    file.Close();
}

TEST_F(FileTest, WholeFileReads)
{
    MakeFile("data", "hello");
    char buffer[5];
    EXPECT_TRUE(ReadFileIntoBuffer(Path("data"), buffer, 5));
    EXPECT_EQ("hello", std::string(buffer, 5));
    EXPECT_FALSE(ReadFileIntoBuffer(Path("data"), buffer, 6));
    EXPECT_EQ(5, GetFileSize(Path("data")));
    // A missing file and an empty one both give 0, so the size cannot tell whether a file exists.
    EXPECT_EQ(0, GetFileSize(Path("missing")));

    // Old contents show that a failed read empties the string and does not leave earlier text
    // behind.
    std::string contents = "stale";
    EXPECT_FALSE(ReadFileToString(Path("missing"), contents));
    EXPECT_EQ("", contents);

    std::string out = CaptureConsole([&] { EXPECT_FALSE(WriteBytesToFile("x", 1, Path("no/such/folder/file"))); });
    EXPECT_NE(std::string::npos, out.find("Failed to open file at path: "));
}

TEST_F(FileTest, RelativePathsResolveAgainstCurrentDirectory)
{
    // From here on relative names refer to the test folder, so files made by full path can be
    // found by bare name.
    SetCurrentDirectoryPath(m_Root);
    EXPECT_EQ(m_Root + "/level0", MakeAbsolutePath("level0"));
    EXPECT_EQ("/abs/x", MakeAbsolutePath("/abs/x"));
    MakeFile("level0", "L0");
    EXPECT_TRUE(RegularFileExists("level0"));
    EXPECT_FALSE(DirectoryExists("level0"));
    EXPECT_TRUE(CreateDirectory("Raw"));
    EXPECT_TRUE(DirectoryExists(Path("Raw")));
    EXPECT_FALSE(IsAbsolutePath(""));
    EXPECT_FALSE(IsAbsolutePath("a/b"));
}

TEST_F(FileTest, ListDirectorySkipsHiddenAndScratchNames)
{
    const char* listed[] = {"level0", "Data.assets", "a.tmpx"};
    // The names cover a leading dot, CVS in both cases, a trailing tilde and the tmp extension in
    // both cases. In the listed set, a.tmpx shows that the extension must match as a whole.
    const char* skipped[] = {".hidden", "CVS", "cvs", "notes~", "x.TMP", "y.tmp"};
    for (const char* name : listed)
        MakeFile(name, "");
    for (const char* name : skipped)
        MakeFile(name, "");
    ASSERT_TRUE(CreateDirectory(Path("sub")));  // a folder is listed; its contents are not
    MakeFile("sub/inner", "");

    std::set<std::string> entries;
    // Entries come back as full paths built on the folder given, not as bare names.
    ASSERT_TRUE(ListDirectory(m_Root, entries));
    std::set<std::string> expected;
    for (const char* name : listed)
        expected.insert(Path(name));
    expected.insert(Path("sub"));
    EXPECT_EQ(expected, entries);
    EXPECT_FALSE(ListDirectory(Path("missing"), entries));
}

TEST_F(FileTest, RemovePathRecursiveDeletesLinksNotTargets)
{
    std::string keep = Path("keep");
    ASSERT_TRUE(CreateDirectory(keep));
    MakeFile("keep/precious", "p");
    ASSERT_TRUE(CreateDirectory(Path("tree")));
    // Hidden and CVS names are left out by ListDirectory, but removal must find them too, since a
    // folder that still has entries cannot be removed.
    ASSERT_TRUE(CreateDirectory(Path("tree/.hidden")));
    MakeFile("tree/.hidden/f", "x");
    MakeFile("tree/CVS", "x");
    // The link points to a folder outside the tree. Following it would delete the file in there,
    // so only the link itself may go.
    ASSERT_EQ(0, symlink(keep.c_str(), Path("tree/link").c_str()));

    EXPECT_TRUE(RemovePathRecursive(Path("tree")));
    EXPECT_FALSE(DirectoryExists(Path("tree")));
    EXPECT_TRUE(RegularFileExists(Path("keep/precious")));
    // Nothing is left at this path, and removing a missing path counts as failure.
    EXPECT_FALSE(RemovePathRecursive(Path("tree")));

    MakeFile("single", "x");
    EXPECT_TRUE(RemovePathRecursive(Path("single")));
    EXPECT_FALSE(RegularFileExists(Path("single")));
}

TEST_F(FileTest, CreateDirectoryRefusesRegularFiles)
{
    MakeFile("plain", "x");
    EXPECT_FALSE(CreateDirectory(Path("plain")));
    EXPECT_TRUE(CreateDirectory(Path("folder")));
    // A folder that already exists counts as success, so callers need not check first.
    EXPECT_TRUE(CreateDirectory(Path("folder")));
    // Parents are not created: with no folder a, the call fails.
    EXPECT_FALSE(CreateDirectory(Path("a/b")));
}

TEST_F(FileTest, IsFileInUseSeesAdvisoryLocks)
{
    ASSERT_TRUE(CreateDirectory(Path("cache")));
    MakeFile("cache/archive", "data");
    EXPECT_FALSE(IsFileInUse(Path("cache/archive")));
    EXPECT_FALSE(IsFileInUse(Path("cache")));
    EXPECT_FALSE(IsFileInUse(Path("missing")));

    // A flock lock belongs to the open file description, so it counts against a separate open of
    // the same file even within one process.
    int holder = open(Path("cache/archive").c_str(), O_RDONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(0, flock(holder, LOCK_EX));
    EXPECT_TRUE(IsFileInUse(Path("cache/archive")));
    // A folder counts as in use while a file inside it is locked.
    EXPECT_TRUE(IsFileInUse(Path("cache")));
    // Closing the only descriptor of that open also drops its lock.
    close(holder);
    EXPECT_FALSE(IsFileInUse(Path("cache")));
}

TEST_F(FileTest, PlayerFoldersComeFromThePlatform)
{
    PlatformSetBundleFolder("/opt/game");
    EXPECT_EQ("/opt/game/Data", GetDataFolder());
    EXPECT_EQ("/opt/game/Data/Raw", GetRawFolder());

    PlatformSetHomeFolder(Path("home"));
    // Asking for the path also creates it, together with the home folder, which does not exist
    // yet.
    std::string documents = GetPersistentDataPath();
    EXPECT_EQ(Path("home/Documents"), documents);
    EXPECT_TRUE(DirectoryExists(documents));
    EXPECT_EQ(Path("home/Library/Caches"), GetTemporaryCachePath());

    // A home that cannot be made answers empty folders.
    MakeFile("blocked", "x");
    // A regular file stands where the home folder should be, so no folder can be made below it.
    PlatformSetHomeFolder(Path("blocked"));
    EXPECT_EQ("", GetPersistentDataPath());
    EXPECT_EQ("", GetTemporaryCachePath());
    // The fixture does not reset these two folders, so the test clears them itself.
    PlatformSetHomeFolder("");
    PlatformSetBundleFolder("");
}

TEST_F(FileTest, AFullDiskIsAFailedWrite)
{
    const std::string data(64 * 1024, 'x');
    // On Linux /dev/full opens normally but fails each write for lack of space, so the error has
    // to be noticed while writing or closing. Capturing the console keeps the expected report out
    // of the test output.
    CaptureConsole([&] { EXPECT_FALSE(WriteBytesToFile(data.data(), int(data.size()), "/dev/full")); });
}

TEST_F(FileTest, DestroyingAnOpenFileClosesItAndKeepsItsData)
{
    // Counts the entries in /proc/self/fd, one per open descriptor. The listing may itself hold a
    // descriptor open, but it does so in each count, so differences between counts still hold.
    auto openDescriptors = [] {
        std::set<std::string> entries;
        ListDirectory("/proc/self/fd", entries);
        return entries.size();
    };
    const size_t before = openDescriptors();
    {
        File file;
        ASSERT_TRUE(file.Open(Path("left-open"), kFileModeWrite, 0));
        ASSERT_TRUE(file.Write("kept", 4));
        EXPECT_EQ(before + 1, openDescriptors());
    }
    EXPECT_EQ(before, openDescriptors());
    // The text must have reached the file although Close was not called; the destructor did that
    // work.
    std::string contents;
    ASSERT_TRUE(ReadFileToString(Path("left-open"), contents));
    EXPECT_EQ("kept", contents);
}
