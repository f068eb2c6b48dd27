/*
 * Holds the rules on which component classes need which others and which may occur twice on one
 * game object. Class names are turned into IDs once, on the first query, so the class registry has
 * to be filled before then. Requirements spread to derived classes, while permission for multiples
 * applies to the exact class. After building, queries are plain map lookups.
 */
#include "Runtime/Misc/ComponentRequirement.h"
#include <algorithm>
#include <map>
#include "Runtime/BaseClasses/ClassRegistry.h"

namespace
{
// One rule: the class named by component, through its derived classes, needs the class named by
// required.
struct RequirementEntry
{
    const char* component;
    const char* required;
};

// Entered in this order; a class the player does not register contributes nothing.
const RequirementEntry kRequirementEntries[] = {
    {"Renderer", "Transform"},
    {"MeshFilter", "Transform"},
    {"ParticleAnimator", "Transform"},
    {"EllipsoidParticleEmitter", "Transform"},
    {"WorldParticleCollider", "Transform"},
    {"ParticleSystem", "Transform"},
    {"ParticleSystemRenderer", "Transform"},
    {"Camera", "Transform"},
    {"Light", "Transform"},
    {"Rigidbody", "Transform"},
    {"GUIElement", "Transform"},
    {"AudioSource", "Transform"},
    {"AudioListener", "Transform"},
    {"AudioReverbZone", "Transform"},
    {"AudioLowPassFilter", "AudioBehaviour"},
    {"AudioEchoFilter", "AudioBehaviour"},
    {"AudioDistortionFilter", "AudioBehaviour"},
    {"AudioReverbFilter", "AudioBehaviour"},
    {"AudioHighPassFilter", "AudioBehaviour"},
    {"AudioChorusFilter", "AudioBehaviour"},
    {"TextMesh", "Transform"},
    {"Collider", "Transform"},
    {"Joint", "Rigidbody"},
    {"ConstantForce", "Rigidbody"},
    {"FlareLayer", "Camera"},
    {"GUILayer", "Camera"},
    {"Halo", "Transform"},
    {"Cloth", "Transform"},
    {"ClothRenderer", "InteractiveCloth"},
    {"SkinnedCloth", "SkinnedMeshRenderer"},
};

// Exactly these classes, not their subclasses.
const char* const kMultipleInclusionClasses[] = {
    "HingeJoint", "FixedJoint", "CharacterJoint", "ConfigurableJoint", "AudioSource", "Skybox", "MonoBehaviour", "NetworkView",
};

struct RequirementTables
{
    // A class without requirements has no key here, which GetComponentRequirements reads as an
    // empty list.
    std::map<ClassID, std::vector<ClassID>> requirements;
    std::map<ClassID, bool> allowsMultiple;
};

// Keeps the list ascending by inserting at the lower bound. Adding 8 to {4, 20} gives {4, 8, 20};
// adding 20 again changes nothing.
void InsertSortedUnique(std::vector<ClassID>& list, ClassID classID)
{
    auto position = std::lower_bound(list.begin(), list.end(), classID);
    if (position == list.end() || *position != classID)
        list.insert(position, classID);
}

RequirementTables BuildTables()
{
    RequirementTables tables;
    for (const RequirementEntry& entry : kRequirementEntries)
    {
        const ClassID component = ClassNameToClassID(entry.component);
        const ClassID required = ClassNameToClassID(entry.required);
        if (component == kClassIDNone || required == kClassIDNone)
            continue;
        std::vector<ClassID> derived;
        CollectDerivedClassIDs(component, derived, false);
        // A class can be reached through its own entry and again through a base class's entry,
        // hence the duplicate check on insertion.
        for (ClassID classID : derived)
            InsertSortedUnique(tables.requirements[classID], required);
    }
    for (const char* name : kMultipleInclusionClasses)
    {
        const ClassID classID = ClassNameToClassID(name);
        if (classID != kClassIDNone)
            tables.allowsMultiple[classID] = true;
    }
    return tables;
}

const RequirementTables& GetTables()
{
    // A local static is built once, on first use, instead of during static initialisation, when
    // names could not yet be resolved.
    static const RequirementTables tables = BuildTables();
    return tables;
}
}

const std::vector<ClassID>& GetComponentRequirements(ClassID classID)
{
    // Kept static so that the returned reference stays valid after the call.
    static const std::vector<ClassID> kNone;
    const auto& requirements = GetTables().requirements;
    auto found = requirements.find(classID);
    return found == requirements.end() ? kNone : found->second;
}

bool ComponentAllowsMultiple(ClassID classID)
{
    const auto& allowsMultiple = GetTables().allowsMultiple;
    auto found = allowsMultiple.find(classID);
    // A missing key means false; the map is searched with find, so a query adds no entry.
    return found != allowsMultiple.end() && found->second;
}
