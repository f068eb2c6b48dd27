/*
 * Writes a small content project into a temporary folder, runs the builder over it once for the
 * suite, then loads the built files in this process and compares them with the sources. The source
 * texts near the top and the numbers in the tests belong together, so a change to one needs a
 * change to the other. The suite's set-up also starts the engine and creates the persistent
 * manager, which the loading helpers need. Those helpers take local IDs from a file's object table
 * and resolve them to live objects, which the tests share. Fields are checked through getters or
 * read by path from the object's stored form.
 */
#include <gtest/gtest.h>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <sys/wait.h>
#include <unistd.h>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/GfxDevice/QuietGfxDevice.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/EngineSetup.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/File.h"
#include "Tools/ContentBuilder/StoredFields.h"

// Small sources of every asset kind and native component, built by the builder program
// and loaded back here through the persistent manager, as the player loads them.
namespace
{
const int kImageSide = 4;

// A 4 x 4 image of distinct pixels with partial alpha, rows top first as a PNG has them.
std::vector<uint8_t> SourcePixels()
{
    // With i up to 15 the channels end at 240, 60, 108 and 229, so no cast to a byte wraps. Each
    // channel steps by its own amount, which makes a swapped row, column or channel show up in the
    // comparison.
    std::vector<uint8_t> rgba;
    for (int i = 0; i < kImageSide * kImageSide; ++i)
        rgba.insert(rgba.end(), {uint8_t(i * 16), uint8_t(255 - i * 13), uint8_t(i * 7 + 3), uint8_t(64 + i * 11)});
    return rgba;
}

void WriteSourcePNG(const std::string& path)
{
    const std::vector<uint8_t> top = SourcePixels();
    // An image's rows are stored bottom first.
    std::vector<uint8_t> stored(top.size());
    // Row y is copied from row 3 - y: stored row 0 takes bytes 48 to 63 of the top-first pixels,
    // the picture's last row.
    for (int y = 0; y < kImageSide; ++y)
        memcpy(&stored[size_t(y) * kImageSide * 4], &top[size_t(kImageSide - 1 - y) * kImageSide * 4], kImageSide * 4);
    ASSERT_TRUE(WriteImageToPNGFile(ImageReference(kImageSide, kImageSide, kImageSide * 4, kTexFormatRGBA32, stored.data()), path));
}

// ASSERT_TRUE needs a void function and leaves only this helper: a failed write is recorded, and
// the caller goes on to its next line.
void Write(const std::string& path, const std::string& text)
{
    ASSERT_TRUE(WriteBytesToFile(text.data(), int(text.size()), path));
}

// The project's manifest rows of the built-in resources, under the fixture's assets.
std::string ResourceRows()
{
    // The function returns a value, so the read is checked with EXPECT, which doesn't return; an
    // unread manifest leaves the string empty and gives no rows.
    std::string manifest, rows;
    EXPECT_TRUE(ReadFileToString(CORVID_CONTENT_DIR "/game.manifest", manifest));
    size_t start = 0;
    while (start < manifest.size())
    {
        // The end is taken one past the newline, so a copied row keeps its own line break. A last
        // row without a newline ends at the end of the text.
        size_t end = manifest.find('\n', start);
        end = end == std::string::npos ? manifest.size() : end + 1;
        // Only a line that starts with the word and its space is taken; indented lines under a row
        // are not copied with it.
        if (manifest.compare(start, 9, "resource ") == 0)
            rows += manifest.substr(start, end - start);
        start = end;
    }
    return rows;
}

// The order of the level rows decides the file names the tests open: Level.scene becomes mainData
// with sharedassets0.assets, Walk1 becomes level0 with sharedassets1.assets, and Walk2 becomes
// level1 with sharedassets2.assets. The textures that no scene uses, such as Fill, are still
// expected in sharedassets0.assets. The text must end in a newline, because the resource rows are
// appended straight after it.
const char* const kManifest =
    "level Level.scene\n"
    "texture Pixels32 pixels.png format RGBA32 mipmaps false filter point wrap clamp aniso 3\n"
    "texture Pixels24 pixels.png format RGB24 mipmaps true\n"
    "texture PixelsAlpha pixels.png format Alpha8 mipmaps false\n"
    "texture Pixels565 pixels.png format RGB565 mipmaps false\n"
    "texture Pixels4444 pixels.png format ARGB4444 mipmaps false\n"
    "texture Panel flat 6 4 (0.2 0.4 0.6 1) border 1 (1 1 1 0.5)\n"
    "texture Fill flat 3 2 (0 1 0 1)\n"
    "shader Tinted.shader\n"
    "material Paint \"Corvid/Tinted\"\n"
    "  color _Tint (0.25 0.5 0.75 1)\n"
    "  float _Gloss 0.125\n"
    "  texture _MainTex @asset:Pixels32 scale (2 3) offset (0.5 0.25)\n"
    "material Plain VertexLit\n"
    "  color _SpecColor (1 0 0 1)\n"
    "mesh Rock rock.obj\n"
    "mesh Field grid 3 2 6 4 heights 0 0 0 0  0 1 2 0  0 0 0 0\n"
    "mesh Road strip 2 (0 0 0) (0 0 5) (5 0 10)\n"
    "mesh Box @builtin:Cube.fbx\n"
    "font Label Sans.ttf 12\n"
    "textasset Notes notes.txt\n"
    "level Walk1.scene\n"
    "level Walk2.scene\n"
    "animation Walk walk.anim\n"
    "animation Idle idle.anim\n";

// Rotations are compressed; the position's last key has a step slope.
const char* const kWalkClip =
    "wrap 2\n"
    "samplerate 30\n"
    "compressed true\n"
    "bounds 1 0 0 2 0.5 0.5\n"
    "position Body\n"
    "  key 0 0 0 0\n"
    "  key 1 2 0 0\n"
    "    slopes 2 0 0 step 0 0\n"
    "  key 2 2 1 0\n"
    "rotation Body\n"
    "  key 0 0 0 0 1\n"
    "  key 0.5 0 0.7071068 0 0.7071068\n"
    "scale Body\n"
    "  key 0 1 1 1\n"
    "float Body Light m_Intensity\n"
    "  key 0 1\n"
    "  key 1 0.25\n"
    "event 0.75 OnSay \"a word\"\n"
    "event 0.5 OnStep 7\n"
    "event 0.25 OnHalf 0.5\n";

// Two levels play the same clip; the other clip is declared and never used.
const char* const kWalkScene =
    "gameobject Body\n"
    "  component Animation\n"
    "    field m_Animation @asset:Walk\n"
    "    field m_Animations [@asset:Walk]\n"
    "    field m_WrapMode 2\n"
    "    field m_PlayAutomatically false\n"
    "    field m_AnimatePhysics true\n"
    "    field m_CullingType 3\n"
    "    field m_UserAABB (1 2 3 4 5 6)\n";

// The material row finds this shader by its declared name, Corvid/Tinted, not by its file name.
// The defaults here differ from the values of Paint (_Gloss is 0.5 here and 0.125 there), so the
// material test can tell a saved value from a default.
const char* const kShader =
    "Shader \"Corvid/Tinted\" {\n"
    "Properties {\n"
    "  _Tint (\"Tint\", Color) = (1,1,1,1)\n"
    "  _Gloss (\"Gloss\", Range (0, 1)) = 0.5\n"
    "  _MainTex (\"Base\", 2D) = \"white\" {}\n"
    "}\n"
    "SubShader { Pass { Color [_Tint] SetTexture [_MainTex] { combine texture * primary } } }\n"
    "}\n";

// Two material groups, a quad fanned into two triangles and a triangle; normals given.
const char* const kObj =
    "mtllib rock.mtl\n"
    "v -1 0 -1\nv 1 0 -1\nv 1 0 1\nv -1 0 1\nv 0 2 0\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
    "vn 0 1 0\n"
    "usemtl Stone\n"
    "f 1/1/1 2/2/1 3/3/1 4/4/1\n"
    "usemtl Moss\n"
    "f 1/1/1 2/2/1 5/3/1\n";

// The OBJ text names this file in its mtllib line, and the two material names match its usemtl
// groups. The mesh test reads the groups as submeshes and does not look at the colours.
const char* const kMtl = "newmtl Stone\nKd 0.5 0.5 0.5\nnewmtl Moss\nKd 0 1 0\n";

// The order of the objects matters to two tests: the mesh references are expected as Rock, Field,
// Road, Box, Road, and the network views are numbered 1 for Watched and 2 for AlsoWatched. The
// camera's viewport sets only x and width; the field test expects the height left out to be 1. A
// new camera, light or other component whose fields are checked would make the lookup by class
// there ambiguous.
const char* const kScene =
    "settings RenderSettings\n"
    "  field m_Fog true\n"
    "  field m_FogColor (0.1 0.2 0.3 1)\n"
    "  field m_FogDensity 0.05\n"
    "  field m_AmbientLight (0.3 0.2 0.1 1)\n"
    "  field m_HaloStrength 0.75\n"
    "  field m_SkyboxMaterial @asset:Plain\n"
    "gameobject Cam\n"
    "  component Camera\n"
    "    field \"field of view\" 42\n"
    "    field m_ClearFlags 2\n"
    "    field m_BackGroundColor (0.5 0.25 0.125 1)\n"
    "    field m_NormalizedViewPortRect { x 0.1 width 0.8 }\n"
    "    field m_CullingMask 5\n"
    "gameobject Sun\n"
    "  component Light\n"
    "    field m_Type 1\n"
    "    field m_Color (1 0.5 0.25 1)\n"
    "    field m_Intensity 0.7\n"
    "    field m_Shadows.m_Type 0\n"
    "gameobject Rock\n"
    "  component MeshFilter\n"
    "    field m_Mesh @asset:Rock\n"
    "  component MeshRenderer\n"
    "    field m_Materials [@asset:Paint @builtin:Default-Diffuse.mat]\n"
    "    field m_CastShadows false\n"
    "gameobject Field\n"
    "  component MeshFilter\n"
    "    field m_Mesh @asset:Field\n"
    "gameobject Road\n"
    "  component MeshFilter\n"
    "    field m_Mesh @asset:Road\n"
    "gameobject Box\n"
    "  component MeshFilter\n"
    "    field m_Mesh @asset:Box\n"
    "gameobject Caption\n"
    "  component GUIText\n"
    "    field m_Text \"Snow \\\"fall\\\"\"\n"
    "    field m_Font @asset:Label\n"
    "    field m_PixelOffset (3 -4)\n"
    "gameobject Badge\n"
    "  component GUITexture\n"
    "    field m_Texture @asset:Pixels24\n"
    "    field m_Color (0.5 0.5 0.5 0.25)\n"
    "    field m_PixelInset (-8 -8 16 16)\n"
    "    field m_LeftBorder 2\n"
    "gameobject Snow\n"
    "  component EllipsoidParticleEmitter\n"
    "    field minEmission 12\n"
    "    field maxEmission 24\n"
    "    field worldVelocity (0 -1.5 0)\n"
    "    field m_Ellipsoid (3 1 2)\n"
    "  component ParticleAnimator\n"
    "  component ParticleRenderer\n"
    "    field m_Materials [@builtin:Default-Particle.mat]\n"
    "gameobject Holder\n"
    "  component MeshFilter\n"
    "    field m_Mesh @asset:Road\n"
    "gameobject Watched\n"
    "  component NetworkView\n"
    "gameobject AlsoWatched\n"
    "  component NetworkView\n"
    "    field m_StateSynchronization 2\n";

// Runs the builder through the shell, with its error stream joined to its output so that a failed
// build can be explained in the test's message. The paths go into the command unquoted and so must
// hold no spaces; the fixture's temporary folder has none.
int RunBuilder(const std::string& manifest, const std::string& data, std::string& output)
{
    const std::string command = std::string(CORVID_BUILD_CONTENT_COMMAND) + " " + manifest + " " + data + " --engine-module " CORVID_ENGINE_MODULE " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    size_t read;
    // The pipe is read to its end before it is closed. A child that writes more than the pipe
    // holds would otherwise wait for a reader or be cut off in mid-output.
    while ((read = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output.append(buffer, read);
    // pclose gives a wait status, not an exit code: the code has to be taken out of it, and a
    // builder ended by a signal gives -1, which no expected result equals.
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The leaf of the object's stored fields at the path (field names, and an element's
// index after an array's "Array"), as a number; a reference gives its instance ID.
double StoredNumber(Object& object, const std::string& path)
{
    StoredFields fields;
    std::string problem;
    EXPECT_TRUE(fields.Read(object, problem)) << problem;
    const StoredFields::Value* value = &fields.Root();
    size_t start = 0;
    // Walks one path part per turn. For "m_Materials.Array.0" the parts start at 0, 12 and 18; the
    // last one ends at the path's size, 19, so start becomes 20 and the loop stops. A part that is
    // not found sets value to null and stops it early.
    while (value != nullptr && start <= path.size())
    {
        size_t end = path.find('.', start);
        end = end == std::string::npos ? path.size() : end;
        const std::string part = path.substr(start, end - start);
        const StoredFields::Value* found = nullptr;
        // A number counts as an index only directly under an array node; elsewhere the part is
        // compared with the field names. An index past the last element gives null, as an unknown
        // name does.
        if (value->node->m_IsArray && !part.empty() && std::isdigit((unsigned char)part[0]))
            found = size_t(std::stoi(part)) < value->items.size() ? &value->items[size_t(std::stoi(part))] : nullptr;
        else
            for (const StoredFields::Value& item : value->items)
                if (item.node->m_Name == part)
                    found = &item;
        value = found;
        start = end + 1;
    }
    // A reference is stored as a node with items of its own, the ID first, so one more step down
    // is needed to reach a leaf with bytes.
    if (value != nullptr && value->node->m_Type.rfind("PPtr<", 0) == 0)
        value = &value->items[0];
    // An unknown path is reported by name and then gives NAN, which is near no expected value, so
    // a comparison with EXPECT_NEAR fails as well.
    EXPECT_NE(value, nullptr) << path;
    if (value == nullptr)
        return NAN;
    const std::string& type = value->node->m_Type;
    if (type == "float")
    {
        float number;
        memcpy(&number, value->bytes.data(), 4);
        return number;
    }
    // Starting from zero lets a field of one or two bytes fill only the low end and read as an
    // unsigned number, on a little-endian machine; a stored true gives 1.
    int64_t number = 0;
    memcpy(&number, value->bytes.data(), std::min<size_t>(8, value->bytes.size()));
    // Four signed bytes need their sign back: FF FF FF FF is 4294967295 in the wide number and -1
    // after the cast. The unsigned types skip this and keep the large value.
    if (value->bytes.size() == 4 && type != "UInt32" && type != "unsigned int")
        return int32_t(number);
    return double(number);
}
}

// One build and one manager serve the whole suite. Loaded objects stay live and are handed to
// later tests again, so a test must only read them.
class ContentRoundTripTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // mkdtemp writes the folder's real name over the X's, so the pattern has to be a writable
        // array, not a pointer to a literal.
        char pattern[] = "/tmp/corvid-round-trip-XXXXXX";
        s_Folder = mkdtemp(pattern);
        const std::string content = s_Folder + "/content";
        CreateDirectory(content);
        // The links put the project's Resources folder and the font beside the manifest, under the
        // names its rows use. symlink succeeds even if its target does not exist, so an absent
        // font shows first as a failed builder run, not here.
        ASSERT_EQ(symlink(CORVID_CONTENT_DIR "/Resources", (content + "/Resources").c_str()), 0);
        ASSERT_EQ(symlink("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf", (content + "/Sans.ttf").c_str()), 0);
        Write(content + "/game.manifest", std::string(kManifest) + ResourceRows());
        Write(content + "/Tinted.shader", kShader);
        Write(content + "/rock.obj", kObj);
        Write(content + "/rock.mtl", kMtl);
        // The two escaped bytes are one UTF-8 character. The space after the second ends its hex
        // escape, which would otherwise take in any hex digits that follow.
        Write(content + "/notes.txt", std::string("line one\nline \xc3\xa9 two\n"));
        Write(content + "/Level.scene", kScene);
        Write(content + "/Walk1.scene", kWalkScene);
        Write(content + "/Walk2.scene", kWalkScene);
        Write(content + "/walk.anim", kWalkClip);
        Write(content + "/idle.anim", "position Body\n  key 0 0 0 0\n");
        WriteSourcePNG(content + "/pixels.png");
        std::string output;
        // A failed build ends the set-up here with the builder's output as the message, before the
        // engine is started and while s_Manager is still null.
        ASSERT_EQ(RunBuilder(content + "/game.manifest", s_Folder + "/Data", output), 0) << output;

        // The player's reading: the engine's classes and its persistent manager over the Data folder.
        InitializeEngine();
        // The device is in place before the tests load textures, meshes and shaders.
        SetGfxDevice(new QuietGfxDevice());
        RunClassPostInitCallbacks();
        BuildMessageHandlerTables();
        s_Manager = new PathNamePersistentManager(4);
        // References to built-in resources carry a fixed path; the remap sends them to the
        // resource file of this build.
        s_Manager->SetPathRemap(kBuiltinResourcesPath, s_Folder + "/Data/corvid default resources");
        // Load gives the manager bare file names such as mainData, which are relative to the Data
        // folder, so that becomes the current folder. s_Folder is absolute and stays valid after
        // the change.
        SetCurrentDirectoryPath(s_Folder + "/Data");
    }

    static void TearDownTestSuite() { RemovePathRecursive(s_Folder); }

    // Every object of the file of that class, loaded, in local ID order; not the global
    // managers, which would start what this program has not (the managed runtime).
    template<class T>
    static std::vector<T*> Load(const std::string& file)
    {
        // Works in two passes: the file's object table is opened on its own to collect the local
        // IDs of the wanted class, then the manager turns each ID into an object. Asking for
        // Object takes in all classes but the global managers.
        std::vector<T*> objects;
        const std::string path = s_Folder + "/Data/" + file;
        SerializedFile* table = SerializedFile::OpenForInspection(path);
        EXPECT_NE(table, nullptr) << path;
        if (table == nullptr)
            return objects;
        std::vector<int32_t> localIDs;
        // Derived classes are accepted too, which is what makes the static_cast to T below valid.
        for (const SerializedObjectInfo& row : table->GetObjectTable())
            if (IsClassIDDerivedFrom(ClassID(row.classID), T::kClassID) && !IsClassIDDerivedFrom(ClassID(row.classID), kClassIDGlobalGameManager))
                localIDs.push_back(row.localID);
        // The IDs have been copied out by now, so the table can go before any object is loaded
        // through the manager.
        CORVID_DELETE(table, kMemSerialization);
        for (int32_t localID : localIDs)
        {
            // The live object when a reference loaded it already, as the player dereferences.
            Object* object = ResolveObjectReference(s_Manager->PathAndFileIDToInstanceID(file, localID));
            EXPECT_NE(object, nullptr) << file << " " << localID;
            // An object that fails to load is reported and left out, so the result holds no null
            // pointers and callers may dereference its elements unchecked.
            if (object != nullptr)
                objects.push_back(static_cast<T*>(object));
        }
        return objects;
    }

    // Gives the first object of the class with that name. Repeated calls give the same live
    // object, which lets tests compare pointers. The failure is added without returning, because
    // ASSERT cannot be used in a function with a result; callers check for null before they go on.
    template<class T>
    static T* Named(const std::string& file, const std::string& name)
    {
        for (T* object : Load<T>(file))
            if (name == object->GetName())
                return object;
        ADD_FAILURE() << "no " << name << " in " << file;
        return nullptr;
    }

    // Holds the sources in its content folder and the builder's result in Data; the tear-down
    // removes both.
    static std::string s_Folder;
    static PathNamePersistentManager* s_Manager;
};

std::string ContentRoundTripTest::s_Folder;
PathNamePersistentManager* ContentRoundTripTest::s_Manager = nullptr;

// The pixels as each format stores them: the PNG's, converted by the named format.
TEST_F(ContentRoundTripTest, TexturesHoldTheDecodedPixelsInTheirFormatWithTheirSettings)
{
    // The texture's rows are stored bottom first and the source pixels top first, so the lookup
    // turns y round: source(0, 0, 0) reads pixel 12, whose red is 12 * 16 = 192.
    const std::vector<uint8_t> top = SourcePixels();
    auto source = [&top](int x, int y, int channel) { return int(top[(size_t(kImageSide - 1 - y) * kImageSide + size_t(x)) * 4 + size_t(channel)]); };
    struct Case { const char* name; int format; int bytesPerPixel; bool mipmaps; };
    const Case cases[] = {
        {"Pixels32", kTexFormatRGBA32, 4, false}, {"Pixels24", kTexFormatRGB24, 3, true}, {"PixelsAlpha", kTexFormatAlpha8, 1, false},
        {"Pixels565", kTexFormatRGB565, 2, false}, {"Pixels4444", kTexFormatARGB4444, 2, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Texture2D* texture = Named<Texture2D>("sharedassets0.assets", c.name);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetDataWidth(), kImageSide);
        EXPECT_EQ(texture->GetTextureFormat(), c.format);
        EXPECT_EQ(texture->HasMipMap(), c.mipmaps);
        ASSERT_NE(texture->GetRawImageData(), nullptr);
        const uint8_t* data = texture->GetRawImageData();
        for (int y = 0; y < kImageSide; ++y)
            for (int x = 0; x < kImageSide; ++x)
            {
                // Rows are taken as tightly packed, 12 bytes each for RGB24, from the start of the
                // data. That is the full-size image, so the smaller levels of Pixels24 are not
                // touched.
                const uint8_t* p = data + (size_t(y) * kImageSide + size_t(x)) * size_t(c.bytesPerPixel);
                uint16_t packed = 0;
                // Only the two-byte formats fill packed; for the others the copy has length 0 and
                // leaves it zero.
                memcpy(&packed, p, c.bytesPerPixel == 2 ? 2 : 0);
                int got[4];
                int want[4] = {source(x, y, 0), source(x, y, 1), source(x, y, 2), source(x, y, 3)};
                int tolerance = 0, channels = 4;
                if (c.format == kTexFormatRGBA32)
                    for (int k = 0; k < 4; ++k)
                        got[k] = p[k];
                else if (c.format == kTexFormatRGB24)
                {
                    channels = 3;
                    for (int k = 0; k < 3; ++k)
                        got[k] = p[k];
                }
                else if (c.format == kTexFormatAlpha8)
                {
                    channels = 1;
                    got[0] = p[0];
                    want[0] = source(x, y, 3);
                }
                else if (c.format == kTexFormatRGB565)
                {
                    channels = 3;
                    // One step of a five-bit channel is about 8 of 255. A red of 240 cut to five
                    // bits is 30 and comes back as 30 * 255 / 31 = 246, six away. Green has six
                    // bits and stays closer.
                    tolerance = 8;
                    got[0] = ((packed >> 11) & 31) * 255 / 31, got[1] = ((packed >> 5) & 63) * 255 / 63, got[2] = (packed & 31) * 255 / 31;
                }
                else
                {
                    // Four bits give steps of 17, with 15 * 17 = 255. An alpha of 229 cut to four
                    // bits is 14 and comes back as 238, nine away.
                    tolerance = 17;
                    // Alpha sits in the top four bits, before red, green and blue; the values are
                    // put back in RGBA order to line up with want.
                    const int a = (packed >> 12) & 15, r = (packed >> 8) & 15, g = (packed >> 4) & 15, b = packed & 15;
                    got[0] = r * 17, got[1] = g * 17, got[2] = b * 17, got[3] = a * 17;
                }
                // Only the channels the format has are compared; the other entries of got were
                // never set and must not be read.
                for (int k = 0; k < channels; ++k)
                    EXPECT_LE(std::abs(got[k] - want[k]), tolerance) << "pixel " << x << "," << y << " channel " << k;
            }
    }
    // The numbers stand for the manifest's words on this row: 0 for filter point, 1 for wrap
    // clamp, and aniso 3 as written.
    Texture2D* settings = Named<Texture2D>("sharedassets0.assets", "Pixels32");
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->GetSettings().m_FilterMode, 0);
    EXPECT_EQ(settings->GetSettings().m_WrapMode, 1);
    EXPECT_EQ(settings->GetSettings().m_Aniso, 3);
}

