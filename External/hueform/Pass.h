#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "External/hueform/ChannelAssigns.h"
#include "External/hueform/ParsedShader.h"
#include "External/hueform/ShaderState.h"
#include "External/hueform/TextureStage.h"

struct TextureCombinersHandle;
namespace Hueform { class PropertySheet; }

// Light modes of a pass's LightMode tag; the render loop picks passes by them.
enum LightMode
{
    kLightModeAlways = 0,
    kLightModeVertex = 1,
    kLightModeVertexLM = 2,
    kLightModeVertexLMRGBM = 3,
    kLightModeForwardBase = 4,
    kLightModeForwardAdd = 5,
    kLightModePrePassBase = 6,
    kLightModePrePassFinal = 7,
    kLightModeShadowCaster = 8,
    kLightModeShadowCollector = 9,
    kLightModeCount = 10
};

// "Always" to "ShadowCollector".
const char* GetLightModeName(int lightMode);
// The code of a light-mode text in any letter case; -1 when it is none of them.
int FindLightMode(const char* text);

// One drawing step of a subshader: a normal pass setting render state, programs and
// texture combiners, or a grab pass copying the screen into a texture. Shared by
// reference between the subshaders that list it.
class Pass
{
public:
    enum Kind
    {
        kNormal = 0,
        kUsePassPlaceholder = 1,
        kGrab = 2
    };

    explicit Pass(int kind);
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

    void AddRef() { ++m_RefCount; }
    // The last release destroys the pass.
    void Release();
    int GetRefCount() const { return m_RefCount; }

    // Reads the LightMode and RequireOptions tags into lightModeAndOptions; returns the light mode.
    int ParseTags();
    // The light mode its LightMode tag names, -1 without a tag or for an unknown name.
    int FindTaggedLightMode() const;
    int GetLightMode() const { return int(lightModeAndOptions >> 16); }
    // Whether the device can draw the pass; makes the texture combiners on first call.
    bool IsSupported(const Hueform::PropertySheet* properties);
    // The pass's channel binding, or null for a grab pass or a placeholder.
    const ChannelAssigns* Apply(const Hueform::PropertySheet& properties);
    // The vertex inputs the pass needs with the sheet's texture generation, merged into target.
    void ComputeChannels(ChannelAssigns& target, const Hueform::PropertySheet& properties);
    // The value id of a tag, -1 when the pass has none.
    int GetTag(int tagID) const;

    ShaderState state;
    ChannelAssigns channels;
    std::string name;
    int32_t kind;
    std::vector<TextureStage> stages;
    TextureCombinersHandle* combiners = nullptr;
    uint32_t lightModeAndOptions = 0;   // light mode in bits 16 and up; bit 0 soft vegetation
    ParserTagMap tags;
    int32_t grabTextureName = -1;       // -1 = "_GrabTexture"

private:
    ~Pass();

    int32_t m_RefCount = 1;
};
