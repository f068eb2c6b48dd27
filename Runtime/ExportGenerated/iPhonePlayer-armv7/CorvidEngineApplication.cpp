/*
 * Backs the managed Application class with native functions, which RegisterApplicationBindings
 * hands to the script runtime by name. Most convert their arguments, call an engine manager or
 * platform function and convert the answer back; some return a constant that suits this player.
 * Level loading and authorization requests return a wrapped AsyncOperation, whose reference passes
 * to the managed object. Log reports travel the opposite way: Application_SetLogCallbackDefined
 * installs ForwardLogToScripts, which calls into scripts at once on a thread the runtime knows, or
 * else queues an entry that DeliverQueuedLogEntry hands over on the main thread. No state is kept
 * here between calls.
 */
#include "Runtime/ExportGenerated/iPhonePlayer-armv7/CorvidEngineApplication.h"

#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "Platform/PlatformOpenURL.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/CaptureScreenshot.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/ExportGenerated/iPhonePlayer-armv7/BaseClass.h"
#include "Runtime/Mono/MainThreadQueue.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Mono/RegisterAllInternalCalls.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/UserAuthorizationManager.h"
#include "Runtime/Utilities/Word.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
    // Goes with __LINE__ into the log reports made below, so that they name this source.
    const char* const kSourceFile = "Runtime/ExportGenerated/iPhonePlayer-armv7/CorvidEngineApplication";
    const char* const kEngineVersion = "3.5.1f2";
    // The phone player's platform code.
    const int kPlatformCode = 8;

    // Quitting is a request held by the input manager, not an immediate exit: the call returns to
    // the script, and Application_CancelQuit withdraws the request through the same setter.
    void Application_Quit() { GetInputManager().SetShouldQuit(true); }
    void Application_CancelQuit() { GetInputManager().SetShouldQuit(false); }
    int Application_get_loadedLevel() { return GetLoadedLevel(); }
    MonoString* Application_get_loadedLevelName() { return CppStringToScripting(GetLoadedLevelName()); }

    MonoObject* Application_LoadLevelAsync(MonoString* name, int index, MonoBoolean additive, MonoBoolean mustCompleteNextFrame)
    {
        // MonoBoolean is an integer type, so the flags are compared with zero to become a real
        // bool.
        AsyncOperation* operation = LoadLevelAsync(ScriptingStringToCpp(name), index, additive != 0, mustCompleteNextFrame != 0);
        MonoObject* wrapper = WrapAsyncOperation(operation);
        // The wrapper holds a reference of its own, so the one that came with the operation is
        // dropped here. Wrapping has to come first: releasing earlier could destroy the operation
        // before the wrapper has taken its reference. A null operation gives a null wrapper and
        // has nothing to release.
        if (operation != nullptr)
            operation->Release();
        return wrapper;
    }

    MonoBoolean Application_get_isLoadingLevel()
    {
        // The pointer getter lets a script ask even while there is no preload manager; the answer
        // is then false.
        PreloadManager* preload = GetPreloadManagerPtr();
        return preload != nullptr && preload->IsLoadingOrQueued();
    }

    int Application_get_levelCount() { return GetBuildSettings().GetLevelCount(); }

    // Every level of this player is fully available.
    float Application_GetStreamProgressForLevelByName(MonoString*) { return 1.0F; }

    // Valid indices run from 0 to the level count minus one. With three levels, 0 and 2 pass,
    // while -1 and 3 fail.
    bool IsLevelIndex(int index)
    {
        return index >= 0 && index < GetBuildSettings().GetLevelCount();
    }

    // There is no partial progress: an index in the build gives 1 and one outside it gives 0. The
    // variant by name does no such check and gives 1 for any name.
    float Application_GetStreamProgressForLevel(int index) { return IsLevelIndex(index) ? 1.0F : 0.0F; }
    int Application_get_streamedBytes() { return 0; }

    MonoBoolean Application_CanStreamedLevelBeLoadedByName(MonoString* name)
    {
        // Converted once, because the name may be needed for both lookups below. The build's own
        // level list is asked first, where a negative index means not found; the second lookup
        // runs just when that one fails.
        const std::string levelName = ScriptingStringToCpp(name);
        return GetBuildSettings().GetLevelIndexByName(levelName) >= 0 || CanStreamedLevelBeLoadedByName(levelName);
    }

    MonoBoolean Application_CanStreamedLevelBeLoaded(int index) { return IsLevelIndex(index); }
    MonoBoolean Application_get_isPlaying() { return true; }
    // Shared answer for several properties that are false on this player; the registration list
    // binds it under get_isEditor, get_isWebPlayer and get_webSecurityEnabled.
    MonoBoolean Application_get_false() { return false; }
    int Application_get_platform() { return kPlatformCode; }

    void Application_CaptureScreenshot(MonoString* fileName, int superSize)
    {
        // A null file name is passed on as an empty string, so the string conversion is not
        // reached with null.
        CaptureScreenshot(fileName != nullptr ? ScriptingStringToCpp(fileName) : std::string(), superSize);
    }
    void Application_OpenURL(MonoString* url) { PlatformOpenURL(url != nullptr ? ScriptingStringToCpp(url) : std::string()); }

    MonoBoolean Application_get_runInBackground() { return GetRunInBackground(); }
    void Application_set_runInBackground(MonoBoolean value) { SetRunInBackground(value != 0); }

    // Kept as a std::string helper because two properties build on it: dataPath returns it as it
    // is, and streamingAssetsPath appends "Raw", which gives Data/Raw inside the bundle.
    std::string DataPath() { return JoinPath(GetBundlePath(), "Data"); }
    MonoString* Application_get_dataPath() { return CppStringToScripting(DataPath()); }
    MonoString* Application_get_streamingAssetsPath() { return CppStringToScripting(JoinPath(DataPath(), "Raw")); }
    MonoString* Application_get_persistentDataPath() { return CppStringToScripting(GetDocumentsFolder()); }
    MonoString* Application_get_temporaryCachePath() { return CppStringToScripting(GetCachesFolder()); }
    MonoString* Application_get_srcValue() { return CppStringToScripting(GetPlayerSettings().GetSrcValue()); }
    MonoString* Application_get_absoluteURL() { return CppStringToScripting(GetPlayerSettings().GetAbsoluteURL()); }
    // Stands in for a string property without a value on this player; it is bound to
    // get_webSecurityHostUrl.
    MonoString* Application_get_empty() { return CreateScriptingString(""); }

    // The player has no host page: the script text only reaches the log.
    void Application_Internal_ExternalCall(MonoString* script)
    {
        const std::string text = "External Call: " + ScriptingStringToCpp(script);
        ReportLogMessageString(text, 0, kSourceFile, __LINE__, kLogModeScriptCreation, 0);
    }

    MonoString* Application_get_corvidVersion() { return CreateScriptingString(kEngineVersion); }
    // Comes from the build settings, while Application_get_corvidVersion returns the constant
    // compiled into the player; the two are independent sources.
    int Application_GetBuildCorvidVersion() { return static_cast<int>(GetBuildSettings().GetBuildVersionNumber()); }

    int Application_GetNumericCorvidVersion(MonoString* version)
    {
        // The temporary string lives until the end of the full expression, so the pointer from
        // c_str() stays valid during the call. Storing that pointer for later use would leave it
        // dangling.
        return static_cast<int>(VersionStringToNumber(ScriptingStringToCpp(version).c_str()));
    }

    // 0: a console line, then an immediate abnormal end; 1: a fatal report; 2: abort.
    void Application_CommitSuicide(int mode)
    {
        // A mode other than 0, 1 or 2 matches no branch, and the call returns without effect.
        if (mode == 0)
        {
            printf("Committing suicide -- Intentionally Dereferencing NULL pointer\n");
            // An abnormal end does not flush the stdio buffers, so without this the line above
            // could be lost.
            fflush(stdout);
            // The trap ends the process for certain, whereas a real null dereference is undefined
            // behaviour that the compiler may remove.
            __builtin_trap();
        }
        else if (mode == 1)
            ReportLogMessage("Intentionally caused fatal error", 0, kSourceFile, __LINE__, kLogModeFatal, 0);
        else if (mode == 2)
            abort();
    }

    int Application_get_targetFrameRate() { return GetTargetFrameRate(); }
    void Application_set_targetFrameRate(int frameRate) { SetTargetFrameRate(frameRate); }
    int Application_get_systemLanguage() { return GetSystemLanguage(); }
    int Application_get_backgroundLoadingPriority() { return GetPreloadManager().GetThreadPriority(); }
    void Application_set_backgroundLoadingPriority(int priority) { GetPreloadManager().SetThreadPriority(priority); }
    int Application_get_internetReachability() { return GetInternetReachability(); }

    int Application_GetUserAuthorizationRequestMode_Internal() { return GetUserAuthorizationManager().GetUserAuthorizationRequestMode(); }
    MonoBoolean Application_HasUserAuthorization(int mode) { return GetUserAuthorizationManager().HasUserAuthorization(mode); }

    MonoObject* Application_RequestUserAuthorization(int mode)
    {
        // The same handover as in Application_LoadLevelAsync: wrap first, then give up the
        // reference received. The release has no null check, so the manager must return an
        // operation for each mode.
        AsyncOperation* operation = GetUserAuthorizationManager().RequestUserAuthorization(mode);
        MonoObject* wrapper = WrapAsyncOperation(operation);
        operation->Release();
        return wrapper;
    }

    void Application_ReplyToUserAuthorizationRequest(MonoBoolean granted, MonoBoolean remember)
    {
        GetUserAuthorizationManager().ReplyToUserAuthorizationRequest(granted != 0, remember != 0);
    }

    // A log entry made on a thread the runtime does not know, kept for the main thread.
    struct QueuedLogEntry
    {
        // Owned copies, since the entry is read in a later frame, when the reporter's character
        // buffers may be gone.
        std::string message;
        std::string stackTrace;
        LogType type;
    };

    // Last step of both log routes; it has to run on a thread the runtime knows, because it
    // creates managed strings and runs a script method.
    void CallLogCallback(const char* message, const char* stackTrace, LogType type)
    {
        MonoManager* manager = GetMonoManagerPtr();
        // Without a script manager there is no one to call, and the message is not passed to
        // scripts.
        if (manager == nullptr)
            return;
        int managedType = static_cast<int>(type);
        // The arguments follow the runtime's invoke convention: strings go in as object pointers,
        // a value type as the address of its data. That is why the type is first copied into a
        // local int, which must live until the call returns.
        void* arguments[] = { CreateScriptingString(message), CreateScriptingString(stackTrace), &managedType };
        manager->CallStaticScriptMethod(manager->GetCommonClasses().callLogCallback, arguments);
    }

    // Takes an untyped pointer to fit the main thread queue, and must be given an entry allocated
    // with new by ForwardLogToScripts.
    void DeliverQueuedLogEntry(void* record)
    {
        QueuedLogEntry* entry = static_cast<QueuedLogEntry*>(record);
        CallLogCallback(entry->message.c_str(), entry->stackTrace.c_str(), entry->type);
        // The entry belongs to this function once it is delivered. It is freed after the call
        // because the callback's arguments are built from its strings.
        delete entry;
    }

    // Scripts run only on threads the runtime knows; a report from any other thread
    // reaches them from the main thread's next frame.
    void ForwardLogToScripts(const char* message, const char* stackTrace, LogType type)
    {
        // The runtime reports a null domain on a thread that was not attached to it.
        if (mono_domain_get() != nullptr)
        {
            CallLogCallback(message, stackTrace, type);
            return;
        }
        // Null texts become empty strings, since a std::string must not be built from a null
        // pointer. Ownership of the entry passes to the queue, and DeliverQueuedLogEntry deletes
        // it.
        QueueForMainThread(&DeliverQueuedLogEntry, new QueuedLogEntry{message != nullptr ? message : "", stackTrace != nullptr ? stackTrace : "", type});
    }

    void Application_SetLogCallbackDefined(MonoBoolean defined, MonoBoolean threaded)
    {
        // Passing a null function removes the hook, so scripts hear of no further reports until a
        // callback is defined again.
        SetLogCallback(defined != 0 ? &ForwardLogToScripts : nullptr, threaded != 0);
    }
}

