/*
 * Turns the text of a scene into a SceneDescription, one statement per line. SplitContentLines
 * makes the tokens, and a SceneReader takes the lines in order, adding each statement to the game
 * object, component or settings block opened last, so the order of lines carries meaning. Problems
 * travel up as strings, empty for success, and ParseSceneDescription adds the path and line and
 * stops at the first. Parent names are checked only after the last line; tags, classes and field
 * names are taken as written.
 */
#include "Tools/ContentBuilder/SceneDescription.h"
#include <cctype>
#include <map>
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Utilities/File.h"

namespace
{
// Bounds the recursion of ReadValue. ReadField starts at depth 1, so 64 lists inside each other
// pass if the innermost is empty; an item in it would be at depth 65 and is refused.
const int kMaxValueDepth = 64;

class SceneReader
{
public:
    SceneReader(SceneDescription& scene) : m_Scene(scene) {}

    // Returns the problem, or an empty string. The line must hold at least one token, and it must
    // outlive the call because m_Tokens points into it.
    std::string Read(const ContentLine& line)
    {
        m_Tokens = &line.tokens;
        m_Line = line.number;
        const ContentToken& keyword = line.tokens[0];
        if (keyword.kind != kTokenWord)
            return "a statement starts with a keyword";
        // gameobject and settings come before the state checks because either may open a new block
        // at any point.
        if (keyword.text == "gameobject")
        {
            m_InSettings = false;
            return ReadGameObject();
        }
        if (keyword.text == "settings")
            return ReadSettings();
        if (m_InSettings && keyword.text == "field")
            return ReadField(m_Scene.levelSettings.back());
        if (m_InSettings)
            return "'" + keyword.text + "' belongs to a gameobject, not to the level's settings";
        // Past this check gameObjects.back() exists, and the remaining statements apply to it.
        if (m_Scene.gameObjects.empty())
            return "'" + keyword.text + "' before the first gameobject";
        SceneGameObject& current = m_Scene.gameObjects.back();
        if (keyword.text == "active")
            return ReadBool(current.active, "active true|false");
        if (keyword.text == "layer")
            return ReadLayer(current.layer);
        if (keyword.text == "tag")
        {
            // Kept apart from the object's own line so that an unknown tag, found only when the
            // object is built, is reported where it was written.
            current.tagLine = m_Line;
            return ReadName(current.tag, "tag NAME");
        }
        if (keyword.text == "position")
            return ReadFloats(current.position, 3, "position X Y Z");
        if (keyword.text == "rotation")
        {
            std::string problem = ReadFloats(current.rotation, 4, "rotation X Y Z W");
            const float* r = current.rotation;
            // Written as not greater than zero so that a NaN would fail too. The length need not
            // be 1: 0 0 0 2 passes and is stored as it stands.
            if (problem.empty() && !(r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + r[3] * r[3] > 0.0F))
                problem = "a rotation of zero length";
            return problem;
        }
        if (keyword.text == "scale")
            return ReadFloats(current.scale, 3, "scale X Y Z");
        if (keyword.text == "parent")
        {
            current.parentLine = m_Line;
            return ReadName(current.parent, "parent NAME");
        }
        if (keyword.text == "component" || keyword.text == "script")
        {
            SceneComponent component{std::string(), keyword.text == "script", {}, m_Line};
            const std::string problem = ReadName(component.className, keyword.text == "script" ? "script CLASS" : "component CLASS");
            if (problem.empty())
                current.components.push_back(component);
            return problem;
        }
        if (keyword.text == "field")
        {
            if (current.components.empty())
                return "'field' belongs after a component or a script";
            return ReadField(current.components.back());
        }
        return "unknown statement '" + keyword.text + "'";
    }

private:
    std::string ReadGameObject()
    {
        SceneGameObject gameObject;
        gameObject.line = m_Line;
        const std::string problem = ReadName(gameObject.name, "gameobject NAME");
        if (!problem.empty())
            return problem;
        // The size before the push is the index the object is about to get, 0 for the first. A
        // name already in the map makes emplace fail and keeps its old index.
        if (!m_Scene.indexByName.emplace(gameObject.name, int(m_Scene.gameObjects.size())).second)
            return "a game object named '" + gameObject.name + "' is already in the scene";
        m_Scene.gameObjects.push_back(gameObject);
        return std::string();
    }

