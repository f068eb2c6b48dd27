/*
 * Builds a player's Data folder from a content manifest, working in a temporary folder beside the
 * output and renaming it into place at the end. One object carries the build through an ordered
 * chain of steps: sources are read and checked, the managed modules compiled and loaded, then
 * scripts, built-in resources, assets and levels made as live engine objects, and finally
 * serialized. The making steps decide which objects exist and which level first uses each asset;
 * the writing step gives them file names and local IDs in a shared placement table, from which
 * cross-file references are mapped. The first failing step records a file, line and message and
 * ends the chain. The temporary folder is removed on failure by the destructor and on a stopping
 * signal by a handler.
 */
#include "Tools/ContentBuilder/NewDefaultObject.h"
#include "Tools/ContentBuilder/ContentBuilder.h"
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <cstring>
#include <sys/wait.h>
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/EngineSetup.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/PreloadData.h"
#include "Runtime/Mono/MonoRuntime.h"
#include <mono/metadata/tokentype.h>
#include "Runtime/Scripting/ScriptMapper.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tools/ContentBuilder/BuiltinFont.h"
#include "Tools/ContentBuilder/BuiltinParticle.h"
#include "Tools/ContentBuilder/BuiltinSkin.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Tools/ContentBuilder/ContentAssets.h"
#include "Runtime/GfxDevice/QuietGfxDevice.h"
#include "Tools/ContentBuilder/ContentManifest.h"
#include "Tools/ContentBuilder/ManagedModuleCompiler.h"
#include "Tools/ContentBuilder/PrimitiveMeshes.h"
#include "Platform/Plugins/ServicesConfiguration.h"
#include "Platform/Plugins/StringTable.h"
#include "Tools/ContentBuilder/StoredFields.h"
#include "Tools/ContentBuilder/SceneLevelBuilder.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
const char* const kEngineModuleName = "CorvidEngine.dll";
// Module entry 1 is never loaded; the name only keeps the game module at entry 2.
const char* const kPlaceholderModuleName = "CorvidEngineExtensions.dll";
// These names are relative to the staging folder. Level 0's files have fixed names because scripts
// are placed in the first shared assets file before any level is written.
const char* const kMainDataFile = "mainData";
const char* const kFirstSharedAssetsFile = "sharedassets0.assets";
const char* const kBuiltinResourcesFile = "corvid default resources";
const int kPersistentManagerCachedBlocks = 2;
// Level 0 shares mainData with the global managers: its objects follow their slots.
const int32_t kFirstLevelObjectID = kGlobalManagerCount + 1;
// In each shared assets file the preload data is object 1, so scripts and assets are numbered from
// 2.
const int32_t kPreloadDataID = 1;

// Written beside the player's required managers; the other slots' classes do not exist yet.
const int kWrittenManagers[] = {
    kManagerPlayerSettings, kManagerInputManager, kManagerTagManager, kManagerScriptMapper, kManagerMonoManager,
    kManagerRenderManager, kManagerTimeManager, kManagerDelayedCallManager, kManagerBuildSettings,
    kManagerNotificationManager, kManagerQualitySettings, kManagerResourceManager, kManagerPhysicsManager,
    kManagerNetworkManager, kManagerAudioManager, kManagerAnimationManager,
};

// Zero is accepted as well as the powers of two in range.
bool IsKitBufferSize(int size)
{
    // Clearing the lowest set bit leaves zero only for a power of two: 1024 & 1023 is 0 and
    // passes, while 1000 & 999 is 992 and is refused.
    return size == 0 || (size >= 64 && size <= 8192 && (size & (size - 1)) == 0);
}

// Gives the manifest's own row, so a caller can tell a value the manifest set from a default and
// can report the row's line. The pointer lasts as long as the manifest's list is unchanged.
const ManifestSetting* FindAudioSetting(const ContentManifest& manifest, const char* key)
{
    for (const ManifestSetting& setting : manifest.audioSettings)
        if (setting.name == key)
            return &setting;
    // Null means the manifest leaves this setting at the manager's default.
    return nullptr;
}

// The numbering is shifted by one because level 0 lives in mainData: level 1 is "level0" and level
// 2 is "level1".
std::string LevelFileName(size_t level)
{
    return level == 0 ? std::string(kMainDataFile) : FormatString("level%d", int(level - 1));
}

// Not shifted like the level files: level 1 is the file "level0" with "sharedassets1.assets". For
// level 0 the result must equal kFirstSharedAssetsFile, since placements are compared by file
// name.
std::string SharedAssetsFileName(size_t level)
{
    return FormatString("sharedassets%d.assets", int(level));
}

