/*
 * Exercises the map from instance IDs to objects: how objects enter it, are found, are loaded on
 * demand and leave it. The fixture installs FakeDataFiles as the source behind the map, so a
 * lookup that misses may end there, and the tests compare both the answer and the requests it
 * recorded. A test has to destroy what it creates or loads, because the map outlives the test and
 * TearDown counts what is left. The run-time ID counter is shared by the whole process too, which
 * makes the first test depend on what ran before it.
 */
#include <gtest/gtest.h>
#include <limits>
#include "Tests/Support/LogCapture.h"
#include <set>
#include "BaseClassesTestSupport.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/BaseClasses/PersistentObjectSource.h"
#include "Runtime/BaseClasses/TaggedObjectRef.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// Data files holding a set of positive IDs; loading makes the object on demand.
class FakeDataFiles : public PersistentObjectSource
{
public:
    // The request is recorded before the outcome is known, so a test can tell an ID that was asked
    // for and not found from one that was never asked for.
    Object* LoadObject(InstanceID instanceID) override
    {
        loads.push_back(instanceID);
        return fileIDs.count(instanceID) ? CreateTestObject<TestAsset>(instanceID) : nullptr;
    }
    // Keeps a list of its own and finds nothing, so a test can see which of the two load paths was
    // taken.
    Object* LoadObjectOnLoadingThread(InstanceID instanceID) override
    {
        threadedLoads.push_back(instanceID);
        return nullptr;
    }
    bool IsObjectAvailable(InstanceID instanceID) override { return fileIDs.count(instanceID) != 0; }
    // Looks the object up at the moment of the call, which records whether the source is told
    // before or after the object leaves the map.
    void MakeObjectUnpersistent(InstanceID instanceID) override
    {
        unpersisted.push_back(instanceID);
        stillRegisteredWhenUnpersisted = LookupInstanceMap(instanceID) != nullptr;
    }

    std::set<InstanceID> fileIDs;
    std::vector<InstanceID> loads;
    std::vector<InstanceID> threadedLoads;
    std::vector<InstanceID> unpersisted;
    bool stillRegisteredWhenUnpersisted = false;
};

// The source is a member of the fixture and is installed by address, so it has to be taken out
// again before the fixture dies.
class ObjectRegistry : public ::testing::Test
{
protected:
    void SetUp() override { SetPersistentObjectSource(&m_Files); }
    void TearDown() override
    {
        SetPersistentObjectSource(nullptr);
        // Each object class derives from kClassIDObject, so this counts everything still in the
        // map. Without a list to fill, the call only counts.
        EXPECT_EQ(FindAllDerivedObjects(kClassIDObject, nullptr, false), 0) << "a test left objects behind";
    }

    FakeDataFiles m_Files;
};

// Run-time IDs are negative and go down in steps of two.
TEST_F(ObjectRegistry, RuntimeIDsCountDownFromMinus12AndJumpBelowMinus10000)
{
    EXPECT_EQ(g_FirstRuntimeInstanceIDs, (std::vector<InstanceID>{-12, -14, -16}));

    Object* before = CreateTestObject<TestThing>();
    // Clamping has a visible effect only while the counter is still above -10000, so this fails
    // early if something run before has already moved it below.
    ASSERT_GT(before->GetInstanceID(), -10000);
    ClampRuntimeInstanceIDCounter();
    Object* first = CreateTestObject<TestThing>();
    // The step of two is taken from -10000, so the first ID after the clamp is -10002 and -10000
    // itself is not handed out.
    EXPECT_EQ(first->GetInstanceID(), -10002);
    // Once below, clamping changes nothing.
    ClampRuntimeInstanceIDCounter();
    Object* second = CreateTestObject<TestThing>();
    EXPECT_EQ(second->GetInstanceID(), -10004);
    for (Object* object : {before, first, second})
        DestroyObjectNow(object);
}

