#pragma once
#include <cstdint>
#include <new>
#include <vector>
#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TaggedObjectRef.h"
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/MatrixColumns.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"

// Scale-kind bits of a transform's scale, alone or along its chain to the root.
enum TransformScaleKind : uint8_t
{
    kUnitScale = 1,
    kUniformScale = 2,
    kNonUniformScale = 4,
    kNegativeScale = 8
};

// The kind of a scale; a mirroring one is non-uniform and negative.
int ScaleKindOf(const Vector3f& scale);

// "OnTransformChanged" mask bits; descendants always get the position bit too.
enum TransformChangeMask
{
    kPositionChanged = 1,
    kRotationChanged = 2,
    kScaleChanged = 8,
    kAnimatePhysics = 16,
    kParentingChanged = 32,
    kLocalScaleChanged = kPositionChanged | kRotationChanged | kScaleChanged,
    kEverythingChanged = kLocalScaleChanged | kParentingChanged
};

enum SetParentOption
{
    kKeepWorldPose = 1
};

// A link between transforms: a tagged reference that type trees name "PPtr<Transform>".
class TransformReference : public TaggedObjectRef
{
public:
    TransformReference() = default;
    explicit TransformReference(Object* object) : TaggedObjectRef(object) {}
    static const char* GetTypeString() { return "PPtr<Transform>"; }
};

template<>
struct SerializeTraits<TransformReference> : ObjectReferenceSerializeTraits<TransformReference>
{
};

// A game object's place in the scene: local pose under a parent transform, the
// ordered children, a lazily computed local-to-world matrix, and the change
// notification that reaches the components of the transform and its descendants.
// Renderers, cameras, lights and colliders listen through their own
// "OnTransformChanged" handlers. Main thread only.
class Transform : public Corvid::Component
{
    CORVID_DECLARE_OBJECT_CLASS(Transform, Corvid::Component, kClassIDTransform)
    CORVID_DECLARE_TRANSFER()

    typedef std::vector<TransformReference, STLAllocator<TransformReference, kMemTransformIndex>> TransformList;

    Transform(MemoryLabel label, CreationMode mode);
    ~Transform() override;

    void WakeUp(int mode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;
    int GetMessageMask() override;

    // Change notification.
    void SendTransformChanged(int mask);
    void InvalidateCachedMatrices();

    // Local pose.
    const Vector3f& GetLocalPosition() const { return m_LocalPosition; }
    const Quaternionf& GetLocalRotation() const { return m_LocalRotation; }
    const Vector3f& GetLocalScale() const { return m_LocalScale; }
    void SetLocalPosition(const Vector3f& position);
    void SetLocalRotation(const Quaternionf& rotation);
    void SetLocalRotationUnnormalized(const Quaternionf& rotation);
    void SetLocalScale(const Vector3f& scale);
    void SetLocalEulerAngles(const Vector3f& degrees);
    Vector3f GetLocalEulerAngles() const;
    void SetLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    void UpdateLocalScaleType();
    int GetLocalScaleType() const { return m_LocalScaleKind; }

    // World pose; queries walk the parent chain and leave the matrix cache alone.
    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    void GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const;
    Vector3f TransformPoint(const Vector3f& point) const;
    Vector3f InverseTransformPoint(const Vector3f& point) const;
    Vector3f TransformDirection(const Vector3f& direction) const;
    Vector3f InverseTransformDirection(const Vector3f& direction) const;
    void SetPosition(const Vector3f& position);
    // For the character controller: stored without telling anyone.
    void SetPositionWithoutNotification(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);
    void SetRotationUnnormalized(const Quaternionf& rotation);
    void SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation);
    // For the physics write-back: stored without telling anyone.
    void SetPositionAndRotationWithoutNotification(const Vector3f& position, const Quaternionf& rotation);
    void SetPositionWithLocalOffset(const Vector3f& position, const Vector3f& localOffset);
    void RotateAroundLocal(const Vector3f& localAxis, float radians);
    void RotateAround(const Vector3f& worldAxis, float radians);

