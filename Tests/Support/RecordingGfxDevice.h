#pragma once
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GfxDevice.h"

// A device that draws nothing and appends each call's name to a trace.
// Clear `valid` to have it report a lost device.
class RecordingGfxDevice : public GfxDevice
{
public:
    explicit RecordingGfxDevice(std::vector<std::string>& trace) : m_Trace(trace) {}

    void InvalidateState() override { m_Trace.push_back("InvalidateState"); }
    void BeginFrame() override { m_Trace.push_back("BeginFrame"); }
    void EndFrame() override { m_Trace.push_back("EndFrame"); }
    void PresentFrame() override { m_Trace.push_back("PresentFrame"); }
    bool IsValidState() override { return valid; }
    bool HandleInvalidState() override
    {
        m_Trace.push_back("HandleInvalidState");
        return true;
    }
    void FinishRendering() override { m_Trace.push_back("FinishRendering"); }

    bool valid = true;

private:
    std::vector<std::string>& m_Trace;
};
