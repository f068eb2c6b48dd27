/*
 * Stores a position, rotation and scale relative to a parent and derives world values from the
 * chain of parents. Setters write the local values, then either call SendTransformChanged, which
 * drops the subtree's cached matrices and messages the game objects that listen, or
 * InvalidateCachedMatrices, which only drops them. World matrices are built on demand into a cache
 * in each transform, parents before children, while position and rotation queries walk the chain
 * afresh. Parent and child links are held on both sides and have to change together. The last part
 * finds transforms by slash-separated path, below a transform or among the active game objects.
 */
#include "Runtime/Graphics/Transform.h"
#include <cmath>
#include <cstring>
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

using Corvid::GameObject;

CORVID_IMPLEMENT_CLASS(Transform)
CORVID_IMPLEMENT_TRANSFER(Transform)

namespace
{
const char* const kTransformSourceFile = "Runtime/Graphics/Transform";

enum
{
    kPoseMetaFlags = 0x800,
    kChildrenMetaFlags = 0x10041,
    kFatherMetaFlags = 0x10001
};

// Longest chain of uncached transforms computed top-down on the stack; above
// it one ancestor is computed by the upward walk.
const int kMaxCachedChain = 31;
// Counts nested FindChildByPath calls, not hierarchy levels: the 2000th nested call still runs and
// the 2001st returns null.
const int kMaxPathDepth = 2000;
// Scales this close to one are treated as exactly one: matrix building then leaves the scale out.
const float kScaleKindTolerance = 0.0001F;
const float kInverseScaleEpsilon = 0.00001F;
// Compared with a squared length, so an axis shorter than about 0.0032 is ignored by the rotate
// methods.
const float kMinAxisSqrLength = 0.00001F;
const float kDegreesToRadians = 0.017453294F;
const float kRadiansToDegrees = 57.295776F;

// Only the main thread searches paths.
int s_PathSearchDepth = 0;

// Counts the path searches now on the stack. The destructor lowers the count on each way out of
// FindChildByPath, so an early return cannot leave it raised for later searches.
struct PathSearchDepthGuard
{
    PathSearchDepthGuard() { ++s_PathSearchDepth; }
    ~PathSearchDepthGuard() { --s_PathSearchDepth; }
    bool TooDeep() const { return s_PathSearchDepth > kMaxPathDepth; }
};
}

// Sorts a scale into kind bits by comparing neighbouring axes within the tolerance. For example
// (1,1,1) gives 1, (3,3,3) gives 2, (1,2,1) gives 4 and (-1,-1,-1) gives 4|8 = 12. kNegativeScale
// is never set without kNonUniformScale, which GetWorldMatrixAndScale relies on.
int ScaleKindOf(const Vector3f& s)
{
    if (std::fabs(s.x - s.y) < kScaleKindTolerance && std::fabs(s.y - s.z) < kScaleKindTolerance)
    {
        // Testing x is enough, since the three axes already agree within the tolerance.
        if (std::fabs(s.x - 1.0F) < kScaleKindTolerance)
            return kUnitScale;
        // A negative uniform scale mirrors, so it counts as non-uniform.
        return s.x > 0.0F ? kUniformScale : kNonUniformScale | kNegativeScale;
    }
    // A zero axis counts as negative here, so (1,0,1) gives 12; the mirror test on the world
    // matrix can drop the bit again.
    if (s.x <= 0.0F || s.y <= 0.0F || s.z <= 0.0F)
        return kNonUniformScale | kNegativeScale;
    return kNonUniformScale;
}

namespace
{
// Rotation times scale: the scale acts first, along the transform's own axes, and the rotation
// then turns the result.
Matrix3x3f LocalRotationAndScale(const Quaternionf& rotation, const Vector3f& scale)
{
    Matrix3x3f result;
    QuaternionToMatrix3x3(rotation, result);
    Matrix3x3f scaleMatrix;
    Matrix3x3SetScale(scaleMatrix, scale);
    Matrix3x3MultiplyInPlace(result, scaleMatrix);
    return result;
}

// The right-hand matrix acts first, so walks up the chain pass the ancestor as a and the matrix
// gathered so far as b.
Matrix4x4f Multiply(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f result;
    MultiplyMatrices4x4(a.m_Data, b.m_Data, result.m_Data);
    return result;
}

bool IsFinite(float value)
{
    return std::isfinite(value);
}

// Null when the transform has no game object, so callers must test the result before using it as a
// string.
const char* GameObjectName(const Transform& transform)
{
    GameObject* gameObject = transform.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetName() : nullptr;
}
}

Transform::Transform(MemoryLabel label, CreationMode mode)
    : Component(label, mode)
    // The pose is filled in by ResetToDefaults or by reading; these only keep it determinate.
    , m_LocalRotation(Quaternionf::identity)
    , m_LocalPosition(Vector3f::zero)
    , m_LocalScale(Vector3f::one)
    , m_CachedWorldScaleKind(kUnitScale)
    , m_HasCachedWorldMatrix(0)
    , m_LocalScaleKind(kUnitScale)
    , m_CachedWorldMatrix(Matrix4x4f::identity)
    , m_CachedWorldRotation(Quaternionf::identity)
{
}

