#pragma once
#include <cstddef>
#include <string>

// Replaces the file at path with the given bytes so that a crash or power loss
// at any moment leaves either the complete old or the complete new file: the
// bytes go to "<path>.tmp", are flushed to disk, and the temporary file is
// renamed over path, then the folder is flushed so the rename itself lasts.
// One writer per path at a time. On failure returns false with a reason in
// error; the old file is untouched.
bool WriteFileAtomically(const std::string& path, const void* data, size_t size, std::string& error);
