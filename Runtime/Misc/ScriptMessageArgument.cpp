/*
 * Implements a deep-copied C string in which a null source stays distinct from empty text.
 */
#include "Runtime/Misc/ScriptMessageArgument.h"
#include <cstring>
#include <utility>

OwnedCString::OwnedCString(const char* text)
{
    if (text == nullptr)
        return;
    m_Length = int32_t(std::strlen(text));
    m_Chars = new char[m_Length + 1];
    std::memcpy(m_Chars, text, m_Length + 1);
}

OwnedCString::OwnedCString(OwnedCString&& other) noexcept
    : m_Length(std::exchange(other.m_Length, 0))
    , m_Chars(std::exchange(other.m_Chars, nullptr))
{
}

// The parameter is already a separate string, so self-assignment works, and its destructor frees
// the old text.
OwnedCString& OwnedCString::operator=(OwnedCString other) noexcept
{
    std::swap(m_Length, other.m_Length);
    std::swap(m_Chars, other.m_Chars);
    return *this;
}

OwnedCString::~OwnedCString()
{
    delete[] m_Chars;
}
