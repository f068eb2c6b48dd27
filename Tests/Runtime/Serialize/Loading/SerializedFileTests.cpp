/*
 * Serialized files are opened and read here in good, old and damaged forms, to pin down which are
 * refused and with what message. SerializedFileWriter builds the bytes, a test may patch them, and
 * MemoryFile hands them to SerializedFile::OpenFromMemory, which gives null for a refused file.
 * Opening already checks the header, the metadata and the object table; ReadAs then reads single
 * objects by local ID. A LogCapture has to exist before the file is opened or read for its
 * messages to be counted.
 */
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Serialize/SerializeTestSupport.h"
#include "Tools/Support/DataFileTestFixture.h"

namespace
{
// A rigid body's stream: its game object reference, mass, gravity flag and padding.
Bytes RigidbodyBytes(float mass, size_t extraBytes = 0)
{
    // Four fields of four bytes make 16 in all, a number the tests rely on for starts and sizes:
    // the second of two bodies starts 16 bytes after the first. Extra bytes make the row longer
    // than what the class reads.
    Bytes bytes = Concat({LittleEndian<int32_t>(0), LittleEndian<int32_t>(0), LittleEndian<float>(mass), Bytes{1, 0, 0, 0}});
    bytes.resize(bytes.size() + extraBytes, 0);
    return bytes;
}

// The bytes in 102400-byte blocks, as a web archive hands them over.
class MemoryFile
{
public:
    // The filler before the file is nonzero, so a reader that forgets to add baseOffset meets 0xEE
    // bytes instead of a header.
    explicit MemoryFile(const Bytes& bytes, uint32_t baseOffset = 0, const std::string& streamPath = "archive/level0") : m_Bytes(baseOffset, 0xEE)
    {
        m_Bytes.insert(m_Bytes.end(), bytes.begin(), bytes.end());
        // The length is taken before the padding, so that the reader is told the true end of the
        // file and not the end of the last block.
        const size_t total = m_Bytes.size();
        // Rounds up to whole blocks and adds one more when total is already a multiple: 100 bytes
        // give 102400, and 102400 give 204800. This has to come before the block pointers are
        // taken, as growing the vector may move its bytes.
        m_Bytes.resize((total / kSerializedFileMemoryBlockSize + 1) * kSerializedFileMemoryBlockSize);
        for (size_t offset = 0; offset < m_Bytes.size(); offset += kSerializedFileMemoryBlockSize)
            m_Blocks.push_back(m_Bytes.data() + offset);
        m_File = SerializedFile::OpenFromMemory(streamPath, m_Blocks.data(), total, baseOffset);
    }
    // The file goes first, in the body of the destructor; the blocks it was given pointers to are
    // freed after that, with the members.
    ~MemoryFile() { CORVID_DELETE(m_File, kMemSerialization); }

    SerializedFile* operator->() { return m_File; }
    bool IsOpen() const { return m_File != nullptr; }

private:
    Bytes m_Bytes;
    std::vector<uint8_t*> m_Blocks;
    SerializedFile* m_File = nullptr;
};

template<class T>
T* ReadAs(SerializedFile& file, int32_t localID)
{
    // A row that yields no object leaves this null, which the tests check. The cast below is
    // unchecked, so T has to fit the class stored in the row.
    Object* object = nullptr;
    file.ReadObject(localID, kInstanceIDNone, kCreationModeNormal, true, object);
    return static_cast<T*>(object);
}

void PutBigEndian(Bytes& bytes, size_t offset, uint32_t value)
{
    // Header numbers are big-endian even in files whose objects are little-endian: 10 is stored as
    // 0, 0, 0, 10.
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = uint8_t(value >> (24 - 8 * i));
}

// Rewrites the byte size of the object row found by its local ID and start.
void PatchRowSize(Bytes& file, int32_t localID, int32_t start, uint32_t size)
{
    // A row holds its local ID, start and size in this order, four bytes each, so the size lies 8
    // bytes after the match. Searching for ID and start together makes a chance match earlier in
    // the file unlikely.
    const Bytes pattern = Concat({LittleEndian(localID), LittleEndian(start)});
    auto found = std::search(file.begin(), file.end(), pattern.begin(), pattern.end());
    ASSERT_NE(found, file.end());
    memcpy(&*found + 8, &size, 4);
}

class SerializedFileTest : public DataFileTest
{
};
}

