#include "Tools/ContentBuilder/NewDefaultObject.h"
#include "Tools/ContentBuilder/ContentBuilder.h"
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sys/stat.h>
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
#include "Tools/ContentBuilder/ContentManifest.h"
#include "Tools/ContentBuilder/ManagedModuleCompiler.h"
#include "Tools/ContentBuilder/PrimitiveMeshes.h"
#include "Tools/ContentBuilder/SceneLevelBuilder.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
const char* const kEngineModuleName = "CorvidEngine.dll";
// Module entry 1 is never loaded; the name only keeps the game module at entry 2.
const char* const kPlaceholderModuleName = "CorvidEngineExtensions.dll";
const char* const kMainDataFile = "mainData";
const char* const kFirstSharedAssetsFile = "sharedassets0.assets";
const char* const kBuiltinResourcesFile = "corvid default resources";
const int kPersistentManagerCachedBlocks = 2;
// Level 0 shares mainData with the global managers: its objects follow their slots.
const int32_t kFirstLevelObjectID = kGlobalManagerCount + 1;
const int32_t kPreloadDataID = 1;

// Written beside the player's required managers; the other slots' classes do not exist yet.
const int kWrittenManagers[] = {
    kManagerPlayerSettings, kManagerInputManager, kManagerTagManager, kManagerScriptMapper, kManagerMonoManager,
    kManagerRenderManager, kManagerTimeManager, kManagerDelayedCallManager, kManagerBuildSettings,
    kManagerNotificationManager, kManagerQualitySettings, kManagerResourceManager, kManagerPhysicsManager,
};

std::string LevelFileName(size_t level)
{
    return level == 0 ? std::string(kMainDataFile) : FormatString("level%d", int(level - 1));
}

std::string SharedAssetsFileName(size_t level)
{
    return FormatString("sharedassets%d.assets", int(level));
}

bool CopyFile(const std::string& from, const std::string& to)
{
    std::string bytes;
    return ReadFileToString(from, bytes) && WriteBytesToFile(bytes.data(), int(bytes.size()), to);
}


class DataFolderBuild
{
public:
    DataFolderBuild(const ContentBuildOptions& options, ContentError& error) : m_Options(options), m_Error(error) {}

    ~DataFolderBuild()
    {
        if (!m_Staging.empty())
            RemovePathRecursive(m_Staging);
    }

