/*
 * Checks the readers that turn scene, manifest and animation clip text into plain descriptions for
 * the content builder. The good-input tests read a small text and then look at the names, values
 * and line numbers stored in the result. The bad-input tests run a table of texts through the same
 * reader and compare the line and a part of the message left in a ContentError. Scenes and clips
 * are parsed from strings, while manifests are read from disk, so their tests use ManifestFolder
 * to make a temporary folder with files for the statements to name.
 */
#include <gtest/gtest.h>
#include "Tools/ContentBuilder/AnimationClipDescription.h"
#include "Tools/ContentBuilder/ContentManifest.h"
#include "Tools/ContentBuilder/SceneDescription.h"
#include <cmath>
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
    // The rotation is kept as written: 0 0 0.5 0.5 has length 0.7071, so a reader that normalised
    // it would give 0.7071 here instead of 0.5.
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
    // A reference keeps only the target's name, without its @, so the kind is what sets it apart
    // from plain text.
    EXPECT_EQ(script.fields[2].value.kind, SceneValue::kReference);
    EXPECT_EQ(script.fields[2].value.text, "Main Camera");
    EXPECT_EQ(script.fields[3].line, 16);
    // The outer list holds [1 2], [] and [3]. The empty list has to stay as an item of its own, or
    // the size would be 2 and the later items would move up.
    const SceneValue& nested = script.fields[3].value;
    ASSERT_EQ(nested.items.size(), 3u);
    EXPECT_EQ(nested.items[0].items.size(), 2u);
    EXPECT_TRUE(nested.items[1].items.empty());
}

TEST(SceneDescriptionTest, BadLinesAreNamedWithTheirProblem)
{
    // The problem is only a part of the expected message, so the wording around it may change
    // without breaking a row. The line is the one at fault, counted from 1.
    struct Case { const char* text; int line; const char* problem; };
    // Some rows sit on an edge: layer 32 is one past the top of the range, 1e39 exceeds the
    // largest float of about 3.4e38, and the byte e9 opens a three-byte UTF-8 sequence that the
    // closing quote cuts short. The last row shows that blank lines are counted.
    const Case cases[] = {
        {"layer 3\n", 1, "before the first gameobject"},
        {"gameobject A\n  position 1 2\n", 2, "expected: position X Y Z"},
        {"gameobject A\n  position 1 two 3\n", 2, "'two' is not a number"},
        {"gameobject A\n  layer 32\n", 2, "from 0 to 31"},
        {"gameobject A\n  active maybe\n", 2, "active true|false"},
        {"gameobject A\ngameobject A\n", 2, "already in the scene"},
        {"gameobject A\n  parent B\n", 2, "no game object named 'B'"},
        {"gameobject A\n  field x 1\n", 2, "belongs after a component or a script"},
        {"gameobject A\n  rotation 0 0 0 0\n", 2, "a rotation of zero length"},
        {"gameobject A\n  position 1 1e39 0\n", 2, "'1e39' is beyond the range of a float"},
        {"gameobject A\n  script S\n    field x \"caf\xe9\"\n", 3, "the text is not UTF-8"},
        {"gameobject A\n  script S\n    field x { a 1\n", 3, "without its '}'"},
        {"gameobject A\n  script S\n    field x { 1 2 }\n", 3, "a record holds: name value"},
        {"settings RenderSettings\n  position 1 2 3\n", 2, "belongs to a gameobject, not to the level's settings"},
        {"settings RenderSettings\nsettings RenderSettings\n", 2, "already set above"},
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
        // With position 0, rfind can match only at the start, so this tests for a prefix such as
        // "levels/a.scene:2: ".
        EXPECT_EQ(error.Format().rfind("levels/a.scene:" + std::to_string(c.line) + ": ", 0), 0u) << error.Format();
    }
}

