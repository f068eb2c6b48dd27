/*
 * Expands the class implementation macro for EditorExtension, whose members are inline.
 */
#include "Runtime/BaseClasses/EditorExtension.h"

CORVID_IMPLEMENT_CLASS(EditorExtension)
