#pragma once
#include "Runtime/Mono/MonoIncludes.h"

#include <string>
#include <vector>

// Binds every internal call the module declares and nothing registered to one stub that
// raises System.MissingMethodException "<full name> is not available in this build", in
// place of the runtime's console text about a broken install. Run it once the module is
// loaded and before any of its code runs; the stubbed names stay out of the registered list.
void BindUnavailableInternalCalls(MonoImage* image);
// Every name bound to the stub so far, in binding order.
const std::vector<std::string>& GetUnavailableInternalCallNames();
