#pragma once
#include <cstddef>
#include <string>

// The SHA-1 of the bytes as 40 lowercase hexadecimal characters, most significant byte first.
std::string Sha1HexDigest(const void* bytes, size_t count);
