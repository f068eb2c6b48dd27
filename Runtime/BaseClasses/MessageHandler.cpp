/*
 * Routes messages to per-class handler functions through tables indexed by class and message ID.
 * InitializeMessageIdentifiers has to run first, since AddMessageCallback drops messages with a
 * negative ID. Registrations gather in s_PendingForwarders until BuildMessageHandlerTables merges
 * in the handlers of base classes and passes the result to MessageHandler::Initialize, which works
 * out one bit per class and message. SendMessageToObject then tests that bit and calls the class's
 * own or inherited handler, or else its general one.
 */
#include "Runtime/BaseClasses/MessageHandler.h"
#include <algorithm>
#include <cstring>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char* const kIdentifierSourceFile = "Runtime/BaseClasses/MessageIdentifier";
const char* const kHandlerSourceFile = "Runtime/BaseClasses/MessageHandler";

// Without this the map would order names by address, so equal names from different definitions
// might not meet and IDs would not follow the text.
struct CStringLess
{
    bool operator()(const char* a, const char* b) const { return strcmp(a, b) < 0; }
};

bool SameText(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    return strcmp(a, b) == 0;
}

// Registrations collected during start-up, emptied once the tables are built.
std::vector<MessageForwarder> s_PendingForwarders;

// The returned reference points into a vector that a later call may resize, so it must be used at
// once. The ID must not be negative.
MessageForwarder& PendingForwarder(ClassID classID)
{
    // Components are the usual receivers; other classes still get room.
    static size_t componentClassLimit = 0;
    if (componentClassLimit == 0)
    {
        std::vector<ClassID> components;
        CollectDerivedClassIDs(kClassIDComponent, components, false);
        componentClassLimit = components.empty() ? 1 : size_t(components.back()) + 1;
    }
    size_t needed = std::max(componentClassLimit, size_t(classID) + 1);
    if (s_PendingForwarders.size() < needed)
        s_PendingForwarders.resize(needed);
    return s_PendingForwarders[size_t(classID)];
}
}

// Both vectors grow together, so an index valid in one is valid in the other. Registering an ID
// again replaces its handler; the ID must not be negative.
void MessageForwarder::RegisterHandler(int messageID, MessageCallback* handler, int parameterType)
{
    if (m_Handlers.size() < size_t(messageID) + 1)
    {
        m_Handlers.resize(size_t(messageID) + 1, nullptr);
        m_ParameterTypes.resize(size_t(messageID) + 1, kNoMessageArgument);
    }
    m_Handlers[size_t(messageID)] = handler;
    m_ParameterTypes[size_t(messageID)] = parameterType;
}

void MessageForwarder::RegisterGeneralHandler(MessageCallback* handler, CanHandleMessageCallback* canHandle)
{
    m_GeneralHandler = handler;
    m_CanHandle = canHandle;
}

// Only empty slots are filled, so bases have to be added from the nearest outwards for the closest
// override to win. The parameter type moves with its handler, because Initialize checks the two as
// a pair.
void MessageForwarder::AddBaseHandlers(const MessageForwarder& base)
{
    if (m_Handlers.size() < base.m_Handlers.size())
    {
        m_Handlers.resize(base.m_Handlers.size(), nullptr);
        m_ParameterTypes.resize(base.m_Handlers.size(), kNoMessageArgument);
    }
    for (size_t i = 0; i < base.m_Handlers.size(); ++i)
    {
        if (m_Handlers[i] == nullptr)
        {
            m_Handlers[i] = base.m_Handlers[i];
            m_ParameterTypes[i] = base.m_ParameterTypes[i];
        }
    }
    if (m_GeneralHandler == nullptr)
    {
        m_GeneralHandler = base.m_GeneralHandler;
        m_CanHandle = base.m_CanHandle;
    }
}

MessageCallback* MessageForwarder::GetHandler(int messageID) const
{
    return size_t(messageID) < m_Handlers.size() ? m_Handlers[size_t(messageID)] : nullptr;
}

int MessageForwarder::GetParameterType(int messageID) const
{
    return size_t(messageID) < m_ParameterTypes.size() ? m_ParameterTypes[size_t(messageID)] : kNoMessageArgument;
}

void MessageForwarder::HandleMessage(Object* receiver, int messageID, MessageData& data) const
{
    MessageCallback* handler = GetHandler(messageID);
    if (handler == nullptr)
        handler = m_GeneralHandler;
    if (handler != nullptr)
        handler(receiver, messageID, data);
}

