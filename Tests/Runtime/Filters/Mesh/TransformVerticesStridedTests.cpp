/*
 * Checks the transform that reads separate channel pointers at a common stride and writes packed
 * vertices. A table lists which kernel each channel combination should select, and the first test
 * compares the selecting entry point with the portable routine for every row. The later tests use
 * simple matrices, a scale and a translation, whose results can be worked out directly. Stream and
 * Transform are shared by all of them: Stream turns a channel mask into pointers, and Transform
 * passes these to either routine.
 */
#include "VertexKernelTestData.h"
#include <algorithm>
#include "Runtime/Filters/Mesh/TransformVerticesStrided.h"

namespace
{
// The six channel pointers into an interleaved stream of the channels of mask.
struct Stream
{
    // Channels present in bytes. It fixes both the channel offsets and the stride, whatever subset
    // a test asks for.
    unsigned mask;
    std::vector<uint8_t> bytes;

    // An unwanted channel becomes a null pointer, even when the stream holds it. The wanted
    // channels must be a subset of mask, since the offset is looked up in the stream's own layout.
    const void* Channel(unsigned wanted, int channel) const
    {
        return (wanted & (1U << channel)) ? bytes.data() + ChannelOffset(mask, channel) : nullptr;
    }
};

// The stride passed on is the stream's vertex size, not that of the wanted channels. The output is
// packed, so the two differ when the stream holds more than is wanted.
void Transform(bool generic, const Stream& s, unsigned wanted, void* output, const Matrix4x4f& m, int32_t count)
{
    auto run = generic ? TransformVerticesStridedGeneric : TransformVerticesStrided;
    run(s.Channel(wanted, 0), s.Channel(wanted, 1), s.Channel(wanted, 2), s.Channel(wanted, 3), s.Channel(wanted, 4),
        s.Channel(wanted, 5), output, m, count, VertexSize(s.mask));
}

// A row sets at most one of the two pointers: tangent kernels have a type of their own. Both null
// means that no kernel is selected and the portable routine does the work.
struct KernelCase
{
    unsigned wanted;
    StridedTransformKernel kernel;
    StridedTransformTangentsKernel tangentsKernel;
};

const unsigned kP = kPositionBit, kPN = kPositionBit | kNormalBit, kPNT = kPN | kTangentBit;
// The number in a kernel's name follows the carried channels: 0 none, 1 color, 2 one uv set, 3
// color and uv0, 4 both uv sets, 5 all three. With positions alone, uv0 and uv1 share kernel 2,
// because the kernel gets a pointer and need not know which set it copies.
const KernelCase kKernelCases[] = {
    {kP, s_TransformVertices_Strided_XYZ_0_NEON, nullptr},
    {kP | kColorBit, s_TransformVertices_Strided_XYZ_1_NEON, nullptr},
    {kP | kUV0Bit, s_TransformVertices_Strided_XYZ_2_NEON, nullptr},
    {kP | kUV1Bit, s_TransformVertices_Strided_XYZ_2_NEON, nullptr},
    {kP | kColorBit | kUV0Bit, s_TransformVertices_Strided_XYZ_3_NEON, nullptr},
    {kP | kUV0Bit | kUV1Bit, s_TransformVertices_Strided_XYZ_4_NEON, nullptr},
    {kP | kColorBit | kUV0Bit | kUV1Bit, s_TransformVertices_Strided_XYZ_5_NEON, nullptr},
    {kPN, s_TransformVertices_Strided_XYZN_0_NEON, nullptr},
    {kPN | kColorBit, s_TransformVertices_Strided_XYZN_1_NEON, nullptr},
    {kPN | kUV0Bit, s_TransformVertices_Strided_XYZN_2_NEON, nullptr},
    {kPN | kColorBit | kUV0Bit, s_TransformVertices_Strided_XYZN_3_NEON, nullptr},
    {kPN | kUV0Bit | kUV1Bit, s_TransformVertices_Strided_XYZN_4_NEON, nullptr},
    {kPN | kColorBit | kUV0Bit | kUV1Bit, s_TransformVertices_Strided_XYZN_5_NEON, nullptr},
    {kPNT, nullptr, s_TransformVertices_Strided_XYZNT_0_NEON},
    {kPNT | kColorBit, nullptr, s_TransformVertices_Strided_XYZNT_1_NEON},
    {kPNT | kUV0Bit, nullptr, s_TransformVertices_Strided_XYZNT_2_NEON},
    {kPNT | kColorBit | kUV0Bit, nullptr, s_TransformVertices_Strided_XYZNT_3_NEON},
    {kPNT | kUV0Bit | kUV1Bit, nullptr, s_TransformVertices_Strided_XYZNT_4_NEON},
    {kPNT | kColorBit | kUV0Bit | kUV1Bit, nullptr, s_TransformVertices_Strided_XYZNT_5_NEON},
    // Irregular combinations: the portable routine.
    {kP | kColorBit | kUV1Bit, nullptr, nullptr},
    {kPN | kColorBit | kUV1Bit, nullptr, nullptr},
    {kP | kTangentBit, nullptr, nullptr},
    {kP | kColorBit | kUV0Bit | kUV1Bit | kTangentBit, nullptr, nullptr},
};
} // namespace

