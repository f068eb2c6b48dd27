/*
 * Checks the network manager's bookkeeping within one process: stored fields, players and scope
 * slots, view lookup, message IDs, log levels, pings and the reset. The clients are imaginary:
 * Deliver hands over a packet as if it came from a given address, so a join or a loss takes effect
 * before the next line runs. TestView records the calls made on it, which lets a test compare
 * their exact order. The manager keeps pointers to these views, so each test removes its own
 * before they go out of scope.
 */
#include "NetworkManagerTestSupport.h"

#include <chrono>
#include <thread>

#include "Platform/PlatformClock.h"
#include "Runtime/Network/NetworkUtility.h"
#include "Support/StoredFields.h"

namespace
{
// The three clients differ only in their port, so players must be told apart by address and port
// together. The number holds the bytes 7F 00 00 01 in memory order on a little-endian machine,
// which prints as 127.0.0.1.
const NetSystemAddress kClientA = TestView::AddressAt(0x0100007F, 40001);
const NetSystemAddress kClientB = TestView::AddressAt(0x0100007F, 40002);
const NetSystemAddress kClientC = TestView::AddressAt(0x0100007F, 40003);

// On a running server this packet alone makes its sender a player, with the next player number and
// a scope slot.
std::vector<uint8_t> ClientInitRequest()
{
    return MessageBytes().U8(kMsgRequestClientInit).I32(1).Get();
}

// The packet is nothing but its ID byte. Who left is known only from the sender's address.
std::vector<uint8_t> Lost(uint8_t id)
{
    return {id};
}
}

