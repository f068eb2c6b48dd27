/*
 * Gives a test that works on serialized data files its own temporary folder and its own persistent
 * manager, and removes both afterwards together with the objects still alive. Tests write files
 * through the helpers, load objects by instance ID and check them through LoadAs, which goes
 * through GetPersistentManager() rather than the fixture's member.
 */
#pragma once
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Utilities/File.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Tools/Support/DataFileTestClasses.h"

typedef SerializedFileWriter::Bytes Bytes;

// A fresh persistent manager and an empty folder per test; every object left
// in the instance map is destroyed afterwards, so IDs start over.
class DataFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeDataFileTestClasses();
        // mkdtemp overwrites the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char folder[] = "/tmp/corvid-datafile-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_Folder = folder;
        m_Manager = new PathNamePersistentManager(2);
        // These values live outside the fixture, so whatever one test left in them would otherwise
        // reach the next.
        WakeUpRecords().clear();
        g_LoadingThreadWakeUps = 0;
        g_WakeUpDelaySeconds = 0;
        g_OnLoadingThreadWakeUp = nullptr;
    }

    void TearDown() override
    {
        std::vector<Object*> objects;
        FindAllDerivedObjectPointers(kClassIDObject, &objects, false);
        // Objects are destroyed while their manager still exists, and the folder goes last.
        for (Object* object : objects)
            DestroyObjectNow(object);
        delete m_Manager;
        RemovePathRecursive(m_Folder);
    }

    std::string PathOf(const std::string& name) const { return m_Folder + "/" + name; }

    std::string WriteFile(const std::string& name, SerializedFileWriter& writer)
    {
        const std::string path = PathOf(name);
        // The ASSERT macros return without a value and cannot be used here; a failed write marks
        // the test as failed and the path is returned all the same.
        EXPECT_TRUE(writer.WriteFile(path));
        return path;
    }

    std::string WriteBytes(const std::string& name, const Bytes& bytes)
    {
        const std::string path = PathOf(name);
        EXPECT_TRUE(WriteBytesToFile(bytes.data(), int(bytes.size()), path));
        return path;
    }

    PersistentManager& Manager() { return *m_Manager; }

    std::string m_Folder;
    PathNamePersistentManager* m_Manager = nullptr;
};

template<class T>
T* LoadAs(InstanceID instanceID)
{
    Object* object = GetPersistentManager().LoadObject(instanceID);
    // A failed load and an object of another class both give null, so a test has one pointer to
    // check.
    return object != nullptr && IsClassDerivedFrom(*object, T::kClassID) ? static_cast<T*>(object) : nullptr;
}
