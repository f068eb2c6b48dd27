/*
 * Implements small test classes that take the class IDs of engine types, so files can be written
 * and loaded with known field lists. InitializeDataFileTestClasses has to run before objects are
 * created by class ID. Each Transfer template lists the fields for whichever transfer type it is
 * given, so the same list serves reading and writing. Wake-ups end in shared globals that tests
 * read: a list of records for ordinary ones, a counter and a hook for those on the loading thread.
 */
#include "Tools/Support/DataFileTestClasses.h"
#include <mutex>
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

CORVID_IMPLEMENT_CLASS(DataGameObject)
CORVID_IMPLEMENT_TRANSFER(DataGameObject)
CORVID_IMPLEMENT_ABSTRACT_CLASS(DataComponent)
CORVID_IMPLEMENT_TRANSFER(DataComponent)
CORVID_IMPLEMENT_CLASS(DataTransform)
CORVID_IMPLEMENT_TRANSFER(DataTransform)
CORVID_IMPLEMENT_CLASS(DataRigidbody)
CORVID_IMPLEMENT_TRANSFER(DataRigidbody)
CORVID_IMPLEMENT_CLASS(DataScript)
CORVID_IMPLEMENT_TRANSFER(DataScript)
CORVID_IMPLEMENT_CLASS(DataTexture)
CORVID_IMPLEMENT_TRANSFER(DataTexture)
CORVID_IMPLEMENT_CLASS(DataMesh)
CORVID_IMPLEMENT_TRANSFER(DataMesh)

std::atomic<int> g_LoadingThreadWakeUps{0};
double g_WakeUpDelaySeconds = 0;
std::function<void(InstanceID)> g_OnLoadingThreadWakeUp;

namespace
{
// Spins for the configured delay and only then appends the record, so a wake-up appears in the
// list when it finishes, not when it starts.
void RecordWakeUp(const Object& object, int mode)
{
    if (g_WakeUpDelaySeconds > 0)
    {
        const double until = GetTimeSinceStartup() + g_WakeUpDelaySeconds;
        while (GetTimeSinceStartup() < until)
        {
        }
    }
    WakeUpRecords().push_back(WakeUpRecord{object.GetInstanceID(), mode});
}
}

// The list is returned by reference, so callers can clear it between checks. Being a local static,
// it is constructed on first use.
std::vector<WakeUpRecord>& WakeUpRecords()
{
    static std::vector<WakeUpRecord> records;
    return records;
}

void InitializeDataFileTestClasses()
{
    static std::once_flag once;
    // Later calls do nothing, and a concurrent call waits until the first has finished. The
    // maximum class ID and the callbacks come before InitializeClassRegistry, which builds the
    // registry from them.
    std::call_once(once, [] {
        RegisterMaximumClassID(kPlayerClassCount);
        RegisterClassCallbacks(DataGameObject::kClassID, &DataGameObject::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(DataTransform::kClassID, &DataTransform::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(DataRigidbody::kClassID, &DataRigidbody::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(DataScript::kClassID, &DataScript::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(DataTexture::kClassID, &DataTexture::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(DataMesh::kClassID, &DataMesh::RegisterClass, nullptr, nullptr);
        InitializeClassRegistry();
    });
}

void DataGameObject::WakeUp(int mode) { RecordWakeUp(*this, mode); }
void DataTransform::WakeUp(int mode) { RecordWakeUp(*this, mode); }
// Counts first, so the hook already sees a total that includes this wake-up. The hook may be
// unset, and calling an empty std::function would throw. Nothing is added to WakeUpRecords here.
void DataTransform::WakeUpOnLoadingThread()
{
    g_LoadingThreadWakeUps++;
    if (g_OnLoadingThreadWakeUp)
        g_OnLoadingThreadWakeUp(GetInstanceID());
}
void DataRigidbody::WakeUp(int mode) { RecordWakeUp(*this, mode); }
void DataScript::WakeUp(int mode) { RecordWakeUp(*this, mode); }
void DataTexture::WakeUp(int mode) { RecordWakeUp(*this, mode); }

template<class TransferFunction>
void DataGameObject::Transfer(TransferFunction& transfer)
{
    // Base fields go first, then these in stream order. That order is the file layout and differs
    // from the declaration order: m_Layer comes before m_Name.
    Super::Transfer(transfer);
    transfer.Transfer(m_Components, "m_Component");
    transfer.Transfer(m_Layer, "m_Layer");
    transfer.Transfer(m_Name, "m_Name");
}

template<class TransferFunction>
void DataComponent::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_GameObject, "m_GameObject");
}

template<class TransferFunction>
void DataTransform::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Stored as three separate floats with their own names, not as an array, so no element count
    // is written.
    transfer.Transfer(m_Position[0], "x");
    transfer.Transfer(m_Position[1], "y");
    transfer.Transfer(m_Position[2], "z");
    transfer.Transfer(m_Father, "m_Father");
    transfer.Transfer(m_Children, "m_Children");
}

template<class TransferFunction>
void DataRigidbody::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Mass, "m_Mass");
    transfer.Transfer(m_UseGravity, "m_UseGravity");
    // The bool before this leaves the stream off its alignment; Align restores it for whatever
    // follows.
    transfer.Align();
}

template<class TransferFunction>
void DataScript::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Value, "m_Value");
    transfer.Transfer(m_Text, "m_Text");
}

template<class TransferFunction>
void DataTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    // The stored name is "image data", with a space, unlike the member; the dump prints the stored
    // name.
    transfer.Transfer(m_ImageData, "image data");
}

template<class TransferFunction>
void DataMesh::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_VertexCount, "m_VertexCount");
    // Selects the resource image before the vertex bytes are transferred, so the order of these
    // two steps matters. With if constexpr, transfer types that do not read never instantiate the
    // call.
    if constexpr (TransferFunction::IsReading())
        transfer.SetActiveResourceImage(1);
    transfer.Transfer(m_VertexData, "m_VertexData");
}
