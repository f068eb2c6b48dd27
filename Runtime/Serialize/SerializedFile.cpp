/*
 * Opens a data file from disk or from memory blocks, parses its header and metadata once, and then
 * fills objects from it on demand. The static open functions build a SerializedFile, set its block
 * source and base offset, and run ReadHeader, which picks the layout by format version and passes
 * the metadata to ReadMetadata and ReadObjectTable. A false result on that path makes them delete
 * the file and return null. The object table stays in strictly ascending local ID order, because
 * the lookups behind ReadObject, IsAvailable, GetClassID and MarkDestroyed use binary search.
 * Offsets in the table leave out the base offset, which is added at each read from the source.
 */
#include "Runtime/Serialize/SerializedFile.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Serialize/FileCacherRead.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/TransferFunctions/BinaryReadTransfer.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

const char* const kSerializedFileEngineVersion = "3.5.1f2";
const char* const kBuiltinResourcesPath = "library/corvid default resources";
const char* const kResourceImageExtensions[ResourceImage::kKindCount] = {"resG", "res", "resS"};

namespace
{
const char* const kSourceFile = "Runtime/Serialize/SerializedFile";
// Objects read on the loading thread are told so through their transfer.
const uint32_t kNoMetadataSize = 0xFFFFFFFF;
// Used only to choose the wording of a size mismatch report; script behaviours are read like other
// classes.
const ClassID kClassIDScriptBehaviour = 114;

// The header words are big-endian whatever the file's endianness byte says, so they do not go
// through MetadataReader. Shifting gives the same result on any host: bytes 00 00 00 09 give 9.
uint32_t ReadBigEndian32(const uint8_t* bytes)
{
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
}

void ReportError(const std::string& message)
{
    ReportLogMessageString(message, 0, kSourceFile, __LINE__, kLogModeError, 0);
}

bool IsBuiltinResourcesPath(const std::string& path)
{
    return CompareIgnoreCase(path.c_str(), kBuiltinResourcesPath) == 0;
}
}

// Reads the metadata's fields in the file's byte order; a field that does not
// fit in what is left of the buffer fails the whole parse.
class SerializedFile::MetadataReader
{
public:
    // The swap flag is set for big-endian files, so the unswapped path relies on a little-endian
    // host. The reader does not own the buffer, which must outlive it.
    MetadataReader(const uint8_t* data, size_t size, bool swap) : m_Current(data), m_End(data + size), m_Swap(swap) {}

    template<class T>
    bool Read(T& value)
    {
        // On failure neither the value nor the position changes.
        if (Left() < sizeof(T))
            return false;
        // The position can have any alignment, so the bytes go through a local copy, which also
        // leaves the buffer unmodified when they are reversed. In a big-endian file 00 00 00 05
        // becomes 05 00 00 00 and reads as 5.
        uint8_t bytes[sizeof(T)];
        memcpy(bytes, m_Current, sizeof(T));
        if (m_Swap)
            std::reverse(bytes, bytes + sizeof(T));
        memcpy(&value, bytes, sizeof(T));
        m_Current += sizeof(T);
        return true;
    }

    // A text without its zero byte ends at the end of the buffer.
    void ReadText(std::string& text)
    {
        // An exhausted buffer gives an empty text, not a failure, so a cut-off is noticed only by
        // a later Read. Returning here also keeps memchr away from the possibly null pointer of an
        // empty buffer.
        if (Left() == 0)
        {
            text.clear();
            return;
        }
        const uint8_t* end = static_cast<const uint8_t*>(memchr(m_Current, 0, Left()));
        if (end == nullptr)
        {
            text.assign(reinterpret_cast<const char*>(m_Current), Left());
            m_Current = m_End;
            return;
        }
        text.assign(reinterpret_cast<const char*>(m_Current), end - m_Current);
        m_Current = end + 1;
    }

    size_t Left() const { return static_cast<size_t>(m_End - m_Current); }

private:
    const uint8_t* m_Current;
    const uint8_t* m_End;
    bool m_Swap;
};

// The kind indexes the extension table unchecked, so it must lie between 0 and kKindCount - 1. For
// example, "level0" with kind 2 gives "level0.resS".
std::string ResourceImagePath(const std::string& path, int kind)
{
    return path + "." + kResourceImageExtensions[kind];
}

