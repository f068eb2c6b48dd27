/*
 * Calls from C# into native code and back are checked here through static methods of the managed
 * NativeProbes class. Arguments go in as an array of pointers, results come back boxed or as
 * strings, and the cases cover plain values, structs, UTF-8 text, native exceptions and a plugin
 * library.
 */
#include "MonoTestSupport.h"

#include "Runtime/Mono/MonoUtility.h"

#include <gtest/gtest.h>

class InternalCallTests : public testing::Test
{
protected:
    void SetUp() override { m_Manager = MakeLoadedTestManager(); }
    TestManagerPtr m_Manager;
};

TEST_F(InternalCallTests, RegisteredCallsAreReachedByFullManagedName)
{
    int a = 40, b = 2;
    void* addArguments[] = { &a, &b };
    MonoObject* sum = InvokeTestStatic("NativeProbes", "CallAdd", addArguments);
    // Fatal, since unboxing a null result would crash the run.
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(*static_cast<int*>(mono_object_unbox(sum)), 42);

    // Value types cross by reference, the result through an out reference.
    float x = 1, y = 2, z = 3, factor = 2;
    void* scaleArguments[] = { &x, &y, &z, &factor };
    MonoObject* scaled = InvokeTestStatic("NativeProbes", "CallScale", scaleArguments);
    ASSERT_NE(scaled, nullptr);
    // (1 + 2 + 3) * 2 = 12, so a component that is lost or left unscaled changes the sum.
    EXPECT_FLOAT_EQ(*static_cast<float*>(mono_object_unbox(scaled)), 12.0f);
}

TEST_F(InternalCallTests, StringsCrossAsUtf8BothWays)
{
    struct Case { const char* name; std::string text; };
    // The non-ASCII text has a two-byte and a three-byte UTF-8 sequence, so mixing up byte and
    // character counts would show.
    const Case cases[] = {
        { "short ascii", "plain" },
        { "non-ascii", "h\xC3\xA9llo \xE2\x9C\x93" },
        { "long ascii", std::string(300, 'a') },
        { "empty", "" },
    };
    for (const Case& c : cases)
    {
        void* arguments[] = { CppStringToScripting(c.text) };
        EXPECT_EQ(InvokeTestStaticString("NativeProbes", "CallEcho", arguments), "echo:" + c.text) << c.name;
    }
    // A null managed string converts to an empty one, as does one created from a null C string.
    EXPECT_EQ(ConvertScriptingStringToUtf8(nullptr), "");
    EXPECT_EQ(ConvertScriptingStringToUtf8(CreateScriptingString(nullptr)), "");
}

TEST_F(InternalCallTests, EngineExceptionCarriesTheFormattedMessageIntoTheScript)
{
    int value = 7;
    void* arguments[] = { &value };
    // The probe catches the exception in C# and returns its type and message joined by a bar; the
    // 7 shows that the argument was formatted in.
    EXPECT_EQ(InvokeTestStaticString("NativeProbes", "CatchEngineException", arguments),
              "CorvidEngine.CorvidException|Value 7 is not accepted");

    MonoObject* length = InvokeTestStatic("NativeProbes", "LongEngineExceptionLength", nullptr);
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(*static_cast<int*>(mono_object_unbox(length)), 5119);
}

TEST_F(InternalCallTests, PluginEntryPointIsReachedThroughTheNamedLibrary)
{
    int value = 14;
    void* arguments[] = { &value };
    MonoObject* tripled = InvokeTestStatic("NativeProbes", "CallPluginTriple", arguments);
    ASSERT_NE(tripled, nullptr);
    // 14 * 3 = 42.
    EXPECT_EQ(*static_cast<int*>(mono_object_unbox(tripled)), 42);

    // A missing entry point raises in the script, which returns the exception's type name.
    EXPECT_EQ(InvokeTestStaticString("NativeProbes", "CallPluginMissing", nullptr), "System.EntryPointNotFoundException");
}
