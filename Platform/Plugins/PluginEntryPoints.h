#pragma once
#include "DialogStandIn.h"
#include "GameServiceStandIn.h"

#include <cstddef>

// The game service and the dialogs the scripts' entry points reach; replaced by each call.
void SetCurrentGameService(GameServiceSetup setup);
void SetCurrentDialogs(DialogSetup setup);

struct PluginEntryPoint
{
    const char* name;
    void* function;
};

// The game service's ten entry points, for the native plug-in table. Texts are returned
// as malloc'd copies (the marshaller frees them), flags as 4-byte ints.
const PluginEntryPoint* GameServiceEntryPoints(size_t& count);
// The native dialogs' five entry points, in the same forms.
const PluginEntryPoint* DialogEntryPoints(size_t& count);
