/*
 * Draws the default particle texture in code and sets up the material that blends it.
 * MakeBuiltinParticleResources finds the rows by class and name, has the texture filled, then
 * gives the material its shader, texture and colour. A missing texture or material row ends the
 * work early with success, while a material without its shader row is an error.
 */
#include "Tools/ContentBuilder/BuiltinParticle.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

const char* const kBuiltinParticleTextureName = "Default-Particle.psd";
const char* const kBuiltinParticleMaterialName = "Default-Particle.mat";
const char* const kBuiltinParticleShaderName = "Particle Alpha Blend.shader";

namespace
{
const int kParticleTextureSize = 64;
const int kClampWrapMode = 1;

// The first row with exactly T's class ID and this name, or null when there is none.
template<class T>
T* FindRow(const std::vector<BuiltinResourceRow>& resources, const char* name)
{
    for (const BuiltinResourceRow& row : resources)
        if (row.object->GetClassID() == T::kClassID && row.name == name)
            return static_cast<T*>(row.object);
    return nullptr;
}
}

bool FillBuiltinParticleTexture(Texture2D& texture)
{
    const int size = kParticleTextureSize;
    if (!texture.InitTexture(size, size, kTexFormatRGBA32, 0, 1))
        return false;
    uint8_t* pixels = texture.GetRawImageData();
    // For 64 pixels this is 31.5, halfway between pixels 31 and 32, which makes the spot
    // symmetric.
    const float centre = (float(size) - 1.0F) * 0.5F;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            // Divides by 32, half the texture's size, so pixel 0 lies at -0.984 and pixel 63 at
            // 0.984.
            const float dx = (float(x) - centre) / (centre + 0.5F);
            const float dy = (float(y) - centre) / (centre + 0.5F);
            // Corners lie about 1.39 from the centre. Without the limit the falloff formula would
            // rise again there and give them an alpha of about 0.58 instead of 0.
            const float r = std::min(std::sqrt(dx * dx + dy * dy), 1.0F);
            // Smoothstep falloff: full at the centre, none at the rim.
            const float fade = 1.0F - r * r * (3.0F - 2.0F * r);
            uint8_t* pixel = pixels + (y * size + x) * 4;
            pixel[0] = pixel[1] = pixel[2] = 255;
            // Adding 0.5 rounds to the nearest step instead of down: at r = 0.5 the fade is 0.5,
            // and 127.5 is stored as 128.
            pixel[3] = uint8_t(fade * 255.0F + 0.5F);
        }
    texture.GetSettings().m_WrapMode = kClampWrapMode;
    return true;
}

bool MakeBuiltinParticleResources(const std::vector<BuiltinResourceRow>& resources, std::string& problem)
{
    Texture2D* texture = FindRow<Texture2D>(resources, kBuiltinParticleTextureName);
    if (texture == nullptr)
        return true;
    if (!FillBuiltinParticleTexture(*texture))
    {
        problem = "the built-in particle texture cannot be made";
        return false;
    }
    Corvid::Material* material = FindRow<Corvid::Material>(resources, kBuiltinParticleMaterialName);
    // The texture is already drawn at this point and is of use without a material, so this is not
    // a failure.
    if (material == nullptr)
        return true;
    Shader* shader = FindRow<Shader>(resources, kBuiltinParticleShaderName);
    if (shader == nullptr)
    {
        problem = std::string("the built-in particle material needs the shader row ") + kBuiltinParticleShaderName;
        return false;
    }
    // Saved values only: the builder has no device to build the runtime sheet on.
    material->SetShader(shader);
    material->GetSavedProperties().m_TexEnvs[FastPropertyName("_MainTex")].m_Texture = PPtr<Texture>(texture);
    material->GetSavedProperties().m_Colors[FastPropertyName("_Color")] = ColorRGBAf(0.5F, 0.5F, 0.5F, 0.5F);
    return true;
}
