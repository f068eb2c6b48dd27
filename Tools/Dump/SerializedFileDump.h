#pragma once
#include <string>

class SerializedFile;

// Text of a data file for debugging: its header, object table and external
// references, then each object's fields, found by generating the type tree of
// the object's class and walking the object's bytes with it. Objects of
// classes that are not registered show their bytes.
std::string DumpSerializedFile(const SerializedFile& file);
// The header, object table and external references only.
std::string DumpSerializedFileMetadata(const SerializedFile& file);

enum DumpResult
{
    kDumpComplete,
    // The player refuses the file (version, platform, type trees, byte order):
    // the text shows what its header and metadata hold.
    kDumpMetadataOnly,
    // Missing, or not even its header and metadata parse: the text says so.
    kDumpUnreadable
};
// True when the whole file was shown; the result, when asked for, tells the cases apart.
// A file not shown whole ends its text with what the reader reported about it.
bool DumpSerializedFileAtPath(const std::string& path, std::string& text, DumpResult* result = nullptr);
