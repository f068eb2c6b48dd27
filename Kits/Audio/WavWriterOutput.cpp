#include "Kits/Audio/WavWriterOutput.h"

#include <sndfile.h>

namespace Audio
{
WavWriterOutput::~WavWriterOutput()
{
    Stop();
    Close();
}

bool WavWriterOutput::Open(const OutputFormat& format, std::string& error)
{
    SF_INFO info = {};
    info.samplerate = format.rate;
    info.channels = format.channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    m_File = sf_open(m_Path.c_str(), SFM_WRITE, &info);
    if (!m_File)
    {
        error = sf_strerror(nullptr);
        return false;
    }
    sf_command(m_File, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    // The peak chunk holds the time it was written: without it the same mix makes the same file.
    sf_command(m_File, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    return true;
}

void WavWriterOutput::Consume(const float* block, uint32_t frames)
{
    sf_writef_float(m_File, block, frames);
}

void WavWriterOutput::Close()
{
    if (m_File)
        sf_close(m_File);
    m_File = nullptr;
}
}
