/*
 * Mixes blocks straight into the tail of one growing sample buffer, on the thread that asks for
 * them. Samples stay after Stop, and a later Start appends behind them.
 */
#include "Kits/Audio/MemoryOutput.h"

namespace Audio
{
MemoryOutput::MemoryOutput(int driverCount, int driverSpeakerMode)
    : m_DriverCount(driverCount), m_DriverSpeakerMode(driverSpeakerMode)
{
}

bool MemoryOutput::Start(BlockSource& source, const OutputFormat& format, std::string& error)
{
    m_Source = &source;
    m_Format = format;
    return true;
}

void MemoryOutput::Stop()
{
    m_Source = nullptr;
}

void MemoryOutput::RenderBlocks(int count)
{
    if (!m_Source)
        return;
    const size_t blockFloats = size_t(m_Format.blockLength) * size_t(m_Format.channels);
    for (int i = 0; i < count; ++i)
    {
        const size_t at = m_Rendered.size();
        m_Rendered.resize(at + blockFloats);
        m_Source->MixBlock(m_Rendered.data() + at);
    }
}

void MemoryOutput::ChangeDevices(int driverCount)
{
    // The count is stored ahead of the flag, so whoever takes the change already reads the new
    // count.
    m_DriverCount.store(driverCount);
    m_DeviceListChanged.store(true);
}
}