Transform::~Transform() = default;

template<class TransferFunction>
void Transform::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_LocalRotation, "m_LocalRotation", kPoseMetaFlags);
    transfer.Transfer(m_LocalPosition, "m_LocalPosition", kPoseMetaFlags);
    transfer.Transfer(m_LocalScale, "m_LocalScale", kPoseMetaFlags);
    // The scale kind is not stored with the pose but derived from it, so it has to be worked out
    // again once the scale may have been read.
    UpdateLocalScaleType();
    if (!transfer.LeavesOutLinks())
    {
        transfer.Transfer(m_Children, "m_Children", kChildrenMetaFlags);
        transfer.Transfer(m_Father, "m_Father", kFatherMetaFlags);
    }
}

// Resolves a link that still holds an instance ID. The ID is taken before resolving, so that a
// link to an object of another class can be put back as it was while the caller gets null.
Transform* Transform::ResolveStoredTransform(TransformReference& reference)
{
    const InstanceID instanceID = reference.GetUnresolvedInstanceID();
    Object* object = ResolveTaggedObjectRef(reference);
    if (object != nullptr && !IsClassDerivedFrom(*object, kClassIDTransform))
    {
        // Keep the stored link as it was; it is simply not a transform.
        static_cast<TaggedObjectRef&>(reference) = TaggedObjectRef::FromInstanceID(instanceID);
        return nullptr;
    }
    return static_cast<Transform*>(object);
}

// ---- Change notification ----

int Transform::GetMessageMask()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->WillHandleMessage(kOnTransformChanged))
        return Corvid::kTransformChangedMessageMask;
    return 0;
}

// Drops this transform's cached matrix, tells its components, then does the same for each child,
// so a parent's components hear of a change before those of its descendants. The cache goes first
// because a handler may ask for the world matrix at once and must get the new one.
void Transform::SendTransformChanged(int mask)
{
    m_HasCachedWorldMatrix = 0;
    if (GameObject* gameObject = GetGameObjectPtr())
    {
        int messageMask = gameObject->GetMessageMask();
        // Inactive game objects keep no mask; their components are told all the same.
        if (messageMask == Corvid::kMessageMaskUnknown)
            messageMask = gameObject->ComputeMessageMask();
        if ((messageMask & Corvid::kTransformChangedMessageMask) != 0)
        {
            MessageData data = MessageData::Int(mask);
            gameObject->SendMessageToComponents(kOnTransformChanged, data);
        }
    }
    // Turning or scaling a parent also moves what hangs below it, so a rotation change (2) reaches
    // the children as 2|1 = 3.
    const int childMask = mask | kPositionChanged;
    // Indexing and reading the size on each pass keeps the loop valid if a handler changes the
    // child list, where an iterator could dangle.
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        if (Transform* child = ResolveTransform(m_Children[i]))
            child->SendTransformChanged(childMask);
    }
}

// Visits the whole subtree and does not stop at a transform whose cache is already stale.
// CalculateLocalToWorldMatrixUpward caches one transform without its ancestors, so a valid matrix
// can sit below a stale one and would be missed by an early stop.
void Transform::InvalidateCachedMatrices()
{
    m_HasCachedWorldMatrix = 0;
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        if (Transform* child = ResolveTransform(m_Children[i]))
            child->InvalidateCachedMatrices();
    }
}

// ---- Life cycle ----

void Transform::WakeUp(int mode)
{
    Super::WakeUp(mode);
    // Runs for loaded transforms as well: they return below without a message, but must not keep a
    // matrix from before the pose was read.
    InvalidateCachedMatrices();
    if ((mode & kWakeUpLoadedBit) != 0)
        return;
    UpdateLocalScaleType();
    SendTransformChanged(kLocalScaleChanged);
}

// Resets the pose only; the parent and child links are not touched here, which is why the whole
// subtree is notified.
void Transform::ResetToDefaults()
{
    Super::ResetToDefaults();
    m_LocalRotation = Quaternionf::identity;
    m_LocalPosition = Vector3f::zero;
    m_LocalScale = Vector3f::one;
    UpdateLocalScaleType();
    SendTransformChanged(kEverythingChanged);
}

// Compares instance IDs rather than resolved pointers, so a child that is listed but still
// unresolved is found too.
bool Transform::ListsChild(InstanceID childID) const
{
    for (const TransformReference& child : m_Children)
    {
        if (TaggedObjectRefToInstanceID(child) == childID)
            return true;
    }
    return false;
}

