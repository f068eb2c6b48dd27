/*
 * Declares one registration function for each managed GUI class bound here.
 */
#pragma once

void RegisterGUIBindings();
void RegisterGUIClipBindings();
void RegisterGUIStyleBindings();
void RegisterGUIUtilityBindings();
void RegisterIDListBindings();
