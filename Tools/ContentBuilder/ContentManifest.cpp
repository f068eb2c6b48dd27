/*
 * Turns the text of a content manifest into a checked ContentManifest, and copies its checked
 * settings into PlayerSettings. ReadContentManifest splits the text into lines, hands statements
 * to ReadStatement one at a time and gives deeper lines after an asset to that asset. The helpers
 * report a problem as a string, where empty means success, and the reader adds the path and line
 * number. Reading stops at the first problem. One table of fields serves both the check at reading
 * time and the later ApplyPlayerSetting, which relies on that check having passed.
 */
#include "Tools/ContentBuilder/ContentManifest.h"
#include <set>
#include <strings.h>
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
const std::string kGameSourcePrefix = "game:";

enum SettingKind { kSettingText, kSettingInt, kSettingBool };

struct SettingField
{
    const char* name;
    SettingKind kind;
    // One of the three member pointers is set in each row, and it must be the one that fits kind:
    // ApplyPlayerSetting picks the pointer by kind without testing it for null.
    std::string PlayerSettings::*text;
    int PlayerSettings::*integer;
    bool PlayerSettings::*flag;
};

const SettingField kSettingFields[] = {
    {"companyName", kSettingText, &PlayerSettings::companyName, nullptr, nullptr},
    {"productName", kSettingText, &PlayerSettings::productName, nullptr, nullptr},
    {"defaultScreenOrientation", kSettingInt, nullptr, &PlayerSettings::defaultScreenOrientation, nullptr},
    {"targetResolution", kSettingInt, nullptr, &PlayerSettings::targetResolution, nullptr},
    {"accelerometerFrequency", kSettingInt, nullptr, &PlayerSettings::accelerometerFrequency, nullptr},
    {"runInBackground", kSettingBool, nullptr, nullptr, &PlayerSettings::runInBackground},
    {"useOSAutorotation", kSettingBool, nullptr, nullptr, &PlayerSettings::useOSAutorotation},
};

// Null means the name is not in the table; CheckSetting turns that into the unknown setting
// message. The match is case-sensitive.
const SettingField* FindSettingField(const std::string& name)
{
    for (const SettingField& field : kSettingFields)
        if (name == field.name)
            return &field;
    return nullptr;
}

// Reference tokens are refused, so a caller that asks for plain text cannot take a reference's
// text for a name or a file.
bool IsPlainText(const ContentToken& token)
{
    return token.kind == kTokenWord || token.kind == kTokenString;
}

// Returns an empty string when the value fits the field's kind, which is what lets
// ApplyPlayerSetting convert it later without reporting errors.
std::string CheckSetting(const ManifestSetting& setting)
{
    const SettingField* field = FindSettingField(setting.name);
    if (field == nullptr)
        return "unknown setting '" + setting.name + "'";
    long long integer;
    bool flag;
    if (field->kind == kSettingText && !IsPlainText(setting.value))
        return "setting '" + setting.name + "' takes a text";
    // The range test runs only after the parse has succeeded, since || stops at the first true
    // part. It keeps the later cast to int lossless: 3000000000 fits a long long but is refused
    // here.
    if (field->kind == kSettingInt && (setting.value.kind != kTokenWord || !ParseContentInteger(setting.value.text, integer) || integer < INT32_MIN || integer > INT32_MAX))
        return "setting '" + setting.name + "' takes a whole number, not '" + setting.value.text + "'";
    if (field->kind == kSettingBool && (setting.value.kind != kTokenWord || !ParseContentBool(setting.value.text, flag)))
        return "setting '" + setting.name + "' takes true or false, not '" + setting.value.text + "'";
    return std::string();
}


// The engine's and the runtime's own modules: a game module of one of these names
// would replace them when the modules load.
const char* const kReservedModuleNames[] = {"CorvidEngine", "CorvidEngineExtensions", "mscorlib", "System", "Mono.Security", "System.Core", "System.Xml"};

