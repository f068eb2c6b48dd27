#pragma once
#include <string>

// Screenshots a script asks for: the request is only noted, the picture is taken from
// the frame buffer when the next frame is presented, and a worker thread encodes it as
// PNG and writes it into the documents folder, so that the frame loop never waits for
// the file system.

// The file name is relative to the documents folder: an empty name, an absolute path,
// a ".." component or a NUL is refused. superSize is clamped to 0 to 16. A request
// made while another is pending replaces it.
void CaptureScreenshot(const std::string& fileName, int superSize);
bool IsScreenshotRequested();
// Once per presented frame while a request is pending, with the frame buffer bound.
void CaptureScreenshotNow();
// Waits for the file being written; at shutdown.
void JoinScreenshotWriter();
