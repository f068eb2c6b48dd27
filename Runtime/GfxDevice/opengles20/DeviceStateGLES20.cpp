/*
 * Resets the device's record of GL state and owns the shared index buffer for quads. Invalidate
 * only rewrites the record and makes no GL call, so GL itself keeps its settings until the next
 * requests are compared with the forgotten values. Creating and deleting the index buffer do call
 * GL and need a current context.
 */
#include "Runtime/GfxDevice/opengles20/DeviceStateGLES20.h"
#include <vector>
#include "Runtime/GfxDevice/GLFunctions.h"

void TextureUnitStateGLES20::Invalidate()
{
    texID = -1;
    texDim = kTexDimNone;
    colorCombiner = uint32_t(-1);
    alphaCombiner = uint32_t(-1);
    color = ColorRGBAf(-1.0F, -1.0F, -1.0F, -1.0F);
    texGen = -1;
    // These two change together: the flag has to say whether the stored matrix is the identity.
    textureMatrix = Matrix4x4f::identity;
    identityMatrix = true;
    // Far from any bias, so the next SetTextureBias always stores.
    bias = 1000000.0F;
    needsPosition = false;
    needsNormal = false;
}

DeviceStateGLES20::DeviceStateGLES20()
{
    // Many fields have no initialiser and hold indeterminate values until this runs.
    Invalidate();
    CreateQuadIndexBuffer();
}

void DeviceStateGLES20::CreateQuadIndexBuffer()
{
    std::vector<uint16_t> indices;
    indices.reserve(kQuadIndexBufferQuads * 6);
    for (uint16_t quad = 0; quad < kQuadIndexBufferQuads; ++quad)
    {
        // The last quad, 1023, starts at 4092 and ends at 4095, well within 16 bits.
        const uint16_t first = uint16_t(quad * 4);
        const uint16_t quadIndices[6] = {uint16_t(first + 1), uint16_t(first + 2), first, uint16_t(first + 2), uint16_t(first + 3), first};
        indices.insert(indices.end(), quadIndices, quadIndices + 6);
    }
    gGL.GenBuffers(1, &quadIndexBuffer);
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIndexBuffer);
    gGL.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint16_t)), indices.data(), GL_STATIC_DRAW);
    // While an element buffer stays bound, draws with indices in client memory would have their
    // pointer read as an offset into it.
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

DeviceStateGLES20::~DeviceStateGLES20()
{
    gGL.DeleteBuffers(1, &quadIndexBuffer);
}

void DeviceStateGLES20::Invalidate()
{
    renderTextureFramebuffer = 0;
    depthFunc = -1;
    depthWrite = -1;
    blending = -1;
    srcBlend = destBlend = srcBlendAlpha = destBlendAlpha = -1;
    blendOp = blendOpAlpha = -1;
    alphaTest = -1;
    alphaValue = -1.0F;
    colorWriteMask = -1;
    culling = -1;
    // Here -1 could be a real polygon offset, so the forgotten value lies much further out.
    offsetFactor = -1000.0F;
    offsetUnits = -1000.0F;

    lighting = -1;
    separateSpecular = -1;
    colorMaterial = -1;
    const ColorRGBAf unset(-1.0F, -1.0F, -1.0F, -1.0F);
    matAmbient = matDiffuse = matSpecular = matEmissive = unset;
    matShininess = -1.0F;
    ambient = unset;
    color = unset;

    appBackfaceMode = false;
    userBackfaceMode = false;
    normalization = -1;

    for (TextureUnitStateGLES20& unit : textures)
        unit.Invalidate();
    activeTextureUnit = -1;
    textureCount = 0;
    positionTexGen = 0;
    normalTexGen = 0;

    vertexLightCount = 0;
    for (int32_t& type : lightType)
        type = 1;
    vertexColorPresent = true;
    activeGLProgram = -1;
}
