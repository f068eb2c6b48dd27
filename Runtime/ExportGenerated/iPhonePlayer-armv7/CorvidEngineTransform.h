/*
 * Declares the function that registers the transform script calls.
 */
#pragma once

void RegisterTransformBindings();
