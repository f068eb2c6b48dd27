#pragma once

namespace Audio
{
// Every kit call answers one of these; 0 is success. 25 and 36 are the codes the
// engine branches on; the rest are the kit's own.
enum Result : int
{
    kOK = 0,
    kErrFormat = 25,
    kErrInvalidHandle = 36,
    kErrInvalidParameter = 101,
    kErrNotStarted = 102,
    kErrAlreadyStarted = 103,
    kErrOutput = 104,
    kErrUnsupported = 105,
    kErrLocked = 106,
    kErrBadFile = 107,
    kErrFileRange = 108
};

// The text of a code; "Unknown error." for one outside the table.
const char* GetResultText(int code);
}
