/*
 * Keeps the raw input state and derives the axis values from it. The setters record keys, mouse
 * and joysticks; ProcessInput then merges the joysticks and updates the axes, queries read the
 * result, and InputEndFrame drops what lasts a single frame. Held keys, joystick positions and
 * axis values carry over to the next frame. Of all this state, only the axis list is transferred.
 */
#include "Runtime/Input/InputManager.h"
#include <cmath>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

CORVID_IMPLEMENT_CLASS(InputManager)
CORVID_IMPLEMENT_TRANSFER(InputManager)

namespace
{
const int32_t kAxesMetaFlags = 2048;

// A rate of 3 takes the value from 0 to 1, or back, in a third of a second.
InputAxis KeyAxis(const char* name, const char* positive, const char* negative, const char* altPositive, const char* altNegative)
{
    InputAxis axis(name);
    axis.positiveButton = KeyNameToCode(positive);
    axis.negativeButton = KeyNameToCode(negative);
    axis.altPositiveButton = KeyNameToCode(altPositive);
    axis.altNegativeButton = KeyNameToCode(altNegative);
    axis.gravity = 3.0F;
    axis.sensitivity = 3.0F;
    axis.snap = true;
    axis.dead = 0.001F;
    return axis;
}

// A rate of 1000 makes the axis act as a switch: a frame of 0.02 s would move it by 20, so it is
// clamped to 1 at once and falls back to 0 as fast.
InputAxis ButtonAxis(const char* name, const char* positive, const char* altPositive)
{
    InputAxis axis(name);
    axis.positiveButton = KeyNameToCode(positive);
    axis.altPositiveButton = KeyNameToCode(altPositive);
    axis.gravity = 1000.0F;
    axis.sensitivity = 1000.0F;
    axis.dead = 0.001F;
    return axis;
}

// Update reads neither dead nor gravity for these types and does not clamp them: a mouse delta of
// 15 gives 1.5.
InputAxis MovementAxis(const char* name, InputAxis::Type type, int component)
{
    InputAxis axis(name);
    axis.type = type;
    axis.axis = component;
    axis.dead = 0.0F;
    axis.sensitivity = 0.1F;
    axis.gravity = 0.0F;
    return axis;
}

// joyNum stays 0, so the axis reads the merged row and answers to every joystick.
InputAxis JoystickAxis(const char* name, int component, bool invert)
{
    InputAxis axis(name);
    axis.type = InputAxis::kJoystickAxis;
    axis.axis = component;
    axis.dead = 0.19F;
    axis.sensitivity = 1.0F;
    axis.gravity = 0.0F;
    axis.invert = invert;
    return axis;
}

// Guards the bitsets, whose operator[] does no range check.
bool IsKeyCode(int code)
{
    return code >= 0 && code < kKeyCodeCount;
}
}

template<class TransferFunction>
void InputManager::Transfer(TransferFunction& transfer)
{
    // No field holds a reference.
    if constexpr (!TransferFunction::IsRemapping())
        transfer.Transfer(m_Axes, "m_Axes", kAxesMetaFlags);
}

InputManager::InputManager(MemoryLabel label, CreationMode mode)
    : GlobalGameManager(label, mode)
    , m_MouseDelta(0.0F, 0.0F, 0.0F)
    , m_MousePosition(0.0F, 0.0F)
    , m_WindowShake(0.0F, 0.0F)
    , m_JoystickAxes{}
    , m_CompositionCursorPosition(0.0F, 0.0F)
    , m_TextFieldInput(false)
    , m_ShouldQuit(false)
{
    // The name lookups in MakeDefaultAxes would also build the tables on first use.
    InitKeyNameTables();
    MakeDefaultAxes();
}

// Appends without clearing, so a caller with a filled list must empty it first, as ResetToDefaults
// does. Names repeat on purpose: GetAxis picks the stronger of the keyboard and joystick axes that
// share one.
void InputManager::MakeDefaultAxes()
{
    m_Axes.push_back(KeyAxis("Horizontal", "right", "left", "d", "a"));
    m_Axes.push_back(KeyAxis("Vertical", "up", "down", "w", "s"));
    m_Axes.push_back(ButtonAxis("Fire1", "left ctrl", "mouse 0"));
    m_Axes.push_back(ButtonAxis("Fire2", "left alt", "mouse 1"));
    m_Axes.push_back(ButtonAxis("Fire3", "left cmd", "mouse 2"));
    m_Axes.push_back(ButtonAxis("Jump", "space", ""));
    m_Axes.push_back(MovementAxis("Mouse X", InputAxis::kMouseMovement, 0));
    m_Axes.push_back(MovementAxis("Mouse Y", InputAxis::kMouseMovement, 1));
    m_Axes.push_back(MovementAxis("Mouse ScrollWheel", InputAxis::kMouseMovement, 2));
    m_Axes.push_back(MovementAxis("Window Shake X", InputAxis::kWindowMovement, 0));
    m_Axes.push_back(MovementAxis("Window Shake Y", InputAxis::kWindowMovement, 1));
    m_Axes.push_back(JoystickAxis("Horizontal", 0, false));
    // Inverted, so a raw -1 reads as 1.
    m_Axes.push_back(JoystickAxis("Vertical", 1, true));
    m_Axes.push_back(ButtonAxis("Fire1", "joystick button 0", ""));
    m_Axes.push_back(ButtonAxis("Fire2", "joystick button 1", ""));
    m_Axes.push_back(ButtonAxis("Fire3", "joystick button 2", ""));
    m_Axes.push_back(ButtonAxis("Jump", "joystick button 3", ""));
}

