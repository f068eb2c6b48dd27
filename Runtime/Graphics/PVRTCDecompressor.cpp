#include "Runtime/Graphics/PVRTCDecompressor.h"
#include <algorithm>
#include <cstring>
#include <vector>
#include <emmintrin.h>
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Math/MathUtilities.h"

namespace
{
const int kStandardWeights[4] = { 0, 3, 5, 8 };
const int kPunchThroughWeights[4] = { 0, 4, 4, 8 };

// One block with its colours unpacked.
struct Block
{
    uint32_t modulation;
    bool mode;
    int color[2][4]; // A and B: red, green, blue, alpha
};

inline uint32_t ReadLittleEndian(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

int Twiddle(int ySize, int xSize, int yPos, int xPos)
{
    const int minSize = std::min(ySize, xSize);
    const int maxCoordinate = ySize < xSize ? xPos : yPos;
    int result = 0;
    int n = 0;
    for (; (1 << n) < minSize; ++n)
    {
        result |= ((yPos >> n) & 1) << (2 * n);
        result |= ((xPos >> n) & 1) << (2 * n + 1);
    }
    return result | ((maxCoordinate >> n) << (2 * n));
}

// 5554 unpacking of a 16-bit colour.
void UnpackColor(uint32_t value, bool isColorA, int* c)
{
    if (value & 0x8000)
    {
        c[0] = (value >> 10) & 0x1F;
        c[1] = (value >> 5) & 0x1F;
        c[2] = value & 0x1F;
        if (isColorA)
            c[2] |= c[2] >> 4;
        c[3] = 15;
    }
    else
    {
        c[0] = ((value >> 7) & 0x1E) | ((value >> 11) & 1);
        c[1] = ((value >> 3) & 0x1E) | ((value >> 7) & 1);
        c[2] = (value & 0xF) << 1;
        c[2] |= c[2] >> (isColorA ? 3 : 4);
        c[3] = (value >> 11) & 0xE;
    }
}

const int kMaxBlockWidth = 8;

// What the pixels of one row share while their 2 x 2 block neighbourhood stays
// the same: the colour blends at the left blocks (P, R) times the block width,
// their change towards the right ones (Q, S) per pixel, and the modulation of
// each pixel, indexed by its horizontal weight u. Alpha is kept doubled, so
// that one shift scales all four channels (alpha shifts one bit less).
struct Span
{
    int base[2][4];
    int delta[2][4];
    int weight[kMaxBlockWidth];
    bool punchThrough[kMaxBlockWidth];
};

// The products below fit 16 bits: multiply the low halves and sign-extend.
inline __m128i MultiplySmall(__m128i a, __m128i b)
{
    return _mm_srai_epi32(_mm_slli_epi32(_mm_mullo_epi16(a, b), 16), 16);
}

// Colours A and B at weight u, widened to 8 bits and modulated: one lane per channel.
inline uint32_t BlendPixel(const Span& span, int u, int rgbShift)
{
    const __m128i shift = _mm_cvtsi32_si128(rgbShift);
    const __m128i rgbLanes = _mm_set_epi32(0, -1, -1, -1);
    const __m128i uu = _mm_set1_epi32(u);
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(span.base[0]));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(span.base[1]));
    a = _mm_sra_epi32(_mm_add_epi32(a, MultiplySmall(uu, _mm_loadu_si128(reinterpret_cast<const __m128i*>(span.delta[0])))), shift);
    b = _mm_sra_epi32(_mm_add_epi32(b, MultiplySmall(uu, _mm_loadu_si128(reinterpret_cast<const __m128i*>(span.delta[1])))), shift);
    // Red, green and blue widen from 5 bits, alpha from 4.
    a = _mm_add_epi32(a, _mm_or_si128(_mm_and_si128(rgbLanes, _mm_srai_epi32(a, 5)), _mm_andnot_si128(rgbLanes, _mm_srai_epi32(a, 4))));
    b = _mm_add_epi32(b, _mm_or_si128(_mm_and_si128(rgbLanes, _mm_srai_epi32(b, 5)), _mm_andnot_si128(rgbLanes, _mm_srai_epi32(b, 4))));
    const __m128i modulated = _mm_add_epi32(_mm_slli_epi32(a, 3), MultiplySmall(_mm_set1_epi32(span.weight[u]), _mm_sub_epi32(b, a)));
    const __m128i channels = _mm_srai_epi32(modulated, 3);
    const __m128i words = _mm_packs_epi32(channels, channels);
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
}

class Decoder
{
public:
    Decoder(const uint8_t* src, int width, int height, bool twoBitMode)
        : m_Width(width), m_Height(height), m_TwoBit(twoBitMode), m_BlockWidth(twoBitMode ? 8 : 4), m_BlockShift(twoBitMode ? 3 : 2)
        , m_BlocksX(std::max(2, width / m_BlockWidth)), m_BlocksY(std::max(2, height / 4))
        , m_Blocks(size_t(m_BlocksX) * size_t(m_BlocksY))
    {
        for (int row = 0; row < m_BlocksY; ++row)
        {
            for (int column = 0; column < m_BlocksX; ++column)
            {
                const uint8_t* p = src + size_t(Twiddle(m_BlocksY, m_BlocksX, row, column)) * 8;
                Block& block = m_Blocks[size_t(row) * m_BlocksX + column];
                const uint32_t colors = ReadLittleEndian(p + 4);
                block.modulation = ReadLittleEndian(p);
                block.mode = (colors & 1) != 0;
                UnpackColor(colors & 0xFFFE, true, block.color[0]);
                UnpackColor(colors >> 16, false, block.color[1]);
            }
        }
    }