// The target platform keeps its -2 for files below format 8, which store none. The source starts
// null, which ReadHeader takes as a file without content.
SerializedFile::SerializedFile()
    : m_BaseOffset(0), m_NextReadRow(0), m_Endianness(0), m_IsFromMemory(false), m_Options(0), m_TargetPlatform(-2), m_TypeTreeCount(0), m_Source(nullptr),
      m_ResourceImages{nullptr, nullptr, nullptr}
{
}

// Only the block source belongs to this object; the resource images are left alone.
SerializedFile::~SerializedFile()
{
    CORVID_DELETE(m_Source, kMemSerialization);
}

bool SerializedFile::InitializeFile(const std::string& path, ResourceImage* const images[ResourceImage::kKindCount], size_t blockSize, size_t maxCachedBlocks, uint32_t options, uint32_t baseOffset)
{
    for (int kind = 0; kind < ResourceImage::kKindCount; ++kind)
        m_ResourceImages[kind] = images != nullptr ? images[kind] : nullptr;
    // The base offset and the source must both be set before ReadHeader, which reads through them
    // at once.
    m_BaseOffset = baseOffset;
    m_Source = CORVID_NEW(FileCacherRead, kMemSerialization)(path, blockSize, maxCachedBlocks);
    return ReadHeader(options);
}

bool SerializedFile::InitializeMemory(const std::string& path, uint8_t** blocks, size_t totalSize, uint32_t baseOffset, uint32_t options)
{
    m_BaseOffset = baseOffset;
    // The block size given here has to match how the caller cut the data: 102400 bytes per block.
    // No resource images are set on this path, so they stay null.
    m_Source = CORVID_NEW(MemoryCacherReadBlocks, kMemSerialization)(blocks, totalSize, kSerializedFileMemoryBlockSize);
    m_IsFromMemory = true;
    return ReadHeader(options);
}

bool SerializedFile::ReadHeader(uint32_t options)
{
    m_Options = options | kSerializedFileOpened;
    // The preset byte order matters only without a source; otherwise the file's own endianness
    // byte replaces it below.
    m_Endianness = (options & kSerializedFilePresetBigEndian) != 0 ? 1 : 0;
    if (m_Source == nullptr)
        return true;

    // Sums with the base offset are made in 64 bits, so a large 32-bit offset or size cannot wrap
    // around and pass the checks.
    const uint64_t total = m_Source->TotalLength();
    const uint64_t base = m_BaseOffset;
    if (total <= 19 || base + kSerializedFileHeaderSize > total)
        return false;

    uint8_t header[kSerializedFileHeaderSize];
    ReadFileCache(*m_Source, header, m_BaseOffset, kSerializedFileHeaderSize);
    m_Header.metadataSize = ReadBigEndian32(header + 0);
    m_Header.fileSize = ReadBigEndian32(header + 4);
    m_Header.formatVersion = ReadBigEndian32(header + 8);
    m_Header.dataOffset = ReadBigEndian32(header + 12);

    const SerializedFileHeader& h = m_Header;
    // Formats 2 to 9 are accepted; the layout differences between them are handled below and in
    // ReadMetadata.
    if (h.metadataSize == kNoMetadataSize || h.formatVersion <= 1 || h.formatVersion > kSerializedFileFormatVersion)
        return false;
    // The source may go on past the file's end, as when several files share it. With base 4096 and
    // file size 1000 it must hold at least 5096 bytes.
    if (base + h.fileSize > total)
        return false;

    uint64_t metadataStart;
    uint64_t metadataSize;
    uint64_t dataLimit;
    // Format 9 puts the metadata right after the header. Earlier formats put it at the end of the
    // file, with the endianness byte as its first byte. Each branch sets where the metadata lies
    // and dataLimit, the end of the range object data may use.
    if (h.formatVersion == kSerializedFileFormatVersion)
    {
        // The metadata must lie inside the file before a buffer is made for it.
        if (h.dataOffset > h.fileSize || uint64_t(kSerializedFileHeaderSize) + h.metadataSize > h.fileSize)
            return false;
        m_Endianness = header[16];
        metadataStart = kSerializedFileHeaderSize;
        metadataSize = h.metadataSize;
        dataLimit = h.fileSize;
    }
    else
    {
        // A size of zero has to be refused, because the endianness byte is counted in it and
        // taking that byte off would wrap around.
        if (h.metadataSize == 0 || h.metadataSize > h.fileSize)
            return false;
        // In these formats row starts count from the start of the file. Clearing the field lets
        // ReadObjectTable use one formula for all formats, and GetHeader then shows 0 as well.
        m_Header.dataOffset = 0;
        // With file size 1000 and metadata size 200, the endianness byte is at 800, the metadata
        // fills 801 to 999 (199 bytes), and object data must end by 800.
        const uint64_t endiannessPosition = h.fileSize - h.metadataSize;
        ReadFileCache(*m_Source, &m_Endianness, base + endiannessPosition, 1);
        metadataStart = endiannessPosition + 1;
        metadataSize = h.metadataSize - 1;
        dataLimit = endiannessPosition;
    }
    if (m_Endianness > 1)
        return false;

    // The size was checked against the file size, and that against the source, so a wrong header
    // cannot ask for a buffer larger than the source.
    std::vector<uint8_t, STLAllocator<uint8_t, kMemSerializationIndex>> metadata(metadataSize);
    if (metadataSize != 0)
        ReadFileCache(*m_Source, metadata.data(), base + metadataStart, metadataSize);
    if (!ReadMetadata(metadata.data(), metadata.size(), dataLimit))
    {
        ReportError(FormatString("Failed to read file '%s' because it is corrupted.", m_Source->SourceName()));
        return false;
    }
    // Objects of big-endian files would keep their constructor values: refuse the file instead.
    if (m_Endianness != 0 && !m_Objects.empty() && !IsInspectOnly())
    {
        ReportError(FormatString("The file '%s' can not be loaded because its object data is big-endian, which this platform can not read.", m_Source->SourceName()));
        return false;
    }
    return true;
}

