#pragma once
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Tests/Support/MeshTestDevice.h"

// Stands in for mesh renderers and colliders: joins a mesh's user list and
// records each mesh message as "<message>:<vertex count of the mesh then>".
class MeshListener : public NamedObject
{
    CORVID_DECLARE_OBJECT_CLASS(MeshListener, NamedObject, 231)
    MeshListener(MemoryLabel label, CreationMode mode) : NamedObject(label, mode), m_Node(this) {}
    static void PostInitialize();

    void Listen(Mesh& mesh)
    {
        m_Mesh = &mesh;
        mesh.GetUserList().PushBack(m_Node);
    }
    Mesh* m_Mesh = nullptr;
    std::vector<std::string> heard;

private:
    ListNode<Object> m_Node;
};

// Meshes on the recording device with mesh buffers; made meshes and listeners
// are destroyed after each test.
class MeshTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    Mesh& NewMesh();
    MeshListener& Listen(Mesh& mesh);
    // A unit quad in the z = 0 plane: 4 vertices (position, uv0), two triangles.
    Mesh& NewQuad();
    RecordingVBO& BufferOf(Mesh& mesh);

    std::vector<std::string> m_Trace;
    MeshTestDevice* m_Device = nullptr;
    std::vector<Object*> m_Made;
};

std::vector<Vector3f> Positions(const Mesh& mesh);
