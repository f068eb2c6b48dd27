/*
 * Copies pixels between surfaces of different layouts, and of different sizes when scaling is
 * asked for. Blit refuses float layouts, then picks ConvertRect for a copy at the same scale or
 * Resample for a bilinear stretch. ConvertRect takes the cheapest path the layouts allow: a plain
 * row copy, a byte shuffle within 32-bit words, or a trip through 8-bit RGBA rows. That last path
 * and Resample share the lookup tables that BuildCodec fills, with DecodeRow and EncodeRow on
 * either side.
 */
#include "Kits/Imaging/Blit.h"
#include <algorithm>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include "Runtime/Utilities/LogAssert.h"

namespace Imaging
{
namespace
{
// Conversion of one layout to and from 8-bit R, G, B, A.
struct LayoutCodec
{
    // Shift and max place a channel in the pixel word after any cut to eight bits. Expand is
    // indexed by the stored value, reduce by the 8-bit one.
    int bytes = 0;
    int shift[4] = {};
    uint32_t max[4] = {};
    bool present[4] = {};
    uint8_t expand[4][256] = {};
    uint8_t reduce[4][256] = {};
};

// Fills the tables once per conversion so that the row loops need no division. An absent channel
// keeps its zeroed entries, and present tells the row loops to pass over them.
void BuildCodec(const PixelLayout& layout, LayoutCodec& codec)
{
    codec.bytes = layout.BytesPerPixel();
    for (int c = 0; c < 4; ++c)
    {
        uint32_t mask = layout.masks[c];
        codec.present[c] = mask != 0;
        if (mask == 0)
            continue;
        int shift = __builtin_ctz(mask);
        int bits = __builtin_popcount(mask);
        // Channels wider than a byte keep their top eight bits.
        if (bits > 8)
        {
            // A 10-bit channel at bit 20 becomes an 8-bit one at bit 22. On encoding, its two
            // lowest bits are therefore written as zero.
            shift += bits - 8;
            bits = 8;
        }
        const uint32_t max = (1u << bits) - 1;
        codec.shift[c] = shift;
        codec.max[c] = max;
        for (uint32_t v = 0; v <= max; ++v)
            codec.expand[c][v] = uint8_t((v * 255 + max / 2) / max);
        for (uint32_t v = 0; v < 256; ++v)
            codec.reduce[c][v] = uint8_t((v * max + 127) / 255);
    }
}

// Built byte by byte, lowest first, so it also serves 3-byte pixels and reads nothing beyond the
// pixel.
inline uint32_t ReadWord(const uint8_t* p, int bytes)
{
    uint32_t word = 0;
    for (int i = 0; i < bytes; ++i)
        word |= uint32_t(p[i]) << (8 * i);
    return word;
}

inline void WriteWord(uint8_t* p, int bytes, uint32_t word)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = uint8_t(word >> (8 * i));
}

// Channels the layout lacks read as 255, which makes a source without alpha opaque.
void DecodeRow(const LayoutCodec& codec, const uint8_t* src, int count, uint8_t* rgba)
{
    for (int x = 0; x < count; ++x, src += codec.bytes, rgba += 4)
    {
        const uint32_t word = ReadWord(src, codec.bytes);
        for (int c = 0; c < 4; ++c)
            rgba[c] = codec.present[c] ? codec.expand[c][(word >> codec.shift[c]) & codec.max[c]] : 255;
    }
}

// Bits that belong to no channel are written as zero, and channels the destination lacks are
// dropped.
void EncodeRow(const LayoutCodec& codec, const uint8_t* rgba, int count, uint8_t* dst)
{
    for (int x = 0; x < count; ++x, dst += codec.bytes, rgba += 4)
    {
        uint32_t word = 0;
        for (int c = 0; c < 4; ++c)
        {
            if (codec.present[c])
                word |= uint32_t(codec.reduce[c][rgba[c]]) << codec.shift[c];
        }
        WriteWord(dst, codec.bytes, word);
    }
}

// Both layouts 32 bits with byte channels: one shift-and-mask per channel.
bool IsByteChannelWord(const PixelLayout& layout)
{
    // Masks must be whole, aligned bytes: 0x0000FF00 passes, while 0x00000FF0 has eight bits but
    // starts at bit 4 and fails. Absent channels are allowed, since WordSwizzle handles them.
    if (layout.bits != 32)
        return false;
    for (uint32_t mask : layout.masks)
    {
        if (mask != 0 && (__builtin_popcount(mask) != 8 || __builtin_ctz(mask) % 8 != 0))
            return false;
    }
    return true;
}

// Where each channel moves between two byte-channel words; channels the
// source lacks are filled with 0xFF.
struct WordSwizzle
{
    // Only channels the destination has get a move or a fill. With red at bit 0 in the source and
    // bit 16 in the destination, one move takes shift 0 to shift 16; an alpha only the destination
    // has at bit 24 adds 0xFF000000 to fill.
    WordSwizzle(const PixelLayout& dest, const PixelLayout& src)
    {
        for (int c = 0; c < 4; ++c)
        {
            if (dest.masks[c] == 0)
                continue;
            const int destShift = __builtin_ctz(dest.masks[c]);
            if (src.masks[c] == 0)
                fill |= 0xFFu << destShift;
            else
            {
                srcShift[moves] = __builtin_ctz(src.masks[c]);
                this->destShift[moves] = destShift;
                ++moves;
            }
        }
    }

