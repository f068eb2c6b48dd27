/*
 * Runs the script manager against a real Mono runtime and checks which modules a reload loads,
 * what lookups answer afterwards, how script methods are invoked and how failures are logged. A
 * test makes a manager, gives it a list of module names and loads it before asking for classes.
 * Log texts are matched against captured standard output, so a capture opens just before the calls
 * and is finished before the matching. Invocation tests share a fixture with one script object
 * that records the last call it received.
 */
#include "MonoTestSupport.h"

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/MonoUtility.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::HasSubstr;
using testing::Not;

TEST(MonoManagerModules, ModulesAreLoadedFromMemoryAndEntryOneNeverLoads)
{
    TestManagerPtr manager = NewTestManager();
    manager->GetAssemblyNames() = TestModuleNames();
    // Entry 1 is never loaded and the file of entry 3 does not exist, so only 0 and 2 come out
    // true.
    MonoManager::ModuleMask chosen = manager->ChooseModulesToLoad();
    EXPECT_EQ(chosen, (MonoManager::ModuleMask{ true, false, true, false }));

    ConsoleCapture console;
    EXPECT_EQ(manager->ReloadAssembly(chosen), MonoManager::kReloadSucceeded);
    std::string printed = console.Finish();
    EXPECT_THAT(printed, HasSubstr("Begin MonoManager ReloadAssembly\n"));
    EXPECT_THAT(printed, HasSubstr("Managed/CorvidTestScripts.dll into Corvid Child Domain\n"));
    EXPECT_THAT(printed, HasSubstr("- Completed reload, in "));

    EXPECT_NE(manager->GetLoadedModule(kTestEngineModule), nullptr);
    EXPECT_NE(manager->GetLoadedModule(kTestScriptsModule), nullptr);
    EXPECT_EQ(manager->GetLoadedModule(kTestExtraModule), nullptr);
    // The class exists in the file of entry 1, but even the widest lookup cannot see a module that
    // was not loaded.
    EXPECT_EQ(manager->FindClassInAnyModule("CorvidTests", "ExtraModuleMarker"), nullptr);
    EXPECT_NE(manager->FindClassInLoadedModules("Thrower", "CorvidTests"), nullptr);

    // Index and image are inverse lookups: the image of entry 2 gives 2 back, and null gives -1.
    EXPECT_EQ(manager->GetModuleIndex(manager->GetLoadedModule(kTestScriptsModule)), kTestScriptsModule);
    EXPECT_EQ(manager->GetModuleIndex(nullptr), -1);
}

TEST(MonoManagerModules, MissingRequestedModuleIsLoggedAndGivesResultOne)
{
    TestManagerPtr manager = NewTestManager();
    manager->GetAssemblyNames() = TestModuleNames();
    // Entry 3 is requested by hand. ChooseModulesToLoad would have left it out, and the load of a
    // file that does not exist would never be tried.
    MonoManager::ModuleMask requested = { true, false, true, true };

    ConsoleCapture console;
    // A missing script module is a partial failure: it has its own result value, and the modules
    // that did load are kept.
    EXPECT_EQ(manager->ReloadAssembly(requested), MonoManager::kReloadSomeModulesFailed);
    std::string printed = console.Finish();
    EXPECT_THAT(printed, HasSubstr("Loading script assembly \"Managed/NoSuchModule.dll\" failed!"));
    EXPECT_THAT(printed, Not(HasSubstr("Failed loading assembly")));
    // The "into Corvid Child Domain" line is printed for modules that load, so it must not appear
    // for the missing one.
    EXPECT_THAT(printed, Not(HasSubstr("NoSuchModule.dll into Corvid Child Domain")));
    // The modules that were there are usable.
    EXPECT_NE(manager->GetCommonClasses().monoBehaviour, nullptr);
}

TEST(MonoManagerModules, MissingEngineModuleClearsEverythingAndGivesResultTwo)
{
    TestManagerPtr manager = NewTestManager();
    // The file that does not exist now stands at index 0, the engine slot. The scripts module at
    // index 2 is present and requested, yet it must not stay loaded without the engine module.
    manager->GetAssemblyNames() = { "NoSuchModule.dll", "", "CorvidTestScripts.dll" };
    EXPECT_EQ(manager->ReloadAssembly({ true, false, true }), MonoManager::kReloadEngineModuleMissing);
    EXPECT_EQ(manager->GetEngineImage(), nullptr);
    EXPECT_EQ(manager->GetLoadedModule(kTestScriptsModule), nullptr);
    EXPECT_EQ(manager->GetCommonClasses().stringClass, nullptr);
}

