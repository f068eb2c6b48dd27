#pragma once
#include <utility>
#include <vector>
#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/Serialize/GenerateIDFunctor.h"

// Pairs (source instance ID, clone instance ID) of one instantiation, sorted
// by source so lookups are binary searches; each source appears once.
class TempRemapTable
{
public:
    typedef std::pair<InstanceID, InstanceID> Pair;
    typedef std::vector<Pair, STLAllocator<Pair, kMemSerializationTempIndex>> Container;
    typedef Container::const_iterator const_iterator;

    // False when the source is already in the table.
    bool Insert(InstanceID source, InstanceID clone);
    // The clone of the source, none when the source is not in the table.
    InstanceID Find(InstanceID source) const;

    void Reserve(size_t count) { m_Pairs.reserve(count); }
    size_t Size() const { return m_Pairs.size(); }
    const_iterator begin() const { return m_Pairs.begin(); }
    const_iterator end() const { return m_Pairs.end(); }

private:
    Container m_Pairs;
};

// Redirects references into the copied set to the copies; others stay.
class RemapFunctorTempRemapTable : public GenerateIDFunctor
{
public:
    explicit RemapFunctorTempRemapTable(const TempRemapTable& table) : m_Table(&table) {}
    int32_t GenerateInstanceID(int32_t instanceID, int32_t metaFlags) override;

private:
    const TempRemapTable* m_Table;
};
