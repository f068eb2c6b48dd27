#pragma once
#include <map>
#include <memory>
#include <vector>
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Tools/ContentBuilder/SceneDescription.h"

class ContentAssets;
class SerializedFileWriter;
class Transform;

// Makes one scene's objects with the engine's classes: game objects with their
// transforms, hierarchy, layers, tags, native components with their stored fields,
// script components, whose fields are set on their live script instances, and the
// level's settings managers. No script method runs but
// the instances' constructors: the game objects stay inactive and only their stored
// flag says whether they start active.
class SceneLevelBuilder
{
public:
    SceneLevelBuilder(const SceneDescription& scene, const std::vector<MonoScript*>& scripts, MonoManager& monoManager, ContentAssets& assets);

    // False with the first problem, naming the scene's line.
    bool Make(ContentError& error);
    // Each game object, then its components, then the level's settings, from the first local ID on.
    void AddObjects(SerializedFileWriter& writer, int32_t firstLocalID) const;
    // The script assets the scene's script components use, each once, in first-use order.
    const std::vector<MonoScript*>& UsedScripts() const { return m_UsedScripts; }

private:
    struct MadeGameObject
    {
        Corvid::GameObject* gameObject;
        Transform* transform;
        // Each component the scene lists, in its order.
        std::vector<Object*> components;
    };

    std::string MakeGameObject(const SceneGameObject& description);
    std::string AddComponent(MadeGameObject& made, const SceneComponent& description);
    // Events of the clips an Animation lists that no script of its object has a method
    // for: the player would call nothing, so the build says so and goes on.
    void WarnOfUnreachedEvents(const MadeGameObject& made) const;
    std::string SetFields(Object& object, const SceneComponent& description, int& line);
    std::string MakeLevelSettings(const SceneComponent& description, int& line);
    InstanceID ResolveStoredReference(const std::string& name, const std::string& className, std::string& problem);
    MonoScript* FindScript(const std::string& name) const;
    MonoObject* ResolveReference(const std::string& name, MonoClass* wanted, std::string& problem);
    Object* FindObjectOfClass(const std::string& name, ClassID classID, std::string& problem) const;

    const SceneDescription& m_Scene;
    const std::vector<MonoScript*>& m_Scripts;
    MonoManager& m_MonoManager;
    ContentAssets& m_Assets;
    std::vector<MadeGameObject> m_Made;
    std::vector<Object*> m_LevelSettings;
    std::map<ClassID, std::unique_ptr<TypeTree>> m_TypeTrees;
    std::vector<MonoScript*> m_UsedScripts;
};
