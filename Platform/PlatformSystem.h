#pragma once
#include <cstdint>
#include <string>

// Host figures the device layer reports.
int PlatformGetProcessorCount();

// Physical memory in bytes from /proc/meminfo; false when it cannot be read.
bool PlatformGetPhysicalMemoryBytes(uint64_t& bytes);
// The "MemTotal" figure of a /proc/meminfo text, in bytes.
bool ParseMemInfoTotalBytes(const std::string& memInfo, uint64_t& bytes);

// The machine name the device generation is derived from: set by
// PlatformSetMachineName, else env CORVID_MACHINE, else a phone's name.
std::string PlatformGetMachineName();
void PlatformSetMachineName(const std::string& name);
