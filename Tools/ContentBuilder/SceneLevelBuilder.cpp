/*
 * Builds the live objects of a level from a SceneDescription and hands them to a
 * SerializedFileWriter. Make works in passes over the whole scene: game objects with their
 * transforms, then parents, components, fields, network view IDs and finally level settings, so
 * that a later pass can refer to anything an earlier one made. m_Made keeps the order of the
 * scene's gameObjects, which lets an index from FindGameObject serve for both. The first problem
 * ends Make with its line in the scene file. AddObjects writes what Make has collected, so it
 * comes after a successful Make.
 */
#include "Tools/ContentBuilder/NewDefaultObject.h"
#include "Tools/ContentBuilder/SceneLevelBuilder.h"
#include <algorithm>
#include <cstdio>
#include <set>
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Tools/ContentBuilder/ContentAssets.h"
#include "Tools/ContentBuilder/ScriptFieldAssignment.h"
#include "Tools/ContentBuilder/StoredFields.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

using Corvid::Component;
using Corvid::GameObject;

SceneLevelBuilder::SceneLevelBuilder(const SceneDescription& scene, const std::vector<MonoScript*>& scripts, MonoManager& monoManager, ContentAssets& assets)
    : m_Scene(scene), m_Scripts(scripts), m_MonoManager(monoManager), m_Assets(assets)
{
}

bool SceneLevelBuilder::Make(ContentError& error)
{
    for (const SceneGameObject& description : m_Scene.gameObjects)
    {
        const std::string problem = MakeGameObject(description);
        if (!problem.empty())
        {
            // An unknown tag is the only problem MakeGameObject returns, so the tag's line is the
            // best place to point to. It is 0 when the scene gave no tag, and then the object's
            // line is used.
            error = {m_Scene.path, description.tagLine > 0 ? description.tagLine : description.line, problem};
            return false;
        }
    }
    // A second pass, because a parent may stand after its child in the scene.
    for (size_t i = 0; i < m_Made.size(); ++i)
    {
        const SceneGameObject& description = m_Scene.gameObjects[i];
        if (description.parent.empty())
            continue;
        // The index is used without a test for -1: ParseSceneDescription has already refused a
        // parent name that no game object has.
        Transform* parent = m_Made[m_Scene.FindGameObject(description.parent)].transform;
        if (!m_Made[i].transform->SetParent(parent))
        {
            error = {m_Scene.path, description.parentLine, "'" + description.parent + "' cannot be the parent of '" + description.name + "'"};
            return false;
        }
    }
    for (size_t i = 0; i < m_Made.size(); ++i)
    {
        for (const SceneComponent& component : m_Scene.gameObjects[i].components)
        {
            const std::string problem = AddComponent(m_Made[i], component);
            if (!problem.empty())
            {
                error = {m_Scene.path, component.line, problem};
                return false;
            }
        }
    }
    // Fields last: a reference may name any game object of the scene.
    for (size_t i = 0; i < m_Made.size(); ++i)
    {
        const std::vector<SceneComponent>& components = m_Scene.gameObjects[i].components;
        // The k-th made component belongs to the k-th description: AddComponent appends exactly
        // one on success, a failure ends Make, and the Transform is not in this list.
        for (size_t k = 0; k < components.size(); ++k)
        {
            // Starts at the component's line, and SetFields moves it to a field's line when that
            // field is at fault.
            int line = components[k].line;
            const std::string problem = SetFields(*m_Made[i].components[k], components[k], line);
            if (!problem.empty())
            {
                error = {m_Scene.path, line, problem};
                return false;
            }
        }
        // Inactive objects go through the same passes as active ones; this is the only place that
        // looks at the scene's active setting.
        m_Made[i].gameObject->SetStoredActiveFlag(m_Scene.gameObjects[i].active);
    }
    // Runs after the fields because those can set the clips an Animation lists. It only prints, so
    // an unreached event does not fail the build.
    for (const MadeGameObject& made : m_Made)
        WarnOfUnreachedEvents(made);
    // Scene views are numbered in scene order, so every peer loading the level holds the same IDs.
    uint32_t nextViewID = 1;
    // Numbering starts at 1 and follows the game objects, then the components within each. Moving
    // a game object that carries a view to another place in the scene therefore changes the IDs.
    for (const MadeGameObject& made : m_Made)
        for (Object* component : made.components)
            if (component->GetClassID() == kClassIDNetworkView)
                static_cast<NetworkView*>(component)->AssignViewID(NetworkViewID::Scene(nextViewID++));
    for (const SceneComponent& settings : m_Scene.levelSettings)
    {
        int line = settings.line;
        const std::string problem = MakeLevelSettings(settings, line);
        if (!problem.empty())
        {
            error = {m_Scene.path, line, problem};
            return false;
        }
    }
    return true;
}

