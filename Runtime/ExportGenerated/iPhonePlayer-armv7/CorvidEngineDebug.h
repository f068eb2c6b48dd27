#pragma once

// Log levels of the managed Debug class: 0 log, 1 warning, anything else an error.
int ScriptLogLevelToMode(int level);

void RegisterDebugBindings();