// Against the process's working folder (the engine's own current folder is the staging one).
std::string ProcessAbsolutePath(const std::string& path)
{
    if (IsAbsolutePath(path))
        return path;
    // If the working folder cannot be had, the path is returned as it came, still relative.
    char folder[4096];
    return getcwd(folder, sizeof(folder)) != nullptr ? JoinPath(folder, path) : path;
}

// The whole file passes through memory; false when either the reading or the writing fails.
bool CopyFile(const std::string& from, const std::string& to)
{
    std::string bytes;
    return ReadFileToString(from, bytes) && WriteBytesToFile(bytes.data(), int(bytes.size()), to);
}


// The staging folder goes also when the build is stopped by a signal. The handler
// only forks and executes (both safe in a handler) a remover, then dies of the signal.
char s_StagingToRemove[4096];
const int kRemovedOnSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Runs in signal context, so it touches only the fixed character buffer and local arrays, and
// allocates nothing.
void RemoveStagingAndDie(int signal)
{
    if (s_StagingToRemove[0] != '\0')
    {
        const pid_t child = fork();
        if (child == 0)
        {
            // execve takes pointers to non-const characters, hence the writable local arrays
            // instead of string literals. The environment is empty, so the remover is named by its
            // full path.
            char remover[] = "/bin/rm";
            char recursive[] = "-rf";
            char* const arguments[] = {remover, recursive, s_StagingToRemove, nullptr};
            char* const environment[] = {nullptr};
            execve(remover, arguments, environment);
            // Reached only when execve fails. _exit ends the child without running the exit
            // handlers or flushing the output buffers it shares in copy with the parent.
            _exit(127);
        }
        // Waiting makes sure the folder is gone before this process ends. A failed fork gives -1
        // and skips the wait.
        if (child > 0)
            waitpid(child, nullptr, 0);
    }
    ::signal(signal, SIG_DFL);
    // With the default action restored, raising the signal again ends the process by that signal,
    // so its parent sees a signal death and not an ordinary exit code.
    raise(signal);
}

void WatchStagingFolder(const std::string& staging)
{
    // A path too long for the buffer is not watched; the destructor of the build still removes
    // that folder on an ordinary return.
    if (staging.size() >= sizeof(s_StagingToRemove))
        return;
    // The path, with its terminating zero, is in place before the handlers are installed, so a
    // handler cannot see it half copied.
    memcpy(s_StagingToRemove, staging.c_str(), staging.size() + 1);
    for (int signal : kRemovedOnSignals)
        ::signal(signal, &RemoveStagingAndDie);
}

void ForgetStagingFolder()
{
    // The handlers go first, so none of them can run while the path is being cleared.
    for (int signal : kRemovedOnSignals)
        ::signal(signal, SIG_DFL);
    s_StagingToRemove[0] = '\0';
}

// One build, used once: Run goes through the steps and the destructor cleans up. The members pass
// results from step to step, and the index into m_Scenes, m_Levels and m_LevelUses is the level
// number throughout.
class DataFolderBuild
{
public:
    // Both arguments are kept by reference and must outlive this object.
    DataFolderBuild(const ContentBuildOptions& options, ContentError& error) : m_Options(options), m_Error(error) {}

    ~DataFolderBuild()
    {
        // m_Staging is empty if no folder was made or if it has become the output. The removal
        // comes before the handlers are dropped, so a signal in the middle of it still gets the
        // folder removed.
        if (!m_Staging.empty())
            RemovePathRecursive(m_Staging);
        ForgetStagingFolder();
    }

    bool Run()
    {
        // The && chain stops at the first false. The order carries dependencies: modules are
        // compiled before the runtime loads them, built-in rows exist before assets look them up,
        // assets before the levels that refer to them, and all levels are made before any file is
        // written.
        return ReadSources() && MakeStagingFolder() && MakeManagedFolder() && StartEngine() && LoadModules()
            && MakeScripts() && MakeBuiltinResources() && MakeAssets() && MakeLevels() && WriteFiles() && WriteServiceFiles() && MoveIntoPlace();
    }

    const std::string& StagingFolder() const { return m_Staging; }

private:
    bool Fail(const std::string& file, int line, const std::string& message)
    {
        m_Error = {file, line, message};
        return false;
    }

    bool Fail(const ContentError& error)
    {
        m_Error = error;
        return false;
    }

