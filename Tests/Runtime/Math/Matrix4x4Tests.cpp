/*
 * Checks the 4x4 matrix functions: products, translation, rotation and scale builders,
 * projections, transforms of whole arrays and approximate comparison. Specialised routines are
 * mostly held against a general one, such as the full product through Product or a single
 * MultiplyPoint3, so an error in those would reach many tests. Matrices are stored by column, so
 * elements 12 to 14 hold the translation and elements 3, 7, 11 and 15 form the last row.
 */
#include "MathTestHelpers.h"
#include <vector>

namespace
{
// The squares add up to 1.02, so the quaternion has to be normalized to be a pure rotation. Its
// axis is tilted against all three coordinate axes, so swapped or negated elements show up.
const Quaternionf kRotation = NormalizeQuaternion(Quaternionf(0.2F, -0.4F, 0.1F, 0.9F));

Matrix4x4f Product(const Matrix4x4f& a, const Matrix4x4f& b)
{
    // The in-place product overwrites its left operand, so a copy is multiplied and a stays as it
    // was.
    Matrix4x4f result = a;
    MultiplyMatrix4x4InPlace(result, b);
    return result;
}

Vector3f Project(const Matrix4x4f& m, const Vector3f& p)
{
    // MultiplyPoint3 does not divide by w, so w is computed here from the last row. It must not be
    // 0, which for a perspective matrix rules out points at view depth 0.
    float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
    return m.MultiplyPoint3(p) / w;
}
} // namespace

TEST(Matrix4x4, ProductAppliesRightOperandFirst)
{
    Matrix4x4f translate, scale;
    Matrix4x4SetTranslate(translate, Vector3f(1, 0, 0));
    Matrix4x4SetScale(scale, Vector3f(2, 2, 2));
    // The point is doubled to 2 and then moved to 3. In the other order it moves to 2 first and is
    // then doubled to 4.
    EXPECT_TRUE(NearVector(Product(translate, scale).MultiplyPoint3(Vector3f(1, 0, 0)), Vector3f(3, 0, 0)));
    EXPECT_TRUE(NearVector(Product(scale, translate).MultiplyPoint3(Vector3f(1, 0, 0)), Vector3f(4, 0, 0)));

    // m x T(v) and m x S(v) in place agree with the full product.
    Matrix4x4f m;
    Matrix4x4SetTRS(m, Vector3f(1, 2, 3), kRotation, Vector3f(2, 3, 4));
    Matrix4x4f translated = m, scaled = m;
    Matrix4x4Translate(translated, Vector3f(-1, 0.5F, 2));
    Matrix4x4SetTranslate(translate, Vector3f(-1, 0.5F, 2));
    EXPECT_TRUE(NearMatrix(translated, Product(m, translate)));
    Matrix4x4Scale(scaled, Vector3f(0.5F, 2, -1));
    Matrix4x4SetScale(scale, Vector3f(0.5F, 2, -1));
    EXPECT_TRUE(NearMatrix(scaled, Product(m, scale)));
}

TEST(Matrix4x4, TRSAndTRInverse)
{
    const Vector3f t(1, -2, 3), s(2, 0.5F, 3), p(0.3F, 1.5F, -2);
    Matrix4x4f trs, tr, trInverse;
    Matrix4x4SetTRS(trs, t, kRotation, s);
    // A point is scaled, then rotated, then moved. The uneven scale makes a swap of the first two
    // show.
    EXPECT_TRUE(NearVector(trs.MultiplyPoint3(p), t + RotateVectorByQuat(kRotation, Scale(s, p))));
    EXPECT_EQ(trs.GetPosition(), t);

    Matrix4x4SetTR(tr, t, kRotation);
    // Takes no scale: it inverts only a rotation with a translation.
    Matrix4x4SetTRInverse(trInverse, t, kRotation);
    EXPECT_TRUE(NearMatrix(Product(trInverse, tr), Matrix4x4f::identity));
    EXPECT_EQ(trInverse[15], 1.0F);
    EXPECT_EQ(trInverse[3], 0.0F);
}

TEST(Matrix4x4, AffineProductMatchesFullProductAndForcesLastRow)
{
    Matrix4x4f a, b, out;
    Matrix4x4SetTRS(a, Vector3f(1, 2, 3), kRotation, Vector3f(2, 1, 1));
    Matrix4x4SetTR(b, Vector3f(-3, 0, 1), Conjugate(kRotation));
    // The expected product has to be taken before the last row of a is changed below.
    const Matrix4x4f expected = Product(a, b);
    a[3] = 5.0F; // a projective row is ignored
    a[15] = 2.0F;
    MultiplyAffineMatrices(a, b, out);
    EXPECT_TRUE(NearMatrix(out, expected));

    MultiplyAffineMatrices(b, b, b); // output may be an operand
    Matrix4x4f bb;
    // b was overwritten by its own square, so the operand is built again for the comparison.
    Matrix4x4SetTR(bb, Vector3f(-3, 0, 1), Conjugate(kRotation));
    EXPECT_TRUE(NearMatrix(b, Product(bb, bb)));
}

