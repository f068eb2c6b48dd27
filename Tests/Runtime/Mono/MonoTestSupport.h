#pragma once
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"

#include <memory>
#include <string>
#include <vector>

// Module list of the test programs: the engine module, the never-loaded entry 1,
// the test scripts, and a module whose file does not exist.
enum
{
    kTestEngineModule = 0,
    kTestExtraModule = 1,
    kTestScriptsModule = 2,
    kTestMissingModule = 3
};
std::vector<std::string> TestModuleNames();

// Script managers are engine objects: made by class ID, destroyed through the registry.
struct MonoManagerDestroyer
{
    void operator()(MonoManager* manager) const;
};
typedef std::unique_ptr<MonoManager, MonoManagerDestroyer> TestManagerPtr;
TestManagerPtr NewTestManager();
// A script manager with the test modules loaded.
TestManagerPtr MakeLoadedTestManager();

// Writes the object's fields and reads them into the other object; returns the bytes written.
size_t CopyThroughWriter(Object& written, Object& read);

MonoClass* TestScriptClass(const char* name);
MonoMethod* TestScriptMethod(const char* className, const char* methodName);
// Invokes a static test method; a managed exception fails the test.
MonoObject* InvokeTestStatic(const char* className, const char* methodName, void** arguments);
std::string InvokeTestStaticString(const char* className, const char* methodName, void** arguments);

// Everything the log reporter printed to the console while it lived.
class ConsoleCapture
{
public:
    ConsoleCapture();
    std::string Finish();

private:
    bool m_Finished = false;
};

// A few engine classes: enough to map class IDs to managed classes and make objects.
void RegisterTestEngineClasses();

// Registered by the test program before any module loads.
void RegisterTestInternalCalls();
void RegisterTestPluginEntryPoints();