// Repairs the pose first, then makes the two sides of the hierarchy agree. The child's father link
// decides: a parent that does not list this transform gets it appended, and a listed child that
// names another father is dropped from the list.
void Transform::CheckConsistency()
{
    Super::CheckConsistency();

    float* pose[10] = {&m_LocalRotation.x, &m_LocalRotation.y, &m_LocalRotation.z, &m_LocalRotation.w,
                       &m_LocalPosition.x, &m_LocalPosition.y, &m_LocalPosition.z,
                       &m_LocalScale.x, &m_LocalScale.y, &m_LocalScale.z};
    for (float* value : pose)
    {
        if (!IsFinite(*value))
            *value = 0.0F;
    }
    // Has to follow the loop above, because a NaN or infinite component would spoil the other
    // three when normalised.
    m_LocalRotation = NormalizeQuaternionOrIdentity(m_LocalRotation);

    Transform* parent = GetParent();
    if (parent != nullptr && !parent->ListsChild(GetInstanceID()))
        parent->m_Children.push_back(TransformReference(this));

    size_t index = 0;
    while (index < m_Children.size())
    {
        Transform* child = ResolveTransform(m_Children[index]);
        // Erasing moves the next link into the same slot, so the index stays put here and advances
        // only past a child that is kept. With children A, B, C and B missing, index 1 is examined
        // again and finds C.
        if (child == nullptr)
        {
            m_Children.erase(m_Children.begin() + ptrdiff_t(index));
            CORVID_ERROR_OBJECT_AT(kTransformSourceFile, __LINE__, "CheckConsistency: Transform child can't be loaded", GetInstanceID());
            continue;
        }
        if (TaggedObjectRefToInstanceID(child->m_Father) != GetInstanceID())
        {
            m_Children.erase(m_Children.begin() + ptrdiff_t(index));
            CORVID_ERROR_OBJECT_AT(kTransformSourceFile, __LINE__, "CheckConsistency: Transform child has another parent", child->GetInstanceID());
            continue;
        }
        ++index;
    }
}

// ---- Local pose ----

void Transform::UpdateLocalScaleType()
{
    m_LocalScaleKind = uint8_t(ScaleKindOf(m_LocalScale));
}

void Transform::SetLocalPosition(const Vector3f& position)
{
    m_LocalPosition = position;
    SendTransformChanged(kPositionChanged);
}

void Transform::SetLocalRotation(const Quaternionf& rotation)
{
    m_LocalRotation = NormalizeQuaternionOrIdentity(rotation);
    SendTransformChanged(kRotationChanged);
}

// Stores the value exactly as given. The inverse queries use the conjugate as the inverse, which
// holds only for a unit quaternion, so the caller has to supply one.
void Transform::SetLocalRotationUnnormalized(const Quaternionf& rotation)
{
    m_LocalRotation = rotation;
    SendTransformChanged(kRotationChanged);
}

void Transform::SetLocalScale(const Vector3f& scale)
{
    m_LocalScale = scale;
    UpdateLocalScaleType();
    SendTransformChanged(kLocalScaleChanged);
}

void Transform::SetLocalEulerAngles(const Vector3f& degrees)
{
    SetLocalRotation(EulerToQuaternion(degrees * kDegreesToRadians));
}

Vector3f Transform::GetLocalEulerAngles() const
{
    // Normalised first because SetLocalRotationUnnormalized may have stored a quaternion that is
    // not of unit length.
    return QuaternionToEuler(NormalizeQuaternionOrIdentity(m_LocalRotation)) * kRadiansToDegrees;
}

void Transform::SetLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    m_LocalRotation = NormalizeQuaternionOrIdentity(rotation);
    m_LocalPosition = position;
    m_LocalScale = scale;
    UpdateLocalScaleType();
    // One message covers all three values, since kLocalScaleChanged already contains the position
    // and rotation bits (1|2|8 = 11).
    SendTransformChanged(kLocalScaleChanged);
}

// ---- World pose ----

Vector3f Transform::GetPosition() const
{
    Vector3f position = m_LocalPosition;
    for (const Transform* ancestor = GetParent(); ancestor != nullptr; ancestor = ancestor->GetParent())
        position = RotateVectorByQuat(ancestor->m_LocalRotation, Scale(position, ancestor->m_LocalScale)) + ancestor->m_LocalPosition;
    return position;
}

Quaternionf Transform::GetRotation() const
{
    Quaternionf rotation = m_LocalRotation;
    // Each ancestor multiplies on the left because its rotation acts after those below it. Scales
    // play no part, so a mirroring ancestor does not show in the result.
    for (const Transform* ancestor = GetParent(); ancestor != nullptr; ancestor = ancestor->GetParent())
        rotation = ancestor->m_LocalRotation * rotation;
    return rotation;
}

// Gives the same values as GetPosition and GetRotation with one walk up the chain instead of two.
void Transform::GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const
{
    position = m_LocalPosition;
    rotation = m_LocalRotation;
    for (const Transform* ancestor = GetParent(); ancestor != nullptr; ancestor = ancestor->GetParent())
    {
        position = RotateVectorByQuat(ancestor->m_LocalRotation, Scale(position, ancestor->m_LocalScale)) + ancestor->m_LocalPosition;
        rotation = ancestor->m_LocalRotation * rotation;
    }
}

