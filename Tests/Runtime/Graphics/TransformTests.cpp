/*
 * Checks transforms through their public behaviour: scale kinds, change messages, world matrices
 * and their cache, reparenting, pose repair, path search and broadcasts. The tests build
 * hierarchies with the fixture, act on them and compare the results with recorded listener
 * strings, hand-computed values or matrices multiplied up from the local poses. Message checks
 * depend on the shared record being empty beforehand, which the last Make or an explicit clear
 * provides. Cache checks depend on the order of queries, because asking for a world matrix is what
 * fills the cache.
 */
#include <cmath>
#include <limits>
#include "TransformTestSupport.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"

using Strings = std::vector<std::string>;

namespace
{
// Both rotations turn about skewed axes, so an error in one axis or in the multiplication order
// shows up in the results. The literals are not unit length (squared lengths 1.02 and 0.91), hence
// the normalizing.
const Quaternionf kTilted = NormalizeQuaternion(Quaternionf(0.3F, -0.5F, 0.2F, 0.8F));
const Quaternionf kTurned = NormalizeQuaternion(Quaternionf(-0.1F, 0.4F, 0.7F, 0.5F));

// The world matrix the slow way: the local matrices of the whole chain, root first.
Matrix4x4f ComposeFromScratch(const Transform& transform)
{
    // Works from local matrices alone and multiplies parent times local, recursing once per
    // ancestor. It gives the cache tests an answer that does not depend on cached world matrices.
    Matrix4x4f local;
    transform.GetLocalTRSMatrix(local);
    const Transform* parent = transform.GetParent();
    if (parent == nullptr)
        return local;
    Matrix4x4f result;
    MultiplyMatrices4x4(ComposeFromScratch(*parent).m_Data, local.m_Data, result.m_Data);
    return result;
}
}

// ---- Scale kinds ----

TEST_F(TransformTest, LocalScaleKindFollowsTheScale)
{
    struct Case
    {
        Vector3f scale;
        int kind;
    };
    // Scales within a small tolerance of one still count as unit. Equal axes are uniform only when
    // positive: (-1, -1, -1) and (0, 0, 0) are both non-uniform with the negative bit. A single
    // zero axis sets that bit too, as (1, 0, 1) shows.
    const Case cases[] = {
        {{1, 1, 1}, kUnitScale},
        {{1.00005F, 0.99995F, 1}, kUnitScale},
        {{2, 2, 2}, kUniformScale},
        {{-1, -1, -1}, kNonUniformScale | kNegativeScale},
        {{0, 0, 0}, kNonUniformScale | kNegativeScale},
        {{1, 2, 1}, kNonUniformScale},
        {{1, -2, 1}, kNonUniformScale | kNegativeScale},
        {{1, 0, 1}, kNonUniformScale | kNegativeScale},
    };
    Transform* transform = Make("Scaled");
    for (const Case& c : cases)
    {
        g_TransformChanges.clear();
        transform->SetLocalScale(c.scale);
        EXPECT_EQ(c.kind, transform->GetLocalScaleType()) << c.scale.x << " " << c.scale.y << " " << c.scale.z;
        // The mask is a sum of bits: 1 for position, 2 for rotation and 8 for scale. A scale
        // change sends 11, all three together, and does so once per call.
        EXPECT_EQ(Strings{"Scaled:11"}, g_TransformChanges);
    }
}

TEST_F(TransformTest, WorldScaleKindCombinesTheChain)
{
    struct Case
    {
        Vector3f parentScale;
        Vector3f childScale;
        int childWorldKind;
    };
    // The expected kind is the OR of both local kinds, then corrected. A parent of (2, 2, 2) over
    // a child of (1, 3, 1) would give uniform and non-uniform together, so the uniform bit is
    // dropped.
    const Case cases[] = {
        {{1, 1, 1}, {1, 1, 1}, kUnitScale},
        {{2, 2, 2}, {1, 1, 1}, kUnitScale | kUniformScale},
        // Non-uniform anywhere clears the uniform bit.
        {{2, 2, 2}, {1, 3, 1}, kNonUniformScale},
        // Two flipped axes cancel the mirror; one keeps it.
        {{-1, 1, 1}, {1, -1, 1}, kNonUniformScale},
        {{-1, 1, 1}, {1, 1, 1}, kUnitScale | kNonUniformScale | kNegativeScale},
        {{-2, -2, -2}, {1, 1, 1}, kUnitScale | kNonUniformScale | kNegativeScale},
    };
    for (const Case& c : cases)
    {
        Transform* parent = Make("Parent");
        Transform* child = Make("Child", parent);
        // The child has no rotation of its own, so the two scales multiply axis by axis even
        // though the parent is turned: (-1, 1, 1) with (1, -1, 1) gives (-1, -1, 1), which is no
        // mirror.
        parent->SetLocalRotation(kTilted);
        parent->SetLocalScale(c.parentScale);
        child->SetLocalScale(c.childScale);

        Matrix4x4f world;
        EXPECT_EQ(c.childWorldKind, child->CalculateLocalToWorldMatrix(world));
        Matrix4x4f matrix, scaleMatrix;
        float uniformScale;
        // Both ways of asking must agree on the kind, since callers choose their handling of the
        // scale by it.
        EXPECT_EQ(c.childWorldKind, child->GetWorldMatrixAndScale(matrix, scaleMatrix, uniformScale));
        DestroyAll();
    }
}

