/*
 * Turns the host's touch events into per-frame script touches and an emulated mouse. UpdateTouches
 * writes events into a fixed table of slots stamped with the current frame number; AgeTouches then
 * carries the untouched ones along, raises the number and starts the mouse emulation, which sets
 * the input manager's keys and position and queues GUI events from them. Readers look for slots
 * stamped one below the current number, so a frame's touches become readable once AgeTouches has
 * run. InitInput must come first, because it numbers the slots' fingers. Acceleration samples are
 * grouped by the same frame number.
 */
#include "PlatformDependent/iPhonePlayer/iPhoneInputImpl.h"
#include <algorithm>
#include <cstring>
#include "Runtime/GUI/ImmediateGUIManager.h"
#include "Runtime/GUI/NativeGUIEvent.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const int kTouchSlotCount = 16;
const int kStaleTouchLine = 238;
const char* const kSourceFile = "PlatformDependent/iPhonePlayer/iPhoneInputImpl";

// The first member is the script's Touch, copied out as one block.
struct TouchSlot
{
    Touch touch;
    // Pixels in the view, y from the top: flipped by the screen height only when read,
    // so a turn of the screen between a touch's arrival and its frame cannot misplace it.
    Vector2f viewPixels;
    // Identity of the host touch that owns the slot; 0 when the slot is free.
    uint64_t platformTouch;
    uint32_t frame;
    float eventTime;
    // An end that arrived in the frame of the touch's begin, delivered by the next AgeTouches.
    int32_t pendingEnd;
};

TouchSlot s_Slots[kTouchSlotCount];
// Touches stamped with the previous number are the current frame's.
uint32_t s_InputFrame = 0;

Vector3f s_Acceleration(0.0F, 0.0F, 0.0F);
std::vector<AccelerationEvent> s_AccelerationEvents;
double s_LastSampleTime = -1.0;
uint32_t s_AccelerationListFrame = 0;

int s_PreviousActiveCount = 0;
// In view pixels, so a turn of the screen alone does not move the mouse; before the
// first touch the mouse rests at the screen's origin, the bottom left.
Vector2f s_LastAverageViewPixels(0.0F, 0.0F);
bool s_HasAverage = false;
bool s_ReportedButtonDown[2] = {false, false};

float DefaultContentScale() { return 1.0F; }
int UnknownScreenHeight() { return 0; }
void NoOrientationNotifications() {}
void QueueOnGUIManager(const NativeGUIEvent& event)
{
    if (ImmediateGUIManager* manager = GetGUIManagerPtr())
        manager->QueueEvent(event);
}

TouchInputServices s_Services = {DefaultContentScale, UnknownScreenHeight, NoOrientationNotifications, QueueOnGUIManager};

bool IsFinished(int32_t phase)
{
    return phase == kHostTouchEnded || phase == kHostTouchCancelled;
}

// A touch handled in frame 7 becomes visible when AgeTouches raises s_InputFrame to 8, because 7 +
// 1 == 8, and drops out at 9 unless it is stamped again. The owner check is needed because a
// freshly reset table has stamp 0 and input frame 1, which would match too.
bool IsCurrent(const TouchSlot& slot)
{
    return slot.platformTouch != 0 && slot.frame + 1 == s_InputFrame;
}

// Finds the touch's own slot or claims the first free one; null when the slots are all taken. A
// slot whose end already came in this frame, or is held in pendingEnd, no longer matches: a finger
// that lands again with the same identity gets another slot, and the earlier touch's end is still
// delivered.
TouchSlot* FindSlot(uint64_t identity, uint32_t frame)
{
    for (TouchSlot& slot : s_Slots)
    {
        if (slot.platformTouch == identity && slot.pendingEnd == 0 && (slot.frame < frame || !IsFinished(slot.touch.phase)))
            return &slot;
    }
    for (TouchSlot& slot : s_Slots)
    {
        if (slot.platformTouch == 0)
        {
            slot.platformTouch = identity;
            return &slot;
        }
    }
    return nullptr;
}

void RestartSlot(TouchSlot& slot, int32_t phase)
{
    slot.touch.deltaPosition = Vector2f(0.0F, 0.0F);
    slot.touch.deltaTime = 0.0F;
    slot.touch.tapCount = 0;
    slot.touch.phase = phase;
    slot.pendingEnd = 0;
}

