#pragma once
#include <cstdint>
#include <span>
#include <vector>
#include "Platform/HostInput.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"

struct NativeGUIEvent;

// The script-facing touch: finger id, position and its delta in pixels with the
// origin at the bottom left, delta time, tap count and phase (0 began, 1 moved,
// 2 stationary, 3 ended, 4 cancelled).
struct Touch
{
    int32_t fingerId;
    Vector2f position;
    Vector2f deltaPosition;
    float deltaTime;
    int32_t tapCount;
    int32_t phase;
};
static_assert(sizeof(Touch) == 32, "scripts copy Touch as one 32-byte block");

struct AccelerationEvent
{
    float x, y, z;
    float deltaTime;
};

// What the touch layer needs of the screen manager, the application shell and
// the GUI. Any null entry takes its default: content scale 1, screen height 0,
// no orientation notifications to stop, GUI events dropped.
struct TouchInputServices
{
    float (*getContentScale)();
    int (*getScreenHeight)();
    void (*stopOrientationNotifications)();
    void (*queueGUIEvent)(const NativeGUIEvent& event);
};
// The services stay installed until replaced; null restores the defaults.
void SetTouchInputServices(const TouchInputServices* services);

// Engine start-up, before the first frame, and player clean-up.
void InitInput();
void ShutdownInput();
void ResetTouchSlots();

// From the view's four touch handlers: the touches that changed and the event's full set.
void UpdateTouches(std::span<const HostTouch> changed, std::span<const HostTouch> all);
// Once per frame before the player loop, never while paused: stamps untouched
// touches stationary, delivers ends held back from the frame of their begin,
// advances the input frame and emulates the mouse.
void AgeTouches();
void SimulateMouseFromTouches();

// The touches of the current input frame, in slot order.
int GetTouchCount();
bool GetTouch(int index, Touch& touch);
// Touches down whatever their frame.
int GetActiveTouchCount();

void AddAccelerationSample(float x, float y, float z, double time);
Vector3f GetAcceleration();
// The samples of the current input frame.
const std::vector<AccelerationEvent>& GetAccelerationEvents();
void ClearAccelerationEvents();
void StopOrientationNotifications();

// Pixels with y counted from the bottom of the screen.
Vector2f FlipScreenY(float x, float y);
