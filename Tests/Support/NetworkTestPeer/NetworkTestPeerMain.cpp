// A second engine for the network tests: the player starts headless on a Data
// folder the writer makes, serves or connects, runs a bounded number of frames
// and prints what it saw, one line each, flushed at once so a test can follow it.
//
//   NetworkTestPeer connect PORT [--frames N] [--quit-when-joined] [--scene-view]
//   NetworkTestPeer serve PORT [--frames N] [--players N]
//
// Lines: "serving PORT", "player ID batches N", the notifications as
// "OnPlayerConnected 1", "OnConnectedToServer", "OnDisconnectedFromServer 19",
// with --scene-view "view SceneID: 1 Level Prefix: 0 at X" whenever the scene
// view's transform arrives at a new x, and "frames N" at the end.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/Player/Support/PlayerTestSupport.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Threads/Thread.h"

namespace
{
void Say(const std::string& line)
{
    printf("%s\n", line.c_str());
    fflush(stdout);
}

// Prints the network notifications its game object hears.
class NetworkPrinter : public Corvid::Component
{
    CORVID_DECLARE_OBJECT_CLASS(NetworkPrinter, Corvid::Component, 214)
    NetworkPrinter(MemoryLabel label, CreationMode mode) : Component(label, mode) {}

    static void PostInitialize()
    {
        AddMessageCallback(kClassID, kOnPlayerConnected, &PrintInt<kPlayerConnected>, kIntMessageArgument);
        AddMessageCallback(kClassID, kOnPlayerDisconnected, &PrintInt<kPlayerDisconnected>, kIntMessageArgument);
        AddMessageCallback(kClassID, kOnDisconnectedFromServer, &PrintInt<kDisconnectedFromServer>, kIntMessageArgument);
        AddMessageCallback(kClassID, kOnFailedToConnect, &PrintInt<kFailedToConnect>, kIntMessageArgument);
        AddMessageCallback(kClassID, kOnConnectedToServer, [](Object*, int, MessageData&) { Say("OnConnectedToServer"); }, kNoMessageArgument);
    }

private:
    static constexpr char kPlayerConnected[] = "OnPlayerConnected";
    static constexpr char kPlayerDisconnected[] = "OnPlayerDisconnected";
    static constexpr char kDisconnectedFromServer[] = "OnDisconnectedFromServer";
    static constexpr char kFailedToConnect[] = "OnFailedToConnect";

    template<const char* Name>
    static void PrintInt(Object*, int, MessageData& data)
    {
        Say(std::string(Name) + " " + std::to_string(data.GetInt()));
    }
};

CORVID_IMPLEMENT_CLASS(NetworkPrinter)

struct Options
{
    bool serve = false;
    int port = -1;
    int frames = 4000;
    int players = 1;
    bool quitWhenJoined = false;
    bool sceneView = false;
};

bool ParseOptions(int argc, char** argv, Options& options)
{
    if (argc < 3 || (strcmp(argv[1], "serve") != 0 && strcmp(argv[1], "connect") != 0))
        return false;
    options.serve = strcmp(argv[1], "serve") == 0;
    options.port = atoi(argv[2]);
    for (int i = 3; i < argc; ++i)
    {
        if (strcmp(argv[i], "--quit-when-joined") == 0)
            options.quitWhenJoined = true;
        else if (strcmp(argv[i], "--scene-view") == 0)
            options.sceneView = true;
        else if (strcmp(argv[i], "--frames") == 0 && i + 1 < argc)
            options.frames = atoi(argv[++i]);
        else if (strcmp(argv[i], "--players") == 0 && i + 1 < argc)
            options.players = atoi(argv[++i]);
        else
            return false;
    }
    return options.port >= 0 && options.port <= 65535 && options.frames > 0 && options.players > 0;
}

// One frame of the player's loop, then a short rest so the peer's packets arrive.
void RunFrame()
{
    PlayerLoop();
    ThreadSleep(0.002);
}
}

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options))
    {
        fprintf(stderr, "usage: NetworkTestPeer connect PORT [--frames N] [--quit-when-joined]\n"
                        "       NetworkTestPeer serve PORT [--frames N] [--players N]\n");
        return 2;
    }
    // Never outlive a test that lost track of us.
    alarm(30);

    std::vector<StoredObject> objects = RequiredManagers();
    objects.push_back({kManagerNetworkManager + 1, kClassIDNetworkManager});
    TestBundle bundle(true, objects);
    RecordingPlayerShell* shell = nullptr;
    InstallPlayerFakes(shell);
    RegisterClassCallbacks(NetworkPrinter::kClassID, &NetworkPrinter::RegisterClass, &NetworkPrinter::PostInitialize, nullptr);
    StartPlayerOn(bundle);
    CreateGameObjectWithComponents("Network printer", "Transform", "NetworkPrinter", nullptr);
    // The first scene view of a level, as the content builder numbers it.
    Transform* viewed = nullptr;
    if (options.sceneView)
    {
        Corvid::GameObject* gameObject = CreateGameObjectWithComponents("Viewed", "Transform", "NetworkView", nullptr);
        gameObject->QueryComponent<NetworkView>()->AssignViewID(NetworkViewID::Scene(1));
        viewed = gameObject->QueryComponent<Transform>();
    }
    float lastX = 0;

    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
    {
        Say("no network manager");
        return 1;
    }
    const bool started = options.serve ? manager->InitializeServer(8, uint16_t(options.port), "", "127.0.0.1")
                                       : manager->Connect("127.0.0.1", uint16_t(options.port), "");
    if (!started)
    {
        Say("start failed");
        return 1;
    }
    if (options.serve)
        Say("serving " + std::to_string(manager->GetExternalPort()));

    int frame = 0;
    bool joined = false;
    int served = 0;
    for (; frame < options.frames; ++frame)
    {
        RunFrame();
        if (viewed != nullptr && viewed->GetLocalPosition().x != lastX)
        {
            lastX = viewed->GetLocalPosition().x;
            char line[64];
            snprintf(line, sizeof(line), "view %s at %g", ViewIDToText(NetworkViewID::Scene(1)).c_str(), double(lastX));
            Say(line);
        }
        if (options.serve)
        {
            served = std::max(served, manager->GetPlayerCount());
            if (served >= options.players && manager->GetPlayerCount() == 0)
                break;
            continue;
        }
        if (!joined && manager->IsClient())
        {
            joined = true;
            Say("player " + std::to_string(manager->GetPlayerID()) + " batches " +
                std::to_string(manager->GetViewIDAllocator().GetAvailableRanges().size()));
            if (options.quitWhenJoined)
                break;
        }
        if (joined && !manager->IsClient())
            break;
    }
    // The player's own quit: the network manager closes with a notice.
    PlayerPrepareQuit(true);
    Say("frames " + std::to_string(frame));
    return 0;
}