Vector3f Transform::TransformPoint(const Vector3f& point) const
{
    Vector3f result = point;
    // Starts at this transform, not at its parent, so the point passes through the transform's own
    // pose too; the point (0,0,0) gives the same result as GetPosition.
    for (const Transform* t = this; t != nullptr; t = t->GetParent())
        result = RotateVectorByQuat(t->m_LocalRotation, Scale(result, t->m_LocalScale)) + t->m_LocalPosition;
    return result;
}

// A scale of 4 gives 0.25, while an axis of 0.00001 or less in size gives 0 instead of a huge or
// infinite factor. Points along a flattened axis therefore come back as 0.
Vector3f Transform::InverseLocalScale() const
{
    Vector3f inverse;
    for (int i = 0; i < 3; ++i)
        inverse[i] = std::fabs(m_LocalScale[i]) > kInverseScaleEpsilon ? 1.0F / m_LocalScale[i] : 0.0F;
    return inverse;
}

Vector3f Transform::LocalToParentSpaceInverse(const Vector3f& point) const
{
    // Undoes the local pose in the reverse of the order in which it is applied: position, then
    // rotation, then scale.
    Vector3f result = RotateVectorByQuat(Conjugate(m_LocalRotation), point - m_LocalPosition);
    if (m_LocalScaleKind != kUnitScale)
        result = Scale(result, InverseLocalScale());
    return result;
}

Vector3f Transform::InverseTransformPoint(const Vector3f& point) const
{
    // The recursion reaches the root before any pose is undone, so the point passes down from
    // world space one parent at a time.
    const Transform* parent = GetParent();
    const Vector3f inParent = parent != nullptr ? parent->InverseTransformPoint(point) : point;
    return LocalToParentSpaceInverse(inParent);
}

// Uses the rotation alone: positions and scales along the chain do not affect a direction, and its
// length is kept when the rotations are of unit length.
Vector3f Transform::TransformDirection(const Vector3f& direction) const
{
    return RotateVectorByQuat(GetRotation(), direction);
}

Vector3f Transform::InverseTransformDirection(const Vector3f& direction) const
{
    return RotateVectorByQuat(Conjugate(GetRotation()), direction);
}

// Converts world values into the local pose; either may be absent.
void Transform::StoreWorldPose(const Vector3f* position, const Quaternionf* rotation, bool normalize)
{
    // Writes the fields only. The caller must then send a change or invalidate the caches, or
    // matrices built from the old pose stay in use.
    const Transform* parent = GetParent();
    if (position != nullptr)
        m_LocalPosition = parent != nullptr ? parent->InverseTransformPoint(*position) : *position;
    if (rotation != nullptr)
    {
        // World rotation is parent times local, so multiplying on the left by the conjugate of the
        // parent's rotation leaves the local one.
        const Quaternionf local = parent != nullptr ? Conjugate(parent->GetRotation()) * *rotation : *rotation;
        m_LocalRotation = normalize ? NormalizeQuaternionOrIdentity(local) : local;
    }
}

void Transform::SetPosition(const Vector3f& position)
{
    const Transform* parent = GetParent();
    SetLocalPosition(parent != nullptr ? parent->InverseTransformPoint(position) : position);
}

// Nothing is sent, but cached matrices below must not outlive the move.
void Transform::SetPositionWithoutNotification(const Vector3f& position)
{
    StoreWorldPose(&position, nullptr, true);
    InvalidateCachedMatrices();
}

void Transform::SetRotation(const Quaternionf& rotation)
{
    StoreWorldPose(nullptr, &rotation, true);
    SendTransformChanged(kRotationChanged);
}

void Transform::SetRotationUnnormalized(const Quaternionf& rotation)
{
    StoreWorldPose(nullptr, &rotation, false);
    SendTransformChanged(kRotationChanged);
}

void Transform::SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation)
{
    StoreWorldPose(&position, &rotation, true);
    SendTransformChanged(kPositionChanged | kRotationChanged);
}

void Transform::SetPositionAndRotationWithoutNotification(const Vector3f& position, const Quaternionf& rotation)
{
    StoreWorldPose(&position, &rotation, true);
    InvalidateCachedMatrices();
}

void Transform::SetPositionWithLocalOffset(const Vector3f& position, const Vector3f& localOffset)
{
    // Adds the offset, as it lies in world space under the current rotation and scale, to the
    // target. With the transform at (1,0,0) and the offset point at (1,2,0), a target of (5,0,0)
    // places the transform at (5,2,0).
    SetPosition(position + TransformPoint(localOffset) - GetPosition());
}

void Transform::RotateAroundLocal(const Vector3f& localAxis, float radians)
{
    if (SqrMagnitude(localAxis) <= kMinAxisSqrLength)
        return;
    const Quaternionf rotation = AxisAngleToQuaternion(Normalize(localAxis), radians);
    // Multiplying on the left makes the turn follow the existing local rotation, so the axis is
    // read in the parent's space.
    m_LocalRotation = NormalizeQuaternion(rotation * m_LocalRotation);
    SendTransformChanged(kRotationChanged);
}

