/*
 * Checks that preferences survive saving, damage and the sudden death of the writer. Some tests
 * hand bytes straight to ReadUserDefaultsFile to pin down the format: a header line, entries with
 * length-prefixed keys and values, and an end line with entry count and CRC-32. Others go through
 * a UserDefaults store, which loads its file on construction and writes it in Synchronize, so
 * reopening the same path shows what reached the disk. Captured log messages tell a quiet load
 * from a reported problem.
 */
#include <gtest/gtest.h>
#include <csignal>
#include <cstdint>
#include <limits>
#include <random>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>
#include "Platform/PlatformFolders.h"
#include "Platform/UserDefaults.h"
#include "Platform/UserDefaultsFile.h"
#include "Runtime/Utilities/FormatString.h"
#include "Platform/UserDefaultsTestSupport.h"

namespace
{
using Value = UserDefaultsValue;

// Keys and values that would break a format relying on separators, terminators or rounded numbers:
// embedded NULs and newlines, keys differing only in case, the ends of the integer ranges,
// negative zero, infinity and NaN. Strings with a NUL inside need an explicit length, or they
// would stop at it. One value even contains text shaped like the file's end line.
UserDefaultsEntries AwkwardEntries()
{
    return {
        { "", Value::MakeInteger('q', INT64_MIN) },
        { "Key", Value::MakeInteger('c', 1) },
        { "key", Value::MakeInteger('c', -128) },
        { std::string("bin\0\xff\n", 6), Value::MakeInteger('Q', -1) },
        { "with space\nand newline", Value::MakeString(std::string("line1\nline2 \0 end 0 00000000\n", 30)) },
        { "end", Value::MakeString("") },
        { "uint8", Value::MakeInteger('C', 255) },
        { "int16", Value::MakeInteger('s', -32768) },
        { "uint16", Value::MakeInteger('S', 65535) },
        { "int32", Value::MakeInteger('i', INT32_MIN) },
        { "uint32", Value::MakeInteger('I', UINT32_MAX) },
        { "long", Value::MakeInteger('l', INT64_MAX) },
        { "ulong", Value::MakeInteger('L', 7) },
        { "float", Value::MakeFloat(0.1f) },
        { "float -0", Value::MakeFloat(-0.0f) },
        { "float inf", Value::MakeFloat(-std::numeric_limits<float>::infinity()) },
        { "float tiny", Value::MakeFloat(std::numeric_limits<float>::denorm_min()) },
        { "double", Value::MakeDouble(0.1) },
        { "double max", Value::MakeDouble(std::numeric_limits<double>::max()) },
        { "double nan", Value::MakeDouble(std::numeric_limits<double>::quiet_NaN()) },
        { "utf8 \xc3\xa9\xe2\x82\xac", Value::MakeString("\xf0\x9f\x8e\xbf") },
    };
}

// A file with the given entry lines and a matching end line, so that only the entries are wrong.
std::string FileWithEntries(const std::string& header, const std::string& lines, size_t count)
{
    // The checksum covers everything before the end line. The count comes from the caller rather
    // than from the lines, so a test can state a wrong one under a valid checksum.
    std::string body = header + lines;
    uint32_t crc = uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())));
    return body + FormatString("end %zu %08x\n", count, crc);
}

// Only the expected keys are looked up, so extra entries in the store go unnoticed. The NaN entry
// passes only if operator== on values treats a NaN as equal to its stored copy.
void ExpectSameEntries(const UserDefaults& store, const UserDefaultsEntries& expected)
{
    for (const auto& [key, value] : expected)
    {
        std::optional<Value> stored = store.GetValue(key);
        ASSERT_TRUE(stored.has_value()) << key;
        EXPECT_TRUE(*stored == value) << key << " type " << stored->GetTypeCode() << " vs " << value.GetTypeCode();
    }
}
}

TEST(UserDefaultsFile, AnyKeyAndValueRoundTripsThroughTheStoreFile)
{
    TemporaryFolder folder;
    std::string path = folder.File("prefs");
    UserDefaultsEntries entries = AwkwardEntries();
    {
        // This store is gone before the next one opens, so the values compared below can only come
        // from the file.
        UserDefaults store(path);
        for (const auto& [key, value] : entries)
            store.SetValue(key, value);
        ASSERT_TRUE(store.Synchronize());
    }
    LogCapture log;
    UserDefaults reopened(path);
    ExpectSameEntries(reopened, entries);
    EXPECT_TRUE(log.Take().empty());
}

TEST(UserDefaultsFile, RejectsEveryCutOrFlippedByte)
{
    std::string file = WriteUserDefaultsFile({ { "a key", Value::MakeInteger('i', 12) }, { "f", Value::MakeFloat(1.5f) } });
    UserDefaultsEntries entries;
    std::string error;
    ASSERT_TRUE(ReadUserDefaultsFile(file.data(), file.size(), entries, error)) << error;
    // Every proper prefix must fail, the empty one included. The buffer stays whole and only the
    // size shrinks, so a reader that looked past the given size could wrongly succeed.
    for (size_t size = 0; size < file.size(); ++size)
        EXPECT_FALSE(ReadUserDefaultsFile(file.data(), size, entries, error)) << "cut at " << size;
    for (size_t at = 0; at < file.size(); ++at)
    {
        std::string damaged = file;
        // Flipping the lowest bit turns a digit 0 into 1, so the damaged file can still look well
        // formed. entries was filled by the good read above, and each failure has to leave it
        // empty.
        damaged[at] ^= 0x01;
        EXPECT_FALSE(ReadUserDefaultsFile(damaged.data(), damaged.size(), entries, error)) << "flip at " << at;
        EXPECT_TRUE(entries.empty());
    }
}

