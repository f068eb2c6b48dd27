#include <gtest/gtest.h>
#include "Tools/ContentBuilder/ContentManifest.h"
#include "Tools/ContentBuilder/SceneDescription.h"
#include <cstdlib>
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Utilities/File.h"

TEST(SceneDescriptionTest, ReadsGameObjectsTheirSettingsAndScriptFields)
{
    const char* text =
        "# comment\n"
        "gameobject \"Main Camera\"\n"
        "  tag MainCamera   # trailing comment\n"
        "  layer 4\n"
        "  active false\n"
        "  position 1 2.5 -3\n"
        "  rotation 0 0 0.5 0.5\n"
        "  scale 2 2 2\n"
        "gameobject Child\n"
        "  parent \"Main Camera\"\n"
        "  component Light\n"
        "  script Game.Probe\n"
        "    field text \"say \\\"hi\\\" \\\\ there\"\n"
        "    field offset (1 2 3)\n"
        "    field target @\"Main Camera\"\n"
        "    field nested [[1 2] [] [3]]\n";
    SceneDescription scene;
    ContentError error;
    ASSERT_TRUE(ParseSceneDescription("a.scene", text, scene, error)) << error.Format();
    ASSERT_EQ(scene.gameObjects.size(), 2u);
    const SceneGameObject& camera = scene.gameObjects[0];
    EXPECT_EQ(camera.name, "Main Camera");
    EXPECT_EQ(camera.line, 2);
    EXPECT_EQ(camera.tag, "MainCamera");
    EXPECT_EQ(camera.layer, 4);
    EXPECT_FALSE(camera.active);
    EXPECT_FLOAT_EQ(camera.position[1], 2.5F);
    EXPECT_FLOAT_EQ(camera.rotation[2], 0.5F);
    EXPECT_FLOAT_EQ(camera.scale[0], 2.0F);

    const SceneGameObject& child = scene.gameObjects[1];
    EXPECT_EQ(child.parent, "Main Camera");
    ASSERT_EQ(child.components.size(), 2u);
    EXPECT_FALSE(child.components[0].isScript);
    EXPECT_EQ(child.components[0].className, "Light");
    const SceneComponent& script = child.components[1];
    EXPECT_TRUE(script.isScript);
    EXPECT_EQ(script.className, "Game.Probe");
    ASSERT_EQ(script.fields.size(), 4u);
    EXPECT_EQ(script.fields[0].value.kind, SceneValue::kText);
    EXPECT_EQ(script.fields[0].value.text, "say \"hi\" \\ there");
    EXPECT_EQ(script.fields[1].value.kind, SceneValue::kTuple);
    EXPECT_EQ(script.fields[1].value.items.size(), 3u);
    EXPECT_EQ(script.fields[2].value.kind, SceneValue::kReference);
    EXPECT_EQ(script.fields[2].value.text, "Main Camera");
    EXPECT_EQ(script.fields[3].line, 16);
    const SceneValue& nested = script.fields[3].value;
    ASSERT_EQ(nested.items.size(), 3u);
    EXPECT_EQ(nested.items[0].items.size(), 2u);
    EXPECT_TRUE(nested.items[1].items.empty());
}