TEST_F(SerializedFileTest, FormatNineReadsMetadataAfterHeaderAndObjectsFromDataOffset)
{
    SerializedFileWriterSettings settings;
    settings.dataOffset = 4096;
    SerializedFileWriter writer(settings);
    writer.AddObjectData(1, kClassIDRigidbody, RigidbodyBytes(1.0F));
    writer.AddObjectData(2, kClassIDRigidbody, RigidbodyBytes(2.5F));
    const Bytes bytes = writer.Build();

    MemoryFile file(bytes);
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(file->GetHeader().dataOffset, 4096u);
    EXPECT_EQ(file->GetHeader().fileSize, bytes.size());
    EXPECT_EQ(file->GetEngineVersion(), "3.5.1f2");
    EXPECT_EQ(file->GetTargetPlatform(), 9);
    ASSERT_EQ(file->GetObjectTable().size(), 2u);
    // In the loaded table a start counts from the beginning of the file: the data offset plus the
    // 16 bytes of the first body.
    EXPECT_EQ(file->GetObjectTable()[1].byteStart, 4096 + 16);
    DataRigidbody* body = ReadAs<DataRigidbody>(*file.operator->(), 2);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->m_Mass, 2.5F);
    EXPECT_TRUE(body->m_UseGravity);
}

// Every layout the reader knows, with narrow and wide local IDs, from a file
// inside a larger memory block. Formats before 7 carry no version text, so
// only the built-in resources (no version check) read their objects.
TEST_F(SerializedFileTest, ReadsObjectsOfEveryFormatVersionAndLayout)
{
    struct Case
    {
        uint32_t format;
        bool wideIDs;
        uint32_t baseOffset;
    };
    // A nonzero offset puts the start of the file inside the block, which shifts every position in
    // it. The wide local IDs are tried with formats 7, 8 and 9.
    const Case cases[] = {{2, false, 0}, {4, false, 0}, {5, false, 12}, {6, false, 0}, {7, true, 0}, {8, false, 40}, {8, true, 0}, {9, false, 0}, {9, true, 100}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "format " << c.format << (c.wideIDs ? " wide" : "") << " at " << c.baseOffset);
        SerializedFileWriterSettings settings;
        settings.formatVersion = c.format;
        settings.wideLocalIDs = c.wideIDs;
        SerializedFileWriter writer(settings);
        writer.AddObjectData(3, kClassIDRigidbody, RigidbodyBytes(3.0F));
        writer.AddObjectData(9, kClassIDRigidbody, RigidbodyBytes(9.0F));
        ExternalFileReference shared;
        shared.pathName = "sharedassets0.assets";
        shared.guid[2] = 77;
        writer.AddExternalReference(shared);

        MemoryFile file(writer.Build(), c.baseOffset, kBuiltinResourcesPath);
        ASSERT_TRUE(file.IsOpen());
        ASSERT_EQ(file->GetExternalReferences().size(), 1u);
        EXPECT_EQ(file->GetExternalReferences()[0].pathName, "sharedassets0.assets");
        // Formats before 5 store no GUID with a reference, so the 77 set above reads back as 0.
        EXPECT_EQ(file->GetExternalReferences()[0].guid[2], c.format >= 5 ? 77u : 0u);

        LogCapture log;
        DataRigidbody* body = ReadAs<DataRigidbody>(*file.operator->(), 9);
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->m_Mass, 9.0F);
        // An empty log also shows that the read used up exactly its row, since a size mismatch
        // would be reported.
        EXPECT_TRUE(log.Entries().empty());
    }
}

