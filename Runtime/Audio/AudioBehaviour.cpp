/*
 * Registers AudioBehaviour with the class system as an abstract class.
 */
#include "Runtime/Audio/AudioBehaviour.h"

CORVID_IMPLEMENT_ABSTRACT_CLASS(AudioBehaviour)
