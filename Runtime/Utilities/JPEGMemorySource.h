#pragma once
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

// Feeds a libjpeg decompressor from one memory buffer. Data that ends early is
// followed by an end-of-image marker after a JWRN_JPEG_EOF warning, so a
// truncated image decodes to its end instead of failing.
void SetJPEGMemorySource(j_decompress_ptr info, const void* buffer, size_t size);
