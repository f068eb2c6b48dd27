#pragma once

// Whether name occurs in the list as a whole word: at the start or after a space, and
// followed by a space or the end. A null list, or a null, empty or spaced name, never matches.
bool FindGLExtension(const char* extensions, const char* name);
// FindGLExtension on the context's extension string, fetched on first use and kept.
bool QueryGLExtension(const char* name);
// Either of two names for one extension.
bool QueryAnyGLExtension(const char* name, const char* otherName);
// Forgets the kept string, so the next query fetches it again (tests, a new context).
void ResetGLExtensionCache();
