/*
 * Gives scripts a console writer and web requests. A managed WWW object holds its native request
 * as a pointer in its first field: InitWWW creates and retains the request, the getters read
 * through the field, and DestroyWWW clears it and queues the release for the main thread. A null
 * field therefore means that there is no request, and every function that reads it checks for that
 * first. The Register functions bind the calls to their script names.
 */
#include "Runtime/ExportGenerated/iPhonePlayer-armv7/Utils.h"

#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/WWW.h"
#include "Runtime/Mono/MainThreadQueue.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Mono/RegisterAllInternalCalls.h"
#include "Runtime/Scripting/ScriptingUtility.h"

#include "Runtime/Utilities/LogAssert.h"

namespace
{
    const char* const kSourceFile = "Runtime/ExportGenerated/iPhonePlayer-armv7/Utils";
    const int kCachedRequestType = 2;

    // The text as it is: the writer's own newlines come through Write.
    void CorvidLogWriter_WriteStringToCorvidLog(MonoString* text)
    {
        if (text == nullptr)
            return;
        const std::string utf8 = ScriptingStringToCpp(text);
        // The text goes in as an argument, not as the format, so a percent sign in it prints as it
        // is.
        ConsolePrintf("%s", utf8.c_str());
    }

    // Returns a reference to the field itself, so callers can store or clear the pointer as well
    // as read it.
    WWW*& RequestOf(MonoObject* self)
    {
        return FirstFieldOf<WWW*>(self);
    }

    // Names and values alternate; a repeated name keeps its last value and a trailing
    // name without a value is dropped.
    WWWHeaders HeadersFrom(MonoArray* pairs)
    {
        WWWHeaders headers;
        const size_t count = GetScriptingArrayLengthOrZero(pairs);
        MonoString** texts = count != 0 ? GetScriptingArrayStart<MonoString*>(pairs) : nullptr;
        // Testing i + 1 < count avoids the wrap that count - 1 would give at zero. With three
        // entries the loop takes 0 and 1, then stops at i = 2 because 3 < 3 is false.
        for (size_t i = 0; i + 1 < count; i += 2)
            headers[ScriptingStringToCpp(texts[i])] = ScriptingStringToCpp(texts[i + 1]);
        return headers;
    }

    void WWW_InitWWW(MonoObject* self, MonoString* url, MonoArray* postData, MonoArray* headers)
    {
        const std::string target = ScriptingStringToCpp(url);
        const size_t postLength = GetScriptingArrayLengthOrZero(postData);
        const void* post = postData != nullptr && postLength != 0 ? GetScriptingArrayStart<uint8_t>(postData) : nullptr;
        // A null array passes length -1 and an empty one passes 0, both with a null data pointer,
        // so the length alone tells no post data from an empty body.
        WWW* request = CreateWWW(target.c_str(), post, postData != nullptr ? int(postLength) : -1, HeadersFrom(headers), false, 0);
        // This reference belongs to the managed object and is given back through ReleaseRequest.
        if (request != nullptr)
            request->Retain();
        // Stored even when creation failed; the null then makes the other calls treat the request
        // as gone.
        RequestOf(self) = request;
    }

    void ReleaseRequest(void* request)
    {
        static_cast<WWW*>(request)->Release();
    }

    // The finaliser thread enters here too: the reference is dropped on the main
    // thread, which owns the transfer. Cancelling comes only from Dispose, a script call.
    void WWW_DestroyWWW(MonoObject* self, MonoBoolean cancel)
    {
        WWW*& request = RequestOf(self);
        if (request == nullptr)
            return;
        // Cancelling comes before the queueing, since the main thread may drop the reference as
        // soon as it is queued.
        if (cancel)
            request->Cancel();
        QueueForMainThread(&ReleaseRequest, request);
        // Clearing the field makes a second call, such as the finaliser after Dispose, return
        // early instead of releasing twice.
        request = nullptr;
    }

    MonoString* WWW_get_error(MonoObject* self)
    {
        WWW* request = RequestOf(self);
        if (request == nullptr)
            return CreateScriptingString("WWW request was cancelled");
        const char* error = request->GetError();
        // A null result tells the script that there is no error.
        return error != nullptr ? CreateScriptingString(error) : nullptr;
    }

    // An unfinished download decodes nothing, which gives the placeholder image too.
    MonoObject* WWW_GetTexture(MonoObject* self, MonoBoolean markNonReadable)
    {
        WWW* request = RequestOf(self);
        if (request == nullptr)
            RaiseNullReferenceException("WWW class has already been disposed.");
        if (request->GetType() == kCachedRequestType)
        {
            ReportLogMessage("WWWCached data can only be accessed using the assetBundle property!", 0, kSourceFile, __LINE__, kLogModeError, 0);
            return nullptr;
        }
        Texture2D* texture = static_cast<Texture2D*>(CreateObjectOfClass(kClassIDTexture2D, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
        if (texture == nullptr)
            return nullptr;
        texture->ResetToDefaults();
        texture->WakeUp(kWakeUpCreatedByCode);
        // Asked once, so that the data pointer and the size below agree even if the download
        // finishes in between.
        const bool done = request->IsDone();
        LoadImageIntoTexture(*texture, done ? request->GetData() : nullptr, done ? int(request->GetSize()) : 0, false, markNonReadable != 0);
        return ObjectToScriptingObject(texture);
    }
}

void RegisterCorvidLogWriterBindings()
{
    RegisterInternalCall("CorvidEngine.CorvidLogWriter::WriteStringToCorvidLog", (const void*)&CorvidLogWriter_WriteStringToCorvidLog);
}

void RegisterWWWBindings()
{
    RegisterInternalCall("CorvidEngine.WWW::InitWWW", (const void*)&WWW_InitWWW);
    RegisterInternalCall("CorvidEngine.WWW::DestroyWWW", (const void*)&WWW_DestroyWWW);
    RegisterInternalCall("CorvidEngine.WWW::get_error", (const void*)&WWW_get_error);
    RegisterInternalCall("CorvidEngine.WWW::GetTexture", (const void*)&WWW_GetTexture);
}
