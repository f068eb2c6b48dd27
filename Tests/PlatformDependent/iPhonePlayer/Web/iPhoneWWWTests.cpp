#include <gtest/gtest.h>
#include <chrono>
#include <functional>
#include <memory>
#include "Platform/HostApplication.h"
#include "Platform/URLConnection.h"
#include "PlatformDependent/CommonWebPlugin/CorvidWebStream.h"
#include "PlatformDependent/CommonWebPlugin/WebMemoryBudget.h"
#include "PlatformDependent/iPhonePlayer/iPhoneWWW.h"
#include "Support/LogCapture.h"
#include "Tests/PlatformDependent/CommonWebPlugin/WebArchiveTestSupport.h"
#include "Support/LocalHTTPServer.h"

namespace
{
    // Releases the download when the test ends.
    struct Download
    {
        explicit Download(const std::string& url, const void* post = nullptr, int postLength = -1, const WWWHeaders& headers = WWWHeaders())
            : www(CreateWWW(url.c_str(), post, postLength, headers, false, 0))
        {
            www->Retain();
        }
        ~Download() { www->Release(); }
        WWW* operator->() const { return www; }
        WWW* www;
    };

    // Runs the main run loop (and the per-frame stream update) until the condition holds.
    bool RunLoopUntil(const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            HostRunLoopRunOnce(0.02);
            UpdateAllWebStreams();
        }
        return true;
    }

    std::string Text(WWW* www)
    {
        return std::string(reinterpret_cast<const char*>(www->GetData()), www->GetSize());
    }

    const char* const kBasicUserPass = "Basic dXNlcjpwYXNz";  // user:pass
}

TEST(iPhoneWWW, CredentialsComeOnlyFromTheAuthority)
{
    struct Case
    {
        const char* url;
        const char* stripped;
        const char* user;
        const char* password;
    };
    const Case cases[] = {
        {"http://user:pass@127.0.0.1/data", "http://127.0.0.1/data", "user", "pass"},
        {"http://user@127.0.0.1/data", "http://127.0.0.1/data", "user", ""},
        {"http://127.0.0.1/data?mail=a@b.example", "http://127.0.0.1/data?mail=a@b.example", "", ""},
        {"http://127.0.0.1/a@b/c", "http://127.0.0.1/a@b/c", "", ""},
        {"user:pass@127.0.0.1/data", "127.0.0.1/data", "user", "pass"},
    };
    for (const Case& c : cases)
    {
        std::string user, password;
        EXPECT_EQ(StripURLCredentials(c.url, user, password), c.stripped) << c.url;
        EXPECT_EQ(user, c.user) << c.url;
        EXPECT_EQ(password, c.password) << c.url;
    }
}

TEST(iPhoneWWW, CredentialsAnswerTheChallengeOnceAndNeverAnotherOrigin)
{
    LocalHTTPServer other([](const SeenRequest&) { return ServerReply{HTTPResponse(401, "Unauthorized", "", "WWW-Authenticate: Basic realm=\"other\"\r\n")}; });
    LocalHTTPServer server([&](const SeenRequest& request) {
        if (request.path == "/moved")
            return ServerReply{HTTPResponse(302, "Found", "", "Location: " + other.URL("/elsewhere") + "\r\n")};
        if (request.Header("Authorization") != kBasicUserPass)
            return ServerReply{HTTPResponse(401, "Unauthorized", "challenge page", "WWW-Authenticate: Basic realm=\"corvid\"\r\n")};
        return ServerReply{HTTPResponse(200, "OK", "secret level")};
    });

    {
        const std::string url = "http://user:pass@127.0.0.1:" + std::to_string(server.Port()) + "/level";
        Download www(url);
        EXPECT_EQ(std::string(www->GetUrl()), server.URL("/level"));
        ASSERT_TRUE(RunLoopUntil([&] { return www->IsDone(); }));
        EXPECT_EQ(www->GetError(), nullptr) << www->GetError();
        EXPECT_EQ(Text(www.www), "secret level") << "the challenge page is no data";
        const std::vector<SeenRequest> requests = server.Requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].Header("Authorization"), "") << "sent only in answer to the challenge";
        EXPECT_EQ(requests[1].Header("Authorization"), kBasicUserPass);
    }
    {
        // Wrong credentials are tried once; the refusal is an error, not data.
        Download www("http://user:wrong@127.0.0.1:" + std::to_string(server.Port()) + "/level");
        ASSERT_TRUE(RunLoopUntil([&] { return www->IsDone(); }));
        EXPECT_STREQ(www->GetError(), "401 Unauthorized");
        EXPECT_EQ(www->GetSize(), 0u);
        EXPECT_EQ(server.Requests().size(), 4u);
    }
    {
        Download www("http://user:pass@127.0.0.1:" + std::to_string(server.Port()) + "/moved");
        ASSERT_TRUE(RunLoopUntil([&] { return www->IsDone(); }));
        EXPECT_STREQ(www->GetError(), "401 Unauthorized");
        const std::vector<SeenRequest> seen = other.Requests();
        ASSERT_FALSE(seen.empty()) << "the redirect was followed";
        for (const SeenRequest& request : seen)
            EXPECT_EQ(request.Header("Authorization"), "") << "another port gets no credentials";
    }
}

