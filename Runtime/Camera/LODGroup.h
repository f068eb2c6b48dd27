#pragma once
#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/ClassReference.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/CorvidScene.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Utilities/dynamic_array.h"

class Renderer;

typedef ClassReference<RendererClass> RendererReference;

struct LODRenderer
{
    RendererReference renderer;

    DECLARE_SERIALIZED_RECORD(LODRenderer)
};

// One level of detail: drawn while the object covers more than screenRelativeHeight of the
// view height (after the LOD bias).
struct LOD
{
    float screenRelativeHeight = 0.0F;
    std::vector<LODRenderer> renderers;

    DECLARE_SERIALIZED_RECORD(LOD)
};

// Groups the renderers of one object into up to 8 levels of detail, most detailed first.
// While its game object is active the group holds a slot in the LOD group manager, and it
// writes the slot and each renderer's level mask into the renderers' scene nodes, so that
// culling drops the renderers of the levels the camera did not choose. Main thread only.
class LODGroup : public Corvid::Component
{
    CORVID_DECLARE_OBJECT_CLASS(LODGroup, Corvid::Component, kClassIDLODGroup)
    CORVID_DECLARE_TRANSFER()

public:
    typedef std::vector<LOD> LODArray;

    LODGroup(MemoryLabel label, CreationMode mode);
    ~LODGroup() override;

    // "OnTransformChanged" and the manager's life.
    static void InitializeClass();
    static void CleanupClass();

    void ResetToDefaults() override;
    void ResetToSceneDefaults() override;
    void CheckConsistency() override;
    void WakeUp(int mode) override;
    void OnDeactivate(int mode) override;
    void OnTransformChanged(int changeMask);

    Vector3f GetWorldReferencePoint() const;
    float GetWorldSpaceSize() const;

    void Register();
    void Unregister();

    int GetLODGroupIndex() const { return m_LODGroupIndex; }
    // Also rewrites the slot in the nodes of the registered renderers.
    void SetLODGroupIndex(int index);
    // The slot, and a mask with bit i for every level i that lists the renderer.
    void GetLODGroupIndexAndMask(InstanceID renderer, uint32_t& index, uint32_t& mask) const;
    // A destroyed renderer leaves the registered list.
    void RemoveRenderer(Renderer& renderer);
    const dynamic_array<Renderer*>& GetRegisteredRenderers() const { return m_Renderers; }

    const LODArray& GetLODs() const { return m_LODs; }
    void SetLODs(const LODArray& lods) { m_LODs = lods; }
    float GetScreenRelativeTransitionHeight() const { return m_ScreenRelativeTransitionHeight; }
    void SetScreenRelativeTransitionHeight(float height) { m_ScreenRelativeTransitionHeight = height; }
    const Vector3f& GetLocalReferencePoint() const { return m_LocalReferencePoint; }
    void SetLocalReferencePoint(const Vector3f& point) { m_LocalReferencePoint = point; }
    float GetSize() const { return m_Size; }
    void SetSize(float size) { m_Size = size; }
    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }

private:
    Vector3f m_LocalReferencePoint;
    float m_Size;
    LODArray m_LODs;
    int m_LODGroupIndex;
    bool m_Enabled;
    float m_ScreenRelativeTransitionHeight;
    // The renderers whose group this is; each one's destructor takes it out.
    dynamic_array<Renderer*> m_Renderers;
};
