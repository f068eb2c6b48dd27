#include "MonoTestSupport.h"
#include "ScriptComponentFixture.h"
#include "Support/LogCapture.h"

#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

using testing::HasSubstr;

namespace
{
    const int kScriptErrorMode = 2052;
    // Strings carry the alignment bit of their type-tree node besides their own flags.
    const int kAlignMetaFlag = 0x8000;

    std::set<int> FilledSlots(const MonoScript& script)
    {
        std::set<int> slots;
        for (size_t i = 0; i < script.GetMethodCache().size(); ++i)
        {
            if (script.GetMethodCache()[i] != nullptr)
                slots.insert((int)i);
        }
        return slots;
    }

    int MessageSlot(const MessageIdentifier& message)
    {
        return kMessageSlotBase + message.messageID;
    }
}

TEST(ScriptAsset, MethodCacheTakesValidSignaturesAndReportsTheRest)
{
    TestManagerPtr manager = MakeLoadedTestManager();
    struct Case
    {
        const char* className;
        ScriptState state;
        std::set<int> slots;
        const char* error;  // empty: nothing logged
    };
    const Case cases[] = {
        { "UpdateWithParameter", kScriptStateMonoBehaviour, {}, "Script error: Update() can not take parameters." },
        { "CoroutineStart", kScriptStateMonoBehaviour, { kSlotCoroutineStart }, "" },
        { "PlainStart", kScriptStateMonoBehaviour, { kSlotStart, kSlotCoroutineStart }, "" },
        { "CoroutineAwake", kScriptStateMonoBehaviour, {}, "Script error: Awake() can not be a coroutine." },
        { "FloatAudioFilter", kScriptStateMonoBehaviour, { kSlotAudioFilterRead }, "" },
        { "DoubleAudioFilter", kScriptStateMonoBehaviour, {},
          "Script error: OnAudioFilterRead.\nThe function parameters have to be of type: Single[] and Int32.\nThe function will be ignored." },
        { "ShortAudioFilter", kScriptStateMonoBehaviour, {},
          "Script error: OnAudioFilterRead.\nThe function must have exactly 2 parameters.\nThe function will be ignored." },
        { "CollisionReceiver", kScriptStateMonoBehaviour, { MessageSlot(kOnCollisionEnter) }, "" },
        { "IntCollisionReceiver", kScriptStateMonoBehaviour, {},
          "Script error: OnCollisionEnter\nThis message parameter has to be of type: Collision\nThe message will be ignored." },
        { "PauseReceiver", kScriptStateMonoBehaviour, { MessageSlot(kOnApplicationPause) }, "" },
        { "IntPauseReceiver", kScriptStateMonoBehaviour, {},
          "Script error: OnApplicationPause\nThis message parameter has to be of type: \nThe message will be ignored." },
        { "TwoParameterPause", kScriptStateMonoBehaviour, {},
          "Script error: OnApplicationPause\nThe message must have 0 or 1 parameters.\nThe message will be ignored." },
        { "QuitWithParameter", kScriptStateMonoBehaviour, {},
          "Script error: OnApplicationQuit\nThe message may not have any parameters.\nThe message will be ignored." },
        { "ProbeSettings", kScriptStateScriptableObject, {}, "" },
        { "NotAScript", kScriptStateNeither, {}, "" },
        { "NoSuchScriptClass", kScriptStateClassNotFound, {}, "" },
        { "AbstractScript", kScriptStateAbstract, {}, "" },
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        MonoScript* script = ScriptFixture::NewScript(*manager, c.className);
        EXPECT_EQ(script->GetScriptState(), c.state) << c.className;
        EXPECT_EQ(FilledSlots(*script), c.slots) << c.className;
        std::vector<LoggedEntry> entries = log.Take();
        if (*c.error == '\0')
            EXPECT_TRUE(entries.empty()) << c.className << ": " << (entries.empty() ? "" : entries[0].message);
        else
        {
            ASSERT_EQ(entries.size(), 1u) << c.className;
            EXPECT_EQ(entries[0].message, c.error) << c.className;
            EXPECT_EQ(entries[0].mode, kScriptErrorMode);
            EXPECT_EQ(entries[0].instanceID, script->GetInstanceID());
        }
        DestroyObjectNow(script);
    }
}