    bool ReadSources()
    {
        // The engine works in the staging folder: sources are found by absolute paths.
        if (!ReadContentManifest(ProcessAbsolutePath(m_Options.manifestPath), m_Manifest, m_Error))
            return false;
        // Sized once, before any builder is given a scene from it; a later resize would move the
        // scenes.
        m_Scenes.resize(m_Manifest.levels.size());
        for (size_t i = 0; i < m_Scenes.size(); ++i)
            if (!ReadSceneDescription(m_Manifest.PathOf(m_Manifest.levels[i].value), m_Scenes[i], m_Error))
                return false;
        return ReadServiceFiles();
    }

    // The player reads these texts as they are; the build refuses what the player would
    // stop at or skip, naming the file and its line.
    bool ReadServiceFiles()
    {
        // An empty value means the manifest names no such file, which is allowed.
        if (!m_Manifest.services.value.empty())
        {
            const std::string path = m_Manifest.PathOf(m_Manifest.services.value);
            if (!ReadFileToString(path, m_ServicesText))
                return Fail(path, 0, "cannot be read");
            ServicesConfiguration configuration;
            ServicesConfigurationError bad;
            if (!ReadServicesConfiguration(m_ServicesText.data(), m_ServicesText.size(), configuration, bad))
                return Fail(path, bad.line, bad.reason);
        }
        if (!m_Manifest.strings.value.empty())
        {
            const std::string path = m_Manifest.PathOf(m_Manifest.strings.value);
            if (!ReadFileToString(path, m_StringsText))
                return Fail(path, 0, "cannot be read");
            std::map<std::string, std::string> texts;
            std::vector<StringTableProblem> problems;
            // A false result is reported as the size limit being passed; faults in single rows
            // come back in the list instead.
            if (!ReadStringTable(m_StringsText.data(), m_StringsText.size(), texts, problems))
                return Fail(path, 0, "larger than " + std::to_string(kStringTableMaxBytes) + " bytes");
            // Even one bad row fails the build, and the first one is reported.
            if (!problems.empty())
                return Fail(path, problems[0].line, problems[0].reason);
        }
        return true;
    }

    // Writes the very text that ReadServiceFiles checked, without reading the source again, so a
    // source edited during the build cannot bring in unchecked content.
    bool WriteServiceFiles()
    {
        const struct { const ManifestEntry& entry; const std::string& text; const char* name; } files[] = {
            { m_Manifest.services, m_ServicesText, "services.cfg" },
            { m_Manifest.strings, m_StringsText, "strings.txt" },
        };
        for (const auto& file : files)
        {
            // The test is on the manifest entry and not on the text, so a named file that is empty
            // is still written.
            if (file.entry.value.empty())
                continue;
            const std::string path = JoinPath(m_Staging, file.name);
            if (!WriteBytesToFile(file.text.data(), int(file.text.size()), path))
                return Fail(path, 0, "cannot be written");
        }
        return true;
    }

    bool MakeStagingFolder()
    {
        std::string output = m_Options.outputFolder;
        // Trailing slashes must go because a suffix is appended: "out/" would otherwise put the
        // staging folder inside the output folder. The size test keeps a lone "/" from becoming
        // empty.
        while (output.size() > 1 && output.back() == '/')
            output.pop_back();
        m_Output = ProcessAbsolutePath(output);
        // Lying beside the output keeps both in the same parent folder, so the last step can be a
        // rename and not a copy. mkdtemp replaces the six X's in this string and makes the folder
        // accessible to its owner only, which is why the mode is widened below.
        std::string pattern = m_Output + ".building-XXXXXX";
        if (mkdtemp(&pattern[0]) == nullptr)
            return Fail(m_Output, 0, "cannot make a staging folder beside it");
        m_Staging = pattern;
        WatchStagingFolder(m_Staging);
        // A Data folder is read by whoever runs the player.
        chmod(m_Staging.c_str(), 0755);
        if (!CreateDirectory(JoinPath(m_Staging, "Managed")))
            return Fail(m_Staging, 0, "cannot make its Managed folder");
        return true;
    }

