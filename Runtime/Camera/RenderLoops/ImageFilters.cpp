/*
 * Passes a camera's image through chains of filter callbacks, one after the opaque objects and one
 * at the end. Prepare takes two temporary textures before rendering; RenderImageFilters chooses
 * the source, grabbing the pixels if the camera drew straight to its target, and RunChain hands
 * the image from filter to filter until the last one writes the destination. The intermediates
 * outlive the opaque pass because the final pass reads from them, and are released after it. The
 * running chain's source and destination are shared by all instances, so the static getters
 * describe one chain at a time.
 */
#include "Runtime/Camera/RenderLoops/ImageFilters.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Blit.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/RenderLoops/RenderLoopContext.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char* const kSourceFile = "Runtime/Camera/RenderLoops/ImageFilters";

bool s_InsideFilter = false;
RenderTexture* s_ChainSource = nullptr;
RenderTexture* s_ChainDestination = nullptr;
bool s_ReportedUnsupported = false;

int ComponentIndex(Corvid::Component* component)
{
    // A missing component or game object gives -1, which sorts its filter before those with an
    // index from 0 up.
    Corvid::GameObject* gameObject = component != nullptr ? component->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr ? gameObject->IndexOfComponent(component) : -1;
}

void RemoveFrom(ImageFilterChain& chain, const ImageFilter& filter)
{
    // Walking backwards means that erasing shifts only entries already visited. A filter added
    // twice is removed twice.
    for (size_t i = chain.size(); i-- > 0;)
        if (chain[i].component == filter.component && chain[i].callback == filter.callback)
            chain.erase(chain.begin() + i);
}

bool FiltersSupported()
{
    // The temporaries take the camera's pixel size, which need not be a power of two.
    return RenderTexture::IsUsable() && GetGraphicsCaps().npotSupport != 0;
}

bool IsLinear()
{
    return GetActiveColorSpace() == kLinearColorSpace;
}

// A temporary of the current camera's pixel size, marked flipped.
RenderTexture* GetTempTexture(bool withDepth, bool hdr)
{
    RenderBufferManager* buffers = GetRenderBufferManagerPtr();
    GfxDevice* device = GetGfxDevicePtr();
    if (buffers == nullptr || device == nullptr)
        return nullptr;
    const int format = hdr ? device->GetDefaultHDRRTFormat() : device->GetDefaultRTFormat();
    const int sRGBMode = !IsLinear() || hdr ? 1 : 2;
    RenderTexture* texture = buffers->GetTempBuffer(-1, -1, withDepth ? kDepthFormat24 : kDepthFormatNone, format, false, false, sRGBMode);
    if (texture != nullptr)
        texture->CorrectVerticalTexelSize(true);
    return texture;
}

bool AnyTransformsToLDR(const ImageFilterChain& chain)
{
    for (const ImageFilter& filter : chain)
        if (filter.transformsToLDR)
            return true;
    return false;
}
}

ImageFilters::~ImageFilters()
{
    ReleaseIntermediates();
}

void ImageFilters::AddImageFilter(const ImageFilter& filter)
{
    ImageFilterChain& chain = filter.afterOpaque ? m_OpaqueFilters : m_FinalFilters;
    // Filters follow the order of their components. The walk stops at an equal index, so equals
    // keep the order of addition: with 1, 3, 3 in the chain, a new 2 goes second and a new 3 goes
    // last.
    const int index = ComponentIndex(filter.component);
    size_t position = chain.size();
    while (position > 0 && ComponentIndex(chain[position - 1].component) > index)
        --position;
    chain.insert(chain.begin() + position, &filter, &filter + 1);
}

void ImageFilters::RemoveImageFilter(const ImageFilter& filter)
{
    // Both chains are searched, so the afterOpaque flag passed here need not match the one used
    // when adding.
    RemoveFrom(m_OpaqueFilters, filter);
    RemoveFrom(m_FinalFilters, filter);
}

bool ImageFilters::IsInsideFilter()
{
    return s_InsideFilter;
}

RenderTexture* ImageFilters::GetChainSource()
{
    return s_ChainSource;
}

RenderTexture* ImageFilters::GetChainDestination()
{
    return s_ChainDestination;
}

void ImageFilters::Prepare(bool opaqueEffects, bool hdr)
{
    // A render that ended without its final chain left them taken.
    ReleaseIntermediates();
    if (!HasImageFilters() && !opaqueEffects)
        return;
    if (!FiltersSupported())
    {
        // Reported once for all instances. The intermediates stay null in this case.
        if (!s_ReportedUnsupported)
            ReportLogMessage("can't use image filters (npot-RT are not supported or RT are disabled completely)", 0, kSourceFile, __LINE__, kLogModeError, 0);
        s_ReportedUnsupported = true;
        return;
    }
    m_FirstIntermediate = GetTempTexture(true, hdr);
    // This one receives the opaque filters' result, so it need not be high range once one of them
    // brings the image down to low range.
    m_SecondIntermediate = GetTempTexture(false, hdr && !AnyTransformsToLDR(m_OpaqueFilters));
}

RenderTexture* ImageFilters::FinalPassSource(bool grabbed, bool opaqueEffects) const
{
    // The second intermediate is the source only if the opaque filters wrote into it. With both
    // kinds of filters and no opaque effects, that is so when nothing was grabbed; a grab goes
    // into the first one instead. RunChain's choice of the opaque destination has to agree with
    // this.
    if (!m_OpaqueFilters.empty() && (!m_FinalFilters.empty() || opaqueEffects) && (!grabbed || opaqueEffects))
        return m_SecondIntermediate;
    return m_FirstIntermediate;
}

