/*
 * Implements the identity and managed-wrapper side of the base object. A wrapper is attached under
 * a strong GC handle, can be reduced to a weak handle so that it may be collected, and can be made
 * strong again if it survived. The pair m_ManagedWrapper and m_GCHandle encodes the state: both
 * set is strong, a handle alone is weak, a pointer alone means no hooks were installed.
 * Destruction unregisters the instance ID and then releases the wrapper.
 */
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"

Object::Object(MemoryLabel label, CreationMode mode)
    : m_InstanceID(kInstanceIDNone)
    , m_MemoryLabel(label)
    , m_FlagBits(0)
    , m_IsPersistent(false)
    , m_GCHandle(0)
    , m_ManagedWrapper(nullptr)
{
}

Object::~Object()
{
    // Callers that need the registry lock hold it around the destruction.
    UnregisterInstanceIDUnlocked(this);
    // A weak handle alone must be freed too.
    if (m_ManagedWrapper != nullptr || m_GCHandle != 0)
        DetachManagedWrapper();
    // Reset last, because unregistering finds the map entry by this ID.
    m_InstanceID = kInstanceIDNone;
}

void Object::RegisterClass()
{
    // Root of the class tree: no base class, and a null factory, so CreateObjectOfClass returns
    // null for this ID.
    RegisterClassInfo(kClassIDObject, kClassIDNone, GetClassNameStatic(), sizeof(Object), nullptr, true);
}

const char* Object::QueryClassName() const
{
    return ClassIDToClassName(GetClassID()).c_str();
}

void Object::DetachManagedWrapper()
{
    const ManagedWrapperHooks* hooks = GetManagedWrapperHooks();
    if (hooks != nullptr)
    {
        // Must come before the handle is freed, since the wrapper's current address is found
        // through it. In the weak state this yields null and just the handle is freed.
        if (ScriptingObject* wrapper = GetManagedWrapper())
            hooks->ClearCachedNativePointer(wrapper);
        if (m_GCHandle != 0)
            hooks->FreeGCHandle(m_GCHandle);
    }
    m_GCHandle = 0;
    m_ManagedWrapper = nullptr;
}

ScriptingObject* Object::GetManagedWrapper() const
{
    // Weak state gives null here even if the wrapper is still alive; MakeWrapperStrong has to
    // attach it again first.
    if (m_ManagedWrapper == nullptr || m_GCHandle == 0)
        return m_ManagedWrapper;
    const ManagedWrapperHooks* hooks = GetManagedWrapperHooks();
    return hooks != nullptr ? hooks->GetGCHandleTarget(m_GCHandle) : nullptr;
}

void Object::SetManagedWrapper(ScriptingObject* wrapper)
{
    if (wrapper == nullptr)
    {
        if (m_ManagedWrapper != nullptr)
            DetachManagedWrapper();
        return;
    }
    // A handle left from an earlier wrapper (strong or weak) would leak.
    if (m_ManagedWrapper != nullptr || m_GCHandle != 0)
        DetachManagedWrapper();
    const ManagedWrapperHooks* hooks = GetManagedWrapperHooks();
    m_GCHandle = hooks != nullptr ? hooks->CreateStrongGCHandle(wrapper) : 0;
    m_ManagedWrapper = wrapper;
}

void Object::MakeWrapperWeak()
{
    const ManagedWrapperHooks* hooks = GetManagedWrapperHooks();
    if (m_GCHandle == 0 || hooks == nullptr)
        return;
    ScriptingObject* target = hooks->GetGCHandleTarget(m_GCHandle);
    // Made while the old handle still exists, so the target stays reachable if that handle is
    // strong.
    GCHandle weakHandle = hooks->CreateWeakGCHandle(target, true);
    DetachManagedWrapper();
    // Stored after detaching, which zeroes both fields; m_ManagedWrapper stays null and so marks
    // the weak state.
    m_GCHandle = weakHandle;
}

bool Object::MakeWrapperStrong()
{
    const ManagedWrapperHooks* hooks = GetManagedWrapperHooks();
    if (m_GCHandle == 0 || hooks == nullptr)
        return false;
    ScriptingObject* target = hooks->GetGCHandleTarget(m_GCHandle);
    hooks->FreeGCHandle(m_GCHandle);
    // Zeroed so that SetManagedWrapper doesn't free the same handle a second time.
    m_GCHandle = 0;
    if (target == nullptr)
        return false;
    SetManagedWrapper(target);
    return true;
}

bool IsClassDerivedFrom(const Object& object, ClassID baseClassID)
{
    return IsClassIDDerivedFrom(object.GetClassID(), baseClassID);
}
