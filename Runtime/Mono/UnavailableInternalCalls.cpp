/*
 * Walks all types of a loaded module, finds the methods marked as internal calls and binds those
 * without a registered implementation to one shared stub. The stub learns which member was called
 * from the managed stack and raises an exception naming it. Matching rests on one text form of the
 * member name, used for the registered list, the stubbed list and the message.
 */
#include "Runtime/Mono/UnavailableInternalCalls.h"

#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Mono/RegisterAllInternalCalls.h"

#include <algorithm>
#include <set>

namespace
{
    std::vector<std::string>& UnavailableNames()
    {
        // Lives for the whole process, so names collect over every module that is bound.
        static std::vector<std::string> names;
        return names;
    }

    // Gives, for example, "Game.Probe::Ping" for method Ping of class Probe in namespace Game.
    // There is no parameter list, so overloads share one name.
    std::string FullMemberName(MonoMethod* method)
    {
        MonoClass* klass = mono_method_get_class(method);
        return std::string(mono_class_get_namespace(klass)) + "." + mono_class_get_name(klass) + "::" + mono_method_get_name(method);
    }

    // The first frame is the runtime's wrapper of the called member, under its name.
    mono_bool TakeFirstFrame(MonoMethod* method, int32_t, int32_t, mono_bool, void* data)
    {
        *static_cast<MonoMethod**>(data) = method;
        // A true result ends the stack walk, so later frames cannot overwrite the method.
        return true;
    }

    // Called with the member's own arguments, which it never reads.
    void RaiseUnavailable()
    {
        MonoMethod* called = nullptr;
        mono_stack_walk(&TakeFirstFrame, &called);
        const std::string message = (called != nullptr ? FullMemberName(called) : std::string("An internal call")) + " is not available in this build";
        RaiseScriptingException(mono_exception_from_name_msg(mono_get_corlib(), "System", "MissingMethodException", message.c_str()));
    }
}

void BindUnavailableInternalCalls(MonoImage* image)
{
    if (image == nullptr)
        return;
    const std::vector<std::string>& registered = GetRegisteredInternalCallNames();
    const std::set<std::string> bound(registered.begin(), registered.end());
    std::vector<std::string>& unavailable = UnavailableNames();
    const int typeCount = mono_image_get_table_rows(image, MONO_TABLE_TYPEDEF);
    // Metadata rows count from 1, since row 0 stands for no type. The token is the table's tag
    // combined with the row.
    for (int row = 1; row <= typeCount; ++row)
    {
        MonoClass* klass = mono_class_get(image, MONO_TOKEN_TYPE_DEF | row);
        if (klass == nullptr)
            continue;
        // The iterator must start null for each class; the runtime keeps its position there and
        // returns null after the last method.
        void* iterator = nullptr;
        while (MonoMethod* method = mono_class_get_methods(klass, &iterator))
        {
            uint32_t implFlags = 0;
            mono_method_get_flags(method, &implFlags);
            if ((implFlags & MONO_METHOD_IMPL_ATTR_INTERNAL_CALL) == 0)
                continue;
            const std::string name = FullMemberName(method);
            // The second test catches overloads and names stubbed for an earlier module, so each
            // name is bound and listed once.
            if (bound.count(name) != 0 || std::find(unavailable.begin(), unavailable.end(), name) != unavailable.end())
                continue;
            mono_add_internal_call(name.c_str(), (const void*)&RaiseUnavailable);
            unavailable.push_back(name);
        }
    }
}

const std::vector<std::string>& GetUnavailableInternalCallNames()
{
    return UnavailableNames();
}
