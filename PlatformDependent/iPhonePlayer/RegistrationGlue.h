#pragma once
#include <cstdint>
#include <string>
#include <vector>

// What the process tells the managed runtime before anything of the engine runs:
// the gyroscope start is off and the native plug-in entry points are entered into
// the runtime's table. Modules load just in time: there is no module registry.
void RegisterManagedModules();

// UTF-8 to UTF-16 for the text generators. A malformed sequence (illegal lead byte,
// bad continuation byte, overlong form) fails with an empty result; a sequence cut
// off by the end succeeds with the units before it. Surrogate code points and code
// points above U+10FFFF become U+FFFD.
bool Utf8ToUtf16(const std::string& text, std::vector<uint16_t>& output);
