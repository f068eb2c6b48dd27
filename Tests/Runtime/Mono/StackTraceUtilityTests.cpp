/*
 * Drives the managed stack-trace helpers through a loaded manager, and the native parser that
 * reads a file and line out of a trace. One test splits an exception thrown by a test script into
 * message and stack; another cleans a raw trace and feeds the result to the parser. The last needs
 * no manager and calls the parser alone.
 */
#include "MonoTestSupport.h"

#include "Runtime/Mono/MonoUtility.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::HasSubstr;

class StackTraceUtilityTests : public testing::Test
{
protected:
    void SetUp() override { m_Manager = MakeLoadedTestManager(); }

    // Passing an exception slot makes Mono store what the script throws there instead of leaving
    // it unhandled; the result is null when the method returns normally.
    MonoObject* CatchFrom(const char* className, const char* methodName)
    {
        MonoObject* exception = nullptr;
        mono_runtime_invoke(TestScriptMethod(className, methodName), nullptr, nullptr, &exception);
        return exception;
    }

    std::string Postprocess(MonoString* text)
    {
        MonoBoolean strip = 1;
        // Mono takes a reference argument as the object pointer itself and a value type as a
        // pointer to its storage, hence the address for strip alone.
        void* arguments[] = { text, &strip };
        MonoObject* result = m_Manager->CallStaticScriptMethod(m_Manager->GetCommonClasses().postprocessStacktrace, arguments);
        return ConvertScriptingStringToUtf8(reinterpret_cast<MonoString*>(result));
    }

    TestManagerPtr m_Manager;
};

TEST_F(StackTraceUtilityTests, InnerExceptionsGiveTheInnermostMessageAndRethrowLines)
{
    MonoObject* exception = CatchFrom("Thrower", "ThrowWithInnerExceptions");
    ASSERT_NE(exception, nullptr);
    MonoString* message = nullptr;
    MonoString* stack = nullptr;
    // message and stack go in by address so that the managed method can write them back.
    void* arguments[] = { exception, &message, &stack };
    m_Manager->CallStaticScriptMethod(m_Manager->GetCommonClasses().extractStringFromExceptionInternal, arguments);

    EXPECT_EQ(ConvertScriptingStringToUtf8(message), "ArgumentException: innermost");
    std::string text = ConvertScriptingStringToUtf8(stack);
    size_t middle = text.find("Rethrow as InvalidOperationException: middle\n");
    // The outer exception's message is only blanks: its bare type name.
    size_t outer = text.find("Rethrow as ApplicationException\n");
    ASSERT_NE(middle, std::string::npos) << text;
    ASSERT_NE(outer, std::string::npos) << text;
    EXPECT_LT(middle, outer);
    // A name that is not found gives npos, the largest size_t, so its absence fails here too.
    EXPECT_LT(text.find("ThrowWithInnerExceptions"), middle) << "innermost stack first";
}

TEST_F(StackTraceUtilityTests, PostprocessingStripsNoiseAndMarksSourcePositions)
{
    EXPECT_EQ(Postprocess(nullptr), "");
    std::string raw =
        "  at System.Collections.Hashtable.Add (System.Object key) [0x00001] in <abcdef>:0 \n"
        "  at System.Reflection.MonoMethod.Invoke (System.Object obj) [0x00032] in <abcdef>:0 \n"
        "  at (wrapper managed-to-native) CorvidTests.NativeProbes.Add(int,int)\n"
        "  at CorvidTests.Thrower.ThrowFromScript () [0x00001] in C:\\Project\\Assets\\Thrower.cs:10 \n"
        "--- End of inner exception stack trace ---\n";
    std::string processed = Postprocess(CppStringToScripting(raw));
    // Of the five raw lines two survive, without their bracketed offsets; the <abcdef>:0 position
    // is dropped and the real one is rewritten with forward slashes.
    EXPECT_EQ(processed,
        "System.Reflection.MonoMethod.Invoke (System.Object obj)\n"
        "CorvidTests.Thrower.ThrowFromScript () (at C:/Project/Assets/Thrower.cs:10)\n");

    std::string file;
    int line = 0;
    ExtractFileAndLineFromStackTrace(processed, "/project", file, line);
    EXPECT_EQ(file, "C:/Project/Assets/Thrower.cs");
    EXPECT_EQ(line, 10);
}

TEST(StackTraceFileAndLine, AbsoluteFramesOutsideTheProjectGiveWayToRelativeOnes)
{
    struct Case { const char* trace; const char* file; int line; };
    // In the second row lib.cs and x.cs are absolute and outside /project, so the search goes on
    // to Assets/E.cs:5. With no better frame, as in the fourth, the absolute one stands; without a
    // position the line is -1.
    const Case cases[] = {
        { "A:B () (at Assets/A.cs:3)\nC:D () (at Assets/C.cs:4)\n", "Assets/A.cs", 3 },
        { "A:B () (at /usr/src/lib.cs:3)\nC:D () (at /other/x.cs:9)\nE:F () (at Assets/E.cs:5)\n", "Assets/E.cs", 5 },
        { "A:B () (at /project/Assets/A.cs:7)\nE:F () (at Assets/E.cs:5)\n", "/project/Assets/A.cs", 7 },
        { "A:B () (at /usr/src/lib.cs:3)\n", "/usr/src/lib.cs", 3 },
        { "A:B ()\n", "", -1 },
    };
    for (const Case& c : cases)
    {
        std::string file;
        int line = 0;
        ExtractFileAndLineFromStackTrace(c.trace, "/project", file, line);
        EXPECT_EQ(file, c.file) << c.trace;
        EXPECT_EQ(line, c.line) << c.trace;
    }
}
