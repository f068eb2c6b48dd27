#pragma once
#include <string>

// Appends text as a quoted JSON string, escaping quotes, backslashes and control characters.
void AppendJsonString(std::string& out, const std::string& text);