TEST_F(TransformTest, WorldMatrixAndScaleSeparatesNonUniformScale)
{
    Transform* parent = Make("Parent");
    Transform* child = Make("Child", parent);
    parent->SetLocalTRS(Vector3f(1, 2, 3), kTilted, Vector3f(2, 2, 2));
    child->SetLocalTRS(Vector3f(0, 1, 0), kTurned, Vector3f(1, 1, 1));

    Matrix4x4f matrix, scaleMatrix;
    float uniformScale;
    child->GetWorldMatrixAndScale(matrix, scaleMatrix, uniformScale);
    // A purely uniform world scale stays inside the matrix and is also reported as a number; the
    // separate scale matrix is then the identity.
    EXPECT_FLOAT_EQ(2.0F, uniformScale);
    ExpectNear(Matrix4x4f::identity, scaleMatrix);
    ExpectNear(child->GetLocalToWorldMatrix(), matrix);

    child->SetLocalScale(Vector3f(1, 3, 1));
    child->GetWorldMatrixAndScale(matrix, scaleMatrix, uniformScale);
    // Once a non-uniform scale is involved, the matrix comes back without scale, the uniform
    // factor is 1 and the whole scale moves into the scale matrix, including the parent's factor
    // of 2.
    EXPECT_FLOAT_EQ(1.0F, uniformScale);
    ExpectNear(child->GetLocalToWorldMatrixNoScale(), matrix);
    // The scale matrix goes on the right, so it acts along the child's own axes before the
    // rotation. Swapping the operands would scale along the world axes instead.
    Matrix4x4f recombined;
    MultiplyMatrices4x4(matrix.m_Data, scaleMatrix.m_Data, recombined.m_Data);
    ExpectNear(child->GetLocalToWorldMatrix(), recombined);

    Matrix4x4f worldScale;
    child->GetWorldScaleMatrix(worldScale);
    ExpectNear(scaleMatrix, worldScale);
    // The parent's uniform 2 times the child's (1, 3, 1). The result is exact because a uniform
    // scale commutes with the child's rotation, so there is no shear to lose.
    ExpectNear(Vector3f(2, 6, 2), child->GetWorldScaleLossy());
}

// ---- Change masks ----

