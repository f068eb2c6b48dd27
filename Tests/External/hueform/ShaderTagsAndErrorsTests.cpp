/*
 * Checks tag ids, channel names, the bindings from shader channels to vertex components, and the
 * list of shader errors. Tags live in a table shared by the whole process, so that test clears it
 * before and after its work. Bindings and errors live in local objects, and their tests build a
 * state step by step and then query it.
 */
#include <gtest/gtest.h>
#include <vector>
#include "External/hueform/ChannelAssigns.h"
#include "External/hueform/ShaderErrors.h"
#include "External/hueform/ShaderTags.h"

namespace
{
TEST(ShaderTags, IdsByFirstRegistrationInAnyLetterCase)
{
    // Ids count up from 0 only in an empty table, and other tests may have filled it.
    CleanupShaderTags();
    EXPECT_EQ(0, RegisterTag("LightMode"));
    EXPECT_EQ(1, RegisterTag("ShadowCaster"));
    // A match in another case returns the existing id and leaves the stored spelling alone, so
    // GetTagName(0) below still gives LightMode.
    EXPECT_EQ(0, RegisterTag("LIGHTMODE"));
    EXPECT_EQ(1, RegisterTag("shadowcaster"));
    EXPECT_EQ(2, RegisterTag("Queue"));
    EXPECT_STREQ("LightMode", GetTagName(0));
    EXPECT_STREQ("ShadowCaster", GetTagName(1));
    // Ids 0 to 2 are taken, so 3 is the first one past the end. It and negative ids give a
    // placeholder string, not null.
    EXPECT_STREQ("<unknown tag>", GetTagName(3));
    EXPECT_STREQ("<unknown tag>", GetTagName(-1));

    CleanupShaderTags();
    // The same tag had id 2 and the spelling Queue before the clean-up; now both the id and the
    // spelling start afresh.
    EXPECT_EQ(0, RegisterTag("queue"));
    EXPECT_STREQ("queue", GetTagName(0));
    CleanupShaderTags();
}

TEST(ShaderChannels, NamesInAnyLetterCase)
{
    // The first UV set goes by the plain name texcoord, so TEXCOORD0 is not recognised. Empty and
    // null names also give the none channel.
    const struct { const char* name; ShaderChannel channel; } cases[] = {
        {"VERTEX", kShaderChannelVertex}, {"normal", kShaderChannelNormal}, {"Color", kShaderChannelColor},
        {"texcoord", kShaderChannelTexCoord0}, {"TexCoord1", kShaderChannelTexCoord1}, {"tangent", kShaderChannelTangent},
        {"TEXCOORD0", kShaderChannelNone}, {"", kShaderChannelNone}, {nullptr, kShaderChannelNone},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.channel, GetShaderChannelFromName(c.name)) << (c.name ? c.name : "null");
}

TEST(ChannelAssigns, DirectWiringFollowsTheNaturalPairs)
{
    ChannelAssigns channels;
    // With no bindings there is nothing that departs from the natural pairs.
    EXPECT_TRUE(channels.IsDirectlyWired());
    channels.Bind(kShaderChannelVertex, kVertexCompVertex);
    channels.Bind(kShaderChannelNormal, kVertexCompNormal);
    EXPECT_TRUE(channels.IsDirectlyWired());

    // The first UV set's own input is TexCoord0 (5), not TexCoord1 (6).
    channels.Bind(kShaderChannelTexCoord0, VertexComponent(6));
    EXPECT_FALSE(channels.IsDirectlyWired());
    channels.Unbind(VertexComponent(6));
    EXPECT_TRUE(channels.IsDirectlyWired());
    EXPECT_EQ(kShaderChannelNone, channels.GetSourceForTarget(VertexComponent(6)));
    // Unbinding keeps the source's bit.
    EXPECT_EQ((1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTexCoord0), channels.GetSourceMap());
    // The target map does drop component 6, so it lists just the live bindings, while the source
    // map may name channels that no longer feed anything.
    EXPECT_EQ((1u << kVertexCompVertex) | (1u << kVertexCompNormal), channels.GetTargetMap());

    const struct { ShaderChannel source; int target; bool natural; } pairs[] = {
        {kShaderChannelVertex, 1, true}, {kShaderChannelNormal, 3, true}, {kShaderChannelColor, 2, true},
        {kShaderChannelTexCoord0, 5, true}, {kShaderChannelTexCoord1, 6, true}, {kShaderChannelTangent, 7, true},
        {kShaderChannelVertex, 13, false}, {kShaderChannelColor, 3, false}, {kShaderChannelTangent, 12, false},
    };
    for (const auto& p : pairs)
        EXPECT_EQ(p.natural, ChannelAssigns::IsNaturalPair(p.source, VertexComponent(p.target))) << p.source << " " << p.target;
}

TEST(ChannelAssigns, MergeBindsTheOthersTargets)
{
    ChannelAssigns target, other;
    target.Bind(kShaderChannelVertex, kVertexCompVertex);
    other.Bind(kShaderChannelTexCoord1, kVertexCompTexCoord0);
    other.Bind(kShaderChannelColor, kVertexCompColor);
    // The two sets use different targets, so the vertex binding survives. TexCoord1 feeding the
    // TexCoord0 component is not a natural pair, which costs the merged set its direct wiring.
    target.MergeFrom(other);
    EXPECT_EQ(kShaderChannelVertex, target.GetSourceForTarget(kVertexCompVertex));
    EXPECT_EQ(kShaderChannelTexCoord1, target.GetSourceForTarget(kVertexCompTexCoord0));
    EXPECT_EQ(kShaderChannelColor, target.GetSourceForTarget(kVertexCompColor));
    EXPECT_FALSE(target.IsDirectlyWired());
}

TEST(ShaderErrors, OrderedByLineThenMessageAndFirstDuplicateKept)
{
    ShaderErrors errors;
    errors.AddError("zeta", 3, false, false);
    errors.AddError("alpha", 3, true, false);
    errors.AddError("late", 10, false, false);
    errors.AddError("whole shader", -1, false, true);
    // Line and message match the earlier alpha, so this one is dropped although its flags differ;
    // the kept entry stays a non-persistent warning.
    errors.AddError("alpha", 3, false, true);

    std::vector<std::pair<int, std::string>> order;
    for (const ShaderError& e : errors.GetErrors())
        order.emplace_back(e.line, e.message);
    const std::vector<std::pair<int, std::string>> expected = {{-1, "whole shader"}, {3, "alpha"}, {3, "zeta"}, {10, "late"}};
    EXPECT_EQ(expected, order);
    const ShaderError& alpha = *std::next(errors.GetErrors().begin());
    EXPECT_TRUE(alpha.warning);
    EXPECT_FALSE(alpha.persistent);

    EXPECT_TRUE(errors.HasErrors());
    // Just the entry added as persistent survives, since the dropped duplicate did not pass its
    // flag on to alpha.
    errors.RemoveTransient();
    ASSERT_EQ(1u, errors.GetErrors().size());
    EXPECT_EQ("whole shader", errors.GetErrors().begin()->message);

    ShaderErrors warnings;
    warnings.AddError("slow path", 4, true, false);
    EXPECT_FALSE(warnings.HasErrors());
}
}
