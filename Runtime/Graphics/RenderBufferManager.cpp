/*
 * Lends out temporary render textures and reuses them once released. GetTempBuffer takes a
 * matching texture from the free list or creates one and notes its ID in m_Taken;
 * ReleaseTempBuffer moves the ID back to the list, stamped with the current frame count.
 * GarbageCollect advances that count and destroys textures that have lain free too long, so it
 * sets the pace of ageing. Textures are held by instance ID and looked up at each use.
 * InitRenderBufferManager must run before GetRenderBufferManager, which dereferences the single
 * instance.
 */
#include "Runtime/Graphics/RenderBufferManager.h"
#include <cmath>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Camera/CurrentCamera.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Math/MathUtilities.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/MemoryPool.h"

namespace
{
const char* const kSourceFile = "Runtime/Graphics/RenderBufferManager";
const int kEntryBubbleSize = 0x8000;
// A free texture survives this many collections after its release.
const int kMaxUnusedFrames = 15;
const int kWrapClamp = 1;

RenderBufferManager* s_Manager = nullptr;

// Null when the ID no longer resolves or names an object of another type, so callers must check.
RenderTexture* ResolveTexture(InstanceID id)
{
    return dynamic_cast<RenderTexture*>(ResolveObjectReference(id));
}

void DestroyTexture(InstanceID id)
{
    if (Object* object = ResolveObjectReference(id))
        DestroyObjectNow(object);
}

// The flag SetSRGB would store, so that requests match what pooled textures hold.
bool StoredSRGB(int sRGBMode, int colorFormat)
{
    // Mode 0 follows the colour space, 2 asks for sRGB and other values decline it. Outside linear
    // space the result is false even for mode 2.
    const bool requested = sRGBMode == 0 ? GetActiveColorSpace() == kLinearColorSpace : sRGBMode == 2;
    return requested && GetActiveColorSpace() == kLinearColorSpace && colorFormat != GetGfxDevice().GetDefaultHDRRTFormat();
}
}

RenderBufferManager::RenderBufferManager()
{
    // The head is a sentinel in a circular list: an empty list points at itself, and linking needs
    // no null tests.
    m_FreeHead.prev = m_FreeHead.next = &m_FreeHead;
}

RenderBufferManager::~RenderBufferManager()
{
    // Drops the list's entries, not the textures; DestroyAll must come first if those are to go as
    // well.
    ClearFreeList();
}

int RenderBufferManager::GetFreeCount() const
{
    int count = 0;
    for (const FreeEntry* entry = m_FreeHead.next; entry != &m_FreeHead; entry = entry->next)
        ++count;
    return count;
}

// Gives the entry's memory back, so the caller must read what it needs from the entry beforehand.
void RenderBufferManager::Unlink(FreeEntry* entry)
{
    entry->prev->next = entry->next;
    entry->next->prev = entry->prev;
    m_EntryPool->Deallocate(entry);
}

void RenderBufferManager::Append(int32_t frame, InstanceID texture)
{
    // Made on the first release. Unlink can rely on it, since an entry exists only after the pool
    // does.
    if (m_EntryPool == nullptr)
        m_EntryPool.reset(new MemoryPool(false, "mempoolalloc", sizeof(FreeEntry), kEntryBubbleSize));
    FreeEntry* entry = static_cast<FreeEntry*>(m_EntryPool->Allocate());
    entry->lastUsedFrame = frame;
    entry->texture = texture;
    // Joins at the tail, so the list runs from the oldest release to the newest and a search finds
    // the oldest match first.
    entry->prev = m_FreeHead.prev;
    entry->next = &m_FreeHead;
    m_FreeHead.prev->next = entry;
    m_FreeHead.prev = entry;
}

void RenderBufferManager::ClearFreeList()
{
    // The entries live in the pool's memory, so dropping the pool replaces unlinking them one by
    // one. The head must be reset with it or it would point into freed memory.
    m_FreeHead.prev = m_FreeHead.next = &m_FreeHead;
    m_EntryPool.reset();
}

