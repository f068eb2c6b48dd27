#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Writes web archives for tests, benchmarks and fuzz seeds: the header, then a body of
// the file directory and the files, plain or as one LZMA stream.
struct WebArchiveEntry
{
    std::string name;
    std::vector<uint8_t> bytes;
};

struct WebArchiveOptions
{
    bool compressed = true;
    uint32_t streamVersion = 3;
    // Level i ends where file levelLastFile[i] ends; empty: one level ending with the last file.
    std::vector<int> levelLastFile;
    uint32_t levelsNeeded = 1;
    // Added to the complete size the header declares (to write archives that lie about it).
    int64_t completeSizeAdjust = 0;
};

typedef std::vector<uint8_t> WebArchiveBytes;

// The decoded body: directory (count, then name, offset, size per file) and the files back to back.
WebArchiveBytes BuildWebArchiveBody(const std::vector<WebArchiveEntry>& files);
// End offsets of the files in the body.
std::vector<uint32_t> WebArchiveFileEnds(const std::vector<WebArchiveEntry>& files);
// 5 property bytes, the size as 8 bytes little-endian, the compressed data.
WebArchiveBytes LzmaCompressBody(const WebArchiveBytes& body);
WebArchiveBytes WriteWebArchive(const std::vector<WebArchiveEntry>& files, const WebArchiveOptions& options);
// Header bytes alone, for a body of the given size (headerSize and completeSize filled in).
WebArchiveBytes WriteWebArchiveHeader(const WebArchiveOptions& options, const std::vector<uint32_t>& levelEnds, uint32_t bodySize);