// Each channel combination takes its kernel and matches the portable routine: positions within the
// reordering bound, everything else bit for bit. Streams holding just the wanted channels end where
// their allocation ends; streams holding all six channels have a stride wider than the output.
TEST(TransformVerticesStrided, KernelsEqualPortableRoutine)
{
    std::mt19937 random(143);
    for (const KernelCase& c : kKernelCases)
    {
        // Position is not among the arguments; every row of the table has it.
        const StridedTransformRoute route = SelectStridedTransformKernel(
            c.wanted & kNormalBit, c.wanted & kColorBit, c.wanted & kUV0Bit, c.wanted & kUV1Bit, c.wanted & kTangentBit);
        EXPECT_EQ(route.kernel, c.kernel) << "channels " << c.wanted;
        EXPECT_EQ(route.tangentsKernel, c.tangentsKernel) << "channels " << c.wanted;
        // 63 sets all six channel bits, which gives a 60-byte stride. For positions alone the
        // output then advances 12 bytes per vertex while the input advances 60.
        for (unsigned streamMask : {c.wanted, 63U})
        {
            for (int count : {1, 23})
            {
                SCOPED_TRACE(testing::Message() << "channels " << c.wanted << ", stream " << streamMask << ", " << count);
                const Matrix4x4f m = RandomMatrix(random);
                const Stream stream{streamMask, RandomVertices(streamMask, count, random)};
                // Output size comes from the wanted channels only, so input and output positions
                // need separate offsets below.
                const size_t size = size_t(VertexSize(c.wanted));
                std::vector<uint8_t> fast(size * size_t(count), 0xCD), portable(fast.size(), 0xCD);
                Transform(false, stream, c.wanted, fast.data(), m, count);
                Transform(true, stream, c.wanted, portable.data(), m, count);
                for (int i = 0; i < count; ++i)
                {
                    const size_t at = size * size_t(i);
                    float p[3], a[3], b[3];
                    std::memcpy(p, stream.bytes.data() + size_t(i) * size_t(VertexSize(streamMask)), 12);
                    std::memcpy(a, fast.data() + at, 12);
                    std::memcpy(b, portable.data() + at, 12);
                    for (int row = 0; row < 3; ++row)
                        EXPECT_LE(std::fabs(a[row] - b[row]), PositionTolerance(m, row, p)) << "vertex " << i;
                    // For positions alone, size - 12 is 0 and there is nothing left to compare.
                    EXPECT_TRUE(SameBytes(fast.data() + at + 12, portable.data() + at + 12, size - 12)) << "vertex " << i;
                }
            }
        }
    }
}

