#pragma once
#include <string>

// The platform's string object: UTF-16 text, as the device's frameworks hold it.
class PlatformString
{
public:
    PlatformString() = default;
    explicit PlatformString(std::u16string text) : m_Text(std::move(text)) {}

    const std::u16string& GetText() const { return m_Text; }

private:
    std::u16string m_Text;
};

// Malformed UTF-8 sequences and unpaired surrogates become U+FFFD, one for each.
std::u16string UTF8ToUTF16(const char* text, size_t length);
// False for malformed sequences, overlong forms, surrogates and values past U+10FFFF.
bool IsValidUTF8(const char* text, size_t length);
std::string UTF16ToUTF8(const char16_t* units, size_t length);
PlatformString PlatformStringFromUTF8(const std::string& text);
std::string PlatformStringToUTF8(const PlatformString& text);
