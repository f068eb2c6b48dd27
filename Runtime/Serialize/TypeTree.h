#pragma once
#include <cstdint>
#include <list>
#include <string>
#include "Runtime/Allocator/STLAllocator.h"

// One node of an object's field description; children in declaration order.
class TypeTree
{
public:
    typedef std::list<TypeTree, STLAllocator<TypeTree, kMemTypeTreeIndex>> TypeTreeList;

    TypeTree() = default;
    TypeTree(const TypeTree& other);
    TypeTree(TypeTree&& other) noexcept;
    TypeTree& operator=(const TypeTree& other);
    TypeTree& operator=(TypeTree&& other) noexcept;

    TypeTreeList m_Children;
    TypeTree* m_Father = nullptr;
    std::string m_Type;
    std::string m_Name;
    int32_t m_ByteSize = -1;   // -1 when variable
    int32_t m_Index = -1;      // pre-order creation number, -1 when not numbered
    int32_t m_IsArray = 0;
    int32_t m_Version = 1;
    int32_t m_MetaFlag = 0;
    int32_t m_ByteOffset = -1; // offset inside the object, -1 when unknown
    void* m_DirectPtr = nullptr;

private:
    void AdoptChildren();
};

// Finds a node by field names joined with "." below the root (e.g. "m_LocalPosition.x").
const TypeTree* FindInTypeTree(const TypeTree& tree, const std::string& path);
