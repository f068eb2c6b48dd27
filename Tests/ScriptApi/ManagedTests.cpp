/*
 * Turns methods of a managed module into GoogleTest cases at run time. Registration walks the
 * module's type table, filters classes by name and methods by signature, and gives each match a
 * factory that builds a fixture around its MonoMethod. The runtime must be started before
 * registration, and registration must precede RUN_ALL_TESTS.
 */
#include "ManagedTests.h"

#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoUtility.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace
{
    class ManagedTest : public testing::Test
    {
    public:
        explicit ManagedTest(MonoMethod* method) : m_Method(method) {}

        void TestBody() override
        {
            MonoObject* exception = nullptr;
            // Test methods are static and take no parameters, hence the null object and null
            // arguments.
            mono_runtime_invoke(m_Method, nullptr, nullptr, &exception);
            if (exception != nullptr)
            {
                // The exception's own ToString may raise; catching that here leaves the text null
                // and the failure is still reported.
                MonoObject* inner = nullptr;
                MonoString* text = mono_object_to_string(exception, &inner);
                ADD_FAILURE() << (text != nullptr ? ConvertScriptingStringToUtf8(text) : std::string("unprintable exception"));
            }
        }

    private:
        MonoMethod* m_Method;
    };

    bool EndsWith(const std::string& text, const std::string& suffix)
    {
        // The length is compared first because the unsigned subtraction would wrap for a text
        // shorter than the suffix.
        return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
    }

    // The return type isn't examined, and a returned value is ignored when the test runs.
    bool IsTestMethod(MonoMethod* method)
    {
        uint32_t implFlags = 0;
        uint32_t flags = mono_method_get_flags(method, &implFlags);
        return (flags & MONO_METHOD_ATTR_STATIC) != 0
            && (flags & MONO_METHOD_ATTR_ACCESS_MASK) == MONO_METHOD_ATTR_PUBLIC
            && mono_signature_get_param_count(mono_method_signature(method)) == 0;
    }
}

bool RegisterManagedTests(const std::string& modulePath)
{
    MonoAssembly* assembly = mono_domain_assembly_open(mono_domain_get(), modulePath.c_str());
    if (assembly == nullptr)
    {
        fprintf(stderr, "Cannot load the managed test module %s\n", modulePath.c_str());
        return false;
    }
    MonoImage* image = mono_assembly_get_image(assembly);
    const int typeCount = mono_image_get_table_rows(image, MONO_TABLE_TYPEDEF);
    // Metadata rows count from 1, and the row number forms the low part of the type token.
    for (int row = 1; row <= typeCount; ++row)
    {
        MonoClass* klass = mono_class_get(image, MONO_TOKEN_TYPE_DEF | row);
        if (klass == nullptr || !EndsWith(mono_class_get_name(klass), "Tests"))
            continue;
        const std::string suite = mono_class_get_name(klass);
        void* iterator = nullptr;
        while (MonoMethod* method = mono_class_get_methods(klass, &iterator))
        {
            if (!IsTestMethod(method))
                continue;
            // GoogleTest calls the factory when the test is about to run and deletes the fixture
            // afterwards. The lambda copies the method pointer, since the loop variable is gone by
            // then.
            testing::RegisterTest(suite.c_str(), mono_method_get_name(method), nullptr, nullptr, __FILE__, __LINE__,
                [method]() -> testing::Test* { return new ManagedTest(method); });
        }
    }
    return true;
}
