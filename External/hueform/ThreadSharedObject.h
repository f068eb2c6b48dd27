#pragma once
#include <cstdint>
#include "Runtime/Threads/AtomicOps.h"

// Reference-counted base of the objects that shaders and materials share. The
// count is the only state that other threads touch; it starts at 1.
class ThreadSharedObject
{
public:
    ThreadSharedObject() = default;
    ThreadSharedObject(const ThreadSharedObject&) = delete;
    ThreadSharedObject& operator=(const ThreadSharedObject&) = delete;
    virtual ~ThreadSharedObject() = default;

    void AddRef() { AtomicIncrement(&m_RefCount); }
    // Deletes the object when the last reference goes.
    void Release()
    {
        if (AtomicDecrement(&m_RefCount) == 0)
            delete this;
    }
    int32_t GetRefCount() const { return m_RefCount; }

private:
    volatile int32_t m_RefCount = 1;
};
