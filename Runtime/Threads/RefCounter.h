#pragma once
#include "Runtime/Threads/Mutex.h"

// A reference count guarded by its own mutex; it starts at 0.
class RefCounter
{
public:
    RefCounter() : m_Count(0) {}

    void Retain()
    {
        Mutex::AutoLock lock(m_Mutex);
        ++m_Count;
    }

    // True when the count is 0 or less afterwards: the owner deletes the object.
    bool Release()
    {
        Mutex::AutoLock lock(m_Mutex);
        return --m_Count <= 0;
    }

private:
    Mutex m_Mutex;
    int m_Count;
};
