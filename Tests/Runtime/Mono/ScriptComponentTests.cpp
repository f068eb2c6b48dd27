/*
 * Checks the life of script components from creation to destruction: when Awake, Start, Update,
 * OnEnable, OnDisable and OnDestroy run, in what order, and what is logged when a script fails or
 * can't be used. The managed probe classes write each callback to a static log, and a test drives
 * the native side with UpdatePass or a delayed-call drain, then compares TakeLog with the exact
 * expected sequence. Since TakeLog also empties the log, each expectation covers only what ran
 * since the last call. The closing test leaves components aside and checks which module names the
 * script manager agrees to load.
 */
#include "MonoTestSupport.h"
#include "ScriptComponentFixture.h"
#include "Support/LogCapture.h"

#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/GameObjectServices.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Export/GameObjectExport.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/ScriptComponentHooks.h"
#include "Runtime/Misc/WorldPlaying.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Scripting/ScriptingUtility.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

using Corvid::GameObject;
using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;

namespace
{
    const int kAnyDrain = DelayedCallManager::kRunDynamicFrameRate;

    // The 1-based line of the first line holding the text; 0 when there is none.
    int SourceLineOf(const std::string& file, const std::string& text)
    {
        std::string source;
        const char* root = getenv("CORVID_SOURCE_DIR");
        if (root == nullptr || !ReadFileToString(std::string(root) + "/" + file, source))
            return 0;
        size_t at = source.find(text);
        return at == std::string::npos ? 0 : 1 + (int)std::count(source.begin(), source.begin() + at, '\n');
    }

    void SetProbeFlag(const char* field, bool value)
    {
        MonoClassField* flag = mono_class_get_field_from_name(TestScriptClass("LifecycleProbe"), field);
        // Mono copies a static field's value through the pointer it is given, so the flag goes
        // through a MonoBoolean, which has the size of a managed bool, and not through the C++
        // bool.
        MonoBoolean stored = value;
        mono_field_static_set_value(mono_class_vtable(mono_domain_get(), TestScriptClass("LifecycleProbe")), flag, &stored);
    }
}

// A loaded script manager, a clock, the delayed-call drains and game objects torn down afterwards.
class ScriptComponent : public testing::Test
{
protected:
    // The script manager is loaded first because the log is read through managed code. The closing
    // TakeLog discards whatever the static log still holds, so a test starts from an empty one.
    void SetUp() override
    {
        m_Manager = MakeLoadedTestManager();
        m_Frame = std::make_unique<TestFrameManagers>();
        InstallGameObjectUtilityServices();
        TakeLog();
    }

    void TearDown() override
    {
        // Cleared before anything is destroyed: a probe that still had destroySelfInOnDestroy set
        // would destroy itself again from OnDestroy during this clean-up. Both are static fields,
        // so they don't go away with the components.
        SetProbeFlag("destroySelfInOnDestroy", false);
        SetProbeFlag("destroySelfInUpdate", false);
        // Objects are found again by instance ID because a test may have destroyed them already;
        // DestroyTestGameObject accepts the null that the lookup then gives. Scripts follow the
        // game objects, so components go while their script is still there, and the frame managers
        // go after both.
        for (InstanceID gameObject : m_GameObjects)
            DestroyTestGameObject(static_cast<GameObject*>(LookupInstanceMap(gameObject)));
        for (InstanceID script : m_Scripts)
            DestroyObjectNow(LookupInstanceMap(script));
        m_Frame.reset();
        SetGameObjectServices(nullptr);
        // Puts back the playing state for the next test, since the test of unusable scripts ends
        // with it set to false.
        SetWorldPlaying(true);
    }

    GameObject* Make(const char* name)
    {
        GameObject* gameObject = NewTestGameObject(name);
        // Inserted at the front, so TearDown destroys the newest game object first.
        m_GameObjects.insert(m_GameObjects.begin(), gameObject->GetInstanceID());
        return gameObject;
    }

