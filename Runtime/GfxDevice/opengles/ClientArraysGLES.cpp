/*
 * Points the fixed-function client arrays at a draw's vertex data. SetupClientArrays reduces the
 * assigned targets to those the data can feed, then compares them with ClientArrayMask so that
 * only changed arrays are enabled or disabled, and finally redirects the units that generate
 * coordinates. The mask and the client-active unit are shared by all callers and must agree with
 * GL; ResetClientArrays forces both sides back to a known state.
 */
#include "Runtime/GfxDevice/opengles/ClientArraysGLES.h"
#include <algorithm>
#include "Runtime/GfxDevice/GLFunctions.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"

// An array enabled or disabled elsewhere without updating this mask would make the next setup skip
// a call it needs.
uint32_t ClientArrayMask = 0;

namespace
{
// The client-active unit, -1 when not known.
int s_ClientActiveUnit = -1;

struct ChannelFormat
{
    GLint components;
    GLenum type;
};

// Indexed by source channel, not by target: a texture-coordinate target fed from channel 0 is sent
// as three floats.
const ChannelFormat kChannelFormats[kShaderChannelCount] = {
    {3, GL_FLOAT}, {3, GL_FLOAT}, {4, GL_UNSIGNED_BYTE}, {2, GL_FLOAT}, {2, GL_FLOAT}, {4, GL_FLOAT}};

// The pointer calls take a memory address when no array buffer is bound and a byte offset when one
// is, so both travel as integers until here.
const void* At(uintptr_t address)
{
    return reinterpret_cast<const void*>(address);
}

uint32_t TexCoordBit(int unit)
{
    return uint32_t(kClientArrayTexCoord0) << unit;
}
}

// The forgotten value -1 equals no unit, so the first selection reaches GL.
void SelectClientTextureUnit(int unit)
{
    if (unit == s_ClientActiveUnit)
        return;
    gGL.ClientActiveTexture(GL_TEXTURE0 + GLenum(unit));
    s_ClientActiveUnit = unit;
}

