#pragma once
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Tools/ContentBuilder/SceneDescription.h"

class SerializedFileWriter;
class Transform;

// Makes one scene's objects with the engine's classes: game objects with their
// transforms, hierarchy, layers, tags, native components and script components,
// whose fields are set on their live script instances. No script method runs but
// the instances' constructors: the game objects stay inactive and only their stored
// flag says whether they start active.
class SceneLevelBuilder
{
public:
    SceneLevelBuilder(const SceneDescription& scene, const std::vector<MonoScript*>& scripts, MonoManager& monoManager);

    // False with the first problem, naming the scene's line.
    bool Make(ContentError& error);
    // Each game object, then its components, from the first local ID on.
    void AddObjects(SerializedFileWriter& writer, int32_t firstLocalID) const;
    // The script assets the scene's script components use, each once, in first-use order.
    const std::vector<MonoScript*>& UsedScripts() const { return m_UsedScripts; }

private:
    struct MadeGameObject
    {
        Corvid::GameObject* gameObject;
        Transform* transform;
        std::vector<MonoBehaviour*> scripts;
    };

    std::string MakeGameObject(const SceneGameObject& description);
    std::string AddComponent(MadeGameObject& made, const SceneComponent& description);
    MonoScript* FindScript(const std::string& name) const;
    MonoObject* ResolveReference(const std::string& name, MonoClass* wanted, std::string& problem) const;

    const SceneDescription& m_Scene;
    const std::vector<MonoScript*>& m_Scripts;
    MonoManager& m_MonoManager;
    std::vector<MadeGameObject> m_Made;
    std::vector<MonoScript*> m_UsedScripts;
};
