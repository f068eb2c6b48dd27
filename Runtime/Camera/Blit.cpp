/*
 * Draws full-screen passes of a material into a render target and binds targets for image filters.
 * BlitCopy supplies a cached copy material and hands over to Blit, which binds the target, sets
 * the source as "_MainTex", swaps the device matrices for an orthographic setup and draws one quad
 * per pass. SetRenderTargetForFilter can also be called alone, with Blit's setTarget then false.
 * The device matrices are saved before the drawing and restored after it.
 */
#include "Runtime/Camera/Blit.h"
#include "External/hueform/FastPropertyName.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/RenderLoops/ImageFilters.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char* const kSourceFile = "Runtime/Camera/Blit";
const char* const kBlitCopyShaderName = "Internal-BlitCopy.shader";
const int kBlitCopyMaterialFlags = 13;

// Holds an ID instead of a pointer: if the material has been destroyed, the lookup gives null and
// BlitCopyMaterial builds a new one.
InstanceID s_BlitCopyMaterial = kInstanceIDNone;

Corvid::Material* BlitCopyMaterial()
{
    if (Corvid::Material* made = PPtr<Corvid::Material>::FromInstanceID(s_BlitCopyMaterial).Resolve())
        return made;
    Shader* shader = GetBuiltinResource<Shader>(kBlitCopyShaderName);
    Corvid::Material* material = Corvid::Material::NewForShader(shader, kBlitCopyMaterialFlags);
    s_BlitCopyMaterial = material != nullptr ? material->GetInstanceID() : kInstanceIDNone;
    return material;
}
}

void SetRenderTargetForFilter(RenderTexture* texture, int flags)
{
    RenderTexture* source = ImageFilters::GetChainSource();
    // The source's depth surface is paired with the destination's colour surface, so both must
    // have the same size and be two different textures.
    const bool keepSourceDepth = ImageFilters::IsInsideFilter() && texture != nullptr && source != nullptr && source != texture
        && texture == ImageFilters::GetChainDestination() && texture->GetWidth() == source->GetWidth() && texture->GetHeight() == source->GetHeight();
    if (keepSourceDepth)
    {
        // The surface handles are read just below, so both textures have to exist by then.
        if (!texture->IsCreated())
            texture->Create();
        if (!source->IsCreated())
            source->Create();
        RenderSurfaceHandle color = texture->GetColorSurfaceHandle();
        RenderTexture::SetActiveSurfaces(1, &color, source->GetDepthSurfaceHandle(), texture, texture->GetWidth(), texture->GetHeight(), -1, flags);
    }
    else
    {
        RenderTexture::BindAsRenderTarget(texture, -1, flags);
    }
    const bool linear = GetActiveColorSpace() == kLinearColorSpace;
    // sRGB conversion on write applies only in linear colour space; the back buffer (null) then
    // counts as an sRGB target.
    GetGfxDevice().SetSRGBWrite(linear && (texture == nullptr || texture->GetSRGB()));
}

void DrawFullScreenQuad(GfxDevice& device, bool flipY, float uMax, float vMax)
{
    const float v0 = flipY ? vMax : 0.0F;
    const float v1 = flipY ? 0.0F : vMax;
    // Each row is x, y, u, v, going round the edge of the quad. With flipY and vMax 1, the bottom
    // corners get v = 1 and the top ones v = 0.
    const float corners[4][4] = {{0, 0, 0, v0}, {0, 1, 0, v1}, {1, 1, uMax, v1}, {1, 0, uMax, v0}};
    device.ImmediateBegin(kPrimitiveQuads);
    device.ImmediateColor(1.0F, 1.0F, 1.0F, 1.0F);
    for (const float* corner : corners)
    {
        device.ImmediateTexCoordAll(corner[2], corner[3], 0.0F);
        device.ImmediateVertex(corner[0], corner[1], 0.1F);
    }
    device.ImmediateEnd();
}

void Blit(Texture* source, RenderTexture* destination, Corvid::Material* material, int pass, bool setTarget)
{
    if (material == nullptr)
        return;
    if (setTarget)
        SetRenderTargetForFilter(destination, 0);
    bool flipY = false;
    if (source != nullptr)
    {
        static const FastPropertyName mainTex("_MainTex");
        if (material->HasProperty(mainTex))
            material->SetTexture(mainTex, source);
        // A negative texel height marks a source whose rows run the other way, so the quad's v
        // range is reversed.
        flipY = source->GetTexelSizeY() < 0.0F;
    }
    const int passCount = material->PassCountOfActiveSubShader();
    if (pass < -1 || pass >= passCount)
    {
        ReportLogMessage("Invalid pass number for Graphics.Blit", 0, kSourceFile, __LINE__, kLogModeError, material->GetInstanceID());
        return;
    }
    GfxDevice& device = GetGfxDevice();
    SavedDeviceMatrices saved;
    SaveDeviceMatrices(saved);
    LoadFullScreenOrthoMatrix(-1.0F, 100.0F, false);
    // With three passes, -1 gives the range 0 to 3 and pass 1 gives 1 to 2; end is exclusive.
    const int first = pass == -1 ? 0 : pass;
    const int end = pass == -1 ? passCount : pass + 1;
    for (int i = first; i < end; ++i)
        if (material->ApplyPassState(i, 0) != nullptr)
            DrawFullScreenQuad(device, flipY, 1.0F, 1.0F);
    RestoreDeviceMatrices(saved);
}

void BlitCopy(Texture* source, RenderTexture* destination)
{
    Blit(source, destination, BlitCopyMaterial(), -1, true);
}