    bool MakeManagedFolder()
    {
        const std::string managed = JoinPath(m_Staging, "Managed");
        const std::string engine = JoinPath(managed, kEngineModuleName);
        // The engine module is copied first because the game module is compiled against this copy.
        // A missing symbol file fails the build just as a missing module does.
        if (!CopyFile(m_Options.engineModulePath, engine) || !CopyFile(m_Options.engineModulePath + ".mdb", engine + ".mdb"))
            return Fail(m_Options.engineModulePath, 0, "cannot copy the engine module and its symbol file");
        // Content without a game module is valid: the engine module alone is then loaded, and
        // MakeScripts makes nothing.
        if (m_Manifest.moduleName.empty())
            return true;
        std::vector<std::string> sources;
        for (const ManifestEntry& source : m_Manifest.sources)
            sources.push_back(MakeAbsolutePath(m_Manifest.SourcePathOf(source)));
        std::string problem;
        // The symbol file names the sources from the content and game folders, wherever they lie.
        if (!CompileManagedModule(sources, {engine}, JoinPath(managed, GameModuleFileName()), MakeAbsolutePath(m_Manifest.folder), MakeAbsolutePath(m_Manifest.gameFolder), problem))
            return Fail(m_Manifest.path, 0, problem);
        return true;
    }

    std::string GameModuleFileName() const { return m_Manifest.moduleName + ".dll"; }

    // Needs the Managed folder filled already, since the managed runtime is started on it. After
    // this the engine's current folder is the staging one, so source paths must be absolute by
    // now.
    bool StartEngine()
    {
        InitializeEngine();
        SetGfxDevice(new QuietGfxDevice());
        RunClassPostInitCallbacks();
        BuildMessageHandlerTables();
        new PathNamePersistentManager(kPersistentManagerCachedBlocks);
        SetCurrentDirectoryPath(m_Staging);
        if (!StartManagedRuntime({JoinPath(m_Staging, "Managed"), kSystemClassLibraryFolder}, kSystemConfigFolder))
            return Fail(m_Staging, 0, "the managed runtime does not start");
        return true;
    }

    bool LoadModules()
    {
        m_MonoManager = NewDefaultObject<MonoManager>(kClassIDMonoManager);
        std::vector<std::string>& names = m_MonoManager->GetAssemblyNames();
        // The position in this list is the module index: engine 0, placeholder 1, game 2.
        // MakeScripts fetches the game module by that index, so nothing may be inserted before it.
        names = {kEngineModuleName, kPlaceholderModuleName};
        if (!m_Manifest.moduleName.empty())
            names.push_back(GameModuleFileName());
        SetManagerByIndex(kManagerMonoManager, m_MonoManager);
        if (m_MonoManager->ReloadAssembly(m_MonoManager->ChooseModulesToLoad()) != MonoManager::kReloadSucceeded)
            return Fail(m_Manifest.path, 0, "the compiled modules do not load");
        return true;
    }

    // One script asset per behaviour class of the game module, in the module's class order.
    bool MakeScripts()
    {
        if (m_Manifest.moduleName.empty())
            return true;
        MonoImage* image = m_MonoManager->GetLoadedModule(kGameModuleIndex);
        const CommonScriptingClasses& common = m_MonoManager->GetCommonClasses();
        // Walks the module's type definition table. Its rows count from 1, and a token is the
        // table's tag combined with the row: row 5 gives 0x02000005.
        const int rows = mono_image_get_table_rows(image, MONO_TABLE_TYPEDEF);
        for (int row = 1; row <= rows; ++row)
        {
            MonoClass* klass = mono_class_get(image, MONO_TOKEN_TYPE_DEF | uint32_t(row));
            // A class that cannot be loaded is skipped like one of another kind. Both behaviours
            // and scriptable objects get a script; the false leaves interfaces out of the subclass
            // test.
            if (klass == nullptr || (!mono_class_is_subclass_of(klass, common.monoBehaviour, false) && !mono_class_is_subclass_of(klass, common.scriptableObject, false)))
                continue;
            MonoScript* script = NewDefaultObject<MonoScript>(kClassIDMonoScript);
            script->SetName(mono_class_get_name(klass));
            script->SetClassIdentity(GameModuleFileName(), mono_class_get_namespace(klass), mono_class_get_name(klass));
            m_MonoManager->AddScriptToSet(*script);
            script->WakeUp(kWakeUpCreatedByCode);
            // The position in this list later fixes the script's local ID: the third script
            // becomes object 4 of the first shared assets file.
            m_Scripts.push_back(script);
        }
        return true;
    }

    bool MakeAssets()
    {
        // ContentAssets keeps references to the manifest and the built-in rows but its own copy of
        // the script list, so all scripts must have been made by this point.
        m_Assets = std::make_unique<ContentAssets>(m_Manifest, m_BuiltinRows, m_Scripts);
        return m_Assets->Make(m_Error);
    }

