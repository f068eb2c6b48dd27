/*
 * Checks colour conversion, gradient evaluation, rectangle intersection and the gamma to linear
 * curve. The tests are mostly tables of input and expected result, with each row aimed at a
 * boundary such as a clamp, a rounding or an empty range. MakeGradient builds the packed gradients
 * that the table passes to EvaluateGradient. The active colour space is global, so the last test
 * sets it back to gamma after its one conversion in linear space.
 */
#include <gtest/gtest.h>
#include "Runtime/Math/ColorGradient.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Math/Rectf.h"

TEST(ColorRGBA32, ConvertsWithClampAndRounding)
{
    // Channels are clamped to 0..1, scaled by 255 and rounded to nearest: 0.5 gives 127.5 and so
    // 128, while 0.499 gives 127.2 and so 127.
    const std::pair<float, int> cases[] = {{-0.5F, 0}, {0.0F, 0}, {0.5F, 128}, {0.499F, 127}, {1.0F, 255}, {2.0F, 255}};
    for (const auto& [channel, expected] : cases)
    {
        ColorRGBA32 c(ColorRGBAf(channel, channel, channel, channel));
        EXPECT_EQ(c.r, expected) << channel;
        EXPECT_EQ(c.a, expected) << channel;
    }
    const ColorRGBAf back = ColorRGBA32(51, 102, 153, 255).ToColorRGBAf();
    EXPECT_FLOAT_EQ(back.r, 0.2F);
    EXPECT_FLOAT_EQ(back.b, 0.6F);
    EXPECT_FLOAT_EQ(back.a, 1.0F);
}

namespace
{
// Packs two independent key lists into one gradient. Entry i of m_Keys holds the colour of colour
// key i and the alpha of alpha key i, which may lie at different times, so the alpha of a colour
// passed in is ignored. Times run from 0 to 65535 for 0 to 1. Lengths are not checked, so neither
// list may exceed ColorGradient::kMaxKeys.
ColorGradient MakeGradient(std::initializer_list<std::pair<ColorRGBA32, uint16_t>> colorKeys,
                           std::initializer_list<std::pair<uint8_t, uint16_t>> alphaKeys)
{
    ColorGradient g = {};
    int i = 0;
    for (const auto& [color, time] : colorKeys)
    {
        g.m_Keys[i].r = color.r;
        g.m_Keys[i].g = color.g;
        g.m_Keys[i].b = color.b;
        g.m_ColorTimes[i++] = time;
    }
    g.m_ColorKeyCount = uint8_t(i);
    // Alpha keys fill the same entries again from the start, so the index has to go back to 0.
    i = 0;
    for (const auto& [alpha, time] : alphaKeys)
    {
        g.m_Keys[i].a = alpha;
        g.m_AlphaTimes[i++] = time;
    }
    g.m_AlphaKeyCount = uint8_t(i);
    return g;
}
} // namespace

