/*
 * Gives the settings tests their class registry, their objects and a way to serialize objects in
 * memory. The environment registers the classes before the first test, which MakeObject depends
 * on. WriteObject turns an object into bytes, ReadObject fills an object from them, and RoundTrip
 * joins the two on a fresh object of the same class. ObjectHandle owns what MakeObject returns.
 */
#pragma once
#include <cstdint>
#include <memory>
#include <vector>
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Scripting/ScriptMapper.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

typedef std::vector<uint8_t> Bytes;

// Stands in for the asset classes of other subsystems (textures, fonts, shaders...):
// one C++ class answering whichever class ID it was made for.
class TestResource : public NamedObject
{
public:
    TestResource(MemoryLabel label, CreationMode mode, ClassID classID) : NamedObject(label, mode), m_ClassID(classID) {}
    ClassID GetClassID() const override { return m_ClassID; }

    // The class ID is a template argument because registration takes a plain function, which
    // cannot carry a value along. Each ID thus gets a producer of its own.
    template<ClassID classID>
    static Object* Produce(MemoryLabel label, CreationMode mode) { return CORVID_NEW(TestResource, label)(label, mode, classID); }

private:
    ClassID m_ClassID;
};

// The classes these tests make, registered once per test program.
inline void RegisterSettingsTestClasses()
{
    RegisterMaximumClassID(kPlayerClassCount);
    PlayerSettings::RegisterClass();
    QualitySettings::RegisterClass();
    BuildSettings::RegisterClass();
    ResourceManager::RegisterClass();
    ScriptMapper::RegisterClass();
    TextAsset::RegisterClass();
    // Component, Behaviour and Texture have no producer and serve as bases in the registry. In
    // this list each of them stands before the classes derived from it.
    RegisterClassInfo(kClassIDComponent, kClassIDEditorExtension, "Component", 0, nullptr, true);
    RegisterClassInfo(kClassIDBehaviour, kClassIDComponent, "Behaviour", 0, nullptr, true);
    RegisterClassInfo(kClassIDTexture, kClassIDNamedObject, "Texture", 0, nullptr, true);
    RegisterClassInfo(kClassIDTexture2D, kClassIDTexture, "Texture2D", 0, &TestResource::Produce<kClassIDTexture2D>, false);
    RegisterClassInfo(kClassIDMaterial, kClassIDNamedObject, "Material", 0, &TestResource::Produce<kClassIDMaterial>, false);
    RegisterClassInfo(kClassIDFont, kClassIDNamedObject, "Font", 0, &TestResource::Produce<kClassIDFont>, false);
    RegisterClassInfo(kClassIDMesh, kClassIDNamedObject, "Mesh", 0, &TestResource::Produce<kClassIDMesh>, false);
    // The registry places Shader and MonoScript under TextAsset, and MonoBehaviour under
    // Behaviour, but the C++ object is a TestResource derived from NamedObject. Casting one to
    // TextAsset or Behaviour would be invalid, whatever the registry says.
    RegisterClassInfo(kClassIDShader, kClassIDTextAsset, "Shader", 0, &TestResource::Produce<kClassIDShader>, false);
    RegisterClassInfo(kClassIDMonoScript, kClassIDTextAsset, "MonoScript", 0, &TestResource::Produce<kClassIDMonoScript>, false);
    RegisterClassInfo(kClassIDMonoBehaviour, kClassIDBehaviour, "MonoBehaviour", 0, &TestResource::Produce<kClassIDMonoBehaviour>, false);
    InitializeClassRegistry();
    ResolveManagerClassIDs();
}

// Every test program that includes this registers the classes before its tests run.
class SettingsTestEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { RegisterSettingsTestClasses(); }
};
// As an inline variable it exists once per program, however many sources include the header. gtest
// takes ownership of the environment and deletes it.
inline ::testing::Environment* const g_SettingsTestEnvironment = ::testing::AddGlobalTestEnvironment(new SettingsTestEnvironment);

// Objects made the way the engine makes them, destroyed when the test ends.
struct ObjectDeleter
{
    void operator()(Object* object) const { DestroyObjectNow(object); }
};
template<class T>
using ObjectHandle = std::unique_ptr<T, ObjectDeleter>;

// The cast to T is unchecked, so classID must belong to a class whose producer makes a T. That is
// why TestResource callers name the class themselves.
template<class T>
ObjectHandle<T> MakeObject(ClassID classID = T::kClassID, InstanceID instanceID = kInstanceIDNone)
{
    Object* object = CreateObjectOfClass(classID, instanceID, kMemBaseObject, kCreationModeNormal);
    // A caller's own ID is kept, as when an object must stand under a table entry's ID; otherwise
    // the object gets a new one.
    if (instanceID == kInstanceIDNone)
        AssignNewInstanceID(object);
    object->ResetToDefaults();
    return ObjectHandle<T>(static_cast<T*>(object));
}

// The object's stored record, through its binary write transfer.
inline Bytes WriteObject(Object& object)
{
    BlockMemoryCacheWriter writer(kMemIOTemp);
    BinaryWriteTransfer transfer;
    transfer.GetCachedWriter().InitWrite(writer);
    object.TransferWrite(transfer);
    // Writing is completed before the length is taken, so that the byte count covers the whole
    // record.
    transfer.GetCachedWriter().CompleteWriting();
    Bytes bytes(writer.TotalLength());
    // The writer keeps its data in separate blocks: byte i lies in block i / kBlockSize at
    // position i % kBlockSize.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = writer.GetCacheBlocks()[i / BlockMemoryCacheWriter::kBlockSize][i % BlockMemoryCacheWriter::kBlockSize];
    return bytes;
}

// Fills the object from a stored record; returns the number of bytes read.
inline size_t ReadObject(const Bytes& bytes, Object& object)
{
    const size_t blockSize = 256;
    Bytes padded(bytes);
    // Rounds up past the end, so there is at least one block and the last one is full: 0 bytes
    // become 256, 256 become 512 and 300 become 512. The reader is still given the real size.
    padded.resize((bytes.size() / blockSize + 1) * blockSize);
    std::vector<uint8_t*> blocks;
    // The blocks point into padded, which must not be resized from here on and must outlive the
    // read.
    for (size_t offset = 0; offset < padded.size(); offset += blockSize)
        blocks.push_back(padded.data() + offset);
    MemoryCacherReadBlocks source(blocks.data(), bytes.size(), blockSize);
    BinaryReadTransfer transfer;
    transfer.GetCachedReader().InitRead(source, 0, bytes.size());
    object.TransferRead(transfer);
    return transfer.GetCachedReader().EndRead();
}

// Writes the object and reads the record into a fresh object of its class.
template<class T>
ObjectHandle<T> RoundTrip(T& object)
{
    ObjectHandle<T> copy = MakeObject<T>(object.GetClassID());
    const Bytes bytes = WriteObject(object);
    // Reading must use up exactly what was written, so a field handled on one side only shows up
    // as a difference in length.
    EXPECT_EQ(ReadObject(bytes, *copy), bytes.size());
    return copy;
}

inline int32_t Int32At(const Bytes& bytes, size_t offset)
{
    int32_t value;
    // Copied byte by byte because the offset need not be aligned for an int32_t. The four bytes
    // must lie within the record, as nothing here checks the range.
    memcpy(&value, bytes.data() + offset, sizeof(value));
    return value;
}
