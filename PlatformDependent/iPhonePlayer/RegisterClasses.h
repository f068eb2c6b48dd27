#pragma once

// Tells the class registry every native class of this build; called first thing
// by engine initialisation, before the registry is built.
void RegisterNativeClasses();