// Sets the description's fields on an object that already exists. Script fields are assigned one
// at a time to the managed instance; native fields are changed in the object's stored form and
// applied together. line is touched only when a certain field is to blame.
std::string SceneLevelBuilder::SetFields(Object& object, const SceneComponent& description, int& line)
{
    if (description.isScript)
    {
        const SceneReferenceResolver resolve = [this](const std::string& name, MonoClass* wanted, std::string& problem) {
            return ResolveReference(name, wanted, problem);
        };
        MonoClass* engineObjectClass = m_MonoManager.GetEngineClass("Object", false);
        // The cast holds because AddComponent makes a MonoBehaviour for each description with
        // isScript set, and the instance exists because it refuses a script without one.
        MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(object);
        for (const SceneField& field : description.fields)
        {
            const std::string problem = AssignScriptField(behaviour.GetInstance(), field, m_MonoManager.GetCommonClasses(), engineObjectClass, resolve);
            if (!problem.empty())
            {
                line = field.line;
                return problem;
            }
        }
        return std::string();
    }
    if (description.fields.empty())
        return std::string();
    // One tree per class: a level's many components of a class share it.
    std::unique_ptr<TypeTree>& tree = m_TypeTrees[object.GetClassID()];
    // Empty the first time a class is met, so the first object of the class supplies the tree. Ten
    // cameras in a level generate one tree and reuse it nine times. Level settings come through
    // here as well.
    if (tree == nullptr)
    {
        tree = std::make_unique<TypeTree>();
        StoredFields::GenerateTree(object, *tree);
    }
    StoredFields stored;
    std::string problem;
    // Starts from the object's present values, so fields the scene does not mention keep their
    // defaults.
    if (!stored.Read(object, problem, tree.get()))
        return problem;
    const StoredReferenceResolver resolve = [this](const std::string& name, const std::string& className, std::string& problem) {
        return ResolveStoredReference(name, className, problem);
    };
    for (const SceneField& field : description.fields)
    {
        problem = stored.Set(field, resolve);
        if (!problem.empty())
        {
            line = field.line;
            return problem;
        }
    }
    // Reached only when every field was accepted, so a bad field leaves the native object
    // unchanged.
    stored.Apply(object);
    // The player would only warn and always animate: the source is mended here instead.
    if (object.GetClassID() == kClassIDAnimation)
    {
        // Read back from the object, which holds the new value only after Apply. The loop finds
        // the line to report, so a value out of range is an error only if the scene itself set the
        // field.
        const int culling = static_cast<Animation&>(object).GetCullingType();
        for (const SceneField& field : description.fields)
            if (field.name == "m_CullingType" && (culling < 0 || culling > 3))
            {
                line = field.line;
                return "m_CullingType is 0 to 3, not " + std::to_string(culling);
            }
    }
    return std::string();
}

