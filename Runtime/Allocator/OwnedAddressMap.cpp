#include "Runtime/Allocator/OwnedAddressMap.h"
#include "Runtime/Allocator/LowLevelAllocator.h"

// Address bits 3-14 select the bit in a leaf; bits 37-47, 26-36 and 15-25 the
// entries of the root, the second and the third table level.
namespace
{
enum
{
    kSlotShift = 3,
    kLeafBits = 12,
    kTableBits = 11,
    kTableEntries = 1 << kTableBits,
    kLeafWords = (1 << kLeafBits) / 64,
    kAddressBits = 48,
    kTableLevels = 3
};

inline size_t TableIndex(uintptr_t address, int level)
{
    int shift = kSlotShift + kLeafBits + kTableBits * (kTableLevels - 1 - level);
    return (address >> shift) & (kTableEntries - 1);
}

inline size_t LeafBit(uintptr_t address)
{
    return (address >> kSlotShift) & ((1 << kLeafBits) - 1);
}

inline uint64_t LeafMask(uintptr_t address)
{
    return uint64_t(1) << (LeafBit(address) & 63);
}
}

struct OwnedAddressMap::Table
{
    std::atomic<void*> entries[kTableEntries];
};

struct OwnedAddressMap::Leaf
{
    std::atomic<uint64_t> words[kLeafWords];
};

OwnedAddressMap::~OwnedAddressMap()
{
    Table* root = static_cast<Table*>(m_Root.load());
    if (root == nullptr)
        return;
    for (std::atomic<void*>& second : root->entries)
    {
        Table* secondTable = static_cast<Table*>(second.load());
        if (secondTable == nullptr)
            continue;
        for (std::atomic<void*>& third : secondTable->entries)
        {
            Table* thirdTable = static_cast<Table*>(third.load());
            if (thirdTable == nullptr)
                continue;
            for (std::atomic<void*>& leaf : thirdTable->entries)
                LowLevelAllocator::Free(leaf.load());
            LowLevelAllocator::Free(thirdTable);
        }
        LowLevelAllocator::Free(secondTable);
    }
    LowLevelAllocator::Free(root);
}

void* OwnedAddressMap::TableIn(std::atomic<void*>& slot, size_t size)
{
    void* table = slot.load(std::memory_order_acquire);
    if (table != nullptr)
        return table;
    // Zeroed memory is a table of null entries and clear bits.
    void* made = LowLevelAllocator::Calloc(1, size);
    if (made == nullptr)
        return nullptr;
    if (!slot.compare_exchange_strong(table, made, std::memory_order_acq_rel, std::memory_order_acquire))
    {
        LowLevelAllocator::Free(made); // another thread made it first
        return table;
    }
    m_TableBytes.fetch_add(size, std::memory_order_relaxed);
    return made;
}

bool OwnedAddressMap::Insert(const void* ptr)
{
    uintptr_t address = reinterpret_cast<uintptr_t>(ptr);
    if ((address >> kAddressBits) != 0)
        return false;
    void* table = TableIn(m_Root, sizeof(Table));
    for (int level = 0; level < kTableLevels && table != nullptr; ++level)
    {
        bool leafLevel = level == kTableLevels - 1;
        table = TableIn(static_cast<Table*>(table)->entries[TableIndex(address, level)], leafLevel ? sizeof(Leaf) : sizeof(Table));
    }
    if (table == nullptr)
        return false;
    static_cast<Leaf*>(table)->words[LeafBit(address) >> 6].fetch_or(LeafMask(address), std::memory_order_relaxed);
    return true;
}

std::atomic<uint64_t>* OwnedAddressMap::FindWord(uintptr_t address) const
{
    if ((address >> kAddressBits) != 0)
        return nullptr;
    const void* table = m_Root.load(std::memory_order_acquire);
    for (int level = 0; level < kTableLevels && table != nullptr; ++level)
        table = static_cast<const Table*>(table)->entries[TableIndex(address, level)].load(std::memory_order_acquire);
    if (table == nullptr)
        return nullptr;
    return &const_cast<Leaf*>(static_cast<const Leaf*>(table))->words[LeafBit(address) >> 6];
}

void OwnedAddressMap::Erase(const void* ptr)
{
    uintptr_t address = reinterpret_cast<uintptr_t>(ptr);
    if (std::atomic<uint64_t>* word = FindWord(address))
        word->fetch_and(~LeafMask(address), std::memory_order_relaxed);
}

bool OwnedAddressMap::Contains(const void* ptr) const
{
    uintptr_t address = reinterpret_cast<uintptr_t>(ptr);
    const std::atomic<uint64_t>* word = FindWord(address);
    return word != nullptr && (word->load(std::memory_order_relaxed) & LeafMask(address)) != 0;
}