TEST_F(TransformTest, ChangesReachTheListeningComponentsOfTheWholeHierarchy)
{
    struct Case
    {
        const char* operation;
        void (*apply)(Transform& root);
        Strings expected;
    };
    // Turning the root sends it mask 2, but its descendants get 3, because they are carried around
    // it and so move as well. A reset sends 43, which is 32 for the parent bit plus 11. An axis as
    // short as 0.001 is refused without a message. Setters without notification send nothing, yet
    // the matrices must still come out right afterwards.
    const Case cases[] = {
        {"position", [](Transform& t) { t.SetLocalPosition(Vector3f(1, 2, 3)); }, {"Root:1", "Child:1", "Grandchild:1"}},
        {"rotation", [](Transform& t) { t.SetLocalRotation(kTilted); }, {"Root:2", "Child:3", "Grandchild:3"}},
        {"euler", [](Transform& t) { t.SetLocalEulerAngles(Vector3f(10, 20, 30)); }, {"Root:2", "Child:3", "Grandchild:3"}},
        {"scale", [](Transform& t) { t.SetLocalScale(Vector3f(2, 2, 2)); }, {"Root:11", "Child:11", "Grandchild:11"}},
        {"trs", [](Transform& t) { t.SetLocalTRS(Vector3f(1, 0, 0), kTilted, Vector3f(1, 2, 1)); }, {"Root:11", "Child:11", "Grandchild:11"}},
        {"world pose", [](Transform& t) { t.SetPositionAndRotation(Vector3f(1, 0, 0), kTilted); }, {"Root:3", "Child:3", "Grandchild:3"}},
        {"reset", [](Transform& t) { t.ResetToDefaults(); }, {"Root:43", "Child:43", "Grandchild:43"}},
        {"rotate around", [](Transform& t) { t.RotateAround(Vector3f(0, 1, 0), 0.5F); }, {"Root:2", "Child:3", "Grandchild:3"}},
        {"short axis", [](Transform& t) { t.RotateAroundLocal(Vector3f(0.001F, 0, 0), 0.5F); }, {}},
        {"no notification", [](Transform& t) { t.SetPositionAndRotationWithoutNotification(Vector3f(4, 0, 0), kTurned); }, {}},
        {"position without notification", [](Transform& t) { t.SetPositionWithoutNotification(Vector3f(4, 0, 0)); }, {}},
    };
    for (const Case& c : cases)
    {
        Transform* root = Make("Root");
        Transform* child = Make("Child", root);
        Make("Silent", child, false);
        Transform* grandchild = Make("Grandchild", child, true, false);
        const Transform* all[] = {root, child, grandchild};
        // Fills the caches first, so that an operation which fails to drop one leaves a stale
        // matrix for the checks below to find.
        for (Transform* t : {root, child, grandchild})
            t->GetLocalToWorldMatrix();

        c.apply(*root);
        // The inactive grandchild's listener is told too; the silent child has nobody to tell.
        EXPECT_EQ(c.expected, g_TransformChanges) << c.operation;
        // An empty cache is demanded only where a message was expected. After a silent operation a
        // matrix may still be cached, and the comparison with the recomputed one decides whether
        // it is right.
        for (const Transform* t : all)
            EXPECT_FALSE(t->HasCachedWorldMatrix() && !c.expected.empty()) << c.operation;
        // Whatever was sent, no cached matrix may be stale.
        ExpectNear(ComposeFromScratch(*grandchild), grandchild->GetLocalToWorldMatrix());
        DestroyAll();
    }
}

// ---- World and local ----

TEST_F(TransformTest, WorldAndLocalRoundTripUnderRotatedAndScaledParents)
{
    Transform* root = Make("Root");
    Transform* middle = Make("Middle", root);
    Transform* leaf = Make("Leaf", middle);
    // Non-uniform scales under rotations shear the leaf's world matrix, and the -1 on the middle
    // link mirrors it. The point conversions must still be exact inverses of each other, which a
    // plain position, rotation and scale could not provide here.
    root->SetLocalTRS(Vector3f(1, -2, 3), kTilted, Vector3f(2, 0.5F, 3));
    middle->SetLocalTRS(Vector3f(-4, 1, 0.5F), kTurned, Vector3f(-1, 2, 1));
    leaf->SetLocalTRS(Vector3f(0.5F, 0.25F, -1), kTilted, Vector3f(1.5F, 1.5F, 1.5F));

    const Matrix4x4f world = leaf->GetLocalToWorldMatrix();
    ExpectNear(ComposeFromScratch(*leaf), world);
    ExpectNear(world.GetPosition(), leaf->GetPosition());

    const Vector3f point(0.3F, -0.7F, 2.0F);
    const Vector3f worldPoint = leaf->TransformPoint(point);
    ExpectNear(world.MultiplyPoint3(point), worldPoint);
    ExpectNear(point, leaf->InverseTransformPoint(worldPoint));
    ExpectNear(point, leaf->GetWorldToLocalMatrix().MultiplyPoint3(worldPoint));

    const Vector3f direction(0, 0, 1);
    ExpectNear(direction, leaf->InverseTransformDirection(leaf->TransformDirection(direction)));
    // The world rotation is the product of the local rotations, root first. The scales, including
    // the middle link's mirror, do not enter into it.
    ExpectSameRotation(root->GetLocalRotation() * middle->GetLocalRotation() * leaf->GetLocalRotation(), leaf->GetRotation());

    // Setting the world pose lands on it, whatever the parents do.
    leaf->SetPosition(Vector3f(5, 6, 7));
    ExpectNear(Vector3f(5, 6, 7), leaf->GetPosition(), 1e-3F);
    leaf->SetRotation(kTurned);
    ExpectSameRotation(kTurned, leaf->GetRotation());
    // The offset, taken into world space, is added to the new position.
    const Vector3f worldOffset = leaf->TransformPoint(Vector3f(0, 2, 0)) - leaf->GetPosition();
    leaf->SetPositionWithLocalOffset(Vector3f(1, 1, 1), Vector3f(0, 2, 0));
    // The offset was measured at the old position, but it still holds: the move changes neither
    // the rotation nor the scale that shaped it.
    ExpectNear(Vector3f(1, 1, 1) + worldOffset, leaf->GetPosition(), 1e-3F);

    leaf->SetLocalEulerAngles(Vector3f(30, 45, 60));
    // Many Euler triples describe the same rotation. These angles stay well away from 90 degrees,
    // where the split between axes becomes ambiguous, so the same triple can be expected back.
    ExpectNear(Vector3f(30, 45, 60), leaf->GetLocalEulerAngles(), 1e-2F);
}