    bool MakeLevels()
    {
        for (size_t level = 0; level < m_Scenes.size(); ++level)
        {
            m_Levels.push_back(std::make_unique<SceneLevelBuilder>(m_Scenes[level], m_Scripts, *m_MonoManager, *m_Assets));
            if (!m_Levels.back()->Make(m_Error))
                return false;
            // Taken straight after each level is made, because the call returns what was used
            // since the previous call; taken later, the uses of two levels would run together.
            m_LevelUses.push_back(m_Assets->TakeLevelUse());
        }
        // Declared and never used: still written, with the first level's (clips excepted).
        for (size_t i = 0; i < m_Assets->Assets().size(); ++i)
        {
            const ContentAssets::Asset& asset = m_Assets->Assets()[i];
            if (asset.used)
                continue;
            // A clip no level plays (sound or animation) would only make the data bigger: it is left out.
            const bool leftOut = asset.source->kind == "clip" || asset.source->kind == "animation";
            std::fprintf(stderr, "corvid-build-content: %s\n", ContentError{m_Manifest.path, asset.source->line, "warning: the " + asset.source->kind + " '" + asset.source->name + "' is declared but no level uses it" + (leftOut ? "; it is left out" : "")}.Format().c_str());
            // Added to the list of assets to write but not to the level's full list, so the object
            // is in the file without being in the preload data.
            if (!leftOut)
                m_LevelUses[0].first.push_back(i);
        }
        return true;
    }

    // Where each asset's objects and each built-in row are written, by instance ID.
    struct Placement
    {
        // Compared as text with the name of the file being written, so both must be spelled the
        // same way.
        std::string file;
        int32_t localID;
    };

    // Tells one writer where the objects in other files are. Each other file in the placement
    // table gets one external reference, shared by all its objects. The table grows as levels are
    // written, so a level can reach earlier levels' shared assets but not later ones'.
    void MapPlaced(SerializedFileWriter& writer, const std::string& file)
    {
        std::map<std::string, int> externals;
        for (const auto& [instanceID, placement] : m_Placements)
        {
            // Objects of the same file need no external reference.
            if (placement.file == file)
                continue;
            auto found = externals.find(placement.file);
            if (found == externals.end())
            {
                ExternalFileReference reference;
                reference.pathName = placement.file;
                found = externals.emplace(placement.file, writer.AddExternalReference(reference)).first;
            }
            writer.MapReference(instanceID, FileReference{found->second, placement.localID});
        }
    }

    bool WriteFiles()
    {
        // Level 0's scripts are in its own shared assets; later levels reach them there too.
        std::map<InstanceID, int32_t> scriptIDs;
        // Scripts are placed before the loop so that every level's writers can map them. With
        // three scripts the IDs are 2, 3 and 4.
        for (size_t i = 0; i < m_Scripts.size(); ++i)
        {
            scriptIDs[m_Scripts[i]->GetInstanceID()] = kPreloadDataID + 1 + int32_t(i);
            m_Placements[m_Scripts[i]->GetInstanceID()] = {kFirstSharedAssetsFile, kPreloadDataID + 1 + int32_t(i)};
        }

        for (size_t level = 0; level < m_Levels.size(); ++level)
        {
            SerializedFileWriter levelWriter;
            SerializedFileWriter sharedWriter;
            PreloadData* preload = NewDefaultObject<PreloadData>(kClassIDPreloadData);
            // The preload list starts with the scripts this level uses; its assets are appended
            // further down.
            for (MonoScript* script : m_Levels[level]->UsedScripts())
                preload->m_Assets.push_back(PPtr<Object>(script));
            sharedWriter.AddObject(kPreloadDataID, *preload);
            int32_t nextAssetID = kPreloadDataID + 1;
            if (level == 0)
            {
                for (MonoScript* script : m_Scripts)
                    sharedWriter.AddObject(scriptIDs[script->GetInstanceID()], *script);
                // Continues after the scripts: with three of them, level 0's first asset is object
                // 5. In later levels assets start at 2.
                nextAssetID += int32_t(m_Scripts.size());
                if (!AddGlobalManagers(levelWriter))
                    return false;
            }
            // The assets this level uses first go into its shared assets, each object once.
            const std::string sharedName = SharedAssetsFileName(level);
            for (size_t index : m_LevelUses[level].first)
                for (NamedObject* object : m_Assets->Assets()[index].objects)
                {
                    // The placement takes the current ID, and whichever branch follows uses that
                    // same ID and advances it once. Moving the increment would make references
                    // point at a neighbouring object.
                    m_Placements[object->GetInstanceID()] = {sharedName, nextAssetID};
                    if (object->GetClassID() == kClassIDAudioClip && static_cast<AudioClip*>(object)->GetLoadMode() == AudioClip::kStreamFromDisc)
                        AddStreamedClip(sharedWriter, nextAssetID++, *static_cast<AudioClip*>(object));
                    else
                        sharedWriter.AddObject(nextAssetID++, *object);
                }
            // The full list also holds assets written with earlier levels; the preload data names
            // them although they lie in another file.
            for (size_t index : m_LevelUses[level].all)
                for (NamedObject* object : m_Assets->Assets()[index].objects)
                    preload->m_Assets.push_back(PPtr<Object>(object));
            // Must follow the loop that places this level's own assets, or the level file would
            // get no mapping for them.
            MapPlaced(levelWriter, LevelFileName(level));
            MapPlaced(sharedWriter, sharedName);
            m_Levels[level]->AddObjects(levelWriter, level == 0 ? kFirstLevelObjectID : 1);
            if (!WriteDataFile(levelWriter, LevelFileName(level)) || !WriteDataFile(sharedWriter, SharedAssetsFileName(level)))
                return false;
        }
        // Written once, after all levels, from the writer that MakeBuiltinResources filled.
        return WriteBuiltinResources();
    }