    MonoScript* Script(const char* className, int executionOrder = 0)
    {
        MonoScript* script = ScriptFixture::NewScript(*m_Manager, className);
        script->SetExecutionOrder(executionOrder);
        m_Scripts.push_back(script->GetInstanceID());
        return script;
    }

    // Makes a new game object and a new script asset on each call, so two components of the same
    // class added this way don't share a script and one can lose its script without the other.
    // Awake and OnEnable have already run when this returns.
    MonoBehaviour* Add(const char* className, int executionOrder = 0)
    {
        return ScriptFixture::AddScript(*Make(className), *Script(className, executionOrder));
    }

    // A component as a loaded level makes it: attached, its script read, woken as loaded.
    MonoBehaviour* Load(const char* className)
    {
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(CreateObjectOfClass(kClassIDMonoBehaviour, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
        Make(className)->AttachComponent(*behaviour);
        behaviour->SetScript(PPtr<MonoScript>(Script(className)));
        // The wake mode is what sets this apart from Add: a component woken as loaded has its
        // Awake queued for the next drain of the delayed calls instead of run inside WakeUp.
        behaviour->WakeUp(kWakeUpLoadedOnMainThread);
        return behaviour;
    }

    // Returns the callbacks logged since the last call, in order and separated by spaces, and
    // leaves the log empty.
    std::string TakeLog() { return InvokeTestStaticString("LifecycleProbe", "TakeLog", nullptr); }

    // Declared first and so destroyed last: the script manager outlives the other members.
    TestManagerPtr m_Manager;
    std::unique_ptr<TestFrameManagers> m_Frame;
    std::vector<InstanceID> m_GameObjects;
    std::vector<InstanceID> m_Scripts;
};

TEST_F(ScriptComponent, LoadedComponentsAwakeInTheNextDrainAndOnesMadeByCodeAtOnce)
{
    Load("StartOnlyProbe");
    EXPECT_EQ(TakeLog(), "") << "nothing runs while the level loads";
    // One drain is enough for both callbacks: Start follows Awake without waiting for another
    // drain.
    m_Frame->Delayed().Update(kAnyDrain);
    EXPECT_EQ(TakeLog(), "StartOnlyProbe.Awake StartOnlyProbe.Start");

    Add("StartOnlyProbe");
    EXPECT_EQ(TakeLog(), "StartOnlyProbe.Awake");
    // With no Update to call, the pass never reaches this component, so its Start can only come
    // from the queued call that the next drain runs.
    GetBehaviourManager().UpdatePass();
    EXPECT_EQ(TakeLog(), "") << "a script without Update takes no part in the pass";
    m_Frame->Delayed().Update(kAnyDrain);
    EXPECT_EQ(TakeLog(), "StartOnlyProbe.Start");
}

TEST_F(ScriptComponent, StartRunsOnceBeforeTheFirstPassThroughEnableAndDisable)
{
    MonoBehaviour* probe = Add("LifecycleProbe");
    EXPECT_EQ(TakeLog(), "LifecycleProbe.Awake LifecycleProbe.OnEnable");
    probe->SetEnabled(false);
    probe->SetEnabled(true);
    EXPECT_EQ(TakeLog(), "LifecycleProbe.OnDisable LifecycleProbe.OnEnable");
    // Start is still queued here, as no drain has run. The pass has to run it itself just ahead of
    // the first Update, and the enable and disable before it must not have used it up.
    GetBehaviourManager().UpdatePass();
    EXPECT_EQ(TakeLog(), "LifecycleProbe.Start LifecycleProbe.Update");
    probe->SetEnabled(false);
    probe->SetEnabled(true);
    // Had the pass left the queued Start behind, or had enabling again queued another, this drain
    // would log a second Start.
    m_Frame->Delayed().Update(kAnyDrain);
    GetBehaviourManager().UpdatePass();
    EXPECT_EQ(TakeLog(), "LifecycleProbe.OnDisable LifecycleProbe.OnEnable LifecycleProbe.Update");
    probe->GetGameObject().MakeInactive(0);
    GetBehaviourManager().UpdatePass();
    EXPECT_EQ(TakeLog(), "LifecycleProbe.OnDisable") << "an inactive game object leaves the pass";
}

TEST_F(ScriptComponent, ExecutionOrderOrdersThePass)
{
    // Added from the highest order to the lowest, so a pass that merely followed the order of
    // adding would give the reverse of the expected log.
    Add("LateProbe", 5);
    Add("LifecycleProbe", 0);
    Add("EarlyProbe", -5);
    TakeLog();
    // Runs the queued Starts now, so the pass below logs nothing but Update calls.
    m_Frame->Delayed().Update(kAnyDrain);
    TakeLog();
    GetBehaviourManager().UpdatePass();
    EXPECT_EQ(TakeLog(), "EarlyProbe.Update LifecycleProbe.Update LateProbe.Update");
}

TEST_F(ScriptComponent, AnExceptionInUpdateIsLoggedWithItsSourceAndThePassGoesOn)
{
    MonoBehaviour* thrower = Add("UpdateThrower");
    // Order 1 puts this probe after the thrower, whose order is 0, so its entries in the log prove
    // that the pass went on past the exception.
    Add("LifecycleProbe", 1);
    TakeLog();
    LogCapture log;
    GetBehaviourManager().UpdatePass();
    EXPECT_EQ(TakeLog(), "LifecycleProbe.Start LifecycleProbe.Update");
    std::vector<LoggedEntry> entries = log.Take();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, "InvalidOperationException: update failed");
    EXPECT_THAT(entries[0].file, EndsWith("Scripts/ScriptComponentProbes.cs"));
    // The expected line is looked up in the script source, so editing that file doesn't break the
    // test as long as the quoted message first appears on the line that throws.
    EXPECT_EQ(entries[0].line, SourceLineOf("Tests/Runtime/Mono/Managed/Scripts/ScriptComponentProbes.cs", "\"update failed\""));
    EXPECT_EQ(entries[0].mode, kLogModeManagedException);
    EXPECT_EQ(entries[0].instanceID, thrower->GetInstanceID());

    // Once started, the behaviours are called together from managed code: the report is the same.
    ConsoleCapture console;
    GetBehaviourManager().UpdatePass();
    std::string printed = console.Finish();
    EXPECT_GE(thrower->GetStartedPassCallSlot(kUpdatePassKind), 0) << "bound for the managed loop";
    EXPECT_EQ(TakeLog(), "LifecycleProbe.Update");
    std::vector<LoggedEntry> again = log.Take();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].message, entries[0].message);
    EXPECT_EQ(again[0].file, entries[0].file);
    EXPECT_EQ(again[0].line, entries[0].line);
    EXPECT_EQ(again[0].instanceID, entries[0].instanceID);
    // The printed trace must name the script's own method but show neither the dispatcher nor the
    // delegate call between it and native code, so the managed loop stays out of what a user
    // reads.
    EXPECT_THAT(printed, HasSubstr("CorvidTests.UpdateThrower.Update"));
    EXPECT_THAT(printed, Not(HasSubstr("BehaviourPassDispatcher")));
    EXPECT_THAT(printed, Not(HasSubstr("delegate-invoke")));
}

