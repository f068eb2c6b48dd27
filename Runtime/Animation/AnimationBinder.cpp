/*
 * Turns the attribute name of an animation curve into the place where its value is written and a
 * packed kind that says how to write it. BindAnimationCurve picks the route by class: the local
 * members of a transform, a material property spelled in the attribute, a script field found in a
 * tree generated on the spot, or a field of another class found in a tree that AnimationBinder
 * keeps. A target that is an address points straight into the object, so it holds only while that
 * object stays where it is. ComputeCurveKeyHash stands apart and supplies the hash of the curve
 * key tables.
 */
#include "Runtime/Animation/AnimationBinder.h"

#include "External/hueform/FastPropertyName.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Serialize/TypeTreeForClass.h"

#include <climits>

namespace
{
const uint32_t kLargestPropertyIndex = 0xFFFFFu;
const int32_t kMetaBoolByte = 0x100;

// Each character moves the hash up four bits; whatever reaches the top four is folded into bits
// 4-7 and cleared, so the result stays below 2^28. "ab" gives 97 * 16 + 98 = 1650. Bytes above
// 0x7F count as negative numbers, so unsigned characters would give other hashes for non-ASCII
// names.
uint32_t ElfHash(const std::string& text)
{
    uint32_t h = 0;
    for (char c : text)
    {
        h = (h << 4) + uint32_t(int32_t(static_cast<signed char>(c)));
        const uint32_t g = h & 0xF0000000u;
        if (g != 0)
            h ^= g >> 24;
        h &= ~g;
    }
    return h;
}

// Other attributes leave target and kind untouched, and BindAnimationCurve then looks them up in
// the type tree.
bool BindTransform(Transform& transform, const std::string& attribute, intptr_t& target, int32_t& kind)
{
    // The binder writes the members in place; the transform is told after each sample.
    if (attribute == "m_LocalPosition")
        target = reinterpret_cast<intptr_t>(&transform.GetLocalPosition()), kind = kBindLocalPosition;
    else if (attribute == "m_LocalScale")
        target = reinterpret_cast<intptr_t>(&transform.GetLocalScale()), kind = kBindLocalScale;
    else if (attribute == "m_LocalRotation")
        target = reinterpret_cast<intptr_t>(&transform.GetLocalRotation()), kind = kBindLocalRotation;
    else
        return false;
    return true;
}

// "[N].name", "name", "name.channel": material index N (its digits saturate) and the property.
bool BindMaterial(const std::string& attribute, intptr_t& target, int32_t& kind)
{
    // "[2]._Color.g" gives material index 2, property "_Color" and colour channel 1. Without a
    // bracket, or without digits in it, the index stays 0.
    size_t restStart = 0;
    int materialIndex = 0;
    if (!attribute.empty() && attribute[0] == '[')
    {
        const size_t dot = attribute.find('.');
        if (dot == std::string::npos)
            return false;
        for (size_t i = 1; i < attribute.size() && attribute[i] >= '0' && attribute[i] <= '9'; ++i)
        {
            const int digit = attribute[i] - '0';
            // The test comes before the multiplication, so the int cannot overflow, and an index
            // that has reached INT_MAX stays there. Such an index still binds; ResolveMaterial
            // turns it down later against the renderer's slot count.
            materialIndex = materialIndex > (INT_MAX - digit) / 10 ? INT_MAX : materialIndex * 10 + digit;
        }
        restStart = dot + 1;
    }
    const std::string rest = attribute.substr(restStart);
    const size_t dot = rest.find('.');
    int code = kBindMaterialFloat;
    int channel = 0;
    std::string property = rest;
    if (dot != std::string::npos)
    {
        property = rest.substr(0, dot);
        // Nothing after the dot names no channel.
        if (dot + 1 >= rest.size())
            return false;
        const char selector = rest[dot + 1];
        const bool more = dot + 2 < rest.size();
        const char last = attribute.back();
        // The first letter after the dot decides: a lone 'r' is the red channel, a longer word
        // starting with 'r' the texture rotation. For 's' and 'o' the axis is the attribute's last
        // character, and anything but 'x' counts as y, so "_MainTex.offset.y" gets channel 3:
        // scale takes 0 and 1, offset 2 and 3.
        switch (selector)
        {
            case 'r': code = more ? kBindMaterialTextureRotation : kBindMaterialColor; break;
            case 'x': code = kBindMaterialColor; break;
            case 'g': case 'y': code = kBindMaterialColor, channel = 1; break;
            case 'b': case 'z': code = kBindMaterialColor, channel = 2; break;
            case 'a': case 'w': code = kBindMaterialColor, channel = 3; break;
            case 's': code = kBindMaterialScaleOffset, channel = last == 'x' ? 0 : 1; break;
            case 'o': code = kBindMaterialScaleOffset, channel = last == 'x' ? 2 : 3; break;
            default: target = 0, kind = 0; return false;
        }
    }
    // Above 20 bits the index would spill into the channel.
    const uint32_t propertyIndex = uint32_t(FastPropertyName(property.c_str()).index);
    if (propertyIndex > kLargestPropertyIndex)
        return false;
    target = materialIndex;
    // Property index 5 with channel 1 and kBindMaterialColor packs to 0x10000057.
    kind = int32_t(propertyIndex << 4 | uint32_t(channel) << 28 | uint32_t(code));
    return true;
}

// "float" writes a float; "bool" and bytes flagged as bools write a bool; nothing else binds.
bool FieldKind(const TypeTree& node, int32_t& kind)
{
    if (node.m_Type == "float")
        kind = kBindFloat;
    else if (node.m_Type == "bool" || (node.m_Type == "UInt8" && (node.m_MetaFlag & kMetaBoolByte) != 0))
        kind = kBindBool;
    else
        return false;
    return true;
}

bool BindField(AnimationBinder& binder, Object& object, const std::string& attribute, intptr_t& target, int32_t& kind)
{
    // The tree may have been generated from another object of the class, so only the field's
    // offset is taken from it and added to this object's own address.
    const TypeTree* tree = binder.GetTypeTree(object);
    const TypeTree* node = tree != nullptr ? FindInTypeTree(*tree, attribute) : nullptr;
    if (node == nullptr || node->m_ByteOffset < 0 || !FieldKind(*node, kind))
        return false;
    target = reinterpret_cast<intptr_t>(&object) + node->m_ByteOffset;
    return true;
}

// A script's fields differ by script, so its tree is made anew for each binding. Fields of
// the managed instance are bound by their address inside it, which holds only while the
// instance is pinned.
bool BindScriptField(MonoBehaviour& behaviour, const std::string& attribute, intptr_t& target, int32_t& kind)
{
    if (!behaviour.IsInstanceAlive())
        return false;
    MonoObject* instance = behaviour.GetInstance();
    TypeTree tree;
    GenerateTypeTree(behaviour, tree, 0);
    const TypeTree* node = FindInTypeTree(tree, attribute);
    if (node == nullptr || !FieldKind(*node, kind))
        return false;
    const char* start = reinterpret_cast<const char*>(instance);
    const char* end = start + mono_class_instance_size(mono_object_get_class(instance));
    const char* direct = static_cast<const char*>(node->m_DirectPtr);
    // An offset places the field in the native component. Otherwise the direct pointer must lie
    // within the instance's own bytes, because pinning this instance does not hold memory outside
    // it.
    if (node->m_ByteOffset >= 0)
        target = reinterpret_cast<intptr_t>(&behaviour) + node->m_ByteOffset;
    else if (direct >= start && direct < end)
        target = reinterpret_cast<intptr_t>(direct);
    else
    {
        // FieldKind has already set the kind, so it is reset to keep a failed binding at
        // kBindNone.
        kind = kBindNone;
        return false;
    }
    return true;
}
}

