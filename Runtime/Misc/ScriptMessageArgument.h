#pragma once
#include <cstdint>
#include <vector>

// A heap copy of a C string that remembers whether there was one; copies are deep.
class OwnedCString
{
public:
    OwnedCString() = default;
    explicit OwnedCString(const char* text);
    OwnedCString(const OwnedCString& other) : OwnedCString(other.m_Chars) {}
    OwnedCString(OwnedCString&& other) noexcept;
    OwnedCString& operator=(OwnedCString other) noexcept;
    ~OwnedCString();

    // Null when constructed from no string.
    const char* Get() const { return m_Chars; }
    // The text, or the empty string when there is none.
    const char* GetOrEmpty() const { return m_Chars != nullptr ? m_Chars : ""; }
    int32_t GetLength() const { return m_Length; }

private:
    int32_t m_Length = 0;
    char* m_Chars = nullptr;
};

// The one value a queued script message carries; arrays may nest.
struct ScriptMessageArgument
{
    enum Type
    {
        kNone = 1,
        kInt = 2,
        kFloat = 3,
        kString = 4,
        kArray = 5
    };

    ScriptMessageArgument() = default;
    explicit ScriptMessageArgument(const char* text) : type(kString), intValue(-1), floatValue(-1.0F), string(text) {}

    int32_t type = kNone;
    int32_t intValue = 0;
    float floatValue = 0.0F;
    OwnedCString string;
    std::vector<ScriptMessageArgument> array;
};