TEST(MonoManagerModules, SecondReloadOfOneManagerIsReported)
{
    // The helper has already loaded the modules once, which makes the call below the second one.
    // The capture starts after the helper, so it holds only what that second call prints.
    auto manager = MakeLoadedTestManager();
    ConsoleCapture console;
    manager->LoadAllScriptModules();
    EXPECT_THAT(console.Finish(), HasSubstr("Reload Assembly may not be called multiple times in the player"));
}

TEST(CommonScriptingClasses, EngineModuleFillsEveryRequiredEntry)
{
    auto manager = MakeLoadedTestManager();
    const CommonScriptingClasses& common = manager->GetCommonClasses();
    EXPECT_NE(common.monoBehaviour, nullptr);
    EXPECT_NE(common.engineObject, nullptr);
    // Two entries of the table hold the same class pointer.
    EXPECT_EQ(common.event, common.guiEvent);
    EXPECT_NE(common.iEnumerator, nullptr);
    EXPECT_EQ(std::string(mono_class_get_name(common.floatSingleArray)), "Single[]");
    EXPECT_NE(common.extractStringFromExceptionInternal, nullptr);
    EXPECT_NE(common.invokeMember, nullptr);
    EXPECT_NE(common.gcScoreData, nullptr);
    // Optional and quietly looked-up entries the engine module does not have yet.
    EXPECT_EQ(common.contactPoint, nullptr);
    EXPECT_EQ(common.cullAllTerrains, nullptr);
}

TEST(CommonScriptingClasses, MissingRequiredEntriesAreReportedAndOptionalOnesAreSilent)
{
    // A module without the engine's classes in the engine slot.
    TestManagerPtr manager = NewTestManager();
    manager->GetAssemblyNames() = { "CorvidTestExtra.dll" };
    ConsoleCapture console;
    manager->LoadAllScriptModules();
    std::string printed = console.Finish();
    // A missing class and a missing method of a class are worded differently, so one text of each
    // form is required. The negative matches below cover entries whose absence must stay
    // unreported.
    EXPECT_THAT(printed, HasSubstr("Mono Class MonoBehaviour couldn't be found! This might lead to random crashes later on!"));
    EXPECT_THAT(printed, HasSubstr("Mono Class StackTraceUtility and method ExtractStackTrace couldn't be found! This might lead to random crashes later on!"));
    EXPECT_THAT(printed, Not(HasSubstr("Mono Class RaycastHit")));
    EXPECT_THAT(printed, Not(HasSubstr("Mono Class WWW")));
    EXPECT_THAT(printed, Not(HasSubstr("GUIUtility and method BeginGUI")));
    EXPECT_EQ(manager->GetCommonClasses().raycastHit, nullptr);
}

TEST(MonoManagerLookups, ClassesAndMethodsByName)
{
    auto manager = MakeLoadedTestManager();
    EXPECT_NE(manager->FindEngineMethod("StackTraceUtility", "SetProjectFolder"), nullptr);
    EXPECT_EQ(manager->FindEngineMethod("StackTraceUtility", "NoSuchMethod"), nullptr);
    EXPECT_NE(manager->FindMethodInEngineNamespaces("SetupCoroutine", "InvokeStatic"), nullptr);
    // Thrower does exist, but in the scripts module, so a lookup limited to the engine module must
    // not find it.
    EXPECT_EQ(manager->GetEngineClass("Thrower", true), nullptr);

    // By list entry, by display name of a module the runtime has loaded, and neither.
    EXPECT_NE(manager->GetScriptClassByNames("CorvidTestScripts.dll", "CorvidTests", "Thrower"), nullptr);
    EXPECT_NE(manager->GetScriptClassByNames("mscorlib", "System", "String"), nullptr);
    // Being in the module list is not enough: entry 1 is listed under this name but has no loaded
    // image to search.
    EXPECT_EQ(manager->GetScriptClassByNames("CorvidTestExtra.dll", "CorvidTests", "ExtraModuleMarker"), nullptr);
    EXPECT_EQ(manager->GetScriptClassByNames("NoSuchModule.dll", "CorvidTests", "Thrower"), nullptr);

    EXPECT_NE(manager->FindClassInAnyModule("System", "Int32"), nullptr);
    EXPECT_EQ(manager->NewScriptObjectOfClass(nullptr), nullptr);
}