    // Matrices; all return scale-kind bits where they return anything.
    int GetLocalTRSMatrix(Matrix4x4f& out) const
    {
        if (m_LocalScaleKind == kUnitScale)
            Matrix4x4SetTR(out, m_LocalPosition, m_LocalRotation);
        else
            Matrix4x4SetTRS(out, m_LocalPosition, m_LocalRotation, m_LocalScale);
        return m_LocalScaleKind;
    }
    int CalculateLocalToWorldMatrix(Matrix4x4f& out);
    // The same without the copy: computes the cached matrix when stale, which
    // GetCachedWorldMatrix then reads.
    int UpdateCachedWorldMatrix()
    {
        if (!m_HasCachedWorldMatrix)
            CacheStaleWorldMatrix();
        return m_CachedWorldScaleKind;
    }
    const Matrix4x4f& GetCachedWorldMatrix() const { return m_CachedWorldMatrix; }
    // For renderers, which keep a copy of the matrix and a box through it: the cached
    // matrix as UpdateCachedWorldMatrix leaves it, copied to `matrix`, and `box` through
    // it into `worldBox`. A root's matrix is built, stored and applied from registers.
    // Inline: the pending-renderer pass keeps the matrix in registers through it.
    int UpdateCachedWorldMatrix(const AABB& box, Matrix4x4f& matrix, AABB& worldBox);
    Matrix4x4f GetLocalToWorldMatrix();
    Matrix4x4f GetWorldToLocalMatrix() const;
    Matrix4x4f GetLocalToWorldMatrixNoScale() const;
    Matrix4x4f GetWorldToLocalMatrixNoScale() const;
    int GetWorldMatrixAndScale(Matrix4x4f& matrix, Matrix4x4f& scaleMatrix, float& uniformScale) const;
    int GetWorldScaleMatrix(Matrix4x4f& out);
    Matrix3x3f GetWorldRotationAndScale() const;
    Vector3f GetWorldScaleLossy() const;
    bool HasCachedWorldMatrix() const { return m_HasCachedWorldMatrix != 0; }
    // For passes over many transforms: asks for the lines a world-matrix refresh reads and writes.
    void PrefetchWorldMatrixFields() const
    {
        const char* first = reinterpret_cast<const char*>(&m_LocalRotation);
        __builtin_prefetch(first, 1);
        __builtin_prefetch(first + 64, 1);
        __builtin_prefetch(reinterpret_cast<const char*>(&m_CachedWorldRotation + 1) - 1, 1);
    }

    // Hierarchy.
    bool SetParent(Transform* newParent, int options = 0);
    Transform* GetParent() const { return ResolveTransform(m_Father); }
    int GetChildrenCount() const { return int(m_Children.size()); }
    Transform* GetChild(int index) const { return ResolveTransform(m_Children[size_t(index)]); }
    const TransformList& GetChildrenInternal() const { return m_Children; }
    Transform* GetRoot();
    int GetDepth() const;
    void RemoveFromParentList();
    void BroadcastMessageToHierarchy(const MessageIdentifier& message, MessageData& data);
    Transform* FindChildByPath(const char* path);
    bool HasAnimationMark() const { return m_AnimationMark != 0; }
    void SetAnimationMark(bool marked) { m_AnimationMark = marked ? 1 : 0; }
    // Cloning builds the copied hierarchy itself: appends the child and sets its
    // parent link, with no notification (the copies are not awake yet).
    void LinkClonedChild(Transform& child);

private:
    // Null for a missing link or one that names another class (left unresolved).
    static Transform* ResolveTransform(TransformReference& reference)
    {
        if (!reference.IsUnresolved())
            return static_cast<Transform*>(reference.GetResolvedObject());
        return ResolveStoredTransform(reference);
    }
    static Transform* ResolveStoredTransform(TransformReference& reference);
    int CacheWorldMatrixBelow(const Transform* parent, int bits);
    // A root's cache from its local values and the running bits; returns the matrix's columns.
    MatrixColumns CacheRootWorldMatrix(int bits);
    // Non-uniform wins over uniform; a mirror survives only an odd number of flipped axes.
    static int AdjustWorldScaleKind(int bits, const Matrix4x4f& world, const Quaternionf& worldRotation)
    {
        if ((bits & kNonUniformScale) != 0)
            bits &= ~kUniformScale;
        if ((bits & kNegativeScale) != 0 && FlipsAnEvenNumberOfAxes(world, worldRotation))
            bits &= ~kNegativeScale;
        return bits;
    }
    __attribute__((noinline)) static bool FlipsAnEvenNumberOfAxes(const Matrix4x4f& world, const Quaternionf& worldRotation);
    // The refresh behind UpdateCachedWorldMatrix, from the parent's cache or up the chain.
    void CacheStaleWorldMatrix();
    // The uncached part of the chain from top down to this transform, parents first.
    __attribute__((noinline)) void CacheWorldMatrixChain(Transform* top);
    int CalculateLocalToWorldMatrixUpward();
    Vector3f LocalToParentSpaceInverse(const Vector3f& point) const;
    Vector3f InverseLocalScale() const;
    void StoreWorldPose(const Vector3f* position, const Quaternionf* rotation, bool normalize);
    bool ListsChild(InstanceID childID) const;