// Collects one copy per name in sorted order, numbers the copies, then writes the numbers back to
// the list. Conflicting definitions are reported but do not stop the numbering. The copies keep
// the caller's name pointers, so the texts must outlive the handler.
void MessageHandler::InitializeMessageIdentifiers(const MessageIdentifierList& identifiers)
{
    std::map<const char*, MessageIdentifier, CStringLess> byName;
    for (const MessageIdentifier* identifier : identifiers)
    {
        if (identifier->options & MessageIdentifier::kUseNotificationManager)
            continue;
        auto found = byName.find(identifier->messageName);
        if (found == byName.end())
        {
            byName.emplace(identifier->messageName, *identifier);
            continue;
        }
        // The first definition stays.
        const MessageIdentifier& first = found->second;
        std::string name = identifier->messageName;
        std::string conflict = "There are conflicting definitions of the message: " + name + ". The parameter of one message has to be the same across all definitions of that message.";
        if (first.parameterType != identifier->parameterType)
            ReportLogMessage(conflict.c_str(), 0, kIdentifierSourceFile, __LINE__, kLogModeError, 0);
        if (!SameText(first.parameterClassName, identifier->parameterClassName))
            ReportLogMessage(conflict.c_str(), 0, kIdentifierSourceFile, __LINE__, kLogModeError, 0);
        if (first.options != identifier->options)
            ReportLogMessageString("There are conflicting options of the message: " + name, 0, kIdentifierSourceFile, __LINE__, kLogModeError, 0);
    }

    m_Identifiers.clear();
    m_NameToID.clear();
    for (auto& [name, identifier] : byName)
    {
        // The map is walked in sorted order: OnA and OnB get 0 and 1 whichever came first in the
        // list.
        int messageID = int(m_Identifiers.size());
        identifier.messageID = messageID;
        m_Identifiers.push_back(identifier);
        m_NameToID[name] = messageID;
    }
    m_MessageCount = int(m_Identifiers.size());

    // Every definition of a name shares its ID.
    for (MessageIdentifier* identifier : identifiers)
    {
        auto found = m_NameToID.find(identifier->messageName);
        // A name used only by notifications was left out of the map and keeps the ID it had.
        if (found != m_NameToID.end())
            identifier->messageID = found->second;
    }
}

void MessageHandler::Initialize(const std::vector<MessageForwarder>& forwarders)
{
    m_Forwarders = forwarders;
    m_ClassCount = int(m_Forwarders.size());
    m_MessageCount = int(m_Identifiers.size());
    m_Handled.Clear();
    m_Handled.Resize(size_t(m_ClassCount) * size_t(m_MessageCount), false);
    for (int classID = 0; classID < m_ClassCount; ++classID)
    {
        const MessageForwarder& forwarder = m_Forwarders[size_t(classID)];
        for (int messageID = 0; messageID < m_MessageCount; ++messageID)
        {
            const MessageIdentifier& message = m_Identifiers[size_t(messageID)];
            // A general handler counts only for messages marked kSendToScripts; otherwise its
            // class would get the bit for every message.
            bool handles = forwarder.GetHandler(messageID) != nullptr
                || (forwarder.GetGeneralHandler() != nullptr && (message.options & MessageIdentifier::kSendToScripts));
            if (!handles)
                continue;
            int declaredType = forwarder.GetParameterType(messageID);
            // An undeclared type is accepted. A contradicting one leaves the bit false, so
            // SendMessageToObject will not reach a handler that would misread the data.
            if (declaredType != kNoMessageArgument && declaredType != message.parameterType)
            {
                std::string report = FormatString("The message: %s in the class with classID: %d uses a parameter type that is different from the message's parameter type: %d != %d.",
                    message.messageName, classID, declaredType, message.parameterType);
                ReportLogMessage(report.c_str(), 0, kHandlerSourceFile, __LINE__, kLogModeError, 0);
                continue;
            }
            // One row of classes per message: with 3 classes, class 2 and message 4 use bit 2 + 4
            // * 3 = 14. HasMessageCallback and SetClassReceivesMessage compute the same index.
            m_Handled.Set(size_t(classID) + size_t(messageID) * size_t(m_ClassCount), true);
        }
    }
}

