/*
 * Generates the engine's small built-in textures in code and hands them to shaders and engine
 * callers. The creation functions make an object, size it, and run a caller's fill function over
 * its pixels before uploading. InitializeBuiltinTextures uses them once, when the graphics device
 * and its capabilities are ready, binding results to built-in shader names or recording them for
 * the getters. Textures that callers fetch as objects are remembered by instance ID and looked up
 * on each request, while the fallbacks per dimension are remembered by device texture ID.
 */
#include "Runtime/Graphics/BuiltinTextures.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Camera/LightFalloff.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Math/MathUtilities.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Math/XorshiftRandom.h"

namespace
{
// Left to the scene's unload and hidden from every listing.
const int kBuiltinObjectFlags = 13;
const int kWrapClamp = 1;

bool s_Initialized = false;
InstanceID s_WhiteTexture = kInstanceIDNone;
InstanceID s_BlackTexture = kInstanceIDNone;
InstanceID s_SoftCircleTexture = kInstanceIDNone;
InstanceID s_FalloffTexture = kInstanceIDNone;
// Zero marks a dimension without a fallback, either because the GPU lacks it or because creation
// failed.
int s_DefaultTextureIDs[kTexDimCount] = {};
// Advanced by each pixel of the rotation texture, so the pattern depends on the seed and on the
// fill order.
XorshiftRandomState s_RotationRandom;

uint8_t ToByte(float value)
{
    // Rounds to nearest after clamping: 0.5 becomes 128 and 1.0 becomes 255.
    return uint8_t(std::floor(std::clamp(value, 0.0F, 1.0F) * 255.0F + 0.5F));
}

BuiltinFill2D SolidColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    // Captures by value because the fill outlives this call. It writes four bytes per pixel, so it
    // suits four-byte formats.
    return [=](uint8_t* pixel, int, int, int, int) {
        pixel[0] = r;
        pixel[1] = g;
        pixel[2] = b;
        pixel[3] = a;
    };
}

// The texture environment of the built-in name takes the texture and the built-in
// "<name>_TexelSize" vector its texel size.
void BindBuiltinTexture(const char* name, Texture2D* texture)
{
    int textureIndex = -1;
    // A texture that could not be created, or a name with no texture parameter, leaves the
    // bindings as they are.
    if (texture == nullptr || !FindBuiltinTextureParam(name, &textureIndex))
        return;
    int vectorIndex = -1;
    // The texel size is optional: the texture is still assigned, with -1 as the vector index.
    if (!FindBuiltinVectorParam((std::string(name) + "_TexelSize").c_str(), &vectorIndex))
        vectorIndex = -1;
    float info[4];
    GetGfxDevice().GetBuiltinParamValues().GetTexEnvParam(textureIndex).AssignTextureWithInfo(texture, info, vectorIndex);
}

void ClampAndApply(Texture2D* texture)
{
    if (texture == nullptr)
        return;
    texture->GetSettings().m_WrapMode = kWrapClamp;
    texture->ApplySettings();
}

template<class T>
T* CreateBuiltinObject()
{
    // The object has no size or pixels yet; the callers follow with InitTexture and destroy the
    // object if that fails.
    T* texture = static_cast<T*>(T::Produce(kMemTexture, kCreationModeNormal));
    AssignNewInstanceID(texture);
    texture->ResetToDefaults();
    texture->WakeUp(kWakeUpCreatedByCode);
    texture->SetObjectFlags(kBuiltinObjectFlags);
    return texture;
}

InstanceID IDOf(const Texture2D* texture)
{
    return texture != nullptr ? texture->GetInstanceID() : kInstanceIDNone;
}

int TextureIDOf(const Texture2D* texture)
{
    return texture != nullptr ? texture->GetTextureID() : 0;
}

Texture2D* ResolveTexture(InstanceID id)
{
    // The cast also gives null when the ID belongs to an object of another type.
    return id == kInstanceIDNone ? nullptr : dynamic_cast<Texture2D*>(ResolveObjectReference(id));
}

