/*
 * Builds a data file in memory from live objects and ready-made object bytes, then writes it to
 * disk together with its resource images. Entries, external references and mappings are added
 * first, and Build then sorts, serializes and lays them out. While an object is serialized, its
 * references are turned into file references by a hook that finds the writer through
 * s_ActiveWriter. That step can add external references, so all object data has to exist before
 * the metadata is built.
 */
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include <algorithm>
#include <cstring>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/BinaryWriteTransfer.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/Word.h"

namespace
{
typedef SerializedFileWriter::Bytes Bytes;

const size_t kObjectAlignment = 8;
const size_t kDataOffsetAlignment = 16;

// The conversion hook is a plain function that receives just an instance ID, so the writer it
// serves has to be found here. Being per thread, it lets writers on different threads each see
// their own.
thread_local SerializedFileWriter* s_ActiveWriter = nullptr;

// 13 aligned to 8 gives 20 / 8 * 8 = 16, and 16 stays 16.
size_t AlignUp(size_t value, size_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

// Appends values in the file's byte order.
class MetadataWriter
{
public:
    MetadataWriter(Bytes& out, bool swap) : m_Out(out), m_Swap(swap) {}

    // The type of the argument decides how many bytes go into the file, so the casts at the calls
    // are part of the format. With swapping on, a 32-bit 9 is stored as 00 00 00 09 on a
    // little-endian machine.
    template<class T>
    void Write(T value)
    {
        uint8_t bytes[sizeof(T)];
        memcpy(bytes, &value, sizeof(T));
        if (m_Swap)
            std::reverse(bytes, bytes + sizeof(T));
        m_Out.insert(m_Out.end(), bytes, bytes + sizeof(T));
    }
    void WriteText(const std::string& text)
    {
        m_Out.insert(m_Out.end(), text.begin(), text.end());
        m_Out.push_back(0);
    }

private:
    Bytes& m_Out;
    bool m_Swap;
};

// The header's numbers are big-endian whatever byte order the settings choose for the rest.
void PutBigEndian32(uint8_t* out, uint32_t value)
{
    out[0] = uint8_t(value >> 24);
    out[1] = uint8_t(value >> 16);
    out[2] = uint8_t(value >> 8);
    out[3] = uint8_t(value);
}
}

SerializedFileWriter::SerializedFileWriter(const SerializedFileWriterSettings& settings) : m_Settings(settings)
{
}

// Just the pointer is kept, so the object has to live until Build has run; changes made before
// then still reach the file. The mapping with file 0 lets other objects of this file refer to it.
void SerializedFileWriter::AddObject(int32_t localID, Object& object)
{
    m_Entries.push_back(Entry{localID, object.GetClassID(), &object, Bytes(), false});
    m_Mappings[object.GetInstanceID()] = FileReference{0, localID};
}

// The null object pointer tells Build to leave these bytes alone. No instance ID is known here, so
// objects that refer to this entry need a MapReference call.
void SerializedFileWriter::AddObjectData(int32_t localID, ClassID classID, const Bytes& data, bool stripped)
{
    m_Entries.push_back(Entry{localID, classID, nullptr, data, stripped});
}

// The new size serves as the file ID: the first reference gets 1, leaving 0 for this file.
int SerializedFileWriter::AddExternalReference(const ExternalFileReference& reference)
{
    m_Externals.push_back(reference);
    return int(m_Externals.size());
}

void SerializedFileWriter::MapReference(InstanceID instanceID, FileReference reference)
{
    m_Mappings[instanceID] = reference;
}

// Paths that differ only in case share one entry. With "a" and "B" listed, "b" yields 2.
int SerializedFileWriter::FindOrAddExternalPath(const std::string& path)
{
    for (size_t i = 0; i < m_Externals.size(); ++i)
        if (CompareIgnoreCase(m_Externals[i].pathName.c_str(), path.c_str()) == 0)
            return int(i) + 1;
    ExternalFileReference reference;
    reference.pathName = path;
    return AddExternalReference(reference);
}

// Explicit mappings win over the persistent manager. An object known to neither becomes file 0,
// local ID 0.
FileReference SerializedFileWriter::ToFileReference(InstanceID instanceID)
{
    auto found = m_Mappings.find(instanceID);
    if (found != m_Mappings.end())
        return found->second;
    // An object of another data file: refer to it through that file's path.
    PersistentManager* manager = GetPersistentManagerPtr();
    int streamIndex;
    int32_t localID;
    if (manager != nullptr && manager->InstanceIDToFileAndLocalID(instanceID, streamIndex, localID))
    {
        const FileReference reference{FindOrAddExternalPath(manager->PathIDToPathNameInternal(streamIndex)), localID};
        // Remembering the answer spares later references to the same object both lookups.
        m_Mappings[instanceID] = reference;
        return reference;
    }
    return FileReference{0, 0};
}

FileReference SerializedFileWriter::ActiveWriterToFileReference(int32_t instanceID)
{
    return s_ActiveWriter->ToFileReference(instanceID);
}

// The previous hook and writer are saved and put back, so a call made while another writer is
// active leaves that one's state intact. Only the direction towards file references is replaced.
Bytes SerializedFileWriter::WriteObjectData(Object& object)
{
    InstanceIDToFileReferenceFunction* previousToFile;
    FileReferenceToInstanceIDFunction* previousToInstanceID;
    GetFileReferenceConversion(previousToFile, previousToInstanceID);
    SerializedFileWriter* previousWriter = s_ActiveWriter;
    s_ActiveWriter = this;
    SetFileReferenceConversion(&ActiveWriterToFileReference, previousToInstanceID);

    BlockMemoryCacheWriter sink(kMemIOTemp);
    BinaryWriteTransfer transfer(kTransferFileReferences);
    transfer.GetCachedWriter().InitWrite(sink);
    object.TransferWrite(transfer);
    transfer.GetCachedWriter().CompleteWriting();

    SetFileReferenceConversion(previousToFile, previousToInstanceID);
    s_ActiveWriter = previousWriter;

    Bytes bytes(sink.TotalLength());
    // The sink holds its data in separate blocks, and the last copy takes just what remains: 10
    // bytes if the total is one block plus 10.
    for (size_t offset = 0; offset < bytes.size(); offset += BlockMemoryCacheWriter::kBlockSize)
        memcpy(bytes.data() + offset, sink.GetCacheBlocks()[offset / BlockMemoryCacheWriter::kBlockSize],
            std::min<size_t>(BlockMemoryCacheWriter::kBlockSize, bytes.size() - offset));
    return bytes;
}

// Expects one start per entry, in the order of m_Entries. The version tests decide which fields
// exist, so moving a write or changing its width alters the format.
Bytes SerializedFileWriter::BuildMetadata(const std::vector<uint32_t>& starts) const
{
    const uint32_t version = m_Settings.formatVersion;
    Bytes metadata;
    MetadataWriter writer(metadata, m_Settings.bigEndian);
    if (version >= 7)
        writer.WriteText(m_Settings.engineVersion);
    if (version >= 8)
        writer.Write(m_Settings.targetPlatform);
    writer.Write(m_Settings.typeTreeCount);
    if (version >= 7)
        writer.Write(uint32_t(m_Settings.wideLocalIDs ? 1 : 0));

    writer.Write(uint32_t(m_Entries.size()));
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        const Entry& entry = m_Entries[i];
        // A row takes 20 bytes with 4-byte local IDs and 24 with 8-byte ones.
        if (m_Settings.wideLocalIDs)
            writer.Write(int64_t(entry.localID));
        else
            writer.Write(entry.localID);
        writer.Write(starts[i]);
        writer.Write(uint32_t(entry.data.size()));
        writer.Write(uint32_t(entry.classID));
        writer.Write(int16_t(entry.classID));
        writer.Write(uint16_t(entry.stripped ? 1 : 0));
    }

