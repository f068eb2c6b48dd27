#pragma once
#include <cstdarg>
#include <string>

// printf-style formatting into the engine's 10240-byte buffer; longer results are cut at 10239 characters.
enum { kFormatStringBufferSize = 10240 };

std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string VFormatString(const char* format, va_list args);
