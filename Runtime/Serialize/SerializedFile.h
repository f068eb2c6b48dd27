#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>
#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/Serialize/ResourceImage.h"

class CacheReaderBase;
class Object;

// What the reader and the writer of data files agree on.
enum
{
    kSerializedFileHeaderSize = 20,
    kSerializedFileFormatVersion = 9,
    kSerializedFileTargetPlatform = 9,
    kSerializedFileBlockSize = 7168,
    kSerializedFileMemoryBlockSize = 102400,
    // A player's content is a few dozen files; a longer list is a corrupt or hostile file.
    kMaxExternalReferences = 4096
};
extern const char* const kSerializedFileEngineVersion;
// The built-in resources are named in more than one spelling; compare ignoring case.
extern const char* const kBuiltinResourcesPath;
// Resource image file extensions by kind.
extern const char* const kResourceImageExtensions[ResourceImage::kKindCount];

// Options word of an open file.
enum SerializedFileOptions : uint32_t
{
    kSerializedFileOpened = 0x100,
    kSerializedFilePresetBigEndian = 0x200,
    kSerializedFileBuiltinResources = 0x1000000,  // no version check; objects get all object flags
    // Tools only: read the header and metadata of a file the player refuses
    // (version, platform, type trees, byte order); its objects are never read.
    kSerializedFileInspectOnly = 0x2000000
};

struct SerializedObjectInfo
{
    int32_t localID;
    int32_t byteStart;      // data offset + the row's start
    uint32_t byteSize;
    uint32_t typeID;
    int16_t classID;
    uint16_t isStripped;
};

struct ExternalFileReference
{
    std::string pathName;
    int32_t type = 0;
    uint32_t guid[4] = {0, 0, 0, 0};
    std::string extraText;
};

// The header as it was found, for tools that show it.
struct SerializedFileHeader
{
    uint32_t metadataSize = 0;
    uint32_t fileSize = 0;
    uint32_t formatVersion = 0;
    uint32_t dataOffset = 0;
};

// One open data file: its object table and external references, read once at
// opening; object data is read on demand through the block source. Used only
// under the persistent manager's main lock.
class SerializedFile
{
public:
    typedef std::vector<SerializedObjectInfo, STLAllocator<SerializedObjectInfo, kMemSerializationIndex>> ObjectTable;
    typedef std::deque<ExternalFileReference, STLAllocator<ExternalFileReference, kMemSerializationIndex>> ExternalReferences;

    SerializedFile();
    ~SerializedFile();
    SerializedFile(const SerializedFile&) = delete;
    SerializedFile& operator=(const SerializedFile&) = delete;

    // Images may be null; their ownership passes to the file's readers, they are never freed.
    bool InitializeFile(const std::string& path, ResourceImage* const images[ResourceImage::kKindCount], size_t blockSize, size_t maxCachedBlocks, uint32_t options, uint32_t baseOffset);
    bool InitializeMemory(const std::string& path, uint8_t** blocks, size_t totalSize, uint32_t baseOffset, uint32_t options);
    bool ReadHeader(uint32_t options);

    // The way the persistent manager opens a stream's file; null when it does not open.
    static SerializedFile* OpenFromDisk(const std::string& streamPath, const std::string& remappedPath, size_t maxCachedBlocks);
    // Header and metadata without the acceptance checks, for tools; null when even those do not parse.
    static SerializedFile* OpenForInspection(const std::string& path);
    static SerializedFile* OpenFromMemory(const std::string& streamPath, uint8_t** blocks, size_t totalSize, uint32_t baseOffset);

    // Produces the object when none is given; does nothing for a missing or stripped row.
    void ReadObject(int32_t localID, InstanceID instanceID, CreationMode mode, bool persistent, Object*& object);

    bool IsAvailable(int32_t localID) const;
    ClassID GetClassID(int32_t localID) const;
    bool MarkDestroyed(int32_t localID);
    // The rows that can be made, in file order; with classIDs, each one's class beside it.
    void ListObjects(std::vector<int32_t>& localIDs, std::vector<ClassID>* classIDs = nullptr) const;

    void AddExternalReference(const ExternalFileReference& reference) { m_Externals.push_back(reference); }
    const ExternalReferences& GetExternalReferences() const { return m_Externals; }

    const ObjectTable& GetObjectTable() const { return m_Objects; }
    const SerializedFileHeader& GetHeader() const { return m_Header; }
    const std::string& GetEngineVersion() const { return m_EngineVersion; }
    int32_t GetTargetPlatform() const { return m_TargetPlatform; }
    // An inspected file with type trees lists no objects: the trees are not parsed.
    uint32_t GetTypeTreeCount() const { return m_TypeTreeCount; }
    bool IsBigEndian() const { return m_Endianness != 0; }
    bool IsFromMemory() const { return m_IsFromMemory; }
    uint32_t GetOptions() const { return m_Options; }
    uint32_t GetBaseOffset() const { return m_BaseOffset; }
    ResourceImage* GetResourceImage(int kind) const { return m_ResourceImages[kind]; }
    CacheReaderBase* GetBlockSource() const { return m_Source; }

private:
    class MetadataReader;

    bool ReadMetadata(const uint8_t* data, size_t size, uint64_t dataLimit);
    bool ReadObjectTable(MetadataReader& reader, uint64_t dataLimit);
    bool CheckEngineVersion() const;
    bool IsInspectOnly() const { return (m_Options & kSerializedFileInspectOnly) != 0; }
    const SerializedObjectInfo* FindObject(int32_t localID) const;
    const SerializedObjectInfo* FindObjectToRead(int32_t localID);
    void ReportSizeMismatch(const SerializedObjectInfo& row, Object& object, size_t bytesRead) const;

    uint32_t m_BaseOffset;
    ObjectTable m_Objects;
    // The row after the last one read: bulk loads read a file's rows in order.
    size_t m_NextReadRow;
    uint8_t m_Endianness;
    bool m_IsFromMemory;
    uint32_t m_Options;
    int32_t m_TargetPlatform;
    uint32_t m_TypeTreeCount;
    ExternalReferences m_Externals;
    CacheReaderBase* m_Source;
    ResourceImage* m_ResourceImages[ResourceImage::kKindCount];
    SerializedFileHeader m_Header;
    std::string m_EngineVersion;
};

// "path.ext" beside a data file, for each resource image kind.
std::string ResourceImagePath(const std::string& path, int kind);
