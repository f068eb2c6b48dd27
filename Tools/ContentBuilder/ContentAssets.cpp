/*
 * Turns the parsed lines of a content manifest into engine objects: textures, shaders, materials,
 * meshes, fonts, audio clips, animation clips and text assets. Make records the built-in shaders,
 * builds the declared shaders and then the rest, keeping m_Assets index for index with the
 * manifest. Resolve then turns an @asset: or @builtin: reference into an instance ID and marks the
 * asset and its dependencies as used by the level in progress; TakeLevelUse hands that record over
 * and starts the next level. The first failure while making ends the work and is reported with a
 * file and line.
 */
#include "Tools/ContentBuilder/NewDefaultObject.h"
#include "Tools/ContentBuilder/ContentAssets.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include "External/hueform/ParsedShader.h"
#include "External/hueform/ShaderErrors.h"
#include "External/hueform/ShaderParserDriver.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Kits/Imaging/Blit.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Mono/MonoScript.h"
#include "Tools/ContentBuilder/AnimationClipDescription.h"
#include "Tools/ContentBuilder/ClipSources.h"
#include "Tools/ContentBuilder/FontRasterizer.h"
#include "Tools/ContentBuilder/ObjMeshImport.h"
#include "Tools/ContentBuilder/PrimitiveMeshes.h"

namespace
{
// Keeps pixel arithmetic well inside int: 4096 x 4096 RGBA pixels take 64 MB.
const int kMaxImageSide = 4096;
const char* const kAssetPrefix = "asset:";
const char* const kBuiltinPrefix = "builtin:";
// Compared with a built-in row's file name, not with the name the shader declares in its text.
const char* const kFontShaderRow = "Font.shader";

// compare stops at the text's end, so a text shorter than the prefix is simply unequal: "ass"
// against "asset:" gives false with no range error.
bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, strlen(prefix), prefix) == 0;
}

// File names may come as a word or a string token; references and tuple brackets are refused.
bool IsPlain(const ContentToken& token)
{
    return token.kind == kTokenWord || token.kind == kTokenString;
}

std::string Joined(const std::vector<std::string>& names)
{
    std::string joined;
    for (const std::string& name : names)
        joined += (joined.empty() ? "" : " ") + name;
    return joined;
}

struct NamedChoice
{
    const char* name;
    int value;
};

const NamedChoice kTextureFormats[] = {
    {"RGBA32", kTexFormatRGBA32}, {"RGB24", kTexFormatRGB24}, {"ARGB4444", kTexFormatARGB4444},
    {"RGB565", kTexFormatRGB565}, {"Alpha8", kTexFormatAlpha8},
};
const NamedChoice kFilterModes[] = {{"point", 0}, {"bilinear", 1}, {"trilinear", 2}};
const NamedChoice kWrapModes[] = {{"repeat", 0}, {"clamp", 1}};

// Matches exactly, case included. On failure value is left as it was and names holds the full list
// for the caller's message; on a match names is cut short, because the loop returns midway.
template<size_t N>
bool Choose(const NamedChoice (&choices)[N], const std::string& name, int& value, std::string& names)
{
    names.clear();
    for (const NamedChoice& choice : choices)
    {
        if (name == choice.name)
        {
            value = choice.value;
            return true;
        }
        names += (names.empty() ? "" : ", ") + std::string(choice.name);
    }
    return false;
}

bool IsPNG(const std::string& bytes)
{
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return bytes.size() >= 8 && memcmp(bytes.data(), kSignature, 8) == 0;
}

// The width and height a PNG's header gives, before anything is decoded.
bool ReadPNGSize(const std::string& bytes, uint32_t& width, uint32_t& height)
{
    // After the 8 signature bytes come 4 bytes of chunk length, the IHDR tag at 12, then the width
    // at 16 and the height at 20, so the first 24 bytes are enough. The size test must come before
    // the indexing below.
    if (!IsPNG(bytes) || bytes.size() < 24 || bytes.compare(12, 4, "IHDR") != 0)
        return false;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    // PNG stores these big-endian: bytes 00 00 10 00 give 4096. The cast comes before the shift
    // because a byte of 0x80 or more, shifted by 24 as an int, would reach the sign bit.
    width = uint32_t(p[16]) << 24 | uint32_t(p[17]) << 16 | uint32_t(p[18]) << 8 | p[19];
    height = uint32_t(p[20]) << 24 | uint32_t(p[21]) << 16 | uint32_t(p[22]) << 8 | p[23];
    return true;
}

bool IsJPEG(const std::string& bytes)
{
    // The casts matter where char is signed: 0xFF would otherwise compare as -1 and never match.
    return bytes.size() > 3 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xD8 && uint8_t(bytes[2]) == 0xFF;
}

// Reads "( a b ... )" of count numbers at tokens[at]; false when it is not that.
bool ReadNumbers(const std::vector<ContentToken>& tokens, size_t& at, size_t count, float* values)
{
    // The brackets add two tokens to count: with at 3 and count 4, tokens 3 to 8 are read, so
    // there must be at least 9. Testing the size first keeps the indexing in range.
    if (at + count + 2 > tokens.size() || tokens[at].kind != kTokenOpenTuple || tokens[at + count + 1].kind != kTokenCloseTuple)
        return false;
    for (size_t i = 0; i < count; ++i)
        if (tokens[at + 1 + i].kind != kTokenWord || !ParseContentFloat32(tokens[at + 1 + i].text, values[i]))
            return false;
    // at moves past the closing bracket only on success. On failure it stays put, though values
    // may already be partly written.
    at += count + 2;
    return true;
}

// The three vertex arrays run in parallel, one entry of each per vertex; each sub-mesh is a
// triangle list of indices into them.
struct Geometry
{
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<Vector2f> uvs;
    std::vector<std::vector<uint32_t>> subMeshes;
};

// All three arrays are read with the positions' count, so normals and uvs must be at least that
// long. The bounds come last because they are worked out from the vertices.
void FillMesh(const Geometry& g, Mesh& mesh)
{
    const uint32_t count = uint32_t(g.positions.size());
    mesh.SetVertices(g.positions.data(), count);
    mesh.SetNormals(g.normals.data(), count);
    mesh.SetUv(0, g.uvs.data(), count);
    // The count is set first because the index calls address sub-meshes by number. Indices are
    // 32-bit: the largest grid, 1024 x 1024 quads, has 1025 x 1025 = 1,050,625 vertices, beyond
    // what 16 bits can number.
    mesh.SetSubMeshCount(uint32_t(g.subMeshes.size()));
    for (size_t i = 0; i < g.subMeshes.size(); ++i)
        mesh.SetSubMeshIndices32(g.subMeshes[i].data(), uint32_t(g.subMeshes[i].size()), uint32_t(i), false);
    mesh.RecalculateBounds();
}

