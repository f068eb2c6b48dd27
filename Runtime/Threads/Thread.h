#pragma once
#include <pthread.h>
#include <atomic>
#include <cstdint>
#include <ctime>

// Priority classes of engine threads.
enum ThreadPriority
{
    kLowPriority = 0,
    kBelowNormalPriority = 1,
    kNormalPriority = 2,
    kHighPriority = 4
};

typedef pthread_t ThreadHandle;
typedef void* (*ThreadEntryFunction)(void* userData);

// An engine thread over POSIX threads. Every engine thread gets its own temp
// arena while its entry function runs. A started thread must be joined
// before the object is destroyed.
class Thread
{
public:
    Thread();
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // stackSize 0 keeps the system default. The processor hint (-1 for none) is only stored.
    void Start(ThreadEntryFunction entry, void* userData, size_t stackSize = 0, int processorHint = -1);
    // Waits for the thread to end; requestQuit raises the flag that looping entry functions poll.
    void Join(bool requestQuit = false);
    void SetPriority(int priorityClass);

    bool IsRunning() const { return m_Running; }
    bool IsQuitSignaled() const { return m_QuitRequested; }
    int GetPriority() const { return m_PriorityClass; }
    ThreadHandle GetHandle() const { return m_Thread; }

    // Set before Start; the system sees at most its first 15 characters.
    void SetName(const char* name) { m_Name = name; }
    const char* GetName() const { return m_Name; }

private:
    static void* RunThreadBody(void* thread);

    bool HasHandle() const { return m_Thread != ThreadHandle(); }

    ThreadHandle m_Thread;
    int32_t m_CreationPriority;
    int32_t m_ProcessorHint;
    void* m_UserData;
    ThreadEntryFunction m_EntryFunction;
    std::atomic<bool> m_Running;
    std::atomic<bool> m_QuitRequested;
    int32_t m_PriorityClass;
    const char* m_Name;
};

// Scheduling priority of a class on a policy's [minimum, maximum] range:
// below normal lies halfway between the minimum and the creation priority.
int PriorityForClass(int priorityClass, int creationPriority, int minimumPriority, int maximumPriority);

ThreadHandle CurrentThreadHandle();
bool IsCurrentThread(ThreadHandle handle);
// The main thread is recorded at load time; engine start-up records it again.
void SetMainThreadHandle();
ThreadHandle GetMainThreadHandle();

// The sleep interval of ThreadSleep: whole seconds are the floor of the
// value, the fraction is truncated to whole microseconds.
timespec SleepIntervalForSeconds(double seconds);

// Sleeps the calling thread for the given number of seconds.
void ThreadSleep(double seconds);
