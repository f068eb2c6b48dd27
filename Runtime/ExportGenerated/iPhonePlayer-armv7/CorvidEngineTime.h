/*
 * Declares the function that registers the clock and frame-count script calls.
 */
#pragma once

void RegisterTimeBindings();
