#pragma once
#include <cstdint>

// Object identity: always even; 0 is none, run-time objects are negative,
// objects from data files positive. The low bit is free for tagging.
typedef int32_t InstanceID;

enum : InstanceID { kInstanceIDNone = 0 };

// How an object is being made (argument of every factory).
enum CreationMode
{
    kCreationModeNormal = 0,      // the registry lock is taken where needed
    kCreationModeLoadingThread = 1, // made on the loading thread: not entered into the instance map
    kCreationModeLockHeld = 2     // the caller already holds the registry lock
};
