#pragma once
#include "Runtime/BaseClasses/Behaviour.h"

// The common base of sources and listeners; it adds nothing to Behaviour.
class AudioBehaviour : public Behaviour
{
    CORVID_DECLARE_OBJECT_CLASS(AudioBehaviour, Behaviour, kClassIDAudioBehaviour)

    AudioBehaviour(MemoryLabel label, CreationMode mode) : Behaviour(label, mode) {}
};
