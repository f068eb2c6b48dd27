#pragma once
#include <cstdint>

class BaseRenderer;

// A renderer's index in the level's registry; -1 is not in the scene.
typedef int32_t SceneHandle;
const SceneHandle kInvalidSceneHandle = -1;

// One registered renderer; its bounds and visibility byte live in parallel arrays.
struct SceneNode
{
    // None in a placeholder of the occlusion data.
    BaseRenderer* renderer;
    uint32_t layer;
    // Object index in the occlusion data while it is being bound; -1 otherwise.
    int32_t pvsHandle;
    uint32_t lodGroupIndex;
    uint32_t lodIndexMask;
    uint8_t isIntermediate;
    uint8_t needsWillRenderMessage;
    uint8_t boundsDirty;
    // Removal waits until the walk ends; culling skips the node.
    uint8_t pendingRemoval;
};

// The visibility byte of a node.
enum
{
    kVisibleInCurrentFrame = 1,
    kVisibleInPreviousFrame = 2,
    kBecameVisibleCalled = 4
};