// The fields carry no tags and are told apart only by their order, so every version test must
// match what that format stores; one field too many or too few shifts all that follow.
bool SerializedFile::ReadMetadata(const uint8_t* data, size_t size, uint64_t dataLimit)
{
    const uint32_t version = m_Header.formatVersion;
    MetadataReader reader(data, size, m_Endianness != 0);
    if (version >= 7)
        reader.ReadText(m_EngineVersion);
    if (version >= 8)
    {
        if (!reader.Read(m_TargetPlatform))
            return false;
        if (m_TargetPlatform != kSerializedFileTargetPlatform && !IsInspectOnly())
        {
            ReportError(FormatString("The file can not be loaded because it was created for another build target that is not compatible with this platform.\n"
                "Please make sure to build asset bundles using the build target platform that it is used by.\nFile's Build target is: %d\n", m_TargetPlatform));
            return false;
        }
    }

    if (!reader.Read(m_TypeTreeCount))
        return false;
    // The type trees would have to be skipped to reach the object table; this player has no reader for them.
    if (m_TypeTreeCount != 0)
    {
        // Parsing ends here with success, so besides the object table the external references stay
        // empty too.
        if (IsInspectOnly())
            return true;
        ReportError("Serialized file contains typetree's but the target can't use them. The file can not be loaded.");
        return false;
    }

    if (!ReadObjectTable(reader, dataLimit))
        return false;
    // The check waits for the object table because a file without objects is accepted whatever its
    // version.
    if (!m_Objects.empty() && (m_Options & (kSerializedFileBuiltinResources | kSerializedFileInspectOnly)) == 0 && !CheckEngineVersion())
    {
        ReportError(FormatString("Invalid serialized file version. File: \"%s\". Expected version: %s. Actual version: %s.",
            m_Source->SourceName(), kSerializedFileEngineVersion, m_EngineVersion.c_str()));
        return false;
    }

    uint32_t externalCount;
    if (!reader.Read(externalCount))
        return false;
    // Each entry takes at least its texts' zero bytes and, from format 5 on, the
    // GUID and type; in memory it takes far more, and every entry names a stream
    // that lives as long as the process, so the count is bounded outright too.
    const size_t minimumEntrySize = (version >= 6 ? 1 : 0) + (version >= 5 ? 20 : 0) + 1;
    // In format 9 an entry takes at least 1 + 20 + 1 = 22 bytes, so 2200 bytes left allow at most
    // 100 entries. The minimum is never below 1, which keeps the division valid.
    if (externalCount > kMaxExternalReferences || externalCount > reader.Left() / minimumEntrySize)
        return false;
    // Appended as they parse: a cut-short list costs no more than what was read.
    for (uint32_t i = 0; i < externalCount; ++i)
    {
        ExternalFileReference reference;
        if (version >= 6)
            reader.ReadText(reference.extraText);
        if (version >= 5)
        {
            for (uint32_t& word : reference.guid)
                if (!reader.Read(word))
                    return false;
            if (!reader.Read(reference.type))
                return false;
        }
        reader.ReadText(reference.pathName);
        m_Externals.push_back(std::move(reference));
    }
    if (version >= 5)
    {
        // The last text is read and dropped; nothing depends on it.
        std::string trailing;
        reader.ReadText(trailing);
    }
    return true;
}

