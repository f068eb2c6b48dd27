/*
 * Declares the entry points that register the graphics and texture bindings.
 */
#pragma once

void RegisterGraphicsBindings();
void RegisterTextureBindings();
