/*
 * Checks how messages get their IDs, how a payload travels in one word, and which handler a class
 * ends up with. The dispatch tests register callbacks first, then call BuildMessageHandlerTables,
 * and send only after that, because the build turns the registrations into the tables that sending
 * uses. The handlers here append to the shared s_Deliveries, which the fixture empties before each
 * of its tests, so a test can read back who was called, with what, and in which order.
 */
#include <gtest/gtest.h>
#include "BaseClassesTestSupport.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"

namespace
{
// An ID is the position of the name in the sorted list, so a new message shifts the ID of each
// name that sorts after it, and this table has to be updated with it.
TEST(MessageIdentifiers, AreNumberedInAlphabeticalOrder)
{
    // The message is held by reference, so the loop reads the ID that was assigned to the global
    // itself.
    struct Case { const MessageIdentifier& message; int expectedID; };
    const Case cases[] = {
        {kOnTriggerEnter, 33}, {kOnTriggerExit, 34}, {kOnTriggerStay, 35}, {kOnCollisionEnter, 6},
        {kOnCollisionExit, 7}, {kOnCollisionStay, 8}, {kOnJointBreak, 20}, {kOnTransformChanged, 32},
        {kOnParticleCollision, 24}, {kOnDidModifyMeshValidity, 15}, {kOnDidModifyMeshDelete, 14},
        {kOnDidModifyMeshBounds, 13}, {kOnDidModifyMesh, 12}, {kOnLayersChanged, 21},
        {kOnDestroyedComponent, -1}, {kOnDidAddComponent, 11}, {kOnBecameVisible, 5},
        {kOnBecameInvisible, 4}, {kOnWillRenderObject, 36}, {kOnPreCull, 28}, {kOnPostRender, 27},
        {kOnPreRender, 29}, {kOnControllerColliderHit, 10}, {kForceRecreateCollider, 0},
        {kShiftLightmapIndex, 38}, {kOnServerInitialized, 30}, {kOnPlayerConnected, 25},
        {kOnConnectedToServer, 9}, {kOnPlayerDisconnected, 26}, {kOnDisconnectedFromServer, 17},
        {kOnFailedToConnect, 18}, {kOnFailedToConnectToMasterServer, 19},
        {kOnDisconnectedFromMasterServer, 16}, {kOnMasterServerEvent, 23}, {kOnLevelWasLoaded, 22},
        {kOnApplicationPause, 2}, {kOnApplicationFocus, 1}, {kOnApplicationQuit, 3},
        {kOnTerrainChanged, 31}, {kSetLightmapIndex, 37},
    };
    const MessageHandler& handler = GetMessageHandler();
    // The table has 40 rows; the one row with -1 takes no number, which leaves the IDs 0 to 38.
    EXPECT_EQ(handler.GetMessageCount(), 39);
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.message.messageID, c.expectedID) << c.message.messageName;
        // A message without a number has no entry to look up by ID. Its name is checked once after
        // the loop instead.
        if (c.expectedID < 0)
            continue;
        // The lookup is checked both ways, from ID to name here and from name back to ID below, so
        // a list that is sorted differently from its index would show.
        EXPECT_STREQ(handler.GetMessageName(c.expectedID), c.message.messageName);
        EXPECT_EQ(handler.GetParameterType(c.expectedID), c.message.parameterType);
        EXPECT_EQ(handler.MessageNameToID(c.message.messageName), c.expectedID);
    }
    EXPECT_EQ(handler.MessageNameToID("OnDestroyedComponent"), -1);
    // ID 30 is kOnServerInitialized in the table above, so this checks that the class name of a
    // parameter is kept beside its type.
    EXPECT_STREQ(handler.GetMessageIdentifier(30).parameterClassName, "NetworkPlayer");
}

