#pragma once
#include <string>
#include <vector>
#include "Tools/ContentBuilder/ContentText.h"

class PlayerSettings;

// What goes into a Data folder, read from a manifest:
//   module NAME               the game module's name (NAME.dll); not a name of the
//                             engine's or the runtime's own modules
//   source FILE               one C# file of the game module
//   source @game:FILE         one from the game folder (Game/ beside the content folder)
//   level FILE                a scene description; the first is level 0
//   setting NAME VALUE        a player setting (see ApplyPlayerSetting)
//   resource ID CLASS NAME    a row of the built-in resources file at local ID ID
//   services FILE             the plug-in stand-ins' configuration, as Data/services.cfg
//   strings FILE              the localized texts (key=value lines), as Data/strings.txt
//   audio KEY VALUE           one of the audio manager's stored fields ("Rolloff Scale",
//                             m_Volume, m_SpeedOfSound, "Doppler Factor", "Default Speaker
//                             Mode" 0-7, m_DSPBufferSize 0 or a power of two 64-8192);
//                             the others keep the manager's defaults
// and the assets, one line each with its settings, which the scenes name as @asset:NAME
// (ContentAssets.h describes each kind and its settings):
//   texture NAME FILE.png|FILE.jpg [format F] [mipmaps B] [filter F] [wrap W] [aniso N]
//   material NAME SHADER      its property lines indented below it:
//       color NAME (r g b a)  float NAME X  vector NAME (x y z w)
//       texture NAME @asset:TEXTURE|@builtin:TEXTURE|null [scale (x y)] [offset (x y)]
//   shader FILE.shader        named by the name its text declares
//   mesh NAME SOURCE          @builtin:NAME, FILE.obj, or a recipe (grid, strip)
//   font NAME FILE.ttf SIZE
//   textasset NAME FILE
//   clip NAME FILE [stream 0|1|2] [2d] [hardware]
//   clip NAME tone HZ SECONDS AMPLITUDE [mpeg] [stream 0|1|2] [2d]
//   animation NAME FILE.anim
// An asset goes into the sharedassetsN.assets of the first level that uses it, once.
// Paths are relative to the manifest's folder.
struct ManifestEntry
{
    std::string value;
    int line = 0;
    // A source named as @game:FILE, its value relative to the game folder.
    bool inGameFolder = false;
};

struct ManifestSetting
{
    std::string name;
    ContentToken value;
    int line = 0;
};

struct ManifestResource
{
    int32_t localID;
    std::string className;
    std::string name;
    int line = 0;
};

// One asset line, its words after the name and the lines indented below it.
struct ManifestAsset
{
    std::string kind;
    std::string name;
    std::vector<ContentToken> arguments;
    std::vector<ContentLine> body;
    int line = 0;
};

struct ContentManifest
{
    std::string path;
    std::string folder;
    std::string gameFolder;
    std::string moduleName;
    std::vector<ManifestEntry> sources;
    std::vector<ManifestEntry> levels;
    std::vector<ManifestSetting> settings;
    std::vector<ManifestSetting> audioSettings;
    std::vector<ManifestResource> resources;
    std::vector<ManifestAsset> assets;
    // Empty values when the manifest has no such line.
    ManifestEntry services;
    ManifestEntry strings;

    std::string PathOf(const std::string& relative) const;
    std::string SourcePathOf(const ManifestEntry& source) const;
};

// A plain file name or relative path that stays inside the content folder.
bool IsContainedRelativePath(const std::string& path);

// False with the first problem, naming the manifest's line.
bool ReadContentManifest(const std::string& path, ContentManifest& manifest, ContentError& error);

// Sets one checked setting on the player settings.
void ApplyPlayerSetting(PlayerSettings& settings, const ManifestSetting& setting);