void FillRandomRotation(uint8_t* pixel, int, int, int, int)
{
    const uint32_t r = XorshiftRandom(s_RotationRandom);
    // The low 23 bits divided by 2^23 give a fraction from 0 up to but excluding 1, and so an
    // angle short of a full turn.
    const float angle = float(r & 0x7FFFFF) * (1.0F / 8388608.0F) * 2.0F * kPI;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    // Stores the rotation matrix (c, -s, s, c), each entry moved from -1..1 to 0..1; a shader has
    // to undo that. Angle 0 gives 255, 128, 128, 255.
    pixel[0] = ToByte(c * 0.5F + 0.5F);
    pixel[1] = ToByte(0.5F - s * 0.5F);
    pixel[2] = ToByte(s * 0.5F + 0.5F);
    pixel[3] = ToByte(c * 0.5F + 0.5F);
}

void FillSoftCircle(uint8_t* pixel, int x, int y, int width, int height)
{
    // Both sizes must be at least 2, since the halves are divisors.
    const int halfWidth = width / 2;
    const int halfHeight = height / 2;
    const float dx = float(x - halfWidth) / float(halfWidth);
    const float dy = float(y - halfHeight) / float(halfHeight);
    // Squared distance from the centre, which saves a square root and shapes the fade. In a 64 x
    // 64 texture, (32, 32) gives 255, (48, 32) has d = 0.25 and gives 191, and (0, 32) has d = 1
    // and gives 0.
    const float d = dx * dx + dy * dy;
    *pixel = d > 1.0F ? 0 : uint8_t(std::floor((1.0F - d) * 255.0F + 0.5F));
}

Texture2D* CreateFalloffTexture()
{
    const bool sixteenBit = GetGraphicsCaps().supportsTextureFormat[kTexFormatAlpha16];
    const int kWidth = 1024;
    return CreateBuiltinTexture2D(kWidth, 1, sixteenBit ? kTexFormatAlpha16 : kTexFormatAlpha8,
        [sixteenBit](uint8_t* pixel, int x, int, int, int) {
            // Samples run from 0 to 1023/1024. Nothing is clamped here, so the conversions below
            // rely on the falloff staying within 0 to 1.
            const float value = LightFalloff(float(x) / float(kWidth));
            if (sixteenBit)
            {
                const uint16_t sample = uint16_t(value * 65535.0F + 0.5F);
                std::memcpy(pixel, &sample, sizeof(sample));
            }
            else
                *pixel = uint8_t(value * 255.0F + 0.5F);
        },
        false);
}

Texture3D* CreateDitherMaskTexture()
{
    // Slice z of the lower half lights the texels whose threshold is below z, so slices 0 to 7
    // light 0 to 7 of the 16 texels. Levels stop at 7, so the entries 7 and 9 stay dark there.
    static const int kThresholds[16] = {0, 9, 3, 9, 9, 4, 9, 7, 2, 9, 1, 9, 9, 6, 9, 5};
    const int kSlices = 16;
    Texture3D* texture = CreateBuiltinTexture3D(4, 4, kSlices, kTexFormatAlpha8, [](uint8_t* voxel, int x, int y, int z, int width, int, int) {
        const int texel = y * width + x;
        // The upper half of the slices complements the lower half.
        const bool upper = z >= kSlices / 2;
        // Slice 8 mirrors level 7 and, once inverted, lights 9 texels; slice 15 mirrors level 0
        // and lights the full 16.
        const int level = upper ? kSlices - 1 - z : z;
        const uint8_t value = kThresholds[texel] < level ? 255 : 0;
        *voxel = upper ? uint8_t(~value) : value;
    });
    if (texture != nullptr)
    {
        texture->GetSettings().m_FilterMode = 0;
        texture->GetSettings().m_Aniso = 0;
        texture->ApplySettings();
    }
    return texture;
}
}

Texture2D* CreateBuiltinTexture2D(int width, int height, int format, const BuiltinFill2D& fill, bool mipMaps)
{
    Texture2D* texture = CreateBuiltinObject<Texture2D>();
    if (!texture->InitTexture(width, height, format, mipMaps ? Texture2D::kMipMapFlag : 0, 1))
    {
        DestroyObjectNow(texture);
        return nullptr;
    }
    texture->GetSettings().m_Aniso = 0;
    const int bytesPerPixel = GetBytesFromTextureFormat(format);
    // One pointer walks the image without row padding, so the format must have a whole number of
    // bytes per pixel and the fill must write no more than that.
    uint8_t* pixel = texture->GetRawImageData();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, pixel += bytesPerPixel)
            fill(pixel, x, y, width, height);
    if (mipMaps)
        texture->UpdateImageData();
    else
        texture->UpdateImageDataDontTouchMipmap();
    return texture;
}

