#pragma once
#include "Runtime/Mono/MonoIncludes.h"

#include <cstdint>
#include <vector>

struct CommonScriptingClasses;

// How a field of a script class is transferred.
enum ScriptFieldKind : uint8_t
{
    kScriptFieldBool,
    kScriptFieldByte,
    kScriptFieldInt,
    kScriptFieldFloat,
    kScriptFieldDouble,
    kScriptFieldString,
    kScriptFieldArray,
    kScriptFieldVector3,
    kScriptFieldVector2,
    kScriptFieldVector4,
    kScriptFieldRect,
    kScriptFieldQuaternion,
    kScriptFieldMatrix4x4,
    kScriptFieldBounds,
    kScriptFieldColor,
    kScriptFieldColor32,
    kScriptFieldLayerMask,
    kScriptFieldByteEnum,
    kScriptFieldIntEnum,
    kScriptFieldUnsupportedEnum,
    kScriptFieldReference,
    kScriptFieldCurve,
    // Another class: past the depth limit it ends the level, else it is nested when nestable.
    kScriptFieldClass
};

// Where an array field's elements live: the field's own array, or a list's item array and count.
struct ScriptArrayLayout
{
    MonoClass* listClass;            // null for a plain array
    MonoClassField* itemsField;      // the list's item array
    MonoClassField* countField;
    MonoClass* elementClass;
    int elementTypeCode;
    bool elementSerializePrivate;
};

struct ScriptFieldLayout
{
    MonoClassField* field;
    const char* name;
    uint32_t offset;
    ScriptFieldKind kind;
    bool nestable;
    bool childSerializePrivate;      // of the nested class
    MonoClass* fieldClass;
    ScriptArrayLayout array;
};

// The fields one class level transfers, in order, and the base level walked before them.
struct ScriptClassLayout
{
    MonoClass* base;                 // null at the script base classes
    bool baseSerializePrivate;
    std::vector<ScriptFieldLayout> fields;
    // False when a reference walk finds nothing to visit or do here nor in the bases:
    // no references, arrays, nested classes or curves, and not the style class.
    bool remapVisits;
};

// Resolved once per class and selection rule, then shared by every walk on any thread;
// the runtime's field lists and attributes are not asked again.
const ScriptClassLayout& GetScriptClassLayout(MonoClass* klass, bool serializePrivate, const CommonScriptingClasses& common);
// The class's own attribute asking for its private fields, asked of the runtime once.
bool ScriptClassSerializesPrivate(MonoClass* klass, const CommonScriptingClasses& common);
// Called whenever the module set changes (the classes the layouts name are gone), while
// no walk runs: a reload waits for the loading thread first.
void ClearScriptClassLayouts();
