#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Allocator/MemoryLabel.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/BaseClasses/ManagedWrapperHooks.h"

class BinaryWriteTransfer;
class BinaryReadTransfer;
class ReferenceRemapTransfer;
class TypeTreeGenerateTransfer;

// WakeUp modes: the two load modes share bit 0.
enum WakeUpMode
{
    kWakeUpInactiveGameObject = 0,
    kWakeUpLoadedOnMainThread = 1,
    kWakeUpIntegratedFromLoadingThread = 3,
    kWakeUpCreatedByCode = 4,
    kWakeUpActivated = 8,
    kWakeUpLoadedBit = 1
};

enum
{
    kObjectFlagsMask = 0xF,
    kObjectFlagDontUnload = 4,
    kObjectFlagsBrokenComponent = 13
};

// Base of every engine object: identity, allocation label, persistence and the
// link to the managed wrapper. Objects never own one another; they name each
// other by instance ID.
class Object
{
public:
    static constexpr ClassID kClassID = kClassIDObject;
    static const char* GetClassNameStatic() { return "Object"; }
    static void RegisterClass();

    Object(MemoryLabel label, CreationMode mode);
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    virtual void WakeUp(int mode) {}
    virtual void WakeUpOnLoadingThread() {}
    virtual void CheckConsistency() {}
    virtual void ResetToDefaults() {}
    virtual void ResetToSceneDefaults() {}
    virtual const char* GetName() const { return ""; }
    virtual void SetName(const char* name) {}
    virtual void ClearBaseLinks() { m_FlagBits &= ~kObjectFlagsMask; }
    virtual bool SkipsCollectorTraversal() const { return false; }
    virtual ClassID GetClassID() const { return kClassIDObject; }
    virtual void SetObjectFlags(int flags) { m_FlagBits = uint16_t((m_FlagBits & ~kObjectFlagsMask) | (flags & kObjectFlagsMask)); }
    virtual size_t EstimateMemoryUsage() const { return 0; }
    virtual bool IsScriptBacked() const { return false; }
    virtual void TransferWrite(BinaryWriteTransfer& transfer) {}
    virtual void TransferRead(BinaryReadTransfer& transfer) {}
    virtual void TransferRemap(ReferenceRemapTransfer& transfer) {}
    virtual void TransferTypeTree(TypeTreeGenerateTransfer& transfer) {}
    // Object has no fields; subclasses call their base's Transfer first.
    template<class TransferFunction> void Transfer(TransferFunction& transfer) {}

    InstanceID GetInstanceID() const { return m_InstanceID; }
    // Only the registry and the persistent manager hand out IDs.
    void SetInstanceID(InstanceID instanceID) { m_InstanceID = instanceID; }

    bool IsPersistent() const { return m_IsPersistent; }
    void SetIsPersistent(bool persistent) { m_IsPersistent = persistent; }

    MemoryLabel GetMemoryLabel() const { return m_MemoryLabel; }

    int GetObjectFlags() const { return m_FlagBits & kObjectFlagsMask; }
    // The unused-asset collector's 8 bits above the object flags.
    int GetCollectorMark() const { return m_FlagBits >> 4; }
    void SetCollectorMark(int mark) { m_FlagBits = uint16_t((m_FlagBits & kObjectFlagsMask) | ((mark & 0xFF) << 4)); }

    // The registered name of this object's class.
    const char* QueryClassName() const;

    // Attaches a wrapper under a strong GC handle; null detaches the current one.
    void SetManagedWrapper(ScriptingObject* wrapper);
    // Where the wrapper is now: the collector moves it, so it is found through the handle.
    ScriptingObject* GetManagedWrapper() const;
    GCHandle GetGCHandle() const { return m_GCHandle; }
    // Lets an unreferenced wrapper die: only a weak handle is kept.
    void MakeWrapperWeak();
    // Returns whether the wrapper still existed and was attached again.
    bool MakeWrapperStrong();

private:
    void DetachManagedWrapper();

    InstanceID m_InstanceID;
    MemoryLabel m_MemoryLabel;
    uint16_t m_FlagBits;
    bool m_IsPersistent;
    GCHandle m_GCHandle;
    // Set while a strong wrapper is attached; its address itself only serves without hooks.
    ScriptingObject* m_ManagedWrapper;
};

bool IsClassDerivedFrom(const Object& object, ClassID baseClassID);
