/*
 * Tests the script manager's set of script references: lookup by class and by name, removal of
 * dead references, and serialization together with the assembly names. Both tests create scripts
 * through a manager and use ScriptIDs to compare what its set holds. They have no fixture, so each
 * destroys its own scripts at the end.
 */
#include "MonoTestSupport.h"
#include "ScriptComponentFixture.h"

#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"

#include <gtest/gtest.h>

using ScriptFixture::MonoScript;

namespace
{
    // Returns the IDs in the set's own order, so comparing two results also compares the order.
    std::vector<InstanceID> ScriptIDs(const MonoManager& manager)
    {
        std::vector<InstanceID> ids;
        for (const MonoScriptReference& script : manager.GetScripts())
            ids.push_back(script.GetInstanceID());
        return ids;
    }
}

TEST(ScriptSet, LookupsGoInInstanceIDOrderAndDropScriptsThatAreGone)
{
    TestManagerPtr manager = MakeLoadedTestManager();
    MonoScript* first = ScriptFixture::NewScript(*manager, "Mover");
    MonoScript* second = ScriptFixture::NewScript(*manager, "Mover");
    MonoScript* other = ScriptFixture::NewScript(*manager, "Other");
    // Creation order says nothing certain about instance IDs, so the two Movers are sorted by ID
    // before the lookup is checked.
    MonoScript* earlier = first->GetInstanceID() < second->GetInstanceID() ? first : second;
    MonoScript* later = earlier == first ? second : first;

    EXPECT_EQ(manager->FindScriptByClass(TestScriptClass("Mover")), earlier);
    EXPECT_EQ(manager->FindScriptByClassName("Other"), other);
    EXPECT_EQ(manager->FindScriptByClassName("Thrower"), nullptr);
    EXPECT_EQ(manager->FindScriptByClass(nullptr), nullptr);

    // Read before the script is freed, so the dead reference can still be searched for.
    const InstanceID goneID = earlier->GetInstanceID();
    DestroyObjectNow(earlier);
    // The lookup comes before the listing because it is what drops the dead reference, leaving
    // later and other.
    EXPECT_EQ(manager->FindScriptByClassName("Mover"), later);
    std::vector<InstanceID> left = ScriptIDs(*manager);
    EXPECT_EQ(std::count(left.begin(), left.end(), goneID), 0) << "the dead reference was dropped";
    EXPECT_EQ(left.size(), 2u);
    manager->AddScriptToSet(*later);
    EXPECT_EQ(ScriptIDs(*manager).size(), 2u) << "a set holds each script once";

    DestroyObjectNow(later);
    DestroyObjectNow(other);
}

TEST(ScriptSet, ManagerFieldsRoundTripAndDescribeThemselves)
{
    TestManagerPtr written = NewTestManager();
    written->GetAssemblyNames() = TestModuleNames();
    MonoScript* a = ScriptFixture::NewScript(*written, "Mover");
    MonoScript* b = ScriptFixture::NewScript(*written, "Other");

    TestManagerPtr read = NewTestManager();
    // Writes one manager and reads the data into the other, returning the size in bytes.
    size_t size = CopyThroughWriter(*written, *read);
    // A count, two references of 8 bytes, then the names.
    EXPECT_GT(size, 4u + 2 * 8u);
    EXPECT_EQ(read->GetAssemblyNames(), TestModuleNames());
    EXPECT_EQ(ScriptIDs(*read), ScriptIDs(*written));

    TypeTree tree;
    TypeTreeGenerateTransfer generate(tree, kNoTransferOptions, written.get(), sizeof(MonoManager));
    written->TransferTypeTree(generate);
    EXPECT_EQ(tree.m_Type, "MonoManager");
    EXPECT_EQ(tree.m_Version, 2);
    // Stops the test here if the count is wrong, since front() and back() need a non-empty list.
    ASSERT_EQ(tree.m_Children.size(), 2u);
    EXPECT_EQ(tree.m_Children.front().m_Name, "m_Scripts");
    EXPECT_EQ(tree.m_Children.front().m_Type, "set");
    const TypeTree* element = FindInTypeTree(tree, "m_Scripts.Array.data");
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->m_Type, "PPtr<MonoScript>");
    EXPECT_EQ(tree.m_Children.back().m_Name, "m_AssemblyNames");
    EXPECT_EQ(tree.m_Children.back().m_Type, "vector");

    DestroyObjectNow(a);
    DestroyObjectNow(b);
}
