/*
 * Fills the caller's 16 bytes with a UUID from libuuid.
 */
#include "Platform/PlatformUUID.h"

#include <uuid/uuid.h>

void PlatformCreateUUID(uint8_t bytes[16])
{
    uuid_generate(bytes);
}