void Transform::RotateAround(const Vector3f& worldAxis, float radians)
{
    // The world axis is brought into the transform's own space, which is why the turn multiplies
    // on the right below, before the existing local rotation acts. The position stays as it is.
    const Vector3f localAxis = InverseTransformDirection(worldAxis);
    if (SqrMagnitude(localAxis) <= kMinAxisSqrLength)
        return;
    const Quaternionf rotation = AxisAngleToQuaternion(Normalize(localAxis), radians);
    m_LocalRotation = NormalizeQuaternion(m_LocalRotation * rotation);
    SendTransformChanged(kRotationChanged);
}

// ---- Matrices ----

namespace
{
// The diagonal of R(conj(worldRotation)) x the world matrix's rotation-and-scale
// part, with no walk up the chain.
Vector3f LossyScaleOf(const Matrix4x4f& world, const Quaternionf& worldRotation)
{
    Matrix3x3f rotation;
    QuaternionToMatrix3x3(worldRotation, rotation);
    Vector3f lossy;
    // Each sum is the dot product of one axis as the rotation alone leaves it and the same axis as
    // the world matrix leaves it. It turns negative when scaling flipped the axis: a lone
    // transform scaled (-2,1,1) gives (-2,1,1) whatever its rotation.
    for (int axis = 0; axis < 3; ++axis)
        lossy[axis] = rotation.Get(0, axis) * world.Get(0, axis) + rotation.Get(1, axis) * world.Get(1, axis) + rotation.Get(2, axis) * world.Get(2, axis);
    return lossy;
}

}

// Two flipped axes amount to a half turn and not a mirror, so (-1,-1,1) counts 2 and returns true,
// while (-1,1,1) counts 1 and returns false. The kind bits cannot answer this, as they say only
// that some scale in the chain was negative.
bool Transform::FlipsAnEvenNumberOfAxes(const Matrix4x4f& world, const Quaternionf& worldRotation)
{
    const Vector3f lossy = LossyScaleOf(world, worldRotation);
    return (int(lossy.x < 0.0F) + int(lossy.y < 0.0F) + int(lossy.z < 0.0F)) % 2 == 0;
}

// One step down the chain: this matrix and world rotation from the parent's
// cached ones (the parent has a valid cache, or there is none); returns the running bits.
int Transform::CacheWorldMatrixBelow(const Transform* parent, int bits)
{
    if (parent == nullptr)
    {
        CacheRootWorldMatrix(bits);
        return bits | m_LocalScaleKind;
    }
    Matrix4x4f local;
    bits |= GetLocalTRSMatrix(local);
    MultiplyMatrices4x4(parent->m_CachedWorldMatrix.m_Data, local.m_Data, m_CachedWorldMatrix.m_Data);
    // The world rotation comes down with the matrix, for the mirror test.
    m_CachedWorldRotation = parent->m_CachedWorldRotation * m_LocalRotation;
    bits |= parent->m_CachedWorldScaleKind;
    m_CachedWorldScaleKind = uint8_t(AdjustWorldScaleKind(bits, m_CachedWorldMatrix, m_CachedWorldRotation));
    m_HasCachedWorldMatrix = 1;
    // Returns the bits before adjustment while the cache keeps the adjusted ones. A uniform parent
    // (2) above a non-uniform child (4) returns 6 and stores 4.
    return bits;
}

int Transform::CalculateLocalToWorldMatrix(Matrix4x4f& out)
{
    const int bits = UpdateCachedWorldMatrix();
    out = m_CachedWorldMatrix;
    return bits;
}

void Transform::CacheStaleWorldMatrix()
{
    Transform* top = GetParent();
    // The common case of a refresh that visits parents first.
    if (top == nullptr || top->m_HasCachedWorldMatrix)
        CacheWorldMatrixBelow(top, 0);
    else
        CacheWorldMatrixChain(top);
}

// Kept apart from the common case above, which then needs no room for the chain.
void Transform::CacheWorldMatrixChain(Transform* top)
{
    Transform* chain[kMaxCachedChain];
    int count = 0;
    int bits = 0;
    chain[count++] = this;
    while (top != nullptr && !top->m_HasCachedWorldMatrix)
    {
        // The array is full with more stale ancestors above. The next one is computed on its own,
        // which makes its cache valid, so it can serve as the starting parent below.
        if (count == kMaxCachedChain)
        {
            bits = top->CalculateLocalToWorldMatrixUpward();
            break;
        }
        chain[count++] = top;
        top = top->GetParent();
    }
    // Either null, when the chain ran past the root, or a transform with a valid cache;
    // CacheWorldMatrixBelow accepts nothing else.
    const Transform* parent = top;
    for (int i = count - 1; i >= 0; --i)
    {
        bits = chain[i]->CacheWorldMatrixBelow(parent, bits);
        parent = chain[i];
    }
}

