#include "ManagedGameTests.h"
#include "ScriptApi/ManagedTests.h"

#include "Platform/Plugins/PluginEntryPoints.h"
#include "Platform/Plugins/PluginAnswers.h"
#include "Platform/Plugins/ServiceLog.h"
#include "Platform/UserDefaults.h"
#include "PlatformDependent/iPhonePlayer/RegistrationGlue.h"
#include "Runtime/Misc/ScriptMessageQueue.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoUtility.h"

namespace
{
    // CorvidGameTests.Store::Open: the preferences store reads the file at the path
    // anew (a missing file gives an empty store), as a restart of the player would.
    void OpenStore(MonoString* path)
    {
        SetStandardUserDefaultsPath(ConvertScriptingStringToUtf8(path));
    }

    // CorvidGameTests.Service::Open: a fresh game service with two leaderboards, the
    // local player "G:local" ("Me") and one friend's score, and fresh dialogs with one
    // text, mail but no messages, whose composers answer "Sent", and the three service keys
    // "analytics-key-1", "ad-id-1" and "ad-signature-1".
    void OpenService()
    {
        GameServiceSetup setup;
        setup.leaderboards = { { "corvid.ski.slope01.time", "Slope 1" }, { "corvid.ski.slope02.time", "Slope 2" } };
        setup.localPlayer = { "G:local", "Me" };
        setup.friends = { { "G:friend", "Pal" } };
        setup.scores = { { "corvid.ski.slope02.time", "G:friend", 3300 } };
        SetCurrentGameService(setup);
        DialogSetup dialogs;
        dialogs.texts = { { "title.first", "First run\nof the day" } };
        dialogs.smsAvailable = false;
        SetCurrentDialogs(dialogs);
        SetCurrentCredentials({ "analytics-key-1", "ad-id-1", "ad-signature-1" });
        PluginAnswers::Reset();
        RegisterManagedModules();
    }

    // CorvidGameTests.Service::OpenLog and CloseLog: the service log at the path.
    void OpenServiceLog(MonoString* path)
    {
        std::string error;
        ServiceLog::Open(ConvertScriptingStringToUtf8(path), error);
    }

    void CloseServiceLog()
    {
        ServiceLog::Close();
    }

    // CorvidGameTests.Service::QueueAnswer: a message queued as a plug-in would, with a
    // null payload passed on as null.
    void QueueAnswer(MonoString* receiver, MonoString* message, MonoString* payload)
    {
        const std::string text = payload != nullptr ? ConvertScriptingStringToUtf8(payload) : std::string();
        QueueScriptMessage(ConvertScriptingStringToUtf8(receiver).c_str(), ConvertScriptingStringToUtf8(message).c_str(), payload != nullptr ? text.c_str() : nullptr);
    }

    // CorvidGameTests.Service::NextFrame: a frame's beginning and its script message drain.
    void NextFrame()
    {
        PluginAnswers::BeginFrame();
        DispatchQueuedScriptMessages();
    }
}

bool RegisterManagedGameTests(const std::string& managedFolder)
{
    mono_add_internal_call("CorvidGameTests.Store::Open", (const void*)&OpenStore);
    mono_add_internal_call("CorvidGameTests.Service::Open", (const void*)&OpenService);
    mono_add_internal_call("CorvidGameTests.Service::NextFrame", (const void*)&NextFrame);
    mono_add_internal_call("CorvidGameTests.Service::OpenLog", (const void*)&OpenServiceLog);
    mono_add_internal_call("CorvidGameTests.Service::QueueAnswer", (const void*)&QueueAnswer);
    mono_add_internal_call("CorvidGameTests.Service::CloseLog", (const void*)&CloseServiceLog);
    return RegisterManagedTests(managedFolder + "/CorvidGameTests.dll");
}