TEST_F(ContentRoundTripTest, FlatTexturesHoldTheirColourInsideTheirBorder)
{
    Texture2D* panel = Named<Texture2D>("sharedassets0.assets", "Panel");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetDataWidth(), 6);
    EXPECT_EQ(panel->GetDataHeight(), 4);
    EXPECT_EQ(panel->GetTextureFormat(), kTexFormatRGBA32);
    EXPECT_FALSE(panel->HasMipMap());
    const uint8_t* data = panel->GetRawImageData();
    ASSERT_NE(data, nullptr);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
        {
            // The border is one pixel wide, so of the 6 x 4 pixels only the inner 4 x 2 hold the
            // fill colour.
            const bool border = x == 0 || y == 0 || x == 5 || y == 3;
            const uint8_t* p = data + (y * 6 + x) * 4;
            // The manifest's fractions times 255: 0.2, 0.4 and 0.6 give 51, 102 and 153, and the
            // border's alpha of 0.5 gives 127.5, which is expected rounded up to 128. No tolerance
            // is allowed, so a change of rounding in the builder fails here.
            const int want[4] = {border ? 255 : 51, border ? 255 : 102, border ? 255 : 153, border ? 128 : 255};
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(int(p[k]), want[k]) << "pixel " << x << "," << y << " channel " << k;
        }
    Texture2D* fill = Named<Texture2D>("sharedassets0.assets", "Fill");
    ASSERT_NE(fill, nullptr);
    // The texture has 3 x 2 pixels of four bytes; offset 1 in each is green.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(fill->GetRawImageData()[i * 4 + 1], 255) << "no border: every pixel green";
}

