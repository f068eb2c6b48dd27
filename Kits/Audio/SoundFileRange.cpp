/*
 * Opens a regular file, checks the wanted range against its size and fills the vector with exactly
 * that range or reports failure. A range of no bytes is refused too, so length 0 with the offset
 * at the file's end fails.
 */
#include "Kits/Audio/SoundFileRange.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Audio
{
Result ReadFileRange(const char* path, uint32_t offset, uint32_t length, uint32_t maxBytes, std::vector<uint8_t>* bytes)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return kErrFileRange;
    struct stat info;
    Result result = kErrFileRange;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && uint64_t(offset) <= uint64_t(info.st_size))
    {
        const uint64_t available = uint64_t(info.st_size) - offset;
        const uint64_t wanted = length == 0 ? available : length;
        if (wanted > 0 && wanted <= available && wanted <= maxBytes)
        {
            bytes->resize(size_t(wanted));
            size_t done = 0;
            while (done < wanted)
            {
                const ssize_t n = pread(fd, bytes->data() + done, size_t(wanted) - done, off_t(offset + done));
                // A file that shrank after fstat gives 0 here. The short result is then cleared,
                // so no caller sees part of a range.
                if (n <= 0)
                    break;
                done += size_t(n);
            }
            if (done == wanted)
                result = kOK;
            else
                bytes->clear();
        }
    }
    close(fd);
    return result;
}
}