// Folds several events of one frame into one phase. A begin, or the first event in a frame,
// restarts the slot's deltas; later ones may only turn stationary into moved or bring the end.
// Began followed by moved stays began, so scripts do not miss the begin, and an end right after it
// waits in pendingEnd.
void UpdatePhase(TouchSlot& slot, const HostTouch& touch, uint32_t frame)
{
    const int32_t phase = touch.phase;
    if (phase == kHostTouchBegan)
    {
        slot.eventTime = float(touch.timestamp);
        RestartSlot(slot, phase);
    }
    else if (slot.frame < frame)
        RestartSlot(slot, phase);
    else if (IsFinished(phase))
    {
        if (slot.touch.phase == kHostTouchBegan)
            slot.pendingEnd = phase;
        else
            slot.touch.phase = phase;
    }
    else if (phase == kHostTouchMoved && slot.touch.phase == kHostTouchStationary)
        slot.touch.phase = kHostTouchMoved;
}

Vector2f ViewPixels(const HostPoint& location, float contentScale)
{
    return Vector2f(float(location.x) * contentScale, float(location.y) * contentScale);
}

Vector2f ScreenPosition(const TouchSlot& slot)
{
    return FlipScreenY(slot.viewPixels.x, slot.viewPixels.y);
}

// Catches touches whose end was not reported: a live slot missing from the event's full set would
// otherwise stay down and keep its mouse button pressed. Finished slots and those with a held end
// are left alone, as their end is already known.
void CancelStaleTouches(std::span<const HostTouch> all, uint32_t frame)
{
    for (TouchSlot& slot : s_Slots)
    {
        if (slot.platformTouch == 0 || IsFinished(slot.touch.phase) || slot.pendingEnd != 0)
            continue;
        const bool present = std::any_of(all.begin(), all.end(), [&](const HostTouch& t) { return t.identity == slot.platformTouch; });
        if (!present)
        {
            slot.touch.phase = kHostTouchCancelled;
            // Stamped with this frame, so scripts see the cancel for one frame like any other end.
            if (slot.frame < frame)
            {
                slot.touch.deltaPosition = Vector2f(0.0F, 0.0F);
                slot.frame = frame;
            }
            CORVID_ERROR_AT(kSourceFile, kStaleTouchLine, "Stale touch detected!");
        }
    }
}

// GUI events count y from the top, so the mouse's bottom-based y is flipped back: height 960 and y
// 760 give 200. The click count is the largest tap count among the touches read, at least 1.
NativeGUIEvent MakeMouseEvent()
{
    const InputManager& input = GetInputManager();
    NativeGUIEvent event;
    const Vector2f& position = input.GetMousePosition();
    event.mousePosition = Vector2f(position.x, float(s_Services.getScreenHeight()) - position.y);
    event.pressure = 1.0F;
    int clickCount = 1;
    const int active = GetActiveTouchCount();
    Touch touch;
    for (int i = 0; i < active && GetTouch(i, touch); ++i)
        clickCount = std::max(clickCount, int(touch.tapCount));
    event.clickCount = clickCount;
    return event;
}

void SendMouseButtonEvent(int button, bool down)
{
    NativeGUIEvent event = MakeMouseEvent();
    event.button = button;
    event.type = down ? NativeGUIEvent::kMouseDown : NativeGUIEvent::kMouseUp;
    s_Services.queueGUIEvent(event);
}

void SendEmulatedMouseEvents()
{
    const InputManager& input = GetInputManager();
    const Vector3f& delta = input.GetMouseDelta();
    if (delta.x * delta.x + delta.y * delta.y + delta.z * delta.z > 1e-6F)
    {
        NativeGUIEvent event = MakeMouseEvent();
        event.button = 0;
        event.type = NativeGUIEvent::kMouseMove;
        if (input.GetKeyHeldOrDown(kMouseButtonKeyCode))
            event.type = NativeGUIEvent::kMouseDrag;
        // Checked second, so with both buttons held the drag is reported for button 1.
        if (input.GetKeyHeldOrDown(kMouseButtonKeyCode + 1))
        {
            event.type = NativeGUIEvent::kMouseDrag;
            event.button = 1;
        }
        s_Services.queueGUIEvent(event);
    }
    // Only changes are queued, against the last state reported for each button. The third key set
    // by the simulation yields no button event.
    for (int button = 0; button < 2; ++button)
    {
        const bool down = input.GetKeyHeldOrDown(kMouseButtonKeyCode + button);
        if (down != s_ReportedButtonDown[button])
        {
            SendMouseButtonEvent(button, down);
            s_ReportedButtonDown[button] = down;
        }
    }
}
}

