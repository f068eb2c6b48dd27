/*
 * Declares the entry point that registers the game object bindings.
 */
#pragma once

void RegisterGameObjectBindings();