// The pointer calls latch the array buffer bound at that moment, so the caller must bind the right
// one, or none, before calling this.
void SetupClientArrays(const GfxDevice& device, const ChannelAssigns& channels, const uintptr_t channelAddresses[kShaderChannelCount],
    int32_t stride, uint32_t missingChannels, uint32_t availableChannels)
{
    uint32_t wanted = channels.GetTargetMap();
    if ((missingChannels & kChannelMaskVertex) != 0)
        wanted &= ~uint32_t(kClientArrayVertex);
    if ((missingChannels & kChannelMaskColor) != 0)
        wanted &= ~uint32_t(kClientArrayColor);
    if ((missingChannels & kChannelMaskNormal) != 0)
        wanted &= ~uint32_t(kClientArrayNormal);
    if ((missingChannels & kChannelMaskTexCoord0) != 0)
        wanted &= ~TexCoordBit(0);
    if ((missingChannels & kChannelMaskTexCoord1) != 0)
        wanted &= ~TexCoordBit(1);
    // A source the data does not hold would be read from another channel's bytes.
    for (int target = kVertexCompVertex; target <= kVertexCompTexCoord7; ++target)
    {
        const ShaderChannel source = channels.GetSourceForTarget(VertexComponent(target));
        // The range tests come before the shift, because shifting by a negative or too large
        // source number is undefined.
        if ((wanted & (1u << target)) != 0 && (source < 0 || source >= kShaderChannelCount || (availableChannels & (1u << source)) == 0))
            wanted &= ~(1u << target);
    }

    const auto sourceOf = [&](VertexComponent target) { return channels.GetSourceForTarget(target); };
    // Each target follows the same pattern: the enable is skipped when the mask already has the
    // bit, but the pointer is sent for every draw because address and stride may differ.
    if ((wanted & kClientArrayVertex) != 0)
    {
        if ((ClientArrayMask & kClientArrayVertex) == 0)
            gGL.EnableClientState(GL_VERTEX_ARRAY);
        const ShaderChannel source = sourceOf(kVertexCompVertex);
        gGL.VertexPointer(std::max(kChannelFormats[source].components, 2), kChannelFormats[source].type, stride, At(channelAddresses[source]));
    }
    else if ((ClientArrayMask & kClientArrayVertex) != 0)
        gGL.DisableClientState(GL_VERTEX_ARRAY);
    if ((wanted & kClientArrayColor) != 0)
    {
        if ((ClientArrayMask & kClientArrayColor) == 0)
            gGL.EnableClientState(GL_COLOR_ARRAY);
        const ShaderChannel source = sourceOf(kVertexCompColor);
        gGL.ColorPointer(4, kChannelFormats[source].type, stride, At(channelAddresses[source]));
    }
    else if ((ClientArrayMask & kClientArrayColor) != 0)
        gGL.DisableClientState(GL_COLOR_ARRAY);
    if ((wanted & kClientArrayNormal) != 0)
    {
        if ((ClientArrayMask & kClientArrayNormal) == 0)
            gGL.EnableClientState(GL_NORMAL_ARRAY);
        const ShaderChannel source = sourceOf(kVertexCompNormal);
        gGL.NormalPointer(kChannelFormats[source].type, stride, At(channelAddresses[source]));
    }
    else if ((ClientArrayMask & kClientArrayNormal) != 0)
        gGL.DisableClientState(GL_NORMAL_ARRAY);

    const GraphicsCaps& caps = GetGraphicsCaps();
    // At least 2 and at most 8 units are visited: a maxTexUnits of 1 gives 2, 4 gives 4 and 16
    // gives 8.
    const int units = caps.maxTexUnits > 2 ? std::min<int>(caps.maxTexUnits, kMaxTextureUnitsGLES) : 2;
    for (int unit = 0; unit < units; ++unit)
    {
        const uint32_t bit = TexCoordBit(unit);
        if ((wanted & bit) != 0)
        {
            SelectClientTextureUnit(unit);
            if ((ClientArrayMask & bit) == 0)
                gGL.EnableClientState(GL_TEXTURE_COORD_ARRAY);
            const ShaderChannel source = sourceOf(VertexComponent(kVertexCompTexCoord0 + unit));
            gGL.TexCoordPointer(kChannelFormats[source].components, kChannelFormats[source].type, stride, At(channelAddresses[source]));
        }
        else if ((ClientArrayMask & bit) != 0)
        {
            SelectClientTextureUnit(unit);
            gGL.DisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
    }
    // Drops the bits above the last visited unit, whose arrays were not enabled. With 2 units, a
    // wanted coordinate set 2 would otherwise be recorded as enabled.
    wanted &= ~(~0u << (kVertexCompTexCoord0 + units));
    // Stored before the generated coordinates are handled, since that loop tests the mask and adds
    // its own bits to it.
    ClientArrayMask = wanted;

    // Generated coordinates: the unit reads positions or normals through its texture matrix.
    const int texGenUnits = std::min<int>(caps.maxTexUnits, kMaxTextureUnitsGLES);
    // Positions are fed before normals, so a unit that asks for both ends up reading normals, the
    // last pointer sent.
    const struct
    {
        bool any;
        ShaderChannel channel;
        bool (GfxDevice::*required)(int) const;
    } feeds[2] = {{device.IsPositionRequiredForAnyTexGen(), kShaderChannelVertex, &GfxDevice::IsPositionRequiredForTexGen},
                  {device.IsNormalRequiredForAnyTexGen(), kShaderChannelNormal, &GfxDevice::IsNormalRequiredForTexGen}};
    for (const auto& feed : feeds)
    {
        if (!feed.any || (channels.GetSourceMap() & (1u << feed.channel)) == 0 || (availableChannels & (1u << feed.channel)) == 0)
            continue;
        for (int unit = 0; unit < texGenUnits; ++unit)
        {
            if (!(device.*feed.required)(unit))
                continue;
            const uint32_t bit = TexCoordBit(unit);
            SelectClientTextureUnit(unit);
            // The unit may already be enabled for an assigned coordinate set; then only its
            // pointer is replaced.
            if ((ClientArrayMask & bit) == 0)
                gGL.EnableClientState(GL_TEXTURE_COORD_ARRAY);
            gGL.TexCoordPointer(3, GL_FLOAT, stride, At(channelAddresses[feed.channel]));
            ClientArrayMask |= bit;
        }
    }
}

void ResetClientArrays()
{
    // Array enables belong to the bound vertex array object, so it is unbound first; otherwise the
    // disables below would change that object and not the default state.
    if (GetGraphicsCaps().gles11.hasVertexArrayObject && gGLExt.BindVertexArrayOES != nullptr)
        gGLExt.BindVertexArrayOES(0);
    gGL.DisableClientState(GL_VERTEX_ARRAY);
    gGL.DisableClientState(GL_COLOR_ARRAY);
    gGL.DisableClientState(GL_NORMAL_ARRAY);
    const int units = std::min<int>(GetGraphicsCaps().maxTexUnits, kMaxTextureUnitsGLES);
    for (int unit = 0; unit < units; ++unit)
    {
        // Calls GL directly because the remembered unit may be out of date, and
        // SelectClientTextureUnit could then skip a needed switch.
        gGL.ClientActiveTexture(GL_TEXTURE0 + GLenum(unit));
        gGL.DisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    // The loop leaves its last unit selected: 4 units leave unit 3.
    s_ClientActiveUnit = units > 0 ? units - 1 : -1;
    ClientArrayMask = 0;
}
