/*
 * Exercises the ES 2.0 device's dynamic vertex buffer and its immediate mode, mostly by drawing
 * and then checking pixels, frame statistics and GL call counts. A chunk is requested, written
 * through the returned pointers, released with the counts really used, and then drawn, possibly
 * more than once. Immediate vertices instead collect in an array that is drawn when it fills up or
 * when the primitive ends. The caps decide how the buffer stores its data, and they are read on
 * first use, so changing strategy takes a fresh device.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "External/hueform/ChannelAssigns.h"
#include "Runtime/GfxDevice/GL/GLCallCounter.h"
#include "Runtime/GfxDevice/GL/GLES20DrawFixture.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles20/DynamicGLES2VBO.h"
#include "Support/LogCapture.h"

namespace
{
// The three storage strategies of the dynamic buffer, chosen by the caps.
enum Strategy
{
    kClientMemory,
    kMappedRing,
    kMappedRingWithoutMapping,
    kBufferRings
};
const Strategy kStrategies[] = {kClientMemory, kMappedRing, kMappedRingWithoutMapping, kBufferRings};
// Indexed by Strategy, so the order has to follow the enum.
const char* const kStrategyNames[] = {"client memory", "mapped ring", "mapped ring without map buffer", "buffer rings"};

const std::array<uint8_t, 4> kRedPixel = {255, 0, 0, 255};
const std::array<uint8_t, 4> kBlackPixel = {0, 0, 0, 255};

class DynamicGLES2Buffers : public GLES20DrawFixture
{
protected:
    // The device makes its dynamic buffer on first use, after this.
    void Use(Strategy strategy)
    {
        GraphicsCaps::GLES20Caps& caps = GetGraphicsCaps().gles20;
        // The two mapped ring strategies share the PowerVR cap and differ only in hasMapBuffer.
        // With neither client arrays nor PowerVR set, the device falls to the buffer rings.
        caps.useClientArraysForDynamicData = strategy == kClientMemory;
        caps.isPowerVR = strategy == kMappedRing || strategy == kMappedRingWithoutMapping;
        caps.hasMapBuffer = strategy != kMappedRingWithoutMapping;
    }

    // Fresh device and target for the next strategy.
    void Restart(Strategy strategy)
    {
        // The old device is destroyed before its successor is created. The new one starts its
        // frame statistics at zero, which the counts expected for each strategy rely on.
        m_Device.reset();
        m_Device.reset(static_cast<GfxDeviceGLES20*>(CreateGLES20Device()));
        SetGfxDevice(&Device());
        Use(strategy);
        ClearBlack();
    }

    // Fetched from the device on each call, since Restart replaces the device and a kept reference
    // would then dangle.
    DynamicGLES2VBO& Dynamic() { return Device().GetDynamicGLES2VBO(); }
};

const uint8_t kRed[4] = {255, 0, 0, 255};
// Has to match ColoredVertex, which is written straight into the chunk: 12 bytes of position and 4
// of colour.
const uint32_t kPositionColor = kChannelMaskVertex | kChannelMaskColor;

// Draws a quad chunk over the left half and an indexed chunk over the right half. Column 3 samples
// the left side and column 12 the right, so the black pixel checked in between shows that the
// first draw stayed in its half.
TEST_F(DynamicGLES2Buffers, ChunksDrawInEveryStrategy)
{
    for (Strategy strategy : kStrategies)
    {
        SCOPED_TRACE(kStrategyNames[strategy]);
        Restart(strategy);
        EXPECT_EQ(Dynamic().UsesClientMemory(), strategy == kClientMemory);

        // Quads: the left half.
        void* vertices = nullptr;
        void* indices = nullptr;
        ASSERT_TRUE(Dynamic().GetChunk(kPositionColor, 4, 0, kDrawQuads, &vertices, &indices));
        // Quads are drawn with indices shared by all quad chunks, so the caller gets no index
        // memory to fill.
        EXPECT_EQ(indices, nullptr);
        WriteRectangle(static_cast<ColoredVertex*>(vertices), -1, 0, kRed);
        Dynamic().ReleaseChunk(4, 0);
        Dynamic().DrawChunk(m_Channels, 2);
        EXPECT_EQ(ReadPixel(3, 8), kRedPixel);
        EXPECT_EQ(ReadPixel(12, 8), kBlackPixel);

        // Indexed triangles: the right half.
        ASSERT_TRUE(Dynamic().GetChunk(kPositionColor, 4, 6, kDrawIndexedTriangles, &vertices, &indices));
        ASSERT_NE(indices, nullptr);
        WriteRectangle(static_cast<ColoredVertex*>(vertices), 0, 1, kRed);
        // Two triangles that share the diagonal from vertex 0 to vertex 2.
        const uint16_t rectangle[6] = {0, 1, 2, 0, 2, 3};
        memcpy(indices, rectangle, sizeof(rectangle));
        Dynamic().ReleaseChunk(4, 6);
        Dynamic().DrawChunk(m_Channels, 2);
        EXPECT_EQ(ReadPixel(12, 8), kRedPixel);
        // The statistics add up over both chunks: two draws of two triangles each.
        EXPECT_EQ(Device().GetFrameStats().drawCalls, 2);
        EXPECT_EQ(Device().GetFrameStats().triangles, 4);
    }
}

// Space for 4 vertices and 6 indices is requested, but the counts given at release decide what is
// drawn. With no vertices, or no indices in an indexed mode, the draw has to return before it
// touches any GL state.
TEST_F(DynamicGLES2Buffers, EmptyChunksDrawNothing)
{
    struct Case
    {
        DynamicVBORenderMode mode;
        uint32_t vertices;
        uint32_t indices;
    };
    const Case cases[] = {{kDrawQuads, 0, 0}, {kDrawTriangleStrip, 0, 0}, {kDrawIndexedTriangles, 4, 0}, {kDrawIndexedTriangleStrip, 4, 0}};
    for (const Case& c : cases)
    {
        void* vertices = nullptr;
        void* indices = nullptr;
        ASSERT_TRUE(Dynamic().GetChunk(kPositionColor, 4, 6, c.mode, &vertices, &indices));
        Dynamic().ReleaseChunk(c.vertices, c.indices);
        GLCallCounter counter;
        Dynamic().DrawChunk(m_Channels, 2);
        EXPECT_EQ(counter.StateCalls(), 0) << "mode " << c.mode << ": " << counter.Describe();
    }
    EXPECT_EQ(Device().GetFrameStats().drawCalls, 0);
}

TEST_F(DynamicGLES2Buffers, QuadChunksDrawTwoTrianglesPerQuadUpToTheQuadIndexLimit)
{
    void* vertices = nullptr;
    void* indices = nullptr;
    ASSERT_TRUE(Dynamic().GetChunk(kPositionColor, 8, 0, kDrawQuads, &vertices, &indices));
    WriteRectangle(static_cast<ColoredVertex*>(vertices), -1, 0, kRed);
    WriteRectangle(static_cast<ColoredVertex*>(vertices) + 4, 0, 1, kRed);
    Dynamic().ReleaseChunk(8, 0);
    {
        GLCallCounter counter;
        Dynamic().DrawChunk(m_Channels, 4);
        // Both quads go out in a single call, as four triangles.
        EXPECT_EQ(counter.Count(GLCallCounter::kDrawElements), 1);
    }
    EXPECT_EQ(ReadPixel(3, 8), kRedPixel);
    EXPECT_EQ(ReadPixel(12, 8), kRedPixel);

    // The shared quad indices end at 16380 quads.
    EXPECT_TRUE(Dynamic().GetChunk(kPositionColor, 4 * 16380, 0, kDrawQuads, &vertices, &indices));
    // Released with nothing used, only to close the chunk so that the next request can be made.
    Dynamic().ReleaseChunk(0, 0);
    // One quad more needs 65524 vertices. That would still fit 16-bit indices, so the refusal
    // comes from the length of the shared quad index list.
    EXPECT_FALSE(Dynamic().GetChunk(kPositionColor, 4 * 16380 + 4, 0, kDrawQuads, &vertices, &indices));
    EXPECT_EQ(vertices, nullptr);
    EXPECT_FALSE(Dynamic().IsChunkOpen());
}

// Each size is too large for a signed 32-bit byte count. With all channels a vertex takes 60
// bytes, so 40000000 of them need 2400000000, above 2147483647. The 0x80000000 two-byte indices
// need 2^32 bytes, which would wrap to 0 in 32-bit arithmetic and look like a tiny request.
TEST_F(DynamicGLES2Buffers, ChunksBeyondWhatAGLBufferHoldsAreRefused)
{
    const struct
    {
        uint32_t channels;
        uint32_t vertices;
        uint32_t indices;
        DynamicVBORenderMode mode;
    } cases[] = {
        {kChannelMaskAll, 40000000, 0, kDrawTriangleStrip},
        {kChannelMaskAll, 0xFFFFFFFFu, 0, kDrawIndexedTriangles},
        {kPositionColor, 4, 0x80000000u, kDrawIndexedTriangles},
    };
    for (Strategy strategy : kStrategies)
    {
        SCOPED_TRACE(kStrategyNames[strategy]);
        Restart(strategy);
        for (const auto& c : cases)
        {
            // The pointers start out non-null, so finding null afterwards proves that the refused
            // request cleared them.
            void* vertices = this;
            void* indices = this;
            EXPECT_FALSE(Dynamic().GetChunk(c.channels, c.vertices, c.indices, c.mode, &vertices, &indices)) << c.vertices << " " << c.indices;
            EXPECT_EQ(vertices, nullptr);
            EXPECT_EQ(indices, nullptr);
            EXPECT_FALSE(Dynamic().IsChunkOpen());
        }
    }
}

// An immediate draw writes where the released chunk was: it is reported, not drawn.
TEST_F(DynamicGLES2Buffers, AChunkWrittenOverByAnImmediateDrawIsNotDrawnAgain)
{
    for (Strategy strategy : kStrategies)
    {
        SCOPED_TRACE(kStrategyNames[strategy]);
        Restart(strategy);
        void* vertices = nullptr;
        void* indices = nullptr;
        ASSERT_TRUE(Dynamic().GetChunk(kPositionColor, 4, 6, kDrawIndexedTriangles, &vertices, &indices));
        WriteRectangle(static_cast<ColoredVertex*>(vertices), -1, 0, kRed);
        const uint16_t rectangle[6] = {0, 1, 2, 0, 2, 3};
        memcpy(indices, rectangle, sizeof(rectangle));
        Dynamic().ReleaseChunk(4, 6);
        // This draw shows that the chunk is intact, so the refusal further down can only come from
        // the immediate draw in between.
        Dynamic().DrawChunk(m_Channels, 2);
        EXPECT_EQ(ReadPixel(3, 8), kRedPixel);

        Device().ImmediateBegin(kPrimitiveTriangles);
        // All vertices share x = 0.5, so the triangles have no area and light no pixel; their only
        // effect is to take up buffer space.
        for (int i = 0; i < 300; ++i)
            Device().ImmediateVertex(0.5F, float(i % 3), 0);
        Device().ImmediateEnd();
        // Clears the red left by the first draw, so any lit pixel from here on would mean that the
        // stale chunk was drawn.
        ClearBlack();
        LogCapture log;
        Dynamic().DrawChunk(m_Channels, 2);
        EXPECT_EQ(1, log.Count("written over after it was released"));
        EXPECT_EQ(0, CountLitPixels(ReadTarget()));

        // A new chunk draws as before.
        ASSERT_TRUE(Dynamic().GetChunk(kPositionColor, 4, 0, kDrawQuads, &vertices, &indices));
        WriteRectangle(static_cast<ColoredVertex*>(vertices), 0, 1, kRed);
        Dynamic().ReleaseChunk(4, 0);
        Dynamic().DrawChunk(m_Channels, 2);
        EXPECT_EQ(ReadPixel(12, 8), kRedPixel);
    }
}

TEST_F(DynamicGLES2Buffers, ChunkStorageIsRoundedToWholeKilobytes)
{
    Use(kMappedRing);
    struct Case
    {
        uint32_t channels;
        uint32_t vertices;
        GLsizeiptr bytes;
    };
    // 36 bytes: position, normal, colour and uv0.
    const uint32_t stride36 = kChannelMaskVertex | kChannelMaskNormal | kChannelMaskColor | kChannelMaskTexCoord0;
    // 10 vertices need 360 bytes and take 1024, and even an empty request takes 1024. 100 vertices
    // need 3600 and take 4096. With all channels a vertex is 60 bytes, so 1000 need 60000 and take
    // 59 * 1024 = 60416.
    const Case cases[] = {{stride36, 10, 1024}, {stride36, 0, 1024}, {stride36, 100, 4096}, {kChannelMaskAll, 1000, 60416}};
    for (const Case& c : cases)
    {
        std::vector<GLsizeiptr> sizes;
        {
            GLCallCounter counter;
            void* vertices = nullptr;
            void* indices = nullptr;
            ASSERT_TRUE(Dynamic().GetChunk(c.channels, c.vertices, 0, kDrawTriangleStrip, &vertices, &indices));
        }
        GLint size = 0;
        // The chunk's buffer is still bound after GetChunk, so its size can be queried here,
        // before the release.
        glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
        EXPECT_EQ(size, c.bytes) << c.vertices << " vertices";
        Dynamic().ReleaseChunk(0, 0);
    }
}

// The boundary follows from the rounding: 960 vertices are 15360 bytes, exactly 15 KB and under 2
// * 8096 = 16192, whereas 961 are 15376 bytes, which round up to 16384 and go past it.
TEST_F(DynamicGLES2Buffers, SmallWritesTakeTheSmallRing)
{
    Use(kBufferRings);
    struct Case
    {
        uint32_t vertices;
        bool small;
    };
    // 16-byte vertices, rounded to whole kilobytes; the small ring takes up to twice its
    // 8096-byte buffers.
    const Case cases[] = {{1, true}, {960, true}, {961, false}, {4000, false}};
    for (const Case& c : cases)
    {
        void* vertices = nullptr;
        void* indices = nullptr;
        ASSERT_TRUE(Dynamic().GetChunk(kPositionColor, c.vertices, 0, kDrawTriangleStrip, &vertices, &indices));
        EXPECT_EQ(Dynamic().GetVertexRing() == Dynamic().GetSmallVertexRing(), c.small) << c.vertices;
        Dynamic().ReleaseChunk(c.vertices, 0);
    }
    EXPECT_EQ(Dynamic().GetSmallVertexRing()->GetBufferCount(), 32);
}

// The quad indices are uploaded by the first draw that needs them and then reused, so two draws
// make one upload. Recreating the device at the end of a round has to drop that buffer, which
// makes the second round upload once more.
TEST_F(DynamicGLES2Buffers, RecreateUploadsTheQuadIndicesAgain)
{
    // 16380 quads * 6 indices * 2 bytes each.
    const GLsizeiptr quadIndexBytes = 196560;
    for (int round = 0; round < 2; ++round)
    {
        void* vertices = nullptr;
        void* indices = nullptr;
        ASSERT_TRUE(Dynamic().GetChunk(kPositionColor, 4, 0, kDrawQuads, &vertices, &indices));
        WriteRectangle(static_cast<ColoredVertex*>(vertices), -1, 1, kRed);
        Dynamic().ReleaseChunk(4, 0);
        int uploads = 0;
        {
            // Counting begins after the release, so that only uploads made by the draws themselves
            // are seen.
            GLCallCounter counter;
            Dynamic().DrawChunk(m_Channels, 2);
            Dynamic().DrawChunk(m_Channels, 2);
            uploads = counter.Count(GLCallCounter::kBufferData);
        }
        EXPECT_EQ(uploads, 1) << "round " << round;
        GLint size = 0;
        // The draws leave the shared quad indices bound, so this query reads the size of that
        // buffer.
        glGetBufferParameteriv(GL_ELEMENT_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
        EXPECT_EQ(size, quadIndexBytes);
        EXPECT_EQ(ReadPixel(8, 8), kRedPixel);
        Device().RecreateAfterContextLoss();
    }
}

// How many draws the stored vertices gave before the array takes vertex number count + 1.
int FlushesBefore(GfxDeviceGLES20& device, GfxPrimitiveType primitive, int stored)
{
    device.ImmediateBegin(primitive);
    for (int i = 0; i < stored; ++i)
        device.ImmediateVertex(0, 0, 0);
    // Taken after the filling, so a flush that happened on the way is not counted.
    const int before = device.GetFrameStats().drawCalls;
    device.ImmediateVertex(0, 0, 0);
    // Read before ImmediateEnd, whose own draw of the remaining vertices would otherwise be
    // included.
    const int flushes = device.GetFrameStats().drawCalls - before;
    device.ImmediateEnd();
    return flushes;
}

// A flush needs more than 2043 stored vertices and a count that ends on a whole primitive. For
// triangles 2043 is whole but not beyond the limit, 2044 and 2045 would split a triangle, and 2046
// = 3 * 682 flushes. Quads flush at 2044 = 4 * 511, lines at the same even count, and a strip can
// be cut there as well.
TEST_F(DynamicGLES2Buffers, ImmediateVerticesFlushAtWholePrimitivesBeyond2043)
{
    struct Case
    {
        GfxPrimitiveType primitive;
        int stored;
        int flushes;
    };
    const Case cases[] = {
        {kPrimitiveTriangles, 2043, 0}, {kPrimitiveTriangles, 2044, 0}, {kPrimitiveTriangles, 2045, 0}, {kPrimitiveTriangles, 2046, 1},
        {kPrimitiveQuads, 2040, 0}, {kPrimitiveQuads, 2044, 1}, {kPrimitiveLines, 2044, 1}, {kPrimitiveTriangleStripDeprecated, 2044, 1},
    };
    for (const Case& c : cases)
    {
        // Used on its own, the vertex store never draws, so it can be filled to any count in the
        // table without being emptied on the way.
        ImmediateModeGLES20 mode;
        mode.Begin(c.primitive);
        for (int i = 0; i < c.stored; ++i)
            mode.AddVertex(0, 0, 0);
        EXPECT_EQ(mode.NeedsFlush(), c.flushes == 1) << "primitive " << c.primitive << ", " << c.stored << " stored";
    }
    // Through the device, for the counts that can be stored without an earlier flush.
    EXPECT_EQ(FlushesBefore(Device(), kPrimitiveTriangles, 2044), 0);
    EXPECT_EQ(FlushesBefore(Device(), kPrimitiveTriangles, 2045), 0);
    EXPECT_EQ(FlushesBefore(Device(), kPrimitiveTriangles, 2046), 1);
    EXPECT_EQ(FlushesBefore(Device(), kPrimitiveQuads, 2044), 1);
    EXPECT_EQ(FlushesBefore(Device(), kPrimitiveTriangleStripDeprecated, 2044), 1);
}

// One quad covers the left half, counted as two triangles. Afterwards no vertex attribute may
// remain enabled, whichever way the data was stored.
TEST_F(DynamicGLES2Buffers, ImmediateQuadsReadBackInEveryStrategy)
{
    for (Strategy strategy : kStrategies)
    {
        SCOPED_TRACE(kStrategyNames[strategy]);
        Restart(strategy);
        Device().ImmediateColor(0, 1, 0, 1);
        Device().ImmediateBegin(kPrimitiveQuads);
        Device().ImmediateVertex(-1, -1, 0);
        Device().ImmediateVertex(0, -1, 0);
        Device().ImmediateVertex(0, 1, 0);
        Device().ImmediateVertex(-1, 1, 0);
        Device().ImmediateEnd();
        EXPECT_EQ(ReadPixel(3, 8), (std::array<uint8_t, 4>{0, 255, 0, 255}));
        EXPECT_EQ(ReadPixel(12, 8), kBlackPixel);
        EXPECT_EQ(Device().GetFrameStats().triangles, 2);
        EXPECT_EQ(Device().GetEnabledVertexAttribs(), 0u);
    }
}

TEST_F(DynamicGLES2Buffers, LongImmediateStripLosesNoTriangleAtTheFlush)
{
    // Only the four vertices around the cut after 2044 stored span any area: the
    // triangles (2042, 2043, 2044) and (2043, 2044, 2045) fill the target.
    const int count = 2050;
    // Vertices 2042 to 2045 lie on the four corners of the target, and those before and after
    // repeat a corner, so the other triangles have no area. A triangle lost at the cut would leave
    // part of the target black.
    Device().ImmediateColor(1, 0, 0, 1);
    Device().ImmediateBegin(kPrimitiveTriangleStripDeprecated);
    for (int i = 0; i < count; ++i)
    {
        float x = -1, y = -1;
        if (i == 2043)
            y = 1;
        else if (i == 2044)
            x = 1;
        else if (i >= 2045)
            x = y = 1;
        Device().ImmediateVertex(x, y, 0);
    }
    Device().ImmediateEnd();
    // The first draw holds 2044 vertices, or 2042 triangles. The second repeats vertices 2042 and
    // 2043 ahead of the remaining 6, which gives 6 more, so the total is 2048 as for an uncut
    // strip.
    EXPECT_EQ(Device().GetFrameStats().drawCalls, 2);
    EXPECT_EQ(Device().GetFrameStats().triangles, count - 2);
    EXPECT_EQ(ReadPixel(8, 8), kRedPixel);
    EXPECT_EQ(ReadPixel(1, 14), kRedPixel);
    EXPECT_EQ(ReadPixel(14, 1), kRedPixel);
}

TEST_F(DynamicGLES2Buffers, DynamicBatchOfTwoMeshesWithTheirOwnMatrices)
{
    // One mesh over the left half, drawn moved right, then moved right and up.
    ColoredVertex mesh[4];
    WriteRectangle(mesh, -1, 0, kRed);
    VertexStreamData streams;
    // Channels the mesh does not have must be null pointers; only position and colour are filled
    // in below.
    memset(&streams, 0, sizeof(streams));
    streams.channels[kShaderChannelVertex] = mesh[0].position;
    streams.channels[kShaderChannelColor] = mesh[0].color;
    streams.stride = sizeof(ColoredVertex);
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    Matrix4x4f moved = Matrix4x4f::identity;
    // Element 12 is the x translation and element 13 the y translation in column-major order; 1 is
    // half the width of clip space, so the left half lands on the right.
    moved.m_Data[12] = 1.0F;

    // Reserves room for both meshes together: 2 * 4 vertices and 2 * 6 indices.
    Device().BeginDynamicBatching(m_Channels, kPositionColor, 8, 12, false);
    Device().DynamicBatchMesh(moved, streams, 0, 4, indices, 0, 6);
    moved.m_Data[13] = 1.0F;
    Device().DynamicBatchMesh(moved, streams, 0, 4, indices, 0, 6);
    Device().EndDynamicBatching(4, 4);

    // Row 4 on the right is reached only by the first mesh, as the second is moved up past it. The
    // black pixel on the left shows that neither was drawn without its matrix.
    EXPECT_EQ(ReadPixel(12, 4), kRedPixel);
    EXPECT_EQ(ReadPixel(12, 12), kRedPixel);
    EXPECT_EQ(ReadPixel(3, 4), kBlackPixel);
    // Both meshes go out in a single GL draw, while the batched count still records each mesh.
    EXPECT_EQ(Device().GetFrameStats().drawCalls, 1);
    EXPECT_EQ(Device().GetFrameStats().batchedDrawCalls, 2);

    ClearBlack();
    Device().DynamicBatchMesh(moved, streams, 0, 4, indices, 0, 6);
    EXPECT_EQ(ReadPixel(12, 4), kBlackPixel) << "no mesh joins after the batch ended";
}

// Valid units run from 0 to 7. Unit 8 logs one error and is ignored, and unit 7 is accepted
// without adding a second entry.
TEST_F(DynamicGLES2Buffers, InvalidTexCoordUnitIsReportedAndIgnored)
{
    LogCapture log;
    Device().ImmediateTexCoord(8, 1, 2, 3);
    EXPECT_EQ(log.Count("Invalid unit for texcoord"), 1);
    EXPECT_EQ(log.Last().mode, kLogModeError);
    Device().ImmediateTexCoord(7, 1, 2, 3);
    EXPECT_EQ(log.Entries().size(), 1u);
}
} // namespace
