#pragma once
#include "GameServiceStandIn.h"

#include <cstddef>

// The game service the scripts' entry points reach; replaced by each call.
void SetCurrentGameService(GameServiceSetup setup);

struct PluginEntryPoint
{
    const char* name;
    void* function;
};

// The game service's ten entry points, for the native plug-in table. Texts are returned
// as malloc'd copies (the marshaller frees them), flags as 4-byte ints.
const PluginEntryPoint* GameServiceEntryPoints(size_t& count);