// W x H quads, centred, heights row by row from -z; normals from the height slopes.
void BuildGrid(int columns, int rows, float sizeX, float sizeZ, const std::vector<float>& heights, Geometry& g)
{
    // A row of quads has one vertex more than it has quads: 2 x 1 quads give a stride of 3 and 6
    // vertices in all.
    const int stride = columns + 1;
    // Clamping lets the slope code ask for neighbours outside the grid and get the edge's own
    // height. An empty list means a flat grid at height 0; otherwise there must be one height per
    // vertex, which MakeMesh checks.
    auto height = [&](int c, int r) {
        c = std::clamp(c, 0, columns);
        r = std::clamp(r, 0, rows);
        return heights.empty() ? 0.0F : heights[size_t(r * stride + c)];
    };
    const float cellX = sizeX / float(columns), cellZ = sizeZ / float(rows);
    for (int r = 0; r <= rows; ++r)
        for (int c = 0; c <= columns; ++c)
        {
            g.positions.push_back(Vector3f(-0.5F * sizeX + float(c) * cellX, height(c, r), -0.5F * sizeZ + float(r) * cellZ));
            // The divisor is the distance really spanned: two cells inside the grid, one at an
            // edge. With cells 0.5 wide and heights 0, 1, 4 along a row, the middle slope is (4 -
            // 0) / (2 * 0.5) = 4 and the first is (1 - 0) / 0.5 = 2. At least one column and row
            // are needed, or this divides by zero.
            const float dx = (height(c + 1, r) - height(c - 1, r)) / (float(std::min(c + 1, columns) - std::max(c - 1, 0)) * cellX);
            const float dz = (height(c, r + 1) - height(c, r - 1)) / (float(std::min(r + 1, rows) - std::max(r - 1, 0)) * cellZ);
            // Perpendicular to both tangents of the surface, (1, dx, 0) and (0, dz, 1). Its length
            // is at least 1, so normalising it needs no zero test.
            Vector3f normal(-dx, 1.0F, -dz);
            g.normals.push_back(normal / std::sqrt(dx * dx + 1.0F + dz * dz));
            g.uvs.push_back(Vector2f(float(c) / float(columns), float(r) / float(rows)));
        }
    g.subMeshes.resize(1);
    // Counter-clockwise seen from above (+y): rows run towards +z.
    for (uint32_t r = 0; r < uint32_t(rows); ++r)
        for (uint32_t c = 0; c < uint32_t(columns); ++c)
        {
            // In a grid of 2 x 1 quads the first quad has a 0, b 1, d 3 and e 4, giving the
            // triangles 0 3 1 and 1 3 4.
            const uint32_t a = r * uint32_t(stride) + c, b = a + 1, d = a + uint32_t(stride), e = d + 1;
            g.subMeshes[0].insert(g.subMeshes[0].end(), {a, d, b, b, d, e});
        }
}

// A band along the path, its sides width / 2 either way across the direction, facing up.
bool BuildStrip(float width, const std::vector<Vector3f>& path, Geometry& g)
{
    // Distance travelled so far, stored as v: the texture coordinate grows with the path's length
    // in mesh units, while u goes from 0 on one side to 1 on the other.
    float along = 0.0F;
    for (size_t i = 0; i < path.size(); ++i)
    {
        // Runs from the previous point to the next, clamped at both ends, so an inner point's
        // cross edge is square to the chord between its neighbours. The segments before and after
        // it share that one edge, which leaves no gap at a bend.
        const Vector3f direction = path[std::min(i + 1, path.size() - 1)] - path[i > 0 ? i - 1 : 0];
        // The direction turned by 90 degrees in the ground plane. Dropping y keeps the band level
        // from side to side even where the path climbs. For a path towards +z, direction (0, 0, 1)
        // gives side (1, 0, 0), so u = 1 lies towards +x.
        Vector3f side(direction.z, 0.0F, -direction.x);
        const float length = std::sqrt(side.x * side.x + side.z * side.z);
        // Zero when the points before and after share x and z, as at the middle of (0 0 0) (0 0 1)
        // (0 0 0), where no sideways direction exists. The negated test refuses NaN as well.
        if (!(length > 0.0F))
            return false;
        side = side * (0.5F * width / length);
        if (i > 0)
        {
            // Height counts here, unlike in the side vector: a step of (3, 4, 0) adds 5 to v, so
            // the texture is not stretched on slopes.
            const Vector3f step = path[i] - path[i - 1];
            along += std::sqrt(step.x * step.x + step.y * step.y + step.z * step.z);
        }
        g.positions.push_back(path[i] - side);
        g.positions.push_back(path[i] + side);
        for (int k = 0; k < 2; ++k)
            g.normals.push_back(Vector3f(0.0F, 1.0F, 0.0F));
        g.uvs.push_back(Vector2f(0.0F, along));
        g.uvs.push_back(Vector2f(1.0F, along));
    }
    g.subMeshes.resize(1);
    for (uint32_t i = 0; i + 1 < uint32_t(path.size()); ++i)
    {
        // Point i owns vertices 2i and 2i + 1. For i = 1 the pairs 2, 3 and 4, 5 give the
        // triangles 2 4 3 and 3 4 5, wound the same way as the grid's.
        const uint32_t a = i * 2, b = a + 1, c = a + 2, d = a + 3;
        g.subMeshes[0].insert(g.subMeshes[0].end(), {a, c, b, b, c, d});
    }
    return true;
}
}

ContentAssets::ContentAssets(const ContentManifest& manifest, const std::vector<BuiltinResourceRow>& builtins, const std::vector<MonoScript*>& scripts)
    : m_Manifest(manifest), m_Builtins(builtins), m_Scripts(scripts)
{
}

// Returns false so that a caller can write return Fail(...). It blames a line of the manifest; an
// error inside another file is put into m_Error directly, with that file's path. Make copies
// m_Error out once an asset has failed.
bool ContentAssets::Fail(int line, const std::string& message)
{
    m_Error = {m_Manifest.path, line, message};
    return false;
}

// The name is checked as the manifest wrote it, before it is joined to the manifest's folder. The
// makers that open files named in the manifest get their path here.
bool ContentAssets::SourcePath(const std::string& file, int line, std::string& path)
{
    if (!IsContainedRelativePath(file))
        return Fail(line, "'" + file + "' is not a path inside the content folder");
    path = m_Manifest.PathOf(file);
    return true;
}

