/*
 * Declares the functions that bind the log writer and web request calls.
 */
#pragma once

void RegisterCorvidLogWriterBindings();
void RegisterWWWBindings();
