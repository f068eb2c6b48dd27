/*
 * Numbers the messages that use notifications and calls the callbacks registered for a message and
 * receiver. The constructor writes the numbers into the shared message identifiers, and each
 * number then indexes one table of registrations. A message without a valid number is ignored by
 * adding, removing and notifying alike.
 */
#include "Runtime/Misc/NotificationManager.h"
#include <cstring>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"

CORVID_IMPLEMENT_CLASS(NotificationManager)

namespace
{
// Compares the text and not the address, so identifiers declared in different places under one
// name fall into the same group.
struct NameLess
{
    bool operator()(const char* a, const char* b) const { return strcmp(a, b) < 0; }
};
}

NotificationManager::NotificationManager(MemoryLabel label, CreationMode mode) : GlobalGameManager(label, mode)
{
    std::map<const char*, std::vector<MessageIdentifier*>, NameLess> byName;
    for (MessageIdentifier* identifier : GetMessageIdentifierList())
    {
        if ((identifier->options & MessageIdentifier::kUseNotificationManager) != 0)
            byName[identifier->messageName].push_back(identifier);
    }
    int messageID = 0;
    for (auto& entry : byName)
    {
        // Identifiers of the same name share a number and thus a table. The names "B", "A", "B"
        // give A the number 0 and both B the number 1, with two tables in all.
        for (MessageIdentifier* identifier : entry.second)
            identifier->messageID = messageID;
        ++messageID;
    }
    m_Tables.resize(messageID);
}

NotificationManager::ReceiverTable* NotificationManager::TableFor(const MessageIdentifier& message)
{
    // The sign is tested first, because a negative number cast to size_t would become a huge one.
    if (message.messageID < 0 || size_t(message.messageID) >= m_Tables.size())
        return nullptr;
    return &m_Tables[size_t(message.messageID)];
}

void NotificationManager::AddObserver(const MessageIdentifier& message, NotificationCallback* callback, void* userData, Object* receiver)
{
    ReceiverTable* table = TableFor(message);
    if (table == nullptr)
        return;
    const InstanceID key = receiver != nullptr ? receiver->GetInstanceID() : kInstanceIDNone;
    table->insert(ReceiverTable::value_type(key, Observer{userData, callback, m_NextSerial++}));
}

bool NotificationManager::RemoveObserver(const MessageIdentifier& message, void* userData)
{
    ReceiverTable* table = TableFor(message);
    if (table == nullptr)
        return false;
    bool removed = false;
    // The tables are keyed by receiver, not by user data, so the whole table is walked; erase
    // returns the next valid position.
    for (auto it = table->begin(); it != table->end();)
    {
        if (it->second.userData == userData)
        {
            it = table->erase(it);
            removed = true;
        }
        else
            ++it;
    }
    return removed;
}

void NotificationManager::NotifyReceiver(const MessageIdentifier& message, Object* receiver)
{
    ReceiverTable* table = TableFor(message);
    if (table == nullptr)
        return;
    const InstanceID key = receiver != nullptr ? receiver->GetInstanceID() : kInstanceIDNone;
    // Callbacks may change the table, so the registrations are copied first and each is
    // looked up again before its call.
    std::vector<Observer> observers;
    const auto range = table->equal_range(key);
    for (auto it = range.first; it != range.second; ++it)
        observers.push_back(it->second);
    for (const Observer& observer : observers)
    {
        const auto current = table->equal_range(key);
        bool registered = false;
        // The serial decides, not the callback. If the callback of serial 4 removes serial 5 and
        // registers the same pair again as 6, then 5 is skipped and 6 is not called in this round.
        for (auto it = current.first; it != current.second && !registered; ++it)
            registered = it->second.serial == observer.serial;
        if (registered)
            observer.callback(receiver, observer.userData);
    }
}

// The manager must already exist; code that may run earlier uses the pointer form and tests it.
NotificationManager& GetNotificationManager()
{
    return *GetNotificationManagerPtr();
}

NotificationManager* GetNotificationManagerPtr()
{
    Object* manager = GetManagerPtrByIndex(kManagerNotificationManager);
    return manager != nullptr && IsClassDerivedFrom(*manager, kClassIDNotificationManager) ? static_cast<NotificationManager*>(manager) : nullptr;
}