std::string SceneLevelBuilder::MakeLevelSettings(const SceneComponent& description, int& line)
{
    // Accepts the classes derived from LevelGameManager except Scene. The test for kClassIDNone
    // comes first, so an unknown name never reaches the check of its base class.
    const ClassID classID = ClassNameToClassID(description.className);
    if (classID == kClassIDNone || !IsClassIDDerivedFrom(classID, kClassIDLevelGameManager) || classID == kClassIDScene)
        return "'" + description.className + "' is no level settings class (RenderSettings, LightmapSettings)";
    Object* settings = NewDefaultObject<Object>(classID);
    if (settings == nullptr)
        return "'" + description.className + "' cannot be made";
    // Listed before its fields are set. If a field then fails, Make fails as a whole, so a
    // half-set object counts for nothing.
    m_LevelSettings.push_back(settings);
    return SetFields(*settings, description, line);
}

// Serves native fields, which store a reference as an instance ID. The field's class decides what
// the name may mean: an asset of that class, or a game object or component in the scene. With
// kInstanceIDNone the reason is in problem.
InstanceID SceneLevelBuilder::ResolveStoredReference(const std::string& name, const std::string& className, std::string& problem)
{
    const ClassID classID = ClassNameToClassID(className);
    if (classID == kClassIDNone)
    {
        problem = "a reference to a " + className + " cannot be set from a scene";
        return kInstanceIDNone;
    }
    if (ContentAssets::IsAssetReference(name))
        return m_Assets.Resolve(name, classID, problem);
    Object* object = FindObjectOfClass(name, classID, problem);
    return object != nullptr ? object->GetInstanceID() : kInstanceIDNone;
}

// The game object itself, or its first component of the class.
Object* SceneLevelBuilder::FindObjectOfClass(const std::string& name, ClassID classID, std::string& problem) const
{
    const int index = m_Scene.FindGameObject(name);
    if (index < 0)
    {
        problem = "no game object named '" + name + "'";
        return nullptr;
    }
    // All game objects exist by the time fields are set, so an index found in the scene is valid
    // in m_Made.
    GameObject& gameObject = *m_Made[index].gameObject;
    if (IsClassDerivedFrom(gameObject, classID))
        return &gameObject;
    // Includes the Transform, which is attached like any other component. With several matches the
    // first in attachment order wins, and a reference by name cannot reach the others.
    for (int i = 0; i < gameObject.CountComponents(); ++i)
        if (IsClassDerivedFrom(*gameObject.GetComponentAtIndex(i), classID))
            return gameObject.GetComponentAtIndex(i);
    problem = "game object '" + name + "' has no " + ClassIDToClassName(classID);
    return nullptr;
}

std::string SceneLevelBuilder::MakeGameObject(const SceneGameObject& description)
{
    // Looked up before anything is created, so an unknown tag leaves no object behind.
    const int tag = StringToTag(description.tag);
    if (tag < 0)
        return "unknown tag '" + description.tag + "'";
    GameObject* gameObject = NewDefaultObject<GameObject>(kClassIDGameObject);
    gameObject->SetName(description.name.c_str());
    // The cast loses nothing: the scene reader lets only layers 0 to 31 through.
    gameObject->SetLayer(uint32_t(description.layer));
    gameObject->SetTag(uint16_t(tag));
    Transform* transform = NewDefaultObject<Transform>(kClassIDTransform);
    // Attached before any component of the scene, so these find a Transform on their game object.
    gameObject->AttachComponent(*transform);
    const float* p = description.position;
    const float* r = description.rotation;
    const float* s = description.scale;
    transform->SetLocalTRS(Vector3f(p[0], p[1], p[2]), Quaternionf(r[0], r[1], r[2], r[3]), Vector3f(s[0], s[1], s[2]));
    // The component list starts empty and never receives the Transform; it has to match the
    // scene's own list entry for entry.
    m_Made.push_back({gameObject, transform, {}});
    return std::string();
}

