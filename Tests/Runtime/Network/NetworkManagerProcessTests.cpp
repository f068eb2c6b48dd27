#include "NetworkManagerTestSupport.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "Support/ScriptedRemotePeer.h"

namespace
{
// A second engine: a forked child with its own manager connects to the port,
// waits for its player ID and either quits (closing with a notice) or stays
// until the server goes. It writes what it saw to the pipe and exits.
pid_t StartClientEngine(uint16_t port, bool quitOnceJoined, int& readEnd)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t child = fork();
    if (child != 0)
    {
        close(fds[1]);
        readEnd = fds[0];
        return child;
    }
    close(fds[0]);
    alarm(15);
    NetworkNotifications().clear();
    NetworkManager* manager = static_cast<NetworkManager*>(CreateObjectOfClass(kClassIDNetworkManager, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    std::string seen;
    if (manager->Connect("127.0.0.1", port, "") &&
        NetTest::PumpUntil([&] { manager->NetworkUpdate(); }, [&] { return manager->IsClient(); }, 5000))
    {
        // Said at once: the server waits for it before it quits.
        const std::string joined = "player " + std::to_string(manager->GetPlayerID()) + " batches " +
                                   std::to_string(manager->GetViewIDAllocator().GetAvailableRanges().size()) + "\n";
        ssize_t written = write(fds[1], joined.data(), joined.size());
        (void)written;
        if (quitOnceJoined)
            manager->ResetNetworkState();
        else
            NetTest::PumpUntil([&] { manager->NetworkUpdate(); }, [&] { return !manager->IsClient(); }, 5000);
    }
    for (const std::string& notification : NetworkNotifications())
        seen += notification + "\n";
    ssize_t written = write(fds[1], seen.data(), seen.size());
    (void)written;
    _exit(0);
}

// What the child said so far, without waiting.
void ReadAvailable(int readEnd, std::string& seen)
{
    char buffer[256];
    ssize_t count;
    while ((count = read(readEnd, buffer, sizeof(buffer))) > 0)
        seen.append(buffer, size_t(count));
}

std::string WaitForChild(pid_t child, int readEnd, std::string seen = "")
{
    fcntl(readEnd, F_SETFL, fcntl(readEnd, F_GETFL) & ~O_NONBLOCK);
    char buffer[256];
    ssize_t count;
    while ((count = read(readEnd, buffer, sizeof(buffer))) > 0)
        seen.append(buffer, size_t(count));
    close(readEnd);
    int status = 0;
    waitpid(child, &status, 0);
    return seen;
}
}

TEST_F(NetworkManagerTest, ChildEnginesJoinGetTheirBatchesLeaveAndHearTheServerQuit)
{
    m_Manager->SetDebugLevel(1);
    StartServer();
    const uint16_t port = m_Manager->GetExternalPort();

    int readEnd = -1;
    pid_t child = StartClientEngine(port, true, readEnd);
    ASSERT_GT(child, 0);
    ASSERT_TRUE(NetTest::PumpUntil([&] { m_Manager->NetworkUpdate(); }, [&] { return m_Log.Count("A client has disconnected from this server. Player ID 1") == 1; }, 8000));
    std::string seen = WaitForChild(child, readEnd);
    EXPECT_EQ(seen, "player 1 batches 2\nOnConnectedToServer\nOnDisconnectedFromServer 19\n");
    EXPECT_EQ(m_Manager->GetPlayerCount(), 0);

    // The next joiner is served as the first was, and hears the server quit.
    child = StartClientEngine(port, false, readEnd);
    ASSERT_GT(child, 0);
    fcntl(readEnd, F_SETFL, fcntl(readEnd, F_GETFL) | O_NONBLOCK);
    seen.clear();
    ASSERT_TRUE(NetTest::PumpUntil([&] { m_Manager->NetworkUpdate(); ReadAvailable(readEnd, seen); }, [&] { return seen.find('\n') != std::string::npos; }, 8000));
    EXPECT_EQ(m_Manager->GetPlayerCount(), 1);
    m_Manager->ResetNetworkState();
    seen = WaitForChild(child, readEnd, seen);
    EXPECT_EQ(seen, "player 2 batches 2\nOnConnectedToServer\nOnDisconnectedFromServer 19\n");
    EXPECT_FALSE(m_Manager->IsPingThreadRunning());
}