TEST_F(TransformTest, ZeroScaleGivesZeroInverseInsteadOfInfinity)
{
    Transform* parent = Make("Parent");
    Transform* child = Make("Child", parent);
    parent->SetLocalScale(Vector3f(0, 2, 2));
    parent->SetLocalPosition(Vector3f(1, 1, 1));

    // Traced by hand: (5, 3, 3) less the position (1, 1, 1) is (4, 2, 2). Dividing by the scale
    // gives 1 for y and z, while the zero axis gives 0 rather than 4 / 0.
    ExpectNear(Vector3f(0, 1, 1), parent->InverseTransformPoint(Vector3f(5, 3, 3)));
    const Matrix4x4f inverse = child->GetWorldToLocalMatrix();
    for (float value : inverse.m_Data)
        EXPECT_TRUE(std::isfinite(value));

    // Keeping the world pose under a zero-scaled parent cannot keep the scale.
    Transform* other = Make("Other");
    ASSERT_TRUE(other->SetParent(parent, kKeepWorldPose));
    // All three axes become zero, also y and z, whose parent scale of 2 could have been divided
    // out on its own.
    ExpectNear(Vector3f(0, 0, 0), other->GetLocalScale());
}

// ---- Reparenting ----

TEST_F(TransformTest, SetParentRefusesCyclesAndDyingObjects)
{
    Transform* root = Make("Root");
    Transform* child = Make("Child", root);
    Transform* grandchild = Make("Grandchild", child);
    Transform* dying = Make("Dying");
    dying->GetGameObject().WillDestroyGameObject();
    // Marking the object as dying comes after the last Make, so the record is cleared by hand; the
    // check below then covers just the refused calls.
    g_TransformChanges.clear();

    // The first two calls would close a loop, which any walk up the parents would follow forever.
    // A dying object is refused in both roles, as new parent and as child. A refusal must leave no
    // trace: no message, and both ends of the existing links as they were.
    EXPECT_FALSE(root->SetParent(grandchild));
    EXPECT_FALSE(root->SetParent(root));
    EXPECT_FALSE(child->SetParent(dying));
    EXPECT_FALSE(dying->SetParent(root));
    EXPECT_TRUE(g_TransformChanges.empty());
    EXPECT_EQ(nullptr, root->GetParent());
    EXPECT_EQ(root, child->GetParent());
    ASSERT_EQ(1, root->GetChildrenCount());
    EXPECT_EQ(child, root->GetChild(0));
    EXPECT_EQ(0, dying->GetChildrenCount());
}

TEST_F(TransformTest, SetParentMovesTheChildToTheEndOfTheNewList)
{
    Transform* a = Make("A");
    Transform* b = Make("B");
    Transform* first = Make("First", a);
    Transform* second = Make("Second", a);
    Transform* third = Make("Third", b);

    ASSERT_TRUE(first->SetParent(b));
    // One message covers the whole move: 32 for the new parent plus 11 for position, rotation and
    // scale, since the kept local pose now means a different world pose.
    EXPECT_EQ(Strings{"First:43"}, g_TransformChanges);
    ASSERT_EQ(1, a->GetChildrenCount());
    EXPECT_EQ(second, a->GetChild(0));
    ASSERT_EQ(2, b->GetChildrenCount());
    EXPECT_EQ(third, b->GetChild(0));
    // Third was under B before the move, so First lands behind it, although it was created
    // earlier.
    EXPECT_EQ(first, b->GetChild(1));
    EXPECT_EQ(b, first->GetRoot());
    // Depth counts the parents above a transform, so a root has 0 and its direct child 1.
    EXPECT_EQ(1, first->GetDepth());
    EXPECT_TRUE(IsSelfOrChildOf(first, b));
    EXPECT_FALSE(IsSelfOrChildOf(b, first));

    ASSERT_TRUE(first->SetParent(nullptr));
    EXPECT_EQ(nullptr, first->GetParent());
    EXPECT_EQ(1, b->GetChildrenCount());
}