bool ContentAssets::Make(ContentError& error)
{
    // The built-in shaders' texts give their declared names and properties.
    for (const BuiltinResourceRow& row : m_Builtins)
    {
        if (row.object->GetClassID() != kClassIDShader)
            continue;
        // The cast relies on the class check above: a Shader is a TextAsset whose script is the
        // shader's source text.
        const std::string& text = static_cast<TextAsset*>(row.object)->GetScript();
        // The asset index -1 marks a shader that the manifest did not declare; MakeMaterial,
        // MakeFont and BuiltinShaders rely on that. The path only serves the error message, since
        // the text is already in memory.
        if (!ReadShaderInfo(m_Manifest.PathOf("Resources/" + row.name), text, row.object, -1, error))
            return false;
        // ReadShaderInfo appends on success and leaves fileName empty, so back() is the entry just
        // made and the caller completes it.
        m_Shaders.back().fileName = row.name;
    }
    // Sized once, before anything is made. The makers hold references into m_Assets and
    // dependencies are indices into it, so it must not grow or be reordered afterwards. Find
    // indexes it with the manifest's positions, so this must also come before any lookup.
    m_Assets.resize(m_Manifest.assets.size());
    m_InLevel.assign(m_Assets.size(), false);
    // Shaders first: a material may name one declared further down.
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < m_Assets.size(); ++i)
            if ((m_Manifest.assets[i].kind == "shader") == (pass == 0) && !MakeAsset(i))
            {
                error = m_Error;
                return false;
            }
    return true;
}

bool ContentAssets::MakeAsset(size_t index)
{
    Asset& asset = m_Assets[index];
    asset.source = &m_Manifest.assets[index];
    const std::string& kind = asset.source->kind;
    // Only a material gives its body lines a meaning. For the other kinds the error points at the
    // first stray line rather than at the declaration.
    if (kind != "material" && !asset.source->body.empty())
        return Fail(asset.source->body.front().number, "a " + kind + " takes no lines below it");
    if (kind == "texture")
        return MakeTexture(asset);
    if (kind == "shader")
        return MakeShader(asset, index);
    if (kind == "material")
        return MakeMaterial(asset);
    if (kind == "mesh")
        return MakeMesh(asset);
    if (kind == "font")
        return MakeFont(asset);
    if (kind == "clip")
        return MakeClip(asset);
    if (kind == "animation")
        return MakeAnimation(asset);
    // Takes whatever kind is not named above, without a test, so a new kind has to be dispatched
    // before this line.
    return MakeTextAsset(asset);
}

bool ContentAssets::MakeFlatTexture(Asset& asset)
{
    const ManifestAsset& source = *asset.source;
    const std::vector<ContentToken>& args = source.arguments;
    const char* const form = "expected: texture NAME flat W H (r g b a) [border N (r g b a)]";
    long long width = 0, height = 0, border = 0;
    float fill[4], frame[4] = {0, 0, 0, 0};
    // The fill's opening bracket, after the word flat and the two sizes. ReadNumbers moves at on
    // to whatever follows the fill.
    size_t at = 3;
    if (args.size() < 3 || !ParseContentInteger(args[1].text, width) || !ParseContentInteger(args[2].text, height) || !ReadNumbers(args, at, 4, fill))
        return Fail(source.line, form);
    // The border is optional, so this fails only when something follows the fill and is not a full
    // border. The at += 2 inside the call steps over the word and its width: with the fill ending
    // at token 8, border is token 9, N is 10 and the bracket 11.
    if (at < args.size() && (args[at].text != "border" || at + 1 >= args.size() || !ParseContentInteger(args[at + 1].text, border) || !ReadNumbers(args, at += 2, 4, frame)))
        return Fail(source.line, form);
    if (at != args.size())
        return Fail(source.line, form);
    if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide)
        return Fail(source.line, "a flat texture is 1 to " + std::to_string(kMaxImageSide) + " pixels on a side, not " + std::to_string(width) + " x " + std::to_string(height));
    // A border of half the smaller side or more is accepted and covers the whole texture: on 8 x 8
    // pixels, a border of 4 already leaves no fill showing.
    if (border < 0 || border > std::min(width, height))
        return Fail(source.line, "the border is 0 to " + std::to_string(std::min(width, height)) + " pixels wide, not " + std::to_string(border));
    for (float v : {fill[0], fill[1], fill[2], fill[3], frame[0], frame[1], frame[2], frame[3]})
        if (v < 0 || v > 1)
            return Fail(source.line, "a colour's parts are from 0 to 1");
    Texture2D* texture = NewDefaultObject<Texture2D>(kClassIDTexture2D);
    ImageReference target;
    if (!texture->InitTexture(int(width), int(height), kTexFormatRGBA32, 0, 1) || !texture->GetWriteImageReference(target, 0, 0))
    {
        // The texture is not yet in asset.objects, so it has to be released here.
        DestroyAndFreeObject(texture);
        return Fail(source.line, "the texture cannot be made at " + std::to_string(width) + " x " + std::to_string(height));
    }
    for (int y = 0; y < int(height); ++y)
    {
        uint8_t* row = target.GetRowPtr(y);
        for (int x = 0; x < int(width); ++x)
        {
            const bool inBorder = x < border || y < border || x >= width - border || y >= height - border;
            const float* colour = inBorder ? frame : fill;
            // Adding 0.5 rounds to the nearest step instead of cutting down: 0.5 becomes 127.5 +
            // 0.5 = 128, and 1 becomes 255.5, cut to 255. The range check above keeps the result
            // within a byte.
            for (int c = 0; c < 4; ++c)
                row[x * 4 + c] = uint8_t(colour[c] * 255.0f + 0.5f);
        }
    }
    texture->SetName(source.name.c_str());
    asset.objects.push_back(texture);
    return true;
}

