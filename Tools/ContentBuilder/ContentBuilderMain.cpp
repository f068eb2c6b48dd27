// corvid-build-content: makes a player's Data folder from the content sources.
#include <cstdio>
#include <cstdlib>
#include <string>
#include "Tools/ContentBuilder/ContentBuilder.h"
#include "Tools/ContentBuilder/ContentText.h"

namespace
{
const char* const kUsage = "usage: corvid-build-content MANIFEST DATA_FOLDER --engine-module CorvidEngine.dll\n";
}

int main(int argc, char** argv)
{
    // The first plain argument becomes the manifest path and the second the output folder, so
    // options may stand before, between or after them. Exit code 2 means the command line was
    // refused, 1 that the build failed and 0 that it succeeded.
    ContentBuildOptions options;
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        // The path is taken from the next argument, and the increment keeps the loop from reading
        // it again as a plain argument. With nothing after it, the option falls through to the
        // unknown option branch.
        if (argument == "--engine-module" && i + 1 < argc)
            options.engineModulePath = argv[++i];
        else if (argument.compare(0, 2, "--") == 0)
        {
            std::fprintf(stderr, "corvid-build-content: unknown option %s\n%s", argument.c_str(), kUsage);
            return 2;
        }
        else if (options.manifestPath.empty())
            options.manifestPath = argument;
        else if (options.outputFolder.empty())
            options.outputFolder = argument;
        else
        {
            std::fprintf(stderr, "%s", kUsage);
            return 2;
        }
    }
    if (options.manifestPath.empty() || options.outputFolder.empty() || options.engineModulePath.empty())
    {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }
    ContentError error;
    const bool built = BuildContent(options, error);
    if (!built)
        std::fprintf(stderr, "corvid-build-content: %s\n", error.Format().c_str());
    else
        std::printf("corvid-build-content: wrote %s\n", options.outputFolder.c_str());
    // std::_Exit does not flush the C streams, so without these calls a message still in a buffer
    // could be lost.
    std::fflush(stdout);
    std::fflush(stderr);
    // The engine and the managed runtime are left as they are: the process ends here.
    std::_Exit(built ? 0 : 1);
}
