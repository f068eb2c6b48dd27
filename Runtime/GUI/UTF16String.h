#pragma once
#include <cstdint>

// UTF-16 text that either borrows its code units (a script string's, for the length of
// one call) or owns a copy of them.
struct UTF16String
{
    const uint16_t* text = nullptr;
    int32_t length = 0;
    bool owned = false;

    UTF16String() = default;
    // Borrows; none and 0 for a null or empty text.
    UTF16String(const uint16_t* characters, int32_t count);
    ~UTF16String();
    UTF16String(const UTF16String&) = delete;
    UTF16String& operator=(const UTF16String&) = delete;

    // Replaces the text with an owned copy of other's code units.
    void CopyFrom(const UTF16String& other);
    bool SameText(const UTF16String& other) const;

private:
    void Release();
};
