// The networking kit's bit stream read as peers' bytes: the first half of the
// input picks the reads, the second half is the packet. A read never moves past
// the end, a failed read moves nothing and leaves its value, and what reads
// back as a view ID or a string writes back to the same value.
#include "Kits/Networking/NetBitStream.h"
#include "Runtime/Network/NetworkViewID.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// Fills the value with a known byte pattern before the read, so that a failed read that wrote even
// part of it shows up in the byte compare. The raw memory calls mean T has to be trivially
// copyable, which is why the string case does its own check.
template<class T, class Read>
void ReadKeeps(NetBitStream& stream, Read read)
{
    T value;
    memset(&value, 0x5A, sizeof(value));
    T before;
    memcpy(&before, &value, sizeof(value));
    const uint32_t offset = stream.GetReadOffset();
    if (!read(value))
    {
        Check(stream.GetReadOffset() == offset);
        Check(memcmp(&value, &before, sizeof(value)) == 0);
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Rounds down, so the packet takes the odd byte: 5 bytes give 2 reads and a 3-byte packet.
    const size_t programLength = size / 2;
    NetBitStream stream(data + programLength, size - programLength, false);
    for (size_t i = 0; i < programLength; ++i)
    {
        const uint8_t op = data[i];
        // The high four bits are an argument from 0 to 15 and the low four pick the read: 0x97 is
        // case 7 with a count of 9.
        const uint32_t count = op / 16;
        switch (op % 16)
        {
        case 0: ReadKeeps<bool>(stream, [&](bool& v) { return stream.ReadBit(v); }); break;
        case 1: ReadKeeps<uint8_t>(stream, [&](uint8_t& v) { return stream.ReadUInt8(v); }); break;
        case 2: ReadKeeps<uint16_t>(stream, [&](uint16_t& v) { return stream.ReadUInt16(v); }); break;
        case 3: ReadKeeps<int32_t>(stream, [&](int32_t& v) { return stream.ReadInt32(v); }); break;
        case 4: ReadKeeps<float>(stream, [&](float& v) { return stream.ReadFloat(v); }); break;
        case 5: ReadKeeps<uint64_t>(stream, [&](uint64_t& v) { return stream.ReadUInt64(v); }); break;
        // Gives odd widths from 1 to 31 bits, so later reads often start off a byte boundary.
        case 6: ReadKeeps<uint32_t>(stream, [&](uint32_t& v) { return stream.ReadUnsigned(v, count * 2 + 1); }); break;
        case 7:
        {
            // Sixteen bytes hold the largest count, 15. The bytes past the count are compared too
            // when the read fails.
            struct Block { uint8_t bytes[16]; };
            ReadKeeps<Block>(stream, [&](Block& v) { return stream.ReadBytes(v.bytes, count); });
            break;
        }
        case 8:
        {
            std::string text = "kept";
            const uint32_t offset = stream.GetReadOffset();
            if (stream.ReadString(text))
            {
                Check(text.size() <= NetBitStream::kMaximumStringBytes);
                // A fresh stream, so the round trip does not disturb the read offset of the
                // packet.
                NetBitStream written;
                Check(written.WriteString(text));
                std::string again;
                Check(written.ReadString(again) && again == text);
            }
            else
                Check(text == "kept" && stream.GetReadOffset() == offset);
            break;
        }
        case 9:
        {
            // Starts from an ID that differs from the default one, because a failed read here has
            // to reset the ID rather than leave it as the other reads do.
            NetworkViewID id = NetworkViewID::Scene(77);
            if (ReadViewID(id, stream))
            {
                NetBitStream written;
                WriteViewID(id, written);
                NetworkViewID again;
                Check(ReadViewID(again, written) && again == id);
            }
            else
                Check(id == NetworkViewID());
            break;
        }
        case 10: stream.IgnoreBits(count); break;
        // Steps back so that later reads see the same bits at another alignment. The offsets are
        // unsigned, so a step past the start is held at 0: offset 5 with count 9 gives 0 instead
        // of wrapping.
        case 11: stream.SetReadOffset(stream.GetReadOffset() > count ? stream.GetReadOffset() - count : 0); break;
        default: break;
        }
        // Runs after each operation, so skipping bits is held to the end of the packet as well as
        // reading them.
        Check(stream.GetReadOffset() <= stream.GetNumberOfBitsUsed());
    }
    return 0;
}
