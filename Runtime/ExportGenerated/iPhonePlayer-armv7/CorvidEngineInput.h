#pragma once

void RegisterInputBindings();
void RegisterIPhoneKeyboardBindings();
void RegisterIPhoneSettingsBindings();
void RegisterPlayerPrefsBindings();
void RegisterScreenBindings();
void RegisterTouchScreenKeyboardBindings();

// Keyboard requests not yet freed; a finalised keyboard's stays until the main thread frees it.
int GetLiveKeyboardRequestCount();
