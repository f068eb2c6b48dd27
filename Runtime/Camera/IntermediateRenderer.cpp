/*
 * Builds short-lived renderers in fixed-size pool blocks and destroys them in bulk from a list
 * that owns them.
 */
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Utilities/MemoryPool.h"

namespace
{
const int kPoolBubbleSize = 64 * 1024;
// Room for the kinds that derive from the base record.
const int kPoolBlockSize = 512;
// This checks the base class only; a larger derived kind needs its own check.
static_assert(sizeof(IntermediateRenderer) <= kPoolBlockSize, "an intermediate renderer fits its pool block");

MemoryPool& GetIntermediateRendererPool()
{
    // Created on first use and then shared by the class's new and delete.
    static MemoryPool pool(false, "IntermediateRenderer", kPoolBlockSize, kPoolBubbleSize);
    return pool;
}
}

IntermediateRenderer::IntermediateRenderer(RendererType type, const AABB& worldBounds, int layer)
    : BaseRenderer(type)
    , m_Node{this, uint32_t(layer), -1, 0, 0, 1, 0, 0, 0}
    , m_WorldBounds(worldBounds)
{
}

void* IntermediateRenderer::operator new(size_t size)
{
    return GetIntermediateRendererPool().Allocate(size);
}

void IntermediateRenderer::operator delete(void* block)
{
    GetIntermediateRendererPool().Deallocate(block);
}

void ClearIntermediateRenderers(IntermediateRenderers& renderers, size_t first)
{
    // The list holds plain pointers, so each object is deleted before the list shrinks. `first`
    // must not exceed the size, or the resize would add uninitialised pointers.
    for (size_t i = first; i < renderers.size(); ++i)
        delete renderers[i];
    renderers.resize_uninitialized(first);
}
