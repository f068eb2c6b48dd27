#pragma once
#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector3f.h"

namespace Corvid { class Material; }

// A camera-facing glow disc around a point.
struct HaloRecord
{
    Vector3f position;
    ColorRGBA32 color;
    // World radius.
    float size;
    // Identifier, 1 or more.
    int32_t handle;
    // The source's layer bit: drawn for cameras whose culling mask shares it.
    uint32_t layers;
};

struct HaloVertex
{
    Vector3f position;
    ColorRGBA32 color;
    float u, v;
};

enum { kHaloRenderQueue = 3000, kMaximumDrawnHalos = 3120, kHaloVertexCount = 21 };

// The level's halos, drawn for each camera in one strip when its render loop reaches the
// transparent queue 3000. Records live only in memory; the level's file holds none.
class HaloManager : public LevelGameManager, public Renderable
{
    CORVID_DECLARE_OBJECT_CLASS(HaloManager, LevelGameManager, kClassIDHaloManager)

public:
    HaloManager(MemoryLabel label, CreationMode mode);
    ~HaloManager() override;

    void WakeUp(int mode) override;
    void RenderForCurrentCamera() override { RenderHalos(); }

    int AddHalo();
    void UpdateHalo(int handle, const Vector3f& position, const ColorRGBA32& color, float size, uint32_t layers);
    void DeleteHalo(int handle);
    void RenderHalos();

    // 21 vertices for each of the first 3120 halos: below 65,536 in all.
    uint32_t GetStripVertexCapacity() const;
    // The strip of the halos a camera sees, in its camera space; returns how many were written.
    int WriteStrip(const Matrix4x4f& worldToCamera, uint32_t cullingMask, HaloVertex* out) const;

    const std::vector<HaloRecord>& GetHalos() const { return m_Halos; }

private:
    std::vector<HaloRecord> m_Halos;
    bool m_CallbackAdded;
};

// The level's halo manager; null while no level has one.
HaloManager* GetHaloManagerPtr();
