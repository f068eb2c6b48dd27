#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>
#include "External/hueform/SubShader.h"
#include "Runtime/BaseClasses/InstanceID.h"

class ShaderErrors;
namespace Hueform { class PropertySheet; }

// The runtime form of one shader: subshaders in order of preference, property
// defaults, render queue, level of detail, fallback and the shaders it names.
class IntShader
{
public:
    IntShader();
    IntShader(const IntShader&) = delete;
    IntShader& operator=(const IntShader&) = delete;
    ~IntShader();

    // A new sheet with the declared properties and their defaults, owned by the caller.
    Hueform::PropertySheet* MakeProperties() const;
    // Appends copies of the fallback shader's subshaders.
    void ResolveFallback(const std::string& shaderName);
    // Finds the named shaders and drops the subshaders the device cannot run.
    void ResolveDependencies(const std::string& shaderName);
    // Path masks, the subshader each rendering path uses, queue and IgnoreProjector.
    void PostParse();
    // The value id of a tag in the first subshader, or in the first one that has it; -1 when none has it.
    int GetTag(int tagID, bool firstSubShaderOnly) const;

    int GetSubShaderCount() const { return int(subShaders.size()); }
    SubShader& GetSubShader(int index) const { return *subShaders[index]; }

    std::vector<SubShader*> subShaders;
    int32_t activeSubShader[kRenderPathCount] = {-1, -1, -1, -1};
    int32_t renderQueue = 2000;
    int32_t lod = -1;   // -1 = the global maximum LOD
    bool ignoreProjector = false;
    Hueform::PropertySheet* defaultProperties = nullptr;
    std::string fallbackName;
    std::vector<std::pair<std::string, std::string>> dependencies;
    std::vector<InstanceID> referencedShaders;
};

// The render queue a Queue tag names ("Geometry", "Transparent+1", ...); false when it names none.
bool ParseRenderQueue(const std::string& text, int& queue);