    // What a world-matrix refresh reads and writes comes first and together, so
    // that a pass over many transforms touches as few cache lines as it can.
    Quaternionf m_LocalRotation;
    Vector3f m_LocalPosition;
    Vector3f m_LocalScale;
    mutable TransformReference m_Father;
    uint8_t m_CachedWorldScaleKind;
    uint8_t m_HasCachedWorldMatrix;
    uint8_t m_LocalScaleKind;
    // Set by an animation component's binding on the transforms its curves write.
    uint8_t m_AnimationMark = 0;
    Matrix4x4f m_CachedWorldMatrix;
    // Valid with the cached matrix: children take theirs from it instead of walking to the root.
    Quaternionf m_CachedWorldRotation;
    mutable TransformList m_Children;
};

// Inline in both callers: returned out of line, the columns would go through memory.
__attribute__((always_inline)) inline MatrixColumns Transform::CacheRootWorldMatrix(int bits)
{
    const MatrixColumns columns = m_LocalScaleKind == kUnitScale ? TRSColumns<false>(m_LocalPosition, m_LocalRotation, m_LocalScale)
                                                                 : TRSColumns<true>(m_LocalPosition, m_LocalRotation, m_LocalScale);
    StoreColumns(columns, m_CachedWorldMatrix);
    m_CachedWorldRotation = m_LocalRotation;
    m_CachedWorldScaleKind = uint8_t(AdjustWorldScaleKind(bits | m_LocalScaleKind, m_CachedWorldMatrix, m_CachedWorldRotation));
    m_HasCachedWorldMatrix = 1;
    return columns;
}

__attribute__((always_inline)) inline int Transform::UpdateCachedWorldMatrix(const AABB& box, Matrix4x4f& matrix, AABB& worldBox)
{
    if (!m_HasCachedWorldMatrix && GetParent() == nullptr)
    {
        const MatrixColumns columns = CacheRootWorldMatrix(0);
        StoreColumns(columns, matrix);
        ::new (static_cast<void*>(&worldBox)) AABB(TransformBoundingBox(box, columns));
        return m_CachedWorldScaleKind;
    }
    const int bits = UpdateCachedWorldMatrix();
    ::new (static_cast<void*>(&worldBox)) AABB(TransformBoundingBox(box, m_CachedWorldMatrix));
    matrix = m_CachedWorldMatrix;
    return bits;
}

// True when b is a or one of a's ancestors.
bool IsSelfOrChildOf(const Transform* a, const Transform* b);

// An absolute path ("/Root/a") demands a root object; otherwise any active object may start it.
Transform* FindTransformByScenePath(const char* path);

// The game objects of the transform's direct children, in child order; installed
// as the game objects' child lookup by whoever installs their services.
void CollectTransformChildGameObjects(Corvid::GameObject& gameObject, std::vector<Corvid::GameObject*>& children);
// The same children by instance ID, for walks whose callbacks may destroy them.
std::vector<InstanceID> TransformChildGameObjectIDs(Corvid::GameObject& gameObject);