// Adds one component and records it in made, or returns the problem and records nothing. Fields
// are left for a later pass, because a reference in them may need a component that is not attached
// yet.
std::string SceneLevelBuilder::AddComponent(MadeGameObject& made, const SceneComponent& description)
{
    if (!description.isScript)
    {
        const ClassID classID = ClassNameToClassID(description.className);
        if (classID == kClassIDNone || !IsClassIDDerivedFrom(classID, kClassIDComponent))
            return "unknown component class '" + description.className + "'";
        // Transform and MonoBehaviour are component classes too, so they pass the check above and
        // have to be refused by name: the first is already there, the second needs to know its
        // script class.
        if (classID == kClassIDTransform)
            return "every game object has its Transform already";
        if (classID == kClassIDMonoBehaviour)
            return "a script component is written 'script CLASS'";
        Component* component = NewDefaultObject<Component>(classID);
        if (component == nullptr)
            return "'" + description.className + "' cannot be made";
        made.gameObject->AttachComponent(*component);
        // Defaults that depend on the game object (a view observes its transform) need it attached.
        component->ResetToDefaults();
        made.components.push_back(component);
        return std::string();
    }
    MonoScript* script = FindScript(description.className);
    if (script == nullptr)
        return "no script class '" + description.className + "' in the game module";
    if (script->GetScriptState() != kScriptStateMonoBehaviour)
        return "'" + description.className + "' is not a script behaviour a game object can carry";
    MonoBehaviour* behaviour = NewDefaultObject<MonoBehaviour>(kClassIDMonoBehaviour);
    made.gameObject->AttachComponent(*behaviour);
    behaviour->SetScript(PPtr<MonoScript>(script));
    // Can be tested only once the script is set. Later steps write fields into this instance and
    // hand it out for references without asking again.
    if (behaviour->GetInstance() == nullptr)
        return "'" + description.className + "' could not be instantiated";
    made.components.push_back(behaviour);
    // Keeps each script once, in order of first use, however many components carry it.
    if (std::find(m_UsedScripts.begin(), m_UsedScripts.end(), script) == m_UsedScripts.end())
        m_UsedScripts.push_back(script);
    return std::string();
}

void SceneLevelBuilder::WarnOfUnreachedEvents(const MadeGameObject& made) const
{
    // Belongs to one game object: a clip that misses its script on two objects is reported for
    // each of them.
    std::set<std::string> warned;
    for (Object* component : made.components)
    {
        if (component->GetClassID() != kClassIDAnimation)
            continue;
        for (const PPtr<AnimationClip>& listed : static_cast<Animation*>(component)->GetClips())
        {
            const ContentAssets::Asset* asset = m_Assets.FindAssetOf(listed.GetInstanceID());
            AnimationClip* clip = dynamic_cast<AnimationClip*>(ResolveObjectReference(listed.GetInstanceID()));
            // Skips an empty slot, an object that is no clip, and a clip without a content asset,
            // since there would be no source line to name.
            if (asset == nullptr || clip == nullptr)
                continue;
            for (int i = 0; i < clip->GetEventCount(); ++i)
            {
                const std::string& function = clip->GetEvent(i).functionName;
                bool reached = false;
                // A method on a script of this same game object is enough; parents and children
                // are not searched.
                for (Object* other : made.components)
                    if (other->GetClassID() == kClassIDMonoBehaviour && static_cast<MonoBehaviour*>(other)->FindScriptMethodByName(function.c_str()) != nullptr)
                        reached = true;
                // A clip Walk with three Step events gives the key "Walk/Step" each time, so only
                // the first is printed, with that event's line.
                const std::string key = std::string(clip->GetName()) + "/" + function;
                if (reached || !warned.insert(key).second)
                    continue;
                // eventLines runs parallel to the clip's events: entry i is the source line of
                // event i, so the two must keep the same length and order.
                std::fprintf(stderr, "corvid-build-content: %s\n",
                             ContentError{asset->sourceFile, asset->eventLines[size_t(i)],
                                          "event '" + function + "' of clip '" + clip->GetName() + "' reaches no script on '" + made.gameObject->GetName() + "'"}
                                 .Format()
                                 .c_str());
            }
        }
    }
}

