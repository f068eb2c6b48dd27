/*
 * Serves a small web archive from a local HTTP server and downloads it twice through WWW, first
 * plainly and then with its files registered. The fixture builds the archive in memory and pumps
 * each download on the test's own thread until it ends. The test then checks that the level can be
 * loaded by name only after the registered download, that its shared assets come with it, and that
 * both names are gone once that download is released.
 */
#include <gtest/gtest.h>
#include <chrono>
#include "LevelTestSupport.h"
#include "Platform/HostApplication.h"
#include "PlatformDependent/CommonWebPlugin/CorvidWebStream.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Misc/PreloadData.h"
#include "Runtime/Misc/WWW.h"
#include "Support/EngineObjects.h"
#include "Support/LocalHTTPServer.h"
#include "Tools/WebArchiveWriter/WebArchiveWriter.h"

namespace
{
    class StreamedLevelDownload : public LevelLoadingTest
    {
    protected:
        // "BuildPlayer-Bonus" with one object and its shared assets listing a texture.
        WebArchiveBytes BonusArchive()
        {
            LevelFileBuilder assets;
            LevelTest::Texture2D* texture = NewObject<LevelTest::Texture2D>("BonusTexture");
            PreloadData* preload = NewObject<PreloadData>();
            preload->m_Assets.push_back(texture);
            // Local IDs are handed out in the order of Add, starting at 1: the preload data gets 1
            // and the texture 2. The test looks the texture up by that 2, so swapping these lines
            // would break it.
            assets.Add(preload);
            assets.Add(texture);
            const SerializedFileWriter::Bytes sharedAssets = assets.Build();
            LevelFileBuilder level;
            level.AddGameObject("Bonus");
            const SerializedFileWriter::Bytes levelBytes = level.Build();
            WebArchiveOptions options;
            options.compressed = false;
            return WriteWebArchive({{"BuildPlayer-Bonus", std::vector<uint8_t>(levelBytes.begin(), levelBytes.end())},
                                       {"BuildPlayer-Bonus.sharedAssets", std::vector<uint8_t>(sharedAssets.begin(), sharedAssets.end())}},
                options);
        }

        // True says only that the download ended within ten seconds, so a caller that needs the
        // content must check the error as well.
        static bool Download(WWW& www)
        {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!www.IsDone() && std::chrono::steady_clock::now() < deadline)
            {
                // Nothing else drives the download while the test waits: each pass gives the
                // host's run loop a 0.02 s slice and then updates the web streams.
                HostRunLoopRunOnce(0.02);
                UpdateAllWebStreams();
            }
            return www.IsDone();
        }
    };
}

TEST_F(StreamedLevelDownload, DownloadedArchiveRegistersItsLevelsWhichLoadByName)
{
    const WebArchiveBytes archive = BonusArchive();
    const std::string body(archive.begin(), archive.end());
    LocalHTTPServer server([&](const SeenRequest&) { return ServerReply{HTTPResponse(200, "OK", body)}; });

    // Without registration the files stay the download's own.
    WWW* unregistered = CreateWWW(server.URL("/bonus.corvid").c_str(), nullptr, -1, WWWHeaders(), false, 0);
    unregistered->Retain();
    ASSERT_TRUE(Download(*unregistered));
    EXPECT_FALSE(CanStreamedLevelBeLoadedByName("Bonus"));
    unregistered->Release();

    WWW* www = CreateWWW(server.URL("/bonus.corvid").c_str(), nullptr, -1, WWWHeaders(), false, 0);
    www->Retain();
    // Set before the first pass of Download, so that the files are registered by the time the
    // download counts as done.
    www->SetRegisterWebStreamFiles(true);
    ASSERT_TRUE(Download(*www));
    ASSERT_EQ(www->GetError(), nullptr);
    ASSERT_TRUE(CanStreamedLevelBeLoadedByName("Bonus"));
    EXPECT_TRUE(m_Manager->HasMemoryStream("BuildPlayer-Bonus.sharedAssets"));

    AsyncOperation* operation = LoadLevelAsync("Bonus", -1, false, true);
    ASSERT_NE(operation, nullptr);
    RunFramesUntilDone(*operation);
    // The caller holds a reference to the returned operation and gives it back only after the last
    // frame has used it.
    operation->Release();
    EXPECT_NE(FindGameObject("Bonus"), nullptr);
    EXPECT_NE(FindObjectByInstanceID(m_Manager->PathAndFileIDToInstanceID("BuildPlayer-Bonus.sharedAssets", 2)), nullptr) << "the texture came with the level";

    // The registered files read the download's memory: they close with it.
    www->Release();
    EXPECT_FALSE(m_Manager->HasMemoryStream("BuildPlayer-Bonus"));
    EXPECT_FALSE(CanStreamedLevelBeLoadedByName("Bonus"));
}
