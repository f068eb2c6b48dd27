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
}

struct OwnedAddressMap::Table
{
    void* entries[kTableEntries];
    size_t count;
};

struct OwnedAddressMap::Leaf
{
    uint64_t words[kLeafWords];
    size_t count;
};

OwnedAddressMap::~OwnedAddressMap()
{
    if (m_Root == nullptr)
        return;
    for (void* second : m_Root->entries)
    {
        if (second == nullptr)
            continue;
        for (void* third : static_cast<Table*>(second)->entries)
        {
            if (third == nullptr)
                continue;
            for (void* leaf : static_cast<Table*>(third)->entries)
                LowLevelAllocator::Free(leaf);
            LowLevelAllocator::Free(third);
        }
        LowLevelAllocator::Free(second);
    }
    LowLevelAllocator::Free(m_Root);
}

bool OwnedAddressMap::Insert(const void* ptr)
{
    uintptr_t address = reinterpret_cast<uintptr_t>(ptr);
    if ((address >> kAddressBits) != 0)
        return false;
    if (m_Root == nullptr)
    {
        m_Root = static_cast<Table*>(LowLevelAllocator::Calloc(1, sizeof(Table)));
        if (m_Root == nullptr)
            return false;
        m_TableBytes += sizeof(Table);
    }
    Table* path[kTableLevels] = { m_Root };
    for (int level = 0; level < kTableLevels; ++level)
    {
        bool leafLevel = level == kTableLevels - 1;
        size_t size = leafLevel ? sizeof(Leaf) : sizeof(Table);
        void*& slot = path[level]->entries[TableIndex(address, level)];
        if (slot == nullptr)
        {
            slot = LowLevelAllocator::Calloc(1, size);
            if (slot == nullptr)
            {
                PruneEmptyTables(address);
                return false;
            }
            m_TableBytes += size;
        }
        if (!leafLevel)
            path[level + 1] = static_cast<Table*>(slot);
    }
    Leaf* leaf = static_cast<Leaf*>(path[kTableLevels - 1]->entries[TableIndex(address, kTableLevels - 1)]);
    size_t bit = LeafBit(address);
    uint64_t mask = uint64_t(1) << (bit & 63);
    if (leaf->words[bit >> 6] & mask)
        return true;
    leaf->words[bit >> 6] |= mask;
    ++leaf->count;
    for (Table* table : path)
        ++table->count;
    return true;
}

void OwnedAddressMap::Erase(const void* ptr)
{
    uintptr_t address = reinterpret_cast<uintptr_t>(ptr);
    if (!Contains(ptr))
        return;
    Table* table = m_Root;
    for (int level = 0; level < kTableLevels; ++level)
    {
        --table->count;
        table = static_cast<Table*>(table->entries[TableIndex(address, level)]);
    }
    Leaf* leaf = reinterpret_cast<Leaf*>(table);
    size_t bit = LeafBit(address);
    leaf->words[bit >> 6] &= ~(uint64_t(1) << (bit & 63));
    --leaf->count;
    PruneEmptyTables(address);
}

bool OwnedAddressMap::Contains(const void* ptr) const
{
    uintptr_t address = reinterpret_cast<uintptr_t>(ptr);
    if ((address >> kAddressBits) != 0 || m_Root == nullptr)
        return false;
    const Table* table = m_Root;
    for (int level = 0; level < kTableLevels; ++level)
    {
        table = static_cast<const Table*>(table->entries[TableIndex(address, level)]);
        if (table == nullptr)
            return false;
    }
    const Leaf* leaf = reinterpret_cast<const Leaf*>(table);
    size_t bit = LeafBit(address);
    return (leaf->words[bit >> 6] >> (bit & 63)) & 1;
}

void OwnedAddressMap::PruneEmptyTables(uintptr_t address)
{
    if (m_Root == nullptr)
        return;
    // The path from the root down to the slot that holds the leaf.
    Table* path[kTableLevels] = { m_Root };
    int depth = 1;
    while (depth < kTableLevels && path[depth - 1]->entries[TableIndex(address, depth - 1)] != nullptr)
    {
        path[depth] = static_cast<Table*>(path[depth - 1]->entries[TableIndex(address, depth - 1)]);
        ++depth;
    }
    if (depth == kTableLevels)
    {
        void*& leafSlot = path[kTableLevels - 1]->entries[TableIndex(address, kTableLevels - 1)];
        if (leafSlot != nullptr && static_cast<Leaf*>(leafSlot)->count == 0)
        {
            LowLevelAllocator::Free(leafSlot);
            leafSlot = nullptr;
            m_TableBytes -= sizeof(Leaf);
        }
    }
    for (int level = depth - 1; level >= 0; --level)
    {
        if (path[level]->count != 0)
            return;
        // An empty table has no children left: those on this path are freed
        // by now and no other one can hold a block.
        LowLevelAllocator::Free(path[level]);
        m_TableBytes -= sizeof(Table);
        if (level == 0)
            m_Root = nullptr;
        else
            path[level - 1]->entries[TableIndex(address, level - 1)] = nullptr;
    }
}