TEST_F(TransformTest, SetParentWithoutKeepingTheWorldPoseKeepsTheLocalPose)
{
    Transform* parent = Make("Parent");
    parent->SetLocalTRS(Vector3f(10, 0, 0), kTilted, Vector3f(2, 2, 2));
    Transform* child = Make("Child");
    child->SetLocalPosition(Vector3f(1, 0, 0));
    // Caches the matrix while the child is still a root; otherwise the last check would pass even
    // if reparenting forgot to drop it.
    child->GetLocalToWorldMatrix();
    g_TransformChanges.clear();

    ASSERT_TRUE(child->SetParent(parent));
    EXPECT_EQ(Strings{"Child:43"}, g_TransformChanges);
    ExpectNear(Vector3f(1, 0, 0), child->GetLocalPosition());
    // The unchanged local position (1, 0, 0) is now read in the parent's space, so the child
    // jumps: its offset is turned, doubled and moved by 10 along x.
    ExpectNear(parent->TransformPoint(Vector3f(1, 0, 0)), child->GetPosition());
    EXPECT_FALSE(child->HasCachedWorldMatrix());
}

TEST_F(TransformTest, SetParentKeepingTheWorldPose)
{
    Transform* oldParent = Make("Old");
    oldParent->SetLocalTRS(Vector3f(1, 2, 3), kTurned, Vector3f(3, 3, 3));
    Transform* child = Make("Child", oldParent);
    child->SetLocalTRS(Vector3f(-1, 0, 2), kTilted, Vector3f(1, 2, 1));
    Transform* newParent = Make("New");
    newParent->SetLocalTRS(Vector3f(-5, 4, 0), kTilted, Vector3f(2, 2, 2));
    // Copied by value before the move, so it can serve as the target afterwards.
    const Matrix4x4f world = child->GetLocalToWorldMatrix();
    g_TransformChanges.clear();

    ASSERT_TRUE(child->SetParent(newParent, kKeepWorldPose));
    // Keeping the world pose sends four messages instead of one: rotation 2, position 1, scale 11
    // and finally the parent bit 32 alone. A listener that acts on the first message therefore
    // sees a half-finished move.
    EXPECT_EQ((Strings{"Child:2", "Child:1", "Child:11", "Child:32"}), g_TransformChanges);
    EXPECT_EQ(newParent, child->GetParent());
    // The world scale is 3 * (1, 2, 1) = (3, 6, 3), and divided by the new parent's 2 it becomes
    // (1.5, 3, 1.5). Both parents scale uniformly, so no shear arises and the full matrix can be
    // kept.
    ExpectNear(Vector3f(1.5F, 3, 1.5F), child->GetLocalScale());
    EXPECT_EQ(kNonUniformScale, child->GetLocalScaleType());
    ExpectNear(world, child->GetLocalToWorldMatrix(), 1e-3F);
}

TEST_F(TransformTest, SetParentKeepingTheWorldPoseDropsShear)
{
    Transform* oldParent = Make("Old");
    oldParent->SetLocalScale(Vector3f(1, 4, 1));
    Transform* child = Make("Child", oldParent);
    // A quarter turn about z under a non-uniform parent: a shear-free but axis-swapped scale.
    child->SetLocalRotation(AxisAngleToQuaternion(Vector3f(0, 0, 1), 1.5707964F));
    const Vector3f position = child->GetPosition();

    ASSERT_TRUE(child->SetParent(nullptr, kKeepWorldPose));
    ExpectNear(position, child->GetPosition());
    // After the quarter turn the child's x axis points along the parent's y axis, which is
    // stretched by 4, while its y axis lies along the parent's x with factor 1. The lengths of the
    // world axes are therefore (4, 1, 1) in the child's own order.
    ExpectNear(Vector3f(4, 1, 1), child->GetLocalScale());
    ExpectNear(Vector3f(4, 1, 1), child->GetWorldScaleLossy());
}

// ---- World matrix cache ----

TEST_F(TransformTest, HierarchyDeeperThanTheCacheChain)
{
    for (int depth : {40, 100})
    {
        std::vector<Transform*> chain = MakeChain(depth, "Link");
        // Links alternate between unit scale and a slight stretch in z, so the chain mixes both
        // kinds. The factor stays near one because it multiplies up: fifty links of 1.01 already
        // make about 1.64.
        for (int i = 0; i < depth; ++i)
            chain[size_t(i)]->SetLocalTRS(Vector3f(0.1F * float(i % 3), 1, 0), kTilted, Vector3f(1, 1, i % 2 == 0 ? 1.0F : 1.01F));
        Transform* deepest = chain.back();

        Matrix4x4f world;
        // This single query on an empty cache fills what is counted below: chain[8] to chain[39]
        // at depth 40, and chain[68] to chain[99] at depth 100.
        deepest->CalculateLocalToWorldMatrix(world);
        ExpectNear(ComposeFromScratch(*deepest), world, 1e-3F);
        // The 31 lowest are cached top-down, the 32nd from the bottom by the upward walk, nothing above.
        for (int fromBottom = 1; fromBottom <= depth; ++fromBottom)
            EXPECT_EQ(fromBottom <= 32, chain[size_t(depth - fromBottom)]->HasCachedWorldMatrix()) << depth << " " << fromBottom;

        // A cached ancestor ends the next chain; every matrix still matches.
        for (Transform* t : chain)
            ExpectNear(ComposeFromScratch(*t), t->GetLocalToWorldMatrix(), 1e-3F);
        // The loop above has asked for every matrix, so a move of the root has to drop the cache
        // along the full chain, beyond the length of one cache chain.
        chain.front()->SetLocalPosition(Vector3f(3, 0, 0));
        for (Transform* t : chain)
            EXPECT_FALSE(t->HasCachedWorldMatrix());
        ExpectNear(ComposeFromScratch(*deepest), deepest->GetLocalToWorldMatrix(), 1e-3F);
        DestroyAll();
    }
}

