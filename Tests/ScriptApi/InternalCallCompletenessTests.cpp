#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/RegisterAllInternalCalls.h"
#include "Runtime/Mono/UnavailableInternalCalls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace
{
    typedef std::set<std::string> NameSet;

    const char* const kEnginePrefix = "CorvidEngine.";

    // Classes whose bindings arrive with their subsystems: their names may be declared
    // but none may be registered yet. Remove a class here when its bindings land.
    const char* const kWaitingClasses[] = {
        "CorvidEngine.Animation", "CorvidEngine.AssetBundleCreateRequest",
        "CorvidEngine.BoxCollider",
        "CorvidEngine.CharacterController", "CorvidEngine.Collider",
        "CorvidEngine.Joint",
        "CorvidEngine.Physics", "CorvidEngine.Rigidbody",
        "CorvidEngine.SocialPlatforms.GameCenter.GameCenterPlatform", "CorvidEngine.SocialPlatforms.GameCenter.GcLeaderboard",
        "CorvidEngine.SpringJoint",
    };

    // Single members still waiting in classes that are otherwise bound: the animation
    // system's curve operations and clip sampling.
    const char* const kWaitingMembers[] = {
        "CorvidEngine.GameObject::SampleAnimation",
        "CorvidEngine.AnimationCurve::AddKey",
        "CorvidEngine.AnimationCurve::Evaluate",
        "CorvidEngine.AnimationCurve::GetKey_Internal",
        "CorvidEngine.AnimationCurve::GetKeys",
        "CorvidEngine.AnimationCurve::INTERNAL_CALL_AddKey_Internal",
        "CorvidEngine.AnimationCurve::INTERNAL_CALL_MoveKey",
        "CorvidEngine.AnimationCurve::RemoveKey",
        "CorvidEngine.AnimationCurve::SetKeys",
        "CorvidEngine.AnimationCurve::SmoothTangents",
        "CorvidEngine.AnimationCurve::get_length",
        "CorvidEngine.AnimationCurve::get_postWrapMode",
        "CorvidEngine.AnimationCurve::get_preWrapMode",
        "CorvidEngine.AnimationCurve::set_postWrapMode",
        "CorvidEngine.AnimationCurve::set_preWrapMode",
    };

    // Value-type properties bound by the INTERNAL_get_ convention, whose result comes
    // back through an out parameter instead of by value.
    const std::map<std::string, std::string> kRenamed = {
        { "CorvidEngine.Input::get_mousePosition", "CorvidEngine.Input::INTERNAL_get_mousePosition" },
        { "CorvidEngine.Input::get_acceleration", "CorvidEngine.Input::INTERNAL_get_acceleration" },
    };

    std::string ClassOf(const std::string& name)
    {
        return name.substr(0, name.find("::"));
    }

    bool IsWaiting(const std::string& name)
    {
        const std::string klass = ClassOf(name);
        for (const char* waiting : kWaitingClasses)
        {
            if (klass == waiting)
                return true;
        }
        return std::find(std::begin(kWaitingMembers), std::end(kWaitingMembers), name) != std::end(kWaitingMembers);
    }

    // A list beside this file; the tests run from the build folder the compiler saw it from.
    NameSet ExpectedNames(const char* listName)
    {
        NameSet names;
        const std::string source = __FILE__;
        std::ifstream list(source.substr(0, source.rfind('/') + 1) + listName);
        for (std::string line; std::getline(list, line);)
        {
            if (line.empty())
                continue;
            std::map<std::string, std::string>::const_iterator renamed = kRenamed.find(line);
            names.insert(renamed != kRenamed.end() ? renamed->second : line);
        }
        return names;
    }

    NameSet RegisteredNames()
    {
        NameSet names;
        for (const std::string& name : GetRegisteredInternalCallNames())
        {
            if (name.rfind(kEnginePrefix, 0) == 0)
                names.insert(name);
        }
        return names;
    }

    std::string FullClassName(MonoClass* klass)
    {
        const std::string nameSpace = mono_class_get_namespace(klass);
        return nameSpace + "." + mono_class_get_name(klass);
    }

    // Every member of the engine module marked as an internal call.
    NameSet DeclaredNames()
    {
        NameSet names;
        MonoImage* image = GetMonoManager().GetEngineImage();
        const int typeCount = mono_image_get_table_rows(image, MONO_TABLE_TYPEDEF);
        for (int row = 1; row <= typeCount; ++row)
        {
            MonoClass* klass = mono_class_get(image, MONO_TOKEN_TYPE_DEF | row);
            if (klass == nullptr)
                continue;
            void* iterator = nullptr;
            while (MonoMethod* method = mono_class_get_methods(klass, &iterator))
            {
                uint32_t implFlags = 0;
                mono_method_get_flags(method, &implFlags);
                if ((implFlags & MONO_METHOD_IMPL_ATTR_INTERNAL_CALL) != 0)
                    names.insert(FullClassName(klass) + "::" + mono_method_get_name(method));
            }
        }
        return names;
    }

    std::string Missing(const NameSet& from, const NameSet& in, bool (*skip)(const std::string&))
    {
        std::string missing;
        for (const std::string& name : from)
        {
            if (in.count(name) == 0 && (skip == nullptr || !skip(name)))
                missing += "\n  " + name;
        }
        return missing;
    }
}

// The lists of internal calls, the calls registered at start-up and the
// engine module's declarations agree, less the classes and members still waiting.
TEST(InternalCallCompleteness, RegisteredNamesMatchTheListAndTheModuleBothWays)
{
    // The engine's own list, and the network stream's calls it lacks.
    NameSet expected = ExpectedNames("EngineInternalCalls.txt");
    ASSERT_EQ(expected.size(), 405U);
    const NameSet network = ExpectedNames("NetworkInternalCalls.txt");
    ASSERT_FALSE(network.empty());
    expected.insert(network.begin(), network.end());
    const NameSet registered = RegisteredNames();
    const NameSet declared = DeclaredNames();
    ASSERT_FALSE(declared.empty());

    EXPECT_EQ(Missing(expected, registered, &IsWaiting), "") << "listed but not registered";
    EXPECT_EQ(Missing(registered, expected, nullptr), "") << "registered but not listed";
    EXPECT_EQ(Missing(declared, registered, &IsWaiting), "") << "declared but not registered";
    EXPECT_EQ(Missing(registered, declared, nullptr), "") << "registered but not declared";
    // Waiting declarations too, so they are bound under the listed names when they land.
    EXPECT_EQ(Missing(declared, expected, nullptr), "") << "declared but not listed";

    std::string registeredWhileWaiting;
    for (const std::string& name : registered)
    {
        if (IsWaiting(name))
            registeredWhileWaiting += "\n  " + name;
    }
    EXPECT_EQ(registeredWhileWaiting, "") << "registered: take these off the waiting lists";
}

// Every declared engine call that nothing registered is bound to the stub, and no other.
TEST(InternalCallCompleteness, TheStubHoldsExactlyTheDeclaredButUnregisteredCalls)
{
    NameSet stubbed;
    for (const std::string& name : GetUnavailableInternalCallNames())
    {
        if (name.rfind(kEnginePrefix, 0) == 0)
            stubbed.insert(name);
    }
    EXPECT_EQ(Missing(DeclaredNames(), RegisteredNames(), nullptr), Missing(stubbed, NameSet(), nullptr));
    EXPECT_EQ(Missing(stubbed, DeclaredNames(), nullptr), "") << "stubbed but not declared";
}
