/*
 * Encodes a view ID in 16 or 32 bits, decodes it again and formats it as text. The writer picks
 * the form from the size of the number and prefix, and the reader learns it from the leading bits,
 * so the field widths in both functions must stay equal. A failed read leaves the stream offset
 * where it began.
 */
#include "Runtime/Network/NetworkViewID.h"

#include "Kits/Networking/NetBitStream.h"

#include <cstdio>

void WriteViewID(const NetworkViewID& id, NetBitStream& stream)
{
    // Form bits first: 0 short; 1 then 0 long (32 bits); then the type bit (1 allocated).
    if (id.m_Type == NetworkViewID::kSceneType)
    {
        // The short form takes prefixes up to 15 and numbers up to 1023, 2 + 4 + 10 = 16 bits.
        // Prefix 3 with number 1024 needs the long form, 3 + 15 + 14 = 32 bits.
        if (id.m_ID < 1024 && id.m_LevelPrefix < 16)
        {
            stream.WriteBitsMSB(0, 2);
            stream.WriteUnsigned(id.m_LevelPrefix, 4);
            stream.WriteUnsigned(id.m_ID, 10);
        }
        else if (id.m_ID < 16384 && id.m_LevelPrefix < 32768)
        {
            stream.WriteBitsMSB(4, 3);
            stream.WriteUnsigned(id.m_LevelPrefix, 15);
            stream.WriteUnsigned(id.m_ID, 14);
        }
        return;
    }
    if (id.m_ID < 16384)
    {
        stream.WriteBitsMSB(1, 2);
        stream.WriteUnsigned(id.m_ID, 14);
    }
    else if (id.m_ID <= NetworkViewID::kMaximumAllocatedID)
    {
        stream.WriteBitsMSB(5, 3);
        stream.WriteUnsigned(id.m_ID, 29);
    }
}

bool ReadViewID(NetworkViewID& id, NetBitStream& stream)
{
    id = NetworkViewID();
    if (stream.GetNumberOfUnreadBits() < 16)
        return false;
    const uint32_t start = stream.GetReadOffset();
    bool longForm = false;
    stream.ReadBit(longForm);
    if (longForm)
    {
        // Past the two form bits the long form still needs 30: the type bit and 29 bits of
        // payload, split 15 + 14 for a scene ID.
        bool widest = false;
        stream.ReadBit(widest);
        // Nothing writes the 64-bit form, and it carries no number: refuse it
        // rather than hand on an ID that was never sent.
        if (widest || stream.GetNumberOfUnreadBits() < 30)
        {
            // The form bits are already consumed here, so the offset goes back to the start.
            stream.SetReadOffset(start);
            return false;
        }
    }
    bool allocated = false;
    stream.ReadBit(allocated);
    uint32_t prefix = 0;
    uint32_t number = 0;
    if (allocated)
        stream.ReadUnsigned(number, longForm ? 29 : 14);
    else
    {
        stream.ReadUnsigned(prefix, longForm ? 15 : 4);
        stream.ReadUnsigned(number, longForm ? 14 : 10);
    }
    id.m_Type = allocated ? NetworkViewID::kAllocatedType : NetworkViewID::kSceneType;
    id.m_LevelPrefix = prefix;
    id.m_ID = number;
    return true;
}

std::string ViewIDToText(const NetworkViewID& id)
{
    char text[128];
    if (id.m_Type == NetworkViewID::kSceneType)
        snprintf(text, sizeof(text), "SceneID: %lu Level Prefix: %lu", (unsigned long)id.m_ID, (unsigned long)id.m_LevelPrefix);
    else
        snprintf(text, sizeof(text), "AllocatedID: %ld", (long)id.m_ID);
    return text;
}
