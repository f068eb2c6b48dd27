#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The header in front of a web archive's body (big-endian words, NUL-ended texts).
struct WebArchiveHeader
{
    uint32_t streamVersion = 0;
    std::string versionText1;
    std::string versionText2;
    uint32_t reserved = 0;
    uint32_t headerSize = 0;
    uint32_t completeSize = 0;
    uint32_t levelsNeeded = 0;
    // Per level: a value the player does not use, and the level's end offset in the decoded body.
    std::vector<std::pair<uint32_t, uint32_t>> levels;
    bool parsed = false;
    bool compressed = false;
};

enum WebStreamHeaderResult
{
    kWebStreamHeaderComplete = 0,
    kWebStreamHeaderIncomplete = 1,
    kWebStreamHeaderInvalid = 2
};

// Reads the header from the archive's first bytes.
WebStreamHeaderResult ParseWebStreamHeader(WebArchiveHeader& header, const uint8_t* begin, const uint8_t* end);

// The decoded size of a plain body: complete size - header size; false when that is
// negative or beyond the limit below.
bool GetPlainBodySize(const WebArchiveHeader& header, uint32_t& total);

// The largest body the player accepts: sizes read from the data are checked against it
// before anything is allocated for them.
const uint32_t kMaxWebArchiveBodySize = 512u << 20;