bool SerializedFile::ReadObjectTable(MetadataReader& reader, uint64_t dataLimit)
{
    // Before format 7 there is no such flag and local IDs are 4 bytes wide.
    uint32_t wideLocalIDs = 0;
    if (m_Header.formatVersion >= 7 && !reader.Read(wideLocalIDs))
        return false;
    uint32_t objectCount;
    if (!reader.Read(objectCount))
        return false;
    // A row is the local ID (8 or 4 bytes), three 4-byte fields and two 2-byte fields: 24 or 20
    // bytes.
    const size_t rowSize = wideLocalIDs != 0 ? 24 : 20;
    // Dividing avoids the overflow a product could have, and it bounds the reserve below: 100
    // bytes left allow at most five 20-byte rows.
    if (objectCount > reader.Left() / rowSize)
        return false;

    m_Objects.reserve(objectCount);
    for (uint32_t i = 0; i < objectCount; ++i)
    {
        SerializedObjectInfo row;
        uint32_t rowStart;
        if (wideLocalIDs != 0)
        {
            int64_t wideID;
            if (!reader.Read(wideID))
                return false;
            // Only the low 32 bits are kept. The order check below sees the narrowed value, so
            // wide IDs that narrow to the same number make the file fail to open.
            row.localID = static_cast<int32_t>(wideID);
        }
        else if (!reader.Read(row.localID))
            return false;
        if (!reader.Read(rowStart) || !reader.Read(row.byteSize) || !reader.Read(row.typeID) || !reader.Read(row.classID) || !reader.Read(row.isStripped))
            return false;

        // With data offset 4096, row start 100 and size 50, the object begins at 4196 and
        // dataLimit must be at least 4246. The start must also fit the signed 32-bit byteStart.
        const uint64_t start = uint64_t(m_Header.dataOffset) + rowStart;
        if (start > uint64_t(INT32_MAX) || row.byteSize > uint32_t(INT32_MAX) || start + row.byteSize > dataLimit)
            return false;
        row.byteStart = static_cast<int32_t>(start);
        // Rows are found by binary search; a repeated local ID would also give two
        // objects one instance ID, of which the instance map keeps one.
        if (!m_Objects.empty() && row.localID <= m_Objects.back().localID)
            return false;
        m_Objects.push_back(row);
    }
    return true;
}

bool SerializedFile::CheckEngineVersion() const
{
    // Without a line feed the whole text must equal the expected version. With one, only what
    // follows the first line feed counts and must be exactly "1": "3.5.0f5\n1" passes,
    // "3.5.1f2\n2" does not. Files below format 7 have an empty version, which fails.
    const size_t lineFeed = m_EngineVersion.find('\n');
    if (lineFeed == std::string::npos)
        return m_EngineVersion == kSerializedFileEngineVersion;
    return m_EngineVersion.compare(lineFeed + 1, std::string::npos, "1") == 0;
}

