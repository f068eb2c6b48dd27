/*
 * Declares the registration entry points for the GUI element and GUI texture bindings.
 */
#pragma once

void RegisterGUIElementBindings();
void RegisterGUITextureBindings();