TEST_F(ContentRoundTripTest, MaterialsKeepTheirShaderAndProperties)
{
    Corvid::Material* paint = Named<Corvid::Material>("sharedassets0.assets", "Paint");
    ASSERT_NE(paint, nullptr);
    ASSERT_NE(paint->GetShader(), nullptr);
    EXPECT_NE(paint->GetShader()->GetScript().find("Shader \"Corvid/Tinted\""), std::string::npos);
    const CorvidPropertySheet& saved = paint->GetSavedProperties();
    // at() throws for a property that was not saved, which fails the test instead of adding a
    // default entry to the map.
    const ColorRGBAf tint = saved.m_Colors.at(FastPropertyName("_Tint"));
    EXPECT_FLOAT_EQ(tint.g, 0.5F);
    EXPECT_FLOAT_EQ(saved.m_Floats.at(FastPropertyName("_Gloss")), 0.125F);
    const CorvidTexEnv& slot = saved.m_TexEnvs.at(FastPropertyName("_MainTex"));
    // The pointers are equal only if the material's slot resolves to the very texture that the
    // file's table lists, not to a copy of it.
    EXPECT_EQ(slot.m_Texture.Resolve(), Named<Texture2D>("sharedassets0.assets", "Pixels32"));
    // Scale is (2 3) and offset (0.5 0.25), so reading y of one and x of the other tells the
    // components apart and the two pairs from each other.
    EXPECT_FLOAT_EQ(slot.m_Scale.y, 3.0F);
    EXPECT_FLOAT_EQ(slot.m_Offset.x, 0.5F);

    // A built-in shader, named by its declared name, is the built-in resource.
    Corvid::Material* plain = Named<Corvid::Material>("sharedassets0.assets", "Plain");
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(plain->GetShader(), nullptr);
    // The manifest says VertexLit, the name declared inside the shader. The call qualified with
    // TextAsset gives the resource's own name instead, which shows which built-in row was chosen.
    EXPECT_STREQ(plain->GetShader()->TextAsset::GetName(), "Normal-VertexLit.shader");
}

