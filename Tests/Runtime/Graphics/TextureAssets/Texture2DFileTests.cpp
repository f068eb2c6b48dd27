/*
 * Loads a texture from a serialized file on disk instead of feeding its bytes straight to the
 * reader. The fixture writes one object into a temporary folder and asks the persistent manager
 * for it. The manager can therefore find the bytes again when a texture that dropped its pixels
 * must be reloaded.
 */
#include <cstdlib>
#include "TextureAssetTestSupport.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Utilities/File.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
class TextureFileTest : public TextureAssetTest
{
protected:
    void SetUp() override
    {
        TextureAssetTest::SetUp();
        // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char folder[] = "/tmp/corvid-texture-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_Folder = folder;
        m_Manager = new PathNamePersistentManager(2);
    }
    void TearDown() override
    {
        // Textures go first, while the manager that loaded them still exists.
        TextureAssetTest::TearDown();
        delete m_Manager;
        RemovePathRecursive(m_Folder);
    }

    Texture2D* LoadFromFile(const Bytes& objectBytes)
    {
        SerializedFileWriter writer;
        writer.AddObjectData(1, Texture2D::kClassID, objectBytes);
        const std::string path = m_Folder + "/textures.assets";
        EXPECT_TRUE(writer.WriteFile(path));
        Object* object = m_Manager->LoadObject(m_Manager->PathAndFileIDToInstanceID(path, 1));
        return dynamic_cast<Texture2D*>(object);
    }

    std::string m_Folder;
    PathNamePersistentManager* m_Manager = nullptr;
};
}

TEST_F(TextureFileTest, NonReadableTextureIsReadAgainOnReloadKeepingSamplerChanges)
{
    TextureFields fields;
    fields.isReadable = 0;
    Texture2D* texture = LoadFromFile(SerializeTextureFields(fields));
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(device.uploads.size(), 1u);
    EXPECT_EQ(texture->GetRawImageData(), nullptr);
    EXPECT_EQ(texture->GetCompleteImageSize(), 0);

    // Differs from the file, which stores filter 1: the reload must fetch the pixels from disk
    // without bringing that old value back.
    texture->SetFilterMode(0);
    texture->ReloadToGfxDevice();
    ASSERT_EQ(device.uploads.size(), 2u);
    EXPECT_EQ(device.uploads[1].bytes, fields.imageData);
    EXPECT_EQ(texture->GetSettings().m_FilterMode, 0);
    ASSERT_FALSE(device.textureCalls.empty());
    EXPECT_EQ(device.textureCalls.back().name, "SetTextureParams");
    EXPECT_EQ(device.textureCalls.back().filter, 0);
    EXPECT_EQ(texture->GetRawImageData(), nullptr);
}