bool ContentAssets::MakeTexture(Asset& asset)
{
    const ManifestAsset& source = *asset.source;
    const std::vector<ContentToken>& args = source.arguments;
    // Only a word token selects the flat form, so a file named flat can still be given as a string
    // token.
    if (!args.empty() && args[0].kind == kTokenWord && args[0].text == "flat")
        return MakeFlatTexture(asset);
    if (args.empty() || !IsPlain(args[0]))
        return Fail(source.line, "expected: texture NAME FILE [format F] [mipmaps B] [filter F] [wrap W] [aniso N]");
    int format = kTexFormatRGBA32, filter = 1, wrap = 0, aniso = 1;
    bool mipmaps = true;
    // Settings come as pairs of key and value, in any order; when a key is repeated, the last one
    // holds.
    for (size_t i = 1; i < args.size(); i += 2)
    {
        const std::string& key = args[i].text;
        if (i + 1 >= args.size() || args[i + 1].kind != kTokenWord)
            return Fail(source.line, "the texture setting '" + key + "' has no value");
        const std::string& value = args[i + 1].text;
        std::string names;
        long long number = 0;
        // Each branch joins a key with its failing check, so a valid setting falls through the
        // whole chain. Its value has been stored by then, as a side effect of Choose or the parser
        // in the condition. A new setting needs its own branch and a place in the last test, or it
        // is reported as unknown.
        if (key == "format" && !Choose(kTextureFormats, value, format, names))
            return Fail(source.line, "unknown texture format '" + value + "'; the formats: " + names + " (the builder encodes no compressed format)");
        else if (key == "filter" && !Choose(kFilterModes, value, filter, names))
            return Fail(source.line, "unknown filter '" + value + "'; the filters: " + names);
        else if (key == "wrap" && !Choose(kWrapModes, value, wrap, names))
            return Fail(source.line, "unknown wrap mode '" + value + "'; the modes: " + names);
        else if (key == "mipmaps" && !ParseContentBool(value, mipmaps))
            return Fail(source.line, "mipmaps takes true or false, not '" + value + "'");
        else if (key == "aniso" && (!ParseContentInteger(value, number) || number < 0 || number > 16))
            return Fail(source.line, "aniso takes a whole number from 0 to 16, not '" + value + "'");
        else if (key != "format" && key != "filter" && key != "wrap" && key != "mipmaps" && key != "aniso")
            return Fail(source.line, "unknown texture setting '" + key + "'; the settings: format mipmaps filter wrap aniso");
        if (key == "aniso")
            aniso = int(number);
    }
    std::string path, bytes;
    if (!SourcePath(args[0].text, source.line, path))
        return false;
    if (!ReadFileToString(path, bytes))
        return Fail(source.line, "cannot read the image " + args[0].text);
    uint32_t width = 0, height = 0;
    const bool png = IsPNG(bytes);
    if (!png && !IsJPEG(bytes))
        return Fail(source.line, args[0].text + " is neither a PNG nor a JPEG image");
    // Stops an oversized PNG before memory is spent on decoding it. A JPEG passes this line,
    // because ReadPNGSize returns false for it, and is measured after decoding instead.
    if (ReadPNGSize(bytes, width, height) && (width > uint32_t(kMaxImageSide) || height > uint32_t(kMaxImageSide)))
        return Fail(source.line, args[0].text + " is " + std::to_string(width) + " x " + std::to_string(height) + ", larger than " + std::to_string(kMaxImageSide) + " on a side");

    // A scratch texture for the loader. The asset's own texture is made afterwards in the
    // requested format, with or without mipmaps, and the blit carries the pixels across.
    Texture2D* decoded = NewDefaultObject<Texture2D>(kClassIDTexture2D);
    uint8_t* temporary = nullptr;
    std::string reason;
    const bool ok = png ? DecodePNGIntoTexture(*decoded, reinterpret_cast<const uint8_t*>(bytes.data()), int(bytes.size()), false, temporary, &reason)
                        : DecodeJPEGIntoTexture(*decoded, reinterpret_cast<const uint8_t*>(bytes.data()), int(bytes.size()), false, temporary, &reason);
    // Done whether or not the decode worked; delete[] on a null pointer does nothing.
    delete[] temporary;
    ImageReference image;
    std::string problem;
    if (!ok || !decoded->GetWriteImageReference(image, 0, 0))
        problem = std::string("the ") + (png ? "PNG" : "JPEG") + " loader cannot decode " + args[0].text + ": " + (reason.empty() ? "it refused the data" : reason);
    else if (image.GetWidth() > kMaxImageSide || image.GetHeight() > kMaxImageSide)
        problem = args[0].text + " is larger than " + std::to_string(kMaxImageSide) + " on a side";
    Texture2D* texture = nullptr;
    // Problems are gathered in a string instead of returned at once, so that the scratch texture
    // is destroyed below in each case.
    if (problem.empty())
    {
        texture = NewDefaultObject<Texture2D>(kClassIDTexture2D);
        ImageReference target;
        if (!texture->InitTexture(image.GetWidth(), image.GetHeight(), format, mipmaps ? Texture2D::kMipMapFlag : 0, 1) || !texture->GetWriteImageReference(target, 0, 0))
            problem = "the texture cannot be made at " + std::to_string(image.GetWidth()) + " x " + std::to_string(image.GetHeight());
        else
        {
            BlitImage(target, image, Imaging::kBlitCopy);
            // The smaller levels are made from level 0, so this has to follow the blit.
            texture->RebuildMipMaps();
        }
    }
    // Not before this point: image refers to this texture's pixels, which the blit reads.
    DestroyAndFreeObject(decoded);
    if (!problem.empty())
        return Fail(source.line, problem);
    texture->SetName(source.name.c_str());
    texture->GetSettings().m_FilterMode = filter;
    texture->GetSettings().m_WrapMode = wrap;
    texture->GetSettings().m_Aniso = aniso;
    asset.objects.push_back(texture);
    return true;
}

// Parses the text only to learn the declared name and the names and types of the properties, which
// material lines are checked against; the parse result itself is dropped. Success appends one
// entry to m_Shaders, and failure adds nothing.
bool ContentAssets::ReadShaderInfo(const std::string& file, const std::string& text, Object* shader, int asset, ContentError& error)
{
    ShaderErrors errors;
    std::unique_ptr<ParserShader> parsed = ShaderParserDriver(text.data(), text.size(), kGfxRendererOpenGLES20, errors);
    // Errors are looked at before the null result because they carry a line and a message.
    // Warnings let the shader through. A negative line number is reported as 0.
    for (const ShaderError& problem : errors.GetErrors())
        if (!problem.warning)
        {
            error = {file, std::max(problem.line, 0), problem.message};
            return false;
        }
    if (parsed == nullptr)
    {
        error = {file, 0, "the shader text does not parse"};
        return false;
    }
    ShaderInfo info{parsed->name, std::string(), shader, {}, asset};
    for (const ParserProperty& property : parsed->properties)
        info.properties.push_back({property.name, property.type});
    m_Shaders.push_back(info);
    return true;
}

bool ContentAssets::MakeShader(Asset& asset, size_t index)
{
    const ManifestAsset& source = *asset.source;
    std::string path, text;
    // A shader's name doubles as the path of its file, so its manifest line needs no separate file
    // argument.
    if (!SourcePath(source.name, source.line, path))
        return false;
    if (!ReadFileToString(path, text))
        return Fail(source.line, "cannot read the shader text " + source.name);
    Shader* shader = NewDefaultObject<Shader>(kClassIDShader);
    // The text is kept as it is; the player parses it for its own device.
    shader->TextAsset::SetScriptText(text, true);
    // A parse error lands in m_Error with the shader file's own path and line. Calling Fail here
    // would overwrite that with the manifest's.
    if (!ReadShaderInfo(path, text, shader, int(index), m_Error))
        return false;
    m_Shaders.back().fileName = source.name;
    // Stops short of the last entry, which is this shader itself. The built-ins are already in the
    // list, so reusing a built-in's declared name is refused as well.
    for (size_t i = 0; i + 1 < m_Shaders.size(); ++i)
        if (m_Shaders[i].declaredName == m_Shaders.back().declaredName)
            return Fail(source.line, "a shader named \"" + m_Shaders.back().declaredName + "\" is declared already");
    shader->SetName(source.name.c_str());
    asset.objects.push_back(shader);
    return true;
}

