#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

class Object;

// Parameter types of engine messages: 0 none, a class ID for an engine object
// of that class, or one of these value codes.
enum MessageArgumentType : int32_t
{
    kNoMessageArgument = 0,
    kIntMessageArgument = 100000,
    kBoolMessageArgument = 100001,
    kFloatMessageArgument = 100002,
    kManagedObjectMessageArgument = 100003,
    kCollisionMessageArgument = 100004
};

// A named engine message with a fixed parameter type. Constructing one enters it
// into the process-wide list from which start-up numbers the messages.
class MessageIdentifier
{
public:
    enum Options : int32_t
    {
        kNativeOnly = 0,
        kSendToScripts = 1,
        kUseNotificationManager = 2,   // kept out of the dispatch tables
        kOnlyWhenEnabled = 4           // scripts get it only while enabled
    };

    MessageIdentifier(const char* name, int32_t options, int32_t parameterType, const char* parameterClassName = nullptr);
    ~MessageIdentifier();
    // A copy is a plain record: it does not join the list.
    MessageIdentifier(const MessageIdentifier& other);
    MessageIdentifier& operator=(const MessageIdentifier& other);

    const char* messageName;
    // Managed type name of the parameter where an int stands for a script-side type.
    const char* parameterClassName;
    int32_t messageID;             // -1 until start-up numbers it
    int32_t parameterType;
    int32_t options;

private:
    bool m_InList;
};

typedef std::vector<MessageIdentifier*> MessageIdentifierList;
// Construction order. Created on first use.
MessageIdentifierList& GetMessageIdentifierList();
// At shutdown.
void FreeMessageIdentifierList();

// Passed with every send: the argument's type and one pointer-sized value
// (an int, a bool, a float, or the address of an object or record).
struct MessageData
{
    int32_t type = kNoMessageArgument;
    intptr_t data = 0;

    MessageData() = default;
    MessageData(int32_t argumentType, intptr_t value) : type(argumentType), data(value) {}

    static MessageData Int(int value) { return MessageData(kIntMessageArgument, value); }
    static MessageData Bool(bool value) { return MessageData(kBoolMessageArgument, value ? 1 : 0); }
    static MessageData Float(float value)
    {
        MessageData result(kFloatMessageArgument, 0);
        memcpy(&result.data, &value, sizeof(value));
        return result;
    }
    static MessageData Pointer(int32_t argumentType, const void* address) { return MessageData(argumentType, reinterpret_cast<intptr_t>(address)); }

    int GetInt() const { return int(data); }
    bool GetBool() const { return data != 0; }
    float GetFloat() const
    {
        float value;
        memcpy(&value, &data, sizeof(value));
        return value;
    }
    template<class T> T* GetPointer() const { return reinterpret_cast<T*>(data); }
};
