#pragma once
#include "Runtime/BaseClasses/Behaviour.h"

// Marks a camera that draws halos; every camera draws them here, so it does nothing.
class HaloLayer : public Behaviour
{
    CORVID_DECLARE_OBJECT_CLASS(HaloLayer, Behaviour, kClassIDHaloLayer)

public:
    HaloLayer(MemoryLabel label, CreationMode mode) : Behaviour(label, mode) {}

    void JoinUpdateManager() override {}
    void LeaveUpdateManager() override {}
};
