/*
 * Checks what becomes of a transform's pose and links in serialization: the byte layout, the type
 * tree, the remapping of instance IDs and the handling of loaded links. Links are stored as
 * instance IDs, so tests can replace the link part of a written buffer and read it back to create
 * links that the normal setters would not make. CheckConsistency then has to repair them, or
 * lookups have to cope with them. Loose transforms belong to no fixture list and are destroyed by
 * the test that makes them.
 */
#include <cstring>
#include "TransformTestSupport.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Serialize/GenerateIDFunctor.h"
#include "Runtime/Serialize/SerializeTestSupport.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

using Strings = std::vector<std::string>;

namespace
{
template<class T>
T ValueAt(const Bytes& bytes, size_t offset)
{
    T value;
    // Copying the bytes works at any offset, aligned or not. The caller must keep the offset plus
    // sizeof(T) inside the buffer.
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// Far from the run-time IDs, so a remapped link resolves to nothing.
const int32_t kShift = 1000000;

struct AddingFunctor : GenerateIDFunctor
{
    std::vector<std::pair<int32_t, int32_t>> seen;
    int32_t GenerateInstanceID(int32_t instanceID, int32_t metaFlags) override
    {
        seen.push_back({instanceID, metaFlags});
        // Zero stays zero, so an empty link is not turned into one that names an object.
        return instanceID == 0 ? 0 : instanceID + kShift;
    }
};

Transform* NewLooseTransform()
{
    // The result has no game object and is not in m_Made, so DestroyAll does not reach it.
    return static_cast<Transform*>(CreateObjectOfClass(kClassIDTransform, 0, kMemBaseObject, kCreationModeNormal));
}
}

TEST_F(TransformTest, BinaryRoundTripKeepsPoseAndLinks)
{
    Transform* parent = Make("Parent");
    Transform* source = Make("Source", parent);
    Transform* first = Make("First", source);
    Transform* second = Make("Second", source);
    source->SetLocalTRS(Vector3f(1, 2, 3), NormalizeQuaternion(Quaternionf(0.1F, 0.2F, 0.3F, 0.9F)), Vector3f(1, -2, 1));

    const Bytes bytes = WriteObjectFields(*source, 0);
    // Game object link, rotation, position, scale, two children, parent.
    ASSERT_EQ(8u + 16u + 12u + 12u + 4u + 2u * 8u + 8u, bytes.size());
    // The rotation starts after the 8-byte game object link, and w is its fourth float, at 8 + 12
    // = 20. The child count follows at 8 + 16 + 12 + 12 = 48, the two links at 52 and 60, and the
    // parent at 68, which ends the buffer at 76.
    EXPECT_EQ(source->GetLocalRotation().w, ValueAt<float>(bytes, 8 + 12));
    EXPECT_EQ(2, ValueAt<int32_t>(bytes, 48));
    EXPECT_EQ(first->GetInstanceID(), ValueAt<int32_t>(bytes, 52));
    EXPECT_EQ(second->GetInstanceID(), ValueAt<int32_t>(bytes, 60));
    EXPECT_EQ(parent->GetInstanceID(), ValueAt<int32_t>(bytes, 68));

    Transform* copy = NewLooseTransform();
    // The returned count equals the buffer size, so reading consumed exactly what writing
    // produced.
    EXPECT_EQ(bytes.size(), ReadObjectFields(bytes, *copy, 0));
    EXPECT_EQ(source->GetLocalRotation(), copy->GetLocalRotation());
    EXPECT_EQ(source->GetLocalPosition(), copy->GetLocalPosition());
    EXPECT_EQ(source->GetLocalScale(), copy->GetLocalScale());
    // Reading recomputes the local kind.
    EXPECT_EQ(kNonUniformScale | kNegativeScale, copy->GetLocalScaleType());
    EXPECT_EQ(parent, copy->GetParent());
    ASSERT_EQ(2, copy->GetChildrenCount());
    EXPECT_EQ(first, copy->GetChild(0));
    EXPECT_EQ(second, copy->GetChild(1));
    DestroyObjectNow(copy);
}

TEST_F(TransformTest, LeavingOutLinksDropsChildrenAndParent)
{
    Transform* parent = Make("Parent");
    Transform* source = Make("Source", parent);
    Make("Child", source);
    source->SetLocalScale(Vector3f(3, 3, 3));

    const Bytes bytes = WriteObjectFields(*source, kTransferLeaveOutLinks);
    // Only the pose is left, 40 bytes; the game object link at the front is gone too.
    ASSERT_EQ(16u + 12u + 12u, bytes.size());

    Transform* copy = NewLooseTransform();
    // Reading needs the same flag as writing. Without it the first 8 bytes of the rotation would
    // be taken for the game object link.
    EXPECT_EQ(bytes.size(), ReadObjectFields(bytes, *copy, kTransferLeaveOutLinks));
    EXPECT_EQ(Vector3f(3, 3, 3), copy->GetLocalScale());
    EXPECT_EQ(kUniformScale, copy->GetLocalScaleType());
    EXPECT_EQ(nullptr, copy->GetParent());
    EXPECT_EQ(0, copy->GetChildrenCount());
    DestroyObjectNow(copy);
}

TEST_F(TransformTest, TypeTreeNamesTheFieldsAndTheirFlags)
{
    Transform* transform = Make("Typed");
    TypeTree tree;
    TypeTreeGenerateTransfer transfer(tree, 0, transform, sizeof(Transform));
    transform->TransferTypeTree(transfer);

    EXPECT_EQ("Transform", tree.m_Type);
    struct Field
    {
        const char* path;
        const char* type;
        int32_t metaFlags;
    };
    const Field fields[] = {
        {"m_LocalRotation", "Quaternionf", 0x800},
        {"m_LocalPosition", "Vector3f", 0x800},
        {"m_LocalScale", "Vector3f", 0x800},
        {"m_Children.Array.data", "PPtr<Transform>", 0},
        {"m_Father", "PPtr<Transform>", 0x10001},
    };
    for (const Field& field : fields)
    {
        const TypeTree* node = FindInTypeTree(tree, field.path);
        ASSERT_NE(nullptr, node) << field.path;
        EXPECT_EQ(field.type, node->m_Type) << field.path;
        // Only the listed bits are required and others may be set as well, so an entry of 0 makes
        // no demand on the flags.
        EXPECT_EQ(field.metaFlags, node->m_MetaFlag & field.metaFlags) << field.path;
    }
    const TypeTree* children = FindInTypeTree(tree, "m_Children");
    ASSERT_NE(nullptr, children);
    EXPECT_EQ(0x10041, children->m_MetaFlag & 0x10041);

    TypeTree withoutLinks;
    // The flag changes the tree in the same way as the bytes, so the described layout keeps
    // matching the written one.
    TypeTreeGenerateTransfer leaveOut(withoutLinks, kTransferLeaveOutLinks, transform, sizeof(Transform));
    transform->TransferTypeTree(leaveOut);
    EXPECT_EQ(nullptr, FindInTypeTree(withoutLinks, "m_Children"));
    EXPECT_EQ(nullptr, FindInTypeTree(withoutLinks, "m_Father"));
}

TEST_F(TransformTest, RemapVisitsChildrenAndParentWithTheirFlags)
{
    Transform* parent = Make("Parent");
    Transform* source = Make("Source", parent);
    Transform* child = Make("Child", source);
    // The IDs are read before the remap, because afterwards the links name shifted IDs and no
    // longer lead to these objects.
    const InstanceID parentID = parent->GetInstanceID();
    const InstanceID childID = child->GetInstanceID();
    const InstanceID gameObjectID = source->GetGameObject().GetInstanceID();

    AddingFunctor functor;
    ReferenceRemapTransfer transfer(functor, 0, true);
    source->TransferRemap(transfer);
    // The functor sees the links in the order in which the fields are written: game object,
    // children, parent.
    const std::vector<std::pair<int32_t, int32_t>> expected = {
        {gameObjectID, 0x10041}, {childID, 0x10041}, {parentID, 0x10001}};
    EXPECT_EQ(expected, functor.seen);

    // Written back, the links name the remapped IDs until they resolve.
    EXPECT_EQ(childID + kShift, TaggedObjectRefToInstanceID(source->GetChildrenInternal()[0]));
}

TEST_F(TransformTest, CheckConsistencyRepairsBrokenLinks)
{
    Transform* parent = Make("Parent");
    Transform* adopted = Make("Adopted");
    Transform* stray = Make("Stray", adopted);
    Transform* loaded = Make("Loaded");

    // Loaded data: its parent does not list it; one child is gone, one has another parent.
    Transform* missing = NewLooseTransform();
    // Creating and destroying a transform gives an ID of the right form that no longer names a
    // live object.
    const InstanceID missingID = missing->GetInstanceID();
    DestroyObjectNow(missing);
    // Each link takes two integers, the ID and a zero, 8 bytes in all. The first pair is not used:
    // the copy below starts at index 2 and takes the missing child, the stray child and the
    // parent.
    const int32_t instanceIDs[] = {0, 0, missingID, 0, stray->GetInstanceID(), 0, parent->GetInstanceID(), 0};
    Bytes bytes = WriteObjectFields(*loaded, 0);
    // Keeps the game object link and the 40 bytes of pose, and cuts off the old count and links.
    // Count and three links then bring the buffer to 48 + 4 + 24 = 76 bytes.
    bytes.resize(8 + 40);
    const int32_t childCount = 2;
    bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&childCount), reinterpret_cast<const uint8_t*>(&childCount) + 4);
    bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(instanceIDs + 2), reinterpret_cast<const uint8_t*>(instanceIDs + 8));
    ASSERT_EQ(bytes.size(), ReadObjectFields(bytes, *loaded, 0));

    LogCapture errors;
    loaded->CheckConsistency();
    EXPECT_EQ(0, loaded->GetChildrenCount());
    ASSERT_EQ(2u, errors.Entries().size());
    EXPECT_EQ("CheckConsistency: Transform child can't be loaded", errors.Entries()[0].message);
    // The gone child has no object to point at, so the message names the loaded transform; for the
    // stray child below it names the child itself.
    EXPECT_EQ(loaded->GetInstanceID(), errors.Entries()[0].instanceID);
    EXPECT_EQ("CheckConsistency: Transform child has another parent", errors.Entries()[1].message);
    EXPECT_EQ(stray->GetInstanceID(), errors.Entries()[1].instanceID);
    EXPECT_EQ("Runtime/Graphics/Transform", errors.Entries()[1].file);
    // Its parent lists it again.
    ASSERT_EQ(1, parent->GetChildrenCount());
    EXPECT_EQ(loaded, parent->GetChild(0));
    // The dispute goes to the parent the child itself names: Stray stays with Adopted, and only
    // the loaded transform's list is corrected.
    EXPECT_EQ(adopted, stray->GetParent());
    EXPECT_EQ(1, adopted->GetChildrenCount());
}

