#pragma once
#include <string>

class SerializedFile;

// Text of a data file for debugging: its header, object table and external
// references, then each object's fields, found by generating the type tree of
// the object's class and walking the object's bytes with it. Objects of
// classes that are not registered show their bytes.
std::string DumpSerializedFile(const SerializedFile& file);
// False (with the reason in text) when the file does not open.
bool DumpSerializedFileAtPath(const std::string& path, std::string& text);
