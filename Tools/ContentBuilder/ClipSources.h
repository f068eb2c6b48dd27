#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A clip's stored bytes, from a sound file or made from a tone, checked by decoding them
// once with the engine's own decoders; the sound type is what the bytes hold (WAV 20,
// AIFF 2, MPEG 13).
struct ClipSource
{
    std::vector<uint8_t> bytes;
    int type = 0;
};

// Files above this are refused before they are read.
const uint64_t kMaxClipFileBytes = 256ull * 1024 * 1024;

// False with the problem; shown names the file in it.
bool ReadClipFile(const std::string& path, const std::string& shown, ClipSource& clip, std::string& problem);
// A sine of hz at 44100 Hz, mono, as 16-bit WAV or MPEG layer III.
bool MakeToneClip(double hz, double seconds, double amplitude, bool mpeg, ClipSource& clip, std::string& problem);
