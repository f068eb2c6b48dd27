#pragma once
#include <cstdint>
#include <map>
#include <vector>
#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Math/Vector3f.h"

class Camera;
class Flare;
class Object;

// One flare source: a lens flare component or a light with a flare.
struct FlareEntry
{
    ColorRGBAf color;
    // World position, or the world forward direction of a directional source.
    Vector3f position;
    InstanceID flare;
    // The source's layer bit.
    uint32_t layerMask;
    // Layers whose colliders do not hide the flare.
    uint32_t ignoreLayers;
    float brightness;
    uint8_t directional;
    uint8_t used;
};

// Whether anything of the layers in mask lies along the ray within distance. Without one
// (no physics) nothing hides a flare.
typedef bool FlareRaycastFunction(const Ray& ray, float distance, uint32_t layerMask);

// The flare sources, indexed by handle, and per flare camera one fade per source. Entries
// are never removed, only freed and reused. Main thread only.
class FlareManager
{
public:
    // Made on first use; the flare material is made once its shader is found.
    static FlareManager& Get();

    int AddFlare();
    // flare may be null or not a flare asset: then nothing is drawn for the entry.
    void UpdateFlare(int handle, Object* flare, const Vector3f& positionOrDirection, bool directional, float brightness, const ColorRGBAf& color,
        uint32_t layerMask, uint32_t ignoreLayers);
    void DeleteFlare(int handle);

    void AddCamera(Camera& camera);
    void RemoveCamera(Camera& camera);

    // Updates the camera's fades, then draws its visible flares in camera space.
    void RenderFlares(Camera& camera);
    // Moves each fade of the camera towards 1 for a visible flare and towards 0 for a hidden one.
    void UpdateFades(Camera& camera);

    void SetRaycastFunction(FlareRaycastFunction* raycast) { m_Raycast = raycast; }
    const std::vector<FlareEntry>& GetEntries() const { return m_Entries; }
    // Null for a camera without a flare layer.
    const std::vector<float>* GetFades(Camera& camera) const;

private:
    FlareManager() = default;
    bool IsVisible(Camera& camera, const FlareEntry& entry);

    std::vector<FlareEntry> m_Entries;
    std::map<Camera*, std::vector<float>> m_Fades;
    FlareRaycastFunction* m_Raycast = nullptr;
};
