#pragma once
#include <functional>
#include <string>
#include "Runtime/Mono/MonoIncludes.h"
#include "Tools/ContentBuilder/SceneDescription.h"

// The wrapper of the engine object "@name" names, as an instance of the wanted managed
// class; null with a problem when the scene has no such object.
typedef std::function<MonoObject*(const std::string& name, MonoClass* wanted, std::string& problem)> SceneReferenceResolver;

// Sets the named field of a live script instance from a scene value, converted to the
// field's managed type; returns the problem, empty when the field was set. The engine
// base class is the managed class of engine objects, the only class references may have.
std::string AssignScriptField(MonoObject* instance, const SceneField& field, MonoClass* engineObjectClass, const SceneReferenceResolver& resolve);