Texture3D* CreateBuiltinTexture3D(int width, int height, int depth, int format, const BuiltinFill3D& fill)
{
    Texture3D* texture = CreateBuiltinObject<Texture3D>();
    if (!texture->InitTexture(width, height, format, 0, depth))
    {
        DestroyObjectNow(texture);
        return nullptr;
    }
    const int bytesPerPixel = GetBytesFromTextureFormat(format);
    // Voxels are visited with x fastest, then y, then z, so slices lie one after another.
    uint8_t* voxel = texture->GetRawImageData();
    for (int z = 0; z < depth; ++z)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x, voxel += bytesPerPixel)
                fill(voxel, x, y, z, width, height, depth);
    texture->UpdateImageDataDontTouchMipmap();
    return texture;
}

Cubemap* CreateBuiltinCubemap(int size, int format, const BuiltinFillCube& fill)
{
    // Per face: the axis it faces with its sign, then the axes rows and columns run along.
    struct FaceAxes
    {
        int faceAxis;
        float faceSign;
        int rowAxis;
        float rowSign;
        int columnAxis;
        float columnSign;
    };
    // Faces come in the order +x, -x, +y, -y, +z, -z. Each entry names three different axes, so
    // the direction has all its components set.
    static const FaceAxes kFaces[6] = {
        {0, 1, 1, -1, 2, -1},
        {0, -1, 1, -1, 2, 1},
        {1, 1, 2, 1, 0, 1},
        {1, -1, 2, -1, 0, 1},
        {2, 1, 1, -1, 0, 1},
        {2, -1, 1, -1, 0, -1},
    };
    Cubemap* texture = CreateBuiltinObject<Cubemap>();
    if (!texture->InitTexture(size, size, format, 0, 6))
    {
        DestroyObjectNow(texture);
        return nullptr;
    }
    const int bytesPerPixel = GetBytesFromTextureFormat(format);
    for (int face = 0; face < 6; ++face)
    {
        const FaceAxes& axes = kFaces[face];
        // Faces are stored back to back, one complete image size apart; the offset is computed in
        // 64 bits.
        uint8_t* texel = texture->GetRawImageData() + int64_t(face) * texture->GetCompleteImageSize();
        for (int row = 0; row < size; ++row)
            for (int column = 0; column < size; ++column, texel += bytesPerPixel)
            {
                // The face axis stays at 1 or -1 and the vector is not normalized, so a fill that
                // needs unit length must normalize it. For size 4 the row and column terms are -1,
                // -0.5, 0 and 0.5 before their signs. At size 2, face 0, row 0, column 1 gives (1,
                // 1, 0).
                Vector3f direction(0.0F, 0.0F, 0.0F);
                direction[axes.faceAxis] = axes.faceSign;
                direction[axes.rowAxis] = axes.rowSign * (2.0F * float(row) / float(size) - 1.0F);
                direction[axes.columnAxis] = axes.columnSign * (2.0F * float(column) / float(size) - 1.0F);
                fill(texel, direction);
            }
    }
    texture->UpdateImageDataDontTouchMipmap();
    texture->GetSettings().m_WrapMode = kWrapClamp;
    texture->ApplySettings();
    return texture;
}

