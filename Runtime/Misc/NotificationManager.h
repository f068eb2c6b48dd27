#pragma once
#include <map>
#include <vector>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"

// Delivers notification messages (options bit kUseNotificationManager) to the
// callback registered for one receiver object, outside the per-class tables.
class NotificationManager : public GlobalGameManager
{
    CORVID_DECLARE_OBJECT_CLASS(NotificationManager, GlobalGameManager, kClassIDNotificationManager)

    typedef void NotificationCallback(Object* receiver, void* userData);

    // Numbers the notification messages 0.. in byte-wise name order.
    NotificationManager(MemoryLabel label, CreationMode mode);

    // Duplicates are not checked; a null receiver is keyed by instance ID 0.
    void AddObserver(const MessageIdentifier& message, NotificationCallback* callback, void* userData, Object* receiver);
    // Erases every registration of the message carrying the user data, whatever its receiver.
    bool RemoveObserver(const MessageIdentifier& message, void* userData);
    // Calls every registration for the receiver once, in registration order; one that an
    // earlier callback removed is skipped, and ones added meanwhile wait for the next notification.
    void NotifyReceiver(const MessageIdentifier& message, Object* receiver);

private:
    struct Observer
    {
        void* userData;
        NotificationCallback* callback;
        // Tells a registration apart from a later one with the same user data and callback.
        uint64_t serial;
    };
    // Equal keys keep their insertion order.
    typedef std::multimap<InstanceID, Observer> ReceiverTable;

    ReceiverTable* TableFor(const MessageIdentifier& message);

    std::vector<ReceiverTable> m_Tables;
    uint64_t m_NextSerial = 0;
};

NotificationManager& GetNotificationManager();
// Null before the manager exists (early start-up, shutdown, tests without one).
NotificationManager* GetNotificationManagerPtr();
