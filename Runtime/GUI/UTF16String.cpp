/*
 * Holds UTF-16 text that the constructor borrows, so the characters must outlive the object, or
 * that CopyFrom copies to the heap, with the owned flag telling Release whether there is anything
 * to free.
 */
#include "Runtime/GUI/UTF16String.h"
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"

UTF16String::UTF16String(const uint16_t* characters, int32_t count)
{
    if (characters != nullptr && count > 0)
    {
        text = characters;
        length = count;
    }
}

UTF16String::~UTF16String()
{
    Release();
}

void UTF16String::Release()
{
    if (owned)
        CORVID_FREE(kMemUTF16String, const_cast<uint16_t*>(text));
    text = nullptr;
    length = 0;
    owned = false;
}

void UTF16String::CopyFrom(const UTF16String& other)
{
    Release();
    if (other.length <= 0 || other.text == nullptr)
        return;
    uint16_t* copy = static_cast<uint16_t*>(CORVID_MALLOC(kMemUTF16String, size_t(other.length) * sizeof(uint16_t)));
    std::memcpy(copy, other.text, size_t(other.length) * sizeof(uint16_t));
    text = copy;
    length = other.length;
    owned = true;
}

bool UTF16String::SameText(const UTF16String& other) const
{
    // Tests for length 0 first because text may be null then, and memcmp must not get null
    // pointers.
    return length == other.length && (length == 0 || std::memcmp(text, other.text, size_t(length) * sizeof(uint16_t)) == 0);
}