TEST(ScriptAsset, MethodsByNameStopAtTheScriptBaseAndDerivedMethodsWin)
{
    TestManagerPtr manager = MakeLoadedTestManager();
    MonoScript* script = ScriptFixture::NewScript(*manager, "EarlyProbe");
    const ScriptMethodsByName& methods = script->GetMethodsByName();
    ASSERT_EQ(methods.count("Update"), 1u) << "a base script's methods are found";
    EXPECT_EQ(methods.count("GetInstanceID"), 0u) << "the engine's own base classes are not entered";
    EXPECT_EQ(mono_class_get_name(mono_method_get_class(methods.at("Update"))), std::string("LifecycleProbe"));
    EXPECT_EQ(script->GetScriptFullClassName(), "CorvidTests.EarlyProbe");
    DestroyObjectNow(script);
}

TEST(ScriptAsset, FieldsRoundTripThroughTheWriterAndDescribeThemselves)
{
    TestManagerPtr manager = MakeLoadedTestManager();
    MonoScript* written = ScriptFixture::NewScript(*manager, "PlainStart");
    written->SetExecutionOrder(-25);
    written->SetPropertiesHash(0xCAFEF00Du);
    written->SetEditorScript(true);

    MonoScript* read = static_cast<MonoScript*>(CreateObjectOfClass(kClassIDMonoScript, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    CopyThroughWriter(*written, *read);
    EXPECT_STREQ(read->GetName(), "PlainStart");
    EXPECT_EQ(read->GetExecutionOrder(), -25);
    EXPECT_EQ(read->GetPropertiesHash(), 0xCAFEF00Du);
    EXPECT_EQ(read->GetScriptClassName(), "PlainStart");
    EXPECT_EQ(read->GetNameSpace(), "CorvidTests");
    EXPECT_EQ(read->GetAssemblyName(), "CorvidTestScripts.dll");
    EXPECT_TRUE(read->IsEditorScript());
    read->WakeUp(kWakeUpLoadedOnMainThread);
    EXPECT_EQ(read->GetScriptClass(), TestScriptClass("PlainStart"));

    TypeTree tree;
    TypeTreeGenerateTransfer generate(tree, kNoTransferOptions, written, sizeof(MonoScript));
    written->TransferTypeTree(generate);
    std::vector<std::string> names;
    std::vector<int> flags;
    for (const TypeTree& child : tree.m_Children)
    {
        names.push_back(child.m_Name);
        flags.push_back(child.m_MetaFlag & ~kAlignMetaFlag);
    }
    EXPECT_EQ(tree.m_Version, 4);
    EXPECT_EQ(names, (std::vector<std::string>{ "m_Name", "m_ExecutionOrder", "m_PropertiesHash", "m_ClassName", "m_Namespace", "m_AssemblyName", "m_IsEditorScript" }));
    EXPECT_EQ(std::vector<int>(flags.begin() + 1, flags.end()), (std::vector<int>{ 16, 16, 16, 16, 16, 1 }));
    DestroyObjectNow(read);
    DestroyObjectNow(written);
}

TEST(ScriptAsset, ScriptMadeForAClassNamesItsModuleByDisplayName)
{
    TestManagerPtr manager = MakeLoadedTestManager();
    MonoScript* script = MonoScript::CreateScriptForClass(TestScriptClass("PlainStart"));
    ASSERT_NE(script, nullptr);
    EXPECT_THAT(script->GetAssemblyName(), testing::StartsWith("CorvidTestScripts, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null"));
    EXPECT_EQ(script->GetScriptClass(), TestScriptClass("PlainStart")) << "the display name resolves the class again";
    EXPECT_EQ(manager->FindScriptByClass(TestScriptClass("PlainStart")), script);
    DestroyObjectNow(script);
}
