/*
 * Stores an asset's text, serializes it with its path name, and decides whether the text can
 * become a managed string. SetScriptText keeps the bytes as given, then asks
 * IsScriptingStringText, which relies on the running script runtime or, without one, on the local
 * UTF-8 check. On a refusal the stored text is replaced by a filtered copy.
 */
#include "Runtime/Scripting/TextAsset.h"
#include <cstdint>
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

CORVID_IMPLEMENT_CLASS(TextAsset)
CORVID_IMPLEMENT_TRANSFER(TextAsset)

namespace
{
const uint8_t kHighestKeptByte = 126;

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUTF8(const std::string& text)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const size_t size = text.size();
    size_t i = 0;
    while (i < size)
    {
        const uint8_t lead = bytes[i];
        int continuation;
        uint32_t codePoint;
        uint32_t minimum;
        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        if ((lead & 0xE0) == 0xC0)
            continuation = 1, codePoint = lead & 0x1F, minimum = 0x80;
        else if ((lead & 0xF0) == 0xE0)
            continuation = 2, codePoint = lead & 0x0F, minimum = 0x800;
        else if ((lead & 0xF8) == 0xF0)
            continuation = 3, codePoint = lead & 0x07, minimum = 0x10000;
        else
            return false;
        // The count size - i includes the lead byte, so equality already means a cut sequence:
        // lead 0xE2 needs two more bytes, and with size - i at 2 only one is left.
        if (size - i <= size_t(continuation))
            return false;
        for (int k = 1; k <= continuation; ++k)
        {
            const uint8_t next = bytes[i + k];
            if ((next & 0xC0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // The minimum catches overlong forms: 0xC0 0x80 decodes to 0, below the 0x80 required of
        // two bytes.
        if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        i += continuation + 1;
    }
    return true;
}
}

bool IsScriptingStringText(const std::string& text)
{
    // The runtime's own string creation decides when it runs; it refuses bytes that are not UTF-8.
    if (IsManagedRuntimeRunning() && mono_domain_get() != nullptr)
        return CppStringToScripting(text) != nullptr;
    return IsValidUTF8(text);
}

template<class TransferFunction>
void TextAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Script, "m_Script");
    transfer.Transfer(m_PathName, "m_PathName");
}
CORVID_INSTANTIATE_TRANSFER(TextAsset)

void TextAsset::SetScriptText(const std::string& text, bool keepBinary)
{
    m_Script = text;
    if (keepBinary || IsScriptingStringText(text))
        return;
    std::string kept;
    kept.reserve(text.size());
    // The cast matters where char is signed: byte 0xFF would compare as -1 and be kept. Bytes 'a',
    // 0xFF, 'b' become "ab".
    for (char c : text)
        if (static_cast<uint8_t>(c) <= kHighestKeptByte)
            kept.push_back(c);
    m_Script = kept;
}

const std::string& TextAsset::GetDeclaredName() const
{
    // Static, so the returned reference outlives the call.
    static const std::string s_NoDeclaredName;
    return s_NoDeclaredName;
}
