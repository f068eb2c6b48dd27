/*
 * Checks how the two screen elements are serialized, first as a generated type tree and then as a
 * real file. The fixture owns a temporary folder, a persistent manager and a list of objects to
 * destroy, and each test adds to that list what it creates or loads. The layout test compares
 * field names, types, order and version; the round trip writes four objects under local IDs 1 to
 * 4, loads the elements by path and ID, and follows their references to the image and the font.
 */
#include <cstdlib>
#include "GUIDrawingTest.h"
#include "Runtime/Camera/RenderLayers/GUIText.h"
#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeGenerateTransfer.h"
#include "Runtime/Utilities/File.h"
#include "Tests/Support/EngineObjects.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
// The two screen elements written to a data file beside what they refer to, and read
// back through the persistent manager.
class GUIElementStorage : public GUIDrawingTest
{
protected:
    void SetUp() override
    {
        GUIDrawingTest::SetUp();
        // mkdtemp overwrites the trailing X characters in place, so the template must be a
        // writable array and not a pointer to a literal.
        char folder[] = "/tmp/corvid-elements-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_Folder = folder;
        m_Manager = new PathNamePersistentManager(2);
    }
    void TearDown() override
    {
        // Objects go first, while the engine state and the manager they were loaded through still
        // exist. The manager is deleted before the folder holding its file is removed.
        for (Object* object : m_Made)
            DestroyObjectNow(object);
        GUIDrawingTest::TearDown();
        delete m_Manager;
        RemovePathRecursive(m_Folder);
    }

