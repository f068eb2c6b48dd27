/*
 * Passes the class registry the callbacks of five audio classes, each under its own class ID.
 * Being inline, the function can be included by several test programs without duplicate
 * definitions.
 */
#pragma once
#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/ClassRegistry.h"

// The audio classes, for programs that build their registry without the player's start-up.
inline void RegisterAudioClasses()
{
    RegisterClassCallbacks(kClassIDAudioManager, &AudioManager::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(kClassIDAudioBehaviour, &AudioBehaviour::RegisterClass, nullptr, nullptr);
    // The listener and the source also supply an InitializeClass callback; the other three classes
    // pass null there.
    RegisterClassCallbacks(kClassIDAudioListener, &AudioListener::RegisterClass, &AudioListener::InitializeClass, nullptr);
    RegisterClassCallbacks(kClassIDAudioSource, &AudioSource::RegisterClass, &AudioSource::InitializeClass, nullptr);
    RegisterClassCallbacks(kClassIDAudioClip, &AudioClip::RegisterClass, nullptr, nullptr);
}
