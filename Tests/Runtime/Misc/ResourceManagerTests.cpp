/*
 * Checks the table of built-in resources, the lookups in it and the serialization of
 * ResourceManager. The fixture fills a new registry for each test, with BuiltinInstanceID
 * supplying the instance ID of every entry. A test that needs a loaded resource creates a live
 * object under the entry's ID, and the lookup finds it through that ID. The last test leaves the
 * table alone and sends a container and a dependency list through a write and a read.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include "Tests/Runtime/Misc/SettingsTestSupport.h"
#include "Support/LogCapture.h"

namespace
{
// Paths handed to BuiltinInstanceID, one per call. The fixture clears the list before it fills the
// registry, so it holds the calls of the current test alone.
std::vector<std::string> s_AskedPaths;

// Built-in objects get IDs far from the run-time ones.
InstanceID BuiltinInstanceID(const std::string& path, int32_t localFileID)
{
    s_AskedPaths.push_back(path);
    // Only the file ID enters the result, so a test can work out the ID again without the path:
    // file ID 6 gives 1000012 and 10102 gives 1020204.
    return 1000000 + 2 * localFileID;
}

// The class is part of the search because names repeat: Arial.ttf stands in the table three times.
// The result points into the registry's own vector, or is null when no entry matches.
const BuiltinResourceManager::Resource* FindEntry(const BuiltinResourceManager& registry, const char* name, ClassID classID)
{
    for (const BuiltinResourceManager::Resource& entry : registry.GetResources())
        if (strcmp(entry.name, name) == 0 && entry.classID == classID)
            return &entry;
    return nullptr;
}

class BuiltinResourcesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Cleared before the next call, which fills the list again through the callback.
        s_AskedPaths.clear();
        m_Registry.InitializeBuiltinResources(&BuiltinInstanceID);
    }

    // A live object standing where the resources file would provide the entry's object.
    ObjectHandle<TestResource> Provide(const char* name, ClassID entryClass, ClassID objectClass)
    {
        // The name and entryClass must be in the table, since the entry is used without a check.
        // An objectClass that differs from entryClass puts an object of the wrong type under the
        // entry's ID. The caller must keep the handle for as long as lookups should find the
        // object.
        return MakeObject<TestResource>(objectClass, FindEntry(m_Registry, name, entryClass)->instanceID);
    }

    BuiltinResourceManager m_Registry;
};
}

TEST(BuiltinResourcesBeforeStartUp, AnswerNullSilently)
{
    // This registry is never initialised, so the lookup has no entry to work from. That must stay
    // silent, unlike an entry whose object is missing, which is logged.
    BuiltinResourceManager registry;
    LogCapture log;
    EXPECT_EQ(registry.GetBuiltinResource(kClassIDShader, "Internal-Halo.shader"), nullptr);
    EXPECT_TRUE(log.Take().empty());
}

TEST_F(BuiltinResourcesTest, TableIsSortedByNameThenClassWithItsFileIDs)
{
    const std::vector<BuiltinResourceManager::Resource>& entries = m_Registry.GetResources();
    // 113 entries, and the ID function is asked exactly once for each.
    EXPECT_EQ(entries.size(), 64u + 49u);
    EXPECT_EQ(s_AskedPaths.size(), entries.size());
    EXPECT_TRUE(std::all_of(s_AskedPaths.begin(), s_AskedPaths.end(), [](const std::string& p) { return p == "Library/corvid default resources"; }));
    // The comparison of neighbours is strict, so a repeated pair of name and class fails as well
    // as a wrong order. strcmp compares bytes and puts capitals before small letters, which is why
    // skybox.shader can come last.
    for (size_t i = 1; i < entries.size(); ++i)
    {
        const int order = strcmp(entries[i - 1].name, entries[i].name);
        EXPECT_TRUE(order < 0 || (order == 0 && entries[i - 1].classID < entries[i].classID)) << entries[i].name;
    }

    // The font's three classes sit together: Material, Texture2D, Font.
    const BuiltinResourceManager::Resource* material = FindEntry(m_Registry, "Arial.ttf", kClassIDMaterial);
    // Stops the test here, because the next lines index from this pointer.
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material[1].classID, kClassIDTexture2D);
    EXPECT_EQ(material[2].classID, kClassIDFont);
    // Both pointers lie in the same vector, so comparing them compares table positions. Capital G
    // sorts before small b.
    EXPECT_LT(FindEntry(m_Registry, "GameSkin/GameSkin.guiskin", kClassIDMonoBehaviour), FindEntry(m_Registry, "GameSkin/box.png", kClassIDTexture2D));
    EXPECT_STREQ(entries.back().name, "skybox.shader");

    struct Row { const char* name; ClassID classID; int32_t localFileID; };
    const Row rows[] = {
        {"Normal-VertexLit.shader", kClassIDShader, 6}, {"Normal-DiffuseFast.shader", kClassIDShader, 1},
        {"Internal-Halo.shader", kClassIDShader, 105}, {"Particle VertexLit Blended.shader", kClassIDShader, 208},
        {"Font.shader", kClassIDShader, 10101}, {"Soft.psd", kClassIDTexture2D, 10001},
        {"Arial.ttf", kClassIDFont, 10102}, {"Arial.ttf", kClassIDTexture2D, 10103}, {"New-Plane.fbx", kClassIDMesh, 10209},
        {"Default-Diffuse.mat", kClassIDMaterial, 10302}, {"GameSkin/GameSkin.guiskin", kClassIDMonoBehaviour, 11000},
        {"GameSkin/slidert humb hover.png", kClassIDTexture2D, 11012}, {"GUISkin", kClassIDMonoScript, 12001},
    };
    for (const Row& row : rows)
    {
        const BuiltinResourceManager::Resource* entry = FindEntry(m_Registry, row.name, row.classID);
        ASSERT_NE(entry, nullptr) << row.name;
        EXPECT_EQ(entry->localFileID, row.localFileID) << row.name;
        // The empty path is enough, as the ID does not depend on it. The call also adds to
        // s_AskedPaths, so it has to come after the checks on that list.
        EXPECT_EQ(entry->instanceID, BuiltinInstanceID("", row.localFileID)) << row.name;
    }
}

TEST_F(BuiltinResourcesTest, LookupNeedsTheExactClass)
{
    // Three live objects under one name, told apart only by class. The handles keep them alive
    // through the lookups.
    ObjectHandle<TestResource> material = Provide("Arial.ttf", kClassIDMaterial, kClassIDMaterial);
    ObjectHandle<TestResource> texture = Provide("Arial.ttf", kClassIDTexture2D, kClassIDTexture2D);
    ObjectHandle<TestResource> font = Provide("Arial.ttf", kClassIDFont, kClassIDFont);
    LogCapture log;
    EXPECT_EQ(m_Registry.GetBuiltinResource(kClassIDMaterial, "Arial.ttf"), material.get());
    EXPECT_EQ(m_Registry.GetBuiltinResource(kClassIDTexture2D, "Arial.ttf"), texture.get());
    EXPECT_EQ(m_Registry.GetBuiltinResource(kClassIDFont, "Arial.ttf"), font.get());
    // None of these pairs is in the table. Texture fails although it is the base class of
    // Texture2D, and the name must match in full and in case. A pair that is not in the table
    // returns null without a log entry.
    EXPECT_EQ(m_Registry.GetBuiltinResource(kClassIDShader, "Arial.ttf"), nullptr);
    EXPECT_EQ(m_Registry.GetBuiltinResource(kClassIDTexture, "Arial.ttf"), nullptr);
    EXPECT_EQ(m_Registry.GetBuiltinResource(kClassIDFont, "Arial"), nullptr);
    EXPECT_EQ(m_Registry.GetBuiltinResource(kClassIDFont, "arial.ttf"), nullptr);
    EXPECT_TRUE(log.Take().empty());
}

TEST_F(BuiltinResourcesTest, MissingOrMistypedObjectIsReported)
{
    // A live object under the texture's ID, but of class Mesh. Decal.shader gets no object at all,
    // and both cases must end in the same message.
    ObjectHandle<TestResource> mesh = Provide("Soft.psd", kClassIDTexture2D, kClassIDMesh);
    LogCapture log;
    for (auto [classID, name] : {std::pair<ClassID, const char*>{kClassIDShader, "Decal.shader"}, {kClassIDTexture2D, "Soft.psd"}})
    {
        EXPECT_EQ(m_Registry.GetBuiltinResource(classID, name), nullptr);
        // Taken in each round, so the expected single entry belongs to the name just looked up.
        const std::vector<LogCapture::Entry> entries = log.Take();
        ASSERT_EQ(entries.size(), 1u) << name;
        EXPECT_EQ(entries[0].message, std::string("The resource ") + name + " could not be loaded from the resource file!");
        EXPECT_EQ(entries[0].file, "Runtime/Misc/ResourceManager");
        EXPECT_EQ(entries[0].mode, kLogModeError);
    }
}

TEST(ResourceManagerTests, RoundTripKeepsPathOrderAndSortsDependencies)
{
    ObjectHandle<ResourceManager> manager = MakeObject<ResourceManager>();
    typedef PPtr<Object> Ref;
    // No objects are made under these IDs; the test compares the numbers alone. The key "a" goes
    // in twice, with the larger ID first, to show whether the order among equal keys survives.
    manager->m_Container.insert({"b", Ref::FromInstanceID(40)});
    manager->m_Container.insert({"a", Ref::FromInstanceID(22)});
    manager->m_Container.insert({"a", Ref::FromInstanceID(8)});
    manager->m_DependentAssets = {
        {Ref::FromInstanceID(30), {Ref::FromInstanceID(2)}},
        {Ref::FromInstanceID(10), {}},
        {Ref::FromInstanceID(20), {Ref::FromInstanceID(4), Ref::FromInstanceID(6)}},
    };
    EXPECT_TRUE(manager->SkipsCollectorTraversal());

    ObjectHandle<ResourceManager> copy = RoundTrip(*manager);
    std::vector<std::pair<std::string, InstanceID>> container;
    for (const auto& entry : copy->m_Container)
        container.push_back({entry.first, entry.second.GetInstanceID()});
    // Keys come back sorted, while equal keys keep their insertion order: 22 stays ahead of 8.
    EXPECT_EQ(container, (std::vector<std::pair<std::string, InstanceID>>{{"a", 22}, {"a", 8}, {"b", 40}}));
    std::vector<InstanceID> objects;
    for (const ResourceManager::Dependency& dependency : copy->m_DependentAssets)
        objects.push_back(dependency.m_Object.GetInstanceID());
    EXPECT_EQ(objects, (std::vector<InstanceID>{10, 20, 30}));
    // After sorting, index 1 is object 20, which was written with dependencies 4 and 6. The count
    // shows that each list moved along with its object.
    EXPECT_EQ(copy->m_DependentAssets[1].m_Dependencies.size(), 2u);
    // Writing leaves the stored order alone.
    EXPECT_EQ(manager->m_DependentAssets[0].m_Object.GetInstanceID(), 30);
}
