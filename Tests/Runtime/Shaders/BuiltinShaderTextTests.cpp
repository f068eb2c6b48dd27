#include "ShaderAssetTest.h"
#include <cstdlib>
#include <map>
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Utilities/File.h"

namespace
{
std::map<int32_t, InstanceID> s_BuiltinShaderIDs;

InstanceID BuiltinShaderID(const std::string&, int32_t localFileID)
{
    const auto found = s_BuiltinShaderIDs.find(localFileID);
    return found != s_BuiltinShaderIDs.end() ? found->second : kInstanceIDNone;
}

// The source tree from the environment ctest gives, else from where this file was compiled.
std::string ContentResourcesFolder()
{
    if (const char* root = getenv("CORVID_SOURCE_DIR"))
        return std::string(root) + "/Content/Resources/";
    const std::string self = __FILE__;
    return self.substr(0, self.rfind('/')) + "/../../../Content/Resources/";
}

// The texts the content builder puts into the built-in resources file draw on this
// device and are found by their file names.
TEST_F(ShaderAssetTest, BuiltinShaderTextsParseAndAreFoundByFileName)
{
    const struct
    {
        int32_t localFileID;
        const char* fileName;
        const char* shaderName;
    } rows[] = {
        {6, "Normal-VertexLit.shader", "VertexLit"},
        {7, "Normal-Diffuse.shader", "Diffuse"},
        {102, "Internal-Flare.shader", "Hidden/Internal-Flare"},
        {105, "Internal-Halo.shader", "Hidden/Internal-Halo"},
        {203, "Particle Alpha Blend.shader", "Particles/Alpha Blend"},
        {9000, "Internal-GUITextureClip.shader", "Hidden/Internal-GUITextureClip"},
        {9001, "Internal-GUITextureClipText.shader", "Hidden/Internal-GUITextureClipText"},
        {9002, "Internal-GUITexture.shader", "Hidden/Internal-GUITexture"},
        {9003, "Internal-GUITextureBlit.shader", "Hidden/Internal-GUITextureBlit"},
    };
    const std::string folder = ContentResourcesFolder();
    std::map<int32_t, Shader*> shaders;
    for (const auto& row : rows)
    {
        std::string text;
        ASSERT_TRUE(ReadFileToString(folder + row.fileName, text)) << row.fileName;
        Shader* shader = Make(text, row.shaderName);
        EXPECT_TRUE(shader->IsSupported()) << row.fileName;
        EXPECT_EQ(row.shaderName, shader->GetDeclaredName());
        shaders[row.localFileID] = shader;
        s_BuiltinShaderIDs[row.localFileID] = shader->GetInstanceID();
    }
    // Diffuse falls back to VertexLit, made before it.
    EXPECT_EQ(std::vector<InstanceID>{shaders[6]->GetInstanceID()}, shaders[7]->GetRuntimeShader()->referencedShaders);
    // One "Vertex" pass, which the forward path draws too.
    EXPECT_EQ(1, shaders[6]->GetRuntimeShader()->GetSubShader(0).GetValidPassCount());

    GetBuiltinResourceManager().InitializeBuiltinResources(&BuiltinShaderID);
    for (const auto& row : rows)
        EXPECT_EQ(shaders[row.localFileID], GetBuiltinResource<Shader>(row.fileName)) << row.fileName;
    s_BuiltinShaderIDs.clear();
}
} // namespace
