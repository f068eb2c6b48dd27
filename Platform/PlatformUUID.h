#pragma once
#include <cstdint>

// A new random UUID's 16 bytes.
void PlatformCreateUUID(uint8_t bytes[16]);
