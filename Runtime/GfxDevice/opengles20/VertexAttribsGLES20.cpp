/*
 * Turns a shader's channel assignment into GL vertex attribute state for one interleaved vertex
 * layout. The wanted inputs are first pointed at their source channels, then texture-coordinate
 * generation may claim some of the same locations, and last the enabled arrays are brought in line
 * with the result. The device object holds the mask of enabled arrays between calls, so the cost
 * of switching depends on what changed. The array buffer has to be bound beforehand, because GL
 * records the current binding with each pointer.
 */
#include "Runtime/GfxDevice/opengles20/VertexAttribsGLES20.h"
#include "Runtime/GfxDevice/GLFunctions.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles20/DeviceStateGLES20.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/Shaders/VertexBufferData.h"

namespace
{
struct ChannelFormat
{
    GLint components;
    GLenum type;
    GLboolean normalized;
};

// Indexed by source channel, not by shader input. The third row's bytes are normalized, so 255
// reaches the shader as 1.0.
const ChannelFormat kChannelFormats[kShaderChannelCount] = {
    {3, GL_FLOAT, GL_FALSE}, {3, GL_FLOAT, GL_FALSE}, {4, GL_UNSIGNED_BYTE, GL_TRUE},
    {2, GL_FLOAT, GL_FALSE}, {2, GL_FLOAT, GL_FALSE}, {4, GL_FLOAT, GL_FALSE},
};

// Inputs 1 (vertex), 2 (colour), 3 (normal) and 5 to 12 (texture coordinates) feed
// locations 0, 1, 2 and 3 to 10.
int AttributeLocationOfInput(int input)
{
    if (input >= kVertexCompVertex && input <= kVertexCompNormal)
        return input - kVertexCompVertex;
    if (input >= kVertexCompTexCoord0 && input <= kVertexCompTexCoord7)
        return input - kVertexCompTexCoord0 + 3;
    // Input 4 falls between the two ranges and ends here; the caller skips negative locations.
    return -1;
}

const void* AttributePointer(uintptr_t address)
{
    return reinterpret_cast<const void*>(address);
}
}

bool AssignsVertexColor(const ChannelAssigns& channels, uint32_t presentChannels, uint32_t missingChannels)
{
    return channels.GetSourceForTarget(kVertexCompColor) == kShaderChannelColor && (presentChannels & kChannelMaskColor) != 0
        && (missingChannels & kChannelMaskColor) == 0;
}

void BindVertexAttribsGLES20(GfxDeviceGLES20& device, const ChannelAssigns& channels, const uintptr_t channelAddresses[kShaderChannelCount],
    uint32_t presentChannels, int32_t stride, uint32_t missingChannels)
{
    // Input bits and channel bits are numbered differently, so each missing channel is translated
    // to its input by hand.
    uint32_t inputs = channels.GetTargetMap();
    if ((missingChannels & kChannelMaskVertex) != 0)
        inputs &= ~(1u << kVertexCompVertex);
    if ((missingChannels & kChannelMaskColor) != 0)
        inputs &= ~(1u << kVertexCompColor);
    if ((missingChannels & kChannelMaskNormal) != 0)
        inputs &= ~(1u << kVertexCompNormal);
    if ((missingChannels & kChannelMaskTexCoord0) != 0)
        inputs &= ~(1u << kVertexCompTexCoord0);
    if ((missingChannels & kChannelMaskTexCoord1) != 0)
        inputs &= ~(1u << (kVertexCompTexCoord0 + 1));

    // Collects one bit per attribute location, not per input: texture coordinate 0 is input 5 but
    // location 3, and so sets bit 3 (value 8).
    uint32_t wanted = 0;
    for (int input = kVertexCompVertex; input <= kVertexCompTexCoord7; ++input)
    {
        if ((inputs & (1u << input)) == 0)
            continue;
        const int location = AttributeLocationOfInput(input);
        const ShaderChannel source = channels.GetSourceForTarget(VertexComponent(input));
        // Pointing an input at a channel the data lacks would read another channel's bytes.
        if (location < 0 || source == kShaderChannelNone || (presentChannels & (1u << source)) == 0)
            continue;
        const ChannelFormat& format = kChannelFormats[source];
        gGL.VertexAttribPointer(GLuint(location), format.components, format.type, format.normalized, stride, AttributePointer(channelAddresses[source]));
        wanted |= 1u << location;
    }

    const uint32_t sourceMask = channels.GetSourceMap();
    const int units = kMaxSupportedTextureUnitsGLES;
    const int maxAttribs = GetGraphicsCaps().gles20.maxVertexAttribs;
    // Generation needs the stream both named as a source by the assignment and present in the
    // data; otherwise the units keep what the loop above gave them.
    const bool positionTexGen = device.IsPositionRequiredForAnyTexGen() && (sourceMask & kChannelMaskVertex) != 0 && (presentChannels & kChannelMaskVertex) != 0;
    const bool normalTexGen = device.IsNormalRequiredForAnyTexGen() && (sourceMask & kChannelMaskNormal) != 0 && (presentChannels & kChannelMaskNormal) != 0;
    // Unit n shares location n + 3 with texture coordinate n, so a generated stream replaces the
    // pointer set above. With 8 attributes units 0 to 4 are served. A unit that asks for both
    // streams gets the position.
    for (int unit = 0; unit < units && (positionTexGen || normalTexGen) && unit + 3 < maxAttribs; ++unit)
    {
        const GLuint location = GLuint(unit + 3);
        if (positionTexGen && device.IsPositionRequiredForTexGen(unit))
        {
            gGL.VertexAttribPointer(location, 3, GL_FLOAT, GL_FALSE, stride, AttributePointer(channelAddresses[kShaderChannelVertex]));
            wanted |= 1u << location;
        }
        else if (normalTexGen && device.IsNormalRequiredForTexGen(unit))
        {
            gGL.VertexAttribPointer(location, 3, GL_FLOAT, GL_FALSE, stride, AttributePointer(channelAddresses[kShaderChannelNormal]));
            wanted |= 1u << location;
        }
    }

    const uint32_t enabled = device.GetEnabledVertexAttribs();
    // With 0111 enabled and 1011 wanted, bit 3 is switched on, bit 2 off, and bits 0 and 1 cost no
    // GL call.
    const uint32_t toEnable = wanted & ~enabled;
    const uint32_t toDisable = enabled & ~wanted;
    for (GLuint location = 0; location < 32; ++location)
    {
        if ((toEnable & (1u << location)) != 0)
            gGL.EnableVertexAttribArray(location);
        else if ((toDisable & (1u << location)) != 0)
            gGL.DisableVertexAttribArray(location);
    }
    // The next call computes its difference from this mask, so code that switches arrays elsewhere
    // has to update it too.
    device.SetEnabledVertexAttribs(wanted);
}
