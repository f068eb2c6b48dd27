#pragma once
#include "Runtime/BaseClasses/ObjectDefines.h"

// Base of everything that lives in scenes or asset files.
class EditorExtension : public Object
{
    CORVID_DECLARE_OBJECT_CLASS(EditorExtension, Object, kClassIDEditorExtension)

    EditorExtension(MemoryLabel label, CreationMode mode) : Object(label, mode) {}

    // The player has no prefab assets.
    virtual bool IsPrefabAsset() const { return false; }
};
