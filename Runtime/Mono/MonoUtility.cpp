/*
 * Converts strings between UTF-8 and the managed form, answers questions about Mono classes and
 * methods, ties native records to managed wrappers, and raises or logs managed exceptions. The
 * raise functions funnel into RaiseScriptingException and do not return. Logging runs the other
 * way: a managed helper turns the exception into text, and the stack trace is searched for the
 * file and line to report.
 */
#include "Runtime/Mono/MonoUtility.h"
#include "Platform/PlatformString.h"

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define CORVID_ASAN_NO_RETURN() __asan_handle_no_return()
#endif
#endif
#ifndef CORVID_ASAN_NO_RETURN
// Expands to an expression, so the use followed by a semicolon stays a valid statement in builds
// without the sanitizer.
#define CORVID_ASAN_NO_RETURN() ((void)0)
#endif

namespace
{
    const char* const kSourceFile = "Runtime/Mono/MonoUtility";
    const size_t kShortStringLength = 256;
    const size_t kExceptionMessageSize = 5120;

    // Wrappers keep their native pointer in the first field Mono lists for the class, so a wrapper
    // class must declare that field before any other.
    MonoClassField* GetFirstField(MonoClass* klass)
    {
        void* iterator = nullptr;
        return mono_class_get_fields(klass, &iterator);
    }

    // The text is cut at 5119 characters plus the terminator. The exception object is built before
    // the raise, while the stack buffer still exists.
    [[noreturn]] void RaiseCoreException(const char* name, const char* format, va_list args)
    {
        char message[kExceptionMessageSize];
        vsnprintf(message, sizeof(message), format, args);
        RaiseScriptingException(mono_exception_from_name_msg(mono_get_corlib(), "System", name, message));
    }
}

// Null gives an empty managed string, not a null reference.
MonoString* CreateScriptingString(const char* utf8)
{
    return ScriptingStringFromUTF8(utf8 != nullptr ? utf8 : "", utf8 != nullptr ? strlen(utf8) : 0);
}

MonoString* CppStringToScripting(const std::string& text)
{
    return ScriptingStringFromUTF8(text.data(), text.size());
}

// Plain ASCII, including empty input, goes to the runtime as it is. The first byte of 0x80 or more
// sends the whole text through UTF-16, where the length counts units and not bytes: a two-byte "é"
// becomes one unit.
MonoString* ScriptingStringFromUTF8(const char* utf8, size_t length)
{
    bool ascii = true;
    for (size_t i = 0; i < length && ascii; ++i)
        ascii = (unsigned char)utf8[i] < 0x80;
    if (ascii)
        return mono_string_new_len(mono_domain_get(), utf8, (unsigned)length);
    // The runtime refuses malformed UTF-8 with a null string: repair it first.
    const std::u16string units = UTF8ToUTF16(utf8, length);
    return mono_string_new_utf16(mono_domain_get(), reinterpret_cast<const mono_unichar2*>(units.data()), (int32_t)units.size());
}

std::string ConvertScriptingStringToUtf8(MonoString* text)
{
    if (text == nullptr)
        return std::string();
    const mono_unichar2* units = mono_string_chars(text);
    int length = mono_string_length(text);
    // The buffer holds 256 characters and needs no terminator, as the length is passed along, so a
    // text of exactly 256 still fits. A unit of 128 or more ends the loop and leaves the text to
    // the general conversion.
    if ((size_t)length <= kShortStringLength)
    {
        char buffer[kShortStringLength];
        bool ascii = true;
        for (int i = 0; i < length && ascii; ++i)
        {
            ascii = units[i] < 128;
            buffer[i] = (char)units[i];
        }
        if (ascii)
            return std::string(buffer, length);
    }
    // Half a surrogate pair becomes U+FFFD rather than failing the whole text.
    return UTF16ToUTF8(reinterpret_cast<const char16_t*>(units), size_t(length));
}

// Needs an array; where null should count as empty, GetScriptingArrayLengthOrZero is the one to
// call.
size_t GetScriptingArrayLength(MonoArray* array)
{
    return mono_array_length(array);
}

size_t GetScriptingArrayLengthOrZero(MonoArray* array)
{
    return array != nullptr ? mono_array_length(array) : 0;
}

MonoClass* GetCoreLibraryClass(const char* nameSpace, const char* name)
{
    return mono_class_from_name(mono_get_corlib(), nameSpace, name);
}

MonoClass* GetClassFromReflectionType(MonoReflectionType* type)
{
    if (type == nullptr)
        return nullptr;
    return mono_class_from_mono_type(mono_reflection_type_get_type(type));
}

// A null method or attribute class simply means no, so callers can pass an attribute class that
// was not found.
bool MethodHasAttribute(MonoMethod* method, MonoClass* attributeClass)
{
    if (method == nullptr || attributeClass == nullptr)
        return false;
    MonoCustomAttrInfo* attributes = mono_custom_attrs_from_method(method);
    if (attributes == nullptr)
        return false;
    bool has = mono_custom_attrs_has_attr(attributes, attributeClass);
    mono_custom_attrs_free(attributes);
    return has;
}

