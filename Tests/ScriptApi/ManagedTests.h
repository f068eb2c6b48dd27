#pragma once
#include <string>

// Registers every public static parameterless method of the module's classes whose
// names end in "Tests" as a test named <class>.<method>. A method passes when it
// returns without raising. False when the module cannot be loaded.
bool RegisterManagedTests(const std::string& modulePath);