    template<class T>
    T* Make()
    {
        // The cast is unchecked, so T::kClassID must be the ID of T itself. The new object is
        // recorded for TearDown, and callers must not destroy it themselves.
        T* object = static_cast<T*>(CreateObjectOfClass(T::kClassID, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
        object->ResetToDefaults();
        m_Made.push_back(object);
        return object;
    }
    template<class T>
    T* Load(const std::string& path, int32_t localID)
    {
        // Yields null both when nothing was loaded and when the stored object is of another class.
        // The caller adds the result to m_Made after checking it.
        return dynamic_cast<T*>(m_Manager->LoadObject(m_Manager->PathAndFileIDToInstanceID(path, localID)));
    }
    // The root's fields after the behaviour's, in stored order.
    static std::vector<std::string> StoredFields(Object& object, int32_t& version)
    {
        TypeTree tree;
        // The transfer only describes the object: it fills the tree with one child per stored
        // field, and the root carries the class's version.
        TypeTreeGenerateTransfer transfer(tree, 0, &object, 0);
        object.TransferTypeTree(transfer);
        version = tree.m_Version;
        std::vector<std::string> names;
        for (const TypeTree& child : tree.m_Children)
            names.push_back(child.m_Name + ":" + child.m_Type);
        return names;
    }

    std::string m_Folder;
    PathNamePersistentManager* m_Manager = nullptr;
    std::vector<Object*> m_Made;
};
}

TEST_F(GUIElementStorage, FieldsAreStoredInTheirOwnOrderAndVersion)
{
    int32_t version = 0;
    const std::vector<std::string> text = StoredFields(*Make<GUIText>(), version);
    EXPECT_EQ(version, 3);
    // The whole list is compared, so a field that is renamed, retyped, moved, added or dropped
    // fails here. Both anchor and alignment are stored as 16-bit integers, while font size and
    // style take an int.
    EXPECT_EQ(text, (std::vector<std::string>{"m_GameObject:PPtr<GameObject>", "m_Enabled:UInt8", "m_Text:string", "m_Anchor:SInt16", "m_Alignment:SInt16",
                         "m_PixelOffset:Vector2f", "m_LineSpacing:float", "m_TabSize:float", "m_Font:PPtr<Font>", "m_Material:PPtr<Material>",
                         "m_FontSize:int", "m_FontStyle:int", "m_PixelCorrect:bool"}));
    const std::vector<std::string> texture = StoredFields(*Make<GUITexture>(), version);
    EXPECT_EQ(version, 1);
    EXPECT_EQ(texture, (std::vector<std::string>{"m_GameObject:PPtr<GameObject>", "m_Enabled:UInt8", "m_Texture:PPtr<Texture>", "m_Color:ColorRGBA",
                            "m_PixelInset:Rectf", "m_LeftBorder:int", "m_RightBorder:int", "m_TopBorder:int", "m_BottomBorder:int"}));
}

TEST_F(GUIElementStorage, BothElementsRoundTripThroughADataFile)
{
    Texture2D* image = MakeTestTexture(8, 8);
    m_Made.push_back(image);
    GUITexture* texture = Make<GUITexture>();
    texture->SetTexture(image);
    texture->SetColor(ColorRGBAf(0.1F, 0.2F, 0.3F, 0.4F));
    texture->SetPixelInset(Rectf(-1.0F, -2.0F, 30.0F, 40.0F));
    // Four different values, so that two borders swapped in storage cannot pass unnoticed.
    texture->SetBorders(1, 2, 3, 4);
    Font* font = MakeFont("text font");
    GUIText* text = Make<GUIText>();
    // The umlaut takes two bytes in UTF-8, so the text's byte length differs from its character
    // count.
    text->SetText("Zwölf");
    text->SetFont(font);
    text->SetAnchor(7);
    text->SetAlignment(2);
    text->SetPixelOffset(Vector2f(0.5F, -3.0F));
    text->SetLineSpacing(1.5F);
    text->SetTabSize(2.0F);
    text->SetPixelCorrect(false);
    text->SetFontOverrides(12, 1);

    // Each element is added before the object it refers to, so its reference points to a higher ID
    // in the file: 1 to 2 for the image, 3 to 4 for the font.
    SerializedFileWriter writer;
    writer.AddObject(1, *texture);
    writer.AddObject(2, *image);
    writer.AddObject(3, *text);
    writer.AddObject(4, *font);
    const std::string path = m_Folder + "/elements.assets";
    ASSERT_TRUE(writer.WriteFile(path));

    GUITexture* readTexture = Load<GUITexture>(path, 1);
    ASSERT_NE(readTexture, nullptr);
    m_Made.push_back(readTexture);
    EXPECT_EQ(readTexture->GetColor(), ColorRGBAf(0.1F, 0.2F, 0.3F, 0.4F));
    EXPECT_EQ(readTexture->GetPixelInset(), Rectf(-1.0F, -2.0F, 30.0F, 40.0F));
    EXPECT_EQ((std::vector<int>{readTexture->GetLeftBorder(), readTexture->GetRightBorder(), readTexture->GetTopBorder(), readTexture->GetBottomBorder()}),
        (std::vector<int>{1, 2, 3, 4}));
    Texture* readImage = readTexture->GetTexture();
    ASSERT_NE(readImage, nullptr);
    m_Made.push_back(readImage);
    // Compares identity and not content: the reference must lead to object 2 of this file, not to
    // the image still in memory from which it was written.
    EXPECT_EQ(readImage->GetInstanceID(), m_Manager->PathAndFileIDToInstanceID(path, 2));

    GUIText* readText = Load<GUIText>(path, 3);
    ASSERT_NE(readText, nullptr);
    m_Made.push_back(readText);
    EXPECT_EQ(readText->GetText(), "Zwölf");
    EXPECT_EQ(readText->GetAnchor(), 7);
    EXPECT_EQ(readText->GetAlignment(), 2);
    EXPECT_EQ(readText->GetPixelOffset(), Vector2f(0.5F, -3.0F));
    EXPECT_EQ(readText->GetLineSpacing(), 1.5F);
    EXPECT_EQ(readText->GetTabSize(), 2.0F);
    EXPECT_FALSE(readText->GetPixelCorrect());
    EXPECT_EQ(readText->GetFontSize(), 12);
    EXPECT_EQ(readText->GetFontStyle(), 1);
    Font* readFont = readText->GetFont();
    ASSERT_NE(readFont, nullptr);
    EXPECT_EQ(readFont->GetInstanceID(), m_Manager->PathAndFileIDToInstanceID(path, 4));
    m_Made.push_back(readFont);
}