bool IsManagedTrue(MonoObject* object)
{
    // The class is checked before unboxing, so null and other boxed types, such as an int of 1,
    // count as false.
    if (object == nullptr || mono_object_get_class(object) != mono_get_boolean_class())
        return false;
    return *static_cast<mono_bool*>(mono_object_unbox(object)) != 0;
}

bool IsEngineNativeClass(MonoClass* klass)
{
    MonoManager* manager = GetMonoManagerPtr();
    if (klass == nullptr || manager == nullptr || manager->GetEngineImage() == nullptr)
        return false;
    if (mono_class_get_image(klass) != manager->GetEngineImage())
        return false;
    MonoClass* monoBehaviour = manager->GetCommonClasses().monoBehaviour;
    // Classes derived from MonoBehaviour are excluded even though they live in the engine image.
    // If that base class is not known, the image test alone decides.
    return monoBehaviour == nullptr || !mono_class_is_subclass_of(klass, monoBehaviour, false);
}

// The count leaves out the implicit this of instance methods.
int ParameterCount(MonoMethod* method)
{
    return (int)mono_signature_get_param_count(mono_method_signature(method));
}

// Null when the method takes no parameters, so check ParameterCount first where a type is
// required.
MonoType* FirstParameter(MonoMethod* method)
{
    void* iterator = nullptr;
    return mono_signature_get_params(mono_method_signature(method), &iterator);
}

void* GetFastEntry(MonoMethod* method)
{
    // The JIT compiles a thunk once per method; callers cache it with the method.
    return method != nullptr ? mono_method_get_unmanaged_thunk(method) : nullptr;
}

MonoClassField* GetListStorageField(int typeCode, MonoType* type)
{
    if (typeCode != MONO_TYPE_GENERICINST || type == nullptr)
        return nullptr;
    MonoClass* klass = mono_class_from_mono_type(type);
    // The image test keeps out a class of the same name declared outside the core library.
    if (klass == nullptr || mono_class_get_image(klass) != mono_get_corlib()
        || std::string(mono_class_get_name(klass)) != "List`1")
        return nullptr;
    // Steps over the first field and returns the second, which ties this to the order in which the
    // core library declares the list's fields.
    void* iterator = nullptr;
    mono_class_get_fields(klass, &iterator);
    return mono_class_get_fields(klass, &iterator);
}

// Looks just at constructors the class itself declares. A static constructor is named .cctor and
// does not match. Without a parameterless constructor the object is left as it was, and *exception
// stays null.
void RunParameterlessConstructor(MonoObject* object, MonoObject** exception)
{
    *exception = nullptr;
    MonoClass* klass = mono_object_get_class(object);
    void* iterator = nullptr;
    while (MonoMethod* method = mono_class_get_methods(klass, &iterator))
    {
        if (std::string(mono_method_get_name(method)) != ".ctor")
            continue;
        if (mono_signature_get_param_count(mono_method_signature(method)) != 0)
            continue;
        mono_runtime_invoke(method, object, nullptr, exception);
        return;
    }
}

// An exception from the constructor is logged with instance ID 0 and goes no further, so the
// object remains usable by the caller.
void RunConstructorLogged(MonoObject* object)
{
    MonoObject* exception = nullptr;
    RunParameterlessConstructor(object, &exception);
    if (exception != nullptr)
        LogScriptingException(exception, 0);
}

// The record must begin with a 32-bit GC handle, zero when it has no wrapper. A live target is
// returned again, so repeated calls give the same object. The constructor is not run here.
MonoObject* GetOrCreateWrapperForHandleRecord(void* record, MonoClass* klass)
{
    uint32_t& handle = *static_cast<uint32_t*>(record);
    if (handle != 0)
    {
        if (MonoObject* target = mono_gchandle_get_target(handle))
            return target;
        // The handle no longer leads to an object; it is freed before being replaced so that its
        // table entry is not lost.
        mono_gchandle_free(handle);
        handle = 0;
    }
    MonoObject* wrapper = mono_object_new(mono_domain_get(), klass);
    handle = mono_gchandle_new(wrapper, true);
    // Mono takes the address of the value to store, so &record puts the record pointer itself into
    // the field.
    mono_field_set_value(wrapper, GetFirstField(klass), &record);
    return wrapper;
}

// Returns a pinned handle that the caller has to free, or 0 when no object could be made.
uint32_t CreatePinnedWrapperForRecord(void* record, MonoClass* klass)
{
    MonoObject* wrapper = GetMonoManager().NewScriptObjectOfClass(klass);
    if (wrapper == nullptr)
        return 0;
    // Runs before the pointer is written, because a constructor that initialises the field would
    // otherwise overwrite it.
    RunConstructorLogged(wrapper);
    mono_field_set_value(wrapper, GetFirstField(klass), &record);
    return mono_gchandle_new(wrapper, true);
}

