#pragma once
#include "DialogStandIn.h"
#include "GameServiceStandIn.h"
#include "ServicesConfiguration.h"

#include <cstddef>

// The game service and the dialogs the scripts' entry points reach; replaced by each call.
void SetCurrentGameService(GameServiceSetup setup);
void SetCurrentDialogs(DialogSetup setup);
void SetCurrentCredentials(ServiceCredentials credentials);

struct PluginEntryPoint
{
    const char* name;
    void* function;
};

// The game service's ten entry points, for the native plug-in table. Texts are returned
// as malloc'd copies (the marshaller frees them), flags as 4-byte ints.
const PluginEntryPoint* GameServiceEntryPoints(size_t& count);
// The native dialogs' entry points, in the same forms, with the one that hands out the
// analytics and ad keys.
const PluginEntryPoint* DialogEntryPoints(size_t& count);
// The analytics service's and the ad network's, which only record what they are asked.
const PluginEntryPoint* AnalyticsEntryPoints(size_t& count);
const PluginEntryPoint* AdEntryPoints(size_t& count);
