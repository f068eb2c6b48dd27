#pragma once
#include "Runtime/Math/ColorRGBAf.h"

// What the GUI scripts set for everything drawn after it in a pass: three tints and
// whether controls are enabled (disabled ones draw at half alpha).
struct GUIDrawState
{
    ColorRGBAf color{1.0F, 1.0F, 1.0F, 1.0F};
    ColorRGBAf backgroundColor{1.0F, 1.0F, 1.0F, 1.0F};
    ColorRGBAf contentColor{1.0F, 1.0F, 1.0F, 1.0F};
    bool enabled = true;
};

GUIDrawState& GetGUIDrawState();
