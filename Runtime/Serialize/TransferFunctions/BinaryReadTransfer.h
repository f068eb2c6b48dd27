#pragma once
#include <type_traits>
#include "Runtime/Serialize/CachedBlockReader.h"
#include "Runtime/Serialize/FileReferenceConversion.h"
#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/Serialize/TransferFunctions/BinaryReadFixedRun.h"
#include "Runtime/Serialize/TransferFunctions/StreamSize.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"

// Fills the fields from a block stream. Counts and lengths read from the data
// are checked against what is left of the object's range before anything is
// allocated, so a corrupt file cannot make a huge container.
class BinaryReadTransfer : public BinaryTransferBase<BinaryReadTransfer>
{
public:
    enum { kNoResourceImage = -1 };

    explicit BinaryReadTransfer(uint32_t options = kNoTransferOptions) : BinaryTransferBase(options) {}

    static constexpr bool IsReading() { return true; }
    static constexpr bool IsWriting() { return false; }

    CachedBlockReader& GetCachedReader() { return m_Cache; }

    // The file reader hands over the images beside the file (kinds 0, 1, 2);
    // a class activates one just before an array that lies in it.
    void SetResourceImage(int kind, ResourceImage* image) { m_ResourceImages[kind] = image; }
    void SetActiveResourceImage(int kind) { m_ActiveResourceImage = kind; }
    int GetActiveResourceImage() const { return m_ActiveResourceImage; }
    ResourceImage* GetResourceImage(int kind) const { return m_ResourceImages[kind]; }

    template<class T>
    void TransferRoot(T& object, const char* typeName)
    {
        if constexpr (kIsFixedSizeRecord<T>)
        {
            if (TransferFixedRun(object))
                return;
        }
        object.Transfer(*this);
    }

    // A plain record (its memory layout is its stream layout) is read with one
    // copy instead of one checked read per field; a fixed-size record with one
    // range check.
    template<class T>
    void Transfer(T& data, const char* name, int32_t metaFlags = 0)
    {
        if constexpr (SerializeTraits<T>::kIsPlainRecord && std::is_class_v<T>)
            m_Cache.ReadBytes(&data, sizeof(T));
        else if constexpr (kIsFixedSizeRecord<T>)
        {
            if (!TransferFixedRun(data))
                data.Transfer(*this);
        }
        else
            SerializeTraits<T>::Transfer(data, *this);
    }
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, int32_t metaFlags = 0) { Transfer(data, name, metaFlags); }

    template<class T>
    void TransferBasicData(T& data) { m_Cache.Read(data); }
    void TransferBasicData(bool& data)
    {
        uint8_t value;
        m_Cache.Read(value);
        data = value != 0;
    }

    template<class String>
    void TransferString(String& data)
    {
        int32_t length;
        m_Cache.Read(length);
        if (!CheckArraySize(length, 1))
            length = 0;
        data.resize(length);
        m_Cache.ReadBytes(data.data(), length);
        m_Cache.Align();
    }

    template<class Container>
    void TransferSTLStyleArray(Container& data)
    {
        typedef typename Container::value_type Element;
        if (m_ActiveResourceImage != kNoResourceImage)
        {
            ReadArrayFromResourceImage(data);
            return;
        }
        int32_t count;
        m_Cache.Read(count);
        if (!CheckArraySize(count, MinStreamSize<Element>()))
            count = 0;
        SerializeTraits<Container>::Resize(data, count);
        if constexpr (SerializeTraits<Element>::kIsPlainRecord)
            m_Cache.ReadBytes(data.data(), count * sizeof(Element));
        else
        {
            for (auto& element : data)
                Transfer(element, "data");
        }
        if constexpr (SerializeTraits<Element>::kIsByteSized)
            m_Cache.Align();
    }

    template<class Container>
    void TransferSTLStyleAssociative(Container& data)
    {
        typedef typename AssociativeElement<Container>::type Element;
        int32_t count;
        m_Cache.Read(count);
        if (!CheckArraySize(count, MinStreamSize<Element>()))
            count = 0;
        data.clear();
        for (int32_t i = 0; i < count; ++i)
        {
            Element element{};
            Transfer(element, "data");
            data.insert(std::move(element));
        }
    }

    void TransferTypelessData(uint32_t& size, const char* name, int32_t metaFlags = 0)
    {
        int32_t stored;
        m_Cache.Read(stored);
        if (!CheckArraySize(stored, 1))
            stored = 0;
        size = static_cast<uint32_t>(stored);
    }
    // A null buffer skips the bytes.
    void TransferTypelessDataBytes(uint32_t size, void* data)
    {
        if (size == 0)
            return;
        if (data != nullptr)
            m_Cache.ReadBytes(data, size);
        else
            m_Cache.Skip(size);
        m_Cache.Align();
    }

    void ReadDirect(void* data, size_t size) { m_Cache.ReadBytes(data, size); }
    void Align() { m_Cache.Align(); }

    void TransferObjectReference(int32_t& instanceID)
    {
        FileReference reference;
        m_Cache.Read(reference.fileID);
        m_Cache.Read(reference.pathID);
        instanceID = ConvertsFileReferences() ? FileReferenceToInstanceID(reference) : reference.fileID;
    }

    // False (after reporting the file as corrupted) when count elements of at
    // least minElementSize bytes cannot lie in what is left of the object.
    bool CheckArraySize(int32_t count, size_t minElementSize)
    {
        if (count >= 0 && static_cast<uint64_t>(count) * minElementSize <= m_Cache.BytesLeftInRange())
            return true;
        m_Cache.ReportCorruption();
        return false;
    }
    // Takes count from the budget; false (after reporting the file as corrupted) when it has not that many.
    bool TakeFromBudget(int32_t count, int64_t& budget)
    {
        if (count <= budget)
        {
            budget -= count;
            return true;
        }
        m_Cache.ReportCorruption();
        return false;
    }
    size_t BytesLeft() const { return m_Cache.BytesLeftInRange(); }

