/*
 * Declares the function that registers the Application bindings with the runtime.
 */
#pragma once

void RegisterApplicationBindings();
