#include <gtest/gtest.h>
#include <unistd.h>
#include <ctime>
#include <set>
#include "PlatformDependent/CommonWebPlugin/Sha1HexDigest.h"
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "PlatformDependent/iPhonePlayer/DownloadCache.h"
#include "Platform/PlatformFolders.h"
#include "Runtime/Utilities/File.h"
#include "Support/LogCapture.h"
#include "Tests/PlatformDependent/CommonWebPlugin/WebArchiveTestSupport.h"
#include "Tests/PlatformDependent/iPhonePlayer/Web/WebTestHome.h"

namespace
{
    class DownloadCacheTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            GetDownloadCache().Initialize();
            WaitForScan();
        }

        void WaitForScan()
        {
            while (!Cache().scanDone.load())
                usleep(1000);
        }

        CacheRecord& Cache() { return *GetDownloadCache().GetCurrentCache(); }
        std::string Root() { return GetLibraryFolder() + "/CorvidCache"; }
        std::string Shared() { return Root() + "/Shared"; }

        void MakeEntry(const std::string& name, const std::string& info, int bytes)
        {
            const std::string folder = Shared() + "/" + name;
            ASSERT_TRUE(CreateDirectoryRecursive(folder));
            if (!info.empty())
            {
                ASSERT_TRUE(WriteBytesToFile(info.data(), int(info.size()), folder + "/__info"));
            }
            const std::string data(size_t(bytes), 'x');
            ASSERT_TRUE(WriteBytesToFile(data.data(), int(data.size()), folder + "/level0"));
        }

        std::string EntryInfo(time_t written) { return "-1\n" + std::to_string(written) + "\n1\nlevel0\n"; }

        static std::set<std::string> List(const std::string& folder)
        {
            std::set<std::string> items;
            ListDirectory(folder, items);
            return items;
        }

        WebTestHome m_Home;
    };

    std::string ReadText(const std::string& path)
    {
        std::string text;
        ReadFileToString(path, text);
        return text;
    }
}

