/*
 * Implements the HaloLayer class entry; its few members are inline in the header.
 */
#include "Runtime/Camera/HaloLayer.h"

CORVID_IMPLEMENT_CLASS(HaloLayer)
