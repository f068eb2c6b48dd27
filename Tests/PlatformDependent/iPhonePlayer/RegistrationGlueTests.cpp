/*
 * Checks the start-up glue: text conversion to UTF-16, the effects of registering managed modules,
 * and the class registry's contents. The gyroscope flag, the held plugin answers, the script
 * message queue and the class registry are process-wide, so the tests set, reset or measure that
 * state before relying on it.
 */
#include "Platform/Plugins/PluginAnswers.h"
#include "Runtime/Misc/ScriptMessageQueue.h"
#include <gtest/gtest.h>
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "PlatformDependent/iPhonePlayer/RegistrationGlue.h"
#include "EngineClasses.h"

TEST(RegistrationGlueTest, Utf8ToUtf16)
{
    typedef std::vector<uint16_t> Units;
    struct Case { const char* name; std::string bytes; bool ok; Units units; };
    // Three outcomes are told apart. Malformed bytes fail and leave no output, even after good
    // text. Well-formed sequences for surrogates or values beyond U+10FFFF succeed with 0xFFFD. A
    // sequence cut off by the end of the text succeeds and is dropped. For the pair, F0 9F 98 80
    // is U+1F600; less 0x10000 that is 0xF600, whose upper ten bits 0x3D give 0xD83D and lower ten
    // 0x200 give 0xDE00.
    const Case cases[] = {
        {"ascii", "Az", true, {'A', 'z'}},
        {"empty", "", true, {}},
        {"euro", "\xE2\x82\xAC", true, {0x20AC}},
        {"two-byte", "\xC3\xA9", true, {0xE9}},
        {"emoji as a surrogate pair", "\xF0\x9F\x98\x80", true, {0xD83D, 0xDE00}},
        {"highest code point", "\xF4\x8F\xBF\xBF", true, {0xDBFF, 0xDFFF}},
        {"embedded nul", std::string("a\0b", 3), true, {'a', 0, 'b'}},
        {"lone continuation byte", "\x80", false, {}},
        {"bad byte after good text", "ab\xFF", false, {}},
        {"overlong two-byte", "\xC0\xAF", false, {}},
        {"overlong three-byte", "\xE0\x80\xAF", false, {}},
        {"overlong four-byte", "\xF0\x80\x80\xAF", false, {}},
        {"bad continuation", "\xE2\x28\xA1", false, {}},
        {"bad third byte", "\xE2\x82\x28", false, {}},
        {"five-byte lead", "\xF8\x88\x80\x80\x80", false, {}},
        {"surrogate code point", "\xED\xA0\x80", true, {0xFFFD}},
        {"beyond U+10FFFF", "x\xF4\x90\x80\x80", true, {'x', 0xFFFD}},
        {"cut off at the end", "ab\xE2\x82", true, {'a', 'b'}},
        {"cut off four-byte", "\xF0\x9F\x98", true, {}},
    };
    for (const Case& c : cases)
    {
        // The leftover unit shows that the output is replaced, not appended to, and is emptied on
        // failure as well.
        Units units{0x1234};
        EXPECT_EQ(c.ok, Utf8ToUtf16(c.bytes, units)) << c.name;
        EXPECT_EQ(c.units, units) << c.name;
    }
}

TEST(RegistrationGlueTest, ManagedModuleRegistrationTurnsTheGyroscopeStartOff)
{
    // Switched on first, so that the false below must come from the registration.
    SetGyroscopeStartEnabled(true);
    RegisterManagedModules();
    EXPECT_FALSE(IsGyroscopeStartEnabled());
}

TEST(RegistrationGlueTest, PluginAnswersReachTheScriptMessageQueueAsTheNextFrameBegins)
{
    PluginAnswers::Reset();
    RegisterManagedModules();
    // The queue is shared and may already hold messages, so the test compares against this count
    // instead of zero.
    const size_t before = GetScriptMessageQueue().GetCount();
    PluginAnswers::Hold("Receiver", "Answered", "payload");
    // Holding an answer must not post it; the count rises by one in BeginFrame.
    EXPECT_EQ(before, GetScriptMessageQueue().GetCount());
    PluginAnswers::BeginFrame();
    EXPECT_EQ(before + 1, GetScriptMessageQueue().GetCount());
    // Leaves no held answer behind for tests that run later in the same process.
    PluginAnswers::Reset();
}

TEST(RegistrationGlueTest, NativeClassesCoverTheManagersAndTheirBases)
{
    RegisterEngineClassesOnce();
    struct Case { const char* name; ClassID classID; bool isAbstract; };
    const Case cases[] = {
        {"Object", kClassIDObject, true}, {"GlobalGameManager", kClassIDGlobalGameManager, true},
        {"GameObject", kClassIDGameObject, false}, {"Behaviour", kClassIDBehaviour, true},
        {"PlayerSettings", kClassIDPlayerSettings, false}, {"InputManager", kClassIDInputManager, false},
        {"RenderManager", kClassIDRenderManager, false}, {"TimeManager", kClassIDTimeManager, false},
        {"MonoManager", kClassIDMonoManager, false}, {"PreloadData", kClassIDPreloadData, false},
        {"MonoScript", kClassIDMonoScript, false}, {"MonoBehaviour", kClassIDMonoBehaviour, false},
        {"QualitySettings", kClassIDQualitySettings, false}, {"ResourceManager", kClassIDResourceManager, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.classID, ClassNameToClassID(c.name)) << c.name;
        const ClassInfo* info = FindClassInfo(c.classID);
        // Stops the test on a null result, because the next line dereferences info.
        ASSERT_NE(nullptr, info) << c.name;
        EXPECT_EQ(c.isAbstract, info->isAbstract) << c.name;
    }
    EXPECT_TRUE(IsClassIDDerivedFrom(kClassIDRenderManager, kClassIDGlobalGameManager));
}
