/*
 * Walks an object's fields without reading or writing a stream, to report or replace the instance
 * IDs in it. Transfer drops types that cannot hold a reference and keeps the meta flags on a stack
 * while it descends through SerializeTraits; containers call Transfer again for each element. The
 * walk ends in TransferObjectReference, which calls the functor. Pushes and pops must balance, or
 * later references get the wrong flags.
 */
#pragma once
#include <vector>
#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/Serialize/GenerateIDFunctor.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"

// Visits only the object references among the fields and hands each to the
// remapping function with the OR of the meta flags of its enclosing fields;
// with write-back the function's answer replaces the reference.
class ReferenceRemapTransfer : public TransferBase
{
public:
    ReferenceRemapTransfer(GenerateIDFunctor& functor, uint32_t options, bool writeBack);

    // Both are false, so code in a class that depends on reading or writing is skipped during a
    // remap.
    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return false; }
    static constexpr bool IsRemapping() { return true; }
    static constexpr bool IsGeneratingTypeTree() { return false; }

    bool IsWriteBack() const { return m_WriteBack; }
    int32_t GetMetaFlags() const { return m_CurrentMetaFlags; }
    void PushMetaFlag(int32_t flags);
    void PopMetaFlag();

    template<class T>
    void TransferRoot(T& object, const char* typeName) { object.Transfer(*this); }

    template<class T>
    void Transfer(T& data, const char* name, int32_t metaFlags = 0)
    {
        // Decided at compile time, so an array of numbers is not even looped over.
        if constexpr (SerializeTraits<T>::kMightContainReference)
        {
            // Zero flags would leave the OR unchanged, so nothing is pushed; the pop below has to
            // test the same condition.
            if (metaFlags != 0)
                PushMetaFlag(metaFlags);
            SerializeTraits<T>::Transfer(data, *this);
            if (metaFlags != 0)
                PopMetaFlag();
        }
    }

    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, int32_t metaFlags = 0) { Transfer(data, name, metaFlags); }

    template<class T>
    void TransferBasicData(T& data) {}
    template<class String>
    void TransferString(String& data) {}

    template<class Container>
    void TransferSTLStyleArray(Container& data)
    {
        for (auto& element : data)
            Transfer(element, "data");
    }

    template<class Container>
    void TransferSTLStyleAssociative(Container& data)
    {
        // Keys may change, which moves them in the container: remap copies
        // and rebuild the container from them.
        typedef typename AssociativeElement<Container>::type Element;
        // The copies are visited without write-back too, so the functor still sees these
        // references.
        std::vector<Element> elements(data.begin(), data.end());
        for (auto& element : elements)
            Transfer(element, "data");
        // If two keys were remapped to the same ID, a container with unique keys keeps just one of
        // them.
        if (m_WriteBack)
            data = Container(elements.begin(), elements.end());
    }

    void TransferTypelessData(uint32_t& size, const char* name, int32_t metaFlags = 0) {}
    void TransferTypelessDataBytes(uint32_t size, const void* data) {}
    void Align() {}

    void TransferObjectReference(int32_t& instanceID)
    {
        // The functor is called in both modes; without write-back its answer is dropped and the
        // field stays as it was.
        const int32_t remapped = m_Functor->GenerateInstanceID(instanceID, m_CurrentMetaFlags);
        if (m_WriteBack)
            instanceID = remapped;
    }

private:
    // Not owned; the functor must outlive this transfer.
    GenerateIDFunctor* m_Functor;
    std::vector<int32_t, STLAllocator<int32_t, kMemSerializationTempIndex>> m_MetaFlags;
    int32_t m_CurrentMetaFlags;
    bool m_WriteBack;
};