// Each string must match the managed class and method name. The cast to const void* drops the
// signature, so the compiler cannot notice a mismatch: a change to a function's parameters or
// return type needs the same change in its managed declaration.
void RegisterApplicationBindings()
{
    RegisterInternalCall("CorvidEngine.Application::Quit", (const void*)&Application_Quit);
    RegisterInternalCall("CorvidEngine.Application::CancelQuit", (const void*)&Application_CancelQuit);
    RegisterInternalCall("CorvidEngine.Application::get_loadedLevel", (const void*)&Application_get_loadedLevel);
    RegisterInternalCall("CorvidEngine.Application::get_loadedLevelName", (const void*)&Application_get_loadedLevelName);
    RegisterInternalCall("CorvidEngine.Application::LoadLevelAsync", (const void*)&Application_LoadLevelAsync);
    RegisterInternalCall("CorvidEngine.Application::get_isLoadingLevel", (const void*)&Application_get_isLoadingLevel);
    RegisterInternalCall("CorvidEngine.Application::get_levelCount", (const void*)&Application_get_levelCount);
    RegisterInternalCall("CorvidEngine.Application::GetStreamProgressForLevelByName", (const void*)&Application_GetStreamProgressForLevelByName);
    RegisterInternalCall("CorvidEngine.Application::GetStreamProgressForLevel", (const void*)&Application_GetStreamProgressForLevel);
    RegisterInternalCall("CorvidEngine.Application::get_streamedBytes", (const void*)&Application_get_streamedBytes);
    RegisterInternalCall("CorvidEngine.Application::CanStreamedLevelBeLoadedByName", (const void*)&Application_CanStreamedLevelBeLoadedByName);
    RegisterInternalCall("CorvidEngine.Application::CanStreamedLevelBeLoaded", (const void*)&Application_CanStreamedLevelBeLoaded);
    RegisterInternalCall("CorvidEngine.Application::get_isPlaying", (const void*)&Application_get_isPlaying);
    // One native function may serve several managed names, as long as their signatures agree; here
    // both are parameterless and return a boolean.
    RegisterInternalCall("CorvidEngine.Application::get_isEditor", (const void*)&Application_get_false);
    RegisterInternalCall("CorvidEngine.Application::get_isWebPlayer", (const void*)&Application_get_false);
    RegisterInternalCall("CorvidEngine.Application::get_platform", (const void*)&Application_get_platform);
    RegisterInternalCall("CorvidEngine.Application::CaptureScreenshot", (const void*)&Application_CaptureScreenshot);
    RegisterInternalCall("CorvidEngine.Application::get_runInBackground", (const void*)&Application_get_runInBackground);
    RegisterInternalCall("CorvidEngine.Application::set_runInBackground", (const void*)&Application_set_runInBackground);
    // Implemented outside this source and shared with the Object class, so both managed entry
    // points behave alike.
    RegisterInternalCall("CorvidEngine.Application::DontDestroyOnLoad", (const void*)&DontDestroyOnLoadFromScript);
    RegisterInternalCall("CorvidEngine.Application::get_dataPath", (const void*)&Application_get_dataPath);
    RegisterInternalCall("CorvidEngine.Application::get_streamingAssetsPath", (const void*)&Application_get_streamingAssetsPath);
    RegisterInternalCall("CorvidEngine.Application::get_persistentDataPath", (const void*)&Application_get_persistentDataPath);
    RegisterInternalCall("CorvidEngine.Application::get_temporaryCachePath", (const void*)&Application_get_temporaryCachePath);
    RegisterInternalCall("CorvidEngine.Application::get_srcValue", (const void*)&Application_get_srcValue);
    RegisterInternalCall("CorvidEngine.Application::get_absoluteURL", (const void*)&Application_get_absoluteURL);
    RegisterInternalCall("CorvidEngine.Application::Internal_ExternalCall", (const void*)&Application_Internal_ExternalCall);
    RegisterInternalCall("CorvidEngine.Application::get_corvidVersion", (const void*)&Application_get_corvidVersion);
    RegisterInternalCall("CorvidEngine.Application::GetBuildCorvidVersion", (const void*)&Application_GetBuildCorvidVersion);
    RegisterInternalCall("CorvidEngine.Application::GetNumericCorvidVersion", (const void*)&Application_GetNumericCorvidVersion);
    RegisterInternalCall("CorvidEngine.Application::get_webSecurityEnabled", (const void*)&Application_get_false);
    RegisterInternalCall("CorvidEngine.Application::get_webSecurityHostUrl", (const void*)&Application_get_empty);
    RegisterInternalCall("CorvidEngine.Application::OpenURL", (const void*)&Application_OpenURL);
    RegisterInternalCall("CorvidEngine.Application::CommitSuicide", (const void*)&Application_CommitSuicide);
    RegisterInternalCall("CorvidEngine.Application::get_targetFrameRate", (const void*)&Application_get_targetFrameRate);
    RegisterInternalCall("CorvidEngine.Application::set_targetFrameRate", (const void*)&Application_set_targetFrameRate);
    RegisterInternalCall("CorvidEngine.Application::get_systemLanguage", (const void*)&Application_get_systemLanguage);
    RegisterInternalCall("CorvidEngine.Application::SetLogCallbackDefined", (const void*)&Application_SetLogCallbackDefined);
    RegisterInternalCall("CorvidEngine.Application::get_backgroundLoadingPriority", (const void*)&Application_get_backgroundLoadingPriority);
    RegisterInternalCall("CorvidEngine.Application::set_backgroundLoadingPriority", (const void*)&Application_set_backgroundLoadingPriority);
    RegisterInternalCall("CorvidEngine.Application::get_internetReachability", (const void*)&Application_get_internetReachability);
    RegisterInternalCall("CorvidEngine.Application::RequestUserAuthorization", (const void*)&Application_RequestUserAuthorization);
    RegisterInternalCall("CorvidEngine.Application::HasUserAuthorization", (const void*)&Application_HasUserAuthorization);
    RegisterInternalCall("CorvidEngine.Application::ReplyToUserAuthorizationRequest", (const void*)&Application_ReplyToUserAuthorizationRequest);
    RegisterInternalCall("CorvidEngine.Application::GetUserAuthorizationRequestMode_Internal", (const void*)&Application_GetUserAuthorizationRequestMode_Internal);
}
