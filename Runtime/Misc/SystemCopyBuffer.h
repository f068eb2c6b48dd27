#pragma once
#include <string>

// The process-wide copy-buffer text, empty at start. Main thread.
std::string GetSystemCopyBuffer();
void SetSystemCopyBuffer(const std::string& text);
