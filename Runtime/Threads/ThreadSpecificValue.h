#pragma once
#include <pthread.h>

// One pointer-sized value per thread through a POSIX thread-specific key;
// null on threads that never set it.
class ThreadSpecificValue
{
public:
    ThreadSpecificValue() { pthread_key_create(&m_Key, nullptr); }
    ~ThreadSpecificValue() { pthread_key_delete(m_Key); }
    ThreadSpecificValue(const ThreadSpecificValue&) = delete;
    ThreadSpecificValue& operator=(const ThreadSpecificValue&) = delete;

    void* GetValue() const { return pthread_getspecific(m_Key); }
    void SetValue(void* value) { pthread_setspecific(m_Key, value); }

private:
    pthread_key_t m_Key;
};