// A settings block goes to levelSettings and leaves gameObjects alone, so Cam is gameObjects[0]
// although it is written second. Fields may stand under settings, native components and scripts
// alike, and a field name with spaces is put in quotes.
TEST(SceneDescriptionTest, ReadsLevelSettingsNativeFieldsAndRecords)
{
    const char* text =
        "settings RenderSettings\n"
        "  field m_Fog true\n"
        "gameobject Cam\n"
        "  component Camera\n"
        "    field \"field of view\" 45\n"
        "  script Probe\n"
        "    field record { time 12.5 tier Gold list [{ a 1 } null] }\n";
    SceneDescription scene;
    ContentError error;
    ASSERT_TRUE(ParseSceneDescription("a.scene", text, scene, error)) << error.Format();
    ASSERT_EQ(scene.levelSettings.size(), 1u);
    EXPECT_EQ(scene.levelSettings[0].className, "RenderSettings");
    ASSERT_EQ(scene.levelSettings[0].fields.size(), 1u);
    const SceneComponent& camera = scene.gameObjects[0].components[0];
    ASSERT_EQ(camera.fields.size(), 1u);
    EXPECT_EQ(camera.fields[0].name, "field of view");
    const SceneValue& record = scene.gameObjects[0].components[1].fields[0].value;
    ASSERT_EQ(record.kind, SceneValue::kRecord);
    ASSERT_EQ(record.items.size(), 3u);
    EXPECT_EQ(record.items[1].name, "tier");
    EXPECT_EQ(record.items[1].text, "Gold");
    // The path goes from the record's third item, the list, to the list's first record and then to
    // that record's only entry.
    EXPECT_EQ(record.items[2].items[0].items[0].name, "a");
}

// Deep brackets end in an error at the limit rather than in a stack overflow.
TEST(SceneDescriptionTest, NestingDeeperThanTheLimitIsAnError)
{
    // 64 is the deepest nesting that is read and 65 the first that is refused. The brackets are
    // balanced at each depth, so the depth is the only thing that can be wrong with the text.
    for (int depth : {64, 65, 60000})
    {
        SCOPED_TRACE(depth);
        const std::string text = "gameobject A\n  script S\n    field x " + std::string(size_t(depth), '[') + std::string(size_t(depth), ']') + "\n";
        SceneDescription scene;
        ContentError error;
        const bool read = ParseSceneDescription("a.scene", text, scene, error);
        EXPECT_EQ(read, depth <= 64) << error.Format();
        if (!read)
        {
            EXPECT_EQ(error.line, 3);
            EXPECT_NE(error.message.find("nest deeper than 64"), std::string::npos) << error.message;
        }
    }
}

namespace
{
// Owns a temporary folder for one test and removes it with its contents at the end of the scope,
// also when an ASSERT returns early. It starts with a.scene and a.cs because the reader refuses a
// statement whose level or source file does not exist.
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

    // Returns the full path, which the tests hand to ReadContentManifest and compare with
    // error.file. Writing a name again has to replace the old contents, since the tables of bad
    // manifests reuse one file name for all their rows.
    std::string Write(const std::string& name, const std::string& text) const
    {
        const std::string path = m_Path + "/" + name;
        WriteBytesToFile(text.data(), int(text.size()), path);
        return path;
    }
    const std::string& Path() const { return m_Path; }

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
    // Reading only collects the settings as statements. Their effect shows once ApplyPlayerSetting
    // has put them into a PlayerSettings, so the two steps are checked together.
    PlayerSettings settings(kMemBaseObject, kCreationModeNormal);
    for (const ManifestSetting& setting : manifest.settings)
        ApplyPlayerSetting(settings, setting);
    EXPECT_EQ(settings.productName, "A Game");
    EXPECT_TRUE(settings.runInBackground);
    ASSERT_EQ(manifest.resources.size(), 1u);
    EXPECT_EQ(manifest.resources[0].localID, 7);
    EXPECT_EQ(manifest.resources[0].className, "Font");
}

