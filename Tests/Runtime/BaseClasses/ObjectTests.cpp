/*
 * Checks the state each object carries in its base: flags, collector mark and the link to a
 * managed wrapper. The wrapper tests run against FakeRuntime, which the hooks reach through the
 * global s_Runtime because they are plain functions without captures. The fixture sets that
 * pointer and installs the hooks before it creates the object, and destroys the object before it
 * removes them, since destruction frees the handle through the hooks.
 */
#include <gtest/gtest.h>
#include <map>
#include "BaseClassesTestSupport.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"

namespace
{
TEST(Object, StartsClearAndKeepsFlagsApartFromTheCollectorMark)
{
    TestThing* thing = CreateTestObject<TestThing>();
    EXPECT_FALSE(thing->IsPersistent());
    EXPECT_EQ(thing->GetObjectFlags(), 0);
    EXPECT_EQ(thing->GetCollectorMark(), 0);
    EXPECT_EQ(thing->GetManagedWrapper(), nullptr);
    EXPECT_EQ(thing->GetMemoryLabel(), kMemBaseObject);
    EXPECT_STREQ(thing->QueryClassName(), "TestThing");
    EXPECT_STREQ(thing->GetName(), "");

    thing->SetCollectorMark(0xAB);
    // 0x1D is binary 11101. Cut to four bits it is 1101, which is 13, and the dropped bit must not
    // spill into the mark.
    thing->SetObjectFlags(0x1D);  // only the low 4 bits count
    EXPECT_EQ(thing->GetObjectFlags(), 13);
    EXPECT_EQ(thing->GetCollectorMark(), 0xAB);
    // Clears the flags but has to leave the collector mark as it was.
    thing->ClearBaseLinks();
    EXPECT_EQ(thing->GetObjectFlags(), 0);
    EXPECT_EQ(thing->GetCollectorMark(), 0xAB);
    DestroyObjectNow(thing);
}

// A stand-in for the managed runtime: handles name wrappers, weak ones can be collected.
struct FakeRuntime
{
    // A null target plays a wrapper that has been collected while its weak handle still exists.
    struct Handle { ScriptingObject* target; bool weak; };
    std::map<GCHandle, Handle> handles;
    // Starts at 1 because a handle of 0 means that the object has none.
    GCHandle nextHandle = 1;
    std::vector<ScriptingObject*> clearedWrappers;
};
FakeRuntime* s_Runtime = nullptr;

// The entries are matched by position: make a strong handle, make a weak one, read the target,
// free a handle, clear a wrapper. Reading uses at(), which throws for a handle that was already
// freed.
const ManagedWrapperHooks kFakeHooks = {
    [](ScriptingObject* wrapper) { s_Runtime->handles[s_Runtime->nextHandle] = {wrapper, false}; return s_Runtime->nextHandle++; },
    [](ScriptingObject* wrapper, bool) { s_Runtime->handles[s_Runtime->nextHandle] = {wrapper, true}; return s_Runtime->nextHandle++; },
    [](GCHandle handle) { return s_Runtime->handles.at(handle).target; },
    [](GCHandle handle) { s_Runtime->handles.erase(handle); },
    [](ScriptingObject* wrapper) { s_Runtime->clearedWrappers.push_back(wrapper); },
};

class ManagedWrapper : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Runtime = &m_Runtime;
        SetManagedWrapperHooks(&kFakeHooks);
        m_Thing = CreateTestObject<TestThing>();
    }
    void TearDown() override
    {
        // The object goes first, so that a handle still left in the map afterwards is a real leak.
        DestroyObjectNow(m_Thing);
        EXPECT_TRUE(m_Runtime.handles.empty()) << "a GC handle leaked";
        SetManagedWrapperHooks(nullptr);
        s_Runtime = nullptr;
    }

    // The result serves only as an identity to compare and is not read through. There is storage
    // for n of 0 and 1.
    ScriptingObject* Wrapper(int n) { return reinterpret_cast<ScriptingObject*>(&m_WrapperStorage[n]); }

    FakeRuntime m_Runtime;
    TestThing* m_Thing = nullptr;
    int m_WrapperStorage[2] = {};
};

TEST_F(ManagedWrapper, AttachHoldsAStrongHandleAndDetachClearsTheWrapper)
{
    m_Thing->SetManagedWrapper(Wrapper(0));
    ASSERT_NE(m_Thing->GetGCHandle(), 0u);
    EXPECT_FALSE(m_Runtime.handles.at(m_Thing->GetGCHandle()).weak);
    EXPECT_EQ(m_Thing->GetManagedWrapper(), Wrapper(0));

    // Attaching another wrapper lets the first go.
    m_Thing->SetManagedWrapper(Wrapper(1));
    // The handle of the first wrapper has to be freed when the second is attached, which leaves
    // one.
    EXPECT_EQ(m_Runtime.handles.size(), 1u);
    EXPECT_EQ(m_Runtime.clearedWrappers, std::vector<ScriptingObject*>{Wrapper(0)});

    m_Thing->SetManagedWrapper(nullptr);
    EXPECT_EQ(m_Thing->GetGCHandle(), 0u);
    EXPECT_EQ(m_Thing->GetManagedWrapper(), nullptr);
    EXPECT_EQ(m_Runtime.clearedWrappers.back(), Wrapper(1));
}

TEST_F(ManagedWrapper, WeakThenStrongReattachesALiveWrapper)
{
    m_Thing->SetManagedWrapper(Wrapper(0));
    m_Thing->MakeWrapperWeak();
    // While the handle is weak the object answers null, although the wrapper is still alive and
    // its handle is kept.
    EXPECT_EQ(m_Thing->GetManagedWrapper(), nullptr);
    ASSERT_EQ(m_Runtime.handles.size(), 1u);
    EXPECT_TRUE(m_Runtime.handles.at(m_Thing->GetGCHandle()).weak);

    EXPECT_TRUE(m_Thing->MakeWrapperStrong());
    EXPECT_EQ(m_Thing->GetManagedWrapper(), Wrapper(0));
    EXPECT_FALSE(m_Runtime.handles.at(m_Thing->GetGCHandle()).weak);
}

TEST_F(ManagedWrapper, StrongAfterCollectionAnswersFalse)
{
    m_Thing->SetManagedWrapper(Wrapper(0));
    m_Thing->MakeWrapperWeak();
    m_Runtime.handles.at(m_Thing->GetGCHandle()).target = nullptr;  // collected
    EXPECT_FALSE(m_Thing->MakeWrapperStrong());
    // Finding the wrapper gone also frees the weak handle. The second call below then starts with
    // no handle and must answer false as well.
    EXPECT_EQ(m_Thing->GetGCHandle(), 0u);
    EXPECT_EQ(m_Thing->GetManagedWrapper(), nullptr);
    EXPECT_FALSE(m_Thing->MakeWrapperStrong());
}

TEST_F(ManagedWrapper, DestructionDetachesStrongAndWeakWrappers)
{
    TestThing* weakThing = CreateTestObject<TestThing>();
    weakThing->SetManagedWrapper(Wrapper(1));
    weakThing->MakeWrapperWeak();
    m_Thing->SetManagedWrapper(Wrapper(0));
    DestroyObjectNow(weakThing);
    // The handle that remains belongs to m_Thing.
    EXPECT_EQ(m_Runtime.handles.size(), 1u);
    // TearDown checks that the strong one goes with its object.
}
}