TEST(Sha1HexDigest, KnownDigests)
{
    EXPECT_EQ(Sha1HexDigest("abc", 3), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Sha1HexDigest("", 0), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST_F(DownloadCacheTest, EntryNamesKeyTheWholeURLAndTheVersion)
{
    // Two archives of one file name on other hosts, folders or queries are two entries.
    const char* const urls[] = {"http://a.example/x/data.corvid", "http://b.example/x/data.corvid", "http://a.example:8080/x/data.corvid",
        "http://a.example/y/data.corvid", "http://a.example/x/data.corvid?level=2", "https://a.example/x/data.corvid"};
    std::set<std::string> names;
    for (const char* url : urls)
    {
        const std::string name = GetCacheEntryName(Cache(), url, 0);
        EXPECT_EQ(name, Sha1HexDigest(url, strlen(url)));
        names.insert(name);
    }
    EXPECT_EQ(names.size(), std::size(urls));
    const std::string versioned = std::string(urls[0]) + "@3";
    EXPECT_EQ(GetCacheEntryName(Cache(), urls[0], 3), Sha1HexDigest(versioned.data(), versioned.size()));
}

TEST_F(DownloadCacheTest, ScanDropsExpiredEntriesAndFreeSpaceEvictsOldestFirst)
{
    const time_t now = time(nullptr);
    MakeEntry("expired", EntryInfo(now - 151 * 86400), 10);
    MakeEntry("unreadable", "", 20);
    MakeEntry("older", EntryInfo(now - 100), 30);
    MakeEntry("newer", EntryInfo(now - 10), 40);
    GetDownloadCache().OpenCache("Shared", 1000, false);
    WaitForScan();
    EXPECT_FALSE(DirectoryExists(Shared() + "/expired"));
    EXPECT_EQ(Cache().entries.size(), 3u);
    EXPECT_EQ(Cache().entries.begin()->second.path, Shared() + "/unreadable") << "an entry without a readable info has time 0";
    const int64_t used = Cache().usedBytes;
    EXPECT_EQ(used, 20 + 30 + 40 + int64_t(EntryInfo(now - 100).size() + EntryInfo(now - 10).size()));

    // Enough room after the oldest goes.
    EXPECT_TRUE(DownloadCache::FreeSpace(Cache(), 1000 - used + 20));
    EXPECT_FALSE(DirectoryExists(Shared() + "/unreadable"));
    EXPECT_TRUE(DirectoryExists(Shared() + "/older"));

    // An entry in use stays; a request beyond everything evicts all the rest and fails.
    File locked;
    ASSERT_TRUE(locked.Open(Shared() + "/newer/level0", kFileModeRead, 0));
    ASSERT_TRUE(locked.LockExclusively());
    EXPECT_FALSE(DownloadCache::FreeSpace(Cache(), 2000));
    EXPECT_FALSE(DirectoryExists(Shared() + "/older"));
    EXPECT_TRUE(DirectoryExists(Shared() + "/newer"));
    EXPECT_EQ(Cache().entries.size(), 1u);
    locked.Close();

    const std::string info = ReadText(Shared() + "/__info");
    EXPECT_EQ(info.substr(info.find('\n')), "\n1\n0\n") << "expiration, version 1, the oldest entry's time when the scan ended";
}

TEST_F(DownloadCacheTest, StartUpKeepsOnlyLockedTemporaryFolders)
{
    const std::string unlocked = Root() + "/Temp/0123456789abcdef0123456789abcdef";
    const std::string stale = Root() + "/Temp/00000000000000000000000000000000";
    const std::string held = GetCacheTempFolder();
    ASSERT_FALSE(held.empty());
    ASSERT_TRUE(CreateDirectoryRecursive(unlocked));
    ASSERT_TRUE(CreateDirectoryRecursive(stale));
    ASSERT_TRUE(WriteBytesToFile("", 0, stale + "/__lock"));
    File lock;
    ASSERT_TRUE(lock.Open(held + "/__lock", kFileModeWrite, 0));
    ASSERT_TRUE(lock.LockExclusively());
    GetDownloadCache().Initialize();
    WaitForScan();
    EXPECT_FALSE(DirectoryExists(unlocked)) << "no __lock";
    EXPECT_FALSE(DirectoryExists(stale)) << "a __lock nobody holds";
    EXPECT_TRUE(DirectoryExists(held));
}

TEST_F(DownloadCacheTest, InfoFilesValidity)
{
    struct Case
    {
        const char* text;
        bool validWithoutNames;
        bool validWithNames;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"-1\n5\n0\n", true, false, {}},
        {"-1\n5\n2\na\nb\nc\n", true, true, {"a", "b"}},
        {"-1\n5\n3\na\nb\n", true, false, {}},
        {"-7\n5\n1\n\na\n", true, true, {"a"}},  // empty lines are dropped
        {"1\n5\n1\na\n", false, false, {}},
        {"-1\n5\n", false, false, {}},
    };
    const std::string folder = Shared() + "/info";
    ASSERT_TRUE(CreateDirectoryRecursive(folder));
    for (const Case& c : cases)
    {
        ASSERT_TRUE(WriteBytesToFile(c.text, int(strlen(c.text)), folder + "/__info"));
        time_t written = 0;
        std::vector<std::string> names;
        EXPECT_EQ(ReadEntryInfo(folder, written, nullptr), c.validWithoutNames) << c.text;
        EXPECT_EQ(ReadEntryInfo(folder, written, &names), c.validWithNames) << c.text;
        if (c.validWithNames)
        {
            EXPECT_EQ(names, c.names) << c.text;
            EXPECT_EQ(written, 5);
        }
    }

    const std::pair<const char*, bool> cacheInfos[] = {{"123\n", true}, {"123\n1\n5\n", true}, {"123\n0\n5\n", false}, {"123\n1\n", false}};
    for (auto [text, valid] : cacheInfos)
    {
        ASSERT_TRUE(WriteBytesToFile(text, int(strlen(text)), folder + "/__info"));
        uint64_t expiration = 0;
        EXPECT_EQ(ReadCacheInfo(folder, expiration), valid) << text;
        EXPECT_EQ(expiration, 123u) << "the first line counts whenever there is one";
    }
}

TEST_F(DownloadCacheTest, CachedDownloadsBecomeEntriesAndReplaceOlderOnes)
{
    const std::string url = "http://127.0.0.1/bundles/level.corvid";
    for (bool compressed : {true, false})
        for (uint8_t seed : {uint8_t(1), uint8_t(2)})
        {
            const std::vector<WebArchiveEntry> files = {{"BuildPlayer-Bonus", PatternBytes(200000, seed)}, {"BuildPlayer-Bonus.sharedAssets", PatternBytes(70000, seed + 1)}};
            WebArchiveOptions options;
            options.compressed = compressed;
            LogCapture log;
            CorvidWebStream* stream = DecodeWebArchive(WriteWebArchive(files, options), 50000, url, 2);
            EXPECT_FALSE(stream->IsFailed()) << stream->GetError();
            EXPECT_TRUE(stream->CanLoad());
            const std::string entry = GetCacheEntryPath(Cache(), GetCacheEntryName(Cache(), url, 2), false);
            for (const WebArchiveEntry& file : files)
            {
                const std::string written = ReadText(entry + "/" + file.name);
                EXPECT_TRUE(written == std::string(file.bytes.begin(), file.bytes.end())) << file.name << " compressed " << compressed << " seed " << int(seed);
            }
            time_t written = 0;
            std::vector<std::string> names;
            ASSERT_TRUE(ReadEntryInfo(entry, written, &names));
            EXPECT_EQ(names, (std::vector<std::string>{"BuildPlayer-Bonus", "BuildPlayer-Bonus.sharedAssets"}));
            EXPECT_FALSE(RegularFileExists(entry + "/__lock"));
            ReleaseWebStream(stream);
            EXPECT_TRUE(List(Root() + "/Temp").empty()) << "the temporary folder became the entry";
        }
    size_t folders = 0;
    for (const std::string& item : List(Shared()))
        folders += DirectoryExists(item) ? 1 : 0;
    EXPECT_EQ(folders, 1u) << "the same URL and version replaced its entry";
}

TEST_F(DownloadCacheTest, HostileOrOversizedArchivesWriteNothingOutsideTheirFolder)
{
    for (const char* name : {"../../escaped", "/tmp/corvid-escaped", "__info", "sub/file"})
    {
        WebArchiveOptions options;
        options.compressed = false;
        CorvidWebStream* stream = DecodeWebArchive(WriteWebArchive({{"level0", PatternBytes(100, 1)}, {name, PatternBytes(100, 2)}}, options), 50000, "http://127.0.0.1/x", 0);
        EXPECT_EQ(stream->GetError(), "Invalid Corvid Web File (Can't read Directory).") << name;
        ReleaseWebStream(stream);
        EXPECT_TRUE(List(Root() + "/Temp").empty()) << name;
    }
    EXPECT_FALSE(RegularFileExists(GetLibraryFolder() + "/escaped"));
    EXPECT_FALSE(RegularFileExists("/tmp/corvid-escaped"));

    // No room: the cache is full of an entry that is in use.
    MakeEntry("busy", EntryInfo(time(nullptr)), 500);
    GetDownloadCache().OpenCache("Shared", 1000, false);
    WaitForScan();
    File locked;
    ASSERT_TRUE(locked.Open(Shared() + "/busy/level0", kFileModeRead, 0));
    ASSERT_TRUE(locked.LockExclusively());
    CorvidWebStream* stream = DecodeWebArchive(WriteWebArchive({{"level0", PatternBytes(900, 1)}}, WebArchiveOptions()), 50000, "http://127.0.0.1/y", 0);
    EXPECT_EQ(stream->GetError(), "Not enough space in cache to write file.");
    ReleaseWebStream(stream);
    EXPECT_TRUE(List(Root() + "/Temp").empty());
}
