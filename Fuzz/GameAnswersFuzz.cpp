// The game's reader of the game service's answers, on any text: it accepts a list or
// refuses with its own exception, and nothing else escapes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include "Runtime/Mono/MonoIncludes.h"
#include "Platform/PlatformString.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Utilities/File.h"

namespace
{
MonoMethod* Setup()
{
    static MonoMethod* read = [] {
        const std::string folder = CORVID_FUZZ_BUILD_DIR;
        if (chdir(folder.c_str()) != 0)
            abort();
        SetCurrentDirectoryPath(folder);
        if (!StartManagedRuntime({ folder + "/Managed", kSystemClassLibraryFolder }, kSystemConfigFolder))
            abort();
        MonoAssembly* assembly = mono_domain_assembly_open(mono_domain_get(), (folder + "/Managed/CorvidFuzzGame.dll").c_str());
        if (assembly == nullptr)
            abort();
        MonoClass* answers = mono_class_from_name(mono_assembly_get_image(assembly), "CorvidFuzz", "GameAnswers");
        MonoMethod* method = answers != nullptr ? mono_class_get_method_from_name(answers, "Read", 1) : nullptr;
        if (method == nullptr)
            abort();
        return method;
    }();
    return read;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MonoMethod* read = Setup();
    // Answers reach the scripts as UTF-8 texts; bytes that are none are no answer.
    if (!IsValidUTF8(reinterpret_cast<const char*>(data), size))
        return 0;
    MonoString* payload = mono_string_new_len(mono_domain_get(), reinterpret_cast<const char*>(data), unsigned(size));
    if (payload == nullptr)
        return 0;
    void* arguments[] = { payload };
    MonoObject* exception = nullptr;
    mono_runtime_invoke(read, nullptr, arguments, &exception);
    if (exception != nullptr)
        abort();
    return 0;
}