TEST(SceneDescriptionTest, BadLinesAreNamedWithTheirProblem)
{
    struct Case { const char* text; int line; const char* problem; };
    const Case cases[] = {
        {"layer 3\n", 1, "before the first gameobject"},
        {"gameobject A\n  position 1 2\n", 2, "expected: position X Y Z"},
        {"gameobject A\n  position 1 two 3\n", 2, "'two' is not a number"},
        {"gameobject A\n  layer 32\n", 2, "from 0 to 31"},
        {"gameobject A\n  active maybe\n", 2, "active true|false"},
        {"gameobject A\ngameobject A\n", 2, "already in the scene"},
        {"gameobject A\n  parent B\n", 2, "no game object named 'B'"},
        {"gameobject A\n  field x 1\n", 2, "belongs after a script"},
        {"gameobject A\n  script S\n    field x \"open\n", 3, "does not end on its line"},
        {"gameobject A\n  script S\n    field x (1 2\n", 3, "without its ')'"},
        {"gameobject A\n  script S\n    field x [1 2\n", 3, "without its ']'"},
        {"gameobject A\n  script S\n    field x (1 \"a\")\n", 3, "numbers only"},
        {"gameobject A\n  script S\n    field x 1 2\n", 3, "unexpected '2'"},
        {"gameobject A\n  script S\n    field x @\n", 3, "must be followed"},
        {"gameobject A\n  script S\n    field x \"a\\n\"\n", 3, "may follow a backslash"},
        {"gameobject A\n\n  spin 3\n", 3, "unknown statement 'spin'"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        SceneDescription scene;
        ContentError error;
        EXPECT_FALSE(ParseSceneDescription("levels/a.scene", c.text, scene, error));
        EXPECT_EQ(error.line, c.line);
        EXPECT_NE(error.message.find(c.problem), std::string::npos) << error.message;
        EXPECT_EQ(error.Format().rfind("levels/a.scene:" + std::to_string(c.line) + ": ", 0), 0u) << error.Format();
    }
}

namespace
{
class ManifestFolder
{
public:
    ManifestFolder()
    {
        char pattern[] = "/tmp/corvid-manifest-XXXXXX";
        m_Path = mkdtemp(pattern);
        Write("a.scene", "gameobject A\n");
        Write("a.cs", "");
    }
    ~ManifestFolder() { RemovePathRecursive(m_Path); }

    std::string Write(const std::string& name, const std::string& text) const
    {
        const std::string path = m_Path + "/" + name;
        WriteBytesToFile(text.data(), int(text.size()), path);
        return path;
    }

private:
    std::string m_Path;
};
}

TEST(ContentManifestTest, ReadsItsStatementsInOrder)
{
    ManifestFolder folder;
    const std::string path = folder.Write("game.manifest",
        "module Game\nsource a.cs\nlevel a.scene\nlevel a.scene\nsetting productName \"A Game\"\nsetting runInBackground true\nresource 7 Font Arial\n");
    ContentManifest manifest;
    ContentError error;
    ASSERT_TRUE(ReadContentManifest(path, manifest, error)) << error.Format();
    EXPECT_EQ(manifest.moduleName, "Game");
    ASSERT_EQ(manifest.levels.size(), 2u);
    EXPECT_EQ(manifest.levels[1].line, 4);
    ASSERT_EQ(manifest.settings.size(), 2u);
    PlayerSettings settings(kMemBaseObject, kCreationModeNormal);
    for (const ManifestSetting& setting : manifest.settings)
        ApplyPlayerSetting(settings, setting);
    EXPECT_EQ(settings.productName, "A Game");
    EXPECT_TRUE(settings.runInBackground);
    ASSERT_EQ(manifest.resources.size(), 1u);
    EXPECT_EQ(manifest.resources[0].localID, 7);
    EXPECT_EQ(manifest.resources[0].className, "Font");
}

TEST(ContentManifestTest, BadStatementsAreNamedWithTheirLine)
{
    struct Case { const char* text; int line; const char* problem; };
    const Case cases[] = {
        {"level a.scene\nbuild fast\n", 2, "unknown statement 'build'"},
        {"level ../a.scene\n", 1, "not a path inside the content folder"},
        {"level /etc/passwd\n", 1, "not a path inside the content folder"},
        {"level b.scene\n", 1, "no file 'b.scene'"},
        {"module A\nmodule B\n", 2, "names its module twice"},
        {"module ../A\n", 1, "plain file name"},
        {"level a.scene\nsetting speed 3\n", 2, "unknown setting 'speed'"},
        {"level a.scene\nsetting defaultScreenOrientation left\n", 2, "whole number"},
        {"level a.scene\nsetting runInBackground 1\n", 2, "true or false"},
        {"level a.scene\nresource 0 Font A\n", 2, "from 1"},
        {"level a.scene\nresource 3 Font A\nresource 3 Mesh B\n", 3, "taken by another resource"},
        {"module A\nsource a.cs\n", 0, "lists no level"},
        {"source a.cs\nlevel a.scene\n", 0, "names no module"},
    };
    ManifestFolder folder;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        const std::string path = folder.Write("bad.manifest", c.text);
        ContentManifest manifest;
        ContentError error;
        EXPECT_FALSE(ReadContentManifest(path, manifest, error));
        EXPECT_EQ(error.file, path);
        EXPECT_EQ(error.line, c.line);
        EXPECT_NE(error.message.find(c.problem), std::string::npos) << error.message;
    }
}