TEST_F(ScriptComponent, DestroyImmediateFromOnDestroyLogsOnceAndDestroysOnce)
{
    MonoBehaviour* probe = Add("LifecycleProbe");
    const InstanceID instanceID = probe->GetInstanceID();
    // Makes the probe's OnDestroy destroy the probe again while the outer call is still at work.
    // The nested request must be turned down with a single message, and OnDestroy must not run a
    // second time.
    SetProbeFlag("destroySelfInOnDestroy", true);
    TakeLog();
    LogCapture log;
    DestroyObjectImmediate(probe, false);
    EXPECT_EQ(LookupInstanceMap(instanceID), nullptr);
    EXPECT_EQ(TakeLog(), "LifecycleProbe.OnDisable LifecycleProbe.OnDestroy");
    EXPECT_EQ(log.Messages(), std::vector<std::string>{ "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy." });
}

TEST_F(ScriptComponent, BehavioursDestroyedInUpdateAreNotCalledAfterwards)
{
    MonoBehaviour* first = Add("LifecycleProbe");
    MonoBehaviour* second = Add("LateProbe", 1);
    MonoBehaviour* third = Add("EarlyProbe", 2);
    // Gets the Starts out of the way, so the passes that follow call behaviours that have already
    // started, which is the case where they run together from managed code.
    GetBehaviourManager().UpdatePass();
    TakeLog();

    // The first destroys the second, later in the same run of script behaviours.
    void* target[] = { second->GetInstance() };
    InvokeTestStatic("LifecycleProbe", "DestroyInNextUpdate", target);
    GetBehaviourManager().UpdatePass();
    // The second behaviour's OnDisable and OnDestroy fall inside the first one's Update. There is
    // no LateProbe.Update after them, yet the third is still called, so the run skips the dead
    // entry without stopping.
    EXPECT_EQ(TakeLog(), "LifecycleProbe.Update LateProbe.OnDisable LateProbe.OnDestroy EarlyProbe.Update");

    // Destroying oneself ends one's own call quietly and the run goes on.
    const InstanceID firstID = first->GetInstanceID();
    const InstanceID thirdID = third->GetInstanceID();
    // The expected log shows that EarlyProbe obeys this flag as well, so the run loses two of its
    // members, each during its own call.
    SetProbeFlag("destroySelfInUpdate", true);
    LogCapture log;
    GetBehaviourManager().UpdatePass();
    EXPECT_EQ(LookupInstanceMap(firstID), nullptr);
    EXPECT_EQ(LookupInstanceMap(thirdID), nullptr);
    EXPECT_EQ(TakeLog(), "LifecycleProbe.Update LifecycleProbe.OnDisable LifecycleProbe.OnDestroy EarlyProbe.Update EarlyProbe.OnDisable EarlyProbe.OnDestroy");
    EXPECT_EQ(log.Messages(), std::vector<std::string>{});
}

