#pragma once
#include <cstdint>

// The kit's clock: milliseconds of the platform's tick clock (virtual in tests).
uint64_t NetGetTimeMS();
