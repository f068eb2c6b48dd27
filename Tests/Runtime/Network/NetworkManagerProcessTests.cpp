/*
 * Runs the network manager against a second engine in a child process, so that joining, state
 * updates and quitting cross a real process boundary. Each test starts the child with a command
 * line, pumps NetworkUpdate here while polling what the child prints, then ends the session and
 * checks the exit code. The child's standard output is the only view into it, so an expectation
 * about the other side is a search for a printed line. Whichever side serves must be listening
 * before the other is given its port.
 */
#include "NetworkManagerTestSupport.h"

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Runtime/Graphics/Transform.h"
#include "Runtime/Network/NetworkView.h"
#include "Support/EngineObjects.h"
#include "Support/ScriptedRemotePeer.h"

namespace
{
// A second engine: the test peer program in a child process, its output on a pipe.
class TestPeerProcess
{
public:
    // A failed pipe leaves both m_Child and m_ReadEnd at -1, and a failed fork leaves m_Child at
    // -1. Started is false in either case, so tests assert it before they read or wait.
    explicit TestPeerProcess(const std::vector<std::string>& arguments)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        m_Child = fork();
        if (m_Child == 0)
        {
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
            close(fds[1]);
            // execv needs a null-terminated array with the program path first. The pointers borrow
            // from arguments, which stays alive until the process image is replaced.
            std::vector<char*> argv{const_cast<char*>(CORVID_NETWORK_TEST_PEER_COMMAND)};
            for (const std::string& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached only when execv fails. _exit skips the exit handlers and buffered output
            // that fork copied from the test process, and the nonzero code makes the exit code
            // checks fail.
            _exit(127);
        }
        // Without this the parent would itself hold the pipe open for writing, and read could
        // never reach end of file.
        close(fds[1]);
        m_ReadEnd = fds[0];
        // Output is called from inside pump loops, so an empty pipe has to return at once instead
        // of stalling the manager's updates.
        fcntl(m_ReadEnd, F_SETFL, fcntl(m_ReadEnd, F_GETFL) | O_NONBLOCK);
    }
    // A test that stops at a failed ASSERT leaves its child running, so it is killed and reaped
    // here. After a successful Finish the process ID is already reaped and may belong to another
    // process, hence the m_Exited check.
    ~TestPeerProcess()
    {
        if (m_Child > 0 && !m_Exited)
        {
            kill(m_Child, SIGKILL);
            waitpid(m_Child, nullptr, 0);
        }
        if (m_ReadEnd >= 0)
            close(m_ReadEnd);
    }

    bool Started() const { return m_Child > 0 && m_ReadEnd >= 0; }
    // What the child printed so far, read without waiting.
    const std::string& Output()
    {
        char buffer[256];
        ssize_t count;
        // End of file (0) and an empty pipe (-1) both end the loop. The text is kept in m_Output,
        // so lines read earlier can still be found later.
        while ((count = read(m_ReadEnd, buffer, sizeof(buffer))) > 0)
            m_Output.append(buffer, size_t(count));
        return m_Output;
    }
    // The added newlines make this a whole-line match that also works for the first line: "player
    // 1 batches 2" is not found in "player 1 batches 20". A line whose newline has not arrived yet
    // does not count.
    bool Said(const std::string& line) { return ("\n" + Output()).find("\n" + line + "\n") != std::string::npos; }
    // Waits for the child to end on its own, with its whole output; false past the deadline.
    bool Finish(int timeoutMS, int& exitCode)
    {
        // WNOHANG gives 0 while the child runs and its process ID once it has ended, which also
        // reaps it. Nothing is pumped here, so the child must be able to end without further
        // updates from this manager.
        const bool ended = NetTest::PumpUntil([] {}, [&] { return waitpid(m_Child, &m_Status, WNOHANG) == m_Child; }, timeoutMS);
        if (!ended)
            return false;
        m_Exited = true;
        // The pipe keeps what the child wrote just before it ended, so one more read completes the
        // output.
        Output();
        // A child ended by a signal has no exit code. It reports -1, which no normal exit can
        // give.
        exitCode = WIFEXITED(m_Status) ? WEXITSTATUS(m_Status) : -1;
        return true;
    }

private:
    pid_t m_Child = -1;
    int m_ReadEnd = -1;
    int m_Status = 0;
    bool m_Exited = false;
    std::string m_Output;
};
}