// Gives each test a loaded manager and one Receiver object. Receiver's methods write their name
// and argument into a static record, which LastCall reads back, so a test can tell which overall
// path reached the script and with what value.
class ScriptInvocationTests : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Manager = MakeLoadedTestManager();
        // Has to follow the load, because TestScriptClass asks the global manager for the class.
        m_Receiver = m_Manager->NewScriptObjectOfClass(TestScriptClass("Receiver"));
        // The returned text is dropped here; the tests expect the record to be empty until a call
        // gets through.
        InvokeTestStaticString("Receiver", "LastCall", nullptr);
    }

    MonoMethod* Method(const char* name) { return TestScriptMethod("Receiver", name); }
    std::string LastCall() { return InvokeTestStaticString("Receiver", "LastCall", nullptr); }

    TestManagerPtr m_Manager;
    MonoObject* m_Receiver = nullptr;
};

TEST_F(ScriptInvocationTests, ArgumentsThatFitArePassedAndOthersGoThroughReflection)
{
    int seven = 7;
    struct Case { const char* method; MonoObject* argument; bool isStatic; const char* expected; };
    // One boxed Int32 of 7 serves both kinds of call. For TakesInt its class is the parameter's
    // own; TakesLong needs a wider type, so the call goes through reflection, which converts the
    // value, and the script still records 7. An argument given to a method without parameters is
    // dropped and the call is made anyway.
    const Case cases[] = {
        { "NoArguments", nullptr, false, "NoArguments" },
        { "NoArguments", (MonoObject*)CreateScriptingString("ignored"), false, "NoArguments" },
        { "TakesInt", mono_value_box(mono_domain_get(), mono_get_int32_class(), &seven), false, "TakesInt 7" },
        { "TakesString", (MonoObject*)CreateScriptingString("text"), false, "TakesString text" },
        { "TakesLong", mono_value_box(mono_domain_get(), mono_get_int32_class(), &seven), false, "TakesLong 7" },
        { "StaticTakesInt", mono_value_box(mono_domain_get(), mono_get_int32_class(), &seven), true, "StaticTakesInt 7" },
        { "StaticTakesLong", mono_value_box(mono_domain_get(), mono_get_int32_class(), &seven), true, "StaticTakesLong 7" },
    };
    for (const Case& c : cases)
    {
        // A static call is described by its class and no instance, an instance call by its
        // instance and no class.
        MonoClass* klass = c.isStatic ? TestScriptClass("Receiver") : nullptr;
        MonoObject* instance = c.isStatic ? nullptr : m_Receiver;
        m_Manager->InvokeScriptMethodChecked(klass, instance, Method(c.method), c.argument, 0);
        EXPECT_EQ(LastCall(), c.expected) << c.method;
    }
}

TEST_F(ScriptInvocationTests, CallsThatCannotBeMadeAreReported)
{
    int seven = 7;
    MonoObject* boxed = mono_value_box(mono_domain_get(), mono_get_int32_class(), &seven);
    struct Case { const char* method; MonoObject* instance; MonoObject* argument; const char* expected; };
    // The rows follow the things a call needs: a method, an instance for an instance method, a
    // class for a static one, and a matching number of arguments. The method name can appear in
    // the text from the second row on, because only then is there a method to name.
    const Case cases[] = {
        { nullptr, m_Receiver, nullptr, "Failed to call function because it was null" },
        { "NoArguments", nullptr, nullptr, "Failed to call function NoArguments because the instance was null" },
        { "StaticTakesInt", nullptr, boxed, "Failed to call function StaticTakesInt because the class was null" },
        { "TakesTwo", m_Receiver, boxed, "Failed to call function TakesTwo of class Receiver\nCalling function TakesTwo with 1 parameter but the function requires 2." },
        { "TakesInt", m_Receiver, nullptr, "Failed to call function TakesInt of class Receiver\nCalling function TakesInt with no parameters but the function requires 1." },
    };
    for (const Case& c : cases)
    {
        // A capture for each row keeps the text of one row from satisfying the next.
        ConsoleCapture console;
        // The class is null in all rows, but only StaticTakesInt depends on it, so only that row
        // reports it.
        MonoObject* result = m_Manager->InvokeScriptMethodChecked(nullptr, c.instance, c.method ? Method(c.method) : nullptr, c.argument, 0);
        EXPECT_EQ(result, nullptr);
        EXPECT_THAT(console.Finish(), HasSubstr(c.expected)) << (c.method ? c.method : "null");
        // An empty record shows that the script method was not entered, which a null result alone
        // would not prove, as a void method gives null too.
        EXPECT_EQ(LastCall(), "");
    }

    ConsoleCapture console;
    // Here the methods are given by name. The three calls can share one capture because their
    // messages differ.
    EXPECT_EQ(m_Manager->CallScriptMethodByName(nullptr, "NoArguments", nullptr, 0), nullptr);
    EXPECT_EQ(m_Manager->CallStaticScriptMethodByName(TestScriptClass("Receiver"), "Nope", nullptr), nullptr);
    EXPECT_EQ(m_Manager->CallEngineStaticByName("StackTraceUtility", "Nope", nullptr), nullptr);
    std::string printed = console.Finish();
    EXPECT_THAT(printed, HasSubstr("Failed to call function NoArguments because the instance was null"));
    EXPECT_THAT(printed, HasSubstr("Couldn't call method Nope in class Receiver because it wasn't found."));
    EXPECT_THAT(printed, HasSubstr("Couldn't call method Nope because the method Nope couldn't be found."));
}