    // The moves can be OR-ed in because each lands on a destination byte that fill leaves zero.
    uint32_t Apply(uint32_t word) const
    {
        uint32_t result = fill;
        for (int i = 0; i < moves; ++i)
            result |= ((word >> srcShift[i]) & 0xFF) << destShift[i];
        return result;
    }

    uint32_t fill = 0;
    int moves = 0;
    int srcShift[4] = {};
    int destShift[4] = {};
};

void SwizzleWordRow(const WordSwizzle& swizzle, const uint8_t* in, int count, uint8_t* out)
{
    // Shared by both loops: the vector loop takes whole groups of four and the scalar loop
    // finishes. Of 10 pixels, 8 go through the first and 2 through the second; without SSE2 the
    // scalar loop does them all.
    int x = 0;
#if defined(__SSE2__)
    // Four pixels at a time; the shift counts are the same in every lane.
    const __m128i fill = _mm_set1_epi32(int(swizzle.fill));
    const __m128i byteMask = _mm_set1_epi32(0xFF);
    __m128i srcShift[4], destShift[4];
    for (int i = 0; i < swizzle.moves; ++i)
    {
        srcShift[i] = _mm_cvtsi32_si128(swizzle.srcShift[i]);
        destShift[i] = _mm_cvtsi32_si128(swizzle.destShift[i]);
    }
    for (; x + 4 <= count; x += 4)
    {
        // Unaligned load and store, since neither the row start nor the pitch is required to be a
        // multiple of 16.
        const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * x));
        __m128i result = fill;
        for (int i = 0; i < swizzle.moves; ++i)
            result = _mm_or_si128(result, _mm_sll_epi32(_mm_and_si128(_mm_srl_epi32(words, srcShift[i]), byteMask), destShift[i]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), result);
    }
#endif
    for (; x < count; ++x)
    {
        uint32_t word;
        // Copied through a local word because a row may start at an address not aligned for 32-bit
        // access.
        memcpy(&word, in + 4 * x, 4);
        const uint32_t result = swizzle.Apply(word);
        memcpy(out + 4 * x, &result, 4);
    }
}

// The width and height must fit inside both surfaces; Blit passes the smaller of each. Both
// surfaces are walked by their own pitch, so padding at the row ends is left alone.
void ConvertRect(const Surface& dest, const Surface& src, int width, int height)
{
    const size_t rowBytes = size_t(width) * size_t(src.layout.BytesPerPixel());
    if (dest.layout == src.layout)
    {
        for (int y = 0; y < height; ++y)
            memcpy(dest.pixels + size_t(y) * dest.pitch, src.pixels + size_t(y) * src.pitch, rowBytes);
        return;
    }
    if (IsByteChannelWord(dest.layout) && IsByteChannelWord(src.layout))
    {
        const WordSwizzle swizzle(dest.layout, src.layout);
        for (int y = 0; y < height; ++y)
            SwizzleWordRow(swizzle, src.pixels + size_t(y) * src.pitch, width, dest.pixels + size_t(y) * dest.pitch);
        return;
    }
    LayoutCodec in, out;
    BuildCodec(src.layout, in);
    BuildCodec(dest.layout, out);
    // One scratch row of 8-bit RGBA, reused for every line.
    std::vector<uint8_t> rgba(size_t(width) * 4);
    for (int y = 0; y < height; ++y)
    {
        DecodeRow(in, src.pixels + size_t(y) * src.pitch, width, rgba.data());
        EncodeRow(out, rgba.data(), width, dest.pixels + size_t(y) * dest.pitch);
    }
}

// Source sample positions of each destination pixel centre, in 1/256 pixel:
// the nearer source pixel, the next one (clamped) and the weight of the next.
struct Taps
{
    std::vector<int> first, second, weight;
};

