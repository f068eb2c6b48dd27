#pragma once
#include <vector>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"

// The first object of each shared-assets file: every asset its level needs,
// read ahead of the level's own objects.
class PreloadData : public NamedObject
{
    CORVID_DECLARE_OBJECT_CLASS(PreloadData, NamedObject, kClassIDPreloadData)
    CORVID_DECLARE_TRANSFER()

    PreloadData(MemoryLabel label, CreationMode mode) : NamedObject(label, mode) {}

    std::vector<PPtr<Object>> m_Assets;
};
