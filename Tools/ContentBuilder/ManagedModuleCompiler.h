#pragma once
#include <string>
#include <vector>

// Compiles a game module with the C# compiler as the engine's own module is
// compiled (-debug, so stack traces carry file and line), referencing the engine
// module. The compiler stamps each build with a fresh module version ID, in the
// module and its symbol file alike; it is replaced by one derived from the
// module's bytes, so the same sources give the same files. The symbol file names
// each source by its path below sourceRoot or gameRoot (absolute folders), so the files
// are the same wherever the sources lie. False with a problem.
bool CompileManagedModule(const std::vector<std::string>& sources, const std::vector<std::string>& references,
    const std::string& output, const std::string& sourceRoot, const std::string& gameRoot, std::string& problem);

// Replaces the module version ID, which the symbol file's header carries, in both
// files. False when the symbol file is not one or the module lacks its ID.
bool StampModuleVersionID(std::string& module, std::string& symbols);
