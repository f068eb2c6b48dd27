#include "Runtime/Camera/RenderLoops/ImageFilters.h"
#include "Runtime/BaseClasses/GameObject.h"

namespace
{
int ComponentIndex(Corvid::Component* component)
{
    Corvid::GameObject* gameObject = component != nullptr ? component->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr ? gameObject->IndexOfComponent(component) : -1;
}

void RemoveFrom(ImageFilterChain& chain, const ImageFilter& filter)
{
    for (size_t i = chain.size(); i-- > 0;)
        if (chain[i].component == filter.component && chain[i].callback == filter.callback)
            chain.erase(chain.begin() + i);
}
}

void ImageFilters::AddImageFilter(const ImageFilter& filter)
{
    ImageFilterChain& chain = filter.afterOpaque ? m_OpaqueFilters : m_FinalFilters;
    const int index = ComponentIndex(filter.component);
    size_t position = chain.size();
    while (position > 0 && ComponentIndex(chain[position - 1].component) > index)
        --position;
    chain.insert(chain.begin() + position, &filter, &filter + 1);
}

void ImageFilters::RemoveImageFilter(const ImageFilter& filter)
{
    RemoveFrom(m_OpaqueFilters, filter);
    RemoveFrom(m_FinalFilters, filter);
}
