#pragma once
#include "Kits/Audio/AudioOutput.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"

#include <atomic>
#include <vector>

namespace Audio
{
// An output whose mixer thread is paced by the platform clock. On the virtual clock
// each advance mixes, before it returns, every block the clock has reached, so runs
// repeat exactly; on the real clock the thread sleeps to the end of the next block and
// counts the blocks it mixed late.
class PacedOutput : public Output
{
public:
    ~PacedOutput() override;

    bool Start(BlockSource& source, const OutputFormat& format, std::string& error) override;
    void Stop() override;

    uint64_t GetBlocksMixed() const { return m_BlocksMixed.load(); }
    uint64_t GetUnderrunCount() const { return m_Underruns.load(); }

protected:
    virtual bool Open(const OutputFormat& format, std::string& error) { return true; }
    // On the mixer thread.
    virtual void Consume(const float* block, uint32_t frames) = 0;
    virtual void Close() {}

private:
    static void* ThreadEntry(void* output);
    static void OnClockAdvanced(void* output);
    void RunVirtual();
    void RunReal();
    void MixOne();
    // Blocks whose end the clock has reached since the start.
    uint64_t BlocksDue(uint64_t now) const;

    BlockSource* m_Source = nullptr;
    OutputFormat m_Format;
    Thread m_Thread;
    Semaphore m_Wake;
    Semaphore m_Done;
    std::vector<float> m_Block;
    uint64_t m_StartTick = 0;
    bool m_Virtual = false;
    bool m_Running = false;
    std::atomic<bool> m_Quit{ false };
    std::atomic<uint64_t> m_BlocksDue{ 0 };
    std::atomic<uint64_t> m_BlocksMixed{ 0 };
    std::atomic<uint64_t> m_Underruns{ 0 };
};
}
