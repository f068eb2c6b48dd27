#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class PlatformString;

// ASCII-only case folding: other bytes are left alone.
inline char ToLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c; }
inline char ToUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - ('a' - 'A')) : c; }

// Difference of the first differing lowered characters; 0 when equal.
int CompareIgnoreCase(const char* a, const char* b);
bool StartsWith(std::string_view text, std::string_view prefix);

// Replaces every occurrence of `from`, searching on after each inserted replacement.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to, size_t start = 0);
// The non-empty pieces between separators.
std::vector<std::string> SplitString(const char* text, size_t length, char separator);
std::string ConcatStrings(const char* a, const char* b);

int StringToInt(const char* text);
std::string IntToString(int value);
// Sign, digits and fraction digits; no exponent. Stores the characters read in consumed.
float StringToFloat(const char* text, int* consumed = nullptr);

// UTF-8 text of a platform string; empty for none.
std::string CFStringToUTF8(const PlatformString* text);

// Packs an engine version text such as "3.5.1f2" into a comparable number (0x03518002).
uint32_t VersionStringToNumber(const char* text);

// A new UUID as 32 lowercase hex characters.
std::string UUIDToHexString();
// The UUID bytes as four little-endian words, each written least significant nibble first.
std::string UUIDBytesToHexString(const uint8_t bytes[16]);

uint64_t MachTimeToNanoseconds(uint64_t ticks);