    std::string ReadSettings()
    {
        SceneComponent settings{std::string(), false, {}, m_Line};
        const std::string problem = ReadName(settings.className, "settings CLASS");
        if (!problem.empty())
            return problem;
        for (const SceneComponent& other : m_Scene.levelSettings)
            if (other.className == settings.className)
                return "the level's " + settings.className + " are already set above";
        m_Scene.levelSettings.push_back(settings);
        // Set only once the block is in levelSettings, so a field read in this state finds its
        // owner at the back. It stays set until the next gameobject, so a component written after
        // a settings block is refused even if a game object came earlier.
        m_InSettings = true;
        return std::string();
    }

    std::string ReadName(std::string& name, const char* form)
    {
        const std::vector<ContentToken>& tokens = *m_Tokens;
        // A word and a quoted string serve alike as a name, but an empty one is refused. On
        // failure the target keeps its old value.
        if (tokens.size() != 2 || (tokens[1].kind != kTokenWord && tokens[1].kind != kTokenString) || tokens[1].text.empty())
            return std::string("expected: ") + form;
        name = tokens[1].text;
        return std::string();
    }

    std::string ReadBool(bool& value, const char* form)
    {
        const std::vector<ContentToken>& tokens = *m_Tokens;
        if (tokens.size() != 2 || tokens[1].kind != kTokenWord || !ParseContentBool(tokens[1].text, value))
            return std::string("expected: ") + form;
        return std::string();
    }

    std::string ReadLayer(int& layer)
    {
        const std::vector<ContentToken>& tokens = *m_Tokens;
        long long value;
        // The range is tested on the wide value before the cast: 4294967296 would otherwise become
        // layer 0 as a 32-bit int.
        if (tokens.size() != 2 || tokens[1].kind != kTokenWord || !ParseContentInteger(tokens[1].text, value) || value < 0 || value >= kNumLayers)
            return "expected: layer N, with N from 0 to 31";
        layer = int(value);
        return std::string();
    }

    std::string ReadFloats(float* values, size_t count, const char* form)
    {
        const std::vector<ContentToken>& tokens = *m_Tokens;
        if (tokens.size() != count + 1)
            return std::string("expected: ") + form;
        for (size_t i = 0; i < count; ++i)
        {
            double value;
            // Parsed as a double first to tell two mistakes apart: 1e50 is a number but too large
            // for a float, so it gets the second message.
            if (tokens[i + 1].kind != kTokenWord || !ParseContentFloat(tokens[i + 1].text, value))
                return "'" + tokens[i + 1].text + "' is not a number";
            if (!ParseContentFloat32(tokens[i + 1].text, values[i]))
                return "'" + tokens[i + 1].text + "' is beyond the range of a float";
        }
        return std::string();
    }

    std::string ReadField(SceneComponent& component)
    {
        const std::vector<ContentToken>& tokens = *m_Tokens;
        // A stored name may hold blanks: field "field of view" 60.
        if (tokens.size() < 3 || (tokens[1].kind != kTokenWord && tokens[1].kind != kTokenString) || tokens[1].text.empty())
            return "expected: field NAME VALUE";
        SceneField field{tokens[1].text, {}, m_Line};
        size_t at = 2;
        std::string problem = ReadValue(at, field.value, 1);
        // ReadValue leaves at behind the value it read. For "field a 1 2" that is index 3 of 4
        // tokens, so the 2 is reported.
        if (problem.empty() && at != tokens.size())
            problem = "unexpected '" + tokens[at].text + "' after the value";
        if (problem.empty())
            component.fields.push_back(field);
        return problem;
    }

