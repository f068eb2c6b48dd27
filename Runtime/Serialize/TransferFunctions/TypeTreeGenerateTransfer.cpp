/*
 * Builds a type tree from a walk over an object's fields. BeginField opens a node under m_Current
 * and makes it current, and EndField returns to the father, so each begin needs its end. Meta
 * flags pass down when a node opens; byte sizes and the contains-padding flag pass up when it
 * closes. Align acts on the last closed child, so it must follow the field it pads.
 */
#include "Runtime/Serialize/TransferFunctions/TypeTreeGenerateTransfer.h"

TypeTreeGenerateTransfer::TypeTreeGenerateTransfer(TypeTree& root, uint32_t options, const void* objectBase, size_t objectSize)
    : TransferBase(options), m_Root(root), m_Current(nullptr), m_ObjectBase(static_cast<const uint8_t*>(objectBase)),
      m_ObjectSize(objectSize), m_NextIndex(0)
{
}

void TypeTreeGenerateTransfer::BeginField(const char* name, const char* typeName, const void* data, int32_t metaFlags)
{
    TypeTree* node;
    if (m_Current != nullptr)
    {
        m_Current->m_Children.emplace_back();
        node = &m_Current->m_Children.back();
        node->m_Father = m_Current;
        // Children inherit the father's flags except contains-padding, which describes what is
        // inside a node and travels only upward.
        node->m_MetaFlag = (metaFlags | m_Current->m_MetaFlag) & ~kMetaContainsPadding;
    }
    else
    {
        node = &m_Root;
        node->m_Father = nullptr;
        node->m_MetaFlag = metaFlags;
    }
    node->m_Type = typeName;
    node->m_Name = name;
    node->m_ByteSize = 0;

    // An unnumbered node does not use up an index: three nodes with the middle one flagged get 0,
    // -1, 1.
    if ((node->m_MetaFlag & kMetaNoTypeTreeIndex) != 0 && (m_Options & kTransferTypeTreeIndices) != 0)
        node->m_Index = -1;
    else
        node->m_Index = m_NextIndex++;

    m_Current = node;
    // Without an address the node gets no byte offset and a null direct pointer.
    if (m_ElementDepth > 0)
        data = nullptr;
    const uint8_t* address = static_cast<const uint8_t*>(data);
    // Data outside the object, such as a local copy, gets no offset either.
    if (m_ObjectBase != nullptr && address != nullptr && address >= m_ObjectBase && address < m_ObjectBase + m_ObjectSize)
        node->m_ByteOffset = static_cast<int32_t>(address - m_ObjectBase);
    node->m_DirectPtr = const_cast<void*>(data);
}

void TypeTreeGenerateTransfer::EndField()
{
    TypeTree* closed = m_Current;
    TypeTree* father = closed->m_Father;
    m_Current = father;
    if (father == nullptr)
        return;
    // -1 marks a variable size and must not be summed: 4 and -1 give -1, not 3.
    if (closed->m_ByteSize == -1 || father->m_ByteSize == -1)
        father->m_ByteSize = -1;
    else
        father->m_ByteSize += closed->m_ByteSize;
    if ((closed->m_MetaFlag & kMetaContainsPadding) != 0)
        father->m_MetaFlag |= kMetaContainsPadding;
}

void TypeTreeGenerateTransfer::BeginArray(const char* name, const char* typeName, const void* sizeData, int32_t metaFlags)
{
    BeginField(name, typeName, nullptr, metaFlags);
    m_Current->m_IsArray = 1;
    AddLeaf("size", "SInt32", sizeData, 4, 0);
}

void TypeTreeGenerateTransfer::EndArray()
{
    // Replaces the sum of the count and one element, such as 4 + 1, before EndField passes the
    // size to the father.
    m_Current->m_ByteSize = -1;
    EndField();
}

void TypeTreeGenerateTransfer::AddLeaf(const char* name, const char* typeName, const void* data, int32_t byteSize, int32_t metaFlags)
{
    BeginField(name, typeName, data, metaFlags);
    m_Current->m_ByteSize = byteSize;
    EndField();
}

void TypeTreeGenerateTransfer::TransferTypelessData(uint32_t& size, const char* name, int32_t metaFlags)
{
    BeginArray(name, "TypelessData", &size, metaFlags);
    AddLeaf("data", "UInt8", nullptr, 1, 0);
    EndArray();
    // The array is closed by now, so the padding mark lands on the whole block and not on its
    // bytes.
    Align();
}

void TypeTreeGenerateTransfer::Align()
{
    if (m_Current == nullptr || m_Current->m_Children.empty())
        return;
    m_Current->m_Children.back().m_MetaFlag |= kMetaFollowedByPadding;
    // EndField carries this flag to the outer nodes, while followed-by-padding stays on the padded
    // child.
    m_Current->m_MetaFlag |= kMetaContainsPadding;
}