TEST_F(TransformTest, CachedMirrorBitFollowsTheLossyWorldScaleOnEveryPath)
{
    // Rotated, mirrored and non-uniformly scaled links, deeper than the cache chain,
    // so the deepest query runs the upward walk and the chain below it.
    const int depth = 40;
    std::vector<Transform*> chain = MakeChain(depth, "Link");
    for (int i = 0; i < depth; ++i)
    {
        // The first matching branch wins: link 0 is mirrored in x, link 1 stretched in y, link 2
        // left at one and link 3 mirrored in z. Link 10 fits both the first and second tests and
        // takes the first.
        Vector3f scale = Vector3f::one;
        if (i % 5 == 0)
            scale = Vector3f(-1, 1, 1);
        else if (i % 7 == 3)
            scale = Vector3f(0.5F, 1, -2);
        else if (i % 3 == 1)
            scale = Vector3f(1, 1.5F, 1);
        chain[size_t(i)]->SetLocalTRS(Vector3f(0, 1, 0), i % 2 == 0 ? kTilted : kTurned, scale);
    }
    // Rebuilds the kind from simpler getters. The local kinds are combined, non-uniform displaces
    // uniform, and the negative bit stays only if an odd number of lossy axes is negative. Link 0
    // with (-1, 1, 1) has one and keeps it; two negative axes would clear it.
    auto expectedKind = [&](int index) {
        int bits = 0;
        for (int i = 0; i <= index; ++i)
            bits |= chain[size_t(i)]->GetLocalScaleType();
        if ((bits & kNonUniformScale) != 0)
            bits &= ~kUniformScale;
        const Vector3f lossy = chain[size_t(index)]->GetWorldScaleLossy();
        if ((int(lossy.x < 0) + int(lossy.y < 0) + int(lossy.z < 0)) % 2 == 0)
            bits &= ~kNegativeScale;
        return bits;
    };

    Matrix4x4f world;
    // Querying the deepest link first fills the cache for links 8 to 39. The loop below then gets
    // its kinds from cached entries at first, and from link 7 upwards has to compute them.
    chain.back()->CalculateLocalToWorldMatrix(world);
    int mirrored = 0;
    for (int i = depth - 1; i >= 0; --i)
    {
        const int kind = chain[size_t(i)]->CalculateLocalToWorldMatrix(world);
        EXPECT_EQ(expectedKind(i), kind) << i;
        mirrored += (kind & kNegativeScale) != 0;
    }
    // Without both outcomes present, a mirror bit stuck at one value could pass the comparison
    // above.
    EXPECT_GT(mirrored, 0);
    EXPECT_LT(mirrored, depth) << "both outcomes of the mirror test are exercised";
}