// Accepts the declared name or the file name, with or without builtin: in front, so
// "builtin:Font.shader" and "Font.shader" find the same entry. The first match wins, and built-ins
// come first in the list. The pointer goes into m_Shaders and holds only until another shader is
// added; materials are made in the second pass, when none are.
const ContentAssets::ShaderInfo* ContentAssets::FindShader(const std::string& name) const
{
    std::string bare = name;
    if (StartsWith(bare, kBuiltinPrefix))
        bare.erase(0, strlen(kBuiltinPrefix));
    for (const ShaderInfo& info : m_Shaders)
        if (info.declaredName == bare || info.fileName == bare)
            return &info;
    return nullptr;
}

std::vector<std::pair<std::string, Object*>> ContentAssets::BuiltinShaders() const
{
    std::vector<std::pair<std::string, Object*>> shaders;
    for (const ShaderInfo& info : m_Shaders)
        if (info.asset < 0)
            shaders.emplace_back(info.declaredName, info.shader);
    return shaders;
}

// Searches the manifest rather than the objects made so far, so it also finds an asset whose turn
// has not come yet. Find uses that to tell an undeclared name from one declared further down. With
// duplicate names the first wins.
int ContentAssets::FindAsset(const std::string& name) const
{
    for (size_t i = 0; i < m_Manifest.assets.size(); ++i)
        if (m_Manifest.assets[i].name == name)
            return int(i);
    return -1;
}

bool ContentAssets::MakeMaterial(Asset& asset)
{
    const ManifestAsset& source = *asset.source;
    if (source.arguments.size() != 1 || (!IsPlain(source.arguments[0]) && source.arguments[0].kind != kTokenReference))
        return Fail(source.line, "expected: material NAME SHADER");
    const ShaderInfo* shader = FindShader(source.arguments[0].text);
    if (shader == nullptr)
    {
        std::vector<std::string> names;
        for (const ShaderInfo& info : m_Shaders)
            names.push_back("\"" + info.declaredName + "\"");
        return Fail(source.line, "no shader named '" + source.arguments[0].text + "'; the shaders: " + Joined(names));
    }
    Corvid::Material* material = NewDefaultObject<Corvid::Material>(kClassIDMaterial);
    material->SetName(source.name.c_str());
    // Saved values only: the builder has no device to build the runtime sheet on.
    material->SetShader(static_cast<Shader*>(shader->shader));
    // Only a shader from the manifest is a dependency; a built-in has no index in m_Assets to
    // mark.
    if (shader->asset >= 0)
        asset.dependencies.push_back(size_t(shader->asset));
    asset.objects.push_back(material);
    CorvidPropertySheet& saved = material->GetSavedProperties();
    for (const ContentLine& line : source.body)
    {
        const std::vector<ContentToken>& tokens = line.tokens;
        const std::string& keyword = tokens[0].text;
        if (keyword != "color" && keyword != "vector" && keyword != "float" && keyword != "texture")
            return Fail(line.number, "a material's lines are: color, vector, float, texture NAME VALUE");
        if (tokens.size() < 3 || tokens[1].kind != kTokenWord)
            return Fail(line.number, "expected: " + keyword + " NAME VALUE");
        const std::string& name = tokens[1].text;
        // The saved property maps below take any name, so a misspelt property is caught only by
        // this lookup.
        const auto found = std::find_if(shader->properties.begin(), shader->properties.end(), [&](const auto& p) { return p.first == name; });
        if (found == shader->properties.end())
        {
            std::vector<std::string> names;
            for (const auto& property : shader->properties)
                names.push_back(property.first);
            return Fail(line.number, "shader \"" + shader->declaredName + "\" has no property '" + name + "'; its properties: " + Joined(names));
        }
        const int type = found->second;
        // color and vector share the last case and both end up in m_Colors, so either word sets
        // either type. float covers plain numbers and ranges.
        const bool fits = keyword == "texture" ? type == ParserProperty::kTexture
            : keyword == "float"              ? type == ParserProperty::kFloat || type == ParserProperty::kRange
                                              : type == ParserProperty::kColor || type == ParserProperty::kVector;
        if (!fits)
            return Fail(line.number, "property '" + name + "' of shader \"" + shader->declaredName + "\" is not set by '" + keyword + "'");
        size_t at = 2;
        if (keyword == "float")
        {
            float value;
            if (tokens.size() != 3 || tokens[2].kind != kTokenWord || !ParseContentFloat32(tokens[2].text, value))
                return Fail(line.number, "expected: float NAME NUMBER");
            saved.m_Floats[FastPropertyName(name.c_str())] = value;
        }
        else if (keyword != "texture")
        {
            float v[4];
            if (!ReadNumbers(tokens, at, 4, v) || at != tokens.size())
                return Fail(line.number, "expected: " + keyword + " NAME (r g b a)");
            saved.m_Colors[FastPropertyName(name.c_str())] = ColorRGBAf(v[0], v[1], v[2], v[3]);
        }
        else
        {
            // Indexing creates the slot if it is not there, so a line with null still leaves an
            // entry, which can carry its own scale and offset.
            CorvidTexEnv& slot = saved.m_TexEnvs[FastPropertyName(name.c_str())];
            const ContentToken& value = tokens[at++];
            if (value.kind == kTokenReference)
            {
                std::string problem;
                int dependency = -1;
                // Find and not Resolve: making a material must not mark its texture as used by a
                // level. The dependency is noted instead, and MarkUsed follows it once a level
                // uses the material. The texture must be declared above the material, because the
                // second pass runs in manifest order.
                const InstanceID texture = Find(value.text, kClassIDTexture, problem, dependency);
                if (texture == kInstanceIDNone)
                    return Fail(line.number, problem);
                // The texture is used where the material is.
                if (dependency >= 0)
                    asset.dependencies.push_back(size_t(dependency));
                slot.m_Texture = PPtr<Texture>::FromInstanceID(texture);
            }
            else if (!(value.kind == kTokenWord && value.text == "null"))
                return Fail(line.number, "expected: texture NAME @asset:TEXTURE|@builtin:TEXTURE|null [scale (x y)] [offset (x y)]");
            // Scale and offset are both optional and may come in either order. ReadNumbers
            // advances at past each tuple, so the loop ends exactly at the line's end or fails.
            while (at < tokens.size())
            {
                const std::string key = tokens[at++].text;
                float v[2];
                if ((key != "scale" && key != "offset") || !ReadNumbers(tokens, at, 2, v))
                    return Fail(line.number, "after the texture: scale (x y) or offset (x y)");
                (key == "scale" ? slot.m_Scale : slot.m_Offset) = Vector2f(v[0], v[1]);
            }
        }
    }
    return true;
}