SerializedFile* SerializedFile::OpenFromDisk(const std::string& streamPath, const std::string& remappedPath, size_t maxCachedBlocks)
{
    // The stream path only decides whether this is the built-in file; the data and its images are
    // opened under the remapped path.
    const uint32_t options = IsBuiltinResourcesPath(streamPath) ? uint32_t(kSerializedFileBuiltinResources) : 0u;
    ResourceImage* images[ResourceImage::kKindCount] = {nullptr, nullptr, nullptr};
    for (int kind = 0; kind < ResourceImage::kKindCount; ++kind)
    {
        const std::string imagePath = ResourceImagePath(remappedPath, kind);
        // A kind whose file does not exist keeps a null image; that does not stop the data file
        // from opening.
        if (RegularFileExists(imagePath))
            images[kind] = ResourceImage::Shared(imagePath, kind == ResourceImage::kStreamedKind);
    }
    SerializedFile* file = CORVID_NEW(SerializedFile, kMemSerialization)();
    if (!file->InitializeFile(remappedPath, images, kSerializedFileBlockSize, maxCachedBlocks, options, 0))
    {
        CORVID_DELETE(file, kMemSerialization);
        return nullptr;
    }
    return file;
}

SerializedFile* SerializedFile::OpenForInspection(const std::string& path)
{
    const size_t kCachedBlocks = 8;
    SerializedFile* file = CORVID_NEW(SerializedFile, kMemSerialization)();
    if (!file->InitializeFile(path, nullptr, kSerializedFileBlockSize, kCachedBlocks, kSerializedFileInspectOnly, 0))
    {
        CORVID_DELETE(file, kMemSerialization);
        return nullptr;
    }
    return file;
}

SerializedFile* SerializedFile::OpenFromMemory(const std::string& streamPath, uint8_t** blocks, size_t totalSize, uint32_t baseOffset)
{
    const uint32_t options = IsBuiltinResourcesPath(streamPath) ? (kSerializedFileBuiltinResources | kSerializedFileOpened) : kSerializedFileOpened;
    SerializedFile* file = CORVID_NEW(SerializedFile, kMemSerialization)();
    if (!file->InitializeMemory(streamPath, blocks, totalSize, baseOffset, options))
    {
        CORVID_DELETE(file, kMemSerialization);
        return nullptr;
    }
    return file;
}

const SerializedObjectInfo* SerializedFile::FindObject(int32_t localID) const
{
    // The pointer returned points into the table, so it is valid only until MarkDestroyed inserts
    // a row.
    ObjectTable::const_iterator found = std::lower_bound(m_Objects.begin(), m_Objects.end(), localID,
        [](const SerializedObjectInfo& row, int32_t id) { return row.localID < id; });
    return found != m_Objects.end() && found->localID == localID ? &*found : nullptr;
}

const SerializedObjectInfo* SerializedFile::FindObjectToRead(int32_t localID)
{
    // The row after the last one read is tried first, and a binary search follows only if its ID
    // differs. With IDs 1, 2 and 5, reading 2 sets the guess to index 2, so 5 is found at once.
    // Rows shifted by MarkDestroyed merely make the guess miss.
    const SerializedObjectInfo* row = m_NextReadRow < m_Objects.size() && m_Objects[m_NextReadRow].localID == localID ? &m_Objects[m_NextReadRow] : FindObject(localID);
    if (row != nullptr)
        m_NextReadRow = size_t(row - m_Objects.data()) + 1;
    return row;
}

void SerializedFile::ReadObject(int32_t localID, InstanceID instanceID, CreationMode mode, bool persistent, Object*& object)
{
    // When nothing is read, the caller's object pointer is left as it was.
    const SerializedObjectInfo* row = FindObjectToRead(localID);
    if (row == nullptr || row->isStripped != 0 || IsInspectOnly())
        return;

    if (object == nullptr)
    {
        // The new object goes straight into the caller's reference, so it is handed back even if
        // its data turns out to have the wrong size.
        object = CreateObjectOfClass(row->classID, instanceID, kMemBaseObject, mode);
        if (object == nullptr)
        {
            ReportError("Could not produce class with ID " + std::to_string(row->classID));
            return;
        }
    }
    object->SetIsPersistent(persistent);

    // Big-endian files with objects are refused when opened.
    if (m_Endianness == 0)
    {
        uint32_t options = m_Options | kTransferFileReferences;
        if (mode == kCreationModeLoadingThread)
            options |= kTransferLoadingThread;
        BinaryReadTransfer transfer(options);
        // The row's start is relative to the file, while the source counts from its own beginning,
        // so the base offset is added here.
        const size_t start = size_t(m_BaseOffset) + size_t(row->byteStart);
        transfer.GetCachedReader().InitRead(*m_Source, start, row->byteSize);
        for (int kind = 0; kind < ResourceImage::kKindCount; ++kind)
            transfer.SetResourceImage(kind, m_ResourceImages[kind]);
        object->TransferRead(transfer);
        // EndRead gives a position in the source, so taking off the start leaves the bytes used. A
        // difference is only reported; the object stays as read.
        const size_t bytesRead = transfer.GetCachedReader().EndRead() - start;
        if (bytesRead != row->byteSize)
            ReportSizeMismatch(*row, *object, bytesRead);
    }

    if ((m_Options & kSerializedFileBuiltinResources) != 0)
        object->SetObjectFlags(kObjectFlagsMask);
}

