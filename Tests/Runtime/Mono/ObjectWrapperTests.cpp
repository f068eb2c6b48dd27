#include "MonoTestSupport.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Scripting/ScriptingUtility.h"

#include <gtest/gtest.h>
#include <vector>

class ObjectWrapperTests : public testing::Test
{
protected:
    void SetUp() override { m_Manager = MakeLoadedTestManager(); }

    Object* MakeObject()
    {
        // Creation without an ID gives the object a new run-time instance ID.
        Object* object = CreateObjectOfClass(kClassIDEditorExtension, kInstanceIDNone, kMemBaseObject, kCreationModeNormal);
        EXPECT_NE(object, nullptr);
        return object;
    }

    std::string ManagedClassName(int classID)
    {
        MonoClass* klass = GetScriptingClassForClassID(classID);
        return klass != nullptr ? mono_class_get_name(klass) : "(none)";
    }

    TestManagerPtr m_Manager;
};

TEST_F(ObjectWrapperTests, EngineClassWithoutItsOwnManagedClassMapsToItsNearestManagedBase)
{
    struct Case { int classID; const char* managed; };
    const Case cases[] = {
        { kClassIDBehaviour, "Behaviour" },
        { kClassIDFlareLayer, "Behaviour" },
        { kClassIDMonoManager, "Object" },
        { kClassIDNamedObject, "Object" },
        { kClassIDObject, "Object" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ManagedClassName(c.classID), c.managed) << c.classID;

    EXPECT_EQ(GetScriptingClassID(m_Manager->GetCommonClasses().scriptableObject), kClassIDMonoBehaviour);
    EXPECT_EQ(GetScriptingClassID(m_Manager->GetEngineClass("Camera", false)), kClassIDBehaviour);
    EXPECT_EQ(GetScriptingClassID(TestScriptClass("Thrower")), -1);
}

TEST_F(ObjectWrapperTests, WrapperIsCreatedOnceAndComparesByInstanceID)
{
    Object* object = MakeObject();
    Object* other = MakeObject();
    MonoObject* wrapper = ObjectToScriptingObject(object);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(ObjectToScriptingObject(object), wrapper);
    EXPECT_EQ(InstanceIDToScriptingObject(object->GetInstanceID()), wrapper);
    EXPECT_EQ(reinterpret_cast<ScriptingObjectWrapper*>(wrapper)->instanceID, object->GetInstanceID());
    EXPECT_EQ(reinterpret_cast<ScriptingObjectWrapper*>(wrapper)->cachedPtr, object);

    MonoObject* otherWrapper = ObjectToScriptingObject(other);
    EXPECT_TRUE(CompareBaseObjects(wrapper, wrapper));
    EXPECT_FALSE(CompareBaseObjects(wrapper, otherWrapper));
    EXPECT_FALSE(CompareBaseObjects(wrapper, nullptr));

    DestroyObjectNow(other);
    EXPECT_EQ(reinterpret_cast<ScriptingObjectWrapper*>(otherWrapper)->cachedPtr, nullptr);
    EXPECT_TRUE(CompareBaseObjects(otherWrapper, nullptr));
    DestroyObjectNow(object);
}

TEST_F(ObjectWrapperTests, DeadWrapperRaisesTheNullReferenceExceptionInTheScript)
{
    Object* object = MakeObject();
    InstanceID instanceID = object->GetInstanceID();
    void* arguments[] = { ObjectToScriptingObject(object) };
    EXPECT_EQ(InvokeTestStaticString("NativeProbes", "CatchInstanceIDOf", arguments), std::to_string(instanceID));

    DestroyObjectNow(object);
    EXPECT_EQ(InvokeTestStaticString("NativeProbes", "CatchInstanceIDOf", arguments), "System.NullReferenceException|");
}

namespace
{
// Addresses kept scrambled, so that the collector's conservative scan does not take them
// for references and pin the wrappers it is meant to move.
uintptr_t Scrambled(MonoObject* wrapper)
{
    return reinterpret_cast<uintptr_t>(wrapper) ^ ~uintptr_t(0);
}
}

// A level's wrappers pinned for good would fill the nursery: every later collection would
// free next to nothing and come round again at once.
TEST_F(ObjectWrapperTests, CollectorMovesWrappersAndObjectsStillFindThem)
{
    const int kObjects = 64;
    std::vector<Object*> objects;
    std::vector<uintptr_t> before;
    for (int i = 0; i < kObjects; ++i)
    {
        objects.push_back(MakeObject());
        before.push_back(Scrambled(ObjectToScriptingObject(objects.back())));
    }
    mono_gc_collect(0);

    int moved = 0;
    for (int i = 0; i < kObjects; ++i)
    {
        MonoObject* wrapper = reinterpret_cast<MonoObject*>(objects[i]->GetManagedWrapper());
        ASSERT_NE(wrapper, nullptr);
        moved += Scrambled(wrapper) != before[i];
        EXPECT_EQ(reinterpret_cast<ScriptingObjectWrapper*>(wrapper)->instanceID, objects[i]->GetInstanceID());
        EXPECT_EQ(reinterpret_cast<ScriptingObjectWrapper*>(wrapper)->cachedPtr, objects[i]);
        EXPECT_EQ(ObjectToScriptingObject(objects[i]), wrapper);
    }
    // A few may stay where a stale stack word pins them.
    EXPECT_GE(moved, kObjects - 4);
    for (Object* object : objects)
        DestroyObjectNow(object);
}