TEST_F(ContentRoundTripTest, MeshesFromAnOBJFileARecipeAndAPrimitive)
{
    // A submesh is given as its first index and its number of indices.
    struct Case { const char* name; uint32_t vertices; Vector3f minimum, maximum; std::vector<std::pair<uint32_t, uint32_t>> subMeshes; };
    // Field has 3 x 2 cells, so 4 x 3 vertices and two triangles a cell; its 6 x 4 size is centred
    // on the origin and its highest point is 2. Road has two vertices at each of three points. Its
    // last stretch runs diagonally, so the end at (5, 0, 10) is widened by 0.7071 in x and z,
    // which gives 5.7071 and 10.7071. Box has four vertices for each of six faces, since faces
    // with different normals cannot share corners.
    const Case cases[] = {
        // The quad's corners and the apex: the triangle shares two corners of the quad,
        // whose position, normal and uv agree.
        {"Rock", 5, {-1, 0, -1}, {1, 2, 1}, {{0, 6}, {6, 3}}},
        {"Field", 12, {-3, 0, -2}, {3, 2, 2}, {{0, 3 * 2 * 6}}},
        {"Road", 6, {-1, 0, 0}, {5.7071F, 0, 10.7071F}, {{0, 2 * 6}}},
        {"Box", 24, {-0.5F, -0.5F, -0.5F}, {0.5F, 0.5F, 0.5F}, {{0, 36}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Mesh* mesh = Named<Mesh>("sharedassets0.assets", c.name);
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->GetVertexCount(), c.vertices);
        const AABB& bounds = mesh->GetBounds();
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_NEAR(bounds.GetMin()[k], c.minimum[k], 1e-3) << k;
            EXPECT_NEAR(bounds.GetMax()[k], c.maximum[k], 1e-3) << k;
        }
        // The counts must agree before the loop below uses one index for both lists.
        ASSERT_EQ(mesh->GetSubMeshCount(), c.subMeshes.size());
        for (size_t i = 0; i < c.subMeshes.size(); ++i)
        {
            // The offset is in bytes and an index takes two: Rock's second group starts at index
            // 6, so at byte 12.
            EXPECT_EQ(mesh->GetSubMesh(uint32_t(i)).firstByte, c.subMeshes[i].first * 2) << i;
            EXPECT_EQ(mesh->GetSubMesh(uint32_t(i)).indexCount, c.subMeshes[i].second) << i;
        }
    }
}

