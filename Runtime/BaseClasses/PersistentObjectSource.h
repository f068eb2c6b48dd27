#pragma once
#include "Runtime/BaseClasses/InstanceID.h"

class Object;

// What the object registry needs of the persistent manager: objects that live
// in data files, loaded on demand. Until a source is installed nothing is loadable.
class PersistentObjectSource
{
public:
    virtual ~PersistentObjectSource() {}
    // Main thread: reads, integrates and wakes (mode 1) the object; null when no file holds it.
    virtual Object* LoadObject(InstanceID instanceID) = 0;
    // Any other thread: the loading-thread load.
    virtual Object* LoadObjectOnLoadingThread(InstanceID instanceID) = 0;
    virtual bool IsObjectAvailable(InstanceID instanceID) = 0;
    // The object is being destroyed: forget its place in its file.
    virtual void MakeObjectUnpersistent(InstanceID instanceID) = 0;
};

// Null uninstalls. The source must outlive its installation.
void SetPersistentObjectSource(PersistentObjectSource* source);
PersistentObjectSource* GetPersistentObjectSource();