// Builds this transform's matrix by walking up in a loop, so the stack use does not grow with
// depth. Only this transform's cache is filled; stale ancestors passed on the way stay stale.
int Transform::CalculateLocalToWorldMatrixUpward()
{
    if (m_HasCachedWorldMatrix)
        return m_CachedWorldScaleKind;
    Matrix4x4f matrix;
    int bits = GetLocalTRSMatrix(matrix);
    Quaternionf rotation = m_LocalRotation;
    for (const Transform* ancestor = GetParent(); ancestor != nullptr; ancestor = ancestor->GetParent())
    {
        // A cached matrix already contains everything above it, so the walk can end here.
        if (ancestor->m_HasCachedWorldMatrix)
        {
            matrix = Multiply(ancestor->m_CachedWorldMatrix, matrix);
            rotation = ancestor->m_CachedWorldRotation * rotation;
            bits |= ancestor->m_CachedWorldScaleKind;
            break;
        }
        Matrix4x4f local;
        bits |= ancestor->GetLocalTRSMatrix(local);
        matrix = Multiply(local, matrix);
        rotation = ancestor->m_LocalRotation * rotation;
    }
    m_CachedWorldMatrix = matrix;
    m_CachedWorldRotation = rotation;
    m_CachedWorldScaleKind = uint8_t(AdjustWorldScaleKind(bits, matrix, rotation));
    m_HasCachedWorldMatrix = 1;
    return bits;
}

Matrix4x4f Transform::GetLocalToWorldMatrix()
{
    Matrix4x4f result;
    CalculateLocalToWorldMatrix(result);
    return result;
}

// Builds the inverse afresh on each call, without the cache. The parent's inverse goes on the
// right because a world point must enter the parent's space before this transform's pose is
// undone, with the scale last.
Matrix4x4f Transform::GetWorldToLocalMatrix() const
{
    Matrix4x4f result;
    Matrix4x4SetTRInverse(result, m_LocalPosition, m_LocalRotation);
    if (m_LocalScaleKind != kUnitScale)
    {
        Matrix4x4f inverseScale;
        Matrix4x4SetScale(inverseScale, InverseLocalScale());
        result = Multiply(inverseScale, result);
    }
    if (const Transform* parent = GetParent())
        result = Multiply(result, parent->GetWorldToLocalMatrix());
    return result;
}

// The position still reflects the ancestors' scales, since they decide where the transform ends
// up; only the axes are left unscaled.
Matrix4x4f Transform::GetLocalToWorldMatrixNoScale() const
{
    Vector3f position;
    Quaternionf rotation;
    GetPositionAndRotation(position, rotation);
    Matrix4x4f result;
    Matrix4x4SetTR(result, position, rotation);
    return result;
}

Matrix4x4f Transform::GetWorldToLocalMatrixNoScale() const
{
    Vector3f position;
    Quaternionf rotation;
    GetPositionAndRotation(position, rotation);
    Matrix4x4f result;
    Matrix4x4SetTRInverse(result, position, rotation);
    return result;
}

// Splits the world transform by the kind of scale in the chain. With uniform scales only, the
// matrix keeps them, scaleMatrix is identity and uniformScale is their product, so 2 under 3 gives
// 6. With a non-uniform scale, the matrix holds just rotation and position, scaleMatrix carries
// the scale and uniformScale is 1.
int Transform::GetWorldMatrixAndScale(Matrix4x4f& matrix, Matrix4x4f& scaleMatrix, float& uniformScale) const
{
    int bits = GetLocalTRSMatrix(matrix);
    uniformScale = m_LocalScale.x;
    for (const Transform* ancestor = GetParent(); ancestor != nullptr; ancestor = ancestor->GetParent())
    {
        Matrix4x4f local;
        bits |= ancestor->GetLocalTRSMatrix(local);
        matrix = Multiply(local, matrix);
        uniformScale *= ancestor->m_LocalScale.x;
    }

    if ((bits & kNonUniformScale) != 0)
    {
        bits = AdjustWorldScaleKind(bits, matrix, GetRotation());
        // Has to come before the matrix is replaced below, because it needs the full scaled one.
        // Removing rotation and position from that leaves scale and shear.
        scaleMatrix = Multiply(GetWorldToLocalMatrixNoScale(), matrix);
        // Both matrices share the same world position, so the translation cancels but for
        // rounding, which is cleared here.
        scaleMatrix[12] = scaleMatrix[13] = scaleMatrix[14] = 0.0F;
        matrix = GetLocalToWorldMatrixNoScale();
        uniformScale = 1.0F;
    }
    else
        scaleMatrix = Matrix4x4f::identity;
    // In the uniform case no adjustment is needed for a mirror, as a negative scale always brings
    // the non-uniform bit with it.
    return bits;
}