// Constructing a MessageIdentifier adds a further definition of its name, and the next
// InitializeMessageIdentifiers compares them all. The inner block ends the lives of the extra
// definitions before the second initialization.
TEST(MessageIdentifiers, ConflictingDefinitionsAreReportedAndTheFirstStays)
{
    // The capture is declared outside the block so that its entries can still be counted after the
    // extra definitions are gone.
    LogCapture log;
    {
        MessageIdentifier otherParameter("OnTransformChanged", MessageIdentifier::kNativeOnly, kBoolMessageArgument);
        MessageIdentifier otherClassName("OnLevelWasLoaded", MessageIdentifier::kSendToScripts, kIntMessageArgument, "LevelIndex");
        MessageIdentifier otherOptions("OnLayersChanged", MessageIdentifier::kSendToScripts, kNoMessageArgument);
        // The same parameter class text from another unit is no conflict.
        std::string sameText = "NetworkPlayer";
        // The text of a std::string has another address than the literal in the first definition,
        // so this stays quiet only if class names are compared by their characters.
        MessageIdentifier sameClassName("OnPlayerConnected", MessageIdentifier::kSendToScripts, kIntMessageArgument, sameText.c_str());
        InitializeMessageIdentifiers();

        const std::string parameterConflict = ". The parameter of one message has to be the same across all definitions of that message.";
        // Four definitions were added and three of them conflict. This is an ASSERT because the
        // lines below index the entries.
        ASSERT_EQ(log.Entries().size(), 3u);
        // In construction order of the later definitions.
        EXPECT_EQ(log.Entries()[0].message, "There are conflicting definitions of the message: OnTransformChanged" + parameterConflict);
        EXPECT_EQ(log.Entries()[1].message, "There are conflicting definitions of the message: OnLevelWasLoaded" + parameterConflict);
        EXPECT_EQ(log.Entries()[2].message, "There are conflicting options of the message: OnLayersChanged");
        EXPECT_EQ(log.Entries()[0].file, "Runtime/BaseClasses/MessageIdentifier");
        EXPECT_EQ(log.Entries()[0].mode, 1);

        // All definitions share the ID; the first definition's type stays.
        EXPECT_EQ(otherParameter.messageID, 32);
        EXPECT_EQ(GetMessageHandler().GetParameterType(32), kIntMessageArgument);
        // Further definitions of a known name add no number, so the count stays at 39.
        EXPECT_EQ(GetMessageHandler().GetMessageCount(), 39);
    }
    // With the extra definitions destroyed, a new run finds nothing to report and the log stays at
    // three entries. It also leaves the messages as the other tests expect them.
    InitializeMessageIdentifiers();
    EXPECT_EQ(log.Entries().size(), 3u);
}

// A payload shares one integer word whatever its kind, so each kind has to come back unchanged.
// The -7 covers the sign, which a careless widening to a 64-bit word would lose.
TEST(MessageData, HoldsValuesAndPointersInOneWord)
{
    EXPECT_EQ(sizeof(MessageData::data), sizeof(void*));
    EXPECT_EQ(MessageData::Int(-7).GetInt(), -7);
    EXPECT_TRUE(MessageData::Bool(true).GetBool());
    EXPECT_EQ(MessageData::Float(0.25f).GetFloat(), 0.25f);
    int value = 0;
    MessageData pointer = MessageData::Pointer(kClassIDComponent, &value);
    // For a pointer, the type field carries the class ID that was passed in.
    EXPECT_EQ(pointer.type, kClassIDComponent);
    EXPECT_EQ(pointer.GetPointer<int>(), &value);
}

// Records which handler ran for whom.
struct Delivery { const char* handler; Object* receiver; int messageID; intptr_t data; };
// Entries stand in the order of the calls, so an index in a test is also a check of the order.
std::vector<Delivery> s_Deliveries;
// The answer that CanHandle gives for the script side. SetUp puts it back to true, so a test may
// leave it false.
bool s_ScriptCanHandle = true;

// Each N makes a separate plain function, so tests can register handlers that can be told apart
// without any captured state. N indexes the names below and has to lie between 0 and 3.
template<int N>
void Handler(Object* receiver, int messageID, MessageData& data)
{
    static const char* const names[] = {"base", "own", "mismatched", "general"};
    // The raw word is stored, so Int(43) is recorded as 43 and Bool(true) as 1.
    s_Deliveries.push_back({names[N], receiver, messageID, data.data});
}

// Says yes only to empty data, so a true answer from WillHandleMessage also proves that the
// question was asked without a payload.
bool CanHandle(Object*, int, MessageData& data)
{
    return s_ScriptCanHandle && data.type == 0 && data.data == 0;
}

// Holds one live object of each of three classes. Their place in the class tree matters: TestAsset
// is a NamedObject and inherits its handlers, while TestThing is not.
class MessageDispatch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Deliveries.clear();
        s_ScriptCanHandle = true;
        m_Asset = CreateTestObject<TestAsset>();
        m_Thing = CreateTestObject<TestThing>();
        m_Manager = CreateTestObject<TestLevelManager>();
    }
    void TearDown() override
    {
        // The casts give the braced list a single element type; three different pointer types
        // would not let the compiler deduce one.
        for (Object* object : {static_cast<Object*>(m_Asset), static_cast<Object*>(m_Thing), static_cast<Object*>(m_Manager)})
            DestroyObjectNow(object);
        // Leave empty tables for the tests after.
        BuildMessageHandlerTables();
    }

    TestAsset* m_Asset = nullptr;
    TestThing* m_Thing = nullptr;
    TestLevelManager* m_Manager = nullptr;
};