    // A streamed clip's bytes go into the shared file's streaming companion; the clip
    // stores their size and offset there in place of its array.
    static void AddStreamedClip(SerializedFileWriter& writer, int32_t localID, AudioClip& clip)
    {
        // The bytes are copied out, the clip is serialized with an empty array, and the bytes are
        // put back, so the live clip ends unchanged.
        const std::vector<uint8_t> bytes = clip.GetAudioData();
        clip.SetAudioData({});
        SerializedFileWriter::Bytes data = writer.WriteObjectData(clip);
        clip.SetAudioData(bytes);
        // The empty array's count gives way to the size and the offset.
        data.resize(data.size() - 4);
        // The companion's present length is the new clip's offset. A first clip of 1000 bytes
        // stores size 1000 and offset 0; a second of 500 stores 500 and 1000.
        SerializedFileWriter::Bytes image = writer.GetResourceImage(ResourceImage::kStreamedKind);
        const uint32_t place[2] = {uint32_t(bytes.size()), uint32_t(image.size())};
        const uint8_t* placeBytes = reinterpret_cast<const uint8_t*>(place);
        data.insert(data.end(), placeBytes, placeBytes + sizeof(place));
        image.insert(image.end(), bytes.begin(), bytes.end());
        writer.SetResourceImage(ResourceImage::kStreamedKind, image);
        // Added as finished bytes with an explicit class ID, since serializing the clip again
        // would bring its array back.
        writer.AddObjectData(localID, kClassIDAudioClip, data);
    }

    // The manifest's audio rows, by the manager's stored names and kinds.
    bool ApplyAudioSettings(AudioManager& manager)
    {
        // The rows are set on a stored copy of the manager's fields and applied together, so a
        // refused row leaves the manager as it was.
        StoredFields stored;
        std::string problem;
        if (!stored.Read(manager, problem))
            return Fail(m_Manifest.path, 0, problem);
        // Audio settings are plain values, so any attempt to resolve an object reference is
        // answered with a refusal.
        const StoredReferenceResolver noReferences = [](const std::string&, const std::string&, std::string& refused) {
            refused = "an audio setting refers to nothing";
            return kInstanceIDNone;
        };
        for (const ManifestSetting& setting : m_Manifest.audioSettings)
        {
            problem = stored.Set(SceneField{setting.name, SceneValue{SceneValue::kWord, setting.value.text, {}}, setting.line}, noReferences);
            if (!problem.empty())
                return Fail(m_Manifest.path, setting.line, "audio: " + problem);
        }
        stored.Apply(manager);
        // The ranges are checked after applying, on the manager's converted values. Only settings
        // the manifest gives are checked; the engine's defaults are not judged here.
        const ManifestSetting* mode = FindAudioSetting(m_Manifest, "Default Speaker Mode");
        if (mode != nullptr && (manager.GetDefaultSpeakerMode() < 0 || manager.GetDefaultSpeakerMode() > 7))
            return Fail(m_Manifest.path, mode->line, "the default speaker mode is 0 to 7, not " + mode->value.text);
        const ManifestSetting* buffer = FindAudioSetting(m_Manifest, "m_DSPBufferSize");
        if (buffer != nullptr && !IsKitBufferSize(manager.GetDSPBufferSize()))
            return Fail(m_Manifest.path, buffer->line, "the DSP buffer size is 0 or a power of two from 64 to 8192, not " + buffer->value.text);
        return true;
    }

