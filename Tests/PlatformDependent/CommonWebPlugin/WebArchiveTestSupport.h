#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include "PlatformDependent/CommonWebPlugin/CorvidWebStream.h"
#include "Tools/WebArchiveWriter/WebArchiveWriter.h"

// Files of n bytes with a recognisable pattern.
inline std::vector<uint8_t> PatternBytes(size_t count, uint8_t seed)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = uint8_t(seed + i * 7 + (i >> 9));
    return bytes;
}

// Polls the per-frame update until the condition holds; false after ten seconds.
inline bool UpdateWebStreamsUntil(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        UpdateAllWebStreams();
    }
    return true;
}

// Feeds the archive in chunks and follows the stream until its decoder ended.
inline CorvidWebStream* DecodeWebArchive(const WebArchiveBytes& archive, size_t chunk = 70000, const std::string& cacheURL = std::string(), int version = 0)
{
    CorvidWebStream* stream = new CorvidWebStream(cacheURL, version);
    RetainWebStream(stream);
    for (size_t at = 0; at < archive.size(); at += chunk)
    {
        const size_t count = std::min(chunk, archive.size() - at);
        WebStreamFeedData(stream, archive.data() + at, uint32_t(count), at + count == archive.size());
    }
    if (archive.empty())
        WebStreamFeedData(stream, nullptr, 0, true);
    UpdateWebStreamsUntil([&] { return stream->IsFailed() || (stream->IsDone() && (stream->CanLoad() || stream->GetHeader().levels.empty())); });
    return stream;
}
