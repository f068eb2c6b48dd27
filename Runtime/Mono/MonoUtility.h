#pragma once
#include "Runtime/Mono/MonoIncludes.h"

#include <cstddef>
#include <string>

// Managed strings (UTF-8 on the native side). Text from outside may be malformed: every
// invalid UTF-8 sequence, and every half of a surrogate pair, converts to U+FFFD.
MonoString* CreateScriptingString(const char* utf8);
MonoString* CppStringToScripting(const std::string& text);
MonoString* ScriptingStringFromUTF8(const char* utf8, size_t length);
std::string ConvertScriptingStringToUtf8(MonoString* text);
inline std::string ScriptingStringToCpp(MonoString* text) { return ConvertScriptingStringToUtf8(text); }

// Managed arrays: elements start right after the array header.
size_t GetScriptingArrayLength(MonoArray* array);
size_t GetScriptingArrayLengthOrZero(MonoArray* array);
template<class T>
inline T* GetScriptingArrayStart(MonoArray* array)
{
    return reinterpret_cast<T*>(mono_array_addr_with_size(array, sizeof(T), 0));
}

// The field right after the object header: the native pointer of a native-record holder,
// the float of WaitForSeconds.
template<class T>
inline T& FirstFieldOf(MonoObject* object)
{
    return *reinterpret_cast<T*>(reinterpret_cast<char*>(object) + sizeof(MonoObject));
}

// Classes and methods.
MonoClass* GetCoreLibraryClass(const char* nameSpace, const char* name);
MonoClass* GetClassFromReflectionType(MonoReflectionType* type);
bool MethodHasAttribute(MonoMethod* method, MonoClass* attributeClass);
int ParameterCount(MonoMethod* method);
// Null for a method without parameters.
MonoType* FirstParameter(MonoMethod* method);
bool IsManagedTrue(MonoObject* object);
// The engine module's classes, other than the script base MonoBehaviour and its kin.
bool IsEngineNativeClass(MonoClass* klass);
// A directly callable entry: (arguments..., MonoException** exception). Null for no method.
void* GetFastEntry(MonoMethod* method);
// The backing array field of a core-library List<T> instance type, else null.
MonoClassField* GetListStorageField(int typeCode, MonoType* type);

void RunParameterlessConstructor(MonoObject* object, MonoObject** exception);
void RunConstructorLogged(MonoObject* object);

// Native records that begin with the garbage-collector handle of their managed holder.
MonoObject* GetOrCreateWrapperForHandleRecord(void* record, MonoClass* klass);
uint32_t CreatePinnedWrapperForRecord(void* record, MonoClass* klass);

// Raising into the calling script. Control never returns: mono_raise_exception unwinds
// the native frames without running destructors, so release native resources first.
[[noreturn]] void RaiseScriptingException(MonoException* exception);
[[noreturn]] void RaiseNullException();
[[noreturn]] void RaiseNullReferenceException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseIndexOutOfRangeException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseEngineException(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Logs an exception that came back from script code, with the file and line of the
// script frame that raised it. Never raises.
void LogScriptingException(MonoObject* exception, int instanceID, const std::string& prefix = std::string());

// The file and line of a post-processed stack trace's frame to report: the first frame
// with a source position, unless its file is an absolute path outside the current
// directory; then the first later frame with a relative path. Line -1 without one.
void ExtractFileAndLineFromStackTrace(const std::string& stackTrace, const std::string& currentDirectory, std::string& file, int& line);
