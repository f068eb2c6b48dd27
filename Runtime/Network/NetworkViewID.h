#pragma once
#include <cstdint>
#include <string>

class NetBitStream;

// Names one network view on every peer: a scene ID (type 1, qualified by its
// level's prefix) or an allocated ID (type 0) from a player's batches. The
// all-zero value means no ID is assigned.
struct NetworkViewID
{
    enum { kAllocatedType = 0, kSceneType = 1 };
    // The largest number the compact form of an allocated ID carries.
    enum : uint32_t { kMaximumAllocatedID = 0x1FFFFFFF };

    uint32_t m_LevelPrefix = 0;
    uint32_t m_ID = 0;
    uint32_t m_Type = kAllocatedType;

    static NetworkViewID Scene(uint32_t number) { return NetworkViewID{0, number, kSceneType}; }
    static NetworkViewID Allocated(uint32_t number) { return NetworkViewID{0, number, kAllocatedType}; }

    void SetLevelPrefix(uint32_t prefix) { m_LevelPrefix = prefix; }

    bool operator==(const NetworkViewID& other) const
    {
        return m_LevelPrefix == other.m_LevelPrefix && m_ID == other.m_ID && m_Type == other.m_Type;
    }
    bool operator!=(const NetworkViewID& other) const { return !(*this == other); }

    // The level prefix is not stored: a scene view gets it when its level loads.
    static const char* GetTypeString() { return "NetworkViewID"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ID, "m_ID");
        transfer.Transfer(m_Type, "m_Type");
    }
};

// Appends the compact form (16 or 32 bits); an ID too large for it writes nothing.
void WriteViewID(const NetworkViewID& id, NetBitStream& stream);
// Reads the compact form. Too few bits, or the 64-bit form (never written),
// fail and leave the all-zero ID.
bool ReadViewID(NetworkViewID& id, NetBitStream& stream);
// "SceneID: %lu Level Prefix: %lu" or "AllocatedID: %ld".
std::string ViewIDToText(const NetworkViewID& id);
