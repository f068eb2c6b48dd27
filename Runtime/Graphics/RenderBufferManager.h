#pragma once
#include <cstdint>
#include <memory>
#include <set>
#include "Runtime/BaseClasses/InstanceID.h"

class MemoryPool;
class RenderTexture;

// Temporary render textures for one use inside a frame. A released texture waits
// in the free list, oldest release first, for a later request with the same
// settings; one left unused for more than 15 frames is destroyed.
class RenderBufferManager
{
public:
    RenderBufferManager();
    ~RenderBufferManager();
    RenderBufferManager(const RenderBufferManager&) = delete;
    RenderBufferManager& operator=(const RenderBufferManager&) = delete;

    // A width or height of -1 is the current camera's; null without a camera, for
    // a cube of no size, or a cube that is not square and a power of two.
    // sRGB mode: 0 follows the colour space, 1 off, 2 on.
    RenderTexture* GetTempBuffer(int width, int height, int depthFormat, int colorFormat, bool cube, bool discard, int sRGBMode);
    void ReleaseTempBuffer(RenderTexture* texture);
    // Once per frame.
    void GarbageCollect();
    // Destroys every pooled texture, handed out or free.
    void DestroyAll();

    int GetTakenCount() const { return int(m_Taken.size()); }
    int GetFreeCount() const;

private:
    struct FreeEntry
    {
        FreeEntry* prev;
        FreeEntry* next;
        int32_t lastUsedFrame;
        InstanceID texture;
    };
    void Unlink(FreeEntry* entry);
    void Append(int32_t frame, InstanceID texture);
    // Frees the list's nodes without touching their textures.
    void ClearFreeList();

    FreeEntry m_FreeHead;
    std::unique_ptr<MemoryPool> m_EntryPool;
    std::set<InstanceID> m_Taken;
    int32_t m_TextureCounter = 0;
    int32_t m_FrameCounter = 0;
};

RenderBufferManager& GetRenderBufferManager();
RenderBufferManager* GetRenderBufferManagerPtr();
void InitRenderBufferManager();
// After DestroyAll: frees the bookkeeping, not the textures.
void CleanupRenderBufferManager();
