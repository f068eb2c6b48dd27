#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <thread>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Utilities/File.h"
#include "Support/EngineObjects.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

using Corvid::Component;
using Corvid::GameObject;

namespace
{
class BuiltinResourcesLoadingTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegisterMaximumClassID(kPlayerClassCount);
        RegisterTestClass<GameObject>();
        RegisterTestClass<Component>();
        InitializeClassRegistry();
    }

    void SetUp() override
    {
        char folder[] = "/tmp/corvid-builtin-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_Folder = folder;
    }

    void TearDown() override { RemovePathRecursive(m_Folder); }

    // A game object with one component, at local IDs 1 and 2.
    std::string WriteGameObjectFile()
    {
        GameObject* gameObject = NewObject<GameObject>("Default");
        Component* component = NewObject<Component>();
        gameObject->AttachComponent(*component);
        SerializedFileWriter writer;
        writer.AddObject(1, *gameObject);
        writer.AddObject(2, *component);
        const std::string path = m_Folder + "/resources";
        EXPECT_TRUE(writer.WriteFile(path));
        DestroyObjectNow(component);
        DestroyObjectNow(gameObject);
        return path;
    }

    std::string m_Folder;
};
}

// Objects of the built-in resources get all object flags, a game object passing
// them to its components. Read on the loading thread, the components must not
// be loaded into the instance map from there: the flags follow at integration.
TEST_F(BuiltinResourcesLoadingTest, GameObjectReadOnTheLoadingThreadFlagsItsComponentsAtIntegration)
{
    const std::string path = WriteGameObjectFile();
    PathNamePersistentManager manager(2);
    manager.SetPathRemap(kBuiltinResourcesPath, path);
    const InstanceID gameObjectID = manager.PathAndFileIDToInstanceID(kBuiltinResourcesPath, 1);
    const InstanceID componentID = manager.PathAndFileIDToInstanceID(kBuiltinResourcesPath, 2);

    std::thread([&] { EXPECT_EQ(manager.LoadFileCompletelyThreaded(kBuiltinResourcesPath, nullptr, nullptr, -1, false, nullptr), 0); }).join();
    EXPECT_EQ(LookupInstanceMap(componentID), nullptr);
    manager.IntegrateLoadedObjects();

    GameObject* gameObject = static_cast<GameObject*>(LookupInstanceMap(gameObjectID));
    Object* component = LookupInstanceMap(componentID);
    ASSERT_NE(gameObject, nullptr);
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(gameObject->GetComponentAtIndex(0), component);
    EXPECT_EQ(gameObject->GetObjectFlags(), int(kObjectFlagsMask));
    EXPECT_EQ(component->GetObjectFlags(), int(kObjectFlagsMask));

    // Once integrated, flags reach the components at once.
    gameObject->SetObjectFlags(kObjectFlagDontUnload);
    EXPECT_EQ(component->GetObjectFlags(), int(kObjectFlagDontUnload));
    DestroyObjectNow(component);
    DestroyObjectNow(gameObject);
}

// A damaged file can name any object where a component belongs: such an entry is no component.
TEST_F(BuiltinResourcesLoadingTest, ComponentEntryNamingAGameObjectIsNoComponent)
{
    SerializedFileWriter::Bytes bytes;
    auto put32 = [&bytes](uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(value >> (8 * i)));
    };
    // m_Component: one pair (class 2, reference to local ID 1, the game object itself); layer; empty name; tag; active.
    put32(1);
    put32(kClassIDComponent);
    put32(0);
    put32(1);
    put32(0);
    put32(0);
    bytes.insert(bytes.end(), {0, 0, 0});
    SerializedFileWriter writer;
    writer.AddObjectData(1, kClassIDGameObject, bytes);
    const std::string path = m_Folder + "/level1";
    ASSERT_TRUE(writer.WriteFile(path));

    PathNamePersistentManager manager(2);
    Object* object = manager.LoadObject(manager.PathAndFileIDToInstanceID(path, 1));
    ASSERT_NE(object, nullptr);
    GameObject* gameObject = static_cast<GameObject*>(object);
    // The load's repair drops the entry.
    for (int i = 0; i < gameObject->CountComponents(); ++i)
        EXPECT_NE(static_cast<Object*>(gameObject->GetComponentAtIndex(i)), object);
    DestroyObjectNow(gameObject);
}
