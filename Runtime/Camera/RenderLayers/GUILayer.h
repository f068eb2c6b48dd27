#pragma once
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/InstanceID.h"

// Draws every registered GUI element for the camera on its game object, after the
// camera's scene. All layers share one registry of elements, held by instance ID.
class GUILayer : public Behaviour
{
    CORVID_DECLARE_OBJECT_CLASS(GUILayer, Behaviour, kClassIDGUILayer)

    GUILayer(MemoryLabel label, CreationMode mode) : Behaviour(label, mode) {}

    // Make and drop the element registry; also connects the layer to the camera's render.
    static void InitializeClass();
    static void CleanupClass();

    // The camera finds its layer itself: a layer is never enrolled.
    void JoinUpdateManager() override {}
    void LeaveUpdateManager() override {}

    // Lower local z first; elements whose game-object layer the camera's mask excludes skip.
    void Render();

    // An element's enrolment (add) or leaving, applied by the next layer pass. Only the
    // latest request per element is kept, so a scene without a layer stays bounded.
    static void QueueRequest(bool add, InstanceID element);
    static void ApplyPendingRequests();
    static size_t GetPendingRequestCount();
    static bool IsRegistered(InstanceID element);
};
