/*
 * Collects a program's uniforms and answers lookups by property index. The Add methods append and
 * mark the set unsorted; the first getter for value parameters after that sorts them and rebuilds
 * two indexes, one for vectors and one for matrices. Pointers handed out by the Find methods point
 * into the value vector, so a later Add or the sort after it can invalidate them.
 */
#include "Runtime/GfxDevice/ProgramParameterSet.h"
#include <algorithm>
#include "External/hueform/FastPropertyName.h"

namespace
{
bool ByName(const ProgramParameterSet::IndexEntry& a, const ProgramParameterSet::IndexEntry& b)
{
    return a.name < b.name;
}
}

ProgramParameterSet::ProgramParameterSet() : m_SortState(kNew)
{
}

void ProgramParameterSet::AddValueParam(int location, int columns, const char* name)
{
    m_ValueParams.push_back({FastPropertyName(name).index, location, 1, 1, uint8_t(columns)});
    m_SortState = kUnsorted;
}

void ProgramParameterSet::AddMatrixParam(int location, const char* name, int rows, int columns)
{
    if (!BindBuiltinStateMatrix(m_BuiltinMatrixParams, name, location, rows, columns))
        m_ValueParams.push_back({FastPropertyName(name).index, location, 1, uint8_t(rows), uint8_t(columns)});
    m_SortState = kUnsorted;
}

void ProgramParameterSet::AddTextureParam(int location, const char* name, int dimension)
{
    // Left in the order of adding and outside the sort state, because a texture's position is its
    // unit number.
    m_TextureParams.push_back({FastPropertyName(name).index, location, dimension});
}

void ProgramParameterSet::SortIfNeeded()
{
    // A new set has nothing to sort, so kNew returns early just as kSorted does.
    if (m_SortState != kUnsorted)
        return;
    std::stable_sort(m_ValueParams.begin(), m_ValueParams.end(),
        [](const ValueParameter& a, const ValueParameter& b) { return a.name < b.name; });
    m_VectorIndex.clear();
    m_MatrixIndex.clear();
    // Index entries store positions in the value vector, so this must run after that vector is
    // sorted. A row count of 1 decides for the vector index.
    for (size_t i = 0; i < m_ValueParams.size(); ++i)
    {
        const IndexEntry entry = {m_ValueParams[i].name, int32_t(i)};
        (m_ValueParams[i].rows == 1 ? m_VectorIndex : m_MatrixIndex).push_back(entry);
    }
    std::stable_sort(m_VectorIndex.begin(), m_VectorIndex.end(), ByName);
    std::stable_sort(m_MatrixIndex.begin(), m_MatrixIndex.end(), ByName);
    m_SortState = kSorted;
}

const std::vector<ProgramParameterSet::ValueParameter>& ProgramParameterSet::GetValueParams()
{
    SortIfNeeded();
    return m_ValueParams;
}

const ProgramParameterSet::ValueParameter* ProgramParameterSet::Find(const std::vector<IndexEntry>& index, int32_t propertyIndex)
{
    // With duplicate names the first one added is found, since the stable sorts keep equal names
    // in their order.
    for (const IndexEntry& entry : index)
        if (entry.name == propertyIndex)
            return &m_ValueParams[entry.position];
    return nullptr;
}

const ProgramParameterSet::ValueParameter* ProgramParameterSet::FindVectorParam(int32_t propertyIndex)
{
    SortIfNeeded();
    return Find(m_VectorIndex, propertyIndex);
}

const ProgramParameterSet::ValueParameter* ProgramParameterSet::FindMatrixParam(int32_t propertyIndex)
{
    SortIfNeeded();
    return Find(m_MatrixIndex, propertyIndex);
}
