#pragma once
#include <cstdint>

struct TextureUnitCacheGLES;

// Sends a stage's colour and alpha combiner words to the active unit's texture
// environment (GL_COMBINE), skipping a word the unit already holds. A dot3 colour
// operation covers the alpha too: its alpha word is cached without being sent.
void ApplyCombinerWordsGLES(TextureUnitCacheGLES& unit, uint32_t colorWord, uint32_t alphaWord);
// Whether the device can draw a colour word: not the multiply-add forms.
bool IsCombinerWordSupportedGLES(uint32_t colorWord);
