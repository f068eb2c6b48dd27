#pragma once
#include <cstddef>
#include <cstdint>

// Which block addresses an allocator handed out: a four-level table indexed by
// address bits, one bit per 8-byte slot (every block start is 8-aligned).
// Tables are made when first needed and freed when their last block goes.
// Not locked: the owning allocator guards it.
class OwnedAddressMap
{
public:
    OwnedAddressMap() : m_Root(nullptr), m_TableBytes(0) {}
    ~OwnedAddressMap();

    // False when the address cannot be recorded (no memory for a table, or an
    // address beyond the 48 bits that user space uses).
    bool Insert(const void* ptr);
    void Erase(const void* ptr);
    bool Contains(const void* ptr) const;
    // Bytes held by the tables.
    size_t GetTableBytes() const { return m_TableBytes; }

private:
    struct Table;
    struct Leaf;
    // Frees the tables on the address's path that hold no block any more.
    void PruneEmptyTables(uintptr_t address);
    Table* m_Root;
    size_t m_TableBytes;
};
