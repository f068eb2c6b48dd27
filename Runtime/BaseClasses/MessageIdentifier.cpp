/*
 * Keeps the process-wide list of message records: the ordinary constructor appends the new
 * record's address, the destructor takes it out again, and copies stay outside the list.
 */
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include <algorithm>

namespace
{
MessageIdentifierList* s_MessageIdentifiers = nullptr;
}

MessageIdentifierList& GetMessageIdentifierList()
{
    // Records with static storage are constructed before main, in no fixed order between source
    // files, so the list is built on demand instead of being a static object itself.
    if (s_MessageIdentifiers == nullptr)
        s_MessageIdentifiers = new MessageIdentifierList();
    return *s_MessageIdentifiers;
}

void FreeMessageIdentifierList()
{
    delete s_MessageIdentifiers;
    // Static records are destroyed after this has run; the null tells their destructors that the
    // list is gone.
    s_MessageIdentifiers = nullptr;
}

MessageIdentifier::MessageIdentifier(const char* name, int32_t messageOptions, int32_t type, const char* typeClassName)
    : messageName(name)
    , parameterClassName(typeClassName)
    , messageID(-1)
    , parameterType(type)
    , options(messageOptions)
    , m_InList(true)
{
    GetMessageIdentifierList().push_back(this);
}

MessageIdentifier::~MessageIdentifier()
{
    // Identifiers outside the static set (tests, plug-ins) leave no dangling entry.
    if (!m_InList || s_MessageIdentifiers == nullptr)
        return;
    MessageIdentifierList& list = *s_MessageIdentifiers;
    // The list holds bare addresses, so an entry left behind would point at a dead record.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

MessageIdentifier::MessageIdentifier(const MessageIdentifier& other)
    : messageName(other.messageName)
    , parameterClassName(other.parameterClassName)
    , messageID(other.messageID)
    , parameterType(other.parameterType)
    , options(other.options)
    , m_InList(false)
{
}

MessageIdentifier& MessageIdentifier::operator=(const MessageIdentifier& other)
{
    // m_InList is not assigned: membership belongs to this object's address, not to its contents.
    messageName = other.messageName;
    parameterClassName = other.parameterClassName;
    messageID = other.messageID;
    parameterType = other.parameterType;
    options = other.options;
    return *this;
}
