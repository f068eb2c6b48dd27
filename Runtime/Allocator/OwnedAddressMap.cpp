/*
 * Keeps one bit per possible block address, reached through a root table, a middle table and a
 * leaf. Insert first looks for existing tables and builds missing ones only when that lookup
 * fails. Erase clears the bit but leaves the tables, so a table pointer that another thread has
 * loaded stays valid. Only the destructor frees them, so no other thread may still use the map
 * then.
 */
#include "Runtime/Allocator/OwnedAddressMap.h"
#include "Runtime/Allocator/LowLevelAllocator.h"

OwnedAddressMap::~OwnedAddressMap()
{
    Root* root = static_cast<Root*>(m_Root.load());
    if (root == nullptr)
        return;
    for (std::atomic<void*>& middleEntry : root->entries)
    {
        Middle* middle = static_cast<Middle*>(middleEntry.load());
        if (middle == nullptr)
            continue;
        for (std::atomic<void*>& leaf : middle->entries)
            LowLevelAllocator::Free(leaf.load());
        LowLevelAllocator::Free(middle);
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
    // The strong form matters: on failure table receives the winner's pointer, while a spurious
    // failure would leave it null and look like lack of memory.
    if (!slot.compare_exchange_strong(table, made, std::memory_order_acq_rel, std::memory_order_acquire))
    {
        LowLevelAllocator::Free(made); // another thread made it first
        return table;
    }
    m_TableBytes.fetch_add(size, std::memory_order_relaxed);
    return made;
}

std::atomic<uint64_t>* OwnedAddressMap::MakeWord(uintptr_t address)
{
    if ((address >> kAddressBits) != 0)
        return nullptr;
    void* table = TableIn(m_Root, sizeof(Root));
    if (table != nullptr)
        table = TableIn(static_cast<Root*>(table)->entries[RootIndex(address)], sizeof(Middle));
    if (table != nullptr)
        table = TableIn(static_cast<Middle*>(table)->entries[MiddleIndex(address)], sizeof(Leaf));
    // For address 0x12348 the root index is 0, the middle index 2 and the leaf bit 1129, which is
    // bit 41 of word 17.
    return table != nullptr ? &static_cast<Leaf*>(table)->words[LeafBit(address) >> 6] : nullptr;
}

bool OwnedAddressMap::Insert(const void* ptr)
{
    uintptr_t address = reinterpret_cast<uintptr_t>(ptr);
    // Nearly always the tables are there already.
    std::atomic<uint64_t>* word = FindWord(address);
    if (word == nullptr)
        word = MakeWord(address);
    if (word == nullptr)
        return false;
    // 64 neighbouring slots share this word, so a plain store could lose another thread's bit.
    word->fetch_or(LeafMask(address), std::memory_order_relaxed);
    return true;
}

void OwnedAddressMap::Erase(const void* ptr)
{
    uintptr_t address = reinterpret_cast<uintptr_t>(ptr);
    if (std::atomic<uint64_t>* word = FindWord(address))
        word->fetch_and(~LeafMask(address), std::memory_order_relaxed);
}
