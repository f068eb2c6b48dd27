/*
 * Checks the class registry through its free functions: ancestry between class IDs, collecting
 * derived IDs, lookup by name or ID, and what a second registration does. The registry is global
 * and is already filled when the tests start, so most of them only read it. Two tests change it,
 * one with callbacks under an unused ID and one with the preset class count. Both restore the
 * state in their last lines, because other tests compare against it and may run in any order.
 */
#include <gtest/gtest.h>
#include "BaseClassesTestSupport.h"
#include "Runtime/BaseClasses/ClassRegistry.h"

namespace
{
TEST(ClassRegistry, DerivedFromMatrixAnswersAncestry)
{
    struct Case { ClassID derived; ClassID base; bool expected; };
    const Case cases[] = {
        {4, 2, true},      // Transform is a Component
        {2, 4, false},
        {4, 18, true},     // through Component to EditorExtension
        {23, 25, true},    // MeshRenderer under the abstract Renderer
        {28, 27, true},    // Texture2D under the abstract Texture
        {89, 130, true},   // Cubemap: Texture2D, Texture, NamedObject
        {143, 56, true},
        {5, 3, false},     // global and level managers are separate branches
        {29, 6, false},
        {TestAsset::kClassID, kClassIDNamedObject, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsClassIDDerivedFrom(c.derived, c.base), c.expected) << c.derived << " from " << c.base;

    std::vector<ClassID> all;
    CollectDerivedClassIDs(kClassIDObject, all, false);
    // Abstract classes and Object itself are in this count, along with the three test classes, so
    // it changes whenever a class is registered or dropped.
    EXPECT_EQ(all.size(), 75u + 3u);
    for (ClassID id : all)
    {
        // A registered class counts as derived from itself, and each chain ends at Object.
        EXPECT_TRUE(IsClassIDDerivedFrom(id, id)) << id;
        EXPECT_TRUE(IsClassIDDerivedFrom(id, kClassIDObject)) << id;
    }
}

TEST(ClassRegistry, IDsOutsideTheRegistryAreDerivedFromNothing)
{
    // Data files can carry any 16-bit class ID.
    const ClassID outside[] = {-1, -2, -32768, 7, 220, kPlayerClassCount, 32767, 65535};
    // The values cover negative IDs, IDs with no class, the table size as the first index past the
    // end, and the limits of signed and unsigned 16-bit numbers. The lookup has to bound both
    // arguments before it indexes anything.
    for (ClassID id : outside)
    {
        EXPECT_FALSE(IsClassIDDerivedFrom(id, kClassIDObject)) << id;
        EXPECT_FALSE(IsClassIDDerivedFrom(kClassIDTransform, id)) << id;
        // Being derived from itself holds for registered classes alone.
        EXPECT_FALSE(IsClassIDDerivedFrom(id, id)) << id;
    }
}

TEST(ClassRegistry, CollectsDerivedClassIDsInAscendingOrder)
{
    std::vector<ClassID> concrete;
    // With true, abstract classes are left out: Collider (56) is missing here but heads the second
    // list, since the class asked about is itself a candidate.
    CollectDerivedClassIDs(kClassIDCollider, concrete, true);
    EXPECT_EQ(concrete, (std::vector<ClassID>{64, 65, 135, 143}));

    std::vector<ClassID> all;
    CollectDerivedClassIDs(kClassIDCollider, all, false);
    EXPECT_EQ(all, (std::vector<ClassID>{56, 64, 65, 135, 143}));

    // Appends to what the vector holds.
    std::vector<ClassID> textures = {-5};
    // Texture (27) is abstract and left out, while Cubemap (89) is found although it derives
    // through Texture2D (28).
    CollectDerivedClassIDs(kClassIDTexture, textures, true);
    EXPECT_EQ(textures, (std::vector<ClassID>{-5, 28, 84, 89}));
}

TEST(ClassRegistry, LooksUpNamesAndRecords)
{
    EXPECT_EQ(ClassNameToClassID("GameObject"), 1);
    EXPECT_EQ(ClassNameToClassID(std::string("LODGroup")), 205);
    // Failed name lookups give -1 and failed ID lookups an empty name, so callers test for these
    // values and not for an error.
    EXPECT_EQ(ClassNameToClassID("NoSuchClass"), -1);
    EXPECT_EQ(ClassNameToClassID(static_cast<const char*>(nullptr)), -1);
    EXPECT_EQ(ClassIDToClassName(7), "");
    EXPECT_EQ(ClassIDToClassName(-1), "");
    EXPECT_EQ(ClassIDToClassName(130), "NamedObject");
    EXPECT_EQ(FindClassInfo(7), nullptr);
    EXPECT_EQ(GetSuperClassID(kClassIDTransform), kClassIDComponent);
    // Object is its own superclass here although its record has a null base, so a walk by ID must
    // stop at Object and not wait for an invalid ID.
    EXPECT_EQ(GetSuperClassID(kClassIDObject), kClassIDObject);
    EXPECT_EQ(GetClassCount(), kPlayerClassCount);
}

TEST(ClassRegistry, RegistrationRegistersBasesFirstAndOnlyOnce)
{
    const ClassInfo* asset = FindClassInfo(TestAsset::kClassID);
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->base, FindClassInfo(kClassIDNamedObject));
    // EditorExtension was registered by its own function on NamedObject's demand, factory included.
    EXPECT_NE(FindClassInfo(kClassIDEditorExtension)->factory, nullptr);
    EXPECT_TRUE(FindClassInfo(kClassIDNamedObject)->isAbstract);
    EXPECT_EQ(FindClassInfo(kClassIDObject)->base, nullptr);
    EXPECT_EQ(FindClassInfo(kClassIDObject)->factory, nullptr);

    TestAsset::RegisterClass();
    // A taken ID refuses a different base, name and factory. The record keeps its address and
    // contents, and the refused name cannot be looked up.
    RegisterClassInfo(TestAsset::kClassID, kClassIDObject, "Other", 1, nullptr, true);
    EXPECT_EQ(FindClassInfo(TestAsset::kClassID), asset);
    EXPECT_EQ(asset->className, "TestAsset");
    EXPECT_EQ(asset->base, FindClassInfo(kClassIDNamedObject));
    EXPECT_EQ(ClassNameToClassID("Other"), -1);
}

// One counter for each callback, at file scope because the callbacks are plain functions that take
// no arguments.
int s_PostInitRuns[2];
void FirstPostInit() { ++s_PostInitRuns[0]; }
void SecondPostInit() { ++s_PostInitRuns[1]; }

TEST(ClassRegistry, DuplicateCallbacksReportOnceAndTheLaterWin)
{
    const ClassID unusedID = 210;
    {
        LogCapture log;
        RegisterClassCallbacks(unusedID, nullptr, &FirstPostInit, nullptr);
        // The second registration is reported and still replaces the first, so the run below
        // reaches SecondPostInit alone.
        RegisterClassCallbacks(unusedID, nullptr, &SecondPostInit, nullptr);
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].message, "ClassID: 210 is already registered. ClassID's have to be unique");
        EXPECT_EQ(log.Entries()[0].file, "Runtime/BaseClasses/BaseObject");
        EXPECT_EQ(log.Entries()[0].mode, 0x8011);
    }
    RunClassPostInitCallbacks();
    EXPECT_EQ(s_PostInitRuns[0], 0);
    EXPECT_EQ(s_PostInitRuns[1], 1);
    // Null callbacks take SecondPostInit off the ID, so later runs of the post-init callbacks do
    // not count here.
    RegisterClassCallbacks(unusedID, nullptr, nullptr, nullptr);
}

TEST(ClassRegistry, TooLowPresetCountIsReportedAndGrown)
{
    {
        LogCapture log;
        // 100 lies below the highest registered ID, LODGroup's 205, so the table is sized to 205 +
        // 1 = 206 instead.
        RegisterMaximumClassID(100);
        InitializeClassRegistry();
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].message, "Predefined maximum classID is too low. Please change RegisterMaximumClassID in RegisterAllClasses to the highest possible classID used in a player + 1.");
        EXPECT_EQ(log.Entries()[0].mode, 0x8011);
        // Every registered class still lies inside the matrix.
        EXPECT_EQ(GetClassCount(), 206);
        EXPECT_TRUE(IsClassIDDerivedFrom(kClassIDLODGroup, kClassIDComponent));
    }
    {
        LogCapture log;
        // The preset and the table are put back, since other tests expect GetClassCount() to equal
        // kPlayerClassCount.
        RegisterMaximumClassID(kPlayerClassCount);
        InitializeClassRegistry();
        EXPECT_TRUE(log.Entries().empty());
        EXPECT_EQ(GetClassCount(), kPlayerClassCount);
        EXPECT_TRUE(IsClassIDDerivedFrom(kClassIDLODGroup, kClassIDComponent));
    }
}
}
