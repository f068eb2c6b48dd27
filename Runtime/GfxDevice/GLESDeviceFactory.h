#pragma once

class GfxDevice;

// The device factory of the player: the ES 1.1 device for an API-1 context, the
// ES 2.0 device otherwise.
GfxDevice* CreateGLESDeviceForAPI(int glesAPI);
