/*
 * Copies, moves and searches trees of field nodes. A node holds its children by value in a list,
 * and a child points back to its parent through m_Father, so an operation that gives a node a new
 * child list must end by pointing those children at it. The constructors and move assignment do
 * this through AdoptChildren; copy assignment gets it by way of move assignment. The search walks
 * downwards by name and needs no father pointers.
 */
#include "Runtime/Serialize/TypeTree.h"

TypeTree::TypeTree(const TypeTree& other)
    : m_Children(other.m_Children), m_Father(nullptr), m_Type(other.m_Type), m_Name(other.m_Name),
      m_ByteSize(other.m_ByteSize), m_Index(other.m_Index), m_IsArray(other.m_IsArray), m_Version(other.m_Version),
      m_MetaFlag(other.m_MetaFlag), m_ByteOffset(other.m_ByteOffset), m_DirectPtr(other.m_DirectPtr)
{
    // The copied children come out of this same constructor with a null father. Deeper levels were
    // linked when their own parents were copied, so one level is enough here.
    AdoptChildren();
}

TypeTree::TypeTree(TypeTree&& other) noexcept
    : m_Children(std::move(other.m_Children)), m_Father(nullptr), m_Type(std::move(other.m_Type)), m_Name(std::move(other.m_Name)),
      m_ByteSize(other.m_ByteSize), m_Index(other.m_Index), m_IsArray(other.m_IsArray), m_Version(other.m_Version),
      m_MetaFlag(other.m_MetaFlag), m_ByteOffset(other.m_ByteOffset), m_DirectPtr(other.m_DirectPtr)
{
    // The list hands over its nodes, so the children keep their addresses but still name other as
    // father until this call.
    AdoptChildren();
}

TypeTree& TypeTree::operator=(const TypeTree& other)
{
    // The temporary is complete before anything here is overwritten, so other may even be a
    // descendant of this node.
    if (this != &other)
        *this = TypeTree(other);
    return *this;
}

// The node keeps its own place in its tree (its father); it takes the other's contents.
TypeTree& TypeTree::operator=(TypeTree&& other) noexcept
{
    if (this == &other)
        return *this;
    // This destroys the old children, so other must not lie inside this node's own subtree.
    m_Children = std::move(other.m_Children);
    m_Type = std::move(other.m_Type);
    m_Name = std::move(other.m_Name);
    m_ByteSize = other.m_ByteSize;
    m_Index = other.m_Index;
    m_IsArray = other.m_IsArray;
    m_Version = other.m_Version;
    m_MetaFlag = other.m_MetaFlag;
    m_ByteOffset = other.m_ByteOffset;
    m_DirectPtr = other.m_DirectPtr;
    AdoptChildren();
    return *this;
}

void TypeTree::AdoptChildren()
{
    for (TypeTree& child : m_Children)
        child.m_Father = this;
}

// For "m_LocalPosition.x" the first round takes characters 0 to 14 and sets start to 16; the
// second takes "x", sets start to 18, past the size of 17, and the loop ends.
const TypeTree* FindInTypeTree(const TypeTree& tree, const std::string& path)
{
    const TypeTree* node = &tree;
    size_t start = 0;
    // Equality still runs a round, so an empty path looks for a child with an empty name instead
    // of returning the root.
    while (start <= path.size())
    {
        size_t end = path.find('.', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string name = path.substr(start, end - start);
        const TypeTree* found = nullptr;
        for (const TypeTree& child : node->m_Children)
        {
            if (child.m_Name == name)
            {
                found = &child;
                // Among siblings of the same name the first declared wins.
                break;
            }
        }
        if (found == nullptr)
            return nullptr;
        node = found;
        start = end + 1;
    }
    return node;
}
