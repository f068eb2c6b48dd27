#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/ClassIDs.h"

class Object;
class TypeTree;

// The tree of a live object's fields, rooted at "Base" typed by its class name;
// byte offsets are measured against the size registered for its class.
void GenerateTypeTree(Object& object, TypeTree& tree, uint32_t options);

// The tree of a class's fields, taken from a temporary instance that is never
// entered into the instance map. False (tree untouched) for unknown and
// abstract classes. The nodes carry no data pointers (the instance is gone).
bool GenerateTypeTreeForClass(ClassID classID, TypeTree& tree, uint32_t options);
