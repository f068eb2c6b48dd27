/*
 * Pins down how log reports are classified, printed and passed on: mode bits map to a log type and
 * a console type, the text goes to standard output in a fixed layout, and callbacks may see or
 * alter a report on the way. CaptureConsole collects the printed text, while g_Logged holds what a
 * recording callback received. Callbacks and the recorded main thread are global state, so the
 * fixture removes the callbacks after each test, and the test that moves the main thread puts it
 * back itself.
 */
#include "Runtime/Utilities/LogAssert.h"

#include <gtest/gtest.h>
#include "Runtime/Threads/Thread.h"
#include "Support/LogCapture.h"

#include <string>
#include <thread>
#include <vector>

namespace
{
    struct CallbackEntry
    {
        std::string message;
        LogType type;
    };
    // Global because the callback signature has no user data argument. The tests that log from a
    // worker thread join it before they read this, so no lock is needed.
    std::vector<CallbackEntry> g_Logged;

    void RecordingCallback(const char* message, const char* stackTrace, LogType type)
    {
        g_Logged.push_back({message, type});
    }

    class LogAssertTest : public ::testing::Test
    {
    protected:
        void SetUp() override { g_Logged.clear(); }
        void TearDown() override
        {
            SetLogCallback(nullptr, false);
            SetLogPreFilterCallback(nullptr);
        }
    };

    // gtest keeps a single stdout capture at a time, so calls must not be nested, and a thread
    // started by the action has to be joined inside it for its output to be included.
    template<class Action>
    std::string CaptureConsole(Action action)
    {
        ::testing::internal::CaptureStdout();
        action();
        return ::testing::internal::GetCapturedStdout();
    }
}

TEST_F(LogAssertTest, ModeMapsToLogTypeAndConsoleType)
{
    // The two results are chosen separately: 0x2 | 0x10 is an error by type and still goes to
    // console type 1, and 0x1000 is a warning with console type 0.
    struct Case { int mode; LogType type; int console; };
    const Case cases[] = {
        {kLogModeError, kLogTypeError, 0},
        {kLogModeAssert, kLogTypeAssert, 1},
        {kLogModeScriptCreation, kLogTypeLog, 3},
        {kLogModeWarning, kLogTypeWarning, 2},
        {kLogModeFatal, kLogTypeError, 0},
        {kLogModeScriptLog, kLogTypeLog, 3},
        {kLogModeScriptWarning, kLogTypeWarning, 2},
        {kLogModeScriptError, kLogTypeError, 0},
        {kLogModeManagedException, kLogTypeException, 3},
        // Error bits win over assert and warning bits; exception wins over all.
        {0x2 | 0x10, kLogTypeError, 1},
        {0x2 | 0x80, kLogTypeAssert, 2},
        {0x20000 | 0x1, kLogTypeException, 0},
        {0x1000, kLogTypeWarning, 0},
        {0x0, kLogTypeLog, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.type, LogTypeForMode(c.mode)) << std::hex << c.mode;
        EXPECT_EQ(c.console, ConsoleTypeForMode(c.mode)) << std::hex << c.mode;
    }
}

TEST_F(LogAssertTest, ReportPrintsTwoLineForm)
{
    // The layout is message, line feed, console stack, space, line feed, then the location in
    // brackets. The stack is empty here, which leaves a line holding a lone space. Error number 0
    // is left out, while 5 adds its own field before the file name.
    std::string out = CaptureConsole([] {
        ReportLogMessage("Invalid job group ID", 0, "Runtime/Threads/JobScheduler", 184, kLogModeError, 0);
    });
    EXPECT_EQ("Invalid job group ID\n \n(Filename: Runtime/Threads/JobScheduler Line: 184)\n\n", out);

    out = CaptureConsole([] { ReportLogMessageString(std::string("Bad"), 5, "Runtime/Utilities/File", 288, kLogModeError, 0); });
    EXPECT_EQ("Bad\n \n(Error: 5 Filename: Runtime/Utilities/File Line: 288)\n\n", out);
}

TEST_F(LogAssertTest, CoreWithoutConsoleStackPrintsOneLineUnlessMessageHasLineFeed)
{
    struct Case { const char* message; int errorNumber; const char* expected; };
    const Case cases[] = {
        {"Oops", 0, "Oops (Filename: a/b Line: 7)\n"},
        {"Oops", 3, "Oops (Error: 3 Filename: a/b Line: 7)\n"},
        {"two\nlines", 0, "two\nlines \n(Filename: a/b Line: 7)\n\n"},
        {"two\nlines", 3, "two\nlines \n(Error: 3 Filename: a/b Line: 7)\n\n"},
    };
    for (const Case& c : cases)
    {
        // A null console stack selects the short form, with the location on the message's own
        // line. A line feed in the message moves the location to a line of its own and adds a
        // blank line after it.
        std::string out = CaptureConsole([&] { LogMessageCore(c.message, "trace", nullptr, c.errorNumber, "a/b", 7, kLogModeManagedException, 0, nullptr); });
        EXPECT_EQ(c.expected, out);
    }
}

