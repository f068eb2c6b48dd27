#pragma once
#include <string>
#include <unordered_map>
#include <vector>
#include "Tools/ContentBuilder/ContentText.h"

// A scene description (".scene"): the level's settings and its game objects, each
// followed by its settings and components; a component's fields follow it.
//   settings CLASS               (a level manager: RenderSettings, LightmapSettings)
//     field NAME VALUE
//   gameobject NAME
//     active true|false          layer N           tag NAME
//     position X Y Z             rotation X Y Z W  scale X Y Z
//     parent NAME
//     component CLASS            (a native component; every game object has a Transform)
//       field NAME VALUE         (by the name the class stores it under: m_FieldOfView)
//     script CLASS               (a script of the game module, by class or full name)
//       field NAME VALUE         (a serialized field of the script)
// Field values: a number, true, false, "text", null, @NAME (that game object, or its
// component of the field's class), @asset:NAME (an asset of the manifest),
// @builtin:NAME (a row of the built-in resources, e.g. @builtin:Cube.fbx),
// ( numbers ) for a vector, colour, rectangle or quaternion, [ values ] for an array
// or list, { name value ... } for a record (a nested serializable class), and an enum
// member by its name. Values nest at most 64 deep. What a native field takes is
// described in StoredFields.h; a script field in ScriptFieldAssignment.h.
struct SceneValue
{
    enum Kind { kWord, kText, kReference, kTuple, kList, kRecord };
    Kind kind;
    std::string text;
    std::vector<SceneValue> items;
    // A record member's field name.
    std::string name;
};

struct SceneField
{
    std::string name;
    SceneValue value;
    int line;
};

struct SceneComponent
{
    std::string className;
    bool isScript;
    std::vector<SceneField> fields;
    int line;
};

struct SceneGameObject
{
    std::string name;
    int line = 0;
    bool active = true;
    int layer = 0;
    std::string tag = "Untagged";
    int tagLine = 0;
    float position[3] = {0, 0, 0};
    float rotation[4] = {0, 0, 0, 1};
    float scale[3] = {1, 1, 1};
    std::string parent;
    int parentLine = 0;
    std::vector<SceneComponent> components;
};

struct SceneDescription
{
    std::string path;
    // The level managers the scene sets, with their fields (not scripts).
    std::vector<SceneComponent> levelSettings;
    std::vector<SceneGameObject> gameObjects;
    // Game object positions by name: scenes of many objects look their names up often.
    std::unordered_map<std::string, int> indexByName;

    // -1 when no game object has the name.
    int FindGameObject(const std::string& name) const;
};

// False with the first problem, naming the file's line. Names are unique and every
// parent names a game object of the scene.
bool ReadSceneDescription(const std::string& path, SceneDescription& scene, ContentError& error);
bool ParseSceneDescription(const std::string& path, const std::string& text, SceneDescription& scene, ContentError& error);
