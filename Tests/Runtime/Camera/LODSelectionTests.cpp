/*
 * Each test registers groups with the global LOD group manager, has it compute masks for one
 * camera, and checks the bit mask stored at each group's slot. Perspective distances are scaled by
 * 2 * tan(fov / 2), about 1.155 here, and then compared with the reciprocals of the level heights.
 * Fades are read after the masks, because they depend on the same camera. Groups stay owned by the
 * fixture even after the manager has dropped them.
 */
#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/LODGroup.h"
#include "Runtime/Camera/LODGroupManager.h"

namespace
{
// Groups of world size 1 with levels at 0.6, 0.3 and 0.1 of the view height (distances
// 1.667, 3.333 and 10), seen by a camera at the origin with a 60 degree field of view.
class LODSelection : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateLODGroupManager();
        manager = GetLODGroupManagerPtr();
    }
    void TearDown() override
    {
        // Some tests leave their groups registered, so the groups are destroyed while their
        // manager still exists.
        groups.clear();
        DestroyLODGroupManager();
    }

    LODGroup& AddGroup(const Vector3f& point, float transitionHeight = 0.0F)
    {
        groups.push_back(std::make_unique<LODGroup>(kMemBaseObject, kCreationModeNormal));
        LODGroup& group = *groups.back();
        LODGroup::LODArray lods(3);
        lods[0].screenRelativeHeight = 0.6F;
        lods[1].screenRelativeHeight = 0.3F;
        lods[2].screenRelativeHeight = 0.1F;
        group.SetLODs(lods);
        group.SetScreenRelativeTransitionHeight(transitionHeight);
        manager->AddLODGroup(group, point, 1.0F);
        return group;
    }
    // The orthographic fields keep what the test set; only the field of view and the position are
    // written on each call.
    const uint8_t* Compute()
    {
        params.fieldOfView = 60.0F;
        params.lodPosition = Vector3f(0, 0, 0);
        return manager->ComputeLODMasks(params);
    }

    LODGroupManager* manager = nullptr;
    CullingParameters params = {};
    // Held by pointer so that the references AddGroup returns stay valid when the vector grows.
    std::vector<std::unique_ptr<LODGroup>> groups;
};
}

TEST_F(LODSelection, DistanceBiasAndMaximumLevelPickTheLevels)
{
    struct Case
    {
        const char* what;
        float distance;
        float bias;
        int maximumLevel;
        // One bit per level: 1, 2 and 4 for levels 0, 1 and 2, and 0 when no level is shown.
        uint8_t mask;
    };
    const Case cases[] = {
        {"near", 1.0F, 1.0F, 0, 1},
        {"middle", 2.0F, 1.0F, 0, 2},
        {"far", 5.0F, 1.0F, 0, 4},
        {"beyond the last level", 9.0F, 1.0F, 0, 0},
        {"level 0 barred", 1.0F, 1.0F, 1, 2},
        {"all levels barred", 1.0F, 1.0F, 8, 0},
        {"bias 2 keeps level 0 at twice the distance", 2.0F, 2.0F, 0, 1},
        {"bias 2 keeps the group at 9", 9.0F, 2.0F, 0, 4},
    };
    for (const Case& c : cases)
    {
        LODGroup& group = AddGroup(Vector3f(0, 0, c.distance));
        // The bias divides the distance: 9 * 1.155 / 2 = 5.2 lies between 3.333 and 10, so level 2
        // stays, while bias 1 gives 10.4 and shows nothing.
        manager->SetLODBias(c.bias);
        manager->SetMaximumLODLevel(c.maximumLevel);
        const uint8_t* masks = Compute();
        EXPECT_EQ(masks[group.GetLODGroupIndex()], c.mask) << c.what;
        // Slot 0 belongs to no group; group indices start at 1.
        EXPECT_EQ(masks[0], 0) << c.what;
        manager->RemoveLODGroup(group);
    }
}

TEST_F(LODSelection, CrossFadeBandsAndTheirFades)
{
    struct Case
    {
        const char* what;
        float transition;
        uint8_t mask;
        float nearerFade;
        float fartherFade;
    };
    // At distance 1.2 (d = 1.386) level 0 has 0.281 left before its distance of 1.667.
    const float remaining = 1.0F / 0.6F - 1.2F * 2.0F * std::tan(float(M_PI) / 6.0F);
    // A transition of 0.1 ends level 0's band at distance 1.667 and makes it 2 - 1.667 = 0.333
    // wide, so the fades are 0.281 / 0.333 = 0.843 and 0.157. A transition that reaches level 0's
    // height leaves no finite band, hence a single level.
    const Case cases[] = {
        {"band 1/0.5 - 1/0.6 wide", 0.1F, 3, remaining / (2.0F - 1.0F / 0.6F), 1.0F - remaining / (2.0F - 1.0F / 0.6F)},
        {"no transition", 0.0F, 1, 0.999F, 0.999F},
        {"transition as tall as level 0", 0.6F, 1, 0.999F, 0.999F},
        {"transition taller than level 0", 0.9F, 1, 0.999F, 0.999F},
    };
    for (const Case& c : cases)
    {
        LODGroup& group = AddGroup(Vector3f(0, 0, 1.2F), c.transition);
        const uint32_t slot = uint32_t(group.GetLODGroupIndex());
        EXPECT_EQ(Compute()[slot], c.mask) << c.what;
        // The second argument is a level mask: bit 1 asks for the nearer level's fade, bit 2 for
        // the farther one's.
        EXPECT_NEAR(manager->GetLODFade(slot, 1), c.nearerFade, 1e-4F) << c.what;
        if (c.mask == 3)
        {
            EXPECT_NEAR(manager->GetLODFade(slot, 2), c.fartherFade, 1e-4F) << c.what;
        }
        // In both levels, or in none: fully visible.
        EXPECT_FLOAT_EQ(manager->GetLODFade(slot, 3), 0.999F) << c.what;
        EXPECT_FLOAT_EQ(manager->GetLODFade(slot, 0), 0.999F) << c.what;
        manager->RemoveLODGroup(group);
    }
}

TEST_F(LODSelection, OrthographicCamerasPickByTheirSizeAlone)
{
    // The compared value is twice the orthographic size: 1, 2 and 12 give level 0, level 1 and
    // nothing, although the group is 500 away.
    LODGroup& group = AddGroup(Vector3f(0, 0, 500));
    params.isOrthographic = true;
    params.orthographicSize = 0.5F;
    EXPECT_EQ(Compute()[group.GetLODGroupIndex()], 1);
    params.orthographicSize = 1.0F;
    EXPECT_EQ(Compute()[group.GetLODGroupIndex()], 2);
    params.orthographicSize = 6.0F;
    EXPECT_EQ(Compute()[group.GetLODGroupIndex()], 0);
}

TEST_F(LODSelection, RemovingAGroupMovesTheLastSlotIntoItsPlace)
{
    LODGroup& first = AddGroup(Vector3f(0, 0, 1));
    AddGroup(Vector3f(0, 0, 2));
    LODGroup& last = AddGroup(Vector3f(0, 0, 5));
    ASSERT_EQ(last.GetLODGroupIndex(), 3);
    manager->RemoveLODGroup(first);
    EXPECT_EQ(first.GetLODGroupIndex(), -1);
    EXPECT_EQ(last.GetLODGroupIndex(), 1);
    // Slot 0 plus the two groups left.
    EXPECT_EQ(manager->GetSlotCount(), 3u);
    // Distance 5 gives 5.77, level 2; the removed group's record would have given mask 1.
    EXPECT_EQ(Compute()[1], 4) << "the moved slot keeps its own record";
}
