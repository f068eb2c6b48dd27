#pragma once
#include "Kits/Audio/AudioResult.h"

#include <cstdint>
#include <vector>

namespace Audio
{
// Reads length bytes of the file from offset (length 0: to the file's end). The range is
// checked against the file's size first and nothing outside it is read; kErrFileRange
// for a file that cannot be read or a range that passes its end.
Result ReadFileRange(const char* path, uint32_t offset, uint32_t length, uint32_t maxBytes, std::vector<uint8_t>* bytes);
}