RenderTexture* RenderBufferManager::GetTempBuffer(int width, int height, int depthFormat, int colorFormat, bool cube, bool discard, int sRGBMode)
{
    GfxDevice& device = GetGfxDevice();
    // Default formats are resolved before anything else, because the sRGB rule and the search
    // below compare against real formats.
    if (colorFormat == kRTFormatDefault)
        colorFormat = device.GetDefaultRTFormat();
    if (colorFormat == kRTFormatDefaultHDR)
        colorFormat = device.GetDefaultHDRRTFormat();
    const bool sRGB = StoredSRGB(sRGBMode, colorFormat);

    if (width < 1 || height < 1)
    {
        CurrentCameraInfo camera;
        if (cube || !GetCurrentCameraInfo(camera))
            return nullptr;
        // A side of -1 takes the camera's size in pixels, rounded: 639.6 becomes 640.
        if (width == -1)
            width = int(unsigned(camera.pixelRect.width + 0.5F));
        if (height == -1)
            height = int(unsigned(camera.pixelRect.height + 0.5F));
    }
    // Cube faces must be square with a power-of-two side: 256 by 256 passes, 256 by 128 returns
    // null.
    if (cube && width >= 1 && height >= 1 && (!IsPowerOfTwo(width) || width != height))
        return nullptr;

    for (FreeEntry* entry = m_FreeHead.next; entry != &m_FreeHead; entry = entry->next)
    {
        RenderTexture* texture = ResolveTexture(entry->texture);
        // The texture was destroyed elsewhere; its entry is passed over here and goes when
        // GarbageCollect finds it expired.
        if (texture == nullptr)
            continue;
        if (texture->GetDepthFormat() != depthFormat || texture->GetColorFormat() != colorFormat || texture->IsCubemap() != cube
            || texture->GetSRGB() != sRGB || texture->GetWidth() != width || texture->GetHeight() != height)
            continue;
        // The ID is copied before Unlink frees the entry.
        m_Taken.insert(entry->texture);
        Unlink(entry);
        // Clears the sampling settings left by the last user.
        texture->GetSettings().Reset();
        texture->SetWrapMode(kWrapClamp);
        texture->SetDiscardOnReuse(discard);
        if (discard)
            texture->DiscardContents();
        return texture;
    }

    ++m_TextureCounter;
    RenderTexture* texture = static_cast<RenderTexture*>(RenderTexture::Produce(kMemTexture, kCreationModeNormal));
    AssignNewInstanceID(texture);
    texture->ResetToDefaults();
    texture->SetObjectFlags(kObjectFlagDontUnload);
    texture->SetName(FormatString("TempBuffer %d", m_TextureCounter).c_str());
    texture->SetWidth(width);
    texture->SetHeight(height);
    texture->SetColorFormat(colorFormat);
    texture->SetDepthFormat(depthFormat);
    texture->SetCubemap(cube);
    texture->SetSRGB(sRGB);
    texture->WakeUp(kWakeUpCreatedByCode);
    m_Taken.insert(texture->GetInstanceID());
    return texture;
}

void RenderBufferManager::ReleaseTempBuffer(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    const InstanceID id = texture->GetInstanceID();
    // A second release fails here as well. Otherwise the texture would be listed twice and could
    // be lent to two users at once.
    if (m_Taken.erase(id) == 0)
    {
        ReportLogMessage("Attempting to release RenderTexture that were not gotten as a temp buffer", 0, kSourceFile, __LINE__, kLogModeError, id);
        return;
    }
    Append(m_FrameCounter, id);
}

void RenderBufferManager::GarbageCollect()
{
    ++m_FrameCounter;
    FreeEntry* entry = m_FreeHead.next;
    while (entry != &m_FreeHead)
    {
        // Read first, because Unlink may free the entry.
        FreeEntry* next = entry->next;
        // Released at count 10, a texture survives 25 (age 15) and goes at 26. A stamp ahead of
        // the counter has a negative age that would not pass the first test, so it counts as
        // expired.
        if (m_FrameCounter - entry->lastUsedFrame > kMaxUnusedFrames || entry->lastUsedFrame > m_FrameCounter)
        {
            DestroyTexture(entry->texture);
            Unlink(entry);
        }
        entry = next;
    }
}

void RenderBufferManager::DestroyAll()
{
    // Textures still lent out go too, so pointers from GetTempBuffer must not be used afterwards.
    for (InstanceID id : m_Taken)
        DestroyTexture(id);
    m_Taken.clear();
    for (FreeEntry* entry = m_FreeHead.next; entry != &m_FreeHead; entry = entry->next)
        DestroyTexture(entry->texture);
    ClearFreeList();
}

RenderBufferManager& GetRenderBufferManager()
{
    return *s_Manager;
}

// Null before InitRenderBufferManager and after cleanup, for callers that may run at those times.
RenderBufferManager* GetRenderBufferManagerPtr()
{
    return s_Manager;
}

void InitRenderBufferManager()
{
    // Deleting null does nothing, so the first call needs no test; a repeated call starts over
    // with empty lists.
    delete s_Manager;
    s_Manager = new RenderBufferManager();
}

void CleanupRenderBufferManager()
{
    delete s_Manager;
    s_Manager = nullptr;
}