// The reset also forgets held keys, not just axis values.
void InputManager::CheckConsistency()
{
    Super::CheckConsistency();
    ResetInputAxes();
}

void InputManager::ResetToDefaults()
{
    Super::ResetToDefaults();
    m_Axes.clear();
    m_CompositionString.clear();
    MakeDefaultAxes();
}

// Row 0 is rebuilt from the other rows on each call, keeping the sign of the strongest: -0.7 on
// one joystick and 0.5 on another give -0.7.
void InputManager::ProcessInput()
{
    // The first row wins ties.
    for (float& value : m_JoystickAxes[0])
        value = 0.0F;
    for (int row = 1; row < kJoystickRows; ++row)
    {
        for (int i = 0; i < kJoystickAxisCount; ++i)
        {
            if (std::fabs(m_JoystickAxes[row][i]) > std::fabs(m_JoystickAxes[0][i]))
                m_JoystickAxes[0][i] = m_JoystickAxes[row][i];
        }
    }
    // The axes come after the merge, because those with joyNum 0 read row 0.
    const float deltaTime = GetTimeManager().GetDeltaTime();
    for (InputAxis& axis : m_Axes)
        axis.Update(*this, deltaTime);
}

// Must follow the frame's last query. The held bits stay, so a key kept down still reads as held
// next frame but no longer as newly pressed.
void InputManager::InputEndFrame()
{
    m_KeyPressed.reset();
    m_KeyReleased.reset();
    m_MouseDelta = Vector3f(0.0F, 0.0F, 0.0F);
    m_WindowShake = Vector2f(0.0F, 0.0F);
    m_TypedCharacters.clear();
}

void InputManager::ResetInputAxes()
{
    for (InputAxis& axis : m_Axes)
        axis.SetValue(0.0F);
    // No release is recorded for keys that were down, and the next down report for such a key
    // counts as a new press.
    m_KeyHeld.reset();
    m_KeyPressed.reset();
    m_KeyReleased.reset();
    for (auto& row : m_JoystickAxes)
        for (float& value : row)
            value = 0.0F;
    m_MouseDelta = Vector3f(0.0F, 0.0F, 0.0F);
    m_WindowShake = Vector2f(0.0F, 0.0F);
}

// Only changes set the pressed and released bits, so repeated down reports give one press. Down
// and up within one frame leave both bits set and the key not held.
void InputManager::SetKeyState(int code, bool down)
{
    if (!IsKeyCode(code))
        return;
    if (down && !m_KeyHeld[code])
        m_KeyPressed[code] = true;
    if (!down && m_KeyHeld[code])
        m_KeyReleased[code] = true;
    // Comes last, since both tests above compare with the old state.
    m_KeyHeld[code] = down;
}

// The pressed bit lets a tap that ended before the axes were updated still count for that frame.
bool InputManager::GetKeyHeldOrDown(int code) const
{
    return IsKeyCode(code) && (m_KeyHeld[code] || m_KeyPressed[code]);
}

bool InputManager::GetKeyDown(int code) const
{
    return IsKeyCode(code) && m_KeyPressed[code];
}

bool InputManager::GetKeyUp(int code) const
{
    return IsKeyCode(code) && m_KeyReleased[code];
}

// Compares magnitudes but returns the signed value: 0.3 and -0.6 under one name give -0.6. On a
// tie the earlier axis wins.
float InputManager::GetAxis(const std::string& name) const
{
    float result = 0.0F;
    for (const InputAxis& axis : m_Axes)
    {
        if (axis.GetName() == name && std::fabs(axis.GetValue()) > std::fabs(result))
            result = axis.GetValue();
    }
    return result;
}

// The range check matters because joyNum and axis come from transferred settings and can hold any
// number.
float InputManager::GetJoystickAxis(int row, int axis) const
{
    if (row < 0 || row >= kJoystickRows || axis < 0 || axis >= kJoystickAxisCount)
        return 0.0F;
    return m_JoystickAxes[row][axis];
}

// A value written to row 0 lasts only until the next ProcessInput.
void InputManager::SetJoystickAxis(int row, int axis, float value)
{
    if (row >= 0 && row < kJoystickRows && axis >= 0 && axis < kJoystickAxisCount)
        m_JoystickAxes[row][axis] = value;
}

InputManager& GetInputManager()
{
    return *GetInputManagerPtr();
}

// The cast is unchecked, so the slot at this index must hold an InputManager.
InputManager* GetInputManagerPtr()
{
    return static_cast<InputManager*>(GetManagerByIndex(kManagerInputManager));
}
