#pragma once
#include "Kits/Audio/PacedOutput.h"

#include <string>

typedef struct sf_private_tag SNDFILE;

namespace Audio
{
// One stereo driver that writes a 32-bit float WAV file as it mixes; the header is
// brought up to date with every block, so a run cut short leaves a readable file.
class WavWriterOutput : public PacedOutput
{
public:
    explicit WavWriterOutput(const std::string& path) : m_Path(path) {}
    ~WavWriterOutput() override;

    int GetDriverCount() const override { return 1; }
    int GetDriverSpeakerMode(int driver) const override { return 2; }

protected:
    bool Open(const OutputFormat& format, std::string& error) override;
    void Consume(const float* block, uint32_t frames) override;
    void Close() override;

private:
    std::string m_Path;
    SNDFILE* m_File = nullptr;
};
}
