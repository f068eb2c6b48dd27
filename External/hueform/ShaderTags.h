#pragma once

// Tag names and tag values of shaders and passes, interned as integers so that
// tests such as "is LightMode ShadowCaster" compare ids. Texts match without
// regard to letter case; ids count from 0 in order of first registration.
int RegisterTag(const char* text);
// The text as first registered, or "<unknown tag>".
const char* GetTagName(int id);
// Empties the registry; ids start again at 0.
void CleanupShaderTags();
