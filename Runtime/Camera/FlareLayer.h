#pragma once
#include "Runtime/BaseClasses/Behaviour.h"

class Camera;

// Makes its game object's camera draw lens flares, with fades of its own.
class FlareLayer : public Behaviour
{
    CORVID_DECLARE_OBJECT_CLASS(FlareLayer, Behaviour, kClassIDFlareLayer)

public:
    FlareLayer(MemoryLabel label, CreationMode mode) : Behaviour(label, mode) {}

    // Hands the camera sequence its flare step.
    static void InitializeClass();

    void JoinUpdateManager() override;
    void LeaveUpdateManager() override;

private:
    Camera* FindCamera() const;
};
