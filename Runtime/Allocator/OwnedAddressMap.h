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
    // Inline: every labelled free asks it first.
    bool Contains(const void* ptr) const
    {
        uintptr_t address = reinterpret_cast<uintptr_t>(ptr);
        const std::atomic<uint64_t>* word = FindWord(address);
        return word != nullptr && (word->load(std::memory_order_relaxed) & LeafMask(address)) != 0;
    }
    // Bytes held by the tables.
    size_t GetTableBytes() const { return m_TableBytes.load(std::memory_order_relaxed); }

private:
    // Address bits 3-14 select the bit in a leaf, bits 15-32 the leaf in a
    // middle table, bits 33-47 the middle table in the root. The big tables cost
    // only the pages that are touched: they come zeroed from the system.
    enum
    {
        kSlotShift = 3,
        kLeafBits = 12,
        kMiddleShift = kSlotShift + kLeafBits,
        kMiddleBits = 18,
        kRootShift = kMiddleShift + kMiddleBits,
        kRootBits = 15,
        kAddressBits = kRootShift + kRootBits,
        kLeafWords = (1 << kLeafBits) / 64
    };
    struct Root
    {
        std::atomic<void*> entries[1 << kRootBits];
    };
    struct Middle
    {
        std::atomic<void*> entries[1 << kMiddleBits];
    };
    struct Leaf
    {
        std::atomic<uint64_t> words[kLeafWords];
    };
    static size_t RootIndex(uintptr_t address) { return (address >> kRootShift) & ((1 << kRootBits) - 1); }
    static size_t MiddleIndex(uintptr_t address) { return (address >> kMiddleShift) & ((1 << kMiddleBits) - 1); }
    static size_t LeafBit(uintptr_t address) { return (address >> kSlotShift) & ((1 << kLeafBits) - 1); }
    static uint64_t LeafMask(uintptr_t address) { return uint64_t(1) << (LeafBit(address) & 63); }
    // The word for the address, its tables made when missing; null when that fails.
    std::atomic<uint64_t>* MakeWord(uintptr_t address);
    // The leaf word that holds the address's bit; null when a table on the way is missing.
    std::atomic<uint64_t>* FindWord(uintptr_t address) const
    {
        if ((address >> kAddressBits) != 0)
            return nullptr;
        const void* table = m_Root.load(std::memory_order_acquire);
        if (table != nullptr)
            table = static_cast<const Root*>(table)->entries[RootIndex(address)].load(std::memory_order_acquire);
        if (table != nullptr)
            table = static_cast<const Middle*>(table)->entries[MiddleIndex(address)].load(std::memory_order_acquire);
        if (table == nullptr)
            return nullptr;
        return &const_cast<Leaf*>(static_cast<const Leaf*>(table))->words[LeafBit(address) >> 6];
    }
    // The table in slot, made (zeroed) when missing; null when out of memory.
    void* TableIn(std::atomic<void*>& slot, size_t size);

    std::atomic<void*> m_Root;
    std::atomic<size_t> m_TableBytes;
};
