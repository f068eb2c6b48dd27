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
// textures it draws into while it has any.
class ImageFilters
{
public:
    bool HasImageFilters() const { return !m_OpaqueFilters.empty() || !m_FinalFilters.empty(); }

    // Into its chain after the last filter whose component stands at or before
    // its own on their game object.
    void AddImageFilter(const ImageFilter& filter);
    // Every entry of that component and callback, from both chains.
    void RemoveImageFilter(const ImageFilter& filter);

    const ImageFilterChain& GetOpaqueFilters() const { return m_OpaqueFilters; }
    const ImageFilterChain& GetFinalFilters() const { return m_FinalFilters; }

private:
    ImageFilterChain m_OpaqueFilters;
    ImageFilterChain m_FinalFilters;
};