    bool AddGlobalManagers(SerializedFileWriter& writer)
    {
        for (int index : kWrittenManagers)
        {
            // The script manager is the one already holding the module names and scripts; the
            // others are made fresh with their defaults.
            GameManager* manager = index == kManagerMonoManager ? m_MonoManager : NewDefaultObject<GameManager>(GetManagerTable().managerClassIDs[index]);
            if (manager == nullptr)
                return Fail(m_Manifest.path, 0, std::string("the engine has no ") + GetManagerClassName(index));
            if (index == kManagerPlayerSettings)
                for (const ManifestSetting& setting : m_Manifest.settings)
                    ApplyPlayerSetting(*static_cast<PlayerSettings*>(manager), setting);
            if (index == kManagerAudioManager && !ApplyAudioSettings(*static_cast<AudioManager*>(manager)))
                return false;
            // Shaders are registered by instance ID; their placements, recorded when the built-in
            // rows were made, let the writer turn these into file references.
            if (index == kManagerScriptMapper)
                for (const auto& [name, shader] : m_Assets->BuiltinShaders())
                    static_cast<ScriptMapper*>(manager)->AddShader(shader->GetInstanceID(), name);
            if (index == kManagerBuildSettings)
            {
                BuildSettings& buildSettings = *static_cast<BuildSettings*>(manager);
                buildSettings.m_Version = kSerializedFileEngineVersion;
                // The scenes are listed in manifest order under the names given there, not under
                // the names of the data files.
                for (const ManifestEntry& level : m_Manifest.levels)
                    buildSettings.levels.push_back(level.value);
            }
            // The slot index plus one is the local ID, so unwritten slots leave gaps. Level 0's
            // objects begin after the full range of slots, clear of all of these.
            writer.AddObject(index + 1, *manager);
        }
        return true;
    }

    // The rows the manifest lists; the built-in font's rows get the rendered font, and
    // the default skin, a script behaviour, is made last over its textures and script.
    bool MakeBuiltinResources()
    {
        const ManifestResource* skinRow = nullptr;
        for (const ManifestResource& resource : m_Manifest.resources)
        {
            const ClassID classID = ClassNameToClassID(resource.className);
            if (classID == kClassIDMonoBehaviour && resource.name == kBuiltinSkinResourceName)
            {
                // Only remembered here, because the skin is built from other rows that may come
                // later in the manifest.
                skinRow = &resource;
                continue;
            }
            if (classID == kClassIDNone || !IsClassIDDerivedFrom(classID, kClassIDNamedObject))
                return Fail(m_Manifest.path, resource.line, "no built-in resource class '" + resource.className + "'");
            NamedObject* object = NewDefaultObject<NamedObject>(classID);
            if (object == nullptr)
                return Fail(m_Manifest.path, resource.line, "'" + resource.className + "' cannot be made");
            object->SetName(resource.name.c_str());
            // Scripts are tested first so that a script gets a class identity and does not go
            // looking for a text file; other text assets take their content from a file.
            if (classID == kClassIDMonoScript)
                MakeEngineScript(static_cast<MonoScript&>(*object), resource.name);
            else if (IsClassIDDerivedFrom(classID, kClassIDTextAsset) && !FillBuiltinText(static_cast<TextAsset&>(*object), resource))
                return false;
            if (classID == kClassIDMesh && !BuildPrimitiveMesh(resource.name, *static_cast<Mesh*>(object)))
                return Fail(m_Manifest.path, resource.line, "no built-in mesh named '" + resource.name + "'");
            // The local ID comes from the manifest and is not counted here. The row makes the
            // object findable by name for assets, the placement makes it reachable from level
            // files.
            m_BuiltinWriter.AddObject(resource.localID, *object);
            m_BuiltinRows.push_back({resource.name, object});
            m_Placements[object->GetInstanceID()] = {kBuiltinResourcesPath, resource.localID};
        }
        std::string problem;
        // Runs after the loop because it works on the complete set of rows.
        if (!MakeBuiltinFontResources(m_BuiltinRows, problem) || !MakeBuiltinParticleResources(m_BuiltinRows, problem))
            return Fail(m_Manifest.path, 0, problem);
        if (skinRow != nullptr)
        {
            MonoBehaviour* skin = MakeBuiltinSkin(m_BuiltinRows, *m_MonoManager, problem);
            if (skin == nullptr)
                return Fail(m_Manifest.path, skinRow->line, problem);
            // The skin gets a local ID but neither a row nor a placement, so it is not offered to
            // the asset lookup or mapped into the level files.
            m_BuiltinWriter.AddObject(skinRow->localID, *skin);
        }
        return true;
    }

