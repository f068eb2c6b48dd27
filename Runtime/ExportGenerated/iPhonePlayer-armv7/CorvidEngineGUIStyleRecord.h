#pragma once

// The GUI materials, the text-field settings and the style record's drawing and measuring.
void RegisterGUIMaterialBindings();
void RegisterGUISettingsBindings();
void RegisterGUIStyleRecordBindings();