void SetTouchInputServices(const TouchInputServices* services)
{
    const TouchInputServices given = services != nullptr ? *services : TouchInputServices{};
    s_Services.getContentScale = given.getContentScale != nullptr ? given.getContentScale : DefaultContentScale;
    s_Services.getScreenHeight = given.getScreenHeight != nullptr ? given.getScreenHeight : UnknownScreenHeight;
    s_Services.stopOrientationNotifications
        = given.stopOrientationNotifications != nullptr ? given.stopOrientationNotifications : NoOrientationNotifications;
    s_Services.queueGUIEvent = given.queueGUIEvent != nullptr ? given.queueGUIEvent : QueueOnGUIManager;
}

void InitInput()
{
    s_InputFrame = 1;
    ResetTouchSlots();
    ClearAccelerationEvents();
    // The state a fresh process starts with, so a restarted engine starts the same way.
    s_LastSampleTime = -1.0;
    s_AccelerationListFrame = 0;
    s_PreviousActiveCount = 0;
    s_HasAverage = false;
    s_ReportedButtonDown[0] = s_ReportedButtonDown[1] = false;
}

void ShutdownInput()
{
    ResetTouchSlots();
    ClearAccelerationEvents();
    StopOrientationNotifications();
}

void ResetTouchSlots()
{
    for (int i = 0; i < kTouchSlotCount; ++i)
    {
        TouchSlot& slot = s_Slots[i];
        slot.touch.fingerId = i;
        slot.platformTouch = 0;
        slot.frame = 0;
        slot.touch.phase = kHostTouchCancelled;
        slot.pendingEnd = 0;
    }
}

void UpdateTouches(std::span<const HostTouch> changed, std::span<const HostTouch> all)
{
    const float contentScale = s_Services.getContentScale();
    const uint32_t frame = s_InputFrame;
    // An ended touch keeps its slot until an event of a later frame, so scripts can read the end
    // first. Ended in frame 7, it is visible while s_InputFrame is 8 and is freed by the first
    // UpdateTouches from then on.
    for (TouchSlot& slot : s_Slots)
    {
        if (slot.frame < frame && (slot.platformTouch == 0 || IsFinished(slot.touch.phase)))
            slot.platformTouch = 0;
    }
    for (const HostTouch& touch : changed)
    {
        TouchSlot* found = FindSlot(touch.identity, frame);
        if (found == nullptr)
            continue;
        TouchSlot& slot = *found;
        // Must precede the sums and the new stamp below: it compares the slot's old stamp with
        // this frame and zeroes the deltas on a frame's first event.
        UpdatePhase(slot, touch, frame);

        const Vector2f position = ViewPixels(touch.location, contentScale);
        const Vector2f previous = ViewPixels(touch.previousLocation, contentScale);
        slot.viewPixels = position;
        // Scripts count y from the bottom.
        slot.touch.deltaPosition.x += position.x - previous.x;
        slot.touch.deltaPosition.y -= position.y - previous.y;
        slot.touch.tapCount = touch.tapCount;

        const float interval = float(touch.timestamp - double(slot.eventTime));
        // Events of one frame add up: after a last event at 10.0, events at 10.25 and 10.5 give
        // 0.5. A timestamp that runs backwards adds nothing.
        slot.touch.deltaTime += std::max(interval, 0.0F);
        slot.eventTime = float(touch.timestamp);
        slot.frame = frame;
        slot.touch.deltaTime = std::max(slot.touch.deltaTime, 0.0F);
        slot.eventTime = std::max(slot.eventTime, 0.0F);
    }
    // Runs after the loop, so a touch that ended in this event is already finished or held and is
    // not taken for stale.
    CancelStaleTouches(all, frame);
}