bool MessageHandler::WillHandleMessage(Object* receiver, ClassID classID, int messageID) const
{
    // Covers the range checks for the indexing below and also respects a class muted by
    // SetClassReceivesMessage.
    if (!HasMessageCallback(classID, messageID))
        return false;
    const MessageForwarder& forwarder = m_Forwarders[size_t(classID)];
    if (forwarder.GetHandler(messageID) != nullptr)
        return true;
    if (forwarder.GetGeneralHandler() == nullptr || !(m_Identifiers[size_t(messageID)].options & MessageIdentifier::kSendToScripts))
        return false;
    MessageData none;
    return forwarder.GetCanHandle() != nullptr && forwarder.GetCanHandle()(receiver, messageID, none);
}

void MessageHandler::SetClassReceivesMessage(ClassID classID, const MessageIdentifier& message, bool receives)
{
    const int messageID = message.messageID;
    if (uint32_t(classID) >= uint32_t(m_ClassCount) || messageID < 0 || messageID >= m_MessageCount)
        return;
    const MessageForwarder& forwarder = m_Forwarders[size_t(classID)];
    // Found afresh from the forwarder, since muting clears the bit and leaves the handler
    // registered; switching on a class without a handler keeps the bit false.
    const bool handles = forwarder.GetHandler(messageID) != nullptr
        || (forwarder.GetGeneralHandler() != nullptr && (m_Identifiers[size_t(messageID)].options & MessageIdentifier::kSendToScripts));
    m_Handled.Set(size_t(classID) + size_t(messageID) * size_t(m_ClassCount), receives && handles);
}

MessageIdentifier MessageHandler::GetMessageIdentifier(int messageID) const
{
    return m_Identifiers[size_t(messageID)];
}

const char* MessageHandler::GetMessageName(int messageID) const
{
    return m_Identifiers[size_t(messageID)].messageName;
}

int MessageHandler::GetParameterType(int messageID) const
{
    return m_Identifiers[size_t(messageID)].parameterType;
}

// The lookup builds a std::string from the name, so null is not allowed.
int MessageHandler::MessageNameToID(const char* name) const
{
    auto found = m_NameToID.find(name);
    return found == m_NameToID.end() ? -1 : found->second;
}

MessageHandler& GetMessageHandler()
{
    static MessageHandler handler;
    return handler;
}

void AddMessageCallback(ClassID classID, const MessageIdentifier& message, MessageCallback* handler, int parameterType)
{
    // Notifications and messages not yet numbered have no slot.
    if (classID < 0 || message.messageID < 0)
        return;
    PendingForwarder(classID).RegisterHandler(message.messageID, handler, parameterType);
}

void SetGeneralMessageCallback(ClassID classID, MessageCallback* handler, CanHandleMessageCallback* canHandle)
{
    if (classID < 0)
        return;
    PendingForwarder(classID).RegisterGeneralHandler(handler, canHandle);
}

// Must follow the registrations: what is added afterwards lands in a fresh pending list and not in
// the tables in use.
void BuildMessageHandlerTables()
{
    std::vector<ClassID> concrete;
    CollectDerivedClassIDs(kClassIDObject, concrete, true);
    // Classes that registered nothing still need a slot to receive inherited handlers.
    if (!concrete.empty() && s_PendingForwarders.size() < size_t(concrete.back()) + 1)
        s_PendingForwarders.resize(size_t(concrete.back()) + 1);

    for (size_t classID = 0; classID < s_PendingForwarders.size(); ++classID)
    {
        if (!IsClassRegistered(ClassID(classID)))
            continue;
        // Walks from the nearest base outwards, which makes the closest handler win. Whether a
        // base was itself merged earlier makes no difference, as it then holds what the rest of
        // the walk would add. Handlers of kClassIDObject are not passed on.
        for (ClassID base = GetSuperClassID(ClassID(classID)); base != kClassIDObject; base = GetSuperClassID(base))
            if (size_t(base) < s_PendingForwarders.size())
                s_PendingForwarders[classID].AddBaseHandlers(s_PendingForwarders[size_t(base)]);
    }

    GetMessageHandler().Initialize(s_PendingForwarders);
    std::vector<MessageForwarder>().swap(s_PendingForwarders);
}

void SendMessageToObject(Object& object, const MessageIdentifier& message, MessageData& data)
{
    const MessageHandler& handler = GetMessageHandler();
    ClassID classID = object.GetClassID();
    // The bit test also rejects IDs out of range, which HandleMessage would use as an index
    // unchecked.
    if (handler.HasMessageCallback(classID, message.messageID))
        handler.HandleMessage(&object, classID, message.messageID, data);
}
