#pragma once

// Native plug-in entry points the scripts reach through external function declarations
// of the library "CorvidPlugins" ([DllImport("CorvidPlugins", EntryPoint = "_name")]).
// No such library exists on disk: the runtime's loader falls back to this table.
extern const char* const kNativePluginLibraryName;

// A later entry under the same name replaces the earlier one.
void RegisterNativePluginEntryPoint(const char* symbolName, void* function);
void* FindNativePluginEntryPoint(const char* symbolName);

// Hooks the table into the runtime's library loader; done once at runtime start.
void InstallNativePluginResolver();