TEST_F(SerializedFileTest, OldFormatsWithoutVersionTextReadOnlyAsBuiltinResources)
{
    SerializedFileWriterSettings settings;
    settings.formatVersion = 6;
    SerializedFileWriter writer(settings);
    writer.AddObjectData(1, kClassIDRigidbody, RigidbodyBytes(4.0F));
    const Bytes bytes = writer.Build();
    {
        LogCapture log;
        MemoryFile file(bytes, 0, "data/level1");
        // The same bytes fail under an ordinary path and open under a built-in one below, so the
        // path given to the reader decides whether the version check applies.
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(log.Count("Invalid serialized file version."), 1);
    }
    // The built-in resources are named in two spellings.
    MemoryFile file(bytes, 0, "Library/Corvid Default Resources");
    ASSERT_TRUE(file.IsOpen());
    DataRigidbody* body = ReadAs<DataRigidbody>(*file.operator->(), 1);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->m_Mass, 4.0F);
    EXPECT_EQ(body->GetObjectFlags(), 0xF);
}

TEST_F(SerializedFileTest, FormatEightObjectsMustEndBeforeTheEndiannessByte)
{
    SerializedFileWriterSettings settings;
    settings.formatVersion = 8;
    SerializedFileWriter writer(settings);
    writer.AddObjectData(1, kClassIDRigidbody, RigidbodyBytes(1.0F));
    Bytes bytes = writer.Build();
    {
        MemoryFile file(bytes);
        ASSERT_TRUE(file.IsOpen());
        const SerializedObjectInfo& row = file->GetObjectTable()[0];
        // The object ends right where the metadata (its endianness byte) starts.
        EXPECT_EQ(row.byteStart + row.byteSize, file->GetHeader().fileSize - file->GetHeader().metadataSize);
    }
    // The row stores start 24 and size 16. A size of 17 takes in one byte of the metadata that
    // follows, and the file is refused on opening, before any object is read.
    PatchRowSize(bytes, 1, 24, 17);
    LogCapture log;
    MemoryFile file(bytes);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(log.Count("Failed to read file 'none' because it is corrupted."), 1);
}

