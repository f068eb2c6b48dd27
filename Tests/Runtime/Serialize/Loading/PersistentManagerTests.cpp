/*
 * These tests cover the manager that ties instance IDs to places in files, a place being a path
 * and a local ID. Asking for the ID of a place works even when the file does not exist;
 * LoadObject, or resolving a PPtr, opens the file and reads the object. The tests write small
 * files, load from them and check references, path handling, unloading and rereading. Instance IDs
 * are handed out in sequence, so expected numbers depend on the order of the calls before them.
 */
#include <gtest/gtest.h>
#include "Runtime/Serialize/SerializeTestSupport.h"
#include "Tools/Support/DataFileTestFixture.h"

namespace
{
class PersistentManagerTest : public DataFileTest
{
protected:
    // A game object with a transform and a rigid body, at local IDs 1, 2 and 3.
    std::string WriteSmallLevel(const std::string& name, float mass = 2.0F)
    {
        DataGameObject* gameObject = CreateDataObject<DataGameObject>();
        DataTransform* transform = CreateDataObject<DataTransform>();
        DataRigidbody* body = CreateDataObject<DataRigidbody>();
        gameObject->m_Name = "Skier";
        // The links run both ways: the game object lists its components, and each component names
        // its game object. In the file they are local IDs, and loading turns them into the
        // manager's instance IDs.
        gameObject->m_Components = {PPtr<DataComponent>(transform), PPtr<DataComponent>(body)};
        transform->m_GameObject = gameObject;
        body->m_GameObject = gameObject;
        body->m_Mass = mass;
        SerializedFileWriter writer;
        writer.AddObject(1, *gameObject);
        writer.AddObject(2, *transform);
        writer.AddObject(3, *body);
        const std::string path = WriteFile(name, writer);
        // With the originals gone, a later load has to get its objects from the file.
        DestroyObjectNow(gameObject);
        DestroyObjectNow(transform);
        DestroyObjectNow(body);
        return path;
    }
};
}

TEST_F(PersistentManagerTest, InstanceIDsStepByTwoAndContinueAboveTheReservedRange)
{
    // IDs follow the order in which places are first asked for, whatever the local ID: local ID 1
    // gets 2, local ID 5 gets 4, and asking for 1 again returns 2.
    EXPECT_EQ(Manager().PathAndFileIDToInstanceID("level0", 1), 2);
    EXPECT_EQ(Manager().PathAndFileIDToInstanceID("level0", 5), 4);
    EXPECT_EQ(Manager().PathAndFileIDToInstanceID("level0", 1), 2);
    // The next new place gets 10000 + 2, while IDs given before stay valid, as the lookup of 4
    // below shows.
    Manager().ReserveInstanceIDRanges();
    EXPECT_EQ(Manager().PathAndFileIDToInstanceID("level1", 1), 10002);

    int stream;
    int32_t localID;
    ASSERT_TRUE(Manager().InstanceIDToFileAndLocalID(4, stream, localID));
    EXPECT_EQ(Manager().PathIDToPathNameInternal(stream), "level0");
    EXPECT_EQ(localID, 5);
    Manager().RemoveInstanceID(4);
    EXPECT_FALSE(Manager().InstanceIDToFileAndLocalID(4, stream, localID));
    EXPECT_EQ(Manager().FileAndLocalIDToInstanceID(-1, 3), 0);
}

TEST_F(PersistentManagerTest, PathsDifferingInCaseShareAStreamNamedAsFirstSeen)
{
    const int first = Manager().InsertPathName("Data/Level1", true);
    EXPECT_EQ(Manager().InsertPathName("data/level1", true), first);
    // With false a path is only looked up: a known one gives its stream, and the unknown level2
    // gives -1 instead of a new stream.
    EXPECT_EQ(Manager().InsertPathName("DATA/LEVEL1", false), first);
    EXPECT_EQ(Manager().InsertPathName("data/level2", false), -1);
    EXPECT_EQ(Manager().PathIDToPathNameInternal(first), "Data/Level1");
    EXPECT_EQ(Manager().PathAndFileIDToInstanceID("data/LEVEL1", 3), Manager().PathAndFileIDToInstanceID("Data/Level1", 3));
}