TEST_F(ContentRoundTripTest, FontsAndTextAssetsComeWhole)
{
    Font* font = Named<Font>("sharedassets0.assets", "Label");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->m_FontSize, 12);
    EXPECT_FALSE(font->m_CharacterRects.empty());
    ASSERT_NE(font->m_Texture.Resolve(), nullptr);
    EXPECT_EQ(font->m_Texture.Resolve()->GetClassID(), kClassIDTexture2D);
    ASSERT_NE(font->m_DefaultMaterial.Resolve(), nullptr);
    // The font's material must draw from the font's own glyph texture, so both references have to
    // end at the same object.
    EXPECT_EQ(font->m_DefaultMaterial.Resolve()->GetSavedProperties().m_TexEnvs.at(FastPropertyName("_MainTex")).m_Texture.Resolve(), font->m_Texture.Resolve());
    TextAsset* notes = Named<TextAsset>("sharedassets0.assets", "Notes");
    ASSERT_NE(notes, nullptr);
    // The comparison covers the two-byte character and the final newline: the text is neither
    // converted nor trimmed.
    EXPECT_EQ(notes->GetScript(), "line one\nline \xc3\xa9 two\n");
}

// References reach the level's own objects, the shared assets and the built-in resources.
TEST_F(ContentRoundTripTest, ReferencesResolveToAssetsAndBuiltinRows)
{
    // Gives the target as "name/class", or "none" for a reference that leads nowhere, so that a
    // failed comparison shows what was reached. The ID passes through a double, which holds any
    // 32-bit integer exactly.
    auto referenced = [](Object& object, const std::string& path) -> std::string {
        Object* target = ResolveObjectReference(InstanceID(StoredNumber(object, path)));
        return target != nullptr ? std::string(target->GetName()) + "/" + ClassIDToClassName(target->GetClassID()) : std::string("none");
    };
    std::vector<std::string> meshes;
    for (Object* filter : Load<Object>("mainData"))
        if (filter->GetClassID() == kClassIDMeshFilter)
            meshes.push_back(referenced(*filter, "m_Mesh"));
    // The filters come in scene order. Road appears twice because Holder refers to the same mesh
    // as the Road object.
    EXPECT_EQ(meshes, (std::vector<std::string>{"Rock/Mesh", "Field/Mesh", "Road/Mesh", "Box/Mesh", "Road/Mesh"}));
    for (Object* object : Load<Object>("mainData"))
    {
        if (object->GetClassID() == kClassIDMeshRenderer)
        {
            EXPECT_EQ(referenced(*object, "m_Materials.Array.0"), "Paint/Material");
            EXPECT_EQ(referenced(*object, "m_Materials.Array.1"), "Default-Diffuse.mat/Material");
        }
        if (object->GetClassID() == kClassIDGUIText)
            EXPECT_EQ(referenced(*object, "m_Font"), "Label/Font");
        if (object->GetClassID() == kClassIDRenderSettings)
            EXPECT_EQ(referenced(*object, "m_SkyboxMaterial"), "Plain/Material");
    }
}

