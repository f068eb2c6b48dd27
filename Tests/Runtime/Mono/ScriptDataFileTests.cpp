/*
 * Round trips script components through data files on disk: a test builds components in memory,
 * writes them with SerializedFileWriter into a temporary folder and loads them back through the
 * persistent manager. One test loads a single object on its own thread; the other loads a whole
 * file on the preload thread and then integrates the result. The fixture sets up the script, frame
 * and persistent managers before a test builds anything, and its teardown destroys the leftover
 * objects before it lets go of the managers.
 */
#include "MonoTestSupport.h"
#include "ScriptComponentFixture.h"
#include "Support/LogCapture.h"

#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Mono/MonoBehaviourSerialization.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Utilities/File.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using Corvid::GameObject;

namespace
{
    // Loads every object of one file on the preload thread, as a level load does.
    class LoadFileOperation : public PreloadManagerOperation
    {
    public:
        explicit LoadFileOperation(std::string path) : m_Path(std::move(path)) {}
        void Perform() override
        {
            m_Result = GetPersistentManager().LoadFileCompletelyThreaded(m_Path, nullptr, nullptr, -1, false, nullptr);
            m_Done = true;
        }
        std::string m_Path;
        // Stays at -1 until Perform stores the load's result, so a test expecting 0 also fails
        // when the operation never ran.
        int m_Result = -1;
    };

    MonoClassField* ScriptField(const char* className, const char* fieldName)
    {
        return mono_class_get_field_from_name(TestScriptClass(className), fieldName);
    }
}

// Script components written into data files by the writer and read back through the persistent manager.
class ScriptDataFile : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Manager = MakeLoadedTestManager();
        m_Frame = std::make_unique<TestFrameManagers>();
        // mkdtemp replaces the X's in place, so the template has to be a writable array and not a
        // pointer to a literal.
        char folder[] = "/tmp/corvid-scriptfile-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_Folder = folder;
        // A plain pointer that TearDown deletes once the objects and frame managers are gone; the
        // tests reach the manager through GetPersistentManager().
        m_Persistent = new PathNamePersistentManager(2);
    }

    void TearDown() override
    {
        // Game objects go before scripts, so that no attached component outlives the script it
        // uses. Searching by class also finds the objects that came out of a file, which no test
        // variable owns.
        std::vector<Object*> objects;
        FindAllDerivedObjectPointers(kClassIDGameObject, &objects, false);
        for (Object* object : objects)
            DestroyTestGameObject(static_cast<GameObject*>(object));
        // The list is reused, and pointers to destroyed game objects must not be left in it for
        // the second loop.
        objects.clear();
        FindAllDerivedObjectPointers(kClassIDMonoScript, &objects, false);
        for (Object* object : objects)
            DestroyObjectNow(object);
        m_Frame.reset();
        delete m_Persistent;
        RemovePathRecursive(m_Folder);
    }

    // A game object holding one component of the script.
    MonoBehaviour* MakeComponent(const char* className)
    {
        GameObject* gameObject = NewTestGameObject(className);
        MonoScript* script = ScriptFixture::NewScript(*m_Manager, className);
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(CreateObjectOfClass(kClassIDMonoBehaviour, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
        gameObject->AttachComponent(*behaviour);
        behaviour->SetScript(PPtr<MonoScript>(script));
        return behaviour;
    }

    std::string m_Folder;
    TestManagerPtr m_Manager;
    std::unique_ptr<TestFrameManagers> m_Frame;
    PathNamePersistentManager* m_Persistent = nullptr;
};

TEST_F(ScriptDataFile, AComponentWhoseScriptIsMissingReportsTheLayoutAndKeepsItsNativeFields)
{
    MonoBehaviour* written = MakeComponent("BoolBetweenInts");
    written->SetEnabled(false);
    SerializedFileWriter writer;
    writer.AddObject(1, *written);
    // Neither referenced object is written. The game object is mapped to {0, 0}, a null reference,
    // and the script to path ID 99, under which this file holds nothing, as its only object has ID
    // 1.
    writer.MapReference(written->GetGameObjectPtr()->GetInstanceID(), FileReference{0, 0});
    writer.MapReference(written->GetScript()->GetInstanceID(), FileReference{0, 99});
    const std::string path = m_Folder + "/level0";
    ASSERT_TRUE(writer.WriteFile(path));

    LogCapture log;
    Object* loaded = GetPersistentManager().LoadObject(GetPersistentManager().PathAndFileIDToInstanceID(path, 1));
    ASSERT_NE(loaded, nullptr);
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(loaded);
    EXPECT_EQ(behaviour->GetInstance(), nullptr);
    EXPECT_FALSE(behaviour->GetEnabled()) << "the native fields are read";
    // The file holds the 12 bytes of BoolBetweenInts after the native fields, but without a script
    // there is no class to read them with, so the read ends short of what was written.
    EXPECT_EQ(log.Count("A script behaviour has a different serialization layout when loading. (Read "), 1);
    EXPECT_EQ(log.Count("Did you #ifdef CORVID_EDITOR a section of your serialized properties in any of your scripts?"), 1);
    // It was loaded without a game object, so the search for game objects in TearDown would not
    // reach it.
    DestroyObjectNow(loaded);
}

TEST_F(ScriptDataFile, ALevelReadOnThePreloadThreadKeepsItsScriptReferences)
{
    MonoBehaviour* written = MakeComponent("Referrer");
    GameObject* gameObject = written->GetGameObjectPtr();
    Object* transform = gameObject->QueryComponentExactClass(kClassIDTransform);
    SetObjectField(written->GetInstance(), ScriptField("Referrer", "target"), ObjectToScriptingObject(transform));
    SerializedFileWriter writer;
    // The script, game object and transform that the component refers to are all in the file, so
    // no reference has to be mapped by hand.
    writer.AddObject(1, *written->GetScript());
    writer.AddObject(2, *gameObject);
    writer.AddObject(3, *transform);
    writer.AddObject(4, *written);
    const std::string path = m_Folder + "/level1";
    ASSERT_TRUE(writer.WriteFile(path));

    // Kept as a plain pointer because the result is read after the preload manager is gone;
    // Release comes only after that.
    LoadFileOperation* operation = new LoadFileOperation(path);
    {
        PreloadManager preload;
        preload.AddToQueue(operation);
        preload.WaitForAllAsyncOperationsToComplete();
        preload.Stop();
    }
    EXPECT_EQ(operation->m_Result, 0);
    operation->Release();
    // The preload thread only loads the objects; they are looked up by instance ID after this call
    // on the test's thread.
    GetPersistentManager().IntegrateLoadedObjects();

    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(LookupInstanceMap(GetPersistentManager().PathAndFileIDToInstanceID(path, 4)));
    ASSERT_NE(behaviour, nullptr);
    ASSERT_NE(behaviour->GetInstance(), nullptr);
    const InstanceID loadedTransform = GetPersistentManager().PathAndFileIDToInstanceID(path, 3);
    ASSERT_NE(LookupInstanceMap(loadedTransform), nullptr);
    // The original transform is still alive here, so comparing with the ID of file object 3 shows
    // that the reference leads to the loaded copy and not to the original.
    EXPECT_EQ(ScriptObjectInstanceID(GetObjectField(behaviour->GetInstance(), ScriptField("Referrer", "target"))), loadedTransform);
}
