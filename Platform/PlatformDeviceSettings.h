#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Device facts the player's options set; each starts as the default phone has it.

// The user's preferred languages, most preferred first ("AppleLanguages"): "en".
std::vector<std::string> PlatformGetPreferredLanguages();
void PlatformSetPreferredLanguages(const std::vector<std::string>& languages);

// Reachability flags of the zero address: reachable (0x2) over a local network.
enum
{
    kPlatformReachable = 0x2,
    kPlatformConnectionRequired = 0x4,
    kPlatformCarrierDataNetwork = 0x40000
};
// False when the flags cannot be read.
bool PlatformGetReachabilityFlags(uint32_t& flags);
void PlatformSetReachabilityFlags(bool readable, uint32_t flags);

// The system version text: "5.0".
std::string PlatformGetSystemVersion();
void PlatformSetSystemVersion(const std::string& version);

// Pixels per point of the main screen: 2.
float PlatformGetScreenScale();
void PlatformSetScreenScale(float scale);

// The application's idle timer: enabled until the engine disables it.
bool PlatformIsIdleTimerDisabled();
void PlatformSetIdleTimerDisabled(bool disabled);
