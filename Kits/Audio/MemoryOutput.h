#pragma once
#include "Kits/Audio/AudioOutput.h"

#include <atomic>
#include <vector>

namespace Audio
{
// Renders on demand on the caller's thread and keeps what it rendered (tests).
class MemoryOutput : public Output
{
public:
    MemoryOutput(int driverCount, int driverSpeakerMode);

    int GetDriverCount() const override { return m_DriverCount.load(); }
    int GetDriverSpeakerMode(int driver) const override { return m_DriverSpeakerMode; }
    bool Start(BlockSource& source, const OutputFormat& format, std::string& error) override;
    void Stop() override;
    bool TakeDeviceListChange() override { return m_DeviceListChanged.exchange(false); }

    // Mixes count blocks and appends them to the rendered samples.
    void RenderBlocks(int count);
    // Interleaved frames of the output's channels.
    const std::vector<float>& GetRendered() const { return m_Rendered; }
    void ClearRendered() { m_Rendered.clear(); }
    // The next System::Update reports the change.
    void ChangeDevices(int driverCount);

private:
    std::atomic<int> m_DriverCount;
    int m_DriverSpeakerMode;
    std::atomic<bool> m_DeviceListChanged{ false };
    BlockSource* m_Source = nullptr;
    OutputFormat m_Format;
    std::vector<float> m_Rendered;
};
}
