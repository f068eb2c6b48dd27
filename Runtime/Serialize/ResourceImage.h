#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Raw data beside a serialized file. Arrays read from it point into its
// memory, so an image is never freed. Streamed images keep only their path.
class ResourceImage
{
public:
    enum Kind { kKindCount = 3, kStreamedKind = 2 };

    ResourceImage(const std::string& path, bool streamed);
    // The one image of a path for the whole process: reopening a file (every
    // level change) reads its images only the first time.
    static ResourceImage* Shared(const std::string& path, bool streamed);
    ResourceImage(const ResourceImage&) = delete;
    ResourceImage& operator=(const ResourceImage&) = delete;

    uint8_t* GetData() const { return m_Data; }
    size_t GetSize() const { return m_Size; }
    const std::string& GetPath() const { return m_Path; }

private:
    uint8_t* m_Data;
    size_t m_Size;
    std::string m_Path;
};
