#include "External/hueform/GrabPass.h"
#include <cmath>
#include <vector>
#include "External/hueform/PropertySheet.h"
#include "External/hueform/ShaderRuntime.h"
#include "Runtime/Camera/CurrentCamera.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"

namespace
{
struct NamedGrab
{
    int32_t name;
    RenderTexture* texture;
};

RenderTexture* s_UnnamedGrab = nullptr;
std::vector<NamedGrab> s_NamedGrabs;
// The camera the grabs were made for: another camera grabs afresh even when the
// render loop did not hand the textures back in between.
int32_t s_GrabCamera = 0;

int RoundToNearest(float value)
{
    return int(value + 0.5F);
}

void ReturnToPool(RenderTexture*& texture)
{
    if (texture != nullptr)
        if (RenderBufferManager* pool = GetRenderBufferManagerPtr())
            pool->ReleaseTempBuffer(texture);
    texture = nullptr;
}

RenderTexture* NewGrabTexture(const CurrentCameraInfo& camera)
{
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    if (pool == nullptr)
        return nullptr;
    int width;
    int height;
    if (RenderTexture* target = GetBoundRenderTexture())
    {
        width = target->GetWidth();
        height = target->GetHeight();
    }
    else
    {
        width = RoundToNearest(camera.pixelRect.width);
        height = RoundToNearest(camera.pixelRect.height);
    }
    const int colorFormat = camera.hdr ? kRTFormatDefaultHDR : kRTFormatDefault;
    const int kSRGBOff = 1;
    return pool->GetTempBuffer(width, height, kDepthFormat24, colorFormat, false, false, kSRGBOff);
}

void Grab(RenderTexture& texture, const CurrentCameraInfo& camera)
{
    const Rectf& rect = camera.pixelRect;
    texture.GrabPixels(RoundToNearest(rect.x), RoundToNearest(rect.y), RoundToNearest(rect.width), RoundToNearest(rect.height));
    texture.CorrectVerticalTexelSize(false);
}

// Eye-space positions project through the camera into the texture's coordinates.
void BindGrabTexture(RenderTexture& texture, int32_t grabTextureName, const CurrentCameraInfo& camera)
{
    texture.SetFilterMode(kTexFilterBilinear);
    FastPropertyName name;
    if (grabTextureName != -1)
        name.index = grabTextureName;
    else
        name.Init("_GrabTexture");
    texture.SetGlobalTextureProperty(name.GetName());
    Hueform::PropertySheet* global = Hueform::GetGlobalProperties();
    TexEnv* env = global != nullptr ? global->GetTexEnv(name) : nullptr;
    if (env == nullptr)
        return;
    const GfxDevice& device = GetGfxDevice();
    Matrix4x4f bias;
    for (float& value : bias.m_Data)
        value = 0.0F;
    bias.m_Data[0] = 0.5F;
    bias.m_Data[5] = device.GetInvertProjectionMatrix() || device.UsesOpenGLTextureCoords() ? 0.5F : -0.5F;
    bias.m_Data[10] = 0.5F;
    bias.m_Data[12] = bias.m_Data[13] = bias.m_Data[14] = 0.5F;
    bias.m_Data[15] = 1.0F;
    Matrix4x4f matrix;
    MultiplyMatrices4x4(bias.m_Data, camera.projection.m_Data, matrix.m_Data);
    env->SetMatrix(matrix);
    env->SetTexGen(kTexGenEyeLinear);
}
}

bool IsGrabPassSupported()
{
    return RenderTexture::IsUsable() && GetGraphicsCaps().npotSupport > 0;
}

void ApplyGrabPass(int32_t grabTextureName)
{
    CurrentCameraInfo camera;
    if (!GetCurrentCameraInfo(camera))
        return;
    if (camera.identity != s_GrabCamera)
    {
        ReleaseGrabTextures();
        s_GrabCamera = camera.identity;
    }
    RenderTexture* texture = nullptr;
    if (grabTextureName == -1)
    {
        ReturnToPool(s_UnnamedGrab);
        s_UnnamedGrab = texture = NewGrabTexture(camera);
        if (texture != nullptr)
            Grab(*texture, camera);
    }
    else
    {
        NamedGrab* entry = nullptr;
        for (NamedGrab& grab : s_NamedGrabs)
            if (grab.name == grabTextureName)
                entry = &grab;
        if (entry != nullptr && entry->texture != nullptr)
            texture = entry->texture;
        else
        {
            texture = NewGrabTexture(camera);
            if (texture != nullptr)
                Grab(*texture, camera);
            if (entry == nullptr)
                s_NamedGrabs.push_back(NamedGrab{grabTextureName, texture});
            else
                entry->texture = texture;
        }
    }
    if (texture != nullptr)
        BindGrabTexture(*texture, grabTextureName, camera);
}

void ReleaseGrabTextures()
{
    ReturnToPool(s_UnnamedGrab);
    for (NamedGrab& grab : s_NamedGrabs)
        ReturnToPool(grab.texture);
    s_NamedGrabs.clear();
}

void ForgetGrabTextures()
{
    s_UnnamedGrab = nullptr;
    s_NamedGrabs.clear();
    s_GrabCamera = 0;
}