TEST_F(ScriptComponent, PassesAfterChangesBetweenFramesCallExactlyTheBehavioursInThePass)
{
    MonoBehaviour* first = Add("LifecycleProbe");
    MonoBehaviour* second = Add("LateProbe");
    Add("EarlyProbe");
    GetBehaviourManager().UpdatePass();
    // The first pass runs the Starts, and this one calls behaviours that are all started. The
    // changes below are thus made to a set that has already been through a full pass.
    GetBehaviourManager().UpdatePass();
    TakeLog();

    DestroyObjectImmediate(second, false);
    GetBehaviourManager().UpdatePass();
    EXPECT_EQ(TakeLog(), "LateProbe.OnDisable LateProbe.OnDestroy LifecycleProbe.Update EarlyProbe.Update");
    // A second pass with no change in between must give the same calls, which shows that the
    // result of the removal lasts beyond the pass that first met it.
    GetBehaviourManager().UpdatePass();
    EXPECT_EQ(TakeLog(), "LifecycleProbe.Update EarlyProbe.Update");

    Add("LateProbe");
    first->SetEnabled(false);
    GetBehaviourManager().UpdatePass();
    // The new LateProbe gets its Start in this pass, right before its Update and after EarlyProbe,
    // which was there earlier and has the same order of 0.
    EXPECT_EQ(TakeLog(), "LateProbe.Awake LateProbe.OnEnable LifecycleProbe.OnDisable EarlyProbe.Update LateProbe.Start LateProbe.Update");
    first->SetEnabled(true);
    GetBehaviourManager().UpdatePass();
    GetBehaviourManager().UpdatePass();
    // Enabling again puts a behaviour at the back of those with equal order: LifecycleProbe was
    // first at the start and now comes after EarlyProbe and LateProbe, in both passes.
    EXPECT_EQ(TakeLog(), "LifecycleProbe.OnEnable EarlyProbe.Update LateProbe.Update LifecycleProbe.Update EarlyProbe.Update LateProbe.Update LifecycleProbe.Update");
}

