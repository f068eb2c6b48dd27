/*
 * Declares the registration of clip, listener and source calls.
 */
#pragma once

void RegisterAudioClipBindings();
void RegisterAudioListenerBindings();
void RegisterAudioSourceBindings();