namespace
{
// In a child process: the counter at its last two IDs, then three objects.
void CreateAtTheEndOfTheIDSpace()
{
    // A new ID is the counter less 2. From min + 3 the first object gets min + 1, and one more
    // step would go below the smallest value and overflow.
    SetRuntimeInstanceIDCounter(std::numeric_limits<InstanceID>::min() + 3);
    LogCapture log;
    Object* last = CreateTestObject<TestThing>();
    Object* beyond = CreateTestObject<TestThing>();
    Object* further = CreateTestObject<TestThing>();
    // Two objects ask for an ID past the end, but the report may appear only once.
    const bool reported = log.Count("The run-time instance ID space is used up") == 1;
    // The outcome has to travel in the exit code, 0 if all the conditions hold and 2 if one fails.
    // Objects past the end still exist, but with kInstanceIDNone.
    exit(last->GetInstanceID() == std::numeric_limits<InstanceID>::min() + 1 && beyond->GetInstanceID() == kInstanceIDNone
            && further->GetInstanceID() == kInstanceIDNone && reported ? 0 : 2);
}
}

// The counter reports the end of its space once, instead of wrapping onto IDs in use.
TEST_F(ObjectRegistry, RuntimeIDsEndWithAReportInsteadOfWrapping)
{
    // EXPECT_EXIT runs the function in a child process, so the used-up counter does not reach the
    // tests that follow.
    EXPECT_EXIT(CreateAtTheEndOfTheIDSpace(), ::testing::ExitedWithCode(0), "");
}

// Each mode is tried with a given ID and with 0, which asks for a fresh one. Only the
// loading-thread mode leaves the map alone, and its objects are findable only after
// RegisterInstanceID.
TEST_F(ObjectRegistry, CreationModesDecideWhatEntersTheMap)
{
    struct Case { InstanceID given; CreationMode mode; bool entersMap; };
    const Case cases[] = {
        {42, kCreationModeNormal, true},
        {44, kCreationModeLoadingThread, false},
        {46, kCreationModeLockHeld, true},
        {0, kCreationModeNormal, true},
        {0, kCreationModeLoadingThread, false},   // a fresh run-time ID, entered at integration
        {0, kCreationModeLockHeld, true},
    };
    for (const Case& c : cases)
    {
        Object* object;
        {
            ObjectRegistryLock lock;  // mode 2 relies on it; the lock is recursive for the others
            object = CreateTestObject<TestAsset>(c.given, c.mode);
        }
        ASSERT_NE(object, nullptr);
        InstanceID id = object->GetInstanceID();
        if (c.given != 0)
            EXPECT_EQ(id, c.given);
        else
            EXPECT_LT(id, 0);
        // IDs are even, which keeps the lowest bit free for the tag of a TaggedObjectRef.
        EXPECT_EQ(id % 2, 0);
        EXPECT_EQ(LookupInstanceMap(id), c.entersMap ? object : nullptr) << "mode " << c.mode;
        if (!c.entersMap)
            RegisterInstanceID(object);  // what integration on the main thread does
        EXPECT_EQ(LookupInstanceMapLocked(id), object);
        DestroyObjectNow(object);
        // Destruction removes the entry, whether creation or the later registration put it there.
        EXPECT_EQ(LookupInstanceMap(id), nullptr);
    }
}

TEST_F(ObjectRegistry, ClassesWithoutFactoriesMakeNothing)
{
    // The list mixes classes that exist but cannot be created directly with numbers such as -1 and
    // 65535, which must give null and not be used as an index.
    const ClassID classIDs[] = {kClassIDObject, kClassIDNamedObject, kClassIDGameManager, kClassIDTransform, 7, -1, 300, 65535};
    for (ClassID classID : classIDs)
        EXPECT_EQ(CreateObjectOfClass(classID, 0, kMemBaseObject, kCreationModeNormal), nullptr) << classID;
    // A class that can be created shows that the nulls above come from the classes and not from
    // the other arguments.
    Object* extension = CreateObjectOfClass(kClassIDEditorExtension, 0, kMemBaseObject, kCreationModeNormal);
    ASSERT_NE(extension, nullptr);
    EXPECT_EQ(extension->GetClassID(), kClassIDEditorExtension);
    DestroyObjectNow(extension);
}

// Both objects carry the ID 48 but only the first is in the map. Removing the entry by ID alone,
// without regard to which object it names, would make the live one impossible to find.
TEST_F(ObjectRegistry, DestroyingALoadingThreadObjectKeepsTheEntryOfTheSameID)
{
    Object* live = CreateTestObject<TestAsset>(48);
    Object* duplicate = CreateTestObject<TestAsset>(48, kCreationModeLoadingThread);
    DestroyObjectNow(duplicate);
    EXPECT_EQ(LookupInstanceMap(48), live);
    DestroyObjectNow(live);
}