// The portable routine writes the wanted channels packed, in channel order, whatever the stream holds.
TEST(TransformVerticesStrided, IrregularCombinationsPackTheirChannels)
{
    std::mt19937 random(5);
    // A vertex with all six channels has position at 0, normal at 12, color at 24, uv0 at 28, uv1
    // at 36 and tangent at 44, 60 bytes in all.
    const Stream stream{63, RandomVertices(63, 2, random)};
    Matrix4x4f scale = Matrix4x4f::identity;
    // Elements 0, 5 and 10 are the diagonal, so each coordinate doubles exactly and the checks
    // need no tolerance.
    scale[0] = scale[5] = scale[10] = 2.0F;
    struct Case
    {
        unsigned wanted;
        std::vector<std::pair<int, int>> copied; // (stream offset, output offset) of each carried 4 bytes
        int outputTangent;                       // -1: none
    };
    // In the first case uv0 is left out, so uv1 moves from 36 to 28, right behind the color, and a
    // vertex takes 36 bytes. In the second there is no normal or color: uv0 follows the position
    // at 12, uv1 lands at 20 and the tangent at 28, 44 bytes in all.
    const Case cases[] = {
        {kPN | kColorBit | kUV1Bit, {{24, 24}, {36, 28}, {40, 32}}, -1},
        {kP | kUV0Bit | kUV1Bit | kTangentBit, {{28, 12}, {32, 16}, {36, 20}, {40, 24}}, 28},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.wanted);
        const size_t size = size_t(VertexSize(c.wanted));
        std::vector<uint8_t> out(size * 2);
        Transform(false, stream, c.wanted, out.data(), scale, 2);
        for (int i = 0; i < 2; ++i)
        {
            const uint8_t* in = stream.bytes.data() + i * 60;
            const uint8_t* o = out.data() + size * size_t(i);
            float from[4], to[4];
            std::memcpy(from, in, 12);
            std::memcpy(to, o, 12);
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(to[k], 2.0F * from[k]);
            for (auto [streamOffset, outputOffset] : c.copied)
                EXPECT_TRUE(SameBytes(o + outputOffset, in + streamOffset, 4)) << "stream offset " << streamOffset;
            if (c.outputTangent >= 0)
            {
                // The tangent's first three floats are transformed like a direction, but its w, at
                // 44 + 12 = 56 in the stream, is copied unchanged.
                std::memcpy(from, in + 44, 16);
                std::memcpy(to, o + c.outputTangent, 16);
                for (int k = 0; k < 3; ++k)
                    EXPECT_EQ(to[k], 2.0F * from[k]);
                EXPECT_TRUE(SameBytes(o + c.outputTangent + 12, in + 56, 4));
            }
        }
    }
}

// A translation moves positions and leaves normals and tangents bit for bit; no count above 0 writes
// nothing, on either path.
TEST(TransformVerticesStrided, TranslationOnlyAndEmptyRuns)
{
    std::mt19937 random(6);
    const int count = 5;
    const Stream stream{63, RandomVertices(63, count, random)};
    Matrix4x4f move = Matrix4x4f::identity;
    // Elements 12 to 14 hold the translation, which is why the check below reads move[12 + k].
    move[12] = 1.5F;
    move[13] = -2.0F;
    move[14] = 0.25F;
    std::vector<uint8_t> out(stream.bytes.size());
    Transform(false, stream, 63, out.data(), move, count);
    for (int i = 0; i < count; ++i)
    {
        const uint8_t* in = stream.bytes.data() + i * 60;
        const uint8_t* o = out.data() + i * 60;
        float p[3], q[3];
        std::memcpy(p, in, 12);
        std::memcpy(q, o, 12);
        // Equality is exact here: multiplying by 1 and adding 0 lose nothing, so adding the
        // translation is the only step that rounds.
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(q[k], p[k] + move[12 + k]);
        // The 48 bytes after the position cover the normal, color, both uv sets and the tangent.
        EXPECT_TRUE(SameBytes(o + 12, in + 12, 48)) << "vertex " << i;
    }

    // The full mask has a kernel and position, color and uv1 have none, so the two masks cover
    // both paths.
    for (unsigned wanted : {63U, unsigned(kP | kColorBit | kUV1Bit)})
        for (int32_t empty : {0, -1})
        {
            // 64 bytes have room for one vertex of either mask, so a vertex written by mistake
            // lands inside the buffer and is seen.
            std::vector<uint8_t> untouched(64, 0xAB);
            Transform(false, stream, wanted, untouched.data(), move, empty);
            EXPECT_TRUE(std::all_of(untouched.begin(), untouched.end(), [](uint8_t b) { return b == 0xAB; }))
                << "channels " << wanted << ", count " << empty;
        }
}
