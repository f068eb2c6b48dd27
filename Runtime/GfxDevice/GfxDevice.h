#pragma once
#include <cstdint>

// Per-frame draw counters and the frame timing of the statistics.
struct FrameDrawStats
{
    int32_t renderTargetChanges = 0;
    int32_t vertexBufferUploads = 0;
    int32_t vertexBufferUploadBytes = 0;
    int32_t indexBufferUploads = 0;
    int32_t indexBufferUploadBytes = 0;
    int32_t drawCalls = 0;
    int32_t triangles = 0;
    int32_t statisticTriangles = 0;
    int32_t vertices = 0;
    int32_t batches = 0;
    int32_t batchedDrawCalls = 0;
    int32_t batchedTriangles = 0;
    int32_t batchedVertices = 0;
    int64_t drawTime = 0;
    int64_t batchTime = 0;
    int64_t clearTime = 0;
    int32_t screenWidth = 64;
    int32_t screenHeight = 64;
    int32_t screenSamples = 0;
    int32_t screenBytes = 64 * 64 * (4 + (4 + 4) * 1);
    int32_t renderTextureBytes = 0;
    double frameStartTime = 0.0;
    float frameTime = 0.0F;
    bool timingActive = false;
};

// The one abstract graphics device every drawing subsystem talks to. Exactly one
// exists from InitializeGfxDevice to shutdown.
class GfxDevice
{
public:
    GfxDevice() = default;
    GfxDevice(const GfxDevice&) = delete;
    GfxDevice& operator=(const GfxDevice&) = delete;
    virtual ~GfxDevice() = default;

    // Forgets every cached state so that the next set of each applies in full.
    virtual void InvalidateState() = 0;
    // Bracket all drawing of a frame.
    virtual void BeginFrame() = 0;
    virtual void EndFrame() = 0;
    // Shows the back buffer.
    virtual void PresentFrame() = 0;
    // False while the device is lost.
    virtual bool IsValidState() = 0;
    // Called once per frame skipped because the device is lost.
    virtual bool HandleInvalidState() { return true; }
    // Waits until the GPU has finished every command.
    virtual void FinishRendering() = 0;
    // Reads a rectangle of the bound framebuffer as 4-byte RGBA pixels, rows bottom
    // first; false on failure.
    virtual bool ReadPixels(int x, int y, int width, int height, uint8_t* rgba) { return false; }

    // Clears the draw counters; the screen figures and the timing stay.
    void ResetFrameStats();
    void BeginFrameStats();
    void EndFrameStats();
    const FrameDrawStats& GetFrameStats() const { return m_Stats; }

protected:
    FrameDrawStats m_Stats;
};

// Makes the device for a GL context of the given API (1 for ES 1.1, 2 for ES 2.0);
// null when this build has no such device.
typedef GfxDevice* GfxDeviceFactory(int glesAPI);
// The graphics devices install theirs; null removes it.
void SetGfxDeviceFactory(GfxDeviceFactory* factory);
GfxDevice* CreateGLESDevice(int glesAPI);

GfxDevice& GetGfxDevice();
GfxDevice* GetGfxDevicePtr();
void SetGfxDevice(GfxDevice* device);
// Creates the device through the player (CreatePlatformGfxDevice) and makes it current;
// false when none was made.
bool InitializeGfxDevice();
// 0 gamma, 1 linear: fixed once the device exists.
int GetActiveColorSpace();