// Both sizes must be at least 1. Stretching 2 pixels to 4 gives positions 0, 64, 192 and 256 after
// clamping, so the outer pixels copy the source edges and the inner two blend with weights 64 and
// 192.
Taps ComputeTaps(int destSize, int srcSize)
{
    Taps taps;
    taps.first.resize(size_t(destSize));
    taps.second.resize(size_t(destSize));
    taps.weight.resize(size_t(destSize));
    for (int i = 0; i < destSize; ++i)
    {
        // This is (i + 0.5) * srcSize / destSize - 0.5 in units of 1/256. The half-pixel terms
        // line up the centres of both images; the first position can come out negative and is
        // clamped to 0 next.
        int64_t pos = (int64_t(2 * i + 1) * srcSize * 256) / (2 * int64_t(destSize)) - 128;
        pos = std::max<int64_t>(pos, 0);
        int first = int(pos >> 8);
        int weight = int(pos & 255);
        // At or past the last source pixel there is no next one to blend with, so the weight is
        // dropped. A source one pixel wide always ends up here.
        if (first >= srcSize - 1)
        {
            first = srcSize - 1;
            weight = 0;
        }
        taps.first[size_t(i)] = first;
        taps.second[size_t(i)] = std::min(first + 1, srcSize - 1);
        taps.weight[size_t(i)] = weight;
    }
    return taps;
}

// Decodes the whole source first, because neighbouring destination rows may sample the same source
// rows. The destination is then built and encoded a line at a time.
void Resample(const Surface& dest, const Surface& src)
{
    LayoutCodec in, out;
    BuildCodec(src.layout, in);
    BuildCodec(dest.layout, out);
    const size_t srcRow = size_t(src.width) * 4;
    std::vector<uint8_t> source(srcRow * size_t(src.height));
    for (int y = 0; y < src.height; ++y)
        DecodeRow(in, src.pixels + size_t(y) * src.pitch, src.width, source.data() + srcRow * size_t(y));

    const Taps columns = ComputeTaps(dest.width, src.width);
    const Taps rows = ComputeTaps(dest.height, src.height);
    std::vector<uint8_t> line(size_t(dest.width) * 4);
    for (int y = 0; y < dest.height; ++y)
    {
        const uint8_t* top = source.data() + srcRow * size_t(rows.first[size_t(y)]);
        const uint8_t* bottom = source.data() + srcRow * size_t(rows.second[size_t(y)]);
        const uint32_t wy = uint32_t(rows.weight[size_t(y)]);
        for (int x = 0; x < dest.width; ++x)
        {
            const size_t a = size_t(columns.first[size_t(x)]) * 4;
            const size_t b = size_t(columns.second[size_t(x)]) * 4;
            const uint32_t wx = uint32_t(columns.weight[size_t(x)]);
            for (int c = 0; c < 4; ++c)
            {
                // The weights of each pair add up to 256, so the final sum is scaled by 65536, and
                // 32768 rounds it. Blending 0 and 255 with wx 64 and wy 0 gives 16320, then (16320
                // * 256 + 32768) >> 16 = 64. The largest sum, 255 * 65536 + 32768, still fits 32
                // bits.
                const uint32_t upper = top[a + c] * (256 - wx) + top[b + c] * wx;
                const uint32_t lower = bottom[a + c] * (256 - wx) + bottom[b + c] * wx;
                line[size_t(x) * 4 + c] = uint8_t((upper * (256 - wy) + lower * wy + 32768) >> 16);
            }
        }
        EncodeRow(out, line.data(), dest.width, dest.pixels + size_t(y) * dest.pitch);
    }
}
}

bool Blit(const Surface& dest, const Surface& src, int mode)
{
    if (dest.layout.IsFloat() || src.layout.IsFloat())
    {
        CORVID_ERROR_AT("Kits/Imaging/Blit", __LINE__, "Float blitting is not supported in the standalone player");
        return false;
    }
    // An empty surface counts as success with nothing to copy. The float check comes first, so a
    // float layout fails even when a surface is empty.
    if (dest.pixels == nullptr || src.pixels == nullptr || dest.width <= 0 || dest.height <= 0 || src.width <= 0 || src.height <= 0)
        return true;
    const bool sameSize = dest.width == src.width && dest.height == src.height;
    // Modes other than kBlitScale copy the overlap without scaling.
    if (mode == kBlitScale && !sameSize)
        Resample(dest, src);
    else
        ConvertRect(dest, src, std::min(dest.width, src.width), std::min(dest.height, src.height));
    return true;
}
}