bool ContentAssets::MakeMesh(Asset& asset)
{
    const ManifestAsset& source = *asset.source;
    const std::vector<ContentToken>& args = source.arguments;
    Mesh* mesh = NewDefaultObject<Mesh>(kClassIDMesh);
    mesh->SetName(source.name.c_str());
    // Stored before the arguments are read, so the asset already holds the mesh if one of the
    // checks below fails.
    asset.objects.push_back(mesh);
    if (args.empty())
        return Fail(source.line, "expected: mesh NAME @builtin:ROW | FILE.obj | grid ... | strip ...");
    if (args[0].kind == kTokenReference)
    {
        const std::string row = StartsWith(args[0].text, kBuiltinPrefix) ? args[0].text.substr(strlen(kBuiltinPrefix)) : std::string();
        if (args.size() != 1 || !BuildPrimitiveMesh(row, *mesh))
            return Fail(source.line, "'@" + args[0].text + "' is no built-in primitive (Cube.fbx, New-Sphere.fbx, New-Capsule.fbx, New-Cylinder.fbx, New-Plane.fbx)");
        return true;
    }
    Geometry g;
    if (args[0].kind == kTokenWord && args[0].text == "grid")
    {
        long long columns, rows;
        float sizeX, sizeZ;
        // The counts are parsed as long long and limited to 1024 before they are narrowed to int
        // for BuildGrid. The negated size tests refuse NaN together with zero and negative sizes.
        if (args.size() < 5 || !ParseContentInteger(args[1].text, columns) || !ParseContentInteger(args[2].text, rows)
            || !ParseContentFloat32(args[3].text, sizeX) || !ParseContentFloat32(args[4].text, sizeZ)
            || columns < 1 || rows < 1 || columns > 1024 || rows > 1024 || !(sizeX > 0.0F) || !(sizeZ > 0.0F))
            return Fail(source.line, "expected: mesh NAME grid W H SIZE_X SIZE_Z [heights h0 h1 ...], W and H from 1 to 1024");
        std::vector<float> heights;
        if (args.size() > 5)
        {
            if (args[5].text != "heights")
                return Fail(source.line, "after the grid's size: heights h0 h1 ...");
            for (size_t i = 6; i < args.size(); ++i)
            {
                float h;
                if (!ParseContentFloat32(args[i].text, h))
                    return Fail(source.line, "'" + args[i].text + "' is not a height");
                heights.push_back(h);
            }
            // One height per vertex, in BuildGrid's order: 2 x 1 quads take 3 * 2 = 6. The
            // smallest grid needs 4, so the word heights with nothing after it is refused too.
            const size_t wanted = size_t(columns + 1) * size_t(rows + 1);
            if (heights.size() != wanted)
                return Fail(source.line, "a grid of " + std::to_string(columns) + " x " + std::to_string(rows) + " quads takes " + std::to_string(wanted) + " heights, not " + std::to_string(heights.size()));
        }
        BuildGrid(int(columns), int(rows), sizeX, sizeZ, heights, g);
    }
    else if (args[0].kind == kTokenWord && args[0].text == "strip")
    {
        float width;
        std::vector<Vector3f> path;
        size_t at = 2;
        if (args.size() < 2 || !ParseContentFloat32(args[1].text, width) || !(width > 0.0F))
            return Fail(source.line, "expected: mesh NAME strip WIDTH (x y z) (x y z) ...");
        while (at < args.size())
        {
            float p[3];
            if (!ReadNumbers(args, at, 3, p))
                return Fail(source.line, "a strip's path is points (x y z)");
            path.push_back(Vector3f(p[0], p[1], p[2]));
        }
        // BuildStrip fails on a point where it finds no sideways direction; a single point would
        // give no quads at all.
        if (path.size() < 2 || !BuildStrip(width, path, g))
            return Fail(source.line, "a strip's path needs two or more points, each step not straight up or down");
    }
    else if (IsPlain(args[0]) && args.size() == 1)
    {
        std::string problem;
        int problemLine = 0;
        std::string path;
        if (!SourcePath(args[0].text, source.line, path))
            return false;
        ObjGeometry obj;
        if (!ImportObjMesh(path, obj, problem, problemLine))
        {
            // A problem on a line of the OBJ file is shown at that line. With problemLine still 0
            // there is no such line, so the manifest's declaration is named instead.
            m_Error = {problemLine > 0 ? path : m_Manifest.path, problemLine > 0 ? problemLine : source.line, problem};
            return false;
        }
        g.positions = std::move(obj.positions);
        g.normals = std::move(obj.normals);
        g.uvs = std::move(obj.uvs);
        g.subMeshes = std::move(obj.subMeshes);
    }
    else
        return Fail(source.line, "expected: mesh NAME @builtin:ROW | FILE.obj | grid ... | strip ...");
    // Grid, strip and OBJ file meet here with the same Geometry. A built-in primitive has returned
    // already, its mesh filled directly by BuildPrimitiveMesh.
    FillMesh(g, *mesh);
    return true;
}

bool ContentAssets::MakeFont(Asset& asset)
{
    const ManifestAsset& source = *asset.source;
    const std::vector<ContentToken>& args = source.arguments;
    long long size;
    if (args.size() != 2 || !IsPlain(args[0]) || !ParseContentInteger(args[1].text, size) || size < 4 || size > 256)
        return Fail(source.line, "expected: font NAME FILE.ttf SIZE, SIZE in pixels from 4 to 256");
    RasterizedFont rendered;
    std::string problem;
    std::string path;
    if (!SourcePath(args[0].text, source.line, path))
        return false;
    // Tested first so that a missing file gets a plain message instead of whatever the rasterizer
    // reports.
    if (!RegularFileExists(path))
        return Fail(source.line, "no file '" + args[0].text + "'");
    if (!RasterizeFont(path, int(size), rendered, problem))
        return Fail(source.line, args[0].text + " " + problem);
    Font* font = NewDefaultObject<Font>(kClassIDFont);
    Texture2D* texture = NewDefaultObject<Texture2D>(kClassIDTexture2D);
    font->SetName(source.name.c_str());
    texture->SetName(source.name.c_str());
    if (!FillBuiltinFont(rendered, *font, *texture))
        return Fail(source.line, "the font's texture cannot be made");
    // One name stands for several objects. Find picks among them by class, so @asset:NAME gives
    // the font, its texture or its material according to what is wanted.
    asset.objects = {font, texture};
    // The asset test keeps a manifest shader with the same file name from being taken for the
    // built-in one. When no such built-in row exists, the font is still made, but with no default
    // material set here.
    for (const ShaderInfo& info : m_Shaders)
        if (info.fileName == kFontShaderRow && info.asset < 0)
        {
            Corvid::Material* material = NewDefaultObject<Corvid::Material>(kClassIDMaterial);
            material->SetName(source.name.c_str());
            material->SetShader(static_cast<Shader*>(info.shader));
            material->GetSavedProperties().m_TexEnvs[FastPropertyName("_MainTex")].m_Texture = PPtr<Texture>(texture);
            material->GetSavedProperties().m_Colors[FastPropertyName("_Color")] = ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F);
            font->m_DefaultMaterial = PPtr<Corvid::Material>(material);
            asset.objects.push_back(material);
        }
    return true;
}

