/*
 * Tests two rename tables: one maps an old type name to the new names it may become, the other
 * maps a class and its new field name to the old field names. Each test registers entries first,
 * then asks the IsAllowed functions for a verdict or reads the table itself to check its order.
 * The tables are shared by the tests and are not cleared here, so registering the same entry again
 * must not add a second one.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "Runtime/Serialize/SerializationRenames.h"

namespace
{
struct TypeNameCase
{
    const char* oldTypeName;
    const char* newTypeName;
    bool allowed;
};

struct FieldNameCase
{
    const char* className;
    const char* oldFieldName;
    const char* newFieldName;
    bool allowed;
};
}

TEST(SerializationRenames, TypeNameConversionsAllowOnlyTheRegisteredDirection)
{
    RegisterPersistentTypeNameConversions();
    // One old name may have several targets, as PPtr<FileTexture> does, so a match on the first
    // entry found is not enough. The last row cuts a valid target short by one character, which
    // must not pass as a prefix match.
    const TypeNameCase cases[] = {
        {"PPtr<TransformComponent>", "PPtr<Transform>", true},
        {"PPtr<FileTexture>", "PPtr<Texture2D>", true},
        {"PPtr<FileTexture>", "PPtr<Texture>", true},
        {"PPtr<EditorExtension>", "PPtr<Object>", true},
        {"map", "vector", true},
        {"TypelessData", "dynamic_array", true},
        {"PPtr<Transform>", "PPtr<TransformComponent>", false}, // not the other way round
        {"vector_map", "vector", false},                        // not chained through "map"
        {"Vector3f", "Vector3f", false},
        {"vector3f", "Vector2f", false},                        // names compare exactly
        {"PPtr<FileTexture>", "PPtr<Texture2", false},
    };
    for (const TypeNameCase& c : cases)
        EXPECT_EQ(c.allowed, IsAllowedTypeNameConversion(c.oldTypeName, c.newTypeName)) << c.oldTypeName << " -> " << c.newTypeName;
}

TEST(SerializationRenames, TypeNameConversionsAreByteOrderedAndKeepRegistrationOrderPerOldName)
{
    RegisterPersistentTypeNameConversions();
    // Registering the engine's table again adds nothing.
    RegisterPersistentTypeNameConversions();
    const TypeNameConversions& table = GetTypeNameConversions();
    // The count is exact, so a change to the engine's table has to be matched here. It also shows
    // that the second registration left no duplicates, which a table with several entries per key
    // could otherwise hold.
    EXPECT_EQ(20u, table.size());

    std::vector<std::string> vector3fTargets;
    const auto range = table.equal_range("Vector3f");
    for (auto it = range.first; it != range.second; ++it)
        vector3fTargets.push_back(it->second);
    // Comparing whole vectors checks the order as well as the content: Vector4f before Vector2f
    // would fail.
    EXPECT_EQ((std::vector<std::string>{"Vector2f", "Vector4f"}), vector3fTargets);
    EXPECT_EQ(2u, table.count("PPtr<FileTexture>"));

    // Byte order: upper-case names sort before lower-case ones.
    std::vector<std::string> keys;
    // Equal keys are neighbours in the ordered table, so comparing with the last key kept is
    // enough to drop repeats. PPtr<FileTexture> has two entries but gives one key.
    for (const auto& entry : table)
        if (keys.empty() || keys.back() != entry.first)
            keys.push_back(entry.first);
    const auto position = [&](const char* key) { return std::find(keys.begin(), keys.end(), key) - keys.begin(); };
    EXPECT_LT(position("PPtr<Script>"), position("TypelessData"));
    // 'V' is 0x56 and 'd' is 0x64, so bytes put Vector3f first; an order that ignored case would
    // put deque first.
    EXPECT_LT(position("Vector3f"), position("deque"));
    EXPECT_LT(position("vector_map"), position("vector_set"));
}

TEST(SerializationRenames, FieldRenamesMatchClassOldAndNewNameExactly)
{
    RegisterEngineFieldNameConversions();
    // Class, old name and new name must all belong to one entry. The last row joins two names that
    // are both registered for PlayerSettings, but in different entries, width and height.
    const FieldNameCase cases[] = {
        {"Animation", "m_PlayFixedFrameRate", "m_AnimatePhysics", true},
        {"Animation", "m_AnimateIfVisible", "m_AnimateOnlyIfVisible", true},
        {"AnimationClip", "m_UseCompression", "m_Compressed", true},
        {"Camera", "is ortho graphic", "orthographic", true},
        {"RenderSettings", "m_Ambient", "m_AmbientLight", true},
        {"PhysicsManager", "m_BounceTreshold", "m_BounceThreshold", true},
        {"MeshFilter", "m_LodMesh", "m_Mesh", true},
        {"PlayerSettings", "defaultWebScreenHeight", "defaultScreenHeightWeb", true},
        {"GUISkin", "customStyles", "m_CustomStyles", true},
        {"Animation", "m_AnimatePhysics", "m_PlayFixedFrameRate", false},      // reversed
        {"AnimationClip", "m_PlayFixedFrameRate", "m_AnimatePhysics", false},  // another class
        {"animation", "m_PlayFixedFrameRate", "m_AnimatePhysics", false},
        {"PlayerSettings", "defaultWebScreenWidth", "defaultScreenHeightWeb", false},
    };
    for (const FieldNameCase& c : cases)
        EXPECT_EQ(c.allowed, IsAllowedNameConversion(c.className, c.oldFieldName, c.newFieldName))
            << c.className << ": " << c.oldFieldName << " -> " << c.newFieldName;

    // The lookup goes by the new name, so asking with the old one finds nothing. No match is
    // reported as a null pointer, not as an empty set.
    EXPECT_EQ(nullptr, FindOldFieldNames("Camera", "is ortho graphic"));
    EXPECT_EQ(nullptr, FindOldFieldNames("Transform", "m_LocalPosition"));
    const OldFieldNames* oldNames = FindOldFieldNames("PlayerSettings", "defaultScreenWidthWeb");
    ASSERT_NE(nullptr, oldNames);
    EXPECT_EQ(OldFieldNames{"defaultWebScreenWidth"}, *oldNames);
}

TEST(SerializationRenames, FieldRenamesOrderByClassThenFieldAndCollectEveryOldName)
{
    // The old names arrive unsorted and a_Old arrives twice, yet they must come out sorted and
    // unique: 'Z' (0x5A) is before 'a' (0x61), which is before 'b'. The entries stay in the shared
    // table, so the class names used here must not be those of engine classes.
    RegisterAllowNameConversion("TestRenamed", "b_Old", "m_Field");
    RegisterAllowNameConversion("TestRenamed", "a_Old", "m_Field");
    RegisterAllowNameConversion("TestRenamed", "Z_Old", "m_Field");
    RegisterAllowNameConversion("TestRenamed", "a_Old", "m_Field");
    RegisterAllowNameConversion("TestRenamed", "x_Old", "m_Another");
    // a_Field sorts before both m_ names, so this entry would come first if the field were
    // compared before the class.
    RegisterAllowNameConversion("TestRenamedClass", "y_Old", "a_Field");

    const OldFieldNames* oldNames = FindOldFieldNames("TestRenamed", "m_Field");
    ASSERT_NE(nullptr, oldNames);
    EXPECT_EQ((std::vector<std::string>{"Z_Old", "a_Old", "b_Old"}), std::vector<std::string>(oldNames->begin(), oldNames->end()));

    // The class name decides first: "TestRenamed" entries all come before "TestRenamedClass".
    std::vector<ClassFieldName> keys;
    // With a start position of 0, rfind can match only at the beginning, so this is a prefix test.
    // It takes both test classes and skips engine entries that another test may have registered.
    for (const auto& entry : GetFieldNameConversions())
        if (entry.first.first.rfind("TestRenamed", 0) == 0)
            keys.push_back(entry.first);
    const std::vector<ClassFieldName> expected = {
        {"TestRenamed", "m_Another"}, {"TestRenamed", "m_Field"}, {"TestRenamedClass", "a_Field"}};
    EXPECT_EQ(expected, keys);
}