TEST_F(PersistentManagerTest, LoadsOnDemandWithReferencesInsideTheFile)
{
    const std::string path = WriteSmallLevel("level0");
    const InstanceID gameObjectID = Manager().PathAndFileIDToInstanceID(path, 1);
    const InstanceID transformID = Manager().PathAndFileIDToInstanceID(path, 2);

    // Resolve reads an object from the file when it is first needed. The three objects resolved in
    // this test give three wake-up records, although the transform and the game object refer to
    // each other.
    DataTransform* transform = PPtr<DataTransform>::FromInstanceID(transformID).Resolve();
    ASSERT_NE(transform, nullptr);
    EXPECT_TRUE(transform->IsPersistent());
    EXPECT_EQ(transform->m_GameObject.GetInstanceID(), gameObjectID);
    DataGameObject* gameObject = transform->m_GameObject.Resolve();
    ASSERT_NE(gameObject, nullptr);
    EXPECT_EQ(gameObject->m_Name, "Skier");
    EXPECT_EQ(gameObject->m_Components[0].GetInstanceID(), transformID);
    DataRigidbody* body = static_cast<DataRigidbody*>(gameObject->m_Components[1].Resolve());
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->m_Mass, 2.0F);

    ASSERT_EQ(WakeUpRecords().size(), 3u);
    for (const WakeUpRecord& record : WakeUpRecords())
        EXPECT_EQ(record.mode, kWakeUpLoadedOnMainThread);
    EXPECT_TRUE(Manager().IsStreamLoaded(path));
    EXPECT_EQ(Manager().GetClassIDFromPathAndFileID(path, 3), kClassIDRigidbody);
    EXPECT_EQ(Manager().GetClassIDFromPathAndFileID(path, 4), kClassIDNone);
    // Local ID 4 still gets an instance ID, because IDs are given without regard to the rows of
    // the file; availability does depend on them.
    EXPECT_FALSE(Manager().IsObjectAvailable(Manager().PathAndFileIDToInstanceID(path, 4)));
    EXPECT_EQ(Manager().LoadObject(Manager().PathAndFileIDToInstanceID(PathOf("missing"), 1)), nullptr);
}

TEST_F(PersistentManagerTest, FileReferencesGoThroughTheFilesExternalReferences)
{
    // No object is created under these IDs. They are keys: where a PPtr holds one of them, the
    // writer stores the file reference mapped to it.
    const InstanceID level2Object = -100;
    const InstanceID sharedObject = -102;
    const InstanceID beyondObject = -104;
    SerializedFileWriter writer;
    ExternalFileReference level2;
    level2.pathName = "level2";
    ExternalFileReference shared;
    shared.pathName = "sharedassets0.assets";
    writer.AddExternalReference(level2);
    // The first number counts the external references from 1 in the order they were added, and the
    // second is the local ID in that file. So {2, 7} below is local ID 7 in sharedassets0.assets.
    writer.MapReference(level2Object, FileReference{1, 4});
    writer.AddExternalReference(shared);
    writer.MapReference(sharedObject, FileReference{2, 7});
    // There are two external references, so index 3 leads nowhere. It has to load as the null ID 0
    // without disturbing the child after it.
    writer.MapReference(beyondObject, FileReference{3, 7});
    DataTransform* transform = CreateDataObject<DataTransform>();
    transform->m_Father = PPtr<DataTransform>::FromInstanceID(sharedObject);
    transform->m_Children = {PPtr<DataTransform>::FromInstanceID(beyondObject), PPtr<DataTransform>::FromInstanceID(level2Object)};
    writer.AddObject(1, *transform);
    const std::string path = WriteFile("level1", writer);
    DestroyObjectNow(transform);

    DataTransform* loaded = LoadAs<DataTransform>(Manager().PathAndFileIDToInstanceID(path, 1));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->m_Father.GetInstanceID(), Manager().PathAndFileIDToInstanceID("SharedAssets0.assets", 7));
    ASSERT_EQ(loaded->m_Children.size(), 2u);
    EXPECT_EQ(loaded->m_Children[0].GetInstanceID(), 0);
    EXPECT_EQ(loaded->m_Children[1].GetInstanceID(), Manager().PathAndFileIDToInstanceID("level2", 4));
}

TEST_F(PersistentManagerTest, DestroyedObjectsAreNotReadAgainFromTheirOpenFile)
{
    const std::string path = WriteSmallLevel("level0");
    const InstanceID bodyID = Manager().PathAndFileIDToInstanceID(path, 3);
    Object* body = Manager().LoadObject(bodyID);
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(Manager().IsObjectAvailable(bodyID));
    // Destroying the object also bars its row in the open file, so its old ID cannot bring it
    // back.
    DestroyObjectNow(body);
    EXPECT_EQ(Manager().LoadObject(bodyID), nullptr);
    EXPECT_FALSE(Manager().IsObjectAvailable(bodyID));
    // The place got a new ID, which the file still refuses.
    EXPECT_EQ(Manager().LoadObject(Manager().PathAndFileIDToInstanceID(path, 3)), nullptr);
}

