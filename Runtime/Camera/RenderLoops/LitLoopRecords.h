#pragma once
#include <cstdint>
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Math/Vector4f.h"

class Camera;
class Shader;
namespace Corvid { class Material; }

// What the lit render loops keep per queue entry and per pass, and the draw state
// whose equality lets consecutive passes share one set-up and the batcher.

// One per queue entry, same index.
struct RenderObjectData
{
    float invScale;
    float lodFade;
    // Of the object's light block in the loop's light buffer.
    int32_t lightsOffset;
    // -1: the entry is not drawn.
    int32_t subShaderIndex;
};

struct RenderPassEntry
{
    int32_t objectIndex;
    // Pass index in bits 0-7; the rest is each loop's own.
    uint32_t data;
};

struct LitDrawState
{
    uint8_t rendererType;
    uint8_t transformType;
    float invScale;
    float lodFade;
    Corvid::Material* material;
    Shader* shader;
    int32_t subShaderIndex;
    int32_t lightMode;
    int32_t passIndex;
    const void* lightBlock;
    int32_t lightmapIndex;
    // (1, 1, 0, 0) for statically batched renderers.
    Vector4f lightmapST;
};

// Equality of the parts both loops compare; the light blocks are each loop's own.
bool SameDrawStateApartFromLights(const LitDrawState& a, const LitDrawState& b);

// Whether the camera's target takes linear writes: in linear colour space, the back
// buffer or an sRGB render texture.
bool IsLinearWrite(const Camera& camera, bool linearColorSpace);

// Walks the render manager's queue callbacks, in queue order, as a loop reaches
// their queue values.
class QueueCallbackCursor
{
public:
    // At the first callback; none without a render manager.
    QueueCallbackCursor();

    // Passes every callback of a queue value up to queue, running those from rangeStart on.
    void RunUpTo(int queue, int rangeStart);
    // The callbacks left whose queue value lies in [rangeStart, rangeEnd).
    void RunRemaining(int rangeStart, int rangeEnd);

private:
    const RenderManager::QueueCallbacks* m_Callbacks;
    RenderManager::QueueCallbacks::const_iterator m_Next;
};