TEST_F(ScriptInvocationTests, ScriptExceptionIsLoggedWithTheFileAndLineOfTheThrow)
{
    ConsoleCapture console;
    // A managed exception does not travel into the native caller: the call returns null and the
    // exception ends up in the log.
    EXPECT_EQ(m_Manager->CallScriptMethodByName(m_Receiver, "Throws", nullptr, 0), nullptr);
    EXPECT_EQ(m_Manager->CallStaticScriptMethod(TestScriptMethod("Thrower", "ThrowFromScript"), nullptr), nullptr);
    std::string printed = console.Finish();
    EXPECT_THAT(printed, HasSubstr("InvalidOperationException: receiver threw"));
    EXPECT_THAT(printed, HasSubstr("InvalidOperationException: thrown by a script"));
    // The numbers 10 and 81 are positions in the script source, so adding or removing lines above
    // either throw changes the expected text.
    EXPECT_THAT(printed, HasSubstr("Tests/Runtime/Mono/Managed/Scripts/ScriptProbes.cs Line: 10)"));
    EXPECT_THAT(printed, HasSubstr("Tests/Runtime/Mono/Managed/Scripts/ScriptProbes.cs Line: 81)"));
}

TEST(MonoManagerObject, IsTheGlobalManagerAtIndexFiveAndLoadsModulesOnWakeUp)
{
    EXPECT_EQ(ClassIDToClassName(kClassIDMonoManager), "MonoManager");
    EXPECT_EQ(GetSuperClassID(kClassIDMonoManager), kClassIDGlobalGameManager);
    {
        // Making the manager is enough to put it into its slot. The inner scope destroys it, so
        // the check after the block sees the slot emptied.
        TestManagerPtr manager = NewTestManager();
        EXPECT_EQ(GetManagerByIndex(kManagerMonoManager), manager.get());
        EXPECT_EQ(GetMonoManagerPtr(), manager.get());
        manager->GetAssemblyNames() = TestModuleNames();
        // Nothing here asks for a load explicitly; waking the manager with a filled module list
        // does it.
        manager->WakeUp(kWakeUpLoadedOnMainThread);
        EXPECT_NE(manager->GetLoadedModule(kTestScriptsModule), nullptr);
    }
    EXPECT_EQ(GetMonoManagerPtr(), nullptr);
}

TEST(MonoRuntimeModules, PlatformModulesAreTheFilesDirectlyInASearchFolder)
{
    // The test program searches "/usr/lib/mono/4.5" among its folders.
    struct Case { const char* path; bool platform; };
    // Only the folder part is compared, and it must equal a search folder. Backslashes count as
    // separators, while a file in the Facades subfolder, a file one folder up, the folder itself
    // and a bare file name are all turned down.
    const Case cases[] = {
        { "/usr/lib/mono/4.5/mscorlib.dll", true },
        { "\\usr\\lib\\mono\\4.5\\System.dll", true },
        { "/usr/lib/mono/4.5/Facades/System.Runtime.dll", false },
        { "/usr/lib/mono/mscorlib.dll", false },
        { "/usr/lib/mono/4.5", false },
        { "mscorlib.dll", false },
        { "", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPlatformModulePath(c.path), c.platform) << c.path;
}