// Headers that cannot be right fail without a message.
TEST_F(SerializedFileTest, BadHeadersFailSilently)
{
    SerializedFileWriter writer;
    writer.AddObjectData(1, kClassIDRigidbody, RigidbodyBytes(1.0F));
    const Bytes good = writer.Build();

    struct Case
    {
        const char* name;
        std::function<void(Bytes&)> damage;
    };
    // The patched offsets follow the header: metadata size at 0, file size at 4, format version at
    // 8, data offset at 12 and the endianness byte at 16. The two cases with good.size() + 1 are
    // too large by a single byte, so they test the exact limit.
    const Case cases[] = {
        {"19 bytes", [](Bytes& b) { b.resize(19); }},
        {"format 10", [](Bytes& b) { PutBigEndian(b, 8, 10); }},
        {"format 1", [](Bytes& b) { PutBigEndian(b, 8, 1); }},
        {"no metadata size", [](Bytes& b) { PutBigEndian(b, 0, 0xFFFFFFFF); }},
        {"metadata beyond the file", [](Bytes& b) { PutBigEndian(b, 0, 0x7FFFFFF0); }},
        {"file size beyond the source", [good](Bytes& b) { PutBigEndian(b, 4, uint32_t(good.size() + 1)); }},
        {"data offset beyond the file", [good](Bytes& b) { PutBigEndian(b, 12, uint32_t(good.size() + 1)); }},
        {"endianness 2", [](Bytes& b) { b[16] = 2; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bytes bytes = good;
        c.damage(bytes);
        LogCapture log;
        MemoryFile file(bytes);
        EXPECT_FALSE(file.IsOpen());
        EXPECT_TRUE(log.Entries().empty());
    }
}

TEST_F(SerializedFileTest, EngineVersionMustMatchOrCarryASecondLineOfOne)
{
    struct Case
    {
        std::string version;
        bool opens;
    };
    // A second line of 1 lets in 4.0.0b1, which does not match the expected version. A second line
    // of 2 is refused even though the first line matches.
    const Case cases[] = {{"3.5.1f2", true}, {"3.5.0f5", false}, {"4.0.0b1\n1", true}, {"3.5.1f2\n2", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        SerializedFileWriterSettings settings;
        settings.engineVersion = c.version;
        SerializedFileWriter writer(settings);
        writer.AddObjectData(1, kClassIDRigidbody, RigidbodyBytes(1.0F));
        LogCapture log;
        MemoryFile file(writer.Build());
        EXPECT_EQ(file.IsOpen(), c.opens);
        if (!c.opens)
        {
            EXPECT_EQ(log.Count("Invalid serialized file version. File: \"none\". Expected version: 3.5.1f2. Actual version: " + c.version + "."), 1);
            EXPECT_EQ(log.Count("because it is corrupted."), 1);
        }
    }
    // An empty file is not checked.
    SerializedFileWriterSettings settings;
    settings.engineVersion = "2.6.1f3";
    SerializedFileWriter empty(settings);
    EXPECT_TRUE(MemoryFile(empty.Build()).IsOpen());
}

TEST_F(SerializedFileTest, RefusedFilesReportWhy)
{
    struct Case
    {
        const char* name;
        std::function<void(SerializedFileWriterSettings&)> configure;
        std::string message;
    };
    const Case cases[] = {
        {"other target platform", [](SerializedFileWriterSettings& s) { s.targetPlatform = 2; },
            "The file can not be loaded because it was created for another build target that is not compatible with this platform.\n"
            "Please make sure to build asset bundles using the build target platform that it is used by.\nFile's Build target is: 2\n"},
        // Nothing would skip the trees, so the table behind them would be read from the wrong bytes.
        {"type trees", [](SerializedFileWriterSettings& s) { s.typeTreeCount = 1; },
            "Serialized file contains typetree's but the target can't use them. The file can not be loaded."},
        // Objects would be made and keep their constructor values.
        {"big-endian objects", [](SerializedFileWriterSettings& s) { s.bigEndian = true; },
            "The file 'none' can not be loaded because its object data is big-endian, which this platform can not read."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SerializedFileWriterSettings settings;
        // One setting is changed from the defaults, which open without trouble, so the refusal
        // comes from that setting alone.
        c.configure(settings);
        SerializedFileWriter writer(settings);
        writer.AddObjectData(1, kClassIDRigidbody, RigidbodyBytes(1.0F));
        LogCapture log;
        MemoryFile file(writer.Build());
        EXPECT_FALSE(file.IsOpen());
        // The test must stop here on an empty log, since the next lines index its first entry.
        // That entry holds the specific reason, whatever is logged after it.
        ASSERT_FALSE(log.Entries().empty());
        EXPECT_EQ(log.Entries()[0].message, c.message);
        EXPECT_EQ(log.Entries()[0].file, "Runtime/Serialize/SerializedFile");
    }
}

TEST_F(SerializedFileTest, BigEndianMetadataWithoutObjectsStillReads)
{
    SerializedFileWriterSettings settings;
    // Big-endian object data is what gets a file refused. Without objects the metadata is still
    // read in that byte order, so the reference type has to come back as 3.
    settings.bigEndian = true;
    SerializedFileWriter writer(settings);
    ExternalFileReference reference;
    reference.pathName = "level2";
    reference.type = 3;
    writer.AddExternalReference(reference);
    MemoryFile file(writer.Build());
    ASSERT_TRUE(file.IsOpen());
    EXPECT_TRUE(file->IsBigEndian());
    ASSERT_EQ(file->GetExternalReferences().size(), 1u);
    EXPECT_EQ(file->GetExternalReferences()[0].type, 3);
    EXPECT_EQ(file->GetExternalReferences()[0].pathName, "level2");
}

// Counts from the file are checked against what is left of the metadata before anything is allocated.
TEST_F(SerializedFileTest, HugeTableCountsAreCorruption)
{
    SerializedFileWriter writer;
    ExternalFileReference reference;
    reference.pathName = "level2";
    writer.AddExternalReference(reference);
    const Bytes good = writer.Build();
    // Metadata: version text, platform, type-tree count, wide flag, object count, external count.
    const size_t objectCount = kSerializedFileHeaderSize + strlen("3.5.1f2") + 1 + 12;
    // The file has no object rows, so the external count follows 4 bytes after the object count.
    // Each of the two is damaged in turn.
    for (size_t offset : {objectCount, objectCount + 4})
    {
        Bytes bytes = good;
        // In little-endian order this is 0x0FFFFFFF, or 268435455. It is positive even as a signed
        // number, so a check for negative counts alone would let it through.
        memcpy(bytes.data() + offset, "\xff\xff\xff\x0f", 4);
        LogCapture log;
        MemoryFile file(bytes);
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(log.Count("because it is corrupted."), 1);
    }
}

// The table must rise: a repeated or falling local ID makes the file corrupt.
TEST_F(SerializedFileTest, ObjectTableLocalIDsMustRise)
{
    SerializedFileWriter writer;
    writer.AddObjectData(1, kClassIDRigidbody, RigidbodyBytes(1.0F));
    writer.AddObjectData(2, kClassIDRigidbody, RigidbodyBytes(2.0F));
    const Bytes good = writer.Build();
    ASSERT_TRUE(MemoryFile(good).IsOpen());
    // The file stores starts relative to its object data, so the second row has 16. Patching its
    // ID from 2 to 1 gives the sequence 1, 1, a repeat; patching the first row from 1 to 3 gives
    // 3, 2, a fall.
    const int32_t secondStart = int32_t(RigidbodyBytes(1.0F).size());
    const struct
    {
        int32_t localID;
        int32_t start;
        int32_t patched;
    } cases[] = {{2, secondStart, 1}, {1, 0, 3}};
    for (const auto& c : cases)
    {
        Bytes bytes = good;
        const Bytes pattern = Concat({LittleEndian(c.localID), LittleEndian(c.start)});
        auto found = std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end());
        ASSERT_NE(found, bytes.end());
        memcpy(&*found, &c.patched, 4);
        LogCapture log;
        MemoryFile file(bytes);
        EXPECT_FALSE(file.IsOpen()) << c.patched;
        EXPECT_EQ(log.Count("because it is corrupted."), 1) << c.patched;
    }
}

// Each entry costs a byte or so on disk but far more in memory, and names a stream for good.
TEST_F(SerializedFileTest, ExternalReferenceListsAreBoundedAndParsedAsTheyGo)
{
    // Format 4 stores references without a GUID and format 9 with one, so the limit is tried on
    // both entry layouts.
    for (uint32_t format : {4u, 9u})
    {
        SCOPED_TRACE(testing::Message() << "format " << format);
        SerializedFileWriterSettings settings;
        settings.formatVersion = format;
        SerializedFileWriter writer(settings);
        for (int i = 0; i < kMaxExternalReferences; ++i)
            writer.AddExternalReference(ExternalFileReference());
        MemoryFile atLimit(writer.Build());
        ASSERT_TRUE(atLimit.IsOpen());
        EXPECT_EQ(atLimit->GetExternalReferences().size(), size_t(kMaxExternalReferences));

        // The writer keeps the references it was given before, so the next file has exactly one
        // more than the limit.
        writer.AddExternalReference(ExternalFileReference());
        LogCapture log;
        MemoryFile overLimit(writer.Build());
        EXPECT_FALSE(overLimit.IsOpen());
        EXPECT_EQ(log.Count("because it is corrupted."), 1);
    }
}

// Arrays in a resource image point into it without owning it, and reopening
// the file, as every level change does, reuses the image instead of reading it again.
TEST_F(SerializedFileTest, ResourceImageArraysPointIntoOneImagePerPath)
{
    SerializedFileWriter writer;
    // The last number is the offset into the image. Offset 2 skips 9 and 8, and the three bytes
    // from there are 7, 6 and 5; the second mesh starts at offset 0.
    writer.AddObjectData(1, kClassIDMesh, Concat({LittleEndian<int32_t>(3), LittleEndian<uint32_t>(3), LittleEndian<uint32_t>(2)}));
    writer.AddObjectData(2, kClassIDMesh, Concat({LittleEndian<int32_t>(2), LittleEndian<uint32_t>(2), LittleEndian<uint32_t>(0)}));
    writer.SetResourceImage(1, Bytes{9, 8, 7, 6, 5, 4});
    const std::string path = WriteFile("level1", writer);

    DataMesh* first = LoadAs<DataMesh>(Manager().PathAndFileIDToInstanceID(path, 1));
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->m_VertexData.owns_data());
    EXPECT_EQ(Bytes(first->m_VertexData.begin(), first->m_VertexData.end()), (Bytes{7, 6, 5}));

    // The first mesh stays alive and still points into the image, so closing the stream must not
    // free it.
    Manager().CloseStream(path);
    DataMesh* second = LoadAs<DataMesh>(Manager().PathAndFileIDToInstanceID(path, 2));
    ASSERT_NE(second, nullptr);
    // The meshes start at offsets 0 and 2 of the image, so their addresses differ by 2 if they
    // share it. A second copy of the image would lie elsewhere.
    EXPECT_EQ(second->m_VertexData.data(), first->m_VertexData.data() - 2);
    EXPECT_EQ(Bytes(first->m_VertexData.begin(), first->m_VertexData.end()), (Bytes{7, 6, 5}));
}

TEST_F(SerializedFileTest, StrippedAndUnknownRows)
{
    SerializedFileWriter writer;
    writer.AddObjectData(1, kClassIDRigidbody, RigidbodyBytes(1.0F));
    // The last argument marks the row as stripped: it is in the table but cannot be read. Class
    // 300 in the next row is unknown, which is reported only when the object is to be made.
    writer.AddObjectData(2, kClassIDRigidbody, RigidbodyBytes(2.0F), true);
    writer.AddObjectData(3, 300, Bytes(4, 0));
    MemoryFile file(writer.Build());
    ASSERT_TRUE(file.IsOpen());

    EXPECT_TRUE(file->IsAvailable(1));
    EXPECT_FALSE(file->IsAvailable(2));
    EXPECT_FALSE(file->IsAvailable(4));
    std::vector<int32_t> listed;
    file->ListObjects(listed);
    // The listing leaves out the stripped row and also the row of unknown class, although
    // IsAvailable is true for the latter.
    EXPECT_EQ(listed, std::vector<int32_t>{1});
    EXPECT_EQ(ReadAs<DataRigidbody>(*file.operator->(), 2), nullptr);

    LogCapture log;
    EXPECT_EQ(ReadAs<Object>(*file.operator->(), 3), nullptr);
    EXPECT_EQ(log.Count("Could not produce class with ID 300"), 1);

    EXPECT_TRUE(file->MarkDestroyed(1));
    EXPECT_FALSE(file->IsAvailable(1));
    // The return value tells whether the table had a row for the local ID. There was none for 7,
    // and marking it does not make it available.
    EXPECT_FALSE(file->MarkDestroyed(7));
    EXPECT_FALSE(file->IsAvailable(7));
    EXPECT_TRUE(file->IsAvailable(3));
}

// Reads find their row whatever the order, also after a destroyed local ID
// added a row in the middle of the table; the listing gives each row's class.
TEST_F(SerializedFileTest, RowsAreFoundInAnyReadOrderAndAfterTheTableGrows)
{
    SerializedFileWriter writer;
    for (int32_t localID : {2, 4, 6, 8})
        writer.AddObjectData(localID, kClassIDRigidbody, RigidbodyBytes(float(localID)));
    writer.AddObjectData(10, 300, Bytes(4, 0));
    MemoryFile file(writer.Build());
    ASSERT_TRUE(file.IsOpen());

    std::vector<int32_t> listed;
    std::vector<ClassID> classIDs;
    file->ListObjects(listed, &classIDs);
    EXPECT_EQ(listed, (std::vector<int32_t>{2, 4, 6, 8}));
    EXPECT_EQ(classIDs, std::vector<ClassID>(4, kClassIDRigidbody));

    // Reads a body, notes its mass and destroys it again; -1 means that no object came back. The
    // rows stay readable after this, as MarkDestroyed is not called on the file.
    auto massOf = [&file](int32_t localID) {
        DataRigidbody* body = ReadAs<DataRigidbody>(*file.operator->(), localID);
        const float mass = body != nullptr ? body->m_Mass : -1.0F;
        DestroyObjectNow(body);
        return mass;
    };
    // The order covers rising IDs, the same row twice, steps back, a jump forward and local ID 3,
    // which falls between the rows 2 and 4.
    for (int32_t localID : {2, 4, 6, 8, 8, 6, 2, 6, 3})
        EXPECT_EQ(massOf(localID), localID == 3 ? -1.0F : float(localID)) << localID;
    EXPECT_EQ(massOf(4), 4.0F);
    // Local ID 5 has no row, hence false, but it now gets one between 4 and 6. Rows 6 and 8 move
    // one place on, so a position remembered from the read of 4 must not mislead the reads that
    // follow.
    EXPECT_FALSE(file->MarkDestroyed(5));
    for (int32_t localID : {6, 5, 8, 2})
        EXPECT_EQ(massOf(localID), localID == 5 ? -1.0F : float(localID)) << localID;
}

TEST_F(SerializedFileTest, SizeMismatchIsReportedAndTheObjectKept)
{
    SerializedFileWriter writer;
    writer.AddObjectData(1, kClassIDRigidbody, RigidbodyBytes(6.0F, 4));
    // These five numbers make 20 bytes, as do the body's 16 with 4 extra, while both classes read
    // 16. The third number, 5, is the value the script keeps.
    Bytes script = Concat({LittleEndian<int32_t>(0), LittleEndian<int32_t>(0), LittleEndian<int32_t>(5), LittleEndian<int32_t>(0), LittleEndian<int32_t>(0)});
    writer.AddObjectData(2, kClassIDMonoBehaviour, script);
    MemoryFile file(writer.Build());
    ASSERT_TRUE(file.IsOpen());

    LogCapture log;
    DataRigidbody* body = ReadAs<DataRigidbody>(*file.operator->(), 1);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->m_Mass, 6.0F);
    DataScript* behaviour = ReadAs<DataScript>(*file.operator->(), 2);
    ASSERT_NE(behaviour, nullptr);
    EXPECT_EQ(behaviour->m_Value, 5);
    // There is one message for each object: a built-in class is named in it, while a script gets a
    // text of its own.
    ASSERT_EQ(log.Entries().size(), 2u);
    EXPECT_EQ(log.Entries()[0].message, "Mismatched serialization in the builtin class 'DataRigidbody'. (Read 16 bytes but expected 20 bytes)");
    EXPECT_EQ(log.Entries()[1].message, "A script behaviour has a different serialization layout when loading. (Read 16 bytes but expected 20 bytes)\n"
        "Did you #ifdef CORVID_EDITOR a section of your serialized properties in any of your scripts?");
}