TEST_F(LogAssertTest, PreFilterFillsConsoleStackAndMovesPositionButNotMessage)
{
    // The new file, line and console stack reach the output, but Hello is printed and not the
    // rewritten text: the change to the message is ignored there.
    SetLogPreFilterCallback([](std::string& message, std::string& stackTrace, std::string& consoleStack, int, std::string& file, int& line, int, int) {
        message = "rewritten";
        stackTrace = "at Foo()";
        consoleStack = "at Foo()";
        file = "Assets/Foo.cs";
        line = 12;
    });
    std::string out = CaptureConsole([] { ReportLogMessage("Hello", 0, "Runtime/X", 1, kLogModeScriptLog, 0); });
    EXPECT_EQ("Hello\nat Foo() \n(Filename: Assets/Foo.cs Line: 12)\n\n", out);
}

TEST_F(LogAssertTest, ScriptCallbackSeesMainThreadReportsOnlyUnlessThreaded)
{
    SetLogCallback(RecordingCallback, false);
    CaptureConsole([] { ReportLogMessage("main", 0, "f", 1, kLogModeScriptWarning, 0); });
    // The worker's report is still printed, since false limits the callback and not the console.
    std::string workerOut = CaptureConsole([] {
        std::thread([] { ReportLogMessage("worker", 0, "f", 2, kLogModeError, 0); }).join();
    });
    ASSERT_EQ(1u, g_Logged.size());
    EXPECT_EQ("main", g_Logged[0].message);
    EXPECT_EQ(kLogTypeWarning, g_Logged[0].type);
    EXPECT_EQ("worker\n \n(Filename: f Line: 2)\n\n", workerOut);

    SetLogCallback(RecordingCallback, true);
    CaptureConsole([] { std::thread([] { ReportLogMessage("worker", 0, "f", 2, kLogModeError, 0); }).join(); });
    ASSERT_EQ(2u, g_Logged.size());
    EXPECT_EQ("worker", g_Logged[1].message);
    EXPECT_EQ(kLogTypeError, g_Logged[1].type);
}

TEST_F(LogAssertTest, ScriptCallbackFollowsTheRecordedMainThread)
{
    SetLogCallback(RecordingCallback, false);
    std::string out = CaptureConsole([] {
        std::thread([] {
            SetMainThreadHandle();
            ReportLogMessage("new main", 0, "f", 1, kLogModeError, 0);
        }).join();
        ReportLogMessage("old main", 0, "f", 2, kLogModeError, 0);
    });
    // Restored before the assertion, because a failing ASSERT leaves the test at once and later
    // tests would run with an ended thread recorded as main.
    SetMainThreadHandle();
    ASSERT_EQ(1u, g_Logged.size());
    EXPECT_EQ("new main", g_Logged[0].message);
}

TEST_F(LogAssertTest, CaptureRecordsWhatTheReporterEmits)
{
    LogCapture log;
    SetLogCallback([](const char* message, const char*, LogType) { ReportLogMessage("nested", 0, "f", 9, kLogModeError, 0); }, false);
    CaptureConsole([] {
        ReportLogMessage("outer", 0, "Runtime/X", 1, kLogModeError, 42);
        LogMessageCore("managed", "at Foo()", nullptr, 0, "Assets/Foo.cs", 3, kLogModeManagedException, 0, nullptr);
    });
    std::vector<LogCapture::Entry> entries = log.Entries();
    ASSERT_EQ(2u, entries.size()) << "the nested report is dropped, the direct one is emitted";
    EXPECT_EQ("outer", entries[0].message);
    EXPECT_EQ("Runtime/X", entries[0].file);
    EXPECT_EQ(1, entries[0].line);
    EXPECT_EQ(42, entries[0].instanceID);
    EXPECT_EQ("managed", entries[1].message);
    EXPECT_EQ(kLogModeManagedException, entries[1].mode);
}

TEST_F(LogAssertTest, ReportFromInsideCallbackIsDroppedAndGuardResets)
{
    SetLogCallback([](const char* message, const char*, LogType type) {
        g_Logged.push_back({message, type});
        // Without the guard this call would enter the callback again and recurse without end. The
        // inner report is neither printed nor recorded.
        ReportLogMessage("nested", 0, "f", 9, kLogModeError, 0);
    }, false);
    std::string out = CaptureConsole([] { ReportLogMessage("outer", 0, "f", 1, kLogModeError, 0); });
    EXPECT_EQ("outer\n \n(Filename: f Line: 1)\n\n", out);
    ASSERT_EQ(1u, g_Logged.size());

    // The guard is released after the report, so the next one goes through.
    SetLogCallback(nullptr, false);
    out = CaptureConsole([] { ReportLogMessage("again", 0, "f", 2, kLogModeError, 0); });
    EXPECT_EQ("again\n \n(Filename: f Line: 2)\n\n", out);
}

TEST_F(LogAssertTest, PrintLinesSkipsEmptyLines)
{
    std::string out = CaptureConsole([] { PrintLinesToConsole("first\r\n\r\nsecond\n\nthird"); });
    EXPECT_EQ("first\nsecond\nthird\n", out);
}
