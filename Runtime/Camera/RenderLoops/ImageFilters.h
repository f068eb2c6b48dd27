#pragma once
#include "Runtime/Utilities/dynamic_array.h"

class Object;
class RenderLoopContext;
class RenderTexture;
namespace Corvid { class Component; }

// Renders source into destination: a script's OnRenderImage.
typedef void ImageFilterCallback(Object* component, Object* source, Object* destination);

struct ImageFilter
{
    Corvid::Component* component;
    ImageFilterCallback* callback;
    // The filter turns a high-dynamic-range source into an ordinary result.
    bool transformsToLDR;
    // Runs between the opaque and the transparent queue.
    bool afterOpaque;
};

typedef dynamic_array<ImageFilter> ImageFilterChain;

// A camera's two chains of post-processing filters and the intermediate
// textures it draws into while it has any. Filters ping-pong between the chain's
// source and one spare temporary; the intermediates live from the camera's
// set-up to the end of its final chain.
class ImageFilters
{
public:
    ImageFilters() = default;
    ~ImageFilters();
    ImageFilters(const ImageFilters&) = delete;
    ImageFilters& operator=(const ImageFilters&) = delete;

    bool HasImageFilters() const { return !m_OpaqueFilters.empty() || !m_FinalFilters.empty(); }

    // Into its chain after the last filter whose component stands at or before
    // its own on their game object.
    void AddImageFilter(const ImageFilter& filter);
    // Every entry of that component and callback, from both chains.
    void RemoveImageFilter(const ImageFilter& filter);

    // Gets the intermediates for a camera that has filters or needs opaque effects.
    void Prepare(bool opaqueEffects, bool hdr);
    // Runs the opaque chain (opaquePass) or the final one into target (null: the back buffer).
    void RenderImageFilters(RenderLoopContext& context, RenderTexture* target, bool opaquePass);

    const ImageFilterChain& GetOpaqueFilters() const { return m_OpaqueFilters; }
    const ImageFilterChain& GetFinalFilters() const { return m_FinalFilters; }
    RenderTexture* GetFirstIntermediate() const { return m_FirstIntermediate; }
    RenderTexture* GetSecondIntermediate() const { return m_SecondIntermediate; }
    // What holds the camera's result once the chains ran.
    RenderTexture* GetLastTarget() const { return m_LastTarget; }

    // Back to the pool; a render that skipped its final chain still holds them.
    void ReleaseIntermediates();

    // While a filter runs: the chain's source and final destination.
    static bool IsInsideFilter();
    static RenderTexture* GetChainSource();
    static RenderTexture* GetChainDestination();

private:
    RenderTexture* FinalPassSource(bool grabbed, bool opaqueEffects) const;
    void RunChain(bool opaquePass, bool grabbed, bool hdr, bool opaqueEffects, RenderTexture* target);
    // Gives the texture back to the pool, clearing the intermediate field that held it.
    void Release(RenderTexture* texture);

    ImageFilterChain m_OpaqueFilters;
    ImageFilterChain m_FinalFilters;
    // The temporaries the running chain took, so every one goes back at its end.
    dynamic_array<RenderTexture*> m_ChainTemporaries;
    RenderTexture* m_FirstIntermediate = nullptr;
    RenderTexture* m_SecondIntermediate = nullptr;
    RenderTexture* m_LastTarget = nullptr;
};