void SerializedFile::ReportSizeMismatch(const SerializedObjectInfo& row, Object& object, size_t bytesRead) const
{
    if (row.classID == kClassIDScriptBehaviour)
        ReportError(FormatString("A script behaviour has a different serialization layout when loading. (Read %d bytes but expected %d bytes)\n"
            "Did you #ifdef CORVID_EDITOR a section of your serialized properties in any of your scripts?", int(bytesRead), int(row.byteSize)));
    else
        ReportError(FormatString("Mismatched serialization in the builtin class '%s'. (Read %d bytes but expected %d bytes)",
            object.QueryClassName(), int(bytesRead), int(row.byteSize)));
}

bool SerializedFile::IsAvailable(int32_t localID) const
{
    const SerializedObjectInfo* row = FindObject(localID);
    return row != nullptr && row->isStripped == 0;
}

// A stripped row still gives its class here, although IsAvailable says no for it. An ID without a
// row gives kClassIDNone.
ClassID SerializedFile::GetClassID(int32_t localID) const
{
    const SerializedObjectInfo* row = FindObject(localID);
    return row != nullptr ? ClassID(row->classID) : ClassID(kClassIDNone);
}

bool SerializedFile::MarkDestroyed(int32_t localID)
{
    ObjectTable::iterator found = std::lower_bound(m_Objects.begin(), m_Objects.end(), localID,
        [](const SerializedObjectInfo& row, int32_t id) { return row.localID < id; });
    const bool existed = found != m_Objects.end() && found->localID == localID;
    // An unknown ID gets a row of its own, so the mark is kept for it too. Inserting at the lower
    // bound preserves the order: with IDs 1 and 5, marking 3 puts it between them.
    if (!existed)
        found = m_Objects.insert(found, SerializedObjectInfo{localID, 0, 0, 0, 0, 0});
    found->isStripped = 1;
    // True means the row was in the table before the call, even if it was already stripped.
    return existed;
}

void SerializedFile::ListObjects(std::vector<int32_t>& localIDs, std::vector<ClassID>* classIDs) const
{
    // A file holds a few classes over many rows: each class is looked up once.
    std::vector<std::pair<ClassID, bool>> makeable;
    // Results are appended and earlier contents stay, so the two lists match index by index only
    // if they had equal lengths on entry.
    localIDs.reserve(localIDs.size() + m_Objects.size());
    if (classIDs != nullptr)
        classIDs->reserve(classIDs->size() + m_Objects.size());
    for (const SerializedObjectInfo& row : m_Objects)
    {
        if (row.isStripped != 0)
            continue;
        const ClassID classID = ClassID(row.classID);
        auto known = std::find_if(makeable.begin(), makeable.end(), [classID](const std::pair<ClassID, bool>& entry) { return entry.first == classID; });
        if (known == makeable.end())
        {
            const ClassInfo* info = FindClassInfo(classID);
            // A class that is unregistered or has no factory is remembered as not makeable, so its
            // rows are left out without another lookup.
            known = makeable.insert(makeable.end(), {classID, info != nullptr && info->factory != nullptr});
        }
        if (!known->second)
            continue;
        localIDs.push_back(row.localID);
        if (classIDs != nullptr)
            classIDs->push_back(classID);
    }
}
