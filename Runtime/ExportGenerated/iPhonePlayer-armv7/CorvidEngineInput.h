/*
 * Entry points that register the script calls for input, settings, preferences and screen.
 */
#pragma once

void RegisterInputBindings();
void RegisterIPhoneKeyboardBindings();
void RegisterIPhoneSettingsBindings();
void RegisterPlayerPrefsBindings();
void RegisterScreenBindings();
void RegisterTouchScreenKeyboardBindings();