void InitializeBuiltinTextures()
{
    if (s_Initialized)
        return;
    // Set before the work starts, so a repeated call returns at once and creates no second set.
    s_Initialized = true;
    const GraphicsCaps& caps = GetGraphicsCaps();
    // A fixed seed, set before the rotation texture is filled, gives the same pattern on each run.
    SeedXorshiftRandom(s_RotationRandom, 0);

    BindBuiltinTexture("bump", CreateBuiltinTexture2D(4, 4, kTexFormatRGBA32, SolidColor(127, 127, 255, 127), false));

    Texture2D* white = CreateBuiltinTexture2D(4, 4, kTexFormatRGBA32, SolidColor(255, 255, 255, 255), false);
    s_WhiteTexture = IDOf(white);
    BindBuiltinTexture("white", white);

    Texture2D* black = CreateBuiltinTexture2D(4, 4, kTexFormatRGBA32, SolidColor(0, 0, 0, 0), false);
    s_BlackTexture = IDOf(black);
    // The names share a single transparent black texture.
    for (const char* name : {"black", "lightmap", "corvid_Lightmap", "corvid_LightmapInd", "corvid_LightmapThird"})
        BindBuiltinTexture(name, black);

    BindBuiltinTexture("corvid_RandomRotation16", CreateBuiltinTexture2D(16, 16, kTexFormatRGBA32, FillRandomRotation, false));
    BindBuiltinTexture("red", CreateBuiltinTexture2D(4, 4, kTexFormatRGBA32, SolidColor(255, 0, 0, 0), true));

    Texture2D* gray = CreateBuiltinTexture2D(4, 4, kTexFormatRGBA32, SolidColor(127, 127, 127, 127), false);
    BindBuiltinTexture("gray", gray);
    BindBuiltinTexture("grey", gray);

    // With 256 columns the column number is the byte value, from 0 to 255, in each of the four
    // components.
    Texture2D* ramp = CreateBuiltinTexture2D(256, 2, kTexFormatRGBA32,
        [](uint8_t* pixel, int x, int, int, int) { std::fill(pixel, pixel + 4, uint8_t(x)); }, false);
    // Clamped so that filtering at one end does not blend in the other end's value.
    ClampAndApply(ramp);
    BindBuiltinTexture("grayscaleRamp", ramp);
    BindBuiltinTexture("greyscaleRamp", ramp);

    Texture2D* softCircle = CreateBuiltinTexture2D(64, 64, kTexFormatAlpha8, FillSoftCircle, false);
    s_SoftCircleTexture = IDOf(softCircle);
    ClampAndApply(softCircle);

    Texture2D* falloff = CreateFalloffTexture();
    s_FalloffTexture = IDOf(falloff);
    ClampAndApply(falloff);

    const BuiltinFill2D fallbackGrey = SolidColor(128, 128, 128, 128);
    s_DefaultTextureIDs[kTexDim2D] = TextureIDOf(CreateBuiltinTexture2D(16, 16, kTexFormatRGBA32, fallbackGrey, false));
    if (caps.has3DTextures)
    {
        Texture3D* fallback3D = CreateBuiltinTexture3D(1, 1, 1, kTexFormatRGBA32,
            [](uint8_t* voxel, int, int, int, int, int, int) { std::fill(voxel, voxel + 4, uint8_t(128)); });
        s_DefaultTextureIDs[kTexDim3D] = TextureIDOf(fallback3D);
    }
    if (caps.hasCubemaps)
    {
        Cubemap* fallbackCube = CreateBuiltinCubemap(1, kTexFormatRGBA32,
            [](uint8_t* texel, const Vector3f&) { std::fill(texel, texel + 4, uint8_t(128)); });
        s_DefaultTextureIDs[kTexDimCUBE] = TextureIDOf(fallbackCube);
    }
    if (caps.has3DTextures)
    {
        BindBuiltinTexture("_DitherMaskLOD", CreateDitherMaskTexture());
    }
    // Has to follow the 2D assignment above, whose ID it copies.
    s_DefaultTextureIDs[kTexDimAny] = s_DefaultTextureIDs[kTexDim2D];
}

Texture2D* GetBuiltinWhiteTexture()
{
    // Null until the textures are initialized, so callers have to check.
    return ResolveTexture(s_WhiteTexture);
}

Texture2D* GetBuiltinSoftCircleTexture()
{
    return ResolveTexture(s_SoftCircleTexture);
}

Texture2D* GetBuiltinFalloffTexture()
{
    return ResolveTexture(s_FalloffTexture);
}

int GetBuiltinBlackTextureID()
{
    // Yields 0 when the texture does not resolve, as the null case is handled by TextureIDOf.
    return TextureIDOf(ResolveTexture(s_BlackTexture));
}

int GetDefaultTextureIDForDimension(int dimension)
{
    // Out-of-range dimensions get the same 0 as those without a fallback.
    if (dimension < 0 || dimension >= kTexDimCount)
        return 0;
    return s_DefaultTextureIDs[dimension];
}
