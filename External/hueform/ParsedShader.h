#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "External/hueform/ParserChannelAssigns.h"
#include "External/hueform/ParserProgram.h"
#include "External/hueform/ShaderValues.h"

// The parsed form of one shader text: everything the text says, property
// references still unresolved, before it is built into a runtime shader.

// Tag name id -> tag value id, both from the tag registry.
typedef std::map<int, int> ParserTagMap;

// Every setting a state command list can change. A default-constructed state is
// the root of a parse: fog follows the global fog settings.
struct ParserPassState
{
    std::string name;                // upper-cased
    int32_t zTest = 4;               // LEqual
    int32_t alphaTest = 0;           // off
    ShaderFloatValue alphaRef;
    ShaderFloatValue shininess;
    int32_t cull = 2;                // back
    bool zWrite = true;
    bool lighting = false;
    bool alphaToMask = false;
    int32_t srcBlend = 1, dstBlend = 0, srcBlendAlpha = 1, dstBlendAlpha = 0;
    int32_t blendOp = 0, blendOpAlpha = 0;
    int32_t colorMask = 15;
    ShaderVectorValue color{0, 0, 0, 1};
    ShaderVectorValue diffuse{0, 0, 0, 1};
    ShaderVectorValue ambient{0, 0, 0, 1};
    ShaderVectorValue specular{0, 0, 0, 1};
    ShaderVectorValue emission{0, 0, 0, 1};
    bool separateSpecular = false;
    ShaderFloatValue fogStart;
    ShaderFloatValue fogEnd;
    ShaderFloatValue fogDensity;
    ShaderVectorValue fogColor{0, 0, 0, 0};
    int32_t fogMode = -1;            // the global fog mode
    float offsetFactor = 0, offsetUnits = 0;
    int32_t colorMaterial = 0;
    ParserChannelAssigns channels;
    ParserTagMap tags;
    int32_t lod = 0;

    ParserPassState();
};

// Combiner word: byte 3 scale, byte 2 first source, byte 1 operation, byte 0 second source.
inline uint32_t MakeCombinerWord(uint32_t scale, uint32_t first, uint32_t operation, uint32_t second)
{
    return scale << 24 | first << 16 | operation << 8 | second;
}

struct ParserTexStage
{
    int32_t textureProperty = -1;
    int32_t matrixProperty = -1;
    uint32_t colorCombiner = MakeCombinerWord(1, 1, 0, 0);   // the texture
    uint32_t alphaCombiner = MakeCombinerWord(1, 5, 0, 4);   // the texture's alpha
    ShaderVectorValue constantColor{0, 0, 0, 0};
    bool hasConstantColor = false;
};

struct ParserTextureProperty
{
    std::string matrixName;
    std::string defaultTextureName;
    int32_t dimension = 5;           // any
    int32_t texGenMode = 0;          // none
};

struct ParserProperty
{
    enum Type { kColor = 0, kVector = 1, kFloat = 2, kRange = 3, kTexture = 4 };

    std::string name;
    std::string description;
    int32_t type = kColor;
    float values[4] = {0, 0, 0, 0};
    ParserTextureProperty texture;
};

typedef std::vector<ParserProperty> ParserPropertyList;

void AddColorProperty(ParserPropertyList& list, const char* name, const char* description, float x, float y, float z, float w);
void AddVectorProperty(ParserPropertyList& list, const char* name, const char* description, float x, float y, float z, float w);
void AddFloatProperty(ParserPropertyList& list, const char* name, const char* description, float value);
void AddRangeProperty(ParserPropertyList& list, const char* name, const char* description, float value, float minimum, float maximum);
void AddTextureProperty(ParserPropertyList& list, const char* name, const char* description, const ParserTextureProperty& texture);

namespace Hueform
{
struct ParserBasePass
{
    enum Kind { kNormal = 0, kUse = 1, kGrab = 2 };

    explicit ParserBasePass(int32_t passKind) : kind(passKind) {}
    virtual ~ParserBasePass() = default;

    int32_t kind;
};

struct ParserPass : ParserBasePass
{
    explicit ParserPass(const ParserPassState& passState) : ParserBasePass(kNormal), state(passState) {}

    ParserPassState state;
    std::vector<ParserTexStage> stages;
    std::unique_ptr<ParserProgram> programs[3];   // 1 vertex, 2 fragment; 0 unused by the text
};

struct ParserUsePass : ParserBasePass
{
    explicit ParserUsePass(std::string path) : ParserBasePass(kUse), passPath(std::move(path)) {}

    std::string passPath;                          // "shader/PASSNAME"
};

struct ParserGrabPass : ParserBasePass
{
    ParserGrabPass() : ParserBasePass(kGrab) {}

    std::string name;                              // upper-cased
    std::string textureName;                       // empty = the default grab texture
    ParserTagMap tags;
};
}

typedef std::vector<std::unique_ptr<Hueform::ParserBasePass>> ParserPassList;

struct ParserSubShader
{
    ParserPassList passes;
    ParserTagMap tags;
    int32_t lod = 0;
};

struct ParserShader
{
    ParserPropertyList properties;
    std::vector<std::unique_ptr<ParserSubShader>> subShaders;   // categories listed flat
    std::string name;
    std::string fallbackName;
    std::vector<std::pair<std::string, std::string>> dependencies;
    bool fallbackOff = false;
};