// An unindented line ends an asset. The color and texture lines share one flat body although their
// indents differ, and the indented comment adds nothing to the mesh's body. The manifest names no
// module and still reads, as it lists no source; the table below refuses a source without a
// module.
TEST(ContentManifestTest, AnAssetTakesTheLinesIndentedBelowIt)
{
    ManifestFolder folder;
    const std::string path = folder.Write("game.manifest",
        "level a.scene\nmaterial Snow Diffuse\n  color _Color (1 1 1 1)\n    texture _MainTex null\nmesh Ground grid 2 2 4 4\n  # a comment\nsetting productName A\n");
    ContentManifest manifest;
    ContentError error;
    ASSERT_TRUE(ReadContentManifest(path, manifest, error)) << error.Format();
    ASSERT_EQ(manifest.assets.size(), 2u);
    EXPECT_EQ(manifest.assets[0].kind, "material");
    EXPECT_EQ(manifest.assets[0].arguments[0].text, "Diffuse");
    ASSERT_EQ(manifest.assets[0].body.size(), 2u);
    EXPECT_EQ(manifest.assets[0].body[1].number, 4);
    EXPECT_TRUE(manifest.assets[1].body.empty());
    EXPECT_EQ(manifest.settings.size(), 1u);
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
        {"module CorvidEngine\n", 1, "the name of one of the engine's or the runtime's modules"},
        {"module mscorlib.dll\n", 1, "the name of one of the engine's or the runtime's modules"},
        {"level a.scene\ntexture A a.png\nmesh A grid 1 1 1 1\n", 3, "an asset named 'A' is declared on line 2"},
        {"level a.scene\nmesh\n", 2, "expected: mesh NAME"},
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

// The game's scripts live in Game/ beside the content folder: @game: names them there
// and nowhere else.
TEST(ContentManifestTest, GameSourcesStayInsideTheGameFolder)
{
    ManifestFolder folder;
    const std::string& root = folder.Path();
    for (const char* inner : {"Content", "Game", "Game/FrontEnd"})
        ASSERT_TRUE(CreateDirectory(root + "/" + inner)) << inner;
    // Menu.cs exists in Content and in Game/FrontEnd but not directly in Game, and secret.cs lies
    // beside both folders. The refused paths to secret.cs therefore lead to a real file, which
    // shows that the form of the path is what gets refused.
    folder.Write("Game/FrontEnd/Menu.cs", "");
    folder.Write("Content/a.scene", "gameobject A\n");
    folder.Write("Content/Menu.cs", "");
    folder.Write("secret.cs", "");

    const std::string good = folder.Write("Content/game.manifest", "module G\nsource Menu.cs\nsource @game:FrontEnd/Menu.cs\nlevel a.scene\n");
    ContentManifest manifest;
    ContentError error;
    ASSERT_TRUE(ReadContentManifest(good, manifest, error)) << error.Format();
    ASSERT_EQ(manifest.sources.size(), 2u);
    EXPECT_EQ(manifest.SourcePathOf(manifest.sources[0]), root + "/Content/Menu.cs");
    // The path is joined onto the manifest's own folder and not simplified, hence the
    // Content/../Game in it.
    EXPECT_EQ(manifest.SourcePathOf(manifest.sources[1]), root + "/Content/../Game/FrontEnd/Menu.cs");

    struct Case { const char* line; const char* problem; };
    // FrontEnd/../../secret.cs starts inside the game folder but climbs from FrontEnd through Game
    // to the root. Menu.cs is not found even though Content has one, so a @game: name does not
    // fall back to the content folder.
    const Case cases[] = {
        {"source @game:../secret.cs", "'../secret.cs' is not a path inside the game folder"},
        {"source @game:FrontEnd/../../secret.cs", "not a path inside the game folder"},
        {"source @game:/etc/passwd", "not a path inside the game folder"},
        {"source @game:", "not a path inside the game folder"},
        {"source @game:Menu.cs", "no file 'Menu.cs' in the game folder"},
        {"source @content:Menu.cs", "expected: source FILE or source @game:FILE"},
        {"source @game:FrontEnd/Menu.cs extra", "expected: source FILE or source @game:FILE"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        const std::string path = folder.Write("Content/bad.manifest", std::string("module G\nlevel a.scene\n") + c.line + "\n");
        EXPECT_FALSE(ReadContentManifest(path, manifest, error));
        EXPECT_EQ(error.file, path);
        EXPECT_EQ(error.line, 3);
        EXPECT_NE(error.message.find(c.problem), std::string::npos) << error.message;
    }
}

TEST(AnimationClipDescriptionTest, ReadsEveryLineKind)
{
    std::string text;
    ASSERT_TRUE(ReadFileToString(std::string(CORVID_CONTENT_TEST_DIR) + "/Animation/every-line.anim", text));
    AnimationClipDescription clip;
    ContentError error;
    ASSERT_TRUE(ParseAnimationClipDescription("every-line.anim", text, clip, error)) << error.Format();
    EXPECT_EQ(clip.wrapMode, 2);
    EXPECT_FLOAT_EQ(clip.sampleRate, 30.0F);
    EXPECT_TRUE(clip.compressed);
    const float bounds[6] = {1, 0, 0, 2, 0.5F, 0.5F};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(clip.bounds[i], bounds[i]);
    ASSERT_EQ(clip.tracks.size(), 4u);
    typedef AnimationClipDescription D;
    EXPECT_EQ(clip.tracks[0].kind, D::kPosition);
    EXPECT_EQ(clip.tracks[0].path, "Body");
    ASSERT_EQ(clip.tracks[0].keys.size(), 2u);
    EXPECT_FALSE(clip.tracks[0].keys[0].hasSlopes);
    const D::Key& sloped = clip.tracks[0].keys[1];
    EXPECT_TRUE(sloped.hasSlopes);
    EXPECT_FLOAT_EQ(sloped.value[0], 2.0F);
    EXPECT_FLOAT_EQ(sloped.inSlope[0], 2.0F);
    // isinf holds for both signs, so the sign is tested separately. A slope may be infinite,
    // whereas the next test refuses inf as a key time.
    EXPECT_TRUE(std::isinf(sloped.outSlope[0]) && sloped.outSlope[0] > 0);
    EXPECT_EQ(clip.tracks[1].kind, D::kRotation);
    // Rotation keys hold X Y Z W, so index 3 is W. The value is the cosine of 45 degrees, half the
    // angle of a 90 degree turn.
    EXPECT_FLOAT_EQ(clip.tracks[1].keys[1].value[3], 0.7071068F);
    EXPECT_EQ(clip.tracks[2].kind, D::kScale);
    EXPECT_EQ(clip.tracks[3].kind, D::kFloat);
    EXPECT_EQ(clip.tracks[3].className, "Light");
    EXPECT_EQ(clip.tracks[3].attribute, "m_Intensity");
    ASSERT_EQ(clip.events.size(), 3u);
    EXPECT_EQ(clip.events[0].function, "OnStep");
    EXPECT_EQ(clip.events[0].intParameter, 7);
    EXPECT_FLOAT_EQ(clip.events[1].floatParameter, 0.5F);
    EXPECT_EQ(clip.events[1].intParameter, 0);
    EXPECT_EQ(clip.events[2].data, "a \"quoted\" word");
    EXPECT_EQ(clip.events[2].line, 20);
}

TEST(AnimationClipDescriptionTest, BadLinesAreNamedWithTheirFileAndLine)
{
    struct Case { const char* text; int line; const char* problem; };
    // Key times must rise strictly: 0.5 after 1 is refused, and so is a second 1. The count of
    // numbers follows the track, so a position with three parts needs six slopes and five are an
    // error. The word step is meant for slopes and is refused as a key value. wrap 1.5 is not cut
    // down to 1, and a sample rate of 1e39 is beyond a float's range.
    const Case cases[] = {
        {"position A\n  key nan 0 0 0\n", 2, "a key time is a finite number"},
        {"position A\n  key inf 0 0 0\n", 2, "a key time is a finite number"},
        {"position A\n  key 1 0 0 0\n  key 0.5 0 0 0\n", 3, "follows the one before"},
        {"position A\n  key 1 0 0 0\n  key 1 0 0 0\n", 3, "follows the one before"},
        {"position A\n  key 0 1 2\n", 2, "expected: key TIME X Y Z"},
        {"rotation A\n  key 0 0 0 1\n", 2, "expected: key TIME X Y Z W"},
        {"float A Light m_Intensity\n  key 0 one\n", 2, "'one' is not a number"},
        {"float A Light m_Intensity\n  key 0 step\n", 2, "'step' is not a number"},
        {"position A\n  key 0 0 0 0\n    slopes 1 2 3 4 5\n", 3, "3 in and 3 out"},
        {"position A\n  key 0 0 0 0\n    slopes 1 2 x 4 5 6\n", 3, "'x' is not a number or step"},
        {"position A\n  key 0 0 0 0\n    slopes 0 0 0 0 0 0\n    slopes 0 0 0 0 0 0\n", 4, "its slopes already"},
        {"position A\n    slopes 0 0 0 0 0 0\n", 2, "slopes follow a key line"},
        {"key 0 1 2 3\n", 1, "a key follows a track line"},
        {"float A Light \"\"\n", 1, "an attribute is 1 to 255 characters"},
        {"float A Light m_Intensity extra\n", 1, "expected: float PATH CLASS ATTRIBUTE"},
        {"event nan Step\n", 1, "an event time is a finite number"},
        {"event 0.5 2Step\n", 1, "'2Step' is not a function name"},
        {"event 0.5 On-Step\n", 1, "'On-Step' is not a function name"},
        {"event 0.5 Step \"open\n", 1, "does not end on its line"},
        {"event 0.5 Step 99999999999\n", 1, "does not fit 32 bits"},
        {"event 0.5 Step (1)\n", 1, "expected: event TIME FUNCTION [ARGUMENT]"},
        {"wrap 3\n", 1, "wrap takes 0, 1, 2, 4 or 8"},
        {"wrap 1.5\n", 1, "wrap takes 0, 1, 2, 4 or 8"},
        {"samplerate 0\n", 1, "samplerate takes a finite positive number"},
        {"samplerate -30\n", 1, "samplerate takes a finite positive number"},
        {"samplerate 1e39\n", 1, "samplerate takes a finite positive number"},
        {"compressed yes\n", 1, "compressed takes true or false"},
        {"bounds 0 0 0 1 1\n", 1, "expected: bounds"},
        {"\n# c\nspin A\n", 3, "unknown line 'spin'"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        AnimationClipDescription clip;
        ContentError error;
        EXPECT_FALSE(ParseAnimationClipDescription("clips/a.anim", c.text, clip, error));
        EXPECT_EQ(error.line, c.line);
        EXPECT_NE(error.message.find(c.problem), std::string::npos) << error.message;
        EXPECT_EQ(error.Format().rfind("clips/a.anim:" + std::to_string(c.line) + ": ", 0), 0u) << error.Format();
    }
    // These are the two sides of the length limit: 256 characters are refused, and dropping one
    // leaves 255, which are accepted. The accepted text is a track line alone, so a track needs no
    // keys to be read.
    const std::string attribute(256, 'a');
    AnimationClipDescription clip;
    ContentError error;
    EXPECT_FALSE(ParseAnimationClipDescription("a.anim", "float A Light " + attribute + "\n", clip, error));
    EXPECT_NE(error.message.find("1 to 255"), std::string::npos);
    EXPECT_TRUE(ParseAnimationClipDescription("a.anim", "float A Light " + attribute.substr(1) + "\n", clip, error)) << error.Format();
}
