/*
 * Tests how NotificationManager numbers messages, delivers them to observers and removes
 * observers. Registrations are added with a message, a callback, a user data pointer and a
 * receiver; notifying goes by message and receiver, while removal goes by message and user data.
 * The Record callback appends each delivery to the global s_Calls, which the tests read to see who
 * was called and in what order. One group of tests covers changes made to the registrations from
 * inside a callback.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Misc/NotificationManager.h"

namespace
{
struct Call
{
    Object* receiver;
    std::string tag;
};
std::vector<Call> s_Calls;

// The user data must point to a null-terminated string, because its text becomes the tag. The
// manager is given the same pointer as the key for removal.
void Record(Object* receiver, void* userData)
{
    s_Calls.push_back({receiver, static_cast<const char*>(userData)});
}

class NotificationManagerTests : public ::testing::Test
{
protected:
    NotificationManagerTests()
        : m_Manager(kMemBaseObject, kCreationModeNormal)
        , m_First(kMemBaseObject, kCreationModeNormal)
        , m_Second(kMemBaseObject, kCreationModeNormal)
    {
        // The two receivers need different, nonzero IDs: registrations are kept per receiver, and
        // zero is the key of the null receiver.
        m_First.SetInstanceID(-12);
        m_Second.SetInstanceID(-14);
        // The list is global and outlives a test, but GoogleTest constructs the fixture anew for
        // each one, so clearing it here keeps earlier calls out of the counts.
        s_Calls.clear();
    }

    NotificationManager m_Manager;
    Object m_First;
    Object m_Second;
    char m_UserA[2] = "a";
    char m_UserB[2] = "b";
};
}

TEST_F(NotificationManagerTests, OnlyNotificationMessagesAreNumbered)
{
    EXPECT_EQ(kOnDestroyedComponent.messageID, 0);
    // Making an identifier does not number it; constructing the next manager does. These two are
    // made in reverse of their names' order, yet the earlier name gets 0, the existing message
    // moves from 0 to 1 and the later name gets 2.
    MessageIdentifier later("ZzzLaterNotification", MessageIdentifier::kUseNotificationManager, kNoMessageArgument);
    MessageIdentifier earlier("AaaEarlierNotification", MessageIdentifier::kUseNotificationManager, kNoMessageArgument);
    NotificationManager manager(kMemBaseObject, kCreationModeNormal);
    EXPECT_EQ(earlier.messageID, 0);
    EXPECT_EQ(kOnDestroyedComponent.messageID, 1);
    EXPECT_EQ(later.messageID, 2);
}

TEST_F(NotificationManagerTests, NotifyCallsEveryRegistrationOfTheReceiverInOrder)
{
    m_Manager.AddObserver(kOnDestroyedComponent, Record, m_UserA, &m_First);
    m_Manager.AddObserver(kOnDestroyedComponent, Record, m_UserB, &m_First);
    m_Manager.AddObserver(kOnDestroyedComponent, Record, m_UserA, &m_Second);
    // Three registrations exist but only two belong to this receiver, so two calls are expected,
    // in the order they were added.
    m_Manager.NotifyReceiver(kOnDestroyedComponent, &m_First);
    ASSERT_EQ(s_Calls.size(), 2u);
    EXPECT_EQ(s_Calls[0].receiver, &m_First);
    EXPECT_EQ(s_Calls[0].tag, "a");
    EXPECT_EQ(s_Calls[1].tag, "b");

    s_Calls.clear();
    Object unregistered(kMemBaseObject, kCreationModeNormal);
    unregistered.SetInstanceID(-16);
    m_Manager.NotifyReceiver(kOnDestroyedComponent, &unregistered);
    EXPECT_TRUE(s_Calls.empty());
}

namespace
{
// Removes the other observer's registrations and registers itself anew, as a component
// dropping and rebuilding its bindings from inside the notification does.
struct Reentrant
{
    // The callback gets this struct as its user data, so it must stay alive for as long as
    // notifications can reach it. The field removed holds the other observer's user data, which is
    // the key for dropping it.
    NotificationManager* manager;
    Object* receiver;
    void* removed;
    int calls = 0;
};
void RemoveOtherAndRegisterAgain(Object* receiver, void* userData)
{
    Reentrant& self = *static_cast<Reentrant*>(userData);
    ++self.calls;
    self.manager->RemoveObserver(kOnDestroyedComponent, self.removed);
    self.manager->AddObserver(kOnDestroyedComponent, RemoveOtherAndRegisterAgain, userData, receiver);
}
}

TEST_F(NotificationManagerTests, ARegistrationRemovedByAnEarlierCallbackIsSkippedAndNewOnesWait)
{
    Reentrant first{&m_Manager, &m_First, m_UserB};
    m_Manager.AddObserver(kOnDestroyedComponent, RemoveOtherAndRegisterAgain, &first, &m_First);
    m_Manager.AddObserver(kOnDestroyedComponent, Record, m_UserB, &m_First);
    m_Manager.AddObserver(kOnDestroyedComponent, Record, m_UserA, &m_First);
    // The list starts as self, b, a. The first callback removes b and appends itself again, so
    // only a is recorded and calls stays 1. The next notification finds self, a, self and adds two
    // calls, which makes 3.
    m_Manager.NotifyReceiver(kOnDestroyedComponent, &m_First);
    EXPECT_EQ(first.calls, 1);
    ASSERT_EQ(s_Calls.size(), 1u);
    EXPECT_EQ(s_Calls[0].tag, "a");

    // The registration made during the call runs at the next notification, once.
    s_Calls.clear();
    m_Manager.NotifyReceiver(kOnDestroyedComponent, &m_First);
    EXPECT_EQ(first.calls, 3);  // the original and the one re-added in the first call
}

TEST_F(NotificationManagerTests, RemoveObserverErasesEveryEntryWithTheUserData)
{
    m_Manager.AddObserver(kOnDestroyedComponent, Record, m_UserA, &m_First);
    m_Manager.AddObserver(kOnDestroyedComponent, Record, m_UserA, &m_Second);
    m_Manager.AddObserver(kOnDestroyedComponent, Record, m_UserB, &m_Second);
    // Removal ignores the receiver: both entries with this user data go at once, one from each
    // object. The second attempt finds nothing left and returns false.
    EXPECT_TRUE(m_Manager.RemoveObserver(kOnDestroyedComponent, m_UserA));
    EXPECT_FALSE(m_Manager.RemoveObserver(kOnDestroyedComponent, m_UserA));

    m_Manager.NotifyReceiver(kOnDestroyedComponent, &m_First);
    m_Manager.NotifyReceiver(kOnDestroyedComponent, &m_Second);
    ASSERT_EQ(s_Calls.size(), 1u);
    EXPECT_EQ(s_Calls[0].receiver, &m_Second);
    EXPECT_EQ(s_Calls[0].tag, "b");
}

TEST_F(NotificationManagerTests, NullReceiverIsKeyedZero)
{
    m_Manager.AddObserver(kOnDestroyedComponent, Record, m_UserA, nullptr);
    m_Manager.NotifyReceiver(kOnDestroyedComponent, &m_First);
    EXPECT_TRUE(s_Calls.empty());
    m_Manager.NotifyReceiver(kOnDestroyedComponent, nullptr);
    ASSERT_EQ(s_Calls.size(), 1u);
    EXPECT_EQ(s_Calls[0].receiver, nullptr);
}

TEST_F(NotificationManagerTests, MessageLeftUnnumberedReachesNoTable)
{
    // Made after the manager numbered the notification messages.
    MessageIdentifier unnumbered("UnnumberedNotification", MessageIdentifier::kUseNotificationManager, kNoMessageArgument);
    ASSERT_EQ(unnumbered.messageID, -1);
    m_Manager.AddObserver(unnumbered, Record, m_UserA, &m_First);
    m_Manager.NotifyReceiver(unnumbered, &m_First);
    EXPECT_FALSE(m_Manager.RemoveObserver(unnumbered, m_UserA));
    // Notifying a numbered message as well shows that the registration under -1 did not land in
    // another message's table.
    m_Manager.NotifyReceiver(kOnDestroyedComponent, &m_First);
    EXPECT_TRUE(s_Calls.empty());
}