TEST(ColorGradient, EvaluatesKeysAndHoldsEnds)
{
    const ColorRGBA32 red(255, 0, 0, 0), blue(0, 0, 255, 0), green(0, 255, 0, 0);
    struct Case
    {
        const char* name;
        ColorGradient gradient;
        float time;
        ColorRGBA32 expected;
    };
    // With no colour keys the result is white, and with no alpha keys it is opaque. Outside the
    // keys the nearest one holds. For "three keys", 0.75 lies at 49151.25, a fraction 0.49999 of
    // the way from 32768 to 65535, so green is 127.502 and rounds to 128 while blue is 127.498 and
    // rounds to 127.
    const Case cases[] = {
        {"no keys", MakeGradient({}, {}), 0.3F, ColorRGBA32(255, 255, 255, 255)},
        {"one key before", MakeGradient({{green, 32768}}, {}), 0.0F, ColorRGBA32(0, 255, 0, 255)},
        {"one key at", MakeGradient({{green, 32768}}, {}), 0.5F, ColorRGBA32(0, 255, 0, 255)},
        {"one key after", MakeGradient({{green, 32768}}, {}), 1.0F, ColorRGBA32(0, 255, 0, 255)},
        {"midway", MakeGradient({{red, 0}, {blue, 65535}}, {}), 0.5F, ColorRGBA32(128, 0, 128, 255)},
        {"before first", MakeGradient({{red, 16384}, {blue, 65535}}, {}), 0.1F, ColorRGBA32(255, 0, 0, 255)},
        {"after last", MakeGradient({{red, 0}, {blue, 32768}}, {}), 0.9F, ColorRGBA32(0, 0, 255, 255)},
        {"time clamped low", MakeGradient({{red, 0}, {blue, 65535}}, {}), -3.0F, ColorRGBA32(255, 0, 0, 255)},
        {"time clamped high", MakeGradient({{red, 0}, {blue, 65535}}, {}), 4.0F, ColorRGBA32(0, 0, 255, 255)},
        {"three keys", MakeGradient({{red, 0}, {green, 32768}, {blue, 65535}}, {}), 0.75F, ColorRGBA32(0, 128, 127, 255)}, // key 1 sits just after 0.5,
        {"alpha keys", MakeGradient({{red, 0}}, {{0, 0}, {255, 65535}}), 0.25F, ColorRGBA32(255, 0, 0, 64)},
        {"alpha before first", MakeGradient({}, {{40, 32768}, {255, 65535}}), 0.2F, ColorRGBA32(255, 255, 255, 40)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ColorRGBA32 result = EvaluateGradient(c.gradient, c.time);
        // The casts make a failure print numbers; an 8-bit channel would be printed as a
        // character.
        EXPECT_EQ(int(result.r), int(c.expected.r));
        EXPECT_EQ(int(result.g), int(c.expected.g));
        EXPECT_EQ(int(result.b), int(c.expected.b));
        EXPECT_EQ(int(result.a), int(c.expected.a));
    }
}

TEST(ColorGradient, KeyCountAboveEightIsCappedToTheStoredKeys)
{
    ColorGradient g = MakeGradient({{ColorRGBA32(10, 20, 30, 0), 0}}, {});
    // Every stored entry gets the same colour, so the result is the same whichever valid key is
    // picked. Entries left at zero would give black.
    for (int i = 1; i < ColorGradient::kMaxKeys; ++i)
    {
        g.m_Keys[i] = ColorRGBA32(10, 20, 30, 0);
        g.m_ColorTimes[i] = 0;
    }
    // A count of 200 would index far past the arrays if it were used as it stands.
    g.m_ColorKeyCount = 200;
    const ColorRGBA32 result = EvaluateGradient(g, 0.5F);
    EXPECT_EQ(int(result.g), 20);
}

TEST(Rectf, IntersectionUsesTheOriginalExtentsAndClampsToEmpty)
{
    struct Case
    {
        Rectf a, b, expected;
    };
    // The intersection is written into its first argument, so both far edges must be worked out
    // before x and y change. In the first row x moves from 0 to 5; a right edge taken from the new
    // x would be 15 and the width 10 instead of 5. Disjoint rectangles keep the larger corner and
    // get size 0, not 1 - 5 = -4.
    const Case cases[] = {
        {Rectf(0, 0, 10, 10), Rectf(5, 5, 10, 10), Rectf(5, 5, 5, 5)},
        {Rectf(5, 5, 10, 10), Rectf(0, 0, 10, 10), Rectf(5, 5, 5, 5)},
        {Rectf(0, 0, 10, 10), Rectf(2, 3, 4, 5), Rectf(2, 3, 4, 5)},
        {Rectf(0, 0, 1, 1), Rectf(5, 5, 1, 1), Rectf(5, 5, 0, 0)},
        {Rectf(0, 0, 4, 4), Rectf(1, -2, 10, 3), Rectf(1, 0, 3, 1)},
    };
    for (const Case& c : cases)
    {
        Rectf r = c.a;
        IntersectRects(r, c.b);
        EXPECT_EQ(r, c.expected) << r.x << " " << r.y << " " << r.width << " " << r.height;
    }
    EXPECT_EQ(Rectf(), Rectf(0, 0, 0, 0));
}

TEST(ColorSpace, GammaToLinearPiecesAndWorkingSpaceKeepsAlpha)
{
    // The linear piece, the curve below 1, and the plain power from 1 up.
    const std::pair<float, float> cases[] = {{0.04045F, 0.04045F / 12.92F}, {0.5F, 0.21404F}, {1.0F, 1.0F}, {2.0F, 5.27803F}};
    for (const auto& [gamma, linear] : cases)
        EXPECT_NEAR(GammaToLinear(gamma), linear, 1e-4F) << gamma;

    const ColorRGBAf color(0.5F, 0.0F, 1.0F, 0.5F);
    EXPECT_EQ(ConvertColorToWorkingSpace(color), color);
    SetActiveColorSpace(kLinearColorSpace);
    const ColorRGBAf working = ConvertColorToWorkingSpace(color);
    // The gamma space is restored before the checks, so later tests find the setting they expect.
    SetActiveColorSpace(kGammaColorSpace);
    EXPECT_NEAR(working.r, 0.21404F, 1e-4F);
    EXPECT_EQ(working.g, 0.0F);
    EXPECT_EQ(working.b, 1.0F);
    // Red and alpha both start at 0.5, but only red goes through the curve.
    EXPECT_EQ(working.a, 0.5F);
}