// Every field the scene sets, read back from the loaded component.
TEST_F(ContentRoundTripTest, NativeComponentsAndLevelSettingsKeepEverySetField)
{
    struct Case { const char* className; ClassID classID; const char* field; double value; };
    // Flags are stored as 0 or 1 and compared as numbers. The scene gives m_CullingMask a bare 5,
    // which is expected in its inner m_Bits field.
    const Case cases[] = {
        {"Camera", kClassIDCamera, "field of view", 42}, {"Camera", kClassIDCamera, "m_ClearFlags", 2},
        {"Camera", kClassIDCamera, "m_BackGroundColor.g", 0.25}, {"Camera", kClassIDCamera, "m_NormalizedViewPortRect.x", 0.1F},
        {"Camera", kClassIDCamera, "m_NormalizedViewPortRect.width", 0.8F}, {"Camera", kClassIDCamera, "m_NormalizedViewPortRect.height", 1},
        {"Camera", kClassIDCamera, "m_CullingMask.m_Bits", 5},
        {"Light", kClassIDLight, "m_Type", 1}, {"Light", kClassIDLight, "m_Color.b", 0.25}, {"Light", kClassIDLight, "m_Intensity", 0.7F},
        {"Light", kClassIDLight, "m_Shadows.m_Type", 0},
        {"MeshRenderer", kClassIDMeshRenderer, "m_CastShadows", 0},
        {"GUIText", kClassIDGUIText, "m_PixelOffset.y", -4},
        {"GUITexture", kClassIDGUITexture, "m_PixelInset.width", 16}, {"GUITexture", kClassIDGUITexture, "m_Color.a", 0.25},
        {"GUITexture", kClassIDGUITexture, "m_LeftBorder", 2},
        {"EllipsoidParticleEmitter", kClassIDEllipsoidParticleEmitter, "minEmission", 12}, {"EllipsoidParticleEmitter", kClassIDEllipsoidParticleEmitter, "maxEmission", 24},
        {"EllipsoidParticleEmitter", kClassIDEllipsoidParticleEmitter, "worldVelocity.y", -1.5}, {"EllipsoidParticleEmitter", kClassIDEllipsoidParticleEmitter, "m_Ellipsoid.z", 2},
        {"RenderSettings", kClassIDRenderSettings, "m_Fog", 1}, {"RenderSettings", kClassIDRenderSettings, "m_FogColor.b", 0.3F},
        {"RenderSettings", kClassIDRenderSettings, "m_FogDensity", 0.05F}, {"RenderSettings", kClassIDRenderSettings, "m_AmbientLight.r", 0.3F},
        {"RenderSettings", kClassIDRenderSettings, "m_HaloStrength", 0.75},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.className) + "." + c.field);
        std::vector<Object*> objects = Load<Object>("mainData");
        Object* found = nullptr;
        // The class must match exactly, and the last match wins; the scene has one object of each
        // class in the table. RenderSettings is found here as well, since Load leaves out only the
        // global managers.
        for (Object* object : objects)
            if (object->GetClassID() == c.classID)
                found = object;
        ASSERT_NE(found, nullptr);
        EXPECT_NEAR(StoredNumber(*found, c.field), c.value, 1e-6);
    }
}

