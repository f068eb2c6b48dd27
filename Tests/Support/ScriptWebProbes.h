#pragma once
#include "Platform/HostApplication.h"
#include "Platform/PlatformClock.h"
#include "Platform/URLConnection.h"
#include "PlatformDependent/CommonWebPlugin/CorvidWebStream.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Misc/WWW.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Mono/RegisterAllInternalCalls.h"
#include "Tests/Support/LocalHTTPServer.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Internal calls of CorvidApiTests.WebProbe: a local server for C# download tests and
// what it saw. Serve() starts a new one and gives its address: "/image.png" answers a
// 4 x 2 picture, "/hold" sends a part of its body and never ends it, anything else a
// short text. Pump(www) runs the transfers, moving the virtual clock, until the download is done (false after ten
// seconds).
namespace ScriptWebProbes
{
const int64_t kPumpStepNanoseconds = 10000000;

inline std::unique_ptr<LocalHTTPServer>& Server()
{
    static std::unique_ptr<LocalHTTPServer> server;
    return server;
}

inline std::string PictureBytes()
{
    std::vector<uint8_t> pixels(4 * 2 * 4, 0xC0);
    ImageReference image(4, 2, 16, kTexFormatRGBA32, pixels.data());
    std::vector<uint8_t> bytes;
    EncodeImageToPNG(image, bytes);
    return std::string(bytes.begin(), bytes.end());
}

inline ServerReply Answer(const SeenRequest& request)
{
    if (request.path == "/image.png")
        return ServerReply{HTTPResponse(200, "OK", PictureBytes())};
    if (request.path == "/hold")
        return ServerReply{"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\npartial", true};
    return ServerReply{HTTPResponse(200, "OK", "not a picture")};
}

inline MonoString* Serve()
{
    Server().reset();
    Server() = std::make_unique<LocalHTTPServer>(&Answer, 16, 60.0);
    return CreateScriptingString(Server()->URL("").c_str());
}

inline MonoBoolean Pump(MonoObject* download)
{
    WWW* request = FirstFieldOf<WWW*>(download);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (request != nullptr && !request->IsDone() && std::chrono::steady_clock::now() < deadline)
    {
        // The transfers are pumped by a host timer, on the tests' virtual clock.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        PlatformAdvanceVirtualClock(kPumpStepNanoseconds);
        while (HostRunLoopRunOnce(0.0))
        {
        }
        UpdateAllWebStreams();
    }
    return request != nullptr && request->IsDone();
}

inline SeenRequest LastRequest()
{
    const std::vector<SeenRequest> requests = Server() != nullptr ? Server()->Requests() : std::vector<SeenRequest>();
    return requests.empty() ? SeenRequest() : requests.back();
}

inline MonoString* SeenMethod() { return CreateScriptingString(LastRequest().method.c_str()); }
inline MonoString* SeenBody() { return CreateScriptingString(LastRequest().body.c_str()); }
inline MonoString* SeenHeader(MonoString* name) { return CreateScriptingString(LastRequest().Header(ScriptingStringToCpp(name)).c_str()); }

// Each header line as it arrived, to count repeats.
inline int SeenHeaderLines(MonoString* name)
{
    const std::string head = LastRequest().head;
    const std::string key = "\r\n" + ScriptingStringToCpp(name) + ":";
    int count = 0;
    for (size_t at = head.find(key); at != std::string::npos; at = head.find(key, at + 1))
        ++count;
    return count;
}

inline int RunningConnections()
{
    return GetRunningURLConnectionCount();
}

inline void Install()
{
    RegisterInternalCall("CorvidApiTests.WebProbe::Serve", (const void*)&Serve);
    RegisterInternalCall("CorvidApiTests.WebProbe::Pump", (const void*)&Pump);
    RegisterInternalCall("CorvidApiTests.WebProbe::SeenMethod", (const void*)&SeenMethod);
    RegisterInternalCall("CorvidApiTests.WebProbe::SeenBody", (const void*)&SeenBody);
    RegisterInternalCall("CorvidApiTests.WebProbe::SeenHeader", (const void*)&SeenHeader);
    RegisterInternalCall("CorvidApiTests.WebProbe::SeenHeaderLines", (const void*)&SeenHeaderLines);
    RegisterInternalCall("CorvidApiTests.WebProbe::RunningConnections", (const void*)&RunningConnections);
}

inline void Remove()
{
    Server().reset();
}
}