// Control does not come back from here, so statements after a raise are not executed.
void RaiseScriptingException(MonoException* exception)
{
    // The runtime unwinds past this frame; tell the sanitizer the stack goes away.
    CORVID_ASAN_NO_RETURN();
    mono_raise_exception(exception);
    __builtin_unreachable();
}

void RaiseNullException()
{
    RaiseScriptingException(mono_exception_from_name_msg(mono_get_corlib(), "System", "NullReferenceException", ""));
}

void RaiseNullReferenceException(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    RaiseCoreException("NullReferenceException", format, args);
}

void RaiseIndexOutOfRangeException(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    RaiseCoreException("IndexOutOfRangeException", format, args);
}

// The exception class comes from the engine image, so the manager must exist and have that image
// loaded.
void RaiseEngineException(const char* format, ...)
{
    char message[kExceptionMessageSize];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    RaiseScriptingException(mono_exception_from_name_msg(GetMonoManager().GetEngineImage(), "CorvidEngine", "CorvidException", message));
}

// Picks the source position to show for a trace. The first frame with a position wins if its path
// is relative or inside the current directory; otherwise it is kept as a fallback while later
// frames are searched for a relative path. Without any position, file is empty and line is -1.
void ExtractFileAndLineFromStackTrace(const std::string& stackTrace, const std::string& currentDirectory, std::string& file, int& line)
{
    file.clear();
    line = -1;
    bool haveFirst = false;
    size_t lineStart = 0;
    while (lineStart < stackTrace.size())
    {
        size_t lineEnd = stackTrace.find('\n', lineStart);
        if (lineEnd == std::string::npos)
            lineEnd = stackTrace.size();
        std::string frame = stackTrace.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;

        size_t marker = frame.find("(at ");
        if (marker == std::string::npos)
            continue;
        // "Foo.Bar () (at Assets/Foo.cs:12)" becomes "Assets/Foo.cs:12" once the bracket is cut,
        // then splits into "Assets/Foo.cs" and 12. Splitting at the last colon leaves earlier
        // colons in the path.
        std::string position = frame.substr(marker + 4);
        size_t close = position.rfind(')');
        if (close != std::string::npos)
            position.erase(close);
        size_t colon = position.rfind(':');
        if (colon == std::string::npos)
            continue;
        std::string frameFile = position.substr(0, colon);
        std::replace(frameFile.begin(), frameFile.end(), '\\', '/');
        int frameLine = atoi(position.c_str() + colon + 1);

        bool absolute = !frameFile.empty() && frameFile[0] == '/';
        if (!haveFirst)
        {
            haveFirst = true;
            file = frameFile;
            line = frameLine;
            // Searching backwards from position 0 tests for a prefix only. With an empty current
            // directory, any absolute path counts as outside.
            bool outsideProject = absolute && (currentDirectory.empty() || frameFile.rfind(currentDirectory, 0) != 0);
            if (!outsideProject)
                return;
        }
        else if (!absolute)
        {
            file = frameFile;
            line = frameLine;
            return;
        }
    }
}

// Still logs when the helper that extracts the text is missing; message and stack are then empty
// apart from the prefix.
void LogScriptingException(MonoObject* exception, int instanceID, const std::string& prefix)
{
    MonoString* message = nullptr;
    MonoString* stackTrace = nullptr;
    MonoManager* manager = GetMonoManagerPtr();
    if (manager != nullptr && manager->GetCommonClasses().extractStringFromExceptionInternal != nullptr)
    {
        // The helper is static and fills the two strings through their addresses.
        void* args[] = { exception, &message, &stackTrace };
        MonoObject* extractException = nullptr;
        mono_runtime_invoke(manager->GetCommonClasses().extractStringFromExceptionInternal, nullptr, args, &extractException);
        // The helper itself threw, so a fixed text naming that second exception's class is logged
        // instead. Trying to extract it too could fail in the same way.
        if (extractException != nullptr)
        {
            std::string text = std::string("Couldn't extract exception string from exception (another exception of class '")
                + mono_class_get_name(mono_object_get_class(extractException))
                + "' was thrown while processing the stack trace)";
            ReportLogMessageString(text, 0, kSourceFile, __LINE__, kLogModeError, 0);
            return;
        }
    }

    std::string text = ConvertScriptingStringToUtf8(message);
    if (!prefix.empty())
        text = prefix + text;
    std::string rawStack = ConvertScriptingStringToUtf8(stackTrace);
    std::string processedStack;
    std::string file;
    int line = -1;
    if (!rawStack.empty())
    {
        // A non-empty stack can only have come from the helper, which was reached through the
        // manager, so manager is not null here.
        processedStack = manager->PostprocessStackTrace(rawStack);
        ExtractFileAndLineFromStackTrace(processedStack, GetCurrentDirectoryPath(), file, line);
    }
    LogMessageCore(text.c_str(), processedStack.c_str(), rawStack.c_str(), 0, file.c_str(), line, kLogModeManagedException, instanceID, nullptr);
}
