/*
 * Draws a camera's sky as a huge cube centred on the camera, with a projection that presses its
 * depth against the far plane. RenderSkybox builds the matrices, picks one of two drawing paths by
 * the shader's pass count, and puts the device's matrices back afterwards. Both paths read the
 * same cube table, one with its 2D texture coordinates, the other with its positions as
 * directions.
 */
#include "Runtime/Camera/Skybox.h"
#include <cstring>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/VBO.h"
#include "Runtime/Shaders/VertexBufferData.h"

namespace
{
const int kSixSidedPassCount = 6;
const int kFaceVertexCount = 4;

struct SkyVertex
{
    float x, y, z, u, v;
};

// Rows run +z, -z, +x, -x, +y, -y. DrawSixSided uses the row number as the pass number, so
// reordering them would swap the sky's sides.
const SkyVertex kSkyCube[6][kFaceVertexCount] = {
    {{-1, 1, 1, 0, 1}, {1, 1, 1, 1, 1}, {1, -1, 1, 1, 0}, {-1, -1, 1, 0, 0}},
    {{1, 1, -1, 0, 1}, {-1, 1, -1, 1, 1}, {-1, -1, -1, 1, 0}, {1, -1, -1, 0, 0}},
    {{1, 1, 1, 0, 1}, {1, 1, -1, 1, 1}, {1, -1, -1, 1, 0}, {1, -1, 1, 0, 0}},
    {{-1, 1, -1, 0, 1}, {-1, 1, 1, 1, 1}, {-1, -1, 1, 1, 0}, {-1, -1, -1, 0, 0}},
    {{-1, 1, -1, 0, 1}, {1, 1, -1, 1, 1}, {1, 1, 1, 1, 0}, {-1, 1, 1, 0, 0}},
    {{-1, -1, 1, 0, 1}, {1, -1, 1, 1, 1}, {1, -1, -1, 1, 0}, {-1, -1, -1, 0, 0}},
};

float FromBits(uint32_t bits)
{
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

// Every sky point lands just in front of the far plane.
void PushToFarPlane(Matrix4x4f& projection, float nearPlane)
{
    // For a perspective matrix, a point at view depth d gets z/w of about 0.999999 - 2 * nearPlane
    // / d, which stays below 1 however far out the cube reaches.
    projection[10] = FromBits(0xBF7FFFEFu);
    projection[11] = -1.0F;
    projection[14] = nearPlane * FromBits(0xBFFFFFF8u);
}

void DrawSixSided(GfxDevice& device, Corvid::Material& material, Shader* shader)
{
    DynamicVBO* vbo = device.GetDynamicVBO();
    for (int face = 0; face < kSixSidedPassCount; ++face)
    {
        void* vertices = nullptr;
        void* indices = nullptr;
        if (vbo == nullptr || !vbo->GetChunk(kChannelMaskVertex | kChannelMaskTexCoord0, kFaceVertexCount, 0, kDrawQuads, &vertices, &indices))
            continue;
        // A raw copy, so SkyVertex must keep the layout of the channels requested above: position,
        // then texture coordinate.
        memcpy(vertices, kSkyCube[face], sizeof(kSkyCube[face]));
        vbo->ReleaseChunk(kFaceVertexCount, 0);
        if (const ChannelAssigns* channels = material.ApplyPassStateWithShader(face, shader, 0))
            vbo->DrawChunk(*channels, 2);
    }
}

void DrawCubeMapped(GfxDevice& device, Corvid::Material& material, Shader* shader, int passCount)
{
    for (int pass = 0; pass < passCount; ++pass)
    {
        material.ApplyPassStateWithShader(pass, shader, 0);
        device.ImmediateBegin(kPrimitiveQuads);
        for (const auto& face : kSkyCube)
            for (const SkyVertex& vertex : face)
            {
                // The corner's position doubles as the lookup direction, so the table's u and v
                // are not needed here.
                device.ImmediateTexCoordAll(vertex.x, vertex.y, vertex.z);
                device.ImmediateVertex(vertex.x, vertex.y, vertex.z);
            }
        device.ImmediateEnd();
    }
}
}

void RenderSkybox(Corvid::Material* material, Camera& camera)
{
    if (material == nullptr)
        return;
    Shader* shader = material->ShaderOrErrorShader();
    GfxDevice& device = GetGfxDevice();
    SavedDeviceMatrices saved;
    SaveDeviceMatrices(saved);

    const float nearPlane = camera.GetNear() * 0.01F;
    const float scale = camera.GetFar() * 10.0F;
    Matrix4x4f projection = Matrix4x4f::identity;
    if (!camera.GetOrthographic())
        camera.CalculateProjectionWithNear(nearPlane, projection);
    // An orthographic camera arrives with the identity, and the -1 written here makes w depend on
    // depth, so its sky is still seen in perspective.
    PushToFarPlane(projection, nearPlane);
    Matrix4x4f world;
    Matrix4x4SetScale(world, Vector3f(scale, scale, scale));
    const Vector3f position = camera.GetPosition();
    world[12] = position.x;
    world[13] = position.y;
    world[14] = position.z;
    device.SetWorldMatrix(world.m_Data);
    device.SetProjectionMatrix(projection);

    // Without a shader the count is 0 and DrawCubeMapped draws nothing.
    const int passCount = shader != nullptr ? shader->GetPassCount(0) : 0;
    if (passCount == kSixSidedPassCount)
        DrawSixSided(device, *material, shader);
    else
        DrawCubeMapped(device, *material, shader, passCount);
    RestoreDeviceMatrices(saved);
}