TEST_F(ContentRoundTripTest, SceneViewsAreNumberedInSceneOrderAndObserveTheirTransform)
{
    // Keyed by the game object's name, so the checks below don't depend on the order in which the
    // file lists the views.
    std::map<std::string, NetworkView*> views;
    for (Object* object : Load<Object>("mainData"))
        if (object->GetClassID() == kClassIDNetworkView)
            views[static_cast<NetworkView*>(object)->GetGameObject().GetName()] = static_cast<NetworkView*>(object);
    ASSERT_EQ(views.size(), 2u);
    // The scene text sets no view IDs; the numbers come from the order of the two objects in it.
    EXPECT_EQ(views["Watched"]->GetViewID(), NetworkViewID::Scene(1));
    EXPECT_EQ(views["AlsoWatched"]->GetViewID(), NetworkViewID::Scene(2));
    EXPECT_EQ(views["AlsoWatched"]->GetStateSynchronization(), NetworkView::kSyncUnreliable);
    // Nor does it set an observed component: each view is expected to have been given the
    // Transform of its own game object.
    for (const auto& [name, view] : views)
        EXPECT_EQ(view->GetObserved(), view->GetGameObject().QueryComponent<Transform>()) << name;
}

// The clip read back through the engine holds its source's keys, slopes and events; two
// levels share the one copy in the first one's shared assets.
TEST_F(ContentRoundTripTest, AnimationClipsComeBackAsTheirSourceOnceForTheLevelsThatPlayThem)
{
    // Both files must exist, because Load reports a file it cannot open. They hold no clip: the
    // first level plays none, and the third uses the copy stored for the second.
    EXPECT_TRUE(Load<AnimationClip>("sharedassets0.assets").empty());
    EXPECT_TRUE(Load<AnimationClip>("sharedassets2.assets").empty());
    const std::vector<AnimationClip*> clips = Load<AnimationClip>("sharedassets1.assets");
    ASSERT_EQ(clips.size(), 1u) << "the unused clip is left out";
    AnimationClip& clip = *clips[0];
    EXPECT_STREQ(clip.GetName(), "Walk");
    EXPECT_EQ(clip.GetWrapMode(), 2);
    EXPECT_FLOAT_EQ(clip.GetSampleRate(), 30.0F);
    EXPECT_EQ(clip.GetBounds().m_Center, Vector3f(1, 0, 0));
    EXPECT_EQ(clip.GetBounds().m_Extent, Vector3f(2, 0.5F, 0.5F));

    ASSERT_EQ(clip.GetPositionCurves().size(), 1u);
    const AnimationCurveVec3& position = clip.GetPositionCurves()[0].curve;
    EXPECT_EQ(clip.GetPositionCurves()[0].path, "Body");
    ASSERT_EQ(position.GetKeyCount(), 3);
    EXPECT_EQ(position.GetKey(1).time, 1.0F);
    EXPECT_EQ(position.GetKey(1).value, Vector3f(2, 0, 0));
    // The source line "slopes 2 0 0 step 0 0" gives three incoming slopes and then three outgoing
    // ones; "step" is stored as an infinite slope, which holds the value until the next key.
    EXPECT_EQ(position.GetKey(1).inSlope, Vector3f(2, 0, 0));
    EXPECT_TRUE(std::isinf(position.GetKey(1).outSlope.x));
    // Keys without slopes get smooth ones: the middle of three from its neighbours' secants.
    AnimationCurveVec3 smooth;
    // The keys are added out of time order, and the comparison by index below relies on AddKey
    // placing them by time.
    smooth.AddKey(KeyframeTpl<Vector3f>(1, Vector3f(2, 0, 0)));
    smooth.AddKey(KeyframeTpl<Vector3f>(0, Vector3f(0, 0, 0)));
    smooth.AddKey(KeyframeTpl<Vector3f>(2, Vector3f(2, 1, 0)));
    // Key 1 is passed over because its slopes are written in the source and were checked above.
    for (int k : {0, 2})
    {
        SmoothCurveTangents(smooth, k, 0.0F);
        EXPECT_EQ(position.GetKey(k).inSlope, smooth.GetKey(k).inSlope) << k;
        EXPECT_EQ(position.GetKey(k).outSlope, smooth.GetKey(k).outSlope) << k;
    }

    ASSERT_EQ(clip.GetRotationCurves().size(), 1u);
    const AnimationCurveQuat& rotation = clip.GetRotationCurves()[0].curve;
    ASSERT_EQ(rotation.GetKeyCount(), 2);
    // The clip is compressed and its rotation keys lose some precision, so time and value get
    // tolerances, while the position keys are compared exactly.
    EXPECT_NEAR(rotation.GetKey(1).time, 0.5F, 0.01F);
    const float half = 0.7071068F;
    // The components are in x, y, z, w order, as in the source: a quarter turn about y.
    const float expected[4] = {0, half, 0, half};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(CurveComponents(rotation.GetKey(1).value)[i], expected[i], 2e-3F) << i;

    ASSERT_EQ(clip.GetScaleCurves().size(), 1u);
    EXPECT_EQ(clip.GetScaleCurves()[0].curve.GetKey(0).value, Vector3f(1, 1, 1));
    ASSERT_EQ(clip.GetFloatCurves().size(), 1u);
    const FloatCurve& intensity = clip.GetFloatCurves()[0];
    // The source names the component's class, Light, and the curve holds its class ID.
    EXPECT_EQ(intensity.classID, int32_t(kClassIDLight));
    EXPECT_EQ(intensity.attribute, "m_Intensity");
    EXPECT_EQ(intensity.curve.GetKey(1).value, 0.25F);

    // The source lists the events at 0.75, 0.5 and 0.25; they come back sorted by time. The form
    // of the argument decides where it is kept: 0.5 as the float, 7 as the integer and the quoted
    // text as data.
    ASSERT_EQ(clip.GetEventCount(), 3);
    EXPECT_EQ(clip.GetEvent(0).functionName, "OnHalf");
    EXPECT_EQ(clip.GetEvent(0).floatParameter, 0.5F);
    EXPECT_EQ(clip.GetEvent(1).functionName, "OnStep");
    EXPECT_EQ(clip.GetEvent(1).intParameter, 7);
    EXPECT_EQ(clip.GetEvent(1).time, 0.5F);
    EXPECT_EQ(clip.GetEvent(2).data, "a word");

    for (const char* level : {"level0", "level1"})
    {
        SCOPED_TRACE(level);
        const std::vector<Animation*> animations = Load<Animation>(level);
        ASSERT_EQ(animations.size(), 1u);
        Animation& animation = *animations[0];
        // Both levels must reach the object loaded from sharedassets1.assets itself, which proves
        // that the clip is shared and not stored again for the second level.
        EXPECT_EQ(ResolveObjectReference(InstanceID(StoredNumber(animation, "m_Animation"))), &clip);
        ASSERT_EQ(animation.GetClips().size(), 1u);
        EXPECT_EQ(animation.GetClips()[0].GetInstanceID(), clip.GetInstanceID());
        EXPECT_EQ(animation.GetWrapMode(), 2);
        EXPECT_FALSE(animation.GetPlayAutomatically());
        EXPECT_TRUE(animation.GetAnimatePhysics());
        EXPECT_EQ(animation.GetCullingType(), 3);
        // The six numbers of m_UserAABB are the centre followed by the extent.
        EXPECT_EQ(animation.GetUserAABB().m_Center, Vector3f(1, 2, 3));
        EXPECT_EQ(animation.GetUserAABB().m_Extent, Vector3f(4, 5, 6));
    }
}
