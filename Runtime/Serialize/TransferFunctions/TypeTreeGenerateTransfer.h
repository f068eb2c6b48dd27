#pragma once
#include <cstddef>
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"
#include "Runtime/Serialize/TypeTree.h"

// Builds the TypeTree of a field list: one node per field, nested as the
// fields are, with byte sizes, pre-order indices and byte offsets inside the
// object when its address is given.
class TypeTreeGenerateTransfer : public TransferBase
{
public:
    TypeTreeGenerateTransfer(TypeTree& root, uint32_t options, const void* objectBase, size_t objectSize);

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return false; }
    static constexpr bool IsRemapping() { return false; }
    static constexpr bool IsGeneratingTypeTree() { return true; }

    template<class T>
    void TransferRoot(T& object, const char* typeName)
    {
        BeginField("Base", typeName, &object, 0);
        object.Transfer(*this);
        EndField();
    }

    template<class T>
    void Transfer(T& data, const char* name, int32_t metaFlags = 0) { TransferWithTypeString(data, name, SerializeTraits<T>::GetTypeString(), metaFlags); }

    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, int32_t metaFlags = 0)
    {
        BeginField(name, typeName, &data, metaFlags);
        if constexpr (SerializeTraits<T>::kIsVectorLike)
            m_Current->m_MetaFlag |= kMetaVectorLike;
        SerializeTraits<T>::Transfer(data, *this);
        EndField();
    }

    template<class T>
    void TransferBasicData(T& data) { m_Current->m_ByteSize = sizeof(T); }

    template<class String>
    void TransferString(String& data)
    {
        BeginArray("Array", "Array", nullptr, 1);
        AddLeaf("data", "char", nullptr, 1, 0);
        EndArray();
        Align();
    }

    template<class Container>
    void TransferSTLStyleArray(Container& data)
    {
        typedef typename Container::value_type Element;
        TransferArrayElement<Element>();
        if constexpr (SerializeTraits<Element>::kIsByteSized)
            Align();
    }

    template<class Container>
    void TransferSTLStyleAssociative(Container& data) { TransferArrayElement<typename AssociativeElement<Container>::type>(); }

    void TransferTypelessData(uint32_t& size, const char* name, int32_t metaFlags = 0);
    void TransferTypelessDataBytes(uint32_t size, const void* data) {}
    void Align();

    void TransferObjectReference(int32_t& instanceID)
    {
        AddLeaf("m_FileID", "SInt32", &instanceID, 4, kMetaReferenceHalf);
        AddLeaf("m_PathID", "SInt32", nullptr, 4, kMetaReferenceHalf);
    }

    // The generator's building blocks.
    void BeginField(const char* name, const char* typeName, const void* data, int32_t metaFlags);
    void EndField();
    void BeginArray(const char* name, const char* typeName, const void* sizeData, int32_t metaFlags);
    void EndArray();
    void SetVersion(int32_t version) { m_Current->m_Version = version; }

private:
    void AddLeaf(const char* name, const char* typeName, const void* data, int32_t byteSize, int32_t metaFlags);

    // The element of an array is described once, as the field "data" of a
    // temporary; its nodes get no data pointer, since the temporary dies here.
    template<class Element>
    void TransferArrayElement()
    {
        BeginArray("Array", "Array", nullptr, 0);
        Element element{};
        ++m_ElementDepth;
        Transfer(element, "data");
        --m_ElementDepth;
        EndArray();
    }

    TypeTree& m_Root;
    TypeTree* m_Current;
    const uint8_t* m_ObjectBase;
    size_t m_ObjectSize;
    int32_t m_NextIndex;
    int m_ElementDepth = 0;
};

// The tree of a record whose field list is its Transfer template, rooted at
// "Base" with the given type name.
template<class T>
void GenerateTypeTree(T& object, const char* typeName, TypeTree& tree, uint32_t options)
{
    tree = TypeTree();
    TypeTreeGenerateTransfer transfer(tree, options, &object, sizeof(T));
    transfer.TransferRoot(object, typeName);
}