// The comparison ignores case and a trailing ".dll", so "SYSTEM.dll" is cut to "SYSTEM" and
// matches "System". The size test keeps the subtraction from wrapping on names shorter than the
// suffix.
bool IsReservedModuleName(const std::string& name)
{
    std::string bare = name;
    if (bare.size() > 4 && bare.compare(bare.size() - 4, 4, ".dll") == 0)
        bare.resize(bare.size() - 4);
    for (const char* reserved : kReservedModuleNames)
        if (strcasecmp(bare.c_str(), reserved) == 0)
            return true;
    return false;
}

const char* const kAssetKinds[] = {"texture", "material", "shader", "mesh", "font", "textasset", "clip", "animation"};

bool IsAssetKind(const std::string& keyword)
{
    for (const char* kind : kAssetKinds)
        if (keyword == kind)
            return true;
    return false;
}

// Appends the asset only after its checks pass; ReadContentManifest depends on this, as it takes a
// longer asset list to mean that the line was an asset. What the arguments mean for each kind is
// not checked here.
std::string ReadAsset(const ContentLine& line, ContentManifest& manifest)
{
    const std::vector<ContentToken>& tokens = line.tokens;
    const std::string& kind = tokens[0].text;
    ManifestAsset asset{kind, std::string(), {}, {}, line.number};
    // Index of the first token stored as an argument. For "texture NAME A" it is 2, leaving {A};
    // for "shader FILE" it drops to 1, so the file is both the asset's name and its single
    // argument.
    size_t first = 2;
    if (kind == "shader")
    {
        if (tokens.size() != 2 || !IsPlainText(tokens[1]))
            return "expected: shader FILE.shader";
        asset.name = tokens[1].text;
        first = 1;
    }
    else
    {
        if (tokens.size() < 3 || !IsPlainText(tokens[1]) || tokens[1].text.empty())
            return "expected: " + kind + " NAME ...";
        asset.name = tokens[1].text;
    }
    // Names are shared by all kinds except shader: a texture and a material cannot both be "rock",
    // while a shader with that text clashes with neither.
    for (const ManifestAsset& other : manifest.assets)
        if (other.name == asset.name && other.kind != "shader" && kind != "shader")
            return "an asset named '" + asset.name + "' is declared on line " + std::to_string(other.line);
    asset.arguments.assign(tokens.begin() + long(first), tokens.end());
    manifest.assets.push_back(asset);
    return std::string();
}

