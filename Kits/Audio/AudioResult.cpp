/*
 * Turns a result code into fixed English text with one switch. The strings are literals, so a
 * caller may keep the pointer and must not free it.
 */
#include "Kits/Audio/AudioResult.h"

namespace Audio
{
const char* GetResultText(int code)
{
    switch (code)
    {
    case kOK: return "No errors.";
    case kErrFormat: return "Unsupported file or audio format.";
    case kErrInvalidHandle: return "An invalid object handle was used. ";
    case kErrInvalidParameter: return "A value was out of range, not finite or not allowed here.";
    case kErrNotStarted: return "The audio system has not been started.";
    case kErrAlreadyStarted: return "The audio system is already started; this can only be set before.";
    case kErrOutput: return "The audio output could not be started.";
    case kErrUnsupported: return "This operation is not supported for this object.";
    case kErrLocked: return "The sound is locked, or was not locked with these regions.";
    case kErrBadFile: return "The sound's bytes could not be decoded.";
    case kErrFileRange: return "The sound's file could not be read, or the range lies outside it.";
    // The parameter is a plain int, so numbers outside the enum can arrive: 26 ends here, and the
    // caller still gets a printable string, not null.
    default: return "Unknown error.";
    }
}
}
