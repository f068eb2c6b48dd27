/*
 * Takes a requested screenshot in three stages. CaptureScreenshot checks the name and fills the
 * single request slot; CaptureScreenshotNow empties it and reads the pixels back; a worker thread
 * then converts, encodes and writes them. The worker uses only its own job, so a new request can
 * be noted meanwhile. The job must outlive the thread, which is why joining and freeing happen
 * together in JoinScreenshotWriter.
 */
#include "Runtime/Misc/CaptureScreenshot.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "Platform/AtomicFileWriter.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char* const kSourceFile = "Runtime/Misc/CaptureScreenshot";
const int kMaxSuperSize = 16;

// A single slot rather than a queue, so a newer request overwrites path and size.
struct PendingRequest
{
    std::string path;
    int superSize = 0;
    bool pending = false;
};
PendingRequest s_Request;

// What the writer owns while it runs: the path and the captured RGBA pixels, rows
// from the bottom of the screen.
struct WriterJob
{
    std::string path;
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};
Thread s_Writer;
std::unique_ptr<WriterJob> s_Job;

void ReportError(const char* message, int line)
{
    ReportLogMessage(message, 0, kSourceFile, line, kLogModeError, 0);
}

// Script text may not leave the documents folder.
bool IsSafeFileName(const std::string& name)
{
    // A NUL would end the path early wherever it is used as a C string.
    if (name.empty() || name[0] == '/' || name.find('\0') != std::string::npos)
        return false;
    size_t start = 0;
    // Checks each component between slashes: "a/../b" is refused at its second one, while "a..b"
    // passes as an ordinary name. The end is clamped to the size, so the last component is checked
    // too and then ends the loop.
    while (start <= name.size())
    {
        const size_t end = std::min(name.find('/', start), name.size());
        if (name.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

// Runs on the worker thread and borrows the job. A failure shows up only in the log, since the
// return value is always null.
void* WriteScreenshot(void* data)
{
    WriterJob& job = *static_cast<WriterJob*>(data);
    // No alpha in the file: the frame's alpha is whatever blending left.
    std::vector<uint8_t> rgb(size_t(job.width) * size_t(job.height) * 3);
    // Rows are tightly packed on both sides, 3 bytes per pixel in the target and 4 in the source.
    BlitImage(ImageReference(job.width, job.height, job.width * 3, kTexFormatRGB24, rgb.data()),
        ImageReference(job.width, job.height, job.width * 4, kTexFormatRGBA32, job.rgba.data()), 0);
    std::vector<uint8_t> png;
    std::string error;
    if (!EncodeImageToPNG(ImageReference(job.width, job.height, job.width * 3, kTexFormatRGB24, rgb.data()), png)
        || !WriteFileAtomically(job.path, png.data(), png.size(), error))
        ReportError("Failed to store screen shot", __LINE__);
    return nullptr;
}

void StartWriter(std::unique_ptr<WriterJob> job)
{
    // One file at a time: the previous one is finished first.
    JoinScreenshotWriter();
    // Must follow the join: replacing the job earlier would free memory a running worker still
    // reads.
    s_Job = std::move(job);
    s_Writer.SetName("Screenshot");
    s_Writer.Start(WriteScreenshot, s_Job.get());
}
}

void CaptureScreenshot(const std::string& fileName, int superSize)
{
    // A refused name returns before the slot is touched, so an earlier pending request stays in
    // force.
    if (!IsSafeFileName(fileName))
    {
        ReportError("Failed to store screen shot", __LINE__);
        return;
    }
    std::string folder = GetDocumentsFolder();
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    s_Request.path = folder + fileName;
    s_Request.superSize = std::clamp(superSize, 0, kMaxSuperSize);
    s_Request.pending = true;
}

bool IsScreenshotRequested()
{
    return s_Request.pending;
}

void CaptureScreenshotNow()
{
    if (!s_Request.pending)
        return;
    // Cleared before the capture, so a failed one is reported once and not retried every frame.
    s_Request.pending = false;
    const Rectf& window = GetRenderManager().GetWindowRect();
    const int x = int(window.x), y = int(window.y), width = int(window.width), height = int(window.height);
    std::unique_ptr<WriterJob> job(new WriterJob());
    // Copied, because a later request may overwrite the slot while the worker is still using the
    // path.
    job->path = s_Request.path;
    job->width = width;
    job->height = height;
    // The clamp comes before the conversion to size_t, where a negative size would turn into a
    // huge one. A 640 by 480 window needs 1228800 bytes.
    job->rgba.resize(size_t(std::max(width, 0)) * size_t(std::max(height, 0)) * 4);
    // An empty window is rejected first, so the device is never asked for zero pixels.
    if (width <= 0 || height <= 0 || !GetGfxDevice().ReadbackPixels(x, y, width, height, job->rgba.data()))
    {
        ReportError("Failed to capture screen shot", __LINE__);
        return;
    }
    StartWriter(std::move(job));
}

void JoinScreenshotWriter()
{
    // A finished writer still holds its thread until joined.
    s_Writer.Join(true);
    // Only after the join, as the thread holds a raw pointer into this job.
    s_Job.reset();
}