    bool Run()
    {
        return ReadSources() && MakeStagingFolder() && MakeManagedFolder() && StartEngine() && LoadModules()
            && MakeScripts() && MakeLevels() && WriteFiles() && MoveIntoPlace();
    }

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
        if (!ReadContentManifest(m_Options.manifestPath, m_Manifest, m_Error))
            return false;
        m_Scenes.resize(m_Manifest.levels.size());
        for (size_t i = 0; i < m_Scenes.size(); ++i)
            if (!ReadSceneDescription(m_Manifest.PathOf(m_Manifest.levels[i].value), m_Scenes[i], m_Error))
                return false;
        return true;
    }

    bool MakeStagingFolder()
    {
        std::string output = m_Options.outputFolder;
        while (output.size() > 1 && output.back() == '/')
            output.pop_back();
        m_Output = MakeAbsolutePath(output);
        std::string pattern = m_Output + ".building-XXXXXX";
        if (mkdtemp(&pattern[0]) == nullptr)
            return Fail(m_Output, 0, "cannot make a staging folder beside it");
        m_Staging = pattern;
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
        if (!CopyFile(m_Options.engineModulePath, engine) || !CopyFile(m_Options.engineModulePath + ".mdb", engine + ".mdb"))
            return Fail(m_Options.engineModulePath, 0, "cannot copy the engine module and its symbol file");
        if (m_Manifest.moduleName.empty())
            return true;
        std::vector<std::string> sources;
        for (const ManifestEntry& source : m_Manifest.sources)
            sources.push_back(MakeAbsolutePath(m_Manifest.PathOf(source.value)));
        std::string problem;
        if (!CompileManagedModule(sources, {engine}, JoinPath(managed, GameModuleFileName()), problem))
            return Fail(m_Manifest.path, 0, problem);
        return true;
    }

    std::string GameModuleFileName() const { return m_Manifest.moduleName + ".dll"; }

    bool StartEngine()
    {
        InitializeEngine();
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
        const int rows = mono_image_get_table_rows(image, MONO_TABLE_TYPEDEF);
        for (int row = 1; row <= rows; ++row)
        {
            MonoClass* klass = mono_class_get(image, MONO_TOKEN_TYPE_DEF | uint32_t(row));
            if (klass == nullptr || (!mono_class_is_subclass_of(klass, common.monoBehaviour, false) && !mono_class_is_subclass_of(klass, common.scriptableObject, false)))
                continue;
            MonoScript* script = NewDefaultObject<MonoScript>(kClassIDMonoScript);
            script->SetName(mono_class_get_name(klass));
            script->SetClassIdentity(GameModuleFileName(), mono_class_get_namespace(klass), mono_class_get_name(klass));
            m_MonoManager->AddScriptToSet(*script);
            script->WakeUp(kWakeUpCreatedByCode);
            m_Scripts.push_back(script);
        }
        return true;
    }

    bool MakeLevels()
    {
        for (size_t level = 0; level < m_Scenes.size(); ++level)
        {
            m_Levels.push_back(std::make_unique<SceneLevelBuilder>(m_Scenes[level], m_Scripts, *m_MonoManager));
            if (!m_Levels.back()->Make(m_Error))
                return false;
        }
        return true;
    }

    bool WriteFiles()
    {
        std::map<InstanceID, int32_t> scriptIDs;
        for (size_t i = 0; i < m_Scripts.size(); ++i)
            scriptIDs[m_Scripts[i]->GetInstanceID()] = kPreloadDataID + 1 + int32_t(i);

        for (size_t level = 0; level < m_Levels.size(); ++level)
        {
            SerializedFileWriter levelWriter;
            SerializedFileWriter sharedWriter;
            // Level 0's scripts are in its own shared assets; later levels reach them there too.
            ExternalFileReference scripts;
            scripts.pathName = kFirstSharedAssetsFile;
            const int scriptsFile = level == 0 ? 0 : sharedWriter.AddExternalReference(scripts);
            const int levelScriptsFile = levelWriter.AddExternalReference(scripts);
            for (const auto& [instanceID, localID] : scriptIDs)
            {
                levelWriter.MapReference(instanceID, FileReference{levelScriptsFile, localID});
                if (level != 0)
                    sharedWriter.MapReference(instanceID, FileReference{scriptsFile, localID});
            }
            PreloadData* preload = NewDefaultObject<PreloadData>(kClassIDPreloadData);
            for (MonoScript* script : m_Levels[level]->UsedScripts())
                preload->m_Assets.push_back(PPtr<Object>(script));
            sharedWriter.AddObject(kPreloadDataID, *preload);
            if (level == 0)
            {
                for (MonoScript* script : m_Scripts)
                    sharedWriter.AddObject(scriptIDs[script->GetInstanceID()], *script);
                if (!AddGlobalManagers(levelWriter))
                    return false;
            }
            m_Levels[level]->AddObjects(levelWriter, level == 0 ? kFirstLevelObjectID : 1);
            if (!WriteDataFile(levelWriter, LevelFileName(level)) || !WriteDataFile(sharedWriter, SharedAssetsFileName(level)))
                return false;
        }
        return WriteBuiltinResources();
    }

    bool AddGlobalManagers(SerializedFileWriter& writer)
    {
        for (int index : kWrittenManagers)
        {
            GameManager* manager = index == kManagerMonoManager ? m_MonoManager : NewDefaultObject<GameManager>(GetManagerTable().managerClassIDs[index]);
            if (manager == nullptr)
                return Fail(m_Manifest.path, 0, std::string("the engine has no ") + GetManagerClassName(index));
            if (index == kManagerPlayerSettings)
                for (const ManifestSetting& setting : m_Manifest.settings)
                    ApplyPlayerSetting(*static_cast<PlayerSettings*>(manager), setting);
            if (index == kManagerBuildSettings)
            {
                BuildSettings& buildSettings = *static_cast<BuildSettings*>(manager);
                buildSettings.m_Version = kSerializedFileEngineVersion;
                for (const ManifestEntry& level : m_Manifest.levels)
                    buildSettings.levels.push_back(level.value);
            }
            writer.AddObject(index + 1, *manager);
        }
        return true;
    }

    // The rows the manifest lists; the built-in font's rows get the rendered font, and
    // the default skin, a script behaviour, is made last over its textures and script.
    bool WriteBuiltinResources()
    {
        SerializedFileWriter writer;
        std::vector<BuiltinResourceRow> rows;
        const ManifestResource* skinRow = nullptr;
        for (const ManifestResource& resource : m_Manifest.resources)
        {
            const ClassID classID = ClassNameToClassID(resource.className);
            if (classID == kClassIDMonoBehaviour && resource.name == kBuiltinSkinResourceName)
            {
                skinRow = &resource;
                continue;
            }
            if (classID == kClassIDNone || !IsClassIDDerivedFrom(classID, kClassIDNamedObject))
                return Fail(m_Manifest.path, resource.line, "no built-in resource class '" + resource.className + "'");
            NamedObject* object = NewDefaultObject<NamedObject>(classID);
            if (object == nullptr)
                return Fail(m_Manifest.path, resource.line, "'" + resource.className + "' cannot be made");
            object->SetName(resource.name.c_str());
            if (classID == kClassIDMonoScript)
                MakeEngineScript(static_cast<MonoScript&>(*object), resource.name);
            else if (IsClassIDDerivedFrom(classID, kClassIDTextAsset) && !FillBuiltinText(static_cast<TextAsset&>(*object), resource))
                return false;
            if (classID == kClassIDMesh && !BuildPrimitiveMesh(resource.name, *static_cast<Mesh*>(object)))
                return Fail(m_Manifest.path, resource.line, "no built-in mesh named '" + resource.name + "'");
            writer.AddObject(resource.localID, *object);
            rows.push_back({resource.name, object});
        }
        std::string problem;
        if (!MakeBuiltinFontResources(rows, problem) || !MakeBuiltinParticleResources(rows, problem))
            return Fail(m_Manifest.path, 0, problem);
        if (skinRow != nullptr)
        {
            MonoBehaviour* skin = MakeBuiltinSkin(rows, *m_MonoManager, problem);
            if (skin == nullptr)
                return Fail(m_Manifest.path, skinRow->line, problem);
            writer.AddObject(skinRow->localID, *skin);
        }
        return WriteDataFile(writer, kBuiltinResourcesFile);
    }

    // A built-in script names a class of the engine module.
    void MakeEngineScript(MonoScript& script, const std::string& className)
    {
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
        const std::string previous = m_Staging + ".previous";
        const bool hadOutput = DirectoryExists(m_Output);
        if (hadOutput && rename(m_Output.c_str(), previous.c_str()) != 0)
            return Fail(m_Output, 0, "cannot be replaced");
        if (rename(m_Staging.c_str(), m_Output.c_str()) != 0)
        {
            if (hadOutput)
                rename(previous.c_str(), m_Output.c_str());
            return Fail(m_Output, 0, "cannot be replaced");
        }
        m_Staging.clear();
        if (hadOutput)
            RemovePathRecursive(previous);
        return true;
    }

    enum { kGameModuleIndex = 2 };

    const ContentBuildOptions& m_Options;
    ContentError& m_Error;
    ContentManifest m_Manifest;
    std::vector<SceneDescription> m_Scenes;
    std::string m_Output;
    std::string m_Staging;
    MonoManager* m_MonoManager = nullptr;
    std::vector<MonoScript*> m_Scripts;
    std::vector<std::unique_ptr<SceneLevelBuilder>> m_Levels;
};
}

bool BuildContent(const ContentBuildOptions& options, ContentError& error)
{
    DataFolderBuild build(options, error);
    return build.Run();
}