TEST_F(ObjectRegistry, ResolvesLiveDeadAndNotYetLoadedReferences)
{
    m_Files.fileIDs = {60};
    EXPECT_EQ(ResolveObjectReference(0), nullptr);
    EXPECT_TRUE(m_Files.loads.empty());

    Object* live = CreateTestObject<TestAsset>();
    // The ID is copied first because the object cannot be asked once it is destroyed.
    InstanceID liveID = live->GetInstanceID();
    EXPECT_EQ(ResolveObjectReference(liveID), live);
    DestroyObjectNow(live);
    // A dead run-time object is never looked for in the files.
    EXPECT_EQ(ResolveObjectReference(liveID), nullptr);
    EXPECT_TRUE(m_Files.loads.empty());

    Object* loaded = ResolveObjectReference(60);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetInstanceID(), 60);
    // The second resolve finds the object in the map, so the list of loads still holds a single
    // 60.
    EXPECT_EQ(ResolveObjectReference(60), loaded);
    EXPECT_EQ(m_Files.loads, std::vector<InstanceID>{60});

    EXPECT_EQ(ResolveObjectReference(62), nullptr);  // no file holds it
    EXPECT_EQ(m_Files.loads, (std::vector<InstanceID>{60, 62}));

    EXPECT_TRUE(IsObjectAvailable(60));
    // With the files emptied, only the map can vouch for 60. Once the object is destroyed, neither
    // can.
    m_Files.fileIDs.clear();
    EXPECT_TRUE(IsObjectAvailable(60));  // live in the map
    DestroyObjectNow(loaded);
    EXPECT_FALSE(IsObjectAvailable(60));
    EXPECT_FALSE(IsObjectAvailable(0));
}

TEST_F(ObjectRegistry, WithoutADataSourceNothingLoads)
{
    SetPersistentObjectSource(nullptr);
    EXPECT_EQ(ResolveObjectReference(64), nullptr);
    EXPECT_EQ(LoadObjectByInstanceID(64), nullptr);
    EXPECT_FALSE(IsObjectAvailable(64));
}

TEST_F(ObjectRegistry, DestroyingAPersistentObjectTellsTheFilesFirst)
{
    Object* asset = CreateTestObject<TestAsset>(70);
    asset->SetIsPersistent(true);
    DestroyObjectNow(asset);
    EXPECT_EQ(m_Files.unpersisted, std::vector<InstanceID>{70});
    // The source hears of the destruction while the ID still leads to the object.
    EXPECT_TRUE(m_Files.stillRegisteredWhenUnpersisted);
    EXPECT_EQ(LookupInstanceMap(70), nullptr);

    Object* transient = CreateTestObject<TestAsset>(72);
    DestroyObjectNow(transient);
    // The count stays at one because an object that is not persistent is not reported to the
    // source.
    EXPECT_EQ(m_Files.unpersisted.size(), 1u);
    DestroyObjectNow(nullptr);
}

