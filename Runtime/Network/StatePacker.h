#pragma once
#include <cstdint>
#include <vector>

#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Network/NetworkViewID.h"

class NetBitStream;

// Writes values into a stream when sending and reads them back when receiving,
// so a component's state code serves both directions. With a new record it
// packs against a baseline: a value that did not move past its threshold goes
// as one clear bit, and the record collects the state as packed, in memory
// order, as the next baseline. The baseline is read at a running offset; past
// its end every value reads as zero.
class StatePacker
{
public:
    StatePacker(NetBitStream& stream, std::vector<uint8_t>* newRecord, const uint8_t* previous, int32_t previousSize, bool reading);

    bool IsReading() const { return m_Reading; }
    bool HasChanged() const { return m_Changed; }
    bool IsOk() const { return m_Ok; }
    // A kind that finds a read value unusable rejects the whole state.
    void Reject() { m_Ok = false; }

    void PackBool(bool& value);
    void PackByte(uint8_t& value);
    void PackInt(int32_t& value);
    void PackInt(uint32_t& value);
    void PackFloat(float& value, float threshold);
    void PackVector3(Vector3f& value, float threshold);
    void PackQuaternion(Quaternionf& value, float threshold);
    void PackViewID(NetworkViewID& value);
    // Whole bytes of a length the caller knows; no delta form.
    void PackBytes(uint8_t* buffer, uint32_t length);

    NetBitStream& GetStream() { return m_Stream; }

private:
    bool IsDelta() const { return m_NewRecord != nullptr; }
    template<class T> T TakePrevious();
    template<class T> void Record(const T& value);
    template<class T, class Differs, class Write, class Read>
    void PackValue(T& value, Differs differs, Write write, Read read);

    NetBitStream& m_Stream;
    int32_t m_ReadOffset;
    const uint8_t* m_Previous;
    int32_t m_PreviousSize;
    std::vector<uint8_t>* m_NewRecord;
    bool m_Changed;
    bool m_Reading;
    bool m_Ok;
};
