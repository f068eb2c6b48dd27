#include "Runtime/Allocator/OwnedAddressMap.h"
#include "Runtime/Allocator/LowLevelAllocator.h"

// Address bits 3-14 select the bit in a leaf, bits 15-32 the leaf in a
// middle table, bits 33-47 the middle table in the root. The big tables cost
// only the pages that are touched: they come zeroed from the system.
namespace
{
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

inline size_t RootIndex(uintptr_t address) { return (address >> kRootShift) & ((1 << kRootBits) - 1); }
inline size_t MiddleIndex(uintptr_t address) { return (address >> kMiddleShift) & ((1 << kMiddleBits) - 1); }
inline size_t LeafBit(uintptr_t address) { return (address >> kSlotShift) & ((1 << kLeafBits) - 1); }
inline uint64_t LeafMask(uintptr_t address) { return uint64_t(1) << (LeafBit(address) & 63); }
}

struct OwnedAddressMap::Root
{
    std::atomic<void*> entries[1 << kRootBits];
};

struct OwnedAddressMap::Middle
{
    std::atomic<void*> entries[1 << kMiddleBits];
};

struct OwnedAddressMap::Leaf
{
    std::atomic<uint64_t> words[kLeafWords];
};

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
    if (!slot.compare_exchange_strong(table, made, std::memory_order_acq_rel, std::memory_order_acquire))
    {
        LowLevelAllocator::Free(made); // another thread made it first
        return table;
    }
    m_TableBytes.fetch_add(size, std::memory_order_relaxed);
    return made;
}

inline std::atomic<uint64_t>* OwnedAddressMap::FindWord(uintptr_t address) const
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

std::atomic<uint64_t>* OwnedAddressMap::MakeWord(uintptr_t address)
{
    if ((address >> kAddressBits) != 0)
        return nullptr;
    void* table = TableIn(m_Root, sizeof(Root));
    if (table != nullptr)
        table = TableIn(static_cast<Root*>(table)->entries[RootIndex(address)], sizeof(Middle));
    if (table != nullptr)
        table = TableIn(static_cast<Middle*>(table)->entries[MiddleIndex(address)], sizeof(Leaf));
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
    word->fetch_or(LeafMask(address), std::memory_order_relaxed);
    return true;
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
