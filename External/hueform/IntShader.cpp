#include "External/hueform/IntShader.h"
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include "External/hueform/Pass.h"
#include "External/hueform/PropertySheet.h"
#include "External/hueform/ShaderRuntime.h"
#include "External/hueform/ShaderTags.h"
#include "Runtime/Scripting/ScriptMapper.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
struct QueueName
{
    const char* name;
    int value;
};

const QueueName kQueueNames[] = {
    {"BACKGROUND", 1000}, {"GEOMETRY", 2000}, {"ALPHATEST", 2450}, {"TRANSPARENT", 3000}, {"OVERLAY", 4000},
};

// Queues past these would overflow the sums the render loops make with them.
const int64_t kFirstRenderQueue = 0;
const int64_t kLastRenderQueue = 5000;

// Decimal with an optional sign, and nothing after it; saturated far beyond any queue.
bool ParseQueueOffset(const char* text, int64_t& offset)
{
    const char* digits = text;
    if (*digits == '+' || *digits == '-')
        ++digits;
    if (!isdigit((unsigned char)*digits))
        return false;
    char* end = nullptr;
    const long long value = strtoll(text, &end, 10);
    if (*end != '\0')
        return false;
    offset = std::clamp<int64_t>(value, -kLastRenderQueue * 2, kLastRenderQueue * 2);
    return true;
}

}

bool ParseRenderQueue(const std::string& text, int& queue)
{
    std::string upper = text;
    for (char& c : upper)
        c = char(toupper((unsigned char)c));
    for (const QueueName& entry : kQueueNames)
    {
        const size_t length = strlen(entry.name);
        if (upper.compare(0, length, entry.name) != 0 || upper.size() < length)
            continue;
        if (upper.size() == length)
        {
            queue = entry.value;
            return true;
        }
        int64_t offset;
        if (!ParseQueueOffset(upper.c_str() + length, offset))
            return false;
        // Out of the queue range: clamped into it, and reported as undefined.
        const int64_t sum = entry.value + offset;
        queue = int(std::clamp(sum, kFirstRenderQueue, kLastRenderQueue));
        return sum == queue;
    }
    return false;
}

IntShader::IntShader() = default;

IntShader::~IntShader()
{
    for (SubShader* subShader : subShaders)
        delete subShader;
    if (defaultProperties != nullptr)
        defaultProperties->Release();
}

Hueform::PropertySheet* IntShader::MakeProperties() const
{
    return defaultProperties != nullptr ? new Hueform::PropertySheet(*defaultProperties) : new Hueform::PropertySheet();
}

void IntShader::ResolveFallback(const std::string& shaderName)
{
    if (fallbackName.empty())
        return;
    InstanceID instanceID = kInstanceIDNone;
    IntShader* fallback = FindParsedShaderByName(fallbackName, &instanceID);
    if (fallback != nullptr)
        for (const SubShader* subShader : fallback->subShaders)
            subShaders.push_back(new SubShader(*subShader));
    else
        ConsolePrintf("Shader '%s': fallback shader '%s' not found\n", shaderName.c_str(), fallbackName.c_str());
    if (instanceID != kInstanceIDNone)
        referencedShaders.push_back(instanceID);
}

void IntShader::ResolveDependencies(const std::string& shaderName)
{
    for (const std::pair<std::string, std::string>& dependency : dependencies)
    {
        InstanceID instanceID = kInstanceIDNone;
        FindParsedShaderByName(dependency.second, &instanceID);
        if (instanceID != kInstanceIDNone)
            referencedShaders.push_back(instanceID);
        else
            ConsolePrintf("Shader '%s': dependency '%s' shader '%s' not found\n", shaderName.c_str(), dependency.first.c_str(), dependency.second.c_str());
    }
    const Hueform::PropertySheet emptySheet;
    const Hueform::PropertySheet& properties = defaultProperties != nullptr ? *defaultProperties : emptySheet;
    for (size_t i = subShaders.size(); i-- > 0;)
        if (!subShaders[i]->PrepareForDevice(properties))
        {
            delete subShaders[i];
            subShaders.erase(subShaders.begin() + i);
        }
    for (SubShader* subShader : subShaders)
    {
        ChannelAssigns scratch;
        subShader->ComputeChannels(scratch, properties);
    }
}

void IntShader::PostParse()
{
    for (SubShader* subShader : subShaders)
        subShader->UpdatePathMask();
    const int maximumLOD = lod != -1 ? lod : Hueform::GetGlobalMaximumShaderLOD();
    for (int path = 0; path < kRenderPathCount; ++path)
    {
        activeSubShader[path] = -1;
        for (size_t i = 0; i < subShaders.size(); ++i)
            if (subShaders[i]->lod <= maximumLOD && (subShaders[i]->pathMask & (1u << path)) != 0)
            {
                activeSubShader[path] = int32_t(i);
                break;
            }
    }
    // A path may only use a subshader at least as preferred as those of the paths before it.
    for (int path = kRenderPathForward; path < kRenderPathCount; ++path)
        for (int earlier = 0; earlier < path && activeSubShader[path] != -1; ++earlier)
            if (activeSubShader[earlier] != -1 && activeSubShader[path] > activeSubShader[earlier])
                activeSubShader[path] = -1;

    renderQueue = 2000;
    ignoreProjector = false;
    if (subShaders.empty())
        return;
    const SubShader& first = *subShaders[0];
    const int queueValue = first.GetTag(RegisterTag("Queue"));
    if (queueValue != -1)
    {
        const std::string text = GetTagName(queueValue);
        int queue = 2000;
        if (!ParseRenderQueue(text, queue))
            CORVID_ERROR_AT(__FILE__, __LINE__, ("Undefined Queue: '" + text + "'").c_str());
        renderQueue = queue;
    }
    const int ignoreProjectorValue = first.GetTag(RegisterTag("IgnoreProjector"));
    ignoreProjector = ignoreProjectorValue != -1 && strcasecmp(GetTagName(ignoreProjectorValue), "True") == 0;
}

int IntShader::GetTag(int tagID, bool firstSubShaderOnly) const
{
    for (const SubShader* subShader : subShaders)
    {
        const int value = subShader->GetTag(tagID);
        if (value != -1 || firstSubShaderOnly)
            return value;
    }
    return -1;
}