// Checks one statement and stores it in the manifest, returning the problem or an empty string.
// The line must hold at least one token. The caller keeps resourceIDs across calls, so that
// repeated IDs are found over the whole manifest.
std::string ReadStatement(const ContentLine& line, ContentManifest& manifest, std::set<int32_t>& resourceIDs)
{
    const std::vector<ContentToken>& tokens = line.tokens;
    const std::string& keyword = tokens[0].text;
    if (tokens[0].kind != kTokenWord)
        return "a statement starts with a keyword";
    // The count includes the keyword, so "resource ID CLASS NAME" is 4. Once this passes, the
    // branch may index its tokens without further size tests.
    auto expect = [&](size_t count, const char* form) -> std::string {
        if (tokens.size() != count)
            return std::string("expected: ") + form;
        for (size_t i = 1; i < count; ++i)
            if (keyword != "setting" && !IsPlainText(tokens[i]))
                return std::string("expected: ") + form;
        return std::string();
    };
    // The statement's file: a path inside the content folder that exists.
    auto contentFile = [&]() -> std::string {
        // Reads tokens[1] without a size test, so expect must have passed first; the callers
        // ensure this by putting it on the right of ||.
        if (!IsContainedRelativePath(tokens[1].text))
            return "'" + tokens[1].text + "' is not a path inside the content folder";
        if (!RegularFileExists(manifest.PathOf(tokens[1].text)))
            return "no file '" + tokens[1].text + "'";
        return std::string();
    };
    std::string problem;
    if (keyword == "module")
    {
        if (!(problem = expect(2, "module NAME")).empty())
            return problem;
        if (!manifest.moduleName.empty())
            return "the manifest names its module twice";
        // The path check also refuses an empty name, so a non-empty moduleName reliably means that
        // a module was already given.
        if (!IsContainedRelativePath(tokens[1].text) || tokens[1].text.find('/') != std::string::npos)
            return "a module name is a plain file name";
        if (IsReservedModuleName(tokens[1].text))
            return "'" + tokens[1].text + "' is the name of one of the engine's or the runtime's modules";
        manifest.moduleName = tokens[1].text;
    }
    else if (keyword == "source" && tokens.size() == 2 && tokens[1].kind == kTokenReference)
    {
        // A script of the project's game folder, beside the content folder.
        const std::string& reference = tokens[1].text;
        // The token's text is compared without the @ of the written form: "game:Player.cs" passes
        // and leaves "Player.cs". A text shorter than the prefix simply compares unequal.
        if (reference.compare(0, kGameSourcePrefix.size(), kGameSourcePrefix) != 0)
            return "expected: source FILE or source @game:FILE";
        const std::string relative = reference.substr(kGameSourcePrefix.size());
        if (!IsContainedRelativePath(relative))
            return "'" + relative + "' is not a path inside the game folder";
        // The true flag makes SourcePathOf resolve the file against the game folder instead of the
        // content folder, both in the test below and for later users of the entry.
        ManifestEntry entry{relative, line.number, true};
        if (!RegularFileExists(manifest.SourcePathOf(entry)))
            return "no file '" + relative + "' in the game folder";
        manifest.sources.push_back(entry);
    }
    else if (keyword == "source" || keyword == "level")
    {
        if (!(problem = expect(2, keyword == "source" ? "source FILE or source @game:FILE" : "level FILE")).empty() || !(problem = contentFile()).empty())
            return problem;
        (keyword == "source" ? manifest.sources : manifest.levels).push_back({tokens[1].text, line.number});
    }
    else if (keyword == "services" || keyword == "strings")
    {
        if (!(problem = expect(2, keyword == "services" ? "services FILE" : "strings FILE")).empty() || !(problem = contentFile()).empty())
            return problem;
        ManifestEntry& entry = keyword == "services" ? manifest.services : manifest.strings;
        // An empty value marks a file not named yet. That holds because contentFile refuses an
        // empty path, so a stored entry is never empty.
        if (!entry.value.empty())
            return "the manifest names its " + keyword + " file on line " + std::to_string(entry.line);
        entry = {tokens[1].text, line.number};
    }
    else if (keyword == "setting")
    {
        if (tokens.size() != 3 || tokens[1].kind != kTokenWord)
            return "expected: setting NAME VALUE";
        const ManifestSetting setting{tokens[1].text, tokens[2], line.number};
        if (!(problem = CheckSetting(setting)).empty())
            return problem;
        manifest.settings.push_back(setting);
    }
    else if (keyword == "resource")
    {
        long long localID;
        if (!(problem = expect(4, "resource ID CLASS NAME")).empty())
            return problem;
        // The upper bound makes the casts to int32_t below lossless: 2147483647 is accepted, while
        // 0 and 2147483648 are refused.
        if (!ParseContentInteger(tokens[1].text, localID) || localID < 1 || localID > INT32_MAX)
            return "a resource's local ID is a whole number from 1";
        // insert reports false in second when the ID is already present, so the test and the
        // recording are one step.
        if (!resourceIDs.insert(int32_t(localID)).second)
            return "local ID " + tokens[1].text + " is taken by another resource";
        manifest.resources.push_back({int32_t(localID), tokens[2].text, tokens[3].text, line.number});
    }
    else if (keyword == "audio")
    {
        // The key and the value's kind are checked against the audio manager's stored fields.
        if (tokens.size() != 3 || !IsPlainText(tokens[1]) || tokens[2].kind != kTokenWord)
            return "expected: audio KEY VALUE";
        for (const ManifestSetting& other : manifest.audioSettings)
            if (other.name == tokens[1].text)
                return "the audio key '" + other.name + "' is set on line " + std::to_string(other.line);
        manifest.audioSettings.push_back({tokens[1].text, tokens[2], line.number});
    }
    else if (IsAssetKind(keyword))
        return ReadAsset(line, manifest);
    else
        return "unknown statement '" + keyword + "'";
    return std::string();
}
}

