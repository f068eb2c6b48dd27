/*
 * Builds serialized files with SerializedFileWriter and checks them from three sides: loading and
 * writing them again, dumping them as text in process, and running the dump command through a
 * shell. ManyObjectsTest fills one writer in SetUp, and its tests build from that shared scene.
 * The tests on plain DataFileTest make small files of their own, for settings the player refuses
 * and for resource images. Expected texts depend on the exact local IDs and field values the scene
 * assigns, so a change in SetUp has to be carried into them.
 */
#include <gtest/gtest.h>
#include <functional>
#include <cstdio>
#include "Runtime/Serialize/SerializeTestSupport.h"
#include "Tools/Dump/SerializedFileDump.h"
#include "Tools/Support/DataFileTestFixture.h"

namespace
{
// Each skier takes five local IDs, so 40 of them use 1 to 200, and three special rows follow at
// 201 to 203. The dump test spells out results of this number, such as 203 objects and 39
// children.
const int kSkierCount = 40;

// Game objects with transforms in a hierarchy, rigid bodies and scripts, and
// textures; references inside the file and into another one.
class ManyObjectsTest : public DataFileTest
{
protected:
    // Objects go into the writer before their fields are filled, so the writer has to serialize
    // them when it builds, not when they are added. They must stay alive until then.
    void SetUp() override
    {
        DataFileTest::SetUp();
        ExternalFileReference shared;
        shared.pathName = "sharedassets0.assets";
        shared.guid[0] = 0xC0FFEE;
        shared.type = 2;
        shared.extraText = "resources";
        m_Writer.AddExternalReference(shared);
        // A pointer holding this instance ID is written as file ID 1, path ID 9. File ID 1 is the
        // external reference added just above; local ID 9 in this file is a script, so the file ID
        // is what tells the two apart.
        m_Writer.MapReference(kSharedTexture, FileReference{1, 9});

        DataTransform* root = nullptr;
        int32_t localID = 1;
        for (int i = 0; i < kSkierCount; ++i)
        {
            DataGameObject* gameObject = Make<DataGameObject>(localID++);
            DataTransform* transform = Make<DataTransform>(localID++);
            DataRigidbody* body = Make<DataRigidbody>(localID++);
            DataScript* script = Make<DataScript>(localID++);
            DataTexture* texture = Make<DataTexture>(localID++);
            gameObject->m_Name = "Skier " + std::to_string(i);
            gameObject->m_Layer = i % 3;
            gameObject->m_Components = {PPtr<DataComponent>(transform), PPtr<DataComponent>(body), PPtr<DataComponent>(script)};
            transform->m_GameObject = body->m_GameObject = script->m_GameObject = gameObject;
            transform->m_Position[1] = float(i) * 0.5F;
            // The first transform becomes the parent of the other 39, which gives the file
            // references both forwards and backwards between objects.
            if (root == nullptr)
                root = transform;
            else
            {
                transform->m_Father = root;
                root->m_Children.push_back(transform);
            }
            body->m_Mass = 60.0F + float(i);
            body->m_UseGravity = i % 2 == 0;
            script->m_Value = i;
            script->m_Text = i % 2 == 0 ? "left" : "right";
            texture->SetName(("Snow " + std::to_string(i)).c_str());
            texture->m_Width = i + 1;
            texture->m_Height = 1;
            // Sizes cycle through 0 to 10 bytes, which covers empty arrays and lengths that are
            // not a multiple of four. For i = 2 the size is 12 % 11 = 1, one byte of value 2; for
            // i = 10 it is 44 % 11 = 0.
            texture->m_ImageData.assign(size_t(i + 1) * 4 % 11, uint8_t(i));
        }
        // Passing 0 makes Make skip its own AddObject, so the transform is added here by hand
        // under ID 201. Its father is set afterwards and points into the other file.
        m_Writer.AddObject(localID, *Make<DataTransform>(0));
        static_cast<DataTransform*>(m_Made.back())->m_Father = PPtr<DataTransform>::FromInstanceID(kSharedTexture);
        // Two rows without a live object: a stripped rigidbody at 202 and, at 203, a class ID the
        // dump is expected to call unknown. Both have to survive as raw bytes.
        m_Writer.AddObjectData(localID + 1, kClassIDRigidbody, Bytes(16, 0), true);
        m_Writer.AddObjectData(localID + 2, 300, Bytes{1, 2, 3, 4});
    }

    // Creates an object and remembers it in m_Made, so that a test can destroy it later. A local
    // ID of 0 means the object is not added to the writer.
    template<class T>
    T* Make(int32_t localID)
    {
        T* object = CreateDataObject<T>();
        m_Made.push_back(object);
        if (localID != 0)
            m_Writer.AddObject(localID, *object);
        return object;
    }

    // No object is created with this ID; it only has to match between MapReference and the pointer
    // that uses it.
    static constexpr InstanceID kSharedTexture = -5000;
    SerializedFileWriter m_Writer;
    std::vector<Object*> m_Made;
};
}

