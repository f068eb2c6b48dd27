/*
 * Checks how a class, an object and an attribute string are turned into a target and a kind.
 * Material attributes give a material index as the target and pack a code, a property and a
 * channel into the kind, while fields and transform members give the address of the value inside
 * the object. The local Bind helper wraps the call so that a test can compare the whole result,
 * and a separate test pins the hash of curve keys.
 */
#include "AnimationTestSupport.h"
#include "External/hueform/FastPropertyName.h"
#include "Runtime/Animation/AnimationBinder.h"
#include "Runtime/Graphics/Transform.h"

namespace
{
// Bind does not initialise target and kind, so they mean something only once bound is true. The
// target is an address or a material index, depending on the kind.
struct Binding
{
    bool bound;
    intptr_t target;
    int32_t kind;
};

Binding Bind(ClassID classID, Object& object, const std::string& attribute)
{
    Binding b;
    b.bound = BindAnimationCurve(GetAnimationBinder(), classID, object, attribute, b.target, b.kind);
    return b;
}
}

TEST(AnimationBinder, KeyHashesTakeSignedBytesAndAvoidTheTablesMarks)
{
    // Third arguments 0 and 1 both give 2 while 3 comes through unchanged, so these two low values
    // are kept out of the results.
    EXPECT_EQ(2, ComputeCurveKeyHash("", "", 0));
    EXPECT_EQ(2, ComputeCurveKeyHash("", "", 1));
    EXPECT_EQ(3, ComputeCurveKeyHash("", "", 3));
    // As a signed byte 0xE9 is -23, or 0xFFFFFFE9 when widened. Folding the top four bits into
    // bits 4 to 7 and clearing them, as the ELF string hash does, gives 0x0FFFFF19. An unsigned
    // byte would give plain 0xE9.
    EXPECT_EQ(int32_t(0x0FFFFF19 ^ 4), ComputeCurveKeyHash("\xE9", "", 4));
    // A single character hashes to its own code, so this is 97 ^ 98 ^ 21 = 22.
    EXPECT_EQ(int32_t(uint32_t('a') ^ uint32_t('b') ^ 21u), ComputeCurveKeyHash("a", "b", 21));
    EXPECT_EQ(ComputeCurveKeyHash("hips/spine", "m_LocalRotation", 4), ComputeCurveKeyHash("hips/spine", "m_LocalRotation", 4));
    EXPECT_NE(ComputeCurveKeyHash("hips/spine", "m_LocalRotation", 4), ComputeCurveKeyHash("hips/spine", "m_LocalPosition", 4));
}