// The base class handles both messages and the subclass only kOnTransformChanged, so one message
// shows inheritance and the other shows the nearer handler winning.
TEST_F(MessageDispatch, SubclassesInheritHandlersAndTheirOwnWin)
{
    AddMessageCallback(kClassIDNamedObject, kOnLayersChanged, &Handler<0>, kNoMessageArgument);
    AddMessageCallback(kClassIDNamedObject, kOnTransformChanged, &Handler<0>, kIntMessageArgument);
    AddMessageCallback(TestAsset::kClassID, kOnTransformChanged, &Handler<1>, kIntMessageArgument);
    BuildMessageHandlerTables();

    const MessageHandler& handler = GetMessageHandler();
    EXPECT_TRUE(handler.HasMessageCallback(TestAsset::kClassID, kOnLayersChanged.messageID));
    // The override in the subclass must not disturb the entry of the base class.
    EXPECT_TRUE(handler.HasMessageCallback(kClassIDNamedObject, kOnTransformChanged.messageID));
    EXPECT_FALSE(handler.HasMessageCallback(TestThing::kClassID, kOnLayersChanged.messageID));
    // IDs outside the tables have to answer false instead of being used as an index. The highest
    // message ID is 38, so the 39 below is the first one past the end.
    EXPECT_FALSE(handler.HasMessageCallback(-1, 0));
    EXPECT_FALSE(handler.HasMessageCallback(TestAsset::kClassID, 39));

    MessageData layers;
    MessageData moved = MessageData::Int(43);
    SendMessageToObject(*m_Asset, kOnLayersChanged, layers);
    SendMessageToObject(*m_Asset, kOnTransformChanged, moved);
    SendMessageToObject(*m_Thing, kOnTransformChanged, moved);  // no handler: nothing
    SendMessageToObject(*m_Asset, kOnDestroyedComponent, layers);  // a notification is never dispatched here
    // Four messages were sent and only the first two have a handler to reach. This is an ASSERT
    // because the entries are indexed next.
    ASSERT_EQ(s_Deliveries.size(), 2u);
    EXPECT_STREQ(s_Deliveries[0].handler, "base");
    EXPECT_EQ(s_Deliveries[0].receiver, m_Asset);
    EXPECT_EQ(s_Deliveries[0].messageID, kOnLayersChanged.messageID);
    EXPECT_STREQ(s_Deliveries[1].handler, "own");
    EXPECT_EQ(s_Deliveries[1].data, 43);
}

// Muting switches the entry of a class off without forgetting the handler, so switching it on
// again delivers to the same function with no rebuild of the tables.
TEST_F(MessageDispatch, AClassCanBeMutedAndHearsAgainOnlyWithAHandler)
{
    AddMessageCallback(TestAsset::kClassID, kOnTransformChanged, &Handler<1>, kIntMessageArgument);
    BuildMessageHandlerTables();
    MessageHandler& handler = GetMessageHandler();
    MessageData moved = MessageData::Int(7);

    handler.SetClassReceivesMessage(TestAsset::kClassID, kOnTransformChanged, false);
    SendMessageToObject(*m_Asset, kOnTransformChanged, moved);
    EXPECT_TRUE(s_Deliveries.empty());
    handler.SetClassReceivesMessage(TestAsset::kClassID, kOnTransformChanged, true);
    SendMessageToObject(*m_Asset, kOnTransformChanged, moved);
    // One delivery, not two: the message sent while the class was muted is dropped and not kept
    // for later.
    ASSERT_EQ(s_Deliveries.size(), 1u);
    EXPECT_STREQ(s_Deliveries[0].handler, "own");

    // A class without a handler is not switched on, and unknown IDs change nothing.
    handler.SetClassReceivesMessage(TestThing::kClassID, kOnTransformChanged, true);
    EXPECT_FALSE(handler.HasMessageCallback(TestThing::kClassID, kOnTransformChanged.messageID));
    // A negative class ID, one far above the test classes, and a message whose own ID is -1 must
    // all leave the tables alone. The last check shows that the entry of TestAsset survived them.
    handler.SetClassReceivesMessage(-1, kOnTransformChanged, false);
    handler.SetClassReceivesMessage(100000, kOnTransformChanged, false);
    handler.SetClassReceivesMessage(TestAsset::kClassID, kOnDestroyedComponent, false);
    EXPECT_TRUE(handler.HasMessageCallback(TestAsset::kClassID, kOnTransformChanged.messageID));
}