    void Decode(uint8_t* dest)
    {
        const int halfBlock = m_BlockWidth / 2;
        const int rgbShift = m_TwoBit ? 2 : 1;
        Span span;
        for (int y = 0; y < m_Height; ++y)
        {
            const int by = ((y - 2) & (m_Height - 1)) / 4;
            const int by1 = (by + 1) & (m_BlocksY - 1);
            const int gridY = (y & 3) | ((~y & 2) << 1);
            int previousBx = -1;
            uint8_t* out = dest + size_t(y) * size_t(m_Width) * 4;
            for (int x = 0; x < m_Width; ++x, out += 4)
            {
                const int bx = ((x - halfBlock) & (m_Width - 1)) >> m_BlockShift;
                if (bx != previousBx)
                {
                    const int bx1 = (bx + 1) & (m_BlocksX - 1);
                    const Block* blocks[4] = { &At(bx, by), &At(bx1, by), &At(bx, by1), &At(bx1, by1) };
                    LoadSpan(span, blocks, gridY);
                    previousBx = bx;
                }
                const int gridX = (x & (m_BlockWidth - 1)) | ((~x & halfBlock) << 1);
                const int u = gridX - halfBlock;
                uint32_t pixel = BlendPixel(span, u, rgbShift);
                if (span.punchThrough[u])
                    pixel &= 0x00FFFFFF;
                memcpy(out, &pixel, 4);
            }
        }
    }

private:
    const Block& At(int column, int row) const { return m_Blocks[size_t(row) * m_BlocksX + column]; }

    void LoadSpan(Span& span, const Block* const blocks[4], int gridY) const
    {
        const int v = gridY - 2;
        for (int which = 0; which < 2; ++which)
        {
            for (int k = 0; k < 4; ++k)
            {
                const int scale = k == 3 ? 2 : 1;
                const int left = scale * ((4 - v) * blocks[0]->color[which][k] + v * blocks[2]->color[which][k]);
                const int right = scale * ((4 - v) * blocks[1]->color[which][k] + v * blocks[3]->color[which][k]);
                span.base[which][k] = left * m_BlockWidth;
                span.delta[which][k] = right - left;
            }
        }
        const int halfBlock = m_BlockWidth / 2;
        for (int u = 0; u < m_BlockWidth; ++u)
        {
            bool punchThrough = false;
            span.weight[u] = ModulationWeight(blocks, gridY, u + halfBlock, punchThrough);
            span.punchThrough[u] = punchThrough;
        }
    }

    // The modulation grid is 8 rows by 2 block widths: P and Q above R and S.
    static const Block& CellBlock(const Block* const blocks[4], int gridY, int gridX, int blockWidth)
    {
        return *blocks[(gridY < 4 ? 0 : 2) + (gridX < blockWidth ? 0 : 1)];
    }

    // Weight of a cell that holds its own value (4-bit cells, 2-bit mode 0
    // cells and the stored cells of 2-bit mode 1).
    int StoredWeight(const Block* const blocks[4], int gridY, int gridX, bool& punchThrough) const
    {
        const Block& block = CellBlock(blocks, gridY, gridX, m_BlockWidth);
        const int row = gridY & 3;
        const int column = gridX & (m_BlockWidth - 1);
        if (!m_TwoBit)
        {
            const int value = (block.modulation >> (2 * (row * 4 + column))) & 3;
            if (!block.mode)
                return kStandardWeights[value];
            punchThrough = value == 2;
            return kPunchThroughWeights[value];
        }
        if (!block.mode)
            return ((block.modulation >> (row * 8 + column)) & 1) ? kStandardWeights[3] : kStandardWeights[0];
        return kStandardWeights[(block.modulation >> (2 * (row * 4 + column / 2))) & 3];
    }

    int ModulationWeight(const Block* const blocks[4], int gridY, int gridX, bool& punchThrough) const
    {
        if (!m_TwoBit || !CellBlock(blocks, gridY, gridX, m_BlockWidth).mode || ((gridX ^ gridY) & 1) == 0)
            return StoredWeight(blocks, gridY, gridX, punchThrough);
        bool unused = false;
        const int sum = StoredWeight(blocks, gridY - 1, gridX, unused) + StoredWeight(blocks, gridY + 1, gridX, unused)
            + StoredWeight(blocks, gridY, gridX - 1, unused) + StoredWeight(blocks, gridY, gridX + 1, unused);
        return (sum + 2) / 4;
    }

    int m_Width;
    int m_Height;
    bool m_TwoBit;
    int m_BlockWidth;
    int m_BlockShift;
    int m_BlocksX;
    int m_BlocksY;
    std::vector<Block> m_Blocks;
};

}

void DecompressPVRTC(const uint8_t* src, int width, int height, bool twoBitMode, uint8_t* dest)
{
    Decoder(src, width, height, twoBitMode).Decode(dest);
}

bool DecompressNativeTextureFormat(int format, int width, int height, const uint8_t* src, uint8_t* dest)
{
    const bool twoBit = format == kTexFormatPVRTC_RGB2 || format == kTexFormatPVRTC_RGBA2;
    const bool fourBit = format == kTexFormatPVRTC_RGB4 || format == kTexFormatPVRTC_RGBA4;
    // The block grid wraps by masking, which only stays inside the data for
    // power-of-two sizes.
    if ((!twoBit && !fourBit) || !IsPowerOfTwo(width) || !IsPowerOfTwo(height))
        return false;
    DecompressPVRTC(src, width, height, twoBit, dest);
    return true;
}