MonoScript* SceneLevelBuilder::FindScript(const std::string& name) const
{
    // A short name can fit classes in several namespaces, and then the first in m_Scripts is
    // taken. The full name tells them apart.
    for (MonoScript* script : m_Scripts)
        if (script->GetScriptFullClassName() == name || script->GetScriptClassName() == name)
            return script;
    return nullptr;
}

// The counterpart of ResolveStoredReference for script fields: it returns the managed object to
// put in the field, and wanted is the field's declared class. On a null result the reason is in
// problem.
MonoObject* SceneLevelBuilder::ResolveReference(const std::string& name, MonoClass* wanted, std::string& problem)
{
    if (ContentAssets::IsAssetReference(name))
    {
        const ClassID classID = GetScriptingClassID(wanted);
        // An asset can only fill a field whose class maps to a native class, so script classes and
        // classes unknown to the engine are refused before the manifest is asked.
        if (classID == kClassIDNone || classID == kClassIDMonoBehaviour)
        {
            problem = std::string("a ") + mono_class_get_name(wanted) + " field cannot hold an asset";
            return nullptr;
        }
        const InstanceID instanceID = m_Assets.Resolve(name, classID, problem);
        return instanceID != kInstanceIDNone ? ObjectToScriptingObject(LookupInstanceMap(instanceID)) : nullptr;
    }
    const int index = m_Scene.FindGameObject(name);
    if (index < 0)
    {
        problem = "no game object named '" + name + "'";
        return nullptr;
    }
    GameObject& gameObject = *m_Made[index].gameObject;
    // Tested first because the game object is not among its own components, so the loop below
    // could not find it.
    if (wanted == m_MonoManager.GetEngineClass("GameObject", false))
        return ObjectToScriptingObject(&gameObject);
    const ClassID classID = GetScriptingClassID(wanted);
    for (int i = 0; i < gameObject.CountComponents(); ++i)
    {
        Component* component = gameObject.GetComponentAtIndex(i);
        if (classID == kClassIDMonoBehaviour && component->GetClassID() == kClassIDMonoBehaviour)
        {
            MonoBehaviour& behaviour = *static_cast<MonoBehaviour*>(component);
            MonoClass* scriptClass = behaviour.GetScriptClass();
            // A field of a base class accepts a script derived from it. The false leaves
            // interfaces out of the comparison, so a script that merely implements wanted does not
            // match.
            if (scriptClass != nullptr && (scriptClass == wanted || mono_class_is_subclass_of(scriptClass, wanted, false)))
                return behaviour.GetInstance();
        }
        else if (classID != kClassIDNone && classID != kClassIDMonoBehaviour && IsClassDerivedFrom(*component, classID))
            return ObjectToScriptingObject(component);
    }
    problem = "game object '" + name + "' has no " + mono_class_get_name(wanted);
    return nullptr;
}

// Numbers the objects in a row: each game object, its components, and the level settings at the
// end. With firstLocalID 1, a game object with a Transform and a camera takes 1 to 3 and the next
// one starts at 4.
void SceneLevelBuilder::AddObjects(SerializedFileWriter& writer, int32_t firstLocalID) const
{
    int32_t localID = firstLocalID;
    for (const MadeGameObject& made : m_Made)
    {
        writer.AddObject(localID++, *made.gameObject);
        // Walks the game object's own list and not made.components, which lacks the Transform and
        // would leave it out of the file.
        for (int i = 0; i < made.gameObject->CountComponents(); ++i)
            writer.AddObject(localID++, *made.gameObject->GetComponentAtIndex(i));
    }
    for (Object* settings : m_LevelSettings)
        writer.AddObject(localID++, *settings);
}
