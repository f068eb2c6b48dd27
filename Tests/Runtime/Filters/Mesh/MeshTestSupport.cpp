/*
 * Supplies the shared ground for the mesh tests: class registration, a recording device, mesh
 * builders and a listener that logs mesh messages. A global environment registers the classes and
 * builds the message tables once, before any test runs. Each MeshTest then installs its own
 * device, and the objects it makes are collected in m_Made for TearDown to destroy.
 */
#include "MeshTestSupport.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Tests/Support/RendererWorld.h"

CORVID_IMPLEMENT_CLASS(MeshListener)

namespace
{
// Logs the message together with the vertex count at that moment, for example "changed:4", so a
// test can tell what state the mesh was in when it was heard. Listen must have set m_Mesh first.
template<int Which>
void Record(Object* receiver, int, MessageData&)
{
    static const char* const kNames[] = {"changed", "bounds", "deleted"};
    MeshListener* listener = static_cast<MeshListener*>(receiver);
    listener->heard.push_back(std::string(kNames[Which]) + ":" + std::to_string(listener->m_Mesh->GetVertexCount()));
}

// GoogleTest owns the registered instance and deletes it. The order in SetUp matters: classes are
// registered before the registry is initialised, and the message identifiers exist before the
// post-init callbacks add handlers for them, which the tables built last then include.
class MeshEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        RegisterMaximumClassID(kPlayerClassCount);
        RegisterRendererClasses();
        RegisterClassCallbacks(MeshListener::kClassID, &MeshListener::RegisterClass, &MeshListener::PostInitialize, nullptr);
        InitializeClassRegistry();
        InitializeMessageIdentifiers();
        RunClassPostInitCallbacks();
        BuildMessageHandlerTables();
    }
};

::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new MeshEnvironment);
}

void MeshListener::PostInitialize()
{
    AddMessageCallback(kClassID, kOnDidModifyMesh, &Record<0>, kNoMessageArgument);
    AddMessageCallback(kClassID, kOnDidModifyMeshBounds, &Record<1>, kNoMessageArgument);
    AddMessageCallback(kClassID, kOnDidModifyMeshDelete, &Record<2>, kNoMessageArgument);
}

void MeshTest::SetUp()
{
    m_Device = new MeshTestDevice(m_Trace);
    SetGfxDevice(m_Device);
}

void MeshTest::TearDown()
{
    // Walks backwards with the device still installed. With m_Made as listener, A, B, the order is
    // B, A, listener, so the listener still hears both meshes being deleted.
    for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
        DestroyAndFreeObject(*it);
    SetGfxDevice(nullptr);
    delete m_Device;
}

Mesh& MeshTest::NewMesh()
{
    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    mesh->WakeUp(kWakeUpCreatedByCode);
    m_Made.push_back(mesh);
    return *mesh;
}

MeshListener& MeshTest::Listen(Mesh& mesh)
{
    MeshListener* listener = static_cast<MeshListener*>(CreateObjectOfClass(MeshListener::kClassID, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    listener->Listen(mesh);
    // Listeners go after the meshes they hear.
    m_Made.insert(m_Made.begin(), listener);
    return *listener;
}

// Two triangles with the same winding share the edge between vertices 1 and 2. Bounds are not
// recalculated here.
Mesh& MeshTest::NewQuad()
{
    Mesh& mesh = NewMesh();
    const Vector3f positions[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    const Vector2f uvs[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    const uint32_t triangles[] = {0, 2, 1, 1, 2, 3};
    mesh.SetVertices(positions, 4);
    mesh.SetUv(0, uvs, 4);
    mesh.SetSubMeshIndices32(triangles, 6, 0, false);
    return mesh;
}

RecordingVBO& MeshTest::BufferOf(Mesh& mesh)
{
    uint32_t missing;
    VBO* buffer = mesh.GetSharedVBO(0, missing);
    // EXPECT is used because the ASSERT macros need a function returning void. The cast below
    // relies on the device from SetUp having made the buffer.
    EXPECT_NE(nullptr, buffer);
    return *static_cast<RecordingVBO*>(buffer);
}

// Copies the positions out through the stride of the vertex data, so the result stays as it was
// when the mesh changes later.
std::vector<Vector3f> Positions(const Mesh& mesh)
{
    std::vector<Vector3f> positions;
    for (StrideIterator<Vector3f> p = mesh.GetVertexData().OpenVertexChannel<Vector3f>(kShaderChannelVertex),
        end = mesh.GetVertexData().EndVertexChannel<Vector3f>(kShaderChannelVertex); p != end; ++p)
        positions.push_back(*p);
    return positions;
}