// The type declared with a callback is compared with the message's own type when the tables are
// built. This message carries an int, so the int handler is accepted, the bool handler is refused
// with an error, and a handler that declares no argument is accepted too.
TEST_F(MessageDispatch, DeclaredParameterTypesAreChecked)
{
    LogCapture log;
    AddMessageCallback(TestAsset::kClassID, kOnTransformChanged, &Handler<1>, kIntMessageArgument);
    AddMessageCallback(TestThing::kClassID, kOnTransformChanged, &Handler<2>, kBoolMessageArgument);
    AddMessageCallback(TestLevelManager::kClassID, kOnTransformChanged, &Handler<1>, kNoMessageArgument);
    BuildMessageHandlerTables();

    // Only TestThing declares a wrong type, so there is one report and the class ID 201 in its
    // text is the one of TestThing.
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, "The message: OnTransformChanged in the class with classID: 201 uses a parameter type that is different from the message's parameter type: 100001 != 100000.");
    EXPECT_EQ(log.Entries()[0].file, "Runtime/BaseClasses/MessageHandler");
    EXPECT_EQ(log.Entries()[0].mode, 1);
    const MessageHandler& handler = GetMessageHandler();
    EXPECT_TRUE(handler.HasMessageCallback(TestAsset::kClassID, kOnTransformChanged.messageID));
    EXPECT_FALSE(handler.HasMessageCallback(TestThing::kClassID, kOnTransformChanged.messageID));
    EXPECT_TRUE(handler.HasMessageCallback(TestLevelManager::kClassID, kOnTransformChanged.messageID));

    // The refused handler is left out of the tables, so a send reaches nobody instead of calling a
    // function that would misread the payload.
    MessageData moved = MessageData::Int(1);
    SendMessageToObject(*m_Thing, kOnTransformChanged, moved);
    EXPECT_TRUE(s_Deliveries.empty());
}

// A general callback covers the script messages of a class in one go, without a registration for
// each. Messages that are not meant for scripts, such as kOnTransformChanged, stay unhandled.
TEST_F(MessageDispatch, GeneralHandlerTakesOnlyScriptMessages)
{
    SetGeneralMessageCallback(TestAsset::kClassID, &Handler<3>, &CanHandle);
    AddMessageCallback(TestAsset::kClassID, kOnLayersChanged, &Handler<1>, kNoMessageArgument);
    BuildMessageHandlerTables();

    const MessageHandler& handler = GetMessageHandler();
    EXPECT_TRUE(handler.HasMessageCallback(TestAsset::kClassID, kOnApplicationPause.messageID));
    EXPECT_TRUE(handler.HasMessageCallback(TestAsset::kClassID, kOnWillRenderObject.messageID));
    EXPECT_FALSE(handler.HasMessageCallback(TestAsset::kClassID, kOnTransformChanged.messageID));

    MessageData paused = MessageData::Bool(true);
    MessageData none;
    SendMessageToObject(*m_Asset, kOnApplicationPause, paused);
    // kOnLayersChanged is not a script message, so this delivery comes from the handler registered
    // for it and shows that both kinds work side by side.
    SendMessageToObject(*m_Asset, kOnLayersChanged, none);
    ASSERT_EQ(s_Deliveries.size(), 2u);
    EXPECT_STREQ(s_Deliveries[0].handler, "general");
    EXPECT_EQ(s_Deliveries[0].messageID, kOnApplicationPause.messageID);
    EXPECT_EQ(s_Deliveries[0].data, 1);
    EXPECT_STREQ(s_Deliveries[1].handler, "own");

    // Will-handle asks the script side with empty data; an own handler needs no asking.
    EXPECT_TRUE(handler.WillHandleMessage(m_Asset, TestAsset::kClassID, kOnApplicationPause.messageID));
    // A changed answer from the script side affects only the message served by the general
    // callback. The message with its own handler keeps answering true.
    s_ScriptCanHandle = false;
    EXPECT_FALSE(handler.WillHandleMessage(m_Asset, TestAsset::kClassID, kOnApplicationPause.messageID));
    EXPECT_TRUE(handler.WillHandleMessage(m_Asset, TestAsset::kClassID, kOnLayersChanged.messageID));
    // TestThing has neither a general nor an own handler, so nothing can take the message.
    EXPECT_FALSE(handler.WillHandleMessage(m_Thing, TestThing::kClassID, kOnLayersChanged.messageID));
}
}