TEST_F(TransformTest, LinksNamingAnotherClassResolveToNoTransformAndStayStored)
{
    Transform* loaded = Make("Loaded");
    const InstanceID gameObjectID = Make("Other")->GetGameObjectPtr()->GetInstanceID();
    // Loaded data whose only child and parent name a game object.
    const int32_t instanceIDs[] = {gameObjectID, 0, gameObjectID, 0};
    Bytes bytes = WriteObjectFields(*loaded, 0);
    bytes.resize(8 + 40);
    const int32_t childCount = 1;
    bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&childCount), reinterpret_cast<const uint8_t*>(&childCount) + 4);
    bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(instanceIDs), reinterpret_cast<const uint8_t*>(instanceIDs + 4));
    ASSERT_EQ(bytes.size(), ReadObjectFields(bytes, *loaded, 0));

    // The second pass makes sure the first lookup left nothing behind that makes a later one
    // accept the game object.
    for (int pass = 0; pass < 2; ++pass)
    {
        EXPECT_EQ(nullptr, loaded->GetParent()) << pass;
        EXPECT_EQ(nullptr, loaded->GetChild(0)) << pass;
        EXPECT_EQ(0, loaded->GetDepth()) << pass;
    }
    // The stored ID survives the failed lookups, so the link is not wiped merely by being read.
    EXPECT_EQ(gameObjectID, TaggedObjectRefToInstanceID(loaded->GetChildrenInternal()[0]));
    // Nothing walks into the game object as if it were a transform.
    ExpectNear(Vector3f::zero, loaded->GetPosition());
    // Position, message and matrix each follow the links in their own way. With no usable parent
    // the transform counts as a root at its default pose, hence zero and identity.
    loaded->SendTransformChanged(kPositionChanged);
    ExpectNear(Matrix4x4f::identity, loaded->GetLocalToWorldMatrix());
}

TEST_F(TransformTest, WakeUpAfterLoadingSendsNothing)
{
    Transform* transform = Make("Woken");
    // Fills the cache so that the check after waking shows it was dropped and not just empty from
    // the start.
    transform->GetLocalToWorldMatrix();
    g_TransformChanges.clear();
    transform->WakeUp(kWakeUpLoadedOnMainThread);
    EXPECT_TRUE(g_TransformChanges.empty());
    EXPECT_FALSE(transform->HasCachedWorldMatrix());
    // A transform created by code does announce itself, with 11 for position, rotation and scale,
    // but without the parent bit 32.
    transform->WakeUp(kWakeUpCreatedByCode);
    EXPECT_EQ(Strings{"Woken:11"}, g_TransformChanges);
}
