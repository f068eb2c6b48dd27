/*
 * Checks that particle components can be made by class ID and that their stored fields survive
 * being written and read. RoundTrip is the centre: it writes a source component to bytes, reads
 * them into a fresh component of the same class, and by default writes that copy again to compare
 * the bytes. The tests then look at single values in the copy, above all where a stored value was
 * out of range and had to be corrected. The same bytes can be saved as seeds for fuzzing, so
 * changing a fixture also changes its seed.
 */
#include "ParticleTestSupport.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Graphics/ParticleSystem/EllipsoidParticleEmitter.h"
#include "Runtime/Graphics/ParticleSystem/ParticleAnimator.h"
#include "Runtime/Graphics/ParticleSystem/WorldParticleCollider.h"
#include "Runtime/Misc/ComponentRequirement.h"
#include "Tests/Runtime/Serialize/SerializeTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

namespace
{
// With CORVID_WRITE_PARTICLE_SEEDS naming a folder, the fixtures below are written
// there as seeds of the particle read fuzz target (first byte: the class).
void WriteSeed(const char* name, uint8_t classIndex, const Bytes& bytes)
{
    // Ordinary runs leave the variable unset and write no files. The folder must already exist, as
    // opening the stream does not create it.
    const char* folder = std::getenv("CORVID_WRITE_PARTICLE_SEEDS");
    if (folder == nullptr)
        return;
    std::ofstream out(std::string(folder) + "/" + name, std::ios::binary);
    // The calls below use 0 for the system, 1 for the ellipsoid emitter, 2 for the animator, 3 for
    // the collider, 4 for the system renderer and 5 for the older renderer.
    out.put(char(classIndex));
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
}

// Each class is checked for its ID, its registered name, its base and a required transform. The
// base may be an indirect one, as the last line of the test shows for the emitter.
TEST(ParticleClasses, MadeByClassIDWithATransformRequired)
{
    const struct
    {
        ClassID id;
        const char* name;
        ClassID base;
    } cases[] = {
        {kClassIDEllipsoidParticleEmitter, "EllipsoidParticleEmitter", kClassIDParticleEmitter},
        {kClassIDParticleAnimator, "ParticleAnimator", kClassIDComponent},
        {kClassIDWorldParticleCollider, "WorldParticleCollider", kClassIDComponent},
        {kClassIDParticleSystem, "ParticleSystem", kClassIDComponent},
        {kClassIDParticleRenderer, "ParticleRenderer", kClassIDRenderer},
        {kClassIDParticleSystemRenderer, "ParticleSystemRenderer", kClassIDRenderer},
    };
    for (const auto& c : cases)
    {
        Object* object = CreateObjectOfClass(c.id, 0, kMemBaseObject, kCreationModeNormal);
        ASSERT_NE(nullptr, object) << c.name;
        EXPECT_EQ(c.id, object->GetClassID());
        EXPECT_STREQ(c.name, ClassIDToClassName(c.id).c_str());
        EXPECT_TRUE(IsClassIDDerivedFrom(c.id, c.base)) << c.name;
        const std::vector<ClassID>& required = GetComponentRequirements(c.id);
        EXPECT_NE(required.end(), std::find(required.begin(), required.end(), kClassIDTransform)) << c.name;
        // The object belongs to no game object and no fixture, so the test destroys it itself.
        DestroyObjectNow(object);
    }
    // Only concrete emitters are made; the emitter base is abstract.
    EXPECT_EQ(nullptr, CreateObjectOfClass(kClassIDParticleEmitter, 0, kMemBaseObject, kCreationModeNormal));
    EXPECT_TRUE(IsClassIDDerivedFrom(kClassIDEllipsoidParticleEmitter, kClassIDComponent));
}

// Fixture that keeps the copies made by RoundTrip alive until the test ends, so a test may go on
// reading them without freeing them.
class ParticleData : public ParticleTest
{
protected:
    // Written and read into a fresh object of the class; written again it gives the same
    // bytes unless the read had to tame a stored value.
    template<class T>
    T* RoundTrip(T& source, const char* seedName = nullptr, uint8_t classIndex = 0, bool sameBytes = true)
    {
        // Taken once, so the seed file, the read and the comparison all use the same bytes.
        const Bytes bytes = WriteObjectFields(source);
        if (seedName != nullptr)
            WriteSeed(seedName, classIndex, bytes);
        T* copy = static_cast<T*>(NewComponent(T::kClassID));
        // The read has to use up exactly what was written. A field that is written but not read,
        // or the other way round, shows up here as a different size.
        EXPECT_EQ(bytes.size(), ReadObjectFields(bytes, *copy));
        if (sameBytes)
            EXPECT_EQ(bytes, WriteObjectFields(*copy));
        // The copy stays loose: the stored link names the source's game object.
        copy->SetGameObjectInternal(nullptr);
        // Without a game object nothing else would destroy the copy, so the list takes it over.
        m_Loose.push_back(copy);
        return copy;
    }
    void TearDown() override
    {
        // Copies go before the base class tears down the scene objects that their stored links may
        // name.
        for (Object* object : m_Loose)
            DestroyObjectNow(object);
        ParticleTest::TearDown();
    }
    std::vector<Object*> m_Loose;
};

// Values are set away from the beginning of arrays, such as burst 1 and plane 2, so that a wrong
// index or a lost entry is noticed.
TEST_F(ParticleData, SystemSettingsAndModulesSurviveTheWriter)
{
    ParticleSystem* system = MakeSystem();
    system->GetSettings().duration = 3.5F;
    system->GetSettings().looping = false;
    system->GetSettings().useLocalSpace = true;
    system->SetPlayOnAwake(false);
    system->GetStartValues().lifetime.SetConstants(1.0F, 4.0F, 2.0F);
    system->GetStartValues().color.mode = RangeGradient::kModeTwoColors;
    system->GetStartValues().color.minColor = ColorRGBA32(1, 2, 3, 4);
    system->GetStartValues().maxNumParticles = 321;
    // Coefficients run from the cube down to the constant, so this is t * t * t + 0.5.
    const float first[4] = {1.0F, 0.0F, 0.0F, 0.5F};
    PolynomialCurve poly;
    for (int i = 0; i < 4; ++i)
        poly.segments[0][i] = poly.segments[1][i] = first[i];
    // The second segment takes over at 0.5 and measures time from there.
    poly.timeValue = 0.5F;
    system->GetLifetimeSize().enabled = true;
    system->GetLifetimeSize().curve.SetPolynomials(poly, nullptr, 1.0F);
    ParticleEmissionData& emission = system->GetEmission().data;
    emission.type = ParticleEmissionData::kEmitByDistance;
    // The count must include the second burst, whose time and size are set next and looked for in
    // the copy.
    emission.burstCount = 2;
    emission.burstTimes[1] = 0.25F;
    emission.burstCounts[1] = 9;
    system->GetShape().enabled = true;
    system->GetShape().type = EmitterShapeModule::kBox;
    system->GetShape().boxSize = Vector3f(1.0F, 2.0F, 3.0F);
    system->GetCollision().enabled = true;
    system->GetCollision().planeTransforms[2] = PPtr<Transform>(system->GetGameObject().QueryComponent<Transform>());
    // The system names itself as its sub-emitter, which gives the link a live target without
    // building a second system.
    system->GetSubEmitters().slots[kSubEmitterDeath] = PPtr<ParticleSystem>(system);

    ParticleSystem* copy = RoundTrip(*system, "system-modules", 0);
    EXPECT_EQ(3.5F, copy->GetSettings().duration);
    EXPECT_FALSE(copy->GetSettings().looping);
    EXPECT_FALSE(copy->GetPlayOnAwake());
    // The curves are compared by what they evaluate to at the same arguments, not field by field.
    EXPECT_FLOAT_EQ(system->GetStartValues().lifetime.Evaluate(0.3F, 0.25F), copy->GetStartValues().lifetime.Evaluate(0.3F, 0.25F));
    EXPECT_EQ(ColorRGBA32(1, 2, 3, 4), copy->GetStartValues().color.minColor);
    EXPECT_EQ(321, copy->GetStartValues().maxNumParticles);
    // A loaded curve runs on its polynomials.
    EXPECT_TRUE(copy->GetLifetimeSize().curve.usePolynomials);
    // Time 0.8 lies 0.3 into the second segment: 0.027 + 0.5 = 0.527.
    EXPECT_FLOAT_EQ(0.3F * 0.3F * 0.3F + 0.5F, copy->GetLifetimeSize().curve.Evaluate(0.8F, 0.1F));
    EXPECT_EQ(9, copy->GetEmission().data.burstCounts[1]);
    EXPECT_EQ(Vector3f(1.0F, 2.0F, 3.0F), copy->GetShape().boxSize);
    EXPECT_EQ(system->GetCollision().planeTransforms[2], copy->GetCollision().planeTransforms[2]);
    // The link still leads to the source system; reading does not redirect it to the copy.
    EXPECT_EQ(system, copy->GetSubEmitters().slots[kSubEmitterDeath].Resolve());
}

TEST_F(ParticleData, StoredValuesOutsideTheirRangesAreTamed)
{
    // Stored modes past the last read as constants, burst counts above four as four.
    ParticleSystem* system = MakeSystem();
    // Written straight into the fields, so that the bytes hold modes and counts no valid setting
    // would give.
    system->GetStartValues().lifetime.mode = 77;
    system->GetStartValues().color.mode = -3;
    system->GetEmission().data.burstCount = 200;
    // The copy holds corrected values and would write different bytes, so the byte comparison is
    // turned off.
    ParticleSystem* copy = RoundTrip(*system, "system-tamed", 0, false);
    EXPECT_EQ(RangeCurve::kModeScalar, copy->GetStartValues().lifetime.mode);
    EXPECT_EQ(RangeGradient::kModeColor, copy->GetStartValues().color.mode);
    EXPECT_EQ(ParticleEmissionData::kMaxBursts, copy->GetEmission().data.burstCount);

    // A seed that emits, collides and limits as it plays.
    ParticleSystem* busy = MakeSystem("busy");
    busy->GetEmission().data.rate.SetScalar(200.0F);
    busy->GetStartValues().speed.SetConstants(1.0F, 5.0F);
    busy->GetShape().enabled = true;
    busy->GetVelocityLimit().enabled = true;
    busy->GetVelocityLimit().separateAxes = true;
    busy->GetLifetimeForce().enabled = true;
    busy->GetLifetimeForce().randomizePerFrame = true;
    busy->GetCollision().enabled = true;
    // The system's own transform serves as the collision plane, so the enabled module has
    // something to work with.
    busy->GetCollision().planeTransforms[0] = PPtr<Transform>(busy->GetGameObject().QueryComponent<Transform>());
    busy->GetTextureTiles().enabled = true;
    // Every value set here is in range, so the byte comparison stays on.
    RoundTrip(*busy, "system-busy", 0);
}

TEST_F(ParticleData, LegacyComponentsSurviveTheWriter)
{
    Corvid::GameObject* gameObject = MakeObject("legacy");
    EllipsoidParticleEmitter* emitter = Add<EllipsoidParticleEmitter>(*gameObject);
    emitter->SetEmission(3.0F, 7.0F);
    emitter->SetEllipsoid(Vector3f(1.0F, 2.0F, 3.0F), 0.25F);
    emitter->SetOneShot(true);
    ParticleAnimator* animator = Add<ParticleAnimator>(*gameObject);
    animator->SetColor(3, ColorRGBA32(9, 8, 7, 6));
    animator->SetAutodestruct(true);
    WorldParticleCollider* collider = Add<WorldParticleCollider>(*gameObject);
    // Bits 4 and 5 of the mask.
    collider->SetCollidesWith(0x30U);
    collider->SetMinKillVelocity(2.5F);

    EllipsoidParticleEmitter* emitterCopy = RoundTrip(*emitter, "ellipsoid-emitter", 1);
    // The budget depends on the highest emission and the one-shot flag, so one comparison looks at
    // both.
    EXPECT_EQ(emitter->ComputeBudget(), emitterCopy->ComputeBudget());
    ParticleAnimator* animatorCopy = RoundTrip(*animator, "animator", 2);
    ParticleInfo info;
    info.hadEverEmitted = true;
    // True needs the autodestruct flag as well as the info set above, which shows that the flag
    // was stored.
    EXPECT_TRUE(animatorCopy->ShouldAutoDestruct(info));
    // No value is read back here; the byte comparison in RoundTrip does the checking.
    RoundTrip(*collider, "collider", 3);
}

TEST_F(ParticleData, RenderersSurviveTheWriterAndTameTheirModes)
{
    Corvid::GameObject* gameObject = MakeObject("drawn");
    ParticleSystemRenderer* renderer = Add<ParticleSystemRenderer>(*gameObject);
    renderer->SetRenderMode(kRenderStretched);
    renderer->SetSortMode(kSortByDepth);
    renderer->GetSettings().maxParticleSize = 0.25F;
    renderer->GetSettings().lengthScale = 3.0F;
    renderer->GetSettings().sortingFudge = 7.0F;
    // An instance ID is enough, because the test compares the ID and never uses the mesh.
    renderer->SetMesh(PPtr<Mesh>::FromInstanceID(1234));
    ParticleSystemRenderer* copy = RoundTrip(*renderer, "system-renderer", 4);
    EXPECT_EQ(kRenderStretched, copy->GetRenderMode());
    EXPECT_EQ(kSortByDepth, copy->GetSortMode());
    EXPECT_EQ(0.25F, copy->GetSettings().maxParticleSize);
    EXPECT_EQ(3.0F, copy->GetSettings().lengthScale);
    // The stored sorting fudge is read back through the sorting bias.
    EXPECT_EQ(7.0F, copy->GetSortingBias());
    EXPECT_EQ(1234, copy->GetMesh().GetInstanceID());

    ParticleRenderer* legacy = Add<ParticleRenderer>(*gameObject);
    legacy->SetRenderMode(kRenderVerticalBillboard);
    EXPECT_EQ(kRenderVerticalBillboard, RoundTrip(*legacy, "particle-renderer", 5)->GetRenderMode());

    // Modes without a meaning and sizes not above 0 are set back at the consistency check.
    const struct
    {
        int renderMode;
        int sortMode;
        float maxSize;
        int renderModeAfter;
        int legacyModeAfter;
        int sortModeAfter;
        float maxSizeAfter;
    } cases[] = {
        {kRenderMesh, kSortOldestFirst, 0.5F, kRenderMesh, kRenderBillboard, kSortOldestFirst, 0.5F},
        {5, 4, -1.0F, kRenderBillboard, kRenderBillboard, kSortNone, 0.0F},
        {-1, -1, std::nanf(""), kRenderBillboard, kRenderBillboard, kSortNone, 0.0F},
    };
    for (const auto& c : cases)
    {
        // Both renderers are reused for all rows, so each pass must set every field it tests.
        renderer->SetRenderMode(c.renderMode);
        renderer->SetSortMode(c.sortMode);
        renderer->GetSettings().maxParticleSize = c.maxSize;
        ParticleSystemRenderer* tamed = RoundTrip(*renderer, nullptr, 0, false);
        // Called by hand, as the corrected modes and size are expected after this step.
        tamed->CheckConsistency();
        EXPECT_EQ(c.renderModeAfter, tamed->GetRenderMode()) << c.renderMode;
        EXPECT_EQ(c.sortModeAfter, tamed->GetSortMode()) << c.sortMode;
        // Exact comparison also catches a size left as not a number, since that equals nothing.
        EXPECT_EQ(c.maxSizeAfter, tamed->GetSettings().maxParticleSize) << c.maxSize;
        legacy->SetRenderMode(c.renderMode);
        ParticleRenderer* tamedLegacy = RoundTrip(*legacy, nullptr, 0, false);
        tamedLegacy->CheckConsistency();
        EXPECT_EQ(c.legacyModeAfter, tamedLegacy->GetRenderMode()) << c.renderMode;
    }
}
