/*
 * Moves values between a caller's variables and a bit stream, in full or as differences from a
 * baseline. Most types go through PackValue, which is given the comparison, the write and the read
 * to use. In delta mode a value steps over its bytes in the baseline and appends as many to the
 * new record, so the record has the layout the next pack expects. Both peers must therefore pack
 * the same types in the same order. A failure clears the OK flag for good, but later calls still
 * run.
 */
#include "Runtime/Network/StatePacker.h"

#include <cmath>
#include <cstring>

#include "Kits/Networking/NetBitStream.h"

// A null baseline or a negative size becomes size 0, so TakePrevious does not touch the pointer.
StatePacker::StatePacker(NetBitStream& stream, std::vector<uint8_t>* newRecord, const uint8_t* previous, int32_t previousSize, bool reading)
    : m_Stream(stream), m_ReadOffset(0), m_Previous(previous), m_PreviousSize(previous != nullptr && previousSize > 0 ? previousSize : 0),
      m_NewRecord(newRecord), m_Changed(false), m_Reading(reading), m_Ok(true)
{
}

template<class T>
T StatePacker::TakePrevious()
{
    // The offset advances whether or not the baseline holds the value.
    T value{};
    // With a 6-byte baseline, a first int at offset 0 is read, while a second at 4 would end at 8
    // and comes back as zero.
    if (m_ReadOffset >= 0 && int64_t(m_ReadOffset) + int64_t(sizeof(T)) <= m_PreviousSize)
        memcpy(&value, m_Previous + m_ReadOffset, sizeof(T));
    m_ReadOffset += int32_t(sizeof(T));
    return value;
}

template<class T>
void StatePacker::Record(const T& value)
{
    const size_t at = m_NewRecord->size();
    m_NewRecord->resize(at + sizeof(T));
    // Values are packed without padding, so a float after a bool lies at offset 1 and has to be
    // copied bytewise.
    memcpy(m_NewRecord->data() + at, &value, sizeof(T));
}

template<class T, class Differs, class Write, class Read>
void StatePacker::PackValue(T& value, Differs differs, Write write, Read read)
{
    if (!IsDelta())
    {
        if (m_Reading)
            m_Ok &= read(value);
        else
        {
            write(value);
            m_Changed = true;
        }
        return;
    }
    const T previous = TakePrevious<T>();
    if (!m_Reading)
    {
        // With a threshold of 0.01 and a baseline of 1.000, the value 1.006 is not sent and 1.000
        // is recorded again. A following 1.012 is then 0.012 away and goes out.
        if (differs(value, previous))
        {
            m_Stream.WriteBit(true);
            write(value);
            Record(value);
            m_Changed = true;
        }
        else
        {
            // The baseline stays put, so slow drifts add up until they are sent.
            m_Stream.WriteBit(false);
            Record(previous);
        }
        return;
    }
    bool sent = false;
    if (!m_Stream.ReadBit(sent))
        m_Ok = false;
    if (sent)
    {
        if (!read(value))
        {
            m_Ok = false;
            // A failed read falls back to the baseline, and the record still gets its bytes, so
            // later offsets stay right.
            value = previous;
        }
    }
    else
        value = previous;
    Record(value);
}

namespace
{
template<class T>
bool Unequal(const T& a, const T& b) { return !(a == b); }
}

void StatePacker::PackBool(bool& value)
{
    if (m_Reading)
    {
        bool bit = value;
        if (m_Stream.ReadBit(bit))
            value = bit;
        else
            m_Ok = false;
        if (IsDelta())
        {
            // The old value is not needed, but its byte must be stepped over or the next value
            // would be read one byte early.
            TakePrevious<uint8_t>();
            Record(uint8_t(value ? 1 : 0));
        }
        return;
    }
    m_Stream.WriteBit(value);
    if (!IsDelta())
    {
        m_Changed = true;
        return;
    }
    // No change marker: the bit is the value.
    const bool previous = TakePrevious<uint8_t>() != 0;
    m_Changed |= previous != value;
    Record(uint8_t(value ? 1 : 0));
}

void StatePacker::PackByte(uint8_t& value)
{
    PackValue(value, Unequal<uint8_t>, [&](uint8_t v) { m_Stream.WriteUInt8(v); }, [&](uint8_t& v) { return m_Stream.ReadUInt8(v); });
}

void StatePacker::PackInt(int32_t& value)
{
    PackValue(value, Unequal<int32_t>, [&](int32_t v) { m_Stream.WriteInt32(v); }, [&](int32_t& v) { return m_Stream.ReadInt32(v); });
}

void StatePacker::PackInt(uint32_t& value)
{
    PackValue(value, Unequal<uint32_t>, [&](uint32_t v) { m_Stream.WriteUInt32(v); }, [&](uint32_t& v) { return m_Stream.ReadUInt32(v); });
}

void StatePacker::PackFloat(float& value, float threshold)
{
    // Only a difference below the threshold counts as unchanged.
    const auto differs = [threshold](float a, float b) { return !(std::fabs(a - b) < threshold); };
    // The negated test makes NaN count as changed. A threshold of 0 makes even equal values
    // differ, since 0 < 0 is false.
    PackValue(value, differs, [&](float v) { m_Stream.WriteFloat(v); }, [&](float& v) { return m_Stream.ReadFloat(v); });
}

void StatePacker::PackVector3(Vector3f& value, float threshold)
{
    // In delta mode each axis has its own marker bit: a resting vector costs 3 bits, and one moved
    // along x costs 3 + 32 = 35.
    PackFloat(value.x, threshold);
    PackFloat(value.y, threshold);
    PackFloat(value.z, threshold);
}

void StatePacker::PackQuaternion(Quaternionf& value, float threshold)
{
    PackFloat(value.x, threshold);
    PackFloat(value.y, threshold);
    PackFloat(value.z, threshold);
    PackFloat(value.w, threshold);
}

void StatePacker::PackViewID(NetworkViewID& value)
{
    PackValue(value, Unequal<NetworkViewID>, [&](const NetworkViewID& v) { WriteViewID(v, m_Stream); },
              [&](NetworkViewID& v) {
                  // ReadViewID zeroes its target on failure, so it reads into a local and leaves
                  // the caller's ID as it was.
                  NetworkViewID read;
                  if (!ReadViewID(read, m_Stream))
                      return false;
                  v = read;
                  return true;
              });
}

void StatePacker::PackBytes(uint8_t* buffer, uint32_t length)
{
    // Neither the baseline nor the record is touched here, so these bytes take no part in the
    // delta layout.
    if (m_Reading)
        m_Ok &= m_Stream.ReadBytes(buffer, length);
    else
    {
        m_Stream.WriteBytes(buffer, length);
        m_Changed = true;
    }
}