bool ContentAssets::MakeClip(Asset& asset)
{
    const ManifestAsset& source = *asset.source;
    const std::vector<ContentToken>& args = source.arguments;
    if (args.empty() || !IsPlain(args[0]))
        return Fail(source.line, "expected: clip NAME FILE [stream 0|1|2] [2d] [hardware] or clip NAME tone HZ SECONDS AMPLITUDE [mpeg] [stream 0|1|2] [2d]");
    // As with flat textures, only a word token selects the tone form; a string token "tone" is a
    // file name.
    const bool tone = args[0].kind == kTokenWord && args[0].text == "tone";
    size_t at = 1;
    double tonePart[3] = {0.0, 0.0, 0.0};
    if (tone)
    {
        const char* const problems[3] = {"a tone's frequency is 20 to 20000 Hz", "a tone lasts more than 0 and at most 600 seconds",
            "a tone's amplitude is more than 0 and at most 1"};
        // The range test, the message and tonePart share the index i, so their order must match:
        // frequency, length, amplitude. at moves along with i and ends at 4, the first option.
        for (int i = 0; i < 3; ++i, ++at)
        {
            if (at >= args.size())
                return Fail(source.line, "expected: clip NAME tone HZ SECONDS AMPLITUDE [mpeg] [stream 0|1|2] [2d]");
            double& value = tonePart[i];
            const bool number = args[at].kind == kTokenWord && ParseContentFloat(args[at].text, value);
            const bool inRange = i == 0 ? value >= 20.0 && value <= 20000.0 : i == 1 ? value > 0.0 && value <= 600.0 : value > 0.0 && value <= 1.0;
            if (!number || !inRange)
                return Fail(source.line, std::string(problems[i]) + ", not '" + args[at].text + "'");
        }
    }
    bool mpeg = false;
    bool is2D = false;
    bool hardware = false;
    long long loadMode = 0;
    // Options come in any order. mpeg belongs to tones and hardware to files, so either one in the
    // other form ends in the unknown option message.
    for (; at < args.size(); ++at)
    {
        const std::string& option = args[at].text;
        if (args[at].kind == kTokenWord && option == "stream")
        {
            // The value is the next token, so a stream at the end of the line fails before
            // anything is indexed, and the message then quotes an empty value. On success at takes
            // one extra step to skip the number.
            if (at + 1 >= args.size() || !ParseContentInteger(args[at + 1].text, loadMode) || loadMode < 0 || loadMode > 2)
                return Fail(source.line, "stream takes 0, 1 or 2, not '" + (at + 1 < args.size() ? args[at + 1].text : std::string()) + "'");
            ++at;
        }
        else if (args[at].kind == kTokenWord && option == "2d")
            is2D = true;
        else if (args[at].kind == kTokenWord && option == "mpeg" && tone)
            mpeg = true;
        else if (args[at].kind == kTokenWord && option == "hardware" && !tone)
            hardware = true;
        else
            return Fail(source.line, "unknown clip option '" + option + "'");
    }
    ClipSource clip;
    std::string problem;
    if (tone)
    {
        if (!MakeToneClip(tonePart[0], tonePart[1], tonePart[2], mpeg, clip, problem))
            return Fail(source.line, problem);
    }
    else
    {
        std::string path;
        if (!SourcePath(args[0].text, source.line, path))
            return false;
        if (!ReadClipFile(path, args[0].text, clip, problem))
            return Fail(source.line, problem);
    }
    AudioClip* object = NewDefaultObject<AudioClip>(kClassIDAudioClip);
    object->SetName(source.name.c_str());
    // The format is read back from the sound at load.
    object->SetType(clip.type);
    object->Set3D(!is2D);
    object->SetUseHardware(hardware);
    object->SetLoadMode(int(loadMode));
    object->SetAudioData(clip.bytes);
    asset.objects.push_back(object);
    return true;
}

namespace
{
// Copies the keys, then smooths those given without slopes. The smoothing works on the curve
// itself, so all keys must be set before it starts; keys with slopes of their own keep them. The
// track's kind decides how many floats are copied, so it has to suit T, which MakeAnimation sees
// to by pairing the two.
template<class T>
void FillAnimationCurve(const AnimationClipDescription::Track& track, AnimationCurveTpl<T>& curve)
{
    const int width = AnimationTrackWidth(track.kind);
    std::vector<KeyframeTpl<T>> keys(track.keys.size());
    for (size_t k = 0; k < keys.size(); ++k)
    {
        const AnimationClipDescription::Key& source = track.keys[k];
        keys[k].time = source.time;
        for (int i = 0; i < width; ++i)
        {
            CurveComponents(keys[k].value)[i] = source.value[i];
            CurveComponents(keys[k].inSlope)[i] = source.inSlope[i];
            CurveComponents(keys[k].outSlope)[i] = source.outSlope[i];
        }
    }
    curve.SetKeys(keys.data(), keys.size());
    for (size_t k = 0; k < keys.size(); ++k)
        if (!track.keys[k].hasSlopes)
            SmoothCurveTangents(curve, int(k), 0.0F);
}
}