TEST_F(ScriptComponent, ALostInstanceIsRebuiltEmptyThroughTheCollectorHooks)
{
    MonoBehaviour* probe = Add("LifecycleProbe");
    const ScriptComponentHooks& hooks = *GetScriptComponentHooks();
    ASSERT_NE(hooks.CollectGarbage, nullptr);
    hooks.CollectGarbage();
    EXPECT_TRUE(hooks.HasScriptInstance(*probe)) << "a held instance survives a collection";

    // The collector found the instance gone: the component is rebuilt with a fresh one.
    probe->SetManagedWrapper(nullptr);
    EXPECT_FALSE(hooks.HasScriptInstance(*probe));
    hooks.RebuildWithoutInstance(*probe);
    MonoObject* rebuilt = probe->GetInstance();
    ASSERT_NE(rebuilt, nullptr);
    // The link must hold both ways: the component returns the new managed object, and that
    // object's cachedPtr leads back to the same component. The cached Update method has to be in
    // place again too, or the pass would have nothing to call.
    EXPECT_EQ(reinterpret_cast<ScriptingObjectWrapper*>(rebuilt)->cachedPtr, probe);
    EXPECT_EQ(mono_object_get_class(rebuilt), TestScriptClass("LifecycleProbe"));
    EXPECT_EQ(probe->GetCachedMethod(kSlotUpdate), TestScriptMethod("LifecycleProbe", "Update"));
    EXPECT_TRUE(hooks.RunDisableCallbacks(*probe)) << "a component's disable callbacks before unloading leave it alive";
}

