// The preferences file parser: must reject or accept any bytes without
// faults, and whatever it accepts must write back to a file that reads the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include "Platform/UserDefaultsFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    UserDefaultsEntries entries;
    std::string error;
    if (!ReadUserDefaultsFile(reinterpret_cast<const char*>(data), size, entries, error))
        return 0;
    std::string written = WriteUserDefaultsFile(entries);
    UserDefaultsEntries reread;
    if (!ReadUserDefaultsFile(written.data(), written.size(), reread, error) || WriteUserDefaultsFile(reread) != written)
        std::abort();
    return 0;
}
