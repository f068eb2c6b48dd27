#pragma once
#include <string>
#include <vector>

// Binds one internal call: its full managed name ("CorvidEngine.<Class>::<member>")
// to its native function. Binding is by name only; a name is bound once, before
// any script module loads.
void RegisterInternalCall(const char* fullManagedName, const void* function);
// Every name bound so far, in binding order.
const std::vector<std::string>& GetRegisteredInternalCallNames();

// Runs every binding file's registration once, in the fixed order of the classes'
// full managed names compared without regard to case. Called by the runtime start
// right after the root domain exists.
void RegisterAllInternalCalls();
