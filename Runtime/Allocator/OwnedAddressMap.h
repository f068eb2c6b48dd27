#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

// Which block addresses an allocator handed out: two levels of tables indexed
// by address bits, then leaves with one bit per 8-byte slot (every
// block start is 8-aligned). Tables are made when first needed and kept until
// the map goes, so nothing here locks: a new table is published with a
// compare-and-swap and leaf bits change atomically. Two threads may record
// and drop different addresses at once; one address is changed by one thread.
class OwnedAddressMap
{
public:
    OwnedAddressMap() : m_Root(nullptr), m_TableBytes(0) {}
    ~OwnedAddressMap();
    OwnedAddressMap(const OwnedAddressMap&) = delete;
    OwnedAddressMap& operator=(const OwnedAddressMap&) = delete;

    // False when the address cannot be recorded (no memory for a table, or an
    // address beyond the 48 bits that user space uses). An address whose
    // tables exist is always recorded.
    bool Insert(const void* ptr);
    void Erase(const void* ptr);
    bool Contains(const void* ptr) const;
    // Bytes held by the tables.
    size_t GetTableBytes() const { return m_TableBytes.load(std::memory_order_relaxed); }

private:
    struct Root;
    struct Middle;
    struct Leaf;
    // The word for the address, its tables made when missing; null when that fails.
    std::atomic<uint64_t>* MakeWord(uintptr_t address);
    // The leaf word that holds the address's bit; null when a table on the way is missing.
    std::atomic<uint64_t>* FindWord(uintptr_t address) const;
    // The table in slot, made (zeroed) when missing; null when out of memory.
    void* TableIn(std::atomic<void*>& slot, size_t size);

    std::atomic<void*> m_Root;
    std::atomic<size_t> m_TableBytes;
};
