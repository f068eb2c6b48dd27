#pragma once
#include <map>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/BitVector.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"

typedef void MessageCallback(Object* receiver, int messageID, MessageData& data);
typedef bool CanHandleMessageCallback(Object* receiver, int messageID, MessageData& data);

// One class's handlers by message ID, plus an optional general handler (the
// script component's) that takes any message its can-handle test accepts.
class MessageForwarder
{
public:
    void RegisterHandler(int messageID, MessageCallback* handler, int parameterType);
    void RegisterGeneralHandler(MessageCallback* handler, CanHandleMessageCallback* canHandle);
    // Fills the slots this class leaves empty with the base class's handlers.
    void AddBaseHandlers(const MessageForwarder& base);

    MessageCallback* GetHandler(int messageID) const;
    int GetParameterType(int messageID) const;
    MessageCallback* GetGeneralHandler() const { return m_GeneralHandler; }
    CanHandleMessageCallback* GetCanHandle() const { return m_CanHandle; }

    // Its own handler for the ID, else the general handler.
    void HandleMessage(Object* receiver, int messageID, MessageData& data) const;

private:
    std::vector<MessageCallback*> m_Handlers;
    std::vector<int> m_ParameterTypes;
    MessageCallback* m_GeneralHandler = nullptr;
    CanHandleMessageCallback* m_CanHandle = nullptr;
};

// The dispatch tables: a bit per (class, message) and each class's forwarder.
// Built once at start-up, read-only afterwards, main thread only.
class MessageHandler
{
public:
    // Numbers the non-notification messages 0.. in byte-wise name order and writes
    // the IDs back into every identifier of the list.
    void InitializeMessageIdentifiers(const MessageIdentifierList& identifiers);
    // Takes the merged forwarders (index = class ID) and builds the bit matrix,
    // leaving out handlers whose declared parameter type contradicts the message's.
    void Initialize(const std::vector<MessageForwarder>& forwarders);

    bool HasMessageCallback(ClassID classID, int messageID) const
    {
        if (uint32_t(classID) >= uint32_t(m_ClassCount) || uint32_t(messageID) >= uint32_t(m_MessageCount))
            return false;
        return m_Handled.Test(size_t(classID) + size_t(messageID) * size_t(m_ClassCount));
    }
    // The class's forwarder handles it; the caller tested HasMessageCallback.
    void HandleMessage(Object* receiver, ClassID classID, int messageID, MessageData& data) const
    {
        m_Forwarders[size_t(classID)].HandleMessage(receiver, messageID, data);
    }
    // Whether the receiver's class would act on the message: a handler of its own,
    // or a general handler for a script message whose can-handle test accepts it.
    bool WillHandleMessage(Object* receiver, ClassID classID, int messageID) const;

    // Main thread only: mutes a class's handling of a message, or lets it handle it
    // again when it has a handler; unknown classes and messages are left alone.
    void SetClassReceivesMessage(ClassID classID, const MessageIdentifier& message, bool receives);

    MessageIdentifier GetMessageIdentifier(int messageID) const;
    const char* GetMessageName(int messageID) const;
    int GetParameterType(int messageID) const;
    int GetMessageCount() const { return m_MessageCount; }
    // -1 for a name that no message has.
    int MessageNameToID(const char* name) const;

private:
    BitVector m_Handled;
    std::vector<MessageForwarder> m_Forwarders;
    int m_ClassCount = 0;
    int m_MessageCount = 0;
    std::vector<MessageIdentifier> m_Identifiers;
    std::map<std::string, int> m_NameToID;
};

MessageHandler& GetMessageHandler();

// From post-initialisation callbacks, after the message IDs were assigned.
void AddMessageCallback(ClassID classID, const MessageIdentifier& message, MessageCallback* handler, int parameterType);
void SetGeneralMessageCallback(ClassID classID, MessageCallback* handler, CanHandleMessageCallback* canHandle);
// Merges every class's inherited handlers and builds the process-wide tables.
void BuildMessageHandlerTables();

// One bit test; nothing happens when the object's class does not handle the message.
void SendMessageToObject(Object& object, const MessageIdentifier& message, MessageData& data);