int32_t ComputeCurveKeyHash(const std::string& path, const std::string& attribute, int32_t classID)
{
    const uint32_t hash = ElfHash(path) ^ ElfHash(attribute) ^ uint32_t(classID);
    // Tracks also use 0 for a hash not computed yet. Sharing 2 with another key costs nothing but
    // a comparison, since key equality checks the other members too.
    return hash == 0 || hash == 1 ? 2 : int32_t(hash);
}

const TypeTree* AnimationBinder::GetTypeTree(Object& object)
{
    const ClassID classID = object.GetClassID();
    std::map<ClassID, TypeTree>::iterator found = m_TypeTrees.find(classID);
    // The first object of a class fills its tree. Map nodes do not move, so a returned pointer
    // stays valid when trees of other classes are added.
    if (found == m_TypeTrees.end())
    {
        found = m_TypeTrees.emplace(classID, TypeTree()).first;
        GenerateTypeTree(object, found->second, 0);
    }
    return &found->second;
}

AnimationBinder& GetAnimationBinder()
{
    static AnimationBinder binder;
    return binder;
}

bool BindAnimationCurve(AnimationBinder& binder, ClassID classID, Object& object, const std::string& attribute, intptr_t& target, int32_t& kind)
{
    // Cleared first, so each failing route leaves 0 and kBindNone.
    target = 0;
    kind = kBindNone;
    if (classID == kClassIDTransform && BindTransform(static_cast<Transform&>(object), attribute, target, kind))
        return true;
    if (classID == kClassIDMaterial)
        return BindMaterial(attribute, target, kind);
    if (classID == kClassIDMonoBehaviour)
        return BindScriptField(static_cast<MonoBehaviour&>(object), attribute, target, kind);
    return BindField(binder, object, attribute, target, kind);
}
