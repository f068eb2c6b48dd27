#pragma once
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Serialize/TypeTree.h"

#include <cstdint>
#include <map>
#include <string>

class Object;

// How a bound curve writes its value, packed in 32 bits: the kind code in bits 0-3, a
// material kind's global shader property index in bits 4-23, its channel in bits 28-31.
enum AnimationBindingKind
{
    kBindNone = 0,
    kBindFloat = 1,
    kBindLocalRotation = 2,
    kBindLocalPosition = 3,
    kBindLocalScale = 4,
    kBindBool = 5,
    kBindMaterialFloat = 6,
    kBindMaterialColor = 7,
    kBindMaterialTextureRotation = 8,
    kBindMaterialScaleOffset = 9
};
inline int BindingKindCode(int32_t kind) { return kind & 0xF; }
inline int BindingPropertyIndex(int32_t kind) { return int((uint32_t(kind) >> 4) & 0xFFFFFu); }
inline int BindingChannel(int32_t kind) { return int(uint32_t(kind) >> 28); }

// The hash of a curve key: ELF(path) ^ ELF(attribute) ^ class ID over signed bytes; 0 and 1
// (the key table's empty and deleted marks) become 2.
int32_t ComputeCurveKeyHash(const std::string& path, const std::string& attribute, int32_t classID);

// Resolves curve attributes to addresses. Type trees of classes other than scripts are
// generated once per class and kept.
class AnimationBinder
{
public:
    // Null when the class has none.
    const TypeTree* GetTypeTree(Object& object);

private:
    std::map<ClassID, TypeTree> m_TypeTrees;
};

// The binder of the process, kept until exit.
AnimationBinder& GetAnimationBinder();

// Binds the attribute of the object of that class: a transform's local rotation, position or
// scale, a material property of a renderer (the object), or a float or bool field found in
// the class's type tree; a script's fields lie in its managed instance, which the caller pins
// for as long as it keeps the address. Target is the value's address, or a material kind's
// material index.
bool BindAnimationCurve(AnimationBinder& binder, ClassID classID, Object& object, const std::string& attribute, intptr_t& target, int32_t& kind);