TEST(iPhoneWWW, PostSendsLengthAndHeadersGetSendsNeither)
{
    LocalHTTPServer server([](const SeenRequest&) { return ServerReply{HTTPResponse(200, "OK", "ok")}; });
    const std::string body = "name=corvid&score=42";
    const WWWHeaders headers = {{"X-Beta", "2"}, {"X-Alpha", "1"}, {"X-Injected", "v\r\nX-Evil: 1"}};
    {
        Download post(server.URL("/submit"), body.data(), int(body.size()), headers);
        ASSERT_TRUE(RunLoopUntil([&] { return post->IsDone(); }));
        EXPECT_EQ(post->GetUploadProgress(), 1.0F);
    }
    {
        Download get(server.URL("/plain"), nullptr, -1, headers);
        ASSERT_TRUE(RunLoopUntil([&] { return get->IsDone(); }));
    }
    const std::vector<SeenRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, body);
    EXPECT_EQ(requests[0].Header("Content-Length"), std::to_string(body.size()));
    EXPECT_EQ(requests[0].Header("X-Alpha"), "1");
    EXPECT_EQ(requests[0].Header("X-Beta"), "2");
    EXPECT_LT(requests[0].head.find("X-Alpha"), requests[0].head.find("X-Beta")) << "in map order";
    EXPECT_EQ(requests[0].Header("X-Evil"), "") << "a header with a line break is not sent";
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].Header("X-Alpha"), "");
}

TEST(iPhoneWWW, UnknownLengthKeepsProgressAndEstimateAtZeroAndGrowsByHalf)
{
    const std::string payload(50000, 'z');
    LocalHTTPServer server([&](const SeenRequest&) { return ServerReply{HTTPResponse(200, "OK", payload, "", false)}; });
    Download www(server.URL("/stream"));
    iPhoneWWW& phone = static_cast<iPhoneWWW&>(*www.www);
    bool moved = true;
    ASSERT_TRUE(RunLoopUntil([&] {
        if (www->GetSize() > 0 && !www->IsDownloadFinished())
            moved = moved && www->GetProgress() == 0.0F && www->GetETA() == 0.0;
        return www->IsDone();
    }));
    EXPECT_TRUE(moved) << "progress and estimate stay 0 without a length";
    EXPECT_EQ(www->GetError(), nullptr);
    EXPECT_EQ(Text(www.www), payload);
    EXPECT_EQ(www->GetETA(), 0.0);
    EXPECT_EQ(phone.GetExpectedSize(), 0u);

    // Capacity: chunk + 1.5 x capacity without a length, the length once it is known.
    ConnectionDelegate delegate;
    delegate.www = &phone;
    delegate.alloc_size = 2;
    delegate.data = static_cast<uint8_t*>(calloc(2, 1));
    const uint8_t chunk[10] = {};
    for (uint32_t expected : {13u, 29u, 53u})
    {
        delegate.DidReceiveData(chunk, sizeof(chunk));
        EXPECT_EQ(delegate.alloc_size, expected);
    }
}

