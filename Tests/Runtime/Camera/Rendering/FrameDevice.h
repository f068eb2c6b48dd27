/*
 * Adds frame recording on top of FakeSurfaceDevice. The setters keep the current scissor and
 * viewport here, and Clear copies the scissor into its own record, so the order of the device
 * calls decides what a record holds. The trace vector is held by reference and has to outlive the
 * device.
 */
#pragma once
#include <string>
#include <vector>
#include "Tests/Support/FakeSurfaceDevice.h"

// Records what a camera's frame asks of the device: clears with their bits and
// colour, the scissor and viewport rectangles, the ambient and the immediate-mode
// primitives, in the trace.
class FrameDevice : public FakeSurfaceDevice
{
public:
    struct ClearCall
    {
        uint32_t bits;
        float color[4];
        bool scissored;
        int scissor[4];
    };

    explicit FrameDevice(std::vector<std::string>& trace) : FakeSurfaceDevice(trace), m_FrameTrace(trace) {}

    void Clear(uint32_t flags, const float color[4], float depth, int stencil) override
    {
        // The rectangle is copied even while the scissor is off: DisableScissor leaves the last
        // one in place, so read scissor only when scissored is true.
        ClearCall call{flags, {color[0], color[1], color[2], color[3]}, m_Scissored, {m_Scissor[0], m_Scissor[1], m_Scissor[2], m_Scissor[3]}};
        clears.push_back(call);
        m_FrameTrace.push_back("Clear");
    }
    void SetScissorRect(int x, int y, int width, int height) override
    {
        m_Scissored = true;
        m_Scissor[0] = x;
        m_Scissor[1] = y;
        m_Scissor[2] = width;
        m_Scissor[3] = height;
    }
    void DisableScissor() override { m_Scissored = false; }
    bool IsScissorEnabled() const override { return m_Scissored; }
    void SetViewport(int x, int y, int width, int height) override
    {
        FakeSurfaceDevice::SetViewport(x, y, width, height);
        viewport[0] = x;
        viewport[1] = y;
        viewport[2] = width;
        viewport[3] = height;
    }
    void GetViewport(int values[4]) const override { std::copy(viewport, viewport + 4, values); }
    void ImmediateBegin(int primitive) override
    {
        m_FrameTrace.push_back("ImmediateBegin");
        // One entry goes into both lists per Begin, so index i names the same batch in each;
        // matrices set after Begin are not seen.
        immediateProjections.push_back(GetProjectionMatrix());
        immediateWorlds.push_back(GetWorldMatrix());
    }
    // Counts over the whole life of the device, not per batch.
    void ImmediateVertex(float x, float y, float z) override { ++immediateVertices; }
    void ImmediateEnd() override { m_FrameTrace.push_back("ImmediateEnd"); }

    std::vector<ClearCall> clears;
    std::vector<Matrix4x4f> immediateProjections;
    std::vector<Matrix4x4f> immediateWorlds;
    int immediateVertices = 0;
    int viewport[4] = {};

private:
    std::vector<std::string>& m_FrameTrace;
    bool m_Scissored = false;
    int m_Scissor[4] = {};
};
