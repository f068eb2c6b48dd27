#pragma once
#include <functional>
#include <string>
#include "Runtime/Mono/MonoIncludes.h"
#include "Tools/ContentBuilder/SceneDescription.h"

// The wrapper of the engine object "@name" names, as an instance of the wanted managed
// class; null with a problem when the scene has no such object.
typedef std::function<MonoObject*(const std::string& name, MonoClass* wanted, std::string& problem)> SceneReferenceResolver;

struct CommonScriptingClasses;

// Sets the named field of a live script instance from a scene value, converted to the
// field's managed type; returns the problem, empty when the field was set. Only a field
// the engine's field walker stores can be set (a private one needs [SerializeField]).
// The kinds: numbers, true|false, "text", enums by member name (or number), vectors,
// colours, rectangles and quaternions as ( numbers ) in field order, references to
// engine objects (@NAME, @asset:NAME, @builtin:NAME or null), arrays and lists as
// [ values ], and nested serializable classes as { name value ... } (never null: they
// are always stored).
std::string AssignScriptField(MonoObject* instance, const SceneField& field, const CommonScriptingClasses& common,
    MonoClass* engineObjectClass, const SceneReferenceResolver& resolve);
