/*
 * Declares the one function that registers the random number script calls.
 */
#pragma once

void RegisterRandomBindings();
