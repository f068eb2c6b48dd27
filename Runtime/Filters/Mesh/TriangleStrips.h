#pragma once
#include <cstdint>
#include <vector>

// A strip s0 .. s(n-1) holds the triangles (s(i), s(i+1), s(i+2)) for even i and
// (s(i+1), s(i), s(i+2)) for odd i, so all keep the first one's winding; a
// triangle with two equal corners is degenerate and holds nothing.

// Non-degenerate triangles of the strip (0 for fewer than 3 indices).
int CountTrianglesInStrip(const uint16_t* strip, int count);
// Writes the strip's non-degenerate triangles, three indices each; returns the indices written.
int Destripify(const uint16_t* strip, int count, uint16_t* triangles);
int DestripifyToUInt32(const uint16_t* strip, int count, uint32_t* triangles);
// Appends the strip's triangles after the vector's entries.
void AppendDestripified(const uint16_t* strip, int count, std::vector<uint32_t>& triangles);
// 1 with the list's triangles as one strip in the vector (its capacity exactly
// the strip's length); 0 with the vector untouched when the list is not
// manifold or holds a degenerate triangle.
int Stripify(const uint32_t* triangles, int indexCount, std::vector<uint32_t>& strip);