private:
    // False, with nothing read, when the record's largest form does not lie in the
    // current block; the checked reads then take the crossing.
    template<class T>
    bool TransferFixedRun(T& record)
    {
        static const StreamSize& size = StreamSizeOf<T>();
        const uint8_t* run = size.isFixed ? m_Cache.ReserveInBlock(size.maximum) : nullptr;
        if (run == nullptr)
            return false;
        BinaryReadFixedRun fixed(run, m_Cache.GetBlockStart(), GetOptions());
        record.Transfer(fixed);
        m_Cache.EndRun(fixed.GetCursor());
        return true;
    }

    template<class Container>
    void ReadArrayFromResourceImage(Container& data)
    {
        typedef typename Container::value_type Element;
        uint32_t count;
        uint32_t offset;
        m_Cache.Read(count);
        m_Cache.Read(offset);
        const ResourceImage* image = m_ResourceImages[m_ActiveResourceImage];
        m_ActiveResourceImage = kNoResourceImage;

        const uint64_t bytes = static_cast<uint64_t>(count) * sizeof(Element);
        const bool inImage = image != nullptr && image->GetData() != nullptr && offset <= image->GetSize() && bytes <= image->GetSize() - offset;
        if (!SerializeTraits<Element>::kIsPlainRecord || !inImage)
        {
            m_Cache.ReportCorruption();
            SerializeTraits<Container>::Resize(data, 0);
            return;
        }
        if constexpr (SerializeTraits<Element>::kIsPlainRecord)
        {
            Element* elements = reinterpret_cast<Element*>(image->GetData() + offset);
            if constexpr (SerializeTraits<Element>::kIsByteSized && ExternalArrayAssign<Container>::kSupported)
                ExternalArrayAssign<Container>::Assign(data, elements, count);
            else
            {
                SerializeTraits<Container>::Resize(data, count);
                if (bytes != 0)
                    memcpy(data.data(), elements, bytes);
            }
        }
    }

    CachedBlockReader m_Cache;
    ResourceImage* m_ResourceImages[ResourceImage::kKindCount] = {nullptr, nullptr, nullptr};
    int m_ActiveResourceImage = kNoResourceImage;
};
