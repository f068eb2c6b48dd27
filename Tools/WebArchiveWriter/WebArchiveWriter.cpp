/*
 * Builds a web archive in memory as a header followed by a body, with the body either plain or
 * LZMA-compressed. The body layout is computed once from name lengths and file sizes, and both the
 * directory and the level ends come from that same calculation, so they agree. The body is
 * finished before the header because the header records its stored size. Words are written high
 * byte first, and text ends with a zero byte.
 */
#include "Tools/WebArchiveWriter/WebArchiveWriter.h"
#include <cstdlib>
#include <lzma/LzmaEnc.h>

namespace
{
    void PutWord(WebArchiveBytes& out, uint32_t value)
    {
        out.push_back(uint8_t(value >> 24));
        out.push_back(uint8_t(value >> 16));
        out.push_back(uint8_t(value >> 8));
        out.push_back(uint8_t(value));
    }

    void PutText(WebArchiveBytes& out, const std::string& text)
    {
        out.insert(out.end(), text.begin(), text.end());
        out.push_back(0);
    }

    // Overwrites four bytes already in the buffer, so a placeholder word must have been appended
    // at this position first.
    void SetWord(WebArchiveBytes& out, size_t at, uint32_t value)
    {
        out[at] = uint8_t(value >> 24);
        out[at + 1] = uint8_t(value >> 16);
        out[at + 2] = uint8_t(value >> 8);
        out[at + 3] = uint8_t(value);
    }

    void* Allocate(void*, size_t size) { return malloc(size); }
    void Free(void*, void* address) { free(address); }
    ISzAlloc s_Allocator = {&Allocate, &Free};
}

namespace
{
    // Files start on 4-byte boundaries: serialized files align their fields by stream position.
    uint32_t Aligned(uint32_t offset)
    {
        return (offset + 3) & ~3u;
    }

    std::vector<uint32_t> FileStarts(const std::vector<WebArchiveEntry>& files)
    {
        // The directory comes first: 4 bytes of count, then per file the name, its terminator and
        // two words. Files "a" and "b" of 5 bytes each give 4 + 10 + 10 = 24, so they start at 24
        // and 32, the first ending at 29.
        uint32_t offset = 4;
        for (const WebArchiveEntry& file : files)
            offset += uint32_t(file.name.size()) + 1 + 8;
        std::vector<uint32_t> starts;
        for (const WebArchiveEntry& file : files)
        {
            offset = Aligned(offset);
            starts.push_back(offset);
            offset += uint32_t(file.bytes.size());
        }
        return starts;
    }
}

std::vector<uint32_t> WebArchiveFileEnds(const std::vector<WebArchiveEntry>& files)
{
    std::vector<uint32_t> ends = FileStarts(files);
    for (size_t i = 0; i < files.size(); ++i)
        ends[i] += uint32_t(files[i].bytes.size());
    return ends;
}

WebArchiveBytes BuildWebArchiveBody(const std::vector<WebArchiveEntry>& files)
{
    WebArchiveBytes body;
    PutWord(body, uint32_t(files.size()));
    const std::vector<uint32_t> starts = FileStarts(files);
    for (size_t i = 0; i < files.size(); ++i)
    {
        PutText(body, files[i].name);
        PutWord(body, starts[i]);
        PutWord(body, uint32_t(files[i].bytes.size()));
    }
    for (size_t i = 0; i < files.size(); ++i)
    {
        // Fills the alignment gap with zeros. The starts never lie below the current size, so this
        // only grows the body.
        body.resize(starts[i], 0);
        body.insert(body.end(), files[i].bytes.begin(), files[i].bytes.end());
    }
    return body;
}

WebArchiveBytes LzmaCompressBody(const WebArchiveBytes& body)
{
    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    props.level = 5;
    props.dictSize = 1 << 20;
    // Leaves room for data that does not shrink; the excess is cut off once the encoder has
    // reported the real length.
    WebArchiveBytes out(LZMA_PROPS_SIZE + 8 + body.size() + body.size() / 3 + 1024);
    SizeT propsSize = LZMA_PROPS_SIZE;
    SizeT destSize = out.size() - LZMA_PROPS_SIZE - 8;
    // No end mark is requested, so the size stored in front is what tells a reader where the data
    // stops.
    const SRes result = LzmaEncode(out.data() + LZMA_PROPS_SIZE + 8, &destSize, body.data(), body.size(), &props, out.data(), &propsSize, 0, nullptr, &s_Allocator, &s_Allocator);
    if (result != SZ_OK)
        abort();
    const uint64_t size = body.size();
    // Low byte first, unlike the words elsewhere in the archive.
    for (int i = 0; i < 8; ++i)
        out[LZMA_PROPS_SIZE + i] = uint8_t(size >> (8 * i));
    out.resize(LZMA_PROPS_SIZE + 8 + destSize);
    return out;
}

WebArchiveBytes WriteWebArchiveHeader(const WebArchiveOptions& options, const std::vector<uint32_t>& levelEnds, uint32_t bodySize)
{
    WebArchiveBytes header;
    PutText(header, options.compressed ? "CorvidWeb" : "CorvidRaw");
    PutWord(header, options.streamVersion);
    PutText(header, "3.x.x");
    PutText(header, "3.5.1f2");
    PutWord(header, 0);
    const size_t headerSizeAt = header.size();
    PutWord(header, 0);
    PutWord(header, options.levelsNeeded);
    PutWord(header, uint32_t(levelEnds.size()));
    for (uint32_t end : levelEnds)
    {
        PutWord(header, end);
        PutWord(header, end);
    }
    const size_t completeSizeAt = header.size();
    if (options.streamVersion >= 2)
        PutWord(header, 0);
    if (options.streamVersion > 2)
        PutWord(header, 0);
    // Patched only now because the header size includes the level table and the version-dependent
    // words above.
    SetWord(header, headerSizeAt, uint32_t(header.size()));
    // The sum is 64-bit so that a negative adjustment works before the cut to 32 bits.
    if (options.streamVersion >= 2)
        SetWord(header, completeSizeAt, uint32_t(int64_t(header.size()) + bodySize + options.completeSizeAdjust));
    return header;
}

WebArchiveBytes WriteWebArchive(const std::vector<WebArchiveEntry>& files, const WebArchiveOptions& options)
{
    const std::vector<uint32_t> fileEnds = WebArchiveFileEnds(files);
    std::vector<uint32_t> levelEnds;
    // With no files the body is just the 4-byte count, so the single level ends at 4.
    if (options.levelLastFile.empty())
        levelEnds.push_back(fileEnds.empty() ? 4 : fileEnds.back());
    // Each index must be valid in the file list. Ends are offsets in the uncompressed body, even
    // when the body is compressed below.
    for (int last : options.levelLastFile)
        levelEnds.push_back(fileEnds[last]);
    WebArchiveBytes body = BuildWebArchiveBody(files);
    if (options.compressed)
        body = LzmaCompressBody(body);
    WebArchiveBytes archive = WriteWebArchiveHeader(options, levelEnds, uint32_t(body.size()));
    archive.insert(archive.end(), body.begin(), body.end());
    return archive;
}