    // Reads one value starting at token at and leaves at on the token after it; lists, tuples and
    // records call it again for their items. It replaces the whole of value, including its name.
    std::string ReadValue(size_t& at, SceneValue& value, int depth)
    {
        const std::vector<ContentToken>& tokens = *m_Tokens;
        if (at >= tokens.size())
            return "a value is missing";
        if (depth > kMaxValueDepth)
            return "values nest deeper than " + std::to_string(kMaxValueDepth);
        const ContentToken& token = tokens[at++];
        switch (token.kind)
        {
        case kTokenWord: value = {SceneValue::kWord, token.text, {}}; return std::string();
        case kTokenString: value = {SceneValue::kText, token.text, {}}; return std::string();
        case kTokenReference: value = {SceneValue::kReference, token.text, {}}; return std::string();
        case kTokenOpenTuple:
        case kTokenOpenList:
        {
            const bool tuple = token.kind == kTokenOpenTuple;
            value = {tuple ? SceneValue::kTuple : SceneValue::kList, std::string(), {}};
            const ContentTokenKind close = tuple ? kTokenCloseTuple : kTokenCloseList;
            // Stops at the matching closer only. In "( 1 ]" the ] is read as an item and fails in
            // the default case; if the tokens run out, the missing closer is reported below.
            while (at < tokens.size() && tokens[at].kind != close)
            {
                SceneValue item;
                const std::string problem = ReadValue(at, item, depth + 1);
                if (!problem.empty())
                    return problem;
                if (tuple && item.kind != SceneValue::kWord)
                    return "a vector holds numbers only";
                value.items.push_back(item);
            }
            if (at >= tokens.size())
                return tuple ? "'(' without its ')'" : "'[' without its ']'";
            ++at;
            return std::string();
        }
        case kTokenOpenRecord:
        {
            value = {SceneValue::kRecord, std::string(), {}, std::string()};
            while (at < tokens.size() && tokens[at].kind != kTokenCloseRecord)
            {
                const char first = tokens[at].text.empty() ? '\0' : tokens[at].text[0];
                // The cast matters: isalpha is undefined for negative char values. A quoted member
                // name is refused here because its token is not a word.
                if (tokens[at].kind != kTokenWord || !(std::isalpha((unsigned char)first) || first == '_'))
                    return "a record holds: name value ...";
                const std::string name = tokens[at++].text;
                SceneValue item;
                const std::string problem = ReadValue(at, item, depth + 1);
                if (!problem.empty())
                    return problem;
                // Set after ReadValue, which would have cleared a name given earlier.
                item.name = name;
                value.items.push_back(item);
            }
            if (at >= tokens.size())
                return "'{' without its '}'";
            ++at;
            return std::string();
        }
        default:
            // Reached by a closer where a value should start, as in "{ a }", where the member a
            // has no value.
            return "unexpected '" + token.text + "'";
        }
    }

    SceneDescription& m_Scene;
    bool m_InSettings = false;
    const std::vector<ContentToken>* m_Tokens = nullptr;
    int m_Line = 0;
};
}

int SceneDescription::FindGameObject(const std::string& name) const
{
    const auto found = indexByName.find(name);
    return found != indexByName.end() ? found->second : -1;
}

bool ParseSceneDescription(const std::string& path, const std::string& text, SceneDescription& scene, ContentError& error)
{
    // Starts from an empty scene, so a reused one keeps nothing of its last content. After a
    // failure it holds the statements read up to that point.
    scene = SceneDescription();
    scene.path = path;
    std::vector<ContentLine> lines;
    if (!SplitContentLines(path, text, lines, error))
        return false;
    SceneReader reader(scene);
    for (const ContentLine& line : lines)
    {
        const std::string problem = reader.Read(line);
        if (!problem.empty())
        {
            error = {path, line.number, problem};
            return false;
        }
    }
    // Needs all the lines, since a child may stand before its parent. Only the name's existence is
    // checked; whether the parent can be accepted is left to whoever builds the hierarchy.
    for (const SceneGameObject& gameObject : scene.gameObjects)
    {
        if (!gameObject.parent.empty() && scene.FindGameObject(gameObject.parent) < 0)
        {
            error = {path, gameObject.parentLine, "no game object named '" + gameObject.parent + "' to be the parent"};
            return false;
        }
    }
    return true;
}

bool ReadSceneDescription(const std::string& path, SceneDescription& scene, ContentError& error)
{
    std::string text;
    if (!ReadFileToString(path, text))
    {
        error = {path, 0, "cannot be read"};
        return false;
    }
    return ParseSceneDescription(path, text, scene, error);
}