TEST(iPhoneWWW, ErrorsCancelAndDropsEndTheDownload)
{
    LocalHTTPServer server([](const SeenRequest& request) {
        if (request.path == "/missing")
            return ServerReply{HTTPResponse(404, "Not Found", "<html>no such level</html>")};
        if (request.path == "/dropped")
            return ServerReply{"HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 1000\r\n\r\n" + std::string(100, 'd')};
        if (request.path == "/huge")
            return ServerReply{"HTTP/1.1 200 OK\r\nContent-Length: 4000000000\r\n\r\nxx", true};
        return ServerReply{"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(100, 's'), true};
    });
    {
        Download www(server.URL("/missing"));
        ASSERT_TRUE(RunLoopUntil([&] { return www->IsDone(); }));
        EXPECT_STREQ(www->GetError(), "404 Not Found");
        EXPECT_EQ(www->GetSize(), 0u) << "an error page is no data";
    }
    {
        Download www(server.URL("/dropped"));
        ASSERT_TRUE(RunLoopUntil([&] { return www->IsDone(); }));
        ASSERT_NE(www->GetError(), nullptr);
        EXPECT_TRUE(www->IsDownloadFinished());
    }
    {
        LogCapture log;
        Download www(server.URL("/huge"));
        ASSERT_TRUE(RunLoopUntil([&] { return www->IsDone(); }));
        EXPECT_STREQ(www->GetError(), "WWW: out of memory") << "a length beyond the limit is refused before allocating";
        EXPECT_EQ(log.Count("WWW: out of memory"), 1);
    }
    {
        Download www(server.URL("/stalled"));
        ASSERT_TRUE(RunLoopUntil([&] { return www->GetSize() == 100; }));
        EXPECT_FALSE(www->IsDone());
        EXPECT_FLOAT_EQ(www->GetProgress(), 0.1F);
        www->Cancel();
        EXPECT_TRUE(www->IsDone());
        EXPECT_STREQ(www->GetError(), "WWW: cancelled");
        EXPECT_EQ(GetRunningURLConnectionCount(), 0);
        www->Cancel();
        EXPECT_STREQ(www->GetError(), "WWW: cancelled") << "cancelling a finished download changes nothing";
    }
    {
        // Nothing listens on the port any more.
        int port = 0;
        {
            LocalHTTPServer closed([](const SeenRequest&) { return ServerReply{}; }, 0, 0.0);
            port = closed.Port();
        }
        Download www("http://127.0.0.1:" + std::to_string(port) + "/gone");
        ASSERT_TRUE(RunLoopUntil([&] { return www->IsDone(); }));
        ASSERT_NE(www->GetError(), nullptr);
    }
}

TEST(iPhoneWWW, ArchiveDownloadsFeedAStreamAndFailuresFailIt)
{
    WebArchiveOptions options;
    options.compressed = false;
    const WebArchiveBytes archive = WriteWebArchive({{"level0", PatternBytes(300000, 4)}}, options);
    const std::string bytes(archive.begin(), archive.end());
    LocalHTTPServer server([&](const SeenRequest& request) {
        if (request.path == "/whole")
            return ServerReply{HTTPResponse(200, "OK", bytes)};
        return ServerReply{"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(bytes.size()) + "\r\n\r\n" + bytes.substr(0, 150000), true};
    });
    {
        Download www(server.URL("/whole"));
        ASSERT_TRUE(RunLoopUntil([&] { return www->IsDone(); }));
        ASSERT_NE(www->GetWebStream(), nullptr);
        EXPECT_TRUE(www->GetWebStream()->CanLoad()) << www->GetWebStream()->GetError();
        EXPECT_EQ(GetWebStreamExpectedSize(*www.www), archive.size());
    }
    {
        Download www(server.URL("/half"));
        ASSERT_TRUE(RunLoopUntil([&] { return www->GetSize() >= 150000; }));
        ASSERT_NE(www->GetWebStream(), nullptr);
        EXPECT_FALSE(www->IsDone());
        EXPECT_FALSE(www->UpdateWebStreamNow()) << "returns at once while data still arrives";
        www->Cancel();
        EXPECT_TRUE(www->IsDone()) << "the stream failed with the download";
        EXPECT_EQ(www->GetWebStream()->GetError(), "WWW: cancelled");
    }
}

TEST(iPhoneWWW, DownloadsPastTheMemoryBudgetFailWithTheOutOfMemoryText)
{
    WebMemoryBudget::SetLimit(64 * 1024);
    const std::string payload(200000, 't');
    LocalHTTPServer server([&](const SeenRequest& request) {
        if (request.path == "/declared")
            return ServerReply{HTTPResponse(200, "OK", payload)};
        return ServerReply{HTTPResponse(200, "OK", payload, "", false)};
    });
    for (const char* path : {"/declared", "/undeclared"})
    {
        LogCapture log;
        Download www(server.URL(path));
        ASSERT_TRUE(RunLoopUntil([&] { return www->IsDone(); })) << path;
        EXPECT_STREQ(www->GetError(), "WWW: out of memory") << path;
        EXPECT_LE(WebMemoryBudget::GetInUse(), 64u * 1024) << path;
    }
    EXPECT_EQ(WebMemoryBudget::GetInUse(), 0u) << "a released download gives its buffer back";
    WebMemoryBudget::SetLimit(WebMemoryBudget::kDefaultLimit);
}
