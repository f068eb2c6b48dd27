/*
 * Turns a tagged word into an object or an ID; only the first direction can load.
 */
#include "Runtime/BaseClasses/TaggedObjectRef.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"

Object* ResolveTaggedObjectRef(TaggedObjectRef& reference)
{
    // A failed resolve stores null: the ID is then gone from the word, and later calls do not try
    // again.
    if (reference.IsUnresolved())
        reference.SetObject(ResolveObjectReference(reference.GetUnresolvedInstanceID()));
    Object* object = reference.GetResolvedObject();
    if (object != nullptr)
        __builtin_prefetch(object);
    return object;
}

InstanceID TaggedObjectRefToInstanceID(const TaggedObjectRef& reference)
{
    if (reference.IsUnresolved())
        return reference.GetUnresolvedInstanceID();
    Object* object = reference.GetResolvedObject();
    return object != nullptr ? object->GetInstanceID() : kInstanceIDNone;
}
