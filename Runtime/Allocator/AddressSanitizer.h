#pragma once

// 1 in a build with AddressSanitizer, whose heap must see every block freed
// and keeps the bytes around blocks to itself.
#if defined(__SANITIZE_ADDRESS__)
#define CORVID_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVID_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef CORVID_ADDRESS_SANITIZER
#define CORVID_ADDRESS_SANITIZER 0
#endif