// Unlike GetWorldMatrixAndScale this puts uniform scales into the matrix too, and it uses and
// fills the world-matrix cache. Only a chain of unit scales gives identity.
int Transform::GetWorldScaleMatrix(Matrix4x4f& out)
{
    Matrix4x4f world;
    const int bits = CalculateLocalToWorldMatrix(world);
    if ((bits & (kUniformScale | kNonUniformScale)) != 0)
    {
        out = Multiply(GetWorldToLocalMatrixNoScale(), world);
        out[12] = out[13] = out[14] = 0.0F;
    }
    else
        out = Matrix4x4f::identity;
    return bits;
}

// Multiplies rotation and scale from the root down, so shear from a rotated child under a
// non-uniform scale is kept in the result.
Matrix3x3f Transform::GetWorldRotationAndScale() const
{
    Matrix3x3f result;
    if (const Transform* parent = GetParent())
        result = parent->GetWorldRotationAndScale();
    else
        Matrix3x3SetIdentity(result);
    Matrix3x3MultiplyInPlace(result, LocalRotationAndScale(m_LocalRotation, m_LocalScale));
    return result;
}

Vector3f Transform::GetWorldScaleLossy() const
{
    Matrix3x3f result;
    QuaternionToMatrix3x3(Conjugate(GetRotation()), result);
    Matrix3x3MultiplyInPlace(result, GetWorldRotationAndScale());
    // The diagonal holds the scale along each axis; shear sits in the other elements and is
    // dropped, so the result is exact only for a chain without shear.
    return Vector3f(result.Get(0, 0), result.Get(1, 1), result.Get(2, 2));
}

// ---- Hierarchy ----

bool IsSelfOrChildOf(const Transform* a, const Transform* b)
{
    // A null b gives false, because the walk ends before a null pointer is compared.
    for (const Transform* t = a; t != nullptr; t = t->GetParent())
    {
        if (t == b)
            return true;
    }
    return false;
}

Transform* Transform::GetRoot()
{
    Transform* root = this;
    while (Transform* parent = root->GetParent())
        root = parent;
    return root;
}

int Transform::GetDepth() const
{
    int depth = 0;
    for (const Transform* t = GetParent(); t != nullptr; t = t->GetParent())
        ++depth;
    return depth;
}

// Takes this transform out of the parent's list but leaves m_Father set; SetParent overwrites that
// link right after.
void Transform::RemoveFromParentList()
{
    Transform* parent = GetParent();
    if (parent == nullptr)
        return;
    TransformList& siblings = parent->m_Children;
    // Tries the last link first by comparing its stored word with this address, which needs no
    // resolving and no scan.
    if (!siblings.empty() && siblings.back().GetWord() == reinterpret_cast<uintptr_t>(this))
    {
        siblings.pop_back();
        return;
    }
    for (auto it = siblings.begin(); it != siblings.end(); ++it)
    {
        if (ResolveTransform(*it) == this)
        {
            siblings.erase(it);
            return;
        }
    }
}

// All refusals come before the first change, so a false result leaves the hierarchy and the pose
// as they were.
bool Transform::SetParent(Transform* newParent, int options)
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->IsBeingDestroyed())
        return false;
    if (newParent != nullptr)
    {
        GameObject* parentObject = newParent->GetGameObjectPtr();
        if (parentObject != nullptr && parentObject->IsBeingDestroyed())
            return false;
        // Parenting a transform to itself or to a descendant would close a loop, and the walks up
        // the chain would never end.
        if (IsSelfOrChildOf(newParent, this))
            return false;
    }

    // The world pose has to be taken before the links change, as these getters follow the parent
    // chain.
    Vector3f worldPosition;
    Quaternionf worldRotation;
    GetPositionAndRotation(worldPosition, worldRotation);
    const Matrix3x3f worldRotationAndScale = GetWorldRotationAndScale();

    // Needs the old m_Father to find the list to leave, so it must run before the new parent is
    // set.
    RemoveFromParentList();
    if (newParent != nullptr)
        newParent->m_Children.push_back(TransformReference(this));
    m_Father.SetObject(newParent);

    if ((options & kKeepWorldPose) == 0)
        SendTransformChanged(kEverythingChanged);
    else
    {
        SetRotation(worldRotation);
        SetPosition(worldPosition);
        // Only the diagonal survives: shear cannot be kept.
        m_LocalScale = Vector3f::one;
        // With the local scale at one, this is what the new parents and the restored rotation
        // contribute. Its inverse times the old matrix leaves the scale still needed: 6 in the
        // world under a parent scaled 2 gives 3. The rotation must be restored by now, or the
        // diagonal would mix axes.
        Matrix3x3f inverse = GetWorldRotationAndScale();
        InvertMatrix3x3(inverse);
        Matrix3x3MultiplyInPlace(inverse, worldRotationAndScale);
        m_LocalScale = Vector3f(inverse.Get(0, 0), inverse.Get(1, 1), inverse.Get(2, 2));
        UpdateLocalScaleType();
        SendTransformChanged(kLocalScaleChanged);
        SendTransformChanged(kParentingChanged);
    }
    // Handlers may have cached matrices while the messages went round, so the subtree is left
    // stale and gets rebuilt from the final pose on demand.
    InvalidateCachedMatrices();
    return true;
}

