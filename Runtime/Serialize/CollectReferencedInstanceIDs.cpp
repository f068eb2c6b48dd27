/*
 * Walks owned references recursively: each newly recorded object is run through a remap transfer
 * that uses this same collector as its functor, and IDs are returned unchanged so the references
 * stay as they are.
 */
#include "Runtime/Serialize/CollectReferencedInstanceIDs.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"

int32_t IDCollectorFunctor::GenerateInstanceID(int32_t instanceID, int32_t metaFlags)
{
    if ((metaFlags & kMetaCollectedReference) == 0)
        return instanceID;
    Object* object = ResolveObjectReference(instanceID);
    if (object == nullptr)
        return instanceID;
    // Only the first insertion descends, which ends the walk when objects refer to each other.
    if (m_Collected->insert(instanceID).second)
    {
        ReferenceRemapTransfer transfer(*this, 0, false);
        object->TransferRemap(transfer);
    }
    return instanceID;
}

void CollectReferencedInstanceIDs(Object& object, std::set<InstanceID>& collected)
{
    IDCollectorFunctor collector(collected);
    collector.GenerateInstanceID(object.GetInstanceID(), kMetaCollectedReference);
}
