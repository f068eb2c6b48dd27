/*
 * Checks what script-side log calls deliver to the native log reporter. The fixture installs
 * RecordEntry as the log entry observer, each test invokes static methods of the managed
 * DebugProbes class, and the entries gathered in Logged() are compared with the expected message,
 * mode, file and instance ID. That list lives as long as the process, so it is emptied before each
 * test.
 */
#include "MonoTestSupport.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/LogAssert.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{
struct LoggedEntry
{
    std::string message;
    std::string file;
    int mode;
    int instanceID;
};

std::vector<LoggedEntry>& Logged()
{
    static std::vector<LoggedEntry> entries;
    return entries;
}

// Keeps four of the eight arguments. The message and file are copied into strings, so an entry
// stays valid after the caller's buffers are gone; neither pointer may be null.
void RecordEntry(const char* message, const char*, int, const char* file, int, int mode, int instanceID, const void*)
{
    Logged().push_back({message, file, mode, instanceID});
}

const char* const kDebugSource = "Runtime/ExportGenerated/iPhonePlayer-armv7/CorvidEngineDebug";
}

class DebugLogTests : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Manager = MakeLoadedTestManager();
        Logged().clear();
        // Installed after the manager has loaded, so messages logged during loading do not upset
        // the size checks.
        SetLogEntryObserver(&RecordEntry);
    }
    void TearDown() override { SetLogEntryObserver(nullptr); }

    TestManagerPtr m_Manager;
};

TEST_F(DebugLogTests, EachLevelReachesTheReporterWithItsModeAndTheBindingsSource)
{
    ConsoleCapture console;
    InvokeTestStatic("DebugProbes", "LogEach", nullptr);
    console.Finish();
    const std::vector<std::pair<std::string, int>> expected = {
        {"plain", kLogModeScriptLog}, {"Null", kLogModeScriptLog}, {"42", kLogModeScriptLog},
        {"1.5", kLogModeScriptWarning}, {"bad", kLogModeScriptError},
    };
    // Fatal on a mismatch, because the loop indexes Logged() by the expected count.
    ASSERT_EQ(Logged().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(Logged()[i].message, expected[i].first);
        EXPECT_EQ(Logged()[i].mode, expected[i].second) << expected[i].first;
        EXPECT_EQ(Logged()[i].file, kDebugSource);
        EXPECT_EQ(Logged()[i].instanceID, 0);
    }
}

TEST_F(DebugLogTests, ContextGivesItsInstanceIDAndLevelsAboveTwoAreErrors)
{
    Object* context = CreateObjectOfClass(kClassIDEditorExtension, kInstanceIDNone, kMemBaseObject, kCreationModeNormal);
    struct Case { int level; int mode; };
    // Levels 0 and 1 have modes of their own; 2, 7 and -1 all give 0x4100, so a negative level
    // counts as an error too.
    const Case cases[] = {{0, 0x4400}, {1, 0x4200}, {2, 0x4100}, {7, 0x4100}, {-1, 0x4100}};
    ConsoleCapture console;
    for (const Case& c : cases)
    {
        int level = c.level;
        void* arguments[] = {&level, ObjectToScriptingObject(context)};
        InvokeTestStatic("DebugProbes", "LogWithContext", arguments);
    }
    console.Finish();
    ASSERT_EQ(Logged().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        EXPECT_EQ(Logged()[i].mode, cases[i].mode) << cases[i].level;
        EXPECT_EQ(Logged()[i].instanceID, context->GetInstanceID());
    }
    DestroyObjectNow(context);
}

TEST_F(DebugLogTests, WarningAndErrorOfNullRaiseInTheCallerAndLogNothing)
{
    for (bool warning : {true, false})
    {
        void* arguments[] = {&warning};
        EXPECT_EQ(InvokeTestStaticString("DebugProbes", "NullMessageRaises", arguments), "System.NullReferenceException");
    }
    EXPECT_TRUE(Logged().empty());
}
