#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>
#include "Runtime/Serialize/FileReferenceConversion.h"
#include "Runtime/Serialize/SerializedFile.h"

class Object;

// How a file is laid out; the defaults make a file this player reads.
// Other values make files the reader must refuse or read in an older layout.
struct SerializedFileWriterSettings
{
    uint32_t formatVersion = kSerializedFileFormatVersion;
    bool bigEndian = false;
    std::string engineVersion = kSerializedFileEngineVersion;
    int32_t targetPlatform = kSerializedFileTargetPlatform;
    // Written as the count only: no trees follow.
    uint32_t typeTreeCount = 0;
    bool wideLocalIDs = false;
    // Format 9: where the object data starts; 0 puts it after the metadata on a 16-byte boundary.
    uint32_t dataOffset = 0;
    std::string trailingText;
};

// Writes a data file: header, metadata (engine version, target platform,
// object table, external references) and object data through the write
// transfer, with resource images beside it. References to objects added
// here become (0, local ID); others are mapped explicitly or, when the
// persistent manager knows them, through their file's external reference.
class SerializedFileWriter
{
public:
    typedef std::vector<uint8_t> Bytes;

    explicit SerializedFileWriter(const SerializedFileWriterSettings& settings = SerializedFileWriterSettings());

    // The object is written when the file is built, so it may refer to objects added after it.
    void AddObject(int32_t localID, Object& object);
    void AddObjectData(int32_t localID, ClassID classID, const Bytes& data, bool stripped = false);
    // Returns the reference's m_FileID.
    int AddExternalReference(const ExternalFileReference& reference);
    void MapReference(InstanceID instanceID, FileReference reference);
    void SetResourceImage(int kind, const Bytes& bytes) { m_ResourceImages[kind] = bytes; }
    const Bytes& GetResourceImage(int kind) const { return m_ResourceImages[kind]; }

    Bytes Build();
    // Writes the file and, beside it, each resource image that has bytes.
    bool WriteFile(const std::string& path);

    // One object's field list as the write transfer makes it, references mapped by this writer.
    Bytes WriteObjectData(Object& object);

private:
    struct Entry
    {
        int32_t localID;
        ClassID classID;
        Object* object;
        Bytes data;
        bool stripped;
    };

    FileReference ToFileReference(InstanceID instanceID);
    int FindOrAddExternalPath(const std::string& path);
    Bytes BuildMetadata(const std::vector<uint32_t>& starts) const;
    static FileReference ActiveWriterToFileReference(int32_t instanceID);

    SerializedFileWriterSettings m_Settings;
    std::vector<Entry> m_Entries;
    std::vector<ExternalFileReference> m_Externals;
    std::unordered_map<InstanceID, FileReference> m_Mappings;
    Bytes m_ResourceImages[ResourceImage::kKindCount];
};