TEST(UserDefaultsFile, RejectsBadEntriesEvenWithAMatchingChecksum)
{
    const std::string header = "CorvidUserDefaults 1\n";
    struct Case { const char* name; std::string file; };
    // With a matching checksum, the entry rules alone must catch these. An entry reads as type
    // code, key length, key, value length, value: "c 1 k 3 128" is a signed byte k holding the
    // three characters 128, one above its maximum of 127. With "@ 1 k 1 ab" the length covers only
    // the a, leaving b where the line should end.
    const Case cases[] = {
        { "int8 out of range", FileWithEntries(header, "c 1 k 3 128\n", 1) },
        { "uint32 out of range", FileWithEntries(header, "I 1 k 10 4294967296\n", 1) },
        { "uint64 negative", FileWithEntries(header, "Q 1 k 2 -1\n", 1) },
        { "int64 overflow", FileWithEntries(header, "q 1 k 19 9223372036854775808\n", 1) },
        { "plus sign", FileWithEntries(header, "q 1 k 2 +5\n", 1) },
        { "trailing text in number", FileWithEntries(header, "q 1 k 2 5x\n", 1) },
        { "empty number", FileWithEntries(header, "d 1 k 0 \n", 1) },
        { "float out of range", FileWithEntries(header, "f 1 k 5 1e999\n", 1) },
        { "unknown type code", FileWithEntries(header, "x 1 k 1 1\n", 1) },
        { "repeated key", FileWithEntries(header, "q 1 k 1 1\nq 1 k 1 2\n", 2) },
        { "length past the end", FileWithEntries(header, "@ 1 k 99 ab\n", 1) },
        { "length overflow", FileWithEntries(header, "@ 1 k 99999999999999999999999 a\n", 1) },
        { "length shorter than field", FileWithEntries(header, "@ 1 k 1 ab\n", 1) },
        { "wrong count", FileWithEntries(header, "q 1 k 1 1\n", 2) },
        { "newer version", FileWithEntries("CorvidUserDefaults 2\n", "", 0) },
        { "other magic", FileWithEntries("CorvidUserDefault 1\n", "", 0) },
        { "bytes after the end line", FileWithEntries(header, "", 0) + "x" },
    };
    for (const Case& c : cases)
    {
        UserDefaultsEntries entries;
        std::string error;
        EXPECT_FALSE(ReadUserDefaultsFile(c.file.data(), c.file.size(), entries, error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    // The counterpart to the refusals: a header and an end line with no entries form a valid file.
    std::string empty = FileWithEntries(header, "", 0);
    UserDefaultsEntries entries;
    std::string error;
    EXPECT_TRUE(ReadUserDefaultsFile(empty.data(), empty.size(), entries, error)) << error;
}

TEST(UserDefaults, CorruptFileIsReportedOnceAndSetAsideNotOverwritten)
{
    TemporaryFolder folder;
    std::string path = folder.File("prefs");
    WriteFileBytes(path, "first damaged file");
    LogCapture log;
    {
        UserDefaults store(path);
        // Taking the messages here also empties the list, so the check after the next opening does
        // not see this report again.
        std::vector<std::string> messages = log.Take();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find("is corrupt"), std::string::npos) << messages[0];
        EXPECT_NE(messages[0].find(path + ".corrupt'"), std::string::npos) << messages[0];
        EXPECT_FALSE(store.GetValue("anything").has_value());
        EXPECT_EQ(ReadFileBytes(path + ".corrupt"), "first damaged file");

        // Setting the damaged file aside must leave the store usable: it starts empty, and a save
        // writes a good file under the original name.
        store.SetInteger("fresh", 3);
        EXPECT_TRUE(store.Synchronize());
    }
    {
        UserDefaults store(path);
        EXPECT_TRUE(log.Take().empty());
        EXPECT_EQ(store.GetValue("fresh")->GetIntegerValue(), 3);
    }

    // With .corrupt already taken, the second damaged file has to go to .corrupt.1, leaving the
    // first one as it was.
    WriteFileBytes(path, "second damaged file");
    UserDefaults store(path);
    EXPECT_EQ(log.Take().size(), 1u);
    EXPECT_EQ(ReadFileBytes(path + ".corrupt"), "first damaged file");
    EXPECT_EQ(ReadFileBytes(path + ".corrupt.1"), "second damaged file");
}

TEST(UserDefaults, FailedSaveIsReportedAndKeepsTheValues)
{
    TemporaryFolder folder;
    // A plain file stands where the store's path needs a folder, so the save cannot succeed. The
    // capture starts after the store is opened, which keeps the count to messages from the save.
    WriteFileBytes(folder.File("plain file"), "");
    UserDefaults store(folder.File("plain file/prefs"));
    store.SetInteger("kept", 5);
    LogCapture log;
    EXPECT_FALSE(store.Synchronize());
    std::vector<std::string> messages = log.Take();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("Failed to save preferences"), std::string::npos) << messages[0];
    EXPECT_EQ(store.GetValue("kept")->GetIntegerValue(), 5);
}

TEST(UserDefaults, StandardStoreLivesInTheHomeFolder)
{
    TemporaryFolder folder;
    std::string home = folder.File("home");
    PlatformSetHomeFolder(home);
    // The path is taken while the test's home folder is in force; the setting is replaced right
    // afterwards, before any check can fail.
    std::string path = GetDefaultUserDefaultsPath();
    PlatformSetHomeFolder(std::string());
    EXPECT_EQ(path, home + "/Library/Preferences/CorvidPlayer.prefs");

    // The path has to be set before the store is used, so that the value goes into the temporary
    // folder.
    SetStandardUserDefaultsPath(path);
    GetStandardUserDefaults().SetInteger("k", 1);
    EXPECT_TRUE(GetStandardUserDefaults().Synchronize());
    EXPECT_TRUE(std::filesystem::exists(path));
}

// A child saves in a loop and tells the parent after each completed save; it
// is killed at a random moment. The file must hold one whole snapshot, no
// older than the last save the child confirmed.
TEST(UserDefaults, WriterKilledMidSaveLeavesTheLastSavedState)
{
    TemporaryFolder folder;
    std::string path = folder.File("prefs");
    {
        UserDefaults store(path);
        // Written once and never again by the children, so each later snapshot must carry it over
        // from the loaded file.
        store.SetString("written once", "still here");
        ASSERT_TRUE(store.Synchronize());
    }
    // The fixed seed repeats the same delays on each run; where the kill lands in a save still
    // varies with timing.
    std::mt19937 random(12345);
    for (int round = 0; round < 12; ++round)
    {
        int pipeEnds[2];
        ASSERT_EQ(pipe(pipeEnds), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            close(pipeEnds[0]);
            UserDefaults store(path);
            std::optional<Value> counter = store.GetValue("counter");
            // Each round goes on from the number in the file, so the counter keeps rising across
            // all twelve rounds.
            for (int64_t i = counter ? counter->GetIntegerValue() + 1 : 1; i < 1000000; ++i)
            {
                store.SetInteger("counter", i);
                std::string payload;
                // A large payload makes a save long enough to be interrupted. For 12 it repeats
                // "12;" 33334 times, giving 100002 bytes, so both ends of the string tell which
                // save it belongs to.
                while (payload.size() < 100000)
                    payload += FormatString("%lld;", (long long)i);
                store.SetString("payload", payload);
                // The number is sent only after Synchronize has succeeded, so whatever the parent
                // reads is a finished save.
                if (!store.Synchronize() || write(pipeEnds[1], &i, sizeof(i)) != sizeof(i))
                    _exit(1);
            }
            // _exit skips destructors, so the child's copy of TemporaryFolder does not delete the
            // folder the parent still uses.
            _exit(0);
        }
        // While the parent held a write end, the draining loop below would never see the end of
        // the pipe and would hang.
        close(pipeEnds[1]);
        int64_t confirmed = 0;
        // These reads block until three saves are confirmed, so the kill comes while the child is
        // busy saving.
        for (int saves = 0; saves < 3; ++saves)
            ASSERT_EQ(read(pipeEnds[0], &confirmed, sizeof(confirmed)), ssize_t(sizeof(confirmed)));
        usleep(std::uniform_int_distribution<int>(0, 3000)(random));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status)) << "the writer stopped before it was killed";
        int64_t next;
        // The child may have confirmed more saves before it died. Reading until the pipe is empty
        // leaves the last of them in confirmed.
        while (read(pipeEnds[0], &next, sizeof(next)) == ssize_t(sizeof(next)))
            confirmed = next;
        close(pipeEnds[0]);

        LogCapture log;
        UserDefaults store(path);
        EXPECT_TRUE(log.Take().empty()) << "round " << round;
        ASSERT_TRUE(store.GetValue("counter").has_value());
        int64_t counter = store.GetValue("counter")->GetIntegerValue();
        // The kill may land after a rename but before the child's confirmation.
        EXPECT_TRUE(counter == confirmed || counter == confirmed + 1) << counter << " vs " << confirmed;
        std::string payload = store.GetValue("payload")->GetString();
        // The first and last numbers in the payload must both match the counter: for 12 it starts
        // with "12" and ends in "12;". A mix of two saves would differ at one end.
        EXPECT_EQ(payload.substr(0, payload.find(';')), std::to_string(counter));
        EXPECT_EQ(payload.substr(payload.size() - std::to_string(counter).size() - 1), std::to_string(counter) + ";");
        EXPECT_EQ(store.GetValue("written once")->GetString(), "still here");
    }
}