bool ContentAssets::MakeAnimation(Asset& asset)
{
    const ManifestAsset& source = *asset.source;
    if (source.arguments.size() != 1 || !IsPlain(source.arguments[0]))
        return Fail(source.line, "expected: animation NAME FILE.anim");
    std::string path;
    if (!SourcePath(source.arguments[0].text, source.line, path))
        return false;
    AnimationClipDescription description;
    ContentError error;
    if (!ReadAnimationClipDescription(path, source.arguments[0].text, description, error))
    {
        // A file that cannot be read is the manifest line's problem.
        if (error.line == 0)
            return Fail(source.line, error.message);
        m_Error = error;
        return false;
    }
    AnimationClip* clip = NewDefaultObject<AnimationClip>(kClassIDAnimationClip);
    clip->SetName(source.name.c_str());
    clip->SetWrapMode(description.wrapMode);
    clip->SetSampleRate(description.sampleRate);
    clip->SetCompressed(description.compressed);
    const float* bounds = description.bounds;
    clip->SetBounds(AABB(Vector3f(bounds[0], bounds[1], bounds[2]), Vector3f(bounds[3], bounds[4], bounds[5])));
    asset.objects.push_back(clip);
    for (const AnimationClipDescription::Track& track : description.tracks)
    {
        if (track.kind == AnimationClipDescription::kRotation)
        {
            clip->GetRotationCurves().emplace_back();
            clip->GetRotationCurves().back().path = track.path;
            FillAnimationCurve(track, clip->GetRotationCurves().back().curve);
            continue;
        }
        if (track.kind != AnimationClipDescription::kFloat)
        {
            // Positions and scales use the same curve type, so only the list they are added to
            // differs.
            AnimationClip::Vector3Curves& curves = track.kind == AnimationClipDescription::kPosition ? clip->GetPositionCurves() : clip->GetScaleCurves();
            curves.emplace_back();
            curves.back().path = track.path;
            FillAnimationCurve(track, curves.back().curve);
            continue;
        }
        FloatCurve curve;
        curve.path = track.path;
        curve.attribute = track.attribute;
        // A native class wins. Only a name the engine does not know is looked up among the
        // scripts, by full or bare class name, and the first match is taken.
        curve.classID = ClassNameToClassID(track.className);
        if (curve.classID == kClassIDNone)
        {
            const auto script = std::find_if(m_Scripts.begin(), m_Scripts.end(), [&](MonoScript* candidate) {
                return candidate->GetScriptFullClassName() == track.className || candidate->GetScriptClassName() == track.className;
            });
            if (script == m_Scripts.end())
            {
                m_Error = {path, track.line, "no native class or script of the game module is named '" + track.className + "'"};
                return false;
            }
            // The class ID alone cannot tell one script from another, so a script's curve carries
            // the script as well.
            curve.classID = kClassIDMonoBehaviour;
            curve.script = PPtr<MonoScript>(*script);
        }
        FillAnimationCurve(track, curve.curve);
        clip->GetFloatCurves().push_back(curve);
    }
    // The player fires events in time order; the source may list them in any.
    std::vector<AnimationClipDescription::Event> events = description.events;
    // Stable, so events at the same time keep the order in which the source lists them.
    std::stable_sort(events.begin(), events.end(), [](const AnimationClipDescription::Event& a, const AnimationClipDescription::Event& b) { return a.time < b.time; });
    for (const AnimationClipDescription::Event& source : events)
    {
        AnimationEvent event;
        event.time = source.time;
        event.functionName = source.function;
        event.data = source.data;
        event.floatParameter = source.floatParameter;
        event.intParameter = source.intParameter;
        clip->GetEvents().push_back(event);
        // Filled in step with the clip's events, after the sort, so eventLines[i] is the source
        // line of event i. Together with sourceFile it leads from an event back to the text that
        // declared it.
        asset.eventLines.push_back(source.line);
    }
    asset.sourceFile = path;
    return true;
}

bool ContentAssets::MakeTextAsset(Asset& asset)
{
    const ManifestAsset& source = *asset.source;
    if (source.arguments.size() != 1 || !IsPlain(source.arguments[0]))
        return Fail(source.line, "expected: textasset NAME FILE");
    std::string path, text;
    if (!SourcePath(source.arguments[0].text, source.line, path))
        return false;
    if (!ReadFileToString(path, text))
        return Fail(source.line, "cannot read '" + source.arguments[0].text + "'");
    TextAsset* object = NewDefaultObject<TextAsset>(kClassIDTextAsset);
    object->SetName(source.name.c_str());
    object->SetScriptText(text, true);
    asset.objects.push_back(object);
    return true;
}

// Tests the prefix only; whether the name exists is Find's business. The reference comes without
// its leading @, which the messages add back.
bool ContentAssets::IsAssetReference(const std::string& reference)
{
    return StartsWith(reference, kAssetPrefix) || StartsWith(reference, kBuiltinPrefix);
}

// Find, plus the mark on the level in progress. asset stays -1 for a built-in resource and for a
// failed lookup, so neither marks anything.
InstanceID ContentAssets::Resolve(const std::string& reference, ClassID wanted, std::string& problem)
{
    int asset = -1;
    const InstanceID found = Find(reference, wanted, problem, asset);
    if (asset >= 0)
        MarkUsed(size_t(asset));
    return found;
}

// Changes nothing in this object, which lets MakeMaterial look things up without recording a use.
// asset is written only when the manifest made the object found; problem is written only on
// failure.
InstanceID ContentAssets::Find(const std::string& reference, ClassID wanted, std::string& problem, int& asset) const
{
    const std::string wantedName = ClassIDToClassName(wanted);
    if (StartsWith(reference, kBuiltinPrefix))
    {
        const std::string name = reference.substr(strlen(kBuiltinPrefix));
        bool named = false;
        for (const BuiltinResourceRow& row : m_Builtins)
        {
            if (row.name != name)
                continue;
            // The search goes on past a row of the wrong class, since another row may have the
            // same name and the right one. named lets the message tell a wrong class from an
            // unknown name.
            named = true;
            if (IsClassDerivedFrom(*row.object, wanted))
                return row.object->GetInstanceID();
        }
        problem = named ? "the built-in resource '" + name + "' is no " + wantedName : "no built-in resource row named '" + name + "'";
        return kInstanceIDNone;
    }
    if (!StartsWith(reference, kAssetPrefix))
    {
        problem = "'@" + reference + "' is neither @asset:NAME nor @builtin:NAME";
        return kInstanceIDNone;
    }
    const std::string name = reference.substr(strlen(kAssetPrefix));
    const int index = FindAsset(name);
    if (index < 0 || m_Assets[size_t(index)].objects.empty())
    {
        problem = index < 0 ? "no asset named '" + name + "' is declared in " + m_Manifest.path : "the asset '" + name + "' is declared further down";
        return kInstanceIDNone;
    }
    for (NamedObject* object : m_Assets[size_t(index)].objects)
        if (IsClassDerivedFrom(*object, wanted))
        {
            asset = index;
            return object->GetInstanceID();
        }
    problem = "the asset '" + name + "' is a " + m_Assets[size_t(index)].source->kind + ", not a " + wantedName;
    return kInstanceIDNone;
}

// Null for a built-in resource, since the search covers only what the manifest made.
const ContentAssets::Asset* ContentAssets::FindAssetOf(InstanceID object) const
{
    for (const Asset& asset : m_Assets)
        for (const NamedObject* made : asset.objects)
            if (made->GetInstanceID() == object)
                return &asset;
    return nullptr;
}

// Two marks with different lifetimes: m_InLevel is cleared for each level, while used stays set.
// So all lists what this level uses, and first only what no earlier level did. If level one uses A
// and B and level two uses B and C, level two gets B, C in all and C in first.
void ContentAssets::MarkUsed(size_t index)
{
    if (m_InLevel[index])
        return;
    // Set before the recursion, so a texture shared by two materials is listed once per level. An
    // asset comes before the dependencies it brings in.
    m_InLevel[index] = true;
    m_LevelUse.all.push_back(index);
    if (!m_Assets[index].used)
        m_LevelUse.first.push_back(index);
    m_Assets[index].used = true;
    for (size_t dependency : m_Assets[index].dependencies)
        MarkUsed(dependency);
}

// Ends one level and begins the next. The swap leaves an empty record, and m_InLevel must be
// cleared with it, or an asset used again would be missing from the next level's list. The used
// marks stay, because they span levels.
ContentAssets::LevelUse ContentAssets::TakeLevelUse()
{
    LevelUse taken;
    std::swap(taken, m_LevelUse);
    m_InLevel.assign(m_Assets.size(), false);
    return taken;
}
