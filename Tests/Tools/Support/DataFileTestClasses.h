#pragma once
#include <atomic>
#include <functional>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Utilities/dynamic_array.h"

// Stand-ins at the class IDs the wake order and the file tests care about,
// each with a real field list. They record their wake-ups.
class DataComponent;

class DataGameObject : public EditorExtension
{
    CORVID_DECLARE_OBJECT_CLASS(DataGameObject, EditorExtension, kClassIDGameObject)
    CORVID_DECLARE_TRANSFER()
    DataGameObject(MemoryLabel label, CreationMode mode) : EditorExtension(label, mode) {}
    void WakeUp(int mode) override;

    std::vector<PPtr<DataComponent>> m_Components;
    std::string m_Name;
    int32_t m_Layer = 0;
};

class DataComponent : public EditorExtension
{
    CORVID_DECLARE_OBJECT_CLASS(DataComponent, EditorExtension, kClassIDComponent)
    CORVID_DECLARE_TRANSFER()
    DataComponent(MemoryLabel label, CreationMode mode) : EditorExtension(label, mode) {}

    PPtr<DataGameObject> m_GameObject;
};

class DataTransform : public DataComponent
{
    CORVID_DECLARE_OBJECT_CLASS(DataTransform, DataComponent, kClassIDTransform)
    CORVID_DECLARE_TRANSFER()
    DataTransform(MemoryLabel label, CreationMode mode) : DataComponent(label, mode) {}
    void WakeUp(int mode) override;
    void WakeUpOnLoadingThread() override;

    float m_Position[3] = {0, 0, 0};
    PPtr<DataTransform> m_Father;
    std::vector<PPtr<DataTransform>> m_Children;
};

class DataRigidbody : public DataComponent
{
    CORVID_DECLARE_OBJECT_CLASS(DataRigidbody, DataComponent, kClassIDRigidbody)
    CORVID_DECLARE_TRANSFER()
    DataRigidbody(MemoryLabel label, CreationMode mode) : DataComponent(label, mode) {}
    void WakeUp(int mode) override;

    float m_Mass = 1;
    bool m_UseGravity = true;
};

class DataScript : public DataComponent
{
    CORVID_DECLARE_OBJECT_CLASS(DataScript, DataComponent, kClassIDMonoBehaviour)
    CORVID_DECLARE_TRANSFER()
    DataScript(MemoryLabel label, CreationMode mode) : DataComponent(label, mode) {}
    void WakeUp(int mode) override;

    int32_t m_Value = 0;
    std::string m_Text;
};

class DataTexture : public EditorExtension
{
    CORVID_DECLARE_OBJECT_CLASS(DataTexture, EditorExtension, kClassIDTexture2D)
    CORVID_DECLARE_TRANSFER()
    DataTexture(MemoryLabel label, CreationMode mode) : EditorExtension(label, mode) {}
    void WakeUp(int mode) override;
    const char* GetName() const override { return m_Name.c_str(); }
    void SetName(const char* name) override { m_Name = name; }

    std::string m_Name;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    std::vector<uint8_t> m_ImageData;
};

// Keeps its vertex bytes in the resource image of kind 1 beside its file.
class DataMesh : public EditorExtension
{
    CORVID_DECLARE_OBJECT_CLASS(DataMesh, EditorExtension, kClassIDMesh)
    CORVID_DECLARE_TRANSFER()
    DataMesh(MemoryLabel label, CreationMode mode) : EditorExtension(label, mode) {}

    int32_t m_VertexCount = 0;
    dynamic_array<uint8_t> m_VertexData;
};

struct WakeUpRecord
{
    InstanceID instanceID;
    int mode;
};

// Registers the classes and builds the class registry, once per program.
void InitializeDataFileTestClasses();

// Wake-ups since the last clear; each wake-up first spins for the delay (seconds).
std::vector<WakeUpRecord>& WakeUpRecords();
extern std::atomic<int> g_LoadingThreadWakeUps;
extern double g_WakeUpDelaySeconds;
// Runs inside a transform's loading-thread wake-up.
extern std::function<void(InstanceID)> g_OnLoadingThreadWakeUp;

template<class T>
T* CreateDataObject()
{
    return static_cast<T*>(CreateObjectOfClass(T::kClassID, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
}
