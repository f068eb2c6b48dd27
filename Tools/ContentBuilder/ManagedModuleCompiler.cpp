/*
 * Builds a C# library by running the compiler as a child process, then makes its identity depend
 * on its content. CompileManagedModule assembles the command line, waits for the compiler, reads
 * the module and symbol file back, has StampModuleVersionID change both in memory, and writes them
 * over the compiler's files. The stamping relies on the ID the symbol file carries to find the
 * same bytes in the module.
 */
#include "Tools/ContentBuilder/ManagedModuleCompiler.h"
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include "Runtime/Utilities/File.h"

extern char** environ;

namespace
{
const char* const kCompiler = "mcs";
// The symbol file starts with its magic and two version words, then the module's ID.
const size_t kSymbolFileIDOffset = 16;
const size_t kIDSize = 16;
// What the symbol file shows in place of the content and game folders' paths.
const char* const kMappedSourceRoot = "Content";
const char* const kMappedGameRoot = "Game";

// The start value is a parameter so that two different hashes can be taken of the same bytes. The
// multiplication wraps at 64 bits, as the hash intends.
uint64_t Fnv1a(const std::string& bytes, uint64_t hash)
{
    for (unsigned char c : bytes)
    {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

bool RunCompiler(const std::vector<std::string>& arguments, std::string& problem)
{
    std::vector<char*> argv;
    // The array only borrows the strings' memory, so the arguments must outlive the call. The
    // first is the program's own name, and a null pointer ends the list.
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    // The program is looked up in PATH and started without a shell, so blanks in paths need no
    // quoting. It inherits the output streams, which is how its messages reach the user.
    if (posix_spawnp(&child, kCompiler, nullptr, nullptr, argv.data(), environ) != 0)
    {
        problem = std::string("cannot start the C# compiler (") + kCompiler + ")";
        return false;
    }
    int status = 0;
    // A compiler ended by a signal has no exit code and counts as a failure too.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    {
        problem = "the game module does not compile (the compiler's messages are above)";
        return false;
    }
    return true;
}
}

bool StampModuleVersionID(std::string& module, std::string& symbols)
{
    if (symbols.size() < kSymbolFileIDOffset + kIDSize)
        return false;
    const std::string original = symbols.substr(kSymbolFileIDOffset, kIDSize);
    const size_t at = module.find(original);
    // The ID must occur exactly once. With a second match it would be unclear which bytes to
    // replace; nothing has been changed yet at this point.
    if (at == std::string::npos || module.find(original, at + 1) != std::string::npos)
        return false;
    std::string unstamped = module;
    // The old ID is zeroed before hashing, since it differs from build to build and would carry
    // over into the result.
    unstamped.replace(at, kIDSize, kIDSize, '\0');
    // Two 64-bit hashes fill the 16 bytes. The second starts from the first one's start value with
    // its 32-bit halves swapped.
    const uint64_t halves[2] = {Fnv1a(unstamped, 0xcbf29ce484222325ULL), Fnv1a(unstamped, 0x84222325cbf29ce4ULL)};
    std::string stamp(kIDSize, '\0');
    memcpy(&stamp[0], halves, kIDSize);
    module.replace(at, kIDSize, stamp);
    symbols.replace(kSymbolFileIDOffset, kIDSize, stamp);
    return true;
}

bool CompileManagedModule(const std::vector<std::string>& sources, const std::vector<std::string>& references,
    const std::string& output, const std::string& sourceRoot, const std::string& gameRoot, std::string& problem)
{
    // Warnings count as errors, so a module that compiles with warnings is refused as well.
    std::vector<std::string> arguments = {kCompiler, "-nologo", "-target:library", "-debug", "-optimize-", "-warnaserror+", "-out:" + output,
        "-pathmap:" + sourceRoot + "=" + kMappedSourceRoot + "," + gameRoot + "=" + kMappedGameRoot};
    for (const std::string& reference : references)
        arguments.push_back("-r:" + reference);
    arguments.insert(arguments.end(), sources.begin(), sources.end());
    if (!RunCompiler(arguments, problem))
        return false;
    std::string module;
    std::string symbols;
    // The compiler adds the ending to the full output name: Game.dll gets Game.dll.mdb.
    const std::string symbolsPath = output + ".mdb";
    if (!ReadFileToString(output, module) || !ReadFileToString(symbolsPath, symbols) || !StampModuleVersionID(module, symbols))
    {
        problem = "the compiled module " + output + " or its symbol file is not as expected";
        return false;
    }
    if (!WriteBytesToFile(module.data(), int(module.size()), output) || !WriteBytesToFile(symbols.data(), int(symbols.size()), symbolsPath))
    {
        problem = "cannot write " + output;
        return false;
    }
    return true;
}
