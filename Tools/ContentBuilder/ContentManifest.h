#pragma once
#include <string>
#include <vector>
#include "Tools/ContentBuilder/ContentText.h"

class PlayerSettings;

// What goes into a Data folder, read from a manifest:
//   module NAME               the game module's name (NAME.dll)
//   source FILE               one C# file of the game module
//   level FILE                a scene description; the first is level 0
//   setting NAME VALUE        a player setting (see ApplyPlayerSetting)
//   resource ID CLASS NAME    a row of the built-in resources file at local ID ID
// Paths are relative to the manifest's folder.
struct ManifestEntry
{
    std::string value;
    int line;
};

struct ManifestSetting
{
    std::string name;
    ContentToken value;
    int line;
};

struct ManifestResource
{
    int32_t localID;
    std::string className;
    std::string name;
    int line;
};

struct ContentManifest
{
    std::string path;
    std::string folder;
    std::string moduleName;
    std::vector<ManifestEntry> sources;
    std::vector<ManifestEntry> levels;
    std::vector<ManifestSetting> settings;
    std::vector<ManifestResource> resources;

    std::string PathOf(const std::string& relative) const;
};

// False with the first problem, naming the manifest's line.
bool ReadContentManifest(const std::string& path, ContentManifest& manifest, ContentError& error);

// Sets one checked setting on the player settings.
void ApplyPlayerSetting(PlayerSettings& settings, const ManifestSetting& setting);
