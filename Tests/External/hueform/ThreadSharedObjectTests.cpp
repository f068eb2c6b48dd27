/*
 * Checks that a reference count shared by several threads neither loses an update nor deletes its
 * object early or twice. The subclass counts destructions in an atomic that outlives it, so the
 * result can still be read once the object is gone.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <vector>
#include "External/hueform/ThreadSharedObject.h"

namespace
{
class CountedShared : public ThreadSharedObject
{
public:
    explicit CountedShared(std::atomic<int>& deletions) : m_Deletions(deletions) {}
    ~CountedShared() override { m_Deletions.fetch_add(1); }

private:
    std::atomic<int>& m_Deletions;
};

TEST(ThreadSharedObject, ReferencesTakenAndDroppedOnManyThreadsDeleteOnce)
{
    std::atomic<int> deletions{0};
    CountedShared* shared = new CountedShared(deletions);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([shared] {
            for (int i = 0; i < 20000; ++i)
            {
                shared->AddRef();
                shared->AddRef();
                shared->Release();
                shared->Release();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Each loop pass takes two references and drops two, so only the one held since construction
    // is left. The Release below drops it and must delete the object.
    EXPECT_EQ(1, shared->GetRefCount());
    EXPECT_EQ(0, deletions.load());
    shared->Release();
    EXPECT_EQ(1, deletions.load());
}
}
