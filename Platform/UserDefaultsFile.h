#pragma once
#include <cstddef>
#include <map>
#include <string>
#include "Platform/UserDefaultsValue.h"

// The user-defaults file, a versioned text format in which every key and
// string is length-prefixed, so any bytes round-trip:
//
//   CorvidUserDefaults 1\n
//   <code> <key length> <key> <value length> <value>\n     one line per entry
//   end <entry count> <crc-32 of all bytes before "end", 8 hex digits>\n
//
// <code> is the value's type code; numbers are written as decimal text
// (reals in their shortest exact form). The count and checksum catch files
// that were cut short or damaged on disk.
typedef std::map<std::string, UserDefaultsValue> UserDefaultsEntries;

enum { kUserDefaultsFileVersion = 1 };

std::string WriteUserDefaultsFile(const UserDefaultsEntries& entries);

// The file is outside input: every length and number is checked. On failure
// returns false with a short reason in error and leaves entries empty.
bool ReadUserDefaultsFile(const char* data, size_t size, UserDefaultsEntries& entries, std::string& error);