// Reaches this transform's game object first and then each subtree in child order, handing the
// same data object to all of them.
void Transform::BroadcastMessageToHierarchy(const MessageIdentifier& message, MessageData& data)
{
    if (GameObject* gameObject = GetGameObjectPtr())
        gameObject->SendMessageToComponents(message, data);
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        if (Transform* child = ResolveTransform(m_Children[i]))
            child->BroadcastMessageToHierarchy(message, data);
    }
}

// ---- Path search ----

Transform* Transform::FindChildByPath(const char* path)
{
    // The path must not be null. An empty path matches a child with an empty name, so "Arm/" does
    // not return Arm itself.
    PathSearchDepthGuard guard;
    if (guard.TooDeep())
        return nullptr;

    if (path[0] == '/')
        return FindTransformByScenePath(path);

    // A leading ".." steps to the parent only when a slash or the end follows; a name such as
    // "..x" is looked up as an ordinary child.
    if (path[0] == '.' && path[1] == '.')
    {
        if (path[2] == '/')
        {
            Transform* parent = GetParent();
            return parent != nullptr ? parent->FindChildByPath(path + 3) : nullptr;
        }
        if (path[2] == '\0')
            return GetParent();
    }

    const char* separator = std::strchr(path, '/');
    // The length of the first path element. For "Arm/Hand" it is 3, so a child must be named
    // exactly "Arm", and the search goes on below it with "Hand".
    const size_t elementLength = separator != nullptr ? size_t(separator - path) : std::strlen(path);
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        Transform* child = ResolveTransform(m_Children[i]);
        if (child == nullptr)
            continue;
        const char* name = GameObjectName(*child);
        if (name == nullptr || std::strlen(name) != elementLength || std::memcmp(name, path, elementLength) != 0)
            continue;
        if (separator == nullptr)
            return child;
        // The first child with the right name settles the search: if the rest is not found below
        // it, later siblings of the same name are not tried.
        return child->FindChildByPath(separator + 1);
    }
    return nullptr;
}

namespace
{
Transform* FindInActiveList(const Corvid::GameObjectList& list, const char* path, bool demandRoot)
{
    for (GameObject* gameObject : list)
    {
        const char* name = gameObject->GetName();
        const size_t nameLength = std::strlen(name);
        if (std::strncmp(path, name, nameLength) != 0)
            continue;
        Transform* transform = gameObject->QueryComponent<Transform>();
        if (transform == nullptr)
            continue;
        // An object with a parent is passed over when the path began with a slash, even if its
        // name fits.
        if (demandRoot && transform->GetParent() != nullptr)
            continue;
        const char* rest = path + nameLength;
        if (rest[0] == '/')
            ++rest;
        if (rest[0] == '\0')
            return transform;
        Transform* found = transform->FindChildByPath(rest);
        // An inactive hit does not end the search; the next object in the list is tried.
        // FindChildByPath itself does not look at the active state.
        if (found != nullptr && found->IsGameObjectActive())
            return found;
    }
    return nullptr;
}
}

// A path of just "/" or an empty one gives null. Tagged objects are searched before untagged ones,
// so a match among them wins when both lists hold one.
Transform* FindTransformByScenePath(const char* path)
{
    const bool demandRoot = path[0] == '/';
    if (demandRoot)
        ++path;
    if (path[0] == '\0')
        return nullptr;
    const Corvid::ActiveGameObjectLists& lists = Corvid::GetActiveGameObjectLists();
    if (Transform* found = FindInActiveList(lists.tagged, path, demandRoot))
        return found;
    return FindInActiveList(lists.untagged, path, demandRoot);
}

// Appends to the vector without clearing it. Children that cannot be resolved or have no game
// object are skipped, so positions in the result need not equal child indices.
void CollectTransformChildGameObjects(GameObject& gameObject, std::vector<GameObject*>& children)
{
    Transform* transform = gameObject.QueryComponent<Transform>();
    if (transform == nullptr)
        return;
    for (int i = 0; i < transform->GetChildrenCount(); ++i)
    {
        Transform* child = transform->GetChild(i);
        if (GameObject* childObject = child != nullptr ? child->GetGameObjectPtr() : nullptr)
            children.push_back(childObject);
    }
}

std::vector<InstanceID> TransformChildGameObjectIDs(GameObject& gameObject)
{
    std::vector<GameObject*> children;
    CollectTransformChildGameObjects(gameObject, children);
    std::vector<InstanceID> ids;
    ids.reserve(children.size());
    for (GameObject* child : children)
        ids.push_back(child->GetInstanceID());
    return ids;
}

// Sets both sides of the link without leaving a previous parent or checking for loops, so the
// child must not be in another list yet.
void Transform::LinkClonedChild(Transform& child)
{
    m_Children.push_back(TransformReference(&child));
    child.m_Father.SetObject(this);
}
