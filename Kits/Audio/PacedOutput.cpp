/*
 * Turns the clock time since Start into a number of blocks due, and mixes on its own thread until
 * that many are done. Start picks the virtual or the real clock once for the whole run. On the
 * virtual clock, the listener passes a target and wakes the thread through one semaphore, then
 * waits on the other for the answer.
 */
#include "Kits/Audio/PacedOutput.h"

#include "Kits/Audio/AudioKitSettings.h"
#include "Platform/PlatformClock.h"

#include <algorithm>

namespace Audio
{
PacedOutput::~PacedOutput()
{
    Stop();
}

bool PacedOutput::Start(BlockSource& source, const OutputFormat& format, std::string& error)
{
    // Opening comes first, so a failure returns before a thread or listener exists.
    if (!Open(format, error))
        return false;
    m_Source = &source;
    m_Format = format;
    m_Block.assign(size_t(format.blockLength) * size_t(format.channels), 0.0f);
    m_Quit.store(false);
    m_BlocksMixed.store(0);
    m_Underruns.store(0);
    m_StartTick = PlatformGetTickCount();
    m_BlocksDue.store(0);
    m_Virtual = PlatformIsVirtualClockEnabled();
    m_Thread.SetName("AudioMixer");
    m_Thread.Start(&PacedOutput::ThreadEntry, this);
    m_Running = true;
    if (m_Virtual)
        PlatformSetVirtualClockAdvanceListener(&PacedOutput::OnClockAdvanced, this);
    return true;
}

void PacedOutput::Stop()
{
    if (!m_Running)
        return;
    // The listener goes before the thread does: an advance arriving later would wait for a done
    // signal that nobody sends.
    if (m_Virtual)
        PlatformSetVirtualClockAdvanceListener(nullptr, nullptr);
    m_Quit.store(true);
    m_Wake.Signal();
    m_Thread.Join(true);
    m_Running = false;
    Close();
}

uint64_t PacedOutput::BlocksDue(uint64_t now) const
{
    if (now <= m_StartTick)
        return 0;
    // Ticks are nanoseconds. At 48000 Hz a 64-bit product would overflow after about 4.4 days. One
    // second gives 48000 frames, which is 46 whole blocks of 1024.
    const unsigned __int128 frames = (unsigned __int128)(now - m_StartTick) * unsigned(m_Format.rate) / 1000000000u;
    return uint64_t(frames / m_Format.blockLength);
}

void* PacedOutput::ThreadEntry(void* output)
{
    PacedOutput* self = static_cast<PacedOutput*>(output);
    RunKitThread([self] {
        if (self->m_Virtual)
            self->RunVirtual();
        else
            self->RunReal();
    });
    return nullptr;
}

void PacedOutput::MixOne()
{
    m_Source->MixBlock(m_Block.data());
    Consume(m_Block.data(), m_Format.blockLength);
    m_BlocksMixed.fetch_add(1);
}

void PacedOutput::OnClockAdvanced(void* output)
{
    PacedOutput* self = static_cast<PacedOutput*>(output);
    self->m_BlocksDue.store(self->BlocksDue(PlatformGetTickCount()));
    self->m_Wake.Signal();
    self->m_Done.WaitForSignal();
}

void PacedOutput::RunVirtual()
{
    for (;;)
    {
        m_Wake.WaitForSignal();
        if (m_Quit.load())
            return;
        while (m_BlocksMixed.load() < m_BlocksDue.load())
            MixOne();
        // Signalled even when no block was due, because the advancing thread waits either way.
        m_Done.Signal();
    }
}

void PacedOutput::RunReal()
{
    const double blockSeconds = double(m_Format.blockLength) / double(m_Format.rate);
    while (!m_Quit.load())
    {
        const uint64_t due = BlocksDue(PlatformGetTickCount());
        const uint64_t mixed = m_BlocksMixed.load();
        if (mixed >= due)
        {
            // Sleep to the end of the next block, waking early for a stop.
            m_Wake.WaitForSignal(blockSeconds);
            continue;
        }
        // One block due is on time; two or more means this one is late.
        if (due - mixed > 1)
            m_Underruns.fetch_add(1);
        MixOne();
        // Far behind (a stalled machine): pick up from now rather than racing to catch up.
        if (due - mixed > 8)
            m_BlocksMixed.store(due);
    }
}
}