TEST_F(PersistentManagerTest, UnloadingKeepsMemoryStreamsAndReopenedFilesKeepTheirIDs)
{
    const std::string first = WriteSmallLevel("level0");
    const std::string second = WriteSmallLevel("level1");
    const InstanceID bodyID = Manager().PathAndFileIDToInstanceID(first, 3);
    // Getting the files opens them, which makes them the two that the unload message counts.
    ASSERT_NE(Manager().GetSerializedFile(first), nullptr);
    ASSERT_NE(Manager().GetSerializedFile(second), nullptr);

    SerializedFileWriter archived;
    archived.AddObjectData(1, kClassIDTexture2D, Concat({LittleEndian<int32_t>(0), LittleEndian<int32_t>(2), LittleEndian<int32_t>(2), LittleEndian<int32_t>(0)}));
    Bytes bytes = archived.Build();
    // One block is enough for these few bytes. The stream is given pointers, and the bytes live
    // until the end of the test, past the closing of the stream.
    uint8_t* blocks[] = {bytes.data()};
    ASSERT_TRUE(Manager().LoadMemoryStream("archive/texture", blocks, 0, uint32_t(bytes.size())));
    EXPECT_TRUE(Manager().HasMemoryStream("archive/texture"));

    testing::internal::CaptureStdout();
    Manager().UnloadNonMemoryStreams();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Unloading 2 Unused Serialized files (Serialized files now loaded: 1 / Dirty serialized files: 0)\n"), std::string::npos);
    EXPECT_FALSE(Manager().IsStreamLoaded(first));
    EXPECT_TRUE(Manager().IsStreamLoaded("archive/texture"));

    DataTexture* texture = LoadAs<DataTexture>(Manager().PathAndFileIDToInstanceID("archive/texture", 1));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->m_Width, 2);
    // The ID was taken before the unload. Loading by it opens the file again, so a place has to
    // keep its ID while its file is closed.
    Object* body = Manager().LoadObject(bodyID);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->GetClassID(), kClassIDRigidbody);

    Manager().CloseStream("archive/texture");
    EXPECT_FALSE(Manager().HasMemoryStream("archive/texture"));
    EXPECT_FALSE(Manager().IsStreamLoaded("archive/texture"));
}

TEST_F(PersistentManagerTest, PathRemapsIgnoreCaseAndKeepTheirFirstTarget)
{
    const std::string resources = WriteSmallLevel("resources", 8.0F);
    Manager().SetPathRemap(kBuiltinResourcesPath, resources);
    // This key differs from the first only in case, so it names the same entry, and the first
    // target stays.
    Manager().SetPathRemap("Library/Corvid Default Resources", PathOf("elsewhere"));
    EXPECT_EQ(Manager().RemapPath("LIBRARY/corvid default resources"), resources);

    // The object is read from the remapped file, yet it counts as a built-in resource by the name
    // it was asked for, hence the flags 0xF.
    Object* body = Manager().LoadObject(Manager().PathAndFileIDToInstanceID("library/corvid default resources", 3));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->GetObjectFlags(), 0xF);

    Manager().SetPathRemap("library/corvid default resources", "");
    EXPECT_EQ(Manager().RemapPath("level0"), MakeAbsolutePath("level0"));
    EXPECT_EQ(Manager().RemapPath("library/corvid default resources"), MakeAbsolutePath("library/corvid default resources"));
}

TEST_F(PersistentManagerTest, RereadRestoresTheStoredFields)
{
    const std::string path = WriteSmallLevel("level0", 3.0F);
    DataRigidbody* body = LoadAs<DataRigidbody>(Manager().PathAndFileIDToInstanceID(path, 3));
    ASSERT_NE(body, nullptr);
    // The change exists only in memory; the reread puts the stored 3.0 back into the same object.
    body->m_Mass = 100;
    EXPECT_TRUE(Manager().RereadObject(*body));
    EXPECT_EQ(body->m_Mass, 3.0F);

    DataRigidbody* made = CreateDataObject<DataRigidbody>();
    LogCapture log;
    EXPECT_FALSE(Manager().RereadObject(*made));
    EXPECT_EQ(log.Count("Trying to reload asset from disk that is not stored on disk"), 1);
    // This ID has a place, but the file is not there. An object created under it gets past the
    // check for a place, which stopped the one above, and fails when it is looked for on disk.
    const InstanceID missing = Manager().PathAndFileIDToInstanceID(PathOf("gone"), 1);
    DataRigidbody* orphan = static_cast<DataRigidbody*>(CreateObjectOfClass(kClassIDRigidbody, missing, kMemBaseObject, kCreationModeNormal));
    EXPECT_FALSE(Manager().RereadObject(*orphan));
    EXPECT_EQ(log.Count("Trying to reload asset but can't find object on disk"), 1);
    EXPECT_EQ(log.Entries().back().file, "Runtime/Serialize/PersistentManager");
}