TEST_F(ScriptComponent, UnusableScriptsWarnWhilePlayingAndStaySilentOtherwise)
{
    struct Case
    {
        const char* className;
        const char* warning;
    };
    // Each row is a different reason why no instance can be built. The null class name stands for
    // a component with no script at all, so no asset is made for it.
    const Case cases[] = {
        { "NotAScript", "The class defined in the script file named 'NotAScript' is not derived from MonoBehaviour or ScriptableObject!" },
        { "NoSuchScriptClass", "The class defined in script file named 'NoSuchScriptClass' does not match the file name!" },
        { "AbstractScript", "The class in script file named 'AbstractScript' is abstract. Change script to be not abstract!" },
        { nullptr, "The referenced script on this Behaviour is missing!" },
    };
    for (bool playing : { true, false })
    {
        SetWorldPlaying(playing);
        for (const Case& c : cases)
        {
            MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(CreateObjectOfClass(kClassIDMonoBehaviour, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
            LogCapture log;
            // Both this call and BuildScriptInstance lie within the log capture, so a warning from
            // either would be caught. The instance must stay null whether playing or not; only the
            // reporting differs.
            behaviour->SetScript(PPtr<MonoScript>(c.className != nullptr ? Script(c.className) : nullptr));
            behaviour->BuildScriptInstance(nullptr);
            EXPECT_EQ(behaviour->GetInstance(), nullptr);
            std::vector<LoggedEntry> entries = log.Take();
            if (!playing)
                EXPECT_TRUE(entries.empty()) << c.warning;
            else
            {
                ASSERT_FALSE(entries.empty()) << c.warning;
                // Only the last entry is compared, so other messages may come before the warning
                // when playing. When not playing, the log has to be completely empty.
                EXPECT_EQ(entries.back().message, c.warning);
                EXPECT_EQ(entries.back().mode, kLogModeWarning);
                EXPECT_EQ(entries.back().instanceID, behaviour->GetInstanceID());
            }
            // The component was never attached to a game object, so TearDown would not reach it
            // and it is destroyed here.
            DestroyObjectNow(behaviour);
        }
    }
}

TEST_F(ScriptComponent, AScriptAddedByManagedTypeGetsItsAssetMadeOnce)
{
    MonoReflectionType* type = mono_type_get_object(mono_domain_get(), mono_class_get_type(TestScriptClass("PlainStart")));
    MonoObject* first = reinterpret_cast<MonoObject*>(AddComponentByScriptType(*Make("First"), reinterpret_cast<ScriptingType*>(type)));
    MonoObject* second = reinterpret_cast<MonoObject*>(AddComponentByScriptType(*Make("Second"), reinterpret_cast<ScriptingType*>(type)));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(mono_object_get_class(first), TestScriptClass("PlainStart"));
    MonoScript* made = static_cast<MonoScript*>(m_Manager->FindScriptByClass(TestScriptClass("PlainStart")));
    ASSERT_NE(made, nullptr);
    // AddComponentByScriptType made this asset, not Script(), so its ID is entered by hand for
    // TearDown to destroy it.
    m_Scripts.push_back(made->GetInstanceID());
    int count = 0;
    // Adds 1 for each script in the manager's set whose class is PlainStart. Had the second
    // component been given an asset of its own, the count would be 2.
    for (const MonoScriptReference& script : m_Manager->GetScripts())
        count += static_cast<MonoScript*>(script.Resolve())->GetScriptClass() == TestScriptClass("PlainStart");
    EXPECT_EQ(count, 1);
    auto* behaviour = static_cast<MonoBehaviour*>(ScriptingWrapperToObject(second, kClassIDMonoBehaviour));
    EXPECT_EQ(behaviour->GetScript(), made);
}

TEST_F(ScriptComponent, RequiredComponentsAreAddedFirst)
{
    Script("LifecycleProbe");
    GameObject* gameObject = Make("Needs");
    std::string error;
    Corvid::Component* added = AddComponent(*gameObject, kClassIDMonoBehaviour, Script("NeedsLifecycle"), &error);
    ASSERT_NE(added, nullptr) << error;
    // The Transform from Make is at index 0, the required LifecycleProbe at 1 and the requested
    // NeedsLifecycle at 2. The required component therefore already exists when the one that needs
    // it is added.
    ASSERT_EQ(gameObject->CountComponents(), 3);
    auto scriptClassAt = [&](int index) {
        return static_cast<MonoBehaviour*>(gameObject->GetComponentAtIndex(index))->GetScriptClass();
    };
    EXPECT_EQ(scriptClassAt(1), TestScriptClass("LifecycleProbe"));
    EXPECT_EQ(scriptClassAt(2), TestScriptClass("NeedsLifecycle"));
    EXPECT_EQ(TakeLog(), "LifecycleProbe.Awake LifecycleProbe.OnEnable");

    struct Case { const char* className; const char* required; };
    // The expected text is the number of entries followed by the entries themselves, with null for
    // an empty place: "3 Transform null null" has three places and one in use, while "1 Transform"
    // has just one. A class that requires nothing gives "none".
    const Case cases[] = {
        { "DirectRequirement", "3 Transform null null" },
        { "IndirectRequirement", "1 Transform" },
        { "NeedsLifecycle", "3 LifecycleProbe Transform null" },
        { "PlainStart", "none" },
    };
    for (const Case& c : cases)
    {
        void* arguments[] = { CreateScriptingString(c.className) };
        EXPECT_EQ(InvokeTestStaticString("AttributeProbes", "RequiredOf", arguments), c.required) << c.className;
    }
    for (const char* className : { "EditorOnlyDerived", "PlainStart" })
    {
        void* arguments[] = { CreateScriptingString(className) };
        // The first letter picks the expected answer: true for EditorOnlyDerived, false for
        // PlainStart.
        EXPECT_EQ(IsManagedTrue(InvokeTestStatic("AttributeProbes", "IsEditorScript", arguments)), className[0] == 'E') << className;
    }
}

TEST_F(ScriptComponent, ReloadAndScriptDestructionDropInstances)
{
    MonoBehaviour* probe = Add("LifecycleProbe");
    MonoObject* instance = probe->GetInstance();
    ASSERT_NE(instance, nullptr);
    MonoScript* script = probe->GetScript();
    // The test destroys the script itself, so its ID is taken off the list first and TearDown
    // doesn't look it up again.
    m_Scripts.clear();
    DestroyObjectNow(script);
    EXPECT_EQ(probe->GetInstance(), nullptr);
    // The managed object can outlive its component's hold on it, so it must be cut off: the native
    // pointer is cleared and the instance ID reset, and managed code that still has the object
    // can't reach the component through it.
    EXPECT_EQ(reinterpret_cast<ScriptingObjectWrapper*>(instance)->cachedPtr, nullptr);
    EXPECT_EQ(reinterpret_cast<ScriptingObjectWrapper*>(instance)->instanceID, kInstanceIDNone);
    EXPECT_EQ(probe->GetScriptClass(), nullptr);
}

TEST_F(ScriptComponent, DestroyingAScriptCancelsItsComponentsQueuedAwakeAndStart)
{
    MonoBehaviour* loaded = Load("StartOnlyProbe");
    MonoBehaviour* made = Add("StartOnlyProbe");
    MonoBehaviour* other = Add("LifecycleProbe");
    EXPECT_EQ(TakeLog(), "StartOnlyProbe.Awake LifecycleProbe.Awake LifecycleProbe.OnEnable") << "the loaded one waits for its Awake, those made by code for their Start";
    // Read before any script is destroyed. Only this ID goes back on the list, as it is the one
    // script left for TearDown.
    MonoScript* lifecycle = other->GetScript();
    m_Scripts.clear();
    DestroyObjectNow(loaded->GetScript());
    DestroyObjectNow(made->GetScript());
    m_Scripts.push_back(lifecycle->GetInstanceID());
    // Three calls were queued: the Awake of the loaded component and the Starts of the two made by
    // code. Destroying two of the scripts removes two calls and leaves the Start of
    // LifecycleProbe.
    EXPECT_EQ(m_Frame->Delayed().GetCallCount(), 1u) << "the released components' queued calls are dropped, not left to find no instance";
    m_Frame->Delayed().Update(kAnyDrain);
    EXPECT_EQ(TakeLog(), "LifecycleProbe.Start") << "only the component whose script lives is called";
}

TEST(ScriptModules, NamesThatAreNotPlainFileNamesAreRefusedUnopened)
{
    // A real module just outside the Managed folder, where a joined path would reach it.
    std::string module;
    // The copy is a real module, so a refusal can't be put down to bad contents. Paths are
    // relative, so the test must run from the directory that holds Managed.
    ASSERT_TRUE(ReadFileToString("Managed/CorvidTestExtra.dll", module));
    ASSERT_TRUE(WriteBytesToFile(module.data(), (int)module.size(), "EscapedModule.dll"));
    const std::string absolute = MakeAbsolutePath("EscapedModule.dll");
    // Four ways out of the folder: a step up, an absolute path, a climb through a subfolder, and
    // the parent folder itself.
    for (const std::string& name : { std::string("../EscapedModule.dll"), absolute, std::string("Extra/../../EscapedModule.dll"), std::string("..") })
    {
        TestManagerPtr manager = NewTestManager();
        // The name under test comes third, so its module would be at index 2, behind two plain
        // names. A fresh manager for each name keeps one result from affecting the next.
        manager->GetAssemblyNames() = { "CorvidEngine.dll", "CorvidTestExtra.dll", name };
        LogCapture log;
        EXPECT_EQ(manager->ReloadAssembly(manager->ChooseModulesToLoad()), MonoManager::kReloadSomeModulesFailed) << name;
        EXPECT_EQ(manager->GetLoadedModule(2), nullptr) << name;
        EXPECT_EQ(log.Count("Loading script assembly \"Managed/" + name + "\" failed!"), 1) << name;
    }
}