void AgeTouches()
{
    const uint32_t frame = s_InputFrame;
    for (TouchSlot& slot : s_Slots)
    {
        if (slot.frame >= frame || slot.platformTouch == 0 || IsFinished(slot.touch.phase))
            continue;
        // With begin and end both in frame 7, the first AgeTouches skips the slot because its
        // stamp is current; the next one, in frame 8, turns the held end into the phase.
        if (slot.pendingEnd != 0)
        {
            slot.touch.phase = slot.pendingEnd;
            slot.pendingEnd = 0;
        }
        else
            slot.touch.phase = kHostTouchStationary;
        slot.frame = frame;
        slot.touch.deltaPosition = Vector2f(0.0F, 0.0F);
    }
    // Raised after the loop and before the mouse emulation, whose averaging through IsCurrent
    // needs the stamps just written to be one behind.
    s_InputFrame = frame + 1;
    SimulateMouseFromTouches();
}

void SimulateMouseFromTouches()
{
    InputManager& input = GetInputManager();
    const int active = GetActiveTouchCount();
    // One key per finger down, up to three. Going from two fingers to one releases only the second
    // key.
    for (int k = 0; k < 3; ++k)
    {
        if (k < active)
            input.SetKeyState(kMouseButtonKeyCode + k, true);
        else if (k < s_PreviousActiveCount)
            input.SetKeyState(kMouseButtonKeyCode + k, false);
    }
    s_PreviousActiveCount = active;

    int count = 0;
    Vector2f sum(0.0F, 0.0F);
    for (const TouchSlot& slot : s_Slots)
    {
        if (!IsCurrent(slot))
            continue;
        sum += slot.viewPixels;
        ++count;
    }
    if (count > 0)
    {
        const Vector2f average(sum.x / float(count), sum.y / float(count));
        // The first touch measures its delta from the bottom left, which is (0, height) in view
        // pixels: at height 960 a touch at (100, 200) gives the delta (100, 760), equal to the
        // mouse position it sets.
        if (!s_HasAverage)
            s_LastAverageViewPixels = FlipScreenY(0.0F, 0.0F);
        s_HasAverage = true;
        input.SetMousePosition(FlipScreenY(average.x, average.y));
        input.SetMouseDelta(Vector3f(average.x - s_LastAverageViewPixels.x, s_LastAverageViewPixels.y - average.y, 0.0F));
        s_LastAverageViewPixels = average;
    }
    // Comes last, because the events are built from the keys, position and delta set above.
    SendEmulatedMouseEvents();
}

int GetTouchCount()
{
    return int(std::count_if(std::begin(s_Slots), std::end(s_Slots), IsCurrent));
}

// The index counts current touches in slot order and is not a finger id; out of range returns
// false and leaves touch as it was. The slot's own position is not kept up to date, so it is
// computed after the block copy.
bool GetTouch(int index, Touch& touch)
{
    int position = 0;
    for (const TouchSlot& slot : s_Slots)
    {
        if (!IsCurrent(slot))
            continue;
        if (position++ == index)
        {
            std::memcpy(&touch, &slot.touch, sizeof(Touch));
            touch.position = ScreenPosition(slot);
            return true;
        }
    }
    return false;
}

int GetActiveTouchCount()
{
    return int(std::count_if(std::begin(s_Slots), std::end(s_Slots),
        [](const TouchSlot& slot) { return slot.platformTouch != 0 && !IsFinished(slot.touch.phase); }));
}

void AddAccelerationSample(float x, float y, float z, double time)
{
    // The first sample after a frame change empties the list; AgeTouches itself does not.
    if (s_AccelerationListFrame != s_InputFrame)
        ClearAccelerationEvents();
    const float deltaTime = s_LastSampleTime > 0.0 ? float(time - s_LastSampleTime) : 0.0F;
    s_AccelerationEvents.push_back(AccelerationEvent{x, y, z, deltaTime});
    s_Acceleration = Vector3f(x, y, z);
    s_LastSampleTime = time;
    s_AccelerationListFrame = s_InputFrame;
}

Vector3f GetAcceleration()
{
    return s_Acceleration;
}

const std::vector<AccelerationEvent>& GetAccelerationEvents()
{
    return s_AccelerationEvents;
}

void ClearAccelerationEvents()
{
    s_AccelerationEvents.clear();
    s_Acceleration = Vector3f(0.0F, 0.0F, 0.0F);
}

void StopOrientationNotifications()
{
    s_Services.stopOrientationNotifications();
}

// Its own inverse, so it serves both directions: at height 960, 200 becomes 760 and 760 becomes
// 200.
Vector2f FlipScreenY(float x, float y)
{
    return Vector2f(x, float(s_Services.getScreenHeight()) - y);
}