TEST(Matrix4x4, ProjectionsMapViewVolumeToClipCube)
{
    Matrix4x4f ortho;
    Matrix4x4SetOrtho(ortho, -2, 6, -1, 3, 0.5F, 10);
    // The camera looks along -z: the near plane at z = -0.5 maps to -1 and the far plane at z =
    // -10 to 1.
    EXPECT_TRUE(NearVector(ortho.MultiplyPoint3(Vector3f(-2, -1, -0.5F)), Vector3f(-1, -1, -1)));
    EXPECT_TRUE(NearVector(ortho.MultiplyPoint3(Vector3f(6, 3, -10)), Vector3f(1, 1, 1)));

    Matrix4x4f perspective;
    Matrix4x4SetPerspective(perspective, 90.0F, 2.0F, 1.0F, 100.0F);
    // The 90 degree angle is vertical, so the y scale is cot(45) = 1, and the x scale is that
    // divided by the aspect 2.
    EXPECT_NEAR(perspective.Get(1, 1), 1.0F, 1e-6F);
    EXPECT_NEAR(perspective.Get(0, 0), 0.5F, 1e-6F);
    // This element makes w equal to -z, so dividing by w shrinks distant points.
    EXPECT_EQ(perspective[11], -1.0F);
    EXPECT_EQ(perspective[15], 0.0F);
    EXPECT_EQ(perspective[1], 0.0F);
    EXPECT_NEAR(Project(perspective, Vector3f(0, 0, -1)).z, -1.0F, 1e-5F);
    EXPECT_NEAR(Project(perspective, Vector3f(0, 0, -100)).z, 1.0F, 1e-5F);
    // At depth 10 the upper right edge is at x = 20 and y = 10: 0.5 * 20 / 10 = 1 and 10 / 10 = 1.
    // Depth depends on z alone, so the point on the axis supplies the expected value.
    EXPECT_TRUE(NearVector(Project(perspective, Vector3f(20, 10, -10)), Vector3f(1, 1, Project(perspective, Vector3f(0, 0, -10)).z)));

    Matrix4x4f cotan;
    Matrix4x4SetPerspectiveCotan(cotan, 3.0F, 1.0F, 100.0F);
    EXPECT_EQ(cotan.Get(0, 0), 3.0F);
    EXPECT_EQ(cotan.Get(1, 1), 3.0F);
    // The cotangent form scales x and y alike, with no aspect, but shares the depth mapping for
    // equal near and far planes.
    EXPECT_EQ(cotan.Get(2, 2), perspective.Get(2, 2));
    EXPECT_EQ(cotan.Get(2, 3), perspective.Get(2, 3));
}

TEST(Matrix4x4, StridedTransformsTouchOnlyTheVectors)
{
    struct Vertex
    {
        Vector3f position;
        float u;
    };
    Matrix4x4f m;
    Matrix4x4SetTRS(m, Vector3f(10, 20, 30), kRotation, Vector3f(2, 2, 2));
    std::vector<Vertex> vertices = {{Vector3f(1, 0, 0), 0.25F}, {Vector3f(0, -1, 2), 0.5F}, {Vector3f(3, 3, 3), 0.75F}};
    const std::vector<Vertex> original = vertices;

    // Input and output are the same array, so each point must be read in full before it is
    // written. The u behind each position would catch a store that is four floats wide.
    TransformPointsStrided3x4(m, vertices.data(), sizeof(Vertex), vertices.data(), sizeof(Vertex), vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i)
    {
        EXPECT_TRUE(NearVector(vertices[i].position, m.MultiplyPoint3(original[i].position)));
        EXPECT_EQ(vertices[i].u, original[i].u);
    }

    std::vector<Vector3f> directions(vertices.size());
    // Reads interleaved vertices and writes packed vectors, so the two strides differ.
    TransformDirectionsStrided3x3(m, original.data(), sizeof(Vertex), directions.data(), sizeof(Vector3f), original.size());
    std::vector<Vector3f> packedIn = {original[0].position, original[1].position, original[2].position};
    std::vector<Vector3f> packedOut(3);
    TransformDirections3x3(m, packedIn.data(), packedOut.data(), packedIn.size());
    for (size_t i = 0; i < original.size(); ++i)
    {
        // Directions ignore the translation of (10, 20, 30); only the rotation and the scale of 2
        // remain.
        const Vector3f expected = RotateVectorByQuat(kRotation, original[i].position * 2.0F);
        EXPECT_TRUE(NearVector(directions[i], expected, 1e-5F));
        EXPECT_TRUE(NearVector(packedOut[i], expected, 1e-5F));
    }
}

TEST(Matrix4x4, CompareApproximatelyNeedsEveryElementStrictlyWithinEpsilon)
{
    Matrix4x4f m = Matrix4x4f::identity;
    // One element that is off by exactly 0.5 passes at 0.6 and fails at 0.5, although the other
    // fifteen match.
    m[14] += 0.5F;
    EXPECT_TRUE(CompareApproximately(m, Matrix4x4f::identity, 0.6F));
    EXPECT_FALSE(CompareApproximately(m, Matrix4x4f::identity, 0.5F));
}
