#include <gtest/gtest.h>
#include <vector>
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/CollectReferencedInstanceIDs.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

namespace
{
// A node of an ownership graph: owned links carry the collector's flag, the
// plain link (an asset it uses) does not.
class Node : public EditorExtension
{
    CORVID_DECLARE_OBJECT_CLASS(Node, EditorExtension, 200)
    CORVID_DECLARE_TRANSFER()
    Node(MemoryLabel label, CreationMode mode) : EditorExtension(label, mode) {}

    std::vector<PPtr<Node>> owned;
    PPtr<Node> used;
};

template<class TransferFunction>
void Node::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(owned, "owned", kMetaCollectedReference);
    transfer.Transfer(used, "used");
}

CORVID_IMPLEMENT_CLASS(Node)
CORVID_IMPLEMENT_TRANSFER(Node)

class CollectorEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        RegisterMaximumClassID(kPlayerClassCount);
        Node::RegisterClass();
        InitializeClassRegistry();
    }
};

::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new CollectorEnvironment);

Node* NewNode()
{
    return static_cast<Node*>(CreateObjectOfClass(Node::kClassID, 0, kMemBaseObject, kCreationModeNormal));
}
}

TEST(CollectReferencedInstanceIDs, FollowsOwnedLinksTransitivelyAndNothingElse)
{
    // root owns a and b; a owns c and points back at root (a cycle); b uses an asset
    // that owns d, which must not be reached; one owned link names a missing object.
    Node* root = NewNode();
    Node* a = NewNode();
    Node* b = NewNode();
    Node* c = NewNode();
    Node* asset = NewNode();
    Node* d = NewNode();
    Node* unrelated = NewNode();
    root->owned = {a, b};
    a->owned = {c, root};
    b->used = asset;
    asset->owned = {d};
    PPtr<Node> missing;
    missing.SetInstanceID(-999998);
    c->owned = {missing};

    std::set<InstanceID> collected;
    CollectReferencedInstanceIDs(*root, collected);
    EXPECT_EQ((std::set<InstanceID>{root->GetInstanceID(), a->GetInstanceID(), b->GetInstanceID(), c->GetInstanceID()}), collected);

    // The set is added to; what it held already is not followed again.
    std::set<InstanceID> fromAsset{unrelated->GetInstanceID()};
    CollectReferencedInstanceIDs(*asset, fromAsset);
    EXPECT_EQ((std::set<InstanceID>{unrelated->GetInstanceID(), asset->GetInstanceID(), d->GetInstanceID()}), fromAsset);

    for (Node* node : {root, a, b, c, asset, d, unrelated})
        DestroyObjectNow(node);
}
