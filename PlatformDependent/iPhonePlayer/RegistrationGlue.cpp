/*
 * Wires the native plugins to the script side at start-up: it turns the gyroscope start off,
 * routes plugin answers into the script message queue and registers the entry points of four
 * plugin tables by name. Separately, it converts UTF-8 to UTF-16, using two helpers that judge the
 * lead byte and the second byte.
 */
#include "PlatformDependent/iPhonePlayer/RegistrationGlue.h"
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "Platform/Plugins/PluginEntryPoints.h"
#include "Platform/Plugins/PluginAnswers.h"
#include "Runtime/Mono/NativePluginTable.h"
#include "Runtime/Misc/ScriptMessageQueue.h"

namespace
{
void SendPluginAnswerToScripts(const std::string& receiver, const std::string& message, const std::string& payload)
{
    QueueScriptMessage(receiver.c_str(), message.c_str(), payload.c_str());
}
}

void RegisterManagedModules()
{
    SetGyroscopeStartEnabled(false);
    PluginAnswers::SetSendHook(&SendPluginAnswerToScripts);
    // Each element is a function that returns its table and reports the length through count.
    for (const PluginEntryPoint* (*table)(size_t&) : { &GameServiceEntryPoints, &DialogEntryPoints, &AnalyticsEntryPoints, &AdEntryPoints })
    {
        size_t count = 0;
        const PluginEntryPoint* entries = table(count);
        for (size_t i = 0; i < count; ++i)
            RegisterNativePluginEntryPoint(entries[i].name, entries[i].function);
    }
}

namespace
{
const uint32_t kReplacementCharacter = 0xFFFD;
const uint32_t kMaximumCodePoint = 0x10FFFF;

// Continuation bytes after a lead byte, -1 for a byte that cannot lead.
int TrailingBytes(uint8_t lead)
{
    if (lead < 0x80)
        return 0;
    if (lead < 0xC2)
        return -1; // continuation byte, or the overlong two-byte leads C0 and C1
    if (lead < 0xE0)
        return 1;
    if (lead < 0xF0)
        return 2;
    if (lead < 0xF8)
        return 3;
    return -1;
}

// The second byte of three- and four-byte forms also rules out overlong forms.
bool IsLegalSecondByte(uint8_t lead, uint8_t second)
{
    if (second < 0x80 || second > 0xBF)
        return false;
    if (lead == 0xE0)
        return second >= 0xA0;
    if (lead == 0xF0)
        return second >= 0x90;
    return true;
}
}

bool Utf8ToUtf16(const std::string& text, std::vector<uint16_t>& output)
{
    // One unit per input byte is always enough: even a four-byte form yields only two units. The
    // surplus is cut off at the end.
    output.resize(text.size());
    size_t written = 0;
    const uint8_t* source = reinterpret_cast<const uint8_t*>(text.data());
    const uint8_t* end = source + text.size();
    while (source < end)
    {
        const int trailing = TrailingBytes(*source);
        if (trailing < 0)
        {
            output.clear();
            return false;
        }
        // A sequence cut short by the end of the text is dropped, and what came before it still
        // counts as success. This test must precede the reads of the following bytes.
        if (end - source <= trailing)
            break;
        if (trailing > 0 && !IsLegalSecondByte(source[0], source[1]))
        {
            output.clear();
            return false;
        }
        // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or
        // three trailing bytes.
        uint32_t codePoint = trailing == 0 ? source[0] : source[0] & (0x3F >> trailing);
        for (int i = 1; i <= trailing; ++i)
        {
            if ((source[i] & 0xC0) != 0x80)
            {
                output.clear();
                return false;
            }
            codePoint = (codePoint << 6) | (source[i] & 0x3F);
        }
        source += trailing + 1;

        if ((codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > kMaximumCodePoint)
            codePoint = kReplacementCharacter;
        if (codePoint <= 0xFFFF)
            output[written++] = uint16_t(codePoint);
        else
        {
            // Splits into a surrogate pair: 0x1F600 becomes 0xF600, giving 0xD83D and 0xDE00.
            codePoint -= 0x10000;
            output[written++] = uint16_t(0xD800 + (codePoint >> 10));
            output[written++] = uint16_t(0xDC00 + (codePoint & 0x3FF));
        }
    }
    output.resize(written);
    return true;
}