// The refresh renderers use builds a root's matrix in registers: it must leave the cache,
// the copy, the box and the kind exactly as the plain refresh and box transform do, for
// roots and children, stale and fresh, unscaled, scaled and mirrored.
TEST_F(TransformTest, TheRefreshWithABoxMatchesThePlainRefreshOnEveryPath)
{
    Transform* parent = Make("Parent");
    Transform* child = Make("Child");
    child->SetParent(parent);
    parent->SetLocalTRS(Vector3f(1, 2, 3), kTilted, Vector3f(2, 2, 2));
    const AABB box(Vector3f(0.5F, -1, 2), Vector3f(1, 2, 0.25F));
    const Vector3f scales[] = {Vector3f::one, Vector3f(3, 3, 3), Vector3f(-1, 1, 1), Vector3f(1, 2, 0.5F)};
    // The parent comes first and ends its turn with scale (1, 2, 0.5), so the child is then tested
    // under a rotated, non-uniform parent and its own matrix is sheared.
    for (Transform* transform : {parent, child})
    {
        for (const Vector3f& scale : scales)
        {
            for (bool stale : {true, false})
            {
                transform->SetLocalTRS(Vector3f(-4, 0.5F, 7), kTurned, scale);
                // The plain refresh runs first and its matrix is copied out, since the second
                // refresh writes to the same cache.
                const int plainKind = transform->UpdateCachedWorldMatrix();
                const Matrix4x4f plain = transform->GetCachedWorldMatrix();
                if (stale)
                {
                    // Moving away and back drops the cache but leaves the local pose bit for bit
                    // as it was, so the rebuilt matrix can be compared exactly.
                    transform->SetLocalPosition(Vector3f(0, 0, 0));
                    transform->SetLocalPosition(Vector3f(-4, 0.5F, 7));
                    ASSERT_FALSE(transform->HasCachedWorldMatrix());
                }
                Matrix4x4f copy;
                AABB worldBox;
                const int kind = transform->UpdateCachedWorldMatrix(box, copy, worldBox);
                const AABB expected = TransformBoundingBox(box, plain);
                const std::string where = transform->GetName() + std::string(stale ? " stale " : " fresh ") + std::to_string(scale.y);
                EXPECT_EQ(kind, plainKind) << where;
                // The bytes are compared rather than the values within a tolerance, so even a
                // last-bit rounding difference or a zero of the other sign fails.
                EXPECT_EQ(0, memcmp(copy.m_Data, plain.m_Data, sizeof(plain.m_Data))) << where;
                EXPECT_EQ(0, memcmp(transform->GetCachedWorldMatrix().m_Data, plain.m_Data, sizeof(plain.m_Data))) << where;
                EXPECT_EQ(0, memcmp(&worldBox, &expected, sizeof(AABB))) << where;
            }
        }
    }
}

// ---- Consistency ----

TEST_F(TransformTest, CheckConsistencyRepairsBrokenPoses)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case
    {
        Quaternionf rotation;
        Vector3f position;
        Vector3f scale;
        Quaternionf expectedRotation;
        Vector3f expectedPosition;
        Vector3f expectedScale;
    };
    // A rotation is repaired as a whole: one NaN, or zero length, makes it the identity, while (0,
    // 3, 0, 4) of length 5 is divided down to 0.6 and 0.8. Position and scale are repaired per
    // component, so (NaN, 2, -infinity) becomes (0, 2, 0) and the good 2 survives.
    const Case cases[] = {
        {{0, 0, 0, 0}, {1, 2, 3}, {1, 1, 1}, {0, 0, 0, 1}, {1, 2, 3}, {1, 1, 1}},
        {{nan, nan, nan, nan}, {nan, 2, -infinity}, {infinity, 1, nan}, {0, 0, 0, 1}, {0, 2, 0}, {0, 1, 0}},
        {{0, 0, nan, 2}, {0, 0, 0}, {2, 2, 2}, {0, 0, 0, 1}, {0, 0, 0}, {2, 2, 2}},
        {{0, 3, 0, 4}, {0, 0, 0}, {1, 1, 1}, {0, 0.6F, 0, 0.8F}, {0, 0, 0}, {1, 1, 1}},
    };
    for (const Case& c : cases)
    {
        Transform* transform = Make("Broken");
        // The normalizing setter would alter the broken rotation before the repair saw it.
        transform->SetLocalRotationUnnormalized(c.rotation);
        transform->SetLocalPosition(c.position);
        transform->SetLocalScale(c.scale);
        const int kindBefore = transform->GetLocalScaleType();
        g_TransformChanges.clear();

        // The repair sends no message and leaves the stored scale kind alone, even in the second
        // case, where the scale itself changes from (infinity, 1, NaN) to (0, 1, 0).
        transform->CheckConsistency();
        EXPECT_EQ(c.expectedRotation, transform->GetLocalRotation());
        EXPECT_EQ(c.expectedPosition, transform->GetLocalPosition());
        EXPECT_EQ(c.expectedScale, transform->GetLocalScale());
        EXPECT_TRUE(g_TransformChanges.empty());
        EXPECT_EQ(kindBefore, transform->GetLocalScaleType());
        DestroyAll();
    }
}

// ---- Path search ----

