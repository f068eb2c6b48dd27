// Runs a fuzz target's entry function over files without libFuzzer, so the
// seed corpus is replayed in every build. Arguments are files or folders
// (every regular file inside is run); fails when a folder holds no files.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

static bool RunFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A separate heap block of the exact size lets the sanitizer catch overreads.
    std::vector<uint8_t> input(bytes.begin(), bytes.end());
    LLVMFuzzerTestOneInput(input.empty() ? nullptr : input.data(), input.size());
    return true;
}

int main(int argc, char** argv)
{
    int run = 0;
    for (int i = 1; i < argc; ++i)
    {
        std::error_code error;
        std::filesystem::path argument(argv[i]);
        if (std::filesystem::is_directory(argument, error))
        {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(argument, error))
                if (entry.is_regular_file() && RunFile(entry.path()))
                    ++run;
        }
        else if (RunFile(argument))
            ++run;
    }
    std::printf("replayed %d inputs\n", run);
    return run > 0 ? 0 : 1;
}