    bool WriteBuiltinResources()
    {
        return WriteDataFile(m_BuiltinWriter, kBuiltinResourcesFile);
    }

    // A built-in script names a class of the engine module.
    void MakeEngineScript(MonoScript& script, const std::string& className)
    {
        // The identity is set before the script joins the manager's set. The row's name serves as
        // the class name, so it must match a class in the engine module.
        script.SetClassIdentity(kEngineModuleName, "CorvidEngine", className);
        m_MonoManager->AddScriptToSet(script);
        script.WakeUp(kWakeUpCreatedByCode);
    }

    // A built-in resource whose content is source text (a shader) takes it unchanged
    // from the file of its name in Resources/ beside the manifest; it is not parsed here.
    bool FillBuiltinText(TextAsset& asset, const ManifestResource& resource)
    {
        const std::string path = m_Manifest.PathOf("Resources/" + resource.name);
        std::string text;
        if (!ReadFileToString(path, text))
            return Fail(m_Manifest.path, resource.line, "the text of '" + resource.name + "' cannot be read from " + path);
        // The qualified call bypasses any override in the object's own class, which is how a
        // shader's text is stored without being parsed.
        asset.TextAsset::SetScriptText(text, true);
        return true;
    }

    bool WriteDataFile(SerializedFileWriter& writer, const std::string& name)
    {
        const std::string path = JoinPath(m_Staging, name);
        return writer.WriteFile(path) || Fail(path, 0, "cannot be written");
    }

    // The old folder goes only once the new one is complete.
    bool MoveIntoPlace()
    {
        // The name derives from the staging folder's unique one, so it is unlikely to meet an
        // existing folder.
        const std::string previous = m_Staging + ".previous";
        const bool hadOutput = DirectoryExists(m_Output);
        // A rename cannot replace a folder that has content, so the old output is moved aside
        // first.
        if (hadOutput && rename(m_Output.c_str(), previous.c_str()) != 0)
            return Fail(m_Output, 0, "cannot be replaced");
        if (rename(m_Staging.c_str(), m_Output.c_str()) != 0)
        {
            // Puts the old output back, so a failed second rename does not leave the user without
            // a Data folder.
            if (hadOutput)
                rename(previous.c_str(), m_Output.c_str());
            return Fail(m_Output, 0, "cannot be replaced");
        }
        // The staging path now names nothing; clearing it tells the destructor that there is
        // nothing to remove. The old folder is deleted only after this.
        m_Staging.clear();
        if (hadOutput)
            RemovePathRecursive(previous);
        return true;
    }

    // Must agree with the order of names in LoadModules.
    enum { kGameModuleIndex = 2 };

    const ContentBuildOptions& m_Options;
    ContentError& m_Error;
    ContentManifest m_Manifest;
    std::string m_ServicesText;
    std::string m_StringsText;
    std::vector<SceneDescription> m_Scenes;
    std::string m_Output;
    std::string m_Staging;
    MonoManager* m_MonoManager = nullptr;
    std::vector<MonoScript*> m_Scripts;
    std::vector<std::unique_ptr<SceneLevelBuilder>> m_Levels;
    // A member and not a local because it is filled before the assets are made and written after
    // the last level.
    SerializedFileWriter m_BuiltinWriter;
    // Declared before m_Assets, which refers to it, so that it is destroyed after m_Assets.
    std::vector<BuiltinResourceRow> m_BuiltinRows;
    std::unique_ptr<ContentAssets> m_Assets;
    std::vector<ContentAssets::LevelUse> m_LevelUses;
    // Filled in two stages: built-in rows when they are made, scripts and assets while the files
    // are written.
    std::map<InstanceID, Placement> m_Placements;
};
}

// The build object lives only for this call, so by the time the result is returned the staging
// folder has been moved into place or its removal attempted, and the signal handlers are back to
// their defaults.
bool BuildContent(const ContentBuildOptions& options, ContentError& error)
{
    DataFolderBuild build(options, error);
    return build.Run();
}