// A tagged reference is one word that holds either an ID or an address, and resolving turns the
// first into the second.
TEST_F(ObjectRegistry, TaggedReferencesResolveOnceAndKeepTheAddress)
{
    Object* asset = CreateTestObject<TestAsset>(44);
    Object* runtime = CreateTestObject<TestThing>();

    TaggedObjectRef tagged = TaggedObjectRef::FromInstanceID(44);
    // The lowest bit marks an ID, so 44 is stored as 45. Addresses of objects are even and cannot
    // be mistaken for one.
    EXPECT_EQ(tagged.GetWord(), uintptr_t(44 | 1));
    EXPECT_EQ(TaggedObjectRefToInstanceID(tagged), 44);
    EXPECT_EQ(ResolveTaggedObjectRef(tagged), asset);
    // Resolving writes the address back into the reference. The ID asked for next therefore comes
    // from the object.
    EXPECT_EQ(tagged.GetWord(), reinterpret_cast<uintptr_t>(asset));
    EXPECT_EQ(TaggedObjectRefToInstanceID(tagged), 44);

    // Negative IDs survive the tag in a pointer-sized word.
    TaggedObjectRef negative = TaggedObjectRef::FromInstanceID(runtime->GetInstanceID());
    EXPECT_EQ(TaggedObjectRefToInstanceID(negative), runtime->GetInstanceID());
    EXPECT_EQ(ResolveTaggedObjectRef(negative), runtime);

    TaggedObjectRef missing = TaggedObjectRef::FromInstanceID(46);
    EXPECT_EQ(ResolveTaggedObjectRef(missing), nullptr);
    // A reference that cannot be resolved becomes null, and its ID 46 is lost with it.
    EXPECT_EQ(missing.GetWord(), 0u);
    EXPECT_EQ(TaggedObjectRefToInstanceID(missing), 0);
    // The ID 0 is not tagged; 0 | 1 would give a word that no longer looks like null.
    EXPECT_EQ(TaggedObjectRef::FromInstanceID(0).GetWord(), 0u);

    DestroyObjectNow(asset);
    DestroyObjectNow(runtime);
}

TEST_F(ObjectRegistry, FindsDerivedObjectsAndClearsLoadedIDs)
{
    std::vector<Object*> made = {CreateTestObject<TestAsset>(), CreateTestObject<TestThing>(), CreateTestObject<TestAsset>(80), CreateTestObject<TestAsset>()};

    // The list starts with a foreign entry to show that results are appended and nothing is
    // cleared.
    std::vector<InstanceID> assets = {123};
    EXPECT_EQ(FindAllDerivedObjects(kClassIDNamedObject, &assets, true), 3);
    // Sorted by ID, the object made later comes first, because run-time IDs count down; the
    // positive 80 comes last.
    EXPECT_EQ(assets, (std::vector<InstanceID>{123, made[3]->GetInstanceID(), made[0]->GetInstanceID(), 80}));
    EXPECT_EQ(FindAllDerivedObjects(kClassIDEditorExtension, nullptr, false), 4);
    EXPECT_EQ(FindAllDerivedObjects(kClassIDComponent, nullptr, false), 0);

    std::vector<Object*> pointers;
    EXPECT_EQ(FindAllDerivedObjectPointers(kClassIDNamedObject, &pointers, true), 3);
    EXPECT_EQ(pointers, (std::vector<Object*>{made[3], made[0], made[2]}));

    // IDs of live objects are set to 0, so 80 and the ID of made[1] vanish. Nothing is loaded for
    // 82, so it stays.
    InstanceID wanted[] = {80, 82, made[1]->GetInstanceID(), 0};
    {
        ObjectRegistryLock lock;
        ClearLoadedInstanceIDs(wanted, 4);
    }
    EXPECT_EQ(std::vector<InstanceID>(wanted, wanted + 4), (std::vector<InstanceID>{0, 82, 0, 0}));

    for (Object* object : made)
        DestroyObjectNow(object);
}

TEST_F(ObjectRegistry, OtherThreadsLookUpUnderTheLockThenLoadThere)
{
    m_Files.fileIDs = {90};
    Object* live = CreateTestObject<TestAsset>(88);
    // The thread writes into this local, so it has to stay alive until Join. The results and the
    // recorded loads are read only after that.
    struct Found { Object* live; Object* missing; } found = {};
    Thread loader;
    // The lambda captures nothing so that it converts to a plain function pointer; its result goes
    // out through the data argument.
    loader.Start([](void* data) -> void* {
        Found* result = static_cast<Found*>(data);
        result->live = FindObjectByInstanceID(88);
        result->missing = FindObjectByInstanceID(90);
        return nullptr;
    }, &found);
    loader.Join();
    EXPECT_EQ(found.live, live);
    EXPECT_EQ(found.missing, nullptr);
    EXPECT_EQ(m_Files.threadedLoads, std::vector<InstanceID>{90});
    EXPECT_TRUE(m_Files.loads.empty());

    // The main thread loads on demand instead.
    Object* loaded = FindObjectByInstanceID(90);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(m_Files.loads, std::vector<InstanceID>{90});
    DestroyObjectNow(loaded);
    DestroyObjectNow(live);
}
}