TEST_F(ManyObjectsTest, WriterAndReaderRoundTripByteForByte)
{
    const Bytes written = m_Writer.Build();
    const std::string path = WriteBytes("level1", written);
    // The originals go away once the bytes exist, so the second build can draw its values only
    // from what the reader loads.
    for (Object* object : m_Made)
        DestroyObjectNow(object);

    SerializedFile* file = Manager().GetSerializedFile(path);
    ASSERT_NE(file, nullptr);
    SerializedFileWriter rewriter;
    // File IDs in stored pointers count the external references, so these are added again in the
    // same order.
    for (const ExternalFileReference& reference : file->GetExternalReferences())
        rewriter.AddExternalReference(reference);
    LogCapture log;
    // Walks a copy of the table, so the loop does not depend on the file's own table staying
    // unchanged while objects load.
    for (const SerializedObjectInfo& row : std::vector<SerializedObjectInfo>(file->GetObjectTable().begin(), file->GetObjectTable().end()))
    {
        // Rows that cannot become an object are copied byte for byte from their range in the file,
        // with the stripped flag kept. Without them the rebuilt file would lack rows and could not
        // match.
        if (!file->IsAvailable(row.localID) || !IsClassRegistered(row.classID))
        {
            Bytes raw(row.byteSize);
            ReadFileCache(*file->GetBlockSource(), raw.data(), row.byteStart, raw.size());
            rewriter.AddObjectData(row.localID, row.classID, raw, row.isStripped != 0);
            continue;
        }
        Object* object = Manager().LoadObject(Manager().PathAndFileIDToInstanceID(path, row.localID));
        ASSERT_NE(object, nullptr) << row.localID;
        rewriter.AddObject(row.localID, *object);
    }
    // Loading must not log anything, even though one transform points into a file this test never
    // writes.
    EXPECT_TRUE(log.Entries().empty());
    // References into the other file come back through the persistent manager's stream of that path.
    EXPECT_EQ(rewriter.Build(), written);
}

TEST_F(ManyObjectsTest, DumpShowsHeaderTableAndFields)
{
    const std::string path = WriteFile("level1", m_Writer);
    std::string text;
    ASSERT_TRUE(DumpSerializedFileAtPath(path, text));

    // Values follow from SetUp: mass 61 without gravity is skier 1, and "Snow 2" has width 3 and a
    // single image byte 02. Fragments that span lines also check nesting and field order.
    const char* expected[] = {
        "format version 9",
        "Engine version: \"3.5.1f2\"",
        "Target platform: 9",
        "Objects: 203",
        "local ID 3: class 54 (DataRigidbody),",
        "External references: 1",
        "file ID 1: \"sharedassets0.assets\", type 2, GUID 00c0ffee000000000000000000000000, extra \"resources\"",
        "\nObject 1 (DataGameObject, class 1)\n  Base (DataGameObject)\n    m_Component (vector)\n      Array (Array) size 3\n        data (PPtr<DataComponent>)\n          m_FileID (SInt32) 0\n          m_PathID (SInt32) 2\n",
        "    m_Name (string) \"Skier 0\"\n",
        "m_Mass (float) 61\n    m_UseGravity (bool) 0\n",
        "m_Children (vector)\n      Array (Array) size 39\n",
        "m_Name (string) \"Snow 2\"\n    m_Width (int) 3\n    m_Height (int) 1\n    image data (vector)\n      Array (Array) size 1: 02\n",
        "m_Father (PPtr<DataTransform>)\n      m_FileID (SInt32) 1\n      m_PathID (SInt32) 9\n",
        "Object 202 (DataRigidbody, class 54)\n  stripped\n",
        "Object 203 (unknown class, class 300)\n  4 bytes: 01 02 03 04\n",
    };
    // Each fragment is searched from the start of the text, so their order in this list does not
    // matter.
    for (const char* fragment : expected)
        EXPECT_NE(text.find(fragment), std::string::npos) << fragment;
    EXPECT_EQ(text.find("fields cover"), std::string::npos);
    EXPECT_EQ(text.find("past the end"), std::string::npos);
}