    writer.Write(uint32_t(m_Externals.size()));
    for (const ExternalFileReference& reference : m_Externals)
    {
        if (version >= 6)
            writer.WriteText(reference.extraText);
        if (version >= 5)
        {
            for (uint32_t word : reference.guid)
                writer.Write(word);
            writer.Write(reference.type);
        }
        writer.WriteText(reference.pathName);
    }
    if (version >= 5)
        writer.WriteText(m_Settings.trailingText);
    return metadata;
}

Bytes SerializedFileWriter::Build()
{
    // Sorting comes first because starts and entries are matched by index from here on. Entries
    // with equal local IDs keep the order in which they were added.
    std::stable_sort(m_Entries.begin(), m_Entries.end(), [](const Entry& a, const Entry& b) { return a.localID < b.localID; });
    for (Entry& entry : m_Entries)
        if (entry.object != nullptr)
            entry.data = WriteObjectData(*entry.object);

    // Object starts relative to where the data begins: the data offset of format 9, the file's start before.
    const bool separateData = m_Settings.formatVersion >= kSerializedFileFormatVersion;
    std::vector<uint32_t> starts;
    // With separate data, objects of 5 and 12 bytes start at 0 and 8, and the data ends at 20. In
    // the older layout positions count from the start of the file, so the header's size is
    // included.
    size_t position = separateData ? 0 : kSerializedFileHeaderSize;
    for (const Entry& entry : m_Entries)
    {
        position = AlignUp(position, kObjectAlignment);
        starts.push_back(uint32_t(position));
        position += entry.data.size();
    }
    const size_t dataEnd = position;
    const Bytes metadata = BuildMetadata(starts);

    Bytes file;
    size_t dataOffset = 0;
    if (separateData)
    {
        dataOffset = AlignUp(kSerializedFileHeaderSize + metadata.size(), kDataOffsetAlignment);
        // A requested offset is used as given, without rounding, provided it lies past the header
        // and metadata. A smaller one is ignored.
        if (m_Settings.dataOffset >= kSerializedFileHeaderSize + metadata.size())
            dataOffset = m_Settings.dataOffset;
        file.resize(dataOffset + dataEnd);
        memcpy(file.data() + kSerializedFileHeaderSize, metadata.data(), metadata.size());
        PutBigEndian32(file.data() + 0, uint32_t(metadata.size()));
        PutBigEndian32(file.data() + 12, uint32_t(dataOffset));
        file[16] = m_Settings.bigEndian ? 1 : 0;
    }
    else
    {
        // Older layout: the endianness byte and the metadata close the file.
        file.resize(dataEnd + 1 + metadata.size());
        file[dataEnd] = m_Settings.bigEndian ? 1 : 0;
        memcpy(file.data() + dataEnd + 1, metadata.data(), metadata.size());
        // Here the size includes the endianness byte before the metadata; in the newer layout that
        // byte sits in the header and isn't counted.
        PutBigEndian32(file.data() + 0, uint32_t(metadata.size() + 1));
    }
    PutBigEndian32(file.data() + 4, uint32_t(file.size()));
    PutBigEndian32(file.data() + 8, m_Settings.formatVersion);

    // In the older layout dataOffset is still 0, as the starts already count from the start of the
    // file.
    for (size_t i = 0; i < m_Entries.size(); ++i)
        if (!m_Entries[i].data.empty())
            memcpy(file.data() + dataOffset + starts[i], m_Entries[i].data.data(), m_Entries[i].data.size());
    return file;
}

// The data file goes first, then one file for each resource image that isn't empty. The first
// failure stops the work, and files already written stay on disk.
bool SerializedFileWriter::WriteFile(const std::string& path)
{
    const Bytes file = Build();
    if (!WriteBytesToFile(file.data(), int(file.size()), path))
        return false;
    for (int kind = 0; kind < ResourceImage::kKindCount; ++kind)
        if (!m_ResourceImages[kind].empty() && !WriteBytesToFile(m_ResourceImages[kind].data(), int(m_ResourceImages[kind].size()), ResourceImagePath(path, kind)))
            return false;
    return true;
}