void ImageFilters::RenderImageFilters(RenderLoopContext& context, RenderTexture* target, bool opaquePass)
{
    Camera& camera = *context.m_Camera;
    const bool opaqueEffects = camera.NeedsOpaqueImageEffects();
    const bool direct = HasImageFilters() && camera.RendersDirectToTarget(opaqueEffects);
    if (direct)
    {
        RenderTexture* source = opaquePass ? m_FirstIntermediate : FinalPassSource(true, opaqueEffects);
        if (source != nullptr)
        {
            const RectInt rect = RoundRect(camera.GetPixelViewportRect());
            source->GrabPixels(rect.x, rect.y, rect.width, rect.height);
            source->CorrectVerticalTexelSize(false);
        }
    }
    RunChain(opaquePass, direct, camera.GetHDR() && camera.GetUsingHDR(), opaqueEffects, target);
    // What is drawn after the opaque pass has to land in the texture the final chain will read.
    if (opaquePass && !direct)
        camera.SetCurrentTargetTexture(FinalPassSource(false, opaqueEffects));
}

void ImageFilters::RunChain(bool opaquePass, bool grabbed, bool hdr, bool opaqueEffects, RenderTexture* target)
{
    if (!FiltersSupported())
        return;
    const ImageFilterChain& chain = opaquePass ? m_OpaqueFilters : m_FinalFilters;
    RenderTexture* source = opaquePass ? m_FirstIntermediate : FinalPassSource(grabbed, opaqueEffects);
    RenderTexture* finalDestination = target;
    // The opaque result stays in an intermediate if a later step still needs it, otherwise it goes
    // straight to the target.
    if (opaquePass && ((!m_FinalFilters.empty() && !grabbed) || opaqueEffects))
        finalDestination = m_SecondIntermediate;
    m_LastTarget = GetBoundRenderTexture();
    s_ChainSource = source;
    s_ChainDestination = finalDestination;

    bool hdrLeft = hdr;
    // After a filter its source becomes the spare, so two textures can serve a long chain. Three
    // low-range filters go from the first intermediate to a temporary, back to the first
    // intermediate, then to the destination.
    RenderTexture* spare = nullptr;
    for (size_t i = 0; i < chain.size(); ++i)
    {
        // A filter may add or remove filters: read the entry by value.
        const ImageFilter filter = chain[i];
        RenderTexture* destination = finalDestination;
        if (i + 1 < chain.size())
        {
            if (filter.transformsToLDR && hdrLeft)
            {
                RenderTexture* ldr = GetTempTexture(false, false);
                m_ChainTemporaries.push_back(ldr);
                // If the old spare is an intermediate, the member moves to the new texture before
                // Release, which would otherwise set it to null.
                if (spare == m_FirstIntermediate && spare != nullptr)
                    m_FirstIntermediate = ldr;
                else if (spare == m_SecondIntermediate && spare != nullptr)
                    m_SecondIntermediate = ldr;
                Release(spare);
                spare = ldr;
                hdrLeft = false;
            }
            if (spare == nullptr)
            {
                spare = GetTempTexture(false, hdrLeft);
                m_ChainTemporaries.push_back(spare);
            }
            destination = spare;
        }

        s_InsideFilter = true;
        filter.callback(filter.component, source, destination);
        s_InsideFilter = false;

        bool released = false;
        if (filter.transformsToLDR && hdr && !hdrLeft)
        {
            // The high-range source is of no further use; the next filter gets a fresh spare.
            Release(source);
            released = true;
        }
        else if (source != nullptr)
        {
            // The next filter may write into this texture, so it gets back the flip mark
            // GetTempTexture gives; a grab had cleared it.
            source->CorrectVerticalTexelSize(true);
        }
        spare = released ? nullptr : source;
        source = destination;
    }

    bool copied = false;
    if (!opaquePass && opaqueEffects && chain.empty())
    {
        // With no final filter to write the destination, the image would stay in the source
        // without this copy.
        BlitCopy(source, finalDestination);
        copied = true;
    }
    if (!chain.empty() || copied)
        m_LastTarget = finalDestination;
    // A temporary may have taken an intermediate's place, and then that member still holds it.
    // Release sets matching entries of this array to null but does not resize it, so the loop can
    // continue.
    for (RenderTexture* temporary : m_ChainTemporaries)
        if (temporary != m_FirstIntermediate && temporary != m_SecondIntermediate && temporary != finalDestination)
            Release(temporary);
    m_ChainTemporaries.resize_uninitialized(0);
    if (!opaquePass)
        ReleaseIntermediates();
    s_ChainSource = nullptr;
    s_ChainDestination = nullptr;
    if (GfxDevice* device = GetGfxDevicePtr())
        device->SetSRGBWrite(false);
}

void ImageFilters::Release(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    // References are dropped before the texture goes back, since the manager may hand it out
    // again. The parameter is a copy of the pointer, so clearing the member it came from does not
    // change it.
    if (texture == m_FirstIntermediate)
        m_FirstIntermediate = nullptr;
    if (texture == m_SecondIntermediate)
        m_SecondIntermediate = nullptr;
    if (texture == m_LastTarget)
        m_LastTarget = nullptr;
    for (RenderTexture*& temporary : m_ChainTemporaries)
        if (temporary == texture)
            temporary = nullptr;
    if (RenderBufferManager* buffers = GetRenderBufferManagerPtr())
        buffers->ReleaseTempBuffer(texture);
}

void ImageFilters::ReleaseIntermediates()
{
    Release(m_FirstIntermediate);
    Release(m_SecondIntermediate);
}
