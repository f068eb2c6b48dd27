// The scene description parser: any bytes are accepted or refused without faults;
// a refusal names a line of the text, and what it accepts is consistent: names are
// unique, every parent is a game object of the scene, vectors hold words only, record
// members are named, values nest at most 64 deep and rotations have a length.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include "Fuzz/FuzzContentRefusal.h"
#include "Tools/ContentBuilder/SceneDescription.h"

namespace
{
void CheckValue(const SceneValue& value, int depth)
{
    if (depth > 64)
        std::abort();
    for (const SceneValue& item : value.items)
    {
        if (value.kind == SceneValue::kTuple && item.kind != SceneValue::kWord)
            std::abort();
        if (value.kind == SceneValue::kRecord && item.name.empty())
            std::abort();
        CheckValue(item, depth + 1);
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    SceneDescription scene;
    ContentError error;
    if (!ParseSceneDescription("fuzz.scene", text, scene, error))
    {
        CheckContentRefusal(text, error);
        return 0;
    }
    std::set<std::string> names;
    for (const SceneGameObject& gameObject : scene.gameObjects)
        if (gameObject.name.empty() || !names.insert(gameObject.name).second)
            std::abort();
    for (const SceneGameObject& gameObject : scene.gameObjects)
    {
        if (!gameObject.parent.empty() && names.count(gameObject.parent) == 0)
            std::abort();
        if (gameObject.layer < 0 || gameObject.layer > 31)
            std::abort();
        const float* r = gameObject.rotation;
        if (!(r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + r[3] * r[3] > 0.0F))
            std::abort();
        for (const SceneComponent& component : gameObject.components)
            for (const SceneField& field : component.fields)
                CheckValue(field.value, 1);
    }
    for (const SceneComponent& settings : scene.levelSettings)
        for (const SceneField& field : settings.fields)
            CheckValue(field.value, 1);
    return 0;
}
