#pragma once
#include "Runtime/GfxDevice/QuietGfxDevice.h"
