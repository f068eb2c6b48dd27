/*
 * Builds and clears away the surroundings of the GUI drawing tests. SetUp installs the recording
 * device, the shader runtime and a time manager; MakeBuiltins then adds the shaders, textures and
 * optional font that the GUI looks up as built-in resources. The lookup table is registered once
 * per program while the objects are made anew for each test, so both sides go through BuiltinID
 * and agree on the instance IDs. TearDown destroys what a test made but spares the objects that
 * last for the whole run.
 */
#include "GUIDrawingTest.h"
#include "Tests/Support/GUIElementScene.h"
#include <cstdlib>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectServices.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/Camera/RenderLayers/GUIText.h"
#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Scripting/ScriptMapper.h"
#include "Runtime/Shaders/Material.h"
#include "Tests/Support/EngineObjects.h"

namespace
{
class GUIDrawingEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        RegisterTestClass<Mesh>();
        RegisterGUIElementClasses();
    }
    void TearDown() override { SetGameObjectServices(nullptr); }
};
testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new GUIDrawingEnvironment);

// The rows are registered once per program; each test makes its objects under these IDs.
InstanceID BuiltinID(const std::string&, int32_t localFileID)
{
    // Different file IDs never collide: 9000 gives 1018000 and 9001 gives 1018002. The name is
    // ignored.
    return 1000000 + 2 * localFileID;
}

template<class T>
T* MakeBuiltin(int32_t localFileID, const char* name)
{
    // Created under the very ID that the resource lookup answers with. The previous test's object
    // must be gone by then, which TearDown sees to.
    T* object = static_cast<T*>(CreateObjectOfClass(T::kClassID, BuiltinID("", localFileID), kMemBaseObject, kCreationModeNormal));
    object->ResetToDefaults();
    object->SetName(name);
    return object;
}

// The source tree from the environment ctest gives, else from where this file was compiled.
std::string ContentResourcesFolder()
{
    if (const char* root = getenv("CORVID_SOURCE_DIR"))
        return std::string(root) + "/Content/Resources/";
    const std::string self = __FILE__;
    // Dropping the file name leaves Tests/Runtime/GUI/Drawing, and four steps up from there is the
    // source root.
    return self.substr(0, self.rfind('/')) + "/../../../../Content/Resources/";
}

const TestFontGlyph kGlyphs[] = {{'a', 7.0F}, {'b', 8.0F}, {'c', 7.0F}, {'d', 8.0F}, {' ', 4.0F}, {'W', 10.0F}, {'x', 101.0F}};
}

void GUIDrawingTest::SetUp()
{
    SetGfxDevice(&device);
    InitShaderRuntime();
    time = static_cast<TimeManager*>(CreateObjectOfClass(kClassIDTimeManager, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    time->ResetToDefaults();
    SetManagerByIndex(kManagerTimeManager, time);
}

void GUIDrawingTest::TearDown()
{
    // Lets go of generated text before the fonts and meshes are destroyed below.
    TextMeshGenerator2::Flush();
    for (ClassID classID : {kClassIDMaterial, kClassIDFont, kClassIDTexture, kClassIDMesh, kClassIDShader})
    {
        // Gathered into a list first, so that destroying objects doesn't disturb the search for
        // them.
        std::vector<Object*> objects;
        FindAllDerivedObjectPointers(classID, &objects, false);
        for (Object* object : objects)
        {
            // The built-in textures and the clip texture are made once per run.
            const bool runWide = classID == kClassIDTexture && object->GetObjectFlags() == 13;
            if (object != Shader::GetDefaultShader() && !runWide)
                DestroyObjectNow(object);
        }
    }
    // The shader runtime and its property names stay: the GUI resolves its names once per run.
    SetManagerByIndex(kManagerTimeManager, nullptr);
    // The manager slot is cleared just before, so it never points at a destroyed object.
    DestroyObjectNow(time);
    SetGfxDevice(nullptr);
}

Font* GUIDrawingTest::MakeFont(const char* name, float lineSpacing, bool builtin)
{
    // Only the built-in font needs the fixed ID by which it is looked up; other fonts are plain
    // new objects.
    Font* font = builtin ? MakeBuiltin<Font>(10102, name) : NewObject<Font>(name);
    font->m_GridFont = false;
    font->m_LineSpacing = lineSpacing;
    font->m_FontSize = 16;
    for (const TestFontGlyph& glyph : kGlyphs)
    {
        CharacterInfo info;
        info.index = glyph.character;
        // Starts 2 units below the line's top, and the negative height runs downwards: 6 wide,
        // from -2 to -12.
        info.vert = Rectf(0.0F, -2.0F, 6.0F, -10.0F);
        info.uv = Rectf(0.0F, 0.0F, 0.1F, 0.1F);
        info.width = glyph.advance;
        font->m_CharacterRects.push_back(info);
    }
    // Woken up only after the glyph list and the metrics are filled in.
    font->WakeUp(kWakeUpCreatedByCode);
    return font;
}

Shader* GUIDrawingTest::MakeShader(int32_t localFileID, const char* fileName)
{
    std::string text;
    // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
    EXPECT_TRUE(ReadFileToString(ContentResourcesFolder() + fileName, text)) << fileName;
    Shader* shader = MakeBuiltin<Shader>(localFileID, fileName);
    shader->WakeUp(kWakeUpCreatedByCode);
    // Keeps whatever is printed while the shader text is processed out of the test output.
    testing::internal::CaptureStdout();
    shader->SetScriptText(text);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(shader->IsSupported()) << fileName;
    return shader;
}

void GUIDrawingTest::MakeBuiltins(bool withFont)
{
    // The table must be registered just once per program, so the flag outlives the single test.
    static bool s_Registered = false;
    if (!s_Registered)
    {
        GetBuiltinResourceManager().InitializeBuiltinResources(&BuiltinID);
        s_Registered = true;
    }
    MakeShader(9000, "Internal-GUITextureClip.shader");
    MakeShader(9001, "Internal-GUITextureClipText.shader");
    MakeShader(9002, "Internal-GUITexture.shader");
    MakeShader(9003, "Internal-GUITextureBlit.shader");
    if (withFont)
        MakeFont("Arial.ttf", 16.0F, true);
    InitializeBuiltinTextures();
}

Texture2D* MakeTestTexture(int width, int height)
{
    Texture2D* texture = NewObject<Texture2D>("image");
    // Sets the size and format but fills in no pixels, so tests should rely on the texture's size
    // and identity, not its colours.
    texture->InitTexture(width, height, 4, 0, 1);
    texture->WakeUp(kWakeUpCreatedByCode);
    return texture;
}