TEST_F(NetworkManagerTest, ChildEnginesJoinGetTheirBatchesLeaveAndHearTheServerQuit)
{
    m_Manager->SetDebugLevel(1);
    StartServer();
    // StartServer asks for port 0, so the port really in use has to be read back.
    const std::string port = std::to_string(m_Manager->GetExternalPort());
    int exitCode = -1;

    {
        TestPeerProcess child({"connect", port, "--quit-when-joined"});
        ASSERT_TRUE(child.Started());
        // Waiting for the server's own log line, not for the child to exit, ensures that the
        // departure has been handled before the player count is checked below.
        ASSERT_TRUE(NetTest::PumpUntil([&] { m_Manager->NetworkUpdate(); }, [&] { return m_Log.Count("A client has disconnected from this server. Player ID 1") == 1; }, 15000))
            << child.Output();
        ASSERT_TRUE(child.Finish(5000, exitCode));
        EXPECT_EQ(exitCode, 0);
        EXPECT_TRUE(child.Said("player 1 batches 2")) << child.Output();
        EXPECT_TRUE(child.Said("OnConnectedToServer")) << child.Output();
        EXPECT_TRUE(child.Said("OnDisconnectedFromServer 19")) << "its own quit closes with a notice: " << child.Output();
        EXPECT_EQ(m_Manager->GetPlayerCount(), 0);
    }

    // The next joiner is served as the first was, and hears the server quit.
    TestPeerProcess child({"connect", port});
    ASSERT_TRUE(child.Started());
    // The second child becomes player 2 although player 1 has left: numbers are not handed out
    // again while the server runs.
    ASSERT_TRUE(NetTest::PumpUntil([&] { m_Manager->NetworkUpdate(); }, [&] { return child.Said("player 2 batches 2"); }, 15000)) << child.Output();
    EXPECT_EQ(m_Manager->GetPlayerCount(), 1);
    m_Manager->ResetNetworkState();
    ASSERT_TRUE(child.Finish(10000, exitCode)) << child.Output();
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(child.Said("OnDisconnectedFromServer 19")) << child.Output();
    EXPECT_FALSE(m_Manager->IsPingThreadRunning());
}

TEST_F(NetworkManagerTest, AChildEngineServesThisOneAndHearsItJoinAndLeave)
{
    TestPeerProcess child({"serve", "0"});
    ASSERT_TRUE(child.Started());
    std::string port;
    // The newline is required because a read can stop in the middle of a line: "serving 40" could
    // be the start of a five-digit port. The 8 skips the length of "serving ".
    ASSERT_TRUE(NetTest::PumpUntil([] {}, [&] {
        const std::string& output = child.Output();
        const size_t at = output.find("serving ");
        const size_t end = output.find('\n', at);
        if (at == std::string::npos || end == std::string::npos)
            return false;
        port = output.substr(at + 8, end - at - 8);
        return true;
    }, 15000)) << child.Output();

    ASSERT_TRUE(m_Manager->Connect("127.0.0.1", uint16_t(std::stoi(port)), ""));
    ASSERT_TRUE(NetTest::PumpUntil([&] { m_Manager->NetworkUpdate(); }, [&] { return m_Manager->IsClient(); }, 10000)) << child.Output();
    EXPECT_EQ(m_Manager->GetPlayerID(), 1);
    EXPECT_EQ(NetworkNotifications().back(), "OnConnectedToServer");
    // Being a client here does not show that the child has told its own objects about the join, so
    // its line is awaited before this side leaves.
    ASSERT_TRUE(NetTest::PumpUntil([&] { m_Manager->NetworkUpdate(); }, [&] { return child.Said("OnPlayerConnected 1"); }, 5000)) << child.Output();

    m_Manager->ResetNetworkState();
    int exitCode = -1;
    ASSERT_TRUE(child.Finish(10000, exitCode)) << child.Output();
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(child.Said("OnPlayerDisconnected 1")) << child.Output();
}

TEST_F(NetworkManagerTest, AMovedSceneViewReachesAChildEngineAsInitialStateThenDeltas)
{
    StartServer();
    m_Manager->SetSendRate(100);
    Corvid::GameObject* gameObject = NewObject<Corvid::GameObject>("Viewed");
    Transform* transform = NewObject<Transform>();
    gameObject->AttachComponent(*transform);
    NetworkView* view = NewObject<NetworkView>();
    gameObject->AttachComponent(*view);
    view->ResetToDefaults();
    gameObject->MakeActive();
    view->AssignViewID(NetworkViewID::Scene(1));
    // The position is set before the child exists, so x = 5 can reach it only as the first state.
    // The move to 7 comes after that line was seen and must travel as a later update.
    transform->SetLocalTRS(Vector3f(5, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));

    TestPeerProcess child({"connect", std::to_string(m_Manager->GetExternalPort()), "--scene-view"});
    ASSERT_TRUE(child.Started());
    const auto pump = [&] { m_Manager->NetworkUpdate(); };
    ASSERT_TRUE(NetTest::PumpUntil(pump, [&] { return child.Said("view SceneID: 1 Level Prefix: 0 at 5"); }, 15000)) << child.Output();
    transform->SetLocalTRS(Vector3f(7, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    ASSERT_TRUE(NetTest::PumpUntil(pump, [&] { return child.Said("view SceneID: 1 Level Prefix: 0 at 7"); }, 5000)) << child.Output();

    m_Manager->ResetNetworkState();
    int exitCode = -1;
    ASSERT_TRUE(child.Finish(10000, exitCode)) << child.Output();
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(child.Output().find("Received state update for view ID"), std::string::npos) << "no delta came before the initial state";
    // TearDown destroys the listener itself, so it is spared here to keep it from being destroyed
    // twice.
    DestroyGameObjectsBut(m_Listener);
}
