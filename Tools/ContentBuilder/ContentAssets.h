#pragma once
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/InstanceID.h"
#include "Tools/ContentBuilder/BuiltinFont.h"
#include "Tools/ContentBuilder/ContentManifest.h"

class MonoScript;
class NamedObject;
class Object;

// The manifest's assets, made with the engine's classes from their sources, and the
// lookup of @asset:NAME and @builtin:NAME references. The kinds and their settings:
//   texture NAME FILE.png|FILE.jpg
//       format RGBA32|RGB24|ARGB4444|RGB565|Alpha8   (default RGBA32; no compressed format)
//       mipmaps true|false (default true)  filter point|bilinear|trilinear (bilinear)
//       wrap repeat|clamp (repeat)  aniso N (1)
//     decoded by the engine's own loaders, at most 4096 pixels on a side.
//   texture NAME flat W H (r g b a) [border N (r g b a)]
//     W x H pixels of one colour, RGBA32 without mipmaps, optionally framed by a border
//     N pixels wide of another; colours from 0 to 1.
//   material NAME SHADER      the shader by its declared name ("Diffuse") or file name
//                             among the built-in and the manifest's shaders; below it:
//       color NAME (r g b a)   vector NAME (x y z w)   float NAME X
//       texture NAME @asset:T|@builtin:T|null [scale (x y)] [offset (x y)]
//     each NAME a property the shader declares.
//   shader FILE.shader        parsed here by the engine's parser; named by its declared name
//   mesh NAME @builtin:ROW    a copy of a built-in primitive (Cube.fbx, New-Sphere.fbx, ...)
//   mesh NAME FILE.obj        positions, normals, one UV set, a submesh per material
//                             group in first-use order, polygons fanned into triangles
//   mesh NAME grid W H SIZE_X SIZE_Z [heights h0 h1 ...]
//                             W x H quads on the x-z plane centred on the origin, with
//                             (W+1) x (H+1) heights row by row from -z (default flat)
//   mesh NAME strip WIDTH (x y z) (x y z) ...
//                             a flat band WIDTH wide along the path, facing up
//   font NAME FILE.ttf SIZE   glyphs 32-126 and 160-255 at SIZE pixels, as the built-in font
//   textasset NAME FILE       the file's bytes
//   clip NAME FILE [stream 0|1|2] [2d] [hardware]
//                             a WAV, AIFF or MPEG file of at most 256 MB, decoded once to
//                             check it; its type from what it holds; 3D unless 2d
//   clip NAME tone HZ SECONDS AMPLITUDE [mpeg] [stream 0|1|2] [2d]
//                             a sine (20-20000 Hz, up to 600 s, amplitude up to 1) at
//                             44100 Hz mono, as 16-bit WAV or MPEG layer III
//     stream 2 keeps the bytes in the shared assets file's "resS" companion.
//   animation NAME FILE.anim  an animation clip from its source (AnimationClipDescription.h);
//                             a float track's class is a native class or a script of
//                             the game module
class ContentAssets
{
public:
    // The built-in rows are made already; the text shaders among them are read here.
    // The scripts are the game module's, for animation tracks of script fields.
    ContentAssets(const ContentManifest& manifest, const std::vector<BuiltinResourceRow>& builtins, const std::vector<MonoScript*>& scripts = {});

    // False with the first problem, naming its file and line.
    bool Make(ContentError& error);

    static bool IsAssetReference(const std::string& reference);
    // The object "asset:NAME" or "builtin:NAME" names of the class (or a class derived
    // from it); kInstanceIDNone with the problem. A found asset counts as used.
    InstanceID Resolve(const std::string& reference, ClassID wanted, std::string& problem);

    struct Asset
    {
        const ManifestAsset* source;
        // The asset's objects, the main one first (a font's texture and material follow it).
        std::vector<NamedObject*> objects;
        // Assets this one refers to.
        std::vector<size_t> dependencies;
        bool used = false;
        // An animation clip's source file and the line of each of its events, in the
        // clip's event order.
        std::string sourceFile;
        std::vector<int> eventLines;
    };
    const std::vector<Asset>& Assets() const { return m_Assets; }
    // The asset whose object this is, or null.
    const Asset* FindAssetOf(InstanceID object) const;
    // The built-in resources' shaders by declared name, for the shader name map: a
    // fallback is found by name whatever order the shaders are parsed in.
    std::vector<std::pair<std::string, Object*>> BuiltinShaders() const;

    // The assets one level uses, with what they refer to, in first-use order: all of
    // them, and those no earlier level used.
    struct LevelUse
    {
        std::vector<size_t> all;
        std::vector<size_t> first;
    };
    // What was used since the last call.
    LevelUse TakeLevelUse();

private:
    struct ShaderInfo
    {
        std::string declaredName;
        std::string fileName;
        Object* shader;
        // Name and type (the parser's property types) of each property.
        std::vector<std::pair<std::string, int>> properties;
        int asset;
    };

    bool Fail(int line, const std::string& message);
    // The file's path when it names one inside the content folder.
    bool SourcePath(const std::string& file, int line, std::string& path);
    bool MakeAsset(size_t index);
    bool MakeTexture(Asset& asset);
    bool MakeFlatTexture(Asset& asset);
    bool MakeShader(Asset& asset, size_t index);
    bool MakeMaterial(Asset& asset);
    bool MakeMesh(Asset& asset);
    bool MakeFont(Asset& asset);
    bool MakeTextAsset(Asset& asset);
    bool MakeClip(Asset& asset);
    bool MakeAnimation(Asset& asset);
    bool ReadShaderInfo(const std::string& file, const std::string& text, Object* shader, int asset, ContentError& error);
    // As Resolve, the asset's index given and not marked used.
    InstanceID Find(const std::string& reference, ClassID wanted, std::string& problem, int& asset) const;
    const ShaderInfo* FindShader(const std::string& name) const;
    int FindAsset(const std::string& name) const;
    void MarkUsed(size_t index);

    const ContentManifest& m_Manifest;
    const std::vector<BuiltinResourceRow>& m_Builtins;
    std::vector<MonoScript*> m_Scripts;
    std::vector<Asset> m_Assets;
    std::vector<ShaderInfo> m_Shaders;
    LevelUse m_LevelUse;
    std::vector<bool> m_InLevel;
    ContentError m_Error;
};
