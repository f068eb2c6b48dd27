#pragma once
#include <ext/vstring.h>
#include "Runtime/Allocator/STLAllocator.h"

// A reference-counted copy-on-write string whose characters live under a
// memory label: the object holds the label and a pointer; length, capacity and
// the atomic reference count sit in front of the characters. Empty strings of
// the type's default label share one static representation.
template<MemoryLabel DefaultLabel>
using LabeledString = __gnu_cxx::__versa_string<char, std::char_traits<char>, STLAllocator<char, DefaultLabel>, __gnu_cxx::__rc_string_base>;

typedef LabeledString<kMemSTLIndex> EngineString;

// printf-style formatting into a 10240-byte buffer (cut at 10239 characters),
// returned as a string of label "MemoryProfilerStringTemp" (the calling
// thread's temporary arena when it has one).
EngineString FormatEngineString(const char* format, ...) __attribute__((format(printf, 1, 2)));