TEST_F(NetworkManagerTest, StoredFieldsRoundTripAndTheReverseMapKeepsTheFirstPairOnEqualIDs)
{
    m_Manager->SetDebugLevel(2);
    m_Manager->SetSendRate(30);
    AssetGUID first, second, third;
    first.data[0] = 1;
    second.data[0] = 2;
    third.data[3] = 9;
    // Two assets share prefab 500, so the forward map holds three pairs while the reverse map has
    // room for two: 500 with the first asset and 600 with the third.
    m_Manager->m_AssetToPrefab[first] = PPtr<Corvid::GameObject>::FromInstanceID(500);
    m_Manager->m_AssetToPrefab[second] = PPtr<Corvid::GameObject>::FromInstanceID(500);
    m_Manager->m_AssetToPrefab[third] = PPtr<Corvid::GameObject>::FromInstanceID(600);
    const std::vector<uint8_t> bytes = WriteStoredFields(*m_Manager);

    // This second manager is never put into a slot and the fixture does not know it, so the test
    // has to destroy it itself.
    NetworkManager* loaded = static_cast<NetworkManager*>(CreateObjectOfClass(kClassIDNetworkManager, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    ReadStoredFields(*loaded, bytes);
    loaded->WakeUp(kWakeUpLoadedOnMainThread);
    EXPECT_EQ(loaded->GetDebugLevel(), 2);
    EXPECT_EQ(loaded->GetSendRate(), 30);
    ASSERT_EQ(loaded->m_AssetToPrefab.size(), 3u);
    EXPECT_EQ(loaded->m_AssetToPrefab[third].GetInstanceID(), 600);
    const std::map<InstanceID, AssetGUID> expected = {{500, first}, {600, third}};
    EXPECT_EQ(loaded->GetPrefabToAsset(), expected);
    DestroyObjectNow(loaded);
}

TEST_F(NetworkManagerTest, StartsIdleWithTheFourEngineRPCsInOrder)
{
    // Compared as an ordered list, so a changed order fails the test just as a missing name does.
    const std::vector<std::string> names = {"__RPCNetworkInstantiate", "__RPCReceiveViewIDBatch", "__RPCRequestViewIDBatch", "__RPCNetworkDestroy"};
    EXPECT_EQ(m_Manager->GetRegisteredRPCNames(), names);
    EXPECT_EQ(m_Manager->GetPeerType(), NetworkManager::kPeerDisconnected);
    EXPECT_EQ(m_Manager->GetPlayerID(), -1);
    EXPECT_EQ(m_Manager->GetSendRate(), 15);
    EXPECT_EQ(m_Manager->GetMinimumViewIDs(), 100);
    EXPECT_FALSE(m_Manager->GetPeer().IsActive());
    // An idle update receives nothing and sends nothing.
    m_Manager->NetworkUpdate();
    EXPECT_TRUE(NetworkNotifications().empty());
}

TEST_F(NetworkManagerTest, MessageIDsComeFromTheByteAfterAStampOnlyWhenThePacketIsLongerThanNine)
{
    struct Row { std::vector<uint8_t> bytes; int id; };
    // A leading 27 is followed by 8 stamp bytes, which makes 9 in all, so the real ID sits at
    // index 9 and needs a tenth byte. The fourth row has one and gives 127. The third ends after
    // the stamp and gives 27 itself, and an empty packet gives -1.
    const Row rows[] = {
        {{}, -1},
        {{131}, 131},
        {{27, 0, 0, 0, 0, 0, 0, 0, 0}, 27},
        {{27, 0, 0, 0, 0, 0, 0, 0, 0, 127}, 127},
        {{27, 1, 2, 3, 4, 5, 6, 7, 8, 128, 0}, 128},
    };
    for (const Row& row : rows)
        EXPECT_EQ(NetworkManager::PacketMessageID(row.bytes.data(), uint32_t(row.bytes.size())), row.id) << row.bytes.size();
    // A 9-byte stamp alone is dispatched as message 27, which nothing handles.
    StartServer();
    Deliver({27, 0, 0, 0, 0, 0, 0, 0, 0}, kClientA);
    EXPECT_EQ(m_Log.Count("Unhandled message 27 from 127.0.0.1:40001"), 1);
}

TEST_F(NetworkManagerTest, StateIsSentOnlyWithPlayersAndOnlyForGroupsBelow32)
{
    PlatformUseVirtualClock(true);
    StartServer();
    // Group 0 lies within the range that is sent, and 32 is the first number beyond it.
    TestView inGroup(NetworkViewID::Scene(1), 0), farGroup(NetworkViewID::Scene(2), 32);
    m_Manager->AddSynchronisedView(inGroup);
    m_Manager->AddSynchronisedView(farGroup);
    m_Manager->AddToAllViews(inGroup);
    m_Manager->AddToAllViews(farGroup);
    // Two seconds in nanoseconds: the send interval has long run out, so the missing players are
    // the only thing that holds the state back.
    PlatformAdvanceVirtualClock(2000000000ull);
    m_Manager->NetworkUpdate();
    EXPECT_EQ(inGroup.Count("send all"), 0);
    // The time still reads -1, so a pass without players does not count as a send and the first
    // player is served on the next update.
    EXPECT_EQ(m_Manager->GetLastSendTime(), -1);

    Deliver(ClientInitRequest(), kClientA);
    m_Manager->NetworkUpdate();
    EXPECT_EQ(inGroup.Count("send all"), 1);
    EXPECT_EQ(farGroup.Count("send all"), 0);
    EXPECT_GE(m_Manager->GetLastSendTime(), 0);
    // The next pass waits for the send interval.
    m_Manager->NetworkUpdate();
    // The virtual clock has not moved since the last send, so no part of the interval has passed.
    EXPECT_EQ(inGroup.Count("send all"), 1);
    m_Manager->RemoveView(inGroup);
    m_Manager->RemoveView(farGroup);
}

TEST_F(NetworkManagerTest, ScopeSlotsAreReusedAfterALeaverAndGrowWhenAllAreTaken)
{
    StartServer();
    TestView view(NetworkViewID::Scene(1));
    m_Manager->AddSynchronisedView(view);
    m_Manager->AddToAllViews(view);
    Deliver(ClientInitRequest(), kClientA);
    Deliver(ClientInitRequest(), kClientB);
    ASSERT_EQ(m_Manager->GetPlayerCount(), 2);
    // A holds slot 0 as player 1, and B holds slot 1 as player 2.
    EXPECT_EQ(m_Manager->FindPlayerByAddress(kClientB)->scopeSlot, 1);

    Deliver(Lost(kNetMessageConnectionLost), kClientA);
    EXPECT_EQ(m_Manager->GetPlayerCount(), 1);
    EXPECT_FALSE(m_Manager->GetScopeSlots().Test(0));
    EXPECT_EQ(NetworkNotifications().back(), "OnPlayerDisconnected 1");

    // C takes over the freed slot 0 but becomes player 3: slots are reused, player numbers are
    // not. When A returns, slots 0 and 1 are both taken, so it gets a new slot 2 and the size
    // grows to 3.
    Deliver(ClientInitRequest(), kClientC);
    EXPECT_EQ(m_Manager->FindPlayerByAddress(kClientC)->playerID, 3);
    EXPECT_EQ(m_Manager->FindPlayerByAddress(kClientC)->scopeSlot, 0);
    Deliver(ClientInitRequest(), kClientA);
    EXPECT_EQ(m_Manager->FindPlayerByAddress(kClientA)->scopeSlot, 2);
    EXPECT_EQ(m_Manager->GetScopeSlots().Size(), 3u);
    // Each join adds a pair: the slot's initial state is marked unsent, then the slot is put in
    // scope. The first step matters for C, because slot 0 would otherwise still count as having
    // received the state sent to A. A's departure adds no call.
    const std::vector<std::string> expected = {"initial 0 unsent", "scope 0 in", "initial 1 unsent", "scope 1 in",
                                               "initial 0 unsent", "scope 0 in", "initial 2 unsent", "scope 2 in"};
    EXPECT_EQ(view.calls, expected);

    // A departure nobody joined for is reported and changes nothing.
    Deliver(Lost(kNetMessageDisconnectionNotification), TestView::AddressAt(0x0100007F, 1));
    EXPECT_EQ(m_Log.Count("A client which was not in the connected player list disconnected. ???"), 1);
    EXPECT_EQ(m_Manager->GetPlayerCount(), 3);
    m_Manager->RemoveView(view);
}

TEST_F(NetworkManagerTest, DisconnectAndTheQuitHookResetEveryField)
{
    StartServer();
    TestView view(NetworkViewID::Scene(1));
    view.owner = kClientA;
    m_Manager->AddToAllViews(view);
    // A prefix of 3 and a minimum of 40 differ from the 0 and 100 expected after the reset, so
    // those checks cannot pass merely because nothing was changed.
    m_Manager->SetLevelPrefix(3);
    m_Manager->SetMinimumViewIDs(40);
    Deliver(ClientInitRequest(), kClientA);
    Deliver(ClientInitRequest(), kClientB);
    EXPECT_EQ(m_Manager->FindPlayerByAddress(kClientB)->playerID, 2);

    m_Manager->ResetNetworkState();
    EXPECT_EQ(NetworkNotifications().back(), "OnDisconnectedFromServer 19");
    EXPECT_EQ(m_Manager->GetPeerType(), NetworkManager::kPeerDisconnected);
    EXPECT_EQ(m_Manager->GetPlayerID(), -1);
    EXPECT_EQ(m_Manager->GetPlayerCount(), 0);
    EXPECT_EQ(m_Manager->GetLevelPrefix(), 0);
    EXPECT_EQ(m_Manager->GetSendingGroups(), 0u);
    EXPECT_EQ(m_Manager->GetLastSendTime(), -1);
    EXPECT_EQ(m_Manager->GetMinimumViewIDs(), 100);
    EXPECT_EQ(m_Manager->GetScopeSlots().Size(), 0u);
    EXPECT_TRUE(m_Manager->GetServerAddress().IsUnassigned());
    EXPECT_FALSE(m_Manager->IsPasswordProtected());
    EXPECT_FALSE(m_Manager->GetPeer().IsActive());
    // The view was added only to the list of all views, so the reset reaches it through that list.
    // TestView clears its owner in ClearPeerState, and the count shows that this was called
    // exactly once.
    EXPECT_EQ(view.owner.binaryAddress, 0u);
    EXPECT_EQ(view.Count("clear"), 1);

    // A restarted server numbers its players from 1 again.
    StartServer();
    Deliver(ClientInitRequest(), kClientB);
    EXPECT_EQ(m_Manager->FindPlayerByAddress(kClientB)->playerID, 1);
    m_Manager->RemoveView(view);
}

TEST_F(NetworkManagerTest, FindViewByIDAnswersTheFirstInListOrderAndValidationRenumbersDuplicates)
{
    // Two views share scene ID 4, and a third has the number 4 as an allocated ID, which must
    // count as a different ID.
    TestView unsynchronised(NetworkViewID::Scene(4)), first(NetworkViewID::Scene(4)), second(NetworkViewID::Scene(7)), allocated(NetworkViewID::Allocated(4));
    m_Manager->AddUnsynchronisedView(unsynchronised);
    m_Manager->AddSynchronisedView(first);
    m_Manager->AddSynchronisedView(second);
    m_Manager->AddSynchronisedView(allocated);
    for (TestView* view : {&unsynchronised, &first, &second, &allocated})
        m_Manager->AddToAllViews(*view);
    // The unsynchronised view was added first, yet the synchronised one is found: the lookup order
    // puts synchronised views ahead, whatever the order of adding. Once that view is removed
    // further down, the same ID finds the unsynchronised one.
    EXPECT_EQ(m_Manager->FindViewByID(NetworkViewID::Scene(4)), &first);
    EXPECT_EQ(m_Manager->FindViewByID(NetworkViewID::Allocated(4)), &allocated);
    second.id = NetworkViewID::Scene(9);
    // The ID was written straight into the view, so the manager has to be told before it is asked
    // for the new one.
    m_Manager->ViewIDChanged();
    EXPECT_EQ(m_Manager->FindViewByID(NetworkViewID::Scene(9)), &second);
    EXPECT_EQ(m_Manager->FindViewByID(NetworkViewID::Scene(8)), nullptr);
    EXPECT_EQ(m_Log.Count("View ID SceneID: 8 Level Prefix: 0 not found during lookup. Strange behaviour may occur"), 1);

    EXPECT_EQ(m_Manager->ValidateSceneViewID(second, NetworkViewID::Scene(9)), NetworkViewID::Scene(9));
    // ID 4 clashes with the other view, so the answer is 10, one past the highest scene ID in use,
    // 9. The new ID is only returned and the view keeps its 4, which is why the next call, with
    // the invalid ID 0, gets 10 as well.
    EXPECT_EQ(m_Manager->ValidateSceneViewID(unsynchronised, NetworkViewID::Scene(4)), NetworkViewID::Scene(10));
    EXPECT_EQ(m_Manager->ValidateSceneViewID(second, NetworkViewID::Scene(0)), NetworkViewID::Scene(10));
    EXPECT_EQ(m_Log.Count("Fixing invalid scene view ID SceneID: 4 Level Prefix: 0"), 1);
    m_Manager->RemoveView(first);
    EXPECT_EQ(m_Manager->FindViewByID(NetworkViewID::Scene(4)), &unsynchronised);
    for (TestView* view : {&unsynchronised, &second, &allocated})
        m_Manager->RemoveView(*view);
}

TEST_F(NetworkManagerTest, DebugLevelsShowErrorsThenInformationThenDetail)
{
    struct Row { int level; int errors; int infos; int details; };
    const Row rows[] = {{0, 1, 0, 0}, {1, 1, 1, 0}, {2, 1, 1, 1}};
    for (const Row& row : rows)
    {
        m_Manager->SetDebugLevel(row.level);
        // Empties the capture, so the counts below belong to this level alone.
        m_Log.Take();
        NetError(nullptr, "an error line");
        NetInfo(nullptr, "an info line");
        NetDetail(nullptr, "a detail line");
        EXPECT_EQ(m_Log.Count("an error line"), row.errors) << row.level;
        EXPECT_EQ(m_Log.Count("an info line"), row.infos) << row.level;
        EXPECT_EQ(m_Log.Count("a detail line"), row.details) << row.level;
    }
    // Without a manager the helpers do nothing.
    SetManagerByIndex(kManagerNetworkManager, nullptr);
    m_Log.Take();
    NetError(nullptr, "an error line");
    EXPECT_EQ(m_Log.Count("an error line"), 0);
    // Puts the fixture's manager back, so teardown starts from the same state as in the other
    // tests.
    SetManagerByIndex(kManagerNetworkManager, m_Manager);
}

TEST_F(NetworkManagerTest, QueuedPingsRunOneAtATimeAndTheQuitHookJoinsTheThread)
{
    // The second record has no address: its ping reports that at once.
    PingRecord* first = new PingRecord("127.0.0.1");
    PingRecord* second = new PingRecord("");
    m_Manager->QueuePing(first);
    m_Manager->QueuePing(second);
    m_Manager->NetworkUpdate();
    EXPECT_TRUE(m_Manager->IsPingThreadRunning() || m_Log.Count("No IP present in PingTime structure.") == 0);
    // The pings run on a real thread, so this waits in real time: up to 3000 passes of at least 1
    // ms each. NetworkUpdate has to be called in every pass, because it moves the queue on to the
    // second record once the first is done.
    for (int frame = 0; frame < 3000 && m_Log.Count("No IP present in PingTime structure.") == 0; ++frame)
    {
        m_Manager->NetworkUpdate();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(m_Log.Count("No IP present in PingTime structure."), 1);
    m_Manager->ResetNetworkState();
    EXPECT_FALSE(m_Manager->IsPingThreadRunning());
    // The test drops its own references last, after the reset has ended the ping thread that was
    // using the records.
    first->Release();
    second->Release();
}
