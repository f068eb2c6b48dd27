#include "MonoTestSupport.h"

#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Mono/AttachedThreads.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
    // Records whether the loading thread could run script code.
    class DomainProbe : public PreloadManagerOperation
    {
    public:
        void Perform() override
        {
            m_SawDomain = mono_domain_get() != nullptr;
            m_Done = true;
        }
        std::atomic<bool> m_SawDomain{ false };
    };

    // Runs one probe through a fresh manager and stops it.
    bool LoadingThreadSawDomain()
    {
        PreloadManager manager;
        DomainProbe* probe = new DomainProbe();
        manager.AddToQueue(probe);
        manager.WaitForAllAsyncOperationsToComplete();
        manager.Stop();
        const bool saw = probe->m_SawDomain;
        EXPECT_TRUE(probe->IsDone());
        probe->Release();
        return saw;
    }

    // Takes every attached-thread slot until released.
    class SlotHolders
    {
    public:
        SlotHolders()
        {
            for (int i = 0; i < kMaxAttachedThreads; ++i)
            {
                m_Threads.emplace_back([this] {
                    const bool attached = AttachNativeThread(mono_get_root_domain()) != nullptr;
                    m_Attached += attached;
                    ++m_Tried;
                    while (!m_Release)
                        std::this_thread::yield();
                    if (attached)
                        DetachNativeThread();
                });
            }
            while (m_Tried < kMaxAttachedThreads)
                std::this_thread::yield();
        }
        ~SlotHolders()
        {
            m_Release = true;
            for (std::thread& thread : m_Threads)
                thread.join();
        }

        int Attached() const { return m_Attached; }

    private:
        std::vector<std::thread> m_Threads;
        std::atomic<int> m_Attached{ 0 };
        std::atomic<int> m_Tried{ 0 };
        std::atomic<bool> m_Release{ false };
    };
}

TEST(PreloadThread, AttachesToTheRuntimeOnceAndDetachesWhenItStops)
{
    EXPECT_TRUE(LoadingThreadSawDomain());
    // Its slot is free again: four other threads fit.
    SlotHolders holders;
    EXPECT_EQ(holders.Attached(), kMaxAttachedThreads);
}

TEST(PreloadThread, AFailedAttachIsReportedAndTheWorkStillRuns)
{
    SlotHolders holders;
    ASSERT_EQ(holders.Attached(), kMaxAttachedThreads);
    LogCapture log;
    EXPECT_FALSE(LoadingThreadSawDomain());
    EXPECT_EQ(log.Count("The loading thread could not attach to the managed runtime"), 1);
}

TEST(PreloadThread, ScriptReloadWaitsForPendingLoads)
{
    DomainProbe* probe = new DomainProbe();
    GetPreloadManager().AddToQueue(probe);
    TestManagerPtr manager = NewTestManager();
    manager->GetAssemblyNames() = TestModuleNames();
    ConsoleCapture console;
    manager->ReloadAssembly(manager->ChooseModulesToLoad());
    console.Finish();
    EXPECT_TRUE(probe->IsDone());
    probe->Release();
    DeletePreloadManager();
}