TEST_F(TransformTest, FindChildByPathFollowsTheFirstMatchingName)
{
    // Two siblings share the name "a", and only the second holds "b"; the first holds "B". That
    // lets the tests tell a search of the first match from one that tries every match, and a
    // case-sensitive one from one that ignores case.
    Transform* root = Make("PathRoot");
    Transform* firstA = Make("a", root);
    Transform* secondA = Make("a", root);
    Transform* ab = Make("ab", root);
    Make("B", firstA);
    Transform* b = Make("b", secondA);
    Transform* deeper = Make("c", b);

    EXPECT_EQ(firstA, root->FindChildByPath("a"));
    EXPECT_EQ(ab, root->FindChildByPath("ab"));
    // Only the first "a" is searched, and names are case-sensitive.
    EXPECT_EQ(nullptr, root->FindChildByPath("a/b"));
    EXPECT_EQ(nullptr, root->FindChildByPath("A"));
    EXPECT_EQ(nullptr, root->FindChildByPath("x"));
    EXPECT_EQ(deeper, secondA->FindChildByPath("b/c"));
    // Two dots step to the parent, here from "c" over "b" to the second "a". A root has nothing
    // above it, so the same step gives null there, whatever follows in the path.
    EXPECT_EQ(secondA, deeper->FindChildByPath("../.."));
    EXPECT_EQ(ab, b->FindChildByPath("../../ab"));
    EXPECT_EQ(nullptr, root->FindChildByPath(".."));
    EXPECT_EQ(nullptr, root->FindChildByPath("../x"));
    // Traced: the root, "a", its child "B", back to "a", back to the root, "ab", the root again,
    // and finally the first "a".
    EXPECT_EQ(firstA, root->FindChildByPath("/PathRoot/a/B/../../ab/../a"));
}

TEST_F(TransformTest, FindChildByPathGivesUpBeyondTwoThousandLevels)
{
    // The path has 2000 names and the chain 2002 links, so one more name still has a real link to
    // find, chain[2001]. The null below can therefore come only from the depth limit.
    std::vector<Transform*> chain = MakeChain(2002, "n");
    std::string path = "n";
    for (int i = 1; i < 2000; ++i)
        path += "/n";
    // Twice: the depth counter must come back down after each search.
    for (int round = 0; round < 2; ++round)
    {
        EXPECT_EQ(chain[2000], chain[0]->FindChildByPath(path.c_str()));
        EXPECT_EQ(nullptr, chain[0]->FindChildByPath((path + "/n").c_str()));
    }
}

TEST_F(TransformTest, FindTransformByScenePath)
{
    Transform* root = Make("SceneRoot");
    Transform* holder = Make("Holder");
    // Shares its name with the root but sits under Holder, so the two can be told apart by whether
    // a search accepts nested objects.
    Transform* nested = Make("SceneRoot", holder);
    Transform* child = Make("Leaf", root);
    Transform* hidden = Make("Hidden", root, true, false);

    EXPECT_EQ(root, FindTransformByScenePath("/SceneRoot"));
    EXPECT_EQ(child, FindTransformByScenePath("/SceneRoot/Leaf"));
    EXPECT_EQ(nested, FindTransformByScenePath("Holder/SceneRoot"));
    EXPECT_EQ(nullptr, FindTransformByScenePath("/Holder/Leaf"));
    // An inactive answer does not count.
    EXPECT_EQ(nullptr, FindTransformByScenePath("/SceneRoot/Hidden"));
    EXPECT_EQ(hidden, root->FindChildByPath("Hidden"));
    EXPECT_EQ(nullptr, FindTransformByScenePath("/"));
    EXPECT_EQ(nullptr, FindTransformByScenePath(""));

    // Without a leading slash a child object of that name may answer too.
    root->GetGameObject().MakeInactive(0);
    EXPECT_EQ(nested, FindTransformByScenePath("SceneRoot"));
    // With the real root inactive, the nested object of that name is still active, but a leading
    // slash accepts only a scene root and so finds nothing.
    EXPECT_EQ(nullptr, FindTransformByScenePath("/SceneRoot"));
}

TEST_F(TransformTest, BroadcastReachesTheWholeHierarchyDepthFirst)
{
    Transform* root = Make("Root");
    Transform* left = Make("Left", root);
    Make("LeftLeaf", left);
    Make("Right", root);

    MessageData data = MessageData::Int(7);
    root->BroadcastMessageToHierarchy(kOnTransformChanged, data);
    // Left's own subtree is finished before its sibling Right is reached, and the value 7 arrives
    // unchanged at each receiver.
    EXPECT_EQ((Strings{"Root:7", "Left:7", "LeftLeaf:7", "Right:7"}), g_TransformChanges);

    std::vector<Corvid::GameObject*> children;
    CollectTransformChildGameObjects(root->GetGameObject(), children);
    // Only direct children are collected, in list order, so LeftLeaf is not among them.
    ASSERT_EQ(2u, children.size());
    EXPECT_STREQ("Left", children[0]->GetName());
}