TEST_F(ManyObjectsTest, DumpCommandPrintsAFileAndFailsOnOthers)
{
    const std::string path = WriteFile("level1", m_Writer);
    const std::string command = std::string(CORVID_DUMP_COMMAND) + " " + path + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    size_t read;
    // Reads to the end before pclose; closing the pipe early could end the command with SIGPIPE
    // and change the status under test.
    while ((read = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output.append(buffer, read);
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_NE(output.find("File: " + path + "\nHeader: "), std::string::npos);
    // Engine classes show their fields.
    EXPECT_NE(output.find("Object 1 (GameObject, class 1)\n  "), std::string::npos);
    // The command names the class Rigidbody where the in-process dump says DataRigidbody, because
    // it runs with the engine's classes and not the test's.
    EXPECT_NE(output.find("Object 3 (Rigidbody, class 54)\n  "), std::string::npos);

    const std::string bad = std::string(CORVID_DUMP_COMMAND) + " " + PathOf("missing") + " >/dev/null 2>&1";
    EXPECT_NE(system(bad.c_str()), 0);

    // A file the reader refuses: what it reported, on standard output, and status 1.
    SerializedFileWriterSettings otherVersion;
    otherVersion.engineVersion = "3.5.0f5";
    SerializedFileWriter olderWriter(otherVersion);
    olderWriter.AddObjectData(7, kClassIDRigidbody, Bytes(16, 0));
    // Standard error is dropped here, so text found in the output must have come through standard
    // output.
    const std::string refused = std::string(CORVID_DUMP_COMMAND) + " " + WriteFile("older", olderWriter) + " 2>/dev/null";
    pipe = popen(refused.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    output.clear();
    while ((read = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output.append(buffer, read);
    // pclose returns a wait status, not the exit code itself, so WEXITSTATUS is needed to compare
    // with 1.
    EXPECT_EQ(WEXITSTATUS(pclose(pipe)), 1);
    EXPECT_NE(output.find("Objects: 1\n  local ID 7: class 54 ("), std::string::npos) << output;
    EXPECT_NE(output.find("The reader reports: Invalid serialized file version."), std::string::npos) << output;

    // A file that fails does not send the files after it to the error stream.
    const std::string both = std::string(CORVID_DUMP_COMMAND) + " " + PathOf("missing") + " " + path + " 2>/dev/null";
    pipe = popen(both.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    output.clear();
    while ((read = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output.append(buffer, read);
    EXPECT_NE(pclose(pipe), 0);
    EXPECT_NE(output.find("File: " + path + "\nHeader: "), std::string::npos);
}

// Files the player refuses still show their header and metadata.
TEST_F(DataFileTest, DumpShowsTheMetadataOfRefusedFiles)
{
    // One way to make a file refused: configure changes a single setting from the defaults, and
    // shown is text the dump must still contain.
    struct Case
    {
        const char* name;
        std::function<void(SerializedFileWriterSettings&)> configure;
        const char* shown;
    };
    const Case cases[] = {
        {"other version", [](SerializedFileWriterSettings& s) { s.engineVersion = "3.5.0f5"; }, "Engine version: \"3.5.0f5\"\nTarget platform: 9\nObjects: 1\n"},
        {"other platform", [](SerializedFileWriterSettings& s) { s.targetPlatform = 2; }, "Target platform: 2\nObjects: 1\n"},
        {"type trees", [](SerializedFileWriterSettings& s) { s.typeTreeCount = 3; }, "Type trees: 3 (not parsed"},
        {"big-endian", [](SerializedFileWriterSettings& s) { s.bigEndian = true; }, "big-endian\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SerializedFileWriterSettings settings;
        // Runs before the writer is constructed, since the settings are handed to its constructor.
        c.configure(settings);
        SerializedFileWriter writer(settings);
        writer.AddObjectData(7, kClassIDRigidbody, Bytes(16, 0));
        ExternalFileReference shared;
        shared.pathName = "sharedassets0.assets";
        writer.AddExternalReference(shared);
        const std::string path = WriteFile("refused", writer);
        std::string text;
        DumpResult result;
        EXPECT_FALSE(DumpSerializedFileAtPath(path, text, &result));
        EXPECT_EQ(result, kDumpMetadataOnly);
        EXPECT_NE(text.find("(the player refuses it: header and metadata only)"), std::string::npos);
        EXPECT_NE(text.find(c.shown), std::string::npos) << text;
        // Type trees are reported as not parsed, so the object table and external references are
        // not expected in that case.
        if (std::string(c.name) != "type trees")
        {
            EXPECT_NE(text.find("local ID 7: class 54"), std::string::npos) << text;
            EXPECT_NE(text.find("\"sharedassets0.assets\""), std::string::npos) << text;
        }
        // The leading newline picks out an object's own section, which a metadata-only dump must
        // not have; the table row "local ID 7" does not match.
        EXPECT_EQ(text.find("\nObject 7"), std::string::npos);
    }
    std::string text;
    DumpResult result;
    // Forty bytes of 0xff give no usable header, so the result is unreadable and not metadata
    // only.
    EXPECT_FALSE(DumpSerializedFileAtPath(WriteBytes("garbage", Bytes(40, 0xff)), text, &result));
    EXPECT_EQ(result, kDumpUnreadable);
}

TEST_F(DataFileTest, WriterPutsResourceImagesBesideTheFile)
{
    SerializedFileWriter writer;
    // Only the streamed kind gets an image, so a .resS file of three bytes must appear and the
    // .res and .resG files must not.
    writer.SetResourceImage(ResourceImage::kStreamedKind, Bytes{9, 8, 7});
    const std::string path = WriteFile("level1", writer);
    EXPECT_TRUE(RegularFileExists(path + ".resS"));
    EXPECT_EQ(GetFileSize(path + ".resS"), 3);
    EXPECT_FALSE(RegularFileExists(path + ".res"));
    EXPECT_FALSE(RegularFileExists(path + ".resG"));
}
