/*
 * Tests the settings and bookkeeping common to textures through a minimal test class: sampler
 * settings, process-wide limits, texture IDs and the links to texture environments. A setter that
 * changes something sends the sampler settings to the device, which records them; changing the
 * process-wide filtering mode does so for the live textures. The tests therefore take and clear
 * the recorded calls between steps.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "External/hueform/TexEnv.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Tests/Support/EngineObjects.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/ShaderRuntimeTest.h"

CORVID_IMPLEMENT_CLASS(TestTexture)

namespace
{
class TextureEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        RegisterMaximumClassID(kPlayerClassCount);
        RegisterTestClass<TestTexture>();
        InitializeClassRegistry();
    }
};

testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new TextureEnvironment);

// Live textures are found through the instance map, so they are made as the engine
// makes objects; the process-wide settings go back to their start values.
class TextureTest : public ShaderRuntimeTest
{
protected:
    void TearDown() override
    {
        // Textures go first, so that restoring the settings below finds none of them left to
        // update.
        for (TestTexture* texture : m_Textures)
            DestroyAndFreeObject(texture);
        SetAnisotropicFiltering(1);
        SetGlobalMipmapLimit(0, false);
        ShaderRuntimeTest::TearDown();
    }

    TestTexture* Make(int aniso = 1, int filter = 1)
    {
        TestTexture* texture = NewObject<TestTexture>();
        // Written straight into the struct, without a setter, so these values cause no device call
        // of their own.
        texture->GetSettings().m_Aniso = aniso;
        texture->GetSettings().m_FilterMode = filter;
        m_Textures.push_back(texture);
        return texture;
    }

    void Destroy(TestTexture* texture)
    {
        // Must leave the list, or TearDown would destroy the texture a second time.
        m_Textures.erase(std::find(m_Textures.begin(), m_Textures.end(), texture));
        DestroyAndFreeObject(texture);
    }

    // The anisotropy of each SetTextureParams since the last call, by texture ID.
    std::vector<std::pair<int, int>> TakeParamCalls()
    {
        std::vector<std::pair<int, int>> calls;
        for (const RecordingGfxDevice::TextureCall& call : device.textureCalls)
            if (call.name == "SetTextureParams")
                calls.emplace_back(call.textureID, call.anisoLevel);
        // Drops the other recorded calls as well. The sort below makes the result independent of
        // the order in which live textures are visited.
        device.textureCalls.clear();
        std::sort(calls.begin(), calls.end());
        return calls;
    }

private:
    std::vector<TestTexture*> m_Textures;
};

TEST_F(TextureTest, AnisotropyUnderTheFilteringModes)
{
    struct Case
    {
        int mode, aniso, filter, expected;
    };
    // Mode 2 raises the level to at least 9 (4 gives 9) and caps it at 16 (20 gives 16), mode 1
    // just caps it, and mode 0 gives 1. In mode 2 a level of 0 or a filter of 0 still gives 1.
    const Case cases[] = {
        {2, 4, 1, 9}, {2, 12, 1, 12}, {2, 20, 2, 16}, {2, 0, 1, 1}, {2, 12, 0, 1},
        {1, 4, 1, 4}, {1, 20, 1, 16}, {1, 0, 2, 1},
        {0, 8, 2, 1}, {0, 0, 0, 1},
    };
    for (const Case& c : cases)
    {
        SetAnisotropicFiltering(c.mode);
        TestTexture* texture = Make(c.aniso, c.filter);
        // Changing the mode also reapplies the textures left from earlier cases; those calls are
        // discarded so that exactly one remains to compare.
        TakeParamCalls();
        texture->ApplySettings();
        const std::vector<std::pair<int, int>> expected = {{texture->GetTextureID(), c.expected}};
        EXPECT_EQ(expected, TakeParamCalls()) << "mode " << c.mode << " aniso " << c.aniso << " filter " << c.filter;
    }
}

TEST_F(TextureTest, ChangedSettingsReachEveryLiveTextureAndEqualOnesNone)
{
    TestTexture* a = Make(4);
    TestTexture* b = Make(12);
    SetAnisotropicFiltering(2);
    const std::vector<std::pair<int, int>> forced = {{a->GetTextureID(), 9}, {b->GetTextureID(), 12}};
    EXPECT_EQ(forced, TakeParamCalls());
    SetAnisotropicFiltering(2);
    EXPECT_TRUE(TakeParamCalls().empty());

    // These equal the current values, so the setters make no device call.
    a->SetFilterMode(1);
    a->SetWrapMode(0);
    a->SetStoredColorSpace(0);
    EXPECT_TRUE(TakeParamCalls().empty());
    a->SetWrapMode(1);
    a->SetStoredColorSpace(1);
    EXPECT_EQ(2u, TakeParamCalls().size());
    a->SetStoredColorSpaceNoApply(0);
    EXPECT_TRUE(TakeParamCalls().empty());
    EXPECT_EQ(0, a->GetStoredColorSpace());
}

TEST_F(TextureTest, MipmapLimitReloadsOnlyWhenAsked)
{
    TestTexture* a = Make();
    TestTexture* b = Make();
    SetGlobalMipmapLimit(2, false);
    EXPECT_EQ(2, GetGlobalMipmapLimit());
    EXPECT_EQ(0, a->reloads + b->reloads);
    SetGlobalMipmapLimit(1, true);
    EXPECT_EQ(1, a->reloads);
    EXPECT_EQ(1, b->reloads);
    // The limit is already 1, so even a requested reload is skipped; ReloadAllTextures makes no
    // such comparison.
    SetGlobalMipmapLimit(1, true);
    EXPECT_EQ(1, a->reloads);
    ReloadAllTextures();
    EXPECT_EQ(2, a->reloads);
    EXPECT_EQ(2, b->reloads);
}

TEST_F(TextureTest, ConsistencyClampsFilterAndWrapOnly)
{
    // 40 exceeds the cap of 16 but is kept: anisotropy is limited when settings are applied, not
    // in the stored value.
    TestTexture* texture = Make(40);
    GLTextureSettings& settings = texture->GetSettings();
    settings.m_WrapMode = 5;
    settings.m_FilterMode = -1;
    settings.m_MipBias = -7.5F;
    texture->CheckConsistency();
    EXPECT_EQ(1, settings.m_WrapMode);
    EXPECT_EQ(0, settings.m_FilterMode);
    EXPECT_EQ(40, settings.m_Aniso);
    EXPECT_EQ(-7.5F, settings.m_MipBias);
    settings.m_FilterMode = 3;
    texture->CheckConsistency();
    EXPECT_EQ(2, settings.m_FilterMode);
}

TEST_F(TextureTest, AnisotropyLimitsOutOfRangeAreReportedAndKept)
{
    LogCapture log;
    SetAnisoLimits(0, 17);
    int minAniso = 0, maxAniso = 0;
    GetAnisoLimits(minAniso, maxAniso);
    EXPECT_EQ(0, minAniso);
    EXPECT_EQ(17, maxAniso);
    const std::vector<std::string> expected = {"gUserMinAniso < 1", "gUserMaxAniso > 16"};
    EXPECT_EQ(expected, log.Messages());
    ASSERT_EQ(2u, log.Entries().size());
    EXPECT_EQ("Runtime/Graphics/TextureSettings", log.Entries()[0].file);
    // The bad values were stored and TearDown does not reset these limits, so they are put back
    // here.
    SetAnisoLimits(1, 16);
}

TEST_F(TextureTest, EnvironmentsFollowTheTextureUntilItGoes)
{
    TestTexture* texture = Make();
    texture->GetSettings().m_MipBias = -0.5F;
    TexEnv first, second;
    first.AssignTexture(texture->GetTextureID(), texture->GetDimension(), texture, nullptr);
    second.AssignTexture(texture->GetTextureID(), texture->GetDimension(), texture, nullptr);
    EXPECT_EQ(-0.5F, first.GetMipBias());

    texture->GetSettings().m_MipBias = 0.25F;
    // The bias was changed without a setter; this real change of filter, from 1 to 2, applies the
    // settings and carries the bias to both environments.
    texture->SetFilterMode(2);
    EXPECT_EQ(0.25F, first.GetMipBias());
    EXPECT_EQ(0.25F, second.GetMipBias());

    // Assigning another texture moves the environment to that texture's users.
    TestTexture* other = Make();
    second.AssignTexture(other->GetTextureID(), other->GetDimension(), other, nullptr);
    EXPECT_EQ(1, texture->CountTexEnvUsers());
    EXPECT_EQ(1, other->CountTexEnvUsers());

    // Destroying a texture unlinks the environments that use it; the first one, bound to another
    // texture, is unaffected.
    Destroy(other);
    EXPECT_FALSE(second.IsInTextureUsers());
    EXPECT_TRUE(first.IsInTextureUsers());
}

TEST_F(TextureTest, EveryTextureHasItsOwnID)
{
    TestTexture* a = Make();
    TestTexture* b = Make();
    EXPECT_GT(a->GetTextureID(), 0);
    EXPECT_EQ(a->GetTextureID() + 1, b->GetTextureID());
    EXPECT_EQ(a->GetTextureID(), a->GetUnscaledTextureID());
    EXPECT_TRUE(IsClassIDDerivedFrom(TestTexture::kClassID, kClassIDTexture));
    EXPECT_EQ(kClassIDTexture, ClassNameToClassID("Texture"));
    // The base class is known by ID and name, but no object of it can be created, so the request
    // gives null.
    EXPECT_EQ(nullptr, CreateObjectOfClass(kClassIDTexture, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
}
}
