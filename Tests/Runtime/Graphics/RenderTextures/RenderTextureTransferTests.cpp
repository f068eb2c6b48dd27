#include "Runtime/Graphics/RenderTextures/RenderTextureTestFixture.h"
#include "Runtime/Serialize/SerializeTestSupport.h"

// The stream holds the depth format before the colour format, then the flags,
// padding and the sampler settings.
TEST_F(RenderTextureTest, StreamOrderAndRoundTrip)
{
    RenderTexture* texture = Make(128, 64);
    texture->SetName("rt");
    texture->SetColorFormat(4);
    texture->SetDepthFormat(1);
    texture->SetCubemap(true);
    const Bytes bytes = WriteObjectFields(*texture);
    const Bytes expected = Concat({LittleEndian<int32_t>(2), {'r', 't', 0, 0}, LittleEndian<int32_t>(128), LittleEndian<int32_t>(64),
        LittleEndian<int32_t>(1), LittleEndian<int32_t>(4), {1, 0, 0, 0}, LittleEndian<int32_t>(1), LittleEndian<int32_t>(1),
        LittleEndian<float>(0.0F), LittleEndian<int32_t>(1)});
    EXPECT_EQ(expected, bytes);

    RenderTexture* read = Make(1, 1);
    EXPECT_EQ(bytes.size(), ReadObjectFields(bytes, *read));
    read->WakeUp(kWakeUpLoadedOnMainThread);
    EXPECT_EQ(4, read->GetColorFormat());
    EXPECT_EQ(1, read->GetDepthFormat());
    EXPECT_TRUE(read->IsCubemap());
    // A cube map is square after wake-up.
    EXPECT_EQ(128, read->GetHeight());
}