TEST(AnimationBinder, MaterialAttributesNameAnIndexAPropertyAndAChannel)
{
    ClipHandle renderer = MakeClip();  // material attributes name no field of the object
    const int32_t color = FastPropertyName("_Color").index;
    const int32_t texture = FastPropertyName("_MainTex").index;
    const int32_t glow = FastPropertyName("_Glow").index;
    struct Case
    {
        const char* attribute;
        bool bound;
        intptr_t material;
        int code, property, channel;
    };
    // The bracketed number selects the material and defaults to 0; one too large for an int is
    // clamped to INT_MAX. Colour channels accept r or x style letters. Scale comes before offset
    // in one vector of four, so offset.x is channel 2 and offset.y is channel 3. The refused rows
    // lack the dot after the bracket, the channel letter, or a known letter.
    const Case cases[] = {
        {"[1]._Color.a", true, 1, kBindMaterialColor, color, 3},
        {"_Color.r", true, 0, kBindMaterialColor, color, 0},
        {"_Color.y", true, 0, kBindMaterialColor, color, 1},
        {"_Color.b", true, 0, kBindMaterialColor, color, 2},
        {"_MainTex.offset.y", true, 0, kBindMaterialScaleOffset, texture, 3},
        {"_MainTex.offset.x", true, 0, kBindMaterialScaleOffset, texture, 2},
        {"_MainTex.scale.x", true, 0, kBindMaterialScaleOffset, texture, 0},
        {"_MainTex.rotation", true, 0, kBindMaterialTextureRotation, texture, 0},
        {"_Glow", true, 0, kBindMaterialFloat, glow, 0},
        {"[12]._Glow", true, 12, kBindMaterialFloat, glow, 0},
        {"[99999999999999]._Glow", true, INT_MAX, kBindMaterialFloat, glow, 0},
        {"[2]_Color", false, 0, 0, 0, 0},
        {"_Color.", false, 0, 0, 0, 0},
        {"_Color.q", false, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        const Binding b = Bind(kClassIDMaterial, *renderer, c.attribute);
        EXPECT_EQ(c.bound, b.bound) << c.attribute;
        // A refused row has no target or kind to compare; its zeros are fillers.
        if (!c.bound)
            continue;
        EXPECT_EQ(c.material, b.target) << c.attribute;
        EXPECT_EQ(c.code, BindingKindCode(b.kind)) << c.attribute;
        EXPECT_EQ(c.property, BindingPropertyIndex(b.kind)) << c.attribute;
        EXPECT_EQ(c.channel, BindingChannel(b.kind)) << c.attribute;
    }
}

TEST(AnimationBinder, FieldsBindByTheirTypeTreeNodes)
{
    ClipHandle clip = MakeClip();
    const Binding rate = Bind(kClassIDAnimationClip, *clip, "m_SampleRate");
    ASSERT_TRUE(rate.bound);
    EXPECT_EQ(kBindFloat, rate.kind);
    *reinterpret_cast<float*>(rate.target) = 24.0F;
    // The write went through the bound address, so the getter sees it without any call on the
    // clip.
    EXPECT_EQ(24.0F, clip->GetSampleRate());
    const Binding compressed = Bind(kClassIDAnimationClip, *clip, "m_Compressed");
    EXPECT_TRUE(compressed.bound);
    EXPECT_EQ(kBindBool, compressed.kind);
    const Binding extent = Bind(kClassIDAnimationClip, *clip, "m_Bounds.m_Extent.y");
    ASSERT_TRUE(extent.bound);
    EXPECT_EQ(reinterpret_cast<intptr_t>(&clip->GetBounds().m_Extent.y), extent.target);
    // A path has to end at one bindable value: m_WrapMode is an integer, m_Name a string, and
    // m_Bounds a structure whose inner y did bind above.
    for (const char* refused : {"m_WrapMode", "m_Name", "m_Bounds", "missing", ""})
        EXPECT_FALSE(Bind(kClassIDAnimationClip, *clip, refused).bound) << refused;
}

TEST(AnimationBinder, TransformsBindTheirLocalMembersInPlace)
{
    // This transform belongs to no game object, so the test owns it and the deleter destroys it.
    std::unique_ptr<Transform, ObjectDeleter> transform(
        static_cast<Transform*>(CreateObjectOfClass(kClassIDTransform, kInstanceIDNone, kMemBaseObject, kCreationModeNormal)));
    const Binding rotation = Bind(kClassIDTransform, *transform, "m_LocalRotation");
    const Binding position = Bind(kClassIDTransform, *transform, "m_LocalPosition");
    const Binding scale = Bind(kClassIDTransform, *transform, "m_LocalScale");
    EXPECT_EQ(kBindLocalRotation, rotation.kind);
    EXPECT_EQ(reinterpret_cast<intptr_t>(&transform->GetLocalRotation()), rotation.target);
    EXPECT_EQ(kBindLocalPosition, position.kind);
    EXPECT_EQ(reinterpret_cast<intptr_t>(&transform->GetLocalPosition()), position.target);
    EXPECT_EQ(kBindLocalScale, scale.kind);
    EXPECT_EQ(reinterpret_cast<intptr_t>(&transform->GetLocalScale()), scale.target);
    // Other attributes take the generic rule: the position's x is a float field.
    const Binding x = Bind(kClassIDTransform, *transform, "m_LocalPosition.x");
    EXPECT_EQ(kBindFloat, x.kind);
    // x is the first member of the vector, so both share an address and only the kind tells a
    // float from a whole position.
    EXPECT_EQ(position.target, x.target);
}