// Judges the text alone, piece by piece between slashes, and refuses an empty path, a leading
// slash or a piece that is exactly "..". So "a/../b" fails, while "a..b/c" passes.
bool IsContainedRelativePath(const std::string& path)
{
    if (path.empty() || path[0] == '/')
        return false;
    size_t start = 0;
    // The bound includes path.size() so that the empty piece after a trailing slash is still a
    // valid position to compare. After the last piece, start becomes size + 1 and the loop ends.
    while (start <= path.size())
    {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (path.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

std::string ContentManifest::PathOf(const std::string& relative) const
{
    return JoinPath(folder, relative);
}

std::string ContentManifest::SourcePathOf(const ManifestEntry& source) const
{
    return JoinPath(source.inGameFolder ? gameFolder : folder, source.value);
}

bool ReadContentManifest(const std::string& path, ContentManifest& manifest, ContentError& error)
{
    manifest = ContentManifest();
    manifest.path = path;
    const size_t slash = path.rfind('/');
    // The folders must be set before any statement is read, because the file checks build their
    // paths from them. "Content/main.txt" gives "Content" and, for the game folder,
    // "Content/../Game"; a bare file name gives ".".
    manifest.folder = slash == std::string::npos ? "." : path.substr(0, slash);
    manifest.gameFolder = JoinPath(manifest.folder, "../Game");
    std::string text;
    if (!ReadFileToString(path, text))
    {
        error = {path, 0, "cannot be read"};
        return false;
    }
    std::vector<ContentLine> lines;
    if (!SplitContentLines(path, text, lines, error))
        return false;
    std::set<int32_t> resourceIDs;
    // Indent of the last statement, not of the last line. After an asset at indent 0, lines at 4
    // and then 2 both join its body, and the next line at 0 is a statement again.
    int statementIndent = 0;
    bool lastWasAsset = false;
    for (const ContentLine& line : lines)
    {
        // Lines indented below an asset line are that asset's.
        if (lastWasAsset && line.indent > statementIndent)
        {
            // back() is valid here since lastWasAsset is set only after an asset was appended.
            // Skipping the rest of the loop keeps both variables unchanged, so the following body
            // line is judged against the same asset.
            manifest.assets.back().body.push_back(line);
            continue;
        }
        statementIndent = line.indent;
        const size_t assetsBefore = manifest.assets.size();
        const std::string problem = ReadStatement(line, manifest, resourceIDs);
        lastWasAsset = manifest.assets.size() != assetsBefore;
        if (!problem.empty())
        {
            error = {path, line.number, problem};
            return false;
        }
    }
    // A module name without sources is accepted, and so is a manifest with neither; only sources
    // without a module to hold them are refused.
    if (manifest.moduleName.empty() && !manifest.sources.empty())
        error = {path, 0, "the manifest lists sources but names no module"};
    else if (manifest.levels.empty())
        error = {path, 0, "the manifest lists no level"};
    else
        return true;
    return false;
}

// The setting must have passed CheckSetting, as those stored by ReadContentManifest have: the
// field lookup is used without a null test, and a value that does not parse would leave the field
// unchanged.
void ApplyPlayerSetting(PlayerSettings& settings, const ManifestSetting& setting)
{
    const SettingField* field = FindSettingField(setting.name);
    long long integer = 0;
    bool flag = false;
    // The arrow binds tighter than .*, so this reads the member pointer from the table row first
    // and then applies it to settings.
    if (field->kind == kSettingText)
        settings.*field->text = setting.value.text;
    else if (field->kind == kSettingInt && ParseContentInteger(setting.value.text, integer))
        settings.*field->integer = int(integer);
    else if (field->kind == kSettingBool && ParseContentBool(setting.value.text, flag))
        settings.*field->flag = flag;
}
