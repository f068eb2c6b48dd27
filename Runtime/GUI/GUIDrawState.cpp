#include "Runtime/GUI/GUIDrawState.h"

GUIDrawState& GetGUIDrawState()
{
    static GUIDrawState s_State;
    return s_State;
}
